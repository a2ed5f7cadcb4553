// The project summary the Summary page shows, by export type and
// connection settings, and how the wizard's summary box renders it.

#include "app/ExportClassFactory.h"
#include "engine/ProjectClasses.h"

#include <gtest/gtest.h>

namespace {

// Fills an in-memory project from the factory, has the factory's descriptor describe it, and
// compares everything written with a fixed list of lines. Each SummaryCase varies only the export
// type, the authentication, the threading flag and the number of objects. TRecorder stands in for
// the real output and keeps headings and plain lines in one list, so their relative order is
// tested too.
class TRecorder : public IProjectSummaryOutput {
public:
    // The "# " prefix keeps a heading distinct from a plain line with the same text.
    void AddHeading(const std::string& text) override { Lines.push_back("# " + text); }
    void AddLine(const std::string& text) override { Lines.push_back(text); }
    std::vector<std::string> Lines;
};

struct SummaryCase {
    // Becomes the last part of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* Name;
    int Type;
    bool WinAuth;
    bool Threads;
    // From 0 to 2, since it indexes the two table names in the test body.
    int Objects;
    std::vector<std::string> Expected;
};

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, DescribesSourceOptionsAndObjects) {
    const SummaryCase& c = GetParam();
    TExportClassFactory factory;
    std::unique_ptr<TXMLStorage> storage = factory.CreateProject();
    // The reference form of the cast throws if the factory returns another type, which fails the
    // test at once.
    auto& project = dynamic_cast<TProjectInfo&>(*storage);
    project.DatabaseConnection().ConnectionType = "SQLServer";
    project.DatabaseConnection().Host = "DB1";
    project.DatabaseConnection().Login = "sa";
    project.DatabaseConnection().UseSpecAuth = c.WinAuth;
    project.DatabaseConnection().DBName = "Sales";
    project.SetExportTypeCode(static_cast<TExportTypeCode>(c.Type));
    // Folder and file are both set in every case, so the output shows which one the type picks:
    // type 1 prints /out, type 5 prints /out/sales.mdb.
    project.ExportDir = "/out";
    project.ExportFile = "/out/sales.mdb";
    project.PerformanceOptions().UseMultipleThreads = c.Threads;
    // Set even when threading is off, so a missing "Max thread count" line can only come from the
    // flag.
    project.PerformanceOptions().ThreadCount = 4;
    const char* names[] = {"dbo.Orders", "dbo.Customers"};
    for (int i = 0; i < c.Objects; ++i) {
        TExportedObjectInfo* o = project.ExportTables().Add();
        o->TableName = names[i];
        // All three destinations are filled in for each object. For dbo.Orders, type 1 shows
        // dbo.Orders.csv, type 5 shows t_dbo.Orders and type 14 shows /blobs.
        o->FileName = std::string(names[i]) + ".csv";
        o->DestTableName = std::string("t_") + names[i];
        o->ExportDir = "/blobs";
    }
    TRecorder out;
    factory.CreateDescriptor()->Describe(&project, out);
    EXPECT_EQ(out.Lines, c.Expected);
}

const std::vector<std::string> kSqlAuthSource{"# Source database", "Connection type: SQL Server", "Host: DB1",
                                              "Login: sa", "Database: Sales"};
// The project still has the login "sa" here; UseSpecAuth alone drops that line.
const std::vector<std::string> kWinAuthSource{"# Source database", "Connection type: SQL Server", "Host: DB1",
                                              "Database: Sales"};

// The first list is taken by value, so appending leaves the shared constants unchanged.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With threading on, "# Export options" is expected twice, the second time after the objects and
// followed by the thread count.
INSTANTIATE_TEST_SUITE_P(
    Cases, Summary,
    ::testing::Values(
        SummaryCase{"CsvOverSqlAuthWithThreads", 1, false, true, 2,
                    Join(kSqlAuthSource,
                         {"# Export options", "Data file format: CSV", "Export directory: /out", "# Exported objects",
                          "dbo.Orders  ->  dbo.Orders.csv", "dbo.Customers  ->  dbo.Customers.csv",
                          "# Export options", "Max thread count: 4"})},
        SummaryCase{"WindowsAuthenticationHasNoLogin", 1, true, false, 1,
                    Join(kWinAuthSource, {"# Export options", "Data file format: CSV", "Export directory: /out",
                                          "# Exported objects", "dbo.Orders  ->  dbo.Orders.csv"})},
        SummaryCase{"AccessNamesItsDatabaseAndTables", 5, true, false, 2,
                    Join(kWinAuthSource,
                         {"# Export options", "Data file format: MS Access", "MS Access database: /out/sales.mdb",
                          "# Exported objects", "dbo.Orders  ->  t_dbo.Orders", "dbo.Customers  ->  t_dbo.Customers"})},
        SummaryCase{"BlobGoesToItsFolders", 14, true, true, 1,
                    Join(kWinAuthSource, {"# Export options", "Data file format: BLOB data to files",
                                          "# Exported objects", "dbo.Orders  ->  /blobs", "# Export options",
                                          "Max thread count: 4"})},
        SummaryCase{"NoObjectsLeavesTheHeadingAlone", 1, true, false, 0,
                    Join(kWinAuthSource, {"# Export options", "Data file format: CSV", "Export directory: /out",
                                          "# Exported objects"})}),
    [](const auto& info) { return std::string(info.param.Name); });

// A null project must be accepted and produce no lines, not even a heading.
TEST(Summary, AnotherKindOfProjectWritesNothing) {
    TRecorder out;
    TExportProjectDescriptor descriptor;
    descriptor.Describe(nullptr, out);
    EXPECT_TRUE(out.Lines.empty());
}

}  // namespace
