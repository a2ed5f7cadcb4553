// Speed and memory of the Access dialect on whole SELECT statements in
// Access's own style, at 1 MB and 8 MB, so that the rate shows whether
// parsing stays linear:
//
//   script      statements as Access's query designer writes them (brackets
//               around every condition, bracketed names, Forms! references,
//               #dates#, DISTINCTROW, TOP, "&"), parsed one by one
//   where-nest  WHERE conditions nested 30 brackets deep
//   join-chain  bracketed join chains of 60 tables, ((a JOIN b ...) JOIN c ...)
//   in-list     a WHERE with IN of 5,000 items
//
//   build/bin/access_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR]
//
// Access narrows weakly (an expression may start with 309 of 331 token kinds,
// most keywords may end a column name), so several readings live on; the
// peak way points of one parse (each live path holds its own) show how many.
// Peak memory is the process's high-water mark after the kind ran: run one
// kind per process (--kind) for a figure of that kind alone. --dump writes
// the texts (access-<kind>-<MB>.sql, statements separated by ";\n") for
// bench/querybuilder/sqlglot_statements.py.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"

namespace {

using Statements = std::vector<std::string>;

std::string N(int i) { return std::to_string(i); }

Statements Script(size_t size) {
    const char* forms[] = {
        "SELECT Orders.OrderID, [Order Details].ProductID, [Order Details].Quantity FROM Orders INNER JOIN "
        "[Order Details] ON Orders.OrderID = [Order Details].OrderID WHERE (((Orders.ShipCountry)=\"Germany\") AND "
        "(([Order Details].Quantity)>=%))",
        "SELECT DISTINCTROW Customers.CompanyName, Orders.OrderDate FROM Customers INNER JOIN Orders ON "
        "Customers.CustomerID = Orders.CustomerID WHERE (((Orders.OrderDate) Between #1/1/2024# And #12/31/2024#) "
        "AND ((Orders.Freight)>%))",
        "SELECT TOP 10 PERCENT Orders.OrderID, Orders.Freight FROM Orders WHERE Orders.EmployeeID <> % ORDER BY "
        "Orders.Freight DESC",
        "SELECT Employees.LastName & \", \" & Employees.FirstName AS FullName, IIf([Salary]>%,\"High\",\"Low\") AS "
        "Band2 FROM Employees ORDER BY Employees.LastName",
        "SELECT Orders.OrderID FROM Orders WHERE (((Orders.CustomerID)=[Forms]![Orders Form]![CustomerID]) AND "
        "((Orders.ShipVia)=%))",
        "SELECT Year([OrderDate]) AS Y, Sum([Freight]) AS F FROM Orders GROUP BY Year([OrderDate]) HAVING "
        "Sum([Freight]) > % ORDER BY Year([OrderDate]) DESC",
        "SELECT Products.ProductName FROM Products WHERE (((Products.ProductName) Like \"Ch*\") AND "
        "((Products.Discontinued)=No) AND ((Products.UnitPrice)>%))",
        "SELECT q.CustomerID, q.N FROM (SELECT CustomerID, Count(*) AS N FROM Orders GROUP BY CustomerID) AS q "
        "WHERE q.N > %",
        "SELECT Orders.* INTO OrdersArchive FROM Orders WHERE (((Orders.OrderID)<%))",
    };
    Statements out;
    size_t total = 0;
    for (int i = 0; total < size; ++i) {
        std::string s = forms[i % (sizeof(forms) / sizeof(forms[0]))];
        s.replace(s.find('%'), 1, N(i));
        total += s.size() + 2;
        out.push_back(std::move(s));
    }
    return out;
}

Statements Repeat(size_t size, std::string (*one)(int)) {
    Statements out;
    size_t total = 0;
    for (int i = 0; total < size; ++i) {
        out.push_back(one(i));
        total += out.back().size() + 2;
    }
    return out;
}

// (((((t.c0)=1) AND ((t.c1)="x")) OR ...)): each level a bracket around an
// AND or OR of the level below and a bracketed comparison.
std::string WhereNest(int seed) {
    std::string cond = "((t.c0)=" + N(seed) + ")";
    for (int i = 1; i < 30; ++i)
        cond = "(" + cond + (i % 2 ? " AND " : " OR ") + "((t.[c " + N(i) + "])=\"v" + N(seed + i) + "\"))";
    return "SELECT t.c0, t.[c 1] FROM t WHERE " + cond;
}

std::string JoinChain(int seed) {
    std::string from = "t0";
    for (int i = 1; i < 60; ++i)
        from = std::string(i > 1 ? "(" : "") + from + ")" + (i % 3 ? " INNER JOIN " : " LEFT JOIN ") + "[t " + N(i) +
               "] ON [t " + N(i - 1) + "].id = [t " + N(i) + "].id";
    from.erase(from.find(')'), 1);
    return "SELECT t0.id, [t 59].c" + N(seed % 7) + " FROM " + from + " WHERE t0.id > " + N(seed);
}

std::string InList(int seed) {
    std::string s = "SELECT Orders.OrderID FROM Orders WHERE (((Orders.OrderID) In (";
    for (int i = 0; i < 5000; ++i) s += (i ? "," : "") + N(seed + i * 7);
    return s + ")))";
}

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The most way points one parse of the statements needed.
size_t PeakWayPoints(TvtMSAccessSyntaxProvider& provider, TvtBaseSQLContext& context, const Statements& statements) {
    std::unique_ptr<TvtBaseScanner> scanner = provider.CreateScanner();
    size_t peak = 0;
    for (const std::string& s : statements) {
        scanner->ScanText(s);
        std::unique_ptr<TvtBaseParser> parser = provider.CreateParser(*scanner, &context);
        parser->Recognize(TvtParseEntry::SelectStatement);
        peak = std::max(peak, parser->GetWayPointsCache().GetAllocated());
    }
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1, 8};
    std::string dump, only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--sizes") {
            sizes.clear();
            for (const char* p = argv[i + 1]; *p;) {
                sizes.push_back(std::atoi(p));
                while (*p && *p != ',') ++p;
                if (*p) ++p;
            }
        } else if (a == "--kind") {
            only = argv[i + 1];
        } else if (a == "--dump") {
            dump = argv[i + 1];
        }
    }
    TvtMSAccessSyntaxProvider provider;
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    using Clock = std::chrono::steady_clock;
    const struct {
        const char* Name;
        Statements (*Make)(size_t);
    } kinds[] = {{"script", Script},
                 {"where-nest", [](size_t n) { return Repeat(n, WhereNest); }},
                 {"join-chain", [](size_t n) { return Repeat(n, JoinChain); }},
                 {"in-list", [](size_t n) { return Repeat(n, InList); }}};
    for (const auto& k : kinds) {
        if (!only.empty() && only != k.Name) continue;
        for (int mb : sizes) {
            const Statements statements = k.Make(static_cast<size_t>(mb) << 20);
            size_t bytes = 0;
            for (const std::string& s : statements) bytes += s.size();
            if (!dump.empty()) {
                std::ofstream out(dump + "/access-" + k.Name + "-" + std::to_string(mb) + ".sql");
                for (const std::string& s : statements) out << s << ";\n";
            }
            int rejected = 0;
            const auto t0 = Clock::now();
            for (const std::string& s : statements) {
                try {
                    context.ParseSelectStatement(s);
                } catch (const EvtSQLError&) {
                    ++rejected;
                }
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            const long peak = PeakKilobytes() / 1024;
            std::printf("%-10s %2d MB: %6zu statements  parse %7.2f MB/s  peak %6ld MB  peak way points %zu%s\n",
                        k.Name, mb, statements.size(), bytes / seconds / 1e6, peak,
                        PeakWayPoints(provider, context, statements),
                        rejected ? ("  (" + std::to_string(rejected) + " rejected)").c_str() : "");
        }
    }
    return 0;
}
