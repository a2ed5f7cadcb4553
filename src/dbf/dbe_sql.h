#pragma once
// dBase expressions: the tokenizer, the tree of nodes and its evaluation, the
// registries of function and field-variable names, and a table's link.
//
// A compiled tree belongs to one handler, and a handler is used by one thread
// at a time. Function and field-variable objects are shared by every handler
// of the process and keep no state of their own: whatever a call needs in
// between steps lives on the calling node.

#include "dbf/dbe_glbl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

class TdvVariant;
class TdvExpHandler;
class TdvExpFunction;

// Type codes of expression values.
enum : uint8_t {
    kExpUnknown = 0,
    kExpEmpty = 1,
    kExpAny = 2,
    kExpText = 3,
    kExpNumber = 4,
    kExpInteger = 5,
    kExpDate = 6,
    kExpDateTime = 7,
    kExpBoolean = 8,
    kExpMemo = 9,
    kExpPointer = 10,
    kExpAsAsked = 11,
};

// Kinds reported by field variables: 16 global, 17 a table's field.
inline constexpr int kExpKindVariable = 16;
inline constexpr int kExpKindField = 17;

// Day number that stands for "no date" in date functions.
inline constexpr double kNoDate = 1E100;

// The name of a type code as messages show it.
const char* ExpTypeName(uint8_t type);
inline bool IsNumericType(uint8_t type) { return type >= kExpNumber && type <= kExpDateTime; }

// One value: the type code tells which member holds it. Type 1 (and 0) means
// no value. The text buffer is reused from one evaluation to the next.
struct TdvExpValue {
    uint8_t Type = kExpUnknown;
    double Number = 0;
    bool Logical = false;
    std::string Text;

    void SetNone(uint8_t type = kExpEmpty) { Type = type; }
    void SetNumber(double x, uint8_t type = kExpNumber) { Type = type; Number = x; }
    void SetLogical(bool b) { Type = kExpBoolean; Logical = b; }
    void SetText(std::string_view s) { Type = kExpText; Text.assign(s.data(), s.size()); }
    bool HasValue() const { return Type > kExpAny; }
};

[[noreturn]] void RaiseExpression(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// ---- functions and field variables -------------------------------------

class TdvUserDefFunction {
public:
    virtual ~TdvUserDefFunction() = default;
    virtual std::string Name() const { return ""; }
    // Reads its arguments through node.Argument; the base gives no value.
    virtual void Evaluate(TdvExpFunction& node, TdvExpValue& out) const;
};

class TdvUserDefFieldVar {
public:
    explicit TdvUserDefFieldVar(std::string names);
    virtual ~TdvUserDefFieldVar() = default;
    // Every name, separated by ";".
    virtual std::string Names() const { return names_; }
    virtual std::string DisplayName() const;
    virtual int Kind() const { return kExpKindVariable; }
    virtual void Evaluate(TdvExpValue& out) const;
    int Width() const { return width_; }

protected:
    std::string names_;
    int width_ = 0;
};

class TdvSDVTrue : public TdvUserDefFieldVar {
public:
    TdvSDVTrue() : TdvUserDefFieldVar("TRUE") {}
    void Evaluate(TdvExpValue& out) const override { out.SetLogical(true); }
};
class TdvSDVFalse : public TdvUserDefFieldVar {
public:
    TdvSDVFalse() : TdvUserDefFieldVar("FALSE") {}
    void Evaluate(TdvExpValue& out) const override { out.SetLogical(false); }
};
class TdvSDVPi : public TdvUserDefFieldVar {
public:
    TdvSDVPi() : TdvUserDefFieldVar("PI") {}
    void Evaluate(TdvExpValue& out) const override;
};

// Functions by upper-cased name; owns them.
class TdvFunctionReg {
public:
    // True when registered (also for no object); false when the name is taken.
    bool Add(std::unique_ptr<TdvUserDefFunction> function);
    const TdvUserDefFunction* Find(std::string_view name) const;
    size_t Count() const { return entries_.size(); }
    std::string NameAt(size_t index) const;
    const TdvUserDefFunction* FunctionAt(size_t index) const;

private:
    std::map<std::string, std::unique_ptr<TdvUserDefFunction>, std::less<>> entries_;
};

// Field variables under each of their names; a variable lives while one of
// its names is registered.
class TdvFieldVarReg {
public:
    // False when any of the names was taken (the others stay registered).
    bool Add(std::shared_ptr<TdvUserDefFieldVar> variable);
    const TdvUserDefFieldVar* Find(std::string_view name) const;
    size_t Count() const { return entries_.size(); }
    const TdvUserDefFieldVar* VariableAt(size_t index) const;

private:
    std::map<std::string, std::shared_ptr<TdvUserDefFieldVar>, std::less<>> entries_;
};

// The process-wide registries: the built-in functions and TRUE, FALSE, PI.
// Filled on first use (thread-safe) and only read afterwards.
const TdvFunctionReg& GlobalFunctions();
const TdvFieldVarReg& GlobalVariables();

// A table's own functions and field variables.
class TdvExpUserLink {
public:
    virtual ~TdvExpUserLink() = default;
    virtual const TdvUserDefFunction* FindFunction(std::string_view name) const;
    // Compares the first 10 characters of name only.
    virtual const TdvUserDefFieldVar* FindVariable(std::string_view name) const;
    [[noreturn]] virtual void UnknownFunction(std::string_view name) const;
    bool AddFunction(std::unique_ptr<TdvUserDefFunction> function) { return Functions.Add(std::move(function)); }
    bool AddVariable(std::shared_ptr<TdvUserDefFieldVar> variable) { return Variables.Add(std::move(variable)); }

    TdvFunctionReg Functions;
    TdvFieldVarReg Variables;
    // Width of STR() without a width argument; below 0: the argument's width.
    int32_t StrWidth = 10;
};

// ---- the tree -----------------------------------------------------------

enum : uint8_t {
    kNodeContainer = 0,
    kNodeBoundOperator = 2,
    kNodeOperator = 3,
    kNodeFunction = 4,
    kNodeFieldVar = 5,
    kNodeTextLit = 6,
    kNodeNumLit = 7,
    kNodeDateLit = 8,
    kNodeBlnLit = 9,
};

// Operator codes (also the token codes).
enum : uint8_t {
    kOpEqual = 0x81,
    kOpNotEqual = 0x82,
    kOpGreater = 0x83,
    kOpLess = 0x84,
    kOpGreaterEqual = 0x85,
    kOpLessEqual = 0x86,
    kOpContained = 0x87,
    kOpPlus = 0x89,
    kOpMinus = 0x8A,
    kOpTimes = 0x8B,
    kOpDivide = 0x8C,
    kOpPower = 0x8D,
    kOpAnd = 0x90,
    kOpOr = 0x91,
    kOpNot = 0x92,
    kTokFunction = 0x98,
    kTokFieldVar = 0x99,
    kTokGroup = 0x9A,
    kTokText = 0x9B,
    kTokDate = 0x9C,
    kTokNumber = 0x9D,
    kTokLogical = 0x9E,
};

class TdvExpBaseObject {
public:
    explicit TdvExpBaseObject(uint8_t kind) : NodeKind(kind) {}
    virtual ~TdvExpBaseObject();
    TdvExpBaseObject(const TdvExpBaseObject&) = delete;
    TdvExpBaseObject& operator=(const TdvExpBaseObject&) = delete;

    virtual std::string OwnText() const { return ""; }
    virtual int Kind() const { return -1; }
    virtual std::string Text() const;
    virtual std::string FieldList(int kind) const;
    virtual void Evaluate(TdvExpValue& out);

    uint8_t NodeKind;
    uint8_t ValueType = kExpUnknown;
    int32_t Width = 0;
    int32_t Decimals = 0;
    std::unique_ptr<TdvExpBaseObject> Left;
    std::unique_ptr<TdvExpBaseObject> Right;

protected:
    // Hands the children over, so that a deep tree is freed without recursion.
    virtual void TakeChildren(std::vector<std::unique_ptr<TdvExpBaseObject>>& into);
    friend class TdvExpFunction;
};

class TdvExpContainer : public TdvExpBaseObject {
public:
    TdvExpContainer() : TdvExpBaseObject(kNodeContainer) {}
    std::string Text() const override;
    std::string FieldList(int kind) const override;
    void Evaluate(TdvExpValue& out) override;
};

class TdvExpOperator : public TdvExpBaseObject {
public:
    TdvExpOperator(uint8_t code, uint8_t precedence, const TdvExpHandler& handler);
    std::string OwnText() const override;
    void Evaluate(TdvExpValue& out) override;

    uint8_t Code;
    uint8_t Precedence;
    bool CaseInsensitive;
    bool PartialCompare;
    char WildMany;
    char WildOne;

private:
    int CompareText(const TdvExpValue& left, const TdvExpValue& right) const;
    TdvExpValue right_;  // reused between evaluations
};

class TdvExpFunction : public TdvExpBaseObject {
public:
    TdvExpFunction(TdvExpHandler& handler, const TdvUserDefFunction* function);
    std::string OwnText() const override;
    std::string Text() const override;
    std::string FieldList(int kind) const override;
    void Evaluate(TdvExpValue& out) override;

    // Evaluates argument index (from 0) into value and checks its type
    // against requested (2 accepts anything); answers the type.
    uint8_t Argument(size_t index, TdvExpValue& value, uint8_t requested);
    // Width of the argument's node; 10 without such an argument.
    int32_t ArgumentWidth(size_t index) const;
    size_t ArgumentCount() const { return arguments_.size(); }
    TdvExpUserLink* Link() const;
    // Scratch values of this call site, reused from one evaluation to the next.
    TdvExpValue& Scratch(size_t index);
    const TdvUserDefFunction* Function() const { return function_; }
    void AddArgument(std::unique_ptr<TdvExpBaseObject> argument) { arguments_.push_back(std::move(argument)); }
    const TdvExpBaseObject* ArgumentNode(size_t index) const { return arguments_[index].get(); }

protected:
    void TakeChildren(std::vector<std::unique_ptr<TdvExpBaseObject>>& into) override;

private:
    TdvExpHandler& handler_;
    const TdvUserDefFunction* function_;
    std::vector<std::unique_ptr<TdvExpBaseObject>> arguments_;
    std::vector<std::unique_ptr<TdvExpValue>> scratch_;
};

class TdvExpFieldvar : public TdvExpBaseObject {
public:
    explicit TdvExpFieldvar(const TdvUserDefFieldVar* variable);
    std::string OwnText() const override { return variable_->DisplayName(); }
    int Kind() const override { return variable_->Kind(); }
    void Evaluate(TdvExpValue& out) override;

private:
    const TdvUserDefFieldVar* variable_;
};

class TdvExpTextLit : public TdvExpBaseObject {
public:
    explicit TdvExpTextLit(std::string text);
    // Between the first of ", ' and [ ] that the text does not hold, so that
    // it reads back as written (dBase has no escape in literals).
    std::string OwnText() const override;
    void Evaluate(TdvExpValue& out) override { out.SetText(text_); }

private:
    std::string text_;
};

class TdvExpNumLit : public TdvExpBaseObject {
public:
    explicit TdvExpNumLit(std::string_view written);
    std::string OwnText() const override;
    void Evaluate(TdvExpValue& out) override { out.SetNumber(value_); }
    double Value() const { return value_; }

private:
    double value_ = 0;
};

class TdvExpDateLit : public TdvExpBaseObject {
public:
    explicit TdvExpDateLit(std::string_view text);
    std::string OwnText() const override;
    void Evaluate(TdvExpValue& out) override { out.SetNumber(day_, kExpDate); }

private:
    double day_ = 0;
};

class TdvExpBlnLit : public TdvExpBaseObject {
public:
    explicit TdvExpBlnLit(bool value);
    std::string OwnText() const override { return value_ ? ".T." : ".F."; }
    void Evaluate(TdvExpValue& out) override { out.SetLogical(value_); }

private:
    bool value_;
};

// ---- the handler ---------------------------------------------------------

struct TdvExpToken {
    uint8_t Code;
    uint8_t Precedence;  // operators only
    std::string Payload;
};

// Scans from the character after start for the end of an argument: the
// closing ")" at depth 0 or, with stopAtComma, a "," at depth 0; quoted
// literals are skipped. Answers text.size() when the text ends first.
size_t FindArgumentEnd(std::string_view text, size_t start, bool stopAtComma);

class TdvExpHandler {
public:
    // Groups, function calls and the finished tree may nest this deep; deeper
    // expressions are refused with an expression error.
    static constexpr int kMaxDepth = 512;

    // Removes alias + "." and alias + "->" from the text, then compiles it.
    TdvExpHandler(TdvExpUserLink* link, const std::string& alias, const std::string& text);
    ~TdvExpHandler();

    // The text without alias + "." and alias + "->" (case-insensitive,
    // wherever they stand).
    static std::string RemoveAlias(const std::string& alias, const std::string& text);
    // Replaces the tree; an error leaves no tree.
    void Compile(const std::string& text);
    std::string Text() const;
    std::string FieldList(int kind) const;
    // Evaluates against the table's current record.
    void Evaluate(TdvExpValue& out);
    void EvaluateTo(TdvVariant& target);
    uint8_t ResultType() const { return resultType_; }
    int32_t OperandCount() const { return operandCount_; }
    bool HasTree() const { return root_ != nullptr; }
    TdvExpUserLink* Link() const { return link_; }

    std::vector<TdvExpToken> Tokenize(std::string_view text);
    std::unique_ptr<TdvExpBaseObject> BuildTree(const std::vector<TdvExpToken>& tokens);

    bool CaseInsensitive = false;
    bool PartialCompare = true;
    char WildMany = '*';
    char WildOne = '?';

private:
    std::unique_ptr<TdvExpBaseObject> BuildFunction(const std::string& payload);
    const TdvUserDefFieldVar* LookupVariable(std::string_view upperName) const;

    TdvExpUserLink* link_;
    std::unique_ptr<TdvExpBaseObject> root_;
    uint8_t resultType_ = kExpUnknown;
    int32_t operandCount_ = 0;
    int depth_ = 0;
    TdvExpValue scratch_;
};

// The decimal separator VAL reads numbers with; set once at start-up from
// the program's format settings, never from the process locale.
void SetExpDecimalSeparator(char separator);
char ExpDecimalSeparator();

// Trailing characters with codes up to 32 removed.
std::string_view TrimRightCtl(std::string_view s);
std::string_view TrimLeftCtl(std::string_view s);

// The names of a list such as "NAME; CITY" or, for index files,
// '"my index",other': split at any of the separators, each name trimmed of
// blanks and control characters, empty ones dropped. Where quotes count, a
// separator between double quotes is part of the name and the quotes go.
std::vector<std::string> SplitNameList(std::string_view list, std::string_view separators = ";",
                                       bool quotes = false);
// The fields an index key expression joins, in order: "NAME + -DATE" gives
// NAME and DATE. Only for a key without functions (no parenthesis).
std::vector<std::string> KeyExpressionFields(std::string_view expression);

}  // namespace dbf
