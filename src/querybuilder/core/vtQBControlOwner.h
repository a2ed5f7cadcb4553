#pragma once
// The model object every part of the query model derives from, and the
// update scope over its change protocol.
//
// Ownership. Every model object is owned by its model parent's Children
// (std::unique_ptr); the main query by the component. A model object is
// freed only through TvtQueryBuilderControlOwner::Free (or by its parent),
// which tears the object down while it is still whole: DestroyNotification,
// controls, children, then the derived classes' own clean-up (Destroying).
//
// Update protocol (BeginUpdate/EndUpdate, SetModified): lock holds travel up
// the update parents to the update root, tree locks travel down; when the
// root's outermost update ends, every modified object runs its apply pass,
// dependents before their update parent, repeated while an object is marked
// again; the pass drops the object's cached tree and marks its model parent,
// so one change ripples up to the main query, which tells the host
// (QueryChanged). A pass that throws still clears the mark and restores the
// lock depth, and the exception reaches the caller of EndUpdate. A hold or a
// mark stops at the first object on its way up that has one already (an
// update parent counts a dependent once however many holds it has, and an
// object marked within an update has its update parents marked), so that
// what an update costs does not grow with the depth of the model.
//
// Cached trees: an object's tree holds its own nodes; a sub-query nested in
// them stands there as a proxy that refers to the sub-query's own cached tree
// (built while a tree is built for the cache), so that each level of nested
// sub-queries is built once however deep they go. GetASTCopy and every copy
// made outside such a build hold the nested statements themselves.
//
// Single-threaded: the designer's thread only (nothing here locks).

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtEvents.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtSQLSelect.h"

class TvtQueryBuilderControlOwner;
class TvtSelectList;
class TvtSelectItem;
class TvtDatasourceGroup;
class TvtLink;
class TvtUnionGroup;
class TvtUnionSubQuery;
class TvtSubQuery;
class TvtSubSelectStatementProxy;
class TXMLNode;
class TSQLBuilder;

// One object of the query model: owns its children and controls, takes part
// in the update protocol, caches the tree it builds and keeps the nested
// sub-queries of the nodes it holds.
class TvtQueryBuilderControlOwner {
public:
    virtual ~TvtQueryBuilderControlOwner();
    TvtQueryBuilderControlOwner(const TvtQueryBuilderControlOwner&) = delete;
    TvtQueryBuilderControlOwner& operator=(const TvtQueryBuilderControlOwner&) = delete;

    // Makes a child of `parent` (which owns it) and answers it.
    template <class T, class... A>
    static T* Make(TvtQueryBuilderControlOwner* parent, A&&... args) {
        auto object = std::unique_ptr<T>(new T(parent, std::forward<A>(args)...));
        T* raw = object.get();
        parent->AddChild(std::move(object));
        return raw;
    }
    // Tears the object down and frees it (through its parent when it has one).
    static void Free(TvtQueryBuilderControlOwner* object);

    TvtBaseSQLContext* GetContext() const { return context_; }
    TvtQueryBuilderHost* GetHost() const { return host_; }
    TvtQueryBuilderControlOwner* GetParent() const { return parent_; }
    int GetChildCount() const { return static_cast<int>(children_.size()); }
    TvtQueryBuilderControlOwner* GetChild(int index) const { return children_.at(index).get(); }
    TvtNotificationEvent& DestroyNotification() { return destroyNotification_; }
    bool IsDestroying() const { return destroying_; }
    // Expires when the object is torn down; holders of weak handles use it.
    std::weak_ptr<char> LifeToken() const { return life_; }

    // Update protocol.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return lockDepth_ > 0; }
    bool IsModified() const { return modified_; }
    void SetModified();
    void SetModifiedWithDependents();
    void SetUpdateParent(TvtQueryBuilderControlOwner* updateParent);
    TvtQueryBuilderControlOwner* GetUpdateParent() const { return updateParent_; }
    int GetLockDepth() const { return lockDepth_; }

    // Cached tree.
    TastNode* GetAST();
    std::unique_ptr<TastNode> GetASTCopy();
    // A copy of the cached tree in which the nested sub-queries stay
    // proxies that refer to them, as in the cached tree itself.
    std::unique_ptr<TastNode> GetASTCopyOfLevel();
    // Whether a tree for an object's cache is being built on this thread:
    // a nested sub-query's proxy copied meanwhile refers to the sub-query.
    static bool IsBuildingCachedTree() { return buildingCachedTrees_ > 0; }
    std::string GetSQLText(TSQLBuilder& builder);
    void FreeCachedAST() { cachedAST_.reset(); }
    bool HasCachedAST() const { return cachedAST_ != nullptr; }

    // Controls.
    virtual bool NeedsControls() const { return parent_ && parent_->controlsCreated_; }
    IvtControl* GetControl(int index) const;
    IvtControl* GetMainControl() const { return GetControl(0); }
    bool ControlsCreated() const { return controlsCreated_; }
    void CreateControls();
    void DestroyControls();
    void NotifyControlsRecursive();

    void ShowProperties() { ShowPropertiesDialog(6); }
    virtual void ShowPropertiesDialog(int position);
    // Fills the host's shared menu for the control and answers it; nil: no menu.
    virtual TvtMenuModel* GetPopupMenu(IvtControl* control) { return nullptr; }

    // Nested sub-queries.
    void LoadSubQueries(TastNode* node);
    void CollectSubQueriesFor(const TastNode* node, std::vector<TvtSubSelectStatementProxy*>& list) const;
    int CountSubQueriesFor(const TastNode* node) const;
    const std::vector<TvtSubSelectStatementProxy*>& GetSubQueryProxies() const { return proxies_; }

    // Whether this object goes with the datasource; otherwise frees the
    // children that do.
    bool RemoveDatasourceDependents(TvtDatasource* datasource);
    // The names visible from the object, for the binding pass.
    virtual void CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources);
    // Binds a node the object takes to the catalog and to the visible sources.
    void PrepareNode(TastNode& node, bool includeSources = true);

protected:
    TvtQueryBuilderControlOwner(TvtQueryBuilderControlOwner* parent, TvtQueryBuilderControlOwner* updateParent,
                                TvtQueryBuilderHost* host);

    virtual std::unique_ptr<TastNode> BuildAST() { return nullptr; }
    virtual std::unique_ptr<IvtControl> CreateControl(int index) { return nullptr; }
    virtual bool IsControlInitiallyVisible(int index) const { return true; }
    virtual int GetControlCount() const { return 0; }
    virtual void ApplyPendingChanges() {}
    virtual void Changed();
    virtual bool DependsOn(TvtDatasource* datasource) { return false; }
    // The derived classes' clean-up; runs once, after the children are gone.
    virtual void Destroying() {}
    std::unique_ptr<IvtControl> MakeControl(TvtControlKind kind);

    void AddChild(std::unique_ptr<TvtQueryBuilderControlOwner> child);
    std::unique_ptr<TvtQueryBuilderControlOwner> ExtractChild(TvtQueryBuilderControlOwner* child);
    // Tears down (once): the whole clean-up except the freeing itself.
    void TearDown();

private:
    friend class TvtSubSelectStatementProxy;
    void Lock();
    void Unlock();
    void LockTree();
    void UnlockTree();
    void DoCreateControls();
    void DoDestroyControls();

    TvtBaseSQLContext* context_;
    TvtQueryBuilderControlOwner* parent_;
    std::vector<std::unique_ptr<TvtQueryBuilderControlOwner>> children_;
    TvtQueryBuilderHost* host_;
    TvtNotificationEvent destroyNotification_;
    std::unique_ptr<TastNode> cachedAST_;
    bool controlsCreated_ = false;
    std::vector<std::unique_ptr<IvtControl>> controls_;
    TvtQueryBuilderControlOwner* updateParent_ = nullptr;
    int updateCount_ = 0;
    // Each dependent once; it names this object as its update parent.
    std::vector<TvtQueryBuilderControlOwner*> updateDependents_;
    // Counts the changes of updateDependents_, so that a walk over them
    // looks for a dependent only when the list changed under it.
    size_t dependentsChanges_ = 0;
    // The object's own update and those of its dependents that hold one.
    int lockCount_ = 0;
    int treeLockCount_ = 0;
    int lockDepth_ = 0;
    static inline thread_local int buildingCachedTrees_ = 0;
    struct BuildingCachedTree {
        BuildingCachedTree() { ++buildingCachedTrees_; }
        ~BuildingCachedTree() { --buildingCachedTrees_; }
        BuildingCachedTree(const BuildingCachedTree&) = delete;
        BuildingCachedTree& operator=(const BuildingCachedTree&) = delete;
    };
    bool modified_ = false;
    bool destroying_ = false;
    bool tornDown_ = false;
    std::vector<TvtSubSelectStatementProxy*> proxies_;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
};

// BeginUpdate/EndUpdate as a scope; EndUpdate also runs when the scope is
// left by an exception (an apply failure then passes out only when no other
// exception is on its way).
class TvtUpdateScope {
public:
    explicit TvtUpdateScope(TvtQueryBuilderControlOwner* object) : object_(object) { object_->BeginUpdate(); }
    ~TvtUpdateScope() noexcept(false);
    TvtUpdateScope(const TvtUpdateScope&) = delete;
    TvtUpdateScope& operator=(const TvtUpdateScope&) = delete;

private:
    TvtQueryBuilderControlOwner* object_;
    int exceptions_ = std::uncaught_exceptions();
};
