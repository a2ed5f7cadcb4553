#pragma once
// A DBF table as a data set (TDravelDataSet), so the export loop and every
// writer can read one, and table creation from field lines "NAME;T;len;dec".
//
// The data set reads in natural order with deleted records hidden. Text
// comes back as UTF-8 from the code page the table's language-driver byte
// names (a table that names none is taken as it is), and goes back in the
// same code page when a record is edited or inserted.
//
// Editing: Edit locks the record (waiting up to LockTimeoutMs for another
// user to let go of it), Insert and Append start a blank record that Post
// appends at the end, Cancel drops the changes, Delete marks the record
// deleted. Memo changes are held until Post, so a cancelled edit leaves the
// memo file's text of the record as it was.
//
// Filter: a dBase expression (`Filter`, with `FilterOptions`) that the
// table handler compiles and applies when `Filtered` is on, and beside it
// `OnFilterRecord`, asked for each record the expression lets through.
// Index files, ranges, master-detail links and searches attach to the
// handler later (Handler() is the way in).
//
// Events and calculated fields are those of every data set (DataSet.h):
// every move fires the scroll events, editing its Before.../After...
// events, and calculated fields are computed for each record read
// (also each record offered to OnFilterRecord and the record Lookup finds).
// A move whose calculated fields fail shows the record it started from
// again, with its calculated values, before the error reaches the caller.
//
// Searches (Locate, Lookup, ranges, GotoKey) take their values in UTF-8
// and compare them in the table's code page; a value the code page cannot
// hold is refused with an error naming the field, before anything moves.
//
// Threads: a data set, its fields and the table it opened belong to one
// thread at a time; nothing here locks memory. The alias list is
// process-wide and guarded.
//
// Closing writes, as for every dBase table: Close writes the appends the
// table holds back and its header, and reports a failure. The destructor
// closes an open data set the same way but cannot report, so an owner that
// wrote calls Close first.

#include "dbf/dbe_glbl.h"
#include "platform/db/DataSet.h"
#include "platform/sys/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

enum class TdvDBFTypes { Clipper, DBaseIII, DBaseIV, FoxPro2 };

class DVO_dBHandler;
class DVobjIndexTag;
class TdvCodePage;

// The field type of numeric fields of 10 digits or more without decimals.
enum class TdvIntFields { asInteger, asLargeInt, asFloat };

// Bits of `FilterOptions`.
enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

// The kind of record an active buffer holds (information area, byte 4).
enum TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

// A bookmark: the record number as 4 bytes, least significant first.
using TBookmark = std::string;

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

class TDravelDataSet;

// The content of a memo, binary or general field of the current record as a
// stream. Text memos read and write UTF-8, as the field's value does; the
// table's code page is applied when the record is posted. A stream opened
// for writing stores its content as the field's new value when it is freed
// (or closed) while the data set is still editing or inserting. The stream
// must not outlive its data set.
class TDVBlobStream : public TStream {
public:
    TDVBlobStream(TDravelDataSet& dataSet, TField& field, TBlobStreamMode mode);
    ~TDVBlobStream() override;

    // Copies up to `count` bytes from the position; fewer (0 at the end)
    // when the content ends first.
    int64_t Read(void* buffer, int64_t count) override;
    // Replaces everything from the position on with the written bytes.
    int64_t Write(const void* buffer, int64_t count) override;
    // A position before the start is refused with EStreamError.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }

    // Stores a written content in the field now; later calls do nothing.
    void Close();

private:
    TDravelDataSet* dataSet_;
    TField* field_;
    TBlobStreamMode mode_;
    std::string data_;
    int64_t position_ = 0;
    bool modified_ = false;
    bool closed_ = false;
};

// The process-wide alias list: lines "name=folder". It starts with the line
// "Default Directory" and the lines of section [Alias] of "dravel.cfg" in
// the program's configuration folder: beside the program when the file is
// there, else the folder of the user's settings. A missing or unreadable
// file leaves the section empty.
std::vector<std::string> AliasList();
// Where the alias list is read from.
std::string AliasFileName();
// Starts the list again from "Default Directory" and the file's [Alias]
// section.
void LoadAliasList(const std::string& fileName);
// The folder of an alias; false when the name is none.
bool FindAlias(std::string_view name, std::string& folder);

class TDravelDataSet : public TDataSet {
public:
    // Asked with the fields holding the candidate record; accept starts true
    // and false passes the record over.
    using TFilterRecordEvent = std::function<void(TDravelDataSet& dataSet, bool& accept)>;

    // Receives the engine's status reports while the data set is open.
    using TStatusEvent = std::function<void(int code, int64_t value, int64_t total)>;

    static constexpr const char* kDefaultDirectory = "Default Directory";
    static constexpr int kBookmarkSize = 4;
    static constexpr int kInfoAreaSize = 12;

    TDravelDataSet();
    ~TDravelDataSet() override;

    std::string About() const { return "Dravel Version 1.0"; }

    // A folder or an alias of the alias list; "Default Directory" is the
    // program's folder. Setting a name other than that one drops a
    // trailing "/" and adds the name to the alias list as its own folder
    // when it is not there yet; the data set must be closed.
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& name);
    // The folder DatabaseName stands for, with a trailing "/" (empty for
    // none).
    std::string GetDirectory() const;
    // Table file name; ".dbf" is added when the name has no extension.
    std::string TableName;
    // When Table is set, the table and memo are opened at these paths.
    TdvFileNames FileNames;
    TdvIntFields LargeIntegerAs = TdvIntFields::asInteger;
    // Deleted records are passed over unless this is on.
    bool ShowDeleted = false;
    // Opening: without write access; without sharing the file with others.
    bool ReadOnly = false;
    bool Exclusive = false;
    // Flush table and memo after every write.
    bool AutoFlush = false;
    // The key of an encrypted table.
    std::string EncryptionKey;
    TdvLockProtocol LockProtocol = TdvLockProtocol::Default;
    // Written into the header with every change.
    uint32_t UserID = 0;
    // How long Edit and Delete wait for a record another user has locked.
    int LockTimeoutMs = 5000;
    // Translate converts between the ANSI and the OEM code page when on.
    bool TranslateASCII = true;
    TStatusEvent OnStatus;

    // Stored; on an open, filtered data set the new text or options take
    // effect at once and the data set moves to its first record. An
    // expression that does not compile, is not logical or fails on a record
    // leaves no expression filter in effect and the error reaches the caller.
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& text);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterOptions options);
    bool Filtered() const { return filtered_; }
    // On an open data set a change moves to the first record.
    void SetFiltered(bool value);
    // Used while Filtered is on; may be assigned at any time.
    TFilterRecordEvent OnFilterRecord;

    std::string TablePath() const;
    // Records not deleted (all with ShowDeleted) that pass the expression
    // filter, counted exactly; OnFilterRecord is not asked.
    int64_t RecordCount() const override;
    bool IsForwardOnly() const override { return false; }

    // ---- moving
    // The record number in the table of the current row (0 when there is
    // none or a new record is being inserted); setting it goes to that
    // record, also one the data set would pass over.
    int64_t RecNo() const override;
    void SetRecNo(int64_t number);
    // Back one row; at the first row Bof is set and the row kept.
    void Prior();
    // The last row; Eof is set.
    void Last();
    bool IsSequenced() const;

    // ---- index files, tags, ranges, master-detail, searches
    // Index files the data set opens with the table (names separated by ","
    // or ";"; ".ndx" and the data set's folder when missing). Assigned while
    // open, the files are opened at once ("Cannot find file %s").
    const std::string& IndexFiles() const { return indexFiles_; }
    void SetIndexFiles(const std::string& list);
    // The current tag; empty for natural order.
    const std::string& IndexName() const { return indexName_; }
    void SetIndexName(const std::string& name);
    struct TIndexDef {
        std::string Name;
        // The key's fields, ";"-separated, or (IsExpression) the key
        // expression itself.
        std::string Fields;
        bool IsExpression = false;
    };
    const std::vector<TIndexDef>& IndexDefs() const { return indexDefs_; }
    // Tags over all open index files, numbered from 1.
    int TagCount() const;
    std::string TagName(int n) const;
    std::string TagExpression(int n) const;
    // Whether the field is one of the current tag's key fields.
    bool GetIsIndexField(std::string_view field) const;
    // A key range on the current tag (key texts; empty: no bound); goes to
    // the first record in it.
    void SetRange(const std::string& low, const std::string& high);
    void SetRangeEx(const std::string& low, const std::string& high, bool lowInclusive, bool highInclusive,
                    bool highPartial);
    void CancelRange();
    enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
    // Finds the first record whose fields (";"-separated) show the values;
    // startAt 0 searches from the first record, -1 after the current one.
    // Found: the cursor moves there with the scroll events. Not found: the
    // cursor stays. A field that is not there ("Field '%s' not found") or
    // a value count that differs from the field count is refused first.
    bool LocateRecord(const std::string& keyFields, const std::vector<std::string>& keyValues, int64_t startAt,
                      unsigned options);
    bool Locate(const std::string& keyFields, const std::vector<std::string>& keyValues, unsigned options) {
        return LocateRecord(keyFields, keyValues, 0, options);
    }
    // The values of the result fields (";"-separated, calculated fields
    // too), typed as the fields show them, in the first record that shows
    // the key values (exact, case-sensitive); an empty list when none does.
    // The cursor stays where it was, its calculated fields untouched.
    std::vector<TDbValue> Lookup(const std::string& keyFields, const std::vector<std::string>& keyValues,
                                 const std::string& resultFields);
    // Set-key state: the fields show a search key, empty at first and then
    // the one set last; only fields of the current tag may be set ("Field
    // '%s' is not indexed and cannot be modified"). Post keeps the key,
    // Cancel drops the changes; either shows the current record again.
    void SetKey();
    // Goes to the first record whose current tag's key is the key set last
    // (posting a key being set), with the scroll events; false, the cursor
    // staying, when there is none. "No index currently active" without a
    // current tag.
    bool GotoKey();
    // Master-detail: the detail shows the records whose current tag's key
    // equals the master's fields named in MasterFields (";"-separated),
    // none while the master inserts. A link that leads back to this data
    // set raises "Circular datalinks are not allowed".
    TDravelDataSet* MasterSource() const { return master_; }
    void SetMasterSource(TDravelDataSet* master);
    const std::string& MasterFields() const { return masterFields_; }
    void SetMasterFields(const std::string& fields);

    // ---- bookmarks
    TBookmark GetBookmark() const;
    // "Bookmark is invalid for table <name>" when the record is not there.
    void GotoBookmark(const TBookmark& bookmark);
    // Record numbers 1 up to the table's record count.
    bool BookmarkValid(const TBookmark& bookmark) const;
    // -1, 0, 1 by record number; an empty bookmark comes first.
    static int CompareBookmarks(const TBookmark& a, const TBookmark& b);

    // ---- record buffer
    // The table record, then the information area: the record number (4
    // bytes), the bookmark flag (byte 4) and the bookmark (4 bytes from
    // byte 8).
    int RecordBufferSize() const;
    // The active buffer; false when there is none.
    bool GetCurrentRecord(std::string& buffer) const;

    // ---- editing
    bool CanModify() const { return Active() && !ReadOnly; }
    bool Modified() const { return modified_; }
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Clears the deletion mark of the current record (ShowDeleted shows it).
    void Recall();
    bool IsDeleted() const;
    // Stores a value in a field of the record being edited or inserted (or
    // of the search key). Text goes into the table's code page (a character
    // it cannot hold becomes "?") and is cut at a character boundary to the
    // field's width; a number that does not fit raises "numeric value too
    // big in field %s"; null leaves the field blank ("?" for a logical
    // field, no memo). With AutoCalcFields the calculated fields follow; if
    // they fail the field keeps its former value. Calculated fields take
    // their values while OnCalcFields runs.
    using TDataSet::SetFieldValue;
    void SetFieldValue(TField& field, const TDbValue& value) override;
    // Rereads the current record (another user may have changed it) and
    // computes its calculated fields; a record no longer shown sends the
    // data set to its first record.
    void Refresh() override;
    std::unique_ptr<TDVBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

    // Between the ANSI and the OEM code page when TranslateASCII is on,
    // else a copy.
    std::string Translate(std::string_view source, bool toOem) const;

    // The table handler while open (nullptr when closed), for the features
    // that sit on it.
    DVO_dBHandler* Handler() const { return handler_.get(); }

protected:
    void DoOpen() override;
    bool DoFetch() override;
    void DoRewind() override;
    void DoClose() override;
    // Records are read with their calculated fields (ReadRow).
    void RowFetched() override {}
    void CheckBrowseMode() override;

private:
    friend class TDVBlobStream;
    class TableHandler;
    class TMoveGuard;

    // The row a move starts from: its record (0 for none) and its
    // calculated values.
    struct TRowSnapshot {
        int64_t Current = 0;
        std::vector<TDbValue> Calculated;
    };
    TRowSnapshot SaveRow() const;
    // Shows the row again, calculated values as they were.
    void RestoreRow(const TRowSnapshot& row);

    // Reads the handler's record into the data fields and the buffer.
    void ReadRecord();
    // ReadRecord, then the calculated fields.
    void ReadRow();
    void ReadField(int index);
    void SetHandlerFilter();
    void ApplyFilter();
    bool Accepted();
    void CheckActive() const;
    void CheckCanModify() const;
    void CheckEditing(const TField& field) const;
    // Moves the handler back onto the current row when it was moved away.
    void Reposition();
    // Moves the handler (first move given, then on in its direction) to the
    // next record the data set shows and reads it; false at an end.
    bool Step(int64_t firstMove);
    void ShowNoRecord();
    // A new record: blank, numbers left unset blank (null), not 0.
    void BlankNewRecord();
    void LeaveSetKey(bool keep);
    // Post's and Cancel's start: set-key state ends (keeping the key or
    // not); true when a record is being edited or inserted.
    bool EndSetKey(bool keep);
    // The tag's key of a scratch record that `fill` writes into the
    // handler's record buffer (the buffer is restored).
    std::string KeyOfRecord(DVobjIndexTag& tag, const std::function<void(DVO_dBHandler&)>& fill);
    // A search value in the table's bytes; refused, naming `what`, when the
    // table's code page cannot hold it.
    std::string SearchBytes(const std::string& value, const std::string& what) const;
    // The handler's field list and values for a search over data fields.
    void SearchArguments(const std::string& keyFields, const std::vector<std::string>& keyValues,
                         std::string& handlerFields, std::vector<std::string>& values) const;
    // The fields a ";"-separated list names ("Field '%s' not found").
    std::vector<TField*> FieldList(const std::string& names) const;
    void LockCurrent();
    void UnlockCurrent();
    void LeaveEditing();
    void LoadEditBuffer();
    void SaveEditBuffer();
    void StatusReport(int code, int64_t value, int64_t total);
    // listChanged: the list changed while open (each file named once).
    void OpenIndexFiles(bool listChanged = false);
    void RebuildIndexDefs();
    void NotifyDetails();
    void MasterChanged();
    void ApplyMasterRange();
    void MasterDisabled();

    std::unique_ptr<DVO_dBHandler> handler_;
    const TdvCodePage* codePage_ = nullptr;
    std::vector<int> fieldNumbers_;  // descriptor number of each field
    bool atStart_ = true;
    // Rewound: the next fetch reads the first record.
    bool rewound_ = false;
    std::string raw_;
    std::string filter_;
    TFilterOptions filterOptions_ = 0;
    bool filtered_ = false;
    std::string databaseName_;

    // Record number of the current row; 0 for none.
    int64_t current_ = 0;
    // The active buffer: the record as shown, then the information area.
    std::vector<uint8_t> buffer_;
    // The record being edited or inserted, kept apart from the handler's
    // buffer, which moves with every read.
    std::vector<uint8_t> editBuffer_;
    // Memo contents set while editing, in the table's bytes, per field.
    std::vector<std::optional<std::string>> pendingMemos_;
    bool locked_ = false;
    bool modified_ = false;
    // The search key set last (a record), and the row shown while a key is
    // being set.
    std::vector<uint8_t> keyBuffer_;
    TRowSnapshot keyShown_;
    // Where an insert started, for Cancel.
    int64_t insertFrom_ = 0;
    std::string indexFiles_;
    std::string indexName_;
    std::vector<TIndexDef> indexDefs_;
    TDravelDataSet* master_ = nullptr;
    std::string masterFields_;
    std::vector<TDravelDataSet*> details_;
    bool insertBof_ = true;
    bool insertEof_ = true;
};

// One parsed field line.
struct TdvFieldLine {
    std::string name;
    std::string type;
    int length = 0;
    int decimals = 0;
};

// Splits "NAME;T;len;dec"; false when the line is not of that form.
bool SplitFieldLine(const std::string& line, TdvFieldLine& field);

class TCreateDravelDataSet {
public:
    // Replace an existing file without asking.
    bool AutoOverwrite = false;
    std::vector<std::string> CreateFields;
    TdvDBFTypes DBFType = TdvDBFTypes::Clipper;
    std::string DatabaseName;
    std::string TableName;
    // Written into the header: the code page of the table's text.
    uint8_t LanguageDriver = 0;
    // When Table is set: the files are written at these paths, whatever is
    // there already (the caller has decided), and the table name is not used.
    TdvFileNames FileNames;
    // Asked "Table exists.  Do you want to overwrite?" with the path when
    // the file exists and AutoOverwrite is off; true overwrites. Without an
    // answer the existing file is kept.
    std::function<bool(const std::string& question, const std::string& path)> ConfirmOverwrite;

    // The path of the table: DatabaseName joined with TableName.
    std::string TablePath() const;
    // True when the files were written and the new table opened; false when
    // overwriting was declined.
    bool CreateTable();
};

}  // namespace dbf
