// The option pages: output format options stored into a project (read by
// python3's xml.etree) and loaded back, the style frames and their
// defaults, the data formats under injected locales, the file options
// sample, and the file-name edit.

#include "AppTestSupport.h"

#include "app/DataFormatFrame.h"
#include "app/ExportOptionsFrames.h"
#include "app/FileNameEdit.h"
#include "app/FileOptionsFrame.h"
#include "app/StyleFrames.h"
#include "engine/BaseExportEngine.h"
#include "engine/CSVDataWriter.h"
#include "engine/ExternalExport.h"
#include "engine/HTMLDataWriter.h"
#include "engine/ProjectClasses.h"
#include "engine/RTFDataWriter.h"
#include "engine/TextFileDataWriter.h"
#include "engine/XMLDataWriter.h"
#include "engine/WriterSettingsExcel.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/Utf8.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using namespace apptest;

// The project as python3's xml.etree reads it: "path = repr(text)" lines of
// every element with text, the path of tags below the root joined by "/".
std::map<std::string, std::string> ReadProject(TProjectInfo& project, const testsupport::TempDir& dir) {
    // The file stays in dir under this name. Tests load it again after the call, and another call
    // with the same dir overwrites it.
    const std::string file = dir.file("project.xml");
    project.SaveToFile(file);
    // Only elements without children are printed, an empty one as ''. repr() writes tabs and line
    // breaks as escapes, so a value keeps to one line and the first tab of the output always ends
    // the path.
    testsupport::CommandResult r = testsupport::RunPython(R"(
import sys, xml.etree.ElementTree as ET
def walk(e, path):
    for c in e:
        p = path + '/' + c.tag if path else c.tag
        if len(c) == 0: print('%s\t%s' % (p, repr(c.text or '')))
        walk(c, p)
walk(ET.parse(sys.argv[1]).getroot(), '')
)",
                                                          {file});
    std::map<std::string, std::string> values;
    for (const QString& line : QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf('\t');
        // When a path occurs more than once, the last element wins.
        values[line.left(tab).toStdString()] = line.mid(tab + 1).toStdString();
    }
    return values;
}

// The type is set before RecreateExportOptions() because the class of the options depends on it;
// the casts of ExportOptions() in the tests rely on that.
std::unique_ptr<TProjectInfo> ProjectOf(TExportTypeCode type) {
    auto project = std::make_unique<TProjectInfo>();
    project->SetExportTypeCode(type);
    project->RecreateExportOptions();
    return project;
}

// The first entry whose path ends with the name.
std::string Value(const std::map<std::string, std::string>& values, const std::string& name) {
    // The name has to match whole path parts: "Type" finds "a/Type" but not "a/DumpType". The map
    // is sorted, so the first match is the first by path and not by place in the file.
    for (const auto& [path, text] : values)
        if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
            (path.size() == name.size() || path[path.size() - name.size() - 1] == '/'))
            return text;
    // Differs from an element that is present but empty, which reads as two quotes.
    return "<missing>";
}

}  // namespace

TEST(TypeOptions, CsvAndTextSettingsGoIntoTheProjectAsTheirCharacters) {
    testsupport::TempDir dir;
    TExportTypeOptionsFrame frame;
    frame.SetExportType(TExportTypeCode::CSV);
    frame.CsvFieldDelimiter()->setEditText("TAB");
    // An empty qualifier box turns quoting off: QuoteText is stored as False.
    frame.CsvQuoteChar()->setEditText("");
    frame.CsvLineDelimiter()->setCurrentText("{LF}");
    auto csv = ProjectOf(TExportTypeCode::CSV);
    frame.StoreToProject(*csv);
    auto values = ReadProject(*csv, dir);
    // The expected text is the four characters '\t' with their quotes, the way Python's repr()
    // shows a real tab; the name TAB itself must not reach the project.
    EXPECT_EQ(Value(values, "ColumnDelimiter"), "'\\t'");
    EXPECT_EQ(Value(values, "QuoteText"), "'False'");
    EXPECT_EQ(Value(values, "WriteCaptions"), "'True'");

    // Loading shows the names again; a typed delimiter is kept as typed.
    auto& settings = static_cast<TCSVWriterProperties&>(*csv->ExportOptions());
    // The cast holds because the project was made for CSV. The reference is read again after later
    // stores, so StoreToProject has to write into this object and not replace it.
    settings.ColumnDelimiter = ";";
    settings.TextProp().QuoteText = true;
    settings.TextProp().QuoteChar = "'";
    frame.LoadFromProject(*csv);
    EXPECT_EQ(frame.CsvFieldDelimiter()->currentText().toStdString(), ";");
    EXPECT_EQ(frame.CsvQuoteChar()->currentText().toStdString(), "'");
    EXPECT_EQ(frame.CsvLineDelimiter()->currentText().toStdString(), "{LF}");
    frame.CsvFieldDelimiter()->setEditText("::");
    frame.StoreToProject(*csv);
    EXPECT_EQ(settings.ColumnDelimiter, "::");
    // The opposite direction: a real tab is shown by its name. QuoteChar still holds the
    // apostrophe, but with QuoteText off the box has to be empty.
    settings.ColumnDelimiter = "\t";
    settings.TextProp().QuoteText = false;
    frame.LoadFromProject(*csv);
    EXPECT_EQ(frame.CsvFieldDelimiter()->currentText().toStdString(), "TAB");
    EXPECT_EQ(frame.CsvQuoteChar()->currentText().toStdString(), "");

    // CR LF and CR come back from the project file as they went in.
    for (const char* row : {"{CR}{LF}", "{CR}"}) {
        frame.CsvLineDelimiter()->setCurrentText(row);
        frame.StoreToProject(*csv);
        // An XML parser turns a raw CR LF or CR into LF, so these values come back whole only when
        // the file holds them in an escaped form.
        csv->SaveToFile(dir.file("rows.xml"));
        TProjectInfo back;
        back.LoadFromFile(dir.file("rows.xml"));
        // Set to another row first, so the row seen afterwards can only come from the loaded
        // project.
        frame.CsvLineDelimiter()->setCurrentText("{LF}");
        frame.LoadFromProject(back);
        EXPECT_EQ(frame.CsvLineDelimiter()->currentText().toStdString(), row);
    }

    frame.SetExportType(TExportTypeCode::Text);
    frame.TextRowDelimiter()->setCurrentText("{LF}");
    auto text = ProjectOf(TExportTypeCode::Text);
    frame.StoreToProject(*text);
    values = ReadProject(*text, dir);
    EXPECT_EQ(Value(values, "RowDelimiter"), "'\\n'");
    TProjectInfo loaded;
    // ReadProject left project.xml in the folder, and its last call wrote the Text project over
    // the CSV one.
    loaded.LoadFromFile(dir.file("project.xml"));
    // A different row again, so that loading has something to change.
    frame.TextRowDelimiter()->setCurrentText("{CR}");
    frame.LoadFromProject(loaded);
    EXPECT_EQ(frame.TextRowDelimiter()->currentText().toStdString(), "{LF}");
}

// The qualifier is one character of any length in UTF-8: typing takes only
// the first, it goes into the project whole and comes back from the file.
TEST(TypeOptions, TheTextQualifierIsOneCharacterOfAnyLength) {
    testsupport::TempDir dir;
    TExportTypeOptionsFrame frame;
    frame.SetExportType(TExportTypeCode::CSV);
    QLineEdit* edit = frame.CsvQuoteChar()->lineEdit();
    // Sends one key event for each whole character and not for each UTF-16 unit, so a character
    // made of two units arrives in one piece. Key_unknown is used because the text of the event is
    // what counts.
    auto type = [edit](const char* text) {
        edit->clear();
        for (char32_t c : QString::fromUtf8(text).toStdU32String())
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromStdU32String(std::u32string(1, c)),
                                Qt::NoModifier);
    };
    // The first sample is two characters of two bytes each, the second one of four bytes followed
    // by "!". A limit counted in bytes or UTF-16 units would cut the latter character in half.
    for (const char* typed : {"\u00AB\u00BB", "\U0001D11E!"}) {
        type(typed);
        EXPECT_EQ(edit->text().toStdString(), Utf8Left(typed, 1)) << typed;
    }
    type("\u00AB");
    auto csv = ProjectOf(TExportTypeCode::CSV);
    frame.StoreToProject(*csv);
    auto& settings = static_cast<TCSVWriterProperties&>(*csv->ExportOptions());
    EXPECT_TRUE(settings.TextProp().QuoteText);
    EXPECT_EQ(settings.TextProp().QuoteChar, "\xC2\xAB");
    // The bytes C2 AB are U+00AB: 2 * 64 + 43 = 171, the number found in the file.
    EXPECT_EQ(Value(ReadProject(*csv, dir), "QuoteChar"), "'171'") << "stored as the character's code";
    TProjectInfo loaded;
    loaded.LoadFromFile(dir.file("project.xml"));
    // A plain quote is put in first, so the qualifier shown at the end must come from the file.
    frame.CsvQuoteChar()->setEditText("\"");
    frame.LoadFromProject(loaded);
    EXPECT_EQ(frame.CsvQuoteChar()->currentText().toStdString(), "\u00AB");
}

// The XML writer writes UTF-8 and declares it whatever a project asks: the
// page offers nothing else, shows a project that asked for iso-8859-1 as
// UTF-8 and stores what the file will declare.
TEST(TypeOptions, TheXmlPageOffersOnlyTheEncodingTheWriterWrites) {
    testsupport::TempDir dir;
    TExportTypeOptionsFrame frame;
    frame.SetExportType(TExportTypeCode::XML);
    // Puts the page's state into one string: the check mark, whether either control can be
    // changed, the current encoding and the rows on offer. "on UTF-8 of UTF-8;" thus means ticked,
    // both controls disabled and a single row.
    auto shown = [&] {
        std::string items;
        for (int i = 0; i < frame.XmlEncoding()->count(); ++i)
            items += frame.XmlEncoding()->itemText(i).toStdString() + ";";
        return std::string(frame.XmlAddEncoding()->isChecked() ? "on" : "off") +
               (frame.XmlAddEncoding()->isEnabled() || frame.XmlEncoding()->isEnabled() ? ", editable " : " ") +
               frame.XmlEncoding()->currentText().toStdString() + " of " + items;
    };
    EXPECT_EQ(shown(), "on UTF-8 of UTF-8;");
    auto latin = ProjectOf(TExportTypeCode::XML);
    auto& settings = dynamic_cast<TXMLWriterProperties&>(*latin->ExportOptions());
    // Both settings contradict what the writer does, so the page must overrule each of them on
    // loading and replace both when it stores.
    settings.EnableEncodingAttr = false;
    settings.EncodingAttr = "iso-8859-1";
    frame.LoadFromProject(*latin);
    EXPECT_EQ(shown(), "on UTF-8 of UTF-8;");
    frame.StoreToProject(*latin);
    const auto values = ReadProject(*latin, dir);
    EXPECT_EQ(Value(values, "EnableEncodingAttr"), "'True'");
    EXPECT_EQ(Value(values, "EncodingAttr"), "'UTF-8'");
}

TEST(TypeOptions, XmlMySqlAndRtfKeepTheirStoredForms) {
    testsupport::TempDir dir;
    TExportTypeOptionsFrame frame;
    frame.SetExportType(TExportTypeCode::XML);
    frame.XmlCreateXsd()->setChecked(true);
    auto xml = ProjectOf(TExportTypeCode::XML);
    frame.StoreToProject(*xml);
    EXPECT_EQ(Value(ReadProject(*xml, dir), "CenerateXsd"), "'True'") << "the element keeps its old spelling";
    // One file without a name fails and focuses the name; without one file it passes.
    frame.XmlFileName()->SetFileName("");
    // An empty name is accepted as long as one file is not asked for.
    EXPECT_TRUE(frame.Validate());
    frame.XmlOneFile()->setChecked(true);
    // A double negative: it passes when ticking the box has enabled the file name.
    EXPECT_FALSE(frame.XmlFileName()->isEnabled() == false);
    {
        // The block limits the scripted message box to this one call. The message has to be
        // announced before Validate() runs, since that is what shows it.
        TUiScope scope;
        scope.Ui().ExpectMessage("Export file name is empty! Please specify the file name.");
        EXPECT_FALSE(frame.Validate());
    }

    frame.SetExportType(TExportTypeCode::MySQLDump);
    frame.MySqlDisableKeys()->setChecked(true);
    frame.MySqlDumpType()->button(1)->setChecked(true);  // Structure Only
    // Choosing the structure disables the data options but does not untick them: DisableKeys stays
    // checked and is stored as True below. Code that reads the project must look at DumpType as
    // well.
    EXPECT_FALSE(frame.MySqlDataOptions()->isEnabled());
    EXPECT_TRUE(frame.MySqlDisableKeys()->isChecked());
    frame.MySqlFileName()->SetFileName("/tmp/dump.sql");
    auto dump = ProjectOf(TExportTypeCode::MySQLDump);
    frame.StoreToProject(*dump);
    auto values = ReadProject(*dump, dir);
    EXPECT_EQ(Value(values, "DisableKeys"), "'True'");
    EXPECT_EQ(Value(values, "DumpType"), "'dumpStructure'");
    EXPECT_EQ(Value(values, "CharacterSet"), "''") << "(Default) stores nothing";
    frame.MySqlDumpType()->button(2)->setChecked(true);
    EXPECT_FALSE(frame.MySqlExtractTriggers()->isEnabled());

    frame.SetExportType(TExportTypeCode::RTF);
    auto rtf = ProjectOf(TExportTypeCode::RTF);
    auto& settings = static_cast<TRtfWriterProperties&>(*rtf->ExportOptions());
    // A value that has no row of its own. The page has to fall back to Landscape, and storing then
    // writes the valid value over the odd one.
    settings.PageProp().PageOrientation = static_cast<TPageOrientation>(7);
    frame.LoadFromProject(*rtf);
    EXPECT_EQ(frame.RtfOrientation()->currentText().toStdString(), "Landscape");
    frame.StoreToProject(*rtf);
    EXPECT_EQ(settings.PageProp().PageOrientation, poLandscape);
    EXPECT_EQ(settings.PageProp().TopMargin, 20) << "the project's margin, loaded and stored again";
}

TEST(StyleFrames, DefaultFontNamesUnderlineAndTheDefaultsButton) {
    TPrivateConfig config;
    TExcelExportProps excel;
    TExcelWriterProperties xls;
    xls.Font().FontName = "Arial";
    excel.LoadFromProject(xls);
    // Row 0 is "(Default)". Arial was loaded before, so the empty name stored next shows that the
    // choice replaces the old font.
    excel.DataFont()->NameBox()->setCurrentIndex(0);
    EXPECT_EQ(excel.DataFont()->NameBox()->currentText().toStdString(), "(Default)");
    excel.StoreToProject(xls);
    EXPECT_EQ(xls.Font().FontName, "") << "Excel's (Default) stores no name";
    // Empty formats of a project leave the defaults, which are then stored.
    xls.ExcelFormats().IntegerFormat.clear();
    excel.LoadFromProject(xls);
    excel.StoreToProject(xls);
    EXPECT_EQ(xls.ExcelFormats().IntegerFormat, GetDefaultExcelIntegerFormat());

    THtmlExportPropsFrame html;
    THtmlWriterProperties page;
    // A project from a machine with other fonts must not lose its font name by being opened and
    // stored here. Hence the page shows "(Default)" but leaves the name alone, where the Excel
    // page above clears it.
    page.Font().SetName("No Such Font 4711");
    page.Font().SetStyle(TFontStyles{fsBold, fsUnderline});
    html.LoadFromProject(page);
    EXPECT_EQ(html.DataFont()->NameBox()->currentText().toStdString(), "(Default)") << "not installed";
    EXPECT_TRUE(html.DataFont()->BoldButton()->isChecked());
    html.StoreToProject(page);
    EXPECT_EQ(page.Font().Name(), "No Such Font 4711") << "HTML keeps the earlier name";
    EXPECT_EQ(page.Font().Style(), TFontStyles{fsBold}) << "underline is dropped";

    // "Set as Default" changes the options, which config.xml keeps; a new
    // frame then starts from them, the current settings stay as they were.
    TExportOptions options;
    // SaveDefaults() below takes no argument and writes into these options, so they must live
    // until the last call of it.
    html.LoadDefaults(&options);
    // The lowest byte is red: FF red, FF green and 00 blue make yellow. In the file the colour is
    // the decimal number 65535.
    html.DataBackground()->SetColor(0x00FFFF);  // yellow
    html.CaptionsBox()->setChecked(false);
    html.SaveDefaults();
    options.Save();
    // SaveDefaults() reaches the options alone; the project keeps the white that was stored into
    // it before the colour changed.
    EXPECT_EQ(page.BgColor, clWhite);
    testsupport::CommandResult r = testsupport::RunPython(R"(
import sys, xml.etree.ElementTree as ET
d = ET.parse(sys.argv[1]).getroot().find('DefaultHtmlOptions')
print(d.find('BgColor').text, d.find('EnableCaptions').text)
)",
                                                          {config.ConfigFile()});
    EXPECT_EQ(r.out, std::to_string(0x00FFFF) + " False\n") << r.err;
    // A second object loaded from config.xml, so the values checked next have been through the
    // file and are not left over in memory.
    TExportOptions next;
    next.Load();
    THtmlExportPropsFrame fresh;
    fresh.LoadDefaults(&next);
    EXPECT_EQ(fresh.DataBackground()->Color(), 0x00FFFF);
    EXPECT_FALSE(fresh.CaptionsBox()->isChecked());
    // Loading has to bring the dependent controls into line too: without captions their font
    // cannot be edited.
    EXPECT_FALSE(fresh.CaptionFont()->isEnabled());
}

TEST(DataFormats, ListsFollowTheLocaleAndSeparatorsStoreAsCharacters) {
    TDataFormatFrame frame;
    // A German locale built with localedef into a folder of the test's own.
    testsupport::TempDir dir;
    const std::string folder = dir.file("locales");
    std::filesystem::create_directories(folder);
    testsupport::CommandResult made = testsupport::RunPython(R"(
import subprocess, sys
sys.exit(subprocess.run(['localedef', '-i', 'de_DE', '-f', 'UTF-8', sys.argv[1] + '/de_DE.UTF-8']).returncode)
)",
                                                             {folder});
    // Where localedef or its German source is not installed, the German part is skipped and the
    // test goes on with the rest.
    if (made.exitCode == 0) {
        const char* old = std::getenv("LOCPATH");
        // Copied because setenv() may invalidate the pointer from getenv(). Afterwards old serves
        // just to tell whether the variable was set at all, so that an unset one is removed again
        // and not left empty.
        const std::string saved = old ? old : "";
        setenv("LOCPATH", folder.c_str(), 1);
        const TFormatSettings german = TFormatSettings::FromLocaleName("de_DE.UTF-8");
        old ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
        frame.SetFormatSettings(german);
        EXPECT_EQ(frame.DecimalSymbol()->currentText().toStdString(), ",");
        // Compared with what the locale gave and not with fixed text, since the currency sign and
        // the date pattern depend on the installed locale source.
        EXPECT_EQ(frame.CurrencySymbol()->currentText().toStdString(), german.CurrencyString);
        EXPECT_EQ(frame.DateFormat()->currentText().toStdString(), german.ShortDateFormat);
    }
    TFormatSettings odd = TFormatSettings::Default();
    // A separator is a string and not a single byte: this one takes two in UTF-8. It is not among
    // the rows on offer, so the page has to add it.
    odd.DecimalSeparator = "\xC2\xB7";  // middle dot
    frame.SetFormatSettings(odd);
    EXPECT_EQ(frame.DecimalSymbol()->itemText(0).toStdString(), "\xC2\xB7") << "added at the top";
    EXPECT_EQ(frame.DecimalSymbol()->currentIndex(), 0);
    EXPECT_EQ(frame.DigitGroupingSymbol()->currentText().toStdString(), "");

    frame.SetFormatSettings(TFormatSettings::Default());
    // SPACE is the row's name for a blank, and the empty row means no separator. The two must stay
    // apart in the project.
    frame.DigitGroupingSymbol()->setCurrentText("SPACE");
    frame.CurrDigitGroupingSymbol()->setCurrentText("");
    // The blanks around the null text are trimmed, whereas the blank that serves as a separator
    // has to be kept.
    frame.NullValue()->setText(" NULL ");
    TDataWriterFormats formats(TFormatSettings::Default());
    frame.StoreFormats(formats);
    EXPECT_EQ(formats.DecimalThousandSeparator, " ");
    EXPECT_EQ(formats.CurrencyThousandSeparator, "");
    EXPECT_EQ(formats.NullValue, "NULL");
    // Through a project file and back.
    testsupport::TempDir files;
    TProjectInfo project;
    project.SetExportTypeCode(TExportTypeCode::CSV);
    project.RecreateExportOptions();
    project.ExportOptions()->DataFormats().Assign(formats);
    project.SaveToFile(files.file("p.xml"));
    TProjectInfo loaded;
    loaded.LoadFromFile(files.file("p.xml"));
    // A fresh page, so what it shows comes from the loaded file.
    TDataFormatFrame other;
    other.LoadFormats(loaded.ExportOptions()->DataFormats());
    EXPECT_EQ(other.DigitGroupingSymbol()->currentText().toStdString(), "SPACE");
    EXPECT_EQ(other.CurrDigitGroupingSymbol()->currentText().toStdString(), "");
    // The empty separator must come back empty and not be replaced by a default.
    EXPECT_EQ(loaded.ExportOptions()->DataFormats().CurrencyThousandSeparator, "");
}

// Qt sets the process locale from the environment; the program's start-up
// (repeated by the test main) puts the C library's numbers and case rules
// back to the classic ones, which the ODBC drivers rely on, while the user's
// separators stay where values are shown by the user's settings. The
// entries app_tests_de_DE and app_tests_tr_TR run this under two
// comma-decimal locales, one of them Turkish.
TEST(UsersLocale, TheCLibraryStaysClassicAndTheUsersSeparatorsStayTheUsers) {
    char text[16];
    // Under a comma-decimal locale this would print "12,50", and strtod would stop at the dot and
    // return 12.
    std::snprintf(text, sizeof text, "%.2f", 12.5);
    EXPECT_STREQ(text, "12.50");
    EXPECT_EQ(std::strtod("12.50", nullptr), 12.5);
    EXPECT_EQ(std::toupper('i'), 'I');
    EXPECT_EQ(std::tolower('I'), 'i');

    const TFormatSettings user = TFormatSettings::FromUserLocale();
    // The comma is demanded only in runs that set the variable. Elsewhere the test just checks
    // that Qt, the format settings and the page agree on the separator.
    if (std::getenv("TW_TEST_LOCALE")) {
        EXPECT_EQ(user.DecimalSeparator, ",") << std::getenv("TW_TEST_LOCALE");
    }
    EXPECT_EQ(QLocale().decimalPoint().toStdString(), user.DecimalSeparator);
    TDataFormatFrame page;
    EXPECT_EQ(page.DecimalSymbol()->currentText().toStdString(), user.DecimalSeparator);
}

TEST(DataFormats, SamplesShowTheChosenPatternsAndSymbols) {
    TDataFormatFrame frame;
    frame.SetFormatSettings(TFormatSettings::Default());
    // A fixed moment whose month, day, hour, minute and second are distinct numbers, so a mixed-up
    // part of a pattern shows in the sample.
    frame.SetSampleMoment(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    // MM is the month (03) and mm the minutes (07); the T between date and time is copied as it
    // stands.
    frame.DateTimeFormat()->setEditText("YYYY-MM-DDTHH:mm:ss");
    EXPECT_EQ(frame.DateTimeSample()->text().toStdString(), "2024-03-05T14:07:09");
    frame.DecimalSymbol()->setCurrentText(",");
    frame.DigitGroupingSymbol()->setCurrentText(".");
    EXPECT_EQ(frame.NumberSample()->text().toStdString(), "1.234.567,89");
    frame.CurrDigits()->setCurrentText("0");
    // With no decimals the amount is rounded, 1234567.89 to 1234568. It has no dots, because the
    // grouping chosen above belongs to numbers and currency has a symbol of its own.
    EXPECT_EQ(frame.CurrencySample()->text().toStdString(), "$1234568");
    // The quote is never closed, as happens while a user is still typing the pattern.
    frame.DateFormat()->setEditText("yyyy-mm-dd 'open");
    EXPECT_FALSE(frame.DateSample()->text().isEmpty()) << "a refused pattern shows a text, never a crash";
}

TEST(FileOptions, TheSampleIsTheNamePythonBuildsFromTheSameMoment) {
    TExportFileOptionsFrame frame;
    // The page takes the time from this function, so the sample does not change with the real
    // clock.
    frame.SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 0); });
    frame.SetExportType(TExportTypeCode::CSV);
    testsupport::CommandResult r = testsupport::RunPython(R"(
import datetime
print(datetime.datetime(2024, 3, 5, 14, 7, 9).strftime('employee %Y-%m-%d %H%M%S.csv'))
)");
    // Python's print ends the line, hence the added line break.
    EXPECT_EQ(frame.Sample()->text().toStdString() + "\n", r.out);
    frame.SetTemplate("yyyyMMdd.{file_ext}");
    // The extension comes from the export type. The template does not mention {file_name}, so
    // "employee" disappears.
    EXPECT_EQ(frame.Sample()->text().toStdString(), "20240305.csv");
    EXPECT_FALSE(frame.TemplateBox()->isEnabled()) << "until the date is asked for";
    frame.AddDateBox()->setChecked(true);
    EXPECT_TRUE(frame.TemplateBox()->isEnabled());
    frame.SetExportType(TExportTypeCode::BlobFiles);
    // isHidden() rather than isVisible(): the frame is never shown, and isVisible() would be false
    // for both controls.
    EXPECT_TRUE(frame.TemplatePanel()->isHidden());
    EXPECT_FALSE(frame.DeleteExistingBox()->isHidden());
}

// A template whose name holds a folder separator would fail every object:
// the page refuses it and says why. "/" in a date pattern is the locale's
// date separator, so what counts is the name the template gives.
TEST(FileOptions, ATemplateThatGivesNoPlainFileNameIsRefused) {
    struct Case {
        const char* Separator;
        const char* Template;
        bool AddDate;
        const char* Said;  // empty: accepted
    };
    // A "/" in a pattern becomes the given separator, so the same template fails with "/" and
    // passes with ".", which gives 2024.03.05. ddddd expands to the short date, 3/5/2024, and
    // quoted text is copied with its slash. A backslash is accepted, since it does not separate
    // folders here. Two quotes give an empty name, which is refused as well. In the last case the
    // date is not asked for, so the template is not judged.
    const Case cases[] = {
        {"/", "{file_name} yyyy/MM/dd.{file_ext}", true,
         "The filename template gives \"employee 2024/03/05.csv\", which holds a folder separator (\"/\"). The "
         "template must give a file name only."},
        {".", "{file_name} yyyy/MM/dd.{file_ext}", true, ""},
        {"/", "{file_name} ddddd.{file_ext}", true, "\"employee 3/5/2024.csv\", which holds a folder separator"},
        {"/", "sub\\{file_name}.{file_ext}", true, ""},
        {"/", "'a/'{file_name}.{file_ext}", true, "\"a/employee.csv\""},
        {"/", "   ", true, "\"3/5/2024 2:07:09 PM\", which holds"},  // empty: the date and time
        {"/", "''", true, "The filename template gives no file name."},
        {"/", "{file_name} yyyy/MM/dd.{file_ext}", false, ""},
    };
    // These settings are shared by the whole process, so they are kept here and put back after the
    // loop.
    const TFormatSettings program = UserFormatSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Separator) + " " + c.Template);
        TFormatSettings settings = program;
        settings.DateSeparator = c.Separator;
        // Fixed because the ddddd and blank templates take their date from this pattern.
        settings.ShortDateFormat = "m/d/yyyy";
        // Set before the frame is built, so that the page works with this case's separator from
        // the start.
        SetUserFormatSettings(settings);
        TUiScope scope;
        TExportFileOptionsFrame frame;
        frame.SetClock([] { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 0); });
        frame.SetExportType(TExportTypeCode::CSV);
        frame.AddDateBox()->setChecked(c.AddDate);
        frame.SetTemplate(c.Template);
        if (*c.Said)
            scope.Ui().ExpectMessage(c.Said);
        // Validate() must fail exactly in the cases that name a message.
        EXPECT_EQ(frame.Validate(), !*c.Said);
        // Validate() returning false is not enough: the announced message must really have been
        // shown.
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
        if (*c.Said) {
            ASSERT_EQ(scope.Ui().Calls().size(), 1u);
            EXPECT_EQ(scope.Ui().Calls()[0].Type, TMsgDlgType::Warning);
        }
    }
    SetUserFormatSettings(program);
}

namespace {

// Records the proposed name and answers as a cancelled dialog: it returns false and leaves
// fileName, which serves as both input and output, untouched.
class TOpenDialogUi : public TScriptedUi {
public:
    std::string Proposed;
    int Calls = 0;
    bool OpenFileName(QWidget*, const std::string&, const std::string&, std::string& fileName) override {
        Proposed = fileName;
        ++Calls;
        return false;
    }
};

}  // namespace

TEST(FileNameEdit, OpensInTheTextsFolderProposingItsNameAndCancelKeepsTheText) {
    TOpenDialogUi ui;
    // Declared before edit, ui outlives it; the old services are put back before ui goes out of
    // scope, or the program would keep a pointer to a dead object.
    IUiServices* old = SetUiServices(&ui);
    TcxFilenameEdit edit;
    edit.SetFileName("/data/out.csv");
    edit.Button()->trigger();
    EXPECT_EQ(ui.Calls, 1);
    EXPECT_EQ(ui.Proposed, "/data/out.csv");
    EXPECT_EQ(edit.FileName(), "/data/out.csv");
    edit.InitialDir = "/start";
    // A name without a folder is looked for in InitialDir, while FileName() is not involved: just
    // the path the dialog starts from is completed.
    edit.SetFileName("out.csv");
    EXPECT_EQ(edit.DialogStartPath(), "/start/out.csv");
    SetUiServices(old);
    // The object name serves to tell the button's picture, which has to change when the kind does.
    const QString glyph = edit.Button()->objectName();
    edit.SetKind(dkSave);
    EXPECT_NE(edit.Button()->objectName(), glyph);
    // The input lists a description and a pattern in turn, split by "|". Qt wants one entry per
    // filter, joined by ";;", and reads the pattern from the brackets in the description, so the
    // separate patterns are dropped.
    EXPECT_EQ(QtFileFilter("XML Files (*.xml)|*.xml|All Files (*.*)|*.*"), "XML Files (*.xml);;All Files (*.*)");
}
