/*
 * Builds the EMPLOYEE database once per program and keeps the outcome, good or bad, in a static
 * TEmbedded. The build unpacks the example script, lets isql-fb create the database from it, then
 * runs the fixture through the same Isql() that tests use later. Expected failures end in a Reason
 * with Available left false; only a build that passes every step sets Available.
 */
#include "support/FirebirdEmbedded.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/sys/Process.h"
#include "support/FirebirdConnection.h"
#include "support/TestSupport.h"

namespace firebird {

namespace {

const char* const kExample = "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz";

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Empty until Build() fills it, so a program where something is not installed makes no folder.
// Being static, it keeps the folder until the program ends.
std::unique_ptr<testsupport::TempDir>& Dir() {
    static std::unique_ptr<testsupport::TempDir> dir;
    return dir;
}

TEmbedded Build() {
    TEmbedded e;
    for (const std::string& needed : {std::string(kExample), TFirebirdConnection::DefaultEnginePlugin()})
        if (!std::filesystem::exists(needed)) {
            // Stops at the first missing file and names that one.
            e.Reason = needed + " is not installed (firebird3.0-examples, firebird3.0-server-core)";
            return e;
        }
    Dir() = std::make_unique<testsupport::TempDir>();
    e.Folder = Dir()->path().string();
    e.Database = Dir()->file("employee.fdb");
    TProcessResult unzip;
    try {
        unzip = RunProcess({"gzip", "-dc", kExample});
    } catch (const std::exception& ex) {
        e.Reason = ex.what();
        return e;
    }
    testsupport::WriteFile(Dir()->file("employee.sql"), Joined(unzip.Output));
    TProcessOptions options;
    options.CurrentDir = e.Folder;
    TProcessResult made;
    try {
        made = RunProcess({"isql-fb", "-q", "-i", "employee.sql"}, options);
    } catch (const std::exception& ex) {
        e.Reason = std::string("isql-fb (firebird3.0-utils): ") + ex.what();
        return e;
    }
    // Both checks are needed: the exit code alone does not prove that the file was written.
    if (made.ExitCode != 0 || !std::filesystem::exists(e.Database)) {
        e.Reason = "isql-fb could not build EMPLOYEE: " + Joined(made.Errors);
        return e;
    }
    const std::string fixture = testsupport::ReadFile(std::string(TW_FIXTURES_DIR) + "/firebird_fixture.sql");
    const std::string out = e.Isql(fixture);
    // Isql() returns text and drops the exit code, so a refused fixture statement shows only
    // through isql's own words in the output.
    if (out.find("Statement failed") != std::string::npos) {
        e.Reason = "the fixture failed: " + out;
        return e;
    }
    e.Available = true;
    return e;
}

}  // namespace

// Works from Folder and Database alone, which lets Build() call it before Available is set. The
// counter gives each run its own script file: script1.sql, script2.sql and so on.
std::string TEmbedded::Isql(const std::string& script) const {
    static int runs = 0;
    const std::string file = Folder + "/script" + std::to_string(++runs) + ".sql";
    testsupport::WriteFile(file, script);
    const TProcessResult r = RunProcess({"isql-fb", "-q", "-m", "-i", file, Database});
    std::filesystem::remove(file);
    return Joined(r.Output) + Joined(r.Errors);
}

std::string TEmbedded::MakeDatabase(const std::string& name, const std::string& script) const {
    const std::string path = Folder + "/" + name;
    const std::string file = Folder + "/" + name + ".sql";
    // The path stands unescaped between single quotes, so the name must hold no apostrophe.
    testsupport::WriteFile(file, "CREATE DATABASE '" + path + "' USER 'SYSDBA';\n" + script);
    const TProcessResult r = RunProcess({"isql-fb", "-q", "-m", "-i", file});
    std::filesystem::remove(file);
    if (r.ExitCode != 0 || !std::filesystem::exists(path))
        throw std::runtime_error("isql-fb could not make " + path + ": " + Joined(r.Output) + Joined(r.Errors));
    return path;
}

const TEmbedded& Embedded() {
    static const TEmbedded e = Build();
    return e;
}

}  // namespace firebird
