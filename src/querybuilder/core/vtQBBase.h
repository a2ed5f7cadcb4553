#pragma once
// The query model the designer edits: sub-queries, union parts and bracket
// groups, datasources and their groups, (the select list is vtQBSelectList.h),
// loaded from a parsed and bound SELECT and built back into one.
//
// Ownership. Every model object is owned by its model parent's Children
// (std::unique_ptr); the main query by the component. The member lists of
// union groups, the datasource lists and the select list's Items are views
// of objects owned elsewhere. A model object is freed only through
// TvtQueryBuilderControlOwner::Free (or by its parent), which tears the
// object down while it is still whole: DestroyNotification, controls,
// children, then the derived classes' own clean-up (Destroying). Nodes the
// model keeps (operator nodes, FROM sources, row expressions) are owned by
// the object that keeps them; nodes point back through ModelLink.
//
// Update protocol (BeginUpdate/EndUpdate, SetModified): lock holds travel up
// the update parents to the update root, tree locks travel down; when the
// root's outermost update ends, every modified object runs its apply pass,
// dependents before their update parent, repeated while an object is marked
// again; the pass drops the object's cached tree and marks its model parent,
// so one change ripples up to the main query, which tells the host
// (QueryChanged). A pass that throws still clears the mark and restores the
// lock depth, and the exception reaches the caller of EndUpdate.
//
// Nested sub-queries: a node the model takes (a row expression, a FROM
// source, a WITH clause) has its sub-selects replaced by proxies
// (TvtSubSelectStatementProxy), each owning a nested TvtSubQuery through the
// model object that loaded it; the proxy writes the sub-query's current
// statement.
//
// Joins: the ON conditions of a loaded FROM become links (vtQBLinks.h) owned
// by the datasource groups, which regroup the FROM from their links whenever
// a link changes (vtQBGroups.cpp). A condition no link takes stays with its
// datasource and is written back with it.
//
// Threads: single-threaded. A query model, its SQL context, syntax tree and
// catalog are used by one thread at a time (the window's, in the program);
// nothing here locks.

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
    std::vector<TvtQueryBuilderControlOwner*> updateDependents_;
    int lockCount_ = 0;
    int treeLockCount_ = 0;
    int lockDepth_ = 0;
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

// ---- datasources

// The join type of a FROM member: none (after a comma, or the first member).
enum class TvtJoinType { None, Inner, Left, Right, Full, Cross };

class TvtDatasourceBase : public TvtQueryBuilderControlOwner {
public:
    TvtDatasourceGroup* GetParentGroup() const { return parentGroup_; }
    void SetParentGroup(TvtDatasourceGroup* group);
    TvtUnionSubQuery* GetUnionSubQuery() const { return unionSubQuery_; }
    TSQLFromSource* GetSourceNode() const { return sourceNode_.get(); }
    TSQLJoinKind* GetJoinKind() const { return sourceNode_ ? sourceNode_->JoinKind.Get() : nullptr; }
    // The ON condition that joins the member to the ones before it.
    TastNode* GetJoinCondition() const { return sourceNode_ ? sourceNode_->JoinCondition.Get() : nullptr; }

    virtual void GetCaption(std::string& text);
    // Takes the node; answers whether it carries a join kind.
    virtual bool LoadFromNode(std::unique_ptr<TSQLFromSource> node);
    virtual void UpdateCheckedFields() {}
    virtual void CollectDatasources(std::vector<TvtDatasource*>& list) {}
    virtual bool Contains(const TvtDatasourceBase* object, bool recursive) const { return object == this; }
    virtual void WriteLayout(TXMLNode& parent, TSQLBuilder& builder) {}
    virtual void ReadLayout(const TXMLNode& element, TSQLBuilder& builder) {}

    // Joins (vtQBLinks.cpp).
    TvtJoinType GetJoinType() const;
    // A new join kind of the type in place of the current one (taking over
    // its settings); nothing when the type is the same.
    void SetJoinKindClass(TvtJoinType type);
    // The node replaces the join kind; the links attached here take their
    // all-rows flags from it.
    void ReplaceJoinKind(std::unique_ptr<TSQLJoinKind> node);
    void UpdateAttachedLinkFlags();
    // Turns the ON condition kept from the load into links attached here.
    virtual void CreateLinksFromJoinConditions();

protected:
    TvtDatasourceBase(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host, TvtDatasourceGroup* group);
    std::unique_ptr<TastNode> BuildAST() override;
    void Destroying() override;
    virtual void ProviderChanged() {}
    void OnProviderChanged(void*) { ProviderChanged(); }
    std::unique_ptr<TSQLFromSource> sourceNode_;

private:
    TvtDatasourceGroup* parentGroup_ = nullptr;
    TvtUnionSubQuery* unionSubQuery_ = nullptr;
};

class TvtDatasource : public TvtDatasourceBase {
public:
    enum Kind { okTable = 0, okView = 1, okProcedure = 2, okCall = 3, okQuery = 4, okOther = 5 };

    // Asks the host first; false when the deletion was refused (then nothing
    // changed). On true the datasource is freed.
    bool Remove();

    int GetObjectKind() const { return objectKind_; }
    const std::string& GetCaptionText() const { return caption_; }
    std::string GetCaptionWithChecksCount();
    void RefreshCaption();
    void GetCaption(std::string& text) override;
    std::string GetAliasText() const;
    virtual void SetAliasText(const std::string& text);
    TvtMetadataObject* GetMetadataObject() const;
    TvtMetadataFieldsList* GetFieldsList() const;
    const std::vector<TvtMetadataField*>& GetCheckedFields() const { return checkedFields_; }

    int GetLeft() { return Bounds().Left; }
    int GetTop() { return Bounds().Top; }
    int GetWidth() { return Bounds().Width; }
    int GetHeight() { return Bounds().Height; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);

    void CheckAll();
    void UncheckAll();
    void RefreshAST();
    void OrderFields();
    // The fields were bound again (the old field objects are gone): the
    // window shows the new ones and their marks.
    void FieldsListChanged();

    bool LoadFromNode(std::unique_ptr<TSQLFromSource> node) override;
    void UpdateCheckedFields() override;
    void CollectDatasources(std::vector<TvtDatasource*>& list) override { list.push_back(this); }
    TvtMenuModel* GetPopupMenu(IvtControl* control) override;
    void WriteLayout(TXMLNode& parent, TSQLBuilder& builder) override;
    void ReadLayout(const TXMLNode& element, TSQLBuilder& builder) override;
    IvtDatasourceControl* GetWindow() const;

protected:
    friend class TvtQueryBuilderControlOwner;
    friend class TvtDatasourceGroup;
    TvtDatasource(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host, TvtDatasourceGroup* group);
    std::unique_ptr<IvtControl> CreateControl(int index) override;
    int GetControlCount() const override { return 1; }
    void Changed() override;
    void ProviderChanged() override;
    void Destroying() override;
    void DetectObjectKind();
    void SetCaption(const std::string& text);
    TvtRect& Bounds();
    void ApplyBounds();

private:
    int objectKind_ = okOther;
    std::string caption_;
    std::vector<TvtMetadataField*> checkedFields_;
    TvtRect bounds_;
};

class TvtDataSourceObject : public TvtDatasource {
public:
    void GetCaption(std::string& text) override;
    TSQLDatabaseObject* GetObjectName() const;

protected:
    friend class TvtQueryBuilderControlOwner;
    using TvtDatasource::TvtDatasource;
};

class TvtDataSourceQuery : public TvtDatasource {
public:
    TvtSubQuery* GetSubQuery() const;
    void SetAliasText(const std::string& text) override;
    void SwitchToDerivedTable();
    bool LoadFromNode(std::unique_ptr<TSQLFromSource> node) override;
    TvtMenuModel* GetPopupMenu(IvtControl* control) override;

protected:
    friend class TvtQueryBuilderControlOwner;
    using TvtDatasource::TvtDatasource;
    void Changed() override;

private:
    bool loading_ = false;
    TvtSubSelectStatementProxy* proxy_ = nullptr;
};

// The FROM tree of a union part: datasources and nested (bracketed) groups
// in FROM order. The root group's node is the SELECT's FROM clause.
class TvtDatasourceGroup : public TvtDatasourceBase {
public:
    int GetDatasourceCount() const { return static_cast<int>(members_.size()); }
    TvtDatasourceBase* GetDatasource(int index) const { return members_.at(index); }
    int IndexOfMember(const TvtDatasourceBase* member) const;
    void AddMember(TvtDatasourceBase* member) { members_.push_back(member); }
    void InsertMember(int index, TvtDatasourceBase* member);
    void ExtractMember(TvtDatasourceBase* member);
    TvtDatasourceGroup* GetRootGroup() { return GetParentGroup() ? GetParentGroup()->GetRootGroup() : this; }

    // Links (vtQBGroups.cpp).
    int GetLinkCount() const { return static_cast<int>(links_.size()); }
    TvtLink* GetLink(int index) const { return links_.at(index); }
    void AddLink(TvtLink* link) { links_.push_back(link); }
    void ExtractLink(TvtLink* link);
    // Some member before `member` contains the datasource.
    bool IsInEarlierMember(const TvtDatasourceBase* datasource, const TvtDatasourceBase* member) const;
    // The first simple link between the two datasources with the two column
    // names, here or in a nested group.
    TvtLink* FindLink(TvtDatasource* left, const TSQLQualifiedName& leftName, const TSQLQualifiedName& rightName,
                      TvtDatasource* right);
    // Without attach target the latest member the condition needs is taken.
    // Nil when the condition refers to no datasource of the part.
    TvtLink* CreateLink(TvtDatasourceBase* target, std::unique_ptr<TastNode> condition, bool newLink, bool whereKind);
    void MarkRegroup();
    bool IsRegroupPending() const { return regroupPending_; }
    void Regroup();
    // Join conditions become WHERE-kind links; answers what remains.
    std::unique_ptr<TastNode> LoadJoinsFromWhere(std::unique_ptr<TastNode> where, bool& found);
    // The WHERE-kind link conditions first, then the criteria.
    std::unique_ptr<TastNode> AddWhereLinks(std::unique_ptr<TastNode> where);
    void CreateLinksFromJoinConditions() override;
    // Every link of the group and its nested groups, depth first.
    void CollectLinks(std::vector<TvtLink*>& list) const;

    bool LoadFromNode(std::unique_ptr<TSQLFromSource> node) override;
    void UpdateCheckedFields() override;
    void CollectDatasources(std::vector<TvtDatasource*>& list) override;
    bool Contains(const TvtDatasourceBase* object, bool recursive) const override;
    void WriteLayout(TXMLNode& parent, TSQLBuilder& builder) override;
    void ReadLayout(const TXMLNode& element, TSQLBuilder& builder) override;

protected:
    friend class TvtQueryBuilderControlOwner;
    friend class TvtUnionSubQuery;
    TvtDatasourceGroup(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host, TvtDatasourceGroup* group);
    std::unique_ptr<TastNode> BuildAST() override;
    void ApplyPendingChanges() override;
    void ProviderChanged() override;
    void Destroying() override;

private:
    friend struct TvtRegrouper;
    std::vector<TvtDatasourceBase*> members_;
    std::vector<TvtLink*> links_;
    bool regroupPending_ = false;
};

// ---- sub-queries and union parts

class TvtQueryBase : public TvtQueryBuilderControlOwner {
public:
    TvtUnionGroup* GetOwnerGroup() const { return ownerGroup_; }
    TvtSubQuery* GetSubQuery() const { return subQuery_; }
    TSQLSubQueryExpression* GetOperatorNode() const { return operatorNode_.get(); }
    void SetOperatorNode(std::unique_ptr<TSQLSubQueryExpression> node);
    std::string GetOperatorText() const { return operatorNode_ ? operatorNode_->SetOperator : std::string(); }
    bool GetAllFlag() const { return operatorNode_ && operatorNode_->All; }
    std::string GetOperatorSQL() const;
    void SetUnionOperator(const std::string& text);
    void SetOperatorKeyword(const std::string& text);
    void SetAllFlag(bool flag);
    void UpdateOperatorControl();
    virtual IvtControl* GetOperatorControl() const { return nullptr; }

    static void SetOwnerGroup(TvtQueryBase* object, TvtUnionGroup* group);
    static int MoveQueryNextTo(TvtQueryBase* target, TvtQueryBase* object);
    static int MoveQueryToPosition(TvtQueryBase* target, TvtQueryBase* object);

protected:
    TvtQueryBase(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host);
    void Destroying() override;
    void InitSubQuery(TvtSubQuery* subQuery) { subQuery_ = subQuery; }
    std::unique_ptr<TSQLSubQueryExpression> operatorNode_;

private:
    friend class TvtUnionGroup;
    TvtUnionGroup* ownerGroup_ = nullptr;
    TvtSubQuery* subQuery_ = nullptr;
};

class TvtUnionSubQuery : public TvtQueryBase {
public:
    bool GetJoinSyntax() const { return joinSyntax_; }
    TvtSelectList* GetSelectList() const { return selectList_; }
    TvtDatasourceGroup* GetDatasourceGroup() const { return group_; }
    TSQLSubQuerySelectExpression* GetSelectNode() const {
        return static_cast<TSQLSubQuerySelectExpression*>(operatorNode_.get());
    }
    void LoadFromNode(std::unique_ptr<TSQLSubQuerySelectExpression> node);
    std::unique_ptr<TSQLSubQuerySelectExpression> GetSelectExpressionCopy();
    // The datasources in FROM order (nested groups included).
    std::vector<TvtDatasource*> GetDatasources() const;

    TvtUnionSubQuery* AddNewUnionSubQuery();
    TvtUnionSubQuery* CopyToNewUnionSubQuery();
    void EncloseInBrackets();
    void MoveLeft();
    void MoveRight();
    void AddUnionMenuItems(std::vector<TvtMenuItem>& items);
    TvtMenuModel* GetPopupMenu(IvtControl* control) override;

    void WriteLayout(TXMLNode& parent, TSQLBuilder& builder);
    void ReadLayout(const TXMLNode& element, TSQLBuilder& builder);
    void CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) override;
    IvtControl* GetOperatorControl() const override { return GetControl(2); }

    // Datasources the user adds (vtQBGroups.cpp). Each answers the new
    // datasource, or nil when the add was refused; (0, 0) leaves the place to
    // the window. The node is taken over in every case.
    TvtDatasource* AddDatasource(std::unique_ptr<TSQLFromSource> node, int x = 0, int y = 0);
    TvtDatasource* AddObject(const TSQLQualifiedName& name, const TastTokenIdentifier* alias = nullptr, int x = 0,
                             int y = 0);
    TvtDatasource* AddMetadataObjectAt(TvtMetadataObject& object, int x = 0, int y = 0,
                                       const TastTokenIdentifier* alias = nullptr);
    // A FROM source text; "Invalid FROM object expression" when it is none.
    TvtDatasource* AddObjectByExpression(const std::string& text, const std::string& alias, int x = 0, int y = 0);
    TvtDatasource* AddFromSource(std::unique_ptr<TSQLFromSource> source, int x, int y, const TastTokenIdentifier* alias);
    // A procedure call, its arguments asked through the host's dialog;
    // "Invalid object name" for a name that does not read.
    TvtDatasource* AddObjectByText(const std::string& name, const std::string& alias);
    TvtDatasource* AddProcedure(const TSQLQualifiedName& name, const TastTokenIdentifier* alias);
    TvtDatasource* AddDerivedTable();
    void AddObjectMenuClick();
    // The text, or the text with the first number that no datasource has as
    // its name (ignoring case).
    std::string MakeUniqueAlias(const std::string& text);

    // Links the user draws and the catalog's relations give.
    TvtLink* CreateLink(TvtDatasource* first, const TSQLQualifiedName& firstColumn,
                        const TSQLQualifiedName& secondColumn, TvtDatasource* second);
    TvtLink* FindLink(TvtDatasource* first, const TSQLQualifiedName& firstColumn,
                      const TSQLQualifiedName& secondColumn, TvtDatasource* second);
    // Answers the number of relations and column pairs used.
    int CreateLinksFromRelations(TvtDatasource* datasource);
    int CreateRelationLinks(TvtDatasource* key, TvtDatasource* other);

    // A free place on the design pane for a new window of the datasource.
    void FindPlaceForDatasource(TvtDatasource* datasource, int& x, int& y);
    TvtMenuModel* GetWorkAreaPopupMenu(IvtControl* pane = nullptr);

protected:
    friend class TvtQueryBuilderControlOwner;
    friend class TvtUnionGroup;
    TvtUnionSubQuery(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host);
    std::unique_ptr<TastNode> BuildAST() override;
    std::unique_ptr<IvtControl> CreateControl(int index) override;
    bool IsControlInitiallyVisible(int index) const override { return index != 0; }
    int GetControlCount() const override { return 3; }
    void Destroying() override;
    void ProviderChanged(void*);

private:
    bool joinSyntax_ = true;
    TvtSelectList* selectList_ = nullptr;
    TvtDatasourceGroup* group_ = nullptr;
};

class TvtUnionGroup : public TvtQueryBase {
public:
    int GetCount() const { return static_cast<int>(members_.size()); }
    TvtQueryBase* GetItem(int index) const { return members_.at(index); }
    int IndexOfMember(const TvtQueryBase* member) const;
    void MoveMember(int from, int to);
    TvtUnionSubQuery* AddUnionSubQuery();
    TvtUnionGroup* AddUnionGroup();
    TvtUnionSubQuery* AddUnionSubQueryFromNode(std::unique_ptr<TSQLSubQuerySelectExpression> node);
    TvtUnionGroup* AddUnionGroupFromNode(std::unique_ptr<TSQLSubQueryExpressions> node);
    void LoadFromNode(std::unique_ptr<TSQLSubQueryExpressions> node);
    void RecreateControls();

    void IncludePreceding(TvtQueryBase* member);
    void IncludeFollowing(TvtQueryBase* member);
    void ReleaseLeading(TvtQueryBase* member);
    void ReleaseTrailing(TvtQueryBase* member);
    void RemoveBrackets();
    TvtMenuModel* GetLeftBracketPopupMenu();
    TvtMenuModel* GetRightBracketPopupMenu();
    TvtMenuModel* GetPopupMenu(IvtControl* control) override;
    IvtControl* GetOperatorControl() const override;

protected:
    friend class TvtQueryBuilderControlOwner;
    friend class TvtQueryBase;
    TvtUnionGroup(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host);
    std::unique_ptr<TastNode> BuildAST() override;
    std::unique_ptr<IvtControl> CreateControl(int index) override;
    int GetControlCount() const override { return 3; }
    void Destroying() override;
    bool IsMainQueryGroup() const;
    void MembersMoved();

private:
    std::vector<TvtQueryBase*> members_;
};

// A sub-query's tab caption from its SQL: "SELECT " becomes "SEL ", then
// " FROM " becomes " FRM "; more than 25 characters are cut to 25 and " ..."
// follows. Characters are code points: a cut never splits one.
std::string AbbreviateSQLCaption(const std::string& text);

class TvtSubQuery : public TvtUnionGroup {
public:
    virtual bool IsNested() const { return true; }
    bool IsMainQuery() const { return !IsNested(); }
    void LoadFromStatement(std::unique_ptr<TSQLSubSelectStatement> statement);
    TvtUnionSubQuery* GetFirstUnionSubQuery() const;
    std::string GetCaption();
    void SetCaption(const std::string& text);
    void UpdateCaption();
    TvtUnionSubQuery* GetActiveUnionSubQuery() const { return active_; }
    void SetActiveUnionSubQuery(TvtUnionSubQuery* part);
    const std::vector<TvtUnionSubQuery*>& GetUnionSubQueries() const { return unionParts_; }
    void RegisterUnionSubQuery(TvtUnionSubQuery* part);
    void UnregisterUnionSubQuery(TvtUnionSubQuery* part);
    void RenumberUnionSubQueries();
    TvtSubQuery* GetParentSubQuery() const { return parentSubQuery_; }
    int GetChildSubQueryCount() const { return static_cast<int>(childSubQueries_.size()); }
    TvtSubQuery* GetChildSubQuery(int index) const { return childSubQueries_.at(index); }
    TSQLSubSelectStatement* GetSubSelectStatement() const {
        return static_cast<TSQLSubSelectStatement*>(operatorNode_.get());
    }
    void CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) override;

protected:
    friend class TvtQueryBuilderControlOwner;
    TvtSubQuery(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host);
    std::unique_ptr<TastNode> BuildAST() override;

public:
    bool NeedsControls() const override;

protected:
    std::unique_ptr<IvtControl> CreateControl(int index) override;
    bool IsControlInitiallyVisible(int) const override { return false; }
    int GetControlCount() const override { return 1; }
    void Changed() override;
    void Destroying() override;

private:
    TvtSubQuery* parentSubQuery_ = nullptr;
    std::vector<TvtSubQuery*> childSubQueries_;
    TvtUnionSubQuery* active_ = nullptr;
    std::vector<TvtUnionSubQuery*> unionParts_;
    std::string caption_;
};

// The main query: owned by the component (here: by whoever makes it).
class TvtQuery : public TvtSubQuery {
public:
    explicit TvtQuery(TvtQueryBuilderHost* host);
    ~TvtQuery() override;
    bool IsNested() const override { return false; }
    void LoadFromAST(std::unique_ptr<TSQLSubSelectStatement> statement) { LoadFromStatement(std::move(statement)); }
    // Parses the text, binds it to the catalog and loads it, replacing what
    // the query held (EvtSQLError when the text is rejected; the query is
    // then unchanged).
    void LoadFromSQL(const std::string& text);
    void Clear();

protected:
    void Changed() override;
};

// Stands where a nested sub-select was in a node the model keeps.
class TvtSubSelectStatementProxy : public TSQLSubSelectStatementProxy {
    TW_AST_CLASS(TvtSubSelectStatementProxy)
public:
    TvtSubSelectStatementProxy(TastNew key, TvtBaseSQLContext* context) : TSQLSubSelectStatementProxy(key, context) {}
    ~TvtSubSelectStatementProxy() override;
    std::unique_ptr<TSQLSubSelectStatement> CreateStatement(TvtBaseSQLContext* context) const override;
    // Nil once the sub-query has gone with its owner.
    TvtSubQuery* GetSubQuery() const;
    TvtQueryBuilderControlOwner* GetOwner() const { return owner_; }
    const TastNode* GetLoadedFrom() const { return loadedFrom_; }
    void Load(TvtQueryBuilderControlOwner* owner, const TastNode* loadedFrom,
              std::unique_ptr<TSQLSubSelectStatement> statement);

private:
    TvtQueryBuilderControlOwner* owner_ = nullptr;
    const TastNode* loadedFrom_ = nullptr;
    TvtSubQuery* subQuery_ = nullptr;
    std::weak_ptr<char> life_;
};
