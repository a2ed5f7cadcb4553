/*
 * Hands the wizard two callbacks, one opening the query builder dialog and one the filter builder;
 * both ignore the parent widget they are given and return the dialog's result.
 */
#include "app/DesignerDialogs.h"

#include "app/FieldsFrame.h"
#include "app/QueryDialogs.h"
#include "querybuilder/designer/widgets/vtQBDialogs.h"

void RegisterQueryBuilderDialogs() {
    RegisterQueryBuilder([](QWidget*, TCoreDatabase* database, const std::string& name, std::string& sql,
                            TQueryParameters& params) { return ShowQueryBuilderDialog(database, name, sql, params); });
    RegisterFilterBuilder([](QWidget*, TCoreDatabase* database, ICoreFieldsOwner* object, std::string& filter) {
        return ShowFilterBuilderDialog(database, object, filter);
    });
}
