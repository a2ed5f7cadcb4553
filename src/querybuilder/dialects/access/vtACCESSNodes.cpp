/*
 * Writes a column reference with the separators it was typed with, '!' or '.', as long as no FROM
 * source is bound to it. Other references go to the base class.
 */
#include "querybuilder/dialects/access/vtACCESSNodes.h"

#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLNames.h"

TW_AST_CLASS_IMPL(TAccessSubQuerySelectExpressionExtender, TSQLTopIntoSelectExtender)

TW_AST_CLASS_IMPL(TAccessObjectColumnExtender, TastExtender)

void TAccessObjectColumnExtender::Assign(const TastNodeBase& source) {
    TastExtender::Assign(source);
    if (const auto* s = dynamic_cast<const TAccessObjectColumnExtender*>(&source)) Bangs = s->Bangs;
}

void TAccessObjectColumnExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    const auto* column = dynamic_cast<const TSQLObjectColumn*>(&node);
    if (!Bangs || !column || column->GetSource()) {
        TastExtender::WriteNodeSQL(node, b, f);
        return;
    }
    for (int i = column->GetCount() - 1; i >= 0; --i) {
        column->GetToken(i)->WriteSQL(b, f);
        // Forms!Orders!Total has Bangs 3: bits 1 and 0 stand before Orders and Total.
        if (i > 0) b.WriteSymbol(Bangs & (1u << (i - 1)) ? "!" : ".");
    }
}
