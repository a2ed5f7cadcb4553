/*
 * Supplies SELECT statements and what is needed to run them, and their rebuilt forms, in SQLite. A
 * test loads the text of each case into the model, passes both the original and the rebuilt text
 * through ForSqlite, and writes the pairs to a JSON file. kChecker takes that file and the
 * database path as its arguments and reads the keys name, original, rebuilt, ordered and params,
 * so the writer of the JSON must use the same keys. Both texts need the same rewriting, so that a
 * difference in rows comes from the model and not from the brackets.
 */
#pragma once
// The SELECT corpus over the sample database, shared by the model's and the
// component's round trips: the statements, their form for SQLite (brackets
// around chain members become derived tables) and the python3 checker that
// compares the rows of an original and a rebuilt text.

#include <memory>
#include <string>
#include <vector>

#include "ModelKit.h"

namespace modelkit {

// Filled by position in kCorpus, with defaults for the last two fields. A case with parameters
// must therefore write out Ordered as well, as the "parameters" case does with false.
struct CorpusCase {
    const char* Name;
    const char* Text;
    // When true, rows are compared in the order they come back. When false, both sides are sorted
    // first, because SQL promises no row order without ORDER BY; duplicates still count.
    bool Ordered = false;
    // Pasted unquoted into the JSON file, so it must be a valid JSON object itself. Its keys leave
    // out the colon: :cust in the text is "cust" here.
    const char* Params = "{}";  // JSON object of :name values
};

// Each statement must return at least one row from the sample database, since the checker counts
// an empty result as bad: two empty results would agree without proving anything. Names label the
// failures, so keep them distinct.
inline const CorpusCase kCorpus[] = {
    {"columns", "select id, name from customers"},
    {"inner join", "select c.name, o.total from customers c inner join orders o on o.customer_id = c.id"},
    {"join without inner", "select c.name, o.total from customers as c join orders o on o.customer_id = c.id and o.total > 1"},
    {"left outer join", "select c.name, o.id from customers c left outer join orders o on o.customer_id = c.id"},
    {"right join", "select c.name, o.id from orders o right join customers c on o.customer_id = c.id"},
    {"full join", "select c.id, o.id from customers c full outer join orders o on o.customer_id = c.id and o.total > 100"},
    {"cross join", "select c.id, l.product from customers c cross join order_lines l"},
    {"comma join with where", "select c.name, o.total from customers c, orders o where o.customer_id = c.id and o.total > 1"},
    {"nested join group",
     "select c.name, l.product from customers c join (orders o join order_lines l on l.order_id = o.id) on "
     "o.customer_id = c.id"},
    {"three joins", "select c.name, o.id, l.qty from customers c left join orders o on o.customer_id = c.id "
                    "left join order_lines l on l.order_id = o.id and l.qty > 1"},
    {"view", "select name, order_count from customer_totals where order_count > 0"},
    {"derived table",
     "select t.customer_id, t.n from (select customer_id, count(*) as n from orders group by customer_id) t where t.n > 1"},
    {"derived table joined",
     "select c.name, t.s from customers c join (select customer_id, sum(total) s from orders group by customer_id) as t "
     "on t.customer_id = c.id"},
    {"correlated exists",
     "select name from customers c where exists (select * from orders o where o.customer_id = c.id and o.total > 100)"},
    {"correlated in select list",
     "select c.name, (select count(*) from orders o where o.customer_id = c.id) as n from customers c"},
    {"not in sub-query", "select name from customers where id not in (select customer_id from orders)"},
    {"in sub-query with alias", "select c.name from customers c where c.id in (select o.customer_id from orders o where o.total < 1)"},
    {"union", "select id from customers union select customer_id from orders"},
    {"union all ordered", "select id from customers union all select customer_id from orders order by 1", true},
    {"except", "select id from customers except select customer_id from orders"},
    {"except a bracketed union", "select id from customers except (select customer_id from orders where customer_id > 1 union select 4)"},
    {"bracketed parts ordered",
     "select id from customers where id < 3 union (select id from customers where id > 3) order by id desc", true},
    {"brackets in the middle",
     "select id from customers where id = 1 union all (select customer_id from orders except select 2) union all "
     "select 3"},
    {"group by having",
     "select customer_id, count(*) as n, sum(total) from orders group by customer_id having count(*) > 1"},
    {"having on a grouped column", "select customer_id, max(total) from orders group by customer_id having customer_id < 3"},
    {"count star alone", "select count(*) from orders"},
    {"sum distinct", "select sum(distinct qty), count(distinct order_id) from order_lines"},
    {"group by join", "select c.city, count(o.id) from customers c left join orders o on o.customer_id = c.id group by c.city"},
    {"case", "select name, case when credit > 100 then 'big' when credit < 0 then 'neg' else 'small' end as size "
             "from customers"},
    {"simple case", "select id, case active when 1 then 'yes' else 'no' end from customers"},
    {"in and like", "select id from customers where city in ('Berlin', 'Zürich') or name like 'O%'"},
    {"between and is null", "select id from orders where total between 1 and 200 and note is not null"},
    {"is null", "select id from customers where city is null"},
    {"not like and not between", "select id from orders where note not like 'first%' and total not between 1 and 10"},
    {"two conditions on one column", "select id, total from orders where total > 0.1 and total < 1000"},
    {"or of ands", "select id from orders where customer_id = 1 and total > 200 or customer_id = 2"},
    {"parameters", "select id from orders where customer_id = :cust and total > :min", false,
     "{\"cust\": 1, \"min\": 100}"},
    {"parameter on the left", "select id from orders where :lo <= total", false, "{\"lo\": 1}"},
    {"ordered", "select name, credit from customers order by credit desc, name", true},
    {"order by an expression not shown", "select name from customers order by id desc", true},
    {"table star", "select o.* from orders o where o.total > 1"},
    {"distinct", "select distinct customer_id from orders"},
    {"arithmetic and alias", "select qty * price as amount, product || '!' from order_lines where qty * price > 20"},
    {"cast", "select cast(total as integer) from orders where total is not null"},
    {"with", "with big as (select * from orders where total > 100) select b.id from big b"},
    {"quoted names", "select \"order 'details\"\"\".\"line id\" from \"order 'details\"\"\""},
    {"no from", "select 1 + 2"},
};

// Writes a bracketed chain member as SELECT * FROM (chain), which SQLite
// reads (it has no brackets around the members of a compound SELECT).
inline void BracketsAsDerivedTables(TSQLSubQueryExpressions& chain, int& counter) {
    // Changes the tree in place. For "A except (B union C)" the chain becomes "A except select *
    // from (B union C) bracket1". The counter is shared by reference through the recursion, so no
    // two brackets of one statement get the same alias.
    TvtBaseSQLContext* c = chain.GetContext();
    // Each bracket is replaced by exactly one select at the same index, so the member count is
    // unchanged after each pass and i stays valid.
    for (int i = 0; i < chain.GetMemberCount(); ++i) {
        auto* group = dynamic_cast<TSQLSubQueryExpressions*>(chain.GetMember(i));
        if (!group) continue;
        // Inner brackets go first, so by the time this group's members are moved out they are
        // plain selects. The innermost bracket therefore gets the lower number.
        BracketsAsDerivedTables(*group, counter);
        // Takes over the members of the group, always from the front until none is left, which
        // keeps their order.
        auto statement = TastNodeBase::New<TSQLSubSelectStatement>(c);
        while (group->GetMemberCount() > 0) statement->AddMember(group->ExtractMemberAt(0));
        auto query = TastNodeBase::New<TSQLFromQuery>(c);
        query->Statement.Set(std::move(statement));
        query->SetAliasText("bracket" + std::to_string(++counter));
        auto select = TSQLSubQuerySelectExpression::Create(c);
        select->EnsureSelectList().Add(TastNodeBase::New<TSQLSelectItemAllColumns>(c));
        select->EnsureFrom().Add(std::move(query));
        // The operator that joins a member to the one before it is kept on the member itself.
        // Without this copy the replacement would lose the EXCEPT or UNION ALL written before the
        // bracket.
        select->SetOperator = group->SetOperator;
        select->All = group->All;
        // Holds the emptied group until the end of the pass, so the pointer taken from the chain
        // does not dangle before then.
        std::unique_ptr<TSQLSubQueryExpression> old = chain.ExtractMemberAt(i);
        // The replacement is appended, so the members behind it are taken off first and put back
        // after. With A, (B), C and i = 1, rest holds C, and the chain ends as A, the new select,
        // C.
        auto rest = std::vector<std::unique_ptr<TSQLSubQueryExpression>>();
        while (chain.GetMemberCount() > i) rest.push_back(chain.ExtractMemberAt(i));
        chain.AddMember(std::move(select));
        for (auto& r : rest) chain.AddMember(std::move(r));
    }
}

// Parses its own tree from the text, so rewriting it leaves a loaded query alone. Text without
// bracketed members is still parsed and printed again, not returned as it came.
inline std::string ForSqlite(TvtBaseSQLContext& context, const std::string& text) {
    std::unique_ptr<TastNode> tree = context.ParseSelectStatement(text);
    // Starts again for each text, so aliases are unique within one statement, and bracket1 may
    // occur in both the original and the rebuilt text.
    int counter = 0;
    // The cast is unchecked and relies on the parser returning a chain as the root, even for a
    // single SELECT.
    BracketsAsDerivedTables(*static_cast<TSQLSubQueryExpressions*>(tree.get()), counter);
    TSQLBuilderFast b;
    return BuildNodeSQL(*tree, b);
}

// Rows of 'original' and 'rebuilt' per case; prints "bad 0" when all agree.
inline const char* kChecker = R"(
import json, sqlite3, sys
cases = json.load(open(sys.argv[1]))
db = sqlite3.connect(sys.argv[2])
def rows(sql, params, ordered):
    r = [tuple(x) for x in db.execute(sql, params).fetchall()]
    return r if ordered else sorted(r, key=repr)
bad = 0
for c in cases:
    try:
        want = rows(c['original'], c['params'], c['ordered'])
    except Exception as e:
        print('ORIGINAL', c['name'], e, repr(c['original'])); bad += 1; continue
    if not want:
        print('EMPTY', c['name']); bad += 1
    try:
        got = rows(c['rebuilt'], c['params'], c['ordered'])
    except Exception as e:
        print('ERROR', c['name'], e, repr(c['rebuilt'])); bad += 1; continue
    if got != want:
        print('DIFF', c['name'], repr(c['rebuilt']), got, want); bad += 1
print('checked', len(cases), 'bad', bad)
)";

}  // namespace modelkit
