#pragma once
// What only Oracle queries have: the hierarchical clause (START WITH,
// CONNECT BY), the MODEL clause with its reference models, main model and
// rules, FOR UPDATE with OF and WAIT, the restriction of a sub-query (WITH
// READ ONLY, WITH CHECK OPTION), the partition and sample parts of a table
// reference, ONLY (view) and TABLE (collection) sources. The nodes hold them;
// the extenders, attached by the Oracle provider to the generic SELECT,
// statement and FROM classes, keep them with their node and write them back.

#include <string>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSQLSelect.h"

// FOR UPDATE [ OF column, ... ] [ NOWAIT | WAIT n ]: the items are the columns.
class ToraSQLForUpdateClause : public TastNodeWithList {
    TW_AST_CLASS(ToraSQLForUpdateClause)
public:
    enum { wmNone = 0, wmNoWait = 1, wmWait = 2 };
    using TastNodeWithList::TastNodeWithList;
    void Assign(const TastNodeBase& source) override;
    unsigned char WaitMode = wmNone;
    int WaitSeconds = 0;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// START WITH condition CONNECT BY [ NOCYCLE ] condition: START WITH is
// written first whatever order the text had.
class ToraSQLHierarchicalQueryClause : public TastNode {
    TW_AST_CLASS(ToraSQLHierarchicalQueryClause)
public:
    ToraSQLHierarchicalQueryClause(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    TastChild<TastNode> StartWith;
    TastChild<TastNode> ConnectBy;
    bool NoCycle = false;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// A list written as its items separated by "," and a list separator.
class ToraSQLCommaList : public TastNodeWithList {
    TW_AST_CLASS(ToraSQLCommaList)
public:
    using TastNodeWithList::TastNodeWithList;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// column [ dimension, ... ]: the items are the dimensions (values or conditions).
class ToraSQLModelCellAssignment : public ToraSQLCommaList {
    TW_AST_CLASS(ToraSQLModelCellAssignment)
public:
    ToraSQLModelCellAssignment(TastNew key, TvtBaseSQLContext* context);
    TastChild<TSQLObjectColumn> CellColumn;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The update mode of the rules clause and of one rule.
enum { rkNone = 0, rkUpdate = 1, rkUpsert = 2, rkUpsertAll = 3 };

// [ UPDATE | UPSERT [ ALL ] ] cell [ ORDER BY ... ] = value
class ToraSQLModelRuleItem : public TastNode {
    TW_AST_CLASS(ToraSQLModelRuleItem)
public:
    ToraSQLModelRuleItem(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    unsigned char RuleKind = rkNone;
    TastChild<ToraSQLModelCellAssignment> Target;
    TastChild<TSQLOrderByClause> RuleOrderBy;
    TastChild<TastNode> AssignedValue;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// RULES [ UPDATE | UPSERT [ ALL ] ] [ AUTOMATIC | SEQUENTIAL ORDER ]
// [ ITERATE (n) [ UNTIL (condition) ] ] ( rule, ... ): the items are the rules.
class ToraSQLModelRulesClause : public ToraSQLCommaList {
    TW_AST_CLASS(ToraSQLModelRulesClause)
public:
    enum { okNone = 0, okAutomatic = 1, okSequential = 2 };
    ToraSQLModelRulesClause(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    unsigned char RulesKind = rkNone;
    unsigned char OrderKind = okNone;
    TastChild<TastTokenNumber> IterateCount;
    TastChild<TastNode> UntilCondition;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// PARTITION BY expression, ...: the items are the expressions.
class ToraSQLQueryPartitionClause : public ToraSQLCommaList {
    TW_AST_CLASS(ToraSQLQueryPartitionClause)
public:
    using ToraSQLCommaList::ToraSQLCommaList;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// The columns of DIMENSION BY or MEASURES: ToraSQLModelColumn items.
class ToraSQLModelColumnsList : public ToraSQLCommaList {
    TW_AST_CLASS(ToraSQLModelColumnsList)
public:
    using ToraSQLCommaList::ToraSQLCommaList;
};

// expression [ [ AS ] alias ]
class ToraSQLModelColumn : public TastNode {
    TW_AST_CLASS(ToraSQLModelColumn)
public:
    ToraSQLModelColumn(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastNode> ColumnExpression;
    TastChild<TSQLAliasExpressionAlias> ColumnAlias;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// [ PARTITION BY ... [ name ] ] DIMENSION BY ( ... ) MEASURES ( ... )
class ToraSQLModelColumnClauses : public TastNode {
    TW_AST_CLASS(ToraSQLModelColumnClauses)
public:
    ToraSQLModelColumnClauses(TastNew key, TvtBaseSQLContext* context);
    TastChild<ToraSQLQueryPartitionClause> PartitionBy;
    TastChild<TastTokenIdentifier> PartitionAlias;
    TastChild<ToraSQLModelColumnsList> Dimensions;
    TastChild<ToraSQLModelColumnsList> Measures;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// [ IGNORE NAV | KEEP NAV ] [ UNIQUE DIMENSION | UNIQUE SINGLE REFERENCE ]
class ToraSQLModelCellReferenceOptions : public TastNode {
    TW_AST_CLASS(ToraSQLModelCellReferenceOptions)
public:
    enum { nmNone = 0, nmIgnoreNav = 1, nmKeepNav = 2 };
    enum { umNone = 0, umDimension = 1, umSingleReference = 2 };
    using TastNode::TastNode;
    void Assign(const TastNodeBase& source) override;
    bool IsEmpty() const { return NavMode == nmNone && UniqueMode == umNone; }
    unsigned char NavMode = nmNone;
    unsigned char UniqueMode = umNone;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// REFERENCE name ON ( query ) column clauses [ cell reference options ]
class ToraSQLModelReference : public TastNode {
    TW_AST_CLASS(ToraSQLModelReference)
public:
    ToraSQLModelReference(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastTokenIdentifier> ModelName;
    TastChild<TSQLSubSelectStatement> ReferenceQuery;
    TastChild<ToraSQLModelColumnClauses> ColumnClauses;
    TastChild<ToraSQLModelCellReferenceOptions> CellOptions;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// [ MAIN name ] column clauses [ cell reference options ] rules
class ToraSQLModelMain : public TastNode {
    TW_AST_CLASS(ToraSQLModelMain)
public:
    ToraSQLModelMain(TastNew key, TvtBaseSQLContext* context);
    TastChild<TastTokenIdentifier> ModelName;
    TastChild<ToraSQLModelColumnClauses> ColumnClauses;
    TastChild<ToraSQLModelCellReferenceOptions> CellOptions;
    TastChild<ToraSQLModelRulesClause> Rules;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// RETURN ( ALL | UPDATED ) ROWS
class ToraSQLModelReturnRowsClause : public TastNode {
    TW_AST_CLASS(ToraSQLModelReturnRowsClause)
public:
    enum { rrAll = 0, rrUpdated = 1 };
    using TastNode::TastNode;
    void Assign(const TastNodeBase& source) override;
    unsigned char ReturnKind = rrAll;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// MODEL [ cell reference options ] [ RETURN ... ROWS ] { reference model }
// main model: the items are the reference models, in order.
class ToraSQLModelClause : public TastNodeWithList {
    TW_AST_CLASS(ToraSQLModelClause)
public:
    ToraSQLModelClause(TastNew key, TvtBaseSQLContext* context);
    TastChild<ToraSQLModelCellReferenceOptions> CellOptions;
    TastChild<ToraSQLModelReturnRowsClause> ReturnRows;
    TastChild<ToraSQLModelMain> MainModel;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// ONLY ( view ): the view's own rows, not those of its sub-views.
class ToraSQLFromObjectOnly : public TSQLFromObject {
    TW_AST_CLASS(ToraSQLFromObjectOnly)
public:
    using TSQLFromObject::TSQLFromObject;
    void WriteObject(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// PARTITION ( name ) or SUBPARTITION ( name ) of a table reference.
class ToraSQLPartitionClause : public TastNode {
    TW_AST_CLASS(ToraSQLPartitionClause)
public:
    enum { pkPartition = 0, pkSubPartition = 1 };
    ToraSQLPartitionClause(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    unsigned char PartitionKind = pkPartition;
    TastChild<TastTokenIdentifier> PartitionName;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// SAMPLE [ BLOCK ] ( percent ) [ SEED ( seed ) ]: the numbers as written.
class ToraSQLSampleClause : public TastNode {
    TW_AST_CLASS(ToraSQLSampleClause)
public:
    using TastNode::TastNode;
    void Assign(const TastNodeBase& source) override;
    bool Block = false;
    std::string Percent;
    std::string Seed;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// TABLE ( collection expression )
class ToraSQLFromCollection : public TSQLFromSource {
    TW_AST_CLASS(ToraSQLFromCollection)
public:
    ToraSQLFromCollection(TastNew key, TvtBaseSQLContext* context);
    bool WriteReference(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    void WriteObject(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<TastNode> CollectionExpression;
};

// WITH READ ONLY | WITH CHECK OPTION [ CONSTRAINT condition ]
class ToraSQLSubQueryRestrictionClause : public TastNode {
    TW_AST_CLASS(ToraSQLSubQueryRestrictionClause)
public:
    enum { rkReadOnly = 0, rkCheckOption = 1 };
    ToraSQLSubQueryRestrictionClause(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    unsigned char RestrictionKind = rkReadOnly;
    TastChild<TastNode> ConstraintName;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// One SELECT: writes it whole, its CONNECT BY after WHERE and its MODEL
// clause after HAVING.
class ToraSQLSubQueryExtender : public TastExtender {
    TW_AST_CLASS(ToraSQLSubQueryExtender)
public:
    ToraSQLSubQueryExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<ToraSQLHierarchicalQueryClause> HierarchicalPart;
    TastChild<ToraSQLModelClause> ModelPart;
};

// A table or view reference: its partition and sample parts, before its alias.
class ToraSQLFromObjectExtender : public TastExtender {
    TW_AST_CLASS(ToraSQLFromObjectExtender)
public:
    ToraSQLFromObjectExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<ToraSQLPartitionClause> PartitionPart;
    TastChild<ToraSQLSampleClause> SamplePart;
};

// A derived table: its restriction inside the brackets.
class ToraSQLFromQueryExtender : public TastExtender {
    TW_AST_CLASS(ToraSQLFromQueryExtender)
public:
    ToraSQLFromQueryExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<ToraSQLSubQueryRestrictionClause> RestrictionPart;
};

// The whole statement: FOR UPDATE and the restriction after its ORDER BY.
class ToraSQLSelectStatementExtender : public TastExtender {
    TW_AST_CLASS(ToraSQLSelectStatementExtender)
public:
    ToraSQLSelectStatementExtender(TastNew key, TvtBaseSQLContext* context);
    void WriteNodeSQL(const TastNode& node, TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    std::string ClauseRefusingUnion() const override { return ForUpdatePart ? "FOR UPDATE" : std::string(); }
    TastChild<ToraSQLForUpdateClause> ForUpdatePart;
    TastChild<ToraSQLSubQueryRestrictionClause> RestrictionPart;
};
