/*
 * Declares the tree classes for SQL expressions, in which each node owns its children and writes
 * itself through WriteOwnSQL. Nodes are built with New or the static Create functions, then filled
 * through child members or operand lists. Layout starts at WriteNodeCondition and continues in the
 * virtual WriteCondition, which the bracket, AND and OR classes override; splitting a criteria
 * cell likewise goes from the static SplitCondition to the virtual DoSplitCondition. Plain fields
 * such as Negated, Text or Quantifier are not child nodes, so a class that adds one also overrides
 * Assign, and a new field must be added there or copies lose it.
 */
#pragma once
// Expression nodes: constants, parameters, column references, calls, CASE,
// casts, operators, predicates and the AND/OR/NOT conditions, with the few
// auxiliary nodes they hold. Each writes its own SQL through the builder;
// conditions in WHERE, HAVING and ON go through WriteCondition, which adds
// line breaks and parentheses by the builder's options.
//
// Expression children are held as TastNode so that a dialect may put its own
// node classes (token lists) where an expression stands.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLBuilder.h"

// Declared by name only, because the classes below refer to these types just through TastChild or
// plain pointers. Code that looks inside a subquery or a column needs their own headers.
class TSQLSubSelectStatement;
class TSQLObjectColumn;
class TvtMetadataObject;
class TvtMetadataField;

// Root of the expression classes. Its defaults describe a plain value: no left operand to drop or
// restore, and not a condition; subclasses override what differs for them.
class TSQLExpressionItem : public TastNode {
    TW_AST_CLASS(TSQLExpressionItem)
public:
    // The TastNew key ties construction to New, which the Create functions here use, so a node is
    // not meant to be built on the stack or with a bare new.
    TSQLExpressionItem(TastNew key, TvtBaseSQLContext* context) : TastNode(key, context) {}

    // Criteria-cell operations: drop or restore the left operand that a
    // criteria row's expression stands for.
    virtual void RemoveOperand(const TastNode* expression) {}
    // The default does nothing, so either operation can be sent to any expression item without
    // first testing its class. The pointer is const and passes no ownership.
    virtual void RestoreOperand(const TastNode* expression) {}
    // Tells a predicate such as a > 5 from a value such as a + 5. A class that derives from a
    // value class but stands for a predicate must override this, or it inherits false.
    virtual bool IsCondition() const { return false; }
    // Answers the condition to keep for a criteria cell and the expression it
    // is about (not owned; nil when none). May free `node` or wrap it.
    static std::unique_ptr<TastNode> SplitCondition(std::unique_ptr<TastNode> node, TastNode*& operand);
    // Separate from WriteOwnSQL because it carries the layout settings and the nesting depth. An
    // override that writes nested conditions has to pass both on, or the inner levels lose their
    // place in the layout.
    virtual void WriteCondition(TSQLBuilder& builder, TSQLBuilderSelectFormat& format,
                                TSQLBuilderConditionFormat& conditionFormat, int depth) const;

protected:
    // The node receives the pointer that owns it, so an override can return itself, a wrapper or
    // another node. Once self has been destroyed or given away, the override must not touch its
    // own members. The operand it reports is a borrowed pointer into the tree that is returned, so
    // it is valid only as long as that tree keeps the node.
    virtual std::unique_ptr<TastNode> DoSplitCondition(std::unique_ptr<TastNode> self, TastNode*& operand);
};

// Any node as a condition: expression items lay themselves out, other nodes
// write their plain SQL.
void WriteNodeCondition(const TastNode* node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format,
                        TSQLBuilderConditionFormat& conditionFormat, int depth);
// IsCondition exists on expression items only, while children are held as TastNode; this function
// lets a caller ask the question of any child without casting it first.
bool IsConditionNode(const TastNode* node);
// Both nil, or both written alike by the context's server builder.
bool SameExpressionSQL(const TastNode* a, const TastNode* b);

// Base for expressions with a variable number of children. These are held in operands_ and not in
// TastChild members, so copying, child walks and class replacement are each overridden here to
// reach them.
class TSQLExpressionItemWithList : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionItemWithList)
public:
    TSQLExpressionItemWithList(TastNew key, TvtBaseSQLContext* context) : TSQLExpressionItem(key, context) {}
    // Static functions are inherited but not virtual: called through a subclass that has no Create
    // of its own, this still builds a TSQLExpressionItemWithList. Use New with the wanted class
    // there.
    static std::unique_ptr<TSQLExpressionItemWithList> Create(TvtBaseSQLContext* context) {
        return New<TSQLExpressionItemWithList>(context);
    }
    void Assign(const TastNodeBase& source) override;
    void GetChildNodes(TastNodeList& list) const override;
    // Lets the caller swap children of the given class for nodes that `make` supplies, so pointers
    // to operands taken before the call may no longer be valid after it.
    void ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) override;

    // Takes ownership and hands back the result of the list's own Add. AddItem does exactly the
    // same under a second name.
    int Add(std::unique_ptr<TastNode> node) { return operands_.Add(std::move(node)); }
    int AddItem(std::unique_ptr<TastNode> node) { return operands_.Add(std::move(node)); }
    int GetCount() const { return operands_.GetCount(); }
    // The list keeps ownership, so the pointer is good only while the node stays in it. The index
    // is passed on without a check here.
    TastNode* GetItem(int index) const { return operands_.GetItem(index); }
    // Ownership goes to the caller: dropping the result destroys the node together with its
    // subtree.
    std::unique_ptr<TastNode> ExtractItem(int index) { return operands_.Extract(index); }
    void InsertItem(int index, std::unique_ptr<TastNode> node) { operands_.Insert(index, std::move(node)); }
    void SetItem(int index, std::unique_ptr<TastNode> node) { operands_.Set(index, std::move(node)); }
    void Clear() { operands_.Clear(); }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastOwnedNodes operands_;
};

// Adds no data and no behaviour, only a class of its own in the hierarchy; the AND and OR chains
// derive from it.
class TSQLExpressionItemWithExpressionList : public TSQLExpressionItemWithList {
    TW_AST_CLASS(TSQLExpressionItemWithExpressionList)
public:
    using TSQLExpressionItemWithList::TSQLExpressionItemWithList;
};

// A literal as a token sequence; space nodes fix its inner spacing.
class TSQLExpressionConstant : public TSQLExpressionItemWithList {
    TW_AST_CLASS(TSQLExpressionConstant)
public:
    using TSQLExpressionItemWithList::TSQLExpressionItemWithList;
    // The order of the Add calls is the order of the tokens in the literal. For an interval of one
    // day, the keyword INTERVAL is added first, then the string, then the keyword DAY.
    void AddBuiltin(const std::string& text, bool withSpace = false, int kind = 3);
    void AddKeyword(const std::string& text, bool withSpace = false, int kind = 3);
    void AddNumber(const std::string& text, bool withSpace = false, int kind = 3);
    void AddString(const std::string& text, bool withSpace = false, int kind = 3);
    void AddSymbol(const std::string& text, bool withSpace = false, int kind = 3);
    void AddSpace(int kind);

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    // Takes the finished token along with the same spacing arguments that the public Add functions
    // receive, so a new kind of token needs only one more small function beside them.
    void AddToken(std::unique_ptr<TastToken> token, bool withSpace, int kind);
};

// A query parameter: Prefix and Name are the children, while the remaining fields describe what
// the parameter is compared with and are no part of the tree walk.
class TSQLExpressionParameter : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionParameter)
public:
    TSQLExpressionParameter(TastNew key, TvtBaseSQLContext* context);
    static std::unique_ptr<TSQLExpressionParameter> Create(TvtBaseSQLContext* context) {
        return New<TSQLExpressionParameter>(context);
    }
    void Assign(const TastNodeBase& source) override;

    unsigned char DataType = 0;
    std::string CompareOperator;
    std::string FieldName;
    std::string ObjectName;
    // Borrowed pointers into the metadata, both null until set. The node does not keep these
    // objects alive, so they must not be used after the metadata they point to is gone.
    TvtMetadataObject* MetadataObject = nullptr;
    TvtMetadataField* MetadataField = nullptr;
    TastChild<TastTokenSymbol> Prefix;
    TastChild<TastNode> Name;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Puts a column reference where an expression is expected. The reference itself is the child node,
// so code looking for columns has to go one level further down.
class TSQLExpressionColumn : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionColumn)
public:
    TSQLExpressionColumn(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLObjectColumn> Column;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionFunction : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionFunction)
public:
    // A DISTINCT or ALL written before the arguments: kept for every
    // function, since a user-defined aggregate gives other values without it.
    enum { fqNone = 0, fqDistinct = 1, fqAll = 2 };
    // A new call has fqNone as its quantifier; Name and Arguments are children that are filled in
    // afterwards.
    TSQLExpressionFunction(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    TastChild<TSQLQualifiedName> Name;
    TastChild<TastNodeWithList> Arguments;
    unsigned char Quantifier = fqNone;
    // Returns a reference, so a caller can add arguments at once, whereas the Arguments child
    // itself may be unset and has to be tested before it is read.
    TastNodeWithList& EnsureArguments();

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    // Protected and not virtual: a subclass with its own argument layout can still write the name
    // in the same way as its parent.
    void WriteName(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
};

// Holds the same data as any other function call and replaces only the writer, so copying and
// child walks need nothing extra.
class TSQLExpressionFunctionSubString : public TSQLExpressionFunction {
    TW_AST_CLASS(TSQLExpressionFunctionSubString)
public:
    using TSQLExpressionFunction::TSQLExpressionFunction;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// A subquery used as a value, as in a = (SELECT ...). It keeps the inherited IsCondition of false,
// unlike EXISTS, which is a predicate.
class TSQLExpressionSelect : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionSelect)
public:
    TSQLExpressionSelect(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLSubSelectStatement> SubQuery;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// One WHEN and THEN pair. It is a plain TastNode and not an expression item, so it has no
// IsCondition or WriteCondition; those belong to the nodes held in When and Then.
class TSQLCaseFunctionItem : public TastNode {
    TW_AST_CLASS(TSQLCaseFunctionItem)
public:
    TSQLCaseFunctionItem(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastNode> When;
    TastChild<TastNode> Then;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// CASE: the WHEN branches are the operands.
class TSQLExpressionCaseFunction : public TSQLExpressionItemWithList {
    TW_AST_CLASS(TSQLExpressionCaseFunction)
public:
    TSQLExpressionCaseFunction(TastNew key, TvtBaseSQLContext* context);
    // Takes ownership of both parts. Order matters, since SQL takes the first branch that matches:
    // with WHEN a > 1 before WHEN a > 5, the value 7 ends in the first.
    void AddBranch(std::unique_ptr<TastNode> when, std::unique_ptr<TastNode> then);
    // Set for the form CASE a WHEN 1 THEN ..., where each WHEN holds a value; unset for CASE WHEN
    // a = 1 THEN ..., where each WHEN holds a condition.
    TastChild<TastNode> CaseOperand;
    // May stay unset. SQL then gives NULL when no branch matches, so a missing ELSE changes no
    // result compared with ELSE NULL.
    TastChild<TastNode> ElseValue;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// A call to an aggregate, kept apart from TSQLExpressionFunction so that code can find aggregates
// by class. MakeCallExpression decides between the two.
class TSQLExpressionAggregate : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionAggregate)
public:
    // The numbers do not match those of TSQLExpressionFunction: 1 is DISTINCT in both, but 2 is
    // UNIQUE here and ALL there. Convert by name, never by copying the value.
    enum { amNone = 0, amDistinct = 1, amUnique = 2 };
    TSQLExpressionAggregate(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    TastChild<TSQLQualifiedName> Name;
    unsigned char Mode = amNone;
    // One node of any class, not a list. Several arguments need a single node that holds them,
    // such as a TSQLExpressionsList.
    TastChild<TastNode> Argument;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    void WriteName(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
};

// One inner expression: the left or only operand of every operation.
class TSQLExpressionExpressionItem : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionExpressionItem)
public:
    TSQLExpressionExpressionItem(TastNew key, TvtBaseSQLContext* context);
    // Through a subclass without its own Create, this still returns the base class:
    // TSQLExpressionNot::Create(context) makes a TSQLExpressionExpressionItem, not a NOT.
    static std::unique_ptr<TSQLExpressionExpressionItem> Create(TvtBaseSQLContext* context) {
        return New<TSQLExpressionExpressionItem>(context);
    }
    // T decides the class built, not the class named before the colons:
    // TSQLExpressionBrackets::CreateWith(context, x) gives a plain TSQLExpressionExpressionItem,
    // while CreateWith<TSQLExpressionBrackets>(context, x) gives brackets. A subclass that
    // declares its own CreateWith hides this one.
    template <class T = TSQLExpressionExpressionItem>
    static std::unique_ptr<T> CreateWith(TvtBaseSQLContext* context, std::unique_ptr<TastNode> operand) {
        auto n = New<T>(context);
        n->Operand.Set(std::move(operand));
        return n;
    }
    // Can be empty: a criteria cell shows > 5 once the left side of a > 5 is dropped, and
    // CreateWithOperatorText starts with no operand. Test it before use.
    TastChild<TastNode> Operand;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Base of the operations whose Operand is the left side that a criteria row stands for, so
// dropping, restoring and splitting are handled here for the subclasses.
class TSQLExpressionOperation : public TSQLExpressionExpressionItem {
    TW_AST_CLASS(TSQLExpressionOperation)
public:
    using TSQLExpressionExpressionItem::TSQLExpressionExpressionItem;
    void RemoveOperand(const TastNode* expression) override;
    // The expression remains the property of the caller, while Operand owns what it holds. It
    // therefore needs a node of its own and can never take this pointer.
    void RestoreOperand(const TastNode* expression) override;

protected:
    std::unique_ptr<TastNode> DoSplitCondition(std::unique_ptr<TastNode> self, TastNode*& operand) override;
};

// Base for predicates that are conditions whatever they contain, such as IN, BETWEEN and LIKE.
// Operations that may also yield a plain value do not belong under it.
class TSQLExpressionLogicalOperation : public TSQLExpressionOperation {
    TW_AST_CLASS(TSQLExpressionLogicalOperation)
public:
    using TSQLExpressionOperation::TSQLExpressionOperation;
    bool IsCondition() const override { return true; }
};

// The second expression is written by the dialect extenders of subclasses.
class TSQLExpressionOperationExpression : public TSQLExpressionOperation {
    TW_AST_CLASS(TSQLExpressionOperationExpression)
public:
    TSQLExpressionOperationExpression(TastNew key, TvtBaseSQLContext* context);
    static std::unique_ptr<TSQLExpressionOperationExpression> Create(TvtBaseSQLContext* context) {
        return New<TSQLExpressionOperationExpression>(context);
    }
    // The WriteOwnSQL inherited here comes from a class that knows only Operand, so this child
    // appears in the SQL only if a more specific writer adds it.
    TastChild<TastNode> Expression;
};

class TSQLExpressionBrackets : public TSQLExpressionExpressionItem {
    TW_AST_CLASS(TSQLExpressionBrackets)
public:
    using TSQLExpressionExpressionItem::TSQLExpressionExpressionItem;
    // The left side lies inside the brackets: in (a > 5) the Operand is the whole comparison, not
    // a. Hence brackets have their own versions of the operand operations.
    void RemoveOperand(const TastNode* expression) override;
    void RestoreOperand(const TastNode* expression) override;
    // No fixed answer, because brackets can hold either kind: (a > 5) is a condition and (a + 5)
    // is a value.
    bool IsCondition() const override;
    // Overridden so that a bracketed AND or OR can still be laid out as a condition; the general
    // version knows nothing of an inner operand.
    void WriteCondition(TSQLBuilder& builder, TSQLBuilderSelectFormat& format,
                        TSQLBuilderConditionFormat& conditionFormat, int depth) const override;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    std::unique_ptr<TastNode> DoSplitCondition(std::unique_ptr<TastNode> self, TastNode*& operand) override;
};

// An expression written as the text it was read from: where a server names a
// result column by that text, a select item without alias keeps its name.
// The operand is the expression itself, for every walk over the tree.
class TSQLExpressionAsWritten : public TSQLExpressionExpressionItem {
    TW_AST_CLASS(TSQLExpressionAsWritten)
public:
    using TSQLExpressionExpressionItem::TSQLExpressionExpressionItem;
    // Text has to be the source text of this same operand. Nothing here renews it, so code that
    // later changes the operand must change Text too or replace this node by its operand.
    static std::unique_ptr<TSQLExpressionAsWritten> CreateWith(TvtBaseSQLContext* context,
                                                               std::unique_ptr<TastNode> operand, std::string text) {
        // The qualified name is needed because the function being defined hides the inherited
        // CreateWith, and the explicit template argument is needed to get this class and not the
        // base.
        auto n = TSQLExpressionExpressionItem::CreateWith<TSQLExpressionAsWritten>(context, std::move(operand));
        n->Text = std::move(text);
        return n;
    }
    void Assign(const TastNodeBase& source) override;
    std::string Text;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Its Operand is the whole negated condition and not a left side: in NOT a = 5 it is a = 5, and
// the a to be dropped lies one level deeper. That is why it derives from the plain operand holder
// and supplies its own operand operations.
class TSQLExpressionNot : public TSQLExpressionExpressionItem {
    TW_AST_CLASS(TSQLExpressionNot)
public:
    using TSQLExpressionExpressionItem::TSQLExpressionExpressionItem;
    void RemoveOperand(const TastNode* expression) override;
    void RestoreOperand(const TastNode* expression) override;
    bool IsCondition() const override { return true; }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    std::unique_ptr<TastNode> DoSplitCondition(std::unique_ptr<TastNode> self, TastNode*& operand) override;
};

// Common base that lets a cast hold either a built-in or a user-defined type in one child. It has
// no data itself.
class TSQLType : public TastNode {
    TW_AST_CLASS(TSQLType)
public:
    using TastNode::TastNode;
};

// Keeps the type as tokens and not as a parsed name and sizes, so DECIMAL(10, 2) is a sequence of
// words, numbers and symbols that can be written back as it is.
class TSQLTypeStandard : public TSQLType {
    TW_AST_CLASS(TSQLTypeStandard)
public:
    TSQLTypeStandard(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastNodeWithList> Tokens;
    TastNodeWithList& EnsureTokens();

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// A type known by its name, which may be qualified by a schema, so it is held as a qualified name
// and not as tokens.
class TSQLTypeUser : public TSQLType {
    TW_AST_CLASS(TSQLTypeUser)
public:
    TSQLTypeUser(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLQualifiedName> Name;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Shared part of the casts: the value is the inherited Operand and the type is TargetType. It adds
// no writer, so the SQL form comes from the subclasses.
class TSQLExpressionTypeCast : public TSQLExpressionOperation {
    TW_AST_CLASS(TSQLExpressionTypeCast)
public:
    TSQLExpressionTypeCast(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLType> TargetType;
};

class TSQLExpressionCast : public TSQLExpressionTypeCast {
    TW_AST_CLASS(TSQLExpressionCast)
public:
    using TSQLExpressionTypeCast::TSQLExpressionTypeCast;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Has the same children as TSQLExpressionCast and differs only in how it is written, so code that
// examines casts can work on TSQLExpressionTypeCast for both.
class TSQLExpressionCastOperator : public TSQLExpressionTypeCast {
    TW_AST_CLASS(TSQLExpressionCastOperator)
public:
    using TSQLExpressionTypeCast::TSQLExpressionTypeCast;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The function form with a third, optional part, as in SQL Server, where CONVERT(type, value,
// style) takes a style number. Style is unset when none was given.
class TSQLExpressionConvert : public TSQLExpressionTypeCast {
    TW_AST_CLASS(TSQLExpressionConvert)
public:
    TSQLExpressionConvert(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastNode> Style;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The value is the inherited Operand and the selected part is Field. As a plain operand holder it
// does not take part in dropping or restoring a criteria operand.
class TSQLExpressionFieldSelection : public TSQLExpressionExpressionItem {
    TW_AST_CLASS(TSQLExpressionFieldSelection)
public:
    TSQLExpressionFieldSelection(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastNode> Field;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// An operator word or symbol, written exactly as stored.
class TSQLOperator : public TastNode {
    TW_AST_CLASS(TSQLOperator)
public:
    using TastNode::TastNode;
    // The new node has an empty Text that still has to be set; CreateWithText does both in one
    // call.
    static std::unique_ptr<TSQLOperator> Create(TvtBaseSQLContext* context) { return New<TSQLOperator>(context); }
    static std::unique_ptr<TSQLOperator> CreateWithText(TvtBaseSQLContext* context, const std::string& text);
    void Assign(const TastNodeBase& source) override;
    std::string Text;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// An operator with its left or only operand. It has no writer of its own, so the inherited one
// would write the operand without the operator; build one of the subclasses to get complete SQL.
class TSQLExpressionOperator : public TSQLExpressionOperation {
    TW_AST_CLASS(TSQLExpressionOperator)
public:
    TSQLExpressionOperator(TastNew key, TvtBaseSQLContext* context);
    // As with the other factories here, T must be named to get a subclass. Both arguments end up
    // in CreateWith, with the text first turned into a TSQLOperator.
    template <class T = TSQLExpressionOperator>
    static std::unique_ptr<T> CreateWithTextAndOperand(TvtBaseSQLContext* context, std::unique_ptr<TastNode> operand,
                                                       const std::string& text) {
        return CreateWith<T>(context, std::move(operand), TSQLOperator::CreateWithText(context, text));
    }
    // Leaves Operand empty, for a cell such as > 5 whose left side is supplied later through
    // RestoreOperand or Operand.Set.
    template <class T = TSQLExpressionOperator>
    static std::unique_ptr<T> CreateWithOperatorText(TvtBaseSQLContext* context, const std::string& text) {
        return CreateWith<T>(context, nullptr, TSQLOperator::CreateWithText(context, text));
    }
    // Leaves Operator empty, so GetOperatorText gives an empty string until an operator is set.
    template <class T = TSQLExpressionOperator>
    static std::unique_ptr<T> CreateWithOperand(TvtBaseSQLContext* context, std::unique_ptr<TastNode> operand) {
        return CreateWith<T>(context, std::move(operand), nullptr);
    }
    // Every other factory of this class ends here; a null operand or operator is accepted and
    // leaves that child empty. This declaration hides the two-argument CreateWith of the base
    // class.
    template <class T = TSQLExpressionOperator>
    static std::unique_ptr<T> CreateWith(TvtBaseSQLContext* context, std::unique_ptr<TastNode> operand,
                                         std::unique_ptr<TSQLOperator> op) {
        auto n = New<T>(context);
        n->Operand.Set(std::move(operand));
        n->Operator.Set(std::move(op));
        return n;
    }
    // Returns a copy, and an empty string when there is no operator, so a caller need not test the
    // child but cannot tell a missing operator from an empty one.
    std::string GetOperatorText() const { return Operator ? Operator->Text : std::string(); }
    TastChild<TSQLOperator> Operator;
};

// The prefix and postfix classes hold the same two children; only the writer decides whether the
// operator comes before or after the operand.
class TSQLExpressionOperatorPrefix : public TSQLExpressionOperator {
    TW_AST_CLASS(TSQLExpressionOperatorPrefix)
public:
    using TSQLExpressionOperator::TSQLExpressionOperator;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionOperatorPostfix : public TSQLExpressionOperator {
    TW_AST_CLASS(TSQLExpressionOperatorPostfix)
public:
    using TSQLExpressionOperator::TSQLExpressionOperator;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The left side is the inherited Operand and only the right side is new here. Its factories hide
// the templates of the same name, so a caller gets this class without naming T.
class TSQLExpressionOperatorBinary : public TSQLExpressionOperator {
    TW_AST_CLASS(TSQLExpressionOperatorBinary)
public:
    TSQLExpressionOperatorBinary(TastNew key, TvtBaseSQLContext* context);
    static std::unique_ptr<TSQLExpressionOperatorBinary> Create(TvtBaseSQLContext* context) {
        return New<TSQLExpressionOperatorBinary>(context);
    }
    static std::unique_ptr<TSQLExpressionOperatorBinary> CreateWithOperatorText(TvtBaseSQLContext* context,
                                                                               const std::string& text) {
        return TSQLExpressionOperator::CreateWithOperatorText<TSQLExpressionOperatorBinary>(context, text);
    }
    // Right stays empty after this call, as after CreateWithOperatorText and CreateWithText; the
    // caller sets it next, or uses CreateWith, which does so.
    static std::unique_ptr<TSQLExpressionOperatorBinary> CreateWithOperator(TvtBaseSQLContext* context,
                                                                           std::unique_ptr<TastNode> left,
                                                                           std::unique_ptr<TSQLOperator> op) {
        // Qualified because the four-argument CreateWith of this class hides the inherited
        // template.
        return TSQLExpressionOperator::CreateWith<TSQLExpressionOperatorBinary>(context, std::move(left), std::move(op));
    }
    static std::unique_ptr<TSQLExpressionOperatorBinary> CreateWithText(TvtBaseSQLContext* context,
                                                                       std::unique_ptr<TastNode> left,
                                                                       const std::string& text) {
        return CreateWithTextAndOperand<TSQLExpressionOperatorBinary>(context, std::move(left), text);
    }
    static std::unique_ptr<TSQLExpressionOperatorBinary> CreateWith(TvtBaseSQLContext* context,
                                                                   std::unique_ptr<TastNode> left,
                                                                   std::unique_ptr<TSQLOperator> op,
                                                                   std::unique_ptr<TastNode> right) {
        auto n = CreateWithOperator(context, std::move(left), std::move(op));
        n->Right.Set(std::move(right));
        return n;
    }
    // Only restoring differs from other operations; dropping the left side still uses the version
    // of TSQLExpressionOperation.
    void RestoreOperand(const TastNode* expression) override;
    // Depends on the object and not on the class: a = 5 and a + 5 are both binary operators, but
    // only the first is a condition.
    bool IsCondition() const override;
    TastChild<TastNode> Right;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionIs : public TSQLExpressionLogicalOperation {
    TW_AST_CLASS(TSQLExpressionIs)
public:
    using TSQLExpressionLogicalOperation::TSQLExpressionLogicalOperation;
    void Assign(const TastNodeBase& source) override;
    // Kept as a flag and not as a NOT node around the predicate, so IS NOT NULL remains one node.
    // The classes made by the macro below inherit it.
    bool Negated = false;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Each use declares a class that differs from its parent only in the writer, which must then be
// defined in a source file. The macro ends with its own semicolon, so uses take none.
#define TW_SQL_IS_CLASS(Class)                                                                  \
    class Class : public TSQLExpressionIs {                                                     \
        TW_AST_CLASS(Class)                                                                     \
    public:                                                                                     \
        using TSQLExpressionIs::TSQLExpressionIs;                                               \
                                                                                                \
    protected:                                                                                  \
        void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override; \
    };

TW_SQL_IS_CLASS(TSQLExpressionIsNull)
TW_SQL_IS_CLASS(TSQLExpressionIsTrue)
TW_SQL_IS_CLASS(TSQLExpressionIsFalse)
TW_SQL_IS_CLASS(TSQLExpressionIsUnknown)
TW_SQL_IS_CLASS(TSQLExpressionIsNaN)
TW_SQL_IS_CLASS(TSQLExpressionIsEmpty)
#undef TW_SQL_IS_CLASS

class TSQLExpressionIsOfType : public TSQLExpressionIs {
    TW_AST_CLASS(TSQLExpressionIsOfType)
public:
    TSQLExpressionIsOfType(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    // Remembers whether the word TYPE was present, as in IS OF TYPE (t) against IS OF (t), so that
    // the same form can be written again.
    bool TypeWord = false;
    TastChild<TastNodeWithList> Types;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// x ISNULL and x NOTNULL (PostgreSQL): conditions, as IS [NOT] NULL.
class TSQLExpressionIsNullOp : public TSQLExpressionOperation {
    TW_AST_CLASS(TSQLExpressionIsNullOp)
public:
    using TSQLExpressionOperation::TSQLExpressionOperation;
    // Needed because the parent is TSQLExpressionOperation and not the logical one; without it the
    // inherited answer would be false and the predicate would count as a value.
    bool IsCondition() const override { return true; }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The negative counterpart as a class of its own: there is no Negated flag here, so turning one
// form into the other means replacing the node.
class TSQLExpressionNotNull : public TSQLExpressionOperation {
    TW_AST_CLASS(TSQLExpressionNotNull)
public:
    using TSQLExpressionOperation::TSQLExpressionOperation;
    bool IsCondition() const override { return true; }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// A comma list of expressions.
class TSQLExpressionsList : public TastNodeWithList {
    TW_AST_CLASS(TSQLExpressionsList)
public:
    using TastNodeWithList::TastNodeWithList;
    TastNode* GetItem(int index) const { return TastNodeWithList::GetItem(index); }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Holds the left side and the negation; the two subclasses add what stands to the right, either a
// list of values or a subquery.
class TSQLExpressionIn : public TSQLExpressionLogicalOperation {
    TW_AST_CLASS(TSQLExpressionIn)
public:
    using TSQLExpressionLogicalOperation::TSQLExpressionLogicalOperation;
    void Assign(const TastNodeBase& source) override;
    bool Negated = false;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionInSet : public TSQLExpressionIn {
    TW_AST_CLASS(TSQLExpressionInSet)
public:
    TSQLExpressionInSet(TastNew key, TvtBaseSQLContext* context);
    // Gives a list that can be filled at once. Read-only code should test Values instead, as it
    // may be unset.
    TSQLExpressionsList& EnsureValues();
    TastChild<TSQLExpressionsList> Values;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionInSubQuery : public TSQLExpressionIn {
    TW_AST_CLASS(TSQLExpressionInSubQuery)
public:
    TSQLExpressionInSubQuery(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLSubSelectStatement> SubQuery;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// These predicates have no left side, so they derive straight from TSQLExpressionItem, and
// dropping or restoring an operand leaves them as they are.
class TSQLExpressionSubQueryOperation : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionSubQueryOperation)
public:
    TSQLExpressionSubQueryOperation(TastNew key, TvtBaseSQLContext* context);
    bool IsCondition() const override { return true; }
    TastChild<TSQLSubSelectStatement> SubQuery;

protected:
    // Common writer for the subclasses, which only have to supply their keyword.
    void WriteSubQuery(const char* keyword, TSQLBuilder& builder) const;
};

class TSQLExpressionExists : public TSQLExpressionSubQueryOperation {
    TW_AST_CLASS(TSQLExpressionExists)
public:
    using TSQLExpressionSubQueryOperation::TSQLExpressionSubQueryOperation;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// SINGULAR is the Firebird predicate that is true when the subquery returns exactly one row, where
// EXISTS asks for at least one.
class TSQLExpressionSingular : public TSQLExpressionSubQueryOperation {
    TW_AST_CLASS(TSQLExpressionSingular)
public:
    using TSQLExpressionSubQueryOperation::TSQLExpressionSubQueryOperation;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// A comparison such as a > ALL (...): left side and operator are inherited, the quantifier is kept
// here, and the right side comes from one of the three subclasses.
class TSQLExpressionCompWithSet : public TSQLExpressionOperator {
    TW_AST_CLASS(TSQLExpressionCompWithSet)
public:
    // SOME and ANY mean the same in SQL but have separate values, so the word that was used can be
    // kept.
    enum { qAll = 0, qSome = 1, qAny = 2 };
    using TSQLExpressionOperator::TSQLExpressionOperator;
    void Assign(const TastNodeBase& source) override;
    // There is no value for "not set": a new node means ALL, so code that builds an ANY or SOME
    // comparison must always assign this.
    unsigned char Quantifier = qAll;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionCompWithSubQuery : public TSQLExpressionCompWithSet {
    TW_AST_CLASS(TSQLExpressionCompWithSubQuery)
public:
    TSQLExpressionCompWithSubQuery(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLSubSelectStatement> SubQuery;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// For a right side that is one expression giving the whole set, such as an array in PostgreSQL;
// values listed one by one go into TSQLExpressionCompWithSetSetOfExpressions.
class TSQLExpressionCompWithSetExpression : public TSQLExpressionCompWithSet {
    TW_AST_CLASS(TSQLExpressionCompWithSetExpression)
public:
    TSQLExpressionCompWithSetExpression(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastNode> SetExpression;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionCompWithSetSetOfExpressions : public TSQLExpressionCompWithSet {
    TW_AST_CLASS(TSQLExpressionCompWithSetSetOfExpressions)
public:
    TSQLExpressionCompWithSetSetOfExpressions(TastNew key, TvtBaseSQLContext* context);
    TastNodeWithList& EnsureSetValues();
    TastChild<TastNodeWithList> SetValues;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The tested value is the inherited Operand. The AND between the limits belongs to this predicate
// and is not a TSQLExpressionAnd, so it must not be treated as a chain.
class TSQLExpressionBetween : public TSQLExpressionLogicalOperation {
    TW_AST_CLASS(TSQLExpressionBetween)
public:
    TSQLExpressionBetween(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    bool Negated = false;
    // The order counts: BETWEEN 1 AND 5 includes both 1 and 5, while BETWEEN 5 AND 1 matches
    // nothing in standard SQL.
    TastChild<TastNode> Low;
    TastChild<TastNode> High;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionOverlaps : public TSQLExpressionLogicalOperation {
    TW_AST_CLASS(TSQLExpressionOverlaps)
public:
    TSQLExpressionOverlaps(TastNew key, TvtBaseSQLContext* context);
    // The two ends of the first period, then those of the second. They are separate from the
    // inherited Operand, so code that looks only at Operand does not see them.
    TastChild<TastNode> First1, First2, Second1, Second2;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLExpressionLikeTemplate : public TSQLExpressionLogicalOperation {
    TW_AST_CLASS(TSQLExpressionLikeTemplate)
public:
    TSQLExpressionLikeTemplate(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    // Stored as text so that one class can serve other pattern predicates of the same shape, such
    // as ILIKE. NOT does not belong in it, since Negated holds that.
    std::string Keyword = "Like";
    bool Negated = false;
    TastChild<TastNode> Pattern;
    // Unset when the predicate has no ESCAPE part; test it before reading.
    TastChild<TastNode> Escape;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// A comparison that treats NULL as a value: NULL IS DISTINCT FROM NULL is false, where NULL <>
// NULL is unknown. With Negated set it serves as an equality test of the same kind.
class TSQLExpressionIsDistinctFrom : public TSQLExpressionLogicalOperation {
    TW_AST_CLASS(TSQLExpressionIsDistinctFrom)
public:
    TSQLExpressionIsDistinctFrom(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    bool Negated = false;
    TastChild<TastNode> Other;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The operands of an AND or OR chain.
class TSQLExpressionLogicalCollection : public TSQLExpressionItemWithExpressionList {
    TW_AST_CLASS(TSQLExpressionLogicalCollection)
public:
    using TSQLExpressionItemWithExpressionList::TSQLExpressionItemWithExpressionList;
    // The left side occurs once in each member of a chain: a > 1 OR a < 9 becomes > 1 OR < 9 in a
    // criteria cell, so the work has to reach the members and not the chain itself.
    void RemoveOperand(const TastNode* expression) override;
    void RestoreOperand(const TastNode* expression) override;
    bool IsCondition() const override { return true; }
    // Moves every operand of `other` to the end of this chain, each wrapped
    // in a NOT when `negate` is set; `other` is left empty.
    void AbsorbOperands(TSQLExpressionLogicalCollection& other, bool negate);

protected:
    std::unique_ptr<TastNode> DoSplitCondition(std::unique_ptr<TastNode> self, TastNode*& operand) override;
    // Shared by AND and OR, which differ in the keyword they pass. It serves the plain SQL route,
    // since it takes no condition format or depth.
    void WriteChain(const char* keyword, int kind, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
};

// AbsorbOperands changes the operands but not the joining word, so the caller must choose the
// receiving chain: NOT (a OR b) equals NOT a AND NOT b, which means a negated OR is absorbed by an
// AND, and a negated AND by an OR.
class TSQLExpressionAnd : public TSQLExpressionLogicalCollection {
    TW_AST_CLASS(TSQLExpressionAnd)
public:
    using TSQLExpressionLogicalCollection::TSQLExpressionLogicalCollection;
    void WriteCondition(TSQLBuilder& builder, TSQLBuilderSelectFormat& format,
                        TSQLBuilderConditionFormat& conditionFormat, int depth) const override;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// AND binds tighter than OR in SQL, so an OR inside an AND needs parentheses: a AND (b OR c)
// without them would be read as (a AND b) OR c.
class TSQLExpressionOr : public TSQLExpressionLogicalCollection {
    TW_AST_CLASS(TSQLExpressionOr)
public:
    using TSQLExpressionLogicalCollection::TSQLExpressionLogicalCollection;
    void WriteCondition(TSQLBuilder& builder, TSQLBuilderSelectFormat& format,
                        TSQLBuilderConditionFormat& conditionFormat, int depth) const override;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Lets a list of expressions stand as one expression, as a row value (a, b) does; the list class
// itself is not an expression item.
class TSQLExpressionExpressionsList : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionExpressionsList)
public:
    TSQLExpressionExpressionsList(TastNew key, TvtBaseSQLContext* context);
    TastNodeWithList& EnsureExpressions();
    TastChild<TastNodeWithList> Expressions;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// A dialect construct kept as its token sequence.
class TSQLExpressionNodesList : public TSQLExpressionItem {
    TW_AST_CLASS(TSQLExpressionNodesList)
public:
    TSQLExpressionNodesList(TastNew key, TvtBaseSQLContext* context);
    // Returns a reference for adding tokens directly, while Nodes may be unset and needs a test
    // before reading.
    TastNodeWithList& EnsureNodes();
    TastChild<TastNodeWithList> Nodes;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Base of the alias nodes, which hold just a name. It is not an expression item, so an alias is
// never asked whether it is a condition.
class TSQLAliasExpression : public TastNode {
    TW_AST_CLASS(TSQLAliasExpression)
public:
    TSQLAliasExpression(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastNode> Name;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The alias of "alias = expression" select items.
class TSQLAliasEqualsExpression : public TSQLAliasExpression {
    TW_AST_CLASS(TSQLAliasEqualsExpression)
public:
    using TSQLAliasExpression::TSQLAliasExpression;
};

class TSQLAliasExpressionAlias : public TSQLAliasExpression {
    TW_AST_CLASS(TSQLAliasExpressionAlias)
public:
    using TSQLAliasExpression::TSQLAliasExpression;
    void Assign(const TastNodeBase& source) override;
    unsigned char AsWritten = 0;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TastAliasExpressionsList : public TastNodeWithList {
    TW_AST_CLASS(TastAliasExpressionsList)
public:
    using TastNodeWithList::TastNodeWithList;
    // Appends an alias of the identifier read from the text.
    TSQLAliasExpression* AddAlias(const std::string& name);
    TSQLAliasExpression* GetItem(int index) const {
        // The cast is not checked, so the list may hold only TSQLAliasExpression nodes. AddAlias
        // adds such nodes; code that adds others by way of the base class would break this.
        return static_cast<TSQLAliasExpression*>(TastNodeWithList::GetItem(index));
    }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Writes the items of a list separated by "," and a separator of the kind.
void WriteNodeList(const TastNodeWithList* list, TSQLBuilder& builder, TSQLBuilderSelectFormat& format, int kind);

// Tree pieces the dialect grammars' builders share.
//
// A call with its argument list (possibly empty): an aggregate when the
// provider's aggregate lists or the catalog's custom aggregates know the name
// (the name then in its listed form, DISTINCT its mode), else a function that
// keeps a DISTINCT or ALL written before its arguments, since a user's
// aggregate gives other values without it.
enum class TvtCallQuantifier { None, All, Distinct };
// Takes over the name and the arguments. The result may be either call class, so test it before
// reading Mode or Quantifier. TvtCallQuantifier must be mapped by name: All is 1 and Distinct is 2
// there, but fqDistinct is 1 and fqAll is 2, so a cast would swap them.
std::unique_ptr<TSQLExpressionItem> MakeCallExpression(TvtBaseSQLContext* context,
                                                       std::unique_ptr<TSQLQualifiedName> name,
                                                       TvtCallQuantifier quantifier,
                                                       std::unique_ptr<TSQLExpressionsList> arguments);
// An OR or AND chain of the operands in order; one operand is returned alone.
template <class TChain>
std::unique_ptr<TastNode> MakeLogicalChain(TvtBaseSQLContext* context,
                                           std::vector<std::unique_ptr<TastNode>> operands) {
    // The result is thus not always a TChain: one operand comes back as itself, three give a chain
    // of three, and none gives an empty chain, not null. The explicit move is required because a
    // vector element is not moved on return by itself.
    if (operands.size() == 1) return std::move(operands.front());
    auto chain = TastNodeBase::New<TChain>(context);
    for (auto& operand : operands) chain->Add(std::move(operand));
    return chain;
}
