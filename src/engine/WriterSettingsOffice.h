#pragma once
// Settings of the Office document writers (OpenDocument text and spreadsheet,
// Word and Excel 2007): data only, the writers come with the Office suite.

#include <memory>

#include "engine/CoreDataWriter.h"
#include "engine/Graphics.h"

// Published: Font (created Arial 12, black), BackgroundColor (created white).
class TDocumentParagraphStyle : public TPersistent {
public:
    TDocumentParagraphStyle();

    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }
    TColor BackgroundColor = clWhite;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;

private:
    std::unique_ptr<TFont> font_;
};

class TDataParagraphStyle : public TDocumentParagraphStyle {};

// Grey background and a bold font.
class TCaptionParagraphStyle : public TDocumentParagraphStyle {
public:
    TCaptionParagraphStyle();
};

// Base of the Office writers' settings: published DataFormats and
// CaptionProp; answers IFileWritable and ICaptionWritable.
class TNorvexWriterProperties : public TDataWriterProperties {
public:
    TNorvexWriterProperties();

    TFileWritableImplClass& FileProp() { return fileProp_; }
    TCaptionWritableImplClass& CaptionProp() { return captionProp_; }

    void PublishProperties(TPublishedProperties& p) override;

private:
    TFileWritableImplClass fileProp_;
    TCaptionWritableImplClass captionProp_;
};

// Export types 9 to 12. Published: DataFormats, CaptionProp, DataStyle,
// CaptionStyle; captions are on from creation.
class TOfficeWriterProperties : public TNorvexWriterProperties {
public:
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::FilePerObject};

    TOfficeWriterProperties();

    TDataParagraphStyle& DataStyle() { return dataStyle_; }
    TCaptionParagraphStyle& CaptionStyle() { return captionStyle_; }

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;

private:
    TDataParagraphStyle dataStyle_;
    TCaptionParagraphStyle captionStyle_;
};
