#pragma once
// Apache Derby, the DB2-family engine that runs here, as the rows runner of
// the dialect kit: ij (Debian's derby-tools) on an in-memory database loaded
// with the corpus fixture. Derby is JDBC-only, so the rows come from ij's
// text output. Prime runs every query a test program needs in one ij; the
// kit's checks then take their rows from what it answered, and a query not
// primed costs one more ij.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "querybuilder/dialects/DialectKit.h"

class TvtDerbyRows : public TvtRowsRunner {
public:
    using Rows = std::optional<std::vector<std::string>>;

    // Each statement of the fixture on a line of its own; "--" lines are
    // comments.
    explicit TvtDerbyRows(std::string fixtureFile);
    std::string Name() const override { return "derby"; }
    std::string Unavailable() const override;
    // The queries' rows (each row its cells trimmed, joined by '|'), none for
    // a query Derby refuses. A fixture statement Derby refuses, or an ij run
    // that ends early, fails the test naming the statement.
    std::vector<Rows> Run(const std::vector<std::string>& queries) override;
    void Prime(const std::vector<std::string>& queries);

    // A text on one line, as ij reads one statement: comments and line ends
    // between tokens become one blank, a ';' at the end is left out.
    static std::string OneLine(const std::string& sql);
    // One statement's output from ij: its rows, or none for an error.
    static Rows ParseOutput(const std::string& output);

private:
    // One ij over a fresh database: the queries answered, from the first,
    // up to one that finds the connection gone (0 when ij failed).
    size_t PrimeInOneRun(const std::vector<std::string>& fresh);

    std::vector<std::string> fixture_;
    std::map<std::string, Rows> answered_;
};
