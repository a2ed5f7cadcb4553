/*
 * Moves the select mode and the FIRST/SKIP counts between one SELECT node and a plain struct of
 * values. The constructor finds the SELECT and the slot its dialect extender keeps for the clause;
 * Load turns the nodes into text, Validate parses the text and discards the result, and Apply
 * validates, parses again and stores the nodes. A missing SELECT or slot is held as a null
 * pointer, which the methods test.
 */
#include "querybuilder/dialects/firebird/vtQueryPropsIbModel.h"

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/firebird/vtFBNodes.h"
#include "querybuilder/dialects/interbase/vtIBNodes.h"

TvtQueryPropsIbModel::TvtQueryPropsIbModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject)
    : context_(context), modelObject_(modelObject), select_(context ? UnionPartSelect(modelObject) : nullptr) {
    if (!select_) return;
    if (auto* ib = dynamic_cast<TIBSQLSubQuerySelectExpressionExtender*>(select_->GetExtender()))
        clause_ = &ib->FirstSkipClause;
    else if (auto* fb = dynamic_cast<TFirebirdSQLSubQuerySelectExpressionExtender*>(select_->GetExtender()))
        clause_ = &fb->FirstSkipClause;
}

TvtQueryPropsIbValues TvtQueryPropsIbModel::Load() const {
    TvtQueryPropsIbValues v;
    if (select_) {
        v.SelectMode = LoadSelectMode(*select_);
        if (v.SelectMode != TvtSelectMode::Distinct && v.SelectMode != TvtSelectMode::All)
            v.SelectMode = TvtSelectMode::Default;
    }
    // Two things can be missing: the slot (clause_ is null, neither extender was found) and the
    // clause in it (no FIRST was written). Both leave First and Skip false and the texts "0".
    const TSQLSubQueryFirstSkipClause* clause = clause_ ? clause_->Get() : nullptr;
    if (!clause) return v;
    v.First = true;
    if (clause->First) v.FirstText = BuildNodeSQL(*clause->First, context_->SQLBuilderDefault());
    v.Skip = static_cast<bool>(clause->Skip);
    if (v.Skip) v.SkipText = BuildNodeSQL(*clause->Skip, context_->SQLBuilderDefault());
    return v;
}

void TvtQueryPropsIbModel::Validate(const TvtQueryPropsIbValues& values) const {
    RefuseDistinctSort(modelObject_, values.SelectMode);
    if (!values.First) return;
    if (!clause_)
        throw Exception("This query was not read by the InterBase or Firebird dialect: it holds no FIRST or SKIP.");
    FirstSkipCount(*context_, values.FirstText);
    if (values.Skip) FirstSkipCount(*context_, values.SkipText);
}

void TvtQueryPropsIbModel::Apply(const TvtQueryPropsIbValues& values) {
    // A refused value throws here, before the tree is touched.
    Validate(values);
    if (clause_) {
        if (values.First) {
            // Both counts are read before the clause changes.
            std::unique_ptr<TastNode> first = FirstSkipCount(*context_, values.FirstText);
            std::unique_ptr<TastNode> skip = values.Skip ? FirstSkipCount(*context_, values.SkipText) : nullptr;
            if (!*clause_) clause_->Set(TastNodeBase::New<TSQLSubQueryFirstSkipClause>(context_));
            (*clause_)->First.Set(std::move(first));
            (*clause_)->Skip.Set(std::move(skip));
        } else {
            // SKIP is held inside the clause, so switching FIRST off drops it too.
            clause_->Set(nullptr);
        }
    }
    if (select_) ApplySelectMode(*context_, *select_, values.SelectMode);
}
