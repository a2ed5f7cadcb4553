#pragma once
// The FROM side of a union part: datasources (catalog objects and derived
// tables) and the bracketed groups that hold them in FROM order. The ON
// conditions of a loaded FROM become links owned by the groups (vtQBLinks.h,
// vtQBGroups.cpp); a condition no link takes stays with its datasource and
// is written back with it.
//
// Single-threaded: the designer's thread only (nothing here locks).

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtQBControlOwner.h"

class TvtDatasourceGroup;
class TvtLink;
class TvtSubQuery;
class TvtUnionSubQuery;
class TXMLNode;

// The join type of a FROM member: none (after a comma, or the first member).
enum class TvtJoinType { None, Inner, Left, Right, Full, Cross };

// A member of a FROM tree (a datasource or a bracketed group): its FROM
// node, its join kind and ON condition, and its place in its group.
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

// One datasource of a union part as the design shows it: caption, alias,
// checked fields and window bounds.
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
    // Refused (with AliasRefusal's reason) where the name would make a
    // reference name another source than its own.
    virtual void SetAliasText(const std::string& text);
    // Why the datasource cannot go by the alias (none: the object's own
    // name): a reference made in a sub-query would then name another source
    // than it names now. Empty when it can.
    std::string AliasRefusal(const std::string& text) const;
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

// A datasource that names a catalog object (table, view, procedure).
class TvtDataSourceObject : public TvtDatasource {
public:
    void GetCaption(std::string& text) override;
    TSQLDatabaseObject* GetObjectName() const;

protected:
    friend class TvtQueryBuilderControlOwner;
    using TvtDatasource::TvtDatasource;
};

// A derived table: a datasource whose source is a nested sub-query.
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
