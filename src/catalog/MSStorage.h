#pragma once
// File groups and files of a SQL Server database (sysfilegroups, sysfiles on
// every version): their ALTER DATABASE statements and the ON and LOG ON
// parts of CREATE DATABASE. Sizes are in 8-KB pages; their byte counts are
// 64-bit, so files of 2 GB and more keep their size.

#include "catalog/MSSQLMeta.h"

#include <cstdint>
#include <string>

class TMSFile : public TMSItemWOTran {
public:
    bool IsInPercent() const { return isInPercent_; }
    int32_t Size() const { return size_; }
    int32_t FileGrowth() const { return fileGrowth_; }
    int32_t Status() const { return status_; }
    int32_t MaxSize() const { return maxSize_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& FileGroupName() const { return fileGroupName_; }
    bool IsLogFile() const { return isLogFile_; }

    void SetIsInPercent(bool v) { isInPercent_ = v; }
    void SetSize(int32_t v) { Change(size_, v, 1); }
    // A change between two values of 0 or less (no limit, no growth) is not marked.
    void SetMaxSize(int32_t v);
    void SetFileGrowth(int32_t v);
    void SetFileName(const std::string& v) { fileName_ = v; }
    void SetFileGroupName(const std::string& v) { fileGroupName_ = v; }
    void SetIsLogFile(bool v) { isLogFile_ = v; }

    // pages × 8192 bytes as "n MB" when whole megabytes, else "n KB"; "0" for 0.
    static std::string SizeToText(int64_t pages);
    std::string GetFileSpec() const;

    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetAlterSQL(const std::string& oldName) override;
    bool HasDependencies() const override { return false; }
    void Assign(const TMetaNamedItem& source) override;

private:
    std::string MaxSizeText() const;
    std::string GrowthText() const;
    bool isInPercent_ = false, isLogFile_ = false;
    int32_t size_ = 0, fileGrowth_ = 0, status_ = 0, maxSize_ = 0;
    std::string fileName_, fileGroupName_;
};

class TMSFileGroup : public TMSItemWOTran {
public:
    bool IsReadOnly() const { return isReadOnly_; }
    bool IsDefault() const { return isDefault_; }
    void SetIsReadOnly(bool v) { Change(isReadOnly_, v, 2); }
    void SetIsDefault(bool v) { Change(isDefault_, v, 1); }

    void LoadFromDataSet(TDataSet& dataSet) override;
    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetAlterSQL(const std::string& oldName) override;
    bool HasDependencies() const override { return false; }
    void Assign(const TMetaNamedItem& source) override;

private:
    bool isReadOnly_ = false, isDefault_ = false;
};

class TMSFiles : public TMetaTypedCollection<TMSBaseCollection, TMSFile> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    // "  ( spec )" of every file of the group, separated by ",\r\n"; an empty
    // group name selects the log files.
    std::string GetFileSpecsOfGroup(const std::string& groupName) const;
};

class TMSFileGroups : public TMetaTypedCollection<TMSBaseCollection, TMSFileGroup> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    // The ON text of CREATE DATABASE, and the ALTER DATABASE statements that
    // add the groups without files once the database exists.
    void GetDatabaseFileSpec(std::string& alterText, std::string& onText) const;
    std::string GetLogFileSpec() const;
};

// "ALTER DATABASE [db]\r\n<clause>\r\nGO"
std::string AlterDatabaseSQL(const std::string& database, const std::string& clause);
