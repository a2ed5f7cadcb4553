#pragma once
// What the dialects' statement benches share: statements repeated up to a
// size, the stress shapes every dialect reads (a 60-table join chain, an IN
// list of 5,000 items, a condition or a value in 200 brackets), a corpus file's
// statements, and the process's peak memory.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "querybuilder/core/DepthShapes.h"

using Statements = std::vector<std::string>;

// one(0), one(1), ... until the texts hold `size` bytes (with their ";\n").
inline Statements Repeat(size_t size, std::string (*one)(int)) {
    Statements out;
    size_t total = 0;
    for (int i = 0; total < size; ++i) {
        out.push_back(one(i));
        total += out.back().size() + 2;
    }
    return out;
}

// The stress shapes every dialect reads.
namespace shapes {

inline std::string JoinChain(int seed) {
    auto n = [](int i) { return std::to_string(i); };
    std::string s = "SELECT t0.id";
    for (int i = 1; i < 60; ++i) s += ", t" + n(i) + ".c" + n(seed % 7);
    s += " FROM t0";
    for (int i = 1; i < 60; ++i)
        s += std::string(i % 3 ? " JOIN " : " LEFT JOIN ") + "dbo.t" + n(i) + " AS t" + n(i) + " ON t" + n(i) +
             ".id = t" + n(i - 1) + ".id";
    return s + " WHERE t0.id > " + n(seed);
}

inline std::string InList(int seed) {
    std::string s = "SELECT a FROM t WHERE a IN (";
    for (int i = 0; i < 5000; ++i) s += (i ? ", " : "") + std::to_string(seed + i * 7);
    return s + ")";
}

// A WHERE whose condition stands in 200 brackets.
inline std::string NestedCondition(int seed) {
    return "SELECT a FROM t WHERE " + std::string(200, '(') + "a = " + std::to_string(seed) + std::string(200, ')');
}

// A select item that stands in 200 brackets.
inline std::string Brackets(int seed) {
    return "SELECT " + std::string(200, '(') + "a + " + std::to_string(seed) + std::string(200, ')') + " AS deep FROM t";
}

// Brackets that may each open a condition, a value or a query: a query
// nested `levels` deep as SELECT * FROM (...) qN round a WHERE whose
// condition stands in `brackets` brackets.
inline std::string NestedQueries(int seed, int levels, int brackets) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "SELECT * FROM (";
    s += "SELECT a, b FROM t WHERE " + std::string(static_cast<size_t>(brackets), '(') + "a = " +
         std::to_string(seed) + " OR b IN (SELECT c FROM u WHERE (d < 2))" +
         std::string(static_cast<size_t>(brackets), ')');
    for (int i = levels - 1; i >= 0; --i) s += ") q" + std::to_string(i);
    return s;
}

// 64 levels round 40 brackets (about 1.6 KB), and 4 round 8 (about 200 bytes).
inline std::string DeepQueries(int seed) { return NestedQueries(seed, 64, 40); }
inline std::string ShallowQueries(int seed) { return NestedQueries(seed, 4, 8); }

// A value in 40 brackets, each bracket of which may also open a condition
// or a query, in the select list and the WHERE.
inline std::string NestedValues(int seed) {
    const std::string open(40, '('), close(40, ')');
    const std::string n = std::to_string(seed);
    return "SELECT " + open + "a + " + n + close + " AS v, " + open + "(SELECT MAX(b) FROM u)" + close +
           " AS w FROM t WHERE " + open + "a" + close + " = " + open + n + close + " AND " + open + "b = 1" + close;
}

// The plain statement the deep shapes are set beside: a select list of
// columns and sums and a WHERE, about the size of the deep shapes.
inline std::string Plain(int seed) { return depthshapes::Plain(seed); }

// Scalar sub-queries `levels` deep, each in `brackets` brackets and with a
// FROM: SELECT ((( SELECT ((( seed ))) FROM t ))) FROM t.
inline std::string Scalars(int seed, int levels, int brackets) {
    const std::string open(static_cast<size_t>(brackets), '('), close(static_cast<size_t>(brackets), ')');
    std::string s = std::to_string(seed);
    for (int i = 0; i < levels; ++i) s = "SELECT " + open + s + close + " FROM t";
    return s;
}

// Valid texts nested as deep as the parser's depth bound lets through:
// 16 levels in 44 brackets (about 720 levels of nesting, 1.6 KB), and 64
// levels in 8 (about 580).
inline std::string DeepScalars(int seed) { return Scalars(seed, 16, 44); }
inline std::string DeepSelects(int seed) { return Scalars(seed, 64, 8); }

// A condition in 1,001 brackets (2 KB): one level past the depth bound of
// 1,000 levels, refused where it is passed.
inline std::string TooDeep(int seed) {
    return "SELECT a FROM t WHERE " + std::string(1001, '(') + "a = " + std::to_string(seed) + std::string(1001, ')');
}

// Chains as deep as the depth bound lets through (1,000 levels): NOTs,
// signs, CASEs nested in THEN; and PostgreSQL's casts and subscripts.
inline std::string DeepNots(int) { return depthshapes::Nots(1000); }
inline std::string DeepSigns(int) { return depthshapes::Signs(1000); }
inline std::string DeepCases(int) { return depthshapes::CasesInThen(1000); }
inline std::string DeepCasts(int) { return depthshapes::Casts(1000); }
inline std::string DeepSubscripts(int) { return depthshapes::Subscripts(999); }

// Derived tables `levels` deep, each opened by 40 brackets and none closed.
inline std::string Unclosed(int seed, int levels) {
    const std::string open(40, '(');
    std::string s;
    for (int i = 0; i < levels; ++i) s += "SELECT * FROM " + open;
    return s + "SELECT a, b FROM t WHERE " + open + "a = " + std::to_string(seed) +
           " OR b IN (SELECT c FROM u WHERE (d < 2))";
}

// 64 levels (3.7 KB) pass the depth bound; 8 (about 450 levels of nesting)
// are refused at the end of the text.
inline std::string UnclosedDeep(int seed) { return Unclosed(seed, 64); }
inline std::string UnclosedShallow(int seed) { return Unclosed(seed, 8); }

}  // namespace shapes

// A corpus file's entries (tests/querybuilder/dialects/*/corpus): blocks of
// non-blank lines after the header's comment lines.
inline Statements ReadCorpus(const std::string& path) {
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

// The forms over and over, the '%' in each replaced by the statement's
// number, until they hold `size` bytes (with their ";\n").
inline Statements NumberedForms(size_t size, const std::vector<const char*>& forms) {
    Statements out;
    size_t total = 0;
    for (size_t i = 0; total < size; ++i) {
        std::string s = forms[i % forms.size()];
        s.replace(s.find('%'), 1, std::to_string(i));
        total += s.size() + 2;
        out.push_back(std::move(s));
    }
    return out;
}

// The forms over and over until they hold `size` bytes (with their ";\n").
inline Statements RepeatForms(size_t size, const Statements& forms) {
    Statements out;
    size_t total = 0;
    for (size_t i = 0; total < size; ++i) {
        out.push_back(forms[i % forms.size()]);
        total += out.back().size() + 2;
    }
    return out;
}

// The process's high-water mark of memory, in kilobytes (-1 when unknown).
inline long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
