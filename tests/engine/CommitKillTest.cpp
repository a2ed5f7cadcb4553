// Exports killed at every call of their commit that gives, takes or moves a
// name (and at every fsync of a format that commits by itself), and at
// random moments: the folder holds the earlier files or the new ones whole,
// never a mix, and nothing hidden once later exports ran into it. Files
// committed one by one are whole at once; a pair (a table and its memo, a
// document and its schema) and a folder of BLOB files are whole once the
// next export into the folder put right what the kill left.

#include "engine/AccessDataWriter.h"
#include "engine/BlobDataExport.h"
#include "engine/CSVDataWriter.h"
#include "engine/CoreDataWriter.h"
#include "engine/WriterSettingsDBF.h"
#include "engine/WriterSettingsExcel.h"
#include "engine/XMLDataWriter.h"
#include "platform/sys/Files.h"
#include "writers/Writers.h"

#include "KillPoints.h"
#include "WriterTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <random>
#include <set>
#include <utility>

namespace {

namespace fs = std::filesystem;
using killpoints::TFolderState;
using testsupport::TempDir;

// Rows of the earlier export (generation 0) or of the new one (1): an
// integer, a text and a memo; the new one has more rows, longer values and
// one more column, so no file of it (a schema neither) reads like the
// earlier one.
std::unique_ptr<TMemDataSet> Rows(int generation, int rows, bool memo = true)
{
    std::vector<TColumnInfo> columns = {{"n", ftInteger}, {"s", ftString, 40}};
    if (memo) columns.push_back({"m", ftMemo});
    if (generation == 1) columns.push_back({"f", ftFloat});
    std::vector<std::vector<TDbValue>> values;
    const std::string tag = generation == 0 ? "earlier " : "new value ";
    for (int i = 0; i < rows + generation * 3; ++i) {
        std::vector<TDbValue> row = {TDbValue::FromInteger(i * (generation + 1)),
                                     TDbValue::FromString(tag + std::to_string(i))};
        if (memo) row.push_back(TDbValue::FromString(tag + "memo " + std::string(20 + i % 7, 'm')));
        if (generation == 1) row.push_back(TDbValue::FromFloat(i + 0.5));
        values.push_back(std::move(row));
    }
    return writertest::MakeDataSet(columns, values);
}

std::unique_ptr<TCoreDataWriter> FileWriter(TExportTypeCode code, const std::string& fileName, bool replace)
{
    RegisterAllWriters();
    std::unique_ptr<TCoreDataWriter> writer = CreateDataWriter(code);
    writertest::UseIsoFormats(*writer);
    auto* file = Supports<IFileWritable>(&writer->Properties());
    file->SetFileName(fileName);
    file->SetDropFileIsExist(replace);
    return writer;
}

// The export's notes.
std::vector<std::string> ExportFile(TExportTypeCode code, const std::string& fileName, TDataSet& ds)
{
    auto writer = FileWriter(code, fileName, true);
    writertest::RunExport(*writer, ds);
    return writer->Notes();
}

// ---- The exports ----

// One kind of export: `run` writes generation 0 (the earlier files) or 1
// (the new ones) into a folder.
struct TKillCase {
    const char* name;
    void (*run)(const std::string& dir, int generation, int rows);
    // The files are whole right after the kill (committed by one rename each,
    // or by the format itself); else once the next export into the folder ran.
    bool wholeAtOnce;
    // What the folder's files hold, for comparing runs; its bytes unless the
    // format writes the moment of writing into its files.
    std::string (*describe)(const std::string& dir) = nullptr;
    // The next export into the folder, of files named "other...": the same
    // kind of export (generation 2) where only that one puts right what a
    // kill left, else a CSV file.
    bool nextOfTheSameKind = false;
};

void RunCsv(const std::string& dir, int generation, int rows)
{
    auto ds = Rows(generation, rows);
    ExportFile(TExportTypeCode::CSV, dir + "/out.csv", *ds);
}

// Generation 0 splits the rows into a part each, generation 1 into parts of
// four: its set replaces the earlier one whole, the earlier parts past its
// own with it.
void RunCsvSplit(const std::string& dir, int generation, int rows)
{
    auto ds = Rows(generation, rows);
    auto writer = FileWriter(TExportTypeCode::CSV, dir + "/out.csv", true);
    auto& split = static_cast<TCSVWriterProperties&>(writer->Properties()).MultipleFileProp();
    split.UseMultipleFiles = true;
    split.RecordsPerFile = generation == 0 ? 1 : 4;
    writertest::RunExport(*writer, *ds);
}

// A name as long as the file system takes, less four bytes.
void RunCsvLongName(const std::string& dir, int generation, int rows)
{
    auto ds = Rows(generation, rows);
    ExportFile(TExportTypeCode::CSV, dir + "/" + std::string(FileNameLimit(dir) - 8, 'n') + ".csv", *ds);
}

void RunXlsx(const std::string& dir, int generation, int rows)
{
    auto ds = Rows(generation, rows);
    ExportFile(TExportTypeCode::XLSX, dir + "/out.xlsx", *ds);
}

// The table and its memo file; without `memoThen`, the new table has no memo
// column and the earlier memo file goes.
template <bool memoThen>
void RunDbf(const std::string& dir, int generation, int rows)
{
    auto ds = Rows(generation, rows, generation == 0 || memoThen);
    auto writer = FileWriter(TExportTypeCode::DBF, dir + "/t.dbf", true);
    static_cast<TDBFWriterProperties&>(writer->Properties()).DBFVersion = fvxBase4;
    writertest::RunExport(*writer, *ds);
}

void RunXml(const std::string& dir, int generation, int rows)
{
    auto ds = Rows(generation, rows);
    auto writer = FileWriter(TExportTypeCode::XML, dir + "/t.xml", true);
    auto& props = static_cast<TXMLWriterProperties&>(writer->Properties());
    props.CenerateXsd = true;
    props.TableName = "t";
    writertest::RunExport(*writer, *ds);
}

// Two objects in one document and one schema.
void RunXmlOneFile(const std::string& dir, int generation, int rows)
{
    auto writer = FileWriter(TExportTypeCode::XML, dir + "/all.xml", true);
    auto& props = static_cast<TXMLWriterProperties&>(writer->Properties());
    props.CenerateXsd = true;
    auto* shared = Supports<IMultiObjectWritable>(writer.get());
    shared->BeginObjects();
    for (const char* table : {"a", "b"}) {
        props.TableName = table;
        auto ds = Rows(generation, rows);
        writertest::RunExport(*writer, *ds);
    }
    shared->EndObjects();
}

// Generation 0 makes the workbook with one sheet, generation 1 adds another.
void RunXlsAppend(const std::string& dir, int generation, int rows)
{
    auto ds = Rows(generation, rows, false);
    auto writer = FileWriter(TExportTypeCode::XLS, dir + "/book.xls", false);
    auto& props = static_cast<TExcelWriterProperties&>(writer->Properties());
    props.SheetName = generation == 0 ? u"first" : u"second";
    props.ReplaceSheet = true;
    writertest::RunExport(*writer, *ds);
}

// Generation 0 makes the database with one table, generation 1 adds another
// to it in place.
void RunAccessInPlace(const std::string& dir, int generation, int rows)
{
    auto ds = Rows(generation, rows);
    TAccessDataWriter writer;
    writer.AccessProperties().FileProp().FileName = dir + "/db.mdb";
    writer.AccessProperties().TableName = generation == 0 ? "first" : "second";
    writer.AccessProperties().DropTable = true;
    writertest::RunExport(writer, *ds);
}

// Generation 1 replaces the whole database with a new one of two tables.
void RunAccessReplaced(const std::string& dir, int generation, int rows)
{
    TAccessDataWriter writer;
    writer.AccessProperties().FileProp().FileName = dir + "/db.mdb";
    writer.AccessProperties().FileProp().DropFileIsExist = true;
    writer.BeginObjects();
    for (const char* table : {"one", "two"}) {
        if (generation == 0 && table[1] == 'w') break;
        auto ds = Rows(generation, rows);
        writer.AccessProperties().TableName = table;
        writertest::RunExport(writer, *ds);
    }
    writer.EndObjects();
}

// Generation 1 replaces every file, and with no file for the null in row 1
// removes that file of the earlier export. Generation 2 writes other files
// into the folder. The export's notes.
std::vector<std::string> ExportBlobs(const std::string& dir, int generation, int rows)
{
    std::vector<std::vector<TDbValue>> values;
    for (int i = 0; i < rows + generation * 2; ++i) {
        if (generation == 1 && i == 1)
            values.push_back({TDbValue()});
        else
            values.push_back({TDbValue::FromBytes((generation == 0 ? "earlier " : "new bytes ") + std::to_string(i))});
    }
    auto ds = writertest::MakeDataSet({{"b", ftBlob}}, values);
    TBlob2FileDataWriter writer;
    writer.BlobProperties().ExportDir = dir;
    writer.BlobProperties().FileNameTemplate = generation == 2 ? "other{row_index}.bin" : "blob{row_index}.bin";
    writer.BlobProperties().DropFiles = true;
    writer.BlobProperties().SkipNullValues = true;
    writertest::RunExport(writer, *ds);
    return writer.Notes();
}

void RunBlob(const std::string& dir, int generation, int rows) { ExportBlobs(dir, generation, rows); }

// The tables of a database and their rows, as mdbtools reads them.
std::string AccessTables(const std::string& dir)
{
    const std::string file = dir + "/db.mdb";
    if (!fs::exists(file)) return "no database";
    const testsupport::CommandResult tables = testsupport::Run({"mdb-tables", "-1", file});
    std::string text = tables.out + tables.err;
    size_t pos = 0;
    while (pos < tables.out.size()) {
        size_t nl = tables.out.find('\n', pos);
        if (nl == std::string::npos) nl = tables.out.size();
        const std::string table = tables.out.substr(pos, nl - pos);
        pos = nl + 1;
        if (table.empty()) continue;
        const testsupport::CommandResult rows = testsupport::Run({"mdb-export", file, table});
        text += "== " + table + "\n" + rows.out + rows.err;
    }
    return text;
}

// The visible files and their bytes, after `blank` took out of them what
// tells when they were written; hidden entries are judged apart.
std::string VisibleFiles(const std::string& dir, void (*blank)(const std::string& name, std::string& bytes) = nullptr)
{
    std::string text;
    for (auto [name, bytes] : killpoints::Snapshot(dir)) {
        if (name.front() == '.' || name.find("/.") != std::string::npos) continue;
        if (blank) blank(name, bytes);
        text += name + "\n" + bytes + "\n";
    }
    return text;
}

// A table's header: the date and the change stamp.
std::string DbfFiles(const std::string& dir)
{
    return VisibleFiles(dir, [](const std::string& name, std::string& bytes) {
        if (!name.ends_with(".dbf") || bytes.size() < 32) return;
        bytes.replace(1, 3, 3, '\0');
        bytes.replace(16, 4, 4, '\0');
    });
}

// A zip package: the times of its entries, in their local and central headers.
std::string ZipFiles(const std::string& dir)
{
    return VisibleFiles(dir, [](const std::string&, std::string& bytes) {
        for (const auto& [signature, offset] : {std::pair{"PK\x03\x04", 10}, std::pair{"PK\x01\x02", 12}})
            for (size_t at = bytes.find(signature); at != std::string::npos && at + offset + 4 <= bytes.size();
                 at = bytes.find(signature, at + 4))
                bytes.replace(at + offset, 4, 4, '\0');
    });
}

std::string Describe(const TKillCase& c, const std::string& dir)
{
    return c.describe ? c.describe(dir) : VisibleFiles(dir);
}

const TKillCase kCases[] = {
    {"csv", RunCsv, true},
    {"csv_long_name", RunCsvLongName, true},
    {"csv_split", RunCsvSplit, false},
    {"xlsx", RunXlsx, true, ZipFiles},
    {"dbf_memo", RunDbf<true>, false, DbfFiles},
    {"dbf_memo_gone", RunDbf<false>, false, DbfFiles},
    {"xml_xsd", RunXml, false},
    {"xml_one_file", RunXmlOneFile, false},
    {"xls_append", RunXlsAppend, true},
    {"access_in_place", RunAccessInPlace, true, AccessTables},
    {"access_replaced", RunAccessReplaced, true, AccessTables},
    {"blob", RunBlob, false, nullptr, true},
};

void PrintTo(const TKillCase& c, std::ostream* out) { *out << c.name; }

// The next export into the folder after a kill, of files named "other...",
// which are removed again; its notes.
std::vector<std::string> RunNextExport(const TKillCase& c, const std::string& path, int rows)
{
    std::vector<std::string> notes;
    if (c.nextOfTheSameKind) {
        notes = ExportBlobs(path, 2, rows);
    } else {
        auto other = writertest::Numbers(3);
        notes = ExportFile(TExportTypeCode::CSV, path + "/other.csv", *other);
    }
    for (const auto& entry : fs::directory_iterator(path))
        if (entry.path().filename().string().starts_with("other")) fs::remove(entry.path());
    return notes;
}

class CommitKill : public ::testing::TestWithParam<TKillCase> {
protected:
    // Runs generation 1 in a child process whose temporary folder is the
    // test's own, so that its work files there are judged too.
    killpoints::TChildEnd RunNew(const std::string& dir, int rows, long killAt, long microseconds = 0)
    {
        return killpoints::RunInChild(
            [&] {
                setenv("TMPDIR", temp_.path().c_str(), 1);
                GetParam().run(dir, 1, rows);
            },
            killAt, microseconds);
    }

    // The earlier and the new files, from an export that was not killed, and
    // the calls it made.
    void References(int rows)
    {
        TempDir dir;
        GetParam().run(dir.path().string(), 0, rows);
        earlier_ = Describe(GetParam(), dir.path().string());
        const killpoints::TChildEnd end = RunNew(dir.path().string(), rows, -1);
        ASSERT_EQ(end.ExitCode, 0);
        calls_ = end.Calls;
        fresh_ = Describe(GetParam(), dir.path().string());
        ASSERT_NE(earlier_, fresh_);
    }

    // Runs the new export in a child process killed at call `killAt` or
    // after `microseconds`, then judges the folder: right away when the
    // files are whole at once, else after an export of other files into the
    // folder; and after the same export again, which leaves nothing hidden.
    void KillAndJudge(int rows, long killAt, long microseconds)
    {
        const TKillCase& c = GetParam();
        TempDir dir;
        const std::string path = dir.path().string();
        c.run(path, 0, rows);
        const killpoints::TChildEnd end = RunNew(path, rows, killAt, microseconds);
        if (killAt >= 0) {
            ASSERT_TRUE(end.Killed) << "call " << killAt << " of " << calls_;
        }
        if (!end.Killed) {
            ASSERT_EQ(end.ExitCode, 0);
        }
        if (c.wholeAtOnce) {
            const std::string now = Describe(c, path);
            EXPECT_TRUE(now == earlier_ || now == fresh_) << "right after the kill\n" << now;
        } else {
            RunNextExport(c, path, rows);
            const std::string next = Describe(c, path);
            EXPECT_TRUE(next == earlier_ || next == fresh_) << "after the next export\n" << next;
        }

        c.run(path, 1, rows);
        EXPECT_EQ(killpoints::HiddenEntries(killpoints::Snapshot(path)), std::vector<std::string>{});
        EXPECT_EQ(testsupport::ListFiles(temp_.path()), std::vector<std::string>{});
    }

    TempDir temp_;
    std::string earlier_;
    std::string fresh_;
    long calls_ = 0;
};

TEST_P(CommitKill, AtEveryCall)
{
    constexpr int kRows = 3;
    ASSERT_NO_FATAL_FAILURE(References(kRows));
    ASSERT_GT(calls_, 0);
    for (long call = 0; call < calls_; ++call) {
        SCOPED_TRACE("killed before call " + std::to_string(call) + " of " + std::to_string(calls_));
        ASSERT_NO_FATAL_FAILURE(KillAndJudge(kRows, call, 0));
        if (HasFailure()) break;
    }
}

// Kills at random moments of an export of some size: while it reads rows,
// writes them, or commits.
TEST_P(CommitKill, AtRandomMoments)
{
    constexpr int kRows = 400;
    constexpr int kKills = 12;
    ASSERT_NO_FATAL_FAILURE(References(kRows));
    // How long a whole export takes in a child process, to aim the kills.
    TempDir timing;
    GetParam().run(timing.path().string(), 0, kRows);
    const auto start = std::chrono::steady_clock::now();
    RunNew(timing.path().string(), kRows, -1);
    const long whole = std::max<long>(
        1000, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> moment(1, whole + whole / 5);
    for (int i = 0; i < kKills; ++i) {
        const long at = moment(random);
        SCOPED_TRACE("killed after " + std::to_string(at) + " us of " + std::to_string(whole));
        ASSERT_NO_FATAL_FAILURE(KillAndJudge(kRows, -1, at));
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommit, CommitKill, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TKillCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// After a kill while the BLOB files were switched in, the user wrote files
// of two of the names the switch had given new files: the next export puts
// back the earlier files only where the names still hold what the switch
// left there, says which it left alone, and keeps the earlier file of a
// name it left beside it.
TEST(CommitKillUndo, NamesChangedAfterTheKillAreLeftAsTheyAre)
{
    constexpr int kRows = 3;
    // The first call before which blob0.bin (which had an earlier file) and
    // blob3.bin (which had none) hold their new files.
    for (long call = 0;; ++call) {
        ASSERT_LT(call, 100) << "no call between the two switches";
        TempDir dir;
        const std::string path = dir.path().string();
        RunBlob(path, 0, kRows);
        const killpoints::TChildEnd end = killpoints::RunInChild([&] { RunBlob(path, 1, kRows); }, call);
        ASSERT_TRUE(end.Killed);
        if (!fs::exists(dir.file("blob3.bin")) || testsupport::ReadFile(dir.file("blob0.bin")) != "new bytes 0")
            continue;
        SCOPED_TRACE("killed before call " + std::to_string(call));
        testsupport::WriteFile(dir.file("blob0.bin"), "the user's own 0");
        fs::remove(dir.file("blob3.bin"));
        testsupport::WriteFile(dir.file("blob3.bin"), "the user's own 3");

        TBlob2FileDataWriter next;
        next.BlobProperties().ExportDir = path;
        next.BlobProperties().FileNameTemplate = "other{row_index}.bin";
        auto ds = writertest::MakeDataSet({{"b", ftBlob}}, {{TDbValue::FromBytes("other")}});
        writertest::RunExport(next, *ds);
        fs::remove(dir.file("other0.bin"));

        const TFolderState expected = {{"blob0.bin", "the user's own 0"},
                                       {"blob0 (earlier).bin", "earlier 0"},
                                       {"blob1.bin", "earlier 1"},
                                       {"blob2.bin", "earlier 2"},
                                       {"blob3.bin", "the user's own 3"}};
        const TFolderState now = killpoints::Snapshot(path);
        EXPECT_EQ(now, expected) << killpoints::Differences(expected, now);
        std::string notes;
        for (const std::string& note : next.Notes()) notes += note + "\n";
        for (const char* name : {"blob0.bin", "blob3.bin"})
            EXPECT_NE(notes.find("The file '" + dir.file(name) + "' changed after"), std::string::npos)
                << name << " is not named as left in:\n" << notes;
        for (const char* name : {"blob1.bin", "blob2.bin"})
            EXPECT_NE(notes.find("The file '" + dir.file(name) + "' was put back"), std::string::npos)
                << name << " is not named as put back in:\n" << notes;
        return;
    }
}

}  // namespace

namespace {

// ---- One undo rule for every set ----

// The entries of the folder that are not hidden, with their bytes.
TFolderState Visible(const std::string& dir)
{
    TFolderState visible;
    for (auto& [name, bytes] : killpoints::Snapshot(dir))
        if (name.front() != '.' && name.find("/.") == std::string::npos) visible.emplace(name, std::move(bytes));
    return visible;
}

// A name without its extension: the names of a set that belong together
// (a table and its memo file) share it.
std::string Stem(const std::string& name)
{
    return name.substr(0, name.size() - fs::path(name).extension().string().size());
}

// Where an earlier file is kept when its name was taken: "<name> (earlier)<ext>".
std::string KeptAsideName(const std::string& name)
{
    return Stem(name) + " (earlier)" + fs::path(name).extension().string();
}

class KilledSetUndo : public ::testing::TestWithParam<TKillCase> {};

// After a kill at any call of a set's switch, the user replaces one name the
// switch had given a new file, removes another, and makes a file of a name
// the switch had removed. Unless the switch stood already (its staging
// folder had left its name), the next export into the folder puts the
// earlier set back by one rule for every type: each earlier file comes back
// where its name is free or still holds what the switch left; the user's
// files stay, and the earlier file of a name the user took is kept beside
// it, and the names that belong with it (a table's memo file) are left as
// they are, their earlier files kept beside it under the matching names;
// nothing of the killed export and nothing hidden is left; the notes name
// each name put back, freed or left, and no other.
TEST_P(KilledSetUndo, TheEarlierSetComesBackWhereItsNamesAreFree)
{
    const TKillCase& c = GetParam();
    constexpr int kRows = 3;
    long calls = 0;
    {
        TempDir dir;
        c.run(dir.path().string(), 0, kRows);
        const killpoints::TChildEnd end = killpoints::RunInChild([&] { c.run(dir.path().string(), 1, kRows); }, -1);
        ASSERT_EQ(end.ExitCode, 0);
        calls = end.Calls;
    }
    int takenByTheUser = 0;
    for (long call = 0; call < calls && !HasFailure(); ++call) {
        SCOPED_TRACE("killed before call " + std::to_string(call) + " of " + std::to_string(calls));
        TempDir dir;
        const std::string path = dir.path().string();
        c.run(path, 0, kRows);
        const TFolderState earlier = Visible(path);
        ASSERT_TRUE(killpoints::RunInChild([&] { c.run(path, 1, kRows); }, call).Killed);
        const TFolderState killed = Visible(path);
        bool interrupted = false;
        for (const auto& [name, bytes] : killpoints::Snapshot(path))
            interrupted = interrupted || name.starts_with(".tarnwick-staging-");

        std::set<std::string> switched;
        for (const auto& [name, bytes] : killed)
            if (!earlier.count(name) || earlier.at(name) != bytes) switched.insert(name);
        for (const auto& [name, bytes] : earlier)
            if (!killed.count(name)) switched.insert(name);
        std::string replaced, removed, made;
        for (const std::string& name : switched) {
            std::string& slot = !killed.count(name) ? made : replaced.empty() ? replaced : removed;
            if (slot.empty()) slot = name;
        }
        TFolderState expected = interrupted ? earlier : killed;
        for (const std::string& name : {replaced, made}) {
            if (name.empty()) continue;
            takenByTheUser += interrupted;
            fs::remove(dir.file(name));
            testsupport::WriteFile(dir.file(name), "the user's own " + name);
            expected[name] = "the user's own " + name;
            if (interrupted && earlier.count(name)) expected[KeptAsideName(name)] = earlier.at(name);
        }
        if (!removed.empty()) fs::remove(dir.file(removed));
        if (!interrupted) expected.erase(removed);
        std::set<std::string> leftWith;
        for (const std::string& taken : {replaced, made}) {
            if (!interrupted || taken.empty()) continue;
            std::set<std::string> names;
            for (const auto& [name, bytes] : earlier) names.insert(name);
            for (const auto& [name, bytes] : killed) names.insert(name);
            for (const std::string& name : names) {
                if (name == replaced || name == made || Stem(name) != Stem(taken)) continue;
                leftWith.insert(name);
                if (killed.count(name) && name != removed)
                    expected[name] = killed.at(name);
                else
                    expected.erase(name);
                if (earlier.count(name)) expected[KeptAsideName(name)] = earlier.at(name);
            }
        }

        const std::vector<std::string> notes = RunNextExport(c, path, kRows);
        const TFolderState now = killpoints::Snapshot(path);
        EXPECT_TRUE(now == expected) << killpoints::Differences(expected, now);
        std::string text;
        for (const std::string& note : notes) text += note + "\n";
        std::set<std::string> names;
        for (const auto& [name, bytes] : earlier) names.insert(name);
        for (const auto& [name, bytes] : killed) names.insert(name);
        for (const std::string& name : names) {
            // A new name the user removed is as it was: nothing to say.
            const bool told = leftWith.count(name) ? earlier.count(name) || (killed.count(name) && name != removed)
                                                   : interrupted && switched.count(name) &&
                                                         !(name == removed && !earlier.count(name));
            EXPECT_EQ(text.find("'" + dir.file(name) + "'") != std::string::npos, told) << name << " in:\n" << text;
        }
    }
    // Some kills interrupted the switch where the user then took names.
    EXPECT_GT(takenByTheUser, 0);
}

std::vector<TKillCase> SetCases()
{
    std::vector<TKillCase> sets;
    for (const TKillCase& c : kCases)
        if (!c.wholeAtOnce) sets.push_back(c);
    return sets;
}

INSTANTIATE_TEST_SUITE_P(EverySet, KilledSetUndo, ::testing::ValuesIn(SetCases()),
                         [](const ::testing::TestParamInfo<TKillCase>& info) { return std::string(info.param.name); });

// After a kill while a table and its memo file were switched in, the user
// replaced the table: the earlier table is kept beside it with its memo
// file under the matching name, where a dBase reader (python3-dbfread)
// finds the earlier rows with their memo values.
TEST(CommitKillUndo, ATableKeptAsideKeepsItsMemoFileBesideIt)
{
    constexpr int kRows = 3;
    long calls = 0;
    {
        TempDir dir;
        RunDbf<true>(dir.path().string(), 0, kRows);
        const killpoints::TChildEnd end = killpoints::RunInChild([&] { RunDbf<true>(dir.path().string(), 1, kRows); }, -1);
        ASSERT_EQ(end.ExitCode, 0);
        calls = end.Calls;
    }
    std::vector<std::unique_ptr<TempDir>> kept;
    std::vector<std::string> tables;
    // From the last call back, while the table has its new content.
    for (long call = calls - 1; call >= 0; --call) {
        auto dir = std::make_unique<TempDir>();
        const std::string path = dir->path().string();
        RunDbf<true>(path, 0, kRows);
        const TFolderState earlier = Visible(path);
        ASSERT_TRUE(killpoints::RunInChild([&] { RunDbf<true>(path, 1, kRows); }, call).Killed);
        bool interrupted = false;
        for (const auto& [name, bytes] : killpoints::Snapshot(path))
            interrupted = interrupted || name.starts_with(".tarnwick-staging-");
        const TFolderState killed = Visible(path);
        if (killed.at("t.dbf") == earlier.at("t.dbf")) break;
        // Only where the switch is undone.
        if (!interrupted) continue;
        SCOPED_TRACE("killed before call " + std::to_string(call));
        fs::remove(dir->file("t.dbf"));
        testsupport::WriteFile(dir->file("t.dbf"), killed.at("t.dbf"));
        auto other = writertest::Numbers(3);
        ExportFile(TExportTypeCode::CSV, path + "/other.csv", *other);
        fs::remove(dir->file("other.csv"));
        TFolderState expected = killed;
        expected["t (earlier).dbf"] = earlier.at("t.dbf");
        expected["t (earlier).dbt"] = earlier.at("t.dbt");
        const TFolderState now = killpoints::Snapshot(path);
        EXPECT_EQ(now, expected) << killpoints::Differences(expected, now);
        tables.push_back(dir->file("t (earlier).dbf"));
        kept.push_back(std::move(dir));
    }
    ASSERT_FALSE(tables.empty());
    const char* const script = R"PY(
import sys
from dbfread import DBF
# dbfread gives a dBase IV memo with the NULs that fill its last block.
strip = lambda v: v.rstrip("\x00") if isinstance(v, str) else v
for path in sys.argv[1:]:
    print([tuple(strip(v) for v in row.values()) for row in DBF(path, encoding="cp1252")])
)PY";
    const testsupport::CommandResult r = testsupport::RunPython(script, tables);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string rows = "[";
    for (int i = 0; i < kRows; ++i)
        rows += (i ? ", (" : "(") + std::to_string(i) + ", 'earlier " + std::to_string(i) + "', 'earlier memo " +
                std::string(20 + i % 7, 'm') + "')";
    rows += "]\n";
    std::string expected;
    for (size_t i = 0; i < tables.size(); ++i) expected += rows;
    EXPECT_EQ(r.out, expected);
}

}  // namespace
