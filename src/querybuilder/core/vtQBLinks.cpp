/*
 * Keeps the links drawn between datasources and the joins of the syntax tree in step. SetJoin is
 * the hub: it takes ownership of a condition, finds the datasources and group members it refers
 * to, decides whether the link is a simple column-to-column one, and from that derives the two
 * ends, the outer flags and the cardinality. CreateLinksFromJoinConditions feeds it by splitting
 * the join condition of a source node, and BuildJoinedSourceCopy goes the other way, gathering the
 * conditions of the links into a cloned node. Outer state has two homes: the join kind on the
 * attach target's source node for FROM links, and markers inside the condition for WHERE links.
 */
#include "querybuilder/core/vtQBLinks.h"

#include <algorithm>

#include "querybuilder/core/vtMetadata.h"
#include "platform/sys/SysUtils.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLConditions.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

template <class T>
bool Has(const std::vector<T*>& list, const T* value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Gives null when the source is null, is not a FROM source or has no datasource as its model link.
// Callers must test for that.
TvtDatasource* DatasourceOfSource(TastNodeBase* source) {
    auto* s = dynamic_cast<TSQLFromSource*>(source);
    return s ? dynamic_cast<TvtDatasource*>(s->GetModelLink()) : nullptr;
}

TvtDatasource* DatasourceOfColumn(const TSQLObjectColumn* column) {
    return column && column->GetSource() ? DatasourceOfSource(column->GetSource()) : nullptr;
}

// The column references of the condition, the first of each distinct text
// (written with real names) when there are several.
std::vector<TSQLObjectColumn*> DistinctColumnRefs(TastNode& condition) {
    // The pointers returned point into the condition's tree, so they are good only as long as the
    // condition lives.
    TastNodeList refs;
    CollectColumnRefsTree(condition, refs);
    std::vector<TSQLObjectColumn*> out;
    std::vector<std::string> texts;
    for (TastNodeBase* r : refs) {
        auto* column = dynamic_cast<TSQLObjectColumn*>(r);
        if (!column) continue;
        // The rendered text is the key: a.id = b.id AND a.id > 5 holds three references but yields
        // two entries, a.id and b.id.
        std::string text = BuildNodeSQL(*column, condition.GetContext()->SQLBuilderServer());
        if (std::find(texts.begin(), texts.end(), text) != texts.end()) continue;
        texts.push_back(std::move(text));
        out.push_back(column);
    }
    return out;
}

// The column's own name, without the qualifiers that name its source.
std::unique_ptr<TSQLQualifiedName> ColumnNameOf(const TSQLObjectColumn& column) {
    auto name = TastNodeBase::New<TSQLQualifiedName>(column.GetContext());
    // A copy is cut down, so the column inside the condition keeps its qualifiers; s.t.col gives
    // col.
    name->Assign(column);
    while (name->GetCount() > 1) name->DeleteOutermostPart();
    return name;
}

TvtJoinType TypeOf(const TSQLJoinKind* kind) {
    if (!kind) return TvtJoinType::None;
    if (dynamic_cast<const TSQLJoinKindCross*>(kind)) return TvtJoinType::Cross;
    // Full has to be tested before Left and Right, because a full join answers true to both
    // questions and would otherwise be taken for a left join.
    if (kind->IsLeftOuter() && kind->IsRightOuter()) return TvtJoinType::Full;
    if (kind->IsLeftOuter()) return TvtJoinType::Left;
    if (kind->IsRightOuter()) return TvtJoinType::Right;
    return TvtJoinType::Inner;
}

}  // namespace

// The caller owns the new node. None gives null, which SetJoinKindClass passes on to take the join
// kind away. The old node is only read and may be null, in which case the new node keeps its own
// spelling.
std::unique_ptr<TSQLJoinKind> NewJoinKindLike(TvtBaseSQLContext* c, TvtJoinType type, const TSQLJoinKind* old) {
    std::unique_ptr<TSQLJoinKind> node;
    switch (type) {
        case TvtJoinType::Inner: node = TSQLJoinKindInner::Create(c); break;
        case TvtJoinType::Left: node = TastNodeBase::New<TSQLJoinKindLeft>(c); break;
        case TvtJoinType::Right: node = TastNodeBase::New<TSQLJoinKindRight>(c); break;
        case TvtJoinType::Full: node = TastNodeBase::New<TSQLJoinKindFull>(c); break;
        case TvtJoinType::Cross: node = TastNodeBase::New<TSQLJoinKindCross>(c); break;
        default: return nullptr;
    }
    // The keyword spellings are kept where the classes share them.
    if (auto* o = dynamic_cast<TSQLJoinKindOuter*>(node.get()))
        if (auto* was = dynamic_cast<const TSQLJoinKindOuter*>(old)) o->OuterWritten = was->OuterWritten;
    if (auto* i = dynamic_cast<TSQLJoinKindInner*>(node.get()))
        if (auto* was = dynamic_cast<const TSQLJoinKindInner*>(old)) i->InnerWritten = was->InnerWritten;
    return node;
}

// Goes down through the first member of each nested group until it meets a plain datasource. Null,
// or an empty group on the way, gives null.
TvtDatasource* FirstDatasourceOf(TvtDatasourceBase* member) {
    while (auto* g = dynamic_cast<TvtDatasourceGroup*>(member)) {
        if (g->GetDatasourceCount() == 0) return nullptr;
        member = g->GetDatasource(0);
    }
    return dynamic_cast<TvtDatasource*>(member);
}

// ===================================================================== TvtLink

TvtLink::TvtLink(TvtQueryBuilderControlOwner* owner, TvtQueryBuilderHost* host, TvtDatasourceGroup* group)
    : TvtQueryBuilderControlOwner(owner, group, host) {
    // Goes through SetGroup so that the link is entered in the group's own list and the group is
    // marked for regrouping.
    SetGroup(group);
}

void TvtLink::Destroying() {
    // The link leaves its group while its condition and references are still whole. The lists
    // cleared below hold plain pointers, so no datasource is freed with them.
    SetGroup(nullptr);
    condition_.reset();
    referencedDatasources_.clear();
    referencedMembers_.clear();
}

// The bare move, without any regrouping mark; SetGroup adds that. The link is taken out of the old
// group before group_ changes, so it is never listed in two groups, and its update parent follows
// the new group.
void TvtLink::MoveToGroup(TvtDatasourceGroup* group) {
    if (group == group_) return;
    if (group_) group_->ExtractLink(this);
    group_ = group;
    if (group) {
        group->AddLink(this);
        SetUpdateParent(group);
    } else {
        SetUpdateParent(nullptr);
    }
}

void TvtLink::SetGroup(TvtDatasourceGroup* group) {
    if (group == group_) return;
    TvtDatasourceGroup* old = group_;
    // A group that is going down, alone or with its root, must not be asked to regroup.
    const bool markOld = old && !old->IsDestroying() && !old->GetRootGroup()->IsDestroying();
    if (markOld) old->BeginUpdate();
    MoveToGroup(group);
    if (markOld) {
        // Marked after the link has left but before the update closes, so that whatever EndUpdate
        // sets off sees the group without the link.
        old->MarkRegroup();
        old->EndUpdate();
    }
    if (group) {
        TvtUpdateScope scope(group);
        group->MarkRegroup();
    }
}

std::unique_ptr<IvtControl> TvtLink::CreateControl(int index) {
    return index == 0 ? MakeControl(TvtControlKind::LinkLine) : nullptr;
}

bool TvtLink::DependsOn(TvtDatasource* datasource) {
    if (Has(referencedDatasources_, datasource)) return true;
    // A sub-query in the condition that refers to the datasource would be
    // left comparing with other rows: the condition goes whole.
    if (condition_ && datasource->GetSourceNode() && RefersToSource(*condition_, datasource->GetSourceNode()))
        return true;
    // With two members, the loss of either leaves nothing to join, so the link depends on both
    // even if its condition names neither. In a group of three this test gives false.
    return group_ && group_->GetDatasourceCount() == 2 &&
           (group_->GetDatasource(0) == datasource || group_->GetDatasource(1) == datasource);
}

// Repeats are not removed here, so a caller that counts the entries must do it first, as ReadOuter
// does.
std::vector<TvtDatasource*> TvtLink::ReferencedDatasourcesOf(TastNode* condition) {
    std::vector<TvtDatasource*> list;
    if (!condition) return list;
    TastNodeList sources;
    CollectSourceRefsTree(*condition, sources);
    for (TastNodeBase* s : sources)
        if (TvtDatasource* d = DatasourceOfSource(s)) list.push_back(d);
    return list;
}

void TvtLink::UpdateReferencedMembers() {
    referencedMembers_.clear();
    // The target goes first and is listed even when the condition does not refer to it.
    if (attachTarget_) referencedMembers_.push_back(attachTarget_);
    if (!group_) return;
    // The member of the group holding each datasource: its own datasources
    // first, then the nested groups that hold the others. Found through the
    // parents, so it holds while a regrouping has the member list taken apart.
    auto memberOf = [&](TvtDatasourceBase* d) -> TvtDatasourceBase* {
        // Climbs to the ancestor that sits directly in this link's group. A datasource outside the
        // group runs past the root and gives null.
        for (TvtDatasourceBase* o = d; o; o = o->GetParentGroup())
            if (o->GetParentGroup() == group_) return o;
        return nullptr;
    };
    for (TvtDatasource* d : referencedDatasources_)
        if (d->GetParentGroup() == group_ && !Has<TvtDatasourceBase>(referencedMembers_, d))
            referencedMembers_.push_back(d);
    // With members A and a nested group of B and C, a condition on A, B and C gets A from the loop
    // above and the nested group once from this one.
    for (TvtDatasource* d : referencedDatasources_) {
        TvtDatasourceBase* m = memberOf(d);
        if (m && !Has(referencedMembers_, m)) referencedMembers_.push_back(m);
    }
}

// Rebuilds what is derived from the condition, and the order counts: the datasources give the
// members, the members and the target decide whether the link is simple, and the ends must be
// known before the outer flags and the cardinality are read.
void TvtLink::SetJoin(TvtDatasourceBase* target, std::unique_ptr<TastNode> condition, bool whereKind, bool newLink) {
    TvtUpdateScope scope(this);
    newLink_ = newLink;
    whereKind_ = whereKind;
    condition_ = std::move(condition);
    simple_ = false;
    attachTarget_ = target;
    referencedDatasources_ = ReferencedDatasourcesOf(condition_.get());
    UpdateReferencedMembers();
    if (!referencedMembers_.empty() && referencedMembers_.size() <= 2 && condition_) {
        // A simple link has exactly two distinct columns from two datasources. a.id = b.a_id
        // qualifies; with AND b.x = 1 added there are three columns and it does not.
        std::vector<TSQLObjectColumn*> refs = DistinctColumnRefs(*condition_);
        TvtDatasource* da = refs.size() == 2 ? DatasourceOfColumn(refs[0]) : nullptr;
        TvtDatasource* db = refs.size() == 2 ? DatasourceOfColumn(refs[1]) : nullptr;
        if (da && db && da != db && group_) {
            TSQLObjectColumn* a = refs[0];
            TSQLObjectColumn* b = refs[1];
            bool ok = true;
            if (target) {
                // The left end must lie in an earlier member and the right end inside the target,
                // however the condition is written. With target b after a, the references b.a_id
                // and a.id are swapped so that a stands left. If neither arrangement fits, the
                // link is not simple. Without a target the order of the references stands.
                if (group_->IsInEarlierMember(db, target) && target->Contains(da, true)) {
                    std::swap(da, db);
                    std::swap(a, b);
                } else if (!(group_->IsInEarlierMember(da, target) && target->Contains(db, true))) {
                    ok = false;
                }
            }
            if (ok) {
                simple_ = true;
                left_ = da;
                right_ = db;
                leftField_ = ColumnNameOf(*a);
                rightField_ = ColumnNameOf(*b);
            }
        }
        if (!simple_) {
            left_ = right_ = nullptr;
            leftField_.reset();
            rightField_.reset();
        }
    }
    // Read after the simple ends are set, because the *= and =* forms are judged by comparing an
    // operand's datasource with left_ and right_.
    leftOuter_ = ReadOuter(true);
    rightOuter_ = ReadOuter(false);
    if (condition_) LoadSubQueries(condition_.get());
    if (simple_) {
        DetermineCardinality();
    } else {
        // Cardinality comes from a relation between one column on each side, so it stays 0 for
        // other links. They still need two ends, which are taken from the members.
        leftCardinality_ = rightCardinality_ = 0;
        SetEndsFromMembers();
    }
    if (group_) group_->MarkRegroup();
    SetModified();
}

// Picks ends for a link that is not simple: right is the first datasource of the target, left that
// of the latest other member referred to. With members A, B, C, target C and a condition on all
// three, left is B.
void TvtLink::SetEndsFromMembers() {
    left_ = right_ = nullptr;
    if (!group_) return;
    TvtDatasourceBase* latest = nullptr;
    int latestIndex = -1;
    for (TvtDatasourceBase* m : referencedMembers_) {
        if (m == attachTarget_) continue;
        const int i = group_->IndexOfMember(m);
        if (i > latestIndex) {
            latestIndex = i;
            latest = m;
        }
    }
    // A condition on the target alone, such as c.x = 1, borrows the member just before it. A
    // target at index 0 has none, and the left end stays null.
    if (!latest && attachTarget_) {
        const int i = group_->IndexOfMember(attachTarget_);
        if (i > 0) latest = group_->GetDatasource(i - 1);
    }
    if (latest) left_ = FirstDatasourceOf(latest);
    if (attachTarget_) right_ = FirstDatasourceOf(attachTarget_);
}

void TvtLink::SetJoinExpression(std::unique_ptr<TastNode> condition) {
    // Two owners cannot hold the same node, so in practice this catches null replacing null.
    if (condition.get() == condition_.get()) return;
    // The target and the WHERE or FROM kind are kept, while the mark of a new link is cleared.
    SetJoin(attachTarget_, std::move(condition), whereKind_, false);
    if (IvtLinkControl* c = GetLinkControl()) c->Realign();
}

// Answers whether all rows of the given side are kept. A WHERE link is read from the markers in
// its condition, a FROM link from the join kind of its target.
bool TvtLink::ReadOuter(bool leftSide) const {
    if (!condition_) return false;
    if (whereKind_) {
        TastNodeList refs;
        CollectColumnRefsTree(*condition_, refs);
        for (TastNodeBase* r : refs) {
            auto* column = dynamic_cast<TSQLObjectColumn*>(r);
            if (!column || !column->OuterJoin) continue;
            TvtDatasource* d = DatasourceOfColumn(column);
            if (!d || !attachTarget_) continue;
            // The column marker stands on the side whose rows may be missing, so a marked column
            // inside the target makes the left side outer: a.id = b.id(+) with target b gives left
            // true and right false.
            if (attachTarget_->Contains(d, true) == leftSide) return true;
        }
        auto* cmp = dynamic_cast<TSQLExpressionOperatorBinary*>(SkipExpressionBrackets(condition_.get()));
        if (!cmp) return false;
        const std::string op = cmp->GetOperatorText();
        // *= keeps all rows of its left operand and =* those of its right one. What counts is
        // where that operand's datasource stands in the link: b.id *= a.id with a as left_ makes
        // the right side outer.
        TastNode* operand = op == "*=" ? cmp->Operand.Get() : op == "=*" ? cmp->Right.Get() : nullptr;
        if (!operand) return false;
        std::vector<TvtDatasource*> ds = ReferencedDatasourcesOf(operand);
        // Sorting only brings equal pointers together for unique. An operand such as a.x + a.y
        // then counts as one datasource, while one that mixes two datasources gives false.
        std::sort(ds.begin(), ds.end());
        ds.erase(std::unique(ds.begin(), ds.end()), ds.end());
        return ds.size() == 1 && ds[0] == (leftSide ? left_ : right_);
    }
    TSQLJoinKind* kind = attachTarget_ ? attachTarget_->GetJoinKind() : nullptr;
    if (!kind) return false;
    return leftSide ? kind->IsLeftOuter() : kind->IsRightOuter();
}

// Changes one side and keeps the other: with the right side already outer, true gives Full and
// false gives Right.
void TvtLink::SetLeftOuter(bool flag) {
    SetJoinKind(flag ? (rightOuter_ ? TvtJoinType::Full : TvtJoinType::Left)
                     : (rightOuter_ ? TvtJoinType::Right : TvtJoinType::Inner));
}

void TvtLink::SetRightOuter(bool flag) {
    SetJoinKind(flag ? (leftOuter_ ? TvtJoinType::Full : TvtJoinType::Right)
                     : (leftOuter_ ? TvtJoinType::Left : TvtJoinType::Inner));
}

// Answers whether the dialect has a way to write this link as an outer join. In the MS style the
// star is part of the comparison operator, so the condition must be one =, *= or =* once brackets
// are skipped; a > or an AND gives false.
bool TvtLink::CanWriteOuterJoin() const {
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (!p) return false;
    if (p->UsesJoinSyntax() && !p->WhereOuterJoinMSStyle()) return true;
    if (p->WhereOuterJoinOracleStyle()) return true;
    if (!p->WhereOuterJoinMSStyle() || !condition_) return false;
    auto* cmp = dynamic_cast<TSQLExpressionOperatorBinary*>(SkipExpressionBrackets(condition_.get()));
    if (!cmp) return false;
    const std::string op = cmp->GetOperatorText();
    return op == "=" || op == "*=" || op == "=*";
}

bool TvtLink::CanSetOuter() const {
    // A FROM link keeps its kind on the target's source node, so the shape of the condition does
    // not matter.
    if (!whereKind_) return true;
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    if (!p || !CanWriteOuterJoin()) return false;
    if (simple_) return true;
    // Column markers are set for a whole datasource, so a condition with more than two columns can
    // still be outer if it stays within the two ends. a.x = b.y + b.z is not simple but passes
    // here.
    if (!p->WhereOuterJoinOracleStyle() || !left_ || !right_ || left_ == right_) return false;
    return std::all_of(referencedDatasources_.begin(), referencedDatasources_.end(),
                       [this](const TvtDatasource* d) { return d == left_ || d == right_; });
}

void TvtLink::SetJoinKind(TvtJoinType type) {
    TvtUpdateScope scope(this);
    if (!whereKind_) {
        // The flags are not set here. Replacing the target's join kind ends in
        // UpdateAttachedLinkFlags, which brings the flags of the attached links up to date.
        if (attachTarget_) attachTarget_->SetJoinKindClass(type);
        SetModified();
        return;
    }
    if (!CanSetOuter()) return;
    const bool wantLeft = type == TvtJoinType::Left || type == TvtJoinType::Full;
    const bool wantRight = type == TvtJoinType::Right || type == TvtJoinType::Full;
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    const bool supported = CanWriteOuterJoin();
    if (p && p->WhereOuterJoinOracleStyle()) {
        leftOuter_ = wantLeft && supported;
        rightOuter_ = wantRight && supported;
        // The sides are crossed on purpose: the column marker goes on the side that may be
        // missing, so the left columns are marked when the right side keeps all its rows.
        SetOuterMarkers(left_, rightOuter_);
        SetOuterMarkers(right_, leftOuter_);
    } else if (p && p->WhereOuterJoinMSStyle()) {
        leftOuter_ = wantLeft && supported;
        rightOuter_ = wantRight && supported;
        // The star stands on the side that keeps its rows, so here the flags are not crossed.
        SetMSOuterMarker(left_, leftOuter_);
        SetMSOuterMarker(right_, rightOuter_);
    } else {
        // Reached when the dialect has no outer form for WHERE. The link becomes an inner one
        // whatever type was asked for, and markers of both styles are removed.
        leftOuter_ = rightOuter_ = false;
        SetMSOuterMarker(left_, false);
        SetMSOuterMarker(right_, false);
        SetOuterMarkers(left_, false);
        SetOuterMarkers(right_, false);
    }
    // The condition was changed in place, so what was cached from it no longer matches.
    FreeCachedAST();
    SetModified();
    if (group_) group_->SetModified();
}

void TvtLink::SetOuterMarkers(TvtDatasource* datasource, bool flag) {
    if (!condition_ || !datasource) return;
    TastNodeList refs;
    // Goes over the full list of references and not DistinctColumnRefs, since a column that occurs
    // twice needs the marker at both places.
    CollectColumnRefsTree(*condition_, refs);
    for (TastNodeBase* r : refs)
        if (auto* column = dynamic_cast<TSQLObjectColumn*>(r))
            if (DatasourceOfColumn(column) == datasource) column->OuterJoin = flag;
}

void TvtLink::SetMSOuterMarker(TvtDatasource* datasource, bool flag) {
    if (!condition_ || !datasource) return;
    auto* cmp = dynamic_cast<TSQLExpressionOperatorBinary*>(SkipExpressionBrackets(condition_.get()));
    if (!cmp || !cmp->Operator) return;
    // A reference to the operator's text in the tree, so the edits below change the condition
    // itself.
    std::string& op = cmp->Operator->Text;
    auto refersTo = [&](TastNode* operand) {
        return operand && Has(ReferencedDatasourcesOf(operand), datasource);
    };
    // A star in front belongs to the left operand and one behind to the right. For the left
    // operand = becomes *=, and clearing the flag gives = again; looking for the star first keeps
    // it from being doubled. If both operands refer to the datasource, the left one decides.
    if (refersTo(cmp->Operand.Get())) {
        const bool has = !op.empty() && op.front() == '*';
        if (flag && !has) op.insert(op.begin(), '*');
        if (!flag && has) op.erase(op.begin());
    } else if (refersTo(cmp->Right.Get())) {
        const bool has = !op.empty() && op.back() == '*';
        if (flag && !has) op.push_back('*');
        if (!flag && has) op.pop_back();
    }
}

void TvtLink::MakeWhereKind() {
    if (whereKind_) return;
    std::unique_ptr<TastNode> condition = std::move(condition_);
    // SetJoin runs again because the outer flags of a WHERE link come from the condition, so the
    // join kind of the target no longer counts for this link.
    SetJoin(attachTarget_, std::move(condition), true, newLink_);
}

// Mirrors the paired values so that the link keeps its meaning: a left outer from a to b becomes a
// right outer from b to a. The condition is not touched.
void TvtLink::SwapSides() {
    std::swap(left_, right_);
    std::swap(leftOuter_, rightOuter_);
    std::swap(leftField_, rightField_);
    std::swap(leftCardinality_, rightCardinality_);
    // The old right end now stands left: the target moves to the new right.
    if (attachTarget_ && group_) {
        for (int i = 0; i < group_->GetDatasourceCount(); ++i) {
            TvtDatasourceBase* m = group_->GetDatasource(i);
            // The target is a member of the group, so a right end inside a nested group makes that
            // nested group the target.
            if (right_ && m->Contains(right_, true)) {
                attachTarget_ = m;
                break;
            }
        }
    } else {
        attachTarget_ = right_;
    }
    // The list begins with the target, which may have just changed.
    UpdateReferencedMembers();
}

// Lets a group take the place of one of its members without listing the group twice. When A and B
// both go into G, the first call turns A, B into G, B and the second removes B.
void TvtLink::ReplaceMember(TvtDatasourceBase* member, TvtDatasourceBase* group) {
    auto it = std::find(referencedMembers_.begin(), referencedMembers_.end(), member);
    if (it != referencedMembers_.end()) {
        if (Has(referencedMembers_, group))
            referencedMembers_.erase(it);
        else
            *it = group;
    }
    if (attachTarget_ == member) attachTarget_ = group;
}

// Drops the link's plain pointers to an object, so that none is left dangling when it goes away.
void TvtLink::Forget(TvtDatasourceBase* object) {
    if (attachTarget_ == object) attachTarget_ = nullptr;
    referencedMembers_.erase(std::remove(referencedMembers_.begin(), referencedMembers_.end(), object),
                             referencedMembers_.end());
    referencedDatasources_.erase(
        std::remove(referencedDatasources_.begin(), referencedDatasources_.end(), object),
        referencedDatasources_.end());
    if (left_ == object || right_ == object) {
        if (left_ == object) left_ = nullptr;
        if (right_ == object) right_ = nullptr;
        // Needs the object gone from the member list already, or it could be chosen again. A
        // simple link is left with a null end instead.
        if (!simple_) SetEndsFromMembers();
        if (IvtLinkControl* c = GetLinkControl()) c->Realign();
    }
}

void TvtLink::ForgetObject(TvtDatasourceGroup* root, TvtDatasourceBase* object) {
    if (!root) return;
    std::vector<TvtLink*> links;
    // Collected from the root, because a link can refer to datasources in groups nested below its
    // own.
    root->CollectLinks(links);
    for (TvtLink* l : links) l->Forget(object);
}

namespace {

// Expects the one-part name that ColumnNameOf leaves; a qualified name never matches. A field is
// known by its own name or, regardless of case, by its alternative name.
bool SameColumn(TvtBaseSQLContext* c, const TvtMetadataField* field, const TSQLQualifiedName* column) {
    if (!field || !column || column->GetCount() != 1) return false;
    const std::string name = column->GetText();
    if (SameText(field->GetName().GetText(), name)) return true;
    return !field->AltName.empty() && UpperCase(field->AltName) == UpperCase(name);
}

const TvtMetadataField* FieldByName(TvtMetadataObject* object, const TSQLQualifiedName* name) {
    if (!name) return nullptr;
    TvtMetadataFieldsList& fields = object->GetFields();
    for (int i = 0; i < fields.GetCount(); ++i)
        if (SameText(fields.GetField(i)->GetName().GetText(), name->GetText())) return fields.GetField(i);
    return nullptr;
}

// The first one-column relation of key table A whose child is B, over the
// columns a (of A) and b (of B).
TvtMetadataRelation* FindRelation(TvtBaseSQLContext* c, TvtMetadataObject* a, TvtMetadataObject* b,
                                  const TSQLQualifiedName* columnA, const TSQLQualifiedName* columnB) {
    TvtMetadataRelationsList& relations = a->GetRelations();
    for (int i = 0; i < relations.GetCount(); ++i) {
        TvtMetadataRelation* r = relations.GetRelation(i);
        // A simple link compares one column on each side, so a relation over two or more columns
        // cannot be matched by it.
        if (r->KeyFields.Count() != 1 || r->ChildFields.Count() != 1) continue;
        TvtMetadataObject* child = c->GetMetadataContainer()->FindTable(r->GetChildFullName());
        if (child != b) continue;
        // The relation's names are looked up as fields first, so that the alternative name of a
        // field can match the link's column too.
        const TvtMetadataField* keyField = FieldByName(a, r->KeyFields.Items(0));
        const TvtMetadataField* childField = FieldByName(b, r->ChildFields.Items(0));
        if (SameColumn(c, keyField, columnA) && SameColumn(c, childField, columnB)) return r;
    }
    return nullptr;
}

}  // namespace

// Leaves 0 on both sides when no relation is found. Both ends must be named objects that the
// metadata container knows, so a derived table gets no cardinality.
void TvtLink::DetermineCardinality() {
    leftCardinality_ = rightCardinality_ = 0;
    if (!left_ || !right_ || !leftField_ || !rightField_ || !GetContext()->GetMetadataContainer()) return;
    auto* ls = dynamic_cast<TSQLFromObject*>(left_->GetSourceNode());
    auto* rs = dynamic_cast<TSQLFromObject*>(right_->GetSourceNode());
    if (!ls || !rs || !ls->GetName() || !rs->GetName()) return;
    TvtMetadataContainer* container = GetContext()->GetMetadataContainer();
    TvtMetadataObject* a = container->FindTable(*ls->GetName());
    TvtMetadataObject* b = container->FindTable(*rs->GetName());
    if (!a || !b) return;
    // Either end may be the key table, so the search is made both ways, with the columns changing
    // places along with the tables.
    if (TvtMetadataRelation* r = FindRelation(GetContext(), a, b, leftField_.get(), rightField_.get())) {
        // With IsForeignKey set, the key table's end takes the child cardinality and the other end
        // the key one; without it each end takes its own. The second branch does the same with
        // left and right exchanged.
        leftCardinality_ = r->IsForeignKey ? r->GetChildCardinality() : r->GetKeyCardinality();
        rightCardinality_ = r->IsForeignKey ? r->GetKeyCardinality() : r->GetChildCardinality();
    } else if (TvtMetadataRelation* r2 = FindRelation(GetContext(), b, a, rightField_.get(), leftField_.get())) {
        rightCardinality_ = r2->IsForeignKey ? r2->GetChildCardinality() : r2->GetKeyCardinality();
        leftCardinality_ = r2->IsForeignKey ? r2->GetKeyCardinality() : r2->GetChildCardinality();
    }
}

bool TvtLink::CanCreateFromCondition(TvtDatasourceBase* datasource, TastNode* condition) {
    if (!condition || !datasource || !datasource->GetParentGroup()) return false;
    std::vector<TSQLObjectColumn*> refs = DistinctColumnRefs(*condition);
    if (refs.size() != 2) return false;
    TvtDatasource* x = DatasourceOfColumn(refs[0]);
    TvtDatasource* y = DatasourceOfColumn(refs[1]);
    if (!x || !y || x == y) return false;
    TvtDatasourceGroup* g = datasource->GetParentGroup();
    return (g->IsInEarlierMember(x, datasource) && datasource->Contains(y, true)) ||
           (g->IsInEarlierMember(y, datasource) && datasource->Contains(x, true));
}

// Unlike CanCreateFromCondition, this asks for a binary operator at the top and does not look at
// member order.
bool TvtLink::IsSimpleJoinCondition(TvtDatasourceGroup* group, TastNode* condition) {
    if (!condition) return false;
    if (!dynamic_cast<TSQLExpressionOperatorBinary*>(SkipExpressionBrackets(condition))) return false;
    std::vector<TSQLObjectColumn*> refs = DistinctColumnRefs(*condition);
    if (refs.size() != 2 || !refs[0]->GetSource() || !refs[1]->GetSource()) return false;
    if (refs[0]->GetSource() == refs[1]->GetSource()) return false;
    TvtDatasource* x = DatasourceOfColumn(refs[0]);
    TvtDatasource* y = DatasourceOfColumn(refs[1]);
    if (!x || !y || x == y) return false;
    // Both datasources must belong to the same union sub-query as the group, so a condition that
    // reaches into an enclosing query is refused.
    return x->GetUnionSubQuery() == y->GetUnionSubQuery() && x->GetUnionSubQuery() == group->GetUnionSubQuery();
}

TvtMenuModel* TvtLink::GetPopupMenu(IvtControl* control) {
    // The menu belongs to the host and is filled anew on each call, so the pointer returned holds
    // this link's items only until the next refill.
    TvtMenuModel& m = GetHost()->PopupMenu();
    m.Clear();
    m.Add({vtQBLocalizedString("vtQBRemove", "Remove"), {}, true, false, false, this, [this] { Free(this); }, {}});
    m.Add({"-", {}, true, false, false, this, {}, {}});
    // The all-rows items only where the join can be outer: a FROM join, or a
    // WHERE condition in a dialect that writes outer joins there.
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    const bool canOuter =
        !whereKind_ || (p && (p->WhereOuterJoinOracleStyle() || p->WhereOuterJoinMSStyle()));
    if (canOuter) {
        auto allRowsFrom = [](TvtDatasource* d) {
            std::string text = vtQBLocalizedString("vtQBSelectAllRowsFrom", "Select all rows from %s");
            const std::string caption = d ? d->GetCaptionText() : std::string();
            // A translated text without %s still names the datasource, since the caption is then
            // added at the end.
            if (const size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, caption);
            else
                text += caption;
            return text;
        };
        // The items are shown but disabled when the dialect has outer joins in WHERE and this
        // condition cannot carry one.
        const bool can = CanSetOuter();
        m.Add({allRowsFrom(left_), {}, can, leftOuter_, false, this, [this] { SetLeftOuter(!leftOuter_); }, {}});
        m.Add({allRowsFrom(right_), {}, can, rightOuter_, false, this, [this] { SetRightOuter(!rightOuter_); }, {}});
        m.Add({"-", {}, true, false, false, this, {}, {}});
    }
    m.Add({vtQBLocalizedString("vtQBEdit", "Properties..."), {}, true, false, true, this, [this] { ShowProperties(); }, {}});
    // Comes last, when the items are in place for the host to work on.
    GetHost()->ValidatePopupMenu(this, control);
    return &m;
}

// ===================================================================== datasource joins

TvtJoinType TvtDatasourceBase::GetJoinType() const { return TypeOf(GetJoinKind()); }

void TvtDatasourceBase::SetJoinKindClass(TvtJoinType type) {
    // An unchanged kind keeps its node and spelling. None goes through even when there is no kind,
    // which refreshes the flags of the attached links.
    if (type == GetJoinType() && (type != TvtJoinType::None)) return;
    // Built before the replacement, because it copies the keyword spelling from the old node,
    // which ReplaceJoinKind gives up.
    std::unique_ptr<TSQLJoinKind> node = NewJoinKindLike(GetContext(), type, GetJoinKind());
    TvtUpdateScope scope(this);
    ReplaceJoinKind(std::move(node));
    SetModified();
    if (GetParentGroup()) GetParentGroup()->SetModified();
}

// Takes ownership of the node; null removes the join kind. The link flags are derived from the
// kind, so they are updated after it is set.
void TvtDatasourceBase::ReplaceJoinKind(std::unique_ptr<TSQLJoinKind> node) {
    if (!sourceNode_) return;
    sourceNode_->JoinKind.Set(std::move(node));
    FreeCachedAST();
    UpdateAttachedLinkFlags();
}

// One join kind serves all the links attached to this member, so its outer flags are copied to
// each of them.
void TvtDatasourceBase::UpdateAttachedLinkFlags() {
    TvtDatasourceGroup* g = GetParentGroup();
    if (!g) return;
    TvtBaseSyntaxProvider* p = GetContext()->GetSyntaxProvider();
    const bool whereOuter = p && (p->WhereOuterJoinOracleStyle() || p->WhereOuterJoinMSStyle());
    TSQLJoinKind* kind = GetJoinKind();
    const bool l = kind && kind->IsLeftOuter();
    const bool r = kind && kind->IsRightOuter();
    for (int i = 0; i < g->GetLinkCount(); ++i) {
        TvtLink* link = g->GetLink(i);
        if (link->GetAttachTarget() != this) continue;
        // In a dialect without outer markers in WHERE, the join kind has no say over a WHERE link.
        if (link->IsWhereKind() && !whereOuter) continue;
        // A left join keeps the rows of what stands before the target. If this member holds the
        // link's right end the flags fit as they are; a simple link whose right end is elsewhere
        // takes them crossed.
        if (!link->IsSimple() || (link->GetRightDatasource() && Contains(link->GetRightDatasource(), true)))
            link->SetOuterFlags(l, r);
        else
            link->SetOuterFlags(r, l);
    }
}

namespace {

// Splits the condition into links attached to `target`; answers what remains.
std::unique_ptr<TastNode> SplitIntoLinks(TvtDatasourceBase* target, std::unique_ptr<TastNode> condition) {
    // Ownership of the condition passes in and out, and a null answer means that links took all of
    // it.
    TvtDatasourceGroup* g = target->GetParentGroup();
    TastNode* inner = SkipExpressionBrackets(condition.get());
    // Moves the condition away only on success. After a refusal the caller still owns it and can
    // put it back.
    auto tryLink = [&](std::unique_ptr<TastNode>& c) {
        if (!TvtLink::CanCreateFromCondition(target, c.get())) return false;
        TvtLink* link = TvtQueryBuilderControlOwner::Make<TvtLink>(g->GetRootGroup(), target->GetHost(), g);
        link->SetJoin(target, std::move(c), false, false);
        if (target->ControlsCreated() && link->NeedsControls()) link->CreateControls();
        return true;
    };
    if (auto* andNode = dynamic_cast<TSQLExpressionAnd*>(inner)) {
        // The index moves on only when an operand is put back. In a.x = b.x AND b.y > 5 AND a.z =
        // b.z with target b, the first becomes a link, b.y > 5 returns to index 0, and the third
        // is taken from index 1.
        for (int i = 0; i < andNode->GetCount();) {
            std::unique_ptr<TastNode> operand = andNode->ExtractItem(i);
            if (dynamic_cast<TSQLExpressionAnd*>(SkipExpressionBrackets(operand.get()))) {
                // A nested AND may be used up entirely and come back null, and then nothing is put
                // back for it.
                operand = SplitIntoLinks(target, std::move(operand));
            } else if (tryLink(operand)) {
                operand.reset();
            }
            if (operand) {
                andNode->InsertItem(i, std::move(operand));
                ++i;
            }
        }
        if (andNode->GetCount() == 0) return nullptr;
        // A chain of one operand is no chain, so the operand is handed over and the AND is dropped
        // with the old condition.
        if (andNode->GetCount() == 1) return andNode->ExtractItem(0);
        return condition;
    }
    // The operands of another logical chain do not hold on their own, so it stays in one piece.
    if (dynamic_cast<TSQLExpressionLogicalCollection*>(inner)) return condition;
    if (tryLink(condition)) return nullptr;
    return condition;
}

}  // namespace

void TvtDatasourceBase::CreateLinksFromJoinConditions() {
    TvtDatasourceGroup* g = GetParentGroup();
    if (!g || !sourceNode_ || !sourceNode_->JoinCondition) return;
    TvtUpdateScope scope(g);
    // Leaves the source node without a condition. From here on the links own it, and
    // BuildJoinedSourceCopy puts it back for output.
    std::unique_ptr<TastNode> pending = sourceNode_->JoinCondition.Release();
    std::unique_ptr<TastNode> rest = SplitIntoLinks(this, std::move(pending));
    if (rest) {
        // What no simple link took is one more link attached here.
        TvtLink* link = Make<TvtLink>(g->GetRootGroup(), GetHost(), g);
        link->SetJoin(this, std::move(rest), false, false);
        if (ControlsCreated() && link->NeedsControls()) link->CreateControls();
    }
    FreeCachedAST();
    SetModified();
}

// Works on a clone owned by the caller, so the source node and the conditions held by the links
// stay as they are.
std::unique_ptr<TastNode> BuildJoinedSourceCopy(TvtDatasourceBase* member, const TSQLFromSource& node) {
    TvtBaseSQLContext* c = member->GetContext();
    auto copy = node.CloneAs<TSQLFromSource>(c);
    TvtDatasourceGroup* g = member->GetParentGroup();
    if (g) {
        std::vector<TastNode*> conditions;
        for (int i = 0; i < g->GetLinkCount(); ++i) {
            TvtLink* l = g->GetLink(i);
            // Takes only FROM links attached to this member; a WHERE condition does not belong to
            // the join.
            if (l->GetAttachTarget() == member && !l->IsWhereKind() && l->GetJoinExpression())
                conditions.push_back(l->GetJoinExpression());
        }
        if (conditions.size() == 1) {
            copy->JoinCondition.Set(conditions[0]->Clone(c));
        } else if (conditions.size() > 1) {
            auto all = TastNodeBase::New<TSQLExpressionAnd>(c);
            // Two links with p and q AND r give the single chain p AND q AND r.
            for (TastNode* n : conditions) {
                std::unique_ptr<TastNode> operand = n->Clone(c);
                // Nested ANDs are flattened into the one chain.
                if (auto* inner = dynamic_cast<TSQLExpressionAnd*>(operand.get())) {
                    while (inner->GetCount() > 0) all->Add(AsAndOperand(inner->ExtractItem(0)));
                } else {
                    all->Add(AsAndOperand(std::move(operand)));
                }
            }
            copy->JoinCondition.Set(std::move(all));
        }
        // The first member has nothing before it to join to, so its kind and condition are dropped
        // even if links supplied one.
        const bool first = g->IndexOfMember(member) == 0;
        if (first) {
            copy->JoinKind.Set(nullptr);
            copy->JoinCondition.Set(nullptr);
        } else if (copy->JoinKind && !copy->JoinCondition && !dynamic_cast<TSQLJoinKindCross*>(copy->JoinKind.Get())) {
            // A join other than a cross join is incomplete without a condition. It turns into a
            // cross join where the dialect has one, and otherwise the join kind is removed.
            TvtBaseSyntaxProvider* p = c->GetSyntaxProvider();
            if (p && p->SupportsCrossJoin())
                copy->JoinKind.Set(TastNodeBase::New<TSQLJoinKindCross>(c));
            else
                copy->JoinKind.Set(nullptr);
        } else if (copy->JoinCondition && dynamic_cast<TSQLJoinKindCross*>(copy->JoinKind.Get())) {
            // A cross join takes no condition, so it becomes an inner join once a link supplies
            // one.
            copy->JoinKind.Set(TSQLJoinKindInner::Create(c));
        } else if (!copy->JoinKind && copy->JoinCondition) {
            // A condition needs a join to carry it.
            copy->JoinKind.Set(TSQLJoinKindInner::Create(c));
        }
    }
    return copy;
}
