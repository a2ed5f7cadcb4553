/*
 * Copies the sample SQLite database over ODBC into a new .mdb and reads query results back from it
 * through mdb-sql. WriteSampleMdb has to run first, since the runner's marker query reads a table
 * that it writes beside the copied ones. Run then sends all queries to one process and cuts the
 * single output stream into results wherever the marker row appears.
 */
#include "AccessSampleMdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <vector>

#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "platform/jet/JetDatabase.h"
#include "support/SampleDatabase.h"

namespace {

using jet::TJetColumnDef;
using jet::TJetColumnType;

// Written into the marker table and compared with whole output lines, so no row of a tested query
// may print exactly this text.
const char* const kMarker = "-- end of one result --";

struct TableCopy {
    const char* Name;
    std::vector<TJetColumnDef> Columns;  // in the order of the SQLite table's columns
};

// Pairs fields with columns by position, not by name: `select *` has to give them in the order of
// table.Columns, or values land in the wrong column.
void CopyTable(TOdbcConnection& source, jet::TJetDatabase& target, const TableCopy& table) {
    TDbQuery q(&source);
    q.SetSQL(std::string("select * from ") + table.Name);
    q.Open();
    auto rows = target.CreateTable(table.Name, table.Columns);
    for (; !q.Eof(); q.Next()) {
        for (int i = 0; i < static_cast<int>(table.Columns.size()); ++i) {
            const TField& f = q.Fields(i);
            if (f.IsNull()) {
                rows->SetNull(i);
                continue;
            }
            switch (table.Columns[static_cast<size_t>(i)].Type) {
                case TJetColumnType::Long: rows->SetInteger(i, f.AsLargeInt()); break;
                case TJetColumnType::Double: rows->SetFloat(i, f.AsFloat()); break;
                case TJetColumnType::Boolean: rows->SetBoolean(i, f.AsBoolean()); break;
                case TJetColumnType::DateTime: rows->SetDateTime(i, f.AsDateTime()); break;
                // Text and Memo columns both come here.
                default: rows->SetText(i, f.AsString()); break;
            }
        }
        rows->Post();
    }
    rows->Commit();
}

}  // namespace

std::string WriteSampleMdb(const testsupport::TempDir& dir) {
    const testsupport::SampleDatabase sample = testsupport::BuildSampleDatabase(dir);
    TOdbcConnection source;
    source.SetOdbcConnectionString(sample.connectionString);
    source.Open();
    const std::string path = dir.file("sample.mdb");
    auto db = jet::TJetDatabase::Create(path);
    using T = TJetColumnType;
    const TableCopy tables[] = {
        {"customers",
         {{"id", T::Long}, {"name", T::Text, 40}, {"city", T::Text, 50}, {"active", T::Boolean},
          {"created", T::DateTime}, {"credit", T::Double}}},
        {"orders",
         {{"id", T::Long}, {"customer_id", T::Long}, {"ordered", T::DateTime}, {"total", T::Double},
          {"note", T::Memo}}},
        {"order_lines",
         {{"order_id", T::Long}, {"line_no", T::Long}, {"product", T::Text, 30}, {"qty", T::Long},
          {"price", T::Double}}},
    };
    for (const TableCopy& t : tables) CopyTable(source, *db, t);
    auto marker = db->CreateTable("marker", {{"mark", TJetColumnType::Text, 40}});
    marker->SetText(0, kMarker);
    marker->Post();
    marker->Commit();
    // Closed before the path goes out, because a separate process opens the file.
    db->Close();
    return path;
}

// An empty string means the program was found and the queries can run.
std::string TvtMdbSqlRows::Unavailable() const {
    return testsupport::HaveProgram("mdb-sql") ? std::string() : "mdbtools' mdb-sql is not installed";
}

std::vector<std::optional<std::vector<std::string>>> TvtMdbSqlRows::Run(const std::vector<std::string>& queries) {
    // Each query is followed by the marker's. A result prints a blank line
    // for each line of the query, its rows and its count line; a query
    // refused prints no count line (its error goes to stderr).
    std::string input;
    for (const std::string& q : queries) input += q + "\ngo\nSELECT mark FROM marker\ngo\n";
    // -H drops the column headings and -P the drawn table, but the count line stays, and the
    // parsing below depends on it to find where the rows end.
    const testsupport::CommandResult r = testsupport::Run({"mdb-sql", "-H", "-P", "-d", "|", path_}, input);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    static const std::regex count("(No|[0-9]+) Rows? retrieved");
    std::vector<std::optional<std::vector<std::string>>> out;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        const std::string line = r.out.substr(start, end - start);
        start = end + 1;
        if (line != kMarker) {
            lines.push_back(line);
            continue;
        }
        // The lines since the marker before: its own count line first.
        const std::string& query = queries.at(out.size());
        // Index of the first row. A one-line query that comes first starts at 0 + 1 + 0 = 1, after
        // its blank line; a later query with two newlines starts at 1 + 1 + 2 = 4. Skipping the
        // marker's count line also keeps a refused query from taking it as its own.
        const size_t first = (out.empty() ? 0 : 1) + 1 + static_cast<size_t>(std::count(query.begin(), query.end(), '\n'));
        // Stays empty when no count line follows, which means refused. "No Rows retrieved" right
        // at `first` gives a present but empty list instead.
        std::optional<std::vector<std::string>> rows;
        for (size_t i = first; i < lines.size() && !rows; ++i)
            if (std::regex_match(lines[i], count))
                rows.emplace(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(i));
        out.push_back(std::move(rows));
        lines.clear();
    }
    return out;
}
