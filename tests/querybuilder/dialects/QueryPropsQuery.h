#pragma once
// A query of one dialect, loaded from a text, for the tests of the dialects'
// query properties models: the first union part is what a dialog edits,
// Text() the query's SQL as the server gets it.

#include <string>

#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtSQLContext.h"

template <class Provider>
struct TvtDialectQuery {
    Provider Dialect;
    TvtBaseSQLContext Context;
    TvtQueryBuilderHost Host{&Context};
    TvtQuery Query{&Host};

    explicit TvtDialectQuery(const std::string& sql, bool denyInto = false) {
        Context.SetSyntaxProvider(&Dialect);
        Query.LoadFromSQL(sql);
        Dialect.SetDenyIntoClause(denyInto);
    }
    TvtUnionSubQuery* Part() { return Query.GetUnionSubQueries().at(0); }
    // The text after an edit of the part's tree (keywords as the builder
    // writes them).
    std::string Text() { return Text(Context.SQLBuilderServer()); }
    std::string Text(TSQLBuilder& builder) {
        Part()->SetModified();
        return Query.GetSQLText(builder);
    }
};
