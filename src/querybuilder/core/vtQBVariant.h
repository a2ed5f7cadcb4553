#pragma once
// A small Variant for the catalog fetchers' value lists: unassigned, one value
// (which may be null), or an array of values.
//
//   TvtVariant types = TvtVariant::Array({"TABLE", "BASE TABLE"});
//   VariantInValues(TvtVariant("TABLE"), types);   // true
//
// Equality is that of Variants: two nulls are equal, texts compare with regard
// to case, a number and a text compare as texts ("1" equals 1).
// Threads: a plain value; each thread uses its own copies.
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/db/DbValue.h"

class TvtVariant {
public:
    enum class Kind : uint8_t { Unassigned, Value, Array };

    TvtVariant() = default;
    explicit TvtVariant(TDbValue value) : kind_(Kind::Value), value_(std::move(value)) {}
    TvtVariant(const char* text) : TvtVariant(TDbValue::FromString(text)) {}
    TvtVariant(const std::string& text) : TvtVariant(TDbValue::FromString(text)) {}
    TvtVariant(int value) : TvtVariant(TDbValue::FromInteger(value)) {}
    static TvtVariant Null() { return TvtVariant(TDbValue()); }
    static TvtVariant Array(std::initializer_list<TvtVariant> items);

    Kind GetKind() const { return kind_; }
    bool IsUnassigned() const { return kind_ == Kind::Unassigned; }
    bool IsArray() const { return kind_ == Kind::Array; }
    bool IsNull() const { return kind_ == Kind::Value && value_.IsNull(); }
    const TDbValue& Value() const { return value_; }
    const std::vector<TDbValue>& Items() const { return items_; }

    // Variant equality of two single values (never of arrays).
    static bool SameValues(const TDbValue& a, const TDbValue& b);
    // Boolean conversion of a single value; false when it does not convert.
    bool TryAsBoolean(bool& result) const;

private:
    Kind kind_ = Kind::Unassigned;
    TDbValue value_;
    std::vector<TDbValue> items_;
};

// An array list: whether an element equals the value (an empty array: false).
// A single list value: whether it is assigned and equals the value.
bool VariantInValues(const TvtVariant& value, const TvtVariant& list);
