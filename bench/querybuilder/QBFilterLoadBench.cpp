// Long generated filters loaded into the designer: the query builder
// component's SetSQL (parse, bind, load into the model) of a SELECT whose
// WHERE is one long chain of conditions, each size in a process of its own:
//   - and:    x <> 1 AND x <> 2 AND ...   every condition on one expression,
//             each its own row of the grid;
//   - fields: c1 = 1 AND c2 = 2 AND ...   a row for each column;
//   - or:     x = 1 OR x = 2 OR ...       one row, a criteria column each;
//   - and-or: x = 1 AND y = 1 OR x = 2 AND y = 2 OR ...   two rows, a
//             criteria column for each pair;
//   - plus:   x = 1 + 2 + ... (a chain of + as long, for comparison).
// Per size: CPU time of SetSQL and per condition (flat when the load is
// linear), the peak memory the load added and per condition, beside what
// the parse tree of the text alone holds and the bytes of text a condition
// takes, and the rows and criteria columns made.
//
//   qb_filter_load_bench [--conditions 1000,4000,10000,100000]
//                        [--shape and|fields|or|and-or|plus]
//                        [--dialect mssql|postgres] [--here]
//
// --here  measures in this process, not a child's (for heaptrack or
//         valgrind; the peak then holds the earlier sizes' too)
//
// CPU time of the thread; memory from the process's peak resident set.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "querybuilder/BenchStatement.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQBUnionParts.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

namespace {

struct Shape {
    const char* Name;
    // The n-th term (from 0) and what joins it to the one before.
    std::string (*Term)(int n);
    const char* (*Join)(int n);
};

std::string Text(const Shape& shape, int conditions) {
    std::string where;
    for (int n = 0; n < conditions; ++n) {
        if (n) where += shape.Join(n);
        where += shape.Term(n);
    }
    return std::string(shape.Name) == "plus" ? "SELECT * FROM t WHERE x = " + where : "SELECT * FROM t WHERE " + where;
}

// Resident memory now, in KB.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One size, in this (child) process.
int Measure(const Shape& shape, int conditions, TvtBaseSyntaxProvider* provider, const char* dialect) {
    const std::string text = Text(shape, conditions);
    // The parse tree alone, as the parser leaves it.
    long parsed = 0;
    {
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(provider);
        const long before = ResidentKb();
        auto tree = context.ParseSelectStatement(text);
        parsed = ResidentKb() - before;
    }
    TvtQueryBuilder qb;
    qb.SetSyntaxProvider(provider);
    TvtDeferredCallList queue;
    qb.SetDeferredCallQueue(&queue);
    const long before = ResidentKb();
    const double start = CpuSeconds();
    try {
        qb.SetSQL(text);
        queue.Drain();
    } catch (const std::exception& e) {
        std::printf("%-8s %-6s %7d conditions: refused: %s\n", dialect, shape.Name, conditions, e.what());
        return 1;
    }
    const double load = CpuSeconds() - start;
    const long added = PeakKb() - before;
    int rows = 0, columns = 0;
    if (TvtSelectList* list = qb.GetQuery().GetUnionSubQueries().at(0)->GetSelectList()) {
        rows = list->GetCount();
        for (int i = 0; i < rows; ++i) columns = std::max(columns, list->GetItem(i)->GetCriteriaCount());
    }
    std::printf("%-8s %-6s %7d conditions: SetSQL %9.1f ms %7.2f us each  peak +%8.1f MB %5.2f KB each "
                "(parse tree %5.2f KB, text %2zu B each)  rows %d, criteria columns %d\n",
                dialect, shape.Name, conditions, load * 1e3, load * 1e6 / conditions, added / 1024.0,
                static_cast<double>(added) / conditions, static_cast<double>(parsed) / conditions,
                text.size() / static_cast<size_t>(conditions), rows, columns);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 4000, 10000, 100000};
    std::string onlyShape, onlyDialect;
    bool here = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--here") {
            here = true;
            continue;
        }
        if (i + 1 >= argc) break;
        if (a == "--conditions") {
            sizes.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::atoi(n.c_str()));
        } else if (a == "--shape") {
            onlyShape = argv[i + 1];
        } else if (a == "--dialect") {
            onlyDialect = argv[i + 1];
        }
        ++i;
    }
    std::printf("%s\n", SameMallocSettings().c_str());
    const Shape shapes[] = {
        {"and", [](int n) { return "x <> " + std::to_string(n + 1); }, [](int) { return " AND "; }},
        {"fields", [](int n) { return "c" + std::to_string(n + 1) + " = " + std::to_string(n + 1); },
         [](int) { return " AND "; }},
        {"or", [](int n) { return "x = " + std::to_string(n + 1); }, [](int) { return " OR "; }},
        {"and-or", [](int n) { return std::string(n % 2 ? "y" : "x") + " = " + std::to_string(n / 2 + 1); },
         [](int n) { return n % 2 ? " AND " : " OR "; }},
        {"plus", [](int n) { return std::to_string(n + 1); }, [](int) { return " + "; }},
    };
    TvtMSSQLSyntaxProvider mssql;
    TvtPGSQLSyntaxProvider postgres;
    const std::pair<const char*, TvtBaseSyntaxProvider*> dialects[] = {{"mssql", &mssql}, {"postgres", &postgres}};
    int failed = 0;
    for (const auto& [dialect, provider] : dialects) {
        if (!onlyDialect.empty() && onlyDialect != dialect) continue;
        for (const Shape& shape : shapes) {
            if (!onlyShape.empty() && onlyShape != shape.Name) continue;
            for (const int n : sizes) {
                std::fflush(stdout);
                if (here) {
                    failed += Measure(shape, n, provider, dialect);
                    continue;
                }
                const pid_t child = fork();
                if (child == 0) {
                    const int result = Measure(shape, n, provider, dialect);
                    std::fflush(stdout);
                    _exit(result);
                }
                int status = 0;
                waitpid(child, &status, 0);
                failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
            }
        }
    }
    return failed ? 1 : 0;
}
