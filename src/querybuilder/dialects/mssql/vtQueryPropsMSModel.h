#pragma once
// What the SQL Server query properties dialog shows and edits for one SELECT
// of the visual query (a union part): the select mode, TOP with PERCENT and
// WITH TIES, the INTO target, and GROUP BY ALL with WITH CUBE or WITH ROLLUP.
// Load reads them from the part's tree (the SELECT node, its SQL Server
// extender and the extender of the part's GROUP BY list), Validate checks
// what was typed (throwing the message the dialog shows, so that it stays
// open), Apply writes them into the tree. Free of Qt: the dialog
// (designer/widgets/vtQueryPropsMS.h) only moves these values to and from
// its controls. The tree owns the nodes; the model keeps references for as
// long as the dialog is open.

#include <string>

class TvtBaseSQLContext;
class TvtQueryBuilderControlOwner;
class TSQLSubQuerySelectExpression;
class TMSSQLSubQuerySelectExpressionExtender;
class TMSSQLGroupByListExtender;

struct TvtQueryPropsMSValues {
    enum TSelectType { stDefault, stDistinct, stAll };
    TSelectType SelectType = stDefault;
    bool Top = false;
    std::string TopText = "0";
    bool TopPercent = false;
    bool TopWithTies = false;
    // False while the dialect denies INTO: the dialog hides its INTO panel,
    // and applying removes any INTO target.
    bool IntoShown = true;
    bool Into = false;
    std::string IntoText;
    bool GroupByAll = false;
    int GroupByWith = 0;  // the grouping modes: 0 none, 1 WITH CUBE, 2 WITH ROLLUP
};

class TvtQueryPropsMSModel {
public:
    // A model object that is no union part, or a SELECT that the SQL Server
    // dialect did not make, has no SQL Server options: Load gives the
    // defaults and Validate refuses to set them.
    TvtQueryPropsMSModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject);

    TvtQueryPropsMSValues Load() const;
    // TOP's text must be one value expression of the dialect (its syntax
    // error otherwise); INTO's text, when there is one, a name; DISTINCT is
    // refused beside a sort by a row the part does not output.
    void Validate(const TvtQueryPropsMSValues& values) const;
    // Validates, then writes the values into the tree.
    void Apply(const TvtQueryPropsMSValues& values);

private:
    TvtBaseSQLContext* context_;
    TvtQueryBuilderControlOwner* modelObject_;
    TSQLSubQuerySelectExpression* select_ = nullptr;
    TMSSQLSubQuerySelectExpressionExtender* extender_ = nullptr;
    TMSSQLGroupByListExtender* groupBy_ = nullptr;
};
