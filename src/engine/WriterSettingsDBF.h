#pragma once
// Settings of the DBF writer: data only, the writer comes with the DBF
// table engine, which uses these two enumerations too.

#include "engine/CoreDataWriter.h"

enum TDBFFileVersion { fvxBase3, fvxFoxPro, fvxBase4, fvxClipper };
extern const TEnumNames DBFFileVersionNames;

// The ANSI/OEM choice is stored only; text is written as UTF-8.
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

private:
    TFileWritableImplClass fileProp_;
};
