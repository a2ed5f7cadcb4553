/*
 * Rewrites condition trees in place: comparisons with TRUE or FALSE become plain or negated
 * conditions, double negations vanish, NOT moves inside AND and OR, and needless brackets go. The
 * functions that take a tree by unique_ptr own it and may return a different root or null, so
 * callers have to go on with the result. Operands are taken out of their parent, rewritten and
 * added back in the same order.
 */
#include "querybuilder/core/vtSQLConditions.h"

#include "platform/sys/Utf8.h"

#include <vector>

namespace {

TSQLExpressionBrackets* AsBrackets(TastNode* n) { return dynamic_cast<TSQLExpressionBrackets*>(n); }
TSQLExpressionNot* AsNot(TastNode* n) { return dynamic_cast<TSQLExpressionNot*>(n); }
TSQLExpressionLogicalCollection* AsChain(TastNode* n) { return dynamic_cast<TSQLExpressionLogicalCollection*>(n); }
bool IsAnd(const TastNode* n) { return dynamic_cast<const TSQLExpressionAnd*>(n) != nullptr; }
bool IsOr(const TastNode* n) { return dynamic_cast<const TSQLExpressionOr*>(n) != nullptr; }

// Drops the brackets around the chain's operands; with keepOr, brackets
// around an OR chain stay.
void UnbracketOperands(TSQLExpressionLogicalCollection& chain, bool keepOr) {
    for (std::unique_ptr<TastNode>& op : TakeOperands(chain)) {
        // Without its brackets, (a OR b) AND c would read as a OR (b AND c), since AND binds
        // tighter.
        if (AsBrackets(op.get()) && !(keepOr && IsOr(SkipExpressionBrackets(op.get()))))
            op = UnwrapBrackets(std::move(op));
        chain.Add(std::move(op));
    }
}

}  // namespace

std::vector<std::unique_ptr<TastNode>> TakeOperands(TSQLExpressionItemWithList& list) {
    std::vector<std::unique_ptr<TastNode>> operands(static_cast<size_t>(list.GetCount()));
    // Extracted from the end, so the positions of the remaining items do not shift; the list is
    // left empty.
    for (size_t i = operands.size(); i-- > 0;) operands[i] = list.ExtractItem(static_cast<int>(i));
    return operands;
}

// Only looks, so ownership stays with the tree. Null gives null, because dynamic_cast of a null
// pointer does.
TastNode* SkipExpressionBrackets(TastNode* e) {
    while (auto* b = AsBrackets(e)) e = b->Operand.Get();
    return e;
}

std::unique_ptr<TastNode> UnwrapBrackets(std::unique_ptr<TastNode> e) {
    while (auto* b = AsBrackets(e.get())) {
        // The operand is released before e is replaced, or it would be freed together with its
        // bracket.
        std::unique_ptr<TastNode> inner = b->Operand.Release();
        e = std::move(inner);  // frees the bracket node
    }
    return e;
}

TSQLExpressionOperatorBinary* GetBinaryOperator(TastNode* e) {
    return dynamic_cast<TSQLExpressionOperatorBinary*>(SkipExpressionBrackets(e));
}

std::unique_ptr<TastNode> RewriteBooleanComparisons(std::unique_ptr<TastNode> e) {
    if (!e) return e;
    if (auto* chain = AsChain(e.get())) {
        std::vector<std::unique_ptr<TastNode>> operands = TakeOperands(*chain);
        for (size_t i = operands.size(); i-- > 0;) operands[i] = RewriteBooleanComparisons(std::move(operands[i]));
        for (std::unique_ptr<TastNode>& op : operands) chain->Add(std::move(op));
        return e;
    }
    if (AsNot(e.get()) || AsBrackets(e.get())) {
        auto* item = static_cast<TSQLExpressionExpressionItem*>(e.get());
        if (item->Operand) item->Operand.Set(RewriteBooleanComparisons(item->Operand.Release()));
        return e;
    }
    auto* bin = dynamic_cast<TSQLExpressionOperatorBinary*>(e.get());
    // For a condition c, c = TRUE becomes c and c = FALSE becomes NOT c. The right side has to be
    // a constant of exactly one keyword token, compared without regard to case; anything else is
    // returned unchanged.
    if (!bin || !bin->Operand || !IsConditionNode(bin->Operand.Get()) || bin->GetOperatorText() != "=") return e;
    auto* constant = dynamic_cast<TSQLExpressionConstant*>(bin->Right.Get());
    auto* token = constant && constant->GetCount() == 1 ? dynamic_cast<TastTokenKeyword*>(constant->GetItem(0))
                                                         : nullptr;
    if (!token) return e;
    const std::string word = Utf8UpperCase(token->GetText());
    if (word != "TRUE" && word != "FALSE") return e;
    // Context and left operand are taken out before e is freed; word is a copy and outlives the
    // token.
    TvtBaseSQLContext* context = e->GetContext();
    std::unique_ptr<TastNode> left = bin->Operand.Release();
    e.reset();
    if (word == "TRUE") return left;
    return TSQLExpressionExpressionItem::CreateWith<TSQLExpressionNot>(context, std::move(left));
}

std::unique_ptr<TastNode> NormalizeCondition(std::unique_ptr<TastNode> a) {
    if (!a) return a;
    TastNode* p = SkipExpressionBrackets(a.get());
    // A lone predicate comes back as it is, brackets included; stripping those is left to the
    // caller.
    if (!AsNot(p) && !AsChain(p)) return a;

    // Double negation: NOT NOT x is x.
    for (;;) {
        // Each pass removes two NOTs, looking through brackets, so NOT NOT NOT x ends as NOT x.
        auto* outer = AsNot(SkipExpressionBrackets(a.get()));
        auto* inner = outer ? AsNot(SkipExpressionBrackets(outer->Operand.Get())) : nullptr;
        if (!inner) break;
        std::unique_ptr<TastNode> rest = inner->Operand.Release();
        // Brackets around a single predicate are redundant once the NOTs are gone.
        if (!AsChain(SkipExpressionBrackets(rest.get()))) rest = UnwrapBrackets(std::move(rest));
        a = std::move(rest);
        if (!a) return a;
    }

    // De Morgan.
    if (auto* n = AsNot(SkipExpressionBrackets(a.get()))) {
        if (auto* inner = AsChain(SkipExpressionBrackets(n->Operand.Get()))) {
            std::unique_ptr<TSQLExpressionLogicalCollection> turned;
            if (IsAnd(inner))
                turned = TastNodeBase::New<TSQLExpressionOr>(a->GetContext());
            else
                turned = TastNodeBase::New<TSQLExpressionAnd>(a->GetContext());
            turned->AbsorbOperands(*inner, true);
            // Frees the old NOT with its brackets and the former chain, so the operands have to be
            // moved into turned first.
            a = std::move(turned);
        }
    }

    auto* chain = AsChain(a.get());
    if (!chain) return a;
    // From the last operand to the first; a chain of the same connective
    // gives its operands in its place.
    std::vector<std::unique_ptr<TastNode>> operands = TakeOperands(*chain);
    std::vector<std::unique_ptr<TastNode>> reversed;
    for (size_t i = operands.size(); i-- > 0;) {
        std::unique_ptr<TastNode> n = NormalizeCondition(std::move(operands[i]));
        if (!n) continue;
        // Happens when x AND NOT (a OR b) has turned its second operand into an AND: its parts
        // join the outer chain, giving x AND NOT a AND NOT b. They go in from last to first,
        // because reversed is read backwards below.
        if (&n->ClassType() == &chain->ClassType()) {
            std::vector<std::unique_ptr<TastNode>> inner =
                TakeOperands(*static_cast<TSQLExpressionLogicalCollection*>(n.get()));
            for (size_t k = inner.size(); k-- > 0;) reversed.push_back(std::move(inner[k]));
            continue;
        }
        reversed.push_back(std::move(n));
    }
    for (size_t i = reversed.size(); i-- > 0;) chain->Add(std::move(reversed[i]));
    // Null operands were dropped above, so nothing may be left; the result is then null.
    if (chain->GetCount() == 0) return nullptr;

    if (IsOr(chain)) {
        // AND binds tighter than OR, so a OR (b AND c) needs no brackets. The AND operands bared
        // here are then cleaned in turn, keeping brackets around an OR inside them.
        UnbracketOperands(*chain, false);
        for (int i = 0; i < chain->GetCount(); ++i)
            if (IsAnd(chain->GetItem(i))) UnbracketOperands(*static_cast<TSQLExpressionAnd*>(chain->GetItem(i)), true);
    } else {
        UnbracketOperands(*chain, true);
    }
    return a;
}

// The outer brackets go first, because NormalizeCondition works on the operands of a bare chain
// only.
std::unique_ptr<TastNode> NormalizeConditionTree(std::unique_ptr<TastNode> e) {
    return NormalizeCondition(UnwrapBrackets(std::move(e)));
}
