/*
 * Shared helpers for the catalog tests: reading fixtures, setting up a database on a scripted
 * connection, and checking the scripts that come out. MakeServer loads recorded answers into the
 * connection and hands it to the database, while the returned Server keeps access to the
 * connection and its opens. Generated scripts can be compared with golden files, cut into batches,
 * or given to sqlglot through Python. Line ends are LF in golden files and CRLF in scripts, and
 * the helpers convert between them.
 */
#include "CatalogTestSupport.h"

#include "catalog/ScriptSqlScanner.h"
#include "support/TestSupport.h"

#include "platform/db/DbError.h"

#include <cstdlib>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace cattest {

std::string FixturePath(const std::string& name) { return std::string(TW_FIXTURES_DIR) + "/catalog/" + name; }

std::string ReadGolden(const std::string& name) {
    std::ifstream in(FixturePath("golden/" + name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string crlf;
    // Each LF gets a CR in front, so the golden file itself must be stored with bare LF; a CRLF in
    // it would come out as CR CR LF.
    for (char c : s.str()) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

void WriteGolden(const std::string& name, const std::string& text) {
    // Writes only when the variable names a directory, so a normal test run leaves no files
    // behind.
    const char* dir = std::getenv("TW_WRITE_GOLDEN");
    if (!dir)
        return;
    std::string lf;
    for (char c : text)
        if (c != '\r')
            lf += c;
    std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << lf;
}

std::vector<std::string> Sent(const TScriptedConnection& connection) {
    std::vector<std::string> r;
    for (std::string s : connection.Statements()) {
        // The search starts from the front after each replacement, so even CR CR LF shrinks to a
        // single LF.
        for (size_t p; (p = s.find("\r\n")) != std::string::npos;)
            s.replace(p, 2, "\n");
        r.push_back(s);
    }
    return r;
}

std::vector<std::string> Batches(const std::string& script) {
    auto scanner = CreateSqlScanner(3);
    scanner->ReportLineEnds = true;
    scanner->SetText(script);
    std::vector<std::string> r;
    while (!scanner->EndReached()) {
        int start = 0, length = 0, line = 0;
        std::string statement;
        scanner->ExtractStatement(start, length, statement, line);
        r.push_back(statement);
    }
    // Empty batches at the end, such as what follows a last GO, are dropped; those in the middle
    // stay and count.
    while (!r.empty() && r.back().empty())
        r.pop_back();
    return r;
}

std::vector<std::string> RecordedTexts(const std::string& file) {
    std::ifstream in(FixturePath(file));
    std::vector<std::string> texts;
    std::string line, current;
    bool inSql = false;
    while (std::getline(in, line)) {
        // A text is complete when the next marker line arrives, for example the "@@ columns" after
        // a query.
        if (line.rfind("@@", 0) == 0) {
            if (inSql)
                texts.push_back(current);
            inSql = line == "@@ query" || line == "@@ exec";
            current.clear();
            continue;
        }
        if (inSql)
            current += (current.empty() ? "" : "\n") + line;
    }
    return texts;
}

// The registry is saved before the body overwrites it, and the destructor puts it back, so scopes
// may be nested.
ProviderScope::ProviderScope(bool ncli, bool oledb) : saved_(SqlProviderRegistry()) {
    SqlProviderRegistry() = TSqlProviderRegistry{true, ncli, oledb};
}

ProviderScope::~ProviderScope() { SqlProviderRegistry() = saved_; }

Server MakeServer(const std::vector<std::string>& files, bool refuseNcli) {
    Server s;
    auto connection = std::make_unique<TScriptedConnection>();
    for (const std::string& f : files)
        connection->LoadFile(FixturePath(f));
    // Taken before the move below: the database owns the connection from then on, and this pointer
    // is valid only as long as the database lives.
    s.Connection = connection.get();
    s.Opens = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    s.RefuseNcli = std::make_shared<bool>(refuseNcli);
    // The opener shares these with the returned Server, so a test can change the refusal later and
    // still read the list.
    auto opens = s.Opens;
    auto refuse = s.RefuseNcli;
    s.Database = std::make_unique<TMSDatabase>(
        std::move(connection), [opens, refuse](TDbConnection& c, const std::string& provider, const std::string& cs) {
            // Noted before the refusal, so failed attempts appear in the list too.
            opens->emplace_back(provider, cs);
            if (*refuse && provider.rfind("SQLNCLI", 0) == 0)
                throw EDatabaseError("[Microsoft][ODBC Driver 17 for SQL Server]Login timeout expired", "HYT00");
            c.Open();
        });
    s.Database->SetHost("DB1");
    s.Database->SetItemName("Sales");
    s.Database->SetWinAuth(true);
    return s;
}

// The columns text must bring its own final line end; the rows get theirs here.
std::string RecordedQuery(const std::string& sql, const std::string& columns, const std::vector<std::string>& rows) {
    std::string text = "@@ query\n" + sql + "\n@@ columns\n" + columns + "@@ rows\n";
    for (const std::string& r : rows)
        text += r + "\n";
    return text;
}

std::string RecordedExec(const std::string& sql, int affected) {
    return "@@ exec\n" + sql + "\n@@ affected " + std::to_string(affected) + "\n";
}

std::string SqlglotMismatches(const std::vector<std::pair<std::string, std::string>>& kindAndStatement) {
    static const char* digits = "0123456789abcdef";
    std::string input;
    for (const auto& [kind, sql] : kindAndStatement) {
        input += kind + " ";
        // Hex keeps a statement with blanks and line breaks on one input line: "A" is sent as 41.
        // An empty result means that every kind matched.
        for (unsigned char c : sql) {
            input += digits[c >> 4];
            input += digits[c & 15];
        }
        input += "\n";
    }
    testsupport::CommandResult r = testsupport::RunPython(
        "import sys, sqlglot\n"
        "for line in sys.stdin:\n"
        "    kind, text = line.split()\n"
        "    sql = bytes.fromhex(text).decode('utf-8')\n"
        "    try:\n"
        "        got = type(sqlglot.parse_one(sql, read='tsql')).__name__\n"
        "    except Exception as e:\n"
        "        got = 'error: %s' % e\n"
        "    if got != kind:\n"
        "        print('%s expected, %s: %r' % (kind, got, sql))\n",
        {}, input);
    return r.exitCode == 0 ? r.out : "python3 failed: " + r.err;
}

void ExpectBatchesOfUnparsedCreates(const std::vector<std::string>& scripts) {
    std::vector<std::pair<std::string, std::string>> creates;
    for (const std::string& script : scripts) {
        size_t goLines = 0;
        // Counts only GO on a line of its own, so GOTO or a name containing GO does not add a
        // batch.
        for (size_t at = 0; (at = script.find("GO", at)) != std::string::npos; at += 2)
            if ((at == 0 || script[at - 1] == '\n') && (at + 2 == script.size() || script[at + 2] == '\r'))
                ++goLines;
        const std::vector<std::string> batches = Batches(script);
        EXPECT_EQ(batches.size(), goLines) << script;
        for (const std::string& b : batches)
            EXPECT_EQ(b.find("\nGO"), std::string::npos) << b;
        if (!batches.empty())
            creates.emplace_back("Command", batches[0]);
    }
    EXPECT_EQ(SqlglotMismatches(creates), "");
}

}  // namespace cattest
