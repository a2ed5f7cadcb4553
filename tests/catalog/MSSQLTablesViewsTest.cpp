// Bulk and single loads of the catalog's tables and views from recorded SQL
// Server 2008 R2 and 2000 catalogs: columns placed by table from one query,
// the per-view fallback with its error report, definitions in chunks,
// encrypted views, formulas in several rows, and objects that are gone.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"

#include <gtest/gtest.h>

namespace {

using cattest::MakeServer;

int CountContaining(const std::vector<std::string>& statements, const std::string& text) {
    int n = 0;
    for (const std::string& s : statements)
        n += s.find(text) != std::string::npos;
    return n;
}

TEST(MSTablesBulk, OneColumnQueryFillsEveryTable) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "bulk2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Connection->ClearLog();
    TMSTables& tables = s.Database->MSTables();
    tables.Refresh();
    ASSERT_EQ(tables.Count(), 3);
    TMSTable& customers = *tables.Find("customers", "dbo");
    TMSTable& orders = *tables.Find("Orders", "sales");
    EXPECT_EQ(customers.FileGroup(), "PRIMARY");
    EXPECT_EQ(orders.FileGroup(), "PS_Year");
    EXPECT_EQ(orders.PartitionColumn(), "ordered");
    EXPECT_EQ(orders.TextFileGroup(), "TEXTDATA");
    EXPECT_EQ(orders.GetPrincipal(), "sales_owner");
    EXPECT_TRUE(tables.Find("dtproperties", "dbo")->IsSystem());
    EXPECT_FALSE(customers.IsSystem());

    ASSERT_EQ(customers.Fields().Count(), 2);
    EXPECT_EQ(customers.Fields().Items(1)->Name(), "name");
    EXPECT_EQ(customers.Fields().Items(1)->Size(), 40);
    ASSERT_EQ(orders.Fields().Count(), 2);
    EXPECT_EQ(orders.Fields().Items(0)->Owner(), "sales");
    EXPECT_TRUE(orders.Fields().IsLoaded());
    EXPECT_EQ(orders.Fields().FullRefreshTick(), customers.Indices().FullRefreshTick());
    EXPECT_FALSE(customers.IsModified());
    // One list query and one column query; no per-table or per-column reads.
    EXPECT_EQ(s.Connection->Statements().size(), 2u);
    EXPECT_EQ(CountContaining(s.Connection->Statements(), "sysindexkeys"), 0);
}

TEST(MSTablesSingle, ATableReloadsItselfWithItsColumns) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "bulk2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSTables& tables = s.Database->MSTables();
    TMSTable* table = tables.Add();
    table->SetItemName("customers");
    table->SetOwner("dbo");
    table->RefreshSelf();
    EXPECT_EQ(table->Oid(), 101);
    EXPECT_EQ(table->GetComment(), "Customers of the shop");
    ASSERT_EQ(table->Fields().Count(), 2);
    EXPECT_TRUE(table->Fields().Items(0)->IsIdentity());
    EXPECT_EQ(table->Fields().FullRefreshTick(), table->ForeignKeys().FullRefreshTick());

    TMSTable* gone = tables.Add();
    gone->SetItemName("gone");
    gone->SetOwner("dbo");
    try {
        gone->RefreshSelf();
        FAIL() << "no error";
    } catch (const ENoItem& e) {
        EXPECT_EQ(e.Message(), "Item 'gone' is not found in collection.");
    }
}

TEST(MSViewsBulk, FailingBulkColumnsAreReadViewByViewAndReported) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "bulk2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSViews& views = s.Database->Views();
    views.Refresh();
    ASSERT_EQ(views.Count(), 3);
    TMSView& big = *views.Find("big_view", "dbo");
    TMSView& broken = *views.Find("broken_view", "dbo");
    TMSView& secret = *views.Find("secret_view", "dbo");
    EXPECT_EQ(big.Def(), "CREATE VIEW big_view AS SELECT 1 AS a, 2 AS b, 3 AS c");
    EXPECT_TRUE(secret.Encrypted());
    EXPECT_EQ(secret.Def(), "/* encrypted */");
    EXPECT_EQ(big.Fields().Count(), 3);
    EXPECT_EQ(broken.Fields().Count(), 0);
    EXPECT_EQ(secret.Fields().Count(), 1);
    EXPECT_FALSE(views.Fallback());
    EXPECT_NE(views.LastErrorReport().find("View 'dbo.broken_view'. "), std::string::npos) << views.LastErrorReport();
    EXPECT_NE(views.LastErrorReport().find("Invalid object name 'dbo.dropped_table'"), std::string::npos);
    EXPECT_EQ(views.LastErrorReport().find("big_view"), std::string::npos);
}

TEST(MSViewsSingle, AViewReadsItsFurtherDefinitionChunks) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "bulk2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSView* view = s.Database->Views().Add();
    view->SetItemName("big_view");
    view->SetOwner("dbo");
    view->RefreshSelf();
    EXPECT_EQ(view->Def(), "CREATE VIEW big_view AS SELECT 1 AS a, 2 AS b, 3 AS c");
    EXPECT_EQ(view->GetComment(), "Three numbers");
    EXPECT_EQ(view->Fields().Count(), 3);
    EXPECT_FALSE(view->IsModified());
}

TEST(MSFields2000, AFormulaInSeveralRowsIsReassembledInOrder) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2000.conv", "bulk2000.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSTables& tables = s.Database->MSTables();
    tables.Refresh();
    ASSERT_EQ(tables.Count(), 1);
    TMSFields& fields = tables.Items(0)->Fields();
    ASSERT_EQ(fields.Count(), 3);
    const TMSField& total = *fields.Items(1);
    EXPECT_TRUE(total.IsComputed());
    EXPECT_EQ(total.Formula(), "(" + std::string(4000, 'a') + "+b)");
    EXPECT_EQ(fields.Items(2)->Name(), "note");
    EXPECT_EQ(total.Owner(), "dbo");
}

}  // namespace
