#include "xls/XLSFormula.h"

#include "platform/sys/Utf8.h"
#include "xls/ByteOrder.h"
#include "xls/XLSError.h"
#include "xls/XLSUtils.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace xls {

namespace {

std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return out;
}

std::string Trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && uint8_t(s[a]) <= ' ') ++a;
    while (b > a && uint8_t(s[b - 1]) <= ' ') --b;
    return std::string(s.substr(a, b - a));
}

const TXLSFunctionRec* FunctionByName(std::string_view upper)
{
    for (const TXLSFunctionRec& f : FormulaFunctions())
        if (upper == f.Name) return &f;
    return nullptr;
}

const TXLSFunctionRec* FunctionByIndex(int index)
{
    for (const TXLSFunctionRec& f : FormulaFunctions())
        if (f.FunctionIndex == index) return &f;
    return nullptr;
}

// A plain decimal number: digits with an optional "." and exponent.
bool ParseNumber(std::string_view t, double& value)
{
    size_t i = 0, digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp;
        if (exp == 0) return false;
    }
    if (i != t.size()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    return r.ec == std::errc() && std::isfinite(value);
}

// "Sheet!Rest" or "'She''et'!Rest": the unquoted sheet name and the rest.
bool SplitSheetRef(std::string_view text, std::string& sheet, std::string_view& rest)
{
    if (!text.empty() && text[0] == '\'') {
        std::string name;
        size_t i = 1;
        for (;; ++i) {
            if (i >= text.size()) return false;
            if (text[i] == '\'') {
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    name += '\'';
                    ++i;
                    continue;
                }
                break;
            }
            name += text[i];
        }
        if (i + 1 >= text.size() || text[i + 1] != '!' || name.empty()) return false;
        sheet = std::move(name);
        rest = text.substr(i + 2);
        return true;
    }
    const size_t bang = text.find('!');
    if (bang == std::string_view::npos || bang == 0) return false;
    sheet = std::string(text.substr(0, bang));
    rest = text.substr(bang + 1);
    return true;
}

std::string QuotedSheet(const std::string& name)
{
    std::string out = "'";
    for (char c : name) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// ---- compiler tokens ----

enum TKind : uint8_t { tkOperator, tkFunction, tkOperand, tkSeparator };
enum TOperand : uint8_t { opNumber = 1, opCell, opRange, opString, opSheetCell, opSheetRange, opBoolean };

struct TToken {
    TKind Kind = tkOperand;
    uint8_t OperandKind = 0;
    std::string Text;
    int Priority = 0;
    int ArgCount = 0;
    int ParenDepth = 0;
    bool HasArguments = false;
    std::string Bytes;  // operands: their encoded token
};

const char* const kOperators[] = {"(", ")", "+", "-", "*", "/", "<", "<=", "=", ">=", ">", "<>", ";"};

bool IsOperator(std::string_view t)
{
    for (const char* op : kOperators)
        if (t == op) return true;
    return false;
}

int PriorityOf(std::string_view op)
{
    if (op == "(") return 20;
    if (op == ")") return 30;
    if (op == "+" || op == "-") return 40;
    if (op == "*" || op == "/") return 50;
    return 35;
}

uint8_t OperatorByte(std::string_view op)
{
    static const std::pair<const char*, uint8_t> kBytes[] = {{"+", 0x03}, {"-", 0x04}, {"*", 0x05}, {"/", 0x06},
                                                              {"<", 0x09}, {"<=", 0x0A}, {"=", 0x0B}, {">=", 0x0C},
                                                              {">", 0x0D}, {"<>", 0x0E}};
    for (const auto& [text, byte] : kBytes)
        if (op == text) return byte;
    return 0x15;
}

uint8_t RefFlags(uint8_t absFlags) { return uint8_t(((absFlags & 1) ? 0 : 0x40) | ((absFlags & 2) ? 0 : 0x80)); }

void EncodeArea(std::string& out, const TRangeRect3D& a)
{
    PutWord(out, a.FirstRow);
    PutWord(out, a.LastRow);
    out += char(a.FirstCol);
    out += char(RefFlags(a.Flags & 3));
    out += char(a.LastCol);
    out += char(RefFlags(uint8_t(a.Flags >> 2) & 3));
}

// Splits Text into tokens: operators, and the runs between them. Double
// quotes hold strings ("" inside is a quote), apostrophes sheet names.
std::vector<std::string> SplitFormula(std::string_view text)
{
    std::vector<std::string> out;
    std::string current;
    auto end = [&] {
        std::string t = Trim(current);
        if (!t.empty()) out.push_back(std::move(t));
        current.clear();
    };
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            current += c;
            if (c == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote) {
                    current += quote;
                    ++i;
                } else {
                    quote = 0;
                    if (c == '"') end();
                }
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            current += c;
            continue;
        }
        if (std::strchr("()+-*/<>=;", c)) {
            // An exponent's sign belongs to its number (1E-05).
            if ((c == '+' || c == '-') && current.size() >= 2 && (current.back() == 'E' || current.back() == 'e')) {
                double ignored;
                if (ParseNumber(Trim(current) + "0", ignored)) {
                    current += c;
                    continue;
                }
            }
            end();
            std::string op(1, c);
            if (i + 1 < text.size()) {
                const std::string two = op + text[i + 1];
                if (two == "<=" || two == ">=" || two == "<>") {
                    op = two;
                    ++i;
                }
            }
            out.push_back(op);
            continue;
        }
        current += c;
    }
    if (quote) throw EXLSError(xlsErrInvalidFormula);
    end();
    return out;
}

}  // namespace

const std::vector<TXLSFunctionRec>& FormulaFunctions()
{
    static const std::vector<TXLSFunctionRec> kFunctions = {
        {"IF", 1, 3},          {"ISERROR", 3, 1},     {"AND", 36, -1},       {"OR", 37, -1},
        {"NOT", 38, 1},        {"COUNT", 0, 1},       {"SUM", 4, -1},        {"AVERAGE", 5, -1},
        {"MIN", 6, -1},        {"MAX", 7, -1},        {"ROW", 8, -1},        {"COLUMN", 9, -1},
        {"NPV", 11, -1},       {"STDEV", 12, -1},     {"SUMPRODUCT", 228, -1}, {"SUMSQ", 321, -1},
        {"SUMX2MY2", 304, 2},  {"SUMX2PY2", 305, 2},  {"SUMXMY2", 303, 2},   {"SUMIF", 345, -1},
        {"SIN", 15, 1},        {"COS", 16, 1},        {"TAN", 17, 1},        {"ATAN", 18, 1},
        {"SQRT", 20, 1},       {"EXP", 21, 1},        {"LN", 22, 1},         {"LOG10", 23, 1},
        {"ABS", 24, 1},        {"INT", 25, 1},        {"SIGN", 26, 1},       {"ROUND", 27, 2},
        {"REPT", 30, 2},       {"MID", 31, 3},        {"LEN", 32, 1},        {"VALUE", 33, 1},
        {"MOD", 39, 2},        {"DSUM", 41, 3},       {"VAR", 46, -1},       {"DATE", 65, 3},
        {"TIME", 66, 3},       {"DAY", 67, 1},        {"MONTH", 68, 1},      {"YEAR", 69, 1},
        {"WEEKDAY", 70, 1},    {"HOUR", 71, 1},       {"MINUTE", 72, 1},     {"SECOND", 73, 1},
        {"NOW", 74, 0},        {"HLOOKUP", 101, 4},   {"VLOOKUP", 102, 4},   {"LOWER", 112, 1},
        {"UPPER", 113, 1},     {"PROPER", 114, 1},    {"LEFT", 115, 2},      {"RIGHT", 116, 2},
        {"TRIM", 118, 1},      {"REPLACE", 119, 4},   {"SUBSTITUTE", 120, 4}, {"COUNTA", 169, -1},
        {"TRUNC", 197, 1},     {"ROUNDUP", 212, 2},   {"ROUNDDOWN", 213, 2}, {"TODAY", 221, 0},
        {"FLOOR", 285, 2},     {"CEILING", 288, 2},   {"CONCATENATE", 336, -1}, {"SUBTOTAL", 344, 2},
        {"COUNTBLANK", 347, 1},
    };
    return kFunctions;
}

std::string FormulaNumberText(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, r.ptr);
    const size_t e = text.find('e');
    if (e != std::string::npos) text[e] = 'E';
    return text;
}

// ---------------------------------------------------------------- compiler

TXLSFormulaParser::TXLSFormulaParser(std::vector<std::string> sheetNames) : sheetNames_(std::move(sheetNames)) {}

std::string TXLSFormulaParser::Compile(std::string_view source) const
{
    if (IsRawFormulaText(source)) return CompileRawFormula(source, sheetNames_);
    std::string text = Trim(source);
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    if (text.empty()) return {};

    auto sheetIndex = [&](const std::string& name) {
        const std::string upper = Upper(name);
        for (size_t i = 0; i < sheetNames_.size(); ++i)
            if (Upper(sheetNames_[i]) == upper) return int(i);
        throw EXLSError(xlsErrInvalidFormula);
    };
    auto classify = [&](const std::string& t) {
        auto token = std::make_unique<TToken>();
        token->Text = t;
        if (t == ";") {
            token->Kind = tkSeparator;
            return token;
        }
        if (IsOperator(t)) {
            token->Kind = tkOperator;
            token->Priority = PriorityOf(t);
            return token;
        }
        token->Kind = tkOperand;
        std::string& b = token->Bytes;
        double number;
        uint16_t row;
        uint8_t col, flags;
        TRangeRect3D area;
        std::string sheet;
        std::string_view rest;
        if (ParseNumber(t, number)) {
            token->OperandKind = opNumber;
            b += char(0x1F);
            PutDouble(b, number);
        } else if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
            token->OperandKind = opString;
            std::string inner;
            for (size_t i = 1; i + 1 < t.size(); ++i) {
                inner += t[i];
                if (t[i] == '"' && i + 2 < t.size() && t[i + 1] == '"') ++i;
            }
            const std::u16string units = Utf8ToUtf16(inner);
            if (units.size() > 255) throw EXLSError(xlsErrFormulaStringLength);
            b += char(0x17);
            b += char(units.size());
            b += char(0x01);
            for (char16_t u : units) PutWord(b, uint16_t(u));
        } else if (Upper(t) == "TRUE" || Upper(t) == "FALSE") {
            token->OperandKind = opBoolean;
            b += char(0x1D);
            b += char(Upper(t) == "TRUE" ? 1 : 0);
        } else if (ParseCellRef(t, row, col, flags)) {
            token->OperandKind = opCell;
            b += char(0x44);
            PutWord(b, row);
            b += char(col);
            b += char(RefFlags(flags));
        } else if (ParseAreaRef(t, area)) {
            token->OperandKind = opRange;
            if (area.FirstRow == area.LastRow && area.FirstCol == area.LastCol && (area.Flags & 3) == (area.Flags >> 2)) {
                b += char(0x44);
                PutWord(b, area.FirstRow);
                b += char(area.FirstCol);
                b += char(RefFlags(area.Flags & 3));
            } else {
                b += char(0x25);
                EncodeArea(b, area);
            }
        } else if (SplitSheetRef(t, sheet, rest)) {
            const int index = sheetIndex(sheet);
            if (ParseCellRef(rest, row, col, flags)) {
                token->OperandKind = opSheetCell;
                b += char(0x5A);
                PutWord(b, uint16_t(index));
                PutWord(b, row);
                b += char(col);
                b += char(RefFlags(flags));
            } else if (ParseAreaRef(rest, area)) {
                token->OperandKind = opSheetRange;
                b += char(0x3B);
                PutWord(b, uint16_t(index));
                EncodeArea(b, area);
            } else {
                throw EXLSError(xlsErrInvalidFormula);
            }
        } else if (const TXLSFunctionRec* f = FunctionByName(Upper(t))) {
            token->Kind = tkFunction;
            token->Bytes = std::string(1, char(0x42));
            token->Bytes += '\0';
            PutWord(token->Bytes, uint16_t(f->FunctionIndex));
        } else {
            throw EXLSError(xlsErrInvalidFormula);
        }
        return token;
    };

    std::vector<std::unique_ptr<TToken>> all;
    std::vector<TToken*> output, operators, functions;
    for (const std::string& piece : SplitFormula(text)) {
        all.push_back(classify(piece));
        TToken* token = all.back().get();
        switch (token->Kind) {
        case tkOperator:
            if (token->Text == "(") {
                operators.push_back(token);
                if (!functions.empty()) ++functions.back()->ParenDepth;
            } else if (token->Text == ")") {
                while (!operators.empty() && operators.back()->Text != "(") {
                    output.push_back(operators.back());
                    operators.pop_back();
                }
                if (!operators.empty()) operators.pop_back();
                if (functions.empty() || --functions.back()->ParenDepth > 0) {
                    output.push_back(token);
                } else {
                    output.push_back(functions.back());
                    functions.pop_back();
                }
            } else {
                while (!operators.empty() && operators.back()->Text != "(" &&
                       operators.back()->Priority >= token->Priority) {
                    output.push_back(operators.back());
                    operators.pop_back();
                }
                operators.push_back(token);
            }
            break;
        case tkFunction:
            if (!functions.empty()) functions.back()->HasArguments = true;
            functions.push_back(token);
            break;
        case tkOperand:
            output.push_back(token);
            if (!functions.empty()) functions.back()->HasArguments = true;
            break;
        case tkSeparator:
            if (!functions.empty()) ++functions.back()->ArgCount;
            while (!operators.empty() && operators.back()->Text != "(") {
                output.push_back(operators.back());
                operators.pop_back();
            }
            break;
        }
    }
    while (!operators.empty()) {
        output.push_back(operators.back());
        operators.pop_back();
    }
    while (!functions.empty()) {
        output.push_back(functions.back());
        functions.pop_back();
    }

    std::string tokens;
    for (TToken* t : output) {
        if (t->Kind == tkOperator) {
            tokens += char(OperatorByte(t->Text));
        } else if (t->Kind == tkFunction) {
            std::string b = t->Bytes;
            b[1] = char(t->HasArguments ? t->ArgCount + 1 : 0);
            tokens += b;
        } else {
            tokens += t->Bytes;
        }
    }
    return tokens;
}

// ---------------------------------------------------------------- shared formulas

void TXLSSharedFormulas::Add(int sheetIndex, std::string_view body)
{
    if (body.size() < 10) return;
    TItem item{sheetIndex, WordAt(body, 0), WordAt(body, 2), uint8_t(body[4]), uint8_t(body[5]), {}};
    const size_t length = WordAt(body, 8);
    item.Tokens = std::string(body.substr(10, std::min(length, body.size() - 10)));
    items_.push_back(std::move(item));
}

std::string TXLSSharedFormulas::Find(int sheetIndex, int row, int col) const
{
    for (const TItem& i : items_)
        if (i.SheetIndex == sheetIndex && row >= i.FirstRow && row <= i.LastRow && col >= i.FirstCol &&
            col <= i.LastCol)
            return i.Tokens;
    return {};
}

// ---------------------------------------------------------------- decoder

namespace {

// The size of a token's data after its id; 0 for an id of unknown size.
// Attribute tokens are measured from their bytes.
size_t TokenDataSize(std::string_view tokens, size_t at, bool& known)
{
    known = true;
    const uint8_t id = uint8_t(tokens[at]);
    const uint8_t base = id >= 0x20 ? uint8_t((id & 0x1F) | 0x20) : id;
    switch (base) {
    case 0x01: case 0x02: return 4;
    case 0x17:
        if (at + 2 >= tokens.size()) break;
        return 2 + size_t(uint8_t(tokens[at + 1])) * ((tokens[at + 2] & 1) ? 2 : 1);
    case 0x19:
        if (at + 3 >= tokens.size()) break;
        if (tokens[at + 1] & 0x04) return 3 + 2 * (size_t(WordAt(tokens, at + 2)) + 1);
        return 3;
    case 0x1C: case 0x1D: return 1;
    case 0x1E: return 2;
    case 0x1F: return 8;
    case 0x20: return 7;
    case 0x21: return 2;
    case 0x22: return 3;
    case 0x23: return 4;
    case 0x24: return 4;
    case 0x25: return 8;
    case 0x26: case 0x27: case 0x28: return 6;
    case 0x29: return 2;
    case 0x2A: return 4;
    case 0x2B: return 8;
    case 0x2C: return 4;
    case 0x2D: return 8;
    case 0x39: return 6;
    case 0x3A: return 6;
    case 0x3B: return 10;
    case 0x3C: return 6;
    case 0x3D: return 10;
    default:
        if (id >= 0x03 && id <= 0x16) return 0;
        break;
    }
    known = false;
    return 0;
}

std::string CellText(int row, int col, uint8_t flags)
{
    std::string s;
    if (!(flags & 0x40)) s += '$';
    s += ColumnIndexToLetters(uint8_t(col));
    if (!(flags & 0x80)) s += '$';
    s += std::to_string(row + 1);
    return s;
}

}  // namespace

TPtgParser::TPtgParser(std::vector<std::string> sheetNames, std::vector<std::string> externSheets,
                       std::vector<bool> internalBooks)
    : sheetNames_(std::move(sheetNames)), externSheets_(std::move(externSheets)),
      internalBooks_(std::move(internalBooks))
{
}

std::string TPtgParser::SheetOf(uint16_t externIndex, bool& ok) const
{
    ok = false;
    if (externIndex >= externSheets_.size()) return {};
    const std::string& xti = externSheets_[externIndex];
    if (xti.size() < 6) return {};
    const uint16_t book = WordAt(xti, 0), first = WordAt(xti, 2), last = WordAt(xti, 4);
    if (!internalBooks_.empty() && (book >= internalBooks_.size() || !internalBooks_[book])) return {};
    if (first != last || first >= sheetNames_.size()) return {};
    ok = true;
    return sheetNames_[first];
}

int TPtgParser::Decode(int sheetIndex, int row, std::string_view tokens, uint8_t flags, int col)
{
    result_.clear();
    std::string shared;
    if (flags & 0x08) {
        shared = shared_.Find(sheetIndex, row, col);
        tokens = shared;
    }
    if (!DecodeTokens(tokens, row, col)) {
        result_.clear();
        return -1;
    }
    return 0;
}

bool TPtgParser::DecodeTokens(std::string_view t, int baseRow, int baseCol)
{
    std::vector<std::string> stack;
    auto pop = [&](std::string& out) {
        if (stack.empty()) return false;
        out = std::move(stack.back());
        stack.pop_back();
        return true;
    };
    auto function = [&](const TXLSFunctionRec& f, int count) {
        if (count < 0 || size_t(count) > stack.size()) return false;
        std::string args;
        const size_t start = stack.size() - size_t(count);
        for (size_t i = start; i < stack.size(); ++i) {
            if (i > start) args += ';';
            args += stack[i];
        }
        stack.resize(stack.size() - size_t(count));
        stack.push_back(std::string(f.Name) + "(" + args + ")");
        return true;
    };
    auto relRow = [&](uint16_t stored, uint8_t flags) { return (flags & 0x80) ? (baseRow + int16_t(stored)) & 0xFFFF : stored; };
    auto relCol = [&](uint8_t stored, uint8_t flags) { return (flags & 0x40) ? (baseCol + stored) & 0xFF : stored; };

    size_t at = 0;
    while (at < t.size()) {
        bool known;
        const size_t size = TokenDataSize(t, at, known);
        if (!known || at + 1 + size > t.size()) return false;
        const uint8_t id = uint8_t(t[at]);
        const std::string_view d = t.substr(at + 1, size);
        const uint8_t base = id >= 0x20 ? uint8_t((id & 0x1F) | 0x20) : id;
        at += 1 + size;
        static const char* const kOps[] = {nullptr, nullptr, nullptr, "+", "-", "*", "/", nullptr,
                                           nullptr, "<", "<=", "=", ">=", ">", "<>"};
        if (id >= 0x03 && id <= 0x0E) {
            if (!kOps[id]) return false;
            std::string right, left;
            if (!pop(right) || !pop(left)) return false;
            stack.push_back(left + kOps[id] + right);
            continue;
        }
        switch (base) {
        case 0x15: {
            std::string inner;
            if (!pop(inner)) return false;
            stack.push_back("(" + inner + ")");
            break;
        }
        case 0x17: {
            const size_t count = uint8_t(d[0]);
            std::string text;
            if (d[1] & 1) {
                std::u16string units;
                for (size_t i = 0; i < count; ++i) units += char16_t(WordAt(d, 2 + 2 * i));
                text = Utf16ToUtf8(units);
            } else {
                for (size_t i = 0; i < count; ++i) Utf8Append(text, char32_t(uint8_t(d[2 + i])));
            }
            std::string quoted = "\"";
            for (char c : text) {
                quoted += c;
                if (c == '"') quoted += '"';
            }
            stack.push_back(quoted + "\"");
            break;
        }
        case 0x19: {
            const uint8_t f = uint8_t(d[0]);
            if (f & (0x40 | 0x02 | 0x08 | 0x01)) break;  // space, if, skip, volatile
            if (f & 0x10) {
                if (!function(*FunctionByName("SUM"), 1)) return false;
                break;
            }
            return false;
        }
        case 0x1D:
            stack.push_back(d[0] == 1 ? "TRUE" : "FALSE");
            break;
        case 0x1E:
            stack.push_back(std::to_string(WordAt(d, 0)));
            break;
        case 0x1F: {
            const double v = DoubleAt(d, 0);
            if (!std::isfinite(v) || std::signbit(v)) return false;
            stack.push_back(FormulaNumberText(v));
            break;
        }
        case 0x21: {
            const TXLSFunctionRec* f = FunctionByIndex(WordAt(d, 0));
            if (!f || f->ArgCount < 0 || !function(*f, f->ArgCount)) return false;
            break;
        }
        case 0x22: {
            const TXLSFunctionRec* f = FunctionByIndex(WordAt(d, 1) & 0x7FFF);
            if (!f || (WordAt(d, 1) & 0x8000) || !function(*f, uint8_t(d[0]))) return false;
            break;
        }
        case 0x24:
            stack.push_back(CellText(WordAt(d, 0), uint8_t(d[2]), uint8_t(d[3])));
            break;
        case 0x25:
            stack.push_back(CellText(WordAt(d, 0), uint8_t(d[4]), uint8_t(d[5])) + ":" +
                            CellText(WordAt(d, 2), uint8_t(d[6]), uint8_t(d[7])));
            break;
        case 0x2C:
            stack.push_back(CellText(relRow(WordAt(d, 0), uint8_t(d[3])), relCol(uint8_t(d[2]), uint8_t(d[3])),
                                     uint8_t(d[3])));
            break;
        case 0x2D:
            stack.push_back(CellText(relRow(WordAt(d, 0), uint8_t(d[5])), relCol(uint8_t(d[4]), uint8_t(d[5])),
                                     uint8_t(d[5])) +
                            ":" +
                            CellText(relRow(WordAt(d, 2), uint8_t(d[7])), relCol(uint8_t(d[6]), uint8_t(d[7])),
                                     uint8_t(d[7])));
            break;
        case 0x3A: {
            bool ok;
            const std::string sheet = SheetOf(WordAt(d, 0), ok);
            if (!ok) return false;
            stack.push_back(QuotedSheet(sheet) + "!" + CellText(WordAt(d, 2), uint8_t(d[4]), uint8_t(d[5])));
            break;
        }
        case 0x3B: {
            bool ok;
            const std::string sheet = SheetOf(WordAt(d, 0), ok);
            if (!ok) return false;
            stack.push_back(QuotedSheet(sheet) + "!" + CellText(WordAt(d, 2), uint8_t(d[6]), uint8_t(d[7])) + ":" +
                            CellText(WordAt(d, 4), uint8_t(d[8]), uint8_t(d[9])));
            break;
        }
        default:
            return false;
        }
    }
    if (stack.size() != 1) return stack.empty() && t.empty();
    result_ = stack.back();
    return true;
}

// ---------------------------------------------------------------- raw formulas

namespace {

constexpr char kRawMark = '\x01';
constexpr char kRawSheet = '\x02';

const char kHex[] = "0123456789ABCDEF";

}  // namespace

bool IsRawFormulaText(std::string_view text) { return !text.empty() && text[0] == kRawMark; }

bool TPtgParser::RawFormula(int sheetIndex, int row, std::string_view source, uint8_t flags, int col,
                            std::string& text, std::string& reason) const
{
    std::string tokens(source);
    if (flags & 0x08) tokens = shared_.Find(sheetIndex, row, col);
    if (tokens.empty()) {
        reason = "its shared formula is missing";
        return false;
    }
    std::vector<std::string> sheets;
    auto sheetSlot = [&](const std::string& name) {
        for (size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i] == name) return uint16_t(i);
        sheets.push_back(name);
        return uint16_t(sheets.size() - 1);
    };
    size_t at = 0;
    while (at < tokens.size()) {
        bool known;
        const size_t size = TokenDataSize(tokens, at, known);
        if (!known || at + 1 + size > tokens.size()) {
            reason = "it holds a formula token the library does not know";
            return false;
        }
        const uint8_t id = uint8_t(tokens[at]);
        const uint8_t base = id >= 0x20 ? uint8_t((id & 0x1F) | 0x20) : id;
        char* d = tokens.data() + at + 1;
        switch (base) {
        case 0x01:
        case 0x02:
            reason = "it is an array or table formula";
            return false;
        case 0x18:
        case 0x20:
        case 0x26:
            reason = "it holds an array constant";
            return false;
        case 0x23:
        case 0x39:
            reason = "it refers to a defined name";
            return false;
        case 0x2C:
        case 0x2D: {
            // Relative to the cell: made absolute parts for a cell formula.
            auto fix = [&](size_t rowAt, size_t colAt) {
                const uint8_t f = uint8_t(d[colAt + 1]);
                if (f & 0x80) {
                    const uint16_t r = uint16_t((row + int16_t(WordAt(std::string_view(d, 8), rowAt))) & 0xFFFF);
                    d[rowAt] = char(r & 0xFF);
                    d[rowAt + 1] = char(r >> 8);
                }
                if (f & 0x40) d[colAt] = char((col + uint8_t(d[colAt])) & 0xFF);
            };
            if (base == 0x2C) {
                fix(0, 2);
            } else {
                fix(0, 4);
                fix(2, 6);
            }
            tokens[at] = char(id - 0x08);  // the absolute form of the same class
            break;
        }
        case 0x3A:
        case 0x3B:
        case 0x3C:
        case 0x3D: {
            bool ok;
            const std::string sheet = SheetOf(WordAt(std::string_view(d, 2), 0), ok);
            if (!ok) {
                reason = "it refers to another workbook, a deleted sheet or a range of sheets";
                return false;
            }
            const uint16_t slot = sheetSlot(sheet);
            d[0] = char(slot & 0xFF);
            d[1] = char(slot >> 8);
            break;
        }
        default:
            break;
        }
        at += 1 + size;
    }
    text.assign(1, kRawMark);
    for (char c : tokens) {
        text += kHex[uint8_t(c) >> 4];
        text += kHex[uint8_t(c) & 15];
    }
    for (const std::string& s : sheets) text += kRawSheet + s;
    return true;
}

std::string CompileRawFormula(std::string_view text, const std::vector<std::string>& sheetNames)
{
    if (!IsRawFormulaText(text)) throw EXLSError(xlsErrInvalidFormula);
    text.remove_prefix(1);
    const size_t sheetsAt = text.find(kRawSheet);
    const std::string_view hex = text.substr(0, sheetsAt);
    std::vector<uint16_t> slots;
    if (sheetsAt != std::string_view::npos) {
        std::string_view rest = text.substr(sheetsAt + 1);
        for (;;) {
            const size_t next = rest.find(kRawSheet);
            const std::string_view name = rest.substr(0, next);
            size_t found = sheetNames.size();
            for (size_t i = 0; i < sheetNames.size(); ++i)
                if (sheetNames[i] == name) found = i;
            if (found == sheetNames.size()) throw EXLSError(xlsErrInvalidFormula);
            slots.push_back(uint16_t(found));
            if (next == std::string_view::npos) break;
            rest = rest.substr(next + 1);
        }
    }
    if (hex.size() % 2) throw EXLSError(xlsErrInvalidFormula);
    std::string tokens;
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        tokens += char(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
    }
    for (size_t at = 0; at < tokens.size();) {
        bool known;
        const size_t size = TokenDataSize(tokens, at, known);
        if (!known || at + 1 + size > tokens.size()) throw EXLSError(xlsErrInvalidFormula);
        const uint8_t id = uint8_t(tokens[at]);
        const uint8_t base = id >= 0x20 ? uint8_t((id & 0x1F) | 0x20) : id;
        if (base >= 0x3A && base <= 0x3D) {
            const uint16_t slot = WordAt(tokens, at + 1);
            if (slot >= slots.size()) throw EXLSError(xlsErrInvalidFormula);
            tokens[at + 1] = char(slots[slot] & 0xFF);
            tokens[at + 2] = char(slots[slot] >> 8);
        }
        at += 1 + size;
    }
    return tokens;
}

// ---------------------------------------------------------------- names

std::string BuildNameRecord(const TRangeRects& rects, const std::string& name, int sheetIndex, bool builtIn)
{
    if (rects.GetCount() == 0) return {};
    auto area = [&](const TRangeRect& r) {
        std::string a(1, char(0x3B));
        PutWord(a, uint16_t(sheetIndex));
        PutWord(a, r.FirstRow);
        PutWord(a, r.LastRow);
        PutWord(a, r.FirstCol);
        PutWord(a, r.LastCol);
        return a;
    };
    std::string formula;
    if (rects.GetCount() == 1) {
        formula = area(rects.GetItem(0));
    } else {
        std::string list = area(rects.GetItem(0));
        for (int i = 1; i < rects.GetCount(); ++i) list += area(rects.GetItem(i)) + char(0x10);
        formula = char(0x29);
        PutWord(formula, uint16_t(list.size()));
        formula += list;
    }
    std::string nameBytes;
    size_t nameLength;
    if (builtIn) {
        nameBytes = name;
        nameLength = name.size();
    } else {
        const std::u16string units = Utf8ToUtf16(name);
        for (char16_t u : units) PutWord(nameBytes, uint16_t(u));
        nameLength = units.size();
    }
    std::string body;
    body += char(builtIn ? 0x20 : 0);
    body += '\0';
    body += '\0';
    body += char(nameLength);
    PutWord(body, uint16_t(formula.size()));
    PutWord(body, 0);
    PutWord(body, uint16_t(sheetIndex + 1));
    body.append(4, '\0');
    body += char(builtIn ? 0 : 1);
    body += nameBytes;
    body += formula;
    return body;
}

bool ParseNameRecord(std::string_view body, TParsedName& out)
{
    out = TParsedName();
    if (body.size() < 15) return false;
    const uint16_t options = WordAt(body, 0);
    // Hidden (bit 0) is allowed; function, command, macro and complex names are not.
    if (options & ~0x0021) return false;
    out.BuiltIn = (options & 0x20) != 0;
    const size_t nameLength = uint8_t(body[3]);
    const size_t formulaLength = WordAt(body, 4);
    out.Scope = WordAt(body, 8);
    const bool wide = body[14] & 1;
    size_t at = 15;
    if (at + nameLength * (wide ? 2 : 1) > body.size()) return false;
    if (wide) {
        std::u16string units;
        for (size_t i = 0; i < nameLength; ++i) units += char16_t(WordAt(body, at + 2 * i));
        out.Name = Utf16ToUtf8(units);
        at += 2 * nameLength;
    } else {
        for (size_t i = 0; i < nameLength; ++i) Utf8Append(out.Name, char32_t(uint8_t(body[at + i])));
        if (out.BuiltIn) out.Name = std::string(body.substr(at, nameLength));
        at += nameLength;
    }
    if (at + formulaLength > body.size() || formulaLength == 0) return false;
    std::string_view f = body.substr(at, formulaLength);
    size_t pos = 0;
    if (uint8_t(f[0]) == 0x29) {
        if (f.size() < 3 || WordAt(f, 1) != f.size() - 3) return false;
        pos = 3;
    }
    bool first = true;
    while (pos < f.size()) {
        const uint8_t id = uint8_t(f[pos]);
        const uint8_t base = uint8_t((id & 0x1F) | 0x20);
        if (!first && id == 0x10) {
            ++pos;
            continue;
        }
        if (id < 0x20 || (base != 0x3A && base != 0x3B)) return false;
        const size_t size = base == 0x3A ? 6 : 10;
        if (pos + 1 + size > f.size()) return false;
        const std::string_view d = f.substr(pos + 1, size);
        const int externIndex = WordAt(d, 0);
        if (first) out.ExternIndex = externIndex;
        else if (externIndex != out.ExternIndex) return false;
        TRangeRect r;
        if (base == 0x3A) {
            r.FirstRow = r.LastRow = WordAt(d, 2);
            r.FirstCol = r.LastCol = uint8_t(d[4]);
        } else {
            r.FirstRow = WordAt(d, 2);
            r.LastRow = WordAt(d, 4);
            r.FirstCol = uint8_t(d[6]);
            r.LastCol = uint8_t(d[8]);
        }
        out.Rects.push_back(r);
        first = false;
        pos += 1 + size;
    }
    return !out.Rects.empty();
}

double DecodeRK(uint32_t rk)
{
    double value;
    if (rk & 2) {
        value = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return (rk & 1) ? value / 100 : value;
}

}  // namespace xls
