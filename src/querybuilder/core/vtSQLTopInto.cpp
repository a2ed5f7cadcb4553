/*
 * Writes a SELECT with TOP and INTO woven in, by taking over the SELECT node and calling that
 * node's own clause writers around the two extra parts.
 */
#include "querybuilder/core/vtSQLTopInto.h"

#include "querybuilder/core/vtSQLBuilder.h"

TW_AST_CLASS_IMPL(TSQLTopIntoSelectExtender, TastExtender)

TSQLTopIntoSelectExtender::TSQLTopIntoSelectExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(TopPart, StaticClass());
    RegisterField(IntoTarget, StaticClass());
}

void TSQLTopIntoSelectExtender::WriteTopPart(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!TopPart) return;
    b.RequestSpace(3);
    TopPart->WriteSQL(b, f);
}

void TSQLTopIntoSelectExtender::WriteIntoClause(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!IntoTarget) return;
    b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 0);
    b.WriteKeyword("Into");
    // Pushed before the possible line break, so that a target on a new line is already indented.
    b.PushIndent(f.GetIndentInPart());
    b.NewLineOrSpace(f.GetNewLineAfterPartKeywords(), 1);
    IntoTarget->WriteSQL(b, f);
    b.PopIndent();
}

void TSQLTopIntoSelectExtender::WriteGroupByClause(const TSQLSubQuerySelectExpression& select, TSQLBuilder& b,
                                                   TSQLBuilderSelectFormat& f) const {
    select.WriteGroupByClause(b, f);
}

void TSQLTopIntoSelectExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    const auto* select = dynamic_cast<const TSQLSubQuerySelectExpression*>(&node);
    // The extender can be asked to write other nodes as well; those keep the base behaviour.
    if (!select) {
        TastExtender::WriteNodeSQL(node, b, f);
        return;
    }
    b.WriteKeyword("Select");
    b.PushIndent(f.GetIndentInPart());
    select->WriteSelectMode(b, f);
    WriteTopPart(b, f);
    // The break comes after TOP and not after the keyword, so SELECT, mode and TOP stay together
    // and the list starts the new line, still within the indent.
    if (f.GetNewLineAfterPartKeywords()) b.NewLine();
    select->WriteSelectList(b, f);
    b.PopIndent();
    WriteIntoClause(b, f);
    select->WriteFromClause(b, f);
    select->WriteWhereClause(b, f);
    // Goes through the virtual method, so a derived dialect changes GROUP BY without repeating
    // this sequence.
    WriteGroupByClause(*select, b, f);
    select->WriteHavingClause(b, f);
    select->WriteOrderByClause(b, f);
}
