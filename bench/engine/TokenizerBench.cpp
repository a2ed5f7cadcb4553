// Tokenizing a generated SQL script of 1 MB and 8 MB with each dialect: the
// time per byte must stay flat as the script grows (one pass, keyword lookup
// by hash).

#include <benchmark/benchmark.h>

#include <string>

#include "engine/TokenizerUtils.h"

namespace {

std::string MakeScript(size_t bytes) {
    static const char* const statements[] = {
        "select o.[Order ID], o.CustomerID, sum(d.UnitPrice * d.Quantity) as Total\r\n"
        "  from dbo.Orders o inner join [Order Details] d on d.OrderID = o.OrderID\r\n"
        " where o.OrderDate >= '1997-01-01' and o.ShipCountry <> N'Deutschland' -- recent\r\n"
        " group by o.[Order ID], o.CustomerID order by Total desc;\r\n",
        "/* refresh the price list */\r\nupdate Products set UnitPrice = UnitPrice * 1.05E+0\r\n"
        " where CategoryID in (1, 2, 3) and Discontinued = 0 and ProductName like 'Ch''ai%';\r\n",
        "insert into \"Audit Log\" (at, who, what) values (CURRENT_TIMESTAMP, 'system', 'it''s done');\r\n",
    };
    std::string script;
    script.reserve(bytes + 512);
    for (size_t i = 0; script.size() < bytes; ++i) script += statements[i % 3];
    return script;
}

void Tokenize(benchmark::State& state, uint8_t serverKind) {
    const std::string script = MakeScript(static_cast<size_t>(state.range(0)) << 20);
    auto tokenizer = TokenizerHelper::CreateTokenizer(static_cast<TServerKind>(serverKind));
    size_t tokens = 0;
    for (auto _ : state) {
        tokens = 0;
        tokenizer->SetText(script);
        while (!tokenizer->IsEnd()) {
            tokenizer->NextToken();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}

void BM_TokenizeSqlServer(benchmark::State& state) { Tokenize(state, 1); }
void BM_TokenizeMySQL(benchmark::State& state) { Tokenize(state, 5); }
void BM_TokenizeOracle(benchmark::State& state) { Tokenize(state, 3); }
void BM_TokenizeGeneric(benchmark::State& state) { Tokenize(state, 0); }

BENCHMARK(BM_TokenizeSqlServer)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeMySQL)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeOracle)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeGeneric)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
