#pragma once
// A Jet 4 (Access 2000-2003) database file of our own making: create a file,
// list its user tables, drop a table, create a table and stream rows into it.
//
// Safety: no change writes over a page the current catalog points to (new
// pages are appended or taken from pages an earlier version left free); the
// catalog is switched to a new version by rewriting its single definition
// page last, after everything it points to is on disk. A run that fails or is
// abandoned before TJetInserter::Commit leaves the file as it was; so does a
// commit that fails: a switch that cannot be synced is undone.
//
// Integer rule: values are never wrapped. SetInteger stores a 64-bit value
// only where the column holds it exactly (Byte, Integer and Long within
// their ranges, Currency up to +-922,337,203,685,477, Double up to 2^53 in
// magnitude, Decimal within its precision, Text as its decimal digits);
// anything else raises EJetError naming the column and the value. A column
// that must hold every 64-bit integer is decimal(19,0).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jet/JetFormat.h"
#include "platform/jet/JetTypes.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/File.h"

namespace jet {

class TJetInserter;

class TJetDatabase {
public:
    // A new, empty database; fails when the file exists.
    static std::unique_ptr<TJetDatabase> Create(const std::string& path);
    // A new, empty database in an existing empty file: a work file that
    // gets its real name when it is complete (messages use that name).
    static std::unique_ptr<TJetDatabase> CreateInWorkFile(const std::string& path);
    // An existing database. Tables can be added and dropped only in files
    // whose catalog carries no indexes (files this layer wrote); others open
    // read-only and refuse changes with a clear message.
    // With `sameAs`, only that file (TFileOptions::SameFileAs).
    static std::unique_ptr<TJetDatabase> Open(const std::string& path, const TFileId* sameAs = nullptr);
    // Opens the file when it exists, else creates it.
    static std::unique_ptr<TJetDatabase> OpenOrCreate(const std::string& path);

    ~TJetDatabase();
    TJetDatabase(const TJetDatabase&) = delete;
    TJetDatabase& operator=(const TJetDatabase&) = delete;

    const std::string& Path() const { return path_; }
    // Names of the user tables (system tables left out), in catalog order.
    std::vector<std::string> UserTableNames() const;
    // Compared without case, as Access compares names.
    bool HasTable(std::string_view name) const;
    // The columns of a user table; throws when there is none of that name.
    std::vector<TJetColumnDef> TableColumns(std::string_view name) const;

    // Removes the table; throws when there is none of that name.
    void DropTable(std::string_view name);
    // Throws what DropTable would throw, without dropping anything.
    void CheckCanDrop(std::string_view name) const;

    // Starts a new table. It becomes part of the database when the inserter
    // commits; until then the catalog is unchanged. Throws when the name is
    // taken, a name is too long or holds characters Jet refuses, column
    // names repeat, or the row could never fit a page.
    // With `replaces`, a user table of that name may exist: it stays as it
    // is until the inserter commits, and that one catalog switch both drops
    // it and adds the new table, so a table that is never finished costs
    // the old one nothing.
    std::unique_ptr<TJetInserter> CreateTable(const std::string& name,
                                              const std::vector<TJetColumnDef>& columns,
                                              bool replaces = false);

    // Ends the use of the file; an inserter still open is abandoned.
    void Close();

private:
    friend class TJetInserter;

    // One row of MSysObjects: the fields this layer reads, and the row as
    // stored, so rows of other objects are carried over unchanged.
    struct TCatalogRow {
        int32_t Id = 0;
        int32_t ParentId = 0;
        std::string Name;
        int Type = 0;
        uint32_t Flags = 0;
        std::string Raw;
    };

    explicit TJetDatabase(std::string path);
    // Inside an existing empty work file, or under a temporary name linked
    // into place when complete.
    void CreateFile(bool inWorkFile);
    // path_ as messages give it (FileNameForMessages).
    std::string Shown() const;
    void Load();

    TPage ReadPage(uint32_t page) const;
    void WritePage(uint32_t page, const uint8_t* data);
    void WritePage(uint32_t page, const TPage& data) { WritePage(page, data.data()); }
    // A free page of an earlier version when there is one, else a new page
    // at the end of the file.
    uint32_t AllocatePage();
    void Release(const std::vector<uint32_t>& pages, bool zero);
    void Sync();
    void CheckWritable() const;
    const TCatalogRow* FindTable(std::string_view name) const;
    // The pages a user table owns: `definition` (definition and usage map
    // pages, cleared when freed) and `data`.
    void TablePages(const TCatalogRow& row, std::vector<uint32_t>& definition,
                    std::vector<uint32_t>& data) const;

    // Writes a new catalog that holds `rows` and switches the database to
    // it; then `toClear` (definition and map pages) and `toFree` (data pages)
    // of dropped tables become free.
    void CommitCatalog(std::vector<TCatalogRow> rows, const std::vector<uint32_t>& toClear,
                       const std::vector<uint32_t>& toFree);
    // Writes the catalog's new definition page and syncs it; when that
    // fails, the earlier page is written back, so the file keeps its earlier
    // catalog. Throws in both cases; only when the undo fails too may the
    // file hold the new catalog (switches_ then counts it).
    void SwitchCatalog(const TPage& definition);
    void WriteGlobalUsageMap();
    void Rollback(uint32_t pageCount);

    std::string path_;
    TFile file_;
    // Why no table can be added: the file is read-only, or Access made it
    // (its catalog has indexes, which this layer does not keep), or its
    // page usage map has a form this layer does not write.
    enum class TReadOnly { No, File, MadeByAccess, UsageMap };
    TReadOnly readOnly_ = TReadOnly::No;
    uint32_t pageCount_ = 0;
    uint32_t committedPages_ = 0;  // pages a committed catalog may point to
    uint64_t switches_ = 0;        // catalog switches that may stand
    std::vector<uint8_t> used_;  // one flag per page: in use
    std::vector<uint32_t> free_;    // reusable pages, highest first
    std::vector<uint32_t> reused_;  // free pages taken since the last commit
    std::vector<uint32_t> catalogMapPages_;
    std::vector<TCatalogRow> catalog_;
    std::vector<uint32_t> catalogPages_;
    std::vector<uint32_t> globalMapPages_;
    TTableLayout catalogLayout_;
    TJetInserter* active_ = nullptr;
};

// Rows of one new table, one at a time: set the values of the row (columns
// not set are Null), then Post. Values go to data pages as they arrive;
// memory does not grow with the row count.
class TJetInserter {
public:
    ~TJetInserter();
    TJetInserter(const TJetInserter&) = delete;
    TJetInserter& operator=(const TJetInserter&) = delete;

    const std::string& TableName() const { return name_; }
    int ColumnCount() const { return int(layout_.Columns.size()); }
    const TJetColumnDef& Column(int index) const { return layout_.Columns[index].Def; }

    // Null; a Boolean column stores No, as Jet keeps no Null for yes/no.
    void SetNull(int column);
    void SetBoolean(int column, bool value);
    void SetInteger(int column, int64_t value);
    void SetFloat(int column, double value);
    // A currency amount in ten-thousandths (12.34 is 123400).
    void SetCurrency(int column, int64_t tenThousandths);
    void SetDateTime(int column, TDateTime value);
    // UTF-8 text; into Text and Memo as it is; into the number columns as
    // [-]digits[.digits] (exact: whole numbers for Byte, Integer and Long, at
    // most four places for Currency; Decimal rounds extra places half away
    // from zero; Single and Double take the nearest value); into Guid as
    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
    void SetText(int column, std::string_view utf8);
    // [-]digits[.digits] into a Decimal column, as SetText, or a double as
    // its shortest digits; false when places past the column's scale were
    // rounded away, so the caller can say so.
    bool SetDecimal(int column, std::string_view text);
    bool SetDecimal(int column, double value);
    void SetBytes(int column, std::string_view bytes);

    // Writes the row and clears the values for the next one.
    void Post();
    int64_t RowCount() const { return rows_; }

    // Adds the table to the catalog (in place of the table it replaces, in
    // the same catalog switch). Without it, or when it fails, the table is
    // dropped again when the inserter goes and the file returns to its
    // former length; only a failure whose message says the database may
    // hold the change leaves the table's pages in the file.
    void Commit();

private:
    friend class TJetDatabase;
    TJetInserter(TJetDatabase& db, std::string name, std::vector<TJetColumnDef> columns,
                 uint32_t startPageCount, bool replaces);

    TCellBytes& Cell(int column);
    [[noreturn]] void Refuse(int column, const std::string& what) const;
    // A text EncodeText cannot store (the cell is left Null).
    [[noreturn]] void RefuseText(int column, std::string_view utf8);
    void WriteRow();
    void ClearRow();
    void StoreLongValue(TCellBytes& cell);
    uint32_t WriteLongValueRow(const uint8_t* data, size_t length);
    void FlushDataPage();
    void Abandon();

    TJetDatabase* db_;
    std::string name_;
    TTableLayout layout_;
    uint32_t startPageCount_;
    uint32_t tdefPage_ = 0;
    int tdefPageCount_ = 1;
    std::vector<uint32_t> tdefMore_;
    std::vector<TCellBytes> cells_;
    std::vector<int> longValues_;  // columns of the row's memos and OLE values
    std::string row_;
    std::string scratch_;
    TDataPageBuilder dataPage_;
    uint32_t dataPageNumber_ = 0;
    bool dataPageOpen_ = false;
    TDataPageBuilder lvalPage_;
    uint32_t lvalPageNumber_ = 0;
    bool lvalPageOpen_ = false;
    std::vector<uint32_t> dataPages_;
    int64_t rows_ = 0;
    uint32_t nextCounter_ = 1;
    bool replaces_ = false;  // drop a table of the same name at Commit
    bool done_ = false;
};

}  // namespace jet
