/*
 * Runs queries in Derby's ij command line tool and keeps their rows by query text, so a query
 * already answered is not run again. Run hands its list to Prime, which starts ij as often as
 * needed, and PrimeInOneRun sends the connection, the fixture and the queries as one script. The
 * output is cut at the prompts, matched to the statements by position and parsed into rows. That
 * matching holds only while each statement yields exactly one prompt.
 */
#include "DB2Derby.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/dialects/db2/DB2Scan.h"
#include "support/TestSupport.h"

namespace {

// Its length, 4, is written out again where the output is cut.
const char* const kPrompt = "ij> ";

std::string Trim(std::string s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool IsDashes(const std::string& line) { return !line.empty() && line.find_first_not_of('-') == std::string::npos; }

}  // namespace

// The fixture needs one whole statement per line without a closing semicolon, as the script adds
// one to each line. Blank lines and lines starting with "--" are skipped.
TvtDerbyRows::TvtDerbyRows(std::string fixtureFile) {
    std::istringstream in(testsupport::ReadFile(fixtureFile));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("--", 0) != 0) fixture_.push_back(line);
}

std::string TvtDerbyRows::Unavailable() const {
    // Static, so the shell is asked once per process.
    static const bool present = testsupport::Run({"sh", "-c", "command -v ij"}).exitCode == 0;
    return present ? std::string() : "ij is not installed (Debian package derby-tools)";
}

// Rebuilds the statement from its tokens, with one space for any gap between them, so "select a\n
// from t;" becomes "select a from t". Tokens that touched stay joined.
std::string TvtDerbyRows::OneLine(const std::string& sql) {
    auto scanner = TvtBaseScanner::Create<DB2Scanner>();
    scanner->ScanText(sql);
    std::string out;
    int end = 0;
    for (int i = 0; i + 1 < scanner->GetTokenCount(); ++i) {
        const TvtToken& t = scanner->GetToken(i);
        // A closing semicolon, the token just before the scanner's last, is dropped because the
        // script appends its own.
        if (t.Kind == db2::dbSemicolon && i + 2 == scanner->GetTokenCount()) break;
        if (i > 0 && t.Pos > end) out += ' ';
        out += t.Text;
        // Token positions count UTF-16 units while Text is UTF-8: "é" is two bytes but one unit,
        // and counting bytes would hide a gap after it.
        end = t.Pos + static_cast<int>(Utf8ToUtf16(t.Text).size());
    }
    return out;
}

// A refusal gives no value; output without a line of dashes gives an empty list. Rows run from
// below the dashes to the first blank line, and the padding of each cell is trimmed, so "1   |ab
// " becomes "1|ab".
TvtDerbyRows::Rows TvtDerbyRows::ParseOutput(const std::string& output) {
    std::istringstream in(output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!lines.empty() && lines.front().rfind("ERROR", 0) == 0) return std::nullopt;
    std::vector<std::string> rows;
    size_t i = 0;
    while (i < lines.size() && !IsDashes(lines[i])) ++i;
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
        std::string row;
        std::istringstream cells(lines[i]);
        bool first = true;
        for (std::string cell; std::getline(cells, cell, '|'); first = false) row += (first ? "" : "|") + Trim(cell);
        rows.push_back(row);
    }
    return rows;
}

void TvtDerbyRows::Prime(const std::vector<std::string>& queries) {
    std::vector<std::string> fresh;
    for (const std::string& q : queries)
        if (!answered_.count(q)) fresh.push_back(q);
    if (fresh.empty() || !Unavailable().empty()) return;
    // A query that fails inside Derby itself (a Java exception) ends the
    // connection, and ij answers every one after it with "No current
    // connection": those go to a fresh ij.
    for (size_t from = 0; from < fresh.size();) {
        const size_t answered = PrimeInOneRun({fresh.begin() + static_cast<std::ptrdiff_t>(from), fresh.end()});
        // Without progress the same queries would be sent forever.
        if (answered == 0) return;
        from += answered;
    }
}

// Returns how many queries from the front of `fresh` are settled, or 0 if ij stopped early. The
// database lives in memory, so every run has to load the fixture again.
size_t TvtDerbyRows::PrimeInOneRun(const std::vector<std::string>& fresh) {
    std::vector<std::string> statements = {"connect 'jdbc:derby:memory:tarnwick;create=true'",
                                           "maximumdisplaywidth 10000"};
    statements.insert(statements.end(), fixture_.begin(), fixture_.end());
    const size_t setup = statements.size();
    for (const std::string& q : fresh) statements.push_back(OneLine(q));
    std::string script;
    for (const std::string& s : statements) script += s + ";\n";
    // Derby's own log would land in the working folder.
    const testsupport::CommandResult r =
        testsupport::Run({"env", "JAVA_ARGS=-Dderby.stream.error.file=/dev/null", "ij"}, script);
    // The output of statement k follows the (k+1)-th prompt.
    std::vector<std::string> outputs;
    for (size_t at = r.out.find(kPrompt); at != std::string::npos;) {
        const size_t from = at + 4;
        at = r.out.find(kPrompt, from);
        outputs.push_back(r.out.substr(from, at == std::string::npos ? std::string::npos : at - from));
    }
    for (size_t k = 0; k < statements.size(); ++k) {
        if (k >= outputs.size()) {
            ADD_FAILURE() << "ij ended (exit " << r.exitCode << ") before the statement " << statements[k] << "\n"
                          << r.err.substr(0, 2000);
            return 0;
        }
        if (k < setup) {
            if (outputs[k].rfind("ERROR", 0) == 0)
                ADD_FAILURE() << "Derby refuses the statement " << statements[k] << ": " << outputs[k];
            continue;
        }
        // If the second of five queries breaks the connection, the third shows this error and 2 is
        // returned, so the next run starts at the third. The first query is exempt, so it is
        // always recorded and the count returned here is at least 1.
        if (k > setup && outputs[k].rfind("ERROR 08003", 0) == 0) return k - setup;
        answered_[fresh[k - setup]] = ParseOutput(outputs[k]);
    }
    return fresh.size();
}

// Gives one result per query in the order asked, repeats included. A refused query and one that
// never got an answer both come back without a value.
std::vector<TvtDerbyRows::Rows> TvtDerbyRows::Run(const std::vector<std::string>& queries) {
    Prime(queries);
    std::vector<Rows> out;
    for (const std::string& q : queries) {
        const auto it = answered_.find(q);
        out.push_back(it == answered_.end() ? std::nullopt : it->second);
    }
    return out;
}
