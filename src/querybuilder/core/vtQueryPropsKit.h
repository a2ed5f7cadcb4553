#pragma once
// What the dialects' query properties models share (the Qt-free halves of
// the dialogs that edit one SELECT of the visual query): the SELECT node of
// the union part being edited, its select mode as one choice, the count of a
// TOP or FIRST as the tree keeps it, and the whole numbers typed for LIMIT,
// OFFSET or FETCH FIRST.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

class TastNode;
class TSQLQualifiedName;
class TSQLSubQuerySelectExpression;
class TSQLTopIntoSelectExtender;
class TvtBaseSQLContext;
class TvtQueryBuilderControlOwner;

// The SELECT node of a union part; null for any other model object.
TSQLSubQuerySelectExpression* UnionPartSelect(TvtQueryBuilderControlOwner* modelObject);

// The select mode of a SELECT: Default is no mode node (and any node a
// dialect's dialog does not offer).
enum class TvtSelectMode { Default, Distinct, DistinctRow, All, Unique };
TvtSelectMode LoadSelectMode(const TSQLSubQuerySelectExpression& select);
// A new mode node replaces the old one, even of the same kind; Default
// leaves none.
void ApplySelectMode(TvtBaseSQLContext& context, TSQLSubQuerySelectExpression& select, TvtSelectMode mode);
// Refuses a mode that makes the rows of a union part distinct (DISTINCT,
// UNIQUE) where they were not while the part sorts by a row it does not
// output: the servers sort such a query only by the columns it outputs.
// The dialogs check it before they close.
void RefuseDistinctSort(TvtQueryBuilderControlOwner* modelObject, TvtSelectMode mode);

// The count typed for TOP or FIRST: one value expression of the dialect (its
// syntax error otherwise, or the refusal of a text deeper than the designer
// takes, vtSQLContext.h). Anything but one constant or a bracketed
// expression gets brackets: "Top 1 + 2 a" would read back as TOP 1 and the
// item "+ 2 a".
std::unique_ptr<TastNode> BracketedCount(TvtBaseSQLContext& context, const std::string& text);
// The count typed for FIRST or SKIP (InterBase, Firebird): as above, but a
// parameter stays bare, as their grammar takes it.
std::unique_ptr<TastNode> FirstSkipCount(TvtBaseSQLContext& context, const std::string& text);

// TOP of a dialect that keeps it in its TOP/INTO extender (SQL Server,
// Access): a new TOP part of the kind chosen with the count typed; a part of
// the same kind takes the new one's content and stays.
void ApplyTopPart(TvtBaseSQLContext& context, TSQLTopIntoSelectExtender& extender, bool percent, bool withTies,
                  const std::string& countText);

// The INTO target typed: none for an empty text, else the name, quoted as
// the dialect needs; a text no quoting makes a name throws "Invalid object
// name: <text>".
std::unique_ptr<TSQLQualifiedName> IntoTargetName(TvtBaseSQLContext& context, const std::string& text);

// A whole number typed into an edit: decimal digits, a leading '+' and
// blanks around them allowed. Anything else throws EConvertError "'<text>'
// is not a valid integer value"; a negative number or one above max throws
// "'<text>' is out of range: enter a whole number from 0 to <max>".
uint64_t UnsignedEntry(const std::string& text, uint64_t max = std::numeric_limits<uint64_t>::max());
