/*
 * Fills the tables that drive the scanners of the InterBase family: the characters to skip, the
 * keyword map, the automaton's states and the state each first character leads to.
 * InitFamilyTables does the shared work from a set of token kinds, and IBScanner::InitStartTable
 * calls it with InterBase's kinds and then adds four words of its own. Keywords have no states in
 * the automaton: they have the shape of names, and the map holds the kind for each spelling.
 * IsReservedWord answers from a separate list that plays no part in filling these tables.
 */
#include "querybuilder/dialects/interbase/IBScan.h"

#include "querybuilder/core/vtSyntaxProvider.h"

namespace interbase {

// The order is part of the data: the word at index i gets the kind firstRunKind + i, so "action"
// is ibACTION and "active" is ibACTION + 1. The words must follow the order of the token kinds,
// which is not strictly alphabetical ("close" comes after "computed"). A word inserted here
// without its kind would shift the kinds of the words after it. The spellings are in lower case
// because the automaton reads lower-cased characters.
const char* const RunKeywords[kRunKeywordCount] = {
    "action", "active", "add", "admin", "after", "all", "alter", "and", "any", "as", "asc", "ascending", "at", "auto",
    "autoddl", "avg", "based", "basename", "base_name", "before", "begin", "between", "blob", "blobedit", "buffer",
    "by", "cache", "cascade", "cast", "char", "character", "character_length", "char_length", "check",
    "check_point_len", "check_point_length", "collate", "collation", "column", "commit", "committed", "compiletime",
    "computed", "close", "conditional", "connect", "constraint", "containing", "continue", "count", "create",
    "cstring", "current", "current_date", "current_time", "current_timestamp", "cursor", "database", "date", "day",
    "db_key", "debug", "dec", "decimal", "declare", "default", "delete", "desc", "descending", "describe",
    "descriptor", "disconnect", "display", "distinct", "do", "domain", "double", "drop", "echo", "edit", "else",
    "end", "entry_point", "escape", "event", "exception", "execute", "exists", "exit", "extern", "external",
    "extract", "fetch", "file", "filter", "float", "for", "foreign", "found", "free_it", "from", "full", "function",
    "gdscode", "generator", "gen_id", "global", "goto", "grant", "group", "group_commit_wait",
    "group_commit_wait_time", "having", "help", "hour", "if", "immediate", "in", "inactive", "index", "indicator",
    "init", "inner", "input", "input_type", "insert", "int", "integer", "into", "is", "isolation", "isql", "join",
    "key", "lc_messages", "lc_type", "left", "length", "lev", "level", "like", "logfile", "log_buffer_size",
    "log_buf_size", "long", "manual", "max", "maximum", "maximum_segment", "max_segment", "merge", "message", "min",
    "minimum", "minute", "module_name", "month", "names", "national", "natural", "nchar", "no", "noauto", "not",
    "null", "numeric", "num_log_bufs", "num_log_buffers", "octet_length", "of", "on", "only", "open", "option", "or",
    "order", "outer", "output", "output_type", "overflow", "page", "pagelength", "pages", "page_size", "parameter",
    "password", "plan", "position", "post_event", "precision", "prepare", "procedure", "protected", "primary",
    "privileges", "public", "quit", "raw_partitions", "rdb$db_key", "read", "real", "record_version", "references",
    "release", "reserv", "reserving", "restrict", "retain", "return", "returning_values", "returns", "revoke",
    "right", "role", "rollback", "runtime", "schema", "second", "segment", "select", "set", "shadow", "shared",
    "shell", "show", "singular", "size", "smallint", "snapshot", "some", "sort", "sqlcode", "sqlerror", "sqlwarning",
    "stability", "starting", "starts", "statement", "static", "statistics", "sub_type", "sum", "suspend", "table",
    "terminator", "then", "time", "timestamp", "to", "transaction", "translate", "translation", "trigger", "trim",
    "type", "uncommitted", "union", "unique", "update", "upper", "user", "using", "value", "values", "varchar",
    "variable", "varying", "version", "view", "wait", "weekday", "when", "whenever", "where", "while", "with", "work",
    "write", "year", "yearday",
};

// The words the InterBase (6 to 2020) and Firebird (1.0 to 5.0) language
// references list as reserved: one table for the family, whose dialects
// each serve servers of both.
bool IsReservedWord(const std::string& text) {
    // Built once, on the first call. The list differs from the scanner's keywords in both
    // directions: "bigint" and "case" are here but not in RunKeywords, while "first" and "skip"
    // are keywords of IBScanner but not reserved here. A new word may thus need an entry in one
    // table, the other or both.
    static const TvtReservedWords words = {
        "action", "active", "add", "admin", "after", "all", "alter", "and", "any", "as", "asc", "ascending", "at",
        "auto", "autoddl", "avg", "base_name", "based", "basename", "before", "begin", "between", "bigint",
        "binary", "bit_length", "blob", "blobedit", "boolean", "both", "buffer", "by", "cache", "cascade", "case",
        "cast", "char", "char_length", "character", "character_length", "check", "check_point_len",
        "check_point_length", "close", "collate", "collation", "column", "commit", "committed", "compiletime",
        "computed", "conditional", "connect", "constraint", "containing", "continue", "corr", "count", "covar_pop",
        "covar_samp", "create", "cross", "cstring", "current", "current_connection", "current_date", "current_role",
        "current_time", "current_timestamp", "current_transaction", "current_user", "cursor", "database", "date",
        "day", "db_key", "debug", "dec", "decfloat", "decimal", "declare", "default", "delete", "deleting", "desc",
        "descending", "describe", "descriptor", "deterministic", "disconnect", "display", "distinct", "do",
        "domain", "double", "drop", "echo", "edit", "else", "end", "entry_point", "escape", "event", "exception",
        "execute", "exists", "exit", "extern", "external", "extract", "false", "fetch", "file", "filter", "float",
        "for", "foreign", "found", "free_it", "from", "full", "function", "gdscode", "gen_id", "generator",
        "global", "goto", "grant", "group", "group_commit_wait", "group_commit_wait_time", "having", "help", "hour",
        "if", "immediate", "in", "inactive", "index", "indicator", "init", "inner", "input", "input_type",
        "insensitive", "insert", "inserting", "int", "int128", "integer", "into", "is", "isolation", "isql", "join",
        "key", "lateral", "lc_messages", "lc_type", "leading", "left", "length", "lev", "level", "like", "local",
        "localtime", "localtimestamp", "log_buf_size", "log_buffer_size", "logfile", "long", "lower", "manual",
        "max", "max_segment", "maximum", "maximum_segment", "merge", "message", "min", "minimum", "minute",
        "module_name", "month", "names", "national", "natural", "nchar", "no", "noauto", "not", "null",
        "num_log_buffers", "num_log_bufs", "numeric", "octet_length", "of", "offset", "on", "only", "open",
        "option", "or", "order", "outer", "output", "output_type", "over", "overflow", "page", "page_size",
        "pagelength", "pages", "parameter", "password", "percent", "plan", "position", "post_event", "precision",
        "prepare", "preserve", "primary", "privileges", "procedure", "protected", "public", "publication", "quit",
        "raw_partitions", "rdb$db_key", "rdb$record_version", "read", "real", "record_version", "recreate",
        "recursive", "references", "regr_avgx", "regr_avgy", "regr_count", "regr_intercept", "regr_r2",
        "regr_slope", "regr_sxx", "regr_sxy", "regr_syy", "release", "reserv", "reserving", "resetting", "restrict",
        "retain", "return", "returning_values", "returns", "revoke", "right", "role", "rollback", "row",
        "row_count", "rows", "runtime", "savepoint", "schema", "scroll", "second", "segment", "select", "sensitive",
        "set", "shadow", "shared", "shell", "show", "similar", "singular", "size", "smallint", "snapshot", "some",
        "sort", "sqlcode", "sqlerror", "sqlstate", "sqlwarning", "stability", "start", "starting", "starts",
        "statement", "static", "statistics", "stddev_pop", "stddev_samp", "sub_type", "sum", "suspend", "table",
        "temporary", "terminator", "then", "ties", "time", "timestamp", "timezone_hour", "timezone_minute", "to",
        "trailing", "transaction", "translate", "translation", "trigger", "trim", "true", "type", "unbounded",
        "uncommitted", "union", "unique", "unknown", "update", "updating", "upper", "user", "using", "value",
        "values", "var_pop", "var_samp", "varbinary", "varchar", "variable", "varying", "version", "view", "wait",
        "weekday", "when", "whenever", "where", "while", "window", "with", "without", "work", "write", "year",
        "yearday"
    };
    return words.Contains(text);
}

}  // namespace interbase

using namespace interbase;

// The kinds come in as parameters so that each dialect can number its tokens in its own way.
// HexString and At may be -1 for a dialect without those tokens, and then no state is made for
// them. firstRunKind is the kind of the first word in RunKeywords.
void TIBFamilyScanner::InitFamilyTables(const TScanKinds& k, int firstRunKind) {
    // Skips the control characters and the space. Character 0 is left out of the set.
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = k.Identifier;
    NoSymbolKind = k.NoSymbol;
    // The room beyond the run serves words that a dialect adds after this call, as IBScanner does.
    Keywords.reserve(kRunKeywordCount + 24);
    // Reads exactly kRunKeywordCount entries. If the table had fewer words than that, its last
    // entries would be null pointers, and this loop would pass them on as texts.
    for (int i = 0; i < kRunKeywordCount; ++i) Keywords.emplace(RunKeywords[i], firstRunKind + i);
    TvtScanAutomaton& a = Automaton;

    // The state leads back to itself, so a name runs on for as long as letters, digits, "_" or "$"
    // follow. The "$" is what lets rdb$db_key be read as one word and match its keyword.
    const int ident = a.AddState(k.Identifier);
    a.AddRange(ident, 'a', 'z', ident);
    a.AddRange(ident, '0', '9', ident);
    a.AddChars(ident, "_$", ident);
    // These calls only add states and return the entry points. No character leads to them until
    // the start table is filled further down.
    const TvtNumberStarts number = AddNumberForms(a, {k.Integer, k.Real, k.HexNumber, k.Dot, k.DotStar});
    const TvtComparisonStarts comparison =
        AddComparisonForms(a, {k.Lt, k.Gt, k.Ne, k.Le, k.Ge, k.BangEq, k.BangGt, k.BangLt});
    // "||" is one symbol; a lone '|' accepts nothing.
    const int bar = a.AddState(-1);
    // The second bar leads to a state with no way onward, so "|||" gives one "||" and leaves a bar
    // over.
    a.AddChars(bar, "|", a.AddState(k.Concat));

    // A character that gets no start state below falls back to state 0. Digits, "_" and "$" are
    // not given the name state as a start, so they can continue a name but not begin one.
    StartTable.DefaultState = 0;
    // The automaton reads lower-cased characters.
    for (int c = 'a'; c <= 'z'; ++c) StartTable.SetState(c, ident);
    // With -1, as InterBase passes, x stays an ordinary letter, and x'41' is read as the name x
    // followed by the string '41'.
    if (k.HexString >= 0) {
        // x'...' is a hexadecimal string; an x followed by anything else
        // begins a name.
        const int x = a.AddState(k.Identifier);
        // Letters and digits lead on to the plain name state and not back to this one. In xx'41'
        // the second x is thus already inside a name, where a quote has no transition, and no
        // hexadecimal string begins.
        a.AddRange(x, 'a', 'z', ident);
        a.AddRange(x, '0', '9', ident);
        a.AddChars(x, "_$", ident);
        a.AddChars(x, "'", AddDelimitedForm(a, '\'', k.HexString));
        // Must come after the loop over the letters, which has already given 'x' the plain name
        // state; this call replaces it.
        StartTable.SetState('x', x);
    }
    // Zero gets an entry point of its own, apart from 1 to 9, so the two starts must not be merged
    // into one range.
    for (int c = '1'; c <= '9'; ++c) StartTable.SetState(c, number.Digit);
    StartTable.SetState('0', number.Zero);
    // The dot starts among the number forms, which were given the kinds for "." and ".*" as well.
    // It must stay out of the single symbols below, where a later SetState would replace this
    // entry.
    StartTable.SetState('.', number.Dot);
    // Strings and quoted names use separate forms with separate kinds, so 'A' and "A" reach the
    // parser as different tokens.
    StartTable.SetState('\'', AddDelimitedForm(a, '\'', k.String));
    StartTable.SetState('"', AddDelimitedNameForm(a, '"', k.QuotedIdentifier));
    StartTable.SetState('{', AddDateTimeEscapeForm(a, k.DateTimeEscape));
    // The longer comparisons share these three first characters. "=" is not among them and is a
    // single symbol below.
    StartTable.SetState('<', comparison.Lt);
    StartTable.SetState('>', comparison.Gt);
    StartTable.SetState('!', comparison.Bang);
    StartTable.SetState('|', bar);
    // Symbols that are complete after one character. Each gets an accepting state of its own with
    // no transitions, so the character after it begins a new token.
    const struct {
        char Ch;
        int Kind;
    } singles[] = {{';', k.Semicolon}, {',', k.Comma}, {'(', k.LParen},   {')', k.RParen}, {'=', k.Eq},
                   {'+', k.Plus},      {'-', k.Minus}, {'*', k.Star},     {'/', k.Slash},  {'~', k.Tilde},
                   {'?', k.Question},  {':', k.Colon}, {'@', k.At}};
    // A kind of -1 is passed over, which for InterBase leaves '@' at the default state.
    for (const auto& s : singles)
        if (s.Kind >= 0) StartTable.SetState(s.Ch, a.AddState(s.Kind));
}

void IBScanner::InitStartTable() {
    // The kinds are matched by position. The two -1 entries stand for the hexadecimal string and
    // '@', which InterBase's scanner does not read. ibACTION ends the call because it is the kind
    // of the first word in RunKeywords.
    InitFamilyTables({ibInteger, ibReal,     ibDateTimeEscape, ibIdentifier, ibQuotedIdentifier, ibHexNumber,
                      ibString,  -1,         ibSemicolon,      ibComma,      ibLParen,           ibRParen,
                      ibEq,      ibPlus,     ibMinus,          ibConcat,     ibStar,             ibSlash,
                      ibTilde,   ibQuestion, ibColon,          -1,           ibDotStar,          ibDot,
                      ibLt,      ibGt,       ibLe,             ibGe,         ibBangLt,           ibBangGt,
                      ibNe,      ibBangEq,   ibNoSymbol},
                     ibACTION);
    // These words are not in RunKeywords, so their kinds are given one by one and not counted from
    // ibACTION. Adding them here leaves the numbering of the run alone.
    for (const auto& [text, kind] : {std::pair<const char*, int>{"first", ibFIRST}, {"skip", ibSKIP},
                                     {"true", ibTRUE}, {"false", ibFALSE}})
        Keywords.emplace(text, kind);
}
