/*
 * Finds the union part's SELECT node once, at construction, then reads and writes its mode through
 * the shared select-mode helpers.
 */
#include "querybuilder/dialects/oracle/vtQueryPropsOracleModel.h"

TvtQueryPropsOracleModel::TvtQueryPropsOracleModel(TvtBaseSQLContext* context,
                                                   TvtQueryBuilderControlOwner* modelObject)
    : context_(context), modelObject_(modelObject), select_(context ? UnionPartSelect(modelObject) : nullptr) {}

TvtSelectMode TvtQueryPropsOracleModel::Load() const {
    const TvtSelectMode mode = select_ ? LoadSelectMode(*select_) : TvtSelectMode::Default;
    return mode == TvtSelectMode::DistinctRow ? TvtSelectMode::Default : mode;
}

void TvtQueryPropsOracleModel::Validate(TvtSelectMode mode) const { RefuseDistinctSort(modelObject_, mode); }

void TvtQueryPropsOracleModel::Apply(TvtSelectMode mode) {
    Validate(mode);
    // select_ can be set only when the context is not null, so this test covers *context_ too.
    if (select_) ApplySelectMode(*context_, *select_, mode);
}
