#include "xls/XLSFile.h"

#include "platform/sys/Files.h"
#include "xls/XLSReader.h"
#include "xls/XLSWriter.h"

namespace xls {

namespace {

// The class and code of a failure stay; the message says which file and,
// for the compound file, what the system reported.
void NameTheFile(Exception& e, const char* what, const std::string& fileName)
{
    std::string detail;
    if (auto* cf = dynamic_cast<ECFileError*>(&e); cf && !cf->Detail().empty()) detail = " (" + cf->Detail() + ")";
    e.SetMessage(std::string(what) + " '" + FileNameForMessages(fileName) + "': " + e.Message() + detail);
}

}  // namespace

TXLSFile::TXLSFile() : workbook_(std::make_unique<TWorkbook>(1)) {}

void TXLSFile::SaveAs(const std::string& fileName)
{
    try {
        TXLSWriter writer(*this);
        writer.OnProgress = OnProgress;
        writer.SaveToFile(fileName);
    } catch (Exception& e) {
        NameTheFile(e, "Cannot write the workbook", fileName);
        throw;
    }
}

void TXLSFile::OpenFile(const std::string& fileName)
{
    LoadedFromFile = false;
    try {
        TXLSReader reader(*this);
        reader.OnProgress = OnProgress;
        reader.ReadFile(fileName, ReadBlankCells, ReadRowInfo, ReadColumnInfo, ReadFormulas, RaiseOnFormulaError);
    } catch (Exception& e) {
        NameTheFile(e, "Cannot read the workbook", fileName);
        throw;
    }
    LoadedFromFile = true;
}

void TXLSFile::SaveToStream(TStream& stream)
{
    TXLSWriter writer(*this);
    writer.OnProgress = OnProgress;
    writer.SaveToStream(stream);
}

}  // namespace xls
