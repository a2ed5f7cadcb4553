// Trees built in code, rendered by the fast, the formatted and the piped
// builder (and a formatted builder with every layout option turned on), run
// by SQLite through Debian's python3: every layout must return the rows of a
// hand-written reference query.

#include <gtest/gtest.h>

#include <functional>

#include "querybuilder/core/TestDialect.h"
#include "TreeKit.h"
#include "support/TestSupport.h"

using treekit::Kit;
using treekit::Node;
using treekit::Vec;

namespace {

// A LIMIT clause placed after a statement, as a dialect's extender does.
class TLimitExtender : public TastExtender {
    TW_AST_CLASS(TLimitExtender)
public:
    TLimitExtender(TastNew key, TvtBaseSQLContext* context) : TastExtender(key, context) {
        RegisterField(Limit, StaticClass());
    }
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const override {
        WriteOwn(node, b, f);
        if (Limit) Limit->WriteSQL(b, f);
    }
    TastChild<TastNode> Limit;
};
TW_AST_CLASS_IMPL(TLimitExtender, TastExtender)

class SQLiteProvider : public TestSyntaxProvider {
public:
    SQLiteProvider() { RegisterExtender(TSQLSelectStatement::StaticClass(), TLimitExtender::StaticClass()); }
};

struct TreeCase {
    const char* Name;
    std::function<std::unique_ptr<TSQLSelectStatement>(Kit&)> Build;
    const char* Reference;
    bool Ordered = false;
};

std::unique_ptr<TSQLSelectStatement> Single(Kit& k, std::unique_ptr<TSQLSubQuerySelectExpression> s) {
    return k.Statement(std::move(s));
}

// SELECT <items> FROM <one table>
std::unique_ptr<TSQLSubQuerySelectExpression> From(Kit& k, const std::string& table, const std::string& alias,
                                                   std::vector<Node> items) {
    auto s = k.Select();
    for (auto& i : items) s->EnsureSelectList().Add(k.Item(std::move(i)));
    s->EnsureFrom().Add(k.Table(table, alias));
    return s;
}

std::unique_ptr<TSQLSubQuerySelectExpression> FromStar(Kit& k, const std::string& table, const std::string& alias) {
    auto s = k.Select();
    s->EnsureSelectList().Add(k.Star());
    s->EnsureFrom().Add(k.Table(table, alias));
    return s;
}

std::vector<TreeCase> Cases() {
    std::vector<TreeCase> v;
    v.push_back({"all columns", [](Kit& k) { return Single(k, FromStar(k, "customers", "")); },
                 "select * from customers"});
    v.push_back({"aliases and a comparison",
                 [](Kit& k) {
                     auto s = k.Select();
                     s->EnsureSelectList().Add(k.Item(k.Col("c.name"), "nm"));
                     s->EnsureFrom().Add(k.Table("customers", "c"));
                     s->Where.Set(k.Bin(k.Col("c.city"), "=", k.Str("Oslo")));
                     return Single(k, std::move(s));
                 },
                 "select name from customers where city = 'Oslo'"});
    v.push_back({"inner join",
                 [](Kit& k) {
                     auto s = From(k, "orders", "o", Vec(k.Col("o.id"), k.Col("c.name")));
                     s->From->AddJoined(k.Table("customers", "c"), k.Join<TSQLJoinKindInner>(),
                                        k.Bin(k.Col("o.customer_id"), "=", k.Col("c.id")));
                     return Single(k, std::move(s));
                 },
                 "select orders.id, customers.name from orders, customers where orders.customer_id = customers.id"});
    v.push_back({"left join keeps customers without orders",
                 [](Kit& k) {
                     auto s = From(k, "customers", "c", Vec(k.Col("c.id")));
                     s->From->AddJoined(k.Table("orders", "o"), k.Join<TSQLJoinKindLeft>(),
                                        k.Bin(k.Col("o.customer_id"), "=", k.Col("c.id")));
                     s->Where.Set(k.IsNull(k.Col("o.id")));
                     return Single(k, std::move(s));
                 },
                 "select id from customers where id not in (select customer_id from orders where customer_id is not null)"});
    v.push_back({"right join",
                 [](Kit& k) {
                     auto s = From(k, "orders", "o", Vec(k.Col("c.id"), k.Col("o.id")));
                     s->From->AddJoined(k.Table("customers", "c"), k.Join<TSQLJoinKindRight>(),
                                        k.Bin(k.Col("o.customer_id"), "=", k.Col("c.id")));
                     return Single(k, std::move(s));
                 },
                 "select c.id, o.id from customers c left join orders o on o.customer_id = c.id"});
    v.push_back({"full join",
                 [](Kit& k) {
                     auto s = From(k, "customers", "c", Vec(k.Col("c.id"), k.Col("o.id")));
                     s->From->AddJoined(k.Table("orders", "o"), k.Join<TSQLJoinKindFull>(),
                                        k.Bin(k.Col("o.customer_id"), "=", k.Col("c.id")));
                     return Single(k, std::move(s));
                 },
                 "select c.id, o.id from customers c left join orders o on o.customer_id = c.id "
                 "union all select null, o.id from orders o where o.customer_id is null or o.customer_id not in (select id from customers)"});
    v.push_back({"cross join",
                 [](Kit& k) {
                     auto s = From(k, "customers", "c", Vec(k.Col("c.id"), k.Col("p.name")));
                     s->From->AddJoined(k.Table("products", "p"), k.Join<TSQLJoinKindCross>(), nullptr);
                     return Single(k, std::move(s));
                 },
                 "select c.id, p.name from customers c, products p"});
    v.push_back({"comma join with the condition in WHERE",
                 [](Kit& k) {
                     auto s = From(k, "customers", "c", Vec(k.Col("c.name"), k.Col("o.amount")));
                     s->From->Add(k.Table("orders", "o"));
                     s->Where.Set(k.And(k.Bin(k.Col("o.customer_id"), "=", k.Col("c.id")),
                                        k.Bin(k.Col("o.amount"), ">", k.Num("20"))));
                     return Single(k, std::move(s));
                 },
                 "select c.name, o.amount from customers c join orders o on o.customer_id = c.id where o.amount > 20"});
    v.push_back({"nested join group and names that need quotes",
                 [](Kit& k) {
                     auto s = From(k, "customers", "c", Vec(k.Col("c.name"), k.Col("l.product"), k.Col("l.unit price")));
                     auto inner = TSQLFromGroup::Create(k.ctx());
                     inner->Add(k.Table("orders", "o"));
                     inner->AddJoined(k.Table("order lines", "l"), k.Join<TSQLJoinKindInner>(),
                                      k.Bin(k.Col("l.order_id"), "=", k.Col("o.id")));
                     s->From->AddJoined(std::move(inner), k.Join<TSQLJoinKindInner>(),
                                        k.Bin(k.Col("o.customer_id"), "=", k.Col("c.id")));
                     return Single(k, std::move(s));
                 },
                 "select c.name, l.product, l.\"unit price\" from customers c, orders o, \"order lines\" l "
                 "where o.customer_id = c.id and l.order_id = o.id"});
    v.push_back({"AND of ORs",
                 [](Kit& k) {
                     auto s = FromStar(k, "orders", "o");
                     s->Where.Set(k.And(k.Or(k.Bin(k.Col("o.status"), "=", k.Str("open")),
                                             k.Bin(k.Col("o.status"), "=", k.Str("held"))),
                                        k.Or(k.Bin(k.Col("o.amount"), "<", k.Num("10")),
                                             k.Bin(k.Col("o.amount"), ">", k.Num("100")))));
                     return Single(k, std::move(s));
                 },
                 "select * from orders where status in ('open', 'held') and (amount < 10 or amount > 100)"});
    v.push_back({"OR of ANDs, nested three deep",
                 [](Kit& k) {
                     auto s = FromStar(k, "orders", "o");
                     s->Where.Set(k.Or(k.And(k.Bin(k.Col("o.status"), "=", k.Str("open")),
                                             k.Or(k.Bin(k.Col("o.amount"), ">", k.Num("50")),
                                                  k.IsNull(k.Col("o.note")))),
                                       k.Bin(k.Col("o.customer_id"), "=", k.Num("2"))));
                     return Single(k, std::move(s));
                 },
                 "select * from orders where (status = 'open' and (amount > 50 or note is null)) or customer_id = 2"});
    v.push_back({"NOT over bracketed OR",
                 [](Kit& k) {
                     auto s = FromStar(k, "orders", "o");
                     s->Where.Set(k.Not(k.Br(k.Or(k.Bin(k.Col("o.amount"), ">", k.Num("10")),
                                                  k.Bin(k.Col("o.status"), "=", k.Str("open"))))));
                     return Single(k, std::move(s));
                 },
                 "select * from orders where amount <= 10 and status <> 'open'"});
    v.push_back({"union",
                 [](Kit& k) {
                     auto st = k.Statement(From(k, "customers", "", Vec(k.Col("city"))));
                     st->AddMember(From(k, "products", "", Vec(k.Col("category"))));
                     return st;
                 },
                 "select city from customers union select category from products"});
    v.push_back({"union all and except",
                 [](Kit& k) {
                     auto st = k.Statement(From(k, "customers", "", Vec(k.Col("id"))));
                     auto second = From(k, "orders", "", Vec(k.Col("customer_id")));
                     second->All = true;
                     st->AddMember(std::move(second));
                     auto third = From(k, "customers", "", Vec(k.Col("id")));
                     third->SetOperator = "Except";
                     third->Where.Set(k.Bin(k.Col("city"), "=", k.Str("Oslo")));
                     st->AddMember(std::move(third));
                     return st;
                 },
                 "select id from customers where city is not 'Oslo' union "
                 "select customer_id from orders where customer_id is null or customer_id not in (select id from customers where city = 'Oslo')"});
    v.push_back({"union with statement ORDER BY",
                 [](Kit& k) {
                     auto st = k.Statement(From(k, "customers", "", Vec(k.Col("name"))));
                     st->AddMember(From(k, "products", "", Vec(k.Col("name"))));
                     st->OrderBy.Set(k.OrderBy(Vec<std::unique_ptr<TSQLOrderByItem>>(k.By(k.Num("1"), true))));
                     return st;
                 },
                 "select name from (select name from customers union select name from products) order by 1 desc",
                 true});
    v.push_back({"correlated EXISTS",
                 [](Kit& k) {
                     auto s = From(k, "customers", "c", Vec(k.Col("c.name")));
                     auto inner = From(k, "orders", "o", Vec(k.Num("1")));
                     inner->Where.Set(k.Bin(k.Col("o.customer_id"), "=", k.Col("c.id")));
                     s->Where.Set(k.Exists(k.Sub(std::move(inner))));
                     return Single(k, std::move(s));
                 },
                 "select name from customers where id in (select customer_id from orders)"});
    v.push_back({"correlated NOT EXISTS with a second condition",
                 [](Kit& k) {
                     auto s = From(k, "customers", "c", Vec(k.Col("c.id")));
                     auto inner = From(k, "orders", "o", Vec(k.Num("1")));
                     inner->Where.Set(k.And(k.Bin(k.Col("o.customer_id"), "=", k.Col("c.id")),
                                            k.Bin(k.Col("o.amount"), ">", k.Num("50"))));
                     s->Where.Set(k.Not(k.Exists(k.Sub(std::move(inner)))));
                     return Single(k, std::move(s));
                 },
                 "select id from customers where id not in "
                 "(select customer_id from orders where amount > 50 and customer_id is not null)"});
    v.push_back({"IN sub-query",
                 [](Kit& k) {
                     auto s = From(k, "customers", "c", Vec(k.Col("c.id")));
                     auto inner = From(k, "orders", "", Vec(k.Col("customer_id")));
                     inner->Where.Set(k.Bin(k.Col("amount"), ">", k.Num("50")));
                     s->Where.Set(k.InSub(k.Col("c.id"), k.Sub(std::move(inner))));
                     return Single(k, std::move(s));
                 },
                 "select distinct c.id from customers c join orders o on o.customer_id = c.id where o.amount > 50"});
    v.push_back({"IN and NOT IN lists",
                 [](Kit& k) {
                     auto s = From(k, "customers", "c", Vec(k.Col("c.id")));
                     s->Where.Set(k.And(k.In(k.Col("c.city"), Vec(k.Str("Oslo"), k.Str("Bergen"), k.Str("Rome"))),
                                        k.In(k.Col("c.id"), Vec(k.Num("1"), k.Num("4")), true)));
                     return Single(k, std::move(s));
                 },
                 "select id from customers where (city = 'Oslo' or city = 'Bergen' or city = 'Rome') and id <> 1 "
                 "and id <> 4"});
    v.push_back({"correlated scalar sub-query in the select list",
                 [](Kit& k) {
                     auto s = From(k, "customers", "c", Vec(k.Col("c.id")));
                     auto inner = k.Select();
                     inner->EnsureSelectList().Add(k.Item(k.Agg("Count", nullptr)));
                     inner->EnsureFrom().Add(k.Table("orders", "o"));
                     inner->Where.Set(k.Bin(k.Col("o.customer_id"), "=", k.Col("c.id")));
                     s->SelectList->Add(k.Item(k.Scalar(k.Sub(std::move(inner))), "n"));
                     return Single(k, std::move(s));
                 },
                 "select c.id, (select count(*) from orders where customer_id = c.id) from customers c"});
    v.push_back({"searched CASE",
                 [](Kit& k) {
                     std::vector<std::pair<Node, Node>> branches;
                     branches.emplace_back(k.Bin(k.Col("amount"), ">", k.Num("100")), k.Str("big"));
                     branches.emplace_back(k.Bin(k.Col("amount"), ">", k.Num("10")), k.Str("mid"));
                     auto s = From(k, "orders", "", Vec(k.Col("id"), k.Case(nullptr, std::move(branches), k.Str("small"))));
                     return Single(k, std::move(s));
                 },
                 "select id, 'big' from orders where amount > 100 union all "
                 "select id, 'mid' from orders where amount > 10 and amount <= 100 union all "
                 "select id, 'small' from orders where amount <= 10 or amount is null"});
    v.push_back({"CASE with an operand",
                 [](Kit& k) {
                     std::vector<std::pair<Node, Node>> branches;
                     branches.emplace_back(k.Str("open"), k.Num("1"));
                     auto s = From(k, "orders", "", Vec(k.Col("id"), k.Case(k.Col("status"), std::move(branches), k.Num("0"))));
                     return Single(k, std::move(s));
                 },
                 "select id, status = 'open' from orders where status is not null union all "
                 "select id, 0 from orders where status is null"});
    v.push_back({"CAST and functions",
                 [](Kit& k) {
                     auto s = From(k, "orders", "", Vec(k.Cast(k.Col("amount"), "Integer"),
                                                        k.Func("upper", Vec(k.Col("status"))),
                                                        k.Func("coalesce", Vec(k.Col("note"), k.Str("-")))));
                     return Single(k, std::move(s));
                 },
                 "select cast(amount as integer), upper(status), ifnull(note, '-') from orders"});
    v.push_back({"BETWEEN and NOT BETWEEN",
                 [](Kit& k) {
                     auto s = From(k, "orders", "", Vec(k.Col("id")));
                     s->Where.Set(k.Or(k.Between(k.Col("amount"), k.Num("10"), k.Num("30")),
                                       k.Between(k.Col("id"), k.Num("2"), k.Num("9"), true)));
                     return Single(k, std::move(s));
                 },
                 "select id from orders where (amount >= 10 and amount <= 30) or id < 2 or id > 9"});
    v.push_back({"LIKE, NOT LIKE and ESCAPE",
                 [](Kit& k) {
                     auto s = From(k, "customers", "", Vec(k.Col("id")));
                     auto like = k.Like(k.Col("name"), k.Str("A%"));
                     auto esc = k.Like(k.Col("name"), k.Str("%!_%"), true);
                     static_cast<TSQLExpressionLikeTemplate*>(esc.get())->Escape.Set(k.Str("!"));
                     s->Where.Set(k.And(std::move(like), std::move(esc)));
                     return Single(k, std::move(s));
                 },
                 "select id from customers where substr(name, 1, 1) in ('A', 'a') and instr(name, '_') = 0"});
    v.push_back({"GROUP BY, HAVING, COUNT DISTINCT",
                 [](Kit& k) {
                     auto s = From(k, "orders", "o", Vec(k.Col("o.customer_id"), k.Agg("Sum", k.Col("o.amount")),
                                                         k.Agg("Count", k.Col("o.status"), 1)));
                     s->Where.Set(k.IsNull(k.Col("o.customer_id"), true));
                     s->GroupBy.Set(k.GroupBy(Vec(k.Col("o.customer_id"))));
                     s->Having.Set(k.Or(k.Bin(k.Agg("Count", nullptr), ">", k.Num("1")),
                                        k.Bin(k.Agg("Max", k.Col("o.amount")), ">=", k.Num("100"))));
                     return Single(k, std::move(s));
                 },
                 "select customer_id, sum(amount), count(distinct status) from orders where customer_id is not null "
                 "group by customer_id having count(*) > 1 or max(amount) >= 100"});
    v.push_back({"ORDER BY with NULLS FIRST and LAST",
                 [](Kit& k) {
                     auto s = From(k, "orders", "", Vec(k.Col("id"), k.Col("note"), k.Col("amount")));
                     s->OrderBy.Set(k.OrderBy(Vec<std::unique_ptr<TSQLOrderByItem>>(
                         k.By(k.Col("note"), false, TSQLOrderByItem::onLast),
                         k.By(k.Col("amount"), true, TSQLOrderByItem::onFirst), k.By(k.Col("id")))));
                     return Single(k, std::move(s));
                 },
                 "select id, note, amount from orders order by note is null, note, amount is not null, amount desc, id",
                 true});
    v.push_back({"LIMIT and OFFSET through the dialect's extender",
                 [](Kit& k) {
                     auto s = From(k, "orders", "", Vec(k.Col("id")));
                     s->OrderBy.Set(k.OrderBy(Vec<std::unique_ptr<TSQLOrderByItem>>(k.By(k.Col("id")))));
                     auto st = Single(k, std::move(s));
                     auto limit = TastNodeBase::New<TSQLLimitOffset>(k.ctx());
                     limit->Count = 3;
                     limit->Offset = 2;
                     static_cast<TLimitExtender*>(st->GetExtender())->Limit.Set(std::move(limit));
                     return st;
                 },
                 "select id from orders where id in (3, 4, 5) order by id", true});
    v.push_back({"offset-first LIMIT",
                 [](Kit& k) {
                     auto s = From(k, "orders", "", Vec(k.Col("id")));
                     s->OrderBy.Set(k.OrderBy(Vec<std::unique_ptr<TSQLOrderByItem>>(k.By(k.Col("id"), true))));
                     auto st = Single(k, std::move(s));
                     auto limit = TastNodeBase::New<TSQLOffsetLimit>(k.ctx());
                     limit->Offset = 1;
                     limit->Count = 2;
                     static_cast<TLimitExtender*>(st->GetExtender())->Limit.Set(std::move(limit));
                     return st;
                 },
                 "select id from orders order by id desc limit 2 offset 1", true});
    v.push_back({"WITH two common table expressions, one with column aliases",
                 [](Kit& k) {
                     auto with = TastNodeBase::New<TSQLWithClause>(k.ctx());
                     auto big = TastNodeBase::New<TSQLWithClauseItem>(k.ctx());
                     big->Name.Set(TastTokenIdentifier::CreateFromText(k.ctx(), "big"));
                     auto inner = From(k, "orders", "", Vec(k.Col("id"), k.Col("customer_id")));
                     inner->Where.Set(k.Bin(k.Col("amount"), ">", k.Num("50")));
                     big->Statement.Set(k.Sub(std::move(inner)));
                     auto names = TastNodeBase::New<TSQLWithClauseItem>(k.ctx());
                     names->Name.Set(TastTokenIdentifier::CreateFromText(k.ctx(), "names"));
                     names->ColumnAliases.Set(TastNodeBase::New<TastAliasExpressionsList>(k.ctx()));
                     names->ColumnAliases->AddAlias("cid");
                     names->ColumnAliases->AddAlias("label");
                     names->Statement.Set(k.Sub(From(k, "customers", "", Vec(k.Col("id"), k.Col("name")))));
                     with->Add(std::move(big));
                     with->Add(std::move(names));
                     auto s = From(k, "big", "b", Vec(k.Col("b.id"), k.Col("n.label")));
                     s->From->AddJoined(k.Table("names", "n"), k.Join<TSQLJoinKindInner>(),
                                        k.Bin(k.Col("n.cid"), "=", k.Col("b.customer_id")));
                     auto st = Single(k, std::move(s));
                     st->WithClause.Set(std::move(with));
                     return st;
                 },
                 "select o.id, c.name from orders o join customers c on c.id = o.customer_id where o.amount > 50"});
    v.push_back({"derived table with a bound column and DISTINCT",
                 [](Kit& k) {
                     auto s = k.Select();
                     s->SelectMode.Set(TastNodeBase::New<TSQLSubQuerySelectModeDistinct>(k.ctx()));
                     auto derived = TastNodeBase::New<TSQLFromQuery>(k.ctx());
                     derived->Statement.Set(k.Sub(From(k, "orders", "", Vec(k.Col("status"), k.Col("amount")))));
                     derived->SetAliasText("d", true);
                     TSQLFromSource* d = derived.get();
                     s->EnsureFrom().Add(std::move(derived));
                     s->EnsureSelectList().Add(k.Item(k.Bound(d, "status")));
                     s->Where.Set(k.IsNull(k.Bound(d, "status"), true));
                     return Single(k, std::move(s));
                 },
                 "select distinct status from orders where status is not null"});
    v.push_back({"unaliased source with bound columns and table.*",
                 [](Kit& k) {
                     auto s = k.Select();
                     auto orders = k.Table("orders");
                     TSQLFromSource* o = orders.get();
                     s->EnsureFrom().Add(std::move(orders));
                     auto all = TastNodeBase::New<TSQLSelectItemAllTableColumns>(k.ctx());
                     all->Object.Set(TastNodeBase::New<TSQLDatabaseObject>(k.ctx()));
                     all->Object->SetSource(o);
                     s->EnsureSelectList().Add(std::move(all));
                     s->Where.Set(k.Bin(k.Bound(o, "amount"), ">", k.Num("20")));
                     return Single(k, std::move(s));
                 },
                 "select * from orders where amount > 20"});
    v.push_back({"string and NULL constants, a prefix operator and arithmetic",
                 [](Kit& k) {
                     auto neg = TSQLExpressionOperator::CreateWithTextAndOperand<TSQLExpressionOperatorPrefix>(
                         k.ctx(), k.Col("amount"), "-");
                     auto s = From(k, "orders", "", Vec(std::move(neg), k.Bin(k.Col("qty"), "*", k.Col("unit price")),
                                                        k.Kw("Null"), k.Str("it''s")));
                     s->From->Clear();
                     s->From->Add(k.Table("order lines", ""));
                     s->From->AddJoined(k.Table("orders"), k.Join<TSQLJoinKindInner>(),
                                        k.Bin(k.Col("orders.id"), "=", k.Col("order_id")));
                     return Single(k, std::move(s));
                 },
                 "select -o.amount, l.qty * l.\"unit price\", null, 'it''s' from \"order lines\" l join orders o on "
                 "o.id = l.order_id"});
    return v;
}

const char* kFixture = R"(
create table customers (id integer primary key, name text, city text);
insert into customers values (1, 'Anna', 'Oslo'), (2, 'Bo', 'Bergen'), (3, 'Carl', 'Rome'),
  (4, 'ann_e', 'Oslo'), (5, 'Dora', null), (6, 'Erik', 'Paris');
create table orders (id integer primary key, customer_id integer, amount real, status text, note text);
insert into orders values (1, 1, 12.5, 'open', null), (2, 1, 150, 'done', 'rush'), (3, 2, 8, 'held', null),
  (4, 3, 60, 'open', 'gift'), (5, null, 30, null, null), (6, 9, 5, 'done', 'lost'), (7, 4, null, 'open', 'x'),
  (8, 2, 99, 'done', null), (9, 3, 10, 'held', 'call');
create table "order lines" (order_id integer, product text, qty integer, "unit price" real);
insert into "order lines" values (1, 'pen', 2, 1.5), (2, 'ink', 10, 15), (4, 'pad', 3, 20), (4, 'pen', 1, 1.5),
  (9, 'clip', 100, 0.1);
create table products (name text, category text);
insert into products values ('pen', 'write'), ('ink', 'write'), ('pad', 'paper'), ('clip', 'office');
)";

// Runs every text against the fixture: prints one line per disagreement.
const char* kChecker = R"(
import json, sqlite3, sys
cases = json.load(open(sys.argv[1]))
db = sqlite3.connect(':memory:')
db.executescript(sys.argv[2])
def rows(sql, ordered):
    r = [tuple(x) for x in db.execute(sql).fetchall()]
    return r if ordered else sorted(r, key=repr)
bad = 0
for c in cases:
    want = rows(c['ref'], c['ordered'])
    if not want:
        print('EMPTY reference:', c['name']); bad += 1
    for label, text in c['texts']:
        try:
            got = rows(text, c['ordered'])
        except Exception as e:
            print('ERROR', c['name'], label, e, repr(text)); bad += 1; continue
        if got != want:
            print('DIFF', c['name'], label, repr(text), got, want); bad += 1
print('checked', len(cases), 'bad', bad)
)";

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (ch < 0x20) {
                    char buf[8];
                    snprintf(buf, sizeof buf, "\\u%04x", ch);
                    out += buf;
                } else {
                    out += static_cast<char>(ch);
                }
        }
    }
    return out + "\"";
}

}  // namespace

TEST(SQLiteTrees, EveryLayoutReturnsTheReferenceRows) {
    SQLiteProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    Kit k(&context);

    TSQLBuilderFast fast;
    TSQLBuilder formatted;
    TSQLBuilderPiped piped;
    piped.SetRightMargin(40);
    // Every layout option at its other setting, keywords upper-cased.
    TSQLBuilder loud;
    loud.SetKeywordFormat(akfUpperCase);
    loud.SetQuoteIdentifiers(icAll);
    loud.SetParenthesizeSingleCriterion(true);
    loud.SetParenthesizeANDGroups(false);
    loud.SetOuterKeywordInLinks(skPrintAlways);
    loud.SetAsKeywordInExpressionAlias(skPrintAlways);
    loud.SetAsKeywordInObjectAlias(skPrintAlways);
    for (TSQLBuilderSelectFormat* f : {&loud.MainQueryFormat(), &loud.ExpressionsSubQueryFormat(), &loud.FromSubQueryFormat()}) {
        f->SetNewLineAfterPartKeywords(true);
        f->SetIndentGlobal(4);
        f->SelectListFormat.SetNewLineAfterItem(true);
        f->GroupByFormat.SetNewLineAfterItem(true);
        f->OrderByFormat.SetNewLineAfterItem(true);
        f->WhereFormat.SetNewLineAfter(nlAllLogical);
        f->HavingFormat.SetNewLineAfter(nlTopmostLogical);
        f->FromClauseFormat.SetNewLineAfterDatasource(true);
        f->FromClauseFormat.JoinConditionFormat().SetNewLineAfter(nlAllLogical);
    }
    TSQLBuilderPiped narrowLower;
    narrowLower.SetRightMargin(20);
    narrowLower.SetKeywordFormat(akfLowerCase);
    narrowLower.SetInnerKeywordInLinks(skSkipIfPossible);
    narrowLower.MainQueryFormat().SetMainPartsFromNewLine(false);

    const std::vector<std::pair<const char*, TSQLBuilder*>> layouts = {
        {"fast", &fast}, {"formatted", &formatted}, {"piped40", &piped}, {"all options", &loud}, {"piped20", &narrowLower}};

    std::string json = "[";
    const auto cases = Cases();
    ASSERT_GE(cases.size(), 30u);
    for (size_t i = 0; i < cases.size(); ++i) {
        auto tree = cases[i].Build(k);
        json += i ? ",\n" : "\n";
        json += "{\"name\":" + JsonString(cases[i].Name) + ",\"ref\":" + JsonString(cases[i].Reference) +
                ",\"ordered\":" + (cases[i].Ordered ? "true" : "false") + ",\"texts\":[";
        for (size_t j = 0; j < layouts.size(); ++j) {
            const std::string text = BuildNodeSQL(*tree, *layouts[j].second);
            if (std::string(layouts[j].first) == "fast") {
                EXPECT_EQ(text.find('\n'), std::string::npos) << text;
            }
            if (std::string(layouts[j].first) == "piped40") {
                // Lines only run past the margin where no break point is left.
                size_t start = 0;
                while (start < text.size()) {
                    size_t end = text.find("\r\n", start);
                    if (end == std::string::npos) end = text.size();
                    const std::string line = text.substr(start, end - start);
                    if (line.size() > 40) {
                        EXPECT_EQ(line.find(' ', line.find_first_not_of(' ')), std::string::npos)
                            << cases[i].Name << ": " << line;
                    }
                    start = end + 2;
                }
            }
            json += (j ? "," : "") + std::string("[") + JsonString(layouts[j].first) + "," + JsonString(text) + "]";
        }
        json += "]}";
        // A deep copy writes the same text.
        auto copy = tree->Clone(&context);
        EXPECT_EQ(BuildNodeSQL(*copy, formatted), BuildNodeSQL(*tree, formatted)) << cases[i].Name;
    }
    json += "\n]";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("cases.json"), json);
    const auto r = testsupport::RunPython(kChecker, {dir.file("cases.json"), kFixture});
    EXPECT_NE(r.out.find("bad 0"), std::string::npos) << r.out << r.err;
}
