#pragma once
// Helpers of the Office writer tests: running a DOCX export of a data set,
// the entries of a package, and LibreOffice as an independent reader.

#include "engine/CoreDataExport.h"
#include "engine/CoreDataWriter.h"
#include "engine/ProjectClasses.h"
#include "office/OfficeDataWriters.h"
#include "office/OfficePackage.h"
#include "platform/db/MemDataSet.h"
#include "platform/sys/MessageSink.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace officetest {

// Fixed formats: "." decimals, "," thousands, ISO dates, 24-hour times,
// "null" for NULL.
void UseFixedFormats(TCoreDataWriter& writer);

// A decimal of every digit of the text ("12.50" keeps its two places).
TDbValue Dec(const char* text);
// Money of the text ("-0.0001"); fails the test when money cannot hold it.
TDbValue Money(const char* text);

// An open data set of these columns and rows.
std::unique_ptr<TMemDataSet> MakeDataSet(const std::vector<TColumnInfo>& columns,
                                         const std::vector<std::vector<TDbValue>>& rows);
// Every path in the folder and below it (hidden ones too).
std::vector<std::string> Listing(const std::filesystem::path& folder);

// Points $TMPDIR at a folder of the test while it lives.
class TTempFolderScope {
public:
    explicit TTempFolderScope(const std::string& folder);
    ~TTempFolderScope();

private:
    bool had_ = false;
    std::string old_;
};

// Exports `ds` through a fresh Office writer of the class into `path`, with
// the fixed formats; `setUp` may change the writer, `onRow` may stop.
template <class TWriter>
void ExportWith(TDataSet& ds, const std::string& path, const std::function<void(TWriter&)>& setUp = nullptr,
                const std::function<void(int64_t, bool&)>& onRow = nullptr)
{
    TWriter writer;
    UseFixedFormats(writer);
    writer.GetOfficeProperties().FileProp().FileName = path;
    writer.GetOfficeProperties().FileProp().DropFileIsExist = true;
    if (setUp) setUp(writer);
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;
    if (onRow) exporter.OnExportRecord = [&](TCoreDataExport&, int64_t n, bool& abort) { onRow(n, abort); };
    exporter.Execute();
}

// Exports `ds` through a fresh DOCX writer into `path`; `onRow` may stop.
void ExportDocx(TDataSet& ds, const std::string& path, const std::function<void(TDocxDataWriter&)>& setUp = nullptr,
                const std::function<void(int64_t, bool&)>& onRow = nullptr);

// The entry names of a zip file, in order (python's zipfile).
std::vector<std::string> ZipEntries(const std::string& path);
// The kind of a field type as kExpectedTextsPython names it.
std::string KindOf(TFieldType type);

// Decimals of every precision and scale (decimal(9,6) to decimal(38,10)),
// money at its ends and of four places, and a real, in one row; and their
// texts as the documents write them with "." and no digit grouping, "|"
// between the cells.
std::unique_ptr<TMemDataSet> WideNumbers();
extern const char* const kWideNumberTexts;

// Collects the failure texts of an engine run's progress messages.
class TFailureSink : public IMessageSink {
public:
    bool PostMessage(TPostedMessage m) override;
    std::mutex mutex_;
    std::string failures;
};

// Python definitions for checking exported texts against python's sqlite3
// reading: expect(kind, value), the text of a value under UseFixedFormats's
// formats ("null" for NULL); ok(kind, text, value), whether a cell's text
// matches (REAL values in text columns and decimals compared as numbers);
// xml_text(s), a text with what XML 1.0 forbids as U+FFFD. Kinds: int,
// float, money, dec, bool, date, time, datetime, text.
extern const char* const kExpectedTextsPython;

// One entry's bytes.
std::string ZipEntry(const std::string& path, const std::string& name);
// A raw deflate stream inflated by zlib; fails the test on any flaw, and on
// bytes after the stream's end.
std::string Inflate(std::string_view stream);
// The part finished and its bytes read back through the compressed ones,
// checked against its CRC and size; `compressedSize` gets their count.
std::string PartText(TPartFile& part, size_t* compressedSize = nullptr);
// Unpacks the package into `folder` with Info-ZIP's unzip; false when it fails.
bool Unpack(const std::string& path, const std::string& folder);

// The table of the first table of a .docx as python-docx reads it: one line
// per row, cells separated by a tab, each cell's text escaped by python's
// unicode_escape so that the lines stay lines.
std::string DocxTableText(const std::string& path);

// A project of the given Office type over the sample database: the fixed
// value formats of the sample checks (NULL and the currency symbol are the
// caller's), the export folder, the connection kind and several threads on
// forward-only cursors. Answers the project's writer settings.
TOfficeWriterProperties& PrepareSampleProject(TProjectInfo& project, TExportTypeCode type,
                                              const std::string& exportDir, int threads);

}  // namespace officetest
