/*
 * Turns the text of column types and of a CREATE TABLE statement into column definitions, and
 * definitions back into type names. A statement is read left to right by one cursor: the table
 * name, then a name and a raw type text per column, each type text going through the same parser
 * that serves single types. Input that doesn't fit the grammar, the known type names or the size
 * limits ends in an EJetError. The functions at the end answer storage questions about a type: its
 * width in bytes, and whether it is variable or a long value.
 */
#include "platform/jet/JetTypes.h"

#include "platform/sys/SysUtils.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace jet {

namespace {

// Splits "name(a, b)" into the lower-cased name and its numeric arguments.
bool SplitType(std::string_view text, std::string& base, std::vector<int>& args) {
    // A text without a parenthesis leaves args empty, which callers read as "no size given".
    // "Decimal(10, 2)" gives "decimal" with 10 and 2.
    std::string t = Trim(text);
    size_t open = t.find('(');
    if (open == std::string::npos) {
        base = LowerCase(t);
        return !base.empty();
    }
    // With the closing parenthesis known to be last, the length computed for inner below can't go
    // under zero; "text()" gives an empty inner text, which the loop rejects.
    if (t.back() != ')') return false;
    base = LowerCase(Trim(std::string_view(t).substr(0, open)));
    std::string inner = t.substr(open + 1, t.size() - open - 2);
    size_t pos = 0;
    while (true) {
        size_t comma = inner.find(',', pos);
        std::string part = Trim(std::string_view(inner).substr(
            pos, comma == std::string::npos ? std::string::npos : comma - pos));
        // At most six digits, so std::stoi can't overflow. The digit check also rules out signs,
        // so arguments are never negative and later checks need no lower bound for the scale.
        if (part.empty() || part.size() > 6) return false;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        args.push_back(std::stoi(part));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return !base.empty();
}

}  // namespace

// Maps one type text to a column definition. The branches with arguments come first; every other
// name shares the final branch, which refuses arguments before it looks at the name, so an unknown
// type with a size is reported as taking no size. Anything after the type, such as "long not
// null", becomes part of the name and is refused.
TJetColumnDef ParseJetType(std::string_view name, std::string_view typeText) {
    std::string base;
    std::vector<int> args;
    // Builds the exception and leaves the throw to the caller, so that each failing branch visibly
    // ends there.
    auto fail = [&](const std::string& why) {
        return EJetError("The column type '" + std::string(typeText) + "' of the column '" +
                         std::string(name) + "' " + why);
    };
    if (!SplitType(typeText, base, args)) throw fail("is not a Jet type.");

    TJetColumnDef c;
    c.Name = std::string(name);
    auto noArgs = [&] {
        if (!args.empty()) throw fail("takes no size.");
    };
    if (base == "char" || base == "varchar" || base == "text" || base == "nchar" ||
        base == "nvarchar" || base == "character" || base == "string") {
        if (args.size() > 1) throw fail("takes one size.");
        c.Type = TJetColumnType::Text;
        // A missing size means the largest one allowed, so plain "text" is a full-width Text
        // column and not a Memo.
        c.Size = args.empty() ? kMaxTextSize : args[0];
        if (c.Size < 1 || c.Size > kMaxTextSize)
            throw fail("needs a size from 1 to " + std::to_string(kMaxTextSize) + ".");
    } else if (base == "binary" || base == "varbinary") {
        if (args.size() > 1) throw fail("takes one size.");
        c.Type = TJetColumnType::Binary;
        c.Size = args.empty() ? kMaxBinarySize : args[0];
        if (c.Size < 1 || c.Size > kMaxBinarySize)
            throw fail("needs a size from 1 to " + std::to_string(kMaxBinarySize) + ".");
    } else if (base == "decimal" || base == "numeric" || base == "dec") {
        if (args.size() > 2) throw fail("takes a precision and a scale.");
        c.Type = TJetColumnType::Decimal;
        // Without arguments this is decimal(18,0); with one, the scale is 0. "decimal(2,5)" fails
        // because the scale exceeds the precision.
        c.Precision = args.empty() ? 18 : args[0];
        c.Scale = args.size() > 1 ? args[1] : 0;
        if (c.Precision < 1 || c.Precision > kMaxDecimalPrecision || c.Scale > c.Precision)
            throw fail("needs a precision from 1 to 28 and a scale not above it.");
    } else {
        noArgs();
        // The SQL names don't match the enum names: "integer" and "int" give the four-byte Long,
        // while "smallint" gives the two-byte Integer. Likewise "float" is a Double and "real" a
        // Single.
        if (base == "memo" || base == "longtext" || base == "longchar" || base == "note" ||
            base == "ntext")
            c.Type = TJetColumnType::Memo;
        else if (base == "byte" || base == "tinyint")
            c.Type = TJetColumnType::Byte;
        else if (base == "smallint" || base == "short" || base == "integer2")
            c.Type = TJetColumnType::Integer;
        else if (base == "integer" || base == "int" || base == "long" || base == "integer4")
            c.Type = TJetColumnType::Long;
        else if (base == "counter" || base == "autoincrement") {
            // A counter is no type of its own but a Long with a flag, which JetTypeName checks to
            // get "counter" back.
            c.Type = TJetColumnType::Long;
            c.AutoIncrement = true;
        } else if (base == "single" || base == "real" || base == "float4" || base == "ieeesingle")
            c.Type = TJetColumnType::Single;
        else if (base == "double" || base == "float" || base == "float8" || base == "number" ||
                 base == "ieeedouble")
            c.Type = TJetColumnType::Double;
        else if (base == "currency" || base == "money")
            c.Type = TJetColumnType::Currency;
        else if (base == "datetime" || base == "date" || base == "time" || base == "timestamp")
            c.Type = TJetColumnType::DateTime;
        else if (base == "bit" || base == "logical" || base == "logical1" || base == "yesno" ||
                 base == "boolean")
            c.Type = TJetColumnType::Boolean;
        else if (base == "image" || base == "longbinary" || base == "general" ||
                 base == "oleobject")
            c.Type = TJetColumnType::LongBinary;
        else if (base == "guid" || base == "uniqueidentifier")
            c.Type = TJetColumnType::Guid;
        else
            throw fail("is not a Jet type.");
    }
    return c;
}

namespace {

// A cursor over the statement. The Take methods move past a token only when it matches, so a
// caller can test for one and go on to another. It holds a view, so the statement text must
// outlive it.
class TStatementReader {
public:
    explicit TStatementReader(std::string_view sql) : sql_(sql) {}

    void SkipBlanks() {
        while (pos_ < sql_.size() && std::isspace(static_cast<unsigned char>(sql_[pos_]))) ++pos_;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ >= sql_.size();
    }
    bool Take(char c) {
        SkipBlanks();
        if (pos_ < sql_.size() && sql_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool TakeWord(const char* word) {
        SkipBlanks();
        size_t n = std::strlen(word);
        // SkipBlanks never moves pos_ past the end, so this subtraction can't wrap.
        if (sql_.size() - pos_ < n) return false;
        if (!SameText(std::string_view(sql_).substr(pos_, n), word)) return false;
        // The word must end here; otherwise "tables" would be taken as "table" with an "s" left
        // over.
        if (pos_ + n < sql_.size() && (std::isalnum(static_cast<unsigned char>(sql_[pos_ + n])) ||
                                       sql_[pos_ + n] == '_'))
            return false;
        pos_ += n;
        return true;
    }
    // [name] or a bare word.
    std::string Name() {
        SkipBlanks();
        if (Take('[')) {
            // The name runs to the first closing bracket, with blanks and punctuation kept as
            // written; there is no escape for a bracket inside it.
            size_t close = sql_.find(']', pos_);
            if (close == std::string_view::npos) Fail("a name has no closing bracket");
            std::string name(sql_.substr(pos_, close - pos_));
            pos_ = close + 1;
            return name;
        }
        // Bytes from 0x80 up count as letters, so UTF-8 names work without brackets.
        size_t start = pos_;
        while (pos_ < sql_.size() && (std::isalnum(static_cast<unsigned char>(sql_[pos_])) ||
                                      sql_[pos_] == '_' || static_cast<unsigned char>(sql_[pos_]) >= 0x80))
            ++pos_;
        if (pos_ == start) Fail("a name is missing");
        return std::string(sql_.substr(start, pos_ - start));
    }
    // A type up to the comma or parenthesis that ends the column.
    std::string Type() {
        SkipBlanks();
        size_t start = pos_;
        // Depth keeps the comma inside "decimal(10,2)" from ending the column. A closing
        // parenthesis at depth 0 belongs to the column list; it and the ending comma stay unread
        // for ParseCreateTable to take.
        int depth = 0;
        while (pos_ < sql_.size()) {
            char c = sql_[pos_];
            if (c == '(') ++depth;
            else if (c == ')' && depth-- == 0) break;
            else if (c == ',' && depth == 0) break;
            ++pos_;
        }
        return std::string(sql_.substr(start, pos_ - start));
    }
    [[noreturn]] void Fail(const std::string& why) const {
        throw EJetError("The statement is not a CREATE TABLE statement that Jet reads: " + why + ".");
    }

private:
    std::string_view sql_;
    size_t pos_ = 0;
};

}  // namespace

TJetCreateTable ParseCreateTable(std::string_view sql) {
    TStatementReader r(sql);
    if (!r.TakeWord("create") || !r.TakeWord("table")) r.Fail("it does not start with CREATE TABLE");
    TJetCreateTable result;
    result.TableName = r.Name();
    if (!r.Take('(')) r.Fail("the column list is missing");
    do {
        // Read in a statement of its own because Name and Type both move the cursor, and C++
        // doesn't fix the order in which call arguments are evaluated.
        std::string name = r.Name();
        result.Columns.push_back(ParseJetType(name, r.Type()));
    } while (r.Take(','));
    if (!r.Take(')')) r.Fail("the column list is not closed");
    // Only blanks may follow the list, so even a closing semicolon is refused.
    if (!r.AtEnd()) r.Fail("text follows the column list");
    return result;
}

// Each name returned by the switch is one that ParseJetType accepts, so a parsed column survives
// the trip to text and back. A new type needs an entry in both.
std::string JetTypeName(const TJetColumnDef& c) {
    switch (c.Type) {
        case TJetColumnType::Boolean: return "bit";
        case TJetColumnType::Byte: return "byte";
        case TJetColumnType::Integer: return "smallint";
        case TJetColumnType::Long: return c.AutoIncrement ? "counter" : "long";
        case TJetColumnType::Currency: return "currency";
        case TJetColumnType::Single: return "single";
        case TJetColumnType::Double: return "double";
        case TJetColumnType::DateTime: return "datetime";
        case TJetColumnType::Binary: return "binary(" + std::to_string(c.Size) + ")";
        case TJetColumnType::Text: return "text(" + std::to_string(c.Size) + ")";
        case TJetColumnType::LongBinary: return "longbinary";
        case TJetColumnType::Memo: return "memo";
        case TJetColumnType::Guid: return "guid";
        case TJetColumnType::Decimal:
            return "decimal(" + std::to_string(c.Precision) + "," + std::to_string(c.Scale) + ")";
    }
    return "?";
}

// Zero covers two cases: the variable-length types, and Boolean, whose value sits in the row's
// null mask. Use IsVariableLength to tell them apart.
int FixedLength(TJetColumnType type) {
    switch (type) {
        case TJetColumnType::Byte: return 1;
        case TJetColumnType::Integer: return 2;
        case TJetColumnType::Long: return 4;
        case TJetColumnType::Single: return 4;
        case TJetColumnType::Currency:
        case TJetColumnType::Double:
        case TJetColumnType::DateTime: return 8;
        case TJetColumnType::Guid: return 16;
        case TJetColumnType::Decimal: return 17;
        default: return 0;
    }
}

bool IsVariableLength(TJetColumnType type) {
    return type == TJetColumnType::Text || type == TJetColumnType::Binary ||
           type == TJetColumnType::Memo || type == TJetColumnType::LongBinary;
}

// Long values are a subset of the variable-length types, so a Memo answers true to both questions.
bool IsLongValue(TJetColumnType type) {
    return type == TJetColumnType::Memo || type == TJetColumnType::LongBinary;
}

}  // namespace jet
