#pragma once
// Root classes of the SQL syntax tree.
//
// Every node belongs to one SQL context for its whole life. A node owns the
// nodes held in its registered child fields (TastChild<T>) and in its item
// lists (TastOwnedNodes), both through std::unique_ptr; every other node
// pointer (bindings, model links, the lists the walks fill) is a reference. Registered fields line up field by field
// between two nodes of one class (base class fields first), which is what the
// one generic Assign, Clone, destruction and GetChildNodes rely on.
//
// Writing a node class (the expression, SELECT and FROM families do this):
//
//   class TSQLFoo : public TastNode {
//       TW_AST_CLASS(TSQLFoo)
//   public:
//       TSQLFoo(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
//           RegisterField(Left, StaticClass());       // in declaration order
//           RegisterField(Right, StaticClass());
//       }
//       TastChild<TastNode> Left, Right;
//   protected:
//       void WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) override;
//   };
//   TW_AST_CLASS_IMPL(TSQLFoo, TastNode)             // in the .cpp
//
// Nodes are only made through TastNodeBase::New<T>(context, ...), which runs
// the dialect extender attachment once the object is complete; the passkey
// TastNew makes any other way of constructing a node a compile error.
//
// Threads: single-threaded. A query model, its SQL context, syntax tree and
// catalog are used by one thread at a time (the window's, in the program);
// nothing here locks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/sys/Exception.h"
#include "platform/sys/FunctionRef.h"
#include "platform/sys/Sanitizer.h"

class TvtBaseSQLContext;
class TSQLBuilder;
class TSQLBuilderSelectFormat;
class TvtStatsObjects;
class TvtStatsColumns;
class TastNodeBase;
class TastNode;
class TastToken;
class TastFieldLayout;
class TvtQueryBuilderControlOwner;

// Answers the node that takes the place of `old`, taking `old` over.
using TastNodeReplacer = TFunctionRef<std::unique_ptr<TastNode>(std::unique_ptr<TastNode> old)>;

// Run-time class of a node: name, parent class and virtual constructor.
class TastClassInfo {
public:
    using Factory = std::unique_ptr<TastNodeBase> (*)(TvtBaseSQLContext*);
    TastClassInfo(const char* name, const TastClassInfo* parent, Factory create);
    TastClassInfo(const TastClassInfo&) = delete;
    TastClassInfo& operator=(const TastClassInfo&) = delete;

    // Number of parent steps from this class up to `ancestor`, or -1.
    int DistanceTo(const TastClassInfo& ancestor) const;
    bool InheritsFrom(const TastClassInfo& ancestor) const { return DistanceTo(ancestor) >= 0; }

    const char* const Name;
    const TastClassInfo* const Parent;
    const Factory Create;
    // Numbers the classes from 0 in the order made, for tables by class.
    const uint32_t Index;

private:
    friend class TastFieldLayout;
    // The layout a field of this class was last registered into.
    mutable std::atomic<const TastFieldLayout*> lastLayout_{nullptr};
};

#define TW_AST_CLASS(Class)                          \
public:                                              \
    static const TastClassInfo& StaticClass();       \
    const TastClassInfo& ClassType() const override { return StaticClass(); }

#define TW_AST_CLASS_IMPL(Class, ParentClass)                                                      \
    const TastClassInfo& Class::StaticClass() {                                                    \
        static const TastClassInfo info(#Class, &ParentClass::StaticClass(),                      \
                                        [](TvtBaseSQLContext* c) -> std::unique_ptr<TastNodeBase> { \
                                            return TastNodeBase::New<Class>(c);                    \
                                        });                                                        \
        return info;                                                                               \
    }

// Passkey: only TastNodeBase::New can make one, so only New constructs nodes.
// It brings the field layout of the class made, once a node of the class
// has registered it.
class TastNew {
    friend class TastNodeBase;
    explicit TastNew(const TastFieldLayout* known) : known_(known) {}
    const TastFieldLayout* known_;
};

// Frees a node that a child field or an item list held. A node freed while
// another one is being freed waits until that one is gone, and the first
// of them frees them all in turn, so that freeing a tree takes a few frames
// of stack however deep the tree is: no destructor calls another per level.
// The nodes waiting are linked through their field registries, which
// nothing reads once a node is being freed (no destructor walks its own
// fields), so freeing takes no memory and cannot fail. Inline: every node
// freed passes here.
inline void FreeChildNode(TastNodeBase* node) noexcept;

// A registered child field. It frees its node when the owner is destroyed or
// when another node is set into it.
class TastChildBase {
public:
    TastChildBase() = default;
    ~TastChildBase() {
        if (node_) FreeChildNode(node_.release());
    }
    TastChildBase(const TastChildBase&) = delete;
    TastChildBase& operator=(const TastChildBase&) = delete;

    TastNodeBase* GetNode() const { return node_.get(); }
    void SetNode(std::unique_ptr<TastNodeBase> node);
    std::unique_ptr<TastNodeBase> ReleaseNode() { return std::move(node_); }
    explicit operator bool() const { return node_ != nullptr; }

protected:
    std::unique_ptr<TastNodeBase> node_;
};

template <class T>
class TastChild : public TastChildBase {
public:
    T* Get() const { return static_cast<T*>(node_.get()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    void Set(std::unique_ptr<T> node) { SetNode(std::move(node)); }
    std::unique_ptr<T> Release() { return std::unique_ptr<T>(static_cast<T*>(ReleaseNode().release())); }
};

// The registered child fields of one node class, each as its distance from
// the node's registry and its declaring class. Every node whose constructors
// registered the same fields in the same order shares one layout, so a node,
// the most numerous object of a parse, keeps one pointer for its fields.
// Layouts are made once per process and never freed.
class TastFieldLayout {
public:
    TastFieldLayout(const TastFieldLayout&) = delete;
    TastFieldLayout& operator=(const TastFieldLayout&) = delete;
    // Inline and made at compile time: every node starts from it.
    static const TastFieldLayout& Empty() { return empty_; }
    // This layout with one more field. Inline for the common case: the first
    // layout one longer is the one a node of the same class took before.
    const TastFieldLayout& With(int32_t offset, const TastClassInfo& declaringClass) const {
        const TastFieldLayout* l = first_.load(std::memory_order_acquire);
        if (l && l->Ends(offset, declaringClass)) [[likely]]
            return *l;
        // Many classes extend the same layout with their first field: each
        // class keeps the layout it last extended, to find it again without
        // a search.
        l = declaringClass.lastLayout_.load(std::memory_order_acquire);
        if (l && l->parent_ == this && l->Ends(offset, declaringClass)) return *l;
        return Make(offset, declaringClass);
    }
    int GetCount() const { return static_cast<int>(entries_.size()); }
    int32_t GetOffset(int index) const { return entries_[static_cast<size_t>(index)].Offset; }
    const TastClassInfo& GetDeclaringClass(int index) const { return *entries_[static_cast<size_t>(index)].Declaring; }

private:
    struct Entry {
        int32_t Offset;
        const TastClassInfo* Declaring;
    };
    constexpr TastFieldLayout() = default;
    bool Ends(int32_t offset, const TastClassInfo& declaringClass) const {
        return entries_.back().Offset == offset && entries_.back().Declaring == &declaringClass;
    }
    static const TastFieldLayout empty_;
    const TastFieldLayout* FindNext(int32_t offset, const TastClassInfo& declaringClass) const;
    const TastFieldLayout& Make(int32_t offset, const TastClassInfo& declaringClass) const;
    std::vector<Entry> entries_;
    // The layouts one field longer, linked through next_; a new one is put
    // first, so readers never see one half made.
    mutable std::atomic<const TastFieldLayout*> first_{nullptr};
    const TastFieldLayout* next_ = nullptr;
    const TastFieldLayout* parent_ = nullptr;  // this layout less its last field
};

// The registry of a node's child fields: field and declaring class per index.
// The constructors of a class register the same fields on every node, so a
// node whose class's layout is known starts from it and registers nothing.
class TastFieldsList {
public:
    explicit TastFieldsList(const TastFieldLayout* known)
        : bits_(known ? reinterpret_cast<uintptr_t>(known) | kKnown
                      : reinterpret_cast<uintptr_t>(&TastFieldLayout::Empty())) {}
    TastFieldsList(const TastFieldsList&) = delete;
    TastFieldsList& operator=(const TastFieldsList&) = delete;
    bool IsKnown() const { return bits_ & kKnown; }
    void Add(TastChildBase& field, const TastClassInfo& declaringClass) {
        if (IsKnown()) {
            if constexpr (kChecked) CheckKnown(field, declaringClass);
            return;
        }
        const std::ptrdiff_t offset = reinterpret_cast<char*>(&field) - reinterpret_cast<char*>(this);
        if (offset < INT32_MIN || offset > INT32_MAX) [[unlikely]]
            ThrowOutside();
        bits_ = reinterpret_cast<uintptr_t>(&Layout().With(static_cast<int32_t>(offset), declaringClass));
    }
    // Test and sanitizer builds check that a node that starts from the
    // layout of its class registers the same fields, in the same order,
    // as the node that made the layout did: Assign, Clone and the walks
    // read the fields from it. A node that registers another
    // field, or fewer, ends the program naming its class.
#ifdef NDEBUG
    static constexpr bool kChecked = false;
#else
    static constexpr bool kChecked = true;
#endif
    void CheckComplete(const char* nodeClass) const;
    const TastFieldLayout& Layout() const { return *reinterpret_cast<const TastFieldLayout*>(bits_ & ~kKnown); }
    int GetCount() const { return Layout().GetCount(); }
    // A field is a member of the same node as this list.
    TastChildBase& GetFieldAddress(int index) const {
        return *reinterpret_cast<TastChildBase*>(const_cast<char*>(reinterpret_cast<const char*>(this)) +
                                                 Layout().GetOffset(index));
    }
    const TastClassInfo& GetDeclaringClass(int index) const { return Layout().GetDeclaringClass(index); }
    // While its node waits to be freed (FreeChildNode) the list holds the
    // next node waiting instead: nothing reads a node's fields from the
    // list once the node is being freed.
    void HoldNextWaiting(TastNodeBase* next) { bits_ = reinterpret_cast<uintptr_t>(next); }
    TastNodeBase* NextWaiting() const { return reinterpret_cast<TastNodeBase*>(bits_); }

private:
    [[noreturn]] static void ThrowOutside();
    void CheckKnown(const TastChildBase& field, const TastClassInfo& declaringClass);
    // Layouts are pointer-aligned: the low bit tells a layout known from the
    // start.
    static constexpr uintptr_t kKnown = 1;
    uintptr_t bits_;
#ifndef NDEBUG
    int checked_ = 0;  // the fields of a known layout registered so far
#endif
};

using TastNodeList = std::vector<TastNodeBase*>;

// Where the nodes of one SQL context live: blocks carved from large chunks
// and kept on free lists by size, so that building and freeing a tree of a
// few hundred thousand nodes costs no heap call per node. A chunk is mapped
// at a multiple of its size and starts with its pool, so a block's pool
// follows from its address and a node is freed without its context, with
// no bytes of its own for that. The context holds its pool and detaches it
// when it goes; a detached pool frees itself with its last block. Nodes made
// without a context (or once it is gone) come from one pool the whole
// process shares, under a lock. Once no block of a pool is in use the pool
// starts again from its first chunk; its chunks stay for the next large
// tree and go with the pool. A chunk also holds one bit per 8 bytes, which marks where a
// node its context must tell of a new syntax provider lives, so that the
// context lists them without a link in every node.
//
// Under the address sanitizer the pool works as it does for users, and what
// it keeps is out of bounds for the sanitizer: a free block, the part of a
// chunk not carved yet, a redzone after every block and the bytes of a block
// past its node. A freed block waits in a quarantine before it is handed out
// again, so that a stale node pointer is reported for a while after its node
// went, as with a heap block. Chunks are heap blocks there, so that the leak
// checker reads the pointers that nodes hold.
class TastNodePool {
public:
    static TastNodePool* Create() { return new TastNodePool(); }
    // The context is gone: the pool frees itself once no block is in use.
    static void Detach(TastNodePool* pool);
    struct Detacher {
        void operator()(TastNodePool* pool) const { Detach(pool); }
    };
    // A block of at least `size` bytes, aligned for any node; `pool` may be
    // nil (the shared pool). It is freed with the size it was asked for.
    // Inline: every node made passes here; a block comes from its size's
    // free list or from the rest of the current chunk.
    static void* Allocate(TastNodePool* pool, size_t size) {
        const size_t sizeClass = (size + kGranule - 1) / kGranule;
        if (pool && sizeClass < kClasses && !pool->detached_) [[likely]] {
            if (void* b = pool->free_[sizeClass]) {
                TW_UNPOISON(b, size < sizeof(void*) ? sizeof(void*) : size);
                pool->free_[sizeClass] = *static_cast<void**>(b);
                ++pool->live_;
                return b;
            }
            const size_t bytes = sizeClass * kGranule + kRedzone;
            if (static_cast<size_t>(pool->limit_ - pool->next_) >= bytes) {
                void* b = pool->next_;
                pool->next_ += bytes;
                TW_UNPOISON(b, size);
                ++pool->live_;
                return b;
            }
        }
        return AllocateElsewhere(pool, size);
    }
    // A block from the pool the block `beside` lies in.
    static void* AllocateBeside(const void* beside, size_t size) {
        TastNodePool* pool = *reinterpret_cast<TastNodePool**>(ChunkOf(beside));
        return Allocate(pool->shared_ ? nullptr : pool, size);
    }
    // Inline: every node freed passes here, mostly with a size known at
    // compile time. Clears the block's mark, so that a node need not.
    static void Free(void* block, size_t size) noexcept {
        if (!block) return;
        const size_t sizeClass = (size + kGranule - 1) / kGranule;
        if (sizeClass >= kClasses) {
            ::operator delete(block);
            return;
        }
        TastNodePool* pool = *reinterpret_cast<TastNodePool**>(ChunkOf(block));
        if (pool->shared_) [[unlikely]]
            pool->GiveShared(block, sizeClass);
        else
            pool->Give(block, sizeClass);
    }
    size_t GetLiveBlocks() const { return live_; }
    size_t GetChunkCount() const { return chunks_.size(); }
    // What the pool holds of the address space: its chunks, which it keeps
    // while it lives.
    size_t GetMappedBytes() const { return chunks_.size() * kChunkSize; }
    // The largest node a pool holds: every node made in a context is one of
    // its pool's blocks.
    static constexpr size_t kMaxBlock = 2048;
    // Sets or clears the mark at an address inside a block of a pool.
    static void Mark(const void* at, bool marked) noexcept {
        const uintptr_t chunk = ChunkOf(at);
        const size_t bit = (reinterpret_cast<uintptr_t>(at) - chunk) / kGranule;
        uint64_t& word = reinterpret_cast<uint64_t*>(chunk + sizeof(void*))[bit / 64];
        const uint64_t mask = uint64_t(1) << (bit % 64);
        word = marked ? word | mask : word & ~mask;
    }
    // Every marked address, a chunk at a time; a mark set or cleared by
    // `visit` may be seen or not, a cleared one is never visited.
    void ForEachMarked(TFunctionRef<void(void*)> visit) const;

private:
    TastNodePool() = default;
    ~TastNodePool();
    static TastNodePool& Shared();
    // The chunk an address inside a pool's block lies in.
    static uintptr_t ChunkOf(const void* at) {
        return reinterpret_cast<uintptr_t>(at) & ~(uintptr_t(kChunkSize) - 1);
    }
    static void* AllocateElsewhere(TastNodePool* pool, size_t size);
    void* Take(size_t sizeClass, size_t size);
    void Give(void* block, size_t sizeClass) noexcept {
        Mark(block, false);
        if (TW_ADDRESS_SANITIZER) [[unlikely]] {
            Quarantine(block, sizeClass);
        } else {
            *static_cast<void**>(block) = free_[sizeClass];
            free_[sizeClass] = block;
        }
        if (--live_ == 0) [[unlikely]]
            Emptied();
    }
    void GiveShared(void* block, size_t sizeClass) noexcept;
    // Under the address sanitizer: the block, poisoned, waits behind the
    // blocks freed before it; the oldest goes to its free list.
    void Quarantine(void* block, size_t sizeClass) noexcept;
    // No block is in use any more.
    void Emptied() noexcept;

    static constexpr size_t kGranule = 8;
    static constexpr size_t kClasses = kMaxBlock / kGranule + 1;  // larger blocks are heap blocks
    static constexpr size_t kChunkSize = 256 * 1024;
    // A chunk starts with its pool and its marks.
    static constexpr size_t kMarkWords = kChunkSize / kGranule / 64;
    static constexpr size_t kChunkHeader = sizeof(void*) + kMarkWords * sizeof(uint64_t);
    // Poisoned bytes after every block under the address sanitizer, where a
    // read past a node's end (a node taken for a larger class) shows.
    static constexpr size_t kRedzone = TW_ADDRESS_SANITIZER ? 16 : 0;
    static constexpr size_t kQuarantineBlocks = 4096;
    void* free_[kClasses] = {};
    std::vector<char*> chunks_;
    size_t chunk_ = 0;  // the chunk blocks are carved from
    char* next_ = nullptr;   // its first byte not carved yet
    char* limit_ = nullptr;  // its end
    size_t live_ = 0;
    // The freed blocks waiting (address sanitizer only): a ring, the oldest
    // at quarantineNext_ once it is full.
    struct Waiting {
        void* Block;
        size_t SizeClass;
    };
    std::vector<Waiting> quarantine_;
    size_t quarantineNext_ = 0;
    bool detached_ = false;
    bool shared_ = false;
};

class TastNodeBase {
public:
    virtual ~TastNodeBase() {
        if (extras_) [[unlikely]]
            DeleteExtras();
    }
    TastNodeBase(const TastNodeBase&) = delete;
    TastNodeBase& operator=(const TastNodeBase&) = delete;

    static const TastClassInfo& StaticClass();
    virtual const TastClassInfo& ClassType() const { return StaticClass(); }
    const char* ClassName() const { return ClassType().Name; }

    template <class T, class... A>
    static std::unique_ptr<T> New(TvtBaseSQLContext* context, A&&... args) {
        static_assert(alignof(T) <= 8, "nodes are allocated with 8-byte alignment");
        static_assert(sizeof(T) <= TastNodePool::kMaxBlock, "a node is a block of its context's pool");
        void* block = AllocateNode(context, sizeof(T));
        const TastFieldLayout* known = knownLayout_<T>.load(std::memory_order_acquire);
        T* made;
        try {
            made = ::new (block) T(TastNew(known), context, std::forward<A>(args)...);
        } catch (...) {
            TastNodePool::Free(block, sizeof(T));
            throw;
        }
        std::unique_ptr<T> node(made);
        if constexpr (TastFieldsList::kChecked) {
            // A node's pool block starts at its TastNode: its mark, set at
            // the node, is cleared at the block when the block is freed.
            const void* start = made;
            if constexpr (std::is_base_of_v<TastNode, T>) start = static_cast<const TastNode*>(made);
            if (start != block || static_cast<const TastNodeBase*>(made) != block) BlockFault(made->ClassName());
            made->TastNodeBase::fields_.CheckComplete(made->ClassName());
        }
        if (!known) [[unlikely]]
            knownLayout_<T>.store(&made->TastNodeBase::fields_.Layout(), std::memory_order_release);
        if constexpr (std::is_base_of_v<TastNode, T>) AfterMade(static_cast<TastNode*>(made));
        if constexpr (!std::is_same_v<decltype(&T::AfterParse), void (TastNodeBase::*)()>)
            afterParseHooks_.store(true, std::memory_order_relaxed);
        return node;
    }
    // Nodes live in their context's pool (see New); a node made another way
    // is a heap block of the same form. A node is deleted through its virtual
    // destructor, which hands its own class's size here.
    static void* operator new(size_t size) { return TastNodePool::Allocate(nullptr, size); }
    static void operator delete(void* block, size_t size) noexcept { TastNodePool::Free(block, size); }

    TvtBaseSQLContext* GetContext() const { return context_; }

    // Copies the model link, the statistics and the registered children
    // (clones made in this node's context); fields whose declaring class
    // differs between the two nodes are emptied.
    virtual void Assign(const TastNodeBase& source);
    std::unique_ptr<TastNodeBase> Clone(TvtBaseSQLContext* context) const { return DoClone(context); }
    template <class T>
    std::unique_ptr<T> CloneAs(TvtBaseSQLContext* context) const {
        return std::unique_ptr<T>(static_cast<T*>(Clone(context).release()));
    }

    virtual void GetChildNodes(TastNodeList& list) const;
    virtual int GetOwnStatistics();
    virtual int GetTotalStatistics();
    virtual void AfterParse() {}
    virtual void DetachFromSource() {}
    virtual void SourceRemoved(TastNodeBase* source) {}
    virtual void CollectSourceRefs(TastNodeList& list) {}
    virtual void CollectColumnRefs(TastNodeList& list) {}
    void DetachAll(bool includeSelf);
    // Statistics are kept where there is something to hold: a node whose
    // references and descendants use nothing has none (its accessors answer
    // nil), so that a large tree pays for them only along its references.
    // Makes the node's own (empty) and drops those of its descendants.
    void ClearStatisticsTree();
    // Drops the statistics of the node's descendants once they have been
    // gathered into it.
    void DropStatisticsBelow();

    // Replaces every child field or item of class `cls` (or a subclass) by the
    // node `make` answers for it; `make` takes over the old node. A field for
    // which `make` answers nothing (or fails) stays empty; such an item leaves
    // its list.
    virtual void ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make);

    TvtStatsObjects* GetObjectStatistics() const;
    TvtStatsColumns* GetColumnStatistics() const;
    void EnsureStatistics();
    void DropStatistics();

    const TastFieldsList& GetFieldsList() const { return fields_; }

    // The query-model object this node stands for; not owned.
    TvtQueryBuilderControlOwner* GetModelLink() const;
    void SetModelLink(TvtQueryBuilderControlOwner* link);

    static void WriteChildSQL(const TastNode* child, TSQLBuilder& builder, bool requestSpace,
                              TSQLBuilderSelectFormat& format);

protected:
    TastNodeBase(TastNew key, TvtBaseSQLContext* context) : fields_(key.known_), context_(context) {}
    static void* AllocateNode(TvtBaseSQLContext* context, size_t size);
    // A node that stands in for another (a proxy) clones into the real node.
    virtual std::unique_ptr<TastNodeBase> DoClone(TvtBaseSQLContext* context) const;
    void RegisterField(TastChildBase& field, const TastClassInfo& declaringClass) {
        fields_.Add(field, declaringClass);
    }

private:
    friend void CallAfterParseHooks(TastNodeBase& node);
    friend void FreeChildNode(TastNodeBase* node) noexcept;
    friend class TastOwnedNodes;
    // The nodes of this thread waiting to be freed while one is (see
    // FreeChildNode), the last to come the first to go, each linked to the
    // next through its field list and the last to NoneWaiting(); nil while
    // no node is being freed.
    static constinit inline thread_local TastNodeBase* waiting_ = nullptr;
    // No node lies at an odd address.
    static TastNodeBase* NoneWaiting() { return reinterpret_cast<TastNodeBase*>(uintptr_t{1}); }
    // Frees the node, and every node that waits meanwhile, while none is.
    static void FreeFirst(TastNodeBase* node) noexcept;
    // Frees the items of a list, as FreeChildNode frees one.
    static void FreeNodes(TastNode* const* nodes, uint32_t count) noexcept;
    // Frees the nodes waiting until none is left.
    static void FreeWaiting() noexcept;
    // A node whose pool block does not start at its TastNode (a class that
    // puts another base before it): ends the program naming the class.
    [[noreturn]] static void BlockFault(const char* nodeClass);
    // Runs the node's AfterConstruction (TastNode is not complete here).
    static void AfterMade(TastNode* node);
    // Set once a node of a class that overrides AfterParse is made: until
    // then the after-parse walk would call nothing.
    static inline std::atomic<bool> afterParseHooks_{false};
    // The field layout of the nodes of class T, once one is made.
    template <class T>
    static inline std::atomic<const TastFieldLayout*> knownLayout_{nullptr};
    TastFieldsList fields_;
    TvtBaseSQLContext* const context_;
    // What few nodes of a tree have (the statistics, made together on first
    // use, and the model link), behind one pointer in every node.
    // Owned; a plain pointer, so that the many nodes without one pay a
    // test and no call when they go.
    struct Extras;
    Extras* extras_ = nullptr;
    void DeleteExtras() noexcept;
    Extras& RequireExtras();
    struct Statistics;
    Statistics* Stats() const;
};

// A dialect's decoration of one node: writes what the dialect adds before,
// around or after the node's own SQL. It may hold child fields of its own.
class TastExtender : public TastNodeBase {
    TW_AST_CLASS(TastExtender)
public:
    TastExtender(TastNew key, TvtBaseSQLContext* context) : TastNodeBase(key, context) {}
    virtual int GetNodeIntValue(const TastNode& node) const;
    virtual void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    static void WriteGroupBy(TSQLBuilder& builder);

    // The row limit a SELECT's extender holds. One written before the select
    // list (TOP, FIRST) limits its SELECT alone, and may take the rows with
    // the same sort values as the last one taken (WITH TIES: it needs its
    // SELECT's ORDER BY). One written after the SELECT's ORDER BY (LIMIT,
    // FETCH FIRST) limits the whole union where it follows a union's last
    // SELECT; it is taken out (nil: none) and put into another SELECT's
    // extender of the same class. A statement's extender may hold one that
    // follows the whole statement (PostgreSQL's LIMIT and OFFSET): it stays
    // where it is, the union's.
    virtual bool HoldsLeadingRowLimit() const { return false; }
    virtual bool RowLimitTakesTies() const { return false; }
    virtual bool HoldsTrailingRowLimit() const { return false; }
    virtual std::unique_ptr<TastNode> TakeTrailingRowLimit();
    virtual void PutTrailingRowLimit(std::unique_ptr<TastNode> limit) {}
    // The clause of the SELECT or statement that no union takes (FOR
    // UPDATE, MySQL's PROCEDURE, a Firebird PLAN that reads in an index's
    // order for the ORDER BY), as the user knows it: the query cannot become
    // a part of a union. Empty when there is none.
    virtual std::string ClauseRefusingUnion() const { return std::string(); }
    // The clause beside which the server reads no ORDER BY (DB2's FOR
    // UPDATE, MySQL's PROCEDURE, WITH ROLLUP in MariaDB), as the user knows
    // it; empty when there is none.
    virtual std::string ClauseRefusingOrderBy() const { return std::string(); }
    // The clause beside which the server reads no alias on the column of
    // that name (DB2's FOR UPDATE OF that names it); empty when there is none.
    virtual std::string ClauseRefusingAliasOf(const TastToken& column) const { return std::string(); }
    // Moves the options a server reads only in a union's first SELECT
    // (MySQL's HIGH_PRIORITY, SQL_CACHE, ...) to the extender of the SELECT
    // that comes first now (one of the same class), or drops them (nil) from
    // a copy made for another part: none of them changes the rows.
    virtual void MoveFirstSelectOptions(TastExtender* to) {}
    // The SELECT's sources changed (one added or removed): an access plan
    // that names them (Firebird's PLAN) goes, as the server refuses one that
    // misses a source or names one gone; it chooses only how the rows are
    // read, and the server plans them itself without it.
    virtual void DropAccessPlan() {}

protected:
    static void WriteOwn(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format);
};

class TastNode : public TastExtender {
    TW_AST_CLASS(TastNode)
public:
    TastNode(TastNew key, TvtBaseSQLContext* context) : TastExtender(key, context) {
        // Asked first: StaticClass is a call. Checked builds register it
        // anyway, to check the layout.
        if (!GetFieldsList().IsKnown() || TastFieldsList::kChecked) RegisterField(Extender, StaticClass());
    }
    virtual int GetIntValue() const { return 0; }
    virtual void ProviderChanged();
    void AttachExtender();
    TastExtender* GetExtender() const { return Extender.Get(); }

    // The one way to write a node: the dialect extender, when attached, decides.
    void WriteSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;

    std::unique_ptr<TastNode> Clone(TvtBaseSQLContext* context) const { return CloneAs<TastNode>(context); }

protected:
    friend class TastExtender;
    friend class TastNodeBase;
    // Run by New once the node is whole: attaches the dialect's extender and
    // marks the node to be told of a new provider.
    virtual void AfterConstruction();
    // For nodes whose output no dialect may replace.
    void DropExtender() { Extender.Set(nullptr); }
    virtual void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {}

private:
    friend class TvtBaseSQLContext;
    TastChild<TastExtender> Extender;
};

inline void TastNodeBase::AfterMade(TastNode* node) { node->AfterConstruction(); }

inline void FreeChildNode(TastNodeBase* node) noexcept {
    if (!node) return;
    if (TastNodeBase* const waiting = TastNodeBase::waiting_) {
        node->fields_.HoldNextWaiting(waiting);
        TastNodeBase::waiting_ = node;
        return;
    }
    TastNodeBase::FreeFirst(node);
}

// An owned list of child nodes: the items of the list and collection nodes,
// and the lists inside nodes that are not themselves list nodes (operands,
// chain members, FROM sources), whose owner reports the items from
// GetChildNodes and clones them in Assign. It never holds nil. Most lists
// hold one node, which it keeps in place of the pointer to its room, so that
// it needs no room of its own.
class TastOwnedNodes {
public:
    TastOwnedNodes() = default;
    TastOwnedNodes(const TastOwnedNodes&) = delete;
    TastOwnedNodes& operator=(const TastOwnedNodes&) = delete;
    ~TastOwnedNodes();

    // Inline while the room has space: every node of a parse is added here.
    int Add(std::unique_ptr<TastNode> node) {
        if (count_ < capacity_ && node) [[likely]] {
            Data()[count_] = node.release();
            return static_cast<int>(count_++);
        }
        return AddGrowing(std::move(node));
    }
    void Insert(int index, std::unique_ptr<TastNode> node);
    std::unique_ptr<TastNode> Extract(int index);
    // Replaces and frees the node at the index.
    void Set(int index, std::unique_ptr<TastNode> node);
    // Frees the items; the list is already empty while they go.
    void Clear();
    int GetCount() const { return static_cast<int>(count_); }
    TastNode* GetItem(int index) const {
        if (index < 0 || index >= GetCount()) ThrowIndexError(index);
        return Data()[index];
    }
    int IndexOf(const TastNode* node) const;
    std::span<TastNode* const> GetItems() const { return {Data(), count_}; }
    // Trades items with `other`.
    void Swap(TastOwnedNodes& other) noexcept;
    void AssignClones(const TastOwnedNodes& source, TvtBaseSQLContext* context);
    void AppendTo(TastNodeList& list) const;
    // Hands every item of class `cls` (or a subclass) to `make` and keeps
    // its answer in the item's place; an item for which `make` answers
    // nothing, or fails, leaves the list.
    void Replace(const TastClassInfo& cls, TastNodeReplacer make);
    // The same for every item, whatever its class.
    void ReplaceAll(TastNodeReplacer make);

private:
    [[noreturn]] static void ThrowIndexError(int index);
    void CheckIndex(int index, int limit) const {
        if (index < 0 || index >= limit) ThrowIndexError(index);
    }
    TastNode** Data() { return capacity_ == 1 ? &room_.One : room_.Many; }
    TastNode* const* Data() const { return capacity_ == 1 ? &room_.One : room_.Many; }
    // Room for one more item; the first room comes from the pool of the
    // node `adding`.
    void Grow(const TastNode* adding);
    static void FreeRoom(TastNode** room, uint32_t capacity) noexcept;
    int AddGrowing(std::unique_ptr<TastNode> node);
    void EraseAt(size_t index) noexcept;
    void ReplaceAt(size_t& index, TastNodeReplacer make);
    union Room {
        TastNode* One;    // while the room is one item
        TastNode** Many;  // else
    } room_{nullptr};
    uint32_t count_ = 0;
    uint32_t capacity_ = 1;
};

class TastNodeWithList : public TastNode {
    TW_AST_CLASS(TastNodeWithList)
public:
    TastNodeWithList(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {}

    void Assign(const TastNodeBase& source) override;
    void GetChildNodes(TastNodeList& list) const override;
    void ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) override;

    int Add(std::unique_ptr<TastNode> node) { return items_.Add(std::move(node)); }
    void Insert(int index, std::unique_ptr<TastNode> node);
    void Delete(int index);
    std::unique_ptr<TastNode> Extract(int index);
    void Clear();
    int GetCount() const { return items_.GetCount(); }
    TastNode* GetItem(int index) const { return items_.GetItem(index); }
    virtual const TastClassInfo* GetItemClass() const { return nullptr; }

    // Token adders of the dialect tree builders: with addSpace, a space node
    // of the kind goes before the token.
    int AddKeyword(const std::string& text, bool addSpace = false, int kind = 3);
    int AddKeywordToken(const std::string& text, bool addSpace = false, int kind = 3) {
        return AddKeyword(text, addSpace, kind);
    }
    int AddSymbol(const std::string& text, bool addSpace = false, int kind = 3);
    void AddSymbolToken(const std::string& text, bool addSpace = false, int kind = 3) { AddSymbol(text, addSpace, kind); }
    void AddBuiltin(const std::string& text, bool addSpace = false, int kind = 3);
    void AddNumber(const std::string& text, bool addSpace = false, int kind = 3);
    void AddString(const std::string& text, bool addSpace = false, int kind = 3);
    // The text is read by the context's identifier reader (quoted text keeps
    // its case); throws EConvertError when the dialect cannot read it.
    void AddIdentifier(const std::string& text, bool addSpace = false, int kind = 3);
    void AddNode(std::unique_ptr<TastNode> node, bool addSpace = false, int kind = 3);
    void AddSpace(int kind);
    void AddSpaceNode(int kind) { AddSpace(kind); }
    void AddNewLine();
    void InsertIdentifier(int index, const std::string& text, int kind = 3, bool addSpace = false);
    void InsertKeyword(int index, const std::string& text, int kind = 3, bool addSpace = false);
    void InsertSpace(int index, int kind);

    void WriteItemsSeparated(TSQLBuilder& builder, TSQLBuilderSelectFormat& format, const TastNode* separator) const;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    void AddSpaceIf(bool addSpace, int kind);
    TastOwnedNodes items_;
};

class TastTokenList : public TastNodeWithList {
    TW_AST_CLASS(TastTokenList)
public:
    TastTokenList(TastNew key, TvtBaseSQLContext* context) : TastNodeWithList(key, context) {}
    const TastClassInfo* GetItemClass() const override { return &TastNode::StaticClass(); }
    int AddToken(std::unique_ptr<TastNode> token) { return Add(std::move(token)); }
    std::unique_ptr<TastNode> ExtractToken(int index) { return Extract(index); }
    TastNode* GetToken(int index) const { return GetItem(index); }
    void InsertToken(int index, std::unique_ptr<TastNode> token) { Insert(index, std::move(token)); }
};

class TastNodeWithCollection : public TastNode {
    TW_AST_CLASS(TastNodeWithCollection)
public:
    TastNodeWithCollection(TastNew key, TvtBaseSQLContext* context, const TastClassInfo* itemClass = nullptr);

    void Assign(const TastNodeBase& source) override;
    void GetChildNodes(TastNodeList& list) const override;
    void ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) override;

    TastNode* AddNew();
    void SetItemClass(const TastClassInfo* cls);
    const TastClassInfo* GetItemClass() const { return itemClass_; }
    void Clear();
    int GetCount() const { return items_.GetCount(); }
    TastNode* GetItem(int index) const { return items_.GetItem(index); }

    // Identifier collections (the item class is TastTokenIdentifier).
    class TastTokenIdentifier* AddIdentifierText(const std::string& text);
    bool ContainsIdentifier(const class TastTokenIdentifier& identifier) const;
    bool ContainsText(const std::string& text) const;

private:
    const TastClassInfo* itemClass_;
    TastOwnedNodes items_;
};

class TastToken : public TastNode {
    TW_AST_CLASS(TastToken)
public:
    TastToken(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {}
    template <class T = TastToken>
    static std::unique_ptr<T> CreateWithText(TvtBaseSQLContext* context, const std::string& text) {
        auto t = New<T>(context);
        t->SetText(text);
        return t;
    }
    void Assign(const TastNodeBase& source) override;
    virtual void SetText(const std::string& text) { text_ = text; }
    const std::string& GetText() const { return text_; }
    bool IsEmpty() const { return text_.empty(); }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    std::string text_;
};

#define TW_AST_TOKEN_CLASS(Class)                                                              \
    class Class : public TastToken {                                                           \
        TW_AST_CLASS(Class)                                                                    \
    public:                                                                                    \
        Class(TastNew key, TvtBaseSQLContext* context) : TastToken(key, context) {}           \
                                                                                               \
    protected:                                                                                 \
        void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override; \
    };

TW_AST_TOKEN_CLASS(TastTokenSymbol)
TW_AST_TOKEN_CLASS(TastTokenKeyword)
TW_AST_TOKEN_CLASS(TastTokenBuiltin)
TW_AST_TOKEN_CLASS(TastTokenNumber)
TW_AST_TOKEN_CLASS(TastTokenString)

#undef TW_AST_TOKEN_CLASS

class TastNodeSpace : public TastNode {
    TW_AST_CLASS(TastNodeSpace)
public:
    TastNodeSpace(TastNew key, TvtBaseSQLContext* context, int kind = 3) : TastNode(key, context), kind_(kind) {}
    void Assign(const TastNodeBase& source) override;
    int GetKind() const { return kind_; }
    void SetKind(int kind) { kind_ = kind; }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    int kind_;
};

class TastNodeNewLine : public TastNode {
    TW_AST_CLASS(TastNodeNewLine)
public:
    TastNodeNewLine(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {}

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Frees the node held in a variable and empties it.
template <class T>
void FreeAndNilNode(std::unique_ptr<T>& node) {
    node.reset();
}

// Tree walks.
void CollectDescendantNodes(const TastNodeBase& node, TastNodeList& list);
// Whether a node lies more than `bound` levels below the root (the root is
// level 1), found without recursion.
bool TreeDeeperThan(const TastNodeBase& root, size_t bound);
void CallAfterParseHooks(TastNodeBase& node);
void ForEachDescendant(const TastNodeBase& node, TFunctionRef<void(TastNodeBase& descendant)> routine);
void CollectSourceRefsTree(TastNodeBase& node, TastNodeList& list);
void CollectColumnRefsTree(TastNodeBase& node, TastNodeList& list);
// ReplaceChildren on the node, then on its children as they are afterwards,
// except inside the nodes `make` answered: a replacement that holds the old
// node would otherwise be replaced again without end.
void ReplaceChildrenTree(TastNodeBase& node, const TastClassInfo& cls, TastNodeReplacer make);

// Resets the builder, writes the node with the builder's main query format,
// finishes the builder (also when writing fails) and answers the text.
std::string BuildNodeSQL(const TastNode& node, TSQLBuilder& builder);
