/*
 * Reads, writes and bulk-builds MDX index files, in which one file header and tag table lead to
 * tags that each have a header block and a B-tree of their own. A file object hands out block
 * numbers and keeps the tag table, while its tags turn keys into disk form and back and check
 * blocks as they load. A full build sorts the keys of the table's records and feeds them to a
 * bottom-up builder. The tag header is written after the tree, because only then are the root and
 * the ends of the block chain known.
 */
#include "dbf/dbe_mdx.h"

#include "dbf/dbe_bytes.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_sort.h"
#include "dbf/dbe_sql.h"
#include "platform/sys/FormatSettings.h"

#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dbf {

namespace {

// Stands in for an empty date. It is far above any day number, so records without a date sort
// behind the dated ones in ascending order.
constexpr double kMdxNoDate = 1.0E100;
constexpr int kExponentBias = 52;
constexpr int kStrWidth = 10;

// Keys of MDX tags print STR() without a width as ten characters.
class WidthScope {
public:
    // Saves the table's STR() width and sets the MDX one until the scope ends. Without a table or
    // an expression link nothing changes, and link_ stays null so that the destructor does nothing
    // either.
    explicit WidthScope(DVO_dBHandler* table) {
        if (table && table->ExpLink()) {
            link_ = table->ExpLink();
            saved_ = link_->StrWidth;
            link_->StrWidth = kStrWidth;
        }
    }
    ~WidthScope() {
        if (link_) link_->StrWidth = saved_;
    }
    // A copy would restore the width a second time, perhaps after another scope had set it.
    WidthScope(const WidthScope&) = delete;
    WidthScope& operator=(const WidthScope&) = delete;

private:
    TdvExpUserLink* link_ = nullptr;
    int32_t saved_ = kStrWidth;
};

// In memory, numeric and date keys are the eight raw bytes of a double held in a string. A shorter
// string leaves the remaining bytes zero instead of reading past its end.
double DoubleOf(const std::string& stored) {
    double x = 0;
    std::memcpy(&x, stored.data(), std::min<size_t>(8, stored.size()));
    return x;
}

std::string DoubleBytes(double x) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &x, 8);
    return out;
}

// Passes a number through the disk form and back, so that a key made in memory equals the same key
// read from a block. 0.1 + 0.2, which is 0.30000000000000004 as a double, comes out as 0.3.
double NormalizeNumber(double x) {
    auto bytes = MdxEncodeNumber(x);
    return MdxDecodeNumber(bytes.data());
}

// Stores today as three bytes: year within the century, month, day. 2024 is stored as 24.
void PutDate(uint8_t* at) {
    int y = 0, m = 0, d = 0;
    DBFDate().DecodeJulian(DBFDate().Today(), y, m, d);
    at[0] = static_cast<uint8_t>(y % 100);
    at[1] = static_cast<uint8_t>(m);
    at[2] = static_cast<uint8_t>(d);
}

}  // namespace

// ---------------------------------------------------------------- numbers

std::array<uint8_t, 12> MdxEncodeNumber(double value) {
    // Packs a number as biased exponent, sign and digit count, then two decimal digits per byte.
    // 123.45 has the digits 12345 and exponent 3, so it gives 55, 0x19, 0x12, 0x34, 0x50 and
    // zeros. The digits read as a fraction: 0.12345 times 10 to the 3rd.
    std::array<uint8_t, 12> out{};
    out[0] = kExponentBias;
    out[1] = 1;
    // Zero, infinities and NaN all share the form with no digits, which decodes to 0.
    if (value == 0 || !std::isfinite(value)) return out;
    bool negative = value < 0;
    char text[40];
    *std::to_chars(text, text + sizeof text - 1, std::fabs(value), std::chars_format::scientific, 14).ptr = '\0';
    // "d.dddddddddddddde+XX": fifteen significant digits.
    std::string digits;
    digits += text[0];
    digits.append(text + 2, 14);
    // The text has one digit before the point and the stored form has none, hence the added 1:
    // 1.2345e+02 becomes exponent 3.
    int exponent = std::atoi(std::strchr(text, 'e') + 1) + 1;
    // Numbers with more than fifteen integer digits are clamped to 999999999999999, keeping their
    // sign. 1E15 already has sixteen and is clamped.
    if (exponent > 15) {
        exponent = 15;
        digits.assign(15, '9');
    }
    // A smaller exponent would make the biased byte negative, so such tiny numbers are stored as
    // zero.
    if (exponent < -kExponentBias) return out;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    // Digits fill whole bytes, so an odd count is rounded up: 12345 is stored as the six digits
    // 123450. Fifteen digits become sixteen, which take eight of the ten bytes available.
    size_t stored = (digits.size() + 1) / 2 * 2;
    digits.resize(stored, '0');
    out[0] = static_cast<uint8_t>(exponent + kExponentBias);
    // Bit 7 is the sign, and the digit count sits above the two lowest bits. Six digits of a
    // positive number give 6 * 4 + 1 = 0x19.
    out[1] = static_cast<uint8_t>((negative ? 0x80 : 0) | (stored << 2) | 1);
    for (size_t i = 0; i < stored; i += 2)
        out[2 + i / 2] = static_cast<uint8_t>(((digits[i] - '0') << 4) | (digits[i + 1] - '0'));
    return out;
}

// Reads the digits as one integer, then moves the decimal point. For 55, 0x19, 0x12, 0x34, 0x50
// the integer is 123450, the scale is 6 - 3 = 3, and the result is 123.45.
double MdxDecodeNumber(const uint8_t* bytes) {
    int exponent = static_cast<int>(bytes[0]) - kExponentBias;
    // The count field can hold up to 31, but twelve bytes have room for only 20 digits. The limit
    // keeps a damaged key from being read past its end.
    int digits = std::min((bytes[1] >> 2) & 0x1F, 20);
    double number = 0;
    for (int i = 0; i < digits; ++i) {
        uint8_t b = bytes[2 + i / 2];
        number = number * 10 + ((i % 2 == 0) ? (b >> 4) : (b & 0x0F));
    }
    int scale = digits - exponent;
    if (scale > 0) number /= std::pow(10.0, scale);
    else if (scale < 0) number *= std::pow(10.0, -scale);
    return (bytes[1] & 0x80) ? -number : number;
}

// ---------------------------------------------------------------- bulk build

namespace {

// The block images of the bulk build, one per tree level. Blocks are
// written as they fill, each chained to the block the tag wrote before it.
class MdxBuilder {
public:
    using NewBlockFn = std::function<int32_t(int32_t& link)>;
    MdxBuilder(DVobjMDXFile& file, int blockSize, int keyLength, int entrySize, int maxKeys, NewBlockFn newBlock,
               std::function<void()> corrupt)
        : file_(file), blockSize_(blockSize), keyLength_(keyLength), entrySize_(entrySize), maxKeys_(maxKeys),
          newBlock_(std::move(newBlock)), corrupt_(std::move(corrupt)) {}

    // Appends an entry to the open block of a level, first closing that block if it is full.
    // Entries are never moved into order here, so keys must arrive in their final sequence. With
    // maxKeys_ of 3, seven keys make leaves of 3, 3 and 1 under a root of three entries.
    void Add(int level, int32_t ref, const uint8_t* key) {
        if (level >= DVobjIndexTag::kMaxLevels) corrupt_();
        while (static_cast<int>(levels_.size()) <= level) levels_.push_back(Level{std::vector<uint8_t>(blockSize_)});
        if (levels_[static_cast<size_t>(level)].count == maxKeys_) Close(level);
        // Taken only after Close, which can add a level and so move the elements of levels_.
        Level& l = levels_[static_cast<size_t>(level)];
        uint8_t* e = l.page.data() + 8 + l.count * entrySize_;
        PutLE32(e, static_cast<uint32_t>(ref));
        std::memcpy(e + 4, key, static_cast<size_t>(keyLength_));
        ++l.count;
    }

    // Writes what is left from level 0 upward; answers the root block.
    int32_t Finish() {
        // A tag without keys still gets a root: one zeroed block, which reads as a leaf with no
        // entries. It joins the block chain like the others.
        if (levels_.empty() || levels_[0].count == 0) {
            std::vector<uint8_t> zero(static_cast<size_t>(blockSize_));
            int32_t link = 0;
            int32_t block = newBlock_(link);
            PutLE32(zero.data() + 4, static_cast<uint32_t>(link));
            file_.WriteBlock(block, zero.data(), blockSize_);
            return block;
        }
        int32_t root = 0;
        // Closing a level adds its last block to the level above, so the order must be upward. The
        // top level has nothing above it and becomes the root. The size is tested anew on each
        // pass because Close can add a level.
        for (size_t level = 0; level < levels_.size(); ++level) {
            if (levels_[level].count == 0) continue;
            // Must come before Close, while the separator of the previous block is still the last
            // entry one level up.
            if (level > 0 && levels_[level].count == 1 && level + 1 < levels_.size()) Borrow(level);
            if (level + 1 < levels_.size()) Close(static_cast<int>(level));
            else root = Write(static_cast<int>(level));
        }
        return root;
    }

private:
    struct Level {
        std::vector<uint8_t> page;
        int count = 0;
        int32_t at = 0;
    };

    int32_t Write(int level) {
        Level& l = levels_[static_cast<size_t>(level)];
        // Above the leaves the last entry is the uncounted pointer entry.
        PutLE32(l.page.data(), static_cast<uint32_t>(level > 0 ? l.count - 1 : l.count));
        int32_t link = 0;
        int32_t block = newBlock_(link);
        PutLE32(l.page.data() + 4, static_cast<uint32_t>(link));
        file_.WriteBlock(block, l.page.data(), blockSize_);
        if (static_cast<size_t>(level) >= written_.size()) written_.resize(static_cast<size_t>(level) + 1);
        // Copied after the count and link are set, so that Borrow can write the block again
        // without losing its place in the chain.
        written_[static_cast<size_t>(level)] = l;
        written_[static_cast<size_t>(level)].at = block;
        return block;
    }

    // An interior block of nothing but its pointer entry is more than some
    // readers take: the last block of a level above the leaves takes the
    // last entry of the block written before it, whose separator one level
    // up (the last entry there) follows.
    void Borrow(size_t level) {
        // The lending block needs three entries, so that it keeps at least two: one counted entry
        // and its pointer entry.
        if (level >= written_.size() || written_[level].count < 3) return;
        Level& prev = written_[level];
        Level& cur = levels_[level];
        Level& up = levels_[level + 1];
        // The separator to correct must still be in the open block above. If there is none, both
        // blocks stay as they are.
        if (up.count < 1) return;
        uint8_t* first = cur.page.data() + 8;
        std::memmove(first + entrySize_, first, static_cast<size_t>(entrySize_));
        uint8_t* moved = prev.page.data() + 8 + (prev.count - 1) * entrySize_;
        std::memcpy(first, moved, static_cast<size_t>(entrySize_));
        std::memset(moved, 0, static_cast<size_t>(entrySize_));
        --prev.count;
        ++cur.count;
        PutLE32(prev.page.data(), static_cast<uint32_t>(prev.count - 1));
        file_.WriteBlock(prev.at, prev.page.data(), blockSize_);
        // The previous block now ends one key earlier, so its separator must become that key. If
        // blocks of 4 and 1 entries become 3 and 2, the separator changes from the fourth key to
        // the third.
        std::memcpy(up.page.data() + 8 + (up.count - 1) * entrySize_ + 4,
                    prev.page.data() + 8 + (prev.count - 1) * entrySize_ + 4, static_cast<size_t>(keyLength_));
    }

    void Close(int level) {
        int32_t block = Write(level);
        Level& l = levels_[static_cast<size_t>(level)];
        // The last key of the block becomes its separator one level up. It is copied out first
        // because the page is cleared for reuse.
        std::vector<uint8_t> last(l.page.begin() + 8 + (l.count - 1) * entrySize_ + 4,
                                  l.page.begin() + 8 + (l.count - 1) * entrySize_ + 4 + keyLength_);
        // Old entries must go: ReadPage takes a nonzero number behind the counted entries as a
        // sign of an interior block, so leftovers would make a short last leaf look like one.
        std::fill(l.page.begin(), l.page.end(), 0);
        l.count = 0;
        Add(level + 1, block, last.data());
    }

    DVobjMDXFile& file_;
    // maxKeys_ limits the entries of a block on every level. Above the leaves that includes the
    // pointer entry, so the count stored there is at most maxKeys_ - 1.
    int blockSize_, keyLength_, entrySize_, maxKeys_;
    NewBlockFn newBlock_;
    std::function<void()> corrupt_;
    std::vector<Level> levels_;
    std::vector<Level> written_;
};

}  // namespace

// ---------------------------------------------------------------- file

DVobjMDXFile::DVobjMDXFile(DVO_dBHandler* table, bool overwrite, bool create, bool shared, bool readWrite,
                           const std::string& fileName)
    : DVobjIndexFile(table) {
    if (!OpenDiskFile(fileName, overwrite, create, shared, readWrite, ".mdx")) return;
    try {
        // A file of at most one unit cannot hold a header and is laid out afresh, which drops what
        // it contained.
        if (disk_->FileSize() > kUnitBytes) ReadExisting();
        else InitNewFile();
    } catch (const EDravelError&) {
        tags_.clear();
        corrupt_ = true;
        return;
    }
    // A multiple index named after its table is the table's production index.
    if (table_ && !(table_->TableFlags() & 1)) {
        // Puts the table's extension on the index path and compares without case: with table
        // data/sales.dbf, the index data/Sales.mdx matches.
        const std::string& t = table_->FileName();
        if (LowerLocale(ChangeFileExt(Path(), ExtractFileExt(t))) == LowerLocale(t))
            table_->SetTableFlags(table_->TableFlags() | 1);
    }
    opened_ = true;
}

// Tag headers go out before the file header, and the latter only if it changed and the file is
// writable. An Exception from a write stops here, since a destructor must not throw.
DVobjMDXFile::~DVobjMDXFile() {
    try {
        for (auto& tag : tags_) static_cast<DVobjMDXTag&>(*tag).WriteHeaderIfChanged();
        if (fileHeaderChanged_ && disk_ && disk_->IsReadWrite()) {
            PutDate(header_.data() + 1);
            WriteFileHeader();
        }
    } catch (const Exception&) {
    }
}

// Keeps at most eight characters of the name. The whole field is cleared first so that a shorter
// name leaves nothing of a longer one behind.
void DVobjMDXFile::StoreBaseName(const std::string& tablePath) {
    std::string base = UpperLocale(BaseName(tablePath)).substr(0, 8);
    std::memset(header_.data() + 4, 0, 16);
    std::memcpy(header_.data() + 4, base.data(), base.size());
}

void DVobjMDXFile::InitNewFile() {
    blockSize_ = 1024;
    blockUnits_ = 2;
    headerSize_ = 2048;
    maxTags_ = kMaxTags;
    header_.assign(static_cast<size_t>(headerSize_), 0);
    header_[0] = 2;
    PutDate(header_.data() + 1);
    StoreBaseName(table_ ? table_->FileName() : Path());
    PutLE16(header_.data() + 20, static_cast<uint32_t>(blockUnits_));
    PutLE16(header_.data() + 22, static_cast<uint32_t>(blockSize_));
    header_[24] = 1;
    header_[25] = static_cast<uint8_t>(maxTags_);
    PutLE16(header_.data() + 26, kEntryBytes);
    PutDate(header_.data() + 44);
    // Block numbers count units, not blocks. The 2048-byte header covers four units here, so the
    // first free block is 4 and the next ones are 6, 8 and so on.
    nextFree_ = headerSize_ / kUnitBytes;
    disk_->Truncate(0);
    WriteFileHeader();
}

// Reads one unit first, because the size of the full header depends on the block size stored
// there. Only when that geometry holds is the whole header read.
void DVobjMDXFile::ReadExisting() {
    auto corrupt = [&]() { RaiseError("Index file %s is corrupted", Path().c_str()); };
    header_.assign(kUnitBytes, 0);
    if (!ReadBlock(0, header_.data(), kUnitBytes)) corrupt();
    blockUnits_ = GetLE16(header_.data() + 20);
    blockSize_ = GetLE16(header_.data() + 22);
    maxTags_ = header_[25];
    if (blockUnits_ < 2 || blockUnits_ > 64 || blockSize_ != blockUnits_ * kUnitBytes || maxTags_ < 1 ||
        GetLE16(header_.data() + 26) != kEntryBytes)
        corrupt();
    headerSize_ = std::max(2048, blockSize_);
    const int64_t size = disk_->FileSize();
    if (size < headerSize_) corrupt();
    header_.assign(static_cast<size_t>(headerSize_), 0);
    if (!ReadBlock(0, header_.data(), headerSize_)) corrupt();
    int count = GetLE16(header_.data() + 28);
    int room = (headerSize_ - kTagTableAt) / kEntryBytes;
    // The tag count must respect both the limit stored in the file and the space that the header
    // really has for entries.
    if (count > std::min(maxTags_, room)) corrupt();
    // Set before the tags are made, since their constructors check block positions against the
    // place limit.
    placeLimit_ = size;
    // The next free block comes from the file size, not from the header. The header's own value is
    // kept in writtenNextFree_, so TreeChanged can tell when the two differ.
    nextFree_ = size / kUnitBytes;
    writtenNextFree_ = GetLE32(header_.data() + 32);
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = header_.data() + kTagTableAt + i * kEntryBytes;
        int32_t block = GetLE32(e);
        if (block < headerSize_ / kUnitBytes || int64_t{block} * kUnitBytes + blockSize_ > size) corrupt();
        const char* name = reinterpret_cast<const char*>(e + 4);
        // A name can fill its field without a terminating zero, so its length is bounded.
        std::string tagName = UpperLocale(std::string(name, strnlen(name, kNameBytes)));
        tags_.push_back(std::make_unique<DVobjMDXTag>(*this, block, tagName));
    }
}

// Rebuilds the tag table from tags_ in memory only; callers must write the header afterwards. The
// entries form a list of 1-based numbers: with three tags the head holds 1 and the entries hold 2,
// 3 and 0 as the end.
void DVobjMDXFile::FillTagTable() {
    std::fill(header_.begin() + kUnitBytes, header_.end(), 0);
    int count = TagCount();
    header_[kUnitBytes + 17] = count > 0 ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        auto& tag = static_cast<DVobjMDXTag&>(*tags_[static_cast<size_t>(i)]);
        uint8_t* e = header_.data() + kTagTableAt + i * kEntryBytes;
        PutLE32(e, static_cast<uint32_t>(tag.HeaderBlock()));
        std::string name = tag.TagName().substr(0, kNameBytes - 1);
        std::memcpy(e + 4, name.data(), name.size());
        e[17] = static_cast<uint8_t>(i + 1 < count ? i + 2 : 0);
        e[19] = 2;
        e[20] = static_cast<uint8_t>(tag.KeyType());
    }
    PutLE16(header_.data() + 28, static_cast<uint32_t>(count));
    fileHeaderChanged_ = true;
}

void DVobjMDXFile::WriteFileHeader() {
    if (!disk_) return;
    // A negative value means the end of the file is not yet known. It has to be settled before it
    // goes into the header.
    if (nextFree_ < 0) ResetAllocator();
    PutLE16(header_.data() + 28, static_cast<uint32_t>(TagCount()));
    PutLE32(header_.data() + 32, static_cast<uint32_t>(nextFree_));
    WriteBlock(0, header_.data(), static_cast<int64_t>(header_.size()));
    writtenNextFree_ = nextFree_;
}

// Must run before a tag is destroyed, or the table would keep pointing to it as its current tag.
void DVobjMDXFile::ForgetTagInTable(DVobjIndexTag* tag) {
    if (table_ && table_->CurrentTag() == tag) table_->SelectTag("", true);
}

bool DVobjMDXFile::AddTag(const std::string& name, const std::string& keyExpr, const std::string& forExpr,
                          bool ascending, bool unique) {
    if (!disk_) return false;
    std::string upper = UpperLocale(name).substr(0, kNameBytes - 1);
    if (upper.empty()) RaiseError("Invalid tag name %s", name.c_str());
    auto same = std::find_if(tags_.begin(), tags_.end(), [&](const auto& t) {
        return CompareTextLocaleNoCase(t->TagName(), upper) == 0;
    });
    int room = std::min(maxTags_, (headerSize_ - kTagTableAt) / kEntryBytes);
    // Replacing a tag of the same name needs no further entry, so a full table refuses only new
    // names.
    if (same == tags_.end() && TagCount() >= room) RaiseError("Too many tags in %s", Path().c_str());
    // The old tag goes before the new one is built, so it does not come back if the build throws.
    if (same != tags_.end()) {
        ForgetTagInTable(same->get());
        tags_.erase(same);
    }
    // Makes the next allocation start from the real end of the file. The tag constructor below
    // relies on it when it takes a header block.
    nextFree_ = -1;
    auto tag = std::make_unique<DVobjMDXTag>(*this, -1, upper);
    DVobjMDXTag* added = tag.get();
    // Tags stay sorted by name, which is also the order of the table in the file.
    auto at = std::find_if(tags_.begin(), tags_.end(), [&](const auto& t) {
        return CompareTextLocaleNoCase(t->TagName(), upper) > 0;
    });
    tags_.insert(at, std::move(tag));
    bool ok = false;
    try {
        ok = added->TagSetup(keyExpr, forExpr, ascending, unique);
    } catch (...) {
        // The half-built tag is taken out and the table is written without it, so the file does
        // not name a tag whose tree is unfinished. The caller then still gets the exception.
        tags_.erase(std::find_if(tags_.begin(), tags_.end(), [&](const auto& t) { return t.get() == added; }));
        FillTagTable();
        WriteFileHeader();
        throw;
    }
    FillTagTable();
    WriteFileHeader();
    return ok;
}

// Only the table entry goes; the blocks of the tag stay in the file until a Reindex. Deleting the
// last tag does that at once and cuts the file back to its header.
bool DVobjMDXFile::DeleteTag(const std::string& name) {
    auto it = std::find_if(tags_.begin(), tags_.end(), [&](const auto& t) {
        return CompareTextLocaleNoCase(t->TagName(), name) == 0;
    });
    if (it == tags_.end()) return false;
    ForgetTagInTable(it->get());
    tags_.erase(it);
    FillTagTable();
    if (tags_.empty()) Reindex();
    else WriteFileHeader();
    return true;
}

// Reserves a number without making the file longer, so the caller has to write the block. Repeated
// calls give different blocks even when nothing is written between them.
int32_t DVobjMDXFile::AllocPage() {
    if (nextFree_ < 0) ResetAllocator();
    int32_t block = static_cast<int32_t>(nextFree_);
    nextFree_ += blockUnits_;
    return block;
}

// Rounds the file size up to whole units and never goes below the header. With 512-byte units,
// 5000 bytes end at unit 10.
void DVobjMDXFile::ResetAllocator() {
    int64_t units = (FileSize() + kUnitBytes - 1) / kUnitBytes;
    nextFree_ = std::max<int64_t>(units, headerSize_ / kUnitBytes);
}

void DVobjMDXFile::TreeChanged() {
    for (auto& tag : tags_) static_cast<DVobjMDXTag&>(*tag).WriteHeaderIfChanged();
    // The header names the next free block, which readers take as the end.
    int64_t next = std::max<int64_t>(nextFree_, (FileSize() + kUnitBytes - 1) / kUnitBytes);
    if (next != writtenNextFree_) {
        nextFree_ = next;
        fileHeaderChanged_ = true;
        WriteFileHeader();
    }
}

void DVobjMDXFile::Reindex() {
    if (!disk_) return;
    for (auto& tag : tags_) tag->Release();
    // All trees are built again from the table, so everything behind the header is dropped. The
    // place limit and the allocator have to follow the cut.
    disk_->Truncate(headerSize_);
    placeLimit_ = headerSize_;
    nextFree_ = headerSize_ / kUnitBytes;
    std::vector<int32_t> blocks;
    // All tag headers are allocated before the first tree, so they lie together behind the file
    // header. Three tags with two-unit blocks and a 2048-byte header get 4, 6 and 8, and the first
    // tree starts at 10.
    for (size_t i = 0; i < tags_.size(); ++i) blocks.push_back(AllocPage());
    for (size_t i = 0; i < tags_.size(); ++i) static_cast<DVobjMDXTag&>(*tags_[i]).Rebuild(blocks[i]);
    FillTagTable();
    WriteFileHeader();
}

bool DVobjMDXFile::RenameWithTable(const std::string& newTablePath) {
    // The stored name changes only when the file itself has been renamed.
    if (!DVobjIndexFile::RenameWithTable(newTablePath)) return false;
    StoreBaseName(newTablePath);
    fileHeaderChanged_ = true;
    WriteFileHeader();
    return true;
}

// ---------------------------------------------------------------- tag

DVobjMDXTag::DVobjMDXTag(DVobjMDXFile& file, int32_t headerBlock, std::string name)
    : DVobjIndexTag(file, std::move(name)) {
    formatName_ = "MDX";
    strWidth_ = kStrWidth;
    // A negative block number means a new tag, which takes a header block and gets its key layout
    // later from TagSetup. Otherwise the layout is read from disk.
    if (headerBlock < 0) {
        headerBlock_ = file.AllocPage();
        headerChanged_ = true;
    } else {
        headerBlock_ = headerBlock;
        HeaderRead();
    }
}

// The page code computes entry positions from these values, so they are checked before the first
// page is read. A block must hold maxKeys_ entries plus one more, the pointer entry, behind its
// 8-byte head.
void DVobjMDXTag::CheckGeometry() const {
    const int block = mdx().BlockSize();
    bool typeOk = (keyType_ == 'C' && keyLength_ >= 1 && keyLength_ <= kMaxKeyLength) ||
                  (keyType_ == 'N' && keyLength_ == 12) || (keyType_ == 'D' && keyLength_ == 8);
    // In 64 bits: a damaged header's 16-bit counts multiply past an int.
    if (!typeOk || entrySize_ < keyLength_ + 4 || entrySize_ > block || maxKeys_ < 2 ||
        8 + (int64_t{maxKeys_} + 1) * entrySize_ > block)
        Corrupt();
}

void DVobjMDXTag::HeaderRead() {
    const int block = mdx().BlockSize();
    std::vector<uint8_t> h(static_cast<size_t>(block));
    file_.RefreshPlaceLimit();
    if (int64_t{headerBlock_} * DVobjMDXFile::kUnitBytes + block > file_.PlaceLimit() ||
        !file_.ReadBlock(headerBlock_, h.data(), block))
        Corrupt();
    rootPage_ = GetLE32(h.data());
    keyType_ = static_cast<char>(h[9]);
    keyLength_ = GetLE16(h.data() + 12);
    maxKeys_ = GetLE16(h.data() + 14);
    entrySize_ = GetLE16(h.data() + 18);
    unique_ = h[23] != 0;
    storedDescending_ = (h[8] & 0x08) != 0;
    firstBlock_ = GetLE32(h.data() + 248);
    lastBlock_ = GetLE32(h.data() + 252);
    auto text = [&](int at, int max) {
        const char* p = reinterpret_cast<const char*>(h.data() + at);
        return std::string(p, strnlen(p, static_cast<size_t>(max)));
    };
    keyExpr_ = text(24, 220);
    // The FOR text starts at byte 762, so only blocks long enough to reach it can carry one.
    forExpr_ = (h[245] != 0 && block > 763) ? text(762, block - 762) : std::string();
    CheckGeometry();
    const int64_t units = file_.PlaceLimit() / DVobjMDXFile::kUnitBytes;
    // The root must lie behind the file header and fit wholly inside the file.
    if (rootPage_ < mdx().HeaderSize() / DVobjMDXFile::kUnitBytes || int64_t{rootPage_} + mdx().BlockUnits() > units)
        Corrupt();
    try {
        CompileExpressions();
    } catch (const EDravelError&) {
        // Errors of this type go on unchanged; other exceptions from compiling the stored
        // expressions count as a damaged file.
        throw;
    } catch (const Exception&) {
        Corrupt();
    }
}

// The offsets must stay in step with HeaderRead. Expressions are cut one byte short of their
// fields, so the zeroed buffer always ends them with a zero.
void DVobjMDXTag::WriteHeader() {
    const int block = mdx().BlockSize();
    std::vector<uint8_t> h(static_cast<size_t>(block));
    PutLE32(h.data(), static_cast<uint32_t>(rootPage_));
    h[8] = static_cast<uint8_t>(0x10 | (unique_ ? 0x40 : 0) | (storedDescending_ ? 0x08 : 0));
    h[9] = static_cast<uint8_t>(keyType_);
    PutLE16(h.data() + 12, static_cast<uint32_t>(keyLength_));
    PutLE16(h.data() + 14, static_cast<uint32_t>(maxKeys_));
    PutLE16(h.data() + 18, static_cast<uint32_t>(entrySize_));
    h[23] = unique_ ? 0x40 : 0;
    std::memcpy(h.data() + 24, keyExpr_.data(), std::min<size_t>(keyExpr_.size(), 219));
    h[245] = forExpr_.empty() ? 0 : 1;
    h[246] = 1;
    PutLE32(h.data() + 248, static_cast<uint32_t>(firstBlock_));
    PutLE32(h.data() + 252, static_cast<uint32_t>(lastBlock_));
    if (!forExpr_.empty() && block > 763)
        std::memcpy(h.data() + 762, forExpr_.data(), std::min<size_t>(forExpr_.size(), static_cast<size_t>(block - 763)));
    file_.WriteBlock(headerBlock_, h.data(), block);
    headerChanged_ = false;
}

// Takes the root from disk instead of from rootPage_, so that a root changed there since the
// header was read is noticed. The number is checked again before it is used.
int32_t DVobjMDXTag::ReadRootPage() {
    uint8_t b[DVobjMDXFile::kUnitBytes];
    if (!file_.ReadBlock(headerBlock_, b, DVobjMDXFile::kUnitBytes)) Corrupt();
    int32_t root = GetLE32(b);
    const int64_t units = file_.PlaceLimit() / DVobjMDXFile::kUnitBytes;
    if (root < mdx().HeaderSize() / DVobjMDXFile::kUnitBytes || int64_t{root} + mdx().BlockUnits() > units) Corrupt();
    rootPage_ = root;
    return root;
}

void DVobjMDXTag::ReadPage(int32_t page, DVobjIndexKey& out) {
    const int block = mdx().BlockSize();
    std::vector<uint8_t> b(static_cast<size_t>(block));
    if (page < mdx().HeaderSize() / DVobjMDXFile::kUnitBytes ||
        int64_t{page} * DVobjMDXFile::kUnitBytes + block > file_.PlaceLimit() || !file_.ReadBlock(page, b.data(), block))
        Corrupt();
    int32_t n = GetLE32(b.data());
    if (n < 0 || n > maxKeys_ || 8 + n * entrySize_ > block) Corrupt();
    // Blocks carry no type mark. An interior block has a nonzero block number right after its n
    // counted entries, while a leaf has zero there; the pointer entry is why an interior block
    // yields n + 1 entries.
    bool interior = 8 + (n + 1) * entrySize_ <= block && GetLE32(b.data() + 8 + n * entrySize_) != 0;
    int count = interior ? n + 1 : n;
    // Remembered so that WritePage puts the same link back and knows that the block is already in
    // the chain.
    links_[page] = GetLE32(b.data() + 4);
    out.Interior = interior;
    out.Entries.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = b.data() + 8 + i * entrySize_;
        DVobjIndexKeyData& d = out.Entries[static_cast<size_t>(i)];
        d.Ref = interior ? GetLE32(e) : 0;
        d.RecNo = interior ? 0 : GetLE32(e);
        if (interior && d.Ref <= 0) Corrupt();
        if (keyType_ == 'C') {
            d.Key.assign(reinterpret_cast<const char*>(e + 4), static_cast<size_t>(keyLength_));
        } else if (keyType_ == 'N') {
            // Numbers become doubles in memory, while text and dates keep their disk bytes.
            // WritePage does the reverse.
            d.Key = DoubleBytes(MdxDecodeNumber(e + 4));
        } else {
            d.Key.assign(reinterpret_cast<const char*>(e + 4), 8);
        }
    }
}

// An existing page must have come through ReadPage before it is written, because a page missing
// from links_ is taken for a new block and chained again.
void DVobjMDXTag::WritePage(const DVobjIndexKey& page) {
    const int block = mdx().BlockSize();
    std::vector<uint8_t> b(static_cast<size_t>(block));
    int count = static_cast<int>(page.Entries.size());
    bool interior = page.Interior && count > 0;
    // A leaf needs room for one empty entry behind its keys, since that zero is what tells it from
    // an interior block. An interior page already counts its pointer entry.
    if (8 + (count + (interior ? 0 : 1)) * entrySize_ > block) Corrupt();
    PutLE32(b.data(), static_cast<uint32_t>(interior ? count - 1 : count));
    auto link = links_.find(page.Page);
    if (link == links_.end()) {
        // A block the tag has just taken: it joins the tag's chain.
        links_[page.Page] = lastBlock_;
        if (firstBlock_ == 0) firstBlock_ = page.Page;
        lastBlock_ = page.Page;
        headerChanged_ = true;
        link = links_.find(page.Page);
    }
    PutLE32(b.data() + 4, static_cast<uint32_t>(link->second));
    for (int i = 0; i < count; ++i) {
        uint8_t* e = b.data() + 8 + i * entrySize_;
        const DVobjIndexKeyData& d = page.Entries[static_cast<size_t>(i)];
        PutLE32(e, static_cast<uint32_t>(interior ? d.Ref : d.RecNo));
        if (keyType_ == 'C') {
            // Keys shorter than the tag's length are filled with blanks and longer ones are cut.
            std::memset(e + 4, ' ', static_cast<size_t>(keyLength_));
            std::memcpy(e + 4, d.Key.data(), std::min<size_t>(d.Key.size(), static_cast<size_t>(keyLength_)));
        } else if (keyType_ == 'N') {
            auto bytes = MdxEncodeNumber(DoubleOf(d.Key));
            std::memcpy(e + 4, bytes.data(), bytes.size());
        } else {
            std::memcpy(e + 4, d.Key.data(), std::min<size_t>(d.Key.size(), 8));
        }
    }
    file_.WriteBlock(page.Page, b.data(), block);
}

// Gives the key in the form that ReadPage produces, so the two can be compared directly. Text is
// padded or cut to the key length, logical values become T or F, and numbers are rounded as on
// disk.
std::string DVobjMDXTag::StoredKey(const TdvExpValue& value) const {
    if (keyType_ == 'C') {
        std::string text = value.Type == kExpBoolean ? (value.Logical ? "T" : "F") : value.Text;
        text.resize(static_cast<size_t>(keyLength_), ' ');
        return text;
    }
    double x = value.Number;
    if (keyType_ == 'D') return DoubleBytes(x < 0.1 ? kMdxNoDate : x);
    return DoubleBytes(NormalizeNumber(x));
}

std::string DVobjMDXTag::SearchKey(const std::string& text) const {
    // Search text is not padded, so a partial search can match just the start of a key.
    if (keyType_ == 'C') return text;
    if (keyType_ == 'D') {
        double x = static_cast<double>(DBFDate().StoD(text));
        return DoubleBytes(x < 0.1 ? kMdxNoDate : x);
    }
    return DoubleBytes(NormalizeNumber(StrToDoubleC(text.c_str())));
}

std::string DVobjMDXTag::KeyText(const std::string& stored) const {
    if (keyType_ == 'C') return DVobjIndexTag::KeyText(stored);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, DoubleOf(stored), std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

// Numbers and dates compare by value and ignore partial. Comparing their raw bytes would not give
// numeric order.
int DVobjMDXTag::CompareKeys(const std::string& search, const std::string& stored, bool partial) const {
    if (keyType_ == 'C') return DVobjIndexTag::CompareKeys(search, stored, partial);
    double a = DoubleOf(search), b = DoubleOf(stored);
    return a < b ? -1 : a > b ? 1 : 0;
}

bool DVobjMDXTag::TagSetup(const std::string& keyExpr, const std::string& forExpr, bool ascending, bool unique) {
    keyExpr_ = keyExpr;
    forExpr_ = forExpr;
    unique_ = unique;
    storedDescending_ = !ascending;
    DVO_dBHandler* table = file_.Table();
    if (!table) return false;
    // The key type and length come from the key of the first record (a
    // blank record for an empty table).
    {
        // The record position and STR() width are changed only within this block, which ends
        // before the build starts.
        TableRecordKeeper keep(table);
        WidthScope width(table);
        table->RefreshHeader();
        if (table->RecordCount() > 0) table->DVO_dBaseDBF::GoTo(1);
        else table->BlankRecord();
        CompileExpressions();
        if (!keyHandler_) RaiseError("Index expression %s cannot be evaluated", keyExpr.c_str());
        TdvExpValue value;
        keyHandler_->Evaluate(value);
        switch (value.Type) {
        // The first record fixes the key length for the whole tag. Later keys are padded or cut to
        // it.
        case kExpText: keyType_ = 'C'; keyLength_ = static_cast<int>(value.Text.size()); break;
        case kExpBoolean: keyType_ = 'C'; keyLength_ = 1; break;
        case kExpDate: keyType_ = 'D'; keyLength_ = 8; break;
        case kExpNumber:
        case kExpInteger: keyType_ = 'N'; keyLength_ = 12; break;
        default: RaiseError("Index expression %s cannot be evaluated", keyExpr.c_str());
        }
    }
    if (keyLength_ < 1 || keyLength_ > kMaxKeyLength)
        RaiseError("Sort key length must be 1-%d bytes, is %d", kMaxKeyLength, keyLength_);
    // Each entry is a 4-byte number and the key, rounded up to a multiple of 4. A 10-byte key
    // gives 16.
    entrySize_ = (keyLength_ + 4 + 3) / 4 * 4;
    // One entry is held back for the pointer entry. A 1024-byte block with 16-byte entries has
    // room for 63, so maxKeys_ is 62.
    maxKeys_ = (mdx().BlockSize() - 8) / entrySize_ - 1;
    std::vector<uint8_t> zero(static_cast<size_t>(mdx().BlockSize()));
    // Only fills the place. BulkBuild writes the real header at its end; until then the zero key
    // type makes CheckGeometry reject the block.
    file_.WriteBlock(headerBlock_, zero.data(), mdx().BlockSize());
    BulkBuild();
    return true;
}

// Builds the tree again at a new place and keeps the key type, length and entry size. The old
// links and chain ends refer to blocks that are gone, so they are cleared.
void DVobjMDXTag::Rebuild(int32_t headerBlock) {
    Release();
    links_.clear();
    headerBlock_ = headerBlock;
    firstBlock_ = lastBlock_ = 0;
    std::vector<uint8_t> zero(static_cast<size_t>(mdx().BlockSize()));
    file_.WriteBlock(headerBlock_, zero.data(), mdx().BlockSize());
    BulkBuild();
}

void DVobjMDXTag::BulkBuild() {
    DVO_dBHandler* table = file_.Table();
    links_.clear();
    firstBlock_ = lastBlock_ = 0;
    const int diskLength = keyLength_;
    MdxBuilder builder(
        mdx(), mdx().BlockSize(), diskLength, entrySize_, maxKeys_,
        [&](int32_t& link) {
            int32_t block = file_.AllocPage();
            // Each block links back to the one taken before it, and the first one links to 0.
            // Blocks 6, 8 and 10 get the links 0, 6 and 8, with firstBlock_ 6 and lastBlock_ 10.
            link = lastBlock_;
            if (firstBlock_ == 0) firstBlock_ = block;
            lastBlock_ = block;
            return block;
        },
        [&]() { Corrupt(); });
    int64_t records = 0;
    if (table) {
        table->RefreshHeader();
        records = table->RecordCount();
    }
    BuildStatus status(table);
    status.Start(1, records);
    if (records > 0) {
        // Order and uniqueness are settled by the sorter, so the loop that feeds the builder can
        // take the keys just as they come.
        TdvSort sort(keyType_ == 'C' ? keyLength_ + 1 : 9, nullptr, !storedDescending_, unique_);
        {
            TableRecordKeeper keep(table);
            CompileExpressions();
            TdvVariant key;
            std::string stored;
            bool passes = true;
            for (int64_t n = 1; n <= records; ++n) {
                table->DVO_dBaseDBF::GoTo(n);
                status.Step(n);
                EvaluateKey(stored, passes);
                // Records that fail the FOR condition get no entry in the tree.
                if (!passes) continue;
                if (keyType_ == 'C') key.SetString(stored);
                else key.SetFloat(DoubleOf(stored));
                sort.AddKey(key, static_cast<int32_t>(n));
            }
        }
        status.End();
        status.Start(2, sort.KeyCount());
        TdvVariant key;
        int32_t rec = 0;
        int64_t count = 0;
        std::vector<uint8_t> bytes(static_cast<size_t>(diskLength));
        for (bool ok = sort.NextUnique(key, rec); ok; ok = sort.NextUnique(key, rec)) {
            if (keyType_ == 'C') {
                // The buffer is used for every key, so it is blanked first; otherwise a short key
                // would keep the tail of the one before.
                std::fill(bytes.begin(), bytes.end(), ' ');
                std::memcpy(bytes.data(), key.Data(), std::min<size_t>(key.Length(), bytes.size()));
            } else if (keyType_ == 'N') {
                auto n = MdxEncodeNumber(key.AsFloat());
                std::memcpy(bytes.data(), n.data(), n.size());
            } else {
                double x = key.AsFloat();
                // Dates are stored as plain doubles, not in the packed form used for numbers.
                std::memcpy(bytes.data(), &x, 8);
            }
            builder.Add(0, rec, bytes.data());
            status.Step(++count);
        }
    } else {
        status.End();
        status.Start(2, 0);
    }
    // Called even without records, since it then makes the empty root. It also takes the last
    // blocks, so the root and both chain ends are final only after it and the header must follow.
    rootPage_ = builder.Finish();
    status.End();
    headerChanged_ = true;
    WriteHeader();
}

}  // namespace dbf
