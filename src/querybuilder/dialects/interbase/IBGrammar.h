#pragma once
// The grammar InterBase and Firebird share, recogniser (R...) and tree
// builder (B...) written together, over a table of the dialect's token kinds.
// Conditions, CASE, GROUP BY, expression lists, lengths and the FROM chain
// with its joins and aliases are the standard dialects' productions
// (TvtStandardParser), with SINGULAR, CONTAINING, STARTING, SIMILAR TO and
// IS DISTINCT FROM as this grammar's own predicates.
//
// InterBase's SELECT: UNION [ALL], ORDER BY, FOR UPDATE [OF ...], SELECT
// TRANSACTION, FIRST and SKIP (one primary each), PLAN, joins written with
// JOIN ... ON (also nested: a JOIN b JOIN c ON ... ON ...), selectable
// procedures in FROM, CONTAINING, STARTING [WITH], SINGULAR, the operators
// '!<', '!>', '!=' and prefix '~', RDB$DB_KEY and USER as values, CAST to the
// built-in types and domains, '?' and ':' parameters. Names are identifiers,
// quoted names and the words AVG, SUM, COUNT, MAX, MIN, TRUE and FALSE;
// every other keyword (UPPER, GEN_ID, CURRENT_DATE ...) stands nowhere.
//
// Firebird reads all of that and more, each behind a token InterBase has no
// production for: WITH [RECURSIVE], CASE (from version 15), derived tables
// (from 20), SIMILAR TO (from 25), IIF, EXTRACT, SUBSTRING ... FROM ... FOR,
// IS [NOT] DISTINCT FROM, NULLS FIRST/LAST, DATE '...', CURRENT_DATE/TIME/
// TIMESTAMP, x'...' strings and '@' parameters; IIF is also a name. The PLAN
// clause, the FOR UPDATE node, the two predicates and where the SELECT keeps
// its own parts are each dialect's (the virtual members below).
//
// FullExpressions off (a criteria cell of the designer's grid) lets a
// predicate leave out its left operand and reads '=' TRUE / '=' FALSE as a
// comparison with a boolean.

#include <memory>
#include <vector>

#include "querybuilder/core/vtStandardGrammar.h"

class TastNode;
class TastNodeWithList;
class TSQLDatabaseObject;
class TSQLExpressionsList;
class TSQLFromGroup;
class TSQLFromSource;
class TSQLJoinKind;
class TSQLObjectColumn;
class TSQLOrderByClause;
class TSQLQualifiedName;
class TSQLSelectStatement;
class TSQLSubQueryExpressions;
class TSQLSubQueryFirstSkipClause;
class TSQLSubQuerySelectExpression;
class TSQLSubSelectStatement;
class TSQLType;
class TSQLAliasExpression;
class TastAliasExpressionsList;

namespace interbase {

// The kinds of the tokens the grammar names; -1 for a token the dialect
// does not have (Firebird's own words in InterBase).
struct TGrammarKinds {
    int Integer, Real, Identifier, QuotedIdentifier, HexNumber, String, HexString;
    int Semicolon, Comma, LParen, RParen, Eq, Plus, Minus, Concat, Star, Slash, Tilde, Question, Colon, At;
    int DotStar, Dot, Lt, Gt, Le, Ge, BangLt, BangGt, Ne, BangEq;
    int ALL, AND, ANY, AS, ASC, AVG, BETWEEN, BLOB, BY, CAST, CHAR, CHARACTER, CONTAINING, COUNT, DATE, DECIMAL;
    int DESC, DISTINCT, DOUBLE, ESCAPE, EXISTS, FALSE_, FIRST, FLOAT, FOR, FROM, FULL, GROUP, HAVING, IN, INDEX;
    int INNER, INTEGER, IS, JOIN, LEFT, LIKE, MAX, MERGE, MIN, NATIONAL, NATURAL, NCHAR, NOT, NULL_, NUMERIC, OF;
    int ON, OR, ORDER, OUTER, PLAN, PRECISION, RDB_DB_KEY, RIGHT, SELECT, SINGULAR, SKIP, SMALLINT, SOME, SORT;
    int STARTING, SUM, TIME, TIMESTAMP, TRANSACTION, TRUE_, UNION, UPDATE, USER, VARCHAR, VARYING, WHERE, WITH;
    // Firebird's productions only.
    int CASE, WHEN, THEN, ELSE, END, IIF, EXTRACT, SUBSTRING, SIMILAR, TO, NULLS, LAST, RECURSIVE;
    int CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP;
    int YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, TIMEZONE_HOUR, TIMEZONE_MINUTE;
};

// The lookahead sets, built once per dialect from its productions. The
// tests compare the groups the dialects' descriptions list with them.
struct TGrammarSets {
    TvtKindSet None;
    TvtKindSet Name;               // the first tokens of Identifier
    TvtKindSet LiteralStart;
    TvtKindSet PrimaryStart;
    TvtKindSet ExpressionStart;    // a primary start or a prefix operator
    TvtKindSet Comparison;
    TvtKindSet PredicateOperator;  // what may begin a predicate's tail
    TvtKindSet ConditionStart;     // an expression start, a predicate operator, EXISTS or SINGULAR
    TvtKindSet SelectItemStart;
    TvtKindSet ItemAliasStart;     // a name, a string or AS
    TvtKindSet ObjectAliasStart;   // a name or AS
    TvtKindSet FromSourceStart;
    TvtKindSet JoinStart;
    TvtKindSet ArgumentStart;      // an expression start, ALL, DISTINCT or ')'
    TvtKindSet TypeWord;
    TvtKindSet AdditiveOperator, MultiplicativeOperator, PrefixOperator;
    TvtKindSet Literal;            // the one-token literals
    TvtKindSet ExtractField;
    // The kinds and sets of the productions shared with the standard dialects.
    TvtStandardKinds Standard;
    TGrammarSets(const TGrammarKinds& k, bool firebird);
};

}  // namespace interbase

class TIBFamilyParser : public TvtStandardParser {
public:
    TIBFamilyParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context, const interbase::TGrammarKinds& kinds,
                    const interbase::TGrammarSets& sets, bool firebird);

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
    const interbase::TGrammarKinds& K;
    const interbase::TGrammarSets& S;

    // What each dialect does its own way.
    // PLAN's recogniser (from the word PLAN) and builder.
    virtual void RPlan(TvtWayPointsList& l) = 0;
    virtual std::unique_ptr<TastNode> BPlan() = 0;
    // The SELECT's own parts, each possibly nil, into its extender.
    virtual void SetSelectParts(TSQLSubQuerySelectExpression& select, std::unique_ptr<TastNode> transaction,
                                std::unique_ptr<TSQLSubQueryFirstSkipClause> firstSkip,
                                std::unique_ptr<TastNode> plan) = 0;
    // A new FOR UPDATE node, and the filled one into the statement's extender.
    virtual std::unique_ptr<TastNodeWithList> NewForUpdateClause() = 0;
    virtual void SetForUpdate(TSQLSelectStatement& statement, std::unique_ptr<TastNodeWithList> clause) = 0;
    virtual std::unique_ptr<TastNode> NewContaining(std::unique_ptr<TastNode> value, bool isNot,
                                                    std::unique_ptr<TastNode> pattern) = 0;
    virtual std::unique_ptr<TastNode> NewStarting(std::unique_ptr<TastNode> value, bool isNot, bool with,
                                                  std::unique_ptr<TastNode> prefix) = 0;

    // Rules the dialects' PLAN productions use.
    void RIdentifier(TvtWayPointsList& l);
    std::unique_ptr<TSQLDatabaseObject> BObjectName();

private:
    const bool firebird_;

    // the standard productions' hooks
    void RValue(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BValue() override;
    void RQuerySpecification(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLSubQueryExpression> BQuerySpecification() override;
    void ROrderByClause(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLOrderByClause> BOrderByClause() override;
    void RTableSource(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLFromSource> BTableSource() override;
    void RNestedQuery(TvtWayPointsList& l) override;
    std::unique_ptr<TSQLSubSelectStatement> BNestedQuery() override;
    void ROtherPredicate(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BOtherPredicate() override;
    void ROtherPredicateTail(TvtWayPointsList& l) override;
    std::unique_ptr<TastNode> BOtherPredicateTail(std::unique_ptr<TastNode> operand) override;

    // statements
    void RSelectStatement(TvtWayPointsList& l);
    void RWithClause(TvtWayPointsList& l);
    void RCommonTableExpression(TvtWayPointsList& l);
    void RUnionChain(TvtWayPointsList& l);
    void RSelectItem(TvtWayPointsList& l);
    void RAliasName(TvtWayPointsList& l);
    void ROrderByItem(TvtWayPointsList& l);
    void RForUpdateClause(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BSelectStatement();
    std::unique_ptr<TastNode> BWithClause();
    std::unique_ptr<TastNode> BCommonTableExpression();
    void BUnionChain(TSQLSubQueryExpressions& chain);
    std::unique_ptr<TastNode> BSelectItem();
    void BAliasNameInto(TSQLAliasExpression& alias);
    std::unique_ptr<TastNodeWithList> BForUpdateClause();
    void RSubSelectInBrackets(TvtWayPointsList& l);
    std::unique_ptr<TSQLSubSelectStatement> BSubSelectInBrackets();
    // expressions
    void RMultiplicative(TvtWayPointsList& l);
    void RUnary(TvtWayPointsList& l);
    void RPrimary(TvtWayPointsList& l);
    void RParameterName(TvtWayPointsList& l);
    void RColumnReference(TvtWayPointsList& l);
    void RFunctionCall(TvtWayPointsList& l);
    void RQualifiedName(TvtWayPointsList& l);
    void RArgumentList(TvtWayPointsList& l);
    void RDataType(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BMultiplicative();
    std::unique_ptr<TastNode> BUnary();
    std::unique_ptr<TastNode> BPrimary();
    std::unique_ptr<TastNode> BParameter(int branch);
    std::unique_ptr<TastNode> BLiteral();
    std::unique_ptr<TSQLObjectColumn> BColumnReference();
    std::unique_ptr<TastNode> BFunctionCall();
    std::unique_ptr<TSQLQualifiedName> BQualifiedName();
    std::unique_ptr<TSQLExpressionsList> BArgumentList();
    std::unique_ptr<TastNode> BCast();
    std::unique_ptr<TastNode> BIif();
    std::unique_ptr<TastNode> BExtract();
    std::unique_ptr<TastNode> BSubstring();
    std::unique_ptr<TSQLType> BDataType();
    std::unique_ptr<TastNode> BString();
};
