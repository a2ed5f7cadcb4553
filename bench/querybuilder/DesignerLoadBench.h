#pragma once
// What the benches that load generated queries into the designer share: the
// sizes an option lists, and the run of every size of every shape in SQL
// Server's dialect and PostgreSQL's.
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

// The sizes of an option such as "--levels 80,160,320".
inline std::vector<int> SizeList(const std::string& text) {
    std::vector<int> sizes;
    std::istringstream list(text);
    for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::atoi(n.c_str()));
    return sizes;
}

// Measures each size of each shape in each dialect, but for the dialect and
// the shape the options name alone (empty: every one); `measure` answers
// whether the size was measured. The number of sizes that were not.
template <class Shape>
int MeasureEach(const std::string& onlyDialect, const std::vector<Shape>& shapes, const std::string& onlyShape,
                const std::vector<int>& sizes,
                const std::function<bool(const char* dialect, TvtBaseSyntaxProvider* provider, const Shape& shape,
                                         int size)>& measure) {
    TvtMSSQLSyntaxProvider mssql;
    TvtPGSQLSyntaxProvider postgres;
    const std::pair<const char*, TvtBaseSyntaxProvider*> dialects[] = {{"mssql", &mssql}, {"postgres", &postgres}};
    int failed = 0;
    for (const auto& [dialect, provider] : dialects) {
        if (!onlyDialect.empty() && onlyDialect != dialect) continue;
        for (const Shape& shape : shapes) {
            if (!onlyShape.empty() && onlyShape != shape.Name) continue;
            for (const int n : sizes) failed += !measure(dialect, provider, shape, n);
        }
    }
    return failed;
}
