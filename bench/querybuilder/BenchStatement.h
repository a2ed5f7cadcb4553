#pragma once
// The SELECT of qb_parse_bench, of about `size` bytes, in a form a server
// reads: for PostgreSQL the one bracketed name is quoted the PostgreSQL way,
// so peer parsers read the same statement, and the aliases follow AS, as
// the PostgreSQL dialect reads them; Access reads a column alias only after
// AS and knows neither owner names nor comments; MySQL quotes with
// backquotes; InterBase and Firebird know no owner names. Also the clock
// and the malloc settings that every parse bench and its peers run under.
#include <malloc.h>
#include <time.h>

#include <string>

// The CPU time this thread has used, in seconds: parse benches time with it,
// so that a machine busy with other work does not slow their figures down.
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// glibc's defaults map every block of 128 KB or more afresh and give freed
// memory back at once, so a parser that allocates large blocks per parse
// (libpg_query does) pays page faults and clearing on every parse and a
// comparison measures the kernel. Both sides of a comparison run with large
// thresholds, the same as
//   GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456
// Answers the line that says so, for the bench to print.
inline std::string SameMallocSettings() {
    constexpr int kMmapThreshold = 32 << 20;
    constexpr int kTrimThreshold = 256 << 20;
    const bool set = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) && mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    return "malloc         mmap_threshold=" + std::to_string(kMmapThreshold) + " trim_threshold=" +
           std::to_string(kTrimThreshold) + (set ? " (the same in every parse bench)" : " (refused by malloc)");
}

enum class StatementForm { Standard, Postgres, Access, MySQL, InterBase };

inline std::string MakeStatement(size_t size, StatementForm form = StatementForm::Standard) {
    const bool access = form == StatementForm::Access;
    std::string s = "select distinct c0";
    int i = 1;
    while (s.size() < size * 2 / 3) {
        const std::string n = std::to_string(i);
        s += ",\n  t" + std::to_string(i % 7) + ".c" + n + " + " + n + " * x as a" + n + ", f(c" + n + ", 'lit''s') " +
             (access                              ? "as [Col " + n + "]"
              : form == StatementForm::Postgres ? "as \"Col " + n + "\""
              : form == StatementForm::MySQL    ? "`Col " + n + "`"
                                                : "\"Col " + n + "\"");
        ++i;
    }
    s += form == StatementForm::Postgres    ? "\nfrom dbo.\"Order Details\" od, t0, t1 x\nwhere "
         : access                           ? "\nfrom [Order Details] od, t0, t1 x\nwhere "
         : form == StatementForm::MySQL     ? "\nfrom dbo.`Order Details` od, t0, t1 x\nwhere "
         : form == StatementForm::InterBase ? "\nfrom \"Order Details\" od, t0, t1 x\nwhere "
                                            : "\nfrom dbo.[Order Details] od, t0, t1 x\nwhere ";
    int j = 0;
    while (s.size() < size) {
        if (j) s += j % 3 ? " and " : "\n   or ";
        s += "(a" + std::to_string(j) + " = " + std::to_string(j) + " or not b" + std::to_string(j) + " is null)" +
             (access ? "" : " /* note */");
        ++j;
    }
    return s + "\norder by a1 desc, 2";
}
