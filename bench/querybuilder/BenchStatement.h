#pragma once
// The SELECT of qb_parse_bench, of about `size` bytes. With `postgres` the
// one bracketed name is quoted the PostgreSQL way, so peer parsers read the
// same statement.
#include <string>

inline std::string MakeStatement(size_t size, bool postgres = false) {
    std::string s = "select distinct c0";
    int i = 1;
    while (s.size() < size * 2 / 3) {
        s += ",\n  t" + std::to_string(i % 7) + ".c" + std::to_string(i) + " + " + std::to_string(i) + " * x as a" +
             std::to_string(i) + ", f(c" + std::to_string(i) + ", 'lit''s') \"Col " + std::to_string(i) + "\"";
        ++i;
    }
    s += postgres ? "\nfrom dbo.\"Order Details\" od, t0, t1 x\nwhere " : "\nfrom dbo.[Order Details] od, t0, t1 x\nwhere ";
    int j = 0;
    while (s.size() < size) {
        if (j) s += j % 3 ? " and " : "\n   or ";
        s += "(a" + std::to_string(j) + " = " + std::to_string(j) + " or not b" + std::to_string(j) +
             " is null) /* note */";
        ++j;
    }
    return s + "\norder by a1 desc, 2";
}
