/*
 * Tests field types, the in-memory data set and SQL parameters through their public calls. Most
 * data set tests follow one path: add columns, append rows while closed, open, then read fields at
 * the current row. Fields exist only while the data set is open, and a field object follows the
 * cursor as it moves. Events and calculated fields are checked by logging each call and comparing
 * the order. The parameter tests parse SQL text into "?" marks with a list of bindings.
 */
#include "platform/db/MemDataSet.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(FieldTypeNames, FortyTwoStoredNamesInOrder) {
    EXPECT_EQ(FieldTypeName(ftUnknown), "ftUnknown");
    EXPECT_EQ(FieldTypeName(ftLargeint), "ftLargeint");
    EXPECT_EQ(static_cast<int>(ftWideMemo), 39);
    EXPECT_EQ(static_cast<int>(ftOraInterval), 41);
    // Each ordinal must survive the trip to its name and back, so two types sharing a name, or a
    // gap in the table, would show here.
    for (int i = 0; i < kFieldTypeCount; ++i) {
        TFieldType t = ftUnknown;
        ASSERT_TRUE(FieldTypeFromName(FieldTypeName(static_cast<TFieldType>(i)), t));
        EXPECT_EQ(t, i);
    }
    // Starts as a type other than the expected one, so the check proves that the lookup wrote its
    // result. Names match without regard to case, and an ordinal outside the table reads as
    // "ftUnknown".
    TFieldType t = ftBlob;
    EXPECT_TRUE(FieldTypeFromName("FTSTRING", t));
    EXPECT_EQ(t, ftString);
    EXPECT_FALSE(FieldTypeFromName("ftNothing", t));
    EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(200)), "ftUnknown");
}

TEST(FieldDefaults, WidthAlignmentAndBlobKindByType) {
    // Strings take their size as width but at least 1, and ftVarBytes takes two characters per
    // byte, 16 giving 32. The integer widths fit the longest value with its sign: "-32768" is 6,
    // "-2147483648" is 11 and "-9223372036854775808" is 20.
    struct Case {
        TFieldType type;
        int size, precision;
        int width;
        TAlignment align;
        bool blob;
    } cases[] = {
        {ftString, 40, 0, 40, taLeftJustify, false},   {ftWideString, 7, 0, 7, taLeftJustify, false},
        {ftSmallint, 0, 0, 6, taRightJustify, false},  {ftInteger, 0, 0, 11, taRightJustify, false},
        {ftLargeint, 0, 0, 20, taRightJustify, false}, {ftFloat, 0, 0, 10, taRightJustify, false},
        {ftBCD, 2, 12, 14, taRightJustify, false},     {ftCurrency, 0, 0, 10, taRightJustify, false},
        {ftBoolean, 0, 0, 5, taLeftJustify, false},    {ftDate, 0, 0, 10, taLeftJustify, false},
        {ftDateTime, 0, 0, 19, taLeftJustify, false},  {ftGuid, 38, 0, 38, taLeftJustify, false},
        {ftVarBytes, 16, 0, 32, taLeftJustify, false}, {ftBlob, 0, 0, 10, taLeftJustify, true},
        {ftWideMemo, 0, 0, 10, taLeftJustify, true},   {ftString, 0, 0, 1, taLeftJustify, false},
    };
    for (const Case& c : cases) {
        // Each case needs a new data set, because columns cannot be added once it is open.
        TMemDataSet ds;
        ds.AddColumn({"f", c.type, c.size, c.precision});
        ds.Open();
        TField& f = ds.Fields(0);
        EXPECT_EQ(f.DisplayWidth(), c.width) << FieldTypeName(c.type);
        EXPECT_EQ(f.Alignment(), c.align) << FieldTypeName(c.type);
        EXPECT_EQ(f.IsBlob(), c.blob) << FieldTypeName(c.type);
    }
}

// Fills ds and returns it still closed, so a caller can add more columns before opening. Row 2 has
// a null Name, which lets the walk cover a missing value.
TMemDataSet& ThreeRows(TMemDataSet& ds) {
    ds.AddColumn({"ID", ftInteger});
    ds.AddColumn({"Name", ftWideString, 20});
    for (int i = 1; i <= 3; ++i)
        ds.AppendRow({TDbValue::FromInteger(i), i == 2 ? TDbValue() : TDbValue::FromString("n" + std::to_string(i))});
    return ds;
}

TEST(MemDataSet, WalksRowsAndRewinds) {
    TMemDataSet ds;
    ThreeRows(ds).Open();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.IsEmpty());
    EXPECT_EQ(ds.RecordCount(), 3);
    std::string seen;
    // The lookup by "name" finds the column "Name", and the null in row 2 reads as empty text
    // rather than throwing.
    for (; !ds.Eof(); ds.Next())
        seen += std::to_string(ds.RecNo()) + ":" + ds.FieldByName("name").AsString() + ";";
    EXPECT_EQ(seen, "1:n1;2:;3:n3;");
    // Holds old text so that the check shows GetText replacing it. The loop has run to Eof, yet
    // the fields still give the last row, n3 and 3.
    std::string text = "previous";
    ds.Fields(1).GetText(text);
    EXPECT_EQ(text, "n3");
    ds.Fields(0).GetText(text);
    EXPECT_EQ(text, "3");
    EXPECT_FALSE(ds.Bof());
    EXPECT_FALSE(ds.IsEmpty());
    ds.First();
    EXPECT_EQ(ds.Fields(0).AsInteger(), 1);
    EXPECT_TRUE(ds.Bof());
}

TEST(MemDataSet, EmptyDataSetHasNoCurrentRow) {
    TMemDataSet ds;
    ds.AddColumn({"ID", ftInteger});
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecNo(), 0);
    // Without a current row a read throws, while Next below does nothing and raises no error.
    EXPECT_THROW(ds.Fields(0).AsInteger(), EDatabaseError);
    ds.Next();
    EXPECT_TRUE(ds.IsEmpty());
}

TEST(MemDataSet, FieldLookupAndErrors) {
    TMemDataSet ds;
    ThreeRows(ds);
    EXPECT_THROW(ds.Fields(0), EDatabaseError);  // closed: no fields yet
    ds.Open();
    EXPECT_EQ(ds.FindField("NAME"), &ds.Fields(1));
    EXPECT_EQ(ds.FindField("missing"), nullptr);
    try {
        ds.FieldByName("missing");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'missing' not found");
    }
    EXPECT_THROW(ds.AddColumn({"x", ftInteger}), EDatabaseError);
    EXPECT_THROW(ds.AppendRow({TDbValue()}), EDatabaseError);
    ds.Close();
    EXPECT_THROW(ds.Next(), EDatabaseError);
}

TEST(MemDataSet, ConversionErrorNamesTheField) {
    TMemDataSet ds;
    ds.AddColumn({"Total", ftLargeint});
    // 2^33 is 8589934592, above the 32-bit maximum of 2147483647. AsLargeInt returns it whole, and
    // AsInteger must throw instead of cutting it down.
    ds.AppendRow({TDbValue::FromInteger(int64_t(1) << 33)});
    ds.Open();
    EXPECT_EQ(ds.Fields(0).AsLargeInt(), int64_t(1) << 33);
    try {
        ds.Fields(0).AsInteger();
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_NE(e.Message().find("'Total'"), std::string::npos) << e.Message();
    }
}

TEST(MemDataSet, DisplayNameAndKindAwareText) {
    TMemDataSet ds;
    ds.AddColumn({"d", ftDate});
    ds.AddColumn({"t", ftTime});
    ds.AddColumn({"dt", ftDateTime});
    // The same value goes into the ftDate and ftDateTime columns, so the difference in text comes
    // from the field type alone: the date drops the time and the other prints midnight.
    TDateTime v = EncodeDateTime(2024, 2, 29, 0, 0, 0, 0);
    ds.AppendRow({TDbValue::FromDateTime(v), TDbValue::FromDateTime(EncodeTime(1, 2, 3, 4)), TDbValue::FromDateTime(v)});
    ds.Open();
    EXPECT_EQ(ds.Fields(0).AsString(), "2024-02-29");
    EXPECT_EQ(ds.Fields(1).AsString(), "01:02:03.004");
    EXPECT_EQ(ds.Fields(2).AsString(), "2024-02-29 00:00:00");
    EXPECT_EQ(ds.Fields(0).DisplayName(), "d");
    // Until a label is set, DisplayName gives the field's own name.
    ds.Fields(0).SetDisplayLabel("Day");
    EXPECT_EQ(ds.Fields(0).DisplayName(), "Day");
}

TEST(MemDataSet, BlobReader) {
    // The content covers all 256 byte values, zeros included, so code that treated it as text
    // would lose part of it.
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i % 256);
    TMemDataSet ds;
    ds.AddColumn({"b", ftBlob});
    ds.AppendRow({TDbValue::FromBytes(bytes)});
    ds.AppendRow({TDbValue()});
    ds.Open();
    TField& f = ds.Fields(0);
    EXPECT_EQ(f.BlobSize(), 1000);
    char buf[16];
    // Only 1000 - 995 = 5 bytes remain for a buffer of 16, so the count is short; reading at the
    // very end gives 0 and no error.
    ASSERT_EQ(f.ReadBlob(995, buf, sizeof buf), 5u);
    EXPECT_EQ(std::string(buf, 5), bytes.substr(995));
    EXPECT_EQ(f.ReadBlob(1000, buf, sizeof buf), 0u);
    testsupport::TempDir dir;
    f.SaveBlobToFile(dir.file("b.bin"));
    EXPECT_EQ(testsupport::ReadFile(dir.file("b.bin")), bytes);
    EXPECT_THROW(f.SaveBlobToFile(dir.file("no/such/folder.bin")), EInOutError);
    // f is not fetched again: after the move it shows the second row, whose null blob has size 0.
    ds.Next();
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.BlobSize(), 0);
}

// What every data set shares: the open, close and scroll events around
// each move, and calculated fields computed for each row read.
TEST(MemDataSet, EventsAndCalculatedFieldsOfEveryRowRead) {
    TMemDataSet ds;
    ThreeRows(ds);
    ds.AddCalcField({"Twice", ftInteger});
    std::vector<std::string> log;
    auto note = [&](const char* name) { return [&log, name](TDataSet&) { log.push_back(name); }; };
    ds.BeforeOpen = note("BeforeOpen");
    ds.AfterOpen = note("AfterOpen");
    ds.BeforeScroll = note("BeforeScroll");
    ds.AfterScroll = note("AfterScroll");
    ds.BeforeClose = note("BeforeClose");
    ds.AfterClose = note("AfterClose");
    bool fail = false;
    // Logs before it may throw, so the order of events is recorded for a failing row as well. The
    // flag is captured by reference and can be switched later.
    ds.OnCalcFields = [&](TDataSet& d) {
        log.push_back("Calc " + d.FieldByName("ID").AsString());
        if (fail) throw EConvertError("not a number");
        d.SetFieldValue("Twice", TDbValue::FromInteger(2 * d.FieldByName("ID").AsInteger()));
    };
    // Returns the events since the last call, joined by commas, and clears the log so each check
    // sees only its own step.
    auto take = [&] {
        std::string out;
        for (const std::string& e : log) out += (out.empty() ? "" : ",") + e;
        log.clear();
        return out;
    };
    struct Case {
        const char* Name;
        std::function<void()> Run;
        const char* Events;
        int Twice;
    };
    // The cases share one data set and must run in this order, each starting on the row where the
    // last one stopped. First on row 1 already computes nothing, while Refresh computes it again.
    // Calculation comes before AfterOpen and AfterScroll, so those handlers see finished values.
    const Case cases[] = {
        {"open", [&] { ds.Open(); }, "BeforeOpen,Calc 1,AfterOpen,AfterScroll", 2},
        {"next", [&] { ds.Next(); }, "BeforeScroll,Calc 2,AfterScroll", 4},
        {"first", [&] { ds.First(); }, "BeforeScroll,Calc 1,AfterScroll", 2},
        {"first again stays", [&] { ds.First(); }, "BeforeScroll,AfterScroll", 2},
        {"refresh reads from the first", [&] { ds.Refresh(); }, "BeforeScroll,Calc 1,AfterScroll", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Run();
        EXPECT_EQ(take(), c.Events);
        EXPECT_EQ(ds.FieldByName("Twice").AsInteger(), c.Twice);
    }
    TField& twice = ds.FieldByName("Twice");
    EXPECT_TRUE(twice.Calculated());
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_THROW(ds.SetFieldValue(twice, TDbValue::FromInteger(1)), EDatabaseError) << "only while calculating";
    EXPECT_THROW(ds.SetFieldValue("ID", TDbValue::FromInteger(1)), EDatabaseError) << "not a data set that edits";

    // A handler that fails: the error names the field, the row's calculated
    // field is null and the state stays.
    fail = true;
    try {
        ds.Next();
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        // The handler's EConvertError reaches the caller as an EDatabaseError that keeps the
        // original text.
        EXPECT_STREQ(e.what(), "Cannot calculate the field Twice: not a number");
    }
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(twice.IsNull());
    // Throws away the events of the failed move, so the next check sees only those of Close.
    take();
    ds.Close();
    EXPECT_EQ(take(), "BeforeClose,AfterClose");
    EXPECT_EQ(ds.State(), TDataSetState::dsInactive);
}

TEST(Parameters, ParseSQLFindsReferencesOutsideQuotesAndComments) {
    struct Case {
        const char* sql;
        const char* out;
        const char* names;     // distinct parameters, in order
        // One index per "?" into the distinct names: ":x + :X, :y" gives 0, 0, 1, because names
        // match without regard to case and the first spelling is kept.
        std::vector<int> bindings;
    } cases[] = {
        {"select * from t where a = :a and b = :B2", "select * from t where a = ? and b = ?", "a,B2", {0, 1}},
        {"select :x + :X, :y", "select ? + ?, ?", "x,y", {0, 0, 1}},
        {"select ':no', \"a:b\", [c:d], `e:f` from t", "select ':no', \"a:b\", [c:d], `e:f` from t", "", {}},
        {"select 'it''s :no' x, :yes", "select 'it''s :no' x, ?", "yes", {0}},
        {"select 1 -- :no\n, :p /* :no */", "select 1 -- :no\n, ? /* :no */", "p", {0}},
        {"select geometry::Point(1, 2), time '10:20', : x", "select geometry::Point(1, 2), time '10:20', : x", "", {}},
        {"select :Zoë_1", "select ?", "Zoë_1", {0}},
        {"select ':unclosed", "select ':unclosed", "", {}},
    };
    for (const Case& c : cases) {
        TParameters params;
        std::vector<int> bindings;
        // A doubled quote stays inside its string, an unclosed string runs to the end of the text,
        // and neither "::" nor a colon followed by a space starts a parameter.
        EXPECT_EQ(params.ParseSQL(c.sql, bindings), c.out) << c.sql;
        std::string names;
        for (int i = 0; i < params.Count(); ++i)
            names += (i ? "," : "") + params.Items(i).Name();
        EXPECT_EQ(names, c.names) << c.sql;
        EXPECT_EQ(bindings, c.bindings) << c.sql;
    }
}

TEST(Parameters, ReparsingKeepsValuesOfNamesThatStay) {
    TParameters params;
    std::vector<int> b;
    params.ParseSQL("select :a, :b", b);
    params.ParamByName("A").SetValue(TDbValue::FromInteger(7));
    params.ParamByName("b").SetValue(TDbValue::FromInteger(8));
    // The list follows the new text: c comes first, a moves from index 0 to 1 and keeps 7, and b
    // goes together with its value.
    params.ParseSQL("select :c, :a", b);
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.Items(0).Name(), "c");
    EXPECT_EQ(params.ParamByName("a").Value().AsInteger(), 7);
    EXPECT_EQ(params.FindParam("b"), nullptr);
    try {
        params.ParamByName("b");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parameter 'b' not found");
    }
}

}  // namespace
