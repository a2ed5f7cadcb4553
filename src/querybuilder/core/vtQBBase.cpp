/*
 * Keeps the object model behind a visual SQL query builder and turns it back into SQL. Loading
 * takes a parsed statement apart: queries, union parts, datasource groups and datasources keep
 * their emptied nodes, and BuildAST later clones such a node and refills it from the members. One
 * tree, children_, holds ownership; a second, built from updateParent_ and updateDependents_,
 * carries locks and change marks. An edit sets a mark, and when the outermost lock is released the
 * dependents are brought up to date before the object they hang on. Objects go through Free, so
 * that Destroying runs while the derived object still exists.
 */
#include "querybuilder/core/vtQBBase.h"

#include <algorithm>

#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "platform/xml/XMLUtils.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// Drops each occurrence of the pointer and keeps the order of the rest. An absent value changes
// nothing, and the object pointed to is not deleted.
template <class T>
void EraseValue(std::vector<T*>& list, const T* value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

std::string UpperAscii(std::string_view s) { return UpperCase(s); }

bool SameTextNoCase(const std::string& a, const std::string& b) { return SameText(a, b); }

// Removes every " ALL" (any case) from the text.
std::string StripAll(const std::string& text) {
    // A position found in the upper-cased copy is used to cut the original, so upper-casing has to
    // keep the length in bytes. "Union All" gives "Union", and a text with two such words goes
    // round the loop twice.
    std::string out = text;
    for (;;) {
        const size_t at = UpperAscii(out).find(" ALL");
        if (at == std::string::npos) return out;
        out.erase(at, 4);
    }
}

}  // namespace

// ===================================================================== base

TvtQueryBuilderControlOwner::TvtQueryBuilderControlOwner(TvtQueryBuilderControlOwner* parent,
                                                         TvtQueryBuilderControlOwner* updateParent,
                                                         TvtQueryBuilderHost* host)
    : context_(host->GetContext()), parent_(parent), host_(host) {
    // An object made in the middle of an update joins a tree that is already locked. Attaching
    // raises its own depth to that of the new parent, so the unlock walks that follow find both at
    // the same level.
    SetUpdateParent(updateParent);
}

// At this point the derived parts are gone and virtual calls reach the base versions. Free and the
// TvtQuery destructor therefore call TearDown earlier, which makes this call return at once.
TvtQueryBuilderControlOwner::~TvtQueryBuilderControlOwner() {
    // A root freed without Free (the main query) tears down here at the latest.
    TearDown();
}

// Runs one time per object. The order matters: listeners and controls still see a complete object,
// children go before Destroying releases what they refer to, and the life token expires last.
void TvtQueryBuilderControlOwner::TearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    // Other code asks for this flag before it marks or re-sorts a parent, so it must be set before
    // anything below can call back.
    destroying_ = true;
    destroyNotification_.Fire(this);
    if (controlsCreated_) DestroyControls();
    // The proxies belong to syntax nodes and are just forgotten here. Their sub-queries are
    // children of this object and are freed in the loop below, last child first; a proxy destroyed
    // afterwards finds the life token expired and leaves this object alone.
    proxies_.clear();
    while (!children_.empty()) Free(children_.back().get());
    Destroying();
    // Detaching hands back to the update parent the locks that came through this object, so the
    // parent does not stay locked after the object is gone.
    SetUpdateParent(nullptr);
    updateDependents_.clear();
    cachedAST_.reset();
    life_.reset();
}

// Tears the object down while its parent still owns it, then takes it out of the parent and
// deletes it. Null is accepted. An object without a parent is torn down but not deleted, because
// its memory belongs to whoever created it.
void TvtQueryBuilderControlOwner::Free(TvtQueryBuilderControlOwner* object) {
    if (!object) return;
    object->TearDown();
    if (TvtQueryBuilderControlOwner* parent = object->parent_) {
        // The pointer leaves children_ before the delete, so nothing that walks the parent's
        // children during the destructor meets a half-destroyed object.
        std::unique_ptr<TvtQueryBuilderControlOwner> owned = parent->ExtractChild(object);
        owned.reset();
    }
}

void TvtQueryBuilderControlOwner::AddChild(std::unique_ptr<TvtQueryBuilderControlOwner> child) {
    children_.push_back(std::move(child));
}

// Hands ownership to the caller and closes the gap in the list. Returns null when the pointer is
// not a direct child.
std::unique_ptr<TvtQueryBuilderControlOwner> TvtQueryBuilderControlOwner::ExtractChild(
    TvtQueryBuilderControlOwner* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<TvtQueryBuilderControlOwner> owned = std::move(*it);
            children_.erase(it);
            return owned;
        }
    }
    return nullptr;
}

// ---- update protocol

void TvtQueryBuilderControlOwner::BeginUpdate() {
    // Nested calls are counted and just the step from 0 to 1 takes a lock. Three BeginUpdate calls
    // therefore need three EndUpdate calls before anything is applied.
    if (updateCount_++ == 0) Lock();
}

void TvtQueryBuilderControlOwner::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, so the count never falls below zero here.
    if (updateCount_ <= 0) return;
    if (--updateCount_ == 0) Unlock();
}

// Climbs to the top of the update tree and locks downwards from there, so locking one object locks
// its whole tree. lockCount_ records how many locks passed through this object, its own and those
// of its dependents; SetUpdateParent needs that number to move them.
void TvtQueryBuilderControlOwner::Lock() {
    ++lockCount_;
    if (updateParent_)
        updateParent_->Lock();
    else
        LockTree();
}

// Mirror of Lock. Pending changes are applied from the top object's UnlockTree, so the release may
// run the passes of objects far away from this one.
void TvtQueryBuilderControlOwner::Unlock() {
    --lockCount_;
    if (updateParent_)
        updateParent_->Unlock();
    else
        UnlockTree();
}

// Two counters go up together but come down at different moments. UnlockTree lowers treeLockCount_
// before the object's own pass and lockDepth_ after it, so an object attached during the pass does
// not take over the lock that is just ending.
void TvtQueryBuilderControlOwner::LockTree() {
    ++lockDepth_;
    ++treeLockCount_;
    // A dependent may be attached while the walk runs: index, not iterator.
    for (size_t i = 0; i < updateDependents_.size(); ++i) updateDependents_[i]->LockTree();
}

// Releases one lock on the whole subtree, dependents first and the last attached before the
// earlier ones. When the object runs its own pass, its members have already dropped their old
// trees and marked it if they changed.
void TvtQueryBuilderControlOwner::UnlockTree() {
    // The depth must also fall when a pass throws, otherwise the object would count as locked from
    // then on.
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{lockDepth_};
    // A dependent may leave while it is applied: walk a copy, checking that
    // each is still attached.
    const std::vector<TvtQueryBuilderControlOwner*> dependents(updateDependents_.rbegin(), updateDependents_.rend());
    // Keeps the first error and carries on, so that the remaining dependents also give up their
    // lock. The error is thrown again after this object has had its own pass.
    std::exception_ptr failure;
    for (TvtQueryBuilderControlOwner* d : dependents) {
        if (std::find(updateDependents_.begin(), updateDependents_.end(), d) == updateDependents_.end()) continue;
        try {
            d->UnlockTree();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    --treeLockCount_;
    // The guard has not lowered the depth yet, so 1 means that the outermost lock is ending. With
    // two locks the first release sees 2 and applies nothing.
    if (lockDepth_ == 1) {
        // The mark is taken before the pass, so that a change made by the
        // pass itself runs it once more.
        while (modified_ && !destroying_) {
            modified_ = false;
            // Pending work comes first, then the cached tree is dropped, and Changed comes last.
            // An override of Changed that asks for the SQL text, as the sub-query caption does,
            // therefore gets a tree built from the new state.
            ApplyPendingChanges();
            FreeCachedAST();
            Changed();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// Outside an update the call wraps itself in a scope and starts again, so a single edit is applied
// as soon as that scope closes. Inside an update it sets the mark and passes it up the chain of
// update parents, since their trees contain this one.
void TvtQueryBuilderControlOwner::SetModified() {
    if (!IsUpdating()) {
        TvtUpdateScope scope(this);
        SetModified();
        return;
    }
    modified_ = true;
    if (updateParent_) updateParent_->SetModified();
}

// Also marks everything below, for a change that alters how other objects are written although
// they were not edited themselves. SetAliasText uses it because column references carry the alias.
void TvtQueryBuilderControlOwner::SetModifiedWithDependents() {
    if (!IsUpdating()) {
        TvtUpdateScope scope(this);
        SetModifiedWithDependents();
        return;
    }
    modified_ = true;
    for (size_t i = 0; i < updateDependents_.size(); ++i) updateDependents_[i]->SetModifiedWithDependents();
    if (updateParent_) updateParent_->SetModified();
}

// Passes the change on to the owner. An owner in teardown is left out, as nothing of it will be
// written again.
void TvtQueryBuilderControlOwner::Changed() {
    if (parent_ && !parent_->destroying_) parent_->SetModified();
}

void TvtQueryBuilderControlOwner::SetUpdateParent(TvtQueryBuilderControlOwner* updateParent) {
    if (updateParent == updateParent_) return;
    TvtQueryBuilderControlOwner* old = updateParent_;
    // The object leaves the old list first, so the Unlock calls below no longer reach it through
    // the old parent's walk.
    if (old) EraseValue(old->updateDependents_, this);
    // Locks that came up through this object have to move with it. The new parent is locked before
    // the old one is released: when both hang on the same root, its count cannot touch zero in
    // between and start a pass in the middle of the move.
    for (int i = 0; i < lockCount_; ++i) {
        if (updateParent) updateParent->Lock();
        if (old) old->Unlock();
    }
    if (updateParent)
        while (lockDepth_ < updateParent->treeLockCount_) LockTree();
    if (old)
        while (lockDepth_ > old->treeLockCount_) UnlockTree();
    updateParent_ = updateParent;
    if (updateParent &&
        std::find(updateParent->updateDependents_.begin(), updateParent->updateDependents_.end(), this) ==
            updateParent->updateDependents_.end())
        updateParent->updateDependents_.push_back(this);
}

// Closing a scope can run the pending passes, so this destructor is allowed to throw. If an
// exception that arose after the scope was opened is already unwinding the stack, a second one
// would end the program; the update is then still closed but its error is dropped.
TvtUpdateScope::~TvtUpdateScope() noexcept(false) {
    // Comparing with a stored count, not with zero, lets a scope opened inside a destructor during
    // unwinding still report its own failure.
    if (std::uncaught_exceptions() > exceptions_) {
        try {
            object_->EndUpdate();
        } catch (...) {
        }
        return;
    }
    object_->EndUpdate();
}

// ---- cached tree

TastNode* TvtQueryBuilderControlOwner::GetAST() {
    // Built on first demand and owned by this object; the pointer holds until FreeCachedAST. A
    // build that yields null is not remembered and is tried again on the next call.
    if (!cachedAST_) cachedAST_ = BuildAST();
    return cachedAST_.get();
}

// For callers that put the tree into one of their own. The cached one cannot be given away,
// because it is handed out again until the object changes.
std::unique_ptr<TastNode> TvtQueryBuilderControlOwner::GetASTCopy() {
    TastNode* ast = GetAST();
    return ast ? ast->Clone(context_) : nullptr;
}

std::string TvtQueryBuilderControlOwner::GetSQLText(TSQLBuilder& builder) {
    TastNode* ast = GetAST();
    return ast ? BuildNodeSQL(*ast, builder) : std::string();
}

// ---- controls

IvtControl* TvtQueryBuilderControlOwner::GetControl(int index) const {
    return index >= 0 && index < static_cast<int>(controls_.size()) ? controls_[static_cast<size_t>(index)].get()
                                                                    : nullptr;
}

std::unique_ptr<IvtControl> TvtQueryBuilderControlOwner::MakeControl(TvtControlKind kind) {
    // Without a control factory no control is made, and the model works without a user interface.
    // Callers must therefore expect empty slots.
    IvtControlFactory* f = host_->GetControlFactory();
    return f ? f->CreateControl(kind, this) : nullptr;
}

void TvtQueryBuilderControlOwner::CreateControls() {
    if (!controlsCreated_) DoCreateControls();
}

void TvtQueryBuilderControlOwner::DoCreateControls() {
    controls_.clear();
    // Slots are fixed by number, and a slot whose control could not be made stays null. Later code
    // asks for controls by index, such as 0 for the page and 1 for the button of a union part.
    controls_.resize(static_cast<size_t>(GetControlCount()));
    for (int i = 0; i < GetControlCount(); ++i) {
        std::unique_ptr<IvtControl> control = CreateControl(i);
        IvtControl* raw = control.get();
        // Stored before it is filled, so that code called back from the lines below can already
        // reach the control through GetControl.
        controls_[static_cast<size_t>(i)] = std::move(control);
        if (!raw) continue;
        // A control that can be bound to a datasource takes its data from the model before the
        // first UpdateControl.
        if (auto* binding = dynamic_cast<IvtDatasourceBinding*>(raw))
            if (auto* ds = dynamic_cast<TvtDatasource*>(this)) binding->LoadFromDatasource(ds);
        raw->UpdateControl(this);
        host_->AfterCreateControl(this, raw);
        if (IsControlInitiallyVisible(i)) raw->SetVisible(true);
    }
    // Set before the children are visited: TvtSubQuery::NeedsControls asks whether its parent has
    // controls and would otherwise answer no here. The loop goes by index, so a child added on the
    // way does no harm.
    controlsCreated_ = true;
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->NeedsControls()) children_[i]->CreateControls();
}

void TvtQueryBuilderControlOwner::DestroyControls() {
    if (controlsCreated_) DoDestroyControls();
}

// Takes down the subtree from the bottom up. The flag is cleared before this object's own controls
// are handed over, so code that asks ControlsCreated in the meantime leaves them alone.
void TvtQueryBuilderControlOwner::DoDestroyControls() {
    for (auto& child : children_) child->DestroyControls();
    controlsCreated_ = false;
    for (auto& control : controls_) {
        if (!control) continue;
        host_->BeforeDestroyControl(this, control.get());
        // The window position is saved when just the controls go and the datasource lives on, so
        // that controls made later can start from it. In a teardown nobody would read it.
        if (!destroying_)
            if (auto* binding = dynamic_cast<IvtDatasourceBinding*>(control.get()))
                if (auto* ds = dynamic_cast<TvtDatasource*>(this)) binding->StoreBounds(ds);
        control->SetVisible(false);
        // Ownership passes to the host, which decides when the control is deleted. The slot is
        // null from here on.
        host_->ScheduleFree(std::move(control));
    }
    controls_.clear();
}

void TvtQueryBuilderControlOwner::NotifyControlsRecursive() {
    // An object without controls ends the walk for its whole branch.
    if (!controlsCreated_) return;
    for (auto& control : controls_)
        if (control) control->UpdateControl(this);
    for (auto& child : children_) child->NotifyControlsRecursive();
}

// Each step can call the dialog off: no provider, a refusal by the host, no form class for this
// object, or no form made. In these cases nothing has been changed.
void TvtQueryBuilderControlOwner::ShowPropertiesDialog(int position) {
    TvtBaseSyntaxProvider* provider = context_->GetSyntaxProvider();
    if (!provider) return;
    if (!host_->BeforePropertiesDialog(this)) return;
    TvtQBPropertiesFormFactory factory = provider->GetPropertiesFormClass(this);
    if (!factory) return;
    std::unique_ptr<TvtQBPropertiesForm> form = factory();
    if (!form) return;
    form->Context = context_;
    form->ModelObject = this;
    // Opened before the form runs, so that whatever the form changes in the model is applied
    // together when the method returns.
    TvtUpdateScope scope(this);
    if (host_->ExecutePropertiesForm(*form, this, position)) SetModified();
    // Still inside the scope: the host is told before the accepted changes have been applied.
    host_->AfterPropertiesDialog(this);
}

// ---- sub-queries in nodes

void TvtQueryBuilderControlOwner::LoadSubQueries(TastNode* node) {
    // Replaces the sub-selects found in the node by proxies. A proxy turns its statement into a
    // TvtSubQuery owned by this object, so the sub-query can be edited on its own while the node
    // keeps a place for it.
    if (!node) return;
    ReplaceChildrenTree(*node, TSQLSubSelectStatement::StaticClass(),
                        [&](std::unique_ptr<TastNode> old) -> std::unique_ptr<TastNode> {
                            // A sub-select that is already a proxy is handed back as it is.
                            // Running over the same node twice would otherwise create a second
                            // sub-query for it.
                            if (dynamic_cast<TvtSubSelectStatementProxy*>(old.get())) return old;
                            auto statement =
                                std::unique_ptr<TSQLSubSelectStatement>(static_cast<TSQLSubSelectStatement*>(old.release()));
                            auto proxy = TastNodeBase::New<TvtSubSelectStatementProxy>(context_);
                            // Stores the node given to LoadSubQueries, not the direct holder of
                            // the sub-select. CollectSubQueriesFor compares with that pointer, so
                            // it has to be asked with the same top node.
                            proxy->Load(this, node, std::move(statement));
                            return proxy;
                        });
}

void TvtQueryBuilderControlOwner::CollectSubQueriesFor(const TastNode* node,
                                                       std::vector<TvtSubSelectStatementProxy*>& list) const {
    for (TvtSubSelectStatementProxy* p : proxies_)
        if (p->GetLoadedFrom() == node) list.push_back(p);
}

int TvtQueryBuilderControlOwner::CountSubQueriesFor(const TastNode* node) const {
    std::vector<TvtSubSelectStatementProxy*> list;
    CollectSubQueriesFor(node, list);
    return static_cast<int>(list.size());
}

// True means that this object itself depends on the datasource and the caller has to free it;
// children that answer true are freed here. Once the object is to go, its children need no look of
// their own.
bool TvtQueryBuilderControlOwner::RemoveDatasourceDependents(TvtDatasource* datasource) {
    TvtUpdateScope scope(this);
    if (DependsOn(datasource)) return true;
    // Goes backwards and checks the index again, since freeing one child may take others with it
    // and shorten the list.
    for (int i = GetChildCount() - 1; i >= 0; --i) {
        if (i >= GetChildCount()) continue;
        TvtQueryBuilderControlOwner* child = GetChild(i);
        // The datasource itself is skipped. Remove still needs it after this walk and frees it at
        // the end.
        if (child == datasource) continue;
        if (child->RemoveDatasourceDependents(datasource)) {
            Free(child);
            SetModified();
        }
    }
    return false;
}

void TvtQueryBuilderControlOwner::CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) {
    // The base adds nothing and asks its owner. Union parts add their sources and sub-queries
    // their WITH items on the way up.
    if (parent_) parent_->CollectScope(ctes, sources, includeSources);
}

// Resolves a node's names anew: the after-parse hooks run first, then the names visible from this
// place are gathered through the owners and passed to the fix-up. Both datasource callers below
// pass false for includeSources, so the other sources of the FROM clause stay out of view.
void TvtQueryBuilderControlOwner::PrepareNode(TastNode& node, bool includeSources) {
    CallAfterParseHooks(node);
    TvtCteList ctes;
    TvtSourceList sources;
    CollectScope(ctes, sources, includeSources);
    RunPrepareAndFixup(node, ctes, sources);
}

// ===================================================================== proxy

TW_AST_CLASS_IMPL(TvtSubSelectStatementProxy, TSQLSubSelectStatementProxy)

TvtSubSelectStatementProxy::~TvtSubSelectStatementProxy() {
    // Destroying the proxy also frees its sub-query, unless that is already gone. A living
    // sub-query implies a living owner, because it is the owner's child, so owner_ may be used
    // just inside this branch.
    if (TvtSubQuery* sub = GetSubQuery()) {
        EraseValue(owner_->proxies_, this);
        TvtQueryBuilderControlOwner::Free(sub);
    }
}

// subQuery_ is a plain pointer and is never reset. The life token tells whether it still points to
// something, so other code should come through here and not use the field.
TvtSubQuery* TvtSubSelectStatementProxy::GetSubQuery() const { return life_.expired() ? nullptr : subQuery_; }

// Creates the sub-query as a child of the owner and fills it. The token is taken before loading,
// so that GetSubQuery already answers while the statement is being read.
void TvtSubSelectStatementProxy::Load(TvtQueryBuilderControlOwner* owner, const TastNode* loadedFrom,
                                      std::unique_ptr<TSQLSubSelectStatement> statement) {
    owner_ = owner;
    loadedFrom_ = loadedFrom;
    owner->proxies_.push_back(this);
    subQuery_ = TvtQueryBuilderControlOwner::Make<TvtSubQuery>(owner, owner->GetHost());
    life_ = subQuery_->LifeToken();
    subQuery_->LoadFromStatement(std::move(statement));
    // When the owner has no controls yet, the sub-query waits; the owner's DoCreateControls
    // reaches it later as one of the children.
    if (owner->ControlsCreated() && subQuery_->NeedsControls()) subQuery_->CreateControls();
}

// Gives a fresh copy of what the sub-query holds now, edits included, and not of the statement
// that was once loaded. Null when the sub-query is gone or has nothing to write.
std::unique_ptr<TSQLSubSelectStatement> TvtSubSelectStatementProxy::CreateStatement(TvtBaseSQLContext* context) const {
    TvtSubQuery* sub = GetSubQuery();
    if (!sub) return nullptr;
    TastNode* ast = sub->GetAST();
    if (!ast) return nullptr;
    return ast->CloneAs<TSQLSubSelectStatement>(context);
}

// ===================================================================== datasources

TvtDatasourceBase::TvtDatasourceBase(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host,
                                     TvtDatasourceGroup* group)
    : TvtQueryBuilderControlOwner(owner, group, host) {
    // An object owned directly by a union part is that part's root group and has no parent group.
    // Others become members of the given group and take the union part from it.
    if (auto* part = dynamic_cast<TvtUnionSubQuery*>(owner)) {
        unionSubQuery_ = part;
    } else {
        SetParentGroup(group);
        unionSubQuery_ = group ? group->GetUnionSubQuery() : nullptr;
    }
    // The handler points at this object, so Destroying has to remove the same pair of object and
    // method.
    GetContext()->ProviderChangedEvent().AddHandler(
        TvtNotifyMethod::Of<TvtDatasourceBase, &TvtDatasourceBase::OnProviderChanged>(this));
}

void TvtDatasourceBase::Destroying() {
    GetContext()->ProviderChangedEvent().RemoveHandler(
        -1, TvtNotifyMethod::Of<TvtDatasourceBase, &TvtDatasourceBase::OnProviderChanged>(this));
    // The links of the part let go of it, and its group is joined anew.
    if (parentGroup_ && !parentGroup_->IsDestroying()) {
        // Link clean-up and regrouping are left out when the root group or the union part is going
        // as well, since links and groups then disappear together.
        TvtDatasourceGroup* root = parentGroup_->GetRootGroup();
        if (!root->IsDestroying() && !(root->GetUnionSubQuery() && root->GetUnionSubQuery()->IsDestroying())) {
            TvtLink::ForgetObject(root, this);
            parentGroup_->MarkRegroup();
        }
    }
    SetParentGroup(nullptr);
    // Released after the object has left its group and the links, which may still refer to the
    // node until then.
    sourceNode_.reset();
}

// Moves the membership and the update parent together, so changes are applied through the group
// that lists the object. With null the update parent stays as it is; TearDown releases it
// afterwards.
void TvtDatasourceBase::SetParentGroup(TvtDatasourceGroup* group) {
    if (group == parentGroup_) return;
    if (parentGroup_) parentGroup_->ExtractMember(this);
    parentGroup_ = group;
    if (group) {
        group->AddMember(this);
        SetUpdateParent(group);
    }
}

void TvtDatasourceBase::GetCaption(std::string& text) {
    TastNode* ast = GetAST();
    text = ast ? BuildNodeSQL(*ast, GetContext()->SQLBuilderDefault()) : std::string();
}

// Takes the node over and gives it a link back to the model. The result tells whether the source
// carries a join kind; the union part uses it to choose between reading links from join conditions
// and from WHERE alone.
bool TvtDatasourceBase::LoadFromNode(std::unique_ptr<TSQLFromSource> node) {
    sourceNode_ = std::move(node);
    sourceNode_->ModelLink = this;
    SetModified();
    return sourceNode_->JoinKind.Get() != nullptr;
}

std::unique_ptr<TastNode> TvtDatasourceBase::BuildAST() {
    if (!sourceNode_) return nullptr;
    return BuildJoinedSourceCopy(this, *sourceNode_);
}

// ---- TvtDatasource

TvtDatasource::TvtDatasource(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host, TvtDatasourceGroup* group)
    : TvtDatasourceBase(owner, host, group) {}

// Returns false when the host refuses, in which case nothing has changed. Otherwise the objects
// and join conditions that refer to the datasource go first and the datasource itself last.
bool TvtDatasource::Remove() {
    TvtUnionSubQuery* part = GetUnionSubQuery();
    // Without a living union part there are no dependents to clean up, and the host is not asked.
    if (!part || part->IsDestroying()) {
        Free(this);
        return true;
    }
    if (!GetHost()->BeforeDeleteDatasource(part, this)) return false;
    {
        // The scope is held on the union part and not on this object, because this object is
        // deleted before the scope closes.
        TvtUpdateScope scope(part);
        part->RemoveDatasourceDependents(this);
        // A join condition of a later member that names this datasource can
        // no longer be written: it goes with it.
        if (TvtDatasourceGroup* group = GetParentGroup()) {
            std::vector<TvtDatasource*> all;
            // Starts at the root group, as a condition in another nested group may name this
            // datasource too.
            group->GetRootGroup()->CollectDatasources(all);
            for (TvtDatasource* other : all) {
                TastNode* on = other->GetJoinCondition();
                if (!on || !sourceNode_) continue;
                TastNodeList refs;
                CollectSourceRefsTree(*on, refs);
                // Compares node pointers, not names, so a second use of the same table under
                // another alias keeps its condition.
                if (std::find(refs.begin(), refs.end(), sourceNode_.get()) != refs.end()) {
                    other->sourceNode_->JoinCondition.Set(nullptr);
                    other->SetModified();
                }
            }
            // The new first member of the group has nothing to join to.
            if (group->IndexOfMember(this) == 0 && group->GetDatasourceCount() > 1) {
                TvtDatasourceBase* next = group->GetDatasource(1);
                if (TSQLFromSource* n = next->GetSourceNode()) {
                    n->JoinKind.Set(nullptr);
                    n->JoinCondition.Set(nullptr);
                }
                next->SetModified();
            }
            group->SetModified();
        }
        // Deletes this object. Nothing after this line may touch its fields; the scope still holds
        // the part, which lives on.
        Free(this);
    }
    return true;
}

void TvtDatasource::Destroying() {
    // These pointers lead into the field list of the source node, which the base call releases.
    checkedFields_.clear();
    TvtDatasourceBase::Destroying();
}

std::string TvtDatasource::GetAliasText() const {
    if (!sourceNode_ || !sourceNode_->Alias || !sourceNode_->Alias->Name) return std::string();
    return sourceNode_->Alias->Name->GetText();
}

// An empty text removes the alias node, an existing alias is changed in place, and otherwise a new
// one is made. The same text again is no change and starts no update.
void TvtDatasource::SetAliasText(const std::string& text) {
    if (text == GetAliasText() || !sourceNode_) return;
    if (text.empty()) {
        sourceNode_->Alias.Set(nullptr);
    } else if (sourceNode_->Alias && sourceNode_->Alias->Name) {
        sourceNode_->Alias->Name->SetText(text);
        sourceNode_->Alias->Name->SetCaseSensitive(false);
    } else {
        auto alias = TastNodeBase::New<TSQLAliasObjectAlias>(GetContext());
        alias->Name.Set(TastTokenIdentifier::CreateWith(GetContext(), false, text));
        sourceNode_->Alias.Set(std::move(alias));
    }
    // Every reference to the datasource is written with its alias.
    if (GetUnionSubQuery()) GetUnionSubQuery()->SetModifiedWithDependents();
    SetModified();
}

TvtMetadataObject* TvtDatasource::GetMetadataObject() const {
    return sourceNode_ ? sourceNode_->GetMetadataObject() : nullptr;
}

TvtMetadataFieldsList* TvtDatasource::GetFieldsList() const { return sourceNode_ ? &sourceNode_->GetFields() : nullptr; }

IvtDatasourceControl* TvtDatasource::GetWindow() const { return dynamic_cast<IvtDatasourceControl*>(GetControl(0)); }

// While there is a window its position counts and is copied into bounds_ first; without one the
// stored values do. The reference leads to the field, so a setter can change one side and then
// call ApplyBounds.
TvtRect& TvtDatasource::Bounds() {
    if (IvtDatasourceControl* w = GetWindow()) bounds_ = w->GetBounds();
    return bounds_;
}

void TvtDatasource::ApplyBounds() {
    // Keeps what the window reports back, which may differ from what was asked for.
    if (IvtDatasourceControl* w = GetWindow()) bounds_ = w->SetBounds(bounds_);
}

void TvtDatasource::SetLeft(int v) {
    // Bounds() first fetches the current rectangle, so the other three values survive when a
    // single one is set. The other setters work the same way.
    Bounds().Left = v;
    ApplyBounds();
}
void TvtDatasource::SetTop(int v) {
    Bounds().Top = v;
    ApplyBounds();
}
void TvtDatasource::SetWidth(int v) {
    Bounds().Width = v;
    ApplyBounds();
}
void TvtDatasource::SetHeight(int v) {
    Bounds().Height = v;
    ApplyBounds();
}

std::unique_ptr<IvtControl> TvtDatasource::CreateControl(int index) {
    return index == 0 ? MakeControl(TvtControlKind::DatasourceWindow) : nullptr;
}

// The base stores the node first, since the steps after it work on sourceNode_. The scope holds
// back the pass until fields, sub-queries and kind are in place.
bool TvtDatasource::LoadFromNode(std::unique_ptr<TSQLFromSource> node) {
    TvtUpdateScope scope(this);
    const bool joined = TvtDatasourceBase::LoadFromNode(std::move(node));
    OrderFields();
    LoadSubQueries(sourceNode_.get());
    DetectObjectKind();
    return joined;
}

// Names are tried as table, then view, then procedure, and the first match counts. Anything not
// recognised stays okOther, including a function whose name is not a known procedure.
void TvtDatasource::DetectObjectKind() {
    objectKind_ = okOther;
    try {
        if (auto* object = dynamic_cast<TSQLFromObject*>(sourceNode_.get())) {
            const TSQLQualifiedName* name = object->GetName();
            if (!name) return;
            if (GetHost()->IsTableName(*name))
                objectKind_ = okTable;
            else if (GetHost()->IsViewName(*name))
                objectKind_ = okView;
            else if (GetHost()->IsProcedureName(*name))
                objectKind_ = okProcedure;
        } else if (dynamic_cast<TSQLFromQuery*>(sourceNode_.get())) {
            objectKind_ = okQuery;
        } else if (auto* f = dynamic_cast<TSQLFromFunction*>(sourceNode_.get())) {
            if (f->Name && GetHost()->IsProcedureName(*f->Name)) objectKind_ = okCall;
        }
    } catch (const std::exception&) {
        // A name lookup that fails must not stop the loading of a query, so the source is then
        // treated as a table.
        objectKind_ = okTable;
    }
}

// Works out the wanted order on a list of pointers and then moves the fields of the real list into
// it. Setting no sort type and no key rule leaves the order as it was.
void TvtDatasource::OrderFields() {
    TvtMetadataFieldsList* fields = GetFieldsList();
    if (!fields) return;
    const TvtModelOptions& o = GetHost()->Options();
    const int n = fields->GetCount();
    std::vector<TvtMetadataField*> order;
    for (int i = 0; i < n; ++i) order.push_back(fields->GetField(i));
    auto nameKey = [](const TvtMetadataField* f) {
        return UpperAscii(f->AltName.empty() ? f->GetNameStrNotQuoted() : f->AltName);
    };
    if (o.FieldsSortType == TvtFieldsSortType::Name) {
        // Stable, so fields with equal keys keep the order they had before. The same holds for the
        // sort by description, where equal descriptions are first compared by name.
        std::stable_sort(order.begin(), order.end(),
                         [&](const TvtMetadataField* a, const TvtMetadataField* b) { return nameKey(a) < nameKey(b); });
    } else if (o.FieldsSortType == TvtFieldsSortType::Description) {
        std::stable_sort(order.begin(), order.end(), [&](const TvtMetadataField* a, const TvtMetadataField* b) {
            const std::string da = UpperAscii(o.ShowLongDescription ? a->LongDescription : a->ShortDescription);
            const std::string db = UpperAscii(o.ShowLongDescription ? b->LongDescription : b->ShortDescription);
            return da != db ? da < db : nameKey(a) < nameKey(b);
        });
    }
    // Done after the sort: keys move to the front, and both the keys and the other fields keep
    // their sorted order among themselves.
    if (o.KeyFieldsFirst)
        std::stable_partition(order.begin(), order.end(), [](const TvtMetadataField* f) { return f->PrimaryKey; });
    // The position is looked up again each time because earlier moves shift the rest. From C, A, B
    // the first step moves A from 1 to 0, giving A, C, B; the second moves B from 2 to 1; the
    // third finds C in place.
    for (int target = 0; target < n; ++target) {
        const int from = fields->IndexOf(order[static_cast<size_t>(target)]);
        if (from != target) fields->Move(from, target);
    }
    // The host comes last and can still change the sorted list.
    GetHost()->CustomizeDatasourceFieldsList(this, fields);
}

// Binds the source again, for example after a change of provider: the node is detached, its names
// are resolved in the present scope, and order and window follow. Without a provider the old
// binding stays.
void TvtDatasource::RefreshAST() {
    if (!sourceNode_ || !GetContext()->GetSyntaxProvider() || IsDestroying()) return;
    sourceNode_->DetachAll(true);
    PrepareNode(*sourceNode_, false);
    OrderFields();
    FieldsListChanged();
}

// The check marks are worked out after the window has its new list, because they refer to the
// fields in it.
void TvtDatasource::FieldsListChanged() {
    if (IsDestroying()) return;
    if (IvtDatasourceControl* w = GetWindow()) {
        w->FillFields(GetContext(), GetFieldsList());
        w->AutoSizeHeight();
        UpdateCheckedFields();
    }
}

void TvtDatasource::ProviderChanged() {
    RefreshAST();
    if (IvtDatasourceControl* w = GetWindow()) w->AutoSizeHeight();
}

// Derives the checked fields from the select list, which alone decides. A null entry in
// checkedFields_ stands for the all-columns row; other entries are fields of this source.
void TvtDatasource::UpdateCheckedFields() {
    if (!sourceNode_) return;
    checkedFields_.clear();
    TvtUnionSubQuery* part = GetUnionSubQuery();
    TvtSelectList* list = part ? part->GetSelectList() : nullptr;
    if (list) {
        // Only the rows of this source can decide: gather them once.
        std::vector<TvtSelectItem*> rows;
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetItem(i)->GetColumnSource() == sourceNode_.get()) rows.push_back(list->GetItem(i));
        TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
        if (!p || p->SupportsAllColumnsItem()) {
            for (TvtSelectItem* row : rows) {
                // A row of this source without a column name is the all-columns row. The first
                // such row decides, and the search ends there even if it is not selected. Without
                // a provider the row counts as supported.
                if (row->GetColumnName()) continue;
                if (row->IsSelected()) checkedFields_.push_back(nullptr);
                break;
            }
        }
        TvtMetadataFieldsList& fields = sourceNode_->GetFields();
        for (int f = 0; f < fields.GetCount() && !rows.empty(); ++f) {
            TvtMetadataField* field = fields.GetField(f);
            for (TvtSelectItem* row : rows) {
                if (!row->GetColumnName() || GetContext()->CompareNames(row->GetColumnName(), &field->GetName()) != 0)
                    continue;
                // The first row found for a field decides as well: if it is not selected, a later
                // selected row for the same field does not check it.
                if (row->IsSelected()) checkedFields_.push_back(field);
                break;
            }
        }
    }
    if (IvtDatasourceControl* w = GetWindow()) {
        w->SetCheckedFields(checkedFields_);
        RefreshCaption();
    }
}

void TvtDatasource::GetCaption(std::string& text) {
    const std::string alias = GetAliasText();
    if (!alias.empty()) {
        text = alias;
        return;
    }
    TvtDatasourceBase::GetCaption(text);
}

// Three checked fields give "(3)Orders". A checked all-columns row alone gives "(*)Orders", and
// together with two fields it gives "(*2)Orders", as its null entry is taken off the count of 3.
// With nothing checked there is no prefix. The host may change the result last.
std::string TvtDatasource::GetCaptionWithChecksCount() {
    std::string text;
    GetCaption(text);
    const size_t n = checkedFields_.size();
    if (GetHost()->Options().TableChecksCountInCaption && n > 0) {
        const bool all = std::find(checkedFields_.begin(), checkedFields_.end(), nullptr) != checkedFields_.end();
        if (!all)
            text = "(" + std::to_string(n) + ")" + text;
        else if (n == 1)
            text = "(*)" + text;
        else
            text = "(*" + std::to_string(n - 1) + ")" + text;
    }
    if (GetUnionSubQuery()) GetHost()->CustomizeDatasourceCaption(GetUnionSubQuery(), this, text);
    return text;
}

void TvtDatasource::RefreshCaption() { SetCaption(GetCaptionWithChecksCount()); }

void TvtDatasource::SetCaption(const std::string& text) {
    // Kept in the object too, so the caption is known while there is no window.
    caption_ = text;
    if (IvtDatasourceControl* w = GetWindow()) w->SetCaption(text);
}

void TvtDatasource::Changed() {
    // The owner is marked first; then the caption is rebuilt, because without an alias it may be
    // made from the SQL text that has just changed.
    TvtDatasourceBase::Changed();
    RefreshCaption();
}

// Needs a union part. Rows that exist are reused and just selected, so their other settings stay;
// a field without a row gets one. The scope on the list turns the many edits into one update.
void TvtDatasource::CheckAll() {
    TvtSelectList* list = GetUnionSubQuery()->GetSelectList();
    TvtUpdateScope scope(list);
    TvtMetadataFieldsList* fields = GetFieldsList();
    if (!fields) return;
    for (int i = 0; i < fields->GetCount(); ++i) {
        const std::string name = fields->GetField(i)->GetNameStr();
        TvtSelectItem* row = list->FindField(this, name);
        if (!row) row = list->AddField(this, name);
        row->SetSelected(true);
    }
}

void TvtDatasource::UncheckAll() {
    TvtSelectList* list = GetUnionSubQuery()->GetSelectList();
    TvtUpdateScope scope(list);
    TvtMetadataFieldsList* fields = GetFieldsList();
    if (!fields) return;
    // The rows are removed through RemoveField, not merely switched off as unselected here.
    for (int i = 0; i < fields->GetCount(); ++i) list->RemoveField(this, fields->GetField(i)->GetNameStr());
}

TvtMenuModel* TvtDatasource::GetPopupMenu(IvtControl* control) {
    // The host has a single popup menu that is used for each request, so it is emptied first. The
    // items hold a pointer to this object, and the host gets the last word before the menu is
    // returned.
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    m.Add({vtQBLocalizedString("vtQBCheckAll", "Check all"), "", true, false, false, this, [this] { CheckAll(); }, {}});
    m.Add({vtQBLocalizedString("vtQBUncheckAll", "Uncheck all"), "", true, false, false, this, [this] { UncheckAll(); },
           {}});
    m.Add({"-", "", true, false, false, this, nullptr, {}});
    m.Add({vtQBLocalizedString("vtQBRemove", "Remove"), "", true, false, false, this, [this] { Remove(); }, {}});
    m.Add({vtQBLocalizedString("vtQBEdit", "Properties..."), "", true, false, true, this, [this] { ShowProperties(); },
           {}});
    m.Add({vtQBLocalizedString("vtQBAftofitHeight", "Autofit Object Height"), "", true, false, false, this,
           [this] {
               if (IvtDatasourceControl* w = GetWindow()) w->AutoSizeHeight();
           },
           {}});
    GetHost()->ValidatePopupMenu(this, control);
    return &m;
}

void TvtDatasource::WriteLayout(TXMLNode& parent, TSQLBuilder& builder) {
    TXMLNode* e = parent.AddChild("DataSource", "", false);
    // The SQL text serves as the key by which ReadLayout finds the element again.
    e->AddAttribute("SQL", GetSQLText(builder));
    e->AddAttribute("X", std::to_string(GetLeft()));
    e->AddAttribute("Y", std::to_string(GetTop()));
    e->AddAttribute("Height", std::to_string(GetHeight()));
    e->AddAttribute("Width", std::to_string(GetWidth()));
}

// Takes the first element whose SQL text equals that of this datasource. The builder must be set
// up like the one used for writing, or the texts differ and the position is left alone.
void TvtDatasource::ReadLayout(const TXMLNode& element, TSQLBuilder& builder) {
    const std::string own = GetSQLText(builder);
    for (int i = 0; i < element.ChildCount(); ++i) {
        const TXMLNode* c = element.GetChild(i);
        if (c->Name() != "DataSource") continue;
        const std::string* sql = c->FindAttribute("SQL");
        if (!sql || *sql != own) continue;
        // A missing attribute, or one that does not start with a number or is out of range, keeps
        // the present value: with X="abc" the window stays where it is sideways and still takes Y
        // from the element.
        auto number = [&](const char* name, int fallback) {
            const std::string* v = c->FindAttribute(name);
            if (!v) return fallback;
            try {
                return std::stoi(*v);
            } catch (const std::exception&) {
                return fallback;
            }
        };
        SetLeft(number("X", GetLeft()));
        SetTop(number("Y", GetTop()));
        SetHeight(number("Height", GetHeight()));
        SetWidth(number("Width", GetWidth()));
        return;
    }
}

// ---- TvtDataSourceObject

TSQLDatabaseObject* TvtDataSourceObject::GetObjectName() const {
    auto* o = dynamic_cast<TSQLFromObject*>(sourceNode_.get());
    return o ? o->GetName() : nullptr;
}

// Picks the first caption that fits: alias with the object in brackets, the SQL text when
// alternative names are in use, the metadata name with its prefix, and last the name as it was
// written.
void TvtDataSourceObject::GetCaption(std::string& text) {
    TSQLDatabaseObject* name = GetObjectName();
    if (!name) {
        TvtDatasource::GetCaption(text);
        return;
    }
    TvtBaseSQLContext* c = GetContext();
    const std::string alias = GetAliasText();
    if (!alias.empty()) {
        text = alias + " (" + sourceNode_->GetObjectSQL(c->SQLBuilderDefault()) + ")";
        return;
    }
    if (TvtMetadataObject* object = GetMetadataObject()) {
        if (GetHost()->Options().UseAltNames && !object->GetAltName().empty()) {
            text = sourceNode_->GetObjectSQL(c->SQLBuilderDefault());
            return;
        }
        text = object->GetObjectName();
        std::unique_ptr<TSQLQualifiedName> prefix = object->BuildQualifiedName(true, true, c->SQLBuilderDefault().GetObjectPrefixSkipping(), false);
        // An empty prefix adds nothing, so no empty brackets appear after the name.
        if (!IsQualifiedNameEmpty(prefix.get())) text += " (" + prefix->GetUnquotedText() + ")";
        return;
    }
    if (name->GetCount() < 2) {
        text = name->GetUnquotedText();
        return;
    }
    // Works on a clone, since taking a part out would shorten the name in the query itself. A
    // written name of dbo.Orders becomes "Orders (dbo)".
    auto copy = name->Clone(c);
    auto last = copy->ExtractNamePart();
    text = static_cast<TastToken*>(last.get())->GetText() + " (" + copy->GetUnquotedText() + ")";
}

// ---- TvtDataSourceQuery

TvtSubQuery* TvtDataSourceQuery::GetSubQuery() const { return proxy_ ? proxy_->GetSubQuery() : nullptr; }

bool TvtDataSourceQuery::LoadFromNode(std::unique_ptr<TSQLFromSource> node) {
    TvtUpdateScope scope(this);
    // Keeps Changed from binding the fields while the node is still being loaded. The reset object
    // is declared after the scope and so goes first: the flag is already off when the scope closes
    // and the pending pass runs.
    loading_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{loading_};
    const bool joined = TvtDatasource::LoadFromNode(std::move(node));
    // The base load has put a proxy in place of the statement. It is remembered here without
    // ownership; the FROM node keeps it.
    if (auto* q = dynamic_cast<TSQLFromQuery*>(sourceNode_.get()))
        proxy_ = dynamic_cast<TvtSubSelectStatementProxy*>(q->Statement.Get());
    if (TvtSubQuery* sub = GetSubQuery()) sub->SetCaption(GetAliasText());
    return joined;
}

void TvtDataSourceQuery::SetAliasText(const std::string& text) {
    TvtDatasource::SetAliasText(text);
    if (TvtSubQuery* sub = GetSubQuery()) sub->SetCaption(text);
}

void TvtDataSourceQuery::SwitchToDerivedTable() {
    if (TvtSubQuery* sub = GetSubQuery()) GetHost()->SetActiveSubQuery(sub);
}

// Brings the field list in line with the sub-query's present columns, then passes the change on.
// It needs the proxy out of the way for a moment, because binding works on a real statement.
void TvtDataSourceQuery::Changed() {
    auto* q = dynamic_cast<TSQLFromQuery*>(sourceNode_.get());
    if (!loading_ && !IsDestroying() && q && proxy_) {
        // The result fields follow the sub-query: bind a copy of its
        // statement in the proxy's place, then put the proxy back.
        std::unique_ptr<TSQLSubSelectStatement> proxy = q->Statement.Release();
        try {
            if (TvtSubQuery* sub = GetSubQuery()) {
                std::unique_ptr<TastNode> copy = sub->GetASTCopy();
                q->Statement.Set(std::unique_ptr<TSQLSubSelectStatement>(
                    static_cast<TSQLSubSelectStatement*>(copy.release())));
                q->DetachAll(true);
                // The sub-query's columns may have changed in number or name, so the source is
                // bound again and the fields are put back in their display order.
                PrepareNode(*q, false);
                OrderFields();
            }
        } catch (...) {
            q->Statement.Set(std::move(proxy));
            throw;
        }
        q->Statement.Set(std::move(proxy));
        // A tree cached while the copy stood in the proxy's place would be out of date, so the
        // next request builds a new one.
        FreeCachedAST();
        FieldsListChanged();
    }
    TvtDatasource::Changed();
}

TvtMenuModel* TvtDataSourceQuery::GetPopupMenu(IvtControl* control) {
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    m.Add({vtQBLocalizedString("vtQBSwitchToDerivedTable", "Switch to derived table"), "", true, false, false, this,
           [this] { SwitchToDerivedTable(); }, {}});
    m.Add({vtQBLocalizedString("vtQBRemove", "Remove"), "", true, false, false, this, [this] { Remove(); }, {}});
    m.Add({vtQBLocalizedString("vtQBEdit", "Properties..."), "", true, false, true, this, [this] { ShowProperties(); },
           {}});
    m.Add({vtQBLocalizedString("vtQBAftofitHeight", "Autofit Object Height"), "", true, false, false, this,
           [this] {
               if (IvtDatasourceControl* w = GetWindow()) w->AutoSizeHeight();
           },
           {}});
    GetHost()->ValidatePopupMenu(this, control);
    return &m;
}

// ---- TvtDatasourceGroup

TvtDatasourceGroup::TvtDatasourceGroup(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host,
                                       TvtDatasourceGroup* group)
    : TvtDatasourceBase(owner, host, group) {}

int TvtDatasourceGroup::IndexOfMember(const TvtDatasourceBase* member) const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i] == member) return static_cast<int>(i);
    return -1;
}

void TvtDatasourceGroup::InsertMember(int index, TvtDatasourceBase* member) {
    // Positions outside the list are pulled to its ends: 9 in a group of three appends, -1 inserts
    // at the front.
    members_.insert(members_.begin() + std::clamp(index, 0, GetDatasourceCount()), member);
}

void TvtDatasourceGroup::ExtractMember(TvtDatasourceBase* member) { EraseValue(members_, member); }

// Takes the members out of the group node and makes a model object for each, leaving an empty node
// that BuildAST refills. The node must be a group node, as the cast is not checked. True means
// that a join was found at this level or below.
bool TvtDatasourceGroup::LoadFromNode(std::unique_ptr<TSQLFromSource> node) {
    TvtUpdateScope scope(this);
    bool joined = TvtDatasourceBase::LoadFromNode(std::move(node));
    auto* from = static_cast<TSQLFromGroup*>(sourceNode_.get());
    TvtDatasourceGroup* root = GetRootGroup();
    // Datasources of nested groups, and the groups too, are owned by the root group; members_
    // alone shows the nesting. Freeing a nested group therefore does not delete its members
    // through ownership.
    TvtQueryBuilderControlOwner* owner = root;
    while (from->GetCount() > 0) {
        std::unique_ptr<TSQLFromSource> source = from->ExtractAt(0);
        TvtDatasourceBase* member;
        if (dynamic_cast<TSQLFromGroup*>(source.get()))
            member = Make<TvtDatasourceGroup>(root, GetHost(), this);
        else if (dynamic_cast<TSQLFromObject*>(source.get()))
            member = Make<TvtDataSourceObject>(owner, GetHost(), this);
        else if (dynamic_cast<TSQLFromQuery*>(source.get()))
            member = Make<TvtDataSourceQuery>(owner, GetHost(), this);
        else
            member = Make<TvtDatasource>(owner, GetHost(), this);
        if (member->LoadFromNode(std::move(source))) joined = true;
        if (ControlsCreated() && member->ControlsCreated() == false) member->CreateControls();
    }
    return joined;
}

// A group without members writes nothing, and the union part then has no FROM clause. A nested
// group also keeps its own join to its neighbours, the root group has none, and a group that was
// never loaded starts from a new node.
std::unique_ptr<TastNode> TvtDatasourceGroup::BuildAST() {
    if (members_.empty()) return nullptr;
    std::unique_ptr<TSQLFromGroup> group;
    if (sourceNode_ && GetParentGroup())
        group.reset(static_cast<TSQLFromGroup*>(BuildJoinedSourceCopy(this, *sourceNode_).release()));
    else if (sourceNode_)
        group = sourceNode_->CloneAs<TSQLFromGroup>(GetContext());
    else
        group = TSQLFromGroup::Create(GetContext());
    for (TvtDatasourceBase* m : members_) {
        std::unique_ptr<TastNode> copy = m->GetASTCopy();
        if (copy) group->Add(std::unique_ptr<TSQLFromSource>(static_cast<TSQLFromSource*>(copy.release())));
    }
    return group;
}

void TvtDatasourceGroup::UpdateCheckedFields() {
    // Walks a copy, so a change to the member list during the call does not upset the loop.
    for (TvtDatasourceBase* m : std::vector<TvtDatasourceBase*>(members_)) m->UpdateCheckedFields();
}

void TvtDatasourceGroup::CollectDatasources(std::vector<TvtDatasource*>& list) {
    // Nested groups are entered where they stand, so the result follows the order of the FROM
    // clause.
    for (TvtDatasourceBase* m : members_) m->CollectDatasources(list);
}

bool TvtDatasourceGroup::Contains(const TvtDatasourceBase* object, bool recursive) const {
    // A group counts as containing itself, also when the search is not recursive.
    if (object == this) return true;
    for (TvtDatasourceBase* m : members_) {
        if (m == object) return true;
        if (recursive && m->Contains(object, true)) return true;
    }
    return false;
}

void TvtDatasourceGroup::WriteLayout(TXMLNode& parent, TSQLBuilder& builder) {
    for (TvtDatasourceBase* m : members_) m->WriteLayout(parent, builder);
}

void TvtDatasourceGroup::ReadLayout(const TXMLNode& element, TSQLBuilder& builder) {
    for (TvtDatasourceBase* m : members_) m->ReadLayout(element, builder);
}

// ===================================================================== queries

TvtQueryBase::TvtQueryBase(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host)
    : TvtQueryBuilderControlOwner(owner, owner, host) {
    // A sub-query names itself once it is one (its constructor runs later).
    if (auto* parent = dynamic_cast<TvtQueryBase*>(GetParent())) subQuery_ = parent->GetSubQuery();
}

// Takes the object out of its group directly, without SetOwnerGroup, which would attach it anew
// and run the update steps for a dying object. The group is marked only if it lives on.
void TvtQueryBase::Destroying() {
    if (ownerGroup_) {
        EraseValue(ownerGroup_->members_, this);
        if (!ownerGroup_->IsDestroying()) ownerGroup_->SetModified();
        ownerGroup_ = nullptr;
    }
    operatorNode_.reset();
}

// The node holds the set operator that joins this query to the one before it, together with the
// emptied body used as a template by BuildAST.
void TvtQueryBase::SetOperatorNode(std::unique_ptr<TSQLSubQueryExpression> node) {
    operatorNode_ = std::move(node);
    if (operatorNode_) operatorNode_->ModelLink = this;
    if (ControlsCreated()) UpdateOperatorControl();
}

std::string TvtQueryBase::GetOperatorSQL() const {
    return operatorNode_ ? operatorNode_->GetOperatorSQL(GetContext()->SQLBuilderDefault()) : std::string();
}

void TvtQueryBase::UpdateOperatorControl() {
    IvtControl* control = GetOperatorControl();
    if (!control) return;
    // The operator stands between two members, so the first one in a group shows none.
    const bool visible = operatorNode_ && ownerGroup_ && ownerGroup_->IndexOfMember(this) > 0;
    control->SetVisible(visible);
    if (!visible) return;
    if (auto* op = dynamic_cast<IvtUnionOperatorControl*>(control)) {
        op->SetOperatorText(GetOperatorText());
        op->SetAll(GetAllFlag());
    }
}

// Splits the text into keyword and flag: "UNION ALL" is stored as "UNION" with the ALL flag on.
// The scope makes one change of the two steps.
void TvtQueryBase::SetUnionOperator(const std::string& text) {
    if (SameTextNoCase(text, GetOperatorSQL())) return;
    const bool all = UpperAscii(text).find(" ALL") != std::string::npos;
    TvtUpdateScope scope(this);
    SetOperatorKeyword(StripAll(text));
    SetAllFlag(all);
}

void TvtQueryBase::SetOperatorKeyword(const std::string& text) {
    if (!operatorNode_ || SameTextNoCase(text, GetOperatorText())) return;
    TvtUpdateScope scope(this);
    // ALL must not stay in the keyword, because the flag holds it separately and it would
    // otherwise be recorded in two places.
    operatorNode_->SetOperator = StripAll(text);
    SetModified();
    if (ControlsCreated()) UpdateOperatorControl();
}

void TvtQueryBase::SetAllFlag(bool flag) {
    if (!operatorNode_) return;
    TvtUpdateScope scope(this);
    operatorNode_->All = flag;
    SetModified();
    if (ControlsCreated()) UpdateOperatorControl();
}

// Moves a query between bracket groups; null detaches it. Ownership stays with the sub-query. The
// new member goes to the end of the group, so callers that want another place call MoveMember
// afterwards.
void TvtQueryBase::SetOwnerGroup(TvtQueryBase* object, TvtUnionGroup* group) {
    if (object->ownerGroup_ == group) return;
    if (TvtUnionGroup* old = object->ownerGroup_) {
        EraseValue(old->members_, object);
        if (!old->IsDestroying()) old->SetModified();
    }
    object->ownerGroup_ = group;
    // Changes must now be applied through the new group, as its tree contains this query.
    object->SetUpdateParent(group);
    if (group) {
        group->members_.push_back(object);
        group->MembersMoved();
    }
    // The order of the parts may differ after the move, so the list kept by the sub-query is put
    // in order again.
    if (TvtSubQuery* sub = object->GetSubQuery()) sub->RenumberUnionSubQueries();
}

// The target must be in a group. From another group the object lands just behind the target: next
// to A in A, B it is appended as A, B, X and moved to 1, giving A, X, B. Within the same group it
// takes the target's index: A moved next to C in A, B, C gives B, C, A.
int TvtQueryBase::MoveQueryNextTo(TvtQueryBase* target, TvtQueryBase* object) {
    TvtUnionGroup* group = target->ownerGroup_;
    int offset = 0;
    if (object->ownerGroup_ != group) {
        SetOwnerGroup(object, group);
        offset = 1;
    }
    const int to = std::min(group->IndexOfMember(target) + offset, group->GetCount() - 1);
    group->MoveMember(group->IndexOfMember(object), to);
    target->SetModified();
    return group->IndexOfMember(object);
}

// Unlike MoveQueryNextTo, this uses the target's index in both cases, so an object from another
// group lands before it: X moved onto A in A, B gives X, A, B.
int TvtQueryBase::MoveQueryToPosition(TvtQueryBase* target, TvtQueryBase* object) {
    TvtUnionGroup* group = target->ownerGroup_;
    if (object->ownerGroup_ != group) SetOwnerGroup(object, group);
    group->MoveMember(group->IndexOfMember(object), group->IndexOfMember(target));
    target->SetModified();
    return group->IndexOfMember(object);
}

// ---- TvtUnionSubQuery

TvtUnionSubQuery::TvtUnionSubQuery(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host)
    : TvtQueryBase(owner, host) {
    GetContext()->ProviderChangedEvent().AddHandler(
        TvtNotifyMethod::Of<TvtUnionSubQuery, &TvtUnionSubQuery::ProviderChanged>(this));
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    // Without a provider, join syntax is assumed.
    joinSyntax_ = !p || p->UsesJoinSyntax();
    group_ = Make<TvtDatasourceGroup>(this, host, nullptr);
    // The root group is created without a parent group and so has no update parent. It is set
    // here, otherwise changes of datasources would not be applied before the part is.
    group_->SetUpdateParent(this);
    selectList_ = Make<TvtSelectList>(this, host);
    if (TvtSubQuery* sub = GetSubQuery()) {
        // The first part made for a sub-query becomes the active one.
        if (!sub->GetActiveUnionSubQuery()) sub->SetActiveUnionSubQuery(this);
        sub->RegisterUnionSubQuery(this);
    }
}

void TvtUnionSubQuery::Destroying() {
    GetContext()->ProviderChangedEvent().RemoveHandler(
        -1, TvtNotifyMethod::Of<TvtUnionSubQuery, &TvtUnionSubQuery::ProviderChanged>(this));
    TvtSubQuery* sub = GetSubQuery();
    if (sub && !sub->IsDestroying()) {
        if (sub->GetActiveUnionSubQuery() == this) {
            const auto& parts = sub->GetUnionSubQueries();
            TvtUnionSubQuery* next = nullptr;
            if (parts.size() > 1) {
                const auto it = std::find(parts.begin(), parts.end(), this);
                // The active place goes to the next part, or to the one before if this is the
                // last: of P1, P2, P3, removing P2 activates P3 and removing P3 activates P2. The
                // neighbour is looked up before this part is taken off the list, and the size
                // check makes sure that there is one.
                if (it != parts.end()) next = it + 1 != parts.end() ? *(it + 1) : *(it - 1);
            }
            sub->SetActiveUnionSubQuery(next);
        }
        sub->UnregisterUnionSubQuery(this);
    }
    TvtQueryBase::Destroying();
}

void TvtUnionSubQuery::ProviderChanged(void*) {
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    joinSyntax_ = !p || p->UsesJoinSyntax();
}

std::unique_ptr<IvtControl> TvtUnionSubQuery::CreateControl(int index) {
    // The numbers are fixed: SetActiveUnionSubQuery fetches page 0 and button 1 by index.
    switch (index) {
        case 0: return MakeControl(TvtControlKind::UnionPartPage);
        case 1: return MakeControl(TvtControlKind::UnionButton);
        case 2: return MakeControl(TvtControlKind::UnionOperator);
        default: return nullptr;
    }
}

std::vector<TvtDatasource*> TvtUnionSubQuery::GetDatasources() const {
    std::vector<TvtDatasource*> list;
    group_->CollectDatasources(list);
    return list;
}

// Distributes the clauses of a SELECT over the datasource group and the select list. They are
// taken out of the node, which stays behind as an empty template; the plain pointer remains valid
// because this object owns the node from the next line on.
void TvtUnionSubQuery::LoadFromNode(std::unique_ptr<TSQLSubQuerySelectExpression> node) {
    TSQLSubQuerySelectExpression* select = node.get();
    SetOperatorNode(std::move(node));
    TvtUpdateScope scope(this);
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    joinSyntax_ = !p || p->UsesJoinSyntax();
    if (select->From) {
        std::unique_ptr<TSQLFromClause> from = select->From.Release();
        // FROM is loaded first, since the select items and conditions refer to its sources.
        const bool joined = group_->LoadFromNode(std::move(from));
        selectList_->LoadSelectItems(select->SelectList.Release(), true);
        const bool fromWhere = GetHost()->Options().LoadJoinsFromWhereClause;
        // With written joins in a dialect that knows them, links come from the join conditions
        // first. Conditions in WHERE that link two sources are taken out as well if the option
        // asks for it.
        if (p && p->UsesJoinSyntax() && joined) {
            group_->CreateLinksFromJoinConditions();
            joinSyntax_ = true;
            if (fromWhere) {
                bool found = false;
                select->Where.Set(group_->LoadJoinsFromWhere(select->Where.Release(), found));
            }
        } else if (p) {
            bool found = false;
            if (fromWhere) select->Where.Set(group_->LoadJoinsFromWhere(select->Where.Release(), found));
            // For dialects that can also mark outer joins in WHERE, the style found is kept: a
            // link read from WHERE turns join syntax off, and with none found it stays on.
            if (p->UsesJoinSyntax() && (p->WhereOuterJoinOracleStyle() || p->WhereOuterJoinMSStyle()))
                joinSyntax_ = !found;
            else
                joinSyntax_ = p->UsesJoinSyntax();
        }
    } else {
        selectList_->LoadSelectItems(select->SelectList.Release(), true);
    }
    selectList_->ResetConditionsTypes();
    selectList_->LoadGroupBy(select->GroupBy.Release(), true);
    // WHERE holds what LoadJoinsFromWhere has left over, so a condition that became a link is not
    // loaded a second time as a row condition.
    if (select->Where) selectList_->LoadConditions(select->Where.Release(), TvtSelectItem::ctWhere, true);
    if (select->Having) selectList_->LoadConditions(select->Having.Release(), TvtSelectItem::ctHaving, true);
    // Runs after the items, GROUP BY and conditions are loaded, because it works on the finished
    // rows.
    selectList_->SplitAggregates();
    SetModified();
}

// Clones the emptied SELECT and fills in the clauses from the model. ORDER BY is not written here;
// TvtSubQuery::BuildAST places it, as its position depends on the number of parts.
std::unique_ptr<TastNode> TvtUnionSubQuery::BuildAST() {
    TSQLSubQuerySelectExpression* node = GetSelectNode();
    if (!node) return nullptr;
    auto select = node->CloneAs<TSQLSubQuerySelectExpression>(GetContext());
    std::unique_ptr<TastNode> items = selectList_->GetASTCopy();
    select->SelectList.Set(std::unique_ptr<TSQLSelectItems>(static_cast<TSQLSelectItems*>(items.release())));
    if (std::unique_ptr<TastNode> from = group_->GetASTCopy()) {
        if (dynamic_cast<TSQLFromClause*>(from.get())) {
            select->From.Set(std::unique_ptr<TSQLFromClause>(static_cast<TSQLFromClause*>(from.release())));
        } else {
            // A group that was never loaded yields a plain group node, so its members are moved
            // into a new FROM clause.
            auto* group = static_cast<TSQLFromGroup*>(from.get());
            auto clause = TastNodeBase::New<TSQLFromClause>(GetContext());
            while (group->GetCount() > 0) clause->Add(group->ExtractAt(0));
            select->From.Set(std::move(clause));
        }
    }
    // Links that belong in WHERE are combined with the row conditions.
    select->Where.Set(group_->AddWhereLinks(selectList_->BuildConditions(TvtSelectItem::ctWhere)));
    select->GroupBy.Set(selectList_->BuildGroupBy());
    select->Having.Set(selectList_->BuildConditions(TvtSelectItem::ctHaving));
    return select;
}

std::unique_ptr<TSQLSubQuerySelectExpression> TvtUnionSubQuery::GetSelectExpressionCopy() {
    std::unique_ptr<TastNode> copy = GetASTCopy();
    return std::unique_ptr<TSQLSubQuerySelectExpression>(static_cast<TSQLSubQuerySelectExpression*>(copy.release()));
}

void TvtUnionSubQuery::CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) {
    if (includeSources) {
        // Goes backwards and inserts at the front, so the sources keep their FROM order. Outer
        // parts do the same later in the climb, and their sources land before these: own A, B and
        // an outer X give X, A, B.
        const std::vector<TvtDatasource*> list = GetDatasources();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if ((*it)->GetSourceNode()) sources.insert(sources.begin(), (*it)->GetSourceNode());
    }
    TvtQueryBase::CollectScope(ctes, sources, includeSources);
}

// Returns null when the part is in no group. AddUnionSubQuery throws if the dialect allows no
// further part, and then the active part stays as it was.
TvtUnionSubQuery* TvtUnionSubQuery::AddNewUnionSubQuery() {
    TvtUnionGroup* group = GetOwnerGroup();
    if (!group) return nullptr;
    TvtUpdateScope scope(group);
    TvtUnionSubQuery* part = group->AddUnionSubQuery();
    if (part && GetSubQuery()) GetSubQuery()->SetActiveUnionSubQuery(part);
    return part;
}

TvtUnionSubQuery* TvtUnionSubQuery::CopyToNewUnionSubQuery() {
    TvtUnionGroup* group = GetOwnerGroup();
    if (!group) return nullptr;
    TvtUpdateScope scope(group);
    TvtUnionSubQuery* part = group->AddUnionSubQuery();
    if (!part) return nullptr;
    std::unique_ptr<TSQLSubQuerySelectExpression> copy = GetSelectExpressionCopy();
    // The copy is still bound to the sources of this part. It is detached and its names are
    // resolved again, so that it refers to its own FROM clause.
    copy->DetachAll(true);
    {
        TvtCteList ctes;
        TvtSourceList sources;
        CollectScope(ctes, sources, false);
        RunPrepareAndFixup(*copy, ctes, sources);
    }
    // LoadFromNode replaces the new part's operator node, and the copy carries the operator of
    // this part. The new part's own operator and ALL flag are therefore copied over first.
    copy->SetOperator = part->GetOperatorText();
    copy->All = part->GetAllFlag();
    part->LoadFromNode(std::move(copy));
    // The copied windows stand where those of this part stand.
    TSQLBuilderFast builder;
    // One builder serves for writing and reading, since positions are matched by SQL text. Virtual
    // fields and objects are left unexpanded on both sides.
    builder.Assign(GetContext()->SQLBuilderServer());
    builder.SetExpandVirtualFields(false);
    builder.SetExpandVirtualObjects(false);
    TXMLNode root("root", "", false, nullptr);
    WriteLayout(root, builder);
    // WriteLayout has put one element for the whole part under the root, and its children are the
    // datasources that ReadLayout goes through.
    if (root.ChildCount() > 0) part->ReadLayout(*root.GetChild(0), builder);
    if (GetSubQuery()) GetSubQuery()->SetActiveUnionSubQuery(part);
    return part;
}

void TvtUnionSubQuery::WriteLayout(TXMLNode& parent, TSQLBuilder& builder) {
    TXMLNode* e = parent.AddChild("UnionSubQuery", "", false);
    group_->WriteLayout(*e, builder);
}

void TvtUnionSubQuery::ReadLayout(const TXMLNode& element, TSQLBuilder& builder) { group_->ReadLayout(element, builder); }

// Puts a new group in the place of this part and moves the part into it: B in A, B, C gives A,
// (B), C. AddUnionGroup throws where brackets are not supported, before anything has been moved.
void TvtUnionSubQuery::EncloseInBrackets() {
    TvtUnionGroup* owner = GetOwnerGroup();
    if (!owner) return;
    TvtUpdateScope scope(this);
    // Taken before the group is added, and used as the group's target position.
    const int index = owner->IndexOfMember(this);
    TvtUnionGroup* group = owner->AddUnionGroup();
    owner->MoveMember(owner->IndexOfMember(group), index);
    SetOwnerGroup(this, group);
}

// A neighbouring group is entered at its near end, a plain neighbour changes places, and the last
// member of a nested group steps out of it. A, (B, C) becomes (A, B, C); moved right from the end
// of (A, B), B lands behind the bracket.
void TvtUnionSubQuery::MoveRight() {
    TvtUnionGroup* group = GetOwnerGroup();
    if (!group) return;
    const int i = group->IndexOfMember(this), n = group->GetCount();
    if (i < n - 1) {
        if (auto* next = dynamic_cast<TvtUnionGroup*>(group->GetItem(i + 1))) {
            next->IncludePreceding(this);
        } else {
            TvtUpdateScope scope(group);
            group->MoveMember(i, i + 1);
            // Needed here because MoveMember does not reorder the sub-query's part list; the group
            // methods used in the other branches do it themselves.
            if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
        }
    } else if (group->GetOwnerGroup()) {
        group->ReleaseTrailing(this);
    }
}

// Mirror of MoveRight, with the first member of a nested group stepping out in front of the
// bracket.
void TvtUnionSubQuery::MoveLeft() {
    TvtUnionGroup* group = GetOwnerGroup();
    if (!group) return;
    const int i = group->IndexOfMember(this);
    if (i > 0) {
        if (auto* previous = dynamic_cast<TvtUnionGroup*>(group->GetItem(i - 1))) {
            previous->IncludeFollowing(this);
        } else {
            TvtUpdateScope scope(group);
            group->MoveMember(i, i - 1);
            if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
        }
    } else if (group->GetOwnerGroup()) {
        group->ReleaseLeading(this);
    }
}

void TvtUnionSubQuery::AddUnionMenuItems(std::vector<TvtMenuItem>& items) {
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    TvtSubQuery* sub = GetSubQuery();
    // Dialects may allow unions and brackets in a main query but not in a nested one, so the two
    // cases are asked separately. Without a provider the items are shown but disabled.
    const bool nested = sub && sub->IsNested();
    const bool unions = p && (nested ? p->SupportsUnionsInSubQueries() : p->SupportsUnions());
    const bool brackets = p && (nested ? p->SupportsUnionBracketsInSubQueries() : p->SupportsUnionBrackets());
    items.push_back({vtQBLocalizedString("vtQBNewUnionSubQuery", "New Union Sub-Query"), "", unions, false, false, this,
                     [this] { AddNewUnionSubQuery(); }, {}});
    items.push_back({vtQBLocalizedString("vtQBCopyToNewUnionSubQuery", "Copy Union Sub-Query"), "", unions, false,
                     false, this, [this] { CopyToNewUnionSubQuery(); }, {}});
    items.push_back({vtQBLocalizedString("vtQBEncloseInBrackets", "Enclose In Brackets"), "", brackets, false, false,
                     this, [this] { EncloseInBrackets(); }, {}});
    // The last part cannot be removed through the menu, as the query would have no SELECT left.
    items.push_back({vtQBLocalizedString("vtQBRemove", "Remove"), "", sub && sub->GetUnionSubQueries().size() > 1,
                     false, false, this, [this] { Free(this); }, {}});
}

TvtMenuModel* TvtUnionSubQuery::GetPopupMenu(IvtControl* control) {
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    TvtUnionGroup* group = GetOwnerGroup();
    const bool nestedGroup = group && group->GetOwnerGroup();
    const int i = group ? group->IndexOfMember(this) : 0;
    const int n = group ? group->GetCount() : 1;
    // In a nested group a move is offered even at the edge, because there it leads out of the
    // brackets.
    m.Add({vtQBLocalizedString("vtMoveLeft", "Move Left"), "", nestedGroup || i > 0, false, false, this,
           [this] { MoveLeft(); }, {}});
    m.Add({vtQBLocalizedString("vtMoveRight", "Move Right"), "", nestedGroup || i < n - 1, false, false, this,
           [this] { MoveRight(); }, {}});
    m.Add({"-", "", true, false, false, this, nullptr, {}});
    std::vector<TvtMenuItem> items;
    AddUnionMenuItems(items);
    for (auto& item : items) m.Add(std::move(item));
    GetHost()->ValidatePopupMenu(this, control);
    return &m;
}

// ---- TvtUnionGroup

TvtUnionGroup::TvtUnionGroup(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host)
    : TvtQueryBase(owner, host) {}

void TvtUnionGroup::Destroying() {
    // Members live as children of the sub-query: those of a freed group move
    // to its owning group, or to the sub-query's root.
    const std::vector<TvtQueryBase*> members = members_;
    TvtSubQuery* sub = GetSubQuery();
    // Walks a copy, since SetOwnerGroup changes members_. Members that move are appended to the
    // end of the target group; RemoveBrackets releases them first so that they keep their place.
    for (TvtQueryBase* m : members) {
        if (m->IsDestroying()) {
            // A member already in teardown must not reach for this group later, so its pointer is
            // cleared.
            m->ownerGroup_ = nullptr;
            continue;
        }
        TvtUnionGroup* target = GetOwnerGroup();
        if (!target && sub != this) target = sub;
        if (target && !target->IsDestroying())
            SetOwnerGroup(m, target);
        else
            Free(m);
    }
    members_.clear();
    TvtQueryBase::Destroying();
}

int TvtUnionGroup::IndexOfMember(const TvtQueryBase* member) const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i] == member) return static_cast<int>(i);
    return -1;
}

void TvtUnionGroup::MoveMember(int from, int to) {
    // Bad positions are ignored, including the -1 that IndexOfMember gives for a stranger. The
    // target counts after the removal: moving 0 to 2 in A, B, C gives B, C, A.
    if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount() || from == to) return;
    TvtQueryBase* m = members_[static_cast<size_t>(from)];
    members_.erase(members_.begin() + from);
    members_.insert(members_.begin() + to, m);
    MembersMoved();
}

void TvtUnionGroup::MembersMoved() {
    // A member read as the first one has no operator text; once it stands
    // later it needs one, or the statement would lose its set operator.
    std::vector<std::string> operators;
    if (TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider()) p->GetSetOperators(operators);
    // The provider's first operator is the default, and "Union" is used when there is none to ask.
    const std::string fallback = operators.empty() ? "Union" : operators.front();
    // Starts at 1, as the first member needs no operator. An operator already present is left
    // alone.
    for (size_t i = 1; i < members_.size(); ++i)
        if (TSQLSubQueryExpression* node = members_[i]->GetOperatorNode(); node && node->SetOperator.empty()) {
            node->SetOperator = fallback;
            members_[i]->SetModified();  // its cached tree still has no operator
        }
    // A member may have become the first or ceased to be, which decides whether its operator
    // control is shown.
    for (TvtQueryBase* member : members_)
        if (member->ControlsCreated()) member->UpdateOperatorControl();
    SetModified();
}

bool TvtUnionGroup::IsMainQueryGroup() const { return this == GetHost()->GetMainQuery(); }

// The first part of a sub-query is allowed in any case. A further one makes a union and needs a
// provider that supports it for this kind of query; otherwise an exception is thrown before
// anything is created.
TvtUnionSubQuery* TvtUnionGroup::AddUnionSubQuery() {
    if (IsDestroying()) return nullptr;
    TvtSubQuery* sub = GetSubQuery();
    if (sub && !sub->GetUnionSubQueries().empty()) {
        TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
        if (!p) throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
        if (sub->IsMainQuery() && !p->SupportsUnions())
            throw Exception(vtQBLocalizedString("vtQBDialectDontSupportUnions", "The server doesn't support unions."));
        if (sub->IsNested() && !p->SupportsUnionsInSubQueries())
            throw Exception(vtQBLocalizedString("vtQBDialectDontSupportUnionsInSubQueries",
                                                "The server doesn't support unions in sub-queries."));
    }
    // The new part starts as a SELECT with an empty item list and without a FROM clause.
    auto node = TSQLSubQuerySelectExpression::Create(GetContext());
    node->SelectList.Set(TastNodeBase::New<TSQLSelectItems>(GetContext()));
    return AddUnionSubQueryFromNode(std::move(node));
}

TvtUnionGroup* TvtUnionGroup::AddUnionGroup() {
    if (IsDestroying()) return nullptr;
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (!p) throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
    if (IsMainQueryGroup()) {
        if (!p->SupportsUnionBrackets())
            throw Exception(vtQBLocalizedString("vtQBDialectDontSupportUnionsBrackets",
                                                "The server doesn't support brackets in unions."));
    } else if (!p->SupportsUnionBracketsInSubQueries()) {
        throw Exception(vtQBLocalizedString("vtQBDialectDontSupportUnionsBracketsInSubQuery",
                                            "The server doesn't support brackets in unions in sub-queries."));
    }
    auto node = TSQLSubQueryExpressions::Create(GetContext());
    return AddUnionGroupFromNode(std::move(node));
}

TvtUnionSubQuery* TvtUnionGroup::AddUnionSubQueryFromNode(std::unique_ptr<TSQLSubQuerySelectExpression> node) {
    TvtUpdateScope scope(this);
    // The sub-query owns the part no matter how deep this group is nested, so a move between
    // brackets does not touch ownership.
    TvtQueryBuilderControlOwner* owner = GetSubQuery() ? static_cast<TvtQueryBuilderControlOwner*>(GetSubQuery()) : this;
    TvtUnionSubQuery* part = Make<TvtUnionSubQuery>(owner, GetHost());
    {
        // Holds the new part locked until it has its place and its content, so no pass runs on a
        // half-filled one. Controls are made after that.
        TvtUpdateScope inner(part);
        SetOwnerGroup(part, this);
        part->LoadFromNode(std::move(node));
    }
    if (part->NeedsControls()) part->CreateControls();
    return part;
}

TvtUnionGroup* TvtUnionGroup::AddUnionGroupFromNode(std::unique_ptr<TSQLSubQueryExpressions> node) {
    TvtUpdateScope scope(this);
    TvtQueryBuilderControlOwner* owner = GetSubQuery() ? static_cast<TvtQueryBuilderControlOwner*>(GetSubQuery()) : this;
    TvtUnionGroup* group = Make<TvtUnionGroup>(owner, GetHost());
    {
        TvtUpdateScope inner(group);
        SetOwnerGroup(group, this);
        group->LoadFromNode(std::move(node));
    }
    if (group->NeedsControls()) group->CreateControls();
    return group;
}

// Empties the chain from the front and adds a part or a nested group for its members. The chain
// itself stays behind as the template for BuildAST and keeps the statement-level clauses.
void TvtUnionGroup::LoadFromNode(std::unique_ptr<TSQLSubQueryExpressions> node) {
    TSQLSubQueryExpressions* chain = node.get();
    SetOperatorNode(std::move(node));
    TvtUpdateScope scope(this);
    while (chain->GetMemberCount() > 0) {
        std::unique_ptr<TSQLSubQueryExpression> member = chain->ExtractMemberAt(0);
        if (dynamic_cast<TSQLSubQuerySelectExpression*>(member.get())) {
            AddUnionSubQueryFromNode(std::unique_ptr<TSQLSubQuerySelectExpression>(
                static_cast<TSQLSubQuerySelectExpression*>(member.release())));
        } else if (dynamic_cast<TSQLSubQueryExpressions*>(member.get())) {
            AddUnionGroupFromNode(
                std::unique_ptr<TSQLSubQueryExpressions>(static_cast<TSQLSubQueryExpressions*>(member.release())));
        }
    }
    SetModified();
}

// Clones the emptied chain and adds the members' trees in group order. A member that has nothing
// to write is left out.
std::unique_ptr<TastNode> TvtUnionGroup::BuildAST() {
    if (!operatorNode_) return nullptr;
    auto chain = operatorNode_->CloneAs<TSQLSubQueryExpressions>(GetContext());
    for (TvtQueryBase* m : members_) {
        std::unique_ptr<TastNode> copy = m->GetASTCopy();
        if (copy)
            chain->AddMember(
                std::unique_ptr<TSQLSubQueryExpression>(static_cast<TSQLSubQueryExpression*>(copy.release())));
    }
    return chain;
}

std::unique_ptr<IvtControl> TvtUnionGroup::CreateControl(int index) {
    switch (index) {
        case 0: return MakeControl(TvtControlKind::LeftBracket);
        case 1: return MakeControl(TvtControlKind::RightBracket);
        case 2: return MakeControl(TvtControlKind::UnionOperator);
        default: return nullptr;
    }
}

IvtControl* TvtUnionGroup::GetOperatorControl() const { return GetControl(2); }

void TvtUnionGroup::RecreateControls() {
    // Frees the members of this group; Clear and LoadFromSQL call it to start from an empty query.
    // Freeing a nested group hands its members up to this one, so the loop goes on until these are
    // gone too.
    TvtUpdateScope scope(this);
    while (!members_.empty()) Free(members_.back());
}

// Widens the bracket to the left up to the given member, taking the nearest one first. For A, B,
// (C) with A this gives A, (B, C) and then (A, B, C). A member that does not stand before the
// group is ignored.
void TvtUnionGroup::IncludePreceding(TvtQueryBase* member) {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p || p->IndexOfMember(member) < 0 || p->IndexOfMember(member) > p->IndexOfMember(this)) return;
    {
        TvtUpdateScope scope(p);
        for (;;) {
            // Read again in each round, as taking out a neighbour shifts the group to the left.
            const int at = p->IndexOfMember(this);
            if (at <= 0) break;
            TvtQueryBase* m = p->GetItem(at - 1);
            SetOwnerGroup(m, this);
            // SetOwnerGroup appends, so the member has to be brought to the front to keep the
            // order of the query.
            MoveMember(IndexOfMember(m), 0);
            if (m == member) break;
        }
    }
    if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
}

// Widens the bracket to the right. Members are taken in order, and appending them is already the
// right place, so no move is needed.
void TvtUnionGroup::IncludeFollowing(TvtQueryBase* member) {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p || p->IndexOfMember(member) <= p->IndexOfMember(this)) return;
    {
        TvtUpdateScope scope(p);
        for (;;) {
            const int at = p->IndexOfMember(this);
            if (at + 1 >= p->GetCount()) break;
            TvtQueryBase* m = p->GetItem(at + 1);
            SetOwnerGroup(m, this);
            if (m == member) break;
        }
    }
    if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
}

// Lets members out in front of the bracket, from the first up to the given one. In (A, B), C
// releasing A first gives the parent (B), C, A, and moving A to the group's index 0 gives A, (B),
// C.
void TvtUnionGroup::ReleaseLeading(TvtQueryBase* member) {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p || IndexOfMember(member) < 0) return;
    {
        TvtUpdateScope scope(p);
        while (!members_.empty()) {
            TvtQueryBase* m = members_.front();
            SetOwnerGroup(m, p);
            p->MoveMember(p->IndexOfMember(m), p->IndexOfMember(this));
            if (m == member) break;
        }
    }
    if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
}

// Lets members out behind the bracket, from the last back to the given one. Each goes directly
// after the group, so those released earlier are pushed on and the order of the query is kept.
void TvtUnionGroup::ReleaseTrailing(TvtQueryBase* member) {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p || IndexOfMember(member) < 0) return;
    {
        TvtUpdateScope scope(p);
        while (!members_.empty()) {
            TvtQueryBase* m = members_.back();
            SetOwnerGroup(m, p);
            p->MoveMember(p->IndexOfMember(m), p->IndexOfMember(this) + 1);
            if (m == member) break;
        }
    }
    if (GetSubQuery()) GetSubQuery()->RenumberUnionSubQueries();
}

// The members are released in order before the group is freed, so they stay where the brackets
// stood. The scope is on the owning group because this one is deleted. The outermost group has no
// brackets to remove.
void TvtUnionGroup::RemoveBrackets() {
    TvtUnionGroup* p = GetOwnerGroup();
    if (!p) return;
    TvtUpdateScope scope(p);
    if (!members_.empty()) ReleaseLeading(members_.back());
    Free(this);
}

TvtMenuModel* TvtUnionGroup::GetLeftBracketPopupMenu() {
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    TvtUnionGroup* p = GetOwnerGroup();
    const int at = p ? p->IndexOfMember(this) : 0;
    // Moving the left bracket to the left takes in the member before the group; moving it to the
    // right lets out the first member.
    m.Add({vtQBLocalizedString("vtMoveLeft", "Move Left"), "", p && at > 0, false, false, this,
           [this] {
               TvtUnionGroup* owner = GetOwnerGroup();
               // The position is looked up when the item is chosen, since the query may have
               // changed since the menu was built.
               const int i = owner->IndexOfMember(this);
               if (i > 0) IncludePreceding(owner->GetItem(i - 1));
           },
           {}});
    m.Add({vtQBLocalizedString("vtMoveRight", "Move Right"), "", !members_.empty(), false, false, this,
           [this] {
               if (!members_.empty()) ReleaseLeading(members_.front());
           },
           {}});
    m.Add({"-", "", true, false, false, this, nullptr, {}});
    m.Add({vtQBLocalizedString("vtQBRemoveBrackets", "Remove Brackets"), "", true, false, false, this,
           [this] { RemoveBrackets(); }, {}});
    GetHost()->ValidatePopupMenu(this, GetControl(0));
    return &m;
}

TvtMenuModel* TvtUnionGroup::GetRightBracketPopupMenu() {
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    TvtUnionGroup* p = GetOwnerGroup();
    const int at = p ? p->IndexOfMember(this) : 0;
    // At the right bracket the directions work the other way round: left lets out the last member,
    // right takes in the one after the group.
    m.Add({vtQBLocalizedString("vtMoveLeft", "Move Left"), "", !members_.empty(), false, false, this,
           [this] {
               if (!members_.empty()) ReleaseTrailing(members_.back());
           },
           {}});
    m.Add({vtQBLocalizedString("vtMoveRight", "Move Right"), "", p && at < p->GetCount() - 1, false, false, this,
           [this] {
               TvtUnionGroup* owner = GetOwnerGroup();
               const int i = owner->IndexOfMember(this);
               if (i + 1 < owner->GetCount()) IncludeFollowing(owner->GetItem(i + 1));
           },
           {}});
    m.Add({"-", "", true, false, false, this, nullptr, {}});
    m.Add({vtQBLocalizedString("vtQBRemoveBrackets", "Remove Brackets"), "", true, false, false, this,
           [this] { RemoveBrackets(); }, {}});
    GetHost()->ValidatePopupMenu(this, GetControl(1));
    return &m;
}

TvtMenuModel* TvtUnionGroup::GetPopupMenu(IvtControl* control) {
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    m.Add({vtQBLocalizedString("vtQBRemoveBrackets", "Remove Brackets"), "", true, false, false, this,
           [this] { RemoveBrackets(); }, {}});
    GetHost()->ValidatePopupMenu(this, control);
    return &m;
}

// ---- TvtSubQuery

TvtSubQuery::TvtSubQuery(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host) : TvtUnionGroup(owner, host) {
    // A sub-query is its own sub-query. The base constructor has copied that of the parent, which
    // would be the enclosing one.
    InitSubQuery(this);
    // Finds the nearest enclosing sub-query through the owners, past datasources and union parts.
    // A main query has none.
    for (TvtQueryBuilderControlOwner* o = owner; o; o = o->GetParent())
        if (auto* sub = dynamic_cast<TvtSubQuery*>(o)) {
            parentSubQuery_ = sub;
            break;
        }
    if (parentSubQuery_) parentSubQuery_->childSubQueries_.push_back(this);
    host->RegisterSubQuery(this);
}

void TvtSubQuery::Destroying() {
    // The base comes first, so the members are dealt with while the sub-query is still registered
    // with its parent and the host.
    TvtUnionGroup::Destroying();
    if (parentSubQuery_) EraseValue(parentSubQuery_->childSubQueries_, this);
    GetHost()->UnregisterSubQuery(this);
}

bool TvtSubQuery::NeedsControls() const {
    // The second condition covers a sub-query added to an owner whose controls are already there.
    return GetHost()->ShowsControls() || (GetParent() && GetParent()->ControlsCreated());
}

std::unique_ptr<IvtControl> TvtSubQuery::CreateControl(int index) {
    return index == 0 ? MakeControl(TvtControlKind::QueryTabSheet) : nullptr;
}

// Loads the union parts and then deals with the clauses that belong to the whole statement. The
// plain pointer stays valid, as LoadFromNode keeps the node.
void TvtSubQuery::LoadFromStatement(std::unique_ptr<TSQLSubSelectStatement> statement) {
    TSQLSubSelectStatement* st = statement.get();
    TvtUpdateScope scope(this);
    LoadFromNode(std::move(statement));
    // Sub-queries inside WITH also become models of their own, owned by this one.
    if (st->WithClause) LoadSubQueries(st->WithClause.Get());
    TvtUnionSubQuery* first = GetFirstUnionSubQuery();
    if (!first) return;
    TSQLSubQuerySelectExpression* select = first->GetSelectNode();
    // The sort order is kept in the select list of the first part. The statement's clause is used
    // if the SELECT has none, otherwise the one on the SELECT. The loaded clause is removed from
    // its node, since BuildAST clones these nodes and writes the order from the select list.
    if (st->OrderBy) {
        if (!select->OrderBy) {
            first->GetSelectList()->LoadOrderBy(*st->OrderBy, true);
            st->OrderBy.Set(nullptr);
        } else {
            first->GetSelectList()->LoadOrderBy(*select->OrderBy, true);
            select->OrderBy.Set(nullptr);
        }
    } else if (select->OrderBy) {
        first->GetSelectList()->LoadOrderBy(*select->OrderBy, true);
        select->OrderBy.Set(nullptr);
    }
}

// Goes down through leading groups to the first SELECT: for ((A, B), C) it is A. An empty group in
// the first place gives null.
TvtUnionSubQuery* TvtSubQuery::GetFirstUnionSubQuery() const {
    const TvtUnionGroup* g = this;
    for (;;) {
        if (g->GetCount() == 0) return nullptr;
        TvtQueryBase* m = g->GetItem(0);
        if (auto* part = dynamic_cast<TvtUnionSubQuery*>(m)) return part;
        g = static_cast<TvtUnionGroup*>(m);
    }
}

std::unique_ptr<TastNode> TvtSubQuery::BuildAST() {
    std::unique_ptr<TastNode> result = TvtUnionGroup::BuildAST();
    if (!result) return nullptr;
    auto* st = static_cast<TSQLSubSelectStatement*>(result.get());
    if (TvtUnionSubQuery* first = GetFirstUnionSubQuery()) {
        std::unique_ptr<TSQLOrderByClause> order = first->GetSelectList()->BuildOrderBy();
        if (order) {
            // With a single SELECT the order is written on it. With several parts, or a bracket
            // group in the only place, it goes on the statement, where it sorts the whole result.
            if (st->GetMemberCount() == 1)
                if (auto* select = dynamic_cast<TSQLSubQuerySelectExpression*>(st->GetMember(0))) {
                    select->OrderBy.Set(std::move(order));
                    st->OrderBy.Set(nullptr);
                    return result;
                }
            st->OrderBy.Set(std::move(order));
        }
    }
    return result;
}

// Turns "SELECT a FROM t" into "SEL a FRM t". The replacement is case-sensitive and goes on behind
// the inserted text. Text above 25 characters is cut there and gets " ...".
std::string AbbreviateSQLCaption(const std::string& text) {
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        return s;
    };
    std::string s = replaceAll(replaceAll(text, "SELECT ", "SEL "), " FROM ", " FRM ");
    constexpr size_t kLimit = 25;
    if (Utf8Length(s) > kLimit) s = Utf8Left(s, kLimit) + " ...";
    return s;
}

// A caption set by hand comes first, then the fixed name of the main query, then the shortened
// SQL. The host can change the text last.
std::string TvtSubQuery::GetCaption() {
    std::string text = caption_;
    if (text.empty()) {
        if (IsMainQuery()) {
            text = vtQBLocalizedString("vtQBMainQuery", "Main");
        } else {
            text = AbbreviateSQLCaption(GetSQLText(GetContext()->SQLBuilderDefault()));
        }
    }
    GetHost()->GetTabHeaderText(this, text);
    return text;
}

void TvtSubQuery::SetCaption(const std::string& text) {
    caption_ = text;
    UpdateCaption();
}

void TvtSubQuery::UpdateCaption() {
    if (!ControlsCreated()) return;
    if (auto* tab = dynamic_cast<IvtSubQueryControl*>(GetControl(0))) tab->SetCaption(GetCaption());
}

void TvtSubQuery::Changed() {
    TvtUnionGroup::Changed();
    // Without a set caption the tab shows the SQL, so it has to follow each change. The old cached
    // tree has already been dropped by then.
    UpdateCaption();
}

// The old page is hidden before the new one is shown. The pointer is set before the controls are
// touched, so a button that calls back with the same part ends at the first check. Null is
// accepted, and without controls just the pointer changes.
void TvtSubQuery::SetActiveUnionSubQuery(TvtUnionSubQuery* part) {
    if (part == active_) return;
    TvtUnionSubQuery* old = active_;
    if (old && old->ControlsCreated())
        if (IvtControl* page = old->GetControl(0)) page->SetVisible(false);
    active_ = part;
    if (part && ControlsCreated() && part->ControlsCreated()) {
        if (auto* button = dynamic_cast<IvtUnionButtonControl*>(part->GetControl(1))) button->SetDown(true);
        if (IvtControl* page = part->GetControl(0)) page->SetVisible(true);
        GetHost()->SelectInStructureTree(part);
    }
}

void TvtSubQuery::RegisterUnionSubQuery(TvtUnionSubQuery* part) {
    if (std::find(unionParts_.begin(), unionParts_.end(), part) == unionParts_.end()) unionParts_.push_back(part);
}

void TvtSubQuery::UnregisterUnionSubQuery(TvtUnionSubQuery* part) {
    EraseValue(unionParts_, part);
    // The pointer must not outlive the part. Destroying has normally picked a neighbour already.
    if (active_ == part) active_ = nullptr;
}

// Sorts the list of parts by their place in the query, going into groups where they stand: A, (B,
// C), D gives A, B, C, D.
void TvtSubQuery::RenumberUnionSubQueries() {
    std::vector<TvtUnionSubQuery*> order;
    auto walk = [&](auto&& self, const TvtUnionGroup* g) -> void {
        for (int i = 0; i < g->GetCount(); ++i) {
            TvtQueryBase* m = g->GetItem(i);
            if (auto* part = dynamic_cast<TvtUnionSubQuery*>(m))
                order.push_back(part);
            else
                self(self, static_cast<TvtUnionGroup*>(m));
        }
    };
    walk(walk, this);
    // Parts not reached (detached for the moment) keep their place at the end.
    for (TvtUnionSubQuery* p : unionParts_)
        if (std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
    unionParts_ = std::move(order);
}

void TvtSubQuery::CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) {
    // A derived table sees no outer names.
    if (dynamic_cast<TvtDataSourceQuery*>(GetParent())) return;
    if (TSQLSubSelectStatement* st = GetSubSelectStatement())
        if (st->WithClause)
            for (int i = st->WithClause->GetCount() - 1; i >= 0; --i)
                if (auto* item = dynamic_cast<TSQLWithClauseItem*>(st->WithClause->GetItem(i)))
                    ctes.insert(ctes.begin(), item);
    TvtUnionGroup::CollectScope(ctes, sources, includeSources);
}

// ---- TvtQuery

TvtQuery::TvtQuery(TvtQueryBuilderHost* host) : TvtSubQuery(nullptr, host) {
    // The first query made for a host becomes its main query, and a new one also becomes the
    // active sub-query.
    if (!host->GetMainQuery()) host->SetMainQuery(this);
    host->SetActiveSubQuery(this);
}

TvtQuery::~TvtQuery() {
    // A main query is not freed through a parent, so the teardown has to start here, while the
    // overrides of TvtQuery and its base classes still work.
    TearDown();
    // Done after the teardown, so code that asks for the main query during it still gets this
    // object.
    if (GetHost()->GetMainQuery() == this) GetHost()->SetMainQuery(nullptr);
}

void TvtQuery::Changed() {
    TvtSubQuery::Changed();
    if (!IsDestroying()) GetHost()->QueryChanged();
}

void TvtQuery::Clear() {
    TvtUpdateScope scope(this);
    RecreateControls();
    // The list of parts is empty at this point, so the union checks are skipped and a blank query
    // can be made without a provider.
    AddUnionSubQuery();
}

// Parsing and name fix-up run before the model is touched: a text with an error throws and leaves
// the present query as it was.
void TvtQuery::LoadFromSQL(const std::string& text) {
    std::unique_ptr<TastNode> tree = GetContext()->ParseSelectStatement(text);
    RunPrepareAndFixup(*tree);
    auto* statement = dynamic_cast<TSQLSubSelectStatement*>(tree.get());
    if (!statement) throw EvtSQLError::CreateForToken("Invalid SELECT statement.", text);
    // The tree and the statement are the same object; ownership passes to the pointer handed to
    // LoadFromAST below.
    tree.release();
    // Covers the removal of the old content and the loading of the new, so both are applied as one
    // change.
    TvtUpdateScope scope(this);
    RecreateControls();
    LoadFromAST(std::unique_ptr<TSQLSubSelectStatement>(statement));
}
