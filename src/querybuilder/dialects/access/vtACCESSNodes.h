#pragma once
// What only Access queries have in a SELECT: TOP n [PERCENT] and INTO. The
// extender, attached by the Access provider to every SELECT node, holds them
// (TopPart a TSQLSubQueryTopRows, or a TSQLSubQueryTopPercent that writes
// PERCENT) and writes the whole SELECT with them in their places. Column
// references keep the '!' between their parts.

#include <cstdint>

#include "querybuilder/core/vtSQLTopInto.h"

class TAccessSubQuerySelectExpressionExtender : public TSQLTopIntoSelectExtender {
    TW_AST_CLASS(TAccessSubQuerySelectExpressionExtender)
public:
    using TSQLTopIntoSelectExtender::TSQLTopIntoSelectExtender;
};

// A column reference whose parts '!' separates (Forms!Orders!Total names a
// form's control, which Forms.Orders.Total does not): bit i set when '!'
// stands before part i (parts counted from the rightmost, as stored). A
// reference bound to a FROM source is written as the source has it.
class TAccessObjectColumnExtender : public TastExtender {
    TW_AST_CLASS(TAccessObjectColumnExtender)
public:
    using TastExtender::TastExtender;
    void Assign(const TastNodeBase& source) override;
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    uint32_t Bangs = 0;
};
