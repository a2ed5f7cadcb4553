// The program's list of dialects (Dialects.h): the class the factory creates
// for each server kind, and the classes the registry holds once however
// often RegisterAllDialects runs. A new dialect edits its rows here.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/Dialects.h"

namespace {

// The class that serves the server kinds without a dialect of their own.
const char* const kOtherKinds = "TvtSQL92SyntaxProvider";

struct FactoryRow {
    TServerKind Kind;
    const char* Class;
};

const FactoryRow kFactory[] = {
    {TServerKind::None, kOtherKinds},
    {TServerKind::SQLServer, "TvtMSSQLSyntaxProvider"},
    {TServerKind::Access, "TvtMSAccessSyntaxProvider"},
    {TServerKind::Oracle, "TvtOracleSyntaxProvider"},
    {TServerKind::InterBase, "TvtIBSyntaxProvider"},
    {TServerKind::MySQL, "TvtMYSQLSyntaxProvider"},
    {TServerKind::PostgreSQL, "TvtPGSQLSyntaxProvider"},
    {TServerKind::NoViews7, kOtherKinds},
    {TServerKind::NoViews8, kOtherKinds},
    {TServerKind::DB2, "TvtDB2SyntaxProvider"},
    {TServerKind::Firebird, "TvtFirebirdSyntaxProvider"},
    // Numbers no kind has.
    {static_cast<TServerKind>(42), kOtherKinds},
    {static_cast<TServerKind>(200), kOtherKinds},
};

// Registered but never created by the factory.
const std::vector<std::string> kRegisteredOnly = {"TvtUniversalSyntaxProvider"};

TEST(DialectFactory, EachServerKindGetsItsDialectWithDefaults) {
    for (const FactoryRow& row : kFactory) {
        SCOPED_TRACE(static_cast<int>(row.Kind));
        std::unique_ptr<TvtBaseSyntaxProvider> provider = CreateSyntaxProvider(row.Kind);
        ASSERT_NE(provider, nullptr);
        EXPECT_STREQ(provider->GetClassName(), row.Class);
        // A new provider each time.
        EXPECT_NE(CreateSyntaxProvider(row.Kind).get(), provider.get());
    }
}

TEST(DialectFactory, EveryDialectIsRegisteredOnceUnderItsClassName) {
    RegisterAllDialects();
    RegisterAllDialects();
    std::set<std::string> expected;
    for (const FactoryRow& row : kFactory) expected.insert(row.Class);
    expected.insert(kRegisteredOnly.begin(), kRegisteredOnly.end());
    std::multiset<std::string> registered;
    const TvtSyntaxProvidersList& list = GetSyntaxProvidersList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const TvtSyntaxProvidersList::Entry& e = list.GetItem(i);
        registered.insert(e.Name);
        EXPECT_STREQ(e.Create()->GetClassName(), e.Name.c_str());
    }
    EXPECT_EQ(registered, std::multiset<std::string>(expected.begin(), expected.end()));
}

}  // namespace
