/*
 * Builds the T-SQL text of the SQL Server catalog: quoted names, joins over the system tables,
 * value and type literals, and the DDL of indexes, constraints and triggers. The functions share
 * no changing state; the server version comes in as major and selects between old and new system
 * tables and syntax. The scanners step over quotes and comments with the help of Opening and
 * report 1-based positions, with 0 for not found. The DDL builders take a definition struct,
 * bracket its names, join the clauses in grammar order and end each batch with GO. Column lists,
 * conditions and bodies go in exactly as given, so they must already be valid SQL.
 */
#include "catalog/MsSqlText.h"

#include "catalog/BaseMeta.h"
#include "catalog/CatalogFormat.h"
#include "catalog/MSSQLObjects.h"
#include "platform/db/DataSet.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

namespace {

// Indexed by TMSFieldType, so the order must match the enum up to msftUserDefined. TypeCodeByName
// searches the same table in the other direction.
const char* const kTypeNames[] = {"bigint", "int", "smallint", "tinyint", "bit", "decimal", "numeric", "money",
                                  "smallmoney", "float", "real", "datetime", "date", "smalldatetime", "char",
                                  "varchar", "text", "nchar", "nvarchar", "ntext", "binary", "varbinary", "image",
                                  "cursor", "sql_variant", "table", "timestamp", "uniqueidentifier", "sysname",
                                  "xml"};

// Decides where a word ends for the searches below. A dot counts only with withDot; operators such
// as = are not in the set, so a word right beside one does not count as whole.
bool IsDelimiter(char c, bool withDot) {
    switch (c) {
    case '\t': case '\n': case '\r': case ' ': case '"': case '\'': case '(': case ')': case ',': case '-':
    case '/': case ';': case '[': case ']':
        return true;
    case '.':
        return withDot;
    default:
        return false;
    }
}

// The length test comes first, so a position near the end gives false instead of reading past the
// text.
bool At(std::string_view text, size_t i, std::string_view what) {
    return i + what.size() <= text.size() && text.compare(i, what.size(), what) == 0;
}

// The quote or comment that opens at i, as the text that closes it; empty
// when none opens there.
std::string_view Opening(std::string_view text, size_t i, bool allQuotes, std::string_view lineCommentEnd) {
    char c = text[i];
    if (c == '\'')
        return "'";
    // Double quotes and brackets are skipped only for callers that pass allQuotes; the others
    // still see the names inside them.
    if (allQuotes && c == '"')
        return "\"";
    if (allQuotes && c == '[')
        return "]";
    if (At(text, i, "/*"))
        return "*/";
    // The caller chooses what ends a line comment: FindWordOutside passes a bare line feed, the
    // other scanners the full CR LF pair.
    if (At(text, i, "--"))
        return lineCommentEnd;
    return {};
}

// Escapes by repeating q wherever it occurs: a]b with ']' becomes a]]b. The enclosing quotes are
// left to the caller.
std::string Doubled(std::string_view s, char q) {
    std::string r;
    r.reserve(s.size() + 2);
    for (char c : s) {
        r += c;
        if (c == q)
            r += q;
    }
    return r;
}

// Position of the owner dot: a "." before any "(" that is not the last character.
size_t QualifierDot(std::string_view name) {
    // The first dot splits the name: a.b.c divides into a and b.c. For dbo.f(1.5) the result is 3,
    // while f(1.5) and "dbo." have no qualifier.
    size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return dot;
    size_t paren = name.find('(');
    if (paren != std::string_view::npos && paren < dot)
        return std::string_view::npos;
    if (dot + 1 >= name.size())
        return std::string_view::npos;
    return dot;
}


}  // namespace

// ---- Names and literals ----

std::string BracketIdent(std::string_view name) { return "[" + Doubled(name, ']') + "]"; }

// Only the inner quotes are doubled (O'Neil becomes O''Neil); callers put the outer quotes around
// the result.
std::string QuoteSqlString(std::string_view text) { return Doubled(text, '\''); }

bool IsQuotedName(std::string_view name) {
    if (name.size() < 2)
        return false;
    char open = name.front();
    // Stays 0 for a name that opens with neither bracket nor double quote, which the next test
    // rejects.
    char close = open == '[' ? ']' : open == '"' ? '"' : 0;
    if (!close || name.back() != close)
        return false;
    // One whole identifier: every closing character inside is doubled.
    std::string_view inner = name.substr(1, name.size() - 2);
    // Tells one quoted name from several: [a]]b] passes, but in [a].[b] the first inner bracket is
    // followed by a dot, so it fails.
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != close)
            continue;
        if (i + 1 >= inner.size() || inner[i + 1] != close)
            return false;
        // Steps over the second half of the pair, so that it is not taken for the start of another
        // one.
        ++i;
    }
    return true;
}

// Unlike BracketIdent it leaves an already quoted name alone, so applying it twice does no harm.
// An empty name stays empty instead of becoming [].
std::string BracketName(std::string_view name) {
    if (name.empty())
        return {};
    if (IsQuotedName(name))
        return std::string(name);
    return BracketIdent(name);
}

// Expects bare names: brackets already present would be escaped as part of the name. Use
// QualifiedNameOfText for text that may be quoted or dotted.
std::string QualifiedName(std::string_view name, std::string_view owner, bool omitDbo) {
    if (owner.empty() || (omitDbo && SameText(owner, "dbo")))
        return BracketIdent(name);
    return BracketIdent(owner) + "." + BracketIdent(name);
}

// The qualifier comes back as written, with any brackets it has, and empty when there is none.
std::string ExtractQualifier(std::string_view name) {
    size_t dot = QualifierDot(name);
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

// Splits first and brackets each part afterwards: sales.[Order Items] becomes [sales].[Order
// Items], and dbo.Orders with omitDbo becomes [Orders].
std::string QualifiedNameOfText(std::string_view name, bool omitDbo) {
    size_t dot = QualifierDot(name);
    std::string owner, object;
    if (dot == std::string_view::npos) {
        object = std::string(name);
    } else {
        owner = std::string(name.substr(0, dot));
        object = std::string(name.substr(dot + 1));
    }
    object = BracketName(object);
    // The owner is still in its typed form here, so both spellings have to be tested.
    if (omitDbo && (SameText(owner, "dbo") || SameText(owner, "[dbo]")))
        owner.clear();
    if (owner.empty())
        return object;
    return BracketName(owner) + "." + object;
}

std::string OwnerPrefix(std::string_view owner) { return owner.empty() ? std::string() : BracketIdent(owner) + "."; }

// The path stops at the first empty part after a: with b empty, c is ignored even if it is given.
std::string BracketedPath(std::string_view a, std::string_view b, std::string_view c) {
    std::string r = BracketIdent(a);
    if (!b.empty()) {
        r += "." + BracketIdent(b);
        if (!c.empty())
            r += "." + BracketIdent(c);
    }
    return r;
}

// ---- Family fragments ----

std::string JoinSchemas(int major, std::string_view alias, std::string_view objectAlias, std::string_view hint) {
    // The hint belongs behind the alias in the JOIN only; the ON condition needs the bare alias,
    // hence two strings. With s, o and (nolock) the newer form reads JOIN sys.schemas s (nolock)
    // ON s.schema_id = o.schema_id.
    std::string a(alias);
    std::string ah = hint.empty() ? a : a + " " + std::string(hint);
    return FillFormat(IsSql2005OrLater(major) ? " JOIN sys.schemas %s ON %s.schema_id = %s.schema_id"
                                       : " JOIN sysusers %s ON %s.uid = %s.uid",
               {ah, a, objectAlias});
}

// idExpression is inserted whole, so it must carry its own table alias, as in i.object_id.
std::string JoinObjects(int major, std::string_view alias, std::string_view idExpression, std::string_view hint) {
    std::string a(alias);
    std::string ah = hint.empty() ? a : a + " " + std::string(hint);
    return FillFormat(IsSql2005OrLater(major) ? " JOIN sys.objects %s ON %s.object_id = %s" : " JOIN sysobjects %s ON %s.id = %s",
               {ah, a, idExpression});
}

// An outer join, so rows without a description stay in the result. The alias p is fixed, and the
// surrounding query must not use it for another table.
std::string DescriptionJoin(int major, std::string_view majorExpression, std::string_view minorExpression, int kind) {
    // No join is made for older servers, so a query for them must not refer to p.
    if (!IsSql2000OrLater(major))
        return {};
    // Two parallel tables indexed by kind: classes serves sys.extended_properties, types serves
    // sysproperties. For kind 2 they give class 1 and type 4. A value of -1 means that no such
    // filter is added.
    static const int classes[] = {-1, 1, 1, 2, 2, 7, 6, 4};
    static const int types[] = {-1, 0, 4, 5, 5, 6, 1, 2};
    // A kind outside the tables falls back to entry 0, and the join then filters by id and name
    // alone.
    int k = kind >= 0 && kind <= 7 ? kind : 0;
    std::string r;
    if (IsSql2005OrLater(major)) {
        r = " LEFT OUTER JOIN sys.extended_properties p ON p.major_id = " + std::string(majorExpression);
        if (!minorExpression.empty())
            r += " AND p.minor_id = " + std::string(minorExpression);
        if (classes[k] >= 0)
            r += " AND p.class = " + std::to_string(classes[k]);
    } else {
        r = " LEFT OUTER JOIN sysproperties p ON p.id = " + std::string(majorExpression);
        if (!minorExpression.empty())
            r += " AND p.smallid = " + std::string(minorExpression);
        if (types[k] >= 0)
            r += " AND p.type = " + std::to_string(types[k]);
    }
    return r + " AND p.name = 'MS_Description'";
}

// ---- Searching and cleaning ----

int FindWordOutside(std::string_view text, std::string_view word, bool wholeWord, bool ignoreCase) {
    // Besides answering trivial cases, this keeps the unsigned subtraction for last from wrapping
    // around when the word is longer than the text.
    if (word.empty() || text.size() < word.size())
        return 0;
    std::string upperWord = ignoreCase ? UpperCase(word) : std::string(word);
    std::string_view closing;
    size_t last = text.size() - word.size();
    for (size_t i = 0; i <= last; ++i) {
        // A doubled quote needs no case of its own: in 'it''s' the first of the pair ends the
        // literal and the second opens it again at once.
        if (!closing.empty()) {
            if (At(text, i, closing))
                closing = {};
            continue;
        }
        // Quotes and comments are tested before the word, so a word that itself starts with a
        // quote or comment mark is never found.
        closing = Opening(text, i, true, "\n");
        if (!closing.empty())
            continue;
        bool match = ignoreCase ? UpperCase(text.substr(i, word.size())) == upperWord : At(text, i, word);
        if (!match)
            continue;
        if (!wholeWord)
            return static_cast<int>(i) + 1;
        // The dot is no boundary here, so CREATE in dbo.CREATE does not count as a whole word.
        bool before = i == 0 || IsDelimiter(text[i - 1], false);
        size_t after = i + word.size();
        bool behind = after >= text.size() || IsDelimiter(text[after], false);
        if (before && behind)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// Case matters here, only whole words match, and the dot is a boundary. Names in brackets or
// double quotes are searched too: Orders in [dbo].[Orders] is found at 8.
int FindTextOutsideStrings(std::string_view text, std::string_view word) {
    if (word.empty() || text.size() < word.size())
        return 0;
    std::string_view closing;
    size_t last = text.size() - word.size();
    for (size_t i = 0; i <= last; ++i) {
        if (!closing.empty()) {
            if (At(text, i, closing))
                closing = {};
            continue;
        }
        closing = Opening(text, i, false, "\r\n");
        if (!closing.empty())
            continue;
        if (!At(text, i, word))
            continue;
        size_t after = i + word.size();
        if ((i == 0 || IsDelimiter(text[i - 1], true)) && (after >= text.size() || IsDelimiter(text[after], true)))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// Made for text that starts at its opening parenthesis: (a(b)) gives 6. With no opening one seen,
// the first closing one is the answer, so a) gives 2.
int FindClosingParenthesis(std::string_view text) {
    std::string_view closing;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!closing.empty()) {
            if (At(text, i, closing))
                closing = {};
            continue;
        }
        closing = Opening(text, i, true, "\r\n");
        if (!closing.empty())
            continue;
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            if (depth <= 1)
                return static_cast<int>(i) + 1;
            --depth;
        }
    }
    return 0;
}

// Erases in place and does not advance after an erasure, so the text that moves up to i is
// examined as well. Comment marks inside quotes or brackets are kept.
std::string StripSqlComments(std::string_view source) {
    std::string text(source);
    char closing = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (closing) {
            if (c == closing)
                closing = 0;
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            closing = c;
            ++i;
            continue;
        }
        if (c == '[') {
            closing = ']';
            ++i;
            continue;
        }
        if (At(text, i, "/*")) {
            size_t end = text.find("*/", i + 2);
            text.erase(i, end == std::string::npos ? std::string::npos : end + 2 - i);
            continue;
        }
        if (At(text, i, "--")) {
            size_t end = text.find("\r\n", i);
            if (end == std::string::npos) {
                text.erase(i);
                continue;
            }
            // A comment that begins right after a line break takes its own line break along,
            // leaving no blank line. Behind code, the break stays, so that the next line is not
            // joined to this one.
            bool startsLine = i >= 2 && text[i - 2] == '\r' && text[i - 1] == '\n';
            text.erase(i, end - i + (startsLine ? 2 : 0));
            continue;
        }
        ++i;
    }
    return text;
}

// Takes the 1-based positions of the searches; their 0 for not found leaves the text unchanged. An
// empty or absent terminator deletes everything from position on. With a--b, CR LF, c, position 2
// and the terminator kept, a, CR LF, c remains.
void DeleteThrough(std::string& text, int position, std::string_view terminator, bool withTerminator) {
    if (position < 1 || static_cast<size_t>(position) > text.size())
        return;
    size_t from = static_cast<size_t>(position) - 1;
    size_t end = terminator.empty() ? std::string::npos : text.find(terminator, from);
    if (end == std::string::npos)
        text.erase(from);
    else
        text.erase(from, end - from + (withTerminator ? terminator.size() : 0));
}

// CR LF pairs and tabs become blanks first, so that mixed runs shrink to one blank in the second
// pass. A lone CR or LF inside the text is kept. String literals get no special treatment, so
// blanks in them shrink as well.
void CollapseWhitespace(std::string& text) {
    std::string r;
    r.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            r += ' ';
            ++i;
        } else if (text[i] == '\t') {
            r += ' ';
        } else {
            r += text[i];
        }
    }
    r = Trim(r);
    std::string out;
    out.reserve(r.size());
    for (char c : r)
        if (!(c == ' ' && !out.empty() && out.back() == ' '))
            out += c;
    text = out;
}

// count must start at 0 with an empty list and be passed on unchanged between calls. The break
// comes before items whose number is a multiple of perLine: with 3, items 3 and 6 open new lines.
// Zero or less keeps everything on one line.
void AppendListItem(std::string& list, std::string_view item, int& count, int perLine, std::string_view indent,
                    std::string_view separator) {
    ++count;
    if (list.empty()) {
        list = std::string(indent) + std::string(item);
    } else if (perLine <= 0 || count % perLine != 0) {
        list += std::string(separator) + std::string(item);
    } else {
        list += std::string(separator) + "\r\n" + std::string(indent) + std::string(item);
    }
}

std::string AppendGoTerminator(std::string_view text) {
    // The cast matters where char is signed: bytes above 127 would be negative and be stripped as
    // blanks.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    std::string r(text);
    // Text that already ends in GO, in either case, gets no second one, so a repeated call changes
    // nothing more.
    if (r.size() < 2 || UpperCase(r.substr(r.size() - 2)) != "GO")
        r += "\r\nGO";
    return r;
}

std::string CreateToAlter(std::string_view source) {
    std::string text = Trim(source);
    // The search runs on an uppercased copy but its position is applied to text, which relies on
    // UpperCase keeping the length. A CREATE inside a leading comment is passed over.
    int p = FindWordOutside(UpperCase(text), "CREATE", true, false);
    if (p > 0)
        text.replace(static_cast<size_t>(p) - 1, std::min<size_t>(7, text.size() - (p - 1)), "ALTER ");
    return AppendGoTerminator(text);
}

// Compares position by position, so the same items in another order count as different.
bool SameTextLists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameText(a[i], b[i]))
            return false;
    return true;
}

std::string BlobToHexLiteral(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r = "0x";
    r.reserve(2 + bytes.size() * 2);
    // Read as unsigned so that both half-byte indexes stay within 0 to 15. The bytes 10 and 255
    // give 0x0AFF; empty input gives 0x, an empty binary literal.
    for (unsigned char b : bytes) {
        r += hex[b >> 4];
        r += hex[b & 15];
    }
    return r;
}

namespace {
// Pads with zeros on the left and never cuts: 7 at width 2 is 07, 2024 at width 2 stays 2024.
std::string Digits(int value, int width) {
    std::string s = std::to_string(value);
    return s.size() < static_cast<size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}
// Year, month and day without separators, a form SQL Server reads the same under every language
// and DATEFORMAT setting.
std::string DateText(TDateTime v) {
    int y, m, d;
    DecodeDate(v, y, m, d);
    return Digits(y, 4) + Digits(m, 2) + Digits(d, 2);
}
std::string TimeText(TDateTime v) {
    int h, n, sec, ms;
    DecodeTime(v, h, n, sec, ms);
    return Digits(h, 2) + ":" + Digits(n, 2) + ":" + Digits(sec, 2) + "." + Digits(ms, 3);
}
}  // namespace

std::string FieldToSqlLiteral(const TField& field) {
    if (field.IsNull())
        return "NULL";
    TFieldType type = field.DataType();
    // A variant column says nothing about its content, so the type is taken from the value it
    // holds before the literal form is chosen.
    if (type == ftVariant) {
        switch (field.Value().Kind()) {
        case TDbValueKind::Integer: type = ftLargeint; break;
        case TDbValueKind::Float: type = ftFloat; break;
        case TDbValueKind::Currency: type = ftCurrency; break;
        case TDbValueKind::Boolean: type = ftBoolean; break;
        // The whole part of a TDateTime counts days, so a value between -1 and 1 has no date: 0.5
        // is written as the time 12:00:00.000.
        case TDbValueKind::DateTime: type = field.AsDateTime() >= 1.0 || field.AsDateTime() <= -1.0 ? ftDateTime : ftTime; break;
        case TDbValueKind::Bytes: type = ftVarBytes; break;
        default: type = ftString; break;
        }
    }
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftBCD: case ftAutoInc: case ftLargeint: case ftFloat:
    case ftFMTBcd: case ftCurrency:
        return TrimRightBlanks(field.AsString());
    case ftBoolean:
        return field.AsBoolean() ? "1" : "0";
    case ftDate:
        return "'" + DateText(field.AsDateTime()) + "'";
    case ftTime:
        return "'" + TimeText(field.AsDateTime()) + "'";
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: {
        TDateTime v = field.AsDateTime();
        std::string r = "'" + DateText(v);
        std::string t = TimeText(v);
        // Midnight is written as the date alone, and whole seconds lose their four characters
        // .000: '20240305', '20240305 14:30:00' or '20240305 14:30:00.250'.
        if (t != "00:00:00.000") {
            if (t.compare(t.size() - 4, 4, ".000") == 0)
                t.resize(t.size() - 4);
            r += " " + t;
        }
        return r + "'";
    }
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftCursor: case ftADT: case ftReference: case ftDataSet: case ftOraBlob:
    case ftInterface: case ftIDispatch:
        return BlobToHexLiteral(field.BlobData());
    default:
        return "'" + QuoteSqlString(TrimRightBlanks(field.AsString())) + "'";
    }
}

// ---- Data types ----

const char* MSFieldTypeName(TMSFieldType code) { return code < msftUserDefined ? kTypeNames[code] : ""; }

// Only a sys prefix is dropped: sys.int is found as int, while dbo.int matches no entry. Whatever
// is not found, the empty name included, counts as user-defined.
TMSFieldType TypeCodeByName(std::string_view name) {
    std::string n = LowerCase(name);
    size_t dot = n.find('.');
    if (dot != std::string::npos && n.compare(0, dot, "sys") == 0)
        n = n.substr(dot + 1);
    if (n.empty())
        return msftUserDefined;
    for (int i = 0; i < msftUserDefined; ++i)
        if (n == kTypeNames[i])
            return static_cast<TMSFieldType>(i);
    return msftUserDefined;
}

std::string TypeNameText(TMSFieldType code, std::string_view userTypeName, bool bracket, bool splitSchema) {
    // With splitSchema a user type may arrive as "Phone (dbo)", which is turned round into
    // [dbo].[Phone].
    if (code == msftUserDefined && splitSchema && !userTypeName.empty()) {
        // Searches from the end, so a type name that itself contains a blank and parenthesis is
        // still split at the schema.
        size_t open = userTypeName.rfind(" (");
        if (userTypeName.back() == ')' && open != std::string_view::npos) {
            std::string_view type = userTypeName.substr(0, open);
            // The 3 stands for the blank and the two parentheses: "Phone (dbo)" has 11 characters
            // and open is 5, which leaves 3 for dbo.
            std::string_view schema = userTypeName.substr(open + 2, userTypeName.size() - open - 3);
            return bracket ? BracketIdent(schema) + "." + BracketIdent(type) : std::string(schema) + "." + std::string(type);
        }
        // Here omitDbo is on, so dbo.Phone becomes [Phone] while other schemas are kept.
        if (bracket && userTypeName.find('.') != std::string_view::npos)
            return QualifiedNameOfText(userTypeName, true);
    }
    std::string name = code == msftUserDefined ? std::string(userTypeName) : std::string(kTypeNames[code]);
    return bracket ? BracketIdent(name) : name;
}

std::string TypeText(TMSFieldType code, std::string_view userTypeName, int size, int scale, bool bracket,
                     bool splitSchema) {
    std::string r = TypeNameText(code, userTypeName, bracket, splitSchema);
    switch (code) {
    case msftDecimal:
    case msftNumeric:
        // For these types size carries the precision, so 10 and 2 give decimal(10, 2).
        r += "(" + std::to_string(size) + ", " + std::to_string(scale) + ")";
        break;
    case msftChar: case msftVarChar: case msftNChar: case msftNVarChar: case msftBinary: case msftVarBinary:
        // Zero means no length is stated. A negative size marks the max form of the
        // variable-length types: nvarchar with -1 becomes nvarchar(max).
        if (size != 0) {
            if (size < 0 && (code == msftVarChar || code == msftNVarChar || code == msftVarBinary))
                r += "(max)";
            else
                r += "(" + std::to_string(size) + ")";
        }
        break;
    default:
        break;
    }
    return r;
}

// ---- Small code texts ----

std::string ExecuteAsText(TMSExecContext context, std::string_view userName) {
    switch (context) {
    case msecCaller: return "CALLER";
    case msecSelf: return "SELF";
    case msecOwner: return "OWNER";
    // The user is written as a string literal here, not as a bracketed name, so its quotes are
    // doubled.
    case msecUser: return "'" + QuoteSqlString(userName) + "'";
    }
    return {};
}

std::string XmlIndexKindText(TMSSecondaryXMLIndexType kind) {
    switch (kind) {
    case sxtValue: return "VALUE";
    case sxtPath: return "PATH";
    case sxtProperty: return "PROPERTY";
    }
    return {};
}

std::string ReferentialActionText(TMSFKAction action) {
    switch (action) {
    case msfkaNo: return "NO ACTION";
    case msfkaCascade: return "CASCADE";
    case msfkaSetNull: return "SET NULL";
    case msfkaSetDefault: return "SET DEFAULT";
    }
    return {};
}

// Tests the flags in a fixed order, so equal sets give equal text; insert with delete gives
// INSERT, DELETE. Each entry brings its separator, and the last one is cut off; an empty set gives
// empty text.
std::string TriggerEventsText(TMSTriggerEvents events) {
    std::string r;
    if (events & msteInsert)
        r += "INSERT, ";
    if (events & msteUpdate)
        r += "UPDATE, ";
    if (events & msteDelete)
        r += "DELETE, ";
    if (!r.empty())
        r.resize(r.size() - 2);
    return r;
}

std::string AssemblyPermissionSetText(TMSAssemblyPermission permission) {
    switch (permission) {
    case msapSafe: return "SAFE";
    case msapExternalAccess: return "EXTERNAL_ACCESS";
    case msapUnsafe: return "UNSAFE";
    }
    return {};
}

// ---- DDL statements ----

void AddIndexOption(std::string& list, int major, bool on, std::string_view name, bool switchable) {
    std::string entry;
    if (SupportsIndexOptionList(major) && switchable)
        entry = std::string(name) + (on ? " = ON" : " = OFF");
    else if (on)
        entry = std::string(name);
    else
        return;
    if (!list.empty())
        list += ",\r\n";
    list += "    " + entry;
}

// Gathers the options into one list and returns empty text when nothing is to be said, so callers
// can append the result without a test.
std::string IndexOptionsText(int major, const TMSIndexDef& x) {
    auto has = [&](TMSIndexOption o) { return (x.Options & IndexOption(o)) != 0; };
    std::string list;
    if (has(msiopPadIndex))
        AddIndexOption(list, major, true, "PAD_INDEX", true);
    if (x.FillFactor > 0)
        AddIndexOption(list, major, true, "FILLFACTOR = " + std::to_string(x.FillFactor), false);
    // For a unique index on newer servers this is stated even when off; elsewhere it would have no
    // meaning and is left out.
    if (x.IsUnique && !x.IsXml)
        AddIndexOption(list, major, has(msiopIgnoreDupKey), "IGNORE_DUP_KEY", true);
    // DROP_EXISTING belongs to CREATE INDEX and is not accepted when a constraint is added, which
    // is why constraints are excluded.
    if (has(msiopDropExisting) && !x.IsConstraint)
        AddIndexOption(list, major, true, "DROP_EXISTING", true);
    if (has(msiopStatisticsNoRecompute))
        AddIndexOption(list, major, true, "STATISTICS_NORECOMPUTE", true);
    if (SupportsSortInTempdb(major) && !x.IsConstraint && has(msiopSortInTempDB))
        AddIndexOption(list, major, true, "SORT_IN_TEMPDB", true);
    if (SupportsIndexOptionList(major)) {
        if (has(msiopOnline) && !x.IsXml && !x.IsConstraint)
            AddIndexOption(list, major, true, "ONLINE", true);
        // Row and page locks are allowed by default, so only their absence is written.
        if (!has(msiopRowLock))
            AddIndexOption(list, major, false, "ALLOW_ROW_LOCKS", true);
        if (!has(msiopPageLock))
            AddIndexOption(list, major, false, "ALLOW_PAGE_LOCKS", true);
        // Zero is a real setting and is written; a negative MaxDop means that none is stated.
        if (!x.IsConstraint && x.MaxDop >= 0)
            AddIndexOption(list, major, true, "MAXDOP = " + std::to_string(x.MaxDop), false);
    }
    if (list.empty())
        return {};
    // The option list of newer servers stands in parentheses, the older WITH clause does not.
    return SupportsIndexOptionList(major) ? "\r\nWITH (\r\n" + list + ")" : "\r\nWITH\r\n" + list;
}

namespace {
std::string FileGroupText(const TMSIndexDef& x) {
    if (x.FileGroup.empty())
        return {};
    std::string r = "\r\n    ON " + BracketIdent(x.FileGroup);
    // A column in parentheses makes the name before it a partition scheme: ON [ps]([Year]).
    if (!x.PartitionColumn.empty())
        r += "(" + BracketIdent(x.PartitionColumn) + ")";
    return r;
}
}  // namespace

std::string IndexCreateSQL(int major, const TMSIndexDef& x) {
    std::string options = IndexOptionsText(major, x) + FileGroupText(x);
    // The tail is built from back to front, because the grammar wants INCLUDE, then WITH, then ON.
    if (SupportsIncludedColumns(major) && !x.IncludedColumns.empty())
        options = "\r\n    INCLUDE (" + x.IncludedColumns + ")" + options;
    std::string kind = std::string(x.IsUnique ? " UNIQUE" : "") + (x.IsClustered ? " CLUSTERED" : " NONCLUSTERED");
    return "CREATE" + kind + " INDEX " + BracketIdent(x.IndexName) + " ON " + QualifiedName(x.TableName, x.TableOwner, false) +
           "\r\n    (" + x.Columns + ")" + options + "\r\nGO";
}

std::string XmlIndexCreateSQL(int major, const TMSIndexDef& x) {
    std::string options = IndexOptionsText(major, x);
    std::string kind;
    // A named primary XML index makes this a secondary one, which must state its base index and
    // its kind before the options.
    if (!x.PrimaryXmlIndex.empty()) {
        options = "\r\nUSING XML INDEX " + BracketIdent(x.PrimaryXmlIndex) + " FOR " + XmlIndexKindText(x.XmlKind) + options;
        kind = " XML";
    } else {
        kind = " PRIMARY XML";
    }
    return "CREATE" + kind + " INDEX " + BracketIdent(x.IndexName) + " ON " + BracketIdent(x.TableOwner) + "." +
           BracketIdent(x.TableName) + "\r\n    (" + x.Columns + ")" + options + "\r\nGO";
}

std::string KeyConstraintCreateSQL(int major, const TMSIndexDef& x) {
    std::string body = std::string(x.IsPrimaryKey ? "PRIMARY KEY" : "UNIQUE") +
                       (x.IsClustered ? " CLUSTERED" : " NONCLUSTERED") + " (" + x.Columns + ")";
    std::string name = Trim(x.IndexName);
    // Without a name the CONSTRAINT part is dropped and the server makes up a name.
    std::string clause = !name.empty() ? "ADD CONSTRAINT " + BracketIdent(name) + " \r\n    " + body : "ADD " + body;
    if (SupportsIndexOptionList(major))
        clause += IndexOptionsText(major, x);
    else if (x.FillFactor != 0)
        clause += "\r\n    WITH FILLFACTOR = " + std::to_string(x.FillFactor);
    clause += FileGroupText(x);
    return "ALTER TABLE " + QualifiedName(x.TableName, x.TableOwner, false) + "\r\n    " + clause + "\r\nGO";
}

// XML comes first because those indexes have a statement of their own, whatever the other flags
// say. A unique index without a name goes the constraint way, since CREATE INDEX cannot do without
// one.
std::string IndexDDL(int major, const TMSIndexDef& x) {
    if (x.IsXml)
        return XmlIndexCreateSQL(major, x);
    if (x.IsPrimaryKey)
        return KeyConstraintCreateSQL(major, x);
    if (x.IsUnique)
        return !x.IsConstraint && !Trim(x.IndexName).empty() ? IndexCreateSQL(major, x) : KeyConstraintCreateSQL(major, x);
    return IndexCreateSQL(major, x);
}

std::string CheckCreateSQL(std::string_view name, std::string_view owner, std::string_view table,
                           std::string_view condition, bool notForReplication, bool withCheck, bool disabled) {
    // WITH NOCHECK adds the constraint without testing the rows already in the table.
    std::string clause = withCheck ? "" : "WITH NOCHECK ";
    clause += "ADD ";
    if (!name.empty())
        clause += "CONSTRAINT " + BracketIdent(name) + " ";
    clause += std::string("CHECK") + (notForReplication ? " NOT FOR REPLICATION" : "") + " (" + std::string(condition) +
              ")";
    std::string frame = "ALTER TABLE " + BracketIdent(owner) + "." + BracketIdent(table) + "\r\n";
    std::string r = frame + clause + "\r\nGO";
    // Adding a constraint leaves it enabled, so switching it off takes a second batch. That
    // statement addresses it by name, so a disabled check needs one.
    if (disabled)
        r += "\r\n\r\n" + frame + "NOCHECK CONSTRAINT " + BracketIdent(name) + "\r\nGO";
    return r;
}

// Leaves out ALTER TABLE and ADD, which ForeignKeyCreateSQL puts around it. Without RefColumns the
// reference goes to the primary key of the other table.
std::string ForeignKeyClause(const TMSForeignKeyDef& fk) {
    std::string r;
    if (!fk.Name.empty())
        r += "CONSTRAINT " + BracketIdent(fk.Name) + " ";
    std::string ref = fk.RefOwner.empty() ? BracketIdent(fk.RefTable) : BracketIdent(fk.RefOwner) + "." + BracketIdent(fk.RefTable);
    std::string refColumns = fk.RefColumns.empty() ? std::string() : "(" + fk.RefColumns + ")";
    std::string actions;
    if (fk.WithActions)
        actions = "\r\n    ON UPDATE " + ReferentialActionText(fk.UpdateAction) + "\r\n    ON DELETE " +
                  ReferentialActionText(fk.DeleteAction);
    if (fk.NotForReplication)
        actions += "\r\n    NOT FOR REPLICATION";
    return r + "FOREIGN KEY (" + fk.Columns + ") \r\n    REFERENCES " + ref + " " + refColumns + " " + actions;
}

std::string ForeignKeyCreateSQL(const TMSForeignKeyDef& fk) {
    std::string frame = "ALTER TABLE " + QualifiedName(fk.Table, fk.Owner, false) + "\r\n";
    std::string r = frame + "    " + (fk.WithCheck ? "" : "WITH NOCHECK ") + "ADD " + ForeignKeyClause(fk) + "\r\nGO";
    // WithCheck and Disabled are independent: the first concerns existing rows while adding, the
    // second turns the key off afterwards.
    if (fk.Disabled)
        r += "\r\n\r\n" + frame + "NOCHECK CONSTRAINT " + BracketIdent(fk.Name) + "\r\nGO";
    return r;
}

std::string TriggerClauseText(int major, const TMSTriggerDef& t) {
    std::string r = t.Encrypted ? "WITH ENCRYPTION" : "";
    if (SupportsExecuteAs(major))
        r += (r.empty() ? "WITH " : ", ") + std::string("EXECUTE AS ") + ExecuteAsText(t.ExecContext, t.ExecUser);
    // The clause is a continuation when encryption came first: WITH ENCRYPTION, EXECUTE AS OWNER.
    // The line break is added only if there is such a clause.
    if (!r.empty())
        r += "\r\n";
    r += std::string(t.InsteadOf ? "INSTEAD OF" : "FOR") + " " + TriggerEventsText(t.Events);
    if (t.WithAppend)
        r += "\r\nWITH APPEND";
    if (t.NotForReplication)
        r += "\r\nNOT FOR REPLICATION";
    return r;
}

// Trigger and table share t.Owner, as a DML trigger lives in the schema of its table. For a CLR
// trigger, Body names the assembly method and follows EXTERNAL NAME.
std::string TriggerCreateSQL(int major, const TMSTriggerDef& t) {
    std::string body = (t.IsClr && SupportsClrModules(major) ? "EXTERNAL NAME " : "") + t.Body;
    std::string r = t.Prefix + "CREATE TRIGGER " + BracketIdent(t.Owner) + "." + BracketIdent(t.Name) + " ON " + BracketIdent(t.Owner) +
                    "." + BracketIdent(t.Table) + "\r\n" + TriggerClauseText(major, t) + "\r\nAS\r\n" + body + "\r\nGO";
    // CREATE TRIGGER takes the rest of its batch as the body, so the DISABLE statement has to
    // follow behind GO.
    if (t.Disabled)
        r += "\r\n\r\nALTER TABLE " + BracketIdent(t.Owner) + "." + BracketIdent(t.Table) + "\r\nDISABLE TRIGGER " + BracketIdent(t.Name) +
             "\r\nGO";
    return r;
}

// ---- Permissions and principals ----

namespace {
// The position in this table is the permission's number and its bit in TMSPermissions.
// kPermissionCodes must keep the same order.
const char* const kPermissionTexts[] = {"SELECT", "INSERT", "DELETE", "REFERENCES", "UPDATE", "EXECUTE", "CONTROL",
                                        "TAKE OWNERSHIP", "ALTER", "VIEW DEFINITION", "RECEIVE", "IMPERSONATE",
                                        "CONNECT", "SEND"};
const char* const kPermissionCodes[] = {"SL", "IN", "DL", "RF", "UP", "EX", "CL",
                                        "TO", "AL", "VW", "RC", "IM", "CO", "SN"};
// Indexed by the numbers SecurableKindByClass returns; entry 0 is the empty text for an unknown
// kind.
const char* const kSecurableTexts[] = {"",         "APPLICATION ROLE", "ASSEMBLY", "ASYMMETRIC KEY", "CERTIFICATE",
                                       "CONTRACT", "DATABASE", "ENDPOINT", "FULLTEXT CATALOG", "LOGIN",
                                       "MESSAGE TYPE", "OBJECT", "REMOTE SERVICE BINDING", "ROLE", "ROUTE", "SCHEMA",
                                       "SERVER", "SERVICE", "SYMMETRIC KEY", "TYPE", "USER", "XML SCHEMA COLLECTION"};
}  // namespace

// Bit k selects text k, so the set 17 (bits 0 and 4) gives SELECT, UPDATE.
std::string PermissionListText(TMSPermissions set) {
    std::string r;
    for (int k = 0; k < 14; ++k)
        if (set & (1u << k))
            r += (r.empty() ? "" : ", ") + std::string(kPermissionTexts[k]);
    return r;
}

// Returns positions in kPermissionTexts: 197 gives 4, which is UPDATE. Unlisted actions give
// kNoPermission, which must be tested before shifting a bit by the result.
int ObjectPermissionByAction(int action) {
    switch (action) {
    case 193: return 0;
    case 195: return 1;
    case 196: return 2;
    case 26: return 3;
    case 197: return 4;
    case 224: return 5;
    default: return kNoPermission;
    }
}

int PermissionKindByCode(std::string_view code) {
    for (int k = 0; k < 14; ++k)
        if (SameText(code, kPermissionCodes[k]))
            return k;
    return kNoPermission;
}

// These numbers are positions in codes and form a series of their own: 198 gives 5 here, which has
// nothing to do with entry 5 of kPermissionTexts.
int StatementPermissionByAction(int action) {
    static const int codes[] = {203, 233, 178, 222, 236, 198, 207, 228, 235};
    for (int k = 0; k < 9; ++k)
        if (codes[k] == action)
            return k;
    return kNoPermission;
}

// Uses the same state numbers as GrantStateByLetter, so 204 and W both give 3, 205 and G give 2,
// and 206 and D give 1. An unknown code gives 0.
int GrantStateByCode(int protectType) {
    switch (protectType) {
    case 204: return 3;
    case 205: return 2;
    case 206: return 1;
    default: return 0;
    }
}

// Here 0 is the answer for R, so an unknown letter gets -1 to stay distinct from it.
int GrantStateByLetter(std::string_view state) {
    if (SameText(state, "D")) return 1;
    if (SameText(state, "G")) return 2;
    if (SameText(state, "R")) return 0;
    if (SameText(state, "W")) return 3;
    return -1;
}

// The comparison is exact, so the letter must come in upper case and without padding blanks.
// Everything not listed counts as msutSSUser.
TMSUserType PrincipalKindByType(std::string_view t) {
    if (t == "U") return msutNTUser;
    if (t == "G") return msutNTGroup;
    if (t == "R") return msutSqlRole;
    if (t == "A") return msutAppRole;
    if (t == "C") return msutCertificate;
    if (t == "K") return msutAssymKey;
    return msutSSUser;
}

std::string SecurableKindText(int kind) { return kind >= 1 && kind <= 21 ? kSecurableTexts[kind] : ""; }

// Class 4 gives 22, which lies beyond kSecurableTexts, so SecurableKindText returns empty text for
// it. Unlisted classes give 0, which has no text either.
int SecurableKindByClass(int c) {
    switch (c) {
    case 0: return 6;
    case 1: return 11;
    case 3: return 15;
    case 4: return 22;
    case 5: return 2;
    case 6: return 19;
    case 10: return 21;
    case 15: return 10;
    case 16: return 5;
    case 17: return 17;
    case 18: return 12;
    case 19: return 14;
    case 23: return 8;
    case 24: return 18;
    case 25: return 4;
    case 26: return 3;
    default: return 0;
    }
}
