#include "querybuilder/core/vtScanner.h"

#include "platform/sys/Utf8.h"

namespace {

int32_t LowerCodePoint(int32_t c) {
    if (c < 0) return c;
    if (c < 128) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    std::string one;
    Utf8Append(one, static_cast<char32_t>(c));
    std::string lower = Utf8LowerCase(one);
    size_t p = 0;
    return static_cast<int32_t>(Utf8Next(lower, p));
}

std::string AsciiLower(const std::string& s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return out;
}

}  // namespace

int32_t TvtBuffer::Read() {
    if (pos_ >= text_.size()) return -1;
    return static_cast<int32_t>(Utf8Next(text_, pos_));
}

int32_t TvtBuffer::Peek() const {
    if (pos_ >= text_.size()) return -1;
    size_t p = pos_;
    return static_cast<int32_t>(Utf8Next(text_, p));
}

std::string TvtBuffer::GetString(size_t from, size_t to) const {
    if (from >= text_.size() || to <= from) return std::string();
    return text_.substr(from, to - from);
}

int TvtStartTable::GetState(int32_t c) const {
    if (c >= 0 && c < 128) return ascii_[c] >= 0 ? ascii_[c] : DefaultState;
    for (const auto& p : others_)
        if (p.first == c) return p.second;
    return c >= 128 && NonAsciiState >= 0 ? NonAsciiState : DefaultState;
}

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

int TvtScanAutomaton::AddState(int acceptKind) {
    State s;
    s.Ascii.fill(-1);
    s.Accept = acceptKind;
    states_.push_back(std::move(s));
    return static_cast<int>(states_.size()) - 1;
}

void TvtScanAutomaton::AddRange(int from, int32_t lo, int32_t hi, int to) {
    State& s = states_.at(from);
    for (int32_t c = lo; c <= hi && c < 128; ++c) s.Ascii[c] = to;
    if (hi >= 128) s.Ranges.push_back({{lo < 128 ? 128 : lo, hi}, to});
}

void TvtScanAutomaton::AddChars(int from, std::string_view asciiChars, int to) {
    State& s = states_.at(from);
    for (char ch : asciiChars) s.Ascii[static_cast<unsigned char>(ch) & 0x7F] = to;
}

int TvtScanAutomaton::Next(int state, int32_t c) const {
    const State& s = states_[state];
    if (c < 0) return -1;
    if (c < 128) return s.Ascii[c] >= 0 ? s.Ascii[c] : s.Other;
    for (const auto& r : s.Ranges)
        if (c >= r.first.first && c <= r.first.second) return r.second;
    return s.NonAscii >= 0 ? s.NonAscii : s.Other;
}

const TvtToken& TvtBaseScanner::GetToken(int index) const {
    if (index < 0 || index >= static_cast<int>(tokens_.size())) return tokens_.back();
    return tokens_[index];
}

void TvtBaseScanner::NextChar() {
    if (PendingLineEnds > 0) {
        Ch = OrigCh = 13;
        --PendingLineEnds;
        return;
    }
    ChByte = Buffer.GetPos();
    int32_t c = Buffer.Read();
    ++Pos;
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
    Ch = c < 0 ? -1 : LowerCodePoint(c);
}

void TvtBaseScanner::ScanText(std::string_view text) {
    Buffer.Load(text);
    Pos = -1;
    Line = 1;
    LineStart = 0;
    PendingLineEnds = 0;
    NextChar();
    tokens_.clear();
    tokens_.reserve(text.size() / 3 + 16);
    for (;;) {
        tokens_.push_back(NextToken());
        if (tokens_.back().Kind == 0) break;
    }
    tokens_.back().Text = "EOF";
    Buffer.Load(std::string_view());
}

int TvtBaseScanner::ScanBlockComment() {
    if (!BlockComments || Ch != '/' || Buffer.Peek() != '*') return 0;
    NextChar();
    NextChar();
    int depth = 1;
    while (Ch != -1) {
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
    while (Ch != -1 && Ch != 13) NextChar();
    return 1;
}

TvtToken TvtBaseScanner::NextToken() {
    TvtToken t;
    for (;;) {
        if (SkipIgnored)
            while (Ch != -1 && IgnoreSet.GetValue(Ch)) NextChar();
        if (!ScanComments || Ch == -1) break;
        const int startPos = Pos, startLine = Line, startCol = Pos - LineStart + 1;
        const size_t startByte = ChByte;
        int r = ScanBlockComment();
        if (r == 0) r = ScanLineComment();
        if (r == 0) break;
        if (r < 0) {
            // An unterminated comment is bad input, not an empty rest.
            t.Kind = NoSymbolKind;
            t.Pos = startPos;
            t.Line = startLine;
            t.Col = startCol;
            t.BytePos = startByte;
            t.Text = Buffer.GetString(startByte, Buffer.GetText().size());
            return t;
        }
    }
    t.Pos = Pos;
    t.Col = Pos - LineStart + 1;
    t.Line = Line;
    t.BytePos = ChByte;
    if (Ch == -1) {
        t.Kind = 0;
        return t;
    }
    int state = StartTable.GetState(Ch);
    NextChar();
    for (;;) {
        int next = Automaton.Next(state, Ch);
        if (next < 0) break;
        state = next;
        NextChar();
    }
    // A token never includes a line end's second character on its own, so the
    // byte slice is exactly the characters as written.
    const size_t end = Ch == -1 ? Buffer.GetText().size() : ChByte;
    t.Text = Buffer.GetString(t.BytePos, end);
    const int kind = Automaton.AcceptKind(state);
    t.Kind = kind >= 0 ? kind : NoSymbolKind;
    if (t.Kind == IdentifierKind) CheckLiteral(t);
    return t;
}

void TvtBaseScanner::CheckLiteral(TvtToken& token) {
    if (Keywords.empty()) return;
    auto it = Keywords.find(AsciiLower(token.Text));
    if (it != Keywords.end()) token.Kind = it->second;
}
