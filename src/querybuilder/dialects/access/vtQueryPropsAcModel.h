#pragma once
// What the Access query properties dialog shows and edits for one SELECT of
// the visual query (a union part): the select mode (DISTINCTROW too), TOP
// with PERCENT, and the INTO target. Load reads them from the part's SELECT
// node and its Access extender, Validate checks what was typed (throwing the
// message the dialog shows, so that it stays open), Apply writes them into
// the tree. Free of Qt: the dialog (designer/widgets/vtQueryPropsAc.h) only
// moves these values to and from its controls.

#include <string>

#include "querybuilder/core/vtQueryPropsKit.h"

class TAccessSubQuerySelectExpressionExtender;

struct TvtQueryPropsAcValues {
    TvtSelectMode SelectMode = TvtSelectMode::Default;
    bool Top = false;
    std::string TopText = "0";
    bool TopPercent = false;
    // False while the dialect denies INTO: the dialog hides its INTO panel,
    // and applying removes any INTO target.
    bool IntoShown = true;
    bool Into = false;
    std::string IntoText;
};

class TvtQueryPropsAcModel {
public:
    // A model object that is no union part, or a SELECT that the Access
    // dialect did not make, has no Access options: Load gives the defaults
    // and Validate refuses to set them.
    TvtQueryPropsAcModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject);

    TvtQueryPropsAcValues Load() const;
    // TOP's text must be one value expression of the dialect (its syntax
    // error otherwise); INTO's text, when there is one, a name.
    void Validate(const TvtQueryPropsAcValues& values) const;
    // Validates, then writes the values into the tree.
    void Apply(const TvtQueryPropsAcValues& values);

private:
    TvtBaseSQLContext* context_;
    TvtQueryBuilderControlOwner* modelObject_;
    TSQLSubQuerySelectExpression* select_ = nullptr;
    TAccessSubQuerySelectExpressionExtender* extender_ = nullptr;
};
