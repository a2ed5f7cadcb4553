/*
 * Turns InterBase's own query nodes back into SQL text and copies the settings they add to their
 * base classes. Writing a SELECT or a statement goes through its extender, which calls the shared
 * writers in the interbase namespace with the clauses it holds. Those writers take plain nodes,
 * words or a callback, so that they do not depend on one dialect's classes. Clauses that are
 * absent write nothing, including the space or line break before them.
 */
#include "querybuilder/dialects/interbase/vtIBNodes.h"

#include "querybuilder/core/vtSQLBuilder.h"

namespace {

// A predicate may lack an operand; its keyword is then still written.
void WriteChild(const TastNode* node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    if (node) node->WriteSQL(b, f);
}

// The items of a list, each after the first preceded by "," and a space.
void WriteItems(const TastNodeWithList& list, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    for (int i = 0; i < list.GetCount(); ++i) {
        if (i > 0) {
            b.WriteSymbol(",");
            b.RequestSpace(3);
        }
        list.GetItem(i)->WriteSQL(b, f);
    }
}

}  // namespace

namespace interbase {

// The order of the calls is the order of the clauses in the text. The plan comes as a callback
// because each dialect keeps it in a class of its own.
void WriteSelect(const TSQLSubQuerySelectExpression& select, const TastNode* transaction, const TastNode* firstSkip,
                 TFunctionRef<void(TSQLBuilder&, TSQLBuilderSelectFormat&)> writePlan, TSQLBuilder& b,
                 TSQLBuilderSelectFormat& f) {
    b.WriteKeyword("Select");
    // The indent covers what stands between SELECT and FROM and is taken back before the FROM
    // clause, so every PushIndent here needs its PopIndent.
    b.PushIndent(f.GetIndentInPart());
    if (transaction) {
        b.RequestSpace(3);
        b.WriteKeyword("Transaction");
        b.RequestSpace(3);
        transaction->WriteSQL(b, f);
    }
    // FIRST and SKIP stand before the select mode, so this must stay ahead of WriteSelectMode.
    if (firstSkip) {
        b.RequestSpace(3);
        firstSkip->WriteSQL(b, f);
    }
    select.WriteSelectMode(b, f);
    if (f.GetNewLineAfterPartKeywords()) b.NewLine();
    select.WriteSelectList(b, f);
    b.PopIndent();
    select.WriteFromClause(b, f);
    select.WriteWhereClause(b, f);
    select.WriteGroupByClause(b, f);
    select.WriteHavingClause(b, f);
    // Called whether or not there is a plan, so the callback must itself write nothing when it has
    // none. PLAN stands between HAVING and ORDER BY.
    writePlan(b, f);
    select.WriteOrderByClause(b, f);
}

void WriteStatementTail(const TastNode* forUpdate, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    if (!forUpdate) return;
    b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
    forUpdate->WriteSQL(b, f);
}

// With no columns the text ends after the second word, as in FOR UPDATE. With A and B it goes on
// to FOR UPDATE OF A, B. The array reference makes the compiler insist on exactly three words.
void WriteForUpdate(const TastNodeWithList& columns, const char* const (&words)[3], TSQLBuilder& b,
                    TSQLBuilderSelectFormat& f) {
    b.WriteKeyword(words[0]);
    b.RequestSpace(3);
    b.WriteKeyword(words[1]);
    if (columns.GetCount() == 0) return;
    b.RequestSpace(3);
    b.WriteKeyword(words[2]);
    b.RequestSpace(3);
    WriteItems(columns, b, f);
}

// The value N, isNot, the keyword Starting, with and the pattern 'A' give N Not Starting With 'A'.
// The flags add their words independently of each other.
void WritePatternPredicate(const TastNode* value, bool isNot, const char* keyword, bool with, const TastNode* pattern,
                           TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    WriteChild(value, b, f);
    b.RequestSpace(3);
    if (isNot) {
        b.WriteKeyword("Not");
        b.RequestSpace(3);
    }
    b.WriteKeyword(keyword);
    if (with) {
        b.RequestSpace(3);
        b.WriteKeyword("With");
    }
    b.RequestSpace(3);
    WriteChild(pattern, b, f);
}

TW_AST_CLASS_IMPL(TSQLExpressionContaining, TSQLExpressionOperationExpression)

void TSQLExpressionContaining::Assign(const TastNodeBase& source) {
    TSQLExpressionOperationExpression::Assign(source);
    // A source of another class has no such flag, and this node then keeps its own value.
    if (const auto* s = dynamic_cast<const TSQLExpressionContaining*>(&source)) IsNot = s->IsNot;
}

void TSQLExpressionContaining::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WritePatternPredicate(Operand.Get(), IsNot, "Containing", false, Expression.Get(), b, f);
}

TW_AST_CLASS_IMPL(TSQLExpressionStarting, TSQLExpressionOperationExpression)

void TSQLExpressionStarting::Assign(const TastNodeBase& source) {
    TSQLExpressionOperationExpression::Assign(source);
    if (const auto* s = dynamic_cast<const TSQLExpressionStarting*>(&source)) {
        // Both flags are copied here because the base class does not know them; a copy without
        // them would lose its Not or its With.
        IsNot = s->IsNot;
        HasWith = s->HasWith;
    }
}

void TSQLExpressionStarting::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WritePatternPredicate(Operand.Get(), IsNot, "Starting", HasWith, Expression.Get(), b, f);
}

}  // namespace interbase

TW_AST_CLASS_IMPL(TIBSQLPlanExpression, TastNodeWithList)

void TIBSQLPlanExpression::Assign(const TastNodeBase& source) {
    TastNodeWithList::Assign(source);
    if (const auto* s = dynamic_cast<const TIBSQLPlanExpression*>(&source)) PlanKind = s->PlanKind;
}

void TIBSQLPlanExpression::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // Indexed by PlanKind, so the order must follow the enum. SORT MERGE shares the word Sort and
    // gets its second word below.
    static const char* const kWords[] = {nullptr, "Join", "Merge", "Sort", "Sort"};
    // Keeps the null entry of pkList and any value past the table from being used as an index;
    // both are written as a bare list in parentheses.
    if (PlanKind != pkList && PlanKind <= pkSortMerge) {
        b.WriteKeyword(kWords[PlanKind]);
        if (PlanKind == pkSortMerge) {
            b.RequestSpace(3);
            b.WriteKeyword("Merge");
        }
        b.RequestSpace(3);
    }
    b.WriteSymbol("(");
    WriteItems(*this, b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TIBSQLPlanItem, TastNodeWithList)

TIBSQLPlanItem::TIBSQLPlanItem(TastNew key, TvtBaseSQLContext* context) : TastNodeWithList(key, context) {
    // The source is a field and not a list item, so GetCount and WriteItems deal with the index
    // names alone.
    RegisterField(PlanSource, StaticClass());
}

void TIBSQLPlanItem::Assign(const TastNodeBase& source) {
    TastNodeWithList::Assign(source);
    if (const auto* s = dynamic_cast<const TIBSQLPlanItem*>(&source)) AccessKind = s->AccessKind;
}

void TIBSQLPlanItem::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (PlanSource) {
        PlanSource->WriteSQL(b, f);
        b.RequestSpace(3);
    }
    // Any value other than akIndex and akOrder is written as Natural.
    b.WriteKeyword(AccessKind == akIndex ? "Index" : AccessKind == akOrder ? "Order" : "Natural");
    if (AccessKind == akNatural || GetCount() == 0) return;
    b.RequestSpace(3);
    // Only INDEX takes parentheses: the source T with I1 and I2 gives T Index (I1, I2), while
    // ORDER gives T Order I1.
    if (AccessKind == akIndex) b.WriteSymbol("(");
    WriteItems(*this, b, f);
    if (AccessKind == akIndex) b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TIBSQLForUpdateClause, TastNodeWithList)

void TIBSQLForUpdateClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    static const char* const kWords[3] = {"FOR", "UPDATE", "OF"};
    interbase::WriteForUpdate(*this, kWords, b, f);
}

TW_AST_CLASS_IMPL(TIBSQLSelectStatementExtender, TastExtender)

TIBSQLSelectStatementExtender::TIBSQLSelectStatementExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(ForUpdateClause, StaticClass());
}

void TIBSQLSelectStatementExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                 TSQLBuilderSelectFormat& f) const {
    // The statement itself must be written first, since FOR UPDATE closes the text.
    TastExtender::WriteNodeSQL(node, b, f);
    interbase::WriteStatementTail(ForUpdateClause.Get(), b, f);
}

TW_AST_CLASS_IMPL(TIBSQLSubQuerySelectExpressionExtender, TastExtender)

TIBSQLSubQuerySelectExpressionExtender::TIBSQLSubQuerySelectExpressionExtender(TastNew key,
                                                                               TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(TransactionName, StaticClass());
    RegisterField(FirstSkipClause, StaticClass());
    RegisterField(PlanClause, StaticClass());
}

std::string TIBSQLSubQuerySelectExpressionExtender::ClauseRefusingUnion() const {
    // A plan that reads a table in an index's order serves the SELECT's
    // ORDER BY, which in a union would be the union's.
    bool order = false;
    // Walks the whole plan, because an ORDER item may lie inside nested plans, as in JOIN (A
    // NATURAL, MERGE (B ORDER I1, C NATURAL)). Plans that use only NATURAL and INDEX do not refuse
    // a union.
    if (PlanClause)
        ForEachDescendant(*PlanClause, [&](TastNodeBase& node) {
            if (auto* item = dynamic_cast<TIBSQLPlanItem*>(&node); item && item->AccessKind == TIBSQLPlanItem::akOrder)
                order = true;
        });
    return order ? "PLAN ... ORDER" : std::string();
}

void TIBSQLSubQuerySelectExpressionExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                          TSQLBuilderSelectFormat& f) const {
    const auto* select = dynamic_cast<const TSQLSubQuerySelectExpression*>(&node);
    // WriteSelect needs the clause writers of a SELECT, so any other node is left to the base
    // class and the clauses held here are not written.
    if (!select) {
        TastExtender::WriteNodeSQL(node, b, f);
        return;
    }
    interbase::WriteSelect(
        *select, TransactionName.Get(), FirstSkipClause.Get(),
        [this](TSQLBuilder& bb, TSQLBuilderSelectFormat& ff) {
            // Returns before the line break, so a SELECT without a plan gets no stray space or
            // empty line ahead of its ORDER BY.
            if (!PlanClause) return;
            bb.NewLineOrSpace(ff.GetMainPartsFromNewLine(), 1);
            bb.WriteKeyword("Plan");
            bb.RequestSpace(3);
            PlanClause->WriteSQL(bb, ff);
        },
        b, f);
}
