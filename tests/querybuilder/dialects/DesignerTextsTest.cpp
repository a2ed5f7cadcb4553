// What the query designer writes of a statement it opened with a catalog (as
// the query dialog always has one), in every dialect that reads the form:
// MySQL's version gates stay as the server reads them, a string typed into a
// cell reads back as the text typed, and names bound to catalog fields keep
// the quotes that make them the names the statement gave.

#include <gtest/gtest.h>

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

namespace {

std::unique_ptr<TvtBaseSyntaxProvider> Dialect(const std::string& className) {
    RegisterAllDialects();
    const TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetItem(i).Name == className) return list.GetItem(i).Create();
    ADD_FAILURE() << className << " is not registered";
    return nullptr;
}

// The universal dialect with the server's descriptor current, as after a load.
void ServeAs(TvtUniversalSyntaxProvider& universal, TvtUniversalSyntaxServerType server) {
    universal.AutoDetectServer = false;
    universal.SetPreferredServer(server);
    TvtBaseSQLContext context;
    universal.ChooseCurrentDescriptor(context);
}

// The text typed into a cell of the first row.
std::function<void(TvtQueryBuilder&)> TypeCriterion(const std::string& text) {
    return [text](TvtQueryBuilder& qb) { GridRow(qb, 0)->SetCriterionText(0, text); };
}

// "/*!" with a version number, and MariaDB's "/*M!", run on some servers
// and not on others: the designer keeps such a text as written. Without a
// version, every server runs the text: it is designed.
TEST(DesignerTexts, MySQLVersionGatesStayAsWritten) {
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI_QUOTES" : "plain");
        TvtMYSQLSyntaxProvider provider;
        provider.SetAnsiQuotes(ansi);
        CheckEditTable(provider,
                       {{"SELECT order_id /*!999999 , total */ FROM orders", ""},
                        {"SELECT /*!50100 SQL_NO_CACHE */ id FROM orders", ""},
                        {"SELECT id FROM orders /*!40000 WHERE id > 12 */", ""},
                        {"SELECT /*M!100100 id, */ total FROM orders", ""},
                        {"SELECT /*! STRAIGHT_JOIN */ id FROM orders", "Select Straight_Join orders.id From orders"},
                        {"SELECT id /* 50100 */ FROM orders", "Select orders.id From orders"}});
    }
}

// A backslash escapes in a MySQL string: text typed into a cell that
// becomes a string literal has its backslashes doubled, so that it reads
// back as typed. Where no backslash escapes, it stays single.
TEST(DesignerTexts, TypedTextReadsBackAsTyped) {
    const std::string path = "C:\\temp";
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI_QUOTES" : "plain");
        TvtMYSQLSyntaxProvider provider;
        provider.SetAnsiQuotes(ansi);
        CheckEditTable(
            provider,
            {{"SELECT name FROM files", "Select files.name From files Where files.name = 'C:\\\\temp'",
              TypeCriterion(path)},
             {"SELECT name FROM files", "Select files.name From files Where files.name Like 'C:\\\\temp%'",
              TypeCriterion(path + "%")},
             {"SELECT name FROM files", "Select files.name From files Where files.name > 'C:\\\\temp'",
              TypeCriterion("> " + path)},
             {"SELECT name FROM files", "Select files.name From files Where files.name Like 'C:\\\\temp\\\\'",
              TypeCriterion("Like " + path + "\\")},
             // Typed as a literal, it is the user's literal.
             {"SELECT name FROM files", "Select files.name From files Where files.name = 'C:\\\\temp'",
              TypeCriterion("'C:\\\\temp'")}});
    }
    std::unique_ptr<TvtBaseSyntaxProvider> mssql = Dialect("TvtMSSQLSyntaxProvider");
    ASSERT_TRUE(mssql);
    CheckEditTable(*mssql, {{"SELECT name FROM files", "Select files.name From files Where files.name = 'C:\\temp'",
                             TypeCriterion(path)}});
}

// A folding server reads a bare name in its folded case: a name bound to a
// catalog field goes bare only when its text is in that case, as a quoted
// name the parser read does. The catalog of the first rows is the
// statement's own, named as a server's catalog names them; that of the
// others is typed, its names saying nothing of their case.
TEST(DesignerTexts, NamesBoundToCatalogFieldsKeepTheirQuotes) {
    std::unique_ptr<TvtBaseSyntaxProvider> sql92 = Dialect("TvtSQL92SyntaxProvider");
    ASSERT_TRUE(sql92);
    const std::vector<TvtEditCase> upper = {
        {"SELECT m.\"Id\", \"Order Details\".\"Quantity\", m.\"CODE\" FROM \"MixedCase\" m, \"Order Details\"",
         "Select m.\"Id\", \"Order Details\".\"Quantity\", m.CODE From \"MixedCase\" m, \"Order Details\""},
        {"SELECT \"Quantity\", code FROM \"Order Details\" WHERE \"Id\" > 2",
         "Select \"Order Details\".\"Quantity\", \"Order Details\".CODE From \"Order Details\" Where "
         "\"Order Details\".\"Id\" > 2"},
        {"SELECT m.\"Id\", m.\"CODE\" FROM \"MixedCase\" m", "Select m.\"Id\", m.CODE From \"MixedCase\" m", nullptr,
         "\"MixedCase\"(Id, code)"},
        {"SELECT \"Quantity\" FROM t ORDER BY \"Quantity\"", "Select t.\"Quantity\" From t Order By t.\"Quantity\"",
         nullptr, "t(quantity)"}};
    CheckEditTable(*sql92, upper);
    // The other dialects whose server folds bare names to upper case. These
    // compare names with case: "Quantity" is no field quantity of a typed
    // catalog, and stays the name written.
    std::vector<TvtEditCase> exact(upper.begin(), upper.end() - 1);
    exact.push_back({"SELECT \"Quantity\" FROM t ORDER BY \"Quantity\"",
                     "Select \"Quantity\" From t Order By \"Quantity\"", nullptr, "t(quantity)"});
    for (const char* name : {"TvtOracleSyntaxProvider", "TvtDB2SyntaxProvider", "TvtFirebirdSyntaxProvider",
                             "TvtIBSyntaxProvider"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<TvtBaseSyntaxProvider> p = Dialect(name);
        ASSERT_TRUE(p);
        CheckEditTable(*p, exact);
    }
    // The universal dialect for a server no probe recognises.
    TvtUniversalSyntaxProvider universal;
    ServeAs(universal, ustUnknown);
    CheckEditTable(universal, upper);
    // The catalog loaders name a field as the server gives it: exact, so
    // quoted unless in the folded case.
    for (TvtBaseSyntaxProvider* p : {sql92.get(), static_cast<TvtBaseSyntaxProvider*>(&universal)}) {
        TvtQueryBuilder qb;
        qb.SetSyntaxProvider(p);
        TvtMetadataFieldsList fields(nullptr, &qb.GetSQLContext());
        EXPECT_EQ(fields.AddFieldFromColumn(TColumnInfo("Id", ftInteger), false)->GetNameStr(), "\"Id\"");
        EXPECT_EQ(fields.AddFieldFromColumn(TColumnInfo("CODE", ftString), false)->GetNameStr(), "CODE");
    }
    // Where the server folds to lower case.
    std::unique_ptr<TvtBaseSyntaxProvider> pg = Dialect("TvtPGSQLSyntaxProvider");
    ASSERT_TRUE(pg);
    CheckEditTable(*pg, {{"SELECT m.\"Id\", m.\"code\" FROM \"MixedCase\" m", "Select m.\"Id\", m.code From \"MixedCase\" m"},
                         {"SELECT m.\"Id\" FROM \"MixedCase\" m", "Select m.\"Id\" From \"MixedCase\" m", nullptr,
                          "\"MixedCase\"(id)"}});
}

// SQL Server reads "a" as the name a: a name that begins and ends with a
// double quote is not plain, and keeps its brackets.
TEST(DesignerTexts, SqlServerNamesInDoubleQuotesKeepTheirBrackets) {
    std::unique_ptr<TvtBaseSyntaxProvider> mssql = Dialect("TvtMSSQLSyntaxProvider");
    ASSERT_TRUE(mssql);
    const std::vector<TvtEditCase> cases = {
        {"SELECT [\"a\"] FROM t", "Select t.[\"a\"] From t"},
        {"SELECT \"\"\"a\"\"\" FROM t", "Select t.[\"a\"] From t"},
        {"SELECT [\"a\"\" b\"] FROM t", "Select t.[\"a\"\" b\"] From t"},
        {"SELECT x AS [\"y\"] FROM t", "Select t.x As [\"y\"] From t"},
        {"SELECT [\"a\"] FROM [\"t\"]", "Select [\"t\"].[\"a\"] From [\"t\"]"},
        {"SELECT \"a\" FROM t", "Select t.a From t"}};
    CheckEditTable(*mssql, cases);
    TvtUniversalSyntaxProvider universal;
    ServeAs(universal, ustMSSQL);
    CheckEditTable(universal, cases);
    // Access reads "a" as a string: a bracketed name with double quotes in
    // it keeps its brackets too.
    std::unique_ptr<TvtBaseSyntaxProvider> access = Dialect("TvtMSAccessSyntaxProvider");
    ASSERT_TRUE(access);
    CheckEditTable(*access, {{"SELECT [\"a\"] FROM t", "Select t.[\"a\"] From t"},
                             {"SELECT [\"a\"\" b\"] FROM t", "Select t.[\"a\"\" b\"] From t"},
                             {"SELECT x AS [\"y\"] FROM t", "Select t.x As [\"y\"] From t"}});
}

// The edit census over rows whose gestures once changed the query: an alias
// the dialect writes as a string, renamed and given back the text the grid
// shows, is that alias again; a row turned to output and back in a grouped
// list is as it was (grouped by the output only while it is output), and a
// row that calls an aggregate is never grouped.
TEST(DesignerTexts, GesturesUndoneGiveBackTheQuery) {
    std::unique_ptr<TvtBaseSyntaxProvider> mssql = Dialect("TvtMSSQLSyntaxProvider");
    std::unique_ptr<TvtBaseSyntaxProvider> sql92 = Dialect("TvtSQL92SyntaxProvider");
    ASSERT_TRUE(mssql && sql92);
    CheckEditTable(*mssql,
                   {{"SELECT 'x' = 1, a AS 'f', i AS N'j' FROM t", "Select 1 As 'x', t.a As 'f', t.i As N'j' From t"},
                    // Output, the HAVING row is no group of its own.
                    {"SELECT customer_id FROM orders GROUP BY customer_id HAVING MAX(total) - MIN(total) > 10",
                     "Select orders.customer_id, Max(orders.total) - Min(orders.total) From orders Group By "
                     "orders.customer_id Having Max(orders.total) - Min(orders.total) > 10",
                     [](TvtQueryBuilder& qb) { GridRow(qb, 1)->SetSelectedByUser(true); }}});
    TvtMYSQLSyntaxProvider mysql;
    CheckEditTable(mysql, {{"SELECT a AS 'third', b \"dq alias\" FROM t", "Select t.a As 'third', t.b \"dq alias\" From t"},
                           {"SELECT customer_id, GROUP_CONCAT(id) FROM orders GROUP BY customer_id",
                            "Select orders.customer_id, GROUP_CONCAT(id) From orders Group By orders.customer_id"}});
    CheckEditTable(*sql92,
                   {{"SELECT name 'customer name' FROM customers", "Select customers.NAME 'customer name' From customers"},
                    {"SELECT customer_id, MAX(total) - MIN(total) AS spread FROM orders GROUP BY customer_id",
                     "Select orders.CUSTOMER_ID, Max(orders.TOTAL) - Min(orders.TOTAL) As spread From orders Group By "
                     "orders.CUSTOMER_ID"},
                    {"SELECT product, SUM(qty) FROM order_lines WHERE price > 10 AND qty > 1 GROUP BY product",
                     "Select order_lines.PRODUCT, Sum(order_lines.QTY) From order_lines Where order_lines.PRICE > 10 "
                     "And order_lines.QTY > 1 Group By order_lines.PRODUCT"}});
}

}  // namespace
