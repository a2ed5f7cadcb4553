/*
 * Writes the SQL Server parts of a parsed query back to text through a shared builder. Nodes such
 * as the COMPUTE clause and the full-text forms write themselves, while extenders write around a
 * generic node: they call the base writer and put their own words before or after it. Child parts
 * are optional in most places, and an absent one writes nothing or a fixed substitute such as "*".
 * The order of the builder calls is the order of the SQL text.
 */
#include "querybuilder/dialects/mssql/vtMSSQLNodes.h"

#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"

namespace {

// Lets the writers below pass optional children without testing them first; a null child writes
// nothing.
void WriteChild(const TastNode* node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    if (node) node->WriteSQL(b, f);
}

// GROUP BY [ ALL ] items [ WITH CUBE | ROLLUP ]: the generic clause writer
// writes the items only, which would drop ALL and the grouping mode.
void WriteGroupByPart(const TSQLSubQuerySelectExpression& select, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    if (!select.GroupBy) return;
    const TSQLGroupByList& list = *select.GroupBy;
    // The result is null if the list has no extender or one of another class; the clause is then
    // written with its items only.
    const auto* ext = dynamic_cast<const TMSSQLGroupByListExtender*>(list.GetExtender());
    WriteSelectPart(
        b, f, 1, [](TSQLBuilder& bb) { TastExtender::WriteGroupBy(bb); },
        [&](TSQLBuilder& bb, TSQLBuilderSelectFormat& ff) {
            if (ext && ext->All) {
                bb.WriteKeyword("All");
                bb.RequestSpace(3);
            }
            for (int i = 0; i < list.GetCount(); ++i) {
                if (i > 0) {
                    bb.WriteSymbol(",");
                    if (ff.GroupByFormat.GetNewLineAfterItem())
                        bb.NewLine();
                    else
                        bb.RequestSpace(2);
                }
                // Items are written one by one, so the list's own WriteSQL does not run, nor does
                // the code its extender puts around it. That is why ALL and WITH are written in
                // this function too, and a change to either must be repeated in
                // TMSSQLGroupByListExtender::WriteNodeSQL.
                list.GetItem(i)->WriteSQL(bb, ff);
            }
            if (ext && ext->GroupingMode != TMSSQLGroupByListExtender::gmNone) {
                bb.RequestSpace(3);
                bb.WriteKeyword("With");
                bb.RequestSpace(3);
                // Any mode other than gmNone and gmCube is written as Rollup, so a new mode needs
                // its own case here.
                bb.WriteKeyword(ext->GroupingMode == TMSSQLGroupByListExtender::gmCube ? "Cube" : "Rollup");
            }
        });
}

}  // namespace

TW_AST_CLASS_IMPL(TMSSQLCollate, TastNode)

TMSSQLCollate::TMSSQLCollate(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(CollationName, StaticClass());
}

void TMSSQLCollate::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Collate");
    b.RequestSpace(3);
    WriteChild(CollationName.Get(), b, f);
}

TW_AST_CLASS_IMPL(TSQLComputeItem, TastNode)

TSQLComputeItem::TSQLComputeItem(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(FunctionName, StaticClass());
    RegisterField(Expression, StaticClass());
}

void TSQLComputeItem::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (FunctionName) {
        // The name is normalized before it is written, as the builder takes the text at the moment
        // of the call. A node without a context writes its name as it stands.
        if (GetContext()) GetContext()->NormalizeAggregateName(*FunctionName);
        FunctionName->WriteSQL(b, f);
    }
    // The parentheses are written even without an expression, so the item keeps the form of a
    // call.
    b.WriteSymbol("(");
    WriteChild(Expression.Get(), b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLComputeClause, TastNodeWithList)

TSQLComputeClause::TSQLComputeClause(TastNew key, TvtBaseSQLContext* context) : TastNodeWithList(key, context) {
    RegisterField(ByList, StaticClass());
}

void TSQLComputeClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Compute");
    b.RequestSpace(3);
    // The matching PopIndent is the last step of the method. An early return between the two would
    // leave the indent in place for all text that follows.
    b.PushIndent(f.GetIndentInPart());
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0) {
            b.WriteSymbol(",");
            b.RequestSpace(2);
        }
        GetItem(i)->WriteSQL(b, f);
    }
    // Without a ByList the clause ends after its items. With one, two items give text such as
    // Compute Sum(a), Avg(b) By c.
    if (ByList) {
        b.RequestSpace(3);
        b.WriteKeyword("By");
        b.RequestSpace(3);
        ByList->WriteSQL(b, f);
    }
    b.PopIndent();
}

TW_AST_CLASS_IMPL(TSQLFromFullTextQuery, TSQLFromObject)

TSQLFromFullTextQuery::TSQLFromFullTextQuery(TastNew key, TvtBaseSQLContext* context) : TSQLFromObject(key, context) {
    RegisterField(FunctionKeyword, StaticClass());
    RegisterField(Column, StaticClass());
    RegisterField(SearchText, StaticClass());
    RegisterField(TopCount, StaticClass());
}

// Overrides only the object part of a FROM source. The text has the form keyword(table, column,
// search text, top count), where a missing column becomes "*" to search all indexed columns, and a
// missing count drops its comma as well.
void TSQLFromFullTextQuery::WriteObject(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteChild(FunctionKeyword.Get(), b, f);
    b.WriteSymbol("(");
    WriteChild(GetName(), b, f);
    b.WriteSymbol(",");
    if (Column)
        Column->WriteSQL(b, f);
    else
        b.WriteSymbol("*");
    b.WriteSymbol(",");
    WriteChild(SearchText.Get(), b, f);
    if (TopCount) {
        b.WriteSymbol(",");
        TopCount->WriteSQL(b, f);
    }
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionFulltextSearchItem, TSQLExpressionItem)

TSQLExpressionFulltextSearchItem::TSQLExpressionFulltextSearchItem(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionItem(key, context) {
    RegisterField(PredicateKeyword, StaticClass());
    RegisterField(Column, StaticClass());
    RegisterField(SearchText, StaticClass());
}

// The predicate form differs from the FROM form above in having neither a table name nor a count:
// keyword(column, search text), again with "*" in place of a missing column.
void TSQLExpressionFulltextSearchItem::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteChild(PredicateKeyword.Get(), b, f);
    b.WriteSymbol("(");
    if (Column)
        Column->WriteSQL(b, f);
    else
        b.WriteSymbol("*");
    b.WriteSymbol(",");
    WriteChild(SearchText.Get(), b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TMSSQLSubQuerySelectExpressionExtender, TSQLTopIntoSelectExtender)

void TMSSQLSubQuerySelectExpressionExtender::WriteGroupByClause(const TSQLSubQuerySelectExpression& select,
                                                                TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // Replaces the generic clause writer for the whole SELECT, so the extender on the GROUP BY
    // list gets its say.
    WriteGroupByPart(select, b, f);
}

TW_AST_CLASS_IMPL(TMSSQLExpressionItemExtender, TastExtender)

TMSSQLExpressionItemExtender::TMSSQLExpressionItemExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(Collation, StaticClass());
}

void TMSSQLExpressionItemExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                TSQLBuilderSelectFormat& f) const {
    // A tilde is also a name character here ("~a" is one name), so the bitwise
    // NOT keeps a blank before its operand.
    const auto* prefix = dynamic_cast<const TSQLExpressionOperatorPrefix*>(&node);
    if (prefix && prefix->GetOperatorText() == "~") {
        b.RequestSpace(3);
        b.WriteSymbol("~");
        b.RequestSpace(3);
        // For the tilde the operator and operand are written completely here, so the base writer
        // must not run as well or the text would appear twice.
        WriteChild(prefix->Operand.Get(), b, f);
    } else {
        TastExtender::WriteNodeSQL(node, b, f);
    }
    // Comes after both branches because COLLATE follows the finished expression, whichever way it
    // was written.
    if (Collation) {
        b.RequestSpace(3);
        Collation->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TMSSQLGroupByListExtender, TastExtender)

void TMSSQLGroupByListExtender::Assign(const TastNodeBase& source) {
    TastExtender::Assign(source);
    if (const auto* s = dynamic_cast<const TMSSQLGroupByListExtender*>(&source)) {
        // All and GroupingMode are plain values and not registered child fields, so they are
        // copied by hand. A new member of this kind must be added here or copies lose it. A source
        // of another class leaves both unchanged.
        All = s->All;
        GroupingMode = s->GroupingMode;
    }
}

void TMSSQLGroupByListExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // Serves the case where the list is written as a node of its own; a full SELECT goes through
    // WriteGroupByPart instead.
    if (All) {
        b.WriteKeyword("All");
        b.RequestSpace(3);
    }
    TastExtender::WriteNodeSQL(node, b, f);
    if (GroupingMode != gmNone) {
        b.RequestSpace(3);
        b.WriteKeyword("With");
        b.RequestSpace(3);
        b.WriteKeyword(GroupingMode == gmCube ? "Cube" : "Rollup");
    }
}

TW_AST_CLASS_IMPL(TMSSQLSelectStatementExtender, TastExtender)

TMSSQLSelectStatementExtender::TMSSQLSelectStatementExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(Compute, StaticClass());
    RegisterField(ForClause, StaticClass());
    RegisterField(OptionClause, StaticClass());
}

void TMSSQLSelectStatementExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                 TSQLBuilderSelectFormat& f) const {
    TastExtender::WriteNodeSQL(node, b, f);
    // T-SQL fixes this order: COMPUTE, then FOR, then OPTION, all after the statement itself. The
    // casts bring the three pointers to one type, which the braced list needs.
    for (const TastNode* clause : {static_cast<const TastNode*>(Compute.Get()),
                                   static_cast<const TastNode*>(ForClause.Get()),
                                   static_cast<const TastNode*>(OptionClause.Get())}) {
        if (!clause) continue;
        // The separator is requested only for a clause that exists, so absent ones leave no blank
        // line or stray space.
        b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
        clause->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TMSSQLFromSourceExtender, TastExtender)

TMSSQLFromSourceExtender::TMSSQLFromSourceExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(Hints, StaticClass());
}

void TMSSQLFromSourceExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // A built-in table function is written with its "@@"; OPENQUERY, named by
    // its keyword, is not.
    if (const auto* builtIn = dynamic_cast<const TSQLFromBuiltInFunction*>(&node)) {
        const TSQLDatabaseObject* name = builtIn->Name.Get();
        // The count is tested before the first token is read, so an empty name is written without
        // the mark. The prefix has to be added here because the scanner cuts "@@" off as a
        // separate token.
        if (name && name->GetCount() > 0 && !dynamic_cast<const TastTokenKeyword*>(name->GetToken(0)))
            b.WriteSymbol("@@");
    }
    TastExtender::WriteNodeSQL(node, b, f);
    // Table hints come last, after everything the base writer puts out for the source.
    if (Hints) {
        b.RequestSpace(3);
        Hints->WriteSQL(b, f);
    }
}
