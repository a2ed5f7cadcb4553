// The kinds of value a row's expression gives, declared with the typed-value
// reader (vtQBTypedValues.h); a unit of its own only because vtQBMasks.h
// (type names) and SysUtils.h (the reader's) name their replace flags alike.
#include <utility>
#include <vector>

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBDatasources.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtQBTypedValues.h"
#include "querybuilder/core/vtSQLConditions.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The catalog field a column reference is bound to, from the fields of its
// source's datasource; nil when it has none.
TvtMetadataField* FieldOfColumn(const TSQLObjectColumn& column) {
    TSQLFromSource* source = column.GetSource();
    auto* ds = source ? dynamic_cast<TvtDatasource*>(source->GetModelLink()) : nullptr;
    if (!ds || !ds->GetFieldsList()) return nullptr;
    const int i = ds->GetFieldsList()->IndexOf(column);
    return i >= 0 ? ds->GetFieldsList()->GetField(i) : nullptr;
}

// The rightmost part of a name, upper-cased in ASCII: "SUM" for sys.sum.
std::string LastNamePart(const TSQLQualifiedName* name) {
    auto* token = name && name->GetCount() > 0 ? dynamic_cast<const TastToken*>(name->GetToken(0)) : nullptr;
    return token ? Upper(token->GetText()) : std::string();
}

// The kind of value of a type a CAST names, as a column of that type holds.
TvtValueKind CastValueKind(const TvtBaseSyntaxProvider& p, const std::string& typeName) {
    const std::string name = BaseTypeName(typeName);
    const std::string first = name.substr(0, name.find(' '));  // "timestamp with time zone"
    static const std::pair<const char*, TFieldType> kTypes[] = {
        {"date", ftDate},        {"time", ftTime},         {"timestamp", ftTimeStamp}, {"datetime", ftDateTime},
        {"datetime2", ftDateTime}, {"smalldatetime", ftDateTime}, {"datetimeoffset", ftDateTime},
        {"int", ftInteger},      {"integer", ftInteger},   {"smallint", ftSmallint},   {"bigint", ftLargeint},
        {"decimal", ftBCD},      {"numeric", ftBCD},       {"dec", ftBCD},             {"number", ftBCD},
        {"float", ftFloat},      {"real", ftFloat},        {"double", ftFloat},        {"money", ftCurrency},
        {"char", ftFixedChar},   {"character", ftFixedChar}, {"varchar", ftString},    {"varchar2", ftString},
        {"nchar", ftFixedWideChar}, {"nvarchar", ftWideString}, {"nvarchar2", ftWideString}};
    for (const auto& [n, type] : kTypes)
        if (first == n) return p.GetValueKind(type, name);
    return TvtValueKind::Unknown;
}

bool IsNumberOperand(const TvtBaseSyntaxProvider& p, const TastNode* node);

}  // namespace

std::string BareValueText(const TastNode* v, bool& numeric) {
    numeric = false;
    if (auto* k = dynamic_cast<const TSQLExpressionConstant*>(v)) {
        std::string text;
        bool numbers = k->GetCount() > 0;
        for (int i = 0; i < k->GetCount(); ++i) {
            if (dynamic_cast<const TastNodeSpace*>(k->GetItem(i))) continue;
            auto* token = dynamic_cast<const TastToken*>(k->GetItem(i));
            if (!token) return std::string();
            numbers = numbers && dynamic_cast<const TastTokenNumber*>(token);
            text += token->GetText();
        }
        numeric = numbers;
        const std::string word = Upper(text);
        return numbers || word == "TRUE" || word == "FALSE" ? text : std::string();
    }
    if (auto* prefix = dynamic_cast<const TSQLExpressionOperatorPrefix*>(v)) {
        const std::string op = prefix->GetOperatorText();
        const std::string operand = BareValueText(prefix->Operand.Get(), numeric);
        if ((op == "-" || op == "+") && numeric) return op + operand;
        numeric = false;
        return std::string();
    }
    if (auto* binary = dynamic_cast<const TSQLExpressionOperatorBinary*>(v); binary && binary->Operand) {
        const std::string op = binary->GetOperatorText();
        bool leftNumeric = false, rightNumeric = false;
        const std::string left = BareValueText(binary->Operand.Get(), leftNumeric);
        const std::string right = BareValueText(binary->Right.Get(), rightNumeric);
        numeric = leftNumeric && rightNumeric && (op == "-" || op == "+" || op == "*" || op == "/");
        return numeric ? left + op + right : std::string();
    }
    auto* e = dynamic_cast<const TSQLExpressionColumn*>(v);
    const TSQLObjectColumn* column = e ? e->Column.Get() : nullptr;
    if (!column || column->GetSource() || column->GetCount() == 0) return std::string();
    TvtBaseSyntaxProvider* p = column->GetContext()->GetSyntaxProvider();
    if (p && p->IsOutsideReference(*column)) return std::string();
    std::string name;
    for (int i = column->GetCount() - 1; i >= 0; --i) {
        auto* part = dynamic_cast<const TastToken*>(column->GetToken(i));
        if (!part) return std::string();
        name += (name.empty() ? "" : ".") + part->GetText();
    }
    return name;
}

TvtValueKind AggregateValueKind(const TvtBaseSyntaxProvider& p, const TSQLExpressionAggregate& aggregate,
                                const TastNode* argument) {
    const std::string name = LastNamePart(aggregate.Name.Get());
    if (name == "COUNT" || name == "COUNT_BIG" || name == "SUM" || name == "AVG") return TvtValueKind::Number;
    if (name != "MAX" && name != "MIN") return TvtValueKind::Unknown;
    if (auto* list = dynamic_cast<const TastNodeWithList*>(argument))
        argument = list->GetCount() == 1 ? list->GetItem(0) : nullptr;
    return ExpressionValueKind(p, argument);
}

namespace {

// Whether an operand of arithmetic is a number: a number written as such, or
// an expression that gives one.
bool IsNumberOperand(const TvtBaseSyntaxProvider& p, const TastNode* node) {
    bool numeric = false;
    if (!BareValueText(SkipExpressionBrackets(const_cast<TastNode*>(node)), numeric).empty() && numeric) return true;
    return ExpressionValueKind(p, node) == TvtValueKind::Number;
}

// A duration added to a date: INTERVAL and its value (MySQL's INTERVAL 30
// DAY, PostgreSQL's and Oracle's INTERVAL '30' DAY), or a value and its unit
// (DB2's 30 DAYS).
bool IsDuration(const TastNode* node) {
    node = SkipExpressionBrackets(const_cast<TastNode*>(node));
    if (auto* k = dynamic_cast<const TSQLExpressionConstant*>(node); k && k->GetCount() > 0) {
        auto* word = dynamic_cast<const TastTokenKeyword*>(k->GetItem(0));
        return word && Upper(word->GetText()) == "INTERVAL";
    }
    auto* list = dynamic_cast<const TSQLExpressionNodesList*>(node);
    const TastNodeWithList* nodes = list ? list->Nodes.Get() : nullptr;
    return nodes && nodes->GetCount() == 2 && dynamic_cast<const TastTokenKeyword*>(nodes->GetItem(1));
}

bool IsTemporal(TvtValueKind kind) {
    return kind == TvtValueKind::Date || kind == TvtValueKind::DateTime || kind == TvtValueKind::Time;
}

// The kind one link of arithmetic gives: numbers a number, a date plus or
// minus a number or a duration what the dialect makes of it.
TvtValueKind ArithmeticKind(const TvtBaseSyntaxProvider& p, TvtValueKind left, const std::string& op,
                            const TastNode* right) {
    const bool additive = op == "+" || op == "-";
    if (IsTemporal(left) && additive) {
        const bool duration = IsDuration(right);
        return duration || IsNumberOperand(p, right) ? p.GetDateArithmeticKind(left, duration) : TvtValueKind::Unknown;
    }
    if (left != TvtValueKind::Number || (!additive && op != "*" && op != "/" && op != "%"))
        return TvtValueKind::Unknown;
    if (IsNumberOperand(p, right)) return TvtValueKind::Number;
    // A number of days plus a date.
    const TvtValueKind date = op == "+" ? ExpressionValueKind(p, right) : TvtValueKind::Unknown;
    return IsTemporal(date) ? p.GetDateArithmeticKind(date, false) : TvtValueKind::Unknown;
}

// The kind the values agree on, those of no known kind (NULL among them)
// left aside; Unknown where two differ.
template <class Values>
TvtValueKind AgreedKind(const TvtBaseSyntaxProvider& p, const Values& values) {
    TvtValueKind kind = TvtValueKind::Unknown;
    for (const TastNode* value : values) {
        const TvtValueKind k = ExpressionValueKind(p, value);
        if (k == TvtValueKind::Unknown) continue;
        if (kind != TvtValueKind::Unknown && k != kind) return TvtValueKind::Unknown;
        kind = k;
    }
    return kind;
}

}  // namespace

TvtValueKind ExpressionValueKind(const TvtBaseSyntaxProvider& p, const TastNode* node) {
    node = SkipExpressionBrackets(const_cast<TastNode*>(node));
    if (auto* binary = dynamic_cast<const TSQLExpressionOperatorBinary*>(node); binary && binary->Operand) {
        // Down the left side of a chain (a + b + c ...) in a loop, not a call
        // per link; then each link from the innermost out.
        std::vector<const TSQLExpressionOperatorBinary*> links;
        const TastNode* leaf = binary;
        while (auto* b = dynamic_cast<const TSQLExpressionOperatorBinary*>(leaf)) {
            if (!b->Operand) break;
            links.push_back(b);
            leaf = SkipExpressionBrackets(const_cast<TastNode*>(b->Operand.Get()));
        }
        TvtValueKind kind = IsNumberOperand(p, leaf) ? TvtValueKind::Number : ExpressionValueKind(p, leaf);
        for (auto link = links.rbegin(); link != links.rend() && kind != TvtValueKind::Unknown; ++link)
            kind = ArithmeticKind(p, kind, (*link)->GetOperatorText(), (*link)->Right.Get());
        return kind;
    }
    if (auto* prefix = dynamic_cast<const TSQLExpressionOperatorPrefix*>(node)) {
        const std::string op = prefix->GetOperatorText();
        return (op == "-" || op == "+") && ExpressionValueKind(p, prefix->Operand.Get()) == TvtValueKind::Number
                   ? TvtValueKind::Number
                   : TvtValueKind::Unknown;
    }
    if (auto* e = dynamic_cast<const TSQLExpressionColumn*>(node)) {
        const TvtMetadataField* field = e->Column ? FieldOfColumn(*e->Column) : nullptr;
        return field ? p.GetValueKind(field->FieldType, field->FieldTypeName) : TvtValueKind::Unknown;
    }
    if (auto* aggregate = dynamic_cast<const TSQLExpressionAggregate*>(node))
        return AggregateValueKind(p, *aggregate, aggregate->Argument.Get());
    if (auto* cast = dynamic_cast<const TSQLExpressionTypeCast*>(node); cast && cast->TargetType) {
        TvtBaseSQLContext* c = cast->GetContext();
        return CastValueKind(p, BuildNodeSQL(*cast->TargetType, c->SQLBuilderDefault()));
    }
    if (auto* choice = dynamic_cast<const TSQLExpressionCaseFunction*>(node)) {
        std::vector<const TastNode*> results;
        for (int i = 0; i < choice->GetCount(); ++i)
            if (auto* branch = dynamic_cast<const TSQLCaseFunctionItem*>(choice->GetItem(i)))
                results.push_back(branch->Then.Get());
        if (choice->ElseValue) results.push_back(choice->ElseValue.Get());
        return AgreedKind(p, results);
    }
    auto* function = dynamic_cast<const TSQLExpressionFunction*>(node);
    if (!function || !function->Arguments) return TvtValueKind::Unknown;
    const std::string name = LastNamePart(function->Name.Get());
    const int count = function->Arguments->GetCount();
    std::vector<const TastNode*> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(function->Arguments->GetItem(i));
    if (name == "COALESCE" || name == "IFNULL" || name == "NVL" || (name == "ISNULL" && count == 2) ||
        name == "GREATEST" || name == "LEAST")
        return AgreedKind(p, arguments);
    std::vector<TvtValueKind> kinds;
    for (const TastNode* argument : arguments) kinds.push_back(ExpressionValueKind(p, argument));
    return p.GetFunctionValueKind(name, kinds);
}
