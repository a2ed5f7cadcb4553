#pragma once
// FROM-clause nodes: the sources (catalog objects, derived tables, table
// functions, dialect constructs, bracketed groups) with their join kinds,
// join conditions and aliases, and the join writer of a group.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtSQLExpressions.h"
#include "querybuilder/core/vtSQLNames.h"

class TSQLWithClauseItem;
class TSQLSubSelectStatement;
class TvtMetadataFieldsList;

// The scope lists of the prepare-and-fixup pass: the common table
// expressions and FROM sources visible at a node, in order of appearance.
using TvtCteList = std::vector<TSQLWithClauseItem*>;
using TvtSourceList = std::vector<TSQLFromSource*>;

class TSQLJoinKind : public TastNode {
    TW_AST_CLASS(TSQLJoinKind)
public:
    using TastNode::TastNode;
    virtual bool IsLeftOuter() const { return false; }
    virtual bool IsRightOuter() const { return false; }
};

class TSQLJoinKindCross : public TSQLJoinKind {
    TW_AST_CLASS(TSQLJoinKindCross)
public:
    using TSQLJoinKind::TSQLJoinKind;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLJoinKindInner : public TSQLJoinKind {
    TW_AST_CLASS(TSQLJoinKindInner)
public:
    using TSQLJoinKind::TSQLJoinKind;
    static std::unique_ptr<TSQLJoinKindInner> Create(TvtBaseSQLContext* context) { return New<TSQLJoinKindInner>(context); }
    void Assign(const TastNodeBase& source) override;
    // Set when made; a dialect's tree builder clears it for a JOIN without INNER.
    bool InnerWritten = true;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLJoinKindOuter : public TSQLJoinKind {
    TW_AST_CLASS(TSQLJoinKindOuter)
public:
    using TSQLJoinKind::TSQLJoinKind;
    void Assign(const TastNodeBase& source) override;
    void WriteOuterKeyword(TSQLBuilder& builder) const;
    bool OuterWritten = false;

protected:
    void WriteSide(const char* side, TSQLBuilder& builder) const;
};

class TSQLJoinKindLeft : public TSQLJoinKindOuter {
    TW_AST_CLASS(TSQLJoinKindLeft)
public:
    using TSQLJoinKindOuter::TSQLJoinKindOuter;
    bool IsLeftOuter() const override { return true; }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat&) const override { WriteSide("Left", builder); }
};

class TSQLJoinKindRight : public TSQLJoinKindOuter {
    TW_AST_CLASS(TSQLJoinKindRight)
public:
    using TSQLJoinKindOuter::TSQLJoinKindOuter;
    bool IsRightOuter() const override { return true; }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat&) const override { WriteSide("Right", builder); }
};

class TSQLJoinKindFull : public TSQLJoinKindOuter {
    TW_AST_CLASS(TSQLJoinKindFull)
public:
    using TSQLJoinKindOuter::TSQLJoinKindOuter;
    bool IsLeftOuter() const override { return true; }
    bool IsRightOuter() const override { return true; }

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat&) const override { WriteSide("Full", builder); }
};

class TSQLAliasObjectAlias : public TastNode {
    TW_AST_CLASS(TSQLAliasObjectAlias)
public:
    TSQLAliasObjectAlias(TastNew key, TvtBaseSQLContext* context);
    void Assign(const TastNodeBase& source) override;
    void WriteName(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    unsigned char AsWritten = 0;
    TastChild<TastTokenIdentifier> Name;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLFromSource : public TastNode {
    TW_AST_CLASS(TSQLFromSource)
public:
    TSQLFromSource(TastNew key, TvtBaseSQLContext* context);
    ~TSQLFromSource() override;
    // Copies the binding and the field list.
    void Assign(const TastNodeBase& source) override;

    // The catalog object the source is bound to: nil once that object has
    // been freed or when it is not in the context's metadata container.
    TvtMetadataObject* GetMetadataObject() const;
    void SetMetadataObject(TvtMetadataObject* object);
    // Expires when the source is freed; references to it hold it weakly.
    std::weak_ptr<char> LifeToken() const { return life_; }

    // The fields the source provides (filled by LoadFields).
    TvtMetadataFieldsList& GetFields() const { return *fields_; }
    void AssignFields(const TvtMetadataFieldsList& fields);
    // Fills the field list; the two lists are the scope of the
    // prepare-and-fixup pass. The base loads the result columns of the
    // source's object text through the dialect's field query.
    virtual void LoadFields(const TvtCteList& ctes, const TvtSourceList& sources);

    // The name by which a server tells the source from the others of its
    // scope: the alias, else an object's own name without its schema; nil
    // when it has neither.
    virtual const TastTokenIdentifier* GetExposedName() const { return Alias ? Alias->Name.Get() : nullptr; }
    // The name by which columns refer to the source; false when nothing was
    // written (a derived table without alias).
    virtual bool WriteReference(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    virtual void WriteReferenceSuffix(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {}
    virtual void WriteObject(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const {}
    virtual void WriteAlias(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    std::string GetObjectSQL(TSQLBuilder& builder) const;

    // Sets the alias from an identifier text; empty text removes it.
    void SetAliasText(const std::string& text, bool asWritten = false);

    TastChild<TSQLJoinKind> JoinKind;
    TastChild<TastNode> JoinCondition;
    TastChild<TSQLAliasObjectAlias> Alias;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

    // Records where each field comes from in its usage statistics.
    void RecordLineage(TvtMetadataObject* object, const TSQLQualifiedName* name);

private:
    TvtMetadataObject* metadataObject_ = nullptr;
    std::weak_ptr<void> metadataLife_;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    std::unique_ptr<TvtMetadataFieldsList> fields_;
};

class TSQLFromObject : public TSQLFromSource {
    TW_AST_CLASS(TSQLFromObject)
public:
    TSQLFromObject(TastNew key, TvtBaseSQLContext* context);
    // A source naming the object read from the dotted text.
    static std::unique_ptr<TSQLFromObject> CreateNamed(TvtBaseSQLContext* context, const std::string& name,
                                                       const std::string& alias = std::string());
    void Assign(const TastNodeBase& source) override;
    const TastTokenIdentifier* GetExposedName() const override;
    bool WriteReference(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    void WriteReferenceSuffix(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    // A bound virtual object under ExpandVirtualObjects: its defining source
    // (aliased by the object's name); a bound object with an alternate name
    // under UseAltNames: that name.
    void WriteObject(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    void WriteAlias(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    void SetName(std::unique_ptr<TSQLDatabaseObject> name);
    TSQLDatabaseObject* GetName() const { return Name.Get(); }
    // A common table expression's fields, else the catalog object's (loaded
    // on demand), else the result columns of the written name.
    void LoadFields(const TvtCteList& ctes, const TvtSourceList& sources) override;

    TSQLWithClauseItem* CteBinding = nullptr;
    TastChild<TSQLDatabaseObject> Name;
};

class TSQLFromQuery : public TSQLFromSource {
    TW_AST_CLASS(TSQLFromQuery)
public:
    TSQLFromQuery(TastNew key, TvtBaseSQLContext* context);
    // The result fields of the statement's first SELECT.
    void LoadFields(const TvtCteList& ctes, const TvtSourceList& sources) override;
    bool WriteReference(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    void WriteObject(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastChild<TSQLSubSelectStatement> Statement;
    TastChild<TastAliasExpressionsList> ColumnAliases;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

class TSQLFromFunction : public TSQLFromSource {
    TW_AST_CLASS(TSQLFromFunction)
public:
    TSQLFromFunction(TastNew key, TvtBaseSQLContext* context);
    void LoadFields(const TvtCteList& ctes, const TvtSourceList& sources) override;
    bool WriteReference(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    void WriteObject(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    void WriteFunctionName(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    void WriteArguments(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    std::string GetFunctionNameSQL(TSQLBuilder& builder) const;
    void SetName(std::unique_ptr<TSQLDatabaseObject> name);
    TastNodeWithList& EnsureArguments();

    TastChild<TSQLDatabaseObject> Name;
    TastChild<TastNodeWithList> Arguments;
};

class TSQLFromBuiltInFunction : public TSQLFromFunction {
    TW_AST_CLASS(TSQLFromBuiltInFunction)
public:
    using TSQLFromFunction::TSQLFromFunction;
};

class TSQLFromNodesList : public TSQLFromSource {
    TW_AST_CLASS(TSQLFromNodesList)
public:
    TSQLFromNodesList(TastNew key, TvtBaseSQLContext* context);
    void WriteObject(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    TastNodeWithList& EnsureNode();
    TastChild<TastNodeWithList> Node;
    TastChild<TastAliasExpressionsList> ColumnAliases;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
};

// Sources joined by commas or JOIN words; a source's join kind and
// condition attach it to everything before it in the group.
class TSQLFromGroup : public TSQLFromSource {
    TW_AST_CLASS(TSQLFromGroup)
public:
    using TSQLFromSource::TSQLFromSource;
    static std::unique_ptr<TSQLFromGroup> Create(TvtBaseSQLContext* context) { return New<TSQLFromGroup>(context); }
    void Assign(const TastNodeBase& source) override;
    void GetChildNodes(TastNodeList& list) const override;
    void ReplaceChildren(const TastClassInfo& cls, TastNodeReplacer make) override;
    void WriteObject(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    // A group provides no fields of its own.
    void LoadFields(const TvtCteList& ctes, const TvtSourceList& sources) override;

    int Add(std::unique_ptr<TSQLFromSource> source) { return sources_.Add(std::move(source)); }
    // Adds the source joined by the kind and condition.
    TSQLFromSource* AddJoined(std::unique_ptr<TSQLFromSource> source, std::unique_ptr<TSQLJoinKind> kind,
                              std::unique_ptr<TastNode> condition);
    int GetCount() const { return sources_.GetCount(); }
    TSQLFromSource* GetItem(int index) const { return static_cast<TSQLFromSource*>(sources_.GetItem(index)); }
    void Clear() { sources_.Clear(); }
    std::unique_ptr<TSQLFromSource> Extract(TSQLFromSource* source);
    std::unique_ptr<TSQLFromSource> ExtractAt(int index);

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    TastOwnedNodes sources_;
};

class TSQLFromClause : public TSQLFromGroup {
    TW_AST_CLASS(TSQLFromClause)
public:
    using TSQLFromGroup::TSQLFromGroup;
};

// One foreign key as a host that supplies relations hands it over.
class TSQLMetadataRelation {
public:
    explicit TSQLMetadataRelation(TvtBaseSQLContext* context);
    std::unique_ptr<TSQLQualifiedName> TableName;
    TSQLQualifiedNamesList KeyFields;
    std::unique_ptr<TSQLQualifiedName> RefTableName;
    TSQLQualifiedNamesList RefFields;
};
