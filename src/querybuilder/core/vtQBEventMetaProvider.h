#pragma once
// The metadata provider that asks its host instead of a server: the host
// answers events with lists of object names, the result columns of an SQL
// text, the foreign keys of a table, the fields of one object and, when it
// can, data sets for SQL texts. The query dialog answers them from the
// program's core metadata model.
//
// Names the host appends are counted from the right: the rightmost part is
// the object (or field), the one before it the schema; further parts are
// ignored. Only the current database is served.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtMetaProvider.h"

class TSQLDatabaseObjectsList;
class TvtFieldsList;
class TSQLMetadataRelation;

class TvtEventMetadataProvider : public TvtBaseMetadataProvider {
public:
    using GetObjectNamesEvent = std::function<void(TvtBaseMetadataProvider&, TSQLDatabaseObjectsList&)>;
    using GetSQLFieldNamesEvent = std::function<void(TvtBaseMetadataProvider&, const std::string&, TvtFieldsList&)>;
    using GetTableRelationsEvent = std::function<void(TvtBaseMetadataProvider&, const TSQLQualifiedName&,
                                                      std::vector<std::unique_ptr<TSQLMetadataRelation>>&)>;
    using ExecSQLEvent = std::function<void(TvtBaseMetadataProvider&, const std::string&, std::unique_ptr<TDataSet>&)>;
    // False when the host could not read the object: its columns stay not
    // loaded, so the next use asks again.
    using LoadObjectMetadataEvent = std::function<bool(TvtBaseMetadataProvider&, TvtBaseSQLContext&, TvtMetadataObject&)>;

    GetObjectNamesEvent OnGetTables, OnGetSystemTables, OnGetViews, OnGetSystemViews;
    GetObjectNamesEvent OnGetProcedures, OnGetSystemProcedures, OnGetSynonyms, OnGetSystemSynonyms;
    GetSQLFieldNamesEvent OnGetSQLFieldNames;
    GetTableRelationsEvent OnGetTableRelations;
    LoadObjectMetadataEvent OnLoadObjectMetadata;
    ExecSQLEvent OnExecSQLEvent;

    const char* GetClassName() const override { return "TvtEventMetadataProvider"; }
    // True exactly when OnExecSQLEvent is set.
    bool CanExecSQL() const override { return static_cast<bool>(OnExecSQLEvent); }
    std::unique_ptr<TDataSet> CreateDataset(const std::string& sql) override;
    // Adds the objects the host names, of every kind whose event is set,
    // that the filter accepts. A named database throws as the base does.
    void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                             const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    // Foreign keys of every table, each stored on the table it references
    // (the key end) with the table asked as its child; a relation the host
    // gives for another table than the one asked, or one whose referenced
    // table is not in the catalog, is ignored.
    void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                               const TSQLQualifiedName* database, const TvtMetadataFilter* filter) override;
    void LoadTableMetadata(TvtBaseSQLContext& context, TvtMetadataTable& table) override;
    void LoadViewMetadata(TvtBaseSQLContext& context, TvtMetadataView& view) override;
    void LoadProcedureMetadata(TvtBaseSQLContext& context, TvtMetadataProcedure& procedure) override;
    void LoadSynonymMetadata(TvtBaseSQLContext& context, TvtMetadataSynonym& synonym) override;
    void LoadFieldsOfSQL(TvtBaseSQLContext& context, const std::string& sql, TvtMetadataFieldsList& fields) override;

protected:
    std::string QueryErrorText(const std::string& sql, const std::string& message) const override;

private:
    void AfterBaseLoad(TvtBaseSQLContext& context, TvtMetadataObject& object);
};

// Registers the event provider in the metadata-provider registry; called
// once at start-up (again does nothing).
void RegisterEventMetadataProvider();
