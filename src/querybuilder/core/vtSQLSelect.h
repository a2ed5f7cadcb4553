/*
 * Holds a SELECT as a tree of nodes that write their own text through WriteOwnSQL, with the
 * optional parts in TastChild slots that may be empty. A chain is itself a chain member, so a
 * bracketed group can stand where a single SELECT can, and a full statement is a chain with a WITH
 * clause and an ORDER BY added. Classes with plain fields beside their child nodes override
 * Assign, the place to copy such fields. The proxy stands in for a statement but shows no members,
 * so code that walks a tree has to expect an empty chain there.
 */
#pragma once
// SELECT-statement nodes: the statement with its WITH clause, the chain of
// SELECTs joined by set operators with its bracketed groups, one SELECT with
// its clauses, and the dialect parts TOP, FIRST/SKIP, LIMIT and OFFSET.
// The clause writers are public: a dialect's extender calls them one by one
// and puts its own parts between them.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <cstdint>
#include <memory>
#include <string>

#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLNames.h"

// Base of both kinds of chain member, a single SELECT and a nested chain. In A Union B it is B
// that holds the operator, and the value on a chain's first member joins nothing.
class TSQLSubQueryExpression : public TastNode {
    TW_AST_CLASS(TSQLSubQueryExpression)
public:
    using TastNode::TastNode;
    // SetOperator and All are plain fields, not child nodes, so a field added here needs copying
    // in this override too.
    void Assign(const TastNodeBase& source) override;
    void WriteSetOperator(TSQLBuilder& builder) const;
    std::string GetOperatorSQL(TSQLBuilder& builder) const;

    // The operator that joins this member to the previous one of its chain.
    std::string SetOperator = "Union";
    // Kept apart from the operator's name: a member joined by Union All has SetOperator at Union
    // and this flag true.
    bool All = false;
};

// A chain of members: SELECTs or bracketed groups.
class TSQLSubQueryExpressions : public TSQLSubQueryExpression {
    TW_AST_CLASS(TSQLSubQueryExpressions)
public:
    using TSQLSubQueryExpression::TSQLSubQueryExpression;
    // Makes exactly this class. Statements inherit the static function, so calling it through
    // TSQLSubSelectStatement still gives a plain chain.
    static std::unique_ptr<TSQLSubQueryExpressions> Create(TvtBaseSQLContext* context) {
        return New<TSQLSubQueryExpressions>(context);
    }
    void Assign(const TastNodeBase& source) override;
    // The members live in a private list and not in TastChild slots, so this method and
    // ReplaceChildren are overridden to reach them.
    void GetChildNodes(TastNodeList& list) const override;
    void ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) override;

    // Member access is virtual so that the proxy can present an empty chain that cannot be
    // changed.
    virtual TSQLSubQueryExpression* GetMember(int index) const;
    virtual int GetMemberCount() const { return members_.GetCount(); }
    virtual void AddMember(std::unique_ptr<TSQLSubQueryExpression> member);
    virtual void RemoveMember(TSQLSubQueryExpression* member);
    virtual void DeleteMember(int index);
    // Extraction hands ownership to the caller, whereas RemoveMember and DeleteMember return
    // nothing. The proxy returns null, so check the result.
    virtual std::unique_ptr<TSQLSubQueryExpression> ExtractMember(TSQLSubQueryExpression* member);
    virtual std::unique_ptr<TSQLSubQueryExpression> ExtractMemberAt(int index);
    virtual void ClearMembers();

    // Covers the members alone; the WITH clause and the chain's ORDER BY have writers of their own
    // in TSQLSubSelectStatement.
    void WriteUnionChain(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    // Owns the members. Use GetMemberCount rather than this list's size, since the proxy overrides
    // the former.
    TastOwnedNodes members_;
};

// The statement below names these in its slots and in FirstSelect, ahead of their definitions.
class TSQLWithClause;
class TSQLOrderByClause;
class TSQLSubQuerySelectExpression;

// Every sub-query: a chain with its WITH clause and the chain's ORDER BY.
class TSQLSubSelectStatement : public TSQLSubQueryExpressions {
    TW_AST_CLASS(TSQLSubSelectStatement)
public:
    TSQLSubSelectStatement(TastNew key, TvtBaseSQLContext* context);
    void WriteWithClause(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    void WriteOrderByClause(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    // The first SELECT of the chain, depth first; nil when there is none.
    TSQLSubQuerySelectExpression* FirstSelect() const;

    TastChild<TSQLWithClause> WithClause;
    // Sorts the result of the whole chain. The ORDER BY of one SELECT inside it sits in that
    // member's own slot of the same name.
    TastChild<TSQLOrderByClause> OrderBy;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Adds nothing but its type, by which it can be told from a sub-query; all that it writes comes
// from the base.
class TSQLSelectStatement : public TSQLSubSelectStatement {
    TW_AST_CLASS(TSQLSelectStatement)
public:
    using TSQLSubSelectStatement::TSQLSubSelectStatement;
};

// Stands in for a sub-query the query model owns: it writes and clones as
// the real statement that CreateStatement makes, and refuses changes. The
// derived class keeps its own (typed) references to what it stands for.
class TSQLSubSelectStatementProxy : public TSQLSubSelectStatement {
public:
    // Written by hand in place of TW_AST_CLASS. CreateStatement is pure, so no object of exactly
    // this class can exist.
    static const TastClassInfo& StaticClass();
    const TastClassInfo& ClassType() const override { return StaticClass(); }

    TSQLSubSelectStatementProxy(TastNew key, TvtBaseSQLContext* context) : TSQLSubSelectStatement(key, context) {}
    // Ownership of the new statement passes to the caller. Writing and cloning both rest on this
    // method, so a derived class must be able to build the complete statement from its references
    // each time, without changing itself.
    virtual std::unique_ptr<TSQLSubSelectStatement> CreateStatement(TvtBaseSQLContext* context) const = 0;

    void Assign(const TastNodeBase& source) override;
    // Reports no children, so a walk of the tree stops at the proxy and does not reach what it
    // stands for.
    void GetChildNodes(TastNodeList& list) const override {}
    // With a count of 0 and null for each index, a loop over the members does nothing here. Only
    // the class tells this from a chain that is really empty.
    TSQLSubQueryExpression* GetMember(int) const override { return nullptr; }
    int GetMemberCount() const override { return 0; }
    void AddMember(std::unique_ptr<TSQLSubQueryExpression> member) override;
    // Removing does nothing instead of failing, which agrees with a count of 0: there is no member
    // to take out.
    void RemoveMember(TSQLSubQueryExpression*) override {}
    void DeleteMember(int) override {}
    std::unique_ptr<TSQLSubQueryExpression> ExtractMember(TSQLSubQueryExpression*) override { return nullptr; }
    std::unique_ptr<TSQLSubQueryExpression> ExtractMemberAt(int) override { return nullptr; }
    void ClearMembers() override;
    // Extender classes are registered by the provider, so one made for the former provider must
    // not stay attached.
    void ProviderChanged() override { DropExtender(); }

protected:
    void AfterConstruction() override;
    // The copy is an ordinary statement, so code that clones a tree must not expect a proxy back.
    std::unique_ptr<TastNodeBase> DoClone(TvtBaseSQLContext* context) const override;
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The mode is a node and not an enum value, so a dialect can add one by deriving a class with its
// own WriteOwnSQL.
class TSQLSubQuerySelectMode : public TastNode {
    TW_AST_CLASS(TSQLSubQuerySelectMode)
public:
    using TastNode::TastNode;
};

// Declares a mode that differs from its siblings just in the text it writes; each use needs a
// definition of WriteOwnSQL in a source file. The macro is undefined after its last use so that it
// does not reach the files that include this header.
#define TW_SQL_SELECT_MODE(Class)                                                               \
    class Class : public TSQLSubQuerySelectMode {                                               \
        TW_AST_CLASS(Class)                                                                     \
    public:                                                                                     \
        using TSQLSubQuerySelectMode::TSQLSubQuerySelectMode;                                   \
                                                                                                \
    protected:                                                                                  \
        void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override; \
    };
TW_SQL_SELECT_MODE(TSQLSubQuerySelectModeAll)
TW_SQL_SELECT_MODE(TSQLSubQuerySelectModeDistinct)
TW_SQL_SELECT_MODE(TSQLSubQuerySelectModeDistinctRow)
TW_SQL_SELECT_MODE(TSQLSubQuerySelectModeUnique)
#undef TW_SQL_SELECT_MODE

class TSQLSelectItem : public TastNode {
    TW_AST_CLASS(TSQLSelectItem)
public:
    using TastNode::TastNode;
};

class TSQLSelectItemAllColumns : public TSQLSelectItem {
    TW_AST_CLASS(TSQLSelectItemAllColumns)
public:
    using TSQLSelectItem::TSQLSelectItem;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Unlike TSQLSelectItemAllColumns, this item names in Object the one source whose columns it
// stands for.
class TSQLSelectItemAllTableColumns : public TSQLSelectItem {
    TW_AST_CLASS(TSQLSelectItemAllTableColumns)
public:
    TSQLSelectItemAllTableColumns(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLDatabaseObject> Object;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLSelectItemExpression : public TSQLSelectItem {
    TW_AST_CLASS(TSQLSelectItemExpression)
public:
    TSQLSelectItemExpression(TastNew key, TvtBaseSQLContext* context);
    // An item of the expression with an optional AS alias read from the text.
    static std::unique_ptr<TSQLSelectItemExpression> CreateWith(TvtBaseSQLContext* context,
                                                                std::unique_ptr<TastNode> expression,
                                                                const std::string& alias = std::string(),
                                                                bool asWritten = true);
    // WrittenText is a plain string outside the child slots, so copying it is up to this override.
    void Assign(const TastNodeBase& source) override;
    // May be empty; then the server names the column, which is the case WrittenText serves.
    TastChild<TSQLAliasExpression> Alias;
    TastChild<TastNode> Expression;
    // The expression's text as the parser read it, where a dialect's server
    // names a column without alias by that text (empty elsewhere); never
    // written by the item itself.
    std::string WrittenText;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLSelectItems : public TastNodeWithList {
    TW_AST_CLASS(TSQLSelectItems)
public:
    using TastNodeWithList::TastNodeWithList;
    // Hides the base class's Add with one that takes just select items. GetItem casts without a
    // check and relies on this, so nothing else may be added through the base class.
    int Add(std::unique_ptr<TSQLSelectItem> item) { return TastNodeWithList::Add(std::move(item)); }
    TSQLSelectItem* GetItem(int index) const { return static_cast<TSQLSelectItem*>(TastNodeWithList::GetItem(index)); }
    void WriteItems(TSQLBuilder& builder, TSQLBuilderSelectFormat& format,
                    const TSQLBuilderItemsListFormat* itemsFormat) const;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Adds nothing to an expression list, but its own type keeps other expression lists out of the
// GroupBy slot.
class TSQLGroupByList : public TSQLExpressionsList {
    TW_AST_CLASS(TSQLGroupByList)
public:
    using TSQLExpressionsList::TSQLExpressionsList;
};

class TSQLOrderByItem : public TastNode {
    TW_AST_CLASS(TSQLOrderByItem)
public:
    // With onNone no order of nulls is asked for and the server's default applies. The values are
    // stored in an unsigned char, so new ones must stay below 256.
    enum { onNone = 0, onFirst = 1, onLast = 2 };
    TSQLOrderByItem(TastNew key, TvtBaseSQLContext* context);
    // Takes ownership of the expression. The defaults give an ascending item without an order of
    // nulls.
    static std::unique_ptr<TSQLOrderByItem> CreateWith(TvtBaseSQLContext* context, std::unique_ptr<TastNode> expression,
                                                       bool descending = false, unsigned char nulls = onNone);
    void Assign(const TastNodeBase& source) override;
    TastChild<TastNode> Expression;
    bool Descending = false;
    unsigned char Nulls = onNone;
    TastChild<TastNode> Suffix;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLOrderByClause : public TastNodeWithList {
    TW_AST_CLASS(TSQLOrderByClause)
public:
    using TastNodeWithList::TastNodeWithList;
    void Assign(const TastNodeBase& source) override;
    // Separate from the items, so that a caller can put its own layout between the two, as
    // WriteSelectPart does with its two callbacks.
    void WriteKeywords(TSQLBuilder& builder) const;
    void WriteItems(TSQLBuilder& builder, TSQLBuilderSelectFormat& format,
                    const TSQLBuilderItemsListFormat* itemsFormat) const;
    // Applies to the clause as a whole and not to one item, as in Oracle's ORDER SIBLINGS BY.
    bool Siblings = false;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLSubQuerySelectExpression : public TSQLSubQueryExpression {
    TW_AST_CLASS(TSQLSubQuerySelectExpression)
public:
    TSQLSubQuerySelectExpression(TastNew key, TvtBaseSQLContext* context);
    // Out of line because a unique_ptr member needs the complete type where the destructor is
    // compiled; the header itself then needs just a declaration of TvtMetadataFieldsList.
    ~TSQLSubQuerySelectExpression() override;
    // The output columns as the prepare-and-fixup pass computed them.
    TvtMetadataFieldsList& ResultFields() const { return *resultFields_; }
    static std::unique_ptr<TSQLSubQuerySelectExpression> Create(TvtBaseSQLContext* context) {
        return New<TSQLSubQuerySelectExpression>(context);
    }

    // An extender that replaces the node's writing must call these in the order of SQL's clauses.
    // TSQLTopIntoSelectExtender writes mode and list one by one instead of calling this method,
    // because TOP goes between them.
    void WriteSelectClause(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    void WriteSelectMode(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    void WriteSelectList(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    void WriteFromClause(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    // The extender calls this and the other optional clauses without testing their slots, so an
    // absent clause has to produce no text.
    void WriteWhereClause(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    void WriteGroupByClause(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    void WriteHavingClause(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    void WriteOrderByClause(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;

    // Made on first use, so trees built in code need not create them.
    TSQLSelectItems& EnsureSelectList();
    // Code that only inspects a tree should read the From slot instead, since this call adds a
    // clause to a SELECT that has none.
    TSQLFromClause& EnsureFrom();

    TastChild<TSQLSubQuerySelectMode> SelectMode;
    TastChild<TSQLSelectItems> SelectList;
    TastChild<TSQLFromClause> From;
    TastChild<TastNode> Where;
    TastChild<TSQLGroupByList> GroupBy;
    TastChild<TastNode> Having;
    TastChild<TSQLOrderByClause> OrderBy;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    // ResultFields dereferences this without a test, so it must be set from construction on. The
    // list can be changed even through a const node, because constness covers the pointer and not
    // the list.
    std::unique_ptr<TvtMetadataFieldsList> resultFields_;
};

// One common table expression. Its Statement is a full sub-query, so it can be a chain and have a
// WITH clause of its own.
class TSQLWithClauseItem : public TastNode {
    TW_AST_CLASS(TSQLWithClauseItem)
public:
    TSQLWithClauseItem(TastNew key, TvtBaseSQLContext* context);
    ~TSQLWithClauseItem() override;
    // The columns the common table expression provides.
    TvtMetadataFieldsList& Fields() const { return *fields_; }
    TastChild<TastTokenIdentifier> Name;
    TastChild<TastAliasExpressionsList> ColumnAliases;
    TastChild<TSQLSubSelectStatement> Statement;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    std::unique_ptr<TvtMetadataFieldsList> fields_;
};

class TSQLWithClause : public TastNodeWithList {
    TW_AST_CLASS(TSQLWithClause)
public:
    TSQLWithClause(TastNew key, TvtBaseSQLContext* context);
    // One slot for the whole clause, as SQL's RECURSIVE belongs to the WITH and not to a single
    // item.
    TastChild<TastNode> Modifier;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Carries no data: its presence in the WithTies slot is the flag, which RowLimitTakesTies of the
// TOP extender reads.
class TSQLSubQueryTopWithTies : public TastNode {
    TW_AST_CLASS(TSQLSubQueryTopWithTies)
public:
    using TastNode::TastNode;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Common type of the leading row limits, so one extender slot can hold TOP or FIRST/SKIP, and ties
// can be asked about without knowing the form.
class TSQLSubQueryTopPart : public TastNode {
    TW_AST_CLASS(TSQLSubQueryTopPart)
public:
    TSQLSubQueryTopPart(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLSubQueryTopWithTies> WithTies;
};

class TSQLSubQueryTopRows : public TSQLSubQueryTopPart {
    TW_AST_CLASS(TSQLSubQueryTopRows)
public:
    TSQLSubQueryTopRows(TastNew key, TvtBaseSQLContext* context);
    // A node and not a number, unlike the Count of TSQLLimit, so an expression can serve as the
    // row count.
    TastChild<TastNode> Count;
    TastChild<TastNode> StartAt;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Derives from TSQLSubQueryTopRows, so a type test for that class matches a percentage too; test
// for this one first.
class TSQLSubQueryTopPercent : public TSQLSubQueryTopRows {
    TW_AST_CLASS(TSQLSubQueryTopPercent)
public:
    using TSQLSubQueryTopRows::TSQLSubQueryTopRows;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLSubQueryFirstSkipClause : public TSQLSubQueryTopPart {
    TW_AST_CLASS(TSQLSubQueryFirstSkipClause)
public:
    TSQLSubQueryFirstSkipClause(TastNew key, TvtBaseSQLContext* context);
    // First and Skip are separate slots, so either can be present without the other.
    TastChild<TastNode> First;
    TastChild<TastNode> Skip;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLLimit : public TastNode {
    TW_AST_CLASS(TSQLLimit)
public:
    using TastNode::TastNode;
    void Assign(const TastNodeBase& source) override;
    // Row counts and offsets run to 2^64-1 (MySQL's "all the rest").
    uint64_t Count = 0;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    // Takes the keyword as a parameter so that derived forms can share the opening.
    void WriteOpening(TSQLBuilder& builder, TSQLBuilderSelectFormat& format, const char* keyword) const;
};

// Not related by inheritance to TSQLOffsetLimit, which declares its own Offset, so code that looks
// for an offset has to handle both.
class TSQLOffset : public TastNode {
    TW_AST_CLASS(TSQLOffset)
public:
    using TastNode::TastNode;
    void Assign(const TastNodeBase& source) override;
    uint64_t Offset = 0;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// LIMIT offset, count
class TSQLOffsetLimit : public TSQLLimit {
    TW_AST_CLASS(TSQLOffsetLimit)
public:
    using TSQLLimit::TSQLLimit;
    // Adds Offset to what the base copies. TSQLLimitOffset has no fields of its own and needs no
    // further override.
    void Assign(const TastNodeBase& source) override;
    uint64_t Offset = 0;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// LIMIT count OFFSET offset
class TSQLLimitOffset : public TSQLOffsetLimit {
    TW_AST_CLASS(TSQLLimitOffset)
public:
    using TSQLOffsetLimit::TSQLOffsetLimit;

protected:
    // Only the text differs from the base: for Count 10 and Offset 20 the base form is LIMIT 20,
    // 10 and this one LIMIT 10 OFFSET 20.
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Writes one part of a SELECT: the clause keywords, then the body, with the
// line breaks and indentation of the select format.
void WriteSelectPart(TSQLBuilder& builder, TSQLBuilderSelectFormat& format, int kind,
                     TFunctionRef<void(TSQLBuilder& builder)> keywords,
                     TFunctionRef<void(TSQLBuilder& builder, TSQLBuilderSelectFormat& format)> body);
