#include "PGSQLTestKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "querybuilder/core/vtSQLBuilder.h"
#include "support/TestSupport.h"

#ifdef TW_HAVE_PG_QUERY
#include <pg_query.h>
#endif

namespace pgsqltestkit {

std::string CorpusDir() { return TW_PGSQL_CORPUS_DIR; }

const TvtDialectCorpus& Corpus() {
    static const TvtDialectCorpus corpus{CorpusDir(), {{"statements", TvtParseEntry::SelectStatement}}};
    return corpus;
}

#ifdef TW_HAVE_PG_QUERY
bool HavePgQuery() { return true; }

std::optional<std::string> PgTree(const std::string& sql) {
    PgQueryParseResult r = pg_query_parse(sql.c_str());
    std::optional<std::string> tree;
    // The tree is copied into a string here because the next call frees the result that owns it.
    if (!r.error) tree = r.parse_tree;
    pg_query_free_parse_result(r);
    if (!tree) return tree;
    // Offsets differ between two spellings of one query, so they must go before trees are
    // compared. The comma taken is the one in front: {"location":7,"x":1} becomes {,"x":1}, and
    // the loop below makes it {"x":1}.
    static const std::regex location(R"re(,?"(location|stmt_location|stmt_len)":-?\d+)re");
    std::string out = std::regex_replace(*tree, location, "");
    // A field list may now start with its comma.
    for (size_t at = out.find("{,"); at != std::string::npos; at = out.find("{,", at)) out.erase(at + 1, 1);
    static const std::regex asc("\"SORTBY_ASC\"");
    return std::regex_replace(out, asc, "\"SORTBY_DEFAULT\"");
}

std::vector<TvtNamedText> ServerViews() {
    std::vector<TvtNamedText> views;
    static const std::regex head(R"re(CREATE\s+(OR\s+REPLACE\s+)?(RECURSIVE\s+)?VIEW\s+([\w."]+)\s*(\([^)]*\))?\s+AS\s+)re",
                                 std::regex::icase);
    for (const char* script : {"system_views", "information_schema"}) {
        const std::string path = std::string("/usr/share/postgresql/15/") + script + ".sql";
        if (!std::filesystem::exists(path)) continue;
        const std::string text = testsupport::ReadFile(path);
        PgQuerySplitResult split = pg_query_split_with_parser(text.c_str());
        if (!split.error) {
            for (int i = 0; i < split.n_stmts; ++i) {
                // The splitter gives byte offsets into the whole script, so text must stay
                // unchanged while they are used.
                const std::string stmt = text.substr(static_cast<size_t>(split.stmts[i]->stmt_location),
                                                     static_cast<size_t>(split.stmts[i]->stmt_len));
                std::smatch m;
                // A search, not a full match: comments may precede CREATE, and whatever follows AS
                // is left in the suffix as the query.
                if (!std::regex_search(stmt, m, head)) continue;
                std::string body = m.suffix();
                // WITH CHECK OPTION and the like belong to the view, not to its query.
                static const std::regex option(R"re(\s+WITH\s+(LOCAL\s+|CASCADED\s+)?CHECK\s+OPTION\s*$)re",
                                               std::regex::icase);
                body = std::regex_replace(body, option, "");
                if (PgTree(body)) views.push_back({std::string(script) + " " + m[3].str(), body});
            }
        }
        pg_query_free_split_result(split);
    }
    return views;
}
#else
bool HavePgQuery() { return false; }
std::optional<std::string> PgTree(const std::string&) { return std::nullopt; }
std::vector<TvtNamedText> ServerViews() { return {}; }
#endif

std::vector<TvtReadText> CheckServerViews(TvtBaseSyntaxProvider& provider, const std::vector<TvtNamedText>& views) {
    return CheckNamedTexts(provider, views, CorpusDir() + "/server-views.rejected");
}

void CheckSameTrees(const std::vector<TvtReadText>& texts) {
    for (const TvtReadText& t : texts) {
        SCOPED_TRACE(t.Name);
        const std::optional<std::string> original = PgTree(t.Original);
        // ASSERT leaves the function, so one refused text ends the check for those after it, while
        // a differing tree below is reported and the loop goes on.
        ASSERT_TRUE(original) << "PostgreSQL refuses the original: " << t.Original;
        for (const std::string* written : {&t.Fast, &t.Formatted}) {
            const std::optional<std::string> tree = PgTree(*written);
            ASSERT_TRUE(tree) << "PostgreSQL refuses our text: " << *written;
            EXPECT_EQ(*tree, *original) << "our text: " << *written << "\noriginal: " << t.Original;
        }
    }
}

std::vector<TvtReadText> ForPeer(TvtBaseSyntaxProvider& provider, std::vector<TvtReadText> texts) {
    // The word boundaries keep DESC, but the search covers the whole text, so ASC inside a literal
    // or comment drops it too.
    static const std::regex otherwise(R"re(\b(ASC|INTO)\b)re", std::regex::icase);
    std::erase_if(texts, [](const TvtReadText& t) { return std::regex_search(t.Original, otherwise); });
    TvtGoldenParser parser(provider);
    TSQLBuilderFast upper;
    upper.SetKeywordFormat(akfUpperCase);
    for (TvtReadText& t : texts) {
        TvtGoldenCase c;
        c.Input = t.Original;
        c.Entry = t.Entry;
        const TvtGoldenResult r = parser.Parse(c);
        // Only Fast is rewritten; a text that yields no tree keeps the Fast it came with, and
        // Formatted is left alone.
        if (r.Tree) t.Fast = BuildNodeSQL(*r.Tree, upper);
    }
    return texts;
}

}  // namespace pgsqltestkit
