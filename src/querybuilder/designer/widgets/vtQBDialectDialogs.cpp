#include "querybuilder/designer/widgets/vtQBDialectDialogs.h"

#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/widgets/vtQueryPropsMS.h"

void RegisterDialectPropertiesDialogs() {
    RegisterUnionPartPropertiesForm("TvtMSSQLSyntaxProvider",
                                    [] { return std::unique_ptr<TvtQBPropertiesForm>(new TvtQueryPropsMSForm); });
}
