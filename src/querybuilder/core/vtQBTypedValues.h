#pragma once
// A value typed for a column, read as a value of the column's type
// (TvtValueKind, vtSyntaxProvider.h) and written as the dialect's literal of
// that type: the filter builder's value boxes and the criteria grid's cells
// read what the user types alike.
// Threads: single-threaded, as the query model.

#include <functional>
#include <string>

#include "querybuilder/core/vtSyntaxProvider.h"

class TastNode;
class TSQLExpressionAggregate;
class TvtBaseSQLContext;

// A decimal number with "." as separator (and an optional exponent), in
// every locale.
bool IsNumberText(const std::string& text);

// The SQL of the typed text (trimmed) as a value of the kind: a text or a
// national text quoted as the dialect reads it back; a number as typed when
// it reads as one (with "." as decimal separator); a date "yyyy-mm-dd", a
// time "hh:mm[:ss[.f]]" or both (after a blank or "T", with an optional
// offset "+hh:mm"), also when typed in a dialect's own literal form ('...',
// #...#, DATE '...', CAST(... AS ...), TO_DATE(...)), as the dialect's
// literal; a bit 1 or 0 and a Boolean TRUE or FALSE (typed as 1, 0, true or
// false); a GUID (in braces or not) as a text; a binary value as the dialect
// writes one (0x..., X'...'). Unknown: a number when it reads as one, else
// a text. Answers the reason when the text is no value of the kind, with
// sql untouched; else an empty text. The context's dialect writes the
// literals (without one, a text in apostrophes).
std::string ReadTypedValue(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& typed, std::string& sql);

// The text a value was typed as where the user typed it bare: a number or a
// sum of numbers ("2024-01-01" reads as one; `numeric` set), True or False,
// or a name that binds to no column in reach (nor outside the query);
// empty for anything else (a text in apostrophes, a column, a function...).
std::string BareValueText(const TastNode* v, bool& numeric);

// The kind of value an expression gives where its operands tell: a column
// by the catalog's type, an aggregate, a CAST by the type it names, COALESCE
// (IFNULL, NVL, ISNULL of two) by the kind its operands agree on, arithmetic
// of numbers a number (a date plus a number is a date in some dialects, so
// arithmetic of anything else stays unknown). Unknown otherwise.
TvtValueKind ExpressionValueKind(const TvtBaseSyntaxProvider& p, const TastNode* node);

// The kind of value an aggregate gives of its argument: a count, a sum and
// an average are numbers, the greatest and the least of the argument's kind.
TvtValueKind AggregateValueKind(const TvtBaseSyntaxProvider& p, const TSQLExpressionAggregate& aggregate,
                                const TastNode* argument);

// Whether an item of a criteria text (below) is an expression to keep as
// typed (a column, a function, a text in apostrophes...) rather than a value
// to read; the kind is the one the value would be read as.
using TvtKeepItem = std::function<bool(const std::string& item, TvtValueKind kind)>;

// A criteria text that begins with a comparison operator or an operator word
// the dialect reads (Like, In, Between, their Not forms, and a dialect's own:
// Ilike, Similar To, Starting With, Containing), or several such conditions
// joined by Or or And ("Like a% Or Like P%"). Each item after an operator is
// read by itself: an unquoted item up to its comma, its And or its end is a
// value of the kind (blanks, dashes, apostrophes and digits inside it are
// the value's), a pattern's value a text; an item `keep` takes stays as
// typed. False when the text begins with no such operator; else `sql` is
// the condition with its values as the dialect's literals, or `reason` says
// which item cannot be read (sql untouched).
bool ReadOperatorText(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& typed, const TvtKeepItem& keep,
                      std::string& sql, std::string& reason);
