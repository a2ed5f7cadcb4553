// Bulk and single loads of the catalog's tables and views from recorded SQL
// Server 2008 R2 and 2000 catalogs: columns placed by table from one query,
// the per-view fallback with its error report, definitions in chunks,
// encrypted views, formulas in several rows, and objects that are gone.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"

#include <gtest/gtest.h>

namespace {

using cattest::MakeServer;

// Counts statements, not occurrences: a statement that holds the text twice adds one, because the
// result of find is compared with npos before it is added. The match is case-sensitive.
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
    // What the connection itself sent must not count. Everything from here to the total of seven
    // does, including the getters called in between, so a getter that quietly queried the server
    // would raise the total.
    s.Connection->ClearLog();
    TMSTables& tables = s.Database->MSTables();
    tables.Refresh();
    ASSERT_EQ(tables.Count(), 3);
    TMSTable& customers = *tables.Find("customers", "dbo");
    TMSTable& orders = *tables.Find("Orders", "sales");
    EXPECT_EQ(customers.FileGroup(), "PRIMARY");
    // For a partitioned table the file group holds the partition scheme, and the partition column
    // is kept beside it. The create script needs both, to write ON [PS_Year]([ordered]).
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
    // The ticks compared belong to different tables and different kinds of sub-object. Equality
    // shows that one bulk refresh stamps them all alike.
    EXPECT_EQ(orders.Fields().FullRefreshTick(), customers.Indices().FullRefreshTick());
    // Filling a table from the server must not look like an edit, or a table nobody touched would
    // count as changed.
    EXPECT_FALSE(customers.IsModified());
    // The list query and one query per kind of sub-object (columns, indexes,
    // index columns, checks, triggers, foreign keys); no per-table reads.
    EXPECT_EQ(s.Connection->Statements().size(), 7u);
    // sysindexkeys belongs to the SQL Server 2000 style of catalog, so the index columns of a 2008
    // R2 server have to come from elsewhere.
    EXPECT_EQ(CountContaining(s.Connection->Statements(), "sysindexkeys"), 0);
}

TEST(MSTablesSingle, ATableReloadsItselfWithItsColumns) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "bulk2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSTables& tables = s.Database->MSTables();
    // The added table knows nothing but the name and owner set below. RefreshSelf looks it up by
    // these two, so they must be set first.
    TMSTable* table = tables.Add();
    table->SetItemName("customers");
    table->SetOwner("dbo");
    table->RefreshSelf();
    EXPECT_EQ(table->Oid(), 101);
    EXPECT_EQ(table->GetComment(), "Customers of the shop");
    ASSERT_EQ(table->Fields().Count(), 2);
    EXPECT_TRUE(table->Fields().Items(0)->IsIdentity());
    // Reloading one table stamps its columns and foreign keys with the same tick, as the bulk load
    // does.
    EXPECT_EQ(table->Fields().FullRefreshTick(), table->ForeignKeys().FullRefreshTick());

    TMSTable* gone = tables.Add();
    gone->SetItemName("gone");
    gone->SetOwner("dbo");
    // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
    // Without it, a RefreshSelf that silently accepted a missing table would pass.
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
    // One view that cannot be resolved makes the column query for all views fail. Refresh then
    // reads the columns view by view, so only the broken view ends up without any, and the call
    // itself does not throw.
    views.Refresh();
    ASSERT_EQ(views.Count(), 3);
    TMSView& big = *views.Find("big_view", "dbo");
    TMSView& broken = *views.Find("broken_view", "dbo");
    TMSView& secret = *views.Find("secret_view", "dbo");
    EXPECT_EQ(big.Def(), "CREATE VIEW big_view AS SELECT 1 AS a, 2 AS b, 3 AS c");
    EXPECT_TRUE(secret.Encrypted());
    // The server gives no text for an encrypted view, so a comment stands in for the definition.
    // Its columns are still readable, as the count of one below shows.
    EXPECT_EQ(secret.Def(), "/* encrypted */");
    EXPECT_EQ(big.Fields().Count(), 3);
    EXPECT_EQ(broken.Fields().Count(), 0);
    EXPECT_EQ(secret.Fields().Count(), 1);
    // The flag must read false once Refresh has returned, even though this refresh had to read the
    // views singly.
    EXPECT_FALSE(views.Fallback());
    // An entry starts with the owner and name of the view, followed by the server's own message.
    // Views whose retry succeeded, such as big_view, leave no trace in the report.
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
    // The definition arrives in several chunks. The whole text is compared, so a chunk that is
    // lost, repeated or out of order fails here.
    EXPECT_EQ(view->Def(), "CREATE VIEW big_view AS SELECT 1 AS a, 2 AS b, 3 AS c");
    EXPECT_EQ(view->GetComment(), "Three numbers");
    EXPECT_EQ(view->Fields().Count(), 3);
    // Name and owner went through the setters before loading, and that must not leave the view
    // marked as modified.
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
    // The further rows of the formula must not become columns of their own: the table has three
    // columns, however many rows the query returns.
    ASSERT_EQ(fields.Count(), 3);
    const TMSField& total = *fields.Items(1);
    EXPECT_TRUE(total.IsComputed());
    // The formula has 1 + 4000 + 3 = 4004 characters, while a row of SQL Server 2000's syscomments
    // holds at most 4000. It therefore needs a second row, and the closing "+b)" shows that the
    // tail was appended in its place.
    EXPECT_EQ(total.Formula(), "(" + std::string(4000, 'a') + "+b)");
    EXPECT_EQ(fields.Items(2)->Name(), "note");
    EXPECT_EQ(total.Owner(), "dbo");
}

}  // namespace

namespace {

// ---- Scripts ----

TEST(MSTableScripts, CreateScriptOfALoadedTable) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "binding2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSTables& tables = s.Database->MSTables();
    // Only the names are loaded here, so the file group and the columns that the script needs are
    // supplied by the next steps.
    tables.RefreshNames();
    TMSTable& customers = *tables.Find("customers", "dbo");
    customers.SetFileGroup("PRIMARY");
    customers.Fields().Refresh();
    // The order of the batches matters: the table is created first, then its description is added,
    // then that of its column, because an extended property can only be attached to an object that
    // exists.
    EXPECT_EQ(customers.GetCreateSQL(),
              "CREATE TABLE [dbo].[customers] (\r\n"
              "  [id] int IDENTITY(1, 1) NOT NULL PRIMARY KEY,\r\n"
              "  [name] varchar(40) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,\r\n"
              "  [city] text COLLATE SQL_Latin1_General_CP1_CI_AS NULL,\r\n"
              // the server named the default itself: no CONSTRAINT clause
              "  [active] bit DEFAULT (1) NULL,\r\n"
              "  [created] date NULL,\r\n"
              "  [credit] decimal(12, 2) NULL\r\n"
              ")\r\nON [PRIMARY]\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'Customers of the shop', 'schema', 'dbo', 'table', "
              "'customers'\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'Customer number', 'schema', 'dbo', 'table', "
              "'customers', 'column', 'id'\r\nGO");
    EXPECT_EQ(customers.GetDropSQL("customers"), "DROP TABLE [dbo].[customers]\r\nGO");
    TMSField& active = *customers.Fields().Items(3);
    EXPECT_TRUE(active.IsSystemDefaultName());
    // SQL Server refuses to drop a column while a constraint depends on it, so the default goes
    // first. The generated name, which the create script leaves out, is needed here to address the
    // constraint.
    EXPECT_EQ(active.GetDropSQL("active"),
              "ALTER TABLE [dbo].[customers]\r\nDROP CONSTRAINT [DF__customers__active__0AD2A005]\r\nGO\r\n\r\n"
              "ALTER TABLE [dbo].[customers]\r\nDROP COLUMN [active]\r\nGO");
    // The argument is the name the column still has on the server, and the object's own name is
    // the target: "nm" becomes "name". The target stands without brackets, because sp_rename would
    // make them part of the new name.
    EXPECT_EQ(customers.Fields().Items(1)->GetRenameSQL("nm"),
              "EXEC sp_rename '[dbo].[customers].[nm]', 'name', 'COLUMN'\r\nGO");

    // A table loaded by names only has no file groups: the script has no ON clause.
    TMSTable& orders = *tables.Find("Orders", "sales");
    orders.Fields().Refresh();
    // Seed and increment lie below -2147483648, the smallest 32-bit integer, so both must be
    // carried as 64-bit values to come out unchanged.
    EXPECT_EQ(orders.GetCreateSQL(),
              "CREATE TABLE [sales].[Orders] (\r\n  [id] bigint IDENTITY(-10000000000, -3000000000) NOT NULL,\r\n"
              "  [amount] money NULL\r\n)\r\nGO");
    TMSTable& zoo = *tables.Find("type_zoo", "dbo");
    zoo.Fields().Refresh();
    zoo.SetFileGroup("PRIMARY");
    zoo.SetTextFileGroup("TEXTDATA");
    // Only the end of the script is compared: no comma after the last column, the alias type in
    // brackets, and ON ahead of TEXTIMAGE_ON.
    EXPECT_NE(zoo.GetCreateSQL().find("  [phone] [Phone] NULL\r\n)\r\nON [PRIMARY]\r\nTEXTIMAGE_ON [TEXTDATA]\r\nGO"),
              std::string::npos)
        << zoo.GetCreateSQL();
}

TEST(MSTableScripts, APartitionedTableNamesItsSchemeAndColumn) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "bulk2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    // The full load also sets the text file group of Orders to TEXTDATA. Its absence from the
    // script is thus decided by the columns, not by an empty property.
    s.Database->MSTables().Refresh();
    // No text column: the text file group is not named.
    EXPECT_EQ(s.Database->MSTables().Find("Orders", "sales")->GetCreateSQL(),
              "CREATE TABLE [sales].[Orders] (\r\n  [id] int NOT NULL,\r\n  [ordered] datetime NULL\r\n)\r\n"
              "ON [PS_Year]([ordered])\r\nGO");
}

TEST(MSTableScripts, AddingANotNullColumnWithoutDefaultAltersItAfterwards) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "binding2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSTables& tables = s.Database->MSTables();
    tables.RefreshNames();
    TMSTable& customers = *tables.Find("customers", "dbo");
    customers.Fields().Refresh();
    // SQL Server rejects a new NOT NULL column without a default when the table already has rows.
    // The column is therefore added as NULL and made NOT NULL in a second batch.
    EXPECT_EQ(customers.Fields().Items(1)->GetCreateSQL(),
              "ALTER TABLE [dbo].[customers]\r\nADD [name] varchar(40) COLLATE SQL_Latin1_General_CP1_CI_AS NULL\r\nGO"
              "\r\n\r\nALTER TABLE [dbo].[customers]\r\nALTER COLUMN [name] varchar(40) COLLATE "
              "SQL_Latin1_General_CP1_CI_AS NOT NULL\r\nGO");
    // A nullable column needs no second step, and its default goes into the same statement.
    EXPECT_EQ(customers.Fields().Items(3)->GetCreateSQL(),
              "ALTER TABLE [dbo].[customers]\r\nADD [active] bit DEFAULT (1) NULL\r\nGO");
}

TEST(MSViewScripts, CreateScriptsOfPlainAndEncryptedViews) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "bulk2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSViews& views = s.Database->Views();
    views.Refresh();
    TMSView& big = *views.Find("big_view", "dbo");
    // The stored definition is used word for word, so the view name stays without owner and
    // brackets, unlike in the drop script, which is built from the properties.
    EXPECT_EQ(big.GetCreateSQL(),
              "CREATE VIEW big_view AS SELECT 1 AS a, 2 AS b, 3 AS c\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'Three numbers', 'schema', 'dbo', 'view', "
              "'big_view'\r\nGO");
    EXPECT_EQ(views.Find("secret_view", "dbo")->GetCreateSQL(), "/* encrypted */\r\nGO");
    EXPECT_EQ(big.GetDropSQL("big_view"), "DROP VIEW [dbo].[big_view]\r\nGO");
    big.SetDef("CREATE VIEW big_view AS SELECT 1 AS a");
    // The stored text begins with CREATE. For an alter script only that keyword is replaced and
    // the rest is kept.
    EXPECT_EQ(big.GetAlterSQL("big_view"), "ALTER VIEW big_view AS SELECT 1 AS a\r\nGO");
}

}  // namespace

namespace {

TEST(MSTableScripts, ACommentChangeIsScriptedAsAnUpdateOfTheProperty) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "bulk2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Database->MSTables().Refresh();
    TMSTable& customers = *s.Database->MSTables().Find("customers", "dbo");
    EXPECT_EQ(customers.GetModifySQL(), "");
    customers.SetComment("People who buy");
    // The procedure follows from the loaded and the present comment: text to other text is an
    // update, text to empty is a drop, and empty to text is an add, as for the column of Orders
    // below.
    EXPECT_EQ(customers.GetModifySQL(),
              "EXEC sp_updateextendedproperty 'MS_Description', N'People who buy', 'schema', 'dbo', 'table', "
              "'customers'\r\nGO");
    customers.SetComment("");
    // Producing a script does not mark the change as done: the second call still yields a
    // statement, now for the emptied comment.
    EXPECT_EQ(customers.GetModifySQL(),
              "EXEC sp_dropextendedproperty 'MS_Description', 'schema', 'dbo', 'table', 'customers'\r\nGO");

    TMSTable& orders = *s.Database->MSTables().Find("Orders", "sales");
    // Only the column is changed, yet the script is asked of the table, which has to gather the
    // changes of its columns.
    orders.Fields().Items(1)->SetComment("When it was ordered");
    EXPECT_EQ(orders.GetModifySQL(),
              "EXEC sp_addextendedproperty 'MS_Description', N'When it was ordered', 'schema', 'sales', 'table', "
              "'Orders', 'column', 'ordered'\r\nGO");
}

}  // namespace

namespace {

TEST(MSViewsBulk, FifteenFailuresInterruptTheRetries) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "viewerrors2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Connection->ClearLog();
    TMSViews& views = s.Database->Views();
    views.Refresh();
    // Sixteen views are one more than the limit of fifteen failures, so exactly one must be left
    // untried.
    ASSERT_EQ(views.Count(), 16);
    const std::string& report = views.LastErrorReport();
    size_t lines = 0;
    // Searching on from p + 1 steps past the entry just found; searching from p would find the
    // same one forever.
    for (size_t p = report.find("View '"); p != std::string::npos; p = report.find("View '", p + 1))
        ++lines;
    EXPECT_EQ(lines, 15u);
    EXPECT_NE(report.find("View 'dbo.v15'. "), std::string::npos);
    EXPECT_EQ(report.find("v16"), std::string::npos);
    const std::string ending = ".\r\n\r\nRefresh is interrupted because of large number of errors.";
    // Guards the subtraction in the next check: with a shorter report the unsigned difference
    // would wrap around and substr would throw.
    ASSERT_GT(report.size(), ending.size());
    EXPECT_EQ(report.substr(report.size() - ending.size()), ending);
    // The report alone cannot tell a view that was skipped from one whose error was not written
    // down. The statement log can, since a retry carries the view's name as a literal.
    EXPECT_EQ(CountContaining(s.Connection->Statements(), "N'v16'"), 0) << "the sixteenth view is not retried";
}

}  // namespace

namespace {

TEST(MSTablesSingle, ColumnNamesByIdComeFromTheLoadedColumnsOrTheServer) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "bulk2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    s.Database->MSTables().Refresh();
    TMSTable& customers = *s.Database->MSTables().Find("customers", "dbo");
    s.Connection->ClearLog();
    // Column 2 is among the loaded columns, so the answer must come without any statement, which
    // the empty log confirms.
    EXPECT_EQ(customers.ColumnNameById(2), "name");
    EXPECT_TRUE(s.Connection->Statements().empty());
    // The table was loaded with two columns and 7 is not among them, so the name is asked of the
    // server. An id unknown there too, such as 9, gives an empty string and no exception.
    EXPECT_EQ(customers.ColumnNameById(7), "added_later");
    EXPECT_EQ(customers.ColumnNameById(9), "");
}

}  // namespace

namespace {

TEST(MSFieldScripts, ChangedPropertiesBecomeTheirStatements) {
    cattest::ProviderScope providers(true, true);
    cattest::Server s = MakeServer({"sql2008r2.conv", "binding2008r2.conv"});
    ASSERT_TRUE(s.Database->Connect());
    TMSTables& tables = s.Database->MSTables();
    tables.RefreshNames();
    TMSTable& customers = *tables.Find("customers", "dbo");
    customers.Fields().Refresh();
    TMSField& id = *customers.Fields().Items(0);
    TMSField& name = *customers.Fields().Items(1);
    TMSField& active = *customers.Fields().Items(3);
    TMSField& credit = *customers.Fields().Items(5);
    EXPECT_EQ(name.ChangedProperties(), 0);
    EXPECT_EQ(name.GetAlterSQL("name"), "");

    name.SetSize(60);
    // Setting the same value again must not register as a further change, so the result below
    // stays at 1.
    name.SetSize(60);
    EXPECT_EQ(name.ChangedProperties(), 1);
    EXPECT_EQ(name.GetAlterSQL("name"),
              "ALTER TABLE [dbo].[customers]\r\nALTER COLUMN [name] varchar(60) COLLATE SQL_Latin1_General_CP1_CI_AS "
              "NOT NULL\r\nGO");
    // A new default replaces the loaded constraint.
    active.SetDefaultValue("(0)");
    // A default cannot be altered in place, so the constraint is dropped and added again. It keeps
    // its old name, although the create script would leave a server-generated name out.
    EXPECT_EQ(active.GetAlterSQL("active"),
              "ALTER TABLE [dbo].[customers]\r\nDROP CONSTRAINT [DF__customers__active__0AD2A005]\r\nGO\r\n\r\n"
              "ALTER TABLE [dbo].[customers]\r\nADD CONSTRAINT [DF__customers__active__0AD2A005] DEFAULT (0) FOR "
              "[active]\r\nGO");
    id.SetIsRowGuidCol(true);
    // ROWGUIDCOL has its own form of ALTER COLUMN, which does not repeat the type, so the identity
    // column's definition is left alone.
    EXPECT_EQ(id.GetAlterSQL("id"), "ALTER TABLE [dbo].[customers]\r\nALTER COLUMN [id] ADD ROWGUIDCOL\r\nGO");
    credit.SetIsUnique(true);
    credit.SetComment("Limit");
    // The constraint is added without a name, which leaves the naming to the server. The change to
    // the table comes before the description.
    EXPECT_EQ(credit.GetAlterSQL("credit"),
              "ALTER TABLE [dbo].[customers]\r\nADD UNIQUE ([credit])\r\nGO\r\n\r\n"
              "EXEC sp_addextendedproperty 'MS_Description', N'Limit', 'schema', 'dbo', 'table', 'customers', "
              "'column', 'credit'\r\nGO");
    // The table collects its columns' scripts in column order.
    const std::string all = customers.GetModifySQL();
    // The columns were changed in the order name, active, id, credit. The script must follow their
    // position in the table instead, so id comes before name.
    EXPECT_LT(all.find("ALTER COLUMN [id] ADD ROWGUIDCOL"), all.find("ALTER COLUMN [name] varchar(60)"));
    EXPECT_LT(all.find("DEFAULT (0) FOR [active]"), all.find("ADD UNIQUE ([credit])"));

    // A changed identity or formula has no statement: refused, naming the
    // column, and the table's script with it.
    id.SetIdentitySeed(5);
    try {
        (void)id.GetAlterSQL("id");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("column 'id'"), std::string::npos) << e.Message();
    }
    // The table passes the refusal on instead of leaving the column out, so a caller must be ready
    // for an exception from GetModifySQL.
    EXPECT_THROW((void)customers.GetModifySQL(), Exception);
    active.SetFormula("([credit] * 2)");
    // The column is asked directly, because the table's script already fails over the identity of
    // id and would prove nothing about the formula.
    EXPECT_THROW((void)active.GetAlterSQL("active"), Exception);
}

}  // namespace
