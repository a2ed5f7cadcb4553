#include "OfficeTestSupport.h"

#include "engine/CoreDataExport.h"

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
    TDocxDataWriter writer;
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
