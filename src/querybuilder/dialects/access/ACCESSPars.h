#pragma once
// The Access (Jet) grammar: SELECT statements with UNION, DISTINCTROW, TOP n
// [PERCENT], INTO and nested joins; conditions where a comparison's right
// side is a whole predicate; values with & \ ^ MOD, #dates#, Yes/No and
// names whose parts '.' or '!' separate and whose last part may be almost
// any keyword. Each rule is a recogniser (R...) and the tree builder (B...)
// that replays its decisions; the rules Access shares with the other
// standard dialects are TvtStandardParser's, its value being the whole
// condition.
//
// Entries: SELECT statement, qualified name (up to four parts), expression
// (which is the whole condition in Access), select item, condition, FROM
// source (one, without joins) and identifier.

#include <memory>

#include "querybuilder/core/vtStandardGrammar.h"

class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLOperator;
class TastNode;
class TastToken;
class TSQLDatabaseObject;
class TSQLFromSource;
class TSQLSubQueryExpression;
class TSQLOrderByClause;

class ACCESSParser : public TvtStandardParser {
public:
    ACCESSParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);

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

protected:
    void RValue(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BValue() override;
    void RQuerySpecification(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLSubQueryExpression> BQuerySpecification() override;
    void ROrderByClause(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLOrderByClause> BOrderByClause() override;
    void RTableSource(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLFromSource> BTableSource() override;
    void RPredicate(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BPredicate() override;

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
    // Answers whether '!' followed the part.
    bool BQualifierPartInto(TSQLQualifiedName& name);
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TSQLQualifiedName> BQualifiedFunctionName();
    std::unique_ptr<TSQLExpressionsList> BArgumentList();
    std::unique_ptr<TastTokenIdentifier> BIdentifierToken(const TvtToken& token);
    // conditions
    void RPredicateTail(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BPredicateTail(std::unique_ptr<TastNode> operand);
    // statements
    void RSelectStatement(TvtWayPointsList& l);
    void RSelectItem(TvtWayPointsList& l);
    void RAlias(TvtWayPointsList& l);
    void RQualifiedName(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BStatement();
    std::unique_ptr<TastNode> BSelectItem();
    std::unique_ptr<TastNode> BAlias();
    std::unique_ptr<TSQLDatabaseObject> BQualifiedName();
};
