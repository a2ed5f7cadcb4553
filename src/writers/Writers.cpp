#include "writers/Writers.h"

#include "dbf/DBFDataWriter.h"
#include "engine/EngineDataWriters.h"
#include "xls/ExcelDataWriter.h"
#include "office/OfficeDataWriters.h"
#include "office/OpenDocumentWriters.h"
#include "office/XlsxDataWriter.h"

void RegisterAllWriters()
{
    using TRegistration = void (*)();
    // The engine's first: it holds the settings of the types whose writers
    // the libraries after it register.
    const TRegistration registrations[] = {
        RegisterEngineDataWriters,
        RegisterExcelDataWriters,
        RegisterOfficeDataWriters,
        RegisterXlsxDataWriter,
        RegisterOpenDocumentWriters,
        dbf::RegisterDBFDataWriters,
    };
    for (TRegistration registration : registrations) registration();
}
