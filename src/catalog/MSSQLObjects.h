#pragma once
// The object kinds of the SQL Server catalog and their collections. Each
// kind stands on the base classes of MSSQLMeta; tables and views own their
// sub-object collections (columns, indexes, checks, triggers, foreign keys).

#include "catalog/MSSQLMeta.h"

#include <memory>
#include <vector>

// Sub-object kinds that a table or view can be asked for.
enum TMSSubKind { mskFields, mskIndexes, mskChecks, mskTriggers, mskForeignKeys };

// ---- Sub-objects of tables and views ----

class TMSField : public TMSBaseSubItem {};
class TMSIndex : public TMSBaseSubItem {};
class TMSCheck : public TMSBaseSubItem {};
class TMSTrigger : public TMSBaseSubItem {};
class TMSForeignKey : public TMSBaseSubItem {};

using TMSFields = TTypedCollection<TMSBaseSubObjCollection, TMSField>;
using TMSIndices = TTypedCollection<TMSBaseSubObjCollection, TMSIndex>;
using TMSChecks = TTypedCollection<TMSBaseSubObjCollection, TMSCheck>;
using TMSTriggers = TTypedCollection<TMSBaseSubObjCollection, TMSTrigger>;
using TMSForeignKeys = TTypedCollection<TMSBaseSubObjCollection, TMSForeignKey>;

// ---- Tables and views ----

class TMSTable : public TMSBaseItem {
public:
    TMSTable();
    ~TMSTable() override;
    TMSFields& Fields() const { return *fields_; }
    TMSIndices& Indices() const { return *indices_; }
    TMSChecks& Checks() const { return *checks_; }
    TMSTriggers& Triggers() const { return *triggers_; }
    TMSForeignKeys& ForeignKeys() const { return *foreignKeys_; }
    TMetaItemsCollection* GetCollectionFor(TMSSubKind kind) const;
    bool IsModified() const override;
    void ClearChanges(bool flag) override;
    void Assign(const TMetaNamedItem& source) override;

private:
    std::unique_ptr<TMSFields> fields_;
    std::unique_ptr<TMSIndices> indices_;
    std::unique_ptr<TMSChecks> checks_;
    std::unique_ptr<TMSTriggers> triggers_;
    std::unique_ptr<TMSForeignKeys> foreignKeys_;
};

class TMSView : public TMSItemWDef {
public:
    TMSView();
    ~TMSView() override;
    TMSFields& Fields() const { return *fields_; }
    TMSIndices& Indices() const { return *indices_; }
    TMSTriggers& Triggers() const { return *triggers_; }
    TMetaItemsCollection* GetCollectionFor(TMSSubKind kind) const;
    bool IsModified() const override;
    void ClearChanges(bool flag) override;
    void Assign(const TMetaNamedItem& source) override;

private:
    std::unique_ptr<TMSFields> fields_;
    std::unique_ptr<TMSIndices> indices_;
    std::unique_ptr<TMSTriggers> triggers_;
};

// ---- Modules with arguments ----

class TMSSPArgument : public TMSArgument {
public:
    using TMSArgument::TMSArgument;
};
class TMSUDFArgument : public TMSArgument {
public:
    using TMSArgument::TMSArgument;
};

class TMSProcedure : public TMSItemWDef {
public:
    std::vector<std::unique_ptr<TMSSPArgument>> Arguments;
    void Assign(const TMetaNamedItem& source) override;
};

class TMSUDF : public TMSItemWDef {
public:
    std::vector<std::unique_ptr<TMSUDFArgument>> Arguments;
    void Assign(const TMetaNamedItem& source) override;
};

// ---- Other object kinds ----

class TMSDomain : public TMSBaseItem {};
class TMSUser : public TMSItemWOTran {
public:
    std::string DefaultSchema;
    void Assign(const TMetaNamedItem& source) override;
};
class TMSDefault : public TMSItemWithBinds {};
class TMSRule : public TMSItemWithBinds {};
class TMSSchema : public TMSBaseItem {};
class TMSAssembly : public TMSBaseItem {};
class TMSPartitionFunc : public TMSBaseItem {};
class TMSPartitionScheme : public TMSBaseItem {};
class TMSSynonym : public TMSBaseItem {};
class TMSDDLTrigger : public TMSBaseItem {};
class TMSAggregate : public TMSBaseItem {};
class TMSXMLSchemaColl : public TMSBaseItem {};
class TMSFile : public TMSItemWOTran {};
class TMSFileGroup : public TMSItemWOTran {};
class TMSReport : public TMSBaseItem {
public:
    char ReportKind = 31;
    std::string ReportData;
    void Assign(const TMetaNamedItem& source) override;
};

// ---- Collections ----

class TMSTables : public TTypedCollection<TMSBaseObjCollection, TMSTable> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSViews : public TTypedCollection<TMSBaseObjCollection, TMSView> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSProcedures : public TTypedCollection<TMSBaseObjCollection, TMSProcedure> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSUDFs : public TTypedCollection<TMSBaseObjCollection, TMSUDF> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSDomains : public TTypedCollection<TMSBaseObjCollection, TMSDomain> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSUsers : public TTypedCollection<TMSBaseCollection, TMSUser> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSDefaults : public TTypedCollection<TMSItemsWithBindsCollection, TMSDefault> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSRules : public TTypedCollection<TMSItemsWithBindsCollection, TMSRule> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSSchemas : public TTypedCollection<TMSBaseObjCollection, TMSSchema> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSAssemblies : public TTypedCollection<TMSBaseObjCollection, TMSAssembly> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSPartitionFuncs : public TTypedCollection<TMSBaseObjCollection, TMSPartitionFunc> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSPartitionSchemes : public TTypedCollection<TMSBaseObjCollection, TMSPartitionScheme> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSSynonyms : public TTypedCollection<TMSBaseObjCollection, TMSSynonym> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSDDLTriggers : public TTypedCollection<TMSBaseObjCollection, TMSDDLTrigger> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSAggregates : public TTypedCollection<TMSBaseObjCollection, TMSAggregate> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSXMLSchemaColls : public TTypedCollection<TMSBaseObjCollection, TMSXMLSchemaColl> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSReports : public TTypedCollection<TMSBaseObjCollection, TMSReport> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSFiles : public TTypedCollection<TMSBaseCollection, TMSFile> {
public:
    using TTypedCollection::TTypedCollection;
};
class TMSFileGroups : public TTypedCollection<TMSBaseCollection, TMSFileGroup> {
public:
    using TTypedCollection::TTypedCollection;
};
