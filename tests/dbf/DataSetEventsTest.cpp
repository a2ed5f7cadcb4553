// The DBF data set's events and calculated fields, its set-key state and
// Refresh, searches on text outside ASCII in the table's code page, and the
// all-or-nothing swap of re-keyed files.

#include "DbfTestSupport.h"

#include "dbf/DbeDataSet.h"
#include "dbf/dbe_codepage.h"
#include "dbf/dbe_dbsy.h"

#include "platform/sys/Files.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

using namespace dbf;
using testsupport::TempDir;

namespace {

using dbftest::ErrorOf;
using dbftest::I;
using dbftest::S;

// A table in the code page with NAME C 10, QTY N 6 and PRICE N 8,2; the
// rows appended through a data set, so text goes in as the data set writes
// it.
std::string MakeTable(const std::string& path, int codePage,
                      const std::vector<std::tuple<std::string, int, int>>& rows) {
    // The language driver is derived from the code page and stored at creation, because the data
    // set opened below encodes the appended text by the table it finds.
    TCreateDravelDataSet creator;
    creator.TableName = path;
    creator.DBFType = TdvDBFTypes::DBaseIII;
    creator.AutoOverwrite = true;
    creator.LanguageDriver = LanguageDriverOfCodePage(codePage);
    creator.CreateFields = {"NAME;C;10;0", "QTY;N;6;0", "PRICE;N;8;2"};
    creator.CreateTable();
    TDravelDataSet ds;
    ds.TableName = path;
    ds.Open();
    for (const auto& [name, qty, price] : rows) {
        // Rows are appended in the order given, so row i becomes record i + 1. The tests rely on
        // this when they compare RecNo with a position in their row list.
        ds.Append();
        ds.SetFieldValue("NAME", S(name));
        ds.SetFieldValue("QTY", I(qty));
        // PRICE is given whole numbers although the field has two decimals, so QTY * PRICE is
        // exact in a double and the tests can compare totals with EXPECT_EQ.
        ds.SetFieldValue("PRICE", I(price));
        ds.Post();
    }
    return path;
}

void MakeIndex(const std::string& table, const std::string& file, const std::string& expr) {
    // The handler lives only for this call, so it is gone before a test opens a data set over the
    // same table and index.
    DVO_dBHandler handler(table, "", true, false);
    handler.CreateIndex(file, expr, "", true, false);
}

// A data set over the table with the calculated field TOTAL = QTY * PRICE,
// logging every event it fires.
struct LoggedDataSet {
    TDravelDataSet Ds;
    std::vector<std::string> Log;
    // Switches the calculation handler to throwing. It is read on each call, so a test can change
    // it while the data set is open.
    bool FailCalc = false;

    explicit LoggedDataSet(const std::string& table) {
        Ds.TableName = table;
        Ds.AddCalcField(TColumnInfo("TOTAL", ftFloat));
        // Builds one handler per event. The handlers capture this, so a copied or moved
        // LoggedDataSet would still log into the original object. The name is kept as a bare
        // pointer, which is enough because the callers pass string literals.
        auto log = [this](const char* name) { return [this, name](TDataSet&) { Log.push_back(name); }; };
        Ds.BeforeOpen = log("BeforeOpen");
        Ds.AfterOpen = log("AfterOpen");
        Ds.BeforeClose = log("BeforeClose");
        Ds.AfterClose = log("AfterClose");
        Ds.BeforeScroll = log("BeforeScroll");
        Ds.AfterScroll = log("AfterScroll");
        Ds.BeforeInsert = log("BeforeInsert");
        Ds.AfterInsert = log("AfterInsert");
        Ds.BeforeEdit = log("BeforeEdit");
        Ds.AfterEdit = log("AfterEdit");
        Ds.BeforePost = log("BeforePost");
        Ds.AfterPost = log("AfterPost");
        Ds.BeforeCancel = log("BeforeCancel");
        Ds.AfterCancel = log("AfterCancel");
        Ds.BeforeDelete = log("BeforeDelete");
        Ds.AfterDelete = log("AfterDelete");
        // TOTAL can be written only from here: the same SetFieldValue outside the calculating
        // state is refused with "cannot be modified". The state check therefore runs on each
        // calculation the tests cause.
        Ds.OnCalcFields = [this](TDataSet& ds) {
            EXPECT_EQ(ds.State(), TDataSetState::dsCalcFields);
            TField& name = ds.FieldByName("NAME");
            // Logged before the possible throw, so a failed calculation leaves an entry too. A
            // blank record has a null NAME and shows as "Calc -".
            Log.push_back("Calc " + (name.IsNull() ? std::string("-") : name.AsString()));
            if (FailCalc) throw Exception("no price list");
            TField& qty = ds.FieldByName("QTY");
            TField& price = ds.FieldByName("PRICE");
            // With either factor null TOTAL is not assigned. An appended row goes through this
            // twice, until both QTY and PRICE are set.
            if (!qty.IsNull() && !price.IsNull())
                ds.SetFieldValue("TOTAL", TDbValue::FromFloat(qty.AsFloat() * price.AsFloat()));
        };
    }
    // Joins the events since the last call with commas and empties the log, so each expectation
    // covers one step only. Tests also call it and drop the result to forget setup events. No
    // events gives an empty string.
    std::string Take() {
        std::string out;
        for (const std::string& e : Log) out += (out.empty() ? "" : ",") + e;
        Log.clear();
        return out;
    }
    double Total() { return Ds.FieldByName("TOTAL").AsFloat(); }
};

// The totals are 10, 40 and 90. They differ, so a TOTAL left over from another row is noticed.
const std::vector<std::tuple<std::string, int, int>> kRows = {{"r1", 1, 10}, {"r2", 2, 20}, {"r3", 3, 30}};

}  // namespace

// The cases share one open data set and run in order, each starting on the row and in the state
// the one before left. Adding, removing or reordering a case changes what the later ones must
// expect.
TEST(DbfDataSetEvents, FireInOrderWithCalculatedFieldsRecomputed) {
    TempDir dir;
    const std::string table = MakeTable(dir.file("events.dbf"), 1252, kRows);
    struct Case {
        const char* Name;
        std::function<void(TDravelDataSet&)> Run;
        // The exact sequence, joined as Take returns it; an extra or missing calculation fails the
        // case.
        const char* Events;
        // Null skips the row and total checks, as for the blank record that Insert shows.
        const char* ShownName;  // the row shown after
        double Total;           // its calculated TOTAL
    };
    // The data set starts on r1. Moves that cannot go further fire the scroll events without a
    // Calc, since no new record is loaded. "a change recalculates" runs inside the edit begun by
    // the case before: 5 * 20 gives 100. The following Post needs no Calc because the total is
    // already current.
    const Case cases[] = {
        {"next", [](TDravelDataSet& d) { d.Next(); }, "BeforeScroll,Calc r2,AfterScroll", "r2", 40},
        {"prior", [](TDravelDataSet& d) { d.Prior(); }, "BeforeScroll,Calc r1,AfterScroll", "r1", 10},
        {"prior at the first row stays", [](TDravelDataSet& d) { d.Prior(); }, "BeforeScroll,AfterScroll", "r1",
         10},
        {"last", [](TDravelDataSet& d) { d.Last(); }, "BeforeScroll,Calc r3,AfterScroll", "r3", 90},
        {"next at the end stays", [](TDravelDataSet& d) { d.Next(); }, "BeforeScroll,AfterScroll", "r3", 90},
        {"first", [](TDravelDataSet& d) { d.First(); }, "BeforeScroll,Calc r1,AfterScroll", "r1", 10},
        {"record number", [](TDravelDataSet& d) { d.SetRecNo(2); }, "BeforeScroll,Calc r2,AfterScroll", "r2", 40},
        {"edit", [](TDravelDataSet& d) { d.Edit(); }, "BeforeEdit,Calc r2,AfterEdit", "r2", 40},
        {"a change recalculates", [](TDravelDataSet& d) { d.SetFieldValue("QTY", I(5)); }, "Calc r2", "r2", 100},
        {"post", [](TDravelDataSet& d) { d.Post(); }, "BeforePost,AfterPost", "r2", 100},
        {"cancel an edit", [](TDravelDataSet& d) {
             // Three calculations: on entering the edit, on the change (7 * 20 = 140), and on
             // Cancel, which brings back the posted quantity 5 and so the total 100.
             d.Edit();
             d.SetFieldValue("QTY", I(7));
             d.Cancel();
         },
         "BeforeEdit,Calc r2,AfterEdit,Calc r2,BeforeCancel,Calc r2,AfterCancel", "r2", 100},
        {"a move posts first", [](TDravelDataSet& d) {
             // Next on a changed record posts it before BeforeScroll fires. Record 2 is called
             // "two" from here on, so later cases must not look for "r2".
             d.Edit();
             d.SetFieldValue("NAME", S("two"));
             d.Next();
         },
         "BeforeEdit,Calc r2,AfterEdit,Calc two,BeforePost,AfterPost,BeforeScroll,Calc r3,AfterScroll", "r3", 90},
        {"insert", [](TDravelDataSet& d) { d.Insert(); }, "BeforeInsert,BeforeScroll,Calc -,AfterInsert,AfterScroll",
         nullptr, 0},
        {"cancel an insert", [](TDravelDataSet& d) { d.Cancel(); }, "BeforeCancel,Calc r3,AfterCancel", "r3", 90},
        {"append and post", [](TDravelDataSet& d) {
             // Each of the three assignments calculates once. NAME is set first, so all three log
             // "Calc r4", but only the last has both factors: 4 * 40 = 160. The next case deletes
             // this row again and lands on r3.
             d.Append();
             d.SetFieldValue("NAME", S("r4"));
             d.SetFieldValue("QTY", I(4));
             d.SetFieldValue("PRICE", I(40));
             d.Post();
         },
         "BeforeInsert,BeforeScroll,Calc -,AfterInsert,AfterScroll,Calc r4,Calc r4,Calc r4,BeforePost,AfterPost", "r4",
         160},
        {"delete the last moves back", [](TDravelDataSet& d) { d.Delete(); },
         "BeforeDelete,BeforeScroll,Calc r3,AfterDelete,AfterScroll", "r3", 90},
        {"locate", [](TDravelDataSet& d) { EXPECT_TRUE(d.Locate("NAME", {"r1"}, 0)); },
         "BeforeScroll,Calc r1,AfterScroll", "r1", 10},
        {"locate finding nothing stays", [](TDravelDataSet& d) { EXPECT_FALSE(d.Locate("NAME", {"none"}, 0)); }, "",
         "r1", 10},
        {"lookup calculates the found record only", [](TDravelDataSet& d) {
             // The values come back in the order of the requested field list, TOTAL before NAME.
             // The cursor stays on r1, and the rows passed over on the way to r3 are not
             // calculated.
             const std::vector<TDbValue> v = d.Lookup("NAME", {"r3"}, "TOTAL;NAME");
             // Guards the indexing below. A failed ASSERT returns from this lambda only, so the
             // remaining cases still run.
             ASSERT_EQ(v.size(), 2u);
             EXPECT_EQ(v[0].AsFloat(), 90);
             EXPECT_EQ(v[1].AsString(), "r3");
         },
         "Calc r3", "r1", 10},
        {"refresh rereads", [](TDravelDataSet& d) { d.Refresh(); }, "Calc r1", "r1", 10},
    };
    LoggedDataSet l(table);
    l.Ds.Open();
    // Opening loads the first row and ends with AfterScroll, but has no matching BeforeScroll, as
    // there was no row to leave.
    EXPECT_EQ(l.Take(), "BeforeOpen,Calc r1,AfterOpen,AfterScroll");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Run(l.Ds);
        EXPECT_EQ(l.Take(), c.Events);
        if (!c.ShownName) continue;
        EXPECT_EQ(l.Ds.FieldByName("NAME").AsString(), c.ShownName);
        EXPECT_EQ(l.Total(), c.Total);
    }
    l.Ds.Close();
    EXPECT_EQ(l.Take(), "BeforeClose,AfterClose");

    // Without AutoCalcFields a change is not followed; Post brings the
    // calculated fields up to date before the record is written.
    l.Ds.AutoCalcFields = false;
    l.Ds.Open();
    // Drops the events of reopening, so the next check starts at BeforeEdit.
    l.Take();
    l.Ds.Edit();
    l.Ds.SetFieldValue("QTY", I(9));
    // Edit itself still calculates; only the change to QTY goes unfollowed. TOTAL therefore stays
    // at 1 * 10 = 10 until Post makes it 9 * 10 = 90.
    EXPECT_EQ(l.Take(), "BeforeEdit,Calc r1,AfterEdit");
    EXPECT_EQ(l.Total(), 10);
    l.Ds.Post();
    EXPECT_EQ(l.Take(), "BeforePost,Calc r1,AfterPost");
    EXPECT_EQ(l.Total(), 90);
}

TEST(DbfDataSetEvents, CalculatedFieldsAreTheDataSetsOwn) {
    TempDir dir;
    const std::string table = MakeTable(dir.file("calc.dbf"), 1252, kRows);
    LoggedDataSet l(table);
    // TOTAL is already registered here, yet it cannot be found by name until the data set is open.
    EXPECT_EQ(ErrorOf([&] { l.Ds.SetFieldValue("TOTAL", I(1)); }), "Field 'TOTAL' not found") << "closed";
    l.Ds.Open();
    // Three fields of the table plus TOTAL.
    EXPECT_EQ(l.Ds.FieldCount(), 4);
    TField& total = l.Ds.FieldByName("TOTAL");
    EXPECT_TRUE(total.Calculated());
    EXPECT_FALSE(l.Ds.FieldByName("QTY").Calculated());
    EXPECT_EQ(ErrorOf([&] { l.Ds.SetFieldValue(total, I(1)); }), "Field 'TOTAL' cannot be modified");
    EXPECT_EQ(ErrorOf([&] { l.Ds.AddCalcField(TColumnInfo("MORE", ftFloat)); }),
              "Cannot perform this operation on an open dataset");
    // The search is refused by name, although the current row's TOTAL is 10 and would match.
    EXPECT_EQ(ErrorOf([&] { l.Ds.Locate("TOTAL", {"10"}, 0); }),
              "Field 'TOTAL' is calculated and cannot be searched");
    l.Ds.Close();
    // A calculated field may not shadow a field of the table.
    l.Ds.AddCalcField(TColumnInfo("qty", ftFloat));
    // AddCalcField accepted the name; the clash is found when opening meets the table's fields.
    // "qty" against QTY shows that case is ignored.
    EXPECT_EQ(ErrorOf([&] { l.Ds.Open(); }), "Duplicate field name 'qty'");
    EXPECT_FALSE(l.Ds.Active());
}

// A handler that throws: the error names the calculated field, and the data
// set stays where it was, in the state it was in.
TEST(DbfDataSetBadInput, AFailingCalculationLeavesTheDataSetAsItWas) {
    TempDir dir;
    const std::string table = MakeTable(dir.file("failing.dbf"), 1252, kRows);
    const std::string message = "Cannot calculate the field TOTAL: no price list";
    LoggedDataSet l(table);
    l.Ds.Open();
    // Starting on the middle row gives next, prior, first and last a different row to load, so
    // each of them reaches the failing calculation.
    l.Ds.Next();
    l.Take();
    l.FailCalc = true;
    struct Move {
        const char* Name;
        std::function<void(TDravelDataSet&)> Run;
    };
    // The list also holds calls that do not move: lookup, edit and refresh calculate as well.
    // Since each must leave the data set browsing record 2, they can run one after another without
    // a reset.
    for (const Move& m : {Move{"next", [](TDravelDataSet& d) { d.Next(); }},
                          Move{"prior", [](TDravelDataSet& d) { d.Prior(); }},
                          Move{"last", [](TDravelDataSet& d) { d.Last(); }},
                          Move{"first", [](TDravelDataSet& d) { d.First(); }},
                          Move{"record number", [](TDravelDataSet& d) { d.SetRecNo(3); }},
                          Move{"locate", [](TDravelDataSet& d) { d.Locate("NAME", {"r1"}, 0); }},
                          Move{"lookup", [](TDravelDataSet& d) { d.Lookup("NAME", {"r1"}, "TOTAL"); }},
                          Move{"edit", [](TDravelDataSet& d) { d.Edit(); }},
                          Move{"insert", [](TDravelDataSet& d) { d.Insert(); }},
                          Move{"refresh", [](TDravelDataSet& d) { d.Refresh(); }}}) {
        SCOPED_TRACE(m.Name);
        EXPECT_EQ(ErrorOf([&] { m.Run(l.Ds); }), message);
        // For edit and insert this means the new state is taken back when the calculation fails.
        EXPECT_EQ(l.Ds.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(l.Ds.RecNo(), 2);
        EXPECT_EQ(l.Ds.FieldByName("NAME").AsString(), "r2");
        EXPECT_EQ(l.Total(), 40) << "the row's calculated value as it was";
    }
    // A change the calculation refuses is not taken.
    l.FailCalc = false;
    l.Ds.Edit();
    l.FailCalc = true;
    EXPECT_EQ(ErrorOf([&] { l.Ds.SetFieldValue("QTY", I(8)); }), message);
    EXPECT_EQ(l.Ds.State(), TDataSetState::dsEdit);
    // QTY is back at 2 and TOTAL at 2 * 20 = 40, while the edit itself goes on: only the one
    // assignment is undone.
    EXPECT_EQ(l.Ds.FieldByName("QTY").AsInteger(), 2);
    EXPECT_EQ(l.Total(), 40);
    l.FailCalc = false;
    l.Ds.Post();
    EXPECT_EQ(l.Ds.FieldByName("QTY").AsInteger(), 2) << "the refused value was never written";
    // Opening fails as a whole.
    l.Ds.Close();
    l.FailCalc = true;
    // Open calculates the first row, so a failing handler stops it, and the data set must end up
    // closed rather than half open.
    EXPECT_EQ(ErrorOf([&] { l.Ds.Open(); }), message);
    EXPECT_FALSE(l.Ds.Active());
    EXPECT_EQ(l.Ds.State(), TDataSetState::dsInactive);
}

TEST(DbfDataSetEvents, SetKeyStateAndGotoKey) {
    TempDir dir;
    // The names are out of order on purpose: by record they run Brown, Adams, Clark, by index
    // Adams, Brown, Clark. First shows Adams only if the index is in use.
    const std::string table = MakeTable(dir.file("keys.dbf"), 1252, {{"Brown", 1, 1}, {"Adams", 2, 2}, {"Clark", 3, 3}});
    MakeIndex(table, dir.file("name.ndx"), "NAME");
    LoggedDataSet l(table);
    TDravelDataSet& ds = l.Ds;
    ds.SetIndexFiles("name");
    ds.Open();
    // Attaching the index file does not select it. GotoKey needs the active index set on the next
    // line.
    EXPECT_EQ(ErrorOf([&] { ds.GotoKey(); }), "No index currently active");
    ds.SetIndexName("NAME");
    ds.First();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Adams");
    EXPECT_EQ(ErrorOf([&] { ds.SetFieldValue("NAME", S("x")); }), "Dataset not in edit or insert mode");

    ds.SetKey();
    EXPECT_EQ(ds.State(), TDataSetState::dsSetKey);
    EXPECT_TRUE(ds.FieldByName("NAME").IsNull()) << "the fields show the key, empty at first";
    // While a key is being set, only fields of the active index take values.
    EXPECT_EQ(ErrorOf([&] { ds.SetFieldValue("QTY", I(1)); }), "Field 'QTY' is not indexed and cannot be modified");
    ds.SetFieldValue("NAME", S("Clark"));
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Clark");
    // In this state Post stores the key for GotoKey and writes nothing to the table.
    ds.Post();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Adams") << "the current record shows again";
    l.Take();
    EXPECT_TRUE(ds.GotoKey());
    EXPECT_EQ(l.Take(), "BeforeScroll,Calc Clark,AfterScroll");
    EXPECT_EQ(ds.RecNo(), 3);

    // Cancel drops the changes: the key set last stays.
    ds.SetKey();
    // Setting the key again starts from the stored one, not from an empty key.
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Clark");
    ds.SetFieldValue("NAME", S("Brown"));
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Clark");
    // The cursor was already on Clark, so it is moved to Adams first. Reaching record 3 then
    // proves the stored key is still Clark; the cancelled Brown would lead to record 1.
    ds.First();
    EXPECT_TRUE(ds.GotoKey());
    EXPECT_EQ(ds.RecNo(), 3);
    // A key no record holds: the cursor stays. GotoKey posts a key being set.
    ds.SetKey();
    ds.SetFieldValue("NAME", S("Zorn"));
    l.Take();
    EXPECT_FALSE(ds.GotoKey());
    // A failed search fires nothing, not even BeforeScroll.
    EXPECT_EQ(l.Take(), "");
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

TEST(DbfDataSetEvents, RefreshShowsWhatAnotherUserWrote) {
    TempDir dir;
    const std::string table = MakeTable(dir.file("shared.dbf"), 1252, kRows);
    LoggedDataSet reader(table);
    reader.Ds.Open();
    reader.Ds.SetRecNo(2);
    // A second data set over the same file plays the other user. It changes the record the reader
    // stands on and deletes another.
    TDravelDataSet writer;
    writer.TableName = table;
    writer.Open();
    writer.SetRecNo(2);
    writer.Edit();
    writer.SetFieldValue("QTY", I(6));
    writer.Post();
    writer.SetRecNo(3);
    writer.Delete();
    // The reader keeps the values it loaded, so the posted change is not seen yet.
    EXPECT_EQ(reader.Ds.FieldByName("QTY").AsInteger(), 2) << "until refreshed";
    reader.Ds.Refresh();
    EXPECT_EQ(reader.Ds.RecNo(), 2);
    EXPECT_EQ(reader.Ds.FieldByName("QTY").AsInteger(), 6);
    // Refresh recalculates from the reread fields: 6 * 20 = 120.
    EXPECT_EQ(reader.Total(), 120);
    // A record that is no longer shown sends the data set to its first.
    reader.Ds.SetRecNo(3);
    reader.Ds.Refresh();
    EXPECT_EQ(reader.Ds.RecNo(), 1);
}

// Text outside ASCII is searched in the table's code page, whichever it is;
// a value the code page cannot hold is refused, naming the field, and the
// cursor stays.
TEST(DbfDataSetSearch, NonAsciiValuesAreSearchedInTheTablesCodePage) {
    TempDir dir;
    // Page 1252 holds all but "Жуков"; page 1251 holds only "Zorn" and "Жуков". Each page thus has
    // names to find and names to refuse.
    const std::vector<std::string> names = {"Zorn", "Müller", "Ærø", "Жуков"};
    for (int codePage : {1252, 1251}) {
        SCOPED_TRACE(codePage);
        const TdvCodePage& page = TdvCodePage::Get(codePage);
        // A text is held if it survives encoding and decoding unchanged. SIZE_MAX lifts the length
        // limit, so a difference comes from the characters and not from cutting.
        auto holds = [&](const std::string& text) {
            std::string bytes;
            page.Encode(text, SIZE_MAX, bytes);
            return page.Decode(bytes) == text;
        };
        std::vector<std::tuple<std::string, int, int>> rows;
        // QTY repeats the record number, so a Lookup of QTY tells which row was found. Names the
        // page cannot hold get a row as well, which keeps the record numbers the same for both
        // pages.
        for (size_t i = 0; i < names.size(); ++i) rows.emplace_back(names[i], static_cast<int>(i) + 1, 1);
        const std::string table = MakeTable(dir.file("cp" + std::to_string(codePage) + ".dbf"), codePage, rows);
        MakeIndex(table, dir.file("cp" + std::to_string(codePage) + ".ndx"), "NAME");
        // The same searches run without an index and with the tag active, and must give the same
        // answers.
        for (bool withTag : {false, true}) {
            SCOPED_TRACE(withTag);
            TDravelDataSet ds;
            ds.TableName = table;
            if (withTag) {
                ds.SetIndexFiles("cp" + std::to_string(codePage));
                ds.SetIndexName("CP" + std::to_string(codePage));
            }
            ds.Open();
            for (size_t i = 0; i < names.size(); ++i) {
                const std::string& name = names[i];
                SCOPED_TRACE(name);
                // Starting from record 1 makes a successful search for a later name move the
                // cursor, and lets the refusal check see that it did not.
                ds.SetRecNo(1);
                if (!holds(name)) {
                    const std::string refused = "The value \"" + name + "\" for field NAME cannot be held by the "
                                                "table's code page " + std::to_string(codePage);
                    EXPECT_EQ(ErrorOf([&] { ds.Locate("NAME", {name}, 0); }), refused);
                    EXPECT_EQ(ErrorOf([&] { ds.Lookup("NAME", {name}, "QTY"); }), refused);
                    EXPECT_EQ(ds.RecNo(), 1);
                    continue;
                }
                EXPECT_TRUE(ds.Locate("NAME", {name}, 0));
                EXPECT_EQ(ds.RecNo(), static_cast<int64_t>(i) + 1);
                EXPECT_EQ(ds.FieldByName("NAME").AsString(), name);
                // Lookup must find the row by searching, not by already standing on it after
                // Locate.
                ds.SetRecNo(1);
                const std::vector<TDbValue> qty = ds.Lookup("NAME", {name}, "QTY");
                ASSERT_EQ(qty.size(), 1u);
                EXPECT_EQ(qty[0].AsInteger(), static_cast<int64_t>(i) + 1);
                if (!withTag) continue;
                // Equal bounds leave just the rows with that key, here exactly one.
                ds.SetRange(name, name);
                std::vector<std::string> inRange;
                for (ds.First(); !ds.Eof(); ds.Next()) inRange.push_back(ds.FieldByName("NAME").AsString());
                EXPECT_EQ(inRange, std::vector<std::string>{name});
                // Without this the next name would be searched with the range still set.
                ds.CancelRange();
            }
            // Reached for page 1251 with the tag. The lower bound alone cannot be encoded, and the
            // message names key and tag instead of a field.
            if (withTag && !holds("Ærø")) {
                EXPECT_EQ(ErrorOf([&] { ds.SetRange("Ærø", "Zorn"); }),
                          "The value \"Ærø\" for the key NAME of tag CP" + std::to_string(codePage) +
                              " cannot be held by the table's code page " + std::to_string(codePage));
                // All four rows are still counted, so the refused range was not applied in part.
                EXPECT_EQ(ds.RecordCount(), 4);
            }
        }
    }
}

// The re-keyed copies replace their files all together or not at all.
TEST(DbfPasswordSwap, AllCopiesReplaceTheirFilesOrNone) {
    TempDir dir;
    auto write = [](const std::string& path, const std::string& text) { WriteFileAtomic(path, text); };
    const std::vector<std::string> files = {dir.file("t.dbf"), dir.file("t.dbt"), dir.file("t.ndx")};
    // Puts the old content back into all three files and pairs each with an unnamed copy holding
    // the new content. It can be called again after a swap, as the second half does.
    auto prepare = [&] {
        std::vector<TFileReplacement> copies;
        for (const std::string& f : files) {
            write(f, "old " + f);
            TFileReplacement r{f, CreateUnnamedFile(f)};
            const std::string text = "new " + f;
            // The copy has no name yet, so it is filled through its descriptor.
            EXPECT_EQ(::write(r.Copy.Fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            copies.push_back(std::move(r));
        }
        return copies;
    };
    // Counts directory entries starting with a dot. The three files have no such names, so after a
    // swap, done or failed, the count must be zero.
    auto leftovers = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) n += e.path().filename().string()[0] == '.';
        return n;
    };

    std::vector<TFileReplacement> copies = prepare();
    ReplaceFilesTogether(copies);
    for (const std::string& f : files) EXPECT_EQ(dbftest::FileBytes(f), "new " + f);
    EXPECT_EQ(leftovers(), 0);

    // The second rename fails: the first file gets its old content back.
    static int calls;
    calls = 0;
    copies = prepare();
    const std::string error = ErrorOf([&] {
        ReplaceFilesTogether(copies, [](const char* from, const char* to) {
            // Only the second call fails; the others reach the real rename.
            if (++calls == 2) {
                // A failing rename reports its cause in errno, and the expected message ends with
                // the text for it.
                errno = EIO;
                return -1;
            }
            return ::rename(from, to);
        });
    });
    // The error names the second file, so the files are replaced in list order and the first was
    // already new when the failure came.
    EXPECT_EQ(error, "Cannot replace file " + files[1] + ": " + std::strerror(EIO));
    for (const std::string& f : files) EXPECT_EQ(dbftest::FileBytes(f), "old " + f);
    EXPECT_EQ(leftovers(), 0);
}
