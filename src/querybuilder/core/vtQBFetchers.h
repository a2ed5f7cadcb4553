#pragma once
// Fetchers turn the result of a catalog query into catalog objects: objects
// (tables, views, procedures, synonyms), foreign-key relations, databases,
// schemas and columns. Each family has a base class that owns the loop and
// its rules (defaults, system objects, filtering, duplicates) and reads every
// value through virtual operations; a data-set class that answers them from
// named columns of a data set; and a query class that first runs its SQL
// through the context's metadata provider.
//
//   TvtMetadataObjectFetcherFromQuery f(&context);
//   f.SQL = "select TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE from ...";
//   f.SchemaFieldName = "TABLE_SCHEMA"; f.NameFieldName = "TABLE_NAME";
//   f.TypeFieldName = "TABLE_TYPE";
//   f.TableTypeValues = TvtVariant::Array({"TABLE", "BASE TABLE"});
//   f.FetchObjects(container, filter, database);
//
// Rows are read once, straight into catalog objects. Names become
// identifiers that compare with regard to case unless the dialect folds case.
// Once Prepare has returned, Close runs on every way out.
// Threads: single-threaded, as the query model (vtMetadata.h); nothing here locks.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBVariant.h"

class TvtBaseSQLContext;

// The four filter tokens of object catalog queries; the query class replaces
// each by the filter's SQL condition for its kind, or by "(0=0)", before the
// text is sent.
extern const char* const kvtTablesFilterPlaceholder;
extern const char* const kvtViewsFilterPlaceholder;
extern const char* const kvtProceduresFilterPlaceholder;
extern const char* const kvtSynonymsFilterPlaceholder;

// "Executing SQL queries is not supported by this metadata provider."
class EvtCannotExecSQL : public Exception {
public:
    using Exception::Exception;
};

// The text of a column: trimmed of blanks at both ends when `trim`.
std::string TrimFetchedText(const std::string& text, bool trim);

// ---- objects

// Which kind of catalog object a record makes; mokOther means none (the
// record is skipped).
using TvtMetadataObjectClass = TvtMetadataObjectKind;

class TvtBaseMetadataObjectsFetcher {
public:
    explicit TvtBaseMetadataObjectsFetcher(TvtBaseSQLContext* context);
    virtual ~TvtBaseMetadataObjectsFetcher();

    void FetchObjects(TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                      const TSQLQualifiedName* database);

    TvtBaseSQLContext* GetContext() const { return context_; }
    const TvtMetadataFilter* Filter = nullptr;
    TvtMetadataContainer* Container = nullptr;
    TvtMetadataObjectClass DefaultObjectClass = mokOther;
    bool TrimValues = false;
    TSQLIdentifiersCollection& SystemSchemas() { return *systemSchemas_; }
    // Replaces the system schemas by the texts (each read as the dialect reads
    // an identifier: "[sys]" and "sys" are the same name).
    void SetSystemSchemas(const std::vector<std::string>& names);

    virtual void Prepare() {}
    virtual void Open() {}
    virtual bool Eof() { return true; }
    virtual TvtMetadataObjectClass GetObjectClass() { return DefaultObjectClass; }
    virtual bool IsSystemObject() { return false; }
    virtual void GetSchemaAndName(TastTokenIdentifier& schema, TastTokenIdentifier& name);
    virtual void GetSynonymTarget(TSQLQualifiedName& database, TastTokenIdentifier& schema, TastTokenIdentifier& name);
    virtual std::string GetDescription() { return std::string(); }
    virtual std::string GetLongDescription() { return std::string(); }
    virtual void Next() {}
    virtual void Close() {}

protected:
    bool CaseSensitive() const;
    TvtBaseSQLContext* context_;

private:
    std::unique_ptr<TSQLIdentifiersCollection> systemSchemas_;
};

// Classifies the type, system and user values of a record against value lists.
class TvtBaseMetadataObjectsFetcherVariants : public TvtBaseMetadataObjectsFetcher {
public:
    using TvtBaseMetadataObjectsFetcher::TvtBaseMetadataObjectsFetcher;

    TvtVariant TableTypeValues, SystemTableTypeValues, ViewTypeValues, SystemViewTypeValues;
    TvtVariant ProcedureTypeValues, SystemProcedureTypeValues, SynonymTypeValues, SystemSynonymTypeValues;
    TvtVariant SystemFlagValues, UserFlagValues;

    virtual TvtVariant GetObjectTypeValue() { return TvtVariant(); }
    virtual TvtVariant GetSystemValue() { return TvtVariant(); }
    virtual TvtVariant GetUserValue() { return TvtVariant(); }
    TvtMetadataObjectClass GetObjectClass() override;
    bool IsSystemObject() override;
};

class TvtMetadataObjectFetcherFromDataset : public TvtBaseMetadataObjectsFetcherVariants {
public:
    using TvtBaseMetadataObjectsFetcherVariants::TvtBaseMetadataObjectsFetcherVariants;

    TDataSet* Dataset = nullptr;  // not owned here
    std::string SchemaFieldName, NameFieldName, TypeFieldName, SystemFieldName, UserFieldName;
    std::string DescriptionFieldName, LongDescriptionFieldName;
    std::string SynonymTargetNameFieldName, SynonymTargetSchemaFieldName, SynonymTargetDatabaseFieldName;
    // The whole target name in one column ("db.schema.name").
    std::string SynonymTargetFieldName;

    void Prepare() override;
    void Open() override;
    bool Eof() override;
    TvtVariant GetObjectTypeValue() override { return ValueOf(typeField_); }
    TvtVariant GetSystemValue() override { return ValueOf(systemField_); }
    TvtVariant GetUserValue() override { return ValueOf(userField_); }
    void GetSchemaAndName(TastTokenIdentifier& schema, TastTokenIdentifier& name) override;
    void GetSynonymTarget(TSQLQualifiedName& database, TastTokenIdentifier& schema, TastTokenIdentifier& name) override;
    std::string GetDescription() override { return TextOf(descriptionField_, false); }
    std::string GetLongDescription() override { return TextOf(longDescriptionField_, false); }
    void Next() override;

protected:
    // The columns by their configured names (optional ones may be missing).
    virtual void ResolveFields();
    std::string TextOf(TField* field, bool trim) const;
    static TvtVariant ValueOf(TField* field);
    TField* schemaField_ = nullptr;
    TField* nameField_ = nullptr;
    TField* typeField_ = nullptr;
    TField* systemField_ = nullptr;
    TField* userField_ = nullptr;
    TField* descriptionField_ = nullptr;
    TField* longDescriptionField_ = nullptr;
    TField* targetNameField_ = nullptr;
    TField* targetSchemaField_ = nullptr;
    TField* targetDatabaseField_ = nullptr;
    TField* targetField_ = nullptr;
};

class TvtMetadataObjectFetcherFromQuery : public TvtMetadataObjectFetcherFromDataset {
public:
    using TvtMetadataObjectFetcherFromDataset::TvtMetadataObjectFetcherFromDataset;
    ~TvtMetadataObjectFetcherFromQuery() override;

    std::string SQL;
    // Runs the SQL (once; the filter tokens replaced) and resolves the columns.
    void Prepare() override;
    void Close() override;
    // The SQL with the four filter tokens replaced for the current Filter.
    std::string ExpandedSQL() const;

protected:
    std::unique_ptr<TDataSet> ownDataset_;
};

// ---- relations

class TvtBaseMetadataRelationsFetcher {
public:
    explicit TvtBaseMetadataRelationsFetcher(TvtBaseSQLContext* context) : context_(context) {}
    virtual ~TvtBaseMetadataRelationsFetcher() = default;

    void FetchRelations(TvtMetadataContainer& container, const TvtMetadataFilter* filter,
                        const TSQLQualifiedName* database);

    const TvtMetadataFilter* Filter = nullptr;  // kept, not used
    TvtMetadataContainer* Container = nullptr;
    bool TrimValues = false;

    virtual void Prepare() {}
    virtual void Open() {}
    virtual void GetKeyObjectName(TSQLQualifiedName& database, TastTokenIdentifier& schema, TastTokenIdentifier& name) {}
    virtual void GetChildObjectName(TSQLQualifiedName& database, TastTokenIdentifier& schema,
                                    TastTokenIdentifier& name) {}
    virtual void BeginRelation(TvtMetadataObject* keyObject, TvtMetadataRelation* relation) {}
    virtual void BeginFieldPairs(TvtMetadataObject* keyObject, TvtMetadataRelation* relation) {}
    virtual void ReadFieldPair(TvtMetadataObject* keyObject, TvtMetadataRelation* relation, TSQLQualifiedName& childField,
                               TSQLQualifiedName& keyField) {}
    virtual bool EndOfFieldPairs(TvtMetadataObject* keyObject, TvtMetadataRelation* relation) { return true; }
    virtual void NextFieldPair(TvtMetadataObject* keyObject, TvtMetadataRelation* relation) {}
    virtual void EndFieldPairs(TvtMetadataObject* keyObject, TvtMetadataRelation* relation) {}
    virtual void EndRelation(TvtMetadataObject* keyObject, TvtMetadataRelation* relation) {}
    virtual void NextRelation() {}
    virtual bool Eof() { return true; }
    virtual void Close() {}

protected:
    bool CaseSensitive() const;
    void SkipRelation();
    TvtBaseSQLContext* context_;
};

// Two layouts: one record per field pair (FieldListSeparator empty; the pairs
// of a relation end where the ordinal does not grow or the relation number
// changes), or one record per relation with the field names as lists.
class TvtMetadataRelationsFetcherFromDataset : public TvtBaseMetadataRelationsFetcher {
public:
    using TvtBaseMetadataRelationsFetcher::TvtBaseMetadataRelationsFetcher;

    TDataSet* Dataset = nullptr;
    std::string KeyDatabaseFieldName, KeySchemaFieldName, KeyNameFieldName;
    std::string ChildDatabaseFieldName, ChildSchemaFieldName, ChildNameFieldName;
    std::string KeyFieldFieldName, ChildFieldFieldName, OrdinalFieldName, RelationIdFieldName;
    std::string FieldListSeparator;

    void Prepare() override;
    void Open() override;
    void GetKeyObjectName(TSQLQualifiedName& database, TastTokenIdentifier& schema, TastTokenIdentifier& name) override;
    void GetChildObjectName(TSQLQualifiedName& database, TastTokenIdentifier& schema,
                            TastTokenIdentifier& name) override;
    void BeginRelation(TvtMetadataObject* keyObject, TvtMetadataRelation* relation) override;
    void BeginFieldPairs(TvtMetadataObject* keyObject, TvtMetadataRelation* relation) override;
    void ReadFieldPair(TvtMetadataObject* keyObject, TvtMetadataRelation* relation, TSQLQualifiedName& childField,
                       TSQLQualifiedName& keyField) override;
    bool EndOfFieldPairs(TvtMetadataObject* keyObject, TvtMetadataRelation* relation) override;
    void NextFieldPair(TvtMetadataObject* keyObject, TvtMetadataRelation* relation) override;
    void NextRelation() override;
    bool Eof() override;

protected:
    void ReadName(TField* database, TField* schema, TField* name, TSQLQualifiedName& db, TastTokenIdentifier& s,
                  TastTokenIdentifier& n);
    std::string TextOf(TField* field) const;
    bool Layered() const { return !FieldListSeparator.empty(); }
    TField* keyDatabase_ = nullptr;
    TField* keySchema_ = nullptr;
    TField* keyName_ = nullptr;
    TField* childDatabase_ = nullptr;
    TField* childSchema_ = nullptr;
    TField* childName_ = nullptr;
    TField* keyField_ = nullptr;
    TField* childField_ = nullptr;
    TField* ordinal_ = nullptr;
    TField* relationId_ = nullptr;
    // One record per pair: the ordinal and relation number of the record
    // last left; one record per relation: the index into the split lists.
    int64_t lastOrdinal_ = 0;
    std::string lastRelationId_;
    int pairIndex_ = 0;
    std::vector<std::string> keyNames_, childNames_;
};

class TvtMetadataRelationsFetcherFromQuery : public TvtMetadataRelationsFetcherFromDataset {
public:
    using TvtMetadataRelationsFetcherFromDataset::TvtMetadataRelationsFetcherFromDataset;
    std::string SQL;
    void Prepare() override;
    void Close() override;

private:
    std::unique_ptr<TDataSet> ownDataset_;
};

// ---- databases and schemas

class TvtBaseMetadataDatabasesFetcher {
public:
    explicit TvtBaseMetadataDatabasesFetcher(TvtBaseSQLContext* context) : context_(context) {}
    virtual ~TvtBaseMetadataDatabasesFetcher() = default;
    void FetchDatabases(TSQLQualifiedNamesList& list);
    bool TrimValues = false;
    virtual void Prepare() {}
    virtual void Open() {}
    virtual bool Eof() { return true; }
    virtual void GetDatabaseName(TSQLQualifiedName& name) { name.Clear(); }
    virtual void Next() {}
    virtual void Close() {}

protected:
    TvtBaseSQLContext* context_;
};

class TvtMetadataDatabasesFetcherFromDataset : public TvtBaseMetadataDatabasesFetcher {
public:
    using TvtBaseMetadataDatabasesFetcher::TvtBaseMetadataDatabasesFetcher;
    TDataSet* Dataset = nullptr;
    std::string NameFieldName;
    void Prepare() override;
    void Open() override;
    bool Eof() override;
    void GetDatabaseName(TSQLQualifiedName& name) override;
    void Next() override;

protected:
    TField* name_ = nullptr;
};

class TvtMetadataDatabasesFetcherFromQuery : public TvtMetadataDatabasesFetcherFromDataset {
public:
    using TvtMetadataDatabasesFetcherFromDataset::TvtMetadataDatabasesFetcherFromDataset;
    std::string SQL;
    void Prepare() override;
    void Close() override;

private:
    std::unique_ptr<TDataSet> ownDataset_;
};

class TvtBaseMetadataSchemasFetcher {
public:
    explicit TvtBaseMetadataSchemasFetcher(TvtBaseSQLContext* context) : context_(context) {}
    virtual ~TvtBaseMetadataSchemasFetcher() = default;
    void FetchSchemas(TSQLIdentifiersCollection& list);
    bool TrimValues = false;
    virtual void Prepare() {}
    virtual void Open() {}
    virtual bool Eof() { return true; }
    virtual void GetSchemaName(TastTokenIdentifier& name) { name.Clear(); }
    virtual void Next() {}
    virtual void Close() {}

protected:
    TvtBaseSQLContext* context_;
};

class TvtMetadataSchemasFetcherFromDataset : public TvtBaseMetadataSchemasFetcher {
public:
    using TvtBaseMetadataSchemasFetcher::TvtBaseMetadataSchemasFetcher;
    TDataSet* Dataset = nullptr;
    std::string NameFieldName;
    void Prepare() override;
    void Open() override;
    bool Eof() override;
    void GetSchemaName(TastTokenIdentifier& name) override;
    void Next() override;

protected:
    TField* name_ = nullptr;
};

class TvtMetadataSchemasFetcherFromQuery : public TvtMetadataSchemasFetcherFromDataset {
public:
    using TvtMetadataSchemasFetcherFromDataset::TvtMetadataSchemasFetcherFromDataset;
    std::string SQL;
    void Prepare() override;
    void Close() override;

private:
    std::unique_ptr<TDataSet> ownDataset_;
};

// ---- columns

class TvtBaseMetadataFieldsFetcher {
public:
    explicit TvtBaseMetadataFieldsFetcher(TvtBaseSQLContext* context) : context_(context) {}
    virtual ~TvtBaseMetadataFieldsFetcher() = default;
    void FetchFields(TvtMetadataFieldsList& list);
    bool TrimValues = false;

    virtual void Prepare() {}
    virtual void Open() {}
    virtual bool Eof() { return true; }
    virtual void GetFieldName(TSQLQualifiedName& name) { name.Clear(); }
    virtual bool HasPrimaryKey() { return false; }
    virtual bool GetPrimaryKey() { return false; }
    virtual bool HasNullable() { return false; }
    virtual bool GetNullable() { return true; }
    virtual bool HasReadOnly() { return false; }
    virtual bool GetReadOnly() { return false; }
    virtual bool HasTypeName() { return false; }
    virtual std::string GetTypeName() { return std::string(); }
    virtual bool HasSize() { return false; }
    virtual int GetSize() { return 0; }
    virtual bool HasPrecision() { return false; }
    virtual int GetPrecision() { return 0; }
    virtual bool HasScale() { return false; }
    virtual int GetScale() { return 0; }
    virtual bool HasDefaultValue() { return false; }
    virtual std::string GetDefaultValue() { return std::string(); }
    virtual bool HasDescription() { return false; }
    virtual std::string GetDescription() { return std::string(); }
    virtual bool HasLongDescription() { return false; }
    virtual std::string GetLongDescription() { return std::string(); }
    virtual void Next() {}
    virtual void Close() {}

protected:
    TvtBaseSQLContext* context_;
};

class TvtBaseMetadataFieldsFetcherVariants : public TvtBaseMetadataFieldsFetcher {
public:
    using TvtBaseMetadataFieldsFetcher::TvtBaseMetadataFieldsFetcher;
    TvtVariant PrimaryKeyTrueValues, PrimaryKeyFalseValues, NullableTrueValues, NullableFalseValues;
    TvtVariant ReadOnlyTrueValues, ReadOnlyFalseValues;
    virtual TvtVariant GetPrimaryKeyValue() { return TvtVariant(); }
    virtual TvtVariant GetNullableValue() { return TvtVariant(); }
    virtual TvtVariant GetReadOnlyValue() { return TvtVariant(); }
    bool GetPrimaryKey() override;
    bool GetNullable() override;
    bool GetReadOnly() override;
};

class TvtMetadataFieldsFetcherFromDataset : public TvtBaseMetadataFieldsFetcherVariants {
public:
    using TvtBaseMetadataFieldsFetcherVariants::TvtBaseMetadataFieldsFetcherVariants;
    TDataSet* Dataset = nullptr;
    std::string NameFieldName, PrimaryKeyFieldName, NullableFieldName, ReadOnlyFieldName, TypeNameFieldName;
    std::string SizeFieldName, PrecisionFieldName, ScaleFieldName, DefaultValueFieldName, DescriptionFieldName;
    std::string LongDescriptionFieldName;

    void Prepare() override;
    void Open() override;
    bool Eof() override;
    void GetFieldName(TSQLQualifiedName& name) override;
    bool HasPrimaryKey() override { return primaryKey_; }
    bool HasNullable() override { return nullable_; }
    bool HasReadOnly() override { return readOnly_; }
    TvtVariant GetPrimaryKeyValue() override;
    TvtVariant GetNullableValue() override;
    TvtVariant GetReadOnlyValue() override;
    bool HasTypeName() override { return typeName_; }
    std::string GetTypeName() override;
    bool HasSize() override { return size_; }
    int GetSize() override;
    bool HasPrecision() override { return precision_; }
    int GetPrecision() override;
    bool HasScale() override { return scale_; }
    int GetScale() override;
    bool HasDefaultValue() override { return defaultValue_; }
    std::string GetDefaultValue() override;
    bool HasDescription() override { return description_; }
    std::string GetDescription() override;
    bool HasLongDescription() override { return longDescription_; }
    std::string GetLongDescription() override;
    void Next() override;

protected:
    TField* name_ = nullptr;
    TField* primaryKey_ = nullptr;
    TField* nullable_ = nullptr;
    TField* readOnly_ = nullptr;
    TField* typeName_ = nullptr;
    TField* size_ = nullptr;
    TField* precision_ = nullptr;
    TField* scale_ = nullptr;
    TField* defaultValue_ = nullptr;
    TField* description_ = nullptr;
    TField* longDescription_ = nullptr;
};

class TvtMetadataFieldsFetcherFromQuery : public TvtMetadataFieldsFetcherFromDataset {
public:
    using TvtMetadataFieldsFetcherFromDataset::TvtMetadataFieldsFetcherFromDataset;
    std::string SQL;
    void Prepare() override;
    void Close() override;

private:
    std::unique_ptr<TDataSet> ownDataset_;
};
