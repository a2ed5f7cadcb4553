#pragma once
// The on-disk structures of a Jet 4 database: the database header page, data
// and long-value pages, rows, table definitions and page usage maps. Internal
// to the Jet layer; TJetDatabase puts them together.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jet/JetTypes.h"

namespace jet {

constexpr int kPageSize = 4096;
constexpr int kDataPageHeader = 14;          // type, 1, free space, tdef page, 4 unknown, rows
constexpr int kMaxRowSize = kPageSize - kDataPageHeader - 2;
constexpr int kLongValueChunk = kMaxRowSize - 4;  // data per page of a chained long value
constexpr uint32_t kCatalogPage = 2;              // MSysObjects' definition

enum : uint8_t {
    kPageTypeHeader = 0x00,
    kPageTypeData = 0x01,
    kPageTypeTableDef = 0x02,
    kPageTypeUsageMap = 0x05,
};

inline void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A row address: page number in the upper three bytes, row index in the lowest.
inline uint32_t RowPointer(uint32_t page, uint32_t row) { return (page << 8) | row; }

using TPage = std::vector<uint8_t>;

// Page 0. The region from 0x18 on is kept RC4-scrambled with the format's
// fixed key; the plain form carries an unencrypted database key of zero and
// no password. The creation date stays zero: Jet 4 masks the password field
// with a value derived from it, and a zero date keeps an empty password
// empty.
TPage BuildHeaderPage();
// Checks the signature and version and that the file is not encrypted.
void CheckHeaderPage(const TPage& page, const std::string& path);

// A data or long-value page filled from its end, as Jet stores rows.
class TDataPageBuilder {
public:
    explicit TDataPageBuilder(uint32_t owner);  // owner: tdef page, or the 'LVAL' mark
    void Reset(uint32_t owner);
    int RowCount() const { return rows_; }
    int FreeSpace() const { return free_; }
    bool Fits(size_t rowLength) const { return int(rowLength) + 2 <= free_; }
    // Appends a row that fits; returns its index on the page.
    int Add(const uint8_t* row, size_t length);
    const TPage& Page() const { return page_; }

private:
    TPage page_;
    int rows_ = 0;
    int free_ = 0;
    int top_ = kPageSize;
};

constexpr uint32_t kLongValueOwner = 0x4C41564C;  // "LVAL"

// Rows of a data page: (offset, length) of each live row, skipping deleted
// rows and overflow pointers.
struct TRowSpan {
    int Index;
    int Offset;
    int Length;
};
std::vector<TRowSpan> PageRows(const TPage& page);

// The place of every column in a row.
struct TColumnLayout {
    TJetColumnDef Def;
    uint16_t Number = 0;       // column number, also its bit in the null mask
    uint16_t VarIndex = 0;     // index in the variable offset table
    uint16_t FixedOffset = 0;  // offset in the fixed area
    uint16_t Length = 0;       // declared length in bytes (0 for long values)
    bool Variable = false;
};

struct TTableLayout {
    std::vector<TColumnLayout> Columns;
    int FixedSize = 0;
    int VarCount = 0;
};
TTableLayout BuildLayout(const std::vector<TJetColumnDef>& columns);

// One encoded value: Null, or the bytes that go into the row (the Boolean
// value lives in the null mask).
struct TCellBytes {
    bool Null = true;
    bool Bool = false;
    std::string Bytes;
};

// Encodes a row; `out` is replaced. The cells are in column order.
void EncodeRow(const TTableLayout& layout, const std::vector<TCellBytes>& cells,
               std::string& out);
// Size EncodeRow would give.
size_t EncodedRowSize(const TTableLayout& layout, const std::vector<TCellBytes>& cells);

// Decodes the row at `data`: a cell per column of the layout.
void DecodeRow(const TTableLayout& layout, const uint8_t* data, size_t length,
               std::vector<TCellBytes>& cells);

// Text as Jet 4 stores it: UTF-16LE, or the compressed form (0xFF 0xFE, then
// one byte per character) when every character fits in a byte and
// `compressible` allows it. A text that begins with U+FEFF is always in the
// compressed form, switching to two-byte characters, since readers take
// plain UTF-16 beginning with FF FE for it; false when such a text holds a
// UTF-16 unit whose low byte is zero (U+0000, U+0100, U+4E00, ...), which
// that form cannot keep (`out` is then not a text).
bool EncodeText(std::string_view utf8, bool compressible, std::string& out, size_t& units);
std::string DecodeText(std::string_view stored);

// Table definition pages. The first page is written at `firstPage` and
// continues on `morePages` (as many as TableDefPageCount says).
struct TTableDef {
    std::vector<TJetColumnDef> Columns;
    bool System = false;
    uint32_t RowCount = 0;
    uint32_t AutoNumber = 0;  // next counter value, 0 when none
    uint32_t UsedPagesMap = 0;
    uint32_t FreePagesMap = 0;
    uint32_t IndexCount = 0;  // read from files; we write no indexes
};
std::string TableDefBytes(const TTableDef& def);
int TableDefPageCount(const TTableDef& def);
std::vector<TPage> BuildTableDefPages(const TTableDef& def, const std::vector<uint32_t>& pages);
// Parses a definition from its pages (the chain given by next-page links is
// followed by the caller through `readPage`).
template <typename ReadPage>
TTableDef ReadTableDef(uint32_t page, ReadPage readPage);
TTableDef ParseTableDef(const std::string& bytes);

// Usage map rows: which pages a table owns. Small sets are stored inline
// (type 0); larger ones through bitmap pages of type 0x05 (type 1), which the
// caller writes at the page numbers it reserved with UsageMapExtraPages.
struct TUsageMapRow {
    std::string Row;
    std::vector<std::pair<uint32_t, TPage>> MapPages;  // bitmap pages to write
};
int UsageMapExtraPages(const std::vector<uint32_t>& pages);
TUsageMapRow BuildUsageMap(const std::vector<uint32_t>& pages,
                           const std::vector<uint32_t>& reservedMapPages);
// Pages listed by a usage-map row (type 0 or 1), reading bitmap pages through `readPage`.
template <typename ReadPage>
std::vector<uint32_t> ReadUsageMap(const uint8_t* row, size_t length, ReadPage readPage);

// ---- templates ----

template <typename ReadPage>
TTableDef ReadTableDef(uint32_t page, ReadPage readPage) {
    std::string bytes;
    uint32_t next = page;
    int guard = 0;
    while (next != 0) {
        TPage p = readPage(next);
        if (p[0] != kPageTypeTableDef) throw EJetError("A table definition page is damaged.");
        if (bytes.empty())
            bytes.assign(reinterpret_cast<const char*>(p.data()), p.size());
        else
            bytes.append(reinterpret_cast<const char*>(p.data()) + 8, p.size() - 8);
        next = Get32(p.data() + 4);
        if (++guard > 64) throw EJetError("A table definition page is damaged.");
    }
    return ParseTableDef(bytes);
}

template <typename ReadPage>
std::vector<uint32_t> ReadUsageMap(const uint8_t* row, size_t length, ReadPage readPage) {
    std::vector<uint32_t> pages;
    if (length < 1) return pages;
    if (row[0] == 0) {
        if (length < 5) return pages;
        uint32_t start = Get32(row + 1);
        for (size_t i = 5; i < length; ++i)
            for (int b = 0; b < 8; ++b)
                if (row[i] & (1 << b)) pages.push_back(start + uint32_t((i - 5) * 8 + b));
    } else if (row[0] == 1) {
        const uint32_t perPage = (kPageSize - 4) * 8;
        for (size_t e = 0; 1 + e * 4 + 4 <= length; ++e) {
            uint32_t mapPage = Get32(row + 1 + e * 4);
            if (mapPage == 0) continue;
            TPage p = readPage(mapPage);
            if (p[0] != kPageTypeUsageMap) throw EJetError("A page usage map is damaged.");
            for (int i = 4; i < kPageSize; ++i)
                for (int b = 0; b < 8; ++b)
                    if (p[i] & (1 << b)) pages.push_back(uint32_t(e * perPage + (i - 4) * 8 + b));
        }
    } else {
        throw EJetError("A page usage map is of an unknown kind.");
    }
    return pages;
}

}  // namespace jet
