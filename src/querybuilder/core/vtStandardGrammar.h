#pragma once
// The productions that the standard SQL dialects share word for word, with
// their tree builders: the chain of queries joined by UNION, EXCEPT and
// INTERSECT and its bracketed groups, a sub-query with its ORDER BY, search
// conditions (OR, AND, NOT, bracketed conditions, EXISTS and the predicates:
// comparisons with a value or a quantified sub-query, IS [NOT] NULL, LIKE,
// BETWEEN, IN), CASE, expression lists, GROUP BY, parameters, the standard
// data types of more than one word or with a length, and the FROM chain
// with its comma and JOIN forms, nested joins and object aliases.
//
// A dialect parser derives from TvtStandardParser, hands it the kinds of its
// own tokens (TvtStandardKinds, one static table per dialect) and writes the
// productions that differ: a value expression, one SELECT, an ORDER BY, a
// FROM source and its identifiers (RecognizeIdentifier / BuildIdentifier).
//
// While FullExpressions is off (a criteria cell of the designer's grid) a
// predicate may lack its left operand, and '=' TRUE or '=' FALSE compares
// with a boolean.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <string>

#include "querybuilder/core/vtParser.h"

class TastNode;
class TastNodeWithList;
class TSQLExpressionsList;
class TSQLFromGroup;
class TSQLFromSource;
class TSQLJoinKind;
class TSQLSubQueryExpression;
class TSQLSubQueryExpressions;
class TSQLSubSelectStatement;
class TSQLOrderByClause;

// A dialect's kinds for the shared productions, and the start sets they
// test; Complete() adds the sets made of the others.
struct TvtStandardKinds {
    int LParen, RParen, Comma, Eq, Question, Colon, Integer;
    int All, And, Any, As, Between, By, Case, Cross, Else, End, Escape, Exists, False, Full, Group, In, Inner, Is,
        Join, Left, Like, Not, Null, On, Or, Order, Outer, Right, Select, Some, Then, True, When;
    // type words
    int Char, Character, Dec, Decimal, Double, Float, National, NChar, Numeric, Precision, Time, Timestamp,
        Varchar, Varying, Bit, With, Zone;
    TvtKinds SetOperators{};  // the words that join queries
    TvtKinds Comparisons{};   // the comparison operators
    TvtKindSet IdentifierStart{};
    TvtKindSet ValueStart{};         // what may begin a value expression
    TvtKindSet TableSourceStart{};   // what may begin a FROM source
    // Made by Complete():
    TvtKindSet PredicateOperator{};  // what follows a predicate's left operand
    TvtKindSet PredicateStart{};     // a value start or, left operand left out, a predicate operator
    TvtKindSet ConditionStart{};     // a predicate start, NOT or EXISTS
    TvtKindSet QueryStart{};         // SELECT or '('
    TvtKindSet JoinStart{};          // ',' and the join words
    TvtKindSet ObjectAliasStart{};   // an identifier start or AS
    TvtKindSet SetOperatorStart{};
    TvtKindSet ComparisonStart{};
    TvtKindSet BooleanStart{};       // '=' (a comparison with TRUE or FALSE)
    TvtKindSet SelectStart{};
    TvtKindSet TypeWordStart{};      // the words RStandardTypeWords starts with
    TvtKinds Quantifiers{}, Booleans{}, NegatedTails{}, OuterSides{};
    void Complete();
    // A bare JOIN is written back bare (not as INNER JOIN).
    bool BareJoinAsTyped = false;
    // What begins a predicate or a predicate tail of the dialect's own
    // (ROtherPredicate, ROtherPredicateTail); none unless the dialect says.
    TvtKindSet OtherPredicateStart{};
    TvtKindSet OtherPredicateTailStart{};
    // For RValueOrderBy and RSelectItems.
    int Asc = -1, Desc = -1;
    TvtKindSet SelectItemStart{};
};

class TvtStandardParser : public TvtBaseParser {
public:
    TvtStandardParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context, const TvtStandardKinds& kinds)
        : TvtBaseParser(scanner, context), k_(kinds) {
        SetBrackets({kinds.LParen}, {kinds.RParen});
    }
    // The standard predicates' words and the dialect's own (OtherPredicateStart,
    // OtherPredicateTailStart).
    TvtKindSet PredicateWordKinds() const override;

protected:
    // The dialect's own productions the shared ones call.
    virtual void RValue(TvtWayPointsList& l) = 0;
    virtual std::unique_ptr<TastNode> BValue() = 0;
    // One SELECT, from its SELECT on.
    virtual void RQuerySpecification(TvtWayPointsList& l) = 0;
    virtual std::unique_ptr<TSQLSubQueryExpression> BQuerySpecification() = 0;
    virtual void ROrderByClause(TvtWayPointsList& l) = 0;
    virtual std::unique_ptr<TSQLOrderByClause> BOrderByClause() = 0;
    virtual void RTableSource(TvtWayPointsList& l) = 0;
    virtual std::unique_ptr<TSQLFromSource> BTableSource() = 0;
    // Lookaheads a dialect may add to narrow the readings early: before a
    // predicate's '(' (`condition`: the bracketed condition) or its value,
    // and before a comparison's operator while FullExpressions is off.
    virtual void LookaheadBrackets(TvtWayPointsList&, bool /*condition*/) {}
    virtual void LookaheadComparedValue(TvtWayPointsList&) {}

    // The rules read once per token (TvtBaseParser::Memo): brackets may open
    // any of them, so each would otherwise be read again for every reading
    // of the brackets round it. A dialect memoises its value expression
    // under MemoValue and may use the numbers from MemoDialect on.
    enum { MemoQuery, MemoCondition, MemoValue, MemoDialect };

    // QueryTerm { ( UNION | EXCEPT | INTERSECT ) [ ALL ] QueryTerm }: one flat
    // chain, the operators of equal rank; a term is one SELECT or a
    // bracketed chain.
    void RQueryExpression(TvtWayPointsList& l);
    void BQueryExpression(TSQLSubQueryExpressions& chain);
    void RQueryTerm(TvtWayPointsList& l);
    std::unique_ptr<TSQLSubQueryExpression> BQueryTerm();
    // QueryExpression [ ORDER BY ]: every sub-query position.
    void RSubSelectStatement(TvtWayPointsList& l);
    std::unique_ptr<TSQLSubSelectStatement> BSubSelectStatement();

    // AndCondition { OR AndCondition }, and below it AND, NOT and the
    // predicates.
    void RCondition(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BCondition();
    void RAnd(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BAnd();
    void RNot(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BNot();
    virtual void RPredicate(TvtWayPointsList& l);
    virtual std::unique_ptr<TastNode> BPredicate();
    void RPredicateTail(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BPredicateTail(std::unique_ptr<TastNode> operand);
    void RInTail(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BInTail(std::unique_ptr<TastNode> operand);

    // Value { ',' Value }
    void RExpressionList(TvtWayPointsList& l);
    std::unique_ptr<TSQLExpressionsList> BExpressionList();
    // GROUP BY Value { ',' Value }
    void RGroupByClause(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BGroupByClause();
    // CASE ( v WHEN v THEN v { ... } | WHEN c THEN v { ... } ) [ ELSE v ] END
    void RCase(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BCase();
    // '?' [ integer ] | ':' ( Identifier | integer )
    void RParameter(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BParameter();

    // DOUBLE PRECISION | ( [ NATIONAL ] ( CHAR | CHARACTER ) [ VARYING ] | VARCHAR
    // | NCHAR [ VARYING ] | BIT [ VARYING ] | FLOAT ) [ ( n ) ]
    // | ( DECIMAL | DEC | NUMERIC ) [ ( n [ , n ] ) ] | ( TIME | TIMESTAMP ) [ ( n ) ]
    // [ WITH TIME ZONE ]: the standard types but the interval and the plain
    // words, as the tokens they are written with.
    void RStandardTypeWords(TvtWayPointsList& l);
    void BStandardTypeWordsInto(TastNodeWithList& tokens);
    // [ '(' integer [ ',' integer ] ')' ], the second number only with `scale`.
    void RLength(TvtWayPointsList& l, bool scale);
    void BLengthInto(TastNodeWithList& tokens, bool scale);

    // TableSource { JoinedTable }, appended to the group.
    void RTableReference(TvtWayPointsList& l);
    void BTableReference(TSQLFromGroup& group);
    // ',' TableSource | CROSS JOIN TableSource
    // | JoinKind JOIN TableSource [ JoinedTable { JoinedTable } ] ON Condition:
    // the joins nested before an ON are the joined source's own.
    void RJoinedTable(TvtWayPointsList& l);
    std::unique_ptr<TSQLFromSource> BJoinedTable();
    // [ AS ] Identifier, and the same made optional.
    void RObjectAlias(TvtWayPointsList& l);
    void BObjectAlias(TSQLFromSource& source);
    void ROptionalAlias(TvtWayPointsList& l);
    void BOptionalAlias(TSQLFromSource& source);

    // Drops the paths for which drop(index of the next token) holds:
    // readings another reading of the same tokens always beats.
    template <class Drop>
    void DropPaths(TvtWayPointsList& l, Drop drop) {
        for (int i = l.GetCount() - 1; i >= 0; --i)
            if (drop(l.GetPath(i)->GetTokenIndex() + 1)) l.Delete(i);
    }
    int KindAt(int index) const { return GetScanner().GetToken(index).Kind; }

    const TvtStandardKinds& k_;

private:
    // Whether a token of the kind comes after the index (the last ON, say).
    bool ComesAfter(int kind, int index);
    int lastKind_ = -1, lastIndex_ = -1, lastCount_ = -1;
    void RWhens(TvtWayPointsList& l, bool simple);
    void RJoinKind(TvtWayPointsList& l);
    std::unique_ptr<TSQLJoinKind> BJoinKind();

protected:
    // The query of EXISTS, of IN and of a quantified comparison, without its
    // brackets: SubSelectStatement unless the dialect's queries nest otherwise.
    virtual void RNestedQuery(TvtWayPointsList& l);
    virtual std::unique_ptr<TSQLSubSelectStatement> BNestedQuery();
    // A predicate of the dialect's own, tried after the standard ones where
    // the next token is in OtherPredicateStart.
    virtual void ROtherPredicate(TvtWayPointsList&) {}
    virtual std::unique_ptr<TastNode> BOtherPredicate();
    // A predicate tail of the dialect's own (after the left operand), tried
    // after the standard ones where the next token is in OtherPredicateTailStart.
    virtual void ROtherPredicateTail(TvtWayPointsList&) {}
    virtual std::unique_ptr<TastNode> BOtherPredicateTail(std::unique_ptr<TastNode> operand);
    // What follows a join's ON: a Condition unless the dialect reads its
    // conditions otherwise.
    virtual void RJoinCondition(TvtWayPointsList& l);
    virtual std::unique_ptr<TastNode> BJoinCondition();
    // What a dialect reads after a join kind written out (a join hint, say):
    // nothing by default.
    virtual void RJoinKindTail(TvtWayPointsList&) {}
    virtual void BJoinKindTail() {}
    // ORDER BY Value [ ASC | DESC ] { ',' Value [ ASC | DESC ] }: an
    // ORDER BY a dialect may take as its own.
    void RValueOrderBy(TvtWayPointsList& l);
    std::unique_ptr<TSQLOrderByClause> BValueOrderBy();
    // [ SelectItem { ',' SelectItem } ], through the select-item entry:
    // SELECT FROM t has an empty list.
    void RSelectItems(TvtWayPointsList& l);
    std::unique_ptr<TastNode> BSelectItems();
};
