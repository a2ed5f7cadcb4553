// The formatting routines and the buffered stream run once per exported
// value: these measure them per call, appending into a reused string (no
// allocation once it has grown), and the stream with field-sized writes.

#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/sys/QuickFileStream.h"
#include "platform/sys/SysUtils.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

const TFormatSettings kSettings = TFormatSettings::Default();

void BM_FormatFloat(benchmark::State& state, const char* pattern) {
    std::string out;
    double v = 1234567.891;
    for (auto _ : state) {
        out.clear();
        AppendFormatFloat(out, pattern, v, kSettings);
        benchmark::DoNotOptimize(out.data());
        v += 0.37;
    }
}
BENCHMARK_CAPTURE(BM_FormatFloat, fixed, "0.00");
BENCHMARK_CAPTURE(BM_FormatFloat, grouped, "#,##0.00;(#,##0.00);zero");
BENCHMARK_CAPTURE(BM_FormatFloat, scientific, "0.000E+00");

void BM_FloatToStr(benchmark::State& state) {
    std::string out;
    double v = 0.1;
    for (auto _ : state) {
        out.clear();
        AppendFloatToStr(out, v, kSettings);
        benchmark::DoNotOptimize(out.data());
        v += 1.1;
    }
}
BENCHMARK(BM_FloatToStr);

void BM_FormatDateTime(benchmark::State& state, const char* pattern) {
    std::string out;
    TDateTime v = EncodeDateTime(2024, 7, 4, 13, 5, 9, 250);
    for (auto _ : state) {
        out.clear();
        AppendFormatDateTime(out, pattern, v, kSettings);
        benchmark::DoNotOptimize(out.data());
        v += 0.0123;
    }
}
BENCHMARK_CAPTURE(BM_FormatDateTime, iso, "yyyy-mm-dd\"T\"hh:nn:ss.zzz");
BENCHMARK_CAPTURE(BM_FormatDateTime, named, "dddd, mmmm d, yyyy h:nn am/pm");
BENCHMARK_CAPTURE(BM_FormatDateTime, c, "c");

void BM_FormatInteger(benchmark::State& state) {
    std::string out;
    const TVarRec args[] = {TVarRec(123456), TVarRec("text")};
    for (auto _ : state) {
        out.clear();
        AppendFormat(out, "%d;%s", args, kSettings);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FormatInteger);

// Writes of `field` bytes through a 1 MiB buffer into a temporary file.
void BM_QuickFileStream(benchmark::State& state) {
    const size_t field = static_cast<size_t>(state.range(0));
    std::string folder = CreatePrivateTempFolder("twbench");
    std::string path = folder + "stream.bin";
    std::string chunk(field, 'x');
    int64_t written = 0;
    int64_t sinceRestart = 0;
    {
        TQuickFileStream s(path, 1 << 20, fmCreate);
        for (auto _ : state) {
            s.Write(chunk.data(), static_cast<int64_t>(field));
            sinceRestart += static_cast<int64_t>(field);
            // Keep the file small: start over every 256 MiB.
            if (sinceRestart >= (256 << 20)) {
                s.SetSize(0);
                written += sinceRestart;
                sinceRestart = 0;
            }
        }
        s.Close();
    }
    written += sinceRestart;
    state.SetBytesProcessed(written);
    DeleteFolderTree(folder);
}
BENCHMARK(BM_QuickFileStream)->Arg(8)->Arg(64)->Arg(4096)->Arg(2 << 20);

}  // namespace

BENCHMARK_MAIN();
