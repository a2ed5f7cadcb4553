// MariaDB decides (a private mariadbd on a Unix socket, started once for the
// program; the cases skip without it): which corpus texts and sys-schema
// views it prepares (PREPARE through our ODBC layer), that it prepares our
// text of each of them too, and that our statements return the same rows as
// the originals over the fixture; that the keywords neither server reserves
// are names to it as to us; the catalog through [MariaDB Unicode] and
// the real ODBC metadata provider: SHOW COLUMNS and the version read at an
// object load.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "MYSQLTestKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"
#include "support/LiveServers.h"
#include "support/TestSupport.h"

namespace {

using namespace mysqltestkit;

class MYSQLLive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        liveservers::Server& m = liveservers::MariaDB();
        if (!m.Available) return;
        m.Client("CREATE DATABASE corpus CHARACTER SET utf8mb4");
        m.Client(testsupport::ReadFile(CorpusDir() + "/fixture.sql"), "corpus");
    }
    void SetUp() override {
        liveservers::Server& m = liveservers::MariaDB();
        if (!m.Available) GTEST_SKIP() << m.Reason;
    }
};

// PREPARE on a connection of our ODBC layer: whether the server reads the
// text (it checks names and types too, but runs nothing).
class Preparer {
public:
    explicit Preparer(const std::string& database) {
        db_.SetOdbcConnectionString(liveservers::MariaDB().ConnectionString(database));
        db_.Open();
    }
    bool Prepares(const std::string& sql) {
        std::string literal = "'";
        for (char ch : sql) {
            if (ch == '\\' || ch == '\'') literal += '\\';
            literal += ch;
        }
        try {
            db_.Execute("PREPARE s FROM " + literal + "'");
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    TOdbcConnection db_;
};

// A corpus entry as a statement over the fixture: an expression as a select
// item and a condition as the WHERE of its table t.
std::string OverFixture(TvtParseEntry entry, const std::string& text) {
    switch (entry) {
        case TvtParseEntry::Expression: return "SELECT " + text + " FROM t";
        case TvtParseEntry::Condition: return "SELECT 1 FROM t WHERE " + text;
        default: return text;
    }
}

std::set<std::string> Reviewed(const std::string& list) {
    std::set<std::string> out;
    for (const std::string& line : ReadReviewedList(list)) out.insert(line.substr(0, line.find("\t#")));
    return out;
}

std::string Joined(const std::set<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += n + "\n";
    return s;
}

// Every corpus entry and sys-schema view MariaDB prepares is read or refused
// as reviewed (the corpus checks), and MariaDB prepares our texts of those
// read (fast, formatted and piped); the originals MariaDB refuses are
// mariadb.refused's.
TEST_F(MYSQLLive, MariaDBPreparesOurTextsWhereItPreparesTheOriginals) {
    TvtMYSQLSyntaxProvider provider;
    Preparer corpus("corpus");
    std::set<std::string> refused;
    std::map<std::string, bool> prepared;
    for (const TvtCorpusFile& f : Corpus().Files)
        for (const TvtCorpusEntry& e : ReadCorpus(CorpusDir() + "/" + f.Name + ".sql")) {
            const std::string name = f.Name + " " + std::to_string(e.Number);
            prepared[name] = corpus.Prepares(OverFixture(f.Entry, e.Text));
            if (!prepared[name]) refused.insert(name);
        }
    for (const TvtReadText& t : CheckCorpus(provider, Corpus())) {
        if (!prepared[t.Name]) continue;
        for (const std::string* ours : {&t.Fast, &t.Formatted, &t.Piped})
            EXPECT_TRUE(corpus.Prepares(OverFixture(t.Entry, *ours))) << t.Name << ": " << *ours;
    }

    const std::vector<TvtSysView> views = SysSchemaViews();
    Preparer sys("sys");
    std::map<std::string, bool> viewPrepared;
    for (const TvtSysView& v : views) {
        viewPrepared["sys " + v.Name] = sys.Prepares(v.Body);
        if (!viewPrepared["sys " + v.Name]) refused.insert("sys " + v.Name);
    }
    if (!views.empty())
        for (const TvtReadText& t : CheckSysSchemaViews(provider, views)) {
            if (!viewPrepared[t.Name]) continue;
            for (const std::string* ours : {&t.Fast, &t.Formatted, &t.Piped})
                EXPECT_TRUE(sys.Prepares(*ours)) << t.Name << ": " << *ours;
        }
    EXPECT_EQ(Joined(refused), Joined(Reviewed(CorpusDir() + "/mariadb.refused")))
        << "the originals MariaDB refuses (" << CorpusDir() << "/mariadb.refused)";
}

// The mariadb client over the corpus's database; statements that write a
// file on the server are not run.
TvtClientRows MariaDBCorpusRows() {
    const auto client = [](const std::string& sql) {
        std::string upper = sql;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        if (upper.find("OUTFILE") != std::string::npos || upper.find("DUMPFILE") != std::string::npos)
            throw Exception("not run: it writes a file on the server");
        return liveservers::MariaDB().Client(sql, "corpus");
    };
    return TvtClientRows("mariadb", client, 0);
}

// Our statements return the rows of the originals over the fixture, NULLs,
// duplicates, quotes and backslashes included.
TEST_F(MYSQLLive, OurStatementsReturnTheSameRows) {
    TvtMYSQLSyntaxProvider provider;
    TvtClientRows mariadb = MariaDBCorpusRows();
    CheckCorpusRows(Corpus(), CheckCorpus(provider, Corpus()), mariadb);
}

// The query builder component's texts of the corpus's statements, as loaded
// and after an edit, return the rows of the originals.
TEST_F(MYSQLLive, TheComponentsTextsReturnTheSameRows) {
    TvtMYSQLSyntaxProvider provider;
    TvtClientRows mariadb = MariaDBCorpusRows();
    CheckCorpusComponentRows(Corpus(), CheckCorpusComponent(provider, Corpus()), mariadb);
}

// And the texts the designer's edits write of them.
TEST_F(MYSQLLive, TheDesignersEditsReturnTheSameRows) {
    TvtMYSQLSyntaxProvider provider;
    TvtClientRows mariadb = MariaDBCorpusRows();
    CheckCorpusEditRows(Corpus(), CheckCorpusEdits(provider, Corpus()), mariadb);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on the server.
TEST_F(MYSQLLive, SequencesOfGesturesGiveTheRowsMeant) {
    TvtMYSQLSyntaxProvider provider;
    TvtClientRows mariadb = MariaDBCorpusRows();
    // Half the sequences of the other servers: mariadb runs one client a query.
    CheckCorpusSequences(provider, Corpus(), &mariadb, 3);
}

// Joins whose meaning depends on their order, bare conditions, a union's
// ORDER BY over a derived table and the ORDER BY and LIMIT of bracketed
// parts, through the component.
TEST_F(MYSQLLive, TheComponentKeepsJoinsConditionsAndOrdersAsRead) {
    liveservers::Server& m = liveservers::MariaDB();
    m.Client("CREATE DATABASE component");
    m.Client("CREATE TABLE ct (a int, x int, flag int, name varchar(10));"
             "INSERT INTO ct VALUES (1, 1, 1, 'ab'), (2, 2, 2, 'ba'), (3, 3, 0, 'cc');"
             "CREATE TABLE cu (y int); INSERT INTO cu VALUES (1), (2);"
             "CREATE TABLE cv (x int, y int); INSERT INTO cv VALUES (1, 1);"
             "CREATE TABLE c1 (id int); INSERT INTO c1 VALUES (1), (2), (3), (4), (5);"
             "CREATE TABLE c2 (id int); INSERT INTO c2 VALUES (3), (4), (6), (7);",
             "component");
    TvtMYSQLSyntaxProvider provider;
    TvtClientRows mariadb(
        "mariadb", [](const std::string& sql) { return liveservers::MariaDB().Client(sql, "component"); }, 0);
    CheckComponentRows(provider,
                       {"SELECT ct.a, cu.y, cv.x FROM ct CROSS JOIN cu LEFT JOIN cv ON cv.x = ct.x AND cv.y = cu.y",
                        "SELECT ct.a, cv.x FROM ct CROSS JOIN cu RIGHT JOIN cv ON cv.x = ct.x",
                        "SELECT a FROM ct WHERE flag", "SELECT a FROM ct WHERE INSTR(name, 'a')",
                        "SELECT a FROM ct WHERE NOT flag", "SELECT a FROM ct WHERE flag OR a = 3",
                        "SELECT id FROM c1 UNION SELECT id FROM (SELECT id FROM c2) x ORDER BY id",
                        "(SELECT id FROM c1 ORDER BY id DESC LIMIT 2) UNION (SELECT id FROM c2 ORDER BY id LIMIT 2)"},
                       mariadb);
}

// MariaDB reads the keywords neither server reserves as names where the
// dialect reads them so: it prepares each statement that holds one as an
// alias, a column or a qualifier, and our text of it.
TEST_F(MYSQLLive, MariaDBReadsTheUnreservedKeywordsAsNames) {
    Preparer preparer("corpus");
    TvtMYSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    for (const std::string& word : UnreservedKeywords())
        for (const std::string& text : NameForms(word)) {
            EXPECT_TRUE(preparer.Prepares(text)) << text;
            const std::string ours = BuildNodeSQL(*context.ParseSelectStatement(text), context.SQLBuilderServer());
            EXPECT_TRUE(preparer.Prepares(ours)) << ours;
        }
}

struct Session {
    TOdbcConnection Db;
    TvtOdbcMetadataProvider Metadata{&Db};
    TvtMYSQLSyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    Session() {
        Db.SetOdbcConnectionString(liveservers::MariaDB().ConnectionString("corpus"));
        Db.Open();
        Context.SetSyntaxProvider(&Dialect);
        Context.SetMetadataProvider(&Metadata);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~Session() { Container.reset(); }
};


// The same from information_schema through the mariadb client.
std::vector<std::string> ServerFields(const std::string& table) {
    std::vector<std::string> out;
    std::istringstream rows(liveservers::MariaDB().Client(
        "SELECT column_name, data_type, column_key, is_nullable FROM information_schema.columns WHERE "
        "table_schema = 'corpus' AND table_name = '" + table + "' ORDER BY ordinal_position"));
    std::string row;
    while (std::getline(rows, row)) {
        std::vector<std::string> cells;
        std::istringstream line(row);
        std::string cell;
        while (std::getline(line, cell, '\t')) cells.push_back(cell);
        cells.resize(4);
        out.push_back(cells[0] + " " + cells[1] + (cells[2] == "PRI" ? " pk" : "") + (cells[3] == "YES" ? " null" : ""));
    }
    return out;
}

// The fields of the fixture's tables come from SHOW COLUMNS as the server
// describes them, also for a table named without its database; the version
// read from the server lands in the provider with one notification.
TEST_F(MYSQLLive, CatalogThroughTheOdbcMetadataProvider) {
    Session s;
    int notified = 0;
    s.Dialect.ChangeEvent().AddHandler({[](void* d, void*) { ++*static_cast<int*>(d); }, &notified});
    s.Dialect.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
    EXPECT_EQ(s.Dialect.GetServerVersionNumber(), ParseMySQLVersion(liveservers::MariaDB().Client("select version()")));
    EXPECT_EQ(notified, 1);
    s.Dialect.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
    EXPECT_EQ(notified, 1);

    std::set<std::string> names;
    for (int i = 0; i < s.Container->GetCount(); ++i) {
        TvtMetadataObject& o = *s.Container->GetObject(i);
        names.insert(o.GetXMLTag() + " " + o.GetName().GetText());
        if (o.GetXMLTag() != "table") continue;
        o.LoadObjectMetadata();
        EXPECT_EQ(FieldLines(o), ServerFields(o.GetName().GetText())) << o.GetName().GetText();
    }
    EXPECT_EQ(names, (std::set<std::string>{"table customers", "table order items", "table orders", "table t",
                                            "view big_orders"}));

    // Without a database part: the current database.
    auto bare = std::make_unique<TvtMetadataTable>(s.Container.get(), &s.Context);
    bare->SetName(TastTokenIdentifier::CreateWith(&s.Context, false, "customers").get());
    s.Dialect.LoadFieldsFromCatalog(s.Context, *bare);
    EXPECT_EQ(FieldLines(*bare), (std::vector<std::string>{"id int pk", "name varchar", "city varchar null",
                                                       "note text null"}));
}

}  // namespace
