// What LibreOffice shows of the values the spreadsheets and documents hold:
// a date-time cell under a format of whole seconds shows the value's own
// second and day (never the next, to which a spreadsheet rounds the held
// milliseconds), in XLSX and XLS, and under a format that hides the time or
// the seconds shows what that format shows while the cell keeps the
// seconds; the documents' decimals and money keep every digit with the
// run's separator. One start of soffice converts the sheets to CSV (as
// shown), one the text documents to its own DOCX, which python-docx reads.

#include "OfficeTestSupport.h"
#include "engine/CoreDataExport.h"
#include "engine/WriterSettingsExcel.h"
#include "office/OpenDocumentWriters.h"
#include "office/XlsxDataWriter.h"
#include "support/LibreOffice.h"
#include "support/TestSupport.h"
#include "writers/Writers.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

// SQL Server's ends of a day: datetime's .997, datetime2's .9999999 (cut to
// .999 as read), and a value a little before midnight of 31 December 1999.
std::unique_ptr<TMemDataSet> EndsOfDays()
{
    auto moment = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return TDbValue::FromDateTime(EncodeDateTime(y, mo, d, h, mi, s, ms));
    };
    return officetest::MakeDataSet(
        {{"at", ftDateTime}, {"t", ftTime}},
        {{moment(2024, 12, 31, 23, 59, 59, 999), TDbValue::FromDateTime(EncodeTime(23, 59, 59, 999))},
         {moment(1999, 12, 31, 23, 59, 59, 993), TDbValue::FromDateTime(EncodeTime(12, 0, 0, 500))},
         {moment(9999, 12, 31, 23, 59, 59, 997), TDbValue::FromDateTime(EncodeTime(0, 0, 0, 999))}});
}

const char* const kEndsOfDaysShown =
    "2024-12-31 23:59:59,23:59:59\n"
    "1999-12-31 23:59:59,12:00:00\n"
    "9999-12-31 23:59:59,00:00:00\n";

void Export(TCoreDataWriter& writer, TDataSet& ds, const std::string& path)
{
    auto* file = Supports<IFileWritable>(&writer.Properties());
    ASSERT_NE(file, nullptr);
    file->SetFileName(path);
    file->SetDropFileIsExist(true);
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;
    exporter.Execute();
}

TEST(OfficeValuesInLibreOffice, TheValuesOwnSecondAndEveryDigit)
{
    if (!testsupport::HaveLibreOffice()) GTEST_SKIP() << testsupport::kNoLibreOffice;
    RegisterAllWriters();
    TempDir dir;

    // The sheets of the ends of days, in XLSX by the data formats' patterns
    // and in XLS by its own number formats.
    auto ends = EndsOfDays();
    auto sheets = [&](const std::u16string& name, const char* dateTime, const char* time, const char* excelDateTime,
                      const char* excelTime) {
        const std::string file = dir.file(std::string(name.begin(), name.end()));
        TXlsxDataWriter xlsx;
        xlsx.GetOfficeProperties().CaptionProp().WriteCaptions = false;
        officetest::UseFixedFormats(xlsx);
        xlsx.GetOfficeProperties().DataFormats().DateTimeFormat = dateTime;
        xlsx.GetOfficeProperties().DataFormats().TimeFormat = time;
        ends->First();
        Export(xlsx, *ends, file + ".xlsx");
        std::unique_ptr<TCoreDataWriter> xls = CreateDataWriter(TExportTypeCode::XLS);
        officetest::UseFixedFormats(*xls);
        auto& excel = static_cast<TExcelWriterProperties&>(xls->Properties());
        excel.SheetName = name;
        excel.ExcelFormats().DateTimeFormat = excelDateTime;
        excel.ExcelFormats().TimeFormat = excelTime;
        ends->First();
        Export(*xls, *ends, file + ".xls");
    };
    // Whole seconds, as the wizard's defaults show them.
    sheets(u"ends", "yyyy-mm-dd hh:nn:ss", "hh:nn:ss", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss");
    // A date alone for the date-times, hours and minutes for the times: the
    // cells keep the seconds all the same.
    sheets(u"hidden", "yyyy-mm-dd", "hh:nn", "yyyy-mm-dd", "hh:mm");

    // The numbers with a decimal comma.
    auto comma = [](auto& w) {
        w.GetOfficeProperties().DataFormats().DecimalSeparator = ",";
        w.GetOfficeProperties().DataFormats().DecimalThousandSeparator.clear();
        w.GetOfficeProperties().CaptionProp().WriteCaptions = false;
    };
    auto numbers = officetest::WideNumbers();
    officetest::ExportWith<TOdsDataWriter>(*numbers, dir.file("numbers.ods"), comma);
    numbers->First();
    officetest::ExportWith<TOdtDataWriter>(*numbers, dir.file("numbers_odt.odt"), comma);
    numbers->First();
    officetest::ExportWith<TDocxDataWriter>(*numbers, dir.file("numbers_docx.docx"), comma);

    const auto csv = testsupport::ConvertWithLibreOffice(
        {dir.file("ends.xlsx"), dir.file("ends.xls"), dir.file("numbers.ods"), dir.file("hidden.xlsx"),
         dir.file("hidden.xls")},
        "csv:Text - txt - csv (StarCalc):44,34,76,1", dir.file("csv"));
    const auto docx = testsupport::ConvertWithLibreOffice({dir.file("numbers_odt.odt"), dir.file("numbers_docx.docx")},
                                                          "docx", dir.file("docx"));
    EXPECT_EQ(testsupport::ReadFile(csv[0]), kEndsOfDaysShown);
    EXPECT_EQ(testsupport::ReadFile(csv[1]), kEndsOfDaysShown);
    const char* const hiddenShown =
        "2024-12-31,23:59\n"
        "1999-12-31,12:00\n"
        "9999-12-31,00:00\n";
    EXPECT_EQ(testsupport::ReadFile(csv[3]), hiddenShown);
    EXPECT_EQ(testsupport::ReadFile(csv[4]), hiddenShown);
    const auto held = testsupport::RunPython(R"PY(
import sys, openpyxl, xlrd
for row in openpyxl.load_workbook(sys.argv[1]).worksheets[0].iter_rows(values_only=True):
    print(" | ".join(str(v) for v in row))
book = xlrd.open_workbook(sys.argv[2])
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    print(" | ".join(str(xlrd.xldate_as_datetime(sheet.cell_value(r, c), book.datemode)) for c in range(sheet.ncols)))
)PY",
                                             {dir.file("hidden.xlsx"), dir.file("hidden.xls")});
    EXPECT_EQ(held.out,
              "2024-12-31 23:59:59 | 23:59:59\n"
              "1999-12-31 23:59:59 | 12:00:00\n"
              "9999-12-31 23:59:59 | 00:00:00\n"
              "2024-12-31 23:59:59 | 1899-12-31 23:59:59\n"
              "1999-12-31 23:59:59 | 1899-12-31 12:00:00\n"
              "9999-12-31 23:59:59 | 1899-12-31 00:00:00\n")
        << held.err;

    std::string want = officetest::kWideNumberTexts;
    for (char& c : want)
        if (c == '.') c = ',';
    const auto r = testsupport::RunPython(R"PY(
import csv, sys, docx
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print("|".join(c for row in csv.reader(f) for c in row))
for path in sys.argv[2:]:
    print("|".join(c.text for r in docx.Document(path).tables[0].rows for c in r.cells))
)PY",
                                          {csv[2], docx[0], docx[1]});
    EXPECT_EQ(r.out, want + "\n" + want + "\n" + want + "\n") << r.err;
}

}  // namespace
