#include "querybuilder/designer/widgets/vtQBDialectDialogs.h"

#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/widgets/vtQueryPropsAc.h"
#include "querybuilder/designer/widgets/vtQueryPropsMS.h"
#include "querybuilder/designer/widgets/vtQueryPropsMY.h"

namespace {

template <class Form>
void Register(const char* providerClass) {
    RegisterUnionPartPropertiesForm(providerClass, [] { return std::unique_ptr<TvtQBPropertiesForm>(new Form); });
}

}  // namespace

void RegisterDialectPropertiesDialogs() {
    Register<TvtQueryPropsMSForm>("TvtMSSQLSyntaxProvider");
    Register<TvtQueryPropsAccessForm>("TvtMSAccessSyntaxProvider");
    Register<TvtQueryPropsMYForm>("TvtMYSQLSyntaxProvider");
}
