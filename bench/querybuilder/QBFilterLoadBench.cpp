// Long generated filters loaded into the designer: the query builder
// component's SetSQL (parse, bind, load into the model) of a SELECT from the
// table t, which the catalog holds with its columns x and y (as a connected
// database's would), whose WHERE is one long chain of conditions, each size
// in a process of its own:
//   - and:    x <> 1 AND x <> 2 AND ...   every condition on one expression,
//             each its own row of the grid;
//   - fields: c1 = 1 AND c2 = 2 AND ...   a row for each column (columns
//             the catalog does not know);
//   - or:     x = 1 OR x = 2 OR ...       one row, a criteria column each;
//   - and-or: x = 1 AND y = 1 OR x = 2 AND y = 2 OR ...   two rows, a
//             criteria column for each pair;
//   - plus:   x = 1 + 2 + ... (a chain of + as long, for comparison).
// Per size: CPU time of SetSQL and per condition (flat when the load is
// linear), and of the GetSQL of a bound SQL builder after it (the text the
// query dialog shows); the memory a condition costs once the query is loaded
// and shown (retained) and at the most on the way (peak), beside what the
// parse tree of the text alone holds and the bytes of text a condition
// takes; the syntax-tree nodes a condition keeps; and the rows and criteria
// columns made.
//
//   qb_filter_load_bench [--conditions 1000,4000,10000,100000]
//                        [--shape and|fields|or|and-or|plus]
//                        [--dialect mssql|postgres] [--no-catalog] [--here]
//
// --no-catalog  t is a table the catalog does not know
// --here        measures in this process, not a child's (for heaptrack or
//               valgrind)
//
// CPU time of the thread. Memory is the heap's, counted by this program's
// operator new and delete (a block with malloc's header word), and the node
// pool's: the chunks the context's pool maps, which it keeps while it lives
// (so its peak is what it holds at the end). The resident set's peak is
// shown beside them; it also holds what malloc keeps of freed blocks.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "querybuilder/BenchStatement.h"
#include "querybuilder/DesignerLoadBench.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQBUnionParts.h"
#include "querybuilder/core/vtSQLBuilderPlainText.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/designer/vtQueryBuilder.h"

namespace {

std::atomic<size_t> heapLive{0}, heapPeak{0};

size_t BlockBytes(void* p) { return malloc_usable_size(p) + sizeof(size_t); }

void Counted(void* p) {
    const size_t live = heapLive.fetch_add(BlockBytes(p), std::memory_order_relaxed) + BlockBytes(p);
    size_t peak = heapPeak.load(std::memory_order_relaxed);
    while (live > peak && !heapPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

}  // namespace

// The other forms of new and delete (arrays, nothrow) come here.
void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Counted(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    heapLive.fetch_sub(BlockBytes(p), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// The heap and the pool's chunks: what a load costs.
struct Memory {
    explicit Memory(const TastNodePool& pool)
        : pool_(pool), heap_(heapLive.load()), mapped_(pool.GetMappedBytes()), nodes_(pool.GetLiveBlocks()) {
        heapPeak.store(heap_);
    }
    long Now() const { return Delta(heapLive.load(), heap_) + Delta(pool_.GetMappedBytes(), mapped_); }
    long Peak() const { return Delta(heapPeak.load(), heap_) + Delta(pool_.GetMappedBytes(), mapped_); }
    long Nodes() const { return Delta(pool_.GetLiveBlocks(), nodes_); }

private:
    static long Delta(size_t now, size_t then) { return static_cast<long>(now) - static_cast<long>(then); }
    const TastNodePool& pool_;
    size_t heap_, mapped_, nodes_;
};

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
int Measure(const Shape& shape, int conditions, TvtBaseSyntaxProvider* provider, const char* dialect,
            bool withCatalog) {
    const std::string text = Text(shape, conditions);
    // The parse tree alone, as the parser leaves it.
    long parsed = 0, parsedNodes = 0;
    {
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(provider);
        const Memory memory(*context.GetNodePool());
        auto tree = context.ParseSelectStatement(text);
        parsed = memory.Now();
        parsedNodes = memory.Nodes();
    }
    TvtQueryBuilder qb;
    qb.SetSyntaxProvider(provider);
    if (withCatalog) {
        TvtBaseSQLContext& context = qb.GetSQLContext();
        TvtMetadataContainer& catalog = qb.GetMetadataContainer();
        auto table = std::make_unique<TvtMetadataTable>(&catalog, &context);
        table->SetName(context.StrToIdentifier("t").get());
        for (const char* f : {"x", "y"}) table->GetFields().AddFieldByName(f)->FieldType = ftInteger;
        catalog.AddObject(std::move(table));
    }
    TvtDeferredCallList queue;
    qb.SetDeferredCallQueue(&queue);
    TvtSQLBuilderPlainText shown;
    shown.SetQueryBuilder(&qb);
    const Memory memory(*qb.GetContext()->GetNodePool());
    const long residentBefore = ResidentKb();
    double start = CpuSeconds();
    try {
        qb.SetSQL(text);
        queue.Drain();
    } catch (const std::exception& e) {
        std::printf("%-8s %-6s %7d conditions: refused: %s\n", dialect, shape.Name, conditions, e.what());
        return 1;
    }
    const double load = CpuSeconds() - start;
    start = CpuSeconds();
    const size_t shownBytes = shown.GetSQL().size();
    const double get = CpuSeconds() - start;
    const double n = conditions;
    int rows = 0, columns = 0;
    if (TvtSelectList* list = qb.GetQuery().GetUnionSubQueries().at(0)->GetSelectList()) {
        rows = list->GetCount();
        for (int i = 0; i < rows; ++i) columns = std::max(columns, list->GetItem(i)->GetCriteriaCount());
    }
    std::printf("%-8s %-6s %6d conditions: SetSQL %7.1f ms %5.1f us each, GetSQL %6.1f ms  "
                "retained %4.0f B each (%4.1f nodes)  peak %4.0f B each  (parse tree %4.0f B, %4.1f nodes; "
                "text %2zu B, shown %2zu B; resident peak +%4.0f B)  rows %d, criteria columns %d\n",
                dialect, shape.Name, conditions, load * 1e3, load * 1e6 / n, get * 1e3, memory.Now() / n,
                memory.Nodes() / n, memory.Peak() / n, parsed / n, parsedNodes / n,
                text.size() / static_cast<size_t>(conditions), shownBytes / static_cast<size_t>(conditions),
                std::max(0L, PeakKb() - residentBefore) * 1024 / n, rows, columns);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 4000, 10000, 100000};
    std::string onlyShape, onlyDialect;
    bool here = false, withCatalog = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--here") {
            here = true;
            continue;
        }
        if (a == "--no-catalog") {
            withCatalog = false;
            continue;
        }
        if (i + 1 >= argc) break;
        if (a == "--conditions") {
            sizes = SizeList(argv[i + 1]);
        } else if (a == "--shape") {
            onlyShape = argv[i + 1];
        } else if (a == "--dialect") {
            onlyDialect = argv[i + 1];
        }
        ++i;
    }
    std::printf("%s\n", SameMallocSettings().c_str());
    const std::vector<Shape> shapes = {
        {"and", [](int n) { return "x <> " + std::to_string(n + 1); }, [](int) { return " AND "; }},
        {"fields", [](int n) { return "c" + std::to_string(n + 1) + " = " + std::to_string(n + 1); },
         [](int) { return " AND "; }},
        {"or", [](int n) { return "x = " + std::to_string(n + 1); }, [](int) { return " OR "; }},
        {"and-or", [](int n) { return std::string(n % 2 ? "y" : "x") + " = " + std::to_string(n / 2 + 1); },
         [](int n) { return n % 2 ? " AND " : " OR "; }},
        {"plus", [](int n) { return std::to_string(n + 1); }, [](int) { return " + "; }},
    };
    const int failed = MeasureEach<Shape>(onlyDialect, shapes, onlyShape, sizes,
                                          [&](const char* dialect, TvtBaseSyntaxProvider* provider, const Shape& shape,
                                              int n) {
        std::fflush(stdout);
        if (here) return Measure(shape, n, provider, dialect, withCatalog) == 0;
        const pid_t child = fork();
        if (child == 0) {
            const int result = Measure(shape, n, provider, dialect, withCatalog);
            std::fflush(stdout);
            _exit(result);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    });
    return failed ? 1 : 0;
}
