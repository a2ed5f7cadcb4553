// A value typed into a criteria cell of the query designer is a value of
// the row's column type, written as the dialect's literal of that type, in
// every dialect that reads the form, with a catalog that carries the column
// types as the query dialog passes them: a date after an operator or in a
// BETWEEN is a date (not arithmetic), digits for a text column are a text, a
// text for a national-character column is a national text; what is no value
// of the type (a decimal comma, a name that binds to no column of the query)
// is refused in the cell with the reason, and the query stays as it was.
// Where PostgreSQL 15, MariaDB, Firebird 3 and SQLite run, each written text
// returns the rows of the query the user meant.

#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <optional>

#include "interbase/FirebirdRows.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/EveryDialect.h"
#include "support/LiveServers.h"

namespace {

// The tables with their columns' types: the data type the catalog maps the
// column to, the server's name of the type and the type the live servers
// create.
struct TColumn {
    const char* Name;
    TFieldType Type;
    const char* TypeName;
    const char* Created;
};
struct TTable {
    const char* Name;
    std::vector<TColumn> Columns;
};
const TTable kTables[] = {
    {"customers",
     {{"customer_id", ftInteger, "int", "INTEGER"},
      {"name", ftWideString, "nvarchar", "VARCHAR(20)"},
      {"city", ftString, "varchar", "VARCHAR(20)"},
      {"credit_limit", ftBCD, "numeric", "NUMERIC(10,2)"}}},
    {"orders",
     {{"order_id", ftInteger, "int", "INTEGER"},
      {"customer_id", ftInteger, "int", "INTEGER"},
      {"order_date", ftDate, "date", "DATE"},
      {"status", ftString, "varchar", "VARCHAR(10)"},
      {"total", ftBCD, "numeric", "NUMERIC(10,2)"}}},
    {"order_items",
     {{"order_id", ftInteger, "int", "INTEGER"},
      {"product_id", ftInteger, "int", "INTEGER"},
      {"qty", ftInteger, "int", "INTEGER"}}},
};

struct TDesigner {
    std::unique_ptr<TvtBaseSyntaxProvider> Provider;
    TvtQueryBuilder Qb;

    explicit TDesigner(const std::string& dialect) : Provider(MakeDialect(dialect)) {
        Qb.SetSyntaxProvider(Provider.get());
        TvtBaseSQLContext& c = Qb.GetSQLContext();
        for (const TTable& t : kTables) {
            auto o = std::make_unique<TvtMetadataTable>(&Qb.GetMetadataContainer(), &c);
            o->SetName(TastTokenIdentifier::CreateWith(&c, true, Stored(t.Name)).get());
            for (const TColumn& column : t.Columns) {
                TvtMetadataField* f =
                    o->GetFields().AddFieldFromToken(*TastTokenIdentifier::CreateWith(&c, true, Stored(column.Name)));
                f->FieldType = column.Type;
                f->FieldTypeName = column.TypeName;
            }
            o->GetFields().Loaded = true;
            Qb.GetMetadataContainer().AddObject(std::move(o));
        }
    }
    std::string Stored(std::string name) const {
        const TvtIdentCaseSensitivity folding = Provider->GetServerNameFolding();
        for (char& ch : name) {
            if (folding == icsSensitiveUpperCase) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (folding == icsSensitiveLowerCase) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        return name;
    }
    TvtSelectItem& Row(int row) { return *Qb.GetQuery().GetUnionSubQueries().at(0)->GetSelectList()->GetItem(row); }
};

// "{date 2024-01-01}" and "{ntext 名前}" as the dialect writes those literals.
std::string Literals(const TvtBaseSyntaxProvider& provider, std::string text) {
    for (size_t at; (at = text.find('{')) != std::string::npos;) {
        const size_t blank = text.find(' ', at), close = text.find('}', at);
        const std::string kind = text.substr(at + 1, blank - at - 1), value = text.substr(blank + 1, close - blank - 1);
        const TvtValueLiteral k = kind == "date" ? TvtValueLiteral::Date : TvtValueLiteral::NationalText;
        text.replace(at, close + 1 - at, provider.GetValueLiteral(k, value));
    }
    return text;
}

// A statement, the text typed into criteria cell 0 of a row, and the text the
// design then writes ("{date ...}" and "{ntext ...}" in the dialect's
// literal); or, with Refusal, a part of the message the cell is refused with.
// Meant: the query the user meant as the live servers read it (empty: Want).
struct TCase {
    std::string Name;
    std::string Text;
    int Row;
    std::string Typed;
    std::string Want;
    std::string Refusal{};
    std::string Meant{};
};

const char* const kOrders = "SELECT order_id, order_date, status, total FROM orders";
const char* const kWritten = "Select orders.order_id, orders.order_date, orders.status, orders.total From orders";

const std::vector<TCase> kTyped = {
    {"a date after an operator", kOrders, 1, ">= 2024-01-01",
     std::string(kWritten) + " Where orders.order_date >= {date 2024-01-01}", "",
     std::string(kOrders) + " WHERE order_date >= '2024-01-01'"},
    {"a date alone", kOrders, 1, "2024-1-6", std::string(kWritten) + " Where orders.order_date = {date 2024-01-06}",
     "", std::string(kOrders) + " WHERE order_date = '2024-01-06'"},
    {"dates of a BETWEEN", kOrders, 1, "Between 2024-12-01 And 2024-12-31",
     std::string(kWritten) + " Where orders.order_date Between {date 2024-12-01} And {date 2024-12-31}", "",
     std::string(kOrders) + " WHERE order_date BETWEEN '2024-12-01' AND '2024-12-31'"},
    {"dates of an IN list", kOrders, 1, "In (2024-01-06, 2024-12-31)",
     std::string(kWritten) + " Where orders.order_date In ({date 2024-01-06}, {date 2024-12-31})", "",
     std::string(kOrders) + " WHERE order_date IN ('2024-01-06', '2024-12-31')"},
    {"a date the user quoted", kOrders, 1, ">= '2024-01-01'",
     std::string(kWritten) + " Where orders.order_date >= '2024-01-01'"},
    {"digits for a text column", kOrders, 2, "> 00500", std::string(kWritten) + " Where orders.status > '00500'", "",
     std::string(kOrders) + " WHERE status > '00500'"},
    {"a word for a text column", kOrders, 2, "< open", std::string(kWritten) + " Where orders.status < 'open'", "",
     std::string(kOrders) + " WHERE status < 'open'"},
    {"arithmetic for a number column", kOrders, 3, "> 5 + 3", std::string(kWritten) + " Where orders.total > 5 + 3"},
    {"a column for a number column", kOrders, 3, "> order_id",
     std::string(kWritten) + " Where orders.total > orders.order_id"},
    {"a national text", "SELECT customer_id, name FROM customers", 1, "名前",
     "Select customers.customer_id, customers.name From customers Where customers.name = {ntext 名前}"},
    {"a national text after an operator", "SELECT customer_id, name FROM customers", 1, "<> Zoë",
     "Select customers.customer_id, customers.name From customers Where customers.name <> {ntext Zoë}"},
    // The row a sort by a column no other row outputs made.
    {"the row of a sort", "SELECT order_id FROM orders ORDER BY order_date", 1, ">= 2024-01-01",
     "Select orders.order_id From orders Where orders.order_date >= {date 2024-01-01} Order By orders.order_date", "",
     "SELECT order_id FROM orders WHERE order_date >= '2024-01-01' ORDER BY order_date"},
    // No value of the type.
    {"a decimal comma", kOrders, 3, "> 1,5", "", "\"1,5\" is not a number"},
    {"a day that does not exist", kOrders, 1, "< 2023-02-29", "", "is not a date"},
    {"another row's alias", "SELECT order_id, total AS amount, total FROM orders", 2, "< amount", "",
     "\"amount\" is not a number"},
    {"a misspelt column", kOrders, 3, "> totl", "", "\"totl\" is not a number"},
};

TEST(DesignerTypedValues, AValueTypedForAColumnIsAValueOfItsType) {
    for (const TCase& k : kTyped) {
        int dialects = 0;
        for (const char* dialect : kDialectClasses) {
            SCOPED_TRACE(k.Name + " in " + dialect + ": " + k.Typed);
            TDesigner d(dialect);
            if (!ReadsStatement(*d.Provider, k.Text)) continue;
            ++dialects;
            d.Qb.SetSQL(k.Text);
            ASSERT_FALSE(d.Qb.IsAsleep());
            const std::string loaded = d.Qb.GetSQL();
            std::string refusal;
            try {
                d.Row(k.Row).SetCriterionText(0, k.Typed);
            } catch (const Exception& e) {
                refusal = e.Message();
            }
            if (!k.Refusal.empty()) {
                EXPECT_NE(refusal.find(k.Refusal), std::string::npos) << "refused with: " << refusal;
                EXPECT_EQ(d.Qb.GetSQL(), loaded) << "a refused text left the query otherwise";
                continue;
            }
            EXPECT_EQ(refusal, "");
            const std::string written = d.Qb.GetSQL();
            EXPECT_EQ(SpelledAlike(written), SpelledAlike(Literals(*d.Provider, k.Want)));
            // The cell typed again as it shows keeps the query.
            d.Row(k.Row).SetCriterionText(0, d.Row(k.Row).GetCriterionText(0));
            EXPECT_EQ(d.Qb.GetSQL(), written) << "after the cell was typed again as shown";
        }
        EXPECT_GT(dialects, 0) << k.Name << ": no dialect reads it";
    }
}

// Under a German locale, where the C library reads "12,5" as a number, a
// decimal comma is no number in a cell either: a text where the type is not
// known.
TEST(DesignerTypedValues, ANumberIsReadAlikeUnderAGermanLocale) {
    const std::string was = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    TDesigner d("TvtMSSQLSyntaxProvider");
    d.Qb.SetSQL("SELECT order_id, total * 2 FROM orders");
    d.Row(1).SetCriterionText(0, "12,5");
    d.Row(1).SetCriterionText(1, "12.5");
    const std::string written = d.Qb.GetSQL();
    std::setlocale(LC_ALL, was.c_str());
    EXPECT_EQ(written, "Select orders.order_id, orders.total * 2 From orders Where orders.total * 2 = '12,5' Or "
                       "orders.total * 2 = 12.5");
}

// ---- the rows of live servers

const char* const kFixture =
    "CREATE TABLE customers (customer_id INTEGER, name VARCHAR(20), city VARCHAR(20), credit_limit NUMERIC(10,2));\n"
    "CREATE TABLE orders (order_id INTEGER, customer_id INTEGER, order_date DATE, status VARCHAR(10), "
    "total NUMERIC(10,2));\n"
    "CREATE TABLE order_items (order_id INTEGER, product_id INTEGER, qty INTEGER);\n"
    "INSERT INTO customers VALUES (1, 'Zoe', 'Berlin', 100);\n"
    "INSERT INTO customers VALUES (2, 'Al', 'Paris', 2000.5);\n"
    "INSERT INTO customers VALUES (3, 'Bea', 'Rome', 0);\n"
    "INSERT INTO orders VALUES (1, 1, '2023-05-01', '00400', 10);\n"
    "INSERT INTO orders VALUES (2, 1, '2023-12-31', '00600', 20);\n"
    "INSERT INTO orders VALUES (3, 2, '2024-01-01', 'open', 30);\n"
    "INSERT INTO orders VALUES (4, 2, '2024-01-06', 'shipped', 40);\n"
    "INSERT INTO orders VALUES (5, 3, '2024-06-15', '00500', 50);\n"
    "INSERT INTO orders VALUES (6, 3, '2024-12-01', 'open', 60);\n"
    "INSERT INTO orders VALUES (7, 1, '2024-12-31', '00700', 70);\n"
    "INSERT INTO orders VALUES (8, 2, '2023-01-06', 'closed', 80);\n"
    "INSERT INTO orders VALUES (9, 3, '2022-02-02', '00050', 90);\n"
    "INSERT INTO orders VALUES (10, 1, '2021-12-31', 'open', 100);\n"
    "INSERT INTO order_items VALUES (3, 7, 6);\n";

// Each written text returns the rows of the query the user meant; the
// server runs both.
void CheckRows(const std::string& dialect, TvtRowsRunner& runner) {
    if (!runner.Unavailable().empty()) GTEST_SKIP() << runner.Unavailable();
    std::vector<TvtRowsCase> cases;
    for (const TCase& k : kTyped) {
        if (k.Meant.empty()) continue;
        TDesigner d(dialect);
        d.Qb.SetSQL(k.Text);
        d.Row(k.Row).SetCriterionText(0, k.Typed);
        cases.push_back({k.Name, k.Meant, {d.Qb.GetSQL()}});
    }
    const std::vector<std::string> ran = CheckSameRows(runner, cases);
    for (const TvtRowsCase& c : cases)
        EXPECT_NE(std::find(ran.begin(), ran.end(), c.Name), ran.end()) << runner.Name() << " refuses " << c.Original;
}

TvtClientRows FixtureRows(const std::string& name, liveservers::Server& server, int headerLines) {
    if (server.Available) {
        server.Client("CREATE DATABASE typed");
        server.Client(kFixture, "typed");
    }
    return TvtClientRows(name,
                         [&server](const std::vector<std::string>& sqls) { return server.ClientEach(sqls, "typed"); },
                         headerLines, server.Available ? std::string() : server.Reason);
}

TEST(DesignerTypedValuesLive, PostgreSQL) {
    TvtClientRows psql = FixtureRows("postgresql", liveservers::PostgreSQL(), 1);
    CheckRows("TvtPGSQLSyntaxProvider", psql);
}

TEST(DesignerTypedValuesLive, MariaDB) {
    TvtClientRows mariadb = FixtureRows("mariadb", liveservers::MariaDB(), 0);
    CheckRows("TvtMYSQLSyntaxProvider", mariadb);
}

TEST(DesignerTypedValuesLive, Firebird) {
    TW_NEED_FIREBIRD();
    TFirebirdRows firebird(
        firebird::Embedded().MakeDatabase("typed.fdb", std::string(kFixture) + "COMMIT;\n"));
    CheckRows("TvtFirebirdSyntaxProvider", firebird);
}

// SQLite reads SQL Server's literals of these types.
TEST(DesignerTypedValues, SQLiteReturnsTheMeantRows) {
    TvtSqliteRows sqlite("", kFixture);
    CheckRows("TvtMSSQLSyntaxProvider", sqlite);
}

}  // namespace
