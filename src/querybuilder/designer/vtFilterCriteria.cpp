#include "querybuilder/designer/vtFilterCriteria.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/TextHelpers.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBTypedValues.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSyntaxProvider.h"

#include <algorithm>
#include <cctype>

namespace {

[[noreturn]] void Unsupported() {
    throw Exception(GetLocalizedString(
        "sFilterUnsupportedCondition",
        "Designer can't visualize the filter condition.\r\nPerhaps it's too complex or is incorrect."));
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
    const std::string t = UpperCase(text);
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

void TFilterCriteria::SetFields(std::vector<std::string> names, std::vector<TvtValueKind> kinds) {
    fields_ = std::move(names);
    kinds_ = std::move(kinds);
    kinds_.resize(fields_.size(), TvtValueKind::Unknown);
}

TvtValueKind TFilterCriteria::KindOf(const std::string& field) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == field)
            return kinds_[i];
    return TvtValueKind::Unknown;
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
    // LIKE compares texts.
    TvtValueKind kind = KindOf(field);
    if (op == TFilterOperator::Like && kind != TvtValueKind::NationalText)
        kind = TvtValueKind::Text;
    return ReadTypedValue(context_, kind, t, sql);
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
        RefuseTreeTooDeepForTheDesigner(*parsed);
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
