#pragma once
// What the InterBase and Firebird query properties dialogs show and edit for
// one SELECT of the visual query (a union part): the select mode (DISTINCT
// or ALL) and FIRST n with SKIP m. Load reads them from the part's SELECT
// node and its dialect extender, Validate checks what was typed (throwing
// the message the dialog shows, so that it stays open), Apply writes them
// into the tree. It lives with the Firebird dialect, which builds on
// InterBase's, so that it knows both extenders. Free of Qt: the dialogs
// (designer/widgets/vtQueryPropsIb.h) only move these values to and from
// their controls.

#include <string>

#include "querybuilder/core/vtQueryPropsKit.h"
#include "querybuilder/core/vtAST.h"

class TSQLSubQueryFirstSkipClause;

struct TvtQueryPropsIbValues {
    TvtSelectMode SelectMode = TvtSelectMode::Default;
    bool First = false;
    std::string FirstText = "0";
    // SKIP counts only with FIRST.
    bool Skip = false;
    std::string SkipText = "0";
};

class TvtQueryPropsIbModel {
public:
    // A model object that is no union part, or a SELECT that neither dialect
    // made, has no FIRST/SKIP: Load gives the defaults and Validate refuses
    // to set them.
    TvtQueryPropsIbModel(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject);

    TvtQueryPropsIbValues Load() const;
    // FIRST's text, and SKIP's with it, must be one value expression of the
    // dialect (its syntax error otherwise).
    void Validate(const TvtQueryPropsIbValues& values) const;
    // Validates, then writes the values into the tree. An expression other
    // than a number, a parameter or a bracketed one is stored in brackets:
    // Firebird would read "First 1 + 1 a" as FIRST 1 and the item "+ 1 a".
    void Apply(const TvtQueryPropsIbValues& values);

private:
    TvtBaseSQLContext* context_;
    TvtQueryBuilderControlOwner* modelObject_;
    TSQLSubQuerySelectExpression* select_ = nullptr;
    TastChild<TSQLSubQueryFirstSkipClause>* clause_ = nullptr;
};
