#pragma once
// The query builder's door to a database: a metadata provider runs SQL texts
// into data sets and offers the catalog operations that the dialects call
// when they have nothing better. A concrete provider supplies CreateDataset;
// the event provider (vtQBEventMetaProvider.h) asks its host instead.
//
// Data sets: our TDataSet describes its columns when it is opened, so
// PrepareQuery opens the data set as OpenQuery does; the field-query SQL of
// the dialects returns no rows ("... where 0<>0"), so nothing is fetched.
// The caller owns the data set it receives.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtEvents.h"

class TvtBaseSQLContext;
class TvtMetadataContainer;
class TvtMetadataFilter;
class TvtMetadataObject;
class TvtMetadataTable;
class TvtMetadataView;
class TvtMetadataProcedure;
class TvtMetadataSynonym;
class TvtMetadataFieldsList;
class TSQLQualifiedName;
class TSQLQualifiedNamesList;
class TSQLIdentifiersCollection;

// A failed catalog query: "Error executing query:\r<sql>\rMessage:\r<message>".
class EvtQueryBuilderError : public Exception {
public:
    using Exception::Exception;
};

class TvtBaseMetadataProvider {
public:
    TvtBaseMetadataProvider() = default;
    // Fires the destroying event first, so contexts let go of the provider.
    virtual ~TvtBaseMetadataProvider();
    TvtBaseMetadataProvider(const TvtBaseMetadataProvider&) = delete;
    TvtBaseMetadataProvider& operator=(const TvtBaseMetadataProvider&) = delete;

    // Fires OnBeforeConnect, DoConnect, OnAfterConnect unless connected.
    void Connect();
    TvtNotificationEvent& DestroyingEvent() { return destroyingEvent_; }

    std::function<void(TvtBaseMetadataProvider&)> OnBeforeConnect, OnAfterConnect;
    std::function<void(TvtBaseMetadataProvider&)> OnBeforeDisconnect, OnAfterDisconnect;

    virtual const char* GetClassName() const { return "TvtBaseMetadataProvider"; }
    virtual bool CanExecSQL() const { return true; }
    virtual bool GetConnected() const { return connected_; }
    virtual void DoConnect() { connected_ = true; }
    virtual void DoDisconnect() { connected_ = false; }
    virtual void BeforeExecute() {}
    // An unopened data set for the SQL; may answer nil.
    virtual std::unique_ptr<TDataSet> CreateDataset(const std::string& sql) = 0;
    // Neither connects first nor converts failures.
    virtual void ExecSQL(const std::string& sql);
    // Connects when needed; a database error becomes EvtQueryBuilderError.
    virtual std::unique_ptr<TDataSet> OpenQuery(const std::string& sql);
    virtual std::unique_ptr<TDataSet> PrepareQuery(const std::string& sql);
    virtual void GetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list);
    virtual void GetSchemasList(TvtBaseSQLContext& context, const TSQLQualifiedName* database,
                                TSQLIdentifiersCollection& list);
    // Throws "Automatic loading of metadata is not supported ...".
    virtual void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                     const TSQLQualifiedName* database, const TvtMetadataFilter* filter);
    virtual void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                       const TSQLQualifiedName* database, const TvtMetadataFilter* filter) {}
    virtual std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& context) { return nullptr; }
    virtual void GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list);
    virtual void LoadTableMetadata(TvtBaseSQLContext& context, TvtMetadataTable& table);
    virtual void LoadViewMetadata(TvtBaseSQLContext& context, TvtMetadataView& view);
    virtual void LoadProcedureMetadata(TvtBaseSQLContext& context, TvtMetadataProcedure& procedure);
    virtual void LoadSynonymMetadata(TvtBaseSQLContext& context, TvtMetadataSynonym& synonym);
    // Fields from the result description of the object's field query; an
    // existing field keeps its size and precision unless they are 0.
    virtual void LoadObjectFields(TvtBaseSQLContext& context, TvtMetadataObject& object);
    virtual void LoadTableFields(TvtBaseSQLContext& context, TvtMetadataTable& table);
    virtual void LoadViewFields(TvtBaseSQLContext& context, TvtMetadataView& view);
    virtual void LoadProcedureParameters(TvtBaseSQLContext& context, TvtMetadataProcedure& procedure) {}
    virtual void LoadProcedureFields(TvtBaseSQLContext& context, TvtMetadataProcedure& procedure);
    virtual void LoadSynonymFields(TvtBaseSQLContext& context, TvtMetadataSynonym& synonym);
    // Replaces the list by the result columns of the SQL; errors are ignored.
    virtual void LoadFieldsOfSQL(TvtBaseSQLContext& context, const std::string& sql, TvtMetadataFieldsList& fields);
    virtual std::string GetDescription() const { return GetClassName(); }
    virtual void ClearCache() {}

protected:
    // The query-error text; the event provider localizes its own.
    virtual std::string QueryErrorText(const std::string& sql, const std::string& message) const;

private:
    std::unique_ptr<TDataSet> RunQuery(const std::string& sql, bool open);
    bool connected_ = false;
    TvtNotificationEvent destroyingEvent_;
};

// The metadata-provider classes known to the program, registered by an
// explicit start-up call (RegisterEventMetadataProvider).
class TvtMetadataProvidersList {
public:
    using Factory = std::function<std::unique_ptr<TvtBaseMetadataProvider>()>;
    struct Entry {
        std::string Name;
        Factory Create;
    };
    void RegisterProvider(const std::string& name, Factory create);
    int GetCount() const { return static_cast<int>(entries_.size()); }
    const Entry& GetItem(int index) const { return entries_.at(static_cast<size_t>(index)); }
    const Entry* Find(const std::string& name) const;

private:
    std::vector<Entry> entries_;
};

TvtMetadataProvidersList& GetMetadataProvidersList();
