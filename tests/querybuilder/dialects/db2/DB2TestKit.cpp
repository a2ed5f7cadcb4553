/*
 * Gives the DB2 tests their corpus and a filtered set of texts for a peer parser. The corpus is
 * built on first use and shared afterwards. The filter parses each remaining text again and
 * rewrites its Fast form in capitals.
 */
#include "DB2TestKit.h"

#include <gtest/gtest.h>

#include <set>

#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"

namespace db2testkit {

std::string CorpusDir() { return TW_SOURCE_DIR "/tests/querybuilder/dialects/db2/corpus"; }

const TvtDialectCorpus& Corpus() {
    static const TvtDialectCorpus corpus{CorpusDir(),
                                         {{"expressions", TvtParseEntry::Expression},
                                          {"statements", TvtParseEntry::SelectStatement},
                                          {"db2only", TvtParseEntry::SelectStatement}}};
    return corpus;
}

std::vector<TvtReadText> ForNodeSqlParser(TvtBaseSyntaxProvider& provider, const std::vector<TvtReadText>& texts) {
    const std::string list = CorpusDir() + "/node-sql-parser.differs";
    std::set<std::string> differs;
    for (const std::string& line : ReadReviewedList(list)) differs.insert(line.substr(0, line.find("\t#")));
    TvtGoldenParser parser(provider);
    TSQLBuilderFast upper;
    upper.SetKeywordFormat(akfUpperCase);
    std::vector<TvtReadText> out;
    for (const TvtReadText& t : texts) {
        // Erasing strikes the name off as it is skipped, so whatever is left in the set after the
        // loop matched no text and is reported as a stale entry.
        if (differs.erase(t.Name)) continue;
        const TvtGoldenResult r = parser.Parse(Accept(t.Original, "", "", t.Entry));
        if (!r.Tree) continue;
        out.push_back(t);
        out.back().Fast = BuildNodeSQL(*r.Tree, upper);
    }
    for (const std::string& name : differs) ADD_FAILURE() << name << " of " << list << " is no text read";
    return out;
}

}  // namespace db2testkit
