// Speed of the query model: a SELECT of 1,000 lines with 30 datasources and
// 200 select-list rows is parsed, bound and loaded into the model and built
// back; then 1,000 criteria edits are made, each timed alone and followed by
// a timed rebuild of the text. With --sql FILE the statement is written to
// FILE, so that bench/querybuilder/qb_model_peer.py can time python3-sqlglot
// parsing and regenerating the same text.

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
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
    const char* sqlPath = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--sql") == 0) sqlPath = argv[i + 1];

    TestSelectSyntaxProvider provider;
    provider.SetIdentCaseSens(icsNonSensitive);
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    TvtMetadataContainer catalog(&context);
    for (int t = 0; t < kTables; ++t) {
        auto table = std::make_unique<TvtMetadataTable>(&catalog, &context);
        table->SetName(context.StrToIdentifier("table_" + std::to_string(t)).get());
        table->GetFields().AddFieldByName("id")->PrimaryKey = true;
        for (int f = 0; f < kFields; ++f) table->GetFields().AddFieldByName("c" + std::to_string(f))->FieldType = ftInteger;
        catalog.AddObject(std::move(table));
    }

    const std::string sql = MakeStatement();
    if (sqlPath) std::ofstream(sqlPath, std::ios::binary) << sql;
    const int lines = static_cast<int>(std::count(sql.begin(), sql.end(), '\n'));

    TvtQueryBuilderHost host(&context);
    TvtQuery query(&host);
    // The best of three loads, each followed by the first build of its text
    // (the machine may be shared).
    double load = 1e30, firstBuild = 1e30;
    std::string text;
    Clock::time_point start;
    for (int round = 0; round < 3; ++round) {
        start = Clock::now();
        query.LoadFromSQL(sql);
        load = std::min(load, Seconds(start));
        start = Clock::now();
        text = query.GetSQLText(context.SQLBuilderServer());
        firstBuild = std::min(firstBuild, Seconds(start));
    }

    TvtUnionSubQuery* part = query.GetFirstUnionSubQuery();
    TvtSelectList* list = part->GetSelectList();
    const int rows = list->GetCount() - 1;
    std::vector<double> edits, rebuilds;
    size_t length = 0;
    for (int i = 0; i < 1000; ++i) {
        TvtSelectItem* row = list->GetItem(i * 7 % kItems);
        start = Clock::now();
        row->SetCriterionText(i % 5, "> " + std::to_string(i));
        edits.push_back(Seconds(start));
        start = Clock::now();
        length = query.GetSQLText(context.SQLBuilderServer()).size();
        rebuilds.push_back(Seconds(start));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto total = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v) s += x;
        return s;
    };

    std::printf("statement: %d lines, %.1f KB, %zu datasources, %d rows\n", lines, sql.size() / 1e3,
                part->GetDatasources().size(), rows);
    std::printf("parse, bind and load: %.1f ms; first build of the text: %.1f ms (%.1f KB), best of 3\n", load * 1e3,
                firstBuild * 1e3, text.size() / 1e3);
    std::printf("1,000 criteria edits: %.3f ms per edit (median %.3f ms)\n", total(edits), median(edits) * 1e3);
    std::printf("rebuild of the text after each edit: %.3f ms per rebuild (median %.3f ms), last %.1f KB\n",
                total(rebuilds), median(rebuilds) * 1e3, length / 1e3);
    return part->GetDatasources().size() == kTables && rows >= kItems ? 0 : 1;
}
