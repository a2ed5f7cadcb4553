#pragma once
// What only Access queries have in a SELECT: TOP n [PERCENT] and INTO. The
// extender, attached by the Access provider to every SELECT node, holds them
// (TopPart a TSQLSubQueryTopRows, or a TSQLSubQueryTopPercent that writes
// PERCENT) and writes the whole SELECT with them in their places.

#include "querybuilder/core/vtSQLTopInto.h"

class TAccessSubQuerySelectExpressionExtender : public TSQLTopIntoSelectExtender {
    TW_AST_CLASS(TAccessSubQuerySelectExpressionExtender)
public:
    using TSQLTopIntoSelectExtender::TSQLTopIntoSelectExtender;
};
