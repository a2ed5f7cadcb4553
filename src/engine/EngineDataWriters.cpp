#include "engine/EngineDataWriters.h"

#include "engine/AccessDataWriter.h"
#include "engine/BlobDataExport.h"
#include "engine/CSVDataWriter.h"
#include "engine/ExternalExport.h"
#include "engine/HTMLDataWriter.h"
#include "engine/RTFDataWriter.h"
#include "engine/TextFileDataWriter.h"
#include "engine/WriterSettingsDBF.h"
#include "engine/WriterSettingsExcel.h"
#include "engine/WriterSettingsOffice.h"
#include "engine/XMLDataWriter.h"

void RegisterEngineDataWriters()
{
    RegisterCSVDataWriter();
    RegisterXMLDataWriter();
    RegisterRtfDataWriter();
    RegisterTextFileDataWriter();
    RegisterHtmlDataWriter();
    RegisterBlob2FileDataWriter();
    RegisterAccessDataWriter();
    RegisterExternalExportSettings();
    // The settings of the types whose writers live in other libraries, so a
    // project keeps them; those libraries replace these entries with their
    // writers when they register.
    RegisterWriterSettings<TExcelWriterProperties>(TExportTypeCode::XLS);
    RegisterWriterSettings<TDBFWriterProperties>(TExportTypeCode::DBF);
    for (TExportTypeCode code :
         {TExportTypeCode::ODT, TExportTypeCode::ODS, TExportTypeCode::DOCX, TExportTypeCode::XLSX})
        RegisterWriterSettings<TOfficeWriterProperties>(code);
}
