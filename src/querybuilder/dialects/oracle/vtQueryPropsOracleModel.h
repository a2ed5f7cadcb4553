#pragma once
// What the Oracle query properties dialog shows and edits for one SELECT of
// the visual query (a union part): its select mode, UNIQUE among them. Load
// reads it from the part's SELECT node, Apply writes it (a new mode node
// even when the mode did not change). Nothing is typed: Validate refuses
// DISTINCT or UNIQUE beside a sort by a row the part does not output.
// Free of Qt: the dialog (designer/widgets/vtQueryPropsOracle.h) only moves
// the value to and from its radio buttons.

#include "querybuilder/core/vtQueryPropsKit.h"

class TvtQueryPropsOracleModel {
public:
    // A model object that is no union part has no mode: Load gives Default
    // and Apply does nothing.
    TvtQueryPropsOracleModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject);

    // Default, Distinct, All or Unique; a mode Oracle does not write shows
    // as Default.
    TvtSelectMode Load() const;
    void Validate(TvtSelectMode mode) const;
    // Validates, then writes the mode.
    void Apply(TvtSelectMode mode);

private:
    TvtBaseSQLContext* context_;
    TvtQueryBuilderControlOwner* modelObject_;
    TSQLSubQuerySelectExpression* select_ = nullptr;
};
