#include "querybuilder/dialects/MeaningCensus.h"

#include <algorithm>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsLiteral(const std::string& t) {
    if (IsDigit(t[0]) || (t[0] == '.' && t.size() > 1 && IsDigit(t[1]))) return true;
    if (t.find('\'') != std::string::npos) return true;
    // Access's #dates#, PostgreSQL's $tag$ strings.
    return t.size() > 1 && (t[0] == '#' || t[0] == '$');
}

}  // namespace

TvtMeaningCensus::TvtMeaningCensus(TvtBaseSyntaxProvider& provider)
    : provider_(provider), context_(std::make_unique<TvtBaseSQLContext>()) {
    context_->SetSyntaxProvider(&provider);
    scanner_ = provider.CreateScanner();
    nameScanner_ = provider.CreateScanner();
    nameScanner_->ScanComments = false;
    nameScanner_->SkipIgnored = false;
    // The kind of a word that is no keyword, and whether the dialect runs
    // what "/*!" holds, as its scanner shows them.
    scanner_->ScanText("zqxjv");
    identifierKind_ = scanner_->GetToken(0).Kind;
    scanner_->ScanText("/*!1*/");
    runsCommentCode_ = scanner_->GetToken(0).Kind != 0 && scanner_->GetToken(0).Text == "1";
}

TvtMeaningCensus::~TvtMeaningCensus() = default;

// A parameter as the dialect reads one: the token by itself an operand
// that is a parameter (PostgreSQL's @ and ?| are operators, SQL Server's
// @p a parameter). A parameter of more than one token (: and a name) counts
// its name.
bool TvtMeaningCensus::IsParameter(const std::string& token) {
    auto hit = parameters_.find(token);
    if (hit == parameters_.end()) {
        nameScanner_->ScanText(token);
        std::unique_ptr<TvtBaseParser> parser = provider_.CreateParser(*nameScanner_, context_.get());
        std::unique_ptr<TastNode> node = parser->Parse(TvtParseEntry::Expression);
        hit = parameters_.emplace(token, dynamic_cast<const TSQLExpressionParameter*>(node.get()) != nullptr).first;
    }
    return hit->second;
}

bool TvtMeaningCensus::IsName(const std::string& token, Item& item) {
    auto hit = names_.find(token);
    if (hit == names_.end()) {
        nameScanner_->ScanText(token);
        std::unique_ptr<TvtBaseParser> parser = provider_.CreateParser(*nameScanner_, context_.get());
        std::unique_ptr<TastNode> node = parser->Parse(TvtParseEntry::Identifier);
        Item read{Item::Name, std::string(), false};
        const auto* id = dynamic_cast<const TastTokenIdentifier*>(node.get());
        if (id) {
            read.Text = id->GetText();
            read.Quoted = id->GetCaseSensitive();
        }
        hit = names_.emplace(token, std::make_pair(id != nullptr, read)).first;
    }
    if (hit->second.first) item = hit->second.second;
    return hit->second.first;
}

std::vector<TvtMeaningCensus::Item> TvtMeaningCensus::Items(const std::string& text, bool written,
                                                            std::vector<std::string>* skippedCode) {
    scanner_->ScanText(text);
    std::vector<Item> items;
    std::vector<std::pair<size_t, size_t>> spans;
    for (int i = 0; i < scanner_->GetTokenCount(); ++i) {
        const TvtToken& t = scanner_->GetToken(i);
        if (t.Kind == 0 || t.Text.empty()) continue;
        const size_t at = scanner_->GetBytePos(t);
        spans.emplace_back(at, at + t.Text.size());
        Item item;
        if (t.Kind == identifierKind_) {
            items.push_back({Item::Name, t.Text, false});
        } else if (t.Text.size() > 1 && std::string("\"[`").find(t.Text[0]) != std::string::npos) {
            // A quoted name, or a string where the dialect quotes strings so.
            if (IsName(t.Text, item))
                items.push_back(item);
            else
                items.push_back({Item::Literal, t.Text, false});
        } else if (IsParameter(t.Text)) {
            items.push_back({Item::Parameter, t.Text, false});
        } else if (IsLiteral(t.Text)) {
            items.push_back({Item::Literal, t.Text, false});
        } else if (written && IsNameChar(t.Text[0]) && IsName(t.Text, item) && !item.Quoted) {
            items.push_back(item);
        }
    }
    if (!runsCommentCode_ || !skippedCode) return items;
    // Between two tokens only blanks and comments stand: an executable
    // comment closed there was passed over (one whose text was run closes
    // after a token).
    size_t gap = 0;
    spans.emplace_back(text.size(), text.size());
    for (const auto& [start, end] : spans) {
        size_t at = gap;
        while (at < start) {
            if (static_cast<unsigned char>(text[at]) <= ' ') {
                ++at;
            } else if (text[at] == '#' || text.compare(at, 2, "--") == 0) {
                at = std::min(text.find('\n', at), start);
            } else if (text.compare(at, 2, "/*") == 0) {
                const size_t close = text.find("*/", at + 2);
                if (close == std::string::npos || close >= start) break;
                const size_t code = text.compare(at, 3, "/*!") == 0 ? 3 : text.compare(at, 4, "/*M!") == 0 ? 4 : 0;
                if (code && text.find_first_not_of(" \t\r\n0123456789", at + code) < close)
                    skippedCode->push_back(text.substr(at, close + 2 - at));
                at = close + 2;
            } else {
                break;
            }
        }
        gap = std::max(gap, end);
    }
    return items;
}

std::string TvtMeaningCensus::Key(const Item& item) const {
    if (item.What == Item::Literal && std::all_of(item.Text.begin(), item.Text.end(), IsDigit)) {
        // Whole numbers compare by value: LIMIT 007 is LIMIT 7.
        const size_t first = item.Text.find_first_not_of('0');
        return first == std::string::npos ? "0" : item.Text.substr(first);
    }
    return item.Text;
}

// Names as the server reads them: a bare name folded to the server's case
// (compared without case where it folds none), a quoted one exactly; where
// the dialect compares names without case, a bare name written in quotes
// keeps its spelling. A quoted name stays the same name bare only where the
// server reserves no such word.
bool TvtMeaningCensus::Matches(const Item& original, const Item& written) const {
    if (original.What != written.What) return false;
    if (original.What != Item::Name) return Key(original) == Key(written);
    const TvtIdentCaseSensitivity rule = provider_.GetIdentCaseSens(), folding = provider_.GetServerNameFolding();
    auto fold = [](TvtIdentCaseSensitivity to, const std::string& s) {
        return to == icsSensitiveLowerCase ? Utf8LowerCase(s) : Utf8UpperCase(s);
    };
    auto sameText = [](const std::string& a, const std::string& b) { return Utf8UpperCase(a) == Utf8UpperCase(b); };
    if (original.Quoted && written.Quoted)
        return rule == icsNonSensitive ? sameText(original.Text, written.Text) : original.Text == written.Text;
    if (original.Quoted)
        return !provider_.IsServerKeyword(written.Text) &&
               (folding == icsNonSensitive ? sameText(original.Text, written.Text)
                                           : original.Text == fold(folding, written.Text));
    if (written.Quoted)
        return rule == icsNonSensitive ? sameText(original.Text, written.Text)
                                       : written.Text == fold(rule, original.Text);
    return sameText(original.Text, written.Text);
}

std::string TvtMeaningCensus::CompareUnordered(const std::string& original, const std::string& written) {
    std::vector<std::string> skipped;
    const std::vector<Item> before = Items(original, false, &skipped);
    if (!skipped.empty()) return "an executable comment read as a comment: " + skipped.front();
    const std::vector<Item> after = Items(written, true);
    for (const Item& item : before) {
        size_t at = 0;
        while (at < after.size() && !Matches(item, after[at])) ++at;
        if (at == after.size()) {
            static const char* const kinds[] = {"literal", "parameter", "name"};
            return std::string(kinds[item.What]) + " " + (item.Quoted ? "quoted " : "") + "\"" + item.Text +
                   "\" is not in the written text";
        }
    }
    return std::string();
}

std::string TvtMeaningCensus::Compare(const std::string& original, const std::string& written) {
    std::vector<std::string> skipped;
    const std::vector<Item> before = Items(original, false, &skipped);
    if (!skipped.empty()) return "an executable comment read as a comment: " + skipped.front();
    const std::vector<Item> after = Items(written, true);
    size_t next = 0;
    for (const Item& item : before) {
        while (next < after.size() && !Matches(item, after[next])) ++next;
        if (next == after.size()) {
            static const char* const kinds[] = {"literal", "parameter", "name"};
            return std::string(kinds[item.What]) + " " + (item.Quoted ? "quoted " : "") + "\"" + item.Text +
                   "\" is not in the written text (in its place)";
        }
        ++next;
    }
    return std::string();
}
