#pragma once
// References to catalog objects and columns. Once bound to the FROM source
// they belong to, references keep only their own trailing part and write the
// rest from the source (its alias, else its object name), so renaming an
// alias or dropping a prefix changes every reference at once.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtNames.h"

class TSQLFromSource;
class TvtMetadataField;

// A reference to the FROM source a name is bound to. It holds a weak handle
// of the source's lifetime with the pointer, so it reads as unbound once the
// source is freed instead of dangling.
class TvtSourceRef {
public:
    TvtSourceRef() = default;
    TvtSourceRef(TSQLFromSource* source) { *this = source; }  // NOLINT: converts like the pointer it replaces
    TvtSourceRef& operator=(TSQLFromSource* source);
    TSQLFromSource* get() const { return source_ && !life_.expired() ? source_ : nullptr; }
    operator TSQLFromSource*() const { return get(); }  // NOLINT
    TSQLFromSource* operator->() const { return get(); }
    TSQLFromSource& operator*() const { return *get(); }

private:
    TSQLFromSource* source_ = nullptr;
    std::weak_ptr<char> life_;
};

class TSQLDatabaseObject : public TSQLQualifiedName {
    TW_AST_CLASS(TSQLDatabaseObject)
public:
    using TSQLQualifiedName::TSQLQualifiedName;
    void Assign(const TastNodeBase& source) override;

    TSQLFromSource* GetSource() const { return source_; }
    void SetSource(TSQLFromSource* source) { source_ = source; }
    // Bound to a source without alias, the rightmost parts of its object's
    // name the reference is written with (orders.* for dbo.orders); 0: the
    // name as the source writes it.
    int SourceParts = 0;

    void WriteParts(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
    // Bound: what the source writes after a reference to it (a link name).
    void WriteSourceSuffix(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;
    void CollectNameTokens(std::vector<const TastNode*>& list) const override;
    // An unbound object name, leaving out the default database and schema
    // by the builder's ObjectPrefixSkipping.
    void WriteObjectName(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const;

    void DetachFromSource() override;
    void SourceRemoved(TastNodeBase* source) override;
    void CollectSourceRefs(TastNodeList& list) override;
    int GetOwnStatistics() override;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    // The name a FROM object or function holds as its own: it never writes
    // itself through the source.
    bool IsSourceOwnName() const;
    TvtSourceRef source_;
};

class TSQLObjectColumn : public TSQLQualifiedName {
    TW_AST_CLASS(TSQLObjectColumn)
public:
    TSQLObjectColumn(TastNew key, TvtBaseSQLContext* context);
    ~TSQLObjectColumn() override;
    void Assign(const TastNodeBase& source) override;

    // A copy of the catalog field the column resolved to, or nil; the
    // node's copies share it.
    TvtMetadataField* GetField() const { return field_.get(); }
    void SetField(const TvtMetadataField* field);
    // The field's alternate name under the builder's UseAltNames.
    void WriteParts(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

    TSQLFromSource* GetSource() const { return source_; }
    void SetSource(TSQLFromSource* source) { source_ = source; }
    bool OuterJoin = false;
    // As TSQLDatabaseObject's (orders.id for dbo.orders).
    int SourceParts = 0;

    void CollectNameTokens(std::vector<const TastNode*>& list) const override;
    void DetachFromSource() override;
    void SourceRemoved(TastNodeBase* source) override;
    void CollectSourceRefs(TastNodeList& list) override;
    void CollectColumnRefs(TastNodeList& list) override;
    int GetOwnStatistics() override;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    TvtSourceRef source_;
    std::shared_ptr<TvtMetadataField> field_;
};

// Adds the source's qualifiers to a bound reference's own parts, so that it
// writes the same text unbound.
void DetachNameFromSource(TSQLQualifiedName& name, TSQLFromSource& source, int sourceParts = 0);
