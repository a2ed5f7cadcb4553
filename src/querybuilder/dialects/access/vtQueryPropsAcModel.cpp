/*
 * Moves the options of one Access SELECT between the syntax tree and a plain struct of values. The
 * constructor looks up the SELECT and its Access extender; either may stay null, and Load then
 * keeps the defaults for what it cannot read. Apply runs Validate before it touches the tree, so a
 * refused value leaves the tree as it was. The model holds plain pointers and owns nothing, so the
 * context and the model object must outlive it.
 */
#include "querybuilder/dialects/access/vtQueryPropsAcModel.h"

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/access/vtACCESSNodes.h"

TvtQueryPropsAcModel::TvtQueryPropsAcModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject)
    : context_(context), modelObject_(modelObject), select_(context ? UnionPartSelect(modelObject) : nullptr) {
    if (select_) extender_ = dynamic_cast<TAccessSubQuerySelectExpressionExtender*>(select_->GetExtender());
}

TvtQueryPropsAcValues TvtQueryPropsAcModel::Load() const {
    TvtQueryPropsAcValues v;
    const TvtBaseSyntaxProvider* provider = context_ ? context_->GetSyntaxProvider() : nullptr;
    v.IntoShown = !(provider && provider->GetDenyIntoClause());
    if (select_) {
        v.SelectMode = LoadSelectMode(*select_);
        // Unique is shown as Default, so applying the loaded values unchanged passes Default to
        // ApplySelectMode.
        if (v.SelectMode == TvtSelectMode::Unique) v.SelectMode = TvtSelectMode::Default;
    }
    if (!extender_) return v;
    if (auto* top = dynamic_cast<TSQLSubQueryTopRows*>(extender_->TopPart.Get())) {
        v.Top = true;
        v.TopPercent = dynamic_cast<TSQLSubQueryTopPercent*>(top) != nullptr;
        if (top->Count) v.TopText = BuildNodeSQL(*top->Count, context_->SQLBuilderDefault());
    }
    if (v.IntoShown && extender_->IntoTarget) {
        v.Into = true;
        v.IntoText = BuildNodeSQL(*extender_->IntoTarget, context_->SQLBuilderDefault());
    }
    return v;
}

void TvtQueryPropsAcModel::Validate(const TvtQueryPropsAcValues& values) const {
    RefuseDistinctSort(modelObject_, values.SelectMode);
    const bool into = values.IntoShown && values.Into;
    if (!extender_ && (values.Top || into))
        throw Exception("This query was not read by the Access dialect: it holds no TOP or INTO options.");
    if (values.Top) BracketedCount(*context_, values.TopText);
    if (into) IntoTargetName(*context_, values.IntoText);
}

void TvtQueryPropsAcModel::Apply(const TvtQueryPropsAcValues& values) {
    Validate(values);
    if (select_) ApplySelectMode(*context_, *select_, values.SelectMode);
    if (!extender_) return;
    if (values.Top)
        ApplyTopPart(*context_, *extender_, values.TopPercent, false, values.TopText);
    else
        extender_->TopPart.Set(nullptr);
    // A null target removes INTO, whether the user switched it off or the dialect denies it.
    extender_->IntoTarget.Set(values.IntoShown && values.Into ? IntoTargetName(*context_, values.IntoText) : nullptr);
}
