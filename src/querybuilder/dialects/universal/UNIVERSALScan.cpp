/*
 * Sets up the tables from which the base scanner reads tokens: the characters to skip, the
 * keywords, an automaton of states, and a start table giving the state entered on a token's first
 * character. States are added to the automaton first and their numbers then go into the start
 * table. A character without an entry of its own begins an identifier, so every exception has to
 * be set explicitly.
 */
#include "querybuilder/dialects/universal/UNIVERSALScan.h"

#include <string>
#include <utility>

namespace universal {

// Expanded from the same macro list as the token kinds, so a keyword's text and number cannot
// drift apart. The size 100 must follow the list's length.
const KeywordEntry Keywords[100] = {
#define TW_UNIVERSAL_KEYWORD_ENTRY(name, text, kind) {text, kind},
    TW_UNIVERSAL_KEYWORDS(TW_UNIVERSAL_KEYWORD_ENTRY)
#undef TW_UNIVERSAL_KEYWORD_ENTRY
};

}  // namespace universal

using namespace universal;

namespace {

// Identifier characters: letters, digits, '_', '#', '$', '@', code 0 and
// every code from '~' (126) up; '$' and '@' do not begin a name.
void AddIdentChars(TvtScanAutomaton& a, int from, int to) {
    a.AddRange(from, 'a', 'z', to);
    a.AddRange(from, '0', '9', to);
    a.AddChars(from, "_#$@", to);
    a.AddRange(from, 0, 0, to);
    // With the tilde among these, "~" alone is an identifier that the keyword table names unTILDE,
    // while "~a" is a single ordinary identifier.
    a.AddRange(from, 126, 127, to);
    a.AddNonAscii(from, to);
}

}  // namespace

void UNIVERSALScanner::InitStartTable() {
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = unIdentifier;
    NoSymbolKind = unNoSymbol;
    // Inside this class a plain Keywords means the base's table, hence both qualifications.
    for (const KeywordEntry& k : universal::Keywords) TvtBaseScanner::Keywords.emplace(k.Text, k.Kind);
    TvtScanAutomaton& a = Automaton;

    const int ident = a.AddState(unIdentifier);
    AddIdentChars(a, ident, ident);
    // The dot kinds go in with the numbers because the helper also supplies the state for a
    // leading '.'.
    const TvtNumberStarts number = AddNumberForms(a, {unInteger, unReal, unHexNumber, unDot, unDotStar});
    const TvtComparisonStarts comparison =
        AddComparisonForms(a, {unLt, unGt, unNe, unLe, unGe, unBangEq, unBangGt, unBangLt});
    // "||" is one symbol; a lone '|' accepts nothing.
    const int bar = a.AddState(-1);
    a.AddChars(bar, "|", a.AddState(unConcat));

    StartTable.DefaultState = ident;
    for (int c = 1; c <= 32; ++c) StartTable.SetState(c, 0);
    // State 0 keeps these from beginning a token. '$' may still continue a name: "a$b" is one
    // identifier.
    for (char c : std::string("$&\\]^}")) StartTable.SetState(c, 0);
    const struct {
        char Ch;
        int State;
    } starts[] = {{'0', number.Zero},
                  {'.', number.Dot},
                  {'\'', AddDelimitedForm(a, '\'', unString)},
                  {'"', AddDelimitedNameForm(a, '"', unQuotedIdentifier)},
                  {'[', AddDelimitedNameForm(a, ']', unBracketedIdentifier)},
                  {'`', AddDelimitedNameForm(a, '`', unBackquotedIdentifier)},
                  {'{', AddDateTimeEscapeForm(a, unDateTimeEscape)},
                  {'<', comparison.Lt},
                  {'>', comparison.Gt},
                  {'!', comparison.Bang},
                  {'|', bar}};
    // The helpers take the closing character, which is why the form begun by '[' was built with
    // ']'.
    for (const auto& s : starts) StartTable.SetState(s.Ch, s.State);
    // N'...' is a national string, X'...' and B'...' hexadecimal and bit
    // strings; any other n, x or b begins a name.
    const int national = AddDelimitedForm(a, '\'', unString), bits = AddDelimitedForm(a, '\'', unHexNumber);
    // The identifier state and its characters are passed so that a word not followed by a quote
    // goes on as a name: N'abc' is one unString, but "name" is an identifier. X'1F' and B'01' both
    // come out as unHexNumber.
    StartTable.SetState('n', AddStringPrefixForm(a, ident, unIdentifier, national, AddIdentChars));
    StartTable.SetState('x', AddStringPrefixForm(a, ident, unIdentifier, bits, AddIdentChars));
    StartTable.SetState('b', AddStringPrefixForm(a, ident, unIdentifier, bits, AddIdentChars));
    for (int c = '1'; c <= '9'; ++c) StartTable.SetState(c, number.Digit);
    // Each of these states has no way onward, so the token ends after one character: "@id" gives
    // unAt and then an identifier.
    for (const auto& [ch, kind] : {std::pair{';', unSemicolon}, {',', unComma}, {'(', unLParen}, {')', unRParen},
                                   {'=', unEq}, {'*', unStar}, {'+', unPlus}, {'-', unMinus}, {'/', unSlash},
                                   {'%', unPercent}, {'?', unQuestion}, {':', unColon}, {'@', unAt}})
        StartTable.SetState(ch, a.AddState(kind));
}
