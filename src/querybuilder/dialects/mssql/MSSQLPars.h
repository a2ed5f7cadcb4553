#pragma once
// The SQL Server grammar: value expressions, identifiers and names, search
// conditions and predicates, function calls, CASE, CAST, CONVERT, the date
// functions and data types, and whole SELECT statements: the WITH clause,
// set operators, ORDER BY, COMPUTE, FOR and OPTION, the query specification
// with its select list, FROM sources, joins and table hints. Each rule is a
// recogniser (R...) and the tree builder (B...) that replays its decisions.

#include <memory>

#include "querybuilder/core/vtParser.h"

class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLTypeStandard;
class TSQLOperator;
class TastNode;
class TastToken;
class TastNodeWithList;
class TastAliasExpressionsList;
class TSQLAliasExpression;
class TSQLDatabaseObject;
class TSQLFromGroup;
class TSQLFromSource;
class TSQLJoinKind;
class TSQLSubQueryExpression;
class TSQLSubQueryExpressions;
class TSQLSubSelectStatement;
class TSQLOrderByClause;

class MSSQLParser : public TvtBaseParser {
public:
    using TvtBaseParser::TvtBaseParser;

    void RecognizeExpression(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildExpression() override;
    void RecognizeCondition(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildCondition() override;
    void RecognizeIdentifier(TvtWayPointsList& l) override;
    std::unique_ptr<TastTokenIdentifier> BuildIdentifier() override;
    void RecognizeSelectStatement(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildSelectStatement() override;
    void RecognizeQualifiedName(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLQualifiedName> BuildQualifiedName() override;
    void RecognizeSelectItem(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildSelectItem() override;
    void RecognizeFromSource(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BuildFromSource() override;

    // The provider's DenyIntoClause: no INTO clause is read while it is set.
    bool DenyInto = false;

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
    // statements
    void RSelectStatement(TvtWayPointsList& l);
    void RWithClause(TvtWayPointsList& l);
    void RCommonTableExpression(TvtWayPointsList& l);
    void RAliasList(TvtWayPointsList& l);
    void RAlias(TvtWayPointsList& l);
    void RQueryExpression(TvtWayPointsList& l);
    void RQueryTerm(TvtWayPointsList& l);
    void ROrderByClause(TvtWayPointsList& l);
    void RComputeClause(TvtWayPointsList& l);
    void RComputeItem(TvtWayPointsList& l);
    void RForClause(TvtWayPointsList& l);
    void ROptionClause(TvtWayPointsList& l);
    void RQueryHint(TvtWayPointsList& l);
    void RQuerySpecification(TvtWayPointsList& l);
    void RGroupByClause(TvtWayPointsList& l);
    void RSelectList(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BStatement();
    std::unique_ptr<TastNode> BWithClause();
    std::unique_ptr<TastNode> BCommonTableExpression();
    std::unique_ptr<TastAliasExpressionsList> BAliasList();
    void BAliasInto(TSQLAliasExpression& alias);
    void BQueryExpression(TSQLSubQueryExpressions& chain);
    std::unique_ptr<TSQLSubQueryExpression> BQueryTerm();
    std::unique_ptr<TSQLSubSelectStatement> BSubSelectStatement();
    std::unique_ptr<TSQLOrderByClause> BOrderByClause();
    std::unique_ptr<TastNode> BComputeClause();
    std::unique_ptr<TastNodeWithList> BForClause();
    std::unique_ptr<TastNodeWithList> BOptionClause();
    void BQueryHintInto(TastNodeWithList& list);
    std::unique_ptr<TSQLSubQueryExpression> BQuerySpecification();
    std::unique_ptr<TastNode> BGroupByClause();
    std::unique_ptr<TastNode> BSelectList();
    // select items, names, FROM sources and joins
    void RSelectItem(TvtWayPointsList& l);
    void RQualifiedName(TvtWayPointsList& l);
    void RTableReference(TvtWayPointsList& l);
    void RTableSource(TvtWayPointsList& l);
    void RPlainSource(TvtWayPointsList& l);
    void RArgumentList(TvtWayPointsList& l);
    void ROptionalAlias(TvtWayPointsList& l);
    void RObjectAlias(TvtWayPointsList& l);
    void RJoinedTable(TvtWayPointsList& l);
    void RJoinKind(TvtWayPointsList& l);
    void RTableHints(TvtWayPointsList& l);
    void RTableHint(TvtWayPointsList& l);
    void RIndexValue(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BSelectItem();
    std::unique_ptr<TSQLDatabaseObject> BQualifiedName();
    void BTableReference(TSQLFromGroup& group);
    std::unique_ptr<TSQLFromSource> BTableSource();
    std::unique_ptr<TSQLFromSource> BPlainSource();
    std::unique_ptr<TSQLExpressionsList> BArgumentList();
    void BOptionalAlias(TSQLFromSource& source);
    void BObjectAlias(TSQLFromSource& source);
    std::unique_ptr<TSQLFromSource> BJoinedTable();
    std::unique_ptr<TSQLJoinKind> BJoinKind();
    std::unique_ptr<TastNodeWithList> BTableHints();
    void BTableHintInto(TastNodeWithList& list);
    void BIndexValueInto(TastNodeWithList& list);
};
