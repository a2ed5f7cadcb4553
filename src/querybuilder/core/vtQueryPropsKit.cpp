/*
 * Turns what a query properties dialog collects (a mode choice, count text, target name, whole
 * number) into nodes of the SELECT being edited, and reads the mode back from them. Count texts
 * are parsed before the tree is changed, so one that throws leaves the SELECT as it was.
 * RefuseDistinctSort has to run before ApplySelectMode, because it compares the chosen mode with
 * the one the tree still holds.
 */
#include "querybuilder/core/vtQueryPropsKit.h"

#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSQLTopInto.h"

#include <charconv>

TSQLSubQuerySelectExpression* UnionPartSelect(TvtQueryBuilderControlOwner* modelObject) {
    auto* part = dynamic_cast<TvtUnionSubQuery*>(modelObject);
    return part ? part->GetSelectNode() : nullptr;
}

// The class of the mode node decides. A null pointer fails each cast and ends at Default, and so
// does a node of another class; applying that Default afterwards removes such a node.
TvtSelectMode LoadSelectMode(const TSQLSubQuerySelectExpression& select) {
    const TSQLSubQuerySelectMode* mode = select.SelectMode.Get();
    if (dynamic_cast<const TSQLSubQuerySelectModeDistinct*>(mode)) return TvtSelectMode::Distinct;
    if (dynamic_cast<const TSQLSubQuerySelectModeDistinctRow*>(mode)) return TvtSelectMode::DistinctRow;
    if (dynamic_cast<const TSQLSubQuerySelectModeAll*>(mode)) return TvtSelectMode::All;
    if (dynamic_cast<const TSQLSubQuerySelectModeUnique*>(mode)) return TvtSelectMode::Unique;
    return TvtSelectMode::Default;
}

void ApplySelectMode(TvtBaseSQLContext& context, TSQLSubQuerySelectExpression& select, TvtSelectMode mode) {
    switch (mode) {
        case TvtSelectMode::Distinct:
            select.SelectMode.Set(TastNodeBase::New<TSQLSubQuerySelectModeDistinct>(&context));
            break;
        case TvtSelectMode::DistinctRow:
            select.SelectMode.Set(TastNodeBase::New<TSQLSubQuerySelectModeDistinctRow>(&context));
            break;
        case TvtSelectMode::All: select.SelectMode.Set(TastNodeBase::New<TSQLSubQuerySelectModeAll>(&context)); break;
        case TvtSelectMode::Unique:
            select.SelectMode.Set(TastNodeBase::New<TSQLSubQuerySelectModeUnique>(&context));
            break;
        case TvtSelectMode::Default: select.SelectMode.Set(nullptr); break;
    }
}

void RefuseDistinctSort(TvtQueryBuilderControlOwner* modelObject, TvtSelectMode mode) {
    auto* part = dynamic_cast<TvtUnionSubQuery*>(modelObject);
    const TSQLSubQuerySelectExpression* select = part ? part->GetSelectNode() : nullptr;
    // DISTINCTROW does not count as distinct here, so choosing it is not refused.
    const auto distinct = [](TvtSelectMode m) { return m == TvtSelectMode::Distinct || m == TvtSelectMode::Unique; };
    // Only the step from a non-distinct mode to a distinct one is checked: changing DISTINCT to
    // UNIQUE passes, since the rows were distinct already.
    if (!select || !distinct(mode) || distinct(LoadSelectMode(*select))) return;
    if (const std::string refusal = part->GetSelectList()->DistinctSortRefusal(); !refusal.empty())
        throw Exception(refusal);
}

namespace {

// A constant such as 10 stays bare and (1 + 2) does not become ((1 + 2)); other nodes move into a
// new brackets node that then owns them.
std::unique_ptr<TastNode> Bracketed(TvtBaseSQLContext& context, std::unique_ptr<TastNode> count) {
    if (dynamic_cast<TSQLExpressionConstant*>(count.get()) || dynamic_cast<TSQLExpressionBrackets*>(count.get()))
        return count;
    return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionBrackets>(&context, std::move(count));
}

}  // namespace

std::unique_ptr<TastNode> BracketedCount(TvtBaseSQLContext& context, const std::string& text) {
    std::unique_ptr<TastNode> count = context.ParseExpression(text);
    RefuseTreeTooDeepForTheDesigner(*count);
    return Bracketed(context, std::move(count));
}

std::unique_ptr<TastNode> FirstSkipCount(TvtBaseSQLContext& context, const std::string& text) {
    std::unique_ptr<TastNode> count = context.ParseExpression(text);
    RefuseTreeTooDeepForTheDesigner(*count);
    // Has to return before Bracketed, which would turn :n into (:n).
    if (dynamic_cast<TSQLExpressionParameter*>(count.get())) return count;
    return Bracketed(context, std::move(count));
}

// The new part is built completely, count included, before the extender is touched, so a count
// that does not parse keeps the old TOP.
void ApplyTopPart(TvtBaseSQLContext& context, TSQLTopIntoSelectExtender& extender, bool percent, bool withTies,
                  const std::string& countText) {
    std::unique_ptr<TSQLSubQueryTopRows> top;
    if (percent)
        top = TastNodeBase::New<TSQLSubQueryTopPercent>(&context);
    else
        top = TastNodeBase::New<TSQLSubQueryTopRows>(&context);
    if (withTies) top->WithTies.Set(TastNodeBase::New<TSQLSubQueryTopWithTies>(&context));
    top->Count.Set(BracketedCount(context, countText));
    TSQLSubQueryTopPart* old = extender.TopPart.Get();
    // Compares the exact class, not convertibility: the percent part is also a
    // TSQLSubQueryTopRows, so a cast would let one kind take the content of the other.
    if (old && &old->ClassType() == &top->ClassType())
        old->Assign(*top);
    else
        extender.TopPart.Set(std::move(top));
}

std::unique_ptr<TSQLQualifiedName> IntoTargetName(TvtBaseSQLContext& context, const std::string& text) {
    if (text.empty()) return nullptr;
    std::unique_ptr<TSQLQualifiedName> name = context.StrToQualifiedName(text);
    if (!name) throw Exception(vtQBLocalizedString("vtQBBadObjectName", "Invalid object name") + ": " + text);
    return name;
}

// " +25 " gives 25 and "-0" gives 0; "-5" is a valid integer but out of range, while "12a" or a
// lone "+" is not a valid integer.
uint64_t UnsignedEntry(const std::string& text, uint64_t max) {
    std::string digits = Trim(text);
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no '+', and no '-' for an unsigned
    // type.
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto read = std::from_chars(digits.data(), end, value);
    // For an empty text read.ptr equals end as well, so the emptiness test is what refuses it.
    const bool whole = !digits.empty() && digits[0] >= '0' && digits[0] <= '9' && read.ptr == end;
    // On overflow from_chars still consumes all digits, so 18446744073709551616 counts as whole
    // and gets the range message below.
    if (!whole || (read.ec != std::errc() && read.ec != std::errc::result_out_of_range))
        throw EConvertError("'" + text + "' is not a valid integer value");
    // The error code is tested as well as the value, because an overflow leaves value at 0.
    if (read.ec == std::errc::result_out_of_range || value > max || (negative && value != 0))
        throw EConvertError("'" + text + "' is out of range: enter a whole number from 0 to " + std::to_string(max));
    return value;
}
