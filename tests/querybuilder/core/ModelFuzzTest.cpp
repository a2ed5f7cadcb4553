// Damage cases for the query model: mangled statements either load or are
// rejected with a syntax error (the query keeps what it held), and any text
// typed into any cell leaves a model that still builds a statement that
// parses again.

#include <gtest/gtest.h>

#include <random>

#include "ModelKit.h"

namespace {

using namespace modelkit;

const char* kSeeds[] = {
    "select c.name, o.total from customers c left join orders o on o.customer_id = c.id where o.total > 1",
    "select customer_id, count(*) from orders group by customer_id having count(*) > 1 order by 2 desc",
    "select id from customers union all (select customer_id from orders except select 2) order by 1",
    "select t.n from (select count(*) as n from orders) t where exists (select * from customers c where c.id = t.n)",
    "select case when credit > 1 then 'a' else 'b' end, sum(distinct qty) from customers, order_lines",
};

const char* kCells[] = {"", " ", "'", "''", "'x", "x'", "(", ")", "= (", "Like", "Like ", "Null", "<>Null", "%",
                        "a%b'c", ">=", "= True", "1e400", "-", "0x10", "[x", "\"x", "select", "* from", "a.b.c.d.e",
                        "Sum Distinct", "Count Unique", "9999999999999999999", "-1", "Descending Nulls Last",
                        "日本語 😀", "in (1,", "between 1 and", "is not", "not not not x",
                        "Not In (a, 'b, c)", "In ((1, 2)", "Between 'x And", "Like a% Or", "Like a% Or Like",
                        "Not Like P% Escape '", "In (Select", "= O'Brien, 'x''", "In (1) 2", "> 1 And < (2"};

TEST(ModelFuzz, MangledStatementsLoadOrAreRejected) {
    std::mt19937 rng(40);
    SampleModel m;
    for (const char* seed : kSeeds) {
        for (int round = 0; round < 60; ++round) {
            std::string text = seed;
            const int cuts = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < cuts && !text.empty(); ++i) {
                const size_t at = rng() % text.size();
                if (rng() % 2)
                    text.erase(at, 1 + rng() % 6);
                else
                    text.insert(at, std::string(1, "(),.'*=<> "[rng() % 10]));
            }
            m.Query->LoadFromSQL("select id from customers");
            const std::string before = m.Text();
            try {
                m.Query->LoadFromSQL(text);
            } catch (const EvtSQLError&) {
                EXPECT_EQ(m.Text(), before) << text;
                continue;
            }
            const std::string built = m.Text();
            EXPECT_NO_THROW(m.Context.ParseSelectStatement(built)) << text << " -> " << built;
        }
    }
}

TEST(ModelFuzz, AnyCellTextLeavesAModelThatBuilds) {
    SampleModel m;
    m.Query->LoadFromSQL(kSeeds[1]);
    for (const char* text : kCells) {
        for (int r = 0; r < m.List()->GetCount(); ++r) {
            TvtSelectItem* row = m.Row(r);
            SCOPED_TRACE(std::string(text) + " in row " + std::to_string(r));
            const std::string before = m.Text();
            try {
                switch (r % 6) {
                    case 0: row->SetExpressionText(text); break;
                    case 1: row->SetCriterionText(r % 3, text); break;
                    case 2: row->SetAggregateText(text); break;
                    case 3: row->SetSortTypeText(text); break;
                    case 4: row->SetSortOrderText(text); break;
                    default: row->SetAliasText(text); break;
                }
            } catch (const EConvertError&) {
                // An alias the dialect cannot write even quoted.
            } catch (const Exception& e) {
                // A criterion that is no value of what the row gives (the
                // count's number) is refused with the reason and changes nothing.
                EXPECT_EQ(r % 6, 1) << e.Message();
                EXPECT_EQ(m.Text(), before);
            }
            const std::string built = m.Text();
            EXPECT_NO_THROW(m.Context.ParseSelectStatement(built)) << built;
        }
    }
}

}  // namespace
