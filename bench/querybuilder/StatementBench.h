#pragma once
// The runner of a dialect's statement bench: each kind of statements built
// at each size (1 MB and 8 MB unless --sizes says), parsed one by one
// through the provider; printed per kind and size: MB/s, the process's peak
// memory and the peak way points of one parse (each live path holds its
// own, so they show how many readings live on).
//
//   <bench> [--sizes 1,8] [--kind NAME] [--dump DIR]
//
// Peak memory is the process's high-water mark after the kind ran: run one
// kind per process (--kind) for a figure of that kind alone. --dump writes
// the texts (<prefix>-<kind>-<MB>.sql, statements separated by ";\n") for
// bench/querybuilder/sqlglot_statements.py.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace statementbench {

using Statements = std::vector<std::string>;

struct Kind {
    const char* Name;
    Statements (*Make)(size_t size);
};

// Statements one(0), one(1), ... until they hold `size` bytes.
inline Statements Repeat(size_t size, std::string (*one)(int)) {
    Statements out;
    size_t total = 0;
    for (int i = 0; total < size; ++i) {
        out.push_back(one(i));
        total += out.back().size() + 2;
    }
    return out;
}

inline long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The most way points one parse of the statements needed.
inline size_t PeakWayPoints(TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context,
                            const Statements& statements) {
    std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
    size_t peak = 0;
    for (const std::string& s : statements) {
        scanner->ScanText(s);
        std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
        parser->Recognize(TvtParseEntry::SelectStatement);
        peak = std::max(peak, parser->GetWayPointsCache().GetAllocated());
    }
    return peak;
}

inline int Run(int argc, char** argv, TvtBaseSyntaxProvider& provider, const std::string& dumpPrefix,
               std::initializer_list<Kind> kinds) {
    std::vector<int> sizes = {1, 8};
    std::string dump, only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--sizes") {
            sizes.clear();
            for (const char* p = argv[i + 1]; *p;) {
                sizes.push_back(std::atoi(p));
                while (*p && *p != ',') ++p;
                if (*p) ++p;
            }
        } else if (a == "--kind") {
            only = argv[i + 1];
        } else if (a == "--dump") {
            dump = argv[i + 1];
        }
    }
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    using Clock = std::chrono::steady_clock;
    for (const Kind& k : kinds) {
        if (!only.empty() && only != k.Name) continue;
        for (int mb : sizes) {
            const Statements statements = k.Make(static_cast<size_t>(mb) << 20);
            size_t bytes = 0;
            for (const std::string& s : statements) bytes += s.size();
            if (!dump.empty()) {
                std::ofstream out(dump + "/" + dumpPrefix + "-" + k.Name + "-" + std::to_string(mb) + ".sql");
                for (const std::string& s : statements) out << s << ";\n";
            }
            int rejected = 0;
            const auto t0 = Clock::now();
            for (const std::string& s : statements) {
                try {
                    context.ParseSelectStatement(s);
                } catch (const EvtSQLError&) {
                    ++rejected;
                }
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            const long peak = PeakKilobytes() / 1024;
            std::printf("%-12s %2d MB: %6zu statements  parse %7.2f MB/s  peak %6ld MB  peak way points %zu%s\n",
                        k.Name, mb, statements.size(), bytes / seconds / 1e6, peak,
                        PeakWayPoints(provider, context, statements),
                        rejected ? ("  (" + std::to_string(rejected) + " rejected)").c_str() : "");
        }
    }
    return 0;
}

}  // namespace statementbench
