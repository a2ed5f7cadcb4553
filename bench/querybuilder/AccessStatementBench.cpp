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
//   select      qb_parse_bench's SELECT in the form Access reads, 12 KB a
//               statement (about 300 select items, each alias after AS,
//               and a WHERE of some 120 bracketed ORs joined by AND and OR)
//
//   build/bin/access_statement_bench [--sizes 1,8] [--kind NAME] [--dump DIR]
//
// Access narrows weakly (an expression may start with 309 of 331 token kinds,
// most keywords may end a column name), so several readings live on; the
// peak way points of one parse show how many. StatementBench.h says what is
// printed; --dump writes access-<kind>-<MB>.sql.
#include <string>

#include "StatementBench.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"

namespace {


std::string N(int i) { return std::to_string(i); }

Statements Script(size_t size) {
    static const std::vector<const char*> forms = {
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
    return NumberedForms(size, forms);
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

Statements Select(size_t size) { return RepeatForms(size, {MakeStatement(12 * 1024, StatementForm::Access)}); }

}  // namespace

int main(int argc, char** argv) {
    TvtMSAccessSyntaxProvider provider;
    return statementbench::Run(argc, argv, provider, "access",
                               {{"script", Script},
                                {"where-nest", WhereNest},
                                {"join-chain", JoinChain},
                                {"in-list", InList},
                                {"select", Select}});
}
