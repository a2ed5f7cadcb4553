#pragma once
// What the writer benchmarks share: a data set of ten typical columns built
// in memory, and one timed export with its CPU time, peak memory and the
// heap allocations it made (counted by the operator new of
// WriterBenchSupport.cpp, linked into every writer benchmark).

#include "engine/CoreDataExport.h"
#include "engine/CoreDataWriter.h"
#include "platform/db/MemDataSet.h"

#include <string>
#include <string_view>

namespace writerbench {

// Heap allocations since the program started.
long long Allocations();

// The largest resident size so far, in KiB.
long PeakKb();

// Adds the ten columns and `rows` rows: ids, codes, names, quantities,
// prices, amounts, flags, days, time stamps and notes (every tenth null).
// A name is namePrefix, a number and nameSuffix, so each writer's bench can
// put in the characters that writer must escape.
void Fill(TMemDataSet& ds, long long rows, std::string_view namePrefix, std::string_view nameSuffix);

// Locale-independent values: "." decimals, ISO dates and time stamps.
void UseIsoFormats(TCoreDataWriter& writer);

struct TExportMeasure {
    double seconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    long long allocations = 0;
};

// Runs the export once, measured.
TExportMeasure MeasureExport(TCoreDataExport& exporter);

// Prints the figures of an export of `rows` rows into the file at `path`,
// each line after `indent`; dataSetKb, when not negative, is the peak
// memory before the export, shown beside the peak after it.
void PrintExportMeasure(const TExportMeasure& m, long long rows, const std::string& path, const char* indent,
                        long dataSetKb = -1);

}  // namespace writerbench
