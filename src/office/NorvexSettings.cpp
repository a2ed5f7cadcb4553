// The settings files of the export components.

#include "office/Norvex4.h"
#include "office/Xlsx.h"
#include "platform/sys/IniFile.h"
#include "platform/sys/Utf8.h"

namespace {

// Sections of numbered lines ("line0", "line1"...) hold exactly the list.
void WriteLines(TIniFile& ini, const std::string& section, const char* prefix, const TNameValueList& lines)
{
    // Erasing first keeps a shorter list from leaving old lines behind: going from three lines to
    // two would otherwise leave "line2" in the file.
    ini.EraseSection(section);
    for (size_t i = 0; i < lines.size(); ++i)
        WriteWideSetting(ini, section, prefix + std::to_string(i), lines[i]);
}

// The lines of the section, each without its key.
TNameValueList ReadValues(const TIniFile& ini, const std::string& section)
{
    TNameValueList lines;
    ReadWideSection(ini, section, lines);
    for (std::string& line : lines) {
        // The cut is at the first "=", so the text after it may hold more: "line0=a=b" yields
        // "a=b". The key itself is not checked, and a line without "=" stays whole.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) line.erase(0, eq + 1);
    }
    return lines;
}

// Lines stored as key=name=value become name=value; a line with a single
// "=" stays as it is.
TNameValueList ReadNamedValues(const TIniFile& ini, const std::string& section)
{
    TNameValueList lines;
    ReadWideSection(ini, section, lines);
    for (std::string& line : lines) {
        const size_t eq = line.find('=');
        // A second "=" tells a keyed line from a bare pair: "line0=ID=Number" becomes "ID=Number",
        // while "ID=Number" has only one and is left alone.
        if (eq != std::string::npos && line.find('=', eq + 1) != std::string::npos) line.erase(0, eq + 1);
    }
    return lines;
}

// The first character of the value; an empty value keeps the separator.
void ReadSeparator(const TIniFile& ini, const char* key, std::string& separator)
{
    // The current separator is the fallback, so a missing key leaves a one-character separator
    // unchanged.
    const std::string value = ini.ReadString("FORMATS", key, separator);
    if (value.empty()) return;
    size_t pos = 0;
    // Utf8Next steps over a whole character, so a separator of several bytes, such as a no-break
    // space, is not cut in half. Text after it is dropped, as format translation compares single
    // characters.
    Utf8Next(value, pos);
    separator = value.substr(0, pos);
}

}  // namespace

void WriteWideSetting(TIniFile& ini, const std::string& section, const std::string& key, const std::string& text)
{
    ini.WriteString(section, key, text);
}

void ReadWideSection(const TIniFile& ini, const std::string& section, TNameValueList& lines)
{
    // Lines are added behind what the list already holds, so the readers above start with an empty
    // one.
    for (std::string& line : ini.ReadSectionValues(section)) lines.push_back(std::move(line));
}

// Each class saves its base first and then adds its own keys, and LoadSettings mirrors this.
// Several classes write into GENERAL, so a key there has to be unique along the whole chain.
void TNorvex4::SaveSettings(TIniFile& ini) const
{
    ini.WriteBool("GENERAL", "GoToFirstRecord", GoToFirstRecord);
    ini.WriteBool("GENERAL", "ExportEmpty", ExportEmpty);
    ini.WriteBool("GENERAL", "CurrentRecordOnly", CurrentRecordOnly);
    ini.WriteInteger("GENERAL", "ExportRecCount", ExportRecCount);
    ini.WriteInteger("GENERAL", "SkipRecCount", SkipRecCount);
    ini.WriteBool("GENERAL", "OnlyVisibleFields", OnlyVisibleFields);
    // The key is spelled "AutocalcStrType", unlike the member. LoadSettings reads the same
    // spelling, and changing it would lose the value in existing files.
    ini.WriteBool("GENERAL", "AutocalcStrType", AutoCalcStrType);
    ini.WriteInteger("GENERAL", "CaptionRow", CaptionRow);
    WriteLines(ini, "FIELDS", "field", ExportedFields);
}

// The present values serve as defaults, so a key absent from the file keeps what the object has.
// Lists behave differently: they are replaced, and a section without lines leaves ExportedFields
// empty.
void TNorvex4::LoadSettings(const TIniFile& ini)
{
    auto integer = [&](const char* key, int current) {
        return static_cast<int>(ini.ReadInteger("GENERAL", key, current));
    };
    GoToFirstRecord = ini.ReadBool("GENERAL", "GoToFirstRecord", GoToFirstRecord);
    ExportEmpty = ini.ReadBool("GENERAL", "ExportEmpty", ExportEmpty);
    CurrentRecordOnly = ini.ReadBool("GENERAL", "CurrentRecordOnly", CurrentRecordOnly);
    ExportRecCount = integer("ExportRecCount", ExportRecCount);
    SkipRecCount = integer("SkipRecCount", SkipRecCount);
    OnlyVisibleFields = ini.ReadBool("GENERAL", "OnlyVisibleFields", OnlyVisibleFields);
    AutoCalcStrType = ini.ReadBool("GENERAL", "AutocalcStrType", AutoCalcStrType);
    CaptionRow = integer("CaptionRow", CaptionRow);
    ExportedFields = ReadValues(ini, "FIELDS");
}

void TNorvex4Text::SaveSettings(TIniFile& ini) const
{
    TNorvex4::SaveSettings(ini);
    ini.WriteString("GENERAL", "FileName", FileName);
    ini.WriteBool("GENERAL", "ShowFile", ShowFile);
    ini.WriteBool("GENERAL", "PrintFile", PrintFile);
}

void TNorvex4Text::LoadSettings(const TIniFile& ini)
{
    TNorvex4::LoadSettings(ini);
    FileName = ini.ReadString("GENERAL", "FileName", FileName);
    ShowFile = ini.ReadBool("GENERAL", "ShowFile", ShowFile);
    PrintFile = ini.ReadBool("GENERAL", "PrintFile", PrintFile);
}

void TNorvex4AdvancedText::SaveSettings(TIniFile& ini) const
{
    TNorvex4Text::SaveSettings(ini);
    WriteLines(ini, "HEADER", "line", Header);
    WriteLines(ini, "FOOTER", "line", Footer);
}

void TNorvex4AdvancedText::LoadSettings(const TIniFile& ini)
{
    TNorvex4Text::LoadSettings(ini);
    // ReadValues is needed here instead of ReadNamedValues: a stored "line0=Total" has a single
    // "=" and would keep its key with the latter.
    Header = ReadValues(ini, "HEADER");
    Footer = ReadValues(ini, "FOOTER");
}

void TNorvex4FormatText::SaveSettings(TIniFile& ini) const
{
    TNorvex4AdvancedText::SaveSettings(ini);
    ini.WriteBool("GENERAL", "AllowCaptions", AllowCaptions);
    WriteLines(ini, "CAPTIONS", "line", Captions);
    const TNorvexFormats& f = Formats();
    // The getters return finished text, so a default format is written spelled out with the
    // separators of the moment; these are saved below and belong to it.
    ini.WriteString("FORMATS", "Integer", f.IntegerFormat());
    ini.WriteString("FORMATS", "Float", f.FloatFormat());
    ini.WriteString("FORMATS", "Date", f.DateFormat());
    ini.WriteString("FORMATS", "Time", f.TimeFormat());
    ini.WriteString("FORMATS", "DateTime", f.DateTimeFormat());
    ini.WriteString("FORMATS", "Currency", f.CurrencyFormat());
    ini.WriteString("FORMATS", "BooleanTrue", f.BooleanTrue());
    ini.WriteString("FORMATS", "BooleanFalse", f.BooleanFalse());
    ini.WriteString("FORMATS", "NullString", f.NULLString());
    ini.WriteString("FORMATS", "DecimalSeparator", f.DecimalSeparator);
    ini.WriteString("FORMATS", "ThousandSeparator", f.ThousandSeparator);
    ini.WriteString("FORMATS", "DateSeparator", f.DateSeparator);
    ini.WriteString("FORMATS", "TimeSeparator", f.TimeSeparator);
    ini.WriteBool("FORMATS", "KeepOriginalFormat", f.KeepOriginalFormat);
    WriteLines(ini, "USER_FORMATS", "line", UserFormats);
}

void TNorvex4FormatText::LoadSettings(const TIniFile& ini)
{
    TNorvex4AdvancedText::LoadSettings(ini);
    AllowCaptions = ini.ReadBool("GENERAL", "AllowCaptions", AllowCaptions);
    // Captions are name=value pairs, and this reader accepts them with or without a line key.
    Captions = ReadNamedValues(ini, "CAPTIONS");
    TNorvexFormats& f = Formats();
    auto text = [&](const char* key, const std::string& current) { return ini.ReadString("FORMATS", key, current); };
    // The setters apply their own rules to what is read: an empty Integer, Date, Time, DateTime or
    // Currency entry selects the default, while an empty Float entry is stored as empty.
    f.SetIntegerFormat(text("Integer", f.IntegerFormat()));
    f.SetFloatFormat(text("Float", f.FloatFormat()));
    f.SetDateFormat(text("Date", f.DateFormat()));
    f.SetTimeFormat(text("Time", f.TimeFormat()));
    f.SetDateTimeFormat(text("DateTime", f.DateTimeFormat()));
    f.SetCurrencyFormat(text("Currency", f.CurrencyFormat()));
    f.SetBooleanTrue(text("BooleanTrue", f.BooleanTrue()));
    f.SetBooleanFalse(text("BooleanFalse", f.BooleanFalse()));
    f.SetNULLString(text("NullString", f.NULLString()));
    // Separators are plain members without a setter; ReadSeparator does the checking, so an empty
    // entry cannot erase one.
    ReadSeparator(ini, "DecimalSeparator", f.DecimalSeparator);
    ReadSeparator(ini, "ThousandSeparator", f.ThousandSeparator);
    ReadSeparator(ini, "DateSeparator", f.DateSeparator);
    ReadSeparator(ini, "TimeSeparator", f.TimeSeparator);
    f.KeepOriginalFormat = ini.ReadBool("FORMATS", "KeepOriginalFormat", f.KeepOriginalFormat);
    UserFormats = ReadNamedValues(ini, "USER_FORMATS");
}

void TNorvex4Xlsx::SaveSettings(TIniFile& ini) const
{
    // The inherited formats, captions and general options are written by this call; the XLSX
    // section holds only what this class adds.
    TNorvex4FormatText::SaveSettings(ini);
    ini.WriteBool("XLSX", "AutoTruncateValue", AutoTruncateValue);
    ini.WriteBool("XLSX", "AutoCalcColWidth", AutoCalcColWidth);
    ini.WriteBool("XLSX", "RightToLeft", RightToLeft);
}

void TNorvex4Xlsx::LoadSettings(const TIniFile& ini)
{
    TNorvex4FormatText::LoadSettings(ini);
    AutoTruncateValue = ini.ReadBool("XLSX", "AutoTruncateValue", AutoTruncateValue);
    AutoCalcColWidth = ini.ReadBool("XLSX", "AutoCalcColWidth", AutoCalcColWidth);
    RightToLeft = ini.ReadBool("XLSX", "RightToLeft", RightToLeft);
}
