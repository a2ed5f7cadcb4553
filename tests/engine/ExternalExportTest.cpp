// The dump-utility exports: their command lines (argument vectors, the
// password only in a private file), the process runner with its silence
// timeout and termination, and whole runs of the engine with fake utilities
// (shell scripts) whose lines and exit codes reach the progress sink.

#include "engine/CSVDataWriter.h"
#include "engine/ExecProcess.h"
#include "engine/ExportClasses.h"
#include "engine/ExportResult.h"
#include "engine/ExternalExport.h"
#include "engine/ProjectClasses.h"
#include "writers/Writers.h"

#include "WriterTestSupport.h"
#include "platform/sys/SysUtils.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using testsupport::TempDir;

bool Has(const std::vector<std::string>& argv, const std::string& arg)
{
    return std::find(argv.begin(), argv.end(), arg) != argv.end();
}

std::string Joined(const std::vector<std::string>& argv)
{
    std::string s;
    for (const std::string& a : argv) s += (s.empty() ? "" : " ") + a;
    return s;
}

// ---- Command lines ----

TEST(MySQLDumpCommandLine, OptionsByDumpTypeAndServerVersion)
{
    struct Case {
        TDumpType type;
        int version;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases{
        {dumpData, 50100, {"--no-create-info", "--disable-keys", "--order-by-primary", "--hex-blob"}, {"-R", "--skip-triggers"}},
        {dumpStructureAndData, 50009, {"-R", "--disable-keys"}, {"--skip-triggers", "--no-data"}},
        {dumpStructureAndData, 50010, {"-R", "--skip-triggers"}, {}},
        {dumpStructure, 50100, {"--no-data", "-R", "--skip-triggers"}, {"--disable-keys", "--hex-blob"}},
        {dumpStructure, 0, {"--no-data"}, {"-R", "--skip-triggers"}},
    };
    for (const Case& c : cases) {
        TMySQLDumpOptions o;
        o.UtilityLocation = "/opt/my sql/mysqldump";
        o.DumpType = c.type;
        o.ServerVersion = c.version;
        o.ExtractStoredProc = o.SkipTriggers = o.DisableKeys = o.OrderByPK = o.HexBLOB = true;
        TSecretFile secret;
        const std::vector<std::string> argv = o.GetCommandLine(secret);
        for (const std::string& a : c.present) EXPECT_TRUE(Has(argv, a)) << a << " in " << Joined(argv);
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(argv, a)) << a << " in " << Joined(argv);
    }
}

TEST(MySQLDumpCommandLine, ConnectionValuesAreSeparateArgumentsAndThePasswordStaysInAPrivateFile)
{
    TMySQLDumpOptions o;
    o.UtilityLocation = "/opt/my sql/mysqldump";
    o.Host = "db.example; rm -rf /";
    o.Port = "3306";
    o.User = "sa --all-databases";
    o.Password = "p\"w\\ d$(x)";
    o.Database = "shop";
    o.Tables.Add("order lines");
    o.Tables.Add("t\"q");
    o.CharacterSet = "utf8mb4";
    o.DontQuoteName = o.ExtractAsXML = true;
    o.ResultFile = "/out/dump file.sql";
    TSecretFile secret;
    const std::vector<std::string> argv = o.GetCommandLine(secret);
    const std::vector<std::string> want{"/opt/my sql/mysqldump",
                                        "--defaults-extra-file=" + secret.FileName(),
                                        "--host=db.example; rm -rf /",
                                        "--port=3306",
                                        "--user=sa --all-databases",
                                        "--database",
                                        "shop",
                                        "--tables",
                                        "order lines",
                                        "t\"q",
                                        "--set-charset=utf8mb4",
                                        "--skip-quote-names",
                                        "-X",
                                        "--result-file=/out/dump file.sql"};
    EXPECT_EQ(argv, want);
    for (const std::string& a : argv) EXPECT_EQ(a.find("p\"w"), std::string::npos) << a;

    struct stat st{};
    ASSERT_EQ(stat(secret.FileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testsupport::ReadFile(secret.FileName()), "[client]\npassword='p\"w\\\\ d$(x)'\n");
    const std::string name = secret.FileName();
    { TSecretFile gone; gone.Create("x", ".cnf"); secret.Create("y", ".cnf"); }
    EXPECT_FALSE(std::filesystem::exists(name));  // replaced files go too
}

TEST(OraExportCommandLine, LogonOnlyInTheParameterFile)
{
    TOraExportOptions o;
    o.UtilityLocation = "exp";
    o.User = "system";
    o.Password = "manager";
    o.Database = "ORCL";
    o.AsSysDba = true;
    o.Tables = "EMP, DEPT";
    o.FileName = "/out/x.dmp";
    o.UseFileSize = true;
    o.FileSize = 100;
    o.FileSizeDim = dimMB;
    o.EnableLogFile = true;
    o.LogFileName = "/out/x.log";
    o.Comapress = false;
    o.UseFeedback = true;
    o.Feedback = 50;
    o.Grants = false;
    EXPECT_EQ(o.GetUserId(), "'system/manager@ORCL AS SYSDBA'");
    TSecretFile par;
    const std::vector<std::string> argv = o.GetExpCommandLine(par);
    const std::vector<std::string> want{"exp",           "PARFILE=" + par.FileName(), "TABLES=(EMP, DEPT)",
                                        "FILE=/out/x.dmp", "FILESIZE=100MB",            "LOG=/out/x.log",
                                        "COMPRESS=N",      "FEEDBACK=50",               "GRANTS=N"};
    EXPECT_EQ(argv, want);
    EXPECT_EQ(testsupport::ReadFile(par.FileName()), "USERID='system/manager@ORCL AS SYSDBA'\n");

    o.FileName.clear();
    o.AsSysDba = false;
    o.Database.clear();
    o.Rows = false;
    EXPECT_EQ(o.GetUserId(), "system/manager");
    const std::vector<std::string> noFile = o.GetExpCommandLine(par);
    EXPECT_FALSE(std::any_of(noFile.begin(), noFile.end(),
                             [](const std::string& a) { return a.rfind("FILE", 0) == 0; }))
        << Joined(noFile);
    EXPECT_TRUE(Has(noFile, "ROWS=N"));
    EXPECT_FALSE(Has(noFile, "FEEDBACK=50"));  // no rows, no row feedback
    EXPECT_EQ(OraExportFileDimensionByName("KB"), dimKB);
    EXPECT_EQ(OraExportFileDimensionByName("kb"), dimDefault);
}

// A value may never add a line (a parameter of its own) to the utility's file.
TEST(UtilityFiles, PasswordsAreWrittenInTheQuotingOfTheFile)
{
    struct Case {
        const char* password;
        const char* line;  // the option line, or "" when the file cannot hold it
    } cases[] = {
        {"plain", "password=\"plain\""},
        {"two\nlines", "password=\"two\\nlines\""},
        {"cr\r\nlf", "password=\"cr\\r\\nlf\""},
        {"tab\there", "password=\"tab\\there\""},
        {"back\\slash", "password=\"back\\\\slash\""},
        {"dou\"ble", "password='dou\"ble'"},
        {"sin'gle", "password=\"sin'gle\""},
        {"#hash ;semi", "password=\"#hash ;semi\""},
        {"both'\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        TMySQLDumpOptions o;
        o.UtilityLocation = "/usr/bin/mysqldump";
        o.Password = c.password;
        TSecretFile secret;
        if (*c.line == '\0') {
            try {
                o.GetCommandLine(secret);
                ADD_FAILURE() << "no error";
            } catch (const EExportEngineError& e) {
                EXPECT_EQ(std::string(e.what()).find(c.password), std::string::npos) << e.what();
            }
            continue;
        }
        o.GetCommandLine(secret);
        EXPECT_EQ(testsupport::ReadFile(secret.FileName()), std::string("[client]\n") + c.line + "\n");
    }
}

TEST(UtilityFiles, OracleLogonsStayOneParameterOrStopTheRun)
{
    struct Case {
        const char* password;
        bool sysDba;
        const char* userId;  // "" when the file cannot hold it
    } cases[] = {
        {"manager", false, "scott/manager@orcl"},
        {"Pa55-w0rd!", false, "scott/\"Pa55-w0rd!\"@orcl"},
        {"it's", false, "scott/\"it's\"@orcl"},
        {"it's", true, ""},
        {"x LOG=/tmp/y", true, "'scott/\"x LOG=/tmp/y\"@orcl AS SYSDBA'"},
        {"a\nLOG=/tmp/x", false, ""},
        {"a\rb", true, ""},
        {"dou\"ble", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        TOraExportOptions o;
        o.UtilityLocation = "/usr/bin/exp";
        o.User = "scott";
        o.Database = "orcl";
        o.Password = c.password;
        o.AsSysDba = c.sysDba;
        o.Tables = "t";
        TSecretFile secret;
        if (*c.userId == '\0') {
            try {
                o.GetExpCommandLine(secret);
                ADD_FAILURE() << "no error";
            } catch (const EExportEngineError& e) {
                EXPECT_EQ(std::string(e.what()).find(c.password), std::string::npos) << e.what();
            }
            continue;
        }
        o.GetExpCommandLine(secret);
        EXPECT_EQ(testsupport::ReadFile(secret.FileName()), std::string("USERID=") + c.userId + "\n");
    }
}

TEST(ExternalExportSettings, StoredPropertiesSurviveACopy)
{
    TMySQLDumpOptions a;
    a.UtilityLocation = "/usr/bin/mysqldump";
    a.DumpType = dumpStructure;
    a.HexBLOB = true;
    a.Tables.Add("t1");
    a.Password = "pw";
    TMySQLDumpOptions b;
    b.Assign(a);
    EXPECT_EQ(b.UtilityLocation, a.UtilityLocation);
    EXPECT_EQ(b.DumpType, dumpStructure);
    EXPECT_TRUE(b.HexBLOB);
    EXPECT_EQ(b.Tables.Count(), 1);
    EXPECT_EQ(b.Password, "pw");
    TPublishedProperties props = a.Properties();
    EXPECT_NE(props.Find("DumpType"), nullptr);
    EXPECT_EQ(props.Find("Password"), nullptr);  // never stored

    TOraExportOptions o;
    TPublishedProperties oraProps = o.Properties();
    EXPECT_NE(oraProps.Find("Comapress"), nullptr);
    EXPECT_EQ(oraProps.Find("Password"), nullptr);
}

// ---- The process runner ----

// Moves on by a fixed step each time it is read: silence passes quickly
// without the test waiting for it.
class TSteppingClock : public IClock {
public:
    explicit TSteppingClock(uint64_t step) : step_(step) {}
    uint64_t TickCount() const override { return tick_ += step_; }
    TDateTime Now() const override { return 45000; }

private:
    uint64_t step_;
    mutable std::atomic<uint64_t> tick_{0};
};

class ExternalTool : public ::testing::Test {
protected:
    // An executable shell script in the test folder.
    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = dir_.file(name);
        testsupport::WriteFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    TempDir dir_;
};

TEST_F(ExternalTool, OutputAndErrorLinesAndTheExitCodeComeBack)
{
    TExecProcess process;
    process.CommandLine = {Script("tool.sh", "printf 'a\\r\\nb'\necho oops >&2\necho \"arg=$1\"\nexit 3\n"),
                           "two words; $(no)"};
    process.CaptureOutput = true;
    std::vector<std::string> out, err;
    process.OnOutputLine = [&](const std::string& line) { out.push_back(line); };
    process.OnErrorOutput = [&](const std::string& line) { err.push_back(line); };
    EXPECT_FALSE(process.Run());
    EXPECT_EQ(process.ExitCode(), 3);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "barg=two words; $(no)"}));
    EXPECT_EQ(err, std::vector<std::string>{"oops"});
}

TEST_F(ExternalTool, AProgramThatCannotStartRaises)
{
    TExecProcess process;
    process.CommandLine = {dir_.file("no_such_tool")};
    EXPECT_THROW(process.Run(), Exception);
}

TEST_F(ExternalTool, ASilentProgramTimesOutAndIsEnded)
{
    TSteppingClock clock(200000);
    TExecProcess process;
    process.Clock = &clock;
    process.CommandLine = {Script("silent.sh", "echo $$ > \"$1\"\nexec sleep 600\n"), dir_.file("pid")};
    process.CaptureOutput = true;
    EXPECT_THROW(process.Run(), ETimeoutError);
    const int pid = std::stoi(testsupport::ReadFile(dir_.file("pid")));
    EXPECT_NE(kill(pid, 0), 0);  // ended and reaped
}

TEST_F(ExternalTool, TerminateFromAnotherThreadEndsTheProgramWithTheGivenCode)
{
    TExecProcess process;
    process.CommandLine = {Script("wait.sh", "echo ready\nexec sleep 600\n")};
    process.CaptureOutput = true;
    process.OnOutputLine = [&](const std::string&) {
        std::thread([&] { EXPECT_TRUE(process.Terminate(200)); }).join();
    };
    EXPECT_FALSE(process.Run());
    EXPECT_EQ(process.ExitCode(), 200);
    EXPECT_FALSE(process.Terminate(5));
}

// ---- Whole runs through the engine ----

class TLineSink : public writertest::TMessageRecorder {
public:
    std::vector<std::string> Lines(int state) const
    {
        std::vector<std::string> r;
        for (const TPostedMessage& m : Messages()) {
            EXPECT_EQ(ProgressParamObjectIndex(m.WParam), 0);
            if (ProgressParamState(m.WParam) == state) r.push_back(m.Text.value_or("<none>"));
        }
        return r;
    }
    std::string All() const
    {
        std::string r;
        for (const TPostedMessage& m : Messages()) r += m.Text.value_or("") + "\n";
        return r;
    }
};

class UtilityRun : public ExternalTool {
protected:
    static void SetUpTestSuite()
    {
        RegisterAllWriters();
        RegisterExternalExportSettings();
    }
    void SetUp() override
    {
        engine_.Database = &database_;  // never connected: a utility run reads nothing itself
        engine_.WindowHandle = &sink_;
        TDatabaseConnectionInfo& c = project_.DatabaseConnection();
        c.Host = "db.example";
        c.Port = "3306";
        c.Login = "backup";
        c.Password = EncodeStoredPassword(kPassword);
        c.DBName = "shop";
        c.ConnectAs = "SYSDBA";
        project_.ExportFile = dir_.file("dump.sql");
        for (const char* t : {"customers", "order lines"}) project_.ExportTables().Add()->TableName = t;
    }
    void UseType(TExportTypeCode type, const std::string& utility)
    {
        project_.SetExportTypeCode(type);
        project_.RecreateExportOptions();
        if (auto* dump = dynamic_cast<TMySQLDumpOptions*>(project_.ExportOptions())) dump->UtilityLocation = utility;
        if (auto* exp = dynamic_cast<TOraExportOptions*>(project_.ExportOptions())) exp->UtilityLocation = utility;
    }
    void RunEngine()
    {
        engine_.Start(project_);
        engine_.WaitFor();
        EXPECT_FALSE(engine_.IsRunning());
        EXPECT_EQ(sink_.All().find(kPassword), std::string::npos) << sink_.All();
    }
    std::string Summary() { return GetExportResultText(engine_, false, 12000); }

    static constexpr const char* kPassword = "Pa55-w0rd!";
    testsupport::TSqliteCoreDatabase database_;
    TLineSink sink_;
    TProjectInfo project_;
    TExportEngine engine_;
};

TEST_F(UtilityRun, MySQLDumpLinesAndExitCodeReachTheSink)
{
    // Shows its arguments (none may hold the password), what the option
    // file's mode is and whether it holds the password, then warns and fails.
    const std::string tool = Script("mysqldump", R"SH(
for a in "$@"; do echo "arg $a"; done
f=${1#--defaults-extra-file=}
echo "mode $(stat -c %a "$f")"
grep -q 'password="Pa55-w0rd!"' "$f" && echo "password file ok"
echo "$f" > "$(dirname "$0")/optionfile"
echo "warning: something" >&2
exit 2
)SH");
    UseType(TExportTypeCode::MySQLDump, tool);
    testsupport::WriteFile(dir_.file("dump.sql"), "old");
    project_.DeleteExistingExportFiles = true;
    RunEngine();

    const std::vector<std::string> out = sink_.Lines(esUtilityOutput);
    ASSERT_GE(out.size(), 3u);
    EXPECT_NE(out.front().find(": Export started"), std::string::npos);
    EXPECT_NE(out.back().find(": Export finished"), std::string::npos);
    const std::vector<std::string> body(out.begin() + 1, out.end() - 1);
    const std::string optionFile = Trim(testsupport::ReadFile(dir_.file("optionfile")));
    const std::vector<std::string> want{"arg --defaults-extra-file=" + optionFile,
                                        "arg --host=db.example",
                                        "arg --port=3306",
                                        "arg --user=backup",
                                        "arg --database",
                                        "arg shop",
                                        "arg --tables",
                                        "arg customers",
                                        "arg order lines",
                                        "arg --result-file=" + dir_.file("dump.sql"),
                                        "mode 600",
                                        "password file ok"};
    EXPECT_EQ(body, want);
    EXPECT_EQ(sink_.Lines(esUtilityError), std::vector<std::string>{"warning: something"});
    EXPECT_FALSE(std::filesystem::exists(optionFile));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("dump.sql")));  // the old dump was deleted first
    EXPECT_EQ(engine_.ExitCode(), 2);
    EXPECT_EQ(Summary(), "Export finished with errors or warnings.\r\nExit code: 2\r\nExport time: 12s ");
}

TEST_F(UtilityRun, OracleExportGetsItsLogonFromTheParameterFile)
{
    const std::string tool = Script("exp", R"SH(
echo "$2"
cat "${1#PARFILE=}" | sed 's/Pa55-w0rd!/<pw>/'
)SH");
    UseType(TExportTypeCode::OracleExport, tool);
    RunEngine();
    const std::vector<std::string> out = sink_.Lines(esUtilityOutput);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1], "TABLES=(customers, order lines)");
    EXPECT_EQ(out[2], "USERID='backup/\"<pw>\"@shop AS SYSDBA'");
    EXPECT_EQ(engine_.ExitCode(), 0);
    EXPECT_EQ(Summary(), "Data export process completed successfully!\r\nExport time: 12s ");
}

TEST_F(UtilityRun, ALogonTheFileCannotHoldStopsTheRunBeforeTheUtility)
{
    const std::string marker = dir_.file("started");
    UseType(TExportTypeCode::OracleExport, Script("exp", "touch '" + marker + "'\n"));
    project_.DatabaseConnection().Password = EncodeStoredPassword("se\ncret");
    engine_.Start(project_);
    engine_.WaitFor();
    EXPECT_FALSE(std::filesystem::exists(marker));
    const std::string error = engine_.ExternalError();
    EXPECT_NE(error.find("line break"), std::string::npos) << error;
    EXPECT_EQ(sink_.All().find("se\ncret"), std::string::npos);
    EXPECT_EQ(Summary().rfind("Export failed: ", 0), 0u) << Summary();
}

// A result file that is no file (a FIFO) stops the run before the utility
// starts, saying so, and is neither deleted nor replaced, whatever "Delete
// files if exist" says.
TEST_F(UtilityRun, AResultFileThatIsNoFileStopsTheRunBeforeTheUtility)
{
    const std::string marker = dir_.file("started");
    UseType(TExportTypeCode::MySQLDump, Script("mysqldump", "touch '" + marker + "'\n"));
    ASSERT_EQ(mkfifo(dir_.file("dump.sql").c_str(), 0644), 0);
    project_.DeleteExistingExportFiles = true;
    RunEngine();
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(engine_.ExternalError(),
              "\"" + dir_.file("dump.sql") + "\" is a FIFO (named pipe), not a file; it is neither read nor written.");
    EXPECT_EQ(Summary().rfind("Export failed: ", 0), 0u) << Summary();
    EXPECT_EQ(testsupport::NodeType(dir_.file("dump.sql")), "fifo");
}

TEST_F(UtilityRun, AUtilityThatCannotStartIsAFailedRun)
{
    UseType(TExportTypeCode::MySQLDump, dir_.file("no_such_mysqldump"));
    RunEngine();
    ASSERT_EQ(sink_.Lines(esUtilityError).size(), 1u);
    EXPECT_FALSE(engine_.ExternalError().empty());
    EXPECT_EQ(Summary().rfind("Export failed: ", 0), 0u) << Summary();
    EXPECT_EQ(sink_.Lines(esUtilityOutput).size(), 1u);  // started, never finished
}

TEST_F(UtilityRun, ASilentUtilityTimesOutIsEndedAndFails)
{
    TSteppingClock clock(200000);
    engine_.Clock = &clock;
    UseType(TExportTypeCode::MySQLDump, Script("mysqldump", "echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 600\n"));
    RunEngine();
    EXPECT_EQ(engine_.ExternalError(), "Timeout error!");
    EXPECT_EQ(Summary(), "Export failed: Timeout error!\r\nExport time: 12s ");
    const int pid = std::stoi(testsupport::ReadFile(dir_.file("pid")));
    EXPECT_NE(kill(pid, 0), 0);
}

TEST_F(UtilityRun, AStopEndsTheUtility)
{
    UseType(TExportTypeCode::MySQLDump, Script("mysqldump", "echo ready\nexec sleep 600\n"));
    sink_.Hook = [this](const TPostedMessage& m) {
        if (m.Text == "ready") engine_.Stop();
    };
    RunEngine();
    EXPECT_EQ(engine_.ExitCode(), 200);
    EXPECT_TRUE(engine_.Aborted());
    EXPECT_EQ(Summary(), "Interrupted by user!\r\nExport time: 12s ");
}

}  // namespace
