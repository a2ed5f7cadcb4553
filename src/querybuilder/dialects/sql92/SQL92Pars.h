#pragma once
// The SQL-92 grammar: the SELECT statement of ANSI SQL-92 with set operators,
// ORDER BY, sub-selects, the query specification with its select list,
// FROM sources and joins; conditions, predicates and value expressions;
// function calls and aggregates, CASE, CAST with the standard data types and
// interval qualifiers, SUBSTRING with FROM and FOR, EXTRACT. Each rule is a
// recogniser (R...) and the tree builder (B...) that replays its decisions.
//
// Beyond the standard it reads the alias '=' expression select item, the
// operators '!=', '!<', '!>', '%', '||' and prefix '~', parameters written
// '?' or ':', hex numbers, ODBC date-time escapes and an empty select list or
// FROM list. It has no version gates; only FullExpressions changes what it
// reads: off (a criteria cell of the designer's grid), a predicate may lack
// its left operand and '=' TRUE or '=' FALSE compares with a boolean.

#include <memory>

#include "querybuilder/core/vtParser.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"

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

namespace sql92 {

// The token sets of the grammar's lookaheads, built once. The tests compare
// the ones the dialect's description lists with those lists.
struct GrammarSets {
    TvtKindSet None;
    TvtKindSet IdentifierStart;    // identifiers and the keywords that may stand as names (9)
    TvtKindSet BuiltinFunction;    // the function words (16)
    TvtKindSet ConstantStart;      // (10)
    TvtKindSet ValueStart;         // (42)
    TvtKindSet PrimaryStart;       // a value start but the prefix operators (39)
    TvtKindSet FunctionStart;      // an identifier start or a function word (25)
    TvtKindSet Comparison;         // (9)
    TvtKindSet PredicateOperator;  // the comparisons, IS, LIKE, BETWEEN, IN, NOT (14)
    TvtKindSet ConditionStart;     // a value start, a predicate operator or EXISTS (57)
    TvtKindSet PredicateStart;     // a condition start but EXISTS (56)
    TvtKindSet SelectListStart;    // a value start or '*' (43)
    TvtKindSet TypeWord;           // the words that start a standard type (19)
    TvtKindSet ArgumentStart;      // a value start, ALL, DISTINCT or ')'
    TvtKindSet AliasStart;         // an identifier start or a string
    TvtKindSet ItemAliasStart;     // ... or AS
    TvtKindSet ObjectAliasStart;   // an identifier start or AS
    TvtKindSet TableSourceStart;   // an identifier start or '('
    TvtKindSet JoinStart;
    TvtKindSet QueryStart;         // SELECT or '('
    GrammarSets();
};
const GrammarSets& Sets();

// The function words with the text the builders give them, in the order of
// the provider's built-in function list.
extern const KeywordEntry BuiltinFunctions[16];

}  // namespace sql92

class SQL92Parser : public TvtBaseParser {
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

private:
    // statements
    void RSelectStatement(TvtWayPointsList& l);
    void RQueryExpression(TvtWayPointsList& l);
    void RQueryTerm(TvtWayPointsList& l);
    void RSubSelectStatement(TvtWayPointsList& l);
    void ROrderByClause(TvtWayPointsList& l);
    void ROrderByItem(TvtWayPointsList& l);
    void RQuerySpecification(TvtWayPointsList& l);
    void RSelectList(TvtWayPointsList& l);
    void RSelectItem(TvtWayPointsList& l);
    void RAlias(TvtWayPointsList& l);
    void RQualifiedName(TvtWayPointsList& l);
    void RTableReference(TvtWayPointsList& l);
    void RTableSource(TvtWayPointsList& l);
    void RJoinedTable(TvtWayPointsList& l);
    void RJoinKind(TvtWayPointsList& l);
    void RObjectAlias(TvtWayPointsList& l);
    void ROptionalAlias(TvtWayPointsList& l);
    void RGroupByClause(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BSelectStatement();
    void BQueryExpression(TSQLSubQueryExpressions& chain);
    std::unique_ptr<TSQLSubQueryExpression> BQueryTerm();
    std::unique_ptr<TSQLSubSelectStatement> BSubSelectStatement();
    std::unique_ptr<TSQLOrderByClause> BOrderByClause();
    std::unique_ptr<TSQLSubQueryExpression> BQuerySpecification();
    std::unique_ptr<TastNode> BSelectList();
    std::unique_ptr<TastNode> BSelectItem();
    void BAliasInto(TSQLAliasExpression& alias);
    std::unique_ptr<TSQLDatabaseObject> BQualifiedName();
    void BQualifiedNameInto(TSQLQualifiedName& name);
    void BTableReference(TSQLFromGroup& group);
    std::unique_ptr<TSQLFromSource> BTableSource();
    std::unique_ptr<TSQLFromSource> BJoinedTable();
    std::unique_ptr<TSQLJoinKind> BJoinKind();
    void BObjectAlias(TSQLFromSource& source);
    void BOptionalAlias(TSQLFromSource& source);
    std::unique_ptr<TastNode> BGroupByClause();
    // conditions
    void RCondition(TvtWayPointsList& l);
    void RAnd(TvtWayPointsList& l);
    void RNot(TvtWayPointsList& l);
    void RPredicate(TvtWayPointsList& l);
    void RPredicateTail(TvtWayPointsList& l);
    void RInTail(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BCondition();
    std::unique_ptr<TastNode> BAnd();
    std::unique_ptr<TastNode> BNot();
    std::unique_ptr<TastNode> BPredicate();
    std::unique_ptr<TastNode> BPredicateTail(std::unique_ptr<TastNode> operand);
    std::unique_ptr<TastNode> BInTail(std::unique_ptr<TastNode> operand);
    // values
    void RValue(TvtWayPointsList& l);
    void RMultiplicative(TvtWayPointsList& l);
    void RUnary(TvtWayPointsList& l);
    void RPrimary(TvtWayPointsList& l);
    void RColumnReference(TvtWayPointsList& l);
    void RArgumentList(TvtWayPointsList& l);
    void RExpressionList(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BValue();
    std::unique_ptr<TastNode> BMultiplicative();
    std::unique_ptr<TastNode> BUnary();
    std::unique_ptr<TastNode> BPrimary();
    std::unique_ptr<TastNode> BConstant();
    std::unique_ptr<TSQLObjectColumn> BColumnReference();
    std::unique_ptr<TSQLExpressionsList> BArgumentList();
    std::unique_ptr<TSQLExpressionsList> BExpressionList();
    // functions, CASE, CAST, SUBSTRING, EXTRACT and data types
    void RFunctionCall(TvtWayPointsList& l);
    void RFunctionName(TvtWayPointsList& l);
    void RDottedName(TvtWayPointsList& l);
    void RCase(TvtWayPointsList& l);
    void RWhens(TvtWayPointsList& l, bool simple);
    void RWhen(TvtWayPointsList& l, bool simple);
    void RCast(TvtWayPointsList& l);
    void RSubstring(TvtWayPointsList& l);
    void RExtract(TvtWayPointsList& l);
    void RDataType(TvtWayPointsList& l);
    void RStandardType(TvtWayPointsList& l);
    void RInterval(TvtWayPointsList& l);
    void RLength(TvtWayPointsList& l, bool scale);
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TSQLQualifiedName> BFunctionName();
    std::unique_ptr<TSQLQualifiedName> BDottedName();
    std::unique_ptr<TastNode> BCase();
    std::unique_ptr<TastNode> BCast();
    std::unique_ptr<TastNode> BSubstring();
    std::unique_ptr<TastNode> BExtract();
    std::unique_ptr<TSQLType> BDataType();
    void BStandardTypeInto(TastNodeWithList& tokens);
    void BIntervalInto(TastNodeWithList& tokens);
    void BLengthInto(TastNodeWithList& tokens, bool scale);
};
