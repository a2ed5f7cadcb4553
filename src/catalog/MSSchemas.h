#pragma once
// Schemas and synonyms of SQL Server 2005 and later: catalog loading and
// their DDL. A schema cannot be renamed: a rename takes the old name back.

#include "catalog/MSSQLMeta.h"

#include <string>

class TMSSchema : public TMSBaseItem {
public:
    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetAlterSQL(const std::string& oldName) override;
    std::string GetPropertyTarget(const std::string& name) override;
    // The schema's top-level objects and user types.
    std::string GetOwnDependenciesSQL() const override;
};

class TMSSchemas : public TMetaTypedCollection<TMSBaseObjCollection, TMSSchema> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
};

// An owner-qualified alias of another object.
class TMSSynonym : public TMSBaseItem {
public:
    // The base object as the catalog gives it ("[db].[dbo].[T]").
    const std::string& ObjectName() const { return objectName_; }
    void SetObjectName(const std::string& value) { Change(objectName_, value, 1); }
    std::string CreateSynonymSQL(const std::string& name) const;
    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetAlterSQL(const std::string& oldName) override;
    std::string GetPropertyTarget(const std::string& name) override;
    bool HasDependencies() const override { return false; }
    void Assign(const TMetaNamedItem& source) override;

private:
    std::string objectName_;
};

class TMSSynonyms : public TMetaTypedCollection<TMSBaseObjCollection, TMSSynonym> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
};
