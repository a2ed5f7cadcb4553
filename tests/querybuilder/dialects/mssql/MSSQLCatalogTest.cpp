// The SQL Server dialect's catalog operations against recorded conversations:
// the scripted connection refuses any text it was not given, so every query
// and probe the dialect sends is checked byte for byte. The expected query
// texts are written here piece by piece, apart from the code that builds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/vtMSSQLCatalog.h"
#include "querybuilder/dialects/RecordedCatalog.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "support/TestSupport.h"

namespace {

// ---- expected texts

std::string AggregatesText(const std::string& p) {
    // p is put in front of each system view as it stands, so it must be empty or end in a dot:
    // "Sales." gives Sales.sys.objects. The type 'AF' picks the aggregate functions and is_output
    // = 1 their return value, whose type the joins then name. The blank after 'AF' belongs to the
    // text, since texts are compared exactly.
    return "SELECT u.name AS SCHEMA_NAME, o.name AS OBJECT_NAME, rs.name AS RETURN_TYPE_SCHEMA, rt.name AS "
           "RETURN_TYPE, r.max_length AS RETURN_TYPE_LENGTH, r.precision AS RETURN_TYPE_PRECISION, r.scale AS "
           "RETURN_TYPE_SCALE FROM " +
           p + "sys.objects o INNER JOIN " + p + "sys.schemas u ON u.schema_id = o.schema_id INNER JOIN " + p +
           "sys.parameters r ON (r.object_id = o.object_id) AND (r.is_output = 1) INNER JOIN " + p +
           "sys.types rt ON r.user_type_id = rt.user_type_id INNER JOIN " + p +
           "sys.schemas rs ON rs.schema_id = rt.schema_id WHERE o.type = 'AF' ";
}

// O and S arrive already in literal form (apostrophes doubled).
std::string Text2005(const std::string& P, const std::string& O, const std::string& S) {
    // P is a database prefix with its dot, or empty. For Length, max_length counts bytes, so nchar
    // and nvarchar are halved: 40 becomes 20 characters. The value -1, which stands for max, is
    // left alone, as integer division would turn it into 0.
    const std::vector<std::string> pieces{
        "SELECT clmns.name AS [Name], CAST(ISNULL(cik.index_column_id, 0) AS bit) AS [InPrimaryKey], "
        "CAST(ISNULL((select TOP 1 1 from ",
        P,
        "sys.foreign_key_columns AS colfk where colfk.parent_column_id = clmns.column_id and "
        "colfk.parent_object_id = clmns.object_id), 0) AS bit) AS [IsForeignKey], ",
        "usrt.name AS [DataType], ",
        "ISNULL(baset.name, N'') AS [SystemType], ",
        "CAST(CASE WHEN baset.name IN (N'nchar', N'nvarchar') AND clmns.max_length <> -1 THEN clmns.max_length/2 "
        "ELSE clmns.max_length END AS int) AS [Length], ",
        "CAST(clmns.precision AS int) AS [NumericPrecision], ",
        "CAST(clmns.scale AS int) AS [NumericScale], ",
        "clmns.is_nullable AS [Nullable], ",
        "clmns.is_computed AS [Computed], ",
        "CAST(xp.[value] as nvarchar(4000)) as [Description] ",
        "FROM ", P, "sys.objects AS tbl ",
        "INNER JOIN ", P, "sys.all_columns AS clmns ON clmns.object_id=tbl.object_id ",
        "LEFT OUTER JOIN ", P, "sys.indexes AS ik ON ik.object_id = clmns.object_id and 1=ik.is_primary_key ",
        "LEFT OUTER JOIN ", P,
        "sys.index_columns AS cik ON cik.index_id = ik.index_id and cik.column_id = clmns.column_id and "
        "cik.object_id = clmns.object_id and 0 = cik.is_included_column ",
        "LEFT OUTER JOIN ", P, "sys.types AS usrt ON usrt.user_type_id = clmns.user_type_id ",
        "LEFT OUTER JOIN ", P,
        "sys.types AS baset ON baset.user_type_id = clmns.system_type_id and baset.user_type_id = "
        "baset.system_type_id ",
        "LEFT OUTER JOIN ", P,
        "sys.extended_properties AS xp ON tbl.object_id=xp.major_id and clmns.column_id=xp.minor_id ",
        "WHERE ", "(tbl.name=N'", O, "' and SCHEMA_NAME(tbl.schema_id)=N'", S, "') ",
        "ORDER BY clmns.column_id ASC"};
    std::string out;
    for (const std::string& s : pieces) out += s;
    return out;
}

std::string TextEarlier(const std::string& P, const std::string& O, const std::string& S) {
    // Gives the same eleven columns in the same order as Text2005, so one recorded answer serves
    // both; the Null in the last place holds the position of the description. Length takes prec
    // for the listed character and binary types and length for the rest. Only objects of type U or
    // S are found.
    const std::vector<std::string> pieces{
        "SELECT clmns.name AS [Name], CAST(ISNULL(cik.colid, 0) AS bit) AS [InPrimaryKey], CAST(ISNULL((select top "
        "1 1 from dbo.sysforeignkeys AS colfk where colfk.fkey = clmns.colid and colfk.fkeyid = clmns.id), 0) AS "
        "bit) AS [IsForeignKey], usrt.name AS [DataType], ISNULL(baset.name, N'') AS [SystemType], CAST(CASE WHEN "
        "baset.name IN (N'char', N'varchar', N'binary', N'varbinary', N'nchar', N'nvarchar') THEN clmns.prec ELSE "
        "clmns.length END AS int) AS [Length], CAST(clmns.xprec AS int) AS [NumericPrecision], CAST(clmns.xscale "
        "AS int) AS [NumericScale], CAST(clmns.isnullable AS bit) AS [Nullable], CAST(clmns.iscomputed AS bit) AS "
        "[Computed], Null as [Description] ",
        "FROM ", P, "dbo.sysobjects AS tbl ",
        "INNER JOIN ", P, "dbo.sysusers AS stbl ON stbl.uid = tbl.uid ",
        "INNER JOIN ", P, "dbo.syscolumns AS clmns ON clmns.id=tbl.id ",
        "LEFT OUTER JOIN ", P, "dbo.sysindexes AS ik ON ik.id = clmns.id and 0 != ik.status & 0x0800 ",
        "LEFT OUTER JOIN ", P,
        "dbo.sysindexkeys AS cik ON cik.indid = ik.indid and cik.colid = clmns.colid and cik.id = clmns.id ",
        "LEFT OUTER JOIN ", P, "dbo.systypes AS usrt ON usrt.xusertype = clmns.xusertype ",
        "LEFT OUTER JOIN ", P, "dbo.systypes AS baset ON baset.xusertype = clmns.xtype and baset.xusertype = baset.xtype ",
        "WHERE ((tbl.type='U' or tbl.type='S'))and(tbl.name=N'", O, "' and stbl.name=N'", S, "') ",
        "ORDER BY CAST(clmns.colid AS int) ASC"};
    std::string out;
    for (const std::string& s : pieces) out += s;
    return out;
}

// The text ends with the rows marker, so data lines can be appended directly. kFieldRows and the
// single Id row further down rely on that, and each of their lines needs eleven values in this
// order.
const char* const kFieldColumns =
    "@@ columns\nName\tnvarchar(128)\nInPrimaryKey\tbit\nIsForeignKey\tbit\nDataType\tnvarchar(128)\n"
    "SystemType\tnvarchar(128)\nLength\tint\nNumericPrecision\tint\nNumericScale\tint\nNullable\tbit\n"
    "Computed\tbit\nDescription\tnvarchar(4000)\n@@ rows\n";
// Name, key, foreign key, user type, system type, length, precision, scale,
// nullable, computed, description.
const char* const kFieldRows =
    "OrderID\t1\t0\tint\tint\t4\t10\t0\t0\t0\tThe order\n"
    "Customer\t0\t1\tnvarchar\tnvarchar\t40\t0\t0\t1\t0\t\\N\n"
    "Total\t0\t0\tmoney\tdecimal\t9\t19\t4\t1\t1\t\\N\n";

using Conv = TvtConversation;

// Ties one recorded conversation to a dialect, a context and a container. Metadata points at Db,
// and Container is built on Context, so the members are declared in that order and go away in
// reverse.
struct Session {
    TScriptedConnection Db;
    TvtOdbcMetadataProvider Metadata{&Db};
    TvtMSSQLSyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    // The conversation is loaded and the connection opened before a test asks anything. With
    // withMetadata false the context gets no provider, for tests that install their own or check
    // the lack of one.
    explicit Session(const Conv& conv, TvtQBServerVersionMSSQL version = svMSSQL2008, bool withMetadata = true) {
        Db.LoadText(conv.Text, "test");
        Db.Open();
        Dialect.SetServerVersion(version);
        Context.SetSyntaxProvider(&Dialect);
        if (withMetadata) Context.SetMetadataProvider(&Metadata);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    // Drops the container while the context and the dialect behind it are still alive.
    ~Session() { Container.reset(); }

    // The whole text becomes one part, dots included. Callers write Name(...).get() inside a
    // single call, where the temporary name lives until that statement ends.
    std::unique_ptr<TSQLQualifiedName> Name(const std::string& text) {
        auto n = TastNodeBase::New<TSQLQualifiedName>(&Context);
        n->AddIdentifierPart(text, false);
        return n;
    }
    TvtMetadataTable* Table(const std::string& db, const std::string& schema, const std::string& name) {
        auto o = std::make_unique<TvtMetadataTable>(Container.get(), &Context);
        // With an empty db the database stays unset, and the field queries then carry no prefix.
        if (!db.empty()) o->SetDatabase(Name(db).get());
        o->SetSchema(TastTokenIdentifier::CreateWith(&Context, false, schema).get());
        o->SetName(TastTokenIdentifier::CreateWith(&Context, false, name).get());
        // Taken before the move, because the container owns the table afterwards; the pointer is
        // good only as long as the container keeps the object.
        TvtMetadataTable* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }
    // The parts come joined with dots, so this text cannot tell Odd.Name as one part from two
    // parts; a test that cares has to count the parts.
    std::vector<std::string> Aggregates() const {
        std::vector<std::string> out;
        for (int i = 0; i < Container->CustomAggregateFunctions.Count(); ++i)
            out.push_back(Container->CustomAggregateFunctions.Items(i)->GetUnquotedText());
        return out;
    }
};

// What kFieldRows must become. The type shown is the system type, so Total, recorded as money over
// decimal, gives decimal, and its computed flag gives ro. Scale and the foreign key flag do not
// appear, so these lines do not check them.
const std::vector<std::string> kCatalogFields{"OrderID int 4 10 pk 'The order'", "Customer nvarchar 40 0 null",
                                              "Total decimal 9 19 null ro"};

// ---- user-defined aggregates

TEST(MSSQLCatalog, CustomAggregatesOfANamedAndOfTheCurrentDatabase) {
    // The third row repeats the first, to check that a name already in the list is not added
    // twice: three rows give two names.
    const std::string rows =
        "@@ columns\nSCHEMA_NAME\tnvarchar(128)\nOBJECT_NAME\tnvarchar(128)\nRETURN_TYPE_SCHEMA\tnvarchar(128)\n"
        "RETURN_TYPE\tnvarchar(128)\nRETURN_TYPE_LENGTH\tint\nRETURN_TYPE_PRECISION\tint\nRETURN_TYPE_SCALE\tint\n"
        "@@ rows\n"
        "dbo\tMedian\tsys\tfloat\t8\t53\t0\n"
        "stats\tOdd.Name\tsys\tint\t4\t10\t0\n"
        "dbo\tMedian\tsys\tfloat\t8\t53\t0\n";
    {
        Session s(Conv().Query(AggregatesText("Sales."), rows));
        s.Dialect.LoadCustomAggregates(s.Context, *s.Container, s.Name("Sales").get());
        EXPECT_EQ(s.Aggregates(), (std::vector<std::string>{"Sales.dbo.Median", "Sales.stats.Odd.Name"}));
        // The dotted object name stays one part.
        ASSERT_EQ(s.Container->CustomAggregateFunctions.Count(), 2);
        EXPECT_EQ(s.Container->CustomAggregateFunctions.Items(1)->GetCount(), 3);
    }
    {
        const char* current =
            "select distinct cast(TABLE_CATALOG as varchar(255)) as CATALOG_NAME from INFORMATION_SCHEMA.TABLES";
        // With no database given, the dialect must find the current one: it probes the view, asks
        // for the catalog name, and uses the answer North as the prefix of the aggregates query
        // and as the first part of the loaded names.
        Conv c;
        c.Selectable("INFORMATION_SCHEMA.TABLES")
            .Query(current, "@@ columns\nCATALOG_NAME\tvarchar(255)\n@@ rows\nNorth\n")
            .Query(AggregatesText("North."), rows);
        Session s(c);
        s.Dialect.LoadCustomAggregates(s.Context, *s.Container, nullptr);
        EXPECT_EQ(s.Aggregates(), (std::vector<std::string>{"North.dbo.Median", "North.stats.Odd.Name"}));
    }
}

TEST(MSSQLCatalog, CustomAggregatesOnAServerWithoutCatalogViewsAddNothing) {
    Session s(Conv().Fails(AggregatesText("Sales.")), svMSSQL2000);
    // The server refuses the query, and the refusal must not reach the caller: the list just stays
    // empty.
    EXPECT_NO_THROW(s.Dialect.LoadCustomAggregates(s.Context, *s.Container, s.Name("Sales").get()));
    EXPECT_TRUE(s.Aggregates().empty());
    // Without a connection nothing is sent at all.
    Session closed(Conv(), svMSSQL2008);
    // The constructor opened the connection, so it is closed again here; the check below is that
    // not even a refused text was sent.
    closed.Db.Close();
    closed.Dialect.LoadCustomAggregates(closed.Context, *closed.Container, closed.Name("Sales").get());
    EXPECT_TRUE(closed.Db.Statements().empty());
}

// ---- custom aggregates read as aggregates

const char* const kCurrentDatabase =
    "select distinct cast(TABLE_CATALOG as varchar(255)) as CATALOG_NAME from INFORMATION_SCHEMA.TABLES";

// The catalog's aggregates of the current database North, loaded through
// the dialect's own query, as the catalog of a session binds them.
Conv NorthWithMyAgg() {
    // Covers the exchanges that a load without a database name needs: the probe, the current
    // database, then the aggregates with the prefix North.
    Conv c;
    c.Selectable("INFORMATION_SCHEMA.TABLES")
        .Query(kCurrentDatabase, "@@ columns\nCATALOG_NAME\tvarchar(255)\n@@ rows\nNorth\n")
        .Query(AggregatesText("North."),
               "@@ columns\nSCHEMA_NAME\tnvarchar(128)\nOBJECT_NAME\tnvarchar(128)\nRETURN_TYPE_SCHEMA\tnvarchar(128)\n"
               "RETURN_TYPE\tnvarchar(128)\nRETURN_TYPE_LENGTH\tint\nRETURN_TYPE_PRECISION\tint\n"
               "RETURN_TYPE_SCALE\tint\n@@ rows\ndbo\tMyAgg\tsys\tfloat\t8\t53\t0\n");
    return c;
}

// A session whose catalog already knows North.dbo.MyAgg. The default database and schema let the
// short forms MyAgg and dbo.MyAgg reach the full name.
struct AggregatesSession : Session {
    AggregatesSession() : Session(NorthWithMyAgg()) {
        Container->SetDefaultDatabase(Name("North").get());
        Container->DefaultSchemas().AddIdentifierText("dbo");
        Dialect.LoadCustomAggregates(Context, *Container, nullptr);
        Context.SetMetadataContainer(Container.get());
    }
    // Runs before the base destructor frees the container, so the context is not left with a
    // pointer to a freed one.
    ~AggregatesSession() { Context.SetMetadataContainer(nullptr); }
};

TEST(MSSQLCatalog, LoadedCustomAggregatesAreReadAsAggregates) {
    AggregatesSession s;
    ASSERT_EQ(s.Aggregates(), (std::vector<std::string>{"North.dbo.MyAgg"}));
    constexpr auto E = TvtParseEntry::Expression;
    // One shape serves all four spellings: however short the name is written, the tree holds the
    // three-part name from the catalog. DISTINCT does not appear in the shape, so the written text
    // is what checks it.
    const char* const kMyAgg = "Aggregate(QualifiedName(MyAgg dbo North) ExpressionsList(Column(ObjectColumn(x))))";
    // The context goes in as the last argument so that the loaded aggregates can be seen. The
    // other.MyAgg row shows that the schema counts too: the catalog has this name under dbo only.
    CheckGoldenTable(s.Dialect,
                     {
                         // The catalog's form of the name, written without the
                         // current database; DISTINCT kept as the mode, ALL as none.
                         Accept("dbo.MyAgg(x)", "dbo.MyAgg(x)", kMyAgg, E),
                         Accept("MyAgg(Distinct x)", "dbo.MyAgg(Distinct x)", kMyAgg, E),
                         Accept("myagg(All x)", "dbo.MyAgg(x)", kMyAgg, E),
                         OutsideCensus(Accept("North.dbo.MyAgg(x)", "dbo.MyAgg(x)", kMyAgg, E)),
                         // Names that are no aggregate of the catalog stay functions.
                         Accept("dbo.MyOther(x)", "dbo.MyOther(x)",
                                "Function(QualifiedName(MyOther dbo) ExpressionsList(Column(ObjectColumn(x))))", E),
                         Accept("other.MyAgg(x)", "other.MyAgg(x)",
                                "Function(QualifiedName(MyAgg other) ExpressionsList(Column(ObjectColumn(x))))", E),
                     },
                     &s.Context);
}

// The look-up follows every change of the catalog's list, and compares
// names as the dialect does (without regard to case).
TEST(MSSQLCatalog, CustomAggregatesAreFoundAfterEachChangeOfTheList) {
    AggregatesSession s;
    // This is the container's own list, so the changes below happen with nothing telling the
    // context to look again.
    TvtMetadataQualifiedNamesList& list = s.Container->CustomAggregateFunctions;
    // Asks the context afresh each time; a look-up built once and kept would still answer for the
    // old list.
    auto found = [&](const std::string& text) {
        return s.Context.IsCustomAggregateFunction(*s.Context.ParseQualifiedName(text));
    };
    // Upper case and one part only: the default schema and database supply the rest.
    EXPECT_TRUE(found("MYAGG"));
    list.Add(*s.Context.ParseQualifiedName("North.dbo.Second"));
    EXPECT_TRUE(found("Second"));
    list.Clear();
    list.Add(*s.Context.ParseQualifiedName("North.dbo.Median"));
    EXPECT_TRUE(found("median"));
    // MyAgg and Second were in the list before Clear, so a stale look-up would still find them.
    EXPECT_FALSE(found("MyAgg"));
    EXPECT_FALSE(found("Second"));
    TvtMetadataQualifiedNamesList other(nullptr, &s.Context);
    other.Add(*s.Context.ParseQualifiedName("North.dbo.First"));
    other.Add(*s.Context.ParseQualifiedName("North.dbo.MyAgg"));
    // Assign replaces the content, so Median goes as MyAgg comes back.
    list.Assign(other);
    EXPECT_TRUE(found("dbo.MyAgg"));
    EXPECT_FALSE(found("Median"));
}

// The query model's select list shows the aggregate in the row's Aggregate
// column, its argument as the row's expression, and offers it in the list.
TEST(MSSQLCatalog, TheQueryModelShowsACustomAggregateInItsAggregateColumn) {
    AggregatesSession s;
    TvtQueryBuilderHost host(&s.Context);
    TvtQuery query(&host);
    // MyOther is unknown to the catalog, so one statement shows both outcomes: dbo.MyAgg is split
    // into an aggregate and its argument, while MyOther(y) gets an empty aggregate.
    query.LoadFromSQL("select dbo.MyAgg(Distinct x), MyOther(y) from t");
    TvtSelectList* list = query.GetUnionSubQueries().at(0)->GetSelectList();
    EXPECT_EQ(list->GetItem(0)->GetAggregateText(), "North.dbo.MyAgg Distinct");
    EXPECT_EQ(list->GetItem(0)->GetExpressionText(), "x");
    EXPECT_EQ(list->GetItem(1)->GetAggregateText(), "");
    const std::vector<std::string> offered = list->GetItem(0)->GetAggregateList();
    for (const char* choice : {"North.dbo.MyAgg", "North.dbo.MyAgg Distinct"})
        EXPECT_NE(std::find(offered.begin(), offered.end(), choice), offered.end()) << choice;
    // The model shows the catalog's full name, but in SQL the current database is left out again;
    // both forms must lead to the same aggregate.
    EXPECT_EQ(query.GetSQLText(s.Context.SQLBuilderServer()), "Select dbo.MyAgg(Distinct x), MyOther(y) From t");
}

// ---- fields of an object

const std::vector<std::string> kViews{"sys.tables", "sys.indexes", "sys.index_columns", "sys.types"};
// The order here and in kViews is the order of the probes, and the failure indexes in the test
// below count into these lists from 0.
const std::vector<std::string> kTables{"dbo.sysobjects", "dbo.syscolumns", "dbo.sysindexes", "dbo.sysindexkeys",
                                       "dbo.systypes"};

TEST(MSSQLCatalog, FieldQueryAndProbesByVersion) {
    // The version alone picks the text; the probes only decide whether it is sent. Where 2005
    // refuses sys.indexes, index 1, there are two view probes, five table probes and then still
    // the 2005 text, eight statements in all. Where 2008 refuses sys.types and sysindexkeys, four
    // and four probes go out and no query follows.
    const struct {
        const char* Case;
        TvtQBServerVersionMSSQL Version;
        int ViewFailsAt;   // index into kViews, -1 none
        int TableFailsAt;  // index into kTables, -1 none
        bool Use2005;
        bool Loaded;
    } rows[] = {
        {"2008, views answer", svMSSQL2008, -1, -1, true, true},
        {"2005, views answer", svMSSQL2005, -1, -1, true, true},
        {"2005, sys.indexes refused, tables answer: still the 2005 text", svMSSQL2005, 1, -1, true, true},
        {"2008, sys.types refused, sysindexkeys refused: nothing", svMSSQL2008, 3, 3, true, false},
        {"2000", svMSSQL2000, -1, -1, false, true},
        {"7", svMSSQL7, -1, -1, false, true},
        {"2000, dbo.sysindexes refused: nothing", svMSSQL2000, -1, 2, false, false},
        {"7, dbo.sysobjects refused: nothing", svMSSQL7, -1, 0, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        const bool views = row.Version == svMSSQL2005 || row.Version == svMSSQL2008;
        Conv c;
        std::vector<std::string> expected;
        // Starts false for 2000 and 7, which sends them straight to the table probes.
        bool viewsOk = views;
        if (views) {
            for (int i = 0; i < static_cast<int>(kViews.size()); ++i) {
                c.Selectable("Sales." + kViews[i], i != row.ViewFailsAt);
                expected.push_back(SelectProbe("Sales." + kViews[i]));
                // The dialect must stop at the first refusal, so later views do not belong in the
                // expected list.
                if (i == row.ViewFailsAt) {
                    viewsOk = false;
                    break;
                }
            }
        }
        if (!viewsOk) {
            for (int i = 0; i < static_cast<int>(kTables.size()); ++i) {
                c.Selectable("Sales." + kTables[i], i != row.TableFailsAt);
                expected.push_back(SelectProbe("Sales." + kTables[i]));
                if (i == row.TableFailsAt) break;
            }
        }
        const std::string query = row.Use2005 ? Text2005("Sales.", "Orders", "dbo") : TextEarlier("Sales.", "Orders", "dbo");
        // Recorded even when the row expects no load: if the dialect sent it anyway, it would be
        // answered and both comparisons below would fail.
        c.Query(query, std::string(kFieldColumns) + kFieldRows);
        if (row.Loaded) expected.push_back(query);

        Session s(c, row.Version);
        TvtMetadataTable* t = s.Table("Sales", "dbo", "Orders");
        s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
        // Compares the full sequence, so an extra probe, a missing one or a changed order fails.
        EXPECT_EQ(s.Db.Statements(), expected);
        EXPECT_EQ(FieldLines(*t), row.Loaded ? kCatalogFields : std::vector<std::string>{});
    }
}

TEST(MSSQLCatalog, ApostrophesInNamesAreDoubledInTheLiterals) {
    const struct {
        TvtQBServerVersionMSSQL Version;
        // Object and Schema are the raw names, Query the text with the apostrophes in them
        // doubled. In the second row this keeps the rest of the name, or 1=1 --, inside the
        // literal instead of ending it early.
        std::string Object, Schema, Query;
    } rows[] = {
        {svMSSQL2008, "O'Brien's", "it's", Text2005("", "O''Brien''s", "it''s")},
        {svMSSQL2000, "x' or 1=1 --", "dbo", TextEarlier("", "x'' or 1=1 --", "dbo")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Object);
        Conv c;
        for (const std::string& v : row.Version == svMSSQL2008 ? kViews : kTables) c.Selectable(v);
        c.Query(row.Query, std::string(kFieldColumns) + "Id\t0\t0\tint\tint\t4\t10\t0\t0\t0\t\\N\n");
        Session s(c, row.Version);
        TvtMetadataTable* t = s.Table("", row.Schema, row.Object);
        s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
        // Guards back(), which must not be called on an empty vector.
        ASSERT_FALSE(s.Db.Statements().empty());
        EXPECT_EQ(s.Db.Statements().back(), row.Query);
        EXPECT_EQ(FieldLines(*t), (std::vector<std::string>{"Id int 4 10"}));
    }
}

// Through the base loader: the catalog first, then the metadata provider's
// own columns; a refused catalog query leaves only the provider's answer.
TEST(MSSQLCatalog, RefusedCatalogGivesTheProvidersColumnsOnly) {
    // The provider's question can return no rows, as 0<>0 is never true, so its answer describes
    // the columns alone.
    const std::string base = "select top 0 * from Sales.dbo.Orders a where 0<>0";
    const std::string baseAnswer = "@@ columns\nOrderID\tint\nNote\tnvarchar(20)\n@@ rows\n";
    {
        Conv c;
        for (const std::string& v : kViews) c.Selectable("Sales." + v);
        // The probes succeed and the field query itself fails, a different path from a refused
        // probe.
        c.Fails(Text2005("Sales.", "Orders", "dbo")).Query(base, baseAnswer);
        Session s(c, svMSSQL2008);
        TvtMetadataTable* t = s.Table("Sales", "dbo", "Orders");
        EXPECT_NO_THROW(s.Dialect.LoadTableMetadata(s.Context, *t));
        std::vector<std::string> names;
        for (int i = 0; i < t->GetFields().GetCount(); ++i)
            names.push_back(t->GetFields().GetField(i)->GetName().GetUnquotedText());
        EXPECT_EQ(names, (std::vector<std::string>{"OrderID", "Note"}));
        // The provider's answer holds names and types but no key information, so no field may
        // carry the flag.
        for (int i = 0; i < t->GetFields().GetCount(); ++i) EXPECT_FALSE(t->GetFields().GetField(i)->PrimaryKey);
    }
    {
        // The catalog answers: its flags stay, the provider adds nothing new.
        Conv c;
        for (const std::string& v : kViews) c.Selectable("Sales." + v);
        c.Query(Text2005("Sales.", "Orders", "dbo"), std::string(kFieldColumns) + kFieldRows).Query(base, baseAnswer);
        Session s(c, svMSSQL2008);
        TvtMetadataTable* t = s.Table("Sales", "dbo", "Orders");
        EXPECT_NO_THROW(s.Dialect.LoadTableMetadata(s.Context, *t));
        const std::vector<std::string> fields = FieldLines(*t);
        // Three fields come from the catalog and Note from the provider. OrderID occurs in both
        // answers and must not be added twice. The check is fatal because fields[3] is read below.
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[0], kCatalogFields[0]);
        EXPECT_EQ(fields[1], kCatalogFields[1]);
        // The new field comes after the catalog's. Comparing only the name and its blank leaves
        // the provider's type and length open.
        EXPECT_EQ(fields[3].substr(0, 5), "Note ");
    }
}

// ---- the base's answers when the server's catalog gives none

// The metadata provider the base provider asks: it notes each question and
// answers with names of its own.
struct BaseAnswers : TvtOdbcMetadataProvider {
    using TvtOdbcMetadataProvider::TvtOdbcMetadataProvider;
    // One word per question, in the order asked; when it stays empty, the base provider was not
    // consulted.
    std::vector<std::string> Asked;
    void GetDatabasesList(TvtBaseSQLContext&, TSQLQualifiedNamesList& list) override {
        Asked.push_back("databases");
        list.AddName("FromProvider", false);
    }
    void GetSchemasList(TvtBaseSQLContext&, const TSQLQualifiedName*, TSQLIdentifiersCollection& list) override {
        Asked.push_back("schemas");
        list.AddIdentifierText("from_provider");
    }
    void LoadMetadataRelations(TvtBaseSQLContext&, TvtMetadataContainer&, const TSQLQualifiedName*,
                               const TvtMetadataFilter*) override {
        // Adds no relation, so this note is what shows that the call arrived.
        Asked.push_back("relations");
    }
    std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& context) override {
        Asked.push_back("database");
        auto n = TastNodeBase::New<TSQLQualifiedName>(&context);
        n->AddIdentifierPart("FromProvider", false);
        return n;
    }
};

const char* const kVersion10 = "@@ columns\nVersionMajor\tint\n@@ rows\n10\n";
// Dividing by 0x1000000 drops the lower 24 bits and the mask keeps the next eight, so a server
// value of 0x0A000000 gives 10.
const char* const kVersionQuery = "SELECT (@@microsoftversion / 0x1000000) & 0xff AS [VersionMajor]";

// The operation's answer as one line.
enum class CatalogOp { Databases, Schemas, Database, Relations };
std::string Answer(Session& s, CatalogOp op) {
    // Names are appended with a blank in front of each, giving a line such as databases North
    // South. Relations have no names to show, so only the word comes back and the check rests on
    // what the base was asked.
    std::string answer;
    switch (op) {
        case CatalogOp::Databases: {
            auto list = std::make_unique<TSQLQualifiedNamesList>(&s.Context);
            s.Dialect.GetDatabasesList(s.Context, *list);
            for (int i = 0; i < list->GetCount(); ++i) answer += " " + list->GetName(i)->GetUnquotedText();
            return "databases" + answer;
        }
        case CatalogOp::Schemas: {
            auto list = TastNodeBase::New<TSQLIdentifiersCollection>(&s.Context);
            s.Dialect.GetSchemasList(s.Context, s.Name("North").get(), *list);
            for (int i = 0; i < list->GetCount(); ++i) answer += " " + list->GetItem(i)->GetText();
            return "schemas" + answer;
        }
        // The returned name is dereferenced at once, so the dialect has to hand back a name even
        // when the server refuses.
        case CatalogOp::Database: return "database " + s.Dialect.GetDefaultDatabaseName(s.Context)->GetUnquotedText();
        case CatalogOp::Relations: s.Dialect.LoadMetadataRelations(s.Context, *s.Container, nullptr, nullptr); break;
    }
    return "relations";
}

TEST(MSSQLCatalog, EachCatalogOperationFallsBackToTheMetadataProvider) {
    using Op = CatalogOp;
    // An empty Conv means that the server refuses every text. The pairs show both sides: with an
    // answer Asked stays empty, with a refusal the base is asked once and its own name comes back.
    // Relations have only the refused side here.
    const struct {
        const char* Case;
        Op Operation;
        Conv Conversation;
        std::string Asked;   // what the base asked its metadata provider
        std::string Answer;  // the operation's answer
    } rows[] = {
        {"databases from master.sys.databases", Op::Databases,
         Conv().Query(kVersionQuery, kVersion10)
             .Query("SELECT dtb.name AS DATABASE_NAME FROM master.sys.databases AS dtb ORDER BY DATABASE_NAME ASC",
                    "@@ columns\nDATABASE_NAME\tnvarchar(128)\n@@ rows\nNorth\nSouth\n"),
         "", "databases North South"},
        {"databases refused", Op::Databases, Conv(), "databases", "databases FromProvider"},
        {"schemas from sys.schemas", Op::Schemas,
         Conv().Query(kVersionQuery, kVersion10)
             .Query("select NAME from North.SYS.SCHEMAS order by NAME",
                    "@@ columns\nNAME\tnvarchar(128)\n@@ rows\ndbo\nsales\n"),
         "", "schemas dbo sales"},
        {"schemas refused", Op::Schemas, Conv(), "schemas", "schemas from_provider"},
        {"current database", Op::Database,
         Conv().Selectable("INFORMATION_SCHEMA.TABLES")
             .Query(kCurrentDatabase, "@@ columns\nCATALOG_NAME\tvarchar(255)\n@@ rows\nNorth\n"),
         "", "database North"},
        {"current database refused", Op::Database, Conv(), "database", "database FromProvider"},
        {"relations refused", Op::Relations, Conv(), "relations", "relations"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // The session gets no provider of its own, since the one that notes questions takes that
        // place on the same connection.
        Session s(row.Conversation, svMSSQL2008, false);
        BaseAnswers metadata(&s.Db);
        s.Context.SetMetadataProvider(&metadata);
        EXPECT_EQ(Answer(s, row.Operation), row.Answer);
        std::string asked;
        for (const std::string& a : metadata.Asked) asked += (asked.empty() ? "" : " ") + a;
        EXPECT_EQ(asked, row.Asked);
        // The server's own catalog was always asked first.
        EXPECT_FALSE(s.Db.Statements().empty());
        // metadata is declared after s and is destroyed first, so the context has to let go of it
        // here.
        s.Context.SetMetadataProvider(nullptr);
    }
}

// The server check: 2 for SQL Server, 1 for another product, 0 when the
// check fails; a metadata provider that cannot run SQL gets the base's 3.
TEST(MSSQLCatalog, ServerCheckAndTheBaseAnswerWithoutSQL) {
    const char* check = "exec sp_server_info 1";
    auto answer = [&](const char* product) {
        return "@@ columns\nattribute_id\tint\nattribute_name\tvarchar(60)\nattribute_value\tvarchar(255)\n"
               "@@ rows\n1\tDBMS_NAME\t" +
               std::string(product) + "\n";
    };
    // Sybase SQL Server also contains the words SQL Server, so a test for those words alone would
    // wrongly give 2.
    const struct {
        const char* Case;
        Conv Conversation;
        int Answer;
    } rows[] = {
        {"SQL Server", Conv().Query(check, answer("Microsoft SQL Server")), 2},
        {"another product", Conv().Query(check, answer("Sybase SQL Server")), 1},
        {"refused", Conv().Fails(check), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Session s(row.Conversation);
        EXPECT_EQ(s.Dialect.IsSupportConnectedServer(&s.Metadata), row.Answer);
        // One question settles it, also when it is refused.
        EXPECT_EQ(s.Db.Statements(), std::vector<std::string>{check});
    }
    TvtMSSQLSyntaxProvider dialect;
    // With a null connection there is nothing to run the check on, which leads to the base's
    // answer.
    TvtOdbcMetadataProvider noConnection(nullptr);
    EXPECT_EQ(dialect.IsSupportConnectedServer(&noConnection), 3);
}

// ---- server version

TEST(MSSQLCatalog, ObjectLoadResolvesAnAutomaticVersionOnce) {
    const char* version = "SELECT (@@microsoftversion / 0x1000000) & 0xff AS [VersionMajor]";
    // Answer is the major version the server reports, Number what the parser must work with. 8 and
    // 7 keep their numbers, while 12 is treated as 2008, so its parser gets 10.
    const struct {
        const char* Answer;
        TvtQBServerVersionMSSQL Version;
        int Number;
    } rows[] = {{"8", svMSSQL2000, 8}, {"12", svMSSQL2008, 10}, {"7", svMSSQL7, 7}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Answer);
        Session s(Conv().Query(version, std::string("@@ columns\nVersionMajor\tint\n@@ rows\n") + row.Answer + "\n"),
                  svMSSQLAuto);
        // The version is asked for first and the objects afterwards. Those later queries are not
        // recorded and may throw, which must not undo the version already found.
        try {
            s.Dialect.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
        } catch (const std::exception&) {
            // The recorded conversation holds no object lists.
        }
        EXPECT_EQ(s.Dialect.GetServerVersion(), row.Version);
        ASSERT_FALSE(s.Db.Statements().empty());
        EXPECT_EQ(s.Db.Statements().front(), version);
        auto scanner = s.Dialect.CreateScanner();
        auto parser = s.Dialect.CreateParser(*scanner, &s.Context);
        EXPECT_EQ(parser->VersionNumber, row.Number);
    }
    {
        // No metadata provider: 2008, and the base's complaint.
        Session s(Conv(), svMSSQLAuto, false);
        // The call fails, yet the version does not stay automatic: 2008 is in place once the
        // exception arrives.
        EXPECT_THROW(s.Dialect.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr), std::exception);
        EXPECT_EQ(s.Dialect.GetServerVersion(), svMSSQL2008);
        auto scanner = s.Dialect.CreateScanner();
        EXPECT_EQ(s.Dialect.CreateParser(*scanner, &s.Context)->VersionNumber, 10);
    }
}

TEST(MSSQLCatalog, ResolvedVersionChoosesTheFieldQuery) {
    const char* version = "SELECT (@@microsoftversion / 0x1000000) & 0xff AS [VersionMajor]";
    Conv c;
    c.Query(version, "@@ columns\nVersionMajor\tint\n@@ rows\n8\n");
    // Only the table probes are recorded. If the dialect still took the server for 2005 or 2008,
    // it would probe the views first and end with the 2005 text, which the check on the last
    // statement would catch.
    for (const std::string& v : kTables) c.Selectable(v);
    c.Query(TextEarlier("", "Orders", "dbo"), std::string(kFieldColumns) + kFieldRows);
    Session s(c, svMSSQLAuto);
    // Called for its side effect, the resolved version; the object queries that follow have no
    // recorded answer.
    try {
        s.Dialect.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
    } catch (const std::exception&) {
    }
    TvtMetadataTable* t = s.Table("", "dbo", "Orders");
    s.Dialect.LoadFieldsFromCatalog(s.Context, *t);
    EXPECT_EQ(s.Db.Statements().back(), TextEarlier("", "Orders", "dbo"));
    EXPECT_EQ(FieldLines(*t), kCatalogFields);
}

// ---- default schemas

TEST(MSSQLCatalog, DefaultSchemasAlwaysHoldDbo) {
    const char* user = "select cast(USER_NAME() as varchar(255)) as user_name";
    // The user comes first and dbo after it. A user named dbo appears once, and a refused query
    // still leaves dbo.
    const struct {
        const char* Case;
        Conv Conversation;
        std::vector<std::string> Expected;
    } rows[] = {
        {"user", Conv().Query(user, "@@ columns\nuser_name\tvarchar(255)\n@@ rows\nalice\n"), {"alice", "dbo"}},
        {"dbo", Conv().Query(user, "@@ columns\nuser_name\tvarchar(255)\n@@ rows\ndbo\n"), {"dbo"}},
        {"refused: base", Conv().Fails(user), {"dbo"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Session s(row.Conversation);
        auto list = TastNodeBase::New<TSQLIdentifiersCollection>(&s.Context);
        EXPECT_NO_THROW(s.Dialect.GetDefaultSchemaNames(s.Context, *list));
        std::vector<std::string> names;
        for (int i = 0; i < list->GetCount(); ++i) names.push_back(list->GetItem(i)->GetText());
        EXPECT_EQ(names, row.Expected);
    }
}

}  // namespace

// ---- a peer parser reads what we send

namespace {

std::string Without(std::string text, const std::string& part) {
    // Only the first occurrence goes, and a text without the part comes back unchanged; without
    // the npos test, erase would throw.
    const size_t at = text.find(part);
    if (at != std::string::npos) text.erase(at, part.size());
    return text;
}

// node-sql-parser (TransactSQL) reads each text as it reads itself. The one
// it cannot read, reviewed: the 7/2000 text tests a status bit with the
// operator '&', which the peer lacks (as the corpus list notes); without that
// one operand the peer reads the rest of the text.
TEST(MSSQLCatalog, NodeSqlParserReadsTheCatalogTexts) {
    // These texts come from the dialect's own builders, not from the pieces at the top, so the
    // peer judges what the dialect itself produces. They include names with apostrophes and a
    // bracketed database with a blank in it.
    const std::vector<std::pair<std::string, std::string>> texts{
        {"aggregates", MSSQLCustomAggregatesSQL("")},
        {"aggregates of a database", MSSQLCustomAggregatesSQL("[Sales Db].")},
        {"2005 fields", MSSQLFieldsSQL2005("Sales.", "O'Brien", "dbo")},
        {"2005 fields, no database", MSSQLFieldsSQL2005("", "Orders", "it's")},
        {"earlier fields", MSSQLFieldsSQLEarlier("Sales.", "O'Brien", "dbo")},
        {"earlier fields, bit test left out",
         Without(MSSQLFieldsSQLEarlier("Sales.", "O'Brien", "dbo"), " & 0x0800")},
    };
    std::vector<TvtReadText> cases;
    for (const auto& [name, text] : texts) cases.push_back({name, TvtParseEntry::SelectStatement, text, text, "", ""});
    // The last argument lists the text the peer is expected not to read, so it has to be built
    // with the same arguments as the earlier fields row. The shortened row is not listed and must
    // be read.
    CheckPeerReads(NodeSqlParserPeer("transactsql"), cases, {MSSQLFieldsSQLEarlier("Sales.", "O'Brien", "dbo")});
}

}  // namespace
