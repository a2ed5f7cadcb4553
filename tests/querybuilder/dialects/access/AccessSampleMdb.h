#pragma once
// The tests' sample database (tests/fixtures/sample_db.py) copied into a Jet 4
// .mdb by our own Jet writer, and mdbtools' mdb-sql running queries on it.
//
// The .mdb holds the tables customers, orders and order_lines with their
// rows (yes/no has no Null in Jet, so customers.active of the row without
// one is No), and a one-row table the runner reads between queries to mark
// where each result ends.

#include <string>

#include "querybuilder/dialects/DialectKit.h"
#include "support/TestSupport.h"

// Builds sample.db and sample.mdb in `dir`; answers the .mdb's path.
std::string WriteSampleMdb(const testsupport::TempDir& dir);

// mdb-sql over an .mdb, one run for all queries: each row is a line of its
// output (columns separated by '|'); a query it refuses has no result.
class TvtMdbSqlRows : public TvtRowsRunner {
public:
    explicit TvtMdbSqlRows(std::string mdbPath) : path_(std::move(mdbPath)) {}
    std::string Name() const override { return "mdb-sql"; }
    std::string Unavailable() const override;
    std::vector<std::optional<std::vector<std::string>>> Run(const std::vector<std::string>& queries) override;

private:
    std::string path_;
};
