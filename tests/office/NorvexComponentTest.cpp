// The export component core: the row loop and its events, the five source
// kinds, the columns and the row buffer, value formats and cell values, and
// the stream writer's encodings.

#include "office/Norvex4.h"
#include "office/NorvexFormats.h"
#include "platform/db/MemDataSet.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Records the caption line and each written row as "a|b|c".
class TRecordingExport : public TNorvex4 {
public:
    // Each run appends here and nothing in this class clears it, so a test that runs one export
    // twice empties it in between.
    std::vector<std::string> Lines;
    int AfterRows = 0;
    // Counts calls of the end step. It must be 1 after a started export, even an aborted or failed
    // one, and 0 when the source check refuses the export.
    int Ends = 0;
    bool PublishFormats = false;

    bool PublishesFormats() const override { return PublishFormats; }
    bool PublishesCaptions() const override { return true; }
    bool PublishesUserFormats() const override { return true; }

    void WriteCaptionRow() override
    {
        std::string line;
        // The bar goes before every column but the first, so a single column gives a line without
        // bars. The "C:" prefix added below keeps a caption line distinct from a data row of the
        // same text.
        for (int i = 0; i < Columns().Count(); ++i) line += (i ? "|" : "") + GetColumnCaption(i);
        Lines.push_back("C:" + line);
    }
    void WriteDataRow() override
    {
        std::string line, text;
        for (int i = 0; i < Row().Count(); ++i) {
            // Asks the component for the finished text, so the recorded rows show the effect of
            // the formats and the text event, not the raw field values.
            GetCellText(Row()[i], text);
            line += (i ? "|" : "") + text;
        }
        Lines.push_back(line);
    }
    void AfterExportRows() override { ++AfterRows; }
    void EndExport() override
    {
        // Counted before the base class runs, so the call is recorded even if the base step
        // throws.
        ++Ends;
        TNorvex4::EndExport();
    }
    void Execute() override { DoExport(); }
    // Starts the same export as Execute, under a name the tests use for a plain run.
    void Run() { DoExport(); }
};

// Builds an open data set whose row i holds the integer i and the text "r" plus i, for i from 1 to
// 10. The caller owns it, while the exports get a bare pointer, so it has to outlive them.
std::unique_ptr<TMemDataSet> TenRows()
{
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddColumn({"n", ftInteger});
    ds->AddColumn({"s", ftString, 10});
    for (int i = 1; i <= 10; ++i) ds->AppendRow({TDbValue::FromInteger(i), TDbValue::FromString("r" + std::to_string(i))});
    ds->Open();
    return ds;
}

// Gives the lines expected for these rows of TenRows: 3 becomes "3|r3". The numbers are the values
// in the table, not the record numbers the events report.
std::vector<std::string> Rows(std::initializer_list<int> numbers)
{
    std::vector<std::string> r;
    for (int n : numbers) r.push_back(std::to_string(n) + "|r" + std::to_string(n));
    return r;
}

TEST(NorvexLoop, SkipLimitRefuseCurrentAndAbort)
{
    struct TCase {
        const char* name;
        std::function<void(TRecordingExport&, TMemDataSet&)> setUp;
        std::vector<std::string> rows;
        // Numbers passed to OnExportedRecord. They count from 0 at the first row after the skipped
        // ones, and a refused row uses up a number without being reported.
        std::vector<int> exportedRecNos;
    };
    const TCase cases[] = {
        {"skip 2, limit 3", [](TRecordingExport& e, TMemDataSet&) {
             // Rows 1 and 2 are passed over and the limit starts after them, so rows 3, 4 and 5
             // come out with the numbers 0, 1 and 2.
             e.SkipRecCount = 2;
             e.ExportRecCount = 3;
         }, Rows({3, 4, 5}), {0, 1, 2}},
        {"every second row refused; refused rows count for the limit",
         [](TRecordingExport& e, TMemDataSet&) {
             e.ExportRecCount = 5;
             // The limit of 5 covers record numbers 0 to 4. The even ones 0, 2 and 4 are table
             // rows 1, 3 and 5; rows 2 and 4 are refused but still use up the limit, so row 7 is
             // not reached.
             e.OnBeforeExportRow = [](TNorvex4& c, TNorvexRow&, bool& accept) { accept = c.RecNo() % 2 == 0; };
         },
         Rows({1, 3, 5}), {0, 2, 4}},
        {"current record only, not from the first",
         [](TRecordingExport& e, TMemDataSet& ds) {
             // Keeps the cursor where the caller left it. The two Next calls move it from row 1 to
             // row 3, which is exported as record 0.
             e.GoToFirstRecord = false;
             e.CurrentRecordOnly = true;
             ds.Next();
             ds.Next();
         },
         Rows({3}), {0}},
        {"abort from the row event stops before the next row",
         [](TRecordingExport& e, TMemDataSet&) {
             e.OnExportedRecord = [](TNorvex4& c, int recNo) {
                 // The event comes after its row is written, so aborting at record 1 still leaves
                 // two rows in the output.
                 if (recNo == 1) c.Abort();
             };
         },
         Rows({1, 2}), {0, 1}},
        {"a stop handler may let the export go on",
         [](TRecordingExport& e, TMemDataSet&) {
             e.OnExportedRecord = [](TNorvex4& c, int recNo) {
                 if (recNo == 1) c.Abort();
             };
             // Setting canContinue withdraws the abort raised at record 1, and the loop then runs
             // on to its limit of 4 rows.
             e.OnStopExport = [](TNorvex4&, bool& canContinue) { canContinue = true; };
             e.ExportRecCount = 4;
         },
         Rows({1, 2, 3, 4}), {0, 1, 2, 3}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = TenRows();
        TRecordingExport e;
        e.DataSet = ds.get();
        e.AllowCaptions = false;
        std::vector<int> recNos, skipped;
        c.setUp(e, *ds);
        // The case may have set its own row handler. It is saved after setUp and called from the
        // recording handler below; without this the abort cases would lose their Abort call.
        auto rowEvent = e.OnExportedRecord;
        e.OnExportedRecord = [&](TNorvex4& x, int recNo) {
            recNos.push_back(recNo);
            if (rowEvent) rowEvent(x, recNo);
        };
        e.OnSkippedRecord = [&](TNorvex4&, int recNo) { skipped.push_back(recNo); };
        e.Run();
        EXPECT_EQ(e.Lines, c.rows);
        EXPECT_EQ(recNos, c.exportedRecNos);
        // Both closing steps run exactly once in every case, also when the loop was aborted or
        // stopped at its limit.
        EXPECT_EQ(e.AfterRows, 1);
        EXPECT_EQ(e.Ends, 1);
        if (std::string(c.name) == "skip 2, limit 3") {
            // Skipped records are numbered from 1, unlike the exported ones, which start at 0.
            EXPECT_EQ(skipped, (std::vector<int>{1, 2}));
        }
        // The data set must have its controls enabled again after the export, however the loop
        // ended.
        EXPECT_EQ(ds->ControlsDisabled(), false);
    }
}

TEST(NorvexLoop, SourceChecksFailBeforeAnythingIsWritten)
{
    struct TCase {
        const char* name;
        std::function<void(TRecordingExport&)> setUp;
        const char* message;
    };
    auto empty = std::make_unique<TMemDataSet>();
    empty->AddColumn({"n", ftInteger});
    empty->Open();
    auto closed = TenRows();
    closed->Close();
    TDBGrid gridWithoutDataSet;
    TDataSource source;
    // The grid does have a data source, but that source has no data set. The check has to look
    // through both, and its message names the grid rather than the data set.
    gridWithoutDataSet.DataSource = &source;
    // Several cases capture the data sets and the grid by reference, so those locals are declared
    // before the table and live as long as it does.
    const TCase cases[] = {
        {"no data set", [](TRecordingExport&) {}, "Export source (DataSet) is not assigned"},
        {"closed", [&](TRecordingExport& e) { e.DataSet = closed.get(); }, "Export source (DataSet) is closed"},
        {"empty, not allowed", [&](TRecordingExport& e) {
             e.DataSet = empty.get();
             // Has to be switched off here, because an empty source is accepted by default, as the
             // run after the loop shows.
             e.ExportEmpty = false;
         }, "Export source (DataSet) is empty"},
        {"grid without data set", [&](TRecordingExport& e) {
             e.ExportSource = esDBGrid;
             e.DBGrid = &gridWithoutDataSet;
         }, "Export source (DBGrid) is not assigned"},
        {"no list view", [](TRecordingExport& e) { e.ExportSource = esListView; }, "Export source (ListView) is not assigned"},
    };
    for (const TCase& c : cases) {
        TRecordingExport e;
        c.setUp(e);
        try {
            e.Run();
            // Reached only if the export did not throw. It records a failure without leaving the
            // loop, so the remaining cases are still tried.
            ADD_FAILURE() << c.name;
        } catch (const ENorvexError& x) {
            EXPECT_EQ(x.Message(), c.message) << c.name;
        }
        EXPECT_TRUE(e.Lines.empty()) << c.name;
        // A refused source means the export never began, so the end step must not run either. A
        // failure inside the rows is different: there the end step is required.
        EXPECT_EQ(e.Ends, 0) << c.name;
    }
    // An empty source that is allowed gives the captions alone.
    TRecordingExport e;
    e.DataSet = empty.get();
    e.Run();
    EXPECT_EQ(e.Lines, (std::vector<std::string>{"C:n"}));
}

TEST(NorvexLoop, FailureInsideTheRowsStillRunsTheEndStep)
{
    auto ds = TenRows();
    TRecordingExport e;
    e.DataSet = ds.get();
    e.OnGetExportText = [](TNorvex4& c, int, std::string&) {
        // Record 2 is the third row. The throw comes while its texts are being made, before its
        // line is recorded.
        if (c.RecNo() == 2) throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(e.Run(), std::runtime_error);
    EXPECT_EQ(e.Ends, 1);
    // The caption line and the two complete rows; the failed third row leaves no partial line.
    EXPECT_EQ(e.Lines.size(), 3u);
    EXPECT_FALSE(ds->ControlsDisabled());
}

TEST(NorvexSources, ListViewStringGridCustomSourceAndDBGrid)
{
    // A list view of ten items, skip 3 and limit 4: items 3 to 6.
    TListView list;
    list.Columns = {{"Name", 80}, {"Qty", 40}};
    for (int i = 0; i < 10; ++i) list.Items.push_back({"item" + std::to_string(i), {std::to_string(i * 10)}});
    TRecordingExport lv;
    lv.ExportSource = esListView;
    lv.ListView = &list;
    // List items count from 0, so skipping three makes "item3" the first one exported.
    lv.SkipRecCount = 3;
    lv.ExportRecCount = 4;
    lv.Run();
    EXPECT_EQ(lv.Lines, (std::vector<std::string>{"C:Name|Qty", "item3|30", "item4|40", "item5|50", "item6|60"}));
    EXPECT_EQ(lv.Columns()[0].Width, 10);  // 80 pixels at 8 a character without a font
    list.Canvas.Font = std::make_unique<TFont>();
    list.Canvas.Font->SetName("Arial");
    list.Canvas.Font->SetSize(12);
    TRecordingExport measured;
    measured.ExportSource = esListView;
    measured.ListView = &list;
    // The column is titled "Qty", so the selection has to ignore case.
    measured.ExportedFields = {"qty"};
    measured.AutoCalcStrType = true;
    measured.ExportRecCount = 1;
    measured.Run();
    EXPECT_EQ(measured.Lines, (std::vector<std::string>{"C:Qty", "0"}));
    // The type is worked out from the text: the single exported row holds "0", which makes this an
    // integer column.
    EXPECT_EQ(measured.Columns()[0].ColType, ectInteger);
    // With a font set, the pixel width is divided by the measured width of an "X". The expected
    // value uses the same metrics, so it does not depend on the figures of one particular font
    // table.
    EXPECT_EQ(measured.Columns()[0].Width, 40 / DefaultFontMetrics().TextWidth("Arial", 12, {}, "X"));

    // A string grid without a caption row; "Field2" and "9" select columns.
    TStringGrid grid(5, 4);
    // Each cell holds "row:column", so an expected text such as "2:0" shows at once which cell it
    // came from.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) grid.Cells(c, r) = std::to_string(r) + ":" + std::to_string(c);
    TRecordingExport sg;
    sg.ExportSource = esStringGrid;
    sg.StringGrid = &grid;
    // Both "Field2" and a bare "0" are taken as column numbers. Column 9 does not exist in a grid
    // of five columns and is dropped without an error, and the output follows the order of this
    // list.
    sg.ExportedFields = {"Field2", "9", "0"};
    sg.Run();
    // Row 0 is left out of the data even though no caption row is set. The captions are then made
    // from the column numbers.
    EXPECT_EQ(sg.Lines, (std::vector<std::string>{"C:ColNo_2|ColNo_0", "1:2|1:0", "2:2|2:0", "3:2|3:0"}));
    sg.Lines.clear();
    // Takes the captions from grid row 0, so the selected columns 2 and 0 give "0:2" and "0:0".
    sg.CaptionRow = 0;
    sg.Run();
    EXPECT_EQ(sg.Lines.front(), "C:0:2|0:0");

    // A custom source whose handler ends after record 3.
    TnvCustomSource4 custom;
    custom.Columns().Add();
    custom.Columns().Add().ColumnType = ectFloat;
    custom.Columns().Add();
    // A column without a name of its own gets "Column" and its index, counted from 0.
    EXPECT_EQ(custom.Columns().Items(2).ColumnName(), "Column2");
    // This name differs only in case from the default name of the first column, so it is refused
    // and the column keeps "Column1".
    custom.Columns().Items(1).SetColumnName("column0");
    EXPECT_EQ(custom.Columns().Items(1).ColumnName(), "Column1");
    custom.Columns().Items(1).SetColumnName("");
    EXPECT_EQ(custom.Columns().Items(1).ColumnName(), "Column1");
    std::vector<std::string> asked;
    // The end flag is raised together with record 3, and that record is still exported. It marks
    // the last record, not a position after it. Custom records count from 1.
    custom.OnGetNextRecord = [](TnvCustomSource4&, int recNo, bool& eof) { eof = recNo == 3; };
    custom.OnGetColumnValue = [&](TnvCustomSource4&, int recNo, TnvCustomColumn& c, TCustomValue& v) {
        asked.push_back(std::to_string(recNo) + c.ColumnName());
        // The handler gives text, and the float type of the column turns it into a number: "1.5"
        // is written as "1.50" under the default float format.
        if (c.Index() == 1) v.Set(std::to_string(recNo) + ".5");
        // Record 2 leaves this value unset, which has to give an empty cell and not the "x" left
        // from record 1.
        if (c.Index() == 2 && recNo != 2) v.Set("x");
    };
    TRecordingExport cs;
    cs.ExportSource = esCustom;
    cs.CustomSource = &custom;
    // Replaces formats that could depend on the machine's locale, so that the expected separators
    // hold everywhere.
    cs.Formats().Assign(TNorvexFormats(TFormatSettings::Invariant()));
    cs.Run();
    EXPECT_EQ(cs.Lines, (std::vector<std::string>{"C:Column0|Column1|Column2", "|1.50|x", "|2.50|", "|3.50|x"}));
    // Three records of three columns: the handler is asked exactly once for each cell.
    EXPECT_EQ(asked.size(), 9u);
    EXPECT_EQ(asked.front(), "1Column0");
    // Without the next-record handler nothing is exported.
    custom.OnGetNextRecord = nullptr;
    cs.Lines.clear();
    cs.Run();
    EXPECT_EQ(cs.Lines, (std::vector<std::string>{"C:Column0|Column1|Column2"}));

    // A DB grid exports the fields of its columns under the title captions.
    auto ds = TenRows();
    TDataSource src{ds.get()};
    TDBGrid db;
    db.DataSource = &src;
    // The grid's order decides, so "s" comes before "n" although the data set has them the other
    // way round. The middle column names no field and is left out.
    db.Columns = {{"s", {"The S"}, 64}, {"", {"no field"}, 64}, {"n", {"The N"}, 64}};
    TRecordingExport dg;
    dg.ExportSource = esDBGrid;
    dg.DBGrid = &db;
    dg.ExportRecCount = 2;
    dg.Formats().Assign(TNorvexFormats(TFormatSettings::Invariant()));
    dg.Run();
    EXPECT_EQ(dg.Lines, (std::vector<std::string>{"C:The S|The N", "r1|1", "r2|2"}));
}

TEST(NorvexColumns, ExportedFieldsAliasesVisibilityAndCaptions)
{
    auto ds = TenRows();
    ds->Fields(1).SetDisplayLabel("Label of s");
    TRecordingExport e;
    e.DataSet = ds.get();
    // "S=Customer" finds the field "s" regardless of case and names the column "Customer". The
    // caption still comes from the field's display label.
    e.ExportedFields = {"n", "S=Customer"};
    e.ExportRecCount = 1;
    e.Run();
    EXPECT_EQ(e.Lines.front(), "C:n|Label of s");
    EXPECT_EQ(e.Columns()[1].Name, "Customer");
    // Captions are looked up by the alias, not by the field name, again ignoring case, and they
    // win over the display label.
    e.Captions = {"customer=Shown"};
    e.Lines.clear();
    e.Run();
    EXPECT_EQ(e.Lines.front(), "C:n|Shown");

    // An invisible field listed first is left out; the alias stays with its line.
    ds->Fields(0).SetVisible(false);
    e.OnlyVisibleFields = true;
    e.Captions.clear();
    e.Lines.clear();
    e.Run();
    EXPECT_EQ(e.Lines, (std::vector<std::string>{"C:Label of s", "r1"}));
    EXPECT_EQ(e.Columns()[0].Name, "Customer");

    // A field that does not exist is an error of the data set layer, so EDatabaseError is expected
    // here and not the component's own exception type.
    e.ExportedFields = {"missing"};
    EXPECT_THROW(e.Run(), EDatabaseError);

    // Two columns of one name: both cells are filled by position; SetValue
    // by name finds the first.
    TNorvexRow row;
    // The blanks around the name are trimmed when the column is added, and so the lookup for "a"
    // below can find it.
    row.AddCol(" a ", 0);
    row.AddCol("A", 1);
    row.SetValue("a", "x", TDbValue::FromInteger(1));
    EXPECT_EQ(row[0].Name, "a");
    EXPECT_EQ(row[0].Text, "x");
    EXPECT_EQ(row[1].Text, "");
    // An unknown name is ignored: nothing throws and no cell changes.
    row.SetValue("none", "y", TDbValue());
    EXPECT_EQ(row[1].Text, "");
}

// Widths from the data, for components that publish AutoCalcColWidth.
class TWidthExport : public TRecordingExport {
public:
    bool PublishesAutoCalcColWidth() const override { return true; }
    bool PublishesColumnsWidth() const override { return true; }
};

TEST(NorvexColumns, WidthsComputedFromCaptionsAndTexts)
{
    auto ds = TenRows();
    ds->Fields(1).SetDisplayLabel("A long caption");
    TWidthExport e;
    e.DataSet = ds.get();
    e.AutoCalcColWidth = true;
    // A width set by hand wins over the computed one, so column "n" stays at 7 while "s" is
    // measured.
    e.ColumnsWidth = {"n=7"};
    // Leaves only rows 9 and 10 to be measured and written.
    e.SkipRecCount = 8;
    e.Run();
    EXPECT_EQ(e.Columns()[0].Width, 7);
    // "A long caption" has 14 characters and is longer than "r9" and "r10", so the caption decides
    // the width.
    EXPECT_EQ(e.Columns()[1].Width, 14);
    e.AllowCaptions = false;
    e.Lines.clear();
    e.Run();
    EXPECT_EQ(e.Columns()[1].Width, 3);  // "r10"
    // Measuring reads the rows before they are written, so the cursor has to come back to row 9.
    // Otherwise rows would be missing or the skipped ones would appear.
    EXPECT_EQ(e.Lines.size(), 2u);       // the loop still starts after the skipped rows
}

TEST(NorvexFormats, DefaultsSettersAndSeparators)
{
    TFormatSettings locale = TFormatSettings::Invariant();
    locale.ThousandSeparator = ".";
    locale.DecimalSeparator = ",";
    locale.CurrencyString = "€";
    // Puts the currency symbol after the amount with a space between, as the expected format
    // shows.
    locale.CurrencyFormat = 3;
    TNorvexFormats f(locale);
    EXPECT_EQ(f.IntegerFormat(), "#.###.##0");
    EXPECT_EQ(f.FloatFormat(), "#.###.##0,00");
    // Money keeps the four places it holds.
    EXPECT_EQ(f.CurrencyFormat(), "#.###.##0,00## \"€\"");
    // The defaults follow the object's separators.
    f.DecimalSeparator = ".";
    f.ThousandSeparator = ",";
    EXPECT_EQ(f.FloatFormat(), "#,###,##0.00");
    // An empty float format is kept and means general notation, while an empty integer format,
    // below, brings back the default.
    f.SetFloatFormat("");
    EXPECT_EQ(f.FloatFormat(), "");
    f.SetIntegerFormat("0");
    f.SetIntegerFormat("");
    EXPECT_EQ(f.IntegerFormat(), "#,###,##0");
    f.SetBooleanTrue("");
    f.SetBooleanFalse("");
    EXPECT_EQ(f.BooleanTrue(), "true");
    EXPECT_EQ(f.BooleanFalse(), "false");
    // Blanks at both ends are cut off; only the inner text is kept.
    f.SetNULLString("  (none) ");
    EXPECT_EQ(f.NULLString(), "(none)");
    f.SetDateFormat("");
    EXPECT_EQ(f.DateFormat(), locale.ShortDateFormat);
    // A symbol becomes a format around the float format, never a format alone.
    f.SetCurrencySymbol("EUR");
    EXPECT_EQ(f.CurrencyFormat(), "#,###,##0.00## \"EUR\"");
    // Clearing the symbol returns to the one from the locale given to the constructor.
    f.SetCurrencySymbol("");
    EXPECT_EQ(f.CurrencyFormat(), "#,###,##0.00## \"€\"");
    // A float format of the user's is the user's, for money too.
    f.SetFloatFormat("0.0");
    f.SetCurrencySymbol("EUR");
    // The optional places "##" belong only to the default float format. With "0.0" set by the
    // user, money gets exactly that format and the symbol.
    EXPECT_EQ(f.CurrencyFormat(), "0.0 \"EUR\"");
    // Translation keeps quoted literals.
    f.DecimalSeparator = ",";
    f.ThousandSeparator = ".";
    // Outside the quotes the object's separators become the standard ones, "." to "," and "," to
    // "."; the quoted "a,b." must come through unchanged.
    EXPECT_EQ(f.TranslateNumberFormat("#.##0,00 \"a,b.\""), "#,##0.00 \"a,b.\"");
    f.DateSeparator = ".";
    // Only the date separator is turned into "/". The colon of the time part stays.
    EXPECT_EQ(f.TranslateDateFormat("dd.mm.yyyy hh:nn"), "dd/mm/yyyy hh:nn");
}

TEST(NorvexFormats, CellValuesOfFieldsAndTexts)
{
    struct TCase {
        const char* name;
        // For decimal columns the third member is the scale and the fourth the precision, so
        // decimal(9,6) is written as 6, 9.
        TColumnInfo column;
        // FromCurrency takes a count of ten-thousandths: -12345 is -1.2345 and 125000 is 12.50.
        TDbValue value;
        std::function<void(TNorvexFormats&)> setUp;
        const char* text;
    };
    const auto none = [](TNorvexFormats&) {};
    const auto european = [](TNorvexFormats& f) {
        f.DecimalSeparator = ",";
        f.ThousandSeparator = ".";
    };
    TDbValue heldDate;
    // Marks the value as a date without a time, so the variant column is written with the date
    // format alone.
    heldDate.SetDateTime(EncodeDate(1, 1, 1), TDateTimePart::Date);
    // The float nearest to 0.005 lies slightly below it and would round to 0.00 from its binary
    // value. The expected "-0.01" holds only if rounding starts from the decimal text. The largest
    // currency value needs all 19 digits, more than a double can carry.
    const TCase cases[] = {
        {"integer", {"v", ftInteger}, TDbValue::FromInteger(1234567), none, "1,234,567"},
        {"float", {"v", ftFloat}, TDbValue::FromFloat(1234.5), none, "1,234.50"},
        {"float, european", {"v", ftFloat}, TDbValue::FromFloat(1234.5), european, "1.234,50"},
        {"float, general", {"v", ftFloat}, TDbValue::FromFloat(1234.5), [](TNorvexFormats& f) { f.SetFloatFormat(""); }, "1234.5"},
        {"large integer exact", {"v", ftLargeint}, TDbValue::FromInteger(-9223372036854775807LL - 1), none,
         "-9,223,372,036,854,775,808"},
        {"null Boolean", {"v", ftBoolean}, TDbValue(), [](TNorvexFormats& f) { f.SetNULLString("NULL"); }, "NULL"},
        {"null kept original", {"v", ftDate}, TDbValue(), [](TNorvexFormats& f) {
             f.SetNULLString("-");
             // Keeping the original format does not switch off the null text: the cell still shows
             // "-".
             f.KeepOriginalFormat = true;
         }, "-"},
        {"Boolean", {"v", ftBoolean}, TDbValue::FromBoolean(false), [](TNorvexFormats& f) { f.SetBooleanFalse("no"); }, "no"},
        {"date with its separator", {"v", ftDate}, TDbValue::FromDateTime(EncodeDate(2024, 2, 29)),
         [](TNorvexFormats& f) {
             f.DateSeparator = ".";
             f.SetDateFormat("dd.mm.yyyy");
         },
         "29.02.2024"},
        {"date separator that is also the thousand separator",
         {"v", ftDate}, TDbValue::FromDateTime(EncodeDate(2024, 2, 29)),
         [](TNorvexFormats& f) {
             f.ThousandSeparator = ".";
             f.DecimalSeparator = ",";
             // The "." now serves as both thousand and date separator. In a date format it has to
             // be read as the date separator, or the points would be turned into commas.
             f.DateSeparator = ".";
             f.SetDateFormat("dd.mm.yyyy");
         },
         "29.02.2024"},
        // Money keeps the digits and the sign the server holds, two places at
        // least; a currency format the user sets applies as given.
        {"currency", {"v", ftCurrency}, TDbValue::FromCurrency(-12345), [](TNorvexFormats& f) { f.SetCurrencySymbol("EUR"); },
         "-1.2345 EUR"},
        {"currency, the smallest unit", {"v", ftCurrency}, TDbValue::FromCurrency(-1),
         [](TNorvexFormats& f) { f.SetCurrencySymbol("EUR"); }, "-0.0001 EUR"},
        {"currency, the largest", {"v", ftCurrency}, TDbValue::FromCurrency(INT64_MAX), european,
         "922.337.203.685.477,5807 \xC2\xA4"},
        {"currency, two places", {"v", ftCurrency}, TDbValue::FromCurrency(125000), none, "12.50 \xC2\xA4"},
        {"currency format of the user's", {"v", ftCurrency}, TDbValue::FromCurrency(-12345),
         [](TNorvexFormats& f) { f.SetCurrencyFormat("0.00 \"EUR\""); }, "-1.23 EUR"},
        {"BCD with the formats' decimal separator", {"v", ftBCD, 4, 18}, TDbValue::FromFloat(12.5), european, "12,5"},
        // Decimals wider than 18 digits or 4 places too.
        {"decimal(9,6)", {"v", ftFMTBcd, 6, 9}, TDbValue::FromBcd(TDbValue::FromString("47.606209").AsBcd()), european,
         "47,606209"},
        {"decimal(38,10)", {"v", ftFMTBcd, 10, 38},
         TDbValue::FromBcd(TDbValue::FromString("-9999999999999999999999999999.9999999999").AsBcd()), european,
         "-9999999999999999999999999999,9999999999"},
        // A real is shown as the server shows it, also under a number format.
        {"real", {"v", ftFloat, 0, kSingleFloatPrecision}, TDbValue::FromSingle(-0.005f),
         [](TNorvexFormats& f) { f.SetFloatFormat(""); }, "-0.005"},
        {"real, rounded by the format", {"v", ftFloat, 0, kSingleFloatPrecision}, TDbValue::FromSingle(-0.005f), none,
         "-0.01"},
        {"kept original", {"v", ftFloat}, TDbValue::FromFloat(0.5), [](TNorvexFormats& f) { f.KeepOriginalFormat = true; }, "0.5"},
        // A sql_variant as a column of the type of its value.
        {"sql_variant float", {"v", ftVariant}, TDbValue::FromFloat(1234.5), european, "1.234,50"},
        {"sql_variant date", {"v", ftVariant}, heldDate, [](TNorvexFormats& f) { f.SetDateFormat("dd.mm.yyyy"); },
         "01.01.0001"},
        {"sql_variant integer", {"v", ftVariant}, TDbValue::FromInteger(1234567), none, "1,234,567"},
        {"sql_variant decimal", {"v", ftVariant}, TDbValue::FromBcd(TDbValue::FromString("-12.50").AsBcd()), european,
         "-12,5"},
        {"sql_variant text as it is", {"v", ftVariant}, TDbValue::FromString("1-01-01"), none, "1-01-01"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = std::make_unique<TMemDataSet>();
        ds->AddColumn(c.column);
        ds->AppendRow({c.value});
        ds->Open();
        TRecordingExport e;
        TFormatSettings locale = TFormatSettings::Invariant();
        locale.CurrencyFormat = 3;
        e.Formats().Assign(TNorvexFormats(locale));
        // Has to follow Assign, which replaces the whole set of formats and would undo the changes
        // of the case.
        c.setUp(e.Formats());
        e.DataSet = ds.get();
        e.AllowCaptions = false;
        e.Run();
        // Stops the test if the row is missing, since the next line reads the first element.
        ASSERT_EQ(e.Lines.size(), 1u);
        EXPECT_EQ(e.Lines[0], c.text);
    }

    // Texts of a custom source by the column's type.
    for (auto [type, text] : {std::pair{ectInteger, "0"}, std::pair{ectFloat, "12a"}}) {
        // The same unreadable text "12a" goes through two column types: an integer column gives
        // "0", a float column passes the text on as it is.
        TnvCustomSource4 custom;
        custom.Columns().Add().ColumnType = type;
        custom.OnGetNextRecord = [](TnvCustomSource4&, int, bool& eof) { eof = true; };
        custom.OnGetColumnValue = [](TnvCustomSource4&, int, TnvCustomColumn&, TCustomValue& v) { v.Set("12a"); };
        TRecordingExport e;
        e.Formats().Assign(TNorvexFormats(TFormatSettings::Invariant()));
        e.ExportSource = esCustom;
        e.CustomSource = &custom;
        e.AllowCaptions = false;
        e.Run();
        EXPECT_EQ(e.Lines, (std::vector<std::string>{text}));
        // The cell value follows the text. The integer column holds a real value, its 0, while the
        // float column has no number to hold and stays null.
        EXPECT_TRUE(type == ectInteger ? !e.Row()[0].Value.IsNull() : e.Row()[0].Value.IsNull());
    }
}

TEST(NorvexFormats, SharedConversions)
{
    // The lowest byte is red and the third is blue, so the pairs come out in reverse order:
    // 0x804020 gives "204080". The top byte is ignored, as the next check shows with 0x7F.
    EXPECT_EQ(ColorToHex(0x00804020), "204080");
    EXPECT_EQ(ColorToHex(0x7F0000FF), "FF0000");
    TFormatSettings us = TFormatSettings::Invariant();
    EXPECT_EQ(NormalizeNumberText("1,234.56", us), "1,234.56");
    TFormatSettings de = us;
    de.DecimalSeparator = ",";
    de.ThousandSeparator = ".";
    // The result always uses "," for thousands and "." for decimals, whatever the settings passed
    // in, so "1.234,56" becomes "1,234.56".
    EXPECT_EQ(NormalizeNumberText("1.234,56", de), "1,234.56");
    EXPECT_EQ(ReplaceThousandSeparator("1.234.567", de), "1,234,567");
}

// Collects in memory what the writer sends. Only Write does any work; the other methods are there
// because a stream must have them.
class TBytes : public TStream {
public:
    std::string Data;
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* d, int64_t n) override
    {
        Data.append(static_cast<const char*>(d), static_cast<size_t>(n));
        // Reports the full count, so the caller sees a complete write.
        return n;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    void SetSize(int64_t) override {}
};

TEST(NorvexWriter, EncodingsWithoutByteOrderMark)
{
    // The expected bytes of one "é" under each code: 3 is UTF-8, 4 is UTF-16 and 5 is UTF-32, both
    // with the low byte first. The explicit lengths keep the zero bytes, which would otherwise end
    // the string. The unknown code 9 writes nothing.
    const std::pair<int, std::string> cases[] = {
        {0, "\xE9"}, {1, "\x82"}, {2, "\x8E"}, {3, "\xC3\xA9"}, {4, std::string("\xE9\0", 2)},
        {5, std::string("\xE9\0\0\0", 4)}, {9, ""}};
    for (const auto& [code, bytes] : cases) {
        TRecordingExport owner;
        owner.SetEncoding(code);
        TBytes out;
        TNorvexWriter w(out, &owner);
        w.Write("é");
        // An empty text adds no bytes, neither a mark nor a terminator.
        w.Write("");
        EXPECT_EQ(out.Data, bytes) << code;
    }
    EXPECT_EQ(TNorvexWriter::AlignmentName(1), "Center alignment");
    EXPECT_EQ(TNorvexWriter::AlignmentName(7), "Unknown alignment");
}

// The text family writes one file through the stream writer, creating its
// folder, or fails with the folder's message.
class TLinesExport : public TNorvex4Text {
public:
    void WriteCaptionRow() override { Writer()->Write(GetCaptionLineText() + "\n"); }
    void WriteDataRow() override { Writer()->Write(GetDataLineText() + "\n"); }
};

TEST(NorvexText, WritesTheFileInItsEncodingAndMakesTheFolder)
{
    // A writable array is needed, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/tw-text-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    auto ds = TenRows();
    TLinesExport e;
    e.Formats().Assign(TNorvexFormats(TFormatSettings::Invariant()));
    e.DataSet = ds.get();
    e.ExportRecCount = 2;
    e.SetEncoding(4);
    // The folder "new" does not exist yet, so the export has to create it before it opens the
    // file.
    e.FileName = dir + "/new/lines.txt";
    e.Execute();
    std::FILE* f = std::fopen(e.FileName.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[64];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    // Eleven characters of two bytes each make 22. The literal is split after some zeros because a
    // digit right after "\0" would be read as part of the same escape.
    EXPECT_EQ(std::string(buf, n), std::string("n\0s\0\n\0" "1\0r\0" "1\0\n\0" "2\0r\0" "2\0\n\0", 22));

    // An ordinary file now stands where the path below needs a folder, so creating "file/sub"
    // fails whatever rights the user has.
    std::FILE* blocker = std::fopen((dir + "/file").c_str(), "wb");
    std::fclose(blocker);
    e.FileName = dir + "/file/sub/x.txt";
    try {
        e.Execute();
        ADD_FAILURE() << "no failure";
    } catch (const ENorvexError& x) {
        // The message names the folder that could not be made, not the output file.
        EXPECT_EQ(x.Message(), "Directory \"" + dir + "/file/sub\" not found and cannot be created");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
