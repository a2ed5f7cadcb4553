#pragma once
// Stress shapes of InterBase's SELECT that Firebird reads too: nested joins,
// FIRST/SKIP of a name before a bracketed item (two readings for a token),
// nested calls and brackets.
#include <string>

namespace ibshapes {

inline std::string N(int i) { return std::to_string(i); }

inline std::string JoinChain(int seed) {
    std::string s = "SELECT t0.id";
    for (int i = 1; i < 60; ++i) s += ", t" + N(i) + ".c" + N(seed % 7);
    s += " FROM t0";
    for (int i = 1; i < 60; i += 3)
        s += " JOIN t" + N(i) + " LEFT JOIN t" + N(i + 1) + " ON t" + N(i + 1) + ".id = t" + N(i) + ".id ON t" +
             N(i) + ".id = t0.id INNER JOIN t" + N(i + 2) + " AS x" + N(i) + " ON x" + N(i) + ".id = t" + N(i) + ".id";
    return s + " WHERE t0.id > " + N(seed);
}

inline std::string FirstSkip(int seed) {
    std::string s = "SELECT FIRST n" + N(seed % 5) + " SKIP k (a + " + N(seed) + ")";
    for (int i = 0; i < 200; ++i) s += ", f" + N(i) + " (c" + N(i) + ")";
    return s + " FROM t";
}

inline std::string Calls(int seed) {
    std::string s = "SELECT ";
    for (int i = 0; i < 100; ++i) s += "f" + N(i) + "(";
    s += N(seed);
    for (int i = 0; i < 100; ++i) s += ", x)";
    return s + " FROM t";
}

inline std::string Nested(int seed) {
    return "SELECT a FROM t WHERE " + std::string(200, '(') + "a = " + N(seed) + std::string(200, ')');
}

}  // namespace ibshapes
