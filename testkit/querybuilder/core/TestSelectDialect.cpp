/*
 * Parses a fuller SELECT grammar, including WITH, set operators, joins, subqueries, CASE, CAST and
 * aggregates, into typed AST nodes. The scanner automaton turns text into tokens, the recognizing
 * methods record which grammar choices fit them, and the building methods read those choices back
 * and create the nodes, which travel upward as owning pointers. A recognizer and its builder must
 * make the same decisions in the same order, and the number from TakeAlternative is the position
 * in the matching Alternatives list. FullExpressions is read by both halves of the predicate rule,
 * so it must not change between them.
 */
#include "querybuilder/core/TestSelectDialect.h"

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"

// Fills the automaton, then the start table, then the keywords; the start table needs the state
// numbers that AddState returned. A state of kind -1 cannot end a token by itself.
void TestSelectScanner::InitStartTable() {
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = tsIdent;
    NoSymbolKind = tsNoSymbol;
    TvtScanAutomaton& a = Automaton;

    // The state loops on letters, digits, _ $ # and non-ASCII characters. What may come first is
    // decided by StartTable below, which leaves out $ and #.
    const int ident = a.AddState(tsIdent);
    a.AddRange(ident, 'a', 'z', ident);
    a.AddRange(ident, '0', '9', ident);
    a.AddChars(ident, "_$#", ident);
    a.AddNonAscii(ident, ident);

    // Three pairs built alike: the first state reads the inside, the second accepts at the closing
    // mark. Another closing mark right after it leads back inside, so 'it''s' is one tsString and
    // not two.
    const int quoted = a.AddState(-1), quotedEnd = a.AddState(tsQuoted);
    a.AddOther(quoted, quoted);
    a.AddChars(quoted, "\"", quotedEnd);
    a.AddChars(quotedEnd, "\"", quoted);
    const int bracket = a.AddState(-1), bracketEnd = a.AddState(tsBracket);
    a.AddOther(bracket, bracket);
    a.AddChars(bracket, "]", bracketEnd);
    a.AddChars(bracketEnd, "]", bracket);
    const int str = a.AddState(-1), strEnd = a.AddState(tsString);
    a.AddOther(str, str);
    a.AddChars(str, "'", strEnd);
    a.AddChars(strEnd, "'", str);

    // 12, 1.5, 1.5e-3 (an exponent needs its digits).
    const int number = a.AddState(tsNumber), fraction = a.AddState(tsNumber);
    // For 1.5e-3 the path is number, fraction, fraction, exponent, sign, expDigits. The exponent
    // and sign states have kind -1, so 1e and 1e+ are not complete numbers. The expDigits state
    // has no way on for a dot, so 1e2.5 is not one number.
    const int exponent = a.AddState(-1), sign = a.AddState(-1), expDigits = a.AddState(tsNumber);
    a.AddRange(number, '0', '9', number);
    a.AddChars(number, ".", fraction);
    a.AddRange(fraction, '0', '9', fraction);
    a.AddChars(number, "e", exponent);
    a.AddChars(fraction, "e", exponent);
    a.AddChars(exponent, "+-", sign);
    a.AddRange(exponent, '0', '9', expDigits);
    a.AddRange(sign, '0', '9', expDigits);
    a.AddRange(expDigits, '0', '9', expDigits);

    // A colon must be followed by a letter or _, and digits may come after that, so :id and :p1
    // are parameters but :1 is not. The token text includes the colon.
    const int colon = a.AddState(-1), param = a.AddState(tsParam);
    a.AddRange(colon, 'a', 'z', param);
    a.AddChars(colon, "_", param);
    a.AddRange(param, 'a', 'z', param);
    a.AddRange(param, '0', '9', param);
    a.AddChars(param, "_", param);

    const int lt = a.AddState(tsLt), le = a.AddState(tsLe), ne = a.AddState(tsNe);
    const int gt = a.AddState(tsGt), ge = a.AddState(tsGe);
    // A lone ! or | has kind -1 and is no token of its own. != ends in the same state as <>, so
    // the parser sees tsNe for both spellings.
    const int bang = a.AddState(-1), bar = a.AddState(-1), concat = a.AddState(tsConcat);
    a.AddChars(lt, "=", le);
    a.AddChars(lt, ">", ne);
    a.AddChars(gt, "=", ge);
    a.AddChars(bang, "=", ne);
    a.AddChars(bar, "|", concat);

    for (int c = 'a'; c <= 'z'; ++c) StartTable.SetState(c, ident);
    StartTable.SetState('_', ident);
    StartTable.NonAsciiState = ident;
    StartTable.SetState('"', quoted);
    StartTable.SetState('[', bracket);
    StartTable.SetState('\'', str);
    for (int c = '0'; c <= '9'; ++c) StartTable.SetState(c, number);
    StartTable.SetState(':', colon);
    StartTable.SetState('<', lt);
    StartTable.SetState('>', gt);
    StartTable.SetState('!', bang);
    StartTable.SetState('|', bar);
    const struct {
        char Ch;
        int Kind;
    } singles[] = {{'.', tsDot},   {',', tsComma}, {'(', tsLParen}, {')', tsRParen}, {'*', tsStar},
                   {'+', tsPlus},  {'-', tsMinus}, {'/', tsSlash},  {'%', tsPercent}, {'=', tsEq}};
    // One new state per character and no transitions out of it, so these tokens are exactly one
    // character long.
    for (const auto& s : singles) StartTable.SetState(s.Ch, a.AddState(s.Kind));

    // Function names such as count and type names such as varchar are not listed, so they arrive
    // as tsIdent, which the call and CAST rules need. A word added here can no longer be a bare
    // name or alias.
    Keywords = {{"select", tsSelect}, {"distinct", tsDistinct}, {"all", tsAll},       {"from", tsFrom},
                {"where", tsWhere},   {"as", tsAs},             {"and", tsAnd},       {"or", tsOr},
                {"not", tsNot},       {"null", tsNull},         {"is", tsIs},         {"order", tsOrder},
                {"by", tsBy},         {"asc", tsAsc},           {"desc", tsDesc},     {"group", tsGroup},
                {"having", tsHaving}, {"join", tsJoin},         {"inner", tsInner},   {"left", tsLeft},
                {"right", tsRight},   {"full", tsFull},         {"outer", tsOuter},   {"cross", tsCross},
                {"on", tsOn},         {"union", tsUnion},       {"except", tsExcept}, {"intersect", tsIntersect},
                {"case", tsCase},     {"when", tsWhen},         {"then", tsThen},     {"else", tsElse},
                {"end", tsEnd},       {"in", tsIn},             {"like", tsLike},     {"between", tsBetween},
                {"exists", tsExists}, {"with", tsWith},         {"true", tsTrue},     {"false", tsFalse},
                {"cast", tsCast},     {"escape", tsEscape},     {"unique", tsUnique}};
}

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

// The same kinds are kept in two types: the TvtKinds lists go to ExpectOneOf and TakeOneOf, the
// Set constants to the first-token tests of Option, Loop and Alternatives. Change both together,
// or a rule would be entered on a token it cannot consume, or not entered at all.
const TvtKinds kIdentStart{tsIdent, tsQuoted, tsBracket};
const TvtKinds kCompare{tsEq, tsNe, tsLt, tsLe, tsGt, tsGe};
const TvtKinds kSetOps{tsUnion, tsExcept, tsIntersect};
const TvtKindSet kIdentStartSet{tsIdent, tsQuoted, tsBracket};
const TvtKindSet kCompareSet{tsEq, tsNe, tsLt, tsLe, tsGt, tsGe};
const TvtKindSet kSetOpsSet{tsUnion, tsExcept, tsIntersect};
// What may follow the left operand of a predicate. tsNot is included for NOT LIKE, NOT BETWEEN and
// NOT IN; the keyword after it picks the branch in RTail.
const TvtKindSet kTailStart{tsEq, tsNe, tsLt, tsLe, tsGt, tsGe, tsIs, tsNot, tsLike, tsBetween, tsIn};
// OUTER is not here because it comes after LEFT, RIGHT or FULL and cannot begin a join. The comma
// between sources is handled by RSelectCore.
const TvtKindSet kJoinStart{tsJoin, tsInner, tsLeft, tsRight, tsFull, tsCross};

template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    return TastNodeBase::New<T>(c);
}

// Gives inequality one spelling: a != b and a <> b both store <>. The other comparison operators
// have just one spelling, so their scanned text is kept.
std::string CompareText(int kind, const std::string& written) {
    switch (kind) {
        case tsNe: return "<>";
        default: return written;
    }
}

}  // namespace

// ---- names

void TestSelectParser::RecognizeIdentifier(L& l) { ExpectOneOf(l, kIdentStart); }

std::unique_ptr<TastTokenIdentifier> TestSelectParser::BuildIdentifier() {
    // The quoted forms lose their quotes and pass true, so the tree does not tell "a" from [a].
    // The default branch is for bare words, whose text is used as scanned.
    const TvtToken& t = TakeOneOf(kIdentStart);
    switch (t.Kind) {
        case tsQuoted: return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "\"", "\""));
        case tsBracket: return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "[", "]"));
        default: return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
    }
}

// BuildQualifiedName, BPrimarySource and the column case of BPrimary all replay this rule, each
// with a different node class. A change here has to be repeated in all three.
void TestSelectParser::RecognizeQualifiedName(L& l) {
    RecognizeIdentifier(l);
    Loop(l, tsDot, [this](L& l) {
        Expect(l, tsDot);
        RecognizeIdentifier(l);
    });
}

std::unique_ptr<TSQLQualifiedName> TestSelectParser::BuildQualifiedName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    name->AddPart(BuildIdentifier());
    while (LoopAgain()) {
        TakeToken(tsDot);
        name->AddPart(BuildIdentifier());
    }
    return name;
}

// ---- statements

void TestSelectParser::RecognizeSelectStatement(L& l) { RStatement(l); }

Node TestSelectParser::BuildSelectStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    BStatementInto(*st);
    return st;
}

// Used for WITH entries and subqueries. It differs from BuildSelectStatement only in the node
// class; both leave the content to BStatementInto.
std::unique_ptr<TSQLSubSelectStatement> TestSelectParser::BSubStatement() {
    auto st = Make<TSQLSubSelectStatement>(GetContext());
    BStatementInto(*st);
    return st;
}

void TestSelectParser::RStatement(L& l) {
    Option(l, tsWith, [this](L& l) {
        Expect(l, tsWith);
        // One WITH entry: a name, optional column names, AS and a bracketed statement. Since it
        // calls RStatement again, an entry may have its own WITH and ORDER BY.
        auto item = [this](L& l) {
            RecognizeIdentifier(l);
            Option(l, tsLParen, [this](L& l) {
                Expect(l, tsLParen);
                RecognizeIdentifier(l);
                Loop(l, tsComma, [this](L& l) {
                    Expect(l, tsComma);
                    RecognizeIdentifier(l);
                });
                Expect(l, tsRParen);
            });
            Expect(l, tsAs);
            Expect(l, tsLParen);
            RStatement(l);
            Expect(l, tsRParen);
        };
        Sequence(l, {item});
        // The loop body captures item by value, so it does not depend on the local lambda still
        // existing when the body runs.
        Loop(l, tsComma, [this, item](L& l) {
            Expect(l, tsComma);
            Sequence(l, {item});
        });
    });
    Sequence(l, {[this](L& l) { RChain(l); }});
    Option(l, tsOrder, [this](L& l) { ROrderBy(l); });
}

// Fills a node that the caller has made. The statement is itself the chain of its SELECTs, so
// BChainInto adds the members straight to st. The sequence WITH, chain, ORDER BY repeats the order
// in which RStatement records its steps.
void TestSelectParser::BStatementInto(TSQLSubSelectStatement& st) {
    TvtBaseSQLContext* c = GetContext();
    if (TakeOption()) {
        TakeToken(tsWith);
        auto with = Make<TSQLWithClause>(c);
        // Builds one entry and adds it to the clause, for the first entry and for each one after a
        // comma. ColumnAliases is set only if a bracketed column list was written.
        auto item = [&] {
            auto cte = Make<TSQLWithClauseItem>(c);
            cte->Name.Set(BuildIdentifier());
            if (TakeOption()) {
                TakeToken(tsLParen);
                auto cols = Make<TastAliasExpressionsList>(c);
                auto one = [&] {
                    auto a = Make<TSQLAliasExpression>(c);
                    a->Name.Set(BuildIdentifier());
                    cols->Add(std::move(a));
                };
                one();
                while (LoopAgain()) {
                    TakeToken(tsComma);
                    one();
                }
                TakeToken(tsRParen);
                cte->ColumnAliases.Set(std::move(cols));
            }
            TakeToken(tsAs);
            TakeToken(tsLParen);
            cte->Statement.Set(BSubStatement());
            TakeToken(tsRParen);
            with->Add(std::move(cte));
        };
        item();
        while (LoopAgain()) {
            TakeToken(tsComma);
            item();
        }
        st.WithClause.Set(std::move(with));
    }
    BChainInto(st);
    if (TakeOption()) {
        // BOrderBy returns the base node type, so ownership is moved over to the concrete type by
        // release and an unchecked cast. This holds only as long as BOrderBy creates a
        // TSQLOrderByClause.
        auto order = std::unique_ptr<TSQLOrderByClause>(static_cast<TSQLOrderByClause*>(BOrderBy().release()));
        // The ORDER BY of a lone SELECT is that SELECT's: it sees its sources.
        auto* lone = st.GetMemberCount() == 1 ? dynamic_cast<TSQLSubQuerySelectExpression*>(st.GetMember(0)) : nullptr;
        // For select a from t order by a there is one member, a plain SELECT, and the clause goes
        // to it. With a union there are two members, and for a bracketed (select a from t) the
        // only member is a group, so lone is null and the clause stays on the statement.
        if (lone)
            lone->OrderBy.Set(std::move(order));
        else
            st.OrderBy.Set(std::move(order));
    }
}

void TestSelectParser::RChain(L& l) {
    RQueryTerm(l);
    Loop(l, kSetOpsSet, [this](L& l) {
        ExpectOneOf(l, kSetOps);
        Option(l, tsAll, [this](L& l) { Expect(l, tsAll); });
        RQueryTerm(l);
    });
}

// Keeps the terms as one flat list in written order: a union b intersect c gives three members,
// with no precedence between the operators. Each member stores the operator in front of it, so the
// first one gets an empty text. Nesting comes only from brackets, through BQueryTerm.
void TestSelectParser::BChainInto(TSQLSubQueryExpressions& chain) {
    auto add = [&](const std::string& op, bool all) {
        Node term = BQueryTerm();
        // The cast is unchecked, so both branches of BQueryTerm must return a
        // TSQLSubQueryExpression. term keeps ownership until release, directly before the new
        // owner is made.
        auto* member = static_cast<TSQLSubQueryExpression*>(term.get());
        member->SetOperator = op;
        member->All = all;
        term.release();
        chain.AddMember(std::unique_ptr<TSQLSubQueryExpression>(member));
    };
    add("", false);
    while (LoopAgain()) {
        const int kind = TakeOneOf(kSetOps).Kind;
        bool all = false;
        // ALL is optional after any of the three operators. The answer must be read even if the
        // word is absent, because RChain records the option on each pass.
        if (TakeOption()) {
            TakeToken(tsAll);
            all = true;
        }
        add(kind == tsUnion ? "Union" : kind == tsExcept ? "Except" : "Intersect", all);
    }
}

// The brackets hold a chain and not a whole statement, so WITH and ORDER BY are not accepted
// inside them at this level.
void TestSelectParser::RQueryTerm(L& l) {
    Alternatives(l, {{tsSelect, [this](L& l) { RSelectCore(l); }},
                     {tsLParen, [this](L& l) {
                          Expect(l, tsLParen);
                          RChain(l);
                          Expect(l, tsRParen);
                      }}});
}

Node TestSelectParser::BQueryTerm() {
    if (TakeAlternative(2) == 0) return BSelectCore();
    TakeToken(tsLParen);
    // The group is filled by BChainInto, which may come back here for deeper brackets. The caller
    // then stores the operator on the group as it does on a single SELECT.
    auto group = TSQLSubQueryExpressions::Create(GetContext());
    BChainInto(*group);
    TakeToken(tsRParen);
    return group;
}

// FROM is optional, so select 1 passes, and HAVING does not require GROUP BY. The order of the
// clauses is fixed, and BSelectCore reads one TakeOption answer for each optional clause, present
// or not.
void TestSelectParser::RSelectCore(L& l) {
    Expect(l, tsSelect);
    Option(l, {tsDistinct, tsAll}, [this](L& l) { ExpectOneOf(l, {tsDistinct, tsAll}); });
    RSelectItem(l);
    Loop(l, tsComma, [this](L& l) {
        Expect(l, tsComma);
        RSelectItem(l);
    });
    Option(l, tsFrom, [this](L& l) {
        Expect(l, tsFrom);
        RTableRef(l);
        Loop(l, tsComma, [this](L& l) {
            Expect(l, tsComma);
            RTableRef(l);
        });
    });
    Option(l, tsWhere, [this](L& l) {
        Expect(l, tsWhere);
        RCond(l);
    });
    Option(l, tsGroup, [this](L& l) {
        Expect(l, tsGroup);
        Expect(l, tsBy);
        RExprList(l);
    });
    Option(l, tsHaving, [this](L& l) {
        Expect(l, tsHaving);
        RCond(l);
    });
}

Node TestSelectParser::BSelectCore() {
    TvtBaseSQLContext* c = GetContext();
    auto s = TSQLSubQuerySelectExpression::Create(c);
    TakeToken(tsSelect);
    // With neither word SelectMode stays unset, so a written ALL can be told from the default.
    if (TakeOption()) {
        if (TakeOneOf({tsDistinct, tsAll}).Kind == tsDistinct)
            s->SelectMode.Set(Make<TSQLSubQuerySelectModeDistinct>(c));
        else
            s->SelectMode.Set(Make<TSQLSubQuerySelectModeAll>(c));
    }
    // The select list accepts TSQLSelectItem only, and the cast is unchecked, so every branch of
    // BuildSelectItem must return a class derived from it.
    auto item = [&] {
        Node n = BuildSelectItem();
        s->EnsureSelectList().Add(std::unique_ptr<TSQLSelectItem>(static_cast<TSQLSelectItem*>(n.release())));
    };
    item();
    while (LoopAgain()) {
        TakeToken(tsComma);
        item();
    }
    if (TakeOption()) {
        TakeToken(tsFrom);
        // The same clause is passed for each part between commas. In from a, b join c on x the
        // three sources all land in this one group: a and b by Add, c by AddJoined.
        TSQLFromClause& from = s->EnsureFrom();
        BTableRefInto(from);
        while (LoopAgain()) {
            TakeToken(tsComma);
            BTableRefInto(from);
        }
    }
    if (TakeOption()) {
        TakeToken(tsWhere);
        s->Where.Set(BCond());
    }
    if (TakeOption()) {
        TakeToken(tsGroup);
        TakeToken(tsBy);
        // GROUP BY shares its list rule with IN and call arguments, so the items arrive in a
        // TSQLExpressionsList and are moved over one at a time. Taking index 0 until the list is
        // empty keeps the order: from a, b first a leaves, then b, which has moved to index 0.
        auto list = Make<TSQLGroupByList>(c);
        Node e = BExprList();
        auto* src = static_cast<TSQLExpressionsList*>(e.get());
        while (src->GetCount() > 0) list->Add(src->Extract(0));
        s->GroupBy.Set(std::move(list));
    }
    if (TakeOption()) {
        TakeToken(tsHaving);
        s->Having.Set(BCond());
    }
    return s;
}

void TestSelectParser::RSelectItem(L& l) {
    Alternatives(l, {{tsStar, [this](L& l) { Expect(l, tsStar); }},
                     {kIdentStartSet,
                      [this](L& l) {
                          // t.* and a + 1 both start with a name, so the first token does not
                          // settle the branch. For s.t.* the loop runs once, for .t; the last dot
                          // has * after it and not an identifier, so it belongs to the Expect
                          // behind the loop.
                          RecognizeIdentifier(l);
                          Loop(l, tsDot, [this](L& l) {
                              Expect(l, tsDot);
                              RecognizeIdentifier(l);
                          });
                          Expect(l, tsDot);
                          Expect(l, tsStar);
                      }},
                     {TvtFirst::Any(), [this](L& l) {
                          RExpr(l);
                          RAlias(l);
                      }}});
}

Node TestSelectParser::BuildSelectItem() {
    TvtBaseSQLContext* c = GetContext();
    // 0 is a lone *, 1 is a name followed by .*, and anything else is an expression with an
    // optional alias.
    switch (TakeAlternative(3)) {
        case 0: TakeToken(tsStar); return Make<TSQLSelectItemAllColumns>(c);
        case 1: {
            auto item = Make<TSQLSelectItemAllTableColumns>(c);
            auto object = Make<TSQLDatabaseObject>(c);
            object->AddPart(BuildIdentifier());
            while (LoopAgain()) {
                TakeToken(tsDot);
                object->AddPart(BuildIdentifier());
            }
            TakeToken(tsDot);
            TakeToken(tsStar);
            item->Object.Set(std::move(object));
            return item;
        }
        default: {
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BExpr());
            // The alias node is made only if a name was found. AsWritten keeps the source form: a
            // as x stores 1, a x stores 0.
            bool asWritten = false;
            if (auto alias = BAlias(asWritten)) {
                auto a = Make<TSQLAliasExpressionAlias>(c);
                a->Name.Set(std::move(alias));
                a->AsWritten = asWritten ? 1 : 0;
                item->Alias.Set(std::move(a));
            }
            return item;
        }
    }
}

void TestSelectParser::RAlias(L& l) {
    // The outer option covers the whole alias and the inner one only AS. Once AS is there, a name
    // has to follow. Clause keywords have kinds of their own, so where or order after an
    // expression does not start an alias.
    Option(l, {tsAs, tsIdent, tsQuoted, tsBracket}, [this](L& l) {
        Option(l, tsAs, [this](L& l) { Expect(l, tsAs); });
        RecognizeIdentifier(l);
    });
}

// Returns null and leaves asWritten false if there is no alias, so callers test the pointer first.
// A name without AS uses two answers: true for the alias, false for the word.
std::unique_ptr<TastTokenIdentifier> TestSelectParser::BAlias(bool& asWritten) {
    asWritten = false;
    if (!TakeOption()) return nullptr;
    if (TakeOption()) {
        TakeToken(tsAs);
        asWritten = true;
    }
    return BuildIdentifier();
}

void TestSelectParser::ROrderBy(L& l) {
    Expect(l, tsOrder);
    Expect(l, tsBy);
    auto item = [this](L& l) {
        RExpr(l);
        Option(l, {tsAsc, tsDesc}, [this](L& l) { ExpectOneOf(l, {tsAsc, tsDesc}); });
    };
    Sequence(l, {item});
    Loop(l, tsComma, [this, item](L& l) {
        Expect(l, tsComma);
        Sequence(l, {item});
    });
}

Node TestSelectParser::BOrderBy() {
    TvtBaseSQLContext* c = GetContext();
    TakeToken(tsOrder);
    TakeToken(tsBy);
    auto clause = Make<TSQLOrderByClause>(c);
    auto item = [&] {
        Node e = BExpr();
        // A written ASC and a missing direction both give false, so the tree does not tell them
        // apart.
        bool desc = false;
        if (TakeOption()) desc = TakeOneOf({tsAsc, tsDesc}).Kind == tsDesc;
        clause->Add(TSQLOrderByItem::CreateWith(c, std::move(e), desc));
    };
    item();
    while (LoopAgain()) {
        TakeToken(tsComma);
        item();
    }
    return clause;
}

// ---- FROM

void TestSelectParser::RTableRef(L& l) {
    // Joins are read in a loop and not by recursion: a join b on x join c on y makes two passes
    // that extend the same group, left to right.
    Sequence(l, {[this](L& l) { RPrimarySource(l); }});
    Loop(l, kJoinStart, [this](L& l) { RJoin(l); });
}

void TestSelectParser::RJoin(L& l) {
    // CROSS JOIN has a branch of its own because it takes no ON, while the other kinds require
    // one.
    Alternatives(l, {{tsCross,
                      [this](L& l) {
                          Expect(l, tsCross);
                          Expect(l, tsJoin);
                          RPrimarySource(l);
                      }},
                     {{tsJoin, tsInner, tsLeft, tsRight, tsFull}, [this](L& l) {
                          // The empty first entry stands for a bare JOIN. It consumes nothing,
                          // since the JOIN token is taken by the shared Expect below, but it must
                          // keep its place because BTableRefInto counts it as 0.
                          Alternatives(l, {{tsJoin, [](L&) {}},
                                           {tsInner, [this](L& l) { Expect(l, tsInner); }},
                                           {{tsLeft, tsRight, tsFull}, [this](L& l) {
                                                ExpectOneOf(l, {tsLeft, tsRight, tsFull});
                                                Option(l, tsOuter, [this](L& l) { Expect(l, tsOuter); });
                                            }}});
                          Expect(l, tsJoin);
                          RPrimarySource(l);
                          Expect(l, tsOn);
                          RCond(l);
                      }}});
}

// Adds sources to a group that the caller owns. The first source has no join; each later one is
// added with its join kind and its condition.
void TestSelectParser::BTableRefInto(TSQLFromGroup& group) {
    TvtBaseSQLContext* c = GetContext();
    group.Add(BPrimarySource());
    while (LoopAgain()) {
        if (TakeAlternative(2) == 0) {
            TakeToken(tsCross);
            TakeToken(tsJoin);
            // A cross join has no condition, hence the null. The continue skips the JOIN and ON
            // handling below, whose tokens this branch either took already or does not have.
            group.AddJoined(BPrimarySource(), Make<TSQLJoinKindCross>(c), nullptr);
            continue;
        }
        std::unique_ptr<TSQLJoinKind> kind;
        switch (TakeAlternative(3)) {
            case 0: {
                auto inner = TSQLJoinKindInner::Create(c);
                // Marks a join written without INNER. The INNER branch leaves the flag as Create
                // set it, so both give the same join kind and differ only in the written form.
                inner->InnerWritten = false;
                kind = std::move(inner);
                break;
            }
            case 1: TakeToken(tsInner); kind = TSQLJoinKindInner::Create(c); break;
            default: {
                const int side = TakeOneOf({tsLeft, tsRight, tsFull}).Kind;
                std::unique_ptr<TSQLJoinKindOuter> outer;
                if (side == tsLeft) outer = Make<TSQLJoinKindLeft>(c);
                else if (side == tsRight) outer = Make<TSQLJoinKindRight>(c);
                else outer = Make<TSQLJoinKindFull>(c);
                // OUTER does not change the kind of join: left join and left outer join both give
                // TSQLJoinKindLeft, and only the flag differs.
                if (TakeOption()) {
                    TakeToken(tsOuter);
                    outer->OuterWritten = true;
                }
                kind = std::move(outer);
            }
        }
        TakeToken(tsJoin);
        // The source is built in a statement of its own because ON must be taken between the
        // source and the condition. Inside one argument list there would be no place for that, and
        // C++ does not fix the order in which arguments are evaluated.
        auto source = BPrimarySource();
        TakeToken(tsOn);
        group.AddJoined(std::move(source), std::move(kind), BCond());
    }
}

void TestSelectParser::RPrimarySource(L& l) {
    // Two of the branches start with a bracket, so what comes after it decides: (select a from t)
    // x is a subquery, (a join b on c) is a group of joined sources. The group has no alias rule.
    Alternatives(l, {{kIdentStartSet,
                      [this](L& l) {
                          RecognizeQualifiedName(l);
                          RAlias(l);
                      }},
                     {tsLParen,
                      [this](L& l) {
                          Expect(l, tsLParen);
                          RStatement(l);
                          Expect(l, tsRParen);
                          RAlias(l);
                      }},
                     {tsLParen, [this](L& l) {
                          Expect(l, tsLParen);
                          RTableRef(l);
                          Expect(l, tsRParen);
                      }}});
}

std::unique_ptr<TSQLFromSource> TestSelectParser::BPrimarySource() {
    TvtBaseSQLContext* c = GetContext();
    // Reads the answers that RAlias recorded, so it must be called after the source's other tokens
    // have been taken. It leaves Alias untouched if none was written.
    auto setAlias = [&](TSQLFromSource& source) {
        bool asWritten = false;
        if (auto alias = BAlias(asWritten)) {
            auto a = Make<TSQLAliasObjectAlias>(c);
            a->Name.Set(std::move(alias));
            a->AsWritten = asWritten ? 1 : 0;
            source.Alias.Set(std::move(a));
        }
    };
    switch (TakeAlternative(3)) {
        case 0: {
            auto object = Make<TSQLFromObject>(c);
            auto name = Make<TSQLDatabaseObject>(c);
            name->AddPart(BuildIdentifier());
            while (LoopAgain()) {
                TakeToken(tsDot);
                name->AddPart(BuildIdentifier());
            }
            object->SetName(std::move(name));
            setAlias(*object);
            return object;
        }
        case 1: {
            TakeToken(tsLParen);
            auto query = Make<TSQLFromQuery>(c);
            query->Statement.Set(BSubStatement());
            TakeToken(tsRParen);
            setAlias(*query);
            return query;
        }
        default: {
            TakeToken(tsLParen);
            auto group = TSQLFromGroup::Create(c);
            // Recursion with a new group keeps bracketed joins nested, while joins outside the
            // brackets go on in the caller's group.
            BTableRefInto(*group);
            TakeToken(tsRParen);
            return group;
        }
    }
}

Node TestSelectParser::BuildFromSource() { return BPrimarySource(); }

void TestSelectParser::RExprList(L& l) {
    RExpr(l);
    Loop(l, tsComma, [this](L& l) {
        Expect(l, tsComma);
        RExpr(l);
    });
}

// The list has at least one item; a caller that permits none, such as a function call, puts an
// option in front. The node is returned as its base type, and callers that need the items cast it
// back to TSQLExpressionsList.
Node TestSelectParser::BExprList() {
    auto list = Make<TSQLExpressionsList>(GetContext());
    list->Add(BExpr());
    while (LoopAgain()) {
        TakeToken(tsComma);
        list->Add(BExpr());
    }
    return list;
}

// ---- conditions

void TestSelectParser::RCond(L& l) {
    Sequence(l, {[this](L& l) { RAnd(l); }});
    Loop(l, tsOr, [this](L& l) {
        Expect(l, tsOr);
        RAnd(l);
    });
}

Node TestSelectParser::BCond() {
    // An Or node is made only for two or more operands; a lone operand is returned as it is. Each
    // LoopAgain answer may be read once, so the first is used by the if and the rest by the do
    // loop. For a or b or c the answers are true, true, false, and the chain gets three items.
    Node first = BAnd();
    if (!LoopAgain()) return first;
    auto chain = Make<TSQLExpressionOr>(GetContext());
    chain->Add(std::move(first));
    do {
        TakeToken(tsOr);
        chain->Add(BAnd());
    } while (LoopAgain());
    return chain;
}

void TestSelectParser::RAnd(L& l) {
    RNot(l);
    Loop(l, tsAnd, [this](L& l) {
        Expect(l, tsAnd);
        RNot(l);
    });
}

Node TestSelectParser::BAnd() {
    // Same shape as BCond, one level deeper. In a and b or c this returns the And of a and b,
    // which becomes the first item of the Or.
    Node first = BNot();
    if (!LoopAgain()) return first;
    auto chain = Make<TSQLExpressionAnd>(GetContext());
    chain->Add(std::move(first));
    do {
        TakeToken(tsAnd);
        chain->Add(BNot());
    } while (LoopAgain());
    return chain;
}

void TestSelectParser::RNot(L& l) {
    Alternatives(l, {{tsNot,
                      [this](L& l) {
                          // NOT LIKE, NOT IN and NOT BETWEEN are predicates without a left operand.
                          Lookahead2NotInSet(l, TvtKinds{tsLike, tsIn, tsBetween});
                          // The rule calls itself, so not not a passes and gives two nested nodes.
                          // NOT stands above the predicate: not a = 1 negates the whole
                          // comparison.
                          Nest(l, [this](L& l) {
                              Expect(l, tsNot);
                              RNot(l);
                          });
                      }},
                     {TvtFirst::Any(), [this](L& l) { RPredicate(l); }}});
}

Node TestSelectParser::BNot() {
    if (TakeAlternative(2) == 1) return BPredicate();
    TakeToken(tsNot);
    return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionNot>(GetContext(), BNot());
}

void TestSelectParser::RPredicate(L& l) {
    // With FullExpressions on, the left operand is required and no alternative is recorded. With
    // it off, the second branch below also lets a criterion such as > 5 or in (1, 2) stand without
    // one.
    if (FullExpressions) {
        RExpr(l);
        Option(l, kTailStart, [this](L& l) { RTail(l); });
        return;
    }
    Alternatives(l, {{TvtFirst::Any(),
                      [this](L& l) {
                          RExpr(l);
                          Option(l, kTailStart, [this](L& l) { RTail(l); });
                      }},
                     {kTailStart, [this](L& l) { RTail(l); }}});
}

Node TestSelectParser::BPredicate() {
    // TakeAlternative may be asked only if FullExpressions is off, because RPredicate records no
    // choice otherwise; the short circuit sees to that. The null tells BTail that there is no left
    // operand.
    if (!FullExpressions && TakeAlternative(2) == 1) return BTail(nullptr);
    Node e = BExpr();
    if (TakeOption()) return BTail(std::move(e));
    return e;
}

void TestSelectParser::RTail(L& l) {
    // Three of the five branches can begin with NOT, so in those the keyword behind it chooses.
    // The order of the entries is the case order in BTail.
    Alternatives(l, {{kCompareSet,
                      [this](L& l) {
                          ExpectOneOf(l, kCompare);
                          RExpr(l);
                      }},
                     {tsIs,
                      [this](L& l) {
                          Expect(l, tsIs);
                          Option(l, tsNot, [this](L& l) { Expect(l, tsNot); });
                          Expect(l, tsNull);
                      }},
                     {{tsNot, tsLike},
                      [this](L& l) {
                          Option(l, tsNot, [this](L& l) { Expect(l, tsNot); });
                          Expect(l, tsLike);
                          RExpr(l);
                          Option(l, tsEscape, [this](L& l) {
                              Expect(l, tsEscape);
                              RExpr(l);
                          });
                      }},
                     {{tsNot, tsBetween},
                      [this](L& l) {
                          Option(l, tsNot, [this](L& l) { Expect(l, tsNot); });
                          Expect(l, tsBetween);
                          // The bounds are expressions and not conditions, so the AND between them
                          // cannot be taken by the And rule. In x between 1 and 2 and y the first
                          // AND separates the bounds and the second joins the predicate with y.
                          RExpr(l);
                          Expect(l, tsAnd);
                          RExpr(l);
                      }},
                     {{tsNot, tsIn}, [this](L& l) {
                          Option(l, tsNot, [this](L& l) { Expect(l, tsNot); });
                          Expect(l, tsIn);
                          Expect(l, tsLParen);
                          // A bracket can open a nested query or a bracketed value, as in ((1),
                          // 2), so tsLParen leads to both branches and later tokens decide. An
                          // empty in () fits neither, as both need content.
                          Alternatives(l, {{{tsSelect, tsWith, tsLParen}, [this](L& l) { RStatement(l); }},
                                           {TvtFirst::Any(), [this](L& l) { RExprList(l); }}});
                          Expect(l, tsRParen);
                      }}});
}

// Takes over the left operand and moves it into the one node that the chosen branch creates. It is
// null for a criterion without a left side and is passed on like that.
Node TestSelectParser::BTail(Node left) {
    TvtBaseSQLContext* c = GetContext();
    // Reads one option answer and takes NOT if it is there. It must be called exactly where RTail
    // has its option: after IS in that branch, before the keyword in the other three.
    auto negated = [&] {
        if (!TakeOption()) return false;
        TakeToken(tsNot);
        return true;
    };
    switch (TakeAlternative(5)) {
        case 0: {
            // op is a reference to the token, so the operator node is made from it first, in a
            // separate statement, before BExpr takes further tokens.
            const TvtToken& op = TakeOneOf(kCompare);
            auto opNode = TSQLOperator::CreateWithText(c, CompareText(op.Kind, op.Text));
            return TSQLExpressionOperatorBinary::CreateWith(c, std::move(left), std::move(opNode), BExpr());
        }
        case 1: {
            TakeToken(tsIs);
            const bool neg = negated();
            TakeToken(tsNull);
            auto n = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionIsNull>(c, std::move(left));
            n->Negated = neg;
            return n;
        }
        case 2: {
            const bool neg = negated();
            TakeToken(tsLike);
            auto n = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionLikeTemplate>(c, std::move(left));
            n->Negated = neg;
            n->Pattern.Set(BExpr());
            if (TakeOption()) {
                TakeToken(tsEscape);
                n->Escape.Set(BExpr());
            }
            return n;
        }
        case 3: {
            const bool neg = negated();
            TakeToken(tsBetween);
            auto n = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBetween>(c, std::move(left));
            n->Negated = neg;
            // Low has to be built before AND is taken, and High after it, since the tokens are
            // consumed in source order.
            n->Low.Set(BExpr());
            TakeToken(tsAnd);
            n->High.Set(BExpr());
            return n;
        }
        default: {
            const bool neg = negated();
            TakeToken(tsIn);
            TakeToken(tsLParen);
            // Holds either kind of node so that both branches share the closing bracket taken
            // below.
            Node result;
            if (TakeAlternative(2) == 0) {
                auto n = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionInSubQuery>(c, std::move(left));
                n->Negated = neg;
                n->SubQuery.Set(BSubStatement());
                result = std::move(n);
            } else {
                auto n = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionInSet>(c, std::move(left));
                n->Negated = neg;
                Node list = BExprList();
                n->Values.Set(std::unique_ptr<TSQLExpressionsList>(static_cast<TSQLExpressionsList*>(list.release())));
                result = std::move(n);
            }
            TakeToken(tsRParen);
            return result;
        }
    }
}

// ---- expressions

void TestSelectParser::RExpr(L& l) {
    // +, - and || share one level, below the comparisons and above *, / and %.
    Sequence(l, {[this](L& l) { RTerm(l); }});
    Loop(l, {tsPlus, tsMinus, tsConcat}, [this](L& l) {
        ExpectOneOf(l, {tsPlus, tsMinus, tsConcat});
        RTerm(l);
    });
}

// Makes the tree lean to the left by using the result so far as the next left operand: a - b - c
// becomes (a - b) - c. With no operator the term is returned without a wrapper.
Node TestSelectParser::BExpr() {
    TvtBaseSQLContext* c = GetContext();
    Node left = BTerm();
    while (LoopAgain()) {
        // The operator is taken and copied before the call below. C++ does not fix the order of
        // argument evaluation, and this way BTerm is the only argument that consumes tokens.
        const std::string op = TakeOneOf({tsPlus, tsMinus, tsConcat}).Text;
        left = TSQLExpressionOperatorBinary::CreateWith(c, std::move(left), TSQLOperator::CreateWithText(c, op), BTerm());
    }
    return left;
}

void TestSelectParser::RTerm(L& l) {
    RUnary(l);
    Loop(l, {tsStar, tsSlash, tsPercent}, [this](L& l) {
        ExpectOneOf(l, {tsStar, tsSlash, tsPercent});
        RUnary(l);
    });
}

// Works like BExpr one level deeper. In a + b * c this returns b * c as one node, which BExpr then
// uses as the right operand of +.
Node TestSelectParser::BTerm() {
    TvtBaseSQLContext* c = GetContext();
    Node left = BUnary();
    while (LoopAgain()) {
        const std::string op = TakeOneOf({tsStar, tsSlash, tsPercent}).Text;
        left = TSQLExpressionOperatorBinary::CreateWith(c, std::move(left), TSQLOperator::CreateWithText(c, op), BUnary());
    }
    return left;
}

void TestSelectParser::RUnary(L& l) {
    // A sign binds tighter than *, so -a * b is (-a) * b. The operand is again a unary rule, so
    // signs can be stacked.
    Alternatives(l, {{{tsMinus, tsPlus},
                      [this](L& l) {
                          Nest(l, [this](L& l) {
                              ExpectOneOf(l, {tsMinus, tsPlus});
                              RUnary(l);
                          });
                      }},
                     {TvtFirst::Any(), [this](L& l) { RPrimary(l); }}});
}

Node TestSelectParser::BUnary() {
    if (TakeAlternative(2) == 1) return BPrimary();
    // The text is copied because the recursive BUnary call takes more tokens before the node is
    // complete.
    const std::string op = TakeOneOf({tsMinus, tsPlus}).Text;
    return TSQLExpressionOperator::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(GetContext(), BUnary(), op);
}

// The eleven entries stand in the case order of BPrimary. Two of them start with a bracket and two
// with a name, so those pairs are told apart by the tokens that follow.
void TestSelectParser::RPrimary(L& l) {
    Alternatives(
        l, {{tsNumber, [this](L& l) { Expect(l, tsNumber); }},
            {tsString, [this](L& l) { Expect(l, tsString); }},
            {{tsNull, tsTrue, tsFalse}, [this](L& l) { ExpectOneOf(l, {tsNull, tsTrue, tsFalse}); }},
            {tsParam, [this](L& l) { Expect(l, tsParam); }},
            {tsCase,
             [this](L& l) {
                 Nest(l, [this](L& l) {
                     Expect(l, tsCase);
                     // WHEN cannot start an expression, so case when a > 1 then b end skips this
                     // option, while case x when 1 then b end takes x as the operand. Both forms
                     // then use the same branch rule, because a lone 1 is also a valid condition.
                     Option(l, TvtFirst::Any(), [this](L& l) { RExpr(l); });
                     auto branch = [this](L& l) {
                         Expect(l, tsWhen);
                         RCond(l);
                         Expect(l, tsThen);
                         RExpr(l);
                     };
                     Sequence(l, {branch});
                     Loop(l, tsWhen, [this, branch](L& l) { Sequence(l, {branch}); });
                     Option(l, tsElse, [this](L& l) {
                         Expect(l, tsElse);
                         RExpr(l);
                     });
                     Expect(l, tsEnd);
                 });
             }},
            {tsCast,
             [this](L& l) {
                 Expect(l, tsCast);
                 Expect(l, tsLParen);
                 RExpr(l);
                 Expect(l, tsAs);
                 // A type is one unquoted word with one or two optional numbers, such as
                 // varchar(20) or numeric(10, 2).
                 Expect(l, tsIdent);
                 Option(l, tsLParen, [this](L& l) {
                     Expect(l, tsLParen);
                     Expect(l, tsNumber);
                     Option(l, tsComma, [this](L& l) {
                         Expect(l, tsComma);
                         Expect(l, tsNumber);
                     });
                     Expect(l, tsRParen);
                 });
                 Expect(l, tsRParen);
             }},
            {tsExists,
             [this](L& l) {
                 Expect(l, tsExists);
                 Expect(l, tsLParen);
                 RStatement(l);
                 Expect(l, tsRParen);
             }},
            {tsLParen,
             [this](L& l) {
                 Expect(l, tsLParen);
                 // Only a SELECT directly behind the bracket enters this branch. In ((select 1))
                 // the outer pair therefore becomes a Brackets node from the next entry, and the
                 // inner pair becomes the subquery.
                 Lookahead(l, tsSelect);
                 RStatement(l);
                 Expect(l, tsRParen);
             }},
            {tsLParen,
             [this](L& l) {
                 Expect(l, tsLParen);
                 RCond(l);
                 Expect(l, tsRParen);
             }},
            {kIdentStartSet,
             [this](L& l) {
                 // The bracket after the name makes it a call; without one, the last entry takes
                 // the same name as a column.
                 RecognizeQualifiedName(l);
                 Expect(l, tsLParen);
                 Alternatives(l, {{tsStar, [this](L& l) { Expect(l, tsStar); }},
                                  {TvtFirst::Any(), [this](L& l) {
                                       // The quantifier and the arguments are separate options, so
                                       // now() passes with neither, and BPrimary must read both
                                       // answers.
                                       Option(l, {tsDistinct, tsAll, tsUnique},
                                              [this](L& l) { ExpectOneOf(l, {tsDistinct, tsAll, tsUnique}); });
                                       Option(l, TvtFirst::Any(), [this](L& l) { RExprList(l); });
                                   }}});
                 Expect(l, tsRParen);
             }},
            {kIdentStartSet, [this](L& l) { RecognizeQualifiedName(l); }}});
}

Node TestSelectParser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(11)) {
        case 0: {
            auto k = Make<TSQLExpressionConstant>(c);
            k->AddNumber(TakeToken(tsNumber).Text);
            return k;
        }
        case 1: {
            auto k = Make<TSQLExpressionConstant>(c);
            k->AddString(TakeToken(tsString).Text);
            return k;
        }
        case 2: {
            const int kind = TakeOneOf({tsNull, tsTrue, tsFalse}).Kind;
            auto k = Make<TSQLExpressionConstant>(c);
            k->AddKeyword(kind == tsNull ? "Null" : kind == tsTrue ? "True" : "False");
            return k;
        }
        case 3: {
            const TvtToken& t = TakeToken(tsParam);
            auto p = TSQLExpressionParameter::Create(c);
            p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, ":"));
            // Drops the leading colon, which is stored on its own as Prefix: :id gives the prefix
            // : and the name id. The scanner accepts a parameter only with a character after the
            // colon, so the name is not empty.
            p->Name.Set(TastTokenIdentifier::CreateWith(c, false, t.Text.substr(1)));
            return p;
        }
        case 4: {
            TakeToken(tsCase);
            auto k = Make<TSQLExpressionCaseFunction>(c);
            if (TakeOption()) k->CaseOperand.Set(BExpr());
            auto branch = [&] {
                TakeToken(tsWhen);
                // The condition is kept in a local because THEN must be taken before the result
                // expression is built.
                Node when = BCond();
                TakeToken(tsThen);
                k->AddBranch(std::move(when), BExpr());
            };
            branch();
            while (LoopAgain()) branch();
            if (TakeOption()) {
                TakeToken(tsElse);
                k->ElseValue.Set(BExpr());
            }
            TakeToken(tsEnd);
            return k;
        }
        case 5: {
            TakeToken(tsCast);
            TakeToken(tsLParen);
            auto cast = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionCast>(c, BExpr());
            TakeToken(tsAs);
            auto type = Make<TSQLTypeStandard>(c);
            // The type is stored as a list of tokens: numeric(10, 2) gives the word, a bracket,
            // 10, a comma, a space, 2 and a bracket. The option for the second number is asked
            // only inside the brackets.
            TastNodeWithList& tokens = type->EnsureTokens();
            tokens.AddKeyword(TakeToken(tsIdent).Text);
            if (TakeOption()) {
                TakeToken(tsLParen);
                tokens.AddSymbol("(");
                tokens.AddNumber(TakeToken(tsNumber).Text);
                if (TakeOption()) {
                    TakeToken(tsComma);
                    tokens.AddSymbol(",");
                    tokens.AddSpace(3);
                    tokens.AddNumber(TakeToken(tsNumber).Text);
                }
                TakeToken(tsRParen);
                tokens.AddSymbol(")");
            }
            cast->TargetType.Set(std::move(type));
            TakeToken(tsRParen);
            return cast;
        }
        case 6: {
            TakeToken(tsExists);
            TakeToken(tsLParen);
            auto e = Make<TSQLExpressionExists>(c);
            e->SubQuery.Set(BSubStatement());
            TakeToken(tsRParen);
            return e;
        }
        case 7: {
            TakeToken(tsLParen);
            auto e = Make<TSQLExpressionSelect>(c);
            e->SubQuery.Set(BSubStatement());
            TakeToken(tsRParen);
            return e;
        }
        case 8: {
            TakeToken(tsLParen);
            // The brackets stay in the tree as a node of their own, so the written grouping is
            // kept.
            auto b = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, BCond());
            TakeToken(tsRParen);
            return b;
        }
        case 9: {
            std::unique_ptr<TSQLQualifiedName> name = BuildQualifiedName();
            TakeToken(tsLParen);
            Node args;
            // Local code: 0 none, 1 DISTINCT, 2 ALL, 3 UNIQUE. It is mapped to the enums of the
            // aggregate or function node once the kind of call is known.
            int quantifier = 0;
            bool star = false;
            if (TakeAlternative(2) == 0) {
                TakeToken(tsStar);
                star = true;
            } else {
                if (TakeOption()) {
                    const int q = TakeOneOf({tsDistinct, tsAll, tsUnique}).Kind;
                    quantifier = q == tsDistinct ? 1 : q == tsAll ? 2 : 3;
                }
                if (TakeOption()) args = BExprList();
            }
            TakeToken(tsRParen);
            // The context decides whether the name is an aggregate; without a context the call
            // becomes a plain function. The name is normalized before it is moved into the node,
            // since name is null after the move.
            if (c && (c->IsAggregateFunction(*name) || c->IsExtraAggregateFunction(*name) ||
                      c->IsCountLikeAggregate(*name))) {
                c->NormalizeAggregateName(*name);
                auto agg = Make<TSQLExpressionAggregate>(c);
                agg->Name.Set(std::move(name));
                // ALL has no mode of its own here, so codes 0 and 2 both give amNone. For count(*)
                // the Argument is not set.
                agg->Mode = quantifier == 1   ? TSQLExpressionAggregate::amDistinct
                            : quantifier == 3 ? TSQLExpressionAggregate::amUnique
                                              : TSQLExpressionAggregate::amNone;
                if (!star) agg->Argument.Set(std::move(args));
                return agg;
            }
            auto f = Make<TSQLExpressionFunction>(c);
            f->Name.Set(std::move(name));
            f->Quantifier = quantifier == 1   ? TSQLExpressionFunction::fqDistinct
                            : quantifier == 2 ? TSQLExpressionFunction::fqAll
                                              : TSQLExpressionFunction::fqNone;
            // The arguments move from the parsed list to the node's own one, front first, so f(a,
            // b) keeps its order. For f() args is null and nothing is added.
            TastNodeWithList& list = f->EnsureArguments();
            if (args) {
                auto* src = static_cast<TSQLExpressionsList*>(args.get());
                while (src->GetCount() > 0) list.Add(src->Extract(0));
            }
            return f;
        }
        default: {
            // Reads the name parts here and not through BuildQualifiedName, because the column
            // node needs a TSQLObjectColumn. The recorded loop is the same one.
            auto column = Make<TSQLObjectColumn>(c);
            column->AddPart(BuildIdentifier());
            while (LoopAgain()) {
                TakeToken(tsDot);
                column->AddPart(BuildIdentifier());
            }
            auto e = Make<TSQLExpressionColumn>(c);
            e->Column.Set(std::move(column));
            return e;
        }
    }
}

// ---- provider

std::unique_ptr<TvtBaseScanner> TestSelectSyntaxProvider::NewScanner() const {
    return TvtBaseScanner::Create<TestSelectScanner>();
}

std::unique_ptr<TvtBaseParser> TestSelectSyntaxProvider::NewParser(TvtBaseScanner& scanner,
                                                                   TvtBaseSQLContext* context) const {
    // The parser works on the caller's scanner and does not take ownership of it.
    return std::make_unique<TestSelectParser>(scanner, context);
}

// Assigns the list, so whatever the caller had in it is replaced. Union All is an entry of its own
// here, while in the tree it is the operator Union with the All flag set.
void TestSelectSyntaxProvider::GetSetOperators(std::vector<std::string>& list) const {
    list = {"Union", "Union All", "Except", "Intersect"};
}
