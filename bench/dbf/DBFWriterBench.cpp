// Exports an in-memory data set of ten typical columns (one of them a memo)
// to a dBase III table through the export loop and prints rows/s, MB/s
// (table and memo file together), peak memory and the heap allocations per
// row. dbf_writer_peer.py beside this file writes the same rows with
// python3-dbf, for comparison.
//
//   dbf_writer_bench [rows (1000000)] [output folder (the temp folder)] [version 0-3]

#include "dbf/DBFDataWriter.h"
#include "engine/CoreDataExport.h"

#include "writers/WriterBenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const int version = argc > 3 ? std::atoi(argv[3]) : 0;
    const std::string path = (folder / "dbf_writer_bench.dbf").string();
    const std::string memo = (folder / (version == fvxFoxPro ? "dbf_writer_bench.fpt" : "dbf_writer_bench.dbt")).string();

    TMemDataSet ds;
    writerbench::Fill(ds, rows, "Customer ", " Zoë");
    ds.Open();
    const long peakBefore = writerbench::PeakKb();

    dbf::TDBFDataWriter writer;
    writerbench::UseIsoFormats(writer);
    writer.GetProperties().DBFVersion = static_cast<TDBFFileVersion>(version);
    writer.GetProperties().FileProp().FileName = path;
    writer.GetProperties().FileProp().DropFileIsExist = true;
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;

    const writerbench::TExportMeasure m = writerbench::MeasureExport(exporter);
    writerbench::PrintExportMeasure(m, rows, path, "", peakBefore);
    if (std::filesystem::exists(memo)) {
        std::printf("memo file: %.1f MB\n", static_cast<double>(std::filesystem::file_size(memo)) / 1e6);
    }
    std::filesystem::remove(path);
    std::filesystem::remove(memo);
    return 0;
}
