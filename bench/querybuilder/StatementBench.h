#pragma once
// The runner every dialect's statement bench uses: each kind of statements
// built at each size (1 MB and 8 MB unless --sizes says), parsed one by one
// through the provider as the program parses them; printed per kind and
// size: MB/s (of CPU time), the most way points one statement's parse held at once (each
// live path holds its own, so they show how many readings live on) and the
// process's peak memory. Every bench also times the nesting shapes
// (nest-queries, nest-shallow, nest-values: brackets that may open a
// condition, a value or a query) beside its own kinds, and the depth
// shapes beside a plain statement of their size (plain): texts as deep as
// the parser's depth bound lets through (deep-scalars, deep-selects, and
// chains of NOT, of signs and of CASE nested in THEN: deep-not, deep-signs,
// deep-case), a text one level past it (too-deep), and derived tables left
// open past it (unclosed) and within it (unclosed-8), the last three refused:
// the bench fails when it reads one of their statements, whose figure would
// then be another's.
//
//   <bench> [--sizes 1,8] [--kind NAME] [--dump DIR] [--corpus FILE]
//   <bench> --file FILE
//
// A size is in MB, or in KB with a "k" after it (--sizes 64k,1).
//
// Peak memory is the process's high-water mark after the kind ran: run one
// kind per process (--kind) for a figure of that kind alone. --dump writes
// the texts (<prefix>-<kind>-<MB>.sql, statements separated by ";\n") for
// bench/querybuilder/sqlglot_statements.py, and --file times a file of that
// form (the statements a peer reads, say). --corpus names another corpus
// file for the kind made of the corpus's statements.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "querybuilder/BenchStatement.h"
#include "querybuilder/StatementShapes.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace statementbench {

// One kind of statements: made to a size, made of one shape repeated, or,
// with neither, the statements of the bench's corpus that the dialect reads.
struct Kind {
    const char* Name;
    std::function<Statements(size_t size)> Make;
    Kind(const char* name, Statements (*make)(size_t)) : Name(name), Make(make) {}
    Kind(const char* name, std::string (*one)(int))
        : Name(name), Make([one](size_t size) { return Repeat(size, one); }) {}
    explicit Kind(const char* name) : Name(name) {}
};

// What a bench may time beside ours on the same statements (a server's own
// prepare, say).
using Beside = std::function<void(const std::string& kind, const Statements& statements)>;

inline bool Reads(TvtBaseSQLContext& context, const std::string& text) {
    try {
        context.ParseSelectStatement(text);
        return true;
    } catch (const EvtSQLError&) {
        return false;
    }
}

// The most way points one parse of the statements needed, and the most
// recognition work per token one spent (the parser's own count).
struct Peaks {
    size_t WayPoints = 0;
    double WorkPerToken = 0;
};

inline Peaks PeakWayPoints(TvtBaseSQLContext& context, const Statements& statements) {
    TvtBaseSyntaxProvider& provider = *context.GetSyntaxProvider();
    std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
    Peaks peak;
    for (const std::string& s : statements) {
        scanner->ScanText(s);
        std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
        parser->Recognize(TvtParseEntry::SelectStatement);
        peak.WayPoints = std::max(peak.WayPoints, parser->GetWayPointsCache().GetAllocated());
        peak.WorkPerToken = std::max(peak.WorkPerToken, static_cast<double>(parser->GetWorkSpent()) /
                                                            (scanner->GetTokenCount() + 1));
    }
    return peak;
}

// Parses the statements one by one, prints the figures and answers how many
// were refused.
inline int Time(TvtBaseSQLContext& context, const std::string& name, const Statements& statements) {
    size_t bytes = 0;
    for (const std::string& s : statements) bytes += s.size();
    int rejected = 0;
    const double t0 = CpuSeconds();
    for (const std::string& s : statements) rejected += !Reads(context, s);
    const double seconds = CpuSeconds() - t0;
    const long peak = PeakKilobytes() / 1024;
    const Peaks most = PeakWayPoints(context, statements);
    std::printf("%-12s %5.2f MB: %6zu statements  parse %7.2f MB/s  way points %7zu  work/token %7.1f  peak %5ld MB%s\n",
                name.c_str(), bytes / 1048576.0, statements.size(), bytes / seconds / 1e6, most.WayPoints,
                most.WorkPerToken, peak,
                rejected ? ("  (" + std::to_string(rejected) + " rejected)").c_str() : "");
    return rejected;
}

// The statements of a file --dump wrote.
inline Statements ReadDump(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    Statements statements;
    for (size_t at = 0, end; (end = s.find(";\n", at)) != std::string::npos; at = end + 2)
        statements.push_back(s.substr(at, end - at));
    return statements;
}

// The bench's main: the kinds over the context's provider (and catalog, where
// the bench gives it one); `corpus` is the file whose statements make the
// kinds without a maker (--corpus names another). Options it does not know
// are the bench's own.
inline int Run(int argc, char** argv, TvtBaseSQLContext& context, const std::string& prefix,
               const std::vector<Kind>& kinds, std::string corpus = {}, const Beside& beside = nullptr) {
    std::vector<size_t> sizes = {size_t(1) << 20, size_t(8) << 20};
    std::string dump, only, file;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--sizes") {
            sizes.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');)
                sizes.push_back(std::strtoul(n.c_str(), nullptr, 10) << (n.ends_with('k') ? 10 : 20));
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
    std::printf("%s\n", SameMallocSettings().c_str());
    if (!file.empty()) {
        Time(context, "file", ReadDump(file));
        return 0;
    }
    Statements read;
    if (!corpus.empty())
        for (const std::string& s : ReadCorpus(corpus))
            if (Reads(context, s)) read.push_back(s);
    std::vector<Kind> all = kinds;
    all.insert(all.end(), {{"nest-queries", shapes::DeepQueries},
                           {"nest-shallow", shapes::ShallowQueries},
                           {"nest-values", shapes::NestedValues},
                           {"plain", shapes::Plain},
                           {"deep-scalars", shapes::DeepScalars},
                           {"deep-selects", shapes::DeepSelects},
                           {"deep-not", shapes::DeepNots},
                           {"deep-signs", shapes::DeepSigns},
                           {"deep-case", shapes::DeepCases},
                           {"too-deep", shapes::TooDeep},
                           {"unclosed", shapes::UnclosedDeep},
                           {"unclosed-8", shapes::UnclosedShallow}});
    // The kinds that time a refusal: a statement of theirs that is read
    // makes the figure another one's, and the bench fails.
    const std::vector<std::string> refused = {"too-deep", "unclosed", "unclosed-8"};
    int misread = 0;
    for (const Kind& k : all) {
        if (!only.empty() && only != k.Name) continue;
        if (!k.Make && read.empty()) {
            std::fprintf(stderr, "%s: no corpus statements the dialect reads\n", k.Name);
            continue;
        }
        for (const size_t size : sizes) {
            const std::string label = size % (1 << 20) ? std::to_string(size >> 10) + "k" : std::to_string(size >> 20);
            const Statements statements = k.Make ? k.Make(size) : RepeatForms(size, read);
            if (!dump.empty()) {
                std::ofstream out(dump + "/" + prefix + "-" + k.Name + "-" + label + ".sql");
                for (const std::string& s : statements) out << s << ";\n";
            }
            const int rejected = Time(context, k.Name, statements);
            if (std::find(refused.begin(), refused.end(), k.Name) != refused.end() &&
                rejected != static_cast<int>(statements.size())) {
                std::fprintf(stderr, "%s: %d of %zu statements read, where each should be refused\n", k.Name,
                             static_cast<int>(statements.size()) - rejected, statements.size());
                ++misread;
            }
            if (beside) beside(k.Name, statements);
        }
    }
    return misread ? 1 : 0;
}

inline int Run(int argc, char** argv, TvtBaseSyntaxProvider& provider, const std::string& prefix,
               const std::vector<Kind>& kinds, std::string corpus = {}, const Beside& beside = nullptr) {
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    return Run(argc, argv, context, prefix, kinds, std::move(corpus), beside);
}

}  // namespace statementbench
