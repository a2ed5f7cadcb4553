#include "engine/EngineDataWriters.h"

#include "engine/CSVDataWriter.h"

void RegisterEngineDataWriters()
{
    RegisterCSVDataWriter();
}
