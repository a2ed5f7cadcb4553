/*
 * Builds, copies, walks, rewrites and frees the nodes of a SQL syntax tree, and gives them their
 * memory. Nodes come from chunked pools, normally the context's own, or else a shared one behind a
 * lock. A node reaches its children through registered fields, whose offsets sit in layouts shared
 * between nodes, and through owned lists; GetChildNodes joins both, and the tree walks build on
 * it. Copying makes an empty node of a class and then calls Assign on it, level by level. Output
 * enters at BuildNodeSQL and goes down through WriteSQL, where an attached extender may write in
 * place of the node.
 */
#include "querybuilder/core/vtAST.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtStats.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// Returns the error instead of throwing it, so the caller's own throw ends its path. DoClone
// passes the same node twice, which names one class on both sides.
EConvertError AssignError(const TastNodeBase& source, const TastNodeBase& target) {
    return EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + target.ClassName());
}

}  // namespace

namespace {

// A chunk mapped at a multiple of its size: twice the size is mapped and
// what lies outside the aligned chunk given back at once. Its marks start
// cleared. Under the address sanitizer a heap block of the same alignment,
// its header cleared and the rest poisoned until carved.
char* MapChunk(size_t size, size_t header) {
#if TW_ADDRESS_SANITIZER
    char* chunk = static_cast<char*>(::operator new(size, std::align_val_t(size)));
    std::memset(chunk, 0, header);
    TW_POISON(chunk + header, size - header);
    return chunk;
#else
    (void)header;
    // mmap promises only page alignment. Twice the size is bound to contain one aligned chunk: for
    // size 0x10000 mapped at 0x23000, the chunk starts at 0x30000, the 0xD000 bytes before it go
    // back, and so do the 0x3000 bytes from 0x40000 to 0x43000.
    void* raw = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // Rounds up to the next multiple of size; the mask works only while size is a power of two.
    const uintptr_t aligned = (start + size - 1) & ~(uintptr_t(size) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + 2 * size;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    return reinterpret_cast<char*>(aligned);
#endif
}

void UnmapChunk(char* chunk, size_t size) {
#if TW_ADDRESS_SANITIZER
    ::operator delete(chunk, std::align_val_t(size));
#else
    munmap(chunk, size);
#endif
}

// Guards the shared pool alone. Other pools take blocks without a lock here, so such a pool must
// not be used by two threads at once. The function-local static is ready even for nodes made
// during static initialization.
std::mutex& SharedPoolLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

// Gives the memory back whole and runs no node destructors, so the nodes must be gone by then.
TastNodePool::~TastNodePool() {
    for (char* c : chunks_) UnmapChunk(c, kChunkSize);
}

TastNodePool& TastNodePool::Shared() {
    // Never freed: nodes made without a context may live to the end.
    static TastNodePool* shared = [] {
        auto* p = new TastNodePool();
        p->shared_ = true;
        return p;
    }();
    return *shared;
}

// Ends the owner's hold on the pool. With nodes still alive the pool outlives its owner, and
// Emptied deletes it later; the caller must not touch the pool after this call in either case.
void TastNodePool::Detach(TastNodePool* pool) {
    if (!pool) return;
    if (pool->live_ == 0)
        delete pool;
    else
        pool->detached_ = true;
}

void* TastNodePool::AllocateElsewhere(TastNodePool* pool, size_t size) {
    // Rounds up to whole granules. If kGranule were 16, a request for 40 bytes would give (40 +
    // 15) / 16 = class 3. Classes from kClasses on bypass the pools and are plain heap blocks.
    const size_t sizeClass = (size + kGranule - 1) / kGranule;
    if (sizeClass >= kClasses) return ::operator new(size);
    // A detached pool is only waiting to run empty, so new blocks are sent to the shared pool;
    // otherwise the old one could be kept alive without end.
    if (pool && !pool->detached_) return pool->Take(sizeClass, size);
    std::lock_guard<std::mutex> hold(SharedPoolLock());
    return Shared().Take(sizeClass, size);
}

// Give itself takes no lock, so blocks of the shared pool have to come back through here.
void TastNodePool::GiveShared(void* block, size_t sizeClass) noexcept {
    std::lock_guard<std::mutex> hold(SharedPoolLock());
    Give(block, sizeClass);
}

// Prefers a freed block of the same class, then carves from the current chunk, then moves to the
// next chunk. live_ is raised on both ways out, since Detach relies on it to know whether nodes
// remain.
void* TastNodePool::Take(size_t sizeClass, size_t size) {
    if (void* b = free_[sizeClass]) {
        // The block was poisoned when freed. At least a pointer's width is opened, because the
        // link to the next free block is read from its first word.
        TW_UNPOISON(b, std::max(size, sizeof(void*)));
        free_[sizeClass] = *static_cast<void**>(b);
        ++live_;
        return b;
    }
    const size_t bytes = sizeClass * kGranule + kRedzone;
    // What is left of the current chunk is too short, or there is no chunk yet. The rest of the
    // old chunk stays uncarved until Emptied rewinds the pool.
    if (static_cast<size_t>(limit_ - next_) < bytes) {
        if (chunks_.empty() || chunk_ + 1 >= chunks_.size()) {
            // Room in the vector is made before the chunk is mapped, so push_back cannot throw and
            // lose the mapping. The chunk's first word then holds its pool, and the mark words
            // follow it.
            chunks_.reserve(chunks_.size() + 1);
            char* c = MapChunk(kChunkSize, kChunkHeader);
            *reinterpret_cast<TastNodePool**>(c) = this;
            chunks_.push_back(c);
            chunk_ = chunks_.size() - 1;
        } else {
            ++chunk_;  // a kept chunk: its marks are clear, as no node is left
        }
        next_ = chunks_[chunk_] + kChunkHeader;
        limit_ = chunks_[chunk_] + kChunkSize;
    }
    void* b = next_;
    next_ += bytes;
    // Opens just the bytes asked for; under the address sanitizer the rounding and the red zone
    // behind them stay poisoned, so an overrun is caught.
    TW_UNPOISON(b, size);
    ++live_;
    return b;
}

// Delays the reuse of a freed block so that the address sanitizer can report a late access to it.
// The first kQuarantineBlocks blocks merely wait; after that each new one pushes out the oldest.
void TastNodePool::Quarantine(void* block, size_t sizeClass) noexcept {
    TW_POISON(block, sizeClass * kGranule);
    if (quarantine_.size() < kQuarantineBlocks) {
        try {
            // Takes the full room at once, so later calls do not allocate. If it fails, the next
            // call tries again.
            if (quarantine_.capacity() == 0) quarantine_.reserve(kQuarantineBlocks);
            quarantine_.push_back({block, sizeClass});
            return;
        } catch (const std::bad_alloc&) {
            // No room to wait in: the block goes to its free list at once.
        }
    } else {
        // The swaps leave the oldest block and its class in the parameters, so the code below
        // frees that one and not the block just passed in. With three slots the turn runs 0, 1, 2,
        // 0.
        std::swap(quarantine_[quarantineNext_].Block, block);
        std::swap(quarantine_[quarantineNext_].SizeClass, sizeClass);
        quarantineNext_ = (quarantineNext_ + 1) % quarantine_.size();
    }
    // Only the link word is opened, and closed again once written; the rest of the block stays
    // poisoned while it is on the free list.
    TW_UNPOISON(block, sizeof(void*));
    *static_cast<void**>(block) = free_[sizeClass];
    TW_POISON(block, sizeof(void*));
    free_[sizeClass] = block;
}

// Runs when no block is in use any more, and needs at least one chunk. A detached pool deletes
// itself here, so the caller must not touch it afterwards.
void TastNodePool::Emptied() noexcept {
    if (detached_) {
        delete this;
        return;
    }
    // Free lists and quarantine have to be dropped along with the rewind below: their blocks lie
    // in memory that will be carved again, and an old link would hand out the same bytes twice.
    for (void*& f : free_) f = nullptr;
    quarantine_.clear();
    quarantineNext_ = 0;
    // The chunks stay for the next large tree: giving them back would have
    // the next parse of a large text fault every page of its tree in anew.
    chunk_ = 0;
    next_ = chunks_[0] + kChunkHeader;
    limit_ = chunks_[0] + kChunkSize;
}

// Finds marked blocks from the chunk's bit words, where one bit stands for one granule counted
// from the chunk's start. Bit 3 of word 1 is granule 67, so its block starts at 67 * kGranule.
void TastNodePool::ForEachMarked(TFunctionRef<void(void*)> visit) const {
    // By index, as `visit` may make chunks; no chunk goes while a marked
    // block lives.
    for (size_t c = 0; c < chunks_.size(); ++c) {
        for (size_t w = 0; w < kMarkWords; ++w) {
            // Fetched anew on each round, since chunks_ may have moved its storage during a visit.
            const uint64_t* words = reinterpret_cast<const uint64_t*>(chunks_[c] + sizeof(void*));
            uint64_t pending = words[w];
            while (pending) {
                const int bit = __builtin_ctzll(pending);
                // Clears the lowest set bit. The loop works on a copy of the word, so marks that
                // `visit` sets in this word are not seen in this pass.
                pending &= pending - 1;
                if (!(words[w] >> bit & 1)) continue;  // cleared meanwhile
                visit(chunks_[c] + (w * 64 + static_cast<size_t>(bit)) * kGranule);
            }
        }
    }
}

// Without a context the pool is null, which AllocateElsewhere turns into the shared pool.
void* TastNodeBase::AllocateNode(TvtBaseSQLContext* context, size_t size) {
    return TastNodePool::Allocate(context ? context->GetNodePool() : nullptr, size);
}

TastClassInfo::TastClassInfo(const char* name, const TastClassInfo* parent, Factory create)
    : Name(name), Parent(parent), Create(create), Index([] {
          static std::atomic<uint32_t> next{0};
          // Numbers the classes in the order they are constructed, from 0. Relaxed order is
          // enough, because the numbers need only differ and nothing else is published through
          // them.
          return next.fetch_add(1, std::memory_order_relaxed);
      }()) {}

// Counts the steps up the parent chain: a class is 0 from itself, TastTokenKeyword is 1 from
// TastToken and 2 from TastNode. The answer is -1 if `ancestor` is not on the chain.
int TastClassInfo::DistanceTo(const TastClassInfo& ancestor) const {
    int d = 0;
    for (const TastClassInfo* c = this; c; c = c->Parent, ++d)
        if (c == &ancestor) return d;
    return -1;
}

// Frees a tree without recursing as deep as the tree. A non-null waiting_ says that a free is
// under way, so lists destroyed meanwhile queue their nodes instead of deleting them, and
// FreeWaiting then works the queue off.
void TastNodeBase::FreeFirst(TastNodeBase* node) noexcept {
    waiting_ = NoneWaiting();
    delete node;
    FreeWaiting();
}

// Threads the nodes onto the waiting list through their own fields_, so it allocates nothing. The
// last node ends up on top: A, B, C are freed as C, B, A. Only the outermost call, which found
// waiting_ null, drains the list.
void TastNodeBase::FreeNodes(TastNode* const* nodes, uint32_t count) noexcept {
    TastNodeBase* const waiting = waiting_;
    TastNodeBase* next = waiting ? waiting : NoneWaiting();
    for (uint32_t i = 0; i < count; ++i) {
        TastNodeBase* const node = nodes[i];
        node->fields_.HoldNextWaiting(next);
        next = node;
    }
    waiting_ = next;
    if (!waiting) FreeWaiting();
}

void TastNodeBase::FreeWaiting() noexcept {
    for (TastNodeBase* next; (next = waiting_) != NoneWaiting();) {
        // The link lies inside the node, so it is read first, and the list moves on before the
        // delete because the destructor may push more nodes.
        waiting_ = next->fields_.NextWaiting();
        delete next;
    }
    // Null means no free is running, unlike NoneWaiting(), which marks an empty list during one.
    // Left at the latter, the next FreeNodes would queue its nodes and never drain them.
    waiting_ = nullptr;
}

void TastChildBase::SetNode(std::unique_ptr<TastNodeBase> node) {
    // The field holds the new node before the old one goes, so that nothing
    // the old node's destruction reaches sees a freed node here.
    std::swap(node_, node);
    FreeChildNode(node.release());
}

// The root of the layouts: a node with no registered field has this one. Being constinit, it is
// ready before any dynamic initialization.
constinit const TastFieldLayout TastFieldLayout::empty_;

// Looks among the layouts that extend this one by a single field. It takes no lock: a published
// layout does not change, and the acquire load shows its entries complete.
const TastFieldLayout* TastFieldLayout::FindNext(int32_t offset, const TastClassInfo& declaringClass) const {
    for (const TastFieldLayout* l = first_.load(std::memory_order_acquire); l; l = l->next_)
        if (l->Ends(offset, declaringClass)) return l;
    return nullptr;
}

// Answers the layout with one more field. Layouts form a tree of prefixes: a class registering
// offsets 16 and 24 goes from {} to {16} to {16, 24}, and the next node of that class finds both
// already made.
const TastFieldLayout& TastFieldLayout::Make(int32_t offset, const TastClassInfo& declaringClass) const {
    const TastFieldLayout* found = FindNext(offset, declaringClass);
    if (!found) {
        static std::mutex making;
        const std::lock_guard<std::mutex> lock(making);
        // Looked up again under the lock, as another thread may have made it since the first look.
        // Two layouts for the same fields would break their sharing.
        found = FindNext(offset, declaringClass);
        if (!found) {
            auto* made = new TastFieldLayout();
            made->entries_ = entries_;
            made->entries_.push_back({offset, &declaringClass});
            made->parent_ = this;
            made->next_ = first_.load(std::memory_order_relaxed);
            // Published last, after entries_, parent_ and next_ are set, because readers without
            // the lock may follow it at once.
            first_.store(made, std::memory_order_release);
            found = made;
        }
    }
    declaringClass.lastLayout_.store(found, std::memory_order_release);
    return *found;
}

void TastFieldsList::ThrowOutside() { throw Exception("A node's field lies outside the node"); }

namespace {

// A fault of a node class, not of any text or use: checked builds end the
// program with it.
[[noreturn]] void NodeClassFault(const std::string& text) {
    std::fprintf(stderr, "Syntax tree fault: %s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

// In debug builds, checks that a node registers its fields in the same order, at the same offsets
// and from the same classes as the layout it shares. Fields are later found by offset alone, so a
// difference would lead to wrong memory.
void TastFieldsList::CheckKnown(const TastChildBase& field, const TastClassInfo& declaringClass) {
#ifndef NDEBUG
    // Measured from this list and not from the node's start, in line with the offsets in the
    // layout.
    const std::ptrdiff_t offset =
        reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(this);
    const TastFieldLayout& layout = Layout();
    const int index = checked_++;
    if (index >= layout.GetCount() || layout.GetOffset(index) != offset ||
        &layout.GetDeclaringClass(index) != &declaringClass)
        NodeClassFault(std::string("a node registers its field ") + std::to_string(index) + " of " +
                       declaringClass.Name + " otherwise than the first node of its class did");
#else
    (void)field;
    (void)declaringClass;
#endif
}

// Catches a node that registers too few fields; CheckKnown catches one too many.
void TastFieldsList::CheckComplete(const char* nodeClass) const {
#ifndef NDEBUG
    if (IsKnown() && checked_ != GetCount())
        NodeClassFault(std::string("a node of ") + nodeClass + " registers " + std::to_string(checked_) +
                       " fields, the first node of its class " + std::to_string(GetCount()));
#else
    (void)nodeClass;
#endif
}

void TastNodeBase::BlockFault(const char* nodeClass) {
    NodeClassFault(std::string("a node of ") + nodeClass + " does not start at its TastNode");
}

// The top of the class chain. Its null factory means that it cannot be cloned, and the local
// static lets classes of other files name it as parent during their own initialization.
const TastClassInfo& TastNodeBase::StaticClass() {
    static const TastClassInfo info("TastNodeBase", nullptr, nullptr);
    return info;
}

// Kept apart from the node, so that a node without statistics does not carry the two collections.
struct TastNodeBase::Statistics {
    explicit Statistics(TvtBaseSQLContext* context) : Objects(context), Columns(context) {}
    bool Empty() const { return Objects.GetCount() == 0 && Columns.GetCount() == 0; }
    TvtStatsObjects Objects;
    TvtStatsColumns Columns;
};

// Rarely needed data behind one pointer. It is created on first need, and null is a normal state
// that the getters answer with null.
struct TastNodeBase::Extras {
    std::unique_ptr<Statistics> Stats;
    TvtQueryBuilderControlOwner* ModelLink = nullptr;
};

void TastNodeBase::DeleteExtras() noexcept { delete extras_; }

TastNodeBase::Extras& TastNodeBase::RequireExtras() {
    if (!extras_) extras_ = new Extras();
    return *extras_;
}

TastNodeBase::Statistics* TastNodeBase::Stats() const { return extras_ ? extras_->Stats.get() : nullptr; }

TvtQueryBuilderControlOwner* TastNodeBase::GetModelLink() const { return extras_ ? extras_->ModelLink : nullptr; }

void TastNodeBase::SetModelLink(TvtQueryBuilderControlOwner* link) {
    // Clearing a link that was never set must not allocate.
    if (!extras_ && !link) return;
    RequireExtras().ModelLink = link;
}

// Copies the model link, the statistics and deep clones of the field children. It matches fields
// by position and declaring class, so nodes of different classes share what their common bases
// declare, and the remaining fields of this node are emptied. Derived classes add their own data
// after calling it.
void TastNodeBase::Assign(const TastNodeBase& source) {
    if (&source == this) return;
    SetModelLink(source.GetModelLink());
    if (const Statistics* from = source.Stats()) {
        // Empty statistics in the source clear this node's without allocating any; a source with
        // none at all leaves this node's as they are.
        if (!from->Empty()) {
            EnsureStatistics();
            extras_->Stats->Objects.Assign(from->Objects);
            extras_->Stats->Columns.Assign(from->Columns);
        } else if (Statistics* own = Stats()) {
            own->Objects.Clear();
            own->Columns.Clear();
        }
    }
    for (int i = 0; i < fields_.GetCount(); ++i) {
        TastChildBase& own = fields_.GetFieldAddress(i);
        if (i < source.fields_.GetCount() && &source.fields_.GetDeclaringClass(i) == &fields_.GetDeclaringClass(i)) {
            const TastNodeBase* child = source.fields_.GetFieldAddress(i).GetNode();
            own.SetNode(child ? child->Clone(context_) : nullptr);
        } else {
            own.SetNode(nullptr);
        }
    }
}

// Makes an empty node of the same class in the given context and lets the virtual Assign fill it,
// so a derived class needs only Assign to be cloneable. A class without a factory throws.
std::unique_ptr<TastNodeBase> TastNodeBase::DoClone(TvtBaseSQLContext* context) const {
    const TastClassInfo& cls = ClassType();
    if (!cls.Create) throw AssignError(*this, *this);
    std::unique_ptr<TastNodeBase> copy = cls.Create(context);
    copy->Assign(*this);
    return copy;
}

// Appends to the list without clearing it and leaves out empty fields, so callers meet no null
// child. Overrides add their list items after the fields.
void TastNodeBase::GetChildNodes(TastNodeList& list) const {
    for (int i = 0; i < fields_.GetCount(); ++i)
        if (TastNodeBase* n = fields_.GetFieldAddress(i).GetNode()) list.push_back(n);
}

TvtStatsObjects* TastNodeBase::GetObjectStatistics() const {
    Statistics* stats = Stats();
    return stats ? &stats->Objects : nullptr;
}

TvtStatsColumns* TastNodeBase::GetColumnStatistics() const {
    Statistics* stats = Stats();
    return stats ? &stats->Columns : nullptr;
}

void TastNodeBase::EnsureStatistics() {
    Extras& extras = RequireExtras();
    if (!extras.Stats) extras.Stats = std::make_unique<Statistics>(context_);
}

// A model link keeps the extras alive; without one they go entirely, and extras_ must be reset
// because the getters test it.
void TastNodeBase::DropStatistics() {
    if (!extras_) return;
    extras_->Stats.reset();
    if (!extras_->ModelLink) {
        DeleteExtras();
        extras_ = nullptr;
    }
}

// Merges only the direct children's statistics into this node and answers the sum of what Merge
// returned. Empty children are skipped first, so a node with nothing to gather gets no statistics
// object.
int TastNodeBase::GetOwnStatistics() {
    int added = 0;
    TastNodeList children;
    GetChildNodes(children);
    for (TastNodeBase* c : children) {
        const Statistics* from = c->Stats();
        if (!from || from->Empty()) continue;
        EnsureStatistics();
        added += extras_->Stats->Objects.Merge(from->Objects);
        added += extras_->Stats->Columns.Merge(from->Columns);
    }
    return added;
}

// Children go first, because GetOwnStatistics reads what they have gathered. The result adds up
// all levels: if a leaf's two entries merge as 2 into its parent and as 2 into the root, the
// answer is 4.
int TastNodeBase::GetTotalStatistics() {
    int sum = 0;
    TastNodeList children;
    GetChildNodes(children);
    for (TastNodeBase* c : children) sum += c->GetTotalStatistics();
    return sum + GetOwnStatistics();
}

// The node itself ends with empty statistics, ready to be filled, while its descendants lose
// theirs altogether.
void TastNodeBase::ClearStatisticsTree() {
    EnsureStatistics();
    extras_->Stats->Objects.Clear();
    extras_->Stats->Columns.Clear();
    DropStatisticsBelow();
}

void TastNodeBase::DropStatisticsBelow() {
    ForEachDescendant(*this, [](TastNodeBase& node) { node.DropStatistics(); });
}

// Goes parents first. With includeSelf false only the descendants are detached, as the recursion
// passes true.
void TastNodeBase::DetachAll(bool includeSelf) {
    if (includeSelf) DetachFromSource();
    TastNodeList children;
    GetChildNodes(children);
    for (TastNodeBase* c : children) c->DetachAll(true);
}

// The field is empty while `make` runs, and `make` owns the old node. It may answer null, which
// leaves the field empty, as does a throw.
void TastNodeBase::ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) {
    for (int i = 0; i < fields_.GetCount(); ++i) {
        TastChildBase& f = fields_.GetFieldAddress(i);
        if (f.GetNode() && f.GetNode()->ClassType().InheritsFrom(cls)) {
            // Only node classes (TastNode and below) inherit from a class
            // that can be replaced; the extender field is one of them.
            std::unique_ptr<TastNode> old(static_cast<TastNode*>(f.ReleaseNode().release()));
            f.SetNode(make(std::move(old)));
        }
    }
}

// A missing child writes nothing and asks for no space either, so callers can pass optional parts
// unchecked.
void TastNodeBase::WriteChildSQL(const TastNode* child, TSQLBuilder& builder, bool requestSpace,
                                 TSQLBuilderSelectFormat& format) {
    if (!child) return;
    child->WriteSQL(builder, format);
    if (requestSpace) builder.RequestSpace(3);
}

TW_AST_CLASS_IMPL(TastExtender, TastNodeBase)

int TastExtender::GetNodeIntValue(const TastNode& node) const { return node.GetIntValue(); }

std::unique_ptr<TastNode> TastExtender::TakeTrailingRowLimit() { return nullptr; }

// The default gives the node its plain output; an extender overrides this to write the node
// differently.
void TastExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    WriteOwn(node, builder, format);
}

// Calls WriteOwnSQL and not WriteSQL, which would come back to the extender and recurse without
// end.
void TastExtender::WriteOwn(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) {
    node.WriteOwnSQL(builder, format);
}

void TastExtender::WriteGroupBy(TSQLBuilder& builder) {
    builder.WriteKeyword("Group");
    builder.RequestSpace(3);
    builder.WriteKeyword("By");
}

TW_AST_CLASS_IMPL(TastNode, TastExtender)

void TastNode::AfterConstruction() {
    // Runs after the constructors, since the lookup of an extender needs the virtual ClassType()
    // of the finished node. Without a context there is no provider to ask and nothing to mark.
    TvtBaseSQLContext* const context = GetContext();
    if (!context) return;
    // A new node has no extender yet: only a provider with extenders may
    // give it one.
    if (const TvtBaseSyntaxProvider* provider = context->GetSyntaxProvider(); provider && provider->HasExtenders())
        AttachExtender();
    context->MarkLiveNode(this, true);
}

// Not guarded by HasExtenders(): a new provider without extenders must still remove the one left
// by the old provider.
void TastNode::ProviderChanged() { AttachExtender(); }

// Brings the extender in line with the provider and may be repeated. No class found removes it,
// the same class keeps it, and another class gets a new extender that takes over the old one's
// state through Assign before replacing it.
void TastNode::AttachExtender() {
    TvtBaseSyntaxProvider* provider = GetContext() ? GetContext()->GetSyntaxProvider() : nullptr;
    const TastClassInfo* cls = provider ? provider->FindExtenderClass(ClassType(), true) : nullptr;
    if (!cls) {
        if (Extender) Extender.Set(nullptr);
        return;
    }
    if (Extender && &Extender->ClassType() == cls) return;
    std::unique_ptr<TastNodeBase> made = cls->Create(GetContext());
    // The cast is unchecked, so a provider may answer only classes derived from TastExtender.
    std::unique_ptr<TastExtender> ext(static_cast<TastExtender*>(made.release()));
    if (Extender) ext->Assign(*Extender.Get());
    Extender.Set(std::move(ext));
}

// The entry for output, also for children, so that extenders take effect at each level.
// WriteOwnSQL called directly skips the extender.
void TastNode::WriteSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    if (Extender)
        Extender->WriteNodeSQL(*this, builder, format);
    else
        WriteOwnSQL(builder, format);
}

TW_AST_CLASS_IMPL(TastNodeWithList, TastNode)

void TastNodeWithList::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (&source == this) return;
    // A source of another kind has no items to give, so this node keeps its own.
    if (auto* s = dynamic_cast<const TastNodeWithList*>(&source)) items_.AssignClones(s->items_, GetContext());
}

void TastNodeWithList::GetChildNodes(TastNodeList& list) const {
    TastNode::GetChildNodes(list);
    items_.AppendTo(list);
}

void TastNodeWithList::ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) {
    TastNode::ReplaceChildren(cls, make);
    items_.Replace(cls, make);
}

void TastNodeWithList::Insert(int index, std::unique_ptr<TastNode> node) { items_.Insert(index, std::move(node)); }

// The extracted node is held by a temporary, which frees it at the end of the statement.
void TastNodeWithList::Delete(int index) { Extract(index); }

std::unique_ptr<TastNode> TastNodeWithList::Extract(int index) { return items_.Extract(index); }

void TastNodeWithList::Clear() { items_.Clear(); }

void TastNodeWithList::AddSpaceIf(bool addSpace, int kind) {
    if (addSpace) AddSpace(kind);
}

// Answers the index of the keyword, not of the space: with two items and addSpace set, the space
// goes to 2 and the result is 3.
int TastNodeWithList::AddKeyword(const std::string& text, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    return Add(TastToken::CreateWithText<TastTokenKeyword>(GetContext(), text));
}

int TastNodeWithList::AddSymbol(const std::string& text, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    return Add(TastToken::CreateWithText<TastTokenSymbol>(GetContext(), text));
}

void TastNodeWithList::AddBuiltin(const std::string& text, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    Add(TastToken::CreateWithText<TastTokenBuiltin>(GetContext(), text));
}

void TastNodeWithList::AddNumber(const std::string& text, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    Add(TastToken::CreateWithText<TastTokenNumber>(GetContext(), text));
}

void TastNodeWithList::AddString(const std::string& text, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    Add(TastToken::CreateWithText<TastTokenString>(GetContext(), text));
}

void TastNodeWithList::AddIdentifier(const std::string& text, bool addSpace, int kind) {
    // Made before the space is added, so that a failure to turn the text into an identifier leaves
    // no stray space in the list.
    auto id = TastTokenIdentifier::CreateFromText(GetContext(), text);
    AddSpaceIf(addSpace, kind);
    Add(std::move(id));
}

void TastNodeWithList::AddNode(std::unique_ptr<TastNode> node, bool addSpace, int kind) {
    AddSpaceIf(addSpace, kind);
    Add(std::move(node));
}

void TastNodeWithList::AddSpace(int kind) { Add(New<TastNodeSpace>(GetContext(), kind)); }

void TastNodeWithList::AddNewLine() { Add(New<TastNodeNewLine>(GetContext())); }

// The space is inserted second at the same index and so lands before the identifier: [a, b] at
// index 1 becomes [a, space, identifier, b].
void TastNodeWithList::InsertIdentifier(int index, const std::string& text, int kind, bool addSpace) {
    Insert(index, TastTokenIdentifier::CreateFromText(GetContext(), text));
    if (addSpace) InsertSpace(index, kind);
}

void TastNodeWithList::InsertKeyword(int index, const std::string& text, int kind, bool addSpace) {
    Insert(index, TastToken::CreateWithText<TastTokenKeyword>(GetContext(), text));
    if (addSpace) InsertSpace(index, kind);
}

void TastNodeWithList::InsertSpace(int index, int kind) { Insert(index, New<TastNodeSpace>(GetContext(), kind)); }

void TastNodeWithList::WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    for (const auto& n : items_.GetItems()) n->WriteSQL(builder, format);
}

// The separator is written between items only, n - 1 times for n of them, and one node serves for
// all. A null separator writes the items in a row.
void TastNodeWithList::WriteItemsSeparated(TSQLBuilder& builder, TSQLBuilderSelectFormat& format,
                                           const TastNode* separator) const {
    const std::span<TastNode* const> items = items_.GetItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && separator) separator->WriteSQL(builder, format);
        items[i]->WriteSQL(builder, format);
    }
}

TW_AST_CLASS_IMPL(TastTokenList, TastNodeWithList)

TW_AST_CLASS_IMPL(TastNodeWithCollection, TastNode)

TastNodeWithCollection::TastNodeWithCollection(TastNew key, TvtBaseSQLContext* context, const TastClassInfo* itemClass)
    : TastNode(key, context), itemClass_(itemClass) {}

void TastNodeWithCollection::Clear() { items_.Clear(); }

namespace {

// Makes a collection item: a node of the item class (only node classes are
// item classes).
std::unique_ptr<TastNode> NewItem(const TastClassInfo* cls, TvtBaseSQLContext* context) {
    // A missing class or factory is reported here, so a collection may exist without an item class
    // until its first item is made.
    if (!cls || !cls->Create) throw Exception("Collection has no item class");
    return std::unique_ptr<TastNode>(static_cast<TastNode*>(cls->Create(context).release()));
}

}  // namespace

TastNode* TastNodeWithCollection::AddNew() {
    std::unique_ptr<TastNode> n = NewItem(itemClass_, GetContext());
    TastNode* item = n.get();
    items_.Add(std::move(n));
    return item;
}

// Existing items are remade in place as the new class, and Assign carries over what both classes
// share. Pointers to the old items become invalid. A null class works only while the collection is
// empty.
void TastNodeWithCollection::SetItemClass(const TastClassInfo* cls) {
    if (cls == itemClass_) return;
    itemClass_ = cls;
    for (int i = 0; i < items_.GetCount(); ++i) {
        std::unique_ptr<TastNode> n = NewItem(cls, GetContext());
        n->Assign(*items_.GetItem(i));
        items_.Set(i, std::move(n));
    }
}

// Copies are made as this collection's item class, not the source's, so the items stay uniform
// even when the two differ. If one copy fails, the old items are still in place.
void TastNodeWithCollection::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (&source == this) return;
    if (auto* s = dynamic_cast<const TastNodeWithCollection*>(&source)) {
        // Made first: the source may be one of this node's own descendants.
        TastOwnedNodes copies;
        for (const TastNode* item : s->items_.GetItems()) {
            std::unique_ptr<TastNode> copy = NewItem(itemClass_, GetContext());
            copy->Assign(*item);
            copies.Add(std::move(copy));
        }
        items_.Swap(copies);
    }
}

void TastNodeWithCollection::GetChildNodes(TastNodeList& list) const {
    TastNode::GetChildNodes(list);
    items_.AppendTo(list);
}

void TastNodeWithCollection::ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) {
    TastNode::ReplaceChildren(cls, make);
    // Decides by the item class once for the whole list, not item by item: either each item is
    // passed to `make` or none is.
    if (!itemClass_ || !itemClass_->InheritsFrom(cls)) return;
    items_.ReplaceAll(make);
}

TastTokenIdentifier* TastNodeWithCollection::AddIdentifierText(const std::string& text) {
    // The cast is unchecked: the item class must be TastTokenIdentifier or derive from it.
    auto* id = static_cast<TastTokenIdentifier*>(AddNew());
    id->SetFromText(text);
    return id;
}

// The same node counts as contained even without a context. Otherwise the context's comparison
// decides, so its rules for identifiers apply and not plain text equality.
bool TastNodeWithCollection::ContainsIdentifier(const TastTokenIdentifier& identifier) const {
    for (const TastNode* item : items_.GetItems()) {
        if (item == &identifier) return true;
        if (auto* id = dynamic_cast<const TastTokenIdentifier*>(item))
            if (GetContext() && GetContext()->CompareIdentifiers(*id, identifier) == 0) return true;
    }
    return false;
}

bool TastNodeWithCollection::ContainsText(const std::string& text) const {
    if (!GetContext()) return false;
    std::unique_ptr<TastTokenIdentifier> id = GetContext()->StrToIdentifier(text);
    return id && ContainsIdentifier(*id);
}

TW_AST_CLASS_IMPL(TastToken, TastNode)

void TastToken::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    // Any token gives its text to any other, but the target keeps its class: a symbol assigned
    // from a keyword still writes through WriteSymbol.
    if (auto* s = dynamic_cast<const TastToken*>(&source)) SetText(s->text_);
}

void TastToken::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteText(text_); }

// The token classes from here on differ only in the builder call they make, so the class of a
// token, and not its text, decides how it is written.
TW_AST_CLASS_IMPL(TastTokenSymbol, TastToken)
void TastTokenSymbol::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteSymbol(text_); }
TW_AST_CLASS_IMPL(TastTokenKeyword, TastToken)
void TastTokenKeyword::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteKeyword(text_); }
TW_AST_CLASS_IMPL(TastTokenBuiltin, TastToken)
void TastTokenBuiltin::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteBuiltin(text_); }
TW_AST_CLASS_IMPL(TastTokenNumber, TastToken)
void TastTokenNumber::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteNumber(text_); }
TW_AST_CLASS_IMPL(TastTokenString, TastToken)
void TastTokenString::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteString(text_); }

TW_AST_CLASS_IMPL(TastNodeSpace, TastNode)

void TastNodeSpace::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (auto* s = dynamic_cast<const TastNodeSpace*>(&source)) kind_ = s->kind_;
}

// Requests the space from the builder instead of writing text, so the builder settles what
// appears.
void TastNodeSpace::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.RequestSpace(kind_); }

TW_AST_CLASS_IMPL(TastNodeNewLine, TastNode)
void TastNodeNewLine::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.NewLine(); }

// Lists the direct children first and then each child's subtree in turn: a root with A(a1(x)) and
// B(b1) gives A, B, a1, x, b1. Entries already in the list are not walked.
void CollectDescendantNodes(const TastNodeBase& node, TastNodeList& list) {
    size_t first = list.size();
    node.GetChildNodes(list);
    size_t last = list.size();
    // Runs by index up to a fixed end, because the recursion appends to this same list and would
    // invalidate iterators.
    for (size_t i = first; i < last; ++i) CollectDescendantNodes(*list[i], list);
}

// The root is level 1, so a lone node is deeper than 0 but not than 1. It uses its own stack, so
// measuring a very deep tree does not overflow the call stack, and it stops at the first node past
// the bound.
bool TreeDeeperThan(const TastNodeBase& root, size_t bound) {
    std::vector<std::pair<const TastNodeBase*, size_t>> stack{{&root, 1}};
    TastNodeList children;
    while (!stack.empty()) {
        const auto [node, level] = stack.back();
        stack.pop_back();
        if (level > bound) return true;
        children.clear();
        node->GetChildNodes(children);
        for (const TastNodeBase* child : children) stack.push_back({child, level + 1});
    }
    return false;
}

void CallAfterParseHooks(TastNodeBase& node) {
    if (!TastNodeBase::afterParseHooks_.load(std::memory_order_relaxed)) return;
    // Depth first, parents before their children and children in order, on
    // one stack: no list per node, no recursion as deep as the tree.
    TastNodeList stack{&node};
    while (!stack.empty()) {
        TastNodeBase* n = stack.back();
        stack.pop_back();
        n->AfterParse();
        const size_t at = stack.size();
        // Read after AfterParse, so children that the hook changed are the ones visited. A hook
        // must not free siblings or other nodes still waiting on the stack.
        n->GetChildNodes(stack);
        // The stack pops from its end, so the new part is turned round: children A, B are stored
        // as B, A, and A comes out first.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
    }
}

// Visits parents before their children, and not `node` itself. The routine may change what lies
// below the node it is given, but must not free that node or its siblings, as their list is
// already taken.
void ForEachDescendant(const TastNodeBase& node, TFunctionRef<void(TastNodeBase&)> routine) {
    TastNodeList children;
    node.GetChildNodes(children);
    for (TastNodeBase* c : children) {
        routine(*c);
        ForEachDescendant(*c, routine);
    }
}

// Collects from the node itself and then from its descendants in the order of
// CollectDescendantNodes, appending to whatever the list holds.
void CollectSourceRefsTree(TastNodeBase& node, TastNodeList& list) {
    node.CollectSourceRefs(list);
    TastNodeList all;
    CollectDescendantNodes(node, all);
    for (TastNodeBase* n : all) n->CollectSourceRefs(list);
}

void CollectColumnRefsTree(TastNodeBase& node, TastNodeList& list) {
    node.CollectColumnRefs(list);
    TastNodeList all;
    CollectDescendantNodes(node, all);
    for (TastNodeBase* n : all) n->CollectColumnRefs(list);
}

// Replaces nodes of the class throughout the tree but does not enter the replacements. `make` may
// put the old node inside the new one, and entering that would replace the old node again and
// again.
void ReplaceChildrenTree(TastNodeBase& node, const TastClassInfo& cls, TastNodeReplacer make) {
    // The nodes `make` answered, for the levels of the walk now open.
    std::vector<const TastNodeBase*> made;
    const auto record = [&](std::unique_ptr<TastNode> old) {
        std::unique_ptr<TastNode> n = make(std::move(old));
        // A null answer may be recorded too: GetChildNodes lists no null, so it matches nothing.
        made.push_back(n.get());
        return n;
    };
    const auto walk = [&](const auto& self, TastNodeBase& at) -> void {
        const size_t before = made.size();
        at.ReplaceChildren(cls, record);
        TastNodeList children;
        at.GetChildNodes(children);
        for (TastNodeBase* c : children) {
            bool fresh = false;
            // Compares only with nodes made at this level, those from `before` on.
            for (size_t i = before; i < made.size() && !fresh; ++i) fresh = made[i] == c;
            if (!fresh) self(self, *c);
        }
        // Without this trim the level above would go on comparing its remaining children with
        // nodes made further down.
        made.resize(before);
    };
    walk(walk, node);
}

TastOwnedNodes::~TastOwnedNodes() {
    // The nodes go while this list is already empty.
    TastNode** const items = Data();
    // The count is zeroed before the nodes are freed, but their pointers still lie in the room, so
    // the room goes only after FreeNodes has read them. With capacity 1 the item lies in the
    // object itself and there is no room to free.
    const uint32_t count = std::exchange(count_, 0);
    if (count) TastNodeBase::FreeNodes(items, count);
    if (capacity_ > 1) FreeRoom(room_.Many, capacity_);
}

void TastOwnedNodes::ThrowIndexError(int index) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

namespace {

// Past one item, room for four saves the first regrowths. Most rooms stay
// that small: they are node pool blocks, where a heap block would cost a
// heap call to take and one to free. Larger ones are heap blocks, which
// fill room the heap has spare during a parse.
constexpr uint32_t kFirstRoom = 4;

}  // namespace

// The capacity alone tells where the room came from, so Grow must use the pool for kFirstRoom and
// for no other capacity.
void TastOwnedNodes::FreeRoom(TastNode** room, uint32_t capacity) noexcept {
    if (capacity == kFirstRoom)
        TastNodePool::Free(room, kFirstRoom * sizeof(TastNode*));
    else
        ::operator delete(room);
}

// Capacity runs 1, 4, 8, 16 and so on. The new room is taken before anything changes, so a failed
// allocation leaves the list intact. `adding` only says which node's pool to allocate beside.
void TastOwnedNodes::Grow(const TastNode* adding) {
    if (count_ < capacity_) return;
    if (capacity_ > UINT32_MAX / 2) throw std::bad_alloc();
    const uint32_t capacity = capacity_ == 1 ? kFirstRoom : 2 * capacity_;
    void* block = capacity == kFirstRoom ? TastNodePool::AllocateBeside(adding, kFirstRoom * sizeof(TastNode*))
                                         : ::operator new(capacity * sizeof(TastNode*));
    auto** room = static_cast<TastNode**>(block);
    // Copied before room_.Many is set: with capacity 1 the item is stored in room_ itself and
    // would be overwritten.
    std::memcpy(room, Data(), count_ * sizeof(TastNode*));
    if (capacity_ > 1) FreeRoom(room_.Many, capacity_);
    room_.Many = room;
    capacity_ = capacity;
}

int TastOwnedNodes::AddGrowing(std::unique_ptr<TastNode> node) {
    if (!node) throw Exception("A node list takes no empty node");
    Grow(node.get());
    // Ownership passes only after Grow has succeeded; released earlier, the node would leak on a
    // throw.
    Data()[count_] = node.release();
    return static_cast<int>(count_++);
}

void TastOwnedNodes::Insert(int index, std::unique_ptr<TastNode> node) {
    // One past the last item is allowed and appends. Inserting at 1 in [a, b, c] moves two
    // pointers up.
    CheckIndex(index, GetCount() + 1);
    if (!node) throw Exception("A node list takes no empty node");
    Grow(node.get());
    TastNode** items = Data();
    std::memmove(items + index + 1, items + index, (count_ - static_cast<uint32_t>(index)) * sizeof(TastNode*));
    items[index] = node.release();
    ++count_;
}

// Closes the gap without freeing the node, so the caller must already have taken it. The room is
// not shrunk.
void TastOwnedNodes::EraseAt(size_t index) noexcept {
    TastNode** items = Data();
    std::memmove(items + index, items + index + 1, (count_ - index - 1) * sizeof(TastNode*));
    --count_;
}

std::unique_ptr<TastNode> TastOwnedNodes::Extract(int index) {
    CheckIndex(index, GetCount());
    std::unique_ptr<TastNode> n(Data()[index]);
    EraseAt(static_cast<size_t>(index));
    return n;
}

void TastOwnedNodes::Set(int index, std::unique_ptr<TastNode> node) {
    CheckIndex(index, GetCount());
    if (!node) throw Exception("A node list takes no empty node");
    TastNode* const old = Data()[index];  // goes once the new node is in
    Data()[index] = node.release();
    FreeChildNode(old);
}

void TastOwnedNodes::Clear() {
    TastOwnedNodes old;
    Swap(old);  // the nodes go with `old`, while this list is empty
}

// The capacity has to travel with room_, since it tells whether that holds the item itself or a
// pointer to a room.
void TastOwnedNodes::Swap(TastOwnedNodes& other) noexcept {
    std::swap(room_, other.room_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
}

// Compares addresses, not content, and answers -1 for a node that is not in the list.
int TastOwnedNodes::IndexOf(const TastNode* node) const {
    for (uint32_t i = 0; i < count_; ++i)
        if (Data()[i] == node) return static_cast<int>(i);
    return -1;
}

void TastOwnedNodes::AppendTo(TastNodeList& list) const { list.insert(list.end(), Data(), Data() + count_); }

void TastOwnedNodes::AssignClones(const TastOwnedNodes& source, TvtBaseSQLContext* context) {
    if (&source == this) return;
    // Cloned first: a failing clone leaves this list as it was, and the source
    // may be one of the nodes this list owns.
    TastOwnedNodes copies;
    for (TastNode* item : source.GetItems()) copies.Add(item->Clone(context));
    Swap(copies);  // the old nodes go with `copies`
}

// Passes one item to `make` and leaves `index` at the next item to look at. An answer of null
// removes the item: for [a, b, c] at 1 the list becomes [a, c] and index stays 1, now c.
void TastOwnedNodes::ReplaceAt(size_t& index, TastNodeReplacer make) {
    std::unique_ptr<TastNode> old(Data()[index]);
    // The slot is null while `make` runs, so `make` must not walk this list. If it throws, the
    // slot is removed, which keeps the list free of null entries.
    Data()[index] = nullptr;
    TastNode* made;
    try {
        made = make(std::move(old)).release();
    } catch (...) {
        EraseAt(index);
        throw;
    }
    if (made) {
        // Data() is asked for again instead of being kept from before the call to `make`.
        Data()[index++] = made;
    } else {
        EraseAt(index);
    }
}

void TastOwnedNodes::Replace(const TastClassInfo& cls, TastNodeReplacer make) {
    // count_ is read on each round, as ReplaceAt may have shortened the list. Replacements are not
    // tested again, because the index has moved past them.
    for (size_t i = 0; i < count_;) {
        if (Data()[i]->ClassType().InheritsFrom(cls))
            ReplaceAt(i, make);
        else
            ++i;
    }
}

void TastOwnedNodes::ReplaceAll(TastNodeReplacer make) {
    for (size_t i = 0; i < count_;) ReplaceAt(i, make);
}

std::string BuildNodeSQL(const TastNode& node, TSQLBuilder& builder) {
    builder.Reset();
    // Finishes the builder even if writing throws. The inner block ends its life before GetText,
    // so the text is read only after Finish has run.
    struct Finisher {
        TSQLBuilder& b;
        ~Finisher() { b.Finish(); }
    };
    {
        Finisher f{builder};
        node.WriteSQL(builder, builder.MainQueryFormat());
    }
    return builder.GetText();
}
