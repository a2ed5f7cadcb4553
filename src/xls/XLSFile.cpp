#include "xls/XLSFile.h"

#include "xls/XLSReader.h"
#include "xls/XLSWriter.h"

namespace xls {

TXLSFile::TXLSFile() : workbook_(std::make_unique<TWorkbook>(1)) {}

void TXLSFile::SaveAs(const std::string& fileName)
{
    TXLSWriter writer(*this);
    writer.OnProgress = OnProgress;
    writer.SaveToFile(fileName);
}

void TXLSFile::OpenFile(const std::string& fileName)
{
    LoadedFromFile = false;
    try {
        TXLSReader reader(*this);
        reader.OnProgress = OnProgress;
        reader.ReadFile(fileName, ReadBlankCells, ReadRowInfo, ReadColumnInfo, ReadFormulas, RaiseOnFormulaError);
    } catch (Exception& e) {
        // The class and code stay; the message says which file.
        std::string detail;
        if (auto* cf = dynamic_cast<ECFileError*>(&e); cf && !cf->Detail().empty()) detail = " (" + cf->Detail() + ")";
        e.SetMessage("Cannot read the workbook '" + fileName + "': " + e.Message() + detail);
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
