/*
 * Holds the DBF settings, converts them to and from their display texts, and derives names that
 * fit the limits of DBF tables. The public name makers differ only in default word and maximum
 * length; MakeDosName does the work for both. The caller passes the names already used and must
 * add each result to them itself.
 */
#include "engine/WriterSettingsDBF.h"

#include "platform/sys/Utf8.h"

// The names stand in the order of the enumerators.
const TEnumNames DBFFileVersionNames{"fvxBase3", "fvxFoxPro", "fvxBase4", "fvxClipper"};
const TEnumNames DBFFileCharSetNames{"fccAnsi", "fccOem"};

TDBFWriterProperties::TDBFWriterProperties()
{
    Implements<IFileWritable>(&fileProp_);
}

void TDBFWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.Enumeration("DBFVersion", DBFVersion, DBFFileVersionNames);
    p.Enumeration("DBFCharset", DBFCharset, DBFFileCharSetNames);
}

void TDBFWriterProperties::Assign(const TPersistent& source)
{
    if (const auto* s = dynamic_cast<const TDBFWriterProperties*>(&source)) {
        DBFVersion = s->DBFVersion;
        DBFCharset = s->DBFCharset;
    }
    TDataWriterProperties::Assign(source);
}

std::string DBFVersionName(TDBFFileVersion version)
{
    switch (version) {
    case fvxBase3: return "dBase III";
    case fvxFoxPro: return "FoxPro";
    case fvxBase4: return "dBase IV";
    case fvxClipper: return "Clipper";
    }
    // Reached only by a value beyond the four. DBFVersionByName does not know this text and turns
    // it into fvxBase3.
    return "dBase III+";
}

TDBFFileVersion DBFVersionByName(std::string_view name)
{
    if (name == "FoxPro") return fvxFoxPro;
    if (name == "dBase IV") return fvxBase4;
    if (name == "Clipper") return fvxClipper;
    return fvxBase3;
}

std::string DBFCharsetName(TDBFFileCharSet charset) { return charset == fccOem ? "OEM" : "ANSI"; }

TDBFFileCharSet DBFCharsetByName(std::string_view name) { return name == "OEM" ? fccOem : fccAnsi; }

namespace {

std::string MakeDosName(std::string_view name, const std::vector<std::string>& usedNames,
                        std::string_view defaultName, size_t maxLength)
{
    std::string base;
    for (char c : Utf8UpperCase(name)) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') base += c;
    }
    size_t first = base.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Digits and underscores before the first letter go, so "2nd_name" becomes "ND_NAME"; without
    // a letter nothing is left.
    base.erase(0, first == std::string::npos ? base.size() : first);
    if (base.empty()) base = std::string(defaultName) + std::to_string(usedNames.size() + 1);
    if (base.size() > maxLength) base.resize(maxLength);

    auto taken = [&](const std::string& candidate) {
        for (const std::string& used : usedNames) {
            if (Utf8SameText(used, candidate)) return true;
        }
        return false;
    };
    std::string suffix;
    for (int n = 1; taken(base + suffix); ++n) {
        suffix = "_" + std::to_string(n);
        // The base shrinks only when the suffix does not fit. With a limit of 10 and "ORDERDATE"
        // taken, it is cut to 8 characters and gives "ORDERDAT_1".
        if (base.size() + suffix.size() > maxLength) base.resize(maxLength - suffix.size());
    }
    return base + suffix;
}

}  // namespace

std::string MakeDBFFieldName(std::string_view name, const std::vector<std::string>& usedNames)
{
    return MakeDosName(name, usedNames, "FIELD", 10);
}

std::string MakeDBFFileName(std::string_view name, const std::vector<std::string>& usedNames)
{
    return MakeDosName(name, usedNames, "FILE", 8);
}
