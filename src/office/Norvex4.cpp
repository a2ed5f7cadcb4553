/*
 * Runs a table export: rows come from a data set, grid, list view, string grid or custom source,
 * and writing is left to overridable steps. DoExport is the driver: it checks the source, builds
 * the columns and row buffer in BeginExport, measures widths, then fills the row and has it
 * written, record by record. Columns and row cells share one index, and recNo_ counts the steps
 * taken through the source. The Source methods hide the differences between the five sources and
 * expect CheckSource to have passed. ExportToStream lends the writer for one run, and the text
 * family adds the file, its folder, and opening or printing the result.
 */
#include "office/Norvex4.h"

#include "engine/CoreDataWriter.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Format.h"
#include "platform/sys/Process.h"
#include "platform/sys/QuickFileStream.h"
#include "platform/sys/Stream.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include <unistd.h>

// Reads a list of name=value lines. Names match without regard to case and the first match wins;
// lines without an equals sign are passed over. The value is everything after the first equals
// sign, untrimmed, so A=b=c gives b=c. When nothing matches, value keeps what it held.
bool FindListValue(const TNameValueList& list, std::string_view name, std::string& value)
{
    for (const std::string& line : list) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (Utf8SameText(std::string_view(line).substr(0, eq), name)) {
            value = line.substr(eq + 1);
            return true;
        }
    }
    return false;
}

std::string DirectoryNotCreatedMessage(const std::string& folder)
{
    return FormatLocalizedString("sNvDirectoryNotCreated", "Directory \"%s\" not found and cannot be created",
                                 {folder});
}

// ---- Column types ----

namespace {

// Blob and memo fields count as strings here. Field types not listed give ectUnknown, which
// FillAttributes then treats as neither formatted nor numeric.
TNorvexColType ColTypeOfField(TFieldType type)
{
    switch (type) {
    case ftString: case ftFixedChar: case ftBlob: case ftMemo: case ftFmtMemo: case ftWideString:
    case ftFixedWideChar: case ftWideMemo: case ftOraBlob: case ftOraClob: case ftGuid:
        return ectString;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: return ectInteger;
    case ftBoolean: return ectBoolean;
    case ftFloat: case ftBCD: case ftFMTBcd: return ectFloat;
    case ftCurrency: return ectCurrency;
    case ftDate: return ectDate;
    case ftTime: return ectTime;
    case ftDateTime: case ftTimeStamp: return ectDateTime;
    case ftLargeint: return ectBigint;
    default: return ectUnknown;
    }
}

std::string SqlTypeOfField(const TField& f)
{
    switch (f.DataType()) {
    case ftString: case ftWideString: return Format("CHAR(%d)", {f.Size()});
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftLargeint: return "INTEGER";
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: return "DOUBLE PRECISION";
    case ftDate: case ftTime: case ftDateTime: return "DATE";
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftOraBlob: return "BLOB";
    case ftOraClob: return "CLOB";
    default: return "UNKNOWN";
    }
}

std::string SqlTypeOfColType(TNorvexColType type, int width)
{
    switch (type) {
    case ectFloat: case ectCurrency: return "DOUBLE PRECISSION";
    case ectDate: case ectTime: case ectDateTime: return "DATE";
    // Without a data field there is no declared size, so the column's width in characters serves
    // as the length.
    case ectString: return Format("CHAR(%d)", {width});
    case ectInteger: case ectBigint: case ectBoolean: return "INTEGER";
    default: return "";
    }
}

// Characters an integer or float field of `dataSize` bytes takes in `format`.
int NumberWidth(int dataSize, std::string_view format)
{
    // Decimal digits that many bits can need: 4 bytes give floor(9.63) + 1 = 10. With the format
    // #,##0.00 the comma adds 10 / 3 = 3, the point 1 and the two places after it 2, so the width
    // is 16.
    const double digits = std::floor(dataSize * 8 * std::log10(2.0)) + 1;
    int width = static_cast<int>(digits);
    if (format.find(',') != std::string_view::npos) width += width / 3;
    bool fraction = false;
    for (char c : format) {
        if (c == '.') {
            ++width;
            fraction = true;
        } else if (fraction && c != ',') {
            ++width;
        }
    }
    return width;
}


}  // namespace

// Guesses a type from one sample text. The order matters: the boolean words come first, so a true
// text of 1 makes the sample 1 a boolean and not an integer, and whole numbers are tried before
// floats because they would also parse as floats.
TNorvexColType DetectColType(std::string_view text, const std::string& trueText, const std::string& falseText,
                             const TFormatSettings& locale)
{
    if (text.empty()) return ectString;
    if (Utf8SameText(text, trueText) || Utf8SameText(text, falseText)) return ectBoolean;
    int64_t i = 0;
    if (TryStrToInt64(text, i)) return ectInteger;
    double d = 0;
    if (TryStrToFloat(text, d, locale)) return ectFloat;
    TDateTime dt = 0;
    if (TryStrToDateTime(text, dt, locale) || TryStrToDate(text, dt, locale) || TryStrToTime(text, dt, locale)) {
        // The whole part of the value is the day and the fraction the time: 45000.0 is a date, 0.5
        // a time, 45000.5 both.
        if (dt == std::floor(dt)) return ectDate;
        if (std::floor(dt) == 0) return ectTime;
        return ectDateTime;
    }
    return ectString;
}

// ---- Columns ----

int TNorvexColumns::SourceIndex(int i, std::string& alias) const
{
    // Turns candidate i into the column's number in the source, or -1 when it is to be left out.
    // With ExportedFields filled, i counts its lines; otherwise it counts the source's own
    // columns. The part after an equals sign comes back as the alias.
    const TNorvex4& h = holder_;
    alias.clear();
    const bool listed = !h.ExportedFields.empty();
    std::string line = listed ? h.ExportedFields[i] : std::string();
    std::string name = line;
    if (listed) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            name = line.substr(0, eq);
            alias = line.substr(eq + 1);
        }
    }
    switch (h.ExportSource) {
    case esDataSet: {
        TField* f = nullptr;
        if (listed) {
            // A field named in the list is taken even when it is a blob; the blob filter applies
            // to unlisted fields.
            f = &h.DataSet->FieldByName(name);
        } else {
            f = &h.DataSet->Fields(i);
            if (f->IsBlob() && !includeBlobs_) return -1;
        }
        if (h.OnlyVisibleFields && !f->Visible()) return -1;
        // The field's own index and not i, because a list may name fields in another order than
        // the data set has them.
        return f->Index();
    }
    case esDBGrid: {
        const TDBGrid& g = *h.DBGrid;
        if (!listed) {
            TField* f = g.ColumnField(i);
            if (!f || (f->IsBlob() && !includeBlobs_) || (h.OnlyVisibleFields && !f->Visible())) return -1;
            return i;
        }
        // The search does not stop at a match, so when several grid columns show the same field
        // the last one is taken. The whole line is compared as well as the part before the equals
        // sign.
        int found = -1;
        for (int c = 0; c < static_cast<int>(g.Columns.size()); ++c) {
            TField* f = g.ColumnField(c);
            if (!f || (h.OnlyVisibleFields && !f->Visible())) continue;
            if (Utf8SameText(f->FieldName(), line) || Utf8SameText(f->FieldName(), name)) found = c;
        }
        return found;
    }
    case esListView: {
        if (!listed) return i;
        int found = -1;
        for (int c = 0; c < static_cast<int>(h.ListView->Columns.size()); ++c)
            if (Utf8SameText(h.ListView->Columns[c].Caption, line)) found = c;
        return found;
    }
    case esStringGrid: {
        if (!listed) return i;
        std::string number = line;
        // Accepts a bare number such as 3 or a name such as Field3, which has six characters. A
        // longer text without Field leaves number empty, so it fails to parse and the column is
        // dropped.
        if (Utf8Length(line) >= 6) {
            const size_t at = line.find("Field");
            number = at == std::string::npos ? std::string() : line.substr(at + 5);
        }
        int n = 0;
        if (!TryStrToInt(number, n) || n < 0 || n >= h.StringGrid->ColCount()) return -1;
        return n;
    }
    case esCustom: {
        if (!listed) return i;
        TnvCustomColumn* c = h.CustomSource->Columns().FindByName(line);
        return c ? c->Index() : -1;
    }
    }
    return -1;
}

// Appends to items_ without emptying it, so the caller clears first, as BeginExport does.
// Candidates that SourceIndex rejects leave no gap: a column's position in items_ and its Number
// in the source may differ.
void TNorvexColumns::Build(bool includeBlobs)
{
    includeBlobs_ = includeBlobs;
    TNorvex4& h = holder_;
    int candidates = 0;
    if (!h.ExportedFields.empty()) {
        candidates = static_cast<int>(h.ExportedFields.size());
    } else {
        switch (h.ExportSource) {
        case esDataSet: candidates = h.DataSet ? h.DataSet->FieldCount() : 0; break;
        case esListView: candidates = h.ListView ? static_cast<int>(h.ListView->Columns.size()) : 0; break;
        case esDBGrid: candidates = h.DBGrid ? static_cast<int>(h.DBGrid->Columns.size()) : 0; break;
        case esStringGrid: candidates = h.StringGrid ? h.StringGrid->ColCount() : 0; break;
        case esCustom: candidates = h.CustomSource ? h.CustomSource->Columns().Count() : 0; break;
        }
    }
    for (int i = 0; i < candidates; ++i) {
        std::string alias;
        const int index = SourceIndex(i, alias);
        if (index == -1) continue;
        auto column = std::make_unique<TNorvexColumn>();
        column->Number = index;
        FillAttributes(*column, alias);
        items_.push_back(std::move(column));
    }
}

// The steps build on one another. Name comes first because captions, widths and user formats are
// looked up by it; the type is needed for the format, the SQL type and the flags; the width is
// needed for the SQL type of columns without a field.
void TNorvexColumns::FillAttributes(TNorvexColumn& c, const std::string& alias)
{
    TNorvex4& h = holder_;
    const TNorvexFormats* formats = h.PublishesFormats() ? &h.Formats() : nullptr;
    TField* field = nullptr;
    if (h.ExportSource == esDataSet) field = &h.DataSet->Fields(c.Number);
    if (h.ExportSource == esDBGrid) field = h.DBGrid->ColumnField(c.Number);
    c.Field = field;

    // Name
    switch (h.ExportSource) {
    case esDataSet:
    // An alias replaces the field name altogether. After CITY=Town in ExportedFields, entries in
    // Captions, ColumnsWidth and UserFormats must use Town.
    case esDBGrid: c.Name = !alias.empty() ? alias : field->FieldName(); break;
    case esListView: c.Name = h.ListView->Columns[c.Number].Caption; break;
    case esStringGrid: c.Name = "Field" + std::to_string(c.Number); break;
    case esCustom: c.Name = h.CustomSource->Columns().Items(c.Number).ColumnName(); break;
    }
    // Type
    const std::string& trueText = formats ? formats->BooleanTrue() : h.Formats().BooleanTrue();
    const std::string& falseText = formats ? formats->BooleanFalse() : h.Formats().BooleanFalse();
    if (field) {
        c.ColType = ColTypeOfField(field->DataType());
        c.FieldType = field->DataType();
    } else if (h.ExportSource == esListView) {
        c.ColType = ectString;
        if (h.AutoCalcStrType) {
            c.ColType = ectInteger;
            if (!h.ListView->Items.empty()) {
                // The first item stands for the whole column. Column 0 is the item's caption and
                // column n is SubItems[n - 1]; a missing sub-item counts as empty text and so as a
                // string.
                const TListItem& item = h.ListView->Items[0];
                const std::string text = c.Number == 0 ? item.Caption
                                         : c.Number - 1 < static_cast<int>(item.SubItems.size())
                                             ? item.SubItems[c.Number - 1]
                                             : std::string();
                c.ColType = DetectColType(text, trueText, falseText, h.Formats().Locale());
            }
        }
    } else if (h.ExportSource == esStringGrid) {
        c.ColType = ectString;
        // The sample is the grid's current row. When that row is out of range the column stays a
        // string.
        const TStringGrid& g = *h.StringGrid;
        if (h.AutoCalcStrType && g.Row >= 0 && g.Row < g.RowCount())
            c.ColType = DetectColType(g.Cells(c.Number, g.Row), trueText, falseText, h.Formats().Locale());
    } else if (h.ExportSource == esCustom) {
        c.ColType = h.CustomSource->Columns().Items(c.Number).ColumnType;
    }
    // Caption
    std::string value;
    if (h.PublishesCaptions() && FindListValue(h.Captions, c.Name, value)) {
        c.Caption = value;
    } else {
        switch (h.ExportSource) {
        case esDataSet: c.Caption = field->DisplayName(); break;
        case esListView: c.Caption = h.ListView->Columns[c.Number].Caption; break;
        case esDBGrid: c.Caption = h.DBGrid->Columns[c.Number].Title.Caption; break;
        case esStringGrid:
            // CaptionRow picks the grid row that holds the captions. Out of range, for instance
            // -1, column 2 is called ColNo_2.
            c.Caption = h.CaptionRow >= 0 && h.CaptionRow < h.StringGrid->RowCount()
                            ? h.StringGrid->Cells(c.Number, h.CaptionRow)
                            : "ColNo_" + std::to_string(c.Number);
            break;
        case esCustom: c.Caption = h.CustomSource->Columns().Items(c.Number).Caption; break;
        }
    }
    // Width
    if (h.PublishesColumnsWidth() && FindListValue(h.ColumnsWidth, c.Name, value)) {
        // An entry that is not a number gives width 0. AutoCalcWidths leaves it alone too, since
        // it skips columns with an entry in ColumnsWidth.
        c.Width = StrToIntDef(Trim(value), 0);
    } else if (!(h.PublishesAutoCalcColWidth() && h.AutoCalcColWidth)) {
        // Converts pixels to characters by whole division: 100 pixels at 7 per character give 14.
        // A canvas without a usable character width counts as 8, which also avoids dividing by
        // zero.
        auto pixels = [](int width, const TControlCanvas& canvas) {
            const int x = canvas.CharWidth();
            return width / (x > 0 ? x : 8);
        };
        switch (h.ExportSource) {
        case esDataSet: {
            c.Width = field->DisplayWidth();
            const TFieldType t = field->DataType();
            if (formats && (t == ftSmallint || t == ftInteger || t == ftLargeint))
                c.Width = NumberWidth(field->DataSize(), formats->TranslateNumberFormat(formats->IntegerFormat()));
            else if (formats && t == ftFloat)
                c.Width = NumberWidth(field->DataSize(), formats->TranslateNumberFormat(formats->FloatFormat()));
            // The limit of 100 characters applies to data set columns, after any width worked out
            // from a number format.
            c.Width = std::min(c.Width, 100);
            break;
        }
        case esListView: c.Width = pixels(h.ListView->Columns[c.Number].Width, h.ListView->Canvas); break;
        case esDBGrid: c.Width = pixels(h.DBGrid->Columns[c.Number].Width, h.DBGrid->Canvas); break;
        case esStringGrid: c.Width = pixels(h.StringGrid->ColWidth(c.Number), h.StringGrid->Canvas); break;
        case esCustom: c.Width = h.CustomSource->Columns().Items(c.Number).Width; break;
        }
    }
    // Format
    if (formats) c.Format = formats->FormatOfType(c.ColType);
    // A user format replaces the one chosen by type. It must be set before PrepareFormats, which
    // turns c.Format into the pattern the cells use.
    if (h.PublishesUserFormats() && FindListValue(h.UserFormats, c.Name, value)) c.Format = value;
    // SQL type, kind flags, length
    c.SQLType = field ? SqlTypeOfField(*field) : SqlTypeOfColType(c.ColType, c.Width);
    c.IsString = c.ColType == ectString;
    if (c.IsString) {
        switch (h.ExportSource) {
        case esListView:
        case esStringGrid: c.Length = 255; break;
        case esDataSet: c.Length = field->Size(); break;
        case esDBGrid: c.Length = std::min(field->Size(), 255); break;
        case esCustom: c.Length = std::min(h.CustomSource->Columns().Items(c.Number).Size, 255); break;
        }
    }
    // Both range tests rely on the order in which TNorvexColType declares its values. A new type
    // placed between ectInteger and ectDateTime changes these flags.
    c.IsFormatted = c.ColType >= ectInteger && c.ColType <= ectDateTime;
    c.IsNumeric = c.ColType >= ectInteger && c.ColType <= ectCurrency;
    c.IsBlob = field && field->IsBlob();
    c.IsMemo = field && field->IsMemo();
    c.IsVisible = field ? field->Visible() : true;
}

// Widens the columns to their longest text, in characters, by reading the rows once before the
// export proper. The caption counts when countCaptions is set. This moves the source, so the
// position is noted first and restored on the way out.
void TNorvexColumns::AutoCalcWidths(bool countCaptions)
{
    TNorvex4& h = holder_;
    if (!(h.PublishesAutoCalcColWidth() && h.AutoCalcColWidth)) return;
    std::string value;
    std::vector<bool> fixed(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        // A column with an entry in ColumnsWidth keeps that width, whatever its texts need.
        fixed[i] = h.PublishesColumnsWidth() && FindListValue(h.ColumnsWidth, items_[i]->Name, value);
        if (!fixed[i] && countCaptions)
            items_[i]->Width = std::max<int>(items_[i]->Width, static_cast<int>(Utf8Length(items_[i]->Caption)));
    }
    const int position = h.SourcePosition();
    h.SourceFirst();
    if (h.SourceEmpty()) {
        h.SourceReturnTo(position);
        return;
    }
    for (int i = 0; i < h.SkipRecCount && !h.SourceAtEnd(); ++i) h.SourceNext();
    int count = 0;
    std::string text;
    TDbValue cellValue;
    while (!h.SourceAtEnd() && !(h.ExportRecCount > 0 && count >= h.ExportRecCount)) {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (fixed[i]) continue;
            // Values are read straight into local buffers and the row buffer is not touched. The
            // text events raised by FillRow do not run here, so changes they make to a text are
            // not measured.
            h.GetColumnValue(static_cast<int>(i), text, cellValue);
            h.PrepareText(text);
            items_[i]->Width = std::max<int>(items_[i]->Width, static_cast<int>(Utf8Length(text)));
        }
        h.SourceNext();
        ++count;
        // A handler may abort the export here. DoExport looks at aborted_ once the measuring has
        // returned.
        if (h.OnFetchedRecord) h.OnFetchedRecord(h, count);
    }
    h.SourceReturnTo(position);
}

// ---- Row buffer ----

void TNorvexRow::AddCol(const std::string& name, int columnIndex)
{
    TNorvexCol cell;
    cell.Name = Trim(name);
    cell.ColumnIndex = columnIndex;
    // The index is kept sorted by trimmed upper-case name, so a lookup is a binary search that
    // ignores case. Each entry holds a position in cells_; inserting in the middle of the index
    // does not disturb the order of the cells.
    const std::string key = Utf8UpperCase(cell.Name);
    cells_.push_back(std::move(cell));
    auto at = std::lower_bound(index_.begin(), index_.end(), key,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    // Equal names: the first cell keeps the entry.
    if (at == index_.end() || at->first != key) index_.insert(at, {key, Count() - 1});
}

// Sets a cell by name. An unknown name is ignored without an error, and where names repeat the
// first cell is the one that changes.
void TNorvexRow::SetValue(std::string_view name, const std::string& text, const TDbValue& value)
{
    const std::string key = Utf8UpperCase(Trim(name));
    auto at = std::lower_bound(index_.begin(), index_.end(), key,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    if (at == index_.end() || at->first != key) return;
    cells_[at->second].Text = text;
    cells_[at->second].Value = value;
}

void TNorvexRow::Clear()
{
    // Both must go together, since the index holds positions in cells_.
    cells_.clear();
    index_.clear();
}

// ---- Shell ----

namespace {

// Hands files to the desktop's own programs: xdg-open to show a document and LibreOffice to print
// it. A nonzero exit code becomes an ENorvexError.
class TDefaultOfficeShell : public IOfficeShell {
public:
    void OpenDocument(const std::string& path) override { Run({"xdg-open", path}, "xdg-open"); }
    void PrintDocument(const std::string& path) override
    {
        // Looked up beforehand so that a missing LibreOffice gives a message that says so, instead
        // of a general failure to start a program.
        if (FindOnPath("soffice").empty())
            throw ENorvexError(FormatLocalizedString(
                "sNvNoPrintProgram", "Cannot print \"%s\": LibreOffice (soffice) is not installed", {path}));
        Run({"soffice", "--headless", "--norestore", "-p", path}, "soffice");
    }

private:
    static std::string FindOnPath(const std::string& program)
    {
        const char* path = std::getenv("PATH");
        // Without a PATH variable the two usual system folders are searched.
        std::string_view rest = path ? path : "/usr/bin:/bin";
        while (true) {
            const size_t colon = rest.find(':');
            const std::string dir(rest.substr(0, colon));
            // An empty PATH entry means the current folder, by the POSIX rule.
            const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
            // No further colon means the entry just tried was the last one, so the program was not
            // found.
            if (colon == std::string_view::npos) return {};
            rest.remove_prefix(colon + 1);
        }
    }
    static void Run(const std::vector<std::string>& argv, const char* name)
    {
        TProcessOptions options;
        options.CaptureOutput = false;
        options.CaptureErrors = false;
        TProcessResult r = RunProcess(argv, options);
        if (r.ExitCode != 0)
            throw ENorvexError(FormatLocalizedString("sNvShellFailed", "%s ended with the exit code %d",
                                                     {std::string(name), r.ExitCode}));
    }
};

// Holds a shell set from outside, or null for the built-in one. The pointer is not owned: whoever
// sets it keeps the object alive while exports may use it and puts null back before destroying it.
std::atomic<IOfficeShell*> g_shell{nullptr};

}  // namespace

IOfficeShell& OfficeShell()
{
    static TDefaultOfficeShell shell;
    IOfficeShell* s = g_shell.load();
    return s ? *s : shell;
}

void SetOfficeShell(IOfficeShell* shell)
{
    g_shell.store(shell);
}

// ---- Stream writer ----

void TNorvexWriter::Write(std::string_view text)
{
    // The text arrives as UTF-8 and is converted to the encoding the owner asks for at this
    // moment. Code 3 is written unchanged; a code outside 0 to 5 writes nothing.
    if (text.empty() || !owner_) return;
    switch (owner_->Encoding()) {
    case 0: stream_.WriteText(Utf8ToCodePage(text, "CP1252")); break;
    case 1: stream_.WriteText(Utf8ToCodePage(text, "CP437")); break;
    case 2: stream_.WriteText(Utf8ToCodePage(text, "MACINTOSH")); break;
    case 3: stream_.WriteText(text); break;
    case 4: stream_.WriteText(Utf8ToCodePage(text, "UTF-16LE")); break;
    case 5: stream_.WriteText(Utf8ToCodePage(text, "UCS-4LE")); break;
    default: break;
    }
}

std::string_view TNorvexWriter::AlignmentName(int code)
{
    switch (code) {
    case 0: return "Left alignment";
    case 1: return "Center alignment";
    case 2: return "Right alignment";
    default: return "Unknown alignment";
    }
}

// ---- Component ----

TNorvex4::TNorvex4() : formats_(std::make_unique<TNorvexFormats>()), columns_(*this) {}

TNorvex4::~TNorvex4() = default;

// A grid needs a data set behind it to count as assigned. The other Source methods follow these
// pointers without testing them, so this test has to come first.
bool TNorvex4::SourceAssigned() const
{
    switch (ExportSource) {
    case esDataSet: return DataSet != nullptr;
    case esListView: return ListView != nullptr;
    case esDBGrid: return DBGrid && DBGrid->DataSet();
    case esStringGrid: return StringGrid != nullptr;
    case esCustom: return CustomSource != nullptr;
    }
    return false;
}

bool TNorvex4::SourceOpen() const
{
    switch (ExportSource) {
    case esDataSet: return DataSet->Active();
    case esDBGrid: return DBGrid->DataSet()->Active();
    case esListView: case esStringGrid: case esCustom: return true;
    }
    return true;
}

bool TNorvex4::SourceEmpty() const
{
    switch (ExportSource) {
    case esDataSet: return DataSet->IsEmpty();
    case esListView: return ListView->Items.empty();
    case esDBGrid: return DBGrid->DataSet()->IsEmpty();
    // Fixed rows are headings and not data, so a grid of 3 rows with 3 fixed ones is empty.
    case esStringGrid: return StringGrid->RowCount() == StringGrid->FixedRows;
    // A custom source cannot tell beforehand whether it will deliver rows, so CheckSource does not
    // reject it as empty.
    case esCustom: return false;
    }
    return true;
}

// Calls must come in pairs, as list views keep a count and data sets nest their disabling. A
// missing resume would leave the controls frozen; DoExport guarantees it with a local object's
// destructor.
void TNorvex4::SuspendDisplay(bool suspend)
{
    TDataSet* ds = ExportSource == esDataSet ? DataSet : ExportSource == esDBGrid ? DBGrid->DataSet() : nullptr;
    if (ds) suspend ? ds->DisableControls() : ds->EnableControls();
    if (ExportSource == esListView) ListView->UpdateCount += suspend ? 1 : -1;
}

// recNo_ is not reset here. Callers that count from the first row set it to 0 themselves, as
// DoExport does.
void TNorvex4::SourceFirst()
{
    switch (ExportSource) {
    case esDataSet: DataSet->First(); break;
    case esListView: ListView->ItemFocused = 0; break;
    case esDBGrid:
        if (DBGrid->DataSet()->Active()) DBGrid->DataSet()->First();
        break;
    case esStringGrid: StringGrid->Row = StringGrid->FixedRows; break;
    case esCustom: CustomSource->First(); break;
    }
}

void TNorvex4::SourceNext()
{
    switch (ExportSource) {
    case esDataSet: DataSet->Next(); break;
    // A list view has no cursor to move. GetColumnValue finds its item from recNo_, so the
    // increment below is the whole step.
    case esListView: break;
    case esDBGrid: DBGrid->DataSet()->Next(); break;
    case esStringGrid:
        // The grid's row stops at the last one. The end is recognised by recNo_ in SourceAtEnd,
        // not by the row.
        if (StringGrid->Row < StringGrid->RowCount() - 1) ++StringGrid->Row;
        break;
    case esCustom: CustomSource->Next(); break;
    }
    ++recNo_;
}

bool TNorvex4::SourceAtEnd() const
{
    // For sources without an end mark, compares recNo_ with the number of rows to export. With 10
    // rows, 3 skipped and at most 5 wanted, the count is min(7, 5) = 5; more skipped rows than
    // present give 0.
    auto limited = [&](int count) {
        count = std::max(0, count - SkipRecCount);
        if (ExportRecCount > 0) count = std::min(count, ExportRecCount);
        return recNo_ >= count;
    };
    switch (ExportSource) {
    case esDataSet: return DataSet->Eof() || DataSet->RecordCount() == 0;
    case esListView: return limited(static_cast<int>(ListView->Items.size()));
    case esDBGrid: return DBGrid->DataSet()->Eof() || DBGrid->DataSet()->RecordCount() == 0;
    case esStringGrid: return limited(StringGrid->RowCount() - StringGrid->FixedRows);
    // A custom source without a handler for the next record counts as finished at once.
    case esCustom: return CustomSource->Eof || !CustomSource->OnGetNextRecord;
    }
    return true;
}

// The meaning of the number depends on the source: a record number, an item index or a grid row.
// It is fit for SourceReturnTo while ExportSource stays the same.
int TNorvex4::SourcePosition() const
{
    switch (ExportSource) {
    case esDataSet: return static_cast<int>(DataSet->RecNo());
    case esDBGrid: return static_cast<int>(DBGrid->DataSet()->RecNo());
    case esListView: return std::max(0, ListView->Selected);
    case esStringGrid: return StringGrid->Row;
    case esCustom: return CustomSource->RecNo;
    }
    return 0;
}

void TNorvex4::SourceReturnTo(int position)
{
    TDataSet* ds = ExportSource == esDataSet ? DataSet : ExportSource == esDBGrid ? DBGrid->DataSet() : nullptr;
    if (ds) {
        // Data sets have no bookmarks here: back to the first row and on.
        if (ds->RecNo() == position) return;
        // Stepping forward costs time in proportion to the position. If the data set has become
        // shorter, it ends at the last row instead of looping.
        ds->First();
        while (ds->RecNo() < position && !ds->Eof()) ds->Next();
        return;
    }
    switch (ExportSource) {
    case esListView: ListView->ItemFocused = position; break;
    case esStringGrid: StringGrid->Row = position; break;
    case esCustom:
        CustomSource->RecNo = position;
        // A pass over the rows may have set the end mark. Left set, SourceAtEnd would report the
        // end before a row was exported.
        CustomSource->Eof = false;
        break;
    default: break;
    }
}

bool TNorvex4::IsEndOfData()
{
    return SourceAtEnd();
}

// The order of the tests matters: asking whether a source is open or empty follows the pointers
// that the first test checks. ExportEmpty lifts the last test alone.
void TNorvex4::CheckSource()
{
    const std::string name(NorvexSourceName(ExportSource));
    if (!SourceAssigned())
        throw ENorvexError(
            FormatLocalizedString("sNvSourceNotAssigned", "Export source (%s) is not assigned", {name}));
    if (!SourceOpen())
        throw ENorvexError(FormatLocalizedString("sNvSourceClosed", "Export source (%s) is closed", {name}));
    if (!ExportEmpty && SourceEmpty())
        throw ENorvexError(FormatLocalizedString("sNvSourceEmpty", "Export source (%s) is empty", {name}));
}

// Works out each column's pattern once per export, so that the cells need no format translation.
// It needs the finished columns and runs again whenever they are rebuilt.
void TNorvex4::PrepareFormats()
{
    const TNorvexFormats& f = *formats_;
    settings_ = f.Settings();
    for (int i = 0; i < columns_.Count(); ++i) {
        TNorvexColumn& c = columns_[i];
        TNorvexColType type = c.ColType;
        if (c.Field) {
            // Values of fields are formatted by their data type.
            switch (c.Field->DataType()) {
            case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: type = ectInteger; break;
            case ftFloat: type = ectFloat; break;
            case ftCurrency: type = ectCurrency; break;
            case ftDate: type = ectDate; break;
            case ftTime: type = ectTime; break;
            case ftDateTime: case ftTimeStamp: type = ectDateTime; break;
            // Strings, booleans and exact decimals end up here. Their own c.Format is not used, as
            // GetColumnValue writes them without a pattern.
            default: type = ectUnknown; break;
            }
        }
        if (!c.Format.empty() && type != ectUnknown)
            c.Pattern = f.IsNumberType(type) ? f.TranslateNumberFormat(c.Format) : f.TranslateDateFormat(c.Format);
        else
            c.Pattern = f.PatternOfType(type);
    }
}

// Prepares the state of one run. An override that needs the columns or the row must call this
// first.
void TNorvex4::BeginExport()
{
    columns_.Clear();
    columns_.Build(true);
    row_.Clear();
    // One cell per column in the same order, so row_[i] belongs to columns_[i]. FillRow depends on
    // this.
    for (int i = 0; i < columns_.Count(); ++i) row_.AddCol(columns_[i].Name, i);
    replaced_.assign(static_cast<size_t>(columns_.Count()), 0);
    PrepareFormats();
    // Cleared before the event, so that a handler of OnBeginExport can abort the run.
    aborted_ = false;
    if (ExportSource == esListView) {
        const int items = static_cast<int>(ListView->Items.size());
        // Keeps both limits within the list: with 10 items, 15 rows to skip become 10. A zero
        // ExportRecCount means no limit and is left as it is.
        SkipRecCount = std::min(SkipRecCount, items);
        if (ExportRecCount > 0) ExportRecCount = std::min(ExportRecCount, items);
    }
    if (OnBeginExport) OnBeginExport(*this);
}

void TNorvex4::EndExport()
{
    if (OnEndExport) OnEndExport(*this);
}

std::string TNorvex4::GetColumnCaption(int index)
{
    std::string text = columns_[index].Caption;
    PrepareText(text);
    return text;
}

std::string TNorvex4::GetCaptionLineText()
{
    std::string text;
    for (int i = 0; i < columns_.Count(); ++i) text += GetColumnCaption(i);
    return text;
}

void TNorvex4::GetCellText(const TNorvexCol& cell, std::string& text)
{
    text = cell.Text;
    // PrepareText comes before FormatCell, so whatever FormatCell adds is not prepared a second
    // time. A cell whose ColumnIndex fits no column keeps its prepared text.
    PrepareText(text);
    if (cell.ColumnIndex >= 0 && cell.ColumnIndex < columns_.Count()) FormatCell(text, columns_[cell.ColumnIndex]);
}

std::string TNorvex4::GetDataLineText()
{
    std::string line, text;
    for (int i = 0; i < row_.Count(); ++i) {
        GetCellText(row_[i], text);
        line += text;
    }
    return line;
}

// Gives one cell of the current row both as text for the output and as a typed value. Field
// columns are formatted from the field's value; for the other sources the text is read first, then
// parsed by the column type and formatted anew. Both results start empty.
void TNorvex4::GetColumnValue(int columnIndex, std::string& text, TDbValue& value)
{
    const TNorvexColumn& c = columns_[columnIndex];
    const TNorvexFormats& f = *formats_;
    value.Clear();
    text.clear();
    if (c.Field) {
        const TField& field = *c.Field;
        if (field.IsNull()) {
            // A null field shows the configured text, while value stays cleared so that a writer
            // can still tell it from real text.
            text = f.NULLString();
            return;
        }
        value = field.Value();
        if (f.KeepOriginalFormat) {
            field.GetText(text);
            return;
        }
        // A sql_variant is written as a column of the type of its value.
        const TFieldType type = field.ValueType();
        // The value's type can differ from the column's, and then c.Pattern would not fit: an
        // integer inside a variant column takes the integer pattern. The member holds the string
        // so that the reference below stays valid.
        if (type != field.DataType()) variantPattern_ = f.PatternOfType(ColTypeOfField(type));
        const std::string& pattern = type != field.DataType() ? variantPattern_ : c.Pattern;
        switch (type) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
            AppendFormatInteger(text, pattern, field.AsLargeInt(), settings_);
            break;
        case ftBoolean: text = field.AsBoolean() ? f.BooleanTrue() : f.BooleanFalse(); break;
        case ftFloat: AppendFormatFloat(text, pattern, field.AsShownFloat(), settings_); break;
        case ftCurrency:
            AppendFormatCurr(text, pattern, Currency::FromScaled(field.AsCurrency()), settings_);
            break;
        // Every decimal, of any precision, with the run's separator.
        case ftBCD: case ftFMTBcd: BcdToText(field.AsBCD(), settings_, text); break;
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
            AppendFormatDateTime(text, pattern, field.AsDateTime(), settings_);
            break;
        default: field.GetText(text); break;
        }
        return;
    }
    switch (ExportSource) {
    case esListView: {
        // recNo_ starts at 0 after the skipped rows, so they are added back: with 2 skipped, the
        // first exported row is item 2.
        const int item = recNo_ + SkipRecCount;
        if (item < 0 || item >= static_cast<int>(ListView->Items.size())) return;
        const TListItem& it = ListView->Items[item];
        if (c.Number == 0)
            text = it.Caption;
        else if (c.Number - 1 < static_cast<int>(it.SubItems.size()))
            text = it.SubItems[c.Number - 1];
        break;
    }
    case esStringGrid:
        if (StringGrid->Row >= 0 && StringGrid->Row < StringGrid->RowCount() && c.Number < StringGrid->ColCount())
            text = StringGrid->Cells(c.Number, StringGrid->Row);
        break;
    case esCustom: CustomSource->ColumnText(c.Number, text); break;
    default: return;
    }
    // A text is read by the column's type with the user's locale.
    const TFormatSettings& locale = f.Locale();
    // The AppendFormat functions add to the end of their target, so it must be empty. Swapping it
    // with text afterwards reuses both buffers from cell to cell.
    scratch_.clear();
    switch (c.ColType) {
    case ectInteger:
    case ectBigint: {
        // Integer columns turn unreadable or empty text into 0, in the value and in the text. An
        // ectInteger column is read as a 32-bit number, an ectBigint one as 64-bit.
        int64_t n = 0;
        if (c.ColType == ectInteger) {
            int n32 = 0;
            n = TryStrToInt(Trim(text), n32) ? n32 : 0;
        } else if (!TryStrToInt64(Trim(text), n)) {
            n = 0;
        }
        value.SetInteger(n);
        if (!f.KeepOriginalFormat) AppendFormatInteger(scratch_, c.Pattern, n, settings_), text.swap(scratch_);
        break;
    }
    case ectFloat:
    case ectCurrency: {
        double d = 0;
        // Unlike integers, a text that is no number is passed on as it stands and value stays
        // cleared. Dates and times below do the same.
        if (!TryStrToFloat(text, d, locale)) break;
        value.SetFloat(d);
        if (!f.KeepOriginalFormat) AppendFormatFloat(scratch_, c.Pattern, d, settings_), text.swap(scratch_);
        break;
    }
    case ectDate:
    case ectTime:
    case ectDateTime: {
        TDateTime dt = 0;
        const bool ok = c.ColType == ectDate   ? TryStrToDate(text, dt, locale)
                        : c.ColType == ectTime ? TryStrToTime(text, dt, locale)
                                               : TryStrToDateTime(text, dt, locale);
        if (!ok) break;
        value.SetDateTime(dt);
        if (!f.KeepOriginalFormat) AppendFormatDateTime(scratch_, c.Pattern, dt, settings_), text.swap(scratch_);
        break;
    }
    default: break;
    }
}

// Refills the cells in place, so the names and the index of the row stay. OnGetExportText comes
// last and has the final word on the text; neither event receives cell.Value, which keeps the
// source's value.
void TNorvex4::FillRow()
{
    for (int i = 0; i < columns_.Count(); ++i) {
        TNorvexCol& cell = row_[i];
        GetColumnValue(i, cell.Text, cell.Value);
        if (OnCustomFormat && ExportSource == esDataSet && columns_[i].Field)
            OnCustomFormat(*this, *columns_[i].Field, cell.Text);
        if (OnGetExportText) OnGetExportText(*this, i, cell.Text);
    }
}

// Lets OnStopExport decide whether to go on and stores the answer. A handler can also set an
// aborted export going again by returning true in canContinue.
bool TNorvex4::StopQuery()
{
    bool canContinue = !aborted_;
    if (OnStopExport) OnStopExport(*this, canContinue);
    aborted_ = !canContinue;
    return canContinue;
}

// Order of a run: check, suspend the display, begin, measure, captions, rows, end. An abort leaves
// at the next test of aborted_, and the two local guard objects undo what has been started.
void TNorvex4::DoExport()
{
    recNo_ = 0;
    CheckSource();
    SuspendDisplay(true);
    struct TResume {
        TNorvex4& c;
        ~TResume() { c.SuspendDisplay(false); }
    } resume{*this};

    BeginExport();
    // Leaves before the end guard exists, so EndExport does not run for an export aborted in
    // BeginExport or while measuring.
    if (aborted_) return;
    columns_.AutoCalcWidths(AllowCaptions);
    if (aborted_) return;

    // Runs EndExport on every way out from here on, including the early returns below. It is
    // declared after resume and so destroyed before it: the end step still runs with the display
    // suspended. Destructors are noexcept by default, so noexcept(false) is needed for a failure
    // of EndExport to reach the caller.
    struct TEnd {
        TNorvex4& c;
        bool armed = true;
        ~TEnd() noexcept(false)
        {
            if (!armed) return;
            // On a failure the end step still runs; its own failure would
            // only hide the first one.
            if (std::uncaught_exceptions() > 0) {
                try {
                    c.EndExport();
                } catch (...) {
                }
            } else {
                c.EndExport();
            }
        }
    } end{*this};

    if (AllowCaptions) {
        WriteCaptionRow();
        if (aborted_) return;
    }
    // Without GoToFirstRecord the export starts at the source's current row.
    if (GoToFirstRecord) {
        SourceFirst();
        recNo_ = 0;
    }
    BeforeExportRows();
    if (aborted_) return;
    for (int i = 0; i < SkipRecCount; ++i) {
        SourceNext();
        if (OnSkippedRecord) OnSkippedRecord(*this, recNo_);
    }
    if (aborted_) return;
    // The skipped rows have moved recNo_. Starting at 0 again makes ExportRecCount count from the
    // first row after them.
    recNo_ = 0;
    // recNo_ advances for rejected rows as well, so they use up the limit: with ExportRecCount 10
    // and 3 rows refused by OnBeforeExportRow, 7 are written. StopQuery is asked once aborted_ is
    // set and can let the loop continue.
    while (!IsEndOfData() && !(ExportRecCount > 0 && recNo_ >= ExportRecCount) && !(aborted_ && !StopQuery())) {
        bool accept = true;
        FillRow();
        if (OnBeforeExportRow) OnBeforeExportRow(*this, row_, accept);
        if (accept) {
            WriteDataRow();
            if (OnExportedRecord) OnExportedRecord(*this, recNo_);
        }
        // Ends the loop after one row, written or refused, and leaves the source standing on it.
        if (CurrentRecordOnly) break;
        SourceNext();
    }
    // Also reached when the loop was aborted, so whatever closes the table is still written.
    AfterExportRows();
}

// Lends writer_ a local writer for the length of one export. The pointer must be cleared on both
// ways out, or it would point to a destroyed object; the stream stays the caller's.
void TNorvex4::ExportToStream(TStream& stream)
{
    TNorvexWriter writer(stream, this);
    writer_ = &writer;
    try {
        DoExport();
    } catch (...) {
        writer_ = nullptr;
        throw;
    }
    writer_ = nullptr;
}

// ---- Text family ----

void TNorvex4Text::ForceFileFolder(const std::string& fileName)
{
    namespace fs = std::filesystem;
    // A bare file name has no folder part and is meant for the current folder.
    fs::path folder = fs::path(fileName).parent_path();
    if (folder.empty()) folder = fs::current_path();
    std::error_code ec;
    // The error code version does not throw, and its result is not looked at. The second test
    // decides, so a folder made by another process in the meantime is accepted too.
    if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) throw ENorvexError(DirectoryNotCreatedMessage(folder.string()));
}

void TNorvex4Text::Execute()
{
    if (!FileIsWorkFile) ForceFileFolder(FileName);
    TQuickFileStream file(FileName, 1 << 16, fmCreate);
    ExportToStream(file);
    // Closed before AfterExport, so that the program that opens or prints the file finds it
    // complete, and a failure while closing is reported first.
    file.Close();
    AfterExport();
}

void TNorvex4Text::AfterExport()
{
    // An aborted export leaves its file in place but neither shows nor prints it.
    if (Aborted()) return;
    if (ShowFile) OfficeShell().OpenDocument(GetShowFileName());
    if (PrintFile) OfficeShell().PrintDocument(GetPrintFileName());
}
