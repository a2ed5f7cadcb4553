#pragma once
// Usage statistics that every syntax node carries: the catalog objects and
// columns it refers to. Children's containers merge into their parent's, so
// the statement's containers end up holding everything the query uses.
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
    static void AddAlias(TvtStatsObject& item, const TastTokenIdentifier& alias);
    TvtBaseSQLContext* context_;
    std::vector<std::unique_ptr<TvtStatsObject>> items_;
};

class TvtStatsColumn {
public:
    explicit TvtStatsColumn(TvtBaseSQLContext* context) : context_(context) {}
    void Assign(const TvtStatsColumn& source);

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
    TvtBaseSQLContext* context_;
    std::vector<std::unique_ptr<TvtStatsColumn>> items_;
};
