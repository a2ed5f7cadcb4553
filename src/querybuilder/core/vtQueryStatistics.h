#pragma once
// What a query uses, listed after each change of its statement: the query
// parameters in text order with what they are compared with, and the
// statistics of the catalog objects, columns and output columns it uses.
// Both read a statement on which the prepare-and-fixup pass has run.
//
//   RunPrepareAndFixup(*statement);
//   TvtParametersList params(&context);
//   params.LoadFromStatement(statement.get());
//   TvtQueryStatistics stats(&context);
//   stats.Update(statement.get());      // gathers the node statistics too
//
// Copies of names made here are cut loose from the statement: the lists
// never point into it. Catalog objects and fields are references into the
// metadata container.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtStats.h"

class TvtBaseSQLContext;
class TvtMetadataObject;
class TvtMetadataField;
class TSQLExpressionParameter;
class TSQLSubSelectStatement;

// A snapshot of one parameter node.
struct TvtParameter {
    explicit TvtParameter(const TSQLExpressionParameter& node);
    std::string Prefix;  // ":" for :name
    std::string Name;
    int DataType = 0;  // a TFieldType ordinal
    std::string CompareOperator;
    std::string FieldName;
    std::string ObjectName;
    TvtMetadataObject* MetadataObject = nullptr;
    TvtMetadataField* MetadataField = nullptr;
};

class TvtParametersList {
public:
    explicit TvtParametersList(TvtBaseSQLContext* context = nullptr) : context_(context) {}
    virtual ~TvtParametersList() = default;
    virtual void Clear() { parameters_.clear(); }
    // Every parameter node of the statement, sub-queries included, in the
    // order they appear in the text; nil gives an empty list.
    void LoadFromStatement(const TastNodeBase* statement);
    // Empties the list and marks it out of date (the statement was dropped).
    void EnableAndRefresh();
    void SetValid() { valid_ = true; }
    bool Valid() const { return valid_; }
    int Count() const { return static_cast<int>(parameters_.size()); }
    const TvtParameter& Items(int index) const { return *parameters_.at(static_cast<size_t>(index)); }
    const std::vector<TSQLExpressionParameter*>& Nodes() const { return nodes_; }

private:
    TvtBaseSQLContext* context_;
    std::vector<std::unique_ptr<TvtParameter>> parameters_;
    std::vector<TSQLExpressionParameter*> nodes_;
    bool valid_ = true;
};

struct TvtStatisticsDatabaseObject {
    std::unique_ptr<TastTokenIdentifier> Schema;
    std::unique_ptr<TastTokenIdentifier> ObjectName;
    std::unique_ptr<TSQLQualifiedName> Database;
    std::unique_ptr<TSQLQualifiedName> FullName;
    TvtMetadataObject* MetadataObject = nullptr;
    std::unique_ptr<TastIdentifiersList> Aliases;
};

struct TvtStatisticsColumn {
    std::unique_ptr<TastNode> ColumnName;
    std::unique_ptr<TastTokenIdentifier> Schema;
    std::unique_ptr<TastTokenIdentifier> ObjectName;
    std::unique_ptr<TSQLQualifiedName> Database;
    // Database parts, the schema when not empty, the object, the column.
    std::unique_ptr<TSQLQualifiedName> FullName;
    // Used by an output column.
    bool Selected = false;
    TvtMetadataField* MetadataField = nullptr;
    TvtMetadataObject* MetadataObject = nullptr;
};

struct TvtStatisticsOutputColumn {
    std::string Expression;
    std::string Alias;
    std::string FieldName;
    std::string ObjectAlias;
    std::string ObjectName;
    TvtMetadataField* MetadataField = nullptr;
    TvtMetadataObject* MetadataObject = nullptr;
};

class TvtQueryStatistics {
public:
    explicit TvtQueryStatistics(TvtBaseSQLContext* context) : context_(context) {}
    // Gathers the statement's node statistics (every container of the tree
    // emptied, then merged until nothing is added) and rebuilds the lists.
    void Update(TSQLSubSelectStatement* statement);
    // Empties the lists and marks them out of date.
    void Invalidate();
    bool Valid() const { return valid_; }
    TSQLSubSelectStatement* Statement() const { return statement_; }

    std::vector<TvtStatisticsDatabaseObject> UsedObjects;
    std::vector<TvtStatisticsColumn> UsedColumns;
    std::vector<TvtStatisticsOutputColumn> OutputColumns;

private:
    void UpdateObjects(const TvtStatsObjects& stats);
    void UpdateColumns(TSQLSubSelectStatement& statement, const TvtStatsColumns& stats);
    void UpdateOutputColumns(TSQLSubSelectStatement& statement);
    // Splits a written name into object, schema (when the dialect has
    // schemas) and database; false for a name without parts.
    bool SplitWrittenName(const TSQLQualifiedName* name, std::unique_ptr<TastTokenIdentifier>& object,
                          std::unique_ptr<TastTokenIdentifier>& schema, std::unique_ptr<TSQLQualifiedName>& database);

    TvtBaseSQLContext* context_;
    TSQLSubSelectStatement* statement_ = nullptr;
    bool valid_ = true;
};
