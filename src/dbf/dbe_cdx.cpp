/*
 * Keeps many index tags in one file, each a B-tree of 512-byte nodes with its own header. A
 * structure tag at offset 0 is itself such a tree: its keys are tag names and its record numbers
 * are the tags' header offsets, so opening the file walks it and adding or deleting a tag edits
 * it. A new tag has its keys sorted and packed into nodes from the leaves up; later changes decode
 * and rewrite single nodes. Entries in memory hold padded keys, while leaves store them trimmed
 * and without shared prefixes. A version counter in the structure header tells sharers about
 * changes.
 */
#include "dbf/dbe_cdx.h"

#include "dbf/dbe_bytes.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_sort.h"
#include "dbf/dbe_sql.h"
#include "platform/sys/FormatSettings.h"

#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dbf {

namespace {

constexpr int kKeyArea = 488;   // leaf bytes after the 24-byte head
// Both node kinds start with the same 12 bytes: attributes, entry count, left and right sibling. A
// leaf has 12 more for its free byte count and the bit layout of its entries.
constexpr int kLeafHead = 24;
constexpr int kInteriorHead = 12;

// GENERAL collation: weight and accent mark of each character code.
constexpr std::array<uint8_t, 256> kWeight = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
    86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 33, 34, 35, 36, 37, 38,
    39, 96, 97, 98, 100, 102, 103, 104, 105, 106, 107, 108, 109, 111, 112, 114,
    115, 116, 117, 118, 119, 120, 122, 123, 124, 125, 126, 40, 41, 42, 43, 44,
    45, 96, 97, 98, 100, 102, 103, 104, 105, 106, 107, 108, 109, 111, 112, 114,
    115, 116, 117, 118, 119, 120, 122, 123, 124, 125, 126, 46, 47, 48, 49, 16,
    16, 16, 24, 50, 19, 51, 52, 53, 54, 55, 118, 24, 0, 16, 16, 16,
    16, 24, 24, 19, 19, 56, 30, 30, 57, 58, 118, 24, 0, 16, 16, 125,
    32, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 19, 69, 30, 70, 71,
    72, 73, 88, 89, 74, 75, 76, 77, 78, 87, 79, 19, 80, 81, 82, 83,
    96, 96, 96, 96, 96, 96, 6, 98, 102, 102, 102, 102, 106, 106, 106, 106,
    101, 112, 114, 114, 114, 114, 114, 84, 129, 120, 120, 120, 120, 125, 18, 12,
    96, 96, 96, 96, 96, 96, 6, 98, 102, 102, 102, 102, 106, 106, 106, 106,
    101, 112, 114, 114, 114, 114, 114, 85, 129, 120, 120, 120, 120, 125, 18, 125,
};
// A mark of 128 is no mark itself: it sends CdxGeneralKey to kExpansion for the marks of both
// letters. Zero adds nothing to the key.
constexpr std::array<uint8_t, 256> kMark = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 32, 0, 32, 0, 32, 0, 0, 0, 32, 0, 0, 0, 0, 32, 32,
    0, 0, 0, 32, 0, 32, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0,
    0, 32, 0, 32, 0, 32, 0, 0, 0, 32, 0, 0, 0, 0, 32, 32,
    0, 0, 0, 32, 0, 32, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 128, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 128, 0, 0, 36,
    33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    34, 33, 35, 37, 36, 38, 128, 39, 34, 33, 35, 36, 34, 33, 35, 36,
    0, 37, 34, 33, 35, 37, 36, 0, 0, 34, 33, 35, 36, 33, 128, 128,
    34, 33, 35, 37, 36, 38, 128, 39, 34, 33, 35, 36, 34, 33, 35, 36,
    0, 37, 34, 33, 35, 37, 36, 0, 0, 34, 33, 35, 36, 33, 128, 36,
};
// Two-letter expansions by weight: a flag, then weight and mark of each
// letter (OE, AE, SS, TH).
constexpr std::array<uint8_t, 29> kExpansion = {
    2, 114, 32, 102, 32, 0, 2, 96, 32, 102, 32, 0, 2, 118, 32, 118, 32, 0, 2, 119, 0, 105, 0, 0, 0, 0, 0, 0, 0,
};

// The number of bits that can hold v: 10 gives 4, 255 gives 8 and 0 gives 0. ParamsFor sizes the
// two per-entry counts of a leaf with it.
int BitLength(uint32_t v) { return v == 0 ? 0 : 32 - std::countl_zero(v); }

// Most significant byte first. The version counter and the record numbers and child places of
// interior entries are stored this way, while root places, sibling links and leaf fields are
// little-endian, so the two families of helpers must not be swapped.
void PutBE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t GetBE32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Fills bytes 12 to 23 of a leaf; the caller writes the 12 before them. ReadPage takes the bit
// layout from here instead of working it out again, so leaves with different entry widths can
// stand in one tree.
void PutLeafHead(uint8_t* node, int freeBytes, const DVobjCDXTag::LeafParams& p) {
    PutLE16(node + 12, static_cast<uint32_t>(freeBytes));
    PutLE32(node + 14, p.recMask);
    node[18] = static_cast<uint8_t>(p.dupMask);
    node[19] = static_cast<uint8_t>(p.trailMask);
    node[20] = static_cast<uint8_t>(p.recBits);
    node[21] = static_cast<uint8_t>(p.dupBits);
    node[22] = static_cast<uint8_t>(p.trailBits);
    node[23] = static_cast<uint8_t>(p.n);
}

// Packs one leaf entry into p.n bytes: the record number in the low bits, then the count of bytes
// shared with the previous key, then the count of trimmed pad bytes. With a key length of 10 and n
// = 3 the record number has 16 bits and each count 4, so record 5, dup 3 and trail 2 give
// 0x230005, stored as 05 00 23.
void PutInfo(uint8_t* at, const DVobjCDXTag::LeafParams& p, uint32_t rec, int dup, int trail) {
    uint64_t v = (rec & p.recMask) | (uint64_t(dup) << p.recBits) | (uint64_t(trail) << (p.recBits + p.dupBits));
    for (int i = 0; i < p.n; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

size_t CommonPrefix(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size()), i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

}  // namespace

// ---------------------------------------------------------------- key forms

std::string CdxNumberKey(double value) {
    if (value == 0) value = 0;  // -0 sorts with 0
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // Makes unsigned byte order equal to number order. Setting the sign bit lifts positive values
    // above negative ones, and inverting a negative puts larger magnitudes lower: 1.0 goes from
    // 3FF0... to BFF0..., and -1.0 from BFF0... to 400F....
    bits = (bits >> 63) ? ~bits : (bits | (uint64_t{1} << 63));
    std::string out(8, '\0');
    // The highest byte goes first because CompareKeys compares from the first byte on.
    for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
    return out;
}

double CdxNumberFromKey(const std::string& key) {
    uint64_t bits = 0;
    // Bytes missing from a short key count as zero, so fewer than 8 bytes are accepted.
    for (size_t i = 0; i < 8; ++i) bits = (bits << 8) | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0u);
    // The top bit tells which change CdxNumberKey made: set means a value of zero or more, where
    // just that bit is cleared; clear means a negative, where all bits are turned back.
    bits = (bits >> 63) ? (bits & ~(uint64_t{1} << 63)) : ~bits;
    return std::bit_cast<double>(bits);
}

std::string CdxGeneralKey(const std::string& text) {
    // The weights of the whole text come first and the marks follow, so between two keys with
    // equally many weights an accent counts after all the weights have been compared. An expanded
    // character adds two weights, which makes the key longer than the text.
    std::string weights, marks;
    for (char ch : text) {
        uint8_t c = static_cast<uint8_t>(ch);
        uint8_t w = kWeight[c], m = kMark[c];
        if ((w == 0 || w == 6 || w == 18 || w == 24) && kExpansion[w] != 0) {
            weights += static_cast<char>(kExpansion[w + 1u]);
            weights += static_cast<char>(kExpansion[w + 3u]);
        } else {
            weights += static_cast<char>(w);
        }
        if (m == 128) {
            for (size_t at : {w + 2u, w + 4u})
                if (at < kExpansion.size() && kExpansion[at] != 0) marks += static_cast<char>(kExpansion[at] | 0xF0);
        } else if (m != 0) {
            // The high bits keep marks apart from the weights before them: 33 becomes 0xF1. A mark
            // of 32 becomes 0xF0, which holds its place when a later mark follows and is dropped
            // at the end of the key.
            marks += static_cast<char>(m | 0xF0);
        }
    }
    while (!marks.empty() && static_cast<uint8_t>(marks.back()) == 0xF0) marks.pop_back();
    return weights + marks;
}

// ---------------------------------------------------------------- file

DVobjCDXFile::DVobjCDXFile(DVO_dBHandler* table, bool overwrite, bool create, bool shared, bool readWrite,
                           const std::string& fileName)
    : DVobjIndexFile(table) {
    if (!OpenDiskFile(fileName, overwrite, create, shared, readWrite, ".cdx")) return;
    // A file of at most one node cannot hold a header, so it is treated as new. The allocator must
    // then start at 0, because WriteVersion and ChangedByOther look for the structure header at
    // the start of the file.
    if (FileSize() > kNodeBytes) {
        structure_ = std::make_unique<DVobjCDXTag>(*this, 0, UpperLocale(BaseName(fileName_)), true);
        if (!structure_->HeaderRead()) {
            corrupt_ = true;
            return;
        }
        structure_->options_ = 0xE0;
        version_ = structure_->version_;
        ResetAllocator();
        // An EDravelError met while walking the tag list does not leave the constructor: the file
        // is marked corrupt, its tag list is emptied and opened_ is not set.
        try {
            ReadTagList();
        } catch (const EDravelError&) {
            corrupt_ = true;
            tags_.clear();
            return;
        }
        if (corrupt_) return;
    } else {
        nextFree_ = 0;
        NewStructure();
    }
    // Tags added later take collation 1, plain byte order. Collation 2 is GENERAL, whose text keys
    // pass through CdxGeneralKey.
    defaultCollation_ = 1;
    // A compound index named after its table is the table's production index.
    if (!corrupt_ && table_ && !(table_->TableFlags() & 1)) {
        // The index path is given the table's extension and then compared without regard to case:
        // for a table data/cust.dbf, the index data/cust.cdx becomes data/cust.dbf and matches,
        // while data/other.cdx does not.
        const std::string& t = table_->FileName();
        if (LowerLocale(ChangeFileExt(Path(), ExtractFileExt(t))) == LowerLocale(t))
            table_->SetTableFlags(table_->TableFlags() | 1);
    }
    opened_ = !corrupt_;
}

DVobjCDXFile::~DVobjCDXFile() = default;

// Creates an empty structure tag with 10-byte keys, the longest tag name. The offset -1 makes the
// tag reserve its own header pages, so nextFree_ has to be 0 on entry for the header to land at
// the start. EmptyRoot runs before WriteHeader because the header stores the root place it sets.
void DVobjCDXFile::NewStructure() {
    structure_ = std::make_unique<DVobjCDXTag>(*this, -1, UpperLocale(BaseName(fileName_)), true);
    structure_->options_ = 0xE0;
    structure_->keyType_ = 'C';
    structure_->keyLength_ = 10;
    structure_->maxKeys_ = 500 / (10 + 8);
    structure_->entrySize_ = 18;
    structure_->version_ = version_;
    structure_->EmptyRoot();
    structure_->WriteHeader();
}

// Collects all names and header offsets from the structure tree first, then loads each tag's
// header. One bad tag rejects the whole list: tags_ is emptied and the file marked corrupt.
void DVobjCDXFile::ReadTagList() {
    tags_.clear();
    DVobjCDXTag& s = *structure_;
    s.Release();
    std::vector<std::pair<std::string, int32_t>> entries;
    for (int32_t rec = s.Position(kTagTop); rec != 0; rec = s.Position(kTagNext)) {
        std::string name = s.KeyText(s.CurrentKey());
        entries.emplace_back(UpperLocale(name), rec);
        // Each tag needs a header of its own, so more entries than headers that fit in the file
        // means the tree leads back into itself. Without this stop the walk would not end.
        if (entries.size() > static_cast<size_t>(FileSize() / kHeaderBytes + 1)) {
            corrupt_ = true;
            return;
        }
    }
    s.Release();
    for (const auto& [name, offset] : entries) {
        auto tag = std::make_unique<DVobjCDXTag>(*this, offset, name, false);
        // Offset 0 is the structure tag's own header, so it cannot belong to a listed tag.
        if (offset <= 0 || offset % kNodeBytes != 0 || !tag->HeaderRead()) {
            corrupt_ = true;
            tags_.clear();
            return;
        }
        tags_.push_back(std::move(tag));
    }
}

// Adds a tag, or rebuilds the one that already has this name. The tree is built first and its name
// entered in the structure tag afterwards, so an entry there leads to a finished tree.
bool DVobjCDXFile::AddTag(const std::string& name, const std::string& keyExpr, const std::string& forExpr,
                          bool ascending, bool unique) {
    if (!disk_ || !structure_) return false;
    std::string upper = UpperLocale(name);
    // Names are cut to 10 characters, so two names that agree in their first 10 mean the same tag.
    // The key for the structure tree is the name padded with spaces to that length.
    if (upper.size() > 10) upper.resize(10);
    std::string key = upper;
    key.resize(10, ' ');
    // Makes the next AllocPage measure the file again, so that pages written since the last
    // allocation are not handed out a second time.
    nextFree_ = -1;
    RefreshPlaceLimit();
    DVobjCDXTag* existing = nullptr;
    for (auto& p : tags_)
        if (CompareTextLocaleNoCase(p->TagName(), upper) == 0) existing = static_cast<DVobjCDXTag*>(p.get());
    if (existing) {
        // The tag object stays (the table may hold it as its current tag);
        // its entry leaves the tag list and its old nodes stay unused.
        structure_->KeyDelete(key, static_cast<int32_t>(existing->HeaderOffset()));
        existing->Release();
        existing->ClearRange();
        existing->headerOffset_ = AllocPage();
        // A header spans two nodes. Consecutive calls give consecutive places, so this one just
        // reserves the second half and its result is not needed.
        AllocPage();
        existing->collation_ = defaultCollation_;
    } else {
        auto tag = std::make_unique<DVobjCDXTag>(*this, -1, upper, false);
        tag->collation_ = defaultCollation_;
        existing = tag.get();
        tags_.push_back(std::move(tag));
    }
    DVobjCDXTag& t = *existing;
    // When a rebuild fails, the tag's old entry has already left the structure tree, so the object
    // is dropped too and the tag is gone. The table gives up the tag as its current one before the
    // object is destroyed, or it would hold a pointer to freed memory.
    try {
        t.Setup(keyExpr, forExpr, ascending, unique);
    } catch (...) {
        // A tag that could not be built is not listed.
        if (table_ && table_->CurrentTag() == &t) table_->SelectTag("", true);
        for (size_t i = 0; i < tags_.size(); ++i) {
            if (tags_[i].get() != &t) continue;
            tags_.erase(tags_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        throw;
    }
    structure_->KeyAdd(key, static_cast<int32_t>(t.HeaderOffset()));
    structure_->Release();
    // The new count is what makes other users of a shared file see the change in ChangedByOther.
    ++version_;
    WriteVersion();
    // The tag list is kept in name order, as the structure tag lists it.
    std::stable_sort(tags_.begin(), tags_.end(), [](const auto& a, const auto& b) {
        return a->TagName() < b->TagName();
    });
    return true;
}

// Takes the tag out of the structure tree, then out of memory, deselecting it in the table in
// between so that no pointer to it remains there. False means no tag has this name.
bool DVobjCDXFile::DeleteTag(const std::string& name) {
    if (!structure_) return false;
    for (size_t i = 0; i < tags_.size(); ++i) {
        if (CompareTextLocaleNoCase(tags_[i]->TagName(), name) != 0) continue;
        auto& tag = static_cast<DVobjCDXTag&>(*tags_[i]);
        std::string key = tag.TagName();
        key.resize(10, ' ');
        nextFree_ = -1;
        RefreshPlaceLimit();
        structure_->KeyDelete(key, static_cast<int32_t>(tag.HeaderOffset()));
        structure_->Release();
        if (table_ && table_->CurrentTag() == &tag) table_->SelectTag("", true);
        tags_.erase(tags_.begin() + static_cast<std::ptrdiff_t>(i));
        ++version_;
        WriteVersion();
        // The nodes of a deleted tag stay in the file unused. Once no tag is left, Reindex cuts
        // the file down to an empty structure.
        if (tags_.empty()) Reindex();
        return true;
    }
    return false;
}

// Hands out the next node place without writing anything. Places grow upwards and are not reused
// until Reindex empties the file.
int32_t DVobjCDXFile::AllocPage() {
    if (nextFree_ < 0) ResetAllocator();
    int64_t at = nextFree_;
    nextFree_ += kNodeBytes;
    // 0x7FFFFE00 is the last multiple of 512 that a signed 32-bit place can hold.
    if (at > 0x7FFFFE00) RaiseError("Index file %s is full", Path().c_str());
    return static_cast<int32_t>(at);
}

// Rounds the file size up to a whole node, so a file of 1300 bytes continues at 1536.
void DVobjCDXFile::ResetAllocator() { nextFree_ = (FileSize() + kNodeBytes - 1) / kNodeBytes * kNodeBytes; }

void DVobjCDXFile::Reindex() {
    if (!disk_) return;
    // The tag objects stay (the table may hold one as its current tag); each
    // gets a new header place and tree in the emptied file.
    for (auto& t : tags_) t->Release();
    if (structure_) structure_->Release();
    disk_->Truncate(0);
    // The structure header must be the first thing allocated in the emptied file. The counter is
    // raised before NewStructure so that the new header already carries the new value.
    nextFree_ = 0;
    RefreshPlaceLimit();
    ++version_;
    NewStructure();
    // Tags come back into tags_ one at a time, each after its tree is built and its name is in the
    // structure tree, so the list does not run ahead of the file.
    std::vector<std::unique_ptr<DVobjIndexTag>> tags;
    tags.swap(tags_);
    for (auto& p : tags) {
        auto& t = static_cast<DVobjCDXTag&>(*p);
        t.headerOffset_ = AllocPage();
        AllocPage();
        t.Setup(t.KeyExpr(), t.ForExpr(), !t.reverseNavigation_, t.Unique());
        std::string key = t.TagName();
        key.resize(10, ' ');
        structure_->KeyAdd(key, static_cast<int32_t>(t.HeaderOffset()));
        structure_->Release();
        tags_.push_back(std::move(p));
    }
    WriteVersion();
}

void DVobjCDXFile::WriteVersion() {
    if (!structure_) return;
    structure_->version_ = version_;
    uint8_t b[4];
    PutBE32(b, version_);
    if (!table_ || !table_->IsEncrypted()) {
        // Writes bytes 8 to 11 alone and leaves the rest of the header on disk, such as the root
        // place, as it is.
        disk_->WriteAt(b, 4, 8);
        return;
    }
    // The counter sits inside the first 512-byte piece of the header, which
    // is scrambled as a whole for encrypted tables.
    std::array<uint8_t, kNodeBytes> head{};
    if (!ReadBlock(0, head.data(), kNodeBytes)) return;
    std::memcpy(head.data() + 8, b, 4);
    WriteBlock(0, head.data(), kNodeBytes);
}

// Compares the counter on disk with the one last seen and takes over the new value, so a change is
// reported once; a caller that ignores a true answer is not told again. An unshared file and a
// failed read both give false.
bool DVobjCDXFile::ChangedByOther() {
    if (!disk_ || !disk_->IsShared()) return false;
    std::array<uint8_t, kNodeBytes> head{};
    if (!ReadBlock(0, head.data(), kNodeBytes)) return false;
    uint32_t v = GetBE32(head.data() + 8);
    if (v == version_) return false;
    version_ = v;
    return true;
}

// Several changed tags raise the counter by one together, and a record that changes no tag leaves
// it alone.
bool DVobjCDXFile::UpdateAllTags(DVO_dBHandler& table, int32_t recNo, bool newRecord) {
    bool changed = DVobjIndexFile::UpdateAllTags(table, recNo, newRecord);
    if (changed) {
        ++version_;
        WriteVersion();
    }
    return changed;
}

// ---------------------------------------------------------------- tag

DVobjCDXTag::DVobjCDXTag(DVobjCDXFile& file, int64_t headerOffset, std::string name, bool structure)
    : DVobjIndexTag(file, UpperLocale(name)), headerOffset_(headerOffset), structure_(structure) {
    formatName_ = "CDX";
    strWidth_ = 10;
    ordersByRecNo_ = true;
    // A negative offset means a new tag: it gets two consecutive pages for its header, which stay
    // unwritten until Setup or WriteHeader.
    if (headerOffset_ < 0) {
        headerOffset_ = file.AllocPage();
        file.AllocPage();
    }
}

// A node place must be a multiple of the node size and lie wholly inside the file. Zero is refused
// because the structure header is there. Places read from nodes and headers are checked here
// before they are followed.
void DVobjCDXTag::CheckPlace(int64_t place) const {
    if (place <= 0 || place % DVobjCDXFile::kNodeBytes != 0 ||
        place + DVobjCDXFile::kNodeBytes > file_.PlaceLimit())
        Corrupt();
}

// Loads the tag's settings from its header and works out its key type. The checks, and an
// expression that does not compile or evaluate, answer false instead of raising, and the caller
// then marks the file corrupt.
bool DVobjCDXTag::HeaderRead() {
    std::array<uint8_t, DVobjCDXFile::kHeaderBytes> h{};
    file_.RefreshPlaceLimit();
    if (headerOffset_ < 0 || !file_.ReadBlock(headerOffset_, h.data(), DVobjCDXFile::kHeaderBytes)) return false;
    int64_t root = static_cast<uint32_t>(GetLE32(h.data()));
    int kl = GetLE16(h.data() + 12);
    if (root == 0 || root % DVobjCDXFile::kNodeBytes != 0 || root >= file_.PlaceLimit() || kl < 1 ||
        kl > kMaxKeyLength)
        return false;
    rootPage_ = static_cast<int32_t>(root);
    keyLength_ = kl;
    // An interior node has 500 bytes after its head, and an entry is the key, a 4-byte record
    // number and a 4-byte child place. A key of 10 bytes gives entries of 18 bytes and 27 of them
    // per node.
    maxKeys_ = 500 / (kl + 8);
    entrySize_ = kl + 8;
    options_ = h[14];
    version_ = GetBE32(h.data() + 8);
    unique_ = (options_ & 0x01) != 0;
    bool hasFor = (options_ & 0x08) != 0;
    reverseNavigation_ = GetLE16(h.data() + 502) != 0;
    char name[9] = {};
    std::memcpy(name, h.data() + 494, 8);
    std::string coll = UpperLocale(name);
    // An unknown or empty name gives 0, which behaves like 1 here: the key functions test for 2
    // alone. WriteHeader stores no name for byte order, so a tag of collation 1 comes back as 0.
    collation_ = coll == "MACHINE" ? 1 : coll == "GENERAL" ? 2 : 0;
    const char* expr = reinterpret_cast<const char*>(h.data() + 512);
    size_t exprLen = strnlen(expr, 511);
    keyExpr_.assign(expr, exprLen);
    forExpr_.clear();
    // The filter expression follows the key expression's closing zero byte. Both lengths are
    // bounded by the 512-byte expression area, so a missing zero cannot lead the read past the
    // buffer.
    if (hasFor && exprLen + 1 < 512) {
        const char* f = expr + exprLen + 1;
        forExpr_.assign(f, strnlen(f, 511 - exprLen - 1));
    }
    // Without option 0x80, which structure tags carry, a header must have a key expression.
    if (!(options_ & 0x80) && keyExpr_.empty()) return false;
    keyType_ = 'C';
    if (keyExpr_.empty()) return true;
    // The header does not store the key type, so it is learnt by evaluating the expression on the
    // record the table holds now.
    try {
        CompileExpressions();
        if (keyHandler_) {
            TdvExpValue value;
            keyHandler_->Evaluate(value);
            if (value.Type == kExpDate) keyType_ = 'D';
            else if (value.Type == kExpNumber || value.Type == kExpInteger) keyType_ = 'N';
        }
    } catch (const Exception&) {
        return false;
    }
    // Number and date keys are the 8 bytes CdxNumberKey makes, so another length means that header
    // and expression do not belong together.
    if (keyType_ != 'C' && keyLength_ != 8) return false;
    return true;
}

void DVobjCDXTag::WriteHeader() {
    std::array<uint8_t, DVobjCDXFile::kHeaderBytes> h{};
    uint8_t options = options_;
    // Bits are added here and not cleared. Setup resets options_ first, which is how a rebuilt tag
    // loses its unique or filter bit.
    if (unique_) options |= 0x01;
    if (!forExpr_.empty()) options |= 0x08;
    options_ = options;
    PutLE32(h.data(), static_cast<uint32_t>(rootPage_));
    // The counter belongs to the structure header; other tags store 0 in its place.
    PutBE32(h.data() + 8, structure_ ? static_cast<DVobjCDXFile&>(file_).Version() : 0);
    PutLE16(h.data() + 12, static_cast<uint32_t>(keyLength_));
    h[14] = options;
    h[15] = collation_ == 2 ? 2 : 1;
    if (collation_ == 2) std::memcpy(h.data() + 494, "GENERAL", 7);
    PutLE16(h.data() + 502, reverseNavigation_ ? 1 : 0);
    size_t el = std::min<size_t>(keyExpr_.size(), 220);
    size_t fl = std::min<size_t>(forExpr_.size(), 220);
    // The lengths include the closing zero byte: a key expression NAME without a filter stores 5,
    // 1 and 5. The filter text then starts at 512 + 5, where HeaderRead looks for it.
    PutLE16(h.data() + 504, el ? static_cast<uint32_t>(el + 1) : 0);
    PutLE16(h.data() + 506, static_cast<uint32_t>(fl + 1));
    PutLE16(h.data() + 510, static_cast<uint32_t>(el + 1));
    std::memcpy(h.data() + 512, keyExpr_.data(), el);
    std::memcpy(h.data() + 512 + el + 1, forExpr_.data(), fl);
    file_.WriteBlock(headerOffset_, h.data(), DVobjCDXFile::kHeaderBytes);
}

// Takes the root place from the file again and checks it. WritePage compares against rootPage_ to
// set a node's root flag, so a stale value would mark the wrong node.
int32_t DVobjCDXTag::ReadRootPage() {
    uint8_t b[4];
    if (!file_.ReadBlock(headerOffset_, b, 4)) Corrupt();
    int64_t root = static_cast<uint32_t>(GetLE32(b));
    CheckPlace(root);
    rootPage_ = static_cast<int32_t>(root);
    return rootPage_;
}

// Finds the smallest entry width, from startN bytes up, whose record field can hold bound. Each of
// the two counts gets enough bits for the key length. For key length 10 they take 4 bits each: 2
// bytes leave 8 bits for records up to 255, so a bound of 1000 moves on to 3 bytes and 16 bits.
// The search stops at 6 bytes.
DVobjCDXTag::LeafParams DVobjCDXTag::ParamsFor(int keyLength, int64_t bound, int startN) {
    LeafParams p;
    int e = BitLength(static_cast<uint32_t>(keyLength));
    p.dupBits = p.trailBits = e;
    p.dupMask = p.trailMask = (1u << e) - 1;
    for (p.n = startN;; ++p.n) {
        p.recBits = 8 * p.n - 2 * e;
        // The two outer cases avoid shifting a 32-bit value by 32 or more, or by a negative count,
        // which C++ leaves undefined.
        p.recMask = p.recBits >= 32 ? 0xFFFFFFFFu : p.recBits <= 0 ? 0u : (1u << p.recBits) - 1;
        if ((p.recBits > 0 && static_cast<int64_t>(p.recMask) >= bound) || p.n >= 6) break;
    }
    return p;
}

// Gives the part of a key that a leaf stores. The removed pad bytes are recorded as the entry's
// trail count, and ReadPage puts them back.
std::string DVobjCDXTag::Trimmed(const std::string& key) const {
    size_t n = std::min(key.size(), static_cast<size_t>(keyLength_));
    const char pad = static_cast<char>(Pad());
    while (n > 0 && key[n - 1] == pad) --n;
    return key.substr(0, n);
}

// Accent marks are 0xF0 to 0xFF in memory and 0x00 to 0x0F in the file, so 0xF1 is written as
// 0x01. The loop runs back from the end to the first byte below 0xF0, so the key must be trimmed
// already: a trailing space would stop it at once. Prefixes are compared before this change, in
// the memory form.
std::string DVobjCDXTag::MarksToFile(std::string bytes) const {
    if (collation_ != 2 || structure_ || keyType_ != 'C') return bytes;
    for (size_t i = bytes.size(); i > 0 && static_cast<uint8_t>(bytes[i - 1]) >= 0xF0; --i)
        bytes[i - 1] = static_cast<char>(bytes[i - 1] & 0x0F);
    return bytes;
}

int64_t DVobjCDXTag::RecordBound(const std::vector<DVobjIndexKeyData>& entries) const {
    int64_t bound = 0;
    // The structure tag's record numbers are file offsets, so its bound is the file size and not
    // the table's record count.
    if (structure_) bound = std::max<int64_t>(file_.FileSize(), file_.PlaceLimit());
    else if (file_.Table()) bound = file_.Table()->RecordCount();
    for (const auto& e : entries) bound = std::max<int64_t>(bound, e.RecNo);
    return bound;
}

// Counts the bytes that entries from up to to would take in a leaf of their own, where the first
// key has no predecessor and counts in full. With n = 3, SMITH takes 3 + 5 and SMYTHE after it 3 +
// 4, as SM is shared: 15 in all.
int DVobjCDXTag::LeafBytes(const std::vector<DVobjIndexKeyData>& entries, size_t from, size_t to, int n) const {
    int bytes = 0;
    std::string prev;
    for (size_t i = from; i < to; ++i) {
        std::string k = Trimmed(entries[i].Key);
        size_t dup = i == from ? 0 : CommonPrefix(prev, k);
        bytes += n + static_cast<int>(k.size() - dup);
        prev = std::move(k);
    }
    return bytes;
}

// A leaf is full when its entries do not fit even with the fewest info
// bytes their record numbers need; it is written with the table's record
// count as the bound when they fit that way (a leaf written while the table
// was smaller may not, until it splits).
bool DVobjCDXTag::Overfull(const DVobjIndexKey& page) const {
    if (page.Interior) return static_cast<int>(page.Entries.size()) > maxKeys_;
    return LeafBytes(page.Entries, 0, page.Entries.size(), LeastParams(page.Entries).n) > kKeyArea;
}

DVobjCDXTag::LeafParams DVobjCDXTag::LeastParams(const std::vector<DVobjIndexKeyData>& entries) const {
    int64_t most = 0;
    for (const auto& e : entries) most = std::max<int64_t>(most, e.RecNo);
    return ParamsFor(keyLength_, most, 2);
}

// Answers how many entries stay in the first half. Interior entries have one size, so the count is
// halved: 27 gives 14 and 13. Leaf entries differ in size once prefixes are removed, so each cut
// is measured, with the second half's first key in full.
size_t DVobjCDXTag::SplitCount(const DVobjIndexKey& page) const {
    size_t n = page.Entries.size();
    if (page.Interior) return n - n / 2;
    // The split that leaves the fuller half as empty as can be.
    LeafParams p = LeastParams(page.Entries);
    size_t best = n - n / 2;
    int bestSize = 1 << 30;
    for (size_t k = 1; k < n; ++k) {
        int worst = std::max(LeafBytes(page.Entries, 0, k, p.n), LeafBytes(page.Entries, k, n, p.n));
        if (worst < bestSize) {
            bestSize = worst;
            best = k;
        }
    }
    return best;
}

// Fills a leaf from both ends: entry fields grow up from byte 24 while key bytes grow down from
// the end of the node. Answers false, with the node partly filled, when the two would meet or a
// record number exceeds its field. The head comes last because the free count is known then.
bool DVobjCDXTag::EncodeLeaf(const std::vector<DVobjIndexKeyData>& entries, const LeafParams& p,
                             uint8_t* node) const {
    std::string prev;
    int end = DVobjCDXFile::kNodeBytes;
    int infoEnd = kLeafHead;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string k = Trimmed(entries[i].Key);
        size_t dup = i == 0 ? 0 : CommonPrefix(prev, k);
        int trail = keyLength_ - static_cast<int>(k.size());
        std::string fresh = MarksToFile(k.substr(dup));
        if (static_cast<uint32_t>(entries[i].RecNo) > p.recMask) return false;
        infoEnd += p.n;
        end -= static_cast<int>(fresh.size());
        if (end < infoEnd) return false;
        PutInfo(node + kLeafHead + i * static_cast<size_t>(p.n), p, static_cast<uint32_t>(entries[i].RecNo),
                static_cast<int>(dup), trail);
        std::memcpy(node + end, fresh.data(), fresh.size());
        prev = std::move(k);
    }
    PutLeafHead(node, end - infoEnd, p);
    return true;
}

// Writes a leaf without entries that is also the root (attributes 1 + 2), has no neighbours (-1)
// and has its whole key area free. It sets rootPage_ but not the header, so the caller must follow
// with WriteHeader.
void DVobjCDXTag::EmptyRoot() {
    std::array<uint8_t, DVobjCDXFile::kNodeBytes> node{};
    int32_t at = file_.AllocPage();
    PutLE16(node.data(), 3);
    PutLE32(node.data() + 4, 0xFFFFFFFFu);
    PutLE32(node.data() + 8, 0xFFFFFFFFu);
    LeafParams p = ParamsFor(keyLength_, 0, 3);
    p.n = 3;
    p.recBits = 24 - 2 * p.dupBits;
    p.recMask = p.recBits <= 0 ? 0 : (1u << p.recBits) - 1;
    PutLeafHead(node.data(), kKeyArea, p);
    file_.WriteBlock(at, node.data(), DVobjCDXFile::kNodeBytes);
    rootPage_ = at;
}

// Decodes a node into full-length keys in the memory form, the reverse of WritePage. Counts,
// widths and places from the file are checked before they are used to address the buffer.
void DVobjCDXTag::ReadPage(int32_t page, DVobjIndexKey& out) {
    std::array<uint8_t, DVobjCDXFile::kNodeBytes> b{};
    CheckPlace(page);
    if (!file_.ReadBlock(page, b.data(), DVobjCDXFile::kNodeBytes)) Corrupt();
    uint16_t attr = GetLE16(b.data());
    int count = GetLE16(b.data() + 2);
    out.Interior = (attr & 2) == 0;
    out.Left = GetLE32(b.data() + 4);
    out.Right = GetLE32(b.data() + 8);
    out.Entries.clear();
    const bool general = collation_ == 2 && !structure_ && keyType_ == 'C';
    auto restoreMarks = [&](std::string& k) {
        if (!general) return;
        // Trailing spaces are stepped over because interior keys are stored padded, with the marks
        // in front of the padding.
        size_t n = k.size();
        while (n > 0 && k[n - 1] == ' ') --n;
        for (size_t i = n; i > 0 && static_cast<uint8_t>(k[i - 1]) <= 0x0F; --i)
            k[i - 1] = static_cast<char>(k[i - 1] | 0xF0);
    };
    if (out.Interior) {
        // More entries than this would reach past the end of the node.
        if (count > maxKeys_) Corrupt();
        out.Entries.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const uint8_t* e = b.data() + kInteriorHead + i * entrySize_;
            DVobjIndexKeyData& d = out.Entries[static_cast<size_t>(i)];
            d.Key.assign(reinterpret_cast<const char*>(e), static_cast<size_t>(keyLength_));
            restoreMarks(d.Key);
            d.RecNo = static_cast<int32_t>(GetBE32(e + keyLength_));
            d.Ref = static_cast<int32_t>(GetBE32(e + keyLength_ + 4));
            CheckPlace(d.Ref);
        }
        return;
    }
    LeafParams p;
    p.recMask = static_cast<uint32_t>(GetLE32(b.data() + 14));
    p.dupMask = b[18];
    p.trailMask = b[19];
    p.recBits = b[20];
    p.dupBits = b[21];
    p.trailBits = b[22];
    p.n = b[23];
    // The two counts may take 16 bits at most because they are read below from the last two bytes
    // of an entry. The entry fields themselves must also end inside the node.
    if (p.n < 1 || p.n > 8 || p.dupBits + p.trailBits > 16 || 8 * p.n < p.dupBits + p.trailBits ||
        kLeafHead + count * p.n > DVobjCDXFile::kNodeBytes)
        Corrupt();
    out.Entries.resize(static_cast<size_t>(count));
    std::string prev;
    int end = DVobjCDXFile::kNodeBytes;
    const int infoEnd = kLeafHead + count * p.n;
    for (int i = 0; i < count; ++i) {
        const uint8_t* info = b.data() + kLeafHead + i * p.n;
        uint32_t rec = 0;
        for (int j = 0; j < 4 && kLeafHead + i * p.n + j < DVobjCDXFile::kNodeBytes; ++j)
            rec |= uint32_t{info[j]} << (8 * j);
        // For narrow entries the four bytes read also cover the counts or the next entry; the mask
        // removes them. The bytes 05 00 23 with a 16-bit record field give 5.
        rec &= p.recMask;
        // The counts sit at the top of the entry, so its last two bytes are enough: 05 00 23 gives
        // w = 0x2300, and with 4 bits each trail is 2 and dup is 3.
        uint32_t w = p.n >= 2 ? GetLE16(info + p.n - 2) : uint32_t{info[0]} << 8;
        int trail = static_cast<int>((w >> (16 - p.trailBits)) & p.trailMask);
        int dup = static_cast<int>((w >> (16 - p.trailBits - p.dupBits)) & p.dupMask);
        if (i == 0) dup = 0;
        int fresh = keyLength_ - dup - trail;
        // The new bytes are what the counts leave over: length 10, dup 3 and trail 2 give 5. They
        // lie directly below those of the previous key and must not run into the entry fields; nor
        // can a key share more bytes than the previous one has.
        if (dup > static_cast<int>(prev.size()) || fresh < 0 || end - fresh < infoEnd) Corrupt();
        end -= fresh;
        std::string k = prev.substr(0, static_cast<size_t>(dup));
        k.append(reinterpret_cast<const char*>(b.data() + end), static_cast<size_t>(fresh));
        prev = k;
        if (keyType_ == 'C') {
            if (general) {
                restoreMarks(k);
                // The next key's shared prefix was measured on the memory form, so prev takes the
                // restored marks as well.
                prev = k;
            } else {
                for (char& c : k)
                    if (c == '\0') c = ' ';
            }
        }
        k.resize(static_cast<size_t>(keyLength_), static_cast<char>(Pad()));
        DVobjIndexKeyData& d = out.Entries[static_cast<size_t>(i)];
        d.Key = std::move(k);
        // A leaf entry has no child, so Ref repeats the record number.
        d.RecNo = d.Ref = static_cast<int32_t>(rec);
    }
}

void DVobjCDXTag::WritePage(const DVobjIndexKey& page) {
    std::array<uint8_t, DVobjCDXFile::kNodeBytes> b{};
    const bool leaf = !page.Interior;
    // The root flag depends on rootPage_, so a new root must be set there before its node is
    // written.
    uint16_t attr = static_cast<uint16_t>((leaf ? 2 : 0) | (page.Page == rootPage_ ? 1 : 0));
    int count = static_cast<int>(page.Entries.size());
    PutLE16(b.data(), attr);
    PutLE16(b.data() + 2, static_cast<uint32_t>(count));
    PutLE32(b.data() + 4, static_cast<uint32_t>(page.Left));
    PutLE32(b.data() + 8, static_cast<uint32_t>(page.Right));
    if (leaf) {
        // The first choice is wide enough for the table's present record count. When the keys do
        // not fit beside fields of that width, the narrowest fields that hold this leaf's own
        // numbers are used.
        LeafParams p = ParamsFor(keyLength_, RecordBound(page.Entries), 2);
        if (LeafBytes(page.Entries, 0, page.Entries.size(), p.n) > kKeyArea) p = LeastParams(page.Entries);
        // Failure here means the page should have been split before: Overfull is the test for
        // that.
        if (!EncodeLeaf(page.Entries, p, b.data())) Corrupt();
    } else {
        if (count > maxKeys_) Corrupt();
        std::memset(b.data() + kInteriorHead, Pad(), DVobjCDXFile::kNodeBytes - kInteriorHead);
        for (int i = 0; i < count; ++i) {
            uint8_t* e = b.data() + kInteriorHead + i * entrySize_;
            const DVobjIndexKeyData& d = page.Entries[static_cast<size_t>(i)];
            std::string k = MarksToFile(Trimmed(d.Key));
            std::memset(e, Pad(), static_cast<size_t>(keyLength_));
            std::memcpy(e, k.data(), std::min(k.size(), static_cast<size_t>(keyLength_)));
            PutBE32(e + keyLength_, static_cast<uint32_t>(d.RecNo));
            PutBE32(e + keyLength_ + 4, static_cast<uint32_t>(d.Ref));
        }
    }
    file_.WriteBlock(page.Page, b.data(), DVobjCDXFile::kNodeBytes);
}

// Changes one link in the node on disk, byte 4 for left and byte 8 for right, without decoding its
// entries.
void DVobjCDXTag::SetSiblingLink(int32_t page, bool right, int32_t target) {
    CheckPlace(page);
    std::array<uint8_t, DVobjCDXFile::kNodeBytes> b{};
    if (!file_.ReadBlock(page, b.data(), DVobjCDXFile::kNodeBytes)) Corrupt();
    PutLE32(b.data() + (right ? 8 : 4), static_cast<uint32_t>(target));
    file_.WriteBlock(page, b.data(), DVobjCDXFile::kNodeBytes);
}

// Compares as unsigned bytes, taking a missing tail as padding. A partial search looks at its own
// length alone, so SM equals SMITH, and an empty one equals any key.
int DVobjCDXTag::CompareKeys(const std::string& search, const std::string& stored, bool partial) const {
    const size_t len = static_cast<size_t>(keyLength_);
    size_t n = partial ? std::min(search.size(), len) : len;
    const uint8_t pad = Pad();
    for (size_t i = 0; i < n; ++i) {
        uint8_t a = i < search.size() ? static_cast<uint8_t>(search[i]) : pad;
        uint8_t b = i < stored.size() ? static_cast<uint8_t>(stored[i]) : pad;
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

std::string DVobjCDXTag::StoredKey(const TdvExpValue& value) const {
    if (keyType_ == 'N') return CdxNumberKey(value.Number);
    // A date key drops the fraction of its value, so that equal days give equal keys.
    if (keyType_ == 'D') return CdxNumberKey(static_cast<double>(static_cast<int64_t>(value.Number)));
    std::string text = value.Type == kExpBoolean ? (value.Logical ? "T" : "F") : value.Text;
    // Trailing spaces go first, or their weights would stand between the text's weights and its
    // marks.
    if (collation_ == 2 && !structure_) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) text = CdxGeneralKey(text);
    }
    // Brings text to the exact key length: a shorter key is padded with spaces, a longer one cut.
    text.resize(static_cast<size_t>(keyLength_), ' ');
    return text;
}

// Turns typed text into the form the keys are stored in. Text keys are not padded here, because
// the length of the result tells CompareKeys how much a partial search covers.
std::string DVobjCDXTag::SearchKey(const std::string& text) const {
    if (keyType_ == 'N') return CdxNumberKey(StrToDoubleC(text.c_str()));
    if (keyType_ == 'D') return CdxNumberKey(static_cast<double>(DBFDate().StoD(text)));
    if (collation_ == 2 && !structure_ && !text.empty()) {
        std::string t = text;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        // Weights only, so a partial search matches the keys it starts.
        std::string k = CdxGeneralKey(t);
        return k.substr(0, std::min(k.size(), t.size()));
    }
    return text;
}

std::string DVobjCDXTag::KeyText(const std::string& stored) const {
    if (keyType_ == 'C') return DVobjIndexTag::KeyText(stored);
    char buf[64];
    // Prints up to 10 significant digits with a point whatever the locale. A date key comes out as
    // its number, not as a written date.
    const auto r = std::to_chars(buf, buf + sizeof buf, CdxNumberFromKey(stored), std::chars_format::general, 10);
    return std::string(buf, r.ptr);
}

// Defines the tag and builds its tree. The key type and length come from evaluating the expression
// once, on record 1 or on a blank record when the table is empty, and the node sizes follow from
// them. An error after the first lines leaves the new expressions in the object, so callers must
// treat the tag as unusable.
void DVobjCDXTag::Setup(const std::string& keyExpr, const std::string& forExpr, bool ascending, bool unique) {
    keyExpr_ = keyExpr;
    forExpr_ = forExpr;
    unique_ = unique;
    reverseNavigation_ = !ascending;
    options_ = structure_ ? 0xE0 : 0x60;
    CompileExpressions();
    DVO_dBHandler* table = file_.Table();
    if (!keyHandler_ || !table) RaiseError("Index expression %s cannot be evaluated", keyExpr.c_str());
    TdvExpValue value;
    {
        TableRecordKeeper keep(table);
        table->RefreshHeader();
        if (table->RecordCount() > 0) table->DVO_dBaseDBF::GoTo(1);
        else table->BlankRecord();  // the blank record tells the key type
        // Evaluated with the tag's STR() width, as the keys will be.
        TdvExpUserLink* link = table->ExpLink();
        int32_t saved = link ? link->StrWidth : 10;
        if (link) link->StrWidth = strWidth_;
        // The table's width setting is shared by its other expressions, so it is put back on the
        // error path too.
        try {
            keyHandler_->Evaluate(value);
        } catch (...) {
            if (link) link->StrWidth = saved;
            throw;
        }
        if (link) link->StrWidth = saved;
    }
    switch (value.Type) {
    case kExpText:
        keyType_ = 'C';
        // The width of this one value becomes the length of all keys; StoredKey pads or cuts the
        // others to it. GENERAL doubles it to leave room for marks and expansions, so 20
        // characters give 40 bytes.
        keyLength_ = static_cast<int>(value.Text.size()) * (collation_ == 2 ? 2 : 1);
        break;
    case kExpBoolean: keyType_ = 'C'; keyLength_ = 1; break;
    case kExpDate: keyType_ = 'D'; keyLength_ = 8; break;
    case kExpNumber:
    case kExpInteger: keyType_ = 'N'; keyLength_ = 8; break;
    default: RaiseError("Index expression %s cannot be evaluated", keyExpr.c_str());
    }
    if (keyLength_ < 1 || keyLength_ > kMaxKeyLength)
        RaiseError("Sort key length must be 1-%d bytes, is %d", kMaxKeyLength, keyLength_);
    maxKeys_ = 500 / (keyLength_ + 8);
    entrySize_ = keyLength_ + 8;
    rootPage_ = 0;
    {
        // Puts a blank header into the file until Build writes the real one. Its root place of 0
        // is refused by HeaderRead, so a half-built tag does not open.
        std::array<uint8_t, DVobjCDXFile::kHeaderBytes> zero{};
        file_.WriteBlock(headerOffset_, zero.data(), DVobjCDXFile::kHeaderBytes);
    }
    Build();
}

namespace {

// The node images of a bulk build, one per tree level.
class CdxBuilder {
public:
    // Keys must arrive in sorted order. One unfinished node per level is held in memory: when it
    // is full it is written, and its last key goes up as an entry of the parent level, so the tree
    // grows without rereading nodes. The entry layout stays the same for the whole build.
    CdxBuilder(DVobjCDXTag& tag, DVobjCDXFile& file, const DVobjCDXTag::LeafParams& params)
        : tag_(tag), file_(file), p_(params), kl_(tag.KeyLength()), es_(tag.EntrySize()), maxKeys_(tag.MaxKeys()) {}

    // key: the stored part (see Trimmed); padded for interior entries.
    void Add(size_t level, const std::string& key, int32_t rec, int32_t child) {
        if (level >= static_cast<size_t>(DVobjIndexTag::kMaxLevels))
            RaiseError("Index file %s is corrupted", file_.Path().c_str());
        if (levels_.size() <= level) levels_.emplace_back();
        Level* l = &levels_[level];
        // A leaf is closed unless an entry sharing nothing with its predecessor would still fit:
        // with n = 3 and key length 10, when fewer than 13 bytes are free. This keeps key bytes
        // from running into the entry fields.
        if (l->count > 0 && (level == 0 ? l->free < p_.n + kl_ : l->count >= maxKeys_)) {
            Close(level);
            // Close adds to the parent level and may grow levels_, which moves its elements, so
            // the pointer is taken again.
            l = &levels_[level];
        }
        if (l->count == 0) Open(level);
        if (level == 0) {
            size_t dup = l->count == 0 ? 0 : CommonPrefix(l->prev, key);
            std::string fresh = tag_.MarksToFile(key.substr(dup));
            int trail = kl_ - static_cast<int>(key.size());
            PutInfo(l->node.data() + 24 + l->count * p_.n, p_, static_cast<uint32_t>(rec), static_cast<int>(dup), trail);
            l->end -= static_cast<int>(fresh.size());
            std::memcpy(l->node.data() + l->end, fresh.data(), fresh.size());
            l->free -= p_.n + static_cast<int>(fresh.size());
            l->prev = key;
        } else {
            uint8_t* e = l->node.data() + 12 + l->count * es_;
            std::string k = tag_.MarksToFile(key);
            std::memcpy(e, k.data(), std::min<size_t>(k.size(), static_cast<size_t>(kl_)));
            PutBE32(e + kl_, static_cast<uint32_t>(rec));
            PutBE32(e + kl_ + 4, static_cast<uint32_t>(child));
        }
        ++l->count;
        l->lastKey = key;
        l->lastRec = rec;
    }

    // Writes what is left from the leaves up; answers the root.
    int32_t Finish() {
        int32_t root = 0;
        for (size_t level = 0; level < levels_.size(); ++level) {
            Level& l = levels_[level];
            if (l.count == 0) continue;
            bool top = level + 1 == levels_.size();
            int32_t at = Write(level, -1, top);
            if (top) root = at;
            else Add(level + 1, levels_[level].lastKey, levels_[level].lastRec, at);
        }
        return root;
    }

private:
    struct Level {
        std::array<uint8_t, DVobjCDXFile::kNodeBytes> node{};
        int32_t at = -1;
        int32_t left = -1;
        int count = 0;
        int free = 0;
        int end = DVobjCDXFile::kNodeBytes;
        std::string prev, lastKey;
        int32_t lastRec = 0;
    };

    void Open(size_t level) {
        Level& l = levels_[level];
        l.node.fill(0);
        if (level > 0) std::memset(l.node.data() + 12, tag_.KeyType() == 'C' ? ' ' : 0, DVobjCDXFile::kNodeBytes - 12);
        // The first node of a level gets its place here; later ones had theirs reserved by Close.
        if (l.at < 0) l.at = file_.AllocPage();
        l.free = kKeyArea;
        l.end = DVobjCDXFile::kNodeBytes;
        l.prev.clear();
    }

    int32_t Write(size_t level, int32_t right, bool root) {
        Level& l = levels_[level];
        PutLE16(l.node.data(), static_cast<uint32_t>((level == 0 ? 2 : 0) | (root ? 1 : 0)));
        PutLE16(l.node.data() + 2, static_cast<uint32_t>(l.count));
        PutLE32(l.node.data() + 4, static_cast<uint32_t>(l.left));
        PutLE32(l.node.data() + 8, static_cast<uint32_t>(right));
        if (level == 0) PutLeafHead(l.node.data(), l.free, p_);
        file_.WriteBlock(l.at, l.node.data(), DVobjCDXFile::kNodeBytes);
        return l.at;
    }

    void Close(size_t level) {
        // The place of the next node is needed now, because the node being written names it as its
        // right neighbour.
        int32_t next = file_.AllocPage();
        int32_t at = Write(level, next, false);
        Level& l = levels_[level];
        // Copied out because Add may move the levels while it still needs the key.
        std::string last = l.lastKey;
        int32_t lastRec = l.lastRec;
        l.left = at;
        l.at = next;
        l.count = 0;
        // A parent entry holds the last key and record number of its child and the child's place.
        Add(level + 1, last, lastRec, at);
    }

    DVobjCDXTag& tag_;
    DVobjCDXFile& file_;
    DVobjCDXTag::LeafParams p_;
    int kl_, es_, maxKeys_;
    std::vector<Level> levels_;
};

}  // namespace

// Reads the whole table, sorts the keys of the records that pass the filter and packs them into
// nodes. The header is written at the end, when the root place is known. A structure tag has no
// expression and just starts empty.
void DVobjCDXTag::Build() {
    auto& file = static_cast<DVobjCDXFile&>(file_);
    if (structure_) {
        EmptyRoot();
        WriteHeader();
        return;
    }
    DVO_dBHandler* table = file_.Table();
    if (!table) RaiseError("Index expression %s cannot be evaluated", keyExpr_.c_str());
    TableRecordKeeper keep(table);
    table->RefreshHeader();
    const int64_t records = table->RecordCount();
    TdvSort sort(keyLength_ + 1, nullptr, true, unique_);
    TdvVariant v;
    std::string key;
    bool passes = true;
    BuildStatus status(table);
    status.Start(1, records);
    for (int64_t n = 1; n <= records; ++n) {
        // The qualified call bypasses any override of GoTo, so the table is read by record number.
        table->DVO_dBaseDBF::GoTo(n);
        status.Step(n);
        EvaluateKey(key, passes);
        if (!passes) continue;
        v.SetRaw(key.data(), key.size());
        sort.AddKey(v, static_cast<int32_t>(n));
    }
    status.End();
    status.Start(2, sort.KeyCount());
    if (sort.KeyCount() == 0) {
        EmptyRoot();
    } else {
        // Sized for the record count, so that any record number in the table fits the same entry
        // layout.
        CdxBuilder builder(*this, file, ParamsFor(keyLength_, records, 3));
        int32_t rec = 0;
        int64_t count = 0;
        for (bool ok = sort.NextUnique(v, rec); ok; ok = sort.NextUnique(v, rec)) {
            std::string k(reinterpret_cast<const char*>(v.Data()), v.Length());
            builder.Add(0, Trimmed(k), rec, 0);
            status.Step(++count);
        }
        rootPage_ = builder.Finish();
    }
    status.End();
    WriteHeader();
}

}  // namespace dbf
