// File groups and files: catalog queries, file specifications and their
// ALTER DATABASE statements.

#include "catalog/MSStorage.h"

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

using namespace catalogrows;

namespace {

std::string DatabaseName(const TMSBaseObject& item) {
    TMSDatabase* db = item.MSDatabase();
    return db ? db->Name() : std::string();
}

}  // namespace

std::string AlterDatabaseSQL(const std::string& database, const std::string& clause) {
    return "ALTER DATABASE " + BracketIdent(database) + "\r\n" + clause + "\r\nGO";
}

// ---- TMSFile ----

std::string TMSFile::SizeToText(int64_t pages) {
    if (pages == 0)
        return "0";
    const int64_t bytes = pages * 8192;
    if (bytes % 1048576 == 0)
        return std::to_string(bytes / 1048576) + " MB";
    return std::to_string(bytes / 1024) + " KB";
}

void TMSFile::SetMaxSize(int32_t v) {
    if (v == maxSize_)
        return;
    const bool mark = maxSize_ > 0 || v > 0;
    maxSize_ = v;
    if (mark)
        MarkChanged(2);
}

void TMSFile::SetFileGrowth(int32_t v) {
    if (v == fileGrowth_)
        return;
    const bool mark = fileGrowth_ > 0 || v > 0;
    fileGrowth_ = v;
    if (mark)
        MarkChanged(3);
}

std::string TMSFile::MaxSizeText() const { return maxSize_ > 0 ? SizeToText(maxSize_) : std::string("UNLIMITED"); }

std::string TMSFile::GrowthText() const {
    return isInPercent_ && fileGrowth_ != 0 ? std::to_string(fileGrowth_) + " %" : SizeToText(fileGrowth_);
}

std::string TMSFile::GetFileSpec() const {
    std::string r = "    ";
    if (!TrimBlanks(Name()).empty())
        r += "NAME = " + BracketIdent(Name()) + ",\r\n    ";
    r += "FILENAME = '" + QuoteSqlString(fileName_) + "'";
    if (size_ > 0)
        r += ",\r\n    SIZE = " + SizeToText(size_);
    if (fileGrowth_ != 0)
        r += ",\r\n    MAXSIZE = " + MaxSizeText();
    r += ",\r\n    FILEGROWTH = " + GrowthText();
    return r;
}

void TMSFile::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    fileName_ = Text(ds, "filename");
    fileGroupName_ = Text(ds, "groupname");
    size_ = static_cast<int32_t>(Int(ds, "size"));
    maxSize_ = static_cast<int32_t>(Int(ds, "maxsize"));
    fileGrowth_ = static_cast<int32_t>(Int(ds, "growth"));
    status_ = static_cast<int32_t>(Int(ds, "status"));
    isInPercent_ = (status_ & 0x100000) != 0;
    isLogFile_ = (status_ & 0x40) != 0;
}

std::string TMSFile::GetCreateSQL() {
    std::string clause = std::string(isLogFile_ ? "ADD LOG FILE (\r\n" : "ADD FILE (\r\n") + GetFileSpec() + " )";
    if (!isLogFile_ && !fileGroupName_.empty())
        clause += "\r\n  TO FILEGROUP " + BracketIdent(fileGroupName_);
    return AlterDatabaseSQL(DatabaseName(*this), clause);
}

std::string TMSFile::GetDropSQL(const std::string& name) {
    return AlterDatabaseSQL(DatabaseName(*this), "REMOVE FILE " + BracketIdent(name));
}

std::string TMSFile::GetRenameSQL(const std::string& oldName) {
    return AlterDatabaseSQL(DatabaseName(*this), "MODIFY FILE (\r\nNAME = " + BracketIdent(oldName) +
                                                     ", NEWNAME = " + BracketIdent(Name()) + " )");
}

std::string TMSFile::GetAlterSQL(const std::string& oldName) {
    std::string list;
    int count = 0;
    AppendListItem(list, "NAME = " + BracketIdent(oldName), count, 2, "    ", ", ");
    if (HasChangeBit(1))
        AppendListItem(list, "SIZE = " + SizeToText(size_), count, 2, "    ", ", ");
    if (HasChangeBit(2) && fileGrowth_ != 0)
        AppendListItem(list, "MAXSIZE = " + MaxSizeText(), count, 2, "    ", ", ");
    if (HasChangeBit(3))
        AppendListItem(list, "FILEGROWTH = " + GrowthText(), count, 2, "    ", ", ");
    if (list.size() > 2 && list.compare(list.size() - 2, 2, "\r\n") == 0)
        list.resize(list.size() - 2);
    return AlterDatabaseSQL(DatabaseName(*this), "MODIFY FILE (\r\n" + list + " )");
}

void TMSFile::Assign(const TMetaNamedItem& source) {
    TMSItemWOTran::Assign(source);
    auto* s = dynamic_cast<const TMSFile*>(&source);
    if (!s)
        return;
    isInPercent_ = s->isInPercent_;
    size_ = s->size_;
    fileGrowth_ = s->fileGrowth_;
    status_ = s->status_;
    maxSize_ = s->maxSize_;
    fileName_ = s->fileName_;
    fileGroupName_ = s->fileGroupName_;
    isLogFile_ = s->isLogFile_;
}

std::string TMSFiles::GetRefreshSQL(const std::string& name, const std::string& /*owner*/) {
    return "SELECT f.fileid AS id, f.name, f.size, f.maxsize, f.growth, f.status, f.filename, g.groupname FROM "
           "sysfiles f LEFT OUTER JOIN sysfilegroups g ON f.groupid = g.groupid" +
           (name.empty() ? std::string(" ORDER BY f.name") : " WHERE f.name = " + Literal(name)) +
           " OPTION (ROBUST PLAN)";
}

std::string TMSFiles::GetFileSpecsOfGroup(const std::string& groupName) const {
    std::string r;
    for (int i = 0; i < Count(); ++i) {
        const TMSFile& f = *Items(i);
        if (AnsiSameText(f.FileGroupName(), groupName))
            r += "  ( " + TrimBlanks(f.GetFileSpec()) + " ),\r\n";
    }
    if (!r.empty())
        r.resize(r.size() - 3);
    return r;
}

// ---- TMSFileGroup ----

void TMSFileGroup::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    const int64_t status = Int(ds, "status");
    isDefault_ = (status & 0x10) != 0;
    isReadOnly_ = (status & 0x08) != 0;
}

std::string TMSFileGroup::GetCreateSQL() {
    const std::string db = DatabaseName(*this), group = BracketIdent(Name());
    std::string sql = AlterDatabaseSQL(db, "ADD FILEGROUP " + group);
    if (isDefault_)
        sql += "\r\n\r\n" + AlterDatabaseSQL(db, "MODIFY FILEGROUP " + group + " DEFAULT");
    if (isReadOnly_)
        sql += "\r\n\r\n" + AlterDatabaseSQL(db, "MODIFY FILEGROUP " + group + " READONLY");
    return sql;
}

std::string TMSFileGroup::GetDropSQL(const std::string& name) {
    return AlterDatabaseSQL(DatabaseName(*this), "REMOVE FILEGROUP " + BracketIdent(name));
}

std::string TMSFileGroup::GetRenameSQL(const std::string& oldName) {
    return AlterDatabaseSQL(DatabaseName(*this),
                            "MODIFY FILEGROUP " + BracketIdent(oldName) + " NAME = " + BracketIdent(Name()));
}

std::string TMSFileGroup::GetAlterSQL(const std::string& oldName) {
    const std::string db = DatabaseName(*this), group = BracketIdent(oldName);
    std::string sql;
    if (HasChangeBit(1)) {
        // The server has no "not default": the default moves when another
        // file group is made the default.
        sql = isDefault_ ? AlterDatabaseSQL(db, "MODIFY FILEGROUP " + group + " DEFAULT")
                         : "-- File group " + group +
                               " stays the default until another file group is made the default.";
    }
    if (HasChangeBit(2))
        sql += (sql.empty() ? "" : "\r\n\r\n") +
               AlterDatabaseSQL(db, "MODIFY FILEGROUP " + group + (isReadOnly_ ? " READONLY" : " READWRITE"));
    return sql;
}

void TMSFileGroup::Assign(const TMetaNamedItem& source) {
    TMSItemWOTran::Assign(source);
    if (auto* s = dynamic_cast<const TMSFileGroup*>(&source)) {
        isReadOnly_ = s->isReadOnly_;
        isDefault_ = s->isDefault_;
    }
}

std::string TMSFileGroups::GetRefreshSQL(const std::string& name, const std::string& /*owner*/) {
    return "SELECT g.groupid AS id, g.groupname AS name, g.status FROM sysfilegroups g" +
           (name.empty() ? std::string(" ORDER BY g.groupid") : " WHERE g.groupname = " + Literal(name)) +
           " OPTION (ROBUST PLAN)";
}

void TMSFileGroups::GetDatabaseFileSpec(std::string& alterText, std::string& onText) const {
    alterText.clear();
    onText.clear();
    TMSDatabase* db = MSDatabase();
    const TMSFiles* files = db ? &db->Files() : nullptr;
    for (int i = 0; i < Count(); ++i) {
        const TMSFileGroup& g = *Items(i);
        const std::string text = files ? files->GetFileSpecsOfGroup(g.Name()) : std::string();
        if (!text.empty())
            onText += (g.Name() == "PRIMARY" ? "PRIMARY\r\n" + text : "FILEGROUP " + BracketIdent(g.Name()) + "\r\n" + text) +
                      ",\r\n";
        else
            alterText += AlterDatabaseSQL(db ? db->Name() : std::string(), "ADD FILEGROUP " + BracketIdent(g.Name())) +
                         "\r\n\r\n";
    }
    if (!onText.empty())
        onText.resize(onText.size() - 3);
    if (!alterText.empty())
        alterText.resize(alterText.size() - 4);
}

std::string TMSFileGroups::GetLogFileSpec() const {
    TMSDatabase* db = MSDatabase();
    return db ? db->Files().GetFileSpecsOfGroup({}) : std::string();
}
