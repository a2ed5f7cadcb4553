/*
 * Compiles xBase-style expression text into a tree and evaluates it, with values coming from
 * registered functions and field variables. Tokenize alternates between operands and operators and
 * keeps parentheses and function calls as raw text; BuildTree makes the nodes, compiles that raw
 * text by recursion and binds operators by precedence. Evaluate then walks the tree, passing
 * results up through one value object. Nodes keep plain pointers to the registered functions and
 * variables, which must outlive them. Evaluation also stores intermediate values in the nodes, so
 * one compiled expression must not be evaluated by two threads at once.
 */
#include "dbf/dbe_sql.h"

#include "dbf/dbe_date.h"
#include "dbf/dbe_disk.h"
#include "dbf/dbe_tool.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dbf {

namespace {

std::string VFormat(const char* pattern, va_list args) {
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and the original stays
    // usable for the real output.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    if (n < 0) return pattern;
    // One byte more than the text, for the terminator vsnprintf writes; the resize below drops it
    // again.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), pattern, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

// Changes ASCII letters only and keeps the length, so name lookup does not depend on the locale
// and positions in the result match those in the source. RemoveAlias relies on the latter.
std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return r;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
// Control characters count as blanks. The cast keeps bytes above 127 from turning negative and
// being taken for blanks where char is signed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

struct OperatorSpelling {
    const char* text;
    uint8_t code;
};

// Tokenize compares a whole run of operator characters with these spellings, so the order of the
// entries does not matter.
constexpr OperatorSpelling kSymbolOperators[] = {
    {"=", kOpEqual},         {"==", kOpEqual},        {"#", kOpNotEqual},   {"<>", kOpNotEqual},
    {"!=", kOpNotEqual},     {">", kOpGreater},       {"<", kOpLess},       {">=", kOpGreaterEqual},
    {"=>", kOpGreaterEqual}, {"<=", kOpLessEqual},    {"=<", kOpLessEqual}, {"$", kOpContained},
    {"+", kOpPlus},          {"-", kOpMinus},         {"*", kOpTimes},      {"/", kOpDivide},
    {"^", kOpPower},         {"**", kOpPower},
};

// NOT is absent because it stands before an operand; Tokenize recognises it there and not among
// these.
constexpr OperatorSpelling kWordOperators[] = {
    {"AND", kOpAnd}, {"OR", kOpOr}, {"EQ", kOpEqual}, {"NE", kOpNotEqual}, {"GE", kOpGreaterEqual},
    {"LE", kOpLessEqual}, {"LT", kOpLess}, {"GT", kOpGreater},
};

// A lower number binds tighter. BuildTree makes one pass for each value from 2 to 8, and its 6 for
// NOT is written out there, so the two must change together. The default 5 covers the comparisons
// and $. In 2 + 3 * 4 the times has 3 and the plus 4, which gives 14.
uint8_t PrecedenceOf(uint8_t code) {
    switch (code) {
    case kOpPower: return 2;
    case kOpTimes:
    case kOpDivide: return 3;
    case kOpPlus:
    case kOpMinus: return 4;
    case kOpNot: return 6;
    case kOpAnd: return 7;
    case kOpOr: return 8;
    default: return 5;
    }
}

void CheckFinite(double x, const char* operation) {
    // Catches results that are not numbers as well as infinities: -8 ^ 0.5 ends here too.
    if (!std::isfinite(x)) RaiseExpression("Numeric overflow in %s operation", operation);
}

}  // namespace

void RaiseExpression(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = VFormat(pattern, args);
    va_end(args);
    // Callers depend on this not returning: several switch cases end in a call to it without a
    // break.
    throw EDravelExpression(std::move(text));
}

namespace {
// Shared by the whole process; the atomic allows one thread to set it while others read.
std::atomic<char> gDecimalSeparator{'.'};
}

void SetExpDecimalSeparator(char separator) { gDecimalSeparator.store(separator); }
char ExpDecimalSeparator() { return gDecimalSeparator.load(); }

const char* ExpTypeName(uint8_t type) {
    switch (type) {
    case kExpUnknown: return "Unknown";
    case kExpEmpty: return "Empty";
    case kExpText: return "Text";
    case kExpNumber: return "Number";
    case kExpInteger: return "Integer";
    case kExpDate: return "Date";
    case kExpDateTime: return "DateTime";
    case kExpBoolean: return "Boolean";
    case kExpMemo: return "Memo";
    case kExpPointer: return "Pointer";
    default: return "Invalid Value";
    }
}

std::string_view TrimRightCtl(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view TrimLeftCtl(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

// Names are trimmed and empty ones dropped. With quotes on, a separator inside double quotes
// belongs to the name and the quotes themselves are removed: with ; as separator, A; ;"B;C" gives
// A and B;C.
std::vector<std::string> SplitNameList(std::string_view list, std::string_view separators, bool quotes) {
    std::vector<std::string> names;
    std::string current;
    auto take = [&] {
        std::string_view name = TrimRightCtl(TrimLeftCtl(current));
        if (!name.empty()) names.emplace_back(name);
        current.clear();
    };
    bool quoted = false;
    for (char c : list) {
        if (quotes && c == '"') {
            quoted = !quoted;
        } else if (!quoted && separators.find(c) != std::string_view::npos) {
            take();
        } else {
            current += c;
        }
    }
    // The last name has no separator after it, so it is taken here.
    take();
    return names;
}

// Splits at each plus or minus and drops blanks, without looking up any name: UPPER(LAST) + FIRST
// gives UPPER(LAST) and FIRST.
std::vector<std::string> KeyExpressionFields(std::string_view expression) {
    std::vector<std::string> fields;
    std::string current;
    for (char c : expression) {
        if (c == ' ') continue;
        if (c == '+' || c == '-') {
            if (!current.empty()) fields.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) fields.push_back(current);
    return fields;
}

// ---- functions, variables, registries ------------------------------------

void TdvUserDefFunction::Evaluate(TdvExpFunction&, TdvExpValue& out) const { out.SetNone(); }

// Stored in upper case because the lookups compare upper-case names.
TdvUserDefFieldVar::TdvUserDefFieldVar(std::string names) : names_(Upper(names)) {}

std::string TdvUserDefFieldVar::DisplayName() const { return names_.substr(0, names_.find(';')); }

void TdvUserDefFieldVar::Evaluate(TdvExpValue& out) const { out.SetNone(); }

void TdvSDVPi::Evaluate(TdvExpValue& out) const { out.SetNumber(3.1415926535897932385); }

bool TdvFunctionReg::Add(std::unique_ptr<TdvUserDefFunction> function) {
    if (!function) return true;
    std::string name = Upper(function->Name());
    // The first registration of a name wins. A rejected function is destroyed on return, since
    // this method owns it.
    if (entries_.count(name)) return false;
    entries_.emplace(std::move(name), std::move(function));
    return true;
}

const TdvUserDefFunction* TdvFunctionReg::Find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.get();
}

std::string TdvFunctionReg::NameAt(size_t index) const {
    if (index >= entries_.size()) return "";
    return std::next(entries_.begin(), static_cast<std::ptrdiff_t>(index))->first;
}

const TdvUserDefFunction* TdvFunctionReg::FunctionAt(size_t index) const {
    if (index >= entries_.size()) return nullptr;
    return std::next(entries_.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
}

// One variable may carry several names, and all of them share the same object. A name already
// taken is skipped while the others are still added, so false can mean that only part of the list
// was registered.
bool TdvFieldVarReg::Add(std::shared_ptr<TdvUserDefFieldVar> variable) {
    if (!variable) return true;
    bool all = true;
    for (std::string& name : SplitNameList(Upper(variable->Names()))) {
        if (entries_.count(name)) {
            all = false;
        } else {
            entries_.emplace(std::move(name), variable);
        }
    }
    return all;
}

const TdvUserDefFieldVar* TdvFieldVarReg::Find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.get();
}

const TdvUserDefFieldVar* TdvFieldVarReg::VariableAt(size_t index) const {
    if (index >= entries_.size()) return nullptr;
    return std::next(entries_.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
}

const TdvUserDefFunction* TdvExpUserLink::FindFunction(std::string_view name) const {
    return Functions.Find(Upper(name));
}

const TdvUserDefFieldVar* TdvExpUserLink::FindVariable(std::string_view name) const {
    // Cuts the name to the 10 characters a DBF field name can have, so CUSTOMERNAME finds the
    // field CUSTOMERNA. Function names are looked up in full.
    return Variables.Find(Upper(name.substr(0, 10)));
}

void TdvExpUserLink::UnknownFunction(std::string_view name) const {
    RaiseExpression("There is no function for %s", std::string(name).c_str());
}

// ---- nodes ---------------------------------------------------------------

TdvExpBaseObject::~TdvExpBaseObject() {
    // Takes the tree apart with a list in place of recursion, because a long chain such as
    // 1+1+1+... is as deep as it has operators and could exhaust the stack. Each node taken from
    // the list has handed over its children before it is destroyed. In this destructor the call
    // reaches the base version of TakeChildren; for the nodes in the list it reaches their own.
    std::vector<std::unique_ptr<TdvExpBaseObject>> pending;
    TakeChildren(pending);
    while (!pending.empty()) {
        std::unique_ptr<TdvExpBaseObject> node = std::move(pending.back());
        pending.pop_back();
        node->TakeChildren(pending);
    }
}

void TdvExpBaseObject::TakeChildren(std::vector<std::unique_ptr<TdvExpBaseObject>>& into) {
    if (Left) into.push_back(std::move(Left));
    if (Right) into.push_back(std::move(Right));
}

// Writes the tree in reading order. No parentheses are added here; the ones from the source come
// back through TdvExpContainer.
std::string TdvExpBaseObject::Text() const {
    std::string s;
    if (Left) s += Left->Text();
    s += OwnText();
    if (Right) s += Right->Text();
    return s;
}

std::string TdvExpBaseObject::FieldList(int kind) const {
    std::string s;
    if (Left) s += Left->FieldList(kind);
    if (kind == Kind()) s += OwnText() + ";";
    if (Right) s += Right->FieldList(kind);
    return s;
}

void TdvExpBaseObject::Evaluate(TdvExpValue& out) {
    out.SetNone(kExpUnknown);
    ValueType = kExpUnknown;
}

std::string TdvExpContainer::Text() const { return "(" + (Right ? Right->Text() : std::string()) + ")"; }

std::string TdvExpContainer::FieldList(int kind) const { return Right ? Right->FieldList(kind) : std::string(); }

// The content of the parentheses hangs on Right alone. Empty parentheses have no child and give no
// value.
void TdvExpContainer::Evaluate(TdvExpValue& out) {
    if (Right) {
        Right->Evaluate(out);
    } else {
        out.SetNone();
    }
    ValueType = out.Type;
}

// Copies the comparison settings when the node is built. Changing them on the handler later
// affects only expressions compiled after that.
TdvExpOperator::TdvExpOperator(uint8_t code, uint8_t precedence, const TdvExpHandler& handler)
    : TdvExpBaseObject(kNodeOperator),
      Code(code),
      Precedence(precedence),
      CaseInsensitive(handler.CaseInsensitive),
      PartialCompare(handler.PartialCompare),
      WildMany(handler.WildMany),
      WildOne(handler.WildOne) {}

std::string TdvExpOperator::OwnText() const {
    switch (Code) {
    case kOpEqual: return "=";
    case kOpNotEqual: return "#";
    case kOpGreater: return ">";
    case kOpLess: return "<";
    case kOpGreaterEqual: return ">=";
    case kOpLessEqual: return "<=";
    case kOpContained: return "in string";
    case kOpPlus: return "+";
    case kOpMinus: return "-";
    case kOpTimes: return "*";
    case kOpDivide: return "/";
    case kOpPower: return "^";
    case kOpAnd: return ".AND.";
    case kOpOr: return ".OR.";
    case kOpNot: return ".NOT.";
    default: return "";
    }
}

int TdvExpOperator::CompareText(const TdvExpValue& left, const TdvExpValue& right) const {
    bool leftEmpty = !left.HasValue() || left.Text.empty();
    bool rightEmpty = !right.HasValue() || right.Text.empty();
    if (leftEmpty || rightEmpty) {
        // Two empty sides are equal, and an empty side comes before one with text.
        if (leftEmpty && rightEmpty) return 0;
        return leftEmpty ? -1 : 1;
    }
    // Trailing blanks do not count, because DBF text fields are padded with them: "AB   " equals
    // "AB".
    std::string_view l = TrimRightCtl(left.Text);
    std::string_view r = TrimRightCtl(right.Text);
    // Declared outside the block because l and r may point into them until the end of the method.
    std::string lu, ru;
    if (CaseInsensitive) {
        lu = UpperLocale(l);
        ru = UpperLocale(r);
        l = lu;
        r = ru;
    }
    // Only the right side can be a pattern, and only if it starts or ends with the WildMany
    // character; WildOne alone does not switch matching on. A mismatch gives -1, so it counts as
    // less.
    if (PartialCompare && !r.empty() && (r.front() == WildMany || r.back() == WildMany)) {
        return MatchWildcard(r, l) != 0 ? 0 : -1;
    }
    return CompareTextLocale(l, r);
}

// The right side goes into the node's own value and the left side into out, which the result then
// overwrites. The left operand must therefore be read before out is set.
void TdvExpOperator::Evaluate(TdvExpValue& out) {
    if (!Right || (!Left && Code != kOpNot)) {
        RaiseExpression("Target value missing for %s operation", OwnText().c_str());
    }
    TdvExpValue& right = right_;
    // An expression error on one side of .AND. or .OR. does not matter when
    // the other side alone decides the result, so that a guard such as
    // QTY # 0 .AND. 10 / QTY > 1 works on every record.
    const bool logic = Code == kOpAnd || Code == kOpOr;
    // The value that settles the result alone: true for .OR., false for .AND.
    const bool decisive = Code == kOpOr;
    if (logic) {
        try {
            Right->Evaluate(right);
        } catch (const EDravelExpression&) {
            Left->Evaluate(out);
            // The right side has failed, so only a deciding left side can save the result;
            // otherwise the right side's error goes on. With QTY = 0 in QTY # 0 .AND. 10 / QTY >
            // 1, the division raises, the left side is false, and the result is false.
            if (out.Type != kExpBoolean || out.Logical != decisive) throw;
            ValueType = kExpBoolean;
            out.SetLogical(decisive);
            return;
        }
        if (right.Type == kExpBoolean && right.Logical == decisive) {
            try {
                // The left side is evaluated even though the result is settled, so that a side of
                // another type is still reported by the type check below.
                Left->Evaluate(out);
            } catch (const EDravelExpression&) {
                ValueType = kExpBoolean;
                out.SetLogical(decisive);
                return;
            }
        } else {
            Left->Evaluate(out);
        }
    } else {
        Right->Evaluate(right);
        if (Code != kOpNot) Left->Evaluate(out);
    }
    uint8_t rt = right.Type;
    // .NOT. has no left side; borrowing the right type lets it pass the comparison of types.
    uint8_t lt = Code == kOpNot ? rt : out.Type;
    TdvExpValue& left = out;
    ValueType = rt;
    // Numeric types may be mixed with each other. Any other pair must have the same type, so text
    // plus a number raises.
    if (lt != rt && !(IsNumericType(lt) && IsNumericType(rt))) {
        RaiseExpression("The two sides of an operation do not match");
    }
    if (rt == kExpBoolean) {
        bool r = right.Logical;
        switch (Code) {
        case kOpEqual: out.SetLogical(left.Logical == r); return;
        case kOpNotEqual: out.SetLogical(left.Logical != r); return;
        case kOpAnd: out.SetLogical(left.Logical && r); return;
        case kOpOr: out.SetLogical(left.Logical || r); return;
        case kOpNot: out.SetLogical(!r); return;
        case kOpPlus:
        case kOpMinus:
        case kOpTimes:
        case kOpDivide:
        // Nothing converts a Boolean to a number, so arithmetic on it is an error; ordering two
        // Booleans ends in the default case.
        case kOpPower: RaiseExpression("A %s value is required but invalid", "number");
        default: RaiseExpression("A %s value is required but invalid", "assigned");
        }
    }
    if (IsNumericType(rt)) {
        double l = left.Number;
        double r = right.Number;
        // Comparisons test this difference against exactly zero, without a tolerance.
        double d = l - r;
        switch (Code) {
        case kOpEqual: out.SetLogical(d == 0); return;
        case kOpNotEqual: out.SetLogical(d != 0); return;
        case kOpGreater: out.SetLogical(d > 0); return;
        case kOpLess: out.SetLogical(d < 0); return;
        case kOpGreaterEqual: out.SetLogical(d >= 0); return;
        case kOpLessEqual: out.SetLogical(d <= 0); return;
        // Arithmetic results take the type of the right operand. The check comes before the result
        // is stored, so an overflow raises and no infinity is passed on.
        case kOpPlus: CheckFinite(l + r, "+"); out.SetNumber(l + r, rt); return;
        case kOpMinus: CheckFinite(d, "-"); out.SetNumber(d, rt); return;
        case kOpTimes: CheckFinite(l * r, "*"); out.SetNumber(l * r, rt); return;
        case kOpDivide:
            // Tested first, as the quotient would otherwise be reported as an overflow.
            if (r == 0) RaiseExpression("Division by zero in %s operation", "/");
            CheckFinite(l / r, "/");
            out.SetNumber(l / r, rt);
            return;
        case kOpPower: {
            double p = std::pow(l, r);
            CheckFinite(p, "^");
            out.SetNumber(p, rt);
            return;
        }
        default: RaiseExpression("A %s value is required but invalid", "assigned");
        }
    }
    if (rt == kExpText) {
        switch (Code) {
        case kOpEqual: out.SetLogical(CompareText(left, right) == 0); return;
        case kOpNotEqual: out.SetLogical(CompareText(left, right) != 0); return;
        case kOpGreater: out.SetLogical(CompareText(left, right) > 0); return;
        case kOpLess: out.SetLogical(CompareText(left, right) < 0); return;
        case kOpGreaterEqual: out.SetLogical(CompareText(left, right) >= 0); return;
        case kOpLessEqual: out.SetLogical(CompareText(left, right) <= 0); return;
        case kOpContained:
            // True when the left text occurs in the right one, byte for byte: "B" $ "ABC" holds.
            // An empty left text is not contained in anything.
            out.SetLogical(!left.Text.empty() && right.Text.find(left.Text) != std::string::npos);
            return;
        case kOpPlus:
            out.Text += right.Text;
            return;
        // Joins the texts but moves the left side's trailing blanks to the end, so the total
        // length stays the same. "AB  " - "CD " has 4 + 3 = 7 characters and gives "ABCD" followed
        // by three blanks.
        case kOpMinus: {
            size_t total = out.Text.size() + right.Text.size();
            out.Text.resize(TrimRightCtl(out.Text).size());
            out.Text += right.Text;
            out.Text.resize(total, ' ');
            return;
        }
        default: RaiseExpression("A %s value is required but invalid", "assigned");
        }
    }
    out.SetNone(rt == kExpUnknown ? kExpUnknown : kExpEmpty);
}

TdvExpFunction::TdvExpFunction(TdvExpHandler& handler, const TdvUserDefFunction* function)
    : TdvExpBaseObject(kNodeFunction), handler_(handler), function_(function) {}

std::string TdvExpFunction::OwnText() const { return function_->Name(); }

std::string TdvExpFunction::Text() const {
    std::string s = OwnText() + "(";
    for (size_t i = 0; i < arguments_.size(); ++i) {
        if (i) s += ",";
        s += arguments_[i]->Text();
    }
    return s + ")";
}

std::string TdvExpFunction::FieldList(int kind) const {
    std::string s;
    for (const auto& a : arguments_) s += a->FieldList(kind);
    return s;
}

void TdvExpFunction::Evaluate(TdvExpValue& out) {
    // The arguments are not evaluated beforehand; the function fetches the ones it wants through
    // Argument.
    function_->Evaluate(*this, out);
    ValueType = out.Type;
}

// Evaluates one argument and checks its type. A missing argument counts as no value and goes
// through the same check, numeric types stand in for each other, and kExpAny accepts everything.
// The index starts at 0, but the error message counts from 1.
uint8_t TdvExpFunction::Argument(size_t index, TdvExpValue& value, uint8_t requested) {
    if (index < arguments_.size()) {
        arguments_[index]->Evaluate(value);
    } else {
        value.SetNone();
    }
    // A value marked this way has no type of its own and takes the one the function asked for.
    if (value.Type == kExpAsAsked) value.Type = requested;
    uint8_t type = value.Type;
    if (requested != kExpAny && type != requested && !(IsNumericType(type) && IsNumericType(requested))) {
        RaiseExpression("%s needed for Argument %d of %s", ExpTypeName(requested), static_cast<int>(index + 1),
                        function_->Name().c_str());
    }
    return type;
}

int32_t TdvExpFunction::ArgumentWidth(size_t index) const {
    return index < arguments_.size() ? arguments_[index]->Width : 10;
}

TdvExpUserLink* TdvExpFunction::Link() const { return handler_.Link(); }

TdvExpValue& TdvExpFunction::Scratch(size_t index) {
    while (scratch_.size() <= index) scratch_.push_back(std::make_unique<TdvExpValue>());
    return *scratch_[index];
}

// Arguments do not hang on Left or Right, so they have to be added here for the teardown without
// recursion to reach them.
void TdvExpFunction::TakeChildren(std::vector<std::unique_ptr<TdvExpBaseObject>>& into) {
    TdvExpBaseObject::TakeChildren(into);
    for (auto& a : arguments_) into.push_back(std::move(a));
    arguments_.clear();
}

TdvExpFieldvar::TdvExpFieldvar(const TdvUserDefFieldVar* variable)
    : TdvExpBaseObject(kNodeFieldVar), variable_(variable) {
    Width = variable->Width();
}

void TdvExpFieldvar::Evaluate(TdvExpValue& out) {
    variable_->Evaluate(out);
    ValueType = out.Type;
}

TdvExpTextLit::TdvExpTextLit(std::string text) : TdvExpBaseObject(kNodeTextLit), text_(std::move(text)) {
    ValueType = kExpText;
    Width = static_cast<int32_t>(text_.size());
}

std::string TdvExpTextLit::OwnText() const {
    // The text was read from a literal, so it lacks at least one closing
    // delimiter: the one the literal had.
    if (text_.find('"') == std::string::npos) return '"' + text_ + '"';
    if (text_.find('\'') == std::string::npos) return '\'' + text_ + '\'';
    // Text containing both kinds of quotes can only have come from a bracket literal, so it holds
    // no closing bracket.
    return '[' + text_ + ']';
}

TdvExpNumLit::TdvExpNumLit(std::string_view written) : TdvExpBaseObject(kNodeNumLit) {
    ValueType = kExpNumber;
    Width = static_cast<int32_t>(written.size());
    size_t dot = written.find('.');
    // Width and decimals follow the written form, so 12.50 has width 5 and 2 decimals although its
    // value is 12.5. OwnText uses the decimals to write 12.50 again.
    Decimals = dot == std::string_view::npos ? 0 : static_cast<int32_t>(written.size() - dot - 1);
    double v = 0;
    // from_chars ignores the locale, so the point is the decimal separator in expression text on
    // every system.
    const auto r = std::from_chars(written.data(), written.data() + written.size(), v);
    value_ = (r.ec == std::errc() && r.ptr == written.data() + written.size() && std::isfinite(v)) ? v : 0;
}

std::string TdvExpNumLit::OwnText() const {
    // Sign, 309 digits of the largest double, point, decimals.
    char buf[312 + 300];
    // The cap on the decimals keeps the output within the buffer.
    const auto r = std::to_chars(buf, buf + sizeof buf, value_, std::chars_format::fixed, std::min(Decimals, 300));
    return std::string(buf, r.ptr);
}

TdvExpDateLit::TdvExpDateLit(std::string_view text) : TdvExpBaseObject(kNodeDateLit) {
    ValueType = kExpDate;
    try {
        // A date that cannot be read is reported as an expression error, so callers of Compile
        // have one exception type to handle for bad text.
        day_ = DBFDate().StoD(text);
    } catch (const Exception& e) {
        RaiseExpression("%s", e.Message().c_str());
    }
}

std::string TdvExpDateLit::OwnText() const { return "{" + DBFDate().DTOC(static_cast<int32_t>(day_)) + "}"; }

TdvExpBlnLit::TdvExpBlnLit(bool value) : TdvExpBaseObject(kNodeBlnLit), value_(value) { ValueType = kExpBoolean; }

// ---- handler -------------------------------------------------------------

size_t FindArgumentEnd(std::string_view text, size_t start, bool stopAtComma) {
    // Looks for the end of an argument or argument list, starting after position start. Brackets
    // raise the depth, and inside a literal everything but its closing character is skipped. In
    // LEFT(A,MAX(B,C)), starting at the parenthesis at 4 without stopping at commas, the result is
    // 15, the last character. The text length means that no end was found.
    int depth = 0;
    char closing = 0;
    for (size_t i = start + 1; i < text.size(); ++i) {
        char c = text[i];
        if (closing) {
            if (c == closing) {
                closing = 0;
                --depth;
            }
            continue;
        }
        switch (c) {
        case '"':
        case '\'': closing = c; ++depth; break;
        case '[': closing = ']'; ++depth; break;
        case '{': closing = '}'; ++depth; break;
        case '(': ++depth; break;
        case ')':
            if (depth == 0) return i;
            --depth;
            break;
        case ',':
            if (depth == 0 && stopAtComma) return i;
            break;
        default: break;
        }
    }
    return text.size();
}

TdvExpHandler::TdvExpHandler(TdvExpUserLink* link, const std::string& alias, const std::string& text) : link_(link) {
    Compile(RemoveAlias(alias, text));
}

std::string TdvExpHandler::RemoveAlias(const std::string& alias, const std::string& text) {
    std::string s = text;
    if (alias.empty()) return s;
    // Both ways of qualifying a field are removed, in any letter case: with alias cust, CUST->NAME
    // = cust.CITY becomes NAME = CITY.
    std::string dotted = Upper(alias) + ".";
    std::string arrow = Upper(alias) + "->";
    for (;;) {
        std::string upper = Upper(s);
        size_t at = upper.find(dotted);
        size_t len = dotted.size();
        if (at == std::string::npos) {
            at = upper.find(arrow);
            len = arrow.size();
        }
        if (at == std::string::npos) break;
        // The position was found in the upper-case copy and is valid in s because Upper keeps the
        // length. The copy is made again on the next round, as the text has become shorter.
        s.erase(at, len);
    }
    return s;
}

TdvExpHandler::~TdvExpHandler() = default;

void TdvExpHandler::Compile(const std::string& text) {
    // The old tree goes first and the new one is stored at the very end, so a failed compile
    // leaves the handler without a tree.
    root_.reset();
    operandCount_ = 0;
    resultType_ = kExpUnknown;
    depth_ = 0;
    std::unique_ptr<TdvExpBaseObject> root = BuildTree(Tokenize(text));
    // The nesting of the finished tree (left-deep chains of operators
    // included) bounds the recursion of every later walk over it.
    if (root) {
        // An explicit stack is used because the depth is not yet known to be acceptable. In 1+2+3
        // the outer plus is at level 1, the inner one at 2 and the 1 at 3, so each further
        // operator in such a chain adds a level.
        std::vector<std::pair<const TdvExpBaseObject*, int>> stack{{root.get(), 1}};
        while (!stack.empty()) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            if (depth > kMaxDepth) RaiseExpression("Expression is nested too deeply");
            if (node->Left) stack.push_back({node->Left.get(), depth + 1});
            // Function arguments are not reachable through Left and Right, so they are pushed
            // separately.
            if (node->NodeKind == kNodeFunction) {
                auto* call = static_cast<const TdvExpFunction*>(node);
                for (size_t i = 0; i < call->ArgumentCount(); ++i) stack.push_back({call->ArgumentNode(i), depth + 1});
            }
            if (node->Right) stack.push_back({node->Right.get(), depth + 1});
        }
    }
    root_ = std::move(root);
}

std::string TdvExpHandler::Text() const { return root_ ? root_->Text() : std::string(); }

std::string TdvExpHandler::FieldList(int kind) const { return root_ ? root_->FieldList(kind) : std::string(); }

void TdvExpHandler::Evaluate(TdvExpValue& out) {
    if (!root_) {
        out.SetNone(kExpUnknown);
        resultType_ = kExpUnknown;
        return;
    }
    root_->Evaluate(out);
    resultType_ = out.Type;
}

void TdvExpHandler::EvaluateTo(TdvVariant& target) {
    if (!root_) {
        target.SetString("");
        resultType_ = kExpUnknown;
        return;
    }
    Evaluate(scratch_);
    // Without a value the target keeps what the caller had in it; an expression without a tree
    // sets it to empty text instead.
    if (!scratch_.HasValue()) return;
    switch (resultType_) {
    case kExpText: target.SetString(scratch_.Text); break;
    case kExpNumber:
    case kExpDateTime: target.SetFloat(scratch_.Number); break;
    case kExpDate: target.SetInteger(static_cast<int32_t>(scratch_.Number)); break;
    case kExpBoolean: target.SetBoolean(scratch_.Logical); break;
    default: resultType_ = kExpUnknown; break;
    }
}

const TdvUserDefFieldVar* TdvExpHandler::LookupVariable(std::string_view upperName) const {
    // Global variables are searched first, so a field of the same name in the link is hidden by
    // them.
    if (const TdvUserDefFieldVar* v = GlobalVariables().Find(upperName)) return v;
    return link_ ? link_->FindVariable(upperName) : nullptr;
}

namespace {

struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) {
        if (++depth > TdvExpHandler::kMaxDepth) {
            // The destructor does not run when the constructor throws, so the count is put back
            // here.
            --depth;
            RaiseExpression("Expression is nested too deeply");
        }
    }
    ~DepthGuard() { --depth; }
    int& depth;
};

}  // namespace

// Reads an operand and an operator in turn. A group or function call becomes a single token
// holding its source text, which BuildTree tokenizes later: A + (B*2) gives the variable A, the
// plus, and a group with B*2. Blank text gives no tokens.
std::vector<TdvExpToken> TdvExpHandler::Tokenize(std::string_view text) {
    std::vector<TdvExpToken> tokens;
    std::string s(TrimRightCtl(TrimLeftCtl(text)));
    const size_t n = s.size();
    if (n == 0) return tokens;
    auto syntaxError = [&]() { RaiseExpression("Syntax Error in expression \"%s\"", s.c_str()); };
    auto skipBlanks = [&](size_t& p) {
        while (p < s.size() && IsBlank(s[p])) ++p;
    };
    size_t pos = 0;
    bool operand = true;
    while (pos < s.size()) {
        if (operand) {
            // NOT, "!" or a word reading NOT with both dots or none.
            size_t notEnd = 0;
            // "!" followed by "=" is the not-equal operator and must not be taken for a negation.
            if (s[pos] == '!' && pos + 1 < s.size() && s[pos + 1] != '=') {
                notEnd = pos + 1;
            } else {
                size_t p = pos;
                bool dot = s[p] == '.';
                if (dot) ++p;
                size_t letters = p;
                while (p < s.size() && IsLetter(s[p])) ++p;
                if (Upper(std::string_view(s).substr(letters, p - letters)) == "NOT") {
                    if (dot) {
                        // With a leading dot the closing one is required. Without dots the word
                        // has to end here, so NOTES and NOT1 remain names, while NOT(A) is a
                        // negation and not a function call.
                        if (p < s.size() && s[p] == '.') notEnd = p + 1;
                    } else if (p < s.size() && !IsIdentChar(s[p]) && s[p] != '.') {
                        notEnd = p;
                    }
                }
                if (notEnd && notEnd >= s.size()) notEnd = 0;
            }
            if (notEnd) {
                // An ordinary prefix operator; the operand follows.
                tokens.push_back({kOpNot, PrecedenceOf(kOpNot), {}});
                pos = notEnd;
                skipBlanks(pos);
                if (pos >= s.size()) syntaxError();
            }
            char c = s[pos];
            if (c == '(') {
                int depth = 0;
                size_t p = pos;
                for (; p < s.size(); ++p) {
                    if (s[p] == '(') ++depth;
                    else if (s[p] == ')' && --depth == 0) break;
                }
                if (p >= s.size()) RaiseExpression("Missing closing parentheses");
                // Keeps the text between the parentheses, without the pair itself.
                tokens.push_back({kTokGroup, 0, s.substr(pos + 1, p - pos - 1)});
                pos = p + 1;
            } else if (c == '.') {
                // An operand starting with a point can only be .T. or .F., in either letter case,
                // so a fraction has to be written 0.5.
                size_t close = s.find('.', pos + 1);
                if (close == std::string::npos) RaiseExpression("Missing closing period");
                std::string lit = Upper(std::string_view(s).substr(pos, close - pos + 1));
                if (lit != ".T." && lit != ".F.") RaiseExpression("Expecting \".T.\" or \".F.\"");
                tokens.push_back({kTokLogical, 0, lit});
                pos = close + 1;
            } else if (IsLetter(c) || c == '_') {
                size_t p = pos + 1;
                while (p < s.size() && IsIdentChar(s[p])) ++p;
                // The parenthesis must follow the name directly; with a blank between them the
                // name is looked up as a variable.
                if (p < s.size() && s[p] == '(') {
                    size_t end = FindArgumentEnd(s, p, false);
                    if (end >= s.size()) RaiseExpression("Missing closing parentheses");
                    tokens.push_back({kTokFunction, 0, s.substr(pos, end - pos + 1)});
                    pos = end + 1;
                } else {
                    std::string name = s.substr(pos, p - pos);
                    // The plain name is tried before a qualified one. In A.AND.B a known A ends at
                    // the dot, which leaves .AND. to be read as the operator.
                    if (!LookupVariable(Upper(name))) {
                        std::string first = name;
                        if (s.compare(p, 2, "->") == 0) {
                            // Both spellings are looked up with a dot, so CUST->CITY is searched
                            // as CUST.CITY. This shortens s by one character, which is why the
                            // loops test s.size() and not the length taken at the start.
                            s.replace(p, 2, ".");
                        }
                        bool found = false;
                        if (p < s.size() && s[p] == '.') {
                            size_t q = p + 1;
                            while (q < s.size() && IsIdentChar(s[q])) ++q;
                            name = s.substr(pos, q - pos);
                            p = q;
                            found = LookupVariable(Upper(name)) != nullptr;
                        }
                        if (!found) RaiseExpression("There is no function for %s", first.c_str());
                    }
                    tokens.push_back({kTokFieldVar, 0, name});
                    pos = p;
                }
            } else if (c == '"' || c == '\'' || c == '[' || c == '{') {
                char closing = c == '[' ? ']' : c == '{' ? '}' : c;
                // Literals have no escape character; text containing one delimiter has to be
                // written with another.
                size_t close = s.find(closing, pos + 1);
                if (close == std::string::npos) {
                    char opening[2] = {c, 0};
                    RaiseExpression("Missing closing \"%s\" on literal", opening);
                }
                tokens.push_back({c == '{' ? kTokDate : kTokText, 0, s.substr(pos + 1, close - pos - 1)});
                pos = close + 1;
            } else if (c == '+' || c == '-' || IsDigit(c)) {
                // A sign is read as part of the number only where an operand is expected; after an
                // operand, as in A-1, it is the operator.
                size_t p = pos + 1;
                while (p < s.size() && (IsDigit(s[p]) || s[p] == '.')) ++p;
                // Gives a final point back, so 1.AND. is read as the number 1 followed by .AND.
                if (p > pos + 1 && s[p - 1] == '.') --p;
                tokens.push_back({kTokNumber, 0, s.substr(pos, p - pos)});
                pos = p;
            } else {
                syntaxError();
            }
            operand = false;
        } else {
            static constexpr std::string_view kFirst = "!#$*+-/<=>^";
            // The characters that may continue an operator leave out the signs, so A=-1 splits
            // into = and the number -1.
            static constexpr std::string_view kMore = "*<=>";
            uint8_t code = 0;
            size_t p = pos;
            if (kFirst.find(s[p]) != std::string_view::npos) {
                ++p;
                while (p < s.size() && kMore.find(s[p]) != std::string_view::npos) ++p;
                std::string_view spelling = std::string_view(s).substr(pos, p - pos);
                for (const auto& op : kSymbolOperators) {
                    if (spelling == op.text) code = op.code;
                }
            } else if (IsLetter(s[p]) || s[p] == '.') {
                bool leading = s[p] == '.';
                if (leading) ++p;
                size_t letters = p;
                while (p < s.size() && IsLetter(s[p])) ++p;
                std::string word = Upper(std::string_view(s).substr(letters, p - letters));
                bool trailing = p < s.size() && s[p] == '.';
                if (trailing) ++p;
                // Dots belong on both sides or on neither: .AND. and AND are accepted, .AND and
                // AND. are not.
                if (leading == trailing) {
                    for (const auto& op : kWordOperators) {
                        if (word == op.text) code = op.code;
                    }
                }
            }
            // An operator at the very end has no right operand, so it is rejected as well.
            if (code == 0 || p >= s.size()) syntaxError();
            tokens.push_back({code, PrecedenceOf(code), {}});
            pos = p;
            operand = true;
        }
        skipBlanks(pos);
    }
    return tokens;
}

std::unique_ptr<TdvExpBaseObject> TdvExpHandler::BuildFunction(const std::string& payload) {
    size_t open = payload.find('(');
    std::string name = Upper(std::string_view(payload).substr(0, open));
    // Global functions come before those of the link. The link can report an unknown name itself;
    // without a link the error is raised below.
    const TdvUserDefFunction* function = GlobalFunctions().Find(name);
    if (!function && link_) {
        function = link_->FindFunction(name);
        if (!function) link_->UnknownFunction(name);
    }
    if (!function) RaiseExpression("There is no function for %s", name.c_str());
    // The node keeps a reference to this handler, so it must not outlive the handler.
    auto node = std::make_unique<TdvExpFunction>(*this, function);
    // Cuts off the name and both outer parentheses. In LEFT(A,3) the length is 9 and the
    // parenthesis is at 4, so 9 - 4 - 2 = 3 characters remain: A,3.
    std::string_view args = std::string_view(payload).substr(open + 1, payload.size() - open - 2);
    size_t start = 0;
    while (start <= args.size()) {
        // The search begins after the position passed. For start 0 the unsigned value wraps round
        // and back again, so it begins at character 0. With A,3 the ends are 1 and 3, and start
        // then becomes 4, which ends the loop.
        size_t end = FindArgumentEnd(args, start - 1, true);
        std::unique_ptr<TdvExpBaseObject> argument = BuildTree(Tokenize(args.substr(start, end - start)));
        // Empty text gives no node, so F() has no arguments.
        if (argument) node->AddArgument(std::move(argument));
        start = end + 1;
    }
    return node;
}

// Makes one node for each token, then lets the operators take their neighbours, one pass per
// precedence. A + B * 2 starts as five nodes; the pass for 3 leaves A, + and (B * 2), and the pass
// for 4 leaves a single tree.
std::unique_ptr<TdvExpBaseObject> TdvExpHandler::BuildTree(const std::vector<TdvExpToken>& tokens) {
    if (tokens.empty()) return nullptr;
    // Groups and function arguments call this method again, and the guard bounds that recursion
    // while the tree is still being built.
    DepthGuard guard(depth_);
    std::vector<std::unique_ptr<TdvExpBaseObject>> list;
    list.reserve(tokens.size());
    for (const TdvExpToken& t : tokens) {
        switch (t.Code) {
        case kTokFunction:
            list.push_back(BuildFunction(t.Payload));
            // Functions, variables and literals are counted, nested ones included; groups and
            // operators are not.
            ++operandCount_;
            break;
        case kTokFieldVar: {
            std::string name = Upper(t.Payload);
            const TdvUserDefFieldVar* v = LookupVariable(name);
            if (!v) {
                if (!link_) RaiseExpression("Field/variable %s is unknown", t.Payload.c_str());
                RaiseExpression("There is no function for %s", name.c_str());
            }
            list.push_back(std::make_unique<TdvExpFieldvar>(v));
            ++operandCount_;
            break;
        }
        case kTokGroup: {
            // The group stays a node of its own: later passes see it as an operand, and Text can
            // write the parentheses again.
            auto group = std::make_unique<TdvExpContainer>();
            group->Right = BuildTree(Tokenize(t.Payload));
            list.push_back(std::move(group));
            break;
        }
        case kTokText:
            list.push_back(std::make_unique<TdvExpTextLit>(t.Payload));
            ++operandCount_;
            break;
        case kTokDate:
            list.push_back(std::make_unique<TdvExpDateLit>(t.Payload));
            ++operandCount_;
            break;
        case kTokNumber:
            list.push_back(std::make_unique<TdvExpNumLit>(t.Payload));
            ++operandCount_;
            break;
        case kTokLogical:
            list.push_back(std::make_unique<TdvExpBlnLit>(t.Payload == ".T."));
            ++operandCount_;
            break;
        default:
            list.push_back(std::make_unique<TdvExpOperator>(t.Code, t.Precedence, *this));
            break;
        }
    }
    auto unboundOp = [](const std::unique_ptr<TdvExpBaseObject>& node, int precedence) {
        // An operator that has its operands changes its kind to bound, so from then on it counts
        // as an operand for the looser ones.
        return node && node->NodeKind == kNodeOperator &&
               (precedence < 0 || static_cast<TdvExpOperator*>(node.get())->Precedence == precedence);
    };
    // The operand that starts at list[i]: a NOT in front of an operand takes
    // it first, so "A = .NOT. B" reads as A = (.NOT. B).
    auto takeOperand = [&](std::vector<std::unique_ptr<TdvExpBaseObject>>& in, size_t& i)
        -> std::unique_ptr<TdvExpBaseObject> {
        if (i >= in.size()) return nullptr;
        size_t first = i;
        while (i < in.size() && unboundOp(in[i], 6)) ++i;
        if (i >= in.size()) {
            i = first;
            return nullptr;
        }
        std::unique_ptr<TdvExpBaseObject> operand = std::move(in[i++]);
        // Several negations are attached from the innermost outwards, each becoming the operand of
        // the one before it.
        for (size_t k = i - 1; k-- > first;) {
            in[k]->Right = std::move(operand);
            in[k]->NodeKind = kNodeBoundOperator;
            operand = std::move(in[k]);
        }
        return operand;
    };
    for (int p = 2; p <= 8 && list.size() > 1; ++p) {
        std::vector<std::unique_ptr<TdvExpBaseObject>> out;
        out.reserve(list.size());
        size_t i = 0;
        while (i < list.size()) {
            if (unboundOp(list[i], p)) {
                std::unique_ptr<TdvExpBaseObject> op = std::move(list[i++]);
                op->Right = takeOperand(list, i);
                if (p != 6 && !out.empty()) {
                    // Takes the finished tree to the left, so operators of equal precedence group
                    // from the left: 8 - 3 - 2 is (8 - 3) - 2 = 3, and 2 ^ 3 ^ 2 is 64. NOT takes
                    // nothing from the left.
                    op->Left = std::move(out.back());
                    out.pop_back();
                }
                op->NodeKind = kNodeBoundOperator;
                out.push_back(std::move(op));
            } else {
                out.push_back(std::move(list[i++]));
            }
        }
        list = std::move(out);
    }
    // One node must be left, which is the root; more mean that something was not joined by an
    // operator.
    if (list.size() != 1) RaiseExpression("Expression cannot be evaluated");
    return std::move(list.front());
}

}  // namespace dbf
