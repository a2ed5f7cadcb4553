#pragma once
// The query designer's two dialogs as the wizard calls them; the program
// puts them into the wizard's registration points at start-up.

#include <string>

class ICoreFieldsOwner;
class TCoreDatabase;
class TQueryParameters;

bool ShowQueryBuilderDialog(TCoreDatabase* database, const std::string& name, std::string& sql,
                            TQueryParameters& params);
bool ShowFilterBuilderDialog(TCoreDatabase* database, ICoreFieldsOwner* object, std::string& filter);
