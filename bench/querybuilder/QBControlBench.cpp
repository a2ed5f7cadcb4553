// Speed of the query builder component's text protocol, which runs on every
// switch between the SQL and design views and after every designer edit:
// SetSQL of the 1,000-line SELECT of qb_model_bench (parsed, bound, loaded)
// plus the GetSQL that follows (statement rebuilt with its statistics and
// parameters, text written); SetSQL of the text the component wrote itself
// (rendered, parsed, compared, design kept); and 1,000 QueryChanged rounds
// with two bound SQL builders, each writing the text in its own format the
// way a SQL view does. With --sql FILE the statement is written to FILE for
// bench/querybuilder/qb_model_peer.py (python3-sqlglot).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ModelStatement.h"
#include "querybuilder/core/TestSelectDialect.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtSQLBuilderPlainText.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/designer/vtQueryBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const char* sqlPath = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--sql") == 0) sqlPath = argv[i + 1];

    TestSelectSyntaxProvider provider;
    provider.SetIdentCaseSens(icsNonSensitive);
    TvtQueryBuilder qb;
    qb.SetSyntaxProvider(&provider);
    TvtBaseSQLContext& context = qb.GetSQLContext();
    TvtMetadataContainer& catalog = qb.GetMetadataContainer();
    for (int t = 0; t < kTables; ++t) {
        auto table = std::make_unique<TvtMetadataTable>(&catalog, &context);
        table->SetName(context.StrToIdentifier("table_" + std::to_string(t)).get());
        table->GetFields().AddFieldByName("id")->PrimaryKey = true;
        for (int f = 0; f < kFields; ++f) table->GetFields().AddFieldByName("c" + std::to_string(f))->FieldType = ftInteger;
        catalog.AddObject(std::move(table));
    }
    TvtDeferredCallList queue;
    qb.SetDeferredCallQueue(&queue);

    const std::string sql = MakeStatement();
    if (sqlPath) std::ofstream(sqlPath, std::ios::binary) << sql;
    const int lines = static_cast<int>(std::count(sql.begin(), sql.end(), '\n'));

    // The best of five rounds of each (the machine may be shared).
    std::vector<double> setTimes, getTimes, sameTimes;
    std::string text;
    for (int round = 0; round < 5; ++round) {
        qb.ClearQuery();
        queue.Drain();
        auto start = Clock::now();
        qb.SetSQL(sql);
        setTimes.push_back(Seconds(start));
        start = Clock::now();
        text = qb.GetSQL();
        getTimes.push_back(Seconds(start));
        queue.Drain();
        start = Clock::now();
        qb.SetSQL(text);
        sameTimes.push_back(Seconds(start));
    }
    TvtUnionSubQuery* part = qb.GetQuery().GetFirstUnionSubQuery();
    const size_t sources = part->GetDatasources().size();

    TvtSQLBuilderPlainText first, second;
    second.SetKeywordFormat(akfUpperCase);
    second.SetRightMargin(60);
    size_t written = 0;
    first.OnSQLUpdated = [&](TvtBaseSQLBuilder* b) { written += b->GetSQL().size(); };
    second.OnSQLUpdated = first.OnSQLUpdated;
    first.SetQueryBuilder(&qb);
    second.SetQueryBuilder(&qb);
    std::vector<double> rounds;
    for (int i = 0; i < 1000; ++i) {
        const auto start = Clock::now();
        qb.QueryChanged();
        rounds.push_back(Seconds(start));
    }
    double total = 0;
    for (double r : rounds) total += r;

    std::printf("statement: %d lines, %.1f KB, %zu datasources; written back %.1f KB\n", lines, sql.size() / 1e3,
                sources, text.size() / 1e3);
    std::printf("SetSQL (parse, bind, load): best %.1f ms, median %.1f ms\n",
                *std::min_element(setTimes.begin(), setTimes.end()) * 1e3, Median(setTimes) * 1e3);
    std::printf("GetSQL after it (rebuild with statistics and parameters, write): best %.1f ms, median %.1f ms\n",
                *std::min_element(getTimes.begin(), getTimes.end()) * 1e3, Median(getTimes) * 1e3);
    std::printf("SetSQL of its own text (design kept): best %.1f ms, median %.1f ms\n",
                *std::min_element(sameTimes.begin(), sameTimes.end()) * 1e3, Median(sameTimes) * 1e3);
    std::printf("1,000 QueryChanged rounds with two bound builders writing their text: %.1f ms per round "
                "(median %.1f ms), %.1f MB written\n",
                total, Median(rounds) * 1e3, written / 1e6);
    return sources == kTables && !text.empty() ? 0 : 1;
}
