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

class TMSFields;
class TMSTable;

// One column of a table, view or table-valued function.
class TMSField : public TMSBaseSubItem {
public:
    TMSField() = default;

    const std::string& Collation() const { return collation_; }
    const std::string& DefaultValue() const { return defaultValue_; }
    const std::string& DefaultObject() const { return defaultObject_; }
    bool DefaultWithValues() const { return defaultWithValues_; }
    const std::string& DefaultConstrName() const { return defaultConstrName_; }
    const std::string& RuleObject() const { return ruleObject_; }
    TMSFieldType FieldType() const { return fieldType_; }
    const std::string& Formula() const { return formula_; }
    bool Persisted() const { return persisted_; }
    bool NotForRepl() const { return notForRepl_; }
    bool IsIdentity() const { return isIdentity_; }
    bool IsNotNull() const { return isNotNull_; }
    bool IsPrimaryKey() const { return isPrimaryKey_; }
    bool IsRowGuidCol() const { return isRowGuidCol_; }
    bool IsUnique() const { return isUnique_; }
    int64_t IdentitySeed() const { return identitySeed_; }
    int64_t IdentityInc() const { return identityInc_; }
    uint16_t Precision() const { return precision_; }
    int32_t Size() const { return size_; }
    const std::string& UserType() const { return userType_; }
    const std::string& XMLSchemaColl() const { return xmlSchemaColl_; }
    bool IsXMLDocument() const { return isXMLDocument_; }

    int32_t ColumnId() const { return colid_; }
    const std::string& SysTypeName() const { return sysTypeName_; }
    TMSFieldType SysType() const { return sysType_; }
    bool IsComputed() const { return isComputed_; }
    bool IsAnsiPadded() const { return isAnsiPadded_; }
    int32_t Offset() const { return offset_; }
    int32_t Length() const { return length_; }
    uint16_t ChangedProperties() const { return changedProps_; }

    // Setters record the change and the bit of the changed property.
    void SetCollation(const std::string& v) { Change(collation_, v, 0); }
    void SetDefaultValue(const std::string& v) { Change(defaultValue_, v, 5); }
    void SetDefaultObject(const std::string& v) { Change(defaultObject_, v, 6); }
    void SetDefaultWithValues(bool v) { defaultWithValues_ = v; }
    void SetDefaultConstrName(const std::string& v) { Change(defaultConstrName_, v, 5); }
    void SetRuleObject(const std::string& v) { Change(ruleObject_, v, 9); }
    void SetFieldType(TMSFieldType v) { Change(fieldType_, v, 0); }
    void SetFormula(const std::string& v) { Change(formula_, v, 7); }
    void SetPersisted(bool v) { Change(persisted_, v, 10); }
    void SetNotForRepl(bool v) { Change(notForRepl_, v, 8); }
    void SetIsIdentity(bool v) { Change(isIdentity_, v, 8); }
    void SetIsNotNull(bool v) { Change(isNotNull_, v, 0); }
    void SetIsPrimaryKey(bool v) { Change(isPrimaryKey_, v, 2); }
    void SetIsRowGuidCol(bool v) { Change(isRowGuidCol_, v, 1); }
    void SetIsUnique(bool v) { Change(isUnique_, v, 3); }
    void SetIdentitySeed(int64_t v) { Change(identitySeed_, v, 8); }
    void SetIdentityInc(int64_t v) { Change(identityInc_, v, 8); }
    void SetPrecision(uint16_t v) { Change(precision_, v, 0); }
    void SetSize(int32_t v) { Change(size_, v, 0); }
    void SetUserType(const std::string& v) { Change(userType_, v, 0); }
    void SetXMLSchemaColl(const std::string& v) { Change(xmlSchemaColl_, v, 0); }
    void SetIsXMLDocument(bool v) { Change(isXMLDocument_, v, 0); }
    void SetComment(const std::string& value) override;
    void MarkFieldChanged(int bit);
    void AfterLoad() override;
    void Apply() override;

    void LoadFromDataSet(TDataSet& dataSet) override;
    void Assign(const TMetaNamedItem& source) override;
    bool HasDependencies() const override { return false; }
    // Formulas of the 2000 family come in chunks of 4000 characters.
    void AppendFormulaChunk(const std::string& text, int order);
    // The column's type as written in DDL: varchar(50), nvarchar(max),
    // decimal(18, 2), [schema].[usertype], xml (DOCUMENT [s].[c]).
    std::string GetTypeText() const;
    // Key flags from a key-status row: only ever set here.
    void ApplyKeyStatus(int64_t status);
    // Key flags from the table's indexes, without change marking.
    void SetKeyFlags(bool primaryKey, bool unique) {
        isPrimaryKey_ = primaryKey;
        isUnique_ = unique;
    }

    // DDL. The definition is the column's line of CREATE TABLE or ADD.
    std::string GetDefinition(bool noWithValues, bool allowNotNull, bool withKey) const;
    // A DEFAULT constraint name the server made up: DF__<table>__...
    bool IsSystemDefaultName() const;
    std::string GetPostCreateSQL() override;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetPropertyTarget(const std::string& name) override;
    // The statements of the changed properties (their bits), in the order
    // the server needs them: drops first, then the new definition, then binds.
    std::string GetAlterSQL(const std::string& oldName) override;
    std::string GetAlterColumnSQL(const std::string& name) const;
    std::string GetKeyConstraintSQL(const std::string& columnName, bool primary) const;

private:
    template <class T>
    void Change(T& slot, const T& value, int bit) {
        if (slot == value)
            return;
        slot = value;
        MarkFieldChanged(bit);
    }
    bool OwnerIsView() const;
    // "[owner].[table]" of the column's table.
    std::string TableText() const;
    std::string AlterTable(const std::string& clause) const;
    std::string collation_, defaultValue_, defaultObject_, defaultConstrName_, ruleObject_, formula_, userType_,
        xmlSchemaColl_, sysTypeName_, loadedDefaultConstrName_;
    bool defaultWithValues_ = true;
    TMSFieldType fieldType_ = msftInt;
    TMSFieldType sysType_ = msftInt;
    bool persisted_ = false, notForRepl_ = false, isIdentity_ = false, isNotNull_ = false, isPrimaryKey_ = false,
         isRowGuidCol_ = false, isUnique_ = false, isXMLDocument_ = false, isComputed_ = false,
         isAnsiPadded_ = false, defaultBound_ = false, ruleBound_ = false;
    int64_t identitySeed_ = 0;
    int64_t identityInc_ = 0;
    uint16_t precision_ = 0;
    int32_t size_ = 0;
    int32_t colid_ = 0, offset_ = 0, length_ = 0;
    uint16_t changedProps_ = 0;
};

enum TMSIndexOrder : uint8_t { msioAscending, msioDescending };

// One column of an index: a key column in its order or an included column.
struct TMSIndexPart {
    std::string FieldName;
    TMSIndexOrder Order = msioAscending;
    bool IsIncluded = false;
    bool Changed = false;
};

// An index of a table or indexed view: also PRIMARY KEY and UNIQUE
// constraints, XML indexes and, on 2000 servers, user-created statistics.
// Setters mark change bit 1 (the definition); bit 0 is the comment.
class TMSIndex : public TMSBaseSubItem {
public:
    const std::string& FileGroup() const { return fileGroup_; }
    uint16_t FillFactor() const { return fillFactor_; }
    bool Clustered() const { return clustered_; }
    bool IsConstraint() const { return isConstraint_; }
    TMSIndexOptions Options() const { return options_; }
    const std::vector<TMSIndexPart>& Parts() const { return parts_; }
    bool Primary() const { return primary_; }
    bool Unique() const { return unique_; }
    int32_t MaxDOP() const { return maxDop_; }
    bool IsXML() const { return isXml_; }
    const std::string& PrimaryXMLIndex() const { return primaryXmlIndex_; }
    TMSSecondaryXMLIndexType SecondaryXMLType() const { return secondaryXmlType_; }
    const std::string& PartitionColumn() const { return partitionColumn_; }
    bool IsStatistics() const { return isStatistics_; }
    bool WasConstraint() const { return wasConstraint_; }

    void SetFileGroup(const std::string& v) { Change(fileGroup_, v); }
    void SetFillFactor(uint16_t v) { Change(fillFactor_, v); }
    // Also records that Clustered was chosen, so turning Primary on keeps it.
    void SetClustered(bool v);
    void SetIsConstraint(bool v) { Change(isConstraint_, v); }
    void SetOptions(TMSIndexOptions v) { Change(options_, v); }
    void SetParts(const std::vector<TMSIndexPart>& parts);
    // Turning Primary on makes the index clustered unless Clustered was set.
    void SetPrimary(bool v);
    void SetUnique(bool v) { Change(unique_, v); }
    void SetMaxDOP(int32_t v) { Change(maxDop_, v); }
    void SetIsXML(bool v) { Change(isXml_, v); }
    void SetPrimaryXMLIndex(const std::string& v) { Change(primaryXmlIndex_, v); }
    void SetSecondaryXMLType(TMSSecondaryXMLIndexType v) { Change(secondaryXmlType_, v); }
    void SetPartitionColumn(const std::string& v) { Change(partitionColumn_, v); }
    void SetIsStatistics(bool v) { Change(isStatistics_, v); }
    void AddPart(const std::string& fieldName, TMSIndexOrder order = msioAscending, bool included = false);
    void ClearParts() { parts_.clear(); }
    void ClearPartsChanged();

    void LoadFromDataSet(TDataSet& dataSet) override;
    // One row of an index-column query.
    void AddPartFromRow(TDataSet& dataSet);
    // A one-column primary key or unique index marks its table's column.
    void ApplyKeyFlags();

    bool IsModified() const override;
    void Apply() override;
    bool HasDependencies() const override { return false; }

    // "[a], [b] DESC": key columns (included ones left out where the server
    // has them, XML indexes never DESC).
    std::string GetKeyColumnsText(bool bracket) const;
    std::string GetIncludedColumnsText(bool bracket) const;
    // PK__<table>__... or UQ__<table>__...: a name the server made up.
    bool IsSystemKeyName() const;
    // The PRIMARY KEY or UNIQUE clause of CREATE TABLE.
    std::string GetTableConstraintClause() const;
    std::string BuildCreateSQL(const std::string& name) const;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetAlterSQL(const std::string& oldName) override;
    std::string GetPropertyTarget(const std::string& name) override;

private:
    template <class T>
    void Change(T& slot, const T& value) {
        if (slot == value)
            return;
        slot = value;
        MarkChanged(1);
    }
    int Major() const;
    std::string ColumnText(const TMSIndexPart& part, bool bracket) const;

    std::string fileGroup_, primaryXmlIndex_, partitionColumn_;
    uint16_t fillFactor_ = 0;
    bool clustered_ = false, isConstraint_ = false, primary_ = false, unique_ = false, isXml_ = false;
    bool isStatistics_ = false, wasConstraint_ = false, clusteredSet_ = false;
    bool isHypothetical_ = false, isAutoStatistics_ = false;
    int indexId_ = 0;
    TMSIndexOptions options_ = 0;
    int32_t maxDop_ = -1;
    TMSSecondaryXMLIndexType secondaryXmlType_ = sxtValue;
    std::vector<TMSIndexPart> parts_;
};
// A check constraint of a table. Setters mark bit 1 (the condition, the
// replication flag) or bit 2 (enabled state).
class TMSCheck : public TMSBaseSubItem {
public:
    const std::string& Condition() const { return condition_; }
    bool WithCheck() const { return withCheck_; }
    bool Disabled() const { return disabled_; }
    bool NotForRepl() const { return notForRepl_; }
    void SetCondition(const std::string& v) { Change(condition_, v, 1); }
    void SetNotForRepl(bool v) { Change(notForRepl_, v, 1); }
    void SetDisabled(bool v) { Change(disabled_, v, 2); }
    void SetWithCheck(bool v) { withCheck_ = v; }

    // CK__<table>__...: a name the server made up.
    bool IsSystemNamed() const;
    std::string GetTableConstraintClause() const;
    void LoadFromDataSet(TDataSet& dataSet) override;
    void Assign(const TMetaNamedItem& source) override;
    bool HasDependencies() const override { return false; }
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetPostCreateSQL() override;
    std::string GetPropertyTarget(const std::string& name) override;
    std::string GetAlterSQL(const std::string& oldName) override;

private:
    std::string condition_;
    bool withCheck_ = true, disabled_ = false, notForRepl_ = false;
};

// A DML trigger of a table or view. The loaded definition is split into
// the text before CREATE (the prefix) and the body after AS; scripts are
// rebuilt from the parts. Setters mark bit 1, SetDisabled bit 2.
class TMSTrigger : public TMSBaseSubItem {
public:
    bool Disabled() const { return disabled_; }
    TMSTriggerEvents Events() const { return events_; }
    bool NotForRepl() const { return notForRepl_; }
    const std::string& SQL() const { return sql_; }
    TMSTriggerType TrigType() const { return trigType_; }
    bool WithAppend() const { return withAppend_; }
    bool WithEncryption() const { return withEncryption_; }
    bool IsCLR() const { return isClr_; }
    TMSExecContext ExecAs() const { return execAs_; }
    const std::string& ExecAsUser() const { return execAsUser_; }
    const std::string& Prefix() const { return prefix_; }
    const std::string& Definition() const { return definition_; }
    // Whether the catalog holds further text rows than the loaded ones.
    bool HasMoreText() const { return moreText_; }

    void SetDisabled(bool v) { Change(disabled_, v, 2); }
    void SetEvents(TMSTriggerEvents v) { Change(events_, v, 1); }
    void SetNotForRepl(bool v) { Change(notForRepl_, v, 1); }
    void SetSQL(const std::string& v) { Change(sql_, v, 1); }
    void SetTrigType(TMSTriggerType v) { Change(trigType_, v, 1); }
    void SetWithEncryption(bool v) { Change(withEncryption_, v, 1); }
    void SetIsCLR(bool v) { Change(isClr_, v, 1); }
    void SetExecAs(TMSExecContext v) { Change(execAs_, v, 1); }
    void SetExecAsUser(const std::string& v) { Change(execAsUser_, v, 1); }
    void SetWithAppend(bool v) { withAppend_ = v; }
    // The definition as the server stores it (split by ParseDefinition).
    void SetDefinition(const std::string& v) { definition_ = v; }
    void AppendText(const std::string& text);
    void ParseDefinition();

    std::string GetEventsText() const { return TriggerEventsText(events_); }
    void LoadFromDataSet(TDataSet& dataSet) override;
    void Assign(const TMetaNamedItem& source) override;
    bool HasDependencies() const override { return false; }
    std::string GetCreateSQL() override;
    std::string BuildAlterText() const;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetPostCreateSQL() override;
    std::string GetPropertyTarget(const std::string& name) override;
    std::string GetAlterSQL(const std::string& oldName) override;

private:
    TMSTriggerDef Def(bool forAlter) const;
    std::string AlterOwnerTable(const std::string& clause) const;
    bool withEncryption_ = false, withAppend_ = false, disabled_ = false;
    std::string sql_;
    TMSTriggerEvents events_ = 0;
    TMSTriggerType trigType_ = msttAfter;
    bool notForRepl_ = false;
    std::string definition_;
    bool isClr_ = false;
    std::string execAsUser_;
    TMSExecContext execAs_ = msecCaller;
    std::string assemblyClass_, assemblyMethod_, assemblyName_, prefix_;
    bool moreText_ = false;
};

// One column of a foreign key: its name and its column id.
struct TMSKeyColumn {
    std::string Name;
    int32_t ColumnId = 0;
    bool operator==(const TMSKeyColumn&) const = default;
};

// A foreign key of a table. Setters mark bit 1, SetDisabled bit 2.
class TMSForeignKey : public TMSBaseSubItem {
public:
    bool NotForRepl() const { return notForRepl_; }
    const std::string& ForeignTable() const { return foreignTable_; }
    const std::string& ForeignTableOwner() const { return foreignTableOwner_; }
    TMSFKAction DeleteAction() const { return deleteAction_; }
    TMSFKAction UpdateAction() const { return updateAction_; }
    const std::vector<TMSKeyColumn>& TableFields() const { return tableFields_; }
    const std::vector<TMSKeyColumn>& ForeignTableFields() const { return foreignTableFields_; }
    bool Disabled() const { return disabled_; }
    bool WithCheck() const { return withCheck_; }

    void SetDisabled(bool v) { Change(disabled_, v, 2); }
    void SetDeleteAction(TMSFKAction v) { Change(deleteAction_, v, 1); }
    void SetUpdateAction(TMSFKAction v) { Change(updateAction_, v, 1); }
    void SetForeignTable(const std::string& v) { Change(foreignTable_, v, 1); }
    void SetForeignTableOwner(const std::string& v) { Change(foreignTableOwner_, v, 1); }
    void SetNotForRepl(bool v) { Change(notForRepl_, v, 1); }
    void SetWithCheck(bool v) { withCheck_ = v; }
    // Same names in the same order (any case): nothing changes.
    void SetTableFields(const std::vector<TMSKeyColumn>& v) { SetList(tableFields_, v); }
    void SetForeignTableFields(const std::vector<TMSKeyColumn>& v) { SetList(foreignTableFields_, v); }

    // "[a], [b]" or "a, b".
    std::string GetFieldList(bool bracket) const;
    std::string GetForeignFieldList(bool bracket) const;
    bool IsSystemNamed() const;
    std::string GetTableConstraintClause() const;
    // Names the referenced columns from the referenced table, by column id;
    // the table is looked up unless the caller found it.
    void ResolveForeignFields(TMSTable* referenced = nullptr);

    void LoadFromDataSet(TDataSet& dataSet) override;
    void Assign(const TMetaNamedItem& source) override;
    bool HasDependencies() const override { return false; }
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetPostCreateSQL() override;
    std::string GetPropertyTarget(const std::string& name) override;
    std::string GetAlterSQL(const std::string& oldName) override;

private:
    void SetList(std::vector<TMSKeyColumn>& slot, const std::vector<TMSKeyColumn>& value);
    TMSForeignKeyDef Def() const;
    bool UsesName() const;
    std::string AlterOwnerTable(const std::string& clause) const;
    bool notForRepl_ = false;
    std::string foreignTable_;
    TMSFKAction deleteAction_ = msfkaNo, updateAction_ = msfkaNo;
    std::vector<TMSKeyColumn> foreignTableFields_, tableFields_;
    bool disabled_ = false;
    std::string foreignTableOwner_;
    bool withCheck_ = true;
};

// The columns of a table, view or function. The catalog query has a bulk
// form (all objects of the owner's kind, while the owner's collection loads
// in bulk) and a single-owner form.
class TMSFields : public TMetaTypedCollection<TMSBaseSubObjCollection, TMSField> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    void AddFromRow(TDataSet& dataSet, bool namesOnly) override;
    // The single-column key indexes of the owner (columnId < 0: all columns).
    std::string GetKeyStatusSQL(int columnId) const;
    bool IsBulkForm() const;

protected:
    void DoRefresh() override;
};
// The indexes of a table or view: the index and index-column queries, and
// loading all parts of the owner's indexes in one query with the columns' key
// flags. Table and view refreshes do not read indexes yet.
class TMSIndices : public TMetaTypedCollection<TMSBaseSubObjCollection, TMSIndex> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    // All indexes of the owner, one by name, or (bulk) those of every table
    // and view.
    std::string GetIndexSQL(const std::string& name, bool bulk) const;
    // The columns of one index, of all the owner's indexes (empty name) or
    // (bulk) of every index.
    std::string GetIndexColumnsSQL(const std::string& indexName, bool bulk) const;
    void LoadAllParts();
    void DeriveColumnKeyFlags();
    // The index query: the bulk form while the owner's collection loads.
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    // Whether the owner's whole collection is loading (the bulk forms).
    bool IsBulkForm() const;

protected:
    void DoRefresh() override;
};

class TMSChecks : public TMetaTypedCollection<TMSBaseSubObjCollection, TMSCheck> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    bool IsBulkForm() const;
};

class TMSTriggers : public TMetaTypedCollection<TMSBaseSubObjCollection, TMSTrigger> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    // The definition rows from the third on (2000 family; empty on 2005):
    // of one trigger, of the owner's triggers, or (bulk) of all.
    std::string GetTriggerTextSQL(const std::string& name) const;
    bool IsBulkForm() const;

protected:
    void DoRefresh() override;
};

class TMSForeignKeys : public TMetaTypedCollection<TMSBaseSubObjCollection, TMSForeignKey> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    bool IsBulkForm() const;
};

// ---- Tables and views ----

class TMSTable;

// The grants of a table: column permissions named by column id.
class TMSTableWithGrants : public TMSItemWithGrants {
public:
    explicit TMSTableWithGrants(TMSTable* table);
    std::string GetColumnName(int column) const override;
};

class TMSTable : public TMSBaseItem {
public:
    TMSTable();
    ~TMSTable() override;
    TMSItemWithGrants& Grants() const { return *grants_; }
    std::string GetOwnDependenciesSQL() const override;
    TMSFields& Fields() const { return *fields_; }
    TMSIndices& Indices() const { return *indices_; }
    TMSChecks& Checks() const { return *checks_; }
    TMSTriggers& Triggers() const { return *triggers_; }
    TMSForeignKeys& ForeignKeys() const { return *foreignKeys_; }
    TMetaItemsCollection* GetCollectionFor(TMSSubKind kind) const;
    const std::string& FileGroup() const { return fileGroup_; }
    const std::string& PartitionColumn() const { return partitionColumn_; }
    const std::string& TextFileGroup() const { return textFileGroup_; }
    void SetFileGroup(const std::string& value) { fileGroup_ = value; }
    void SetTextFileGroup(const std::string& value) { textFileGroup_ = value; }
    void LoadFromDataSet(TDataSet& dataSet) override;
    bool IsModified() const override;
    void ClearChanges(bool flag) override;
    void Assign(const TMetaNamedItem& source) override;
    // CREATE TABLE with its columns, then the columns' bindings, the
    // comments and the triggers' scripts.
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetPropertyTarget(const std::string& name) override;
    std::string GetAlterSQL(const std::string& oldName) override;
    // The table's own changes, or else those of its columns and sub-objects.
    std::string GetModifySQL() override;
    // The name of a column by its id: a loaded one, else the server's;
    // empty when the server has no single answer.
    std::string ColumnNameById(int columnId);

private:
    std::string fileGroup_, partitionColumn_, textFileGroup_;
    std::unique_ptr<TMSFields> fields_;
    std::unique_ptr<TMSIndices> indices_;
    std::unique_ptr<TMSChecks> checks_;
    std::unique_ptr<TMSTriggers> triggers_;
    std::unique_ptr<TMSForeignKeys> foreignKeys_;
    std::unique_ptr<TMSTableWithGrants> grants_;
};

class TMSView : public TMSItemWDef {
public:
    TMSView();
    ~TMSView() override;
    TMSItemWithGrants& Grants() const { return *grants_; }
    std::string GetOwnDependenciesSQL() const override;
    TMSFields& Fields() const { return *fields_; }
    TMSIndices& Indices() const { return *indices_; }
    TMSTriggers& Triggers() const { return *triggers_; }
    TMetaItemsCollection* GetCollectionFor(TMSSubKind kind) const;
    bool Encrypted() const { return encrypted_; }
    void SetDef(const std::string& value) override;
    void LoadFromDataSet(TDataSet& dataSet) override;
    bool IsModified() const override;
    void ClearChanges(bool flag) override;
    void Assign(const TMetaNamedItem& source) override;
    // Appends a further chunk of the stored definition (not to an encrypted one).
    void AppendDefChunk(const std::string& text);
    std::string GetCreateSQL() override;
    std::string GetAlterSQL(const std::string& oldName) override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetPropertyTarget(const std::string& name) override;

private:
    bool encrypted_ = false;
    std::unique_ptr<TMSFields> fields_;
    std::unique_ptr<TMSIndices> indices_;
    std::unique_ptr<TMSTriggers> triggers_;
    std::unique_ptr<TMSItemWithGrants> grants_;
};

// ---- Modules with arguments ----

// A parameter of a stored procedure.
class TMSSPArgument : public TMSArgument {
public:
    using TMSArgument::TMSArgument;
    bool IsOutput() const { return isOutput_; }
    bool IsVarying() const { return isVarying_; }
    void SetIsOutput(bool v);
    void SetIsVarying(bool v);
    // Comments belong to procedure number 1 only.
    void SetComment(const std::string& value) override;
    // "int = 5 OUTPUT": type, VARYING, default, OUTPUT.
    std::string GetDeclaration() override;
    std::string GetCommentCreateSQL() const;
    std::string GetCommentChangeSQL(const std::string& procedureName, bool force) const;
    void Assign(const TMSArgument& source) override;

private:
    bool isOutput_ = false, isVarying_ = false;
};
using TMSSPArguments = std::vector<std::unique_ptr<TMSSPArgument>>;
// "@a int,\r\n@b varchar(10) = 'x' OUTPUT": every parameter with its declaration.
std::string GetDeclarationList(const TMSSPArguments& arguments);
// Same types, defaults, directions and names, position by position.
bool SameArguments(const TMSSPArguments& a, const TMSSPArguments& b);

// A parameter of a user-defined function: no OUTPUT or VARYING.
class TMSUDFArgument : public TMSArgument {
public:
    using TMSArgument::TMSArgument;
    // "int = 5": type and default.
    std::string GetDeclaration() override;
    std::string GetCommentCreateSQL() const;
    std::string GetCommentChangeSQL(const std::string& functionName, bool force) const;
};
using TMSUDFArguments = std::vector<std::unique_ptr<TMSUDFArgument>>;
std::string GetDeclarationList(const TMSUDFArguments& arguments);

class TMSUDF;
// A constraint of a function's result table: its text as written there and
// its kind (0 other, 1 primary key, 2 unique, 3 check).
class TMSUDFConstraint {
public:
    explicit TMSUDFConstraint(TMSUDF* owner = nullptr) : owner_(owner) {}
    std::string Name;
    const std::string& Def() const { return def_; }
    uint8_t Kind() const { return kind_; }
    int32_t Oid = 0;
    // Stores the text and derives the kind from its first words.
    void SetDef(const std::string& value);
    // As loaded: text and kind without a change mark.
    void Load(const std::string& def, uint8_t kind) {
        def_ = def;
        kind_ = kind;
    }
    void Assign(const TMSUDFConstraint& source);
    static uint8_t KindOf(const std::string& def);

private:
    TMSUDF* owner_;
    std::string def_;
    uint8_t kind_ = 0;
};
class TMSUDFConstraints : public std::vector<std::unique_ptr<TMSUDFConstraint>> {
public:
    int IndexOfName(const std::string& name) const;
};

// The CLR side of a procedure or function (SQL Server 2005 on): the method
// of an assembly it runs, and whose rights it runs with.
struct TMSClrModule {
    bool IsClr = false;
    std::string Assembly, Class, Method;
    TMSExecContext Context = msecCaller;
    std::string User;
    // From a module's catalog row: assembly, assembly_class,
    // assembly_method, and execute_as_principal_id (-2 the owner, 0 or
    // none the caller, else the user named by execas).
    void LoadFromRow(TDataSet& dataSet);
    // "EXTERNAL NAME [assembly].[class].[method]"
    std::string ExternalName() const;
};

// A stored procedure: T-SQL (its definition, or rebuilt from its parts),
// numbered (name;n, a separate object) or CLR (an assembly method).
// Change bits: 0 comment, 1 definition parts, 2 parameter comment, 3 text.
class TMSProcedure : public TMSItemWDef {
public:
    TMSProcedure() = default;
    TMSItemWithGrants& Grants() { return grants_; }
    TMSSPArguments& Arguments() { return arguments_; }
    const TMSSPArguments& Arguments() const { return arguments_; }
    const std::string& Body() const { return body_; }
    bool IsEncryption() const { return isEncryption_; }
    bool IsForReplication() const { return isForReplication_; }
    bool IsRecompile() const { return isRecompile_; }
    // The procedure group number: 1 for an ordinary procedure.
    uint16_t Number() const { return number_; }
    bool IsCLR() const { return clr_.IsClr; }
    const std::string& AssemblyName() const { return clr_.Assembly; }
    const std::string& AssemblyClass() const { return clr_.Class; }
    const std::string& AssemblyMethod() const { return clr_.Method; }
    TMSExecContext ExecContext() const { return clr_.Context; }
    const std::string& ExecUser() const { return clr_.User; }

    void SetBody(const std::string& value);
    void SetDef(const std::string& value) override;
    void SetIsEncryption(bool value);
    void SetIsForReplication(bool value);
    void SetIsRecompile(bool value);
    void SetNumber(uint16_t value);
    void SetArguments(const TMSSPArguments& arguments);
    // Sets the CLR parts (an editor or a test building one).
    void SetClr(const std::string& assembly, const std::string& cls, const std::string& method,
                TMSExecContext context, const std::string& user);
    // Appends a further stored chunk of the definition (not to an encrypted one).
    void AppendDefChunk(const std::string& text);
    // One parameter row of the catalog.
    void LoadArgumentRow(TDataSet& dataSet);
    // The default of a parameter as written in the definition's header; empty
    // when the header holds none.
    std::string GetParamDefault(const std::string& parameterName);
    void BuildClrDefinition();

    std::string FormatCreateProcedure();
    std::string FormatCreateClrProcedure();
    std::string BuildCreateText();
    void LoadFromDataSet(TDataSet& dataSet) override;
    void Refresh() override;
    std::string GetCreateSQL() override;
    std::string GetAlterSQL(const std::string& oldName) override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetPropertyTarget(const std::string& name) override;
    void Assign(const TMetaNamedItem& source) override;

protected:
    void DependencyConditions(std::string& extraRef, std::string& extraDep) const override;

private:
    void ParseHeader();
    TMSSPArguments arguments_;
    bool isRecompile_ = false, isForReplication_ = false, isEncryption_ = false;
    uint16_t number_ = 1;
    std::string body_;
    bool headerParsed_ = false;
    std::string header_, lowerHeader_;
    TMSClrModule clr_;
    TMSItemWithGrants grants_{this};
};

// A user-defined function: scalar (kind 0), inline table (1) or table (2:
// multi-statement, or a CLR table function), T-SQL or CLR.
// Change bits: 0 comment, 1 definition parts, 2 parameter comment, 3 text.
class TMSUDF : public TMSItemWDef {
public:
    TMSUDF();
    ~TMSUDF() override;
    TMSItemWithGrants& Grants() { return grants_; }
    TMSUDFArguments& Arguments() { return arguments_; }
    const TMSUDFArguments& Arguments() const { return arguments_; }
    TMSFields& RetFields() const { return *retFields_; }
    TMSUDFConstraints& RetConstraints() { return retConstraints_; }
    const TMSUDFConstraints& RetConstraints() const { return retConstraints_; }
    const std::string& Body() const { return body_; }
    bool IsEncryption() const { return isEncryption_; }
    bool IsSchemaBinding() const { return isSchemaBinding_; }
    uint8_t Kind() const { return kind_; }
    TMSFieldType RetType() const { return retType_; }
    const std::string& RetUserType() const { return retUserType_; }
    int32_t RetSize() const { return retSize_; }
    uint16_t RetPrecision() const { return retPrecision_; }
    const std::string& RetTableName() const { return retTableName_; }
    bool IsCLR() const { return clr_.IsClr; }
    bool NullOnNullInput() const { return nullOnNullInput_; }
    const std::string& AssemblyName() const { return clr_.Assembly; }
    const std::string& AssemblyClass() const { return clr_.Class; }
    const std::string& AssemblyMethod() const { return clr_.Method; }
    TMSExecContext ExecContext() const { return clr_.Context; }
    const std::string& ExecUser() const { return clr_.User; }

    void SetArguments(const TMSUDFArguments& arguments);
    void SetRetConstraints(const TMSUDFConstraints& constraints);
    void SetBody(const std::string& value);
    void SetDef(const std::string& value) override;
    void SetIsEncryption(bool value) { Change(isEncryption_, value, 1); }
    void SetIsSchemaBinding(bool value) { Change(isSchemaBinding_, value, 1); }
    void SetKind(uint8_t value) { Change(kind_, value, 1); }
    void SetRetType(TMSFieldType value) { Change(retType_, value, 1); }
    void SetRetUserType(const std::string& value) { Change(retUserType_, value, 1); }
    void SetRetSize(int32_t value) { Change(retSize_, value, 1); }
    void SetRetPrecision(uint16_t value) { Change(retPrecision_, value, 1); }
    void SetRetTableName(const std::string& value) { Change(retTableName_, value, 1); }
    void SetClr(const std::string& assembly, const std::string& cls, const std::string& method,
                TMSExecContext context, const std::string& user, bool nullOnNullInput);
    void AppendDefChunk(const std::string& text);

    // Catalog rows of parameters, return value and result columns; of the
    // result table's constraints and their key columns.
    void LoadParamRow(TDataSet& dataSet);
    void LoadConstraintRow(TDataSet& dataSet);
    void LoadConstraintColumnRow(TDataSet& dataSet);
    // The default of a parameter as written in the definition's header.
    std::string GetParamDefault(const std::string& parameterName);
    void BuildClrDefinition();
    // The result table's columns and constraints, each list without its
    // last separator; both empty unless kind 2.
    void GetResultTableText(std::string& fields, std::string& constraints) const;
    std::string FormatCreateFunction();
    std::string FormatCreateClrFunction();
    std::string BuildCreateText();

    void LoadFromDataSet(TDataSet& dataSet) override;
    void Refresh() override;
    std::string GetCreateSQL() override;
    std::string GetAlterSQL(const std::string& oldName) override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetPropertyTarget(const std::string& name) override;
    void Assign(const TMetaNamedItem& source) override;

private:
    void ParseHeader();
    std::string FormatCreate(const std::string& parameters, const std::string& options, const std::string& body);
    bool isEncryption_ = false, isSchemaBinding_ = false;
    std::string body_, retUserType_;
    std::unique_ptr<TMSFields> retFields_;
    TMSFieldType retType_ = msftInt;
    TMSUDFArguments arguments_;
    uint8_t kind_ = 0;
    std::string retTableName_;
    TMSUDFConstraints retConstraints_;
    int32_t retSize_ = 0;
    uint16_t retPrecision_ = 0;
    bool headerParsed_ = false;
    std::string header_, lowerHeader_;
    TMSClrModule clr_;
    bool nullOnNullInput_ = false;
    TMSItemWithGrants grants_{this};
};

// ---- Other object kinds ----

// A user-defined data type: an alias of a system type, or from SQL Server
// 2005 on a CLR type of an assembly. Before 2005 types have no owner.
// Change bits: 0 comment, 2 bound default or rule.
class TMSDomain : public TMSBaseItem {
public:
    TMSFieldType BaseType() const { return baseType_; }
    bool NotNull() const { return notNull_; }
    // Length in characters or bytes for character and binary types, -1 max.
    int32_t Precision() const { return precision_; }
    int32_t Scale() const { return scale_; }
    int32_t Length() const { return length_; }
    const std::string& Collation() const { return collation_; }
    // Bound default and rule: "owner.name" (the owner left out when empty).
    const std::string& DefObject() const { return defObject_; }
    const std::string& RuleObject() const { return ruleObject_; }
    const std::string& OldDefObject() const { return oldDefObject_; }
    const std::string& OldRuleObject() const { return oldRuleObject_; }
    bool DefFutureOnly = false;
    bool RuleFutureOnly = false;
    std::string AssemblyName, AssemblyClass;

    void SetDefObject(const std::string& value) { Change(defObject_, value, 2); }
    void SetRuleObject(const std::string& value) { Change(ruleObject_, value, 2); }
    // The alias parts (an editor or a test building one).
    void SetAlias(TMSFieldType baseType, int32_t precision, int32_t scale, bool notNull);

    bool IsSystem() const override { return Name() == "sysname"; }
    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetAlterSQL(const std::string& name) override;
    std::string GetPropertyTarget(const std::string& name) override;
    // The bound default and rule (used), the columns and parameters of
    // this type (users).
    std::string GetOwnDependenciesSQL() const override;
    void Assign(const TMetaNamedItem& source) override;

private:
    TMSFieldType baseType_ = msftInt;
    bool notNull_ = false;
    int32_t precision_ = 0, scale_ = 0, length_ = 0;
    std::string collation_, defObject_, ruleObject_, oldDefObject_, oldRuleObject_;
};
// A stand-alone default or rule (CREATE DEFAULT / CREATE RULE): the stored
// definition and the expression after its AS.
class TMSDefaultOrRule : public TMSItemWithBinds {
public:
    const std::string& Definition() const { return definition_; }
    const std::string& Value() const { return value_; }
    // The text after the first whole word AS outside quotes and comments.
    static std::string ParseValue(const std::string& definition);
    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetPropertyTarget(const std::string& name) override;
    // A changed value rebuilds the object with its bindings; else the comment.
    std::string GetAlterSQL(const std::string& oldName) override;
    // The new expression after AS (change bit 1: a rebuild).
    void SetValue(const std::string& value);
    // The bound columns and types: objects that use this one.
    std::string GetOwnDependenciesSQL() const override;
    void Assign(const TMetaNamedItem& source) override;

protected:
    virtual bool IsRule() const = 0;

private:
    std::string definition_, value_;
};
class TMSDefault : public TMSDefaultOrRule {
protected:
    bool IsRule() const override { return false; }
};
class TMSRule : public TMSDefaultOrRule {
protected:
    bool IsRule() const override { return true; }
};
// A CLR assembly (SQL Server 2005 on): its files, permission set and
// visibility. It cannot be renamed. Change bits: 0 comment, 1 files,
// 2 permission set, 3 visibility.
class TMSAssembly : public TMSBaseItem {
public:
    // File names with their catalog file ids.
    using TFileList = std::vector<std::pair<std::string, int32_t>>;
    const TFileList& Files() const { return files_; }
    const TFileList& OldFiles() const { return oldFiles_; }
    bool Visible() const { return visible_; }
    TMSAssemblyPermission Permission() const { return permission_; }
    double CreateDate() const { return createDate_; }
    bool UnCheckData = false;

    void SetFiles(const TFileList& files);
    void AddFile(const std::string& name, int32_t id) { files_.emplace_back(name, id); }
    void SetVisible(bool value) { Change(visible_, value, 3); }
    void SetPermission(TMSAssemblyPermission value) { Change(permission_, value, 2); }
    // The files as loaded: what the alter script compares with.
    void AcceptFiles() { oldFiles_ = files_; }

    // The create script from the file paths, or from the content the
    // server holds (hexadecimal literals).
    std::string BuildCreateSQL(bool fromServerContent);
    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override { return BuildCreateSQL(false); }
    std::string GetDropSQL(const std::string& name) override;
    // An assembly keeps its name: the old one comes back, no script.
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetAlterSQL(const std::string& name) override;
    std::string GetPropertyTarget(const std::string& name) override;
    // The modules the assembly implements.
    std::string GetOwnDependenciesSQL() const override;
    void Assign(const TMetaNamedItem& source) override;

private:
    TFileList files_, oldFiles_;
    bool visible_ = true;
    TMSAssemblyPermission permission_ = msapSafe;
    double createDate_ = 0;
};
// A DDL trigger (SQL Server 2005 on) on the database or on the whole
// server, T-SQL or CLR. Change bits: 0 comment, 1 definition.
class TMSDDLTrigger : public TMSBaseItem {
public:
    bool WithEncryption() const { return withEncryption_; }
    bool Disabled() const { return disabled_; }
    bool IsCLR() const { return isClr_; }
    bool IsOnServer() const { return isOnServer_; }
    bool LoadedOnServer() const { return loadedOnServer_; }
    bool NotForRepl() const { return notForRepl_; }
    // The body after AS; the CLR method's path; "/* encrypted */".
    const std::string& SQL() const { return sql_; }
    const std::string& Definition() const { return definition_; }
    // The text in front of CREATE in the stored definition.
    const std::string& Prefix() const { return prefix_; }
    TMSExecContext ExecAs() const { return execAs_; }
    const std::string& ExecAsUser() const { return execAsUser_; }
    const std::vector<std::string>& Events() const { return events_; }
    std::string GetEventsText() const;

    void SetWithEncryption(bool v) { Change(withEncryption_, v, 1); }
    void SetDisabled(bool v) { Change(disabled_, v, 1); }
    void SetIsOnServer(bool v) { Change(isOnServer_, v, 1); }
    void SetSQL(const std::string& v) { Change(sql_, v, 1); }
    void SetExecAs(TMSExecContext v) { Change(execAs_, v, 1); }
    void SetExecAsUser(const std::string& v) { Change(execAsUser_, v, 1); }
    void SetEvents(const std::vector<std::string>& v) { Change(events_, v, 1); }
    void AddEvent(const std::string& v) { events_.push_back(v); }

    // Prefix and body from the stored definition.
    void ParseDefinition();
    // A stored definition read again (an editor's text): prefix and body.
    void SetDefinition(const std::string& text) {
        definition_ = text;
        ParseDefinition();
    }
    bool IsSystem() const override { return false; }
    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetAlterSQL(const std::string& name) override;
    std::string GetDropSQL(const std::string& name) override;
    // Dropped under the old name and created again.
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetPropertyTarget(const std::string& name) override;
    std::string GetDependenciesSQL() const override;
    void Assign(const TMetaNamedItem& source) override;

private:
    std::string BuildSQL(const std::string& name, bool alter) const;
    bool withEncryption_ = false, disabled_ = false, isClr_ = false, isOnServer_ = false, notForRepl_ = false;
    std::string sql_, assemblyClass_, assemblyName_, assemblyMethod_, execAsUser_, definition_;
    TMSExecContext execAs_ = msecCaller;
    std::vector<std::string> events_;
    bool loadedOnServer_ = false;
    std::string prefix_;
};
// A CLR aggregate (SQL Server 2005 on): one parameter, a return type and
// the implementing class. Change bits: 0 comment, 1 definition (drop and
// create).
class TMSAggregate : public TMSBaseItem {
public:
    struct TTypeParts {
        TMSFieldType Type = msftInt;
        std::string UserType;  // "schema.type"
        int32_t Size = 0;      // -1 for max
        uint16_t Precision = 0;
        bool operator==(const TTypeParts&) const = default;
    };
    const std::string& ParamName() const { return paramName_; }
    const TTypeParts& Param() const { return param_; }
    const TTypeParts& Return() const { return return_; }
    const std::string& AssemblyName() const { return assemblyName_; }
    const std::string& AssemblyClass() const { return assemblyClass_; }
    void SetParamName(const std::string& value) { Change(paramName_, value, 1); }
    void SetParam(const TTypeParts& value) { Change(param_, value, 1); }
    void SetReturn(const TTypeParts& value) { Change(return_, value, 1); }
    void SetAssemblyName(const std::string& value) { Change(assemblyName_, value, 1); }
    void SetAssemblyClass(const std::string& value) { Change(assemblyClass_, value, 1); }

    bool IsSystem() const override { return false; }
    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetAlterSQL(const std::string& name) override;
    std::string GetPropertyTarget(const std::string& name) override;
    // The user types of the parameters.
    std::string GetOwnDependenciesSQL() const override;
    void Assign(const TMetaNamedItem& source) override;

private:
    std::string paramName_, assemblyName_, assemblyClass_;
    TTypeParts param_, return_;
};
// An XML schema collection (SQL Server 2005 on). The server keeps only the
// schema components, so the XSD text is rebuilt from its catalog views on
// every load. Change bits: 0 comment, 1 schema text (ADD to the collection).
class TMSXMLSchemaColl : public TMSBaseItem {
public:
    double CreateDate() const { return createDate_; }
    double ModifyDate() const { return modifyDate_; }
    // The rebuilt document: one xs:schema element per target namespace.
    const std::string& SchemaText() const { return schemaText_; }
    // The document with every schema body replaced by a comment line.
    const std::string& SchemaOutline() const { return schemaOutline_; }
    void SetSchemaText(const std::string& v) { Change(schemaText_, v, 1); }
    void StoreSchema(std::string text, std::string outline, bool haveText) {
        if (haveText)
            schemaText_ = std::move(text);
        schemaOutline_ = std::move(outline);
    }

    bool IsSystem() const override { return false; }
    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetAlterSQL(const std::string& name) override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetPropertyTarget(const std::string& name) override;
    // The columns and parameters typed with the collection.
    std::string GetOwnDependenciesSQL() const override;
    void Assign(const TMetaNamedItem& source) override;

private:
    double createDate_ = 0, modifyDate_ = 0;
    std::string schemaText_, schemaOutline_;
};
// A report of the database: a row of the reports table dbo.dbreports
// (kind 31), or a report file of the report folder (kinds ' ' and '!').
class TMSReport : public TMetaReport {
public:
    // The content from the fourth column of a reports-table row.
    void LoadContentFromRow(TDataSet& dataSet);
    // "0x..." of the content; "NULL" when empty.
    std::string ContentAsHex() const;
    // A stored report reads its row again (EMSSQLMetaRefreshFail when gone).
    void Refresh() override;
    // INSERT, UPDATE or DELETE of a stored report; empty for a file report.
    std::string GetModifySQL() override;
    void Apply() override;
};

// A stored report whose row is no longer in the reports table.
class EMSSQLMetaRefreshFail : public Exception {
public:
    EMSSQLMetaRefreshFail(const std::string& objectName, const std::string& databaseName);
};

// ---- Collections ----

class TMSTables : public TMetaTypedCollection<TMSBaseObjCollection, TMSTable> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    void AddFromRow(TDataSet& dataSet, bool namesOnly) override;

protected:
    // Every table with its columns: one query per kind of sub-object.
    void DoRefresh() override;
};

class TMSViews : public TMetaTypedCollection<TMSBaseObjCollection, TMSView> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    // The definition chunks from the third on (all views without a name).
    std::string GetViewTextSQL(const std::string& name, const std::string& owner) const;
    // Set while the columns are read view by view after the bulk query failed.
    bool Fallback() const { return fallback_; }
    // The report of views whose columns could not be read in the last bulk
    // load (empty when all were read); shown to the user by the caller.
    const std::string& LastErrorReport() const { return lastErrorReport_; }

protected:
    void DoRefresh() override;

private:
    bool fallback_ = false;
    std::string lastErrorReport_;
};
class TMSProcedures : public TMetaTypedCollection<TMSBaseObjCollection, TMSProcedure> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    // "name;2" finds numbered procedure 2; a bare name prefers number 1.
    TMetaNamedItem* FindItem(const std::string& name, const std::string& owner, bool ignoreCase) const override;
    TMSProcedure* FindProcedure(const std::string& name, const std::string& owner, int number) const;
    int IndexOfProcedure(const std::string& name, const std::string& owner, int number, int hint) const;
    TMSProcedure* FindOrInsert(int position, const std::string& name, const std::string& owner, int number);
    void AddFromRow(TDataSet& dataSet, bool namesOnly) override;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    std::string GetProceduresSQL(const std::string& name, const std::string& owner, int number) const;
    std::string GetProcTextSQL(const std::string& name, const std::string& owner, int number) const;
    std::string GetProcArgumentsSQL(const std::string& name, const std::string& owner, int number) const;

protected:
    void DoRefresh() override;
};
class TMSUDFs : public TMetaTypedCollection<TMSBaseObjCollection, TMSUDF> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    std::string GetFunctionsSQL(const std::string& name, const std::string& owner) const;
    std::string GetFuncTextSQL(const std::string& name, const std::string& owner) const;
    std::string GetFuncParamsSQL(const std::string& name, const std::string& owner) const;
    std::string GetFuncConstraintsSQL(const std::string& name, const std::string& owner) const;
    std::string GetFuncConstraintColumnsSQL(const std::string& name, const std::string& owner) const;

protected:
    void DoRefresh() override;
};
class TMSDomains : public TMetaTypedCollection<TMSBaseObjCollection, TMSDomain> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    // Before SQL Server 2005 types have no owner.
    void AddFromRow(TDataSet& dataSet, bool namesOnly) override;
};
// The list query of defaults or rules (all of them without a name).
std::string DefaultsOrRulesSQL(int major, bool rules, const std::string& name, const std::string& owner);
// The columns and user types a default or rule is bound to (rows with
// "onobj"), and the user-table columns of such a type that do not carry it.
std::string BoundObjectsSQL(int major, bool rules, const std::string& name, const std::string& owner);
std::string BoundColumnsSQL(int major, bool rules, const std::string& name, const std::string& owner);
class TMSDefaults : public TMetaTypedCollection<TMSItemsWithBindsCollection, TMSDefault> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    std::string GetBoundObjectsSQL(const std::string& name, const std::string& owner) override;
    std::string GetBoundColumnsSQL(const std::string& name, const std::string& owner) override;
};
class TMSRules : public TMetaTypedCollection<TMSItemsWithBindsCollection, TMSRule> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    std::string GetBoundObjectsSQL(const std::string& name, const std::string& owner) override;
    std::string GetBoundColumnsSQL(const std::string& name, const std::string& owner) override;
};
class TMSAssemblies : public TMetaTypedCollection<TMSBaseObjCollection, TMSAssembly> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    // Empty before SQL Server 2005: no assemblies there.
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    // The files of one assembly, or of all without a name.
    std::string GetFilesSQL(const std::string& name) const;

protected:
    void DoRefresh() override;
};
class TMSDDLTriggers : public TMetaTypedCollection<TMSBaseObjCollection, TMSDDLTrigger> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    // The events of all triggers (no name), or of one.
    std::string GetEventsSQL(const std::string& name, bool onServer) const;
    // A CREATE (with DISABLE TRIGGER when disabled) or ALTER TRIGGER script.
    static std::string BuildTriggerSQL(const std::string& name, const std::string& events, bool alter,
                                       TMSExecContext context, const std::string& execUser, bool onServer, bool clr,
                                       bool disabled, bool encryption, const std::string& prefix,
                                       const std::string& body);

protected:
    void DoRefresh() override;

private:
    // Without COLLATE clauses at compatibility level 70 and below.
    std::string ForCompatibility(std::string sql) const;
};
class TMSAggregates : public TMetaTypedCollection<TMSBaseObjCollection, TMSAggregate> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    // Empty before SQL Server 2005.
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
};
class TMSXMLSchemaColls : public TMetaTypedCollection<TMSBaseObjCollection, TMSXMLSchemaColl> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    // Empty before SQL Server 2005.
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    // Rebuilds the schema text and outline of one collection from the
    // component views, running the detail queries per component.
    void BuildSchemaText(int32_t collectionId, TMSXMLSchemaColl& target);
    // The first builds of SQL Server 2005 (up to 9.00.1116) name the XML
    // catalog views differently; chosen from "product  version".
    static bool IsEarlyXmlCatalog(const std::string& versionText);
    // Put into the comment line of the outline.
    std::string OutlineComment;
};
// The stored reports (in name order) followed by the report files of the
// report folder.
class TMSReports : public TMetaTypedCollection<TMetaItemsCollection, TMSReport> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    // The reports table exists and answers a query.
    bool HasReportsTable() const;
    void LoadReports(bool namesOnly);

protected:
    void DoRefresh() override { LoadReports(false); }
    void DoRefreshNames() override { LoadReports(true); }

private:
    // The rows of the reports table placed in order at the front.
    void LoadReportRows(TMSDatabase& db, const std::string& sql, bool namesOnly);
};
