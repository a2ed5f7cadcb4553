/*
 * Builds and compares the small variants that value lists use. Array flattens its items into plain
 * values, and VariantInValues runs SameValues over them, or once for a single value. SameValues
 * picks its comparison from the two kinds: null first, then same kind, then numbers, then text.
 */
#include "querybuilder/core/vtQBVariant.h"

#include "platform/sys/Utf8.h"

TvtVariant TvtVariant::Array(std::initializer_list<TvtVariant> items) {
    TvtVariant v;
    v.kind_ = Kind::Array;
    // Only single values are kept, nulls included; unassigned items and nested arrays are dropped,
    // so the result can be shorter than the list given.
    for (const TvtVariant& item : items)
        if (item.kind_ == Kind::Value) v.items_.push_back(item.value_);
    return v;
}

namespace {

bool IsNumberKind(TDbValueKind k) {
    return k == TDbValueKind::Integer || k == TDbValueKind::Float || k == TDbValueKind::Currency ||
           k == TDbValueKind::Bcd || k == TDbValueKind::Boolean;
}

}  // namespace

bool TvtVariant::SameValues(const TDbValue& a, const TDbValue& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    if (a.Kind() == b.Kind()) return a == b;
    if (IsNumberKind(a.Kind()) && IsNumberKind(b.Kind())) {
        try {
            // A value that does not convert to a number counts as unequal instead of raising.
            return a.AsFloat() == b.AsFloat();
        } catch (const std::exception&) {
            return false;
        }
    }
    // A number against a text: as texts, the way a Variant compares them.
    return a.AsString() == b.AsString();
}

bool TvtVariant::TryAsBoolean(bool& result) const {
    if (kind_ != Kind::Value || value_.IsNull()) return false;
    if (value_.Kind() == TDbValueKind::String) {
        const std::string t = Utf8UpperCase(value_.RawText());
        // The comma expression sets result and then returns true. Other texts go on to AsBoolean
        // below.
        if (t == "TRUE") return result = true, true;
        if (t == "FALSE") return result = false, true;
    }
    try {
        result = value_.AsBoolean();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool VariantInValues(const TvtVariant& value, const TvtVariant& list) {
    if (value.GetKind() != TvtVariant::Kind::Value) return false;
    if (list.IsArray()) {
        for (const TDbValue& item : list.Items())
            if (TvtVariant::SameValues(item, value.Value())) return true;
        return false;
    }
    return !list.IsUnassigned() && TvtVariant::SameValues(list.Value(), value.Value());
}
