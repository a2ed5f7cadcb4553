#pragma once
// The query dialog the object page opens to write or edit a query. The
// query designer registers its dialog at start-up; until one is registered
// a plain dialog asks for the SQL text under the query's name.

#include <functional>
#include <string>

class QWidget;
class TCoreDatabase;
class TQueryParameters;

// Shows the dialog on the database for the named query with the SQL text
// (empty for a new query) and its parameters, which it may edit in place.
// True on OK, with `sql` replaced by the dialog's text.
using TQueryBuilderDialog =
    std::function<bool(QWidget* parent, TCoreDatabase* database, const std::string& name, std::string& sql,
                       TQueryParameters& params)>;

// The dialog in use from now on; an empty one brings back the plain dialog.
void RegisterQueryBuilder(TQueryBuilderDialog dialog);
bool ShowQueryBuilder(QWidget* parent, TCoreDatabase* database, const std::string& name, std::string& sql,
                      TQueryParameters& params);

// The plain dialog (caption "Query - <name>", a SQL text box, OK/Cancel).
bool ShowPlainQueryDialog(QWidget* parent, const std::string& name, std::string& sql);
