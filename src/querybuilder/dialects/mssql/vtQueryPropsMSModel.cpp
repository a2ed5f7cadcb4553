/*
 * Carries the SQL Server options of one SELECT between the syntax tree and a plain set of values.
 * The constructor looks up the SELECT node, its extender and the GROUP BY extender; each may be
 * null, and the other methods then pass over that part. Apply runs Validate before its first
 * write, so values that Validate refuses leave the tree as it was.
 */
#include "querybuilder/dialects/mssql/vtQueryPropsMSModel.h"

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQueryPropsKit.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/mssql/vtMSSQLNodes.h"

TvtQueryPropsMSModel::TvtQueryPropsMSModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject)
    : context_(context), modelObject_(modelObject) {
    auto* part = dynamic_cast<TvtUnionSubQuery*>(modelObject);
    // Leaving here keeps all three node pointers null, the state in which Load returns defaults.
    if (!context_ || !part) return;
    select_ = part->GetSelectNode();
    // The cast gives null both for a SELECT without an extender and for one with another dialect's
    // extender.
    if (select_) extender_ = dynamic_cast<TMSSQLSubQuerySelectExpressionExtender*>(select_->GetExtender());
    groupBy_ = dynamic_cast<TMSSQLGroupByListExtender*>(part->GetSelectList()->GetGroupByList().GetExtender());
}

TvtQueryPropsMSValues TvtQueryPropsMSModel::Load() const {
    TvtQueryPropsMSValues v;
    const TvtBaseSyntaxProvider* provider = context_ ? context_->GetSyntaxProvider() : nullptr;
    // Without a provider nothing denies INTO, so it counts as shown.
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
            // The percent form also passes the cast to TSQLSubQueryTopRows above, so this second
            // cast tells the two apart.
            v.TopPercent = dynamic_cast<TSQLSubQueryTopPercent*>(top) != nullptr;
            // Without a count node the text keeps its default, "0".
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
        // A mode above gmRollup is not passed on; the value stays 0, no grouping option.
        if (groupBy_->GroupingMode <= TMSSQLGroupByListExtender::gmRollup) v.GroupByWith = groupBy_->GroupingMode;
    }
    return v;
}

void TvtQueryPropsMSModel::Validate(const TvtQueryPropsMSValues& values) const {
    const bool into = values.IntoShown && values.Into;
    // Only options that are switched on are refused, so plain defaults pass even where there is no
    // extender to hold them.
    if ((!extender_ && (values.Top || into)) || (!groupBy_ && (values.GroupByAll || values.GroupByWith != 0)))
        throw Exception("This query was not read by the SQL Server dialect: it holds no TOP, INTO or GROUP BY options.");
    if (values.SelectType == TvtQueryPropsMSValues::stDistinct) RefuseDistinctSort(modelObject_, TvtSelectMode::Distinct);
    // This call and the one for INTO are made for the exception they throw on bad text; their
    // results are dropped, and Apply builds the nodes anew.
    if (values.Top) BracketedCount(*context_, values.TopText);
    if (into) IntoTargetName(*context_, values.IntoText);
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
            // No node means no mode word, which differs from an explicit ALL.
            case TvtQueryPropsMSValues::stDefault: select_->SelectMode.Set(nullptr); break;
        }
    }
    if (extender_) {
        // Switching TOP off removes the whole part, its PERCENT and WITH TIES included.
        if (values.Top)
            ApplyTopPart(*context_, *extender_, values.TopPercent, values.TopWithTies, values.TopText);
        else
            extender_->TopPart.Set(nullptr);
        extender_->IntoTarget.Set(values.IntoShown && values.Into ? IntoTargetName(*context_, values.IntoText)
                                                                  : nullptr);
    }
    if (groupBy_) {
        groupBy_->All = values.GroupByAll ? 1 : 0;
        // The range is checked on the int, before the cast to one byte: 258 would otherwise shrink
        // to 2 and turn into WITH ROLLUP. Values outside 0 to 2 become gmNone.
        groupBy_->GroupingMode = values.GroupByWith >= 0 && values.GroupByWith <= TMSSQLGroupByListExtender::gmRollup
                                     ? static_cast<unsigned char>(values.GroupByWith)
                                     : static_cast<unsigned char>(TMSSQLGroupByListExtender::gmNone);
    }
}
