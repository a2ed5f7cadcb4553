// The test dialect for the dialog tests, in a file of its own: its token
// names would clash with the engine's in one translation unit.

#include "querybuilder/core/TestSelectDialect.h"

std::unique_ptr<TvtBaseSyntaxProvider> MakeTestSelectProvider() {
    // The sample database is SQLite, whose names ignore letter case.
    auto provider = std::make_unique<TestSelectSyntaxProvider>();
    provider->SetIdentCaseSens(icsNonSensitive);
    return provider;
}
