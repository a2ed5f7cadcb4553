/*
 * Reads the SELECT language of InterBase and Firebird in two passes over the same tokens. The R
 * methods recognize: they state which options, loops and alternatives the text may take. The B
 * methods then walk the same rules, ask for those decisions again with TakeOption, LoopAgain and
 * TakeAlternative, take the tokens and build the tree. An R method and its B method must therefore
 * ask in the same order and with the same number of alternatives, and a change to one needs its
 * match in the other. The token sets built first steer both passes and the shared base parser.
 */
#include "querybuilder/dialects/interbase/IBGrammar.h"

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"

namespace interbase {

// The sets are copied by value, so the order of these statements matters: a kind added to Name
// after PrimaryStart was copied from it would be missing where a primary may start. The Firebird
// kinds therefore enter Name and Literal first.
TGrammarSets::TGrammarSets(const TGrammarKinds& k, bool firebird) {
    Name = {k.Identifier, k.QuotedIdentifier, k.AVG, k.SUM, k.COUNT, k.MAX, k.MIN, k.TRUE_, k.FALSE_};
    Literal = {k.Integer, k.Real, k.NULL_, k.String, k.HexNumber, k.USER, k.RDB_DB_KEY};
    if (firebird) {
        // In Firebird IIF can still be a plain name and also opens a construct of its own, so the
        // name rules and the IIF rule can start at the same token.
        Name.Add(k.IIF);
        Literal.Add(k.HexString).Add(k.CURRENT_DATE).Add(k.CURRENT_TIME).Add(k.CURRENT_TIMESTAMP);
    }
    LiteralStart = Literal;
    PrimaryStart = Name;
    PrimaryStart.Add(Literal).Add(k.CAST).Add(k.LParen).Add(k.Question).Add(k.Colon);
    if (firebird) {
        // DATE may start a literal but is no member of Literal, because it is not a whole literal
        // by itself: a string has to follow, and RPrimary reads the pair in a separate branch.
        LiteralStart.Add(k.DATE);
        // The sets know the dialect but not the server version, so CASE is entered for any
        // Firebird; RPrimary checks the version when it runs.
        for (int kind : {k.DATE, k.CASE, k.IIF, k.EXTRACT, k.SUBSTRING, k.At}) PrimaryStart.Add(kind);
    }
    PrefixOperator = {k.Minus, k.Plus, k.Tilde};
    AdditiveOperator = {k.Plus, k.Minus, k.Concat};
    MultiplicativeOperator = {k.Star, k.Slash};
    ExpressionStart = PrimaryStart;
    // A sign opens an expression but not a primary. FIRST and SKIP are read with RPrimary, so they
    // take "(-1)" but not a bare "-1".
    ExpressionStart.Add(PrefixOperator);
    Comparison = {k.Eq, k.Lt, k.Gt, k.Le, k.Ge, k.BangLt, k.BangGt, k.Ne, k.BangEq};
    PredicateOperator = Comparison;
    for (int kind : {k.IS, k.LIKE, k.NOT, k.BETWEEN, k.IN, k.CONTAINING, k.STARTING}) PredicateOperator.Add(kind);
    if (firebird) PredicateOperator.Add(k.SIMILAR);
    ConditionStart = ExpressionStart;
    ConditionStart.Add(PredicateOperator).Add(k.EXISTS).Add(k.SINGULAR);
    SelectItemStart = ExpressionStart;
    SelectItemStart.Add(k.Star);
    // A select item may be renamed with a string, as in "a 'x'"; a table may not, which is why
    // ObjectAliasStart below leaves String out.
    ItemAliasStart = Name;
    ItemAliasStart.Add(k.String).Add(k.AS);
    ObjectAliasStart = Name;
    ObjectAliasStart.Add(k.AS);
    FromSourceStart = Name;
    if (firebird) FromSourceStart.Add(k.LParen);
    JoinStart = {k.Comma, k.INNER, k.LEFT, k.RIGHT, k.FULL, k.JOIN};
    // The closing bracket belongs here so that a call without arguments, "f()", still enters the
    // argument branch of RFunctionCall, which then reads an empty list.
    ArgumentStart = ExpressionStart;
    ArgumentStart.Add(k.ALL).Add(k.DISTINCT).Add(k.RParen);
    // RDataType splits these fifteen words into four groups without overlap. A new type word needs
    // a place here, in one of those groups and in BDataType.
    TypeWord = {k.SMALLINT, k.INTEGER, k.FLOAT,    k.DOUBLE, k.DATE,      k.TIME,     k.TIMESTAMP, k.BLOB,
                k.NCHAR,    k.VARCHAR, k.NATIONAL, k.CHAR,   k.CHARACTER, k.DECIMAL, k.NUMERIC};
    // The set gets no members for InterBase, whose EXTRACT branch in RPrimary is switched off.
    if (firebird)
        ExtractField = {k.YEAR, k.MONTH, k.DAY, k.HOUR, k.MINUTE, k.SECOND, k.TIMEZONE_HOUR, k.TIMEZONE_MINUTE};

    // Standard is what the parser's constructor hands to TvtStandardParser, so the shared rules
    // see this grammar through these kinds and sets. Cross, Dec, Bit and Zone have no kind here
    // and get -1.
    TvtStandardKinds& s = Standard;
    s.LParen = k.LParen, s.RParen = k.RParen, s.Comma = k.Comma, s.Eq = k.Eq, s.Question = k.Question,
    s.Colon = k.Colon, s.Integer = k.Integer;
    s.All = k.ALL, s.And = k.AND, s.Any = k.ANY, s.As = k.AS, s.Between = k.BETWEEN, s.By = k.BY, s.Case = k.CASE,
    s.Cross = -1, s.Else = k.ELSE, s.End = k.END, s.Escape = k.ESCAPE, s.Exists = k.EXISTS, s.False = k.FALSE_,
    s.Full = k.FULL, s.Group = k.GROUP, s.In = k.IN, s.Inner = k.INNER, s.Is = k.IS, s.Join = k.JOIN,
    s.Left = k.LEFT, s.Like = k.LIKE, s.Not = k.NOT, s.Null = k.NULL_, s.On = k.ON, s.Or = k.OR, s.Order = k.ORDER,
    s.Outer = k.OUTER, s.Right = k.RIGHT, s.Select = k.SELECT, s.Some = k.SOME, s.Then = k.THEN, s.True = k.TRUE_,
    s.When = k.WHEN;
    s.Char = k.CHAR, s.Character = k.CHARACTER, s.Dec = -1, s.Decimal = k.DECIMAL, s.Double = k.DOUBLE,
    s.Float = k.FLOAT, s.National = k.NATIONAL, s.NChar = k.NCHAR, s.Numeric = k.NUMERIC, s.Precision = k.PRECISION,
    s.Time = k.TIME, s.Timestamp = k.TIMESTAMP, s.Varchar = k.VARCHAR, s.Varying = k.VARYING, s.Bit = -1,
    s.With = k.WITH, s.Zone = -1;
    s.SetOperators = {k.UNION};
    s.Comparisons = {k.Eq, k.Lt, k.Gt, k.Le, k.Ge, k.BangLt, k.BangGt, k.Ne, k.BangEq};
    // These are copies of the finished sets above; a kind added to Name or ExpressionStart below
    // this point would not reach the shared rules.
    s.IdentifierStart = Name;
    s.ValueStart = ExpressionStart;
    s.TableSourceStart = FromSourceStart;
    // Complete runs once the plain kinds are filled in. The assignments after it replace whatever
    // those fields hold by then, so moving them above the call could lose them.
    s.Complete();
    // A query nests only where a SELECT opens it; the predicates are the
    // grammar's own set, with SINGULAR and the tails below.
    s.QueryStart = {k.SELECT};
    s.PredicateOperator = PredicateOperator;
    s.PredicateStart = ConditionStart;
    s.ConditionStart = ConditionStart;
    s.JoinStart = JoinStart;
    s.BareJoinAsTyped = true;
    // These two sets go with ROtherPredicate and ROtherPredicateTail. SIMILAR is entered for any
    // Firebird, and the tail rule itself asks for version 25.
    s.OtherPredicateStart = {k.SINGULAR};
    s.OtherPredicateTailStart = {k.NOT, k.CONTAINING, k.STARTING};
    if (firebird) s.OtherPredicateTailStart.Add(k.IS).Add(k.SIMILAR);
}

}  // namespace interbase

using namespace interbase;

namespace {

using L = TvtWayPointsList;
using Node = std::unique_ptr<TastNode>;

template <class T>
std::unique_ptr<T> Make(TvtBaseSQLContext* c) {
    return TastNodeBase::New<T>(c);
}

// The cast is not checked, so the caller must know the node's real type, as with BWithClause,
// which creates a TSQLWithClause. Ownership passes from the old pointer to the new one.
template <class T>
std::unique_ptr<T> Downcast(Node node) {
    return std::unique_ptr<T>(static_cast<T*>(node.release()));
}

}  // namespace

// The sets must have been built with the same firebird value that is passed here. The sets say
// which tokens may start a rule and firebird_ says which branches are open, so a mismatch would
// send a token such as EXTRACT into RPrimary with no branch to read it.
TIBFamilyParser::TIBFamilyParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context, const TGrammarKinds& kinds,
                                 const TGrammarSets& sets, bool firebird)
    : TvtStandardParser(scanner, context, sets.Standard), K(kinds), S(sets), firebird_(firebird) {}

// ---- entries

void TIBFamilyParser::RecognizeSelectStatement(L& l) { RSelectStatement(l); }
// A Build entry relies on the decisions its Recognize entry has settled, so the two are used as a
// pair, for the same text and the same kind of fragment.
Node TIBFamilyParser::BuildSelectStatement() { return BSelectStatement(); }
// An object name is one identifier.
void TIBFamilyParser::RecognizeQualifiedName(L& l) { RIdentifier(l); }
std::unique_ptr<TSQLQualifiedName> TIBFamilyParser::BuildQualifiedName() { return BObjectName(); }
void TIBFamilyParser::RecognizeExpression(L& l) { RValue(l); }
Node TIBFamilyParser::BuildExpression() { return BValue(); }
void TIBFamilyParser::RecognizeSelectItem(L& l) { RSelectItem(l); }
Node TIBFamilyParser::BuildSelectItem() { return BSelectItem(); }
void TIBFamilyParser::RecognizeCondition(L& l) { RCondition(l); }
Node TIBFamilyParser::BuildCondition() { return BCondition(); }
void TIBFamilyParser::RecognizeFromSource(L& l) { RTableSource(l); }
Node TIBFamilyParser::BuildFromSource() { return BTableSource(); }
void TIBFamilyParser::RecognizeIdentifier(L& l) { RIdentifier(l); }

// ident | quotedIdent | AVG | SUM | COUNT | MAX | MIN | TRUE | FALSE (| IIF)
void TIBFamilyParser::RIdentifier(L& l) { ExpectInSet(l, S.Name); }

// Words such as SUM or TRUE are in S.Name too and become ordinary unquoted identifiers with the
// text as typed. A quoted name loses its marks but keeps the flag, which tells "Order" in quotes
// from the bare word.
std::unique_ptr<TastTokenIdentifier> TIBFamilyParser::BuildIdentifier() {
    const TvtToken& t = TakeTokenInSet(S.Name);
    if (t.Kind == K.QuotedIdentifier)
        return TastTokenIdentifier::CreateWith(GetContext(), true, UnquoteIdentifierText(t.Text, "\"", "\""));
    return TastTokenIdentifier::CreateWith(GetContext(), false, t.Text);
}

std::unique_ptr<TSQLDatabaseObject> TIBFamilyParser::BObjectName() {
    auto name = Make<TSQLDatabaseObject>(GetContext());
    name->AddPart(BuildIdentifier());
    return name;
}

// ---- statements

// [ WithClause ] QueryExpression [ ORDER BY ... ] [ FOR UPDATE ... ] [ ';' ]
void TIBFamilyParser::RSelectStatement(L& l) {
    // The option is stated for InterBase too, with a set that no token starts. BSelectStatement
    // asks for it in both dialects, and leaving it out would make that question read the answer
    // meant for ORDER BY.
    Option(l, firebird_ ? TvtFirst(K.WITH) : TvtFirst(S.None), [this](L& l) { RWithClause(l); });
    // The chain ends before ORDER BY, which therefore belongs to the whole statement: in "select a
    // from t union select b from u order by 1" it sorts the union, not its second member.
    RUnionChain(l);
    Option(l, K.ORDER, [this](L& l) { ROrderByClause(l); });
    Option(l, K.FOR, [this](L& l) { RForUpdateClause(l); });
    Option(l, K.Semicolon, [this](L& l) { Expect(l, K.Semicolon); });
}

Node TIBFamilyParser::BSelectStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    if (TakeOption()) st->WithClause.Set(Downcast<TSQLWithClause>(BWithClause()));
    BUnionChain(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    // The clause is created by NewForUpdateClause and stored by SetForUpdate, so this code needs
    // to know it only as a list of nodes.
    if (TakeOption()) SetForUpdate(*st, BForUpdateClause());
    if (TakeOption()) TakeToken(K.Semicolon);
    return st;
}

// WITH [ RECURSIVE ] CommonTableExpression { ',' CommonTableExpression }
void TIBFamilyParser::RWithClause(L& l) {
    Expect(l, K.WITH);
    Option(l, K.RECURSIVE, [this](L& l) { Expect(l, K.RECURSIVE); });
    RCommonTableExpression(l);
    Loop(l, K.Comma, [this](L& l) {
        Expect(l, K.Comma);
        RCommonTableExpression(l);
    });
}

Node TIBFamilyParser::BWithClause() {
    auto with = Make<TSQLWithClause>(GetContext());
    TakeToken(K.WITH);
    if (TakeOption()) {
        TakeToken(K.RECURSIVE);
        // The word is stored in this one spelling, however it was typed.
        with->Modifier.Set(TastToken::CreateWithText<TastTokenKeyword>(GetContext(), "Recursive"));
    }
    with->Add(BCommonTableExpression());
    while (LoopAgain()) {
        TakeToken(K.Comma);
        with->Add(BCommonTableExpression());
    }
    return with;
}

// Identifier [ '(' AliasName { ',' AliasName } ')' ] AS '(' SubSelect ')'
void TIBFamilyParser::RCommonTableExpression(L& l) {
    RIdentifier(l);
    Option(l, K.LParen, [this](L& l) {
        Expect(l, K.LParen);
        RAliasName(l);
        Loop(l, K.Comma, [this](L& l) {
            Expect(l, K.Comma);
            RAliasName(l);
        });
        Expect(l, K.RParen);
    });
    Expect(l, K.AS);
    Expect(l, K.LParen);
    // The body may be a union with an ORDER BY of its own, but it cannot open with another WITH,
    // because RNestedQuery has no option for one.
    RNestedQuery(l);
    Expect(l, K.RParen);
}

Node TIBFamilyParser::BCommonTableExpression() {
    TvtBaseSQLContext* c = GetContext();
    auto item = Make<TSQLWithClauseItem>(c);
    item->Name.Set(BuildIdentifier());
    if (TakeOption()) {
        TakeToken(K.LParen);
        auto list = Make<TastAliasExpressionsList>(c);
        // The first round must not call LoopAgain: the recognizer read the first alias before its
        // loop, so no decision belongs to it. For "(a, b)" round one takes a, then LoopAgain
        // answers yes, the comma and b are taken, and the next LoopAgain answers no.
        for (bool first = true; first || LoopAgain(); first = false) {
            if (!first) TakeToken(K.Comma);
            auto alias = Make<TSQLAliasExpression>(c);
            BAliasNameInto(*alias);
            list->Add(std::move(alias));
        }
        TakeToken(K.RParen);
        item->ColumnAliases.Set(std::move(list));
    }
    TakeToken(K.AS);
    TakeToken(K.LParen);
    item->Statement.Set(BNestedQuery());
    TakeToken(K.RParen);
    return item;
}

// QuerySpecification { UNION [ ALL ] QuerySpecification }: a member is always
// a plain SELECT.
void TIBFamilyParser::RUnionChain(L& l) {
    RQuerySpecification(l);
    Loop(l, K.UNION, [this](L& l) {
        Expect(l, K.UNION);
        Option(l, K.ALL, [this](L& l) { Expect(l, K.ALL); });
        RQuerySpecification(l);
    });
}

void TIBFamilyParser::BUnionChain(TSQLSubQueryExpressions& chain) {
    chain.AddMember(BQuerySpecification());
    while (LoopAgain()) {
        // The operator is stored with the member on its right. In "select 1 union all select 2"
        // the first member gets none, and the second gets "union" as typed and All set. The text
        // is copied before the member's own tokens are taken.
        const std::string op = TakeToken(K.UNION).Text;
        const bool all = TakeOption();
        if (all) TakeToken(K.ALL);
        auto member = BQuerySpecification();
        member->SetOperator = op;
        member->All = all;
        chain.AddMember(std::move(member));
    }
}

// QueryExpression [ ORDER BY ... ]: a query in brackets.
void TIBFamilyParser::RNestedQuery(L& l) {
    // Shared by derived tables, WITH items and sub-queries in brackets. Unlike a full statement it
    // has no place for WITH, FOR UPDATE or a semicolon.
    RUnionChain(l);
    Option(l, K.ORDER, [this](L& l) { ROrderByClause(l); });
}

std::unique_ptr<TSQLSubSelectStatement> TIBFamilyParser::BNestedQuery() {
    auto st = Make<TSQLSubSelectStatement>(GetContext());
    BUnionChain(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    return st;
}

// SELECT [ TRANSACTION Identifier ] [ FIRST Primary [ SKIP Primary ] ] [ ALL | DISTINCT ]
// [ SelectItem { ',' SelectItem } ] [ FROM [ TableReference ] ] [ WHERE Condition ]
// [ GROUP BY Value { ',' Value } ] [ HAVING Condition ] [ PLAN ... ]
void TIBFamilyParser::RQuerySpecification(L& l) {
    Expect(l, K.SELECT);
    Option(l, K.TRANSACTION, [this](L& l) {
        Expect(l, K.TRANSACTION);
        RIdentifier(l);
    });
    // Reading a primary ends the count early: "first 10 - 1" gives FIRST 10 and the select item "-
    // 1", while "first (10 - 1)" gives a count of 9. The SKIP option sits inside this one, so SKIP
    // without FIRST is not accepted.
    Option(l, K.FIRST, [this](L& l) {
        Expect(l, K.FIRST);
        RPrimary(l);
        Option(l, K.SKIP, [this](L& l) {
            Expect(l, K.SKIP);
            RPrimary(l);
        });
    });
    // The first alternative takes no token and stands for "nothing written", which gives
    // BQuerySpecification the numbers 0 for none, 1 for ALL and 2 for DISTINCT. It also opens at
    // the word ALL, but that way soon ends, as no select item starts with ALL or DISTINCT.
    Alternatives(l, {{TvtFirst::Any(), [](L&) {}},
                     {K.ALL, [this](L& l) { Expect(l, K.ALL); }},
                     {K.DISTINCT, [this](L& l) { Expect(l, K.DISTINCT); }}});
    // The items are optional, so a query still being written, such as "select from t", can be
    // read.
    Option(l, S.SelectItemStart, [this](L& l) {
        RSelectItem(l);
        Loop(l, K.Comma, [this](L& l) {
            Expect(l, K.Comma);
            RSelectItem(l);
        });
    });
    Option(l, K.FROM, [this](L& l) {
        Expect(l, K.FROM);
        // The table after FROM is optional as well: "select a from" is accepted.
        Option(l, S.FromSourceStart, [this](L& l) { RTableReference(l); });
    });
    Option(l, K.WHERE, [this](L& l) {
        Expect(l, K.WHERE);
        RCondition(l);
    });
    Option(l, K.GROUP, [this](L& l) { RGroupByClause(l); });
    Option(l, K.HAVING, [this](L& l) {
        Expect(l, K.HAVING);
        RCondition(l);
    });
    Option(l, K.PLAN, [this](L& l) { RPlan(l); });
}

std::unique_ptr<TSQLSubQueryExpression> TIBFamilyParser::BQuerySpecification() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
    TakeToken(K.SELECT);
    // The transaction name, the FIRST/SKIP clause and the plan have no field that is set here on
    // the core's node. They wait in local variables until SetSelectParts takes them together at
    // the end.
    Node transaction;
    if (TakeOption()) {
        TakeToken(K.TRANSACTION);
        transaction = BuildIdentifier();
    }
    std::unique_ptr<TSQLSubQueryFirstSkipClause> firstSkip;
    if (TakeOption()) {
        TakeToken(K.FIRST);
        firstSkip = Make<TSQLSubQueryFirstSkipClause>(c);
        firstSkip->First.Set(BPrimary());
        if (TakeOption()) {
            TakeToken(K.SKIP);
            firstSkip->Skip.Set(BPrimary());
        }
    }
    // With nothing written SelectMode stays unset, so a typed ALL can still be told from no word
    // at all.
    switch (TakeAlternative(3)) {
        case 1:
            TakeToken(K.ALL);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeAll>(c));
            break;
        case 2:
            TakeToken(K.DISTINCT);
            q->SelectMode.Set(Make<TSQLSubQuerySelectModeDistinct>(c));
            break;
        default: break;
    }
    // The list is created before asking whether there are items, so SelectList is set even for a
    // SELECT without any.
    auto items = Make<TSQLSelectItems>(c);
    if (TakeOption()) {
        items->TastNodeWithList::Add(BSelectItem());
        while (LoopAgain()) {
            TakeToken(K.Comma);
            items->TastNodeWithList::Add(BSelectItem());
        }
    }
    q->SelectList.Set(std::move(items));
    if (TakeOption()) {
        // FROM without a table leaves an empty clause in the tree, which differs from a query
        // without FROM, where From stays unset.
        auto from = Make<TSQLFromClause>(c);
        TakeToken(K.FROM);
        if (TakeOption()) BTableReference(*from);
        q->From.Set(std::move(from));
    }
    if (TakeOption()) {
        TakeToken(K.WHERE);
        q->Where.Set(BCondition());
    }
    if (TakeOption()) q->GroupBy.Set(Downcast<TSQLGroupByList>(BGroupByClause()));
    if (TakeOption()) {
        TakeToken(K.HAVING);
        q->Having.Set(BCondition());
    }
    Node plan = TakeOption() ? BPlan() : nullptr;
    // The call is made even when the three parts are null, so SetSelectParts has to accept missing
    // ones.
    SetSelectParts(*q, std::move(transaction), std::move(firstSkip), std::move(plan));
    return q;
}

// '*' | ObjectName '.*' | Expression [ [ AS ] AliasName ]
void TIBFamilyParser::RSelectItem(L& l) {
    Alternatives(l, {{K.Star, [this](L& l) { Expect(l, K.Star); }},
                     {S.Name,
                      [this](L& l) {
                          // ".*" is one token, so a look at the second token settles this branch:
                          // "t.*" stays, "t.a" is dropped here and read as an expression.
                          Lookahead2(l, K.DotStar);
                          RIdentifier(l);
                          Expect(l, K.DotStar);
                      }},
                     {S.ExpressionStart, [this](L& l) {
                          RValue(l);
                          // Two options are nested: the outer one says that there is an alias, the
                          // inner one that AS was typed. "a as b" answers yes and yes, "a b" yes
                          // and no, and "a" just no.
                          Option(l, S.ItemAliasStart, [this](L& l) {
                              Option(l, K.AS, [this](L& l) { Expect(l, K.AS); });
                              RAliasName(l);
                          });
                      }}});
}

Node TIBFamilyParser::BSelectItem() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: TakeToken(K.Star); return Make<TSQLSelectItemAllColumns>(c);
        case 1: {
            auto item = Make<TSQLSelectItemAllTableColumns>(c);
            item->Object.Set(BObjectName());
            TakeToken(K.DotStar);
            return item;
        }
        default: {
            auto item = Make<TSQLSelectItemExpression>(c);
            item->Expression.Set(BValue());
            if (TakeOption()) {
                auto alias = Make<TSQLAliasExpressionAlias>(c);
                if (TakeOption()) {
                    TakeToken(K.AS);
                    // Set when the word AS stood in the text; otherwise the field keeps its
                    // default.
                    alias->AsWritten = 1;
                }
                BAliasNameInto(*alias);
                item->Alias.Set(std::move(alias));
            }
            return item;
        }
    }
}

// Identifier | string
void TIBFamilyParser::RAliasName(L& l) {
    Alternatives(l, {{S.Name, [this](L& l) { RIdentifier(l); }}, {K.String, [this](L& l) { Expect(l, K.String); }}});
}

void TIBFamilyParser::BAliasNameInto(TSQLAliasExpression& alias) {
    // An identifier is unquoted by BuildIdentifier, while a string alias is passed on with the
    // text of its token.
    if (TakeAlternative(2) == 0)
        alias.Name.Set(BuildIdentifier());
    else
        alias.Name.Set(TastToken::CreateWithText<TastTokenString>(GetContext(), TakeToken(K.String).Text));
}

// ORDER BY OrderByItem { ',' OrderByItem }
void TIBFamilyParser::ROrderByClause(L& l) {
    Expect(l, K.ORDER);
    Expect(l, K.BY);
    ROrderByItem(l);
    Loop(l, K.Comma, [this](L& l) {
        Expect(l, K.Comma);
        ROrderByItem(l);
    });
}

// Expression [ ASC | DESC ] [ NULLS ( FIRST | LAST ) ]
void TIBFamilyParser::ROrderByItem(L& l) {
    RValue(l);
    Option(l, {K.ASC, K.DESC}, [this](L& l) { ExpectOneOf(l, TvtKinds{K.ASC, K.DESC}); });
    // There is no test of dialect or version here: the grammar reads NULLS FIRST and NULLS LAST
    // for InterBase and for each Firebird version.
    Option(l, K.NULLS, [this](L& l) {
        Expect(l, K.NULLS);
        ExpectOneOf(l, TvtKinds{K.FIRST, K.LAST});
    });
}

std::unique_ptr<TSQLOrderByClause> TIBFamilyParser::BOrderByClause() {
    TvtBaseSQLContext* c = GetContext();
    auto order = Make<TSQLOrderByClause>(c);
    TakeToken(K.ORDER);
    for (bool first = true; first || LoopAgain(); first = false) {
        // BY is taken in the first round and a comma in the later ones, which lets one loop body
        // serve for "order by a desc, b": BY, a, descending, then the comma, b, ascending.
        TakeToken(first ? K.BY : K.Comma);
        Node expression = BValue();
        bool descending = false;
        // A typed ASC and no word at all both give false, so the tree does not remember a written
        // ASC.
        if (TakeOption()) descending = TakeOneOf(TvtKinds{K.ASC, K.DESC}).Kind == K.DESC;
        unsigned char nulls = TSQLOrderByItem::onNone;
        if (TakeOption()) {
            TakeToken(K.NULLS);
            nulls = TakeOneOf(TvtKinds{K.FIRST, K.LAST}).Kind == K.FIRST ? TSQLOrderByItem::onFirst
                                                                          : TSQLOrderByItem::onLast;
        }
        order->Add(TSQLOrderByItem::CreateWith(c, std::move(expression), descending, nulls));
    }
    return order;
}

// FOR UPDATE [ OF ColumnReference { ',' ColumnReference } ]
void TIBFamilyParser::RForUpdateClause(L& l) {
    Expect(l, K.FOR);
    Expect(l, K.UPDATE);
    Option(l, K.OF, [this](L& l) {
        Expect(l, K.OF);
        RColumnReference(l);
        Loop(l, K.Comma, [this](L& l) {
            Expect(l, K.Comma);
            RColumnReference(l);
        });
    });
}

std::unique_ptr<TastNodeWithList> TIBFamilyParser::BForUpdateClause() {
    std::unique_ptr<TastNodeWithList> clause = NewForUpdateClause();
    TakeToken(K.FOR);
    TakeToken(K.UPDATE);
    // "for update" without OF returns the clause with an empty list, so a clause that names no
    // columns is still a clause.
    if (TakeOption()) {
        for (bool first = true; first || LoopAgain(); first = false) {
            TakeToken(first ? K.OF : K.Comma);
            clause->Add(BColumnReference());
        }
    }
    return clause;
}

// '(' SubSelect ')' ObjectAlias (Firebird from version 20) | ObjectName '(' ArgumentList ')' [ ObjectAlias ]
// | ObjectName [ ObjectAlias ]
void TIBFamilyParser::RTableSource(L& l) {
    // A derived table needs version 20. When it is not allowed, its branch stays in the list with
    // a set that no token starts, so that the two branches below keep the numbers 1 and 2 that
    // BTableSource switches on.
    const bool derived = firebird_ && VersionNumber >= 20;
    Alternatives(l, {{derived ? TvtFirst(K.LParen) : TvtFirst(S.None),
                      [this](L& l) {
                          // A bracket that opens something other than a SELECT is no derived table
                          // and leaves this branch at once.
                          Lookahead2(l, K.SELECT);
                          Expect(l, K.LParen);
                          RNestedQuery(l);
                          Expect(l, K.RParen);
                          // The alias is required here, while the other two kinds of source go
                          // through ROptionalAlias.
                          RObjectAlias(l);
                      }},
                     {S.Name,
                      [this](L& l) {
                          // Both this branch and the next start with a name. The bracket after it
                          // decides: "p(1)" goes on here, "p" or "p x" does not.
                          Lookahead2(l, K.LParen);
                          RIdentifier(l);
                          Expect(l, K.LParen);
                          RArgumentList(l);
                          Expect(l, K.RParen);
                          ROptionalAlias(l);
                      }},
                     {S.Name, [this](L& l) {
                          RIdentifier(l);
                          ROptionalAlias(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> TIBFamilyParser::BTableSource() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: {
            auto q = Make<TSQLFromQuery>(c);
            TakeToken(K.LParen);
            q->Statement.Set(BNestedQuery());
            TakeToken(K.RParen);
            BObjectAlias(*q);
            return q;
        }
        case 1: {
            auto f = Make<TSQLFromFunction>(c);
            f->SetName(BObjectName());
            TakeToken(K.LParen);
            // For "p()" BArgumentList returns null, so Arguments is left without a list.
            f->Arguments.Set(BArgumentList());
            TakeToken(K.RParen);
            BOptionalAlias(*f);
            return f;
        }
        default: {
            auto o = Make<TSQLFromObject>(c);
            o->SetName(BObjectName());
            BOptionalAlias(*o);
            return o;
        }
    }
}

// ---- conditions

// SINGULAR '(' SubSelect ')'
void TIBFamilyParser::ROtherPredicate(L& l) {
    Expect(l, K.SINGULAR);
    RSubSelectInBrackets(l);
}

Node TIBFamilyParser::BOtherPredicate() {
    // SINGULAR has no operand on its left, which is why it is built here and not in
    // BOtherPredicateTail.
    TakeToken(K.SINGULAR);
    auto singular = Make<TSQLExpressionSingular>(GetContext());
    singular->SubQuery.Set(BSubSelectInBrackets());
    return singular;
}

// IS [ NOT ] DISTINCT FROM e (Firebird) | [ NOT ] SIMILAR TO e [ ESCAPE e ] (Firebird from version 25)
// | [ NOT ] CONTAINING e | [ NOT ] STARTING [ WITH ] e
void TIBFamilyParser::ROtherPredicateTail(L& l) {
    // The version is asked here because the set that leads to this rule holds SIMILAR for any
    // Firebird. Below version 25 the branch stays as number 1 but cannot be entered.
    const bool similar = firebird_ && VersionNumber >= 25;
    // The shared start of three branches: an optional NOT and then the keyword. In
    // BOtherPredicateTail takeNotThen is its counterpart and must take the same two steps.
    auto notThen = [this](L& l, int keyword) {
        Option(l, K.NOT, [this](L& l) { Expect(l, K.NOT); });
        Expect(l, keyword);
    };
    // NOT can open several of these branches at once, and the word after it decides: in "a not
    // starting with 'x'" the SIMILAR and CONTAINING ways end at STARTING. IS has no dialect test
    // in its branch, since OtherPredicateTailStart holds IS just for Firebird.
    Alternatives(l, {{K.IS,
                      [this](L& l) {
                          Expect(l, K.IS);
                          Option(l, K.NOT, [this](L& l) { Expect(l, K.NOT); });
                          Expect(l, K.DISTINCT);
                          Expect(l, K.FROM);
                          RValue(l);
                      }},
                     {similar ? TvtFirst({K.NOT, K.SIMILAR}) : TvtFirst(S.None),
                      [this, notThen](L& l) {
                          notThen(l, K.SIMILAR);
                          Expect(l, K.TO);
                          RValue(l);
                          Option(l, K.ESCAPE, [this](L& l) {
                              Expect(l, K.ESCAPE);
                              RValue(l);
                          });
                      }},
                     {{K.NOT, K.CONTAINING},
                      [this, notThen](L& l) {
                          notThen(l, K.CONTAINING);
                          RValue(l);
                      }},
                     {{K.NOT, K.STARTING}, [this, notThen](L& l) {
                          notThen(l, K.STARTING);
                          Option(l, K.WITH, [this](L& l) { Expect(l, K.WITH); });
                          RValue(l);
                      }}});
}

// The left operand is already built when this is called and passes into the node made here, so the
// node owns it.
Node TIBFamilyParser::BOtherPredicateTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    const int tail = TakeAlternative(4);
    bool isNot = false;
    // Takes the tokens and leaves its answer in isNot, so it has to run before isNot is read.
    auto takeNotThen = [&](int keyword) {
        isNot = TakeOption();
        if (isNot) TakeToken(K.NOT);
        TakeToken(keyword);
    };
    switch (tail) {
        case 0: {
            TakeToken(K.IS);
            isNot = TakeOption();
            if (isNot) TakeToken(K.NOT);
            TakeToken(K.DISTINCT);
            TakeToken(K.FROM);
            auto test = Make<TSQLExpressionIsDistinctFrom>(c);
            test->Negated = isNot;
            test->Operand.Set(std::move(operand));
            test->Other.Set(BValue());
            return test;
        }
        case 1: {
            // SIMILAR TO shares the node of LIKE, with the same operand, pattern and escape; the
            // Keyword set below is what tells the two apart.
            auto like = Make<TSQLExpressionLikeTemplate>(c);
            like->Operand.Set(std::move(operand));
            takeNotThen(K.SIMILAR);
            TakeToken(K.TO);
            like->Negated = isNot;
            like->Keyword = "Similar To";
            like->Pattern.Set(BValue());
            if (TakeOption()) {
                TakeToken(K.ESCAPE);
                like->Escape.Set(BValue());
            }
            return like;
        }
        case 2: {
            // The keyword is taken in a statement of its own. C++ does not fix the order in which
            // arguments are evaluated, so of the arguments in the next call just one, BValue, may
            // take tokens.
            takeNotThen(K.CONTAINING);
            return NewContaining(std::move(operand), isNot, BValue());
        }
        default: {
            takeNotThen(K.STARTING);
            // WITH is optional after STARTING, and the node is told whether it was typed. The
            // question must come before the call below, whose BValue takes the tokens that follow.
            const bool with = TakeOption();
            if (with) TakeToken(K.WITH);
            return NewStarting(std::move(operand), isNot, with, BValue());
        }
    }
}

void TIBFamilyParser::RSubSelectInBrackets(L& l) {
    // Used by SINGULAR and by a sub-query that stands as a value, so both allow a union and an
    // ORDER BY inside the brackets.
    Expect(l, K.LParen);
    RNestedQuery(l);
    Expect(l, K.RParen);
}

std::unique_ptr<TSQLSubSelectStatement> TIBFamilyParser::BSubSelectInBrackets() {
    TakeToken(K.LParen);
    auto query = BNestedQuery();
    TakeToken(K.RParen);
    return query;
}

// ---- expressions

// MultiplicativeExpression { ( '+' | '-' | '||' ) MultiplicativeExpression }, left to right
void TIBFamilyParser::RValue(L& l) {
    // Different branches may try a value from the same token, for example the first operand of a
    // condition and a plain value; the recognition goes through Memo under the key MemoValue.
    Memo(l, MemoValue, [this](L& l) {
        RMultiplicative(l);
        Loop(l, S.AdditiveOperator, [this](L& l) {
            ExpectInSet(l, S.AdditiveOperator);
            RMultiplicative(l);
        });
    });
}

// This level lies below RValue, so "*" and "/" bind tighter than "+", "-" and "||": "1 + 2 * 3" is
// read as 1 and the product of 2 and 3.
void TIBFamilyParser::RMultiplicative(L& l) {
    RUnary(l);
    Loop(l, S.MultiplicativeOperator, [this](L& l) {
        ExpectInSet(l, S.MultiplicativeOperator);
        RUnary(l);
    });
}

void TIBFamilyParser::RUnary(L& l) {
    // No token is in both sets, so one branch at most can start. A run of signs such as "- + 1"
    // calls the rule again for each sign, inside Nest.
    Alternatives(l, {{S.PrefixOperator,
                      [this](L& l) {
                          Nest(l, [this](L& l) {
                              ExpectInSet(l, S.PrefixOperator);
                              RUnary(l);
                          });
                      }},
                     {S.PrimaryStart, [this](L& l) { RPrimary(l); }}});
}

Node TIBFamilyParser::BValue() {
    Node result = BMultiplicative();
    // What has been built so far becomes the left side of the next operator, which groups from the
    // left: "10 - 4 - 3" becomes (10 - 4) - 3, that is 3 and not 9. The right side is set in a
    // later statement because its tokens follow the operator.
    while (LoopAgain()) {
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   TakeTokenInSet(S.AdditiveOperator).Text);
        binary->Right.Set(BMultiplicative());
        result = std::move(binary);
    }
    return result;
}

Node TIBFamilyParser::BMultiplicative() {
    Node result = BUnary();
    while (LoopAgain()) {
        auto binary = TSQLExpressionOperatorBinary::CreateWithText(GetContext(), std::move(result),
                                                                   TakeTokenInSet(S.MultiplicativeOperator).Text);
        binary->Right.Set(BUnary());
        result = std::move(binary);
    }
    return result;
}

Node TIBFamilyParser::BUnary() {
    // The prefix branch is number 0 and the primary number 1, as listed in RUnary.
    if (TakeAlternative(2) == 1) return BPrimary();
    const std::string op = TakeTokenInSet(S.PrefixOperator).Text;
    // The node is made without an operand, which is filled in when the rest has been read. Signs
    // bind tighter than "*": "-a * b" is the product of "-a" and b.
    auto prefix = TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), nullptr, op);
    prefix->Operand.Set(BUnary());
    return prefix;
}

// '(' Expression ')' | Literal | ColumnReference | FunctionCall | '(' SubSelect ')' | CASE ... (Firebird
// from version 15) | CAST ... | IIF ... | EXTRACT ... | SUBSTRING ... | '?' [ integer ]
// | ':' ( Identifier | integer ) | '@' ( Identifier | integer )
void TIBFamilyParser::RPrimary(L& l) {
    // CASE needs version 15. As in RTableSource, a closed branch keeps its position, since
    // BPrimary goes by the numbers of the thirteen branches.
    const bool caseExpression = firebird_ && VersionNumber >= 15;
    // Some branches start alike and part later. A name opens both a column and a call, and the
    // bracket after it keeps the call; an opening bracket starts an expression or a sub-query. New
    // branches belong at the end, or the numbers in BPrimary and BParameter have to move with
    // them.
    Alternatives(
        l, {{K.LParen,
             [this](L& l) {
                 Expect(l, K.LParen);
                 RValue(l);
                 Expect(l, K.RParen);
             }},
            {S.LiteralStart,
             [this](L& l) {
                 // Two ways again, a literal of one token or DATE with a string, and BLiteral asks
                 // for the choice a second time after BPrimary has picked the literal branch.
                 Alternatives(l, {{S.Literal, [this](L& l) { ExpectInSet(l, S.Literal); }},
                                  {firebird_ ? TvtFirst(K.DATE) : TvtFirst(S.None), [this](L& l) {
                                       Expect(l, K.DATE);
                                       Expect(l, K.String);
                                   }}});
             }},
            {S.Name, [this](L& l) { RColumnReference(l); }},
            {S.Name, [this](L& l) { RFunctionCall(l); }},
            {K.LParen,
             [this](L& l) {
                 // Only brackets that open a SELECT hold a sub-query: the
                 // others are dropped before they are followed.
                 Lookahead2(l, K.SELECT);
                 RSubSelectInBrackets(l);
             }},
            {caseExpression ? TvtFirst(K.CASE) : TvtFirst(S.None), [this](L& l) { RCase(l); }},
            {K.CAST,
             [this](L& l) {
                 Expect(l, K.CAST);
                 Expect(l, K.LParen);
                 RValue(l);
                 Expect(l, K.AS);
                 RDataType(l);
                 Expect(l, K.RParen);
             }},
            {firebird_ ? TvtFirst(K.IIF) : TvtFirst(S.None),
             [this](L& l) {
                 // IIF is a name in Firebird as well, so "iif(a > b, 1, 2)" is also tried as a
                 // call. That way ends at ">", because call arguments are values; here the first
                 // argument is read as a condition.
                 Expect(l, K.IIF);
                 Expect(l, K.LParen);
                 RCondition(l);
                 Expect(l, K.Comma);
                 RValue(l);
                 Expect(l, K.Comma);
                 RValue(l);
                 Expect(l, K.RParen);
             }},
            {firebird_ ? TvtFirst(K.EXTRACT) : TvtFirst(S.None),
             [this](L& l) {
                 Expect(l, K.EXTRACT);
                 Expect(l, K.LParen);
                 ExpectInSet(l, S.ExtractField);
                 Expect(l, K.FROM);
                 RValue(l);
                 Expect(l, K.RParen);
             }},
            {firebird_ ? TvtFirst(K.SUBSTRING) : TvtFirst(S.None),
             [this](L& l) {
                 Expect(l, K.SUBSTRING);
                 Expect(l, K.LParen);
                 RValue(l);
                 Expect(l, K.FROM);
                 RValue(l);
                 Option(l, K.FOR, [this](L& l) {
                     Expect(l, K.FOR);
                     RValue(l);
                 });
                 Expect(l, K.RParen);
             }},
            {K.Question,
             [this](L& l) {
                 Expect(l, K.Question);
                 // A question mark may carry a number, "?2", but no name, unlike the two parameter
                 // forms below.
                 Option(l, K.Integer, [this](L& l) { Expect(l, K.Integer); });
             }},
            {K.Colon,
             [this](L& l) {
                 Expect(l, K.Colon);
                 RParameterName(l);
             }},
            {K.At, [this](L& l) {
                 Expect(l, K.At);
                 RParameterName(l);
             }}});
}

// Identifier | integer
void TIBFamilyParser::RParameterName(L& l) {
    Alternatives(l, {{S.Name, [this](L& l) { RIdentifier(l); }}, {K.Integer, [this](L& l) { Expect(l, K.Integer); }}});
}

Node TIBFamilyParser::BPrimary() {
    TvtBaseSQLContext* c = GetContext();
    // The number passed has to equal the count of branches listed in RPrimary, closed ones
    // included.
    const int branch = TakeAlternative(13);
    switch (branch) {
        case 0: {
            TakeToken(K.LParen);
            Node inner = BValue();
            TakeToken(K.RParen);
            // Typed brackets become a node of their own around the inner value, so "(a + b) * c"
            // keeps them when the tree is written out.
            return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(inner));
        }
        case 1: return BLiteral();
        case 2: {
            auto e = Make<TSQLExpressionColumn>(c);
            e->Column.Set(BColumnReference());
            return e;
        }
        case 3: return BFunctionCall();
        case 4: {
            auto e = Make<TSQLExpressionSelect>(c);
            e->SubQuery.Set(BSubSelectInBrackets());
            return e;
        }
        case 5: return BCase();
        case 6: return BCast();
        case 7: return BIif();
        case 8: return BExtract();
        case 9: return BSubstring();
        default: return BParameter(branch);
    }
}

// '?' [ integer ] (branch 10), ':' or '@' ( Identifier | integer ) (11, 12).
Node TIBFamilyParser::BParameter(int branch) {
    TvtBaseSQLContext* c = GetContext();
    auto p = Make<TSQLExpressionParameter>(c);
    const int prefix = branch == 10 ? K.Question : branch == 11 ? K.Colon : K.At;
    p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(c, TakeToken(prefix).Text));
    // The question mark asks for an option and the other two signs for an alternative, matching
    // RPrimary. A bare "?" leaves Name unset, "?2" and ":2" give it a number, and ":id" gives it
    // an identifier.
    if (prefix == K.Question) {
        if (TakeOption()) p->Name.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(K.Integer).Text));
    } else if (TakeAlternative(2) == 0) {
        p->Name.Set(BuildIdentifier());
    } else {
        p->Name.Set(TastToken::CreateWithText<TastTokenNumber>(c, TakeToken(K.Integer).Text));
    }
    return p;
}

Node TIBFamilyParser::BString() {
    return TastToken::CreateWithText<TastTokenString>(GetContext(), TakeToken(K.String).Text);
}

Node TIBFamilyParser::BLiteral() {
    TvtBaseSQLContext* c = GetContext();
    auto k = Make<TSQLExpressionConstant>(c);
    if (TakeAlternative(2) == 1) {
        TakeToken(K.DATE);
        k->AddKeyword("Date");
        k->AddSpace(2);
        k->Add(BString());
        return k;
    }
    // Words are stored in a fixed spelling, numbers and strings with their own text. The last
    // branch of this chain catches what is left, which is CURRENT_TIMESTAMP, so a kind added to
    // Literal without a test of its own would be written as Current_Timestamp.
    const TvtToken& t = TakeTokenInSet(S.Literal);
    if (t.Kind == K.Integer || t.Kind == K.Real || t.Kind == K.HexNumber)
        k->AddNumber(t.Text);
    else if (t.Kind == K.String || t.Kind == K.HexString)
        k->Add(TastToken::CreateWithText<TastTokenString>(c, t.Text));
    else if (t.Kind == K.NULL_)
        k->AddKeyword("Null");
    else if (t.Kind == K.USER)
        k->AddKeyword("User");
    else if (t.Kind == K.RDB_DB_KEY)
        k->AddKeyword("RDB$DB_Key");
    else if (t.Kind == K.CURRENT_DATE)
        k->AddBuiltin("Current_Date");
    else if (t.Kind == K.CURRENT_TIME)
        k->AddBuiltin("Current_Time");
    else
        k->AddBuiltin("Current_Timestamp");
    return k;
}

// [ Identifier '.' ] Identifier
void TIBFamilyParser::RColumnReference(L& l) {
    Option(l, S.Name, [this](L& l) {
        // A name can start the optional table part or be the column itself. The dot in second
        // place decides, so "a" skips the option and "t.a" takes it. The ".*" token does not count
        // as a dot.
        Lookahead2(l, K.Dot);
        RIdentifier(l);
        Expect(l, K.Dot);
    });
    RIdentifier(l);
}

std::unique_ptr<TSQLObjectColumn> TIBFamilyParser::BColumnReference() {
    auto column = Make<TSQLObjectColumn>(GetContext());
    // The result has one part for "a" and two for "t.a"; the rule has no room for a third.
    if (TakeOption()) {
        column->AddPart(BuildIdentifier());
        TakeToken(K.Dot);
    }
    column->AddPart(BuildIdentifier());
    return column;
}

// QualifiedName '(' ( '*' | [ ALL | DISTINCT ] ArgumentList ) ')'
void TIBFamilyParser::RFunctionCall(L& l) {
    RQualifiedName(l);
    Expect(l, K.LParen);
    // ALL and DISTINCT are read inside the second branch, so "count(distinct *)" is not accepted.
    // An empty pair of brackets enters that branch through the closing bracket in ArgumentStart.
    Alternatives(l, {{K.Star, [this](L& l) { Expect(l, K.Star); }},
                     {S.ArgumentStart, [this](L& l) {
                          Option(l, {K.ALL, K.DISTINCT},
                                 [this](L& l) { ExpectOneOf(l, TvtKinds{K.ALL, K.DISTINCT}); });
                          RArgumentList(l);
                      }}});
    Expect(l, K.RParen);
}

// A call with '*' is an aggregate whatever its name; otherwise the core's
// call node decides by the name and keeps a DISTINCT with every call.
Node TIBFamilyParser::BFunctionCall() {
    TvtBaseSQLContext* c = GetContext();
    std::unique_ptr<TSQLQualifiedName> name = BQualifiedName();
    TakeToken(K.LParen);
    if (TakeAlternative(2) == 0) {
        TakeToken(K.Star);
        TakeToken(K.RParen);
        // Argument is left unset here, which is the form that writes "*". That is why "count()"
        // gets an empty list further down: without it the two would look the same in the tree.
        auto aggregate = Make<TSQLExpressionAggregate>(c);
        aggregate->Name.Set(std::move(name));
        return aggregate;
    }
    // A written ALL is the default and dropped.
    const bool distinct = TakeOption() && TakeOneOf(TvtKinds{K.ALL, K.DISTINCT}).Kind == K.DISTINCT;
    // Null when the brackets are empty or hold nothing but ALL or DISTINCT.
    std::unique_ptr<TSQLExpressionsList> arguments = BArgumentList();
    TakeToken(K.RParen);
    std::unique_ptr<TSQLExpressionItem> call = MakeCallExpression(
        c, std::move(name), distinct ? TvtCallQuantifier::Distinct : TvtCallQuantifier::None, std::move(arguments));
    // Empty brackets stay empty: an aggregate without arguments writes '*'.
    if (auto* aggregate = dynamic_cast<TSQLExpressionAggregate*>(call.get()); aggregate && !aggregate->Argument)
        aggregate->Argument.Set(Make<TSQLExpressionsList>(c));
    return call;
}

// { Identifier '.' } Identifier: a function's or a domain's name.
void TIBFamilyParser::RQualifiedName(L& l) {
    // The loop takes the parts that have a dot behind them and the last part is read after it. In
    // "a.b.c" the loop runs for a and b and stops at c, whose second token is no dot.
    Loop(l, S.Name, [this](L& l) {
        Lookahead2(l, K.Dot);
        RIdentifier(l);
        Expect(l, K.Dot);
    });
    RIdentifier(l);
}

std::unique_ptr<TSQLQualifiedName> TIBFamilyParser::BQualifiedName() {
    auto name = Make<TSQLQualifiedName>(GetContext());
    while (LoopAgain()) {
        name->AddPart(BuildIdentifier());
        TakeToken(K.Dot);
    }
    name->AddPart(BuildIdentifier());
    return name;
}

// [ Expression { ',' Expression } ]
void TIBFamilyParser::RArgumentList(L& l) {
    Option(l, S.ExpressionStart, [this](L& l) { RExpressionList(l); });
}

std::unique_ptr<TSQLExpressionsList> TIBFamilyParser::BArgumentList() {
    // An empty list is returned as null and not as a list without members, so callers have to
    // allow for null.
    if (!TakeOption()) return nullptr;
    return BExpressionList();
}

Node TIBFamilyParser::BCast() {
    auto k = Make<TSQLExpressionCast>(GetContext());
    TakeToken(K.CAST);
    TakeToken(K.LParen);
    k->Operand.Set(BValue());
    TakeToken(K.AS);
    // The type follows AS and is built after the operand; swapping the two calls would take tokens
    // that belong to the other part.
    k->TargetType.Set(BDataType());
    TakeToken(K.RParen);
    return k;
}

// IIF '(' SearchCondition ',' Expression ',' Expression ')': kept as its words.
Node TIBFamilyParser::BIif() {
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    // The construct has no node class of its own here. Words, brackets and values are put in a row
    // as nodes, so the symbols taken from the text must be added again by hand or they would be
    // missing from the written SQL.
    TastNodeWithList& nodes = e->EnsureNodes();
    TakeToken(K.IIF);
    nodes.AddBuiltin("iif");
    TakeToken(K.LParen);
    nodes.AddSymbol("(");
    nodes.AddNode(BCondition());
    // Two rounds for the two results, each with the comma before it: "iif(a > 0, 1, 2)" gives the
    // condition, then "," and 1, then "," and 2.
    for (int i = 0; i < 2; ++i) {
        TakeToken(K.Comma);
        nodes.AddSymbol(",");
        nodes.AddNode(BValue(), true, 2);
    }
    TakeToken(K.RParen);
    nodes.AddSymbol(")");
    return e;
}

// EXTRACT '(' field FROM Expression ')': kept as its words.
Node TIBFamilyParser::BExtract() {
    // These spellings go by position with fieldKinds below. A new field needs an entry at the same
    // index in both, a larger loop bound, and its kind in ExtractField.
    static const char* const kFields[] = {"Year",   "Month",  "Day",           "Hour",
                                          "Minute", "Second", "TimeZone_Hour", "TimeZone_Minute"};
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = e->EnsureNodes();
    TakeToken(K.EXTRACT);
    nodes.AddBuiltin("Extract");
    TakeToken(K.LParen);
    nodes.AddSymbol("(");
    // The kind is kept and looked up in the array below: for "extract(month from d)" it matches at
    // index 1, which adds "Month" whatever the case in the text.
    const int field = TakeTokenInSet(S.ExtractField).Kind;
    const int fieldKinds[] = {K.YEAR, K.MONTH, K.DAY, K.HOUR, K.MINUTE, K.SECOND, K.TIMEZONE_HOUR, K.TIMEZONE_MINUTE};
    for (int i = 0; i < 8; ++i)
        if (fieldKinds[i] == field) nodes.AddKeyword(kFields[i]);
    TakeToken(K.FROM);
    nodes.AddKeyword("From", true, 2);
    nodes.AddNode(BValue(), true, 2);
    TakeToken(K.RParen);
    nodes.AddSymbol(")");
    return e;
}

// SUBSTRING '(' Expression FROM Expression [ FOR Expression ] ')': the node
// writes its words itself.
Node TIBFamilyParser::BSubstring() {
    auto f = Make<TSQLExpressionFunctionSubString>(GetContext());
    // FROM and FOR leave no mark in the list; the number of arguments tells the forms apart.
    // "substring(s from 2 for 3)" gives s, 2 and 3, and without FOR there are two.
    auto arguments = Make<TSQLExpressionsList>(GetContext());
    TakeToken(K.SUBSTRING);
    TakeToken(K.LParen);
    arguments->Add(BValue());
    TakeToken(K.FROM);
    arguments->Add(BValue());
    if (TakeOption()) {
        TakeToken(K.FOR);
        arguments->Add(BValue());
    }
    TakeToken(K.RParen);
    f->Arguments.Set(std::move(arguments));
    return f;
}

// QualifiedName (a domain) | ( SMALLINT | INTEGER | FLOAT | DOUBLE PRECISION | DATE | TIME | TIMESTAMP | BLOB )
// | ( NCHAR [ VARYING ] | VARCHAR | [ NATIONAL ] ( CHAR | CHARACTER ) [ VARYING ] ) [ '(' integer ')' ]
// | ( DECIMAL | NUMERIC ) [ '(' integer [ ',' integer ] ')' ]
void TIBFamilyParser::RDataType(L& l) {
    // No type word is in S.Name, so the first token alone separates a domain from a built-in type.
    // The numbers of the nested alternatives have to agree with the switches in BDataType.
    Alternatives(
        l,
        {{S.Name, [this](L& l) { RQualifiedName(l); }},
         {S.TypeWord, [this](L& l) {
              Alternatives(
                  l,
                  {{{K.SMALLINT, K.INTEGER, K.FLOAT, K.DATE, K.TIME, K.TIMESTAMP, K.BLOB},
                    [this](L& l) {
                        ExpectOneOf(l, TvtKinds{K.SMALLINT, K.INTEGER, K.FLOAT, K.DATE, K.TIME, K.TIMESTAMP, K.BLOB});
                    }},
                   {K.DOUBLE,
                    [this](L& l) {
                        Expect(l, K.DOUBLE);
                        Expect(l, K.PRECISION);
                    }},
                   {{K.NCHAR, K.VARCHAR, K.NATIONAL, K.CHAR, K.CHARACTER},
                    [this](L& l) {
                        // VARCHAR has no option for VARYING, while NCHAR and both spellings of
                        // CHAR do. NATIONAL may stand before CHAR or CHARACTER but not before
                        // VARCHAR.
                        Alternatives(l, {{K.NCHAR,
                                          [this](L& l) {
                                              Expect(l, K.NCHAR);
                                              Option(l, K.VARYING, [this](L& l) { Expect(l, K.VARYING); });
                                          }},
                                         {K.VARCHAR, [this](L& l) { Expect(l, K.VARCHAR); }},
                                         {{K.NATIONAL, K.CHAR, K.CHARACTER}, [this](L& l) {
                                              Option(l, K.NATIONAL, [this](L& l) { Expect(l, K.NATIONAL); });
                                              ExpectOneOf(l, TvtKinds{K.CHAR, K.CHARACTER});
                                              Option(l, K.VARYING, [this](L& l) { Expect(l, K.VARYING); });
                                          }}});
                        // The length follows whichever character type was read, so it is stated
                        // once after the choice. The flag separates "char(20)", with one number,
                        // from "numeric(10, 2)" below, which may have a second.
                        RLength(l, false);
                    }},
                   {{K.DECIMAL, K.NUMERIC}, [this](L& l) {
                        ExpectOneOf(l, TvtKinds{K.DECIMAL, K.NUMERIC});
                        RLength(l, true);
                    }}});
          }}});
}

std::unique_ptr<TSQLType> TIBFamilyParser::BDataType() {
    TvtBaseSQLContext* c = GetContext();
    // A name here is a domain and may have several parts; it is kept as a qualified name and no
    // check is made that such a domain exists.
    if (TakeAlternative(2) == 0) {
        auto user = Make<TSQLTypeUser>(c);
        user->Name.Set(BQualifiedName());
        return user;
    }
    auto type = Make<TSQLTypeStandard>(c);
    TastNodeWithList& tokens = type->EnsureTokens();
    // Answers the VARYING options of RDataType, so it has to be called for NCHAR and CHAR and left
    // out for VARCHAR. A call too many would take the answer meant for the length.
    auto optionalVarying = [&] {
        if (!TakeOption()) return;
        TakeToken(K.VARYING);
        tokens.AddKeyword("Varying", true, 2);
    };
    switch (TakeAlternative(4)) {
        case 0: {
            static const char* const kWords[] = {"SmallInt", "Integer", "Float", "Date", "Time", "TimeStamp", "BLOb"};
            // The kinds stand in the order of the words above, and the loop pairs them by index:
            // TIMESTAMP is at index 5 and adds "TimeStamp". Changing one row without the other
            // would write a different type than the one read.
            const TvtKinds plain{K.SMALLINT, K.INTEGER, K.FLOAT, K.DATE, K.TIME, K.TIMESTAMP, K.BLOB};
            const int kind = TakeOneOf(plain).Kind;
            for (int i = 0; i < plain.Count(); ++i)
                if (plain[i] == kind) tokens.AddKeyword(kWords[i]);
            break;
        }
        case 1:
            TakeToken(K.DOUBLE);
            TakeToken(K.PRECISION);
            tokens.AddKeyword("Double");
            tokens.AddKeyword("Precision", true, 2);
            break;
        case 2:
            switch (TakeAlternative(3)) {
                case 0:
                    TakeToken(K.NCHAR);
                    tokens.AddKeyword("NChar");
                    optionalVarying();
                    break;
                case 1: TakeToken(K.VARCHAR); tokens.AddKeyword("VarChar"); break;
                default:
                    // The words are added in the order they were read, so "national char
                    // varying(10)" becomes National, Char, Varying and then the length.
                    if (TakeOption()) {
                        TakeToken(K.NATIONAL);
                        tokens.AddKeyword("National");
                        tokens.AddSpace(2);
                    }
                    tokens.AddKeyword(TakeOneOf(TvtKinds{K.CHAR, K.CHARACTER}).Kind == K.CHAR ? "Char" : "Character");
                    optionalVarying();
                    break;
            }
            // Stands after the inner switch because the three character forms share it, in the
            // same place as RLength in the recognizer.
            BLengthInto(tokens, false);
            break;
        default:
            tokens.AddKeyword(TakeOneOf(TvtKinds{K.DECIMAL, K.NUMERIC}).Kind == K.DECIMAL ? "Decimal" : "Numeric");
            BLengthInto(tokens, true);
            break;
    }
    return type;
}
