/*
 * Recognises and builds the SQL the dialects share: query chains, conditions, CASE, type words,
 * joins, aliases and sort lists. The methods work in pairs: an R method reads tokens over a
 * way-points list and opens choices with Alternatives, Option and Loop; its B partner asks for
 * those choices with TakeAlternative, TakeOption and LoopAgain, takes the same tokens and makes
 * the nodes. Both halves must meet the same choices in the same order and with the same number of
 * alternatives, so a change to one needs the matching change in the other. Token kinds and start
 * sets come from k_, whose derived sets Complete fills.
 */
#include "querybuilder/core/vtStandardGrammar.h"

#include <vector>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLSelect.h"

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    return TastNodeBase::New<T>(c);
}

}  // namespace

// Derives the start sets from kinds that are already in place, so the single kinds, Comparisons,
// SetOperators, ValueStart and IdentifierStart have to be set before this call. Sets that are
// assigned here lose what they held; those that are added to without an assignment, such as
// PredicateOperator, ComparisonStart and SetOperatorStart, keep it.
void TvtStandardKinds::Complete() {
    PredicateOperator.Add(Is).Add(Like).Add(Between).Add(In).Add(Not);
    for (int i = 0; i < Comparisons.Count(); ++i) {
        PredicateOperator.Add(Comparisons[i]);
        ComparisonStart.Add(Comparisons[i]);
    }
    // The order of these steps counts, as each set starts as a copy of one finished above it.
    // PredicateStart needs the operators besides the values because a predicate may lack its left
    // operand, and ConditionStart then takes over both.
    PredicateStart = ValueStart;
    PredicateStart.Add(PredicateOperator);
    ConditionStart = PredicateStart;
    ConditionStart.Add(Exists).Add(Not).Add(LParen);
    QueryStart = {Select, LParen};
    // Must hold the first token of each alternative in RJoinedTable. The loop in RTableReference
    // is entered through this set, so a join form whose first word is missing here would not be
    // reached.
    JoinStart = {Comma, Cross, Full, Inner, Join, Left, Right};
    ObjectAliasStart = IdentifierStart;
    ObjectAliasStart.Add(As);
    for (int i = 0; i < SetOperators.Count(); ++i) SetOperatorStart.Add(SetOperators[i]);
    BooleanStart = {Eq};
    SelectStart = {Select};
    // The order ends up in the tree: BPredicateTail stores the index into this list as the node's
    // quantifier, so ALL is 0, SOME is 1 and ANY is 2.
    Quantifiers = {All, Some, Any};
    Booleans = {True, False};
    NegatedTails = {Like, Between, In};
    OuterSides = {Left, Right, Full};
    // The union of the first words of the four alternatives in RStandardTypeWords; a type word
    // added there belongs here as well.
    TypeWordStart = {Double, National, Char, Character, Varchar, NChar, Bit, Float, Decimal, Dec, Numeric, Time,
                     Timestamp};
}

// Words alone: the comparison operators are left out, while AND, OR and ESCAPE are included
// although they stand between or after operands and begin no predicate here. What the dialect put
// into its two own start sets is added to a local copy, so k_ stays as it was.
TvtKindSet TvtStandardParser::PredicateWordKinds() const {
    TvtKindSet kinds{k_.Not, k_.Exists, k_.Is, k_.Like, k_.Between, k_.In, k_.And, k_.Or, k_.Escape};
    return kinds.Add(k_.OtherPredicateStart).Add(k_.OtherPredicateTailStart);
}

// ---- queries

void TvtStandardParser::RQueryExpression(L& l) {
    // Memo has no counterpart in BQueryExpression, nor has Nest in BNot or BCase: neither adds a
    // choice for the builder to ask for. The alternatives, options and loops inside them do.
    Memo(l, MemoQuery, [this](L& l) {
        RQueryTerm(l);
        Loop(l, k_.SetOperatorStart, [this](L& l) {
            ExpectOneOf(l, k_.SetOperators);
            Option(l, k_.All, [this](L& l) { Expect(l, k_.All); });
            RQueryTerm(l);
        });
    });
}

// Adds the terms flat to the chain the caller owns. An operator is kept on the term to its right:
// for a UNION ALL b EXCEPT c the chain gets three members, a with no operator set here, b with
// UNION and All true, c with EXCEPT and All false.
void TvtStandardParser::BQueryExpression(TSQLSubQueryExpressions& chain) {
    chain.AddMember(BQueryTerm());
    while (LoopAgain()) {
        // The operator and ALL are read before the term they belong to exists, so they are held in
        // locals until BQueryTerm has answered. The operator's text is kept as written.
        const std::string op = TakeOneOf(k_.SetOperators).Text;
        const bool all = TakeOption();
        if (all) TakeToken(k_.All);
        auto term = BQueryTerm();
        term->SetOperator = op;
        term->All = all;
        chain.AddMember(std::move(term));
    }
}

void TvtStandardParser::RQueryTerm(L& l) {
    Alternatives(l, {{k_.Select, [this](L& l) { RQuerySpecification(l); }},
                     {k_.LParen, [this](L& l) {
                          Expect(l, k_.LParen);
                          RQueryExpression(l);
                          Expect(l, k_.RParen);
                      }}});
}

// A bracketed group becomes a chain of its own that counts as one term outside. In a EXCEPT (b
// UNION c) the outer chain has two members, and the second holds b and c, so the grouping survives
// without a separate bracket node.
std::unique_ptr<TSQLSubQueryExpression> TvtStandardParser::BQueryTerm() {
    if (TakeAlternative(2) == 0) return BQuerySpecification();
    TakeToken(k_.LParen);
    auto group = Make<TSQLSubQueryExpressions>(GetContext());
    BQueryExpression(*group);
    TakeToken(k_.RParen);
    return group;
}

// ORDER BY is read after the whole chain and so sorts the combined result, not the last query. The
// brackets in RQueryTerm lead back to RQueryExpression, which reads no ORDER BY itself.
void TvtStandardParser::RSubSelectStatement(L& l) {
    RQueryExpression(l);
    Option(l, k_.Order, [this](L& l) { ROrderByClause(l); });
}

std::unique_ptr<TSQLSubSelectStatement> TvtStandardParser::BSubSelectStatement() {
    auto st = Make<TSQLSubSelectStatement>(GetContext());
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    return st;
}

// ---- conditions

void TvtStandardParser::RCondition(L& l) {
    // Precedence comes from the nesting of the calls: OR joins what RAnd reads, AND joins what
    // RNot reads. For a = 1 OR b = 2 AND c = 3 the OR gets two operands, the second being the AND
    // of the last two comparisons.
    Memo(l, MemoCondition, [this](L& l) {
        RAnd(l);
        Loop(l, k_.Or, [this](L& l) {
            Expect(l, k_.Or);
            RAnd(l);
        });
    });
}

void TvtStandardParser::RAnd(L& l) {
    RNot(l);
    Loop(l, k_.And, [this](L& l) {
        Expect(l, k_.And);
        RNot(l);
    });
}

// Operands of one level are gathered in a flat list, so a OR b OR c gives three operands and not a
// pair within a pair. A single operand takes the same way through MakeLogicalChain.
Node TvtStandardParser::BCondition() {
    std::vector<Node> operands;
    operands.push_back(BAnd());
    while (LoopAgain()) {
        TakeToken(k_.Or);
        operands.push_back(BAnd());
    }
    return MakeLogicalChain<TSQLExpressionOr>(GetContext(), std::move(operands));
}

Node TvtStandardParser::BAnd() {
    std::vector<Node> operands;
    operands.push_back(BNot());
    while (LoopAgain()) {
        TakeToken(k_.And);
        operands.push_back(BNot());
    }
    return MakeLogicalChain<TSQLExpressionAnd>(GetContext(), std::move(operands));
}

// NOT NotExpression | Predicate; NOT LIKE, NOT BETWEEN and NOT IN belong to
// the predicate.
void TvtStandardParser::RNot(L& l) {
    // ConditionStart holds NOT too, so a leading NOT opens both alternatives, and the token after
    // it has to part them.
    Alternatives(l, {{k_.Not,
                      [this](L& l) {
                          // Closes this alternative when LIKE, BETWEEN or IN follows NOT. Without
                          // it NOT LIKE 'x', whose left operand is left out, could also be read as
                          // the negation of LIKE 'x', giving two readings of one text.
                          Lookahead2NotInSet(l, k_.NegatedTails);
                          Nest(l, [this](L& l) {
                              Expect(l, k_.Not);
                              RNot(l);
                          });
                      }},
                     {k_.ConditionStart, [this](L& l) { RPredicate(l); }}});
}

// Alternative 1 is the plain predicate. Otherwise the method calls itself after NOT, so NOT NOT a
// = 1 becomes two Not nodes, one inside the other.
Node TvtStandardParser::BNot() {
    if (TakeAlternative(2) == 1) return BPredicate();
    TakeToken(k_.Not);
    return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionNot>(GetContext(), BNot());
}

// '(' Condition ')' | [ Value ] PredicateTail | EXISTS '(' SubSelectStatement ')';
// the left operand may be left out only while FullExpressions is off.
void TvtStandardParser::RPredicate(L& l) {
    static const TvtKindSet none;
    Alternatives(l, {{k_.LParen,
                      [this](L& l) {
                          // An opening bracket may begin a condition, as in (a = 1 OR b = 2), or a
                          // value, as in (a + b) > 1. This look-ahead and the one in the next
                          // alternative are asked with opposite flags to part the two readings.
                          LookaheadBrackets(l, true);
                          Expect(l, k_.LParen);
                          RCondition(l);
                          Expect(l, k_.RParen);
                      }},
                     {k_.PredicateStart,
                      [this](L& l) {
                          LookaheadBrackets(l, false);
                          // With FullExpressions on, the empty set shuts the first alternative but
                          // keeps its place, so BPredicate can ask for one of two in both modes
                          // and index 1 still means a written operand.
                          Alternatives(l, {{FullExpressions ? none : k_.PredicateOperator, [](L&) {}},
                                           {k_.ValueStart, [this](L& l) { RValue(l); }}});
                          RPredicateTail(l);
                      }},
                     {k_.Exists,
                      [this](L& l) {
                          Expect(l, k_.Exists);
                          Expect(l, k_.LParen);
                          RNestedQuery(l);
                          Expect(l, k_.RParen);
                      }},
                     {k_.OtherPredicateStart, [this](L& l) { ROtherPredicate(l); }}});
}

Node TvtStandardParser::BPredicate() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(4)) {
        case 0: {
            TakeToken(k_.LParen);
            Node inner = BCondition();
            TakeToken(k_.RParen);
            return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(inner));
        }
        case 1: {
            // A left-out operand travels on as a null node: for a bare > 5 the tail gets nullptr
            // and makes a comparison whose left side is empty. Code that walks the tree has to
            // expect this while FullExpressions is off.
            Node operand = TakeAlternative(2) == 0 ? nullptr : BValue();
            return BPredicateTail(std::move(operand));
        }
        case 2: {
            TakeToken(k_.Exists);
            TakeToken(k_.LParen);
            auto exists = Make<TSQLExpressionExists>(c);
            exists->SubQuery.Set(BNestedQuery());
            TakeToken(k_.RParen);
            return exists;
        }
        default: return BOtherPredicate();
    }
}

// '=' ( TRUE | FALSE ) (FullExpressions off) | comparison ( value | quantified sub-query )
// | IS [ NOT ] NULL | [ NOT ] LIKE v [ ESCAPE v ] | [ NOT ] BETWEEN v AND v | [ NOT ] IN ( ... )
void TvtStandardParser::RPredicateTail(L& l) {
    static const TvtKindSet none;
    // The seven alternatives are numbered by their place here, and BPredicateTail switches on that
    // number. A form added in the middle shifts the cases after it; one that is switched off has
    // to stay as an empty set.
    Alternatives(l, {{FullExpressions ? none : k_.BooleanStart,
                      [this](L& l) {
                          Expect(l, k_.Eq);
                          ExpectOneOf(l, k_.Booleans);
                      }},
                     {k_.ComparisonStart,
                      [this](L& l) {
                          // Needed just while the = TRUE and = FALSE alternative above is open,
                          // since there an equals sign may begin either form. With FullExpressions
                          // on that alternative is shut and nothing has to be told apart.
                          if (!FullExpressions) LookaheadComparedValue(l);
                          ExpectOneOf(l, k_.Comparisons);
                          Alternatives(l, {{k_.ValueStart, [this](L& l) { RValue(l); }},
                                           {{k_.All, k_.Some, k_.Any}, [this](L& l) {
                                                ExpectOneOf(l, k_.Quantifiers);
                                                Expect(l, k_.LParen);
                                                RNestedQuery(l);
                                                Expect(l, k_.RParen);
                                            }}});
                      }},
                     {k_.Is,
                      [this](L& l) {
                          Expect(l, k_.Is);
                          Option(l, k_.Not, [this](L& l) { Expect(l, k_.Not); });
                          Expect(l, k_.Null);
                      }},
                     {{k_.Like, k_.Not},
                      [this](L& l) {
                          // LIKE, BETWEEN and IN each list NOT as a possible first token, so x NOT
                          // BETWEEN 1 AND 5 enters all three. The keyword expected after the
                          // optional NOT ends the readings that do not fit.
                          Option(l, k_.Not, [this](L& l) { Expect(l, k_.Not); });
                          Expect(l, k_.Like);
                          RValue(l);
                          Option(l, k_.Escape, [this](L& l) {
                              Expect(l, k_.Escape);
                              RValue(l);
                          });
                      }},
                     {{k_.Between, k_.Not},
                      [this](L& l) {
                          Option(l, k_.Not, [this](L& l) { Expect(l, k_.Not); });
                          Expect(l, k_.Between);
                          RValue(l);
                          // This AND belongs to BETWEEN and is read before the loop in RAnd can
                          // see it. In a BETWEEN 1 AND 2 AND b = 3 the first AND parts the bounds
                          // and the second joins two conditions.
                          Expect(l, k_.And);
                          RValue(l);
                      }},
                     {{k_.In, k_.Not}, [this](L& l) { RInTail(l); }},
                     {k_.OtherPredicateTailStart, [this](L& l) { ROtherPredicateTail(l); }}});
}

void TvtStandardParser::RInTail(L& l) {
    Option(l, k_.Not, [this](L& l) { Expect(l, k_.Not); });
    Expect(l, k_.In);
    Expect(l, k_.LParen);
    Alternatives(l, {{k_.QueryStart,
                      [this](L& l) {
                          // Looks past a run of opening brackets for SELECT, because a bracket may
                          // begin a query or a value. In IN ((SELECT a FROM t)) the run ends at
                          // SELECT and the query reading stands; in IN ((1), 2) it ends at 1 and
                          // the list reading is left.
                          LookaheadPastRun(l, k_.LParen, k_.SelectStart);
                          RNestedQuery(l);
                      }},
                     {k_.ValueStart, [this](L& l) { RExpressionList(l); }}});
    Expect(l, k_.RParen);
}

// Takes ownership of the left operand, which may be null, and moves it into the node of the chosen
// form. The operand was built first because its tokens and choices come before those of the tail.
Node TvtStandardParser::BPredicateTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(7)) {
        case 0: {
            TakeToken(k_.Eq);
            auto k = Make<TSQLExpressionConstant>(c);
            // The constant gets a fixed spelling, so = TRUE and = true give the same node text.
            // Comparison operators in the next case keep the text as written.
            k->AddKeyword(TakeOneOf(k_.Booleans).Kind == k_.True ? "True" : "False");
            return TSQLExpressionOperatorBinary::CreateWith(c, std::move(operand), TSQLOperator::CreateWithText(c, "="),
                                                            std::move(k));
        }
        case 1: {
            auto op = TSQLOperator::CreateWithText(c, TakeOneOf(k_.Comparisons).Text);
            if (TakeAlternative(2) == 0) {
                auto bin = TSQLExpressionOperatorBinary::CreateWithOperator(c, std::move(operand), std::move(op));
                bin->Right.Set(BValue());
                return bin;
            }
            // Done in two steps where TakeOneOf would do elsewhere, because the index itself is
            // wanted. ExpectOneOf on the recognising side counts as one choice among Count()
            // kinds: for > ANY (...) q is 2, and 2 is what the node stores below.
            const int q = TakeAlternative(k_.Quantifiers.Count());
            TakeToken(k_.Quantifiers[q]);
            TakeToken(k_.LParen);
            auto comp = TSQLExpressionCompWithSubQuery::CreateWith<TSQLExpressionCompWithSubQuery>(
                c, std::move(operand), std::move(op));
            comp->SubQuery.Set(BNestedQuery());
            TakeToken(k_.RParen);
            comp->Quantifier = static_cast<unsigned char>(q);
            return comp;
        }
        case 2: {
            TakeToken(k_.Is);
            auto test = Make<TSQLExpressionIsNull>(c);
            if (TakeOption()) {
                TakeToken(k_.Not);
                test->Negated = true;
            }
            TakeToken(k_.Null);
            test->Operand.Set(std::move(operand));
            return test;
        }
        case 3: {
            auto like = Make<TSQLExpressionLikeTemplate>(c);
            like->Operand.Set(std::move(operand));
            if (TakeOption()) {
                TakeToken(k_.Not);
                like->Negated = true;
            }
            TakeToken(k_.Like);
            like->Keyword = "Like";
            like->Pattern.Set(BValue());
            if (TakeOption()) {
                TakeToken(k_.Escape);
                like->Escape.Set(BValue());
            }
            return like;
        }
        case 4: {
            auto between = Make<TSQLExpressionBetween>(c);
            between->Operand.Set(std::move(operand));
            if (TakeOption()) {
                TakeToken(k_.Not);
                between->Negated = true;
            }
            TakeToken(k_.Between);
            between->Low.Set(BValue());
            TakeToken(k_.And);
            between->High.Set(BValue());
            return between;
        }
        case 5: return BInTail(std::move(operand));
        default: return BOtherPredicateTail(std::move(operand));
    }
}

Node TvtStandardParser::BInTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    // NOT comes before the choice between sub-query and list, and the two have different node
    // types, so the flag is held until the right node has been made.
    const bool negated = TakeOption();
    if (negated) TakeToken(k_.Not);
    TakeToken(k_.In);
    TakeToken(k_.LParen);
    Node result;
    if (TakeAlternative(2) == 0) {
        auto in = Make<TSQLExpressionInSubQuery>(c);
        in->Operand.Set(std::move(operand));
        in->SubQuery.Set(BNestedQuery());
        in->Negated = negated;
        result = std::move(in);
    } else {
        auto in = Make<TSQLExpressionInSet>(c);
        in->Operand.Set(std::move(operand));
        in->Values.Set(BExpressionList());
        in->Negated = negated;
        result = std::move(in);
    }
    TakeToken(k_.RParen);
    return result;
}

// ---- lists, GROUP BY, CASE

void TvtStandardParser::RExpressionList(L& l) {
    RValue(l);
    Loop(l, k_.Comma, [this](L& l) {
        Expect(l, k_.Comma);
        RValue(l);
    });
}

// Holds at least one value, as RExpressionList reads the first one outside its loop; an empty IN
// () is therefore a syntax error and not an empty list.
std::unique_ptr<TSQLExpressionsList> TvtStandardParser::BExpressionList() {
    auto list = Make<TSQLExpressionsList>(GetContext());
    list->Add(BValue());
    while (LoopAgain()) {
        TakeToken(k_.Comma);
        list->Add(BValue());
    }
    return list;
}

void TvtStandardParser::RGroupByClause(L& l) {
    Expect(l, k_.Group);
    Expect(l, k_.By);
    RExpressionList(l);
}

// RGroupByClause goes through RExpressionList, while this method repeats the loop of
// BExpressionList, since the values go into a TSQLGroupByList. A change to RExpressionList has to
// be followed in both builders.
Node TvtStandardParser::BGroupByClause() {
    auto group = Make<TSQLGroupByList>(GetContext());
    TakeToken(k_.Group);
    TakeToken(k_.By);
    group->Add(BValue());
    while (LoopAgain()) {
        TakeToken(k_.Comma);
        group->Add(BValue());
    }
    return group;
}

void TvtStandardParser::RCase(L& l) {
    Nest(l, [this](L& l) {
        Expect(l, k_.Case);
        // The token after CASE picks the form: CASE x WHEN 1 THEN ... has an operand and compares
        // it with values, CASE WHEN x = 1 THEN ... has none and tests conditions. The choice is
        // passed to RWhens and holds for all its branches.
        Alternatives(l, {{k_.ValueStart,
                          [this](L& l) {
                              RValue(l);
                              RWhens(l, true);
                          }},
                         {k_.When, [this](L& l) { RWhens(l, false); }}});
        Option(l, k_.Else, [this](L& l) {
            Expect(l, k_.Else);
            RValue(l);
        });
        Expect(l, k_.End);
    });
}

// WHEN ( v | c ) THEN v { WHEN ... }: a value after a simple CASE's operand,
// a condition in a searched CASE.
void TvtStandardParser::RWhens(L& l, bool simple) {
    auto when = [this, simple](L& l) {
        Expect(l, k_.When);
        if (simple)
            RValue(l);
        else
            RCondition(l);
        Expect(l, k_.Then);
        RValue(l);
    };
    // The first branch is read outside the loop, which makes one WHEN obligatory and means that no
    // loop choice exists for it.
    when(l);
    Loop(l, k_.When, when);
}

Node TvtStandardParser::BCase() {
    auto k = Make<TSQLExpressionCaseFunction>(GetContext());
    TakeToken(k_.Case);
    const bool simple = TakeAlternative(2) == 0;
    if (simple) k->CaseOperand.Set(BValue());
    // The first pass must not ask LoopAgain, as the recogniser read the first WHEN without a
    // choice; asking would use up the answer meant for the second branch. With two branches
    // LoopAgain is asked twice, once for the second and once to stop.
    for (bool first = true; first || LoopAgain(); first = false) {
        TakeToken(k_.When);
        Node when = simple ? BValue() : BCondition();
        TakeToken(k_.Then);
        k->AddBranch(std::move(when), BValue());
    }
    if (TakeOption()) {
        TakeToken(k_.Else);
        k->ElseValue.Set(BValue());
    }
    TakeToken(k_.End);
    return k;
}

// ---- parameters

void TvtStandardParser::RParameter(L& l) {
    // Forms accepted are ? and ?1, or a colon with a name or an integer, as in :id and :1. A colon
    // alone is refused, a question mark alone is not.
    Alternatives(l, {{k_.Question,
                      [this](L& l) {
                          Expect(l, k_.Question);
                          Option(l, k_.Integer, [this](L& l) { Expect(l, k_.Integer); });
                      }},
                     {k_.Colon, [this](L& l) {
                          Expect(l, k_.Colon);
                          Alternatives(l, {{k_.IdentifierStart, [this](L& l) { RecognizeIdentifier(l); }},
                                           {k_.Integer, [this](L& l) { Expect(l, k_.Integer); }}});
                      }}});
}

Node TvtStandardParser::BParameter() {
    TvtBaseSQLContext* c = GetContext();
    auto p = Make<TSQLExpressionParameter>(c);
    if (TakeAlternative(2) == 0) {
        p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, TakeToken(k_.Question).Text));
        // The name stays unset for a bare question mark. With a number it is a number token,
        // whereas :id below gives an identifier node, so users of Name must be ready for either
        // kind or none.
        if (TakeOption()) p->Name.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(k_.Integer).Text));
        return p;
    }
    p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, TakeToken(k_.Colon).Text));
    if (TakeAlternative(2) == 0)
        p->Name.Set(BuildIdentifier());
    else
        p->Name.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(k_.Integer).Text));
    return p;
}

// ---- data types

void TvtStandardParser::RStandardTypeWords(L& l) {
    // Grouped by what may follow the words: nothing after DOUBLE PRECISION, a length for the
    // character, bit and float types, a length with scale for the decimal ones, and a length and
    // WITH TIME ZONE for the time types. The inner four alternatives share the one RLength call
    // after them.
    Alternatives(
        l, {{k_.Double,
             [this](L& l) {
                 Expect(l, k_.Double);
                 Expect(l, k_.Precision);
             }},
            {{k_.Float, k_.National, k_.NChar, k_.Bit, k_.Varchar, k_.Character, k_.Char},
             [this](L& l) {
                 Alternatives(l, {{{k_.National, k_.Character, k_.Char},
                                   [this](L& l) {
                                       // The second set names what may stand here when NATIONAL is
                                       // left out, so CHAR and CHARACTER pass straight on to the
                                       // next step.
                                       Option(l, k_.National, {k_.Char, k_.Character},
                                              [this](L& l) { Expect(l, k_.National); });
                                       ExpectOneOf(l, TvtKinds{k_.Char, k_.Character});
                                       Option(l, k_.Varying, [this](L& l) { Expect(l, k_.Varying); });
                                   }},
                                  {k_.Varchar, [this](L& l) { Expect(l, k_.Varchar); }},
                                  {{k_.NChar, k_.Bit}, [this](L& l) {
                                       ExpectOneOf(l, TvtKinds{k_.NChar, k_.Bit});
                                       Option(l, k_.Varying, [this](L& l) { Expect(l, k_.Varying); });
                                   }},
                                  {k_.Float, [this](L& l) { Expect(l, k_.Float); }}});
                 RLength(l, false);
             }},
            {{k_.Decimal, k_.Dec, k_.Numeric},
             [this](L& l) {
                 ExpectOneOf(l, TvtKinds{k_.Decimal, k_.Dec, k_.Numeric});
                 RLength(l, true);
             }},
            {{k_.Time, k_.Timestamp}, [this](L& l) {
                 ExpectOneOf(l, TvtKinds{k_.Time, k_.Timestamp});
                 RLength(l, false);
                 Option(l, k_.With, [this](L& l) {
                     Expect(l, k_.With);
                     Expect(l, k_.Time);
                     Expect(l, k_.Zone);
                 });
             }}});
}

// Appends the type's words to a list the caller owns, in a fixed spelling whatever the case of the
// text. NATIONAL CHARACTER VARYING(20) takes alternative 1, then inner alternative 0 with both
// options, and adds National, a space, Character, Varying with its space, then the bracket, 20 and
// the closing bracket.
void TvtStandardParser::BStandardTypeWordsInto(TastNodeWithList& tokens) {
    // The words after the first stand apart (a space node before each).
    auto optionalVarying = [&] {
        if (!TakeOption()) return;
        TakeToken(k_.Varying);
        tokens.AddKeyword("Varying", true, 2);
    };
    switch (TakeAlternative(4)) {
        case 0:
            TakeToken(k_.Double);
            TakeToken(k_.Precision);
            tokens.AddKeyword("Double");
            tokens.AddKeyword("Precision", true, 2);
            break;
        case 1:
            switch (TakeAlternative(4)) {
                case 0:
                    if (TakeOption()) {
                        TakeToken(k_.National);
                        tokens.AddKeyword("National");
                        // CHAR may be the first or the second word, so it is added below without a
                        // space of its own; the space has to come from this branch.
                        tokens.AddSpace(2);
                    }
                    tokens.AddKeyword(TakeOneOf(TvtKinds{k_.Char, k_.Character}).Kind == k_.Char ? "Char" : "Character");
                    optionalVarying();
                    break;
                case 1: TakeToken(k_.Varchar); tokens.AddKeyword("VarChar"); break;
                case 2:
                    tokens.AddKeyword(TakeOneOf(TvtKinds{k_.NChar, k_.Bit}).Kind == k_.NChar ? "NChar" : "Bit");
                    optionalVarying();
                    break;
                default: TakeToken(k_.Float); tokens.AddKeyword("Float"); break;
            }
            BLengthInto(tokens, false);
            break;
        case 2: {
            const int kind = TakeOneOf(TvtKinds{k_.Decimal, k_.Dec, k_.Numeric}).Kind;
            tokens.AddKeyword(kind == k_.Decimal ? "Decimal" : kind == k_.Dec ? "Dec" : "Numeric");
            BLengthInto(tokens, true);
            break;
        }
        default:
            tokens.AddKeyword(TakeOneOf(TvtKinds{k_.Time, k_.Timestamp}).Kind == k_.Time ? "Time" : "TimeStamp");
            BLengthInto(tokens, false);
            if (TakeOption()) {
                TakeToken(k_.With);
                TakeToken(k_.Time);
                TakeToken(k_.Zone);
                tokens.AddKeyword("With", true, 2);
                tokens.AddKeyword("Time", true, 2);
                tokens.AddKeyword("Zone", true, 2);
            }
            break;
    }
}

// Reads an optional (n), or with scale also (n, m). The comma is offered just for scale, so
// DECIMAL(10, 2) passes and VARCHAR(10, 2) is a syntax error. BLengthInto has to get the same
// flag.
void TvtStandardParser::RLength(L& l, bool scale) {
    Option(l, k_.LParen, [this, scale](L& l) {
        Expect(l, k_.LParen);
        Expect(l, k_.Integer);
        if (scale)
            Option(l, k_.Comma, [this](L& l) {
                Expect(l, k_.Comma);
                Expect(l, k_.Integer);
            });
        Expect(l, k_.RParen);
    });
}

void TvtStandardParser::BLengthInto(TastNodeWithList& tokens, bool scale) {
    if (!TakeOption()) return;
    TakeToken(k_.LParen);
    tokens.AddSymbol("(");
    tokens.AddNumber(TakeToken(k_.Integer).Text);
    // The test of scale must come first: without scale the recogniser offered no comma, so there
    // is no choice to ask for. DECIMAL(10) has two choices, brackets yes and comma no; VARCHAR(20)
    // has one.
    if (scale && TakeOption()) {
        TakeToken(k_.Comma);
        tokens.AddSymbol(",");
        tokens.AddNumber(TakeToken(k_.Integer).Text);
    }
    TakeToken(k_.RParen);
    tokens.AddSymbol(")");
}

// ---- FROM

void TvtStandardParser::RTableReference(L& l) {
    RTableSource(l);
    Loop(l, k_.JoinStart, [this](L& l) { RJoinedTable(l); });
}

// Joins at this level go side by side into the caller's group, each source carrying the kind and
// condition that tie it to what stands before it. The first source has neither set here.
void TvtStandardParser::BTableReference(TSQLFromGroup& group) {
    group.Add(BTableSource());
    while (LoopAgain()) group.Add(BJoinedTable());
}

void TvtStandardParser::RJoinedTable(L& l) {
    Alternatives(l, {{k_.Comma,
                      [this](L& l) {
                          Expect(l, k_.Comma);
                          RTableSource(l);
                      }},
                     {k_.Cross,
                      [this](L& l) {
                          Expect(l, k_.Cross);
                          Expect(l, k_.Join);
                          RTableSource(l);
                      }},
                     {{k_.Right, k_.Join, k_.Full, k_.Inner, k_.Left}, [this](L& l) {
                          // RJoinKind reads nothing for a bare JOIN, so the word JOIN itself is
                          // expected here for the written and the bare forms alike.
                          RJoinKind(l);
                          Expect(l, k_.Join);
                          RTableSource(l);
                          // Joins nested in this one, before its ON.
                          Option(l, k_.JoinStart, k_.On, [this](L& l) {
                              Nest(l, [this](L& l) {
                                  RJoinedTable(l);
                                  Loop(l, k_.JoinStart, [this](L& l) { RJoinedTable(l); });
                              });
                          });
                          // Closes the join opened last before the nested ones. In a LEFT JOIN b
                          // JOIN c ON x ON y the inner join takes ON x with c, and ON y is left
                          // for the LEFT JOIN.
                          Expect(l, k_.On);
                          RJoinCondition(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> TvtStandardParser::BJoinedTable() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        // A source after a comma gets no join kind and no condition, which tells it apart from
        // CROSS JOIN, where a kind is set.
        case 0: TakeToken(k_.Comma); return BTableSource();
        case 1: {
            TakeToken(k_.Cross);
            TakeToken(k_.Join);
            auto source = BTableSource();
            source->JoinKind.Set(Make<TSQLJoinKindCross>(c));
            return source;
        }
        default: {
            // The kind is read before its source exists and is held until the source is complete,
            // because nested joins may still replace that source by a group.
            auto kind = BJoinKind();
            TakeToken(k_.Join);
            std::unique_ptr<TSQLFromSource> source = BTableSource();
            if (TakeOption()) {
                // Nested joins turn the right side into a group that takes the place of the single
                // source. For a LEFT JOIN b JOIN c ON x ON y the group holds b and c, c carries
                // the inner kind and x, and the group itself gets the left kind and y.
                auto group = Make<TSQLFromGroup>(c);
                group->Add(std::move(source));
                group->Add(BJoinedTable());
                while (LoopAgain()) group->Add(BJoinedTable());
                source = std::move(group);
            }
            source->JoinKind.Set(std::move(kind));
            TakeToken(k_.On);
            source->JoinCondition.Set(BJoinCondition());
            return source;
        }
    }
}

// INNER | ( LEFT | RIGHT | FULL ) [ OUTER ] | nothing
void TvtStandardParser::RJoinKind(L& l) {
    // The second alternative accepts JOIN without reading it, leaving it to RJoinedTable.
    // RJoinKindTail runs after a written kind and not after a bare JOIN, and BJoinKind calls its
    // partner in the same places.
    Alternatives(l, {{{k_.Right, k_.Full, k_.Inner, k_.Left},
                      [this](L& l) {
                          Alternatives(l, {{k_.Inner, [this](L& l) { Expect(l, k_.Inner); }},
                                           {{k_.Right, k_.Full, k_.Left}, [this](L& l) {
                                                ExpectOneOf(l, k_.OuterSides);
                                                Option(l, k_.Outer, [this](L& l) { Expect(l, k_.Outer); });
                                            }}});
                          RJoinKindTail(l);
                      }},
                     {k_.Join, [](L&) {}}});
}

// A bare JOIN is an inner join as written with INNER, unless the dialect
// keeps it as typed.
std::unique_ptr<TSQLJoinKind> TvtStandardParser::BJoinKind() {
    TvtBaseSQLContext* c = GetContext();
    if (TakeAlternative(2) == 1) {
        auto inner = Make<TSQLJoinKindInner>(c);
        if (k_.BareJoinAsTyped) inner->InnerWritten = false;
        return inner;
    }
    if (TakeAlternative(2) == 0) {
        TakeToken(k_.Inner);
        BJoinKindTail();
        return Make<TSQLJoinKindInner>(c);
    }
    // The side is known before the optional OUTER, so the node is made first and then notes
    // whether OUTER was written; LEFT JOIN and LEFT OUTER JOIN give the same type and differ in
    // that flag.
    std::unique_ptr<TSQLJoinKindOuter> outer;
    const int side = TakeOneOf(k_.OuterSides).Kind;
    if (side == k_.Left)
        outer = Make<TSQLJoinKindLeft>(c);
    else if (side == k_.Right)
        outer = Make<TSQLJoinKindRight>(c);
    else
        outer = Make<TSQLJoinKindFull>(c);
    if (TakeOption()) {
        TakeToken(k_.Outer);
        outer->OuterWritten = true;
    }
    BJoinKindTail();
    return outer;
}

// A plain alias that is a join word right before JOIN is never read: the
// join reads the same text (t LEFT JOIN u is a left join, not t aliased
// LEFT), and keeping it would double the readings at every join. CROSS is
// read as an alias before JOIN only where an ON comes later, which that
// JOIN needs (t CROSS JOIN u ON c is t aliased CROSS joined to u).
void TvtStandardParser::ROptionalAlias(L& l) {
    Option(l, k_.ObjectAliasStart, [this](L& l) {
        DropPaths(l, [this](int next) {
            // The index is that of the alias's first token, and true drops the path. With AS
            // written, as in t AS left JOIN u, the token after the first is LEFT and not JOIN, so
            // the alias is kept.
            if (KindAt(next + 1) != k_.Join) return false;
            const int kind = KindAt(next);
            if (kind == k_.Cross) return !ComesAfter(k_.On, next + 1);
            return kind == k_.Left || kind == k_.Right || kind == k_.Full || kind == k_.Inner;
        });
        RObjectAlias(l);
    });
}

// Tells whether a token of the kind stands after the index. Knowing the last such token is enough:
// with ON at 4 and 9 and index 6, 9 > 6 answers true. With no such token the last index stays -1,
// and the answer is false for an index from 0 up.
bool TvtStandardParser::ComesAfter(int kind, int index) {
    const int count = GetScanner().GetTokenCount();
    if (kind != lastKind_ || count != lastCount_) {
        lastKind_ = kind;
        lastCount_ = count;
        lastIndex_ = -1;
        for (int i = count - 1; i >= 0 && lastIndex_ < 0; --i)
            if (GetScanner().GetToken(i).Kind == kind) lastIndex_ = i;
    }
    return lastIndex_ > index;
}

// AS is optional but the name is not. BObjectAlias notes in AsWritten whether AS stood there, so
// the two spellings stay distinct in the tree.
void TvtStandardParser::RObjectAlias(L& l) {
    Option(l, k_.As, [this](L& l) { Expect(l, k_.As); });
    RecognizeIdentifier(l);
}

void TvtStandardParser::BOptionalAlias(TSQLFromSource& source) {
    if (TakeOption()) BObjectAlias(source);
}

void TvtStandardParser::BObjectAlias(TSQLFromSource& source) {
    auto alias = Make<TSQLAliasObjectAlias>(GetContext());
    if (TakeOption()) {
        TakeToken(k_.As);
        alias->AsWritten = 1;
    }
    alias->Name.Set(BuildIdentifier());
    source.Alias.Set(std::move(alias));
}

// ---- the dialects' own hooks

void TvtStandardParser::RNestedQuery(L& l) { RSubSelectStatement(l); }

std::unique_ptr<TSQLSubSelectStatement> TvtStandardParser::BNestedQuery() { return BSubSelectStatement(); }

// Never reached while OtherPredicateStart and OtherPredicateTailStart are
// empty: the dialects that fill them write these.
Node TvtStandardParser::BOtherPredicate() { return nullptr; }

Node TvtStandardParser::BOtherPredicateTail(Node operand) { return operand; }

// The ON condition has a hook of its own, so a dialect can change what a join accepts without
// touching conditions elsewhere. As with nested queries, both halves have to be overridden
// together.
void TvtStandardParser::RJoinCondition(L& l) { RCondition(l); }

Node TvtStandardParser::BJoinCondition() { return BCondition(); }

// ---- ORDER BY and the select list

void TvtStandardParser::RValueOrderBy(L& l) {
    Expect(l, k_.Order);
    Expect(l, k_.By);
    const auto item = [this](L& l) {
        RValue(l);
        Option(l, {k_.Asc, k_.Desc}, [this](L& l) { ExpectOneOf(l, TvtKinds{k_.Asc, k_.Desc}); });
    };
    item(l);
    Loop(l, k_.Comma, [this, &item](L& l) {
        Expect(l, k_.Comma);
        item(l);
    });
}

// An explicit ASC is the default and is not kept.
std::unique_ptr<TSQLOrderByClause> TvtStandardParser::BValueOrderBy() {
    TvtBaseSQLContext* c = GetContext();
    auto order = Make<TSQLOrderByClause>(c);
    TakeToken(k_.Order);
    for (bool first = true; first || LoopAgain(); first = false) {
        // One loop covers BY and the commas: the first pass takes BY without asking LoopAgain, and
        // later passes take the comma that the recogniser's loop read.
        TakeToken(first ? k_.By : k_.Comma);
        Node expr = BValue();
        // The direction word is taken only if the option was, and the token has to be taken for
        // ASC too even though it leaves no trace. For a, b DESC, c ASC the flags are false, true
        // and false.
        const bool descending = TakeOption() && TakeOneOf(TvtKinds{k_.Asc, k_.Desc}).Kind == k_.Desc;
        order->Add(TSQLOrderByItem::CreateWith(c, std::move(expr), descending));
    }
    return order;
}

// The whole list may be missing, in which case BSelectItems answers an empty list node and not
// null. Once a first item is there, a comma must be followed by another.
void TvtStandardParser::RSelectItems(L& l) {
    Option(l, k_.SelectItemStart, [this](L& l) {
        RecognizeSelectItem(l);
        Loop(l, k_.Comma, [this](L& l) {
            Expect(l, k_.Comma);
            RecognizeSelectItem(l);
        });
    });
}

Node TvtStandardParser::BSelectItems() {
    auto items = Make<TSQLSelectItems>(GetContext());
    if (!TakeOption()) return items;
    // Names the base's Add outright, so an Add that TSQLSelectItems declares for itself is passed
    // over and the built node goes into the list as it is.
    items->TastNodeWithList::Add(BuildSelectItem());
    while (LoopAgain()) {
        TakeToken(k_.Comma);
        items->TastNodeWithList::Add(BuildSelectItem());
    }
    return items;
}
