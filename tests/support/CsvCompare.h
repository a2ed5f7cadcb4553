#pragma once
// Compares a CSV file with python3's reading of the same rows from SQLite: the
// csv module reads the file, the sqlite3 module runs the statement, and every
// value is checked under the formats the export used.

#include <string>

#include "support/TestSupport.h"

namespace testsupport {

struct CsvComparison {
    std::string Database;  // the SQLite file
    std::string Sql;       // the statement whose rows the file must hold
    std::string File;      // the CSV file, a caption line first
    std::string Kinds;     // comma-separated column kinds: int, float, dec, bool, date,
                           // time, datetime, memo, blob, text
    std::string Delimiter = ",";
    char Quote = '"';
    std::string DecimalSeparator = ".";
    std::string TrueText = "true";
    std::string FalseText = "false";
    std::string NullText = "null";
    bool DayFirstDates = false;  // "dd.mm.yyyy" instead of ISO dates
    bool AttachAsDbo = false;    // the file also answers to the schema "dbo"
};

// Exit code 0 when every value matches; otherwise the output lists the
// differences.
CommandResult CompareCsvWithSqlite(const CsvComparison& c);

}  // namespace testsupport
