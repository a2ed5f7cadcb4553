#include "OfficeTestSupport.h"

#include "engine/CoreDataExport.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <filesystem>

namespace officetest {

void UseFixedFormats(TCoreDataWriter& writer)
{
    writer.SetLocaleSettings(TFormatSettings::Invariant());
    TDataWriterFormats& f = writer.Properties().DataFormats();
    f.DecimalSeparator = ".";
    f.DecimalThousandSeparator = ",";
    f.DateFormat = "yyyy-mm-dd";
    f.TimeFormat = "hh:nn:ss";
    f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss.zzz";
    f.BooleanTrue = "true";
    f.BooleanFalse = "false";
    f.NullValue = " null ";
    f.CurrencyString = "$";
}

void ExportDocx(TDataSet& ds, const std::string& path, const std::function<void(TDocxDataWriter&)>& setUp,
                const std::function<void(int64_t, bool&)>& onRow)
{
    ExportWith<TDocxDataWriter>(ds, path, setUp, onRow);
}

std::unique_ptr<TMemDataSet> MakeDataSet(const std::vector<TColumnInfo>& columns,
                                         const std::vector<std::vector<TDbValue>>& rows)
{
    auto ds = std::make_unique<TMemDataSet>();
    for (const auto& c : columns) ds->AddColumn(c);
    for (const auto& r : rows) ds->AppendRow(r);
    ds->Open();
    return ds;
}

std::vector<std::string> Listing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) names.push_back(e.path().string());
    return names;
}

TTempFolderScope::TTempFolderScope(const std::string& folder)
{
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
}

TTempFolderScope::~TTempFolderScope()
{
    had_ ? setenv("TMPDIR", old_.c_str(), 1) : unsetenv("TMPDIR");
}

std::vector<std::string> ZipEntries(const std::string& path)
{
    const auto r = testsupport::RunPython("import sys, zipfile\nprint('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
                                          {path});
    std::vector<std::string> names;
    size_t start = 0;
    while (start < r.out.size()) {
        const size_t end = r.out.find('\n', start);
        const std::string line = r.out.substr(start, end - start);
        if (!line.empty()) names.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

std::string ZipEntry(const std::string& path, const std::string& name)
{
    const auto r = testsupport::RunPython(
        "import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))", {path, name});
    return r.out;
}

bool Unpack(const std::string& path, const std::string& folder)
{
    const auto r = testsupport::Run({"unzip", "-q", "-o", path, "-d", folder});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.exitCode == 0;
}

std::string DocxTableText(const std::string& path)
{
    const auto r = testsupport::RunPython(R"PY(
import sys, docx
t = docx.Document(sys.argv[1]).tables[0]
for row in t.rows:
    print("\t".join(c.text.encode("unicode_escape").decode("ascii") for c in row.cells))
)PY",
                                          {path});
    return r.out;
}

}  // namespace officetest
