#include "querybuilder/dialects/mysql/MYSQLScan.h"

#include <algorithm>
#include <string>

#include "querybuilder/core/vtSyntaxProvider.h"

namespace mysql {

// The macro list must hold exactly KeywordCount entries. A longer list does not compile, while a
// shorter one compiles and leaves trailing entries with a null Text and kind 0, which
// InitStartTable would then load.
const KeywordEntry Keywords[KeywordCount] = {
#define TW_MYSQL_KEYWORD_ENTRY(name, kind, text) {text, kind},
    TW_MYSQL_KEYWORDS(TW_MYSQL_KEYWORD_ENTRY)
#undef TW_MYSQL_KEYWORD_ENTRY
};

// The words the MySQL (5.0 to 8.4) and MariaDB (5.5 to 11) manuals list as
// reserved.
bool IsReservedWord(const std::string& text) {
    // Built once, on the first call. This set is separate from the scanner's keyword list and the
    // two differ both ways: "rank" is reserved here but is no keyword, and "avg" is a keyword but
    // not reserved here.
    static const TvtReservedWords words = {
        "accessible", "add", "all", "alter", "analyze", "and", "as", "asc", "asensitive", "before", "between",
        "bigint", "binary", "blob", "both", "by", "call", "cascade", "case", "change", "char", "character", "check",
        "collate", "column", "condition", "constraint", "continue", "convert", "create", "cross", "cube",
        "cume_dist", "current_date", "current_role", "current_time", "current_timestamp", "current_user", "cursor",
        "database", "databases", "day_hour", "day_microsecond", "day_minute", "day_second", "dec", "decimal",
        "declare", "default", "delayed", "delete", "delete_domain_id", "dense_rank", "desc", "describe",
        "deterministic", "distinct", "distinctrow", "div", "do_domain_ids", "double", "drop", "dual", "each",
        "else", "elseif", "empty", "enclosed", "escaped", "except", "exists", "exit", "explain", "false", "fetch",
        "first_value", "float", "float4", "float8", "for", "force", "foreign", "from", "fulltext", "function",
        "general", "generated", "get", "grant", "group", "grouping", "groups", "having", "high_priority",
        "hour_microsecond", "hour_minute", "hour_second", "if", "ignore", "ignore_domain_ids", "ignore_server_ids",
        "in", "index", "infile", "inner", "inout", "insensitive", "insert", "int", "int1", "int2", "int3", "int4",
        "int8", "integer", "intersect", "interval", "into", "io_after_gtids", "io_before_gtids", "is", "iterate",
        "join", "json_table", "key", "keys", "kill", "lag", "last_value", "lateral", "lead", "leading", "leave",
        "left", "like", "limit", "linear", "lines", "load", "localtime", "localtimestamp", "lock", "long",
        "longblob", "longtext", "loop", "low_priority", "master_bind", "master_heartbeat_period",
        "master_ssl_verify_server_cert", "match", "maxvalue", "mediumblob", "mediumint", "mediumtext", "middleint",
        "minute_microsecond", "minute_second", "mod", "modifies", "natural", "no_write_to_binlog", "not",
        "nth_value", "ntile", "null", "numeric", "of", "offset", "on", "one_shot", "optimize", "optimizer_costs",
        "option", "optionally", "or", "order", "out", "outer", "outfile", "over", "page_checksum",
        "parse_vcol_expr", "partition", "percent_rank", "position", "precision", "primary", "procedure", "purge",
        "range", "rank", "read", "read_write", "reads", "real", "recursive", "ref_system_id", "references",
        "regexp", "release", "rename", "repeat", "replace", "require", "resignal", "restrict", "return",
        "returning", "revoke", "right", "rlike", "row", "row_number", "rows", "schema", "schemas",
        "second_microsecond", "select", "sensitive", "separator", "set", "show", "signal", "slow", "smallint",
        "spatial", "specific", "sql", "sql_big_result", "sql_calc_found_rows", "sql_small_result", "sqlexception",
        "sqlstate", "sqlwarning", "ssl", "starting", "stats_auto_recalc", "stats_persistent", "stats_sample_pages",
        "stored", "straight_join", "system", "table", "terminated", "then", "tinyblob", "tinyint", "tinytext", "to",
        "trailing", "trigger", "true", "undo", "union", "unique", "unlock", "unsigned", "update", "usage", "use",
        "using", "utc_date", "utc_time", "utc_timestamp", "values", "varbinary", "varchar", "varcharacter",
        "varying", "virtual", "when", "where", "while", "window", "with", "write", "xor", "year_month", "zerofill"
    };
    return words.Contains(text);
}

}  // namespace mysql

using namespace mysql;

namespace {

// Name characters: letters, digits, '_', '$', code 0 and every code from '~'
// (126) up.
void AddNameChars(TvtScanAutomaton& a, int from, int to) {
    // Adds one edge from `from` to `to` for each name character. Passing the same state twice
    // makes a loop that reads a name of any length; passing another state moves there after one
    // character.
    a.AddRange(from, 'a', 'z', to);
    a.AddRange(from, '0', '9', to);
    a.AddChars(from, "_$", to);
    a.AddRange(from, 0, 0, to);
    a.AddRange(from, 126, 127, to);
    a.AddNonAscii(from, to);
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Builds the tables in dependency order: a state must exist before an edge or a start entry can
// name it. ansiQuotes_ is read here in three places, so it has to be set before this runs.
void MYSQLScanner::InitStartTable() {
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = myIdentifier;
    NoSymbolKind = myNoSymbol;
    HashLineComments = true;
    TvtBaseScanner::Keywords.reserve(KeywordCount);
    // Both qualifiers matter: inside this class a bare Keywords means the base scanner's map,
    // which hides the array in namespace mysql.
    for (const KeywordEntry& k : mysql::Keywords) TvtBaseScanner::Keywords.emplace(k.Text, k.Kind);
    TvtScanAutomaton& a = Automaton;

    const int ident = a.AddState(myIdentifier);
    AddNameChars(a, ident, ident);

    // This is the state just after the opening quote, so the N'...' and _charset'...' forms below
    // can join it and share the escape handling and the kind myString.
    const int string = AddEscapedDelimitedForm(a, '\'', '\\', myString);
    const int dquoted = ansiQuotes_ ? AddDelimitedNameForm(a, '"', myDoubleQuotedIdentifier)
                                    : AddEscapedDelimitedForm(a, '"', '\\', myString);
    const int backquoted = AddDelimitedNameForm(a, '`', myQuotedIdentifier);

    // N'...' is a national string, X'...' and B'...' hexadecimal and binary
    // numbers; any other n, x or b begins a name.
    const int n = a.AddState(myIdentifier), x = a.AddState(myIdentifier), b = a.AddState(myIdentifier);
    const int bits = AddDelimitedForm(a, '\'', myHexNumber);
    // Each of the three accepts as a name by itself, so a column called x still scans. Any further
    // name character moves to ident, which has no quote edge: in xy'1F' the name ends before the
    // quote.
    for (int s : {n, x, b}) AddNameChars(a, s, ident);
    a.AddChars(n, "'", string);
    a.AddChars(x, "'", bits);
    a.AddChars(b, "'", bits);
    // A name that begins with '_' and runs into a quote is a character-set
    // introducer and its string: _utf8'abc'.
    const int introducer = a.AddState(myIdentifier);
    // Loops on itself and not into ident, because the quote edges below must stay reachable after
    // a name of any length.
    AddNameChars(a, introducer, introducer);
    a.AddChars(introducer, "'", string);
    // With ANSI quotes a double quote opens a name, so _utf8"abc" is then two tokens, not one
    // string.
    if (!ansiQuotes_) a.AddChars(introducer, "\"", dquoted);

    const TvtNumberStarts number = AddNumberForms(a, {myInteger, myReal, myHexNumber, myDot, myDotStar});
    // 0b and binary digits is a bit value as b'...' is. A name character
    // after the digits of 0x or 0b makes a name to the server, which the
    // grammar cannot read: the whole run accepts nothing, so it is never a
    // number and an alias.
    const int runOn = a.AddState(-1), b0 = a.AddState(-1), binary = a.AddState(myHexNumber);
    AddNameChars(a, runOn, runOn);
    a.AddChars(number.Zero, "b", b0);
    // Order matters here: every name character first leads to runOn, then 0 and 1 are pointed back
    // at binary. So 0b101 stays a number, while in 0b102 the 2 goes to runOn, which accepts
    // nothing.
    AddNameChars(a, binary, runOn);
    for (int s : {b0, binary}) a.AddChars(s, "01", binary);
    // Follows the edges AddNumberForms laid for "0x0" to find its hex digit state, so it must come
    // after that call. The digits and a to f are then restored over the runOn edges, as for binary
    // above.
    const int hex = a.Next(a.Next(number.Zero, 'x'), '0');
    AddNameChars(a, hex, runOn);
    a.AddRange(hex, '0', '9', hex);
    a.AddRange(hex, 'a', 'f', hex);
    const TvtComparisonStarts comparison =
        AddComparisonForms(a, {myLt, myGt, myNe, myLe, myGe, myBangEq, myBangGt, myBangLt});
    // Extends the state already reached by "<=", so "<=" alone keeps its own kind and a following
    // ">" makes the longer operator.
    a.AddChars(a.Next(comparison.Lt, '='), ">", a.AddState(myNullSafeEq));

    // '?', ':' or '@', then a name (digits first too), a backquoted part or,
    // reading ANSI quotes, a double-quoted part; or nothing.
    const auto parameter = [&](int kind) {
        // Two states, because a quote may only follow the marker directly: @`a b` is one token,
        // but in @a`b` the parameter ends at the backquote. The start state accepts too, which
        // makes a bare ? a whole token.
        const int start = a.AddState(kind), name = a.AddState(kind);
        AddNameChars(a, start, name);
        AddNameChars(a, name, name);
        a.AddChars(start, "`", AddDelimitedForm(a, '`', kind));
        if (ansiQuotes_) a.AddChars(start, "\"", AddDelimitedForm(a, '"', kind));
        return start;
    };

    // Any first character not listed below begins a name. That covers letters, non-ASCII codes and
    // "~", which becomes the TILDE keyword through the keyword list.
    StartTable.DefaultState = ident;
    for (int c = 1; c <= 32; ++c) StartTable.SetState(c, 0);
    // No token begins with these; without state 0 the default above would start a name at them.
    for (char c : std::string("#&[\\]^|}")) StartTable.SetState(c, 0);
    for (int c = '1'; c <= '9'; ++c) StartTable.SetState(c, number.Digit);
    // Zero has a state of its own because only it can lead on to the 0x and 0b forms.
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

unsigned char MYSQLScanner::ByteAfterNext(size_t ahead) const {
    const std::string& text = Buffer.GetText();
    const size_t at = Buffer.GetPos() + ahead;
    // The cast keeps bytes from 128 up positive, so ScanLineComment does not take them for control
    // characters. The 0 past the end counts there as a control character, which lets "--" close
    // the text as a comment.
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// "/*!" opens text the server runs, and so does MariaDB's "/*M!", whatever
// version number follows it (5 or 6 digits, as the servers read them); its
// "*/" closes it. Any other "/*" is a comment, which does not nest.
int MYSQLScanner::ScanBlockComment() {
    int opening = 0;  // the length of "/*!" or "/*M!"
    if (Ch == '/' && Buffer.Peek() == '*')
        opening = ByteAfterNext(1) == '!' ? 3 : ByteAfterNext(1) == 'M' && ByteAfterNext(2) == '!' ? 4 : 0;
    if (opening) {
        if (!inServerComment_) {
            serverCommentStart_.Pos = Pos;
            serverCommentStart_.Line = Line;
            serverCommentStart_.Col = Pos - LineStart + 1;
            serverCommentByte_ = ChByte;
        }
        inServerComment_ = true;
        for (int i = 0; i < opening; ++i) NextChar();
        const std::string& text = Buffer.GetText();
        size_t digits = 0;
        while (ChByte + digits < text.size() && IsDigit(static_cast<unsigned char>(text[ChByte + digits]))) ++digits;
        if (digits >= 5)
            for (size_t i = 0; i < std::min<size_t>(digits, 6); ++i) NextChar();
        if (digits >= 5 || opening == 4) versionedCode_ = true;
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
        const unsigned char after = ByteAfterNext(1);
        // In "3--1" the byte after the dashes is '1' (49), so 0 is returned and both dashes become
        // minus tokens. 127 is the one control character above 32.
        if (after > 32 && after != 127) return 0;
    }
    return TvtBaseScanner::ScanLineComment();
}

void MYSQLScanner::NextToken(TvtToken& t) {
    TvtBaseScanner::NextToken(t);
    if (t.Kind != myEOF || !inServerComment_) return;
    // A "/*!" never closed: bad input at its start, not a shorter text.
    inServerComment_ = false;
    t = serverCommentStart_;
    t.Kind = myNoSymbol;
    // The token takes the position of the opening and carries all the text from there on, although
    // its contents were already handed out as tokens.
    t.Text = Buffer.Slice(serverCommentByte_, Buffer.GetText().size());
}
