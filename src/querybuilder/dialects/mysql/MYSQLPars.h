#pragma once
// The MySQL grammar: SELECT statements with UNION, the select mode and the
// select options, INTO OUTFILE and DUMPFILE, per-SELECT ORDER BY, LIMIT in
// its three forms, PROCEDURE, FOR UPDATE and LOCK IN SHARE MODE, GROUP BY
// ... WITH ROLLUP; FROM sources with nested joins and derived tables;
// conditions with <=>; values with DIV and MOD, GROUP_CONCAT with ORDER BY
// and SEPARATOR, CAST, CONVERT ... USING, EXTRACT, INTERVAL and string
// literals with a character-set introducer and COLLATE. Each rule is a
// recogniser (R...) and the tree builder (B...) that replays its decisions.
//
// Both scanners (plain and ANSI quotes) feed the one grammar; a name in
// double quotes is a name wherever a backquoted one is.

#include <cstdint>
#include <memory>

#include "querybuilder/core/vtParser.h"

class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLType;
class TastNode;
class TastNodeWithList;
class TastTokenString;
class TSQLDatabaseObject;
class TSQLFromGroup;
class TSQLFromSource;
class TSQLJoinKind;
class TSQLSubQueryExpression;
class TSQLSubQueryExpressions;
class TSQLSubSelectStatement;
class TSQLOrderByClause;
class TSQLSubQuerySelectExpression;
class TMYSQLSubQuerySelectExpressionExtender;

class MYSQLParser : public TvtBaseParser {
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
    void RFunctionCall(TvtWayPointsList& l, bool anyName);
    void RCallArguments(TvtWayPointsList& l);
    void RArgumentList(TvtWayPointsList& l);
    void RExpressionList(TvtWayPointsList& l);
    void RCast(TvtWayPointsList& l);
    void RGroupConcat(TvtWayPointsList& l);
    void RConvert(TvtWayPointsList& l);
    void RExtract(TvtWayPointsList& l);
    void RInterval(TvtWayPointsList& l);
    void RCase(TvtWayPointsList& l);
    void RDataType(TvtWayPointsList& l);
    void RLengthOption(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BBinaryLevel(const TvtKinds& ops, std::unique_ptr<TastNode> (MYSQLParser::*operand)());
    std::unique_ptr<TastNode> BAdditive();
    std::unique_ptr<TastNode> BMultiplicative();
    std::unique_ptr<TastNode> BUnary();
    std::unique_ptr<TastNode> BPrimary();
    std::unique_ptr<TastNode> BLiteral();
    std::unique_ptr<TastTokenString> BStringLiteral();
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TastNode> BCallArguments(std::unique_ptr<TSQLQualifiedName> name);
    std::unique_ptr<TSQLExpressionsList> BArgumentList();
    std::unique_ptr<TSQLExpressionsList> BExpressionList();
    std::unique_ptr<TastNode> BCast();
    std::unique_ptr<TastNode> BGroupConcat();
    std::unique_ptr<TastNode> BConvert();
    std::unique_ptr<TastNode> BExtract();
    std::unique_ptr<TastNode> BInterval();
    std::unique_ptr<TastNode> BCase();
    std::unique_ptr<TSQLType> BDataType();
    void BLengthOptionInto(TastNodeWithList& words);
    std::unique_ptr<TSQLQualifiedName> BKeywordName();
    // conditions
    void RExpression(TvtWayPointsList& l);
    void RAnd(TvtWayPointsList& l);
    void RNot(TvtWayPointsList& l);
    void RPredicate(TvtWayPointsList& l);
    void RPredicateTail(TvtWayPointsList& l);
    void DropTruthComparisons(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BExpression();
    std::unique_ptr<TastNode> BAnd();
    std::unique_ptr<TastNode> BNot();
    std::unique_ptr<TastNode> BPredicate();
    std::unique_ptr<TastNode> BPredicateTail(std::unique_ptr<TastNode> operand);
    // statements
    void RSelectStatement(TvtWayPointsList& l);
    void RQueryExpression(TvtWayPointsList& l);
    void RQueryTerm(TvtWayPointsList& l);
    void RQueryBlock(TvtWayPointsList& l);
    void RSelectClause(TvtWayPointsList& l);
    void RIntoClause(TvtWayPointsList& l);
    void RSelectList(TvtWayPointsList& l);
    void RSelectItem(TvtWayPointsList& l);
    void RAliasName(TvtWayPointsList& l);
    void RGroupByClause(TvtWayPointsList& l);
    void ROrderByClause(TvtWayPointsList& l);
    void RLimitClause(TvtWayPointsList& l);
    void RRowCount(TvtWayPointsList& l);
    void RLockingClause(TvtWayPointsList& l);
    void RSubquery(TvtWayPointsList& l);
    void KeepQueries(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BStatement();
    void BQueryExpression(TSQLSubQueryExpressions& chain);
    std::unique_ptr<TSQLSubQueryExpression> BQueryTerm();
    std::unique_ptr<TSQLSubQueryExpression> BQueryBlock();
    void BSelectClause(TSQLSubQuerySelectExpression& select, TMYSQLSubQuerySelectExpressionExtender* ext);
    void BIntoClause(TMYSQLSubQuerySelectExpressionExtender* ext);
    std::unique_ptr<TastNode> BSelectList();
    std::unique_ptr<TastNode> BSelectItem();
    std::unique_ptr<TastNode> BAliasName();
    std::unique_ptr<TastNode> BGroupByClause();
    std::unique_ptr<TSQLOrderByClause> BOrderByClause();
    std::unique_ptr<TastNode> BLimitClause();
    uint64_t BRowCount();
    unsigned char BLockingClause();
    std::unique_ptr<TSQLSubSelectStatement> BSubquery();
    // FROM sources and joins
    void RFromList(TvtWayPointsList& l);
    void RFromSource(TvtWayPointsList& l);
    void RJoinClause(TvtWayPointsList& l);
    void RJoinType(TvtWayPointsList& l);
    void RTableAlias(TvtWayPointsList& l);
    void BFromListInto(TSQLFromGroup& group);
    std::unique_ptr<TSQLFromSource> BFromSource();
    std::unique_ptr<TSQLFromSource> BJoinClause();
    std::unique_ptr<TSQLJoinKind> BJoinType();
    void BTableAliasInto(TSQLFromSource& source);
};
