#pragma once
// The kind of database server, by the numbers the metadata model and the
// projects use. It chooses the naming rules of TCoreDatabase (quotes,
// schemas, case of names), the SQL tokenizer and the statements the worker
// builds. Kinds 7 and 8 name no server and have no views; None and every
// number not listed behave as SQL-92.

#include <cstdint>

enum class TServerKind : uint8_t {
    None = 0,
    SQLServer = 1,
    Access = 2,
    Oracle = 3,
    InterBase = 4,
    MySQL = 5,
    PostgreSQL = 6,
    NoViews7 = 7,
    NoViews8 = 8,
    DB2 = 9,
    Firebird = 10,
};
