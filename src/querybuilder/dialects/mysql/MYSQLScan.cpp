#include "querybuilder/dialects/mysql/MYSQLScan.h"

#include <algorithm>
#include <string>

namespace mysql {

const KeywordEntry Keywords[KeywordCount] = {
#define TW_MYSQL_KEYWORD_ENTRY(name, kind, text) {text, kind},
    TW_MYSQL_KEYWORDS(TW_MYSQL_KEYWORD_ENTRY)
#undef TW_MYSQL_KEYWORD_ENTRY
};

}  // namespace mysql

using namespace mysql;

namespace {

// Name characters: letters, digits, '_', '$', code 0 and every code from '~'
// (126) up.
void AddNameChars(TvtScanAutomaton& a, int from, int to) {
    a.AddRange(from, 'a', 'z', to);
    a.AddRange(from, '0', '9', to);
    a.AddChars(from, "_$", to);
    a.AddRange(from, 0, 0, to);
    a.AddRange(from, 126, 127, to);
    a.AddNonAscii(from, to);
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

void MYSQLScanner::InitStartTable() {
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = myIdentifier;
    NoSymbolKind = myNoSymbol;
    HashLineComments = true;
    TvtBaseScanner::Keywords.reserve(KeywordCount);
    for (const KeywordEntry& k : mysql::Keywords) TvtBaseScanner::Keywords.emplace(k.Text, k.Kind);
    TvtScanAutomaton& a = Automaton;

    const int ident = a.AddState(myIdentifier);
    AddNameChars(a, ident, ident);

    const int string = AddEscapedDelimitedForm(a, '\'', '\\', myString);
    const int dquoted = ansiQuotes_ ? AddDelimitedForm(a, '"', myDoubleQuotedIdentifier)
                                    : AddEscapedDelimitedForm(a, '"', '\\', myString);
    const int backquoted = AddDelimitedForm(a, '`', myQuotedIdentifier);

    // N'...' is a national string, X'...' and B'...' hexadecimal and binary
    // numbers; any other n, x or b begins a name.
    const int n = a.AddState(myIdentifier), x = a.AddState(myIdentifier), b = a.AddState(myIdentifier);
    const int bits = AddDelimitedForm(a, '\'', myHexNumber);
    for (int s : {n, x, b}) AddNameChars(a, s, ident);
    a.AddChars(n, "'", string);
    a.AddChars(x, "'", bits);
    a.AddChars(b, "'", bits);
    // A name that begins with '_' and runs into a quote is a character-set
    // introducer and its string: _utf8'abc'.
    const int introducer = a.AddState(myIdentifier);
    AddNameChars(a, introducer, introducer);
    a.AddChars(introducer, "'", string);
    if (!ansiQuotes_) a.AddChars(introducer, "\"", dquoted);

    const TvtNumberStarts number = AddNumberForms(a, {myInteger, myReal, myHexNumber, myDot, myDotStar});
    const TvtComparisonStarts comparison =
        AddComparisonForms(a, {myLt, myGt, myNe, myLe, myGe, myBangEq, myBangGt, myBangLt});
    a.AddChars(a.Next(comparison.Lt, '='), ">", a.AddState(myNullSafeEq));

    // '?', ':' or '@', then a name (digits first too), a backquoted part or,
    // reading ANSI quotes, a double-quoted part; or nothing.
    const auto parameter = [&](int kind) {
        const int start = a.AddState(kind), name = a.AddState(kind);
        AddNameChars(a, start, name);
        AddNameChars(a, name, name);
        a.AddChars(start, "`", AddDelimitedForm(a, '`', kind));
        if (ansiQuotes_) a.AddChars(start, "\"", AddDelimitedForm(a, '"', kind));
        return start;
    };

    StartTable.DefaultState = ident;
    for (int c = 1; c <= 32; ++c) StartTable.SetState(c, 0);
    for (char c : std::string("#&[\\]^|}")) StartTable.SetState(c, 0);
    for (int c = '1'; c <= '9'; ++c) StartTable.SetState(c, number.Digit);
    StartTable.SetState('0', number.Zero);
    StartTable.SetState('.', number.Dot);
    StartTable.SetState('\'', string);
    StartTable.SetState('"', dquoted);
    StartTable.SetState('`', backquoted);
    StartTable.SetState('n', n);
    StartTable.SetState('x', x);
    StartTable.SetState('b', b);
    StartTable.SetState('_', introducer);
    StartTable.SetState('{', AddDateTimeEscapeForm(a, myDateTimeEscape));
    StartTable.SetState('?', parameter(myQuestionParameter));
    StartTable.SetState(':', parameter(myColonParameter));
    StartTable.SetState('@', parameter(myAtVariable));
    StartTable.SetState('<', comparison.Lt);
    StartTable.SetState('>', comparison.Gt);
    StartTable.SetState('!', comparison.Bang);
    const struct {
        char Ch;
        int Kind;
    } singles[] = {{';', mySemicolon}, {',', myComma}, {'(', myLParen}, {')', myRParen}, {'*', myStar},
                   {'=', myEq},        {'+', myPlus},  {'-', myMinus},  {'/', mySlash},  {'%', myPercent}};
    for (const auto& s : singles) StartTable.SetState(s.Ch, a.AddState(s.Kind));
}

unsigned char MYSQLScanner::SecondNextByte() const {
    const std::string& text = Buffer.GetText();
    const size_t at = Buffer.GetPos() + 1;
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// "/*!" opens text the server runs, whatever version number follows it (5
// or 6 digits, as the servers read them); its "*/" closes it. Any other
// "/*" is a comment, which does not nest.
int MYSQLScanner::ScanBlockComment() {
    if (Ch == '/' && Buffer.Peek() == '*' && SecondNextByte() == '!') {
        if (!inServerComment_) {
            serverCommentStart_.Pos = Pos;
            serverCommentStart_.Line = Line;
            serverCommentStart_.Col = Pos - LineStart + 1;
            serverCommentStart_.BytePos = ChByte;
        }
        inServerComment_ = true;
        for (int i = 0; i < 3; ++i) NextChar();
        const std::string& text = Buffer.GetText();
        size_t digits = 0;
        while (ChByte + digits < text.size() && IsDigit(static_cast<unsigned char>(text[ChByte + digits]))) ++digits;
        if (digits >= 5)
            for (size_t i = 0; i < std::min<size_t>(digits, 6); ++i) NextChar();
        return 1;
    }
    if (inServerComment_ && Ch == '*' && Buffer.Peek() == '/') {
        NextChar();
        NextChar();
        inServerComment_ = false;
        return 1;
    }
    return TvtBaseScanner::ScanBlockComment();
}

// "--" begins a comment only before a blank, a control character or the end
// of the text.
int MYSQLScanner::ScanLineComment() {
    if (Ch == '-' && Buffer.Peek() == '-') {
        const unsigned char after = SecondNextByte();
        if (after > 32 && after != 127) return 0;
    }
    return TvtBaseScanner::ScanLineComment();
}

TvtToken MYSQLScanner::NextToken() {
    TvtToken t = TvtBaseScanner::NextToken();
    if (t.Kind != myEOF || !inServerComment_) return t;
    // A "/*!" never closed: bad input at its start, not a shorter text.
    inServerComment_ = false;
    TvtToken open = serverCommentStart_;
    open.Kind = myNoSymbol;
    open.Text = Buffer.GetText().substr(open.BytePos);
    return open;
}
