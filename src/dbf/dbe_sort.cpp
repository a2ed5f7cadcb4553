/*
 * Sorts (key, record number) pairs with bounded tree memory. AddKey turns a key into bytes,
 * appends the record number and inserts the result into a tree whose siblings are kept in output
 * order. When the blocks are used up, Spill walks the tree and writes a sorted TdvPageCollection,
 * then the blocks are reused. The first retrieval call spills what is left, frees the blocks and
 * ends adding for good; from then on Next merges the runs by comparing their current keys.
 */
#include "dbf/dbe_sort.h"

#include "dbf/dbe_glbl.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dbf {

namespace {

// The marks use the high four bits because they share a flags byte with the count of further
// bytes. They must not be zero, since a zero mark ends a page in a run.
constexpr uint8_t kMarkRaw = 16;
constexpr uint8_t kMarkText = 32;
constexpr uint8_t kMarkFloat = 48;
constexpr uint8_t kMarkInteger = 64;

}  // namespace

// One trie node, exactly 10 bytes in its block: first child, then either the
// next sibling or up to 4 further key bytes kept in the node itself, flags
// (bits 0-2 the number of further bytes, bits 4-7 the type mark of a key
// ending here) and the node's key byte.
struct __attribute__((packed)) TdvSort::Node {
    uint32_t child;
    uint8_t next[4];
    uint8_t flags;
    uint8_t byte;

    // Meaningful only while Further() is 0; otherwise the same four bytes hold key bytes and would
    // be read as a bogus reference.
    uint32_t Next() const {
        uint32_t v;
        std::memcpy(&v, next, 4);
        return v;
    }
    void SetNext(uint32_t v) { std::memcpy(next, &v, 4); }
    int Further() const { return flags & 7; }
};
// At computes node addresses from kNodeBytes, so padding in the struct would make neighbouring
// nodes overlap.
static_assert(sizeof(TdvSort::Node) == TdvSort::kNodeBytes);

// ---- runs ----------------------------------------------------------------

void TdvPageCollection::Write(uint8_t mark, const uint8_t* key, size_t length, size_t changed) {
    // The test uses the full key length, not the changed part, and keeps one byte free. Whatever
    // is written, a page therefore ends in at least one zero byte, which Advance takes as the end
    // mark.
    if (writePos_ + length + 3 > kPageBytes - 1) {
        pages_.push_back(std::make_unique<uint8_t[]>(kPageBytes));
        std::memset(pages_.back().get(), 0, kPageBytes);
        writePos_ = 0;
    }
    uint8_t* p = pages_.back().get() + writePos_;
    p[0] = mark;
    p[1] = static_cast<uint8_t>(length);
    p[2] = static_cast<uint8_t>(changed);
    // Stores just the tail that differs from the previous key. After 41 42 00 00 00 01, the key 41
    // 42 00 00 00 02 takes four bytes: mark, length 6, changed 1, and 02.
    std::memcpy(p + 3, key + (length - changed), changed);
    writePos_ += 3 + changed;
}

void TdvPageCollection::Rewind() {
    page_ = 0;
    // Position -1 is what Exhausted tests, so a run without pages counts as finished at once.
    position_ = pages_.empty() ? -1 : 0;
    key_.clear();
    if (position_ >= 0) Advance();
}

bool TdvPageCollection::Advance() {
    while (position_ >= 0) {
        if (page_ >= pages_.size()) {
            position_ = -1;
            return false;
        }
        const uint8_t* p = pages_[page_].get();
        if (static_cast<size_t>(position_) + 3 > kPageBytes - 1 || p[position_] == 0) {
            ++page_;
            position_ = 0;
            continue;
        }
        const uint8_t* e = p + position_;
        size_t length = e[1], changed = e[2];
        // The resize keeps the leading bytes of the previous entry, and the copy below replaces
        // the rest. Entries can therefore be read only in sequence from Rewind, and key_ must
        // survive the step to the next page.
        key_.resize(length);
        std::memcpy(key_.data() + (length - changed), e + 3, changed);
        mark_ = e[0];
        position_ += static_cast<int64_t>(3 + changed);
        return true;
    }
    return false;
}

// ---- sorter --------------------------------------------------------------

TdvSort::TdvSort(int maxKeyLength, const uint8_t* /*collation*/, bool ascending, bool unique)
    : maxKeyLength_(maxKeyLength), ascending_(ascending), unique_(unique) {
    if (maxKeyLength < 1 || maxKeyLength > kMaxKeyLength)
        RaiseError("Sort key length must be 1-%d bytes, is %d", kMaxKeyLength, maxKeyLength);
    blocks_.push_back(std::make_unique<uint8_t[]>(kBlockBytes));
}

TdvSort::~TdvSort() = default;

TdvSort::Node* TdvSort::At(uint32_t ref) const {
    // References start at 1 so that 0 can mean no node. With 4096 nodes per block, reference 4097
    // gives index 4096, the first node of the second block.
    uint32_t i = ref - 1;
    return reinterpret_cast<Node*>(blocks_[i / kNodesPerBlock].get() + (i % kNodesPerBlock) * kNodeBytes);
}

uint32_t TdvSort::NewNode(uint8_t byte) {
    // Does no bounds check; AddKey makes room before Insert. All fields are set here because a
    // block reused after a spill still holds old nodes.
    uint32_t ref = static_cast<uint32_t>(currentBlock_ * kNodesPerBlock + blockFill_ + 1);
    ++blockFill_;
    Node* n = At(ref);
    n->child = 0;
    n->SetNext(0);
    n->flags = 0;
    n->byte = byte;
    return ref;
}

void TdvSort::AddKey(const TdvVariant& key, int32_t recNo) {
    if (!accepting_) RaiseError("Cannot add sort keys after beginning retrieval");
    uint8_t stored[kMaxKeyLength + 8 + 4];
    size_t length = 0;
    uint8_t mark = 0;
    switch (key.GetType()) {
    case TdvVariant::Text: {
        length = key.Length();
        while (length > 0 && key.Data()[length - 1] == ' ') --length;
        if (length > static_cast<size_t>(maxKeyLength_))
            RaiseError("Sort key length must be 1-%d bytes, is %d", maxKeyLength_, static_cast<int>(length));
        std::memcpy(stored, key.Data(), length);
        mark = kMarkText;
        break;
    }
    case TdvVariant::Float: {
        uint64_t bits = std::bit_cast<uint64_t>(key.AsFloat());
        // Makes byte order follow numeric order: a positive value gets its sign bit set, a
        // negative one has all bits inverted. 1.0 goes from 3FF0... to BFF0..., and -1.0 from
        // BFF0... to 400FFF..., so -1.0 sorts first. Decode reverses this.
        bits = (bits >> 63) ? ~bits : (bits | (uint64_t{1} << 63));
        for (int i = 0; i < 8; ++i) stored[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        length = 8;
        mark = kMarkFloat;
        break;
    }
    case TdvVariant::Integer: {
        int32_t i32 = 0;
        std::memcpy(&i32, key.Data(), std::min<size_t>(4, key.Length()));
        uint32_t v = static_cast<uint32_t>(i32);
        for (int i = 0; i < 4; ++i) stored[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        length = 4;
        mark = kMarkInteger;
        break;
    }
    case TdvVariant::Raw:
        length = key.Length();
        if (length > static_cast<size_t>(maxKeyLength_))
            RaiseError("Sort key length must be 1-%d bytes, is %d", maxKeyLength_, static_cast<int>(length));
        std::memcpy(stored, key.Data(), length);
        mark = kMarkRaw;
        break;
    default:
        RaiseError("Variant type cannot be sorted");
    }
    if (length > static_cast<size_t>(maxKeyLength_))
        RaiseError("Sort key length must be 1-%d bytes, is %d", maxKeyLength_, static_cast<int>(length));
    uint32_t r = static_cast<uint32_t>(recNo);
    // High byte first, so equal keys come out by record number, rising in an ascending sorter and
    // falling in a descending one. The four bytes are on top of maxKeyLength_; 240 + 4 still fits
    // the one-byte length of a run entry.
    for (int i = 0; i < 4; ++i) stored[length + i] = static_cast<uint8_t>(r >> (24 - 8 * i));
    length += 4;

    // Room for a key of full length in the current block, else the next
    // block; with every block used the tree goes out as a run.
    if (blockFill_ + length > kNodesPerBlock) {
        if (currentBlock_ + 1 >= kMaxBlocks) {
            // Spill sets the fill position back to block 0, so the insert below goes into an empty
            // tree.
            Spill();
        } else {
            ++currentBlock_;
            blockFill_ = 0;
            if (currentBlock_ >= blocks_.size()) blocks_.push_back(std::make_unique<uint8_t[]>(kBlockBytes));
        }
    }
    Insert(stored, length, mark);
    ++keyCount_;
}

// Walks down one byte per level and adds nodes where the key leaves the existing paths. In an
// empty tree 41 42 00 00 00 01 takes two nodes: 41 carrying 42 00 00 00, and its child 01. Adding
// 41 42 00 00 00 02 splits the packed node level by level until 02 becomes the sibling of 01.
void TdvSort::Insert(const uint8_t* key, size_t length, uint8_t mark) {
    uint32_t parent = 0;  // 0: the top level
    uint32_t last = 0;
    size_t i = 0;
    while (i < length) {
        uint32_t first = parent ? At(parent)->child : root_;
        if (first && At(first)->Further() > 0) {
            // Another key reaches this level: the node keeps its own byte only.
            Node* f = At(first);
            int further = f->Further();
            uint8_t bytes[4];
            std::memcpy(bytes, f->next, 4);
            uint32_t child = f->child;
            uint8_t fmark = f->flags & 0xF0;
            uint32_t split = NewNode(bytes[0]);
            Node* s = At(split);
            f = At(first);
            s->child = child;
            uint8_t rest[4] = {0, 0, 0, 0};
            std::memcpy(rest, bytes + 1, static_cast<size_t>(further - 1));
            std::memcpy(s->next, rest, 4);
            // The old key still ends below this point, so its mark moves to the new node along
            // with the remaining bytes and the child.
            s->flags = static_cast<uint8_t>(fmark | (further - 1));
            f->child = split;
            f->SetNext(0);
            f->flags = 0;
        }
        uint8_t b = key[i];
        uint32_t prev = 0, cur = first;
        // Siblings are kept in output order, reversed for a descending sorter, so Spill has no
        // sorting left to do.
        while (cur && (ascending_ ? b > At(cur)->byte : b < At(cur)->byte)) {
            prev = cur;
            cur = At(cur)->Next();
        }
        if (cur && At(cur)->byte == b) {
            parent = last = cur;
            ++i;
            continue;
        }
        uint32_t n = NewNode(b);
        Node* nn = At(n);
        // Only a node alone on its level may carry further bytes, because they occupy the sibling
        // field.
        if (!first) {
            size_t further = std::min<size_t>(4, length - i - 1);
            std::memcpy(nn->next, key + i + 1, further);
            nn->flags = static_cast<uint8_t>(further);
            i += further;
        } else {
            nn->SetNext(cur);
        }
        if (prev) At(prev)->SetNext(n);
        else if (parent) At(parent)->child = n;
        else root_ = n;
        parent = last = n;
        ++i;
    }
    Node* end = At(last);
    end->flags = static_cast<uint8_t>((end->flags & 0x0F) | (mark & 0xF0));
}

void TdvSort::ResetTree() {
    root_ = 0;
    currentBlock_ = 0;
    blockFill_ = 0;
}

void TdvSort::Spill() {
    if (!root_) {
        ResetTree();
        return;
    }
    auto run = std::make_unique<TdvPageCollection>();
    std::vector<uint8_t> key, prevKey;
    key.reserve(kMaxKeyLength + 16);
    // Depth-first in sibling order; each frame is a node and the key length
    // before it.
    std::vector<std::pair<uint32_t, size_t>> stack;
    stack.emplace_back(root_, 0);
    while (!stack.empty()) {
        auto [ref, depth] = stack.back();
        stack.pop_back();
        const Node* n = At(ref);
        key.resize(depth);
        key.push_back(n->byte);
        int further = n->Further();
        for (int k = 0; k < further; ++k) key.push_back(n->next[k]);
        // The sibling is pushed before the child, so the child's whole subtree is popped and
        // written first. A node with further bytes has no sibling to push.
        if (!further && n->Next()) stack.emplace_back(n->Next(), depth);
        // A copy: the packed member is not aligned for a reference to bind to.
        const uint32_t child = n->child;
        if (child) {
            stack.emplace_back(child, key.size());
        } else {
            size_t common = 0;
            while (common < key.size() && common < prevKey.size() && key[common] == prevKey[common]) ++common;
            // Only nodes without a child produce an entry; its key is the path of bytes collected
            // from the top level down.
            run->Write(n->flags & 0xF0, key.data(), key.size(), key.size() - common);
            prevKey = key;
        }
    }
    run->Rewind();
    runs_.push_back(std::move(run));
    ResetTree();
}

bool TdvSort::Decode(const TdvPageCollection& run, TdvVariant& key, int32_t& recNo) const {
    const std::vector<uint8_t>& k = run.Key();
    if (k.size() < 4) return false;
    size_t n = k.size() - 4;
    recNo = static_cast<int32_t>((uint32_t{k[n]} << 24) | (uint32_t{k[n + 1]} << 16) | (uint32_t{k[n + 2]} << 8) |
                                 k[n + 3]);
    switch (run.Mark()) {
    case kMarkText:
        key.SetString(std::string_view(reinterpret_cast<const char*>(k.data()), n));
        break;
    case kMarkFloat: {
        uint64_t bits = 0;
        for (size_t i = 0; i < 8 && i < n; ++i) bits = (bits << 8) | k[i];
        bits = (bits >> 63) ? (bits & ~(uint64_t{1} << 63)) : ~bits;
        key.SetFloat(std::bit_cast<double>(bits));
        break;
    }
    case kMarkInteger: {
        uint32_t v = 0;
        for (size_t i = 0; i < 4 && i < n; ++i) v = (v << 8) | k[i];
        key.SetInteger(static_cast<int32_t>(v));
        break;
    }
    default:
        key.SetRaw(k.data(), n);
        break;
    }
    return true;
}

bool TdvSort::First(TdvVariant& key, int32_t& recNo) {
    if (accepting_) {
        Spill();
        // The tree is not needed once its keys are in runs. After this no node may be reached
        // through At.
        blocks_.clear();
        accepting_ = false;
    }
    return Next(key, recNo);
}

bool TdvSort::Next(TdvVariant& key, int32_t& recNo) {
    if (accepting_) return First(key, recNo);
    TdvPageCollection* best = nullptr;
    for (auto& run : runs_) {
        if (run->Exhausted()) continue;
        if (!best) {
            best = run.get();
            continue;
        }
        const auto& a = run->Key();
        const auto& b = best->Key();
        // The comparison is strict, so on equal keys the earlier run stays ahead.
        bool better = ascending_ ? std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())
                                 : std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
        if (better) best = run.get();
    }
    if (!best) return false;
    // Decoding must come before Advance, which overwrites the run's current key.
    bool ok = Decode(*best, key, recNo);
    best->Advance();
    return ok;
}

bool TdvSort::NextUnique(TdvVariant& key, int32_t& recNo) {
    for (;;) {
        if (!Next(key, recNo)) return false;
        if (!unique_) return true;
        std::vector<uint8_t> bytes(key.Data(), key.Data() + key.Length());
        // Compares with the last key returned, without the record number. Equal keys arrive next
        // to each other, so one remembered key is enough and the first record of a group is the
        // one kept.
        if (haveLast_ && bytes == lastKey_) continue;
        lastKey_ = std::move(bytes);
        haveLast_ = true;
        return true;
    }
}

}  // namespace dbf
