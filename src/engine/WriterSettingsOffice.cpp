#include "engine/WriterSettingsOffice.h"

TDocumentParagraphStyle::TDocumentParagraphStyle() : font_(std::make_unique<TFont>())
{
    font_->SetName("Arial");
    font_->SetSize(12);
    font_->SetColor(clBlack);
}

void TDocumentParagraphStyle::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Object("Font", font_.get());
    p.Integer("BackgroundColor", BackgroundColor);
}

void TDocumentParagraphStyle::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TDocumentParagraphStyle*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    font_->Assign(*s->font_);
    BackgroundColor = s->BackgroundColor;
}

TCaptionParagraphStyle::TCaptionParagraphStyle()
{
    BackgroundColor = clGray;
    Font().SetStyle({fsBold});
}

TNorvexWriterProperties::TNorvexWriterProperties()
{
    Implements<IFileWritable>(&fileProp_);
    Implements<ICaptionWritable>(&captionProp_);
}

void TNorvexWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.Object("DataFormats", &DataFormats());
    p.Object("CaptionProp", &captionProp_);
}

TOfficeWriterProperties::TOfficeWriterProperties()
{
    CaptionProp().WriteCaptions = true;
}

void TOfficeWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TNorvexWriterProperties::PublishProperties(p);
    p.Object("DataStyle", &dataStyle_);
    p.Object("CaptionStyle", &captionStyle_);
}

void TOfficeWriterProperties::Assign(const TPersistent& source)
{
    if (const auto* s = dynamic_cast<const TOfficeWriterProperties*>(&source)) {
        dataStyle_.Assign(s->dataStyle_);
        captionStyle_.Assign(s->captionStyle_);
    }
    TNorvexWriterProperties::Assign(source);
}
