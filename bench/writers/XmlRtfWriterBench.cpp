// Exports an in-memory data set of ten typical columns to XML (with and
// without its schema) and to RTF through the export loop, and prints rows/s,
// MB/s, peak memory and the heap allocations the export made per row.
//
//   xml_rtf_writer_bench [xml|xsd|rtf (all three)] [rows (1000000)] [output folder (the temp folder)]

#include "engine/CoreDataExport.h"
#include "engine/RTFDataWriter.h"
#include "engine/XMLDataWriter.h"
#include "platform/db/MemDataSet.h"
#include "platform/sys/SysUtils.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

std::atomic<long long> allocations{0};

double CpuSeconds(bool system)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const timeval& t = system ? usage.ru_stime : usage.ru_utime;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Fill(TMemDataSet& ds, long long rows)
{
    ds.AddColumn({"id", ftLargeint});
    ds.AddColumn({"code", ftWideString, 12});
    ds.AddColumn({"name", ftWideString, 40});
    ds.AddColumn({"qty", ftInteger});
    ds.AddColumn({"price", ftFloat});
    ds.AddColumn({"amount", ftBCD, 2, 12});
    ds.AddColumn({"flag", ftBoolean});
    ds.AddColumn({"day", ftDate});
    ds.AddColumn({"stamp", ftDateTime});
    ds.AddColumn({"note", ftWideMemo});
    char text[64];
    for (long long i = 1; i <= rows; ++i) {
        std::snprintf(text, sizeof text, "%d.%02d", static_cast<int>(i % 100000), static_cast<int>(i % 100));
        TBcd amount;
        TryStrToBcd(text, amount);
        std::snprintf(text, sizeof text, "C%08lld", i);
        std::string code = text;
        std::snprintf(text, sizeof text, "Customer <name> & \"%lld\" Zoë", i * 7919 % 100000);
        std::string name = text;
        std::snprintf(text, sizeof text, "note %lld", i);
        ds.AppendRow({TDbValue::FromInteger(i), TDbValue::FromString(code), TDbValue::FromString(name),
                      TDbValue::FromInteger(i % 1000), TDbValue::FromFloat(i * 0.25), TDbValue::FromBcd(amount),
                      TDbValue::FromBoolean(i % 2), TDbValue::FromDateTime(EncodeDate(2024, i % 12 + 1, i % 28 + 1)),
                      TDbValue::FromDateTime(EncodeDateTime(2024, 1, 1, i % 24, i % 60, i % 60, 0)),
                      i % 10 ? TDbValue::FromString(text) : TDbValue()});
    }
}

void UseIsoFormats(TCoreDataWriter& writer)
{
    writer.SetLocaleSettings(TFormatSettings::Invariant());
    TDataWriterFormats& f = writer.Properties().DataFormats();
    f.DecimalSeparator = ".";
    f.DateFormat = "yyyy-mm-dd";
    f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss";
}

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
    UseIsoFormats(*writer);
    auto* file = Supports<IFileWritable>(&writer->Properties());
    file->SetFileName(path);
    file->SetDropFileIsExist(true);
    ds.First();
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = writer.get();

    const long long allocationsBefore = allocations.load();
    const double userBefore = CpuSeconds(false);
    const double systemBefore = CpuSeconds(true);
    const auto start = std::chrono::steady_clock::now();
    exporter.Execute();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long exportAllocations = allocations.load() - allocationsBefore;

    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    std::printf("%s\n", type.c_str());
    std::printf("  rows              %lld\n", rows);
    std::printf("  seconds           %.3f\n", seconds);
    std::printf("  cpu user/system   %.3f / %.3f s\n", CpuSeconds(false) - userBefore, CpuSeconds(true) - systemBefore);
    std::printf("  rows/s            %.0f\n", rows / seconds);
    std::printf("  MB written        %.1f\n", megabytes);
    std::printf("  MB/s              %.1f\n", megabytes / seconds);
    std::printf("  peak memory       %ld KiB\n", PeakKb());
    std::printf("  allocations       %lld in the export (%.4f per row)\n", exportAllocations,
                rows ? static_cast<double>(exportAllocations) / rows : 0.0);
    std::filesystem::remove(path);
    std::filesystem::remove(std::filesystem::path(path).replace_extension(".xsd"));
}

}  // namespace

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv)
{
    const std::string type = argc > 1 ? argv[1] : "all";
    const long long rows = argc > 2 ? std::atoll(argv[2]) : 1000000;
    const std::filesystem::path folder = argc > 3 ? argv[3] : std::filesystem::temp_directory_path();

    TMemDataSet ds;
    Fill(ds, rows);
    ds.Open();
    std::printf("data set in memory: %ld KiB\n", PeakKb());
    for (const char* t : {"xml", "xsd", "rtf"}) {
        if (type == "all" || type == t) Run(t, ds, rows, folder);
    }
    return 0;
}
