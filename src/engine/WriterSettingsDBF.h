#pragma once
// Settings of the DBF writer: data only, the writer comes with the DBF
// table engine, which uses these two enumerations too.

#include "engine/CoreDataWriter.h"

#include <string>
#include <string_view>
#include <vector>

// Of a fixed underlying type, so that any int is a version: one beyond the
// four is a defined value, which DBFVersionName names "dBase III+".
enum TDBFFileVersion : int { fvxBase3, fvxFoxPro, fvxBase4, fvxClipper };
extern const TEnumNames DBFFileVersionNames;

// Text in a table is single-byte: ANSI is the Windows code page of the
// user's language, OEM the matching DOS code page (see TFormatSettings).
enum TDBFFileCharSet { fccAnsi, fccOem };
extern const TEnumNames DBFFileCharSetNames;

// Export type 6. Published: DBFVersion, DBFCharset. Answers IFileWritable only.
class TDBFWriterProperties : public TDataWriterProperties {
public:
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::FilePerObject, .DataFormats = false};

    TDBFWriterProperties();

    TDBFFileVersion DBFVersion = fvxBase3;
    TDBFFileCharSet DBFCharset = fccAnsi;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;

    TFileWritableImplClass& FileProp() { return fileProp_; }

private:
    TFileWritableImplClass fileProp_;
};

// Display texts of the two settings, as the DBF option page offers them.
// The "ByName" lookups compare exactly (case-sensitive); an unknown text
// gives the default.
std::string DBFVersionName(TDBFFileVersion version);
TDBFFileVersion DBFVersionByName(std::string_view name);
std::string DBFCharsetName(TDBFFileCharSet charset);
TDBFFileCharSet DBFCharsetByName(std::string_view name);

// A dBase field name made from a column name: upper case, only A-Z, 0-9
// and "_", starting with a letter, at most 10 characters; "FIELD<n>" (n =
// used names + 1) when nothing is left; "_1", "_2", ... appended while the
// name is taken (compared without case), the base cut to make room.
std::string MakeDBFFieldName(std::string_view name, const std::vector<std::string>& usedNames);
// The same for a DOS-style file base name: "FILE<n>", at most 8 characters.
std::string MakeDBFFileName(std::string_view name, const std::vector<std::string>& usedNames);
