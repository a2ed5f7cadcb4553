#pragma once
// The extender of dialects whose SELECT carries TOP and INTO between its
// generic parts (SQL Server, Access): it holds the two parts and writes the
// whole SELECT in the order SELECT, mode, TOP, list, INTO, FROM, WHERE,
// GROUP BY, HAVING, ORDER BY. A dialect derives its own class (the provider
// registers that one) and writes GROUP BY its own way where it has more there.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLSelect.h"

class TSQLTopIntoSelectExtender : public TastExtender {
    TW_AST_CLASS(TSQLTopIntoSelectExtender)
public:
    TSQLTopIntoSelectExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    void WriteTopPart(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    void WriteIntoClause(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    bool HoldsLeadingRowLimit() const override { return TopPart.Get() != nullptr; }
    bool RowLimitTakesTies() const override { return TopPart && TopPart->WithTies; }
    TastChild<TSQLSubQueryTopPart> TopPart;
    TastChild<TSQLQualifiedName> IntoTarget;

protected:
    virtual void WriteGroupByClause(const TSQLSubQuerySelectExpression& select, TSQLBuilder& builder,
                                    TSQLBuilderSelectFormat& format) const;
};
