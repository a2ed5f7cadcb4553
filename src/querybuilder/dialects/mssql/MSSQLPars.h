#pragma once
// The SQL Server grammar: value expressions, identifiers and names, search
// conditions and predicates, function calls, CASE, CAST, CONVERT, the date
// functions and data types. Each rule is a recogniser (R...) and the tree
// builder (B...) that replays its decisions.
//
// Sub-queries (scalar, EXISTS, IN and the quantified comparisons) belong to
// the statement rules, which are not part of this grammar yet: their branches
// are recognised up to the sub-query and then dropped.

#include <memory>

#include "querybuilder/core/vtParser.h"

class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLTypeStandard;
class TSQLOperator;
class TastNode;
class TastToken;

class MSSQLParser : public TvtBaseParser {
public:
    using TvtBaseParser::TvtBaseParser;

    void RecognizeExpression(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildExpression() override;
    void RecognizeCondition(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildCondition() override;
    void RecognizeIdentifier(TvtWayPointsList& l) override;
    std::unique_ptr<TastTokenIdentifier> BuildIdentifier() override;

private:
    // values
    void RExpression(TvtWayPointsList& l);
    void RAdditive(TvtWayPointsList& l);
    void RMultiplicative(TvtWayPointsList& l);
    void RUnary(TvtWayPointsList& l);
    void RPrimary(TvtWayPointsList& l);
    void RConstant(TvtWayPointsList& l);
    void RColumnReference(TvtWayPointsList& l);
    void RNamePart(TvtWayPointsList& l);
    void RMultiPartName(TvtWayPointsList& l);
    void RSubSelectStatement(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BExpr();
    std::unique_ptr<TastNode> BAdditive();
    std::unique_ptr<TastNode> BMultiplicative();
    std::unique_ptr<TastNode> BUnary();
    std::unique_ptr<TastNode> BPrimary();
    std::unique_ptr<TastNode> BConstant();
    std::unique_ptr<TSQLObjectColumn> BColumnReference();
    void BNamePartInto(TSQLQualifiedName& name);
    std::unique_ptr<TSQLQualifiedName> BMultiPartName();
    std::unique_ptr<TastToken> BStringLiteral();
    // functions
    void RFunctionCall(TvtWayPointsList& l);
    void ROverClause(TvtWayPointsList& l);
    void ROrderByItem(TvtWayPointsList& l);
    void RCase(TvtWayPointsList& l);
    void RSimpleWhen(TvtWayPointsList& l);
    void RSearchedWhen(TvtWayPointsList& l);
    void RCast(TvtWayPointsList& l);
    void RConvert(TvtWayPointsList& l);
    void RDatePartCall(TvtWayPointsList& l);
    void RDataType(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TastNode> BOverClause(std::unique_ptr<TastNode> call);
    std::unique_ptr<TastNode> BCase();
    std::unique_ptr<TastNode> BCast();
    std::unique_ptr<TastNode> BConvert();
    std::unique_ptr<TastNode> BDatePartCall();
    std::unique_ptr<TSQLTypeStandard> BDataType();
    // conditions
    void RSearchCondition(TvtWayPointsList& l);
    void RAnd(TvtWayPointsList& l);
    void RNot(TvtWayPointsList& l);
    void RPredicate(TvtWayPointsList& l);
    void RPredicateTail(TvtWayPointsList& l);
    void RComparisonOperator(TvtWayPointsList& l);
    void RExpressionList(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BSearchCondition();
    std::unique_ptr<TastNode> BAnd();
    std::unique_ptr<TastNode> BNot();
    std::unique_ptr<TastNode> BPredicate();
    std::unique_ptr<TastNode> BPredicateTail(std::unique_ptr<TastNode> operand);
    std::unique_ptr<TSQLOperator> BComparisonOperator();
    std::unique_ptr<TSQLExpressionsList> BExpressionList();
};
