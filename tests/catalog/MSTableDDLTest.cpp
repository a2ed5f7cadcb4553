// Tables and views with their indexes, checks, triggers and foreign keys,
// loaded from recorded SQL Server 2008 R2 and 2000 catalogs (ddl2008r2.conv,
// ddl2000.conv) in bulk and one by one, and their scripts against golden
// texts (tests/fixtures/catalog/golden).

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace cattest;

namespace {

// Every table's and view's create script, in collection order, with a
// header line naming the object.
std::string ScriptAll(TMSDatabase& db) {
    // The bulk and single loads are compared as one string, so the result depends on the order of
    // both collections as well as on the scripts. System tables are left out, while views are not
    // filtered.
    std::string out;
    for (int i = 0; i < db.MSTables().Count(); ++i) {
        TMSTable& t = *db.MSTables().Items(i);
        if (t.IsSystem())
            continue;
        out += "-- table " + t.Owner() + "." + t.Name() + "\r\n" + t.GetCreateSQL() + "\r\n";
    }
    for (int i = 0; i < db.Views().Count(); ++i) {
        TMSView& v = *db.Views().Items(i);
        out += "-- view " + v.Owner() + "." + v.Name() + "\r\n" + v.GetCreateSQL() + "\r\n";
    }
    return out;
}

// One server generation: Base is the recording used for connecting, Conv the one with the catalog
// queries, Golden the file with the expected scripts. Conv also labels the failures of its round.
struct Family {
    const char* Base;
    const char* Conv;
    const char* Golden;
};

const Family kFamilies[] = {
    {"sql2008r2.conv", "ddl2008r2.conv", "ddl2008r2.sql"},
    {"sql2000.conv", "ddl2000.conv", "ddl2000.sql"},
};

}  // namespace

TEST(MSTableDDL, BulkAndSingleLoadsGiveTheGoldenScripts) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.Conv);
        ProviderScope providers(true, true);
        Server bulk = MakeServer({f.Base, f.Conv});
        ASSERT_TRUE(bulk.Database->Connect());
        // Picks the expectations that differ between the rounds: true for 2008 R2, false for 2000.
        // It is derived from Base, so a further entry in kFamilies with another base would be held
        // to the SQL Server 2000 expectations.
        const bool y2005 = std::string(f.Base) == "sql2008r2.conv";
        // Whatever connecting sent is dropped from the log, so that the count below covers the
        // Refresh alone.
        bulk.Connection->ClearLog();
        bulk.Database->MSTables().Refresh();
        // One query per kind of sub-object for all tables (2000: the
        // trigger texts from the third row on too), none per table.
        EXPECT_EQ(bulk.Connection->Statements().size(), y2005 ? 7u : 8u);
        // Emptied again, or the statements of the table load would be added to those of the views.
        bulk.Connection->ClearLog();
        bulk.Database->Views().Refresh();
        EXPECT_EQ(bulk.Connection->Statements().size(), y2005 ? 6u : 7u);
        // Taken before the setters further down change checks, keys and triggers, because both
        // later comparisons need the state as loaded.
        const std::string bulkScript = ScriptAll(*bulk.Database);

        TMSTable& customers = *bulk.Database->MSTables().Find("Customers", "dbo");
        TMSTable& lines = *bulk.Database->MSTables().Find("Lines", "dbo");
        EXPECT_TRUE(customers.Fields().Items(0)->IsPrimaryKey());
        EXPECT_TRUE(customers.Fields().Items(1)->IsUnique());
        // The two recordings define this index differently. On 2008 R2 Id is an included column,
        // which gives the key list "[Code] DESC" and the included list "[Id]". On 2000 Id is a
        // second key column, which gives "[Code] DESC, [Id]" and an empty included list.
        TMSIndex& code = *customers.Indices().Find("IX_Customers_Code", "");
        EXPECT_EQ(code.GetKeyColumnsText(true), y2005 ? "[Code] DESC" : "[Code] DESC, [Id]");
        EXPECT_EQ(code.GetIncludedColumnsText(true), y2005 ? "[Id]" : "");
        TMSCheck& ck = *customers.Checks().Find("CK_Customers_Id", "");
        EXPECT_EQ(ck.Condition(), "[Id]>(0)");
        EXPECT_TRUE(ck.Disabled());
        EXPECT_TRUE(ck.NotForRepl());
        // The trigger's text is held in parts: the comment ahead of the statement is Prefix, with
        // its own line breaks, and the body alone is SQL. Both must keep their exact text for a
        // script to reproduce the trigger.
        TMSTrigger& audit = *customers.Triggers().Find("trg_Customers_Audit", "");
        EXPECT_EQ(audit.Prefix(), "/* Audit of new customers,\r\n   kept for the auditors */\r\n");
        // EXECUTE AS came with SQL Server 2005, so the 2000 round expects the caller.
        EXPECT_EQ(audit.ExecAs(), y2005 ? msecOwner : msecCaller);
        EXPECT_EQ(audit.Events(), msteInsert);
        EXPECT_EQ(audit.SQL(), "SET NOCOUNT ON;\r\nINSERT INTO dbo.Audit (Id, Note) SELECT Id, 'new' AS Note FROM inserted");
        if (y2005) {
            EXPECT_TRUE(customers.Triggers().Find("trg_Customers_Clr", "")->IsCLR());
        }
        // A key of two columns checks the pairing. The lists run in parallel, OrderId to Id and
        // OrderYear to Year, so a load that sorted only one of them would link the wrong columns.
        TMSForeignKey& fk = *lines.ForeignKeys().Items(0);
        EXPECT_EQ(fk.GetFieldList(false), "OrderId, OrderYear");
        EXPECT_EQ(fk.GetForeignFieldList(false), "Id, Year");
        EXPECT_EQ(fk.DeleteAction(), msfkaCascade);
        EXPECT_EQ(fk.UpdateAction(), msfkaCascade);
        TMSView& view = *bulk.Database->Views().Find("vOrders", "dbo");
        ASSERT_EQ(view.Triggers().Count(), 1);
        EXPECT_EQ(view.Triggers().Items(0)->TrigType(), msttInsteadOf);
        ASSERT_EQ(view.Indices().Count(), 1);
        EXPECT_EQ(view.Indices().Items(0)->GetKeyColumnsText(true), "[Id]");
        // Loading must not count as editing; otherwise a table would look changed before a setter
        // has been called.
        EXPECT_FALSE(customers.IsModified());

        // The second server answers from the same recordings, so a difference between the scripts
        // comes from the way of loading and not from the data.
        Server single = MakeServer({f.Base, f.Conv});
        ASSERT_TRUE(single.Database->Connect());
        // Only name and owner are set here, in the order of the bulk load, because ScriptAll
        // follows the collection order. Loading waits for a later pass, when a table that a
        // foreign key refers to is already in the collection.
        for (int i = 0; i < bulk.Database->MSTables().Count(); ++i) {
            TMSTable& b = *bulk.Database->MSTables().Items(i);
            auto* t = single.Database->MSTables().Add();
            t->SetItemName(b.Name());
            t->SetOwner(b.Owner());
        }
        for (int i = 0; i < bulk.Database->Views().Count(); ++i) {
            TMSView& b = *bulk.Database->Views().Items(i);
            auto* v = single.Database->Views().Add();
            v->SetItemName(b.Name());
            v->SetOwner(b.Owner());
        }
        for (int i = 0; i < single.Database->MSTables().Count(); ++i)
            single.Database->MSTables().Items(i)->RefreshSelf();
        for (int i = 0; i < single.Database->Views().Count(); ++i)
            single.Database->Views().Items(i)->RefreshSelf();
        EXPECT_EQ(ScriptAll(*single.Database), bulkScript);
        // TW_WRITE_GOLDEN names a directory; when it is set, the golden file is written there with
        // the \r characters dropped. Binary mode keeps the \n as it is on Windows. The comparison
        // below still runs and uses the script with its \r\n.
        if (getenv("TW_WRITE_GOLDEN")) {
            std::string lf;
            for (char c : bulkScript)
                if (c != '\r')
                    lf += c;
            std::ofstream(std::string(getenv("TW_WRITE_GOLDEN")) + "/" + f.Golden, std::ios::binary) << lf;
        }
        EXPECT_EQ(bulkScript, ReadGolden(f.Golden));

        // Changes of the loaded sub-objects make the table's modify script:
        // checks, then foreign keys, then triggers.
        ck.SetDisabled(false);
        // The rename changes only the object in memory. The loaded name has to be remembered
        // beside the new one, since sp_rename needs CK_Customers_Id as its source and
        // CK_Customers_Positive as its target.
        ck.SetName("CK_Customers_Positive");
        // This key belongs to Lines, so its change is expected in that table's script and not in
        // the one of Customers.
        lines.ForeignKeys().Items(0)->SetComment("");
        audit.SetDisabled(true);
        EXPECT_EQ(customers.GetModifySQL(),
                  "ALTER TABLE [dbo].[Customers]\r\nCHECK CONSTRAINT [CK_Customers_Positive]\r\nGO\r\n\r\n"
                  "EXEC sp_rename '[dbo].[CK_Customers_Id]', 'CK_Customers_Positive', 'OBJECT'\r\nGO\r\n\r\n"
                  "ALTER TABLE [dbo].[Customers]\r\nDISABLE TRIGGER [trg_Customers_Audit]\r\nGO");
        // A loaded comment removed is dropped, after a bulk load as after a
        // single one.
        EXPECT_EQ(lines.GetModifySQL(), std::string("EXEC sp_dropextendedproperty 'MS_Description', ") +
                                            (y2005 ? "'schema'" : "'user'") +
                                            ", 'dbo', 'table', 'Lines', 'constraint', 'FK_Lines_Orders'\r\nGO");
        // sp_addextendedproperty is for a property that does not exist yet, so the script must
        // know that no comment was loaded for this trigger. The owner level is called 'schema' in
        // the 2008 R2 round and 'user' in the 2000 round.
        view.Triggers().Items(0)->SetComment("Inserts go to the table");
        EXPECT_EQ(view.Triggers().Items(0)->GetModifySQL(),
                  std::string("EXEC sp_addextendedproperty 'MS_Description', N'Inserts go to the table', ") +
                      (y2005 ? "'schema'" : "'user'") + ", 'dbo', 'view', 'vOrders', 'trigger', 'trg_vOrders_Ins'\r\nGO");
    }
}

namespace {

// Binary mode keeps tabs and line ends as recorded, which the exact search texts of the cases
// below rely on. A file that cannot be opened gives an empty string, and ReplaceOnce then reports
// the text it did not find.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Changes the first occurrence only. When the text is not found, the assertion marks the test as
// failed and leaves this function with the text unchanged; the caller goes on. The function
// returns void because ASSERT macros need that.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

}  // namespace

// SQL Server 7: no comments, no cascading actions, no INSTEAD OF triggers,
// no indexes or triggers of views; bulk and single loads agree.
TEST(MSTableDDL, SqlServer7LoadsAndScriptsWithoutThe2000Features) {
    ProviderScope providers(true, true);
    Server bulk = MakeServer({"sql7.conv", "ddl7.conv"});
    ASSERT_TRUE(bulk.Database->Connect());
    bulk.Database->MSTables().Refresh();
    bulk.Database->Views().Refresh();
    const std::string bulkScript = ScriptAll(*bulk.Database);
    Server single = MakeServer({"sql7.conv", "ddl7.conv"});
    ASSERT_TRUE(single.Database->Connect());
    // All tables are known before any loads: a key finds the table it
    // references.
    for (int i = 0; i < bulk.Database->MSTables().Count(); ++i) {
        auto* t = single.Database->MSTables().Add();
        t->SetItemName(bulk.Database->MSTables().Items(i)->Name());
        // The owner is fixed instead of copied, so the script comparison holds only while the
        // recorded tables belong to dbo.
        t->SetOwner("dbo");
    }
    for (int i = 0; i < single.Database->MSTables().Count(); ++i)
        single.Database->MSTables().Items(i)->RefreshSelf();
    // Views can be added and loaded in one pass, after the tables: no other view has to be in the
    // collection first.
    for (int i = 0; i < bulk.Database->Views().Count(); ++i) {
        auto* v = single.Database->Views().Add();
        v->SetItemName(bulk.Database->Views().Items(i)->Name());
        v->SetOwner("dbo");
        v->RefreshSelf();
    }
    EXPECT_EQ(ScriptAll(*single.Database), bulkScript);
    if (getenv("TW_WRITE_GOLDEN")) {
        std::string lf;
        for (char c : bulkScript)
            if (c != '\r')
                lf += c;
        std::ofstream(std::string(getenv("TW_WRITE_GOLDEN")) + "/ddl7.sql", std::ios::binary) << lf;
    }
    EXPECT_EQ(bulkScript, ReadGolden("ddl7.sql"));
    TMSTable* lines = bulk.Database->MSTables().Find("Lines", "dbo");
    // The pointer is tested first, so a missing table ends the test here instead of being
    // dereferenced.
    ASSERT_TRUE(lines && lines->ForeignKeys().Count() == 1);
    EXPECT_EQ(lines->ForeignKeys().Items(0)->DeleteAction(), msfkaNo);
    TMSView* view = bulk.Database->Views().Find("vOrders", "dbo");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Triggers().Count(), 0);
}

// Rows of unknown objects are skipped; a missing column or a failing query
// names the query and leaves no table behind.
TEST(MSTableDDL, BadRowsAndFailuresOfTheBulkLoad) {
    // One edit of a recording: From is replaced by To in the text of Conv before it is loaded.
    // Error is a piece of text that must occur in the message or the details of the exception.
    struct Case {
        const char* Name;
        const char* Base;
        const char* Conv;
        const char* From;
        const char* To;
        const char* Error;  // empty: the load succeeds
    };
    // The first three cases redirect one row to a name that does not exist. "missing column"
    // renames a column heading, so the reader cannot find "definition". "failing query" puts an
    // error in place of the answer; the added query SELECT 'unused' then takes over the columns
    // and rows that followed, so that they do not belong to the failing statement.
    const Case cases[] = {
        {"check of an unknown table", "sql2008r2.conv", "ddl2008r2.conv", "\tCK_Orders_Year\t([Year]>=(2000))\t0\t0\t\\N\tOrders\t",
         "\tCK_Orders_Year\t([Year]>=(2000))\t0\t0\t\\N\tNowhere\t", ""},
        {"part of an unknown index", "sql2008r2.conv", "ddl2008r2.conv", "Id\tPK_Orders\tOrders\tdbo",
         "Id\tPK_Gone\tOrders\tdbo", ""},
        {"text row of an unknown trigger", "sql2000.conv", "ddl2000.conv", "\ttrg_Customers_Audit\tCustomers\tdbo\n",
         "\ttrg_Gone\tCustomers\tdbo\n", ""},
        {"missing column", "sql2008r2.conv", "ddl2008r2.conv", "definition\tnvarchar(max)\n", "def\tnvarchar(max)\n",
         "SELECT o.object_id AS id, o.name, o.type, o.is_disabled"},
        {"failing query", "sql2000.conv", "ddl2000.conv",
         "ObjectProperty(o.id, 'CnstIsUpdateCascade') AS ucsc, t.name AS tblname, u.name AS uname FROM sysobjects o "
         "INNER JOIN sysreferences r ON o.id = r.constid INNER JOIN sysobjects rt ON rt.id = r.rkeyid INNER JOIN "
         "sysusers ru ON rt.uid = ru.uid INNER JOIN sysobjects t ON t.id = o.parent_obj INNER JOIN sysusers u ON t.uid "
         "= u.uid LEFT OUTER JOIN sysproperties p ON p.id = o.id AND p.name = 'MS_Description' WHERE o.xtype = 'F' "
         "ORDER BY t.name, u.name, o.name OPTION (ROBUST PLAN)\n@@ columns",
         "ObjectProperty(o.id, 'CnstIsUpdateCascade') AS ucsc, t.name AS tblname, u.name AS uname FROM sysobjects o "
         "INNER JOIN sysreferences r ON o.id = r.constid INNER JOIN sysobjects rt ON rt.id = r.rkeyid INNER JOIN "
         "sysusers ru ON rt.uid = ru.uid INNER JOIN sysobjects t ON t.id = o.parent_obj INNER JOIN sysusers u ON t.uid "
         "= u.uid LEFT OUTER JOIN sysproperties p ON p.id = o.id AND p.name = 'MS_Description' WHERE o.xtype = 'F' "
         "ORDER BY t.name, u.name, o.name OPTION (ROBUST PLAN)\n@@ error 40001 1205 Transaction was deadlocked.\n"
         "@@ query\nSELECT 'unused'\n@@ columns",
         "Transaction was deadlocked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ProviderScope providers(true, true);
        // Only the base recording is loaded as it stands; the catalog recording goes through
        // ReplaceOnce first. A new server for each case keeps an edit from reaching the next one.
        Server s = MakeServer({c.Base});
        std::string conv = ReadFixture(c.Conv);
        ReplaceOnce(conv, c.From, c.To);
        s.Connection->LoadText(conv, c.Conv);
        ASSERT_TRUE(s.Database->Connect());
        TMSTables& tables = s.Database->MSTables();
        // These checks run for all three skipping cases, and the case name decides which one of
        // them expects a loss. This also shows that the skipped row affects nothing else that is
        // looked at here.
        if (std::string(c.Error).empty()) {
            tables.Refresh();
            ASSERT_EQ(tables.Count(), 3);
            // The edited row holds the only check of Orders, so the count falls from 1 to 0 in
            // that case.
            EXPECT_EQ(tables.Find("Orders", "dbo")->Checks().Count(), std::string(c.Name) == "check of an unknown table" ? 0 : 1);
            // The key of Orders has two parts. Giving the Id row to PK_Gone leaves one.
            EXPECT_EQ(tables.Find("Orders", "dbo")->Indices().Items(0)->Parts().size(),
                      std::string(c.Name) == "part of an unknown index" ? 1u : 2u);
            // On SQL Server 2000 a long trigger text is spread over several rows. The row given to
            // trg_Gone carries the end of the body, so "FROM inserted" is missing from the SQL in
            // that case and present in the other two.
            const std::string body = tables.Find("Customers", "dbo")->Triggers().Find("trg_Customers_Audit", "")->SQL();
            EXPECT_EQ(body.find("FROM inserted") != std::string::npos, std::string(c.Name) != "text row of an unknown trigger");
            continue;
        }
        try {
            tables.Refresh();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The statement goes into the details, never into the message.
            EXPECT_NE((e.Message() + "\n" + e.Details()).find(c.Error), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("SELECT"), std::string::npos) << e.Message();
            // rfind with position 0 can match only at the start, so this requires the details to
            // begin with the statement.
            EXPECT_EQ(e.Details().rfind("SELECT ", 0), 0u) << e.Details();
        }
        EXPECT_EQ(tables.Count(), 0);
    }
}
