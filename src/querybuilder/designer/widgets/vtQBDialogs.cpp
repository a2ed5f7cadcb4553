#include "querybuilder/designer/widgets/vtQBDialogs.h"

#include "app/FieldsFrame.h"
#include "app/QueryDialogs.h"
#include "querybuilder/designer/widgets/fmDataFilterBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"

bool ShowQueryBuilderDialog(TCoreDatabase* database, const std::string& name, std::string& sql,
                            TQueryParameters& params) {
    return TfmQueryBuilder::Execute(nullptr, database, name, sql, params);
}

bool ShowFilterBuilderDialog(TCoreDatabase* database, ICoreFieldsOwner* object, std::string& filter) {
    return TfmDataFilterBuilder::Execute(nullptr, database, object, filter);
}

void RegisterQueryBuilderDialogs() {
    RegisterQueryBuilder([](QWidget*, TCoreDatabase* database, const std::string& name, std::string& sql,
                            TQueryParameters& params) { return ShowQueryBuilderDialog(database, name, sql, params); });
    RegisterFilterBuilder([](QWidget*, TCoreDatabase* database, ICoreFieldsOwner* object, std::string& filter) {
        return ShowFilterBuilderDialog(database, object, filter);
    });
}
