/*
 * Serializes a workbook model into the record stream of a binary Excel file and stores it as the
 * "Workbook" stream of a compound file. WriteWorkbook drives a save: it builds the shared string
 * table, writes the workbook-wide records, then the sheets in order, and each sheet patches its
 * start offset into a field reserved for it earlier. A workbook read from a file takes a second
 * path, in which its kept records and sheet bytes are replayed with sheet numbers, strings and
 * tables adjusted. WriteOutCells can move leading cells of the first sheet to a work file before
 * the save; string numbering then runs on from there into the save.
 */
#include "xls/XLSWriter.h"

#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "xls/ByteOrder.h"
#include "xls/XLSBase.h"
#include "xls/XLSError.h"
#include "xls/XLSFile.h"
#include "xls/XLSUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <unistd.h>

namespace xls {

namespace {

// Process-wide codec, null when none has been set. Just the pointer is stored and nothing here
// deletes it, so a codec set here must outlive the saves that use it.
std::atomic<IXLSRecordCodec*> gCodec{nullptr};

// The pointer is loaded once, so the null test and the returned reference concern the same codec
// even when another thread sets a new one in between.
IXLSRecordCodec& RequireCodec()
{
    IXLSRecordCodec* codec = gCodec.load();
    return codec ? *codec : DefaultXLSRecordCodec();
}

// Largest data part of one record, not counting the 4 bytes of type and length. Longer strings and
// the string table go on in CONTINUE records.
constexpr size_t kMaxRecordData = 8224;
// Threshold rather than limit: the size is tested after an append, so the buffer can grow past
// 65536 bytes before it is flushed.
constexpr size_t kFlushSize = 1 << 16;


// UTF-16 of an 8-bit (UTF-8) text, and whether every unit is below 256.
std::u16string Units(std::string_view utf8, bool& compressible)
{
    std::u16string units = Utf8ToUtf16(utf8);
    // The test looks at UTF-16 units, not at UTF-8 bytes: an e with an acute accent takes two
    // bytes in UTF-8 but is the single unit 0xE9, so it still counts as compressible. An empty
    // text counts as compressible too.
    compressible = std::all_of(units.begin(), units.end(), [](char16_t c) { return c < 256; });
    return units;
}

// Cuts every byte up to and including the space, so tabs and line breaks go as well. The cast to
// uint8_t matters: with a signed char, UTF-8 bytes from 0x80 up would be negative and would be cut
// off too.
std::string Trimmed(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && uint8_t(s[a]) <= ' ') ++a;
    while (b > a && uint8_t(s[b - 1]) <= ' ') --b;
    return std::string(s.substr(a, b - a));
}

// The number in Text; the conversion error of the string-to-number routine
// for anything else.
long ToNumber(const std::string& text, int base = 10)
{
    std::string t = Trimmed(text);
    size_t used = 0;
    long value = 0;
    try {
        // std::stol throws when there are no digits or the value does not fit a long; both end as
        // used = 0, which the length test below turns into the conversion error.
        value = std::stol(t, &used, base);
    } catch (...) {
        used = 0;
    }
    // The whole trimmed text must have been consumed: "12a" stops after 2 of 3 characters and is
    // refused. Empty text needs its own test, because there used and the size are both 0.
    if (t.empty() || used != t.size()) throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

}  // namespace

// Passing null brings the default codec back into use, since RequireCodec falls back to it.
void SetXLSRecordCodec(IXLSRecordCodec* codec) { gCodec.store(codec); }
// Gives the pointer as it was set, so the answer is null, not the default codec, while none is
// set.
IXLSRecordCodec* XLSRecordCodec() { return gCodec.load(); }

// ---------------------------------------------------------------- rich text

int FontIndexForSpec(const std::string& attributes, int defaultFont, TVirtualFontTable& fonts)
{
    // The record is changed in place and becomes a font index through Commit. When no known
    // attribute is found, Commit is not called and the index passed in comes back.
    TFontRecord& font = fonts.Edit(defaultFont);
    std::string text;
    // Parentheses are dropped wherever they stand, so the caller may hand over the tail of an item
    // with its closing one, as BuildRichTextRuns does. The added ";" ends the last attribute like
    // the others.
    for (char c : attributes)
        if (c != '(' && c != ')') text += c;
    text = Trimmed(text) + ";";
    // Takes the text between the first occurrence of the name and the next ";". From
    // "color:$FF0000;size:12;" it gives "$ff0000" for color and "12" for size. The names are
    // matched with their case; only the value is lowered.
    auto valueOf = [&](const char* name, bool lower, std::string& value) {
        size_t at = text.find(name);
        if (at == std::string::npos) return false;
        at += std::strlen(name);
        value = Trimmed(text.substr(at, text.find(';', at) - at));
        if (lower) value = LowerCase(value);
        return true;
    };
    bool any = false;
    std::string v;
    if (valueOf("style:", true, v)) {
        any = true;
        // Single letters are looked for, so "bi" sets bold and italic. Attributes can add a style
        // but do not take away one that the default font already has.
        if (v.find('b') != std::string::npos) font.Bold = 1;
        if (v.find('i') != std::string::npos) font.Italic = 1;
        if (v.find('u') != std::string::npos) font.Underline = 1;
    }
    if (valueOf("script:", true, v)) {
        any = true;
        if (v.find("sub") != std::string::npos) font.Script = 2;
        if (v.find("super") != std::string::npos) font.Script = 1;
    }
    if (valueOf("color:", true, v)) {
        any = true;
        if (!v.empty() && v[0] == '$') v.erase(0, 1);
        // The record holds a palette index, so the hexadecimal colour is replaced by the nearest
        // palette entry. A "$" in front is optional; an empty or non-hexadecimal value raises the
        // conversion error.
        font.Color = NearestPaletteIndex(int32_t(ToNumber(v, 16)));
    }
    if (valueOf("size:", true, v)) {
        any = true;
        font.Size = uint16_t(ToNumber(v));
    }
    if (valueOf("font:", false, v)) {
        any = true;
        // The font name is fetched without lowering, so it is stored with the case it was given
        // in.
        SetFontNameOfRecord(font, Utf8ToUtf16(v));
    }
    return any ? fonts.Commit() : defaultFont;
}

// Turns a spec such as "2-4(style:b);6-7(size:12)" into formatting runs, each a character position
// and a font number. An item gives two runs, 8 bytes in all: one that starts its font and one that
// returns to the default font. StringIndex relies on the 4 bytes per run to count them.
std::string BuildRichTextRuns(const std::string& spec, int defaultFont, TVirtualFontTable& fonts)
{
    std::string runs;
    // Font number 4 is skipped in the file, so the table's entry 4 is written as 5, entry 5 as 6,
    // and so on. Cell formats get the same shift when they are written.
    auto fileFont = [](int index) { return uint16_t(index > 3 ? index + 1 : index); };
    std::string text = Trimmed(spec) + ";";
    // An item ends at ");", which the added ";" guarantees for the last one as well. Text left
    // after the last such end is ignored, so a spec without any ")" gives no runs.
    for (size_t end; (end = text.find(");")) != std::string::npos;) {
        const std::string item = text.substr(0, end + 1);
        text.erase(0, end + 2);
        const size_t paren = item.find('(');
        const std::string positions = item.substr(0, paren);
        const std::string attributes = paren == std::string::npos ? std::string() : item.substr(paren + 1);
        const size_t dash = positions.find('-');
        const long first = ToNumber(positions.substr(0, dash));
        // A missing dash hands an empty text to ToNumber, so "5(style:b)" raises the conversion
        // error; a single character has to be given as "5-5".
        const long last = ToNumber(dash == std::string::npos ? std::string() : positions.substr(dash + 1));
        const int font = FontIndexForSpec(attributes, defaultFont, fonts);
        // Positions in the spec count from 1, in the file from 0. For "2-4" the font starts at 1
        // and the default font resumes at 4, which is the character after the last one covered.
        PutWord(runs, uint16_t(first - 1));
        PutWord(runs, fileFont(font));
        PutWord(runs, uint16_t(last));
        PutWord(runs, fileFont(defaultFont));
    }
    return runs;
}

// ---------------------------------------------------------------- output

// Records are collected in a buffer that goes to the stream in large blocks;
// a length written earlier is patched in the buffer or, once flushed, in the
// stream itself.
class TXLSWriter::TOutput {
public:
    // The stream position at the start becomes the base, so offsets count from the first byte of
    // the workbook even when the stream already holds something.
    explicit TOutput(TStream& stream) : stream_(stream), base_(stream.GetPosition()) {}
    ~TOutput() = default;

    // Where the next byte will land, counting flushed and buffered bytes. It stays right for code
    // that appends to Buffer() directly, as WriteSST does.
    uint64_t Offset() const { return flushed_ + buffer_.size(); }
    std::string& Buffer() { return buffer_; }

    // Data is not split here: the length goes into a 16-bit field as it is. WriteContinued and
    // WriteSST do the splitting.
    void Record(uint16_t type, std::string_view data)
    {
        PutWord(buffer_, type);
        PutWord(buffer_, uint16_t(data.size()));
        buffer_.append(data);
        if (buffer_.size() >= kFlushSize) Flush();
    }
    void Raw(std::string_view bytes)
    {
        buffer_.append(bytes);
        if (buffer_.size() >= kFlushSize) Flush();
    }
    // Bytes are laid out low first by hand, so the result does not depend on the byte order of the
    // machine.
    void PatchWord(uint64_t offset, uint16_t value)
    {
        char bytes[2] = {char(value & 0xFF), char(value >> 8)};
        Patch(offset, bytes, 2);
    }
    void PatchDWord(uint64_t offset, uint32_t value)
    {
        char bytes[4] = {char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF), char(value >> 24)};
        Patch(offset, bytes, 4);
    }
    void Flush()
    {
        // Has to be called at the end of the output as well, since the destructor does not write
        // what is still buffered.
        if (buffer_.empty()) return;
        if (stream_.Write(buffer_.data(), buffer_.size()) != buffer_.size())
            throw ECFileError(cfErrCreateStream, "the workbook stream refused bytes");
        flushed_ += buffer_.size();
        buffer_.clear();
    }

private:
    void Patch(uint64_t offset, const char* bytes, size_t count)
    {
        // A field lies wholly in the buffer or wholly in the stream, because Flush empties the
        // whole buffer and runs only after complete appends. A patch therefore never has to be
        // divided.
        if (offset >= flushed_) {
            std::memcpy(buffer_.data() + (offset - flushed_), bytes, count);
            return;
        }
        // The old position is restored after the patch; otherwise the next flush would overwrite
        // the bytes behind the patched field.
        const int64_t end = stream_.GetPosition();
        stream_.Seek(int64_t(base_ + offset), 0);
        stream_.Write(bytes, count);
        stream_.Seek(end, 0);
    }

    TStream& stream_;
    int64_t base_;
    uint64_t flushed_ = 0;
    std::string buffer_;
};

// The work file of the cells written out before the save, appended to
// through a stream of its own.
struct TXLSWriter::TWrittenOut {
    // Append-only: Read returns nothing, and Seek moves nothing and answers the size so far. That
    // is enough for cell records, which are appended and not patched afterwards.
    class TFileStream : public TStream {
    public:
        explicit TFileStream(int fd) : fd_(fd) {}
        size_t Read(void*, size_t) override { return 0; }
        size_t Write(const void* buffer, size_t count) override
        {
            size_t done = 0;
            while (done < count) {
                // write may take fewer bytes than asked for, so the loop goes on from what is
                // done. An interrupted call is repeated; a result of 0 counts as a failure, so the
                // loop cannot spin without progress.
                const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) throw ECFileError(cfErrCreateStream, "the cells' work file: " + SysErrorMessage(errno));
                done += size_t(n);
            }
            size_ += int64_t(count);
            return count;
        }
        int64_t Seek(int64_t, int) override { return size_; }

    private:
        int fd_;
        int64_t size_ = 0;
    };

    TWrittenOut() : File(CreateUnnamedFile(GetTempFolder() + "cells")), Stream(File.Fd), Out(Stream) {}
    ~TWrittenOut() { DiscardUnnamedFile(File); }

    // The order of these three members matters: they are constructed as declared, and the stream
    // needs the file's descriptor, the output needs the stream.
    TUnnamedFile File;
    TFileStream Stream;
    TOutput Out;
    // Also feeds the progress step in WriteWorkbook and tells WriteSheet whether there is anything
    // to copy from the work file.
    uint64_t Cells = 0;
    // Not cleared again for this work file: later cells have to come after the one that stopped,
    // so they stay in the sheet with it.
    bool Stopped = false;  // a cell that must stay in the sheet came
    // The cells' bounds, valid when Cells > 0.
    uint16_t FirstRow = 0xFFFF, LastRow = 0;
    // The first bounds start at the highest value and the last ones at zero, so the minimum and
    // maximum with the first cell set all four.
    uint8_t FirstCol = 0xFF, LastCol = 0;
};

// ---------------------------------------------------------------- writer

TXLSWriter::TXLSWriter(TXLSFile& file) : TXLSWriter(file.Workbook(), file.LoadedFromFile) {}

// Defined here because TWrittenOut is a complete type only in this file, and destroying
// writtenOut_ needs the complete type.
TXLSWriter::~TXLSWriter() = default;

// Carried content counts only for a workbook loaded from a file. Without it, cell format indexes
// shift by 21, the number of fixed formats WriteGlobals writes first (15 + 1 + 5); with it they
// keep the numbering of the file.
TXLSWriter::TXLSWriter(TWorkbook& workbook, bool loadedFromFile)
    : workbook_(workbook),
      carried_(loadedFromFile ? workbook.Carried() : nullptr),
      xfOffset_(carried_ ? 0 : 21)
{
}

void TXLSWriter::ReportProgress()
{
    // Adding step_ once per cell accumulates rounding errors, so the value is held between 0 and 1
    // before the handler sees it.
    if (OnProgress) OnProgress(std::clamp(progress_, 0.0, 1.0));
}

uint16_t TXLSWriter::FileXF(int index) const
{
    // Turns a format index of the model into the one in the file. A replacement chosen by
    // MapStyleFormats wins; otherwise the offset is added, so in a new workbook format 3 is
    // written as 24. Replacements need no shift, as the map is filled just for carried workbooks,
    // whose offset is 0.
    if (size_t(index) < xfMap_.size() && xfMap_[size_t(index)] >= 0) return uint16_t(xfMap_[size_t(index)]);
    return uint16_t(index + xfOffset_);
}

// A workbook read from a file starts with its style formats (style records
// point at them); an item still on one of them (a new cell that no setter
// changed) is written with the matching cell format instead.
void TXLSWriter::MapStyleFormats()
{
    // Must run before the new format records and the sheets are written: the formats committed
    // here go out with WriteNewTableRecords, and the sheets look up the map through FileXF.
    xfMap_.clear();
    TVirtualXFTable& xfs = workbook_.XFs();
    // One entry per format: -1 not looked at yet, 0 a cell format, 1 a style format. This saves
    // reading the format record again for every cell that shares it. Formats committed during the
    // pass lie beyond this table and are left as they are.
    std::vector<int8_t> isStyle(size_t(xfs.GetCount()), -1);
    auto check = [&](int index) {
        if (index < 0 || index >= int(isStyle.size())) return;
        int8_t& known = isStyle[size_t(index)];
        if (known < 0) known = xfs.Record(index).Style ? 1 : 0;
        if (!known) return;
        // The map grows only as far as the highest style format in use. FileXF treats -1 and
        // indexes past the end alike, as not replaced.
        if (xfMap_.size() <= size_t(index)) xfMap_.resize(size_t(index) + 1, -1);
        if (xfMap_[size_t(index)] >= 0) return;
        xfs.Edit(index).Style = 0;
        xfMap_[size_t(index)] = xfs.Commit();
    };
    for (int s = 0; s < workbook_.Sheets().GetCount(); ++s) {
        TSheet& sheet = workbook_.Sheets().GetItem(s);
        // A carried sheet goes back as its original bytes, which already hold the format numbers
        // of the file.
        if (sheet.Carried()) continue;
        for (int i = 0; i < sheet.Cells().GetCount(); ++i) check(sheet.Cells().Items(i).CellFormatIndex());
        for (int i = 0; i < sheet.Rows().GetCount(); ++i) check(sheet.Rows().Items(i).CellFormatIndex());
        for (int i = 0; i < sheet.Columns().GetCount(); ++i) check(sheet.Columns().Items(i).CellFormatIndex());
    }
}

// A record longer than a record may be goes on in CONTINUE records; a
// string's continuation repeats its form byte.
void TXLSWriter::WriteContinued(TOutput& out, uint16_t type, const std::string& data, bool compressed)
{
    if (data.size() <= kMaxRecordData) {
        out.Record(type, data);
        return;
    }
    // Three bytes, the length and the form byte, come before the characters. With 8224 bytes, 8221
    // would be left for them, which is odd, so wide text is cut at 8223 and the first record ends
    // after 4110 whole characters.
    size_t first = kMaxRecordData;
    if (!compressed && (first - 3) % 2) --first;
    out.Record(type, std::string_view(data).substr(0, first));
    for (size_t at = first; at < data.size();) {
        // One byte is kept free for the repeated form byte, which leaves 8223, or 8222 for wide
        // text. What remains of wide text is an even number of bytes, so rounding down cannot
        // leave an empty piece.
        size_t piece = std::min(data.size() - at, kMaxRecordData - 1);
        if (!compressed && piece % 2) --piece;
        std::string cont(1, char(compressed ? 0 : 1));
        cont.append(data, at, piece);
        out.Record(0x003C, cont);
        at += piece;
    }
}

void TXLSWriter::Save(TCFile& file)
{
    // Streams beside "Workbook" that a read workbook had go back unchanged.
    if (carried_) {
        for (const auto& [name, bytes] : carried_->Streams) {
            TCFileStream& kept = file.Root().CreateStream(name);
            if (!kept.WriteBuffer(bytes.data(), bytes.size()) && !bytes.empty())
                throw ECFileError(cfErrCreateStream, "the stream '" + name + "' refused bytes");
        }
    }
    // The name and the stream come from the compound file; all offsets written into the records
    // count from the start of this stream.
    TCFileStream& stream = file.Root().CreateStream("Workbook");
    WriteWorkbook(stream);
    const int64_t size = stream.GetSize();
    // Fills the stream with zeros to a whole number of 512-byte blocks: 1000 bytes get 24 more.
    // This comes after all records are written and patched, so it moves none of the stored
    // offsets.
    if (size % 512 != 0) {
        const std::string zeros(size_t(512 - size % 512), '\0');
        stream.Seek(0, 2);
        if (!stream.WriteBuffer(zeros.data(), zeros.size()))
            throw ECFileError(cfErrCreateStream, "the workbook stream refused its padding");
    }
}

void TXLSWriter::SaveToFile(const std::string& fileName)
{
    // Commit comes last, so an exception during Save leaves this function before the storage is
    // committed.
    TCFile file(TCFile::cfCreate, fileName);
    Save(file);
    file.Root().Commit();
}

void TXLSWriter::SaveToStream(TStream& stream)
{
    // The compound file is built in memory first, so the target stream receives nothing when Save
    // throws.
    TCFile file(TCFile::cfMemory, std::string());
    Save(file);
    file.SaveToStream(stream);
}

void TXLSWriter::WriteWorkbook(TStream& stream)
{
    progress_ = 0;
    ReportProgress();
    // A workbook needs at least one sheet; this is refused before any record is written.
    if (workbook_.Sheets().GetCount() == 0) throw EXLSError(xlsErrNoSheets);
    // Names are taken once, in sheet order. Formulas, the sheet list and error messages use this
    // copy by position.
    sheetNames_.clear();
    for (int i = 0; i < workbook_.Sheets().GetCount(); ++i) sheetNames_.push_back(workbook_.Sheets().GetItem(i).Name());
    // Fills sheetMap_ and replaces_, on which the carried records and SheetSelected depend, and
    // refuses content that cannot be carried before the output exists.
    if (carried_) PrepareCarried();
    // Runs on success and on an exception alike. From here on a save uses up the string table and
    // the work file, so the next WriteOutCells starts with fresh ones.
    struct TCleanup {
        TXLSWriter& w;
        ~TCleanup()
        {
            w.stringIndexes_.clear();
            w.ResetStrings();
            w.writtenOut_.reset();
        }
    } cleanup{*this};

    // Has to come before the globals: they contain the string table, and rich text can commit new
    // fonts that must be there when the font records are written.
    BuildStrings();
    progress_ = 0.06;
    TOutput out(stream);
    if (carried_) WriteCarriedGlobals(out);
    else WriteGlobals(out);
    progress_ = 0.1;
    ReportProgress();
    size_t cells = writtenOut_ ? size_t(writtenOut_->Cells) : 0;
    for (int i = 0; i < workbook_.Sheets().GetCount(); ++i) cells += size_t(workbook_.Sheets().GetItem(i).Cells().GetCount());
    // Cells share the stretch from 0.1 to 0.9, so with 400 cells each one adds 0.002. Without
    // cells the step is 0, which avoids dividing by zero.
    step_ = cells > 0 ? (0.9 - 0.1) / double(cells) : 0;
    for (int i = 0; i < workbook_.Sheets().GetCount(); ++i) {
        if (workbook_.Sheets().GetItem(i).Carried()) WriteCarriedSheet(out, i);
        else WriteSheet(out, i);
    }
    // The rest in the buffer is usually below the flush threshold and would be lost without this
    // call.
    out.Flush();
    progress_ = 1.0;
    ReportProgress();
}

void TXLSWriter::ResetStrings()
{
    // New strings are numbered behind those of the file read, so the indexes inside carried sheets
    // stay valid. With 100 strings kept, the first new one gets index 100.
    sstBase_ = carried_ ? uint32_t(carried_->SharedStrings.size()) : 0;
    newStringUses_ = 0;
    richEntries_.clear();
    sst_.clear();
    stringEntry_.clear();
    wideEntry_.clear();
}

uint32_t TXLSWriter::StringIndex(const TCell& cell)
{
    // The pool holds each text once, so a text's entry is built once per
    // form: 8-bit texts are compressed when every character is below 256,
    // which leaves them different from the wide form of the same text; an
    // 8-bit text that cannot be compressed is the same entry as its wide
    // form. Entries with rich-text runs are found by their bytes.
    constexpr uint32_t kNone = UINT32_MAX;
    // The tables are indexed by text id of the string pool. The pool can have grown since the last
    // call, for example between two calls of WriteOutCells, so new ids are added as not yet built.
    const TFormatContext& ctx = workbook_.Context();
    if (stringEntry_.size() < ctx.Strings->Count()) {
        stringEntry_.resize(ctx.Strings->Count(), kNone);
        wideEntry_.resize(ctx.Strings->Count(), kNone);
    }
    auto add = [this](std::string entry) {
        sst_.push_back(std::move(entry));
        return uint32_t(sstBase_ + sst_.size() - 1);
    };
    const TCellValueKind kind = cell.ValueKind();
    // Counted before any early return, because the table records how often strings are used and
    // not just how many there are.
    ++newStringUses_;
    const uint32_t id = cell.TextId();
    const std::string rich = cell.HasProperties() ? cell.GetRichText() : std::string();
    std::vector<uint32_t>& known = kind == TCellValueKind::String ? stringEntry_ : wideEntry_;
    // The memory per text id holds plain entries only. Rich text has to be built each time, since
    // the same text may carry different runs.
    if (rich.empty() && known[id] != kNone) return known[id];
    bool compressible = false;
    const std::u16string units = Units(ctx.Strings->Get(id), compressible);
    const bool compressed = kind == TCellValueKind::String && compressible;
    // An 8-bit text with a character from 256 up needs the wide form, so it takes the wide entry
    // if one is there and remembers it under its own kind.
    if (rich.empty() && !compressed && wideEntry_[id] != kNone) return known[id] = wideEntry_[id];
    // Layout: number of characters (2 bytes), form byte, number of runs if there are any (2
    // bytes), characters, runs. The plain text "Hi" in compressed form is 02 00 00 48 69.
    std::string entry;
    entry.reserve(5 + units.size() * (compressed ? 1 : 2));
    PutWord(entry, uint16_t(units.size()));
    std::string runs;
    if (!rich.empty()) runs = BuildRichTextRuns(rich, cell.GetFontIndex(), *ctx.Fonts);
    // Bit 0 marks wide characters, and 0x08 says that formatting runs follow. WriteSST reads both
    // back to find where the characters end.
    entry += char((compressed ? 0 : 1) | (runs.empty() ? 0 : 0x08));
    if (!runs.empty()) PutWord(entry, uint16_t(runs.size() / 4));
    if (compressed) {
        for (char16_t u : units) entry += char(u);
    } else {
        for (char16_t u : units) PutWord(entry, uint16_t(u));
    }
    entry += runs;
    if (!rich.empty()) {
        if (auto it = richEntries_.find(entry); it != richEntries_.end()) return it->second;
        const uint32_t index = add(std::move(entry));
        // The entry has been moved into sst_, so the key is taken from there and not from the
        // emptied local string.
        richEntries_.emplace(sst_.back(), index);
        return index;
    }
    const uint32_t index = add(std::move(entry));
    known[id] = index;
    // A wide entry is remembered for both kinds, so the same text in a later cell of the other
    // kind does not get a second entry when it needs the wide form.
    if (!compressed) wideEntry_[id] = index;
    return index;
}

void TXLSWriter::BuildStrings()
{
    // Cells written out earlier took their entries first, in the order
    // the table has without them.
    if (!writtenOut_) ResetStrings();
    // One list per sheet, parallel to its cells; WriteSheet reads it by the same cell number, so
    // the cells must not change in between. Cells without text hold 0, which WriteCell does not
    // use, and carried sheets keep an empty list.
    stringIndexes_.assign(size_t(workbook_.Sheets().GetCount()), {});
    for (int s = 0; s < workbook_.Sheets().GetCount(); ++s) {
        if (workbook_.Sheets().GetItem(s).Carried()) continue;
        TCells& cells = workbook_.Sheets().GetItem(s).Cells();
        std::vector<uint32_t>& indexes = stringIndexes_[size_t(s)];
        indexes.assign(size_t(cells.GetCount()), 0);
        for (int c = 0; c < cells.GetCount(); ++c) {
            const TCellValueKind kind = cells.Items(c).ValueKind();
            if (kind == TCellValueKind::String || kind == TCellValueKind::WideString)
                indexes[size_t(c)] = StringIndex(cells.Items(c));
        }
    }
}

// Writes leading cells of the first sheet to the work file and drops them from the model. It can
// be called again as cells are added; each call goes on where the last one ended.
void TXLSWriter::WriteOutCells()
{
    if (carried_ || workbook_.Sheets().GetCount() == 0) return;
    // The string table is cleared when the work file is started and not on later calls, because
    // records already written refer to its indexes.
    if (!writtenOut_) {
        ResetStrings();
        writtenOut_ = std::make_unique<TWrittenOut>();
    }
    TWrittenOut& w = *writtenOut_;
    if (w.Stopped) return;
    TSheet& sheet = workbook_.Sheets().GetItem(0);
    TCells& cells = sheet.Cells();
    int count = 0;
    for (; count < cells.GetCount(); ++count) {
        TCell& cell = cells.Items(count);
        // A cell with properties can hold a formula, which needs the sheet names that
        // WriteWorkbook collects, or a hyperlink, which WriteSheet writes from the cell list. So
        // it has to stay in the sheet.
        if (cell.HasProperties()) {
            w.Stopped = true;
            break;
        }
        const TCellValueKind kind = cell.ValueKind();
        const bool text = kind == TCellValueKind::String || kind == TCellValueKind::WideString;
        WriteCell(w.Out, sheet, cell, text ? StringIndex(cell) : 0);
        w.FirstRow = std::min(w.FirstRow, cell.Row());
        w.LastRow = std::max(w.LastRow, cell.Row());
        w.FirstCol = std::min(w.FirstCol, uint8_t(cell.Col()));
        w.LastCol = std::max(w.LastCol, uint8_t(cell.Col()));
    }
    w.Out.Flush();
    w.Cells += uint64_t(count);
    // Cells leave the model only after the flush has succeeded, so a failed write throws while
    // this batch is still in the sheet.
    cells.DropFirst(count);
}

// Writes the workbook-wide records for a workbook that does not come from a file. Tables come
// before what refers to them: fonts and number formats before cell formats, those before styles,
// and the string table before any sheet.
void TXLSWriter::WriteGlobals(TOutput& out)
{
    std::string d;
    const int sheets = workbook_.Sheets().GetCount();
    auto rec = [&](uint16_t type, const std::string& data) { out.Record(type, data); };
    auto word = [](uint16_t v) {
        std::string s;
        PutWord(s, v);
        return s;
    };

    d.clear();
    // WriteSheet opens with the same record; only the second word differs, 5 here for the globals
    // and 0x10 for a sheet.
    PutWord(d, 0x0600);
    PutWord(d, 0x0005);
    PutWord(d, 0x1846);
    PutWord(d, 0);
    rec(0x0809, d);
    rec(0x00E1, word(0x04B0));
    rec(0x00C1, "");
    rec(0x00E2, "");
    rec(0x01C0, "");
    rec(0x0161, word(0));
    d.clear();
    for (int i = 0; i < sheets; ++i) PutWord(d, uint16_t(i));
    rec(0x013D, d);
    static const unsigned char kWindow1[18] = {0x68, 0x01, 0x0F, 0x00, 0x4C, 0x2C, 0x8B, 0x1A, 0x38,
                                               0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x58, 0x02};
    rec(0x003D, std::string(reinterpret_cast<const char*>(kWindow1), 18));
    rec(0x008D, word(0));
    rec(0x0022, word(0));
    rec(0x0019, word(0));
    rec(0x0012, word(0));

    TVirtualFontTable& fonts = workbook_.Fonts();
    // Written in table order without a gap, although references to them skip number 4: the table's
    // fifth font is referred to as 5.
    for (int i = 0; i < fonts.GetCount(); ++i) rec(0x0031, FontRecordToBiff(fonts.Record(i)));

    TFormatStrings& formats = workbook_.Formats();
    // The first 36 entries of the table get no record. Cell formats can still use them, because
    // they refer to a number format by its id and not by its place in this list.
    for (int i = 36; i < formats.GetCount(); ++i) {
        const TNumberFormat f = formats.GetItem(i);
        const std::u16string units = Utf8ToUtf16(f.Text);
        d.clear();
        PutWord(d, f.Id);
        PutWord(d, uint16_t(units.size()));
        d += char(0x01);
        for (char16_t u : units) PutWord(d, uint16_t(u));
        rec(0x041E, d);
    }

    {
        static const unsigned char kStyleXF[20] = {0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x20};
        static const unsigned char kCellXF[20] = {0, 0, 0, 0, 0x01, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x20};
        // These 15 records, the one after them and the 5 of the loop below make the 21 that
        // xfOffset_ counts. Adding or removing one here without changing that offset would shift
        // the format of every cell.
        for (int i = 0; i < 15; ++i) rec(0x00E0, std::string(reinterpret_cast<const char*>(kStyleXF), 20));
        rec(0x00E0, std::string(reinterpret_cast<const char*>(kCellXF), 20));
        for (uint8_t id : {0x2C, 0x2A, 0x09, 0x2B, 0x29}) {
            unsigned char x[20] = {1, 0, id, 0, 0xF5, 0xFF, 0x20, 0, 0, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x20};
            rec(0x00E0, std::string(reinterpret_cast<const char*>(x), 20));
        }
    }
    TVirtualXFTable& xfs = workbook_.XFs();
    for (int i = 0; i < xfs.GetCount(); ++i) {
        // Works on a copy, so the model keeps its own numbering: the font gets the shift past
        // number 4, and the number format changes from a table position to its id.
        TXFRecord x = xfs.Record(i);
        if (x.FontIndex >= 4) ++x.FontIndex;
        x.NumberFormat = formats.GetItem(x.NumberFormat).Id;
        rec(0x00E0, XFRecordToBiff(x));
    }

    static const unsigned char kStyles[6][4] = {{0x10, 0x80, 0x04, 0xFF}, {0x11, 0x80, 0x07, 0xFF},
                                                {0x00, 0x80, 0x00, 0xFF}, {0x12, 0x80, 0x05, 0xFF},
                                                {0x13, 0x80, 0x03, 0xFF}, {0x14, 0x80, 0x06, 0xFF}};
    for (const auto& style : kStyles) rec(0x0293, std::string(reinterpret_cast<const char*>(style), 4));

    // Leaves the sheet offsets open; WriteSheet fills each one in once the position of the sheet
    // is known.
    WriteBoundSheets(out);

    d.clear();
    PutWord(d, uint16_t(sheets));
    PutWord(d, 0x0401);
    rec(0x01AE, d);
    d.clear();
    // One entry per sheet, each for book 0 with the same first and last sheet, so reference number
    // i means sheet i alone.
    PutWord(d, uint16_t(sheets));
    for (int i = 0; i < sheets; ++i) {
        PutWord(d, 0);
        PutWord(d, uint16_t(i));
        PutWord(d, uint16_t(i));
    }
    rec(0x0017, d);

    // Built-in names first (print areas, then print titles), then named ranges.
    for (int i = 0; i < sheets; ++i) {
        TPageSetup& setup = workbook_.Sheets().GetItem(i).PageSetup();
        if (!setup.PrintArea.IsEmpty())
            rec(0x0018, RequireCodec().NameRecordBody(setup.PrintArea, std::string(1, '\x06'), i, true));
        if (setup.HasPrintTitles()) {
            // Title rows span columns 0 to 255 and title columns span rows 0 to 65535. A negative
            // bound means that direction is not set; with both set, the name covers two areas.
            TRangeRects titles;
            if (setup.PrintTitleFirstRow >= 0 && setup.PrintTitleLastRow >= 0)
                titles.Add(uint16_t(setup.PrintTitleFirstRow), uint16_t(setup.PrintTitleLastRow), 0, 255);
            if (setup.PrintTitleFirstCol >= 0 && setup.PrintTitleLastCol >= 0)
                titles.Add(0, 65535, uint8_t(setup.PrintTitleFirstCol), uint8_t(setup.PrintTitleLastCol));
            rec(0x0018, RequireCodec().NameRecordBody(titles, std::string(1, '\x07'), i, true));
        }
    }
    // Collected while the named ranges are written, since the drawing group is shared by all
    // sheets and goes out once, if at least one sheet has a picture.
    bool pictures = false;
    for (int i = 0; i < sheets; ++i) {
        TSheet& sheet = workbook_.Sheets().GetItem(i);
        pictures = pictures || sheet.Images().GetCount() > 0;
        for (int r = 0; r < sheet.Ranges().GetCount(); ++r) {
            TRange& range = sheet.Ranges().GetItem(r);
            if (!range.Name().empty()) rec(0x0018, RequireCodec().NameRecordBody(range, range.Name(), i, false));
        }
    }
    if (pictures) out.Raw(RequireCodec().DrawingGroupRecords(workbook_));

    WriteSST(out);
    rec(0x00FF, word(0));
    rec(0x000A, "");
}

// ---------------------------------------------------------------- carried workbooks

namespace {

// The bytes are cast to unsigned first, as a signed char from 0x80 up would spread its sign into
// the high byte. No bounds are checked here; callers make sure that both bytes exist.
uint16_t WordOf(std::string_view data, size_t at)
{
    return uint16_t(uint8_t(data[at]) | uint8_t(data[at + 1]) << 8);
}

void SetWord(std::string& data, size_t at, uint16_t value)
{
    data[at] = char(value & 0xFF);
    data[at + 1] = char(value >> 8);
}

// Only builds the exception; the caller has to throw it.
EXLSError CannotCarry(const std::string& what) { return EXLSError(xlsErrUnsupportedContent, {what}); }

// The SUPBOOK that stands for this workbook (its sheet count and 0x0401).
bool IsInternalSupBook(const TCarriedRecord& record)
{
    return record.Type == 0x01AE && record.Data.size() == 4 && WordOf(record.Data, 2) == 0x0401;
}

}  // namespace

// Asked only for sheets written from the model. A carried sheet keeps the selection stored in its
// own bytes. A new workbook selects its first sheet.
bool TXLSWriter::SheetSelected(int sheetIndex) const
{
    if (!carried_) return sheetIndex == 0;
    // A sheet that takes a deleted sheet's name takes its tab selection.
    const TCarriedSheet* replaced = replaces_[size_t(sheetIndex)];
    return replaced && replaced->Selected;
}

// Checks what cannot be written back and works out where the sheets of the
// file read are now, before anything is written.
void TXLSWriter::PrepareCarried()
{
    const TSheets& sheets = workbook_.Sheets();
    // Indexed by the sheet number in the file read, giving the position now, or -1 for a sheet
    // that is gone. replaces_ runs the other way: from the position now to the deleted sheet whose
    // name was taken, or null.
    sheetMap_.assign(size_t(carried_->SheetCount), -1);
    replaces_.assign(size_t(sheets.GetCount()), nullptr);
    for (int i = 0; i < sheets.GetCount(); ++i) {
        TSheet& sheet = sheets.GetItem(i);
        if (const TCarriedSheet* read = sheet.Carried()) {
            // A carried sheet goes back as the bytes that were read, so changes made to it in the
            // model would be lost without notice.
            if (sheet.ChangedSinceRead())
                throw CannotCarry(Format("changes to the sheet '%s' read from the file", {sheet.Name()}));
            sheetMap_[size_t(read->Index)] = i;
            continue;
        }
        // These need records numbered across the workbook (NAME, the drawing group).
        for (int r = 0; r < sheet.Ranges().GetCount(); ++r)
            if (!sheet.Ranges().GetItem(r).Name().empty())
                throw CannotCarry(Format("names on the new sheet '%s'", {sheet.Name()}));
        if (!sheet.PageSetup().PrintArea.IsEmpty() || sheet.PageSetup().HasPrintTitles())
            throw CannotCarry(Format("a print area or print titles on the new sheet '%s'", {sheet.Name()}));
        if (sheet.Images().GetCount() > 0) throw CannotCarry(Format("pictures on the new sheet '%s'", {sheet.Name()}));
        for (const auto& removed : carried_->Removed)
            if (Utf8SameText(removed->Name, sheet.Name())) {
                replaces_[size_t(i)] = removed.get();
                // The new sheet takes over the number of the deleted one, so references to the old
                // sheet lead to the new one of the same name.
                sheetMap_[size_t(removed->Index)] = i;
            }
    }
    // References to sheets: a range of sheets must keep its members.
    int book = -1, internalBook = -1;
    // Runs after sheetMap_ is complete, because the references are checked against it.
    const std::vector<TCarriedRecord>& records = carried_->Records;
    for (size_t i = 0; i < records.size(); ++i) {
        const TCarriedRecord& r = records[i];
        if (r.Type == 0x01AE) {
            ++book;
            // Supporting books are numbered by their order, from 0. The number of the one for this
            // workbook tells which sheet references are its own.
            if (IsInternalSupBook(r)) internalBook = book;
        } else if (r.Type == 0x0017 || r.Type == 0x0018) {
            // A list of references so long that it goes on in a CONTINUE
            // record is not renumbered.
            if (i + 1 < records.size() && records[i + 1].Type == 0x003C && !carried_->Removed.empty())
                throw CannotCarry("a list of sheet references longer than one record");
            // Called for its checks alone; the result is dropped and made again when the record is
            // written. A reference that cannot be kept thus stops the save before the first record
            // is written.
            RemapCarried(r, internalBook);
        }
    }
}

// The record with the sheet numbers of the file read turned into the
// sheets' positions now.
std::string TXLSWriter::RemapCarried(const TCarriedRecord& record, int internalBook) const
{
    std::string data = record.Data;
    const int count = int(sheetMap_.size());
    // Deleted sheets are searched first, since they may have no position now and then no entry in
    // sheetNames_.
    auto sheetName = [&](int index) {
        for (const auto& removed : carried_->Removed)
            if (removed->Index == index) return removed->Name;
        return sheetNames_[size_t(sheetMap_[size_t(index)])];
    };
    switch (record.Type) {
    case 0x0017:  // EXTERNSHEET: supporting book, first and last sheet
        // The first word is the number of entries; each entry has 6 bytes. A trailing piece
        // shorter than that is left as it is.
        for (size_t at = 2; at + 6 <= data.size(); at += 6) {
            // Sheet numbers that belong to another workbook do not change with the sheets here.
            if (WordOf(data, at) != internalBook) continue;
            const int first = WordOf(data, at + 2), last = WordOf(data, at + 4);
            // 0xFFFE and 0xFFFF stand for the workbook and a deleted sheet.
            if (first >= count || last >= count || first > last) continue;
            // The sheets must still follow one another. With sheet 1 of 0 to 3 deleted, the map is
            // 0, -1, 1, 2: the range 2 to 3 becomes 1 to 2, while 0 to 2 is refused.
            for (int k = first; k <= last; ++k)
                if (sheetMap_[size_t(k)] < 0 || sheetMap_[size_t(k)] != sheetMap_[size_t(first)] + (k - first))
                    throw CannotCarry(Format("a reference to the range of sheets from '%s' to '%s' that the "
                                             "deleted sheet would split",
                                             {sheetName(first), sheetName(last)}));
            SetWord(data, at + 2, uint16_t(sheetMap_[size_t(first)]));
            SetWord(data, at + 4, uint16_t(sheetMap_[size_t(last)]));
        }
        break;
    case 0x0018: {  // NAME: the sheet it belongs to, from 1 (0: the workbook)
        if (data.size() < 10) break;
        const int scope = WordOf(data, 8);
        if (scope == 0 || scope > count) break;
        if (sheetMap_[size_t(scope - 1)] < 0)
            throw CannotCarry(Format("names of the deleted sheet '%s'", {sheetName(scope - 1)}));
        // The number counts from 1, so it is lowered for the lookup and raised again: scope 3,
        // with that sheet now at position 1, becomes 2.
        SetWord(data, 8, uint16_t(sheetMap_[size_t(scope - 1)] + 1));
        break;
    }
    case 0x003D:  // WINDOW1: the active sheet and the first tab shown
        if (data.size() < 14) break;
        for (size_t at : {size_t(10), size_t(12)}) {
            const int index = WordOf(data, at);
            // A sheet that is gone, or a number outside the file's sheets, falls back to the first
            // sheet.
            SetWord(data, at, uint16_t(index < count && sheetMap_[size_t(index)] >= 0 ? sheetMap_[size_t(index)] : 0));
        }
        break;
    case 0x013D: {  // TABID: one id per sheet, in sheet order
        // Sheets of the file keep their ids, and new ones get ids above the highest. With ids 1,
        // 2, 3, the second sheet deleted and one added at the end, the list becomes 1, 3, 4.
        uint16_t highest = 0;
        for (size_t at = 0; at + 2 <= data.size(); at += 2) highest = std::max(highest, WordOf(data, at));
        data.clear();
        for (int i = 0; i < workbook_.Sheets().GetCount(); ++i) {
            const TCarriedSheet* read = workbook_.Sheets().GetItem(i).Carried();
            // A new sheet gets a place past the end of the old list on purpose, so the test below
            // fails and it draws a fresh id. A carried sheet for which the list is too short gets
            // one as well.
            const size_t at = read ? size_t(read->Index) * 2 : record.Data.size();
            PutWord(data, at + 2 <= record.Data.size() ? WordOf(record.Data, at) : ++highest);
        }
        break;
    }
    case 0x01AE:  // SUPBOOK of this workbook: its sheet count
        if (IsInternalSupBook(record)) SetWord(data, 0, uint16_t(workbook_.Sheets().GetCount()));
        break;
    default:
        break;
    }
    return data;
}

void TXLSWriter::WriteBoundSheets(TOutput& out)
{
    const int sheets = workbook_.Sheets().GetCount();
    sheetOffsetFields_.assign(size_t(sheets), 0);
    for (int i = 0; i < sheets; ++i) {
        std::string d;
        if (const TCarriedSheet* read = workbook_.Sheets().GetItem(i).Carried()) {
            // The stored record still holds the offset of the file read; it is overwritten when
            // WriteCarriedSheet patches the field.
            d = read->BoundSheet;
        } else {
            const std::u16string name = Utf8ToUtf16(sheetNames_[size_t(i)]);
            PutDWord(d, 0);
            // A sheet that takes a deleted one's name keeps it hidden when it was.
            const TCarriedSheet* replaced = carried_ ? replaces_[size_t(i)] : nullptr;
            d += char(replaced && replaced->BoundSheet.size() > 4 ? replaced->BoundSheet[4] & 0x03 : 0);
            d += char(0);
            d += char(uint8_t(name.size()));
            d += char(0x01);
            for (char16_t u : name) PutWord(d, uint16_t(u));
        }
        // Taken before the record is added: the 4 skipped bytes are its type and length, and the
        // offset field is the first thing in its data.
        sheetOffsetFields_[size_t(i)] = out.Offset() + 4;
        out.Record(0x0085, d);
    }
}

// Fonts, number formats and cell formats the model added after the read.
void TXLSWriter::WriteNewTableRecords(TOutput& out, uint16_t type)
{
    // Starts at the counts of the file read, so the new entries follow the file's own and their
    // table positions are valid numbers without a shift of the list. Callers must place each kind
    // right after the last record of that kind.
    TFormatStrings& formats = workbook_.Formats();
    if (type == 0x0031) {
        TVirtualFontTable& fonts = workbook_.Fonts();
        for (int i = carried_->FontCount; i < fonts.GetCount(); ++i) out.Record(0x0031, FontRecordToBiff(fonts.Record(i)));
    } else if (type == 0x041E) {
        for (int i = carried_->FormatCount; i < formats.GetCount(); ++i) {
            const TNumberFormat f = formats.GetItem(i);
            const std::u16string units = Utf8ToUtf16(f.Text);
            std::string d;
            PutWord(d, f.Id);
            PutWord(d, uint16_t(units.size()));
            d += char(0x01);
            for (char16_t u : units) PutWord(d, uint16_t(u));
            out.Record(0x041E, d);
        }
    } else {
        TVirtualXFTable& xfs = workbook_.XFs();
        for (int i = carried_->XFCount; i < xfs.GetCount(); ++i) {
            TXFRecord x = xfs.Record(i);
            if (x.FontIndex >= 4) ++x.FontIndex;
            x.NumberFormat = formats.GetItem(x.NumberFormat).Id;
            out.Record(0x00E0, XFRecordToBiff(x));
        }
    }
}

// Replays the records of the file in their order, replacing the sheet list and string table,
// renumbering sheets and inserting new table entries at the right places.
void TXLSWriter::WriteCarriedGlobals(TOutput& out)
{
    const std::vector<TCarriedRecord>& records = carried_->Records;
    // Comes first because it can add cell formats, which must be in the table before the pass
    // below reaches the last format record.
    MapStyleFormats();
    // New table records go after the last of their kind; number formats
    // before the first cell format when the file has none.
    constexpr size_t kNone = SIZE_MAX;
    // The places are found in a pass of their own, as the last record of a kind is known only when
    // all have been seen.
    size_t lastFont = kNone, lastFormat = kNone, firstXF = kNone, lastXF = kNone;
    bool hasTable = false;
    for (size_t i = 0; i < records.size(); ++i) {
        switch (records[i].Type) {
        case 0x0031: lastFont = i; break;
        case 0x041E: lastFormat = i; break;
        case 0x00E0:
            if (firstXF == kNone) firstXF = i;
            lastXF = i;
            break;
        case 0x00FC: hasTable = true; break;
        default: break;
        }
    }
    // Sheet numbers change only when a sheet of the file went.
    const bool renumbered = !carried_->Removed.empty();
    int book = -1, internalBook = -1;
    bool sheetsWritten = false;
    auto writeTable = [&] {
        WriteSST(out);
        std::string d;
        // WriteSST has just filled sstPerBucket_ and sstBuckets_, so this index must be built
        // after it. Each bucket gives the position of its first string in the stream and in its
        // record.
        PutWord(d, uint16_t(sstPerBucket_));
        for (const auto& [position, offset] : sstBuckets_) {
            PutDWord(d, position);
            PutWord(d, offset);
            PutWord(d, 0);
        }
        out.Record(0x00FF, d);
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const TCarriedRecord& r = records[i];
        if (i == firstXF && lastFormat == kNone) WriteNewTableRecords(out, 0x041E);
        switch (r.Type) {
        case 0x0085:
            // The complete new list goes where the first sheet entry stood; the other old entries
            // are skipped, since the number of sheets may have changed.
            if (!sheetsWritten) WriteBoundSheets(out);
            sheetsWritten = true;
            break;
        case 0x00FC:
            writeTable();
            break;
        case 0x000A:
            // A file without strings gets its table before the end.
            if (!hasTable) writeTable();
            out.Record(r.Type, r.Data);
            break;
        case 0x01AE:
            ++book;
            if (IsInternalSupBook(r)) internalBook = book;
            // Renewed even when no sheet was deleted, because an added sheet alone changes the
            // count. The same holds for the list of sheet ids.
            out.Record(r.Type, RemapCarried(r, internalBook));
            break;
        case 0x013D:
            out.Record(r.Type, RemapCarried(r, internalBook));
            break;
        case 0x0017:
        case 0x0018:
        case 0x003D:
            out.Record(r.Type, renumbered ? RemapCarried(r, internalBook) : r.Data);
            break;
        default:
            out.Record(r.Type, r.Data);
            break;
        }
        // The three tests stand after the record itself is written, so new entries land directly
        // behind the last one of their kind.
        if (i == lastFont) WriteNewTableRecords(out, 0x0031);
        if (i == lastFormat) WriteNewTableRecords(out, 0x041E);
        if (i == lastXF) WriteNewTableRecords(out, 0x00E0);
    }
}

void TXLSWriter::WriteCarriedSheet(TOutput& out, int sheetIndex)
{
    const TCarriedSheet& read = *workbook_.Sheets().GetItem(sheetIndex).Carried();
    const uint64_t offset = out.Offset();
    out.PatchDWord(sheetOffsetFields_[size_t(sheetIndex)], uint32_t(offset));
    // When the sheet starts at its old offset, or holds no positions, its bytes are valid as they
    // are and need no copy.
    if (read.Pointers.empty() || offset == read.Offset) {
        out.Raw(read.Bytes);
        return;
    }
    // Stream positions inside the sheet move with it.
    std::string bytes = read.Bytes;
    for (uint32_t at : read.Pointers) {
        const uint32_t position = uint32_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 |
                                           uint8_t(bytes[at + 2]) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24);
        // Zero means that there is no position, so it must stay zero and not move with the sheet.
        if (position == 0) continue;
        // Unsigned arithmetic also covers a move towards the start: position 5000 in a sheet that
        // went from 4000 to 3500 becomes 4500.
        const uint32_t moved = uint32_t(position + (offset - read.Offset));
        for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char(moved >> (8 * k) & 0xFF);
    }
    out.Raw(bytes);
}

// Lays the strings straight into the output buffer. The length of a record is not known when it
// starts, so a zero is put there and patched when the record is closed.
void TXLSWriter::WriteSST(TOutput& out)
{
    static const std::vector<std::string> kNone;
    const std::vector<std::string>& read = carried_ ? carried_->SharedStrings : kNone;
    const uint32_t unique = uint32_t(read.size() + sst_.size());
    // Excel's bucket size: at least 8 strings, at most 128 buckets.
    sstPerBucket_ = std::max<uint32_t>(8, (unique + 127) / 128);
    // With 2000 strings a bucket holds 16, which gives 125 buckets; up to 1024 strings it holds 8.
    sstBuckets_.clear();
    std::string& buf = out.Buffer();
    PutWord(buf, 0x00FC);
    uint64_t lengthField = out.Offset();
    PutWord(buf, 0);
    PutDWord(buf, carried_ ? carried_->SharedStringUses + newStringUses_ : unique);
    PutDWord(buf, unique);
    // The two counts just written already take 8 bytes of this record.
    size_t recordSize = 8;
    auto writeEntry = [&](const std::string& entry, uint32_t number) {
        const uint8_t flags = uint8_t(entry[2]);
        const bool wide = flags & 0x01;
        // Besides the 3 fixed bytes, an entry may have a 2-byte number of runs and a 4-byte size
        // of further data. Entries built by StringIndex use only the first; those kept from a file
        // can have either.
        const size_t header = 3 + ((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0);
        const size_t charBytes = size_t(uint8_t(entry[0]) | uint8_t(entry[1]) << 8) * (wide ? 2 : 1);
        const size_t charsEnd = header + charBytes;
        // The header and the first character stay in one record.
        const size_t minimum = std::max<size_t>(4, header + 1);
        size_t written = 0;
        while (written < entry.size()) {
            const bool atStart = written == 0;
            // Opens a CONTINUE record when this one is full or has too little room: for a new
            // string its header and first character, for the rest of one 4 bytes. The old record's
            // length is patched before the new header is added.
            if (kMaxRecordData - recordSize < (atStart ? minimum : 4) || recordSize == kMaxRecordData) {
                out.PatchWord(lengthField, uint16_t(recordSize));
                PutWord(buf, 0x003C);
                lengthField = out.Offset();
                PutWord(buf, 0);
                recordSize = 0;
                // A record that goes on with the characters repeats their
                // form; one that goes on with the formatting runs does not.
                if (!atStart && written >= header && written < charsEnd) {
                    buf += char(wide ? 1 : 0);
                    recordSize = 1;
                }
            }
            // Noted after a possible switch to a new record, so it points at where the string
            // really begins. The second number includes the 4 header bytes: the very first string,
            // at data offset 8, gets 12.
            if (atStart && number % sstPerBucket_ == 0)
                sstBuckets_.emplace_back(uint32_t(out.Offset()), uint16_t(recordSize + 4));
            size_t piece = std::min(entry.size() - written, kMaxRecordData - recordSize);
            // Never end a piece inside a UTF-16 character.
            if (wide && written + piece < charsEnd && (written + piece - header) % 2 != 0) --piece;
            // Nor between the two halves of a character outside the BMP:
            // readers decode each piece on its own.
            if (wide && written + piece < charsEnd && piece > 2 && written + piece >= header + 2) {
                // Looks at the last whole unit of the piece. If it is the first half of a pair,
                // those 2 bytes are left for the next record.
                const size_t last = written + piece - 2;
                const unsigned unit = uint8_t(entry[last]) | uint8_t(entry[last + 1]) << 8;
                if (unit >= 0xD800 && unit <= 0xDBFF) piece -= 2;
            }
            buf.append(entry, written, piece);
            written += piece;
            recordSize += piece;
        }
        // Flushed only between strings. The record may go on afterwards; its final length is then
        // patched in the stream, which PatchWord handles by seeking back.
        if (buf.size() >= kFlushSize) {
            out.PatchWord(lengthField, uint16_t(recordSize));
            out.Flush();
        }
    };
    // The numbers run through both lists without a break, so they match the indexes StringIndex
    // gave out behind sstBase_.
    uint32_t number = 0;
    for (const std::string& entry : read) writeEntry(entry, number++);
    for (const std::string& entry : sst_) writeEntry(entry, number++);
    out.PatchWord(lengthField, uint16_t(recordSize));
}

void TXLSWriter::WriteSheet(TOutput& out, int sheetIndex)
{
    TSheet& sheet = workbook_.Sheets().GetItem(sheetIndex);
    // Done before the first record of the sheet, while the output offset is still its start.
    out.PatchDWord(sheetOffsetFields_[size_t(sheetIndex)], uint32_t(out.Offset()));
    std::string d;
    auto rec = [&](uint16_t type, const std::string& data) { out.Record(type, data); };
    auto word = [](uint16_t v) {
        std::string s;
        PutWord(s, v);
        return s;
    };
    auto dbl = [](double v) {
        std::string s;
        PutDouble(s, v);
        return s;
    };

    PutWord(d, 0x0600);
    PutWord(d, 0x0010);
    PutWord(d, 0x1846);
    PutWord(d, 0);
    rec(0x0809, d);
    d.clear();
    PutDWord(d, 0);
    PutDWord(d, 0);
    PutDWord(d, 0xFFFF);
    PutDWord(d, 0);
    rec(0x020B, d);

    TCellCoords& breaks = sheet.PageBreaks();
    d.clear();
    PutWord(d, uint16_t(breaks.GetCount()));
    for (int i = 0; i < breaks.GetCount(); ++i) {
        // A break packs its row in the low 16 bits and its column in the 8 bits above, so
        // 0x00030010 is row 16 and column 3. This list takes the row part of each break, the next
        // one the column part.
        PutWord(d, uint16_t(breaks.GetItem(i) & 0xFFFF));
        PutWord(d, 0);
        PutWord(d, 255);
    }
    rec(0x001B, d);
    d.clear();
    PutWord(d, uint16_t(breaks.GetCount()));
    for (int i = 0; i < breaks.GetCount(); ++i) {
        PutWord(d, uint16_t((breaks.GetItem(i) >> 16) & 0xFF));
        PutWord(d, 0);
        PutWord(d, 0xFFFF);
    }
    rec(0x001A, d);

    const TPageSetup& ps = sheet.PageSetup();
    d.clear();
    PutWord(d, ps.PaperSize);
    PutWord(d, ps.Scale);
    PutWord(d, ps.FirstPageNumber);
    // With a fixed scale the fit sizes are written as 1. The flag 0x0100 further down is set in
    // the opposite case and tells which of the two counts.
    PutWord(d, ps.UseScale ? 1 : ps.FitWidth);
    PutWord(d, ps.UseScale ? 1 : ps.FitHeight);
    PutWord(d, uint16_t((ps.LeftToRight == 1 ? 0x0001 : 0) | (ps.Portrait == 1 ? 0x0002 : 0) |
                        (ps.BlackAndWhite ? 0x0008 : 0) | (ps.Draft ? 0x0010 : 0) |
                        (ps.FirstPageNumber != 0xFFFF ? 0x0080 : 0)));
    PutWord(d, 0);
    PutWord(d, 0);
    PutDouble(d, ps.HeaderMargin);
    PutDouble(d, ps.FooterMargin);
    PutWord(d, 0);
    rec(0x00A1, d);
    rec(0x0081, word(uint16_t((ps.SummaryRowsAbove ? 0 : 0x0040) | (ps.SummaryColsLeft ? 0 : 0x0080) |
                              (ps.UseScale ? 0 : 0x0100) | 0x0400)));
    rec(0x002A, word(ps.PrintHeaders ? 1 : 0));
    rec(0x002B, word(ps.PrintGridLines ? 1 : 0));

    // The highest outline levels set the space beside the grid: two levels of rows give a width of
    // 58 and a level count of 3, while no outline gives 0 for both.
    uint8_t rowLevel = 0, colLevel = 0;
    for (int i = 0; i < sheet.Rows().GetCount(); ++i) rowLevel = std::max(rowLevel, sheet.Rows().Items(i).OutlineLevel());
    for (int i = 0; i < sheet.Columns().GetCount(); ++i)
        colLevel = std::max(colLevel, sheet.Columns().Items(i).OutlineLevel());
    d.clear();
    PutWord(d, uint16_t(rowLevel * 29));
    PutWord(d, uint16_t(colLevel * 29));
    PutWord(d, rowLevel ? rowLevel + 1 : 0);
    PutWord(d, colLevel ? colLevel + 1 : 0);
    rec(0x0080, d);
    rec(0x0028, dbl(ps.TopMargin));
    rec(0x0029, dbl(ps.BottomMargin));
    rec(0x0026, dbl(ps.LeftMargin));
    rec(0x0027, dbl(ps.RightMargin));
    rec(0x0083, word(ps.CenterHorizontally ? 1 : 0));
    rec(0x0084, word(ps.CenterVertically ? 1 : 0));

    auto headerFooter = [&](uint16_t type, const std::string& left, const std::string& center, const std::string& right) {
        // No record is written when all three parts are empty. Otherwise the parts are joined
        // behind their markers, so a centred "Total" becomes "&CTotal".
        if (left.empty() && center.empty() && right.empty()) return;
        std::string text;
        if (!left.empty()) text += "&L" + left;
        if (!center.empty()) text += "&C" + center;
        if (!right.empty()) text += "&R" + right;
        const std::u16string units = Utf8ToUtf16(text);
        std::string data;
        PutWord(data, uint16_t(units.size()));
        data += char(0x01);
        for (char16_t u : units) PutWord(data, uint16_t(u));
        rec(type, data);
    };
    headerFooter(0x0014, ps.HeaderLeft, ps.HeaderCenter, ps.HeaderRight);
    headerFooter(0x0015, ps.FooterLeft, ps.FooterCenter, ps.FooterRight);

    for (int i = 0; i < sheet.Columns().GetCount(); ++i) {
        const TColumn& col = sheet.Columns().Items(i);
        d.clear();
        // First and last column are the same: every column gets a record of its own, and equal
        // neighbours are not merged.
        PutWord(d, col.Index());
        PutWord(d, col.Index());
        PutWord(d, ColumnCharsToBiffUnits(col.Size()));
        PutWord(d, FileXF(col.CellFormatIndex()));
        PutWord(d, uint16_t((col.OutlineLevel() & 7) << 8));
        d += char(0);
        rec(0x007D, d);
    }
    uint16_t firstRow = 0xFFFF, lastRow = 0;
    uint8_t firstCol = 0xFF, lastCol = 0;
    // Cells in the work file belong to the first sheet, so the other sheets do not look at them.
    const TWrittenOut* written = sheetIndex == 0 && writtenOut_ && writtenOut_->Cells > 0 ? writtenOut_.get() : nullptr;
    bool bounded = sheet.GetCellBounds(firstRow, lastRow, firstCol, lastCol);
    if (written) {
        // When no cells are left in the sheet, its bounds mean nothing and those of the work file
        // are taken alone.
        firstRow = bounded ? std::min(firstRow, written->FirstRow) : written->FirstRow;
        lastRow = bounded ? std::max(lastRow, written->LastRow) : written->LastRow;
        firstCol = bounded ? std::min(firstCol, written->FirstCol) : written->FirstCol;
        lastCol = bounded ? std::max(lastCol, written->LastCol) : written->LastCol;
        bounded = true;
    }
    if (bounded) {
        d.clear();
        PutDWord(d, firstRow);
        // The ends are exclusive: cells in A1:C5 give rows 0 to 5 and columns 0 to 3. A sheet
        // without any cells gets no such record.
        PutDWord(d, uint32_t(lastRow) + 1);
        PutWord(d, firstCol);
        PutWord(d, uint16_t(lastCol + 1));
        PutWord(d, 0);
        rec(0x0200, d);
    }
    d.clear();
    PutWord(d, 0);
    PutWord(d, 255);
    rec(0x0225, d);
    for (int i = 0; i < sheet.Rows().GetCount(); ++i) {
        const TRow& row = sheet.Rows().Items(i);
        d.clear();
        PutWord(d, row.Index());
        PutWord(d, 0);
        PutWord(d, 0);
        // The height is stored in twentieths, so 12.75 becomes 255.
        PutWord(d, uint16_t(std::lround(row.Size() * 20)));
        PutWord(d, 0);
        PutWord(d, 0);
        PutWord(d, 0);  // flags, completed below
        PutWord(d, FileXF(row.CellFormatIndex()));
        const uint16_t flags = uint16_t((row.ExplicitSize() ? 0x0040 : 0) | (row.OutlineLevel() & 7) | 0x0080 | 0x0100);
        // Bytes 12 and 13 are the flag word put in as zero above; moving a field before it would
        // change this place.
        d[12] = char(flags & 0xFF);
        d[13] = char(flags >> 8);
        rec(0x0208, d);
    }

    if (written) {
        // The cells written out come first: they were listed first.
        std::string block(size_t(1) << 16, '\0');
        for (uint64_t at = 0;;) {
            // pread takes its own offset, so reading does not move the descriptor's position. A
            // block may end inside a record, which does no harm as the bytes are passed on in
            // order.
            const ssize_t n = pread(written->File.Fd, block.data(), block.size(), off_t(at));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw ECFileError(cfErrCreateStream, "the cells' work file: " + SysErrorMessage(errno));
            if (n == 0) break;
            out.Raw(std::string_view(block.data(), size_t(n)));
            at += uint64_t(n);
        }
        progress_ += step_ * double(written->Cells);
        ReportProgress();
    }
    const int cells = sheet.Cells().GetCount();
    for (int i = 0; i < cells; ++i) {
        TCell& cell = sheet.Cells().Items(i);
        // The index list was built by BuildStrings from the same cells in the same order.
        WriteCell(out, sheet, cell, stringIndexes_[size_t(sheetIndex)][size_t(i)]);
        progress_ += step_;
        if (OnProgress) ReportProgress();
    }

    if (sheet.Images().GetCount() > 0) out.Raw(RequireCodec().SheetDrawingRecords(sheet, sheetIndex));

    const bool frozen = sheet.FrozenRows > 0 || sheet.FrozenCols > 0;
    d.clear();
    PutWord(d, uint16_t((frozen ? 0x0108 : 0) | (sheet.ShowGridLines ? 0x0002 : 0) | (sheet.ShowHeaders ? 0x0004 : 0) |
                        (sheet.ShowZeros ? 0x0010 : 0) | 0x0020 | 0x0080 | 0x0400 |
                        (SheetSelected(sheetIndex) ? 0x0200 : 0)));
    PutWord(d, 0);
    PutWord(d, 0);
    PutDWord(d, 0);
    PutWord(d, 0);
    PutWord(d, 0);
    PutDWord(d, 0);
    rec(0x023E, d);
    if (frozen) {
        d.clear();
        // The number of frozen columns and rows serves twice: as the place of the split and as the
        // first row and column shown behind it. The last word picks the active pane: 2 with rows
        // frozen only, 1 with columns only, 0 with both.
        PutWord(d, sheet.FrozenCols);
        PutWord(d, sheet.FrozenRows);
        PutWord(d, sheet.FrozenRows);
        PutWord(d, sheet.FrozenCols);
        PutWord(d, sheet.FrozenCols == 0 ? 2 : (sheet.FrozenRows == 0 ? 1 : 0));
        rec(0x0041, d);
    }

    std::vector<TRangeRect> merged;
    for (int r = 0; r < sheet.Ranges().GetCount(); ++r) {
        TRange& range = sheet.Ranges().GetItem(r);
        if (!range.Merged()) continue;
        for (int i = 0; i < range.GetCount(); ++i) merged.push_back(range.GetItem(i));
    }
    // A record takes at most 1024 areas of 8 bytes plus the count, 8194 bytes, which stays below
    // kMaxRecordData. 2500 areas give records of 1024, 1024 and 452.
    for (size_t at = 0; at < merged.size(); at += 1024) {
        const size_t n = std::min<size_t>(1024, merged.size() - at);
        d.clear();
        PutWord(d, uint16_t(n));
        for (size_t i = at; i < at + n; ++i) {
            PutWord(d, merged[i].FirstRow);
            PutWord(d, merged[i].LastRow);
            PutWord(d, merged[i].FirstCol);
            PutWord(d, merged[i].LastCol);
        }
        rec(0x00E5, d);
    }

    static const unsigned char kStdLink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                               0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
    static const unsigned char kUrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                  0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
    for (int i = 0; i < cells; ++i) {
        TCell& cell = sheet.Cells().Items(i);
        if (!cell.HasProperties()) continue;
        const std::string link = cell.GetHyperlink();
        if (link.empty()) continue;
        const std::string bytes = AnsiToUtf16Bytes(link);
        // A "!" makes the link a place inside the workbook, such as "Sheet2!A1"; anything else is
        // written as an address with the moniker in front.
        const bool local = link.find('!') != std::string::npos;
        d.clear();
        PutWord(d, cell.Row());
        PutWord(d, cell.Row());
        PutWord(d, cell.Col());
        PutWord(d, cell.Col());
        d.append(reinterpret_cast<const char*>(kStdLink), 16);
        PutDWord(d, 2);
        PutDWord(d, local ? 8 : 3);
        if (!local) d.append(reinterpret_cast<const char*>(kUrlMoniker), 16);
        // The length includes the closing zero but differs in unit: characters for a place in the
        // workbook, bytes for an address. "Sheet2!A1" gives 10; an address of 20 characters gives
        // 42.
        PutDWord(d, uint32_t(local ? (bytes.size() + 2) / 2 : bytes.size() + 2));
        d += bytes;
        PutWord(d, 0);
        rec(0x01B8, d);
    }
    rec(0x000A, "");
}

// Writes one cell, testing formula first, then error, then plain value. Row, column and format
// open each kind of record. stringIndex is used only for text without a formula, since the text of
// a formula follows in a record of its own.
void TXLSWriter::WriteCell(TOutput& out, const TSheet& sheet, TCell& cell, uint32_t stringIndex)
{
    std::string d;
    d.reserve(24);
    PutWord(d, cell.Row());
    PutWord(d, cell.Col());
    PutWord(d, FileXF(cell.CellFormatIndex()));
    if (cell.HasProperties()) {
        const std::string formula = cell.GetFormula();
        if (!formula.empty()) {
            std::string tokens;
            try {
                // A sheet added to a read workbook cannot refer to other
                // sheets: their references are numbered by the file's list.
                static const std::vector<std::string> kNoSheets;
                tokens = RequireCodec().CompileFormula(formula, carried_ ? kNoSheets : sheetNames_);
            } catch (Exception& e) {
                // The place of the cell is added to the message, and the bare throw passes on the
                // same exception with its type unchanged.
                e.SetMessage(e.Message() + " (sheet '" + sheet.Name() + "', cell " +
                             ColumnIndexToLetters(uint8_t(cell.Col())) + std::to_string(cell.Row() + 1) + ")");
                throw;
            }
            // 22 bytes stand before the tokens: 6 for the cell, 8 for the result, 6 for flags and
            // a zero field, 2 for the token length. Together they must fit the 16-bit record
            // length.
            if (tokens.size() > 0xFFFF - 22) throw EXLSError(xlsErrInvalidFormula);
            // The last result goes with the formula, so readers that do not
            // calculate show what the workbook showed.
            std::string stringResult;
            bool hasString = false;
            const TCellValueKind kind = cell.ValueKind();
            const int error = cell.FormulaError();
            // The result takes 8 bytes. A number is a double; other results end in FF FF and start
            // with their kind: 0 text, 1 boolean, 2 error, 3 empty. An error is looked for only
            // when the value is empty.
            if (kind == TCellValueKind::String || kind == TCellValueKind::WideString) {
                hasString = true;
                stringResult = cell.GetValue().Text;
                d += std::string("\0\0\0\0\0\0\xFF\xFF", 8);
            } else if (kind == TCellValueKind::Boolean) {
                d += char(1);
                d += char(0);
                d += char(cell.GetValue().Int ? 1 : 0);
                d += std::string("\0\0\0\xFF\xFF", 5);
            } else if (kind == TCellValueKind::Empty && error >= 0) {
                d += char(2);
                d += char(0);
                d += char(error);
                d += std::string("\0\0\0\xFF\xFF", 5);
            } else if (kind == TCellValueKind::Empty) {
                d += char(3);
                d += std::string("\0\0\0\0\0\xFF\xFF", 7);
            } else {
                const TCellValue v = cell.GetValue();
                PutDouble(d, v.Kind == TCellValueKind::Date ? ExcelDateSerial(v.Float) : v.AsDouble());
            }
            PutWord(d, 0x0002);
            PutDWord(d, 0);
            PutWord(d, uint16_t(tokens.size()));
            d += tokens;
            out.Record(0x0006, d);
            // Text does not fit into the 8 bytes, so it must follow directly behind the formula
            // record it belongs to.
            if (hasString) {
                const std::u16string units = Utf8ToUtf16(stringResult);
                std::string s;
                PutWord(s, uint16_t(std::min<size_t>(units.size(), 0xFFFF)));
                const bool compressed = std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 256; });
                s += char(compressed ? 0 : 1);
                for (char16_t u : units) {
                    if (compressed) s += char(u);
                    else PutWord(s, uint16_t(u));
                }
                WriteContinued(out, 0x0207, s, compressed);
            }
            return;
        }
    }
    if (cell.ValueKind() == TCellValueKind::Empty && cell.HasProperties() && cell.FormulaError() >= 0) {
        // Errors and booleans share a record type; the second byte tells them apart, 1 for an
        // error code and 0 for a boolean.
        d += char(cell.FormulaError());
        d += char(1);
        out.Record(0x0205, d);
        return;
    }
    // For text only the kind is needed, as the string table already holds the characters, so the
    // text itself is not fetched.
    const TCellValue value = cell.ValueKind() == TCellValueKind::String || cell.ValueKind() == TCellValueKind::WideString
                                 ? TCellValue::Of(cell.ValueKind())
                                 : cell.GetValue();
    switch (value.Kind) {
    case TCellValueKind::Empty:
        // An empty cell is still written, because it carries a format.
        out.Record(0x0201, d);
        return;
    case TCellValueKind::SmallInt:
    case TCellValueKind::Integer:
    case TCellValueKind::Single:
    case TCellValueKind::Double:
    case TCellValueKind::Currency:
    case TCellValueKind::Byte:
    case TCellValueKind::Int64:
        // All these number kinds end as a double, so an Int64 beyond 2 to the power of 53 may be
        // stored rounded.
        PutDouble(d, value.AsDouble());
        out.Record(0x0203, d);
        return;
    case TCellValueKind::Date:
        PutDouble(d, ExcelDateSerial(value.Float));
        out.Record(0x0203, d);
        return;
    case TCellValueKind::String:
    case TCellValueKind::WideString:
        PutDWord(d, stringIndex);
        out.Record(0x00FD, d);
        return;
    case TCellValueKind::Boolean:
        d += char(value.Int ? 1 : 0);
        d += char(0);
        out.Record(0x0205, d);
        return;
    default:
        return;
    }
}

// Finds the cell in which a picture of the given pixel size ends when it starts at startCol and
// startRow. An end column or row other than -1 wins over the size, and the anchor is then the
// start of the column or row after it.
TXLSAnchor TXLSWriter::AnchorOf(TSheet& sheet, int width, int height, int startCol, int startRow, int endCol,
                                int endRow) const
{
    TXLSAnchor a;
    if (endCol == -1) {
        int sum = 0, col = startCol, before = 0, w = 0;
        // Adds up column widths until the picture fits, taking the default width for columns
        // without one. For 100 pixels over columns of 64, it stops in the second column with 64
        // before it. Column 255 ends the walk in any case.
        for (;; ++col) {
            TColumn* c = sheet.Columns().Find(uint16_t(col));
            w = c && c->SizePixels() != 0 ? c->SizePixels() : ScreenMetrics().DefaultColumnWidth;
            before = sum;
            sum += w;
            if (sum >= width || col >= 255) break;
        }
        a.Col = col;
        // The offset is in 1024ths of the column: 36 of 64 pixels give 576. A picture that ends
        // exactly at a column's edge gets 1024 in that column, not 0 in the next.
        a.ColOffset = w == 0 ? 0 : int(std::lround(double(width - before) * 1024 / w));
    } else {
        a.Col = endCol + 1;
    }
    if (endRow == -1) {
        int sum = 0, row = startRow, before = 0, h = 0;
        // Works as for columns, but in 256ths of the row and up to row 65535: a height of 50 over
        // rows of 20 ends in the third row with offset 128.
        for (;; ++row) {
            TRow* r = sheet.Rows().Find(uint16_t(row));
            h = r && r->SizePixels() != 0 ? r->SizePixels() : ScreenMetrics().DefaultRowHeight;
            before = sum;
            sum += h;
            if (sum >= height || row >= 65535) break;
        }
        a.Row = row;
        a.RowOffset = h == 0 ? 0 : int(std::lround(double(height - before) * 256 / h));
    } else {
        a.Row = endRow + 1;
    }
    return a;
}

}  // namespace xls
