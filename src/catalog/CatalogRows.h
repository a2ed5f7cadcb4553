#pragma once
// Reading catalog rows: texts right-trimmed as the catalog pads them, numbers
// and flags with NULL or a missing column as 0, and the columns a row must
// have (a missing one fails with its name, which the query's error names).

#include "catalog/BaseMeta.h"
#include "catalog/MsSqlText.h"
#include "platform/db/DataSet.h"

#include <string>
#include <string_view>

namespace catalogrows {

inline std::string Text(const TDataSet& ds, std::string_view name) {
    const TField* f = ds.FindField(name);
    return f && !f->IsNull() ? TrimRightBlanks(f->AsString()) : std::string();
}

inline int64_t Int(const TDataSet& ds, std::string_view name) {
    const TField* f = ds.FindField(name);
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

inline bool Bool(const TDataSet& ds, std::string_view name) { return Int(ds, name) != 0; }

inline bool IsNull(const TDataSet& ds, std::string_view name) {
    const TField* f = ds.FindField(name);
    return !f || f->IsNull();
}

// The value as stored, untrimmed; the column must exist.
inline std::string RawText(const TDataSet& ds, std::string_view name) {
    const TField& f = ds.FieldByName(name);
    return f.IsNull() ? std::string() : f.AsString();
}

inline std::string RequiredText(const TDataSet& ds, std::string_view name) {
    return TrimRightBlanks(RawText(ds, name));
}

inline int64_t RequiredInt(const TDataSet& ds, std::string_view name) {
    const TField& f = ds.FieldByName(name);
    return f.IsNull() ? 0 : f.AsLargeInt();
}

// A Unicode literal: N'...' with quotes doubled.
inline std::string Literal(const std::string& text) { return "N'" + QuoteSqlString(text) + "'"; }

}  // namespace catalogrows
