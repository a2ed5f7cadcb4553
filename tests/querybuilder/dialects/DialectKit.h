#pragma once
// The kit every SQL dialect's tests use: golden tables, corpus files read or
// refused as reviewed, round trips through the three SQL builders, two peer
// parsers, the rows a real database returns, and fuzzing. Every check takes
// the dialect's provider, so a dialect's test program is a few calls.
//
// How to add a dialect's tests (the folder mssql beside this header is the
// full example, testselect the smallest):
//
//   1. A folder tests/querybuilder/dialects/<dialect> with a CMakeLists.txt:
//      tw_add_gtest(qb<dialect>_tests SOURCES ... LIBS tw_qbdialectkit
//      tw_qbdialects tw_qb<dialect> tw_qbtestsupport tw_qbcore
//      FUZZ "<Dialect>Fuzz.*"), and an add_subdirectory in the CMakeLists.txt
//      beside this header.
//   2. Scanner tables (ScanTokens: the tokens of a text) and golden tables
//      (CheckGoldenTable): per grammar rule the texts read, with the tree
//      outline and the text written, and the texts refused, with the token
//      where no reading goes on.
//   3. A corpus folder (TvtDialectCorpus): <file>.sql files of texts kept as
//      data, each with its reviewed <file>.rejected; CheckCorpus reads them
//      and answers what it read and wrote, for the next three checks.
//   4. Peers (CheckCorpusPeer): python3-sqlglot and node-sql-parser under the
//      dialect's name in each (SqlglotPeer("tsql"), NodeSqlParserPeer(
//      "transactsql")), with the reviewed <peer>.unread list in the corpus
//      folder of the originals the peer cannot read.
//   5. Rows (CheckCorpusRows): a database runs the corpus's statements and our
//      texts of them: python3's sqlite3 (TvtSqliteRows) or a live server's
//      own client (TvtClientRows over liveservers::Server::Client), with the
//      reviewed <runner>.ran list of what it ran.
//   6. Fuzz (FuzzDialect) with the dialect's own words, as a FUZZ case.
//   7. The dialect's rows in DialectFactoryTest.cpp beside this header (the
//      server kinds it serves), and its registration in RegisterAllDialects.
//
// Failures are reported through GoogleTest, naming the text or the corpus
// entry. A peer or a database client that is not installed skips the test
// with the reason; call those checks last in a test.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "querybuilder/core/vtParser.h"

class TvtBaseSyntaxProvider;
class TvtBaseSQLContext;
class TvtMeaningCensus;
class TastNode;
class TastNodeBase;

// ---- scanners

// A token as a scanner's table writes it: its kind and its text.
struct TvtScannedToken {
    int Kind;
    std::string Text;
};
// The tokens the provider's scanner makes of the text, the end token last;
// with comments off, comment marks are tokens too.
std::vector<TvtScannedToken> ScanTokens(TvtBaseSyntaxProvider& provider, const std::string& text,
                                        bool comments = true);
// "kind:text " for each token: token lists compared in one line.
std::string ShowTokens(const std::vector<TvtScannedToken>& tokens);

// ---- golden tables

// A row names the entry, the grammar flags and dialect version, the input,
// and either what the parse gives (the tree's outline and the text the fast
// builder writes) or where it is refused (the first token no reading could
// take, with its line and column).
struct TvtGoldenCase {
    std::string Input;
    std::string Text;   // the fast builder's text; for a rejection the offending token's text
    std::string Shape;  // empty: not checked
    TvtParseEntry Entry = TvtParseEntry::Expression;
    bool Rejected = false;
    int Line = 0;  // of the rejected token (0: not checked)
    int Col = 0;
    int Version = -1;      // -1: the provider's
    bool Strict = true;    // the condition entry's flags
    uint8_t Logical = 0;
    bool Census = true;    // the written text keeps the input's meaning census
};

// Rows as the golden tables write them: a text refused at the token `at`
// (and column `col` when given), a text read with the fast builder's text
// and the outline (empty: not checked), and a row at another version.
inline TvtGoldenCase Reject(const std::string& input, const std::string& at, TvtParseEntry entry, int col = 0) {
    TvtGoldenCase c;
    c.Input = input;
    c.Text = at;
    c.Entry = entry;
    c.Rejected = true;
    c.Col = col;
    return c;
}

inline TvtGoldenCase Accept(const std::string& input, const std::string& text, const std::string& shape,
                            TvtParseEntry entry) {
    TvtGoldenCase c;
    c.Input = input;
    c.Text = text;
    c.Shape = shape;
    c.Entry = entry;
    return c;
}

inline TvtGoldenCase WithVersion(TvtGoldenCase c, int version) {
    c.Version = version;
    return c;
}

// A row whose written text leaves out or moves, by the dialect's own rule,
// what the meaning census counts (the current database's name before a
// catalog's aggregate, a clause written in its fixed place): the row's text
// says what is written, the census is not asked.
inline TvtGoldenCase OutsideCensus(TvtGoldenCase c) {
    c.Census = false;
    return c;
}

// The outline of a tree: node classes without their common prefixes ("TSQL",
// "Tast", "TSQLExpression", and a dialect's capitals such as "TMSSQL"),
// tokens as their text ("!" after a quoted name), spaces as "_" and their
// kind, children in brackets; extenders appear only when they hold something.
std::string TreeShape(const TastNodeBase& node);
// The outline without what only spelling changes: the builders write names
// in their listed case and unquoted where no quotes are needed.
std::string SpellingFreeShape(const TastNodeBase& node);

struct TvtGoldenResult {
    std::unique_ptr<TastNode> Tree;
    TvtHeldToken ErrorToken;
};

// One parse with replay checking on, in a context of its own over the
// provider (a context the caller sets up, with a catalog, when given).
class TvtGoldenParser {
public:
    explicit TvtGoldenParser(TvtBaseSyntaxProvider& provider, TvtBaseSQLContext* context = nullptr);
    ~TvtGoldenParser();
    TvtGoldenResult Parse(const TvtGoldenCase& c);
    // The fast builder's one-line text, the formatted builder's text (line
    // ends as "\n") and the piped builder's text with the given margin.
    std::string WriteFast(const TastNode& node);
    std::string WriteFormatted(const TastNode& node);
    std::string WritePiped(const TastNode& node, int margin);
    // What the written text lost of the original's meaning (MeaningCensus.h),
    // or empty.
    std::string Census(const std::string& original, const std::string& written);

private:
    TvtBaseSyntaxProvider& provider_;
    std::unique_ptr<TvtBaseSQLContext> ownContext_;
    TvtBaseSQLContext* context_;
    std::unique_ptr<TvtMeaningCensus> census_;
};

// Checks every row, and that each text written (fast, formatted, and piped
// at margin 40) reads again to the same text and the same outline (names
// compared without their case and quotes) and keeps the meaning census of
// the input. A context given is the one the rows are parsed in (a catalog
// bound to it decides custom aggregates).
void CheckGoldenTable(TvtBaseSyntaxProvider& provider, const std::vector<TvtGoldenCase>& cases,
                      TvtBaseSQLContext* context = nullptr);

// ---- texts the dialect read, and what it wrote

struct TvtReadText {
    std::string Name;  // "<file> <entry>" for a corpus entry; else the text
    TvtParseEntry Entry = TvtParseEntry::SelectStatement;
    std::string Original;  // as read (a corpus's batch separators left out)
    std::string Fast, Formatted, Piped;  // piped at margin 40
};

// Reads each text through the entry and writes it back; a text refused, or
// one whose written forms do not read back to the same or lose the meaning
// census of the text, fails the test.
std::vector<TvtReadText> ReadTexts(TvtBaseSyntaxProvider& provider, TvtParseEntry entry,
                                   const std::vector<std::string>& texts);

// ---- texts kept outside the tests

// A text the tests read where it is installed (a view body of a server's
// script), never copied into the tests: its name and text.
struct TvtNamedText {
    std::string Name;
    std::string Text;
};
// Each text is read through the entry or refused as the reviewed list says
// (lines "<name>\t<line>:<column>\t<token>", "#" starting the reason), and
// each read one is written back to a text that reads the same. Answers the
// texts read, under their names.
std::vector<TvtReadText> CheckNamedTexts(TvtBaseSyntaxProvider& provider, const std::vector<TvtNamedText>& texts,
                                         const std::string& rejectedList,
                                         TvtParseEntry entry = TvtParseEntry::SelectStatement);

// ---- corpus files

// A corpus is SQL texts kept as data: <Dir>/<file>.sql starts with comment
// lines ("-- ") naming the texts' source and licence; then one entry per
// block of non-blank lines (an entry may span lines), blocks separated by
// blank lines. Beside it the reviewed <file>.rejected lists each entry the
// dialect refuses, one per line: "<entry>\t<line>:<column>\t<token>", where
// entries count from 1 and "#" starts a comment (the reason). Numbers and
// texts are compared exactly, so a change in what the dialect reads shows.
// Where there is one, the reviewed <file>.census lists the entries whose
// written text, by the dialect's own rule, moves what the meaning census
// counts ("<entry>\t# why"): each must still differ, every other entry keep
// its census.
struct TvtCorpusFile {
    std::string Name;  // without ".sql"
    TvtParseEntry Entry = TvtParseEntry::SelectStatement;
};

struct TvtDialectCorpus {
    std::string Dir;
    std::vector<TvtCorpusFile> Files;
    // Lines "GO" end a batch for the dialect's clients: they are left out of
    // the originals that peers and databases read.
    bool BatchSeparators = false;
    // Empty for the corpus's own dialect. Another dialect that reads the
    // corpus names itself here and keeps reviewed lists of its own beside the
    // files: <file>.<Reader>.rejected, <peer>.<Reader>.unread and
    // <runner>.<Reader>.ran.
    std::string Reader{};
    // The path of a reviewed list: "<Dir>/<name>[.<Reader>].<ext>".
    std::string ListPath(const std::string& name, const std::string& ext) const {
        return Dir + "/" + name + (Reader.empty() ? "" : "." + Reader) + "." + ext;
    }
};

struct TvtCorpusEntry {
    int Number = 0;
    std::string Text;
};
std::vector<TvtCorpusEntry> ReadCorpus(const std::string& path);

// Every entry of every file is read or refused as reviewed, and each entry
// read is written by the three builders and read back to the same text and
// outline, keeping the entry's meaning census. Answers the entries read, in
// file and entry order.
std::vector<TvtReadText> CheckCorpus(TvtBaseSyntaxProvider& provider, const TvtDialectCorpus& corpus);

// The lines of a reviewed list that are no comment ("#" first) and not blank.
std::vector<std::string> ReadReviewedList(const std::string& path);

// ---- peer parsers

// A peer is a program that reads a JSON array of {"original", "written"}
// (whole statements) from the file named by its last argument and prints,
// for case i (from 0): "AT i" before it starts, "UNREAD i" when it cannot
// read the original, "REJECTS i <why>" when it reads the original but not
// ours, "DIFF i" when the two trees differ after its normaliser (which
// ignores the case and quoting of names, redundant brackets and comments),
// and "DONE" last; "NO PEER <why>" alone when its parser is not installed.
struct TvtPeer {
    std::string Name;  // the reviewed lists' name: "<Name>.unread"
    std::vector<std::string> Command;
};
// python3-sqlglot reading as `dialect` ("tsql", "sqlite", "mysql", ...).
TvtPeer SqlglotPeer(const std::string& dialect);
// python3-sqlglot's tokenizer for `dialect` ("sqlglot-tokens"): our text has
// the original's tokens but for spelling, also where its parser refuses the
// original (sqlglot_trees.py --tokens says what spelling may differ).
TvtPeer SqlglotTokensPeer(const std::string& dialect);
// node-sql-parser (pinned in peers/package-lock.json) with the database
// option `dialect` ("transactsql", "sqlite", "mysql", ...).
TvtPeer NodeSqlParserPeer(const std::string& dialect);

// The peer reads our text of each text into the tree it gives for the
// original, wherever it reads the original; `unread` lists (in order, line
// ends as blanks) the originals it is known not to read, `differs` the names
// of the texts it is known to read otherwise than the dialect does (a
// dialect that reads another's corpus by its own rules: every one listed
// and among the texts must still read otherwise). A missing peer skips the
// test; a peer that stops fails naming the text it was reading.
// Expressions are given to the peer after "SELECT ", conditions after
// "SELECT 1 WHERE ", select items after "SELECT ", FROM sources and names
// after "SELECT * FROM ".
void CheckPeerReads(const TvtPeer& peer, const std::vector<TvtReadText>& texts,
                    const std::vector<std::string>& unread, const std::vector<std::string>& differs = {});
// The same over a corpus's texts, against its <peer>.unread and, where there
// is one, its <peer>.differs ("<file> <entry>" a line, "\t# why" after it;
// ListPath).
void CheckCorpusPeer(const TvtDialectCorpus& corpus, const std::vector<TvtReadText>& texts, const TvtPeer& peer);

// ---- rows of a real database

// Runs queries on a database: each query's rows, each row as one text
// (the runner's own canonical form), or none when the database refuses it.
class TvtRowsRunner {
public:
    virtual ~TvtRowsRunner() = default;
    // The reviewed lists' name: "<Name>.ran".
    virtual std::string Name() const = 0;
    // Empty when the database can be used; else why not (the test skips).
    virtual std::string Unavailable() const { return std::string(); }
    virtual std::vector<std::optional<std::vector<std::string>>> Run(const std::vector<std::string>& queries) = 0;
    // The columns of the database's tables with their declared types,
    // "table|column|type" a line; none where the runner cannot tell.
    virtual std::vector<std::string> ColumnTypes() { return {}; }
};

// python3's sqlite3 over a database file (empty: a new database in memory);
// each Run is one run of the interpreter, the set-up script first (so give
// one for a database in memory).
class TvtSqliteRows : public TvtRowsRunner {
public:
    explicit TvtSqliteRows(std::string databasePath, std::string setupScript = std::string());
    std::string Name() const override { return "sqlite"; }
    std::vector<std::optional<std::vector<std::string>>> Run(const std::vector<std::string>& queries) override;
    std::vector<std::string> ColumnTypes() override;

private:
    std::string path_, setup_;
};

// A database's own client, one call per query (liveservers::Server::Client
// answers psql's CSV or mariadb's tab-separated output): the rows are the
// output's lines after `headerLines`; an exception is a refusal.
class TvtClientRows : public TvtRowsRunner {
public:
    using Client = std::function<std::string(const std::string& sql)>;
    // Many queries at once: the output of each, or nothing where it failed.
    using Batch = std::function<std::vector<std::optional<std::string>>(const std::vector<std::string>& sqls)>;
    TvtClientRows(std::string name, Client client, int headerLines, std::string unavailable = std::string());
    TvtClientRows(std::string name, Batch batch, int headerLines, std::string unavailable = std::string());
    std::string Name() const override { return name_; }
    std::string Unavailable() const override { return unavailable_; }
    std::vector<std::optional<std::vector<std::string>>> Run(const std::vector<std::string>& queries) override;

private:
    std::string name_;
    Client client_;
    Batch batch_;
    int headerLines_;
    std::string unavailable_;
};

struct TvtRowsCase {
    std::string Name;
    std::string Original;
    std::vector<std::string> Written;
    // The rows compared in the order the database gives them (the texts
    // sort them), not as multisets.
    bool Ordered = false;
};

// Wherever the database runs a case's original, each written text must run
// and return the same rows, compared as multisets (in order when Ordered). Answers the names of the
// cases whose original ran (for the caller's reviewed list).
std::vector<std::string> CheckSameRows(TvtRowsRunner& runner, const std::vector<TvtRowsCase>& cases);
// The corpus's statements (their original, fast and formatted texts), the
// cases run being those of its <runner>.ran; those its <runner>.differs
// lists (where there is one, as for peers) must still mean something else
// there: the original runs, our text is refused or returns other rows.
// Skips when the runner says it is unavailable.
void CheckCorpusRows(const TvtDialectCorpus& corpus, const std::vector<TvtReadText>& texts, TvtRowsRunner& runner);

// The text n times over.
std::string RepeatText(int n, const std::string& text);

// Whether the dialect reads the text as a statement.
bool ReadsStatement(TvtBaseSyntaxProvider& provider, const std::string& text);
// A text as the dialects spell it alike: upper case (ASCII's, in every
// locale), no quotes around names, single spaces.
std::string SpelledAlike(const std::string& text);

// ---- fuzz

// Random bytes and random runs of the words given and of words most dialects
// share go through every entry: each text is read (and written back to a
// text that reads the same and keeps its meaning census) or refused with a
// syntax error at a position in the text; deep nesting ends in a refusal.
// The same texts every run.
void FuzzDialect(TvtBaseSyntaxProvider& provider, const std::vector<std::string>& words, int texts = 4000);

// How many of `texts` random texts a fuzz case goes through: a third under
// the address sanitizer, where each costs some thirty times as much and the
// run looks for bad memory use on the paths the first texts already take.
int FuzzTexts(int texts);

// A text the statement entry must refuse with a syntax error at the token
// `Token`, on line 1 at column `Col` (0: only that the error has a position).
struct TvtBadInput {
    std::string Text, Token;
    int Col = 0;
};
// Each text is refused with a syntax error (never another exception) where
// its row says.
void CheckBadInput(TvtBaseSyntaxProvider& provider, const std::vector<TvtBadInput>& cases);

// The way points one parse of the text allocates (`strict`: the condition
// entry's FullExpressions): each live path holds its own, so a reading kept
// alive that can never win shows as growth faster than the text. A text
// refused fails the test.
size_t ParseWayPoints(TvtBaseSyntaxProvider& provider, TvtParseEntry entry, const std::string& text,
                      bool strict = true);
