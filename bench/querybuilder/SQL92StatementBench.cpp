// Speed and memory of the SQL-92 dialect on whole SELECT statements, at
// 1 MB and 8 MB, so that the rate shows whether parsing stays linear:
//
//   script      the statements of the dialect's corpus that it reads
//               (tests/querybuilder/dialects/sql92/corpus/statements.sql),
//               over and over, parsed one by one
//   in-list     a WHERE with IN of 5,000 items
//   nested      a WHERE whose condition stands in 200 brackets
//   join-chain  statements joining 60 tables each
//
//   build/bin/sql92_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR] [--corpus FILE]
//   build/bin/sql92_statement_bench --file FILE
//
// Besides MB/s it prints the most way points one statement's parse held at
// once (the parse paths' decisions still alive) and the process's peak
// memory: run one kind per process (--kind) for a figure of that kind alone.
// --dump writes the texts (sql92-<kind>-<MB>.sql, statements separated by
// ";\n") for python3-sqlglot beside it:
//   /usr/bin/python3 bench/querybuilder/sqlglot_statements.py --read postgres DIR/sql92-*.sql
// and --file times a file of that form (the statements a peer reads, say).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"
#include "querybuilder/StatementShapes.h"

namespace {

// The corpus file's entries: blocks of non-blank lines after the header's
// comment lines.
Statements ReadCorpus(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    Statements out;
    std::string line, block;
    bool header = true;
    while (std::getline(in, line)) {
        if (header && line.rfind("-- ", 0) == 0) continue;
        header = false;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            if (!block.empty()) out.push_back(block);
            block.clear();
            continue;
        }
        block += (block.empty() ? "" : "\n") + line;
    }
    if (!block.empty()) out.push_back(block);
    return out;
}

Statements RepeatForms(size_t size, const Statements& forms) {
    Statements out;
    size_t total = 0;
    for (size_t i = 0; total < size; ++i) {
        out.push_back(forms[i % forms.size()]);
        total += out.back().size() + 2;
    }
    return out;
}

std::string Nested(int seed) {
    return "SELECT a FROM t WHERE " + std::string(200, '(') + "a = " + std::to_string(seed) + std::string(200, ')');
}

struct Parsed {
    bool Read = false;
    size_t WayPoints = 0;
};

Parsed Parse(TvtSQL92SyntaxProvider& provider, TvtBaseSQLContext& context, const std::string& text) {
    std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
    scanner->ScanText(text);
    std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
    Parsed p;
    p.Read = parser->Parse(TvtParseEntry::SelectStatement) != nullptr;
    p.WayPoints = parser->GetWayPointsCache().GetAllocated();
    return p;
}

// Parses the statements one by one and prints the rates.
void Time(TvtSQL92SyntaxProvider& provider, TvtBaseSQLContext& context, const std::string& name,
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1, 8};
    std::string dump, only, file, corpus = TW_SQL92_CORPUS;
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
    TvtSQL92SyntaxProvider provider;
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

    const struct {
        const char* Name;
        std::string (*One)(int);  // null: the corpus
    } kinds[] = {{"script", nullptr}, {"in-list", InList}, {"nested", Nested}, {"join-chain", JoinChain}};
    for (const auto& k : kinds) {
        if (!only.empty() && only != k.Name) continue;
        for (int mb : sizes) {
            const size_t size = static_cast<size_t>(mb) << 20;
            const Statements statements = k.One ? Repeat(size, k.One) : RepeatForms(size, read);
            if (!dump.empty()) {
                std::ofstream out(dump + "/sql92-" + k.Name + "-" + std::to_string(mb) + ".sql");
                for (const std::string& s : statements) out << s << ";\n";
            }
            Time(provider, context, k.Name, statements);
        }
    }
    return 0;
}
