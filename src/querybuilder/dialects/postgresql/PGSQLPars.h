#pragma once
// The PostgreSQL grammar: SELECT statements with UNION, EXCEPT and INTERSECT,
// ORDER BY with NULLS FIRST / LAST, LIMIT and OFFSET, SELECT ... INTO
// [TEMPORARY] TABLE, joins, derived tables and table functions; conditions
// and the operator ladder (OR, AND, NOT, '=', '<' and '>', BETWEEN,
// OVERLAPS, LIKE / ILIKE / SIMILAR TO, IN, operator tokens and
// OPERATOR(schema.op) as binary and postfix operators, NOTNULL, ISNULL, IS,
// arithmetic, signs, subscripts and slices, '::'); quantified comparisons;
// the primary expressions, calls and aggregates, CASE, CAST, EXTRACT, the
// length functions, literals with INTERVAL and the data types. Each rule is
// a recogniser (R...) and the tree builder (B...) that replays it; the chain
// of queries, the FROM chain with its joins and the aliases are the standard
// dialects' productions (TvtStandardParser), a join's ON reading an
// expression of the operator ladder.
//
// Readings that can never be chosen are not followed: a name is a function
// only when '(' follows its dotted run, a column only otherwise; brackets
// hold an expression only when no comma stands in them at their own level,
// and open OVERLAPS only when one does; a run of brackets opens a query only
// when SELECT follows it. These tests look at tables the parser builds over
// the tokens once per parse, so nested and repeated shapes stay linear.
//
// Criterion mode (FullExpressions off, a criteria cell of the designer's
// grid): a condition may lack its left operand where it begins, when the
// operator it lacks the operand of follows (> 5, IS NULL, NOT LIKE 'A%',
// ~ 'a'); an empty text reads as nothing. Right operands are never empty.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtStandardGrammar.h"

class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLType;
class TSQLOperator;
class TastNode;
class TastNodeWithList;
class TSQLDatabaseObject;
class TSQLFromGroup;
class TSQLFromSource;
class TSQLJoinKind;
class TSQLSubQueryExpression;
class TSQLSubQueryExpressions;
class TSQLSubSelectStatement;
class TSQLOrderByClause;
class TPgSQLSelectIntoClause;

namespace pgsql {

// The lookahead sets of the grammar, built once; the grammar tests check the
// sizes of the counted ones.
struct GrammarSets {
    TvtKindSet None;
    TvtKindSet NonReserved;      // the keywords that may stand as names (55)
    TvtKindSet IdentifierStart;  // identifiers and those keywords (57)
    TvtKindSet NameStart;        // ... and '.'
    TvtKindSet ExpressionStart;  // (105)
    TvtKindSet PatternOperand;   // (100)
    TvtKindSet ValueList;        // (106)
    TvtKindSet Operand;          // (93)
    TvtKindSet UnsignedOperand;  // (91)
    TvtKindSet Quantifier;
    TvtKindSet QueryStart;       // SELECT or '('
    TvtKindSet SourceStart;      // a name start or '('
    TvtKindSet Constant;         // the literal tokens but INTERVAL
    TvtKindSet ConstantStart;    // ... and INTERVAL
    TvtKindSet Strings;
    TvtKindSet PrefixSymbols;    // the symbols a prefix operator may be
    TvtKindSet PrefixStart;      // ... and the operator names
    TvtKindSet OperatorName;     // an operator token or OPERATOR
    TvtKindSet EmptyOperandFollow;  // what may follow a missing left operand
    TvtKindSet Special;          // EXTRACT and the length functions
    TvtKindSet SingleTypes;      // the types of one word without arguments
    TvtKindSet PlainTypes;       // ... and DOUBLE
    TvtKindSet SizedTypes;       // the types with an optional length
    TvtKindSet VaryingTypes;     // those that take VARYING
    TvtKindSet TypeStart;
    TvtKindSet Fields;           // YEAR ... SECOND
    TvtKindSet NonSecondFields;  // YEAR ... MINUTE
    // The kinds of the query chain, the FROM chain and the aliases, which
    // are the standard dialects' productions.
    TvtStandardKinds Standard;
    GrammarSets();
};
const GrammarSets& Sets();

}  // namespace pgsql

class PGSQLParser : public TvtStandardParser {
public:
    PGSQLParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);
    // The standard predicates' words and PostgreSQL's own: ILIKE, SIMILAR, ISNULL,
    // NOTNULL and OPERATOR.
    TvtKindSet PredicateWordKinds() const override;

    // The texts that make a binary operator a comparison: an operand
    // beginning with one of them is not read (its operator stands alone in
    // criterion mode). The provider hands its list to every new parser.
    void SetComparisonOperators(const std::vector<std::string>& operators) { comparisonOperators_ = operators; }
    const std::vector<std::string>& GetComparisonOperators() const { return comparisonOperators_; }
    // The provider's DenyIntoClause: no INTO clause is read while it is set.
    bool DenyInto = false;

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
    // The tables over the tokens, made on first use in a parse.
    struct TokenTables {
        std::vector<int> DotsAhead;  // '.' tokens in the dotted run starting at the token
        std::vector<int> RunEnd;     // the first token after that run
        std::vector<char> Comma;     // at '(': a comma at the brackets' own level
    };
    const TokenTables& Tables();
    // the standard productions' hooks
    void RValue(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BValue() override;
    void RQuerySpecification(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLSubQueryExpression> BQuerySpecification() override;
    void ROrderByClause(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLOrderByClause> BOrderByClause() override;
    void RTableSource(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLFromSource> BTableSource() override;
    void RJoinCondition(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BJoinCondition() override;
    // Keeps the paths whose next token is an integer of at most `max`.
    void ExpectCount(TvtWayPointsList& l, unsigned long long max);

    // statements
    void RSelectStatement(TvtWayPointsList& l);
    void RSubSelectStatement(TvtWayPointsList& l);
    void RStatementTail(TvtWayPointsList& l);
    void ROrderByItem(TvtWayPointsList& l);
    void RSelectIntoClause(TvtWayPointsList& l);
    void RSelectItem(TvtWayPointsList& l);
    void RQualifiedName(TvtWayPointsList& l);
    void RDottedName(TvtWayPointsList& l, int maxDots, int minDotsForEmptyPart);
    void RExpressionList(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BSelectStatement();
    std::unique_ptr<TSQLSubSelectStatement> BSubSelectStatement();
    void BStatementTail(TSQLSubSelectStatement& statement);
    std::unique_ptr<TPgSQLSelectIntoClause> BSelectIntoClause();
    std::unique_ptr<TastNode> BSelectItem();
    std::unique_ptr<TSQLQualifiedName> BQualifiedName();
    void BDottedNameInto(TSQLQualifiedName& name);
    std::unique_ptr<TSQLDatabaseObject> BDatabaseObjectName();
    std::unique_ptr<TSQLExpressionsList> BExpressionList();
    // conditions and operators
    void RAndCondition(TvtWayPointsList& l);
    void RNotCondition(TvtWayPointsList& l);
    void REquality(TvtWayPointsList& l, bool edge);
    void RRelational(TvtWayPointsList& l, bool edge);
    void RRangeAndPattern(TvtWayPointsList& l, bool edge);
    void ROverlaps(TvtWayPointsList& l);
    void RPredicateTail(TvtWayPointsList& l);
    void RQuantified(TvtWayPointsList& l);
    void RRightOperand(TvtWayPointsList& l, TvtRule operand);
    void RGeneric(TvtWayPointsList& l, bool edge);
    void ROperatorName(TvtWayPointsList& l);
    void RNotNull(TvtWayPointsList& l, bool edge, bool leftOperand);
    void RIs(TvtWayPointsList& l, bool edge, bool leftOperand);
    void RAdditive(TvtWayPointsList& l);
    void RMultiplicative(TvtWayPointsList& l);
    void RExponent(TvtWayPointsList& l);
    void RSign(TvtWayPointsList& l);
    void RArraySelection(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BAndCondition();
    std::unique_ptr<TastNode> BNotCondition();
    std::unique_ptr<TastNode> BEquality();
    std::unique_ptr<TastNode> BRelational();
    std::unique_ptr<TastNode> BRangeAndPattern();
    std::unique_ptr<TastNode> BPredicateTail(std::unique_ptr<TastNode> operand);
    std::unique_ptr<TastNode> BQuantified(std::unique_ptr<TastNode> left, std::unique_ptr<TSQLOperator> op);
    template <class Operand>
    std::unique_ptr<TastNode> BRightOperand(std::unique_ptr<TastNode> left, std::unique_ptr<TSQLOperator> op,
                                            Operand operand);
    std::unique_ptr<TastNode> BGeneric();
    std::unique_ptr<TSQLOperator> BOperatorName();
    std::unique_ptr<TastNode> BNotNull();
    std::unique_ptr<TastNode> BIs();
    std::unique_ptr<TastNode> BAdditive();
    std::unique_ptr<TastNode> BMultiplicative();
    std::unique_ptr<TastNode> BExponent();
    std::unique_ptr<TastNode> BSign();
    std::unique_ptr<TastNode> BArraySelection();
    // operands, functions, literals and types
    void RPrimary(TvtWayPointsList& l);
    void RFieldSelections(TvtWayPointsList& l);
    void RFunctionCall(TvtWayPointsList& l);
    void RCase(TvtWayPointsList& l);
    void RSpecialFunction(TvtWayPointsList& l);
    void RConstant(TvtWayPointsList& l);
    void RIntervalQualifier(TvtWayPointsList& l);
    void RDataType(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BPrimary();
    std::unique_ptr<TastNode> BFieldSelections(std::unique_ptr<TastNode> node);
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TastNode> BCase();
    std::unique_ptr<TastNode> BSpecialFunction();
    std::unique_ptr<TastNode> BConstant();
    void BIntervalQualifierInto(TastNodeWithList& list);
    std::unique_ptr<TSQLType> BDataType();

    std::vector<std::string> comparisonOperators_;
    std::unique_ptr<TokenTables> tables_;
};
