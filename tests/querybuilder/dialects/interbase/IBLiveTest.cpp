// Firebird 3 embedded (no server process) decides the forms InterBase and
// Firebird share: over EMPLOYEE and the fixture's tables it runs the corpus's
// statements and our texts of them, through the test connection, with the
// same rows (corpus/firebird.ran lists what it runs), the view bodies of
// Firebird's employee.sql are read, and the server's own errors stand where
// our grammar cannot tell.

#include <gtest/gtest.h>

#include <regex>

#include "platform/sys/Process.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/DialectKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"
#include "FirebirdRows.h"
#include "support/FirebirdConnection.h"
#include "support/FirebirdEmbedded.h"

namespace {

const TvtDialectCorpus kCorpus{TW_SOURCE_DIR "/tests/querybuilder/dialects/interbase/corpus",
                               {{"statements", TvtParseEntry::SelectStatement}}};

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
    TFirebirdRows firebird;
    CheckCorpusRows(kCorpus, CheckCorpus(provider, kCorpus), firebird);
}

// The query builder component's texts of the corpus's statements, as loaded
// and after an edit, return the rows of the originals.
TEST(IBLive, TheComponentsTextsReturnTheSameRows) {
    TW_NEED_FIREBIRD();
    TvtIBSyntaxProvider provider;
    TFirebirdRows firebird;
    CheckCorpusComponentRows(kCorpus, CheckCorpusComponent(provider, kCorpus), firebird);
}

// And the texts the designer's edits write of them.
TEST(IBLive, TheDesignersEditsReturnTheSameRows) {
    TW_NEED_FIREBIRD();
    TvtIBSyntaxProvider provider;
    TFirebirdRows firebird;
    CheckCorpusEditRows(kCorpus, CheckCorpusEdits(provider, kCorpus), firebird);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on the server.
TEST(IBLive, SequencesOfGesturesGiveTheRowsMeant) {
    TW_NEED_FIREBIRD();
    TvtIBSyntaxProvider provider;
    TFirebirdRows firebird;
    CheckCorpusSequences(provider, kCorpus, &firebird);
}

// FIRST takes one primary: the item is "- 1", ten rows of it.
TEST(IBLive, FirstTakesOnePrimary) {
    TW_NEED_FIREBIRD();
    TvtIBSyntaxProvider provider;
    const std::string ours = Written(provider, "SELECT FIRST 10 - 1 FROM employee");
    ASSERT_EQ(ours, "Select First 10 -1 From employee");
    const auto rows = TFirebirdRows().Run({ours});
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
    TFirebirdRows firebird;
    EXPECT_EQ(CheckSameRows(firebird, cases).size(), bodies.size());
}

// A PLAN naming a source the query lacks is the server's error.
TEST(IBLive, APlanOfAnotherTableIsTheServersError) {
    TW_NEED_FIREBIRD();
    TvtIBSyntaxProvider provider;
    ExpectPlanOfAnotherTableRefused(provider);
}

}  // namespace
