/*
 * Checks SQL dialects by reading texts, writing the trees back and reading the results again.
 * Golden rows, plain text lists, named texts and corpus files all go through
 * TvtGoldenParser::Parse, and accepted trees go on to WriteAndReadBack, which compares fast text,
 * outline and meaning census. Refusals are compared with reviewed lists, so a change in what a
 * dialect reads fails a test. The later functions use an SQL context or a parser directly: random
 * and deeply nested texts, way point counts and inputs that must fail with a position. Differences
 * are reported as gtest failures, and most loops go on to the next text.
 */
#include "querybuilder/dialects/DialectKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <set>

#include "platform/sys/Sanitizer.h"
#include "querybuilder/core/QBRoundTrip.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/MeaningCensus.h"

namespace {

// "TSQLExpressionAggregate" -> "Aggregate", "TMSSQLCollate" -> "Collate":
// the core's prefixes, else a dialect's capitals before a capitalised word.
std::string ShortName(const char* name) {
    const std::string s = name;
    // "TSQLExpression" has to stand before "TSQL", which fits the same names and would leave
    // "ExpressionAggregate" of "TSQLExpressionAggregate".
    for (const std::string prefix : {"TSQLExpression", "TSQL", "Tast"})
        if (s.rfind(prefix, 0) == 0 && s.size() > prefix.size() && isupper(static_cast<unsigned char>(s[prefix.size()])))
            return s.substr(prefix.size());
    // Counts the capitals and digits after the first letter. In "TMSSQLCollate" it stops at the
    // 'o', index 7, and the cut at 7 - 1 = 6 keeps the C of "Collate".
    size_t end = 1;
    while (end < s.size() && (isupper(static_cast<unsigned char>(s[end])) || isdigit(static_cast<unsigned char>(s[end]))))
        ++end;
    // At least two capitals or digits must follow the T, one for the dialect and one that begins
    // the word. "TCollate" stops at 2 and keeps its whole name.
    if (s[0] == 'T' && end > 2 && end < s.size() && islower(static_cast<unsigned char>(s[end]))) return s.substr(end - 1);
    return s;
}

// Builds the outline depth first, appending to out. The leaf tests come before the general case
// and each returns, so leaves never show a class name. An identifier is tested before a plain
// token to keep its quote mark and to show empty text as "".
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
        // The kind is part of the outline, so two spaces of different kinds do not compare equal.
        out += "_" + std::to_string(s->GetKind());
        return;
    }
    if (auto* op = dynamic_cast<const TSQLOperator*>(&node)) {
        out += op->Text;
        return;
    }
    TastNodeList children;
    node.GetChildNodes(children);
    // Only an extender that is not a node itself can vanish. Any other childless node still prints
    // its name, without brackets.
    const bool extender = dynamic_cast<const TastExtender*>(&node) && !dynamic_cast<const TastNode*>(&node);
    if (extender && children.empty()) return;
    out += ShortName(node.ClassName());
    std::string inner;
    for (const TastNodeBase* c : children) {
        // Each child is written to its own string first, so that one that prints nothing leaves no
        // stray blank between its neighbours.
        std::string part;
        Shape(*c, part);
        if (part.empty()) continue;
        if (!inner.empty()) inner += ' ';
        inner += part;
    }
    if (!inner.empty()) out += "(" + inner + ")";
}

// Makes line ends the same before texts are compared: "\r\n" becomes "\n", while a carriage return
// without a line feed stays.
std::string Lf(const std::string& s) {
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
    // Gives the trace a label for a value that none of the cases names.
    return "?";
}

// Writes the tree with the three builders; each text must read again to the
// fast text and the same outline, and keep the census of the original (the
// input, or the text the statement is without its batch separators).
// Identifiers are only read.
TvtReadText WriteAndReadBack(TvtGoldenParser& p, const TvtGoldenCase& c, const TastNode& tree,
                             const std::string& original) {
    TvtReadText r;
    r.Entry = c.Entry;
    r.Original = original;
    // Returns with the three written texts still empty, so callers must not compare them for an
    // identifier.
    if (c.Entry == TvtParseEntry::Identifier) return r;
    r.Fast = p.WriteFast(tree);
    r.Formatted = p.WriteFormatted(tree);
    r.Piped = p.WritePiped(tree, 40);
    for (const std::string* written : {&r.Fast, &r.Formatted, &r.Piped}) {
        // Runs before the text is parsed again, so a lost or added meaning is reported even when
        // the written text is refused. An empty answer counts as no difference.
        if (c.Census) {
            EXPECT_EQ(p.Census(original, *written), "") << "written text: " << *written;
        }
        // Everything but the input is kept, so flags and version are the same for the second
        // reading.
        TvtGoldenCase again = c;
        again.Input = *written;
        TvtGoldenResult r2 = p.Parse(again);
        EXPECT_TRUE(r2.Tree) << "written text refused at \"" << r2.ErrorToken.Text << "\": " << *written;
        // One refused form does not keep the other forms from being checked.
        if (!r2.Tree) continue;
        // The reread tree is written by the fast builder whichever builder made the text, so
        // differences of layout do not count.
        EXPECT_EQ(p.WriteFast(*r2.Tree), r.Fast) << "written text: " << *written;
        EXPECT_EQ(SpellingFreeShape(*r2.Tree), SpellingFreeShape(tree)) << "written text: " << *written;
    }
    return r;
}

// The entry without the batch separators that end it.
std::string WithoutGo(std::string text) {
    // Takes off one last line per turn. "SELECT 1\nGO\ngo " loses "go " first, then "GO", and
    // "SELECT 1" is returned because no line break is left. Only "GO" and "go" count, with blanks
    // or tabs after them; "Go" stays.
    for (;;) {
        const size_t nl = text.find_last_of('\n');
        // A text of one line is returned as it is, even when that line is a separator.
        if (nl == std::string::npos) return text;
        std::string last = text.substr(nl + 1);
        while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.pop_back();
        if (last != "GO" && last != "go") return text;
        text.erase(nl);
    }
}

std::string Rejection(int number, const TvtHeldToken& token) {
    return std::to_string(number) + "\t" + std::to_string(token.Line) + ":" + std::to_string(token.Col) + "\t" +
           token.Text;
}

// Throws when the file cannot be opened, so a wrong path does not pass for an empty list; what
// only names the kind of file in the message.
std::vector<std::string> ReadLines(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception(std::string("Cannot read the ") + what + " " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the carriage return of a Windows line end is still
        // there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The entries a corpus file's census list names, where there is one.
std::set<std::string> ReadCensusList(const std::string& path) {
    std::set<std::string> entries;
    // A missing census list is normal and means that no entry is excepted, unlike the other lists,
    // where ReadLines throws.
    if (!std::ifstream(path)) return entries;
    for (const std::string& line : ReadLines(path, "census list"))
        if (!line.empty() && line[0] != '#') entries.insert(line.substr(0, line.find('\t')));
    return entries;
}

// A rejections file's lines without their "\t#" reasons.
std::set<std::string> ReadRejections(const std::string& path) {
    std::set<std::string> lines;
    for (std::string line : ReadLines(path, "rejections")) {
        if (line.empty() || line[0] == '#') continue;
        // The reason follows the token; a token may itself start with '#'.
        const size_t position = line.find('\t');
        // Finds the tab before the token, then looks for the reason from beyond the token's first
        // character. In "7\t1:5\t#t\t# temp" that tab is at 5, the search starts at 7 and finds
        // the reason at 8, which leaves "7\t1:5\t#t". A line without two tabs is kept whole.
        const size_t token = position == std::string::npos ? position : line.find('\t', position + 1);
        const size_t hash = token == std::string::npos ? token : line.find("\t#", token + 2);
        if (hash != std::string::npos) line.erase(hash);
        lines.insert(line);
    }
    return lines;
}

}  // namespace

std::string TreeShape(const TastNodeBase& node) {
    std::string out;
    Shape(node, out);
    return out;
}

std::string SpellingFreeShape(const TastNodeBase& node) {
    std::string out;
    for (char ch : TreeShape(node)) {
        if (ch == '!') continue;
        // Letters outside ASCII are left as they are, so a change of their case still counts as a
        // difference.
        out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    }
    return out;
}

// Uses the caller's context if one is given, else makes its own. A borrowed context must outlive
// this object and keeps this provider afterwards, since nothing here puts the old one back.
// Members are initialised in the order of their declaration, so ownContext_ has to be declared
// before context_.
TvtGoldenParser::TvtGoldenParser(TvtBaseSyntaxProvider& provider, TvtBaseSQLContext* context)
    : provider_(provider),
      ownContext_(context ? nullptr : std::make_unique<TvtBaseSQLContext>()),
      context_(context ? context : ownContext_.get()) {
    context_->SetSyntaxProvider(&provider);
}

TvtGoldenParser::~TvtGoldenParser() = default;

// Makes a new scanner and parser for each case, while the context is shared by all cases of this
// object. On a refusal Tree is null and ErrorToken tells where; on success ErrorToken keeps its
// default.
TvtGoldenResult TvtGoldenParser::Parse(const TvtGoldenCase& c) {
    TvtGoldenResult r;
    std::unique_ptr<TvtBaseScanner> scanner = provider_.CreateScanner();
    // Both flags must be set before ScanText to hold for the text.
    if (c.Entry == TvtParseEntry::Identifier) {
        scanner->ScanComments = false;
        scanner->SkipIgnored = false;
    }
    scanner->ScanText(c.Input);
    std::unique_ptr<TvtBaseParser> parser = provider_.CreateParser(*scanner, context_);
    if (c.Version >= 0) parser->VersionNumber = c.Version;
    // Strict and Logical reach the parser only for this entry; for the others they change nothing
    // but the trace label.
    if (c.Entry == TvtParseEntry::Condition) {
        parser->FullExpressions = c.Strict;
        parser->ExpressionKind = c.Logical;
    }
    parser->VerifyReplay = true;
    r.Tree = parser->Parse(c.Entry);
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
    // The margin has to be set before the tree is written.
    b.SetRightMargin(margin);
    return Lf(BuildNodeSQL(node, b));
}

std::string TvtGoldenParser::Census(const std::string& original, const std::string& written) {
    // Made at the first comparison and kept, so objects that never compare do not pay for it.
    if (!census_) census_ = std::make_unique<TvtMeaningCensus>(provider_);
    return census_->Compare(original, written);
}

void CheckGoldenTable(TvtBaseSyntaxProvider& provider, const std::vector<TvtGoldenCase>& cases,
                      TvtBaseSQLContext* context) {
    TvtGoldenParser p(provider, context);
    for (const TvtGoldenCase& c : cases) {
        SCOPED_TRACE(EntryName(c.Entry) + (c.Strict ? "" : " loose") + (c.Logical ? " logical" : "") +
                     (c.Version >= 0 ? " v" + std::to_string(c.Version) : "") + ": " + c.Input);
        try {
            TvtGoldenResult r = p.Parse(c);
            // For a rejected row Text is the token the parse stops at; for the others it is the
            // fast text, compared further down.
            if (c.Rejected) {
                EXPECT_FALSE(r.Tree) << "read as " << (r.Tree ? TreeShape(*r.Tree) : "");
                if (r.Tree) continue;
                EXPECT_EQ(r.ErrorToken.Text, c.Text);
                if (c.Line) {
                    EXPECT_EQ(r.ErrorToken.Line, c.Line);
                }
                if (c.Col) {
                    EXPECT_EQ(r.ErrorToken.Col, c.Col);
                }
                continue;
            }
            // An expectation with a continue, not an assertion, so that the rows after a refused
            // one still run.
            EXPECT_TRUE(r.Tree) << "refused at \"" << r.ErrorToken.Text << "\"";
            if (!r.Tree) continue;
            if (!c.Shape.empty()) {
                EXPECT_EQ(TreeShape(*r.Tree), c.Shape);
            }
            // The text read back is the builder's own, not the row's expected text, so a wrong
            // Text fails once and the round trip is still checked.
            const TvtReadText written = WriteAndReadBack(p, c, *r.Tree, c.Input);
            if (c.Entry != TvtParseEntry::Identifier) {
                EXPECT_EQ(written.Fast, c.Text);
            }
        } catch (const Exception& e) {
            ADD_FAILURE() << "exception: " << e.Message();
        }
    }
}

// A text that is refused or throws fails the test and is left out, so the result can be shorter
// than texts. Each result is named by its own text.
std::vector<TvtReadText> ReadTexts(TvtBaseSyntaxProvider& provider, TvtParseEntry entry,
                                   const std::vector<std::string>& texts) {
    std::vector<TvtReadText> out;
    TvtGoldenParser p(provider);
    for (const std::string& text : texts) {
        SCOPED_TRACE(EntryName(entry) + ": " + text);
        TvtGoldenCase c;
        c.Entry = entry;
        c.Input = text;
        try {
            TvtGoldenResult r = p.Parse(c);
            EXPECT_TRUE(r.Tree) << "refused at \"" << r.ErrorToken.Text << "\"";
            if (!r.Tree) continue;
            out.push_back(WriteAndReadBack(p, c, *r.Tree, text));
            out.back().Name = text;
        } catch (const Exception& e) {
            ADD_FAILURE() << "exception: " << e.Message();
        }
    }
    return out;
}

// Works in two passes: the first parses every text only to part the refused from the read, the
// second has ReadTexts write and reread those that were read. A refusal on the reviewed list is
// therefore no failure.
std::vector<TvtReadText> CheckNamedTexts(TvtBaseSyntaxProvider& provider, const std::vector<TvtNamedText>& texts,
                                         const std::string& rejectedList, TvtParseEntry entry) {
    std::vector<std::string> reviewed;
    for (const std::string& line : ReadReviewedList(rejectedList)) reviewed.push_back(line.substr(0, line.find("\t#")));
    TvtGoldenParser parser(provider);
    std::vector<std::string> refused, read, names;
    for (const TvtNamedText& t : texts) {
        TvtGoldenCase c;
        c.Input = t.Text;
        c.Entry = entry;
        const TvtGoldenResult r = parser.Parse(c);
        if (!r.Tree) {
            refused.push_back(t.Name + "\t" + std::to_string(r.ErrorToken.Line) + ":" + std::to_string(r.ErrorToken.Col) +
                              "\t" + r.ErrorToken.Text);
            continue;
        }
        names.push_back(t.Name);
        read.push_back(t.Text);
    }
    // Compares two vectors, so the list must hold the refusals in the order of texts, not just the
    // same lines.
    EXPECT_EQ(refused, reviewed) << "the texts refused (" << rejectedList << ")";
    std::vector<TvtReadText> out = ReadTexts(provider, entry, read);
    // Replaces the name ReadTexts gave, which is the text itself. Matching by index needs
    // ReadTexts to return every text passed to it.
    for (size_t i = 0; i < out.size() && i < names.size(); ++i) out[i].Name = names[i];
    return out;
}

std::string RepeatText(int n, const std::string& text) {
    std::string out;
    // A negative n is raised to 0 before the cast, which would otherwise turn it into a huge size.
    out.reserve(text.size() * static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// Only a syntax error counts as "not read"; any other exception goes on to the caller. The context
// is new each time, so no call depends on an earlier one.
bool ReadsStatement(TvtBaseSyntaxProvider& provider, const std::string& text) {
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    try {
        context.ParseSelectStatement(text);
        return true;
    } catch (const EvtSQLError&) {
        return false;
    }
}

// Makes texts comparable that differ only in quoting, ASCII case or runs of blanks: " select  [a]
// from \"T\"" becomes "SELECT A FROM T". Quote marks are dropped before the blank test, so blanks
// on both sides of one also merge. Tabs and line breaks stay, and so does one blank at the end.
std::string SpelledAlike(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        if (ch == '"' || ch == '[' || ch == ']' || ch == '`') continue;
        if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    return out;
}

std::vector<TvtCorpusEntry> ReadCorpus(const std::string& path) {
    std::vector<TvtCorpusEntry> entries;
    std::string block;
    bool header = true;
    auto flush = [&] {
        // Only a block with text gets a number, so extra blank lines do not shift the numbers that
        // the rejection and census lists refer to.
        if (!block.empty()) entries.push_back({static_cast<int>(entries.size()) + 1, block});
        block.clear();
    };
    for (const std::string& line : ReadLines(path, "corpus")) {
        if (header && line.rfind("-- ", 0) == 0) continue;
        // Any line that gets here ends the header, so a comment line further down stays in its
        // entry and still counts for the token positions.
        header = false;
        if (line.find_first_not_of(" \t") == std::string::npos) {
            flush();
            continue;
        }
        block += (block.empty() ? "" : "\n") + line;
    }
    flush();
    return entries;
}

// Leaves out empty lines and those that start with '#', but keeps a reason at the end of a line;
// the caller cuts it off.
std::vector<std::string> ReadReviewedList(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& line : ReadLines(path, "reviewed list"))
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

// For each file, reads the entries and their lists, parses every entry and compares the refusals
// with the list. The result holds the accepted entries of all files in reading order, named by
// file and number, such as "joins 12".
std::vector<TvtReadText> CheckCorpus(TvtBaseSyntaxProvider& provider, const TvtDialectCorpus& corpus) {
    std::vector<TvtReadText> out;
    TvtGoldenParser p(provider);
    for (const TvtCorpusFile& file : corpus.Files) {
        const std::string base = corpus.Dir + "/" + file.Name;
        const std::string rejected = corpus.ListPath(file.Name, "rejected");
        SCOPED_TRACE(base + ".sql");
        std::vector<TvtCorpusEntry> entries;
        std::set<std::string> expected;
        try {
            entries = ReadCorpus(base + ".sql");
            expected = ReadRejections(rejected);
        } catch (const Exception& e) {
            // A file that cannot be read fails the test, but the other files are still checked.
            ADD_FAILURE() << e.Message();
            continue;
        }
        EXPECT_FALSE(entries.empty());
        const std::set<std::string> moved = ReadCensusList(corpus.ListPath(file.Name, "census"));
        std::set<std::string> got;
        for (const TvtCorpusEntry& e : entries) {
            SCOPED_TRACE("#" + std::to_string(e.Number) + ": " + e.Text);
            TvtGoldenCase c;
            c.Entry = file.Entry;
            c.Input = e.Text;
            // Entries on the census list skip the census in WriteAndReadBack, where their known
            // difference would fail; the rest of the round trip is still checked.
            c.Census = !moved.count(std::to_string(e.Number));
            try {
                TvtGoldenResult r = p.Parse(c);
                if (!r.Tree) {
                    got.insert(Rejection(e.Number, r.ErrorToken));
                    continue;
                }
                // The parser got the whole entry, but the written text holds no separators, so the
                // census compares it with the statement alone.
                const std::string original = corpus.BatchSeparators ? WithoutGo(e.Text) : e.Text;
                out.push_back(WriteAndReadBack(p, c, *r.Tree, original));
                out.back().Name = file.Name + " " + std::to_string(e.Number);
                if (!c.Census) {
                    // A listed entry must still show a difference, so an exception that is no
                    // longer needed fails until it is taken off the list.
                    EXPECT_NE(p.Census(original, out.back().Fast), "") << "listed in the census list but kept";
                }
            } catch (const Exception& ex) {
                ADD_FAILURE() << "exception: " << ex.Message();
            }
        }
        // An entry refused at another token than listed appears in both texts, once with the old
        // position and once with the new.
        std::string missing, unexpected;
        for (const std::string& r : expected)
            if (!got.count(r)) missing += r + "\n";
        for (const std::string& r : got)
            if (!expected.count(r)) unexpected += r + "\n";
        EXPECT_EQ(missing, "") << "listed in " << rejected << " but read";
        EXPECT_EQ(unexpected, "") << "refused but not listed in " << rejected;
    }
    return out;
}

// ---- fuzz

namespace {

const std::vector<TvtParseEntry> kFuzzEntries = {TvtParseEntry::SelectStatement, TvtParseEntry::Expression,
                                                 TvtParseEntry::Condition,       TvtParseEntry::SelectItem,
                                                 TvtParseEntry::FromSource,      TvtParseEntry::QualifiedName,
                                                 TvtParseEntry::Identifier};

// Words most dialects share, and the quoting and escapes some of them have.
const char* const kCommonWords[] = {
    "select", "distinct", "top", "10", "*", "from", "where", "group", "by", "having", "order", "asc", "desc",
    "union", "all", "join", "inner", "left", "outer", "on", "as", "and", "or", "not", "in", "is", "null",
    "between", "like", "escape", "exists", "case", "when", "then", "else", "end", "cast", "count", "sum",
    "(", ")", ",", ".", ";", "+", "-", "/", "%", "=", "<>", "<=", "!=", "||", "?", ":p", "@p", "@@x",
    "'s'", "'", "N'n'", "\"q\"", "`b`", "[x]", "[", "]", "{d '2001-01-01'}", "{", "}", "0x1f", "1.5e3",
    "t.c", "dbo.t", "a", "/*", "*/", "--", "\n", "\r\n", "\t", "\xc3\xa9", "\xff"};

}  // namespace

// The flag is set before the scan, so it decides whether comments appear among the tokens.
std::vector<TvtScannedToken> ScanTokens(TvtBaseSyntaxProvider& provider, const std::string& text, bool comments) {
    std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
    scanner->ScanComments = comments;
    scanner->ScanText(text);
    std::vector<TvtScannedToken> out;
    for (int i = 0; i < scanner->GetTokenCount(); ++i)
        out.push_back({scanner->GetToken(i).Kind, scanner->GetToken(i).Text});
    return out;
}

// Shows kind and text of each token: kind 3 with text "a" gives "3:a ".
std::string ShowTokens(const std::vector<TvtScannedToken>& tokens) {
    std::string s;
    for (const TvtScannedToken& t : tokens) s += std::to_string(t.Kind) + ":" + t.Text + " ";
    return s;
}

// Under the address sanitizer a third of the texts are run, but at least one: 100 becomes 33, and
// 2 becomes 1.
int FuzzTexts(int texts) {
    return TW_ADDRESS_SANITIZER ? std::max(1, texts / 3) : texts;
}

// Feeds random bytes, then random word sequences, to all entries, then one deeply nested
// expression. For 100 texts that makes 20 of bytes and 100 of words.
void FuzzDialect(TvtBaseSyntaxProvider& provider, const std::vector<std::string>& words, int texts) {
    texts = FuzzTexts(texts);
    TvtBaseSQLContext context;
    context.VerifyReplay = true;
    context.SetSyntaxProvider(&provider);
    std::vector<std::string> vocabulary(std::begin(kCommonWords), std::end(kCommonWords));
    vocabulary.insert(vocabulary.end(), words.begin(), words.end());
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced. All
    // texts draw from this one generator, so an added word or another call of pick changes the
    // texts that follow.
    std::mt19937 rng(20261214u);
    // Gives 0 to n - 1; n must not be 0, as the remainder would divide by zero.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % static_cast<unsigned>(n)); };
    const std::vector<TvtParseEntry> onlyRead = {TvtParseEntry::Identifier};
    TvtMeaningCensus census(provider);
    const TvtWrittenCheck keepsMeaning = [&](const std::string& text, const std::string& written) {
        EXPECT_EQ(census.Compare(text, written), "") << "input: " << text << "\nwritten: " << written;
    };
    for (int i = 0; i < texts / 5; ++i) {
        // The length is 0 to 47, so the empty text can come up too; the bytes may be any value,
        // zero included.
        std::string text(pick(48), '\0');
        for (char& c : text) c = static_cast<char>(pick(256));
        CheckReadOrRejected(context, text, kFuzzEntries, onlyRead, keepsMeaning);
    }
    for (int i = 0; i < texts; ++i) {
        // Every other text starts like a statement, so the statement rules
        // get past their first token.
        std::string text = i % 2 ? "select " : "";
        for (size_t n = pick(18); n > 0; --n) {
            text += vocabulary[pick(vocabulary.size())];
            // A blank follows in about two of three cases. The other words run together, so "/"
            // and "*" can open a comment.
            if (pick(3)) text += ' ';
        }
        CheckReadOrRejected(context, text, kFuzzEntries, onlyRead, keepsMeaning);
    }
    // Deep nesting ends in a refusal with a position, not in a stack overflow.
    const std::string deep = std::string(5000, '(') + "a" + std::string(5000, ')');
    try {
        context.ParseExpression(deep);
        ADD_FAILURE() << "5,000 nested brackets read";
    } catch (const EvtSQLError& e) {
        EXPECT_GE(e.Line, 1);
        EXPECT_GE(e.Column, 1);
    }
    // This call is expected to report the refusal by an empty result, where ParseExpression above
    // throws.
    EXPECT_FALSE(context.ParseConditionExpression(deep, true, 0));
}

// Answers how many way points the parser's cache has allocated after one parse. Context, scanner
// and parser are new, so the number comes from this text alone. Here strict applies to any entry,
// not only to conditions.
size_t ParseWayPoints(TvtBaseSyntaxProvider& provider, TvtParseEntry entry, const std::string& text, bool strict) {
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
    std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
    parser->FullExpressions = strict;
    scanner->ScanText(text);
    EXPECT_TRUE(parser->Parse(entry)) << text.substr(0, 80);
    // Has to be read while the parser lives, since the cache is reached through it.
    return parser->GetWayPointsCache().GetAllocated();
}

void CheckBadInput(TvtBaseSyntaxProvider& provider, const std::vector<TvtBadInput>& cases) {
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    for (const TvtBadInput& c : cases) {
        SCOPED_TRACE(c.Text.substr(0, 80));
        try {
            context.ParseSelectStatement(c.Text);
            ADD_FAILURE() << "accepted";
        } catch (const EvtSQLError& e) {
            EXPECT_EQ(e.Line, 1);
            EXPECT_GE(e.Column, 1);
            if (c.Col) {
                EXPECT_EQ(e.TokenText, c.Token);
                EXPECT_EQ(e.Column, c.Col);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not a syntax error: " << e.what();
        }
    }
}
