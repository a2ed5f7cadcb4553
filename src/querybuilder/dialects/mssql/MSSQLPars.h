#pragma once
// The SQL Server grammar: value expressions, identifiers and names, search
// conditions and predicates, function calls, CASE, CAST, CONVERT, the date
// functions and data types, and whole SELECT statements: the WITH clause,
// set operators, ORDER BY, COMPUTE, FOR and OPTION, the query specification
// with its select list, FROM sources, joins and table hints. Each rule is a
// recogniser (R...) and the tree builder (B...) that replays its decisions;
// the search conditions, expression lists, CASE and the FROM chain with its
// joins and aliases are TvtStandardParser's. The chain of queries stays this
// grammar's own: it writes its operators in one spelling and reads EXCEPT
// and INTERSECT by server version.

#include <memory>

#include "querybuilder/core/vtStandardGrammar.h"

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
class TSQLFromSource;
class TSQLSubQueryExpression;
class TSQLSubQueryExpressions;
class TSQLSubSelectStatement;
class TSQLOrderByClause;

class MSSQLParser : public TvtStandardParser {
public:
    MSSQLParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);
    // The standard predicates' words and the full-text predicates CONTAINS and FREETEXT.
    TvtKindSet PredicateWordKinds() const override;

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
    void RJoinKindTail(TvtWayPointsList& l) override;
    void BJoinKindTail() override;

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
    void RCast(TvtWayPointsList& l);
    void RConvert(TvtWayPointsList& l);
    void RDatePartCall(TvtWayPointsList& l);
    void RDataType(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TastNode> BOverClause(std::unique_ptr<TastNode> call);
    std::unique_ptr<TastNode> BCast();
    std::unique_ptr<TastNode> BConvert();
    std::unique_ptr<TastNode> BDatePartCall();
    std::unique_ptr<TSQLTypeStandard> BDataType();
    // predicates
    void RPredicateTail(TvtWayPointsList& l);
    void RComparisonOperator(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BPredicateTail(std::unique_ptr<TastNode> operand);
    std::unique_ptr<TSQLOperator> BComparisonOperator();
    // statements
    void RSelectStatement(TvtWayPointsList& l);
    void RWithClause(TvtWayPointsList& l);
    void RCommonTableExpression(TvtWayPointsList& l);
    void RAliasList(TvtWayPointsList& l);
    void RAlias(TvtWayPointsList& l);
    void RQueryExpression(TvtWayPointsList& l);
    void RQueryTerm(TvtWayPointsList& l);
    void RComputeClause(TvtWayPointsList& l);
    void RComputeItem(TvtWayPointsList& l);
    void RForClause(TvtWayPointsList& l);
    void ROptionClause(TvtWayPointsList& l);
    void RQueryHint(TvtWayPointsList& l);
    void RGroupByClause(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BStatement();
    std::unique_ptr<TastNode> BWithClause();
    std::unique_ptr<TastNode> BCommonTableExpression();
    std::unique_ptr<TastAliasExpressionsList> BAliasList();
    void BAliasInto(TSQLAliasExpression& alias);
    void BQueryExpression(TSQLSubQueryExpressions& chain);
    std::unique_ptr<TSQLSubQueryExpression> BQueryTerm();
    std::unique_ptr<TSQLSubSelectStatement> BSubSelectStatement();
    std::unique_ptr<TastNode> BComputeClause();
    std::unique_ptr<TastNodeWithList> BForClause();
    std::unique_ptr<TastNodeWithList> BOptionClause();
    void BQueryHintInto(TastNodeWithList& list);
    std::unique_ptr<TastNode> BGroupByClause();
    // select items, names and FROM sources
    void RSelectItem(TvtWayPointsList& l);
    void RQualifiedName(TvtWayPointsList& l);
    void RPlainSource(TvtWayPointsList& l);
    void RArgumentList(TvtWayPointsList& l);
    void RTableHints(TvtWayPointsList& l);
    void RTableHint(TvtWayPointsList& l);
    void RIndexValue(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BSelectItem();
    std::unique_ptr<TSQLDatabaseObject> BQualifiedName();
    std::unique_ptr<TSQLFromSource> BPlainSource();
    std::unique_ptr<TSQLExpressionsList> BArgumentList();
    std::unique_ptr<TastNodeWithList> BTableHints();
    void BTableHintInto(TastNodeWithList& list);
    void BIndexValueInto(TastNodeWithList& list);
};
