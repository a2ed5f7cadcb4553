/*
 * Forwards two plain functions to the static Execute of the query and filter forms, so callers
 * need neither form's header.
 */
#include "querybuilder/designer/widgets/vtQBDialogs.h"

#include "querybuilder/designer/widgets/fmDataFilterBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"

bool ShowQueryBuilderDialog(TCoreDatabase* database, const std::string& name, std::string& sql,
                            TQueryParameters& params) {
    // Both sql and params are the caller's own objects, passed on by reference.
    return TfmQueryBuilder::Execute(nullptr, database, name, sql, params);
}

bool ShowFilterBuilderDialog(TCoreDatabase* database, ICoreFieldsOwner* object, std::string& filter) {
    return TfmDataFilterBuilder::Execute(nullptr, database, object, filter);
}
