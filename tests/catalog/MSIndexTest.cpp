// Index scripts: key and included columns, constraint clauses, the create,
// drop, rename and alter texts on 2005 and 2000 servers.

#include "CatalogTestSupport.h"
#include "catalog/MSSQLObjects.h"

#include <gtest/gtest.h>

using namespace cattest;

namespace {

struct Fixture {
    ProviderScope Providers{false, true};
    Server S;
    TMSTable* Table = nullptr;
    explicit Fixture(const char* file) : S(MakeServer({file})) {
        EXPECT_TRUE(S.Database->Connect());
        Table = S.Database->MSTables().Add();
        Table->SetItemName("Orders");
        Table->SetOwner("dbo");
        Table->ModifyList().Clear();
        S.Database->MSTables().SetLoadedCount(1);
    }
    // A loaded index (no change bits) with the given parts.
    TMSIndex* Index(const std::string& name, std::vector<TMSIndexPart> parts) {
        TMSIndex* i = Table->Indices().Add();
        i->SetItemName(name);
        i->SetParts(parts);
        return i;
    }
};

}  // namespace

TEST(MSIndex, KeyAndIncludedColumns) {
    for (const char* file : {"sql2008r2.conv", "sql2000.conv"}) {
        SCOPED_TRACE(file);
        Fixture f(file);
        const bool y2005 = std::string(file) == "sql2008r2.conv";
        TMSIndex* i = f.Index("IX_Orders", {{"Date", msioDescending, false, false},
                                            {"Cust]omer", msioAscending, false, false},
                                            {"Total", msioAscending, true, false}});
        EXPECT_EQ(i->GetKeyColumnsText(true), y2005 ? "[Date] DESC, [Cust]]omer]" : "[Date] DESC, [Cust]]omer], [Total]");
        EXPECT_EQ(i->GetKeyColumnsText(false), y2005 ? "Date DESC, Cust]omer" : "Date DESC, Cust]omer, Total");
        EXPECT_EQ(i->GetIncludedColumnsText(true), y2005 ? "[Total]" : "");
        // A constraint keeps its included columns as keys; an XML index never says DESC.
        i->SetIsConstraint(true);
        EXPECT_EQ(i->GetKeyColumnsText(true), "[Date] DESC, [Cust]]omer], [Total]");
        EXPECT_EQ(i->GetIncludedColumnsText(true), "");
        i->SetIsConstraint(false);
        i->SetIsXML(true);
        EXPECT_EQ(i->GetKeyColumnsText(true), "[Date], [Cust]]omer], [Total]");
    }
}

TEST(MSIndex, SystemKeyNamesAndTableConstraintClauses) {
    Fixture f("sql2008r2.conv");
    struct Case {
        const char* Name;
        bool Primary, Unique, Clustered, System;
        const char* Clause;
    };
    const Case cases[] = {
        {"PK__Orders__1234", true, true, true, true, "PRIMARY KEY CLUSTERED ([Id])"},
        {"PK__Orders__", true, true, false, false, "CONSTRAINT [PK__Orders__] PRIMARY KEY NONCLUSTERED ([Id])"},
        {"PK__Order__99", true, true, true, false, "CONSTRAINT [PK__Order__99] PRIMARY KEY CLUSTERED ([Id])"},
        {"UQ__Orders__77", false, true, false, true, "UNIQUE ([Id])"},
        {"UQ_Code", false, true, true, false, "CONSTRAINT [UQ_Code] UNIQUE CLUSTERED ([Id])"},
        {"IX_Plain", false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMSIndex* i = f.Index(c.Name, {{"Id", msioAscending, false, false}});
        i->SetClustered(c.Clustered);
        i->SetPrimary(c.Primary);
        i->SetUnique(c.Unique);
        i->SetIsConstraint(c.Primary || c.Unique);
        EXPECT_EQ(i->IsSystemKeyName(), c.System);
        EXPECT_EQ(i->GetTableConstraintClause(), c.Clause);
    }
}

TEST(MSIndex, TurningPrimaryOnClustersUnlessClusteredWasWritten) {
    Fixture f("sql2008r2.conv");
    TMSIndex* a = f.Index("PK_A", {});
    a->SetPrimary(true);
    EXPECT_TRUE(a->Clustered());
    TMSIndex* b = f.Index("PK_B", {});
    b->SetClustered(false);
    b->SetPrimary(true);
    EXPECT_FALSE(b->Clustered());
}

TEST(MSIndex, CreateDropRenameScripts) {
    struct Case {
        const char* File;
        bool Statistics, WasConstraint;
        const char* Drop;
        const char* Rename;
    };
    const Case cases[] = {
        {"sql2008r2.conv", false, false, "DROP INDEX [IX_O] ON [dbo].[Orders]\r\nGO",
         "EXEC sp_rename '[dbo].[Orders].[IX_Old]', 'IX_O', 'INDEX'\r\nGO"},
        {"sql2000.conv", false, false, "DROP INDEX [dbo].[Orders].[IX_O]\r\nGO",
         "EXEC sp_rename '[dbo].[Orders].[IX_Old]', 'IX_O', 'INDEX'\r\nGO"},
        {"sql2008r2.conv", true, false, "DROP STATISTICS [IX_O] ON [dbo].[Orders]\r\nGO", nullptr},
        {"sql2000.conv", true, false, "DROP STATISTICS [dbo].[Orders].[IX_O]\r\nGO", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.File) + (c.Statistics ? " statistics" : ""));
        Fixture f(c.File);
        TMSIndex* i = f.Index("IX_O", {{"Date", msioAscending, false, false}});
        i->SetIsStatistics(c.Statistics);
        EXPECT_EQ(i->GetDropSQL("IX_O"), c.Drop);
        if (c.Rename)
            EXPECT_EQ(i->GetRenameSQL("IX_Old"), c.Rename);
    }
    Fixture f("sql2000.conv");
    TMSIndex* st = f.Index("st_Date", {{"Date", msioAscending, false, false}, {"Id", msioAscending, false, false}});
    st->SetIsStatistics(true);
    st->SetOptions(IndexOption(msiopStatisticsNoRecompute));
    EXPECT_EQ(st->GetCreateSQL(), "CREATE STATISTICS [st_Date] ON [dbo].[Orders]\r\n  ([Date], [Id]) NORECOMPUTE\r\nGO");
}

TEST(MSIndex, CreateAndAlterScriptsOf2005) {
    Fixture f("sql2008r2.conv");
    TMSIndex* i = f.Index("IX_O", {{"Date", msioDescending, false, false}, {"Total", msioAscending, true, false}});
    i->SetFileGroup("PRIMARY");
    i->SetFillFactor(80);
    i->SetOptions(IndexOption(msiopRowLock) | IndexOption(msiopPageLock));
    const std::string create =
        "CREATE NONCLUSTERED INDEX [IX_O] ON [dbo].[Orders]\r\n    ([Date] DESC)\r\n    INCLUDE ([Total])\r\n"
        "WITH (\r\n    FILLFACTOR = 80)\r\n    ON [PRIMARY]\r\nGO";
    EXPECT_EQ(i->GetCreateSQL(), create);
    // Renamed and changed: dropped under the old name, then created.
    EXPECT_EQ(i->GetAlterSQL("IX_Old"), "DROP INDEX [IX_Old] ON [dbo].[Orders]\r\nGO\r\n\r\n" + create);

    // With DROP_EXISTING and the same name: the create statement alone.
    i->SetOptions(IndexOption(msiopDropExisting));
    const std::string recreate =
        "CREATE NONCLUSTERED INDEX [IX_O] ON [dbo].[Orders]\r\n    ([Date] DESC)\r\n    INCLUDE ([Total])\r\n"
        "WITH (\r\n    FILLFACTOR = 80,\r\n    DROP_EXISTING = ON,\r\n    ALLOW_ROW_LOCKS = OFF,\r\n"
        "    ALLOW_PAGE_LOCKS = OFF)\r\n    ON [PRIMARY]\r\nGO";
    EXPECT_EQ(i->GetAlterSQL("IX_O"), recreate);

    // A primary key the server named is created without a name.
    TMSIndex* pk = f.Index("PK__Orders__12", {{"Id", msioAscending, false, false}});
    pk->SetPrimary(true);
    pk->SetUnique(true);
    pk->SetIsConstraint(true);
    pk->SetFileGroup("PRIMARY");
    pk->SetOptions(IndexOption(msiopRowLock) | IndexOption(msiopPageLock));
    EXPECT_EQ(pk->GetCreateSQL(), "ALTER TABLE [dbo].[Orders]\r\n    ADD PRIMARY KEY CLUSTERED ([Id])\r\n"
                                  "WITH (\r\n    IGNORE_DUP_KEY = OFF)\r\n    ON [PRIMARY]\r\nGO");
    // Secondary XML index: DESC never written, the primary named.
    TMSIndex* x = f.Index("XS", {{"Doc", msioDescending, false, false}});
    x->SetIsXML(true);
    x->SetPrimaryXMLIndex("XP");
    x->SetSecondaryXMLType(sxtPath);
    x->SetOptions(IndexOption(msiopRowLock) | IndexOption(msiopPageLock));
    EXPECT_EQ(x->GetCreateSQL(),
              "CREATE XML INDEX [XS] ON [dbo].[Orders]\r\n    ([Doc])\r\nUSING XML INDEX [XP] FOR PATH\r\nGO");
    EXPECT_EQ(x->GetPropertyTarget("XS"), "'schema', 'dbo', 'table', 'Orders', 'index', 'XS'");
    EXPECT_EQ(pk->GetPropertyTarget("PK_1"), "'schema', 'dbo', 'table', 'Orders', 'constraint', 'PK_1'");
}
