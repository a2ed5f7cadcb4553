#include "support/FirebirdEmbedded.h"

#include <filesystem>
#include <memory>

#include "platform/sys/Process.h"
#include "support/TestSupport.h"

namespace firebird {

namespace {

const char* const kExample = "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz";
const char* const kEnginePlugin = "/usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/libEngine12.so";

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The words of a line joined by single blanks.
std::string Collapsed(const std::string& line) {
    std::string out;
    bool blank = false;
    for (char ch : line) {
        if (ch == ' ' || ch == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += ch;
    }
    return out;
}

std::string Mark(size_t i) { return "TWMARK " + std::to_string(i); }

std::unique_ptr<testsupport::TempDir>& Dir() {
    static std::unique_ptr<testsupport::TempDir> dir;
    return dir;
}

TEmbedded Build() {
    TEmbedded e;
    for (const char* needed : {kExample, kEnginePlugin})
        if (!std::filesystem::exists(needed)) {
            e.Reason = std::string(needed) + " is not installed (firebird3.0-examples, firebird3.0-server-core)";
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
    if (made.ExitCode != 0 || !std::filesystem::exists(e.Database)) {
        e.Reason = "isql-fb could not build EMPLOYEE: " + Joined(made.Errors);
        return e;
    }
    const std::string fixture = testsupport::ReadFile(std::string(TW_FIXTURES_DIR) + "/firebird_fixture.sql");
    const std::string out = e.Isql(fixture);
    if (out.find("Statement failed") != std::string::npos) {
        e.Reason = "the fixture failed: " + out;
        return e;
    }
    e.Available = true;
    return e;
}

}  // namespace

std::string TEmbedded::Isql(const std::string& script) const {
    static int runs = 0;
    const std::string file = Folder + "/script" + std::to_string(++runs) + ".sql";
    testsupport::WriteFile(file, script);
    const TProcessResult r = RunProcess({"isql-fb", "-q", "-m", "-i", file, Database});
    std::filesystem::remove(file);
    return Joined(r.Output) + Joined(r.Errors);
}

std::vector<std::optional<std::vector<std::string>>> TEmbedded::Rows(const std::vector<std::string>& queries) const {
    // Each query follows a marker row; the output between two markers is the
    // query's result or its error.
    std::string script;
    for (size_t i = 0; i <= queries.size(); ++i) {
        script += "SELECT '" + Mark(i) + "' FROM RDB$DATABASE;\n";
        if (i == queries.size()) break;
        std::string q = queries[i];
        while (!q.empty() && (q.back() == ';' || q.back() == ' ' || q.back() == '\n' || q.back() == '\r')) q.pop_back();
        script += q + "\n;\n";
    }
    std::vector<std::string> lines;
    {
        const std::string out = Isql(script);
        size_t p = 0;
        while (p <= out.size()) {
            const size_t e = out.find('\n', p);
            lines.push_back(out.substr(p, e == std::string::npos ? std::string::npos : e - p));
            if (e == std::string::npos) break;
            p = e + 1;
        }
    }
    std::vector<size_t> marks;
    for (size_t i = 0, next = 0; i < lines.size() && next <= queries.size(); ++i)
        if (Collapsed(lines[i]) == Mark(next)) {
            marks.push_back(i);
            ++next;
        }
    std::vector<std::optional<std::vector<std::string>>> results;
    for (size_t q = 0; q < queries.size(); ++q) {
        if (q + 1 >= marks.size()) {
            results.emplace_back();
            continue;
        }
        // Up to the next marker's header (its column name and its rule).
        const size_t from = marks[q] + 1, to = marks[q + 1] - 2;
        bool failed = false, inRows = false;
        std::vector<std::string> rows;
        for (size_t i = from; i < to; ++i) {
            const std::string line = Collapsed(lines[i]);
            if (line.rfind("Statement failed", 0) == 0) failed = true;
            if (!inRows) {
                inRows = !line.empty() && line.find_first_not_of("= ") == std::string::npos;
                continue;
            }
            if (line.empty()) break;
            rows.push_back(line);
        }
        if (failed)
            results.emplace_back();
        else
            results.emplace_back(std::move(rows));
    }
    return results;
}

const TEmbedded& Embedded() {
    static const TEmbedded e = Build();
    return e;
}

}  // namespace firebird
