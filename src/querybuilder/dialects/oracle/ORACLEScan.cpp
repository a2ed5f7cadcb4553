/*
 * Sets up the Oracle lexer: it loads the keyword map, builds a character automaton for the token
 * forms, and fills a table that gives the automaton state for a token's first character.
 * InitStartTable works in that order, because a start entry can only name a state that has already
 * been added. A name, number or string is then recognised by following transitions from its start
 * state, and the kind attached to the state reached is the token's kind. IsReservedWord stands
 * apart from this with its own word set, so a word can be a keyword without being reserved.
 */
#include "querybuilder/dialects/oracle/ORACLEScan.h"

#include "querybuilder/core/vtSyntaxProvider.h"

namespace oracle {

// Each number is the token kind for its word. The numbering has gaps, for instance from 128 for
// "with" to 134 for "siblings", so a kind cannot be worked out from a position in the array. The
// size is written out: adding an entry without raising 243 fails to compile, while a size that is
// too large leaves value-initialised entries that InitStartTable would load as well.
const KeywordEntry Keywords[243] = {
    {"avg", 12}, {"sum", 13}, {"count", 14}, {"max", 15}, {"min", 16}, {"stdev", 17}, {"stdevp", 18}, {"var", 19},
    {"varp", 20}, {"access", 21}, {"add", 22}, {"all", 23}, {"alter", 24}, {"and", 25}, {"any", 26}, {"as", 27},
    {"asc", 28}, {"audit", 29}, {"between", 30}, {"by", 31}, {"char", 32}, {"check", 33}, {"cluster", 34},
    {"column", 35}, {"comment", 36}, {"compress", 37}, {"connect", 38}, {"create", 39}, {"current", 40}, {"date",
    41}, {"decimal", 42}, {"default", 43}, {"delete", 44}, {"desc", 45}, {"distinct", 46}, {"drop", 47}, {"else",
    48}, {"exclusive", 49}, {"exists", 50}, {"file", 51}, {"float", 52}, {"for", 53}, {"from", 54}, {"grant", 55},
    {"group", 56}, {"having", 57}, {"identified", 58}, {"immediate", 59}, {"in", 60}, {"increment", 61}, {"index",
    62}, {"initial", 63}, {"insert", 64}, {"integer", 65}, {"intersect", 66}, {"into", 67}, {"is", 68}, {"level",
    69}, {"like", 70}, {"lock", 71}, {"long", 72}, {"maxextents", 73}, {"minus", 74}, {"mlslabel", 75}, {"mode",
    76}, {"modify", 77}, {"noaudit", 78}, {"nocompress", 79}, {"not", 80}, {"nowait", 81}, {"null", 82}, {"number",
    83}, {"of", 84}, {"offline", 85}, {"on", 86}, {"online", 87}, {"option", 88}, {"or", 89}, {"order", 90},
    {"pctfree", 91}, {"prior", 92}, {"privileges", 93}, {"public", 94}, {"raw", 95}, {"rename", 96}, {"resource",
    97}, {"revoke", 98}, {"row", 99}, {"rowid", 100}, {"rows", 101}, {"select", 102}, {"session", 103}, {"set",
    104}, {"share", 105}, {"size", 106}, {"smallint", 107}, {"start", 108}, {"successful", 109}, {"synonym", 110},
    {"sysdate", 111}, {"table", 112}, {"then", 113}, {"to", 114}, {"trigger", 115}, {"uid", 116}, {"union", 117},
    {"unique", 118}, {"update", 119}, {"user", 120}, {"validate", 121}, {"values", 122}, {"varchar", 123},
    {"varchar2", 124}, {"view", 125}, {"whenever", 126}, {"where", 127}, {"with", 128}, {"siblings", 134}, {"nulls",
    135}, {"first", 136}, {"last", 137}, {"nocycle", 138}, {"model", 139}, {"main", 140}, {"rules", 141}, {"upsert",
    142}, {"automatic", 143}, {"sequental", 144}, {"iterate", 145}, {"until", 146}, {"reference", 150},
    {"dimension", 151}, {"measures", 152}, {"partition", 153}, {"return", 154}, {"updated", 155}, {"ignore", 156},
    {"nav", 157}, {"keep", 158}, {"single", 159}, {"wait", 160}, {"true", 161}, {"false", 162}, {"nan", 163},
    {"empty", 164}, {"type", 165}, {"escape", 166}, {"only", 167}, {"some", 168}, {"extract", 173},
    {"timezone_hour", 174}, {"timezone_minute", 175}, {"second", 176}, {"year", 177}, {"month", 178}, {"day", 179},
    {"hour", 180}, {"minute", 181}, {"over", 182}, {"range", 183}, {"unbounded", 184}, {"preceding", 185},
    {"following", 186}, {"byte", 187}, {"nvarchar2", 188}, {"binary_float", 189}, {"binary_double", 190},
    {"long_raw", 191}, {"urowid", 192}, {"nchar", 193}, {"clob", 194}, {"nclob", 195}, {"blob", 196}, {"bfile",
    197}, {"int", 198}, {"real", 199}, {"double", 200}, {"precision", 201}, {"national", 202}, {"character", 203},
    {"varying", 204}, {"bit", 205}, {"dec", 206}, {"numeric", 207}, {"time", 208}, {"timestamp", 209}, {"local",
    210}, {"zone", 211}, {"interval", 212}, {"cast", 213}, {"read", 215}, {"constraint", 216}, {"subpartition",
    217}, {"sample", 218}, {"block", 219}, {"seed", 220}, {"cross", 221}, {"join", 222}, {"inner", 223}, {"left",
    224}, {"right", 225}, {"full", 226}, {"outer", 227}, {"substring", 228}, {"case", 229}, {"when", 230}, {"end",
    231}, {"rownum", 233}, {"auto", 235}, {"base64", 236}, {"binary", 237}, {"concat", 238}, {"cube", 239},
    {"elements", 240}, {"expand", 241}, {"explicit", 242}, {"fast", 243}, {"fastfirstrow", 244}, {"force", 245},
    {"hash", 246}, {"keepfixed", 247}, {"loop", 248}, {"maxdop", 249}, {"merge", 250}, {"nolock", 251}, {"paglock",
    252}, {"readcommited", 253}, {"readpast", 254}, {"readuncommited", 255}, {"remote", 256}, {"repeatableread",
    257}, {"robust", 258}, {"rollup", 259}, {"rowlock", 260}, {"serializable", 261}, {"tablock", 262}, {"tablockx",
    263}, {"ties", 264}, {"updlock", 265}, {"views", 266}, {"xlock", 267}, {"xml", 268}, {"xmldata", 269},
};

// Holds a spelling that the numbered table lacks. InitStartTable loads both tables into one map,
// so a word from either is found by the same lookup.
const KeywordEntry KeywordSpellings[1] = {{"sequential", orSEQUENTIAL}};

// The words Oracle's SQL Language Reference (7 to 11g) lists as reserved.
bool IsReservedWord(const std::string& text) {
    // Built once, on the first call, and shared by later calls. This set and the keyword table
    // overlap but neither contains the other: "column_value" and "nested_table_id" are reserved
    // here without a token kind, while "model" and "first" are keywords that are not reserved. A
    // word added to one list must be considered separately for the other.
    static const TvtReservedWords words = {
        "access", "add", "all", "alter", "and", "any", "as", "asc", "audit", "between", "by", "char", "check",
        "cluster", "column", "column_value", "comment", "compress", "connect", "create", "current", "date",
        "decimal", "default", "delete", "desc", "distinct", "drop", "else", "exclusive", "exists", "file", "float",
        "for", "from", "grant", "group", "having", "identified", "immediate", "in", "increment", "index", "initial",
        "insert", "integer", "intersect", "into", "is", "level", "like", "lock", "long", "maxextents", "minus",
        "mlslabel", "mode", "modify", "nested_table_id", "noaudit", "nocompress", "not", "nowait", "null", "number",
        "of", "offline", "on", "online", "option", "or", "order", "pctfree", "prior", "privileges", "public", "raw",
        "rename", "resource", "revoke", "row", "rowid", "rownum", "rows", "select", "session", "set", "share",
        "size", "smallint", "start", "successful", "synonym", "sysdate", "table", "then", "to", "trigger", "uid",
        "union", "unique", "update", "user", "validate", "values", "varchar", "varchar2", "view", "whenever",
        "where", "with"
    };
    return words.Contains(text);
}

}  // namespace oracle

using namespace oracle;

namespace {

// Name characters: every character that delimits nothing. The automaton
// sees characters lower-cased, so the letters stand for both cases.
void AddNameChars(TvtScanAutomaton& a, int from, int to) {
    // These are the characters that may continue a name, which is a wider set than those that may
    // begin one: digits, '#', '$' and '_' are accepted here, but the start table sends them
    // elsewhere. Passing the same state twice makes a loop, and passing two states makes a first
    // step into that loop.
    a.AddRange(from, 'a', 'z', to);
    a.AddRange(from, '0', '9', to);
    a.AddChars(from, "#$_~", to);
    a.AddRange(from, 0, 0, to);
    a.AddRange(from, 127, 127, to);
    a.AddNonAscii(from, to);
}

// A parameter: its prefix alone, then a run of name characters or a name in
// double quotes; the state after the prefix.
int AddParameterForm(TvtScanAutomaton& a, int kind) {
    // Both states carry the same kind, so a bare "?" and a longer ":dept" are each complete
    // tokens. For ":dept" the colon leads to prefix, 'd' moves to name, and "ept" loops there.
    // Digits are name characters too, so ":1" takes the same path.
    const int prefix = a.AddState(kind);
    const int name = a.AddState(kind);
    AddNameChars(a, prefix, name);
    AddNameChars(a, name, name);
    a.AddChars(prefix, "\"", AddDelimitedForm(a, '"', kind));
    return prefix;
}

}  // namespace

void ORACLEScanner::InitStartTable() {
    // Control characters and the space are skipped between tokens; character 0 is left out of the
    // set.
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = orIdentifier;
    NoSymbolKind = orNoSymbol;
    // Room for the 243 table entries plus the one extra spelling. The map and the array are both
    // called Keywords, so each use is qualified; unqualified, the name would mean the scanner's
    // own member.
    TvtBaseScanner::Keywords.reserve(244);
    for (const KeywordEntry& k : oracle::Keywords) TvtBaseScanner::Keywords.emplace(k.Text, k.Kind);
    for (const KeywordEntry& k : KeywordSpellings) TvtBaseScanner::Keywords.emplace(k.Text, k.Kind);
    TvtScanAutomaton& a = Automaton;

    const int ident = a.AddState(orIdentifier);
    AddNameChars(a, ident, ident);
    // 'n' begins a name, or a national string when an apostrophe follows.
    const int n = a.AddState(orIdentifier);
    // From n, a further name character leads into ident, which has no apostrophe transition. So
    // n'abc' is one national string, while an'abc' is the name "an" followed by an ordinary
    // string.
    AddNameChars(a, n, ident);
    a.AddChars(n, "'", AddDelimitedForm(a, '\'', orNationalString));
    const TvtNumberStarts number = AddNumberForms(a, {orInteger, orReal, orHexNumber, orDot, orDotStar});
    // A number ending in f or d is a BINARY_FLOAT or BINARY_DOUBLE literal.
    const int binaryFloat = a.AddState(orReal);
    // Looks up states that AddNumberForms has just created by walking a sample number through
    // them, so it has to come after that call. The '0' stands for a digit in the fraction or
    // exponent.
    const int point = a.Next(number.Digit, '.'), fraction = a.Next(point, '0');
    const int exponent = a.Next(a.Next(number.Digit, 'e'), '0');
    // Traced for 1.5f: '1' gives Digit, '.' gives point, '5' gives fraction, and 'f' ends in
    // binaryFloat with kind orReal. The suffix is also taken straight after an integer, a point or
    // an exponent, as in 2d, 1.f and 2e3d. Since binaryFloat has no way out, the literal ends at
    // the suffix.
    for (int s : {number.Digit, number.Zero, point, fraction, exponent}) a.AddChars(s, "fd", binaryFloat);
    const TvtComparisonStarts comparison =
        AddComparisonForms(a, {orLt, orGt, orNe, orLe, orGe, orBangEq, orBangGt, orBangLt});
    // "||" is one symbol; a lone '|' accepts nothing.
    const int bar = a.AddState(-1);
    a.AddChars(bar, "|", a.AddState(orConcat));

    // Whatever gets no entry of its own below begins a name, which covers the letters other than
    // 'n'. Later SetState calls carve out the exceptions.
    StartTable.DefaultState = ident;
    for (int c = 1; c <= 32; ++c) StartTable.SetState(c, 0);
    // State 0 keeps these from beginning a token. Three of them, '#', '$' and '_', are still valid
    // further inside a name.
    for (char c : std::string("#$%\\^_`}")) StartTable.SetState(c, 0);
    for (int c = '1'; c <= '9'; ++c) StartTable.SetState(c, number.Digit);
    // Zero has a state apart from the other digits because it can also open a hexadecimal number.
    StartTable.SetState('0', number.Zero);
    StartTable.SetState('.', number.Dot);
    StartTable.SetState('n', n);
    StartTable.SetState('\'', AddDelimitedForm(a, '\'', orString));
    StartTable.SetState('"', AddDelimitedNameForm(a, '"', orQuotedIdentifier));
    StartTable.SetState('{', AddDateTimeEscapeForm(a, orDateTimeEscape));
    StartTable.SetState('?', AddParameterForm(a, orQuestionParameter));
    StartTable.SetState(':', AddParameterForm(a, orColonParameter));
    StartTable.SetState('&', AddParameterForm(a, orAmpersandParameter));
    StartTable.SetState('<', comparison.Lt);
    StartTable.SetState('>', comparison.Gt);
    StartTable.SetState('!', comparison.Bang);
    StartTable.SetState('|', bar);
    const struct {
        char Ch;
        int Kind;
    } singles[] = {{';', orSemicolon}, {'/', orSlash}, {',', orComma}, {'(', orLParen},   {')', orRParen},
                   {'=', orEq},        {'[', orLBracket}, {']', orRBracket}, {'+', orPlus}, {'-', orMinus},
                   {'*', orStar},      {'@', orAt}};
    // Each symbol gets a fresh state with no transitions, so the token ends after one character. A
    // symbol that should grow into a longer one needs its own form, as '|' has.
    for (const auto& s : singles) StartTable.SetState(s.Ch, a.AddState(s.Kind));
}
