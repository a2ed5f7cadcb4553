#pragma once
// The meaning census: what a text written back must keep of the text the
// dialect read, whatever the builders change of its spelling. The literals
// (strings with their prefix, numbers with their suffix, as the dialect's
// scanner reads them), the parameters (as the dialect reads them) and the
// names of the original must appear, in the same order, in the written text;
// a name compares after the server's folding of names written bare, a quoted
// one exactly. Where the dialect runs the text of executable comments
// ("/*!"), no such comment of the original may be passed over as a comment
// ("/*M!" too).
//
// Kept free of GoogleTest, so that the libFuzzer entry asserts it as well.

#include <map>
#include <memory>
#include <string>
#include <vector>

class TvtBaseSyntaxProvider;
class TvtBaseSQLContext;
class TvtBaseScanner;
class TvtBaseParser;

class TvtMeaningCensus {
public:
    explicit TvtMeaningCensus(TvtBaseSyntaxProvider& provider);
    ~TvtMeaningCensus();

    // Empty when the written text keeps the original's meaning; else what it
    // lost, first of all.
    std::string Compare(const std::string& original, const std::string& written);
    // The same without the order or the count: each of the original's
    // literals, parameters and names is somewhere in the written text, which
    // may have moved them (the query builder component regroups conditions
    // and joins, and writes a column's qualifier from its source).
    std::string CompareUnordered(const std::string& original, const std::string& written);

    struct Item {
        enum Kind { Literal, Parameter, Name } What;
        std::string Text;  // a name without its quotes
        bool Quoted = false;
    };
    // The census of one text, and the executable comments it passes over as
    // comments (their text). A written text's names also count the keywords
    // the dialect reads as names, which may stand for a name the original
    // quoted.
    std::vector<Item> Items(const std::string& text, bool written, std::vector<std::string>* skippedCode = nullptr);

private:
    bool IsName(const std::string& token, Item& item);
    bool IsParameter(const std::string& token);
    std::string Key(const Item& item) const;
    bool Matches(const Item& original, const Item& written) const;

    TvtBaseSyntaxProvider& provider_;
    std::unique_ptr<TvtBaseSQLContext> context_;
    std::unique_ptr<TvtBaseScanner> scanner_, nameScanner_;
    int identifierKind_ = -1;
    bool runsCommentCode_ = false;
    std::map<std::string, std::pair<bool, Item>> names_;
    std::map<std::string, bool> parameters_;
};
