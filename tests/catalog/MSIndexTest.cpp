// Index scripts: key and included columns, constraint clauses, the create,
// drop, rename and alter texts on 2005 and 2000 servers.

#include "CatalogTestSupport.h"
#include "catalog/MSSQLObjects.h"

#include <gtest/gtest.h>

using namespace cattest;

namespace {

// Base for the tests here: connects to the server played by one recording and adds a table
// dbo.Orders by hand. Providers is declared before S, so it is set up first and torn down last.
struct Fixture {
    ProviderScope Providers{false, true};
    Server S;
    TMSTable* Table = nullptr;
    explicit Fixture(const char* file) : S(MakeServer({file})) {
        EXPECT_TRUE(S.Database->Connect());
        Table = S.Database->MSTables().Add();
        Table->SetItemName("Orders");
        Table->SetOwner("dbo");
        // Naming the table counts as a change; clearing the list leaves it looking as if it came
        // from the server.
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
    // The same index is checked on both servers, because 2005 and later split off the included
    // columns while 2000 keeps them among the keys.
    for (const char* file : {"sql2008r2.conv", "sql2000.conv"}) {
        SCOPED_TRACE(file);
        Fixture f(file);
        const bool y2005 = std::string(file) == "sql2008r2.conv";
        // The closing bracket inside Cust]omer shows the escaping: bracketed output must double
        // it, plain output must leave it single.
        TMSIndex* i = f.Index("IX_Orders", {{"Date", msioDescending, false, false},
                                            {"Cust]omer", msioAscending, false, false},
                                            {"Total", msioAscending, true, false}});
        // Total is flagged as included, so on 2008 R2 it leaves the key list. On 2000 it stays
        // there as an ordinary key.
        EXPECT_EQ(i->GetKeyColumnsText(true), y2005 ? "[Date] DESC, [Cust]]omer]" : "[Date] DESC, [Cust]]omer], [Total]");
        EXPECT_EQ(i->GetKeyColumnsText(false), y2005 ? "Date DESC, Cust]omer" : "Date DESC, Cust]omer, Total");
        // Total is empty here on 2000 because it already stands in the key text; a part appears in
        // one of the two texts, not both.
        EXPECT_EQ(i->GetIncludedColumnsText(true), y2005 ? "[Total]" : "");
        // A constraint keeps its included columns as keys; an XML index never says DESC.
        i->SetIsConstraint(true);
        // From here on the expected text no longer depends on the server.
        EXPECT_EQ(i->GetKeyColumnsText(true), "[Date] DESC, [Cust]]omer], [Total]");
        EXPECT_EQ(i->GetIncludedColumnsText(true), "");
        // The constraint flag is taken back so that the next result comes from the XML flag alone.
        i->SetIsConstraint(false);
        i->SetIsXML(true);
        // Date is still stored as descending; the order is dropped when the text is written, and
        // Total moves among the keys.
        EXPECT_EQ(i->GetKeyColumnsText(true), "[Date], [Cust]]omer], [Total]");
    }
}

TEST(MSIndex, SystemKeyNamesAndTableConstraintClauses) {
    Fixture f("sql2008r2.conv");
    // System says whether the name looks like one the server made up. If so, the clause leaves out
    // CONSTRAINT and the name, and the server picks a new one.
    struct Case {
        const char* Name;
        bool Primary, Unique, Clustered, System;
        const char* Clause;
    };
    // A system name is PK__ or UQ__, the table name, two underscores and something after them.
    // PK__Orders__ ends too early and PK__Order__99 names another table, so both keep their names.
    // A nonclustered primary key says NONCLUSTERED, while a nonclustered unique constraint says
    // nothing.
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
        // Clustered is written before Primary. Even a written false keeps SetPrimary from turning
        // clustering on, which the NONCLUSTERED row depends on.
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
    // Clustered is not touched on this index, so SetPrimary is free to choose it.
    TMSIndex* a = f.Index("PK_A", {});
    a->SetPrimary(true);
    EXPECT_TRUE(a->Clustered());
    TMSIndex* b = f.Index("PK_B", {});
    // Writing false counts as a choice, and SetPrimary must respect it.
    b->SetClustered(false);
    b->SetPrimary(true);
    EXPECT_FALSE(b->Clustered());
}

TEST(MSIndex, CreateDropRenameScripts) {
    struct Case {
        const char* File;
        bool Statistics, WasConstraint;
        const char* Drop;
        // Null where no rename text is compared.
        const char* Rename;
    };
    // The 2005 form gives the index and then ON with the table; the 2000 form puts the table in
    // front of the index name. The sp_rename text is the same for both.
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
        // The server family is fixed by the recording, so each case needs a fixture of its own.
        Fixture f(c.File);
        TMSIndex* i = f.Index("IX_O", {{"Date", msioAscending, false, false}});
        i->SetIsStatistics(c.Statistics);
        EXPECT_EQ(i->GetDropSQL("IX_O"), c.Drop);
        if (c.Rename) {
            // The argument is the name the server still knows; the new name is the index's own.
            EXPECT_EQ(i->GetRenameSQL("IX_Old"), c.Rename);
        }
    }
    Fixture f("sql2000.conv");
    TMSIndex* st = f.Index("st_Date", {{"Date", msioAscending, false, false}, {"Id", msioAscending, false, false}});
    st->SetIsStatistics(true);
    // This option alone accounts for the trailing NORECOMPUTE in the text below.
    st->SetOptions(IndexOption(msiopStatisticsNoRecompute));
    EXPECT_EQ(st->GetCreateSQL(), "CREATE STATISTICS [st_Date] ON [dbo].[Orders]\r\n  ([Date], [Id]) NORECOMPUTE\r\nGO");
}

TEST(MSIndex, CreateAndAlterScriptsOf2005) {
    Fixture f("sql2008r2.conv");
    TMSIndex* i = f.Index("IX_O", {{"Date", msioDescending, false, false}, {"Total", msioAscending, true, false}});
    i->SetFileGroup("PRIMARY");
    i->SetFillFactor(80);
    // With both lock options on, nothing is written about them, so FILLFACTOR stands alone in the
    // WITH list.
    i->SetOptions(IndexOption(msiopRowLock) | IndexOption(msiopPageLock));
    // Kept in a variable because the alter script below must end with exactly this text.
    const std::string create =
        "CREATE NONCLUSTERED INDEX [IX_O] ON [dbo].[Orders]\r\n    ([Date] DESC)\r\n    INCLUDE ([Total])\r\n"
        "WITH (\r\n    FILLFACTOR = 80)\r\n    ON [PRIMARY]\r\nGO";
    EXPECT_EQ(i->GetCreateSQL(), create);
    // Renamed and changed: dropped under the old name, then created.
    EXPECT_EQ(i->GetAlterSQL("IX_Old"), "DROP INDEX [IX_Old] ON [dbo].[Orders]\r\nGO\r\n\r\n" + create);

    // With DROP_EXISTING and the same name: the create statement alone.
    i->SetOptions(IndexOption(msiopDropExisting));
    // SetOptions replaces the whole set. The row and page lock bits from before are gone, so both
    // now appear as OFF beside DROP_EXISTING.
    const std::string recreate =
        "CREATE NONCLUSTERED INDEX [IX_O] ON [dbo].[Orders]\r\n    ([Date] DESC)\r\n    INCLUDE ([Total])\r\n"
        "WITH (\r\n    FILLFACTOR = 80,\r\n    DROP_EXISTING = ON,\r\n    ALLOW_ROW_LOCKS = OFF,\r\n"
        "    ALLOW_PAGE_LOCKS = OFF)\r\n    ON [PRIMARY]\r\nGO";
    // The old name equals the current one, so the server can replace the index in place and no
    // DROP INDEX comes first.
    EXPECT_EQ(i->GetAlterSQL("IX_O"), recreate);

    // A primary key the server named is created without a name.
    TMSIndex* pk = f.Index("PK__Orders__12", {{"Id", msioAscending, false, false}});
    // Clustered was not written on this index, so turning Primary on also makes it CLUSTERED in
    // the script.
    pk->SetPrimary(true);
    pk->SetUnique(true);
    pk->SetIsConstraint(true);
    pk->SetFileGroup("PRIMARY");
    pk->SetOptions(IndexOption(msiopRowLock) | IndexOption(msiopPageLock));
    // Unlike the plain index above, the constraint spells out IGNORE_DUP_KEY = OFF although that
    // option was not set.
    EXPECT_EQ(pk->GetCreateSQL(), "ALTER TABLE [dbo].[Orders]\r\n    ADD PRIMARY KEY CLUSTERED ([Id])\r\n"
                                  "WITH (\r\n    IGNORE_DUP_KEY = OFF)\r\n    ON [PRIMARY]\r\nGO");
    // Secondary XML index: DESC never written, the primary named.
    TMSIndex* x = f.Index("XS", {{"Doc", msioDescending, false, false}});
    x->SetIsXML(true);
    // Naming a primary XML index is what makes this one secondary and adds USING XML INDEX; the
    // type supplies FOR PATH.
    x->SetPrimaryXMLIndex("XP");
    x->SetSecondaryXMLType(sxtPath);
    x->SetOptions(IndexOption(msiopRowLock) | IndexOption(msiopPageLock));
    EXPECT_EQ(x->GetCreateSQL(),
              "CREATE XML INDEX [XS] ON [dbo].[Orders]\r\n    ([Doc])\r\nUSING XML INDEX [XP] FOR PATH\r\nGO");
    EXPECT_EQ(x->GetPropertyTarget("XS"), "'schema', 'dbo', 'table', 'Orders', 'index', 'XS'");
    // The target uses the name passed in, not the item's own, and a constraint is addressed as
    // 'constraint' rather than 'index'.
    EXPECT_EQ(pk->GetPropertyTarget("PK_1"), "'schema', 'dbo', 'table', 'Orders', 'constraint', 'PK_1'");
}

namespace {

// Builds one recorded query with its answer. Only the SQL gets a line end here, so columns and
// rows must bring their own, or the next block would run into the last row.
std::string Answer(const std::string& sql, const std::string& columns, const std::string& rows) {
    return "@@ query\n" + sql + "\n@@ columns\n" + columns + "@@ rows\n" + rows;
}

}  // namespace

TEST(MSIndex, LoadsIndexesOf2005WithTheirPartsAndTheColumnsKeyFlags) {
    Fixture f("sql2008r2.conv");
    // The fields must exist before the indexes load, because loading a primary key flags the
    // fields its parts name.
    TMSField* id = f.Table->Fields().Add();
    id->SetItemName("Id");
    TMSField* code = f.Table->Fields().Add();
    code->SetItemName("Code");
    TMSIndices& ix = f.Table->Indices();
    // The constraint is joined on the index's own table: a same-named
    // constraint elsewhere cannot list an index twice.
    const std::string indexSql = ix.GetIndexSQL("", false);
    EXPECT_NE(indexSql.find("LEFT OUTER JOIN sysobjects c ON i.name = c.name AND c.type = 'K' "
                            "AND c.parent_obj = i.object_id "),
              std::string::npos);
    // Sorting by name fixes the positions used below: IX_Code is item 0 and PK_Orders is item 1.
    // Index id 0 is a heap, not an index, and is left out.
    EXPECT_NE(indexSql.find(" WHERE i.index_id > 0 AND t.name = 'Orders' AND u.name = 'dbo' ORDER BY i.name "
                            "OPTION (ROBUST PLAN)"),
              std::string::npos);
    const std::string cols =
        "name\tnvarchar(128)\nOrigFillFactor\tint\ngroupname\tnvarchar(128)\nindid\tint\ncmt\tnvarchar(100)\n"
        "cmt2\tnvarchar(100)\ntype\tint\nis_unique\tint\nignore_dup_key\tint\nis_primary_key\tint\n"
        "is_unique_constraint\tint\nis_padded\tint\nis_disabled\tint\nis_hypothetical\tint\nallow_row_locks\tint\n"
        "allow_page_locks\tint\nno_recompute\tint\nauto_created\tint\nuser_created\tint\nsecondary_type\tnvarchar(1)\n"
        "prixml\tnvarchar(128)\n";
    const std::string partCols = "name\tnvarchar(128)\nis_descending_key\tint\nis_included_column\tint\npartition_ordinal\tint\n";
    // The index list and the parts of both indexes are recorded together. The SQL comes from the
    // same methods the load uses, so the recording matches what is sent.
    f.S.Connection->LoadText(
        Answer(indexSql, cols,
               "IX_Code\t90\tPRIMARY\t2\t\\N\t\\N\t2\t0\t0\t0\t0\t1\t0\t0\t1\t1\t0\t0\t0\t\\N\t\\N\n"
               "PK_Orders\t0\tPRIMARY\t1\t\\N\tKey of orders\t1\t1\t0\t1\t0\t0\t0\t0\t1\t1\t0\t0\t0\t\\N\t\\N\n") +
        Answer(ix.GetIndexColumnsSQL("IX_Code", false), partCols, "Code\t1\t0\t0\nId\t0\t1\t0\n") +
        Answer(ix.GetIndexColumnsSQL("PK_Orders", false), partCols, "Id\t0\t0\t0\n"));
    // Adding a row also brings in that index's parts, as the key texts checked below show.
    f.S.Database->RunQuery(indexSql, [&](TDataSet& ds) { ix.AddFromRow(ds, false); });
    ASSERT_EQ(ix.Count(), 2);
    TMSIndex* code_ix = ix.Items(0);
    TMSIndex* pk = ix.Items(1);
    EXPECT_EQ(code_ix->GetKeyColumnsText(true), "[Code] DESC");
    EXPECT_EQ(code_ix->GetIncludedColumnsText(true), "[Id]");
    EXPECT_EQ(code_ix->FillFactor(), 90);
    // The row has is_padded, allow_row_locks and allow_page_locks at 1 and the other option
    // columns at 0.
    EXPECT_EQ(code_ix->Options(), IndexOption(msiopPadIndex) | IndexOption(msiopRowLock) | IndexOption(msiopPageLock));
    EXPECT_FALSE(code_ix->Clustered());
    EXPECT_TRUE(pk->Primary());
    EXPECT_TRUE(pk->Clustered());
    EXPECT_TRUE(pk->WasConstraint());
    EXPECT_EQ(pk->GetComment(), "Key of orders");  // the constraint's description
    EXPECT_TRUE(id->IsPrimaryKey());
    EXPECT_FALSE(code->IsPrimaryKey());
    // The server refuses DROP INDEX for an index behind a constraint, so the drop goes through
    // ALTER TABLE.
    EXPECT_EQ(pk->GetDropSQL("PK_Orders"), "ALTER TABLE [dbo].[Orders]\r\nDROP CONSTRAINT [PK_Orders]\r\nGO");

    // All parts in one query; a row of an index that is not loaded is dropped.
    f.S.Connection->LoadText(Answer(ix.GetIndexColumnsSQL("", false),
                                    "name\tnvarchar(128)\nindname\tnvarchar(128)\nis_descending_key\tint\n"
                                    "is_included_column\tint\npartition_ordinal\tint\n",
                                    "Code\tIX_Code\t0\t0\t0\nId\tIX_Gone\t0\t0\t0\nCode\tPK_Orders\t0\t0\t0\n"));
    // The new rows replace the old parts: IX_Code turns ascending and loses its included Id, and
    // the primary key moves from Id to Code.
    ix.LoadAllParts();
    EXPECT_EQ(code_ix->GetKeyColumnsText(true), "[Code]");
    EXPECT_EQ(pk->GetKeyColumnsText(true), "[Code]");
    // The flag must be taken from the former key column as well as given to the new one.
    EXPECT_FALSE(id->IsPrimaryKey());
    EXPECT_TRUE(code->IsPrimaryKey());
    for (const TMSIndexPart& p : pk->Parts())
        EXPECT_FALSE(p.Changed);
}

TEST(MSIndex, LoadsIndexesAndStatisticsOf2000FromTheirStatus) {
    Fixture f("sql2000.conv");
    TMSIndices& ix = f.Table->Indices();
    const std::string indexSql = ix.GetIndexSQL("", false);
    EXPECT_NE(indexSql.find(" LEFT OUTER JOIN sysobjects c ON i.name = c.name AND c.type = 'K' AND c.parent_obj = i.id"),
              std::string::npos);
    // Ids of 255 stand for text and image data, and names starting with _WA_Sys_ belong to
    // statistics the server created itself.
    EXPECT_NE(indexSql.find(" WHERE i.indid < 255 AND i.indid > 0 AND LEFT(i.name, 8) <> '_WA_Sys_' AND t.name = "
                            "'Orders' AND u.name = 'dbo' ORDER BY i.name OPTION (ROBUST PLAN)"),
              std::string::npos);
    const std::string partCols = "name\tnvarchar(128)\ndsc\tint\n";
    // Status: 2048 | 16 primary key constraint; 64 user statistics with
    // 16777216 no recompute; 2 | 1 unique ignoring duplicates.
    f.S.Connection->LoadText(
        Answer(indexSql,
               "name\tnvarchar(128)\nstatus\tint\nOrigFillFactor\tint\ngroupname\tnvarchar(128)\nindid\tint\n"
               "cmt\tnvarchar(100)\ncmt2\tnvarchar(100)\n",
               "PK_Orders\t2066\t0\tPRIMARY\t1\t\\N\t\\N\n"
               "st_Date\t16777280\t0\tPRIMARY\t3\t\\N\t\\N\n"
               "UX_Code\t3\t70\tPRIMARY\t2\tCodes\t\\N\n") +
        Answer(ix.GetIndexColumnsSQL("PK_Orders", false), partCols, "Id\t0\n") +
        Answer(ix.GetIndexColumnsSQL("st_Date", false), partCols, "Date\t0\nId\t0\n") +
        Answer(ix.GetIndexColumnsSQL("UX_Code", false), partCols, "Code\t1\n"));
    // The status 2066 is 2048 + 16 + 2, a clustered unique primary key; 16777280 is 16777216 + 64;
    // 3 is 2 + 1.
    f.S.Database->RunQuery(indexSql, [&](TDataSet& ds) { ix.AddFromRow(ds, false); });
    ASSERT_EQ(ix.Count(), 3);
    TMSIndex* pk = ix.Items(0);
    TMSIndex* st = ix.Items(1);
    TMSIndex* ux = ix.Items(2);
    EXPECT_TRUE(pk->Primary() && pk->IsConstraint() && pk->Clustered());
    EXPECT_TRUE(st->IsStatistics());
    EXPECT_EQ(st->GetCreateSQL(), "CREATE STATISTICS [st_Date] ON [dbo].[Orders]\r\n  ([Date], [Id]) NORECOMPUTE\r\nGO");
    EXPECT_EQ(st->GetDropSQL("st_Date"), "DROP STATISTICS [dbo].[Orders].[st_Date]\r\nGO");
    EXPECT_TRUE(ux->Unique());
    // Status 3 has the unique bit but no constraint bit, so this stays a plain unique index.
    EXPECT_FALSE(ux->IsConstraint());
    // On 2000 the options hold no lock bits, and a fill factor of 70 does not turn on padding.
    EXPECT_EQ(ux->Options(), IndexOption(msiopIgnoreDupKey));
    EXPECT_EQ(ux->GetComment(), "Codes");
    EXPECT_EQ(ux->GetKeyColumnsText(true), "[Code] DESC");
}
