#include "xls/XLSFile.h"

#include "xls/XLSWriter.h"

namespace xls {

TXLSFile::TXLSFile() : workbook_(std::make_unique<TWorkbook>(1)) {}

void TXLSFile::SaveAs(const std::string& fileName)
{
    TXLSWriter writer(*this);
    writer.OnProgress = OnProgress;
    writer.SaveToFile(fileName);
}

void TXLSFile::SaveToStream(TStream& stream)
{
    TXLSWriter writer(*this);
    writer.OnProgress = OnProgress;
    writer.SaveToStream(stream);
}

}  // namespace xls
