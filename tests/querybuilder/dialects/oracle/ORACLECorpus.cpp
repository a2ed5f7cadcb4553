/*
 * Prepares the Oracle corpus texts for comparison with an outside reader: one function drops the
 * entries listed as differing, the other parses each original again and writes our text with
 * capital keywords.
 */
#include "ORACLECorpus.h"

#include <gtest/gtest.h>

#include <set>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtSQLBuilder.h"

std::vector<TvtReadText> WithoutDiffering(const std::vector<TvtReadText>& texts, const std::string& peer) {
    const std::string list = kOracleCorpus.Dir + "/" + peer + ".differs";
    std::set<std::string> listed;
    for (const std::string& line : ReadReviewedList(list)) listed.insert(line.substr(0, line.find("\t#")));
    std::vector<TvtReadText> kept;
    for (const TvtReadText& t : texts)
        if (!listed.erase(t.Name)) kept.push_back(t);
    // Names left here matched no text, so a stale list entry fails the test.
    for (const std::string& name : listed) ADD_FAILURE() << name << " of " << list << " is no text read";
    return kept;
}

std::vector<TvtReadText> WithCapitalKeywords(TvtBaseSyntaxProvider& provider, std::vector<TvtReadText> texts) {
    TvtGoldenParser parser(provider);
    TSQLBuilderFast capitals;
    capitals.SetKeywordFormat(akfUpperCase);
    for (TvtReadText& t : texts) {
        TvtGoldenCase c;
        c.Input = t.Original;
        c.Entry = t.Entry;
        const TvtGoldenResult r = parser.Parse(c);
        // A text whose original does not parse stays in the list with the Fast it came with.
        if (r.Tree) t.Fast = BuildNodeSQL(*r.Tree, capitals);
    }
    return texts;
}
