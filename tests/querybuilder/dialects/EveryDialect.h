#pragma once
// Runs a check on each dialect the program registers, with a context bound
// to it; a failure names the dialect.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/Dialects.h"

// The class names of the ten dialects, in the order the tests go through them.
inline constexpr const char* kDialectClasses[] = {
    "TvtMSSQLSyntaxProvider", "TvtMSAccessSyntaxProvider", "TvtOracleSyntaxProvider", "TvtIBSyntaxProvider",
    "TvtMYSQLSyntaxProvider", "TvtPGSQLSyntaxProvider",    "TvtDB2SyntaxProvider",    "TvtFirebirdSyntaxProvider",
    "TvtSQL92SyntaxProvider", "TvtUniversalSyntaxProvider"};

// A new provider of the registered dialect class (a failure when there is none).
inline std::unique_ptr<TvtBaseSyntaxProvider> MakeDialect(const std::string& className) {
    RegisterAllDialects();
    const TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetItem(i).Name == className) return list.GetItem(i).Create();
    ADD_FAILURE() << className << " is not registered";
    return nullptr;
}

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
