/*
 * Sets up the lexical side of the SQL-92 dialect: a table that turns words into token kinds, a
 * test for reserved words, and the automaton that cuts text into tokens. InitStartTable copies the
 * word table into the scanner's keyword map, builds the states for names, numbers, strings and
 * operators, and then tells StartTable which state a first character enters. Ordinary words run
 * through one shared name state, so they are read as identifiers and get a keyword kind only
 * through the map. IsReservedWord stands apart from the scanner and searches a set of its own.
 */
#include "querybuilder/dialects/sql92/SQL92Scan.h"

#include "querybuilder/core/vtSyntaxProvider.h"

namespace sql92 {

// Pairs each word, in lower case, with its token kind. InitStartTable walks the whole array, so
// the size must match: one entry too many does not compile, and one too few leaves a zeroed entry
// that would go into the keyword map too. The kinds run from 10 to 236 without 87, between "end"
// and "escape"; "end-exec" has a hyphen, which no name can contain, so the automaton recognises it
// instead. "~" is listed because it counts as a name character, so a lone one is read as an
// identifier.
const KeywordEntry Keywords[227] = {
    {"avg", 10}, {"min", 11}, {"max", 12}, {"sum", 13}, {"count", 14}, {"absolute", 15}, {"action", 16}, {"add", 17},
    {"all", 18}, {"allocate", 19}, {"alter", 20}, {"and", 21}, {"any", 22}, {"are", 23}, {"as", 24}, {"asc", 25},
    {"assertion", 26}, {"at", 27}, {"authorization", 28}, {"begin", 29}, {"between", 30}, {"bit", 31},
    {"bit_length", 32}, {"both", 33}, {"by", 34}, {"cascade", 35}, {"cascaded", 36}, {"case", 37}, {"cast", 38},
    {"catalog", 39}, {"char", 40}, {"character", 41}, {"char_length", 42}, {"character_length", 43}, {"check", 44},
    {"close", 45}, {"coalesce", 46}, {"collate", 47}, {"collation", 48}, {"column", 49}, {"commit", 50},
    {"connect", 51}, {"connection", 52}, {"constraint", 53}, {"constraints", 54}, {"continue", 55}, {"convert", 56},
    {"corresponding", 57}, {"create", 58}, {"cross", 59}, {"current", 60}, {"current_date", 61}, {"current_time", 62},
    {"current_timestamp", 63}, {"current_user", 64}, {"cursor", 65}, {"date", 66}, {"day", 67}, {"deallocate", 68},
    {"dec", 69}, {"decimal", 70}, {"declare", 71}, {"default", 72}, {"deferrable", 73}, {"deferred", 74},
    {"delete", 75}, {"desc", 76}, {"describe", 77}, {"descriptor", 78}, {"diagnostics", 79}, {"disconnect", 80},
    {"distinct", 81}, {"domain", 82}, {"double", 83}, {"drop", 84}, {"else", 85}, {"end", 86}, {"escape", 88},
    {"except", 89}, {"exception", 90}, {"exec", 91}, {"execute", 92}, {"exists", 93}, {"external", 94},
    {"extract", 95}, {"false", 96}, {"fetch", 97}, {"first", 98}, {"float", 99}, {"for", 100}, {"foreign", 101},
    {"found", 102}, {"from", 103}, {"full", 104}, {"get", 105}, {"global", 106}, {"go", 107}, {"goto", 108},
    {"grant", 109}, {"group", 110}, {"having", 111}, {"hour", 112}, {"identity", 113}, {"immediate", 114},
    {"in", 115}, {"indicator", 116}, {"initially", 117}, {"inner", 118}, {"input", 119}, {"insensitive", 120},
    {"insert", 121}, {"int", 122}, {"integer", 123}, {"intersect", 124}, {"interval", 125}, {"into", 126},
    {"is", 127}, {"isolation", 128}, {"join", 129}, {"key", 130}, {"language", 131}, {"last", 132}, {"leading", 133},
    {"left", 134}, {"level", 135}, {"like", 136}, {"local", 137}, {"lower", 138}, {"match", 139}, {"minute", 140},
    {"module", 141}, {"month", 142}, {"names", 143}, {"national", 144}, {"natural", 145}, {"nchar", 146},
    {"next", 147}, {"no", 148}, {"not", 149}, {"null", 150}, {"nullif", 151}, {"numeric", 152}, {"octet_length", 153},
    {"of", 154}, {"on", 155}, {"only", 156}, {"open", 157}, {"option", 158}, {"or", 159}, {"order", 160},
    {"outer", 161}, {"output", 162}, {"overlaps", 163}, {"pad", 164}, {"partial", 165}, {"position", 166},
    {"precision", 167}, {"prepare", 168}, {"preserve", 169}, {"primary", 170}, {"prior", 171}, {"privileges", 172},
    {"procedure", 173}, {"public", 174}, {"read", 175}, {"real", 176}, {"references", 177}, {"relative", 178},
    {"restrict", 179}, {"revoke", 180}, {"right", 181}, {"rollback", 182}, {"rows", 183}, {"schema", 184},
    {"scroll", 185}, {"second", 186}, {"section", 187}, {"select", 188}, {"session", 189}, {"session_user", 190},
    {"set", 191}, {"size", 192}, {"smallint", 193}, {"some", 194}, {"space", 195}, {"sql", 196}, {"sqlcode", 197},
    {"sqlerror", 198}, {"sqlstate", 199}, {"substring", 200}, {"system_user", 201}, {"table", 202},
    {"temporary", 203}, {"then", 204}, {"time", 205}, {"timestamp", 206}, {"timezone_hour", 207},
    {"timezone_minute", 208}, {"to", 209}, {"trailing", 210}, {"transaction", 211}, {"translate", 212},
    {"translation", 213}, {"trim", 214}, {"true", 215}, {"union", 216}, {"unique", 217}, {"unknown", 218},
    {"update", 219}, {"upper", 220}, {"usage", 221}, {"user", 222}, {"using", 223}, {"value", 224}, {"values", 225},
    {"varchar", 226}, {"varying", 227}, {"view", 228}, {"when", 229}, {"whenever", 230}, {"where", 231},
    {"with", 232}, {"work", 233}, {"write", 234}, {"year", 235}, {"zone", 236}, {"~", 248},
};

// The reserved words of SQL-92 (ISO/IEC 9075:1992, 5.2).
bool IsReservedWord(const std::string& text) {
    // A function-local static, built on the first call and only searched afterwards. The set is
    // not derived from the keyword table and differs from it in two entries: it has "end-exec",
    // which the table leaves out, and lacks "~". A new word has to be entered in both places.
    static const TvtReservedWords words = {
        "absolute", "action", "add", "all", "allocate", "alter", "and", "any", "are", "as", "asc", "assertion",
        "at", "authorization", "avg", "begin", "between", "bit", "bit_length", "both", "by", "cascade", "cascaded",
        "case", "cast", "catalog", "char", "char_length", "character", "character_length", "check", "close",
        "coalesce", "collate", "collation", "column", "commit", "connect", "connection", "constraint",
        "constraints", "continue", "convert", "corresponding", "count", "create", "cross", "current",
        "current_date", "current_time", "current_timestamp", "current_user", "cursor", "date", "day", "deallocate",
        "dec", "decimal", "declare", "default", "deferrable", "deferred", "delete", "desc", "describe",
        "descriptor", "diagnostics", "disconnect", "distinct", "domain", "double", "drop", "else", "end",
        "end-exec", "escape", "except", "exception", "exec", "execute", "exists", "external", "extract", "false",
        "fetch", "first", "float", "for", "foreign", "found", "from", "full", "get", "global", "go", "goto",
        "grant", "group", "having", "hour", "identity", "immediate", "in", "indicator", "initially", "inner",
        "input", "insensitive", "insert", "int", "integer", "intersect", "interval", "into", "is", "isolation",
        "join", "key", "language", "last", "leading", "left", "level", "like", "local", "lower", "match", "max",
        "min", "minute", "module", "month", "names", "national", "natural", "nchar", "next", "no", "not", "null",
        "nullif", "numeric", "octet_length", "of", "on", "only", "open", "option", "or", "order", "outer", "output",
        "overlaps", "pad", "partial", "position", "precision", "prepare", "preserve", "primary", "prior",
        "privileges", "procedure", "public", "read", "real", "references", "relative", "restrict", "revoke",
        "right", "rollback", "rows", "schema", "scroll", "second", "section", "select", "session", "session_user",
        "set", "size", "smallint", "some", "space", "sql", "sqlcode", "sqlerror", "sqlstate", "substring", "sum",
        "system_user", "table", "temporary", "then", "time", "timestamp", "timezone_hour", "timezone_minute", "to",
        "trailing", "transaction", "translate", "translation", "trim", "true", "union", "unique", "unknown",
        "update", "upper", "usage", "user", "using", "value", "values", "varchar", "varying", "view", "when",
        "whenever", "where", "with", "work", "write", "year", "zone"
    };
    return words.Contains(text);
}

}  // namespace sql92

using namespace sql92;

namespace {

// Identifier characters: letters, digits, '_', '$', code 0 and every code
// from '~' (126) up; not '#' or '@'.
void AddIdentChars(TvtScanAutomaton& a, int from, int to) {
    // Only lower-case letters are listed, so the automaton relies on getting its characters
    // already folded; an upper-case 'A' fed to it as it is would end a name. With `from` and `to`
    // equal, the transitions form a loop that takes in a name of any length.
    a.AddRange(from, 'a', 'z', to);
    a.AddRange(from, '0', '9', to);
    a.AddChars(from, "_$", to);
    a.AddRange(from, 0, 0, to);
    a.AddRange(from, 126, 127, to);
    a.AddNonAscii(from, to);
}

}  // namespace

// States have to exist before StartTable can point at them, so the shared forms are built first
// and the first characters are assigned after that. The string, date-time and single-character
// states are made on the spot, inside the SetState calls or just before them.
void SQL92Scanner::InitStartTable() {
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = sqIdentifier;
    NoSymbolKind = sqNoSymbol;
    Keywords.reserve(227);
    // Both names are qualified because the scanner's own Keywords map would otherwise hide the
    // table of the same name.
    for (const KeywordEntry& k : sql92::Keywords) TvtBaseScanner::Keywords.emplace(k.Text, k.Kind);
    TvtScanAutomaton& a = Automaton;

    // The one state for names, looping on itself. It is also handed to the helpers for 'e', 'n',
    // 'x' and 'b', so that a word which turns out to be no special form is still an identifier.
    const int ident = a.AddState(sqIdentifier);
    AddIdentChars(a, ident, ident);
    // The kinds are matched to the number forms by their position in the braces, so their order
    // matters. sqDot and sqDotStar belong here because a '.' may stand alone or begin a number,
    // and one start state has to serve both.
    const TvtNumberStarts number = AddNumberForms(a, {sqInteger, sqReal, sqHexNumber, sqDot, sqDotStar});
    const TvtComparisonStarts comparison =
        AddComparisonForms(a, {sqLt, sqGt, sqNe, sqLe, sqGe, sqBangEq, sqBangGt, sqBangLt});
    // "||" is one symbol; a lone '|' accepts nothing.
    const int bar = a.AddState(-1);
    a.AddChars(bar, "|", a.AddState(sqConcat));

    // Whatever gets no entry below begins a name: letters, '_', '$', '~', code 0 and the codes
    // above ASCII. A new operator therefore needs its own entry, or its first character would be
    // read as part of a name.
    StartTable.DefaultState = ident;
    for (int c = 1; c <= 32; ++c) StartTable.SetState(c, 0);
    // These characters begin no token of the dialect; without the entry the default would make
    // them start names.
    for (char c : std::string("#&@[\\]^`}")) StartTable.SetState(c, 0);
    for (int c = '1'; c <= '9'; ++c) StartTable.SetState(c, number.Digit);
    StartTable.SetState('0', number.Zero);
    StartTable.SetState('.', number.Dot);
    StartTable.SetState('\'', AddDelimitedForm(a, '\'', sqString));
    StartTable.SetState('"', AddDelimitedNameForm(a, '"', sqQuotedIdentifier));
    StartTable.SetState('{', AddDateTimeEscapeForm(a, sqDateTimeEscape));
    // "end-exec" and names such as "escape" share their first letter, so 'e' needs a start state
    // that can follow either. AddIdentChars goes along to let the states on that path continue as
    // a plain name.
    StartTable.SetState('e', AddEndExecForm(a, ident, sqIdentifier, sqEND_EXEC, AddIdentChars));
    // N'...' is a national string, X'...' and B'...' hexadecimal and bit
    // strings; any other n, x or b begins a name.
    const int national = AddDelimitedForm(a, '\'', sqString), bits = AddDelimitedForm(a, '\'', sqHexNumber);
    // N'abc' ends in sqString, the same kind as 'abc', so the parser does not see the prefix as a
    // separate token. X'1F' and B'01' share one set of string states and both end in sqHexNumber.
    StartTable.SetState('n', AddStringPrefixForm(a, ident, sqIdentifier, national, AddIdentChars));
    StartTable.SetState('x', AddStringPrefixForm(a, ident, sqIdentifier, bits, AddIdentChars));
    StartTable.SetState('b', AddStringPrefixForm(a, ident, sqIdentifier, bits, AddIdentChars));
    // One start state for each leading character, because the longer symbols share it: '<' alone,
    // "<=" and "<>" all enter through comparison.Lt, and the next character decides the kind.
    StartTable.SetState('<', comparison.Lt);
    StartTable.SetState('>', comparison.Gt);
    StartTable.SetState('!', comparison.Bang);
    StartTable.SetState('|', bar);
    const struct {
        char Ch;
        int Kind;
    } singles[] = {{';', sqSemicolon}, {',', sqComma}, {'(', sqLParen}, {')', sqRParen}, {'=', sqEq},
                   {'*', sqStar},      {'+', sqPlus},  {'-', sqMinus},  {'/', sqSlash}, {'%', sqPercent},
                   {'?', sqQuestion},  {':', sqColon}};
    // Each of these gets a fresh accepting state with no transitions, so the symbol ends after one
    // character: "((" gives two sqLParen tokens. Characters that can open a longer symbol, such as
    // '<', '.' or '|', must stay out of this list, as an entry here would replace their start
    // state.
    for (const auto& s : singles) StartTable.SetState(s.Ch, a.AddState(s.Kind));
}
