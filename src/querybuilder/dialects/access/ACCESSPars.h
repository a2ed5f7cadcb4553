#pragma once
// The Access (Jet) grammar: SELECT statements with UNION, DISTINCTROW, TOP n
// [PERCENT], INTO and nested joins; conditions where a comparison's right
// side is a whole predicate; values with & \ ^ MOD, #dates#, Yes/No and
// names whose parts '.' or '!' separate and whose last part may be almost
// any keyword. Each rule is a recogniser (R...) and the tree builder (B...)
// that replays its decisions.
//
// Entries: SELECT statement, qualified name (up to four parts), expression
// (which is the whole condition in Access), select item, condition, FROM
// source (one, without joins) and identifier.

#include <memory>

#include "querybuilder/core/vtParser.h"

class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLOperator;
class TastNode;
class TastToken;
class TSQLDatabaseObject;
class TSQLFromGroup;
class TSQLFromSource;
class TSQLJoinKind;
class TSQLSubQueryExpression;
class TSQLSubQueryExpressions;
class TSQLSubSelectStatement;
class TSQLOrderByClause;

class ACCESSParser : public TvtBaseParser {
public:
    using TvtBaseParser::TvtBaseParser;

    void RecognizeSelectStatement(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildSelectStatement() override;
    void RecognizeQualifiedName(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLQualifiedName> BuildQualifiedName() override;
    void RecognizeExpression(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildExpression() override;
    void RecognizeSelectItem(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildSelectItem() override;
    void RecognizeCondition(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildCondition() override;
    void RecognizeFromSource(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildFromSource() override;
    void RecognizeIdentifier(TvtWayPointsList& l) override;
    std::unique_ptr<TastTokenIdentifier> BuildIdentifier() override;

    // The provider's DenyIntoClause: no INTO clause is read while it is set.
    bool DenyInto = false;

private:
    // values
    void RAdditive(TvtWayPointsList& l);
    void RMultiplicative(TvtWayPointsList& l);
    void RUnary(TvtWayPointsList& l);
    void RPrimary(TvtWayPointsList& l);
    void RColumnReference(TvtWayPointsList& l);
    void RQualifierPart(TvtWayPointsList& l);
    void RFunctionCall(TvtWayPointsList& l);
    void RQualifiedFunctionName(TvtWayPointsList& l);
    void RArgumentList(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BAdditive();
    std::unique_ptr<TastNode> BMultiplicative();
    std::unique_ptr<TastNode> BUnary();
    std::unique_ptr<TastNode> BPrimary();
    std::unique_ptr<TastNode> BConstant();
    std::unique_ptr<TSQLObjectColumn> BColumnReference();
    void BQualifierPartInto(TSQLQualifiedName& name);
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TSQLQualifiedName> BQualifiedFunctionName();
    std::unique_ptr<TSQLExpressionsList> BArgumentList();
    std::unique_ptr<TastTokenIdentifier> BIdentifierToken(const TvtToken& token);
    // conditions
    void RExpression(TvtWayPointsList& l);
    void RAnd(TvtWayPointsList& l);
    void RNot(TvtWayPointsList& l);
    void RPredicate(TvtWayPointsList& l);
    void RPredicateTail(TvtWayPointsList& l);
    void RExpressionList(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BExpression();
    std::unique_ptr<TastNode> BAnd();
    std::unique_ptr<TastNode> BNot();
    std::unique_ptr<TastNode> BPredicate();
    std::unique_ptr<TastNode> BPredicateTail(std::unique_ptr<TastNode> operand);
    std::unique_ptr<TSQLExpressionsList> BExpressionList();
    // statements
    void RSelectStatement(TvtWayPointsList& l);
    void RQueryExpression(TvtWayPointsList& l);
    void RQueryTerm(TvtWayPointsList& l);
    void RSubSelectStatement(TvtWayPointsList& l);
    void ROrderByClause(TvtWayPointsList& l);
    void RQuerySpecification(TvtWayPointsList& l);
    void RSelectList(TvtWayPointsList& l);
    void RSelectItem(TvtWayPointsList& l);
    void RAlias(TvtWayPointsList& l);
    void RQualifiedName(TvtWayPointsList& l);
    void RGroupByClause(TvtWayPointsList& l);
    void RTableReference(TvtWayPointsList& l);
    void RTableSource(TvtWayPointsList& l);
    void ROptionalAlias(TvtWayPointsList& l);
    void RObjectAlias(TvtWayPointsList& l);
    void RJoinedTable(TvtWayPointsList& l);
    void RJoinKind(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BStatement();
    void BQueryExpression(TSQLSubQueryExpressions& chain);
    std::unique_ptr<TSQLSubQueryExpression> BQueryTerm();
    std::unique_ptr<TSQLSubSelectStatement> BSubSelectStatement();
    std::unique_ptr<TSQLOrderByClause> BOrderByClause();
    std::unique_ptr<TSQLSubQueryExpression> BQuerySpecification();
    std::unique_ptr<TastNode> BSelectList();
    std::unique_ptr<TastNode> BSelectItem();
    std::unique_ptr<TastNode> BAlias();
    std::unique_ptr<TSQLDatabaseObject> BQualifiedName();
    std::unique_ptr<TastNode> BGroupByClause();
    void BTableReference(TSQLFromGroup& group);
    std::unique_ptr<TSQLFromSource> BTableSource();
    void BOptionalAlias(TSQLFromSource& source);
    void BObjectAlias(TSQLFromSource& source);
    std::unique_ptr<TSQLFromSource> BJoinedTable();
    std::unique_ptr<TSQLJoinKind> BJoinKind();
};
