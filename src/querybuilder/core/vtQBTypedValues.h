#pragma once
// A value typed for a column, read as a value of the column's type
// (TvtValueKind, vtSyntaxProvider.h) and written as the dialect's literal of
// that type: the filter builder's value boxes and the criteria grid's cells
// read what the user types alike.
// Threads: single-threaded, as the query model.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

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
// literal; for a date, a time or an unknown kind, the standard's
// CURRENT_DATE and CURRENT_TIME as typed where the dialect reads them, else
// as CAST(CURRENT_TIMESTAMP AS DATE) (AS TIME) where it reads that, else
// refused; a bit 1 or 0 and a Boolean TRUE or FALSE (typed as 1, 0, true or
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
// (IFNULL, NVL, ISNULL of two), GREATEST, LEAST and CASE by the kind their
// values agree on, arithmetic of numbers a number, a date plus or minus a
// number or a duration and a call of the dialect's own functions what the
// dialect makes of them (TvtBaseSyntaxProvider::GetDateArithmeticKind,
// GetFunctionValueKind). Unknown otherwise.
TvtValueKind ExpressionValueKind(const TvtBaseSyntaxProvider& p, const TastNode* node);

// The kind of value an aggregate gives of its argument: a count, a sum and
// an average are numbers, the greatest and the least of the argument's kind.
TvtValueKind AggregateValueKind(const TvtBaseSyntaxProvider& p, const TSQLExpressionAggregate& aggregate,
                                const TastNode* argument);

// Whether an item of a criteria text (below) is an expression to keep as
// typed (a column, a function, a text in apostrophes...) rather than a value
// to read; the kind is the one the value would be read as.
using TvtKeepItem = std::function<bool(const std::string& item, TvtValueKind kind)>;

// A criteria cell's text as the cell reads it: the blanks of other scripts
// that a keyboard types for the space bar (U+00A0, U+2000 to U+200A, U+202F,
// U+205F, the ideographic U+3000) read as ASCII blanks at the text's ends and
// where they part an operator from what stands beside it; a blank inside an
// item stays ("東京　都" is one value). The full-width signs an input method
// types (U+FF01 to U+FF5E, the ideographic comma, the curved quotation
// marks) read as their ASCII forms where those are syntax: quotation marks
// round a value, brackets of a list or a value, a list's comma, the
// comparison signs of an operator, a pattern's % and _; one that stands
// where its ASCII form would be syntax but cannot be read so (a comparison
// sign or a bracket inside a value, a quotation mark nothing closes) is
// refused (thrown), named by its code; elsewhere, and inside a quoted text,
// a sign is the value's.
std::string CriteriaCellText(TvtBaseSQLContext* context, const std::string& typed);

// The text with the characters a reader of a message cannot see (blanks of
// other scripts, zero-width and control characters) written as their codes
// ("[U+3000]"), for the messages that quote what the user typed.
std::string VisibleText(std::string_view text);

// Why a criteria text for a number is refused where the user's decimal
// separator is a comma: its list holds digits on both sides of a comma ("In
// (3,75, 7,5)"), which may be a decimal the user wrote as the locale does;
// empty when it holds none or the kind is no number.
std::string RefuseDecimalCommas(TvtValueKind kind, const std::string& text);

// Why a criteria text for a number is refused where it holds digits joined
// by a dash ("2024-01-01", "10-5"): a date or a range typed on a number
// row, which the dialects would read as a difference; empty when it holds
// none or the kind is no number.
std::string RefuseDashedNumbers(TvtValueKind kind, const std::string& text);

// The kind of a value typed as a date "yyyy-mm-dd" (Date) or a date and a
// time (DateTime), as ReadTypedValue reads them; Unknown for any other text.
// A row whose type is not known takes such a value as a date, never as
// arithmetic.
TvtValueKind DateShapedKind(const std::string& text);

// A criteria text that does not read whole as a condition, read item by
// item: conditions, each an operator with its values or a value without
// one, joined by Or or And. An operator is one the dialect reads (a
// comparison, Like, In, Between, Is Null, their Not forms and a dialect's
// own: Ilike, Similar To, Starting With, Containing); Not may stand before a
// condition. A value without its operator is compared as the whole text of
// one value is (= a value, Like a pattern with %), also after Not and Or;
// after And it is refused. Each item after an operator is read by itself:
// an unquoted item up to its comma, its And or its end is a value of the
// kind (blanks, dashes, apostrophes and digits inside it are the value's),
// a pattern's value a text, a date on a row of unknown type a date; an item
// `keep` takes stays as typed; an item that holds an operator word or a
// comparison operator of the dialect, a bracket or a quoted text beside
// other words is refused with the hint to quote it (a date or time written
// DATE '...', TIME '...' or TIMESTAMP '...' is read as one, and a call of a
// word the dialect's grammar does not read is refused as such). False when
// the text holds no word or symbol the dialect reads as an operator (it is
// then one value of the whole text); else `sql` is the condition with its
// values as the dialect's literals, or `reason` says what cannot be read (sql
// untouched).
bool ReadCriteriaText(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& typed, const TvtKeepItem& keep,
                      std::string& sql, std::string& reason);

// A criteria text that holds no operator (ReadCriteriaText answers false)
// read as the same text after = is: one value of the kind, a pattern where
// it holds % on a row of text, or an expression `keep` takes; a bracket or a
// quoted text beside other words, or a national literal the dialect does not
// read (N'...'), is refused with the reason, never one value of the whole
// text. Answers the reason when refused (sql untouched), else empty. The
// context has a syntax provider.
std::string ReadBareCriteriaText(TvtBaseSQLContext* context, TvtValueKind kind, const std::string& typed,
                                 const TvtKeepItem& keep, std::string& sql);

// Why a criteria text is refused where the dialect's scanner reads a comment
// in it (--, /* */, MySQL's #): the comment would drop the rest of what was
// typed; empty when it holds none outside its quoted texts.
std::string RefuseComment(TvtBaseSQLContext* context, const std::string& text);

// A condition read whole from a criteria text, with each value that stands
// beside Not or Or without its operator ("= 1 Or 4", "Not London") compared
// with the row's expression (= 4); one beside And, and a comparison of
// values with each other ('Paris' = 'Rome'), are refused (thrown, with the
// typed text in the reason): no condition of constants is left.
void CompareBareValues(TastNode& condition, const std::string& typed);

// The condition a criteria text of null words alone stands for, in any
// case: "Null", "=Null" and "= Null" are "Is Null"; "Not Null", "<>Null",
// "<> Null", "!=Null" and "!= Null" are "Is Not Null" in every dialect; any
// other text as it is.
std::string NullWordsText(const std::string& text);

// A condition read whole with each null item as it reads alone: Null, Not
// Null, = Null, <> Null and != Null beside Or, And or Not, as everywhere,
// are Is Null and Is Not Null (a comparison with Null is never true).
std::unique_ptr<TastNode> ReadNullItems(std::unique_ptr<TastNode> condition);

// A condition read whole for a row that is true or false (a condition of
// the query, a true-or-false column) refused where it compares the row with
// a text in apostrophes ('abc', 'True': a server reads it as another value,
// or refuses it) or matches it with a pattern (thrown, with the typed text
// in the reason).
void RefuseValuesOfNoTruth(TastNode& condition, const std::string& typed);

// Whether a condition read whole holds, in the values it compares, what the
// cell did not mean: a condition about the row's expression ("> < 5" read
// as > (< 5)), or an operator written with the characters of a comparison
// that the dialect has no comparison for (PostgreSQL's ^= or ~~>).
bool HoldsOperatorInValue(TastNode& condition);
