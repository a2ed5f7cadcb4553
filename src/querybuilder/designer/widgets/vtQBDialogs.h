#pragma once
// The query designer's two dialogs as the wizard calls them, and the one
// start-up call that puts them into the wizard's registration points (the
// query dialog of the objects page, the filter builder of the fields page).

#include <string>

class ICoreFieldsOwner;
class QWidget;
class TCoreDatabase;
class TQueryParameters;

bool ShowQueryBuilderDialog(TCoreDatabase* database, const std::string& name, std::string& sql,
                            TQueryParameters& params);
bool ShowFilterBuilderDialog(TCoreDatabase* database, ICoreFieldsOwner* object, std::string& filter);

void RegisterQueryBuilderDialogs();
