// The catalog queries of the servers that do not run here (SQL Server,
// MySQL 4/5, Oracle, DB2, Sybase, Informix, InterBase, Firebird, Access),
// answered from conversations written from the servers' catalog SQL. The
// scripted connection refuses any text it was not given, so every text the
// routines send is checked exactly, probes ("select 1 as dummy_value ...")
// included. Then the fetchers' own rules as a table of cases.

#include <gtest/gtest.h>

#include "CatalogSQLKit.h"
#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBFetchers.h"

namespace {

using namespace catsqlkit;

// A conversation in the fixture format, written in the test.
class Conv {
public:
    // Columns "NAME,TYPE:int"; rows with "|" between values, \N for null.
    Conv& Rows(const std::string& sql, const std::string& columns, const std::vector<std::string>& rows = {}) {
        // Appends one exchange: the statement, a line for each column, then the rows. The SQL is
        // written as it stands, so it must equal the sent text to the last blank. The object
        // itself is returned, which lets a test chain the exchanges of a whole conversation.
        text_ += "@@ query\n" + sql + "\n@@ columns\n";
        size_t start = 0;
        for (;;) {
            // Takes the column list apart at its commas. "ORDINAL:int" is written as name, tab,
            // int; a name without a colon gets nvarchar(128). The loop ends after the piece that
            // has no comma behind it, so the last column is written as well. A type with a comma
            // in it cannot be given this way.
            size_t comma = columns.find(',', start);
            std::string c = columns.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const size_t colon = c.find(':');
            text_ += colon == std::string::npos ? c + "\tnvarchar(128)\n" : c.substr(0, colon) + "\t" + c.substr(colon + 1) + "\n";
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        text_ += "@@ rows\n";
        // The row is copied on purpose, as its bars are changed to the tabs of the fixture format.
        // It follows that a value cannot contain "|" itself.
        for (std::string r : rows) {
            for (char& ch : r)
                if (ch == '|') ch = '\t';
            text_ += r + "\n";
        }
        return *this;
    }
    // Answers the statement with a fixed server error. The tests depend on the failure as such and
    // not on its code or text.
    Conv& Error(const std::string& sql) {
        text_ += "@@ query\n" + sql + "\n@@ error 42S02 208 Invalid object name.\n";
        return *this;
    }
    // The answer to a successful probe. The condition 0<>0 is false, so the result has its column
    // but no rows; that the statement runs is the whole message.
    Conv& Selectable(const std::string& object) {
        return Rows("select 1 as dummy_value from " + object + " where 0<>0", "dummy_value:int");
    }
    // The same probe text with an error as answer. It stands for a catalog view that the user may
    // not read or that the server does not have.
    Conv& NotSelectable(const std::string& object) {
        return Error("select 1 as dummy_value from " + object + " where 0<>0");
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Adds the name of a public schema to the dialect, which the Oracle case needs: objects owned by
// that schema are expected without a schema of their own. With the name left empty the dialect
// returns null and has no such schema.
class PublicSchemaDialect : public ServerDialect {
public:
    std::string PublicSchema;
    std::unique_ptr<TastTokenIdentifier> GetPublicSchemaName(TvtBaseSQLContext& c) override {
        if (PublicSchema.empty()) return nullptr;
        return TastTokenIdentifier::CreateWith(&c, true, PublicSchema);
    }
};

// The counterpart of SessionOf for conversations. The order of the members carries meaning:
// Provider is given the address of Db, and the container that of the context, so both targets must
// be built earlier and destroyed later.
struct Recorded {
    TScriptedConnection Db;
    TvtOdbcMetadataProvider Provider{&Db};
    PublicSchemaDialect Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    // The conversation is loaded before the context is wired up, so it is in place for the first
    // statement. An empty one is allowed; the Firebird case starts so and reads its text from a
    // file afterwards.
    explicit Recorded(const Conv& conv) {
        Db.LoadText(conv.Text(), "test");
        Dialect.SetIdentCaseSens(icsNonSensitive);
        Context.SetSyntaxProvider(&Dialect);
        Context.SetMetadataProvider(&Provider);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~Recorded() { Container.reset(); }
    std::unique_ptr<TSQLQualifiedName> Name(const std::string& text) {
        auto n = TastNodeBase::New<TSQLQualifiedName>(&Context);
        n->AddIdentifierPart(text, true);
        return n;
    }
    // Puts a table into the container by hand, so that relations can be tested without an object
    // load first. An empty database or schema is left unset instead of being stored as an empty
    // name, and has to agree with what the relation rows say about the key table.
    TvtMetadataObject* Add(const std::string& db, const std::string& schema, const std::string& name) {
        auto o = std::make_unique<TvtMetadataTable>(Container.get(), &Context);
        if (!db.empty()) o->SetDatabase(Name(db).get());
        if (!schema.empty()) o->SetSchema(TastTokenIdentifier::CreateWith(&Context, true, schema).get());
        o->SetName(TastTokenIdentifier::CreateWith(&Context, true, name).get());
        // Taken before the move, since the unique_ptr is empty afterwards. The container owns the
        // table, so the pointer is good until the container is cleared or destroyed.
        TvtMetadataObject* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }
    // The statements sent, probes left out.
    std::vector<std::string> Sent() const {
        // Keeps the order of sending, so that tests can compare the whole list and thereby also
        // prove that nothing else was sent. Probes are recognised by how the text starts.
        std::vector<std::string> out;
        for (const std::string& s : Db.Statements())
            if (s.rfind("select 1 as dummy_value", 0) != 0) out.push_back(s);
        return out;
    }
};

const char* const kMSSQLVersion = "SELECT (@@microsoftversion / 0x1000000) & 0xff AS [VersionMajor]";
// Second step in finding the current SQL Server database: the view is probed, then this text is
// sent. Its answer decides whether a named database is the current one, written without a prefix,
// or another one.
const char* const kMSSQLCatalog =
    "select distinct cast(TABLE_CATALOG as varchar(255)) as CATALOG_NAME from INFORMATION_SCHEMA.TABLES";

// Starts a conversation with the version query. The word "error" as value makes the query fail;
// other values become its single cell, and "\\N" is null.
Conv MSSQLVersion(const std::string& value) {
    Conv c;
    if (value == "error")
        c.Error(kMSSQLVersion);
    else
        c.Rows(kMSSQLVersion, "VersionMajor:int", {value});
    return c;
}

// ---- SQL Server

TEST(CatalogSQLRecorded, MSSQLVersionMapping) {
    // The reading is held between 7 and 10: 6 is raised to 7, and 11 and 16 are lowered to 10. A
    // null counts as 7, the oldest, while a failed query or a missing provider gives 9.
    const std::vector<std::pair<std::string, int>> cases{{"6", 7}, {"7", 7}, {"8", 8}, {"9", 9}, {"10", 10},
                                                         {"11", 10}, {"16", 10}, {"\\N", 7}, {"error", 9}};
    for (const auto& [value, expected] : cases) {
        // A new connection and conversation for each value, so no answer can carry over from the
        // previous round.
        Recorded r(MSSQLVersion(value));
        EXPECT_EQ(MSSQLGetVersionMajor(&r.Provider), expected) << value;
    }
    EXPECT_EQ(MSSQLGetVersionMajor(nullptr), 9);
}

TEST(CatalogSQLRecorded, MSSQLServerCheck) {
    // The numbers are the outcomes of the check: 2 for this product, 1 for another one, 0 when the
    // check itself failed. An answer without the expected columns and rows counts as failed, the
    // same as an error.
    const std::vector<std::pair<Conv, int>> cases{
        {Conv().Rows("exec sp_server_info 1", "attribute_id:int,attribute_name,attribute_value",
                     {"1|DBMS_NAME|Microsoft SQL Server"}),
         2},
        {Conv().Rows("exec sp_server_info 1", "attribute_id:int,attribute_name,attribute_value",
                     {"1|DBMS_NAME|Adaptive Server"}),
         1},
        {Conv().Rows("exec sp_server_info 1", "something"), 0},
        {Conv().Error("exec sp_server_info 1"), 0}};
    for (const auto& [conv, expected] : cases) {
        Recorded r(conv);
        EXPECT_EQ(MSSQLIsSupportConnectedServer(&r.Provider), expected);
    }
}

TEST(CatalogSQLRecorded, MSSQLDatabaseListFallsBackQ1Q2Q3ByVersion) {
    // Three forms of the same question. Version 10 begins with q1; version 8 begins with q2, as
    // master.sys does not exist there. A later form is sent after the earlier one has failed and
    // not otherwise.
    const std::string q1 = "SELECT dtb.name AS DATABASE_NAME FROM master.sys.databases AS dtb ORDER BY DATABASE_NAME ASC";
    const std::string q2 =
        "SELECT dtb.name AS DATABASE_NAME FROM master.dbo.sysdatabases AS dtb ORDER BY DATABASE_NAME ASC";
    const std::string q3 = "EXEC sp_databases";
    {
        // Both queries fail and the stored procedure answers. Its result has two further columns,
        // which do no harm because the name is read by its column name.
        Conv c = MSSQLVersion("10");
        c.Error(q1).Error(q2).Rows(q3, "DATABASE_NAME,DATABASE_SIZE:int,REMARKS", {"master|1|\\N", "Sales|2|\\N"});
        Recorded r(c);
        TSQLQualifiedNamesList list(&r.Context);
        ASSERT_TRUE(MSSQLGetDatabasesList(r.Context, list));
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list.GetName(1)->GetUnquotedText(), "Sales");
        // Comparing the full list pins both the order of the attempts and the fact that the
        // version was asked once.
        EXPECT_EQ(r.Sent(), (std::vector<std::string>{kMSSQLVersion, q1, q2, q3}));
    }
    {
        // q2 succeeds, so q3 must not follow. It is missing from this conversation as well, and
        // the list below would show it if it had been sent.
        Conv c = MSSQLVersion("8");
        c.Rows(q2, "DATABASE_NAME", {"pubs"});
        Recorded r(c);
        TSQLQualifiedNamesList list(&r.Context);
        ASSERT_TRUE(MSSQLGetDatabasesList(r.Context, list));
        EXPECT_EQ(r.Sent(), (std::vector<std::string>{kMSSQLVersion, q2}));
    }
    {
        // Version 6 reads as 7; when every form fails the answer is false.
        Conv c = MSSQLVersion("6");
        c.Error(q2).Error(q3);
        Recorded r(c);
        TSQLQualifiedNamesList list(&r.Context);
        EXPECT_FALSE(MSSQLGetDatabasesList(r.Context, list));
        EXPECT_EQ(r.Sent(), (std::vector<std::string>{kMSSQLVersion, q2, q3}));
    }
}

TEST(CatalogSQLRecorded, MSSQLObjectsOfTheCurrentDatabase) {
    // The database named in the call is the current one, so the procedure and the sys views are
    // written without a prefix. Version 10 then leads to sys.all_objects for functions and to
    // sys.synonyms, both of which have their own exchange here.
    Conv c;
    c.Selectable("INFORMATION_SCHEMA.TABLES").Rows(kMSSQLCatalog, "CATALOG_NAME", {"Sales"});
    // Six rows of which four become objects. The row with a null name and the one of type PROC are
    // dropped. A view in INFORMATION_SCHEMA is marked as system although its type is plain VIEW,
    // so the schema must count too.
    c.Rows("exec dbo.sp_tables", "TABLE_QUALIFIER,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,REMARKS",
           {"Sales|dbo|Orders|TABLE|\\N", "Sales|sys|objects|SYSTEM TABLE|\\N", "Sales|dbo|OrderView|VIEW|\\N",
            "Sales|INFORMATION_SCHEMA|TABLES|VIEW|\\N", "Sales|dbo|\\N|TABLE|\\N", "Sales|dbo|Odd|PROC|\\N"});
    c.Rows(kMSSQLVersion, "VersionMajor:int", {"10"}).Selectable("sys.all_objects");
    c.Rows("SELECT SCHEMA_NAME(udf.schema_id) AS PROCEDURE_SCHEMA, udf.name AS PROCEDURE_NAME, CASE udf.is_ms_shipped "
           "WHEN 0 THEN N'PROCEDURE' WHEN 1 THEN N'SYSTEM PROCEDURE' END AS PROCEDURE_TYPE FROM sys.all_objects AS udf "
           "WHERE (udf.type in ('TF', 'FN', 'IF', 'FS', 'FT'))and  (('IF' = udf.type)or('TF' = udf.type)or('FT' = "
           "udf.type)) ORDER BY PROCEDURE_SCHEMA,PROCEDURE_NAME",
           "PROCEDURE_SCHEMA,PROCEDURE_NAME,PROCEDURE_TYPE", {"dbo|TopOrders|PROCEDURE"});
    c.Rows("SELECT SCHEMA_NAME(syn.schema_id) AS SYNONYM_SCHEMA, syn.name AS SYNONYM_NAME, CASE syn.is_ms_shipped WHEN "
           "0 THEN N'SYNONYM' WHEN 1 THEN N'SYSTEM SYNONYM' END AS SYNONYM_TYPE,  syn.base_object_name as "
           "REFERENCED_OBJECT_NAME FROM sys.synonyms AS syn ORDER BY SYNONYM_SCHEMA,SYNONYM_NAME",
           "SYNONYM_SCHEMA,SYNONYM_NAME,SYNONYM_TYPE,REFERENCED_OBJECT_NAME", {"dbo|Ord|SYNONYM|Archive.dbo.Orders"});
    Recorded r(c);
    // Without this the dialect would answer null, and the routine could not tell that Sales is the
    // current database.
    r.Dialect.DefaultDatabase = MSSQLGetDefaultDatabaseName;
    ASSERT_TRUE(MSSQLLoadMetadataObjects(r.Context, *r.Container, nullptr, r.Name("Sales").get()));
    EXPECT_EQ(Objects(*r.Container, true),
              (Set{"table|dbo|Orders", "table|sys|objects|system", "view|dbo|OrderView",
                   "view|INFORMATION_SCHEMA|TABLES|system", "procedure|dbo|TopOrders", "synonym|dbo|Ord"}));
    // The cast rests on the order of loading: synonyms come after tables and functions, so the
    // last object is the synonym. The type is not checked at run time, which matters when rows are
    // added to this case.
    auto* syn = static_cast<TvtMetadataSynonym*>(r.Container->GetObject(r.Container->GetCount() - 1));
    EXPECT_EQ(syn->GetRefFullName().GetUnquotedText(), "Archive.dbo.Orders");
}

TEST(CatalogSQLRecorded, MSSQL2000FunctionsFromSysobjectsAndNoSynonyms) {
    // Here the current database is pubs and Northwind is asked for, so the names carry a prefix.
    // The conversation holds no synonym query, as a server of version 8 has no catalog view for
    // them.
    Conv c;
    c.Selectable("INFORMATION_SCHEMA.TABLES").Rows(kMSSQLCatalog, "CATALOG_NAME", {"pubs"});
    // The form with exec fails and the bare procedure name is tried next. The rows of that second
    // answer are then used in full.
    c.Error("exec Northwind.dbo.sp_tables");
    c.Rows("Northwind.dbo.sp_tables", "TABLE_QUALIFIER,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,REMARKS",
           {"Northwind|dbo|Orders|TABLE|\\N"});
    // Version 8 sends the routine to sysobjects joined with sysusers in place of the sys views.
    // The system mark of fn_x comes from the type text SYSTEM PROCEDURE that this query makes up
    // for it.
    c.Rows(kMSSQLVersion, "VersionMajor:int", {"8"});
    c.Selectable("Northwind.dbo.sysobjects").Selectable("Northwind.dbo.sysusers");
    // The doubled percent sign is sent as it stands.
    c.Rows("SELECT sudf.name AS PROCEDURE_SCHEMA, udf.name AS PROCEDURE_NAME, CASE WHEN (OBJECTPROPERTY(udf.id, "
           "N'IsMSShipped')=1)or(1=OBJECTPROPERTY(udf.id, N'IsSystemTable')) THEN N'SYSTEM PROCEDURE' ELSE "
           "N'PROCEDURE' END as PROCEDURE_TYPE FROM Northwind.dbo.sysobjects AS udf INNER JOIN Northwind.dbo.sysusers "
           "AS sudf ON sudf.uid = udf.uid WHERE (udf.xtype in ( 'TF', 'FN', 'IF') and udf.name not like "
           "N'#%%')and(((case when 1 = OBJECTPROPERTY(udf.id, N'IsScalarFunction') then 1 when 1 = "
           "OBJECTPROPERTY(udf.id, N'IsInlineFunction') then 3 when 1 = OBJECTPROPERTY(udf.id, N'IsTableFunction') "
           "then 2 else 0 end) in (3,2))and CAST(CASE WHEN (OBJECTPROPERTY(udf.id, N'IsMSShipped')=1) THEN 1 WHEN 1 = "
           "OBJECTPROPERTY(udf.id, N'IsSystemTable') THEN 1 ELSE 0 END AS bit)=0) ORDER BY "
           "PROCEDURE_SCHEMA,PROCEDURE_NAME",
           "PROCEDURE_SCHEMA,PROCEDURE_NAME,PROCEDURE_TYPE", {"dbo|CustOrders|PROCEDURE", "dbo|fn_x|SYSTEM PROCEDURE"});
    Recorded r(c);
    r.Dialect.DefaultDatabase = MSSQLGetDefaultDatabaseName;
    ASSERT_TRUE(MSSQLLoadMetadataObjects(r.Context, *r.Container, nullptr, r.Name("Northwind").get()));
    EXPECT_EQ(Objects(*r.Container, true, true),
              (Set{"table|Northwind|dbo|Orders", "procedure|Northwind|dbo|CustOrders",
                   "procedure|Northwind|dbo|fn_x|system"}));
}

TEST(CatalogSQLRecorded, MSSQLObjectsOfAnotherDatabaseTryBothProcedureFormsThenInformationSchema) {
    // Takes the load down to its third source. There is no exchange for the version or for
    // functions, yet the load is expected to answer true, so tables and views alone are enough for
    // success.
    Conv c;
    c.Selectable("INFORMATION_SCHEMA.TABLES").Rows(kMSSQLCatalog, "CATALOG_NAME", {"Sales"});
    // Two ways to fail: the first form ends in an error, the second runs but returns a result
    // without the needed columns. Both have to lead on to INFORMATION_SCHEMA.
    c.Error("exec Archive.dbo.sp_tables").Rows("Archive.dbo.sp_tables", "something");
    c.Selectable("Archive.INFORMATION_SCHEMA.TABLES");
    // From this view BASE TABLE and VIEW are accepted as types. The row of type TABLE is there to
    // be refused, although sp_tables uses that very word for a table.
    c.Rows("select cast(TABLE_SCHEMA as varchar(255)) as TABLE_SCHEMA,cast(TABLE_NAME as varchar(255)) as "
           "TABLE_NAME,cast(TABLE_TYPE as varchar(255)) as TABLE_TYPE from Archive.INFORMATION_SCHEMA.TABLES",
           "TABLE_SCHEMA,TABLE_NAME,TABLE_TYPE", {"dbo|Orders|BASE TABLE", "dbo|V|VIEW", "dbo|T|TABLE"});
    Recorded r(c);
    r.Dialect.DefaultDatabase = MSSQLGetDefaultDatabaseName;
    ASSERT_TRUE(MSSQLLoadMetadataObjects(r.Context, *r.Container, nullptr, r.Name("Archive").get()));
    EXPECT_EQ(Objects(*r.Container, false, true), (Set{"table|Archive|dbo|Orders", "view|Archive|dbo|V"}));
}

TEST(CatalogSQLRecorded, MSSQLTwoKeysBetweenTheSameTablesKeepTheirPairs) {
    // The text joins key and child columns on equal ORDINAL_POSITION, which pairs the columns of a
    // composite key. The order by clause keeps the rows of a constraint together and in key order;
    // the fetcher needs that, since it begins a new relation where the ordinal goes back to 1.
    const std::string sql =
        "select  cast(pf.TABLE_CATALOG as varchar(255)) as PK_TABLE_DATABASE, cast(pf.TABLE_SCHEMA as varchar(255)) "
        "as PK_SCHEMA_NAME, cast(pf.TABLE_NAME  as varchar(255)) as PK_TABLE_NAME, cast(pf.COLUMN_NAME  as "
        "varchar(255)) as PK_FIELD_NAME, cast(ff.TABLE_CATALOG  as varchar(255)) as FK_TABLE_DATABASE, "
        "cast(ff.TABLE_SCHEMA as varchar(255)) as FK_SCHEMA_NAME, cast(ff.TABLE_NAME as varchar(255)) as "
        "FK_TABLE_NAME, cast(ff.COLUMN_NAME as varchar(255)) as FK_FIELD_NAME, pf.ORDINAL_POSITION as ORDINAL, "
        "cast(ff.CONSTRAINT_NAME as varchar(255)) as RELATION_NAME from "
        "INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS rc, INFORMATION_SCHEMA.KEY_COLUMN_USAGE ff, "
        "INFORMATION_SCHEMA.KEY_COLUMN_USAGE pf where (rc.CONSTRAINT_NAME=ff.CONSTRAINT_NAME)and "
        "(rc.CONSTRAINT_SCHEMA=ff.CONSTRAINT_SCHEMA)and (rc.CONSTRAINT_CATALOG=ff.CONSTRAINT_CATALOG)and "
        "(rc.UNIQUE_CONSTRAINT_NAME=pf.CONSTRAINT_NAME)and (rc.UNIQUE_CONSTRAINT_SCHEMA=pf.CONSTRAINT_SCHEMA)and "
        "(rc.UNIQUE_CONSTRAINT_CATALOG=pf.CONSTRAINT_CATALOG)and (ff.ORDINAL_POSITION=pf.ORDINAL_POSITION) order by "
        "pf.TABLE_SCHEMA, pf.TABLE_NAME, ff.TABLE_SCHEMA, ff.TABLE_NAME, ff.CONSTRAINT_NAME, pf.ORDINAL_POSITION";
    Conv c;
    c.Selectable("INFORMATION_SCHEMA.TABLES").Rows(kMSSQLCatalog, "CATALOG_NAME", {"Sales"});
    c.Selectable("INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS").Selectable("INFORMATION_SCHEMA.KEY_COLUMN_USAGE");
    // Two keys of two columns from Doc to Person; the rows come by constraint.
    const std::string cols = "PK_TABLE_DATABASE,PK_SCHEMA_NAME,PK_TABLE_NAME,PK_FIELD_NAME,FK_TABLE_DATABASE,"
                             "FK_SCHEMA_NAME,FK_TABLE_NAME,FK_FIELD_NAME,ORDINAL:int,RELATION_NAME";
    // Read in order, the ordinals are 1, 2, 1, 2, 1, 2 and so describe three relations. The table
    // Gone is not in the container, so its relation is left out with both of its pairs, and two
    // remain.
    c.Rows(sql, cols,
           {"Sales|dbo|Person|Id|Sales|dbo|Doc|AuthorId|1|FK_Author", "Sales|dbo|Person|Site|Sales|dbo|Doc|AuthorSite|2|FK_Author",
            "Sales|dbo|Person|Id|Sales|dbo|Doc|ReviewerId|1|FK_Reviewer",
            "Sales|dbo|Person|Site|Sales|dbo|Doc|ReviewerSite|2|FK_Reviewer",
            "Sales|dbo|Gone|Id|Sales|dbo|Doc|GoneId|1|FK_Gone", "Sales|dbo|Gone|Site|Sales|dbo|Doc|GoneSite|2|FK_Gone"});
    Recorded r(c);
    r.Dialect.DefaultDatabase = MSSQLGetDefaultDatabaseName;
    // The relations hang on Person, so this object must be there before the load. Its database and
    // schema are set as well, because the rows name all three parts.
    r.Add("Sales", "dbo", "Person");
    r.Add("Sales", "dbo", "Doc");
    ASSERT_TRUE(MSSQLLoadMetadataRelations(r.Context, *r.Container, nullptr, r.Name("Sales").get()));
    EXPECT_EQ(Relations(*r.Container), (std::multiset<std::string>{"dbo.Person(Id;Site) <- dbo.Doc(AuthorId;AuthorSite)",
                                                                    "dbo.Person(Id;Site) <- dbo.Doc(ReviewerId;ReviewerSite)"}));
}

TEST(CatalogSQLRecorded, MSSQLWithoutMetadataProviderRunsNothing) {
    // This context has no metadata provider at all. The routines are expected to answer false,
    // null or a fixed value, without throwing.
    TvtBaseSQLContext context;
    auto list = TastNodeBase::New<TSQLIdentifiersCollection>(&context);
    TvtMetadataContainer container(&context);
    EXPECT_EQ(MSSQLIsSupportConnectedServer(nullptr), kvtServerNoSQL);
    EXPECT_FALSE(MSSQLGetDefaultDatabaseName(context));
    EXPECT_FALSE(MSSQLGetDefaultSchemaNames(context, *list));
    EXPECT_FALSE(MSSQLLoadMetadataObjects(context, container, nullptr, nullptr));
    EXPECT_FALSE(MSSQLLoadMetadataRelations(context, container, nullptr, nullptr));
    // 0 means that nobody could be asked. It differs from the 30000 that a server with an
    // unreadable version text gets.
    EXPECT_EQ(MySQLGetServerVersion(nullptr), 0);
    EXPECT_EQ(SQLiteIsSupportConnectedServer(nullptr), kvtServerNoSQL);
}

// ---- SQL-92: the database prefix and a quote in the catalog literal

TEST(CatalogSQLRecorded, SQL92AnotherDatabaseIsPrefixedAndItsQuoteDoubled) {
    // The name O'Brien is needed twice in one statement and in two spellings: as a quoted
    // identifier before information_schema, where the single quote is plain, and as a literal in
    // the condition, where it is doubled.
    Conv c;
    c.Selectable("information_schema.tables");
    // The current database is shop. As the name asked for differs from it, the routine has to
    // write the prefix.
    c.Rows("select distinct cast(table_catalog as varchar(255)) as CATALOG_NAME from information_schema.tables",
           "CATALOG_NAME", {"shop"});
    c.Rows("select cast(table_schema as varchar(255)) as TABLE_SCHEMA, cast(table_name as varchar(255)) as "
           "TABLE_NAME, cast(table_type as varchar(255)) as TABLE_TYPE from \"O'Brien\".information_schema.tables "
           "where TABLE_CATALOG='O''Brien'",
           "TABLE_SCHEMA,TABLE_NAME,TABLE_TYPE", {"s|t|BASE TABLE", "s|sys|SYSTEM TABLE", "s|v|VIEW"});
    // The view source cannot be read, and the expected set holds no view, although the table query
    // returned a row of type VIEW. Tables alone still make the load a success.
    c.NotSelectable("information_schema.views");
    Recorded r(c);
    ASSERT_TRUE(SQL92LoadMetadataObjects(r.Context, *r.Container, nullptr, r.Name("O'Brien").get()));
    EXPECT_EQ(Objects(*r.Container, true), (Set{"table|s|t", "table|s|sys|system"}));
}

// ---- MySQL

TEST(CatalogSQLRecorded, ParseMySQLVersion) {
    // The weight of a part follows its digits: 5.1.7 is 50000 + 1000 + 70, while 4.1.22 is 40000 +
    // 1000 + 22. Missing parts count as zero, so "8" and "8.0" agree. A leading letter and a
    // trailing suffix are passed over.
    const std::vector<std::pair<std::string, int>> cases{{"5.1.7", 51070},      {"5.0.10", 50010},
                                                         {"4.1.22-community", 41022}, {"v10.11.19-MariaDB", 101119},
                                                         {"8", 80000},            {"8.0", 80000}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseMySQLVersion(text), expected) << text;
    try {
        // A text without digits must throw, and the message repeats the text. FAIL is reached when
        // nothing was thrown; the handler does not swallow that, because FAIL records a failure
        // and returns.
        ParseMySQLVersion("beta");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "beta is invalid version value");
    }
    // One level up the same kind of text does not throw: the routine answers with 30000 and so
    // treats the server as an old one.
    Recorded r(Conv().Rows("select version()", "v", {"unknown"}));
    EXPECT_EQ(MySQLGetServerVersion(&r.Provider), 30000);
}

TEST(CatalogSQLRecorded, MySQLOldServerTakesTheShowTablesForm) {
    // The version reads as 41022, below 50000, and the routine asks with "show tables" instead of
    // information_schema. That answer has a single column and no type, so both names become
    // tables; their database is the one reported by DATABASE().
    Conv c;
    c.Rows("select DATABASE()", "d", {"shop"});
    c.Rows("select version()", "v", {"4.1.22-community"});
    c.Rows("show tables from shop", "Tables_in_shop", {"orders", "customers"});
    Recorded r(c);
    r.Dialect.Schemas = false;
    ASSERT_TRUE(MySQLLoadMetadataObjects(r.Context, *r.Container, nullptr, nullptr));
    EXPECT_EQ(Objects(*r.Container, false, true), (Set{"table|shop||orders", "table|shop||customers"}));
}

TEST(CatalogSQLRecorded, MySQLRelationsWithoutAnyDatabaseUseTheWildcard) {
    // The dialect has no DefaultDatabase function here and answers null, and the call names no
    // database either. With nothing to restrict the query to, the pattern is '%'.
    Conv c;
    c.Selectable("information_schema.key_column_usage");
    // The statement is taken from the routine's own builder, so this exchange alone would not
    // notice a change of the text. The three searches at the end of the case check the parts that
    // matter.
    c.Rows(MySQLRelationsSQL("'%'"),
           "PK_TABLE_DATABASE,PK_TABLE_NAME,PK_FIELD_NAME,FK_TABLE_DATABASE,FK_TABLE_NAME,FK_FIELD_NAME,ORDINAL:int,"
           "RELATION_NAME",
           {"a|p|id|a|c|pid|1|fk1", "a|p|id|a|c|pid2|1|fk2"});
    Recorded r(c);
    r.Dialect.Schemas = false;
    // The database a must match PK_TABLE_DATABASE in the rows. Both rows have ordinal 1, and so
    // they make two relations of one column on this table.
    r.Add("a", "", "p");
    ASSERT_TRUE(MySQLLoadMetadataRelations(r.Context, *r.Container, nullptr, nullptr));
    EXPECT_EQ(Relations(*r.Container), (std::multiset<std::string>{".p(id) <- .c(pid)", ".p(id) <- .c(pid2)"}));
    // The text names the referenced table as the key and orders by constraint.
    const std::string sent = r.Sent().back();
    EXPECT_NE(sent.find("cast(kcu.REFERENCED_TABLE_NAME as char(255)) as PK_TABLE_NAME"), std::string::npos);
    EXPECT_NE(sent.find("like '%' and kcu.REFERENCED_TABLE_NAME is not null"), std::string::npos);
    EXPECT_NE(sent.find("RELATION_NAME,   ORDINAL"), std::string::npos);
}

TEST(CatalogSQLRecorded, MySQLLikeLiteralMatchesOnlyTheName) {
    // A quote is doubled for the literal. A wildcard gets two backslashes in the sent text: the
    // server's string parser makes one of them, and LIKE then reads "\_" as a plain underscore. A
    // backslash in the name passes both steps too and is therefore sent as four. In these C++
    // strings each backslash is written twice again.
    EXPECT_EQ(MySQLLikeLiteral("shop"), "'shop'");
    EXPECT_EQ(MySQLLikeLiteral("o'reilly"), "'o''reilly'");
    EXPECT_EQ(MySQLLikeLiteral("a_b%"), "'a\\\\_b\\\\%'");
    EXPECT_EQ(MySQLLikeLiteral("x\\' or 1=1 -- "), "'x\\\\\\\\'' or 1=1 -- '");
}

// ---- Oracle

TEST(CatalogSQLRecorded, OraclePublicSchemaAndDatabaseLinks) {
    // The comments come through an outer join, marked (+), so a table without a comment is still
    // returned. The condition (0=0) at the end fills the place of the filter when none is given.
    const std::string tables =
        "select * from (select t.owner as owner, t.table_name as table_name, c.comments as comments from all_tables t, "
        "all_tab_comments c where (t.owner=c.owner(+))and(t.table_name=c.table_name(+))) tables where ((0=0))";
    const std::string views =
        "select * from (select t.owner as owner, t.view_name as view_name, c.comments as comments from all_views t, "
        "all_tab_comments c where (t.owner=c.owner(+))and(t.view_name=c.table_name(+))) views where ((0=0))";
    const std::string synonyms =
        "select * from (select s.owner, s.synonym_name, s.table_owner, s.table_name, s.db_link from all_synonyms s, "
        "all_objects o where s.table_owner=o.owner and s.table_name=o.object_name and o.object_type in "
        "('TABLE','VIEW','SYNONYM')) where ((0=0))";
    Conv c;
    c.Selectable("all_tables").Selectable("all_views");
    // Three owners with three outcomes: SCOTT gives a plain table with its comment as description,
    // SYS a system table, and PUBLIC a table without a schema, because the dialect names PUBLIC as
    // its public schema.
    c.Rows(tables, "OWNER,TABLE_NAME,COMMENTS", {"SCOTT|EMP|staff", "SYS|TAB$|\\N", "PUBLIC|SHARED|\\N"});
    c.Rows(views, "OWNER,VIEW_NAME,COMMENTS", {"SCOTT|EMPV|\\N"});
    c.Rows(synonyms, "OWNER,SYNONYM_NAME,TABLE_OWNER,TABLE_NAME,DB_LINK", {"PUBLIC|E|SCOTT|EMP|\\N"});
    // Over a link the views are read with the suffix @remote and without the join to comments. The
    // owner sys in small letters must be recognised as a system owner as well.
    c.Rows("select * from all_tables@remote where (0=0)", "OWNER,TABLE_NAME", {"HR|JOBS", "sys|x"});
    c.Rows("select * from all_views@remote where (0=0)", "OWNER,VIEW_NAME", {"HR|JOBV"});
    Recorded r(c);
    r.Dialect.PublicSchema = "PUBLIC";
    r.Dialect.SetIdentCaseSens(icsSensitiveUpperCase);
    ASSERT_TRUE(OracleLoadMetadataObjects(r.Context, *r.Container, nullptr, nullptr));
    EXPECT_EQ(Objects(*r.Container, true), (Set{"table|SCOTT|EMP", "table|SYS|TAB$|system", "table||SHARED",
                                                "view|SCOTT|EMPV", "synonym||E"}));
    EXPECT_EQ(r.Container->GetObject(0)->Description, "staff");
    // Synonyms are loaded last, so the last object is the one to cast. Its target is put together
    // from TABLE_OWNER and TABLE_NAME; the link column is null and adds nothing.
    auto* synonym = static_cast<TvtMetadataSynonym*>(r.Container->GetObject(r.Container->GetCount() - 1));
    EXPECT_EQ(synonym->GetRefFullName().GetUnquotedText(), "SCOTT.EMP");

    // The second load uses the same container, so the objects of the first have to go before the
    // dump is compared.
    r.Container->Clear();
    auto link = TastNodeBase::New<TSQLQualifiedName>(&r.Context);
    // The database argument with one part is read as the name of a database link, and the loaded
    // objects carry it as their link name.
    link->AddIdentifierPart("remote", false);
    ASSERT_TRUE(OracleLoadMetadataObjects(r.Context, *r.Container, nullptr, link.get()));
    EXPECT_EQ(Objects(*r.Container, true), (Set{"table|HR|JOBS", "table|sys|x|system", "view|HR|JOBV"}));
    EXPECT_EQ(r.Container->GetObject(0)->GetLinkName().GetText(), "remote");

    // A name of two parts is no link: nothing is sent.
    auto two = r.Context.ParseQualifiedName("a.b");
    EXPECT_FALSE(OracleLoadMetadataObjects(r.Context, *r.Container, nullptr, two.get()));
}

// ---- checks of the other families

TEST(CatalogSQLRecorded, ServerChecksOfTheOtherFamilies) {
    // The checks share one signature, so a plain function pointer is enough to run them all
    // through the same loop.
    struct Case {
        const char* name;
        int (*check)(TvtBaseMetadataProvider*);
        std::string sql;
        int answer;
    };
    // The answers differ for a reason that lies in the checks and not in the data: the same query
    // on rdb$relations gives 2 from the InterBase check but 1 from the Firebird check. As with SQL
    // Server, 2 is this product and 1 another.
    const std::vector<Case> cases{{"InterBase", InterbaseIsSupportConnectedServer, "select * from rdb$relations", 2},
                                  {"Firebird", FirebirdIsSupportConnectedServer, "select * from rdb$relations", 1},
                                  {"Informix", InformixIsSupportConnectedServer, "select * from systables", 1},
                                  {"DB2", DB2IsSupportConnectedServer, "select USER as USER_NAME from SYSIBM.SYSDUMMY1", 2},
                                  {"MySQL", MySQLIsSupportConnectedServer, "select DATABASE(), VERSION(), SCHEMA()", 2},
                                  {"SQLite", SQLiteIsSupportConnectedServer, "select NAME from sqlite_master", 2}};
    for (const Case& k : cases) {
        // Each check is run three times: with an answer, with an error and without a provider. The
        // value 3 is the outcome for a connection that cannot run SQL, and must be kept apart from
        // the 0 of a failed query.
        Recorded ok(Conv().Rows(k.sql, "x", {"1"}));
        EXPECT_EQ(k.check(&ok.Provider), k.answer) << k.name;
        Recorded failing(Conv().Error(k.sql));
        EXPECT_EQ(k.check(&failing.Provider), 0) << k.name;
        EXPECT_EQ(k.check(nullptr), 3) << k.name;
    }
    {
        // The statement uses the date literal between # signs. A date as answer means Access; a
        // null means that the server took the text but did not read it as a date.
        Recorded access(Conv().Rows("select #01/01/01# as AccessDate", "AccessDate:datetime", {"2001-01-01"}));
        EXPECT_EQ(AccessIsSupportConnectedServer(&access.Provider), 2);
        Recorded other(Conv().Rows("select #01/01/01# as AccessDate", "AccessDate:datetime", {"\\N"}));
        EXPECT_EQ(AccessIsSupportConnectedServer(&other.Provider), 1);
    }
    {
        Conv c;
        // The first query fails on both servers, and the version text then decides: Adaptive
        // Server is accepted, a Microsoft text is not and gives 0.
        c.Error("select xp_msver('CompanyName')").Rows("select @@version", "v", {"Adaptive Server Enterprise/15.7"});
        Recorded ase(c);
        EXPECT_EQ(SybaseIsSupportConnectedServer(&ase.Provider), 2);
        Conv d;
        d.Error("select xp_msver('CompanyName')").Rows("select @@version", "v", {"Microsoft SQL Server 2019"});
        Recorded mssql(d);
        EXPECT_EQ(SybaseIsSupportConnectedServer(&mssql.Provider), 0);
    }
    {
        Recorded oracle(Conv().Rows("select * from sys.V_$VERSION at where RowNum<2", "BANNER", {"Oracle Database 19c"}));
        EXPECT_EQ(OracleIsSupportConnectedServer(&oracle.Provider), 2);
    }
}

// ---- Informix: each key column with the referenced column at its position

TEST(CatalogSQLRecorded, InformixPairsEachKeyColumnWithItsReferencedColumn) {
    Conv c;
    // The five catalog tables of the relation query are each probed on their own, so each needs
    // its exchange.
    for (const char* t : {"syscolumns", "systables", "sysconstraints", "sysreferences", "sysindexes"}) c.Selectable(t);
    // Two foreign keys from child to parent with two columns each. The ordinals 1, 2, 1, 2
    // separate them, and the columns of the key table repeat in both.
    c.Rows(InformixRelationsSQL(),
           "PK_SCHEMA_NAME,PK_TABLE_NAME,PK_FIELD_NAME,FK_SCHEMA_NAME,FK_TABLE_NAME,FK_FIELD_NAME,ORDINAL:int,"
           "RELATION_ID:int",
           {"informix|parent|a|informix|child|pa|1|101", "informix|parent|b|informix|child|pb|2|101",
            "informix|parent|a|informix|child|qa|1|102", "informix|parent|b|informix|child|qb|2|102"});
    Recorded r(c);
    // The table has no database part, in line with the rows, which have no database columns.
    r.Add("", "informix", "parent");
    ASSERT_TRUE(InformixLoadMetadataRelations(r.Context, *r.Container, nullptr, nullptr));
    EXPECT_EQ(Relations(*r.Container), (std::multiset<std::string>{"informix.parent(a;b) <- informix.child(pa;pb)",
                                                                    "informix.parent(a;b) <- informix.child(qa;qb)"}));
    // The text pairs part N of both indexes, for N = 1 to 16, and never
    // fixes the referenced column to column 1.
    const std::string sql = InformixRelationsSQL();
    EXPECT_NE(sql.find("abs(i.part16) = c.colno"), std::string::npos);
    EXPECT_NE(sql.find("abs(pi.part16) = p.colno"), std::string::npos);
    EXPECT_EQ(sql.find("p.colno = 1"), std::string::npos);
}

TEST(CatalogSQLRecorded, InformixObjectTypes) {
    // The padded values check that trailing blanks are cut from name, owner and type. Type S is
    // expected as a view and P is left out. The owner informix makes systables a system table.
    Conv c;
    c.Selectable("systables");
    c.Rows("select tabname as TABLE_NAME, owner as TABLE_OWNER, tabtype as TABLE_TYPE from systables",
           "TABLE_NAME,TABLE_OWNER,TABLE_TYPE",
           {"orders  |app   |T", "ov|app|V", "syn|app|S", "proc|app|P", "systables|informix|T"});
    Recorded r(c);
    ASSERT_TRUE(InformixLoadMetadataObjects(r.Context, *r.Container, nullptr, nullptr));
    EXPECT_EQ(Objects(*r.Container, true),
              (Set{"table|app|orders", "view|app|ov", "view|app|syn", "table|informix|systables|system"}));
}

// Firebird: a conversation recorded from an embedded Firebird 3 by
// tests/fixtures/conversations/record_firebird_catalog.py.
TEST(CatalogSQLRecorded, FirebirdReplayOfARecordedServer) {
    // The braces are needed: with round brackets the line would declare a function instead of an
    // object.
    Recorded r{Conv()};
    r.Db.LoadFile(std::string(TW_FIXTURES_DIR) + "/conversations/qbcatalog_firebird.conv");
    // Firebird has neither schemas nor several databases on a connection, so both are switched off
    // and names have one part.
    r.Dialect.Schemas = false;
    r.Dialect.Databases = false;
    // For this recorded server the Firebird check answers "other" and the InterBase check "this
    // product", which agrees with the 1 and 2 in the table of checks. Code that picks a routine by
    // these answers must allow for it.
    EXPECT_EQ(FirebirdIsSupportConnectedServer(&r.Provider), kvtServerOtherProduct);
    EXPECT_EQ(InterbaseIsSupportConnectedServer(&r.Provider), kvtServerThisProduct);
    ASSERT_TRUE(FirebirdLoadMetadataObjects(r.Context, *r.Container, nullptr, nullptr));
    const Set objects = Objects(*r.Container, true);
    // Only the presence of these objects is checked, because the recorded server returns its own
    // system tables along with them.
    for (const char* o : {"table||CUSTOMERS", "table||ORDERS", "table||PARENT", "table||CHILD", "table||PAIR",
                          "table||PAIRREF", "view||BIG_ORDERS", "procedure||ORDER_COUNT",
                          "table||RDB$RELATIONS|system"})
        EXPECT_TRUE(objects.count(o)) << o;
    ASSERT_TRUE(FirebirdLoadMetadataRelations(r.Context, *r.Container, nullptr, nullptr));
    EXPECT_EQ(Relations(*r.Container),
              (std::multiset<std::string>{".CUSTOMERS(ID) <- .ORDERS(CUSTOMER_ID)", ".PARENT(A;B;C) <- .CHILD(PA;PB;PC)",
                                          ".PAIR(A;B) <- .PAIRREF(X1;X2)", ".PAIR(A;B) <- .PAIRREF(Y1;Y2)"}));
    // The relation query was the last statement sent, and Firebird uses the text of the InterBase
    // builder for it.
    EXPECT_EQ(InterbaseRelationsSQL(), r.Sent().back());
}

// ---- DB2 and Sybase: the current database and another one

std::string DB2Objects(const std::string& prefix) {
    // Builds the expected object query. The prefix goes directly before sysibm.systables and must
    // bring its own dot, so it is "" for the current database and "OTHER." for another. The type
    // letters stand in three groups for tables, views and synonyms, each with its own place for a
    // filter condition.
    return "select * from   (select     cast(creator as varchar(254)) as TABLE_SCHEMA,     cast(name as varchar(254)) "
           "as TABLE_NAME,     cast(type as char(1)) as TABLE_TYPE,     cast(base_schema as varchar(254)) as "
           "REF_TABLE_SCHEMA,     cast(base_name as varchar(254)) as REF_TABLE_NAME    from " +
           prefix +
           "sysibm.systables) as q where (TABLE_TYPE in ('H','L','P','T','U'))and((0=0)) or (TABLE_TYPE in "
           "('V','W','M','S'))and((0=0)) or (TABLE_TYPE in ('A','N'))and((0=0)) for fetch only";
}

TEST(CatalogSQLRecorded, DB2ObjectsAndRelationsOfTheCurrentAndAnotherDatabase) {
    const std::string cols = "TABLE_SCHEMA,TABLE_NAME,TABLE_TYPE,REF_TABLE_SCHEMA,REF_TABLE_NAME";
    // The condition drops a row when schema, table and column are the same on both sides, which is
    // a column pointing to itself. A table that refers to another of its own columns is kept.
    const std::string relations =
        "select * from OTHER.sysibm.sqlforeignkeys where pktable_schem<>fktable_schem or pktable_name<>fktable_name "
        "or pkcolumn_name<>fkcolumn_name order by pktable_schem, pktable_name, fktable_schem, fktable_name, key_seq "
        "for fetch only";
    Conv c;
    c.Selectable("sysibm.systables").Selectable("SYSIBM.SYSDUMMY1");
    // The answer SAMPLE is compared with the name in each call. The first load asks for SAMPLE and
    // gets no prefix; the second asks for OTHER and gets one.
    c.Rows("select CURRENT_SERVER as CATALOG_NAME from SYSIBM.SYSDUMMY1", "CATALOG_NAME", {"SAMPLE"});
    // The padded schema is trimmed before it is recognised as a system schema. The alias of type A
    // has a base table and becomes a synonym.
    c.Rows(DB2Objects(""), cols, {"DB2INST1|EMP|T|\\N|\\N", "SYSCAT  |TABLES|V|\\N|\\N", "DB2INST1|E|A|DB2INST1|EMP"});
    // The row of type N has no base table and is expected as a table. Type Z is in none of the
    // three groups and adds nothing, even when the server returns it.
    c.Rows(DB2Objects("OTHER."), cols, {"APP|ORDERS|T|\\N|\\N", "APP|NICK|N|\\N|\\N", "APP|X|Z|\\N|\\N"});
    // Routines cannot be read here, and the load of tables, views and synonyms must succeed all
    // the same.
    c.NotSelectable("sysibm.sysroutines");
    c.Selectable("sysibm.sqlforeignkeys");
    c.Rows(relations, "PKTABLE_SCHEM,PKTABLE_NAME,PKCOLUMN_NAME,FKTABLE_SCHEM,FKTABLE_NAME,FKCOLUMN_NAME,KEY_SEQ:int",
           {"APP|ORDERS|ID|APP|LINES|ORDER_ID|1"});
    Recorded r(c);
    ASSERT_TRUE(DB2LoadMetadataObjects(r.Context, *r.Container, nullptr, r.Name("SAMPLE").get()));
    EXPECT_EQ(Objects(*r.Container, true), (Set{"table|DB2INST1|EMP", "view|SYSCAT|TABLES|system", "synonym|DB2INST1|E"}));
    r.Container->Clear();
    ASSERT_TRUE(DB2LoadMetadataObjects(r.Context, *r.Container, nullptr, r.Name("OTHER").get()));
    EXPECT_EQ(Objects(*r.Container, false, true), (Set{"table|OTHER|APP|ORDERS", "table|OTHER|APP|NICK"}));
    // Relies on the load just before it: APP.ORDERS is already in the container and takes the
    // relation. The child LINES was not loaded and need not be.
    ASSERT_TRUE(DB2LoadMetadataRelations(r.Context, *r.Container, nullptr, r.Name("OTHER").get()));
    EXPECT_EQ(Relations(*r.Container), (std::multiset<std::string>{"APP.ORDERS(ID) <- APP.LINES(ORDER_ID)"}));
}

TEST(CatalogSQLRecorded, SybaseObjectsAndSQLAnywhereRelationsOfAnotherDatabase) {
    // This form has no ordinal column. The pairs are grouped by FOREIGN_KEY_ID instead, and the
    // order by clause keeps the rows of a key next to each other.
    const std::string sa =
        "select   pktbluser.user_name as PK_SCHEMA_NAME, pktbl.table_name as PK_TABLE_NAME, pkcol.column_name as "
        "PK_FIELD_NAME,   fktbluser.user_name as FK_SCHEMA_NAME, fktbl.table_name as FK_TABLE_NAME, "
        "fkcol.column_name as FK_FIELD_NAME,   fkcols.foreign_key_id as FOREIGN_KEY_ID from SYSFOREIGNKEY fk   inner "
        "join other.SYS.SYSFKCOL fkcols on fk.foreign_table_id=fkcols.foreign_table_id and "
        "fk.foreign_key_id=fkcols.foreign_key_id   inner join other.SYS.SYSCOLUMN pkcol on "
        "fk.primary_table_id=pkcol.table_id and fkcols.primary_column_id=pkcol.column_id   inner join "
        "other.SYS.SYSCOLUMN fkcol on fk.foreign_table_id=fkcol.table_id and fkcols.foreign_column_id "
        "=fkcol.column_id   inner join other.SYS.SYSTABLE pktbl on fk.primary_table_id=pktbl.table_id   inner join "
        "other.SYS.SYSUSERPERM pktbluser on pktbluser.user_id=pktbl.creator   inner join other.SYS.SYSTABLE fktbl on "
        "fk.foreign_table_id=fktbl.table_id   inner join other.SYS.SYSUSERPERM fktbluser on "
        "fktbluser.user_id=fktbl.creator order by fk.foreign_table_id, fk.foreign_key_id";
    Conv c;
    c.Rows("exec dbo.sp_tables", "TABLE_QUALIFIER,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,REMARKS",
           {"demo|DBA|Customers|TABLE|\\N", "demo|sys|SYSTABLE|SYSTEM TABLE|\\N"});
    c.Rows("exec other.dbo.sp_tables", "TABLE_QUALIFIER,TABLE_OWNER,TABLE_NAME,TABLE_TYPE,REMARKS",
           {"other|DBA|Orders|TABLE|\\N", "other|DBA|Lines|TABLE|\\N"});
    // The company name in this answer selects the SQL Anywhere form of the relation query. The
    // next case lets the same query fail and so reaches the form for Adaptive Server Enterprise.
    c.Rows("select xp_msver('CompanyName')", "x", {"iAnywhere Solutions, Inc."});
    c.Rows("select cast(DB_NAME(DB_ID()) as varchar(255))", "x", {"demo"});
    // The ids 1, 1, 2 make two relations between the same tables: the first with the pairs Id and
    // Site, the second with Id alone.
    c.Rows(sa, "PK_SCHEMA_NAME,PK_TABLE_NAME,PK_FIELD_NAME,FK_SCHEMA_NAME,FK_TABLE_NAME,FK_FIELD_NAME,FOREIGN_KEY_ID:int",
           {"DBA|Orders|Id|DBA|Lines|OrderId|1", "DBA|Orders|Site|DBA|Lines|OrderSite|1",
            "DBA|Orders|Id|DBA|Lines|ReturnId|2"});
    Recorded r(c);
    ASSERT_TRUE(SybaseLoadMetadataObjects(r.Context, *r.Container, nullptr, nullptr));
    EXPECT_EQ(Objects(*r.Container, true), (Set{"table|DBA|Customers", "table|sys|SYSTABLE|system"}));
    r.Container->Clear();
    // Must come before the relations, as it puts DBA.Orders into the container that Clear has just
    // emptied.
    ASSERT_TRUE(SybaseLoadMetadataObjects(r.Context, *r.Container, nullptr, r.Name("other").get()));
    ASSERT_TRUE(SybaseLoadMetadataRelations(r.Context, *r.Container, nullptr, r.Name("other").get()));
    EXPECT_EQ(Relations(*r.Container), (std::multiset<std::string>{"DBA.Orders(Id;Site) <- DBA.Lines(OrderId;OrderSite)",
                                                                    "DBA.Orders(Id) <- DBA.Lines(ReturnId)"}));
}

TEST(CatalogSQLRecorded, SybaseASEWritesAnotherDatabaseAsNameAndLiteral) {
    // The relation query is not in the conversation: the scripted connection
    // refuses it (the routine answers false) but keeps the text it was sent.
    Conv c;
    c.Error("select xp_msver('CompanyName')").Rows("select @@version", "v", {"Adaptive Server Enterprise/16.0"});
    c.Rows("select cast(DB_NAME(DB_ID()) as varchar(255))", "x", {"demo"});
    Recorded r(c);
    EXPECT_FALSE(SybaseLoadMetadataRelations(r.Context, *r.Container, nullptr, r.Name("o'ld").get()));
    // The last statement is the refused relation query itself, so its text can be examined
    // although no rows came back.
    const std::string sent = r.Db.Statements().back();
    // The database name appears in two roles. Inside isnull it is a value, written as a literal
    // with the quote doubled; in the from and join clauses it is an identifier in double quotes,
    // where the single quote stays as it is.
    EXPECT_NE(sent.find("isnull(db_name(r.pk_database_id), 'o''ld') as PK_DATABASE_NAME"), std::string::npos) << sent;
    EXPECT_NE(sent.find("from \"o'ld\".dbo.sysreferences where fokey4<>0"), std::string::npos) << sent;
    EXPECT_NE(sent.find("inner join \"o'ld\".dbo.sysobjects pko on pko.id=r.pk_table_id"), std::string::npos) << sent;
}

TEST(CatalogSQLRecorded, MSSQLSchemasByVersion) {
    // Version 8 reads the schemas from SYSUSERS, leaving out roles. The database name contains a
    // blank, so the prefix has to be quoted.
    Conv c = MSSQLVersion("8");
    c.Rows("select NAME from \"Old Db\".SYSUSERS where ISSQLROLE=0 and ISAPPROLE=0 order by NAME", "NAME",
           {"dbo", "guest"});
    c.Rows("select cast(USER_NAME() as varchar(255)) as user_name", "user_name", {"sales_user"});
    Recorded r(c);
    auto list = TastNodeBase::New<TSQLIdentifiersCollection>(&r.Context);
    ASSERT_TRUE(MSSQLGetSchemasList(r.Context, *list, r.Name("Old Db").get()));
    EXPECT_EQ(list->GetCount(), 2);
    auto defaults = TastNodeBase::New<TSQLIdentifiersCollection>(&r.Context);
    ASSERT_TRUE(MSSQLGetDefaultSchemaNames(r.Context, *defaults));
    ASSERT_EQ(defaults->GetCount(), 2);
    // The order is part of the rule: the user's own schema comes first and dbo is added behind it,
    // though the server's answer holds one name only.
    EXPECT_EQ(defaults->GetItem(0)->GetText(), "sales_user");
    EXPECT_EQ(defaults->GetItem(1)->GetText(), "dbo");
}

// ======================================================================
// The fetchers' rules, on recorded rows through the query classes.

struct FetchCase {
    const char* name;
    // Called after the three column names have been set, so a case can change or clear them and
    // not only add to them.
    std::function<void(TvtMetadataObjectFetcherFromQuery&)> setup;
    std::vector<std::string> rows;  // "schema|name|type"
    Set expected;
};

TEST(CatalogFetchers, ObjectRulesAsATable) {
    const std::vector<FetchCase> cases{
        {"value lists: VIEW skipped, SYSTEM TABLE a system table",
         [](auto& f) {
             // The accepted types may be given as an array or, as on the next line, as a single
             // value. VIEW is in neither list, so its row is skipped instead of getting some
             // default class.
             f.TableTypeValues = TvtVariant::Array({"TABLE", "BASE TABLE"});
             f.SystemTableTypeValues = "SYSTEM TABLE";
         },
         {"s|t|TABLE", "s|b|BASE TABLE", "s|v|VIEW", "s|st|SYSTEM TABLE"},
         {"table|s|t", "table|s|b", "table|s|st|system"}},
        {"empty or null names add nothing",
         [](auto& f) { f.DefaultObjectClass = mokTable; },
         {"s|\\N|x", "s|\\e|x", "s|ok|x"},
         {"table|s|ok"}},
        {"a system schema makes every object of it a system object",
         [](auto& f) {
             f.TableTypeValues = "TABLE";
             f.SetSystemSchemas({"sys"});
         },
         {"sys|t|TABLE", "dbo|t|TABLE"},
         {"table|sys|t|system", "table|dbo|t"}},
        {"types compare with regard to case",
         [](auto& f) { f.TableTypeValues = "table"; },
         {"s|a|TABLE", "s|b|table"},
         {"table|s|b"}},
        {"an unassigned type column gives the default class",
         [](auto& f) {
             // With no type column to read, the word TABLE in the row has no effect and the
             // default class decides, which gives a view.
             f.TypeFieldName = "";
             f.DefaultObjectClass = mokView;
         },
         {"s|v|TABLE"},
         {"view|s|v"}},
        {"a missing optional column is no error",
         [](auto& f) {
             // The schema column is looked up but not found. The object is still added, with an
             // empty schema; the name column is treated more strictly in the cases further down.
             f.SchemaFieldName = "NO_SUCH_COLUMN";
             f.DefaultObjectClass = mokTable;
         },
         {"s|t|x"},
         {"table||t"}},
    };
    for (const FetchCase& k : cases) {
        Conv c;
        // A copy, because the case table is const and the marker for an empty string has to be
        // replaced in the rows.
        std::vector<std::string> rows = k.rows;
        // "\\e" is a marker of this table alone and is unknown to the fixture format. It is cut
        // out here, so "s|\\e|x" goes into the conversation as "s||x", an empty name next to the
        // null written as \N.
        for (auto& r : rows)
            if (r.find("\\e") != std::string::npos) r.replace(r.find("\\e"), 2, "");
        // The connection matches on text, so a single letter serves as the statement.
        c.Rows("q", "S,N,T", rows);
        Recorded r(c);
        TvtMetadataObjectFetcherFromQuery f(&r.Context);
        f.SQL = "q";
        f.SchemaFieldName = "S";
        f.NameFieldName = "N";
        f.TypeFieldName = "T";
        k.setup(f);
        f.FetchObjects(*r.Container, nullptr, nullptr);
        EXPECT_EQ(Objects(*r.Container, true), k.expected) << k.name;
    }
}

TEST(CatalogFetchers, FilterBecomesTheConditionOrZeroEqualsZero) {
    const std::string sql = std::string("select S, N from x where ") + kvtTablesFilterPlaceholder;
    {
        // Without a filter the placeholder turns into (0=0). The statement stays valid and both
        // rows come back, including the one with schema tmp1.
        Conv c;
        c.Rows("select S, N from x where (0=0)", "S,N", {"tmp1|a", "dbo|b"});
        Recorded r(c);
        TvtMetadataObjectFetcherFromQuery f(&r.Context);
        f.SQL = sql;
        f.SchemaFieldName = "S";
        f.NameFieldName = "N";
        f.DefaultObjectClass = mokTable;
        f.FetchObjects(*r.Container, nullptr, nullptr);
        EXPECT_EQ(r.Container->GetCount(), 2);
    }
    TvtMetadataFilter filter;
    auto& rule = filter.Add();
    rule.SchemaMask = "tmp%";
    rule.Exclude = true;
    Conv c;
    // The server answers a row the filter rejects too: it is still dropped.
    c.Rows("select S, N from x where (S not like 'tmp%')", "S,N", {"tmp1|a", "dbo|b"});
    Recorded r(c);
    TvtMetadataObjectFetcherFromQuery f(&r.Context);
    f.SQL = sql;
    // The filter is handed over twice: here, before Prepare, where it becomes the SQL condition on
    // column S, and again as an argument of FetchObjects, where the rows that came back are held
    // against it.
    f.Filter = &filter;
    f.SchemaFieldName = "S";
    f.NameFieldName = "N";
    f.DefaultObjectClass = mokTable;
    f.Prepare();
    f.FetchObjects(*r.Container, &filter, nullptr);
    EXPECT_EQ(Objects(*r.Container), (Set{"table|dbo|b"}));
}

TEST(CatalogFetchers, RelationLayoutsAndDuplicates) {
    // One record per pair: ordinals 1, 2, 1 give two relations; a relation
    // whose key object is absent is skipped with its pairs; the same relation
    // twice leaves the newer one.
    Conv c;
    // Followed row by row: p to c starts with (a,x) and gains (b,y); p to d starts with (a,z); the
    // two rows of gone are passed over, and the second must not end up as another pair of p to d;
    // the last row repeats p to d and replaces it. Two relations are left.
    c.Rows("r", "K,KF,C,CF,O:int",
           {"p|a|c|x|1", "p|b|c|y|2", "p|a|d|z|1", "gone|a|c|x|1", "gone|b|c|y|2", "p|a|d|z|1"});
    Recorded r(c);
    TvtMetadataObject* p = r.Add("", "", "p");
    TvtMetadataRelationsFetcherFromQuery f(&r.Context);
    f.SQL = "r";
    f.KeyNameFieldName = "K";
    f.KeyFieldFieldName = "KF";
    f.ChildNameFieldName = "C";
    f.ChildFieldFieldName = "CF";
    f.OrdinalFieldName = "O";
    f.FetchRelations(*r.Container, nullptr, nullptr);
    EXPECT_EQ(Relations(*r.Container), (std::multiset<std::string>{".p(a;b) <- .c(x;y)", ".p(a) <- .d(z)"}));
    EXPECT_EQ(p->GetRelations().GetCount(), 2);

    // One record per relation with ";" lists; uneven lists pair as far as both go.
    Conv d;
    // In the first row b is trimmed, a pairs with x and b with y, and c has no partner and falls
    // away. The second row has null lists and still gives a relation, one without columns, which
    // is distinct from the first.
    d.Rows("r2", "K,KF,C,CF", {"p|a; b ;c|c|x;y", "p|\\N|c|\\N"});
    Recorded r2(d);
    r2.Add("", "", "p");
    TvtMetadataRelationsFetcherFromQuery g(&r2.Context);
    g.SQL = "r2";
    g.KeyNameFieldName = "K";
    g.KeyFieldFieldName = "KF";
    g.ChildNameFieldName = "C";
    g.ChildFieldFieldName = "CF";
    // Setting a separator selects the layout with one record for a whole relation; no ordinal
    // column is named with it.
    g.FieldListSeparator = ";";
    g.FetchRelations(*r2.Container, nullptr, nullptr);
    EXPECT_EQ(Relations(*r2.Container), (std::multiset<std::string>{".p(a;b) <- .c(x;y)", ".p() <- .c()"}));

    // A required column that is missing: the data set's field-not-found error.
    Recorded r3(Conv().Rows("r3", "K,KF,C"));
    TvtMetadataRelationsFetcherFromQuery h(&r3.Context);
    h.SQL = "r3";
    h.KeyNameFieldName = "K";
    h.KeyFieldFieldName = "KF";
    h.ChildNameFieldName = "C";
    h.ChildFieldFieldName = "CF";
    EXPECT_THROW(h.Prepare(), std::exception);
}

TEST(CatalogFetchers, ColumnsFetcher) {
    Conv c;
    // The rows cover three rules: "varchar(50)" loses its bracket and becomes varchar, a null size
    // is allowed, and the name ID comes twice to show what a repeated column does to the field
    // already in the list.
    c.Rows("cols", "COLUMN_NAME,DATA_TYPE,CHAR_LENGTH:int,NULLABLE,PK:int,COMMENTS",
           {"ID|number(10)|\\N|N|1|the key", "NAME|varchar(50)|50|Y|\\N|\\N", "ID|integer|4|N|1|other"});
    Recorded r(c);
    TvtMetadataFieldsList list(nullptr, &r.Context);
    TvtMetadataFieldsFetcherFromQuery f(&r.Context);
    f.SQL = "cols";
    f.NameFieldName = "COLUMN_NAME";
    f.TypeNameFieldName = "DATA_TYPE";
    f.SizeFieldName = "CHAR_LENGTH";
    f.NullableFieldName = "NULLABLE";
    // Y counts as nullable, so the N of ID gives false and the Y of NAME gives true.
    f.NullableTrueValues = "Y";
    f.PrimaryKeyFieldName = "PK";
    // The key flag is described by its false value. Null means no key, so NAME is none, and the 1
    // of ID is not null and therefore counts as true.
    f.PrimaryKeyFalseValues = TvtVariant::Null();
    f.LongDescriptionFieldName = "COMMENTS";
    f.FetchFields(list);
    ASSERT_EQ(list.GetCount(), 2);  // the second ID updates the first
    EXPECT_TRUE(list.Loaded);
    const TvtMetadataField* id = list.GetField(0);
    EXPECT_EQ(id->FieldTypeName, "integer");
    EXPECT_EQ(id->Size, 4);
    EXPECT_FALSE(id->Nullable);
    EXPECT_TRUE(id->PrimaryKey);
    EXPECT_EQ(id->LongDescription, "the key");  // kept: only an empty one is filled
    const TvtMetadataField* name = list.GetField(1);
    EXPECT_EQ(name->FieldTypeName, "varchar");
    EXPECT_TRUE(name->Nullable);
    EXPECT_FALSE(name->PrimaryKey);

    // A result without the name column is an error, in contrast to the missing schema column among
    // the object rules.
    Recorded missing(Conv().Rows("cols", "X"));
    TvtMetadataFieldsFetcherFromQuery g(&missing.Context);
    g.SQL = "cols";
    g.NameFieldName = "COLUMN_NAME";
    EXPECT_THROW(g.FetchFields(list), std::exception);
}

TEST(CatalogFetchers, VariantInValues) {
    // A value matches when it equals one entry, with regard to case. An empty array and an
    // unassigned value match nothing.
    const TvtVariant list = TvtVariant::Array({"TABLE", "BASE TABLE"});
    EXPECT_TRUE(VariantInValues("TABLE", list));
    EXPECT_FALSE(VariantInValues("table", list));
    EXPECT_FALSE(VariantInValues("VIEW", list));
    EXPECT_FALSE(VariantInValues("TABLE", TvtVariant::Array({})));
    EXPECT_FALSE(VariantInValues("TABLE", TvtVariant()));
    // Null is a value of its own here: it matches a null entry but no text. The column fetcher's
    // false value for the key flag depends on this.
    EXPECT_TRUE(VariantInValues(TvtVariant::Null(), TvtVariant::Null()));
    EXPECT_FALSE(VariantInValues(TvtVariant::Null(), "x"));
    // Drivers may deliver a flag as number or as text, so numbers and their written form are
    // equal, and so are 1.0 and 1.
    EXPECT_TRUE(VariantInValues(1, "1"));
    EXPECT_TRUE(VariantInValues(TvtVariant(TDbValue::FromFloat(1.0)), 1));
}

TEST(CatalogFetchers, ProviderWithoutConnectionAndFailingQueries) {
    TvtOdbcMetadataProvider provider;  // no connection: no SQL can run
    EXPECT_FALSE(provider.CanExecSQL());
    EXPECT_EQ(MSSQLIsSupportConnectedServer(&provider), kvtServerNoSQL);
    TvtBaseSQLContext context;
    // The context does have a provider, unlike in the SQL Server case without one. The answers
    // must be the same when the provider exists but cannot run SQL.
    context.SetMetadataProvider(&provider);
    TvtMetadataContainer container(&context);
    EXPECT_FALSE(SQLiteLoadMetadataObjects(context, container, nullptr, nullptr));
    EXPECT_FALSE(context.CanSelectFrom("t"));

    Recorded r(Conv().Error("select bad"));
    try {
        r.Provider.OpenQuery("select bad");
        FAIL();
    } catch (const EvtQueryBuilderError& e) {
        // Tests the beginning of the message alone: the fixed words and the failed statement,
        // parted by carriage returns. What follows is the server's own text and is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Error executing query:\rselect bad\rMessage:\r", 0), 0u) << e.what();
    }
}

TEST(CatalogFetchers, QueryClassWithoutSQLProvider) {
    // A context without any provider. The fetcher must say so by an exception from Prepare and not
    // run into a null pointer.
    TvtBaseSQLContext context;
    TvtMetadataObjectFetcherFromQuery f(&context);
    f.SQL = "q";
    try {
        f.Prepare();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Executing SQL queries is not supported by this metadata provider.");
    }
}

}  // namespace

// ======================================================================
// Bad input from the server or the caller: the next form, false, nil or
// the default; never a crash, never SQL changed by a name.

namespace {

// The full column list of the SQL Server relation query. A case that wants a column missing gives
// its own list instead.
const std::string kRelCols = "PK_TABLE_DATABASE,PK_SCHEMA_NAME,PK_TABLE_NAME,PK_FIELD_NAME,FK_TABLE_DATABASE,"
                             "FK_SCHEMA_NAME,FK_TABLE_NAME,FK_FIELD_NAME,ORDINAL:int,RELATION_NAME";

// Supplies the exchanges that come before the relation query, so that a case states just its
// columns and rows. The builder gets an empty prefix because Sales is the current database.
Conv MSSQLRelationsConv(const std::string& columns, const std::vector<std::string>& rows) {
    Conv c;
    c.Selectable("INFORMATION_SCHEMA.TABLES").Rows(kMSSQLCatalog, "CATALOG_NAME", {"Sales"});
    c.Selectable("INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS").Selectable("INFORMATION_SCHEMA.KEY_COLUMN_USAGE");
    c.Rows(MSSQLRelationsSQL(""), columns, rows);
    return c;
}

}  // namespace

TEST(CatalogBadInput, RelationRowsTheFetcherCannotUse) {
    struct Case {
        const char* name;
        std::string columns;
        std::vector<std::string> rows;
        // What the routine returns. It is false for the missing required column alone; rows that
        // cannot be used, or no rows at all, still count as handled.
        bool handled;
        std::multiset<std::string> expected;
    };
    // In the second case three of four rows lack a table name, as null or as empty text, and one
    // relation remains. In the third both ordinals are null: the two rows are expected as two
    // relations of one column, although they carry the same constraint name.
    const std::vector<Case> cases{
        {"a required column is missing", "PK_TABLE_NAME,PK_FIELD_NAME,FK_TABLE_NAME", {"P|Id|C"}, false, {}},
        {"null and empty names are skipped with their pairs",
         kRelCols,
         {"Sales|dbo|\\N|Id|Sales|dbo|C|PId|1|fk0", "Sales|dbo|P|Id|Sales|dbo|\\N|PId|1|fk1",
          "Sales|dbo|P|Id|Sales|dbo||PId|1|fk2", "Sales|dbo|P|Id|Sales|dbo|C|PId|1|fk3"},
         true,
         {"dbo.P(Id) <- dbo.C(PId)"}},
        {"a null ordinal starts no relation of its own",
         kRelCols,
         {"Sales|dbo|P|Id|Sales|dbo|C|A|\\N|fk", "Sales|dbo|P|Id2|Sales|dbo|C|B|\\N|fk"},
         true,
         {"dbo.P(Id) <- dbo.C(A)", "dbo.P(Id2) <- dbo.C(B)"}},
        {"no rows", kRelCols, {}, true, {}},
    };
    for (const Case& k : cases) {
        Recorded r(MSSQLRelationsConv(k.columns, k.rows));
        r.Dialect.DefaultDatabase = MSSQLGetDefaultDatabaseName;
        // The key table P alone is added. The child C stays absent, and its relations are kept all
        // the same, since only the referenced object has to exist.
        r.Add("Sales", "dbo", "P");
        EXPECT_EQ(MSSQLLoadMetadataRelations(r.Context, *r.Container, nullptr, nullptr), k.handled) << k.name;
        EXPECT_EQ(Relations(*r.Container), k.expected) << k.name;
    }
}

TEST(CatalogBadInput, RefusedCatalogViewsAndFailedQueries) {
    {
        Conv c;
        c.Selectable("INFORMATION_SCHEMA.TABLES").Rows(kMSSQLCatalog, "CATALOG_NAME", {"Sales"});
        // The second of the two views is refused, so the routine must give up before it sends the
        // relation query, for which there is no exchange.
        c.NotSelectable("INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS");
        Recorded r(c);
        r.Dialect.DefaultDatabase = MSSQLGetDefaultDatabaseName;
        EXPECT_FALSE(MSSQLLoadMetadataRelations(r.Context, *r.Container, nullptr, nullptr));
    }
    {
        // Both procedure forms fail and INFORMATION_SCHEMA is refused: false.
        Conv c;
        c.Selectable("INFORMATION_SCHEMA.TABLES").Rows(kMSSQLCatalog, "CATALOG_NAME", {"Sales"});
        c.Error("exec dbo.sp_tables").Error("dbo.sp_tables").NotSelectable("INFORMATION_SCHEMA.TABLES");
        Recorded r(c);
        EXPECT_FALSE(MSSQLLoadMetadataObjects(r.Context, *r.Container, nullptr, nullptr));
        EXPECT_EQ(r.Container->GetCount(), 0);
    }
    {
        // A failing default-database query: nil, and no prefix is built from it.
        Conv c;
        // One conversation serves four products. The probe is refused by name; the texts that
        // MySQL and PostgreSQL send are unknown to the connection, which refuses them too, so each
        // routine meets a failed query.
        c.NotSelectable("INFORMATION_SCHEMA.TABLES");
        Recorded r(c);
        EXPECT_FALSE(MSSQLGetDefaultDatabaseName(r.Context));
        EXPECT_FALSE(SQL92GetDefaultDatabaseName(r.Context));
        EXPECT_FALSE(MySQLGetDefaultDatabaseName(r.Context));
        EXPECT_FALSE(PostgreSQLGetDefaultDatabaseName(r.Context));
    }
    {
        // PostgreSQL without information_schema's key views: false.
        Conv c;
        c.NotSelectable("INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS");
        Recorded r(c);
        EXPECT_FALSE(PostgreSQLLoadMetadataRelations(r.Context, *r.Container, nullptr, nullptr));
    }
    {
        // A server version without digits reads as 30000; an empty one too.
        for (const char* v : {"unknown", "\\N"}) {
            // The null shows that a version query which succeeds without a usable text is treated
            // like a text without digits.
            Recorded r(Conv().Rows("select version()", "v", {v}));
            EXPECT_EQ(MySQLGetServerVersion(&r.Provider), 30000) << v;
        }
    }
}

TEST(CatalogBadInput, DatabaseNamesAreWrittenAsNamesOrLiteralsOnly) {
    // Quotes, brackets and "%" in database names: quoted identifiers in the
    // prefix, doubled quotes in literals.
    struct Case {
        std::string name, prefix, literal;
    };
    // The two spellings double different signs: Sa"les is changed in the prefix and not in the
    // literal, and x'; drop table t; -- the other way round. The percent sign stays single in
    // both, because the condition compares with "=" and not with LIKE.
    const std::vector<Case> cases{{"Arc]hive", "\"Arc]hive\".", "'Arc]hive'"},
                                  {"Sa\"les", "\"Sa\"\"les\".", "'Sa\"les'"},
                                  {"x'; drop table t; --", "\"x'; drop table t; --\".", "'x''; drop table t; --'"},
                                  {"50%", "\"50%\".", "'50%'"}};
    for (const Case& k : cases) {
        Conv c;
        c.Selectable("information_schema.tables");
        c.Rows("select distinct cast(table_catalog as varchar(255)) as CATALOG_NAME from information_schema.tables",
               "CATALOG_NAME", {"shop"});
        // The prefix and the literal are part of the text the connection compares. A name written
        // in any other way would be refused, and the load would end without its one table.
        c.Rows("select cast(table_schema as varchar(255)) as TABLE_SCHEMA, cast(table_name as varchar(255)) as "
               "TABLE_NAME, cast(table_type as varchar(255)) as TABLE_TYPE from " +
                   k.prefix + "information_schema.tables where TABLE_CATALOG=" + k.literal,
               "TABLE_SCHEMA,TABLE_NAME,TABLE_TYPE", {"s|t|BASE TABLE"});
        c.NotSelectable("information_schema.views");
        Recorded r(c);
        EXPECT_TRUE(SQL92LoadMetadataObjects(r.Context, *r.Container, nullptr, r.Name(k.name).get())) << k.name;
        EXPECT_EQ(r.Container->GetCount(), 1) << k.name;
    }
}
