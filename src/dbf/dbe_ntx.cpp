/*
 * Builds, reads and maintains single-tag index files made of fixed-size pages that form a B-tree.
 * BuildInto evaluates the key of each wanted record, passes the keys through a sorter and hands
 * the sorted run to NtxBuilder, which writes pages from the leaves upward; the header comes last,
 * once the root is known. DVobjNTXFile and DVobjNTXTag keep such a file in step with its table and
 * share the update counter stored in the header. DVobjNTXReader walks a file on its own with a
 * stack of page frames. Builder, tag and reader must agree on one page and header layout.
 */
#include "dbf/dbe_ntx.h"

#include "dbf/dbe_bytes.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_sort.h"
#include "dbf/dbe_sql.h"
#include "platform/sys/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dbf {

namespace {

// The page images of the bulk build, one per tree level.
class NtxBuilder {
public:
    // An item is 4 bytes of child offset, 4 bytes of record number and then the key, hence
    // keyLength + 8. The writer is held by reference, so it must outlive the builder.
    NtxBuilder(const IndexBlockWriter& write, const std::string& name, int keyLength, int maxKeys, int fill)
        : write_(write), name_(name), keyLength_(keyLength), entrySize_(keyLength + 8), maxKeys_(maxKeys), fill_(fill) {}

    // The page at offset 0 is kept for the header, so tree pages start one page in. This also lets
    // a child offset of 0 mean "no child".
    int32_t NextFree = DVobjNTXFile::kPageBytes;

    // While finishing, a level may take one item beyond the fill (a page has
    // MaxKeys + 1 slots), so that closing the last pages never leaves a page
    // that holds nothing but its pointer item.
    void Add(size_t level, int32_t rec, const uint8_t* key, int32_t child, bool finishing = false) {
        if (level >= DVobjNTXFile::kMaxLevels) RaiseError("Index file %s is corrupted", name_.c_str());
        while (levels_.size() <= level) levels_.push_back(Fresh());
        if (levels_[level].count >= fill_ && !(finishing && levels_[level].count <= maxKeys_)) {
            if (level == 0) {
                // A full leaf goes out; the key that follows it goes up alone
                // as the item between this leaf and the next.
                lastLeaf_ = levels_[0];
                // The offset and a copy of the leaf are kept because Finish may have to take a key
                // back out of it and write it again in place.
                lastLeafAt_ = Write(levels_[0], levels_[0].count);
                levels_[0] = Fresh();
                Add(1, rec, key, lastLeafAt_);
                lastWentUp_ = true;
                return;
            }
            // An interior page gives up its last item instead of the incoming one. With a fill of
            // 3, a page holding a, b, c that is offered d is written with a count of 2: c's child
            // stays behind as the rightmost pointer, c's key and record go up with this page as
            // their child, and d opens a fresh page.
            Image& full = levels_[level];
            uint8_t* last = Slot(full, full.count - 1);
            std::vector<uint8_t> upKey(last + 8, last + 8 + keyLength_);
            int32_t upRec = GetLE32(last + 4);
            PutLE32(last + 4, 0);  // the pointer item's record means nothing
            int32_t page = Write(full, full.count - 1);
            levels_[level] = Fresh();
            Add(level + 1, upRec, upKey.data(), page);
        }
        // The level is indexed afresh here because the recursive Add may have grown levels_ and
        // moved its images, which would leave the reference full dangling.
        Store(levels_[level], rec, key, child);
        if (level == 0) lastWentUp_ = false;
    }

    // Writes what is left from level 0 upward; answers the root offset.
    int32_t Finish() {
        // With no keys at all the loop below still needs one level, so that an empty leaf is
        // written and the root offset is valid.
        if (levels_.empty()) levels_.push_back(Fresh());
        // For example, with a fill of 3 and the keys A B C D, the leaf A B C is on disk and D sits
        // alone in level 1. The swap puts C in level 1, rewrites the leaf as A B and leaves D as a
        // leaf of its own to the right of C.
        if (levels_[0].count == 0 && levels_.size() > 1 && lastWentUp_ && lastLeaf_.count >= 2) {
            // The final key closed a leaf and went up alone; as the last item
            // of its level it would become the pointer item and be lost. The
            // full leaf gives its own last key up instead, and the final key
            // makes a leaf of its own.
            Image& up = levels_[1];
            uint8_t* sep = Slot(up, up.count - 1);
            std::vector<uint8_t> finalKey(sep + 8, sep + 8 + keyLength_);
            int32_t finalRec = GetLE32(sep + 4);
            uint8_t* leafLast = Slot(lastLeaf_, lastLeaf_.count - 1);
            // Only record and key are replaced; the first 4 bytes keep pointing to the shortened
            // leaf, which stays at the same offset.
            std::memcpy(sep + 4, leafLast + 4, static_cast<size_t>(4 + keyLength_));
            std::memset(leafLast, 0, static_cast<size_t>(entrySize_));
            --lastLeaf_.count;
            WriteAt(lastLeaf_, lastLeaf_.count, lastLeafAt_);
            Store(levels_[0], finalRec, finalKey.data(), 0);
        }
        int32_t root = 0;
        for (size_t level = 0; level < levels_.size(); ++level) {
            Image& image = levels_[level];
            bool top = level + 1 == levels_.size();
            if (image.count == 0) {
                if (top) root = Write(image, 0);  // an empty tree
                continue;
            }
            uint8_t* last = Slot(image, image.count - 1);
            // What goes up from here lands as the last item of the next level and so becomes the
            // pointer item there. Only its child offset counts; the key and record merely fill the
            // slot.
            std::vector<uint8_t> upKey(last + 8, last + 8 + keyLength_);
            int32_t upRec = GetLE32(last + 4);
            if (level > 0) PutLE32(last + 4, 0);
            // A leaf counts all its items. An interior page counts one fewer, since its last item
            // holds just the pointer to the rightmost subtree.
            int32_t page = Write(image, level > 0 ? image.count - 1 : image.count);
            if (top) root = page;
            else Add(level + 1, upRec, upKey.data(), page, true);
        }
        return root;
    }

private:
    struct Image {
        std::vector<uint8_t> page;
        int count = 0;
    };

    // The slot table is filled for all maxKeys + 1 slots, even on a page that stays empty, because
    // readers check the offset in slot 0 and reject one below 2. Items start after the 2-byte
    // count and the 2-byte slots: with maxKeys 50 that is at 2 * 50 + 4 = 104.
    Image Fresh() const {
        Image image;
        image.page.assign(DVobjNTXFile::kPageBytes, 0);
        for (int j = 0; j <= maxKeys_; ++j)
            PutLE16(image.page.data() + 2 + 2 * j, static_cast<uint32_t>(2 * maxKeys_ + 4 + j * entrySize_));
        return image;
    }
    uint8_t* Slot(Image& image, int j) { return image.page.data() + 2 * maxKeys_ + 4 + j * entrySize_; }
    void Store(Image& image, int32_t rec, const uint8_t* key, int32_t child) {
        uint8_t* item = Slot(image, image.count);
        PutLE32(item, static_cast<uint32_t>(child));
        PutLE32(item + 4, static_cast<uint32_t>(rec));
        std::memcpy(item + 8, key, static_cast<size_t>(keyLength_));
        ++image.count;
    }
    int32_t Write(Image& image, int count) {
        int32_t at = NextFree;
        NextFree += DVobjNTXFile::kPageBytes;
        WriteAt(image, count, at);
        return at;
    }
    // The count is passed apart from image.count because interior pages are written with one item
    // fewer than they hold. Offset at may be a page already written, as when Finish shortens the
    // last leaf.
    void WriteAt(Image& image, int count, int32_t at) {
        PutLE16(image.page.data(), static_cast<uint32_t>(count));
        write_(at, image.page.data(), DVobjNTXFile::kPageBytes);
    }

    const IndexBlockWriter& write_;
    std::string name_;
    int keyLength_, entrySize_, maxKeys_, fill_;
    std::vector<Image> levels_;
    Image lastLeaf_;
    int32_t lastLeafAt_ = 0;
    bool lastWentUp_ = false;
};

}  // namespace

// Formats the magnitude, brings it to the exact width and only then folds in the sign. With length
// 6 and decimals 2, -12.5 becomes "012.50" and then ",+*.',", while -1 becomes ",,+.,,"; '+' is
// below ',' in the second place, so -12.5 sorts first.
std::string DVobjNTXFile::NumberKey(double value, int length, int decimals) {
    // Clipper's keys hold "." whatever locale the process has.
    char buf[1100];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed,
                                 std::clamp(decimals, 0, 300));
    std::string text(buf, r.ptr);
    // Text that is too wide loses its leading characters, so the key always has the given length
    // but then no longer holds the full value.
    if (static_cast<int>(text.size()) > length) text = text.substr(text.size() - static_cast<size_t>(length));
    text.insert(0, static_cast<size_t>(std::max(length - static_cast<int>(text.size()), 0)), '0');
    if (value < 0)
        for (char& c : text)
            if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
    return text;
}

std::string DVobjNTXFile::DateKey(int32_t julian) {
    return julian < 1 ? std::string("00000000") : DBFDate().DTOS(julian);
}

// Writes straight to a file of its own through BuildInto. The next free offset is not needed
// afterwards, since the file is closed at once.
int64_t DVobjNTXFile::Build(DVO_dBHandler& table, const std::string& path, const Definition& def) {
    DVO_DiskFile file(path, true, false);
    file.CreateAndOpen();
    int32_t nextFree = 0;
    int64_t keys = BuildInto(
        table, [&](int64_t offset, const uint8_t* bytes, int64_t count) { file.WriteAt(bytes, count, offset); },
        path, def, nextFree);
    file.Close();
    return keys;
}

// Runs in three steps: find the key type and length from one record, sort the keys of all wanted
// records, then feed them in order to the builder. All output goes through write, so the same code
// serves a new file and an open index. On return nextFree is the offset just past the last tree
// page.
int64_t DVobjNTXFile::BuildInto(DVO_dBHandler& table, const IndexBlockWriter& write, const std::string& name,
                                const Definition& def, int32_t& nextFree) {
    TdvExpUserLink* link = table.ExpLink();
    int32_t savedWidth = link ? link->StrWidth : 10;
    if (link) link->StrWidth = -1;  // STR() without a width keeps its argument's
    // Puts the link's width back on every way out, also when an expression or the sorter throws.
    struct Restore {
        TdvExpUserLink* link;
        int32_t width;
        ~Restore() {
            if (link) link->StrWidth = width;
        }
    } restore{link, savedWidth};

    TdvExpHandler key(link, table.TableBaseName(), def.KeyExpr);
    std::unique_ptr<TdvExpHandler> condition;
    if (!def.ForExpr.empty()) condition = std::make_unique<TdvExpHandler>(link, table.TableBaseName(), def.ForExpr);
    TdvExpValue value;
    // Records are visited by number, whatever order the table is in.
    table.RefreshHeader();
    const int64_t records = table.RecordCount();
    if (records > 0) table.DVO_dBaseDBF::GoTo(1);
    else table.BlankRecord();  // the blank record tells the key type
    // This one value settles type and length for the whole index. Text keys get the length they
    // have on record 1, or on the blank record of an empty table.
    key.Evaluate(value);
    char type;
    int keyLength = 0, decimals = 0;
    switch (value.Type) {
    case kExpText: type = 'C'; keyLength = static_cast<int>(value.Text.size()); break;
    case kExpBoolean: type = 'C'; keyLength = 1; break;
    case kExpDate: type = 'D'; keyLength = 8; break;
    case kExpNumber:
    case kExpInteger: {
        type = 'N';
        // The expression up to its first blank is looked up as a field name. If it is a field, its
        // own length and decimals apply; any other numeric expression gets a length of 18 with 4
        // decimals.
        std::string name = def.KeyExpr.substr(0, def.KeyExpr.find(' '));
        int no = table.FindField(name);
        keyLength = no > 0 ? table.FieldLength(no) : 18;
        decimals = no > 0 ? table.FieldDecimals(no) : 4;
        break;
    }
    default: RaiseError("Index expression %s cannot be evaluated", def.KeyExpr.c_str());
    }
    if (keyLength < 1 || keyLength > kMaxKeyLength)
        RaiseError("Sort key length must be 1-%d bytes, is %d", kMaxKeyLength, keyLength);
    const int maxKeys = MaxKeysFor(keyLength);

    TdvSort sort(keyLength + 1, nullptr, def.Ascending, def.Unique);
    TdvVariant sortKey;
    BuildStatus status(&table);
    status.Start(1, records);
    for (int64_t n = 1; n <= records; ++n) {
        // Record 1 is still loaded from the type check above. The qualified call runs the base
        // class's GoTo even if the handler overrides it.
        if (n > 1) table.DVO_dBaseDBF::GoTo(n);
        status.Step(n);
        if (condition) {
            TdvExpValue ok;
            condition->Evaluate(ok);
            // A condition that gives anything but a logical value counts as not met, so the record
            // is left out.
            if (ok.Type != kExpBoolean || !ok.Logical) continue;
        }
        key.Evaluate(value);
        switch (type) {
        case 'C': sortKey.SetString(value.Type == kExpBoolean ? (value.Logical ? "T" : "F") : value.Text); break;
        case 'D': sortKey.SetString(DateKey(static_cast<int32_t>(value.Number))); break;
        default: sortKey.SetString(NumberKey(value.Number, keyLength, decimals)); break;
        }
        sort.AddKey(sortKey, static_cast<int32_t>(n));
    }
    const int64_t count = sort.KeyCount();
    status.End();
    status.Start(2, count);
    // Spreads the keys evenly instead of leaving a nearly empty last leaf. With 100 keys and
    // maxKeys 50, d is 3 and the fill is 100 / 3 rounded up, 34. The lower bound of 2 matters to
    // Finish, which can take a key out of the last full leaf only if another stays in it.
    int64_t d = count / maxKeys + 1;
    int fill = static_cast<int>(count / d + (d * (count / d) < count ? 1 : 0));
    fill = std::clamp(fill, 2, maxKeys);

    NtxBuilder builder(write, name, keyLength, maxKeys, fill);
    int64_t keys = 0;
    int32_t rec = 0;
    std::string padded;
    for (bool ok = sort.NextUnique(sortKey, rec); ok; ok = sort.NextUnique(sortKey, rec)) {
        padded = sortKey.AsString();
        // Pads short keys with blanks and cuts long ones, because Store copies exactly keyLength
        // bytes from this buffer.
        padded.resize(static_cast<size_t>(keyLength), ' ');
        builder.Add(0, rec, reinterpret_cast<const uint8_t*>(padded.data()), 0);
        status.Step(++keys);
    }
    int32_t root = builder.Finish();
    status.End();

    // Written after the tree because the root offset comes from Finish. The same offsets appear in
    // DVobjNTXTag::HeaderRead and WriteHeader and in the DVobjNTXReader constructor, so a change
    // of layout has to be made in all of them.
    std::vector<uint8_t> header(kPageBytes, 0);
    uint8_t* h = header.data();
    // The low bit tells readers that a FOR expression is stored; without it they ignore the text
    // at 282.
    PutLE16(h, def.ForExpr.empty() ? 6 : 7);
    PutLE16(h + 2, 1);
    PutLE32(h + 4, static_cast<uint32_t>(root));
    PutLE16(h + 12, static_cast<uint32_t>(keyLength + 8));
    PutLE16(h + 14, static_cast<uint32_t>(keyLength));
    PutLE16(h + 16, static_cast<uint32_t>(decimals));
    PutLE16(h + 18, static_cast<uint32_t>(maxKeys));
    PutLE16(h + 20, 1);
    // At most 255 bytes are copied into the 256 before the flag at 278, so the text always ends in
    // a zero byte.
    std::memcpy(h + 22, def.KeyExpr.data(), std::min<size_t>(def.KeyExpr.size(), 255));
    h[278] = def.Unique ? 1 : 0;
    h[279] = def.Ascending ? 0 : 1;
    if (!def.ForExpr.empty()) std::memcpy(h + 282, def.ForExpr.data(), std::min<size_t>(def.ForExpr.size(), 255));
    write(0, h, kPageBytes);
    nextFree = builder.NextFree;
    return keys;
}

// ---- reading ---------------------------------------------------------------

DVobjNTXReader::DVobjNTXReader(const std::string& path) : path_(path) {
    file_ = std::make_unique<DVO_DiskFile>(path, false, true);
    if (!file_->Exists()) RaiseError("File %s could not be found", path.c_str());
    try {
        file_->Open();
    } catch (const EDravelError&) {
        RaiseError("File %s could not be found", path.c_str());
    }
    std::vector<uint8_t> h(kPageBytes, 0);
    size_ = file_->FileSize();
    // A valid file has at least the header and one tree page, as even an empty index has a root.
    if (size_ < 2 * kPageBytes || file_->ReadAt(h.data(), kPageBytes, 0) != kPageBytes) Corrupt();
    uint16_t signature = GetLE16(h.data());
    counter_ = GetLE16(h.data() + 2);
    root_ = GetLE32(h.data() + 4);
    entrySize_ = GetLE16(h.data() + 12);
    keyLength_ = GetLE16(h.data() + 14);
    decimals_ = GetLE16(h.data() + 16);
    maxKeys_ = GetLE16(h.data() + 18);
    unique_ = (h[278] & 1) != 0;
    descending_ = (h[279] & 1) != 0;
    auto text = [&](size_t at, size_t max) {
        const char* p = reinterpret_cast<const char*>(h.data() + at);
        return std::string(p, strnlen(p, max));
    };
    keyExpr_ = text(22, 256);
    if (signature & 1) forExpr_ = text(282, kPageBytes - 282);
    // The last term is the room for count, slot table and maxKeys + 1 items: 50 keys of length 10
    // need 104 + 51 * 18 = 1022 bytes. Push, Item and Compare rely on these limits and do not
    // check them again.
    if (root_ < kPageBytes || root_ > size_ - kPageBytes || keyLength_ < 1 || keyLength_ > kMaxKeyLength ||
        entrySize_ != keyLength_ + 8 || maxKeys_ < 2 || 2 * maxKeys_ + 4 + (maxKeys_ + 1) * entrySize_ > kPageBytes)
        Corrupt();
}

DVobjNTXReader::~DVobjNTXReader() = default;

void DVobjNTXReader::Corrupt() const { RaiseError("Index file %s is corrupted", path_.c_str()); }

void DVobjNTXReader::Push(int32_t offset) {
    // A walk loads each page about once; more loads than the file has pages
    // twice over means the pages point in a cycle.
    if (offset < kPageBytes || offset > size_ - kPageBytes || static_cast<int>(stack_.size()) >= kMaxLevels ||
        ++loads_ > 2 * (size_ / kPageBytes) + 2 * kMaxLevels)
        Corrupt();
    Frame f;
    f.bytes.assign(kPageBytes, 0);
    if (file_->ReadAt(f.bytes.data(), kPageBytes, offset) != kPageBytes) Corrupt();
    f.offset = offset;
    f.count = GetLE16(f.bytes.data());
    f.index = 0;
    f.descended = false;
    if (f.count > maxKeys_) Corrupt();
    // Checks one slot more than the count, since an interior page keeps its rightmost pointer
    // there. After this Item can follow slot offsets without a check.
    for (int j = 0; j <= f.count; ++j) {
        int at = GetLE16(f.bytes.data() + 2 + 2 * j);
        if (at < 2 || at + entrySize_ > kPageBytes) Corrupt();
    }
    stack_.push_back(std::move(f));
    Frame& top = stack_.back();
    // A page is interior exactly when its first item has a child. On an empty leaf the item's
    // bytes are zero, so it counts as a leaf.
    top.interior = GetLE32(Item(top, 0)) != 0;
}

const uint8_t* DVobjNTXReader::Item(const Frame& f, int slot) const {
    return f.bytes.data() + GetLE16(f.bytes.data() + 2 + 2 * slot);
}

// Moves from the top frame to the next item in tree order. In an interior page the subtree left of
// item index comes first, then the item itself; descended records that the subtree is done. Index
// equal to count stands for the rightmost subtree, which has no item after it, so the frame is
// popped. An empty stack means the end.
bool DVobjNTXReader::Settle() {
    for (;;) {
        if (stack_.empty()) {
            eof_ = true;
            recNo_ = 0;
            key_.clear();
            return false;
        }
        Frame& top = stack_.back();
        if (top.interior && !top.descended && top.index <= top.count) {
            // Must be set before Push, which adds to stack_ and may move the frames, so top is not
            // to be used after it.
            top.descended = true;
            Push(GetLE32(Item(top, top.index)));
            continue;
        }
        if (top.index < top.count) {
            const uint8_t* item = Item(top, top.index);
            recNo_ = GetLE32(item + 4);
            size_t n = static_cast<size_t>(keyLength_);
            while (n > 0 && item[8 + n - 1] == ' ') --n;
            key_.assign(reinterpret_cast<const char*>(item + 8), n);
            eof_ = false;
            return true;
        }
        stack_.pop_back();
    }
}

bool DVobjNTXReader::First() {
    stack_.clear();
    loads_ = 0;
    Push(root_);
    return Settle();
}

// Clearing descended makes Settle visit the subtree between the old item and the next one before
// that next item is answered.
bool DVobjNTXReader::Next() {
    if (stack_.empty() || eof_) return false;
    Frame& top = stack_.back();
    ++top.index;
    top.descended = false;
    return Settle();
}

// Answers how the sought key stands to the stored one in tag order, hence the change of sign for
// descending tags. With key length 5, "AB" against "ABC" is equal when exact is off, as 2 bytes
// are compared; when it is on, the padding blank is below 'C' and the answer is -1. An empty key
// with exact off equals every key.
int DVobjNTXReader::Compare(const Frame& f, int slot, const std::string& key, bool exact) const {
    const uint8_t* stored = Item(f, slot) + 8;
    std::string k = key;
    size_t n = exact ? static_cast<size_t>(keyLength_) : std::min(k.size(), static_cast<size_t>(keyLength_));
    k.resize(static_cast<size_t>(keyLength_), ' ');
    int c = std::memcmp(k.data(), stored, n);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    return descending_ ? -c : c;
}

// On each page it stops at the first item not before the key and goes down to the left of it, so
// that the first of several equal keys is found. If the leaf has no such item, Settle climbs to
// the separator above. When the result is 0 the walk still stands on the next key, unless it
// reached the end.
int32_t DVobjNTXReader::Find(const std::string& key, bool exact) {
    stack_.clear();
    loads_ = 0;
    Push(root_);
    for (;;) {
        Frame& top = stack_.back();
        while (top.index < top.count && Compare(top, top.index, key, exact) > 0) ++top.index;
        if (!top.interior) break;
        // Keys equal to the sought one may also end the subtree to the left.
        top.descended = true;
        Push(GetLE32(Item(top, top.index)));
    }
    if (!Settle()) return 0;
    const Frame& at = stack_.back();
    return Compare(at, at.index, key, exact) == 0 ? recNo_ : 0;
}

// ---- the file of a table ---------------------------------------------------


DVobjNTXFile::DVobjNTXFile(DVO_dBHandler* table, bool overwrite, bool create, bool shared, bool readWrite,
                           const std::string& fileName)
    : DVobjIndexFile(table) {
    if (!OpenDiskFile(fileName, overwrite, create, shared, readWrite, ".ntx")) return;
    // A new file has no tag yet; AddTag writes the header and the tree.
    if (create) {
        nextFree_ = 0;
        counter_ = 1;
        opened_ = true;
        return;
    }
    auto tag = std::make_unique<DVobjNTXTag>(*this, UpperLocale(BaseName(fileName_)));
    tag->HeaderRead();
    tags_.push_back(std::move(tag));
    // Negative means not yet known: AllocPage asks for the file size when the first page is
    // needed.
    nextFree_ = -1;
    opened_ = true;
}

DVobjNTXFile::~DVobjNTXFile() = default;

// The file holds one tag, so adding one replaces whatever was there: the file is emptied and built
// anew. The tag then reads its fields back from the header just written, which also sets counter_
// to 1.
bool DVobjNTXFile::AddTag(const std::string& name, const std::string& keyExpr, const std::string& forExpr,
                          bool ascending, bool unique) {
    if (!disk_ || !table_) return false;
    tags_.clear();
    disk_->Truncate(0);
    int32_t next = 0;
    {
        TableRecordKeeper keep(table_);
        BuildInto(
            *table_, [&](int64_t offset, const uint8_t* bytes, int64_t count) { WriteBlock(offset, bytes, count); },
            Path(), Definition{keyExpr, forExpr, ascending, unique}, next);
    }
    nextFree_ = next;
    auto tag = std::make_unique<DVobjNTXTag>(*this, UpperLocale(name.empty() ? BaseName(fileName_) : name));
    tag->HeaderRead();
    tags_.push_back(std::move(tag));
    return true;
}

int32_t DVobjNTXFile::AllocPage() {
    if (nextFree_ < 0) ResetAllocator();
    int64_t at = nextFree_;
    nextFree_ += kPageBytes;
    return static_cast<int32_t>(at);
}

// New pages go to the end of the file, but never below the third page, as the first two hold the
// header and the first tree page.
void DVobjNTXFile::ResetAllocator() { nextFree_ = std::max<int64_t>(2 * kPageBytes, FileSize()); }

// Only a shared file can be changed elsewhere. The counter found is taken over, so one change is
// reported once; any difference counts, which keeps the test right when the counter wraps.
bool DVobjNTXFile::ChangedByOther() {
    if (!disk_ || !disk_->IsShared()) return false;
    uint8_t h[4];
    if (!ReadBlock(0, h, 4)) return false;
    uint16_t counter = GetLE16(h + 2);
    if (counter == counter_) return false;
    counter_ = counter;
    return true;
}

bool DVobjNTXFile::UpdateAllTags(DVO_dBHandler& table, int32_t recNo, bool newRecord) {
    if (tags_.empty()) return false;
    DVobjNTXTag& tag = static_cast<DVobjNTXTag&>(*tags_[0]);
    // Runs from 32767 back to 1, so it never becomes 0. It has to move before WriteHeader, which
    // stores the current value.
    counter_ = counter_ >= 32767 ? 1 : static_cast<uint16_t>(counter_ + 1);
    bool changed = DVobjIndexFile::UpdateAllTags(table, recNo, newRecord);
    tag.WriteHeader();
    return changed;
}

void DVobjNTXFile::ResetFile() {
    if (tags_.empty()) return;
    DVobjNTXTag& tag = static_cast<DVobjNTXTag&>(*tags_[0]);
    tag.Release();
    disk_->Truncate(2 * kPageBytes);
    nextFree_ = 2 * kPageBytes;
    counter_ = 1;
    // The emptied tree is a single leaf right after the header. Its slot table still has to be
    // written, because ReadPage rejects a page whose slot 0 holds an offset below 2.
    tag.SetRoot(kPageBytes);
    tag.WriteHeader();
    DVobjIndexKey empty;
    empty.Page = kPageBytes;
    std::vector<uint8_t> page(kPageBytes, 0);
    for (int j = 0; j <= tag.MaxKeys(); ++j)
        PutLE16(page.data() + 2 + 2 * j, static_cast<uint32_t>(2 * tag.MaxKeys() + 4 + j * tag.EntrySize()));
    WriteBlock(kPageBytes, page.data(), kPageBytes);
}

void DVobjNTXFile::Reindex() {
    if (tags_.empty() || !table_) return;
    // The tag object stays (the table may hold it as its current tag); its
    // tree is built again and its header read anew. Readers elsewhere see
    // the new tree by the counter.
    DVobjNTXTag& tag = static_cast<DVobjNTXTag&>(*tags_[0]);
    tag.Release();
    // Saved because BuildInto writes a counter of 1 and HeaderRead takes that over. If it was 41,
    // the header must end with 42, or other processes could miss the change.
    uint16_t counter = counter_;
    disk_->Truncate(0);
    int32_t next = 0;
    {
        TableRecordKeeper keep(table_);
        BuildInto(
            *table_, [&](int64_t offset, const uint8_t* bytes, int64_t count) { WriteBlock(offset, bytes, count); },
            Path(), Definition{tag.KeyExpr(), tag.ForExpr(), tag.Ascending(), tag.Unique()}, next);
    }
    nextFree_ = next;
    tag.HeaderRead();
    counter_ = counter >= 32767 ? 1 : static_cast<uint16_t>(counter + 1);
    tag.WriteHeader();
}

// ---- the tag ---------------------------------------------------------------

DVobjNTXTag::DVobjNTXTag(DVobjNTXFile& file, std::string name) : DVobjIndexTag(file, std::move(name)) {
    formatName_ = "NTX";
    strWidth_ = -1;
    trueBTree_ = true;
}

// Loads the tag's fields from disk and hands the counter to the file object. The place limit is
// refreshed first, since the size test and the root test both depend on it.
void DVobjNTXTag::HeaderRead() {
    std::vector<uint8_t> h(DVobjNTXFile::kPageBytes, 0);
    file_.RefreshPlaceLimit();
    if (file_.PlaceLimit() < 2 * DVobjNTXFile::kPageBytes || !file_.ReadBlock(0, h.data(), DVobjNTXFile::kPageBytes))
        Corrupt();
    signature_ = GetLE16(h.data());
    static_cast<DVobjNTXFile&>(file_).SetUpdateCounter(GetLE16(h.data() + 2));
    rootPage_ = GetLE32(h.data() + 4);
    entrySize_ = GetLE16(h.data() + 12);
    keyLength_ = GetLE16(h.data() + 14);
    decimals_ = GetLE16(h.data() + 16);
    maxKeys_ = GetLE16(h.data() + 18);
    unique_ = (h[278] & 1) != 0;
    storedDescending_ = (h[279] & 1) != 0;
    auto text = [&](size_t at, size_t max) {
        const char* p = reinterpret_cast<const char*>(h.data() + at);
        return std::string(p, strnlen(p, max));
    };
    keyExpr_ = text(22, 256);
    forExpr_ = (signature_ & 1) ? text(282, DVobjNTXFile::kPageBytes - 282) : std::string();
    if (rootPage_ < DVobjNTXFile::kPageBytes || rootPage_ > file_.PlaceLimit() - DVobjNTXFile::kPageBytes ||
        keyLength_ < 1 || keyLength_ > kMaxKeyLength || entrySize_ != keyLength_ + 8 || maxKeys_ < 2 ||
        2 * maxKeys_ + 4 + (maxKeys_ + 1) * entrySize_ > DVobjNTXFile::kPageBytes)
        Corrupt();
    // The header does not store the key type, so it is found by evaluating the expression. Logical
    // keys stay 'C', as they are stored as "T" or "F".
    keyType_ = 'C';
    try {
        CompileExpressions();
        if (keyHandler_) {
            TdvExpValue value;
            keyHandler_->Evaluate(value);
            keyType_ = value.Type == kExpDate ? 'D' : (value.Type == kExpNumber || value.Type == kExpInteger) ? 'N' : 'C';
        }
    } catch (const EDravelError&) {
        throw;
    } catch (const Exception&) {
        Corrupt();
    }
}

// Reads the root from disk each time instead of using rootPage_, because another process may have
// split the root and moved it.
int32_t DVobjNTXTag::ReadRootPage() {
    uint8_t b[8];
    if (!file_.ReadBlock(0, b, 8)) Corrupt();
    int32_t root = GetLE32(b + 4);
    if (root < DVobjNTXFile::kPageBytes || root > file_.PlaceLimit() - DVobjNTXFile::kPageBytes) Corrupt();
    rootPage_ = root;
    return root;
}

// Builds the whole page from zeros, so header bytes not set here end up as 0. The signature
// follows from forExpr_, not from the value that was read.
void DVobjNTXTag::WriteHeader() {
    std::vector<uint8_t> header(DVobjNTXFile::kPageBytes, 0);
    uint8_t* h = header.data();
    PutLE16(h, forExpr_.empty() ? 6 : 7);
    PutLE16(h + 2, static_cast<DVobjNTXFile&>(file_).UpdateCounter());
    PutLE32(h + 4, static_cast<uint32_t>(rootPage_));
    PutLE16(h + 12, static_cast<uint32_t>(entrySize_));
    PutLE16(h + 14, static_cast<uint32_t>(keyLength_));
    PutLE16(h + 16, static_cast<uint32_t>(decimals_));
    PutLE16(h + 18, static_cast<uint32_t>(maxKeys_));
    PutLE16(h + 20, 1);
    std::memcpy(h + 22, keyExpr_.data(), std::min<size_t>(keyExpr_.size(), 255));
    h[278] = unique_ ? 1 : 0;
    h[279] = storedDescending_ ? 1 : 0;
    if (!forExpr_.empty()) std::memcpy(h + 282, forExpr_.data(), std::min<size_t>(forExpr_.size(), 255));
    file_.WriteBlock(0, h, DVobjNTXFile::kPageBytes);
}

void DVobjNTXTag::ReadPage(int32_t page, DVobjIndexKey& out) {
    std::vector<uint8_t> b(DVobjNTXFile::kPageBytes, 0);
    if (page < DVobjNTXFile::kPageBytes || int64_t{page} + DVobjNTXFile::kPageBytes > file_.PlaceLimit() ||
        !file_.ReadBlock(page, b.data(), DVobjNTXFile::kPageBytes))
        Corrupt();
    int n = GetLE16(b.data());
    if (n > maxKeys_) Corrupt();
    auto item = [&](int slot) -> const uint8_t* {
        int at = GetLE16(b.data() + 2 + 2 * slot);
        if (at < 2 || at + entrySize_ > DVobjNTXFile::kPageBytes) Corrupt();
        return b.data() + at;
    };
    // The child in slot 0 decides for the whole page. From then on each item of an interior page,
    // and the pointer item after the last one, must have a child, or the page is rejected.
    out.Interior = GetLE32(item(0)) != 0;
    out.Entries.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        const uint8_t* it = item(j);
        DVobjIndexKeyData& d = out.Entries[static_cast<size_t>(j)];
        d.Ref = out.Interior ? GetLE32(it) : 0;
        d.RecNo = GetLE32(it + 4);
        if (out.Interior && d.Ref == 0) Corrupt();
        // The key keeps its full length with trailing blanks, unlike DVobjNTXReader::Key.
        d.Key.assign(reinterpret_cast<const char*>(it + 8), static_cast<size_t>(keyLength_));
    }
    out.Pointer = out.Interior ? GetLE32(item(n)) : 0;
    if (out.Interior && out.Pointer == 0) Corrupt();
}

// Lays the items out again in entry order, whatever order the slots had on disk.
void DVobjNTXTag::WritePage(const DVobjIndexKey& page) {
    std::vector<uint8_t> b(DVobjNTXFile::kPageBytes, 0);
    int n = static_cast<int>(page.Entries.size());
    if (n > maxKeys_) Corrupt();
    PutLE16(b.data(), static_cast<uint32_t>(n));
    for (int j = 0; j <= maxKeys_; ++j)
        PutLE16(b.data() + 2 + 2 * j, static_cast<uint32_t>(2 * maxKeys_ + 4 + j * entrySize_));
    for (int j = 0; j < n; ++j) {
        uint8_t* it = b.data() + 2 * maxKeys_ + 4 + j * entrySize_;
        const DVobjIndexKeyData& d = page.Entries[static_cast<size_t>(j)];
        // A leaf must store 0 here, since a nonzero child in the first item would make the page
        // read back as interior.
        PutLE32(it, static_cast<uint32_t>(page.Interior ? d.Ref : 0));
        PutLE32(it + 4, static_cast<uint32_t>(d.RecNo));
        std::memset(it + 8, ' ', static_cast<size_t>(keyLength_));
        std::memcpy(it + 8, d.Key.data(), std::min<size_t>(d.Key.size(), static_cast<size_t>(keyLength_)));
    }
    if (page.Interior) {
        uint8_t* it = b.data() + 2 * maxKeys_ + 4 + n * entrySize_;
        PutLE32(it, static_cast<uint32_t>(page.Pointer));
        std::memset(it + 8, ' ', static_cast<size_t>(keyLength_));
    }
    file_.WriteBlock(page.Page, b.data(), DVobjNTXFile::kPageBytes);
}

// Must give the same bytes as BuildInto does for the same value; otherwise keys written by the
// build would not be found when a record changes.
std::string DVobjNTXTag::StoredKey(const TdvExpValue& value) const {
    std::string key;
    switch (keyType_) {
    case 'D': key = DVobjNTXFile::DateKey(static_cast<int32_t>(value.Number)); break;
    case 'N': key = DVobjNTXFile::NumberKey(value.Number, keyLength_, decimals_); break;
    default: key = value.Type == kExpBoolean ? (value.Logical ? "T" : "F") : value.Text; break;
    }
    key.resize(static_cast<size_t>(keyLength_), ' ');
    return key;
}

// Numeric text is turned into the stored form: "5" with length 6 and decimals 2 becomes "005.00".
// Other text passes unchanged, so a date must already be given as stored.
std::string DVobjNTXTag::SearchKey(const std::string& text) const {
    if (keyType_ == 'N') return DVobjNTXFile::NumberKey(StrToDoubleC(text.c_str()), keyLength_, decimals_);
    return text;
}

}  // namespace dbf
