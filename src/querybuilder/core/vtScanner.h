#pragma once
// Scanner base of the SQL dialects: a table-driven automaton over characters
// that cuts a whole text into tokens before parsing starts.
//
// Texts are UTF-8; the scanner reads code points. Token positions and columns
// count code points (a CR LF pair counts two), lines count from 1.
//
// A dialect scanner (see the test dialect for a complete one):
//   - derives from TvtBaseScanner and fills its tables in InitStartTable():
//     IgnoreSet (the dialects mark codes 1..32), StartTable (state after the
//     first character of a token; DefaultState for every other character),
//     Automaton (transitions on lower-cased characters; an accepting state
//     names its token kind), IdentifierKind, NoSymbolKind, Keywords
//     (lower-case text -> kind) and which comment forms it has;
//   - gets NextToken and CheckLiteral from the base; it overrides NextToken
//     only for tokens an automaton cannot express (and calls the base for
//     the rest). The base reads a token that starts at a plain byte (ASCII,
//     no line end) where no comment starts and that is not one of
//     SpecialStarts itself, without NextToken.
// Other names the dialect descriptions use for these members are mapped in
// the table at the top of vtSyntaxProvider.h.
//
// Every token consumes at least one character, so a scan always ends; a
// character sequence that no accepting state covers becomes one token of
// NoSymbolKind, which no grammar accepts: bad input is a syntax error with a
// position, never a scanner failure.

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A token's text: a view into the text its scanner scanned (or into text the
// scanner made for it), valid until the scanner scans again or ends. It
// turns into a std::string of its own wherever one is taken, as nodes take
// their texts.
class TvtTokenText : public std::string_view {
public:
    using std::string_view::string_view;
    constexpr TvtTokenText(std::string_view text) : std::string_view(text) {}
    operator std::string() const { return std::string(data(), size()); }
    TvtTokenText substr(size_t pos, size_t count = npos) const { return std::string_view::substr(pos, count); }
    friend std::string operator+(std::string left, const TvtTokenText& right) { return left.append(right); }
    friend std::string operator+(const TvtTokenText& left, std::string_view right) {
        return std::string(left).append(right);
    }
};

struct TvtToken {
    int Kind = 0;        // 0: end of text
    int Pos = 0;         // index of the first character (code points, from 0)
    int Col = 1;         // Pos - start of its line + 1
    int Line = 1;        // from 1
    TvtTokenText Text;   // as written; "EOF" for the end token
};
// A parse keeps one for every token of its text.
static_assert(sizeof(TvtToken) <= 32);

// A token that keeps its text, for use after its scanner moved on (the
// token a rejected text is rejected at).
struct TvtHeldToken {
    TvtHeldToken() = default;
    TvtHeldToken(const TvtToken& t) : Kind(t.Kind), Pos(t.Pos), Col(t.Col), Line(t.Line), Text(t.Text) {}
    int Kind = 0;
    int Pos = 0;
    int Col = 1;
    int Line = 1;
    std::string Text;
};

// The text being scanned; positions are byte offsets.
class TvtBuffer {
public:
    // A fresh copy, never the old one's memory: a view still held into the
    // last text must not read the new one.
    void Load(std::string_view text) {
        text_ = std::string(text);
        pos_ = 0;
    }
    // The code point at the position (advancing past it), or -1 at the end.
    int32_t Read() {
        if (pos_ >= text_.size()) return -1;
        const unsigned char b = static_cast<unsigned char>(text_[pos_]);
        if (b < 0x80) {
            ++pos_;
            return b;
        }
        return ReadMultiByte();
    }
    int32_t Peek() const {
        if (pos_ >= text_.size()) return -1;
        const unsigned char b = static_cast<unsigned char>(text_[pos_]);
        if (b < 0x80) return b;
        size_t p = pos_;
        return ReadAt(p);
    }
    void SetPos(size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
    size_t GetPos() const { return pos_; }
    // The byte at the position when it is ASCII and not a line end (the
    // scanner's common case), advancing past it; else -1, nothing read.
    int32_t ReadPlainAscii() {
        if (pos_ >= text_.size()) return -1;
        const unsigned char b = static_cast<unsigned char>(text_[pos_]);
        if (b >= 0x80 || b == 10 || b == 13) return -1;
        ++pos_;
        return b;
    }
    // Bytes [from, to) unchanged.
    std::string_view Slice(size_t from, size_t to) const {
        if (from >= text_.size() || to <= from) return std::string_view();
        return std::string_view(text_.data() + from, std::min(to, text_.size()) - from);
    }
    const std::string& GetText() const { return text_; }

private:
    int32_t ReadMultiByte() { return ReadAt(pos_); }
    int32_t ReadAt(size_t& pos) const;
    std::string text_;
    size_t pos_ = 0;
};

// One byte per UTF-16 code unit range character; characters beyond it are
// never members.
class TvtCharSet {
public:
    TvtCharSet() : values_(65536, 0) {}
    uint8_t GetValue(int32_t c) const { return c >= 0 && c < 65536 ? values_[c] : 0; }
    void SetValue(int32_t c, uint8_t v) {
        if (c >= 0 && c < 65536) values_[c] = v;
    }

private:
    std::vector<uint8_t> values_;
};

class TvtStartTable {
public:
    TvtStartTable() { ascii_.fill(-1); }
    int GetState(int32_t c) const;
    void SetState(int32_t c, int state);
    int DefaultState = 0;
    // Start state of characters at or above U+0080 that are not listed; -1
    // means DefaultState.
    int NonAsciiState = -1;

private:
    std::array<int, 128> ascii_;
    std::vector<std::pair<int32_t, int>> others_;
};

// Transition tables of a dialect's automaton. State 0 is the no-symbol state
// (no transitions, not accepting); AddState makes the others.
class TvtScanAutomaton {
public:
    TvtScanAutomaton() { AddState(-1); }
    int AddState(int acceptKind);
    void SetAccept(int state, int acceptKind) { states_.at(state).Accept = acceptKind; }
    void AddRange(int from, int32_t lo, int32_t hi, int to);
    void AddChars(int from, std::string_view asciiChars, int to);
    // Every character at or above U+0080.
    void AddNonAscii(int from, int to) { states_.at(from).NonAscii = to; }
    // Every character without a transition of its own (also non-ASCII).
    void AddOther(int from, int to) { states_.at(from).Other = to; }
    int Next(int state, int32_t c) const {
        if (c < 0) return -1;
        const State& s = states_[static_cast<size_t>(state)];
        if (c < 128) return s.Ascii[static_cast<size_t>(c)] >= 0 ? s.Ascii[static_cast<size_t>(c)] : s.Other;
        return NextNonAscii(s, c);
    }
    int AcceptKind(int state) const { return states_[state].Accept; }
    int GetStateCount() const { return static_cast<int>(states_.size()); }
    // The state's transitions on ASCII characters 0..127, written to `row`.
    void FillAsciiRow(int state, int16_t* row) const {
        const State& s = states_[static_cast<size_t>(state)];
        for (size_t c = 0; c < 128; ++c) row[c] = static_cast<int16_t>(s.Ascii[c] >= 0 ? s.Ascii[c] : s.Other);
    }

private:
    struct State {
        std::array<int, 128> Ascii;
        int NonAscii = -1;
        int Other = -1;
        int Accept = -1;
        std::vector<std::pair<std::pair<int32_t, int32_t>, int>> Ranges;  // non-ASCII ranges
    };
    static int NextNonAscii(const State& s, int32_t c);
    std::vector<State> states_;
};

// Token forms several dialects share, built into a dialect's automaton with
// the dialect's kinds; each answers the states its start characters lead to.
//
// Numbers: digits; digits '.' [digits] [exponent]; digits exponent;
// '.' digits [exponent]; "0x" and hexadecimal digits (after a single leading
// '0' only); a '.' alone or followed at once by '*'. An exponent is 'e', an
// optional sign and digits; a form cut short ("1e", "0x") accepts nothing.
struct TvtNumberKinds {
    int Integer, Real, HexNumber, Dot, DotStar;
};
struct TvtNumberStarts {
    int Zero, Digit, Dot;  // after '0', after '1'..'9', after '.'
};
TvtNumberStarts AddNumberForms(TvtScanAutomaton& a, const TvtNumberKinds& kinds);
// open ... close, any characters between (line breaks too), the closing
// character doubled standing for itself; the state after the opening one.
int AddDelimitedForm(TvtScanAutomaton& a, char close, int kind);
// A delimited name: the same, but an empty one ("", [], ``) accepts nothing,
// as no server takes a name of no characters.
int AddDelimitedNameForm(TvtScanAutomaton& a, char close, int kind);
// The same, where the escape character takes the next character, whatever
// it is, into the text ('It\'s' with a backslash).
int AddEscapedDelimitedForm(TvtScanAutomaton& a, char close, char escape, int kind);
// {d '...'}, {t '...'}, {ts '...'}: at most one blank (tab, CR, LF, space)
// after '{', after the letters and before '}', an optional n before the
// string; the state after '{'.
int AddDateTimeEscapeForm(TvtScanAutomaton& a, int kind);
// < > <> <= >= and != !> !< (a '!' alone accepts nothing).
struct TvtComparisonKinds {
    int Lt, Gt, Ne, Le, Ge, BangEq, BangGt, BangLt;
};
struct TvtComparisonStarts {
    int Lt, Gt, Bang;
};
TvtComparisonStarts AddComparisonForms(TvtScanAutomaton& a, const TvtComparisonKinds& kinds);

// "e", "en" and "end" are identifiers (END by the keyword table) that may
// still become END-EXEC: a '-' right after "end" commits to it, and what
// stops short of "exec" accepts nothing; the token ends at once after its
// 'c'. `nameChars` adds the dialect's identifier characters to a state
// (they go on to `identifier`). The state after the 'e'.
using TvtAddNameChars = void (*)(TvtScanAutomaton& a, int from, int to);
int AddEndExecForm(TvtScanAutomaton& a, int identifier, int identifierKind, int endExecKind,
                   TvtAddNameChars nameChars);
// A letter that begins a name (going on to `identifier`), or, with an
// apostrophe right after it, a prefixed string (N'...', X'...'): `string` is
// the state after the apostrophe. The state after the letter.
int AddStringPrefixForm(TvtScanAutomaton& a, int identifier, int identifierKind, int string,
                        TvtAddNameChars nameChars);

class TvtBaseScanner {
public:
    TvtBaseScanner() = default;
    virtual ~TvtBaseScanner() = default;
    TvtBaseScanner(const TvtBaseScanner&) = delete;
    TvtBaseScanner& operator=(const TvtBaseScanner&) = delete;

    // Dialects create their scanners through this, so that the tables are
    // filled once the object is complete.
    template <class T>
    static std::unique_ptr<T> Create() {
        std::unique_ptr<T> s(new T());
        TvtBaseScanner* base = s.get();
        base->IgnoreSet.SetValue(32, 1);
        base->InitStartTable();
        return s;
    }

    void ScanText(std::string_view text);
    int GetTokenCount() const { return static_cast<int>(tokens_.size()); }
    // Any index outside the list answers the end token. Tokens and their
    // texts stay valid until the next ScanText or the scanner's end.
    const TvtToken& GetToken(int index) const {
        if (static_cast<size_t>(index) >= tokens_.size()) return tokens_.back();
        return tokens_[static_cast<size_t>(index)];
    }
    // Byte offset of the token's first character in the text (the text's
    // size for the end token).
    size_t GetBytePos(const TvtToken& token) const;
    // The text being scanned.
    const std::string& GetScannedText() const { return Buffer.GetText(); }
    // The dialect's keywords: lower-case text -> token kind.
    const std::unordered_map<std::string, int>& GetKeywords() const { return Keywords; }

    bool ScanComments = true;
    bool SkipIgnored = true;

protected:
    virtual void InitStartTable() = 0;
    // Gives an identifier token whose lower-cased text is a keyword that
    // keyword's kind.
    void CheckLiteral(TvtToken& token) const {
        // Most names share no first letter and length with a keyword.
        const size_t n = token.Text.size();
        if (n == 0 || n > longestKeyword_ ||
            !(keywordLengths_[static_cast<unsigned char>(token.Text[0])] & LengthBit(n)))
            return;
        const int kind = FindKeyword(token.Text);
        if (kind >= 0) token.Kind = kind;
    }
    // Reads the next token into `token` (as TvtToken() makes it).
    virtual void NextToken(TvtToken& token);
    // Called by ScanText once the text is loaded, before the first token:
    // a dialect that keeps tables over the whole text builds them anew.
    virtual void TextLoaded() {}
    // A dialect's own token forms that no automaton expresses (a string
    // whose closing delimiter is chosen by its opening, say): called by
    // NextToken with the token's position set and the current character not
    // the end, before the automaton. It reads the token through NextChar and
    // answers true, or reads nothing and answers false. A token that starts
    // at an ASCII character not in SpecialStarts may be read without it.
    virtual bool ReadSpecialToken(TvtToken& token) { return false; }
    std::string SpecialStarts;

    void NextChar() {
        if (PendingLineEnds == 0) [[likely]] {
            const size_t at = Buffer.GetPos();
            const int32_t c = Buffer.ReadPlainAscii();
            if (c >= 0) [[likely]] {
                ChByte = at;
                ++Pos;
                OrigCh = c;
                Ch = c >= 'A' && c <= 'Z' ? c + 32 : c;
                return;
            }
        }
        NextCharSlow();
    }
    // Comment routines: 1 a comment was skipped, 0 none starts here, -1 a
    // block comment runs to the end of the text. A dialect whose comments
    // the switches below do not describe overrides them. NextToken asks them
    // only where the current character is '/', '*', '-' or '#'; a token of
    // plain bytes is read without them unless it starts at "/*", "*/", "--"
    // or, with HashLineComments, '#'.
    virtual int ScanBlockComment();
    virtual int ScanLineComment();
    // A token text that is not a slice of the text (string parts joined, say),
    // kept with the token's byte offset until the next scan.
    std::string_view KeepText(std::string text, size_t bytePos);

    TvtCharSet IgnoreSet;
    TvtStartTable StartTable;
    TvtScanAutomaton Automaton;
    std::unordered_map<std::string, int> Keywords;
    int IdentifierKind = -1;
    int NoSymbolKind = -1;
    bool BlockComments = true;       // /* ... */
    bool DashLineComments = true;    // -- to the end of the line
    bool HashLineComments = false;   // # to the end of the line
    bool NestedBlockComments = false;  // a /* inside a block comment opens a further level

    TvtBuffer Buffer;
    int32_t Ch = -1;       // current character, lower-cased; -1 at the end
    int32_t OrigCh = -1;   // the same as written
    size_t ChByte = 0;     // byte offset of the current character
    int Pos = -1;
    int Line = 1;
    int LineStart = 0;
    int PendingLineEnds = 0;

private:
    // Line ends, multi-byte characters and the end of the text.
    void NextCharSlow();
    // Makes the character at byte `at`, character position `pos`, the
    // current one.
    void SetCurrent(size_t at, int pos) {
        const std::string& text = Buffer.GetText();
        const unsigned char b = at < text.size() ? static_cast<unsigned char>(text[at]) : 10;
        if (byteColumn_[b] < 128) {
            Pos = pos;
            ChByte = at;
            Buffer.SetPos(at + 1);
            OrigCh = b;
            Ch = byteColumn_[b];
            return;
        }
        Pos = pos - 1;
        Buffer.SetPos(at);
        NextCharSlow();
    }
    // The same, past characters of one plain byte each from the current one.
    void JumpPlainTo(size_t at) { SetCurrent(at, Pos + static_cast<int>(at - ChByte)); }
    // Reads the tokens from the current character on while they start at
    // plain bytes NextToken would read through the byte tables alone,
    // with the blanks and line ends between them; the scanner's state is set
    // once, where it stops. The tokens go to the list's slots from `count`
    // on.
    void ReadPlainTokens(size_t& count);
    // Moves past the current character and those after it while they are
    // plain bytes (ASCII, no line end) that `more` takes; the first other
    // becomes the current character.
    template <class More>
    void SkipPlainBytes(More more) {
        if (PendingLineEnds != 0) return;
        const std::string& text = Buffer.GetText();
        const size_t n = text.size();
        size_t at = ChByte;
        while (at < n && more(static_cast<unsigned char>(text[at]))) ++at;
        if (at != ChByte) JumpPlainTo(at);
    }
    // Steps the automaton from `state` over plain bytes from byte `at` on;
    // answers where it stopped, and in `next` why: -1 no transition, else a
    // byte for the character-wise path or the end of the text.
    size_t StepPlainBytes(int& state, size_t at, int& next) const {
        const std::string& text = Buffer.GetText();
        next = kNotPlain;
        while (at < text.size()) {
            next = byteNext_[static_cast<size_t>(state) * kByteColumns + static_cast<unsigned char>(text[at])];
            if (next < 0) break;
            state = next;
            ++at;
        }
        return at;
    }
    // The first byte from `at` on that is not a plain blank.
    size_t SkipBlankBytes(size_t at) const {
        const std::string& text = Buffer.GetText();
        while (at < text.size() && (byteFlags_[static_cast<unsigned char>(text[at])] & kIgnoredByte)) ++at;
        return at;
    }
    static constexpr bool MayOpenComment(int32_t c) { return c == '/' || c == '*' || c == '-' || c == '#'; }
    void SkipIgnoredChars();
    // Runs the automaton from `state` over the current character and those
    // after it; answers the state it stops in.
    int RunAutomaton(int state);
    // Byte-wise forms of the automaton and the ignore set for plain bytes,
    // built from them before the first scan.
    void BuildByteTables();
    static constexpr int kByteColumns = 256;
    static constexpr int16_t kNotPlain = -2;  // a byte the character-wise path reads
    std::vector<int16_t> byteNext_;           // [state * kByteColumns + byte]: the next state
    std::array<uint8_t, 256> byteColumn_{};   // a plain byte lower-cased, 128 any other
    std::array<int, 256> startState_{};       // the start table's state for a plain byte
    // What a byte at a token's start may be: blank, a comment's first, not
    // plain, an ignored line end, one of SpecialStarts.
    static constexpr uint8_t kIgnoredByte = 1, kCommentByte = 2, kOtherByte = 4, kLineEndByte = 8,
                             kSpecialByte = 16;
    std::array<uint8_t, 256> byteFlags_{};
    // Keywords, laid out for lookups that need no lower-cased copy of the
    // text: rebuilt at a scan when the map's size changed.
    int FindKeyword(std::string_view text) const;
    static constexpr uint64_t LengthBit(size_t length) { return uint64_t(1) << std::min<size_t>(length, 63); }
    void BuildKeywordTable();
    struct KeywordSlot {
        uint32_t Offset = 0;  // of its text in keywordText_
        uint16_t Size = 0;    // 0: a free slot
        int Kind = 0;
    };
    std::vector<KeywordSlot> keywordTable_;
    std::string keywordText_;  // the keywords' texts, lower case, end to end
    size_t keywordTableSource_ = 0;
    // Per first byte as written, LengthBit of each keyword's length.
    std::array<uint64_t, 256> keywordLengths_{};
    size_t longestKeyword_ = 0;
    std::vector<TvtToken> tokens_;
    // A deque: its strings never move, so views into them stay valid.
    std::deque<std::pair<size_t, std::string>> keptTexts_;
};
