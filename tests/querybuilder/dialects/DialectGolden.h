#pragma once
// Golden tables for the SQL dialects: each row names the entry, the grammar
// flags and dialect version, the input, and either what the parse gives (the
// tree's shape and the text the fast builder writes) or where it is rejected
// (the first token no reading could take, with its line and column).
//
// The shape is a compact outline of the tree: node classes without their
// common prefixes, tokens as their text, children in brackets; extenders
// appear only when they hold something. Rows whose shape is empty check the
// text only.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtParser.h"

class TvtBaseSyntaxProvider;
class TastNode;
class TastNodeBase;

struct TvtGoldenCase {
    std::string Input;
    std::string Text;   // the fast builder's text; for a rejection the offending token's text
    std::string Shape;  // empty: not checked
    TvtParseEntry Entry = TvtParseEntry::Expression;
    bool Rejected = false;
    int Line = 0;  // of the rejected token (0: not checked)
    int Col = 0;
    int Version = -1;      // -1: the provider's
    bool Strict = true;    // the condition entry's flags
    uint8_t Logical = 0;
};

// Cases as the golden tables write them: a text refused at the token `at`
// (and column `col` when given), a text accepted with the fast builder's
// text and the outline (empty: not checked), and a case at another version.
inline TvtGoldenCase Reject(const std::string& input, const std::string& at, TvtParseEntry entry, int col = 0) {
    TvtGoldenCase c;
    c.Input = input;
    c.Text = at;
    c.Entry = entry;
    c.Rejected = true;
    c.Col = col;
    return c;
}

inline TvtGoldenCase Accept(const std::string& input, const std::string& text, const std::string& shape,
                            TvtParseEntry entry) {
    TvtGoldenCase c;
    c.Input = input;
    c.Text = text;
    c.Shape = shape;
    c.Entry = entry;
    return c;
}

inline TvtGoldenCase WithVersion(TvtGoldenCase c, int version) {
    c.Version = version;
    return c;
}

// The outline described above.
std::string TreeShape(const TastNodeBase& node);

struct TvtGoldenResult {
    std::unique_ptr<TastNode> Tree;
    TvtToken ErrorToken;
};

// One parse with replay checking on; the context lives in the result's tree.
class TvtGoldenParser {
public:
    explicit TvtGoldenParser(TvtBaseSyntaxProvider& provider);
    ~TvtGoldenParser();
    TvtGoldenResult Parse(const TvtGoldenCase& c);
    // The fast builder's one-line text, the formatted builder's text (line
    // ends as "\n") and the piped builder's text with the given margin.
    std::string WriteFast(const TastNode& node);
    std::string WriteFormatted(const TastNode& node);
    std::string WritePiped(const TastNode& node, int margin);

private:
    TvtBaseSyntaxProvider& provider_;
    std::unique_ptr<class TvtBaseSQLContext> context_;
};

// Checks every row, and that the written text parses again to the same text
// and the same tree outline (fast, formatted and piped at margin 40).
void CheckGoldenTable(TvtBaseSyntaxProvider& provider, const std::vector<TvtGoldenCase>& cases);

// A corpus: SQL texts kept as data in a file. The file starts with comment
// lines ("-- ") naming the texts' source and licence; then one entry per
// block of non-blank lines (so an entry may span lines), blocks separated
// by blank lines. Beside it a reviewed rejections file lists each entry the
// dialect refuses, one per line: "<entry number>\t<line>:<column>\t<token>",
// where entries count from 1 and "#" starts a comment (the reason it was
// reviewed). Numbers and texts are compared exactly, so a change in what
// the dialect reads shows up here.
struct TvtCorpusEntry {
    int Number = 0;
    std::string Text;
};
std::vector<TvtCorpusEntry> ReadCorpus(const std::string& path);

// Parses every entry: the refused ones must be the listed rejections, and
// every accepted one is written by the three builders and read back to the
// same text and the same tree outline. Answers the accepted entries with their fast text, for peers.
struct TvtCorpusResult {
    std::vector<TvtCorpusEntry> Accepted;  // the original text
    std::vector<std::string> Written;      // the fast builder's text of each
};
TvtCorpusResult CheckCorpus(TvtBaseSyntaxProvider& provider, const std::string& corpusPath,
                            const std::string& rejectionsPath, TvtParseEntry entry);
