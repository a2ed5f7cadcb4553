// Speed of the query model's links: 60 datasources joined by 100 links in
// three shapes (a chain with extra links between near neighbours, a star with
// extra links to the centre, a random connected graph), once with plain
// joins and once with nested join groups. Each link is drawn alone (the
// FROM is regrouped after each); then every group of the FROM is regrouped
// again a number of times. Beside them: one plain parse and render of the resulting
// statement with the same dialect.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "querybuilder/core/TestSelectDialect.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/core/vtSQLContext.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A spanning set over 60 sources takes 59 links, so every shape has 41 further links to place
// before it reaches 100.
constexpr int kSources = 60, kLinks = 100, kFields = 6, kRegroups = 50;

class Dialect : public TestSelectSyntaxProvider {
public:
    // The context keeps a pointer to this object, so main switches between flat and nested joins
    // by changing the flag before it creates the queries of a pass.
    bool Nested = false;
    bool NestedJoinGroups() const override { return Nested; }
};

std::string T(int i) { return "t" + std::to_string(i); }

// Pairs (earlier, later) of source numbers.
std::vector<std::pair<int, int>> Shape(const std::string& name) {
    // Each shape first ties every source from 1 up to an earlier one, which makes the graph
    // connected, and then adds pairs until there are kLinks of them.
    std::vector<std::pair<int, int>> edges;
    // The fixed seed restarts the sequence on each call, so the flat and the nested pass measure
    // the same random graph.
    std::mt19937 random(60);
    if (name == "chain") {
        for (int i = 1; i < kSources; ++i) edges.emplace_back(i - 1, i);
        // Starts with 59 pairs and adds 41, from (0, 2) to (40, 42).
        for (int i = 2; static_cast<int>(edges.size()) < kLinks; ++i) edges.emplace_back(i - 2, i);
    } else if (name == "star") {
        for (int i = 1; i < kSources; ++i) edges.emplace_back(0, i);
        // These repeat pairs (0, 1) to (0, 41), giving those sources a second link to the centre.
        // The column differs from the first one's: (0, 1) is link 0 on c0 and again link 59 on c5.
        for (int i = 1; static_cast<int>(edges.size()) < kLinks; ++i) edges.emplace_back(0, i);
    } else {
        // The remainder lies in 0 to i - 1, so a source never links to itself or to a later one.
        for (int i = 1; i < kSources; ++i) edges.emplace_back(static_cast<int>(random() % i), i);
        while (static_cast<int>(edges.size()) < kLinks) {
            const int a = static_cast<int>(random() % kSources), b = static_cast<int>(random() % kSources);
            // A pair of equal numbers is dropped and drawn again, while a repeated pair is kept.
            // Ordering the two keeps the earlier source first.
            if (a != b) edges.emplace_back(std::min(a, b), std::max(a, b));
        }
        // Mixes the connecting links with the extra ones, so that drawing does not simply grow one
        // joined block outwards from source 0.
        std::shuffle(edges.begin(), edges.end(), random);
    }
    return edges;
}

}  // namespace

int main() {
    Dialect dialect;
    dialect.SetIdentCaseSens(icsNonSensitive);
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&dialect);
    TvtMetadataContainer catalog(&context);
    for (int t = 0; t < kSources; ++t) {
        auto table = std::make_unique<TvtMetadataTable>(&catalog, &context);
        table->SetName(context.StrToIdentifier("table_" + std::to_string(t)).get());
        table->GetFields().AddFieldByName("id")->PrimaryKey = true;
        for (int f = 0; f < kFields; ++f) table->GetFields().AddFieldByName("c" + std::to_string(f))->FieldType = ftInteger;
        catalog.AddObject(std::move(table));
    }
    context.SetMetadataContainer(&catalog);

    std::string from;
    // Builds "table_0 t0, table_1 t1, ...", a FROM without any join, so every link in the query
    // comes from CreateLink.
    for (int t = 0; t < kSources; ++t) from += (t ? ", table_" : "table_") + std::to_string(t) + " " + T(t);
    const std::string empty = "select t0.id from " + from;

    std::printf("%d sources, %d links; times per drawn link and per regrouping, best of 3\n", kSources, kLinks);
    bool ok = true;
    for (bool nested : {false, true}) {
        dialect.Nested = nested;
        for (const char* shape : {"chain", "star", "random"}) {
            const std::vector<std::pair<int, int>> edges = Shape(shape);
            double perLink = 1e30, perRegroup = 1e30, parseRender = 1e30;
            size_t length = 0;
            for (int round = 0; round < 3; ++round) {
                // A new host and query for each round, so that drawing starts from zero links each
                // time.
                TvtQueryBuilderHost host(&context);
                TvtQuery query(&host);
                query.LoadFromSQL(empty);
                TvtUnionSubQuery* part = query.GetFirstUnionSubQuery();
                TvtDatasourceGroup* root = part->GetDatasourceGroup();
                // A copy of the list, indexed by source number: ds[a] has to be the a-th table of
                // the FROM, and regrouping during the drawing must not shift it.
                const std::vector<TvtDatasource*> ds = part->GetDatasources();
                Clock::time_point start = Clock::now();
                for (size_t i = 0; i < edges.size(); ++i) {
                    const auto [a, b] = edges[i];
                    // Both ends use the same column, and the columns rotate: link 7 is on c1.
                    const std::string column = "c" + std::to_string(i % kFields);
                    part->CreateLink(ds[static_cast<size_t>(a)], *context.ParseQualifiedName(column),
                                     *context.ParseQualifiedName(column), ds[static_cast<size_t>(b)]);
                }
                // The mean over all links of the round, including the parsing of both column
                // names; the lowest mean of the rounds is kept.
                perLink = std::min(perLink, Seconds(start) / static_cast<double>(edges.size()));
                // Every group regroups: the innermost one is marked, which marks
                // each group around it (with nested joins, 58 of them).
                TvtDatasourceGroup* innermost = root;
                // Descends through the first child only, and stops at an empty group or when that
                // child is a plain datasource.
                while (innermost->GetDatasourceCount() > 0)
                    if (auto* g = dynamic_cast<TvtDatasourceGroup*>(innermost->GetDatasource(0)))
                        innermost = g;
                    else
                        break;
                start = Clock::now();
                for (int r = 0; r < kRegroups; ++r) {
                    // The scope lives for one iteration, so its destructor runs once per mark and
                    // within the timed loop.
                    TvtUpdateScope scope(root);
                    innermost->MarkRegroup();
                }
                perRegroup = std::min(perRegroup, Seconds(start) / kRegroups);
                const std::string text = query.GetSQLText(context.SQLBuilderServer());
                length = text.size();
                std::vector<TvtLink*> links;
                root->CollectLinks(links);
                // Checks that drawing and regrouping lost or duplicated nothing: all links must be
                // reachable from the root group and all 60 datasources still present.
                if (links.size() != edges.size() || part->GetDatasources().size() != kSources) ok = false;
                start = Clock::now();
                if (getenv("TW_SHOW_TEXT")) std::printf("%s\n", text.substr(0, 400).c_str());
                std::unique_ptr<TastNode> tree = context.ParseSelectStatement(text);
                TSQLBuilderFast builder;
                if (BuildNodeSQL(*tree, builder).empty()) ok = false;
                parseRender = std::min(parseRender, Seconds(start));
            }
            std::printf("%-6s %-6s  drawn link %.3f ms  regroup %.3f ms  | parse+render of the %.1f KB text %.3f ms\n",
                        shape, nested ? "nested" : "flat", perLink * 1e3, perRegroup * 1e3, length / 1e3,
                        parseRender * 1e3);
        }
    }
    // A lost link, a lost datasource or an empty rendering in any round makes the exit code 1; the
    // times themselves never do.
    return ok ? 0 : 1;
}
