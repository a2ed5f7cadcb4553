#pragma once
// The statement benches of the dialects: a dialect's corpus statements and
// its stress shapes at 1 MB and 8 MB, parsed one by one, so that the rate
// shows whether parsing stays linear. Each prints MB/s, the most way points
// one statement's parse held at once (the parse paths' decisions still
// alive) and the process's peak memory: run one kind per process (--kind)
// for a figure of that kind alone.
//
//   <bench> [--sizes 1,8] [--kind NAME] [--dump DIR] [--corpus FILE]
//   <bench> --file FILE
//
// --dump writes the texts (<prefix>-<kind>-<MB>.sql, statements separated by
// ";\n") for python3-sqlglot beside it (bench/querybuilder/sqlglot_statements.py),
// and --file times a file of that form.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "querybuilder/StatementShapes.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"

// One stress shape: a statement made from a seed; no maker means the corpus.
struct TBenchKind {
    const char* Name;
    std::string (*One)(int);
};

namespace dialectbench {

struct Parsed {
    bool Read = false;
    size_t WayPoints = 0;
};

inline Parsed Parse(TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context, const std::string& text) {
    std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
    scanner->ScanText(text);
    std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
    Parsed p;
    p.Read = parser->Parse(TvtParseEntry::SelectStatement) != nullptr;
    p.WayPoints = parser->GetWayPointsCache().GetAllocated();
    return p;
}

// Parses the statements one by one and prints the rates.
inline void Time(TvtBaseSyntaxProvider& provider, TvtBaseSQLContext& context, const std::string& name,
                 const Statements& statements) {
    size_t bytes = 0;
    for (const std::string& s : statements) bytes += s.size();
    int rejected = 0;
    size_t wayPoints = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& s : statements) {
        const Parsed p = Parse(provider, context, s);
        rejected += !p.Read;
        if (p.WayPoints > wayPoints) wayPoints = p.WayPoints;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-10s %4.1f MB: %6zu statements  parse %7.2f MB/s  way points %7zu  peak %5ld MB%s\n",
                name.c_str(), bytes / 1048576.0, statements.size(), bytes / seconds / 1e6, wayPoints,
                PeakKilobytes() / 1024, rejected ? ("  (" + std::to_string(rejected) + " rejected)").c_str() : "");
}

}  // namespace dialectbench

// The bench's main: the kinds over the provider, the corpus's statements
// the dialect reads as the kind without a maker; `beside`, when given, times
// a peer on the same statements (a server's own prepare, say).
inline int RunStatementBench(
    int argc, char** argv, TvtBaseSyntaxProvider& provider, const std::string& prefix, std::string corpus,
    const std::vector<TBenchKind>& kinds,
    const std::function<void(const std::string& name, const Statements& statements)>& beside = nullptr) {
    using namespace dialectbench;
    std::vector<int> sizes = {1, 8};
    std::string dump, only, file;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--sizes") {
            sizes.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::atoi(n.c_str()));
        } else if (a == "--kind") {
            only = argv[i + 1];
        } else if (a == "--dump") {
            dump = argv[i + 1];
        } else if (a == "--corpus") {
            corpus = argv[i + 1];
        } else if (a == "--file") {
            file = argv[i + 1];
        }
    }
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    if (!file.empty()) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        Statements statements;
        for (size_t at = 0, end; (end = s.find(";\n", at)) != std::string::npos; at = end + 2)
            statements.push_back(s.substr(at, end - at));
        Time(provider, context, "file", statements);
        return 0;
    }
    Statements read;
    for (const std::string& s : ReadCorpus(corpus))
        if (Parse(provider, context, s).Read) read.push_back(s);
    for (const TBenchKind& k : kinds) {
        if (!only.empty() && only != k.Name) continue;
        for (int mb : sizes) {
            const size_t size = static_cast<size_t>(mb) << 20;
            const Statements statements = k.One ? Repeat(size, k.One) : RepeatForms(size, read);
            if (!dump.empty()) {
                std::ofstream out(dump + "/" + prefix + "-" + k.Name + "-" + std::to_string(mb) + ".sql");
                for (const std::string& s : statements) out << s << ";\n";
            }
            Time(provider, context, k.Name, statements);
            if (beside) beside(k.Name, statements);
        }
    }
    return 0;
}
