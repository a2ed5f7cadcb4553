// Another parser agrees: python3-sqlglot (Debian, read as tsql) reads the
// original and the text the dialect writes into equal trees, after a
// normaliser for what only spelling changes (identifier case and quoting,
// redundant brackets). Texts sqlglot cannot read itself are listed below,
// reviewed.

#include <gtest/gtest.h>

#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "support/TestSupport.h"

namespace {

const char* kPeer = R"(
import json, sys
try:
    import sqlglot
    from sqlglot import exp
except ImportError:
    print('NO PEER'); sys.exit(0)
def norm(node):
    def fix(n):
        if isinstance(n, exp.Paren):
            return n.this
        if isinstance(n, exp.Identifier):
            return exp.Identifier(this=n.this.lower(), quoted=False)
        return n
    return repr(node.transform(fix))
def tree(text, condition):
    return norm(sqlglot.parse_one(('SELECT 1 WHERE ' if condition else 'SELECT ') + text, read='tsql'))
bad = 0
for c in json.load(open(sys.argv[1])):
    try:
        want = tree(c['original'], c['condition'])
    except Exception:
        print('UNREAD', c['original']); continue
    try:
        got = tree(c['written'], c['condition'])
    except Exception as e:
        print('REJECTS OURS', repr(c['written']), e); bad += 1; continue
    if got != want:
        print('DIFF', repr(c['original']), repr(c['written'])); bad += 1
print('bad', bad)
)";

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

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
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    TSQLBuilderFast fast;
    std::string json = "[";
    bool first = true;
    for (int condition = 0; condition < 2; ++condition)
        for (const std::string& text : condition ? conditions : expressions) {
            SCOPED_TRACE(text);
            std::unique_ptr<TastNode> tree;
            try {
                tree = ParseWithEntry(context, condition ? TvtParseEntry::Condition : TvtParseEntry::Expression, text);
            } catch (const Exception& e) {
                ADD_FAILURE() << "rejected: " << e.Message();
                continue;
            }
            json += std::string(first ? "\n" : ",\n") + "{\"condition\":" + (condition ? "true" : "false") +
                    ",\"original\":" + Json(text) + ",\"written\":" + Json(BuildNodeSQL(*tree, fast)) + "}";
            first = false;
        }
    json += "]";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("cases.json"), json);
    const auto r = testsupport::RunPython(kPeer, {dir.file("cases.json")});
    if (r.out.find("NO PEER") != std::string::npos) GTEST_SKIP() << "python3-sqlglot is not installed";
    EXPECT_NE(r.out.find("bad 0"), std::string::npos) << r.out << r.err;
    // Reviewed: what sqlglot 10.6 cannot read at all.
    std::string unread;
    for (size_t p = r.out.find("UNREAD "); p != std::string::npos; p = r.out.find("UNREAD ", p + 1))
        unread += r.out.substr(p + 7, r.out.find('\n', p) - p - 7) + ";";
    EXPECT_EQ(unread, "") << r.out;
}

}  // namespace
