/*
 * Writes the clauses that DB2 adds to generic queries back as SQL. Clause nodes turn their
 * children into keywords, counts and symbols in WriteOwnSQL. Extenders sit on a generic node and,
 * in WriteNodeSQL, put their clauses before, after or around that node's own text. An extender's
 * child that was not set adds nothing to the output. The statement extender also uses the FOR
 * clause it holds to tell callers which clause stands against a union, an ordering or a column
 * alias.
 */
#include "querybuilder/dialects/db2/vtDB2Nodes.h"

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"

namespace {

void WriteChild(const TastNode* node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    if (node) node->WriteSQL(b, f);
}

// Words written with a blank between each two.
void WriteWords(TSQLBuilder& b, std::initializer_list<const char*> words) {
    // Blanks go between the words and not at either end, so a caller that writes something before
    // or after must request its own space.
    bool first = true;
    for (const char* w : words) {
        if (!first) b.RequestSpace(3);
        b.WriteKeyword(w);
        first = false;
    }
}

// The count and its unit: "Row" after a count written "1", else "Rows";
// without a count the unit alone.
void WriteRowCount(const TastTokenNumber* count, const char* unitWithout, TSQLBuilder& b,
                   TSQLBuilderSelectFormat& f) {
    const char* unit = unitWithout;
    if (count) {
        count->WriteSQL(b, f);
        b.RequestSpace(3);
        // The unit follows the text of the count, not its value: "1" gives "Row", while "5" and
        // also "01" give "Rows".
        unit = count->GetText() == "1" ? "Row" : "Rows";
    }
    b.WriteKeyword(unit);
}

}  // namespace

TW_AST_CLASS_IMPL(TSQLFetchFirst, TastNode)

TSQLFetchFirst::TSQLFetchFirst(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(RowCount, StaticClass());
}

// Next is a plain flag rather than a registered child, so it is copied here by hand. A source of
// another class leaves it as it was.
void TSQLFetchFirst::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (const auto* s = dynamic_cast<const TSQLFetchFirst*>(&source)) Next = s->Next;
}

void TSQLFetchFirst::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteWords(b, {"Fetch", Next ? "Next" : "First"});
    b.RequestSpace(3);
    // With no count the unit stays singular, giving "Fetch First Row Only"; a count of 5 after
    // NEXT gives "Fetch Next 5 Rows Only".
    WriteRowCount(RowCount.Get(), "Row", b, f);
    b.RequestSpace(3);
    b.WriteKeyword("Only");
}

TW_AST_CLASS_IMPL(TDB2SQLForUpdateClause, TastNodeWithList)

void TDB2SQLForUpdateClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteWords(b, {"For", "Update"});
    // An empty list means the clause named no columns, so OF must be left out too. Items a and b
    // give "For Update Of a, b".
    if (GetCount() == 0) return;
    b.RequestSpace(3);
    b.WriteKeyword("Of");
    b.RequestSpace(3);
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0) {
            b.WriteSymbol(",");
            b.RequestSpace(3);
        }
        GetItem(i)->WriteSQL(b, f);
    }
}

// Tests the class of the node in ForClause: FOR READ ONLY, FOR FETCH ONLY or no clause gives the
// empty string, which means nothing refuses. ClauseRefusingOrderBy returns this same answer.
std::string TDB2SQLSelectStatementExtender::ClauseRefusingUnion() const {
    return dynamic_cast<const TDB2SQLForUpdateClause*>(ForClause.Get()) ? "FOR UPDATE" : std::string();
}

// Looks for the column among those listed after FOR UPDATE OF, comparing the first token of each
// listed name. The comparison belongs to the context, so without a context the answer is empty, as
// it is for a plain FOR UPDATE with no columns.
std::string TDB2SQLSelectStatementExtender::ClauseRefusingAliasOf(const TastToken& column) const {
    auto* update = dynamic_cast<const TDB2SQLForUpdateClause*>(ForClause.Get());
    if (!update || !GetContext()) return std::string();
    for (int i = 0; i < update->GetCount(); ++i)
        if (auto* name = dynamic_cast<const TSQLObjectColumn*>(update->GetItem(i));
            name && name->GetCount() > 0 && GetContext()->CompareTokens(*name->GetToken(0), column) == 0)
            return "FOR UPDATE OF";
    return std::string();
}

TW_AST_CLASS_IMPL(TDB2SQLForReadOnlyClause, TastNode)

void TDB2SQLForReadOnlyClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    WriteWords(b, {"For", "Read", "Only"});
}

TW_AST_CLASS_IMPL(TDB2SQLForFetchOnlyClause, TastNode)

void TDB2SQLForFetchOnlyClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    WriteWords(b, {"For", "Fetch", "Only"});
}

TW_AST_CLASS_IMPL(TDB2SQLOptimizeForClause, TastNode)

TDB2SQLOptimizeForClause::TDB2SQLOptimizeForClause(TastNew key, TvtBaseSQLContext* context)
    : TastNode(key, context) {
    RegisterField(RowCount, StaticClass());
}

void TDB2SQLOptimizeForClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteWords(b, {"Optimize", "For"});
    b.RequestSpace(3);
    WriteRowCount(RowCount.Get(), "Rows", b, f);
}

TW_AST_CLASS_IMPL(TDB2SQLIsolationClause, TastNode)

TDB2SQLIsolationClause::TDB2SQLIsolationClause(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(Level, StaticClass());
    RegisterField(LockMode, StaticClass());
}

void TDB2SQLIsolationClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("With");
    b.RequestSpace(3);
    WriteChild(Level.Get(), b, f);
    // The lock phrase needs a mode, so without one the clause ends at the level: "With UR". Level
    // RS with mode UPDATE gives "With RS Use And Keep Update Locks".
    if (!LockMode) return;
    b.RequestSpace(3);
    WriteWords(b, {"Use", "And", "Keep"});
    b.RequestSpace(3);
    LockMode->WriteSQL(b, f);
    b.RequestSpace(3);
    b.WriteKeyword("Locks");
}

TW_AST_CLASS_IMPL(TDB2SubQuerySelectExpressionExtender, TastExtender)

TDB2SubQuerySelectExpressionExtender::TDB2SubQuerySelectExpressionExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(FetchFirst, StaticClass());
}

// Counterpart of TakeTrailingRowLimit, which gives the clause away. The class is tested before
// release(), so ownership moves just when FetchFirst can hold the node; a null or a node of
// another class leaves FetchFirst unchanged, and the argument is destroyed on return.
void TDB2SubQuerySelectExpressionExtender::PutTrailingRowLimit(std::unique_ptr<TastNode> limit) {
    if (dynamic_cast<TSQLFetchFirst*>(limit.get()))
        FetchFirst.Set(std::unique_ptr<TSQLFetchFirst>(static_cast<TSQLFetchFirst*>(limit.release())));
}

void TDB2SubQuerySelectExpressionExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                        TSQLBuilderSelectFormat& f) const {
    // The SELECT goes first because the row limit has to follow its whole text, ORDER BY included.
    TastExtender::WriteNodeSQL(node, b, f);
    if (!FetchFirst) return;
    b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
    FetchFirst->WriteSQL(b, f);
}

TW_AST_CLASS_IMPL(TDB2SQLSelectStatementExtender, TastExtender)

TDB2SQLSelectStatementExtender::TDB2SQLSelectStatementExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(ForClause, StaticClass());
    RegisterField(OptimizeFor, StaticClass());
    RegisterField(Isolation, StaticClass());
}

void TDB2SQLSelectStatementExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                                  TSQLBuilderSelectFormat& f) const {
    TastExtender::WriteNodeSQL(node, b, f);
    // The casts give the three pointers one common type for the list. Its order is the order of
    // output, and the pointers are borrowed, so the fields keep ownership.
    for (const TastNode* clause : {static_cast<const TastNode*>(ForClause.Get()), static_cast<const TastNode*>(OptimizeFor.Get()),
                                   static_cast<const TastNode*>(Isolation.Get())}) {
        // Skipped before the line break is requested, so a missing clause leaves no blank line or
        // extra space.
        if (!clause) continue;
        b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
        clause->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TDB2SQLFromObjectExtender, TastExtender)

TDB2SQLFromObjectExtender::TDB2SQLFromObjectExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(TableSample, StaticClass());
    RegisterField(Scope, StaticClass());
}

void TDB2SQLFromObjectExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    const auto* source = dynamic_cast<const TSQLFromSource*>(&node);
    // The parentheses enclose the name but not the alias, as in "Only(T) a", so object and alias
    // are written separately here instead of through the base. That needs a node which is a
    // TSQLFromSource.
    if (Scope && source) {
        Scope->WriteSQL(b, f);
        b.WriteSymbol("(");
        source->WriteObject(b, f);
        b.WriteSymbol(")");
        source->WriteAlias(b, f);
    } else {
        TastExtender::WriteNodeSQL(node, b, f);
    }
    // The sample follows the alias in both branches above.
    if (TableSample) {
        b.RequestSpace(3);
        TableSample->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TDB2SQLFromQueryExtender, TastExtender)

TDB2SQLFromQueryExtender::TDB2SQLFromQueryExtender(TastNew key, TvtBaseSQLContext* context)
    : TastExtender(key, context) {
    RegisterField(Prefix, StaticClass());
    RegisterField(Federated, StaticClass());
}

void TDB2SQLFromQueryExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // The order is fixed: LATERAL or TABLE, then the RETURN clause with its WITHIN, then the
    // derived table and whatever the base writes with it.
    if (Prefix) {
        Prefix->WriteSQL(b, f);
        b.RequestSpace(3);
    }
    if (Federated) {
        Federated->WriteSQL(b, f);
        b.RequestSpace(3);
        // The clause is read only with WITHIN after it.
        b.WriteKeyword("Within");
        b.RequestSpace(3);
    }
    TastExtender::WriteNodeSQL(node, b, f);
}

TW_AST_CLASS_IMPL(TDB2SQLFromFunctionExtender, TastExtender)

void TDB2SQLFromFunctionExtender::WriteNodeSQL(const TastNode& node, TSQLBuilder& b,
                                               TSQLBuilderSelectFormat& f) const {
    const auto* function = dynamic_cast<const TSQLFromFunction*>(&node);
    // The base writer is not called here, so there is no generic text to fall back on for another
    // class of node; the error names the class that was met.
    if (!function) throw Exception(std::string("Invalid class typecast: a table function's extender on ") + node.ClassType().Name);
    b.WriteKeyword("Table");
    b.WriteSymbol("(");
    // The call goes inside the parentheses and the alias after them, so f(1) with alias t is
    // written as Table(f(1)) and then t.
    function->WriteObject(b, f);
    b.WriteSymbol(")");
    function->WriteAlias(b, f);
}
