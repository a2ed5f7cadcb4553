// Reports of a SQL Server database: rows of the reports table dbo.dbreports
// and the report files of the database's report folder, loaded in one
// ordered list; stored reports write INSERT, UPDATE and DELETE statements.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

#include <filesystem>

using namespace catalogrows;

namespace {

constexpr char kStored = 31;
const char kTable[] = "[dbo].[dbreports]";

std::string Quoted(const std::string& text) { return "'" + QuoteSqlString(text) + "'"; }

TMSDatabase* ConnectedDatabase(TMetaDatabase* database) {
    auto* db = dynamic_cast<TMSDatabase*>(database);
    return db && db->GetConnected() ? db : nullptr;
}

}  // namespace

EMSSQLMetaRefreshFail::EMSSQLMetaRefreshFail(const std::string& objectName, const std::string& databaseName)
    // The text begins with the Cyrillic capital Es, as the program always wrote it.
    : Exception("\xD0\xA1" "an't find object " + objectName + " in the " + databaseName + " database.") {}

// ---- One report ----

void TMSReport::LoadContentFromRow(TDataSet& ds) {
    ReportData.clear();
    if (ds.FieldCount() > 3) {
        const TField& content = ds.Fields(3);
        if (!content.IsNull() && (content.IsBlob() || content.DataType() == ftBytes || content.DataType() == ftVarBytes))
            ReportData = content.AsString();
    }
}

std::string TMSReport::ContentAsHex() const { return ReportData.empty() ? "NULL" : BlobToHexLiteral(ReportData); }

void TMSReport::Refresh() {
    if (ReportKind == kStored) {
        if (TMSDatabase* db = ConnectedDatabase(GetDatabase())) {
            const int rows = db->RunQuery(std::string("SELECT *  FROM [dbo].[dbreports] WHERE repname = ") + Quoted(Name()),
                                          [this](TDataSet& row) { LoadContentFromRow(row); });
            if (rows == 0)
                throw EMSSQLMetaRefreshFail(Name(), db->GetName());
        }
    }
    TMetaReport::Refresh();
}

std::string TMSReport::GetModifySQL() {
    if (ReportKind != kStored)
        return {};
    const TModifyList& log = ModifyList();
    if (log.HasKind(mkDrop))
        return std::string("DELETE FROM ") + kTable + " WHERE repname = " + Quoted(GetOldName().empty() ? Name() : GetOldName()) +
               "\r\nGO";
    if (log.HasKind(mkCreate)) {
        auto* db = GetDatabase();
        const std::string alias = db ? db->Alias() : std::string();
        return std::string("INSERT INTO ") + kTable + " (repalias, repname, source)\r\nVALUES (" + Quoted(alias) + ", " +
               Quoted(Name()) + ", " + ContentAsHex() + ")\r\nGO";
    }
    std::string sql;
    for (int i = 0; i < log.Count(); ++i) {
        const TModifyItem& entry = log.Items(i);
        if (entry.Kind == mkRename) {
            sql += std::string("UPDATE ") + kTable + " SET repname=" + Quoted(Name()) + " where repname=" +
                   Quoted(entry.Text) + ";";
            break;
        }
    }
    if (log.HasKind(mkAlter))
        sql += (sql.empty() ? "" : "\r\n") + std::string("UPDATE ") + kTable + " SET source=" + ContentAsHex() +
               " where repname=" + Quoted(Name()) + ";";
    return sql;
}

void TMSReport::Apply() {
    if (ReportKind == kStored && IsModified())
        if (auto* db = dynamic_cast<TMSDatabase*>(GetDatabase())) {
            const std::string sql = GetModifySQL();
            if (!sql.empty())
                db->ExecScript(sql);
        }
    TMetaReport::Apply();
}

// ---- The list ----

bool TMSReports::HasReportsTable() const {
    TMSDatabase* db = ConnectedDatabase(GetDatabase());
    if (!db)
        return false;
    try {
        db->MSTables().EnsureNamesLoaded();
        if (!db->MSTables().FindItem("dbreports", {}, false))
            return false;
        // The probe runs as a query: without the GO of a script.
        db->RunQuery("SELECT TOP 0 * FROM [dbo].[dbreports]", [](TDataSet&) {});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TMSReports::LoadReportRows(TMSDatabase& db, const std::string& sql, bool namesOnly) {
    TDbConnection& connection = db.Connection();
    const bool ownTransaction = !connection.InTransaction();
    if (ownTransaction)
        connection.StartTransaction();
    int position = 0;
    try {
        db.RunQuery(sql, [&](TDataSet& row) {
            if (row.FieldCount() < 3)
                return;
            const std::string name = TrimRightBlanks(row.Fields(2).AsString());
            // Rows come in name order: the report of a row is at the current
            // position or later (reports before it are this load's).
            int found = -1;
            for (int i = position; i < Count(); ++i)
                if (Items(i)->ReportKind == kStored && Items(i)->Name() == name) {
                    found = i;
                    break;
                }
            TMSReport* report;
            if (found == position) {
                report = Items(position);
            } else {
                report = static_cast<TMSReport*>(Insert(position));
                if (found >= 0) {
                    ++found;  // moved down by the insert
                    report->Assign(*Items(found));
                    DeleteItem(found, false);
                } else {
                    report->SetItemName(name);
                }
            }
            report->ReportKind = kStored;
            if (!namesOnly || (db.Cached && !report->WasRefreshed())) {
                report->SetItemName(name);
                report->LoadContentFromRow(row);
            }
            ++position;
        });
    } catch (...) {
        if (ownTransaction)
            connection.Commit();
        throw;
    }
    if (ownTransaction)
        connection.Commit();
    for (int i = Count() - 1; i >= position; --i)
        if (Items(i)->ReportKind == kStored)
            DeleteItem(i, false);
}

void TMSReports::LoadReports(bool namesOnly) {
    TMSDatabase* db = ConnectedDatabase(GetDatabase());
    if (!db)
        return;
    if (HasReportsTable()) {
        try {
            LoadReportRows(*db, "SELECT *  FROM [dbo].[dbreports] ORDER BY repname", namesOnly);
        } catch (const std::exception&) {
            // A failing reports table leaves the stored reports out; the files still load.
        }
    }
    int p = 0;
    while (p < Count() && Items(p)->ReportKind == kStored)
        ++p;
    std::error_code ec;
    const std::filesystem::path dir = db->ReportDir;
    std::vector<std::filesystem::path> files;
    if (!db->ReportDir.empty() && std::filesystem::is_directory(dir, ec))
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        // The report file of a name is "<name>.frf" or "<name>.frp"; on a
        // file system that tells case apart, a ".FRF" is not that file.
        const std::string ext = file.extension().string();
        if (ext != ".frp" && ext != ".frf")
            continue;
        const char kind = ext == ".frp" ? '!' : ' ';
        const std::string name = file.stem().string();
        // Reports before p are stored ones or files placed already.
        int found = -1;
        for (int i = p; i < Count(); ++i)
            if (Items(i)->ReportKind == kind && Items(i)->Name() == name) {
                found = i;
                break;
            }
        TMSReport* report;
        if (found < 0) {
            // A new report: one left at p may belong to a later file, and
            // a names-only load must not give it this file's name.
            report = static_cast<TMSReport*>(Insert(p));
            report->SetItemName(name);
            report->ReportKind = kind;
        } else if (found != p) {
            report = static_cast<TMSReport*>(Insert(p));
            ++found;  // moved down by the insert
            report->Assign(*Items(found));
            DeleteItem(found, false);
        } else {
            report = Items(p);
        }
        if (!namesOnly || (db->Cached && !report->WasRefreshed()))
            report->RefreshSelf();
        ++p;
    }
    // Whatever is left after the listed files is gone from the table and
    // from the folder.
    for (int i = Count() - 1; i >= p; --i)
        DeleteItem(i, false);
    ClearChanges(false);
}
