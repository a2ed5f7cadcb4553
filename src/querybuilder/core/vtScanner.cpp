/*
 * Turns SQL text into a list of tokens, each with position, line, column and a view of its text.
 * The helper functions build the state automaton of a dialect from common forms; ScanText flattens
 * it into tables indexed by byte and then alternates two readers. ReadPlainTokens runs through
 * plain ASCII tokens on local variables, and NextToken takes the token it could not: comments,
 * special forms, line ends inside a token, multi-byte characters and the end of the text. Both
 * work on the same current character, byte offset, position and line, which must agree at each
 * change from one to the other. Keywords are found in a hash table built from the dialect's map.
 */
#include "querybuilder/core/vtScanner.h"

#include <algorithm>

#include "platform/sys/Utf8.h"

namespace {

// Negative values, which mark the end of the text, pass through. Just the first code point of the
// lower-cased form is kept, so one character read always gives one character to match.
int32_t LowerCodePoint(int32_t c) {
    if (c < 0) return c;
    if (c < 128) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    std::string one;
    Utf8Append(one, static_cast<char32_t>(c));
    std::string lower = Utf8LowerCase(one);
    size_t p = 0;
    return static_cast<int32_t>(Utf8Next(lower, p));
}

// Filled at compile time. Bytes from 128 up map to themselves, so the parts of multi-byte
// characters are left alone.
constexpr std::array<unsigned char, 256> kAsciiLower = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return t;
}();

inline unsigned char AsciiLower(char ch) { return kAsciiLower[static_cast<unsigned char>(ch)]; }

// From the length and three of the bytes as AsciiLower gives them: cheap,
// and enough to spread the keywords of a dialect over a sparse table.
inline size_t KeywordHash(std::string_view text) {
    // The text must not be empty, as its first and last bytes are read. For select and SELECT
    // alike the bytes used are s, the e at index 3 and t.
    const size_t n = text.size();
    uint32_t h = static_cast<uint32_t>(n) * 0x9E3779B1u;
    h ^= AsciiLower(text[0]) * 0x85EBCA77u;
    h ^= AsciiLower(text[n / 2]) * 0xC2B2AE3Du;
    h ^= AsciiLower(text[n - 1]) * 0x27D4EB2Fu;
    // Callers mask off all but the low bits, so the high ones are folded into them first.
    return h ^ (h >> 15);
}

}  // namespace

int32_t TvtBuffer::ReadAt(size_t& pos) const { return static_cast<int32_t>(Utf8Next(text_, pos)); }

int TvtStartTable::GetState(int32_t c) const {
    // A negative entry means that no state was set. For other characters an own entry comes before
    // NonAsciiState, and that before DefaultState; the end mark -1 never takes NonAsciiState.
    if (c >= 0 && c < 128) return ascii_[c] >= 0 ? ascii_[c] : DefaultState;
    for (const auto& p : others_)
        if (p.first == c) return p.second;
    return c >= 128 && NonAsciiState >= 0 ? NonAsciiState : DefaultState;
}

// Setting a character again replaces its state, so others_ keeps one entry for each character.
void TvtStartTable::SetState(int32_t c, int state) {
    if (c >= 0 && c < 128) {
        ascii_[c] = state;
        return;
    }
    for (auto& p : others_)
        if (p.first == c) {
            p.second = state;
            return;
        }
    others_.emplace_back(c, state);
}

// A new state has no ASCII moves. A negative acceptKind marks a state in which no token may end; a
// token that stops there gets NoSymbolKind.
int TvtScanAutomaton::AddState(int acceptKind) {
    State s;
    s.Ascii.fill(-1);
    s.Accept = acceptKind;
    states_.push_back(std::move(s));
    return static_cast<int>(states_.size()) - 1;
}

// Splits the range at 128: 100 to 300 sets the table entries 100 to 127 and adds the range 128 to
// 300. When calls overlap, the last one wins for ASCII, but the first one wins above it, because
// NextNonAscii takes the first match.
void TvtScanAutomaton::AddRange(int from, int32_t lo, int32_t hi, int to) {
    State& s = states_.at(from);
    for (int32_t c = lo; c <= hi && c < 128; ++c) s.Ascii[c] = to;
    if (hi >= 128) s.Ranges.push_back({{lo < 128 ? 128 : lo, hi}, to});
}

void TvtScanAutomaton::AddChars(int from, std::string_view asciiChars, int to) {
    State& s = states_.at(from);
    // The mask keeps the index within the ASCII table, so pass ASCII characters only: a higher
    // byte would set the move of a different character.
    for (char ch : asciiChars) s.Ascii[static_cast<unsigned char>(ch) & 0x7F] = to;
}

int TvtScanAutomaton::NextNonAscii(const State& s, int32_t c) {
    for (const auto& r : s.Ranges)
        if (c >= r.first.first && c <= r.first.second) return r.second;
    // The order is ranges, then NonAscii, then Other; a negative result means no move.
    return s.NonAscii >= 0 ? s.NonAscii : s.Other;
}

// Returns the states for a token that begins with 0, with another digit and with a dot. Letters
// are entered in lower case, because the scanner matches lower-cased characters. 1.5e-3 passes
// integer, dotReal, fraction, exp, expSign and expDigits and is accepted as Real.
TvtNumberStarts AddNumberForms(TvtScanAutomaton& a, const TvtNumberKinds& k) {
    const int integer = a.AddState(k.Integer), zero = a.AddState(k.Integer);
    const int dotReal = a.AddState(k.Real), fraction = a.AddState(k.Real);
    const int exp = a.AddState(-1), expSign = a.AddState(-1), expDigits = a.AddState(k.Real);
    const int hex0 = a.AddState(-1), hex = a.AddState(k.HexNumber);
    for (int s : {integer, zero}) {
        a.AddRange(s, '0', '9', integer);
        a.AddChars(s, ".", dotReal);
        a.AddChars(s, "e", exp);
    }
    // The one difference between zero and integer: 0x1F goes on through hex0 to hex, while 10x
    // stops before the x. hex0 accepts nothing, so 0x needs at least one digit.
    a.AddChars(zero, "x", hex0);
    for (int s : {dotReal, fraction}) {
        a.AddRange(s, '0', '9', fraction);
        a.AddChars(s, "e", exp);
    }
    a.AddRange(exp, '0', '9', expDigits);
    a.AddChars(exp, "+-", expSign);
    a.AddRange(expSign, '0', '9', expDigits);
    a.AddRange(expDigits, '0', '9', expDigits);
    for (int s : {hex0, hex}) {
        a.AddRange(s, '0', '9', hex);
        a.AddRange(s, 'a', 'f', hex);
    }
    const int dot = a.AddState(k.Dot);
    a.AddChars(dot, "*", a.AddState(k.DotStar));
    // Joins the path of the fractions, so .5 is a Real, while a dot alone and .* keep their own
    // kinds.
    a.AddRange(dot, '0', '9', fraction);
    return {zero, integer, dot};
}

// Returns the state after the opening delimiter. A closer leads to the accepting state and a
// second one straight after it leads back inside, so 'it''s' is one token. Text that ends while
// still inside is not accepted.
int AddDelimitedForm(TvtScanAutomaton& a, char close, int kind) {
    const int in = a.AddState(-1), end = a.AddState(kind);
    a.AddOther(in, in);
    a.AddChars(in, std::string(1, close), end);
    a.AddChars(end, std::string(1, close), in);
    return in;
}

// As AddDelimitedForm, but an empty name is not accepted: a closer right after the opening leads
// to a state without a kind. A second closer there counts as a doubled one and begins the name.
int AddDelimitedNameForm(TvtScanAutomaton& a, char close, int kind) {
    const int in = AddDelimitedForm(a, close, kind), first = a.AddState(-1), empty = a.AddState(-1);
    a.AddOther(first, in);
    a.AddChars(first, std::string(1, close), empty);
    a.AddChars(empty, std::string(1, close), in);
    return first;
}

int AddEscapedDelimitedForm(TvtScanAutomaton& a, char close, char escape, int kind) {
    const int in = AddDelimitedForm(a, close, kind), escaped = a.AddState(-1);
    a.AddChars(in, std::string(1, escape), escaped);
    // Whatever follows the escape character is taken as content, so an escaped closer does not end
    // the string. Doubling the closer works here too.
    a.AddOther(escaped, in);
    return in;
}

// Builds the ODBC forms {d '...'}, {t '...'} and {ts '...'}, with an optional n before the quote,
// and returns the state after the opening brace. The gaps before the letter, after it and before
// the closing brace take at most one blank each. {ts 'x'} passes escT, escLetter, escWs2, escStr
// and escStrEnd to escDone.
int AddDateTimeEscapeForm(TvtScanAutomaton& a, int kind) {
    const std::string ws = "\t\r\n ";
    const int esc = a.AddState(-1), escWs = a.AddState(-1), escT = a.AddState(-1), escLetter = a.AddState(-1);
    const int escWs2 = a.AddState(-1), escN = a.AddState(-1), escStr = a.AddState(-1);
    const int escStrEnd = a.AddState(-1), escWs3 = a.AddState(-1), escDone = a.AddState(kind);
    a.AddChars(esc, ws, escWs);
    for (int s : {esc, escWs}) {
        a.AddChars(s, "d", escLetter);
        a.AddChars(s, "t", escT);
    }
    // The t is complete by itself and also the first half of ts, so escT has the moves of
    // escLetter besides this one.
    a.AddChars(escT, "s", escLetter);
    for (int s : {escT, escLetter}) a.AddChars(s, ws, escWs2);
    for (int s : {escT, escLetter, escWs2}) {
        a.AddChars(s, "n", escN);
        a.AddChars(s, "'", escStr);
    }
    a.AddChars(escN, "'", escStr);
    a.AddOther(escStr, escStr);
    a.AddChars(escStr, "'", escStrEnd);
    // A doubled quote returns into the string, so the brace counts as the end only after the real
    // closing quote.
    a.AddChars(escStrEnd, "'", escStr);
    a.AddChars(escStrEnd, ws, escWs3);
    for (int s : {escStrEnd, escWs3}) a.AddChars(s, "}", escDone);
    return esc;
}

TvtComparisonStarts AddComparisonForms(TvtScanAutomaton& a, const TvtComparisonKinds& k) {
    const int lt = a.AddState(k.Lt), gt = a.AddState(k.Gt), bang = a.AddState(-1);
    // The inner AddState finishes before AddChars takes its reference into the state list, so
    // growth of the list cannot leave that reference dangling.
    a.AddChars(lt, ">", a.AddState(k.Ne));
    a.AddChars(lt, "=", a.AddState(k.Le));
    a.AddChars(gt, "=", a.AddState(k.Ge));
    // An exclamation mark has no kind of its own; it becomes a token only with one of these three
    // characters after it.
    a.AddChars(bang, "=", a.AddState(k.BangEq));
    a.AddChars(bang, ">", a.AddState(k.BangGt));
    a.AddChars(bang, "<", a.AddState(k.BangLt));
    return {lt, gt, bang};
}

int AddStringPrefixForm(TvtScanAutomaton& a, int identifier, int identifierKind, int string,
                        TvtAddNameChars nameChars) {
    // Alone or followed by name characters the prefix letter is an identifier like others;
    // directly before a quote it opens a string, so N'x' is one token.
    const int letter = a.AddState(identifierKind);
    nameChars(a, letter, identifier);
    a.AddChars(letter, "'", string);
    return letter;
}

// Recognises end-exec from the state after its first e, which is the state returned. Until the
// dash each state is also a valid identifier end, so en and end stay identifiers.
int AddEndExecForm(TvtScanAutomaton& a, int identifier, int identifierKind, int endExecKind,
                   TvtAddNameChars nameChars) {
    int state = a.AddState(identifierKind);
    const int start = state;
    for (char ch : std::string("nd")) {
        // Must come before AddChars: it sends the name characters to identifier, and AddChars then
        // redirects the one expected letter. In the other order that redirection would be
        // overwritten and the word never matched.
        nameChars(a, state, identifier);
        const int next = a.AddState(identifierKind);
        a.AddChars(state, std::string(1, ch), next);
        state = next;
    }
    nameChars(a, state, identifier);
    int dash = a.AddState(-1);
    a.AddChars(state, "-", dash);
    for (char ch : std::string("exe")) {
        const int next = a.AddState(-1);
        a.AddChars(dash, std::string(1, ch), next);
        dash = next;
    }
    a.AddChars(dash, "c", a.AddState(endExecKind));
    return start;
}

void TvtBaseScanner::NextCharSlow() {
    // Queued line ends are handed out without reading the buffer, so Ch then does not belong to
    // the byte at ChByte. That is why the byte-wise paths first test that none are pending.
    if (PendingLineEnds > 0) {
        Ch = OrigCh = 13;
        --PendingLineEnds;
        return;
    }
    // Taken before the read, so ChByte is the offset of the current character and not of the next.
    ChByte = Buffer.GetPos();
    int32_t c = Buffer.Read();
    ++Pos;
    // LF, CR and either pair give a single 13 and one step of Line. A pair still counts as two
    // positions: with CR LF at 5 and 6, Pos becomes 6 and LineStart 7, so the next character has
    // column 1.
    if (c == 10) {
        c = 13;
        if (Buffer.Peek() == 13) {
            // LF CR ends one line as well.
            Buffer.Read();
            ++Pos;
        }
        ++Line;
        LineStart = Pos + 1;
    } else if (c == 13) {
        if (Buffer.Peek() == 10) {
            Buffer.Read();
            ++Pos;
        }
        ++Line;
        LineStart = Pos + 1;
    }
    OrigCh = c;
    // Matching uses the lower-cased Ch, while OrigCh keeps the character as read apart from line
    // ends.
    Ch = c < 0 ? -1 : LowerCodePoint(c);
}

// Flattens the automaton, start table and ignore set into tables for raw bytes, so the dialect
// must have filled them before. ScanText builds them again only when the number of states changes;
// a changed move alone does not reach the tables.
void TvtBaseScanner::BuildByteTables() {
    const int states = Automaton.GetStateCount();
    for (int b = 0; b < 256; ++b) {
        const bool plain = b < 128 && b != 10 && b != 13;
        const int lower = kAsciiLower[static_cast<size_t>(b)];
        // Capitals share the column of their small letter. 128 marks line ends and bytes above
        // 127, which have to be read character by character.
        byteColumn_[b] = static_cast<uint8_t>(plain ? lower : 128);
        const bool ignored = plain && IgnoreSet.GetValue(lower);
        // Both line ends read as CR.
        const bool lineEnd = (b == 10 || b == 13) && IgnoreSet.GetValue(13);
        const bool special = plain && SpecialStarts.find(static_cast<char>(b)) != std::string::npos;
        byteFlags_[b] = static_cast<uint8_t>((ignored ? kIgnoredByte : 0) | (MayOpenComment(b) ? kCommentByte : 0) |
                                             (plain ? 0 : kOtherByte) | (lineEnd ? kLineEndByte : 0) |
                                             (special ? kSpecialByte : 0));
    }
    for (int b = 0; b < 256; ++b) startState_[b] = byteColumn_[b] < 128 ? StartTable.GetState(byteColumn_[b]) : 0;
    // NUL goes the character-wise way too, so that the terminating one of
    // the text's string ends a run of bytes without a test of the length.
    byteNext_.assign(static_cast<size_t>(states) * kByteColumns, kNotPlain);
    for (int state = 0; state < states; ++state) {
        int16_t* row = byteNext_.data() + static_cast<size_t>(state) * kByteColumns;
        Automaton.FillAsciiRow(state, row);
        // The automaton has moves for lower case only, but the byte loops index with the raw byte,
        // so capitals get a copy.
        std::copy(row + 'a', row + 'z' + 1, row + 'A');
        // kNotPlain and -1 both stop a run but differ in meaning: -1 says the token ends here,
        // kNotPlain that the byte needs the character-wise reader to decide.
        row[0] = row[10] = row[13] = kNotPlain;
    }
}

// The tokens are views into the buffer or the kept texts, so they hold until the next call. The
// list always ends with a token of Kind 0.
void TvtBaseScanner::ScanText(std::string_view text) {
    if (byteNext_.size() != static_cast<size_t>(Automaton.GetStateCount()) * kByteColumns) BuildByteTables();
    // Like the byte tables, these are made anew when the count changes, not when an entry is
    // replaced.
    if (keywordTable_.empty() || keywordTableSource_ != Keywords.size()) BuildKeywordTable();
    Buffer.Load(text);
    // NextChar counts up before it reads, so the first character gets position 0.
    Pos = -1;
    Line = 1;
    LineStart = 0;
    PendingLineEnds = 0;
    keptTexts_.clear();
    TextLoaded();
    NextChar();
    tokens_.clear();
    // Room for a token every three bytes, which few texts pass (SQL runs to
    // 4 to 6 bytes a token), so that the list seldom grows; a list left with
    // room to spare gives it back before the tree, the larger, is built and
    // as the scanner and its list may be kept. Tokens are written in place
    // into slots made a block at a time, so that memory never used stays
    // untouched.
    tokens_.reserve(text.size() / 3 + 16);
    constexpr size_t kSlotBlock = 4096;
    size_t count = 0;
    for (;;) {
        // May add nothing, either at a token it cannot read or when the slots are used up. The
        // NextToken after it takes one token, so each round moves on.
        ReadPlainTokens(count);
        if (count == tokens_.size()) tokens_.resize(count + kSlotBlock);
        TvtToken& t = tokens_[count++];
        NextToken(t);
        if (t.Kind == 0) break;
    }
    // Drops the slots of the last block that were never filled.
    tokens_.resize(count);
    tokens_.back().Text = "EOF";
    // Copying the list pays only when the slack is more than a sixteenth: 1600 tokens may keep up
    // to 100 unused places.
    if (tokens_.capacity() - tokens_.size() > tokens_.size() / 16) tokens_.shrink_to_fit();
}

void TvtBaseScanner::ReadPlainTokens(size_t& count) {
    if (PendingLineEnds != 0 || Ch == -1) return;
    // Locals throughout: the token writes would otherwise make the compiler
    // reload the text, the list and the tables after each.
    const char* const text = Buffer.GetText().data();
    const size_t n = Buffer.GetText().size();
    const auto byteAt = [text](size_t at) { return static_cast<unsigned char>(text[at]); };
    const uint8_t* const flagsOf = byteFlags_.data();
    const uint8_t* const columnOf = byteColumn_.data();
    const int16_t* const nextOf = byteNext_.data();
    TvtToken* const slots = tokens_.data();
    const size_t slotCount = tokens_.size();
    // With SkipIgnored off the mask is 0, so blanks are not passed over and start tokens
    // themselves.
    const uint8_t skip = SkipIgnored ? kIgnoredByte | kLineEndByte : 0;
    const uint8_t stop = kOtherByte | kSpecialByte | (ScanComments ? kCommentByte : 0);
    // A current line end or multi-byte character has been counted already.
    if (columnOf[byteAt(ChByte)] >= 128) return;
    size_t at = ChByte, c = count;
    int pos = Pos, line = Line, lineStart = LineStart;
    for (;;) {
        while (at < n) {
            const unsigned char b = byteAt(at);
            const uint8_t flags = flagsOf[b] & skip;
            if (!flags) break;
            ++at;
            ++pos;
            if (flags & kLineEndByte) {
                // CR LF and LF CR end one line each.
                if (at < n && byteAt(at) == (b == 10 ? 13 : 10)) {
                    ++at;
                    ++pos;
                }
                ++line;
                // pos is already past the line end, so the next character gets column 1, as in
                // NextCharSlow.
                lineStart = pos;
            }
        }
        if (at >= n || c == slotCount) break;
        if (const uint8_t flags = flagsOf[byteAt(at)] & stop) {
            // The comment routines act only at these (the NUL after the
            // text stands for the end).
            const unsigned char b = byteAt(at), after = byteAt(at + 1);
            // If the comment flag is the only one set, the second byte decides: a single minus is
            // read here as a token, while two of them are left to NextToken.
            if (flags != kCommentByte || (b == '/' && after == '*') || (b == '*' && after == '/') ||
                (b == '-' && after == '-') || (b == '#' && HashLineComments))
                break;
        }
        const size_t start = at;
        int state = startState_[byteAt(at)];
        int next;
        // No test of the length: the NUL after the text stops the run.
        for (++at;; ++at) {
            next = nextOf[static_cast<size_t>(state) * kByteColumns + byteAt(at)];
            if (next < 0) break;
            state = next;
        }
        // A line end the automaton would take, a NUL or a multi-byte character:
        // NextToken reads the token character-wise.
        if (next == kNotPlain && at < n) {
            const unsigned char b = byteAt(at);
            // A line end is looked up as 13, the form the character-wise reader delivers. If the
            // automaton has no move for it the token is complete; otherwise at goes back to the
            // start, and nothing has been recorded yet.
            if ((b != 10 && b != 13) || Automaton.Next(state, 13) >= 0) {
                at = start;
                break;
            }
        }
        TvtToken& t = slots[c++];
        t.Pos = pos;
        t.Col = pos - lineStart + 1;
        t.Line = line;
        t.Text = std::string_view(text + start, at - start);
        const int kind = Automaton.AcceptKind(state);
        t.Kind = kind >= 0 ? kind : NoSymbolKind;
        // These tokens are pure ASCII, so their bytes count as characters.
        pos += static_cast<int>(at - start);
        // Line, Pos and the current character still have their values from the start of the call,
        // so CheckLiteral must work from the token alone.
        if (t.Kind == IdentifierKind) CheckLiteral(t);
    }
    count = c;
    // From here the members agree with the locals again; NextToken depends on that.
    Line = line;
    LineStart = lineStart;
    SetCurrent(at, pos);
}

// Holds a token text that is not a slice of the source, with the offset it came from for
// GetBytePos. The view must outlive later additions, so the container may not move its elements.
std::string_view TvtBaseScanner::KeepText(std::string text, size_t bytePos) {
    return keptTexts_.emplace_back(bytePos, std::move(text)).second;
}

size_t TvtBaseScanner::GetBytePos(const TvtToken& token) const {
    const std::string& text = Buffer.GetText();
    if (token.Kind == 0) return text.size();
    // Compared as integers, because ordering pointers into different arrays is not defined. Kept
    // texts lie outside the buffer and are found by their address; a token found in neither place
    // counts as lying at the end.
    const auto at = reinterpret_cast<uintptr_t>(token.Text.data());
    const auto begin = reinterpret_cast<uintptr_t>(text.data());
    if (at >= begin && at < begin + text.size()) return at - begin;
    for (const auto& [bytePos, kept] : keptTexts_)
        if (kept.data() == token.Text.data()) return bytePos;
    return text.size();
}

// Returns 1 when a comment was passed, 0 when none starts here, and -1 when the text ends inside
// it.
int TvtBaseScanner::ScanBlockComment() {
    if (!BlockComments || Ch != '/' || Buffer.Peek() != '*') return 0;
    NextChar();
    NextChar();
    int depth = 1;
    const bool nested = NestedBlockComments;
    while (Ch != -1) {
        // Stops at what can change the state: a star, a slash if comments nest, and line ends,
        // which NextChar has to count.
        SkipPlainBytes([&](unsigned char b) { return byteColumn_[b] < 128 && b != '*' && !(nested && b == '/'); });
        if (Ch == -1) break;
        if (Ch == '*' && Buffer.Peek() == '/') {
            NextChar();
            NextChar();
            if (--depth == 0) return 1;
        } else if (NestedBlockComments && Ch == '/' && Buffer.Peek() == '*') {
            NextChar();
            NextChar();
            ++depth;
        } else {
            NextChar();
        }
    }
    return -1;
}

int TvtBaseScanner::ScanLineComment() {
    const bool dash = DashLineComments && Ch == '-' && Buffer.Peek() == '-';
    const bool hash = HashLineComments && Ch == '#';
    if (!dash && !hash) return 0;
    while (Ch != -1 && Ch != 13) {
        // Steps over the character the byte run stopped at, such as a multi-byte one; without it
        // the loop would stay there. The line end itself is not consumed.
        NextChar();
        SkipPlainBytes([&](unsigned char b) { return byteColumn_[b] < 128; });
    }
    return 1;
}

void TvtBaseScanner::NextToken(TvtToken& t) {
    const std::string& text = Buffer.GetText();
    const size_t n = text.size();
    // Most tokens start right where the last one ended, or after the blanks
    // it went past, at a byte that is neither blank nor a comment's.
    const uint8_t busy = (SkipIgnored ? kIgnoredByte : 0) | (ScanComments ? kCommentByte : 0) | kOtherByte;
    for (;;) {
        if (PendingLineEnds == 0 && ChByte < n && !(byteFlags_[static_cast<unsigned char>(text[ChByte])] & busy))
            break;
        if (SkipIgnored) SkipIgnoredChars();
        if (!ScanComments || !MayOpenComment(Ch)) break;
        const int startPos = Pos, startLine = Line, startCol = Pos - LineStart + 1;
        const size_t startByte = ChByte;
        int r = ScanBlockComment();
        if (r == 0) r = ScanLineComment();
        // The character only looked like a comment, such as a single minus, and is read as a token
        // below. After a real comment the loop starts again, as blanks or another comment may
        // follow.
        if (r == 0) break;
        if (r < 0) {
            // An unterminated comment is bad input, not an empty rest.
            t.Kind = NoSymbolKind;
            t.Pos = startPos;
            t.Line = startLine;
            t.Col = startCol;
            // The rest of the text becomes this one token; the next call finds the end and returns
            // Kind 0.
            t.Text = Buffer.Slice(startByte, Buffer.GetText().size());
            return;
        }
    }
    t.Pos = Pos;
    t.Col = Pos - LineStart + 1;
    t.Line = Line;
    if (Ch == -1) {
        t.Kind = 0;
        return;
    }
    const size_t start = ChByte;
    // Gets the first try, with the position already filled in. When it returns true, Kind and Text
    // are its own job.
    if (ReadSpecialToken(t)) return;
    int state;
    size_t end;
    if (PendingLineEnds == 0 && byteColumn_[static_cast<unsigned char>(text[start])] < 128) {
        // A token of plain bytes: table steps straight over the text, and
        // the scanner's state set once at its end (past the blanks after
        // it, which the next token would skip).
        state = startState_[static_cast<unsigned char>(text[start])];
        int next;
        size_t at = StepPlainBytes(state, start + 1, next);
        // The token is over. With kNotPlain instead, the automaton goes on from the same state,
        // character by character.
        if (next == -1) {
            end = at;
            // end was taken before this, so the blanks do not become part of the token.
            if (SkipIgnored) at = SkipBlankBytes(at);
            JumpPlainTo(at);
        } else {
            JumpPlainTo(at);
            state = RunAutomaton(state);
            end = Ch == -1 ? n : ChByte;
        }
    } else {
        state = StartTable.GetState(Ch);
        // The first character is consumed whatever its state, so even an unknown one becomes a
        // token and the scan moves on.
        NextChar();
        state = RunAutomaton(state);
        end = Ch == -1 ? n : ChByte;
    }
    // A token never includes a line end's second character on its own, so the
    // byte slice is exactly the characters as written.
    t.Text = Buffer.Slice(start, end);
    const int kind = Automaton.AcceptKind(state);
    t.Kind = kind >= 0 ? kind : NoSymbolKind;
    if (t.Kind == IdentifierKind) CheckLiteral(t);
}

void TvtBaseScanner::SkipIgnoredChars() {
    const std::string& text = Buffer.GetText();
    const size_t n = text.size();
    for (;;) {
        if (PendingLineEnds == 0) {
            const size_t at = SkipBlankBytes(ChByte);
            if (at != ChByte) JumpPlainTo(at);
            // A plain byte the run stopped at is not ignored.
            if (at < n && byteColumn_[static_cast<unsigned char>(text[at])] < 128) return;
        }
        // Reached at a line end, a pending one or a multi-byte character, which the byte run
        // cannot judge.
        if (Ch == -1 || !IgnoreSet.GetValue(Ch)) return;
        NextChar();
    }
}

// Follows moves for as long as there are any and leaves the character that ended the token unread.
// Byte runs and single character steps take turns, so one accented letter does not slow down the
// rest of a long name.
int TvtBaseScanner::RunAutomaton(int state) {
    for (;;) {
        if (PendingLineEnds == 0) {
            int next;
            const size_t at = StepPlainBytes(state, ChByte, next);
            if (at != ChByte) JumpPlainTo(at);
            if (next == -1) return state;
        }
        const int next = Automaton.Next(state, Ch);
        if (next < 0) return state;
        state = next;
        NextChar();
    }
}

void TvtBaseScanner::BuildKeywordTable() {
    // A power of two, so that a mask can replace the division, and at least four times the
    // keywords: 100 of them give 512 slots. An empty slot therefore always exists, and the probing
    // loops rely on it to end.
    size_t size = 16;
    while (size < Keywords.size() * 4) size *= 2;
    keywordTable_.assign(size, KeywordSlot());
    keywordText_.clear();
    keywordLengths_.fill(0);
    longestKeyword_ = 0;
    for (const auto& [text, kind] : Keywords) {
        // Size 0 marks a free slot and sizes are stored in 16 bits, so neither kind of key could
        // be represented.
        if (text.empty() || text.size() > UINT16_MAX) continue;
        // The map's keys are matched byte for byte against lower-cased
        // text: a key with capitals never matches, so it is left out.
        bool lower = true;
        for (char ch : text) lower = lower && AsciiLower(ch) == static_cast<unsigned char>(ch);
        if (!lower) continue;
        size_t i = KeywordHash(text) & (size - 1);
        while (keywordTable_[i].Size != 0) i = (i + 1) & (size - 1);
        // Stores an offset and not a pointer, because keywordText_ may move as it grows.
        keywordTable_[i] = {static_cast<uint32_t>(keywordText_.size()), static_cast<uint16_t>(text.size()), kind};
        keywordText_ += text;
        const unsigned char first = static_cast<unsigned char>(text[0]);
        // Notes which lengths occur for each first byte, so a word can be ruled out without
        // hashing it. The capital gets the same entry, which allows a lookup by the raw byte.
        keywordLengths_[first] |= LengthBit(text.size());
        if (first >= 'a' && first <= 'z') keywordLengths_[first - 32] |= LengthBit(text.size());
        longestKeyword_ = std::max(longestKeyword_, text.size());
    }
    keywordTableSource_ = Keywords.size();
}

// Needs a built table and a text that is not empty. ASCII case is ignored, and -1 means that the
// text is no keyword.
int TvtBaseScanner::FindKeyword(std::string_view text) const {
    const size_t mask = keywordTable_.size() - 1;
    for (size_t i = KeywordHash(text) & mask;; i = (i + 1) & mask) {
        const KeywordSlot& slot = keywordTable_[i];
        // Entries are never removed, so a free slot proves that the text is not further along the
        // probe.
        if (slot.Size == 0) return -1;
        if (slot.Size != text.size()) continue;
        const char* key = keywordText_.data() + slot.Offset;
        size_t k = 0;
        while (k < text.size() && AsciiLower(text[k]) == static_cast<unsigned char>(key[k])) ++k;
        if (k == text.size()) return slot.Kind;
    }
}
