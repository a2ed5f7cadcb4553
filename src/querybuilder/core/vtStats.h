#pragma once
// Usage statistics of syntax nodes and catalog fields: the catalog objects
// and columns they refer to. Children's containers merge into their
// parent's, so the statement's containers end up holding everything the
// query uses.
//
// A container shares its entries with the containers it merged or copied
// them from (of the same context) rather than copying their names at every
// level of a tree: an entry is not changed once made, but for the aliases an
// object entry gathers, which a container adds to its own copy of an entry
// others share.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <vector>

#include "querybuilder/core/vtNames.h"

class TvtMetadataObject;
class TvtMetadataField;

class TvtStatsObject {
public:
    explicit TvtStatsObject(TvtBaseSQLContext* context);
    void Assign(const TvtStatsObject& source);
    TvtBaseSQLContext* GetContext() const { return context_; }

    TvtMetadataObject* MetadataObject = nullptr;
    std::unique_ptr<TSQLQualifiedName> Name;
    std::unique_ptr<TastIdentifiersList> Aliases;

private:
    TvtBaseSQLContext* context_;
};

class TvtStatsObjects {
public:
    explicit TvtStatsObjects(TvtBaseSQLContext* context) : context_(context) {}
    void Clear() { items_.clear(); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    TvtStatsObject* GetItem(int index) const { return items_.at(index).get(); }
    TvtStatsObject* Add(TvtMetadataObject* object, const TSQLQualifiedName* name);
    TvtStatsObject* Find(TvtMetadataObject* object, const TSQLQualifiedName* name) const;
    // Answers whether a new item was made.
    bool AddWithAlias(TvtMetadataObject* object, const TSQLQualifiedName* name, const TastTokenIdentifier* alias);
    int Merge(const TvtStatsObjects& other);
    // Aliases are not copied.
    void Assign(const TvtStatsObjects& source);

private:
    int IndexOf(TvtMetadataObject* object, const TSQLQualifiedName* name) const;
    // Adds the alias to the container's entry, copying the entry first
    // where other containers share it.
    void AddAlias(std::shared_ptr<TvtStatsObject>& item, const TastTokenIdentifier& alias);
    TvtBaseSQLContext* context_;
    std::vector<std::shared_ptr<TvtStatsObject>> items_;
};

class TvtStatsColumn {
public:
    explicit TvtStatsColumn(TvtBaseSQLContext* context) : context_(context) {}
    void Assign(const TvtStatsColumn& source);
    TvtBaseSQLContext* GetContext() const { return context_; }

    TvtMetadataField* MetadataField = nullptr;
    TvtMetadataObject* MetadataObject = nullptr;
    std::unique_ptr<TSQLQualifiedName> ObjectName;
    std::unique_ptr<TastNode> ColumnName;

private:
    TvtBaseSQLContext* context_;
};

class TvtStatsColumns {
public:
    explicit TvtStatsColumns(TvtBaseSQLContext* context) : context_(context) {}
    void Clear() { items_.clear(); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    TvtStatsColumn* GetItem(int index) const { return items_.at(index).get(); }
    TvtStatsColumn* AddNew(TvtMetadataObject* object, const TSQLQualifiedName* objectName, const TastNode* columnName,
                           TvtMetadataField* field);
    TvtStatsColumn* Find(TvtMetadataObject* object, const TSQLQualifiedName* objectName, const TastNode* columnName,
                         TvtMetadataField* field) const;
    // 0 when the column is known already, else adds it and answers 1.
    int Add(TvtMetadataObject* object, const TSQLQualifiedName* objectName, const TastNode* columnName,
            TvtMetadataField* field);
    int Merge(const TvtStatsColumns& other);
    void Assign(const TvtStatsColumns& source);

private:
    bool SameColumnNames(const TastNode* a, const TastNode* b) const;
    // The entry itself, or a copy where it belongs to another context.
    void Append(const std::shared_ptr<TvtStatsColumn>& item);
    TvtBaseSQLContext* context_;
    std::vector<std::shared_ptr<TvtStatsColumn>> items_;
};
