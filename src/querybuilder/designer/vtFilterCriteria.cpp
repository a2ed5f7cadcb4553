#include "querybuilder/designer/vtFilterCriteria.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/TextHelpers.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSyntaxProvider.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

[[noreturn]] void Unsupported() {
    throw Exception(GetLocalizedString(
        "sFilterUnsupportedCondition",
        "Designer can't visualize the filter condition.\r\nPerhaps it's too complex or is incorrect."));
}

// ---- typed values
//
// A value may be pasted and of any length: it is read one character at a
// time, never by a regular expression, whose matcher recurses once per
// character and overflows the stack on a long text.

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The characters from `at` on that `is` takes, at most `most` of them; `at`
// moves past them.
template <class Pred>
std::string_view Run(std::string_view t, size_t& at, Pred is, size_t most = std::string_view::npos) {
    const size_t from = at;
    while (at < t.size() && at - from < most && is(t[at]))
        ++at;
    return t.substr(from, at - from);
}

bool Take(std::string_view t, size_t& at, char c) {
    if (at >= t.size() || t[at] != c)
        return false;
    ++at;
    return true;
}

// At most a few digits, read by the callers' runs.
int Number(std::string_view digits) {
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

std::string Digits(int value, int width) {
    std::string s = std::to_string(value);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// "yyyy-mm-dd" (the month and day may have one digit) as a day of the
// calendar, written with all its digits; false for any other text.
bool ReadDate(std::string_view t, std::string& iso) {
    size_t at = 0;
    const std::string_view year = Run(t, at, IsDigit, 4);
    if (year.size() != 4 || !Take(t, at, '-'))
        return false;
    const std::string_view month = Run(t, at, IsDigit, 2);
    if (month.empty() || !Take(t, at, '-'))
        return false;
    const std::string_view day = Run(t, at, IsDigit, 2);
    if (day.empty() || at != t.size())
        return false;
    const int y = Number(year), mo = Number(month), d = Number(day);
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1])
        return false;
    iso = Digits(y, 4) + "-" + Digits(mo, 2) + "-" + Digits(d, 2);
    return true;
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.fffffff" as "hh:mm:ss[.f]".
bool ReadTime(std::string_view t, std::string& iso) {
    size_t at = 0;
    const std::string_view hours = Run(t, at, IsDigit, 2);
    if (hours.empty() || !Take(t, at, ':'))
        return false;
    const std::string_view minutes = Run(t, at, IsDigit, 2);
    if (minutes.size() != 2)
        return false;
    std::string_view seconds, fraction;
    if (Take(t, at, ':')) {
        seconds = Run(t, at, IsDigit, 2);
        if (seconds.size() != 2)
            return false;
        if (Take(t, at, '.')) {
            fraction = Run(t, at, IsDigit, 7);
            if (fraction.empty())
                return false;
        }
    }
    if (at != t.size())
        return false;
    const int h = Number(hours), mi = Number(minutes), s = Number(seconds);
    if (h > 23 || mi > 59 || s > 59)
        return false;
    iso = Digits(h, 2) + ":" + Digits(mi, 2) + ":" + Digits(s, 2) +
          (fraction.empty() ? "" : "." + std::string(fraction));
    return true;
}

// A date, or a date and a time after a blank or "T", with an optional
// offset from UTC ("+01:00"), as "yyyy-mm-dd hh:mm:ss[.f][+hh:mm]".
bool ReadDateTime(std::string_view t, std::string& iso) {
    size_t at = 0;
    std::string_view date = Run(t, at, [](char c) { return IsDigit(c) || c == '-'; });
    // A negative offset straight after the date ("2024-01-06-05:00"): the
    // date's run took its sign and hours.
    if (at < t.size() && t[at] == ':' && date.size() > 3 && date[date.size() - 3] == '-') {
        date.remove_suffix(3);
        at -= 3;
    }
    if (date.empty())
        return false;
    std::string_view time;
    size_t next = at;
    if (!Run(t, next, [](char c) { return c == ' ' || c == 'T'; }).empty()) {
        time = Run(t, next, [](char c) { return IsDigit(c) || c == ':' || c == '.'; });
        if (!time.empty())
            at = next;
    }
    Run(t, at, IsSpace);
    const std::string_view offset = t.substr(at);
    if (!offset.empty() &&
        (offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') || !IsDigit(offset[1]) ||
         !IsDigit(offset[2]) || offset[3] != ':' || !IsDigit(offset[4]) || !IsDigit(offset[5])))
        return false;
    std::string day, clock = "00:00:00";
    if (!ReadDate(date, day) || (!time.empty() && !ReadTime(time, clock)))
        return false;
    iso = day + " " + clock + std::string(offset);
    return true;
}

// A date or time as a dialect writes it ('...', #...#, DATE '...',
// CAST('...' AS DATE), TO_DATE('...', ...)): the value inside; any other
// text as it is.
std::string TemporalValue(const std::string& t) {
    if (t.size() >= 2 && t.front() == '#' && t.back() == '#')
        return Trim(t.substr(1, t.size() - 2));
    const size_t open = t.find('\'');
    const size_t close = open == std::string::npos ? open : t.find('\'', open + 1);
    if (close == std::string::npos)
        return t;
    std::string before = Upper(t.substr(0, open));
    std::erase_if(before, [](char c) { return c == ' '; });
    for (const char* wrapper : {"", "DATE", "TIME", "TIMESTAMP", "CAST(", "TO_DATE(", "TO_TIMESTAMP(", "TO_TIMESTAMP_TZ("})
        if (before == wrapper)
            return Trim(t.substr(open + 1, close - open - 1));
    return t;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" of hexadecimal digits, in braces
// or without; `inner` is the text without them.
bool IsGuid(std::string_view t, std::string& inner) {
    const bool braced = !t.empty() && t.front() == '{';
    if (braced != (!t.empty() && t.back() == '}'))
        return false;
    const std::string_view body = braced ? t.substr(1, t.size() - 2) : t;
    if (body.size() != 36)
        return false;
    for (size_t i = 0; i < body.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? body[i] != '-' : !IsHexDigit(body[i]))
            return false;
    }
    inner = body;
    return true;
}

std::string Refused(const char* id, const char* text, const std::string& typed) {
    return FormatLocalizedString(id, text, {typed});
}

class TCriteriaWalk {
public:
    TCriteriaWalk(TvtBaseSQLContext& context, TFilterCriteria& criteria) : context_(context), criteria_(criteria) {}

    void Add(const TastNode& node, TFilterCriteriaList& list, bool root) {
        if (auto* brackets = dynamic_cast<const TSQLExpressionBrackets*>(&node)) {
            if (!brackets->Operand)
                Unsupported();
            Add(*brackets->Operand.Get(), list, false);
        } else if (auto* orNode = dynamic_cast<const TSQLExpressionOr*>(&node)) {
            AddChain(*orNode, TFilterBoolKind::Or, list, root);
        } else if (auto* andNode = dynamic_cast<const TSQLExpressionAnd*>(&node)) {
            AddChain(*andNode, TFilterBoolKind::And, list, root);
        } else if (auto* notNode = dynamic_cast<const TSQLExpressionNot*>(&node)) {
            if (!notNode->Operand)
                Unsupported();
            Add(*notNode->Operand.Get(), list.AddList(TFilterBoolKind::NotAnd), false);
        } else if (auto* binary = dynamic_cast<const TSQLExpressionOperatorBinary*>(&node);
                   binary && binary->Operand && binary->Right) {
            AddComparison(*binary, list);
        } else {
            // LIKE, IN, BETWEEN, IS NULL, EXISTS and any other predicate:
            // kept as written.
            TFilterCriteriaItem& item = list.AddItem();
            item.Value = BuildNodeSQL(node, context_.SQLBuilderDefault());
        }
    }

private:
    void AddChain(const TSQLExpressionLogicalCollection& chain, TFilterBoolKind kind, TFilterCriteriaList& list,
                  bool root) {
        TFilterCriteriaList* target = &list;
        if (root)
            list.Kind = kind;
        // An AND straight under a NOT fills the NOT-AND list itself.
        else if (chain.GetCount() >= 2 && !(kind == TFilterBoolKind::And && list.Kind == TFilterBoolKind::NotAnd &&
                                            list.IsEmpty()))
            target = &list.AddList(kind);
        for (int i = 0; i < chain.GetCount(); ++i)
            if (const TastNode* operand = chain.GetItem(i))
                Add(*operand, *target, false);
    }

    void AddComparison(const TSQLExpressionOperatorBinary& binary, TFilterCriteriaList& list) {
        // Without the separator a sign may start with ("- 1" reads " -1").
        const std::string left = Trim(BuildNodeSQL(*binary.Operand.Get(), context_.SQLBuilderDefault()));
        const std::string right = Trim(BuildNodeSQL(*binary.Right.Get(), context_.SQLBuilderDefault()));
        const std::string opText = binary.GetOperatorText();
        TFilterCriteriaItem item;
        bool swapped = false;
        if (item.Field = criteria_.FindField(left); !item.Field.empty()) {
            item.Value = right;
        } else if (item.Field = criteria_.FindField(right); !item.Field.empty()) {
            item.Value = left;
            swapped = true;
        } else {
            Unsupported();
        }
        if (!FilterOperatorOf(opText, swapped, item.Operator))
            Unsupported();
        TFilterCriteriaItem& added = list.AddItem();
        added.Field = item.Field;
        added.Operator = item.Operator;
        added.Value = item.Value;
    }

    TvtBaseSQLContext& context_;
    TFilterCriteria& criteria_;
};

void WriteList(const TFilterCriteria& criteria, const TFilterCriteriaList& list, std::string& out);

void WriteNode(const TFilterCriteria& criteria, const TFilterCriteriaNode& node, std::string& out) {
    if (auto* item = dynamic_cast<const TFilterCriteriaItem*>(&node)) {
        if (item->IsFree())
            out += item->Value;
        else
            out += criteria.FieldSQL(item->Field) + " " + FilterOperatorText(item->Operator) + " " + item->Value;
        return;
    }
    const auto& list = static_cast<const TFilterCriteriaList&>(node);
    if (list.Kind == TFilterBoolKind::NotAnd)
        out += "NOT ";
    out += "(";
    WriteList(criteria, list, out);
    out += ")";
}

bool HasContent(const TFilterCriteriaNode& node) {
    auto* list = dynamic_cast<const TFilterCriteriaList*>(&node);
    return !list || std::any_of(list->Items.begin(), list->Items.end(), [](const auto& n) { return HasContent(*n); });
}

void WriteList(const TFilterCriteria& criteria, const TFilterCriteriaList& list, std::string& out) {
    const char* glue = list.Kind == TFilterBoolKind::Or ? " OR " : " AND ";
    bool first = true;
    for (const auto& node : list.Items) {
        if (!HasContent(*node))
            continue;
        if (!first)
            out += glue;
        first = false;
        WriteNode(criteria, *node, out);
    }
}

void OutlineNode(const TFilterCriteria& criteria, const TFilterCriteriaNode& node, std::string& out) {
    if (auto* item = dynamic_cast<const TFilterCriteriaItem*>(&node)) {
        if (item->IsFree())
            out += "FREE(" + item->Value + ")";
        else
            out += item->Field + " " + FilterOperatorText(item->Operator) + " " + item->Value;
        return;
    }
    const auto& list = static_cast<const TFilterCriteriaList&>(node);
    out += list.Kind == TFilterBoolKind::And ? "AND[" : list.Kind == TFilterBoolKind::Or ? "OR[" : "NOT[";
    for (size_t i = 0; i < list.Items.size(); ++i) {
        if (i)
            out += ", ";
        OutlineNode(criteria, *list.Items[i], out);
    }
    out += "]";
}

}  // namespace

const char* FilterOperatorText(TFilterOperator op) {
    switch (op) {
    case TFilterOperator::Equal: return "=";
    case TFilterOperator::NotEqual: return "<>";
    case TFilterOperator::Less: return "<";
    case TFilterOperator::LessOrEqual: return "<=";
    case TFilterOperator::Greater: return ">";
    case TFilterOperator::GreaterOrEqual: return ">=";
    case TFilterOperator::Like: return "LIKE";
    }
    return "=";
}

bool FilterOperatorOf(const std::string& text, bool swapped, TFilterOperator& op) {
    const std::string t = Upper(text);
    using O = TFilterOperator;
    if (t == "=")
        op = O::Equal;
    else if (t == "<>" || t == "!=")
        op = O::NotEqual;
    else if (t == "LIKE")
        op = O::Like;
    else if (t == "<")
        op = swapped ? O::Greater : O::Less;
    else if (t == "<=" || t == "!>")
        op = swapped ? O::GreaterOrEqual : O::LessOrEqual;
    else if (t == ">")
        op = swapped ? O::Less : O::Greater;
    else if (t == ">=" || t == "!<")
        op = swapped ? O::LessOrEqual : O::GreaterOrEqual;
    else
        return false;
    // LIKE reads the pattern on its right only.
    return !(swapped && op == O::Like);
}

TFilterCriteriaItem& TFilterCriteriaList::AddItem() {
    auto item = std::make_unique<TFilterCriteriaItem>();
    item->Parent = this;
    auto& ref = *item;
    Items.push_back(std::move(item));
    return ref;
}

TFilterCriteriaList& TFilterCriteriaList::AddList(TFilterBoolKind kind) {
    auto list = std::make_unique<TFilterCriteriaList>();
    list->Parent = this;
    list->Kind = kind;
    auto& ref = *list;
    Items.push_back(std::move(list));
    return ref;
}

TFilterCriteria::TFilterCriteria() = default;

void TFilterCriteria::SetFields(std::vector<std::string> names, std::vector<TFilterValueKind> kinds) {
    fields_ = std::move(names);
    kinds_ = std::move(kinds);
    kinds_.resize(fields_.size(), TFilterValueKind::Unknown);
}

TFilterValueKind TFilterCriteria::KindOf(const std::string& field) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == field)
            return kinds_[i];
    return TFilterValueKind::Unknown;
}

std::string TFilterCriteria::TypedValueSQL(const std::string& field, TFilterOperator op, const std::string& typed,
                                           std::string& sql) const {
    const std::string t = Trim(typed);
    if (t.empty())
        return GetLocalizedString("sFilterNoValue", "Type the value to compare with.");
    TvtBaseSyntaxProvider* provider = context_ ? context_->GetSyntaxProvider() : nullptr;
    std::unique_ptr<TastNode> parsed;
    if (provider) {
        try {
            parsed = context_->ParseExpression(t);
        } catch (const std::exception&) {
            parsed.reset();
        }
    }
    // A text in apostrophes, a parameter and a field stay as typed.
    const bool quoted = t.front() == '\'' || (t.size() > 1 && (t[0] == 'N' || t[0] == 'n') && t[1] == '\'');
    if ((quoted && dynamic_cast<TSQLExpressionConstant*>(parsed.get())) ||
        dynamic_cast<TSQLExpressionParameter*>(parsed.get()) || !FindField(t).empty()) {
        sql = t;
        return {};
    }
    auto literal = [provider](TvtValueLiteral kind, const std::string& value) {
        return provider ? provider->GetValueLiteral(kind, value) : QuotedStr(value);
    };
    using K = TFilterValueKind;
    TFilterValueKind kind = KindOf(field);
    if (op == TFilterOperator::Like && kind != K::NationalText)
        kind = K::Text;
    std::string value, written;
    switch (kind) {
    case K::Text: written = literal(TvtValueLiteral::Text, t); break;
    case K::NationalText: written = literal(TvtValueLiteral::NationalText, t); break;
    case K::Unknown: written = IsDecimalNumberText(t) ? t : literal(TvtValueLiteral::Text, t); break;
    case K::Number:
        if (!IsDecimalNumberText(t))
            return Refused("sFilterNotANumber", "\"%s\" is not a number.", t);
        written = t;
        break;
    case K::Bit:
    case K::Boolean: {
        const std::string u = Upper(t);
        const bool yes = u == "1" || u == "TRUE", no = u == "0" || u == "FALSE";
        if (!yes && !no)
            return Refused("sFilterNotABoolean", "\"%s\" is neither true nor false (1 or 0).", t);
        written = kind == K::Bit ? (yes ? "1" : "0") : (yes ? "TRUE" : "FALSE");
        break;
    }
    case K::Date:
        if (!ReadDate(TemporalValue(t), value))
            return Refused("sFilterNotADate", "\"%s\" is not a date: type it as yyyy-mm-dd.", t);
        written = literal(TvtValueLiteral::Date, value);
        break;
    case K::Time:
        if (!ReadTime(TemporalValue(t), value))
            return Refused("sFilterNotATime", "\"%s\" is not a time: type it as hh:mm:ss.", t);
        written = literal(TvtValueLiteral::Time, value);
        break;
    case K::DateTime: {
        std::string v = TemporalValue(t);
        // The form SQL Server's own literal has.
        if (const size_t at = v.find('T'); at != std::string::npos)
            v[at] = ' ';
        if (!ReadDateTime(v, value))
            return Refused("sFilterNotADateTime", "\"%s\" is not a date and time: type it as yyyy-mm-dd hh:mm:ss.",
                           t);
        written = literal(TvtValueLiteral::DateTime, value);
        break;
    }
    case K::Guid:
        if (!IsGuid(t, value))
            return Refused("sFilterNotAGuid", "\"%s\" is not a GUID.", t);
        written = literal(TvtValueLiteral::Text, value);
        break;
    case K::Binary:
        // As the dialect writes binary values (0x..., X'...').
        if (!dynamic_cast<TSQLExpressionConstant*>(parsed.get()) || quoted || IsDecimalNumberText(t))
            return Refused("sFilterNotBinary", "\"%s\" is not a binary value.", t);
        written = t;
        break;
    }
    sql = written;
    return {};
}

std::string TFilterCriteria::Incomplete() const {
    std::string reason;
    auto walk = [&](auto&& self, const TFilterCriteriaList& list) -> void {
        for (const auto& node : list.Items) {
            if (!reason.empty())
                return;
            if (auto* sub = dynamic_cast<const TFilterCriteriaList*>(node.get())) {
                self(self, *sub);
            } else if (auto* item = static_cast<const TFilterCriteriaItem*>(node.get()); !item->IsFree()) {
                if (!item->Refusal.empty())
                    reason = FormatLocalizedString("sFilterValueRefused", "The value for %s: %s",
                                                   {item->Field, item->Refusal});
                else if (Trim(item->Value).empty())
                    reason = FormatLocalizedString("sFilterValueMissing", "The condition on %s has no value.",
                                                   {item->Field});
            }
        }
    };
    walk(walk, root_);
    return reason;
}

void TFilterCriteria::Clear() {
    root_.Clear();
    root_.Kind = TFilterBoolKind::And;
}

std::string TFilterCriteria::FieldSQL(const std::string& name) const {
    if (!context_ || !context_->GetSyntaxProvider())
        return name;
    return TastTokenIdentifier::CreateWith(context_, true, name)
        ->QuotedText(context_->SQLBuilderDefault().GetQuoteIdentifiers());
}

std::string TFilterCriteria::FindField(const std::string& text) const {
    for (const std::string& name : fields_)
        if (name == text || FieldSQL(name) == text)
            return name;
    if (!context_ || !context_->GetSyntaxProvider())
        return {};
    std::unique_ptr<TastTokenIdentifier> written = context_->ParseIdentifier(text);
    if (!written)
        return {};
    for (const std::string& name : fields_)
        if (context_->SameIdentifiers(written.get(), TastTokenIdentifier::CreateWith(context_, true, name).get()))
            return name;
    return {};
}

std::string TFilterCriteria::FilterText() const {
    std::string out;
    WriteList(*this, root_, out);
    return out;
}

std::string TFilterCriteria::Outline() const {
    std::string out;
    OutlineNode(*this, root_, out);
    return out;
}

void ParseFilterIntoCriteria(TvtBaseSQLContext& context, const std::string& objectSQL, const std::string& filter,
                             TFilterCriteria& criteria) {
    criteria.Clear();
    criteria.SetContext(&context);
    if (!HasNonBlankText(filter))
        return;
    std::unique_ptr<TastNode> parsed;
    std::unique_ptr<TastNode> plain;
    try {
        parsed = context.ParseSelectStatement("select * from " + objectSQL + " where " + filter);
        plain = context.ParseSelectStatement("select * from " + objectSQL);
    } catch (const std::exception& e) {
        throw Exception(FormatLocalizedString("sFilterParseError",
                                              "Designer can't visualize the filter condition.\r\nParser error: %s",
                                              {std::string(e.what())}));
    }
    auto* statement = dynamic_cast<TSQLSubSelectStatement*>(parsed.get());
    TSQLSubQuerySelectExpression* select = statement ? statement->FirstSelect() : nullptr;
    if (!select || !select->Where)
        Unsupported();
    // The statement must be that one SELECT and its WHERE: without the
    // condition it writes as the plain statement does. An ORDER BY, a set
    // operation or anything a dialect reads after the condition differs.
    std::unique_ptr<TastNode> where = select->Where.Release();
    const bool onlyTheWhere =
        plain && BuildNodeSQL(*parsed, context.SQLBuilderDefault()) == BuildNodeSQL(*plain, context.SQLBuilderDefault());
    if (!onlyTheWhere)
        Unsupported();
    try {
        TCriteriaWalk(context, criteria).Add(*where, criteria.Root(), true);
    } catch (...) {
        criteria.Clear();
        throw;
    }
}
