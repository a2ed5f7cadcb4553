// Speed of the SQL Server dialect on criteria texts: OR chains of
// criteria, IN lists of 5,000 items and conditions nested in 200 brackets,
// at 1 MB and 8 MB, so that the rate shows whether parsing stays linear.
//
//   build/bin/mssql_condition_bench [--sizes 1,8] [--kind or-chain|in-lists|nested] [--dump DIR]
//
// --dump writes the texts (cond-<kind>-<MB>.sql), for running other parsers
// on the same input.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/mssql/MSSQLScan.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

namespace {

// Size is tested before each criterion, so the text ends on a whole one, slightly past `size`. The
// four forms take turns, and every fourth criterion starts a new line: i = 4 adds "\n or t.c4 =
// 4".
std::string OrChain(size_t size) {
    std::string s;
    for (int i = 0; s.size() < size; ++i) {
        if (i) s += i % 4 ? " or " : "\n or ";
        switch (i % 4) {
            case 0: s += "t.c" + std::to_string(i % 50) + " = " + std::to_string(i); break;
            case 1: s += "[Order Details].[Name] like N'ab''c%" + std::to_string(i) + "'"; break;
            // The first "and" belongs to BETWEEN and the second joins two conditions, so the
            // parser has to tell them apart.
            case 2: s += "(a" + std::to_string(i % 9) + " between 1 and " + std::to_string(i) + " and b is not null)"; break;
            default: s += "coalesce(x, 0) + " + std::to_string(i) + " * 2 >= @p"; break;
        }
    }
    return s;
}

// Length is tested only between lists, so the text can run past `size` by nearly a whole list.
// List 1 holds 1, 8, 15 and so on up to 34994.
std::string InLists(size_t size) {
    std::string s;
    for (int list = 0; s.size() < size; ++list) {
        if (list) s += "\n or ";
        s += "c" + std::to_string(list) + " in (";
        for (int i = 0; i < 5000; ++i) s += (i ? ", " : "") + std::to_string(i * 7 + list);
        s += ")";
    }
    return s;
}

std::string Nested(size_t size) {
    std::string one = std::string(200, '(') + "a = 1";
    // Each round closes one of the 200 brackets, which keeps the text balanced. With two brackets
    // it would read "((a = 1) or b0 <> 'x') or b1 <> 'x'".
    for (int i = 0; i < 200; ++i) one += ") or b" + std::to_string(i) + " <> 'x'";
    std::string s;
    while (s.size() < size) s += (s.empty() ? "" : "\n and ") + one;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1, 8};
    std::string dump, only;
    // Options are read in pairs, so a last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--sizes") {
            sizes.clear();
            for (const char* p = argv[i + 1]; *p;) {
                sizes.push_back(std::atoi(p));
                while (*p && *p != ',') ++p;
                // Steps over a comma but stays on the terminator, which ends the loop; moving past
                // it would read beyond the argument. "1,8" gives 1, then 8.
                if (*p) ++p;
            }
        } else if (a == "--kind") {
            only = argv[i + 1];
        } else if (a == "--dump") {
            dump = argv[i + 1];
        }
    }
    TvtMSSQLSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    using Clock = std::chrono::steady_clock;
    const struct {
        const char* Name;
        std::string (*Make)(size_t);
    } kinds[] = {{"or-chain", OrChain}, {"in-lists", InLists}, {"nested", Nested}};
    for (const auto& k : kinds) {
        if (!only.empty() && only != k.Name) continue;
        for (int mb : sizes) {
            // The cast comes first so that the shift is done in size_t. A size of 1 asks for
            // 1,048,576 bytes, while the rates below count 1e6 bytes as a MB.
            const std::string text = k.Make(static_cast<size_t>(mb) << 20);
            if (!dump.empty()) std::ofstream(dump + "/cond-" + k.Name + "-" + std::to_string(mb) + ".sql") << text;
            auto scanner = TvtBaseScanner::Create<MSSQLScanner>();
            auto t0 = Clock::now();
            scanner->ScanText(text);
            const double scan = std::chrono::duration<double>(Clock::now() - t0).count();
            t0 = Clock::now();
            // The parse is given the text, not the scanner's tokens. The tree outlives the second
            // clock reading, so releasing it is not timed.
            auto tree = context.ParseConditionExpression(text, true, 0);
            const double parse = std::chrono::duration<double>(Clock::now() - t0).count();
            // A null tree only adds "(rejected)" to the line; the exit code stays 0.
            std::printf("%-9s %2d MB: %8d tokens  scan %7.2f MB/s  parse %7.2f MB/s%s\n", k.Name, mb,
                        scanner->GetTokenCount(), text.size() / scan / 1e6, text.size() / parse / 1e6,
                        tree ? "" : "  (rejected)");
        }
    }
    return 0;
}
