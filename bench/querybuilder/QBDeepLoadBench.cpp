// Loading deep queries into the designer: the query builder component's
// SetSQL (parse, bind, load into the model) of sub-queries nested 80 to 640
// levels deep, beside the parse of the same text alone, so that the time the
// model's load adds per level shows. Two shapes, each in SQL Server's and
// PostgreSQL's dialect:
//   - scalars: scalar sub-queries in the select list,
//     SELECT (SELECT (... 1 FROM t) FROM t) FROM t;
//   - derived: derived tables, SELECT * FROM (SELECT * FROM (...) q) q.
// A load that takes the same time per level at every depth is linear; the
// last column is the time per level, which stays flat then.
//
//   qb_deep_load_bench [--levels 80,160,320,640] [--shape scalars|derived]
//                      [--dialect mssql|postgres]
//
// CPU time of the thread, the best of three rounds of each (the machine may
// be shared).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "querybuilder/BenchStatement.h"
#include "querybuilder/DesignerLoadBench.h"
#include "querybuilder/core/DepthShapes.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/designer/vtQueryBuilder.h"

namespace {

double Best(int rounds, const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const double start = CpuSeconds();
        run();
        best = std::min(best, CpuSeconds() - start);
    }
    return best;
}

struct Shape {
    const char* Name;
    std::string (*Make)(int levels);
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> levels = {80, 160, 320, 640};
    std::string onlyShape, onlyDialect;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--levels") {
            levels = SizeList(argv[i + 1]);
        } else if (a == "--shape") {
            onlyShape = argv[i + 1];
        } else if (a == "--dialect") {
            onlyDialect = argv[i + 1];
        }
    }
    std::printf("%s\n", SameMallocSettings().c_str());
    const std::vector<Shape> shapes = {{"scalars", depthshapes::ScalarSubqueries},
                                       {"derived", depthshapes::DerivedTables}};
    const int failed = MeasureEach<Shape>(onlyDialect, shapes, onlyShape, levels,
                                          [](const char* dialect, TvtBaseSyntaxProvider* provider, const Shape& shape,
                                             int n) {
        const std::string text = shape.Make(n);
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(provider);
        const double parse = Best(3, [&] { context.ParseSelectStatement(text); });
        TvtQueryBuilder qb;
        qb.SetSyntaxProvider(provider);
        TvtDeferredCallList queue;
        qb.SetDeferredCallQueue(&queue);
        bool loaded = true;
        const double load = Best(3, [&] {
            qb.ClearQuery();
            queue.Drain();
            try {
                qb.SetSQL(text);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s %s %d: %s\n", dialect, shape.Name, n, e.what());
                loaded = false;
            }
            queue.Drain();
        });
        std::printf("%-8s %-7s %4d levels: parse %8.1f ms  SetSQL %9.1f ms  %7.3f ms per level%s\n", dialect,
                    shape.Name, n, parse * 1e3, load * 1e3, load * 1e3 / n, loaded ? "" : "  (refused)");
        return loaded;
    });
    return failed ? 1 : 0;
}
