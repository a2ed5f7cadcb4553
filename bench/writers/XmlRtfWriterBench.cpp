// Exports an in-memory data set of ten typical columns to XML (with and
// without its schema) and to RTF through the export loop, and prints rows/s,
// MB/s, peak memory and the heap allocations the export made per row.
//
//   xml_rtf_writer_bench [xml|xsd|rtf (all three)] [rows (1000000)] [output folder (the temp folder)]

#include "engine/CoreDataExport.h"
#include "engine/RTFDataWriter.h"
#include "engine/XMLDataWriter.h"

#include "WriterBenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void Run(const std::string& type, TMemDataSet& ds, long long rows, const std::filesystem::path& folder)
{
    std::unique_ptr<TCoreDataWriter> writer;
    std::string path;
    if (type == "rtf") {
        auto rtf = std::make_unique<TRtfDataWriter>();
        path = (folder / "writer_bench.rtf").string();
        rtf->RtfProperties().CaptionProp().WriteCaptions = true;
        writer = std::move(rtf);
    } else {
        auto xml = std::make_unique<TXMLDataWriter>();
        path = (folder / "writer_bench.xml").string();
        xml->XMLProperties().TableName = "bench";
        xml->XMLProperties().CenerateXsd = type == "xsd";
        writer = std::move(xml);
    }
    writerbench::UseIsoFormats(*writer);
    auto* file = Supports<IFileWritable>(&writer->Properties());
    file->SetFileName(path);
    file->SetDropFileIsExist(true);
    ds.First();
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = writer.get();

    const writerbench::TExportMeasure m = writerbench::MeasureExport(exporter);
    std::printf("%s\n", type.c_str());
    writerbench::PrintExportMeasure(m, rows, path, "  ");
    std::filesystem::remove(path);
    std::filesystem::remove(std::filesystem::path(path).replace_extension(".xsd"));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string type = argc > 1 ? argv[1] : "all";
    const long long rows = argc > 2 ? std::atoll(argv[2]) : 1000000;
    const std::filesystem::path folder = argc > 3 ? argv[3] : std::filesystem::temp_directory_path();

    TMemDataSet ds;
    writerbench::Fill(ds, rows, "Customer <name> & \"", "\" Zoë");
    ds.Open();
    std::printf("data set in memory: %ld KiB\n", writerbench::PeakKb());
    for (const char* t : {"xml", "xsd", "rtf"}) {
        if (type == "all" || type == t) Run(t, ds, rows, folder);
    }
    return 0;
}
