// The texts the dialect writes compute what the texts it read compute: for
// the expressions and conditions SQL Server shares with SQLite, Debian's
// python3 sqlite3 evaluates the original and every written form over a small
// table with NULLs, duplicates and quotes, row by row (each row's value
// beside its rowid, so the multisets the kit compares are row by row).

#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

const char* kFixture = R"(
create table t (a integer, b integer, s text, [my col] text);
insert into t values (1, 2, 'x', 'it''s'), (1, 2, 'x', 'it''s'), (null, 3, 'a%b', null), (-4, null, null, 'Q'),
  (7, 7, 'abc', ''), (0, -1, 'b_c', '"q"');
)";

TEST(MSSQLValues, WrittenTextsComputeTheSameRows) {
    const std::vector<std::string> expressions = {
        "a + b * 2", "(a + b) * 2", "a - b - 1", "-a * b", "- -a", "a % 3 + b / 2", "a & b | 1", "~ a + 1",
        "'it''s' + s", "Coalesce(a, b, 0)", "NullIf(a, 1)", "Cast(a As varchar(10))", "Cast(b As real) / 2",
        "Case a When 1 Then 'one' When 7 Then 'seven' Else 'other' End", "Case When a > b Then a Else b End",
        "Case When s Like 'a%' Then 1 End", "[my col]", "t.[my col]", "abs(a) + length(s)", "upper(s)",
        "Coalesce([my col], 'none')", "Case When a Is Null Then 'null' When a Between 0 And 1 Then 'low' End"};
    const std::vector<std::string> conditions = {
        "a = 1", "a <> 1 Or b = 3", "a = 1 And b = 2 Or s Is Null", "Not a = 1", "Not (a = 1 Or b = 3)",
        "a Between 0 And 5", "a Not Between 0 And 5", "s Like 'a%'", "s Not Like '%c'",
        "s Like 'a!%b' Escape '!'", "a In (1, 7, -4)", "a Not In (1, 7)", "a Is Not Null And b Is Null",
        "[my col] = 'it''s'", "(a) = 1", "Coalesce(a, 0) >= b", "a + 1 > b - 1", "Not Not a = 1",
        "Case When a > 0 Then 1 Else 0 End = 1", "s = 'x' And (a = 1 Or a = 7)"};

    TvtMSSQLSyntaxProvider provider;
    std::vector<TvtRowsCase> cases;
    for (int condition = 0; condition < 2; ++condition) {
        auto query = [&](const std::string& x) {
            return "select rowid, " + (condition ? "case when " + x + " then 1 else 0 end" : x) + " from t";
        };
        for (const TvtReadText& t : ReadTexts(provider, condition ? TvtParseEntry::Condition : TvtParseEntry::Expression,
                                              condition ? conditions : expressions))
            cases.push_back({t.Name, query(t.Original), {query(t.Fast), query(t.Formatted), query(t.Piped)}});
    }
    TvtSqliteRows sqlite("", kFixture);
    EXPECT_EQ(CheckSameRows(sqlite, cases).size(), expressions.size() + conditions.size())
        << "SQLite runs every original";
}

}  // namespace
