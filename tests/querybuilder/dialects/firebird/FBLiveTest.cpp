// Firebird 3 embedded (no server process) through the test connection over
// libfbclient decides: over EMPLOYEE and the fixture's tables it runs the
// corpus's statements and our texts of them with the same rows (corpus/
// firebird.ran), the refused entries it prepares are the reviewed gaps, the
// catalog's field queries of both dialects load what isql-fb's SHOW TABLE
// shows, and the object and relation loads give what the recording holds.

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <sstream>

#include "../interbase/FirebirdRows.h"
#include "../interbase/IBCatalogKit.h"
#include "FBCorpus.h"
#include "querybuilder/dialects/DialectKitComponent.h"
#include "platform/db/DbError.h"
#include "platform/db/ScriptedConnection.h"
#include "querybuilder/core/vtQBCatalogSQL.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/RecordedCatalog.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"
#include "support/FirebirdConnection.h"
#include "support/FirebirdEmbedded.h"
#include "support/TestSupport.h"

namespace {

TEST(FBLive, CorpusRowsOnFirebird) {
    TW_NEED_FIREBIRD();
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird2_5);
    TFirebirdRows firebird;
    CheckCorpusRows(kFirebirdCorpus, CheckCorpus(provider, kFirebirdCorpus), firebird);
}

// The query builder component's texts of the corpus's statements, as loaded
// and after an edit, return the rows of the originals.
TEST(FBLive, TheComponentsTextsReturnTheSameRows) {
    TW_NEED_FIREBIRD();
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird2_5);
    TFirebirdRows firebird;
    CheckCorpusComponentRows(kFirebirdCorpus, CheckCorpusComponent(provider, kFirebirdCorpus), firebird);
}

// And the texts the designer's edits write of them.
TEST(FBLive, TheDesignersEditsReturnTheSameRows) {
    TW_NEED_FIREBIRD();
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird2_5);
    TFirebirdRows firebird;
    CheckCorpusEditRows(kFirebirdCorpus, CheckCorpusEdits(provider, kFirebirdCorpus), firebird);
}

// Seeded sequences of gestures, each compared with what the user meant by
// it, their rows on the server.
TEST(FBLive, SequencesOfGesturesGiveTheRowsMeant) {
    TW_NEED_FIREBIRD();
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird2_5);
    TFirebirdRows firebird;
    CheckCorpusSequences(provider, kFirebirdCorpus, &firebird);
}

// The first catalog load asks the server for its version: a provider left
// at its default (2.0) reads SIMILAR TO (2.5) once it has loaded from
// Firebird 3, and keeps the version set when the server does not say it.
TEST(FBLive, TheFirstCatalogLoadSetsTheServersVersion) {
    TW_NEED_FIREBIRD();
    TIBFamilySession<TFirebirdConnection, TvtFirebirdSyntaxProvider> live(firebird::Embedded().Database);
    live.Db.Open();
    EXPECT_EQ(live.Provider.GetServerVersion(), svFirebird2);
    EXPECT_THROW(live.Context.ParseSelectStatement("SELECT a FROM t WHERE a SIMILAR TO 'x'"), EvtSQLError);
    live.Provider.LoadMetadataObjects(live.Context, *live.Container, nullptr, nullptr);
    EXPECT_EQ(live.Provider.GetServerVersion(), svFirebird2_5);
    EXPECT_NO_THROW(live.Context.ParseSelectStatement("SELECT a FROM t WHERE a SIMILAR TO 'x'"));
    // Set by hand afterwards, the version stays: only the first load asks.
    live.Provider.SetServerVersion(svFirebird2);
    live.Provider.LoadMetadataObjects(live.Context, *live.Container, nullptr, nullptr);
    EXPECT_EQ(live.Provider.GetServerVersion(), svFirebird2);
}

// Of the entries the dialect refuses, those Firebird 3 prepares are the
// reviewed gaps; the others Firebird refuses as well.
TEST(FBLive, TheRefusedEntriesFirebirdPreparesAreTheGaps) {
    TW_NEED_FIREBIRD();
    const std::set<int> gaps = {7, 12, 26, 27, 28, 29, 30, 31, 32, 39, 42, 47};
    const std::vector<TvtCorpusEntry> entries = ReadCorpus(kFirebirdCorpus.Dir + "/statements.sql");
    std::set<int> refused;
    for (const std::string& line : ReadReviewedList(kFirebirdCorpus.Dir + "/statements.rejected"))
        refused.insert(std::stoi(line));
    TFirebirdConnection db(firebird::Embedded().Database);
    db.Open();
    std::set<int> prepared;
    for (const TvtCorpusEntry& e : entries) {
        if (!refused.count(e.Number)) continue;
        try {
            db.Prepare(e.Text);
            prepared.insert(e.Number);
        } catch (const EDatabaseError&) {
        }
    }
    EXPECT_EQ(prepared, gaps);
}

// What isql-fb's SHOW TABLE prints of each column: "name type Nullable" or
// "... Not Null", and the primary key's columns.
struct TShownColumn {
    std::string Name, Type;
    bool Nullable;
};
std::vector<TShownColumn> ShownColumns(const std::string& show, std::set<std::string>& key) {
    std::vector<TShownColumn> out;
    std::istringstream in(show);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  Primary key (", 0) == 0) {
            std::string columns = line.substr(15, line.find(')') - 15);
            std::istringstream list(columns);
            for (std::string c; std::getline(list, c, ',');) key.insert(c.substr(c.find_first_not_of(' ')));
            continue;
        }
        if (line.empty() || line[0] == ' ' || line.rfind("CONSTRAINT", 0) == 0) continue;
        const bool nullable = line.find(" Nullable") != std::string::npos;
        const size_t end = line.find(nullable ? " Nullable" : " Not Null");
        if (end == std::string::npos) continue;
        const size_t space = line.find(' ');
        const size_t type = line.find_first_not_of(' ', space);
        out.push_back({line.substr(0, space), line.substr(type, end - type), nullable});
    }
    return out;
}

// The catalog's type names as SHOW TABLE spells them (sizes aside).
std::string ShownType(const TvtMetadataField& f) {
    if (f.Precision > 0) return "NUMERIC(" + std::to_string(f.Precision);
    const struct {
        const char* Catalog;
        const char* Shown;
    } names[] = {{"LONG", "INTEGER"}, {"SHORT", "SMALLINT"}, {"DATE", "DATE"}, {"VARYING", "VARCHAR"},
                 {"TEXT", "CHAR"}};
    for (const auto& n : names)
        if (f.FieldTypeName == n.Catalog)
            return std::string(n.Shown) + (f.FieldTypeName == "VARYING" || f.FieldTypeName == "TEXT"
                                               ? "(" + std::to_string(f.Size) + ")"
                                               : "");
    return f.FieldTypeName;
}

template <class Dialect>
void CheckFieldsAgainstShow(const std::string& table, const std::string& show) {
    SCOPED_TRACE(std::string(Dialect().GetClassName()) + " " + table);
    std::set<std::string> key;
    const std::vector<TShownColumn> shown = ShownColumns(show, key);
    ASSERT_FALSE(shown.empty()) << show;
    TIBFamilySession<TFirebirdConnection, Dialect> s(firebird::Embedded().Database);
    s.Db.Open();
    TvtMetadataTable* t = s.AddTable(table);
    s.Provider.LoadFieldsFromCatalog(s.Context, *t);
    TvtMetadataFieldsList& fields = t->GetFields();
    ASSERT_EQ(fields.GetCount(), static_cast<int>(shown.size()));
    for (int i = 0; i < fields.GetCount(); ++i) {
        const TvtMetadataField& f = *fields.GetField(i);
        SCOPED_TRACE(shown[i].Name);
        EXPECT_EQ(f.GetName().GetUnquotedText(), shown[i].Name);
        EXPECT_EQ(shown[i].Type.rfind(ShownType(f), 0), 0u) << shown[i].Type << " / " << ShownType(f);
        EXPECT_EQ(f.Nullable, shown[i].Nullable);
        EXPECT_EQ(f.PrimaryKey, key.count(shown[i].Name) == 1);
    }
}

TEST(FBLive, FieldQueriesLoadWhatShowTableShows) {
    TW_NEED_FIREBIRD();
    for (const std::string table : {"PEOPLE", "VISITS", "O'Brien"}) {
        const std::string show = firebird::Embedded().Isql("SHOW TABLE \"" + table + "\";\n");
        CheckFieldsAgainstShow<TvtFirebirdSyntaxProvider>(table, show);
        CheckFieldsAgainstShow<TvtIBSyntaxProvider>(table, show);
    }
}

// The objects and relations of the recorded schema, loaded live, are those
// the recording gives.
TEST(FBLive, ObjectsAndRelationsAsRecorded) {
    TW_NEED_FIREBIRD();
    const std::string dir = std::string(TW_FIXTURES_DIR) + "/conversations/";
    const std::string database =
        firebird::Embedded().MakeDatabase("catalog.fdb", testsupport::ReadFile(dir + "firebird_catalog_schema.sql"));
    auto load = [](auto& s) {
        EXPECT_EQ(s.Provider.IsSupportConnectedServer(&s.Metadata), 1);
        s.Provider.LoadMetadataObjects(s.Context, *s.Container, nullptr, nullptr);
        s.Provider.LoadMetadataRelations(s.Context, *s.Container, nullptr, nullptr);
        std::multiset<std::string> out;
        for (int i = 0; i < s.Container->GetCount(); ++i) {
            TvtMetadataObject& o = *s.Container->GetObject(i);
            out.insert(o.GetName().GetText());
            for (int k = 0; k < o.GetRelations().GetCount(); ++k) {
                const TvtMetadataRelation& r = *o.GetRelations().GetRelation(k);
                out.insert(o.GetName().GetText() + " <- " + r.GetChildName().GetText() + " (" +
                           std::to_string(r.KeyFields.Count()) + " columns)");
            }
        }
        return out;
    };
    TIBFamilySession<TScriptedConnection, TvtFirebirdSyntaxProvider> recorded;
    recorded.Db.LoadFile(dir + "qbcatalog_firebird.conv");
    recorded.Db.Open();
    TIBFamilySession<TFirebirdConnection, TvtFirebirdSyntaxProvider> live(database);
    live.Db.Open();
    const std::multiset<std::string> fromRecording = load(recorded);
    EXPECT_GE(fromRecording.size(), 10u);
    EXPECT_EQ(load(live), fromRecording);
}

// Bad input: Firebird 2.5's forms at version 1.0 and an unterminated x'...'
// are syntax errors at their token; a PLAN of another table is the server's
// error; the connection names a missing database file or engine plugin.
TEST(FBLive, BadInputAndAMissingEngine) {
    TvtFirebirdSyntaxProvider provider;
    provider.SetServerVersion(svFirebird1);
    TvtBaseSQLContext context;
    context.SetSyntaxProvider(&provider);
    const struct {
        std::string Text, Token;
        int Column;
    } rows[] = {{"SELECT a FROM t WHERE a SIMILAR TO 'x'", "SIMILAR", 25},
                {"SELECT * FROM (SELECT a FROM t) x", "(", 15},
                {"SELECT x'41 FROM t", "x'41 FROM t", 8}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Text);
        try {
            context.ParseSelectStatement(r.Text);
            ADD_FAILURE() << "accepted";
        } catch (const EvtSQLError& e) {
            EXPECT_EQ(e.TokenText, r.Token);
            EXPECT_EQ(e.Column, r.Column);
        }
    }
    TW_NEED_FIREBIRD();
    provider.SetServerVersion(svFirebird2_5);
    ExpectPlanOfAnotherTableRefused(provider);
    for (const auto& [database, plugin, named] :
         {std::tuple<std::string, std::string, std::string>{firebird::Embedded().Folder + "/none.fdb",
                                                            TFirebirdConnection::DefaultEnginePlugin(), "none.fdb"},
          {firebird::Embedded().Database, "/nowhere/libEngine12.so", "/nowhere/libEngine12.so"}}) {
        TFirebirdConnection db(database, plugin);
        try {
            db.Open();
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
    }
}

}  // namespace
