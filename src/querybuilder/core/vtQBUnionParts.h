#pragma once
// The union side of a query: the members a set operator joins (union parts
// and bracketed union groups) and the moves that regroup them.
//
// Single-threaded: the designer's thread only (nothing here locks).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtQBControlOwner.h"

class TvtDatasource;
class TvtDatasourceGroup;
class TvtLink;
class TvtSelectList;
class TvtSubQuery;
class TvtUnionGroup;
class TXMLNode;

// A member of a union: the set operator (and ALL) that joins it to the
// members before it, and its place in its union group.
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

// One union part: a SELECT with its datasources, links and select list, and
// what the user adds to them.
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
    // Removes the part from its union; brackets left without a member go
    // with it.
    void RemoveFromUnion();
    void AddUnionMenuItems(std::vector<TvtMenuItem>& items);
    TvtMenuModel* GetPopupMenu(IvtControl* control) override;

    void WriteLayout(TXMLNode& parent, TSQLBuilder& builder);
    void ReadLayout(const TXMLNode& element, TSQLBuilder& builder);
    void CollectScope(TvtCteList& ctes, TvtSourceList& sources, bool includeSources) override;
    IvtControl* GetOperatorControl() const override { return GetControl(2); }
    // Each reference to a FROM source made in the part or in a sub-query
    // nested in it, with the sources visible where it is made (the nearest
    // last).
    using TvtReferenceVisitor =
        std::function<void(TastNodeBase& reference, TSQLFromSource& source, const TvtSourceList& scope)>;
    void ForEachSourceReference(const TvtReferenceVisitor& visit);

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
    // its name, nor an outer source a reference made in the part names
    // (ignoring case).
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

// A bracketed sequence of union members, with their brackets' menus.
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
    // Frees the groups below this one that hold no member (brackets around
    // nothing write "()", which no server reads).
    void FreeEmptyGroups();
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
