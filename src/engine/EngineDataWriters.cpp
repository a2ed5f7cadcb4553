#include "engine/EngineDataWriters.h"

#include "engine/AccessDataWriter.h"
#include "engine/BlobDataExport.h"
#include "engine/CSVDataWriter.h"
#include "engine/ExternalExport.h"
#include "engine/HTMLDataWriter.h"
#include "engine/RTFDataWriter.h"
#include "engine/TextFileDataWriter.h"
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
}
