#pragma once
// What the DB2 query properties dialog shows and edits for one SELECT of the
// visual query (a union part): the select mode (DISTINCT or ALL) and FETCH
// FIRST n ROWS ONLY. Load reads them from the part's SELECT node and its DB2
// extender, Validate checks what was typed (throwing the message the dialog
// shows, so that it stays open), Apply writes them into the tree. Free of
// Qt: the dialog (designer/widgets/vtQueryPropsDb2.h) only moves these
// values to and from its controls.

#include <cstdint>
#include <limits>
#include <string>

#include "querybuilder/core/vtQueryPropsKit.h"

class TDB2SubQuerySelectExpressionExtender;

struct TvtQueryPropsDb2Values {
    TvtSelectMode SelectMode = TvtSelectMode::Default;
    bool FetchFirst = false;
    // FETCH FIRST ROW ONLY, without a count, shows as 1.
    std::string FetchFirstText = "0";
};

class TvtQueryPropsDb2Model {
public:
    // The largest count the dialog takes: DB2's BIGINT, so that any count
    // the grammar reads is confirmed as it is.
    static constexpr uint64_t kMaxRows = std::numeric_limits<int64_t>::max();

    // A model object that is no union part, or a SELECT that the DB2 dialect
    // did not make, has no FETCH FIRST: Load gives the defaults and Validate
    // refuses to set it.
    TvtQueryPropsDb2Model(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject);

    TvtQueryPropsDb2Values Load() const;
    // FETCH FIRST's count must be a whole number from 0 to kMaxRows.
    void Validate(const TvtQueryPropsDb2Values& values) const;
    // Validates, then writes the values into the tree: the count as the
    // number accepted ("+5" as 5). A FETCH FIRST without count confirmed at 1
    // stays without count; FETCH NEXT stays NEXT.
    void Apply(const TvtQueryPropsDb2Values& values);

private:
    TvtBaseSQLContext* context_;
    TvtQueryBuilderControlOwner* modelObject_;
    TSQLSubQuerySelectExpression* select_ = nullptr;
    TDB2SubQuerySelectExpressionExtender* extender_ = nullptr;
};
