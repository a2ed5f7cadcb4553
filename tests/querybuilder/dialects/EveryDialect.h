#pragma once
// Runs a check on each dialect the program registers, with a context bound
// to it; a failure names the dialect.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/Dialects.h"

inline void ForEachDialect(const std::function<void(TvtBaseSyntaxProvider&, TvtBaseSQLContext&)>& check) {
    RegisterAllDialects();
    const TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
    for (int d = 0; d < list.GetCount(); ++d) {
        SCOPED_TRACE(list.GetItem(d).Name);
        std::unique_ptr<TvtBaseSyntaxProvider> provider = list.GetItem(d).Create();
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(provider.get());
        check(*provider, context);
    }
}
