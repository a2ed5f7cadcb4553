#include "WriterBenchSupport.h"

#include "platform/sys/SysUtils.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace {

std::atomic<long long> allocations{0};

double CpuSeconds(bool system)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const timeval& t = system ? usage.ru_stime : usage.ru_utime;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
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

namespace writerbench {

long long Allocations()
{
    return allocations.load();
}

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Fill(TMemDataSet& ds, long long rows, std::string_view namePrefix, std::string_view nameSuffix)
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
        std::snprintf(text, sizeof text, "%lld", i * 7919 % 100000);
        std::string name = std::string(namePrefix) + text + std::string(nameSuffix);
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

TExportMeasure MeasureExport(TCoreDataExport& exporter)
{
    TExportMeasure m;
    const long long allocationsBefore = Allocations();
    const double userBefore = CpuSeconds(false);
    const double systemBefore = CpuSeconds(true);
    const auto start = std::chrono::steady_clock::now();
    exporter.Execute();
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.allocations = Allocations() - allocationsBefore;
    m.userSeconds = CpuSeconds(false) - userBefore;
    m.systemSeconds = CpuSeconds(true) - systemBefore;
    return m;
}

void PrintExportMeasure(const TExportMeasure& m, long long rows, const std::string& path, const char* indent,
                        long dataSetKb)
{
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    std::printf("%srows              %lld\n", indent, rows);
    std::printf("%sseconds           %.3f\n", indent, m.seconds);
    std::printf("%scpu user/system   %.3f / %.3f s\n", indent, m.userSeconds, m.systemSeconds);
    std::printf("%srows/s            %.0f\n", indent, rows / m.seconds);
    std::printf("%sMB written        %.1f\n", indent, megabytes);
    std::printf("%sMB/s              %.1f\n", indent, megabytes / m.seconds);
    if (dataSetKb >= 0)
        std::printf("%speak memory       %ld KiB (data set in memory: %ld KiB)\n", indent, PeakKb(), dataSetKb);
    else
        std::printf("%speak memory       %ld KiB\n", indent, PeakKb());
    std::printf("%sallocations       %lld in the export (%.4f per row)\n", indent, m.allocations,
                rows ? static_cast<double>(m.allocations) / rows : 0.0);
}

}  // namespace writerbench
