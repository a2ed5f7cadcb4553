// Export projects, stored passwords, writer settings and the application
// options, saved to real files and checked with xmllint and python3's
// xml.etree (element order), binascii (the XX encoding) and stat (modes).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/BaseExportEngine.h"
#include "engine/CSVDataWriter.h"
#include "engine/ProjectClasses.h"
#include "engine/WriterSettingsDBF.h"
#include "engine/WriterSettingsExcel.h"
#include "engine/WriterSettingsOffice.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/FormatSettings.h"
#include "support/TestSupport.h"
#include "writers/Writers.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunPython;
using testsupport::TempDir;
using testsupport::WriteFile;

// A fixed application identity, so that names and paths in the expected texts do not depend on a
// real program. The full title differs from the other two titles, which lets the work folder tests
// show that this one names the folder.
class TTestAppConsts : public TBaseAppConsts {
public:
    std::string ShortTitle() const override { return "Tarnwick"; }
    std::string FullTitle() const override { return "Tarnwick Test"; }
    std::string FamilyTitle() const override { return "Tarnwick"; }
    std::string ConsoleExeName() const override { return "tarnwick-console"; }
    std::string HomePageURL() const override { return "https://www.velmora.example/tarnwick/"; }
    std::string ServerKindName() const override { return "SQL Server"; }
    int ApplicationId() const override { return 40; }
};

void UseTestAppConsts()
{
    // The static makes the registration happen once per process, however many tests call this. The
    // registry takes the object over, and the pointer it returns is what every later call puts in
    // force again.
    static const TBaseAppConsts* consts = TAppEnumerator::RegisterAppConsts(std::make_unique<TTestAppConsts>());
    SetAppConsts(consts);
}

// Every test gets its own key folder, so no test touches the user's key.
class ProjectTest : public ::testing::Test {
protected:
    // The variable must point at the test's folder before any password is encoded or decoded,
    // since the key file's path is derived from it. The writers are registered here so that
    // RecreateExportOptions can make settings for a type.
    void SetUp() override
    {
        UseTestAppConsts();
        RegisterAllWriters();
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    }
    // This runs before the fixture and its dir are destroyed, so the variable does not outlive the
    // folder it names.
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
    // Google Test makes a new fixture object for each test, so each one starts with an empty
    // folder and no key.
    TempDir dir;
};

// Lists the child tags of the element at each path ("." for the root).
std::string ElementOrder(const std::string& file, const std::vector<std::string>& paths)
{
    // The script prints one line per path, as "path: tag tag". A path that is not in the file
    // makes find return None and the loop over it raise, so that line is missing from the output
    // and the caller's comparison fails.
    std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "for p in sys.argv[2:]:\n"
        "    e = root if p == '.' else root.find(p)\n"
        "    print(p + ': ' + ' '.join(c.tag for c in e))\n";
    // The file comes first because the script takes sys.argv[1] as the document and everything
    // after it as paths.
    std::vector<std::string> args{file};
    args.insert(args.end(), paths.begin(), paths.end());
    return RunPython(script, args).out;
}

void ExpectWellFormed(const std::string& file)
{
    const auto r = testsupport::Run({"xmllint", "--noout", file});
    // xmllint ends with 0 for a well-formed document; otherwise its own complaint becomes the
    // failure message.
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

mode_t FileMode(const std::string& file)
{
    // The structure starts zeroed, so after a failed stat the function returns 0 besides reporting
    // the failure, and not a leftover value.
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode also holds, and leaves the nine permission
    // bits: a regular file of mode 0600 has 0100600 here.
    return st.st_mode & 0777;
}

// Fills a project with a table and a query, so that the tests have both object types, a field and
// a parameter to look for. Several tests name these values literally, so a change here must be
// followed there.
void FillSample(TProjectInfo& p, TExportTypeCode type)
{
    p.DatabaseConnection().SetConnectionKind(3);
    p.DatabaseConnection().Host = "db1";
    p.DatabaseConnection().DBName = "Sales";
    p.DatabaseConnection().Login = "sa";
    p.DatabaseConnection().ConnectTimeout = 15;
    p.SetExportTypeCode(type);
    p.ExportDir = "/tmp/out";
    // This has to come after SetExportTypeCode, because the settings object is made for the type
    // in force at that moment.
    p.RecreateExportOptions();
    p.PerformanceOptions().UseMultipleThreads = true;
    p.PerformanceOptions().ThreadCount = 4;

    TExportedObjectInfo* t = p.ExportTables().Add();
    t->TableName = "dbo.Orders";
    // The name holds the three characters that need escaping in XML text, so saving has to encode
    // them and loading has to bring them back.
    t->FileName = "Orders & Co <1>";
    TExportFieldItem* f = t->Fields().Add();
    f->FieldName = "Id";
    f->Exported = true;
    f->TextWidth = 10;
    TExportedObjectInfo* q = p.ExportTables().Add();
    q->ObjType = eotQuery;
    q->TableName = "Query1";
    q->QuerySQL.Add("select *");
    // The blank line in the middle checks that an empty item keeps its place in a stored list
    // instead of being dropped.
    q->QuerySQL.Add("");
    q->QuerySQL.Add("from T where a = :p");
    TQueryParameter* par = q->QueryParams().Add();
    par->Name = "p";
    par->DataType = ftInteger;
    par->Value = "5";
}

// Pins the order of the elements in a saved project. The whole listing is compared as one text, so
// an element added, removed, renamed or moved under one of the listed paths fails the test.
TEST_F(ProjectTest, SavedElementsFollowTheStoredOrder)
{
    TProjectInfo p;
    // ODT is used because its settings carry the data formats, the caption switch and both styles,
    // which the expected listing shows.
    FillSample(p, TExportTypeCode::ODT);
    const std::string file = dir.file("p.xml");
    p.SaveToFile(file);
    ExpectWellFormed(file);
    EXPECT_EQ(ElementOrder(file, {".", "DatabaseConnection", "ExportTables/item0", "ExportTables/item0/Fields/item0",
                                  "ExportTables/item1/QueryParams/item0", "ExportTables/item1/QuerySQL",
                                  "PerformanceOptions", "ExportOptions", "ExportOptions/DataFormats",
                                  "ExportOptions/DataStyle", "ExportOptions/DataStyle/Font"}),
              ".: ApplicationInfo DatabaseConnection ExportTables ExportOptions PerformanceOptions ExportType "
              "ExportDir ExportFile DeleteExistingExportFiles AddDateToFilenames FilenameDateTemplate "
              "UseSingleExportFile DropExistingExportTables BlobFileTemplate\n"
              "DatabaseConnection: ConnectionType DBName ConnectTimeout CommandTimeout Login Password UseSpecAuth "
              "Host Port ConnectAs SSHEnable SSHHost SSHPort SSHLogin SSHPassword SSHPrivateKey SSHKeyAuth\n"
              "ExportTables/item0: ObjType TableName Fields FileName DropExistingFile DestTableName "
              "DropExistingDestTable UseMultipleFiles RecordsPerFile ExportDir QuerySQL QueryParams FilterSql "
              "OrderSql TextAllowUserDefinedWidths\n"
              "ExportTables/item0/Fields/item0: FieldName Exported TextStart TextWidth\n"
              "ExportTables/item1/QueryParams/item0: DataType Name Value\n"
              "ExportTables/item1/QuerySQL: item0 item1 item2\n"
              "PerformanceOptions: UseTransaction IsolationLevel ForwardCursor UseMultipleThreads ThreadCount "
              "UseExportTimeout ExportTimeout\n"
              "ExportOptions: DataFormats CaptionProp DataStyle CaptionStyle\n"
              "ExportOptions/DataFormats: DecimalSeparator DecimalThousandSeparator DateFormat TimeFormat "
              "DateTimeFormat CurrencyString CurrencyDecimalSeparator CurrencyDigits CurrencyThousandSeparator "
              "BooleanTrue BooleanFalse NullValue\n"
              "ExportOptions/DataStyle: Font BackgroundColor\n"
              "ExportOptions/DataStyle/Font: Charset Color Height Name Orientation Pitch Size Style\n");

    const std::string text = ReadFile(file);
    // The line breaks are CR LF and each level is indented by two spaces. The version's text is
    // left open here, as it may change, and the next check only demands that it is not empty.
    EXPECT_NE(text.find("\r\n  <ApplicationInfo>\r\n    <Name>Tarnwick</Name>\r\n    <Version>"), std::string::npos);
    EXPECT_EQ(text.find("<Version></Version>"), std::string::npos);
    // Connection kind 3, set as a number by FillSample, is stored by name, and so are the object
    // type and the field type below.
    EXPECT_NE(text.find("<ConnectionType>SQLServer</ConnectionType>"), std::string::npos);
    EXPECT_NE(text.find("<ObjType>eotQuery</ObjType>"), std::string::npos);
    EXPECT_NE(text.find("<DataType>ftInteger</DataType>"), std::string::npos);
    EXPECT_NE(text.find("<UseMultipleThreads>True</UseMultipleThreads>"), std::string::npos);
    // The file name from FillSample in its escaped form.
    EXPECT_NE(text.find("<FileName>Orders &amp; Co &lt;1&gt;</FileName>"), std::string::npos);
    EXPECT_NE(text.find("<ExportFile></ExportFile>"), std::string::npos);  // empty texts are stored
    // 8421504 is 0x808080. The data style's background is white by default, so the match comes
    // from the caption style.
    EXPECT_NE(text.find("<BackgroundColor>8421504</BackgroundColor>"), std::string::npos);
    EXPECT_NE(text.find("<WriteCaptions>True</WriteCaptions>"), std::string::npos);
}

TEST_F(ProjectTest, RoundTripKeepsEveryValue)
{
    TProjectInfo p;
    FillSample(p, TExportTypeCode::DBF);
    // The cast also proves that RecreateExportOptions made the settings of the chosen type;
    // without them the two assignments below would have nothing to write to.
    auto* dbf = dynamic_cast<TDBFWriterProperties*>(p.ExportOptions());
    ASSERT_NE(dbf, nullptr);
    dbf->DBFVersion = fvxClipper;
    dbf->DBFCharset = fccOem;
    p.DatabaseConnection().SSHPrivateKey = "/home/u/.ssh/id";
    p.FilenameDateTemplate = "yyyy-mm-dd";
    p.UseSingleExportFile = true;
    p.PerformanceOptions().ExportTimeout = 90;
    const std::string file = dir.file("p.xml");
    p.SaveToFile(file);
    ExpectWellFormed(file);

    // A second, untouched project does the loading, so the values set above can reach the checks
    // only through the file.
    TProjectInfo q;
    q.LoadFromFile(file);
    EXPECT_TRUE(q.HasDatabase());
    EXPECT_EQ(q.DatabaseConnection().GetConnectionKind(), 3);
    EXPECT_EQ(q.DatabaseConnection().ConnectTimeout, 15);
    EXPECT_EQ(q.DatabaseConnection().SSHPrivateKey, "/home/u/.ssh/id");
    EXPECT_EQ(q.GetExportTypeCode(), TExportTypeCode::DBF);
    // Nobody called RecreateExportOptions on this project: LoadFromFile itself has to make the
    // settings object that fits the stored type before it can fill it.
    auto* loaded = dynamic_cast<TDBFWriterProperties*>(q.ExportOptions());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->DBFVersion, fvxClipper);
    EXPECT_EQ(loaded->DBFCharset, fccOem);
    EXPECT_TRUE(q.UseSingleExportFile);
    EXPECT_EQ(q.FilenameDateTemplate, "yyyy-mm-dd");
    EXPECT_EQ(q.PerformanceOptions().ThreadCount, 4);
    EXPECT_EQ(q.PerformanceOptions().ExportTimeout, 90);
    ASSERT_EQ(q.ExportTables().Count(), 2);
    const TExportedObjectInfo* t = q.ExportTables().Find("dbo.Orders", eotTable);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->FileName, "Orders & Co <1>");
    // FillSample never sets this; it is the default of a new object, which has to survive the trip
    // as well.
    EXPECT_EQ(t->RecordsPerFile, 10000);
    ASSERT_EQ(t->Fields().Count(), 1);
    EXPECT_TRUE(t->Fields().GetItem(0)->Exported);
    EXPECT_EQ(t->Fields().GetItem(0)->TextWidth, 10);
    const TExportedObjectInfo* query = q.ExportTables().Find("Query1", eotQuery);
    ASSERT_NE(query, nullptr);
    // The list keeps its three items, the empty one included.
    EXPECT_EQ(query->QuerySQL.ToVector(), (std::vector<std::string>{"select *", "", "from T where a = :p"}));
    ASSERT_NE(query->QueryParams().FindByName("p"), nullptr);
    EXPECT_EQ(query->QueryParams().FindByName("p")->DataType, ftInteger);
    EXPECT_EQ(query->QueryParams().FindByName("p")->Value, "5");
    // The name is compared with case, and the object type is part of the search: the same name as
    // a view finds nothing, just as the name in lower case does.
    EXPECT_EQ(q.ExportTables().Find("query1", eotQuery), nullptr);
    EXPECT_EQ(q.ExportTables().Find("Query1", eotView), nullptr);
}

// Whether the DataFormats element is written depends on the type of the project, not on the
// settings object it holds. A case names the type the settings are made for and the type in force
// when saving.
TEST_F(ProjectTest, DataFormatsAreStoredOnlyForTypesThatHaveThem)
{
    struct Case {
        TExportTypeCode created, stored;
        bool expectDataFormats;
    };
    RegisterAllWriters();
    {
        TProjectInfo csv;
        csv.SetExportTypeCode(TExportTypeCode::CSV);
        csv.RecreateExportOptions();
        EXPECT_TRUE(dynamic_cast<TCSVWriterProperties*>(csv.ExportOptions()));
    }
    // Settings of one type saved under another type's name: the filter goes
    // by the project's export type.
    using C = TExportTypeCode;
    // The two mixed cases carry the point: ODT and CSV settings write their formats under their
    // own type, but not when the project's type is MDB or DBF at the time of saving.
    for (Case c : {Case{C::CSV, C::CSV, true}, Case{C::ODT, C::ODT, true}, Case{C::XLS, C::XLS, false},
                   Case{C::ODT, C::MDB, false}, Case{C::XLSX, C::XLSX, true}, Case{C::CSV, C::DBF, false}}) {
        TProjectInfo p;
        p.SetExportTypeCode(c.created);
        p.RecreateExportOptions();
        // RecreateExportOptions is deliberately not called again, so the settings stay those of
        // the first type while the project names the second.
        p.SetExportTypeCode(c.stored);
        std::ostringstream out;
        p.SaveToStream(out);
        // Just the presence of the tag is compared, and a failure prints both type numbers as
        // created/stored.
        EXPECT_EQ(out.str().find("<DataFormats>") != std::string::npos, c.expectDataFormats)
            << ExportTypeNumber(c.created) << "/" << ExportTypeNumber(c.stored);
    }
}

TEST_F(ProjectTest, ExportTypeIsReadBeforeAnyPropertyWhereverItStands)
{
    // The settings stand before the type that decides their class, so the loader cannot simply
    // work from top to bottom. The text also mixes in wrong letter case, an unknown value name, a
    // text where an integer belongs, and elements the program does not know.
    const std::string doc = "<Root>\r\n<ExportOptions>\r\n<DBFVersion>FVXBASE4</DBFVersion>\r\n"
                            "<DBFCharset>fccNone</DBFCharset>\r\n</ExportOptions>\r\n"
                            "<DatabaseConnection><DBName>x</DBName><ConnectTimeout>abc</ConnectTimeout>"
                            "<Unknown>1</Unknown></DatabaseConnection>\r\n"
                            "<FutureSetting><Deep>1</Deep></FutureSetting>\r\n"
                            "<ExportType>dbf</ExportType>\r\n</Root>\r\n";
    TProjectInfo p;
    // Set beforehand to a value of its own, so that the check below can tell "left unchanged" from
    // "reset to a default" after the unreadable "abc".
    p.DatabaseConnection().ConnectTimeout = 30;
    std::istringstream in(doc);
    p.LoadFromStream(in);
    auto* dbf = dynamic_cast<TDBFWriterProperties*>(p.ExportOptions());
    ASSERT_NE(dbf, nullptr);
    // The stored name is in capitals and still matches, so value names are read without regard to
    // case, as is the type name "dbf".
    EXPECT_EQ(dbf->DBFVersion, fvxBase4);
    EXPECT_EQ(dbf->DBFCharset, fccAnsi);  // unknown name: value unchanged
    EXPECT_EQ(p.DatabaseConnection().ConnectTimeout, 30);  // no integer: unchanged
    EXPECT_EQ(p.DatabaseConnection().DBName, "x");

    // Without "ExportType" the settings go, whatever the project held.
    std::istringstream none("<Root><ExportOptions><DBFVersion>fvxBase4</DBFVersion></ExportOptions></Root>");
    // The same project is loaded again on purpose: it still holds the DBF settings from the first
    // document, and these must go.
    p.LoadFromStream(none);
    EXPECT_EQ(p.ExportOptions(), nullptr);
    // The type name itself stays, as an element missing from the file leaves its value alone. Only
    // the settings are dropped.
    EXPECT_EQ(p.ExportType, "dbf");
    // An export type that names no type: no settings either.
    std::istringstream unknown("<Root><ExportType>Lotus 1-2-3</ExportType></Root>");
    p.LoadFromStream(unknown);
    // The settings were already gone after the document before, so what is new here is that an
    // unknown name loads without an exception and reads as None.
    EXPECT_EQ(p.ExportOptions(), nullptr);
    EXPECT_EQ(p.GetExportTypeCode(), TExportTypeCode::None);
}

// List items are read as item0, item1 and so on until a number is missing. With 0, 1 and 3 in the
// file, the search for item2 ends the list, and T3 is not loaded.
TEST_F(ProjectTest, ExportTablesStopAtTheFirstGap)
{
    std::string doc = "<Root><ExportTables>";
    for (int i : {0, 1, 3}) doc += "<item" + std::to_string(i) + "><TableName>T" + std::to_string(i) +
                                   "</TableName></item" + std::to_string(i) + ">";
    doc += "</ExportTables></Root>";
    TProjectInfo p;
    // An entry from before the load must not survive it: the count below would be 3 if loading
    // added to the list instead of replacing it.
    p.ExportTables().Add()->TableName = "old";
    std::istringstream in(doc);
    p.LoadFromStream(in);
    ASSERT_EQ(p.ExportTables().Count(), 2);
    EXPECT_EQ(p.ExportTables().GetItem(1)->TableName, "T1");
}

// A file that cannot be read to its end must leave the project as it was, not half filled.
TEST_F(ProjectTest, BrokenFilesChangeNothing)
{
    TProjectInfo good;
    FillSample(good, TExportTypeCode::ODT);
    const std::string file = dir.file("p.xml");
    good.SaveToFile(file);
    const std::string text = ReadFile(file);

    // The cuts fall in the middle of the text, inside the table list and just before the root's
    // end tag, whose 7 characters and the line break make the 9 taken off. The last text is
    // complete, but one end tag does not match its start tag.
    const std::vector<std::string> broken{
        text.substr(0, text.size() / 2),
        text.substr(0, text.find("</ExportTables>")),
        text.substr(0, text.size() - 9),  // "</Root>" cut
        std::string(text).replace(text.find("</Login>"), 8, "</Logn>"),
    };
    for (const std::string& b : broken) {
        WriteFile(file, b);
        TProjectInfo p;
        // The project gets settings of another type than the file's, so that settings replaced by
        // a failed load would show up in the cast below.
        p.SetExportTypeCode(TExportTypeCode::XLS);
        p.RecreateExportOptions();
        EXPECT_THROW(p.LoadFromFile(file), EXMLReaderException);
        EXPECT_TRUE(dynamic_cast<TExcelWriterProperties*>(p.ExportOptions()));
        EXPECT_EQ(p.ExportTables().Count(), 0);
        // The file's connection part stands before all of the damaged places but the wrong end
        // tag, and names a database. A loader that stored values while reading would have set it
        // by now.
        EXPECT_FALSE(p.HasDatabase());
    }
}

TEST_F(ProjectTest, EveryCutOfAFileIsAnErrorAndDamagedBytesNeverCrash)
{
    TProjectInfo good;
    FillSample(good, TExportTypeCode::XLSX);
    std::ostringstream out;
    good.SaveToStream(out);
    const std::string text = out.str();
    // Each cut stays below the root's end tag, so no prefix is a complete document. Cut 0 is an
    // empty input, which counts as an error too.
    const size_t end = text.rfind("</Root>");
    // Steps of 7 keep the run short and still end at many different places within tags and texts.
    for (size_t cut = 0; cut < end; cut += 7) {
        TProjectInfo p;
        std::istringstream in(text.substr(0, cut));
        EXPECT_THROW(p.LoadFromStream(in), EXMLReaderException) << cut;
        EXPECT_EQ(p.ExportTables().Count(), 0);
    }
    // Changed bytes: loaded or refused with the program's error, nothing else.
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string damaged = text;
        for (int k = 0; k < 4; ++k) {
            // A small generator of its own with a fixed seed damages the same bytes in each run,
            // so a failure can be repeated. The unsigned arithmetic wraps at 32 bits, which is
            // well defined.
            seed = seed * 1103515245 + 12345;
            // The lowest bits of such a generator repeat after few steps, so they are shifted out
            // before the position is taken.
            const size_t at = (seed >> 8) % damaged.size();
            // The text holds nine characters: five of markup or an entity, a plain letter, a
            // control character, a byte that is never valid in UTF-8, and a space. The remainder
            // by 9 therefore stays within them and never picks the closing zero.
            damaged[at] = "<>/&x;\x01\xFF "[(seed >> 4) % 9];
        }
        TProjectInfo p;
        std::istringstream in(damaged);
        try {
            // Another kind of exception is not caught here and fails the test; a crash would end
            // the whole program.
            p.LoadFromStream(in);
        } catch (const Exception&) {
        }
    }
}

TEST_F(ProjectTest, WindowsAnsiProjectLoads)
{
    const std::string file = dir.file("old.xml");
    // The declaration names no encoding and the bytes are not valid UTF-8, so they have to be read
    // as Windows-1252. Byte 0x96 shows the difference from Latin-1, where it is a control
    // character and not a dash. The literal is split before the "e" because that letter would
    // otherwise be read as another hex digit.
    WriteFile(file, "<?xml version=\"1.0\" standalone =\"yes\"?>\r\n<Root>\r\n  <DatabaseConnection>\r\n"
                    "    <DBName>M\xFCller \x96 Stra\xDF" "e</DBName>\r\n  </DatabaseConnection>\r\n"
                    "  <ExportType>CSV</ExportType>\r\n</Root>\r\n");
    TProjectInfo p;
    p.LoadFromFile(file);
    // The name is held as UTF-8 after loading: 0xFC became C3 BC, 0x96 became E2 80 93 and 0xDF
    // became C3 9F.
    EXPECT_EQ(p.DatabaseConnection().DBName, "M\xC3\xBCller \xE2\x80\x93 Stra\xC3\x9F" "e");
}

TEST_F(ProjectTest, ConnectionKindsAndHasDatabase)
{
    TDatabaseConnectionInfo c;
    c.SetConnectionKind(6);
    EXPECT_EQ(c.ConnectionType, "Oracle");
    // Kind 7 has no name, so the setter leaves the text of kind 6 in place.
    c.SetConnectionKind(7);
    EXPECT_EQ(c.ConnectionType, "Oracle");
    // Names are read in any letter case, and a text that names no kind, the empty one included,
    // counts as kind 1.
    for (auto [text, kind] : std::vector<std::pair<std::string, int>>{
             {"sqlserver", 3}, {"OleDB", 1}, {"ODBCFILEDSN", 2}, {"odbc", 0}, {"Sybase", 1}, {"", 1}}) {
        c.ConnectionType = text;
        EXPECT_EQ(c.GetConnectionKind(), kind) << text;
    }
    TProjectInfo p;
    p.DatabaseConnection().Host = "h";
    p.DatabaseConnection().Login = "l";
    p.SetExportTypeCode(TExportTypeCode::CSV);
    // A host and a login are not enough here; the project counts as having a database once the
    // database name is set.
    EXPECT_FALSE(p.HasDatabase());
    p.DatabaseConnection().DBName = "d";
    EXPECT_TRUE(p.HasDatabase());
    // 17 is no export type, so the stored name is emptied and does not stay at the CSV set above.
    p.SetExportTypeCode(static_cast<TExportTypeCode>(17));
    EXPECT_EQ(p.ExportType, "");
}

// --- export types and the job model ------------------------------------------------

TEST(ExportTypes, NamesExtensionsAndPredicates)
{
    // This test has no fixture, so it has to register the writers itself.
    RegisterAllWriters();
    // The cast allows numbers that no type has, which the checks below need.
    auto code = [](int number) { return static_cast<TExportTypeCode>(number); };
    // The whole name must match, but in any letter case: "ms excel" is found, while the beginning
    // "MS" is not.
    EXPECT_EQ(ExportTypeByName("ms excel"), TExportTypeCode::XLS);
    EXPECT_EQ(ExportTypeByName("MS"), TExportTypeCode::None);
    EXPECT_EQ(ExportTypeByName(""), TExportTypeCode::None);
    EXPECT_EQ(ExportTypeByName("oracle export utility"), TExportTypeCode::OracleExport);
    // The number below the first type, the one after the last and a far one all give an empty text
    // rather than an error.
    for (int number : {0, 17, 255}) {
        EXPECT_EQ(ExportTypeName(code(number)), "");
        EXPECT_EQ(ExportTypeExtension(code(number)), "");
    }
    EXPECT_EQ(ExportTypeExtension(TExportTypeCode::DOC), ".doc");
    EXPECT_EQ(ExportTypeName(TExportTypeCode::BlobFiles), "BLOB data to files");
    // One row per code 0..17: dest file, dest table, split, single, data formats, field selection.
    const char* rows[18] = {"....DF", "F.S.DF", "F.S.DF", "FTS..F", "F.S.DF", ".T.S.F", "F....F",
                            "F.S.DF", "F...DF", "F...DF", "F...DF", "F...DF", "F...DF", "F.S.DF",
                            ".....F", "...S..", "...S..", "....DF"};
    // Builds the six answers for each code into a text like those in the table and compares the
    // two. A full stop means no. As "S" stands for both split and single, its position decides:
    // row 3, "FTS..F", can split, and row 15, "...S..", is single.
    for (int number = 0; number < 18; ++number) {
        const TExportTypeCode c = code(number);
        const std::string expected = rows[number];
        const std::string got = std::string(ExportTypeHasDestFileName(c) ? "F" : ".") +
                                (ExportTypeHasDestTableName(c) ? "T" : ".") +
                                (ExportTypeCanSplitFiles(c) ? "S" : ".") +
                                (IsSingleFileExportType(c) ? "S" : ".") +
                                (ExportTypeHasDataFormats(c) ? "D" : ".") +
                                (ExportTypeHasFieldSelection(c) ? "F" : ".");
        EXPECT_EQ(got, expected) << number;
    }
    // Each case is a type code, a connection kind and the answer. Types 15 and 16 are tied to a
    // kind, 4 and 6 here, while the numbers 0 and 17, which are no types, are refused.
    struct Allowed { int code, kind; bool allowed; };
    for (Allowed a : {Allowed{15, 3, false}, Allowed{15, 4, true}, Allowed{16, 4, false}, Allowed{16, 6, true},
                      Allowed{14, 0, true}, Allowed{0, 3, false}, Allowed{17, 4, false}})
        EXPECT_EQ(IsExportTypeAllowed(code(a.code), a.kind), a.allowed) << a.code << "/" << a.kind;
    // Kinds 0 and 2 share one name, so a name does not lead back to a single kind. Kind 7 has
    // none.
    EXPECT_EQ(ConnectionKindName(0), "ODBC Driver");
    EXPECT_EQ(ConnectionKindName(2), "ODBC Driver");
    EXPECT_EQ(ConnectionKindName(7), "");
    EXPECT_EQ(ExportTypeUtility(TExportTypeCode::MySQLDump), "mysqldump.exe");
    EXPECT_TRUE(ExportTypeCanUseSingleFile(TExportTypeCode::XML));
    EXPECT_TRUE(IsBlobExportType(TExportTypeCode::BlobFiles));
}

// Assign has to copy the plain values and also the lists an object owns, as separate objects. The
// second half covers carrying parameter values from one list to another.
TEST(JobModel, CopyingCopiesEveryValueAndTheOwnedLists)
{
    TExportObjectList list;
    TExportedObjectInfo* o = list.Add();
    EXPECT_EQ(o->RecordsPerFile, 10000);
    EXPECT_FALSE(o->UseMultipleFiles);
    o->ObjType = eotView;
    o->TableName = "v";
    o->Fields().Add()->FieldName = "A";
    o->QuerySQL.Add("select 1");
    o->QueryParams().Add()->Name = "p";
    o->FilterSql = "a > 1";
    // The value needs more than 32 bits, so a copy through a narrower type would show.
    o->Data = 1234567890123;
    TExportObjectList copy;
    // This entry has to disappear: Assign replaces the list, and the count of 1 below proves it.
    copy.Add()->TableName = "stale";
    copy.Assign(list);
    ASSERT_EQ(copy.Count(), 1);
    const TExportedObjectInfo* c = copy.GetItem(0);
    EXPECT_EQ(c->ObjType, eotView);
    EXPECT_EQ(c->Fields().GetItem(0)->FieldName, "A");
    EXPECT_EQ(c->QuerySQL.Text(), o->QuerySQL.Text());
    // The value was never set, so this is the default text of a new parameter, copied like any
    // other.
    EXPECT_EQ(c->QueryParams().GetItem(0)->Value, "Null");
    EXPECT_EQ(c->FilterSql, "a > 1");
    EXPECT_EQ(c->Data, 1234567890123);
    // Different addresses show that the field was copied. With a shared one, a change or the end
    // of one list would reach the other.
    EXPECT_NE(c->Fields().GetItem(0), o->Fields().GetItem(0));

    TQueryParameters from, to;
    auto add = [](TQueryParameters& l, const char* name, TFieldType type, const char* value) {
        TQueryParameter* p = l.Add();
        p->Name = name;
        p->DataType = type;
        p->Value = value;
    };
    add(from, "a", ftInteger, "1");
    add(from, "B", ftString, "x");
    add(from, "c", ftString, "y");
    // The targets start at "Null", so a value that was not carried over can be told from one that
    // was.
    add(to, "a", ftInteger, "Null");
    add(to, "b", ftString, "Null");
    add(to, "c", ftInteger, "Null");
    // A value is carried over when the name, compared with case, and the type both agree. Just "a"
    // meets both conditions here.
    CopyQueryParameterValues(from, to);
    EXPECT_EQ(to.FindByName("a")->Value, "1");
    EXPECT_EQ(to.FindByName("b")->Value, "Null");  // names differ in case
    EXPECT_EQ(to.FindByName("c")->Value, "Null");  // types differ
}

// --- stored passwords ------------------------------------------------------------

TEST_F(ProjectTest, XXEncodingMatchesUuencodeOverTheXXAlphabet)
{
    // The lengths 1, 2 and 3 cover each padding of a three-byte group. 45 fills one line of the
    // encoding, 46 begins a second and 100 needs three, of 45, 45 and 10 bytes. The sample with a
    // zero byte needs its length given, or it would end there.
    std::vector<std::string> samples{"a", "ab", "abc", "secret", std::string("\0\xFF\x80 z", 5),
                                     std::string(45, 'q'), std::string(46, 'r'), std::string(100, '\x01'),
                                     "p\xC3\xA4ss w\xC3\xB6rd"};
    std::string input;
    for (const auto& s : samples) {
        // The samples travel as hex digits, one per line, because their own zero bytes and spaces
        // would not survive the split on the Python side.
        std::string hex;
        // The unsigned type matters: a negative char would be widened with its sign and print as
        // more than two digits.
        for (unsigned char c : s) {
            char buf[3];
            std::snprintf(buf, sizeof buf, "%02x", c);
            hex += buf;
        }
        input += hex + "\n";
    }
    // Each run of 45 bytes becomes one uuencoded line, whose characters are swapped for those at
    // the same index of the XX alphabet. Spaces stand for zero, which is why backtick is off and
    // just the line break is stripped. The lines are joined without separators, each still
    // beginning with its own count.
    const auto r = RunPython(
        "import sys, binascii\n"
        "uu = ''.join(chr(32 + i) for i in range(64))\n"
        "xx = '+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'\n"
        "for line in sys.stdin.read().split():\n"
        "    data = bytes.fromhex(line)\n"
        "    out = ''\n"
        "    for i in range(0, len(data), 45):\n"
        "        enc = binascii.b2a_uu(data[i:i + 45], backtick=False).decode().rstrip('\\n')\n"
        "        out += ''.join(xx[uu.index(c)] for c in enc)\n"
        "    print(out)\n",
        {}, input);
    // The answers come back in the order of the samples, one line each, so both loops must run
    // over the same list.
    std::istringstream lines(r.out);
    for (const auto& s : samples) {
        std::string expected;
        std::getline(lines, expected);
        EXPECT_EQ(XXEncode(s), expected);
        std::string back;
        ASSERT_TRUE(XXDecode(expected, back));
        EXPECT_EQ(back, s);
    }
    // One byte takes a count character and one full group of four. The count 1 is written as the
    // alphabet's second character, "-".
    EXPECT_EQ(XXEncode("x").size(), 5u);
    EXPECT_EQ(XXEncode("x")[0], '-');
}

TEST_F(ProjectTest, DecodingTheOlderAndPlainForms)
{
    struct Case { std::string stored, password; };
    // A text without a known prefix is taken as the password itself, and so is one whose
    // ciphertext1_ part cannot be decoded. The count in "zabcd" is 63, above the limit of 45, and
    // "1ab" promises 3 bytes, which need four characters, but has two. Fifty characters make a
    // second encoded line. The prefix is compared with case.
    const std::vector<Case> cases{
        {"", ""},
        {"plain pw", "plain pw"},
        {"ciphertext1_", ""},
        {"ciphertext1_" + XXEncode("pw"), "pw"},
        {"ciphertext1_" + XXEncode(std::string(50, 'z')), std::string(50, 'z')},
        {"ciphertext1_0Q/", "ciphertext1_0Q/"},        // outside the alphabet
        {"ciphertext1_zabcd", "ciphertext1_zabcd"},    // count above 45
        {"ciphertext1_1ab", "ciphertext1_1ab"},        // cut off
        {"Ciphertext1_" + XXEncode("pw"), "Ciphertext1_" + XXEncode("pw")},
        // A seal that does not open gives no password.
        {"ciphertext2_not base64!", ""},
        {"ciphertext2_", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeStoredPassword(c.stored), c.password) << c.stored;
        // Among these cases just the ones with the ciphertext2_ prefix are reported as not
        // opening. A ciphertext1_ text that cannot be decoded still counts as opened, since it is
        // returned unchanged.
        EXPECT_EQ(StoredPasswordOpens(c.stored), !c.stored.starts_with("ciphertext2_")) << c.stored;
    }
}

TEST_F(ProjectTest, PasswordsAreSealedUnderAPrivateKey)
{
    // An empty password stays empty and is not sealed, so a stored empty text keeps meaning
    // "none".
    EXPECT_EQ(EncodeStoredPassword(""), "");
    const std::string a = EncodeStoredPassword("s3cret \xC3\xA4");
    const std::string b = EncodeStoredPassword("s3cret \xC3\xA4");
    EXPECT_TRUE(a.starts_with("ciphertext2_"));
    EXPECT_NE(a, b);  // a fresh nonce each time
    EXPECT_EQ(a.find("s3cret"), std::string::npos);
    EXPECT_EQ(DecodeStoredPassword(a), "s3cret \xC3\xA4");
    EXPECT_EQ(DecodeStoredPassword(b), "s3cret \xC3\xA4");

    // The key file exists by now because the encoding above made it, below the folder that SetUp
    // put into XDG_CONFIG_HOME.
    const std::string key = StoredPasswordKeyFile();
    EXPECT_EQ(key, dir.file("Velmora/key"));
    // Its owner alone may read and write it, as whoever reads the key can open the stored
    // passwords.
    EXPECT_EQ(FileMode(key), 0600u);
    EXPECT_EQ(std::filesystem::file_size(key), 32u);

    // A changed byte, or another user's key: no password, and the caller
    // can tell.
    std::string tampered = a;
    // Swapping in "B" where an "A" stands guarantees a real change that is still a valid
    // character. The third place from the end is never base64 padding, which takes two at most.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    // A failed opening looks like an empty password, so callers that need to know the difference
    // have to ask StoredPasswordOpens.
    EXPECT_EQ(DecodeStoredPassword(tampered), "");
    EXPECT_FALSE(StoredPasswordOpens(tampered));
    EXPECT_TRUE(StoredPasswordOpens(a));
    // Without its key the untouched text no longer opens, just as it would not for a user with a
    // different one.
    std::filesystem::remove(key);
    EXPECT_EQ(DecodeStoredPassword(a), "");
    EXPECT_FALSE(StoredPasswordOpens(a));
    EXPECT_FALSE(std::filesystem::exists(key));  // decoding never makes a key
}

TEST_F(ProjectTest, ProjectsWithASecretArePrivateAndOlderFormsAreWrittenSealed)
{
    const std::string file = dir.file("old.xml");
    // The file holds one password in the ciphertext1_ form and one as plain text, the two forms
    // that saving has to replace.
    WriteFile(file, "<Root><DatabaseConnection><DBName>d</DBName><Password>ciphertext1_" + XXEncode("pw1") +
                        "</Password><SSHPassword>plain2</SSHPassword></DatabaseConnection></Root>");
    TProjectInfo p;
    p.LoadFromFile(file);
    // Loading alone already gives a readable password, whichever form the file used.
    EXPECT_EQ(DecodeStoredPassword(p.DatabaseConnection().Password), "pw1");

    const std::string saved = dir.file("new.xml");
    p.SaveToFile(saved);
    ExpectWellFormed(saved);
    // The saved project holds secrets, so nobody but its owner gets any right to it.
    EXPECT_EQ(FileMode(saved), 0600u);
    const std::string text = ReadFile(saved);
    // Neither old form may be left in the new file, not even beside the sealed one.
    EXPECT_EQ(text.find("ciphertext1_"), std::string::npos);
    EXPECT_EQ(text.find("plain2"), std::string::npos);
    TProjectInfo q;
    q.LoadFromFile(saved);
    // The sealed form is what a loaded project holds; the password itself appears when it is
    // decoded.
    EXPECT_TRUE(IsSealedStoredPassword(q.DatabaseConnection().Password));
    EXPECT_EQ(DecodeStoredPassword(q.DatabaseConnection().Password), "pw1");
    EXPECT_EQ(DecodeStoredPassword(q.DatabaseConnection().SSHPassword), "plain2");

    // Without a secret the file gets the usual mode.
    TProjectInfo open;
    open.DatabaseConnection().DBName = "d";
    const std::string plain = dir.file("plain.xml");
    open.SaveToFile(plain);
    // The full mode depends on the umask, so just the owner's two bits are fixed here; 022 would
    // give 0644. The next check needs a umask that leaves the group or others at least one right.
    EXPECT_EQ(FileMode(plain) & 0600u, 0600u);
    EXPECT_NE(FileMode(plain), 0600u);
}

// --- writer settings ------------------------------------------------------------------

TEST(WriterSettings, DefaultsCapabilitiesAndCopying)
{
    TOfficeWriterProperties office;
    // Supports tells by the interface which settings a class has. Code that handles writers in
    // general relies on these answers, so each yes and no is part of the contract.
    EXPECT_TRUE(Supports<IFileWritable>(&office));
    EXPECT_TRUE(Supports<ICaptionWritable>(&office));
    EXPECT_FALSE(Supports<ITextWritable>(&office));
    EXPECT_FALSE(Supports<IMultipleFileWritable>(&office));
    EXPECT_TRUE(office.CaptionProp().WriteCaptions);
    EXPECT_EQ(office.DataStyle().Font().Name(), "Arial");
    EXPECT_EQ(office.DataStyle().Font().Size(), 12);
    EXPECT_EQ(office.DataStyle().BackgroundColor, clWhite);
    EXPECT_EQ(office.CaptionStyle().BackgroundColor, clGray);
    EXPECT_TRUE(office.CaptionStyle().Font().Style().Contains(fsBold));

    TExcelWriterProperties excel;
    // Excel and DBF settings both name a file, but just the Excel ones allow adding to an existing
    // one.
    EXPECT_TRUE(Supports<IFileWritable>(&excel)->CanAppendToExistingFile());
    EXPECT_TRUE(Supports<IMultipleFileWritable>(&excel));
    EXPECT_EQ(excel.Font().FontName, "MS Sans Serif");
    EXPECT_EQ(excel.Font().FontSize, 10);
    EXPECT_EQ(excel.ExcelFormats().CurrencyFormat, "");
    TDBFWriterProperties dbf;
    EXPECT_FALSE(Supports<IFileWritable>(&dbf)->CanAppendToExistingFile());
    EXPECT_FALSE(Supports<ICaptionWritable>(&dbf));

    // Across classes only the shared capabilities and formats are copied.
    Supports<IFileWritable>(&excel)->SetFileName("a.xls");
    Supports<IFileWritable>(&excel)->SetDropFileIsExist(true);
    Supports<IFileWritable>(&excel)->SetDontCreateEmptyFiles(true);
    excel.CaptionProp().WriteCaptions = false;
    excel.DataFormats().NullValue = "NULL";
    // The two classes differ, so Assign copies what both understand: the file name, the replace
    // switch, the caption switch and the data formats.
    office.Assign(excel);
    EXPECT_EQ(office.FileProp().FileName, "a.xls");
    EXPECT_TRUE(office.FileProp().DropFileIsExist);
    // Still false although the source had it set to true, so this switch is not among the values
    // copied between classes.
    EXPECT_FALSE(office.FileProp().DontCreateEmptyFiles);
    EXPECT_FALSE(office.CaptionProp().WriteCaptions);
    EXPECT_EQ(office.DataFormats().NullValue, "NULL");

    TOfficeWriterProperties other;
    other.DataStyle().Font().SetSize(20);
    other.CaptionStyle().BackgroundColor = 0x123456;
    // Between objects of the same class the settings that belong to it, such as the two styles,
    // are copied as well.
    office.Assign(other);
    EXPECT_EQ(office.DataStyle().Font().Size(), 20);
    EXPECT_EQ(office.CaptionStyle().BackgroundColor, 0x123456);
    // A font is no writer settings object, so there is nothing to take over, and the call throws
    // instead of doing nothing.
    EXPECT_THROW(office.Assign(TExcelFont()), EConvertError);
}

TEST(WriterSettings, DataFormatsComeFromTheLocaleAndKeepTheTimeOfDay)
{
    // The fields the checks depend on are overwritten, so the result does not vary with the locale
    // of the machine.
    TFormatSettings locale = TFormatSettings::Default();
    locale.DecimalSeparator = ",";
    locale.ThousandSeparator = "\xE2\x80\xAF";  // narrow no-break space
    locale.ShortDateFormat = "dd.mm.yyyy";
    locale.LongTimeFormat = "hh:nn:ss";
    TDataWriterFormats f(locale);
    // The format is made of the short date and the long time with a space between, so the seconds
    // are kept.
    EXPECT_EQ(f.DateTimeFormat, "dd.mm.yyyy hh:nn:ss");
    EXPECT_EQ(f.BooleanTrue, "true");
    EXPECT_EQ(f.NullValue, "null");

    class TStore : public TXMLStorage {};
    TStore s;
    // With this off, the storage writes the object StoredObject points to and not itself. The
    // pointer must stay valid during saving and loading.
    s.StoreSelf = false;
    s.StoredObject = &f;
    std::ostringstream out;
    s.SaveToStream(out);
    // Separators are stored as the number of their character: 44 is the comma and 8239 is U+202F,
    // which takes three bytes in UTF-8. Storing the number of the first byte would lose it.
    EXPECT_NE(out.str().find("<DecimalSeparator>44</DecimalSeparator>"), std::string::npos);
    EXPECT_NE(out.str().find("<DecimalThousandSeparator>8239</DecimalThousandSeparator>"), std::string::npos);
    TDataWriterFormats g(TFormatSettings::Default());
    // The same storage now points to a second object, which has default formats, so the separators
    // checked below come from the stream.
    s.StoredObject = &g;
    std::istringstream in(out.str());
    s.LoadFromStream(in);
    EXPECT_EQ(g.DecimalSeparator, ",");
    EXPECT_EQ(g.DecimalThousandSeparator, "\xE2\x80\xAF");
}

// --- application options ----------------------------------------------------------------

class OptionsTest : public ::testing::Test {
protected:
    TempDir dir;
    // Makes options whose two configuration files lie in the test's own folder, away from the
    // user's. Neither file exists at first. A second call within a test gives a fresh object over
    // the same paths, which is how the tests read back what was saved.
    std::unique_ptr<TExportOptions> Make()
    {
        // The constants must be in force before the constructor runs, as it names the work folder
        // after the application's title.
        UseTestAppConsts();
        auto o = std::make_unique<TExportOptions>(dir.file("docs"));
        o->LocalConfigFile = dir.file("app/config.xml");
        o->CommonConfigFile = dir.file("common/Velmora/Tarnwick/config.xml");
        return o;
    }
};

TEST_F(OptionsTest, SavedElementsFollowTheStoredOrder)
{
    std::filesystem::create_directory(dir.file("docs"));
    auto o = Make();
    EXPECT_EQ(o->WorkDirectory, dir.file("docs") + "/Tarnwick Test");
    // The constructor has made these folders already; Save has not been called yet.
    EXPECT_TRUE(std::filesystem::is_directory(o->ProjectDirectory));
    EXPECT_TRUE(std::filesystem::is_directory(o->LogDirectory));
    o->RecentProjects.Add("/p/a.xml");
    o->RecentProjects.Add("/p/b.xml");
    // There is no local file, so this goes to the common one, whose folders do not exist either
    // and are made on the way.
    o->Save();
    const std::string file = o->CommonConfigFile;
    ExpectWellFormed(file);
    EXPECT_EQ(ElementOrder(file, {".", "RecentProjects", "DefaultExcelOptions", "DefaultExcelOptions/DataFormats",
                                  "DefaultExcelOptions/CaptionFont", "DefaultHtmlOptions", "DefaultOfficeOptions",
                                  "DefaultOfficeOptions/CaptionStyle"}),
              ".: RecentProjects WorkDirectory ProjectDirectory LogDirectory ProjectCounter ConfirmExit "
              "LoadProjectMessage AskSaveProject AskLoadProject AccessFileMRUList ExportDirMRUList PathToMySQLDump "
              "PathToOraExport DefaultExcelOptions DefaultHtmlOptions DefaultOfficeOptions\n"
              "RecentProjects: item0 item1\n"
              "DefaultExcelOptions: Font CaptionFont EnableCaptions DataFormats\n"
              "DefaultExcelOptions/DataFormats: DateTimeFormat DateFormat TimeFormat IntegerFormat FloatFormat "
              "CurrencyFormat\n"
              "DefaultExcelOptions/CaptionFont: FontName FontSize FontStyle\n"
              "DefaultHtmlOptions: EnableCaptions Font BgColor BgCaptionColor CaptionFont\n"
              "DefaultOfficeOptions: DataStyle CaptionStyle EnableCaptions\n"
              "DefaultOfficeOptions/CaptionStyle: Font BackgroundColor\n");
    const std::string text = ReadFile(file);
    // The format is full of signs, quotes among them, and has to reach the file unchanged.
    EXPECT_NE(text.find("<CurrencyFormat>_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)</CurrencyFormat>"),
              std::string::npos);
    EXPECT_NE(text.find("<FontStyle>1</FontStyle>"), std::string::npos);
    // An empty list still gets its element, with the end tag on a line of its own.
    EXPECT_NE(text.find("<AccessFileMRUList>\r\n  </AccessFileMRUList>"), std::string::npos);

    auto back = Make();
    // Switched away from the saved value, so that the check below proves it was read from the
    // file.
    back->ConfirmExit = false;
    ASSERT_TRUE(back->Load());
    EXPECT_EQ(back->RecentProjects.ToVector(), (std::vector<std::string>{"/p/a.xml", "/p/b.xml"}));
    EXPECT_TRUE(back->ConfirmExit);
    EXPECT_TRUE(back->AccessFileMRUList.IsEmpty());
}

// A documents folder that is not there yet is made with the work folders;
// folders a configuration file holds empty (saved by a session that could
// not make them) are the ones made now.
TEST_F(OptionsTest, TheWorkFoldersAreMadeWithAMissingDocumentsFolder)
{
    // Unlike in the test before, the documents folder is not created first.
    auto o = Make();
    EXPECT_EQ(o->WorkDirectory, dir.file("docs") + "/Tarnwick Test");
    EXPECT_TRUE(std::filesystem::is_directory(o->ProjectDirectory));
    EXPECT_TRUE(std::filesystem::is_directory(o->LogDirectory));
    std::filesystem::create_directories(dir.file("common/Velmora/Tarnwick"));
    WriteFile(o->CommonConfigFile, "<Root><WorkDirectory></WorkDirectory><ProjectDirectory></ProjectDirectory>"
                                   "<LogDirectory>/elsewhere/logs</LogDirectory></Root>");
    // The two empty entries must not wipe out the folders the constructor chose, while the log
    // folder, which has a value, is taken as it stands.
    ASSERT_TRUE(o->Load());
    EXPECT_EQ(o->ProjectDirectory, o->WorkDirectory + "/Projects");
    EXPECT_EQ(o->WorkDirectory, dir.file("docs") + "/Tarnwick Test");
    EXPECT_EQ(o->LogDirectory, "/elsewhere/logs");
}

TEST_F(OptionsTest, LocationRulesAndMissingParts)
{
    {
        UseTestAppConsts();
        // Made without Make, whose replaced paths would hide the defaults checked here. Nothing is
        // loaded or saved through this object.
        TExportOptions defaults(dir.file("docs"));
        EXPECT_EQ(defaults.CommonConfigFile, GetAppConsts()->GetConfigFileName());
        EXPECT_EQ(defaults.LocalConfigFile, GetApplicationFolder() + "config.xml");
    }
    auto o = Make();
    // A missing configuration is no error: Load answers false and the defaults stay, as the
    // counter of 1 shows.
    EXPECT_FALSE(o->Load());
    EXPECT_EQ(o->ProjectCounter, 1);

    // A local config.xml wins for loading and saving; the common one stays.
    std::filesystem::create_directories(dir.file("app"));
    WriteFile(o->LocalConfigFile, "<Root><ProjectCounter>5</ProjectCounter>"
                                  "<DefaultExcelOptions><Font><FontSize>14</FontSize></Font></DefaultExcelOptions>"
                                  "</Root>");
    ASSERT_TRUE(o->Load());
    EXPECT_EQ(o->ProjectCounter, 5);
    // A part of the file may name a single nested value; it is set, and the parts the file does
    // not mention keep their defaults.
    EXPECT_EQ(o->DefaultExcelOptions.Font.FontSize, 14);
    EXPECT_EQ(o->DefaultHtmlOptions.Font.Name(), "MS Sans Serif");  // absent: defaults kept
    EXPECT_EQ(o->DefaultHtmlOptions.Font.Size(), 8);
    EXPECT_EQ(o->DefaultHtmlOptions.BgCaptionColor, clGray);
    EXPECT_TRUE(o->DefaultHtmlOptions.CaptionFont.Style().Contains(fsBold));
    o->ProjectCounter = 6;
    o->Save();
    // Save went to the local file because that one exists. The common file was never there, and
    // must not be created beside it.
    EXPECT_FALSE(std::filesystem::exists(o->CommonConfigFile));
    ExpectWellFormed(o->LocalConfigFile);
    EXPECT_NE(ReadFile(o->LocalConfigFile).find("<ProjectCounter>6</ProjectCounter>"), std::string::npos);

    // A broken file is an error naming it; nothing is taken from it.
    WriteFile(o->LocalConfigFile, "<Root><ProjectCounter>9</ProjectCounter><ConfirmExit>False");
    // A fresh object, because the earlier one already holds the counter 6 and would not show
    // whether the defaults were kept.
    auto p = Make();
    try {
        p->Load();
        // Reached only if Load returns without an exception, which would mean that the broken file
        // was accepted.
        FAIL();
    } catch (const EXMLReaderException& e) {
        // The message has to contain the path, so the user can tell which of the two possible
        // files is damaged.
        EXPECT_NE(e.Message().find(o->LocalConfigFile), std::string::npos);
    }
    // The counter element was complete before the text broke off, yet its 9 is not taken over:
    // values are applied after the whole file has been read without an error.
    EXPECT_EQ(p->ProjectCounter, 1);
    EXPECT_TRUE(p->ConfirmExit);
}

}  // namespace
