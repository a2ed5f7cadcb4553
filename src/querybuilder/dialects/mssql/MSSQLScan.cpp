/*
 * Sets up the lexical side of the SQL Server dialect: the word table, two tests on words and token
 * kinds, and the automaton that cuts text into tokens. InitStartTable loads the word table into
 * the scanner, adds states and edges to the automaton, and then tells the start table which state
 * a first character leads to. From that state a token grows along the edges, and the state it
 * stops in carries its kind. Words come out of the automaton as identifiers, and the keyword map
 * supplies the more exact kind.
 */
#include "querybuilder/dialects/mssql/MSSQLScan.h"

#include "querybuilder/core/vtSyntaxProvider.h"

namespace mssql {

// Pairs a lower-case word with its token kind. The kinds have gaps (199 is followed by 201, 201 by
// 205, 231 by 240), so a kind can't be worked out from a position in the table. "~" is listed
// because AddIdentChars counts code 126 as a name character: a lone tilde is scanned as a
// one-character name and gets kind 240 here. Keep the bound equal to the number of entries, since
// unused slots would be zero-filled and still be loaded by InitStartTable.
const KeywordEntry Keywords[296] = {
    {"avg", 13},
    {"sum", 14},
    {"count", 15},
    {"count_big", 16},
    {"checksum_agg", 17},
    {"max", 18},
    {"min", 19},
    {"stdev", 20},
    {"stdevp", 21},
    {"var", 22},
    {"varp", 23},
    {"checksum", 24},
    {"binary_checksum", 25},
    {"add", 26},
    {"except", 27},
    {"percent", 28},
    {"all", 29},
    {"exec", 30},
    {"plan", 31},
    {"alter", 32},
    {"execute", 33},
    {"precision", 34},
    {"and", 35},
    {"exists", 36},
    {"primary", 37},
    {"any", 38},
    {"exit", 39},
    {"print", 40},
    {"as", 41},
    {"fetch", 42},
    {"proc", 43},
    {"asc", 44},
    {"file", 45},
    {"procedure", 46},
    {"authorization", 47},
    {"fillfactor", 48},
    {"public", 49},
    {"backup", 50},
    {"for", 51},
    {"raiserror", 52},
    {"begin", 53},
    {"foreign", 54},
    {"read", 55},
    {"between", 56},
    {"freetext", 57},
    {"readtext", 58},
    {"break", 59},
    {"freetexttable", 60},
    {"reconfigure", 61},
    {"browse", 62},
    {"from", 63},
    {"references", 64},
    {"bulk", 65},
    {"full", 66},
    {"replication", 67},
    {"by", 68},
    {"function", 69},
    {"restore", 70},
    {"cascade", 71},
    {"goto", 72},
    {"restrict", 73},
    {"case", 74},
    {"grant", 75},
    {"return", 76},
    {"check", 77},
    {"group", 78},
    {"revoke", 79},
    {"checkpoint", 80},
    {"having", 81},
    {"right", 82},
    {"close", 83},
    {"holdlock", 84},
    {"rollback", 85},
    {"clustered", 86},
    {"identity", 87},
    {"rowcount", 88},
    {"coalesce", 89},
    {"identity_insert", 90},
    {"rowguidcol", 91},
    {"collate", 92},
    {"identitycol", 93},
    {"rule", 94},
    {"column", 95},
    {"if", 96},
    {"save", 97},
    {"commit", 98},
    {"in", 99},
    {"schema", 100},
    {"compute", 101},
    {"index", 102},
    {"select", 103},
    {"constraint", 104},
    {"inner", 105},
    {"session_user", 106},
    {"contains", 107},
    {"insert", 108},
    {"set", 109},
    {"containstable", 110},
    {"intersect", 111},
    {"setuser", 112},
    {"continue", 113},
    {"into", 114},
    {"shutdown", 115},
    {"convert", 116},
    {"is", 117},
    {"some", 118},
    {"create", 119},
    {"join", 120},
    {"statistics", 121},
    {"cross", 122},
    {"key", 123},
    {"system_user", 124},
    {"current", 125},
    {"kill", 126},
    {"table", 127},
    {"current_date", 128},
    {"left", 129},
    {"textsize", 130},
    {"current_time", 131},
    {"like", 132},
    {"then", 133},
    {"current_timestamp", 134},
    {"lineno", 135},
    {"to", 136},
    {"current_user", 137},
    {"load", 138},
    {"top", 139},
    {"cursor", 140},
    {"national", 141},
    {"tran", 142},
    {"database", 143},
    {"nocheck", 144},
    {"transaction", 145},
    {"dbcc", 146},
    {"nonclustered", 147},
    {"trigger", 148},
    {"deallocate", 149},
    {"not", 150},
    {"truncate", 151},
    {"declare", 152},
    {"null", 153},
    {"tsequal", 154},
    {"default", 155},
    {"nullif", 156},
    {"union", 157},
    {"delete", 158},
    {"of", 159},
    {"unique", 160},
    {"deny", 161},
    {"off", 162},
    {"update", 163},
    {"desc", 164},
    {"offsets", 165},
    {"updatetext", 166},
    {"disk", 167},
    {"on", 168},
    {"use", 169},
    {"distinct", 170},
    {"open", 171},
    {"user", 172},
    {"distributed", 173},
    {"opendatasource", 174},
    {"values", 175},
    {"double", 176},
    {"openquery", 177},
    {"varying", 178},
    {"drop", 179},
    {"openrowset", 180},
    {"view", 181},
    {"dummy", 182},
    {"openxml", 183},
    {"waitfor", 184},
    {"dump", 185},
    {"option", 186},
    {"when", 187},
    {"else", 188},
    {"or", 189},
    {"where", 190},
    {"end", 191},
    {"order", 192},
    {"while", 193},
    {"errlvl", 194},
    {"outer", 195},
    {"with", 196},
    {"escape", 197},
    {"over", 198},
    {"writetext", 199},
    {"go", 201},
    {"ties", 205},
    {"cube", 206},
    {"rollup", 207},
    {"hash", 208},
    {"concat", 209},
    {"merge", 210},
    {"loop", 211},
    {"fast", 212},
    {"force", 213},
    {"maxdop", 214},
    {"robust", 215},
    {"keep", 216},
    {"keepfixed", 217},
    {"expand", 218},
    {"views", 219},
    {"xml", 220},
    {"raw", 221},
    {"auto", 222},
    {"explicit", 223},
    {"xmldata", 224},
    {"elements", 225},
    {"binary", 226},
    {"base64", 227},
    {"true", 229},
    {"false", 230},
    {"unknown", 231},
    {"~", 240},
    {"datename", 241},
    {"datepart", 242},
    {"datediff", 243},
    {"dateadd", 244},
    {"partition", 245},
    {"text", 246},
    {"char", 247},
    {"character", 248},
    {"cast", 249},
    {"remote", 252},
    {"fastfirstrow", 253},
    {"nolock", 254},
    {"paglock", 255},
    {"readcommitted", 256},
    {"readpast", 257},
    {"readuncommitted", 258},
    {"repeatableread", 259},
    {"rowlock", 260},
    {"serializable", 261},
    {"tablock", 262},
    {"tablockx", 263},
    {"updlock", 264},
    {"xlock", 265},
    {"nchar", 266},
    {"f_connections", 268},
    {"f_cpu_busy", 269},
    {"f_cursor_rows", 270},
    {"f_datefirst", 271},
    {"f_dbts", 272},
    {"f_error", 273},
    {"f_fetch_status", 274},
    {"f_identity", 275},
    {"f_idle", 276},
    {"f_io_busy", 277},
    {"f_langid", 278},
    {"f_language", 279},
    {"f_lock_timeout", 280},
    {"f_max_connections", 281},
    {"f_max_precision", 282},
    {"f_nestlevel", 283},
    {"f_options", 284},
    {"f_pack_received", 285},
    {"f_pack_sent", 286},
    {"f_packet_errors", 287},
    {"f_procid", 288},
    {"f_remserver", 289},
    {"f_rowcount", 290},
    {"f_servername", 291},
    {"f_servicename", 292},
    {"f_spid", 293},
    {"f_textsize", 294},
    {"f_timeticks", 295},
    {"f_total_errors", 296},
    {"f_total_read", 297},
    {"f_total_write", 298},
    {"f_trancount", 299},
    {"f_version", 300},
    {"bigint", 301},
    {"int", 302},
    {"integer", 303},
    {"smallint", 304},
    {"tinyint", 305},
    {"bit", 306},
    {"real", 307},
    {"money", 308},
    {"smallmoney", 309},
    {"datetime", 310},
    {"smalldatetime", 311},
    {"ntext", 312},
    {"image", 313},
    {"sql_variant", 314},
    {"timestamp", 315},
    {"rowversion", 316},
    {"uniqueidentifier", 317},
    {"float", 318},
    {"nvarchar", 319},
    {"varchar", 320},
    {"varbinary", 321},
    {"decimal", 322},
    {"dec", 323},
    {"numeric", 324}};

// Tells word kinds from symbol kinds by number alone. The range test comes first, then the switch
// takes out the punctuation. Any other number inside the range gives true, even one that has no
// entry in the table, so a new symbol kind numbered within the range must also be added to the
// switch.
bool IsKeywordKind(int kind) {
    if (kind < FirstKeywordKind || kind > LastKeywordKind) return false;
    switch (kind) {
        case msSemicolon: case msComma: case msLParen: case msRParen: case msEq: case msStar: case msCaret:
        case msBar: case msPlus: case msMinus: case msAmp: case msSlash: case msPercent: case msDotStar:
        case msAtAt: case msDot: return false;
        default: return true;
    }
}

// The words SQL Server's documentation lists as reserved keywords of
// Transact-SQL, from SQL Server 7.0 to 2022.
bool IsReservedWord(const std::string& text) {
    // The set is built on the first call and kept for later ones. It is deliberately separate from
    // the Keywords table, as the two differ both ways: "pivot", "external" and "try_convert" are
    // reserved but have no token kind there, while "avg", "go" and "nolock" have a kind but are
    // not reserved. A word added to one list is therefore not known to the other.
    static const TvtReservedWords words = {
        "add", "all", "alter", "and", "any", "as", "asc", "authorization", "backup", "begin", "between", "break",
        "browse", "bulk", "by", "cascade", "case", "check", "checkpoint", "close", "clustered", "coalesce",
        "collate", "column", "commit", "compute", "constraint", "contains", "containstable", "continue", "convert",
        "create", "cross", "current", "current_date", "current_time", "current_timestamp", "current_user", "cursor",
        "database", "dbcc", "deallocate", "declare", "default", "delete", "deny", "desc", "disk", "distinct",
        "distributed", "double", "drop", "dummy", "dump", "else", "end", "errlvl", "escape", "except", "exec",
        "execute", "exists", "exit", "external", "fetch", "file", "fillfactor", "for", "foreign", "freetext",
        "freetexttable", "from", "full", "function", "goto", "grant", "group", "having", "holdlock", "identity",
        "identity_insert", "identitycol", "if", "in", "index", "inner", "insert", "intersect", "into", "is", "join",
        "key", "kill", "left", "like", "lineno", "load", "merge", "national", "nocheck", "nonclustered", "not",
        "null", "nullif", "of", "off", "offsets", "on", "open", "opendatasource", "openquery", "openrowset",
        "openxml", "option", "or", "order", "outer", "over", "percent", "pivot", "plan", "precision", "primary",
        "print", "proc", "procedure", "public", "raiserror", "read", "readtext", "reconfigure", "references",
        "replication", "restore", "restrict", "return", "revert", "revoke", "right", "rollback", "rowcount",
        "rowguidcol", "rule", "save", "schema", "securityaudit", "select", "semantickeyphrasetable",
        "semanticsimilaritydetailstable", "semanticsimilaritytable", "session_user", "set", "setuser", "shutdown",
        "some", "statistics", "system_user", "table", "tablesample", "textsize", "then", "to", "top", "tran",
        "transaction", "trigger", "truncate", "try_convert", "tsequal", "union", "unique", "unpivot", "update",
        "updatetext", "use", "user", "values", "varying", "view", "waitfor", "when", "where", "while", "with",
        "within", "writetext"
    };
    return words.Contains(text);
}

}  // namespace mssql

using namespace mssql;

namespace {

// Identifier characters: letters, digits, _ # $ @, code 0 and every code from
// '~' (126) up.
void AddIdentChars(TvtScanAutomaton& a, int from, int to) {
    // Only lower-case letters get an edge here, matching the lower-case spelling of the keyword
    // table. With `from` equal to `to` the edges form a loop, which is how a name of any length
    // stays in one state.
    a.AddRange(from, 'a', 'z', to);
    a.AddRange(from, '0', '9', to);
    a.AddChars(from, "_#$@", to);
    a.AddRange(from, 0, 0, to);
    a.AddRange(from, 126, 127, to);
    a.AddNonAscii(from, to);
}

// Parameter-name characters: letters, digits, code 0 and every code from 126 up.
void AddParamChars(TvtScanAutomaton& a, int from, int to) {
    // Narrower than AddIdentChars: '@' is not in the set, which leaves that character free for the
    // "@@" edge that InitStartTable adds to the start state of the '@' parameter.
    a.AddRange(from, 'a', 'z', to);
    a.AddRange(from, '0', '9', to);
    a.AddRange(from, 0, 0, to);
    a.AddRange(from, 126, 127, to);
    a.AddNonAscii(from, to);
}

// '?', ':' or '@' and what may follow: a name, a bracketed or a quoted part.
int AddParameter(TvtScanAutomaton& a, int kind) {
    // Both states carry the same kind, so a bare marker is already a complete token and a name
    // only lengthens it. For ":ab" the marker selects `start`, 'a' moves to `name` and 'b' stays
    // there.
    const int start = a.AddState(kind), name = a.AddState(kind);
    AddParamChars(a, start, name);
    AddParamChars(a, name, name);
    // The delimited forms hang on `start` alone, so a bracket or quote counts only directly after
    // the marker. In ":a[" the token ends before the bracket.
    a.AddChars(start, "[", AddDelimitedForm(a, ']', kind));
    a.AddChars(start, "\"", AddDelimitedForm(a, '"', kind));
    // The marker character itself has no edge: the caller must enter this state in the start table
    // under '?', ':' or '@'. Returning it also lets the caller add further edges.
    return start;
}

}  // namespace

// Works in two stages. The states and edges are built first, because the start table stores state
// numbers that must exist by then; after that the default start state is set and the exceptions to
// it are entered.
void MSSQLScanner::InitStartTable() {
    // Codes 1 to 32, blanks and control characters, are skipped between tokens. The same range
    // gets start state 0 further down, so the two loops must cover the same codes.
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = msIdentifier;
    NoSymbolKind = msNoSymbol;
    NestedBlockComments = true;
    // Inside a member function the plain name finds the scanner's own map, since class scope is
    // searched before the namespace. The table of the same name therefore needs its mssql::
    // qualifier in the loop below.
    Keywords.reserve(296);
    for (const KeywordEntry& k : mssql::Keywords) TvtBaseScanner::Keywords.emplace(k.Text, k.Kind);
    TvtScanAutomaton& a = Automaton;

    // One state looping on itself is enough for ordinary names and for words that later turn out
    // to be keywords.
    const int ident = a.AddState(msIdentifier);
    AddIdentChars(a, ident, ident);

    // Strings; N'...' is a national string, any other n an identifier start.
    const int str = AddDelimitedForm(a, '\'', msString);
    const int nstr = AddDelimitedForm(a, '\'', msNationalString);
    // 'n' needs a state of its own because only the next character tells a name from a national
    // string. In "n'x'" the apostrophe leads to `nstr`; in "name" the 'a' leads on to `ident`,
    // which has no edge for an apostrophe. So "nn'" ends the name after the second n, and a lone n
    // is still an identifier.
    const int n = a.AddState(msIdentifier);
    AddIdentChars(a, n, ident);
    a.AddChars(n, "'", nstr);

    // The dot kinds are passed along with the number kinds because a dot can be punctuation, the
    // start of ".*" or the start of a number, and these must share one start state.
    const TvtNumberStarts number = AddNumberForms(a, {msInteger, msReal, msHexNumber, msDot, msDotStar});
    const TvtComparisonStarts comparison =
        AddComparisonForms(a, {msLt, msGt, msNe, msLe, msGe, msBangEq, msBangGt, msBangLt});

    // "@" followed by a name is a parameter, but "@@" ends at once in a state without further
    // edges. "@@version" is thus two tokens, msAtAt and then the word, and the name reaches the
    // parser without its "@@".
    const int at = AddParameter(a, msAtParameter);
    a.AddChars(at, "@", a.AddState(msAtAt));

    // Characters without an entry of their own below start an identifier: letters other than n,
    // '_', '#', '~' and the codes above it. A character that must not start a name therefore needs
    // an explicit entry.
    StartTable.DefaultState = ident;
    for (int c = 1; c <= 32; ++c) StartTable.SetState(c, 0);
    // These characters cannot start a token. '$' is still accepted inside a name, because
    // AddIdentChars gives it an edge there.
    for (char c : std::string("$\\]`}")) StartTable.SetState(c, 0);
    // '0' is left out of this loop since it has its own start state, from which a hexadecimal
    // number such as 0x1F can branch off.
    for (int c = '1'; c <= '9'; ++c) StartTable.SetState(c, number.Digit);
    StartTable.SetState('0', number.Zero);
    StartTable.SetState('.', number.Dot);
    StartTable.SetState('\'', str);
    StartTable.SetState('n', n);
    // Double quotes delimit a name here, not a string: only the apostrophe forms above give string
    // kinds.
    StartTable.SetState('"', AddDelimitedNameForm(a, '"', msQuotedIdentifier));
    StartTable.SetState('[', AddDelimitedNameForm(a, ']', msBracketedIdentifier));
    StartTable.SetState('{', AddDateTimeEscapeForm(a, msDateTimeEscape));
    StartTable.SetState('?', AddParameter(a, msQuestionParameter));
    StartTable.SetState(':', AddParameter(a, msColonParameter));
    StartTable.SetState('@', at);
    StartTable.SetState('<', comparison.Lt);
    StartTable.SetState('>', comparison.Gt);
    StartTable.SetState('!', comparison.Bang);
    const struct {
        char Ch;
        int Kind;
    } singles[] = {{';', msSemicolon}, {',', msComma}, {'(', msLParen}, {')', msRParen}, {'=', msEq},
                   {'*', msStar},      {'^', msCaret}, {'|', msBar},    {'+', msPlus},   {'-', msMinus},
                   {'&', msAmp},       {'/', msSlash}, {'%', msPercent}};
    // Each symbol gets a fresh state without outgoing edges, so its token ends after one
    // character. '=' belongs here because no longer operator starts with it, while '<', '>' and
    // '!' go through the comparison states.
    for (const auto& s : singles) StartTable.SetState(s.Ch, a.AddState(s.Kind));
}
