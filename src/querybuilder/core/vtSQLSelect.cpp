/*
 * Turns SELECT syntax trees into SQL text: statements, chains of set operators, the clauses of one
 * SELECT, WITH, ORDER BY and the row-limiting parts. Nodes put their text into a shared
 * TSQLBuilder from WriteOwnSQL and reach their children through WriteSQL, while a
 * TSQLBuilderSelectFormat decides line breaks and indents. A statement is itself a chain, so it
 * writes WITH, then its members, then ORDER BY; a member is a single SELECT or a nested chain in
 * parentheses. Constructors register the child slots, and the Assign overrides copy the plain
 * values beside them. The builder gathers text and indentation as it goes, so writing calls must
 * run in the order of the finished SQL.
 */
#include "querybuilder/core/vtSQLSelect.h"

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// An empty slot writes nothing, so callers that need a separator before the child must test the
// slot themselves.
void Write(const TastChildBase& child, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    if (auto* n = static_cast<TastNode*>(child.GetNode())) n->WriteSQL(b, f);
}

// The separator goes before each item except the first, so one item or none leaves no stray comma.
// A null itemsFormat is allowed and keeps the items on one line: a, b, c.
void WriteItemsList(const TastNodeWithList& list, TSQLBuilder& b, TSQLBuilderSelectFormat& f,
                    const TSQLBuilderItemsListFormat* itemsFormat) {
    for (int i = 0; i < list.GetCount(); ++i) {
        if (i > 0) {
            b.WriteSymbol(",");
            // The comma is already written, so with a break it ends the old line instead of
            // opening the new one.
            if (itemsFormat && itemsFormat->GetNewLineAfterItem())
                b.NewLine();
            else
                b.RequestSpace(2);
        }
        list.GetItem(i)->WriteSQL(b, f);
    }
}

// Pops an indentation level also when writing fails.
struct IndentGuard {
    TSQLBuilder& b;
    // Must be a named local: an unnamed temporary would pop the level at the end of its own
    // statement. What is written before the guard is declared stays at the outer level.
    IndentGuard(TSQLBuilder& builder, double width) : b(builder) { b.PushIndent(width); }
    ~IndentGuard() { b.PopIndent(); }
};

// A nested chain gets parentheses to keep its grouping, as in A Union (B Except C); a single
// SELECT is written bare. The chain's own WriteOwnSQL adds none, so a chain written by another
// route than this has to bring its own.
void WriteMember(const TSQLSubQueryExpression* m, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    const bool group = dynamic_cast<const TSQLSubQueryExpressions*>(m) != nullptr;
    if (group) b.WriteSymbol("(");
    m->WriteSQL(b, f);
    if (group) b.WriteSymbol(")");
}

void WriteNumber(TSQLBuilder& b, uint64_t v) { b.WriteNumber(std::to_string(v)); }

}  // namespace

// The shared layout of a clause: a break or space, the keywords at the outer level, then the body
// one level deeper. The guard comes after the keywords so that only the body is indented. Both
// callbacks run before this returns, so callers may capture locals by reference.
void WriteSelectPart(TSQLBuilder& b, TSQLBuilderSelectFormat& f, int kind, TFunctionRef<void(TSQLBuilder&)> keywords,
                     TFunctionRef<void(TSQLBuilder&, TSQLBuilderSelectFormat&)> body) {
    b.NewLineOrSpace(f.GetMainPartsFromNewLine(), kind);
    keywords(b);
    IndentGuard indent(b, f.GetIndentInPart());
    b.NewLineOrSpace(f.GetNewLineAfterPartKeywords(), 1);
    body(b, f);
}

// ---- chain members

TW_AST_CLASS_IMPL(TSQLSubQueryExpression, TastNode)

void TSQLSubQueryExpression::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    // A source of another node class is accepted: only the base part is copied then, and the
    // operator here stays as it was.
    if (auto* s = dynamic_cast<const TSQLSubQueryExpression*>(&source)) {
        SetOperator = s->SetOperator;
        All = s->All;
    }
}

// Writes no space or break around the operator; WriteUnionChain adds them. SetOperator "Union"
// with All set gives Union All.
void TSQLSubQueryExpression::WriteSetOperator(TSQLBuilder& b) const {
    b.WriteKeyword(SetOperator);
    if (All) {
        b.RequestSpace(3);
        b.WriteKeyword("All");
    }
}

// Starts the builder over, so pass one that isn't in the middle of another text. Finish has to
// come before the text is read.
std::string TSQLSubQueryExpression::GetOperatorSQL(TSQLBuilder& b) const {
    b.Reset();
    WriteSetOperator(b);
    b.Finish();
    return b.GetText();
}

TW_AST_CLASS_IMPL(TSQLSubQueryExpressions, TSQLSubQueryExpression)

void TSQLSubQueryExpressions::Assign(const TastNodeBase& source) {
    TSQLSubQueryExpression::Assign(source);
    if (auto* s = dynamic_cast<const TSQLSubQueryExpressions*>(&source)) {
        // Without this test, assigning a chain to itself would clear the very members it is about
        // to copy.
        if (s == this) return;
        ClearMembers();
        // Members are cloned into this node's own context, not the source's, and the source keeps
        // its own members.
        for (int i = 0; i < s->GetMemberCount(); ++i)
            AddMember(s->GetMember(i)->CloneAs<TSQLSubQueryExpression>(GetContext()));
    }
}

// Members live in their own list and not in a registered slot, so tree walks find them only
// because they are added here. ReplaceChildren has to cover the same list.
void TSQLSubQueryExpressions::GetChildNodes(TastNodeList& list) const {
    TSQLSubQueryExpression::GetChildNodes(list);
    members_.AppendTo(list);
}

// Slots first, then the members, the same order as GetChildNodes; without the second step a
// replacement would pass over the members of the chain.
void TSQLSubQueryExpressions::ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) {
    TSQLSubQueryExpression::ReplaceChildren(cls, make);
    members_.Replace(cls, make);
}

// The cast rests on AddMember taking nothing but TSQLSubQueryExpression; a replacer used on the
// list must keep to that class too.
TSQLSubQueryExpression* TSQLSubQueryExpressions::GetMember(int index) const {
    return static_cast<TSQLSubQueryExpression*>(members_.GetItem(index));
}

// Takes ownership; a null member is dropped, so the writer can use each member without a test.
void TSQLSubQueryExpressions::AddMember(std::unique_ptr<TSQLSubQueryExpression> member) {
    if (member) members_.Add(std::move(member));
}

// The owning pointer that Extract returns is dropped here, so the member is destroyed and the
// caller's pointer dangles afterwards. Use ExtractMember to keep it alive. A node that isn't in
// the list is ignored.
void TSQLSubQueryExpressions::RemoveMember(TSQLSubQueryExpression* member) {
    const int i = members_.IndexOf(member);
    if (i >= 0) members_.Extract(i);
}

// Nobody takes the extracted member, so it is destroyed at once; ExtractMemberAt hands it over
// instead.
void TSQLSubQueryExpressions::DeleteMember(int index) { members_.Extract(index); }

// Null when the node isn't a direct member of this chain; otherwise the caller owns the result.
std::unique_ptr<TSQLSubQueryExpression> TSQLSubQueryExpressions::ExtractMember(TSQLSubQueryExpression* member) {
    const int i = members_.IndexOf(member);
    return i >= 0 ? ExtractMemberAt(i) : nullptr;
}

std::unique_ptr<TSQLSubQueryExpression> TSQLSubQueryExpressions::ExtractMemberAt(int index) {
    // The list hands back an owner of the base node type, so ownership is released and wrapped
    // again as the member type. Nothing between the two steps can throw and leak the member.
    return std::unique_ptr<TSQLSubQueryExpression>(
        static_cast<TSQLSubQueryExpression*>(members_.Extract(index).release()));
}

void TSQLSubQueryExpressions::ClearMembers() { members_.Clear(); }

// The operator belongs to the member on its right: A, B with Union All, and C with Except give A
// Union All B Except C. The first member's own operator is stored but not written, so taking out
// the first member silences the operator of the one that moves up.
void TSQLSubQueryExpressions::WriteUnionChain(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    for (int i = 0; i < GetMemberCount(); ++i) {
        const TSQLSubQueryExpression* m = GetMember(i);
        if (i > 0) {
            b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
            m->WriteSetOperator(b);
            b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
        }
        WriteMember(m, b, f);
    }
}

void TSQLSubQueryExpressions::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { WriteUnionChain(b, f); }

// ---- statements

TW_AST_CLASS_IMPL(TSQLSubSelectStatement, TSQLSubQueryExpressions)
TW_AST_CLASS_IMPL(TSQLSelectStatement, TSQLSubSelectStatement)

TSQLSubSelectStatement::TSQLSubSelectStatement(TastNew key, TvtBaseSQLContext* context)
    : TSQLSubQueryExpressions(key, context) {
    RegisterField(WithClause, StaticClass());
    RegisterField(OrderBy, StaticClass());
}

// The break comes after the clause, not before it, so a statement without WITH starts directly
// with its first member.
void TSQLSubSelectStatement::WriteWithClause(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!WithClause) return;
    WithClause->WriteSQL(b, f);
    b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
}

// This ORDER BY sorts the result of the whole chain and so follows its last member. A single
// SELECT has an OrderBy slot of its own, written inside that member.
void TSQLSubSelectStatement::WriteOrderByClause(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!OrderBy) return;
    const TSQLOrderByClause& order = *OrderBy;
    WriteSelectPart(
        b, f, 1, [&](TSQLBuilder& bb) { order.WriteKeywords(bb); },
        [&](TSQLBuilder& bb, TSQLBuilderSelectFormat& ff) { order.WriteItems(bb, ff, &ff.OrderByFormat); });
}

void TSQLSubSelectStatement::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    IndentGuard indent(b, f.GetIndentGlobal());
    WriteWithClause(b, f);
    // Calls the chain writer directly: the parentheses come from WriteMember, so the statement's
    // own chain gets none here.
    WriteUnionChain(b, f);
    WriteOrderByClause(b, f);
}

// Goes down through first members only: for (A Union B) Except C it enters the nested chain and
// returns A. The result is null when a chain on that path is empty, even if later members hold a
// SELECT, and also when the first member is neither a SELECT nor a chain, as the failed cast ends
// the loop.
TSQLSubQuerySelectExpression* TSQLSubSelectStatement::FirstSelect() const {
    const TSQLSubQueryExpressions* chain = this;
    while (chain && chain->GetMemberCount() > 0) {
        TSQLSubQueryExpression* m = chain->GetMember(0);
        if (auto* s = dynamic_cast<TSQLSubQuerySelectExpression*>(m)) return s;
        chain = dynamic_cast<const TSQLSubQueryExpressions*>(m);
    }
    return nullptr;
}

// ---- proxy

const TastClassInfo& TSQLSubSelectStatementProxy::StaticClass() {
    // A function-local static is built on the first call, so the parent's class info is ready
    // whatever the order of static initialization.
    static const TastClassInfo info("TSQLSubSelectStatementProxy", &TSQLSubSelectStatement::StaticClass(), nullptr);
    return info;
}

void TSQLSubSelectStatementProxy::AfterConstruction() {
    TSQLSubSelectStatement::AfterConstruction();
    DropExtender();
}

// The proxy's text comes from CreateStatement and not from its own members, so calls that would
// change those members throw instead of having no effect on the SQL.
void TSQLSubSelectStatementProxy::Assign(const TastNodeBase&) {
    throw Exception("Assign can't be called with TSQLSubSelectStatementProxy");
}

void TSQLSubSelectStatementProxy::AddMember(std::unique_ptr<TSQLSubQueryExpression>) {
    throw Exception("Add can't be called with TSQLSubSelectStatementProxy");
}

void TSQLSubSelectStatementProxy::ClearMembers() {
    throw Exception("Clear can't be called with TSQLSubSelectStatementProxy");
}

// A clone is the statement CreateStatement builds, not another proxy, so a copied tree no longer
// follows the proxy.
std::unique_ptr<TastNodeBase> TSQLSubSelectStatementProxy::DoClone(TvtBaseSQLContext* context) const {
    return CreateStatement(context);
}

// Builds the statement anew for each write and frees it afterwards, so the text follows what
// CreateStatement returns at that moment. A null result writes nothing.
void TSQLSubSelectStatementProxy::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    std::unique_ptr<TSQLSubSelectStatement> real = CreateStatement(GetContext());
    if (real) real->WriteSQL(b, f);
}

// ---- select modes and items

TW_AST_CLASS_IMPL(TSQLSubQuerySelectMode, TastNode)

#define TW_SQL_SELECT_MODE_IMPL(Class, Word)                                          \
    TW_AST_CLASS_IMPL(Class, TSQLSubQuerySelectMode)                                  \
    void Class::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {         \
        b.RequestSpace(3);                                                            \
        b.WriteKeyword(Word);                                                         \
    }
TW_SQL_SELECT_MODE_IMPL(TSQLSubQuerySelectModeAll, "All")
TW_SQL_SELECT_MODE_IMPL(TSQLSubQuerySelectModeDistinct, "Distinct")
TW_SQL_SELECT_MODE_IMPL(TSQLSubQuerySelectModeDistinctRow, "DistinctRow")
TW_SQL_SELECT_MODE_IMPL(TSQLSubQuerySelectModeUnique, "Unique")
#undef TW_SQL_SELECT_MODE_IMPL

TW_AST_CLASS_IMPL(TSQLSelectItem, TastNode)
TW_AST_CLASS_IMPL(TSQLSelectItemAllColumns, TSQLSelectItem)

void TSQLSelectItemAllColumns::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteSymbol("*"); }

TW_AST_CLASS_IMPL(TSQLSelectItemAllTableColumns, TSQLSelectItem)

TSQLSelectItemAllTableColumns::TSQLSelectItemAllTableColumns(TastNew key, TvtBaseSQLContext* context)
    : TSQLSelectItem(key, context) {
    RegisterField(Object, StaticClass());
}

void TSQLSelectItemAllTableColumns::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // Without an object the star is left out too, since a lone .* would not be valid SQL.
    if (!Object) return;
    // A bound reference is written in two halves, so that the source's suffix lands after the star
    // (orders.* and then the suffix) and not between name and star. An unbound name has no source
    // to add one and is written whole.
    const bool bound = Object->GetSource() != nullptr;
    if (bound)
        Object->WriteParts(b, f);
    else
        Object->WriteSQL(b, f);
    b.WriteSymbol(".*");
    if (bound) Object->WriteSourceSuffix(b, f);
}

TW_AST_CLASS_IMPL(TSQLSelectItemExpression, TSQLSelectItem)

TSQLSelectItemExpression::TSQLSelectItemExpression(TastNew key, TvtBaseSQLContext* context)
    : TSQLSelectItem(key, context) {
    RegisterField(Alias, StaticClass());
    RegisterField(Expression, StaticClass());
}

// Takes ownership of the expression. An empty alias leaves the Alias slot empty, which the writer
// takes as no alias at all.
std::unique_ptr<TSQLSelectItemExpression> TSQLSelectItemExpression::CreateWith(TvtBaseSQLContext* context,
                                                                               std::unique_ptr<TastNode> expression,
                                                                               const std::string& alias,
                                                                               bool asWritten) {
    auto item = New<TSQLSelectItemExpression>(context);
    item->Expression.Set(std::move(expression));
    if (!alias.empty()) {
        auto a = New<TSQLAliasExpressionAlias>(context);
        a->Name.Set(TastTokenIdentifier::CreateFromText(context, alias));
        a->AsWritten = asWritten ? 1 : 0;
        item->Alias.Set(std::move(a));
    }
    return item;
}

void TSQLSelectItemExpression::Assign(const TastNodeBase& source) {
    TSQLSelectItem::Assign(source);
    // Only the plain text is copied here; Alias and Expression are registered child slots, not
    // handled in this override.
    if (auto* s = dynamic_cast<const TSQLSelectItemExpression*>(&source)) WrittenText = s->WrittenText;
}

void TSQLSelectItemExpression::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // An alias of the equals kind goes before the expression (total = price), other kinds after
    // it. The same flag guards both places, so the alias is written just once.
    const bool equals = dynamic_cast<const TSQLAliasEqualsExpression*>(Alias.Get()) != nullptr;
    if (equals) {
        Alias->WriteSQL(b, f);
        b.RequestSpace(3);
        b.WriteSymbol("=");
        b.RequestSpace(3);
    }
    Write(Expression, b, f);
    if (Alias && !equals) {
        b.RequestSpace(3);
        Alias->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TSQLSelectItems, TastNodeWithList)

void TSQLSelectItems::WriteItems(TSQLBuilder& b, TSQLBuilderSelectFormat& f,
                                 const TSQLBuilderItemsListFormat* itemsFormat) const {
    WriteItemsList(*this, b, f, itemsFormat);
}

// Serves a list written by itself through WriteSQL. Within a SELECT, WriteSelectList calls
// WriteItems instead, to apply the select list's own format.
void TSQLSelectItems::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { WriteNodeList(this, b, f, 2); }

TW_AST_CLASS_IMPL(TSQLGroupByList, TSQLExpressionsList)

// ---- ORDER BY

TW_AST_CLASS_IMPL(TSQLOrderByItem, TastNode)

TSQLOrderByItem::TSQLOrderByItem(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(Expression, StaticClass());
    RegisterField(Suffix, StaticClass());
}

// Takes ownership of the expression. The Suffix slot stays empty, and a nulls value other than
// onFirst or onLast adds no text.
std::unique_ptr<TSQLOrderByItem> TSQLOrderByItem::CreateWith(TvtBaseSQLContext* context,
                                                             std::unique_ptr<TastNode> expression, bool descending,
                                                             unsigned char nulls) {
    auto item = New<TSQLOrderByItem>(context);
    item->Expression.Set(std::move(expression));
    item->Descending = descending;
    item->Nulls = nulls;
    return item;
}

void TSQLOrderByItem::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (auto* s = dynamic_cast<const TSQLOrderByItem*>(&source)) {
        Descending = s->Descending;
        Nulls = s->Nulls;
    }
}

void TSQLOrderByItem::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Expression, b, f);
    // Ascending is SQL's default order, so only the descending case is spelt out.
    if (Descending) {
        b.RequestSpace(3);
        b.WriteKeyword("Desc");
    }
    // Other values write nothing and leave the placing of nulls to the database. A descending id
    // with onLast gives id Desc Nulls Last; the order of these words is fixed by SQL.
    if (Nulls == onFirst || Nulls == onLast) {
        b.RequestSpace(3);
        b.WriteKeyword("Nulls");
        b.RequestSpace(3);
        b.WriteKeyword(Nulls == onFirst ? "First" : "Last");
    }
    if (Suffix) {
        b.RequestSpace(3);
        Suffix->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TSQLOrderByClause, TastNodeWithList)

void TSQLOrderByClause::Assign(const TastNodeBase& source) {
    TastNodeWithList::Assign(source);
    if (auto* s = dynamic_cast<const TSQLOrderByClause*>(&source)) Siblings = s->Siblings;
}

// Kept apart from the items so that WriteSelectPart can put its break and indent between the two.
// Siblings goes in the middle: Order Siblings By.
void TSQLOrderByClause::WriteKeywords(TSQLBuilder& b) const {
    b.WriteKeyword("Order");
    if (Siblings) {
        b.RequestSpace(3);
        b.WriteKeyword("Siblings");
    }
    b.RequestSpace(3);
    b.WriteKeyword("By");
}

void TSQLOrderByClause::WriteItems(TSQLBuilder& b, TSQLBuilderSelectFormat& f,
                                   const TSQLBuilderItemsListFormat* itemsFormat) const {
    WriteItemsList(*this, b, f, itemsFormat);
}

// Writes the items alone, on one line. The words Order By come from WriteKeywords, so code that
// needs the full clause has to call both, as the WriteOrderByClause methods do.
void TSQLOrderByClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { WriteItems(b, f, nullptr); }

// ---- one SELECT

TW_AST_CLASS_IMPL(TSQLSubQuerySelectExpression, TSQLSubQueryExpression)

TSQLSubQuerySelectExpression::~TSQLSubQuerySelectExpression() = default;

TSQLSubQuerySelectExpression::TSQLSubQuerySelectExpression(TastNew key, TvtBaseSQLContext* context)
    : TSQLSubQueryExpression(key, context), resultFields_(std::make_unique<TvtMetadataFieldsList>(nullptr, context)) {
    RegisterField(SelectMode, StaticClass());
    RegisterField(SelectList, StaticClass());
    RegisterField(From, StaticClass());
    RegisterField(Where, StaticClass());
    RegisterField(GroupBy, StaticClass());
    RegisterField(Having, StaticClass());
    RegisterField(OrderBy, StaticClass());
}

// Creates the list on first use and returns the existing one later. The slot owns it, so the
// reference lasts only until the slot is set again.
TSQLSelectItems& TSQLSubQuerySelectExpression::EnsureSelectList() {
    if (!SelectList) SelectList.Set(New<TSQLSelectItems>(GetContext()));
    return *SelectList;
}

// Meant for when a source is about to be added: WriteFromClause tests only whether the slot is
// filled, so the keyword From is written once this has been called.
TSQLFromClause& TSQLSubQuerySelectExpression::EnsureFrom() {
    if (!From) From.Set(New<TSQLFromClause>(GetContext()));
    return *From;
}

void TSQLSubQuerySelectExpression::WriteSelectMode(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!SelectMode) return;
    b.RequestSpace(3);
    SelectMode->WriteSQL(b, f);
}

void TSQLSubQuerySelectExpression::WriteSelectList(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!SelectList || SelectList->GetCount() == 0) return;
    // With a break after the keywords, WriteSelectClause has already started a new line, and a
    // space here would only push the first item in.
    if (!f.GetNewLineAfterPartKeywords()) b.RequestSpace(3);
    SelectList->WriteItems(b, f, &f.SelectListFormat);
}

// Doesn't go through WriteSelectPart, because the mode must stay on the keyword's line: Select
// Distinct, then the break, then the list. It also writes no break before Select; whoever places
// the SELECT does that.
void TSQLSubQuerySelectExpression::WriteSelectClause(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Select");
    IndentGuard indent(b, f.GetIndentInPart());
    WriteSelectMode(b, f);
    if (f.GetNewLineAfterPartKeywords()) b.NewLine();
    WriteSelectList(b, f);
}

void TSQLSubQuerySelectExpression::WriteFromClause(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!From) return;
    const TSQLFromClause& from = *From;
    WriteSelectPart(
        b, f, 0, [](TSQLBuilder& bb) { bb.WriteKeyword("From"); },
        [&](TSQLBuilder& bb, TSQLBuilderSelectFormat& ff) { from.WriteSQL(bb, ff); });
}

// The condition is laid out by WhereFormat, and HAVING uses HavingFormat, so a change to one
// leaves the other's layout alone.
void TSQLSubQuerySelectExpression::WriteWhereClause(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!Where) return;
    const TastNode* where = Where.Get();
    WriteSelectPart(
        b, f, 0, [](TSQLBuilder& bb) { bb.WriteKeyword("Where"); },
        [&](TSQLBuilder& bb, TSQLBuilderSelectFormat& ff) { WriteNodeCondition(where, bb, ff, ff.WhereFormat, 0); });
}

void TSQLSubQuerySelectExpression::WriteGroupByClause(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!GroupBy) return;
    const TSQLGroupByList& groupBy = *GroupBy;
    WriteSelectPart(
        b, f, 1, [](TSQLBuilder& bb) { TastExtender::WriteGroupBy(bb); },
        [&](TSQLBuilder& bb, TSQLBuilderSelectFormat& ff) { WriteItemsList(groupBy, bb, ff, &ff.GroupByFormat); });
}

void TSQLSubQuerySelectExpression::WriteHavingClause(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!Having) return;
    const TastNode* having = Having.Get();
    WriteSelectPart(
        b, f, 1, [](TSQLBuilder& bb) { bb.WriteKeyword("Having"); },
        [&](TSQLBuilder& bb, TSQLBuilderSelectFormat& ff) { WriteNodeCondition(having, bb, ff, ff.HavingFormat, 0); });
}

void TSQLSubQuerySelectExpression::WriteOrderByClause(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!OrderBy) return;
    const TSQLOrderByClause& order = *OrderBy;
    WriteSelectPart(
        b, f, 1, [&](TSQLBuilder& bb) { order.WriteKeywords(bb); },
        [&](TSQLBuilder& bb, TSQLBuilderSelectFormat& ff) { order.WriteItems(bb, ff, &ff.OrderByFormat); });
}

// The order is the one SQL grammar demands. Each clause after the first brings its own leading
// break and returns at once when its slot is empty, so absent clauses leave no gaps.
void TSQLSubQuerySelectExpression::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteSelectClause(b, f);
    WriteFromClause(b, f);
    WriteWhereClause(b, f);
    WriteGroupByClause(b, f);
    WriteHavingClause(b, f);
    WriteOrderByClause(b, f);
}

// ---- WITH

TW_AST_CLASS_IMPL(TSQLWithClauseItem, TastNode)

TSQLWithClauseItem::~TSQLWithClauseItem() = default;

TSQLWithClauseItem::TSQLWithClauseItem(TastNew key, TvtBaseSQLContext* context)
    : TastNode(key, context), fields_(std::make_unique<TvtMetadataFieldsList>(nullptr, context)) {
    RegisterField(Name, StaticClass());
    RegisterField(ColumnAliases, StaticClass());
    RegisterField(Statement, StaticClass());
}

// Gives name(a, b) As (statement); without column aliases the first pair of parentheses is left
// out.
void TSQLWithClauseItem::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Name, b, f);
    if (ColumnAliases) {
        b.WriteSymbol("(");
        {
            // The inner block ends the indentation before the closing parenthesis, which therefore
            // belongs to the outer level.
            IndentGuard indent(b, f.GetIndentInPart());
            WriteNodeList(ColumnAliases.Get(), b, f, 2);
        }
        b.WriteSymbol(")");
    }
    b.RequestSpace(3);
    b.WriteKeywordAndSpace("As", 3);
    b.WriteSymbol("(");
    {
        IndentGuard indent(b, f.GetIndentInPart());
        // The body is written with the builder's format for subqueries in FROM, not with f, so
        // layout settings of the outer statement don't carry over into it; f still sets the indent
        // around it.
        if (Statement) Statement->WriteSQL(b, b.FromSubQueryFormat());
    }
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLWithClause, TastNodeWithList)

TSQLWithClause::TSQLWithClause(TastNew key, TvtBaseSQLContext* context) : TastNodeWithList(key, context) {
    RegisterField(Modifier, StaticClass());
}

void TSQLWithClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("With");
    if (Modifier) {
        b.RequestSpace(3);
        Modifier->WriteSQL(b, f);
    }
    b.NewLineOrSpace(f.GetNewLineAfterPartKeywords(), 1);
    IndentGuard indent(b, f.GetIndentInPart());
    for (int i = 0; i < GetCount(); ++i) {
        // Unlike the item lists, each further WITH item starts on a new line whatever the format
        // says.
        if (i > 0) {
            b.WriteSymbol(",");
            b.NewLine();
        }
        GetItem(i)->WriteSQL(b, f);
    }
}

// ---- dialect parts

TW_AST_CLASS_IMPL(TSQLSubQueryTopWithTies, TastNode)

void TSQLSubQueryTopWithTies::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    b.WriteKeyword("With");
    b.RequestSpace(3);
    b.WriteKeyword("Ties");
}

TW_AST_CLASS_IMPL(TSQLSubQueryTopPart, TastNode)

TSQLSubQueryTopPart::TSQLSubQueryTopPart(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(WithTies, StaticClass());
}

TW_AST_CLASS_IMPL(TSQLSubQueryTopRows, TSQLSubQueryTopPart)

TSQLSubQueryTopRows::TSQLSubQueryTopRows(TastNew key, TvtBaseSQLContext* context) : TSQLSubQueryTopPart(key, context) {
    RegisterField(Count, StaticClass());
    RegisterField(StartAt, StaticClass());
}

// The optional parts have a fixed order: Top 10 Starting At 5 With Ties. Each is preceded by its
// own space request, so a missing one leaves no gap.
void TSQLSubQueryTopRows::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Top");
    b.RequestSpace(3);
    Write(Count, b, f);
    if (StartAt) {
        b.RequestSpace(3);
        b.WriteKeyword("Starting");
        b.RequestSpace(3);
        b.WriteKeyword("At");
        b.RequestSpace(3);
        StartAt->WriteSQL(b, f);
    }
    if (WithTies) {
        b.RequestSpace(3);
        WithTies->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TSQLSubQueryTopPercent, TSQLSubQueryTopRows)

void TSQLSubQueryTopPercent::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Top");
    b.RequestSpace(3);
    Write(Count, b, f);
    b.RequestSpace(3);
    b.WriteKeyword("Percent");
    if (WithTies) {
        b.RequestSpace(3);
        WithTies->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TSQLSubQueryFirstSkipClause, TSQLSubQueryTopPart)

TSQLSubQueryFirstSkipClause::TSQLSubQueryFirstSkipClause(TastNew key, TvtBaseSQLContext* context)
    : TSQLSubQueryTopPart(key, context) {
    RegisterField(First, StaticClass());
    RegisterField(Skip, StaticClass());
}

void TSQLSubQueryFirstSkipClause::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("First");
    if (!First) return;
    b.RequestSpace(3);
    First->WriteSQL(b, f);
    // The skipped rows follow the row count: First 10 Skip 20.
    if (Skip) {
        b.RequestSpace(3);
        b.WriteKeyword("Skip");
        b.RequestSpace(3);
        Skip->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TSQLLimit, TastNode)

void TSQLLimit::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (auto* s = dynamic_cast<const TSQLLimit*>(&source)) Count = s->Count;
}

// The shared start of the Limit forms. Callers push their indent only afterwards, so a line break
// made here returns to the outer level.
void TSQLLimit::WriteOpening(TSQLBuilder& b, TSQLBuilderSelectFormat& f, const char* keyword) const {
    b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
    b.WriteKeyword(keyword);
    b.RequestSpace(3);
}

void TSQLLimit::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteOpening(b, f, "Limit");
    IndentGuard indent(b, f.GetIndentInPart());
    WriteNumber(b, Count);
}

TW_AST_CLASS_IMPL(TSQLOffset, TastNode)

void TSQLOffset::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (auto* s = dynamic_cast<const TSQLOffset*>(&source)) Offset = s->Offset;
}

// The stand-alone form, such as Offset 20. This class doesn't derive from TSQLLimit, so it repeats
// the steps of WriteOpening.
void TSQLOffset::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.NewLineOrSpace(f.GetMainPartsFromNewLine(), 1);
    b.WriteKeyword("Offset");
    b.RequestSpace(3);
    IndentGuard indent(b, f.GetIndentInPart());
    WriteNumber(b, Offset);
}

TW_AST_CLASS_IMPL(TSQLOffsetLimit, TSQLLimit)

void TSQLOffsetLimit::Assign(const TastNodeBase& source) {
    // The base copies Count, so assigning from a plain TSQLLimit changes the count and keeps the
    // present Offset.
    TSQLLimit::Assign(source);
    if (auto* s = dynamic_cast<const TSQLOffsetLimit*>(&source)) Offset = s->Offset;
}

// The comma form puts the offset first: Count 10 and Offset 20 give Limit 20, 10. Swapping the two
// numbers would still be valid SQL but return other rows.
void TSQLOffsetLimit::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteOpening(b, f, "Limit");
    IndentGuard indent(b, f.GetIndentInPart());
    WriteNumber(b, Offset);
    b.WriteSymbol(",");
    b.RequestSpace(3);
    WriteNumber(b, Count);
}

TW_AST_CLASS_IMPL(TSQLLimitOffset, TSQLOffsetLimit)

void TSQLLimitOffset::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // Holds the same values as the comma form but names the offset, so the count comes first:
    // Count 10 and Offset 20 give Limit 10 Offset 20.
    WriteOpening(b, f, "Limit");
    IndentGuard indent(b, f.GetIndentInPart());
    WriteNumber(b, Count);
    b.RequestSpace(3);
    b.WriteKeyword("Offset");
    b.RequestSpace(3);
    WriteNumber(b, Offset);
}
