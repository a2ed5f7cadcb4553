// The catalog's loads on the program's own connection: FreeTDS against the
// stand-in (testkit/tds) answering the 2008 R2 recordings, beside the same
// loads through the scripted connection. Both must give the same model and
// the same scripts: the connect sequence with its version and properties,
// tables and views with their sub-objects, procedures, principals and
// partitions.

#include "CatalogTestSupport.h"

#include "catalog/MSSQLObjects.h"
#include "support/WireServer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cattest;

namespace {

struct TLoad {
    const char* Name;
    std::vector<std::string> Files;  // after sql2008r2.conv
    std::function<std::string(TMSDatabase&)> Read;
};

// Each item's create script, in collection order.
template <class Collection>
std::string Scripts(Collection& items) {
    items.Refresh();
    std::string out;
    for (int i = 0; i < items.Count(); ++i)
        out += "-- " + items.Items(i)->Name() + "\r\n" + items.Items(i)->GetCreateSQL() + "\r\n";
    return out;
}

const TLoad kLoads[] = {
    {"connect", {},
     [](TMSDatabase& db) {
         std::string out = db.GetServerVersionText() + " " + std::to_string(db.GetServerVersion()) + "\n";
         std::vector<TMSDatabaseInfo> databases;
         db.GetDatabaseList(databases);
         for (const TMSDatabaseInfo& d : databases)
             out += d.Name + " " + std::to_string(d.CmptLevel) + "\n";
         return out;
     }},
    {"tables and views", {"ddl2008r2.conv"},
     [](TMSDatabase& db) { return Scripts(db.MSTables()) + Scripts(db.Views()); }},
    {"procedures", {"proc2008r2.conv"}, [](TMSDatabase& db) { return Scripts(db.Procedures()); }},
    {"principals", {"principals2008r2.conv"}, [](TMSDatabase& db) { return Scripts(db.Users()); }},
    {"partitions", {"partitions2008r2.conv"},
     [](TMSDatabase& db) { return Scripts(db.PartitionFuncs()) + Scripts(db.PartitionSchemes()); }},
};

TEST(CatalogOverTheWire, The2008R2LoadsGiveWhatTheRecordedConnectionGives) {
    ProviderScope providers(false, true);
    for (const TLoad& load : kLoads) {
        SCOPED_TRACE(load.Name);
        std::vector<std::string> files = {"sql2008r2.conv"};
        files.insert(files.end(), load.Files.begin(), load.Files.end());

        Server recorded = MakeServer(files);
        ASSERT_TRUE(recorded.Database->Connect());
        const std::string expected = load.Read(*recorded.Database);
        ASSERT_FALSE(expected.empty());

        tds::TStandInConfig config;
        for (const std::string& f : files)
            config.Conversations.push_back(FixturePath(f));
        config.Databases["Sales"] = "";
        tds::TStandIn server(config);
        TMSDatabase wire;
        wire.SetHost(server.Address());
        wire.SetWinAuth(false);
        wire.SetLogin(config.Login);
        wire.SetPassword(config.Password);
        wire.SetItemName("Sales");
        ASSERT_TRUE(wire.Connect());
        EXPECT_EQ(load.Read(wire), expected);
        EXPECT_GT(server.Statements().size(), 3u) << "the loads went over the wire";
    }
}

}  // namespace
