// The corpus files of T-SQL expressions and conditions (corpus/*.sql): every
// entry is read or refused exactly as its reviewed rejections file says;
// every text read is written by the three builders and read back to the
// same text; and the two peer parsers, python3-sqlglot (read as tsql) and
// node-sql-parser (TransactSQL), read our text into the tree they give for
// the original wherever they read the original at all. Their normalisers
// ignore what only spelling changes: the case and quoting of names and
// function names (ours writes built-ins in their listed case), redundant
// brackets, comments (ours drops them).

#include <gtest/gtest.h>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/dialects/DialectGolden.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "support/SampleDatabase.h"
#include "support/TestSupport.h"

namespace {

const std::string kCorpus = TW_SOURCE_DIR "/tests/querybuilder/dialects/mssql/corpus/";
const std::string kPeers = TW_SOURCE_DIR "/tests/querybuilder/dialects/peers/";

struct CorpusFile {
    const char* Name;
    TvtParseEntry Entry;
};
const CorpusFile kFiles[] = {{"expressions", TvtParseEntry::Expression},
                             {"conditions", TvtParseEntry::Condition},
                             {"statements", TvtParseEntry::SelectStatement}};

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        if (ch == '\n') {
            out += "\\n";
            continue;
        }
        out += ch;
    }
    return out + "\"";
}

// A client's batch separator: GO lines are no part of the statement a
// server parser reads.
std::string WithoutGo(std::string text) {
    for (;;) {
        const size_t nl = text.find_last_of('\n');
        if (nl == std::string::npos) return text;
        std::string last = text.substr(nl + 1);
        while (!last.empty() && last.back() == ' ') last.pop_back();
        if (last != "GO" && last != "go") return text;
        text.erase(nl);
    }
}

// The corpus' accepted entries with our texts, as the peers' input.
std::string PeerCases() {
    TvtMSSQLSyntaxProvider provider;
    std::string json = "[";
    for (const CorpusFile& f : kFiles) {
        const TvtCorpusResult r = CheckCorpus(provider, kCorpus + f.Name + ".sql",
                                              kCorpus + f.Name + ".rejected", f.Entry);
        for (size_t i = 0; i < r.Accepted.size(); ++i)
            json += std::string(json.size() > 1 ? ",\n" : "\n") + "{\"condition\":" +
                    (f.Entry == TvtParseEntry::Condition ? "true" : "false") + ",\"statement\":" +
                    (f.Entry == TvtParseEntry::SelectStatement ? "true" : "false") + ",\"original\":" +
Json(WithoutGo(r.Accepted[i].Text)) + ",\"written\":" + Json(r.Written[i]) + "}";
    }
    return json + "]";
}

// What each peer cannot read of the originals: reviewed, listed in
// peers/<peer>.unread, so a peer upgrade that reads more (or less) shows.
std::string Unread(const std::string& out) {
    std::string unread;
    for (size_t p = out.find("UNREAD "); p != std::string::npos; p = out.find("UNREAD ", p + 1))
        unread += out.substr(p + 7, out.find('\n', p) - p - 7) + "\n";
    return unread;
}

std::string Listed(const std::string& path) {
    std::string text = testsupport::ReadFile(path), out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] != '#') out += line + "\n";
        start = end + 1;
    }
    return out;
}

TEST(MSSQLCorpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtMSSQLSyntaxProvider provider;
    for (const CorpusFile& f : kFiles) {
        SCOPED_TRACE(f.Name);
        const TvtCorpusResult r =
            CheckCorpus(provider, kCorpus + f.Name + ".sql", kCorpus + f.Name + ".rejected", f.Entry);
        EXPECT_GE(r.Accepted.size(), 30u);
    }
}

TEST(MSSQLCorpus, SqlglotReadsOurTextsAsTheOriginals) {
    const char* script = R"(
import json, sys
try:
    import sqlglot
    from sqlglot import exp
except ImportError:
    print('NO PEER'); sys.exit(0)
def norm(node):
    def fix(n):
        if isinstance(n, exp.Paren):
            return n.this
        if isinstance(n, exp.Identifier):
            return exp.Identifier(this=n.this.lower(), quoted=False)
        if isinstance(n, exp.Anonymous):
            n.set('this', n.this.lower())
        if isinstance(n, exp.Join):
            for k in ('side', 'kind'):
                if isinstance(n.args.get(k), str):
                    n.set(k, n.args[k].upper())
        if isinstance(n, exp.Var):
            n.set('this', n.this.upper())
        n.comments = None
        return n
    return repr(node.transform(fix))
def tree(text, condition, statement):
    if statement:
        return norm(sqlglot.parse_one(text, read='tsql'))
    return norm(sqlglot.parse_one(('SELECT 1 WHERE ' if condition else 'SELECT ') + text, read='tsql'))
bad = 0
for c in json.load(open(sys.argv[1])):
    try:
        want = tree(c['original'], c['condition'], c['statement'])
    except Exception:
        print('UNREAD', c['original'].replace('\n', ' ')); continue
    try:
        got = tree(c['written'], c['condition'], c['statement'])
    except Exception as e:
        print('REJECTS OURS', repr(c['written']), e); bad += 1; continue
    if got != want:
        print('DIFF', repr(c['original']), repr(c['written'])); bad += 1
print('bad', bad)
)";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("cases.json"), PeerCases());
    const auto r = testsupport::RunPython(script, {dir.file("cases.json")});
    if (r.out.find("NO PEER") != std::string::npos) GTEST_SKIP() << "python3-sqlglot is not installed";
    EXPECT_NE(r.out.find("bad 0"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Unread(r.out), Listed(kPeers + "sqlglot.unread")) << r.out;
}

TEST(MSSQLCorpus, NodeSqlParserReadsOurTextsAsTheOriginals) {
    if (!testsupport::HaveProgram("node")) GTEST_SKIP() << "node is not installed";
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("cases.json"), PeerCases());
    const auto r = testsupport::Run({"node", kPeers + "nsp_trees.js", dir.file("cases.json")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    if (r.out.find("NO PEER") != std::string::npos)
        GTEST_SKIP() << "node-sql-parser is not installed (scripts/setup.sh installs it)";
    EXPECT_NE(r.out.find("bad 0"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Unread(r.out), Listed(kPeers + "node-sql-parser.unread")) << r.out;
}

// The statements over the sample database that SQLite runs as they are
// (no TOP, INTO, COMPUTE, hints, FOR, OPTION, '=' aliases or derived-table
// column lists): the original, our fast text and our formatted text (its
// line breaks and indentation) return the same rows, as multisets.
TEST(MSSQLCorpus, SqliteReturnsTheSameRowsForOurStatements) {
    const char* script = R"(
import json, sqlite3, sys
from collections import Counter
db = sqlite3.connect(sys.argv[1])
def rows(sql):
    return Counter(map(tuple, db.execute(sql).fetchall()))
ran, bad = [], 0
for c in json.load(open(sys.argv[2])):
    try:
        want = rows(c['original'])
    except sqlite3.Error:
        continue
    ran.append(c['number'])
    for key in ('fast', 'formatted'):
        try:
            got = rows(c[key])
        except sqlite3.Error as e:
            print('REJECTS OURS', c['number'], repr(c[key]), e); bad += 1; continue
        if got != want:
            print('ROWS DIFFER', c['number'], repr(c[key])); bad += 1
print('ran', ' '.join(map(str, ran)))
print('bad', bad)
)";
    TvtMSSQLSyntaxProvider provider;
    const TvtCorpusResult r = CheckCorpus(provider, kCorpus + std::string("statements.sql"),
                                          kCorpus + std::string("statements.rejected"),
                                          TvtParseEntry::SelectStatement);
    TvtGoldenParser p(provider);
    std::string json = "[";
    for (size_t i = 0; i < r.Accepted.size(); ++i) {
        TvtGoldenCase c;
        c.Entry = TvtParseEntry::SelectStatement;
        c.Input = r.Accepted[i].Text;
        auto tree = p.Parse(c).Tree;
        ASSERT_TRUE(tree);
        json += std::string(i ? ",\n" : "\n") + "{\"number\":" + std::to_string(r.Accepted[i].Number) +
                ",\"original\":" + Json(WithoutGo(r.Accepted[i].Text)) + ",\"fast\":" + Json(r.Written[i]) +
                ",\"formatted\":" + Json(p.WriteFormatted(*tree)) + "}";
    }
    json += "]";
    testsupport::TempDir dir;
    const testsupport::SampleDatabase db = testsupport::BuildSampleDatabase(dir);
    testsupport::WriteFile(dir.file("cases.json"), json);
    const auto out = testsupport::RunPython(script, {db.path, dir.file("cases.json")});
    EXPECT_NE(out.out.find("bad 0"), std::string::npos) << out.out << out.err;
    // Reviewed: the entries of the corpus SQLite runs. Of the first 38 (the
    // queries over the sample database) it refuses bracketed union members
    // (21), JOIN ... JOIN ... ON ... ON ... (30) and ALL/ANY/SOME (36-38);
    // the others use T-SQL forms or tables the sample database does not have.
    EXPECT_NE(out.out.find("ran 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 22 23 24 25 26 27 28 29 31 32 33 "
                           "34 35 42 76 78\n"),
              std::string::npos)
        << out.out;
}

}  // namespace
