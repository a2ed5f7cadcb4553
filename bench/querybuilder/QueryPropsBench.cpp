// The dialects' query properties dialogs on a union of 1 and of 60 parts,
// the options in the last part: opening (the model reads the part's own
// nodes: its TOP or LIMIT, INTO, mode) and applying a change (the part's
// tree only), best of 200 runs each, and the one regeneration of the
// query's SQL that follows an apply. Opening and applying should not grow
// with the number of parts; the regeneration writes the whole query.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/access/vtACCESSSynProvider.h"
#include "querybuilder/dialects/access/vtQueryPropsAcModel.h"
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"
#include "querybuilder/dialects/db2/vtQueryPropsDb2Model.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"
#include "querybuilder/dialects/firebird/vtQueryPropsIbModel.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/mssql/vtQueryPropsMSModel.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"
#include "querybuilder/dialects/mysql/vtQueryPropsMYModel.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"
#include "querybuilder/dialects/oracle/vtQueryPropsOracleModel.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"
#include "querybuilder/dialects/postgresql/vtQueryPropsPgModel.h"

namespace {

using Clock = std::chrono::steady_clock;

double Best(int runs, const std::function<void()>& step) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        step();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Keeps a value the compiler would otherwise drop, and the work that made it.
template <class T>
void Keep(const T& value) {
    asm volatile("" : : "r"(&value) : "memory");
}

// A union of `parts` SELECTs, the last one with the dialect's options.
std::string Union(int parts, const std::string& plain, const std::string& last) {
    std::string sql;
    for (int i = 1; i < parts; ++i) sql += plain + std::to_string(i) + " union all ";
    return sql + last;
}

template <class Provider, class Model>
void Measure(const char* dialect, const std::string& plain, const std::string& last,
             const std::function<void(decltype(std::declval<Model>().Load())&, int)>& edit) {
    for (int parts : {1, 60}) {
        Provider provider;
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(&provider);
        TvtQueryBuilderHost host(&context);
        TvtQuery query(&host);
        query.LoadFromSQL(Union(parts, plain, last));
        TvtUnionSubQuery* part = query.GetUnionSubQueries().back();
        const double open = Best(200, [&] { Keep(Model(&context, part).Load()); });
        int run = 0;
        const double apply = Best(200, [&] {
            Model model(&context, part);
            auto values = model.Load();
            edit(values, ++run);
            model.Apply(values);
        });
        size_t length = 0;
        const double regenerate = Best(20, [&] {
            part->SetModified();
            length = query.GetSQLText(context.SQLBuilderServer()).size();
        });
        std::printf("%-10s %2d part(s): open %7.1f us, apply %7.1f us, regenerate %8.1f us (%zu characters)\n",
                    dialect, parts, open * 1e6, apply * 1e6, regenerate * 1e6, length);
    }
}

}  // namespace

int main() {
    const std::string plain = "select a, b, c from t";
    Measure<TvtMSSQLSyntaxProvider, TvtQueryPropsMSModel>(
        "SQL Server", plain, "select distinct top 10 percent a, b into t2 from t order by a",
        [](TvtQueryPropsMSValues& v, int run) { v.TopText = std::to_string(run); });
    Measure<TvtMSAccessSyntaxProvider, TvtQueryPropsAcModel>(
        "Access", plain, "select distinctrow top 10 percent a, b into t2 from t order by a",
        [](TvtQueryPropsAcValues& v, int run) { v.TopText = std::to_string(run); });
    Measure<TvtMYSQLSyntaxProvider, TvtQueryPropsMYModel>(
        "MySQL", plain,
        "select sql_no_cache a, b into outfile 'x.csv' fields terminated by ';' from t order by a limit 5, 10",
        [](TvtQueryPropsMYValues& v, int run) { v.LimitText = std::to_string(run); });
    Measure<TvtFirebirdSyntaxProvider, TvtQueryPropsIbModel>(
        "Firebird", plain, "select first 10 skip 5 distinct a, b from t order by a",
        [](TvtQueryPropsIbValues& v, int run) { v.FirstText = std::to_string(run); });
    Measure<TvtOracleSyntaxProvider, TvtQueryPropsOracleModel>(
        "Oracle", plain, "select unique a, b from t order by a",
        [](TvtSelectMode& mode, int run) { mode = run % 2 ? TvtSelectMode::Unique : TvtSelectMode::Distinct; });
    Measure<TvtPGSQLSyntaxProvider, TvtQueryPropsPgModel>(
        "PostgreSQL", plain, "select distinct a, b into temporary table t2 from t order by a limit 10 offset 5",
        [](TvtQueryPropsPgValues& v, int run) { v.LimitText = std::to_string(run); });
    Measure<TvtDB2SyntaxProvider, TvtQueryPropsDb2Model>(
        "DB2", plain, "select distinct a, b from t order by a fetch first 10 rows only",
        [](TvtQueryPropsDb2Values& v, int run) { v.FetchFirstText = std::to_string(run); });
    return 0;
}
