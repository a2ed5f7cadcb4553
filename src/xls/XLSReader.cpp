#include "xls/XLSReader.h"

#include "platform/sys/Utf8.h"
#include "xls/ByteOrder.h"
#include "xls/CFile.h"
#include "xls/XLSError.h"
#include "xls/XLSFormula.h"
#include "xls/XLSUtils.h"

#include <cstring>
#include <memory>
#include <optional>

namespace xls {

namespace {

// A record body read with bounds checks: reading past its end is damage.
class TCursor {
public:
    TCursor(std::string_view data, uint16_t type) : data_(data), type_(type) {}
    size_t Remaining() const { return data_.size() - at_; }
    size_t Position() const { return at_; }
    void Need(size_t n) const
    {
        if (Remaining() < n)
            throw EXLSError(xlsErrDamagedWorkbook, {Format("record 0x%.4X is cut short", {int(type_)})});
    }
    uint8_t Byte()
    {
        Need(1);
        return uint8_t(data_[at_++]);
    }
    uint16_t Word()
    {
        Need(2);
        const uint16_t v = uint16_t(uint8_t(data_[at_]) | uint8_t(data_[at_ + 1]) << 8);
        at_ += 2;
        return v;
    }
    uint32_t DWord()
    {
        const uint32_t lo = Word();
        return lo | uint32_t(Word()) << 16;
    }
    double Double()
    {
        Need(8);
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | uint8_t(data_[at_ + size_t(i)]);
        at_ += 8;
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    std::string_view Bytes(size_t n)
    {
        Need(n);
        const std::string_view v = data_.substr(at_, n);
        at_ += n;
        return v;
    }
    void Skip(size_t n) { Bytes(n); }
    // Characters of a BIFF8 string whose count was read already.
    std::string Chars(size_t count, bool wide)
    {
        std::string out;
        if (wide) {
            const std::string_view b = Bytes(count * 2);
            std::u16string units(count, u'\0');
            for (size_t i = 0; i < count; ++i) units[i] = char16_t(uint8_t(b[2 * i]) | uint8_t(b[2 * i + 1]) << 8);
            return Utf16ToUtf8(units);
        }
        for (char c : Bytes(count)) Utf8Append(out, char32_t(uint8_t(c)));
        return out;
    }
    // Length (8 or 16 bits), option byte, characters: whether the text was wide.
    std::string String(bool longLength, bool* wasWide = nullptr)
    {
        const size_t count = longLength ? Word() : Byte();
        const bool wide = Byte() & 1;
        if (wasWide) *wasWide = wide;
        return Chars(count, wide);
    }

private:
    std::string_view data_;
    uint16_t type_;
    size_t at_ = 0;
};

EXLSError Damaged(const std::string& what) { return EXLSError(xlsErrDamagedWorkbook, {what}); }
EXLSError Unsupported(const std::string& what) { return EXLSError(xlsErrUnsupportedContent, {what}); }

struct TSharedString {
    std::string Text;
    bool Wide = false;
};

}  // namespace

class TXLSReader::TImpl {
public:
    TImpl(TXLSFile& file, const bool* options) : book_(file.Workbook())
    {
        readBlank_ = options[0];
        readRow_ = options[1];
        readCol_ = options[2];
        readFormulas_ = options[3];
        raiseOnFormula_ = options[4];
    }

    std::function<void(double)> OnProgress;

    void Read(const std::string& stream);

private:
    struct TRecord {
        uint16_t Type = 0;
        std::string_view Data;
        size_t Offset = 0;  // of its header in the stream
    };
    struct TFormulaRef {
        int Sheet;
        uint16_t Row, Col;
        uint8_t Flags;
        std::string Tokens;
    };

    bool Next(TRecord& record);
    // Keeps the record for writing the workbook back.
    void Carry(const TRecord& r);
    void Dispatch(const TRecord& r);
    void ReadSST(const TRecord& first);
    TSheet& Sheet();
    // The cell with the file's cell format (listed; nothing inherited).
    TCell& CellAt(uint16_t row, uint16_t col, uint16_t xf);
    bool IsDateXF(uint16_t xf);
    void PutNumber(uint16_t row, uint16_t col, uint16_t xf, double value);
    void FinishNames();
    void FinishFormulas();

    TWorkbook& book_;
    bool readBlank_, readRow_, readCol_, readFormulas_, raiseOnFormula_;

    std::string_view stream_;
    size_t at_ = 0;
    std::optional<TRecord> pending_;

    int depth_ = 0;
    bool globalsDone_ = false;
    int sheet_ = 0;
    bool fontSeen_ = false, xfSeen_ = false;
    bool sawBof_ = false;
    std::vector<bool> frozen_;
    struct { int Row = -1, Col = -1, Xf = 0; } pendingString_;
    std::vector<TSharedString> sst_;
    std::vector<std::string> names_;
    std::vector<std::string> externSheets_;
    std::vector<bool> internalBooks_;
    std::vector<TFormulaRef> formulas_;
    std::unique_ptr<TPtgParser> decoder_;
    TXLSSharedFormulas shared_;
    std::vector<int8_t> dateXF_;  // -1 unknown, 0 no, 1 yes

    std::unique_ptr<TCarriedGlobals> carried_ = std::make_unique<TCarriedGlobals>();
    std::vector<std::unique_ptr<TCarriedSheet>> sheets_;  // one per BOUNDSHEET
    std::vector<uint32_t> sheetPositions_;                // their BOF positions as listed
};

bool TXLSReader::TImpl::Next(TRecord& record)
{
    if (pending_) {
        record = *pending_;
        pending_.reset();
        return true;
    }
    if (at_ >= stream_.size()) return false;
    // Zero padding after the last substream ends the stream.
    if (at_ + 4 > stream_.size()) {
        if (globalsDone_ && depth_ == 0) return false;
        throw Damaged("the last record is cut short");
    }
    const uint16_t type = uint16_t(uint8_t(stream_[at_]) | uint8_t(stream_[at_ + 1]) << 8);
    const uint16_t length = uint16_t(uint8_t(stream_[at_ + 2]) | uint8_t(stream_[at_ + 3]) << 8);
    if (type == 0 && globalsDone_ && depth_ == 0) return false;
    if (at_ + 4 + length > stream_.size())
        throw Damaged(Format("the length of record 0x%.4X runs past the end of the stream", {int(type)}));
    record.Type = type;
    record.Data = stream_.substr(at_ + 4, length);
    record.Offset = at_;
    at_ += 4 + size_t(length);
    if (OnProgress) OnProgress(stream_.empty() ? 1.0 : double(at_) / double(stream_.size()));
    return true;
}

TSheet& TXLSReader::TImpl::Sheet()
{
    if (!globalsDone_ || sheet_ >= book_.Sheets().GetCount())
        throw Damaged("a sheet's records come without a sheet");
    return book_.Sheets().GetItem(sheet_);
}

TCell& TXLSReader::TImpl::CellAt(uint16_t row, uint16_t col, uint16_t xf)
{
    if (col > 255) throw Damaged(Format("a cell lies in column %d, past the last column", {int(col) + 1}));
    return Sheet().Cells().Place(row, col, xf < book_.XFs().GetCount() ? xf : 0);
}

bool TXLSReader::TImpl::IsDateXF(uint16_t xf)
{
    if (xf >= dateXF_.size()) dateXF_.resize(size_t(xf) + 1, -1);
    int8_t& known = dateXF_[xf];
    if (known < 0) {
        known = 0;
        if (xf < book_.XFs().GetCount()) {
            const TNumberFormat f = book_.Formats().GetItem(book_.XFs().Record(xf).NumberFormat);
            std::string cls = FormatClassOfBuiltinId(f.Id);
            if (cls.empty()) cls = FormatClassOfText(f.Text);
            known = cls == "date" ? 1 : 0;
        }
    }
    return known == 1;
}

void TXLSReader::TImpl::PutNumber(uint16_t row, uint16_t col, uint16_t xf, double value)
{
    // The format comes first: a date value on a General cell would pick one.
    TCell& cell = CellAt(row, col, xf);
    if (IsDateXF(xf)) {
        // A time of day alone (below 1) stays as it is, as the writer
        // writes it: adding and taking away a day would change its last bits.
        double date = value < 1 ? value : value + 1;
        if (date > 61) date -= 1;
        cell.SetValue(TCellValue::Date(date));
    } else {
        cell.SetValue(TCellValue::Double(value));
    }
}

void TXLSReader::TImpl::ReadSST(const TRecord& first)
{
    // The table's pieces: the SST body and the CONTINUE records after it.
    std::vector<std::string_view> pieces{first.Data};
    TRecord r;
    while (Next(r)) {
        if (r.Type != 0x003C) {
            pending_ = r;
            break;
        }
        pieces.push_back(r.Data);
    }
    size_t piece = 0, at = 8;
    if (pieces[0].size() < 8) throw Damaged("the string table is cut short");
    auto dword = [&](size_t i) {
        return uint32_t(uint8_t(pieces[0][i]) | uint8_t(pieces[0][i + 1]) << 8 | uint8_t(pieces[0][i + 2]) << 16 |
                        uint32_t(uint8_t(pieces[0][i + 3])) << 24);
    };
    carried_->SharedStringUses = dword(0);
    const uint32_t unique = dword(4);
    auto remaining = [&] { return pieces[piece].size() - at; };
    auto advance = [&]() -> bool {
        while (remaining() == 0) {
            if (piece + 1 >= pieces.size()) return false;
            ++piece;
            at = 0;
        }
        return true;
    };
    auto byte = [&]() -> uint8_t {
        if (!advance()) throw Damaged("the string table is cut short");
        return uint8_t(pieces[piece][at++]);
    };
    auto word = [&]() -> uint16_t {
        const uint16_t lo = byte();
        return uint16_t(lo | byte() << 8);
    };
    // The formatting runs and phonetic data after the characters, kept as
    // they are.
    auto keep = [&](uint64_t n, std::string& out) {
        while (n > 0) {
            if (!advance()) throw Damaged("the string table is cut short");
            const size_t step = size_t(std::min<uint64_t>(n, remaining()));
            out.append(pieces[piece].substr(at, step));
            at += step;
            n -= step;
        }
    };
    sst_.reserve(std::min<uint32_t>(unique, 1u << 20));
    carried_->SharedStrings.reserve(sst_.capacity());
    while (sst_.size() < unique) {
        if (!advance()) break;
        const size_t count = word();
        const uint8_t options = byte();
        bool wide = options & 1;
        const uint16_t runs = (options & 0x08) ? word() : 0;
        const uint32_t extra = (options & 0x04) ? uint32_t(word()) | uint32_t(word()) << 16 : 0;
        std::u16string units;
        units.reserve(count);
        bool anyWide = wide;
        while (units.size() < count) {
            if (remaining() == 0) {
                if (piece + 1 >= pieces.size()) throw Damaged("the string table is cut short");
                ++piece;
                at = 0;
                wide = byte() & 1;  // a continued string repeats its form
                anyWide = anyWide || wide;
                continue;
            }
            const size_t per = wide ? 2 : 1;
            const size_t take = std::min(count - units.size(), remaining() / per);
            if (take == 0) throw Damaged("a string of the string table is split inside a character");
            const std::string_view b = pieces[piece].substr(at, take * per);
            for (size_t i = 0; i < take; ++i)
                units += wide ? char16_t(uint8_t(b[2 * i]) | uint8_t(b[2 * i + 1]) << 8) : char16_t(uint8_t(b[i]));
            at += take * per;
        }
        // The entry whole, in one form: wide when any piece was.
        std::string entry;
        entry.reserve(9 + count * (anyWide ? 2 : 1));
        PutWord(entry, uint16_t(count));
        entry += char((options & 0x0C) | (anyWide ? 1 : 0));
        if (options & 0x08) PutWord(entry, runs);
        if (options & 0x04) PutDWord(entry, extra);
        for (char16_t u : units) {
            if (anyWide) PutWord(entry, uint16_t(u));
            else entry += char(u);
        }
        keep(uint64_t(runs) * 4 + extra, entry);
        carried_->SharedStrings.push_back(std::move(entry));
        sst_.push_back({Utf16ToUtf8(units), anyWide});
    }
}

void TXLSReader::TImpl::Read(const std::string& stream)
{
    stream_ = stream;
    TRecord r;
    while (Next(r)) {
        if (!sawBof_ && r.Type != 0x0809) throw Damaged("the stream does not start with a workbook record");
        sawBof_ = true;
        Carry(r);
        Dispatch(r);
    }
    if (!globalsDone_) throw Damaged("the workbook's global records do not end");
    if (book_.Sheets().GetCount() == 0) throw Damaged("the workbook has no sheets");
    if (!fontSeen_ || !xfSeen_) throw Damaged("the workbook has no fonts or no cell formats");
    if (size_t(sheet_) != sheets_.size())
        throw Damaged(Format("the workbook lists %d sheets but holds %d", {int(sheets_.size()), sheet_}));
    FinishNames();
    FinishFormulas();
    // What the model now holds is what was read: later changes are noted.
    for (size_t i = 0; i < sheets_.size(); ++i) book_.Sheets().GetItem(int(i)).SetCarried(std::move(sheets_[i]));
    carried_->SheetCount = int(sheets_.size());
    book_.SetCarried(std::move(carried_));
}

void TXLSReader::TImpl::Carry(const TRecord& r)
{
    if (globalsDone_) {
        if (depth_ != 1 || size_t(sheet_) >= sheets_.size()) return;
        TCarriedSheet& sheet = *sheets_[size_t(sheet_)];
        if (r.Type == 0x020B) {
            // INDEX: the DEFCOLWIDTH and DBCELL positions follow the first 12 bytes.
            for (size_t field = 12; field + 4 <= r.Data.size(); field += 4)
                sheet.Pointers.push_back(uint32_t(r.Offset - sheet.Offset + 4 + field));
        } else if (r.Type == 0x023E && r.Data.size() >= 2) {
            sheet.Selected = uint8_t(r.Data[1]) & 0x02;
        }
        return;
    }
    // The string table is written anew with its EXTSST; its place is kept.
    if (r.Type == 0x00FF) return;
    carried_->Records.push_back({r.Type, r.Type == 0x00FC ? std::string() : std::string(r.Data)});
}

void TXLSReader::TImpl::Dispatch(const TRecord& r)
{
    TCursor c(r.Data, r.Type);
    const bool inSheet = globalsDone_;
    // The records of a substream inside a sheet (an embedded chart) are
    // carried with the sheet; the model does not show them.
    if (depth_ > 1 && r.Type != 0x0809 && r.Type != 0x000A) return;
    switch (r.Type) {
    case 0x0809: {  // BOF
        const uint16_t version = c.Word();
        const uint16_t kind = c.Word();
        if (depth_ == 0 && !globalsDone_ && (version != 0x0600 || kind != 0x0005))
            throw EXLSError(xlsErrStreamNotFound, {"Workbook"});
        if (kind == 0x0040 || kind == 0x0006) throw Unsupported("macros");
        if (depth_ == 0 && globalsDone_) {
            if (size_t(sheet_) >= sheets_.size()) throw Damaged("the workbook holds more sheets than it lists");
            if (sheetPositions_[size_t(sheet_)] != r.Offset)
                throw Damaged(Format("sheet '%s' does not lie where the workbook lists it", {sheets_[size_t(sheet_)]->Name}));
            sheets_[size_t(sheet_)]->Offset = r.Offset;
        }
        ++depth_;
        break;
    }
    case 0x000A:  // EOF
        if (--depth_ < 0) throw Damaged("a substream ends that never began");
        if (depth_ == 0) {
            if (!globalsDone_) {
                globalsDone_ = true;
                // The file's own table records; the model's later ones
                // (merged cells get a format of their own) are new.
                carried_->FontCount = book_.Fonts().GetCount();
                carried_->XFCount = book_.XFs().GetCount();
                carried_->FormatCount = book_.Formats().GetCount();
            } else {
                // The whole EOF record: some writers give it a body.
                TCarriedSheet& sheet = *sheets_[size_t(sheet_)];
                sheet.Bytes = std::string(stream_.substr(sheet.Offset, r.Offset + 4 + r.Data.size() - sheet.Offset));
                ++sheet_;
            }
        }
        break;
    case 0x002F:
        throw Unsupported("a password: it is encrypted");
    case 0x0022:  // DATEMODE
        if (c.Word() == 1) throw Unsupported("dates in the 1904 date system (they would move by four years)");
        break;
    case 0x0012:  // PROTECT
        if (!inSheet && c.Word() != 0) throw EXLSError(xlsErrPasswordProtected);
        break;
    case 0x0085: {  // BOUNDSHEET
        if (inSheet) throw Damaged("a sheet is listed inside a sheet");
        const uint32_t position = c.DWord();
        c.Byte();
        const uint8_t type = c.Byte();
        if (type == 2) throw Unsupported("chart sheets");
        if (type != 0) throw Unsupported("macros");
        const std::string name = c.String(false);
        book_.Sheets().Add(name);
        auto sheet = std::make_unique<TCarriedSheet>();
        sheet->Index = int(sheets_.size());
        sheet->Name = name;
        sheet->BoundSheet = std::string(r.Data);
        sheets_.push_back(std::move(sheet));
        sheetPositions_.push_back(position);
        break;
    }
    case 0x0031: {  // FONT
        if (!fontSeen_) {
            book_.Fonts().Clear();
            fontSeen_ = true;
        }
        FontRecordFromBiff(r.Data, book_.Fonts().Working());
        book_.Fonts().AddNew();
        break;
    }
    case 0x041E: {  // FORMAT
        const uint16_t id = c.Word();
        const std::string text = c.String(true);
        book_.Formats().SetFormat(text, id);
        break;
    }
    case 0x00E0: {  // XF
        if (!xfSeen_) {
            book_.XFs().Clear();
            xfSeen_ = true;
        }
        c.Need(20);
        TXFRecord& x = book_.XFs().Working();
        x = TXFRecord();
        XFRecordFromBiff(r.Data, x);
        if (x.FontIndex > 3) --x.FontIndex;
        // Some writers name fonts they never wrote; the first font stands in.
        if (x.FontIndex >= book_.Fonts().GetCount()) x.FontIndex = 0;
        const int index = book_.Formats().IndexOfId(x.NumberFormat);
        x.NumberFormat = uint16_t(index < 0 ? 0 : index);
        book_.XFs().AddNew();
        break;
    }
    case 0x01AE: {  // SUPBOOK
        const uint16_t sheets = c.Word();
        const uint16_t kind = c.Word();
        (void)sheets;
        internalBooks_.push_back(r.Data.size() == 4 && kind == 0x0401);
        break;
    }
    case 0x0017: {  // EXTERNSHEET
        const uint16_t count = c.Word();
        for (uint16_t i = 0; i < count; ++i) externSheets_.emplace_back(c.Bytes(6));
        break;
    }
    case 0x0018:  // NAME
        names_.emplace_back(r.Data);
        break;
    case 0x00FC:
        ReadSST(r);
        break;
    case 0x00FD: {  // LABELSST
        const uint16_t row = c.Word(), col = c.Word(), xf = c.Word();
        const uint32_t index = c.DWord();
        if (index >= sst_.size())
            throw Damaged(Format("a cell refers to string %d of a string table of %d", {int(index), int(sst_.size())}));
        TCell& cell = CellAt(row, col, xf);
        const TSharedString& s = sst_[index];
        cell.SetValue(s.Wide ? TCellValue::Wide(s.Text) : TCellValue::String(s.Text));
        break;
    }
    case 0x0204: {  // LABEL
        const uint16_t row = c.Word(), col = c.Word(), xf = c.Word();
        bool wide = false;
        std::string text;
        const uint16_t length = c.Word();
        if (length) {
            wide = c.Byte() & 1;
            text = c.Chars(length, wide);
        }
        TCell& cell = CellAt(row, col, xf);
        cell.SetValue(wide ? TCellValue::Wide(text) : TCellValue::String(text));
        break;
    }
    case 0x0203: {  // NUMBER
        const uint16_t row = c.Word(), col = c.Word(), xf = c.Word();
        PutNumber(row, col, xf, c.Double());
        break;
    }
    case 0x027E: {  // RK
        const uint16_t row = c.Word(), col = c.Word(), xf = c.Word();
        PutNumber(row, col, xf, DecodeRK(c.DWord()));
        break;
    }
    case 0x00BD: {  // MULRK
        const uint16_t row = c.Word();
        uint16_t col = c.Word();
        while (c.Remaining() > 6) {
            const uint16_t xf = c.Word();
            PutNumber(row, col++, xf, DecodeRK(c.DWord()));
        }
        break;
    }
    case 0x0205: {  // BOOLERR
        const uint16_t row = c.Word(), col = c.Word(), xf = c.Word();
        const uint8_t value = c.Byte(), error = c.Byte();
        TCell& cell = CellAt(row, col, xf);
        if (error == 0) cell.SetValue(TCellValue::Boolean(value != 0));
        else cell.SetFormulaError(value);
        break;
    }
    case 0x0201: {  // BLANK
        if (!readBlank_) break;
        const uint16_t row = c.Word(), col = c.Word(), xf = c.Word();
        if (xf < book_.XFs().GetCount() && !IsPlainCellFormat(book_.XFs().Record(xf))) CellAt(row, col, xf);
        break;
    }
    case 0x00BE: {  // MULBLANK
        if (!readBlank_) break;
        const uint16_t row = c.Word();
        uint16_t col = c.Word();
        while (c.Remaining() > 2) {
            const uint16_t xf = c.Word();
            if (xf < book_.XFs().GetCount() && !IsPlainCellFormat(book_.XFs().Record(xf)))
                CellAt(row, col, xf);
            ++col;
        }
        break;
    }
    case 0x0006: {  // FORMULA
        const uint16_t row = c.Word(), col = c.Word(), xf = c.Word();
        const std::string_view result = c.Bytes(8);
        TCell& cell = CellAt(row, col, xf);
        if (uint8_t(result[6]) == 0xFF && uint8_t(result[7]) == 0xFF) {
            switch (uint8_t(result[0])) {
            case 0:
                pendingString_ = {row, col, xf};
                break;
            case 1:
                cell.SetValue(TCellValue::Boolean(result[2] == 1));
                break;
            case 2:
                cell.SetFormulaError(uint8_t(result[2]));
                break;
            default:
                break;
            }
        } else {
            TCursor value(result, r.Type);
            PutNumber(row, col, xf, value.Double());
        }
        if (readFormulas_) {
            const uint16_t flags = c.Word();
            c.Skip(4);
            const uint16_t length = c.Word();
            formulas_.push_back({sheet_, row, col, uint8_t(flags), std::string(c.Bytes(length))});
            // Until the formulas are decoded the cell holds its entry's number.
            CellAt(row, col, xf).SetFormula("#" + std::to_string(formulas_.size() - 1));
        }
        break;
    }
    case 0x0207: {  // STRING
        if (pendingString_.Row < 0) break;
        const std::string text = c.String(true);
        TCell& cell = CellAt(uint16_t(pendingString_.Row), uint16_t(pendingString_.Col), uint16_t(pendingString_.Xf));
        cell.SetValue(TCellValue::String(text));
        pendingString_ = {};
        break;
    }
    case 0x04BC:  // SHRFMLA
        if (readFormulas_) shared_.Add(sheet_, r.Data);
        break;
    case 0x0208: {  // ROW
        if (!readRow_) break;
        const uint16_t index = c.Word();
        c.Skip(4);
        const uint16_t twips = c.Word();
        c.Skip(4);
        const uint16_t flags = c.Word();
        const uint16_t xf = c.Word();
        TRow& row = Sheet().Rows().GetItem(index);
        if (flags & 0x20) row.SetHeightPixels(0);
        else row.SetHeight((twips & 0x7FFF) / 20.0);
        for (int level = 0; level < (flags & 7); ++level) Sheet().GroupRows(index, index);
        if (!(flags & 0x40)) Sheet().Rows().GetItem(index).ClearExplicitHeight();
        if ((flags & 0x80) && (xf & 0x0FFF) < book_.XFs().GetCount())
            Sheet().Rows().GetItem(index).SetCellFormatIndex(xf & 0x0FFF);
        break;
    }
    case 0x007D: {  // COLINFO
        if (!readCol_) break;
        const uint16_t first = c.Word();
        uint16_t last = c.Word();
        const uint16_t width = c.Word(), xf = c.Word(), flags = c.Word();
        if (last > 255) last = 255;
        if (first > last) break;
        for (uint16_t i = first; i <= last; ++i) {
            TColumn& col = Sheet().Columns().GetItem(i);
            if (flags & 1) col.SetWidthPixels(0);
            else col.SetWidth(ColumnBiffUnitsToChars(width));
            if (xf < book_.XFs().GetCount()) Sheet().Columns().GetItem(i).SetCellFormatIndex(xf);
        }
        for (int level = 0; level < ((flags >> 8) & 7); ++level) Sheet().GroupColumns(first, last);
        break;
    }
    case 0x00E5: {  // MERGEDCELLS
        c.Word();
        while (c.Remaining() > 7) {
            const uint16_t r1 = c.Word(), r2 = c.Word(), c1 = c.Word(), c2 = c.Word();
            if (r1 > r2 || c1 > c2 || c2 > 255) throw Damaged("a merged range is not a rectangle of the sheet");
            // The model marks every cell of a merged range; a huge one is
            // carried without being shown.
            if (uint64_t(r2 - r1 + 1) * uint64_t(c2 - c1 + 1) > 1000000) continue;
            TRange& range = Sheet().Ranges().Add();
            range.Add(r1, r2, uint8_t(c1), uint8_t(c2));
            range.Merge();
        }
        break;
    }
    case 0x00A1: {  // SETUP
        TPageSetup& ps = Sheet().PageSetup();
        ps.PaperSize = uint8_t(c.Word());
        ps.Scale = c.Word();
        ps.FirstPageNumber = c.Word();
        ps.FitWidth = c.Word();
        ps.FitHeight = c.Word();
        const uint16_t flags = c.Word();
        ps.LeftToRight = (flags & 1) ? 1 : 0;
        ps.Portrait = (flags & 2) ? 1 : 0;
        ps.BlackAndWhite = flags & 8;
        ps.Draft = flags & 16;
        if (!(flags & 0x80)) ps.FirstPageNumber = 0xFFFF;
        c.Skip(4);
        ps.HeaderMargin = c.Double();
        ps.FooterMargin = c.Double();
        break;
    }
    case 0x0081: {  // WSBOOL
        const uint16_t v = c.Word();
        TPageSetup& ps = Sheet().PageSetup();
        ps.SummaryRowsAbove = !(v & 0x40);
        ps.SummaryColsLeft = !(v & 0x80);
        ps.UseScale = !(v & 0x100);
        break;
    }
    case 0x0028: Sheet().PageSetup().TopMargin = c.Double(); break;
    case 0x0029: Sheet().PageSetup().BottomMargin = c.Double(); break;
    case 0x0026: Sheet().PageSetup().LeftMargin = c.Double(); break;
    case 0x0027: Sheet().PageSetup().RightMargin = c.Double(); break;
    case 0x002A: if (inSheet) Sheet().PageSetup().PrintHeaders = c.Word() == 1; break;
    case 0x002B: if (inSheet) Sheet().PageSetup().PrintGridLines = c.Word() == 1; break;
    case 0x0083: Sheet().PageSetup().CenterHorizontally = c.Word() == 1; break;
    case 0x0084: Sheet().PageSetup().CenterVertically = c.Word() == 1; break;
    case 0x0014:
    case 0x0015: {  // HEADER, FOOTER
        if (r.Data.empty()) break;
        const std::string text = c.String(true);
        TPageSetup& ps = Sheet().PageSetup();
        const bool header = r.Type == 0x0014;
        const char* const codes[3] = {"&L", "&C", "&R"};
        std::string* targets[3] = {header ? &ps.HeaderLeft : &ps.FooterLeft, header ? &ps.HeaderCenter : &ps.FooterCenter,
                                   header ? &ps.HeaderRight : &ps.FooterRight};
        for (int i = 0; i < 3; ++i) {
            const size_t at = text.find(codes[i]);
            if (at == std::string::npos) continue;
            size_t end = text.size();
            for (int j = 0; j < 3; ++j) {
                if (j == i) continue;
                const size_t other = text.find(codes[j], at + 2);
                if (other != std::string::npos) end = std::min(end, other);
            }
            *targets[i] = text.substr(at + 2, end - at - 2);
        }
        break;
    }
    case 0x023E: {  // WINDOW2
        const uint16_t options = c.Word();
        if (frozen_.size() <= size_t(sheet_)) frozen_.resize(size_t(sheet_) + 1, false);
        frozen_[size_t(sheet_)] = options & 0x0008;
        TSheet& s = Sheet();
        s.ShowGridLines = options & 0x0002;
        s.ShowHeaders = options & 0x0004;
        s.ShowZeros = options & 0x0010;
        break;
    }
    case 0x0041: {  // PANE
        const uint16_t x = c.Word(), y = c.Word();
        if (size_t(sheet_) < frozen_.size() && frozen_[size_t(sheet_)]) {
            Sheet().FrozenCols = uint8_t(x & 0xFF);
            Sheet().FrozenRows = y;
        }
        break;
    }
    case 0x00D3:  // OBPROJ: a VBA project, which lives in a storage of its own
        throw Unsupported("macros");
    default:
        break;
    }
}

// Names and formulas are carried with their records; the model shows those
// it can hold.
void TXLSReader::TImpl::FinishNames()
{
    for (const std::string& body : names_) {
        TParsedName name;
        if (!ParseNameRecord(body, name)) continue;
        if (name.ExternIndex < 0 || size_t(name.ExternIndex) >= externSheets_.size())
            throw Damaged("a defined name refers to a missing sheet reference");
        const std::string& xti = externSheets_[size_t(name.ExternIndex)];
        const int sheet = uint8_t(xti[2]) | uint8_t(xti[3]) << 8;
        const int lastSheet = uint8_t(xti[4]) | uint8_t(xti[5]) << 8;
        const int book = uint8_t(xti[0]) | uint8_t(xti[1]) << 8;
        if (sheet != lastSheet || sheet >= book_.Sheets().GetCount() ||
            (!internalBooks_.empty() && (size_t(book) >= internalBooks_.size() || !internalBooks_[size_t(book)])))
            continue;
        TSheet& target = book_.Sheets().GetItem(sheet);
        if (name.BuiltIn) {
            const char code = name.Name.empty() ? 0 : name.Name[0];
            TPageSetup& ps = target.PageSetup();
            if (code == 0x06) {
                for (const TRangeRect& r : name.Rects) ps.PrintArea.Add(r.FirstRow, r.LastRow, r.FirstCol, r.LastCol);
            } else if (code == 0x07) {
                for (const TRangeRect& r : name.Rects) {
                    if (r.FirstCol == 0 && r.LastCol == 255) {
                        ps.PrintTitleFirstRow = r.FirstRow;
                        ps.PrintTitleLastRow = r.LastRow;
                    } else if (r.FirstRow == 0 && r.LastRow == 65535) {
                        ps.PrintTitleFirstCol = r.FirstCol;
                        ps.PrintTitleLastCol = r.LastCol;
                    }
                }
            }
            continue;
        }
        if (name.Name.find(' ') != std::string::npos) continue;
        TRange& range = target.Ranges().Add();
        for (const TRangeRect& r : name.Rects) range.Add(r.FirstRow, r.LastRow, r.FirstCol, r.LastCol);
        range.SetName(name.Name);
    }
}

void TXLSReader::TImpl::FinishFormulas()
{
    if (formulas_.empty()) return;
    std::vector<std::string> names;
    for (int i = 0; i < book_.Sheets().GetCount(); ++i) names.push_back(book_.Sheets().GetItem(i).Name());
    TPtgParser decoder(names, externSheets_, internalBooks_);
    decoder.SharedFormulas() = shared_;
    TXLSFormulaParser compiler(names);
    for (const TFormulaRef& f : formulas_) {
        TCell& cell = book_.Sheets().GetItem(f.Sheet).Cells().GetItem(f.Row, f.Col);
        std::string text;
        bool ok = decoder.Decode(f.Sheet, f.Row, f.Tokens, f.Flags, f.Col) == 0 && !decoder.Result().empty();
        if (ok) {
            text = decoder.Result();
            // A text the compiler would not take back keeps its tokens instead.
            try {
                compiler.Compile(text);
            } catch (const EXLSError&) {
                ok = false;
            }
        }
        if (!ok) {
            if (raiseOnFormula_) throw EXLSError(xlsErrFormulaNotRecognized);
            std::string reason;
            if (!decoder.RawFormula(f.Sheet, f.Row, f.Tokens, f.Flags, f.Col, text, reason)) text.clear();
        }
        cell.SetFormula(text);
    }
}

// ---------------------------------------------------------------- TXLSReader

TXLSReader::TXLSReader(TXLSFile& file) : file_(file) {}
TXLSReader::~TXLSReader() = default;

void TXLSReader::ReadWorkbookStream(const std::string& bytes)
{
    file_.Workbook().Clear();
    TImpl impl(file_, options_);
    impl.OnProgress = OnProgress;
    impl.Read(bytes);
}

namespace {

void ReadAll(TCFileStream& stream, std::string& out)
{
    const int64_t size = stream.GetSize();
    if (size < 0 || size > (int64_t(1) << 32)) throw Damaged("the workbook stream has an impossible size");
    out.resize(size_t(size));
    stream.Seek(0, 0);
    if (stream.Read(out.data(), out.size()) != out.size()) throw Damaged("the workbook stream cannot be read whole");
}

void KeepStreams(TCFileStorage& root, std::vector<std::pair<std::string, std::string>>& kept)
{
    for (size_t i = 0; i < root.Count(); ++i) {
        TCFileItem& item = root.Items(i);
        if (item.IsStorage()) {
            if (item.Name() == "_VBA_PROJECT_CUR" || item.Name() == "_VBA_PROJECT") throw Unsupported("macros");
            throw Unsupported(Format("embedded objects (storage '%s')", {item.Name()}));
        }
        if (item.Name() == "Workbook") continue;
        std::string bytes;
        ReadAll(static_cast<TCFileStream&>(item), bytes);
        kept.emplace_back(item.Name(), std::move(bytes));
    }
}

}  // namespace

void TXLSReader::ReadFile(const std::string& fileName, bool readBlankCells, bool readRowInfo, bool readColumnInfo,
                          bool readFormulas, bool raiseOnFormulaError)
{
    options_[0] = readBlankCells;
    options_[1] = readRowInfo;
    options_[2] = readColumnInfo;
    options_[3] = readFormulas;
    options_[4] = raiseOnFormulaError;
    TWorkbook& book = file_.Workbook();
    book.Clear();
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> kept;
    {
        TCFile file(TCFile::cfOpen, fileName);
        TCFileItem* item = file.Root().FindItem("Workbook");
        if (!item || item->IsStorage()) throw EXLSError(xlsErrStreamNotFound, {"Workbook"});
        try {
            ReadAll(static_cast<TCFileStream&>(*item), bytes);
            KeepStreams(file.Root(), kept);
        } catch (const cfb::Error& e) {
            throw Damaged(e.Message());
        }
    }
    ReadWorkbookStream(bytes);
    book.Carried()->Streams = std::move(kept);
}

}  // namespace xls
