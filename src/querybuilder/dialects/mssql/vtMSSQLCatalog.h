#pragma once
// The SQL texts the SQL Server dialect sends to read its catalog: the
// user-defined aggregates of a database and the columns of one object, from
// the catalog views of SQL Server 2005 and later or from the system tables of
// 7 and 2000. `prefix` is "" or a database name as the server builder writes
// it followed by "."; object and schema names are plain text and go into
// N'...' literals with their apostrophes doubled.

#include <string>

std::string MSSQLCustomAggregatesSQL(const std::string& prefix);
std::string MSSQLFieldsSQL2005(const std::string& prefix, const std::string& object, const std::string& schema);
std::string MSSQLFieldsSQLEarlier(const std::string& prefix, const std::string& object, const std::string& schema);
