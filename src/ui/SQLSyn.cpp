/*
 * Paints SQL text line by line in a Qt text document, by the rules of the chosen dialect. The
 * dialect picks a tokenizer; highlightBlock gives ScanLine a line and the state the line before
 * ended in, and ScanLine reports the tokens in order and returns the new state. Each token gets
 * its format from TokenAttribute, which TSQLSyn overrides to find object links with the help of
 * the two tokens before it. Block states are indexes into the current tokenizer's comment and
 * quote lists, so a change of dialect needs a full repaint.
 */
#include "ui/SQLSyn.h"

#include "engine/uTokenizer.h"

#include <QTextDocument>

#include <algorithm>
#include <string>

namespace {

// Block states: 0 nothing open; kInComment + i inside the tokenizer's
// comment i; kInQuote + j inside its quote j.
constexpr int kInComment = 1;
// ScanLine asks for this range first, so a comment index must stay below 999 to keep 1 + i out of
// it. State 1 is comment 0, state 1000 is quote 0.
constexpr int kInQuote = 1000;

// A comment that ends with the line break needs no carrying over: highlightBlock's text holds no
// line break, so the end text is not found there and the end of the line closes the comment.
bool IsLineComment(const TCommentString& comment) { return comment.EndText.find('\n') != std::string::npos; }

// The end of a quoted text that starts at `start` (at its opening quote,
// or inside it when `open`), by the tokenizer's rules: a doubled closing
// character and a backslash before a single quote stay inside.
std::pair<size_t, bool> QuoteEnd(const std::string& s, size_t start, const TIdentifierQuote& quote, bool open) {
    // Returns the byte just past the closing character and true, or the text's length and false
    // when the quote stays open. With Doubling, 'it''s' read from 0 skips the pair at 3 and 4,
    // closes at 6 and gives 7.
    const char close = quote.CloseChar;
    size_t i = start + (open ? 0 : 1);
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\' && close == '\'' && i + 1 < s.size() && s[i + 1] == '\'') {
            i += 2;
            continue;
        }
        ++i;
        if (c != close)
            continue;
        if (quote.Doubling && i < s.size() && s[i] == close) {
            ++i;
            continue;
        }
        return {i, true};
    }
    return {s.size(), false};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Compares enumerator values, so the entries from sqlInterbase6 to sqlFirebird2 must stay side by
// side in TSQLDialect: one inserted between them would join the family.
bool IsInterBaseFamilyDialect(TSQLDialect dialect) { return dialect >= sqlInterbase6 && dialect <= sqlFirebird2; }

bool IsQualifyingDialect(TSQLDialect dialect) {
    return dialect == sqlMSSQL7 || dialect == sqlOracle || dialect == sqlMSSQL2K || dialect == sqlPostgreSQL ||
           dialect == sqlDB2;
}

std::unique_ptr<TTokenizer> CreateDialectTokenizer(TSQLDialect dialect) {
    if (IsInterBaseFamilyDialect(dialect))
        return std::make_unique<TIBTokenizer>();
    switch (dialect) {
    case sqlMSSQL7:
    case sqlMSSQL2K:
    case sqlSybase:
        return std::make_unique<TMSSQLTokenizer>();
    case sqlMySQL:
    case sqlMySQL5:
        return std::make_unique<TMySQLTokenizer>();
    case sqlOracle:
        return std::make_unique<TOraTokenizer>();
    case sqlPostgreSQL:
        return std::make_unique<TPgSQLTokenizer>();
    case sqlDB2:
        return std::make_unique<TDB2Tokenizer>();
    default: {
        static const std::string words = [] {
            const TMSSQLTokenizer mssql;
            std::string text;
            for (const std::string& word : mssql.Keywords())
                text.append(word).append(",");
            return text;
        }();
        auto generic = std::make_unique<TSQLTokenizer>();
        generic->SetKeywords(words);
        return generic;
    }
    }
}

namespace {

QString NormalizeNamePart(const QString& part, QChar open, QChar close, bool* quoted) {
    // The length test keeps a lone quote character from counting as both ends. Where the opening
    // and closing characters are the same, a doubled one inside stands for one: "a""b" becomes
    // A"B. Quoted names are upper-cased too, so comparison disregards case for them as well.
    if (part.size() >= 2 && part.front() == open && part.back() == close) {
        QString inner = part.mid(1, part.size() - 2);
        if (open == close)
            inner.replace(QString(2, close), QString(close));
        if (quoted)
            *quoted = true;
        return inner.toUpper();
    }
    return part.toUpper();
}

// Starts with the opening quote but does not end with the closing one, or
// the other way round; one character never starts with a quote.
bool BadlyQuoted(const QString& part, QChar open, QChar close) {
    const bool starts = part.size() > 1 && part.front() == open;
    const bool ends = !part.isEmpty() && part.back() == close;
    return starts != ends;
}

}  // namespace

QString NormalizeSQLName(const QString& name, TSQLDialect dialect, int langDialect, bool split, bool* quoted) {
    if (quoted)
        *quoted = false;
    QChar open, close;
    if (dialect == sqlOracle || dialect == sqlPostgreSQL || (IsInterBaseFamilyDialect(dialect) && langDialect != 1)) {
        open = close = '"';
    } else if (dialect == sqlMSSQL7 || dialect == sqlMSSQL2K) {
        if (name.startsWith('"')) {
            open = close = '"';
        } else {
            open = '[';
            close = ']';
        }
    } else if (dialect == sqlMySQL) {
        open = close = '`';
    } else {
        return name;
    }
    if (split && IsQualifyingDialect(dialect)) {
        const qsizetype dot = name.indexOf('.');
        if (dot >= 1 && dot <= name.size() - 2) {
            const QString left = name.left(dot);
            const QString right = name.mid(dot + 1);
            // A dot inside quotes must not split the name. In "a.b" the halves are "a and b", both
            // badly quoted, so the name is taken as one part and gives A.B.
            if (!BadlyQuoted(left, open, close) && !BadlyQuoted(right, open, close)) {
                bool q1 = false, q2 = false;
                QString result = NormalizeNamePart(left, open, close, &q1) + '.' + NormalizeNamePart(right, open, close, &q2);
                if (quoted)
                    *quoted = q1 || q2;
                return result;
            }
        }
    }
    return NormalizeNamePart(name, open, close, quoted);
}

// ---------------------------------------------------------------------------
// TSynSQLSyn

TSynSQLSyn::TSynSQLSyn(QObject* parent) : QSyntaxHighlighter(parent), tokenizer_(CreateDialectTokenizer(dialect_)) {
    CommentAttri.setFontItalic(true);
    KeyAttri.setFontWeight(QFont::Bold);
    // A virtual call from a constructor reaches this class's version, so TSQLSyn calls its own
    // again to colour LinkAttri.
    SetDarkBackground(false);
}

// Replaces only the foregrounds, so the italic and bold from the constructor stay. The repaint is
// needed because the document's blocks keep the formats they were last painted with.
void TSynSQLSyn::SetDarkBackground(bool dark) {
    CommentAttri.setForeground(dark ? QColor(0x70, 0xC8, 0x70) : QColor(0x00, 0x80, 0x00));
    StringAttri.setForeground(dark ? QColor(0xE8, 0x9C, 0x84) : QColor(0x80, 0x00, 0x00));
    IdentifierAttri.setForeground(dark ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x00, 0x00, 0x00));
    KeyAttri.setForeground(dark ? QColor(0x8C, 0xB4, 0xFF) : QColor(0x00, 0x00, 0x80));
    NumberAttri.setForeground(dark ? QColor(0x6C, 0xD4, 0xD4) : QColor(0x00, 0x80, 0x80));
    SymbolAttri.setForeground(dark ? QColor(0xC0, 0xC0, 0xC0) : QColor(0x40, 0x40, 0x40));
    if (document())
        rehighlight();
}

// Defined here because the header only declares TTokenizer, and unique_ptr needs the complete type
// to delete it.
TSynSQLSyn::~TSynSQLSyn() = default;

// The block states left in the document index the old tokenizer's lists. The repaint runs from the
// first block down, so each line gets a state of the new tokenizer before the next one reads it.
void TSynSQLSyn::SetSQLDialect(TSQLDialect dialect) {
    if (dialect == dialect_)
        return;
    dialect_ = dialect;
    tokenizer_ = CreateDialectTokenizer(dialect);
    if (document())
        rehighlight();
}

void TSynSQLSyn::SetSQLLangDialect(int value) {
    if (value == langDialect_)
        return;
    langDialect_ = value;
    if (document())
        rehighlight();
}

const std::vector<std::string>& TSynSQLSyn::Keywords() const { return tokenizer_->Keywords(); }

// Encodes the line as UTF-8, finishes what the state left open, then walks the tokenizer over the
// rest and reports the tokens in UTF-16 units. Though const, it moves the shared tokenizer, so
// onToken must not start another scan on this highlighter, nor may two threads scan with it at
// once.
int TSynSQLSyn::ScanLine(const QString& line, int state, const std::function<void(const TSynToken&)>& onToken) const {
    // The tokenizer counts bytes of UTF-8; the editor counts UTF-16 units.
    // The text is encoded here, a lone surrogate as U+FFFD, so that every
    // byte knows its unit.
    std::string text;
    text.reserve(static_cast<size_t>(line.size()));
    std::vector<int> utf16;
    bool ascii = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        char32_t c = line[i].unicode();
        const qsizetype unit = i;
        if (QChar::isHighSurrogate(c) && i + 1 < line.size() && QChar::isLowSurrogate(line[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(line[i].unicode(), line[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        // While the text is ASCII, a byte's offset is its unit and no map is kept. The first other
        // character fills in the map for the bytes before it; from then on each byte is entered.
        if (c >= 0x80 && ascii) {
            ascii = false;
            utf16.resize(text.size());
            for (size_t k = 0; k < text.size(); ++k)
                utf16[k] = static_cast<int>(k);
        }
        const size_t before = text.size();
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
        // Every byte of a character gets the character's first unit. In é=1 the two bytes of é map
        // to 0, the = at byte 2 maps to 1 and the digit at byte 3 to 2.
        if (!ascii)
            utf16.insert(utf16.end(), text.size() - before, static_cast<int>(unit));
    }
    if (!ascii)
        utf16.push_back(static_cast<int>(line.size()));
    auto at = [&](size_t byte) { return ascii ? static_cast<int>(byte) : utf16[std::min(byte, text.size())]; };
    auto report = [&](size_t from, size_t to, TSynToken::TKind kind, bool afterBlank) {
        if (to > from)
            onToken(TSynToken{at(from), at(to) - at(from), kind, afterBlank});
    };

    TTokenizer& tokenizer = *tokenizer_;
    size_t start = 0;
    if (state >= kInQuote && static_cast<size_t>(state - kInQuote) < tokenizer.IdentifierQuotes.size()) {
        const TIdentifierQuote& quote = tokenizer.IdentifierQuotes[static_cast<size_t>(state - kInQuote)];
        const auto [end, closed] = QuoteEnd(text, 0, quote, true);
        report(0, end, quote.MarksIdentifier ? TSynToken::QuotedIdentifier : TSynToken::String, false);
        if (!closed)
            return state;
        start = end;
    } else if (state >= kInComment && static_cast<size_t>(state - kInComment) < tokenizer.CommentStrings.size()) {
        const TCommentString& comment = tokenizer.CommentStrings[static_cast<size_t>(state - kInComment)];
        const size_t found = text.find(comment.EndText);
        if (found == std::string::npos) {
            report(0, text.size(), TSynToken::Comment, false);
            return state;
        }
        start = found + comment.EndText.size();
        report(0, start, TSynToken::Comment, false);
    }

    // The quote of string literals, for N'...' (which the tokenizer reads
    // as a word).
    int stringQuote = -1;
    for (size_t j = 0; j < tokenizer.IdentifierQuotes.size(); ++j)
        if (tokenizer.IdentifierQuotes[j].OpenChar == '\'' && !tokenizer.IdentifierQuotes[j].MarksIdentifier)
            stringQuote = static_cast<int>(j);
    int endState = 0;
    bool afterDot = false;
    tokenizer.SetText(std::string_view(text).substr(start));
    while (!tokenizer.IsEnd()) {
        const TToken& token = tokenizer.Token();
        // Positions count from 1 in the text last given to SetText: with start 5, position 2 is
        // byte 6.
        const size_t from = start + static_cast<size_t>(token.Position - 1);
        const size_t to = from + token.Text.size();
        const bool blank = !token.LeadingSpace.empty();
        const bool national = (text[from] == 'N' || text[from] == 'n') && from + 1 < text.size() &&
                              text[from + 1] == '\'' && !token.Has(tkQuoted) && !token.Has(tkComment);
        if (national && stringQuote >= 0) {
            const TIdentifierQuote& quote = tokenizer.IdentifierQuotes[static_cast<size_t>(stringQuote)];
            const auto [end, closed] = QuoteEnd(text, from + 1, quote, false);
            report(from, end, TSynToken::String, blank);
            if (!closed)
                return kInQuote + stringQuote;
            afterDot = false;
            // The tokenizer has read only a word here, so it is restarted behind the literal: N'a
            // b' at 0 ends at 6 and the scan goes on from there.
            start = end;
            tokenizer.SetText(std::string_view(text).substr(start));
            continue;
        }
        TSynToken::TKind kind = TSynToken::Other;
        if (token.Has(tkComment)) {
            kind = TSynToken::Comment;
            for (size_t i = 0; i < tokenizer.CommentStrings.size(); ++i) {
                const TCommentString& comment = tokenizer.CommentStrings[i];
                if (token.Text.compare(0, comment.BeginText.size(), comment.BeginText) != 0)
                    continue;
                const std::string& end = comment.EndText;
                const bool closed = token.Text.size() >= comment.BeginText.size() + end.size() &&
                                    token.Text.compare(token.Text.size() - end.size(), end.size(), end) == 0;
                if (!IsLineComment(comment) && !closed)
                    endState = kInComment + static_cast<int>(i);
                break;
            }
        } else if (token.Has(tkQuoted)) {
            kind = token.Has(tkIdentifier) ? TSynToken::QuotedIdentifier : TSynToken::String;
            for (size_t j = 0; j < tokenizer.IdentifierQuotes.size(); ++j) {
                if (tokenizer.IdentifierQuotes[j].OpenChar != token.Text.front())
                    continue;
                if (!QuoteEnd(text, from, tokenizer.IdentifierQuotes[j], false).second)
                    endState = kInQuote + static_cast<int>(j);
                break;
            }
        } else if (token.Has(tkKeyword)) {
            // After a dot comes a name: dbo.t.day is no keyword.
            kind = afterDot ? TSynToken::Identifier : TSynToken::Keyword;
        } else if (token.Has(tkSymbol)) {
            kind = TSynToken::Symbol;
        } else if (!token.Text.empty() && (IsDigit(token.Text[0]) ||
                                           (token.Text[0] == '.' && token.Text.size() > 1 && IsDigit(token.Text[1])))) {
            kind = TSynToken::Number;
        } else {
            kind = TSynToken::Identifier;
        }
        report(from, to, kind, blank);
        // A comment between a dot and a word leaves the flag alone, so the word still counts as a
        // name.
        if (kind != TSynToken::Comment)
            afterDot = kind == TSynToken::Symbol && token.Text == ".";
        tokenizer.NextToken();
    }
    return endState;
}

const QTextCharFormat& TSynSQLSyn::BaseAttribute(TSynToken::TKind kind) const {
    static const QTextCharFormat plain;
    switch (kind) {
    case TSynToken::Comment:
        return CommentAttri;
    case TSynToken::String:
        return StringAttri;
    case TSynToken::Identifier:
    case TSynToken::QuotedIdentifier:
        return IdentifierAttri;
    case TSynToken::Keyword:
        return KeyAttri;
    case TSynToken::Number:
        return NumberAttri;
    case TSynToken::Symbol:
        return SymbolAttri;
    case TSynToken::Other:
        break;
    }
    return plain;
}

const QTextCharFormat& TSynSQLSyn::TokenAttribute(const TSynToken& token, const QString&) {
    return BaseAttribute(token.Kind);
}

void TSynSQLSyn::highlightBlock(const QString& text) {
    ResetRange();
    const int previous = previousBlockState();
    // Qt gives -1 for the first block and after one without a state; both cases begin with nothing
    // open.
    const int state = ScanLine(text, previous < 0 ? 0 : previous, [&](const TSynToken& token) {
        setFormat(token.Start, token.Length, TokenAttribute(token, text));
    });
    setCurrentBlockState(state);
}

// ---------------------------------------------------------------------------
// TSQLSyn

TSQLSyn::TSQLSyn(QObject* parent) : TSynSQLSyn(parent) {
    LinkAttri.setFontUnderline(true);
    SetDarkBackground(false);
}

void TSQLSyn::SetDarkBackground(bool dark) {
    // Set before the base call, which repaints.
    LinkAttri.setForeground(dark ? QColor(0x78, 0xB4, 0xFF) : QColor(0x00, 0x00, 0xFF));
    TSynSQLSyn::SetDarkBackground(dark);
}

void TSQLSyn::SetLinks(const QStringList& links) {
    links_ = links;
    unprepared_ = true;
    if (document())
        rehighlight();
}

bool TSQLSyn::IsLink(const QString& name) const {
    // The search needs a sorted list in the same case as the name. Links are only upper-cased and
    // keep their quotes, so they must come as dbo.Orders, not as [dbo].[Orders].
    if (unprepared_) {
        prepared_.clear();
        prepared_.reserve(links_.size());
        for (const QString& link : links_)
            prepared_ << link.toUpper();
        std::sort(prepared_.begin(), prepared_.end());
        unprepared_ = false;
    }
    return std::binary_search(prepared_.begin(), prepared_.end(), name.toUpper());
}

QString TSQLSyn::NormalizeName(const QString& name, bool* quoted) const {
    return NormalizeSQLName(name, SQLDialect(), SQLLangDialect(), true, quoted);
}

void TSQLSyn::ResetRange() {
    last_.clear();
    beforeLast_.clear();
}

const QTextCharFormat& TSQLSyn::TokenAttribute(const TSynToken& token, const QString& line) {
    // A blank ends the chain of a qualified name: in dbo. Orders the last token is looked up as
    // ORDERS alone.
    if (token.AfterBlank)
        ResetRange();
    bool quoted = false;
    const QString name =
        NormalizeSQLName(line.mid(token.Start, token.Length).trimmed(), SQLDialect(), SQLLangDialect(), false, &quoted);
    // For [dbo].[Orders] the third token finds "." in last_ and DBO in beforeLast_ and looks up
    // DBO.ORDERS. Only one part before the dot is kept, so c in a.b.c is looked up as B.C.
    const bool qualified = IsQualifyingDialect(SQLDialect()) && last_ == QLatin1String(".") && !beforeLast_.isEmpty();
    const QTextCharFormat* format;
    if (!links_.isEmpty() && IsLink(qualified ? beforeLast_ + '.' + name : name))
        format = &LinkAttri;
    else if (quoted)
        format = &IdentifierAttri;
    else
        format = &TSynSQLSyn::TokenAttribute(token, line);
    // Moved on only after the lookup, which needs the two tokens before this one.
    beforeLast_ = last_;
    last_ = name;
    return *format;
}
