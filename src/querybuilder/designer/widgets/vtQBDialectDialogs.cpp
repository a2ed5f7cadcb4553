/*
 * Ties each syntax provider's class name to a factory for that dialect's properties form; no form
 * is built here until a factory is called.
 */
#include "querybuilder/designer/widgets/vtQBDialectDialogs.h"

#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/widgets/vtQueryPropsAc.h"
#include "querybuilder/designer/widgets/vtQueryPropsDb2.h"
#include "querybuilder/designer/widgets/vtQueryPropsIb.h"
#include "querybuilder/designer/widgets/vtQueryPropsMS.h"
#include "querybuilder/designer/widgets/vtQueryPropsMY.h"
#include "querybuilder/designer/widgets/vtQueryPropsOracle.h"
#include "querybuilder/designer/widgets/vtQueryPropsPg.h"

namespace {

// Form needs a default constructor and must derive from TvtQBPropertiesForm, or the conversion in
// the lambda won't compile.
template <class Form>
void Register(const char* providerClass) {
    RegisterUnionPartPropertiesForm(providerClass, [] { return std::unique_ptr<TvtQBPropertiesForm>(new Form); });
}

}  // namespace

void RegisterDialectPropertiesDialogs() {
    // The class names are plain strings the compiler cannot check, so renaming a provider means
    // changing its line here too.
    Register<TvtQueryPropsMSForm>("TvtMSSQLSyntaxProvider");
    Register<TvtQueryPropsAccessForm>("TvtMSAccessSyntaxProvider");
    Register<TvtQueryPropsMYForm>("TvtMYSQLSyntaxProvider");
    Register<TvtQueryPropsIbForm>("TvtIBSyntaxProvider");
    Register<TvtQueryPropsFbForm>("TvtFirebirdSyntaxProvider");
    Register<TvtQueryPropsOracleForm>("TvtOracleSyntaxProvider");
    Register<TvtQueryPropsPgForm>("TvtPGSQLSyntaxProvider");
    Register<TvtQueryPropsDb2Form>("TvtDB2SyntaxProvider");
}
