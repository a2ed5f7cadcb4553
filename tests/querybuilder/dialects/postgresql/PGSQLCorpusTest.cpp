// The corpus of PostgreSQL statements (corpus/statements.sql) and the view
// bodies of Debian's postgresql-15, through the dialect kit: every entry is
// read or refused exactly as its reviewed rejections file says and written
// back by the three builders to a text that reads the same; PostgreSQL 15's
// own parser gives our texts the trees it gives the originals, and
// python3-sqlglot and node-sql-parser read them as the originals wherever
// they read those (the reviewed .unread lists say where not).

#include <gtest/gtest.h>

#include <algorithm>

#include "PGSQLTestKit.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"

namespace {

using namespace pgsqltestkit;

TEST(PGSQLCorpus, EveryEntryReadOrRefusedAsReviewed) {
    TvtPGSQLSyntaxProvider provider;
    EXPECT_GE(CheckCorpus(provider, Corpus()).size(), 100u);
}

// Each statement through the query builder component: kept asleep as
// reviewed, or given back meaning what it read.
TEST(PGSQLCorpus, TheComponentGivesBackWhatItReads) {
    TvtPGSQLSyntaxProvider provider;
    CheckCorpusComponent(provider, Corpus());
}

// Each statement, opened with a catalog of its own sources and edited in the
// grid one gesture at a time, still means what it read.
TEST(PGSQLCorpus, TheDesignersEditsKeepWhatTheQueryMeans) {
    TvtPGSQLSyntaxProvider provider;
    CheckCorpusEdits(provider, Corpus());
}

// Seeded sequences of gestures: a gesture refused leaves the text, every text
// written reads (the rows are the live test's).
TEST(PGSQLCorpus, SequencesOfGesturesWriteTextsThatRead) {
    TvtPGSQLSyntaxProvider provider;
    CheckCorpusSequences(provider, Corpus(), nullptr);
}

TEST(PGSQLCorpus, PostgreSQLParsesOurTextsAsTheOriginals) {
    if (!HavePgQuery()) GTEST_SKIP() << "libpg_query is not installed (Debian package libpg-query-dev)";
    TvtPGSQLSyntaxProvider provider;
    CheckSameTrees(CheckCorpus(provider, Corpus()));
}

TEST(PGSQLCorpus, ServerViewsReadOrRefusedAsReviewedWithTheirTrees) {
    const std::vector<TvtNamedText> views = ServerViews();
    if (views.empty()) GTEST_SKIP() << "postgresql-15's view scripts or libpg_query are not installed";
    TvtPGSQLSyntaxProvider provider;
    const std::vector<TvtReadText> texts = CheckServerViews(provider, views);
    EXPECT_GE(texts.size(), 100u);
    CheckSameTrees(texts);
}

// python3-sqlglot (postgres) and node-sql-parser (postgresql) read our text
// into the tree they give for the original wherever they read the original.
TEST(PGSQLCorpus, PeersReadOurTextsAsTheOriginals) {
    TvtPGSQLSyntaxProvider provider;
    const std::vector<TvtReadText> texts = ForPeer(provider, CheckCorpus(provider, Corpus()));
    for (const TvtPeer& peer : {SqlglotPeer("postgres"), NodeSqlParserPeer("postgresql")}) {
        SCOPED_TRACE(peer.Name);
        CheckCorpusPeer(Corpus(), texts, peer);
    }
}

// The same for the view bodies, whose .unread lists name the views.
TEST(PGSQLCorpus, PeersReadOurTextsOfTheServerViews) {
    const std::vector<TvtNamedText> views = ServerViews();
    if (views.empty()) GTEST_SKIP() << "postgresql-15's view scripts or libpg_query are not installed";
    TvtPGSQLSyntaxProvider provider;
    const std::vector<TvtReadText> texts = ForPeer(provider, CheckServerViews(provider, views));
    for (const TvtPeer& peer : {SqlglotPeer("postgres"), NodeSqlParserPeer("postgresql")}) {
        SCOPED_TRACE(peer.Name);
        const std::vector<std::string> names = ReadReviewedList(CorpusDir() + "/server-views." + peer.Name + ".unread");
        std::vector<std::string> unread;
        for (const TvtReadText& t : texts)
            if (std::find(names.begin(), names.end(), t.Name) != names.end()) {
                unread.push_back(t.Original);
                std::replace(unread.back().begin(), unread.back().end(), '\n', ' ');
            }
        CheckPeerReads(peer, texts, unread);
    }
}

}  // namespace
