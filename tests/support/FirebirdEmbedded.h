#pragma once
// Firebird 3 embedded for the InterBase and Firebird dialect tests: no server
// process. On first use it builds, in a private temporary folder, Firebird's
// EMPLOYEE example database from firebird3.0-examples' employee.sql.gz with
// isql-fb (whose CREATE DATABASE 'employee.fdb' writes into its working
// folder) and adds tests/fixtures/firebird_fixture.sql to it; the folder goes
// when the program ends. When isql-fb, the engine plugin or the example is
// not installed it is reported as absent (the tests skip with the reason).

#include <string>

namespace firebird {

struct TEmbedded {
    bool Available = false;
    std::string Reason;    // why it is not available
    std::string Folder;    // the private folder
    std::string Database;  // employee.fdb with the fixture's tables

    // Runs an isql-fb script on the database, error messages merged into the
    // output; the output.
    std::string Isql(const std::string& script) const;
    // A new database file of that name in the folder, made by the script
    // (the statements after its CREATE DATABASE); its path, or throws with
    // isql-fb's messages.
    std::string MakeDatabase(const std::string& name, const std::string& script) const;
};

// Built on first use.
const TEmbedded& Embedded();

}  // namespace firebird
