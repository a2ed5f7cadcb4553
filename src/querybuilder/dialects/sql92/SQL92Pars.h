#pragma once
// The SQL-92 grammar: the SELECT statement of ANSI SQL-92 with set operators,
// ORDER BY, sub-selects, the query specification with its select list,
// FROM sources and joins; conditions, predicates and value expressions;
// function calls and aggregates, CASE, CAST with the standard data types and
// interval qualifiers, SUBSTRING with FROM and FOR, EXTRACT. Each rule is a
// recogniser (R...) and the tree builder (B...) that replays its decisions.
// The productions the standard dialects share (the query chain, conditions
// and predicates, CASE, GROUP BY, the FROM chain and its joins) are
// TvtStandardParser's, read with this grammar's kinds and lookaheads.
//
// Beyond the standard it reads the alias '=' expression select item, the
// operators '!=', '!<', '!>', '%', '||' and prefix '~', parameters written
// '?' or ':', hex numbers, ODBC date-time escapes and an empty select list or
// FROM list. It has no version gates; only FullExpressions changes what it
// reads: off (a criteria cell of the designer's grid), a predicate may lack
// its left operand and '=' TRUE or '=' FALSE compares with a boolean.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtStandardGrammar.h"
#include "querybuilder/dialects/sql92/SQL92Scan.h"

class TSQLObjectColumn;
class TSQLQualifiedName;
class TSQLExpressionsList;
class TSQLType;
class TastNode;
class TastNodeWithList;
class TSQLAliasExpression;
class TSQLDatabaseObject;
class TSQLFromSource;
class TSQLSubQueryExpression;
class TSQLOrderByClause;

namespace sql92 {

// The keywords the grammar reads, by their SQL-92 names. The function words
// are not among them: each dialect lists its own (GrammarDialect).
#define TW_SQL92_GRAMMAR_KEYWORDS(X)                                                                                 \
    X(ALL) X(AND) X(ANY) X(AS) X(ASC) X(AVG) X(BETWEEN) X(BIT) X(BY) X(CASE) X(CAST) X(CHAR) X(CHARACTER)         \
    X(COUNT) X(CROSS) X(CURRENT_TIMESTAMP) X(CURRENT_USER) X(DATE) X(DAY) X(DEC) X(DECIMAL) X(DESC) X(DISTINCT)   \
    X(DOUBLE) X(ELSE) X(END) X(ESCAPE) X(EXCEPT) X(EXISTS) X(EXTRACT) X(FALSE) X(FLOAT) X(FOR) X(FROM) X(FULL)    \
    X(GROUP) X(HAVING) X(HOUR) X(IN) X(INNER) X(INT) X(INTEGER) X(INTERSECT) X(INTERVAL) X(IS) X(JOIN) X(LEFT)    \
    X(LIKE) X(MAX) X(MIN) X(MINUTE) X(MONTH) X(NATIONAL) X(NCHAR) X(NOT) X(NULL) X(NUMERIC) X(ON) X(OR) X(ORDER)  \
    X(OUTER) X(PRECISION) X(REAL) X(RIGHT) X(SECOND) X(SELECT) X(SESSION_USER) X(SMALLINT) X(SOME) X(SUBSTRING)   \
    X(SUM) X(SYSTEM_USER) X(THEN) X(TIME) X(TIMESTAMP) X(TIMEZONE_HOUR) X(TIMEZONE_MINUTE) X(TO) X(TRUE)          \
    X(UNION) X(VARCHAR) X(VARYING) X(WHEN) X(WHERE) X(WITH) X(YEAR) X(ZONE)

// The token kinds the grammar compares, named as the SQL-92 scanner names
// them. A dialect that reads this grammar with a scanner of its own gives
// its numbers here; a word it does not have keeps -1, which no token has.
struct GrammarKinds {
    int sqInteger = -1, sqReal = -1, sqDateTimeEscape = -1, sqIdentifier = -1, sqHexNumber = -1, sqString = -1;
    int sqDot = -1, sqComma = -1, sqSemicolon = -1, sqLParen = -1, sqRParen = -1, sqStar = -1, sqEq = -1,
        sqDotStar = -1, sqPlus = -1, sqMinus = -1, sqConcat = -1, sqSlash = -1, sqPercent = -1, sqQuestion = -1,
        sqColon = -1, sqNe = -1, sqBangEq = -1, sqLe = -1, sqBangGt = -1, sqLt = -1, sqGe = -1, sqBangLt = -1,
        sqGt = -1, sqTILDE = -1;
#define TW_SQL92_GRAMMAR_KIND(name) int sq##name = -1;
    TW_SQL92_GRAMMAR_KEYWORDS(TW_SQL92_GRAMMAR_KIND)
#undef TW_SQL92_GRAMMAR_KIND
};

// A class of quoted names and its quotes (the closing one doubled inside).
struct QuotedIdentifierKind {
    int Kind;
    const char* Open;
    const char* Close;
};

// One dialect's reading of the grammar: its token kinds and the few places
// where it reads otherwise.
struct GrammarDialect {
    GrammarKinds Kinds;
    std::vector<QuotedIdentifierKind> QuotedIdentifiers;
    // The function words with the texts the builders give them, in the order
    // of the provider's built-in function list.
    std::vector<KeywordEntry> BuiltinFunctions;
    // The symbols a parameter's name or number follows (':', '@'); '?' is
    // the grammar's own.
    TvtKinds ParameterPrefixes{};
    // EXTRACT '(' field FROM value ')' is a form of its own (else EXTRACT is
    // a function word like the others).
    bool ExtractForm = true;
    // The first argument of a call may be a condition: f(a = 1, b).
    bool ConditionFirstArgument = false;
};

// The token sets of the grammar's lookaheads, built once per dialect. The
// tests compare the ones each dialect's description lists with those lists.
struct GrammarSets {
    TvtKindSet None;
    TvtKindSet IdentifierStart;    // identifiers and the keywords that may stand as names
    TvtKindSet BuiltinFunction;    // the function words
    TvtKindSet ConstantStart;      //
    TvtKindSet ValueStart;         //
    TvtKindSet PrimaryStart;       // a value start but the prefix operators
    TvtKindSet FunctionStart;      // an identifier start or a function word
    TvtKindSet Comparison;         //
    TvtKindSet PredicateOperator;  // the comparisons, IS, LIKE, BETWEEN, IN, NOT
    TvtKindSet ConditionStart;     // a value start, a predicate operator or EXISTS
    TvtKindSet PredicateStart;     // a condition start but EXISTS
    TvtKindSet SelectListStart;    // a value start or '*'
    TvtKindSet TypeWord;           // the words that start a standard type
    TvtKindSet ArgumentStart;      // a first argument's start, ALL, DISTINCT or ')'
    TvtKindSet AliasStart;         // an identifier start or a string
    TvtKindSet ItemAliasStart;     // ... or AS
    TvtKindSet ObjectAliasStart;   // an identifier start or AS
    TvtKindSet TableSourceStart;   // an identifier start or '('
    TvtKindSet JoinStart;
    TvtKindSet QueryStart;         // SELECT or '('
    TvtKindSet ParameterPrefix;
    // The words that only a condition holds outside brackets: the predicate
    // operators, EXISTS, AND and OR.
    TvtKindSet ConditionWord;
    // What may follow TRUE or FALSE within a value: a dot, a bracket or an
    // operator of a value.
    TvtKindSet ValueGoesOn;
    explicit GrammarSets(const GrammarDialect& dialect);
};

// An interval's start field and the less significant fields it may run to
// (year-month and day-time intervals do not mix).
struct IntervalRange {
    int Start;
    TvtKindSet Ends;  // the end fields but SECOND
    bool ToSecond;
};

// A dialect's grammar: what it reads and the tables its rules use, made once.
class Grammar {
public:
    explicit Grammar(GrammarDialect dialect);
    Grammar(const Grammar&) = delete;
    Grammar& operator=(const Grammar&) = delete;

    const GrammarDialect Dialect;
    const GrammarKinds& K;
    const GrammarSets Sets;
    const TvtKinds SetOperators, OrderKinds, AdditiveOps, MultiplicativeOps, UnaryOps, ComparisonOps,
        QuantifierWords, Constants, Booleans, CharWords, PlainTypes, DecimalTypes, TimeTypes, ExtractFields,
        NonSecondFields;
    const TvtKindSet AdditiveFirst, MultiplicativeFirst, UnaryFirst, NonSecondFirst, FieldFirst, SelectFirst;
    const std::vector<IntervalRange> IntervalRanges;
    // The fixed texts of type words, fields, constants and booleans.
    const std::vector<KeywordEntry> WrittenWords;
    // The kinds and sets the standard productions read.
    const TvtStandardKinds Standard;
    // The written text of one of them; the function words' texts by their kind.
    std::string Written(int kind) const;
    std::string FunctionText(int kind) const;
};

// The SQL-92 dialect's grammar.
const Grammar& SQL92Grammar();
const GrammarSets& Sets();

// The function words with the text the builders give them, in the order of
// the provider's built-in function list.
extern const KeywordEntry BuiltinFunctions[16];

}  // namespace sql92

class SQL92Parser : public TvtStandardParser {
public:
    SQL92Parser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);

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

protected:
    // The grammar read with another dialect's tokens (the universal dialect).
    SQL92Parser(TvtBaseScanner& scanner, TvtBaseSQLContext* context, const sql92::Grammar& grammar);

private:
    const sql92::Grammar& G;
    const sql92::GrammarKinds& K;
    // Per token of the text: whether the list item that starts there (up to
    // a ',' or ')' of its own level) may be a condition; per '(': whether
    // what the pair holds may be a condition, or a value (a sub-query too).
    std::vector<char> itemMayBeCondition_, groupMayBeCondition_, groupMayBeValue_;
    void ComputeBracketTables();

    // Drops the paths whose next list item holds no condition word outside
    // brackets (nor starts with a bracket that does): it cannot be a condition.
    void LookaheadConditionItem(TvtWayPointsList& l);
    // Drops the paths whose next token is a '(' whose pair cannot hold a
    // condition (`condition`) or a value: without it, brackets in brackets
    // would keep both readings of each pair alive to the innermost one.
    void LookaheadBrackets(TvtWayPointsList& l, bool condition) override;
    // With FullExpressions off, drops the comparison reading of '=' TRUE or
    // '=' FALSE that no value operator continues: the boolean reading wins
    // it anyway, and keeping both would double the paths per such predicate.
    void LookaheadComparedValue(TvtWayPointsList& l) override;
    // Keeps the paths whose next token's index passes the test.
    template <class Test>
    void KeepPaths(TvtWayPointsList& l, Test test);

    // statements
    void RSelectStatement(TvtWayPointsList& l);
    void ROrderByClause(TvtWayPointsList& l) override;
    void ROrderByItem(TvtWayPointsList& l);
    void RQuerySpecification(TvtWayPointsList& l) override;
    void RSelectList(TvtWayPointsList& l);
    void RSelectItem(TvtWayPointsList& l);
    void RAlias(TvtWayPointsList& l);
    void RQualifiedName(TvtWayPointsList& l);
    void RTableSource(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BSelectStatement();
    std::unique_ptr<TSQLOrderByClause> BOrderByClause() override;
    std::unique_ptr<TSQLSubQueryExpression> BQuerySpecification() override;
    std::unique_ptr<TastNode> BSelectList();
    std::unique_ptr<TastNode> BSelectItem();
    void BAliasInto(TSQLAliasExpression& alias);
    std::unique_ptr<TSQLDatabaseObject> BQualifiedName();
    void BQualifiedNameInto(TSQLQualifiedName& name);
    std::unique_ptr<TSQLFromSource> BTableSource() override;
    // values
    void RValue(TvtWayPointsList& l) override;
    void RMultiplicative(TvtWayPointsList& l);
    void RUnary(TvtWayPointsList& l);
    void RPrimary(TvtWayPointsList& l);
    void RColumnReference(TvtWayPointsList& l);
    void RArgumentList(TvtWayPointsList& l);
    void RMoreValues(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BValue() override;
    std::unique_ptr<TastNode> BMultiplicative();
    std::unique_ptr<TastNode> BUnary();
    std::unique_ptr<TastNode> BPrimary();
    std::unique_ptr<TastNode> BConstant();
    std::unique_ptr<TSQLObjectColumn> BColumnReference();
    std::unique_ptr<TSQLExpressionsList> BArgumentList();
    void BMoreValuesInto(TSQLExpressionsList& list);
    // functions, CASE, CAST, SUBSTRING, EXTRACT and data types
    void RFunctionCall(TvtWayPointsList& l);
    void RFunctionName(TvtWayPointsList& l);
    void RDottedName(TvtWayPointsList& l);
    void RCast(TvtWayPointsList& l);
    void RSubstring(TvtWayPointsList& l);
    void RExtract(TvtWayPointsList& l);
    void RDataType(TvtWayPointsList& l);
    void RStandardType(TvtWayPointsList& l);
    void RInterval(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TSQLQualifiedName> BFunctionName();
    std::unique_ptr<TSQLQualifiedName> BDottedName();
    std::unique_ptr<TastNode> BCast();
    std::unique_ptr<TastNode> BSubstring();
    std::unique_ptr<TastNode> BExtract();
    std::unique_ptr<TSQLType> BDataType();
    void BStandardTypeInto(TastNodeWithList& tokens);
    void BIntervalInto(TastNodeWithList& tokens);
};
