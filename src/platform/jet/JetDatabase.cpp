/*
 * Reads, creates and extends Jet (Access) database files page by page. A change first writes its
 * new pages where the committed catalog does not point; CommitCatalog then writes a complete new
 * catalog, syncs, and rewrites the single page kCatalogPage, which is the moment the change takes
 * effect. TJetInserter gathers the rows of one new table and ends in that same commit, while
 * abandoning it goes through TJetDatabase::Rollback. The two classes share the page bookkeeping
 * (used_, free_, reused_, pageCount_, committedPages_) and active_, which admits one inserter at a
 * time.
 */
#include "platform/jet/JetDatabase.h"

#include "platform/sys/Files.h"
#include "platform/sys/Threads.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/sys/Utf8.h"

namespace jet {

namespace {

// Object kinds and flags of catalog rows.
constexpr int kObjectTable = 1;
constexpr int kObjectDatabase = 2;
constexpr int kObjectContainer = 3;
// Two bits, and either one marks a system object: UserTableNames hides such a table, and it can be
// neither dropped nor replaced.
constexpr uint32_t kSystemObjectFlags = 0x80000002;
// The id of a table is the page number of its definition. These fixed ids lie above the 24 bits
// used for page numbers, so they cannot meet the id of a table.
constexpr int32_t kRootId = 0x0F000000;
constexpr int32_t kTablesContainerId = 0x0F000001;
constexpr int32_t kDatabasesContainerId = 0x0F000002;
constexpr int32_t kRelationshipsContainerId = 0x0F000003;
constexpr int32_t kMSysDbId = 0x0F000004;

// Global usage map (page 1): one bit per page, set when the page is in use.
constexpr uint32_t kGlobalMapPage = 1;
// The largest bitmap that fits in the row on page 1, after the 5 bytes that lead an inline map.
constexpr size_t kGlobalInlineBytes = kMaxRowSize - 5;
// A bitmap page gives 4 bytes to its header and the rest to bits.
constexpr uint32_t kPagesPerMapPage = (kPageSize - 4) * 8;

// Access opens files of up to 2 GB.
constexpr uint32_t kMaxPages = uint32_t((int64_t(2) << 30) / kPageSize);

constexpr TDateTime kMinDate = -657434.0;  // 1 January 100
// Exclusive, so any time of day on 31 December 9999 still passes.
constexpr TDateTime kMaxDate = 2958466.0;  // 1 January 10000

// Flags in the two bits above the 30-bit length, in the first word of a long value's header. This
// one says that the bytes follow in the row, kLongValueSinglePage that they are one row elsewhere,
// and neither bit that they are a chain of rows.
constexpr uint32_t kLongValueInline = 0x80000000;
constexpr size_t kMaxLongValue = 0x3FFFFFFF;  // the length field's 30 bits
constexpr uint32_t kLongValueSinglePage = 0x40000000;
// Length and flags, then the row pointer, then four bytes left zero; the pointer is zero too for a
// value kept in the row.
constexpr size_t kLongValueHeader = 12;

// Used only for a new file. Load takes the layout from the definition in the file, which may
// differ.
std::vector<TJetColumnDef> CatalogColumns() {
    using T = TJetColumnType;
    return {
        {"Id", T::Long},           {"ParentId", T::Long},       {"Name", T::Text, 255},
        {"Type", T::Integer},      {"DateCreate", T::DateTime}, {"DateUpdate", T::DateTime},
        {"Owner", T::Binary, 255}, {"Flags", T::Long},          {"Database", T::Memo},
        {"Connect", T::Memo},      {"ForeignName", T::Text, 255}, {"RmtInfoShort", T::Binary, 255},
        {"RmtInfoLong", T::LongBinary}, {"Lv", T::LongBinary}, {"LvProp", T::LongBinary},
        {"LvModule", T::LongBinary},    {"LvExtra", T::LongBinary},
    };
}

// The other system tables a new database has; they stay empty.
struct TSystemTable {
    const char* Name;
    std::vector<TJetColumnDef> Columns;
};
std::vector<TSystemTable> OtherSystemTables() {
    using T = TJetColumnType;
    return {
        {"MSysACEs", {{"ACM", T::Long}, {"FInheritable", T::Boolean}, {"ObjectId", T::Long},
                      {"SID", T::Binary, 255}}},
        {"MSysQueries", {{"Attribute", T::Byte}, {"Expression", T::Memo}, {"Flag", T::Integer},
                         {"LvExtra", T::LongBinary}, {"Name1", T::Memo}, {"Name2", T::Memo},
                         {"ObjectId", T::Long}, {"Order", T::Binary, 255}}},
        {"MSysRelationships", {{"ccolumn", T::Long}, {"grbit", T::Long}, {"icolumn", T::Long},
                               {"szColumn", T::Text, 255}, {"szObject", T::Text, 255},
                               {"szReferencedColumn", T::Text, 255},
                               {"szReferencedObject", T::Text, 255},
                               {"szRelationship", T::Text, 255}}},
    };
}

std::string SysError(const std::string& what, const std::string& path, int code) {
    return what + " '" + FileNameForMessages(path) + "': " + std::strerror(code);
}

// Runs a file call, restating its failure in the database's words.
template <class F>
decltype(auto) FileCall(const char* what, const std::string& path, F call) {
    return WithFileErrors(call, [&](const EFileError& e) { throw EJetError(SysError(what, path, e.Code())); });
}

// Returns the column's Number, which is the index into a vector of cells, or -1 when there is no
// such column.
int ColumnIndex(const TTableLayout& layout, const char* name) {
    for (const TColumnLayout& c : layout.Columns)
        if (Utf8SameText(c.Def.Name, name)) return c.Number;
    return -1;
}

// Reads by the stored width: four bytes or more as a signed 32-bit number, two or three as a
// signed 16-bit number, a single byte as unsigned. Null and empty cells count as 0.
int32_t CellInt(const TCellBytes& cell) {
    if (cell.Null) return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(cell.Bytes.data());
    if (cell.Bytes.size() >= 4) return int32_t(Get32(b));
    if (cell.Bytes.size() >= 2) return int16_t(Get16(b));
    return cell.Bytes.empty() ? 0 : b[0];
}

// Stores the low bytes in little-endian order: 258 in two bytes is 02 01. Higher bytes are dropped
// without notice, so the range has to be checked before the call.
void SetCellInt(TCellBytes& cell, int64_t value, int size) {
    cell.Null = false;
    cell.Bytes.resize(size_t(size));
    for (int i = 0; i < size; ++i) cell.Bytes[i] = static_cast<char>((uint64_t(value) >> (8 * i)) & 0xFF);
}

// Copies the bit pattern of the double and does not convert its value to an integer.
void SetCellDouble(TCellBytes& cell, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    SetCellInt(cell, int64_t(bits), 8);
}

// Why EncodeText cannot store a text: it begins with U+FEFF and holds the
// character named here, whose UTF-16 form has a unit with a zero low byte.
std::string UnstorableTextReason(std::string_view utf8) {
    char32_t bad = 0;
    for (size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = Utf8Next(utf8, pos);
        // U+0100 fails the first test. U+10001 passes it, but its high surrogate D800 has a zero
        // low byte. The low surrogate has the same low byte as the character itself, so the first
        // test covers it.
        if ((cp & 0xFF) == 0 || (cp > 0xFFFF && ((0xD800 + ((cp - 0x10000) >> 10)) & 0xFF) == 0)) {
            bad = cp;
            break;
        }
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(bad));
    return std::string("a text that begins with U+FEFF (a byte-order mark) and holds ") + code +
           ": Jet keeps such a text only in its compressed form, which has no place for a character "
           "whose UTF-16 form holds a zero low byte";
}

// Characters Jet refuses in object names, and the other rules of its names.
void CheckName(const std::string& name, const char* what) {
    if (name.empty()) throw EJetError(std::string("A ") + what + " name must not be empty.");
    if (Utf8Length(name) > size_t(kMaxNameLength))
        throw EJetError(std::string("The ") + what + " name '" + name + "' is longer than " +
                        std::to_string(kMaxNameLength) + " characters.");
    if (name[0] == ' ')
        throw EJetError(std::string("The ") + what + " name '" + name +
                        "' must not start with a blank.");
    for (unsigned char c : name) {
        if (c < 32 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']')
            throw EJetError(std::string("The ") + what + " name '" + name +
                            "' holds a character Access does not allow in names (" +
                            (c < 32 ? "a control character" : std::string("'") + char(c) + "'") +
                            ").");
    }
    // Encodes the name as a trial, so that one which cannot be stored is refused before the
    // inserter takes any page.
    std::string stored;
    size_t units;
    if (!EncodeText(name, false, stored, units))
        throw EJetError(std::string("The ") + what + " name '" + name + "' is " + UnstorableTextReason(name) + ".");
}

std::string FormatInt(int64_t v) { return std::to_string(v); }

using uint128 = unsigned __int128;

// Valid up to n = 38, the largest power of ten that 128 bits can hold.
uint128 Power10(int n) {
    uint128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// Jet's decimal: a sign byte (0x80 when negative), then the unscaled
// magnitude as four 32-bit little-endian words, the most significant first.
void SetCellDecimal(TCellBytes& cell, bool negative, uint128 magnitude) {
    cell.Null = false;
    cell.Bytes.assign(17, '\0');
    // Zero is stored without a sign, even when the text said -0.
    cell.Bytes[0] = negative && magnitude != 0 ? char(0x80) : '\0';
    for (int w = 0; w < 4; ++w) {
        // The first word takes the top 32 bits, so a magnitude of 1 ends up in byte 13, the first
        // byte of the last word.
        const uint32_t word = uint32_t(magnitude >> (32 * (3 - w)));
        for (int i = 0; i < 4; ++i) cell.Bytes[1 + 4 * w + i] = char((word >> (8 * i)) & 0xFF);
    }
}

// Parses [-]digits[.digits] into a magnitude scaled by 10^scale; false when
// the text is not such a number or has more than 38 digits. More fraction
// digits than `scale` are rounded half away from zero; `inexact` tells
// whether any of them was not zero.
bool ParseDecimal(std::string_view text, int scale, bool& negative, uint128& magnitude,
                  bool* inexact = nullptr) {
    // For "12.345" at scale 2, the digits 1 to 4 build 1234, the 5 sets roundUp and inexact, and
    // the result is 1235. Blanks are allowed at both ends, but an exponent or any other character
    // makes the text fail.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    negative = false;
    if (inexact) *inexact = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    magnitude = 0;
    // fraction is -1 until the point is seen and then counts the digits behind it, which also
    // makes a second point end the number.
    int fraction = -1, digits = 0;
    bool roundUp = false;
    const uint128 limit = Power10(38);
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (c < '0' || c > '9') break;
        ++digits;
        if (fraction >= 0 && fraction >= scale) {
            // Only the first dropped digit decides the rounding: 0.1249999 at scale 2 gives 0.12.
            // The later ones can only make the result inexact.
            if (fraction == scale) roundUp = c >= '5';
            if (c != '0' && inexact) *inexact = true;
            ++fraction;
            continue;
        }
        if (magnitude >= limit) return false;
        magnitude = magnitude * 10 + uint128(c - '0');
        if (fraction >= 0) ++fraction;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    if (digits == 0 || i != text.size()) return false;
    // Pads up to the scale, so "5" at scale 4 gives 50000. A number without a point starts from 0
    // here.
    for (int f = std::max(fraction, 0); f < scale; ++f) {
        if (magnitude >= limit / 10) return false;
        magnitude *= 10;
    }
    // The sign is kept apart, so adding to the magnitude rounds away from zero. It can add a
    // digit: 9.99 at scale 1 becomes 100, which is why SetDecimal checks the precision after
    // parsing.
    if (roundUp) ++magnitude;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- database

TJetDatabase::TJetDatabase(std::string path) : path_(std::move(path)) {}

std::string TJetDatabase::Shown() const { return FileNameForMessages(path_); }

TJetDatabase::~TJetDatabase() { Close(); }

std::unique_ptr<TJetDatabase> TJetDatabase::Create(const std::string& path) {
    std::unique_ptr<TJetDatabase> db(new TJetDatabase(path));
    db->CreateFile(false);
    return db;
}

// Builds the database directly in the file at this path, which must be empty: there is no
// temporary name and no link at the end. After a failure the file is left to the caller.
std::unique_ptr<TJetDatabase> TJetDatabase::CreateInWorkFile(const std::string& path) {
    std::unique_ptr<TJetDatabase> db(new TJetDatabase(path));
    db->CreateFile(true);
    return db;
}

std::unique_ptr<TJetDatabase> TJetDatabase::Open(const std::string& path, const TFileId* sameAs) {
    std::unique_ptr<TJetDatabase> db(new TJetDatabase(path));
    // A file that cannot be opened for writing is tried again for reading, and only the second
    // failure is reported. Reading then works as usual, while CheckWritable refuses changes.
    try {
        db->file_ = TFile(path, TFileAccess::ReadWrite, {.SameFileAs = sameAs});
    } catch (const EFileError&) {
        db->file_ = FileCall("Cannot open the database", path,
                             [&] { return TFile(path, TFileAccess::Read, {.SameFileAs = sameAs}); });
        db->readOnly_ = TReadOnly::File;
    }
    // One writer at a time: a second one would build on a catalog that the
    // first is about to replace. A file whose mutex this process holds by
    // the file itself is locked already, by this process's other open.
    if (!db->file_.TryLock(db->readOnly_ == TReadOnly::No ? TFileLock::Exclusive : TFileLock::Shared) &&
        !NamedMutexHoldsFile(db->file_.Handle()))
        throw EJetError("The database '" + path + "' is in use by another program.");
    // Runs after the locking step, because the catalog and the page map it reads into memory are
    // what later commits build on.
    db->Load();
    return db;
}

std::unique_ptr<TJetDatabase> TJetDatabase::OpenOrCreate(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return Open(path);
    return Create(path);
}

// The inserter has to be abandoned while the file is still open, since undoing its work clears
// pages and shortens the file.
void TJetDatabase::Close() {
    if (active_) {
        active_->Abandon();
        active_ = nullptr;
    }
    file_ = TFile();
}

TPage TJetDatabase::ReadPage(uint32_t page) const {
    // The bound is pageCount_, which counts pages handed out by AllocatePage even before they are
    // written.
    if (page >= pageCount_) throw EJetError("The database '" + Shown() + "' is damaged: page " +
                                            std::to_string(page) + " is past its end.");
    TPage data(kPageSize);
    size_t n = FileCall("Cannot read the database", path_,
                        [&] { return file_.ReadAt(uint64_t(page) * kPageSize, data.data(), kPageSize); });
    // Reading such a page before its first write can come up short, and a short read is reported
    // as an I/O error rather than padded.
    if (n != kPageSize) throw EJetError(SysError("Cannot read the database", path_, EIO));
    return data;
}

// AllocatePage only counts, so writing a page past the old end is what makes the file grow.
void TJetDatabase::WritePage(uint32_t page, const uint8_t* data) {
    FileCall("Cannot write the database", path_, [&] { file_.WriteAt(uint64_t(page) * kPageSize, data, kPageSize); });
}

void TJetDatabase::Sync() {
    FileCall("Cannot write the database", path_, [&] { file_.Flush(false); });
}

// Open sets the reason File, and Load sets the other two from what it finds in the file. Reading
// does not depend on any of them.
void TJetDatabase::CheckWritable() const {
    if (!file_.IsOpen()) throw EJetError("The database '" + Shown() + "' is closed.");
    switch (readOnly_) {
    case TReadOnly::No:
        return;
    case TReadOnly::File:
        throw EJetError("The database '" + Shown() + "' is read-only: no table can be added to it.");
    case TReadOnly::MadeByAccess:
        throw EJetError("The database '" + Shown() +
                        "' was made by Microsoft Access: its tables have indexes, which this program cannot keep "
                        "up to date, so it adds no table to it. Export into a new database file, or let the export "
                        "replace this one.");
    case TReadOnly::UsageMap:
        throw EJetError("The database '" + Shown() +
                        "' keeps its free pages in a form this program does not write, so it adds no table to it. "
                        "Export into a new database file, or let the export replace this one.");
    }
}

// Lays down the fixed pages, the empty system tables and the first catalog, and leaves the
// database open. With inWorkFile the given file is used as it stands; otherwise a temporary file
// is built and linked to path_ as the last step.
void TJetDatabase::CreateFile(bool inWorkFile) {
    if (inWorkFile) {
        file_ = FileCall("Cannot create the database", path_, [&] { return TFile(path_, TFileAccess::ReadWrite); });
        if (FileCall("Cannot create the database", path_, [&] { return file_.Size(); }) != 0)
            throw EJetError("The file '" + Shown() + "' exists already.");
    } else {
        struct stat st;
        if (::stat(path_.c_str(), &st) == 0)
            throw EJetError("The file '" + Shown() + "' exists already.");
        // Built under a temporary name and linked into place complete, so
        // that a failure never leaves half a database under the real name.
        static std::atomic<unsigned> counter{0};
        // The process id and a counter keep two creations apart, in different processes as well as
        // within this one.
        const std::string temp = path_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        file_ = FileCall("Cannot create the database", path_, [&] {
            return TFile(temp, TFileAccess::ReadWrite, {.Disposition = TFileDisposition::CreateNew});
        });
    }
    file_.TryLock(TFileLock::Exclusive);
    try {
        // Needed before CommitCatalog, which encodes its rows with this layout.
        catalogLayout_ = BuildLayout(CatalogColumns());
        pageCount_ = 0;
        // The order gives the pages their fixed numbers: nothing is free yet and the count starts
        // at 0, so the header gets page 0, the global map page 1 and the catalog definition page
        // 2.
        const uint32_t header = AllocatePage();
        WritePage(header, BuildHeaderPage());
        AllocatePage();  // page 1: the global usage map, written by the catalog commit
        AllocatePage();  // page 2: the catalog's definition, likewise
        const auto systemTables = OtherSystemTables();
        // Empty usage maps of the system tables, two rows per table.
        const uint32_t mapPage = AllocatePage();
        TDataPageBuilder maps(0);
        const TUsageMapRow empty = BuildUsageMap({}, {});
        std::vector<TCatalogRow> rows;
        // Leaves Raw empty, which tells CommitCatalog to encode the row from its fields.
        auto addRow = [&](int32_t id, int32_t parent, const std::string& name, int type,
                          uint32_t flags) {
            TCatalogRow r;
            r.Id = id;
            r.ParentId = parent;
            r.Name = name;
            r.Type = type;
            r.Flags = flags;
            rows.push_back(std::move(r));
        };
        addRow(kTablesContainerId, kRootId, "Tables", kObjectContainer, 0);
        addRow(kDatabasesContainerId, kRootId, "Databases", kObjectContainer, 0);
        addRow(kRelationshipsContainerId, kRootId, "Relationships", kObjectContainer, 0);
        addRow(kMSysDbId, kDatabasesContainerId, "MSysDb", kObjectDatabase, 0);
        // The catalog lists itself, with its own definition page as its id.
        addRow(int32_t(kCatalogPage), kTablesContainerId, "MSysObjects", kObjectTable,
               kSystemObjectFlags);
        for (const TSystemTable& t : systemTables) {
            const uint32_t defPage = AllocatePage();
            TTableDef def;
            def.Columns = t.Columns;
            def.System = true;
            // The definition holds pointers to the map rows, so both rows are added before it is
            // built.
            def.UsedPagesMap = RowPointer(mapPage, uint32_t(maps.Add(
                reinterpret_cast<const uint8_t*>(empty.Row.data()), empty.Row.size())));
            def.FreePagesMap = RowPointer(mapPage, uint32_t(maps.Add(
                reinterpret_cast<const uint8_t*>(empty.Row.data()), empty.Row.size())));
            WritePage(defPage, BuildTableDefPages(def, {defPage})[0]);
            addRow(int32_t(defPage), kTablesContainerId, t.Name, kObjectTable, kSystemObjectFlags);
        }
        // Written once all system tables have added their two rows.
        WritePage(mapPage, maps.Page());
        // SwitchCatalog first reads page 2 back. That works in a new file because later pages are
        // written already, so the gap reads as a full page of zeros.
        CommitCatalog(std::move(rows), {}, {});
        if (!inWorkFile) FileCall("Cannot create the database", path_, [&] { file_.LinkAs(path_); });
    } catch (...) {
        // A work file is its owner's to drop.
        if (!inWorkFile) file_.Unlink();
        file_ = TFile();
        throw;
    }
}

// Goes from the header to the catalog's definition, from its usage map to the catalog rows, and
// last to the global usage map. Trouble with the global map only makes the database read-only,
// after the catalog has been read.
void TJetDatabase::Load() {
    const uint64_t size = FileCall("Cannot read the database", path_, [&] { return file_.Size(); });
    // The header, the global usage map and the catalog definition are the least a database holds.
    if (size < 3 * kPageSize || size % kPageSize != 0)
        throw EJetError("The file '" + Shown() + "' is not an Access database or is damaged.");
    pageCount_ = uint32_t(size / kPageSize);
    CheckHeaderPage(ReadPage(0), Shown());

    auto reader = [this](uint32_t p) { return ReadPage(p); };
    TTableDef catalog = ReadTableDef(kCatalogPage, reader);
    catalogLayout_ = BuildLayout(catalog.Columns);
    // New catalog rows would be missing from such an index, so changes are refused. A file already
    // opened for reading keeps that reason.
    if (catalog.IndexCount != 0 && readOnly_ == TReadOnly::No) readOnly_ = TReadOnly::MadeByAccess;
    const int idCol = ColumnIndex(catalogLayout_, "Id");
    const int parentCol = ColumnIndex(catalogLayout_, "ParentId");
    const int nameCol = ColumnIndex(catalogLayout_, "Name");
    const int typeCol = ColumnIndex(catalogLayout_, "Type");
    const int flagsCol = ColumnIndex(catalogLayout_, "Flags");
    // The two date columns may be missing; CommitCatalog fills them only where they exist.
    if (idCol < 0 || parentCol < 0 || nameCol < 0 || typeCol < 0 || flagsCol < 0)
        throw EJetError("The database '" + Shown() + "' has a catalog of an unknown form.");

    // A row pointer holds the page number in its upper 24 bits and the row number in the lowest 8,
    // so 0x0501 is row 1 of page 5.
    auto mapRow = [&](uint32_t pointer) {
        TPage page = ReadPage(pointer >> 8);
        for (const TRowSpan& r : PageRows(page))
            if (r.Index == int(pointer & 0xFF))
                return ReadUsageMap(page.data() + r.Offset, size_t(r.Length), reader);
        throw EJetError("The database '" + Shown() + "' is damaged: a page usage map is missing.");
    };
    catalogPages_ = mapRow(catalog.UsedPagesMap);
    // Remembered so that the next commit can release it together with the catalog pages.
    catalogMapPages_ = {catalog.UsedPagesMap >> 8};
    std::vector<TCellBytes> cells;
    for (uint32_t p : catalogPages_) {
        TPage page = ReadPage(p);
        // A page listed in the map counts only if it is a data page that names the catalog as its
        // owner.
        if (page[0] != kPageTypeData || Get32(page.data() + 4) != kCatalogPage) continue;
        for (const TRowSpan& r : PageRows(page)) {
            const uint8_t* data = page.data() + r.Offset;
            DecodeRow(catalogLayout_, data, size_t(r.Length), cells);
            TCatalogRow row;
            row.Id = CellInt(cells[idCol]);
            row.ParentId = CellInt(cells[parentCol]);
            row.Name = cells[nameCol].Null ? std::string() : DecodeText(cells[nameCol].Bytes);
            row.Type = CellInt(cells[typeCol]);
            row.Flags = uint32_t(CellInt(cells[flagsCol]));
            // The stored bytes are kept so that a later commit can copy the row as it is,
            // including the columns not decoded here.
            row.Raw.assign(reinterpret_cast<const char*>(data), size_t(r.Length));
            catalog_.push_back(std::move(row));
        }
    }

    // The global usage map: page 1, first row.
    used_.assign(pageCount_, 0);
    TPage global = ReadPage(kGlobalMapPage);
    std::vector<TRowSpan> globalRows = global[0] == kPageTypeData ? PageRows(global)
                                                                  : std::vector<TRowSpan>();
    // Without a map there is no telling which pages are free, so the database can be read but not
    // changed, and free_ stays empty.
    if (globalRows.empty() || globalRows[0].Index != 0) {
        if (readOnly_ == TReadOnly::No) readOnly_ = TReadOnly::UsageMap;
        return;
    }
    const uint8_t* g = global.data() + globalRows[0].Offset;
    const size_t gl = size_t(globalRows[0].Length);
    for (uint32_t p : ReadUsageMap(g, gl, reader))
        if (p < pageCount_) used_[p] = 1;
    // A first byte of 1 means that the row lists bitmap pages, four bytes each, with 0 for an
    // absent one. A row of 9 bytes holds two entries. The pages are kept because
    // WriteGlobalUsageMap rewrites them in place.
    if (g[0] == 1)
        for (size_t e = 0; 1 + e * 4 + 4 <= gl; ++e)
            if (uint32_t mp = Get32(g + 1 + e * 4)) globalMapPages_.push_back(mp);
    // Collects free pages from the highest down, so that AllocatePage takes the lowest from the
    // back. The fixed pages 0 to 2 are left out: with 6 pages, the loop visits 5, 4 and 3.
    if (readOnly_ == TReadOnly::No)
        for (uint32_t p = pageCount_; p-- > kCatalogPage + 1;)
            if (!used_[p]) free_.push_back(p);
}

// Finds system tables as well. The pointer goes into catalog_ and is no longer valid once
// CommitCatalog has replaced the rows.
const TJetDatabase::TCatalogRow* TJetDatabase::FindTable(std::string_view name) const {
    for (const TCatalogRow& r : catalog_)
        if (r.Type == kObjectTable && Utf8SameText(r.Name, name)) return &r;
    return nullptr;
}

std::vector<std::string> TJetDatabase::UserTableNames() const {
    std::vector<std::string> names;
    for (const TCatalogRow& r : catalog_)
        if (r.Type == kObjectTable && (r.Flags & kSystemObjectFlags) == 0) names.push_back(r.Name);
    return names;
}

bool TJetDatabase::HasTable(std::string_view name) const { return FindTable(name) != nullptr; }

std::vector<TJetColumnDef> TJetDatabase::TableColumns(std::string_view name) const {
    const TCatalogRow* row = FindTable(name);
    if (!row) throw EJetError("There is no table '" + std::string(name) + "' in the database.");
    // The low 24 bits of the id are the page where the table's definition begins.
    return ReadTableDef(uint32_t(row->Id) & 0xFFFFFF, [this](uint32_t p) { return ReadPage(p); })
        .Columns;
}

// Changes nothing, so a caller can ask first whether DropTable would refuse.
void TJetDatabase::CheckCanDrop(std::string_view name) const {
    CheckWritable();
    if (active_) throw EJetError("A table is being written; it must be finished first.");
    const TCatalogRow* row = FindTable(name);
    if (!row) throw EJetError("There is no table '" + std::string(name) + "' in the database.");
    if (row->Flags & kSystemObjectFlags)
        throw EJetError("The system table '" + std::string(name) + "' cannot be dropped.");
}

void TJetDatabase::DropTable(std::string_view name) {
    CheckCanDrop(name);
    const TCatalogRow* row = FindTable(name);
    std::vector<uint32_t> definition, data;
    // The pages must be collected while the definition can still be read, because the commit
    // clears it.
    TablePages(*row, definition, data);
    std::vector<TCatalogRow> rows;
    // Compares addresses, so exactly the row that was found is left out.
    for (const TCatalogRow& r : catalog_)
        if (&r != row) rows.push_back(r);
    // Definition pages are cleared and freed, data pages only freed, both after the new catalog is
    // in force.
    CommitCatalog(std::move(rows), definition, data);
}

void TJetDatabase::TablePages(const TCatalogRow& row, std::vector<uint32_t>& definition,
                              std::vector<uint32_t>& data) const {
    auto reader = [this](uint32_t p) { return ReadPage(p); };
    const uint32_t defPage = uint32_t(row.Id) & 0xFFFFFF;
    for (uint32_t p = defPage; p != 0;) {
        definition.push_back(p);
        // Each definition page holds the number of the next one at offset 4, and 0 ends the chain.
        p = Get32(ReadPage(p).data() + 4);
        // Keeps a damaged chain that runs in a circle from going on for ever.
        if (definition.size() > 64) break;
    }
    const TTableDef def = ReadTableDef(defPage, reader);
    // The map page goes with the definition. A table written by TJetInserter has a map page to
    // itself, so clearing it touches no other table.
    definition.push_back(def.UsedPagesMap >> 8);
    TPage mapPage = ReadPage(def.UsedPagesMap >> 8);
    for (const TRowSpan& r : PageRows(mapPage))
        if (r.Index == int(def.UsedPagesMap & 0xFF)) {
            data = ReadUsageMap(mapPage.data() + r.Offset, size_t(r.Length), reader);
            // A map of this form has bitmap pages of its own, and they are given up along with it.
            if (mapPage.data()[r.Offset] == 1)
                for (size_t e = 0; 1 + e * 4 + 4 <= size_t(r.Length); ++e)
                    if (uint32_t mp = Get32(mapPage.data() + r.Offset + 1 + e * 4))
                        definition.push_back(mp);
        }
}

// Makes every check on names and columns before it builds the inserter, whose constructor takes
// pages. pageCount_ is handed over as the length to return to if the table is abandoned. The table
// shows up in the catalog only after the inserter's Commit, and a table being replaced stays
// readable until then.
std::unique_ptr<TJetInserter> TJetDatabase::CreateTable(const std::string& name,
                                                         const std::vector<TJetColumnDef>& columns,
                                                         bool replaces) {
    CheckWritable();
    if (active_) throw EJetError("A table is being written; it must be finished first.");
    CheckName(name, "table");
    if (const TCatalogRow* old = FindTable(name)) {
        if (!replaces) throw EJetError("The table '" + name + "' exists already.");
        if (old->Flags & kSystemObjectFlags)
            throw EJetError("The system table '" + name + "' cannot be dropped.");
    }
    if (columns.empty()) throw EJetError("The table '" + name + "' needs at least one column.");
    if (columns.size() > size_t(kMaxColumns))
        throw EJetError("The table '" + name + "' has more than " + std::to_string(kMaxColumns) +
                        " columns.");
    for (size_t i = 0; i < columns.size(); ++i) {
        CheckName(columns[i].Name, "column");
        for (size_t j = 0; j < i; ++j)
            if (Utf8SameText(columns[i].Name, columns[j].Name))
                throw EJetError("The column name '" + columns[i].Name + "' is used twice.");
        const TJetColumnDef& c = columns[i];
        if ((c.Type == TJetColumnType::Text && (c.Size < 1 || c.Size > kMaxTextSize)) ||
            (c.Type == TJetColumnType::Binary && (c.Size < 1 || c.Size > kMaxBinarySize)))
            throw EJetError("The column '" + c.Name + "' has a size Access does not allow.");
        if (c.Type == TJetColumnType::Decimal &&
            (c.Precision < 1 || c.Precision > kMaxDecimalPrecision || c.Scale < 0 ||
             c.Scale > c.Precision))
            throw EJetError("The column '" + c.Name + "' has a precision Access does not allow.");
        // The counter is written as four bytes and read back as a signed 32-bit number.
        if (c.AutoIncrement && c.Type != TJetColumnType::Long)
            throw EJetError("The counter column '" + c.Name + "' must be a long integer.");
    }
    return std::unique_ptr<TJetInserter>(new TJetInserter(*this, name, columns, pageCount_, replaces));
}

// Writes the given rows as a complete new catalog on fresh pages and then switches to it. Until
// SwitchCatalog succeeds, the file and catalog_ both keep the earlier state. Pages in toClear are
// zeroed and freed afterwards, those in toFree only freed.
void TJetDatabase::CommitCatalog(std::vector<TCatalogRow> rows,
                                 const std::vector<uint32_t>& toClear,
                                 const std::vector<uint32_t>& toFree) {
    // Rows of the new catalog on fresh pages.
    std::vector<TCellBytes> cells(catalogLayout_.Columns.size());
    const int idCol = ColumnIndex(catalogLayout_, "Id");
    const int parentCol = ColumnIndex(catalogLayout_, "ParentId");
    const int nameCol = ColumnIndex(catalogLayout_, "Name");
    const int typeCol = ColumnIndex(catalogLayout_, "Type");
    const int flagsCol = ColumnIndex(catalogLayout_, "Flags");
    const int createdCol = ColumnIndex(catalogLayout_, "DateCreate");
    const int updatedCol = ColumnIndex(catalogLayout_, "DateUpdate");
    const TDateTime now = Now();
    std::vector<uint32_t> pages;
    TDataPageBuilder page(kCatalogPage);
    uint32_t pageNumber = 0;
    size_t units;
    for (TCatalogRow& r : rows) {
        // A row that has its stored bytes is copied unchanged, dates and undecoded columns
        // included. Only a new row is encoded, and its bytes then stay in memory for the next
        // commit.
        if (r.Raw.empty()) {
            // The cells are shared by all new rows, so the values of the one before are wiped.
            for (TCellBytes& c : cells) c = TCellBytes();
            SetCellInt(cells[idCol], r.Id, 4);
            SetCellInt(cells[parentCol], r.ParentId, 4);
            cells[nameCol].Null = false;
            EncodeText(r.Name, true, cells[nameCol].Bytes, units);
            SetCellInt(cells[typeCol], r.Type, 2);
            SetCellInt(cells[flagsCol], int32_t(r.Flags), 4);
            if (createdCol >= 0) SetCellDouble(cells[createdCol], now);
            if (updatedCol >= 0) SetCellDouble(cells[updatedCol], now);
            EncodeRow(catalogLayout_, cells, r.Raw);
        }
        if (r.Raw.size() > size_t(kMaxRowSize))
            throw EJetError("A catalog row of '" + r.Name + "' is too large.");
        // A full page is written when the next row does not fit; the last one is written after the
        // loop.
        if (pages.empty() || !page.Fits(r.Raw.size())) {
            if (!pages.empty()) WritePage(pageNumber, page.Page());
            page.Reset(kCatalogPage);
            pageNumber = AllocatePage();
            pages.push_back(pageNumber);
        }
        page.Add(reinterpret_cast<const uint8_t*>(r.Raw.data()), r.Raw.size());
    }
    if (!pages.empty()) WritePage(pageNumber, page.Page());

    std::vector<uint32_t> reserved;
    // A map too large for its row needs pages of its own, and their numbers must be known before
    // the map is built.
    for (int i = UsageMapExtraPages(pages); i > 0; --i) reserved.push_back(AllocatePage());
    const TUsageMapRow usedMap = BuildUsageMap(pages, reserved);
    const TUsageMapRow freeMap = BuildUsageMap({}, {});
    for (const auto& [mp, data] : usedMap.MapPages) WritePage(mp, data);
    const uint32_t mapPage = AllocatePage();
    TDataPageBuilder maps(0);
    const int usedRow = maps.Add(reinterpret_cast<const uint8_t*>(usedMap.Row.data()), usedMap.Row.size());
    const int freeRow = maps.Add(reinterpret_cast<const uint8_t*>(freeMap.Row.data()), freeMap.Row.size());
    WritePage(mapPage, maps.Page());

    TTableDef def;
    def.Columns.reserve(catalogLayout_.Columns.size());
    for (const TColumnLayout& c : catalogLayout_.Columns) def.Columns.push_back(c.Def);
    def.System = true;
    def.RowCount = uint32_t(rows.size());
    def.UsedPagesMap = RowPointer(mapPage, uint32_t(usedRow));
    def.FreePagesMap = RowPointer(mapPage, uint32_t(freeRow));
    // The definition must fit in one page, because replacing that single page is the whole switch.
    const std::vector<TPage> defPages = BuildTableDefPages(def, {kCatalogPage});

    // Everything new is on disk and marked in use before the switch.
    Sync();
    // Old and new pages are both marked in use at this point, so the map is right for whichever
    // catalog the disk holds after a crash.
    WriteGlobalUsageMap();
    Sync();
    SwitchCatalog(defPages[0]);
    // From here on Rollback will not cut the file below this length.
    committedPages_ = pageCount_;
    // TJetInserter::Commit compares this count to learn whether the switch took place before an
    // error.
    ++switches_;

    // Committed: the memory follows the file. Pages that nothing points to
    // any more are marked free; a failure there only leaves them marked in
    // use.
    std::vector<uint32_t> released = catalogPages_;
    released.insert(released.end(), catalogMapPages_.begin(), catalogMapPages_.end());
    released.insert(released.end(), toClear.begin(), toClear.end());
    // Pointers from FindTable end here, and so does the older row list.
    catalog_ = std::move(rows);
    catalogPages_ = std::move(pages);
    // These pages hold the maps of the new catalog and are released by the commit after this one.
    catalogMapPages_ = reserved;
    catalogMapPages_.push_back(mapPage);
    // Reused pages now belong to the committed state, so a later Rollback must not free them.
    reused_.clear();
    try {
        Release(released, true);
        Release(toFree, false);
        WriteGlobalUsageMap();
    } catch (const EJetError&) {
    }
}

void TJetDatabase::SwitchCatalog(const TPage& definition) {
    // Read before the write, as the copy to put back if the switch fails.
    const TPage earlier = ReadPage(kCatalogPage);
    try {
        WritePage(kCatalogPage, definition);
        Sync();
    } catch (const EJetError& e) {
        // A switch that did not reach the disk is undone, so that the file
        // keeps its earlier catalog, as the failure tells.
        try {
            WritePage(kCatalogPage, earlier);
            Sync();
        } catch (const EJetError&) {
            // Either catalog may be on disk now: the pages of both stay.
            committedPages_ = pageCount_;
            // Counted as a switch although an error follows, so that TJetInserter::Commit keeps
            // its pages and does not roll back.
            ++switches_;
            throw EJetError(std::string(e.what()) +
                            " The change could not be undone either: the database may hold it or not.");
        }
        // The earlier catalog is back on disk, and since catalog_ has not been touched yet, memory
        // agrees with it.
        throw;
    }
}

// Uses one of two forms. While the bitmap fits in the row on page 1 and no bitmap pages exist, it
// is kept inline; otherwise the row lists bitmap pages. Once there are bitmap pages, the inline
// form is not used again.
void TJetDatabase::WriteGlobalUsageMap() {
    std::string row;
    if (pageCount_ <= kGlobalInlineBytes * 8 && globalMapPages_.empty()) {
        row.assign(5 + kGlobalInlineBytes, '\0');
        // The bitmap starts at byte 5, so page 10 is bit 2 of byte 6. Past pageCount_ the bits
        // stay 0.
        for (uint32_t p = 0; p < pageCount_; ++p)
            if (used_[p]) row[5 + p / 8] = char(uint8_t(row[5 + p / 8]) | (1 << (p % 8)));
    } else {
        // Bitmap pages, one per 32,736 pages; new ones are themselves in use.
        // Always new pages at the end, never cut off again: page 1 will
        // point to them whatever happens to the rest of this change.
        while (globalMapPages_.size() * kPagesPerMapPage < pageCount_) {
            // Grows used_ and pageCount_ together and goes around AllocatePage, which might hand
            // out a free page. The loop tests again because each new page has to be covered too:
            // 65,473 pages need a third bitmap page, which makes 65,474.
            used_.push_back(1);
            globalMapPages_.push_back(pageCount_++);
            committedPages_ = pageCount_;
        }
        row.assign(1 + 4 * globalMapPages_.size(), '\0');
        row[0] = 1;
        for (size_t w = 0; w < globalMapPages_.size(); ++w) {
            Put32(reinterpret_cast<uint8_t*>(row.data()) + 1 + 4 * w, globalMapPages_[w]);
            TPage page(kPageSize, 0);
            page[0] = kPageTypeUsageMap;
            page[1] = 0x01;
            for (uint32_t bit = 0; bit < kPagesPerMapPage; ++bit) {
                // Page 40,000 falls in the second bitmap page as bit 7,264, which is bit 0 of byte
                // 912.
                uint32_t p = uint32_t(w) * kPagesPerMapPage + bit;
                if (p >= pageCount_) break;
                if (used_[p]) page[4 + bit / 8] |= uint8_t(1 << (bit % 8));
            }
            WritePage(globalMapPages_[w], page);
        }
    }
    // Page 1 is written last, after the bitmap pages it points to.
    TDataPageBuilder page(0);
    page.Add(reinterpret_cast<const uint8_t*>(row.data()), row.size());
    WritePage(kGlobalMapPage, page.Page());
}

// Takes the lowest free page, or else counts one more at the end. Nothing is written here, and a
// reused page still has its old bytes on disk, so the caller has to write the whole page.
uint32_t TJetDatabase::AllocatePage() {
    if (!free_.empty()) {
        const uint32_t page = free_.back();
        free_.pop_back();
        // Remembered so that Rollback can give the page back.
        reused_.push_back(page);
        used_[page] = 1;
        return page;
    }
    // The limit stops only growth: free pages inside the file can still be handed out when it has
    // been reached.
    if (pageCount_ >= kMaxPages)
        throw EJetError("The database '" + Shown() + "' would grow past 2 GB, the most Access can open.");
    used_.push_back(1);
    return pageCount_++;
}

// Pages no committed version points to any more become free for reuse;
// catalog and definition pages are cleared so that no stale copy of them
// can be mistaken for a live one.
void TJetDatabase::Release(const std::vector<uint32_t>& pages, bool zero) {
    static const TPage blank(kPageSize, 0);
    for (uint32_t p : pages) {
        // Leaves the fixed pages alone, and also pages past the end. A page that is free already
        // is passed over, so a number listed twice does not enter free_ twice.
        if (p <= kCatalogPage || p >= pageCount_ || !used_[p]) continue;
        if (zero) WritePage(p, blank);
        // Marked free only after the clearing worked; if the write fails, the page stays in use.
        used_[p] = 0;
        free_.push_back(p);
    }
    // Highest first, so that the lowest page is at the back for AllocatePage and gaps near the
    // front fill up first.
    std::sort(free_.begin(), free_.end(), std::greater<uint32_t>());
}

// Gives back the reused pages and cuts off what was added. A table begun at 100 pages and
// abandoned at 140 returns the file to 100. If the last of the 140 became a page of the global
// map, the file keeps its length, and pages 100 to 138 go to the free list unless they belong to
// that map as well.
void TJetDatabase::Rollback(uint32_t pageCount) {
    if (!file_.IsOpen()) return;
    try {
        // A failure here is let go: the pages not yet handled only stay marked in use.
        Release(reused_, true);
    } catch (const EJetError&) {
    }
    reused_.clear();
    // Pages past the old end that must stay (see WriteGlobalUsageMap) are
    // free again unless they are the global map's own.
    for (uint32_t p = pageCount; p < std::min(committedPages_, pageCount_); ++p)
        if (used_[p] && std::find(globalMapPages_.begin(), globalMapPages_.end(), p) ==
                            globalMapPages_.end()) {
            used_[p] = 0;
            free_.push_back(p);
        }
    std::sort(free_.begin(), free_.end(), std::greater<uint32_t>());
    // Pages up to committedPages_ may be referenced from the disk, so the cut must not go below
    // them.
    pageCount = std::max(pageCount, committedPages_);
    if (pageCount >= pageCount_) return;
    pageCount_ = pageCount;
    used_.resize(pageCount_);
    // Otherwise AllocatePage could hand out a page past the new end.
    free_.erase(std::remove_if(free_.begin(), free_.end(),
                               [&](uint32_t p) { return p >= pageCount_; }),
                free_.end());
    // The pages past the old end were never referenced; cutting them off
    // returns the file to its former length.
    try {
        file_.Truncate(uint64_t(pageCount_) * kPageSize);
    } catch (const EFileError&) {
    }
}

// ---------------------------------------------------------------- inserter

TJetInserter::TJetInserter(TJetDatabase& db, std::string name, std::vector<TJetColumnDef> columns,
                           uint32_t startPageCount, bool replaces)
    : db_(&db),
      name_(std::move(name)),
      layout_(BuildLayout(columns)),
      startPageCount_(startPageCount),
      dataPage_(0),
      lvalPage_(kLongValueOwner),
      replaces_(replaces) {
    TTableDef def;
    def.Columns = std::move(columns);
    // The number of definition pages follows from the columns, so the pages are taken now, while
    // their contents wait until Commit knows the row count and the usage maps.
    tdefPageCount_ = TableDefPageCount(def);
    tdefPage_ = db_->AllocatePage();
    for (int i = 1; i < tdefPageCount_; ++i) tdefMore_.push_back(db_->AllocatePage());
    // Data pages name the definition page as their owner, so its number has to be known before the
    // first row.
    dataPage_.Reset(tdefPage_);
    cells_.resize(layout_.Columns.size());
    // A Boolean column has no null state here: its value sits in Bool, and its cell is never
    // marked null.
    for (TColumnLayout& c : layout_.Columns)
        if (c.Def.Type == TJetColumnType::Boolean) cells_[c.Number].Null = false;
    db_->active_ = this;
    std::vector<TCellBytes> empty(layout_.Columns.size());
    // If even a row without values is too large, no row could ever be written.
    if (EncodedRowSize(layout_, empty) > size_t(kMaxRowSize)) {
        // A destructor does not run for an object whose constructor throws, so the pages are given
        // back by hand.
        Abandon();
        throw EJetError("The columns of the table '" + name_ + "' do not fit in an Access row.");
    }
}

TJetInserter::~TJetInserter() { Abandon(); }

// Works once; after Commit or an earlier Abandon it does nothing. done_ is tested before db_ is
// used, so an inserter that Close has abandoned can be destroyed after its database.
void TJetInserter::Abandon() {
    if (done_) return;
    done_ = true;
    if (db_ && db_->active_ == this) {
        db_->active_ = nullptr;
        db_->Rollback(startPageCount_);
    }
}

// The setters reach their cell through here, so a finished table or a wrong column number is
// refused before anything changes.
TCellBytes& TJetInserter::Cell(int column) {
    if (done_) throw EJetError("The table '" + name_ + "' is finished; no rows can be added.");
    if (column < 0 || column >= ColumnCount())
        throw EJetError("The table '" + name_ + "' has no column " + std::to_string(column) + ".");
    return cells_[column];
}

// Always throws; the setters go on as if a refused value could not get past it.
void TJetInserter::Refuse(int column, const std::string& what) const {
    throw EJetError("The column '" + layout_.Columns[column].Def.Name + "' of the table '" + name_ +
                    "' cannot hold " + what + ".");
}

void TJetInserter::RefuseText(int column, std::string_view utf8) {
    // Encoding may have touched the bytes already, so the cell is made null before the error
    // leaves.
    Cell(column).Null = true;
    Refuse(column, UnstorableTextReason(utf8));
}

void TJetInserter::SetNull(int column) {
    TCellBytes& cell = Cell(column);
    // Null becomes false, the nearest value that a Boolean column can hold.
    if (layout_.Columns[column].Def.Type == TJetColumnType::Boolean) {
        cell.Bool = false;
        return;
    }
    cell.Null = true;
}

void TJetInserter::SetBoolean(int column, bool value) {
    TCellBytes& cell = Cell(column);
    if (layout_.Columns[column].Def.Type == TJetColumnType::Boolean) {
        cell.Bool = value;
        return;
    }
    // In other columns true is stored as 1 and false as 0, as far as their type takes an integer.
    SetInteger(column, value ? 1 : 0);
}

// Stores the number in the form of the column's type and refuses what would not fit exactly. Text
// and memo columns receive its decimal digits.
void TJetInserter::SetInteger(int column, int64_t v) {
    TCellBytes& cell = Cell(column);
    const TJetColumnDef& def = layout_.Columns[column].Def;
    auto range = [&](int64_t lo, int64_t hi, int size) {
        if (v < lo || v > hi) Refuse(column, "the value " + FormatInt(v) + " (out of range)");
        SetCellInt(cell, v, size);
    };
    switch (def.Type) {
        case TJetColumnType::Boolean: cell.Bool = v != 0; return;
        case TJetColumnType::Byte: range(0, 255, 1); return;
        case TJetColumnType::Integer: range(INT16_MIN, INT16_MAX, 2); return;
        case TJetColumnType::Long: range(INT32_MIN, INT32_MAX, 4); return;
        case TJetColumnType::Currency:
            // Currency is kept in ten-thousandths, so 12 is stored as 120000. Dividing the limits
            // instead of multiplying the value keeps the test itself from overflowing.
            if (v > INT64_MAX / 10000 || v < INT64_MIN / 10000)
                Refuse(column, "the value " + FormatInt(v) + " (out of range)");
            SetCellInt(cell, v * 10000, 8);
            return;
        case TJetColumnType::Single:
            // A float has 24 significant bits: up to 16,777,216 each whole number is exact, but
            // 16,777,217 is not.
            if (v > (1 << 24) || v < -(1 << 24))
                Refuse(column, "the value " + FormatInt(v) + " exactly");
            SetFloat(column, double(v));
            return;
        case TJetColumnType::Double:
            // The same limit for a double, which has 53 significant bits.
            if (v > (int64_t(1) << 53) || v < -(int64_t(1) << 53))
                Refuse(column, "the value " + FormatInt(v) + " exactly");
            SetCellDouble(cell, double(v));
            return;
        case TJetColumnType::Decimal: {
            // Negating v + 1 and adding 1 afterwards avoids the overflow that negating the
            // smallest 64-bit number would cause.
            const uint128 magnitude = v < 0 ? uint128(-(v + 1)) + 1 : uint128(v);
            // With precision 5 and scale 2 there is room for three whole digits: 999 is stored as
            // 99900, and 1000 is refused.
            if (magnitude >= Power10(def.Precision - def.Scale))
                Refuse(column, "the value " + FormatInt(v) + " (more digits than its precision)");
            SetCellDecimal(cell, v < 0, magnitude * Power10(def.Scale));
            return;
        }
        case TJetColumnType::Text:
        case TJetColumnType::Memo: SetText(column, FormatInt(v)); return;
        default: Refuse(column, "an integer");
    }
}

void TJetInserter::SetFloat(int column, double v) {
    TCellBytes& cell = Cell(column);
    const TJetColumnDef& def = layout_.Columns[column].Def;
    // Comes first, because the comparisons and casts below need a finite number.
    if (!std::isfinite(v)) Refuse(column, "a value that is not a finite number");
    switch (def.Type) {
        case TJetColumnType::Single: {
            // Only the size is checked. Digits beyond the precision of a float are rounded away by
            // the cast.
            if (std::fabs(v) > FLT_MAX) Refuse(column, "a number this large");
            float f = float(v);
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            SetCellInt(cell, bits, 4);
            return;
        }
        case TJetColumnType::Double: SetCellDouble(cell, v); return;
        case TJetColumnType::DateTime: SetDateTime(column, v); return;
        case TJetColumnType::Currency: {
            double scaled = std::nearbyint(v * 10000.0);
            // The bounds lie just inside the 64-bit range, so the cast that follows is defined. An
            // amount of 1.5 arrives here as 15000.
            if (!(scaled > -9.2233720368547e18 && scaled < 9.2233720368547e18))
                Refuse(column, "a number this large");
            SetCellInt(cell, int64_t(scaled), 8);
            return;
        }
        case TJetColumnType::Boolean:
        case TJetColumnType::Byte:
        case TJetColumnType::Integer:
        case TJetColumnType::Long:
            // 9.0e15 is a little below 2 to the power of 53, so a number that passes is an exact
            // integer. The range of the column itself is checked by SetInteger.
            if (v != std::trunc(v) || std::fabs(v) > 9.0e15)
                Refuse(column, "a number with a fraction or this large");
            SetInteger(column, int64_t(v));
            return;
        case TJetColumnType::Decimal: SetDecimal(column, v); return;
        default: Refuse(column, "a number");
    }
}

// The amount is in ten-thousandths, the unit of a currency column, which therefore takes it
// unchanged.
void TJetInserter::SetCurrency(int column, int64_t tenThousandths) {
    TCellBytes& cell = Cell(column);
    switch (layout_.Columns[column].Def.Type) {
        case TJetColumnType::Currency: SetCellInt(cell, tenThousandths, 8); return;
        case TJetColumnType::Double: SetCellDouble(cell, double(tenThousandths) / 10000.0); return;
        case TJetColumnType::Decimal: {
            const bool negative = tenThousandths < 0;
            const uint64_t m = negative ? uint64_t(-(tenThousandths + 1)) + 1 : uint64_t(tenThousandths);
            char text[48];
            // Written as text to avoid floating point: -12345 becomes "-1.2345", and SetText
            // passes it on to SetDecimal, which rounds to the column's scale.
            std::snprintf(text, sizeof text, "%s%llu.%04llu", negative ? "-" : "",
                          (unsigned long long)(m / 10000), (unsigned long long)(m % 10000));
            SetText(column, text);
            return;
        }
        default: Refuse(column, "a currency amount");
    }
}

void TJetInserter::SetDateTime(int column, TDateTime value) {
    TCellBytes& cell = Cell(column);
    switch (layout_.Columns[column].Def.Type) {
        case TJetColumnType::DateTime:
            // Access's dates run from 1 January 100 to 31 December 9999. The
            // day is the whole part: before 30 December 1899 the time of day
            // takes the value further from 0 (12:00 on 1 January 100 is
            // -657434.5).
            if (!(std::trunc(value) >= kMinDate && value < kMaxDate))
                Refuse(column, "a date outside the years 100 to 9999");
            SetCellDouble(cell, value);
            return;
        case TJetColumnType::Double:
            // A number column takes the plain day count, without the limits on the year.
            if (!std::isfinite(value)) Refuse(column, "a date that is not a number");
            SetCellDouble(cell, value);
            return;
        default: Refuse(column, "a date");
    }
}

// Stores text in text and memo columns and parses it for number and GUID columns. Whole-number and
// currency columns refuse a text that they cannot hold exactly, while a decimal column rounds it
// to its scale.
void TJetInserter::SetText(int column, std::string_view utf8) {
    TCellBytes& cell = Cell(column);
    const TJetColumnDef& def = layout_.Columns[column].Def;
    size_t units = 0;
    switch (def.Type) {
        case TJetColumnType::Text:
            if (!EncodeText(utf8, true, cell.Bytes, units)) RefuseText(column, utf8);
            // The length is known only after encoding, when the bytes are in the cell already.
            // Making the cell null keeps a caller that catches the error and posts the row from
            // storing the long text.
            if (units > size_t(def.Size)) {
                cell.Null = true;
                Refuse(column, "a text of " + std::to_string(units) + " characters (at most " +
                                   std::to_string(def.Size) + ")");
            }
            cell.Null = false;
            return;
        case TJetColumnType::Memo:
            // Jet compresses only memos of up to 1024 characters.
            if (!EncodeText(utf8, Utf8Length(utf8) <= 1024, cell.Bytes, units)) RefuseText(column, utf8);
            cell.Null = false;
            return;
        case TJetColumnType::Decimal: SetDecimal(column, utf8); return;
        case TJetColumnType::Byte:
        case TJetColumnType::Integer:
        case TJetColumnType::Long:
        case TJetColumnType::Currency: {
            // Exact: whole numbers, or up to four places for currency.
            const int scale = def.Type == TJetColumnType::Currency ? 4 : 0;
            bool negative, inexact;
            uint128 magnitude;
            // For a whole-number column "1.0" passes, because only zeros are dropped, while "1.5"
            // is refused as inexact.
            if (!ParseDecimal(utf8, scale, negative, magnitude, &inexact) || inexact)
                Refuse(column, "the text '" + std::string(utf8) + "' as a number");
            // The negative side reaches one further, so the smallest 64-bit number is accepted.
            if (magnitude > uint128(INT64_MAX) + (negative ? 1 : 0))
                Refuse(column, "the value " + std::string(utf8) + " (out of range)");
            // Negated as an unsigned number, which cannot overflow for that smallest value.
            const int64_t v = negative ? int64_t(0 - uint64_t(magnitude)) : int64_t(magnitude);
            // For currency the scale of 4 has already produced ten-thousandths: "12.5" arrives as
            // 125000.
            if (scale) SetCurrency(column, v);
            else SetInteger(column, v);
            return;
        }
        case TJetColumnType::Single:
        case TJetColumnType::Double: {
            double v = 0;
            size_t b = 0, e = utf8.size();
            while (b < e && utf8[b] == ' ') ++b;
            while (e > b && utf8[e - 1] == ' ') --e;
            // std::from_chars takes no leading plus sign, so it is skipped here.
            if (b < e && utf8[b] == '+') ++b;
            auto [end, ec] = std::from_chars(utf8.data() + b, utf8.data() + e, v);
            if (ec != std::errc() || end != utf8.data() + e || b == e)
                Refuse(column, "the text '" + std::string(utf8) + "' as a number");
            SetFloat(column, v);
            return;
        }
        case TJetColumnType::Guid: {
            // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}, braces optional.
            std::string hex;
            // Hyphens, braces and blanks are dropped wherever they stand; what counts is that 32
            // hexadecimal digits remain.
            for (char ch : utf8)
                if (std::isxdigit(static_cast<unsigned char>(ch))) hex.push_back(ch);
                else if (ch != '-' && ch != '{' && ch != '}' && ch != ' ')
                    Refuse(column, "the text '" + std::string(utf8) + "' as a GUID");
            if (hex.size() != 32) Refuse(column, "the text '" + std::string(utf8) + "' as a GUID");
            // A text that begins 00112233-4455-6677 is stored as 33 22 11 00 55 44 77 66, and the
            // last eight bytes keep their order.
            uint8_t b[16];
            for (int i = 0; i < 16; ++i) b[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
            // The first three groups are stored little-endian.
            std::swap(b[0], b[3]);
            std::swap(b[1], b[2]);
            std::swap(b[4], b[5]);
            std::swap(b[6], b[7]);
            cell.Null = false;
            cell.Bytes.assign(reinterpret_cast<const char*>(b), 16);
            return;
        }
        default: Refuse(column, "text");
    }
}

// Returns whether the value was stored exactly. At scale 2, "1.250" gives true, while "1.255" is
// stored as 1.26 and gives false. A text that is no number or has too many digits is refused with
// an error.
bool TJetInserter::SetDecimal(int column, std::string_view text) {
    TCellBytes& cell = Cell(column);
    const TJetColumnDef& def = layout_.Columns[column].Def;
    if (def.Type != TJetColumnType::Decimal) Refuse(column, "a decimal number");
    bool negative, inexact;
    uint128 magnitude;
    if (!ParseDecimal(text, def.Scale, negative, magnitude, &inexact))
        Refuse(column, "the text '" + std::string(text) + "' as a number");
    // Tested after rounding: 9.995 with precision 3 and scale 2 becomes 1000 and is refused.
    if (magnitude >= Power10(def.Precision))
        Refuse(column, "the value " + std::string(text) + " (more digits than its precision)");
    SetCellDecimal(cell, negative, magnitude);
    return !inexact;
}

bool TJetInserter::SetDecimal(int column, double value) {
    if (!std::isfinite(value)) Refuse(column, "a value that is not a finite number");
    if (std::fabs(value) >= 1e28) Refuse(column, "a number this large");
    // The double's shortest digits, rounded once to the scale: digits printed
    // to one place past it would be rounded twice (0.1249999 gave 0.125 and
    // then 0.13). The smallest double needs 330 places.
    char text[400];
    // Fixed notation, because ParseDecimal does not read exponents.
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return SetDecimal(column, std::string_view(text, size_t(r.ptr - text)));
}

// The bytes are stored in the order given. For a GUID this means the stored form, since the swap
// that SetText makes is not made here.
void TJetInserter::SetBytes(int column, std::string_view bytes) {
    TCellBytes& cell = Cell(column);
    const TJetColumnDef& def = layout_.Columns[column].Def;
    switch (def.Type) {
        case TJetColumnType::Binary:
            if (bytes.size() > size_t(def.Size))
                Refuse(column, std::to_string(bytes.size()) + " bytes (at most " +
                                   std::to_string(def.Size) + ")");
            break;
        // No limit here; StoreLongValue checks the length when it moves the value out of the row.
        case TJetColumnType::LongBinary: break;
        case TJetColumnType::Guid:
            if (bytes.size() != 16) Refuse(column, "a GUID of " + std::to_string(bytes.size()) + " bytes");
            break;
        default: Refuse(column, "binary data");
    }
    cell.Null = false;
    cell.Bytes.assign(bytes.data(), bytes.size());
}

// Puts a value on the open long-value page, which values of several rows and columns share. The
// page is written when the next value does not fit, or by Commit, so the returned pointer may name
// a page not yet on disk.
uint32_t TJetInserter::WriteLongValueRow(const uint8_t* data, size_t length) {
    if (!lvalPageOpen_ || !lvalPage_.Fits(length)) {
        if (lvalPageOpen_) db_->WritePage(lvalPageNumber_, lvalPage_.Page());
        lvalPage_.Reset(kLongValueOwner);
        lvalPageNumber_ = db_->AllocatePage();
        lvalPageOpen_ = true;
    }
    return RowPointer(lvalPageNumber_, uint32_t(lvalPage_.Add(data, length)));
}

// Moves a long value out of the row onto long-value pages; the cell keeps
// the 12-byte reference.
void TJetInserter::StoreLongValue(TCellBytes& cell) {
    const size_t length = cell.Bytes.size();
    if (length > kMaxLongValue)
        throw EJetError("A value of the table '" + name_ + "' is larger than Access can store (1 GB).");
    const auto* data = reinterpret_cast<const uint8_t*>(cell.Bytes.data());
    uint8_t header[kLongValueHeader] = {};
    if (length <= size_t(kMaxRowSize)) {
        // A value of 1000 bytes (0x3E8) gets the first word 0x400003E8.
        Put32(header, uint32_t(length) | kLongValueSinglePage);
        Put32(header + 4, WriteLongValueRow(data, length));
    } else {
        // A chain of rows, each led by the address of the next. Written from
        // the tail, which shares a page with other values; the full pieces
        // before it take a page each.
        const size_t chunks = (length + kLongValueChunk - 1) / kLongValueChunk;
        size_t tail = length - (chunks - 1) * kLongValueChunk;
        // Four zero bytes in place of a next address mark the end of the chain.
        scratch_.assign(4, '\0');
        scratch_.append(reinterpret_cast<const char*>(data) + (chunks - 1) * kLongValueChunk, tail);
        uint32_t next = WriteLongValueRow(reinterpret_cast<const uint8_t*>(scratch_.data()),
                                          scratch_.size());
        TDataPageBuilder page(kLongValueOwner);
        // Counts down to 0, because a piece needs the address of the one after it. With three
        // chunks the tail is piece 2, followed by pieces 1 and 0, and next ends up as the address
        // where the value begins.
        for (size_t i = chunks - 1; i-- > 0;) {
            scratch_.assign(4, '\0');
            Put32(reinterpret_cast<uint8_t*>(scratch_.data()), next);
            scratch_.append(reinterpret_cast<const char*>(data) + i * kLongValueChunk, kLongValueChunk);
            page.Reset(kLongValueOwner);
            page.Add(reinterpret_cast<const uint8_t*>(scratch_.data()), scratch_.size());
            // These pages do not go through lvalPage_, which stays open for smaller values.
            const uint32_t pageNumber = db_->AllocatePage();
            db_->WritePage(pageNumber, page.Page());
            next = RowPointer(pageNumber, 0);
        }
        Put32(header, uint32_t(length));
        Put32(header + 4, next);
    }
    cell.Bytes.assign(reinterpret_cast<const char*>(header), sizeof header);
}

// The cells are emptied whether or not the row could be written, so the next row does not inherit
// values from a failed one.
void TJetInserter::Post() {
    if (done_) throw EJetError("The table '" + name_ + "' is finished; no rows can be added.");
    try {
        WriteRow();
    } catch (...) {
        ClearRow();
        throw;
    }
    ClearRow();
}

// Sets each column back to null, or false for a Boolean; a column that is not set for a row is
// stored that way.
void TJetInserter::ClearRow() {
    for (TColumnLayout& c : layout_.Columns) {
        TCellBytes& cell = cells_[c.Number];
        cell.Null = c.Def.Type != TJetColumnType::Boolean;
        cell.Bool = false;
        cell.Bytes.clear();
    }
}

void TJetInserter::WriteRow() {
    // The table definition keeps the row count in 32 bits.
    if (rows_ >= int64_t(UINT32_MAX))
        throw EJetError("The table '" + name_ + "' cannot hold more rows.");
    for (const TColumnLayout& c : layout_.Columns)
        if (c.Def.AutoIncrement && cells_[c.Number].Null) SetCellInt(cells_[c.Number], nextCounter_, 4);
    // Moves the counter past the value just used, whether it was given by the caller or filled in
    // above. With nextCounter_ at 4, an explicit 10 makes the next one 11; a negative or smaller
    // value leaves it alone.
    for (const TColumnLayout& c : layout_.Columns)
        if (c.Def.AutoIncrement && !cells_[c.Number].Null) {
            const int32_t v = CellInt(cells_[c.Number]);
            if (v >= 0 && v < INT32_MAX && uint32_t(v) >= nextCounter_) nextCounter_ = uint32_t(v) + 1;
        }

    // Long values stay in the row while the row fits a page; the largest go
    // to long-value pages first.
    size_t size = EncodedRowSize(layout_, cells_);
    longValues_.clear();
    for (const TColumnLayout& c : layout_.Columns)
        if (IsLongValue(c.Def.Type) && !cells_[c.Number].Null) {
            // A long value takes its 12-byte header whether it stays in the row or not, so moving
            // it out later saves exactly its own bytes.
            size += kLongValueHeader;
            longValues_.push_back(c.Number);
        }
    // Largest first, so that few values have to move, and so that the loop below can stop at the
    // first one it leaves in the row.
    std::sort(longValues_.begin(), longValues_.end(), [&](int a, int b) {
        return cells_[a].Bytes.size() > cells_[b].Bytes.size();
    });
    size_t next = 0;
    // A value moves out while the row is too large, and one above 1024 bytes moves out even if the
    // row would fit.
    while (next < longValues_.size() &&
           (size > size_t(kMaxRowSize) || cells_[longValues_[next]].Bytes.size() > 1024)) {
        TCellBytes& cell = cells_[longValues_[next++]];
        size -= cell.Bytes.size();
        StoreLongValue(cell);
    }
    // Only values that cannot be moved are left to blame, such as many long text columns.
    if (size > size_t(kMaxRowSize))
        throw EJetError("A row of the table '" + name_ + "' is too large for Access (" +
                        std::to_string(size) + " bytes; at most " + std::to_string(kMaxRowSize) +
                        ").");
    for (size_t i = next; i < longValues_.size(); ++i) {
        TCellBytes& cell = cells_[longValues_[i]];
        uint8_t header[kLongValueHeader] = {};
        // Values that stay get the header in front of their bytes, with the inline flag and no row
        // pointer.
        Put32(header, uint32_t(cell.Bytes.size()) | kLongValueInline);
        cell.Bytes.insert(0, reinterpret_cast<const char*>(header), sizeof header);
    }
    EncodeRow(layout_, cells_, row_);

    if (!dataPageOpen_ || !dataPage_.Fits(row_.size())) {
        // Must come before Reset, which starts the page anew and would lose the rows gathered on
        // it.
        FlushDataPage();
        dataPage_.Reset(tdefPage_);
        dataPageNumber_ = db_->AllocatePage();
        // Commit builds the table's usage map from this list. Pages are taken only when a row
        // needs one, so an empty table has none.
        dataPages_.push_back(dataPageNumber_);
        dataPageOpen_ = true;
    }
    dataPage_.Add(reinterpret_cast<const uint8_t*>(row_.data()), row_.size());
    ++rows_;
}

void TJetInserter::FlushDataPage() {
    if (dataPageOpen_ && dataPage_.RowCount() > 0) db_->WritePage(dataPageNumber_, dataPage_.Page());
}

// Writes the last open pages, then the usage maps that list the data pages, then the definition
// that points to the maps, and last the catalog row that points to the definition. Only
// CommitCatalog makes the table visible, so an earlier failure can be rolled back in full.
void TJetInserter::Commit() {
    if (done_) throw EJetError("The table '" + name_ + "' is finished already.");
    const uint64_t switchesBefore = db_->switches_;
    try {
        FlushDataPage();
        if (lvalPageOpen_) db_->WritePage(lvalPageNumber_, lvalPage_.Page());

        std::vector<uint32_t> reserved;
        for (int i = UsageMapExtraPages(dataPages_); i > 0; --i) reserved.push_back(db_->AllocatePage());
        const TUsageMapRow usedMap = BuildUsageMap(dataPages_, reserved);
        const TUsageMapRow freeMap = BuildUsageMap({}, {});
        for (const auto& [mp, data] : usedMap.MapPages) db_->WritePage(mp, data);
        const uint32_t mapPage = db_->AllocatePage();
        TDataPageBuilder maps(0);
        const int usedRow = maps.Add(reinterpret_cast<const uint8_t*>(usedMap.Row.data()), usedMap.Row.size());
        const int freeRow = maps.Add(reinterpret_cast<const uint8_t*>(freeMap.Row.data()), freeMap.Row.size());
        db_->WritePage(mapPage, maps.Page());

        TTableDef def;
        for (const TColumnLayout& c : layout_.Columns) def.Columns.push_back(c.Def);
        def.RowCount = uint32_t(rows_);
        for (const TColumnLayout& c : layout_.Columns)
            if (c.Def.AutoIncrement) def.AutoNumber = nextCounter_;
        def.UsedPagesMap = RowPointer(mapPage, uint32_t(usedRow));
        def.FreePagesMap = RowPointer(mapPage, uint32_t(freeRow));
        std::vector<uint32_t> defPages{tdefPage_};
        defPages.insert(defPages.end(), tdefMore_.begin(), tdefMore_.end());
        const std::vector<TPage> defData = BuildTableDefPages(def, defPages);
        for (size_t i = 0; i < defPages.size(); ++i) db_->WritePage(defPages[i], defData[i]);

        // The table replaced leaves the catalog in the same switch that adds
        // this one; its pages are freed only after the switch.
        const TJetDatabase::TCatalogRow* old = replaces_ ? db_->FindTable(name_) : nullptr;
        std::vector<uint32_t> oldDefinition, oldData;
        // Reads the old definition and map while they are still intact, as the commit clears them.
        if (old) db_->TablePages(*old, oldDefinition, oldData);
        std::vector<TJetDatabase::TCatalogRow> rows;
        for (const auto& r : db_->catalog_)
            if (&r != old) rows.push_back(r);
        TJetDatabase::TCatalogRow row;
        row.Id = int32_t(tdefPage_);
        row.ParentId = kTablesContainerId;
        // Prefers the id that the file itself gives its "Tables" container; the constant above is
        // the fallback.
        for (const auto& r : db_->catalog_)
            if (r.Type == kObjectContainer && r.Name == "Tables") row.ParentId = r.Id;
        row.Name = name_;
        row.Type = kObjectTable;
        rows.push_back(std::move(row));
        db_->CommitCatalog(std::move(rows), oldDefinition, oldData);
    } catch (...) {
        // A switch that could not be undone may have put the table in the
        // file: its pages must not be given up.
        if (db_->switches_ != switchesBefore) {
            done_ = true;
            db_->active_ = nullptr;
        } else {
            // No switch took place, so the catalog on disk does not know these pages and they can
            // be given back.
            Abandon();
        }
        throw;
    }
    // Ends the inserter without a rollback; the Abandon in its destructor then finds nothing to
    // do.
    done_ = true;
    db_->active_ = nullptr;
}

}  // namespace jet
