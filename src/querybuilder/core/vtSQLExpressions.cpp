/*
 * Writes the nodes of a SQL expression back as text and reshapes conditions for editing. A node's
 * WriteOwnSQL writes its own words and leaves its children to their WriteSQL, while WriteCondition
 * also places the line breaks and brackets the builder asks for, with a depth that grows through
 * brackets and And/Or chains. SplitCondition finds the operand a condition starts from, and
 * RemoveOperand and RestoreOperand take such an operand out and put it back. Parents own their
 * children, so a step that may replace a node takes a unique_ptr and returns what belongs in its
 * place. The node's context supplies the dialect and the catalog defaults that decide how names
 * and aliases come out.
 */
#include "querybuilder/core/vtSQLExpressions.h"

#include <algorithm>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLNames.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// An empty slot writes nothing, so the callers below can write their fixed words around optional
// children without testing each one.
void Write(const TastChildBase& child, TSQLBuilder& b, TSQLBuilderSelectFormat& f) {
    if (auto* n = static_cast<TastNode*>(child.GetNode())) n->WriteSQL(b, f);
}

// The sub-query is laid out by the builder's own format for sub-queries in expressions, not by the
// format of the surrounding select, which is why no format is passed in. The brackets are written
// even when the slot is empty.
void WriteSubQuery(const TastChild<TSQLSubSelectStatement>& sub, TSQLBuilder& b) {
    b.WriteSymbol("(");
    if (sub) sub->WriteSQL(b, b.ExpressionsSubQueryFormat());
    b.WriteSymbol(")");
}

// Null both for a node without a context and for a context without a syntax provider, so callers
// that use the dialect must test the result.
TvtBaseSyntaxProvider* ProviderOf(const TastNodeBase& n) {
    return n.GetContext() ? n.GetContext()->GetSyntaxProvider() : nullptr;
}

// True for And as well as Or, since both derive from the logical collection. A null node gives
// false, because dynamic_cast of null is null.
bool IsChain(const TastNode* n) { return dynamic_cast<const TSQLExpressionLogicalCollection*>(n) != nullptr; }
bool IsBrackets(const TastNode* n) { return dynamic_cast<const TSQLExpressionBrackets*>(n) != nullptr; }

}  // namespace

// Writes the items with commas between them and no brackets: three items give two commas. A null
// list counts as empty, but the items themselves must not be null. The kind is handed to
// RequestSpace after each comma, so callers choose how the list is spaced.
void WriteNodeList(const TastNodeWithList* list, TSQLBuilder& b, TSQLBuilderSelectFormat& f, int kind) {
    if (!list) return;
    for (int i = 0; i < list->GetCount(); ++i) {
        if (i > 0) {
            b.WriteSymbol(",");
            b.RequestSpace(kind);
        }
        list->GetItem(i)->WriteSQL(b, f);
    }
}

// ---- condition helpers

void WriteNodeCondition(const TastNode* node, TSQLBuilder& b, TSQLBuilderSelectFormat& f,
                        TSQLBuilderConditionFormat& cf, int depth) {
    // A missing operand is allowed here: a bracket whose content was taken out still writes its
    // two symbols.
    if (!node) return;
    // A dialect extender replaces the node's whole output, layout included.
    if (auto* e = dynamic_cast<const TSQLExpressionItem*>(node); e && !node->GetExtender())
        e->WriteCondition(b, f, cf, depth);
    else
        node->WriteSQL(b, f);
}

// Null and nodes that are not expression items, such as a dialect's token list, are not
// conditions; the rest answer through their own IsCondition.
bool IsConditionNode(const TastNode* node) {
    auto* e = dynamic_cast<const TSQLExpressionItem*>(node);
    return e && e->IsCondition();
}

// Two expressions count as the same when the server builder writes the same text for both, so
// separate nodes can match. Two nulls are equal, and one null is not equal to a node. With no
// context on either side there is no builder to compare with, and the answer is false even for one
// and the same node.
bool SameExpressionSQL(const TastNode* a, const TastNode* b) {
    if (!a || !b) return a == b;
    TvtBaseSQLContext* c = a->GetContext() ? a->GetContext() : b->GetContext();
    if (!c) return false;
    TSQLBuilder& server = c->SQLBuilderServer();
    // The first text is kept in a string of its own before the second is built, as both go through
    // the same builder.
    const std::string ta = BuildNodeSQL(*a, server);
    return ta == BuildNodeSQL(*b, server);
}

// ---- TSQLExpressionItem

TW_AST_CLASS_IMPL(TSQLExpressionItem, TastNode)

void TSQLExpressionItem::WriteCondition(TSQLBuilder& b, TSQLBuilderSelectFormat& f, TSQLBuilderConditionFormat&,
                                        int) const {
    // The fallback for kinds with no condition layout of their own: the condition format and the
    // depth are dropped and the ordinary SQL is written. Brackets, And and Or override it.
    WriteSQL(b, f);
}

// Takes over the node and returns the tree to put in its place, which may be the same node. The
// operand comes back as a plain pointer into that returned tree, so it lives only as long as the
// tree does. A plain value a becomes a = True with operand a, while a Between 1 And 5 comes back
// unchanged, also with operand a. A null node gives null for both.
std::unique_ptr<TastNode> TSQLExpressionItem::SplitCondition(std::unique_ptr<TastNode> node, TastNode*& operand) {
    operand = nullptr;
    if (!node) return nullptr;
    // The object is passed to its own method as self, so that the method can wrap itself in a new
    // node or hand itself back. The pointer e stays valid through the move, since only ownership
    // changes hands.
    if (auto* e = dynamic_cast<TSQLExpressionItem*>(node.get())) return e->DoSplitCondition(std::move(node), operand);
    // A dialect's token list stands for a plain value.
    TvtBaseSQLContext* c = node->GetContext();
    // Taken before the node is moved into the new comparison; moving a unique_ptr leaves the
    // address of the object unchanged.
    operand = node.get();
    auto constant = New<TSQLExpressionConstant>(c);
    constant->AddKeyword("True");
    return TSQLExpressionOperatorBinary::CreateWith(c, std::move(node), TSQLOperator::CreateWithText(c, "="),
                                                    std::move(constant));
}

// The rule for a plain value: it becomes the left side of a comparison with True and is itself the
// operand. Here self must own this very object, because the new comparison takes it over.
// Operations, brackets, Not and chains override this.
std::unique_ptr<TastNode> TSQLExpressionItem::DoSplitCondition(std::unique_ptr<TastNode> self, TastNode*& operand) {
    TvtBaseSQLContext* c = GetContext();
    operand = self.get();
    auto constant = New<TSQLExpressionConstant>(c);
    constant->AddKeyword("True");
    return TSQLExpressionOperatorBinary::CreateWith(c, std::move(self), TSQLOperator::CreateWithText(c, "="),
                                                    std::move(constant));
}

// ---- lists and constants

TW_AST_CLASS_IMPL(TSQLExpressionItemWithList, TSQLExpressionItem)
TW_AST_CLASS_IMPL(TSQLExpressionItemWithExpressionList, TSQLExpressionItemWithList)

void TSQLExpressionItemWithList::Assign(const TastNodeBase& source) {
    TSQLExpressionItem::Assign(source);
    // The operands are cloned into this node's context, so the copy shares no nodes with its
    // source. A source of another class leaves the list as it was.
    if (auto* s = dynamic_cast<const TSQLExpressionItemWithList*>(&source))
        operands_.AssignClones(s->operands_, GetContext());
}

// The operands live in a list beside the base class's children, so they have to be added here for
// a walk over the child nodes to reach them.
void TSQLExpressionItemWithList::GetChildNodes(TastNodeList& list) const {
    TSQLExpressionItem::GetChildNodes(list);
    operands_.AppendTo(list);
}

// Both places that hold children are covered, the base class's and the operand list; leaving out
// one would keep old nodes in the tree after a replacement.
void TSQLExpressionItemWithList::ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) {
    TSQLExpressionItem::ReplaceChildren(cls, make);
    operands_.Replace(cls, make);
}

// The default for list-like expressions is a comma list without brackets. Constants and Case
// override it, as their items are not separated by commas.
void TSQLExpressionItemWithList::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0) {
            b.WriteSymbol(",");
            b.RequestSpace(3);
        }
        GetItem(i)->WriteSQL(b, f);
    }
}

// A constant is a run of tokens and explicit space nodes. AddKeyword followed by AddString with a
// space holds three items: the word, the space and the string.
TW_AST_CLASS_IMPL(TSQLExpressionConstant, TSQLExpressionItemWithList)

void TSQLExpressionConstant::AddToken(std::unique_ptr<TastToken> token, bool withSpace, int kind) {
    // The space goes in before the token, so it separates the token from what was added earlier.
    // For the first token it would become a leading space.
    if (withSpace) AddSpace(kind);
    Add(std::move(token));
}

void TSQLExpressionConstant::AddBuiltin(const std::string& t, bool s, int k) {
    AddToken(TastToken::CreateWithText<TastTokenBuiltin>(GetContext(), t), s, k);
}
void TSQLExpressionConstant::AddKeyword(const std::string& t, bool s, int k) {
    AddToken(TastToken::CreateWithText<TastTokenKeyword>(GetContext(), t), s, k);
}
void TSQLExpressionConstant::AddNumber(const std::string& t, bool s, int k) {
    AddToken(TastToken::CreateWithText<TastTokenNumber>(GetContext(), t), s, k);
}
void TSQLExpressionConstant::AddString(const std::string& t, bool s, int k) {
    AddToken(TastToken::CreateWithText<TastTokenString>(GetContext(), t), s, k);
}
void TSQLExpressionConstant::AddSymbol(const std::string& t, bool s, int k) {
    AddToken(TastToken::CreateWithText<TastTokenSymbol>(GetContext(), t), s, k);
}
void TSQLExpressionConstant::AddSpace(int kind) { Add(New<TastNodeSpace>(GetContext(), kind)); }

// No separators are added here, unlike in the base list: whatever should stand between two tokens
// must be in the list as a space node.
void TSQLExpressionConstant::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    for (int i = 0; i < GetCount(); ++i) GetItem(i)->WriteSQL(b, f);
}

// ---- parameter, column, function, sub-select

TW_AST_CLASS_IMPL(TSQLExpressionParameter, TSQLExpressionItem)

TSQLExpressionParameter::TSQLExpressionParameter(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionItem(key, context) {
    RegisterField(Prefix, StaticClass());
    RegisterField(Name, StaticClass());
}

void TSQLExpressionParameter::Assign(const TastNodeBase& source) {
    TSQLExpressionItem::Assign(source);
    // Only the plain members are copied here; Prefix and Name are registered as fields in the
    // constructor and are not touched by this block. The test against this skips the copying when
    // a node is assigned to itself.
    if (auto* s = dynamic_cast<const TSQLExpressionParameter*>(&source); s && s != this) {
        DataType = s->DataType;
        CompareOperator = s->CompareOperator;
        FieldName = s->FieldName;
        ObjectName = s->ObjectName;
        MetadataObject = s->MetadataObject;
        MetadataField = s->MetadataField;
    }
}

// No space is requested between the two, so a prefix : and a name id come out as :id.
void TSQLExpressionParameter::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Prefix, b, f);
    Write(Name, b, f);
}

TW_AST_CLASS_IMPL(TSQLExpressionColumn, TSQLExpressionItem)

TSQLExpressionColumn::TSQLExpressionColumn(TastNew key, TvtBaseSQLContext* context) : TSQLExpressionItem(key, context) {
    RegisterField(Column, StaticClass());
}

void TSQLExpressionColumn::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { Write(Column, b, f); }

TW_AST_CLASS_IMPL(TSQLExpressionFunction, TSQLExpressionItem)

TSQLExpressionFunction::TSQLExpressionFunction(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionItem(key, context) {
    RegisterField(Name, StaticClass());
    RegisterField(Arguments, StaticClass());
}

// Arguments may stay null until something is added, so the writing code tests it. Later calls
// return the list made by the first one.
TastNodeWithList& TSQLExpressionFunction::EnsureArguments() {
    if (!Arguments) Arguments.Set(New<TastNodeWithList>(GetContext()));
    return *Arguments;
}

// The spelling is settled at writing time: the built-in lookup runs only with a context and a
// syntax provider at hand, and in all other cases the name is written as it stands in the tree.
void TSQLExpressionFunction::WriteName(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!Name) return;
    TvtBaseSQLContext* c = GetContext();
    if (c && c->GetSyntaxProvider() && c->IsBuiltinFunction(*Name)) {
        // The dialect's own spelling; the node keeps the parsed text.
        auto copy = Name->Clone(c);
        c->NormalizeBuiltinFunctionName(*copy);
        copy->WriteSQL(b, f);
        return;
    }
    Name->WriteSQL(b, f);
}

void TSQLExpressionFunction::Assign(const TastNodeBase& source) {
    TSQLExpressionItem::Assign(source);
    if (auto* s = dynamic_cast<const TSQLExpressionFunction*>(&source)) Quantifier = s->Quantifier;
}

// With Distinct and the arguments a and b this gives f(Distinct a, b). Missing arguments still
// leave the brackets, as in f().
void TSQLExpressionFunction::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteName(b, f);
    b.WriteSymbol("(");
    if (Quantifier == fqDistinct || Quantifier == fqAll) {
        b.WriteKeyword(Quantifier == fqDistinct ? "Distinct" : "All");
        // The space is requested only where an argument follows, so that none is left before the
        // closing bracket.
        if (Arguments && Arguments->GetCount() > 0) b.RequestSpace(3);
    }
    WriteNodeList(Arguments.Get(), b, f, 2);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionFunctionSubString, TSQLExpressionFunction)

void TSQLExpressionFunctionSubString::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    // A node built without a name falls back on the standard word, so Name may be null here.
    if (Name)
        WriteName(b, f);
    else
        b.WriteBuiltin("SubString");
    b.WriteSymbol("(");
    // The arguments are positional: the value, the start and the length. Three of them give
    // SubString(a From 2 For 3), and with two the For part is left out.
    const int n = Arguments ? Arguments->GetCount() : 0;
    if (n > 0) {
        Arguments->GetItem(0)->WriteSQL(b, f);
        b.RequestSpace(3);
    }
    b.WriteKeyword("From");
    b.RequestSpace(3);
    if (n > 1) Arguments->GetItem(1)->WriteSQL(b, f);
    if (n > 2) {
        b.RequestSpace(3);
        b.WriteKeyword("For");
        b.RequestSpace(3);
        Arguments->GetItem(2)->WriteSQL(b, f);
    }
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionSelect, TSQLExpressionItem)

TSQLExpressionSelect::TSQLExpressionSelect(TastNew key, TvtBaseSQLContext* context) : TSQLExpressionItem(key, context) {
    RegisterField(SubQuery, StaticClass());
}

void TSQLExpressionSelect::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { WriteSubQuery(SubQuery, b); }

// ---- CASE

TW_AST_CLASS_IMPL(TSQLCaseFunctionItem, TastNode)

TSQLCaseFunctionItem::TSQLCaseFunctionItem(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(When, StaticClass());
    RegisterField(Then, StaticClass());
}

void TSQLCaseFunctionItem::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("When");
    b.RequestSpace(3);
    Write(When, b, f);
    b.RequestSpace(3);
    b.WriteKeyword("Then");
    b.RequestSpace(3);
    Write(Then, b, f);
}

TW_AST_CLASS_IMPL(TSQLExpressionCaseFunction, TSQLExpressionItemWithList)

TSQLExpressionCaseFunction::TSQLExpressionCaseFunction(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionItemWithList(key, context) {
    RegisterField(CaseOperand, StaticClass());
    RegisterField(ElseValue, StaticClass());
}

// Takes over both nodes and joins them as one list item. The order of the calls is the order of
// the When branches, and it matters, since SQL takes the first branch that matches.
void TSQLExpressionCaseFunction::AddBranch(std::unique_ptr<TastNode> when, std::unique_ptr<TastNode> then) {
    auto item = New<TSQLCaseFunctionItem>(GetContext());
    item->When.Set(std::move(when));
    item->Then.Set(std::move(then));
    Add(std::move(item));
}

void TSQLExpressionCaseFunction::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Case");
    b.RequestSpace(3);
    // Paired with the PopIndent before End. There is no return between the two, so the indent
    // after the call is what it was before.
    b.PushIndent(f.GetIndentInPart());
    // An operand gives the form Case x When 1 Then a End. Without one nothing is written here and
    // each When holds a full condition.
    Write(CaseOperand, b, f);
    for (int i = 0; i < GetCount(); ++i) {
        b.RequestSpace(0);
        GetItem(i)->WriteSQL(b, f);
        b.BreakHint(0);
    }
    if (ElseValue) {
        b.RequestSpace(0);
        b.WriteKeyword("Else");
        b.RequestSpace(3);
        ElseValue->WriteSQL(b, f);
        b.BreakHint(0);
    }
    b.RequestSpace(0);
    // Taken back before the closing word, so that End is written at the indent of Case and not at
    // that of the branches.
    b.PopIndent();
    b.WriteKeyword("End");
}

// ---- aggregate

TW_AST_CLASS_IMPL(TSQLExpressionAggregate, TSQLExpressionItem)

TSQLExpressionAggregate::TSQLExpressionAggregate(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionItem(key, context) {
    RegisterField(Name, StaticClass());
    RegisterField(Argument, StaticClass());
}

void TSQLExpressionAggregate::Assign(const TastNodeBase& source) {
    TSQLExpressionItem::Assign(source);
    if (auto* s = dynamic_cast<const TSQLExpressionAggregate*>(&source)) Mode = s->Mode;
}

// A name falls under one of three rules. A single-part name the dialect knows as an aggregate is
// written as a bare word. Without a syntax provider the name is written whole. Any other name,
// such as a custom aggregate of the catalog, is taken apart into database, schema and function,
// and the database may be left out.
void TSQLExpressionAggregate::WriteName(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (!Name) return;
    TvtBaseSQLContext* c = GetContext();
    // The cheap tests come first, so the dialect's lists are asked only for a name of one part
    // without a link. A qualified name is never taken for a known aggregate, even if its last part
    // matches one.
    const bool known = c && c->GetSyntaxProvider() && Name->GetCount() == 1 && !Name->GetLinkName() &&
                       (c->IsAggregateFunction(*Name) || c->IsExtraAggregateFunction(*Name) ||
                        c->IsCountLikeAggregate(*Name));
    if (known) {
        // Never quoted.
        auto* t = dynamic_cast<const TastToken*>(Name->GetToken(0));
        // The token's text is used where the first part is a token, and the name's unquoted text
        // otherwise.
        b.WriteBuiltin(t ? t->GetText() : Name->GetUnquotedText());
        return;
    }
    if (!c || !c->GetSyntaxProvider()) {
        Name->WriteSQL(b, f);
        return;
    }
    std::unique_ptr<TSQLQualifiedName> database = c->GetDatabaseQualifier(*Name);
    std::unique_ptr<TastNode> schema = c->GetSchemaPart(*Name);
    std::unique_ptr<TastNode> function = c->GetObjectNamePart(*Name);
    bool databaseWritten = false;
    if (database) {
        const TSQLQualifiedName* def = c->GetDefaultDatabaseName();
        // The database is left out only if the builder skips prefixes, a default database is known
        // and the two names match. With the default db1, db1.dbo.f is then written as dbo.f, while
        // db2.dbo.f stays whole.
        if (b.GetObjectPrefixSkipping() == opsSkipNone || !def || !c->SameWrittenNames(database.get(), def)) {
            database->WriteParts(b, f);
            b.WriteSymbol(".");
            databaseWritten = true;
        }
    }
    // The schema is kept whenever the name has one, whatever the builder's prefix skipping says;
    // only the database is subject to it.
    if (schema) {
        schema->WriteSQL(b, f);
        b.WriteSymbol(".");
    }
    if (function) function->WriteSQL(b, f);
    // The link name goes after the function name although it comes from the database qualifier, so
    // it is written last and only if the database itself was written.
    if (databaseWritten) database->WriteLinkName(b, f);
}

// A null Argument and an empty argument list differ: null is written as *, as in Count(*), while
// an empty list leaves the brackets empty. Distinct and Unique are considered only when there is
// an Argument.
void TSQLExpressionAggregate::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteName(b, f);
    b.WriteSymbol("(");
    if (Argument) {
        if (Mode == amDistinct || Mode == amUnique) {
            b.WriteKeyword(Mode == amDistinct ? "Distinct" : "Unique");
            const auto* list = dynamic_cast<const TSQLExpressionsList*>(Argument.Get());
            // An argument that is not a list has something to write, so it needs the space; a list
            // needs it only when it has items.
            if (!list || list->GetCount() > 0) b.RequestSpace(3);
        }
        Argument->WriteSQL(b, f);
    } else {
        b.WriteSymbol("*");
    }
    b.WriteSymbol(")");
}

// ---- operations

TW_AST_CLASS_IMPL(TSQLExpressionExpressionItem, TSQLExpressionItem)

TSQLExpressionExpressionItem::TSQLExpressionExpressionItem(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionItem(key, context) {
    RegisterField(Operand, StaticClass());
}

void TSQLExpressionExpressionItem::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { Write(Operand, b, f); }

TW_AST_CLASS_IMPL(TSQLExpressionOperation, TSQLExpressionExpressionItem)

void TSQLExpressionOperation::RemoveOperand(const TastNode* expression) {
    // The operand is matched by its written SQL, not by address, so the caller can pass a node
    // from another place in the tree. Taking a out of a Between 1 And 5 leaves an operation with
    // an empty left side, which RestoreOperand can fill again.
    if (Operand && SameExpressionSQL(Operand.Get(), expression)) Operand.Set(nullptr);
}

void TSQLExpressionOperation::RestoreOperand(const TastNode* expression) {
    // Only a gap is filled; an operand that is present stays. A clone is put in because one
    // expression may fill several gaps, as in a chain, and the caller keeps its own node.
    if (!Operand && expression) Operand.Set(expression->Clone(GetContext()));
}

std::unique_ptr<TastNode> TSQLExpressionOperation::DoSplitCondition(std::unique_ptr<TastNode> self,
                                                                    TastNode*& operand) {
    // An operation needs no wrapping, so the node goes back unchanged and its left side is the
    // operand. That side may be null, for example after RemoveOperand.
    operand = Operand.Get();
    return self;
}

TW_AST_CLASS_IMPL(TSQLExpressionLogicalOperation, TSQLExpressionOperation)

TW_AST_CLASS_IMPL(TSQLExpressionOperationExpression, TSQLExpressionOperation)

TSQLExpressionOperationExpression::TSQLExpressionOperationExpression(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionOperation(key, context) {
    RegisterField(Expression, StaticClass());
}

TW_AST_CLASS_IMPL(TSQLExpressionAsWritten, TSQLExpressionExpressionItem)

void TSQLExpressionAsWritten::Assign(const TastNodeBase& source) {
    TSQLExpressionExpressionItem::Assign(source);
    if (auto* s = dynamic_cast<const TSQLExpressionAsWritten*>(&source)) Text = s->Text;
}

// The kept text is written and the Operand is not, so a change to the Operand alone does not show
// in the SQL.
void TSQLExpressionAsWritten::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { b.WriteText(Text); }

TW_AST_CLASS_IMPL(TSQLExpressionBrackets, TSQLExpressionExpressionItem)

void TSQLExpressionBrackets::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteSymbol("(");
    Write(Operand, b, f);
    b.WriteSymbol(")");
}

// Brackets have no operand of their own to remove: the request goes on to the content, and is
// dropped if that is empty or not an expression item.
void TSQLExpressionBrackets::RemoveOperand(const TastNode* e) {
    if (auto* o = dynamic_cast<TSQLExpressionItem*>(Operand.Get())) o->RemoveOperand(e);
}

void TSQLExpressionBrackets::RestoreOperand(const TastNode* e) {
    if (auto* o = dynamic_cast<TSQLExpressionItem*>(Operand.Get())) o->RestoreOperand(e);
}

// Brackets are transparent here: (a = 1) is a condition because its content is one.
bool TSQLExpressionBrackets::IsCondition() const { return IsConditionNode(Operand.Get()); }

std::unique_ptr<TastNode> TSQLExpressionBrackets::DoSplitCondition(std::unique_ptr<TastNode> self, TastNode*& operand) {
    operand = nullptr;
    // The content is released from the slot, split, and the result put back in the same slot. For
    // (a) the content becomes a = True inside the same brackets, and operand points at a. Empty
    // brackets come back with a null operand.
    if (Operand) Operand.Set(SplitCondition(Operand.Release(), operand));
    return self;
}

// Each pair of brackets adds one to the depth, so a chain inside them no longer counts as topmost
// when line breaks are chosen.
void TSQLExpressionBrackets::WriteCondition(TSQLBuilder& b, TSQLBuilderSelectFormat& f,
                                            TSQLBuilderConditionFormat& cf, int depth) const {
    b.WriteSymbol("(");
    const int indent = cf.GetIndentNestedConditions();
    // The indent is read once into a constant, so the push and the pop are decided by the same
    // value and stay paired.
    if (indent > 0) b.PushIndent(indent);
    WriteNodeCondition(Operand.Get(), b, f, cf, depth + 1);
    if (indent > 0) b.PopIndent();
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionNot, TSQLExpressionExpressionItem)

void TSQLExpressionNot::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Not");
    b.RequestSpace(4);
    Write(Operand, b, f);
}

// Not passes the request to what it negates, so in Not a Between 1 And 5 the operand a is found
// and removed.
void TSQLExpressionNot::RemoveOperand(const TastNode* e) {
    if (auto* o = dynamic_cast<TSQLExpressionItem*>(Operand.Get())) o->RemoveOperand(e);
}

void TSQLExpressionNot::RestoreOperand(const TastNode* e) {
    if (auto* o = dynamic_cast<TSQLExpressionItem*>(Operand.Get())) o->RestoreOperand(e);
}

// A negated plain value loses its Not: Not a becomes a = False with operand a. Other contents are
// split in place and the Not stays, so Not (a) becomes Not (a = True), because brackets come back
// as the same node and only their content changes.
std::unique_ptr<TastNode> TSQLExpressionNot::DoSplitCondition(std::unique_ptr<TastNode> self, TastNode*& operand) {
    operand = nullptr;
    if (!Operand) return self;
    // Kept only to be compared by address later: a different node in the slot after the split
    // shows that the content was wrapped or replaced.
    TastNode* old = Operand.Get();
    Operand.Set(SplitCondition(Operand.Release(), operand));
    TastNode* result = Operand.Get();
    if (result != old) {
        auto* bin = dynamic_cast<TSQLExpressionOperatorBinary*>(result);
        auto* constant = bin ? dynamic_cast<TSQLExpressionConstant*>(bin->Right.Get()) : nullptr;
        auto* token = constant && constant->GetCount() == 1 ? dynamic_cast<TastTokenKeyword*>(constant->GetItem(0))
                                                             : nullptr;
        // Accepts exactly the shape SplitCondition gives a plain value: the old node on the left,
        // = and the single keyword True. For Not Not a the inner Not has already become a = False,
        // whose left side is a and not the old node, so the outer Not stays.
        if (bin && bin->Operand.Get() == old && bin->GetOperatorText() == "=" && token && token->GetText() == "True") {
            // NOT of a plain value: the value compared with False.
            token->SetText("False");
            return Operand.Release();  // self (the NOT) is freed on return
        }
    }
    return self;
}

// ---- types and casts

TW_AST_CLASS_IMPL(TSQLType, TastNode)
TW_AST_CLASS_IMPL(TSQLTypeStandard, TSQLType)

TSQLTypeStandard::TSQLTypeStandard(TastNew key, TvtBaseSQLContext* context) : TSQLType(key, context) {
    RegisterField(Tokens, StaticClass());
}

TastNodeWithList& TSQLTypeStandard::EnsureTokens() {
    if (!Tokens) Tokens.Set(New<TastNodeWithList>(GetContext()));
    return *Tokens;
}

// A standard type is whatever its token list writes; no brackets or commas are added at this
// level.
void TSQLTypeStandard::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { Write(Tokens, b, f); }

TW_AST_CLASS_IMPL(TSQLTypeUser, TSQLType)

TSQLTypeUser::TSQLTypeUser(TastNew key, TvtBaseSQLContext* context) : TSQLType(key, context) {
    RegisterField(Name, StaticClass());
}

void TSQLTypeUser::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { Write(Name, b, f); }

TW_AST_CLASS_IMPL(TSQLExpressionTypeCast, TSQLExpressionOperation)

TSQLExpressionTypeCast::TSQLExpressionTypeCast(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionOperation(key, context) {
    RegisterField(TargetType, StaticClass());
}

TW_AST_CLASS_IMPL(TSQLExpressionCast, TSQLExpressionTypeCast)

void TSQLExpressionCast::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Cast");
    b.WriteSymbol("(");
    Write(Operand, b, f);
    b.RequestSpace(3);
    b.WriteKeyword("As");
    b.RequestSpace(3);
    Write(TargetType, b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionCastOperator, TSQLExpressionTypeCast)

void TSQLExpressionCastOperator::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    b.WriteSymbol("::");
    Write(TargetType, b, f);
}

TW_AST_CLASS_IMPL(TSQLExpressionConvert, TSQLExpressionTypeCast)

TSQLExpressionConvert::TSQLExpressionConvert(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionTypeCast(key, context) {
    RegisterField(Style, StaticClass());
}

// Here the type comes before the value, the reverse of Cast: Convert(int,a), or Convert(int,a,1)
// with a style. The third part and its comma depend on Style being set.
void TSQLExpressionConvert::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteKeyword("Convert");
    b.WriteSymbol("(");
    Write(TargetType, b, f);
    b.WriteSymbol(",");
    Write(Operand, b, f);
    if (Style) {
        b.WriteSymbol(",");
        Style->WriteSQL(b, f);
    }
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionFieldSelection, TSQLExpressionExpressionItem)

TSQLExpressionFieldSelection::TSQLExpressionFieldSelection(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionExpressionItem(key, context) {
    RegisterField(Field, StaticClass());
}

void TSQLExpressionFieldSelection::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    // A missing Field stands for all fields of the operand, so the result is either .name or .*.
    if (Field) {
        b.WriteSymbol(".");
        Field->WriteSQL(b, f);
    } else {
        b.WriteSymbol(".*");
    }
}

// ---- operators

TW_AST_CLASS_IMPL(TSQLOperator, TastNode)

std::unique_ptr<TSQLOperator> TSQLOperator::CreateWithText(TvtBaseSQLContext* context, const std::string& text) {
    auto o = New<TSQLOperator>(context);
    o->Text = text;
    return o;
}

void TSQLOperator::Assign(const TastNodeBase& source) {
    TastNode::Assign(source);
    if (auto* s = dynamic_cast<const TSQLOperator*>(&source)) Text = s->Text;
}

void TSQLOperator::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const {
    // Set apart from a neighbour the dialect's scanner would read on into
    // it (PostgreSQL's a ! ! is not a !!).
    const TvtBaseSyntaxProvider* p = ProviderOf(*this);
    b.SeparateNext(p);
    b.WriteSymbol(Text);
    // Asked for a second time so that what follows the operator is kept apart from it too, not
    // just what came before.
    b.SeparateNext(p);
}

TW_AST_CLASS_IMPL(TSQLExpressionOperator, TSQLExpressionOperation)

TSQLExpressionOperator::TSQLExpressionOperator(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionOperation(key, context) {
    RegisterField(Operator, StaticClass());
}

TW_AST_CLASS_IMPL(TSQLExpressionOperatorPrefix, TSQLExpressionOperator)

void TSQLExpressionOperatorPrefix::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    if (Operator) {
        // The space also keeps nested signs apart: a minus applied to a minus comes out as - -a,
        // where -- would start a comment in SQL.
        b.RequestSpace(3);
        Operator->WriteSQL(b, f);
        // Where '~' is a name character (SQL Server, SQL-92), ~a is one name.
        if (Operator->Text == "~") b.RequestSpace(3);
    }
    Write(Operand, b, f);
}

TW_AST_CLASS_IMPL(TSQLExpressionOperatorPostfix, TSQLExpressionOperator)

void TSQLExpressionOperatorPostfix::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    Write(Operator, b, f);
}

TW_AST_CLASS_IMPL(TSQLExpressionOperatorBinary, TSQLExpressionOperator)

TSQLExpressionOperatorBinary::TSQLExpressionOperatorBinary(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionOperator(key, context) {
    RegisterField(Right, StaticClass());
}

void TSQLExpressionOperatorBinary::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    b.RequestSpace(3);
    Write(Operator, b, f);
    b.RequestSpace(2);
    Write(Right, b, f);
}

// The right side may be a bracket, a chain or another operation with gaps of its own, so it gets
// the request after the left side has been filled.
void TSQLExpressionOperatorBinary::RestoreOperand(const TastNode* e) {
    TSQLExpressionOperator::RestoreOperand(e);
    if (auto* r = dynamic_cast<TSQLExpressionItem*>(Right.Get())) r->RestoreOperand(e);
}

// A comparison: an operator of the dialect's list, or one of the comparison
// symbols a grammar reads beyond it (DB2's != and !>, for one).
bool TSQLExpressionOperatorBinary::IsCondition() const {
    TvtBaseSyntaxProvider* p = ProviderOf(*this);
    // Without a dialect or an operator nothing counts as a comparison, not even =.
    if (!p || !Operator) return false;
    const std::string& text = Operator->Text;
    for (const char* symbol : {"=", "<>", "!=", "^=", "<", ">", "<=", ">=", "!<", "!>", "<=>"})
        if (text == symbol) return true;
    // The dialect is asked only after the fixed symbols have failed to match, so the common
    // comparisons are answered without filling a list.
    std::vector<std::string> ops;
    p->GetComparisonOperators(ops);
    return std::any_of(ops.begin(), ops.end(), [&](const std::string& o) { return Utf8SameText(o, text); });
}

// ---- predicates

TW_AST_CLASS_IMPL(TSQLExpressionIs, TSQLExpressionLogicalOperation)

void TSQLExpressionIs::Assign(const TastNodeBase& source) {
    TSQLExpressionLogicalOperation::Assign(source);
    if (auto* s = dynamic_cast<const TSQLExpressionIs*>(&source)) Negated = s->Negated;
}

// Writes the shared start, a Is or a Is Not; the derived classes call it first and then add what
// follows, so the Negated flag is handled in this one place.
void TSQLExpressionIs::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    b.RequestSpace(3);
    b.WriteKeyword("Is");
    if (Negated) {
        b.RequestSpace(3);
        b.WriteKeyword("Not");
    }
}

// Defines a class whose SQL is the shared Is start followed by one keyword: with Null and Negated
// set, a Is Not Null.
#define TW_SQL_IS_IMPL(Class, Word)                                                      \
    TW_AST_CLASS_IMPL(Class, TSQLExpressionIs)                                           \
    void Class::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {          \
        TSQLExpressionIs::WriteOwnSQL(b, f);                                             \
        b.RequestSpace(3);                                                               \
        b.WriteKeyword(Word);                                                            \
    }
TW_SQL_IS_IMPL(TSQLExpressionIsNull, "Null")
TW_SQL_IS_IMPL(TSQLExpressionIsTrue, "True")
TW_SQL_IS_IMPL(TSQLExpressionIsFalse, "False")
TW_SQL_IS_IMPL(TSQLExpressionIsUnknown, "Unknown")
TW_SQL_IS_IMPL(TSQLExpressionIsNaN, "NaN")
TW_SQL_IS_IMPL(TSQLExpressionIsEmpty, "Empty")
#undef TW_SQL_IS_IMPL

TW_AST_CLASS_IMPL(TSQLExpressionIsOfType, TSQLExpressionIs)

TSQLExpressionIsOfType::TSQLExpressionIsOfType(TastNew key, TvtBaseSQLContext* context) : TSQLExpressionIs(key, context) {
    RegisterField(Types, StaticClass());
}

void TSQLExpressionIsOfType::Assign(const TastNodeBase& source) {
    TSQLExpressionIs::Assign(source);
    if (auto* s = dynamic_cast<const TSQLExpressionIsOfType*>(&source)) TypeWord = s->TypeWord;
}

// With TypeWord set the result is a Is Of Type (t1, t2), and without it a Is Of (t1, t2). The flag
// changes only the spelling, so Assign has to copy it for a clone to write the same text.
void TSQLExpressionIsOfType::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TSQLExpressionIs::WriteOwnSQL(b, f);
    b.RequestSpace(3);
    b.WriteKeyword("Of");
    b.RequestSpace(3);
    if (TypeWord) {
        b.WriteKeyword("Type");
        b.RequestSpace(3);
    }
    b.WriteSymbol("(");
    WriteNodeList(Types.Get(), b, f, 2);
    b.WriteSymbol(")");
}

// The one-word postfix test, a IsNull, as PostgreSQL and SQLite read it. It is a class apart from
// the two-word a Is Null and has no negated form of its own; NotNull below plays that part.
TW_AST_CLASS_IMPL(TSQLExpressionIsNullOp, TSQLExpressionOperation)

void TSQLExpressionIsNullOp::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    b.RequestSpace(3);
    b.WriteKeyword("IsNull");
}

TW_AST_CLASS_IMPL(TSQLExpressionNotNull, TSQLExpressionOperation)

void TSQLExpressionNotNull::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    b.RequestSpace(3);
    b.WriteKeyword("NotNull");
}

// Adds no brackets: the node that holds the list writes them, as In and the function calls do.
TW_AST_CLASS_IMPL(TSQLExpressionsList, TastNodeWithList)

void TSQLExpressionsList::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { WriteNodeList(this, b, f, 2); }

TW_AST_CLASS_IMPL(TSQLExpressionIn, TSQLExpressionLogicalOperation)

void TSQLExpressionIn::Assign(const TastNodeBase& source) {
    TSQLExpressionLogicalOperation::Assign(source);
    if (auto* s = dynamic_cast<const TSQLExpressionIn*>(&source)) Negated = s->Negated;
}

// Only the start is written here, a In or a Not In; the derived classes add the set of values or
// the sub-query with its brackets.
void TSQLExpressionIn::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    if (Negated) {
        b.RequestSpace(3);
        b.WriteKeyword("Not");
    }
    b.RequestSpace(3);
    b.WriteKeyword("In");
}

TW_AST_CLASS_IMPL(TSQLExpressionInSet, TSQLExpressionIn)

TSQLExpressionInSet::TSQLExpressionInSet(TastNew key, TvtBaseSQLContext* context) : TSQLExpressionIn(key, context) {
    RegisterField(Values, StaticClass());
}

TSQLExpressionsList& TSQLExpressionInSet::EnsureValues() {
    if (!Values) Values.Set(New<TSQLExpressionsList>(GetContext()));
    return *Values;
}

// The brackets do not depend on the values, so a set that was never filled is written as a In ().
void TSQLExpressionInSet::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TSQLExpressionIn::WriteOwnSQL(b, f);
    b.RequestSpace(3);
    b.WriteSymbol("(");
    Write(Values, b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionInSubQuery, TSQLExpressionIn)

TSQLExpressionInSubQuery::TSQLExpressionInSubQuery(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionIn(key, context) {
    RegisterField(SubQuery, StaticClass());
}

void TSQLExpressionInSubQuery::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TSQLExpressionIn::WriteOwnSQL(b, f);
    b.RequestSpace(3);
    WriteSubQuery(SubQuery, b);
}

TW_AST_CLASS_IMPL(TSQLExpressionSubQueryOperation, TSQLExpressionItem)

TSQLExpressionSubQueryOperation::TSQLExpressionSubQueryOperation(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionItem(key, context) {
    RegisterField(SubQuery, StaticClass());
}

// The call inside is qualified with :: because this member has the same name as the helper at the
// top and hides it; without the qualifier the name would refer to the member itself.
void TSQLExpressionSubQueryOperation::WriteSubQuery(const char* keyword, TSQLBuilder& b) const {
    b.WriteKeyword(keyword);
    ::WriteSubQuery(SubQuery, b);
}

TW_AST_CLASS_IMPL(TSQLExpressionExists, TSQLExpressionSubQueryOperation)

void TSQLExpressionExists::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { WriteSubQuery("Exists", b); }

TW_AST_CLASS_IMPL(TSQLExpressionSingular, TSQLExpressionSubQueryOperation)

void TSQLExpressionSingular::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat&) const { WriteSubQuery("Singular", b); }

TW_AST_CLASS_IMPL(TSQLExpressionCompWithSet, TSQLExpressionOperator)

void TSQLExpressionCompWithSet::Assign(const TastNodeBase& source) {
    TSQLExpressionOperator::Assign(source);
    if (auto* s = dynamic_cast<const TSQLExpressionCompWithSet*>(&source)) Quantifier = s->Quantifier;
}

// Writes the start, such as a > Any, and leaves the bracketed part to the derived classes. A
// quantifier other than qSome and qAny is written as All. Without an Operator its spaces are
// dropped as well.
void TSQLExpressionCompWithSet::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    if (Operator) {
        b.RequestSpace(3);
        Operator->WriteSQL(b, f);
        b.RequestSpace(3);
    }
    b.WriteKeyword(Quantifier == qSome ? "Some" : Quantifier == qAny ? "Any" : "All");
}

TW_AST_CLASS_IMPL(TSQLExpressionCompWithSubQuery, TSQLExpressionCompWithSet)

TSQLExpressionCompWithSubQuery::TSQLExpressionCompWithSubQuery(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionCompWithSet(key, context) {
    RegisterField(SubQuery, StaticClass());
}

void TSQLExpressionCompWithSubQuery::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TSQLExpressionCompWithSet::WriteOwnSQL(b, f);
    // This reaches the helper at the top, as the class does not derive from the sub-query
    // operation whose member has the same name.
    WriteSubQuery(SubQuery, b);
}

TW_AST_CLASS_IMPL(TSQLExpressionCompWithSetExpression, TSQLExpressionCompWithSet)

TSQLExpressionCompWithSetExpression::TSQLExpressionCompWithSetExpression(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionCompWithSet(key, context) {
    RegisterField(SetExpression, StaticClass());
}

// The form with a single expression in the brackets, as in a = Any(b); the class below takes a
// comma list instead.
void TSQLExpressionCompWithSetExpression::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TSQLExpressionCompWithSet::WriteOwnSQL(b, f);
    b.WriteSymbol("(");
    Write(SetExpression, b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionCompWithSetSetOfExpressions, TSQLExpressionCompWithSet)

TSQLExpressionCompWithSetSetOfExpressions::TSQLExpressionCompWithSetSetOfExpressions(TastNew key,
                                                                                     TvtBaseSQLContext* context)
    : TSQLExpressionCompWithSet(key, context) {
    RegisterField(SetValues, StaticClass());
}

TastNodeWithList& TSQLExpressionCompWithSetSetOfExpressions::EnsureSetValues() {
    if (!SetValues) SetValues.Set(New<TastNodeWithList>(GetContext()));
    return *SetValues;
}

void TSQLExpressionCompWithSetSetOfExpressions::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TSQLExpressionCompWithSet::WriteOwnSQL(b, f);
    b.WriteSymbol("(");
    WriteNodeList(SetValues.Get(), b, f, 2);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionBetween, TSQLExpressionLogicalOperation)

TSQLExpressionBetween::TSQLExpressionBetween(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionLogicalOperation(key, context) {
    RegisterField(Low, StaticClass());
    RegisterField(High, StaticClass());
}

void TSQLExpressionBetween::Assign(const TastNodeBase& source) {
    TSQLExpressionLogicalOperation::Assign(source);
    if (auto* s = dynamic_cast<const TSQLExpressionBetween*>(&source)) Negated = s->Negated;
}

// The And written here belongs to the predicate and is not a logical chain, so it is left out of
// the line breaks that the And node's WriteCondition makes.
void TSQLExpressionBetween::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    if (Negated) {
        b.RequestSpace(3);
        b.WriteKeyword("Not");
    }
    b.RequestSpace(3);
    b.WriteKeyword("Between");
    b.RequestSpace(3);
    Write(Low, b, f);
    b.RequestSpace(3);
    b.WriteKeyword("And");
    b.RequestSpace(3);
    Write(High, b, f);
}

TW_AST_CLASS_IMPL(TSQLExpressionOverlaps, TSQLExpressionLogicalOperation)

TSQLExpressionOverlaps::TSQLExpressionOverlaps(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionLogicalOperation(key, context) {
    RegisterField(First1, StaticClass());
    RegisterField(First2, StaticClass());
    RegisterField(Second1, StaticClass());
    RegisterField(Second2, StaticClass());
}

// Two pairs of values, as in (a,b) Overlaps (c,d). The inherited Operand is not written, and since
// RemoveOperand compares that Operand alone, none of the four values is taken out by it.
void TSQLExpressionOverlaps::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteSymbol("(");
    Write(First1, b, f);
    b.WriteSymbol(",");
    Write(First2, b, f);
    b.WriteSymbol(")");
    b.RequestSpace(3);
    b.WriteKeyword("Overlaps");
    b.RequestSpace(3);
    b.WriteSymbol("(");
    Write(Second1, b, f);
    b.WriteSymbol(",");
    Write(Second2, b, f);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionLikeTemplate, TSQLExpressionLogicalOperation)

TSQLExpressionLikeTemplate::TSQLExpressionLikeTemplate(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionLogicalOperation(key, context) {
    RegisterField(Pattern, StaticClass());
    RegisterField(Escape, StaticClass());
}

void TSQLExpressionLikeTemplate::Assign(const TastNodeBase& source) {
    TSQLExpressionLogicalOperation::Assign(source);
    if (auto* s = dynamic_cast<const TSQLExpressionLikeTemplate*>(&source)) {
        Keyword = s->Keyword;
        Negated = s->Negated;
    }
}

// The keyword is data, so one class can serve Like and similar words of a dialect. Not goes before
// it, as in a Not Like b Escape c, and the Escape part appears only when set.
void TSQLExpressionLikeTemplate::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    b.RequestSpace(3);
    if (Negated) {
        b.WriteKeyword("Not");
        b.RequestSpace(3);
    }
    b.WriteKeyword(Keyword);
    b.RequestSpace(3);
    Write(Pattern, b, f);
    if (Escape) {
        b.RequestSpace(3);
        b.WriteKeyword("Escape");
        b.RequestSpace(3);
        Escape->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TSQLExpressionIsDistinctFrom, TSQLExpressionLogicalOperation)

TSQLExpressionIsDistinctFrom::TSQLExpressionIsDistinctFrom(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionLogicalOperation(key, context) {
    RegisterField(Other, StaticClass());
}

void TSQLExpressionIsDistinctFrom::Assign(const TastNodeBase& source) {
    TSQLExpressionLogicalOperation::Assign(source);
    if (auto* s = dynamic_cast<const TSQLExpressionIsDistinctFrom*>(&source)) Negated = s->Negated;
}

void TSQLExpressionIsDistinctFrom::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    Write(Operand, b, f);
    b.RequestSpace(3);
    b.WriteKeyword("Is");
    b.RequestSpace(3);
    if (Negated) {
        b.WriteKeyword("Not");
        b.RequestSpace(3);
    }
    b.RequestSpace(3);
    b.WriteKeyword("Distinct");
    b.RequestSpace(3);
    b.WriteKeyword("From");
    b.RequestSpace(3);
    Write(Other, b, f);
}

// ---- AND / OR

TW_AST_CLASS_IMPL(TSQLExpressionLogicalCollection, TSQLExpressionItemWithExpressionList)

void TSQLExpressionLogicalCollection::RemoveOperand(const TastNode* e) {
    // Each item gets the request and decides for itself, so taking a out of a Between 1 And 5 Or a
    // In (7, 9) empties the left side of both.
    for (int i = 0; i < GetCount(); ++i)
        if (auto* o = dynamic_cast<TSQLExpressionItem*>(GetItem(i))) o->RemoveOperand(e);
}

void TSQLExpressionLogicalCollection::RestoreOperand(const TastNode* e) {
    for (int i = 0; i < GetCount(); ++i)
        if (auto* o = dynamic_cast<TSQLExpressionItem*>(GetItem(i))) o->RestoreOperand(e);
}

std::unique_ptr<TastNode> TSQLExpressionLogicalCollection::DoSplitCondition(std::unique_ptr<TastNode> self,
                                                                            TastNode*& operand) {
    operand = nullptr;
    if (GetCount() == 0) return self;
    // Only the first item is split; the others stay as they are. It is extracted before the call
    // and its replacement goes back to position 0, so the order holds: a Or b Is Null becomes a =
    // True Or b Is Null, with operand a.
    InsertItem(0, SplitCondition(ExtractItem(0), operand));
    return self;
}

void TSQLExpressionLogicalCollection::AbsorbOperands(TSQLExpressionLogicalCollection& other, bool negate) {
    // Needed for the loop below to end: moving items from a chain to its own end would never bring
    // its count to zero.
    if (&other == this) return;
    if (GetExtender() && other.GetExtender()) GetExtender()->Assign(*other.GetExtender());
    // Taking the first item each time keeps the order, and the other chain ends up empty. With
    // negate each item gets its own Not, which suits turning Not (a Or b) into Not a And Not b;
    // the kind of chain is the receiver's, so the caller picks the right one.
    while (other.GetCount() > 0) {
        std::unique_ptr<TastNode> op = other.ExtractItem(0);
        if (negate) op = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionNot>(GetContext(), std::move(op));
        Add(std::move(op));
    }
}

// Writes the items with the keyword between them and, unlike WriteCondition, adds no brackets:
// grouping shows only where the tree holds bracket nodes. And and Or pass different space kinds.
void TSQLExpressionLogicalCollection::WriteChain(const char* keyword, int kind, TSQLBuilder& b,
                                                 TSQLBuilderSelectFormat& f) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0) {
            b.RequestSpace(kind);
            b.WriteKeyword(keyword);
            b.RequestSpace(kind);
        }
        GetItem(i)->WriteSQL(b, f);
    }
}

TW_AST_CLASS_IMPL(TSQLExpressionAnd, TSQLExpressionLogicalCollection)

void TSQLExpressionAnd::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { WriteChain("And", 1, b, f); }

void TSQLExpressionAnd::WriteCondition(TSQLBuilder& b, TSQLBuilderSelectFormat& f, TSQLBuilderConditionFormat& cf,
                                       int depth) const {
    const TSQLBuilderConditionFormatNL nl = cf.GetNewLineAfter();
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0) {
            b.RequestSpace(1);
            b.WriteKeyword("And");
            // A break follows every And under nlAllLogical, but only those at depth 0 under
            // nlTopmostLogical; otherwise a space is requested.
            if (nl == nlAllLogical || (nl == nlTopmostLogical && depth == 0))
                b.NewLine();
            else
                b.RequestSpace(1);
        }
        const TastNode* op = GetItem(i);
        // A nested chain is always enclosed here, since Or binds less tightly than And: without
        // brackets (a Or b) And c would be read as a Or (b And c). A single criterion gets
        // brackets only by the builder's option, and not when it is a bracket node already, which
        // avoids doubling them.
        const bool enclose = IsChain(op) || (b.GetParenthesizeSingleCriterion() && !IsBrackets(op));
        if (enclose) b.WriteSymbol("(");
        WriteNodeCondition(op, b, f, cf, depth + 1);
        if (enclose) b.WriteSymbol(")");
    }
}

TW_AST_CLASS_IMPL(TSQLExpressionOr, TSQLExpressionLogicalCollection)

void TSQLExpressionOr::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { WriteChain("Or", 0, b, f); }

void TSQLExpressionOr::WriteCondition(TSQLBuilder& b, TSQLBuilderSelectFormat& f, TSQLBuilderConditionFormat& cf,
                                      int depth) const {
    if (GetCount() == 0) return;
    // A lone item is written without keyword or brackets, whatever the bracket options say. It
    // still counts as one level down, so an And directly inside is at depth 1 and does not break
    // lines under nlTopmostLogical.
    if (GetCount() == 1) {
        WriteNodeCondition(GetItem(0), b, f, cf, depth + 1);
        return;
    }
    const TSQLBuilderConditionFormatNL nl = cf.GetNewLineAfter();
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0) {
            b.RequestSpace(1);
            b.WriteKeyword("Or");
            // Unlike And, this also breaks under nlTopmostOr, so that setting puts the parts of
            // the outermost Or on separate lines and keeps the And chains within them together.
            if (nl == nlAllLogical || ((nl == nlTopmostOr || nl == nlTopmostLogical) && depth == 0))
                b.NewLine();
            else
                b.RequestSpace(1);
        }
        const TastNode* op = GetItem(i);
        const bool chain = IsChain(op);
        // Brackets round a nested chain are a matter of style here, because And binds more tightly
        // than Or: a And b Or c reads the same either way. Chains and single criteria have
        // separate options, and a bracket node is not enclosed again.
        const bool enclose = (b.GetParenthesizeANDGroups() && chain) ||
                             (b.GetParenthesizeSingleCriterion() && !chain && !IsBrackets(op));
        if (enclose) b.WriteSymbol("(");
        WriteNodeCondition(op, b, f, cf, depth + 1);
        if (enclose) b.WriteSymbol(")");
    }
}

// ---- lists, aliases

TW_AST_CLASS_IMPL(TSQLExpressionExpressionsList, TSQLExpressionItem)

TSQLExpressionExpressionsList::TSQLExpressionExpressionsList(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionItem(key, context) {
    RegisterField(Expressions, StaticClass());
}

TastNodeWithList& TSQLExpressionExpressionsList::EnsureExpressions() {
    if (!Expressions) Expressions.Set(New<TastNodeWithList>(GetContext()));
    return *Expressions;
}

// The bracketed form of a list used as one value, such as the row (a, b).
void TSQLExpressionExpressionsList::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    b.WriteSymbol("(");
    WriteNodeList(Expressions.Get(), b, f, 2);
    b.WriteSymbol(")");
}

TW_AST_CLASS_IMPL(TSQLExpressionNodesList, TSQLExpressionItem)

TSQLExpressionNodesList::TSQLExpressionNodesList(TastNew key, TvtBaseSQLContext* context)
    : TSQLExpressionItem(key, context) {
    RegisterField(Nodes, StaticClass());
}

TastNodeWithList& TSQLExpressionNodesList::EnsureNodes() {
    if (!Nodes) Nodes.Set(New<TastNodeWithList>(GetContext()));
    return *Nodes;
}

void TSQLExpressionNodesList::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { Write(Nodes, b, f); }

TW_AST_CLASS_IMPL(TSQLAliasExpression, TastNode)

TSQLAliasExpression::TSQLAliasExpression(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {
    RegisterField(Name, StaticClass());
}

void TSQLAliasExpression::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const { Write(Name, b, f); }

TW_AST_CLASS_IMPL(TSQLAliasEqualsExpression, TSQLAliasExpression)
TW_AST_CLASS_IMPL(TSQLAliasExpressionAlias, TSQLAliasExpression)

void TSQLAliasExpressionAlias::Assign(const TastNodeBase& source) {
    TSQLAliasExpression::Assign(source);
    // Copied so that a cloned alias keeps the choice between writing and omitting As when the
    // builder leaves it open.
    if (auto* s = dynamic_cast<const TSQLAliasExpressionAlias*>(&source)) AsWritten = s->AsWritten;
}

void TSQLAliasExpressionAlias::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    TvtBaseSyntaxProvider* p = ProviderOf(*this);
    const TvtSkipKeywordMode mode = b.GetAsKeywordInExpressionAlias();
    // As is written if the dialect requires it, whatever the builder's mode; failing that, if the
    // mode is skPrintAlways; and under skDontCare only where AsWritten is 1. So with skDontCare
    // and AsWritten at 0 the alias is the bare name, unless the dialect insists.
    if ((p && p->RequiresAsInExpressionAlias()) || mode == skPrintAlways || (mode == skDontCare && AsWritten == 1)) {
        b.WriteKeyword("As");
        b.RequestSpace(3);
    }
    Write(Name, b, f);
}

TW_AST_CLASS_IMPL(TastAliasExpressionsList, TastNodeWithList)

TSQLAliasExpression* TastAliasExpressionsList::AddAlias(const std::string& name) {
    auto a = New<TSQLAliasExpression>(GetContext());
    a->Name.Set(TastTokenIdentifier::CreateFromText(GetContext(), name));
    // The plain pointer is taken before the move, since the unique_ptr is null afterwards. The
    // list owns the alias, so the returned pointer must not be deleted or used after the list has
    // dropped it.
    TSQLAliasExpression* raw = a.get();
    Add(std::move(a));
    return raw;
}

void TastAliasExpressionsList::WriteOwnSQL(TSQLBuilder& b, TSQLBuilderSelectFormat& f) const {
    WriteNodeList(this, b, f, 2);
}

// Decides whether a call becomes an aggregate or an ordinary function node. The name must not be
// null when a context is given, as it is looked up at once. Without a context nothing can be
// looked up, and the call becomes a function.
std::unique_ptr<TSQLExpressionItem> MakeCallExpression(TvtBaseSQLContext* c, std::unique_ptr<TSQLQualifiedName> name,
                                                       TvtCallQuantifier quantifier,
                                                       std::unique_ptr<TSQLExpressionsList> arguments) {
    if (c && (c->IsAggregateFunction(*name) || c->IsExtraAggregateFunction(*name) ||
              c->IsCustomAggregateFunction(*name))) {
        // Done while name still owns the object; after the move below it is null. Here the tree
        // itself takes the normalized name, while a function keeps its name as given and has it
        // normalized on writing.
        c->NormalizeAggregateName(*name);
        auto agg = TastNodeBase::New<TSQLExpressionAggregate>(c);
        agg->Name.Set(std::move(name));
        // All is not kept for an aggregate, where it is SQL's default and changes nothing; the
        // function branch below does keep it, as fqAll.
        agg->Mode = quantifier == TvtCallQuantifier::Distinct ? TSQLExpressionAggregate::amDistinct
                                                              : TSQLExpressionAggregate::amNone;
        // The whole list becomes the single Argument. A null list makes the aggregate write *, so
        // a call with empty brackets has to pass an empty list instead.
        agg->Argument.Set(std::move(arguments));
        return agg;
    }
    auto f = TastNodeBase::New<TSQLExpressionFunction>(c);
    f->Name.Set(std::move(name));
    f->Arguments.Set(std::move(arguments));
    f->Quantifier = quantifier == TvtCallQuantifier::All        ? TSQLExpressionFunction::fqAll
                    : quantifier == TvtCallQuantifier::Distinct ? TSQLExpressionFunction::fqDistinct
                                                                : TSQLExpressionFunction::fqNone;
    return f;
}
