// The InterBase grammar's expressions and conditions: golden rows of what
// each text reads as (the tree's outline and the text written back) or the
// token where it is refused, and the lookahead sets against the token
// groups the dialect's description lists.

#include <gtest/gtest.h>

#include <vector>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/interbase/IBPars.h"
#include "querybuilder/dialects/interbase/IBScan.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"

namespace {

// Both name the grammar entry a row starts from, and the same text can fare differently in each: a
// lone name reads as an expression but is refused as a condition at the end of the text. An Accept
// row gives the text, the text written back, the tree's outline and the entry; a Reject row gives
// the text, the refused token, the entry and the token's column counted from 1, so "a.b.c" fails
// with EOF at 6.
constexpr auto E = TvtParseEntry::Expression;
constexpr auto C = TvtParseEntry::Condition;

// A criteria cell of the designer's grid: a predicate may lack its left operand.
TvtGoldenCase Loose(TvtGoldenCase c) {
    // With Strict off the same text can change its verdict or its tree: "> 1" is refused at column
    // 1 when strict but read here, and the TRUE of "= TRUE" becomes a constant, where the strict
    // "a = TRUE" has a column named TRUE.
    c.Strict = false;
    return c;
}

// Operators, literals, parameters, calls (DISTINCT kept on any call), CAST
// with DECIMAL/NUMERIC whose closing bracket belongs to the precision;
// Firebird's words (CASE, CURRENT_DATE, x'...') are no InterBase.
TEST(IBGrammar, Expressions) {
    TvtIBSyntaxProvider provider;
    // The written text is not the input: Cast and Distinct take the writer's case, ALL disappears,
    // and a prefix operator gets a space before it. "- - a" keeps a space between its signs, since
    // "--" would start a comment. Outlines list a qualified name from its last part backwards, so
    // a.b.c(1) shows c b a. Words unknown to the dialect scan as names, which decides where a
    // refusal falls: CASE passes as a name and WHEN is refused at 6, x passes and '41' is refused
    // at 2, while BIGINT simply becomes a user type.
    CheckGoldenTable(provider, {
        Accept("a - b - c", "a - b - c", "OperatorBinary(OperatorBinary(Column(ObjectColumn(a)) - Column(ObjectColumn(b))) - Column(ObjectColumn(c)))", E),
        Accept("-a * ~b", " -a * ~ b", "OperatorBinary(OperatorPrefix(Column(ObjectColumn(a)) -) * OperatorPrefix(Column(ObjectColumn(b)) ~))", E),
        Accept("~ 1", " ~ 1", "OperatorPrefix(Constant(1) ~)", E),
        Accept("- - a", " - -a", "OperatorPrefix(OperatorPrefix(Column(ObjectColumn(a)) -) -)", E),
        Accept("?", "?", "Parameter(?)", E),
        Accept("?1", "?1", "Parameter(? 1)", E),
        Accept(":p", ":p", "Parameter(: p)", E),
        Accept(":1", ":1", "Parameter(: 1)", E),
        Reject(":'x'", "'x'", E, 2),
        Accept("RDB$DB_KEY || USER || null", "RDB$DB_Key || User || Null", "OperatorBinary(OperatorBinary(Constant(RDB$DB_Key) || Constant(User)) || Constant(Null))", E),
        Reject("UPPER(a)", "UPPER", E, 1),
        Accept("COUNT(*) + f(*)", "COUNT(*) + f(*)", "OperatorBinary(Aggregate(QualifiedName(COUNT)) + Aggregate(QualifiedName(f)))", E),
        Accept("f(DISTINCT a)", "f(Distinct a)", "Function(QualifiedName(f) ExpressionsList(Column(ObjectColumn(a))))", E),
        Accept("count(distinct a) + sum(all b) + avg(c)", "Count(Distinct a) + Sum(b) + Avg(c)", "OperatorBinary(OperatorBinary(Aggregate(QualifiedName(Count) ExpressionsList(Column(ObjectColumn(a)))) + Aggregate(QualifiedName(Sum) ExpressionsList(Column(ObjectColumn(b))))) + Aggregate(QualifiedName(Avg) ExpressionsList(Column(ObjectColumn(c)))))", E),
        Accept("CAST(a AS DOUBLE PRECISION)", "Cast(a As Double Precision)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Double _2 Precision)))", E),
        Accept("CAST(a AS NATIONAL CHARACTER VARYING(10))", "Cast(a As National Character Varying(10))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(National _2 Character _2 Varying ( 10 ))))", E),
        Accept("CAST(a AS NUMERIC(15, 2))", "Cast(a As Numeric(15,2))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Numeric ( 15 , 2 ))))", E),
        Accept("CAST(a AS NUMERIC(5))", "Cast(a As Numeric(5))", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Numeric ( 5 ))))", E),
        Accept("CAST(a AS NUMERIC)", "Cast(a As Numeric)", "Cast(Column(ObjectColumn(a)) TypeStandard(NodeWithList(Numeric)))", E),
        Accept("CAST(a AS d.dom)", "Cast(a As d.dom)", "Cast(Column(ObjectColumn(a)) TypeUser(QualifiedName(dom d)))", E),
        Accept("CAST(a AS BIGINT)", "Cast(a As BIGINT)", "Cast(Column(ObjectColumn(a)) TypeUser(QualifiedName(BIGINT)))", E),
        Reject("{d '2001-01-01'}", "{d '2001-01-01'}", E, 1),
        Reject("CURRENT_DATE", "CURRENT_DATE", E, 1),
        Reject("a.b.c", "EOF", E, 6),
        Accept("a.b.c(1)", "a.b.c(1)", "Function(QualifiedName(c b a) ExpressionsList(Constant(1)))", E),
        Reject("x'41'", "'41'", E, 2),
        Accept("count + sum + true", "count + sum + true", "OperatorBinary(OperatorBinary(Column(ObjectColumn(count)) + Column(ObjectColumn(sum))) + Column(ObjectColumn(true)))", E),
        Accept("0x1F + 1.5e3 + 'it''s'", "0x1F + 1.5e3 + 'it''s'", "OperatorBinary(OperatorBinary(Constant(0x1F) + Constant(1.5e3)) + Constant('it''s'))", E),
        Reject("CASE WHEN a = 1 THEN 1 END", "WHEN", E, 6),
    });
}

// CONTAINING, STARTING [WITH], '!<' '!>' '!=', OR and AND chains, and the
// criteria forms: with FullExpressions off a predicate may lack its left
// operand, '= TRUE' is a boolean, and NOT CONTAINING is NOT applied to a
// predicate without operand.
TEST(IBGrammar, Conditions) {
    TvtIBSyntaxProvider provider;
    // A NOT that follows the left operand does not appear in the outline: "a STARTING WITH 'x'"
    // and "a not starting 'x'" show the same tree, so the written text is what proves the
    // negation. Chains of one operator become a single node, three ORs giving one Or with three
    // operands, unlike the left-nested arithmetic above; typed brackets stay as a Brackets node
    // and are not merged in. Without a left operand, NOT CONTAINING and NOT STARTING wrap the
    // predicate in a Not node, while NOT LIKE stays one LikeTemplate.
    CheckGoldenTable(provider, {
        Accept("a NOT CONTAINING 'x'", "a Not Containing 'x'", "Containing(Column(ObjectColumn(a)) Constant('x'))", C),
        Accept("a STARTING WITH 'x'", "a Starting With 'x'", "Starting(Column(ObjectColumn(a)) Constant('x'))", C),
        Accept("a not starting 'x'", "a Not Starting 'x'", "Starting(Column(ObjectColumn(a)) Constant('x'))", C),
        Accept("a !< 1 AND b !> 2 AND c != 3 AND d <> 4", "a !< 1 And b !> 2 And c != 3 And d <> 4", "And(OperatorBinary(Column(ObjectColumn(a)) !< Constant(1)) OperatorBinary(Column(ObjectColumn(b)) !> Constant(2)) OperatorBinary(Column(ObjectColumn(c)) != Constant(3)) OperatorBinary(Column(ObjectColumn(d)) <> Constant(4)))", C),
        Accept("a = 1 OR b = 2 OR c = 3", "a = 1 Or b = 2 Or c = 3", "Or(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) OperatorBinary(Column(ObjectColumn(b)) = Constant(2)) OperatorBinary(Column(ObjectColumn(c)) = Constant(3)))", C),
        Accept("a = 1 OR (b = 2 OR c = 3)", "a = 1 Or (b = 2 Or c = 3)", "Or(OperatorBinary(Column(ObjectColumn(a)) = Constant(1)) Brackets(Or(OperatorBinary(Column(ObjectColumn(b)) = Constant(2)) OperatorBinary(Column(ObjectColumn(c)) = Constant(3)))))", C),
        Accept("NOT NOT a = 1", "Not Not a = 1", "Not(Not(OperatorBinary(Column(ObjectColumn(a)) = Constant(1))))", C),
        Reject("a", "EOF", C, 2),
        Reject("a OR b", "OR", C, 3),
        Reject("> 1", ">", C, 1),
        Accept("a = TRUE", "a = TRUE", "OperatorBinary(Column(ObjectColumn(a)) = Column(ObjectColumn(TRUE)))", C),
        Accept("a IS NOT NULL AND b NOT LIKE 'x%' ESCAPE '!' AND c NOT BETWEEN 1 AND 2 AND d NOT IN (1, 2)", "a Is Not Null And b Not Like 'x%' Escape '!' And c Not Between 1 And 2 And d Not In (1, 2)", "And(IsNull(Column(ObjectColumn(a))) LikeTemplate(Column(ObjectColumn(b)) Constant('x%') Constant('!')) Between(Column(ObjectColumn(c)) Constant(1) Constant(2)) InSet(Column(ObjectColumn(d)) ExpressionsList(Constant(1) Constant(2))))", C),
        Loose(Accept("> 1", " > 1", "OperatorBinary(> Constant(1))", C)),
        Loose(Accept("= TRUE", " = True", "OperatorBinary(= Constant(True))", C)),
        Loose(Accept("a = FALSE", "a = False", "OperatorBinary(Column(ObjectColumn(a)) = Constant(False))", C)),
        Loose(Accept("NOT CONTAINING 'x'", "Not Containing 'x'", "Not(Containing(Constant('x')))", C)),
        Loose(Accept("NOT STARTING WITH 'x'", "Not Starting With 'x'", "Not(Starting(Constant('x')))", C)),
        Loose(Accept("NOT LIKE 'x'", " Not Like 'x'", "LikeTemplate(Constant('x'))", C)),
        Loose(Accept("IN (1, 2)", " In (1, 2)", "InSet(ExpressionsList(Constant(1) Constant(2)))", C)),
        Reject("a IS DISTINCT FROM b", "DISTINCT", C, 6),
        Reject("a SIMILAR TO 'x'", "SIMILAR", C, 3),
    });
}

// The token groups the grammar's description names, token for token.
TEST(IBGrammar, LookaheadSetsAreTheListedOnes) {
    using namespace interbase;
    const TGrammarSets& s = interbase::Sets();
    // The aggregate words and TRUE and FALSE have token kinds of their own but still serve as
    // names, which is why "count + sum + true" reads as three columns.
    const std::vector<int> name = {ibIdentifier, ibQuotedIdentifier, ibAVG, ibSUM, ibCOUNT, ibMAX, ibMIN,
                                   ibTRUE, ibFALSE};
    // Whatever can begin a name can begin an expression, so the list starts as a copy of the nine
    // name tokens.
    std::vector<int> expression = name;
    // These fourteen bring the list to 23. The date escape is not among them, in line with {d
    // '2001-01-01'} being refused at column 1 in the expression table.
    for (int k : {ibInteger, ibReal, ibHexNumber, ibString, ibNULL, ibUSER, ibRDB_DB_KEY, ibCAST, ibLParen,
                  ibMinus, ibPlus, ibTilde, ibQuestion, ibColon})
        expression.push_back(k);
    // NOT counts as an operator here because it may follow the left operand, as in "a NOT LIKE
    // 'x'"; the nine comparison signs and seven words make 16.
    const std::vector<int> predicate = {ibEq, ibLt, ibGt, ibLe, ibGe, ibBangLt, ibBangGt, ibNe, ibBangEq,
                                        ibIS, ibLIKE, ibNOT, ibBETWEEN, ibIN, ibCONTAINING, ibSTARTING};
    const struct {
        const char* Name;
        const TvtKindSet& Set;
        std::vector<int> Listed;
    } rows[] = {
        {"name tokens", s.Name, name},
        {"expression tokens", s.ExpressionStart, expression},
        {"predicate operators", s.PredicateOperator, predicate},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        // Equal counts and containment together prove the sets equal. The count alone would miss
        // one token swapped for another, and the loop alone would miss an extra token in the set.
        // A token listed twice would raise the expected count and fail here.
        EXPECT_EQ(r.Set.Count(), static_cast<int>(r.Listed.size()));
        for (int k : r.Listed) EXPECT_TRUE(r.Set.Contains(k)) << k;
    }
}

}  // namespace
