/*
 * Runs the life cycle, batched updates, cached syntax trees and controls of the objects in the
 * query model. Objects hang in two graphs: the model parent owns them and is marked by their
 * changes, while the update parent only decides when pending changes are applied. An edit marks an
 * object; when the last hold ends at the update root, marked objects apply their changes, drop
 * their tree and mark their model parent. The next request for a tree then builds it anew from the
 * current state.
 */
#include "querybuilder/core/vtQBControlOwner.h"
#include "querybuilder/core/vtQBBase.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtSyntaxProvider.h"

TvtQueryBuilderControlOwner::TvtQueryBuilderControlOwner(TvtQueryBuilderControlOwner* parent,
                                                         TvtQueryBuilderControlOwner* updateParent,
                                                         TvtQueryBuilderHost* host)
    : context_(host->GetContext()), parent_(parent), host_(host) {
    // An object made during an update catches up here: with treeLockCount_ 1 on the update parent,
    // LockTree runs once and the new object starts at lockDepth_ 1. The host must not be null, as
    // the context is read from it above.
    SetUpdateParent(updateParent);
}

// Virtual calls made from here reach only the base versions, since the derived part is already
// gone. A derived Destroying therefore runs only if TearDown ran earlier, as Free sees to.
TvtQueryBuilderControlOwner::~TvtQueryBuilderControlOwner() {
    // A root freed without Free (the main query) tears down here at the latest.
    TearDown();
}

void TvtQueryBuilderControlOwner::TearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    // Set before anything is notified: from here on Changed of a child no longer marks this
    // object, and its own apply loop stops.
    destroying_ = true;
    destroyNotification_.Fire(this);
    if (controlsCreated_) DestroyControls();
    // The loop below ends only because each Free takes the child out of children_, which needs the
    // child's parent_ to be this object.
    proxies_.clear();
    while (!children_.empty()) Free(children_.back().get());
    Destroying();
    SetUpdateParent(nullptr);
    updateDependents_.clear();
    // An UnlockTree walk still going over the old list sees the new count, looks up each remaining
    // dependent and skips those that are gone.
    ++dependentsChanges_;
    cachedAST_.reset();
    life_.reset();
}

// Null is ignored. An object without a parent is only torn down; deleting it stays with its owner.
void TvtQueryBuilderControlOwner::Free(TvtQueryBuilderControlOwner* object) {
    if (!object) return;
    object->TearDown();
    if (TvtQueryBuilderControlOwner* parent = object->parent_) {
        // The child leaves the parent's list before its destructor runs, so nothing that walks the
        // children meets a half-destroyed object.
        std::unique_ptr<TvtQueryBuilderControlOwner> owned = parent->ExtractChild(object);
        owned.reset();
    }
}

void TvtQueryBuilderControlOwner::AddChild(std::unique_ptr<TvtQueryBuilderControlOwner> child) {
    children_.push_back(std::move(child));
}

std::unique_ptr<TvtQueryBuilderControlOwner> TvtQueryBuilderControlOwner::ExtractChild(
    TvtQueryBuilderControlOwner* child) {
    // From the last: children are freed from the last (TearDown).
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<TvtQueryBuilderControlOwner> owned = std::move(*it);
            // A reverse iterator's base() is one element further on, hence std::next: for the last
            // of three children, it.base() is end() and std::next(it).base() is index 2, the child
            // itself.
            children_.erase(std::next(it).base());
            return owned;
        }
    }
    return nullptr;
}

// ---- update protocol

void TvtQueryBuilderControlOwner::BeginUpdate() {
    // Nested updates of one object are only counted: three BeginUpdate calls take one hold, and
    // the third EndUpdate releases it.
    if (updateCount_++ == 0) Lock();
}

void TvtQueryBuilderControlOwner::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count cannot go negative.
    if (updateCount_ <= 0) return;
    if (--updateCount_ == 0) Unlock();
}

// Only an object's first hold travels on, and only its last release: the
// update parent counts the object once however many holds it has, so that a
// hold taken deep in a locked tree stops where one is held already.
void TvtQueryBuilderControlOwner::Lock() {
    // With C under B under root A, a first hold on C sets lockCount_ to 1 on all three, and A's
    // LockTree then raises lockDepth_ on all three. A second hold on B stops at B.
    if (lockCount_++ > 0) return;
    if (updateParent_)
        updateParent_->Lock();
    else
        LockTree();
}

void TvtQueryBuilderControlOwner::Unlock() {
    if (--lockCount_ > 0) return;
    if (updateParent_)
        updateParent_->Unlock();
    else
        UnlockTree();
}

void TvtQueryBuilderControlOwner::LockTree() {
    // The two counts rise together but fall at different moments in UnlockTree: lockDepth_ covers
    // the object's own apply pass, treeLockCount_ does not.
    ++lockDepth_;
    ++treeLockCount_;
    // A dependent may be attached while the walk runs: index, not iterator.
    for (size_t i = 0; i < updateDependents_.size(); ++i) updateDependents_[i]->LockTree();
}

// Releases the dependents first, so that the marks their passes leave on this object are picked up
// by its own pass below.
void TvtQueryBuilderControlOwner::UnlockTree() {
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{lockDepth_};
    // A dependent may leave while it is applied: walk a copy, checking that
    // each is still attached.
    const std::vector<TvtQueryBuilderControlOwner*> dependents(updateDependents_.rbegin(), updateDependents_.rend());
    const size_t changes = dependentsChanges_;
    // A dependent that throws must not leave the others locked, so the first failure is kept and
    // the walk goes on. If this object's own pass throws too, that exception leaves instead.
    std::exception_ptr failure;
    for (TvtQueryBuilderControlOwner* d : dependents) {
        if (dependentsChanges_ != changes &&
            std::find(updateDependents_.begin(), updateDependents_.end(), d) == updateDependents_.end())
            continue;
        try {
            d->UnlockTree();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    // Lowered before the pass: a dependent attached during it matches its depth to this count, and
    // the walk that would have released it is already over.
    --treeLockCount_;
    // The guard has not lowered the depth yet, so 1 means the last hold is going. During the pass
    // IsUpdating is still true, and SetModified only marks instead of opening an update of its
    // own.
    if (lockDepth_ == 1) {
        // The mark is taken before the pass, so that a change made by the
        // pass itself runs it once more.
        while (modified_ && !destroying_) {
            modified_ = false;
            ApplyPendingChanges();
            FreeCachedAST();
            Changed();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void TvtQueryBuilderControlOwner::SetModified() {
    // Outside an update the mark opens one for itself, so the apply pass runs, and may throw,
    // before this call returns.
    if (!IsUpdating()) {
        TvtUpdateScope scope(this);
        SetModified();
        return;
    }
    modified_ = true;
    // An update parent marked within its update has had its own update
    // parents marked with it, and none of them has applied since.
    if (updateParent_ && !(updateParent_->modified_ && updateParent_->IsUpdating())) updateParent_->SetModified();
}

void TvtQueryBuilderControlOwner::SetModifiedWithDependents() {
    if (!IsUpdating()) {
        TvtUpdateScope scope(this);
        SetModifiedWithDependents();
        return;
    }
    // Marks everything below this object, but above it only the chain of update parents; other
    // dependents of those parents stay unmarked.
    modified_ = true;
    for (size_t i = 0; i < updateDependents_.size(); ++i) updateDependents_[i]->SetModifiedWithDependents();
    if (updateParent_) updateParent_->SetModified();
}

void TvtQueryBuilderControlOwner::Changed() {
    if (parent_ && !parent_->destroying_) parent_->SetModified();
}

void TvtQueryBuilderControlOwner::SetUpdateParent(TvtQueryBuilderControlOwner* updateParent) {
    if (updateParent == updateParent_) return;
    TvtQueryBuilderControlOwner* old = updateParent_;
    if (old) {
        // From the last: dependents leave in the reverse order they came.
        std::vector<TvtQueryBuilderControlOwner*>& list = old->updateDependents_;
        if (const auto it = std::find(list.rbegin(), list.rend(), this); it != list.rend()) {
            list.erase(std::next(it).base());
            ++old->dependentsChanges_;
        }
    }
    // The object's holds move as the one hold its update parent counts.
    if (lockCount_ > 0) {
        // The new hold is taken before the old one is released, so a root above both parents stays
        // held and does not apply halfway through the move.
        if (updateParent) updateParent->Lock();
        if (old) old->Unlock();
    }
    if (updateParent)
        while (lockDepth_ < updateParent->treeLockCount_) LockTree();
    if (old)
        while (lockDepth_ > old->treeLockCount_) UnlockTree();
    updateParent_ = updateParent;
    // Not one of its dependents yet: only this object's own update parent
    // lists it.
    if (updateParent) {
        updateParent->updateDependents_.push_back(this);
        ++updateParent->dependentsChanges_;
    }
}

TvtUpdateScope::~TvtUpdateScope() noexcept(false) {
    // Compares with the count at construction rather than with zero, so a scope opened while
    // another exception is unwinding still reports its own failure. A throw during unwinding would
    // end the program, so there it is swallowed.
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
    // The cache keeps ownership, so the pointer is good only until the next apply pass,
    // FreeCachedAST or tear-down. A null result is not remembered: BuildAST is asked again on the
    // next call.
    if (!cachedAST_) {
        const BuildingCachedTree building;
        cachedAST_ = BuildAST();
    }
    return cachedAST_.get();
}

std::unique_ptr<TastNode> TvtQueryBuilderControlOwner::GetASTCopyOfLevel() {
    TastNode* ast = GetAST();
    // Opened after GetAST so that it covers the clone itself, which is what keeps nested
    // sub-queries as proxies in the copy.
    const BuildingCachedTree building;
    return ast ? ast->Clone(context_) : nullptr;
}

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
    // Nil also comes back for a valid index whose control could not be created, as its slot stays
    // empty.
    return index >= 0 && index < static_cast<int>(controls_.size()) ? controls_[static_cast<size_t>(index)].get()
                                                                    : nullptr;
}

std::unique_ptr<IvtControl> TvtQueryBuilderControlOwner::MakeControl(TvtControlKind kind) {
    IvtControlFactory* f = host_->GetControlFactory();
    return f ? f->CreateControl(kind, this) : nullptr;
}

void TvtQueryBuilderControlOwner::CreateControls() {
    if (!controlsCreated_) DoCreateControls();
}

void TvtQueryBuilderControlOwner::DoCreateControls() {
    controls_.clear();
    controls_.resize(static_cast<size_t>(GetControlCount()));
    for (int i = 0; i < GetControlCount(); ++i) {
        std::unique_ptr<IvtControl> control = CreateControl(i);
        IvtControl* raw = control.get();
        // Stored before the calls below, so that GetControl(i) already answers the control when
        // they ask. A null control keeps its slot, and later indexes still match CreateControl.
        controls_[static_cast<size_t>(i)] = std::move(control);
        if (!raw) continue;
        if (auto* binding = dynamic_cast<IvtDatasourceBinding*>(raw))
            if (auto* ds = dynamic_cast<TvtDatasource*>(this)) binding->LoadFromDatasource(ds);
        raw->UpdateControl(this);
        host_->AfterCreateControl(this, raw);
        if (IsControlInitiallyVisible(i)) raw->SetVisible(true);
    }
    // Must precede the loop: by default NeedsControls of a child asks whether its parent's
    // controls are created.
    controlsCreated_ = true;
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->NeedsControls()) children_[i]->CreateControls();
}

void TvtQueryBuilderControlOwner::DestroyControls() {
    if (controlsCreated_) DoDestroyControls();
}

void TvtQueryBuilderControlOwner::DoDestroyControls() {
    for (auto& child : children_) child->DestroyControls();
    controlsCreated_ = false;
    for (auto& control : controls_) {
        if (!control) continue;
        host_->BeforeDestroyControl(this, control.get());
        // Bounds are kept only when the controls go and the datasource stays, so that a later
        // CreateControls can load them back.
        if (!destroying_)
            if (auto* binding = dynamic_cast<IvtDatasourceBinding*>(control.get()))
                if (auto* ds = dynamic_cast<TvtDatasource*>(this)) binding->StoreBounds(ds);
        control->SetVisible(false);
        host_->ScheduleFree(std::move(control));
    }
    controls_.clear();
}

void TvtQueryBuilderControlOwner::NotifyControlsRecursive() {
    // The walk ends at an object without controls; its children are not visited either.
    if (!controlsCreated_) return;
    for (auto& control : controls_)
        if (control) control->UpdateControl(this);
    for (auto& child : children_) child->NotifyControlsRecursive();
}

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
    // Opened before the dialog, so what it changes is applied together when the scope ends.
    // AfterPropertiesDialog therefore runs before the apply pass.
    TvtUpdateScope scope(this);
    if (host_->ExecutePropertiesForm(*form, this, position)) SetModified();
    host_->AfterPropertiesDialog(this);
}

// ---- sub-queries in nodes

void TvtQueryBuilderControlOwner::LoadSubQueries(TastNode* node) {
    if (!node) return;
    ReplaceChildrenTree(*node, TSQLSubSelectStatement::StaticClass(),
                        [&](std::unique_ptr<TastNode> old) -> std::unique_ptr<TastNode> {
                            // A statement already wrapped is handed back as it is, so loading the
                            // same node twice does not nest proxies.
                            if (dynamic_cast<TvtSubSelectStatementProxy*>(old.get())) return old;
                            auto statement =
                                std::unique_ptr<TSQLSubSelectStatement>(static_cast<TSQLSubSelectStatement*>(old.release()));
                            auto proxy = TastNodeBase::New<TvtSubSelectStatementProxy>(context_);
                            // The proxy is given the node passed to this call, not the statement's
                            // direct parent; CollectSubQueriesFor compares by that pointer, so a
                            // clone of the node matches nothing.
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

bool TvtQueryBuilderControlOwner::RemoveDatasourceDependents(TvtDatasource* datasource) {
    TvtUpdateScope scope(this);
    // True leaves the freeing of this object to the caller, and its children are not looked at.
    if (DependsOn(datasource)) return true;
    for (int i = GetChildCount() - 1; i >= 0; --i) {
        // Freeing one child may take others with it, so the index is checked again against the
        // current count.
        if (i >= GetChildCount()) continue;
        TvtQueryBuilderControlOwner* child = GetChild(i);
        // The datasource itself is passed over; only what depends on it is freed here.
        if (child == datasource) continue;
        if (child->RemoveDatasourceDependents(datasource)) {
            Free(child);
            SetModified();
        }
    }
    return false;
}

void TvtQueryBuilderControlOwner::CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) {
    // Adds nothing itself and asks the model parent; at a root without an override the lists stay
    // as they were.
    if (parent_) parent_->CollectScope(ctes, sources, includeSources);
}

void TvtQueryBuilderControlOwner::PrepareNode(TastNode& node, bool includeSources) {
    // The hooks run first, so the binding below works on the node as they leave it.
    CallAfterParseHooks(node);
    TvtCteList ctes;
    TvtSourceList sources;
    CollectScope(ctes, sources, includeSources);
    RunPrepareAndFixup(node, ctes, sources);
}
