#pragma once
// What only PostgreSQL queries have: SELECT ... INTO [TEMPORARY] TABLE, an
// operator written OPERATOR(schema.op), the positional parameter $n and the
// array subscript or slice a[i] / a[i:j]. The two extenders, attached by the
// PostgreSQL provider to the generic statement and SELECT classes, keep the
// statement's LIMIT and OFFSET and the SELECT's INTO clause and write them
// in their places.

#include <cstdint>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLSelect.h"

// INTO [ TEMPORARY ] TABLE name; TABLE is always written.
class TPgSQLSelectIntoClause : public TastNode {
    TW_AST_CLASS(TPgSQLSelectIntoClause)
public:
    TPgSQLSelectIntoClause(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    bool Temporary = false;
    TastChild<TSQLQualifiedName> TableName;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// OPERATOR ( [ schema . ] op ): the operator text in the base's Text.
class TPGSQLOperator : public TSQLOperator {
    TW_AST_CLASS(TPGSQLOperator)
public:
    TPGSQLOperator(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastTokenIdentifier> Schema;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// $n
class TPGSQLPositionalParam : public TSQLExpressionItem {
    TW_AST_CLASS(TPGSQLPositionalParam)
public:
    using TSQLExpressionItem::TSQLExpressionItem;
    void Assign(const TastNodeBase& source) override;
    int32_t Number = 0;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// array [ subscript ] or array [ subscript : upper bound ]; the array is the
// inner expression.
class TPGSQLExpressionArraySelection : public TSQLExpressionExpressionItem {
    TW_AST_CLASS(TPGSQLExpressionArraySelection)
public:
    TPGSQLExpressionArraySelection(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastNode> Subscript;
    TastChild<TastNode> UpperBound;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Writes the whole SELECT with its INTO clause after the select list.
class TPgSQLSubQuerySelectExpressionExtender : public TastExtender {
    TW_AST_CLASS(TPgSQLSubQuerySelectExpressionExtender)
public:
    TPgSQLSubQuerySelectExpressionExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<TPgSQLSelectIntoClause> Into;
};

// Writes a statement (or sub-query) with LIMIT and then OFFSET after its
// ORDER BY, whatever order they were set in.
class TPgSQLSubSelectStatementExtender : public TastExtender {
    TW_AST_CLASS(TPgSQLSubSelectStatementExtender)
public:
    TPgSQLSubSelectStatementExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    bool HoldsTrailingRowLimit() const override { return Limit || Offset; }
    TastChild<TSQLLimit> Limit;
    TastChild<TSQLOffset> Offset;
};
