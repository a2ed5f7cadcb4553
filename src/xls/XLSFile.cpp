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

TXLSFile::~TXLSFile() = default;

std::unique_ptr<TXLSWriter> TXLSFile::TakeWriter()
{
    std::unique_ptr<TXLSWriter> writer = writer_ ? std::move(writer_) : std::make_unique<TXLSWriter>(*this);
    writer->OnProgress = OnProgress;
    return writer;
}

void TXLSFile::WriteOutCells(const std::string& fileName)
{
    try {
        if (!writer_) writer_ = std::make_unique<TXLSWriter>(*this);
        writer_->WriteOutCells();
    } catch (Exception& e) {
        NameTheFile(e, "Cannot write the workbook", fileName);
        throw;
    }
}

void TXLSFile::SaveAs(const std::string& fileName)
{
    try {
        TakeWriter()->SaveToFile(fileName);
    } catch (Exception& e) {
        NameTheFile(e, "Cannot write the workbook", fileName);
        throw;
    }
}

void TXLSFile::Clear()
{
    writer_.reset();
    workbook_->Clear();
}

void TXLSFile::OpenFile(const std::string& fileName)
{
    LoadedFromFile = false;
    writer_.reset();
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
    TakeWriter()->SaveToStream(stream);
}

}  // namespace xls
