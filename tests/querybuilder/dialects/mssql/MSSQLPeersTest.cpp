// Another parser agrees: python3-sqlglot (Debian, read as tsql) reads every
// one of these expressions and conditions, and reads the text the dialect
// writes from it into the same tree (after the kit's normaliser for what
// only spelling changes).

#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

TEST(MSSQLPeers, SqlglotReadsOurTextsAsTheOriginals) {
    const std::vector<std::string> expressions = {
        "a + b * c", "(a + b) * c", "a - b - c", "a * (b - c)", "-a * b", "a % 2", "a & b | c ^ d",
        "[Order Details].[Unit Price] * 2", "dbo.t.c", "N'x' + 'it''s'", "0x1F", "1.5E-3", "null", "@p + 1",
        "Coalesce(a, b, 0)", "NullIf(a, 0)", "Count(*)", "Count(Distinct a)", "Sum(a)", "Max(a) - Min(a)",
        "Upper(Left(name, 3))", "GetDate()", "dbo.fn(1, 2)", "Cast(a As varchar(10))", "Cast(a As decimal(10, 2))",
        "Convert(varchar(10), d, 120)", "DateAdd(day, 1, d)", "DateDiff(month, a, b)",
        "Case a When 1 Then 'x' When 2 Then 'y' Else 'z' End", "Case When a > 1 Then 'x' End",
        "Row_Number() Over (Order By a)", "Sum(x) Over (Partition By a Order By c Desc)", "@@ROWCOUNT",
        "current_user", "a Collate Latin1_General_CI_AS", "~a"};
    const std::vector<std::string> conditions = {
        "a = 1 And b = 2 Or c = 3", "Not a = 1", "a Not In (1, 2)", "a Between 1 And 2 And b = 3",
        "a Like 'x!%' Escape '!'", "a Is Not Null", "a != b", "a <> b Or a >= b", "(a = 1 Or b = 2) And c = 3",
        "Not (a = 1)", "a Not Like 'x%'", "a Not Between 1 And 2", "[x y] = 'z'", "Contains(*, 'word')"};

    TvtMSSQLSyntaxProvider provider;
    std::vector<TvtReadText> texts = ReadTexts(provider, TvtParseEntry::Expression, expressions);
    for (TvtReadText& t : ReadTexts(provider, TvtParseEntry::Condition, conditions)) texts.push_back(std::move(t));
    CheckPeerReads(SqlglotPeer("tsql"), texts, {});
}

}  // namespace
