#pragma once
// What only DB2 queries have: FETCH FIRST in a SELECT; the statement tail
// (FOR UPDATE / FOR READ ONLY / FOR FETCH ONLY, OPTIMIZE FOR, WITH and an
// isolation level); TABLESAMPLE, ONLY ( ) and OUTER ( ) on a table; LATERAL
// or TABLE and the federated RETURN clause before a derived table; TABLE ( )
// around a table function. The nodes hold them; the extenders, attached by
// the DB2 provider to the generic classes, keep them with their node and
// write them back.

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLSelect.h"

// FETCH FIRST | NEXT [n] ROW | ROWS ONLY: the count as written (none: one
// row); NEXT as written.
class TSQLFetchFirst : public TastNode {
    TW_AST_CLASS(TSQLFetchFirst)
public:
    TSQLFetchFirst(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    TastChild<TastTokenNumber> RowCount;
    bool Next = false;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// FOR UPDATE [OF column, ...]: the columns are the list's items.
class TDB2SQLForUpdateClause : public TastNodeWithList {
    TW_AST_CLASS(TDB2SQLForUpdateClause)
public:
    using TastNodeWithList::TastNodeWithList;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TDB2SQLForReadOnlyClause : public TastNode {
    TW_AST_CLASS(TDB2SQLForReadOnlyClause)
public:
    using TastNode::TastNode;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TDB2SQLForFetchOnlyClause : public TastNode {
    TW_AST_CLASS(TDB2SQLForFetchOnlyClause)
public:
    using TastNode::TastNode;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// OPTIMIZE FOR n ROW | ROWS.
class TDB2SQLOptimizeForClause : public TastNode {
    TW_AST_CLASS(TDB2SQLOptimizeForClause)
public:
    TDB2SQLOptimizeForClause(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastTokenNumber> RowCount;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// WITH RR | RS | CS | UR [USE AND KEEP SHARE | UPDATE | EXCLUSIVE LOCKS].
class TDB2SQLIsolationClause : public TastNode {
    TW_AST_CLASS(TDB2SQLIsolationClause)
public:
    TDB2SQLIsolationClause(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastTokenKeyword> Level;
    TastChild<TastTokenKeyword> LockMode;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The FETCH FIRST clause of one SELECT, written after its own ORDER BY.
class TDB2SubQuerySelectExpressionExtender : public TastExtender {
    TW_AST_CLASS(TDB2SubQuerySelectExpressionExtender)
public:
    TDB2SubQuerySelectExpressionExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    bool HoldsTrailingRowLimit() const override { return FetchFirst.Get() != nullptr; }
    std::unique_ptr<TastNode> TakeTrailingRowLimit() override { return FetchFirst.Release(); }
    void PutTrailingRowLimit(std::unique_ptr<TastNode> limit) override;
    TastChild<TSQLFetchFirst> FetchFirst;
};

// The statement's tail, always written in the order FOR, OPTIMIZE, WITH.
class TDB2SQLSelectStatementExtender : public TastExtender {
    TW_AST_CLASS(TDB2SQLSelectStatementExtender)
public:
    TDB2SQLSelectStatementExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    std::string ClauseRefusingUnion() const override;
    std::string ClauseRefusingOrderBy() const override { return ClauseRefusingUnion(); }
    std::string ClauseRefusingAliasOf(const TastToken& column) const override;
    // A FOR UPDATE, FOR READ ONLY or FOR FETCH ONLY clause.
    TastChild<TastNode> ForClause;
    TastChild<TDB2SQLOptimizeForClause> OptimizeFor;
    TastChild<TDB2SQLIsolationClause> Isolation;
};

// A table reference's TABLESAMPLE clause (its tokens), or the ONLY or OUTER
// around its name: ONLY reads the table without the rows of its sub-tables,
// so it is kept and written back.
class TDB2SQLFromObjectExtender : public TastExtender {
    TW_AST_CLASS(TDB2SQLFromObjectExtender)
public:
    TDB2SQLFromObjectExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<TastNodeWithList> TableSample;
    // "Only" or "Outer".
    TastChild<TastTokenKeyword> Scope;
};

// LATERAL or TABLE before a derived table, and the federated RETURN DATA
// UNTIL clause (its tokens), which WITHIN follows.
class TDB2SQLFromQueryExtender : public TastExtender {
    TW_AST_CLASS(TDB2SQLFromQueryExtender)
public:
    TDB2SQLFromQueryExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    // "Lateral" or "Table".
    TastChild<TastTokenKeyword> Prefix;
    TastChild<TastNodeWithList> Federated;
};

// A table function, written TABLE(f(...)) alias.
class TDB2SQLFromFunctionExtender : public TastExtender {
    TW_AST_CLASS(TDB2SQLFromFunctionExtender)
public:
    using TastExtender::TastExtender;
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};
