#include <gtest/gtest.h>

#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/TestDialect.h"

namespace {

TEST(RoundTrip, TestDialect) {
    const std::map<std::string, TvtDialectFactory> dialects = {
        {"test", [] { return std::make_unique<TestSyntaxProvider>(); }},
        {"test[]",
         [] {
             auto p = std::make_unique<TestSyntaxProvider>();
             p->SetBracketQuotes(true);
             return p;
         }},
    };
    const std::vector<TvtRoundTripCase> cases = {
        {"test", "select a from t", "Select a From t", "Select a\nFrom t"},
        {"test", "SELECT DISTINCT dbo.[Order Details].x AS y, * FROM dbo.[Order Details] od WHERE a=1",
         "Select Distinct dbo.\"Order Details\".x As y, * From dbo.\"Order Details\" od Where a = 1",
         "Select Distinct dbo.\"Order Details\".x As y, *\nFrom dbo.\"Order Details\" od\nWhere a = 1"},
        {"test[]", "select \"a\"\"b\", [x]]y] from t", "Select [a\"b], [x]]y] From t", "Select [a\"b], [x]]y]\nFrom t"},
        {"test", "select f( a , 2.5 ), -b from t where not a=1 or b is not null and c<>'it''s'",
         "Select f(a, 2.5), -b From t Where Not a = 1 Or b Is Not Null And c <> 'it''s'",
         "Select f(a, 2.5), -b\nFrom t\nWhere Not a = 1 Or b Is Not Null And c <> 'it''s'"},
        {"test", "select a from t, u where (a + 1) * 2 > b order by a desc, b",
         "Select a From t, u Where (a + 1) * 2 > b Order By a Desc, b",
         "Select a\nFrom t, u\nWhere (a + 1) * 2 > b\nOrder By a Desc, b"},
        {"test", "select \"Abc\", \"ABC\", \"select\" from t -- note", "Select \"Abc\", ABC, \"select\" From t",
         "Select \"Abc\", ABC, \"select\"\nFrom t"},
        {"test", "a.b + /* c */ 1", "a.b + 1", "a.b + 1", TvtParseEntry::Expression},
        {"test", "dbo.[Order Details] as od", "dbo.\"Order Details\" As od", "", TvtParseEntry::FromSource},
    };
    CheckRoundTrips(dialects, cases);
}

}  // namespace
