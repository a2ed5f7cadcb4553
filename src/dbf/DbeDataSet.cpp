/*
 * Presents one dBase-family table as a data set. DoOpen builds a handler over the file and derives
 * typed fields from its descriptors; a move positions the handler, then ReadRecord copies the
 * record into buffer_ and the field values. Edits are staged in editBuffer_ and pendingMemos_
 * until Post writes them. The handler has a single position and record buffer shared by moves,
 * edits, searches and key building, so code that borrows them must put them back. Also here are
 * the process-wide alias list behind a mutex, a blob stream over memo fields, and a table creator
 * that reopens what it built.
 */
#include "dbf/DbeDataSet.h"

#include "dbf/dbe_codepage.h"
#include "dbf/dbe_dbf.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_sql.h"
#include "dbf/dbe_tool.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace dbf {

namespace {

// Accepts the text only when all of it is a number: "40" passes, while "", " 40" and "40x" fail.
// For "40x" the value has already been set to 40 when false comes back, so callers must go by the
// result and not by the value.
bool ReadInt(std::string_view text, int& value) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// True for anything stat can reach, a folder included. A path that cannot be examined counts as
// absent.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Fixes the byte order whatever the machine: 258 is stored as 2, 1, 0, 0. GetLE32 is the inverse,
// and the record numbers inside bookmarks depend on the two agreeing.
void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of 128 or
// more would be shifted into the sign bit.
uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The decimal text of a packed decimal rounded half away from zero to
// `places` places: "12.50", "-3", never through a double.
std::string DecimalText(const TBcd& bcd, int places) {
    // The sign comes off first, so the rounding below works on the magnitude and a half moves away
    // from zero on both sides. The number of places must not be negative, because it is cast to an
    // unsigned size.
    std::string text = BcdToStr(bcd);
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    size_t point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // The first dropped digit alone decides: at 2 places 2.345 rounds up on its 5, while 2.3449
    // stays at 2.34 because its third digit is 4.
    bool roundUp = static_cast<int>(fraction.size()) > places && fraction[static_cast<size_t>(places)] >= '5';
    // The resize does both jobs: it cuts "345" to "34" and pads "5" to "50". It has to follow the
    // test above, which needs the digit that is cut here.
    fraction.resize(static_cast<size_t>(places), '0');
    std::string digits = whole + fraction;
    // Adds one in the last kept place and carries through nines. For 12.995 at 2 places the digits
    // "1299" become "1300", which is split again into "13.00".
    if (roundUp) {
        size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            ++digits[i];
            break;
        }
        // The carry ran off the front, so the number grows by a digit: 9.96 at 1 place goes from
        // "99" to "00" and then to "100", giving "10.0". A fraction with no whole digits, ".5" at
        // 0 places, also lands here and gives "1".
        if (digits.find_first_not_of('0') == std::string::npos || (i == 0 && digits[0] == '0')) digits.insert(0, "1");
    }
    std::string out = digits.substr(0, digits.size() - static_cast<size_t>(places));
    // Surplus leading zeros go, but a whole part of zeros alone, or an empty one, still leaves one
    // "0" before the point.
    size_t lead = out.find_first_not_of('0');
    out = lead == std::string::npos ? "0" : out.substr(lead);
    if (places > 0) out += "." + digits.substr(digits.size() - static_cast<size_t>(places));
    // The minus returns only when a digit other than zero is left, so -0.004 at 2 places gives
    // "0.00" and not "-0.00".
    if (negative && digits.find_first_not_of('0') != std::string::npos) out.insert(0, "-");
    return out;
}

// ------------------------------------------------------------ alias list

struct AliasState {
    // Guards the two members below. The helpers that take an AliasState expect their caller to
    // hold it, and it is not recursive, so FindAlias, AliasList and LoadAliasList must not be
    // called while it is held.
    std::mutex mutex;
    // The default directory comes first, then the lines of the file, then folders that
    // SetDatabaseName added. A search takes the first match, so of two lines with one name the
    // earlier wins.
    std::vector<std::string> lines;
    // Makes the file load on first use. It is set even when the file could not be read, so a
    // missing file is not tried again until LoadAliasList is called.
    bool loaded = false;
};

// A function-local static is built on the first call, and the language makes that safe between
// threads, so there is no start-up order to respect.
AliasState& Aliases() {
    static AliasState state;
    return state;
}

// The name=folder lines of section [Alias]; nothing when the file cannot be
// read.
std::vector<std::string> ReadAliasSection(const std::string& fileName) {
    std::vector<std::string> out;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return out;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        const std::string text = Trim(line);
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            // For "[Alias]" the bracket is at 6 and the five characters after the first are the
            // name. A header without a closing bracket ends the section instead of letting its
            // lines count as aliases.
            size_t close = text.find(']');
            inSection = close != std::string::npos && Utf8SameText(Trim(text.substr(1, close - 1)), "Alias");
            continue;
        }
        if (!inSection) continue;
        // The first "=" splits the line, so a folder may contain one: "data = /srv/a=b" becomes
        // "data=/srv/a=b". Lines without "=" or without a name are skipped, but an empty folder is
        // kept.
        size_t eq = text.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = Trim(text.substr(0, eq));
        if (name.empty()) continue;
        out.push_back(name + "=" + Trim(text.substr(eq + 1)));
    }
    return out;
}

// Replaces the whole list, so folders that SetDatabaseName had added are dropped by a reload. The
// caller holds the mutex.
void LoadLocked(AliasState& state, const std::string& fileName) {
    state.lines.assign(1, TDravelDataSet::kDefaultDirectory);
    std::vector<std::string> section = ReadAliasSection(fileName);
    state.lines.insert(state.lines.end(), section.begin(), section.end());
    state.loaded = true;
}

void EnsureLoaded(AliasState& state) {
    if (!state.loaded) LoadLocked(state, AliasFileName());
}

// Index of the line of an alias, -1 when absent.
int FindAliasLine(const AliasState& state, std::string_view name) {
    for (size_t i = 0; i < state.lines.size(); ++i) {
        std::string_view line = state.lines[i];
        // Without an "=" the find gives npos and substr takes the whole line, so an entry that is
        // only a name can still be found.
        std::string_view lineName = line.substr(0, line.find('='));
        if (Utf8SameText(lineName, name)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// A file beside the program wins over the one in the user's folder. The second path is returned
// without checking that it exists, since ReadAliasSection treats an unreadable file as an empty
// one.
std::string AliasFileName() {
    const std::string beside = GetApplicationFolder() + "dravel.cfg";
    if (FileExists(beside)) return beside;
    std::string folder = GetAppConsts() ? GetAppConsts()->GetAppDataFolder() : GetConfigFolder() + "Velmora/Tarnwick";
    return IncludeTrailingPathDelimiter(folder) + "dravel.cfg";
}

void LoadAliasList(const std::string& fileName) {
    AliasState& state = Aliases();
    std::lock_guard<std::mutex> guard(state.mutex);
    LoadLocked(state, fileName);
}

// Returns a copy made while the lock is held, so the caller can walk it while another thread adds
// aliases.
std::vector<std::string> AliasList() {
    AliasState& state = Aliases();
    std::lock_guard<std::mutex> guard(state.mutex);
    EnsureLoaded(state);
    return state.lines;
}

// Leaves folder untouched when the name is unknown. An entry without "=" is found and gives an
// empty folder, so the result and not the folder tells whether the alias exists.
bool FindAlias(std::string_view name, std::string& folder) {
    AliasState& state = Aliases();
    std::lock_guard<std::mutex> guard(state.mutex);
    EnsureLoaded(state);
    int at = FindAliasLine(state, name);
    if (at < 0) return false;
    const std::string& line = state.lines[static_cast<size_t>(at)];
    size_t eq = line.find('=');
    folder = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    return true;
}

// ---------------------------------------------------------------- handler

// The handler as the data set drives it: status reports go to OnStatus.
class TDravelDataSet::TableHandler : public DVO_dBHandler {
public:
    TableHandler(TDravelDataSet& owner, const std::string& fileName, const std::string& key, bool readWrite,
                 bool shared, const TdvFileNames* names)
        : DVO_dBHandler(fileName, key, readWrite, shared, names), owner_(owner) {}

    // Takes effect once the base constructor has finished; a report raised while that constructor
    // runs goes to the base's own version, because the derived part does not exist yet.
    void StatusHook(int code, int64_t value, int64_t total) override { owner_.StatusReport(code, value, total); }

private:
    TDravelDataSet& owner_;
};

// ---------------------------------------------------------------- data set

TDravelDataSet::TDravelDataSet() = default;

// Nothing may be thrown out of a destructor, so a failure to close is swallowed here; callers who
// need to hear of it must close the data set themselves. The links to master and details are then
// cut in both directions, so that neither side keeps a pointer to this object.
TDravelDataSet::~TDravelDataSet() {
    try {
        CloseQuietly();
    } catch (const std::exception&) {
    }
    if (master_) {
        auto& list = master_->details_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    for (TDravelDataSet* detail : details_) detail->master_ = nullptr;
}

void TDravelDataSet::SetDatabaseName(const std::string& name) {
    if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
    if (Utf8SameText(name, kDefaultDirectory)) {
        databaseName_ = name;
        return;
    }
    std::string folder = name;
    // Drops one trailing delimiter, so "/data/" and "/data" are the same name to the alias list.
    // The root "/" is kept, as it would otherwise become an empty name.
    if (!folder.empty() && folder.back() == kPathDelimiter && folder.size() > 1) folder.pop_back();
    databaseName_ = folder;
    if (folder.empty()) return;
    AliasState& state = Aliases();
    std::lock_guard<std::mutex> guard(state.mutex);
    EnsureLoaded(state);
    // A folder the list does not know becomes an alias of itself, "/data=/data", so AliasList
    // offers it and GetDirectory resolves it like any other name.
    if (FindAliasLine(state, folder) < 0) state.lines.push_back(folder + "=" + folder);
}

// Resolves the database name to a folder ending in a delimiter. An empty name gives an empty
// string, so TablePath then uses TableName as it stands.
std::string TDravelDataSet::GetDirectory() const {
    std::string folder;
    if (databaseName_.empty()) return folder;
    if (Utf8SameText(databaseName_, kDefaultDirectory)) {
        folder = GetApplicationFolder();
    } else if (!FindAlias(databaseName_, folder)) {
        // Reached when the name is no longer in the list, for instance after LoadAliasList
        // replaced it; the name is then taken as the folder.
        folder = databaseName_;
    }
    if (!folder.empty() && folder.back() != kPathDelimiter) folder += kPathDelimiter;
    return folder;
}

// An explicit file name is used as it is, with neither folder nor extension added; only TableName
// goes through both.
std::string TDravelDataSet::TablePath() const {
    if (!FileNames.Table.empty()) return FileNames.Table;
    return DefaultExtension(GetDirectory() + TableName, kTableExtension);
}

int64_t TDravelDataSet::RecordCount() const {
    if (!handler_) return 0;
    return handler_->CountRecords(true);
}

void TDravelDataSet::StatusReport(int code, int64_t value, int64_t total) {
    if (OnStatus) OnStatus(code, value, total);
}

void TDravelDataSet::SetFilter(const std::string& text) {
    filter_ = text;
    if (Active() && filtered_) ApplyFilter();
}

void TDravelDataSet::SetFilterOptions(TFilterOptions options) {
    filterOptions_ = options;
    if (Active() && filtered_) ApplyFilter();
}

// An edit in progress is posted before the flag changes, so a Post that throws leaves the
// filtering as it was. On a closed data set only the flag is kept, and DoOpen applies the filter.
void TDravelDataSet::SetFiltered(bool value) {
    if (value == filtered_) return;
    if (Active()) CheckBrowseMode();
    filtered_ = value;
    if (!Active()) return;
    handler_->SetFilterActive(value);
    if (value) ApplyFilter();
    else Restart();
}

// The set is always built: the handler drops it on every call and builds it
// again on its own only for a changed text or option, so re-applying the
// same filter (Filtered off and on again) would otherwise leave none.
// The expression is compared with the table's bytes, so its literals (and
// any non-ASCII field name) go over in the table's code page.
void TDravelDataSet::SetHandlerFilter() {
    std::string text;
    if (codePage_)
        codePage_->Encode(filter_, filter_.size(), text);
    else
        text = filter_;
    handler_->SetFilterActive(true);
    // foNoPartialCompare is a negative option and the handler's argument a positive one, so the
    // test is inverted: partial comparison is on unless the option is set.
    handler_->SetFilter(text, (filterOptions_ & foCaseInsensitive) != 0, true,
                        (filterOptions_ & foNoPartialCompare) == 0);
}

void TDravelDataSet::ApplyFilter() {
    CheckBrowseMode();
    try {
        SetHandlerFilter();
    } catch (...) {
        // The rows shown are those without the expression filter.
        Restart();
        throw;
    }
    Restart();
}

// Runs the user's row filter on the row already shown in the fields, so ReadRow must come first.
// It comes on top of the expression filter, which the handler applies during its own moves.
bool TDravelDataSet::Accepted() {
    if (!filtered_ || !OnFilterRecord) return true;
    struct FilterState {
        TDravelDataSet& ds;
        // The filter state is entered and left through an object, so an event that throws does not
        // leave the data set in that state.
        explicit FilterState(TDravelDataSet& d) : ds(d) { ds.SetFilterState(true); }
        ~FilterState() { ds.SetFilterState(false); }
    } state(*this);
    // An event that never touches its argument accepts the row.
    bool accept = true;
    OnFilterRecord(*this, accept);
    return accept;
}

void TDravelDataSet::DoOpen() {
    if (TableName.empty() && FileNames.Table.empty()) throw EDatabaseError("Table name missing");
    const std::string path = TablePath();
    if (!FileExists(path)) throw EDatabaseError("Cannot find file " + path);
    ClearFields();
    handler_ = std::make_unique<TableHandler>(*this, path, EncryptionKey, !ReadOnly, !Exclusive,
                                              FileNames.Table.empty() ? nullptr : &FileNames);
    // A failure in this block drops the handler again, so a data set that did not open holds no
    // file.
    try {
        handler_->SetShowDeleted(ShowDeleted);
        handler_->SetAutoFlush(AutoFlush);
        handler_->SetLockProtocol(LockProtocol);
        handler_->SetUserID(UserID);
        int codePage = CodePageOfLanguageDriver(handler_->LanguageDriver());
        // A language driver that names no known code page leaves the pointer null, and text then
        // passes in both directions as the table's plain bytes. It must be set before the filter
        // goes over, because SetHandlerFilter encodes with it.
        codePage_ = codePage != 0 ? &TdvCodePage::Get(codePage) : nullptr;
        if (filtered_) SetHandlerFilter();
    } catch (...) {
        handler_.reset();
        codePage_ = nullptr;
        throw;
    }
    // Maps a field's index to the handler's number, which starts at 1. The two drift apart where a
    // column type gets no field: with C, an unknown type and N, the list is {1, 3} and the field
    // at index 1 is column 3.
    fieldNumbers_.clear();
    for (int no = 1; no <= handler_->FieldCount(); ++no) {
        const DVFieldDesc& f = handler_->Field(no);
        TColumnInfo info;
        info.Name = codePage_ ? codePage_->Decode(f.name) : f.name;
        switch (f.type) {
        case 'C': info.DataType = ftString; info.Size = f.length; break;
        case 'D': info.DataType = ftDate; break;
        case 'F':
        case 'N':
            // The type follows the widest value the digits allow: 4 digits reach 9999 and fit 16
            // bits, 9 digits reach 999999999 and fit 32. Ten digits can exceed 32 bits, so from
            // there LargeIntegerAs decides.
            if (f.decimals > 0) info.DataType = ftFloat;
            else if (f.length < 5) info.DataType = ftSmallint;
            else if (f.length < 10) info.DataType = ftInteger;
            else if (LargeIntegerAs == TdvIntFields::asLargeInt) info.DataType = ftLargeint;
            else if (LargeIntegerAs == TdvIntFields::asFloat) info.DataType = ftFloat;
            else info.DataType = ftInteger;
            break;
        case 'I': info.DataType = ftInteger; break;
        case 'L': info.DataType = ftBoolean; break;
        case 'M': info.DataType = ftMemo; break;
        case 'B': case 'G': info.DataType = ftBlob; break;
        case 'T': info.DataType = ftDateTime; break;
        case 'Y': info.DataType = ftCurrency; break;
        default: continue;  // no field for other types
        }
        AddField(info);
        fieldNumbers_.push_back(no);
    }
    // The record's bytes are followed by an info area: the record number in its first four bytes,
    // a flag at offset 4 and the bookmark at offset 8. Bookmarks and RecordBufferSize count on
    // this layout.
    buffer_.assign(static_cast<size_t>(handler_->RecordLength()) + kInfoAreaSize, 0);
    editBuffer_.clear();
    // One slot per data field. No value means the memo is unchanged and is read from the file; an
    // empty string means it was cleared.
    pendingMemos_.assign(fieldNumbers_.size(), std::nullopt);
    keyBuffer_.clear();
    current_ = 0;
    locked_ = modified_ = false;
    // Makes the next DoFetch read the first record instead of stepping on from the current one.
    atStart_ = true;
    rewound_ = false;
    // The handler, fields and buffers exist by now, so a failure with an index or the master's
    // range is undone by DoClose as a whole.
    try {
        OpenIndexFiles();
        if (!indexName_.empty()) handler_->SelectTag(indexName_, false);
        // The first row follows the master's range.
        if (master_ && master_->Active()) ApplyMasterRange();
    } catch (...) {
        DoClose();
        throw;
    }
}

void TDravelDataSet::DoRewind() {
    CheckBrowseMode();
    // The next fetch reads the first record; until it succeeds the row
    // shown stays.
    rewound_ = true;
}

// Staged changes are dropped here, not posted. A failing unlock is ignored so that the rest of the
// close still happens.
void TDravelDataSet::DoClose() {
    if (locked_) {
        try {
            UnlockCurrent();
        } catch (const std::exception&) {
        }
    }
    pendingMemos_.clear();
    editBuffer_.clear();
    buffer_.clear();
    current_ = 0;
    locked_ = modified_ = false;
    // The handler moves to a local variable, so the data set already counts as closed when the
    // details are told and when FlushAppends throws; the handler is destroyed on the way out in
    // either case.
    std::unique_ptr<DVO_dBHandler> handler = std::move(handler_);
    codePage_ = nullptr;
    indexDefs_.clear();
    for (TDravelDataSet* detail : details_) detail->MasterDisabled();
    // Appends an unshared table holds back and its header are written here,
    // where a failure can still be reported.
    if (handler && handler->IsReadWrite()) handler->FlushAppends();
}

// ------------------------------------------------------------ moving

void TDravelDataSet::CheckActive() const {
    if (!Active()) RaiseNotActive();
}

// Ends whatever is in progress before a move: an edit or insert is written, and a search key is
// kept, since Post does both. When Post throws, the caller's move does not start.
void TDravelDataSet::CheckBrowseMode() {
    const TDataSetState state = State();
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert || state == TDataSetState::dsSetKey) Post();
}

// Shows the row a move started from again when the move fails (a filter or
// calculated-fields handler that throws), so the data set stays where it
// was.
class TDravelDataSet::TMoveGuard {
public:
    explicit TMoveGuard(TDravelDataSet& ds) : ds_(ds), row_(ds.SaveRow()), atStart_(ds.atStart_) {}
    ~TMoveGuard() {
        // Compares with the count taken at construction, so the row is restored only when an
        // exception thrown since then is leaving the scope, even if the guard was itself created
        // during another unwinding.
        if (std::uncaught_exceptions() <= exceptions_) return;
        ds_.atStart_ = atStart_;
        // A second exception leaving a destructor during unwinding would end the program, so a
        // failing restore is swallowed.
        try {
            ds_.RestoreRow(row_);
        } catch (const std::exception&) {
        }
    }
    TMoveGuard(const TMoveGuard&) = delete;
    TMoveGuard& operator=(const TMoveGuard&) = delete;
    const TRowSnapshot& Row() const { return row_; }

private:
    TDravelDataSet& ds_;
    TRowSnapshot row_;
    bool atStart_;
    int exceptions_ = std::uncaught_exceptions();
};

// Keeps only the record number and the calculated values. Data fields can be read again from the
// table, but calculated ones come from an event that may be the very thing that failed.
TDravelDataSet::TRowSnapshot TDravelDataSet::SaveRow() const {
    TRowSnapshot row;
    row.Current = current_;
    for (int i = DataFieldCount(); i < FieldCount(); ++i) row.Calculated.push_back(Fields(i).Buffer());
    return row;
}

// Uses ReadRecord and the saved values, not ReadRow, so going back never runs the
// calculated-fields event. A Current of 0 stands for no record.
void TDravelDataSet::RestoreRow(const TRowSnapshot& row) {
    if (row.Current > 0) {
        handler_->GoTo(row.Current);
        ReadRecord();
    } else {
        ShowNoRecord();
    }
    for (size_t i = 0; i < row.Calculated.size(); ++i)
        Fields(DataFieldCount() + static_cast<int>(i)).Buffer() = row.Calculated[i];
}

// Searches and rejected moves can leave the handler on another record. A relative move must start
// from the record shown, so the handler goes back first; with no current record nothing happens.
void TDravelDataSet::Reposition() {
    if (current_ > 0 && handler_->RecNo() != current_) handler_->GoTo(current_);
}

// Moves until a row passes the row filter, going on in the direction of the first move: kGoFirst
// continues with kGoNext, kGoLast with kGoPrevious. On false the fields may still show the last
// rejected row, so the caller has to call RestoreRow or ShowNoRecord, or step again.
bool TDravelDataSet::Step(int64_t firstMove) {
    const bool forward = firstMove == kGoFirst || firstMove == kGoNext;
    int64_t move = firstMove;
    for (;;) {
        handler_->GoTo(move);
        if (handler_->Eof() || handler_->Bof()) return false;
        ReadRow();
        if (Accepted()) return true;
        move = forward ? kGoNext : kGoPrevious;
    }
}

bool TDravelDataSet::DoFetch() {
    CheckBrowseMode();
    TMoveGuard guard(*this);
    const bool fromStart = atStart_ || rewound_;
    // Both flags are cleared before the move. The guard above has already saved atStart_, and puts
    // it back if the move throws.
    atStart_ = rewound_ = false;
    bool found;
    if (fromStart) {
        found = Step(kGoFirst);
    } else {
        Reposition();
        found = Step(kGoNext);
    }
    // Finding nothing from the start means there is no row to show. Finding nothing further on
    // means the end was passed, and the last row is shown again.
    if (!found && fromStart) ShowNoRecord();
    else if (!found) RestoreRow(guard.Row());
    NotifyDetails();
    return found;
}

void TDravelDataSet::Prior() {
    CheckActive();
    CheckBrowseMode();
    Notify(BeforeScroll);
    if (!Bof() && !IsEmpty()) {
        TMoveGuard guard(*this);
        Reposition();
        if (Step(kGoPrevious)) {
            SetCursor(false, false);
        } else {
            RestoreRow(guard.Row());
            // There is no earlier row: the current one stays and Bof is set. AfterScroll still
            // follows, as BeforeScroll was already sent.
            SetCursor(true, false);
        }
        NotifyDetails();
    }
    Notify(AfterScroll);
}

void TDravelDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    Notify(BeforeScroll);
    {
        // The guard's scope ends before the details are told, so a detail that fails does not undo
        // a move already completed.
        TMoveGuard guard(*this);
        atStart_ = false;
        if (Step(kGoLast)) {
            SetCursor(false, true);
        } else {
            ShowNoRecord();
            // With no row found, the next fetch must look from the beginning again, since there is
            // no record to step on from.
            atStart_ = true;
            SetCursor(true, true);
        }
    }
    NotifyDetails();
    Notify(AfterScroll);
}

int64_t TDravelDataSet::RecNo() const {
    CheckActive();
    if (State() == TDataSetState::dsInsert || IsEmpty()) return 0;
    return current_;
}

void TDravelDataSet::SetRecNo(int64_t number) {
    CheckActive();
    CheckBrowseMode();
    if (number < 1) RaiseError("Record number %lld is not in table %s", static_cast<long long>(number),
                               handler_->FileName().c_str());
    // The target is tried before any event or field changes. A number past the end puts the
    // handler back on the current record and raises, so the data set looks untouched.
    handler_->GoTo(number);
    if (handler_->Eof() || handler_->Bof()) {
        Reposition();
        RaiseError("Record number %lld is not in table %s", static_cast<long long>(number),
                   handler_->FileName().c_str());
    }
    Notify(BeforeScroll);
    {
        TMoveGuard guard(*this);
        ReadRow();
    }
    atStart_ = false;
    SetCursor(false, false);
    Notify(AfterScroll);
}

// Row order equals record-number order only without an active tag and without filtering.
bool TDravelDataSet::IsSequenced() const { return !(handler_ && handler_->HasCurrentTag()) && !filtered_; }

// ------------------------------------------------------------ bookmarks

TBookmark TDravelDataSet::GetBookmark() const {
    if (!Active() || IsEmpty() || State() == TDataSetState::dsInsert) return {};
    // The bookmark is the part of the info area that ReadRecord fills at offset 8, so it
    // identifies the physical record and does not depend on the active tag.
    const uint8_t* info = buffer_.data() + (buffer_.size() - kInfoAreaSize);
    return TBookmark(reinterpret_cast<const char*>(info + 8), kBookmarkSize);
}

void TDravelDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckActive();
    CheckBrowseMode();
    const std::string name = TableName.empty() ? FileNames.BaseName : TableName;
    if (bookmark.size() != static_cast<size_t>(kBookmarkSize)) throw EDatabaseError("Bookmark is invalid for table " + name);
    const int64_t number = GetLE32(reinterpret_cast<const uint8_t*>(bookmark.data()));
    bool there = false;
    if (number >= 1) {
        // The handler's own error for a number it cannot reach counts as "not there"; other
        // exceptions pass through.
        try {
            handler_->GoTo(number);
            there = !handler_->Eof() && !handler_->Bof();
        } catch (const EDravelError&) {
            there = false;
        }
    }
    if (!there) {
        Reposition();
        throw EDatabaseError("Bookmark is invalid for table " + name);
    }
    Notify(BeforeScroll);
    {
        TMoveGuard guard(*this);
        ReadRow();
    }
    atStart_ = false;
    SetCursor(false, false);
    Notify(AfterScroll);
}

// Checks the size and the range from 1 to the record count without moving the handler. It does not
// tell whether the record passes the filter or range in force.
bool TDravelDataSet::BookmarkValid(const TBookmark& bookmark) const {
    if (!Active() || bookmark.size() != static_cast<size_t>(kBookmarkSize)) return false;
    const int64_t number = GetLE32(reinterpret_cast<const uint8_t*>(bookmark.data()));
    return number >= 1 && number <= handler_->CountRecords(false);
}

// Orders by record number, not by the active tag. A bookmark of the wrong size comes before a
// proper one, and two such are equal.
int TDravelDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    const bool aMissing = a.size() != static_cast<size_t>(kBookmarkSize);
    const bool bMissing = b.size() != static_cast<size_t>(kBookmarkSize);
    if (aMissing || bMissing) return aMissing == bMissing ? 0 : aMissing ? -1 : 1;
    const uint32_t x = GetLE32(reinterpret_cast<const uint8_t*>(a.data()));
    const uint32_t y = GetLE32(reinterpret_cast<const uint8_t*>(b.data()));
    return x < y ? -1 : x > y ? 1 : 0;
}

int TDravelDataSet::RecordBufferSize() const { return static_cast<int>(buffer_.size()); }

bool TDravelDataSet::GetCurrentRecord(std::string& buffer) const {
    if (!Active() || (IsEmpty() && State() != TDataSetState::dsInsert)) return false;
    buffer.assign(reinterpret_cast<const char*>(buffer_.data()), buffer_.size());
    return true;
}

// ------------------------------------------------------------ reading

void TDravelDataSet::ShowNoRecord() {
    for (int i = 0; i < FieldCount(); ++i) Fields(i).Buffer().Clear();
    current_ = 0;
    std::fill(buffer_.begin(), buffer_.end(), 0);
}

void TDravelDataSet::ReadRow() {
    ReadRecord();
    CalculateFields();
}

// Reads from the handler's record buffer, so the handler must already stand on the record. The
// fields come first: a bad value throws before current_ and buffer_ change, and the guards of the
// moves rely on current_ to go back.
void TDravelDataSet::ReadRecord() {
    for (int i = 0; i < DataFieldCount(); ++i) ReadField(i);
    current_ = handler_->RecNo();
    const size_t length = static_cast<size_t>(handler_->RecordLength());
    std::memcpy(buffer_.data(), handler_->RecordBuffer(), length);
    uint8_t* info = buffer_.data() + length;
    std::memset(info, 0, kInfoAreaSize);
    PutLE32(info, static_cast<uint32_t>(current_));
    info[4] = bfCurrent;
    PutLE32(info + 8, static_cast<uint32_t>(current_));
}

void TDravelDataSet::ReadField(int index) {
    DVO_dBHandler& h = *handler_;
    TField& field = Fields(index);
    TDbValue& value = field.Buffer();
    const int no = fieldNumbers_[static_cast<size_t>(index)];
    const DVFieldDesc& f = h.Field(no);
    auto badValue = [&] {
        throw EDravelError("Invalid value in field " + f.name + " of table " + h.FileName() + ": \"" +
                           std::string(raw_) + "\"");
    };
    raw_ = h.RawGet(no);
    // Trailing blanks and zero bytes are padding. Leading blanks are cut only for numbers, further
    // down; in a character field they are data.
    std::string_view text(raw_);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    switch (f.type) {
    case 'C':
        // A blank character field reads as null, so an empty string that was stored cannot be told
        // from a null afterwards.
        if (text.empty()) {
            value = TDbValue();
        } else if (codePage_) {
            std::string utf8;
            codePage_->Decode(text, utf8);
            value = TDbValue::FromString(utf8);
        } else {
            value = TDbValue::FromString(text);
        }
        break;
    case 'D': {
        int y, m, d;
        TDateTime date;
        // Anything but eight characters, or eight zeros, is no date and reads as null. Eight
        // characters that form no real day, such as "20240230", raise an error instead.
        if (text.size() != 8 || text == "00000000") {
            value = TDbValue();
        } else if (std::sscanf(std::string(text).c_str(), "%4d%2d%2d", &y, &m, &d) == 3 &&
                   TryEncodeDate(y, m, d, date)) {
            value = TDbValue::FromDateTime(date);
        } else {
            badValue();
        }
        break;
    }
    case 'L':
        if (text.empty() || text == "?") value = TDbValue();
        else value = TDbValue::FromBoolean(h.LogicGet(no));
        break;
    case 'M':
    case 'B':
    case 'G': {
        if (!h.IsMemoField(no)) {
            value = TDbValue::FromFloat(h.NumGet(no));  // a FoxPro double
            break;
        }
        // During an edit a changed memo exists only in its pending slot, so that slot is asked
        // before the file. An empty one reads as null, as does block 0 below.
        const std::optional<std::string>& pending = pendingMemos_[static_cast<size_t>(index)];
        std::string bytes;
        if (pending) {
            if (pending->empty()) {
                value = TDbValue();
                break;
            }
            bytes = *pending;
        } else {
            if (h.MemoBlock(no) == 0) {
                value = TDbValue();
                break;
            }
            bytes = h.MemoText(no);
        }
        // Only text memos go through the code page; the bytes of the other memo types are passed
        // on unchanged.
        if (f.type == 'M' && codePage_) {
            std::string utf8;
            codePage_->Decode(bytes, utf8);
            value = TDbValue::FromString(utf8);
        } else if (f.type == 'M') {
            value = TDbValue::FromString(bytes);
        } else {
            value = TDbValue::FromBytes(bytes);
        }
        break;
    }
    default: {
        if (f.type == 'I' || f.type == 'T' || f.type == 'Y') {
            // These types hold binary numbers, not digits, so there is no blank to recognise. For
            // a date-time, 0 serves as null; for the other two it is an ordinary value.
            double number = h.NumGet(no);
            if (f.type == 'T') value = number == 0 ? TDbValue() : TDbValue::FromFloat(number);
            else value = TDbValue::FromFloat(number);
            break;
        }
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        if (text.empty()) {
            value = TDbValue();
            break;
        }
        // A field without decimals may still hold "12.5", or more digits than 64 bits take; either
        // fails this parse and falls through to the exact decimal below.
        if (f.decimals == 0) {
            int64_t whole = 0;
            auto r = std::from_chars(text.data(), text.data() + text.size(), whole);
            if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
                value = TDbValue::FromInteger(whole);
                break;
            }
        }
        // A packed decimal keeps the digits as they are in the table; through a double, 0.1 would
        // already be inexact.
        TBcd bcd;
        if (!TryStrToBcd(text, bcd)) badValue();
        value = TDbValue::FromBcd(bcd);
    }
    }
}

// ------------------------------------------------------------ editing

void TDravelDataSet::CheckCanModify() const {
    if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
}

// Tries at least once, even with a timeout of 0, then waits 50 ms between tries but no longer than
// the time left: with 120 ms the waits are about 50, 50 and 20. The steady clock keeps a change of
// the system time from stretching or ending the wait.
void TDravelDataSet::LockCurrent() {
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (handler_->LockRecord(current_)) {
            locked_ = true;
            return;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        if (waited >= LockTimeoutMs) throw EDatabaseError("Record is locked by another user");
        SleepMs(static_cast<int>(std::min<int64_t>(50, LockTimeoutMs - waited)));
    }
}

void TDravelDataSet::UnlockCurrent() {
    if (!locked_) return;
    // Cleared before the call, so an Unlock that throws is not repeated when the data set closes.
    locked_ = false;
    handler_->Unlock();
}

// An edit's bytes live in editBuffer_, because the handler's buffer is overwritten by moves and
// key building. Code that changes the record loads them first and calls SaveEditBuffer afterwards;
// skipping either step loses changes.
void TDravelDataSet::LoadEditBuffer() {
    std::memcpy(handler_->RecordBuffer(), editBuffer_.data(), editBuffer_.size());
}

void TDravelDataSet::SaveEditBuffer() {
    const size_t length = static_cast<size_t>(handler_->RecordLength());
    // Takes one byte more than the record, and LoadEditBuffer writes it back. Only the record's
    // own length goes to buffer_ on the next line, as the extra byte would land in the info area.
    editBuffer_.assign(handler_->RecordBuffer(), handler_->RecordBuffer() + length + 1);
    std::memcpy(buffer_.data(), editBuffer_.data(), length);
}

// Drops the staged changes but does not release the record lock; Post, Cancel and Delete do that
// themselves.
void TDravelDataSet::LeaveEditing() {
    SetState(TDataSetState::dsBrowse);
    std::fill(pendingMemos_.begin(), pendingMemos_.end(), std::nullopt);
    editBuffer_.clear();
    modified_ = false;
}

void TDravelDataSet::Edit() {
    CheckActive();
    const TDataSetState state = State();
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert) return;
    if (IsEmpty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    Notify(BeforeEdit);
    // The lock comes before the record is read again, so the values being edited are those that
    // stay in the table until Post or Cancel.
    LockCurrent();
    try {
        // The record as it is now, which another user may have changed.
        TMoveGuard guard(*this);
        handler_->GoTo(current_);
        ReadRow();
    } catch (...) {
        UnlockCurrent();
        throw;
    }
    SaveEditBuffer();
    std::fill(pendingMemos_.begin(), pendingMemos_.end(), std::nullopt);
    SetState(TDataSetState::dsEdit);
    modified_ = false;
    Notify(AfterEdit);
}

// Blanks the number fields that BlankRecord leaves filled, so a number nobody entered in a new
// record reads as null and not as a value.
void TDravelDataSet::BlankNewRecord() {
    DVO_dBHandler& h = *handler_;
    h.BlankRecord();
    for (int no = 1; no <= h.FieldCount(); ++no) {
        const char t = h.FieldType(no);
        if ((t == 'N' || t == 'F') && h.RawGet(no).find_first_not_of(' ') != std::string::npos) h.RawPut(no, "");
    }
}

void TDravelDataSet::Insert() {
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    Notify(BeforeInsert);
    Notify(BeforeScroll);
    // Where Cancel returns to, with 0 for "there was no row". It is taken before the blank record
    // replaces the fields, and stored in the members only once the new row is complete.
    const int64_t from = IsEmpty() ? 0 : current_;
    const bool wasBof = Bof(), wasEof = Eof();
    {
        TMoveGuard guard(*this);
        BlankNewRecord();
        std::fill(pendingMemos_.begin(), pendingMemos_.end(), std::nullopt);
        SaveEditBuffer();
        for (int i = 0; i < DataFieldCount(); ++i) ReadField(i);
        try {
            CalculateFields();
        } catch (...) {
            // The state is still browse here, so the half-made edit buffer must go; the guard then
            // shows the former row.
            editBuffer_.clear();
            throw;
        }
    }
    insertFrom_ = from;
    insertBof_ = wasBof;
    insertEof_ = wasEof;
    uint8_t* info = buffer_.data() + (buffer_.size() - kInfoAreaSize);
    std::memset(info, 0, kInfoAreaSize);
    // A record being inserted has no number yet: number and bookmark stay zero and only the flag
    // is set.
    info[4] = bfInserted;
    SetState(TDataSetState::dsInsert);
    modified_ = false;
    SetCursor(false, false);
    NotifyDetails();
    Notify(AfterInsert);
    Notify(AfterScroll);
}

// Both add at the end: Post appends whatever was inserted, so the position where Insert was called
// matters only for Cancel.
void TDravelDataSet::Append() { Insert(); }

void TDravelDataSet::Post() {
    if (!EndSetKey(true)) return;
    const TDataSetState state = State();
    Notify(BeforePost);
    // Calculated fields that did not follow each change are brought up to
    // date before the record is written.
    if (!AutoCalcFields) CalculateFields();
    DVO_dBHandler& h = *handler_;
    // Loaded only now, because BeforePost and the calculated fields may have set fields or moved
    // the handler. If a write below throws, the state, lock and edit buffer remain, so the caller
    // can post again or cancel.
    LoadEditBuffer();
    for (size_t i = 0; i < pendingMemos_.size(); ++i) {
        if (!pendingMemos_[i]) continue;
        const std::string& bytes = *pendingMemos_[i];
        int64_t size = static_cast<int64_t>(bytes.size());
        h.MemoPut(fieldNumbers_[i], bytes.data(), size);
        // The memo is in the file; the record now holds its block.
        pendingMemos_[i].reset();
        // Saved after each memo: if a later memo or the record itself fails, another Post goes on
        // with the blocks already assigned and does not write this memo twice.
        SaveEditBuffer();
    }
    if (state == TDataSetState::dsEdit) {
        h.PutRecord(current_);
        UnlockCurrent();
    } else {
        h.Append();
    }
    // Must come before the record is read back, as ReadField prefers pending memos to the file.
    // After an append the handler stands on the new record, and reading makes it current.
    LeaveEditing();
    // The record as written; its calculated values are those computed for it.
    ReadRecord();
    atStart_ = false;
    SetCursor(false, false);
    NotifyDetails();
    Notify(AfterPost);
}

void TDravelDataSet::Cancel() {
    if (!EndSetKey(false)) return;
    const TDataSetState state = State();
    Notify(BeforeCancel);
    LeaveEditing();
    if (state == TDataSetState::dsEdit) {
        UnlockCurrent();
        handler_->GoTo(current_);
        ReadRow();
    } else {
        // Goes back to the row shown before Insert, with the Bof and Eof flags it had then.
        if (insertFrom_ > 0) {
            handler_->GoTo(insertFrom_);
            ReadRow();
            SetCursor(insertBof_, insertEof_);
        } else {
            ShowNoRecord();
            atStart_ = true;
            SetCursor(true, true);
        }
        NotifyDetails();
    }
    Notify(AfterCancel);
}

void TDravelDataSet::Delete() {
    CheckActive();
    const TDataSetState state = State();
    if (state == TDataSetState::dsInsert || state == TDataSetState::dsSetKey) {
        Cancel();
        return;
    }
    if (IsEmpty()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    CheckCanModify();
    Notify(BeforeDelete);
    Notify(BeforeScroll);
    // Changes of an edit in progress go with the record.
    if (state == TDataSetState::dsEdit) LeaveEditing();
    // An edit in progress already holds the lock, so it is taken only when missing.
    if (!locked_) LockCurrent();
    const int64_t deleted = current_;
    try {
        handler_->GoTo(deleted);
        handler_->DeleteRecord();
    } catch (const Exception& e) {
        UnlockCurrent();
        throw EDatabaseError(std::string("Cannot delete the record: ") + e.what());
    }
    UnlockCurrent();
    // A shown deleted record stays current; otherwise the next one, or the
    // one before when it was the last.
    bool shown = false;
    // With deleted records shown, the record may remain visible, but it still has to pass the row
    // filter to stay current.
    if (ShowDeleted && handler_->RecordVisible()) {
        ReadRow();
        shown = Accepted();
    }
    if (!shown && Step(kGoNext)) {
        shown = true;
    } else if (!shown) {
        // The failed step left the handler at the end, so the search backwards starts again from
        // the deleted record.
        handler_->GoTo(deleted);
        shown = Step(kGoPrevious);
    }
    if (shown) {
        SetCursor(false, false);
    } else {
        ShowNoRecord();
        atStart_ = true;
        SetCursor(true, true);
    }
    Notify(AfterDelete);
    Notify(AfterScroll);
}

void TDravelDataSet::Recall() {
    CheckActive();
    CheckBrowseMode();
    if (IsEmpty()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    CheckCanModify();
    LockCurrent();
    try {
        handler_->GoTo(current_);
        handler_->UndeleteRecord();
    } catch (const Exception& e) {
        UnlockCurrent();
        throw EDatabaseError(std::string("Cannot recall the record: ") + e.what());
    }
    UnlockCurrent();
    // The row stays current and is read again, because IsDeleted looks at the first byte of
    // buffer_.
    ReadRow();
}

void TDravelDataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    if (current_ <= 0) {
        Restart();
        return;
    }
    TMoveGuard guard(*this);
    handler_->GoTo(current_);
    // The record may have been changed or deleted meanwhile. If it no longer belongs to the
    // visible rows, the data set starts over instead of showing it.
    const bool shown = !handler_->Eof() && handler_->RecordVisible() && !(handler_->IsDeleted() && !ShowDeleted);
    if (!shown) {
        Restart();
        return;
    }
    ReadRow();
}

// ------------------------------------------------------------ search key

void TDravelDataSet::SetKey() {
    CheckActive();
    CheckBrowseMode();
    // Saved before the key values take over the fields; LeaveSetKey brings this row back. A former
    // key is offered again for changing, otherwise the key starts blank.
    keyShown_ = SaveRow();
    DVO_dBHandler& h = *handler_;
    if (keyBuffer_.empty())
        BlankNewRecord();
    else
        std::memcpy(h.RecordBuffer(), keyBuffer_.data(), keyBuffer_.size());
    SaveEditBuffer();
    for (int i = 0; i < DataFieldCount(); ++i) ReadField(i);
    for (int i = DataFieldCount(); i < FieldCount(); ++i) Fields(i).Buffer().Clear();
    SetState(TDataSetState::dsSetKey);
}

// Returns true only when an edit or insert is waiting, which Post or Cancel then handles. A search
// key is finished here, kept or dropped, and browse state has nothing to do.
bool TDravelDataSet::EndSetKey(bool keep) {
    CheckActive();
    if (State() == TDataSetState::dsSetKey) {
        LeaveSetKey(keep);
        return false;
    }
    return State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert;
}

void TDravelDataSet::LeaveSetKey(bool keep) {
    if (keep) keyBuffer_.assign(editBuffer_.begin(), editBuffer_.begin() + handler_->RecordLength());
    editBuffer_.clear();
    SetState(TDataSetState::dsBrowse);
    RestoreRow(keyShown_);
}

bool TDravelDataSet::GotoKey() {
    CheckActive();
    // When a key is still being entered, this ends it through Post, which keeps the values just
    // typed for the search below.
    CheckBrowseMode();
    DVobjIndexTag* tag = handler_->CurrentTag();
    if (!tag) throw EDatabaseError("No index currently active");
    const std::string key = KeyOfRecord(*tag, [this](DVO_dBHandler& h) {
        if (keyBuffer_.empty())
            BlankNewRecord();
        else
            std::memcpy(h.RecordBuffer(), keyBuffer_.data(), keyBuffer_.size());
    });
    const int32_t found = tag->FindInTag(key, true);
    bool shown = false;
    if (found >= 1) {
        handler_->GoTo(found);
        // The tag can hold records the data set does not show, so one hidden by filter or range,
        // or deleted, counts as not found.
        shown = !handler_->Eof() && handler_->RecordVisible() && !(handler_->IsDeleted() && !ShowDeleted);
    }
    if (!shown) {
        Reposition();
        return false;
    }
    Notify(BeforeScroll);
    {
        TMoveGuard guard(*this);
        ReadRow();
    }
    atStart_ = false;
    SetCursor(false, false);
    NotifyDetails();
    Notify(AfterScroll);
    return true;
}

bool TDravelDataSet::IsDeleted() const {
    // The first byte of a dBase record is "*" when the record is marked deleted.
    return Active() && !IsEmpty() && State() != TDataSetState::dsInsert && !buffer_.empty() && buffer_[0] == '*';
}

void TDravelDataSet::CheckEditing(const TField& field) const {
    CheckActive();
    if (field.DataSet() != this) throw EDatabaseError("Field '" + field.FieldName() + "' is not a field of this dataset");
    const TDataSetState state = State();
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert && state != TDataSetState::dsSetKey) {
        throw EDatabaseError("Dataset not in edit or insert mode");
    }
    // A search key consists of the active tag's fields, so others cannot be set; without an active
    // tag this refuses every field.
    if (state == TDataSetState::dsSetKey && !GetIsIndexField(field.FieldName())) {
        throw EDatabaseError("Field '" + field.FieldName() + "' is not indexed and cannot be modified");
    }
}

void TDravelDataSet::SetFieldValue(TField& field, const TDbValue& value) {
    if (field.Calculated()) {
        TDataSet::SetFieldValue(field, value);
        return;
    }
    CheckEditing(field);
    // What the change replaces, should the calculated fields refuse it.
    const std::vector<uint8_t> formerRecord = editBuffer_;
    const TDbValue formerValue = field.Buffer();
    const std::optional<std::string> formerMemo = pendingMemos_[static_cast<size_t>(field.Index())];
    const bool formerModified = modified_;
    const TRowSnapshot formerRow = SaveRow();
    DVO_dBHandler& h = *handler_;
    const int index = field.Index();
    const int no = fieldNumbers_[static_cast<size_t>(index)];
    const DVFieldDesc& f = h.Field(no);
    const bool isText = value.Kind() == TDbValueKind::String || value.Kind() == TDbValueKind::Bytes;
    auto text = [&]() -> std::string { return isText ? value.RawText() : value.AsString(); };
    auto convertFailed = [&](const std::exception& e) {
        throw EConvertError("Field '" + field.FieldName() + "': " + e.what());
    };
    // All conversion happens in the handler's buffer. editBuffer_ is replaced only by
    // SaveEditBuffer after the switch, so a value that cannot be converted leaves the edit as it
    // was.
    LoadEditBuffer();
    try {
        if (h.IsMemoField(no)) {
            std::string bytes;
            if (!value.IsNull()) {
                if (f.type == 'M' && codePage_) codePage_->Encode(text(), SIZE_MAX, bytes);
                else bytes = text();
            }
            // The memo is only staged, and written to the memo file by Post, so Cancel leaves
            // nothing behind in the file. A null becomes an empty string, which ReadField shows as
            // null.
            pendingMemos_[static_cast<size_t>(index)] = std::move(bytes);
        } else {
            switch (f.type) {
            case 'C':
                if (value.IsNull()) {
                    h.RawPut(no, "");
                } else if (codePage_) {
                    std::string bytes;
                    codePage_->Encode(text(), static_cast<size_t>(f.length), bytes);
                    h.RawPut(no, bytes);
                } else {
                    h.RawPut(no, text());
                }
                break;
            case 'D': {
                std::string day;
                if (!value.IsNull()) {
                    int y = 0, m = 0, d = 0;
                    DecodeDate(value.AsDateTime(), y, m, d);
                    // The field has room for four digits of the year; a date outside 1 to 9999 is
                    // stored blank and reads back as null.
                    if (y >= 1 && y <= 9999) {
                        char buf[16];
                        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
                        day = buf;
                    }
                }
                h.RawPut(no, day);
                break;
            }
            case 'L':
                if (value.IsNull()) h.RawPut(no, "?");
                else if (isText) h.StrPut(no, value.RawText());
                else h.LogicPut(no, value.AsBoolean());
                break;
            case 'N':
            case 'F':
                switch (value.Kind()) {
                case TDbValueKind::Null: h.RawPut(no, ""); break;
                // Whole numbers go over as 64-bit integers, since a double is exact only up to
                // 2^53.
                case TDbValueKind::Integer: h.NumPutInt64(no, value.RawInteger()); break;
                case TDbValueKind::Boolean: h.NumPutInt64(no, value.RawBoolean() ? 1 : 0); break;
                case TDbValueKind::Bcd:
                case TDbValueKind::Currency: {
                    std::string digits = DecimalText(value.AsBcd(), f.decimals);
                    // The text must fit the field with point and sign: a field of length 6 with 2
                    // decimals takes 999.99, but 1000.00 has 7 characters and raises an error.
                    if (static_cast<int>(digits.size()) > f.length) {
                        RaiseError("numeric value too big in field %s", (f.name + " - " + digits).c_str());
                    }
                    h.RawPut(no, digits);
                    break;
                }
                case TDbValueKind::String:
                case TDbValueKind::Bytes: h.StrPut(no, value.RawText()); break;
                default: h.NumPut(no, value.AsFloat()); break;
                }
                break;
            default:  // the binary numbers of FoxPro tables
                // Binary fields have no blank, so a null is stored as 0. Only a date-time reads
                // that back as null.
                if (value.IsNull()) h.NumPut(no, 0);
                else if (value.Kind() == TDbValueKind::Integer) h.NumPutInt64(no, value.RawInteger());
                else h.NumPut(no, value.AsFloat());
                break;
            }
        }
    } catch (const EConvertError& e) {
        convertFailed(e);
    }
    SaveEditBuffer();
    // The field is read back from the stored bytes, so it shows what the table will hold, with
    // rounding and cuts applied.
    ReadField(index);
    modified_ = true;
    if (!AutoCalcFields || State() == TDataSetState::dsSetKey) return;
    try {
        CalculateFields();
    } catch (...) {
        // Undoes the change when the calculated fields refuse it: record bytes, field, pending
        // memo, modified flag and calculated values. The handler's buffer needs no undo, as it is
        // loaded from editBuffer_ before its next use in an edit.
        editBuffer_ = formerRecord;
        std::memcpy(buffer_.data(), editBuffer_.data(), static_cast<size_t>(h.RecordLength()));
        field.Buffer() = formerValue;
        pendingMemos_[static_cast<size_t>(index)] = formerMemo;
        modified_ = formerModified;
        for (size_t i = 0; i < formerRow.Calculated.size(); ++i)
            Fields(DataFieldCount() + static_cast<int>(i)).Buffer() = formerRow.Calculated[i];
        throw;
    }
}

std::unique_ptr<TDVBlobStream> TDravelDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
    return std::make_unique<TDVBlobStream>(*this, field, mode);
}

std::string TDravelDataSet::Translate(std::string_view source, bool toOem) const {
    // The result has as many bytes as the source, since the conversion writes into a copy of that
    // length.
    std::string out(source);
    if (!TranslateASCII || out.empty()) return out;
    if (toOem) AnsiToOem(source.data(), out.data(), source.size());
    else OemToAnsi(source.data(), out.data(), source.size());
    return out;
}

// ------------------------------------------------------------ blob stream

TDVBlobStream::TDVBlobStream(TDravelDataSet& dataSet, TField& field, TBlobStreamMode mode)
    : dataSet_(&dataSet), field_(&field), mode_(mode) {
    dataSet.CheckActive();
    if (field.DataSet() != &dataSet || !field.IsBlob()) {
        throw EDatabaseError("Field '" + field.FieldName() + "' is not a blob field");
    }
    if (mode != TBlobStreamMode::bmRead) {
        if (!dataSet.CanModify()) throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
        dataSet.CheckEditing(field);
    }
    if (mode == TBlobStreamMode::bmWrite) {
        modified_ = true;  // starts empty, and stores even when nothing is written
        return;
    }
    // The stream works on its own copy of the field's value. For a text memo this is the decoded
    // text, not the table's bytes; a null leaves it empty.
    const TDbValue& value = field.Buffer();
    if (value.Kind() == TDbValueKind::String || value.Kind() == TDbValueKind::Bytes) data_ = value.RawText();
}

// A failed store is swallowed here, so code that must know whether the value was taken calls Close
// itself.
TDVBlobStream::~TDVBlobStream() {
    try {
        Close();
    } catch (const std::exception&) {
    }
}

int64_t TDVBlobStream::Read(void* buffer, int64_t count) {
    const int64_t size = static_cast<int64_t>(data_.size());
    if (count <= 0 || position_ >= size) return 0;
    const int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TDVBlobStream::Write(const void* buffer, int64_t count) {
    if (mode_ == TBlobStreamMode::bmRead) throw EStreamError("Cannot write to a blob stream opened for reading");
    if (count < 0) count = 0;
    // Cuts the data at the position before adding: writing "X" at position 2 of "abcdef" gives
    // "abX". A position beyond the end, which Seek allows, is filled up with zero bytes.
    data_.resize(static_cast<size_t>(position_));
    data_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    position_ += count;
    modified_ = true;
    return count;
}

int64_t TDVBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : static_cast<int64_t>(data_.size());
    int64_t target = base + offset;
    if (target < 0) throw EStreamError("Invalid stream position " + std::to_string(target));
    position_ = target;
    return position_;
}

void TDVBlobStream::SetSize(int64_t size) {
    if (mode_ == TBlobStreamMode::bmRead) throw EStreamError("Cannot write to a blob stream opened for reading");
    if (size < 0) size = 0;
    data_.resize(static_cast<size_t>(size));
    position_ = std::min(position_, size);
    modified_ = true;
}

void TDVBlobStream::Close() {
    if (closed_) return;
    // Set before the value is stored, so a store that throws is not attempted again by the
    // destructor.
    closed_ = true;
    if (mode_ == TBlobStreamMode::bmRead || !modified_ || !dataSet_->Active()) return;
    const TDataSetState state = dataSet_->State();
    // A stream that outlives its edit stores nothing, because the record it was opened for is no
    // longer being changed.
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert) return;
    // A text memo goes over as a string, so SetFieldValue encodes it for the table's code page;
    // other blobs go over as bytes.
    dataSet_->SetFieldValue(*field_, field_->DataType() == ftMemo ? TDbValue::FromString(data_) : TDbValue::FromBytes(data_));
}

// Splits "NAME;C;40;0" into name, one-letter type, length and decimals. The type must be exactly
// one character followed by ";". On false the field may be partly filled, so it must not be used.
bool SplitFieldLine(const std::string& line, TdvFieldLine& field) {
    size_t first = line.find(';');
    if (first == std::string::npos) return false;
    field.name = line.substr(0, first);
    std::string rest = line.substr(first + 1);
    if (rest.size() < 2 || rest[1] != ';') return false;
    field.type = rest.substr(0, 1);
    rest = rest.substr(2);
    size_t third = rest.find(';');
    if (third == std::string::npos || !ReadInt(std::string_view(rest).substr(0, third), field.length)) return false;
    return ReadInt(std::string_view(rest).substr(third + 1, 3), field.decimals);
}

// Unlike the data set's own TablePath, this takes DatabaseName as a folder and does not look it up
// among the aliases.
std::string TCreateDravelDataSet::TablePath() const {
    if (DatabaseName.empty() || DatabaseName.back() == kPathDelimiter) return DatabaseName + TableName;
    return DatabaseName + kPathDelimiter + TableName;
}

bool TCreateDravelDataSet::CreateTable() {
    const bool explicitNames = !FileNames.Table.empty();
    if (TableName.empty() && !explicitNames) throw EDravelError("A table is not assigned to this object");
    std::string path = explicitNames ? FileNames.Table : TablePath();
    // The builder adds the default extension, so that is the file to ask about.
    std::string file = explicitNames ? path : DefaultExtension(path, kTableExtension);
    if (!explicitNames && FileExists(file) && !AutoOverwrite) {
        // Without a ConfirmOverwrite handler an existing table is kept, and false is returned as
        // if the user had declined. Explicit file names skip the question altogether.
        if (!ConfirmOverwrite || !ConfirmOverwrite("Table exists.  Do you want to overwrite?", file)) return false;
    }
    if (CreateFields.empty()) throw EDravelError("Field list is invalid");
    std::set<std::string> names;
    std::vector<TdvFieldLine> fields;
    for (const std::string& line : CreateFields) {
        TdvFieldLine field;
        if (!SplitFieldLine(line, field)) throw EDravelError("Field list is invalid");
        // Raised to upper case before the comparison, so "Name" and "NAME" collide. So do
        // CUSTOMER_NAME1 and CUSTOMER_NAME2, whose first ten characters are both CUSTOMER_N.
        field.name = Utf8UpperCase(field.name);
        // Names that agree in the ten characters a descriptor keeps would
        // give a table with two fields of one name.
        if (!field.name.empty() && !names.insert(StoredFieldName(field.name)).second) {
            throw EDravelError("Field list is invalid");
        }
        fields.push_back(field);
    }

    std::unique_ptr<DVO_DBFBuild> builder;
    switch (DBFType) {
    case TdvDBFTypes::DBaseIV: builder = std::make_unique<DVO_DB4Build>(path); break;
    case TdvDBFTypes::FoxPro2: builder = std::make_unique<DVO_DBFoxBuild>(path); break;
    default: builder = std::make_unique<DVO_DBFBuild>(path); break;
    }
    builder->SetLanguageDriver(LanguageDriver);
    if (explicitNames) builder->SetFileNames(FileNames);
    for (const TdvFieldLine& field : fields) builder->AddField(field.name, field.type, field.length, field.decimals);
    builder->Build();
    std::string built = builder->TableFileName();
    // The file name is fetched first and the builder released, so it no longer holds anything on
    // the table when the check opens it.
    builder.reset();

    // The new table is opened and closed once through the data set: a table
    // the engine cannot read back fails here, not in its first user.
    TDravelDataSet check;
    check.TableName = built;
    if (explicitNames) check.FileNames = FileNames;
    check.Open();
    check.Close();
    return true;
}

// ------------------------------------------------------------ index files

void TDravelDataSet::OpenIndexFiles(bool listChanged) {
    if (!handler_) return;
    // Everything is closed and opened again, so the list alone, with the production index, decides
    // what is open.
    handler_->CloseIndexes();
    for (const std::string& name : SplitNameList(indexFiles_, ",;", true)) {
        std::string path = DefaultExtension(name, ".ndx");
        // A bare name is looked for in the table's folder: with /data/orders.dbf, "cust" means
        // /data/cust.ndx. A name containing a slash is used as given.
        if (path.find('/') == std::string::npos) {
            const std::string table = TablePath();
            size_t slash = table.rfind('/');
            path = (slash == std::string::npos ? GetDirectory() : table.substr(0, slash + 1)) + path;
        }
        if (!FileExists(path)) throw EDatabaseError("Cannot find file " + path);
        if (!listChanged) {
            handler_->OpenIndex(path);
            continue;
        }
        // A list changed on an open data set names each file once.
        if (handler_->FindIndexFile(path) >= 0) throw EDatabaseError("Index file " + name + " already open");
        try {
            handler_->OpenIndex(path);
        } catch (const Exception&) {
            throw EDatabaseError("Error getting " + name);
        }
    }
    // The table's production index comes with it.
    handler_->OpenProductionIndex();
    RebuildIndexDefs();
}

void TDravelDataSet::RebuildIndexDefs() {
    indexDefs_.clear();
    if (!handler_) return;
    for (int n = 1; n <= handler_->TagTotal(); ++n) {
        DVobjIndexTag* tag = handler_->TagByNumber(n);
        TIndexDef def;
        def.Name = tag->TagName();
        const std::string& expr = tag->KeyExpr();
        // A parenthesis means the key calls a function, so the whole expression is kept as text;
        // otherwise its fields are listed with ";" between them.
        if (expr.find('(') != std::string::npos) {
            def.IsExpression = true;
            def.Fields = expr;
        } else {
            for (const std::string& field : KeyExpressionFields(expr))
                def.Fields += (def.Fields.empty() ? "" : ";") + field;
        }
        indexDefs_.push_back(def);
    }
}

void TDravelDataSet::SetIndexFiles(const std::string& list) {
    indexFiles_ = list;
    indexDefs_.clear();
    if (!Active()) return;
    CheckBrowseMode();
    OpenIndexFiles(true);
    if (indexFiles_.empty()) indexName_.clear();
    // Closing the indexes ended the old tag selection, so it is made again by name before the rows
    // are read from the start.
    handler_->SelectTag(indexName_, false);
    Restart();
}

void TDravelDataSet::SetIndexName(const std::string& name) {
    indexName_ = name;
    if (!Active()) return;
    CheckBrowseMode();
    const int64_t keep = current_;
    handler_->SelectTag(name, true);
    // A detail's range is made of keys of the old tag, so it has to be built anew for the new one.
    if (master_ && master_->Active()) {
        MasterChanged();
    } else if (keep > 0 && !IsEmpty() && handler_->RecNo() == keep && !handler_->Eof()) {
        // The record stays current; the next moves follow the tag. It need
        // not be the tag's first, so First must move again.
        ReadRecord();
        SetCursor(false, false);
    } else {
        Restart();
    }
    Notify(AfterScroll);
}

int TDravelDataSet::TagCount() const { return handler_ ? handler_->TagTotal() : 0; }

std::string TDravelDataSet::TagName(int n) const {
    DVobjIndexTag* tag = handler_ ? handler_->TagByNumber(n) : nullptr;
    return tag ? tag->TagName() : std::string();
}

std::string TDravelDataSet::TagExpression(int n) const {
    DVobjIndexTag* tag = handler_ ? handler_->TagByNumber(n) : nullptr;
    return tag ? tag->KeyExpr() : std::string();
}

bool TDravelDataSet::GetIsIndexField(std::string_view field) const {
    if (!handler_ || !handler_->CurrentTag()) return false;
    // Both sides are raised to upper case, so the field matches however its name is written in the
    // key expression.
    const std::vector<std::string> fields = KeyExpressionFields(UpperLocale(handler_->CurrentTag()->KeyExpr()));
    return std::find(fields.begin(), fields.end(), UpperLocale(field)) != fields.end();
}

void TDravelDataSet::SetRange(const std::string& low, const std::string& high) {
    SetRangeEx(low, high, true, true, true);
}

void TDravelDataSet::SetRangeEx(const std::string& low, const std::string& high, bool lowInclusive,
                                bool highInclusive, bool highPartial) {
    CheckActive();
    CheckBrowseMode();
    DVobjIndexTag* tag = handler_->CurrentTag();
    const std::string what = tag ? "the key " + tag->KeyExpr() + " of tag " + tag->TagName() : std::string("the key");
    // Both bounds are encoded before the handler's range is touched, so a value the code page
    // cannot hold leaves the former range in force.
    const std::string lowBytes = SearchBytes(low, what);
    const std::string highBytes = SearchBytes(high, what);
    handler_->SetRange(lowBytes, highBytes, lowInclusive, highInclusive, highPartial);
    Restart();
}

void TDravelDataSet::CancelRange() {
    CheckActive();
    CheckBrowseMode();
    handler_->ClearRange();
    Restart();
}

std::string TDravelDataSet::SearchBytes(const std::string& value, const std::string& what) const {
    if (!codePage_) return value;
    std::string bytes;
    codePage_->Encode(value, SIZE_MAX, bytes);
    // Decoding the bytes again must give the same text. A character the page lacks would come back
    // changed, and the search would quietly look for another value, so it is refused.
    if (codePage_->Decode(bytes) != value) {
        throw EDatabaseError("The value \"" + value + "\" for " + what + " cannot be held by the table's code page " +
                             std::to_string(codePage_->Number()));
    }
    return bytes;
}

std::vector<TField*> TDravelDataSet::FieldList(const std::string& names) const {
    std::vector<TField*> fields;
    for (const std::string& name : SplitNameList(names)) fields.push_back(&FieldByName(name));
    return fields;
}

void TDravelDataSet::SearchArguments(const std::string& keyFields, const std::vector<std::string>& keyValues,
                                     std::string& handlerFields, std::vector<std::string>& values) const {
    const std::vector<TField*> fields = FieldList(keyFields);
    if (fields.empty() || fields.size() != keyValues.size())
        throw EDatabaseError("A search needs one value per field: " + keyFields);
    handlerFields.clear();
    values.clear();
    // Each value is paired with the field at its position. A calculated field has no column in the
    // table, so the handler could not search it.
    for (size_t i = 0; i < fields.size(); ++i) {
        const TField& field = *fields[i];
        if (field.Calculated())
            throw EDatabaseError("Field '" + field.FieldName() + "' is calculated and cannot be searched");
        // The handler knows the field by its name in the table's bytes.
        handlerFields += (i ? ";" : "") + handler_->Field(fieldNumbers_[static_cast<size_t>(field.Index())]).name;
        values.push_back(SearchBytes(keyValues[i], "field " + field.FieldName()));
    }
}

bool TDravelDataSet::LocateRecord(const std::string& keyFields, const std::vector<std::string>& keyValues,
                                  int64_t startAt, unsigned options) {
    CheckActive();
    CheckBrowseMode();
    std::string fields;
    std::vector<std::string> values;
    SearchArguments(keyFields, keyValues, fields, values);
    TMoveGuard guard(*this);
    // A negative startAt means the current record. A failed search may leave the handler
    // elsewhere, hence the restore below.
    const bool found = handler_->Locate(fields, values, startAt < 0 ? current_ : startAt,
                                        (options & loPartialKey) != 0, (options & loCaseInsensitive) != 0);
    if (!found) {
        RestoreRow(guard.Row());
        return false;
    }
    // The fields still show the record the move leaves.
    Notify(BeforeScroll);
    ReadRow();
    atStart_ = false;
    SetCursor(false, false);
    NotifyDetails();
    Notify(AfterScroll);
    return true;
}

std::vector<TDbValue> TDravelDataSet::Lookup(const std::string& keyFields, const std::vector<std::string>& keyValues,
                                             const std::string& resultFields) {
    CheckActive();
    CheckBrowseMode();
    const std::vector<TField*> results = FieldList(resultFields);
    if (results.empty()) throw EDatabaseError("Lookup names no result field");
    std::string fields;
    std::vector<std::string> values;
    SearchArguments(keyFields, keyValues, fields, values);
    std::vector<TDbValue> out;
    // The found record goes through the fields (typed as they show it, its
    // calculated fields computed), which show the current row again after.
    TMoveGuard guard(*this);
    if (handler_->Locate(fields, values, 0, false, false)) {
        ReadRow();
        // The values are copied out at once, because RestoreRow refills the same fields with the
        // current row. An empty result means nothing was found, and no scroll events are sent.
        for (TField* field : results) out.push_back(field->Buffer());
    }
    RestoreRow(guard.Row());
    return out;
}

// ------------------------------------------------------------ master-detail

void TDravelDataSet::SetMasterSource(TDravelDataSet* master) {
    // Walks up from the new master, itself included, and refuses before anything has changed.
    // Without this a change could be passed round a ring of data sets without end.
    for (TDravelDataSet* m = master; m; m = m->master_)
        if (m == this) throw EDatabaseError("Circular datalinks are not allowed");
    if (master_) {
        auto& list = master_->details_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // The range belonged to the former master, so it is taken off before a new one may set its
        // own.
        if (Active() && handler_->CurrentTag()) handler_->ClearRange();
    }
    master_ = master;
    if (master_) {
        master_->details_.push_back(this);
        if (Active() && master_->Active()) MasterChanged();
    }
}

void TDravelDataSet::SetMasterFields(const std::string& fields) {
    masterFields_ = fields;
    if (master_ && Active() && master_->Active()) MasterChanged();
}

void TDravelDataSet::NotifyDetails() {
    for (TDravelDataSet* detail : details_) detail->MasterChanged();
}

void TDravelDataSet::MasterDisabled() {
    if (!Active() || !handler_->CurrentTag()) return;
    // A detail's own edit is posted while its old range still holds; after that the range goes and
    // all its rows show again.
    CheckBrowseMode();
    handler_->ClearRange();
    Restart();
}

void TDravelDataSet::MasterChanged() {
    if (!Active() || !master_ || !master_->Active()) return;
    CheckBrowseMode();
    ApplyMasterRange();
    Restart();
}

void TDravelDataSet::ApplyMasterRange() {
    const std::string name = TableName.empty() ? FileNames.BaseName : TableName;
    DVobjIndexTag* tag = handler_->CurrentTag();
    if (!tag) throw EDatabaseError("Master/Detail relation failed, no index open for " + name);
    if (master_->State() == TDataSetState::dsInsert || master_->current_ <= 0) {
        // A master being inserted, or without a record, has no details. The
        // master's record tells, not its Bof/Eof flags: while it moves to
        // its first record they still say "empty".
        handler_->SetEmptyRange();
        return;
    }
    const std::vector<std::string> masterNames = SplitNameList(masterFields_);
    // Master fields pair by position with the leading fields of the tag's key: two names fill the
    // first two key fields, and the tag may have more but not fewer.
    const std::vector<std::string> tagFields = KeyExpressionFields(UpperLocale(tag->KeyExpr()));
    if (masterNames.empty() || tagFields.size() < masterNames.size())
        throw EDatabaseError("Master/Detail relation failed, field missmatch for " + name);
    DVO_dBHandler& m = *master_->handler_;
    // The master's handler may stand on another record than the one shown, and the key below is
    // read straight from its buffer.
    m.GoTo(master_->current_);
    std::string key = KeyOfRecord(*tag, [&](DVO_dBHandler& h) {
        h.BlankRecord();
        for (size_t i = 0; i < masterNames.size(); ++i) {
            int from = m.FieldByName(masterNames[i]).number;
            int to = h.FieldByName(tagFields[i]).number;
            std::string text = m.FormatGet(from);
            // Dates are copied as their stored digits, since both sides use the same form. Other
            // values go over as text that StrPut fits to the detail's field, so widths may differ.
            if (h.FieldType(to) == 'D') h.RawPut(to, m.RawGet(from));
            else h.StrPut(to, text);
        }
    });
    if (masterNames.size() < tagFields.size()) {
        // The master gives the leading part of the key.
        while (!key.empty() && key.back() == ' ') key.pop_back();
    }
    // The same key at both ends limits the detail to the records that match the master's.
    handler_->SetRangeKeys(key, key);
}

// Computes a tag's key for values that are in no record, by filling the handler's record buffer
// for a moment. The former bytes return on success and on failure, so a record being shown or
// edited is not disturbed. The fill must stay within the record length, the part that is saved.
std::string TDravelDataSet::KeyOfRecord(DVobjIndexTag& tag, const std::function<void(DVO_dBHandler&)>& fill) {
    DVO_dBHandler& h = *handler_;
    const std::vector<uint8_t> saved(h.RecordBuffer(), h.RecordBuffer() + h.RecordLength());
    std::string key;
    bool passes = true;
    try {
        fill(h);
        tag.EvaluateKey(key, passes);
    } catch (...) {
        std::memcpy(h.RecordBuffer(), saved.data(), saved.size());
        throw;
    }
    std::memcpy(h.RecordBuffer(), saved.data(), saved.size());
    return key;
}

}  // namespace dbf
