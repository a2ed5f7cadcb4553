// Exports an in-memory data set of ten typical columns to CSV through the
// export loop and prints rows/s, MB/s, peak memory and the heap allocations
// the export made per row (the writer's goal is none per value).
//
//   csv_writer_bench [rows (1000000)] [output folder (the temp folder)]

#include "engine/CSVDataWriter.h"
#include "engine/CoreDataExport.h"

#include "WriterBenchSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const std::string path = (folder / "csv_writer_bench.csv").string();

    TMemDataSet ds;
    writerbench::Fill(ds, rows, "Customer, name \"", "\"");
    ds.Open();
    const long peakBefore = writerbench::PeakKb();

    TCSVDataWriter writer;
    writerbench::UseIsoFormats(writer);
    writer.CSVProperties().FileProp().FileName = path;
    writer.CSVProperties().FileProp().DropFileIsExist = true;
    writer.CSVProperties().TextProp().WriteCaptions = true;
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;

    const writerbench::TExportMeasure m = writerbench::MeasureExport(exporter);
    writerbench::PrintExportMeasure(m, rows, path, "", peakBefore);
    std::filesystem::remove(path);
    return 0;
}
