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
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "interbase/FirebirdRows.h"
#include "platform/sys/Exception.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/dialects/DesignerFixture.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/EveryDialect.h"
#include "querybuilder/dialects/MeaningCensus.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"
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
    {"events",
     {{"event_id", ftInteger, "int", "INTEGER"},
      {"starts_at", ftDateTime, "datetime", "TIMESTAMP"},
      {"at_time", ftTime, "time", "TIME"},
      {"guid", ftGuid, "uniqueidentifier", "CHAR(36)"},
      {"on_day", ftDate, "date", "DATE"},
      {"due_day", ftDate, "date", "DATE"}}},
    // A column the catalog gives no type.
    {"visits", {{"visit_id", ftInteger, "int", "INTEGER"}, {"seen", ftUnknown, "", "DATE"}}},
    // A true-or-false column, and one the catalog gives no type.
    {"flags",
     {{"flag_id", ftInteger, "int", "INTEGER"},
      {"flag", ftBoolean, "boolean", "BOOLEAN"},
      {"mark", ftUnknown, "", "BOOLEAN"}}},
};

struct TDesigner : TDesignerOver {
    explicit TDesigner(const std::string& dialect) : TDesignerOver(dialect, CatalogTables()) {}
    static std::vector<TDesignerTable> CatalogTables() {
        std::vector<TDesignerTable> tables;
        for (const TTable& t : kTables) {
            tables.push_back({t.Name, {}});
            for (const TColumn& column : t.Columns)
                tables.back().Columns.push_back({column.Name, column.Type, column.TypeName});
        }
        return tables;
    }
};

// "{date 2024-01-01}", "{ntext 名前}" (also datetime, time and text) as the
// dialect writes those literals.
std::string Literals(const TvtBaseSyntaxProvider& provider, std::string text) {
    for (size_t at; (at = text.find('{')) != std::string::npos;) {
        const size_t blank = text.find(' ', at), close = text.find('}', at);
        const std::string kind = text.substr(at + 1, blank - at - 1), value = text.substr(blank + 1, close - blank - 1);
        const TvtValueLiteral k = kind == "date"       ? TvtValueLiteral::Date
                                  : kind == "datetime" ? TvtValueLiteral::DateTime
                                  : kind == "time"     ? TvtValueLiteral::Time
                                  : kind == "text"     ? TvtValueLiteral::Text
                                                       : TvtValueLiteral::NationalText;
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
    std::vector<std::string> Dialects{};  // empty: every dialect that reads Text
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

bool ForDialect(const TCase& k, const std::string& dialect) {
    return k.Dialects.empty() || std::find(k.Dialects.begin(), k.Dialects.end(), dialect) != k.Dialects.end();
}

void CheckTyped(const std::vector<TCase>& cases) {
    for (const TCase& k : cases) {
        int dialects = 0;
        for (const char* dialect : kDialectClasses) {
            SCOPED_TRACE(k.Name + " in " + dialect + ": " + k.Typed);
            TDesigner d(dialect);
            if (!ReadsStatement(*d.Provider, k.Text) || !ForDialect(k, dialect)) continue;
            ++dialects;
            d.Qb.SetSQL(k.Text);
            ASSERT_FALSE(d.Qb.IsAsleep());
            const std::string loaded = d.Qb.GetSQL();
            const std::string refusal = RefusalOf([&] { d.Row(k.Row).SetCriterionText(0, k.Typed); });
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

TEST(DesignerTypedValues, AValueTypedForAColumnIsAValueOfItsType) { CheckTyped(kTyped); }

// A value typed in the criteria cell of an aggregated row is a value of what
// the aggregate gives (Max and Min of the column's type; Count, Sum and Avg a
// number), one typed for an expression row of what the expression gives
// (COALESCE of dates, a CAST to date).
const char* const kLastOrders = "SELECT customer_id, MAX(order_date) AS last_day FROM orders GROUP BY customer_id";
const char* const kLastOrdersWritten =
    "Select orders.customer_id, Max(orders.order_date) As last_day From orders Group By orders.customer_id";
const char* const kSums = "SELECT customer_id, SUM(total) AS spent FROM orders GROUP BY customer_id";

const std::vector<TCase> kAggregated = {
    {"a date for the latest date", kLastOrders, 1, ">= 2024-02-01",
     std::string(kLastOrdersWritten) + " Having Max(orders.order_date) >= {date 2024-02-01}", "",
     std::string(kLastOrders) + " HAVING MAX(order_date) >= '2024-02-01'"},
    {"dates of a BETWEEN for the latest date", kLastOrders, 1, "Between 2023-01-01 And 2024-12-31",
     std::string(kLastOrdersWritten) +
         " Having Max(orders.order_date) Between {date 2023-01-01} And {date 2024-12-31}",
     "", std::string(kLastOrders) + " HAVING MAX(order_date) BETWEEN '2023-01-01' AND '2024-12-31'"},
    {"words of a list for the least text",
     "SELECT customer_id, MIN(status) AS first_status FROM orders GROUP BY customer_id", 1, "In (open, 00400)",
     "Select orders.customer_id, Min(orders.status) As first_status From orders Group By orders.customer_id Having "
     "Min(orders.status) In ({text open}, {text 00400})",
     "",
     "SELECT customer_id, MIN(status) AS first_status FROM orders GROUP BY customer_id HAVING MIN(status) IN "
     "('open', '00400')"},
    {"a national text for the greatest name", "SELECT city, MAX(name) AS last_name FROM customers GROUP BY city", 1,
     "名前",
     "Select customers.city, Max(customers.name) As last_name From customers Group By customers.city Having "
     "Max(customers.name) = {ntext 名前}"},
    {"a count", "SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id", 1, "Between 2 And 3",
     "Select orders.customer_id, Count(*) As n From orders Group By orders.customer_id Having Count(*) Between 2 And 3",
     "", "SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id HAVING COUNT(*) BETWEEN 2 AND 3"},
    {"a decimal comma for a sum", kSums, 1, "> 1,5", "", "\"1,5\" is not a number"},
    {"a misspelt column for a sum", kSums, 1, "> totl", "", "\"totl\" is not a number"},
    {"a word for a count", "SELECT customer_id, COUNT(*) AS n FROM orders GROUP BY customer_id", 1, "> two", "",
     "\"two\" is not a number"},
    {"a date for COALESCE of dates", "SELECT event_id, COALESCE(due_day, on_day) AS first_day FROM events", 1,
     ">= 2024-02-01",
     "Select events.event_id, Coalesce(events.due_day, events.on_day) As first_day From events Where "
     "Coalesce(events.due_day, events.on_day) >= {date 2024-02-01}",
     "",
     "SELECT event_id, COALESCE(due_day, on_day) AS first_day FROM events WHERE COALESCE(due_day, on_day) >= "
     "'2024-02-01'"},
    {"dates for a CAST to date", "SELECT event_id, CAST(starts_at AS DATE) AS first_day FROM events", 1,
     "Between 2024-01-01 And 2024-02-29",
     "Select events.event_id, Cast(events.starts_at As Date) As first_day From events Where "
     "Cast(events.starts_at As Date) Between {date 2024-01-01} And {date 2024-02-29}",
     "",
     "SELECT event_id, CAST(starts_at AS DATE) AS first_day FROM events WHERE CAST(starts_at AS DATE) BETWEEN "
     "'2024-01-01' AND '2024-02-29'"},
    {"a word for the latest date", kLastOrders, 1, "> yesterday", "", "\"yesterday\" is not a date"},
};

TEST(DesignerTypedValues, AValueForAnAggregateOrAnExpressionIsAValueOfWhatItGives) { CheckTyped(kAggregated); }

// A criteria text that begins with an operator the dialect reads is read
// item by item by the column's type: an unquoted item up to its comma or
// its And is one value, blanks, dashes, apostrophes, leading digits and
// letters of any script included; never the whole text as one value. An
// item that is no value of the type, or a list without its values, is
// refused with the reason.
const char* const kCustomers = "SELECT customer_id, name, city FROM customers";
const char* const kCustomersWritten =
    "Select customers.customer_id, customers.name, customers.city From customers Where ";
const char* const kEvents = "SELECT event_id, starts_at, at_time, guid FROM events";
const char* const kEventsWritten =
    "Select events.event_id, events.starts_at, events.at_time, events.guid From events Where ";
const std::string kGuid1 = "6f9619ff-8b86-d011-b42d-00c04fc964ff", kGuid2 = "0e984725-c51c-4bf4-9960-e1c80e27aba0";
const std::vector<std::string> kFirebirds = {"TvtFirebirdSyntaxProvider", "TvtIBSyntaxProvider"};

std::vector<TCase> OperatorTexts() {
    const std::string c = kCustomers, w = kCustomersWritten, e = kEvents, ew = kEventsWritten;
    return {
        {"Not Like", c, 2, "Not Like P%", w + "customers.city Not Like {text P%}", "",
         c + " WHERE city NOT LIKE 'P%'"},
        {"Like Or Like", c, 2, "Like B% Or Like P%",
         w + "(customers.city Like {text B%} Or customers.city Like {text P%})", "",
         c + " WHERE city LIKE 'B%' OR city LIKE 'P%'"},
        {"a list with a blank", c, 2, "In (Berlin, New York, Paris)",
         w + "customers.city In ({text Berlin}, {text New York}, {text Paris})", "",
         c + " WHERE city IN ('Berlin', 'New York', 'Paris')"},
        {"a list with dashes", c, 2, "Not In (A-1, Saint-Étienne)",
         w + "customers.city Not In ({text A-1}, {text Saint-Étienne})", "",
         c + " WHERE city NOT IN ('A-1', 'Saint-Étienne')"},
        {"a list with an apostrophe", c, 1, "In (O'Brien, Zoe)", w + "customers.name In ({ntext O'Brien}, {ntext Zoe})",
         "", c + " WHERE name IN ('O''Brien', 'Zoe')"},
        {"a list with leading digits", c, 1, "In (1st, 2nd)", w + "customers.name In ({ntext 1st}, {ntext 2nd})", "",
         c + " WHERE name IN ('1st', '2nd')"},
        {"a list of letters of any script", c, 1, "In (Größe, ß)", w + "customers.name In ({ntext Größe}, {ntext ß})",
         "", c + " WHERE name IN ('Größe', 'ß')"},
        {"a range of words", c, 2, "Between Berlin And New York",
         w + "customers.city Between {text Berlin} And {text New York}", "",
         c + " WHERE city BETWEEN 'Berlin' AND 'New York'"},
        {"ILIKE", c, 2, "Ilike p%", w + "customers.city ILike {text p%}", "", c + " WHERE city ILIKE 'p%'",
         {"TvtPGSQLSyntaxProvider"}},
        {"STARTING WITH", c, 2, "Starting With P", w + "customers.city Starting With {text P}", "",
         c + " WHERE city STARTING WITH 'P'", kFirebirds},
        {"CONTAINING", c, 2, "Containing er", w + "customers.city Containing {text er}", "",
         c + " WHERE city CONTAINING 'er'", kFirebirds},
        {"NOT CONTAINING", c, 2, "Not Containing er", w + "Not customers.city Containing {text er}", "",
         c + " WHERE city NOT CONTAINING 'er'", kFirebirds},
        // Date-times, times and GUIDs are read in a list and a range as dates are.
        {"date-times of a range", e, 1, "Between 2024-01-01 00:00:00 And 2024-02-29 00:00:00",
         ew + "events.starts_at Between {datetime 2024-01-01 00:00:00} And {datetime 2024-02-29 00:00:00}", "",
         e + " WHERE starts_at BETWEEN '2024-01-01 00:00:00' AND '2024-02-29 00:00:00'"},
        {"times of a range", e, 2, "Between 08:00:00 And 12:00:00",
         ew + "events.at_time Between {time 08:00:00} And {time 12:00:00}", "",
         e + " WHERE at_time BETWEEN '08:00:00' AND '12:00:00'"},
        {"times of a list", e, 2, "In (10:30:00, 12:00:00)",
         ew + "events.at_time In ({time 10:30:00}, {time 12:00:00})", "",
         e + " WHERE at_time IN ('10:30:00', '12:00:00')"},
        {"GUIDs of a list", e, 3, "In ({" + kGuid1 + "}, " + kGuid2 + ")",
         ew + "events.guid In ({text " + kGuid1 + "}, {text " + kGuid2 + "})", "",
         e + " WHERE guid IN ('" + kGuid1 + "', '" + kGuid2 + "')"},
        // Refused, saying what cannot be read.
        {"a list with an empty item", c, 2, "In (Paris, , Rome)", "", "A value is missing in \"In (Paris, , Rome)\""},
        {"a list without brackets", c, 2, "Not In Paris, Rome", "", "go in brackets"},
        {"a range without its And", c, 2, "Between Berlin", "", "takes two values joined by And"},
        {"a word in a list of numbers", c, 0, "In (1, 1st)", "", "\"1st\" is not a number"},
        {"a time that does not exist in a list", e, 2, "In (10:30:00, 25:00:00)", "", "\"25:00:00\" is not a time"},
        {"a part of a GUID", e, 3, "Not In (" + kGuid1 + ", 6f9619ff)", "", "\"6f9619ff\" is not a GUID"},
    };
}

TEST(DesignerTypedValues, ATextThatBeginsWithAnOperatorIsReadItemByItem) { CheckTyped(OperatorTexts()); }

const char* const kMySQL = "TvtMYSQLSyntaxProvider";
const char* const kPostgreSQL = "TvtPGSQLSyntaxProvider";
const char* const kAccess = "TvtMSAccessSyntaxProvider";

// A value without its operator beside Not or Or is compared with the row, as
// the text of one value is; beside And it is refused. No condition of
// constants is written ("Where Not 'Paris'", "id = 1 Or 4").
std::vector<TCase> BareValueTexts() {
    const std::string c = kCustomers, w = kCustomersWritten;
    const std::string parisOrRome = w + "(customers.city = {text Paris} Or customers.city = {text Rome})";
    const std::string parisOrRomeMeant = c + " WHERE city = 'Paris' OR city = 'Rome'";
    return {
        {"Not and a word", c, 2, "Not Paris", w + "Not customers.city = {text Paris}", "",
         c + " WHERE NOT city = 'Paris'"},
        {"Not and a quoted text", c, 2, "Not 'Paris'", w + "Not customers.city = {text Paris}", "",
         c + " WHERE NOT city = 'Paris'"},
        {"a number after Or", c, 0, "= 1 Or 4",
         w + "(customers.customer_id = 1 Or customers.customer_id = 4)", "",
         c + " WHERE customer_id = 1 OR customer_id = 4"},
        {"a number after a range and Or", c, 0, "Between 1 And 2 Or 5",
         w + "(customers.customer_id Between 1 And 2 Or customers.customer_id = 5)", "",
         c + " WHERE customer_id BETWEEN 1 AND 2 OR customer_id = 5"},
        {"a quoted text after Or", c, 2, "= 'Paris' Or 'Rome'", parisOrRome, "", parisOrRomeMeant},
        {"quoted texts joined by Or", c, 2, "'Paris' Or 'Rome'", parisOrRome, "", parisOrRomeMeant},
        {"words joined by Or", c, 2, "Paris Or New York",
         w + "(customers.city = {text Paris} Or customers.city = {text New York})", "",
         c + " WHERE city = 'Paris' OR city = 'New York'"},
        {"Access's texts joined by Or", c, 2, "\"Paris\" Or \"Rome\"",
         w + "(customers.city = \"Paris\" Or customers.city = \"Rome\")", "", "", {kAccess}},
        {"Not and Access's text", c, 2, "Not \"Paris\"", w + "Not customers.city = \"Paris\"", "", "", {kAccess}},
        // Refused, saying why.
        {"a number after And", c, 0, "= 1 And 4", "", "a value joined by And has no operator"},
        {"a word after And", c, 2, "Trinidad And Tobago", "", "a value joined by And has no operator"},
        {"a word after a list and And", c, 2, "In (Paris, Rome) And Berlin", "",
         "a value joined by And has no operator: type one before it (= Berlin)"},
    };
}

TEST(DesignerTypedValues, AValueBesideNotOrOrIsComparedWithTheRow) { CheckTyped(BareValueTexts()); }

// An operator word or symbol the dialect has is read as the operator, or the
// text is refused with the hint to put the value in apostrophes; never one
// value of the whole text.
std::vector<TCase> OperatorWordTexts() {
    const std::string c = kCustomers, w = kCustomersWritten;
    const std::vector<std::string> bang = {"TvtSQL92SyntaxProvider", "TvtDB2SyntaxProvider",
                                           "TvtUniversalSyntaxProvider"};
    return {
        {"MySQL's REGEXP", c, 2, "Regexp '^P'", "", "holds \"Regexp\"", "", {kMySQL}},
        {"MySQL's NOT REGEXP unquoted", c, 2, "Not Regexp ^P", "", "holds \"Regexp\"", "", {kMySQL}},
        {"MySQL's RLIKE", c, 2, "Rlike '^P'", "", "holds \"Rlike\"", "", {kMySQL}},
        {"MySQL's SOUNDS LIKE", c, 2, "Sounds Like 'Paris'", "", "compares values with each other", "", {kMySQL}},
        {"MySQL's LIKE BINARY", c, 2, "Like Binary 'P%'", "", "cannot be read as one value", "", {kMySQL}},
        {"PostgreSQL's IS DISTINCT FROM", c, 2, "Is Distinct From 'Paris'", "", "holds \"Is\"", "", {kPostgreSQL}},
        {"PostgreSQL's IS NOT DISTINCT FROM", c, 2, "Is Not Distinct From Paris", "", "holds \"Is\"", "",
         {kPostgreSQL}},
        {"PostgreSQL's !<", c, 2, "!< Paris", "", "holds \"<\"", "", {kPostgreSQL}},
        {"Oracle's ^=", c, 2, "^= Paris", "", "holds \"=\"", "", {"TvtOracleSyntaxProvider"}},
        {"SIMILAR TO before Firebird 2.5", c, 2, "Similar To 'P%'", "", "holds \"Similar\"", "",
         {"TvtFirebirdSyntaxProvider"}},
        {"!= before words", c, 2, "!= New York", w + "customers.city != {text New York}", "",
         c + " WHERE city <> 'New York'", bang},
        {"!= before an apostrophe", c, 1, "!= O'Brien", w + "customers.name != {ntext O'Brien}", "",
         c + " WHERE name <> 'O''Brien'", bang},
        {"!= before a dash", c, 2, "!= A-1", w + "customers.city != {text A-1}", "", c + " WHERE city <> 'A-1'", bang},
        {"!= before digits", c, 1, "!= 1st", w + "customers.name != {ntext 1st}", "", c + " WHERE name <> '1st'", bang},
        {"!= in Access", c, 2, "!= Paris", "", "holds \"=\"", "", {kAccess}},
        {"an escape character without apostrophes", c, 2, "Like 50!%% Escape !",
         w + "customers.city Like {text 50!%%} Escape '!'", "", c + " WHERE city LIKE '50!%%' ESCAPE '!'"},
        {"an escape character of two", c, 2, "Like 50!%% Escape !!", "", "holds \"Escape\""},
        {"a comparison as the value of another", c, 2, "> < 5", "", "holds \"<\""},
        {"a bracket in a list's item", c, 2, "In (Paris, (x%y))", "", "cannot be read as one value"},
    };
}

TEST(DesignerTypedValues, AnOperatorTheDialectHasIsReadOrRefusedNeverOneValue) { CheckTyped(OperatorWordTexts()); }

// Firebird from 2.5 has SIMILAR TO, which its grammar then reads in a cell
// as when loading a query: read, not one value of the whole text.
TEST(DesignerTypedValues, FirebirdsSimilarToIsReadWhereTheServerHasIt) {
    TDesigner d("TvtFirebirdSyntaxProvider");
    static_cast<TvtFirebirdSyntaxProvider&>(*d.Provider).SetServerVersion(svFirebird2_5);
    d.Qb.SetSQL(kCustomers);
    d.Row(2).SetCriterionText(0, "Similar To 'P%'");
    EXPECT_EQ(SpelledAlike(d.Qb.GetSQL()), SpelledAlike(std::string(kCustomersWritten) + "customers.city Similar To 'P%'"));
    d.Row(2).SetCriterionText(0, "Not Similar To P% Or Similar To R%");
    EXPECT_EQ(SpelledAlike(d.Qb.GetSQL()),
              SpelledAlike(std::string(kCustomersWritten) +
                           "(Not customers.city Similar To 'P%' Or customers.city Similar To 'R%')"));
}

// A date typed for a row whose type the designer cannot tell is a date, never
// the arithmetic its digits read as; where the type follows from the
// expression (a date plus a number or a duration, a dialect's date
// function, CASE and GREATEST of dates, an aggregate of them) it is the
// row's type, and what is no date is refused.
std::vector<TCase> DatesOnComputedRows() {
    const std::string v = "SELECT visit_id, seen FROM visits";
    const std::string vw = "Select visits.visit_id, visits.seen From visits Where visits.seen ";
    const std::string o = "SELECT order_id, ", from = " FROM orders";
    const std::string ow = "Select orders.order_id, ";
    const std::string dateAdd = "DATE_ADD(order_date, INTERVAL 30 DAY)";
    const std::string dateAddWritten = "Date_Add(orders.order_date, Interval 30 Day)";
    return {
        {"a date for a column of no known type", v, 1, ">= 2024-02-01", vw + ">= {date 2024-02-01}", "",
         v + " WHERE seen >= '2024-02-01'"},
        {"a date alone", v, 1, "2024-01-05", vw + "= {date 2024-01-05}", "", v + " WHERE seen = '2024-01-05'"},
        {"dates of a list", v, 1, "In (2024-01-05, 2024-02-10)", vw + "In ({date 2024-01-05}, {date 2024-02-10})",
         "", v + " WHERE seen IN ('2024-01-05', '2024-02-10')"},
        {"dates of a range", v, 1, "Between 2024-01-01 And 2024-02-29",
         vw + "Between {date 2024-01-01} And {date 2024-02-29}", "",
         v + " WHERE seen BETWEEN '2024-01-01' AND '2024-02-29'"},
        {"a date and a time", v, 1, "< 2024-02-10 12:00:00", vw + "< {datetime 2024-02-10 12:00:00}"},
        {"MySQL's DATE_ADD", o + dateAdd + " AS due" + from, 1, ">= 2024-02-01",
         ow + dateAddWritten + " As due From orders Where " + dateAddWritten + " >= {date 2024-02-01}", "",
         o + dateAdd + " AS due" + from + " WHERE " + dateAdd + " >= '2024-02-01'", {kMySQL}},
        {"MySQL's LAST_DAY", o + "LAST_DAY(order_date) AS month_end" + from, 1, "Between 2024-01-01 And 2024-03-31",
         ow + "Last_Day(orders.order_date) As month_end From orders Where Last_Day(orders.order_date) Between {date "
              "2024-01-01} And {date 2024-03-31}",
         "", o + "LAST_DAY(order_date) AS month_end" + from + " WHERE LAST_DAY(order_date) BETWEEN '2024-01-01' AND "
             "'2024-03-31'",
         {kMySQL}},
        {"no date for DATE_ADD", o + dateAdd + " AS due" + from, 1, "> yesterday", "", "\"yesterday\" is not a date",
         "", {kMySQL}},
        {"the latest of DATE_ADD", "SELECT customer_id, MAX(" + dateAdd + ") AS due" + from + " GROUP BY customer_id", 1,
         ">= 2024-02-01",
         "Select orders.customer_id, Max(" + dateAddWritten + ") As due From orders Group By orders.customer_id "
             "Having Max(" + dateAddWritten + ") >= {date 2024-02-01}",
         "", "SELECT customer_id, MAX(" + dateAdd + ") AS due" + from + " GROUP BY customer_id HAVING MAX(" + dateAdd +
             ") >= '2024-02-01'",
         {kMySQL}},
        {"SQL Server's DATEADD of a datetime", "SELECT event_id, DATEADD(day, 30, starts_at) AS due FROM events", 1,
         ">= 2024-02-01",
         "Select events.event_id, DateAdd(day, 30, events.starts_at) As due From events Where DateAdd(day, 30, "
         "events.starts_at) >= {datetime 2024-02-01 00:00:00}",
         "", "", {"TvtMSSQLSyntaxProvider"}},
        {"Access's DateAdd", o + "DateAdd('d', 30, order_date) AS due" + from, 1, ">= 2024-02-01",
         "Select orders.[order_id], DateAdd('d', 30, orders.[order_date]) As due From orders Where DateAdd('d', 30, "
         "orders.[order_date]) >= {datetime 2024-02-01 00:00:00}",
         "", "", {kAccess}},
        {"a date plus days", o + "order_date + 30 AS due" + from, 1, ">= 2024-02-01",
         ow + "orders.order_date + 30 As due From orders Where orders.order_date + 30 >= {date 2024-02-01}", "",
         o + "order_date + 30 AS due" + from + " WHERE order_date + 30 >= '2024-02-01'",
         {kPostgreSQL, "TvtFirebirdSyntaxProvider"}},
        {"PostgreSQL's date_trunc", o + "date_trunc('month', order_date) AS m" + from, 1, "= 2024-01-01",
         ow + "date_trunc('month', orders.order_date) As m From orders Where date_trunc('month', orders.order_date) = "
              "{datetime 2024-01-01 00:00:00}",
         "", o + "date_trunc('month', order_date) AS m" + from + " WHERE date_trunc('month', order_date) = '2024-01-01'",
         {kPostgreSQL}},
        {"GREATEST of dates", o + "GREATEST(order_date, order_date) AS d" + from, 1, ">= 2024-02-01",
         ow + "GREATEST(orders.order_date, orders.order_date) As d From orders Where GREATEST(orders.order_date, "
              "orders.order_date) >= {date 2024-02-01}",
         "", o + "GREATEST(order_date, order_date) AS d" + from + " WHERE GREATEST(order_date, order_date) >= "
             "'2024-02-01'",
         {kPostgreSQL}},
        {"CASE of dates", o + "CASE WHEN total > 50 THEN order_date END AS d" + from, 1, ">= 2024-02-01",
         ow + "Case When orders.total > 50 Then orders.order_date End As d From orders Where Case When orders.total "
              "> 50 Then orders.order_date End >= {date 2024-02-01}",
         "", o + "CASE WHEN total > 50 THEN order_date END AS d" + from + " WHERE CASE WHEN total > 50 THEN "
             "order_date END >= '2024-02-01'",
         {kPostgreSQL, kMySQL, "TvtFirebirdSyntaxProvider", "TvtUniversalSyntaxProvider"}},
        {"Oracle's TRUNC of a date", o + "TRUNC(order_date) AS d" + from, 1, ">= 2024-02-01",
         "Select orders.ORDER_ID, Trunc(orders.ORDER_DATE) As D From orders Where Trunc(orders.ORDER_DATE) >= {date "
         "2024-02-01}",
         "", "", {"TvtOracleSyntaxProvider"}},
        {"DB2's labeled duration", o + "order_date + 30 DAYS AS d" + from, 1, ">= 2024-02-01",
         "Select orders.ORDER_ID, orders.ORDER_DATE + 30 Days As D From orders Where orders.ORDER_DATE + 30 Days >= "
         "{date 2024-02-01}",
         "", "", {"TvtDB2SyntaxProvider"}},
    };
}

TEST(DesignerTypedValues, ADateOnAComputedRowIsADateNeverArithmetic) { CheckTyped(DatesOnComputedRows()); }

// A blank of another script (the ideographic blank a Japanese input method
// types for the space bar, a no-break or thin blank) between an operator and
// its value or at a text's end is read as an ASCII blank is; one inside a
// value stays the value's. A refusal shows it by its code.
std::vector<TCase> BlankTexts() {
    const std::string c = kCustomers, w = kCustomersWritten;
    return {
        {"an ideographic blank after In", c, 2, "In\u3000(Paris, Rome)",
         w + "customers.city In ({text Paris}, {text Rome})", "", c + " WHERE city IN ('Paris', 'Rome')"},
        {"a no-break blank after Like", c, 2, "Like\u00a0P%", w + "customers.city Like {text P%}", "",
         c + " WHERE city LIKE 'P%'"},
        {"an ideographic blank after =", c, 2, "=\u3000Paris", w + "customers.city = {text Paris}", "",
         c + " WHERE city = 'Paris'"},
        {"a thin blank after <>", c, 2, "<>\u2009Paris", w + "customers.city <> {text Paris}", "",
         c + " WHERE city <> 'Paris'"},
        {"blanks around a list's items", c, 2, "In (Paris,\u3000Rome\u202f)",
         w + "customers.city In ({text Paris}, {text Rome})", "", c + " WHERE city IN ('Paris', 'Rome')"},
        {"ideographic blanks around Or", c, 2, "Paris\u3000Or\u3000Rome",
         w + "(customers.city = {text Paris} Or customers.city = {text Rome})", "",
         c + " WHERE city = 'Paris' OR city = 'Rome'"},
        {"a number after an ideographic blank", kOrders, 3, ">\u3000500", std::string(kWritten) + " Where orders.total > 500",
         "", std::string(kOrders) + " WHERE total > 500"},
        {"a blank inside a value", c, 1, "名前\u3000名前", w + "customers.name = {ntext 名前\u3000名前}"},
        {"an ideographic blank inside a number", kOrders, 3, "7\u300000", "", "\"7[U+3000]00\" is not a number"},
    };
}

TEST(DesignerTypedValues, ABlankOfAnyScriptPartsAnOperatorFromItsValue) { CheckTyped(BlankTexts()); }

// Null beside Or, And or Not is what it is alone: Null, Not Null, = Null
// and <> Null are Is Null and Is Not Null, never a comparison with Null,
// which no row passes.
std::vector<TCase> NullItemTexts() {
    const std::string c = kCustomers, w = kCustomersWritten, o = kOrders, ow = std::string(kWritten) + " Where ";
    return {
        {"Not Null beside And", o, 3, "Not Null And > 50", ow + "orders.total Is Not Null And orders.total > 50", "",
         o + " WHERE total IS NOT NULL AND total > 50"},
        {"Null after Or", o, 3, "> 50 Or Null", ow + "(orders.total > 50 Or orders.total Is Null)", "",
         o + " WHERE total > 50 OR total IS NULL"},
        {"Not Null after Or", o, 3, "Is Null Or Not Null", ow + "(orders.total Is Null Or orders.total Is Not Null)",
         "", o + " WHERE total IS NULL OR total IS NOT NULL"},
        {"Null after a list and Or", o, 3, "Not In (10, 20) Or Null",
         ow + "(orders.total Not In (10, 20) Or orders.total Is Null)", "",
         o + " WHERE total NOT IN (10, 20) OR total IS NULL"},
        {"= Null before Or", o, 3, "= Null Or < 30", ow + "(orders.total Is Null Or orders.total < 30)", "",
         o + " WHERE total IS NULL OR total < 30"},
        {"a word Or Null", c, 2, "Paris Or Null", w + "(customers.city = {text Paris} Or customers.city Is Null)", "",
         c + " WHERE city = 'Paris' OR city IS NULL"},
        {"Null Or a word", c, 2, "Null Or Paris", w + "(customers.city Is Null Or customers.city = {text Paris})", "",
         c + " WHERE city IS NULL OR city = 'Paris'"},
        {"<> Null beside And", c, 2, "<> Null And <> Rome",
         w + "customers.city Is Not Null And customers.city <> {text Rome}", "",
         c + " WHERE city IS NOT NULL AND city <> 'Rome'"},
    };
}

TEST(DesignerTypedValues, NullBesideOrAndOrNotIsWhatItIsAlone) { CheckTyped(NullItemTexts()); }

// A value typed without its operator is read as the same text after = is,
// or refused with the reason: a name in the dialect's quotes is its text, a
// function and a concatenation are kept, a national literal is one where the
// dialect reads it; never one value of the whole text holding quotes,
// brackets or operators.
std::vector<TCase> BareValueShapeTexts() {
    const std::string c = kCustomers, w = kCustomersWritten;
    const std::vector<std::string> doubleQuotedNames = {
        "TvtMSSQLSyntaxProvider", "TvtOracleSyntaxProvider", "TvtIBSyntaxProvider",   "TvtPGSQLSyntaxProvider",
        "TvtDB2SyntaxProvider",   "TvtFirebirdSyntaxProvider", "TvtSQL92SyntaxProvider", "TvtUniversalSyntaxProvider"};
    const std::vector<std::string> bracketsAsGrouping = {"TvtMSSQLSyntaxProvider", "TvtOracleSyntaxProvider",
                                                         "TvtIBSyntaxProvider",    "TvtDB2SyntaxProvider",
                                                         "TvtFirebirdSyntaxProvider", "TvtSQL92SyntaxProvider",
                                                         "TvtUniversalSyntaxProvider"};
    const std::vector<std::string> concatenates = {"TvtOracleSyntaxProvider",   kPostgreSQL,
                                                   "TvtIBSyntaxProvider",       "TvtDB2SyntaxProvider",
                                                   "TvtFirebirdSyntaxProvider", "TvtSQL92SyntaxProvider",
                                                   "TvtUniversalSyntaxProvider"};
    const std::vector<std::string> national = {"TvtMSSQLSyntaxProvider", kMySQL, "TvtDB2SyntaxProvider",
                                               "TvtSQL92SyntaxProvider", "TvtUniversalSyntaxProvider"};
    const std::vector<std::string> noNational = {"TvtOracleSyntaxProvider", kPostgreSQL, "TvtFirebirdSyntaxProvider",
                                                 "TvtIBSyntaxProvider", kAccess};
    return {
        {"a name in double quotes", c, 2, "\"Paris\"", w + "customers.city = {text Paris}", "",
         c + " WHERE city = 'Paris'", doubleQuotedNames},
        {"MySQL's text in double quotes", c, 2, "\"Paris\"", w + "customers.city = \"Paris\"", "",
         c + " WHERE city = 'Paris'", {kMySQL}},
        {"a name in brackets", c, 2, "[Paris]", w + "customers.city = {text Paris}", "", c + " WHERE city = 'Paris'",
         {"TvtMSSQLSyntaxProvider", "TvtUniversalSyntaxProvider"}},
        {"a word in round brackets", c, 2, "(Paris)", "", "\"(Paris)\" cannot be read as one value", "",
         bracketsAsGrouping},
        {"a function", c, 2, "Trim(' Paris ')", w + "customers.city = Trim(' Paris ')", "",
         c + " WHERE city = TRIM(' Paris ')",
         {"TvtMSSQLSyntaxProvider", "TvtOracleSyntaxProvider", kMySQL, kPostgreSQL, "TvtDB2SyntaxProvider",
          "TvtSQL92SyntaxProvider", "TvtUniversalSyntaxProvider"}},
        {"a concatenation", c, 2, "'Pa' || 'ris'", w + "customers.city = 'Pa' || 'ris'", "",
         c + " WHERE city = 'Pa' || 'ris'", concatenates},
        {"a concatenation the dialect does not have", c, 2, "'Pa' || 'ris'", "", "cannot be read as one value", "",
         {"TvtMSSQLSyntaxProvider", kMySQL, kAccess}},
        {"a national literal", c, 1, "N'Größe'", w + "customers.name = N'Größe'", "", "", national},
        {"a national literal the dialect does not read", c, 1, "N'Größe'", "",
         "\"N'Größe'\" is a national text, which the dialect does not read: type the text in apostrophes ('Größe')",
         "", noNational},
    };
}

TEST(DesignerTypedValues, AValueWithoutItsOperatorIsReadAsAfterEqualsOrRefused) { CheckTyped(BareValueShapeTexts()); }

// A national literal (N'...') is a national text where the dialect reads one,
// as the loader does; where it reads none, the cell refuses it as loading
// the same condition does, never the text with its N and apostrophes.
std::vector<TCase> NationalLiteralTexts() {
    const std::string c = kCustomers, w = kCustomersWritten;
    const std::vector<std::string> reads = {"TvtMSSQLSyntaxProvider", kMySQL, "TvtDB2SyntaxProvider",
                                            "TvtSQL92SyntaxProvider", "TvtUniversalSyntaxProvider"};
    const std::vector<std::string> readsNone = {"TvtOracleSyntaxProvider", kPostgreSQL, "TvtFirebirdSyntaxProvider",
                                                "TvtIBSyntaxProvider", kAccess};
    const std::string refusal = "is a national text, which the dialect does not read";
    return {
        {"after =", c, 1, "= N'Größe'", w + "customers.name = N'Größe'", "", c + " WHERE name = N'Größe'", reads},
        {"in a list", c, 1, "In (N'ß', N'Größe')", w + "customers.name In (N'ß', N'Größe')", "",
         c + " WHERE name IN (N'ß', N'Größe')", reads},
        {"as a pattern", c, 1, "Like N'Gr%'", w + "customers.name Like N'Gr%'", "", c + " WHERE name LIKE N'Gr%'",
         reads},
        {"after = where none is read", c, 1, "= N'Größe'", "", refusal, "", readsNone},
        {"in a list where none is read", c, 1, "In (N'ß', N'Größe')", "", refusal, "", readsNone},
        {"as a pattern where none is read", c, 1, "Like N'Gr%'", "", refusal, "", readsNone},
    };
}

TEST(DesignerTypedValues, ANationalLiteralIsATextWhereTheDialectReadsOneElseRefused) {
    CheckTyped(NationalLiteralTexts());
    // Loading the same condition is refused alike: the query stays asleep.
    for (const char* dialect : {"TvtOracleSyntaxProvider", kPostgreSQL, "TvtFirebirdSyntaxProvider"}) {
        TDesigner d(dialect);
        EXPECT_FALSE(ReadsStatement(*d.Provider, std::string(kCustomers) + " WHERE name = N'Größe'")) << dialect;
    }
}

// Nothing of a typed value is dropped: a comment the dialect's scanner
// reads in a cell (--, /* */, MySQL's #) would drop the rest of the text,
// so the text is refused with the hint to quote it; the same characters in
// apostrophes are a value's. Digits joined by a dash on a number row are a
// date or a range, refused in every dialect, where they were a difference
// (order_id = 2024 - 01 - 01) in some; with blanks around the minus they
// are one.
std::vector<TCase> DroppedValueTexts() {
    const std::string c = kCustomers, w = kCustomersWritten, o = kOrders, ow = std::string(kWritten) + " Where ";
    const std::string comment = "which begins a comment";
    const std::string dashed = "is not a number: digits joined by a dash read as a date or a range";
    return {
        {"a line comment after a word", c, 2, "Paris -- x", "", "\"Paris -- x\" holds \"--\", " + comment},
        {"a block comment after a word", c, 2, "Paris /* x */", "", "holds \"/*\", " + comment},
        {"a line comment after an operator's value", c, 2, "= Paris -- x", "", comment},
        {"a line comment after a list", c, 2, "In (Paris, Rome) -- x", "", comment},
        {"a line comment after a number", o, 3, "> 5 -- x", "", comment},
        {"MySQL's # comment", c, 2, "Paris # x", "", "holds \"#\", " + comment, "", {kMySQL}},
        {"# in a value where it begins no comment", c, 2, "Paris # x", w + "customers.city = {text Paris # x}", "",
         "", {"TvtMSSQLSyntaxProvider", kPostgreSQL, "TvtOracleSyntaxProvider"}},
        {"comment marks in apostrophes", c, 2, "'Paris -- x'", w + "customers.city = 'Paris -- x'", "",
         c + " WHERE city = 'Paris -- x'"},
        {"a date on a number row", o, 0, "2024-01-01", "", "\"2024-01-01\" " + dashed},
        {"a date after = on a number row", o, 0, "= 2024-01-01", "", dashed},
        {"dates of a list on a number row", o, 0, "In (2024-01-01, 5)", "", dashed},
        {"dates of a range on a number row", o, 0, "Between 2024-01-01 And 2024-12-31", "", dashed},
        {"digits joined by a dash on a number row", o, 0, "10-5", "", "\"10-5\" " + dashed},
        {"a difference with blanks", o, 0, "= 10 - 5", ow + "orders.order_id = 10 - 5", "",
         o + " WHERE order_id = 10 - 5"},
        {"a negative number", o, 3, "> -5", ow + "orders.total > -5", "", o + " WHERE total > -5"},
    };
}

TEST(DesignerTypedValues, NothingOfATypedValueIsDropped) { CheckTyped(DroppedValueTexts()); }

// The full-width signs a Chinese or Japanese input method types in its
// default punctuation mode (the comma key's U+FF0C or U+3001, the quotation
// marks, %, the comparison signs, brackets) are read as their ASCII forms
// where those are syntax; one that stands where its ASCII form would be
// syntax but cannot be read so is refused, named by its code; inside a
// quoted text, and where the ASCII form would be a value's too, a sign is
// the value's.
std::vector<TCase> FullWidthTexts() {
    const std::string c = kCustomers, w = kCustomersWritten, o = kOrders, ow = std::string(kWritten) + " Where ";
    const std::string parisOrRome = c + " WHERE city IN ('Paris', 'Rome')";
    return {
        {"a list's full-width comma", c, 2, "In (Paris\uff0cRome)", w + "customers.city In ({text Paris}, {text Rome})",
         "", parisOrRome},
        {"an ideographic comma in full-width brackets", c, 2, "In \uff08Paris\u3001Rome\uff09",
         w + "customers.city In ({text Paris}, {text Rome})", "", parisOrRome},
        {"a list of numbers", c, 0, "Not In (1\uff0c2)", w + "customers.customer_id Not In (1, 2)", "",
         c + " WHERE customer_id NOT IN (1, 2)"},
        {"curved apostrophes round a value", c, 2, "\u2018Paris\u2019", w + "customers.city = 'Paris'", "",
         c + " WHERE city = 'Paris'"},
        {"curved apostrophes after an operator", c, 2, "<> \u2018Paris\u2019", w + "customers.city <> 'Paris'", "",
         c + " WHERE city <> 'Paris'"},
        {"an apostrophe inside curved ones", c, 1, "\u2018O'Brien\u2019", w + "customers.name = 'O''Brien'", "",
         c + " WHERE name = 'O''Brien'"},
        {"a full-width equals sign and blank", c, 2, "\uff1d\u3000Paris", w + "customers.city = {text Paris}", "",
         c + " WHERE city = 'Paris'"},
        {"full-width comparison signs", o, 1, "\uff1e\uff1d 2024-06-15", ow + "orders.order_date >= {date 2024-06-15}",
         "", std::string(kOrders) + " WHERE order_date >= '2024-06-15'"},
        {"a full-width sign after Or", c, 2, "= Paris Or \uff1c\uff1e Rome",
         w + "(customers.city = {text Paris} Or customers.city <> {text Rome})", "",
         c + " WHERE city = 'Paris' OR city <> 'Rome'"},
        {"a pattern's full-width percent", c, 2, "Like P\uff05", w + "customers.city Like {text P%}", "",
         c + " WHERE city LIKE 'P%'"},
        {"a value's full-width percent, which makes a pattern", c, 2, "P\uff05", w + "customers.city Like {text P%}",
         "", c + " WHERE city LIKE 'P%'"},
        {"a full-width underscore in a pattern", c, 2, "Like R\uff3fme", w + "customers.city Like {text R_me}", "",
         c + " WHERE city LIKE 'R_me'"},
        // The dialect's quotes of a name.
        {"SQL Server's brackets of a name", c, 2, "<> \uff3bname\uff3d", w + "customers.city <> customers.name", "",
         "", {"TvtMSSQLSyntaxProvider"}},
        {"MySQL's backquotes of a name", c, 2, "<> \uff40name\uff40", w + "customers.city <> customers.name", "",
         "", {kMySQL}},
        // The designer's hint to put a value in apostrophes, followed with
        // the curved ones an input method types.
        {"the hint to quote followed with curved apostrophes", c, 2, "In (Paris, \u2018(x%y)\u2019)",
         w + "customers.city In ({text Paris}, '(x%y)')", "", c + " WHERE city IN ('Paris', '(x%y)')"},
        // A sign where its ASCII form is a value's too.
        {"a full-width percent after =", c, 2, "= 50\uff05 off", w + "customers.city = {text 50\uff05 off}"},
        {"a full-width exclamation mark", c, 2, "Rome\uff01", w + "customers.city = {text Rome\uff01}"},
        {"a list's comma outside brackets", c, 2, "Paris\uff0cRome", w + "customers.city = {text Paris\uff0cRome}"},
        // Inside a quoted text every sign is the value's.
        {"full-width signs in apostrophes", c, 2, "= '\u5317\u4eac\uff0c\uff08\u4e0a\u6d77\uff09\uff05'",
         w + "customers.city = '\u5317\u4eac\uff0c\uff08\u4e0a\u6d77\uff09\uff05'"},
        {"full-width signs in apostrophes in a full-width list", c, 2, "In \uff08'a\uff0cb'\uff0c Rome\uff09",
         w + "customers.city In ('a\uff0cb', {text Rome})"},
        {"full-width signs in curved apostrophes", c, 2, "\u2018\u5317\u4eac\uff08\u671d\u9633\uff09\u2019",
         w + "customers.city = '\u5317\u4eac\uff08\u671d\u9633\uff09'"},
        // Refused, naming the sign.
        {"a full-width bracket inside a value", c, 2, "\u5317\u4eac\uff08\u671d\u9633\uff09", "",
         "the full-width \"\uff08\" [U+FF08] stands where \"(\" would be read as SQL"},
        {"a full-width closing bracket alone", c, 2, "In (Paris, Rome)\uff09", "", "[U+FF09]"},
        {"a full-width equals sign inside a value", c, 2, "Paris\uff1dRome", "", "[U+FF1D]"},
        {"a full-width equals sign between values", c, 2, "'Paris' \uff1d 'Rome'", "", "[U+FF1D]"},
        {"a curved apostrophe that nothing closes", c, 2, "= \u2018Paris", "", "[U+2018]"},
    };
}

TEST(DesignerTypedValues, AFullWidthSignIsReadAsItsASCIIFormOrNamed) { CheckTyped(FullWidthTexts()); }

// A refusal says what helps, and a text every server of the dialect reads is
// read: PostgreSQL's ~* and !~* before an unquoted pattern, the standard's
// current date and time (as CAST(CURRENT_TIMESTAMP AS DATE) where the
// grammar has no CURRENT_DATE), DATE '...' and TIMESTAMP '...' after an
// operator; a call of a word the dialect's grammar does not read is refused
// as such, not with the hint to quote it, and so is a date for a row of
// texts.
std::vector<TCase> HelpfulTexts() {
    const std::string c = kCustomers, w = kCustomersWritten, o = kOrders, ow = std::string(kWritten) + " Where ";
    const std::vector<std::string> standard = {kPostgreSQL, "TvtOracleSyntaxProvider", "TvtUniversalSyntaxProvider"};
    const std::vector<std::string> withoutCurrentDate = {"TvtMSSQLSyntaxProvider", "TvtSQL92SyntaxProvider"};
    const std::vector<std::string> withoutDateLiterals = {kPostgreSQL, "TvtOracleSyntaxProvider",
                                                          "TvtSQL92SyntaxProvider"};
    return {
        {"~* before an unquoted pattern", c, 2, "~* ^r", w + "customers.city ~* '^r'", "",
         c + " WHERE city ~* '^r'", {kPostgreSQL}},
        {"!~* before an unquoted pattern", c, 2, "!~* ^r", w + "customers.city !~* '^r'", "",
         c + " WHERE city !~* '^r'", {kPostgreSQL}},
        {"before today", o, 1, "< Current_Date", ow + "orders.order_date < Current_Date", "",
         std::string(kOrders) + " WHERE order_date < CURRENT_DATE", standard},
        {"before now", o, 1, "< Current_Timestamp", ow + "orders.order_date < Current_Timestamp", "",
         std::string(kOrders) + " WHERE order_date < CURRENT_TIMESTAMP", {kPostgreSQL, "TvtOracleSyntaxProvider"}},
        {"today where the grammar has no CURRENT_DATE", o, 1, "< Current_Date",
         ow + "orders.order_date < Cast(Current_TimeStamp As Date)", "", "", withoutCurrentDate},
        {"today alone", o, 1, "current_date", ow + "orders.order_date = current_date", "", "", {kPostgreSQL}},
        {"a DATE literal", o, 1, "> Date '2024-06-15'", ow + "orders.order_date > {date 2024-06-15}", "",
         std::string(kOrders) + " WHERE order_date > '2024-06-15'", withoutDateLiterals},
        {"a TIMESTAMP literal", o, 1, ">= Timestamp '2024-06-15 00:00:00'",
         ow + "orders.order_date >= {datetime 2024-06-15 00:00:00}", "",
         std::string(kOrders) + " WHERE order_date >= '2024-06-15'", withoutDateLiterals},
        {"a DATE literal in a list", o, 1, "In (Date '2024-01-06', 2024-12-31)",
         ow + "orders.order_date In ({date 2024-01-06}, {date 2024-12-31})", "",
         std::string(kOrders) + " WHERE order_date IN ('2024-01-06', '2024-12-31')", withoutDateLiterals},
        // Refused, saying what helps.
        {"a DATE literal for a row of texts", o, 2, "> Date '2024-06-15'", "",
         "is a date or a time, which the row's values are not", "", withoutDateLiterals},
        {"a TIME literal for a row of dates", o, 1, "> Time '10:00:00'", "",
         "is a date or a time, which the row's values are not", "", withoutDateLiterals},
        {"Firebird's LOWER", c, 2, "= Lower('PARIS')", "",
         "calls Lower, which the designer does not read in this dialect's conditions", "",
         {"TvtFirebirdSyntaxProvider"}},
        {"today in Access", o, 1, "< Current_Date", "", "\"Current_Date\" is not read in this dialect", "",
         {kAccess}},
    };
}

TEST(DesignerTypedValues, ARefusalSaysWhatHelpsAndWhatServersReadIsRead) { CheckTyped(HelpfulTexts()); }

// Where the user's decimal separator is a comma, a list of numbers whose
// items could be decimals written with it is refused as a decimal comma is,
// with the hint to type a point; the same list with points is read.
// The user's settings with another decimal separator while it lives.
struct TDecimalSeparator {
    const TFormatSettings Was = UserFormatSettings();
    explicit TDecimalSeparator(const char* separator) {
        TFormatSettings settings = Was;
        settings.DecimalSeparator = separator;
        settings.ThousandSeparator = std::string(separator) == "," ? " " : ",";
        SetUserFormatSettings(settings);
    }
    ~TDecimalSeparator() { SetUserFormatSettings(Was); }
};

TEST(DesignerTypedValues, ANumberListUnderADecimalCommaIsRefused) {
    {
        const TDecimalSeparator comma(",");
        TDesigner d("TvtMSSQLSyntaxProvider");
        d.Qb.SetSQL(kOrders);
        const std::string loaded = d.Qb.GetSQL();
        const std::string list = RefusalOf([&] { d.Row(3).SetCriterionText(0, "In (3,75, 7,5)"); });
        EXPECT_NE(list.find("3,75 may be a decimal written with a comma; type decimals with a point (3.75)"),
                  std::string::npos)
            << list;
        const std::string tight = RefusalOf([&] { d.Row(3).SetCriterionText(0, "In (10,20)"); });
        EXPECT_NE(tight.find("10,20 may be a decimal"), std::string::npos) << tight;
        const std::string one = RefusalOf([&] { d.Row(3).SetCriterionText(0, "> 50,5"); });
        EXPECT_NE(one.find("\"50,5\" is not a number: type decimals with a point (50.5)"), std::string::npos) << one;
        EXPECT_EQ(d.Qb.GetSQL(), loaded);
        d.Row(3).SetCriterionText(0, "In (3.75, 7.5)");
        EXPECT_EQ(d.Qb.GetSQL(), std::string(kWritten) + " Where orders.total In (3.75, 7.5)");
        // A text's list is texts.
        d.Row(2).SetCriterionText(0, "In (3,75)");
        EXPECT_NE(d.Qb.GetSQL().find("orders.status In ('3', '75')"), std::string::npos) << d.Qb.GetSQL();
    }
    // Under a decimal point the same list is two numbers.
    const TDecimalSeparator point(".");
    TDesigner d("TvtMSSQLSyntaxProvider");
    d.Qb.SetSQL(kOrders);
    d.Row(3).SetCriterionText(0, "In (10,20)");
    EXPECT_EQ(d.Qb.GetSQL(), std::string(kWritten) + " Where orders.total In (10, 20)");
}

// Under a German locale, where the C library reads "12,5" as a number, a
// decimal comma is no number in a cell either: arithmetic of numbers refuses
// it as a number column does, and takes "12.5".
TEST(DesignerTypedValues, ANumberIsReadAlikeUnderAGermanLocale) {
    const std::string was = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    TDesigner d("TvtMSSQLSyntaxProvider");
    d.Qb.SetSQL("SELECT order_id, total * 2 FROM orders");
    const std::string refusal = RefusalOf([&] { d.Row(1).SetCriterionText(0, "12,5"); });
    d.Row(1).SetCriterionText(1, "12.5");
    const std::string written = d.Qb.GetSQL();
    std::setlocale(LC_ALL, was.c_str());
    EXPECT_NE(refusal.find("\"12,5\" is not a number"), std::string::npos) << refusal;
    EXPECT_EQ(written, "Select orders.order_id, orders.total * 2 From orders Where orders.total * 2 = 12.5");
}

// ---- every operator word x item shape x row kind
//
// Whatever a user types into a criteria cell, an operator word in any case
// and its items, is either refused with a reason (the query as it was) or
// written with each item as one value of the row's type, the operator's
// words kept, and never the text or a part of it that holds an operator word
// or a comma as one value. What is written is read by the dialect again,
// typed again as it shows it keeps the query, and an emptied cell gives the
// query back as it was loaded.

enum class TKind { Text, National, Number, Date, DateTime, Time, Guid, Unknown };

struct TRowKind {
    const char* Name;
    const char* Statement;
    int Row;
    TKind Kind;
};
const TRowKind kRowKinds[] = {
    {"a varchar column", "SELECT customer_id, name, city FROM customers", 2, TKind::Text},
    {"an nvarchar column", "SELECT customer_id, name, city FROM customers", 1, TKind::National},
    {"an int column", "SELECT customer_id, name, city FROM customers", 0, TKind::Number},
    {"a numeric column", "SELECT order_id, order_date, status, total FROM orders", 3, TKind::Number},
    {"a date column", "SELECT order_id, order_date, status, total FROM orders", 1, TKind::Date},
    {"a datetime column", "SELECT event_id, starts_at, at_time, guid FROM events", 1, TKind::DateTime},
    {"a time column", "SELECT event_id, starts_at, at_time, guid FROM events", 2, TKind::Time},
    {"a uniqueidentifier column", "SELECT event_id, starts_at, at_time, guid FROM events", 3, TKind::Guid},
    {"the hidden row of a sort", "SELECT order_id FROM orders ORDER BY order_date", 1, TKind::Date},
    {"Max of a date", "SELECT status, MAX(order_date) FROM orders GROUP BY status", 1, TKind::Date},
    {"Min of a varchar", "SELECT customer_id, MIN(city) FROM customers GROUP BY customer_id", 1, TKind::Text},
    {"Max of an nvarchar", "SELECT city, MAX(name) FROM customers GROUP BY city", 1, TKind::National},
    {"Sum", "SELECT status, SUM(total) FROM orders GROUP BY status", 1, TKind::Number},
    {"Count", "SELECT status, COUNT(order_id) FROM orders GROUP BY status", 1, TKind::Number},
    {"Avg", "SELECT status, AVG(total) FROM orders GROUP BY status", 1, TKind::Number},
    {"Max of a datetime", "SELECT event_id, MAX(starts_at) FROM events GROUP BY event_id", 1, TKind::DateTime},
    {"Min of a time", "SELECT event_id, MIN(at_time) FROM events GROUP BY event_id", 1, TKind::Time},
    {"an expression of dates", "SELECT event_id, COALESCE(on_day, due_day) FROM events", 1, TKind::Date},
    {"an expression of numbers", "SELECT order_id, total + 1 FROM orders", 1, TKind::Number},
    {"a column of no known type", "SELECT visit_id, seen FROM visits", 1, TKind::Unknown},
};

// Item shapes, two values of one kind each (the second for lists and ranges).
struct TShape {
    TKind Kind;
    const char* A;
    const char* B;
};
const TShape kShapes[] = {
    {TKind::Text, "Paris", "Rome"},
    {TKind::Text, "New York", "Saint-Étienne"},
    {TKind::Text, "O'Brien", "Zoe"},
    {TKind::Text, "1st", "2nd"},
    {TKind::Text, "P%", "R_m_"},
    {TKind::National, "Größe", "名前"},
    {TKind::Number, "5", "7"},
    {TKind::Number, "00500", "42"},
    {TKind::Number, "1.5", "2.25"},
    {TKind::Number, "-5", "-1"},
    {TKind::Date, "2024-02-01", "2024-12-31"},
    {TKind::Date, "2024-02-29", "2000-01-01"},
    {TKind::DateTime, "2024-02-01 10:00:00", "2024-12-31 23:59:59"},
    {TKind::Time, "10:30:00", "23:59:59"},
    {TKind::Guid, "6f9619ff-8b86-d011-b42d-00c04fc964ff", "0e984725-c51c-4bf4-9960-e1c80e27aba0"},
};

// The operator forms: "%a" and "%b" stand for the items. Like takes a text.
struct TForm {
    const char* Text;
    bool TextOnly;
};
const TForm kForms[] = {
    {"%a", false},           {"= %a", false},          {"<> %a", false},
    {"< %a", false},         {"<= %a", false},         {"> %a", false},
    {">= %a", false},        {"Like %a", true},        {"Not Like %a", true},
    {"In (%a, %b)", false},  {"Not In (%a, %b)", false}, {"Between %a And %b", false},
    {"Not Between %a And %b", false},
};

enum class TExpect { Yes, No, Either };

// Whether a row of one kind takes an item of another: a text row takes any
// item as a text; a date-time row may take a date and a date or time row a
// date-time; otherwise only its own kind.
TExpect Takes(TKind row, TKind item) {
    if (row == item || row == TKind::Unknown) return TExpect::Yes;
    if (row == TKind::Text || row == TKind::National) return TExpect::Yes;
    if ((row == TKind::Date || row == TKind::Time) && item == TKind::DateTime) return TExpect::Either;
    if (row == TKind::DateTime && item == TKind::Date) return TExpect::Either;
    return TExpect::No;
}

std::string Cased(std::string text, int casing) {
    if (casing == 0) return text;
    // The operator words only: the items keep their case.
    for (const char* word : {"Not", "Like", "In", "Between", "And"}) {
        std::string to = word;
        for (char& ch : to) ch = static_cast<char>(casing == 1 ? std::tolower(ch) : std::toupper(ch));
        text = StringReplace(text, std::string(word) + " ", to + " ", rfReplaceAll);
    }
    return text;
}

// How often a word stands in a text after SpelledAlike, between characters
// that are no letter, digit or underscore.
size_t CountWord(const std::string& alike, const std::string& word) {
    size_t n = 0;
    for (size_t at = 0; (at = alike.find(word, at)) != std::string::npos; at += word.size()) {
        const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        const size_t end = at + word.size();
        if ((at == 0 || !isWord(alike[at - 1])) && (end == alike.size() || !isWord(alike[end]))) ++n;
    }
    return n;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

// The literal a row of the kind writes for an item it takes (a number
// without its sign, which is an operator of its own).
std::string ExpectedLiteral(const TvtBaseSyntaxProvider& provider, TKind row, const std::string& value) {
    switch (row) {
        case TKind::Text:
        case TKind::Guid: return provider.GetValueLiteral(TvtValueLiteral::Text, value);
        case TKind::National: return provider.GetValueLiteral(TvtValueLiteral::NationalText, value);
        case TKind::Number: return value[0] == '-' ? value.substr(1) : value;
        case TKind::Date: return provider.GetValueLiteral(TvtValueLiteral::Date, value);
        case TKind::DateTime: return provider.GetValueLiteral(TvtValueLiteral::DateTime, value);
        case TKind::Time: return provider.GetValueLiteral(TvtValueLiteral::Time, value);
        // A row of no known type takes a number as a number, a date as a
        // date, anything else as a text.
        case TKind::Unknown: {
            const bool date = value.size() >= 10 && value[4] == '-' && value[7] == '-';
            if (date) return ExpectedLiteral(provider, value.size() > 10 ? TKind::DateTime : TKind::Date, value);
            const bool number = value.find_first_not_of("-0123456789.") == std::string::npos;
            return ExpectedLiteral(provider, number ? TKind::Number : TKind::Text, value);
        }
    }
    return value;
}

TEST(DesignerTypedValues, EveryOperatorWordItemShapeAndRowKindIsReadItemByItemOrRefused) {
    int checked = 0;
    for (const char* dialect : kDialectClasses) {
        for (const TRowKind& row : kRowKinds) {
            TDesigner d(dialect);
            if (!ReadsStatement(*d.Provider, row.Statement)) continue;
            d.Qb.SetSQL(row.Statement);
            ASSERT_FALSE(d.Qb.IsAsleep()) << dialect << ": " << row.Statement;
            const std::string loaded = d.Qb.GetSQL();
            const std::string loadedAlike = SpelledAlike(loaded);
            for (const TShape& shape : kShapes) {
                const TExpect expect = Takes(row.Kind, shape.Kind);
                for (const TForm& form : kForms) {
                    if (form.TextOnly && row.Kind != TKind::Text && row.Kind != TKind::National) continue;
                    // Every casing of the words for the first shape of a kind,
                    // as typed for the others.
                    const int casings = &shape == &kShapes[0] || &shape == &kShapes[6] ? 3 : 1;
                    for (int casing = 0; casing < casings; ++casing) {
                        std::string typed = StringReplace(form.Text, "%a", shape.A, rfReplaceAll);
                        typed = Cased(StringReplace(typed, "%b", shape.B, rfReplaceAll), casing);
                        SCOPED_TRACE(std::string(dialect) + ", " + row.Name + ": \"" + typed + "\"");
                        ++checked;
                        const std::string refusal =
                            RefusalOf([&] { d.Row(row.Row).SetCriterionText(0, typed); });
                        const std::string written = d.Qb.GetSQL();
                        if (!refusal.empty()) {
                            EXPECT_NE(expect, TExpect::Yes) << "refused: " << refusal;
                            EXPECT_NE(refusal, "(no reason)");
                            EXPECT_EQ(written, loaded) << "a refused text left the query otherwise";
                            continue;
                        }
                        EXPECT_NE(expect, TExpect::No) << "taken as: " << written;
                        const std::string alike = SpelledAlike(written);
                        EXPECT_NE(written, loaded) << "the criterion was not written";
                        // Each item as one value of the row's type.
                        const bool two = std::string(form.Text).find("%b") != std::string::npos;
                        for (const char* item : {shape.A, shape.B}) {
                            if ((item == shape.B && !two) || expect != TExpect::Yes) break;
                            const std::string literal = ExpectedLiteral(*d.Provider, row.Kind, item);
                            EXPECT_GT(Count(alike, SpelledAlike(literal)), Count(loadedAlike, SpelledAlike(literal)))
                                << "no " << literal << " in " << written;
                        }
                        // Never the text, or a part with a word or a comma, as one value.
                        if (typed != shape.A) {
                            const std::string parts[] = {typed, std::string(shape.A) + ", " + shape.B,
                                                         std::string(shape.A) + " And " + shape.B,
                                                         Cased(std::string(shape.A) + " And " + shape.B, casing)};
                            for (const std::string& part : parts) {
                                for (const TvtValueLiteral k : {TvtValueLiteral::Text, TvtValueLiteral::NationalText}) {
                                    EXPECT_EQ(alike.find(SpelledAlike(d.Provider->GetValueLiteral(k, part))),
                                              std::string::npos)
                                        << "\"" << part << "\" was taken as one value: " << written;
                                }
                            }
                        }
                        // The operator's words and sign are kept.
                        for (const char* word : {"NOT", "LIKE", "IN", "BETWEEN"}) {
                            if (CountWord(SpelledAlike(form.Text), word) > 0) {
                                EXPECT_GT(CountWord(alike, word), CountWord(loadedAlike, word))
                                    << "no " << word << " in " << written;
                            }
                        }
                        for (const char* sign : {"<>", "<=", ">=", "<", ">"}) {
                            if (std::string(form.Text).rfind(std::string(sign) + " ", 0) == 0) {
                                EXPECT_GT(Count(written, sign), Count(loaded, sign))
                                    << "no " << sign << " in " << written;
                                break;
                            }
                        }
                        EXPECT_TRUE(ReadsStatement(*d.Provider, written)) << "the dialect does not read " << written;
                        // Typed again as it shows, the query stays.
                        d.Row(row.Row).SetCriterionText(0, d.Row(row.Row).GetCriterionText(0));
                        EXPECT_EQ(d.Qb.GetSQL(), written) << "after the cell was typed again as shown";
                        d.Row(row.Row).SetCriterionText(0, "");
                        EXPECT_EQ(d.Qb.GetSQL(), loaded) << "after the cell was emptied";
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 10000);
}

// A chain of operators is as deep as it is long, and the designer's walks go
// down a tree as it is deep: a text deeper than the designer takes is refused
// with the reason, as a query, in a criteria cell or as a row's expression,
// and the query stays as it was (a query so refused is kept as typed, as any
// text the designer cannot read), where a chain of 30,000 terms ended the
// program on an 8 MB stack. A chain within the bound and sub-queries nested
// to the parser's own bound load and take a criterion.
TEST(DesignerTypedValues, ATextTooDeepForTheDesignerIsRefusedNeverWalked) {
    const auto chain = [](int terms) {
        std::string e = "total";
        for (int i = 1; i < terms; ++i) e += " + total";
        return e;
    };
    for (const char* dialect : {"TvtMSSQLSyntaxProvider", "TvtPGSQLSyntaxProvider", "TvtMYSQLSyntaxProvider"}) {
        SCOPED_TRACE(dialect);
        TDesigner d(dialect);
        // Within the bound.
        d.Qb.SetSQL("SELECT order_id, " + chain(2000) + " FROM orders");
        ASSERT_FALSE(d.Qb.IsAsleep());
        d.Row(1).SetCriterionText(0, "> 5");
        EXPECT_NE(d.Qb.GetSQL().find(" + orders.total > 5"), std::string::npos);
        std::string nested = "1";
        for (int i = 0; i < 999; ++i) nested = "(SELECT " + nested + ")";
        d.Qb.SetSQL("SELECT " + nested + " AS x FROM orders");
        d.Row(0).SetCriterionText(0, "> 5");
        EXPECT_NE(d.Qb.GetSQL().find(" > 5"), std::string::npos);
        // Past it: the text is kept as typed, as a text the designer cannot
        // read is, and the criteria cell keeps the query.
        const std::string deep = "SELECT order_id, " + chain(12000) + " FROM orders";
        std::string refusal = RefusalOf([&] { d.Qb.SetSQL(deep); });
        EXPECT_NE(refusal.find("too long a chain of operators"), std::string::npos) << refusal;
        EXPECT_TRUE(d.Qb.IsAsleep());
        EXPECT_TRUE(d.Qb.GetSQL() == deep) << "the text the designer refused is not kept";
        d.Qb.SetSQL("SELECT order_id, total FROM orders");
        const std::string loaded = d.Qb.GetSQL();
        refusal = RefusalOf([&] { d.Row(1).SetCriterionText(0, "> " + chain(12000)); });
        EXPECT_NE(refusal.find("too long a chain of operators"), std::string::npos) << refusal;
        EXPECT_EQ(d.Qb.GetSQL(), loaded);
        // And as a row's expression.
        refusal = RefusalOf([&] { d.Row(1).SetExpressionText(chain(12000)); });
        EXPECT_NE(refusal.find("too long a chain of operators"), std::string::npos) << refusal;
        EXPECT_EQ(d.Qb.GetSQL(), loaded);
    }
}

// ---- the census of every operator word and symbol of every dialect
//
// Every keyword a dialect begins or joins a predicate with (the scanner's
// keywords of the kinds its grammar names, TvtBaseParser::PredicateWordKinds)
// and every operator symbol its scanner reads as one token that its grammar
// reads between two values as a comparison, typed as the first word and after
// a bare value, with the value quoted and not, with ASCII blanks and with
// each blank of another script in their place, with the signs that are
// syntax in the text (comparison signs, quotation marks, brackets, a list's
// comma, a pattern's %) typed full-width as an input method types them, all
// at once and one kind at a time, into plain, aggregated and
// expression rows of a known type and of none; the standard predicates also
// in their own forms (a list, a range, Is Null, a value beside Not, Or and
// And, an escape character). Each text is refused with the query kept and a
// reason that shows no invisible character, or it is written as a text the
// dialect reads again, that keeps the query when typed again as shown, holds
// each value as a value of its own and the operator typed, and means what the
// census's meant query means: the condition as typed about the row, which
// the dialect's grammar must read. Where SQLite runs the dialect's texts
// (SQL Server's, the universal dialect's), and on the live servers, both
// return the same rows. A text that has no meant query must be refused.
//
// A row that is itself the query's condition (WHERE EXISTS (...), a
// true-or-false column tested bare) is true or false: its texts compare it
// with True and False, and a value of another kind is refused.

enum class TCensusKind { Text, Number, Date, Truth };

struct TCensusRow {
    const char* Name;
    const char* Statement;
    int Row;
    TCensusKind Kind;
    const char* A;  // two values of the row's kind, without blanks
    const char* B;
    bool Quick;  // typed in the quick entry too
};

const TCensusRow kCensusRows[] = {
    {"a varchar column", kCustomers, 2, TCensusKind::Text, "Paris", "Rome", true},
    {"an int column", kCustomers, 0, TCensusKind::Number, "2", "5", true},
    {"a date column", kOrders, 1, TCensusKind::Date, "2024-01-01", "2024-12-31", true},
    {"a column of no known type", "SELECT visit_id, seen FROM visits", 1, TCensusKind::Date, "2024-01-05",
     "2024-02-10", true},
    {"Max of a date", "SELECT status, MAX(order_date) FROM orders GROUP BY status", 1, TCensusKind::Date, "2024-01-06",
     "2024-12-31", false},
    {"Count", "SELECT status, COUNT(order_id) FROM orders GROUP BY status", 1, TCensusKind::Number, "1", "3", false},
    {"arithmetic of numbers", "SELECT order_id, total + 1 FROM orders", 1, TCensusKind::Number, "31", "41", false},
    {"an expression of no known type", "SELECT visit_id, COALESCE(seen, seen) FROM visits", 1, TCensusKind::Date,
     "2024-01-05", "2023-12-31", false},
    {"an EXISTS condition",
     "SELECT customer_id, city FROM customers WHERE EXISTS (SELECT 1 FROM orders WHERE orders.customer_id = "
     "customers.customer_id AND orders.total > 50)",
     2, TCensusKind::Truth, "True", "False", true},
    {"a true-or-false column as the condition", "SELECT flag_id, flag FROM flags WHERE flag", 1, TCensusKind::Truth,
     "True", "False", true},
    {"a column of no known type as the condition", "SELECT flag_id, mark FROM flags WHERE mark", 1,
     TCensusKind::Truth, "True", "False", true},
};

// The blanks of other scripts a keyboard types for the space bar.
const char* const kOtherBlanks[] = {"\u00a0", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                    "\u2007", "\u2008", "\u2009", "\u200a", "\u202f", "\u205f", "\u3000"};

// The dialect's operator words and symbols as its scanner and grammar give
// them; symbols of three characters only when `long` (PostgreSQL reads
// almost every run of them).
std::vector<std::string> PredicateOperators(TDesigner& d, bool longSymbols) {
    TvtBaseSQLContext& c = d.Qb.GetSQLContext();
    std::unique_ptr<TvtBaseScanner> scanner = d.Provider->CreateScanner();
    const std::unique_ptr<TvtBaseParser> parser = d.Provider->CreateParser(*scanner, &c);
    const TvtKindSet kinds = parser->PredicateWordKinds();
    std::set<std::string> out;
    for (const auto& [text, kind] : scanner->GetKeywords())
        if (kinds.Contains(kind)) out.insert(text);
    auto condition = [&](const std::string& symbol) {
        try {
            const std::unique_ptr<TastNode> n = c.ParseConditionExpression("a " + symbol + " b", true, 0);
            return n != nullptr;
        } catch (const std::exception&) {
            return false;
        }
    };
    const std::string chars = "<>=!^~";
    std::vector<std::string> symbols;
    for (char a : chars) {
        symbols.push_back(std::string(1, a));
        for (char b : chars) {
            symbols.push_back(std::string{a, b});
            for (char e : chars)
                if (longSymbols) symbols.push_back(std::string{a, b, e});
        }
    }
    for (const std::string& symbol : symbols) {
        scanner->ScanText(symbol);
        if (scanner->GetTokenCount() < 1 || scanner->GetToken(0).Text != symbol || scanner->GetToken(1).Kind != 0)
            continue;
        if (symbol.find_first_of("<>=") != std::string::npos && condition(symbol)) out.insert(symbol);
    }
    return {out.begin(), out.end()};
}

struct TCensusText {
    std::string Typed;
    std::string Meant;  // the condition about $, the row; empty: to be refused
    std::string Operator;  // the word or symbol the written text must hold
    std::vector<std::string> Values;
};

// In ASCII: the keywords' case, whatever the locale (a Turkish one would
// make "like" "LİKE").
std::string Upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// The texts typed for a row that is true or false: True and False (also as
// 1 and 0, after = and Not, joined by Or) mean the row or its NOT; where a
// condition is a value, each comparison symbol, a list, a range and Is Null
// with them mean the row compared so, and where it is none (SQL Server) they
// are refused. Values of no truth are refused everywhere: a word, words
// joined by Or, a number list, a date, a text in apostrophes, a pattern, the
// values beside any other word.
std::vector<TCensusText> TruthTexts(const TvtBaseSyntaxProvider& p, const TCensusRow& row,
                                    const std::vector<std::string>& operators) {
    const std::string a = row.A, b = row.B;
    const bool values = p.AllowsPredicateColumns();
    auto where = [values](const std::string& meant) { return values ? meant : std::string(); };
    // (False writes a condition's Not, a column's Not or comparison with
    // False: the rows tell.)
    std::vector<TCensusText> out = {
        {a, "$", "", {}},
        {"1", "$", "", {}},
        {b, "Not $", "", {}},
        {"= " + b, "Not $", "", {}},
        {"0", "Not $", "", {}},
        {"Not " + b, where("$"), "", {}},
        {"= " + a + " Or " + b, where("($ Or Not $)"), "Or", {}},
        {"In (" + a + ", " + b + ")", where("$ In (True, False)"), "In", {}},
        {"Not In (" + a + ", " + b + ")", where("$ Not In (True, False)"), "In", {}},
        {"Between " + b + " And " + a, where("$ Between False And True"), "Between", {}},
        {"Is Null", where("$ Is Null"), "Null", {}},
        {"Is Not Null", where("$ Is Not Null"), "Null", {}},
        {"abc", "", "", {}},
        {"Paris Or Rome", "", "", {}},
        {"In (1, 2)", "", "", {}},
        {"2024-01-01", "", "", {}},
        {"= " + a + " And " + b, "", "", {}},
    };
    for (const std::string& op : operators) {
        const std::string u = Upper(op);
        const bool symbol = std::isalpha(static_cast<unsigned char>(op[0])) == 0;
        std::string meant;
        if (op == "=")
            meant = "$";
        else if (symbol)
            meant = where("$ " + op + " " + a);
        else if (u == "NOT")
            meant = where("Not $");
        else if (u == "IS")
            meant = where("$ Is " + a);
        out.push_back({op + " " + a, meant, meant == "$" ? "" : op, {}});
        // A text in apostrophes is no truth, nor are two values compared
        // with each other; True Or False is the row or its NOT.
        out.push_back({op + " " + p.QuoteString(a), "", op, {}});
        out.push_back({a + " " + op + " " + b, u == "OR" ? where("($ Or Not $)") : "", op, {}});
        out.push_back({p.QuoteString(a) + " " + op + " " + p.QuoteString(b), "", op, {}});
    }
    return out;
}

// Whether the dialect's scanner reads a comment at the text's start.
bool BeginsComment(TvtBaseSyntaxProvider& p, const std::string& text) {
    std::unique_ptr<TvtBaseScanner> scanner = p.CreateScanner();
    scanner->ScanText(text);
    return scanner->GetTokenCount() == 0 || scanner->GetToken(0).Kind == 0;
}

// Whether the dialect's grammar reads the text as a name.
bool ReadsAsName(TvtBaseSyntaxProvider& p, const std::string& text) {
    TvtBaseSQLContext c;
    c.SetSyntaxProvider(&p);
    try {
        return dynamic_cast<TSQLExpressionColumn*>(c.ParseExpression(text).get()) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

// Null beside every operator with its value: after Or, and before And where
// the text joins nothing by Or (which would bind looser); the shapes
// of a value typed without its operator: a name in each of the dialect's
// quotes, a bracket, a function, a concatenation, a national literal;
// comment marks after a value; digits joined by a dash on a number row,
// which no number is.
void AddNullAndValueShapeTexts(TvtBaseSyntaxProvider& p, const TCensusRow& row,
                               std::vector<TCensusText>& out) {
    const std::string a = row.A, b = row.B;
    const TvtValueLiteral kind = row.Kind == TCensusKind::Date ? TvtValueLiteral::Date : TvtValueLiteral::Text;
    const std::string la = row.Kind == TCensusKind::Number ? a : p.GetValueLiteral(kind, a);
    const std::string qa = p.QuoteString(a), qb = p.QuoteString(b);
    const size_t n = out.size();
    for (size_t i = 0; i < n; ++i) {
        const TCensusText t = out[i];
        // Beside each operator with its unquoted value.
        if (t.Meant.empty() || t.Typed.rfind(a, 0) == 0 || t.Typed.find(qa) != std::string::npos) continue;
        out.push_back({t.Typed + " Or Null", "(" + t.Meant + ") Or $ Is Null", "Is", t.Values});
        if (CountWord(Upper(t.Typed), "OR") == 0)
            out.push_back({"Not Null And " + t.Typed, "$ Is Not Null And (" + t.Meant + ")", "Is", t.Values});
    }
    // A name in the dialect's quotes is its text (MySQL's double quotes
    // make a text of their own).
    std::vector<std::string> names = {"\"" + a + "\""};
    if (p.GetOpeningQuote() != "\"") names.push_back(p.GetOpeningQuote() + a + p.GetClosingQuote());
    for (const std::string& name : names)
        out.push_back({name, ReadsAsName(p, name) ? "$ = " + la : "$ = " + name, "", {a}});
    out.push_back({"(" + a + ")", "$ = (" + la + ")", "", {a}});
    out.push_back({"Trim(" + qa + ")", "$ = Trim(" + qa + ")", "", {a}});
    // MySQL's || is Or.
    const bool concatenates = p.GetOpeningQuote() != "`";
    out.push_back({qa + " || " + qb, concatenates ? "$ = " + qa + " || " + qb : "", "", {a, b}});
    out.push_back({"N" + qa, "$ = N" + qa, "", {a}});
    // A comment the dialect reads would drop the rest of the text: refused.
    for (const char* mark : {"--", "/*", "#"}) {
        if (!BeginsComment(p, std::string(mark) + " x */")) continue;
        const std::string rest = std::string(" ") + mark + (mark[0] == '/' ? " x */" : " x");
        out.push_back({a + rest, "", "", {a}});
        out.push_back({"= " + a + rest, "", "=", {a}});
        out.push_back({"In (" + a + ", " + b + ")" + rest, "", "In", {a, b}});
    }
    if (row.Kind != TCensusKind::Number) return;
    for (const std::string& dashed : {std::string("2024-01-01"), a + "-" + b}) {
        out.push_back({dashed, "", "", {}});
        out.push_back({"= " + dashed, "", "=", {}});
        out.push_back({"In (" + dashed + ", " + b + ")", "", "In", {}});
    }
}

// The texts typed for one row: each word or symbol in the generic forms, the
// standard predicates in their own.
std::vector<TCensusText> CensusTexts(TvtBaseSyntaxProvider& p, const TCensusRow& row,
                                     const std::vector<std::string>& operators) {
    if (row.Kind == TCensusKind::Truth) return TruthTexts(p, row, operators);
    const std::string a = row.A, b = row.B;
    const TvtValueLiteral kind = row.Kind == TCensusKind::Date ? TvtValueLiteral::Date : TvtValueLiteral::Text;
    auto lit = [&](const std::string& v) { return row.Kind == TCensusKind::Number ? v : p.GetValueLiteral(kind, v); };
    auto quoted = [&](const std::string& v) { return p.QuoteString(v); };
    const std::string la = lit(a), lb = lit(b);
    std::vector<TCensusText> out;
    for (const std::string& op : operators) {
        const std::string u = Upper(op);
        // A pattern is a text (Firebird's CONTAINING and STARTING take one too).
        const bool pattern = u.find("LIKE") != std::string::npos || u == "CONTAINING" || u == "STARTING";
        const std::string pa = pattern ? p.GetValueLiteral(TvtValueLiteral::Text, a) : la;
        // Not before a value compares the row with it.
        const bool negation = u == "NOT";
        out.push_back({op + " " + a, negation ? "Not $ = " + la : "$ " + op + " " + pa, op, {a}});
        out.push_back({op + " " + quoted(a), negation ? "Not $ = " + quoted(a) : "$ " + op + " " + quoted(a), op, {a}});
        const std::string after = u == "OR" ? "($ = " + la + " Or $ = " + lb + ")" : "";
        out.push_back({a + " " + op + " " + b, after, op, {a, b}});
        out.push_back({quoted(a) + " " + op + " " + quoted(b),
                       u == "OR" ? "($ = " + quoted(a) + " Or $ = " + quoted(b) + ")" : "", op, {a, b}});
    }
    out.push_back({"Not " + a, "Not $ = " + la, "Not", {a}});
    out.push_back({"Not " + quoted(a), "Not $ = " + quoted(a), "Not", {a}});
    out.push_back({"= " + a + " Or " + b, "($ = " + la + " Or $ = " + lb + ")", "Or", {a, b}});
    out.push_back({"= " + a + " And " + b, "", "And", {a, b}});
    out.push_back({"= " + a + " And <> " + b, "($ = " + la + " And $ <> " + lb + ")", "And", {a, b}});
    out.push_back({"In (" + a + ", " + b + ")", "$ In (" + la + ", " + lb + ")", "In", {a, b}});
    out.push_back({"Not In (" + a + ", " + b + ")", "$ Not In (" + la + ", " + lb + ")", "In", {a, b}});
    out.push_back({"Between " + a + " And " + b, "$ Between " + la + " And " + lb, "Between", {a, b}});
    out.push_back({"Not Between " + a + " And " + b, "$ Not Between " + la + " And " + lb, "Between", {a, b}});
    out.push_back({"Is Null", "$ Is Null", "Null", {}});
    out.push_back({"Is Not Null", "$ Is Not Null", "Null", {}});
    if (row.Kind == TCensusKind::Text)
        out.push_back({"Like " + a + "!%% Escape !", "$ Like " + quoted(a + "!%%") + " Escape '!'", "Escape", {a}});
    AddNullAndValueShapeTexts(p, row, out);
    return out;
}

// The query the text means, or empty where the dialect's grammar does not
// read it (the text is then to be refused); `bare` is the query without the
// row's criteria.
std::string MeantQuery(TDesigner& d, const std::string& bare, TvtSelectItem& row, const std::string& condition) {
    if (condition.empty()) return {};
    const std::string expression =
        BuildNodeSQL(*row.BuildFullExpression(), d.Qb.GetSQLContext().SQLBuilderDefault());
    std::string meant;
    for (const char ch : condition) meant += ch == '$' ? expression : std::string(1, ch);
    meant = bare + (row.GetConditionsType() == TvtSelectItem::ctHaving ? " Having " : " Where ") + meant;
    return ReadsStatement(*d.Provider, meant) ? meant : std::string();
}

// Whether the text shows a character of the blanks of other scripts as it
// is (a refusal shows them by their codes).
bool ShowsOtherBlank(const std::string& text) {
    for (const char* blank : kOtherBlanks)
        if (text.find(blank) != std::string::npos) return true;
    return false;
}

// The full-width forms an input method types for the ASCII signs.
std::string FullWidth(char sign) {
    std::string out;
    Utf8Append(out, static_cast<char32_t>(0xFF01 + (sign - '!')));
    return out;
}

// The text with the signs of one kind that are syntax in it typed full-width
// as an input method types them: the operator's comparison signs (a word of
// them alone, as every census text has one), the quotation marks round a
// value (curved, as the apostrophe key gives them), the brackets, the
// comma of a list (U+FF0C or the ideographic U+3001) and a pattern's %.
// Kind 0 is all of them at once; empty where the text holds none.
std::string FullWidthTyping(const std::string& typed, int kind) {
    auto wants = [kind](int k) { return kind == 0 || kind == k; };
    std::string out;
    bool quoted = false, changed = false;
    for (size_t at = 0; at < typed.size(); ++at) {
        const char ch = typed[at];
        const bool wordStart = at == 0 || typed[at - 1] == ' ';
        if (ch == '\'' && wants(2)) {
            out += quoted ? "\u2019" : "\u2018";
            quoted = !quoted;
            changed = true;
            continue;
        }
        if (quoted) {
            out += ch;
            continue;
        }
        // (An escape character is a value.)
        const bool escape = at >= 7 && typed.compare(at - 7, 7, "Escape ") == 0;
        if (wordStart && !escape && std::string_view("<>=!^~@&|?").find(ch) != std::string_view::npos && wants(1)) {
            const size_t end = typed.find(' ', at);
            const std::string word = typed.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (word.find_first_not_of("<>=!^~@&|?*") == std::string::npos) {
                for (const char sign : word) out += FullWidth(sign);
                at += word.size() - 1;
                changed = true;
                continue;
            }
        }
        if ((ch == '(' || ch == ')') && wants(3)) {
            out += FullWidth(ch);
            changed = true;
        } else if (ch == ',' && (wants(4) || wants(5))) {
            out += kind == 5 ? "\u3001" : FullWidth(ch);
            changed = true;
        } else if (ch == '%' && wants(6)) {
            out += FullWidth(ch);
            changed = true;
        } else {
            out += ch;
        }
    }
    return changed ? out : std::string();
}

constexpr int kFullWidthKinds = 7;

struct TCensusRun {
    int Typed = 0;
    int WideTaken = 0;  // the texts typed with full-width signs that were read
    std::vector<TvtRowsCase> Rows;  // the written texts to run beside their meant ones
    std::set<std::string> Compared;
};

// How much of the census runs: the quick rows with one blank of another
// script in turn for each text and the symbols of up to two characters,
// every row and symbol so, or every row and symbol with every blank.
enum class TCensusScope { QuickRows, EveryRow, EveryBlank };

// Types the census's texts into the rows of the dialect.
TCensusRun RunCensus(const std::string& dialect, TCensusScope scope) {
    const bool full = scope == TCensusScope::EveryBlank;
    TCensusRun run;
    size_t turn = 0;
    std::vector<std::string> operators;
    for (const TCensusRow& row : kCensusRows) {
        if (scope == TCensusScope::QuickRows && !row.Quick) continue;
        TDesigner d(dialect);
        if (!ReadsStatement(*d.Provider, row.Statement)) continue;
        d.Qb.SetSQL(row.Statement);
        if (d.Qb.IsAsleep()) {
            ADD_FAILURE() << dialect << " keeps asleep " << row.Statement;
            continue;
        }
        const std::string loaded = d.Qb.GetSQL();
        const std::string loadedAlike = SpelledAlike(loaded);
        // A condition row holds its condition as loaded: the meant queries
        // are written without it, and it is loaded anew after each text
        // taken (typed back as shown, it would no longer stand bare).
        const bool condition = !d.Row(row.Row).GetCriterionText(0).empty();
        std::string bare = loaded;
        auto reload = [&] {
            d.Qb.SetSQL(row.Statement);
            EXPECT_EQ(d.Qb.GetSQL(), loaded);
        };
        if (condition) {
            d.Row(row.Row).SetCriterionText(0, "");
            bare = d.Qb.GetSQL();
            reload();
        }
        if (operators.empty()) operators = PredicateOperators(d, scope != TCensusScope::QuickRows);
        const std::vector<TCensusText> texts = CensusTexts(*d.Provider, row, operators);
        TvtMeaningCensus meaning(*d.Provider);
        for (const TCensusText& text : texts) {
            const std::string meant = MeantQuery(d, bare, d.Row(row.Row), text.Meant);
            std::vector<std::string> typings = {text.Typed};
            for (size_t k = 0; k < std::size(kOtherBlanks); ++k)
                if (full || k == turn % std::size(kOtherBlanks))
                    typings.push_back(StringReplace(text.Typed, " ", kOtherBlanks[k], rfReplaceAll));
            // Its signs full-width: all at once, and one kind at a time.
            std::set<std::string> wide;
            for (int k = 0; k < kFullWidthKinds; ++k)
                if (const std::string w = FullWidthTyping(text.Typed, k);
                    !w.empty() && (full || k == 0 || k == 1 + static_cast<int>(turn % (kFullWidthKinds - 1)))) {
                    typings.push_back(w);
                    wide.insert(w);
                }
            ++turn;
            for (const std::string& typed : typings) {
                SCOPED_TRACE(dialect + ", " + row.Name + ": \"" + typed + "\"");
                ++run.Typed;
                const std::string refusal = RefusalOf([&] { d.Row(row.Row).SetCriterionText(0, typed); });
                const std::string written = d.Qb.GetSQL();
                if (!refusal.empty()) {
                    EXPECT_NE(refusal, "(no reason)");
                    EXPECT_FALSE(ShowsOtherBlank(refusal)) << "the refusal shows an invisible blank: " << refusal;
                    EXPECT_EQ(written, loaded) << "a refused text left the query otherwise";
                    continue;
                }
                EXPECT_FALSE(meant.empty()) << "a text the dialect does not read so was taken as: " << written;
                run.WideTaken += wide.count(typed) > 0 ? 1 : 0;
                if (meant.empty()) {
                    d.Row(row.Row).SetCriterionText(0, "");
                    if (condition) reload();
                    continue;
                }
                const std::string alike = SpelledAlike(written);
                for (const std::string& value : text.Values)
                    EXPECT_NE(alike.find(SpelledAlike(value)), std::string::npos) << "no " << value << " in " << written;
                // (True typed for a condition writes the condition alone.)
                if (!text.Operator.empty()) {
                    const std::string op = SpelledAlike(text.Operator);
                    EXPECT_GT(CountWord(alike, op) + Count(alike, op),
                              CountWord(loadedAlike, op) + Count(loadedAlike, op))
                        << "no " << text.Operator << " in " << written;
                }
                // Never the text, nor a part of it with the operator, as one value.
                for (const std::string& part : {text.Typed, typed}) {
                    // (A name in quotes read as its text is spelled alike as
                    // the quoted text in apostrophes: that one is looked for
                    // as written.)
                    const std::string one = d.Provider->QuoteString(part);
                    const bool quotes = part.find_first_of("\"[]`") != std::string::npos;
                    EXPECT_EQ(quotes ? written.find(one) : alike.find(SpelledAlike(one)), std::string::npos)
                        << "\"" << part << "\" was taken as one value: " << written;
                }
                EXPECT_TRUE(ReadsStatement(*d.Provider, written)) << "the dialect does not read " << written;
                // The meant query's literals and names, each in the written text.
                EXPECT_EQ(meaning.CompareUnordered(meant, written), "") << meant << "\nwritten: " << written;
                d.Row(row.Row).SetCriterionText(0, d.Row(row.Row).GetCriterionText(0));
                EXPECT_EQ(d.Qb.GetSQL(), written) << "after the cell was typed again as shown";
                d.Row(row.Row).SetCriterionText(0, "");
                EXPECT_EQ(d.Qb.GetSQL(), bare) << "after the cell was emptied";
                if (condition) reload();
                // A text typed with other blanks that is written alike is run once.
                if (run.Compared.insert(meant + '\n' + written).second)
                    run.Rows.push_back({dialect + ", " + row.Name + ": " + typed, meant, {written}});
            }
        }
    }
    return run;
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
    "INSERT INTO customers VALUES (4, 'O''Brien', 'New York', 10);\n"
    "INSERT INTO customers VALUES (5, 'Größe', 'A-1', 20);\n"
    "INSERT INTO customers VALUES (6, '1st', 'Saint-Étienne', 30);\n"
    "INSERT INTO customers VALUES (7, 'ß', 'Prague', 40);\n"
    "INSERT INTO customers VALUES (8, 'Dee', '50% off', 50);\n"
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
    "INSERT INTO order_items VALUES (3, 7, 6);\n"
    "CREATE TABLE events (event_id INTEGER, starts_at TIMESTAMP, at_time TIME, guid CHAR(36), on_day DATE, "
    "due_day DATE);\n"
    "INSERT INTO events VALUES (1, '2024-01-01 00:00:00', '08:00:00', '6f9619ff-8b86-d011-b42d-00c04fc964ff', "
    "'2024-01-05', NULL);\n"
    "INSERT INTO events VALUES (2, '2024-02-29 00:00:00', '10:30:00', '0e984725-c51c-4bf4-9960-e1c80e27aba0', "
    "'2024-02-10', '2024-03-01');\n"
    "INSERT INTO events VALUES (3, '2024-02-29 12:00:00', '12:00:00', '12345678-1234-1234-1234-123456789012', "
    "'2023-12-31', NULL);\n"
    "INSERT INTO events VALUES (4, '2023-06-30 23:59:59', '13:15:00', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', "
    "'2024-06-01', '2024-01-15');\n"
    "CREATE TABLE visits (visit_id INTEGER, seen DATE);\n"
    "INSERT INTO visits VALUES (1, '2024-01-05');\n"
    "INSERT INTO visits VALUES (2, '2024-02-10');\n"
    "INSERT INTO visits VALUES (3, '2023-12-31');\n"
    "INSERT INTO visits VALUES (4, '2024-02-29');\n"
    "CREATE TABLE flags (flag_id INTEGER, flag BOOLEAN, mark BOOLEAN);\n"
    "INSERT INTO flags VALUES (1, TRUE, TRUE);\n"
    "INSERT INTO flags VALUES (2, FALSE, FALSE);\n"
    "INSERT INTO flags VALUES (3, NULL, NULL);\n"
    "INSERT INTO flags VALUES (4, TRUE, FALSE);\n";

// SQLite runs SQL Server's texts and the universal dialect's.
void CheckCensusOnSQLite(TCensusScope scope) {
    const bool full = scope == TCensusScope::EveryBlank;
    TvtSqliteRows sqlite("", kFixture);
    int typed = 0, wideTaken = 0;
    size_t ran = 0;
    for (const char* dialect : kDialectClasses) {
        const TCensusRun run = RunCensus(dialect, scope);
        typed += run.Typed;
        wideTaken += run.WideTaken;
        const std::string name = dialect;
        if (name == "TvtMSSQLSyntaxProvider" || name == "TvtUniversalSyntaxProvider")
            ran += CheckSameRows(sqlite, run.Rows).size();
    }
    EXPECT_GT(typed, full ? 40000 : 4000);
    EXPECT_GT(ran, full ? 250u : 100u) << "the meant queries SQLite ran";
    EXPECT_GT(wideTaken, full ? 2000 : 1000) << "the texts typed with full-width signs that were read";
}

TEST(DesignerTypedValues, EveryOperatorWordAndSymbolOfTheDialectIsReadAsMeantOrRefused) {
    CheckCensusOnSQLite(TCensusScope::QuickRows);
}

// The whole cross product: every row kind, every blank of another script
// for every text.
TEST(DesignerTypedValuesLive, EveryOperatorWordAndSymbolInEveryRowWithEveryBlank) {
    CheckCensusOnSQLite(TCensusScope::EveryBlank);
}

// Each written text returns the rows of the query the user meant; the
// server runs both.
void CheckRows(const std::string& dialect, TvtRowsRunner& runner, const std::vector<std::vector<TCase>>& tables) {
    if (!runner.Unavailable().empty()) GTEST_SKIP() << runner.Unavailable();
    std::vector<TvtRowsCase> cases;
    for (const std::vector<TCase>& table : tables)
        for (const TCase& k : table) {
            if (k.Meant.empty() || !ForDialect(k, dialect)) continue;
            TDesigner d(dialect);
            d.Qb.SetSQL(k.Text);
            d.Row(k.Row).SetCriterionText(0, k.Typed);
            cases.push_back({k.Name, k.Meant, {d.Qb.GetSQL()}});
        }
    const std::vector<std::string> ran = CheckSameRows(runner, cases);
    for (const TvtRowsCase& c : cases)
        EXPECT_NE(std::find(ran.begin(), ran.end(), c.Name), ran.end()) << runner.Name() << " refuses " << c.Original;
}

// The census's texts in the dialect return the rows of its meant queries
// (those the server runs); a text typed with another blank is written as
// with an ASCII one, which the census shows without a server.
void CheckCensusRows(const std::string& dialect, TvtRowsRunner& runner) {
    if (!runner.Unavailable().empty()) return;
    EXPECT_GT(CheckSameRows(runner, RunCensus(dialect, TCensusScope::EveryRow).Rows).size(), 100u)
        << "the meant queries the server ran";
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
    CheckRows("TvtPGSQLSyntaxProvider", psql,
              {kTyped, kAggregated, OperatorTexts(), BareValueTexts(), OperatorWordTexts(), DatesOnComputedRows(),
               BlankTexts(), NullItemTexts(), BareValueShapeTexts(), NationalLiteralTexts(), DroppedValueTexts(),
               FullWidthTexts(), HelpfulTexts()});
    CheckCensusRows("TvtPGSQLSyntaxProvider", psql);
}

TEST(DesignerTypedValuesLive, MariaDB) {
    TvtClientRows mariadb = FixtureRows("mariadb", liveservers::MariaDB(), 0);
    CheckRows("TvtMYSQLSyntaxProvider", mariadb,
              {kTyped, kAggregated, OperatorTexts(), BareValueTexts(), OperatorWordTexts(), DatesOnComputedRows(),
               BlankTexts(), NullItemTexts(), BareValueShapeTexts(), NationalLiteralTexts(), DroppedValueTexts(),
               FullWidthTexts(), HelpfulTexts()});
    CheckCensusRows("TvtMYSQLSyntaxProvider", mariadb);
}

TEST(DesignerTypedValuesLive, Firebird) {
    TW_NEED_FIREBIRD();
    TFirebirdRows firebird(
        firebird::Embedded().MakeDatabase("typed.fdb", std::string(kFixture) + "COMMIT;\n"));
    CheckRows("TvtFirebirdSyntaxProvider", firebird,
              {kTyped, kAggregated, OperatorTexts(), BareValueTexts(), OperatorWordTexts(), DatesOnComputedRows(),
               BlankTexts(), NullItemTexts(), BareValueShapeTexts(), NationalLiteralTexts(), DroppedValueTexts(),
               FullWidthTexts(), HelpfulTexts()});
    CheckCensusRows("TvtFirebirdSyntaxProvider", firebird);
}

// SQLite reads SQL Server's literals of dates and texts; its date-times and
// national texts, with their T and N, the universal dialect's plain ones.
TEST(DesignerTypedValues, SQLiteReturnsTheMeantRows) {
    TvtSqliteRows sqlite("", kFixture);
    CheckRows("TvtMSSQLSyntaxProvider", sqlite,
              {kTyped, BlankTexts(), NullItemTexts(), BareValueShapeTexts(), DroppedValueTexts(), FullWidthTexts()});
    CheckRows("TvtUniversalSyntaxProvider", sqlite,
              {kAggregated, OperatorTexts(), BareValueTexts(), OperatorWordTexts(), DatesOnComputedRows(),
               NullItemTexts(), BareValueShapeTexts(), DroppedValueTexts(), FullWidthTexts(), HelpfulTexts()});
}

}  // namespace

