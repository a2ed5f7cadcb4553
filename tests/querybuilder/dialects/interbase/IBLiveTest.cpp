// Firebird 3 embedded (no server process) decides the forms InterBase and
// Firebird share: over EMPLOYEE and the fixture's tables isql-fb runs the
// corpus's statements and our texts of them with the same rows (corpus/
// isql.ran lists what it runs), the view bodies of Firebird's employee.sql
// are read, and the server's own errors stand where our grammar cannot tell.

#include <gtest/gtest.h>

#include <regex>

#include "platform/sys/Process.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"
#include "support/FirebirdEmbedded.h"

namespace {

const TvtDialectCorpus kCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/interbase/corpus",
                               {{"statements", TvtParseEntry::SelectStatement}}};

// isql-fb's rows, all queries in one run.
class TIsqlRows : public TvtRowsRunner {
public:
    std::string Name() const override { return "isql"; }
    std::string Unavailable() const override { return firebird::Embedded().Reason; }
    std::vector<std::optional<std::vector<std::string>>> Run(const std::vector<std::string>& queries) override {
        return firebird::Embedded().Rows(queries);
    }
};

#define TW_NEED_FIREBIRD()                                                        \
    if (!firebird::Embedded().Available) GTEST_SKIP() << firebird::Embedded().Reason

std::string Written(TvtIBSyntaxProvider& provider, const std::string& text) {
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    TvtGoldenParser parser(provider);
    TvtGoldenResult r = parser.Parse(Accept(text, "", "", TvtParseEntry::SelectStatement));
    return r.Tree ? parser.WriteFast(*r.Tree) : std::string();
}

TEST(IBLive, CorpusRowsOnFirebird) {
    TW_NEED_FIREBIRD();
    TvtIBSyntaxProvider provider;
    TIsqlRows isql;
    CheckCorpusRows(kCorpus, CheckCorpus(provider, kCorpus), isql);
}

// FIRST takes one primary: the item is "- 1", ten rows of it.
TEST(IBLive, FirstTakesOnePrimary) {
    TW_NEED_FIREBIRD();
    TvtIBSyntaxProvider provider;
    const std::string ours = Written(provider, "SELECT FIRST 10 - 1 FROM employee");
    ASSERT_EQ(ours, "Select First 10 -1 From employee");
    const auto rows = firebird::Embedded().Rows({ours});
    ASSERT_TRUE(rows[0]);
    EXPECT_EQ(*rows[0], std::vector<std::string>(10, "-1"));
}

// The view bodies of employee.sql, read from the installed example.
TEST(IBLive, EmployeeViewBodiesAreRead) {
    TW_NEED_FIREBIRD();
    const TProcessResult r =
        RunProcess({"gzip", "-dc", "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz"});
    std::string script;
    for (const std::string& line : r.Output) script += line + "\n";
    const std::regex view(R"(CREATE VIEW\s+\w+\s+AS\s+(SELECT[^;]*);)", std::regex::icase);
    std::vector<std::string> bodies;
    for (std::sregex_iterator i(script.begin(), script.end(), view), end; i != end; ++i) bodies.push_back((*i)[1]);
    ASSERT_FALSE(bodies.empty());
    TvtIBSyntaxProvider provider;
    const std::vector<TvtReadText> read = ReadTexts(provider, TvtParseEntry::SelectStatement, bodies);
    std::vector<TvtRowsCase> cases;
    for (const TvtReadText& t : read) cases.push_back({t.Name, t.Original, {t.Fast, t.Formatted}});
    firebird::Embedded();
    TIsqlRows isql;
    EXPECT_EQ(CheckSameRows(isql, cases).size(), bodies.size());
}

// What the grammar cannot tell, the server does: a PLAN naming a source the
// query lacks is read and written back, and Firebird refuses both texts.
TEST(IBLive, APlanOfAnotherTableIsTheServersError) {
    TW_NEED_FIREBIRD();
    TvtIBSyntaxProvider provider;
    const std::string original = "SELECT emp_no FROM employee e PLAN (x NATURAL)";
    const std::string ours = Written(provider, original);
    ASSERT_EQ(ours, "Select emp_no From employee e Plan (x Natural)");
    const std::string out = firebird::Embedded().Isql(ours + ";\n");
    EXPECT_NE(out.find("Statement failed"), std::string::npos) << out;
    EXPECT_NE(out.find("X"), std::string::npos) << out;
}

}  // namespace
