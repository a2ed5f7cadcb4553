// The texts the dialect writes compute what the texts it read compute: for
// the expressions and conditions SQL Server shares with SQLite, Debian's
// python3 sqlite3 evaluates the original and every written form over a small
// table with NULLs, duplicates and quotes, row by row.

#include <gtest/gtest.h>

#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "support/TestSupport.h"

namespace {

const char* kFixture = R"(
create table t (a integer, b integer, s text, [my col] text);
insert into t values (1, 2, 'x', 'it''s'), (1, 2, 'x', 'it''s'), (null, 3, 'a%b', null), (-4, null, null, 'Q'),
  (7, 7, 'abc', ''), (0, -1, 'b_c', '"q"');
)";

const char* kChecker = R"(
import json, sqlite3, sys
cases = json.load(open(sys.argv[1]))
db = sqlite3.connect(':memory:')
db.executescript(sys.argv[2])
bad = 0
for c in cases:
    wrap = (lambda x: 'select case when ' + x + ' then 1 else 0 end from t order by rowid') if c['condition'] \
        else (lambda x: 'select ' + x + ' from t order by rowid')
    try:
        want = db.execute(wrap(c['original'])).fetchall()
    except Exception as e:
        print('ERROR original', repr(c['original']), e); bad += 1; continue
    for text in c['written']:
        try:
            got = db.execute(wrap(text)).fetchall()
        except Exception as e:
            print('ERROR', repr(text), e); bad += 1; continue
        if got != want:
            print('DIFF', repr(c['original']), repr(text), got, want); bad += 1
print('checked', len(cases), 'bad', bad)
)";

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        if (ch == '\r') { out += "\\r"; continue; }
        if (ch == '\n') { out += "\\n"; continue; }
        out += static_cast<char>(ch);
    }
    return out + "\"";
}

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
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    TSQLBuilderFast fast;
    TSQLBuilder formatted;
    TSQLBuilderPiped piped;
    piped.SetRightMargin(40);

    std::string json = "[";
    bool first = true;
    for (int condition = 0; condition < 2; ++condition) {
        for (const std::string& text : condition ? conditions : expressions) {
            SCOPED_TRACE(text);
            std::unique_ptr<TastNode> tree;
            try {
                tree = ParseWithEntry(context, condition ? TvtParseEntry::Condition : TvtParseEntry::Expression, text);
            } catch (const Exception& e) {
                ADD_FAILURE() << "rejected: " << e.Message();
                continue;
            }
            const std::string original = text;
            json += first ? "\n" : ",\n";
            first = false;
            json += "{\"condition\":" + std::string(condition ? "true" : "false") + ",\"original\":" + Json(original) +
                    ",\"written\":[" + Json(BuildNodeSQL(*tree, fast)) + "," + Json(BuildNodeSQL(*tree, formatted)) +
                    "," + Json(BuildNodeSQL(*tree, piped)) + "]}";
        }
    }
    json += "\n]";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("cases.json"), json);
    const auto r = testsupport::RunPython(kChecker, {dir.file("cases.json"), kFixture});
    EXPECT_NE(r.out.find("bad 0"), std::string::npos) << r.out << r.err;
}

}  // namespace
