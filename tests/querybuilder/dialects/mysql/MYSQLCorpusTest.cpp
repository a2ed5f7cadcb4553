// The corpus files of MySQL expressions, conditions and statements
// (corpus/*.sql) and the view bodies of the sys schema that Debian's
// mariadb-server-core installs, through the dialect kit: every entry is read
// or refused exactly as its reviewed rejections file says and written back by
// the three builders to a text that reads the same; node-sql-parser and
// python3-sqlglot, both reading MySQL, read our text into the tree they give
// for the original wherever they read the original (the reviewed .unread
// lists say where not). MariaDB's verdicts are MYSQLLiveTest's.

#include "MYSQLTestKit.h"

#include <gtest/gtest.h>

#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"

namespace {

using namespace mysqltestkit;

TEST(MYSQLCorpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtMYSQLSyntaxProvider provider;
    EXPECT_GE(CheckCorpus(provider, Corpus()).size(), 250u);
}

// Each statement through the query builder component: kept asleep as
// reviewed, or given back meaning what it read.
TEST(MYSQLCorpus, TheComponentGivesBackWhatItReads) {
    TvtMYSQLSyntaxProvider provider;
    CheckCorpusComponent(provider, Corpus());
}

// Each statement, opened with a catalog of its own sources and edited in the
// grid one gesture at a time, still means what it read.
TEST(MYSQLCorpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    TvtMYSQLSyntaxProvider provider;
    CheckCorpusEdits(provider, Corpus());
}

// Seeded sequences of gestures: a gesture refused leaves the text, every text
// written reads (the rows are the live test's).
TEST(MYSQLCorpus, SequencesOfGesturesWriteTextsThatRead) {
    TvtMYSQLSyntaxProvider provider;
    CheckCorpusSequences(provider, Corpus(), nullptr);
}

TEST(MYSQLCorpus, NodeSqlParserReadsOurTextsAsTheOriginals) {
    TvtMYSQLSyntaxProvider provider;
    const TvtPeer peer = NodeSqlParserPeer("mysql");
    CheckCorpusPeer(Corpus(), ForPeer(provider, CheckCorpus(provider, Corpus()), CorpusDir() + "/" + peer.Name + ".differs"),
                    peer);
}

// LIMIT m, n is left to MariaDB and node-sql-parser: sqlglot 10.6.3 reads it
// as LIMIT n OFFSET m with the numbers swapped.
TEST(MYSQLCorpus, SqlglotReadsOurTextsAsTheOriginals) {
    TvtMYSQLSyntaxProvider provider;
    const TvtPeer peer = SqlglotPeer("mysql");
    std::vector<TvtReadText> texts;
    for (TvtReadText& t : CheckCorpus(provider, Corpus()))
        if (!HasCommaLimit(t.Original)) texts.push_back(std::move(t));
    CheckCorpusPeer(Corpus(), ForPeer(provider, texts, CorpusDir() + "/" + peer.Name + ".differs"), peer);
}

// The view bodies of the sys schema: read or refused as sys-schema.rejected
// says, each read one written back to a text that reads the same.
TEST(MYSQLCorpus, SysSchemaViewsReadOrRefusedAsReviewed) {
    const std::vector<TvtSysView> views = SysSchemaViews();
    if (views.empty()) GTEST_SKIP() << kSysSchemaScript << " is not installed (Debian package mariadb-server-core)";
    TvtMYSQLSyntaxProvider provider;
    EXPECT_GE(CheckSysSchemaViews(provider, views).size(), 80u);
}

TEST(MYSQLCorpus, PeersReadOurTextsOfTheSysSchemaViews) {
    const std::vector<TvtSysView> views = SysSchemaViews();
    if (views.empty()) GTEST_SKIP() << kSysSchemaScript << " is not installed (Debian package mariadb-server-core)";
    TvtMYSQLSyntaxProvider provider;
    const std::vector<TvtReadText> texts = CheckSysSchemaViews(provider, views);
    for (const TvtPeer& peer : {NodeSqlParserPeer("mysql"), SqlglotPeer("mysql")}) {
        SCOPED_TRACE(peer.Name);
        const std::string list = CorpusDir() + "/sys-schema." + peer.Name;
        CheckPeerReads(peer, ForPeer(provider, texts, list + ".differs"), ReadReviewedList(list + ".unread"));
    }
}

}  // namespace
