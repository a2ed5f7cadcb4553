#include "engine/EngineDataWriters.h"

#include "engine/CSVDataWriter.h"
#include "engine/RTFDataWriter.h"
#include "engine/XMLDataWriter.h"

void RegisterEngineDataWriters()
{
    RegisterCSVDataWriter();
    RegisterXMLDataWriter();
    RegisterRtfDataWriter();
}
