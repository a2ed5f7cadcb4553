/*
 * Turns Oracle-specific syntax tree nodes back into SQL text and copies their plain fields. Clause
 * nodes write themselves through WriteOwnSQL, passing the builder and the current format down to
 * their children, so the text comes out in the order of the calls. Extenders instead take over the
 * writing of a general select, FROM object or derived table, and insert the Oracle clauses at the
 * place the grammar demands. Spaces are requested between parts, and absent optional parts are
 * mostly skipped without a trace. Assign calls the base class first and then copies the fields
 * that only the derived class knows.
 */
#include "querybuilder/dialects/oracle/vtOracleNodes.h"

#include <initializer_list>
#include <string>

#include "querybuilder/core/vtSQLBuilder.h"

namespace {

// Lets callers pass an optional child directly: a null child writes nothing. Spacing stays with
// the caller, so a space requested beforehand is requested even when the child is absent.
void WriteChild(const TastNode* node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    if (node) node->WriteSQL(b, f);
}

// Keywords separated by plain spaces: "Connect By", "Unique Single Reference".
void WriteWords(TSQLBuilder& b, std::initializer_list<const char*> words) {
    // The space goes before each word except the first, so nothing trails the last word and the
    // caller decides what follows it.
    bool first = true;
    for (const char* w : words) {
        if (!first) b.RequestSpace(3);
        b.WriteKeyword(w);
        first = false;
    }
}

// The update mode of a rule or of the rules clause, each word followed by a space.
void WriteRuleKind(unsigned char kind, TSQLBuilder& b) {
    // No kind means no output and no space. Otherwise the space comes after each word, so
    // rkUpsertAll gives "Upsert All " and the caller can write the next part at once.
    if (kind == rkNone) return;
    b.WriteKeyword(kind == rkUpdate ? "Update" : "Upsert");
    b.RequestSpace(3);
    if (kind != rkUpsertAll) return;
    b.WriteKeyword("All");
    b.RequestSpace(3);
}

// "(" the query ")" of a reference model or derived table.
void WriteBracketedQuery(const TSQLSubSelectStatement* query, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    // The brackets are written even without a query, which then gives "()". The caller picks the
    // format, so the inner query may be laid out differently from the text around it.
    b.WriteSymbol("(");
    if (query) query->WriteSQL(b, f);
    b.WriteSymbol(")");
}

// Copies fields only when the source really is a T; for another node type the cast yields null and
// the target keeps its values. Callers must spell out T, because a lambda converts to the function
// pointer but cannot be used to deduce T from it. For the same reason the lambda must not capture
// anything.
template <class T>
void CopyFields(T& target, const TastNodeBase& source, void (*copy)(T&, const T&)) {
    if (const auto* s = dynamic_cast<const T*>(&source)) copy(target, *s);
}

}  // namespace

// ---- FOR UPDATE

TW_AST_CLASS_IMPL(ToraSQLForUpdateClause, TastNodeWithList)

void ToraSQLForUpdateClause::Assign(const TastNodeBase& source) {
    // The list items are left to the base call. A plain field added to this class must also be
    // added to the lambda below, or copies will lose it.
    TastNodeWithList::Assign(source);
    CopyFields<ToraSQLForUpdateClause>(*this, source, [](ToraSQLForUpdateClause& t, const ToraSQLForUpdateClause& s) {
        t.WaitMode = s.WaitMode;
        t.WaitSeconds = s.WaitSeconds;
    });
}

// With items a and b, wmWait and 5 seconds, this gives "For Update Of a, b Wait 5". An empty list
// leaves out "Of" as well, and a mode other than the two tested adds nothing after the items.
void ToraSQLForUpdateClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteWords(b, {"For", "Update"});
    if (GetCount() > 0) {
        b.RequestSpace(3);
        b.WriteKeyword("Of");
        for (int i = 0; i < GetCount(); ++i) {
            b.RequestSpace(3);
            GetItem(i)->WriteSQL(b, f);
            // The comma follows directly on the item, and the space after it comes from the next
            // turn of the loop, so the last item has neither.
            if (i + 1 < GetCount()) b.WriteSymbol(",");
        }
    }
    if (WaitMode == wmNoWait) {
        b.RequestSpace(3);
        b.WriteKeyword("NoWait");
    } else if (WaitMode == wmWait) {
        b.RequestSpace(3);
        b.WriteKeyword("Wait");
        b.RequestSpace(3);
        // The seconds are read only in this mode; in the others WaitSeconds has no effect on the
        // text.
        b.WriteNumber(std::to_string(WaitSeconds));
    }
}

// ---- START WITH ... CONNECT BY

TW_AST_CLASS_IMPL(ToraSQLHierarchicalQueryClause, TastNode)

ToraSQLHierarchicalQueryClause::ToraSQLHierarchicalQueryClause(TastNew key, TvtBaseSQLContext* context)
    : TastNode(key, context) {
    // Child nodes are registered here, while Assign names just the plain NoCycle flag and leaves
    // the children to the base class.
    RegisterField(StartWith, StaticClass());
    RegisterField(ConnectBy, StaticClass());
}

void ToraSQLHierarchicalQueryClause::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    CopyFields<ToraSQLHierarchicalQueryClause>(
        *this, source,
        [](ToraSQLHierarchicalQueryClause& t, const ToraSQLHierarchicalQueryClause& s) { t.NoCycle = s.NoCycle; });
}

// Start With is optional and comes first when present, whereas "Connect By" is written in any
// case. With both conditions and NoCycle the result reads "Start With x Connect By NoCycle y".
void ToraSQLHierarchicalQueryClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (StartWith) {
        WriteWords(b, {"Start", "With"});
        b.RequestSpace(3);
        // Both conditions use the WHERE settings, so they are laid out like the query's own WHERE
        // condition.
        WriteNodeCondition(StartWith.Get(), b, f, f.WhereFormat, 0);
        b.RequestSpace(3);
    }
    WriteWords(b, {"Connect", "By"});
    if (NoCycle) {
        b.RequestSpace(3);
        b.WriteKeyword("NoCycle");
    }
    if (ConnectBy) {
        b.RequestSpace(3);
        WriteNodeCondition(ConnectBy.Get(), b, f, f.WhereFormat, 0);
    }
}

// ---- lists

TW_AST_CLASS_IMPL(ToraSQLCommaList, TastNodeWithList)

void ToraSQLCommaList::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { WriteNodeList(this, b, f, 2); }

// A comma list with "Partition By" in front and no brackets round the items.
TW_AST_CLASS_IMPL(ToraSQLQueryPartitionClause, ToraSQLCommaList)

void ToraSQLQueryPartitionClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteWords(b, {"Partition", "By"});
    b.RequestSpace(3);
    // The qualified call runs the inherited list writer on this same node; an unqualified one
    // would call this method again without end.
    ToraSQLCommaList::WriteOwnSQL(b, f);
}

// Inherits the plain list writer, which adds no brackets. Whoever needs them writes them, as
// ToraSQLModelColumnClauses does round its dimensions and measures.
TW_AST_CLASS_IMPL(ToraSQLModelColumnsList, ToraSQLCommaList)

// ---- MODEL

TW_AST_CLASS_IMPL(ToraSQLModelCellAssignment, ToraSQLCommaList)

ToraSQLModelCellAssignment::ToraSQLModelCellAssignment(TastNew key, TvtBaseSQLContext* context)
    : ToraSQLCommaList(key, context) {
    RegisterField(CellColumn, StaticClass());
}

// The node's own list items are the cell's subscripts, and the column stands in front as a
// separate child. Column s with items 1 and 2 gives "s[1, 2]".
void ToraSQLModelCellAssignment::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteChild(CellColumn.Get(), b, f);
    b.WriteSymbol("[");
    ToraSQLCommaList::WriteOwnSQL(b, f);
    b.WriteSymbol("]");
}

TW_AST_CLASS_IMPL(ToraSQLModelRuleItem, TastNode)

ToraSQLModelRuleItem::ToraSQLModelRuleItem(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(Target, StaticClass());
    RegisterField(RuleOrderBy, StaticClass());
    RegisterField(AssignedValue, StaticClass());
}

void ToraSQLModelRuleItem::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    CopyFields<ToraSQLModelRuleItem>(
        *this, source, [](ToraSQLModelRuleItem& t, const ToraSQLModelRuleItem& s) { t.RuleKind = s.RuleKind; });
}

// Writes one rule from left to right: update mode, target cell, optional ordering, then the value.
// With rkUpsertAll, target s[1] and value 5 the text is "Upsert All s[1] = 5".
void ToraSQLModelRuleItem::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteRuleKind(RuleKind, b);
    WriteChild(Target.Get(), b, f);
    if (RuleOrderBy) {
        // The clause writes its items only: its words are the rule's to write.
        b.RequestSpace(3);
        // The keywords must be written before the clause itself, or the sort items would follow
        // the target with nothing to introduce them.
        RuleOrderBy->WriteKeywords(b);
        b.RequestSpace(3);
        RuleOrderBy->WriteSQL(b, f);
    }
    b.RequestSpace(3);
    b.WriteSymbol("=");
    b.RequestSpace(2);
    WriteChild(AssignedValue.Get(), b, f);
}

TW_AST_CLASS_IMPL(ToraSQLModelRulesClause, ToraSQLCommaList)

ToraSQLModelRulesClause::ToraSQLModelRulesClause(TastNew key, TvtBaseSQLContext* context)
    : ToraSQLCommaList(key, context) {
    RegisterField(IterateCount, StaticClass());
    RegisterField(UntilCondition, StaticClass());
}

// The rules are list items and go with the base call, as do the registered children; just the two
// mode fields are copied here.
void ToraSQLModelRulesClause::Assign(const TastNodeBase& source) {
    ToraSQLCommaList::Assign(source);
    CopyFields<ToraSQLModelRulesClause>(*this, source,
                                        [](ToraSQLModelRulesClause& t, const ToraSQLModelRulesClause& s) {
                                            t.RulesKind = s.RulesKind;
                                            t.OrderKind = s.OrderKind;
                                        });
}

// Each optional part ends by requesting a space, so parts can be left out independently. With
// rkUpdate, okAutomatic, a count of 4 and a condition c, the text is "Rules Update Automatic Order
// Iterate(4) Until(c) (" followed by the rules and ")".
void ToraSQLModelRulesClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Rules");
    b.RequestSpace(3);
    WriteRuleKind(RulesKind, b);
    if (OrderKind != okNone) {
        // A set order that is not okAutomatic is written as "Sequential".
        WriteWords(b, {OrderKind == okAutomatic ? "Automatic" : "Sequential", "Order"});
        b.RequestSpace(3);
    }
    if (IterateCount) {
        b.WriteKeyword("Iterate");
        b.WriteSymbol("(");
        IterateCount->WriteSQL(b, f);
        b.WriteSymbol(")");
        b.RequestSpace(3);
        // Nested because Until belongs to Iterate in Oracle's grammar: a condition without an
        // iteration count is not written.
        if (UntilCondition) {
            b.WriteKeyword("Until");
            b.WriteSymbol("(");
            // The condition follows the HAVING settings, unlike the hierarchical clause, which
            // uses those of WHERE.
            WriteNodeCondition(UntilCondition.Get(), b, f, f.HavingFormat, 0);
            b.WriteSymbol(")");
            b.RequestSpace(3);
        }
    }
    // The brackets round the rules are unconditional, so an empty list still produces them.
    b.WriteSymbol("(");
    ToraSQLCommaList::WriteOwnSQL(b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(ToraSQLModelColumn, TastNode)

ToraSQLModelColumn::ToraSQLModelColumn(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(ColumnExpression, StaticClass());
    RegisterField(ColumnAlias, StaticClass());
}

void ToraSQLModelColumn::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteChild(ColumnExpression.Get(), b, f);
    // Without an alias the method stops here, so no stray space is requested after the expression.
    if (!ColumnAlias) return;
    b.RequestSpace(3);
    ColumnAlias->WriteSQL(b, f);
}

TW_AST_CLASS_IMPL(ToraSQLModelColumnClauses, TastNode)

ToraSQLModelColumnClauses::ToraSQLModelColumnClauses(TastNew key, TvtBaseSQLContext* context)
    : TastNode(key, context) {
    RegisterField(PartitionBy, StaticClass());
    RegisterField(PartitionAlias, StaticClass());
    RegisterField(Dimensions, StaticClass());
    RegisterField(Measures, StaticClass());
}

// The partition list and its alias may be missing, but the dimension and measure parts are written
// with their keywords and brackets in any case; a null child leaves "()" behind.
void ToraSQLModelColumnClauses::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // No space is requested here after either child; separation is left to WriteChildSQL, which is
    // called with true.
    WriteChildSQL(PartitionBy.Get(), b, true, f);
    WriteChildSQL(PartitionAlias.Get(), b, true, f);
    WriteWords(b, {"Dimension", "By"});
    b.RequestSpace(3);
    b.WriteSymbol("(");
    WriteChild(Dimensions.Get(), b, f);
    b.WriteSymbol(")");
    b.RequestSpace(3);
    b.WriteKeyword("Measures");
    b.RequestSpace(3);
    b.WriteSymbol("(");
    WriteChild(Measures.Get(), b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(ToraSQLModelCellReferenceOptions, TastNode)

void ToraSQLModelCellReferenceOptions::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    CopyFields<ToraSQLModelCellReferenceOptions>(
        *this, source, [](ToraSQLModelCellReferenceOptions& t, const ToraSQLModelCellReferenceOptions& s) {
            t.NavMode = s.NavMode;
            t.UniqueMode = s.UniqueMode;
        });
}

// The two settings are independent. nmIgnoreNav with umDimension gives "Ignore Nav Unique
// Dimension", and when both are none nothing is written.
void ToraSQLModelCellReferenceOptions::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    if (NavMode != nmNone) WriteWords(b, {NavMode == nmIgnoreNav ? "Ignore" : "Keep", "Nav"});
    if (UniqueMode == umNone) return;
    // The space is needed only when the Nav words precede it; otherwise the clause would open with
    // one.
    if (NavMode != nmNone) b.RequestSpace(3);
    if (UniqueMode == umDimension)
        WriteWords(b, {"Unique", "Dimension"});
    else
        WriteWords(b, {"Unique", "Single", "Reference"});
}

TW_AST_CLASS_IMPL(ToraSQLModelReference, TastNode)

ToraSQLModelReference::ToraSQLModelReference(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(ModelName, StaticClass());
    RegisterField(ReferenceQuery, StaticClass());
    RegisterField(ColumnClauses, StaticClass());
    RegisterField(CellOptions, StaticClass());
}

// Writes "Reference", the name, "On" and the bracketed query, then the column clauses and any cell
// options.
void ToraSQLModelReference::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Reference");
    b.RequestSpace(3);
    WriteChildSQL(ModelName.Get(), b, true, f);
    b.WriteKeyword("On");
    b.RequestSpace(3);
    // The query takes the builder's format for subqueries in expressions, while the parts after it
    // go on with the format that was passed in.
    WriteBracketedQuery(ReferenceQuery.Get(), b, b.ExpressionsSubQueryFormat());
    b.RequestSpace(3);
    WriteChild(ColumnClauses.Get(), b, f);
    // The object may exist with neither setting chosen, so a null test is not enough to avoid a
    // space with nothing after it.
    if (CellOptions && !CellOptions->IsEmpty()) {
        b.RequestSpace(3);
        CellOptions->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(ToraSQLModelMain, TastNode)

ToraSQLModelMain::ToraSQLModelMain(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(ModelName, StaticClass());
    RegisterField(ColumnClauses, StaticClass());
    RegisterField(CellOptions, StaticClass());
    RegisterField(Rules, StaticClass());
}

void ToraSQLModelMain::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // "Main" serves only to introduce a name. An unnamed main model starts directly with its
    // column clauses.
    if (ModelName) {
        b.WriteKeyword("Main");
        b.RequestSpace(3);
        WriteChildSQL(ModelName.Get(), b, true, f);
    }
    WriteChildSQL(ColumnClauses.Get(), b, true, f);
    if (CellOptions) {
        CellOptions->WriteSQL(b, f);
        b.RequestSpace(3);
    }
    // The rules close the main model, so no space is requested after them.
    WriteChild(Rules.Get(), b, f);
}

TW_AST_CLASS_IMPL(ToraSQLModelReturnRowsClause, TastNode)

void ToraSQLModelReturnRowsClause::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    CopyFields<ToraSQLModelReturnRowsClause>(
        *this, source,
        [](ToraSQLModelReturnRowsClause& t, const ToraSQLModelReturnRowsClause& s) { t.ReturnKind = s.ReturnKind; });
}

// Only rrUpdated selects "Return Updated Rows"; any other value gives "Return All Rows".
void ToraSQLModelReturnRowsClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    WriteWords(b, {"Return", ReturnKind == rrUpdated ? "Updated" : "All", "Rows"});
}

// The list items of this node are the reference models; the main model is a separate child because
// there is just one and it must come last.
TW_AST_CLASS_IMPL(ToraSQLModelClause, TastNodeWithList)

ToraSQLModelClause::ToraSQLModelClause(TastNew key, TvtBaseSQLContext* context) : TastNodeWithList(key, context) {
    RegisterField(CellOptions, StaticClass());
    RegisterField(ReturnRows, StaticClass());
    RegisterField(MainModel, StaticClass());
}

// The clause's parts follow MODEL as the body of a SELECT part: on the
// keyword's line, or indented below it.
void ToraSQLModelClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteSelectPart(
        b, f, 1, [](TSQLBuilder& bb) { bb.WriteKeyword("Model"); },
        [this](TSQLBuilder& bb, TSQLBuilderSelectFormat& ff) {
            // The order is fixed by Oracle's grammar: cell options, return rows, reference models,
            // main model. The body writes with the bb and ff it is handed, not the outer b and f,
            // so it follows the layout WriteSelectPart has chosen.
            if (CellOptions && !CellOptions->IsEmpty()) WriteChildSQL(CellOptions.Get(), bb, true, ff);
            WriteChildSQL(ReturnRows.Get(), bb, true, ff);
            for (int i = 0; i < GetCount(); ++i) WriteChildSQL(GetItem(i), bb, true, ff);
            WriteChild(MainModel.Get(), bb, ff);
        });
}

// ---- FROM sources

TW_AST_CLASS_IMPL(ToraSQLFromObjectOnly, TSQLFromObject)

void ToraSQLFromObjectOnly::WriteObject(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // Wraps just the object, giving "Only(emp)". The alias is written separately and so lands
    // outside the bracket.
    b.WriteKeyword("Only");
    b.WriteSymbol("(");
    TSQLFromObject::WriteObject(b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(ToraSQLPartitionClause, TastNode)

ToraSQLPartitionClause::ToraSQLPartitionClause(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(PartitionName, StaticClass());
}

void ToraSQLPartitionClause::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    CopyFields<ToraSQLPartitionClause>(*this, source, [](ToraSQLPartitionClause& t, const ToraSQLPartitionClause& s) {
        t.PartitionKind = s.PartitionKind;
    });
}

void ToraSQLPartitionClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // A kind other than pkSubPartition is written as "Partition", so the result is "Partition(p1)"
    // or "SubPartition(p1)".
    b.WriteKeyword(PartitionKind == pkSubPartition ? "SubPartition" : "Partition");
    b.WriteSymbol("(");
    WriteChild(PartitionName.Get(), b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(ToraSQLSampleClause, TastNode)

void ToraSQLSampleClause::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    CopyFields<ToraSQLSampleClause>(*this, source, [](ToraSQLSampleClause& t, const ToraSQLSampleClause& s) {
        t.Block = s.Block;
        t.Percent = s.Percent;
        t.Seed = s.Seed;
    });
}

// With Block set, a percentage of 10 and a seed of 42, the text is "Sample Block (10) Seed (42)".
// The percentage is written in any case.
void ToraSQLSampleClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    b.WriteKeyword("Sample");
    if (Block) {
        b.RequestSpace(3);
        b.WriteKeyword("Block");
    }
    // Percent and Seed are strings and go out as they stand, without being parsed or rounded.
    auto bracketed = [&b](const std::string& number) {
        b.RequestSpace(3);
        b.WriteSymbol("(");
        b.WriteNumber(number);
        b.WriteSymbol(")");
    };
    bracketed(Percent);
    // An empty string means that no seed was given, so a seed of "0" is still written.
    if (Seed.empty()) return;
    b.RequestSpace(3);
    b.WriteKeyword("Seed");
    bracketed(Seed);
}

TW_AST_CLASS_IMPL(ToraSQLFromCollection, TSQLFromSource)

ToraSQLFromCollection::ToraSQLFromCollection(TastNew key, TvtBaseSQLContext* context) : TSQLFromSource(key, context) {
    RegisterField(CollectionExpression, StaticClass());
}

bool ToraSQLFromCollection::WriteReference(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // A collection expression has no name of its own to refer to. Without an alias nothing is
    // written, and false tells the caller so.
    if (!Alias) return false;
    Alias->WriteName(b, f);
    return true;
}

// Writes "Table(" expression ")" and leaves the alias out, as the other WriteObject override here
// does.
void ToraSQLFromCollection::WriteObject(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Table");
    b.WriteSymbol("(");
    WriteChild(CollectionExpression.Get(), b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(ToraSQLSubQueryRestrictionClause, TastNode)

ToraSQLSubQueryRestrictionClause::ToraSQLSubQueryRestrictionClause(TastNew key, TvtBaseSQLContext* context)
    : TastNode(key, context) {
    RegisterField(ConstraintName, StaticClass());
}

void ToraSQLSubQueryRestrictionClause::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    CopyFields<ToraSQLSubQueryRestrictionClause>(
        *this, source, [](ToraSQLSubQueryRestrictionClause& t, const ToraSQLSubQueryRestrictionClause& s) {
            t.RestrictionKind = s.RestrictionKind;
        });
}

void ToraSQLSubQueryRestrictionClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("With");
    b.RequestSpace(3);
    // The read-only form ends here, so a constraint name is ignored with it.
    if (RestrictionKind == rkReadOnly) return WriteWords(b, {"Read", "Only"});
    WriteWords(b, {"Check", "Option"});
    // An unnamed check option is complete at this point; with a name c the text goes on as
    // "Constraint c".
    if (!ConstraintName) return;
    b.RequestSpace(3);
    b.WriteKeyword("Constraint");
    b.RequestSpace(3);
    ConstraintName->WriteSQL(b, f);
}

// ---- extenders

TW_AST_CLASS_IMPL(ToraSQLSubQueryExtender, TastExtender)

ToraSQLSubQueryExtender::ToraSQLSubQueryExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(HierarchicalPart, StaticClass());
    RegisterField(ModelPart, StaticClass());
}

// Replaces the select's own writing, calling its clause writers one by one so that the two Oracle
// parts can go between them. The order is the one Oracle's grammar requires: the hierarchical part
// after WHERE, the model part after HAVING and before ORDER BY.
void ToraSQLSubQueryExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // The cast is to a reference, so a node of another type throws std::bad_cast instead of giving
    // null.
    const auto& select = dynamic_cast<const TSQLSubQuerySelectExpression&>(node);
    select.WriteSelectClause(b, f);
    select.WriteFromClause(b, f);
    select.WriteWhereClause(b, f);
    if (HierarchicalPart) {
        // The hierarchical clause writes no line break of its own, so it is made here, following
        // the same setting as the main parts of the query.
        b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
        HierarchicalPart->WriteSQL(b, f);
    }
    select.WriteGroupByClause(b, f);
    select.WriteHavingClause(b, f);
    // No break is requested here, because ToraSQLModelClause writes itself as a select part
    // through WriteSelectPart.
    WriteChild(ModelPart.Get(), b, f);
    select.WriteOrderByClause(b, f);
}

TW_AST_CLASS_IMPL(ToraSQLFromObjectExtender, TastExtender)

ToraSQLFromObjectExtender::ToraSQLFromObjectExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(PartitionPart, StaticClass());
    RegisterField(SamplePart, StaticClass());
}

// The alias has to come after the partition and sample clauses, as in "emp Partition(p1) Sample
// (10) e", so object and alias are written by separate calls with the extra parts between.
void ToraSQLFromObjectExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    const auto& object = dynamic_cast<const TSQLFromObject&>(node);
    object.WriteObject(b, f);
    // The casts give both pointers one type, which the braced list needs for its element type to
    // be deduced.
    for (const TastNode* part : {static_cast<const TastNode*>(PartitionPart.Get()),
                                 static_cast<const TastNode*>(SamplePart.Get())}) {
        if (!part) continue;
        b.RequestSpace(3);
        part->WriteSQL(b, f);
    }
    object.WriteAlias(b, f);
}

TW_AST_CLASS_IMPL(ToraSQLFromQueryExtender, TastExtender)

ToraSQLFromQueryExtender::ToraSQLFromQueryExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(RestrictionPart, StaticClass());
}

// The restriction belongs inside the brackets, after the query and before ")", while the alias
// stays outside. Query q with a read-only restriction and alias v gives "(q With Read Only) v".
void ToraSQLFromQueryExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    const auto& query = dynamic_cast<const TSQLFromQuery&>(node);
    b.WriteSymbol("(");
    // The inner query uses the format for FROM subqueries; the restriction and the alias keep the
    // outer one. A missing statement leaves the brackets in place.
    if (query.Statement) query.Statement->WriteSQL(b, b.FromSubQueryFormat());
    if (RestrictionPart) {
        b.RequestSpace(3);
        RestrictionPart->WriteSQL(b, f);
    }
    b.WriteSymbol(")");
    query.WriteAlias(b, f);
}

TW_AST_CLASS_IMPL(ToraSQLSelectStatementExtender, TastExtender)

ToraSQLSelectStatementExtender::ToraSQLSelectStatementExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(ForUpdatePart, StaticClass());
    RegisterField(RestrictionPart, StaticClass());
}

void ToraSQLSelectStatementExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                  TSQLBuilderSelectFormat& f) const {
    // Unlike the other extenders here, this one leaves the node to the base class, since its
    // clauses only follow the finished statement.
    TastExtender::WriteNodeSQL(node, b, f);
    for (const TastNode* clause : {static_cast<const TastNode*>(ForUpdatePart.Get()),
                                   static_cast<const TastNode*>(RestrictionPart.Get())}) {
        if (!clause) continue;
        // Each clause present starts like a main part of the query, on a new line or after a space
        // depending on the setting. FOR UPDATE comes before the restriction.
        b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
        clause->WriteSQL(b, f);
    }
}
