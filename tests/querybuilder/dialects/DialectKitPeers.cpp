// The kit's checks that run other programs: the peer parsers and the
// databases that return rows (DialectKit.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "querybuilder/dialects/DialectKit.h"
#include "platform/sys/Exception.h"
#include "support/TestSupport.h"

namespace {

// Checks the corpus texts against other programs in two ways. On the parsing path CheckCorpusPeer
// reads the reviewed lists and CheckPeerReads hands the peer a JSON file of statement pairs, then
// reads its answer line by line. On the rows path CheckCorpusRows sorts the entries into cases,
// and CheckSameRows lays their queries out in one flat list for a runner. Both paths match answers
// to questions by position, so the order of texts and queries must hold from the request to the
// comparison. A query the database refuses is an empty optional, which is not the same as an
// answer of no rows.
const std::string kPeers = TW_DIALECT_PEERS_DIR;

// A closing newline adds no line, but an empty line inside the text is kept, since it can be a
// row: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Ending each item with a newline keeps a list of one empty text ("\n") apart from an empty list
// (""), and lets a failed EXPECT_EQ show the lists line by line.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The whole statement a peer reads for a text of the entry.
std::string Statement(TvtParseEntry entry, const std::string& text) {
    // A condition gets no FROM: "a > 1" becomes "SELECT 1 WHERE a > 1". Whole statements and
    // identifiers leave the switch and go to the peer as they are.
    switch (entry) {
        case TvtParseEntry::Expression:
        case TvtParseEntry::SelectItem: return "SELECT " + text;
        case TvtParseEntry::Condition: return "SELECT 1 WHERE " + text;
        case TvtParseEntry::FromSource:
        case TvtParseEntry::QualifiedName: return "SELECT * FROM " + text;
        case TvtParseEntry::SelectStatement:
        case TvtParseEntry::Identifier: break;
    }
    return text;
}

// The unread originals are compared with a list that holds one entry a line, so a statement of
// several lines has to be folded into one.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// A reviewed list of entries a peer or a database reads otherwise than the
// dialect, "<file> <entry>\t# why" a line; none where there is no list.
std::vector<std::string> ReadDiffers(const std::string& path) {
    std::vector<std::string> names;
    if (!std::ifstream(path)) return names;
    // A line without a reason has no "\t#"; find then gives npos and substr keeps the whole line.
    for (const std::string& line : ReadReviewedList(path)) names.push_back(line.substr(0, line.find("\t#")));
    return names;
}

// The number after a line's first word, -1 when there is none.
int CaseNumber(const std::string& line, size_t& rest) {
    // For "REJECTS 12 near x" the first blank is at 7, the number is 12 and rest becomes 10, where
    // " near x" begins. A line of one word returns before rest is set, so callers set it to npos
    // first.
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) return -1;
    rest = line.find(' ', blank + 1);
    try {
        // stoi stops at the first character after the digits; it throws when there are no digits
        // or the number is too large for an int, and both count as no number.
        return std::stoi(line.substr(blank + 1));
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

TvtPeer SqlglotPeer(const std::string& dialect) {
    // The first word is the program CheckPeerReads looks for before it runs the peer. The path of
    // the cases file is appended after the last word, so each option needs its value here.
    return {"sqlglot", {testsupport::Python(), kPeers + "/sqlglot_trees.py", "--read", dialect}};
}

TvtPeer SqlglotTokensPeer(const std::string& dialect) {
    TvtPeer peer = SqlglotPeer(dialect);
    // CheckCorpusPeer finds the reviewed lists by the peer's name, so the token check needs a name
    // of its own to have its own lists.
    peer.Name = "sqlglot-tokens";
    peer.Command.push_back("--tokens");
    return peer;
}

TvtPeer NodeSqlParserPeer(const std::string& dialect) {
    return {"node-sql-parser", {"node", kPeers + "/nsp_trees.js", "--database", dialect}};
}

void CheckPeerReads(const TvtPeer& peer, const std::vector<TvtReadText>& texts,
                    const std::vector<std::string>& unread, const std::vector<std::string>& differs) {
    if (!testsupport::HaveProgram(peer.Command[0])) GTEST_SKIP() << peer.Name << ": " << peer.Command[0] << " is not installed";
    std::string json = "[";
    // A text's place in this array is the number the peer answers with. The size exceeds 1 once a
    // case is in, so a comma goes before each case but the first.
    for (const TvtReadText& t : texts)
        json += std::string(json.size() > 1 ? ",\n" : "\n") + "{\"original\":" + testsupport::JsonString(Statement(t.Entry, t.Original)) +
                ",\"written\":" + testsupport::JsonString(Statement(t.Entry, t.Fast)) + "}";
    json += "]";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("cases.json"), json);
    std::vector<std::string> argv = peer.Command;
    argv.push_back(dir.file("cases.json"));
    const testsupport::CommandResult r = testsupport::Run(argv);
    std::vector<std::string> gotUnread, gotDiffers;
    // The last text the peer said it was starting on; it is used to tell where a peer that stopped
    // had got to.
    int at = -1;
    bool done = false;
    auto name = [&](int i) { return i >= 0 && i < static_cast<int>(texts.size()) ? texts[i].Name : "?"; };
    for (const std::string& line : Lines(r.out)) {
        // A peer can start and still report that its parser is missing. That skips the test with
        // the reason after the 8 characters of the prefix.
        if (line.rfind("NO PEER ", 0) == 0) GTEST_SKIP() << peer.Name << ": " << line.substr(8);
        size_t rest = std::string::npos;
        const int i = CaseNumber(line, rest);
        if (line == "DONE") {
            done = true;
        } else if (line.rfind("AT ", 0) == 0) {
            at = i;
        } else if (line.rfind("UNREAD ", 0) == 0) {
            // A number outside the texts leaves the peer's own line in the list, so that the
            // comparison below shows it.
            gotUnread.push_back(OneLine(i >= 0 && i < static_cast<int>(texts.size()) ? texts[i].Original : line));
        } else if ((line.rfind("REJECTS ", 0) == 0 || line.rfind("DIFF ", 0) == 0) &&
                   std::find(differs.begin(), differs.end(), name(i)) != differs.end()) {
            // This branch has to stand before the two that fail: a listed text may be rejected or
            // read into another tree, and is only collected here.
            gotDiffers.push_back(name(i));
        } else if (line.rfind("REJECTS ", 0) == 0) {
            ADD_FAILURE() << peer.Name << " reads the original but not our text of " << name(i) << ": "
                          << (i >= 0 ? texts[i].Fast : line) << (rest != std::string::npos ? line.substr(rest) : "");
        } else if (line.rfind("DIFF ", 0) == 0) {
            ADD_FAILURE() << peer.Name << " reads our text of " << name(i) << " into another tree: "
                          << (i >= 0 ? texts[i].Fast : line);
        }
    }
    // An exit code of 0 is not enough: a script that ended early would leave texts unread without
    // a word, so the DONE line is required too. The lists of a peer that stopped are incomplete
    // and are not compared.
    if (r.exitCode != 0 || !done) {
        ADD_FAILURE() << peer.Name << " stopped (exit code " << r.exitCode << ") "
                      << (at >= 0 ? "reading " + name(at) : std::string("before the first text")) << ":\n"
                      << r.err;
        return;
    }
    EXPECT_EQ(Joined(gotUnread), Joined(unread)) << "the originals " << peer.Name << " cannot read";
    // Listed texts the caller left out are not expected.
    std::vector<std::string> expectDiffer;
    // Walking the texts rather than the list puts the expected names in the order of the cases
    // sent, which is the order a peer answering in turn reports them.
    for (const TvtReadText& t : texts)
        if (std::find(differs.begin(), differs.end(), t.Name) != differs.end()) expectDiffer.push_back(t.Name);
    // This fails in both directions: a listed text that the peer now reads as we do is missing
    // from the left side, so its line has to leave the list.
    EXPECT_EQ(Joined(gotDiffers), Joined(expectDiffer)) << "the texts " << peer.Name << " reads otherwise than we do";
}

void CheckCorpusPeer(const TvtDialectCorpus& corpus, const std::vector<TvtReadText>& texts, const TvtPeer& peer) {
    std::vector<std::string> unread, differs;
    try {
        // The unread list is read directly, while a missing differs list counts as empty. An
        // Exception from either fails the test before the peer is started.
        unread = ReadReviewedList(corpus.ListPath(peer.Name, "unread"));
        differs = ReadDiffers(corpus.ListPath(peer.Name, "differs"));
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();
        return;
    }
    CheckPeerReads(peer, texts, unread, differs);
}

// ---- rows

TvtSqliteRows::TvtSqliteRows(std::string databasePath, std::string setupScript)
    : path_(std::move(databasePath)), setup_(std::move(setupScript)) {}

std::vector<std::optional<std::vector<std::string>>> TvtSqliteRows::Run(const std::vector<std::string>& queries) {
    std::string json = "[";
    for (const std::string& q : queries) json += std::string(json.size() > 1 ? ",\n" : "\n") + testsupport::JsonString(q);
    json += "]";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("queries.json"), json);
    testsupport::WriteFile(dir.file("setup.sql"), setup_);
    // An empty path becomes SQLite's in-memory database, which ends with its connection, so the
    // setup script is passed on each run.
    const testsupport::CommandResult r =
        testsupport::Run({testsupport::Python(), kPeers + "/sqlite_rows.py", path_.empty() ? ":memory:" : path_,
                          dir.file("setup.sql"), dir.file("queries.json")});
    // One slot for each query, in the order given; a slot stays empty unless a ROWS line answers
    // that query.
    std::vector<std::optional<std::vector<std::string>>> out(queries.size());
    const std::vector<std::string> lines = Lines(r.out);
    bool done = false;
    for (size_t k = 0; k < lines.size(); ++k) {
        size_t rest = std::string::npos;
        const int i = CaseNumber(lines[k], rest);
        if (lines[k] == "DONE") done = true;
        if (i < 0 || i >= static_cast<int>(queries.size()) || lines[k].rfind("ROWS ", 0) != 0) continue;
        // "ROWS 3 2" says that query 3 gave two rows, which are the next two lines; without a
        // second number the query ran and gave none.
        const size_t n = rest == std::string::npos ? 0 : std::stoul(lines[k].substr(rest + 1));
        out[i].emplace(lines.begin() + static_cast<long>(k) + 1, lines.begin() + static_cast<long>(k + 1 + n));
        k += n;
    }
    EXPECT_TRUE(r.exitCode == 0 && done) << "python3's sqlite3 stopped:\n" << r.err;
    return out;
}

std::vector<std::string> TvtSqliteRows::ColumnTypes() {
    std::vector<std::string> out;
    // Joining the three parts into one text makes each row print as a tuple of one string. Two
    // characters go in front and three behind: ('t|a|INT',) has 12, and the 7 from position 2 are
    // t|a|INT.
    const auto rows = Run({"SELECT m.name || '|' || p.name || '|' || p.type FROM sqlite_master m, "
                           "pragma_table_info(m.name) p WHERE m.type = 'table'"});
    if (rows.size() != 1 || !rows[0]) return out;
    // Each row is the repr of a one-text tuple: ('t|c|TYPE',).
    for (const std::string& row : *rows[0])
        if (row.size() > 5 && row.compare(0, 2, "('") == 0) out.push_back(row.substr(2, row.size() - 5));
    return out;
}

TvtClientRows::TvtClientRows(std::string name, Client client, int headerLines, std::string unavailable)
    : name_(std::move(name)), client_(std::move(client)), headerLines_(headerLines), unavailable_(std::move(unavailable)) {}

TvtClientRows::TvtClientRows(std::string name, Batch batch, int headerLines, std::string unavailable)
    : name_(std::move(name)), batch_(std::move(batch)), headerLines_(headerLines), unavailable_(std::move(unavailable)) {}

std::vector<std::optional<std::vector<std::string>>> TvtClientRows::Run(const std::vector<std::string>& queries) {
    std::vector<std::optional<std::string>> texts;
    if (batch_) {
        texts = batch_(queries);
        // Answers that do not match the queries in number cannot be assigned to them; the empty
        // result makes CheckSameRows report the mismatch.
        if (texts.size() != queries.size()) return {};
    } else {
        for (const std::string& q : queries) {
            try {
                texts.emplace_back(client_(q));
            } catch (const std::exception&) {
                // An exception from the client means that this one query was refused. The empty
                // entry keeps its place, so later answers still line up with their queries.
                texts.emplace_back();
            }
        }
    }
    std::vector<std::optional<std::vector<std::string>>> out;
    for (const std::optional<std::string>& text : texts) {
        if (!text) {
            out.emplace_back();
            continue;
        }
        std::vector<std::string> rows = Lines(*text);
        // An answer may be shorter than the header: with headerLines_ 2 and one line, that line
        // goes and the query counts as run with no rows.
        rows.erase(rows.begin(), rows.begin() + std::min<long>(headerLines_, static_cast<long>(rows.size())));
        out.emplace_back(std::move(rows));
    }
    return out;
}

std::vector<std::string> CheckSameRows(TvtRowsRunner& runner, const std::vector<TvtRowsCase>& cases) {
    std::vector<std::string> queries;
    for (const TvtRowsCase& c : cases) {
        // Each case takes one place for its original and one for each written text: with three
        // written texts, the second case's original is at 4.
        queries.push_back(c.Original);
        queries.insert(queries.end(), c.Written.begin(), c.Written.end());
    }
    const auto results = runner.Run(queries);
    std::vector<std::string> ran;
    if (results.size() != queries.size()) {
        ADD_FAILURE() << runner.Name() << " answered " << results.size() << " of " << queries.size() << " queries";
        return ran;
    }
    size_t k = 0;
    for (const TvtRowsCase& c : cases) {
        std::optional<std::vector<std::string>> want = results[k++];
        const size_t first = k;
        // Moved past the written texts before the original is looked at; otherwise a refused
        // original would shift the results of the cases after it.
        k += c.Written.size();
        // Without the original's rows there is nothing to compare with. The name stays out of the
        // returned list, where the caller's reviewed list shows the change.
        if (!want) continue;
        ran.push_back(c.Name);
        // Rows without a promised order are compared as sorted texts; duplicates stay, so their
        // number still counts.
        if (!c.Ordered) std::sort(want->begin(), want->end());
        for (size_t w = 0; w < c.Written.size(); ++w) {
            std::optional<std::vector<std::string>> got = results[first + w];
            if (!got) {
                ADD_FAILURE() << runner.Name() << " runs the original of " << c.Name << " but refuses our text: "
                              << c.Written[w];
                continue;
            }
            if (!c.Ordered) std::sort(got->begin(), got->end());
            EXPECT_EQ(Joined(*got), Joined(*want))
                << runner.Name() << " returns other rows for our text of " << c.Name << ": " << c.Written[w];
        }
    }
    return ran;
}

void CheckCorpusRows(const TvtDialectCorpus& corpus, const std::vector<TvtReadText>& texts, TvtRowsRunner& runner) {
    if (!runner.Unavailable().empty()) GTEST_SKIP() << runner.Name() << ": " << runner.Unavailable();
    std::vector<std::string> reviewed, differs;
    try {
        reviewed = ReadReviewedList(corpus.ListPath(runner.Name(), "ran"));
        differs = ReadDiffers(corpus.ListPath(runner.Name(), "differs"));
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();
        return;
    }
    std::vector<TvtRowsCase> cases, differing;
    for (const TvtReadText& t : texts) {
        // A database can run whole statements only, so the entries that are expressions,
        // conditions or names are left out.
        if (t.Entry != TvtParseEntry::SelectStatement) continue;
        const bool listed = std::find(differs.begin(), differs.end(), t.Name) != differs.end();
        (listed ? differing : cases).push_back({t.Name, t.Original, {t.Fast, t.Formatted, t.Piped}});
    }
    // The names must match in order as well, so the list follows the order of the texts. Entries
    // listed as differing are not among these cases and must not stand in the ran list.
    EXPECT_EQ(Joined(CheckSameRows(runner, cases)), Joined(reviewed))
        << "the corpus entries " << runner.Name() << " runs (" << corpus.ListPath(runner.Name(), "ran") << ")";
    // Each listed case still means something else there: the original runs,
    // and our text is refused or returns other rows.
    std::vector<std::string> stillDiffer;
    for (const TvtRowsCase& c : differing) {
        const auto results = runner.Run({c.Original, c.Written.front()});
        // An entry drops out when its original no longer runs or both texts return equal rows. The
        // comparison below then fails until its line is taken from the list.
        if (results.size() == 2 && results[0] && (!results[1] || results[1] != results[0])) stillDiffer.push_back(c.Name);
    }
    // The whole list is expected here, so unlike in CheckPeerReads a listed entry that the caller
    // left out of the texts fails too.
    EXPECT_EQ(Joined(stillDiffer), Joined(differs))
        << "the corpus entries " << runner.Name() << " reads otherwise (" << corpus.ListPath(runner.Name(), "differs")
        << ")";
}
