#pragma once
// What the dialects' statement benches share: statements repeated up to a
// size, the stress shapes every dialect reads (a 60-table join chain, an IN
// list of 5,000 items), and the process's peak memory.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// The process's high-water mark of memory, in kilobytes (-1 when unknown).
inline long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
