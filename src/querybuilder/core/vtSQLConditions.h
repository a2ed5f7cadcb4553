#pragma once
// Brings a parsed WHERE or HAVING condition into the canonical shape the
// criteria grid spreads over rows and columns: redundant brackets and double
// negations go, a negated AND/OR is turned around by De Morgan's laws, nested
// chains of one connective are merged, and comparisons of a condition with
// TRUE or FALSE become the condition or its negation.
//
// Every rewrite takes the expression it is given and answers the one that
// replaces it (possibly the same, possibly nil); nodes that disappear are
// freed, operands that survive are moved.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <vector>

#include "querybuilder/core/vtSQLExpressions.h"

// The first node behind any bracket nodes; nothing changes.
TastNode* SkipExpressionBrackets(TastNode* expression);
inline const TastNode* SkipExpressionBrackets(const TastNode* expression) {
    return SkipExpressionBrackets(const_cast<TastNode*>(expression));
}
// The node behind the brackets, taken out of the innermost bracket node; the
// chain of bracket nodes is freed.
std::unique_ptr<TastNode> UnwrapBrackets(std::unique_ptr<TastNode> expression);
TSQLExpressionOperatorBinary* GetBinaryOperator(TastNode* expression);
// Takes every operand out of the list, in order, in time linear in their
// number (a chain of many conditions is rebuilt from them, not edited one
// operand at a time, which moves the rest each time).
std::vector<std::unique_ptr<TastNode>> TakeOperands(TSQLExpressionItemWithList& list);

std::unique_ptr<TastNode> RewriteBooleanComparisons(std::unique_ptr<TastNode> expression);
std::unique_ptr<TastNode> NormalizeCondition(std::unique_ptr<TastNode> expression);
// Removes the brackets around the whole condition first.
std::unique_ptr<TastNode> NormalizeConditionTree(std::unique_ptr<TastNode> expression);
