#pragma once
// Firebird's own classes of the InterBase roles (vtIBNodes.h): the FOR UPDATE
// node, the CONTAINING and STARTING predicates and the two extenders. They
// are classes apart from InterBase's, since Assign and the extender look-up
// go by class: a tree moved to the other dialect keeps none of these parts.
// The PLAN clause is kept as the word lists the Firebird parser builds.

#include "querybuilder/dialects/interbase/vtIBNodes.h"

namespace firebird {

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

}  // namespace firebird

// FOR UPDATE [OF column, ...]: the items are the columns.
class TFirebirdSQLForUpdateClause : public TastNodeWithList {
    TW_AST_CLASS(TFirebirdSQLForUpdateClause)
public:
    using TastNodeWithList::TastNodeWithList;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TFirebirdSQLSelectStatementExtender : public TastExtender {
    TW_AST_CLASS(TFirebirdSQLSelectStatementExtender)
public:
    TFirebirdSQLSelectStatementExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    std::string ClauseRefusingUnion() const override { return ForUpdateClause ? "FOR UPDATE" : std::string(); }
    TastChild<TFirebirdSQLForUpdateClause> ForUpdateClause;
};

class TFirebirdSQLSubQuerySelectExpressionExtender : public TastExtender {
    TW_AST_CLASS(TFirebirdSQLSubQuerySelectExpressionExtender)
public:
    TFirebirdSQLSubQuerySelectExpressionExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    bool HoldsLeadingRowLimit() const override { return FirstSkipClause.Get() != nullptr; }
    bool RowLimitTakesTies() const override { return FirstSkipClause && FirstSkipClause->WithTies; }
    std::string ClauseRefusingUnion() const override;
    void DropAccessPlan() override { PlanClause.Set(nullptr); }
    TastChild<TastNode> TransactionName;
    TastChild<TSQLSubQueryFirstSkipClause> FirstSkipClause;
    // The word list of the PLAN clause, without the word PLAN.
    TastChild<TastNode> PlanClause;
};
