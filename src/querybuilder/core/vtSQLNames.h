#pragma once
// References to catalog objects and columns. Once bound to the FROM source
// they belong to, references keep only their own trailing part and write the
// rest from the source (its alias, else its object name), so renaming an
// alias or dropping a prefix changes every reference at once.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtNames.h"

class TSQLFromSource;

class TSQLDatabaseObject : public TSQLQualifiedName {
    TW_AST_CLASS(TSQLDatabaseObject)
public:
    using TSQLQualifiedName::TSQLQualifiedName;
    void Assign(const TastNodeBase& source) override;

    TSQLFromSource* GetSource() const { return source_; }
    void SetSource(TSQLFromSource* source) { source_ = source; }

    void WriteParts(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;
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
    TSQLFromSource* source_ = nullptr;
};

class TSQLObjectColumn : public TSQLQualifiedName {
    TW_AST_CLASS(TSQLObjectColumn)
public:
    using TSQLQualifiedName::TSQLQualifiedName;
    void Assign(const TastNodeBase& source) override;

    TSQLFromSource* GetSource() const { return source_; }
    void SetSource(TSQLFromSource* source) { source_ = source; }
    bool OuterJoin = false;

    void CollectNameTokens(std::vector<const TastNode*>& list) const override;
    void DetachFromSource() override;
    void SourceRemoved(TastNodeBase* source) override;
    void CollectSourceRefs(TastNodeList& list) override;
    void CollectColumnRefs(TastNodeList& list) override;
    int GetOwnStatistics() override;

protected:
    void WriteOwnSQL(TSQLBuilder& builder, TSQLBuilderSelectFormat& format) const override;

private:
    TSQLFromSource* source_ = nullptr;
};

// Adds the source's qualifiers to a bound reference's own parts, so that it
// writes the same text unbound.
void DetachNameFromSource(TSQLQualifiedName& name, TSQLFromSource& source);
