#include "querybuilder/dialects/mssql/vtQueryPropsMSModel.h"

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/mssql/vtMSSQLNodes.h"

namespace {

// TOP's count as the tree holds it. Written without brackets only when it
// is one constant: "Top 1 + 2 a" would read as TOP 1 and the item "+ 2 a".
std::unique_ptr<TastNode> TopCount(TvtBaseSQLContext& context, const std::string& text) {
    std::unique_ptr<TastNode> count = context.ParseExpression(text);
    if (dynamic_cast<TSQLExpressionConstant*>(count.get()) || dynamic_cast<TSQLExpressionBrackets*>(count.get()))
        return count;
    return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(&context, std::move(count));
}

}  // namespace

TvtQueryPropsMSModel::TvtQueryPropsMSModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject)
    : context_(context) {
    auto* part = dynamic_cast<TvtUnionSubQuery*>(modelObject);
    if (!context_ || !part) return;
    select_ = part->GetSelectNode();
    if (select_) extender_ = dynamic_cast<TMSSQLSubQuerySelectExpressionExtender*>(select_->GetExtender());
    groupBy_ = dynamic_cast<TMSSQLGroupByListExtender*>(part->GetSelectList()->GetGroupByList().GetExtender());
}

TvtQueryPropsMSValues TvtQueryPropsMSModel::Load() const {
    TvtQueryPropsMSValues v;
    const TvtBaseSyntaxProvider* provider = context_ ? context_->GetSyntaxProvider() : nullptr;
    v.IntoShown = !(provider && provider->GetDenyIntoClause());
    if (select_) {
        if (dynamic_cast<TSQLSubQuerySelectModeDistinct*>(select_->SelectMode.Get()))
            v.SelectType = TvtQueryPropsMSValues::stDistinct;
        else if (dynamic_cast<TSQLSubQuerySelectModeAll*>(select_->SelectMode.Get()))
            v.SelectType = TvtQueryPropsMSValues::stAll;
    }
    if (extender_) {
        if (auto* top = dynamic_cast<TSQLSubQueryTopRows*>(extender_->TopPart.Get())) {
            v.Top = true;
            v.TopPercent = dynamic_cast<TSQLSubQueryTopPercent*>(top) != nullptr;
            if (top->Count) v.TopText = BuildNodeSQL(*top->Count, context_->SQLBuilderDefault());
            v.TopWithTies = top->WithTies.Get() != nullptr;
        }
        if (v.IntoShown && extender_->IntoTarget) {
            v.Into = true;
            v.IntoText = BuildNodeSQL(*extender_->IntoTarget, context_->SQLBuilderDefault());
        }
    }
    if (groupBy_) {
        v.GroupByAll = groupBy_->All != 0;
        if (groupBy_->GroupingMode <= TMSSQLGroupByListExtender::gmRollup) v.GroupByWith = groupBy_->GroupingMode;
    }
    return v;
}

void TvtQueryPropsMSModel::Validate(const TvtQueryPropsMSValues& values) const {
    const bool into = values.IntoShown && values.Into;
    if ((!extender_ && (values.Top || into)) || (!groupBy_ && (values.GroupByAll || values.GroupByWith != 0)))
        throw Exception("This query was not read by the SQL Server dialect: it holds no TOP, INTO or GROUP BY options.");
    if (values.Top) context_->ParseExpression(values.TopText);
    if (into && !values.IntoText.empty() && !context_->StrToQualifiedName(values.IntoText))
        throw Exception(vtQBLocalizedString("vtQBBadObjectName", "Invalid object name") + ": " + values.IntoText);
}

void TvtQueryPropsMSModel::Apply(const TvtQueryPropsMSValues& values) {
    Validate(values);
    if (select_) {
        switch (values.SelectType) {
            case TvtQueryPropsMSValues::stDistinct:
                select_->SelectMode.Set(TastNodeBase::New<TSQLSubQuerySelectModeDistinct>(context_));
                break;
            case TvtQueryPropsMSValues::stAll:
                select_->SelectMode.Set(TastNodeBase::New<TSQLSubQuerySelectModeAll>(context_));
                break;
            case TvtQueryPropsMSValues::stDefault: select_->SelectMode.Set(nullptr); break;
        }
    }
    if (extender_) {
        if (values.Top) {
            std::unique_ptr<TSQLSubQueryTopRows> top;
            if (values.TopPercent)
                top = TastNodeBase::New<TSQLSubQueryTopPercent>(context_);
            else
                top = TastNodeBase::New<TSQLSubQueryTopRows>(context_);
            if (values.TopWithTies) top->WithTies.Set(TastNodeBase::New<TSQLSubQueryTopWithTies>(context_));
            top->Count.Set(TopCount(*context_, values.TopText));
            // A part of the same class takes the new one's content and stays.
            TSQLSubQueryTopPart* old = extender_->TopPart.Get();
            if (old && &old->ClassType() == &top->ClassType())
                old->Assign(*top);
            else
                extender_->TopPart.Set(std::move(top));
        } else {
            extender_->TopPart.Set(nullptr);
        }
        extender_->IntoTarget.Set(values.IntoShown && values.Into ? context_->StrToQualifiedName(values.IntoText)
                                                                   : nullptr);
    }
    if (groupBy_) {
        groupBy_->All = values.GroupByAll ? 1 : 0;
        groupBy_->GroupingMode = values.GroupByWith >= 0 && values.GroupByWith <= TMSSQLGroupByListExtender::gmRollup
                                     ? static_cast<unsigned char>(values.GroupByWith)
                                     : TMSSQLGroupByListExtender::gmNone;
    }
}
