/*
 * Turns SQL text into PostgreSQL tokens, by two routes. InitStartTable loads the keywords and
 * builds an automaton for names, numbers, prefixed strings and punctuation, while ReadSpecialToken
 * reads by hand what the automaton does not cover: plain quoted strings, dollar-quoted strings and
 * runs of operator characters. Dollar quoting relies on an index of the '$' signs in the current
 * text, built at the first '$' met and dropped by TextLoaded, so that hook has to run whenever the
 * text changes. IsReservedWord stands apart from scanning and answers from a word list of its own.
 */
#include "querybuilder/dialects/postgresql/PGSQLScan.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "querybuilder/core/vtSyntaxProvider.h"

namespace pgsql {

// Pairs each lower-case word with its token kind; the kinds run from 14 to 212 with gaps, so a
// position in the table is not a kind. Being listed here does not make a word reserved: "name" and
// "type" are here but not in IsReservedWord, while "coalesce" is only there. The stated size has
// to follow the list, since a shorter list would leave zeroed entries that InitStartTable still
// loads.
const KeywordEntry Keywords[181] = {
    {"notnull", 14}, {"isnull", 15}, {"is", 16}, {"avg", 17}, {"min", 18}, {"max", 19}, {"sum", 20}, {"count", 21},
    {"like", 22}, {"between", 23}, {"in", 24}, {"limit", 26}, {"offset", 27}, {"order", 28}, {"by", 29}, {"asc", 31},
    {"desc", 32}, {"nulls", 33}, {"first", 34}, {"last", 35}, {"union", 36}, {"except", 37}, {"intersect", 38},
    {"all", 39}, {"where", 42}, {"having", 43}, {"into", 44}, {"temporary", 45}, {"temp", 46}, {"table", 47},
    {"select", 48}, {"distinct", 49}, {"group", 50}, {"as", 53}, {"from", 54}, {"cross", 55}, {"join", 56},
    {"inner", 57}, {"left", 58}, {"right", 59}, {"full", 60}, {"outer", 61}, {"on", 62}, {"or", 63}, {"and", 64},
    {"not", 65}, {"ilike", 66}, {"similar", 67}, {"to", 68}, {"escape", 69}, {"overlaps", 70}, {"true", 71},
    {"false", 72}, {"null", 73}, {"unknown", 74}, {"some", 80}, {"any", 81}, {"exists", 88}, {"char_length", 90},
    {"character_length", 91}, {"octet_length", 92}, {"bit_length", 93}, {"extract", 94}, {"timezone_hour", 95},
    {"timezone_minute", 96}, {"second", 97}, {"year", 98}, {"month", 99}, {"day", 100}, {"hour", 101},
    {"minute", 102}, {"bigint", 103}, {"int8", 104}, {"bigserial", 105}, {"serial8", 106}, {"int", 107},
    {"int4", 108}, {"integer", 109}, {"bool", 110}, {"boolean", 111}, {"box", 112}, {"bytea", 113}, {"cidr", 114},
    {"circle", 115}, {"date", 116}, {"double", 117}, {"precision", 118}, {"float8", 119}, {"inet", 120},
    {"line", 121}, {"lseg", 122}, {"macaddr", 123}, {"money", 124}, {"path", 125}, {"point", 126}, {"polygon", 127},
    {"real", 128}, {"float4", 129}, {"smallint", 130}, {"int2", 131}, {"serial", 132}, {"serial4", 133},
    {"text", 134}, {"time", 135}, {"timetz", 136}, {"timestamp", 137}, {"timestamptz", 138}, {"bit", 139},
    {"varying", 140}, {"varbit", 141}, {"char", 142}, {"character", 143}, {"interval", 144}, {"float", 145},
    {"nchar", 146}, {"nvarchar", 147}, {"varchar", 148}, {"binary", 149}, {"varbinary", 150}, {"decimal", 151},
    {"numeric", 152}, {"without", 153}, {"with", 154}, {"zone", 155}, {"operator", 156}, {"case", 157}, {"when", 158},
    {"then", 159}, {"else", 160}, {"end", 161}, {"cast", 162}, {"ada", 163}, {"c", 164}, {"catalog_name", 165},
    {"character_set_catalog", 166}, {"character_set_name", 167}, {"character_set_schema", 168}, {"class_origin", 169},
    {"cobol", 170}, {"collation_catalog", 171}, {"collation_name", 172}, {"collation_schema", 173},
    {"column_name", 174}, {"command_function", 175}, {"committed", 176}, {"condition_number", 177},
    {"connection_name", 178}, {"constraint_catalog", 179}, {"constraint_name", 180}, {"constraint_schema", 181},
    {"cursor_name", 182}, {"data", 183}, {"datetime_interval_code", 184}, {"datetime_interval_precision", 185},
    {"dynamic_function", 186}, {"fortran", 187}, {"length", 188}, {"message_length", 189},
    {"message_octet_length", 190}, {"message_text", 191}, {"more", 192}, {"mumps", 193}, {"name", 194},
    {"nullable", 195}, {"number", 196}, {"pascal", 197}, {"pli", 198}, {"repeatable", 199}, {"returned_length", 200},
    {"returned_octet_length", 201}, {"returned_sqlstate", 202}, {"row_count", 203}, {"scale", 204},
    {"schema_name", 205}, {"serializable", 206}, {"server_name", 207}, {"subclass_origin", 208}, {"table_name", 209},
    {"type", 210}, {"uncommitted", 211}, {"unnamed", 212},};

// PostgreSQL 15's reserved, column-name and type-or-function-name keywords
// (pg_get_keywords() with a category other than unreserved).
bool IsReservedWord(const std::string& text) {
    // Static, so the set is built on the first call and shared by later ones.
    static const TvtReservedWords words = {
        "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization", "between",
        "bigint", "binary", "bit", "boolean", "both", "case", "cast", "char", "character", "check", "coalesce",
        "collate", "collation", "column", "concurrently", "constraint", "create", "cross", "current_catalog",
        "current_date", "current_role", "current_schema", "current_time", "current_timestamp", "current_user",
        "dec", "decimal", "default", "deferrable", "desc", "distinct", "do", "else", "end", "except", "exists",
        "extract", "false", "fetch", "float", "for", "foreign", "freeze", "from", "full", "grant", "greatest",
        "group", "grouping", "having", "ilike", "in", "initially", "inner", "inout", "int", "integer", "intersect",
        "interval", "into", "is", "isnull", "join", "lateral", "leading", "least", "left", "like", "limit",
        "localtime", "localtimestamp", "national", "natural", "nchar", "none", "normalize", "not", "notnull",
        "null", "nullif", "numeric", "offset", "on", "only", "or", "order", "out", "outer", "overlaps", "overlay",
        "placing", "position", "precision", "primary", "real", "references", "returning", "right", "row", "select",
        "session_user", "setof", "similar", "smallint", "some", "substring", "symmetric", "table", "tablesample",
        "then", "time", "timestamp", "to", "trailing", "treat", "trim", "true", "union", "unique", "user", "using",
        "values", "varchar", "variadic", "verbose", "when", "where", "window", "with", "xmlattributes", "xmlconcat",
        "xmlelement", "xmlexists", "xmlforest", "xmlnamespaces", "xmlparse", "xmlpi", "xmlroot", "xmlserialize",
        "xmltable"
    };
    return words.Contains(text);
}

}  // namespace pgsql

using namespace pgsql;

namespace {

// The test c > 0 keeps out both the end mark -1 and code 0; strchr would otherwise find code 0 as
// the terminator of OperatorChars. The bound of 128 keeps the cast to char from folding a larger
// code onto an ASCII operator. Code 145 counts as an operator character too, which is why
// AddIdentChars leaves a hole there.
bool IsOperatorChar(int32_t c) {
    return c == 145 || (c > 0 && c < 128 && std::strchr(OperatorChars, static_cast<char>(c)));
}

// The runs of one operator character that have a kind of their own.
int SingleOperatorKind(int32_t c) {
    // ReadOperator asks this only for runs of length one, so "<" becomes pgLt while "<=" stays a
    // pgOperator told apart by its text. Single characters without a case here, such as '~', also
    // end as pgOperator.
    switch (c) {
        case '=': return pgEq;
        case '>': return pgGt;
        case '<': return pgLt;
        case '*': return pgStar;
        case '+': return pgPlus;
        case '-': return pgMinus;
        case '/': return pgSlash;
        case '%': return pgPercent;
        case '^': return pgCaret;
        case '?': return pgQuestion;
        default: return pgOperator;
    }
}

// Identifier characters: letters, digits, '_', '$', code 0, 127 to 144 and
// every code from 146 up.
void AddIdentChars(TvtScanAutomaton& a, int from, int to) {
    // Digits are included because these are transitions out of a state already inside a name;
    // whether a digit may begin a token is settled by StartTable. Passing the same state twice
    // makes a loop, as for ident.
    a.AddRange(from, 'a', 'z', to);
    a.AddRange(from, '0', '9', to);
    a.AddChars(from, "_$", to);
    a.AddRange(from, 0, 0, to);
    a.AddRange(from, 127, 144, to);
    a.AddRange(from, 146, 0x10FFFF, to);
}

// A string after its opening quote up to the closing one, a doubled quote
// standing for one; with `backslash` a backslash takes the character after
// it. The state after the opening quote.
int AddQuoted(TvtScanAutomaton& a, int kind, bool backslash) {
    // The state inside the string accepts nothing, so a string without its closing quote yields no
    // token of this kind. The end state accepts, yet a further quote leads back inside: in 'a''b'
    // the second quote reaches end, the third returns to in, and the last one ends the string.
    const int in = a.AddState(-1), end = a.AddState(kind);
    a.AddOther(in, in);
    a.AddChars(in, "'", end);
    a.AddChars(end, "'", in);
    if (backslash) {
        // The escaped state sends whatever follows back inside, a quote included, so in e'\'' the
        // middle quote does not close the string.
        const int escaped = a.AddState(-1);
        a.AddChars(in, "\\", escaped);
        a.AddOther(escaped, in);
    }
    return in;
}

// An identifier start that may begin a prefixed string: the letter, then
// either more of an identifier or the string's opening.
int AddPrefixed(TvtScanAutomaton& a, int ident, int afterLetter, char next) {
    // The letter alone already accepts as an identifier, so a column named b still reads as a
    // name. The character in next must not be an identifier character, or it would clash with the
    // transitions just added; the callers pass a quote or '&'.
    const int letter = a.AddState(pgIdentifier);
    AddIdentChars(a, letter, ident);
    a.AddChars(letter, std::string(1, next), afterLetter);
    return letter;
}

// The automaton states in which a number begins: after a '0', after another digit, and after a
// '.'. AddNumbers fills them by position, so the order of the fields matters.
struct NumberStarts {
    int Zero, Digit, Dot;
};

// digits [ '.' digits ] [ exponent ], '.' digits [ exponent ], a lone '.',
// '.*', and 0x'hex digits'. An exponent is 'e', an optional sign and at
// least one digit; a form cut short accepts nothing.
NumberStarts AddNumbers(TvtScanAutomaton& a) {
    // Zero is kept apart from integer only because 0x'...' may follow it; any further digit moves
    // to integer, so "007" is an ordinary integer.
    const int integer = a.AddState(pgInteger), zero = a.AddState(pgInteger);
    // The point accepts by itself, so "12." is a real, and "12.e3" is one as well, since the
    // exponent may follow the point directly.
    const int point = a.AddState(pgReal), fraction = a.AddState(pgReal);
    const int exp = a.AddState(-1), expSign = a.AddState(-1), expDigits = a.AddState(pgReal);
    for (int s : {integer, zero}) {
        a.AddRange(s, '0', '9', integer);
        a.AddChars(s, ".", point);
        a.AddChars(s, "e", exp);
    }
    for (int s : {point, fraction}) {
        a.AddRange(s, '0', '9', fraction);
        a.AddChars(s, "e", exp);
    }
    a.AddChars(exp, "+-", expSign);
    // Digits are accepted from exp too, which makes the sign optional: "1e5" and "1e-5" both end
    // in expDigits. "1e" and "1e-" stop in states that accept nothing.
    for (int s : {exp, expSign, expDigits}) a.AddRange(s, '0', '9', expDigits);
    const int x = a.AddState(-1), hex = a.AddState(-1);
    a.AddChars(zero, "x", x);
    a.AddChars(x, "'", hex);
    // The loop may run zero times, so 0x'' is accepted as an empty hexadecimal string.
    a.AddRange(hex, '0', '9', hex);
    a.AddRange(hex, 'a', 'f', hex);
    a.AddChars(hex, "'", a.AddState(pgHexString));
    const int dot = a.AddState(pgDot);
    // A digit after the dot joins the fraction state, so ".5" gets the same exponent handling as
    // "0.5". In a dotted name such as t.a no digit follows and the dot stands alone.
    a.AddRange(dot, '0', '9', fraction);
    a.AddChars(dot, "*", a.AddState(pgDotStar));
    return {zero, integer, dot};
}

}  // namespace

// The states are made first and tied to their starting characters at the end, because StartTable
// and AddPrefixed need state numbers that already exist. AddNumbers in particular has to run
// before the entry for 'x', which walks through its states.
void PGSQLScanner::InitStartTable() {
    // Code 0 is left out, so it does not count as a blank. ReadQuotedString uses the same set to
    // look for a continued string.
    for (int c = 1; c <= 32; ++c) IgnoreSet.SetValue(c, 1);
    IdentifierKind = pgIdentifier;
    NoSymbolKind = pgNoSymbol;
    NestedBlockComments = true;
    // Lists the quote, the dollar sign and the operator characters, matching the branches of
    // ReadSpecialToken; a new branch there needs its starting character here.
    SpecialStarts = std::string("'$") + OperatorChars;
    TvtBaseScanner::Keywords.reserve(182);
    // Both qualifiers are needed: inside this class the plain name Keywords means the base
    // scanner's map, which would hide the table of the pgsql namespace.
    for (const KeywordEntry& k : pgsql::Keywords) TvtBaseScanner::Keywords.emplace(k.Text, k.Kind);
    // A '$' that closes no dollar quote starts an identifier; alone it is the symbol.
    TvtBaseScanner::Keywords.emplace("$", pgDollar);
    TvtScanAutomaton& a = Automaton;

    const int ident = a.AddState(pgIdentifier);
    AddIdentChars(a, ident, ident);
    const NumberStarts number = AddNumbers(a);

    // b'0101', x'1f' (the hexadecimal digits of 0x'...'), e'...' and
    // u&'...'; otherwise the letters start identifiers.
    const int bits = a.AddState(-1);
    // The loop takes only 0 and 1 and may run zero times: b'' is a bit string, while b'012' finds
    // no transition at the 2.
    a.AddChars(bits, "01", bits);
    a.AddChars(bits, "'", a.AddState(pgBitString));
    const int unicode = a.AddState(-1);
    a.AddChars(unicode, "'", AddQuoted(a, pgUnicodeString, false));

    // ``` is a string; one or two grave accents accept nothing.
    const int grave = a.AddState(-1), grave2 = a.AddState(-1);
    a.AddChars(grave, "`", grave2);
    a.AddChars(grave2, "`", a.AddState(pgString));

    const int colon = a.AddState(pgColon);
    a.AddChars(colon, ":", a.AddState(pgDoubleColon));

    // Any character without an entry of its own begins an identifier, which covers letters and
    // codes above ASCII. The entries below carve out the exceptions, so a new punctuation
    // character has to be given one or it will be read as a name.
    StartTable.DefaultState = ident;
    for (int c = 1; c <= 32; ++c) StartTable.SetState(c, 0);
    for (char c : std::string("'\\{}")) StartTable.SetState(c, 0);
    // State 0 takes these characters away from the identifier default; ReadOperator reads them
    // instead. This has to come before the entries for individual characters below, which would
    // otherwise be overwritten if OperatorChars held one of them.
    for (const char* c = OperatorChars; *c; ++c) StartTable.SetState(*c, 0);
    StartTable.SetState(145, 0);
    for (int c = '1'; c <= '9'; ++c) StartTable.SetState(c, number.Digit);
    StartTable.SetState('0', number.Zero);
    StartTable.SetState('.', number.Dot);
    StartTable.SetState('b', AddPrefixed(a, ident, bits, '\''));
    // Walks from the zero state over 'x' and the quote to reach the state inside 0x'...', so x'1f'
    // and 0x'1f' share their digits, closing quote and kind.
    StartTable.SetState('x', AddPrefixed(a, ident, a.Next(a.Next(number.Zero, 'x'), '\''), '\''));
    StartTable.SetState('e', AddPrefixed(a, ident, AddQuoted(a, pgEscapeString, true), '\''));
    StartTable.SetState('u', AddPrefixed(a, ident, unicode, '&'));
    StartTable.SetState('"', AddDelimitedNameForm(a, '"', pgQuotedIdentifier));
    StartTable.SetState('`', grave);
    StartTable.SetState(':', colon);
    const struct {
        char Ch;
        int Kind;
    } singles[] = {{';', pgSemicolon}, {',', pgComma},    {'(', pgLParen},
                   {')', pgRParen},    {'[', pgLBracket}, {']', pgRBracket}};
    for (const auto& s : singles) StartTable.SetState(s.Ch, a.AddState(s.Kind));
}

// The keys of tags_ are views into the buffer's text and dollars_ holds byte offsets into it, so
// neither may outlive that text. The index is rebuilt only once ReadDollarString needs it.
void PGSQLScanner::TextLoaded() {
    dollarIndexBuilt_ = false;
    dollars_.clear();
    tags_.clear();
}

// Returns true when a token was read and the position moved past it. False leaves the position
// where it was; for a '$' that opens no string this lets it be read as the start of a name.
bool PGSQLScanner::ReadSpecialToken(TvtToken& token) {
    if (Ch == '\'') {
        ReadQuotedString(token);
        return true;
    }
    if (Ch == '$') return ReadDollarString(token);
    if (IsOperatorChar(Ch)) {
        ReadOperator(token);
        return true;
    }
    return false;
}

// Advances by whole characters instead of setting the offset, so Ch and ChByte stay in step. It
// stops at the end of the text even if the byte was not reached.
void PGSQLScanner::SkipTo(size_t byte) {
    while (Ch != -1 && ChByte < byte) NextChar();
}

// Reads a quoted string together with its continuations. The token text keeps the quotes, doubled
// quotes and backslashes as written; only the blanks between two parts are replaced, by a single
// line break.
void PGSQLScanner::ReadQuotedString(TvtToken& token) {
    const std::string& text = Buffer.GetText();
    const size_t start = ChByte;
    // The parts before the last one, each ended by a line break; the text of
    // a string of one part is a slice of the text.
    std::string value;
    size_t partStart = start;
    // While partStart still equals start there was no continuation, and the token can be a slice
    // without copying. Otherwise the last part is added to those already gathered in value and the
    // joined text is handed to KeepText.
    const auto finish = [&](size_t end) {
        if (partStart == start) {
            token.Text = Buffer.Slice(start, end);
            return;
        }
        value.append(text, partStart, end - partStart);
        token.Text = KeepText(std::move(value), start);
    };
    for (;;) {
        // One part: the quote, then up to the closing quote; a backslash
        // takes the character after it.
        NextChar();
        while (Ch != '\'' && Ch != -1) {
            // Steps onto the escaped character so that the next line consumes it without testing
            // it for a quote. The check for -1 there covers a backslash that is the last character
            // of the text.
            if (Ch == '\\') NextChar();
            if (Ch != -1) NextChar();
        }
        // The quote was never closed: the token takes the rest of the text and is marked as no
        // symbol.
        if (Ch == -1) {
            finish(text.size());
            token.Kind = pgNoSymbol;
            return;
        }
        NextChar();
        // Going round again skips the second quote and stays in the same part, as partStart is
        // unchanged.
        if (Ch == '\'') continue;  // a doubled quote
        const size_t partEnd = Ch == -1 ? text.size() : ChByte;
        // Another part follows only across blanks that hold a line break.
        size_t at = partEnd;
        bool lineBreak = false;
        // Looks ahead over bytes without moving the scanner, so when no part follows, the blanks
        // are still unread and the token ends right at its closing quote.
        while (at < text.size() && IgnoreSet.GetValue(static_cast<unsigned char>(text[at]))) {
            lineBreak = lineBreak || text[at] == '\n' || text[at] == '\r';
            ++at;
        }
        // A string on the same line, as in 'a' 'b', is not joined, and neither is one after a
        // comment, since the first byte that is not a blank must be the quote.
        if (!lineBreak || at >= text.size() || text[at] != '\'') {
            finish(partEnd);
            break;
        }
        // For 'a', a line break, some spaces and 'b', value becomes 'a' plus one line break here,
        // and finish later adds 'b'. The scanner is left on the opening quote of the new part,
        // which the top of the loop steps over.
        value.append(text, partStart, partEnd - partStart);
        SkipTo(at);
        value += '\n';
        partStart = ChByte;
    }
    token.Kind = pgString;
}

// Records the offset of every '$' and, for each pair of neighbouring signs, files the pair's index
// under the text between them. The indices are added in rising order, which the binary search in
// ReadDollarString depends on. One pass over the text serves all its dollar quotes, so an unclosed
// one does not cause a new search to the end each time.
void PGSQLScanner::BuildDollarIndex() {
    dollarIndexBuilt_ = true;
    const std::string& text = Buffer.GetText();
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1)) dollars_.push_back(at);
    for (size_t k = 0; k + 1 < dollars_.size(); ++k)
        tags_[std::string_view(text).substr(dollars_[k] + 1, dollars_[k + 1] - dollars_[k] - 1)].push_back(
            static_cast<int>(k));
}

namespace {

// An empty tag passes, as $$ needs. Bytes from 0x80 up count as letters, so the bytes of a UTF-8
// letter are accepted one by one. "a1" passes, but "1+" from "$1+$2" does not. The cast to
// unsigned char is required by isalpha and isdigit, which are undefined for negative values.
bool IsDollarTag(std::string_view tag) {
    for (size_t i = 0; i < tag.size(); ++i) {
        const auto ch = static_cast<unsigned char>(tag[i]);
        const bool letter = std::isalpha(ch) || ch == '_' || ch >= 0x80;
        if (!letter && !(i > 0 && std::isdigit(ch))) return false;
    }
    return true;
}

}  // namespace

// Reads a string such as $tag$...$tag$ if one opens here. Each return of false comes before the
// scanner moves, so the caller can still read the '$' another way.
bool PGSQLScanner::ReadDollarString(TvtToken& token) {
    if (!dollarIndexBuilt_) BuildDollarIndex();
    const std::string& text = Buffer.GetText();
    // The opening delimiter runs from this sign to the next one; the closing
    // one is the first later pair of neighbouring signs with the same tag.
    const auto self = std::lower_bound(dollars_.begin(), dollars_.end(), ChByte);
    // The scanner stands on a '$', and the index holds them all, so the search lands exactly on
    // this sign. With no later sign there can be no opening delimiter.
    const int k = static_cast<int>(self - dollars_.begin());
    if (k + 1 >= static_cast<int>(dollars_.size())) return false;
    const std::string_view tag = std::string_view(text).substr(dollars_[k] + 1, dollars_[k + 1] - dollars_[k] - 1);
    // The server's tags: empty, or a name's characters not starting with a
    // digit. Anything else between two signs (a blank, an operator) opens
    // no string, so "$ 1 + $ 1 + $ 1" stays three parameters.
    if (!IsDollarTag(tag)) return false;
    // The result needs no test against end(): a sign follows this one, so BuildDollarIndex filed
    // pair k under this very tag.
    const auto found = tags_.find(tag);
    const std::vector<int>& same = found->second;
    // The search starts at k + 2 because pair k + 1 begins with the sign that ends the opening
    // delimiter. In "$a$ x $a$" the signs lie at 0, 2, 6 and 8 and tag "a" has pairs 0 and 2; pair
    // 2 closes the string, whose end is 8 + 1 = 9. In "$$$" the empty tag has only pairs 0 and 1,
    // so nothing closes it.
    const auto close = std::lower_bound(same.begin(), same.end(), k + 2);
    if (close == same.end()) return false;
    const size_t end = dollars_[static_cast<size_t>(*close) + 1] + 1;
    token.Text = Buffer.Slice(ChByte, end);
    token.Kind = pgString;
    SkipTo(end);
    return true;
}

// Takes the longest run of operator characters as one token, without checking that such an
// operator exists.
void PGSQLScanner::ReadOperator(TvtToken& token) {
    const int32_t first = Ch;
    const size_t start = ChByte;
    int length = 0;
    // A comment start ends the run, as the server ends it.
    while (IsOperatorChar(Ch) && !(length > 0 && ((Ch == '-' && Buffer.Peek() == '-') || (Ch == '/' && Buffer.Peek() == '*')))) {
        // The comment test applies from the second character on: in "+--x" the run stops after
        // '+', which keeps its own kind pgPlus, and the two dashes are left to begin a comment.
        NextChar();
        ++length;
    }
    token.Text = Buffer.Slice(start, Ch == -1 ? Buffer.GetText().size() : ChByte);
    token.Kind = length == 1 ? SingleOperatorKind(first) : pgOperator;
}
