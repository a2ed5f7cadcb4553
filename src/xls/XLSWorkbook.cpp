#include "xls/XLSWorkbook.h"

#include "platform/db/DbValue.h"
#include "platform/sys/Utf8.h"
#include "xls/HList.h"
#include "xls/XLSBase.h"
#include "xls/XLSError.h"
#include "xls/XLSUtils.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace xls {

// ---------------------------------------------------------------- metrics

const TScreenMetrics& ScreenMetrics()
{
    static const TScreenMetrics metrics;
    return metrics;
}

namespace {
// Halves to the even neighbour, as the file's own tools round.
int RoundEven(double v) { return int(std::nearbyint(v)); }
}  // namespace

int ColumnCharsToPixels(double chars) { return RoundEven(ScreenMetrics().DigitWidth * chars + 5); }
double ColumnPixelsToChars(int pixels) { return double(pixels - 5) / ScreenMetrics().DigitWidth; }
uint16_t ColumnCharsToBiffUnits(double chars)
{
    const int digit = ScreenMetrics().DigitWidth;
    double units = std::nearbyint((digit * chars + 5) / digit * 256);
    return uint16_t(std::clamp(units, 0.0, 65535.0));
}
double ColumnBiffUnitsToChars(uint16_t units)
{
    const int digit = ScreenMetrics().DigitWidth;
    return (units / 256.0 * digit - 5) / digit;
}
double RowPixelsToPoints(int pixels) { return pixels * ScreenMetrics().PointsPerPixel; }
int RowPointsToPixels(double points) { return RoundEven(points / ScreenMetrics().PointsPerPixel); }

// ---------------------------------------------------------------- values

double TCellValue::AsDouble() const
{
    switch (Kind) {
    case TCellValueKind::Single:
    case TCellValueKind::Double:
    case TCellValueKind::Date:
        return Float;
    case TCellValueKind::Currency:
        return CurrencyToDouble(Int);
    default:
        return double(Int);
    }
}

uint32_t TStringPool::Add(std::string_view text)
{
    if (auto it = ids_.find(text); it != ids_.end()) return it->second;
    const uint32_t id = uint32_t(texts_.size());
    texts_.emplace_back(text);
    ids_.emplace(texts_.back(), id);
    return id;
}

// ---------------------------------------------------------------- items

const TFormatContext& TCustomXLSItem::Context() const { return owner_->Context(); }

void TCustomXLSItem::Notify()
{
    if (!probe_) owner_->ItemChanged(*this);
}

TXFRecord TCustomXLSItem::XF() const { return Context().XFs->Record(xf_); }
TFontRecord TCustomXLSItem::Font() const { return Context().Fonts->Record(XF().FontIndex); }

bool TCustomXLSItem::EditXF(const std::function<bool(TXFRecord&)>& change)
{
    TVirtualXFTable& table = *Context().XFs;
    TXFRecord& record = table.Edit(xf_);
    if (!change(record)) return false;
    // A workbook read from a file starts with its style formats: an item
    // that changes one gets a cell format.
    record.Style = 0;
    xf_ = table.Commit();
    return true;
}

bool TCustomXLSItem::EditFont(const std::function<bool(TFontRecord&)>& change)
{
    TVirtualFontTable& table = *Context().Fonts;
    if (!change(table.Edit(GetFontIndex()))) return false;
    SetFontIndex(table.Commit());
    return true;
}

namespace {

template <typename T>
bool Assign(T& field, T value)
{
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace

void TCustomXLSItem::SetFillColorIndex(uint8_t index)
{
    if (EditXF([&](TXFRecord& r) { return Assign(r.FillColor, index); }) && index != 58) Notify();
}

void TCustomXLSItem::SetPatternColorIndex(uint8_t index)
{
    if (EditXF([&](TXFRecord& r) { return Assign(r.PatternColor, index); }) && index != 57) Notify();
}

void TCustomXLSItem::SetFillColor(int32_t color) { SetFillColorIndex(NearestPaletteIndex(color)); }
void TCustomXLSItem::SetPatternColor(int32_t color) { SetPatternColorIndex(NearestPaletteIndex(color)); }

void TCustomXLSItem::SetFillPattern(uint8_t pattern)
{
    if (EditXF([&](TXFRecord& r) { return Assign(r.FillPattern, pattern); }) && pattern != 0) Notify();
}

void TCustomXLSItem::SetHAlign(uint8_t align)
{
    if (EditXF([&](TXFRecord& r) { return Assign(r.HAlign, align); }) && align != 0) Notify();
}

void TCustomXLSItem::SetVAlign(uint8_t align)
{
    if (EditXF([&](TXFRecord& r) { return Assign(r.VAlign, align); }) && align != 0) Notify();
}

void TCustomXLSItem::SetMerged(bool merged)
{
    if (EditXF([&](TXFRecord& r) { return Assign(r.Merged, uint8_t(merged)); }) && merged) Notify();
}

void TCustomXLSItem::SetWrapText(bool wrap)
{
    if (EditXF([&](TXFRecord& r) { return Assign(r.Wrap, uint8_t(wrap)); }) && wrap) Notify();
}

void TCustomXLSItem::SetRotation(uint8_t rotation)
{
    if (EditXF([&](TXFRecord& r) { return Assign(r.Rotation, rotation); }) && rotation != 0) Notify();
}

void TCustomXLSItem::SetIndent(uint8_t indent)
{
    indent = std::min<uint8_t>(indent, 15);
    if (EditXF([&](TXFRecord& r) { return Assign(r.Indent, indent); }) && indent != 0) Notify();
}

void TCustomXLSItem::SetBorderColorIndex(uint8_t side, uint8_t index)
{
    EditXF([&](TXFRecord& r) {
        for (uint8_t s = 0; s < 4; ++s)
            if (side == s || side == 4) r.BorderColor[s] = index;
        return true;
    });
    Notify();
}

void TCustomXLSItem::SetBorderColor(uint8_t side, int32_t color)
{
    SetBorderColorIndex(side, NearestPaletteIndex(color));
}

void TCustomXLSItem::SetBorderStyle(uint8_t side, uint8_t style)
{
    EditXF([&](TXFRecord& r) {
        for (uint8_t s = 0; s < 4; ++s)
            if (side == s || side == 4) r.BorderStyle[s] = style;
        return true;
    });
    Notify();
}

void TCustomXLSItem::SetFormatIndex(int index)
{
    if (EditXF([&](TXFRecord& r) { return Assign(r.NumberFormat, uint16_t(index)); })) Notify();
}

void TCustomXLSItem::SetFontIndex(int index)
{
    EditXF([&](TXFRecord& r) { return Assign(r.FontIndex, uint16_t(index)); });
    if (index != 0) Notify();
}

void TCustomXLSItem::SetCellFormatIndex(int index)
{
    if (xf_ == index) return;
    xf_ = index;
    Notify();
}

void TCustomXLSItem::SetFontBold(bool on)
{
    if (EditFont([&](TFontRecord& r) { return Assign(r.Bold, uint8_t(on)); })) Notify();
}

void TCustomXLSItem::SetFontItalic(bool on)
{
    if (EditFont([&](TFontRecord& r) { return Assign(r.Italic, uint8_t(on)); })) Notify();
}

void TCustomXLSItem::SetFontUnderline(bool on)
{
    if (EditFont([&](TFontRecord& r) { return Assign(r.Underline, uint8_t(on)); })) Notify();
}

void TCustomXLSItem::SetFontStrikeOut(bool on)
{
    if (EditFont([&](TFontRecord& r) { return Assign(r.StrikeOut, uint8_t(on)); })) Notify();
}

void TCustomXLSItem::SetFontUnderlineStyle(uint8_t style)
{
    if (EditFont([&](TFontRecord& r) { return Assign(r.UnderlineKind, style); })) Notify();
}

void TCustomXLSItem::SetFontScript(uint8_t script)
{
    if (EditFont([&](TFontRecord& r) { return Assign(r.Script, script); })) Notify();
}

void TCustomXLSItem::SetFontName(const std::u16string& name)
{
    if (EditFont([&](TFontRecord& r) {
            if (xls::GetFontName(r) == name.substr(0, kFontNameUnits)) return false;
            SetFontNameOfRecord(r, name);
            return true;
        }))
        Notify();
}

void TCustomXLSItem::SetFontColorIndex(uint8_t index)
{
    if (EditFont([&](TFontRecord& r) { return Assign(r.Color, index); })) Notify();
}

void TCustomXLSItem::SetFontColor(int32_t color)
{
    SetFontColorIndex(NearestPaletteIndex(color));
    Notify();
}

void TCustomXLSItem::SetFontSize(int16_t size)
{
    if (EditFont([&](TFontRecord& r) { return Assign(r.Size, uint16_t(size)); })) Notify();
}

// ---------------------------------------------------------------- cells

TCell::TCell(TCustomXLSItems* owner, uint16_t row, uint16_t col) : TCustomXLSItem(owner), row_(row), col_(col)
{
    InheritFormat();
}

TCell::TCell(TCustomXLSItems* owner, uint16_t row, uint16_t col, int cellFormat)
    : TCustomXLSItem(owner), row_(row), col_(col)
{
    SetFormatDirect(cellFormat);
}

void TCell::InheritFormat()
{
    TSheet& sheet = Owner().Sheet();
    TRow* row = sheet.Rows().Find(row_);
    TColumn* col = sheet.Columns().Find(col_);
    const int a = row ? row->CellFormatIndex() : 0;
    const int b = col ? col->CellFormatIndex() : 0;
    if (a == 0 || b == 0) {
        // Taken as it is: a new cell is not listed by its inherited format.
        SetFormatDirect(a != 0 ? a : b);
        return;
    }
    const TCustomRowCol& R = *row;
    const TCustomRowCol& C = *col;
    const bool wasProbe = probe_;
    probe_ = true;  // inheriting is not a change of the cell
    for (uint8_t side = 0; side < 4; ++side) {
        const uint8_t color = R.GetBorderColorIndex(side) != 58 ? R.GetBorderColorIndex(side) : C.GetBorderColorIndex(side);
        if (color != GetBorderColorIndex(side)) SetBorderColorIndex(side, color);
        const uint8_t style = R.GetBorderStyle(side) != 0 ? R.GetBorderStyle(side) : C.GetBorderStyle(side);
        if (style != GetBorderStyle(side)) SetBorderStyle(side, style);
    }
    SetFillColorIndex(R.GetFillColorIndex() != 58 ? R.GetFillColorIndex() : C.GetFillColorIndex());
    SetPatternColorIndex(R.GetPatternColorIndex() != 57 ? R.GetPatternColorIndex() : C.GetPatternColorIndex());
    auto either = [](int r, int c) { return r != 0 ? r : c; };
    SetFillPattern(uint8_t(either(R.GetFillPattern(), C.GetFillPattern())));
    SetFormatIndex(either(R.GetFormatIndex(), C.GetFormatIndex()));
    SetHAlign(uint8_t(either(R.GetHAlign(), C.GetHAlign())));
    SetVAlign(uint8_t(either(R.GetVAlign(), C.GetVAlign())));
    SetRotation(uint8_t(either(R.GetRotation(), C.GetRotation())));
    SetIndent(uint8_t(either(R.GetIndent(), C.GetIndent())));
    SetWrapText(R.GetWrapText() || C.GetWrapText());
    SetFontBold(R.GetFontBold() || C.GetFontBold());
    SetFontItalic(R.GetFontItalic() || C.GetFontItalic());
    SetFontUnderline(R.GetFontUnderline() || C.GetFontUnderline());
    SetFontStrikeOut(R.GetFontStrikeOut() || C.GetFontStrikeOut());
    SetFontUnderlineStyle(uint8_t(either(R.GetFontUnderlineStyle(), C.GetFontUnderlineStyle())));
    SetFontScript(uint8_t(either(R.GetFontScript(), C.GetFontScript())));
    SetFontName(R.GetFontName() != u"Arial" ? R.GetFontName() : C.GetFontName());
    SetFontColorIndex(R.GetFontColorIndex() != 57 ? R.GetFontColorIndex() : C.GetFontColorIndex());
    SetFontSize(R.GetFontSize() != 10 ? R.GetFontSize() : C.GetFontSize());
    probe_ = wasProbe;
}

TCellValue TCell::GetValue() const
{
    TCellValue v;
    v.Kind = kind_;
    switch (kind_) {
    case TCellValueKind::Single:
    case TCellValueKind::Double:
    case TCellValueKind::Date:
        v.Float = num_.f;
        break;
    case TCellValueKind::String:
    case TCellValueKind::WideString:
        v.Text = Context().Strings->Get(TextId());
        break;
    default:
        v.Int = num_.i;
    }
    return v;
}

void TCell::SetValue(const TCellValue& value)
{
    switch (value.Kind) {
    case TCellValueKind::Empty:
    case TCellValueKind::Null:
    case TCellValueKind::Other:
        throw EXLSError(xlsErrInvalidCellValue);
    default:
        break;
    }
    // Count UTF-16 units only when the bytes alone could exceed the limit.
    if (value.IsText() && value.Text.size() > 65535 && Utf8ToUtf16(value.Text).size() > 65535)
        throw EXLSError(xlsErrInvalidCellValue);
    if (value.Kind == TCellValueKind::Date && kind_ != TCellValueKind::Date && GetFormatIndex() == 0)
        SetFormatIndex(13);
    kind_ = value.Kind;
    switch (value.Kind) {
    case TCellValueKind::Single:
    case TCellValueKind::Double:
    case TCellValueKind::Date:
        num_.f = value.Float;
        break;
    case TCellValueKind::String:
    case TCellValueKind::WideString:
        num_.i = Context().Strings->Add(value.Text);
        break;
    default:
        num_.i = value.Int;
    }
    Notify();
}

std::string TCell::Tag(std::string_view tag) const { return props_ ? GetTaggedValue(*props_, tag) : std::string(); }

void TCell::SetTag(std::string_view tag, const std::string& value)
{
    std::string updated = SetTaggedValue(props_ ? *props_ : std::string(), tag, value);
    if (!props_) props_ = std::make_unique<std::string>();
    *props_ = std::move(updated);
}

std::string TCell::GetFormula() const { return Tag("F"); }

void TCell::SetFormula(const std::string& text)
{
    if (text == GetFormula()) return;
    SetTag("F", text);
    Notify();
}

int TCell::FormulaError() const
{
    if (!props_) return -1;
    const std::string code = Tag("E");
    return code.empty() ? -1 : std::stoi(code);
}

void TCell::SetFormulaError(int code)
{
    if (code == FormulaError()) return;
    SetTag("E", code >= 0 ? std::to_string(code & 0xFF) : std::string());
    Notify();
}

std::string TCell::GetRichText() const { return Tag("R"); }

void TCell::SetRichText(const std::string& text)
{
    if (text == GetRichText()) return;
    SetTag("R", text);
    Notify();
}

std::string TCell::GetHyperlink() const { return Utf16BytesToAnsi(Tag("H")); }

void TCell::SetHyperlink(const std::string& text)
{
    const std::string bytes = AnsiToUtf16Bytes(text);
    if (bytes == Tag("H")) return;
    SetTag("H", bytes);
    SetFontColorIndex(5);
    SetFontUnderline(true);
    if (kind_ == TCellValueKind::Empty) SetValue(TCellValue::Wide(text));
    Notify();
}

// ---------------------------------------------------------------- rows and columns

void TCustomRowCol::ForEachCell(const std::function<void(TCell&)>& action)
{
    TCells& cells = Owner().Sheet().Cells();
    for (int i = 0; i < cells.GetCount(); ++i) {
        TCell& cell = cells.Items(i);
        if (Holds(cell)) action(cell);
    }
}

#define TW_PROPAGATE(Setter, Params, Args)                         \
    void TCustomRowCol::Setter Params                              \
    {                                                              \
        TCustomXLSItem::Setter Args;                               \
        ForEachCell([&](TCell& cell) { cell.Setter Args; });       \
    }

TW_PROPAGATE(SetFillColorIndex, (uint8_t index), (index))
TW_PROPAGATE(SetPatternColorIndex, (uint8_t index), (index))
TW_PROPAGATE(SetFillColor, (int32_t color), (color))
TW_PROPAGATE(SetPatternColor, (int32_t color), (color))
TW_PROPAGATE(SetFillPattern, (uint8_t pattern), (pattern))
TW_PROPAGATE(SetHAlign, (uint8_t align), (align))
TW_PROPAGATE(SetVAlign, (uint8_t align), (align))
TW_PROPAGATE(SetWrapText, (bool wrap), (wrap))
TW_PROPAGATE(SetRotation, (uint8_t rotation), (rotation))
TW_PROPAGATE(SetIndent, (uint8_t indent), (indent))
TW_PROPAGATE(SetBorderColorIndex, (uint8_t side, uint8_t index), (side, index))
TW_PROPAGATE(SetBorderColor, (uint8_t side, int32_t color), (side, color))
TW_PROPAGATE(SetBorderStyle, (uint8_t side, uint8_t style), (side, style))
TW_PROPAGATE(SetFormatIndex, (int index), (index))
TW_PROPAGATE(SetFontBold, (bool on), (on))
TW_PROPAGATE(SetFontItalic, (bool on), (on))
TW_PROPAGATE(SetFontUnderline, (bool on), (on))
TW_PROPAGATE(SetFontStrikeOut, (bool on), (on))
TW_PROPAGATE(SetFontUnderlineStyle, (uint8_t style), (style))
TW_PROPAGATE(SetFontScript, (uint8_t script), (script))
TW_PROPAGATE(SetFontName, (const std::u16string& name), (name))
TW_PROPAGATE(SetFontColorIndex, (uint8_t index), (index))
TW_PROPAGATE(SetFontColor, (int32_t color), (color))
TW_PROPAGATE(SetFontSize, (int16_t size), (size))

#undef TW_PROPAGATE

void TCustomRowCol::IncOutlineLevel()
{
    if (outline_ >= 7) return;
    ++outline_;
    modified_ = true;
    Notify();
}

void TCustomRowCol::SetSize(double size, int pixels)
{
    size_ = size;
    pixels_ = pixels;
    modified_ = true;
    explicit_ = true;
    Notify();
}

TRow::TRow(TCustomXLSItems* owner, uint16_t index) : TCustomRowCol(owner, index)
{
    pixels_ = ScreenMetrics().DefaultRowHeight;
    size_ = RowPixelsToPoints(pixels_);
}

void TRow::SetHeight(double points)
{
    if (points != size_) SetSize(points, RowPointsToPixels(points));
}

void TRow::SetHeightPixels(int pixels)
{
    if (pixels != pixels_) SetSize(RowPixelsToPoints(pixels), pixels);
}

TColumn::TColumn(TCustomXLSItems* owner, uint16_t index) : TCustomRowCol(owner, index)
{
    pixels_ = ScreenMetrics().DefaultColumnWidth;
    size_ = ColumnPixelsToChars(pixels_);
}

void TColumn::SetWidth(double chars)
{
    if (chars != size_) SetSize(chars, ColumnCharsToPixels(chars));
}

void TColumn::SetWidthPixels(int pixels)
{
    if (pixels != pixels_) SetSize(ColumnPixelsToChars(pixels), pixels);
}

// ---------------------------------------------------------------- collections

namespace {

constexpr size_t kFirstSlots = 1024;

size_t SlotOf(uint32_t key, size_t mask) { return size_t((key * 0x9E3779B1u) >> 7) & mask; }

}  // namespace

TCustomXLSItems::TCustomXLSItems(TSheet* sheet) : sheet_(sheet), slots_(kFirstSlots, 0) {}

TCustomXLSItems::~TCustomXLSItems() { FreeItems(); }

void TCustomXLSItems::FreeItems()
{
    for (TCustomXLSItem* item : items_) FreeItem(item);
    items_.clear();
    if (detached_) FreeItem(detached_);
    detached_ = nullptr;
}

void TCustomXLSItems::FreeFirstItems(int count)
{
    count = std::clamp(count, 0, int(items_.size()));
    if (count == 0) return;
    for (int i = 0; i < count; ++i) FreeItem(items_[size_t(i)]);
    items_.erase(items_.begin(), items_.begin() + count);
    std::fill(slots_.begin(), slots_.end(), 0);
    for (uint32_t i = 0; i < items_.size(); ++i) Index(i);
}

const TFormatContext& TCustomXLSItems::Context() const { return sheet_->Context(); }

void TCustomXLSItems::Index(uint32_t position)
{
    const size_t mask = slots_.size() - 1;
    for (size_t slot = SlotOf(GetKey(*items_[position]), mask);; slot = (slot + 1) & mask) {
        if (slots_[slot] == 0) {
            slots_[slot] = position + 1;
            return;
        }
    }
}

void TCustomXLSItems::ItemChanged(TCustomXLSItem& item)
{
    sheet_->NoteChange();
    if (item.listed_) return;
    if (detached_ == &item) detached_ = nullptr;
    items_.push_back(&item);
    item.listed_ = true;
    if (items_.size() * 2 > slots_.size()) {
        slots_.assign(slots_.size() * 2, 0);
        for (uint32_t i = 0; i < items_.size(); ++i) Index(i);
    } else {
        Index(uint32_t(items_.size() - 1));
    }
}

TCustomXLSItem* TCustomXLSItems::FindKey(uint32_t key) const
{
    const size_t mask = slots_.size() - 1;
    for (size_t slot = SlotOf(key, mask); slots_[slot] != 0; slot = (slot + 1) & mask) {
        TCustomXLSItem* item = items_[slots_[slot] - 1];
        if (GetKey(*item) == key) return item;
    }
    return nullptr;
}

int TCustomXLSItems::IndexOfItem(const TCustomXLSItem& item) const
{
    const TCustomXLSItem* found = FindKey(GetKey(item));
    if (!found) return -1;
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i] == found) return int(i);
    return -1;
}

TCustomXLSItem* TCustomXLSItems::ItemAt(int index) const
{
    if (index < 0 || size_t(index) >= items_.size())
        throw EListError("List index (" + std::to_string(index) + ") out of bounds");
    return items_[size_t(index)];
}

void TCustomXLSItems::Detach(TCustomXLSItem* item)
{
    if (detached_) FreeItem(detached_);
    detached_ = item;
}

TCells::~TCells()
{
    closing_ = true;
    FreeItems();
}

void TCells::FreeItem(TCustomXLSItem* item)
{
    TCell* cell = static_cast<TCell*>(item);
    cell->~TCell();
    if (!closing_) free_.push_back(cell);
}

uint32_t TCells::GetKey(const TCustomXLSItem& item) const
{
    const auto& cell = static_cast<const TCell&>(item);
    return uint32_t(cell.Row()) << 16 | cell.Col();
}

TCell* TCells::Find(uint16_t row, uint16_t col) const
{
    return static_cast<TCell*>(FindKey(uint32_t(row) << 16 | col));
}

TCell& TCells::GetItem(uint16_t row, int col)
{
    if (uint16_t(col) >= 256) throw EXLSError(xlsErrInvalidRowOrColumn);
    if (TCell* cell = Find(row, uint16_t(col))) return *cell;
    Detach(nullptr);  // the previous detached cell goes first, its room is reused
    void* room = Room();
    TCell* cell;
    try {
        cell = new (room) TCell(this, row, uint16_t(col));
    } catch (...) {
        free_.push_back(room);
        throw;
    }
    Detach(cell);
    return *cell;
}

void* TCells::Room()
{
    if (!free_.empty()) {
        void* room = free_.back();
        free_.pop_back();
        return room;
    }
    if (usedInBlock_ == kBlockCells) {
        blocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(kBlockCells * sizeof(TCell)));
        usedInBlock_ = 0;
    }
    return blocks_.back().get() + usedInBlock_++ * sizeof(TCell);
}

TCell& TCells::Place(uint16_t row, int col, int cellFormat)
{
    if (uint16_t(col) >= 256) throw EXLSError(xlsErrInvalidRowOrColumn);
    if (TCell* cell = Find(row, uint16_t(col))) {
        cell->SetCellFormatIndex(cellFormat);
        ItemChanged(*cell);
        return *cell;
    }
    Detach(nullptr);
    TCell* cell = new (Room()) TCell(this, row, uint16_t(col), cellFormat);
    ItemChanged(*cell);
    return *cell;
}

std::unique_ptr<TCell> TCells::Probe(uint16_t row, uint16_t col)
{
    std::unique_ptr<TCell> cell(new TCell(this, row, col));
    cell->probe_ = true;
    return cell;
}

uint32_t TRows::GetKey(const TCustomXLSItem& item) const { return static_cast<const TRow&>(item).Index(); }

TRow* TRows::Find(uint16_t index) const { return static_cast<TRow*>(FindKey(index)); }

TRow& TRows::GetItem(uint16_t index)
{
    if (TRow* row = Find(index)) return *row;
    Detach(nullptr);
    TRow* row = new TRow(this, index);
    Detach(row);
    return *row;
}

uint32_t TColumns::GetKey(const TCustomXLSItem& item) const { return static_cast<const TColumn&>(item).Index(); }

TColumn* TColumns::Find(uint16_t index) const { return static_cast<TColumn*>(FindKey(index)); }

TColumn& TColumns::GetItem(uint16_t index)
{
    if (TColumn* column = Find(index)) return *column;
    Detach(nullptr);
    TColumn* column = new TColumn(this, index);
    Detach(column);
    return *column;
}

// ---------------------------------------------------------------- sheets

TSheet::TSheet(TWorkbook* workbook)
    : workbook_(workbook), cells_(this), columns_(this), rows_(this), ranges_(this), pageSetup_(this)
{
}

const TFormatContext& TSheet::Context() const { return workbook_->Context(); }

void TSheet::SetName(const std::string& name)
{
    if (name == name_) return;
    if (int code = workbook_->Sheets().ValidateName(name)) throw EXLSError(uint8_t(code));
    name_ = name;
}

void TSheet::GroupRows(int first, int last)
{
    for (int i = first; i <= last; ++i) rows_.GetItem(uint16_t(i)).IncOutlineLevel();
}

void TSheet::GroupColumns(int first, int last)
{
    for (int i = first; i <= last; ++i) columns_.GetItem(uint8_t(i)).IncOutlineLevel();
}

bool TSheet::GetCellBounds(uint16_t& firstRow, uint16_t& lastRow, uint8_t& firstCol, uint8_t& lastCol) const
{
    const int count = cells_.GetCount();
    if (count == 0) return false;
    firstRow = 0xFFFF;
    lastRow = 0;
    firstCol = 0xFF;
    lastCol = 0;
    for (int i = 0; i < count; ++i) {
        const TCell& cell = cells_.Items(i);
        firstRow = std::min(firstRow, cell.Row());
        lastRow = std::max(lastRow, cell.Row());
        firstCol = std::min<uint8_t>(firstCol, uint8_t(cell.Col()));
        lastCol = std::max<uint8_t>(lastCol, uint8_t(cell.Col()));
    }
    return true;
}

TSheet& TSheets::GetItem(int index) const
{
    if (index < 0 || index >= GetCount())
        throw EListError("List index (" + std::to_string(index) + ") out of bounds !");
    return *items_[size_t(index)];
}

TSheet* TSheets::Find(std::string_view name) const
{
    for (const auto& sheet : items_)
        if (Utf8SameText(sheet->Name(), name)) return sheet.get();
    return nullptr;
}

int TSheets::ValidateName(std::string_view name) const
{
    if (name.empty() || Utf8ToUtf16(name).size() > 255) return xlsErrSheetNameLength;
    size_t first = 0, last = name.size();
    while (first < last && uint8_t(name[first]) <= ' ') ++first;
    while (last > first && uint8_t(name[last - 1]) <= ' ') --last;
    if (first == last || Find(name)) return xlsErrInvalidSheetName;
    return 0;
}

void TSheets::Add(const std::string& name)
{
    if (int code = ValidateName(name)) throw EXLSError(uint8_t(code));
    auto sheet = std::make_unique<TSheet>(workbook_);
    sheet->SetName(name);
    items_.push_back(std::move(sheet));
    items_.back()->Index = GetCount() - 1;
}

void TSheets::Delete(int index)
{
    TSheet& sheet = GetItem(index);
    if (TCarriedGlobals* carried = workbook_->Carried(); carried && sheet.Carried())
        carried->Removed.push_back(sheet.TakeCarried());
    items_.erase(items_.begin() + index);
    for (int i = 0; i < GetCount(); ++i) items_[size_t(i)]->Index = i;
}

// ---------------------------------------------------------------- workbook

TWorkbook::TWorkbook(int sheetCount)
    : formats_(std::make_unique<TFormatStrings>()),
      fonts_(std::make_unique<TVirtualFontTable>()),
      xfs_(std::make_unique<TVirtualXFTable>()),
      strings_(std::make_unique<TStringPool>()),
      context_{fonts_.get(), xfs_.get(), formats_.get(), strings_.get()},
      sheets_(this)
{
    for (int i = 1; i <= sheetCount; ++i) sheets_.Add("Sheet" + std::to_string(i));
}

void TWorkbook::Clear()
{
    sheets_.Clear();
    carried_.reset();
    formats_ = std::make_unique<TFormatStrings>();
    fonts_ = std::make_unique<TVirtualFontTable>();
    strings_ = std::make_unique<TStringPool>();
    context_ = {fonts_.get(), xfs_.get(), formats_.get(), strings_.get()};
}

}  // namespace xls
