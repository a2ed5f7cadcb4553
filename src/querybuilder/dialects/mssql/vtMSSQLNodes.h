#pragma once
// What only SQL Server queries have: the COLLATE suffix of an expression, the
// COMPUTE clause, the full-text table functions and predicates, TOP and INTO
// in a SELECT, GROUP BY ALL with CUBE or ROLLUP, and table hints. The nodes
// hold them; the extenders, attached by the SQL Server provider to the
// generic classes, keep them with their node and write them back.

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSQLTopInto.h"

class TMSSQLCollate : public TastNode {
    TW_AST_CLASS(TMSSQLCollate)
public:
    TMSSQLCollate(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastTokenIdentifier> CollationName;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// One COMPUTE item: aggregate word and its argument.
class TSQLComputeItem : public TastNode {
    TW_AST_CLASS(TSQLComputeItem)
public:
    TSQLComputeItem(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLQualifiedName> FunctionName;
    TastChild<TastNode> Expression;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// COMPUTE item, ... [BY list]: the items are the list of the node.
class TSQLComputeClause : public TastNodeWithList {
    TW_AST_CLASS(TSQLComputeClause)
public:
    TSQLComputeClause(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLExpressionsList> ByList;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// CONTAINSTABLE / FREETEXTTABLE (table, column or *, 'text' [, top]).
class TSQLFromFullTextQuery : public TSQLFromObject {
    TW_AST_CLASS(TSQLFromFullTextQuery)
public:
    TSQLFromFullTextQuery(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastNode> FunctionKeyword;
    TastChild<TSQLObjectColumn> Column;
    TastChild<TastNode> SearchText;
    TastChild<TastNode> TopCount;

protected:
    void WriteObject(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// CONTAINS / FREETEXT (column or *, 'text'): a complete condition.
class TSQLExpressionFulltextSearchItem : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionFulltextSearchItem)
public:
    TSQLExpressionFulltextSearchItem(TastNew key, TvtBaseSQLContext* context);
    bool IsCondition() const override { return true; }
    TastChild<TastNode> PredicateKeyword;
    TastChild<TSQLObjectColumn> Column;
    TastChild<TastNode> SearchText;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// TOP part and INTO target of one SELECT; writes the whole SELECT, its
// GROUP BY with ALL and CUBE or ROLLUP.
class TMSSQLSubQuerySelectExpressionExtender : public TSQLTopIntoSelectExtender {
    TW_AST_CLASS(TMSSQLSubQuerySelectExpressionExtender)
public:
    using TSQLTopIntoSelectExtender::TSQLTopIntoSelectExtender;

protected:
    void WriteGroupByClause(const TSQLSubQuerySelectExpression& select, TSQLBuilder& builder,
                            TSQLBuilderSelectFormat& format) const override;
};

// The COLLATE suffix any expression may carry.
class TMSSQLExpressionItemExtender : public TastExtender {
    TW_AST_CLASS(TMSSQLExpressionItemExtender)
public:
    TMSSQLExpressionItemExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<TMSSQLCollate> Collation;
};

// GROUP BY ALL ... WITH CUBE | ROLLUP.
class TMSSQLGroupByListExtender : public TastExtender {
    TW_AST_CLASS(TMSSQLGroupByListExtender)
public:
    enum { gmNone = 0, gmCube = 1, gmRollup = 2 };
    using TastExtender::TastExtender;
    void Assign(const TastNodeBase& source) override;
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    unsigned char All = 0;
    unsigned char GroupingMode = gmNone;
};

// The clauses after the statement's ORDER BY: COMPUTE, then FOR (BROWSE or
// XML) and OPTION ( query hints ), the last two kept as the tokens written,
// since dropping them would change what the statement returns.
class TMSSQLSelectStatementExtender : public TastExtender {
    TW_AST_CLASS(TMSSQLSelectStatementExtender)
public:
    TMSSQLSelectStatementExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<TSQLComputeClause> Compute;
    TastChild<TastNodeWithList> ForClause;
    TastChild<TastNodeWithList> OptionClause;
};

// The table hints of one FROM item, as the tokens written.
class TMSSQLFromSourceExtender : public TastExtender {
    TW_AST_CLASS(TMSSQLFromSourceExtender)
public:
    TMSSQLFromSourceExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<TastNodeWithList> Hints;
};
