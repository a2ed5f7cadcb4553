// Exports an in-memory data set of ten typical columns to CSV through the
// export loop and prints rows/s, MB/s, peak memory and the heap allocations
// the export made per row (the writer's goal is none per value).
//
//   csv_writer_bench [rows (1000000)] [output folder (the temp folder)]

#include "engine/CSVDataWriter.h"
#include "engine/CoreDataExport.h"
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
        std::snprintf(text, sizeof text, "Customer, name \"%lld\"", i * 7919 % 100000);
        std::string name = text;
        std::snprintf(text, sizeof text, "note %lld", i);
        ds.AppendRow({TDbValue::FromInteger(i), TDbValue::FromString(code), TDbValue::FromString(name),
                      TDbValue::FromInteger(i % 1000), TDbValue::FromFloat(i * 0.25), TDbValue::FromBcd(amount),
                      TDbValue::FromBoolean(i % 2), TDbValue::FromDateTime(EncodeDate(2024, i % 12 + 1, i % 28 + 1)),
                      TDbValue::FromDateTime(EncodeDateTime(2024, 1, 1, i % 24, i % 60, i % 60, 0)),
                      i % 10 ? TDbValue::FromString(text) : TDbValue()});
    }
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
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const std::string path = (folder / "csv_writer_bench.csv").string();

    TMemDataSet ds;
    Fill(ds, rows);
    ds.Open();
    const long peakBefore = PeakKb();

    TCSVDataWriter writer;
    writer.SetLocaleSettings(TFormatSettings::Invariant());
    TDataWriterFormats& f = writer.Properties().DataFormats();
    f.DecimalSeparator = ".";
    f.DateFormat = "yyyy-mm-dd";
    f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss";
    writer.CSVProperties().FileProp().FileName = path;
    writer.CSVProperties().FileProp().DropFileIsExist = true;
    writer.CSVProperties().TextProp().WriteCaptions = true;
    TCoreDataExport exporter;
    exporter.DataSet = &ds;
    exporter.DataWriter = &writer;

    const long long allocationsBefore = allocations.load();
    const double userBefore = CpuSeconds(false);
    const double systemBefore = CpuSeconds(true);
    const auto start = std::chrono::steady_clock::now();
    exporter.Execute();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long exportAllocations = allocations.load() - allocationsBefore;

    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    std::printf("rows              %lld\n", rows);
    std::printf("seconds           %.3f\n", seconds);
    std::printf("cpu user/system   %.3f / %.3f s\n", CpuSeconds(false) - userBefore, CpuSeconds(true) - systemBefore);
    std::printf("rows/s            %.0f\n", rows / seconds);
    std::printf("MB written        %.1f\n", megabytes);
    std::printf("MB/s              %.1f\n", megabytes / seconds);
    std::printf("peak memory       %ld KiB (data set in memory: %ld KiB)\n", PeakKb(), peakBefore);
    std::printf("allocations       %lld in the export (%.4f per row)\n", exportAllocations,
                rows ? static_cast<double>(exportAllocations) / rows : 0.0);
    std::filesystem::remove(path);
    return 0;
}
