#pragma once
// The 1,000-line SELECT of qb_model_bench and qb_control_bench: 30 joined
// tables of 10 integer columns and 200 select items.
#include <string>

inline constexpr int kTables = 30, kFields = 10, kItems = 200;

inline std::string Column(int i) { return "t" + std::to_string(i % kTables) + ".c" + std::to_string(i / kTables % kFields); }

// 200 select items and 30 sources on a line each; the WHERE is an OR of
// four columns, each an AND of 192 comparisons on the items' columns: 1,000
// lines in all.
inline std::string MakeStatement() {
    std::string sql = "select\n";
    for (int i = 0; i < kItems; ++i) sql += "  " + Column(i) + (i + 1 < kItems ? ",\n" : "\n");
    sql += "from table_0 t0\n";
    for (int t = 1; t < kTables; ++t)
        sql += "  left join table_" + std::to_string(t) + " t" + std::to_string(t) + " on t" + std::to_string(t) +
               ".id = t" + std::to_string(t - 1) + ".id\n";
    sql += "where\n";
    int lines = 1 + kItems + kTables + 1;
    const int perColumn = (1000 - lines) / 4;
    for (int col = 0; col < 4; ++col) {
        sql += col ? "  or (" : "  (";
        for (int f = 0; f < perColumn; ++f)
            sql += (f ? "\n    and " : "") + Column(f) + " > " + std::to_string(col * 1000 + f);
        sql += ")\n";
    }
    return sql;
}
