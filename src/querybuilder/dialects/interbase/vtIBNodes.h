#pragma once
// What only InterBase queries have: SELECT TRANSACTION, FIRST/SKIP (the
// core's TSQLSubQueryFirstSkipClause), the PLAN clause, FOR UPDATE [OF ...],
// and the CONTAINING and STARTING [WITH] predicates. The nodes hold them; the
// two extenders, attached by the InterBase provider to every statement and
// every SELECT, keep them with their node and write them back.
//
// Firebird has its own classes of the same roles (a node cloned from one
// dialect's tree never takes the other's class), so they share only the
// writers below.

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLSelect.h"

namespace interbase {

// The writers both dialects' classes use.
//
// SELECT [TRANSACTION name] [FIRST n [SKIP m]] [mode] list FROM ... WHERE ...
// GROUP BY ... HAVING ..., then `writePlan`, then the SELECT's ORDER BY.
void WriteSelect(const TSQLSubQuerySelectExpression& select, const TastNode* transaction,
                 const TastNode* firstSkip, TFunctionRef<void(TSQLBuilder&, TSQLBuilderSelectFormat&)> writePlan,
                 TSQLBuilder& builder, TSQLBuilderSelectFormat& format);
// What follows the statement as the core writes it (WITH, the union chain,
// ORDER BY): its FOR UPDATE clause, when it has one.
void WriteStatementTail(const TastNode* forUpdate, TSQLBuilder& builder, TSQLBuilderSelectFormat& format);
// FOR UPDATE [OF a, b]: the columns are the list's items; the three words
// as the dialect spells them (the builder's keyword case applies).
void WriteForUpdate(const TastNodeWithList& columns, const char* const (&words)[3], TSQLBuilder& builder,
                    TSQLBuilderSelectFormat& format);
// value [NOT] CONTAINING pattern, value [NOT] STARTING [WITH] prefix.
void WritePatternPredicate(const TastNode* value, bool isNot, const char* keyword, bool with,
                           const TastNode* pattern, TSQLBuilder& builder, TSQLBuilderSelectFormat& format);

// A CONTAINING or STARTING node of the dialect's own class T.
template <class T>
std::unique_ptr<T> NewPatternPredicate(TvtBaseSQLContext* context, std::unique_ptr<TastNode> value, bool isNot,
                                       std::unique_ptr<TastNode> pattern) {
    auto node = TastNodeBase::New<T>(context);
    node->Operand.Set(std::move(value));
    node->IsNot = isNot;
    node->Expression.Set(std::move(pattern));
    return node;
}

class TSQLExpressionContaining : public TSQLExpressionOperationExpression {
    TW_AST_CLASS(TSQLExpressionContaining)
public:
    using TSQLExpressionOperationExpression::TSQLExpressionOperationExpression;
    bool IsCondition() const override { return true; }
    void Assign(const TastNodeBase& source) override;
    bool IsNot = false;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionStarting : public TSQLExpressionOperationExpression {
    TW_AST_CLASS(TSQLExpressionStarting)
public:
    using TSQLExpressionOperationExpression::TSQLExpressionOperationExpression;
    bool IsCondition() const override { return true; }
    void Assign(const TastNodeBase& source) override;
    bool IsNot = false;
    bool HasWith = false;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

}  // namespace interbase

// PLAN [JOIN | MERGE | SORT [MERGE]] ( item, ... ): the items are plan items
// and nested plan expressions.
class TIBSQLPlanExpression : public TastNodeWithList {
    TW_AST_CLASS(TIBSQLPlanExpression)
public:
    enum { pkList = 0, pkJoin = 1, pkMerge = 2, pkSort = 3, pkSortMerge = 4 };
    using TastNodeWithList::TastNodeWithList;
    void Assign(const TastNodeBase& source) override;
    unsigned char PlanKind = pkList;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// source NATURAL | source INDEX (i, ...) | source ORDER i: the items are the
// index names.
class TIBSQLPlanItem : public TastNodeWithList {
    TW_AST_CLASS(TIBSQLPlanItem)
public:
    enum { akNatural = 0, akIndex = 1, akOrder = 2 };
    TIBSQLPlanItem(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    TastChild<TastNode> PlanSource;
    unsigned char AccessKind = akNatural;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// FOR UPDATE [OF column, ...]: the items are the columns.
class TIBSQLForUpdateClause : public TastNodeWithList {
    TW_AST_CLASS(TIBSQLForUpdateClause)
public:
    using TastNodeWithList::TastNodeWithList;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TIBSQLSelectStatementExtender : public TastExtender {
    TW_AST_CLASS(TIBSQLSelectStatementExtender)
public:
    TIBSQLSelectStatementExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    std::string ClauseRefusingUnion() const override { return ForUpdateClause ? "FOR UPDATE" : std::string(); }
    TastChild<TIBSQLForUpdateClause> ForUpdateClause;
};

class TIBSQLSubQuerySelectExpressionExtender : public TastExtender {
    TW_AST_CLASS(TIBSQLSubQuerySelectExpressionExtender)
public:
    TIBSQLSubQuerySelectExpressionExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    bool HoldsLeadingRowLimit() const override { return FirstSkipClause.Get() != nullptr; }
    bool RowLimitTakesTies() const override { return FirstSkipClause && FirstSkipClause->WithTies; }
    std::string ClauseRefusingUnion() const override;
    void DropAccessPlan() override { PlanClause.Set(nullptr); }
    TastChild<TastNode> TransactionName;
    TastChild<TSQLSubQueryFirstSkipClause> FirstSkipClause;
    TastChild<TIBSQLPlanExpression> PlanClause;
};
