// Query parameters and usage statistics over bound trees; the written
// queries run in sqlite3 with the parameters bound by name, and the output
// column names are compared with cursor.description.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "CatalogKit.h"
#include "querybuilder/core/TreeKit.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtQueryStatistics.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

using catalogkit::Catalog;
using treekit::Node;

class Statistics : public ::testing::Test {
protected:
    Statistics() : k(&c.Context) {
        c.Dialect.SetIdentCaseSens(icsNonSensitive);
        c.Add("", "", "orders", {"id", "customer_id", "ordered", "total", "note"});
        c.Add("", "", "customers", {"id", "name", "city", "active", "created", "credit"});
    }
    Node Param(const std::string& name) {
        auto p = TSQLExpressionParameter::Create(&c.Context);
        p->Prefix.Set(TastToken::CreateWithText<TastTokenSymbol>(&c.Context, ":"));
        p->Name.Set(TastTokenIdentifier::CreateWith(&c.Context, false, name));
        return p;
    }
    std::unique_ptr<TSQLSelectItemAllTableColumns> AllOf(const std::string& alias) {
        auto item = TastNodeBase::New<TSQLSelectItemAllTableColumns>(&c.Context);
        auto ref = TastNodeBase::New<TSQLDatabaseObject>(&c.Context);
        ref->AddIdentifierPart(alias, false);
        item->Object.Set(std::move(ref));
        return item;
    }
    std::string Server(const TastNode& n) { return BuildNodeSQL(n, c.Context.SQLBuilderServer()); }

    Catalog c;
    treekit::Kit k;
};

TEST_F(Statistics, ParametersComeInTextOrderWithTheirComparisons) {
    // SELECT * FROM orders WHERE id = :id AND total > :min
    //   AND customer_id IN (SELECT id FROM customers WHERE city = :city) AND :max >= total
    auto sub = k.Select();
    sub->EnsureFrom().AddJoined(k.Table("customers"), nullptr, nullptr);
    sub->EnsureSelectList().Add(k.Item(k.Col("id")));
    sub->Where.Set(k.Bin(k.Col("city"), "=", Param("city")));
    auto select = k.Select();
    select->EnsureFrom().AddJoined(k.Table("orders"), nullptr, nullptr);
    select->EnsureSelectList().Add(k.Star());
    Node a = k.Bin(k.Col("id"), "=", Param("id"));
    Node b = k.Bin(k.Col("total"), ">", Param("min"));
    Node in = k.InSub(k.Col("customer_id"), k.Sub(std::move(sub)));
    Node d = k.Bin(Param("max"), ">=", k.Col("total"));
    select->Where.Set(k.And(std::move(a), std::move(b), std::move(in), std::move(d)));
    auto st = k.Statement(std::move(select));
    RunPrepareAndFixup(*st);

    TvtParametersList params(&c.Context);
    params.LoadFromStatement(st.get());
    ASSERT_EQ(params.Count(), 4);
    const char* names[] = {"id", "min", "city", "max"};
    const char* ops[] = {"=", ">", "=", "<="};
    const char* fields[] = {"id", "total", "city", "total"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(params.Items(i).Prefix, ":");
        EXPECT_EQ(params.Items(i).Name, names[i]);
        EXPECT_EQ(params.Items(i).CompareOperator, ops[i]) << i;
        EXPECT_EQ(params.Items(i).FieldName, fields[i]) << i;
        EXPECT_EQ(params.Items(i).MetadataObject,
                  c.Container->FindTable(*c.Name(i == 2 ? "customers" : "orders")));
    }
    params.EnableAndRefresh();
    EXPECT_FALSE(params.Valid());
    EXPECT_EQ(params.Count(), 0);

    // sqlite3 runs the written text with the values bound by these names.
    if (!testsupport::HaveProgram(testsupport::Python())) return;
    testsupport::TempDir dir;
    auto sample = testsupport::BuildSampleDatabase(dir);
    const std::string sql = Server(*st);
    auto r = testsupport::RunPython(R"py(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
got = con.execute(sys.argv[2], {'id': 10, 'min': 0, 'city': 'Berlin', 'max': 1e9}).fetchall()
want = con.execute("select * from orders where id = 10 and total > 0 and customer_id in (select id from customers where city = 'Berlin')").fetchall()
print(got == want)
)py",
                                    {sample.path, sql});
    EXPECT_EQ(r.out, "True\n") << sql << r.err;
}

TEST_F(Statistics, OutputColumnsUsedObjectsAndSelectedColumns) {
    // SELECT o.*, c.name AS cname FROM orders o, customers c, orders o2
    //   WHERE o.customer_id = c.id AND o2.note IS NULL
    auto select = k.Select();
    select->EnsureFrom().AddJoined(k.Table("orders", "o"), nullptr, nullptr);
    select->EnsureFrom().AddJoined(k.Table("customers", "c"), nullptr, nullptr);
    select->EnsureFrom().AddJoined(k.Table("orders", "o2"), nullptr, nullptr);
    select->EnsureSelectList().Add(AllOf("o"));
    select->EnsureSelectList().Add(k.Item(k.Col("c.name"), "cname"));
    Node j = k.Bin(k.Col("o.customer_id"), "=", k.Col("c.id"));
    Node n = k.IsNull(k.Col("o2.note"));
    select->Where.Set(k.And(std::move(j), std::move(n)));
    auto st = k.Statement(std::move(select));
    RunPrepareAndFixup(*st);
    TvtQueryStatistics stats(&c.Context);
    stats.Update(st.get());
    ASSERT_TRUE(stats.Valid());

    std::vector<std::string> out;
    for (const auto& col : stats.OutputColumns)
        out.push_back(col.Expression + "|" + col.Alias + "|" + col.FieldName + "|" + col.ObjectAlias);
    EXPECT_EQ(out, (std::vector<std::string>{"o.id||id|o", "o.customer_id||customer_id|o", "o.ordered||ordered|o",
                                             "o.total||total|o", "o.note||note|o", "c.name|cname|name|c"}));
    EXPECT_NE(stats.OutputColumns[5].MetadataField, nullptr);

    ASSERT_EQ(stats.UsedObjects.size(), 2u) << "orders once, with both aliases";
    EXPECT_EQ(stats.UsedObjects[0].ObjectName->GetText(), "orders");
    ASSERT_EQ(stats.UsedObjects[0].Aliases->GetCount(), 2);
    EXPECT_EQ(stats.UsedObjects[0].Aliases->GetItem(1)->GetText(), "o2");

    std::map<std::string, bool> selected;
    for (const auto& col : stats.UsedColumns) selected[col.FullName->GetText()] = col.Selected;
    EXPECT_EQ(selected, (std::map<std::string, bool>{{"customers.id", false},
                                                     {"customers.name", true},
                                                     {"orders.customer_id", false},
                                                     {"orders.note", false}}));

    // The output names are the names sqlite3 reports for the written query.
    if (!testsupport::HaveProgram(testsupport::Python())) return;
    testsupport::TempDir dir;
    auto sample = testsupport::BuildSampleDatabase(dir);
    auto r = testsupport::RunPython(R"(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
print('|'.join(d[0] for d in con.execute(sys.argv[2]).description))
)",
                                    {sample.path, Server(*st)});
    std::string names;
    for (const auto& col : stats.OutputColumns) names += (names.empty() ? "" : "|") + (col.Alias.empty() ? col.FieldName : col.Alias);
    EXPECT_EQ(r.out, names + "\n") << r.err;

    stats.Invalidate();
    EXPECT_FALSE(stats.Valid());
    EXPECT_TRUE(stats.OutputColumns.empty());
}

// The statistics are gathered bottom-up, but once the lists are made only
// the statement keeps them: every node holding a copy of the names below it
// cost a long filter kilobytes a condition. A copy of a node without
// statistics gets none, and a second gathering over the same tree gives
// the same lists.
TEST_F(Statistics, OnlyTheStatementKeepsItsStatisticsOnceGathered) {
    // SELECT o.id FROM orders o WHERE o.total > 1 AND o.total < 9 AND o.note IS NULL
    auto select = k.Select();
    select->EnsureFrom().AddJoined(k.Table("orders", "o"), nullptr, nullptr);
    select->EnsureSelectList().Add(k.Item(k.Col("o.id")));
    select->Where.Set(k.And(k.Bin(k.Col("o.total"), ">", k.Num("1")), k.Bin(k.Col("o.total"), "<", k.Num("9")),
                            k.IsNull(k.Col("o.note"))));
    auto st = k.Statement(std::move(select));
    RunPrepareAndFixup(*st);
    const auto holders = [](const TastNode& root) {
        int n = 0;
        ForEachDescendant(root, [&](TastNodeBase& d) { n += d.GetObjectStatistics() || d.GetColumnStatistics(); });
        return n;
    };
    const auto used = [](const TvtQueryStatistics& stats) {
        std::vector<std::string> out;
        for (const auto& col : stats.UsedColumns) out.push_back(col.FullName->GetText() + (col.Selected ? " out" : ""));
        return out;
    };
    const std::vector<std::string> want = {"orders.id out", "orders.total", "orders.note"};
    TvtQueryStatistics stats(&c.Context);
    for (int round = 0; round < 2; ++round) {
        stats.Update(st.get());
        EXPECT_EQ(used(stats), want) << round;
        ASSERT_EQ(stats.UsedObjects.size(), 1u);
        ASSERT_NE(st->GetColumnStatistics(), nullptr);
        EXPECT_EQ(st->GetColumnStatistics()->GetCount(), 3);
        EXPECT_EQ(holders(*st), 0) << round;
    }
    EXPECT_EQ(holders(*st->Clone(&c.Context)), 0);
    EXPECT_EQ(st->Clone(&c.Context)->GetColumnStatistics()->GetCount(), 3) << "the statement's own are copied";
}

}  // namespace
