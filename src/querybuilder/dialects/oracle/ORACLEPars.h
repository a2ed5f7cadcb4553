#pragma once
// The Oracle grammar: whole SELECT statements with WITH, UNION, INTERSECT
// and MINUS, ORDER [SIBLINGS] BY, FOR UPDATE and the restriction clause; the
// query block with its hierarchical clause (START WITH, CONNECT BY, PRIOR)
// and its MODEL clause; FROM sources with partitions, samples, database
// links, ONLY (view), TABLE (collection), inline views and joins; conditions,
// value expressions, analytic functions, CASE, CAST with Oracle's types,
// intervals, SUBSTRING and EXTRACT. Each rule is a recogniser (R...) and the
// tree builder (B...) that replays its decisions.
//
// The server version gates what came later: WITH, CONNECT BY, the ANSI joins
// and WAIT n from 9, NOCYCLE and SEED from 10.
//
// Readings that could never win are not followed: a call named ALL or
// DISTINCT where those words are the call's own quantifier, a call named
// ALL where a quantified comparison stands, PRIOR of less than the whole
// expression after it, a call named CAST beside the CAST expression (one
// production reads both), a function call beside its analytic form (OVER is
// an option of the call). So nested texts keep a few live readings each.

#include <memory>

#include "querybuilder/core/vtParser.h"

class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLType;
class TastNode;
class TastNodeWithList;
class TSQLAliasExpression;
class TSQLDatabaseObject;
class TSQLFromGroup;
class TSQLFromSource;
class TSQLJoinKind;
class TSQLSubQueryExpression;
class TSQLSubQueryExpressions;
class TSQLSubSelectStatement;
class TSQLOrderByClause;
class TSQLExpressionItem;
class ToraSQLSubQueryRestrictionClause;
class ToraSQLHierarchicalQueryClause;
class ToraSQLForUpdateClause;
class ToraSQLModelClause;
class ToraSQLModelCellReferenceOptions;
class ToraSQLModelColumnClauses;
class ToraSQLModelColumnsList;
class ToraSQLModelRulesClause;
class ToraSQLModelRuleItem;
class ToraSQLModelCellAssignment;

class ORACLEParser : public TvtBaseParser {
public:
    ORACLEParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);
    // The words of the grammar's predicate tails, EXISTS, AND, OR and ESCAPE.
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

private:
    // The rules read once per token (TvtBaseParser::Memo).
    enum { MemoQuery, MemoCondition, MemoValue };
    using Rule = void (ORACLEParser::*)(TvtWayPointsList&);
    // item { ',' item }
    void RCommaList(TvtWayPointsList& l, Rule item);
    template <class Item>
    void BCommaList(Item item);
    // operand { operator operand }, grouped to the left.
    void RBinaryLevel(TvtWayPointsList& l, const TvtKindSet& operators, Rule operand);
    std::unique_ptr<TastNode> BBinaryLevel(const TvtKindSet& operators, std::unique_ptr<TastNode> (ORACLEParser::*operand)());
    // Keeps the paths whose next token, by its index, `keep` accepts.
    template <class Keep>
    void KeepPaths(TvtWayPointsList& l, Keep keep);
    // operand { keyword operand }: one operand alone, else an AND or OR chain.
    template <class TChain>
    std::unique_ptr<TastNode> BLogicalChain(int keyword, std::unique_ptr<TastNode> (ORACLEParser::*operand)());

    // names
    void RDottedName(TvtWayPointsList& l);
    void RLink(TvtWayPointsList& l);
    void RObjectName(TvtWayPointsList& l);
    void RColumnReference(TvtWayPointsList& l);
    void RRoutineName(TvtWayPointsList& l);
    void BDottedNameInto(TSQLQualifiedName& name);
    void BLinkInto(TSQLQualifiedName& name);
    std::unique_ptr<TSQLDatabaseObject> BObjectName();
    std::unique_ptr<TSQLObjectColumn> BColumnReference();
    std::unique_ptr<TSQLQualifiedName> BRoutineName();
    // statements and query blocks
    void RSelectStatement(TvtWayPointsList& l);
    void RWithOption(TvtWayPointsList& l);
    void RFactoredSubquery(TvtWayPointsList& l);
    void RSubquery(TvtWayPointsList& l);
    void RQueryExpression(TvtWayPointsList& l);
    void RQueryTerm(TvtWayPointsList& l);
    void RQueryBlock(TvtWayPointsList& l);
    void RSelectItem(TvtWayPointsList& l);
    void RAlias(TvtWayPointsList& l);
    void RItemAlias(TvtWayPointsList& l);
    void ROrderByClause(TvtWayPointsList& l);
    void ROrderByItem(TvtWayPointsList& l);
    void RForUpdateClause(TvtWayPointsList& l);
    void RRestrictionClause(TvtWayPointsList& l);
    void RHierarchicalClause(TvtWayPointsList& l);
    void RConnectBy(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BSelectStatement();
    void BWithOptionInto(TSQLSubSelectStatement& statement);
    std::unique_ptr<TSQLSubSelectStatement> BSubquery();
    void BQueryExpression(TSQLSubQueryExpressions& chain);
    std::unique_ptr<TSQLSubQueryExpression> BQueryTerm();
    std::unique_ptr<TSQLSubQueryExpression> BQueryBlock();
    std::unique_ptr<TastNode> BSelectItem();
    void BAliasInto(TSQLAliasExpression& alias);
    std::unique_ptr<TSQLAliasExpression> BItemAlias();
    std::unique_ptr<TSQLOrderByClause> BOrderByClause();
    std::unique_ptr<ToraSQLForUpdateClause> BForUpdateClause();
    std::unique_ptr<ToraSQLSubQueryRestrictionClause> BRestrictionClause();
    std::unique_ptr<ToraSQLHierarchicalQueryClause> BHierarchicalClause();
    void BConnectByInto(ToraSQLHierarchicalQueryClause& clause);
    // the MODEL clause
    void RModelClause(TvtWayPointsList& l);
    void RCellReferenceOptions(TvtWayPointsList& l);
    void RReferenceModel(TvtWayPointsList& l);
    void RModelColumnClauses(TvtWayPointsList& l);
    void RModelColumnList(TvtWayPointsList& l);
    void RModelColumn(TvtWayPointsList& l);
    void RModelRulesClause(TvtWayPointsList& l);
    void RRuleKind(TvtWayPointsList& l);
    void RModelRule(TvtWayPointsList& l);
    void RCellDimension(TvtWayPointsList& l);
    std::unique_ptr<ToraSQLModelClause> BModelClause();
    std::unique_ptr<ToraSQLModelCellReferenceOptions> BCellReferenceOptions();
    std::unique_ptr<ToraSQLModelColumnClauses> BModelColumnClauses();
    std::unique_ptr<ToraSQLModelColumnsList> BModelColumnList();
    std::unique_ptr<ToraSQLModelRulesClause> BModelRulesClause();
    unsigned char BRuleKind();
    std::unique_ptr<ToraSQLModelRuleItem> BModelRule();
    std::unique_ptr<ToraSQLModelCellAssignment> BCellReference();
    // FROM sources and joins
    void RFromList(TvtWayPointsList& l);
    void RFromSource(TvtWayPointsList& l);
    void RObjectParts(TvtWayPointsList& l);
    void RSampleClause(TvtWayPointsList& l);
    void RTableAlias(TvtWayPointsList& l);
    void RJoinClause(TvtWayPointsList& l);
    void RJoinKind(TvtWayPointsList& l);
    void BFromListInto(TSQLFromGroup& group);
    std::unique_ptr<TSQLFromSource> BFromSource();
    void BObjectPartsInto(TSQLFromSource& source);
    void BTableAliasInto(TSQLFromSource& source);
    std::unique_ptr<TSQLFromSource> BJoinClause();
    std::unique_ptr<TSQLJoinKind> BJoinKind();
    // conditions
    void RCondition(TvtWayPointsList& l);
    void RAnd(TvtWayPointsList& l);
    void RNot(TvtWayPointsList& l);
    void RPredicate(TvtWayPointsList& l);
    void RPredicateTail(TvtWayPointsList& l);
    void RQuantifiedOrList(TvtWayPointsList& l);
    void RTypeListItem(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BCondition();
    std::unique_ptr<TastNode> BAnd();
    std::unique_ptr<TastNode> BNot();
    std::unique_ptr<TastNode> BPredicate();
    std::unique_ptr<TastNode> BPredicateTail(std::unique_ptr<TastNode> operand);
    std::unique_ptr<TastNode> BTypeListItem();
    // value expressions
    void RExpression(TvtWayPointsList& l);
    void RMultiplicative(TvtWayPointsList& l);
    void RUnary(TvtWayPointsList& l);
    void RPrimary(TvtWayPointsList& l);
    void RParenthesized(TvtWayPointsList& l);
    void RLiteral(TvtWayPointsList& l);
    void RExpressionList(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BExpression();
    std::unique_ptr<TastNode> BMultiplicative();
    std::unique_ptr<TastNode> BUnary();
    std::unique_ptr<TastNode> BPrimary();
    std::unique_ptr<TastNode> BParenthesized();
    std::unique_ptr<TastNode> BLiteral();
    std::unique_ptr<TSQLExpressionsList> BExpressionList();
    // calls, analytic windows, CASE, CAST, SUBSTRING, EXTRACT
    void RFunctionCall(TvtWayPointsList& l);
    void RCallArguments(TvtWayPointsList& l);
    void RArgumentList(TvtWayPointsList& l);
    void ROverOption(TvtWayPointsList& l);
    void RWindowBound(TvtWayPointsList& l);
    void RCastOrCall(TvtWayPointsList& l);
    void RCase(TvtWayPointsList& l);
    void RWhens(TvtWayPointsList& l, Rule when);
    void RSubstring(TvtWayPointsList& l);
    void RExtract(TvtWayPointsList& l);
    void RPrior(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TastNode> BCallArguments(std::unique_ptr<TSQLQualifiedName> name);
    std::unique_ptr<TSQLExpressionsList> BArgumentList();
    std::unique_ptr<TastNode> BOverOption(std::unique_ptr<TastNode> call);
    std::unique_ptr<TastNodeWithList> BWindowBound();
    std::unique_ptr<TastNode> BCastOrCall();
    std::unique_ptr<TastNode> BCase();
    std::unique_ptr<TastNode> BSubstring();
    std::unique_ptr<TastNode> BExtract();
    std::unique_ptr<TastNode> BPrior();
    // data types and intervals
    void RDatatype(TvtWayPointsList& l);
    void RBuiltinType(TvtWayPointsList& l);
    void RSize(TvtWayPointsList& l, bool scale, bool semantics);
    void RIntervalQualifier(TvtWayPointsList& l);
    std::unique_ptr<TSQLType> BDatatype();
    void BBuiltinTypeInto(TastNodeWithList& tokens);
    void BSizeInto(TastNodeWithList& tokens, bool scale, bool semantics);
    void BIntervalQualifierInto(TastNodeWithList& tokens);
};
