#pragma once
// Texts nested as deep as asked in one construct each, the same in every
// dialect that reads the construct, and the plain statement they are set
// beside: the deep-nesting tests read them at the depth bound and one level
// past it, the statement benches time them (bench/querybuilder/StatementBench.h).
// Each construct opened inside another is one level of nesting, whatever
// the dialect (src/querybuilder/core/vtParser.h); the level past the bound
// is opened by the n-th occurrence of the family's opening token.
#include <string>
#include <vector>

namespace depthshapes {

inline std::string Repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// One family of texts: each level the same construct.
inline std::string ValueBrackets(int n) { return "SELECT " + Repeat("(1 + ", n) + "1" + Repeat(")", n) + " FROM t"; }
inline std::string ConditionBrackets(int n) { return "SELECT a FROM t WHERE " + Repeat("(", n) + "a = 1" + Repeat(")", n); }
inline std::string ScalarSubqueries(int n) {
    return "SELECT " + Repeat("(SELECT ", n) + "1" + Repeat(" FROM t)", n) + " FROM t";
}
inline std::string Calls(int n) { return "SELECT " + Repeat("f(", n) + "1" + Repeat(")", n) + " FROM t"; }
inline std::string Nots(int n) { return "SELECT a FROM t WHERE " + Repeat("NOT ", n) + "a = 1"; }
inline std::string Signs(int n) { return "SELECT " + Repeat("- ", n) + "a FROM t"; }
inline std::string DerivedTables(int n) { return Repeat("SELECT * FROM (", n) + "SELECT a FROM t" + Repeat(") q", n); }
inline std::string InSubqueries(int n) {
    return "SELECT a FROM t WHERE " + Repeat("a IN (SELECT a FROM t WHERE ", n) + "a = 1" + Repeat(")", n);
}
inline std::string CasesInThen(int n) {
    return "SELECT " + Repeat("CASE WHEN a = 1 THEN ", n) + "1" + Repeat(" END", n) + " FROM t";
}
inline std::string CasesInElse(int n) {
    return "SELECT " + Repeat("CASE WHEN a = 1 THEN 1 ELSE ", n) + "1" + Repeat(" END", n) + " FROM t";
}

struct Family {
    const char* Name;
    // The token text that opens each level.
    const char* Opener;
    std::string (*Make)(int levels);
};

// Every dialect reads the first six; Access reads no CASE, InterBase no
// derived table.
inline const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"value brackets", "(", ValueBrackets},
        {"condition brackets", "(", ConditionBrackets},
        {"scalar sub-queries", "(", ScalarSubqueries},
        {"calls", "(", Calls},
        {"NOT", "NOT", Nots},
        {"signs", "-", Signs},
        {"derived tables", "(", DerivedTables},
        {"IN sub-queries", "(", InSubqueries},
        {"CASE in THEN", "CASE", CasesInThen},
        {"CASE in ELSE", "CASE", CasesInElse},
    };
    return families;
}

// PostgreSQL's postfix chains: each cast or subscript applies to what the
// ones before it made.
inline std::string Casts(int n) { return "SELECT a" + Repeat("::int", n) + " FROM t"; }
inline std::string Subscripts(int n) { return "SELECT a" + Repeat("[1]", n) + " FROM t"; }

// The plain statement the deep texts are set beside: a select list of
// columns and sums and a WHERE, about the size of a deep text.
inline std::string Plain(int seed) {
    std::string s = "SELECT c0";
    for (int i = 1; i < 80; ++i)
        s += ", c" + std::to_string(i) + " + " + std::to_string(seed % 97 + i) + " AS x" + std::to_string(i);
    return s + " FROM t WHERE a = " + std::to_string(seed) + " AND b < 2";
}

}  // namespace depthshapes
