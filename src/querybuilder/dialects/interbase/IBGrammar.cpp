#include "querybuilder/dialects/interbase/IBGrammar.h"

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"

namespace interbase {

TGrammarSets::TGrammarSets(const TGrammarKinds& k, bool firebird) {
    Name = {k.Identifier, k.QuotedIdentifier, k.AVG, k.SUM, k.COUNT, k.MAX, k.MIN, k.TRUE_, k.FALSE_};
    Literal = {k.Integer, k.Real, k.NULL_, k.String, k.HexNumber, k.USER, k.RDB_DB_KEY};
    if (firebird) {
        Name.Add(k.IIF);
        Literal.Add(k.HexString).Add(k.CURRENT_DATE).Add(k.CURRENT_TIME).Add(k.CURRENT_TIMESTAMP);
    }
    LiteralStart = Literal;
    PrimaryStart = Name;
    PrimaryStart.Add(Literal).Add(k.CAST).Add(k.LParen).Add(k.Question).Add(k.Colon);
    if (firebird) {
        LiteralStart.Add(k.DATE);
        for (int kind : {k.DATE, k.CASE, k.IIF, k.EXTRACT, k.SUBSTRING, k.At}) PrimaryStart.Add(kind);
    }
    PrefixOperator = {k.Minus, k.Plus, k.Tilde};
    AdditiveOperator = {k.Plus, k.Minus, k.Concat};
    MultiplicativeOperator = {k.Star, k.Slash};
    ExpressionStart = PrimaryStart;
    ExpressionStart.Add(PrefixOperator);
    Comparison = {k.Eq, k.Lt, k.Gt, k.Le, k.Ge, k.BangLt, k.BangGt, k.Ne, k.BangEq};
    PredicateOperator = Comparison;
    for (int kind : {k.IS, k.LIKE, k.NOT, k.BETWEEN, k.IN, k.CONTAINING, k.STARTING}) PredicateOperator.Add(kind);
    if (firebird) PredicateOperator.Add(k.SIMILAR);
    ConditionStart = ExpressionStart;
    ConditionStart.Add(PredicateOperator).Add(k.EXISTS).Add(k.SINGULAR);
    SelectItemStart = ExpressionStart;
    SelectItemStart.Add(k.Star);
    ItemAliasStart = Name;
    ItemAliasStart.Add(k.String).Add(k.AS);
    ObjectAliasStart = Name;
    ObjectAliasStart.Add(k.AS);
    FromSourceStart = Name;
    if (firebird) FromSourceStart.Add(k.LParen);
    JoinStart = {k.Comma, k.INNER, k.LEFT, k.RIGHT, k.FULL, k.JOIN};
    ArgumentStart = ExpressionStart;
    ArgumentStart.Add(k.ALL).Add(k.DISTINCT).Add(k.RParen);
    TypeWord = {k.SMALLINT, k.INTEGER, k.FLOAT,    k.DOUBLE, k.DATE,      k.TIME,     k.TIMESTAMP, k.BLOB,
                k.NCHAR,    k.VARCHAR, k.NATIONAL, k.CHAR,   k.CHARACTER, k.DECIMAL, k.NUMERIC};
    if (firebird)
        ExtractField = {k.YEAR, k.MONTH, k.DAY, k.HOUR, k.MINUTE, k.SECOND, k.TIMEZONE_HOUR, k.TIMEZONE_MINUTE};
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

template <class T>
std::unique_ptr<T> Downcast(Node node) {
    return std::unique_ptr<T>(static_cast<T*>(node.release()));
}

}  // namespace

TIBFamilyParser::TIBFamilyParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context, const TGrammarKinds& kinds,
                                 const TGrammarSets& sets, bool firebird)
    : TvtBaseParser(scanner, context), K(kinds), S(sets), firebird_(firebird) {}

// ---- entries

void TIBFamilyParser::RecognizeSelectStatement(L& l) { RSelectStatement(l); }
Node TIBFamilyParser::BuildSelectStatement() { return BSelectStatement(); }
// An object name is one identifier.
void TIBFamilyParser::RecognizeQualifiedName(L& l) { RIdentifier(l); }
std::unique_ptr<TSQLQualifiedName> TIBFamilyParser::BuildQualifiedName() { return BObjectName(); }
void TIBFamilyParser::RecognizeExpression(L& l) { RExpression(l); }
Node TIBFamilyParser::BuildExpression() { return BExpression(); }
void TIBFamilyParser::RecognizeSelectItem(L& l) { RSelectItem(l); }
Node TIBFamilyParser::BuildSelectItem() { return BSelectItem(); }
void TIBFamilyParser::RecognizeCondition(L& l) { RSearchCondition(l); }
Node TIBFamilyParser::BuildCondition() { return BSearchCondition(); }
void TIBFamilyParser::RecognizeFromSource(L& l) { RFromSource(l); }
Node TIBFamilyParser::BuildFromSource() { return BFromSource(); }
void TIBFamilyParser::RecognizeIdentifier(L& l) { RIdentifier(l); }

// ident | quotedIdent | AVG | SUM | COUNT | MAX | MIN | TRUE | FALSE (| IIF)
void TIBFamilyParser::RIdentifier(L& l) { ExpectInSet(l, S.Name); }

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
    Option(l, firebird_ ? TvtFirst(K.WITH) : TvtFirst(S.None), [this](L& l) { RWithClause(l); });
    RQueryExpression(l);
    Option(l, K.ORDER, [this](L& l) { ROrderByClause(l); });
    Option(l, K.FOR, [this](L& l) { RForUpdateClause(l); });
    Option(l, K.Semicolon, [this](L& l) { Expect(l, K.Semicolon); });
}

Node TIBFamilyParser::BSelectStatement() {
    auto st = Make<TSQLSelectStatement>(GetContext());
    if (TakeOption()) st->WithClause.Set(Downcast<TSQLWithClause>(BWithClause()));
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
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
    RSubSelect(l);
    Expect(l, K.RParen);
}

Node TIBFamilyParser::BCommonTableExpression() {
    TvtBaseSQLContext* c = GetContext();
    auto item = Make<TSQLWithClauseItem>(c);
    item->Name.Set(BuildIdentifier());
    if (TakeOption()) {
        TakeToken(K.LParen);
        auto list = Make<TastAliasExpressionsList>(c);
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
    item->Statement.Set(BSubSelect());
    TakeToken(K.RParen);
    return item;
}

// QuerySpecification { UNION [ ALL ] QuerySpecification }: a member is always
// a plain SELECT.
void TIBFamilyParser::RQueryExpression(L& l) {
    RQuerySpecification(l);
    Loop(l, K.UNION, [this](L& l) {
        Expect(l, K.UNION);
        Option(l, K.ALL, [this](L& l) { Expect(l, K.ALL); });
        RQuerySpecification(l);
    });
}

void TIBFamilyParser::BQueryExpression(TSQLSubQueryExpressions& chain) {
    chain.AddMember(BQuerySpecification());
    while (LoopAgain()) {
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
void TIBFamilyParser::RSubSelect(L& l) {
    RQueryExpression(l);
    Option(l, K.ORDER, [this](L& l) { ROrderByClause(l); });
}

std::unique_ptr<TSQLSubSelectStatement> TIBFamilyParser::BSubSelect() {
    auto st = Make<TSQLSubSelectStatement>(GetContext());
    BQueryExpression(*st);
    if (TakeOption()) st->OrderBy.Set(BOrderByClause());
    return st;
}

// SELECT [ TRANSACTION Identifier ] [ FIRST Primary [ SKIP Primary ] ] [ ALL | DISTINCT ]
// [ SelectItem { ',' SelectItem } ] [ FROM [ FromSource { JoinPart } ] ] [ WHERE SearchCondition ]
// [ GROUP BY Expression { ',' Expression } ] [ HAVING SearchCondition ] [ PLAN ... ]
void TIBFamilyParser::RQuerySpecification(L& l) {
    Expect(l, K.SELECT);
    Option(l, K.TRANSACTION, [this](L& l) {
        Expect(l, K.TRANSACTION);
        RIdentifier(l);
    });
    Option(l, K.FIRST, [this](L& l) {
        Expect(l, K.FIRST);
        RPrimary(l);
        Option(l, K.SKIP, [this](L& l) {
            Expect(l, K.SKIP);
            RPrimary(l);
        });
    });
    Alternatives(l, {{TvtFirst::Any(), [](L&) {}},
                     {K.ALL, [this](L& l) { Expect(l, K.ALL); }},
                     {K.DISTINCT, [this](L& l) { Expect(l, K.DISTINCT); }}});
    Option(l, S.SelectItemStart, [this](L& l) {
        RSelectItem(l);
        Loop(l, K.Comma, [this](L& l) {
            Expect(l, K.Comma);
            RSelectItem(l);
        });
    });
    Option(l, K.FROM, [this](L& l) {
        Expect(l, K.FROM);
        Option(l, S.FromSourceStart, [this](L& l) {
            RFromSource(l);
            Loop(l, S.JoinStart, [this](L& l) { RJoinPart(l); });
        });
    });
    Option(l, K.WHERE, [this](L& l) {
        Expect(l, K.WHERE);
        RSearchCondition(l);
    });
    Option(l, K.GROUP, [this](L& l) {
        Expect(l, K.GROUP);
        Expect(l, K.BY);
        RExpressionList(l);
    });
    Option(l, K.HAVING, [this](L& l) {
        Expect(l, K.HAVING);
        RSearchCondition(l);
    });
    Option(l, K.PLAN, [this](L& l) { RPlan(l); });
}

std::unique_ptr<TSQLSubQuerySelectExpression> TIBFamilyParser::BQuerySpecification() {
    TvtBaseSQLContext* c = GetContext();
    auto q = Make<TSQLSubQuerySelectExpression>(c);
    TakeToken(K.SELECT);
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
        auto from = Make<TSQLFromClause>(c);
        TakeToken(K.FROM);
        if (TakeOption()) {
            from->Add(BFromSource());
            while (LoopAgain()) from->Add(BJoinPart());
        }
        q->From.Set(std::move(from));
    }
    if (TakeOption()) {
        TakeToken(K.WHERE);
        q->Where.Set(BSearchCondition());
    }
    if (TakeOption()) {
        auto group = Make<TSQLGroupByList>(c);
        TakeToken(K.GROUP);
        TakeToken(K.BY);
        group->Add(BExpression());
        while (LoopAgain()) {
            TakeToken(K.Comma);
            group->Add(BExpression());
        }
        q->GroupBy.Set(std::move(group));
    }
    if (TakeOption()) {
        TakeToken(K.HAVING);
        q->Having.Set(BSearchCondition());
    }
    Node plan = TakeOption() ? BPlan() : nullptr;
    SetSelectParts(*q, std::move(transaction), std::move(firstSkip), std::move(plan));
    return q;
}

// '*' | ObjectName '.*' | Expression [ [ AS ] AliasName ]
void TIBFamilyParser::RSelectItem(L& l) {
    Alternatives(l, {{K.Star, [this](L& l) { Expect(l, K.Star); }},
                     {S.Name,
                      [this](L& l) {
                          Lookahead2(l, K.DotStar);
                          RIdentifier(l);
                          Expect(l, K.DotStar);
                      }},
                     {S.ExpressionStart, [this](L& l) {
                          RExpression(l);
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
            item->Expression.Set(BExpression());
            if (TakeOption()) {
                auto alias = Make<TSQLAliasExpressionAlias>(c);
                if (TakeOption()) {
                    TakeToken(K.AS);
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
    RExpression(l);
    Option(l, {K.ASC, K.DESC}, [this](L& l) { ExpectOneOf(l, TvtKinds{K.ASC, K.DESC}); });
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
        TakeToken(first ? K.BY : K.Comma);
        Node expression = BExpression();
        bool descending = false;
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
void TIBFamilyParser::RFromSource(L& l) {
    const bool derived = firebird_ && VersionNumber >= 20;
    Alternatives(l, {{derived ? TvtFirst(K.LParen) : TvtFirst(S.None),
                      [this](L& l) {
                          Lookahead2(l, K.SELECT);
                          Expect(l, K.LParen);
                          RSubSelect(l);
                          Expect(l, K.RParen);
                          RObjectAlias(l);
                      }},
                     {S.Name,
                      [this](L& l) {
                          Lookahead2(l, K.LParen);
                          RIdentifier(l);
                          Expect(l, K.LParen);
                          RArgumentList(l);
                          Expect(l, K.RParen);
                          Option(l, S.ObjectAliasStart, [this](L& l) { RObjectAlias(l); });
                      }},
                     {S.Name, [this](L& l) {
                          RIdentifier(l);
                          Option(l, S.ObjectAliasStart, [this](L& l) { RObjectAlias(l); });
                      }}});
}

std::unique_ptr<TSQLFromSource> TIBFamilyParser::BFromSource() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(3)) {
        case 0: {
            auto q = Make<TSQLFromQuery>(c);
            TakeToken(K.LParen);
            q->Statement.Set(BSubSelect());
            TakeToken(K.RParen);
            BObjectAlias(*q);
            return q;
        }
        case 1: {
            auto f = Make<TSQLFromFunction>(c);
            f->SetName(BObjectName());
            TakeToken(K.LParen);
            f->Arguments.Set(BArgumentList());
            TakeToken(K.RParen);
            if (TakeOption()) BObjectAlias(*f);
            return f;
        }
        default: {
            auto o = Make<TSQLFromObject>(c);
            o->SetName(BObjectName());
            if (TakeOption()) BObjectAlias(*o);
            return o;
        }
    }
}

// [ AS ] Identifier
void TIBFamilyParser::RObjectAlias(L& l) {
    Option(l, K.AS, [this](L& l) { Expect(l, K.AS); });
    RIdentifier(l);
}

void TIBFamilyParser::BObjectAlias(TSQLFromSource& source) {
    auto alias = Make<TSQLAliasObjectAlias>(GetContext());
    if (TakeOption()) {
        TakeToken(K.AS);
        alias->AsWritten = 1;
    }
    alias->Name.Set(BuildIdentifier());
    source.Alias.Set(std::move(alias));
}

// ',' FromSource | [ INNER | ( LEFT | RIGHT | FULL ) [ OUTER ] ] JOIN FromSource
// [ JoinPart { JoinPart } ] ON SearchCondition: the joins before an ON are the
// joined source's own (a JOIN b JOIN c ON ... ON ...).
void TIBFamilyParser::RJoinPart(L& l) {
    Alternatives(l, {{K.Comma,
                      [this](L& l) {
                          Expect(l, K.Comma);
                          RFromSource(l);
                      }},
                     {{K.INNER, K.LEFT, K.RIGHT, K.FULL, K.JOIN}, [this](L& l) {
                          Alternatives(l, {{{K.INNER, K.LEFT, K.RIGHT, K.FULL},
                                            [this](L& l) {
                                                Alternatives(
                                                    l, {{K.INNER, [this](L& l) { Expect(l, K.INNER); }},
                                                        {{K.LEFT, K.RIGHT, K.FULL}, [this](L& l) {
                                                             ExpectOneOf(l, TvtKinds{K.LEFT, K.RIGHT, K.FULL});
                                                             Option(l, K.OUTER, [this](L& l) { Expect(l, K.OUTER); });
                                                         }}});
                                            }},
                                           {K.JOIN, [](L&) {}}});
                          Expect(l, K.JOIN);
                          RFromSource(l);
                          Option(l, S.JoinStart, [this](L& l) {
                              RJoinPart(l);
                              Loop(l, S.JoinStart, [this](L& l) { RJoinPart(l); });
                          });
                          Expect(l, K.ON);
                          RSearchCondition(l);
                      }}});
}

std::unique_ptr<TSQLFromSource> TIBFamilyParser::BJoinPart() {
    TvtBaseSQLContext* c = GetContext();
    if (TakeAlternative(2) == 0) {
        TakeToken(K.Comma);
        return BFromSource();
    }
    std::unique_ptr<TSQLJoinKind> kind = BJoinKind();
    TakeToken(K.JOIN);
    std::unique_ptr<TSQLFromSource> source = BFromSource();
    if (TakeOption()) {
        auto group = Make<TSQLFromGroup>(c);
        group->Add(std::move(source));
        group->Add(BJoinPart());
        while (LoopAgain()) group->Add(BJoinPart());
        source = std::move(group);
    }
    source->JoinKind.Set(std::move(kind));
    TakeToken(K.ON);
    source->JoinCondition.Set(BSearchCondition());
    return source;
}

std::unique_ptr<TSQLJoinKind> TIBFamilyParser::BJoinKind() {
    TvtBaseSQLContext* c = GetContext();
    if (TakeAlternative(2) == 1) {
        auto inner = Make<TSQLJoinKindInner>(c);
        inner->InnerWritten = false;
        return inner;
    }
    if (TakeAlternative(2) == 0) {
        TakeToken(K.INNER);
        return Make<TSQLJoinKindInner>(c);
    }
    std::unique_ptr<TSQLJoinKindOuter> outer;
    const int side = TakeOneOf(TvtKinds{K.LEFT, K.RIGHT, K.FULL}).Kind;
    if (side == K.LEFT)
        outer = Make<TSQLJoinKindLeft>(c);
    else if (side == K.RIGHT)
        outer = Make<TSQLJoinKindRight>(c);
    else
        outer = Make<TSQLJoinKindFull>(c);
    if (TakeOption()) {
        TakeToken(K.OUTER);
        outer->OuterWritten = true;
    }
    return outer;
}

// ---- conditions

// AndCondition { OR AndCondition }
void TIBFamilyParser::RSearchCondition(L& l) {
    RAndCondition(l);
    Loop(l, K.OR, [this](L& l) {
        Expect(l, K.OR);
        RAndCondition(l);
    });
}

void TIBFamilyParser::RAndCondition(L& l) {
    RNotCondition(l);
    Loop(l, K.AND, [this](L& l) {
        Expect(l, K.AND);
        RNotCondition(l);
    });
}

Node TIBFamilyParser::BSearchCondition() {
    std::vector<Node> operands;
    operands.push_back(BAndCondition());
    while (LoopAgain()) {
        TakeToken(K.OR);
        operands.push_back(BAndCondition());
    }
    return MakeLogicalChain<TSQLExpressionOr>(GetContext(), std::move(operands));
}

Node TIBFamilyParser::BAndCondition() {
    std::vector<Node> operands;
    operands.push_back(BNotCondition());
    while (LoopAgain()) {
        TakeToken(K.AND);
        operands.push_back(BNotCondition());
    }
    return MakeLogicalChain<TSQLExpressionAnd>(GetContext(), std::move(operands));
}

// NOT NotCondition | Predicate; NOT LIKE, NOT BETWEEN and NOT IN belong to
// the predicate.
void TIBFamilyParser::RNotCondition(L& l) {
    Alternatives(l, {{K.NOT,
                      [this](L& l) {
                          Lookahead2NotInSet(l, TvtKinds{K.LIKE, K.BETWEEN, K.IN});
                          Expect(l, K.NOT);
                          RNotCondition(l);
                      }},
                     {S.ConditionStart, [this](L& l) { RPredicate(l); }}});
}

Node TIBFamilyParser::BNotCondition() {
    if (TakeAlternative(2) == 1) return BPredicate();
    TakeToken(K.NOT);
    return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionNot>(GetContext(), BNotCondition());
}

// '(' SearchCondition ')' | ( empty | Expression ) PredicateTail
// | EXISTS '(' SubSelect ')' | SINGULAR '(' SubSelect ')'; the left operand
// may be left out only while FullExpressions is off.
void TIBFamilyParser::RPredicate(L& l) {
    Alternatives(l, {{K.LParen,
                      [this](L& l) {
                          Expect(l, K.LParen);
                          RSearchCondition(l);
                          Expect(l, K.RParen);
                      }},
                     {S.ConditionStart,
                      [this](L& l) {
                          const TvtKindSet& none = FullExpressions ? S.None : S.PredicateOperator;
                          Alternatives(l, {{none, [](L&) {}}, {S.ExpressionStart, [this](L& l) { RExpression(l); }}});
                          RPredicateTail(l);
                      }},
                     {K.EXISTS,
                      [this](L& l) {
                          Expect(l, K.EXISTS);
                          RSubSelectInBrackets(l);
                      }},
                     {K.SINGULAR, [this](L& l) {
                          Expect(l, K.SINGULAR);
                          RSubSelectInBrackets(l);
                      }}});
}

Node TIBFamilyParser::BPredicate() {
    TvtBaseSQLContext* c = GetContext();
    switch (TakeAlternative(4)) {
        case 0: {
            TakeToken(K.LParen);
            Node inner = BSearchCondition();
            TakeToken(K.RParen);
            return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(c, std::move(inner));
        }
        case 1: {
            Node operand = TakeAlternative(2) == 0 ? nullptr : BExpression();
            return BPredicateTail(std::move(operand));
        }
        case 2: {
            TakeToken(K.EXISTS);
            auto exists = Make<TSQLExpressionExists>(c);
            exists->SubQuery.Set(BSubSelectInBrackets());
            return exists;
        }
        default: {
            TakeToken(K.SINGULAR);
            auto singular = Make<TSQLExpressionSingular>(c);
            singular->SubQuery.Set(BSubSelectInBrackets());
            return singular;
        }
    }
}

void TIBFamilyParser::RSubSelectInBrackets(L& l) {
    Expect(l, K.LParen);
    RSubSelect(l);
    Expect(l, K.RParen);
}

std::unique_ptr<TSQLSubSelectStatement> TIBFamilyParser::BSubSelectInBrackets() {
    TakeToken(K.LParen);
    auto query = BSubSelect();
    TakeToken(K.RParen);
    return query;
}

// '=' ( TRUE | FALSE ) (FullExpressions off) | comparison ( Expression | ( ALL | SOME | ANY ) '(' SubSelect ')' )
// | IS [ NOT ] ( NULL | DISTINCT FROM Expression ) | [ NOT ] LIKE e [ ESCAPE e ]
// | [ NOT ] SIMILAR TO e [ ESCAPE e ] (Firebird from version 25) | [ NOT ] BETWEEN e AND e
// | [ NOT ] IN '(' ( SubSelect | ExpressionList ) ')' | [ NOT ] CONTAINING e | [ NOT ] STARTING [ WITH ] e
void TIBFamilyParser::RPredicateTail(L& l) {
    const bool similar = firebird_ && VersionNumber >= 25;
    auto notThen = [this](L& l, int keyword) {
        Option(l, K.NOT, [this](L& l) { Expect(l, K.NOT); });
        Expect(l, keyword);
    };
    Alternatives(
        l, {{FullExpressions ? TvtFirst(S.None) : TvtFirst(K.Eq),
             [this](L& l) {
                 Expect(l, K.Eq);
                 ExpectOneOf(l, TvtKinds{K.TRUE_, K.FALSE_});
             }},
            {S.Comparison,
             [this](L& l) {
                 ExpectInSet(l, S.Comparison);
                 Alternatives(l, {{S.ExpressionStart, [this](L& l) { RExpression(l); }},
                                  {{K.ALL, K.SOME, K.ANY}, [this](L& l) {
                                       ExpectOneOf(l, TvtKinds{K.ALL, K.SOME, K.ANY});
                                       RSubSelectInBrackets(l);
                                   }}});
             }},
            {K.IS,
             [this](L& l) {
                 Expect(l, K.IS);
                 Option(l, K.NOT, [this](L& l) { Expect(l, K.NOT); });
                 Alternatives(l, {{K.NULL_, [this](L& l) { Expect(l, K.NULL_); }},
                                  {firebird_ ? TvtFirst(K.DISTINCT) : TvtFirst(S.None), [this](L& l) {
                                       Expect(l, K.DISTINCT);
                                       Expect(l, K.FROM);
                                       RExpression(l);
                                   }}});
             }},
            {{K.NOT, K.LIKE},
             [this, notThen](L& l) {
                 notThen(l, K.LIKE);
                 RExpression(l);
                 Option(l, K.ESCAPE, [this](L& l) {
                     Expect(l, K.ESCAPE);
                     RExpression(l);
                 });
             }},
            {similar ? TvtFirst({K.NOT, K.SIMILAR}) : TvtFirst(S.None),
             [this, notThen](L& l) {
                 notThen(l, K.SIMILAR);
                 Expect(l, K.TO);
                 RExpression(l);
                 Option(l, K.ESCAPE, [this](L& l) {
                     Expect(l, K.ESCAPE);
                     RExpression(l);
                 });
             }},
            {{K.NOT, K.BETWEEN},
             [this, notThen](L& l) {
                 notThen(l, K.BETWEEN);
                 RExpression(l);
                 Expect(l, K.AND);
                 RExpression(l);
             }},
            {{K.NOT, K.IN},
             [this, notThen](L& l) {
                 notThen(l, K.IN);
                 Expect(l, K.LParen);
                 Alternatives(l, {{K.SELECT, [this](L& l) { RSubSelect(l); }},
                                  {S.ExpressionStart, [this](L& l) { RExpressionList(l); }}});
                 Expect(l, K.RParen);
             }},
            {{K.NOT, K.CONTAINING},
             [this, notThen](L& l) {
                 notThen(l, K.CONTAINING);
                 RExpression(l);
             }},
            {{K.NOT, K.STARTING}, [this, notThen](L& l) {
                 notThen(l, K.STARTING);
                 Option(l, K.WITH, [this](L& l) { Expect(l, K.WITH); });
                 RExpression(l);
             }}});
}

Node TIBFamilyParser::BPredicateTail(Node operand) {
    TvtBaseSQLContext* c = GetContext();
    const int tail = TakeAlternative(9);
    // [ NOT ] keyword, for the tails from LIKE on.
    bool isNot = false;
    auto takeNotThen = [&](int keyword) {
        isNot = TakeOption();
        if (isNot) TakeToken(K.NOT);
        TakeToken(keyword);
    };
    switch (tail) {
        case 0: {
            TakeToken(K.Eq);
            auto k = Make<TSQLExpressionConstant>(c);
            k->AddKeyword(TakeOneOf(TvtKinds{K.TRUE_, K.FALSE_}).Kind == K.TRUE_ ? "True" : "False");
            return TSQLExpressionOperatorBinary::CreateWith(c, std::move(operand), TSQLOperator::CreateWithText(c, "="),
                                                            std::move(k));
        }
        case 1: {
            auto op = TSQLOperator::CreateWithText(c, TakeTokenInSet(S.Comparison).Text);
            if (TakeAlternative(2) == 0) {
                auto binary = TSQLExpressionOperatorBinary::CreateWithOperator(c, std::move(operand), std::move(op));
                binary->Right.Set(BExpression());
                return binary;
            }
            const TvtKinds quantifiers{K.ALL, K.SOME, K.ANY};
            const int q = TakeAlternative(quantifiers.Count());
            TakeToken(quantifiers[q]);
            auto comp = TSQLExpressionCompWithSubQuery::CreateWith<TSQLExpressionCompWithSubQuery>(
                c, std::move(operand), std::move(op));
            comp->SubQuery.Set(BSubSelectInBrackets());
            comp->Quantifier = static_cast<unsigned char>(q);
            return comp;
        }
        case 2: {
            TakeToken(K.IS);
            isNot = TakeOption();
            if (isNot) TakeToken(K.NOT);
            if (TakeAlternative(2) == 0) {
                TakeToken(K.NULL_);
                auto test = Make<TSQLExpressionIsNull>(c);
                test->Negated = isNot;
                test->Operand.Set(std::move(operand));
                return test;
            }
            TakeToken(K.DISTINCT);
            TakeToken(K.FROM);
            auto test = Make<TSQLExpressionIsDistinctFrom>(c);
            test->Negated = isNot;
            test->Operand.Set(std::move(operand));
            test->Other.Set(BExpression());
            return test;
        }
        case 3:
        case 4: {
            auto like = Make<TSQLExpressionLikeTemplate>(c);
            like->Operand.Set(std::move(operand));
            takeNotThen(tail == 3 ? K.LIKE : K.SIMILAR);
            if (tail == 4) TakeToken(K.TO);
            like->Negated = isNot;
            like->Keyword = tail == 3 ? "Like" : "Similar To";
            like->Pattern.Set(BExpression());
            if (TakeOption()) {
                TakeToken(K.ESCAPE);
                like->Escape.Set(BExpression());
            }
            return like;
        }
        case 5: {
            auto between = Make<TSQLExpressionBetween>(c);
            between->Operand.Set(std::move(operand));
            takeNotThen(K.BETWEEN);
            between->Negated = isNot;
            between->Low.Set(BExpression());
            TakeToken(K.AND);
            between->High.Set(BExpression());
            return between;
        }
        case 6: {
            takeNotThen(K.IN);
            TakeToken(K.LParen);
            Node result;
            if (TakeAlternative(2) == 0) {
                auto in = Make<TSQLExpressionInSubQuery>(c);
                in->Operand.Set(std::move(operand));
                in->SubQuery.Set(BSubSelect());
                in->Negated = isNot;
                result = std::move(in);
            } else {
                auto in = Make<TSQLExpressionInSet>(c);
                in->Operand.Set(std::move(operand));
                in->Values.Set(BExpressionList());
                in->Negated = isNot;
                result = std::move(in);
            }
            TakeToken(K.RParen);
            return result;
        }
        case 7: {
            takeNotThen(K.CONTAINING);
            return NewContaining(std::move(operand), isNot, BExpression());
        }
        default: {
            takeNotThen(K.STARTING);
            const bool with = TakeOption();
            if (with) TakeToken(K.WITH);
            return NewStarting(std::move(operand), isNot, with, BExpression());
        }
    }
}

// ---- expressions

// MultiplicativeExpression { ( '+' | '-' | '||' ) MultiplicativeExpression }, left to right
void TIBFamilyParser::RExpression(L& l) {
    RMultiplicative(l);
    Loop(l, S.AdditiveOperator, [this](L& l) {
        ExpectInSet(l, S.AdditiveOperator);
        RMultiplicative(l);
    });
}

void TIBFamilyParser::RMultiplicative(L& l) {
    RUnary(l);
    Loop(l, S.MultiplicativeOperator, [this](L& l) {
        ExpectInSet(l, S.MultiplicativeOperator);
        RUnary(l);
    });
}

void TIBFamilyParser::RUnary(L& l) {
    Alternatives(l, {{S.PrefixOperator,
                      [this](L& l) {
                          ExpectInSet(l, S.PrefixOperator);
                          RUnary(l);
                      }},
                     {S.PrimaryStart, [this](L& l) { RPrimary(l); }}});
}

Node TIBFamilyParser::BExpression() {
    Node result = BMultiplicative();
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
    if (TakeAlternative(2) == 1) return BPrimary();
    const std::string op = TakeTokenInSet(S.PrefixOperator).Text;
    auto prefix = TSQLExpressionOperatorPrefix::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
        GetContext(), nullptr, op);
    prefix->Operand.Set(BUnary());
    return prefix;
}

// '(' Expression ')' | Literal | ColumnReference | FunctionCall | '(' SubSelect ')' | CASE ... (Firebird
// from version 15) | CAST ... | IIF ... | EXTRACT ... | SUBSTRING ... | '?' [ integer ]
// | ':' ( Identifier | integer ) | '@' ( Identifier | integer )
void TIBFamilyParser::RPrimary(L& l) {
    const bool caseExpression = firebird_ && VersionNumber >= 15;
    Alternatives(
        l, {{K.LParen,
             [this](L& l) {
                 Expect(l, K.LParen);
                 RExpression(l);
                 Expect(l, K.RParen);
             }},
            {S.LiteralStart,
             [this](L& l) {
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
                 RExpression(l);
                 Expect(l, K.AS);
                 RDataType(l);
                 Expect(l, K.RParen);
             }},
            {firebird_ ? TvtFirst(K.IIF) : TvtFirst(S.None),
             [this](L& l) {
                 Expect(l, K.IIF);
                 Expect(l, K.LParen);
                 RSearchCondition(l);
                 Expect(l, K.Comma);
                 RExpression(l);
                 Expect(l, K.Comma);
                 RExpression(l);
                 Expect(l, K.RParen);
             }},
            {firebird_ ? TvtFirst(K.EXTRACT) : TvtFirst(S.None),
             [this](L& l) {
                 Expect(l, K.EXTRACT);
                 Expect(l, K.LParen);
                 ExpectInSet(l, S.ExtractField);
                 Expect(l, K.FROM);
                 RExpression(l);
                 Expect(l, K.RParen);
             }},
            {firebird_ ? TvtFirst(K.SUBSTRING) : TvtFirst(S.None),
             [this](L& l) {
                 Expect(l, K.SUBSTRING);
                 Expect(l, K.LParen);
                 RExpression(l);
                 Expect(l, K.FROM);
                 RExpression(l);
                 Option(l, K.FOR, [this](L& l) {
                     Expect(l, K.FOR);
                     RExpression(l);
                 });
                 Expect(l, K.RParen);
             }},
            {K.Question,
             [this](L& l) {
                 Expect(l, K.Question);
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
    const int branch = TakeAlternative(13);
    switch (branch) {
        case 0: {
            TakeToken(K.LParen);
            Node inner = BExpression();
            TakeToken(K.RParen);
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
        Lookahead2(l, K.Dot);
        RIdentifier(l);
        Expect(l, K.Dot);
    });
    RIdentifier(l);
}

std::unique_ptr<TSQLObjectColumn> TIBFamilyParser::BColumnReference() {
    auto column = Make<TSQLObjectColumn>(GetContext());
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
        auto aggregate = Make<TSQLExpressionAggregate>(c);
        aggregate->Name.Set(std::move(name));
        return aggregate;
    }
    // A written ALL is the default and dropped.
    const bool distinct = TakeOption() && TakeOneOf(TvtKinds{K.ALL, K.DISTINCT}).Kind == K.DISTINCT;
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
    if (!TakeOption()) return nullptr;
    return BExpressionList();
}

void TIBFamilyParser::RExpressionList(L& l) {
    RExpression(l);
    Loop(l, K.Comma, [this](L& l) {
        Expect(l, K.Comma);
        RExpression(l);
    });
}

std::unique_ptr<TSQLExpressionsList> TIBFamilyParser::BExpressionList() {
    auto list = Make<TSQLExpressionsList>(GetContext());
    list->Add(BExpression());
    while (LoopAgain()) {
        TakeToken(K.Comma);
        list->Add(BExpression());
    }
    return list;
}

// CASE ( Expression When { When } | When { When } ) [ ELSE Expression ] END,
// the WHEN parts values after an operand, conditions without one.
void TIBFamilyParser::RCase(L& l) {
    Expect(l, K.CASE);
    Alternatives(l, {{S.ExpressionStart,
                      [this](L& l) {
                          RExpression(l);
                          RWhen(l, true);
                          Loop(l, K.WHEN, [this](L& l) { RWhen(l, true); });
                      }},
                     {K.WHEN, [this](L& l) {
                          RWhen(l, false);
                          Loop(l, K.WHEN, [this](L& l) { RWhen(l, false); });
                      }}});
    Option(l, K.ELSE, [this](L& l) {
        Expect(l, K.ELSE);
        RExpression(l);
    });
    Expect(l, K.END);
}

// WHEN ( Expression | SearchCondition ) THEN Expression
void TIBFamilyParser::RWhen(L& l, bool simple) {
    Expect(l, K.WHEN);
    if (simple)
        RExpression(l);
    else
        RSearchCondition(l);
    Expect(l, K.THEN);
    RExpression(l);
}

Node TIBFamilyParser::BCase() {
    auto k = Make<TSQLExpressionCaseFunction>(GetContext());
    TakeToken(K.CASE);
    const bool simple = TakeAlternative(2) == 0;
    if (simple) k->CaseOperand.Set(BExpression());
    for (bool first = true; first || LoopAgain(); first = false) {
        TakeToken(K.WHEN);
        Node when = simple ? BExpression() : BSearchCondition();
        TakeToken(K.THEN);
        k->AddBranch(std::move(when), BExpression());
    }
    if (TakeOption()) {
        TakeToken(K.ELSE);
        k->ElseValue.Set(BExpression());
    }
    TakeToken(K.END);
    return k;
}

Node TIBFamilyParser::BCast() {
    auto k = Make<TSQLExpressionCast>(GetContext());
    TakeToken(K.CAST);
    TakeToken(K.LParen);
    k->Operand.Set(BExpression());
    TakeToken(K.AS);
    k->TargetType.Set(BDataType());
    TakeToken(K.RParen);
    return k;
}

// IIF '(' SearchCondition ',' Expression ',' Expression ')': kept as its words.
Node TIBFamilyParser::BIif() {
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = e->EnsureNodes();
    TakeToken(K.IIF);
    nodes.AddBuiltin("iif");
    TakeToken(K.LParen);
    nodes.AddSymbol("(");
    nodes.AddNode(BSearchCondition());
    for (int i = 0; i < 2; ++i) {
        TakeToken(K.Comma);
        nodes.AddSymbol(",");
        nodes.AddNode(BExpression(), true, 2);
    }
    TakeToken(K.RParen);
    nodes.AddSymbol(")");
    return e;
}

// EXTRACT '(' field FROM Expression ')': kept as its words.
Node TIBFamilyParser::BExtract() {
    static const char* const kFields[] = {"Year",   "Month",  "Day",           "Hour",
                                          "Minute", "Second", "TimeZone_Hour", "TimeZone_Minute"};
    auto e = Make<TSQLExpressionNodesList>(GetContext());
    TastNodeWithList& nodes = e->EnsureNodes();
    TakeToken(K.EXTRACT);
    nodes.AddBuiltin("Extract");
    TakeToken(K.LParen);
    nodes.AddSymbol("(");
    const int field = TakeTokenInSet(S.ExtractField).Kind;
    const int fieldKinds[] = {K.YEAR, K.MONTH, K.DAY, K.HOUR, K.MINUTE, K.SECOND, K.TIMEZONE_HOUR, K.TIMEZONE_MINUTE};
    for (int i = 0; i < 8; ++i)
        if (fieldKinds[i] == field) nodes.AddKeyword(kFields[i]);
    TakeToken(K.FROM);
    nodes.AddKeyword("From", true, 2);
    nodes.AddNode(BExpression(), true, 2);
    TakeToken(K.RParen);
    nodes.AddSymbol(")");
    return e;
}

// SUBSTRING '(' Expression FROM Expression [ FOR Expression ] ')': the node
// writes its words itself.
Node TIBFamilyParser::BSubstring() {
    auto f = Make<TSQLExpressionFunctionSubString>(GetContext());
    auto arguments = Make<TSQLExpressionsList>(GetContext());
    TakeToken(K.SUBSTRING);
    TakeToken(K.LParen);
    arguments->Add(BExpression());
    TakeToken(K.FROM);
    arguments->Add(BExpression());
    if (TakeOption()) {
        TakeToken(K.FOR);
        arguments->Add(BExpression());
    }
    TakeToken(K.RParen);
    f->Arguments.Set(std::move(arguments));
    return f;
}

// QualifiedName (a domain) | ( SMALLINT | INTEGER | FLOAT | DOUBLE PRECISION | DATE | TIME | TIMESTAMP | BLOB )
// | ( NCHAR [ VARYING ] | VARCHAR | [ NATIONAL ] ( CHAR | CHARACTER ) [ VARYING ] ) [ '(' integer ')' ]
// | ( DECIMAL | NUMERIC ) [ '(' integer [ ',' integer ] ')' ]
void TIBFamilyParser::RDataType(L& l) {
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
    if (TakeAlternative(2) == 0) {
        auto user = Make<TSQLTypeUser>(c);
        user->Name.Set(BQualifiedName());
        return user;
    }
    auto type = Make<TSQLTypeStandard>(c);
    TastNodeWithList& tokens = type->EnsureTokens();
    auto optionalVarying = [&] {
        if (!TakeOption()) return;
        TakeToken(K.VARYING);
        tokens.AddKeyword("Varying", true, 2);
    };
    switch (TakeAlternative(4)) {
        case 0: {
            static const char* const kWords[] = {"SmallInt", "Integer", "Float", "Date", "Time", "TimeStamp", "BLOb"};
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
                    if (TakeOption()) {
                        TakeToken(K.NATIONAL);
                        tokens.AddKeyword("National");
                        tokens.AddSpace(2);
                    }
                    tokens.AddKeyword(TakeOneOf(TvtKinds{K.CHAR, K.CHARACTER}).Kind == K.CHAR ? "Char" : "Character");
                    optionalVarying();
                    break;
            }
            BLengthInto(tokens, false);
            break;
        default:
            tokens.AddKeyword(TakeOneOf(TvtKinds{K.DECIMAL, K.NUMERIC}).Kind == K.DECIMAL ? "Decimal" : "Numeric");
            BLengthInto(tokens, true);
            break;
    }
    return type;
}

// [ '(' integer [ ',' integer ] ')' ], the second number only with `scale`;
// the closing bracket belongs to the option.
void TIBFamilyParser::RLength(L& l, bool scale) {
    Option(l, K.LParen, [this, scale](L& l) {
        Expect(l, K.LParen);
        Expect(l, K.Integer);
        if (scale)
            Option(l, K.Comma, [this](L& l) {
                Expect(l, K.Comma);
                Expect(l, K.Integer);
            });
        Expect(l, K.RParen);
    });
}

void TIBFamilyParser::BLengthInto(TastNodeWithList& tokens, bool scale) {
    if (!TakeOption()) return;
    TakeToken(K.LParen);
    tokens.AddSymbol("(");
    tokens.AddNumber(TakeToken(K.Integer).Text);
    if (scale && TakeOption()) {
        TakeToken(K.Comma);
        tokens.AddSymbol(",");
        tokens.AddNumber(TakeToken(K.Integer).Text);
    }
    TakeToken(K.RParen);
    tokens.AddSymbol(")");
}
