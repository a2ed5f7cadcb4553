#pragma once
// The HTML writer (export type 13): each exported object as one UTF-8 HTML
// page holding one table, an optional header row with the column names and
// one row per record, styled by the CSS classes "Data" and "Caption" built
// from the user's fonts and colours.

#include <memory>
#include <string>

#include "engine/CoreDataWriter.h"
#include "engine/HTMLDocument.h"

class TQuickFileStream;

// Published: DataFormats, CaptionProp, Font, BgColor, BgCaptionColor,
// CaptionFont. The file and splitting capabilities are answered but not
// published.
class THtmlWriterProperties : public TDataWriterProperties {
public:
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::FilePerObject, .SplitFiles = true};

    THtmlWriterProperties();

    TCaptionWritableImplClass& CaptionProp() { return captionProp_; }
    const TCaptionWritableImplClass& CaptionProp() const { return captionProp_; }
    TFileWritableImplClass& FileProp() { return fileProp_; }
    TMultipleFileWritableImplClass& MultipleFileProp() { return multipleFileProp_; }
    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }
    TFont& CaptionFont() { return *captionFont_; }
    const TFont& CaptionFont() const { return *captionFont_; }
    TColor BgColor = clWhite;
    TColor BgCaptionColor = clHtmlMedGray;

    void PublishProperties(TPublishedProperties& p) override;
    // From HTML settings: both fonts and both colours, then the common copy.
    void Assign(const TPersistent& source) override;

private:
    TCaptionWritableImplClass captionProp_;
    TFileWritableImplClass fileProp_;
    TMultipleFileWritableImplClass multipleFileProp_;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TFont> captionFont_;
};

class THtmlDataWriter : public TCoreDataWriter {
public:
    THtmlDataWriter();
    ~THtmlDataWriter() override;

    THtmlWriterProperties& HtmlProperties() { return static_cast<THtmlWriterProperties&>(Properties()); }

    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    void OpenFile(const std::string& fileName, TDataSet& dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet& dataSet) override;

private:
    std::unique_ptr<TQuickFileStream> stream_;
    std::unique_ptr<THtmlDocument> document_;
    std::string value_;
};

// Registers the HTML writer for export type 13.
void RegisterHtmlDataWriter();
