// Hashed lists as a large sheet uses them: adding and finding N keys with
// the starting bucket counts of the cell table (16383) and the shared
// strings (4095). Time per key should stay flat as N grows.

#include "xls/HList.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Keys(size_t n) {
    std::vector<std::string> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) keys.push_back("R" + std::to_string(i / 20) + "C" + std::to_string(i % 20));
    return keys;
}

void BM_HashedStringListAddFind(benchmark::State& state) {
    const auto keys = Keys(size_t(state.range(0)));
    for (auto _ : state) {
        xls::THashedStringList list(uint32_t(state.range(1)), xls::hkCrc32);
        for (const auto& k : keys)
            if (list.IndexOf(k) < 0) list.Add(k);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_HashedStringListAddFind)
    ->Args({10000, 16383})
    ->Args({100000, 16383})
    ->Args({1000000, 16383})
    ->Args({1000000, 4095})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
