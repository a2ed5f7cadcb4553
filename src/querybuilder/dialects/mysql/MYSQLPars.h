#pragma once
// The MySQL grammar: SELECT statements with UNION, the select mode and the
// select options, INTO OUTFILE and DUMPFILE, per-SELECT ORDER BY, LIMIT in
// its three forms, PROCEDURE, FOR UPDATE and LOCK IN SHARE MODE, GROUP BY
// ... WITH ROLLUP; FROM sources with nested joins and derived tables;
// conditions with <=>; values with DIV and MOD, GROUP_CONCAT with ORDER BY
// and SEPARATOR, CAST, CONVERT ... USING, EXTRACT, INTERVAL and string
// literals with a character-set introducer and COLLATE. Each rule is a
// recogniser (R...) and the tree builder (B...) that replays its decisions;
// the rules MySQL shares with the other standard dialects are
// TvtStandardParser's. An Expression is a condition: the OR chain whose
// predicates may be a value alone, so the standard value and condition are
// the same rule here.
//
// Both scanners (plain and ANSI quotes) feed the one grammar; a name in
// double quotes is a name wherever a backquoted one is.

#include <cstdint>
#include <memory>

#include "querybuilder/core/vtStandardGrammar.h"

class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLType;
class TastNode;
class TastNodeWithList;
class TastTokenString;
class TSQLDatabaseObject;
class TSQLFromSource;
class TSQLSubQueryExpression;
class TSQLExpressionConstant;
class TSQLSubSelectStatement;
class TSQLOrderByClause;
class TSQLSubQuerySelectExpression;
class TMYSQLSubQuerySelectExpressionExtender;

class MYSQLParser : public TvtStandardParser {
public:
    MYSQLParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);
    // The standard predicates' words and those the server reads in a predicate that this grammar does not:
    // REGEXP, RLIKE and XOR.
    TvtKindSet PredicateWordKinds() const override;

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
    // names
    void RQualifierPart(TvtWayPointsList& l);
    void RObjectName(TvtWayPointsList& l);
    void RColumnReference(TvtWayPointsList& l);
    void RQualifiedName(TvtWayPointsList& l);
    void BQualifierPartInto(TSQLQualifiedName& name);
    std::unique_ptr<TSQLDatabaseObject> BObjectName();
    std::unique_ptr<TSQLObjectColumn> BColumnReference();
    std::unique_ptr<TSQLQualifiedName> BQualifiedName();
    // values
    void RBinaryLevel(TvtWayPointsList& l, const TvtKindSet& first, const TvtKinds& ops,
                      void (MYSQLParser::*operand)(TvtWayPointsList&));
    void RAdditive(TvtWayPointsList& l);
    void RMultiplicative(TvtWayPointsList& l);
    void RUnary(TvtWayPointsList& l);
    void RPrimary(TvtWayPointsList& l);
    void RLiteral(TvtWayPointsList& l);
    void RStringLiteral(TvtWayPointsList& l);
    void RTextLiteral(TvtWayPointsList& l);
    void RFunctionCall(TvtWayPointsList& l, bool anyName);
    void RCallArguments(TvtWayPointsList& l);
    void RArgumentList(TvtWayPointsList& l);
    void RCast(TvtWayPointsList& l);
    void RGroupConcat(TvtWayPointsList& l);
    void RConvert(TvtWayPointsList& l);
    void RExtract(TvtWayPointsList& l);
    void RInterval(TvtWayPointsList& l);
    void RDataType(TvtWayPointsList& l);
    void RLengthOption(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BBinaryLevel(const TvtKinds& ops, std::unique_ptr<TastNode> (MYSQLParser::*operand)());
    std::unique_ptr<TastNode> BAdditive();
    std::unique_ptr<TastNode> BMultiplicative();
    std::unique_ptr<TastNode> BUnary();
    std::unique_ptr<TastNode> BPrimary();
    std::unique_ptr<TastNode> BLiteral();
    std::unique_ptr<TastTokenString> BStringLiteral();
    void BTextLiteral(TSQLExpressionConstant& constant);
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TastNode> BCallArguments(std::unique_ptr<TSQLQualifiedName> name);
    std::unique_ptr<TSQLExpressionsList> BArgumentList();
    std::unique_ptr<TastNode> BCast();
    std::unique_ptr<TastNode> BGroupConcat();
    std::unique_ptr<TastNode> BConvert();
    std::unique_ptr<TastNode> BExtract();
    std::unique_ptr<TastNode> BInterval();
    std::unique_ptr<TSQLType> BDataType();
    void BLengthOptionInto(TastNodeWithList& words);
    std::unique_ptr<TSQLQualifiedName> BKeywordName();
    // conditions
    void RPredicateTail(TvtWayPointsList& l);
    void DropTruthComparisons(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BPredicateTail(std::unique_ptr<TastNode> operand);
    // statements
    void RSelectStatement(TvtWayPointsList& l);
    void RSelectClause(TvtWayPointsList& l);
    void RIntoClause(TvtWayPointsList& l);
    void RSelectItem(TvtWayPointsList& l);
    void RAliasName(TvtWayPointsList& l);
    void RGroupByWithRollup(TvtWayPointsList& l);
    void RLimitClause(TvtWayPointsList& l);
    void RRowCount(TvtWayPointsList& l);
    void RLockingClause(TvtWayPointsList& l);
    void RSubquery(TvtWayPointsList& l);
    void KeepQueries(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BStatement();
    void BSelectClause(TSQLSubQuerySelectExpression& select, TMYSQLSubQuerySelectExpressionExtender* ext);
    void BIntoClause(TMYSQLSubQuerySelectExpressionExtender* ext);
    std::unique_ptr<TastNode> BSelectItem();
    std::unique_ptr<TastNode> BAliasName();
    std::unique_ptr<TastNode> BGroupByWithRollup();
    std::unique_ptr<TastNode> BLimitClause();
    uint64_t BRowCount();
    unsigned char BLockingClause();
    std::unique_ptr<TSQLSubSelectStatement> BSubquery();
};
