/*
 * Supplies the MySQL tests with texts to read and prepares them for comparison. View bodies are
 * cut out of the server's script as plain text, checked against the corpus's rejections list and
 * answered as read texts. ForPeer then takes such texts, drops those listed as differing, parses
 * each original again and replaces our text with a capital-keyword one. The corpus, the keyword
 * list and the regular expressions are built once, on first use, and shared by later calls.
 */
#include "MYSQLTestKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtSQLBuilder.h"

namespace mysqltestkit {

// TW_SOURCE_DIR has to be a string literal, since it is joined to the path by literal
// concatenation.
std::string CorpusDir() { return TW_SOURCE_DIR "/tests/querybuilder/dialects/mysql/corpus"; }

const TvtDialectCorpus& Corpus() {
    static const TvtDialectCorpus corpus{CorpusDir(),
                                         {{"expressions", TvtParseEntry::Expression},
                                          {"conditions", TvtParseEntry::Condition},
                                          {"statements", TvtParseEntry::SelectStatement}}};
    return corpus;
}

bool HasCommaLimit(const std::string& text) {
    // "LIMIT 5, 10" matches and "LIMIT 10 OFFSET 5" does not; a parameter as first number does not
    // match either, as digits are required.
    static const std::regex form(R"(\blimit\s+\d+\s*,)", std::regex::icase);
    return std::regex_search(text, form);
}

const std::vector<std::string>& UnreservedKeywords() {
    static const std::vector<std::string> words = {
        "any",       "some",        "extract",    "timezone_hour", "timezone_minute", "end",
        "escape",    "fields",      "dumpfile",   "rollup",        "share",           "mode",
        "raid0",     "soname",      "x509",       "stdev",         "bool",            "boolean",
        "datetime",  "geometry",    "point",      "linestring",    "polygon",         "multigeometry",
        "multipoint", "multilinestring", "multipolygon", "nchar",  "nvarchar",        "national",
        "fixed"};
    return words;
}

std::vector<std::string> NameForms(const std::string& name) {
    const std::string& n = name;
    // The third form uses the name as inner alias, column, filter and sort key at once, so for
    // "mode" it reads "SELECT mode FROM (SELECT 1 AS mode) AS q WHERE mode > 0 ORDER BY mode".
    return {"SELECT * FROM (SELECT 1 AS a) " + n,
            "SELECT 1 " + n,
            "SELECT " + n + " FROM (SELECT 1 AS " + n + ") AS q WHERE " + n + " > 0 ORDER BY " + n,
            "SELECT " + n + ".a FROM (SELECT 1 AS a) AS " + n + " WHERE " + n + ".a = ANY (SELECT 1)"};
}

std::vector<TvtReadText> ForPeer(TvtBaseSyntaxProvider& provider, const std::vector<TvtReadText>& texts,
                                 const std::string& differsList) {
    std::set<std::string> differs;
    // A line without a tab and "#" is taken whole, because find then gives npos and substr runs to
    // the end.
    for (const std::string& line : ReadReviewedList(differsList)) differs.insert(line.substr(0, line.find("\t#")));
    TvtGoldenParser parser(provider);
    TSQLBuilderFast upper;
    upper.SetKeywordFormat(akfUpperCase);
    std::vector<TvtReadText> out;
    for (const TvtReadText& t : texts) {
        // Erasing does two jobs: it tells whether the entry is listed, and it leaves in the set
        // just the names that matched nothing, which fail below.
        if (differs.erase(t.Name)) continue;
        TvtGoldenCase c;
        c.Input = t.Original;
        c.Entry = t.Entry;
        const TvtGoldenResult r = parser.Parse(c);
        if (!r.Tree) continue;
        out.push_back(t);
        out.back().Fast = BuildNodeSQL(*r.Tree, upper);
    }
    for (const std::string& name : differs) ADD_FAILURE() << name << " of " << differsList << " is no text read";
    return out;
}

namespace {

// The index after the statement that starts at `from`: its first ';' outside
// quotes and comments.
size_t StatementEnd(const std::string& s, size_t from) {
    // A doubled quote as in 'it''s' needs no case of its own: the first one closes the string and
    // the next opens another. Backslash escapes the next character except inside backquotes, and
    // an unclosed quote runs to the end and gives npos.
    for (size_t i = from; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch == ';') return i;
        if (ch == '\'' || ch == '"' || ch == '`') {
            for (++i; i < s.size() && s[i] != ch; ++i)
                if (s[i] == '\\' && ch != '`') ++i;
        } else if (ch == '-' && s.compare(i, 3, "-- ") == 0) {
            i = s.find('\n', i);
            if (i == std::string::npos) break;
        }
    }
    return std::string::npos;
}

}  // namespace

std::vector<TvtSysView> SysSchemaViews() {
    std::ifstream in(kSysSchemaScript, std::ios::binary);
    if (!in) return {};
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string script = buffer.str();
    // "VIEW name (" at a line start, the column list, ") AS", the SELECT.
    static const std::regex head(R"((^|\n)VIEW ([A-Za-z0-9_$]+) \()");
    std::vector<TvtSysView> views;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), head); it != std::sregex_iterator(); ++it) {
        const size_t open = static_cast<size_t>(it->position(0) + it->length(0));
        const size_t close = script.find(')', open);
        const size_t as = script.find("AS", close);
        const size_t end = StatementEnd(script, as + 2);
        // One check covers the three searches, since npos from an earlier one is caught here
        // before anything is cut. The views collected so far are still returned.
        if (close == std::string::npos || as == std::string::npos || end == std::string::npos) break;
        // For "VIEW v (a) AS SELECT 1;" as is 11 and end is 22, so 9 characters are cut, the
        // leading space included.
        std::string body = script.substr(as + 2, end - as - 2);
        body.erase(0, body.find_first_not_of(" \t\r\n"));
        views.push_back({(*it)[2].str(), body});
    }
    return views;
}

std::vector<TvtReadText> CheckSysSchemaViews(TvtBaseSyntaxProvider& provider, const std::vector<TvtSysView>& views) {
    std::vector<TvtNamedText> bodies;
    for (const TvtSysView& v : views) bodies.push_back({v.Name, v.Body});
    std::vector<TvtReadText> texts = CheckNamedTexts(provider, bodies, CorpusDir() + "/sys-schema.rejected");
    // The prefix is added after the check, because the rejections file lists the bare view names.
    for (TvtReadText& t : texts) t.Name = "sys " + t.Name;
    return texts;
}

std::vector<std::string> FieldLines(TvtMetadataObject& object) {
    std::vector<std::string> out;
    for (int i = 0; i < object.GetFields().GetCount(); ++i) {
        const TvtMetadataField& f = *object.GetFields().GetField(i);
        std::string line = f.GetName().GetUnquotedText() + " " + f.FieldTypeName;
        if (f.PrimaryKey) line += " pk";
        if (f.Nullable) line += " null";
        out.push_back(line);
    }
    return out;
}

}  // namespace mysqltestkit
