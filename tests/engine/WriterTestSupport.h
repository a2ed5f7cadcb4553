#pragma once
// Small helpers shared by the writer tests: in-memory data sets, fixed,
// locale-independent value formats, running an export, and the sample SQLite
// database built once per test suite.

#include "engine/CoreDataExport.h"
#include "engine/CoreDataWriter.h"
#include "engine/XMLStorage.h"
#include "platform/db/MemDataSet.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/MessageSink.h"
#include "platform/sys/SysUtils.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace writertest {

// The formats the tests document: "." decimals, ISO dates, 24-hour times.
inline void UseIsoFormats(TCoreDataWriter& writer)
{
    writer.SetLocaleSettings(TFormatSettings::Invariant());
    TDataWriterFormats& f = writer.Properties().DataFormats();
    f.DecimalSeparator = ".";
    f.DecimalThousandSeparator = ",";
    f.DateFormat = "yyyy-mm-dd";
    f.TimeFormat = "hh:nn:ss";
    f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss";
    f.BooleanTrue = "true";
    f.BooleanFalse = "false";
    f.NullValue = "null";
}

// A data set with one integer column "n" holding 1..rows.
inline std::unique_ptr<TMemDataSet> Numbers(int rows)
{
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddColumn({"n", ftInteger});
    for (int i = 1; i <= rows; ++i) ds->AppendRow({TDbValue::FromInteger(i)});
    ds->Open();
    return ds;
}

// An open in-memory data set of the given columns and rows.
inline std::unique_ptr<TMemDataSet> MakeDataSet(const std::vector<TColumnInfo>& columns,
                                                const std::vector<std::vector<TDbValue>>& rows)
{
    auto ds = std::make_unique<TMemDataSet>();
    for (const auto& c : columns) ds->AddColumn(c);
    for (const auto& r : rows) ds->AppendRow(r);
    ds->Open();
    return ds;
}

// The kind of every field of `ds` as `kindOf` names it, separated by commas:
// what the comparison scripts take to know how each column is written.
inline std::string FieldKinds(const TDataSet& ds, std::string (*kindOf)(TFieldType))
{
    std::string kinds;
    for (int i = 0; i < ds.FieldCount(); ++i) kinds += (i ? "," : "") + kindOf(ds.Fields(i).DataType());
    return kinds;
}

// Saves `saved` through the project storage, loads the text into `loaded`,
// and gives the text.
inline std::string StoreAndLoad(TPersistent& saved, TPersistent& loaded)
{
    std::stringstream xml;
    TXMLStorage out;
    out.StoreSelf = false;
    out.StoredObject = &saved;
    out.SaveToStream(xml);
    TXMLStorage in;
    in.StoreSelf = false;
    in.StoredObject = &loaded;
    in.LoadFromStream(xml);
    return xml.str();
}

// Runs one export of `ds` through `writer`; `onRow` sees every record and
// can stop the run.
inline void RunExport(TCoreDataWriter& writer, TDataSet& ds,
                      const std::function<void(int64_t, bool&)>& onRow = nullptr)
{
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;
    if (onRow) exporter.OnExportRecord = [&](TCoreDataExport&, int64_t n, bool& abort) { onRow(n, abort); };
    exporter.Execute();
}

// Runs `run` (an export) in a child process that may write no more than
// 8 KB to a file: a disk that fills up. "" when it failed with a message
// naming one of `names` and the system's text for it; else what was wrong.
inline std::string FullDiskIsReported(const std::function<void()>& run, const std::vector<std::string>& names)
{
    const pid_t child = fork();
    if (child < 0) return "no child process";
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 1;
        try {
            run();
        } catch (const std::exception& e) {
            const std::string message = e.what();
            bool named = false;
            for (const std::string& name : names) named = named || message.find(name) != std::string::npos;
            code = named && message.find(SysErrorMessage(EFBIG)) != std::string::npos ? 0 : 2;
            if (code) std::fprintf(stderr, "%s\n", e.what());
        }
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the child process did not end";
    switch (WEXITSTATUS(status)) {
    case 0: return "";
    case 1: return "the full disk was not reported";
    default: return "the message does not name the file with the system's text (see above)";
    }
}

// Points the writer's file settings at `path` and runs the export.
inline void ExportToFile(TCoreDataWriter& writer, TFileWritableImplClass& file, TDataSet& ds,
                         const std::string& path, bool replace = true,
                         const std::function<void(int64_t, bool&)>& onRow = nullptr)
{
    file.FileName = path;
    file.DropFileIsExist = replace;
    RunExport(writer, ds, onRow);
}

// As ExportToFile, giving the file's bytes ("" when no file was written).
inline std::string ExportAndRead(TCoreDataWriter& writer, TFileWritableImplClass& file, TDataSet& ds,
                                 const std::string& path, bool replace = true,
                                 const std::function<void(int64_t, bool&)>& onRow = nullptr)
{
    ExportToFile(writer, file, ds, path, replace, onRow);
    return std::filesystem::exists(path) ? testsupport::ReadFile(path) : std::string();
}

// The bytes as lower-case hex digits, two a byte.
inline std::string Hex(std::string_view bytes)
{
    std::string out;
    char buf[3];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// Records every message the engine posts, from any thread; an optional hook
// runs first, on the posting thread.
class TMessageRecorder : public IMessageSink {
public:
    std::function<void(const TPostedMessage&)> Hook;

    bool PostMessage(TPostedMessage message) override
    {
        if (Hook) Hook(message);
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(message));
        return true;
    }
    std::vector<TPostedMessage> Messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<TPostedMessage> messages_;
};

// The tables and the view of the sample database that the writers export,
// as SQL names (one needs quoting).
inline const char* const kSampleObjects[] = {"customers", "orders", "order_lines", "all_types",
                                             "\"order 'details\"\"\"", "long_texts", "customer_totals"};

// A fixture whose suite shares one sample database, built once: building it
// costs far more than any single test.
class SampleDatabaseSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testsupport::TempDir;
        db_ = new testsupport::SampleDatabase(testsupport::BuildSampleDatabase(*dir_));
    }
    static void TearDownTestSuite()
    {
        delete db_;
        delete dir_;
        db_ = nullptr;
        dir_ = nullptr;
    }

    inline static testsupport::TempDir* dir_ = nullptr;
    inline static testsupport::SampleDatabase* db_ = nullptr;
};

// The same, with an ODBC connection to the sample database open in each test.
class SampleConnectionSuite : public SampleDatabaseSuite {
protected:
    void SetUp() override
    {
        conn_.SetOdbcConnectionString(db_->connectionString);
        conn_.Open();
    }

    TOdbcConnection conn_;
};

}  // namespace writertest
