// The wizard on the program's own database factory: SQL Server through
// FreeTDS against the stand-in (testkit/tds), with a SQL Server login. Test
// Connection, the database list and a new database; the query dialog's
// Execute and the data preview; an export of tables, a view and a query into
// every export type, each file read back by its independent reader
// (wire_check.py); and faults on the wire, each failing its object with a
// message that names the server (a value the program refuses: the row and
// the column) and leaving no file under its final name.

#include "WalkSupport.h"

#include "app/ConnectionThread.h"
#include "app/DataFormatFrame.h"
#include "app/ExportOptionsFrames.h"
#include "app/ExportProgress.h"
#include "app/FieldsFrame.h"
#include "app/FileNameEdit.h"
#include "app/MsConnectFm.h"
#include "app/MsExportWizardF.h"
#include "app/SelectObjectsFm.h"
#include "ui/MruComboBox.h"
#include "ui/SimpleDataFm.h"
#include "app/cxDualList.h"
#include "catalog/msmeta.h"
#include "engine/ExportClasses.h"
#include "engine/QueryParameters.h"
#include "engine/WriterSettingsDBF.h"
#include "querybuilder/designer/vtQBUnits.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "support/LibreOffice.h"
#include "support/TestSupport.h"
#include "support/WireServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItem>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace apptest;

struct TWireWalk {
    TWireWalk() : server(&testsupport::WireServer()) {
        wizard = std::make_unique<TfmMsExportWizard>();
        wizard->Initialize();
        wizard->GetOptions()->AskSaveProject = false;
        wizard->show();
    }
    TScriptedUi& Ui() { return scope.Ui(); }
    // Source Database filled in with the stand-in and its login.
    void ToSourceDatabase(const std::string& database = "Sales") {
        ASSERT_TRUE(wizard->GoNext());
        TMsDBConnectFrame& f = *wizard->ConnectFrame();
        f.ServerEdit()->setEditText(QString::fromStdString(server->Address()));
        f.SqlAuthButton()->click();
        f.LoginEdit()->setText(QString::fromStdString(server->Config().Login));
        f.PasswordEdit()->setText(QString::fromStdString(server->Config().Password));
        f.DatabaseEdit()->setEditText(QString::fromStdString(database));
    }
    void ToObjects(TExportTypeCode type, const std::string& folder) {
        ToSourceDatabase();
        wizard->NextAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return wizard->ActivePageIndex() == TfmExportWizard::piExportType; }, 60000))
            << Ui().Remaining();
        ChooseExportType(*wizard, Ui(), type, folder);
    }
    TExportedFieldsFrame& Fields() { return *wizard->Pages().FieldsFrame(); }
    void Uncheck(const std::string& object, const std::vector<std::string>& names) {
        Fields().SelectObjects({object});
        for (int i = 0; i < Fields().FieldRowCount(); ++i)
            if (std::find(names.begin(), names.end(), Fields().FieldCaption(i)->text().toStdString()) != names.end())
                Fields().FieldValue(i)->setCheckState(Qt::Unchecked);
    }
    void Filter(const std::string& object, const char* filter) {
        Fields().SelectObjects({object});
        Fields().ValueItem(TExportedFieldsFrame::riFilter)->setData(filter, Qt::EditRole);
    }
    // From the fields page: the data formats of wire_check.py, then the run,
    // answered by the completion dialog (or, when no object was exported, by
    // the box that says so).
    void Run(bool anyExported = true) {
        ASSERT_TRUE(wizard->GoNext());
        ASSERT_EQ(wizard->ActivePageIndex(), TfmExportWizard::piOptions);
        TDataFormatFrame& formats = *wizard->Pages().FormatFrame();
        formats.DateFormat()->setEditText("yyyy-mm-dd");
        formats.TimeFormat()->setEditText("hh:nn:ss.zzz");
        formats.DateTimeFormat()->setEditText("yyyy-mm-dd hh:nn:ss.zzz");
        formats.DecimalSymbol()->setCurrentText(".");
        formats.DigitGroupingSymbol()->setCurrentIndex(0);
        formats.CurrencySymbol()->setEditText("$");
        formats.NullValue()->setText("NULL");
        if (dbfVersion) wizard->Pages().TypeOptionsFrame()->DbfVersion()->setCurrentText(
            QString::fromStdString(DBFVersionName(*dbfVersion)));
        ASSERT_TRUE(wizard->GoNext());
        ASSERT_EQ(wizard->ActivePageIndex(), TfmExportWizard::piSummary);
        if (anyExported)
            Ui().ExpectDialog([](QDialog& d) { d.done(1); });
        else
            Ui().ExpectMessage("Data export process completed with error(s)!");
        wizard->FinishAction()->trigger();
        ASSERT_TRUE(Ui().AllAnswered()) << Ui().Remaining();
        ASSERT_FALSE(wizard->IsExportRunning());
    }
    // Each object's message in the progress grid ("" when it completed).
    std::map<std::string, std::string> Outcome() const {
        std::map<std::string, std::string> out;
        const TProgressModel& grid = *wizard->ExportRun().ProgressModel();
        for (int i = 0; i < grid.Rows(); ++i)
            out[grid.Row(i).Name] = grid.Row(i).StatusCode == esCompleted ? "" : grid.Row(i).Message;
        return out;
    }

    // The DBF version chosen on the options page; unset: the default.
    std::optional<TDBFFileVersion> dbfVersion;
    TPrivateConfig config;
    TUiScope scope;
    tds::TStandIn* server;
    std::unique_ptr<TfmMsExportWizard> wizard;
};

// The program's own database object on the stand-in's Sales, connected.
std::unique_ptr<TMsSqlDatabase> ConnectedSales() {
    const tds::TStandIn& server = testsupport::WireServer();
    auto db = std::make_unique<TMsSqlDatabase>();
    db->SetHost(server.Address());
    db->WinAuth = false;
    db->Login = server.Config().Login;
    db->Password = server.Config().Password;
    db->SetName("Sales");
    EXPECT_TRUE(db->Connect());
    return db;
}

TEST(WireWizard, TestConnectionTheDatabaseListAndANewDatabase) {
    TWireWalk walk;
    walk.ToSourceDatabase("");
    TMsDBConnectFrame& f = *walk.wizard->ConnectFrame();
    TMruComboBox* edit = f.DatabaseEdit();
    bool filled = false;
    QObject::connect(&f, &TMsDBConnectFrame::databaseListFilled, [&] { filled = true; });
    edit->showPopup();
    ASSERT_TRUE(WaitFor([&] { return filled; }, 60000));
    QStringList items;
    for (int i = 0; i < edit->count(); ++i)
        items << edit->itemText(i);
    EXPECT_EQ(items, QStringList({"<Create new database>", "master", "Sales", "Legacy"}));
    edit->hidePopup();

    walk.Ui().ExpectInput("Database name", std::string("Wire ]New"));
    walk.Ui().ExpectMessage("New database has been successfully created.");
    emit edit->activated(0);
    ASSERT_TRUE(WaitFor([&] { return walk.Ui().AllAnswered() && !f.Task().Running(); }, 60000));
    EXPECT_EQ(f.GetDatabase(), "Wire ]New");
    const std::vector<std::string> sent = walk.server->Statements();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "create database [Wire ]]New]"), sent.end());

    f.DatabaseEdit()->setEditText("Sales");
    walk.Ui().ExpectMessage("Test connection succeeded!");
    f.TestConnectAction()->trigger();
    ASSERT_TRUE(WaitFor([&] { return walk.Ui().AllAnswered(); }, 60000));
}

TEST(WireWizard, TheQueryDialogsExecuteAndTheDataPreviewShowTheRows) {
    std::unique_ptr<TMsSqlDatabase> db = ConnectedSales();
    TvtQueryBuilderUnits units;
    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.Setup(db.get(), "Query 1", "SELECT id, c_nvarchar, c_money FROM dbo.types ORDER BY id", params);
    ASSERT_TRUE(dialog.ExecuteQuery());
    EXPECT_TRUE(dialog.DataViewShown());
    const TSimpleDataModel& shown = *dialog.DataFrame()->Model();
    ASSERT_EQ(shown.rowCount(), 4);
    EXPECT_EQ(shown.data(shown.index(0, 1)).toString().toStdString(), "Zoë 日本語 😀");
    EXPECT_EQ(shown.data(shown.index(1, 2), Qt::EditRole).toString().toStdString(), "-922337203685477.5808");

    TSimpleDataFrame preview;
    preview.SetDatabase(db.get());
    ASSERT_TRUE(preview.Open("select id, name from long_rows", params));
    const TSimpleDataModel& rows = *preview.Model();
    EXPECT_GT(rows.rowCount(), 0);
    EXPECT_LT(rows.rowCount(), 200000) << "rows come in blocks as the grid scrolls";
    EXPECT_EQ(rows.data(rows.index(0, 1)).toString().toStdString(), "name 1");
}

// ---- every export type ----

struct TWireType {
    TExportTypeCode Type;
    const char* Name;  // of wire_check.py
};

const TWireType kTypes[] = {
    {TExportTypeCode::CSV, "csv"},   {TExportTypeCode::Text, "txt"},  {TExportTypeCode::XLS, "xls"},
    {TExportTypeCode::XML, "xml"},   {TExportTypeCode::MDB, "mdb"},   {TExportTypeCode::DBF, "dbf"},
    {TExportTypeCode::RTF, "rtf"},   {TExportTypeCode::DOC, "doc"},   {TExportTypeCode::ODT, "odt"},
    {TExportTypeCode::ODS, "ods"},   {TExportTypeCode::DOCX, "docx"}, {TExportTypeCode::XLSX, "xlsx"},
    {TExportTypeCode::HTML, "html"}, {TExportTypeCode::BlobFiles, "blob"},
};

// Runs one walk per type on first use: tables types and big, the view, and
// a query; LibreOffice then converts the RTF and DOC files in one start.
class WireExport : public ::testing::TestWithParam<TWireType> {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        outcomes_ = new std::map<std::string, std::map<std::string, std::string>>;
        std::vector<std::string> rtf;
        for (const TWireType& t : kTypes) {
            const std::string out = dir_->file(t.Name);
            TWireWalk walk;
            walk.ToObjects(t.Type, out);
            TSelectObjectsFrame& objects = *walk.wizard->Pages().ObjectsFrame();
            // LibreOffice takes minutes over a megabyte of RTF: the big
            // values go to every other type.
            const bool word = t.Type == TExportTypeCode::RTF || t.Type == TExportTypeCode::DOC;
            std::vector<const char*> tables{"dbo.types"};
            if (!word)
                tables.push_back("dbo.big");
            for (const char* table : tables)
                EXPECT_TRUE(objects.Tables()->MoveItemToRight(table, -1)) << table;
            EXPECT_TRUE(objects.Views()->MoveItemToRight("dbo.type_view", -1));
            walk.Ui().ExpectDialog([](QDialog& d) {
                d.findChild<QPlainTextEdit*>()->setPlainText(
                    "SELECT id, c_nvarchar, c_numeric, c_dt2 FROM dbo.types WHERE id <> 2");
                d.done(1);
            });
            objects.NewQuery();
            ASSERT_TRUE(walk.wizard->GoNext());
            // What the formats cannot hold (wire_check.py says why).
            if (t.Type == TExportTypeCode::DBF || t.Type == TExportTypeCode::MDB) {
                walk.Uncheck("dbo.types", t.Type == TExportTypeCode::DBF
                                              ? std::vector<std::string>{"c_dec38", "c_dec38s"}
                                              : std::vector<std::string>{"c_variant"});
                walk.Filter("dbo.types", "id <> 2");
                walk.Filter("dbo.type_view", "id <> 2");
            }
            // Bytes hold 0x1A, which ends a dBase III memo; FoxPro memos keep
            // every byte and dbfread reads them back.
            if (t.Type == TExportTypeCode::DBF) walk.dbfVersion = fvxFoxPro;
            if (t.Type == TExportTypeCode::MDB) {
                std::filesystem::create_directories(out);
                walk.wizard->Pages().TypeOptionsFrame()->AccessFileName()->SetFileName(out + "/all.mdb");
            }
            walk.Run();
            (*outcomes_)[t.Name] = walk.Outcome();
            if (word)
                for (const std::string& f : testsupport::ListFiles(out))
                    rtf.push_back(out + "/" + f);
        }
        if (testsupport::HaveLibreOffice()) {
            // One start for both: the DOC files are RTF under another name.
            std::vector<std::string> renamed;
            for (const std::string& f : rtf) {
                const std::filesystem::path p(f);
                const std::string copy = dir_->file("word/" + p.parent_path().filename().string() + "_" +
                                                    p.stem().string() + ".rtf");
                std::filesystem::create_directories(dir_->file("word"));
                std::filesystem::copy_file(f, copy);
                renamed.push_back(copy);
            }
            const std::vector<std::string> docx =
                testsupport::ConvertWithLibreOffice(renamed, "docx", dir_->file("word/docx"));
            for (const std::string& d : docx) {
                const std::string name = std::filesystem::path(d).filename().string();
                const size_t cut = name.find('_');
                const std::string folder = dir_->file(name.substr(0, cut) + "/docx");
                std::filesystem::create_directories(folder);
                std::filesystem::rename(d, folder + "/" + name.substr(cut + 1));
            }
        }
    }
    static void TearDownTestSuite() {
        delete outcomes_;
        delete dir_;
    }

    inline static testsupport::TempDir* dir_ = nullptr;
    inline static std::map<std::string, std::map<std::string, std::string>>* outcomes_ = nullptr;
};

TEST_P(WireExport, EveryValueReadsBackAsTheFixtureHoldsIt) {
    const TWireType& t = GetParam();
    const std::string name = t.Name;
    if ((name == "rtf" || name == "doc") && !testsupport::HaveLibreOffice())
        GTEST_SKIP() << testsupport::kNoLibreOffice;
    ASSERT_EQ(outcomes_->count(name), 1u);
    for (const auto& [object, message] : outcomes_->at(name)) {
        if (name == "xlsx" && object == "dbo.big")
            EXPECT_EQ(message.rfind("Error: String too large!", 0), 0u) << message;
        else
            EXPECT_EQ(message, "") << object;
    }
    const testsupport::CommandResult r =
        testsupport::Run({testsupport::Python(), TW_SOURCE_DIR "/tests/app/wire_check.py", name, dir_->file(name)});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Types, WireExport, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TWireType>& info) { return std::string(info.param.Name); });

// ---- faults on the wire ----

struct TWireFault {
    const char* Name;
    tds::TFaultKind Kind;
    const char* Table;
    int64_t Rows;         // before the fault
    // A part of the object's message after "Server '...': "; "{place}"
    // stands for the server as messages name it ("127.0.0.1, port 1433").
    const char* Message;
};

class WireFault : public ::testing::TestWithParam<TWireFault> {};

TEST_P(WireFault, TheObjectFailsNamingTheServerAndLeavesNoFile) {
    const TWireFault& f = GetParam();
    TWireWalk walk;
    testsupport::TempDir dir;
    const std::string out = dir.file("out");
    walk.ToObjects(TExportTypeCode::CSV, out);
    ASSERT_TRUE(walk.wizard->Pages().ObjectsFrame()->Tables()->MoveItemToRight(QString("dbo.") + f.Table, -1));
    ASSERT_TRUE(walk.wizard->GoNext());
    walk.server->SetFault({f.Kind, std::string("select [id]"), f.Rows});
    walk.Run(false);
    walk.server->ClearFault();
    const std::string message = walk.Outcome().at(std::string("dbo.") + f.Table);
    EXPECT_EQ(message.rfind("Error: Server '" + walk.server->Address() + "': ", 0), 0u) << message;
    std::string part = f.Message;
    if (const size_t at = part.find("{place}"); at != std::string::npos)
        part.replace(at, 7, SqlServerPlaceText(walk.server->Address()));
    EXPECT_NE(message.find(part), std::string::npos) << message;
    EXPECT_EQ(testsupport::ListFiles(out), std::vector<std::string>{}) << "no file under its final name, no work file";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WireFault,
    ::testing::Values(TWireFault{"ConnectionClosed", tds::TFaultKind::CloseMidResult, "long_rows", 5000,
                                 "[FreeTDS][SQL Server]Unexpected EOF from the server"},
                      TWireFault{"ServerError", tds::TFaultKind::ErrorMidRowset, "long_rows", 5000,
                                 "Arithmetic overflow error converting expression to data type int."},
                      // FreeTDS gives no more than "Unknown error": the
                      // message says the connection went.
                      TWireFault{"WrongLength", tds::TFaultKind::WrongLength, "damage", 3,
                                 "[FreeTDS][SQL Server]Unknown error\nThe connection to {place} was lost."},
                      TWireFault{"TruncatedPacket", tds::TFaultKind::TruncatedPacket, "long_rows", 5000,
                                 "[FreeTDS][SQL Server]Unexpected EOF from the server"},
                      TWireFault{"UnknownToken", tds::TFaultKind::UnknownToken, "damage", 3,
                                 "[FreeTDS][SQL Server]Bad token from the server"}),
    [](const ::testing::TestParamInfo<TWireFault>& info) { return std::string(info.param.Name); });

// A value the program cannot take as the server sent it (an nvarchar cut
// inside a surrogate pair by LEFT or SUBSTRING on the server, a date past
// the years the program holds) fails its object in the program's own words,
// naming the row and the column, whatever the type, and leaves no file.
TEST(WireRefusedValue, TheObjectFailsNamingTheRowAndTheColumn) {
    const std::string surrogate =
        "Error: The value of column 'name' in row 4 cannot be read: the text holds an unpaired UTF-16 surrogate, "
        "which cannot be written as UTF-8.";
    const struct {
        TExportTypeCode Type;
        tds::TFaultKind Kind;
        std::string Message;
    } cases[] = {
        {TExportTypeCode::CSV, tds::TFaultKind::InvalidUtf16, surrogate},
        {TExportTypeCode::XLSX, tds::TFaultKind::InvalidUtf16, surrogate},
        {TExportTypeCode::MDB, tds::TFaultKind::InvalidUtf16, surrogate},
        {TExportTypeCode::CSV, tds::TFaultKind::DateOutOfRange,
         "Error: The value of column 'day' in row 4 cannot be read: a date outside 0001-01-01 .. 9999-12-31."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Type));
        TWireWalk walk;
        testsupport::TempDir dir;
        const std::string out = dir.file("out");
        walk.ToObjects(c.Type, out);
        ASSERT_TRUE(walk.wizard->Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.damage", -1));
        ASSERT_TRUE(walk.wizard->GoNext());
        if (c.Type == TExportTypeCode::MDB) {
            std::filesystem::create_directories(out);
            walk.wizard->Pages().TypeOptionsFrame()->AccessFileName()->SetFileName(out + "/all.mdb");
        }
        // The fault comes after three rows, in the fourth.
        walk.server->SetFault({c.Kind, std::string("select [id]"), 3});
        walk.Run(false);
        walk.server->ClearFault();
        const std::string message = walk.Outcome().at("dbo.damage");
        EXPECT_EQ(message.substr(0, message.find('\n')), c.Message);
        EXPECT_EQ(testsupport::ListFiles(out), std::vector<std::string>{})
            << "no file under its final name, no work file";
    }
}

// A wrong password, and a port that takes the connection and never answers
// (the login runs into the connection timeout): each shown naming the server.
TEST(WireWizard, AFailedLoginAndALoginTimeoutNameTheServer) {
    tds::TSilentPort silent;
    struct Case {
        std::string Server, Password, Holds;
    };
    const tds::TStandIn& server = testsupport::WireServer();
    const Case cases[] = {
        {server.Address(), "wrong", "Login failed for user '" + server.Config().Login + "'."},
        {silent.Address(), server.Config().Password, "Timeout expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Holds);
        TWireWalk walk;
        walk.ToSourceDatabase();
        TMsDBConnectFrame& f = *walk.wizard->ConnectFrame();
        f.ServerEdit()->setEditText(QString::fromStdString(c.Server));
        f.PasswordEdit()->setText(QString::fromStdString(c.Password));
        f.ConnectionTimeoutEdit()->setValue(2);
        walk.Ui().ExpectMessage("Connection Failed:\r\nServer '" + c.Server + "': ");
        f.TestConnectAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return walk.Ui().AllAnswered(); }, 60000));
        const std::string text = walk.Ui().Calls().back().Text;
        EXPECT_NE(text.find(c.Holds), std::string::npos) << text;
    }
}

// Windows authentication without a Kerberos ticket: the hint to run kinit
// comes only when the server answered and refused the login, not when
// nothing listens or nothing answers.
TEST(WireWizard, TheKerberosHintComesOnlyWhenTheServerRefusedTheWindowsLogin) {
    tds::TSilentPort silent;
    int closed = 0;
    close(BindLoopback(SOCK_STREAM, closed));
    const struct {
        std::string Server;
        bool Hint;
    } cases[] = {
        {testsupport::WireServer().Address(), true},
        {"127.0.0.1," + std::to_string(closed), false},
        {silent.Address(), false},
    };
    testsupport::TempDir dir;
    const char* path = std::getenv("PATH");
    TEnvScope noTicket("PATH", FakeKlist(dir.path().string(), 1) + ":" + (path ? path : ""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Server);
        TWireWalk walk;
        walk.ToSourceDatabase();
        TMsDBConnectFrame& f = *walk.wizard->ConnectFrame();
        f.ServerEdit()->setEditText(QString::fromStdString(c.Server));
        f.WinAuthButton()->click();
        f.ConnectionTimeoutEdit()->setValue(2);
        walk.Ui().ExpectMessage("Connection Failed:\r\n");
        f.TestConnectAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return walk.Ui().AllAnswered(); }, 60000));
        const std::string text = walk.Ui().Calls().back().Text;
        EXPECT_EQ(text.find("needs a Kerberos ticket, and this session has none: run kinit") != std::string::npos,
                  c.Hint)
            << text;
    }
}

TEST(WireWizard, AStopDuringALongResultCancelsItOnTheWire) {
    TWireWalk walk;
    testsupport::TempDir dir;
    const std::string out = dir.file("out");
    walk.ToObjects(TExportTypeCode::CSV, out);
    ASSERT_TRUE(walk.wizard->Pages().ObjectsFrame()->Tables()->MoveItemToRight("dbo.long_rows", -1));
    ASSERT_TRUE(walk.wizard->GoNext());
    ASSERT_TRUE(walk.wizard->GoNext());
    ASSERT_TRUE(walk.wizard->GoNext());
    const int attentions = walk.server->Attentions();
    // Stop once the first rows are written.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const TProgressModel& grid = *walk.wizard->ExportRun().ProgressModel();
        if (grid.Rows() == 1 && grid.Row(0).Exported > 0) {
            timer.stop();
            walk.wizard->ExportRun().StopAction()->trigger();
        }
    });
    timer.start(1);
    walk.Ui().ExpectMessage("Interrupted by user!");
    walk.wizard->FinishAction()->trigger();
    EXPECT_TRUE(walk.Ui().AllAnswered()) << walk.Ui().Remaining();
    EXPECT_TRUE(WaitFor([&] { return walk.server->Attentions() > attentions; }))
        << "FreeTDS sends an attention and the stand-in answers it";
    EXPECT_EQ(testsupport::ListFiles(out), std::vector<std::string>{});
}

}  // namespace
