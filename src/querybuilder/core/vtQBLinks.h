#pragma once
// Links: the join conditions between the datasources of a union part, each a
// line on the design pane. A link keeps its condition as a node; the datasource
// group that owns it (vtQBBase.h; the regrouping is vtQBGroups.cpp) writes the
// condition in the ON clause of the link's attach target, or in WHERE for a
// WHERE-kind link. A simple link compares one column of its left datasource
// with one column of its right one; its all-rows flags give the join type.
//
// A link is owned by the union part's root group (its model parent) and
// updates through its owning group. It holds its datasources by pointer: a
// datasource that goes tells the links of its union part (ForgetObject).
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtQBBase.h"

class TSQLQualifiedName;

class TvtLink : public TvtQueryBuilderControlOwner {
public:
    TvtDatasourceGroup* GetGroup() const { return group_; }
    // Moves the link to another group (nil: out of every group); both groups
    // are marked for regrouping.
    void SetGroup(TvtDatasourceGroup* group);
    // Moves the link without marking either group (the regrouping itself).
    void MoveToGroup(TvtDatasourceGroup* group);

    TvtDatasourceBase* GetAttachTarget() const { return attachTarget_; }
    void SetAttachTarget(TvtDatasourceBase* target) { attachTarget_ = target; }
    TastNode* GetJoinExpression() const { return condition_.get(); }
    void SetJoinExpression(std::unique_ptr<TastNode> condition);
    // Takes the condition and derives the referenced lists, the simple form,
    // the ends, the flags and the cardinalities from it.
    void SetJoin(TvtDatasourceBase* target, std::unique_ptr<TastNode> condition, bool whereKind, bool newLink);

    const std::vector<TvtDatasource*>& GetReferencedDatasources() const { return referencedDatasources_; }
    const std::vector<TvtDatasourceBase*>& GetReferencedMembers() const { return referencedMembers_; }
    void UpdateReferencedMembers();
    TvtDatasource* GetLeftDatasource() const { return left_; }
    TvtDatasource* GetRightDatasource() const { return right_; }
    const TSQLQualifiedName* GetLeftField() const { return leftField_.get(); }
    const TSQLQualifiedName* GetRightField() const { return rightField_.get(); }
    bool GetLeftOuter() const { return leftOuter_; }
    bool GetRightOuter() const { return rightOuter_; }
    // Sets the flag directly (the join kind of the attach target rewrites them).
    void SetOuterFlags(bool left, bool right) {
        leftOuter_ = left;
        rightOuter_ = right;
    }
    int GetLeftCardinality() const { return leftCardinality_; }
    int GetRightCardinality() const { return rightCardinality_; }
    bool IsWhereKind() const { return whereKind_; }
    bool IsSimple() const { return simple_; }
    bool IsNewLink() const { return newLink_; }
    void ClearNewLink() { newLink_ = false; }

    // Whether the all-rows flags can be set: always for a join's ON; for a
    // condition in WHERE, where the dialect writes outer joins there, one
    // of two datasources (Oracle's (+) marks each column of the optional
    // side, in every part of the condition) or, with *= and =*, one
    // comparison of two columns.
    bool CanSetOuter() const;
    // The all-rows flags of one side, the other side's kept; through SetJoinKind.
    void SetLeftOuter(bool flag);
    void SetRightOuter(bool flag);
    void SetJoinKind(TvtJoinType type);
    // The condition moves into WHERE (a condition no ON can carry).
    void MakeWhereKind();
    // Exchanges the two ends; the attach target moves to the other side.
    void SwapSides();
    // In the referenced members the member becomes the group (once); an
    // attach target equal to the member becomes the group.
    void ReplaceMember(TvtDatasourceBase* member, TvtDatasourceBase* group);
    void SetEndsFromMembers();
    void DetermineCardinality();
    IvtLinkControl* GetLinkControl() const { return dynamic_cast<IvtLinkControl*>(GetControl(0)); }
    TvtMenuModel* GetPopupMenu(IvtControl* control) override;

    // One column of an earlier member of the datasource's group and one of the
    // datasource: the condition can be a link attached to the datasource.
    static bool CanCreateFromCondition(TvtDatasourceBase* datasource, TastNode* condition);
    // A comparison of two columns of two sources of datasources of one part.
    static bool IsSimpleJoinCondition(TvtDatasourceGroup* group, TastNode* condition);
    // The datasources whose sources the condition refers to, in reference order.
    static std::vector<TvtDatasource*> ReferencedDatasourcesOf(TastNode* condition);
    // A datasource (or nested group) is going: every link of the part lets go of it.
    static void ForgetObject(TvtDatasourceGroup* root, TvtDatasourceBase* object);

protected:
    friend class TvtQueryBuilderControlOwner;
    friend class TvtDatasourceGroup;
    TvtLink(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host, TvtDatasourceGroup* group);
    std::unique_ptr<IvtControl> CreateControl(int index) override;
    int GetControlCount() const override { return 1; }
    bool DependsOn(TvtDatasource* datasource) override;
    void Destroying() override;

private:
    bool ReadOuter(bool leftSide) const;
    bool CanWriteOuterJoin() const;
    void SetOuterMarkers(TvtDatasource* datasource, bool flag);
    void SetMSOuterMarker(TvtDatasource* datasource, bool flag);
    void Forget(TvtDatasourceBase* object);

    TvtDatasourceGroup* group_ = nullptr;
    TvtDatasourceBase* attachTarget_ = nullptr;
    std::unique_ptr<TastNode> condition_;
    std::vector<TvtDatasource*> referencedDatasources_;
    std::vector<TvtDatasourceBase*> referencedMembers_;
    TvtDatasource* left_ = nullptr;
    TvtDatasource* right_ = nullptr;
    std::unique_ptr<TSQLQualifiedName> leftField_;
    std::unique_ptr<TSQLQualifiedName> rightField_;
    bool leftOuter_ = false;
    bool rightOuter_ = false;
    int leftCardinality_ = 0;
    int rightCardinality_ = 0;
    bool whereKind_ = false;
    bool simple_ = false;
    bool newLink_ = false;
};

// The first datasource of a member (descending into nested groups through
// their first members); nil for an empty group.
TvtDatasource* FirstDatasourceOf(TvtDatasourceBase* member);
// A join kind node of the type (nil for none), keeping the keyword
// spellings of the old node where the classes share them.
std::unique_ptr<TSQLJoinKind> NewJoinKindLike(TvtBaseSQLContext* context, TvtJoinType type, const TSQLJoinKind* old);
// An operand for an AND chain: an OR is put in brackets.
std::unique_ptr<TastNode> AsAndOperand(std::unique_ptr<TastNode> node);
// The copy of the member's source node as FROM writes it: the ON condition
// made from the links attached to it (their AND), the join kind kept; a
// member joined without any condition follows with CROSS JOIN (or a comma).
std::unique_ptr<TastNode> BuildJoinedSourceCopy(TvtDatasourceBase* member, const TSQLFromSource& node);
