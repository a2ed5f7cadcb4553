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

std::string ReadGolden(const std::string& name) {
    std::ifstream in(FixturePath("golden/" + name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // The golden files keep LF line ends; scripts use CR LF.
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Every table's and view's create script, in collection order, with a
// header line naming the object.
std::string ScriptAll(TMSDatabase& db) {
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
        const bool y2005 = std::string(f.Base) == "sql2008r2.conv";
        bulk.Connection->ClearLog();
        bulk.Database->MSTables().Refresh();
        // One query per kind of sub-object for all tables (2000: the
        // trigger texts from the third row on too), none per table.
        EXPECT_EQ(bulk.Connection->Statements().size(), y2005 ? 7u : 8u);
        bulk.Connection->ClearLog();
        bulk.Database->Views().Refresh();
        EXPECT_EQ(bulk.Connection->Statements().size(), y2005 ? 6u : 7u);
        const std::string bulkScript = ScriptAll(*bulk.Database);

        TMSTable& customers = *bulk.Database->MSTables().Find("Customers", "dbo");
        TMSTable& lines = *bulk.Database->MSTables().Find("Lines", "dbo");
        EXPECT_TRUE(customers.Fields().Items(0)->IsPrimaryKey());
        EXPECT_TRUE(customers.Fields().Items(1)->IsUnique());
        TMSIndex& code = *customers.Indices().Find("IX_Customers_Code", "");
        EXPECT_EQ(code.GetKeyColumnsText(true), y2005 ? "[Code] DESC" : "[Code] DESC, [Id]");
        EXPECT_EQ(code.GetIncludedColumnsText(true), y2005 ? "[Id]" : "");
        TMSCheck& ck = *customers.Checks().Find("CK_Customers_Id", "");
        EXPECT_EQ(ck.Condition(), "[Id]>(0)");
        EXPECT_TRUE(ck.Disabled());
        EXPECT_TRUE(ck.NotForRepl());
        TMSTrigger& audit = *customers.Triggers().Find("trg_Customers_Audit", "");
        EXPECT_EQ(audit.Prefix(), "/* Audit of new customers,\r\n   kept for the auditors */\r\n");
        EXPECT_EQ(audit.ExecAs(), y2005 ? msecOwner : msecCaller);
        EXPECT_EQ(audit.Events(), msteInsert);
        EXPECT_EQ(audit.SQL(), "SET NOCOUNT ON;\r\nINSERT INTO dbo.Audit (Id, Note) SELECT Id, 'new' AS Note FROM inserted");
        if (y2005)
            EXPECT_TRUE(customers.Triggers().Find("trg_Customers_Clr", "")->IsCLR());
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
        EXPECT_FALSE(customers.IsModified());

        Server single = MakeServer({f.Base, f.Conv});
        ASSERT_TRUE(single.Database->Connect());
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
        if (getenv("TW_WRITE_GOLDEN")) {
            std::string lf;
            for (char c : bulkScript)
                if (c != '\r')
                    lf += c;
            std::ofstream(std::string(getenv("TW_WRITE_GOLDEN")) + "/" + f.Golden, std::ios::binary) << lf;
        }
        EXPECT_EQ(bulkScript, ReadGolden(f.Golden));
    }
}
