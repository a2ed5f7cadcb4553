/*
 * Turns database structures into the bytes of Jet 4 pages and back, working in memory only:
 * callers hand in page numbers and pages, and do the reading, writing and allocating. BuildLayout
 * is the base of the row and definition code, since it fixes each column's number and its fixed
 * offset or variable index, so a row has to be decoded with a layout that agrees with the one it
 * was encoded with. Definitions and usage maps that may need several pages are done in two steps:
 * ask for the page count, reserve that many page numbers, then build with them. Damaged or
 * unsupported input raises EJetError, while the encoders mostly rely on their callers to keep
 * sizes within the page and column limits.
 */
#include "platform/jet/JetFormat.h"

#include <algorithm>
#include <map>

#include "platform/sys/Utf8.h"

namespace jet {

namespace {

// RC4 over `data` with `key`; the header page uses it with a fixed key.
void Rc4(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    // The key stream is XORed into the data, so the same call with the same key both scrambles and
    // restores. BuildHeaderPage and CheckHeaderPage rely on this.
    for (size_t n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

const uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
// The scrambled range is 0x18 up to and including 0x97. The signature and the version byte at 0x14
// lie before it and can be checked without unscrambling.
constexpr size_t kHeaderScrambleStart = 0x18;
constexpr size_t kHeaderScrambleLength = 128;
const char kSignature[] = "Standard Jet DB";

constexpr uint16_t kGeneralSortOrder = 0x0409;
constexpr int kColumnEntrySize = 25;
constexpr int kColumnsStart = 63;
// ParseTableDef needs this size only to step over index entries, which sit between the fixed
// header and the column entries.
constexpr int kRealIndexEntrySize = 12;

enum : uint8_t {
    kColumnFixed = 0x01,
    kColumnNullable = 0x02,
    kColumnAutoLong = 0x04,
};
constexpr uint8_t kColumnCompressedUnicode = 0x01;

void PutU16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

TPage BuildHeaderPage() {
    TPage page(kPageSize, 0);
    page[1] = 0x01;
    // sizeof counts the terminating zero, so 16 bytes go to offsets 4 to 19, right up to the
    // version byte at 0x14. CheckHeaderPage compares the same 16 bytes.
    std::memcpy(page.data() + 4, kSignature, sizeof(kSignature));
    page[0x14] = 0x01;  // Jet 4
    Put16(page.data() + 0x3C, 1252);
    Put32(page.data() + 0x3E, 0);  // database key: not encrypted
    Put32(page.data() + 0x6E, kGeneralSortOrder);
    // This has to come after the fields at 0x3C, 0x3E and 0x6E are set, because they lie inside
    // the scrambled range and must be stored in scrambled form.
    Rc4(kHeaderKey, sizeof kHeaderKey, page.data() + kHeaderScrambleStart, kHeaderScrambleLength);
    return page;
}

// Checks run from cheap to specific, so each failure gets its own message: first page type and
// signature, then format version, then the database key. The size test comes first because the
// later tests index into the page.
void CheckHeaderPage(const TPage& page, const std::string& path) {
    if (page.size() < kPageSize || page[0] != 0 || page[1] != 1 ||
        std::memcmp(page.data() + 4, kSignature, sizeof(kSignature)) != 0)
        throw EJetError("The file '" + path + "' is not an Access database.");
    if (page[0x14] != 0x01)
        throw EJetError("The database '" + path +
                        "' is not in the Access 2000-2003 format; only that format is written.");
    // The page is const, so the range is unscrambled in a copy. Offsets into the copy are page
    // offsets less 0x18; the key at 0x3E is found at 0x26.
    uint8_t plain[kHeaderScrambleLength];
    std::memcpy(plain, page.data() + kHeaderScrambleStart, sizeof plain);
    Rc4(kHeaderKey, sizeof kHeaderKey, plain, sizeof plain);
    if (Get32(plain + (0x3E - kHeaderScrambleStart)) != 0)
        throw EJetError("The database '" + path + "' is encrypted.");
}

// ---- data pages ----

TDataPageBuilder::TDataPageBuilder(uint32_t owner) { Reset(owner); }

// Starts an empty page: row offsets grow upwards from the end of the header while row bytes grow
// downwards from the end of the page. The free space left between them is kept in free_ and
// mirrored at offset 2.
void TDataPageBuilder::Reset(uint32_t owner) {
    page_.assign(kPageSize, 0);
    page_[0] = kPageTypeData;
    page_[1] = 0x01;
    Put32(page_.data() + 4, owner);
    rows_ = 0;
    top_ = kPageSize;
    free_ = kPageSize - kDataPageHeader;
    Put16(page_.data() + 2, uint32_t(free_));
}

// Copies the row in below the previous one and returns its index on the page. The caller must
// first see to it that length + 2 bytes are free, the 2 being for the row's offset entry; no check
// is made here. On a 4096-byte page a first row of 100 bytes lands at 3996, and a second of 50 at
// 3946.
int TDataPageBuilder::Add(const uint8_t* row, size_t length) {
    top_ -= int(length);
    std::memcpy(page_.data() + top_, row, length);
    Put16(page_.data() + kDataPageHeader + 2 * rows_, uint32_t(top_));
    free_ -= int(length) + 2;
    ++rows_;
    Put16(page_.data() + 2, uint32_t(free_));
    Put16(page_.data() + 12, uint32_t(rows_));
    return rows_ - 1;
}

// Lists the rows of a page with their index, offset and length. No lengths are stored: a row ends
// where the one before it starts, and the first ends at the end of the page. Offsets must
// therefore never rise from one entry to the next, and a page where they do is refused.
std::vector<TRowSpan> PageRows(const TPage& page) {
    std::vector<TRowSpan> rows;
    int count = Get16(page.data() + 12);
    if (kDataPageHeader + 2 * count > kPageSize) throw EJetError("A data page is damaged.");
    int end = kPageSize;
    for (int i = 0; i < count; ++i) {
        uint16_t raw = Get16(page.data() + kDataPageHeader + 2 * i);
        // The low 13 bits hold the offset and the top two are flags.
        int offset = raw & 0x1FFF;
        if (offset > end || offset < kDataPageHeader) throw EJetError("A data page is damaged.");
        // A flagged row is left out, yet it still moves `end`, or the next row would seem to
        // include its bytes. With entries 4000, 3900 (flagged) and 3850, the third row has length
        // 50, not 150. Indexes keep their gaps, so they still name the entry on the page.
        if ((raw & 0xC000) == 0) rows.push_back({i, offset, end - offset});
        end = offset;
    }
    return rows;
}

// ---- rows ----

TTableLayout BuildLayout(const std::vector<TJetColumnDef>& columns) {
    // Columns are numbered in the order given. Fixed columns get consecutive byte offsets and
    // variable ones consecutive indexes, each counted separately, so for Long, Text, Long the Text
    // column has number 1 but VarIndex 0.
    TTableLayout layout;
    int fixed = 0, var = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        TColumnLayout c;
        c.Def = columns[i];
        c.Number = uint16_t(i);
        c.Variable = IsVariableLength(c.Def.Type);
        switch (c.Def.Type) {
            // Size counts UTF-16 units for Text, while the stored length is in bytes.
            // ParseTableDef halves it again.
            case TJetColumnType::Text: c.Length = uint16_t(c.Def.Size * 2); break;
            case TJetColumnType::Binary: c.Length = uint16_t(c.Def.Size); break;
            case TJetColumnType::Memo:
            case TJetColumnType::LongBinary: c.Length = 0; break;
            case TJetColumnType::Boolean: c.Length = 1; break;
            default: c.Length = uint16_t(FixedLength(c.Def.Type)); break;
        }
        if (c.Variable) {
            c.VarIndex = uint16_t(var++);
        } else {
            c.FixedOffset = uint16_t(fixed);
            fixed += FixedLength(c.Def.Type);
        }
        layout.Columns.push_back(std::move(c));
    }
    layout.FixedSize = fixed;
    layout.VarCount = var;
    return layout;
}

// Gives the exact length EncodeRow will produce, so a caller can test the fit before encoding; the
// two must change together. For a FixedSize of 4 and one variable column holding 5 bytes: 2 for
// the column count, 4 fixed, 1 mask byte, 6 for the variable table and 5 of data make 18.
size_t EncodedRowSize(const TTableLayout& layout, const std::vector<TCellBytes>& cells) {
    size_t size = 2 + size_t(layout.FixedSize) + (layout.Columns.size() + 7) / 8;
    if (layout.VarCount > 0) {
        size += 2 + 2 * size_t(layout.VarCount) + 2;
        for (const TColumnLayout& c : layout.Columns)
            if (c.Variable && !cells[c.Number].Null) size += cells[c.Number].Bytes.size();
    }
    return size;
}

void EncodeRow(const TTableLayout& layout, const std::vector<TCellBytes>& cells,
               std::string& out) {
    // Row order is column count, fixed area, variable data, end-of-data offset, variable offsets
    // in reverse, variable count, then the mask. In the 18-byte example above the fixed area is at
    // 2, the data at 6, the end offset (11) at 11, the column's offset (6) at 13, the count at 15
    // and the mask at 17.
    const size_t columnCount = layout.Columns.size();
    out.assign(2 + size_t(layout.FixedSize), '\0');
    Put16(reinterpret_cast<uint8_t*>(out.data()), uint32_t(columnCount));
    std::vector<uint8_t> mask((columnCount + 7) / 8, 0);
    for (const TColumnLayout& c : layout.Columns) {
        const TCellBytes& cell = cells[c.Number];
        // A Boolean has no Null, so its mask bit carries the value itself; for other columns a set
        // bit means the value is present.
        if (c.Def.Type == TJetColumnType::Boolean) {
            if (cell.Bool) mask[c.Number / 8] |= uint8_t(1 << (c.Number % 8));
            continue;
        }
        // A Null fixed column still takes up its space, left as zeros, because the offsets of the
        // columns after it do not depend on the row.
        if (cell.Null) continue;
        mask[c.Number / 8] |= uint8_t(1 << (c.Number % 8));
        if (!c.Variable)
            std::memcpy(out.data() + 2 + c.FixedOffset, cell.Bytes.data(),
                        std::min<size_t>(cell.Bytes.size(), FixedLength(c.Def.Type)));
    }
    if (layout.VarCount > 0) {
        // Offsets of each variable column from the start of the row.
        uint16_t offsets[kMaxColumns + 1];
        for (const TColumnLayout& c : layout.Columns) {
            if (!c.Variable) continue;
            // A Null column gets an offset too, equal to the next column's start. It looks the
            // same as an empty value here; only the mask tells them apart.
            offsets[c.VarIndex] = uint16_t(out.size());
            const TCellBytes& cell = cells[c.Number];
            if (!cell.Null) out.append(cell.Bytes);
        }
        const uint16_t eod = uint16_t(out.size());
        PutU16(out, eod);
        // Last column first, so that a reader working back from the end of the row meets column 0
        // right before the count.
        for (int k = layout.VarCount - 1; k >= 0; --k) PutU16(out, offsets[k]);
        PutU16(out, uint32_t(layout.VarCount));
    }
    out.append(reinterpret_cast<const char*>(mask.data()), mask.size());
}

void DecodeRow(const TTableLayout& layout, const uint8_t* data, size_t length,
               std::vector<TCellBytes>& cells) {
    // Works from both ends: the column count is at the front, while the mask and the variable
    // table are found from the end of the row. Each length is checked before the bytes it covers
    // are read, and a row that fails raises EJetError.
    cells.assign(layout.Columns.size(), TCellBytes());
    if (length < 2) throw EJetError("A row is damaged.");
    // The row's own column count, not the layout's, sets the mask length. A row with fewer columns
    // than the layout can thus still be read.
    const size_t rowColumns = Get16(data);
    const size_t maskLength = (rowColumns + 7) / 8;
    if (length < 2 + maskLength) throw EJetError("A row is damaged.");
    const uint8_t* mask = data + length - maskLength;
    size_t varCount = 0;
    const uint8_t* varTable = nullptr;
    size_t eod = 0;
    if (layout.VarCount > 0) {
        if (length < 2 + maskLength + 2) throw EJetError("A row is damaged.");
        varCount = Get16(data + length - maskLength - 2);
        if (length < 2 + maskLength + 4 + 2 * varCount) throw EJetError("A row is damaged.");
        // Points at the variable count. Going back from it, column k's offset is 2 * (k + 1) bytes
        // before, and the end-of-data offset comes just before the last of them.
        varTable = data + length - maskLength - 2;
        eod = Get16(varTable - 2 * varCount - 2);
        if (eod > length) throw EJetError("A row is damaged.");
    }
    for (const TColumnLayout& c : layout.Columns) {
        TCellBytes& cell = cells[c.Number];
        // The column number is tested first, because a column past the row's own count has no bit
        // in the mask. Such a column is taken as absent, and a Boolean as false.
        const bool present = c.Number < rowColumns && (mask[c.Number / 8] & (1 << (c.Number % 8)));
        if (c.Def.Type == TJetColumnType::Boolean) {
            cell.Null = false;
            cell.Bool = present;
            continue;
        }
        if (!present) continue;
        if (!c.Variable) {
            size_t n = size_t(FixedLength(c.Def.Type));
            if (2 + size_t(c.FixedOffset) + n > length) throw EJetError("A row is damaged.");
            cell.Null = false;
            cell.Bytes.assign(reinterpret_cast<const char*>(data + 2 + c.FixedOffset), n);
            continue;
        }
        if (c.VarIndex >= varCount) continue;
        size_t start = Get16(varTable - 2 * (c.VarIndex + 1));
        // A value ends where the next one starts; the last one in the row ends at the end-of-data
        // offset.
        size_t end = size_t(c.VarIndex) + 1 < varCount ? Get16(varTable - 2 * (c.VarIndex + 2)) : eod;
        if (start > end || end > length) throw EJetError("A row is damaged.");
        cell.Null = false;
        cell.Bytes.assign(reinterpret_cast<const char*>(data + start), end - start);
    }
}

// ---- text ----

bool EncodeText(std::string_view utf8, bool compressible, std::string& out, size_t& units) {
    // The first pass only counts UTF-16 units and picks the form; the second writes it. `units` is
    // the length in UTF-16 units whatever form is stored, and it is set even when the result is
    // false. False means the text cannot be stored in a form that reads back as the same text.
    out.clear();
    units = 0;
    bool narrow = compressible;
    bool first = true, markFirst = false, zeroLow = false;
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = Utf8Next(utf8, pos);
        units += cp > 0xFFFF ? 2 : 1;
        // A zero character rules out the one-byte form, where a zero byte would switch runs
        // instead of standing for itself.
        if (cp == 0 || cp > 0xFF) narrow = false;
        if (first) markFirst = cp == 0xFEFF;
        first = false;
        // A unit whose low byte is zero: the character itself, or a
        // surrogate of one outside the Basic Multilingual Plane.
        if (cp > 0xFFFF)
            zeroLow = zeroLow || ((0xD800 + ((cp - 0x10000) >> 10)) & 0xFF) == 0 || (cp & 0xFF) == 0;
        else
            zeroLow = zeroLow || (cp & 0xFF) == 0;
    }
    // The one-byte form costs units + 2 bytes against units * 2, so it only pays from three units
    // on: \"abc\" takes 5 bytes instead of 6, while \"ab\" would take 4 either way.
    if (narrow && units > 2) {
        out.reserve(units + 2);
        out.push_back('\xFF');
        out.push_back('\xFE');
        for (size_t pos = 0; pos < utf8.size();) out.push_back(static_cast<char>(Utf8Next(utf8, pos)));
        return true;
    }
    auto putUnits = [&out](char32_t cp) {
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            PutU16(out, 0xD800 + (cp >> 10));
            PutU16(out, 0xDC00 + (cp & 0x3FF));
        } else {
            PutU16(out, cp);
        }
    };
    if (markFirst) {
        // Plain UTF-16 would begin with FF FE, which every reader takes for
        // the compressed form; so the compressed form it is: runs of
        // one-byte characters (U+0001 to U+00FF) and of two-byte ones, a
        // zero byte switching between them. Readers switch on a zero byte
        // in either run, so a two-byte unit with a zero low byte has no
        // place in it.
        if (zeroLow) return false;
        out.reserve(units * 2 + 4);
        out.push_back('\xFF');
        out.push_back('\xFE');
        // Readers start in the one-byte run after the mark. U+FEFF does not fit there, so a zero
        // byte always follows first: U+FEFF and \"A\" become FF FE 00 FF FE 00 41 when
        // compressible, and FF FE 00 FF FE 41 00 when not.
        bool oneByte = true;
        for (size_t pos = 0; pos < utf8.size();) {
            char32_t cp = Utf8Next(utf8, pos);
            const bool fits = compressible && cp <= 0xFF;
            if (fits != oneByte) {
                out.push_back('\0');
                oneByte = fits;
            }
            if (fits) out.push_back(static_cast<char>(cp));
            else putUnits(cp);
        }
        return true;
    }
    out.reserve(units * 2);
    for (size_t pos = 0; pos < utf8.size();) putUnits(Utf8Next(utf8, pos));
    return true;
}

// Reverses each form EncodeText writes, told apart by the leading FF FE. An odd byte left at the
// end of a two-byte run or of plain UTF-16 is dropped without an error.
std::string DecodeText(std::string_view stored) {
    std::u16string units;
    if (stored.size() >= 2 && uint8_t(stored[0]) == 0xFF && uint8_t(stored[1]) == 0xFE) {
        bool compressed = true;
        for (size_t i = 2; i < stored.size();) {
            // Tested at the start of each unit in both kinds of run. The high byte of a two-byte
            // unit may be zero, as it is taken together with its low byte and never seen here.
            if (stored[i] == '\0') {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.push_back(char16_t(uint8_t(stored[i++])));
            } else {
                if (i + 1 >= stored.size()) break;
                units.push_back(char16_t(uint8_t(stored[i]) | (uint8_t(stored[i + 1]) << 8)));
                i += 2;
            }
        }
    } else {
        for (size_t i = 0; i + 1 < stored.size(); i += 2)
            units.push_back(char16_t(uint8_t(stored[i]) | (uint8_t(stored[i + 1]) << 8)));
    }
    return Utf16ToUtf8(units);
}

// ---- table definitions ----

std::string TableDefBytes(const TTableDef& def) {
    // Builds the definition as one unbroken run of bytes: fixed header, column entries, then the
    // names in the same order. BuildTableDefPages cuts it into pages and fills in the header
    // fields that depend on them.
    const TTableLayout layout = BuildLayout(def.Columns);
    std::string b(kColumnsStart, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[0] = kPageTypeTableDef;
    p[1] = 0x01;
    Put32(p + 16, def.RowCount);
    Put32(p + 20, def.AutoNumber);
    p[24] = 0x01;
    p[40] = def.System ? 0x53 : 0x4E;
    Put16(p + 41, uint32_t(def.Columns.size()));
    Put16(p + 43, uint32_t(layout.VarCount));
    Put16(p + 45, uint32_t(def.Columns.size()));
    Put32(p + 47, 0);
    // ParseTableDef reads the index count from here. Zero means that the column entries follow the
    // header directly.
    Put32(p + 51, 0);
    Put32(p + 55, def.UsedPagesMap);
    Put32(p + 59, def.FreePagesMap);
    for (const TColumnLayout& c : layout.Columns) {
        uint8_t e[kColumnEntrySize] = {};
        e[0] = static_cast<uint8_t>(c.Def.Type);
        Put16(e + 5, c.Number);
        Put16(e + 7, c.Variable ? c.VarIndex : 0);
        Put16(e + 9, c.Number);
        if (c.Def.Type == TJetColumnType::Text || c.Def.Type == TJetColumnType::Memo) {
            Put16(e + 11, kGeneralSortOrder);
            e[16] = kColumnCompressedUnicode;
        } else if (c.Def.Type == TJetColumnType::Decimal) {
            e[11] = uint8_t(c.Def.Precision);
            e[12] = uint8_t(c.Def.Scale);
        }
        uint8_t flags = 0;
        if (!c.Variable) flags |= kColumnFixed;
        // Boolean is not marked nullable, in line with EncodeRow, where its mask bit is the value.
        if (c.Def.Type != TJetColumnType::Boolean) flags |= kColumnNullable;
        if (c.Def.AutoIncrement) flags |= kColumnAutoLong;
        e[15] = flags;
        Put16(e + 21, c.Variable ? 0 : c.FixedOffset);
        Put16(e + 23, c.Length);
        b.append(reinterpret_cast<const char*>(e), sizeof e);
    }
    std::string name;
    size_t units;
    for (const TColumnLayout& c : layout.Columns) {
        // Names are written as uncompressed text, each after its length in bytes, not characters.
        EncodeText(c.Def.Name, false, name, units);
        PutU16(b, uint32_t(name.size()));
        b.append(name);
    }
    PutU16(b, 0xFFFF);  // no long-value column maps follow
    // The length is only known now. The data pointer is fetched again because the appends may have
    // moved the buffer, which leaves `p` dangling.
    Put32(reinterpret_cast<uint8_t*>(b.data()) + 8, uint32_t(b.size()));
    return b;
}

// The first page holds kPageSize bytes of the definition, as its header is part of them; each
// further page holds 8 fewer, and the division rounds up. With 4096-byte pages, 5000 bytes leave
// 904 over and need 2 pages.
int TableDefPageCount(const TTableDef& def) {
    const size_t size = TableDefBytes(def).size();
    if (size <= size_t(kPageSize)) return 1;
    return 1 + int((size - kPageSize + (kPageSize - 8) - 1) / (kPageSize - 8));
}

// `pages` gives the page numbers in chain order and should have as many entries as
// TableDefPageCount returns for the same definition. Too few raises an error once the bytes do not
// fit.
std::vector<TPage> BuildTableDefPages(const TTableDef& def, const std::vector<uint32_t>& pages) {
    const std::string bytes = TableDefBytes(def);
    std::vector<TPage> out;
    size_t pos = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        TPage page(kPageSize, 0);
        size_t headerSize = i == 0 ? 0 : 8;
        size_t n = std::min(bytes.size() - pos, size_t(kPageSize) - headerSize);
        std::memcpy(page.data() + headerSize, bytes.data() + pos, n);
        pos += n;
        // On the first page these header fields go over the first 8 bytes of the definition
        // itself, which TableDefBytes leaves zero after the two type bytes. On later pages they
        // fill the 8 bytes kept free above.
        page[0] = kPageTypeTableDef;
        page[1] = 0x01;
        int free = kPageSize - int(headerSize + n);
        Put16(page.data() + 2, uint32_t(std::max(0, free - 8)));
        // Each page names the next one; zero ends the chain.
        Put32(page.data() + 4, i + 1 < pages.size() ? pages[i + 1] : 0);
        out.push_back(std::move(page));
    }
    if (pos != bytes.size()) throw EJetError("A table definition does not fit its pages.");
    return out;
}

// Expects the unbroken bytes that TableDefBytes makes, so a definition spread over several pages
// must first be joined without the 8-byte headers of the later pages. Each entry and name is
// checked against the end of the bytes before it is read.
TTableDef ParseTableDef(const std::string& bytes) {
    if (bytes.size() < size_t(kColumnsStart)) throw EJetError("A table definition is damaged.");
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    TTableDef def;
    def.RowCount = Get32(p + 16);
    def.AutoNumber = Get32(p + 20);
    def.System = p[40] == 0x53;
    const size_t columnCount = Get16(p + 45);
    def.IndexCount = Get32(p + 51);
    def.UsedPagesMap = Get32(p + 55);
    def.FreePagesMap = Get32(p + 59);
    size_t pos = kColumnsStart + size_t(kRealIndexEntrySize) * def.IndexCount;
    struct Entry {
        TJetColumnDef def;
        uint16_t number;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < columnCount; ++i, pos += kColumnEntrySize) {
        if (pos + kColumnEntrySize > bytes.size()) throw EJetError("A table definition is damaged.");
        const uint8_t* e = p + pos;
        Entry en;
        en.def.Type = static_cast<TJetColumnType>(e[0]);
        en.number = Get16(e + 5);
        if (en.def.Type == TJetColumnType::Text) en.def.Size = Get16(e + 23) / 2;
        if (en.def.Type == TJetColumnType::Binary) en.def.Size = Get16(e + 23);
        if (en.def.Type == TJetColumnType::Decimal) {
            en.def.Precision = e[11];
            en.def.Scale = e[12];
        }
        en.def.AutoIncrement = (e[15] & kColumnAutoLong) != 0;
        entries.push_back(en);
    }
    // Names come in the order of the column entries, so they must be matched up before the sort
    // below changes that order.
    for (Entry& en : entries) {
        if (pos + 2 > bytes.size()) throw EJetError("A table definition is damaged.");
        size_t n = Get16(p + pos);
        pos += 2;
        if (pos + n > bytes.size()) throw EJetError("A table definition is damaged.");
        en.def.Name = DecodeText(std::string_view(bytes).substr(pos, n));
        pos += n;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.number < b.number; });
    // After sorting, the numbers must run 0, 1, 2 and so on, because BuildLayout takes a column's
    // number from its position. With 0, 1, 3 the entry at position 2 holds 3 and the table is
    // refused.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].number != i)
            throw EJetError("The table has deleted columns, which this program does not handle.");
        def.Columns.push_back(entries[i].def);
    }
    return def;
}

// ---- usage maps ----

namespace {

constexpr size_t kInlineMapBytes = 59;  // a 64-byte row: type, start page, bitmap
constexpr uint32_t kPagesPerMapPage = (kPageSize - 4) * 8;

// An inline map covers 59 * 8 = 472 pages in a row, starting at the lowest page used. Pages 100
// and 571 still fit together; 100 and 572 do not.
bool FitsInline(const std::vector<uint32_t>& pages) {
    if (pages.empty()) return true;
    auto [lo, hi] = std::minmax_element(pages.begin(), pages.end());
    return *hi - *lo < kInlineMapBytes * 8;
}

// Groups pages by the map page that covers them. The map is ordered, so BuildUsageMap deals out
// the reserved pages by ascending window.
std::map<uint32_t, std::vector<uint32_t>> ByMapPage(const std::vector<uint32_t>& pages) {
    std::map<uint32_t, std::vector<uint32_t>> windows;
    for (uint32_t page : pages) windows[page / kPagesPerMapPage].push_back(page);
    return windows;
}

}  // namespace

// The number of pages to reserve before calling BuildUsageMap with the same list; zero when the
// map fits in its row. Only windows that have a page in them count.
int UsageMapExtraPages(const std::vector<uint32_t>& pages) {
    if (FitsInline(pages)) return 0;
    return int(ByMapPage(pages).size());
}

// Returns the map's row, plus the contents of any separate map pages for the caller to write. Few
// or close pages give a type 0 row with the bitmap inside; otherwise a type 1 row lists the map
// pages. For an inline map the reserved pages are not looked at.
TUsageMapRow BuildUsageMap(const std::vector<uint32_t>& pages,
                           const std::vector<uint32_t>& reservedMapPages) {
    TUsageMapRow out;
    if (FitsInline(pages)) {
        out.Row.assign(5 + kInlineMapBytes, '\0');
        auto* r = reinterpret_cast<uint8_t*>(out.Row.data());
        uint32_t start = pages.empty() ? 0 : *std::min_element(pages.begin(), pages.end());
        Put32(r + 1, start);
        for (uint32_t page : pages) {
            // Bits count from the start page: with pages 100 and 109 the start is 100, and page
            // 109 sets bit 9, which is bit 1 of the second bitmap byte.
            uint32_t bit = page - start;
            r[5 + bit / 8] |= uint8_t(1 << (bit % 8));
        }
        return out;
    }
    auto windows = ByMapPage(pages);
    if (reservedMapPages.size() != windows.size())
        throw EJetError("A page usage map was given the wrong number of pages.");
    const uint32_t lastWindow = windows.rbegin()->first;
    // The row has one 4-byte entry per window up to the last one used, and at least 16. Windows
    // without pages keep the entry zero.
    const size_t entries = std::max<size_t>(lastWindow + 1, 16);
    out.Row.assign(1 + 4 * entries, '\0');
    out.Row[0] = 1;
    size_t k = 0;
    for (auto& [window, members] : windows) {
        const uint32_t mapPage = reservedMapPages[k++];
        Put32(reinterpret_cast<uint8_t*>(out.Row.data()) + 1 + 4 * window, mapPage);
        TPage page(kPageSize, 0);
        page[0] = kPageTypeUsageMap;
        page[1] = 0x01;
        for (uint32_t p : members) {
            // Bits count from the window's first page. With 4096-byte pages a window spans 32736
            // pages, so page 40000 is in window 1 as bit 7264, at byte 4 + 908 of the map page.
            uint32_t bit = p - window * kPagesPerMapPage;
            page[4 + bit / 8] |= uint8_t(1 << (bit % 8));
        }
        out.MapPages.emplace_back(mapPage, std::move(page));
    }
    return out;
}

}  // namespace jet
