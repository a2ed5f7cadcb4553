/*
 * Builds the token tables the base scanner runs on for Jet SQL, and answers which words are
 * reserved. InitStartTable first loads the keyword map, then adds states to the shared automaton,
 * and last points start characters at those states, so a state must exist before the start table
 * can name it. AddNameChars is the one definition of a name character, shared by identifiers,
 * parameters and the END-EXEC path. The keyword list and the reserved-word list are separate and
 * serve different questions.
 */
#include "querybuilder/dialects/access/ACCESSScan.h"

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace jetsql {

// The size must match the macro's entry count: a longer list does not compile, while a shorter one
// leaves entries with a null Text that the loop in InitStartTable would still visit.
const KeywordEntry Keywords[298] = {
#define TW_ACCESS_KEYWORD_ENTRY(name, kind) {#name, kind},
    TW_ACCESS_KEYWORDS(TW_ACCESS_KEYWORD_ENTRY)
#undef TW_ACCESS_KEYWORD_ENTRY
};

// The words the Access and Jet documentation lists as reserved.
bool IsReservedWord(const std::string& text) {
    // Built once, on the first call. It does not mirror Keywords: "application" is here but is no
    // keyword, and ABSOLUTE is a keyword but is not here, so a change to one list does not carry
    // over to the other.
    static const TvtReservedWords words = {
        "add", "all", "alphanumeric", "alter", "and", "any", "application", "as", "asc", "assistant",
        "autoincrement", "avg", "between", "binary", "bit", "boolean", "by", "byte", "char", "character", "column",
        "compactdatabase", "constraint", "container", "count", "counter", "create", "createdatabase", "createfield",
        "creategroup", "createindex", "createobject", "createproperty", "createrelation", "createtabledef",
        "createuser", "createworkspace", "currency", "currentuser", "database", "date", "datetime", "delete",
        "desc", "description", "disallow", "distinct", "distinctrow", "document", "double", "drop", "echo", "else",
        "end", "eqv", "error", "exists", "exit", "false", "field", "fields", "fillcache", "float", "float4",
        "float8", "foreign", "form", "forms", "from", "full", "function", "general", "getobject", "getoption",
        "gotopage", "group", "guid", "having", "idle", "ieeedouble", "ieeesingle", "if", "ignore", "imp", "in",
        "index", "indexes", "inner", "insert", "inserttext", "int", "integer", "integer1", "integer2", "integer4",
        "into", "is", "join", "key", "lastmodified", "left", "level", "like", "logical", "logical1", "long",
        "longbinary", "longtext", "macro", "match", "max", "memo", "min", "mod", "module", "money", "move", "name",
        "newpassword", "no", "not", "note", "null", "number", "numeric", "object", "off", "oleobject", "on",
        "openrecordset", "option", "or", "order", "orientation", "outer", "owneraccess", "parameter", "parameters",
        "partial", "percent", "pivot", "primary", "procedure", "property", "queries", "query", "quit", "real",
        "recalc", "recordset", "references", "refresh", "refreshlink", "registerdatabase", "relation", "repaint",
        "repairdatabase", "report", "reports", "requery", "right", "screen", "section", "select", "set", "setfocus",
        "setoption", "short", "single", "smallint", "some", "sql", "stdev", "stdevp", "string", "sum", "table",
        "tabledef", "tabledefs", "tableid", "text", "time", "timestamp", "top", "transform", "true", "type",
        "union", "unique", "update", "user", "value", "values", "var", "varbinary", "varchar", "varp", "version",
        "where", "with", "workspace", "xor", "year", "yes", "yesno"
    };
    return words.Contains(text);
}

}  // namespace jetsql

using namespace jetsql;

namespace {

// Identifier and parameter-name characters: letters, digits, '_', code 0 and
// every code from '~' (126) up.
void AddNameChars(TvtScanAutomaton& a, int from, int to) {
    // With from equal to to this makes a loop, otherwise a single step into the name.
    a.AddRange(from, 'a', 'z', to);
    a.AddRange(from, '0', '9', to);
    a.AddChars(from, "_", to);
    a.AddRange(from, 0, 0, to);
    a.AddRange(from, 126, 127, to);
    a.AddNonAscii(from, to);
}

// '?', ':' or '@', then a name, a bracketed part or nothing.
int AddParameter(TvtScanAutomaton& a, int kind) {
    // Both states accept, so a bare '?' is already a whole token, and so is "?1", as a digit may
    // come first.
    const int start = a.AddState(kind), name = a.AddState(kind);
    AddNameChars(a, start, name);
    AddNameChars(a, name, name);
    // Only the start state takes '[', so a bracket opens a parameter's name but cannot continue
    // one: ":a[" ends the parameter after "a".
    a.AddChars(start, "[", AddDelimitedForm(a, ']', kind));
    return start;
}

}  // namespace

void ACCESSScanner::InitStartTable() {
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = acIdentifier;
    NoSymbolKind = acNoSymbol;
    TvtBaseScanner::Keywords.reserve(298);
    // Keys are stored in lower case, so SELECT becomes "select" with kind 240. Both names are
    // qualified because a plain Keywords in this method means the inherited map, not the table
    // above.
    for (const KeywordEntry& k : jetsql::Keywords) TvtBaseScanner::Keywords.emplace(Utf8LowerCase(k.Text), k.Kind);
    TvtScanAutomaton& a = Automaton;

    const int ident = a.AddState(acIdentifier);
    AddNameChars(a, ident, ident);

    // Numbers; in Jet a '.' after digits needs a digit or an exponent after
    // it, so "1." accepts nothing.
    const TvtNumberStarts number =
        AddNumberForms(a, {acInteger, acReal, acHexNumber, acDot, acDotStar});
    // Only the acceptance is withdrawn; the way onward stays, so "1.5" is still an acReal.
    a.SetAccept(a.Next(number.Digit, '.'), -1);

    // #...#: no escape inside.
    const int date = a.AddState(-1);
    // The open state accepts nothing, so a date becomes a token only at its closing '#'; "##" is
    // an empty one.
    a.AddOther(date, date);
    a.AddChars(date, "#", a.AddState(acDateLiteral));

    // No '!=', '!<' or '!>': '!' is the name separator, a symbol of its own.
    const TvtComparisonStarts comparison = AddComparisonForms(a, {acLt, acGt, acNe, acLe, acGe, -1, -1, -1});

    // Names are the default, and the lines below carve out the exceptions. Code 0, '_', most
    // letters and the codes from 126 up are never set, so they begin identifiers.
    StartTable.DefaultState = ident;
    for (int c = 1; c <= 32; ++c) StartTable.SetState(c, 0);
    // Left to the default, these would begin names, although AddNameChars does not let them
    // continue one.
    for (char c : std::string("$%]`{|}")) StartTable.SetState(c, 0);
    for (int c = '1'; c <= '9'; ++c) StartTable.SetState(c, number.Digit);
    StartTable.SetState('0', number.Zero);
    StartTable.SetState('.', number.Dot);
    StartTable.SetState('\'', AddDelimitedForm(a, '\'', acString));
    StartTable.SetState('"', AddDelimitedForm(a, '"', acString));
    StartTable.SetState('#', date);
    StartTable.SetState('[', AddDelimitedNameForm(a, ']', acBracketedIdentifier));
    StartTable.SetState('?', AddParameter(a, acQuestionParameter));
    StartTable.SetState(':', AddParameter(a, acColonParameter));
    StartTable.SetState('@', AddParameter(a, acAtParameter));
    // '-' is no name character, so END-EXEC needs a path of its own from 'e'; ident and
    // AddNameChars are handed over for ordinary names that begin with the same letter.
    StartTable.SetState('e', AddEndExecForm(a, ident, acIdentifier, acEND_EXEC, AddNameChars));
    StartTable.SetState('<', comparison.Lt);
    StartTable.SetState('>', comparison.Gt);
    const struct {
        char Ch;
        int Kind;
    } singles[] = {{';', acSemicolon}, {',', acComma}, {'(', acLParen}, {')', acRParen}, {'=', acEq},
                   {'*', acStar},      {'+', acPlus},  {'-', acMinus},  {'&', acAmp},    {'/', acSlash},
                   {'\\', acBackslash}, {'^', acCaret}, {'!', acBang}};
    // These states get no way onward, so each token is one character long: "!=" comes out as
    // acBang, then acEq.
    for (const auto& s : singles) StartTable.SetState(s.Ch, a.AddState(s.Kind));
}
