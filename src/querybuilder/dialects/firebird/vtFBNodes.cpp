/*
 * Copies and writes back the Firebird-only parts of the syntax tree. Predicates and the FOR UPDATE
 * clause hand their fields to the shared InterBase writers with Firebird's words. The two
 * extenders hold the clauses that the common SELECT nodes have no field for, and step in when
 * their node is written, so that each clause lands in its place in the text.
 */
#include "querybuilder/dialects/firebird/vtFBNodes.h"

#include "platform/sys/SysUtils.h"
#include "querybuilder/core/vtSQLBuilder.h"

namespace firebird {

TW_AST_CLASS_IMPL(TSQLExpressionContaining, TSQLExpressionOperationExpression)

void TSQLExpressionContaining::Assign(const TastNodeBase& source) {
    TSQLExpressionOperationExpression::Assign(source);
    // A source of another class gives only what the base class copies, and IsNot keeps its value.
    if (const auto* s = dynamic_cast<const TSQLExpressionContaining*>(&source)) IsNot = s->IsNot;
}

void TSQLExpressionContaining::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // The false stands where STARTING passes HasWith, as CONTAINING has no WITH.
    interbase::WritePatternPredicate(Operand.Get(), IsNot, "Containing", false, Expression.Get(), b, f);
}

TW_AST_CLASS_IMPL(TSQLExpressionStarting, TSQLExpressionOperationExpression)

void TSQLExpressionStarting::Assign(const TastNodeBase& source) {
    TSQLExpressionOperationExpression::Assign(source);
    if (const auto* s = dynamic_cast<const TSQLExpressionStarting*>(&source)) {
        IsNot = s->IsNot;
        HasWith = s->HasWith;
    }
}

void TSQLExpressionStarting::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    interbase::WritePatternPredicate(Operand.Get(), IsNot, "Starting", HasWith, Expression.Get(), b, f);
}

}  // namespace firebird

TW_AST_CLASS_IMPL(TFirebirdSQLForUpdateClause, TastNodeWithList)

void TFirebirdSQLForUpdateClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    static const char* const kWords[3] = {"For", "Update", "Of"};
    interbase::WriteForUpdate(*this, kWords, b, f);
}

TW_AST_CLASS_IMPL(TFirebirdSQLSelectStatementExtender, TastExtender)

TFirebirdSQLSelectStatementExtender::TFirebirdSQLSelectStatementExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(ForUpdateClause, StaticClass());
}

void TFirebirdSQLSelectStatementExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                       TSQLBuilderSelectFormat& f) const {
    // The statement itself comes first, since FOR UPDATE closes it.
    TastExtender::WriteNodeSQL(node, b, f);
    interbase::WriteStatementTail(ForUpdateClause.Get(), b, f);
}

TW_AST_CLASS_IMPL(TFirebirdSQLSubQuerySelectExpressionExtender, TastExtender)

TFirebirdSQLSubQuerySelectExpressionExtender::TFirebirdSQLSubQuerySelectExpressionExtender(
    TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(TransactionName, StaticClass());
    RegisterField(FirstSkipClause, StaticClass());
    RegisterField(PlanClause, StaticClass());
}

std::string TFirebirdSQLSubQuerySelectExpressionExtender::ClauseRefusingUnion() const {
    // A plan that reads a table in an index's order serves the SELECT's
    // ORDER BY, which in a union would be the union's.
    bool order = false;
    // The whole tree is walked because a plan item can lie deep inside brackets, SORT or JOIN
    // lists. The parser stores the word as "Order", hence the comparison in upper case.
    if (PlanClause)
        ForEachDescendant(*PlanClause, [&](TastNodeBase& node) {
            if (auto* word = dynamic_cast<TastTokenKeyword*>(&node); word && UpperCase(word->GetText()) == "ORDER")
                order = true;
        });
    return order ? "PLAN ... ORDER" : std::string();
}

void TFirebirdSQLSubQuerySelectExpressionExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                                TSQLBuilderSelectFormat& f) const {
    // The plan belongs in the middle of a SELECT, so the SELECT is written by the shared writer as
    // a whole, not by the base class with a tail added. A node of another class takes the base
    // class's way.
    const auto* select = dynamic_cast<const TSQLSubQuerySelectExpression*>(&node);
    if (!select) {
        TastExtender::WriteNodeSQL(node, b, f);
        return;
    }
    interbase::WriteSelect(
        *select, TransactionName.Get(), FirstSkipClause.Get(),
        [this](TSQLBuilder& bb, TSQLBuilderSelectFormat& ff) {
            // WriteSelect calls this back for the plan. Without one nothing is written, not even a
            // line break.
            if (!PlanClause) return;
            bb.NewLineOrSpace(ff.GetMainPartsFromNewLine(), 1);
            // PlanClause holds only what follows the word, so the word is written here.
            bb.WriteKeyword("Plan");
            bb.PushIndent(ff.GetIndentInPart());
            bb.NewLineOrSpace(ff.GetNewLineAfterPartKeywords(), 3);
            PlanClause->WriteSQL(bb, ff);
            bb.PopIndent();
        },
        b, f);
}
