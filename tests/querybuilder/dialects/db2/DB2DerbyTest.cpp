// Apache Derby decides the forms it runs: one ij for the program, on an
// in-memory database loaded with the corpus fixture. Each corpus statement
// Derby runs is run again in our three texts of it, and in the query builder
// component's, and must return the same rows; each expression gives the same value from SYSIBM.SYSDUMMY1; the
// statements the dialect refuses but Derby runs are the reviewed gaps.
// Derby has no SYSIBM.SYSCOLUMNS and no SYSCAT: the catalog is checked over
// recorded conversations (DB2ProviderTest).

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "DB2Derby.h"
#include "DB2TestKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"
#include "support/TestSupport.h"

namespace {

using namespace db2testkit;

std::string FromDummy(const std::string& expression) { return "SELECT " + expression + " FROM SYSIBM.SYSDUMMY1"; }

// The refused entries of statements.sql, by their number.
std::vector<TvtCorpusEntry> RefusedStatements() {
    std::vector<int> numbers;
    for (const std::string& line : ReadReviewedList(CorpusDir() + "/statements.rejected"))
        numbers.push_back(std::stoi(line));
    std::vector<TvtCorpusEntry> out;
    for (const TvtCorpusEntry& e : ReadCorpus(CorpusDir() + "/statements.sql"))
        if (std::find(numbers.begin(), numbers.end(), e.Number) != numbers.end()) out.push_back(e);
    return out;
}

class DB2Derby : public ::testing::Test {
protected:
    // Every query of the program in one ij.
    static void SetUpTestSuite() {
        derby_ = std::make_unique<TvtDerbyRows>(CorpusDir() + "/fixture.sql");
        texts_ = std::make_unique<std::vector<TvtReadText>>(CheckCorpus(provider_, Corpus()));
        std::vector<std::string> queries;
        for (const TvtReadText& t : *texts_) {
            const bool statement = t.Entry == TvtParseEntry::SelectStatement;
            for (const std::string* text : {&t.Original, &t.Fast, &t.Formatted, &t.Piped})
                queries.push_back(statement ? *text : FromDummy(*text));
        }
        for (const TvtCorpusEntry& e : RefusedStatements()) queries.push_back(e.Text);
        components_ = std::make_unique<std::vector<TvtComponentText>>(CheckComponent(provider_, *texts_));
        for (const TvtComponentText& c : *components_) {
            queries.push_back(c.Loaded);
            queries.push_back(c.Edited);
        }
        // The designer's edits (DB2Corpus checks what they mean).
        edits_ = std::make_unique<std::vector<TvtEditText>>();
        for (const TvtReadText& t : *texts_)
            if (t.Entry == TvtParseEntry::SelectStatement) edits_->push_back(EditText(provider_, t.Name, t.Original));
        for (const TvtEditText& e : *edits_) queries.insert(queries.end(), e.Written.begin(), e.Written.end());
        derby_->Prime(queries);
    }
    static void TearDownTestSuite() {
        derby_.reset();
        texts_.reset();
        components_.reset();
        edits_.reset();
    }
    void SetUp() override {
        if (!derby_->Unavailable().empty()) GTEST_SKIP() << derby_->Unavailable();
    }

    static TvtDB2SyntaxProvider provider_;
    static std::unique_ptr<TvtDerbyRows> derby_;
    static std::unique_ptr<std::vector<TvtReadText>> texts_;
    static std::unique_ptr<std::vector<TvtComponentText>> components_;
    static std::unique_ptr<std::vector<TvtEditText>> edits_;
};

TvtDB2SyntaxProvider DB2Derby::provider_;
std::unique_ptr<TvtDerbyRows> DB2Derby::derby_;
std::unique_ptr<std::vector<TvtReadText>> DB2Derby::texts_;
std::unique_ptr<std::vector<TvtComponentText>> DB2Derby::components_;
std::unique_ptr<std::vector<TvtEditText>> DB2Derby::edits_;

TEST_F(DB2Derby, CorpusStatementsReturnTheSameRowsInOurText) { CheckCorpusRows(Corpus(), *texts_, *derby_); }

// The query builder component's texts of them, as loaded and after an edit.
TEST_F(DB2Derby, TheComponentsTextsReturnTheSameRows) { CheckCorpusComponentRows(Corpus(), *components_, *derby_); }

// And the texts the designer's edits write of them.
TEST_F(DB2Derby, TheDesignersEditsReturnTheSameRows) { CheckCorpusEditRows(Corpus(), *edits_, *derby_); }

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on the server.
TEST_F(DB2Derby, SequencesOfGesturesGiveTheRowsMeant) {
    TvtDB2SyntaxProvider provider;
    CheckCorpusSequences(provider, Corpus(), derby_.get());
}

TEST_F(DB2Derby, ExpressionsGiveTheSameValue) {
    std::vector<TvtRowsCase> cases;
    for (const TvtReadText& t : *texts_)
        if (t.Entry == TvtParseEntry::Expression)
            cases.push_back({t.Name, FromDummy(t.Original), {FromDummy(t.Fast), FromDummy(t.Formatted), FromDummy(t.Piped)}});
    ASSERT_FALSE(cases.empty());
    EXPECT_EQ(CheckSameRows(*derby_, cases).size(), cases.size()) << "Derby refuses an expression of the corpus";
}

// Every statement Derby runs is read by the dialect, or is a gap reviewed in
// derby.gaps.
TEST_F(DB2Derby, StatementsDerbyRunsThatTheDialectRefusesAreReviewedGaps) {
    std::vector<std::string> queries, ran;
    const std::vector<TvtCorpusEntry> refused = RefusedStatements();
    for (const TvtCorpusEntry& e : refused) queries.push_back(e.Text);
    const std::vector<TvtDerbyRows::Rows> rows = derby_->Run(queries);
    for (size_t i = 0; i < refused.size(); ++i)
        if (rows[i]) ran.push_back("statements " + std::to_string(refused[i].Number));
    std::vector<std::string> reviewed;
    for (const std::string& line : ReadReviewedList(CorpusDir() + "/derby.gaps"))
        reviewed.push_back(line.substr(0, line.find("\t#")));
    EXPECT_EQ(ran, reviewed);
}

// A set-up statement Derby refuses fails the run naming it (this costs the
// program a second ij).
TEST_F(DB2Derby, AFixtureStatementDerbyRefusesIsNamed) {
    testsupport::TempDir dir;
    const std::string fixture = dir.file("fixture.sql");
    testsupport::WriteFile(fixture, "-- a typing error\ncreate tabel x (a int)\n");
    TvtDerbyRows broken(fixture);
    EXPECT_NONFATAL_FAILURE(broken.Prime({"values 1"}), "Derby refuses the statement create tabel x (a int)");
}

// ij's output read as rows, and texts put on one line as ij reads them.
TEST(DB2DerbyOutput, RowsAndRefusals) {
    EXPECT_EQ(TvtDerbyRows::ParseOutput("A          |B   \n-----------------\n1          |x;y \nNULL       |    \n\n2 rows selected\n"),
              (std::vector<std::string>{"1|x;y", "NULL|"}));
    EXPECT_EQ(TvtDerbyRows::ParseOutput("A    \n-----\n\n0 rows selected\n"), std::vector<std::string>{});
    EXPECT_FALSE(TvtDerbyRows::ParseOutput("ERROR 42X01: Syntax error\n"));
    EXPECT_EQ(TvtDerbyRows::OneLine("SELECT e.*\nFROM emp e -- all\nWHERE /* c */ a = 'x -- y';"),
              "SELECT e.* FROM emp e WHERE a = 'x -- y'");
}

}  // namespace
