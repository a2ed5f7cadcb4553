/*
 * Builds dBase III index files, walks them read-only without a table, and serves them as the open
 * index of a table. A bulk build sorts the keys of the records and packs them into pages from the
 * leaves up, a closed page passing its highest key to the level above; the header goes out last. A
 * page has a 4-byte head with the key count, then entries of child page, record number and key; a
 * nonzero child in the first entry marks an interior page. The reader keeps a stack of pages from
 * root to leaf, so First or Find must come before Next.
 */
#include "dbf/dbe_ndx.h"

#include "dbf/dbe_bytes.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_sort.h"
#include "dbf/dbe_sql.h"
#include "platform/sys/FormatSettings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dbf {

namespace {

// Stored in place of a date number below 0.1, so blank dates sort after real ones. BuildInto,
// StoredKey and SearchKey must all make this substitution, or a blank date would be stored under
// one key and sought under another.
constexpr double kNdxNoDate = 1.0E100;

// Whether a header's geometry describes pages that fit 512 bytes: the key in
// its entry, at least two entries and the pointer entry of an interior page.
// Counted in 64 bits: a damaged header holds 16-bit values whose products do
// not fit an int.
bool NdxGeometryFits(int keyLength, int maxKeys, int entrySize, bool numeric) {
    // With a 10-byte key the entry is 20 bytes and maxKeys 25: 4 + 26 * 20 = 524 against 512 + 20
    // = 532, which passes. Numeric keys must be 8 bytes because they are copied straight into a
    // double.
    return keyLength >= 1 && keyLength <= DVobjNDXReader::kMaxKeyLength && (!numeric || keyLength == 8) &&
           entrySize >= keyLength + 8 && maxKeys >= 2 &&
           4 + (int64_t{maxKeys} + 1) * entrySize <= int64_t{DVobjNDXFile::kPageBytes} + entrySize;
}

// The page images of the bulk build, one per tree level.
class NdxBuilder {
public:
    // The writer is held by reference and must outlive the builder; the name serves the error
    // message.
    NdxBuilder(const IndexBlockWriter& write, const std::string& name, int keyLength, int entrySize, int maxKeys)
        : write_(write), name_(name), keyLength_(keyLength), entrySize_(entrySize), maxKeys_(maxKeys) {}

    // Page 0 is the header, so tree pages are numbered from 1, in the order they are written.
    // After Finish this is the first page past the tree.
    int32_t NextFree = 1;

    // Appends one entry to the open page of a level; keys must arrive in ascending order. ref is a
    // record number at level 0 and a child page above it.
    void Add(int level, int32_t ref, const uint8_t* key) {
        if (level >= DVobjNDXFile::kMaxLevels) RaiseError("Index file %s is corrupted", name_.c_str());
        if (static_cast<int>(levels_.size()) <= level) levels_.push_back(Level{});
        Level& l = levels_[static_cast<size_t>(level)];
        // A full page is closed when the next entry arrives, not when it fills, so the last page
        // of a level stays in memory for Finish to adjust and to recognise the root.
        if (l.count == maxKeys_) Close(level);
        // Looked up again because Close adds to the level above and may grow levels_, which leaves
        // the earlier reference dangling.
        Level& m = levels_[static_cast<size_t>(level)];
        uint8_t* e = m.page.data() + 4 + m.count * entrySize_;
        PutLE32(e, level > 0 ? static_cast<uint32_t>(ref) : 0);
        PutLE32(e + 4, level > 0 ? 0 : static_cast<uint32_t>(ref));
        std::memcpy(e + 8, key, static_cast<size_t>(keyLength_));
        ++m.count;
    }

    // Writes what is left from level 0 upward; answers the root page.
    int32_t Finish() {
        // With no keys the tree is still one page: a zeroed page reads back as a leaf with count
        // 0, so the header has a valid root to name.
        if (levels_.empty() || levels_[0].count == 0) {
            std::array<uint8_t, DVobjNDXFile::kPageBytes> zero{};
            int32_t page = NextFree++;
            write_(int64_t{page} * DVobjNDXFile::kPageBytes, zero.data(), static_cast<int64_t>(zero.size()));
            return page;
        }
        int32_t root = 0;
        // The size is read anew on each pass, since closing a page can overflow the level above
        // and create another. For example, 26 keys at 25 per leaf leave one closed leaf and one
        // open one; closing the second gives level 1 two entries, and that page becomes the root.
        for (size_t level = 0; level < levels_.size(); ++level) {
            if (levels_[level].count == 0) continue;
            // The top level needs no such repair: it exists because a page below was closed
            // earlier, and closing the last page below gives it at least a second entry.
            if (level > 0 && levels_[level].count == 1 && level + 1 < levels_.size()) Borrow(level);
            if (level + 1 < levels_.size()) {
                Close(static_cast<int>(level));
            } else {
                root = Write(static_cast<int>(level));
            }
        }
        return root;
    }

private:
    struct Level {
        std::array<uint8_t, DVobjNDXFile::kPageBytes> page{};
        int count = 0;
        int32_t at = 0;  // the page a written image went to
    };

    // Gives the image the next page number and writes it out. levels_ is left as it is; clearing
    // the open page is up to Close.
    int32_t Write(int level) {
        Level& l = levels_[static_cast<size_t>(level)];
        // Above the leaves the last entry is the uncounted pointer entry.
        PutLE16(l.page.data(), static_cast<uint32_t>(level > 0 ? l.count - 1 : l.count));
        int32_t page = NextFree++;
        write_(int64_t{page} * DVobjNDXFile::kPageBytes, l.page.data(), static_cast<int64_t>(l.page.size()));
        if (static_cast<size_t>(level) >= written_.size()) written_.resize(static_cast<size_t>(level) + 1);
        // The last written image of each level is kept with its page number, so that Borrow can
        // change that page and write it again in place.
        written_[static_cast<size_t>(level)] = l;
        written_[static_cast<size_t>(level)].at = page;
        return page;
    }

    // An interior page of nothing but its pointer entry is more than some
    // readers take: the last page of a level above the leaves takes the last
    // entry of the page written before it, whose separator one level up
    // (the last entry there) follows.
    void Borrow(size_t level) {
        // The earlier page must keep at least one key and its pointer entry after giving one up,
        // hence three entries. With two entries per page nothing can be moved.
        if (level >= written_.size() || written_[level].count < 3) return;
        Level& prev = written_[level];
        Level& cur = levels_[level];
        Level& up = levels_[level + 1];
        if (up.count < 1) return;
        uint8_t* first = cur.page.data() + 4;
        // The page holds a single entry here, so shifting that one makes room for the borrowed
        // entry, which has the lower key and must come first.
        std::memmove(first + entrySize_, first, static_cast<size_t>(entrySize_));
        uint8_t* moved = prev.page.data() + 4 + (prev.count - 1) * entrySize_;
        std::memcpy(first, moved, static_cast<size_t>(entrySize_));
        std::memset(moved, 0, static_cast<size_t>(entrySize_));
        --prev.count;
        ++cur.count;
        PutLE16(prev.page.data(), static_cast<uint32_t>(prev.count - 1));
        write_(int64_t{prev.at} * DVobjNDXFile::kPageBytes, prev.page.data(), static_cast<int64_t>(prev.page.size()));
        // The last entry one level up still describes the earlier page, because this page has not
        // been closed yet. Its key must drop to that page's new highest key; otherwise a search
        // for the moved key would stop in the wrong subtree.
        std::memcpy(up.page.data() + 4 + (up.count - 1) * entrySize_ + 8,
                    prev.page.data() + 4 + (prev.count - 1) * entrySize_ + 8, static_cast<size_t>(keyLength_));
    }

    // Writes the open page, empties it and hands its number and highest key to the level above,
    // which may close in turn. The key is copied out first because the page is cleared before Add
    // uses it.
    void Close(int level) {
        int32_t page = Write(level);
        Level& l = levels_[static_cast<size_t>(level)];
        std::array<uint8_t, DVobjNDXFile::kMaxKeyLength> last{};
        std::memcpy(last.data(), l.page.data() + 4 + (l.count - 1) * entrySize_ + 8, static_cast<size_t>(keyLength_));
        l.page.fill(0);
        l.count = 0;
        Add(level + 1, page, last.data());
    }

    const IndexBlockWriter& write_;
    std::string name_;
    int keyLength_, entrySize_, maxKeys_;
    std::vector<Level> levels_;
    std::vector<Level> written_;
};

}  // namespace

// Supplies BuildInto with a writer that goes straight to a newly created file; the open-file class
// passes one that goes through its own blocks instead.
int64_t DVobjNDXFile::Build(DVO_dBHandler& table, const std::string& path, const std::string& keyExpr,
                            bool unique) {
    DVO_DiskFile file(path, true, false);
    file.CreateAndOpen();
    int32_t nextFree = 0;
    int64_t keys = BuildInto(
        table, [&](int64_t offset, const uint8_t* bytes, int64_t count) { file.WriteAt(bytes, count, offset); },
        path, keyExpr, unique, nextFree);
    file.Close();
    return keys;
}

// Works in two passes: the first evaluates the expression for each record into the sorter, the
// second feeds the sorted keys to NdxBuilder. Pages reach the writer at multiples of 512 bytes,
// the tree first and page 0 after it.
int64_t DVobjNDXFile::BuildInto(DVO_dBHandler& table, const IndexBlockWriter& write, const std::string& name,
                                const std::string& keyExpr, bool unique, int32_t& nextFree) {
    TdvExpUserLink* link = table.ExpLink();
    int32_t savedWidth = link ? link->StrWidth : 10;
    if (link) link->StrWidth = 1;  // STR() without a width in NDX keys
    // The width belongs to the table's link, which outlives this build, so the destructor puts it
    // back even when an expression raises an error.
    struct Restore {
        TdvExpUserLink* link;
        int32_t width;
        ~Restore() {
            if (link) link->StrWidth = width;
        }
    } restore{link, savedWidth};

    TdvExpHandler expr(link, table.TableBaseName(), keyExpr);
    TdvExpValue value;
    // Records are visited by number, whatever order the table is in.
    table.RefreshHeader();
    const int64_t records = table.RecordCount();
    // The qualified call bypasses any override of GoTo in a derived class.
    if (records > 0) table.DVO_dBaseDBF::GoTo(1);
    else table.BlankRecord();  // the blank record tells the key type
    // This first value fixes type and key length for the whole index. For text the length is that
    // of the value on record 1 or the blank record; later values are padded or cut to it.
    expr.Evaluate(value);
    char type;
    int keyLength;
    switch (value.Type) {
    case kExpText: type = 'C'; keyLength = static_cast<int>(value.Text.size()); break;
    case kExpBoolean: type = 'C'; keyLength = 1; break;
    case kExpDate: type = 'D'; keyLength = 8; break;
    case kExpNumber:
    case kExpInteger: type = 'N'; keyLength = 12; break;
    default: RaiseError("Index expression %s cannot be evaluated", keyExpr.c_str());
    }
    if (keyLength < 1 || keyLength > kMaxKeyLength)
        RaiseError("Sort key length must be 1-%d bytes, is %d", kMaxKeyLength, keyLength);
    // The entry is the key plus 8 bytes for the two numbers, rounded up to a multiple of 4.
    // Numbers are sized as 12 bytes though 8 are stored: (12 + 8 + 3) / 4 * 4 = 20, giving 504 /
    // 20 = 25 keys. The longest key, 240, gives 248 and 2 keys, the least that NdxGeometryFits
    // accepts.
    const int entrySize = (keyLength + 8 + 3) / 4 * 4;
    const int maxKeys = 504 / entrySize;
    const int storedLength = type == 'C' ? keyLength : 8;

    TdvSort sort(keyLength + 1, nullptr, true, unique);
    TdvVariant key;
    BuildStatus status(&table);
    status.Start(1, records);
    for (int64_t n = 1; n <= records; ++n) {
        // Record 1 was already loaded to find the key type.
        if (n > 1) table.DVO_dBaseDBF::GoTo(n);
        status.Step(n);
        expr.Evaluate(value);
        if (type == 'C') {
            key.SetString(value.Type == kExpBoolean ? (value.Logical ? "T" : "F") : value.Text);
        } else {
            double x = value.Number;
            if (type == 'D' && x < 0.1) x = kNdxNoDate;
            key.SetFloat(x);
        }
        sort.AddKey(key, static_cast<int32_t>(n));
    }

    status.End();
    status.Start(2, sort.KeyCount());
    NdxBuilder builder(write, name, storedLength, entrySize, maxKeys);
    int64_t keys = 0;
    int32_t rec = 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(storedLength));
    for (bool ok = sort.NextUnique(key, rec); ok; ok = sort.NextUnique(key, rec)) {
        if (type == 'C') {
            // The buffer is reused, so it is blanked for each key; a shorter text would otherwise
            // keep the tail of the one before.
            std::fill(bytes.begin(), bytes.end(), ' ');
            std::memcpy(bytes.data(), key.Data(), std::min<size_t>(key.Length(), bytes.size()));
        } else {
            double x = key.AsFloat();
            std::memcpy(bytes.data(), &x, 8);
        }
        builder.Add(0, rec, bytes.data());
        status.Step(++keys);
    }
    int32_t root = builder.Finish();
    status.End();

    // The root and the next free page are known only after Finish, which is why the header comes
    // last. Numbers and dates share the value 1 at offset 16. At most 487 bytes of the expression
    // are copied, so byte 511 stays zero and ends the text.
    std::array<uint8_t, kPageBytes> header{};
    PutLE32(header.data(), static_cast<uint32_t>(root));
    PutLE32(header.data() + 4, static_cast<uint32_t>(builder.NextFree));
    PutLE16(header.data() + 12, static_cast<uint32_t>(storedLength));
    PutLE16(header.data() + 14, static_cast<uint32_t>(maxKeys));
    PutLE16(header.data() + 16, type == 'C' ? 0 : 1);
    PutLE16(header.data() + 18, static_cast<uint32_t>(entrySize));
    header[23] = unique ? 1 : 0;
    std::memcpy(header.data() + 24, keyExpr.data(), std::min<size_t>(keyExpr.size(), kPageBytes - 25));
    write(0, header.data(), static_cast<int64_t>(header.size()));
    nextFree = builder.NextFree;
    return keys;
}

// ---- reading ---------------------------------------------------------------

DVobjNDXReader::DVobjNDXReader(const std::string& path) : path_(path) {
    file_ = std::make_unique<DVO_DiskFile>(path, false, true);
    if (!file_->Exists()) RaiseError("File %s could not be found", path.c_str());
    try {
        file_->Open();
    } catch (const EDravelError&) {
        RaiseError("File %s could not be found", path.c_str());
    }
    std::array<uint8_t, kPageBytes> h{};
    int64_t size = file_->FileSize();
    // The smallest valid file is a header and one tree page. A partial page at the end is not
    // counted below, so a pointer to it is rejected.
    if (size < 2 * kPageBytes || file_->ReadAt(h.data(), kPageBytes, 0) != kPageBytes) Corrupt();
    pageCount_ = size / kPageBytes;
    rootPage_ = GetLE32(h.data());
    keyLength_ = GetLE16(h.data() + 12);
    maxKeys_ = GetLE16(h.data() + 14);
    entrySize_ = GetLE16(h.data() + 18);
    // The header does not tell dates from numbers, so a date index reports 'N' here and its keys
    // come out as plain doubles.
    keyType_ = GetLE16(h.data() + 16) ? 'N' : 'C';
    unique_ = (h[23] & 1) != 0;
    const char* expr = reinterpret_cast<const char*>(h.data() + 24);
    keyExpr_.assign(expr, strnlen(expr, kPageBytes - 24));
    if (rootPage_ < 1 || rootPage_ >= pageCount_ ||
        !NdxGeometryFits(keyLength_, maxKeys_, entrySize_, keyType_ == 'N'))
        Corrupt();
}

DVobjNDXReader::~DVobjNDXReader() = default;

void DVobjNDXReader::Corrupt() const { RaiseError("Index file %s is corrupted", path_.c_str()); }

void DVobjNDXReader::LoadFrame(int32_t page, Frame& f) {
    // Every page is loaded at most a few times per walk; more loads than the
    // file has pages twice over means the pages point in a cycle.
    if (page < 1 || page >= pageCount_ || ++loads_ > 2 * pageCount_ + 2 * kMaxLevels) Corrupt();
    f.bytes.assign(kPageBytes, 0);
    if (file_->ReadAt(f.bytes.data(), kPageBytes, int64_t{page} * kPageBytes) != kPageBytes) Corrupt();
    f.page = page;
    f.index = 0;
    // The count leaves out an interior page's pointer entry. With n = 24 an interior page has 25
    // entries to visit, a leaf 24. As n may reach maxKeys_ with one entry more to read, the page
    // size is tested separately.
    int n = GetLE16(f.bytes.data());
    f.interior = GetLE32(f.bytes.data() + 4) != 0;
    f.count = f.interior ? n + 1 : n;
    if (n > maxKeys_ || 4 + f.count * entrySize_ > kPageBytes) Corrupt();
}

// The child number is read out before push_back, which may move the frames and invalidate the
// reference to the top one.
void DVobjNDXReader::DescendFirst() {
    while (stack_.back().interior) {
        if (static_cast<int>(stack_.size()) >= kMaxLevels) Corrupt();
        const Frame& top = stack_.back();
        int32_t child = GetLE32(top.bytes.data() + 4 + top.index * entrySize_);
        Frame f;
        LoadFrame(child, f);
        stack_.push_back(std::move(f));
    }
}

// An exhausted page is popped and its parent moves to the next child. After the last entry of the
// first leaf, for example, the parent's index goes from 0 to 1 and DescendFirst loads the second
// leaf. Empty leaves are passed over the same way. At the end recNo_ becomes 0, while key_ keeps
// the last key read.
bool DVobjNDXReader::Settle() {
    for (;;) {
        if (stack_.empty()) {
            eof_ = true;
            recNo_ = 0;
            return false;
        }
        Frame& top = stack_.back();
        if (top.index < top.count) {
            if (!top.interior) {
                TakeEntry();
                return true;
            }
            DescendFirst();
            continue;
        }
        stack_.pop_back();
        if (!stack_.empty()) ++stack_.back().index;
    }
}

void DVobjNDXReader::TakeEntry() {
    const Frame& f = stack_.back();
    const uint8_t* e = f.bytes.data() + 4 + f.index * entrySize_;
    recNo_ = GetLE32(e + 4);
    if (keyType_ == 'C') {
        size_t n = static_cast<size_t>(keyLength_);
        while (n > 0 && e[8 + n - 1] == ' ') --n;
        key_.SetString(std::string_view(reinterpret_cast<const char*>(e + 8), n));
    } else {
        double x;
        // Copied rather than cast, since keys start at offset 12 plus a multiple of the entry size
        // and need not be aligned for a double.
        std::memcpy(&x, e + 8, 8);
        key_.SetFloat(x);
    }
    eof_ = false;
}

// Resets the load count too, so the cycle limit applies to one walk from the root.
bool DVobjNDXReader::First() {
    stack_.clear();
    loads_ = 0;
    Frame root;
    LoadFrame(rootPage_, root);
    stack_.push_back(std::move(root));
    return Settle();
}

bool DVobjNDXReader::Next() {
    if (stack_.empty() || eof_) return false;
    ++stack_.back().index;
    return Settle();
}

// Positive means the sought key lies above the entry. For text, "SMI" with exact off compares 3
// bytes and matches "SMITH"; with exact on it is padded with blanks to the key length and does
// not. Text beyond the key length is ignored, and exact has no effect on numbers.
int DVobjNDXReader::CompareEntry(const Frame& f, int i, const TdvVariant& key, bool exact) const {
    const uint8_t* e = f.bytes.data() + 4 + i * entrySize_ + 8;
    if (keyType_ == 'C') {
        std::string text = key.AsString();
        size_t n = exact ? static_cast<size_t>(keyLength_) : std::min(text.size(), static_cast<size_t>(keyLength_));
        text.resize(static_cast<size_t>(keyLength_), ' ');
        int c = std::memcmp(text.data(), e, n);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    double x;
    std::memcpy(&x, e, 8);
    double k = key.AsFloat();
    return k < x ? -1 : k > x ? 1 : 0;
}

// Both scans stop at the first entry not below the key, so among duplicates the first one is
// found.
int32_t DVobjNDXReader::Find(const TdvVariant& key, bool exact) {
    stack_.clear();
    loads_ = 0;
    Frame root;
    LoadFrame(rootPage_, root);
    stack_.push_back(std::move(root));
    for (;;) {
        Frame& top = stack_.back();
        if (!top.interior) {
            while (top.index < top.count && CompareEntry(top, top.index, key, exact) > 0) ++top.index;
            break;
        }
        // The first subtree whose highest key is not below the sought key;
        // the pointer entry holds the rest.
        while (top.index < top.count - 1 && CompareEntry(top, top.index, key, exact) > 0) ++top.index;
        if (static_cast<int>(stack_.size()) >= kMaxLevels) Corrupt();
        Frame f;
        LoadFrame(GetLE32(top.bytes.data() + 4 + top.index * entrySize_), f);
        stack_.push_back(std::move(f));
    }
    // The scan may have run off the end of the leaf, in which case Settle moves to the next one.
    // The walk stays on that entry even when 0 is returned, so Next can go on from there.
    if (!Settle()) return 0;
    const Frame& leaf = stack_.back();
    return CompareEntry(leaf, leaf.index, key, exact) == 0 ? recNo_ : 0;
}

// ---- the file of a table ---------------------------------------------------


DVobjNDXFile::DVobjNDXFile(DVO_dBHandler* table, bool overwrite, bool create, bool shared, bool readWrite,
                           const std::string& fileName)
    : DVobjIndexFile(table) {
    if (!OpenDiskFile(fileName, overwrite, create, shared, readWrite, ".ndx")) return;
    if (create) {
        // A new file has no tag and no header until AddTag builds them.
        nextFree_ = 0;
        opened_ = true;
        return;
    }
    auto tag = std::make_unique<DVobjNDXTag>(*this, UpperLocale(BaseName(fileName_)));
    tag->HeaderRead();
    tags_.push_back(std::move(tag));
    // Negative means not known yet; AllocPage works it out from the file size on first use.
    nextFree_ = -1;
    opened_ = true;
}

DVobjNDXFile::~DVobjNDXFile() = default;

// The file holds one tag, so an existing one is dropped and the file emptied first. The filter
// expression and the direction are ignored. The new tag reads its fields back from the header just
// written.
bool DVobjNDXFile::AddTag(const std::string& name, const std::string& keyExpr, const std::string&, bool,
                          bool unique) {
    if (!disk_ || !table_) return false;
    tags_.clear();
    disk_->Truncate(0);
    int32_t next = 0;
    {
        TableRecordKeeper keep(table_);
        BuildInto(
            *table_, [&](int64_t offset, const uint8_t* bytes, int64_t count) { WriteBlock(offset / kPageBytes, bytes, count); },
            Path(), keyExpr, unique, next);
    }
    nextFree_ = next;
    auto tag = std::make_unique<DVobjNDXTag>(*this, UpperLocale(name.empty() ? BaseName(fileName_) : name));
    tag->HeaderRead();
    tags_.push_back(std::move(tag));
    return true;
}

// Marks the file as grown, so that TreeChanged rewrites the header once the change to the tree is
// complete.
int32_t DVobjNDXFile::AllocPage() {
    if (nextFree_ < 0) ResetAllocator();
    grown_ = true;
    return static_cast<int32_t>(nextFree_++);
}

// Never below 2, since page 0 is the header and page 1 the first tree page. A file of 5120 bytes
// gives page 10.
void DVobjNDXFile::ResetAllocator() { nextFree_ = std::max<int64_t>(2, FileSize() / kPageBytes); }

void DVobjNDXFile::TreeChanged() {
    // The header names the next free page, which readers take as the end.
    if (!grown_ || tags_.empty()) return;
    grown_ = false;
    static_cast<DVobjNDXTag&>(*tags_[0]).WriteHeader();
}

// Leaves an empty index with the same key: the header, kept by the truncation and rewritten, and a
// zeroed page 1 as an empty leaf root. nextFree_ and the root are set before WriteHeader because
// it stores both.
void DVobjNDXFile::ResetFile() {
    if (tags_.empty()) return;
    bool locked = disk_->IsShared() && disk_->LockWholeFile();
    DVobjNDXTag& tag = static_cast<DVobjNDXTag&>(*tags_[0]);
    tag.Release();
    disk_->Truncate(kPageBytes);
    nextFree_ = 2;
    tag.SetRoot(1);
    tag.WriteHeader();
    std::array<uint8_t, kPageBytes> zero{};
    WriteBlock(1, zero.data(), kPageBytes);
    if (locked) disk_->Unlock();
}

void DVobjNDXFile::Reindex() {
    if (tags_.empty() || !table_) return;
    // The tag object stays (the table may hold it as its current tag); its
    // tree is built again and its header read anew.
    DVobjNDXTag& tag = static_cast<DVobjNDXTag&>(*tags_[0]);
    // From here on the expression and the unique flag exist only in the tag object, which hands
    // them to the build below.
    tag.Release();
    disk_->Truncate(0);
    int32_t next = 0;
    {
        TableRecordKeeper keep(table_);
        BuildInto(
            *table_, [&](int64_t offset, const uint8_t* bytes, int64_t count) { WriteBlock(offset / kPageBytes, bytes, count); },
            Path(), tag.KeyExpr(), tag.Unique(), next);
    }
    nextFree_ = next;
    tag.HeaderRead();
}

// ---- the tag ---------------------------------------------------------------

DVobjNDXTag::DVobjNDXTag(DVobjNDXFile& file, std::string name) : DVobjIndexTag(file, std::move(name)) {
    formatName_ = "NDX";
    // The same width BuildInto sets on the table's link, so that keys of single records match
    // those of a bulk build.
    strWidth_ = 1;
}

// Needs at least the header and one page, and a root that lies inside the file. The fields are
// taken over before they are checked, so after an error the tag must not be used.
void DVobjNDXTag::HeaderRead() {
    std::array<uint8_t, DVobjNDXFile::kPageBytes> h{};
    file_.RefreshPlaceLimit();
    if (file_.PlaceLimit() < 2 * DVobjNDXFile::kPageBytes || !file_.ReadBlock(0, h.data(), DVobjNDXFile::kPageBytes))
        Corrupt();
    rootPage_ = GetLE32(h.data());
    keyLength_ = GetLE16(h.data() + 12);
    maxKeys_ = GetLE16(h.data() + 14);
    bool numeric = GetLE16(h.data() + 16) != 0;
    entrySize_ = GetLE16(h.data() + 18);
    unique_ = (h[23] & 1) != 0;
    const char* expr = reinterpret_cast<const char*>(h.data() + 24);
    keyExpr_.assign(expr, strnlen(expr, DVobjNDXFile::kPageBytes - 24));
    keyType_ = numeric ? 'N' : 'C';
    if (rootPage_ < 1 || int64_t{rootPage_} * DVobjNDXFile::kPageBytes >= file_.PlaceLimit() ||
        !NdxGeometryFits(keyLength_, maxKeys_, entrySize_, numeric))
        Corrupt();
    try {
        CompileExpressions();
        if (numeric && keyHandler_) {
            // A numeric header stands for numbers and dates alike.
            TdvExpValue value;
            // Only the type of the result matters, not its value. Without 'D', blank dates would
            // miss their substitute key and search text would be parsed as a number.
            keyHandler_->Evaluate(value);
            if (value.Type == kExpDate) keyType_ = 'D';
        }
    } catch (const EDravelError&) {
        // Must stand before the general handler, so that these errors keep their own message
        // instead of turning into the corrupted-index one.
        throw;
    } catch (const Exception&) {
        Corrupt();
    }
}

// Changes the field in memory; the file follows with WriteHeader.
void DVobjNDXTag::SetRoot(int32_t page) { rootPage_ = page; }

// Reads the number from the file instead of relying on rootPage_, since another handle may have
// given the tree a new root.
int32_t DVobjNDXTag::ReadRootPage() {
    uint8_t b[4];
    if (!file_.ReadBlock(0, b, 4)) Corrupt();
    int32_t root = GetLE32(b);
    if (root < 1 || int64_t{root} * DVobjNDXFile::kPageBytes >= file_.PlaceLimit()) Corrupt();
    rootPage_ = root;
    return root;
}

// Rebuilds the whole page from the tag's fields, in the layout BuildInto writes; bytes outside
// those fields become zero.
void DVobjNDXTag::WriteHeader() {
    std::array<uint8_t, DVobjNDXFile::kPageBytes> header{};
    PutLE32(header.data(), static_cast<uint32_t>(rootPage_));
    PutLE32(header.data() + 4, static_cast<uint32_t>(static_cast<DVobjNDXFile&>(file_).NextFree()));
    PutLE16(header.data() + 12, static_cast<uint32_t>(keyLength_));
    PutLE16(header.data() + 14, static_cast<uint32_t>(maxKeys_));
    PutLE16(header.data() + 16, keyType_ == 'C' ? 0 : 1);
    PutLE16(header.data() + 18, static_cast<uint32_t>(entrySize_));
    header[23] = unique_ ? 1 : 0;
    std::memcpy(header.data() + 24, keyExpr_.data(), std::min<size_t>(keyExpr_.size(), DVobjNDXFile::kPageBytes - 25));
    file_.WriteBlock(0, header.data(), DVobjNDXFile::kPageBytes);
}

// Turns a page into entries with either Ref or RecNo set and the other 0. Keys keep their full
// stored length, blanks included. out.Page is not set here.
void DVobjNDXTag::ReadPage(int32_t page, DVobjIndexKey& out) {
    std::array<uint8_t, DVobjNDXFile::kPageBytes> b{};
    if (page < 1 || (int64_t{page} + 1) * DVobjNDXFile::kPageBytes > file_.PlaceLimit() ||
        !file_.ReadBlock(page, b.data(), DVobjNDXFile::kPageBytes))
        Corrupt();
    int n = GetLE16(b.data());
    out.Interior = GetLE32(b.data() + 4) != 0;
    int count = out.Interior ? n + 1 : n;
    if (n > maxKeys_ || 4 + count * entrySize_ > DVobjNDXFile::kPageBytes) Corrupt();
    out.Entries.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = b.data() + 4 + i * entrySize_;
        DVobjIndexKeyData& d = out.Entries[static_cast<size_t>(i)];
        d.Ref = out.Interior ? GetLE32(e) : 0;
        d.RecNo = out.Interior ? 0 : GetLE32(e + 4);
        // A child of 0 would lead to the header page.
        if (out.Interior && d.Ref == 0) Corrupt();
        d.Key.assign(reinterpret_cast<const char*>(e + 8), static_cast<size_t>(keyLength_));
    }
}

void DVobjNDXTag::WritePage(const DVobjIndexKey& page) {
    std::array<uint8_t, DVobjNDXFile::kPageBytes> b{};
    int count = static_cast<int>(page.Entries.size());
    // An interior page left without entries is written as an empty leaf, since the interior mark
    // lives in the first entry.
    bool interior = page.Interior && count > 0;
    // The pointer entry counts towards maxKeys_ here, as in the bulk build, so an interior page
    // holds at most maxKeys_ - 1 counted keys.
    if (count > maxKeys_ || 4 + count * entrySize_ > DVobjNDXFile::kPageBytes) Corrupt();
    PutLE16(b.data(), static_cast<uint32_t>(interior ? count - 1 : count));
    for (int i = 0; i < count; ++i) {
        uint8_t* e = b.data() + 4 + i * entrySize_;
        const DVobjIndexKeyData& d = page.Entries[static_cast<size_t>(i)];
        PutLE32(e, static_cast<uint32_t>(interior ? d.Ref : 0));
        PutLE32(e + 4, static_cast<uint32_t>(interior ? 0 : d.RecNo));
        std::memcpy(e + 8, d.Key.data(), std::min<size_t>(d.Key.size(), static_cast<size_t>(keyLength_)));
    }
    file_.WriteBlock(page.Page, b.data(), DVobjNDXFile::kPageBytes);
}

// Gives the exact bytes a page holds: text padded or cut to the key length, or the 8 bytes of a
// double.
std::string DVobjNDXTag::StoredKey(const TdvExpValue& value) const {
    if (keyType_ == 'C') {
        std::string text = value.Type == kExpBoolean ? (value.Logical ? "T" : "F") : value.Text;
        text.resize(static_cast<size_t>(keyLength_), ' ');
        return text;
    }
    double x = value.Number;
    if (keyType_ == 'D' && x < 0.1) x = kNdxNoDate;
    std::string out(8, '\0');
    std::memcpy(out.data(), &x, 8);
    return out;
}

// Text is returned without padding, so its own length is still known when a partial comparison is
// asked for.
std::string DVobjNDXTag::SearchKey(const std::string& text) const {
    if (keyType_ == 'C') return text;
    double x = keyType_ == 'D' ? static_cast<double>(DBFDate().StoD(text)) : StrToDoubleC(text.c_str());
    if (keyType_ == 'D' && x < 0.1) x = kNdxNoDate;
    std::string out(8, '\0');
    std::memcpy(out.data(), &x, 8);
    return out;
}

std::string DVobjNDXTag::KeyText(const std::string& stored) const {
    if (keyType_ == 'C') return DVobjIndexTag::KeyText(stored);
    double x = 0;
    std::memcpy(&x, stored.data(), std::min<size_t>(8, stored.size()));
    char buf[64];
    // Ten significant digits in the shorter of fixed and exponent form: 1234.5 gives "1234.5".
    // to_chars adds no terminating zero, so the string is cut at r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 10);
    return std::string(buf, r.ptr);
}

// Numbers must be compared as doubles, not as bytes: on a little-endian machine 1.0 ends in F0 3F
// and 2.0 in 00 40, so a byte comparison would put 2.0 first. partial has no meaning for them and
// is ignored.
int DVobjNDXTag::CompareKeys(const std::string& search, const std::string& stored, bool partial) const {
    if (keyType_ == 'C') return DVobjIndexTag::CompareKeys(search, stored, partial);
    double a = 0, b = 0;
    std::memcpy(&a, search.data(), std::min<size_t>(8, search.size()));
    std::memcpy(&b, stored.data(), std::min<size_t>(8, stored.size()));
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace dbf
