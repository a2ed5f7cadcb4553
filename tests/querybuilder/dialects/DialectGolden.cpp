/*
 * Runs table rows and corpus entries through one dialect's parser and checks that what was read
 * survives being written and read again. Each text goes through Parse, which makes a new scanner
 * and parser around the golden parser's one context. An accepted tree is written by the fast,
 * formatted and piped builders, and each text is parsed again under the same settings and compared
 * by fast text and by an outline without case and quote marks. Corpus refusals are collected as
 * lines and compared with the listed ones in both directions. Differences are reported as gtest
 * failures.
 */
#include "querybuilder/dialects/DialectGolden.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// The longer prefix has to come first: "TSQLExpressionAggregate" gives "Aggregate", where "TSQL"
// alone would leave "ExpressionAggregate". A prefix is cut only before a capital, so the bare name
// "TSQLExpression" fails the first test and becomes "Expression" by the second.
std::string ShortName(const char* name) {
    std::string s = name;
    for (const char* prefix : {"TSQLExpression", "TSQL", "Tast", "TMSSQL"})
        if (s.rfind(prefix, 0) == 0 && s.size() > std::string(prefix).size() && isupper(s[std::string(prefix).size()]))
            return s.substr(std::string(prefix).size());
    return s;
}

// Appends to out and recurses through GetChildNodes. Identifiers are tested before plain tokens,
// so they get their "!" and a visible "" for empty text whatever other test they would pass.
void Shape(const TastNodeBase& node, std::string& out) {
    if (auto* id = dynamic_cast<const TastTokenIdentifier*>(&node)) {
        out += id->GetText().empty() ? std::string("\"\"") : id->GetText();
        if (id->GetCaseSensitive()) out += "!";
        return;
    }
    if (auto* t = dynamic_cast<const TastToken*>(&node)) {
        out += t->GetText();
        return;
    }
    if (auto* s = dynamic_cast<const TastNodeSpace*>(&node)) {
        out += "_" + std::to_string(s->GetKind());
        return;
    }
    if (auto* op = dynamic_cast<const TSQLOperator*>(&node)) {
        out += op->Text;
        return;
    }
    TastNodeList children;
    node.GetChildNodes(children);
    // An extender that is also a node in its own right keeps its name even when it has no
    // children; only a pure extender vanishes.
    const bool extender = dynamic_cast<const TastExtender*>(&node) && !dynamic_cast<const TastNode*>(&node);
    if (extender && children.empty()) return;
    out += ShortName(node.ClassName());
    std::string inner;
    for (const TastNodeBase* c : children) {
        std::string part;
        Shape(*c, part);
        // An empty extender gives an empty part; skipping it before the blank is added avoids
        // double blanks in the outline.
        if (part.empty()) continue;
        if (!inner.empty()) inner += ' ';
        inner += part;
    }
    if (!inner.empty()) out += "(" + inner + ")";
}

// Drops a carriage return only before a line feed: "a\r\nb\rc" becomes "a\nb\rc".
std::string Lf(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

std::string EntryName(TvtParseEntry e) {
    switch (e) {
        case TvtParseEntry::Expression: return "expression";
        case TvtParseEntry::Condition: return "condition";
        case TvtParseEntry::Identifier: return "identifier";
        case TvtParseEntry::SelectStatement: return "select";
        case TvtParseEntry::SelectItem: return "select item";
        case TvtParseEntry::FromSource: return "from source";
        case TvtParseEntry::QualifiedName: return "name";
    }
    return "?";
}

}  // namespace

std::string TreeShape(const TastNodeBase& node) {
    std::string out;
    Shape(node, out);
    return out;
}

namespace {

// The outline without what only spelling changes: the builders write names
// in their listed case and unquoted where no quotes are needed ("!" marks a
// quoted name in the outline).
std::string SpellingFree(const TastNodeBase& node) {
    std::string out;
    for (char ch : TreeShape(node)) {
        if (ch == '!') continue;
        // Folds only ASCII letters, 'A' (65) to 'a' (97); bytes of other characters pass
        // unchanged.
        out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    }
    return out;
}

}  // namespace

// The provider is kept by reference and its address goes to the context, so it has to outlive this
// object. One context serves all Parse calls.
TvtGoldenParser::TvtGoldenParser(TvtBaseSyntaxProvider& provider)
    : provider_(provider), context_(std::make_unique<TvtBaseSQLContext>()) {
    context_->SetSyntaxProvider(&provider);
}

// Defined here because deleting the context needs its complete type, which the header only
// declares.
TvtGoldenParser::~TvtGoldenParser() = default;

TvtGoldenResult TvtGoldenParser::Parse(const TvtGoldenCase& c) {
    TvtGoldenResult r;
    std::unique_ptr<TvtBaseScanner> scanner = provider_.CreateScanner();
    if (c.Entry == TvtParseEntry::Identifier) {
        // Set before ScanText, so that the flags hold for the whole text.
        scanner->ScanComments = false;
        scanner->SkipIgnored = false;
    }
    scanner->ScanText(c.Input);
    std::unique_ptr<TvtBaseParser> parser = provider_.CreateParser(*scanner, context_.get());
    // A negative version leaves the number CreateParser gave the parser.
    if (c.Version >= 0) parser->VersionNumber = c.Version;
    if (c.Entry == TvtParseEntry::Condition) {
        parser->FullExpressions = c.Strict;
        parser->ExpressionKind = c.Logical;
    }
    parser->VerifyReplay = true;
    r.Tree = parser->Parse(c.Entry);
    // Filled only on a refusal, so callers test Tree before they read the token.
    if (!r.Tree) r.ErrorToken = parser->GetErrorToken();
    return r;
}

std::string TvtGoldenParser::WriteFast(const TastNode& node) {
    TSQLBuilderFast b;
    return BuildNodeSQL(node, b);
}

std::string TvtGoldenParser::WriteFormatted(const TastNode& node) {
    TSQLBuilder b;
    return Lf(BuildNodeSQL(node, b));
}

std::string TvtGoldenParser::WritePiped(const TastNode& node, int margin) {
    TSQLBuilderPiped b;
    b.SetRightMargin(margin);
    return Lf(BuildNodeSQL(node, b));
}

void CheckGoldenTable(TvtBaseSyntaxProvider& provider, const std::vector<TvtGoldenCase>& cases) {
    TvtGoldenParser p(provider);
    for (const TvtGoldenCase& c : cases) {
        SCOPED_TRACE(EntryName(c.Entry) + (c.Strict ? "" : " loose") + (c.Logical ? " logical" : "") +
                     (c.Version >= 0 ? " v" + std::to_string(c.Version) : "") + ": " + c.Input);
        try {
            TvtGoldenResult r = p.Parse(c);
            if (c.Rejected) {
                EXPECT_FALSE(r.Tree) << "accepted as " << (r.Tree ? TreeShape(*r.Tree) : "");
                if (r.Tree) continue;
                EXPECT_EQ(r.ErrorToken.Text, c.Text);
                if (c.Line) EXPECT_EQ(r.ErrorToken.Line, c.Line);
                if (c.Col) EXPECT_EQ(r.ErrorToken.Col, c.Col);
                continue;
            }
            // A failed ASSERT returns from the function, so the rows after an unexpected refusal
            // are not run.
            ASSERT_TRUE(r.Tree) << "rejected at \"" << r.ErrorToken.Text << "\"";
            if (!c.Shape.empty()) EXPECT_EQ(TreeShape(*r.Tree), c.Shape);
            // Identifier rows end here: their outline is checked, their Text is not.
            if (c.Entry == TvtParseEntry::Identifier) continue;
            const std::string fast = p.WriteFast(*r.Tree);
            EXPECT_EQ(fast, c.Text);
            // Every written form reads back to the same tree text.
            for (const std::string& written : {fast, p.WriteFormatted(*r.Tree), p.WritePiped(*r.Tree, 40)}) {
                // The copy keeps entry, flags and version, so the written text is read under the
                // rules of the original.
                TvtGoldenCase again = c;
                again.Input = written;
                TvtGoldenResult r2 = p.Parse(again);
                ASSERT_TRUE(r2.Tree) << "written text rejected: " << written;
                // The formatted and piped texts may differ from the fast one in layout, so each
                // reread tree is written fast again before comparing.
                EXPECT_EQ(p.WriteFast(*r2.Tree), fast) << "written text: " << written;
                EXPECT_EQ(SpellingFree(*r2.Tree), SpellingFree(*r.Tree)) << "written text: " << written;
            }
        } catch (const Exception& e) {
            ADD_FAILURE() << "exception: " << e.Message();
        }
    }
}

std::vector<TvtCorpusEntry> ReadCorpus(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Cannot read the corpus " + path);
    std::vector<TvtCorpusEntry> entries;
    std::string line, block;
    bool header = true;
    auto flush = [&] {
        // The number is taken before the entry is added, so entries count from 1. An empty block
        // adds nothing, and several blank lines in a row use up no number.
        if (!block.empty()) entries.push_back({static_cast<int>(entries.size()) + 1, block});
        block.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The header ends at the first line without "-- ", even a blank one; later lines of that
        // form belong to their entry.
        if (header && line.rfind("-- ", 0) == 0) continue;
        header = false;
        if (line.find_first_not_of(" \t") == std::string::npos) {
            flush();
            continue;
        }
        block += (block.empty() ? "" : "\n") + line;
    }
    // The last entry may have no blank line after it.
    flush();
    return entries;
}

namespace {

std::string Rejection(int number, const TvtToken& token) {
    return std::to_string(number) + "\t" + std::to_string(token.Line) + ":" + std::to_string(token.Col) + "\t" +
           token.Text;
}

std::set<std::string> ReadRejections(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Cannot read the rejections " + path);
    std::set<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t hash = line.find("\t#");
        if (hash != std::string::npos) line.erase(hash);
        if (line.empty() || line[0] == '#') continue;
        lines.insert(line);
    }
    return lines;
}

}  // namespace

TvtCorpusResult CheckCorpus(TvtBaseSyntaxProvider& provider, const std::string& corpusPath,
                            const std::string& rejectionsPath, TvtParseEntry entry) {
    TvtCorpusResult result;
    const std::vector<TvtCorpusEntry> entries = ReadCorpus(corpusPath);
    EXPECT_FALSE(entries.empty()) << corpusPath;
    const std::set<std::string> expected = ReadRejections(rejectionsPath);
    std::set<std::string> got;
    TvtGoldenParser p(provider);
    for (const TvtCorpusEntry& e : entries) {
        SCOPED_TRACE(corpusPath + " #" + std::to_string(e.Number) + ": " + e.Text);
        TvtGoldenCase c;
        c.Entry = entry;
        c.Input = e.Text;
        try {
            TvtGoldenResult r = p.Parse(c);
            if (!r.Tree) {
                got.insert(Rejection(e.Number, r.ErrorToken));
                continue;
            }
            const std::string fast = p.WriteFast(*r.Tree);
            for (const std::string& written : {fast, p.WriteFormatted(*r.Tree), p.WritePiped(*r.Tree, 40)}) {
                TvtGoldenCase again = c;
                again.Input = written;
                TvtGoldenResult r2 = p.Parse(again);
                EXPECT_TRUE(r2.Tree) << "written text rejected: " << written;
                if (!r2.Tree) continue;
                EXPECT_EQ(p.WriteFast(*r2.Tree), fast) << "written text: " << written;
                EXPECT_EQ(SpellingFree(*r2.Tree), SpellingFree(*r.Tree)) << "written text: " << written;
            }
            // Both lists grow together, so the same index means the same entry; refused entries
            // and those that threw are in neither.
            result.Accepted.push_back(e);
            result.Written.push_back(fast);
        } catch (const Exception& ex) {
            ADD_FAILURE() << "exception: " << ex.Message();
        }
    }
    // An entry refused at a new place shows up twice: its listed line as missing and its new line
    // as unexpected.
    std::string missing, unexpected;
    for (const std::string& r : expected)
        if (!got.count(r)) missing += r + "\n";
    for (const std::string& r : got)
        if (!expected.count(r)) unexpected += r + "\n";
    EXPECT_EQ(missing, "") << "listed in " << rejectionsPath << " but read";
    EXPECT_EQ(unexpected, "") << "refused but not listed in " << rejectionsPath;
    return result;
}
