// The test dialect writing outer joins in WHERE the way Oracle does, for the
// link dialog's all-rows boxes on WHERE links (a file of its own: the test
// dialect's token names clash with the engine's in one translation unit).

#include "querybuilder/core/TestSelectDialect.h"

namespace {

class OracleStyleTestProvider : public TestSelectSyntaxProvider {
public:
    bool WhereOuterJoinOracleStyle() const override { return true; }
};

}  // namespace

std::unique_ptr<TvtBaseSyntaxProvider> MakeOracleStyleTestProvider() {
    auto provider = std::make_unique<OracleStyleTestProvider>();
    provider->SetIdentCaseSens(icsNonSensitive);
    return provider;
}
