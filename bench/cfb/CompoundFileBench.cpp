// Writing one 30 MB stream into a compound file, in memory and on disk, in
// the 8 KB pieces a record writer hands over. Should run near memory-copy
// speed: compare with the plain memcpy baseline.

#include "platform/cfb/CompoundFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kStreamSize = 30u << 20;
constexpr size_t kPiece = 8192;

const std::string& Piece() {
    static const std::string piece = [] {
        std::string s(kPiece, '\0');
        for (size_t i = 0; i < s.size(); ++i) s[i] = char(i * 31 + 7);
        return s;
    }();
    return piece;
}

void WriteStream(cfb::CompoundFile& file) {
    cfb::Stream& stream = file.Root().CreateStream("Workbook");
    for (size_t done = 0; done < kStreamSize; done += kPiece) stream.Write(Piece().data(), kPiece);
    file.Commit();
}

void BM_MemcpyBaseline(benchmark::State& state) {
    for (auto _ : state) {
        std::string block;
        for (size_t done = 0; done < kStreamSize; done += kPiece) block.append(Piece());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamSize));
}

void BM_WriteInMemory(benchmark::State& state) {
    for (auto _ : state) {
        auto file = cfb::CompoundFile::CreateInMemory();
        WriteStream(*file);
        benchmark::DoNotOptimize(file->Image().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamSize));
}

void BM_WriteOnDisk(benchmark::State& state) {
    std::string path = "/tmp/tw_cfb_bench_" + std::to_string(getpid()) + ".cfb";
    for (auto _ : state) {
        auto file = cfb::CompoundFile::CreateOnDisk(path);
        WriteStream(*file);
        file->Commit();
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamSize));
}

void BM_ReadBack(benchmark::State& state) {
    auto file = cfb::CompoundFile::CreateInMemory();
    WriteStream(*file);
    std::string image = file->Image();
    for (auto _ : state) {
        auto reread = cfb::CompoundFile::OpenInMemory(image);
        std::string data = reread->Root().FindStream("Workbook")->ReadAll();
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamSize));
}

}  // namespace

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOnDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
