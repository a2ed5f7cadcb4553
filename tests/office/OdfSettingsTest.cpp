// The export components' settings files: every class's keys saved and
// loaded into a fresh component, missing keys keeping the current value, and
// the special rules of the format texts and separators.

#include "office/Docx.h"
#include "office/Ods.h"
#include "office/Odt.h"
#include "office/Xlsx.h"
#include "platform/sys/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

// Gives the shared settings values to look for after loading. A round trip proves something just
// where the value differs from that of a fresh component, so keep them unusual. A setting added
// here needs its line in ExpectSame as well.
void Fill(TNorvex4FormatText& c)
{
    c.ExportedFields = {"ID", "NAME"};
    c.GoToFirstRecord = false;
    c.ExportEmpty = false;
    c.CurrentRecordOnly = true;
    c.ExportRecCount = 25;
    c.SkipRecCount = 3;
    c.OnlyVisibleFields = true;
    c.AutoCalcStrType = true;
    c.CaptionRow = 2;
    c.FileName = "/data/out é.xlsx";
    c.ShowFile = true;
    c.PrintFile = true;
    // Text beyond ASCII, a character outside the basic plane, and blanks at both ends, which an
    // ini reader that trims values would lose.
    c.Header = {"Отчёт за год", "日本語 😀", "  blanks  "};
    c.Footer = {"end=of=report"};
    c.AllowCaptions = false;
    // The caption itself contains an equals sign, so a stored line may be split at its first one
    // and no further.
    c.Captions = {"ID=Number", "NAME=The = name"};
    TNorvexFormats& f = c.Formats();
    f.SetIntegerFormat("#,##0");
    f.SetFloatFormat("0.000");
    f.SetDateFormat("dd/mm/yyyy");
    f.SetTimeFormat("hh:nn");
    f.SetDateTimeFormat("dd/mm/yyyy hh:nn");
    f.SetCurrencyFormat("0.00 €");
    f.SetBooleanTrue("Ja");
    f.SetBooleanFalse("Nein");
    f.SetNULLString("(leer)");
    f.DecimalSeparator = ",";
    f.ThousandSeparator = "·";
    f.DateSeparator = "/";
    f.TimeSeparator = ".";
    f.KeepOriginalFormat = true;
    c.UserFormats = {"PRICE=0.00", "DAY=yyyy"};
}

// Takes the base class, so settings that belong to a derived component have to be checked by the
// caller. The checks do not stop at the first difference.
void ExpectSame(TNorvex4FormatText& a, TNorvex4FormatText& b)
{
    EXPECT_EQ(a.ExportedFields, b.ExportedFields);
    EXPECT_EQ(a.GoToFirstRecord, b.GoToFirstRecord);
    EXPECT_EQ(a.ExportEmpty, b.ExportEmpty);
    EXPECT_EQ(a.CurrentRecordOnly, b.CurrentRecordOnly);
    EXPECT_EQ(a.ExportRecCount, b.ExportRecCount);
    EXPECT_EQ(a.SkipRecCount, b.SkipRecCount);
    EXPECT_EQ(a.OnlyVisibleFields, b.OnlyVisibleFields);
    EXPECT_EQ(a.AutoCalcStrType, b.AutoCalcStrType);
    EXPECT_EQ(a.CaptionRow, b.CaptionRow);
    EXPECT_EQ(a.FileName, b.FileName);
    EXPECT_EQ(a.ShowFile, b.ShowFile);
    EXPECT_EQ(a.PrintFile, b.PrintFile);
    EXPECT_EQ(a.Header, b.Header);
    EXPECT_EQ(a.Footer, b.Footer);
    EXPECT_EQ(a.AllowCaptions, b.AllowCaptions);
    EXPECT_EQ(a.Captions, b.Captions);
    EXPECT_EQ(a.UserFormats, b.UserFormats);
    const TNorvexFormats &f = a.Formats(), &g = b.Formats();
    EXPECT_EQ(f.IntegerFormat(), g.IntegerFormat());
    EXPECT_EQ(f.FloatFormat(), g.FloatFormat());
    EXPECT_EQ(f.DateFormat(), g.DateFormat());
    EXPECT_EQ(f.TimeFormat(), g.TimeFormat());
    EXPECT_EQ(f.DateTimeFormat(), g.DateTimeFormat());
    EXPECT_EQ(f.CurrencyFormat(), g.CurrencyFormat());
    EXPECT_EQ(f.BooleanTrue(), g.BooleanTrue());
    EXPECT_EQ(f.BooleanFalse(), g.BooleanFalse());
    EXPECT_EQ(f.NULLString(), g.NULLString());
    EXPECT_EQ(f.DecimalSeparator, g.DecimalSeparator);
    EXPECT_EQ(f.ThousandSeparator, g.ThousandSeparator);
    EXPECT_EQ(f.DateSeparator, g.DateSeparator);
    EXPECT_EQ(f.TimeSeparator, g.TimeSeparator);
    EXPECT_EQ(f.KeepOriginalFormat, g.KeepOriginalFormat);
}

TEST(ComponentSettings, SavedAndLoadedIntoAFreshComponentIsTheSame)
{
    TempDir dir;
    const std::string path = dir.file("c.ini");
    TNorvex4Xlsx saved;
    Fill(saved);
    saved.AutoTruncateValue = true;
    saved.AutoCalcColWidth = true;
    saved.RightToLeft = true;
    {
        // UpdateFile follows SaveSettings to bring the keys to the disk, and the block ends this
        // object before the path is opened again for loading.
        TIniFile ini(path);
        saved.SaveSettings(ini);
        ini.UpdateFile();
    }
    TNorvex4Xlsx loaded;
    loaded.LoadSettings(TIniFile(path));
    // Covers the settings that Fill made; the three flags of the xlsx component are checked after
    // it.
    ExpectSame(saved, loaded);
    EXPECT_TRUE(loaded.AutoTruncateValue);
    EXPECT_TRUE(loaded.AutoCalcColWidth);
    EXPECT_TRUE(loaded.RightToLeft);
    // A round trip would also pass if saving and loading changed a key in the same way, so the
    // text on the disk is checked too. The key AutocalcStrType is spelled differently from its
    // member.
    const std::string text = testsupport::ReadFile(path);
    for (const char* line : {"[FIELDS]\nfield0=ID\nfield1=NAME\n", "line0=Отчёт за год\n", "[CAPTIONS]\nline0=ID=Number\n",
                             "ThousandSeparator=·\n", "AutocalcStrType=1\n",
                             "[XLSX]\nAutoTruncateValue=1\nAutoCalcColWidth=1\nRightToLeft=1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Saving again over a longer list keeps exactly the current lines.
    saved.Header = {"one"};
    {
        TIniFile ini(path);
        saved.SaveSettings(ini);
        ini.UpdateFile();
    }
    TNorvex4FormatText again;
    again.LoadSettings(TIniFile(path));
    // The first save wrote line0 to line2. If the second left line1 and line2 in place, they could
    // come back here as extra entries.
    EXPECT_EQ(again.Header, (TNameValueList{"one"}));
}

// The document components save the keys of their base classes.
TEST(ComponentSettings, DocumentComponentsSaveTheirBaseKeys)
{
    // One file written by the ODS component is read by the ODT and the Docx one, which works
    // because the keys checked here do not depend on the class that saved them.
    TempDir dir;
    const std::string path = dir.file("d.ini");
    TNorvex4ODS ods;
    ods.FileName = "/x/a.ods";
    ods.Header = {"Kopf ä"};
    ods.ExportedFields = {"A"};
    {
        TIniFile ini(path);
        ods.SaveSettings(ini);
        ini.UpdateFile();
    }
    TNorvex4ODT odt;
    odt.LoadSettings(TIniFile(path));
    EXPECT_EQ(odt.FileName, "/x/a.ods");
    EXPECT_EQ(odt.Header, ods.Header);
    EXPECT_EQ(odt.ExportedFields, ods.ExportedFields);
    TNorvex4Docx docx;
    docx.LoadSettings(TIniFile(path));
    EXPECT_EQ(docx.Header, ods.Header);
    // Searches for the bare word, so neither a FORMATS nor a USER_FORMATS section may appear.
    EXPECT_EQ(testsupport::ReadFile(path).find("FORMATS"), std::string::npos);
}

TEST(ComponentSettings, MissingKeysKeepTheCurrentValueAndFormatRules)
{
    TempDir dir;
    const std::string path = dir.file("m.ini");
    // Mixes keys that are absent, keys present with an empty value, and a separator of two
    // characters; the checks below show that these are treated differently.
    testsupport::WriteFile(path,
                           ";FormatVersion=400\n[GENERAL]\nExportRecCount=9\n[FORMATS]\nInteger=\nFloat=\n"
                           "DecimalSeparator=;:\nThousandSeparator=\nBooleanTrue=\n"
                           "[CAPTIONS]\nline0=ID=Number=1\nline1=single\n[USER_FORMATS]\nline0=P=0.00\n");
    TNorvex4Xlsx c;
    // Filled before loading, so that a kept value can be told from a loaded one: ExportRecCount
    // goes from 25 to 9, while SkipRecCount has no key and stays 3.
    Fill(c);
    c.RightToLeft = true;
    c.LoadSettings(TIniFile(path));
    EXPECT_TRUE(c.RightToLeft);
    EXPECT_EQ(c.ExportRecCount, 9);
    EXPECT_EQ(c.SkipRecCount, 3);
    EXPECT_FALSE(c.GoToFirstRecord);
    EXPECT_EQ(c.FileName, "/data/out é.xlsx");
    EXPECT_TRUE(c.Footer.empty());  // a missing list section is an empty list
    // An empty integer format selects the default one.
    EXPECT_NE(c.Formats().IntegerFormat(), "#,##0");
    EXPECT_FALSE(c.Formats().IntegerFormat().empty());
    // Unlike the integer format, an empty float format is taken as it is.
    EXPECT_EQ(c.Formats().FloatFormat(), "");
    // Of the value ";:" the first character counts.
    EXPECT_EQ(c.Formats().DecimalSeparator, ";");
    // An empty separator does not clear the current one, so the value from Fill remains.
    EXPECT_EQ(c.Formats().ThousandSeparator, "·");
    // An empty text selects "true", not the "Ja" set before.
    EXPECT_EQ(c.Formats().BooleanTrue(), "true");
    EXPECT_EQ(c.Formats().DateFormat(), "dd/mm/yyyy");
    // A value with an equals sign in it replaces the whole line, so "line0=" is dropped. "single"
    // has none, and the line is kept together with its key.
    EXPECT_EQ(c.Captions, (TNameValueList{"ID=Number=1", "line1=single"}));
    // The loaded list replaces the old one; PRICE and DAY from Fill are gone.
    EXPECT_EQ(c.UserFormats, (TNameValueList{"P=0.00"}));
}

}  // namespace
