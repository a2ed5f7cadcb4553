// Saving and loading export projects with many objects: the time per object
// must stay flat as the project grows (element lookups by hashed name, one
// pass over the text).

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "engine/ProjectClasses.h"
#include "writers/Writers.h"

namespace {

void Fill(TProjectInfo& p, int objects)
{
    RegisterAllWriters();
    p.DatabaseConnection().DBName = "Sales";
    p.SetExportTypeCode(TExportTypeCode::XLSX);
    p.RecreateExportOptions();
    for (int i = 0; i < objects; ++i) {
        TExportedObjectInfo* o = p.ExportTables().Add();
        o->TableName = "dbo.Table" + std::to_string(i);
        o->FilterSql = "Amount > 100 and Region <> 'North & South'";
        for (int f = 0; f < 8; ++f) {
            TExportFieldItem* field = o->Fields().Add();
            field->FieldName = "Column" + std::to_string(f);
            field->Exported = true;
        }
    }
}

void SaveProject(benchmark::State& state)
{
    TProjectInfo p;
    Fill(p, static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        p.SaveToStream(out);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void LoadProject(benchmark::State& state)
{
    TProjectInfo p;
    Fill(p, static_cast<int>(state.range(0)));
    std::ostringstream out;
    p.SaveToStream(out);
    const std::string text = out.str();
    for (auto _ : state) {
        TProjectInfo q;
        std::istringstream in(text);
        q.LoadFromStream(in);
        benchmark::DoNotOptimize(q.ExportTables().Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(SaveProject)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadProject)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
