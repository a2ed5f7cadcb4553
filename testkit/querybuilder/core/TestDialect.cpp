/*
 * Implements a small SQL dialect on the query-builder base: a scanner table, a parser, and a
 * provider that creates both. The parser describes the grammar twice. Recognizing methods record a
 * rule in the way-point list through Expect, Option, Loop and Alternatives; building methods read
 * those decisions back with TakeToken, TakeOption, LoopAgain and TakeAlternative while they fill
 * AST nodes. Both sides must ask for the same decisions in the same order, or a builder reads an
 * answer meant for another rule. Expressions and conditions end up as token lists, not operator
 * trees, so precedence lives in the nesting of the calls.
 */
#include "querybuilder/core/TestDialect.h"

#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"

// Creates the automaton states first, then maps start characters to them, then lists the keywords;
// StartTable stores state numbers, so the states must exist before it is filled. A state added
// with a token kind can end a token, while one added with -1 is only a step on the way to such a
// state.
void TestScanner::InitStartTable() {
    // Codes 1 to 32 include tab, line breaks and space, so white space separates tokens without
    // becoming one. Code 0 is left out of the range.
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = tkIdent;
    NoSymbolKind = tkNoSymbol;
    TvtScanAutomaton& a = Automaton;

    // Digits, $ and # may continue an identifier but not start one: the start table below sends
    // only letters, _ and non-ASCII characters here, so 1a begins as a number.
    const int ident = a.AddState(tkIdent);
    a.AddRange(ident, 'a', 'z', ident);
    a.AddRange(ident, '0', '9', ident);
    a.AddChars(ident, "_$#", ident);
    a.AddNonAscii(ident, ident);

    // "..." and [...] with the closing quote doubled inside.
    const int quoted = a.AddState(-1), quotedEnd = a.AddState(tkQuoted);
    // The end state accepts, yet one more quote leads back inside. For "a""b" the path is quoted,
    // quotedEnd, quoted, quotedEnd, and the result is a single tkQuoted token. Its text still
    // carries the quotes, which BuildIdentifier removes.
    a.AddOther(quoted, quoted);
    a.AddChars(quoted, "\"", quotedEnd);
    a.AddChars(quotedEnd, "\"", quoted);
    const int bracket = a.AddState(-1), bracketEnd = a.AddState(tkBracket);
    a.AddOther(bracket, bracket);
    a.AddChars(bracket, "]", bracketEnd);
    a.AddChars(bracketEnd, "]", bracket);
    const int str = a.AddState(-1), strEnd = a.AddState(tkString);
    a.AddOther(str, str);
    a.AddChars(str, "'", strEnd);
    a.AddChars(strEnd, "'", str);

    // Both states accept, so 12, 12. and 12.5 are each one tkNumber. A number cannot start with
    // the dot: .5 begins with tkDot, because '.' is a single-character token.
    const int number = a.AddState(tkNumber), fraction = a.AddState(tkNumber);
    a.AddRange(number, '0', '9', number);
    a.AddChars(number, ".", fraction);
    a.AddRange(fraction, '0', '9', fraction);

    // lt and gt accept by themselves and move on when a longer operator follows, so <= gives one
    // tkLe and not tkLt followed by tkEq.
    const int lt = a.AddState(tkLt), le = a.AddState(tkLe), ne = a.AddState(tkNe);
    const int gt = a.AddState(tkGt), ge = a.AddState(tkGe);
    a.AddChars(lt, "=", le);
    a.AddChars(lt, ">", ne);
    a.AddChars(gt, "=", ge);

    for (int c = 'a'; c <= 'z'; ++c) StartTable.SetState(c, ident);
    StartTable.SetState('_', ident);
    StartTable.NonAsciiState = ident;
    StartTable.SetState('"', quoted);
    StartTable.SetState('[', bracket);
    StartTable.SetState('\'', str);
    for (int c = '0'; c <= '9'; ++c) StartTable.SetState(c, number);
    StartTable.SetState('<', lt);
    StartTable.SetState('>', gt);
    const struct {
        char Ch;
        int Kind;
    } singles[] = {{'.', tkDot},  {',', tkComma}, {'(', tkLParen}, {')', tkRParen},
                   {'*', tkStar}, {'+', tkPlus},  {'-', tkMinus},  {'/', tkSlash}, {'=', tkEq}};
    // Each of these characters gets a new state without transitions, so its token ends after that
    // one character.
    for (const auto& s : singles) StartTable.SetState(s.Ch, a.AddState(s.Kind));

    // A word listed here gets its own kind in place of tkIdent. It then no longer fits
    // RecognizeIdentifier and needs quotes to serve as a name, as in "order".
    Keywords = {{"select", tkSelect}, {"distinct", tkDistinct}, {"from", tkFrom}, {"where", tkWhere},
                {"as", tkAs},         {"and", tkAnd},           {"or", tkOr},     {"not", tkNot},
                {"null", tkNull},     {"is", tkIs},             {"order", tkOrder}, {"by", tkBy},
                {"asc", tkAsc},       {"desc", tkDesc}};
}

TW_AST_CLASS_IMPL(TTestClause, TastNodeWithList)
TW_AST_CLASS_IMPL(TTestSelect, TastNodeWithList)
TW_AST_CLASS_IMPL(TTestExpression, TastNodeWithList)

void TTestClause::WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {
    // The break is requested before the indent is pushed, so it belongs to the outer level and the
    // clause content to the inner one. PopIndent must match PushIndent, or the clauses written
    // later would keep the extra level.
    builder.NewLineOrSpace(format.GetMainPartsFromNewLine(), 0);
    builder.PushIndent(format.GetIndentInPart());
    TastNodeWithList::WriteOwnSQL(builder, format);
    builder.PopIndent();
}

namespace {

// BuildIdentifier has to know each kind listed here, since its default branch uses the text
// without removing quotes.
const TvtKinds kIdentStart{tkIdent, tkQuoted, tkBracket};
const TvtKinds kCompare{tkEq, tkNe, tkLt, tkLe, tkGt, tkGe};

// Every kind but the given ones: what may follow a loop whose first tokens
// never come after it, so that a pass leaves no exit copy that the next
// token would drop.
TvtKindSet AllBut(std::initializer_list<int> kinds) {
    TvtKindSet set;
    // Starting from the full range means that a token kind added to the dialect counts as a
    // possible follower with no change here.
    set.AddRange(0, TvtKindSet::MaxKind - 1);
    for (int k : kinds) set.Remove(k);
    return set;
}
// Each set leaves out the kinds that start another pass of its loop. In a + b the expression loop
// cannot be left after a, because + is missing from kAfterExpression, and only the pass that
// consumes + remains. A new operator must be added to the loop's first kinds and excluded here as
// well.
const TvtKindSet kAfterName = AllBut({tkDot});
const TvtKindSet kAfterExpression = AllBut({tkPlus, tkMinus});
const TvtKindSet kAfterTerm = AllBut({tkStar, tkSlash});
const TvtKindSet kAfterCondition = AllBut({tkOr});
const TvtKindSet kAfterAnd = AllBut({tkAnd});

}  // namespace

// --- identifiers and names ---

void TestParser::RecognizeIdentifier(TvtWayPointsList& l) { ExpectOneOf(l, kIdentStart); }

// Both quoted forms pass true and the text without its quotes, so "a" and [a] give the same
// identifier and the quote style of the source is not kept. A bare word passes false and its
// scanned text.
std::unique_ptr<TastTokenIdentifier> TestParser::BuildIdentifier() {
    const TvtToken& t = TakeOneOf(kIdentStart);
    switch (t.Kind) {
        case tkQuoted: return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "\"", "\""));
        case tkBracket: return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "[", "]"));
        default: return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
    }
}

// Each dot needs an identifier after it, so t.* is not covered by this rule.
void TestParser::RecognizeQualifiedName(TvtWayPointsList& l) {
    RecognizeIdentifier(l);
    Loop(l, tkDot, kAfterName, [&](TvtWayPointsList& l) {
        Expect(l, tkDot);
        RecognizeIdentifier(l);
    });
}

// LoopAgain answers once per pass and once more to end: for a.b.c it gives true, true, false, and
// three parts are added in source order.
std::unique_ptr<TSQLQualifiedName> TestParser::BuildQualifiedName() {
    auto name = TastNodeBase::New<TSQLQualifiedName>(GetContext());
    name->AddPart(BuildIdentifier());
    while (LoopAgain()) {
        TakeToken(tkDot);
        name->AddPart(BuildIdentifier());
    }
    return name;
}

// --- expressions ---

void TestParser::RecognizeExpression(TvtWayPointsList& l) {
    RecTerm(l);
    Loop(l, {tkPlus, tkMinus}, kAfterExpression, [&](TvtWayPointsList& l) {
        ExpectOneOf(l, {tkPlus, tkMinus});
        RecTerm(l);
    });
}

// Appends to the caller's list and makes no node, so a + b * c becomes one flat run of tokens.
// BuildExpression wraps the same work for callers that need a node of their own.
void TestParser::BuildExpressionInto(TastNodeWithList& to) {
    BuildTermInto(to);
    while (LoopAgain()) {
        to.AddSymbol(TakeOneOf({tkPlus, tkMinus}).Text, true, 3);
        to.AddSpace(3);
        BuildTermInto(to);
    }
}

std::unique_ptr<TastNode> TestParser::BuildExpression() {
    auto e = TastNodeBase::New<TTestExpression>(GetContext());
    BuildExpressionInto(*e);
    return e;
}

// One level below the expression, so * and / collect their operands before + or - is considered.
void TestParser::RecTerm(TvtWayPointsList& l) {
    RecFactor(l);
    Loop(l, {tkStar, tkSlash}, kAfterTerm, [&](TvtWayPointsList& l) {
        ExpectOneOf(l, {tkStar, tkSlash});
        RecFactor(l);
    });
}

void TestParser::BuildTermInto(TastNodeWithList& to) {
    BuildFactorInto(to);
    while (LoopAgain()) {
        to.AddSymbol(TakeOneOf({tkStar, tkSlash}).Text, true, 3);
        to.AddSpace(3);
        BuildFactorInto(to);
    }
}

// The position in this list is the number that BuildFactorInto switches on: 0 number, 1 string, 2
// Null, 3 name or call, 4 brackets, 5 unary minus. Adding or moving an entry means changing the
// cases there and the count 6 too.
void TestParser::RecFactor(TvtWayPointsList& l) {
    Alternatives(l, {{tkNumber, [&](TvtWayPointsList& l) { Expect(l, tkNumber); }},
                     {tkString, [&](TvtWayPointsList& l) { Expect(l, tkString); }},
                     {tkNull, [&](TvtWayPointsList& l) { Expect(l, tkNull); }},
                     {{tkIdent, tkQuoted, tkBracket},
                      [&](TvtWayPointsList& l) {
                          RecognizeQualifiedName(l);
                          Option(l, tkLParen, [&](TvtWayPointsList& l) {  // a function call
                              Expect(l, tkLParen);
                              // The argument list is optional as a whole, so f() passes, but a
                              // comma needs another expression, so f(a,) does not. Giving tkRParen
                              // as the follower allows the option and the loop to end only before
                              // the closing bracket.
                              Option(l, TvtFirst::Any(), tkRParen, [&](TvtWayPointsList& l) {
                                  RecognizeExpression(l);
                                  Loop(l, tkComma, tkRParen, [&](TvtWayPointsList& l) {
                                      Expect(l, tkComma);
                                      RecognizeExpression(l);
                                  });
                              });
                              Expect(l, tkRParen);
                          });
                      }},
                     {tkLParen,
                      [&](TvtWayPointsList& l) {
                          Expect(l, tkLParen);
                          // Brackets take a whole condition, so (a = 1 or b = 2) is a factor. A
                          // plain (a + b) passes too, because a condition may be a lone
                          // expression.
                          RecognizeCondition(l);
                          Expect(l, tkRParen);
                      }},
                     {tkMinus, [&](TvtWayPointsList& l) {
                          // The rule calls itself for the operand, so a sign may stand before
                          // another sign. Nest wraps this recursion, which has no bracket token
                          // around it.
                          Nest(l, [&](TvtWayPointsList& l) {
                              Expect(l, tkMinus);
                              RecFactor(l);
                          });
                      }}});
}

// Takes the recorded alternative and repeats its steps. The name branch asks TakeOption for the
// opening bracket and, only inside it, for arguments: a gives false, f() gives true and false,
// f(a) gives true and true.
void TestParser::BuildFactorInto(TastNodeWithList& to) {
    switch (TakeAlternative(6)) {
        case 0: to.AddNumber(TakeToken(tkNumber).Text); break;
        case 1: to.AddString(TakeToken(tkString).Text); break;
        case 2:
            TakeToken(tkNull);
            to.AddKeyword("Null");
            break;
        case 3:
            to.Add(BuildQualifiedName());
            if (TakeOption()) {
                TakeToken(tkLParen);
                to.AddSymbol("(");
                if (TakeOption()) {
                    // An argument gets a node of its own, while the name, brackets and commas go
                    // into the caller's list.
                    auto arg = TastNodeBase::New<TTestExpression>(GetContext());
                    BuildExpressionInto(*arg);
                    to.Add(std::move(arg));
                    while (LoopAgain()) {
                        TakeToken(tkComma);
                        to.AddSymbol(",");
                        to.AddSpace(1);
                        auto next = TastNodeBase::New<TTestExpression>(GetContext());
                        BuildExpressionInto(*next);
                        to.Add(std::move(next));
                    }
                }
                TakeToken(tkRParen);
                to.AddSymbol(")");
            }
            break;
        case 4: {
            TakeToken(tkLParen);
            to.AddSymbol("(");
            auto inner = TastNodeBase::New<TTestExpression>(GetContext());
            BuildConditionInto(*inner);
            to.Add(std::move(inner));
            TakeToken(tkRParen);
            to.AddSymbol(")");
            break;
        }
        default:
            TakeToken(tkMinus);
            to.AddSymbol("-");
            BuildFactorInto(to);
            break;
    }
}

// --- conditions ---

void TestParser::RecognizeCondition(TvtWayPointsList& l) {
    // Or is the outermost level, followed by And, Not and the predicate, so a or b and c keeps b
    // and c together.
    RecAnd(l);
    Loop(l, tkOr, kAfterCondition, [&](TvtWayPointsList& l) {
        Expect(l, tkOr);
        RecAnd(l);
    });
}

void TestParser::BuildConditionInto(TastNodeWithList& to) {
    BuildAndInto(to);
    while (LoopAgain()) {
        TakeToken(tkOr);
        to.AddKeyword("Or", true, 0);
        to.AddSpace(0);
        BuildAndInto(to);
    }
}

std::unique_ptr<TastNode> TestParser::BuildCondition() {
    auto c = TastNodeBase::New<TTestExpression>(GetContext());
    BuildConditionInto(*c);
    return c;
}

void TestParser::RecAnd(TvtWayPointsList& l) {
    RecNot(l);
    Loop(l, tkAnd, kAfterAnd, [&](TvtWayPointsList& l) {
        Expect(l, tkAnd);
        RecNot(l);
    });
}

void TestParser::BuildAndInto(TastNodeWithList& to) {
    BuildNotInto(to);
    while (LoopAgain()) {
        TakeToken(tkAnd);
        to.AddKeyword("And", true, 1);
        to.AddSpace(1);
        BuildNotInto(to);
    }
}

void TestParser::RecNot(TvtWayPointsList& l) {
    // Only one Not is accepted at this point; a second one needs brackets, as in not (not a).
    Option(l, tkNot, [&](TvtWayPointsList& l) { Expect(l, tkNot); });
    RecPredicate(l);
}

void TestParser::BuildNotInto(TastNodeWithList& to) {
    if (TakeOption()) {
        TakeToken(tkNot);
        to.AddKeyword("Not");
        to.AddSpace(4);
    }
    BuildPredicateInto(to);
}

// A criterion may lack its left operand when full expressions are off.
void TestParser::RecPredicate(TvtWayPointsList& l) {
    // The comparison is optional, so a lone expression is a predicate too. It is taken once: in a
    // < b < c the second < is left over.
    auto full = [&](TvtWayPointsList& l) {
        RecognizeExpression(l);
        Option(l, {tkEq, tkNe, tkLt, tkLe, tkGt, tkGe, tkIs}, [&](TvtWayPointsList& l) { RecComparison(l); });
    };
    if (FullExpressions) {
        full(l);
        return;
    }
    Alternatives(l, {{TvtFirst::Any(), full}, {{tkEq, tkNe, tkLt, tkLe, tkGt, tkGe, tkIs}, [&](TvtWayPointsList& l) {
                                                   RecComparison(l);
                                               }}});
}

void TestParser::BuildPredicateInto(TastNodeWithList& to) {
    // The short circuit matters. With FullExpressions on, RecPredicate records no alternative, so
    // TakeAlternative must not be asked. For the same reason FullExpressions has to keep its value
    // from recognizing to building.
    if (!FullExpressions && TakeAlternative(2) == 1) {
        BuildComparisonInto(to);
        return;
    }
    BuildExpressionInto(to);
    if (TakeOption()) {
        to.AddSpace(3);
        BuildComparisonInto(to);
    }
}

void TestParser::RecComparison(TvtWayPointsList& l) {
    Alternatives(l, {{{tkEq, tkNe, tkLt, tkLe, tkGt, tkGe},
                      [&](TvtWayPointsList& l) {
                          ExpectOneOf(l, kCompare);
                          RecognizeExpression(l);
                      }},
                     {tkIs, [&](TvtWayPointsList& l) {
                          Expect(l, tkIs);
                          Option(l, tkNot, [&](TvtWayPointsList& l) { Expect(l, tkNot); });
                          Expect(l, tkNull);
                      }}});
}

void TestParser::BuildComparisonInto(TastNodeWithList& to) {
    // The left operand is already in the list, or absent, when this runs, so the same code serves
    // a > 5 and the bare criterion > 5.
    if (TakeAlternative(2) == 0) {
        to.AddSymbol(TakeOneOf(kCompare).Text);
        to.AddSpace(3);
        BuildExpressionInto(to);
        return;
    }
    TakeToken(tkIs);
    to.AddKeyword("Is");
    if (TakeOption()) {
        TakeToken(tkNot);
        to.AddKeyword("Not", true, 3);
    }
    TakeToken(tkNull);
    to.AddKeyword("Null", true, 3);
}

// --- select items, sources, statement ---

void TestParser::RecAlias(TvtWayPointsList& l) {
    // The outer option is the whole alias, the inner one only the word As. In select a from t the
    // word from has its own kind, which is not among the first kinds here, so it is not taken for
    // an alias.
    Option(l, {tkAs, tkIdent, tkQuoted, tkBracket}, [&](TvtWayPointsList& l) {
        Option(l, tkAs, [&](TvtWayPointsList& l) { Expect(l, tkAs); });
        RecognizeIdentifier(l);
    });
}

void TestParser::BuildAliasInto(TastNodeWithList& to) {
    // No alias uses one answer, false; a x uses true and false; a as x uses true and true. As is
    // added only if the source had it.
    if (!TakeOption()) return;
    if (TakeOption()) {
        TakeToken(tkAs);
        to.AddKeyword("As", true, 3);
    }
    to.AddSpace(3);
    to.Add(BuildIdentifier());
}

void TestParser::RecognizeSelectItem(TvtWayPointsList& l) {
    // The first token settles the branch, because no expression in this grammar starts with *.
    Alternatives(l, {{tkStar, [&](TvtWayPointsList& l) { Expect(l, tkStar); }},
                     {TvtFirst::Any(), [&](TvtWayPointsList& l) {
                          RecognizeExpression(l);
                          RecAlias(l);
                      }}});
}

std::unique_ptr<TastNode> TestParser::BuildSelectItem() {
    auto item = TastNodeBase::New<TTestExpression>(GetContext());
    if (TakeAlternative(2) == 0) {
        TakeToken(tkStar);
        item->AddSymbol("*");
        return item;
    }
    BuildExpressionInto(*item);
    BuildAliasInto(*item);
    return item;
}

void TestParser::RecognizeFromSource(TvtWayPointsList& l) {
    RecognizeQualifiedName(l);
    RecAlias(l);
}

std::unique_ptr<TastNode> TestParser::BuildFromSource() {
    auto source = TastNodeBase::New<TTestExpression>(GetContext());
    source->Add(BuildQualifiedName());
    BuildAliasInto(*source);
    return source;
}

void TestParser::RecOrderItem(TvtWayPointsList& l) {
    RecognizeExpression(l);
    Option(l, {tkAsc, tkDesc}, [&](TvtWayPointsList& l) { ExpectOneOf(l, {tkAsc, tkDesc}); });
}

// From is required, while Where and Order By are optional but fixed in this order.
// BuildSelectStatement asks one TakeOption for each optional clause, present or not.
void TestParser::RecognizeSelectStatement(TvtWayPointsList& l) {
    Expect(l, tkSelect);
    Option(l, tkDistinct, [&](TvtWayPointsList& l) { Expect(l, tkDistinct); });
    RecognizeSelectItem(l);
    Loop(l, tkComma, tkFrom, [&](TvtWayPointsList& l) {
        Expect(l, tkComma);
        RecognizeSelectItem(l);
    });
    Expect(l, tkFrom);
    RecognizeFromSource(l);
    Loop(l, tkComma, [&](TvtWayPointsList& l) {
        Expect(l, tkComma);
        RecognizeFromSource(l);
    });
    Option(l, tkWhere, [&](TvtWayPointsList& l) {
        Expect(l, tkWhere);
        RecognizeCondition(l);
    });
    Option(l, tkOrder, [&](TvtWayPointsList& l) {
        Expect(l, tkOrder);
        Expect(l, tkBy);
        RecOrderItem(l);
        Loop(l, tkComma, [&](TvtWayPointsList& l) {
            Expect(l, tkComma);
            RecOrderItem(l);
        });
    });
}

// Completes each part before moving it into the select node, in source order. The head is a
// TTestExpression and not a TTestClause, so it asks for no clause break before Select.
std::unique_ptr<TastNode> TestParser::BuildSelectStatement() {
    TvtBaseSQLContext* c = GetContext();
    auto select = TastNodeBase::New<TTestSelect>(c);

    auto head = TastNodeBase::New<TTestExpression>(c);
    TakeToken(tkSelect);
    head->AddKeyword("Select");
    if (TakeOption()) {
        TakeToken(tkDistinct);
        head->AddKeyword("Distinct", true, 3);
    }
    head->AddSpace(1);
    head->Add(BuildSelectItem());
    while (LoopAgain()) {
        TakeToken(tkComma);
        head->AddSymbol(",");
        head->AddSpace(1);
        head->Add(BuildSelectItem());
    }
    select->Add(std::move(head));

    auto from = TastNodeBase::New<TTestClause>(c);
    TakeToken(tkFrom);
    from->AddKeyword("From");
    from->AddSpace(1);
    from->Add(BuildFromSource());
    while (LoopAgain()) {
        TakeToken(tkComma);
        from->AddSymbol(",");
        from->AddSpace(1);
        from->Add(BuildFromSource());
    }
    select->Add(std::move(from));

    if (TakeOption()) {
        auto where = TastNodeBase::New<TTestClause>(c);
        TakeToken(tkWhere);
        where->AddKeyword("Where");
        where->AddSpace(1);
        where->Add(BuildCondition());
        select->Add(std::move(where));
    }
    if (TakeOption()) {
        auto order = TastNodeBase::New<TTestClause>(c);
        TakeToken(tkOrder);
        TakeToken(tkBy);
        order->AddKeyword("Order");
        order->AddKeyword("By", true, 3);
        order->AddSpace(1);
        // Handles the first sort item and each one after a comma. It adds to order, so it must not
        // run once order has been moved into select. A written Asc is kept; without a direction
        // nothing is added.
        auto item = [&] {
            auto e = TastNodeBase::New<TTestExpression>(c);
            BuildExpressionInto(*e);
            if (TakeOption()) e->AddKeyword(TakeOneOf({tkAsc, tkDesc}).Kind == tkAsc ? "Asc" : "Desc", true, 3);
            order->Add(std::move(e));
        };
        item();
        while (LoopAgain()) {
            TakeToken(tkComma);
            order->AddSymbol(",");
            order->AddSpace(1);
            item();
        }
        select->Add(std::move(order));
    }
    return select;
}

std::unique_ptr<TvtBaseScanner> TestSyntaxProvider::NewScanner() const { return TvtBaseScanner::Create<TestScanner>(); }

// The scanner is passed by reference, so its ownership stays with the caller.
std::unique_ptr<TvtBaseParser> TestSyntaxProvider::NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const {
    return std::make_unique<TestParser>(scanner, context);
}

// An unchanged value returns early, so NotifyChanged runs on real changes only. The flag is set
// first because GetOpeningQuote and GetClosingQuote read it, and code reached by the notification
// then gets the new quotes.
void TestSyntaxProvider::SetBracketQuotes(bool value) {
    if (value == brackets_) return;
    brackets_ = value;
    NotifyChanged();
}
