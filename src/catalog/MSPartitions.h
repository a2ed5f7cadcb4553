#pragma once
// Partition functions and partition schemes (SQL Server 2005 and later):
// catalog loading with the boundary values and file groups of all objects in
// one query each, and their DDL: create, drop, SPLIT/MERGE RANGE with NEXT
// USED for a function in use, and rebuilds otherwise. Loading marks no change.

#include "catalog/MSSQLMeta.h"

#include <string>
#include <utility>
#include <vector>

class TField;

class TMSPartitionFunc : public TMSBaseItem {
public:
    bool BoundaryOnRight() const { return boundaryOnRight_; }
    int32_t ParamPrecision() const { return paramPrecision_; }
    int32_t ParamScale() const { return paramScale_; }
    const std::string& ParamCollation() const { return paramCollation_; }
    TMSFieldType ParamType() const { return paramType_; }
    double CreateDate() const { return createDate_; }
    double ModifyDate() const { return modifyDate_; }
    // Boundary values as written in DDL (strings and dates in quotes).
    const std::vector<std::string>& Values() const { return values_; }
    const std::vector<std::string>& OldValues() const { return oldValues_; }

    void SetBoundaryOnRight(bool v) { Change(boundaryOnRight_, v, 1); }
    void SetParamType(TMSFieldType v) { Change(paramType_, v, 1); }
    void SetParamPrecision(int32_t v) { Change(paramPrecision_, v, 1); }
    void SetParamScale(int32_t v) { Change(paramScale_, v, 1); }
    void SetParamCollation(const std::string& v) { Change(paramCollation_, v, 1); }
    void SetValues(const std::vector<std::string>& values) { Change(values_, values, 1); }

    std::string ValuesText() const;
    // Whether a partition scheme of the server uses the function of this name.
    bool IsUsedByScheme(const std::string& name);
    // One boundary value as a DDL literal: numbers as they are, texts quoted,
    // dates and times as ISO 8601 ('2005-12-31T00:00:00.000'), bytes as 0x...;
    // a value that does not fit the parameter's type is quoted.
    static std::string BoundaryLiteral(const TField& value, TMSFieldType paramType);
    void AddValueRow(TDataSet& dataSet);
    void AcceptValues() { oldValues_ = values_; }

    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetAlterSQL(const std::string& oldName) override;
    std::string GetPropertyTarget(const std::string& name) override;
    void Apply() override;
    void Assign(const TMetaNamedItem& source) override;
    // The schemes that use the function.
    std::string GetOwnDependenciesSQL() const override;

protected:
    bool UsesDefaultDependencies() const override { return false; }

private:
    bool boundaryOnRight_ = false;
    int32_t paramPrecision_ = 0, paramScale_ = 0;
    std::string paramCollation_;
    double modifyDate_ = 0, createDate_ = 0;
    TMSFieldType paramType_ = msftInt;
    std::vector<std::string> values_, oldValues_;
};

class TMSPartitionScheme : public TMSBaseItem {
public:
    bool IsDefault() const { return isDefault_; }
    const std::string& FunctionName() const { return functionName_; }
    const std::vector<std::string>& FileGroups() const { return fileGroups_; }
    void SetFunctionName(const std::string& v) { Change(functionName_, v, 1); }
    void SetFileGroups(const std::vector<std::string>& v) { Change(fileGroups_, v, 1); }
    // New boundary value -> the file group used next (filled by whoever
    // edits the function's boundaries; empty after a load).
    std::vector<std::pair<std::string, std::string>> NextUsedFileGroups;
    std::string NextUsedFor(const std::string& value) const;

    std::string FileGroupsText(bool bracketed) const;
    void AddFileGroupRow(TDataSet& dataSet);

    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetAlterSQL(const std::string& oldName) override;
    std::string GetPropertyTarget(const std::string& name) override;
    void Assign(const TMetaNamedItem& source) override;
    // Its function, and the tables and indexes stored on it (none when the
    // server knows no data space of the name).
    std::string GetOwnDependenciesSQL() const override;

protected:
    bool UsesDefaultDependencies() const override { return false; }

private:
    bool isDefault_ = false;
    std::string functionName_;
    std::vector<std::string> fileGroups_;
};

class TMSPartitionFuncs : public TMetaTypedCollection<TMSBaseObjCollection, TMSPartitionFunc> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    // The boundary values of one function, or of all (empty name).
    static std::string GetValuesSQL(const std::string& name);

protected:
    void DoRefresh() override;
};

class TMSPartitionSchemes : public TMetaTypedCollection<TMSBaseObjCollection, TMSPartitionScheme> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    static std::string GetFileGroupsSQL(const std::string& name);

protected:
    void DoRefresh() override;
};
