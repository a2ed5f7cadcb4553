// The DOCX writer on an in-memory data set of ten typical columns: where the
// time goes (writing the parts while the rows arrive, then zipping them), the
// bytes of the parts (the temporary disk an export needs at its peak) and
// the package, and the zip step beside "zip -9" of the same parts.
//
//   docx_bench [--rows N]     (1,000,000)

#include "office/OfficeDataWriters.h"
#include "platform/sys/Files.h"
#include "platform/sys/Process.h"
#include "writers/WriterBenchSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

double Run(const std::vector<std::string>& argv, const std::string& dir)
{
    TProcessOptions options;
    options.CurrentDir = dir;
    options.CaptureOutput = false;
    options.CaptureErrors = false;
    const auto start = std::chrono::steady_clock::now();
    const TProcessResult r = RunProcess(argv, options);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r.ExitCode == 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    long long rows = 1000000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rows") rows = std::atoll(argv[++i]);

    TMemDataSet ds;
    writerbench::Fill(ds, rows, "Name <", "> & more");
    ds.Open();
    const long peakBefore = writerbench::PeakKb();

    const std::string dir = CreatePrivateTempFolder("twdocxbench");
    const std::string path = dir + "bench.docx";
    TDocxDataWriter writer;
    writerbench::UseIsoFormats(writer);
    writer.GetOfficeProperties().FileProp().FileName = path;
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;
    const writerbench::TExportMeasure m = writerbench::MeasureExport(exporter);
    const double pack = writer.LastPackSeconds();
    const double outMb = std::filesystem::file_size(path) / 1e6;
    const double partsMb = writer.LastPartBytes() / 1e6;

    std::printf("rows           %lld, 10 columns\n", rows);
    std::printf("total          %.2f s, %.0f rows/s, %.1f MB/s of parts\n", m.seconds, rows / m.seconds, partsMb / m.seconds);
    std::printf("writing parts  %.2f s\n", m.seconds - pack);
    std::printf("zipping        %.2f s (deflate level 9)\n", pack);
    std::printf("parts          %.1f MB (peak temporary disk), package %.1f MB\n", partsMb, outMb);
    std::printf("peak memory    %.1f MB (%.1f MB with the data set before the run)\n", writerbench::PeakKb() / 1024.0,
                peakBefore / 1024.0);

    // The same parts as files, zipped by Info-ZIP at level 9.
    const std::string parts = dir + "parts";
    if (Run({"unzip", "-q", path, "-d", parts}, dir) >= 0) {
        const double zip9 = Run({"zip", "-9", "-q", "-r", "-X", dir + "zip9.zip", "."}, parts);
        if (zip9 >= 0)
            std::printf("zip -9         %.2f s, %.1f MB\n", zip9, std::filesystem::file_size(dir + "zip9.zip") / 1e6);
    }
    DeleteFolderTree(dir);
    return 0;
}
