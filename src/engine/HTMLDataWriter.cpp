#include "engine/HTMLDataWriter.h"

#include "platform/sys/QuickFileStream.h"

namespace {

constexpr size_t kStreamBufferSize = 2097152;

std::unique_ptr<THtmlStyle> StyleOf(const std::string& name, const TFont& font, TColor bgColor)
{
    auto style = std::make_unique<THtmlStyle>();
    style->Name = name;
    style->FontName = font.Name();
    style->FontSize = font.Size();
    style->Color = font.Color();
    style->FontWeight = font.Style().Contains(fsBold) ? 1 : 0;
    style->FontStyle = font.Style().Contains(fsItalic) ? 1 : 0;
    style->BgColor = bgColor;
    return style;
}

int32_t CellAlignment(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftDate: case ftTime: case ftDateTime: case ftAutoInc: case ftLargeint: case ftADT:
    case ftTimeStamp: case ftFMTBcd:
        return 3;
    case ftBoolean:
        return 2;
    default:
        return 1;
    }
}

}  // namespace

THtmlWriterProperties::THtmlWriterProperties()
    : font_(std::make_unique<TFont>()), captionFont_(std::make_unique<TFont>())
{
    font_->SetSize(12);
    captionFont_->SetSize(12);
    Implements<IMultipleFileWritable>(&multipleFileProp_);
    Implements<ICaptionWritable>(&captionProp_);
    Implements<IFileWritable>(&fileProp_);
}

void THtmlWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.Object("DataFormats", &DataFormats());
    p.Object("CaptionProp", &captionProp_);
    p.Object("Font", font_.get());
    p.Integer("BgColor", BgColor);
    p.Integer("BgCaptionColor", BgCaptionColor);
    p.Object("CaptionFont", captionFont_.get());
}

void THtmlWriterProperties::Assign(const TPersistent& source)
{
    if (const auto* other = dynamic_cast<const THtmlWriterProperties*>(&source)) {
        font_->Assign(*other->font_);
        captionFont_->Assign(*other->captionFont_);
        BgColor = other->BgColor;
        BgCaptionColor = other->BgCaptionColor;
    }
    TDataWriterProperties::Assign(source);
}

THtmlDataWriter::THtmlDataWriter() = default;

THtmlDataWriter::~THtmlDataWriter() = default;

std::unique_ptr<TDataWriterProperties> THtmlDataWriter::CreateProperties()
{
    return std::make_unique<THtmlWriterProperties>();
}

void THtmlDataWriter::OpenFile(const std::string& fileName, TDataSet& dataSet)
{
    const THtmlWriterProperties& props = HtmlProperties();
    stream_ = std::make_unique<TQuickFileStream>(fileName, kStreamBufferSize, fmCreate);
    document_ = std::make_unique<THtmlDocument>(*stream_);
    const int data = document_->AddStyle(StyleOf("Data", props.Font(), props.BgColor));
    const bool captions = props.CaptionProp().WriteCaptions;
    // A caption style equal to the data style is not written again; the
    // header row then names the class that is.
    const int caption = captions ? document_->AddStyle(StyleOf("Caption", props.CaptionFont(), props.BgCaptionColor)) : -1;
    document_->BeginDocument();
    document_->BeginTable();
    if (captions) {
        document_->RowStyle().ClassName = document_->Style(caption).Name;
        document_->BeginRow();
        document_->CellStyle().Align = 2;
        for (int i = 0; i < dataSet.FieldCount(); ++i) document_->WriteCell(dataSet.Fields(i).DisplayName(), true);
        document_->EndRow();
    }
    document_->RowStyle().ClassName = document_->Style(data).Name;
}

void THtmlDataWriter::WriteRecord(TDataSet& dataSet)
{
    document_->BeginRow();
    const int count = dataSet.FieldCount();
    for (int i = 0; i < count; ++i) {
        const TField& field = dataSet.Fields(i);
        document_->CellStyle().Align = CellAlignment(field.DataType());
        FieldToString(field, value_);
        CountReplacedCharacters(field, document_->WriteCell(value_, false));
    }
    document_->EndRow();
}

void THtmlDataWriter::CloseFile()
{
    if (document_) {
        // The stream stays for the closing tags even when they fail.
        std::unique_ptr<THtmlDocument> document = std::move(document_);
        try {
            document->EndTable();
            document->CloseAll();
        } catch (...) {
            stream_.reset();
            throw;
        }
    }
    if (!stream_) return;
    std::unique_ptr<TQuickFileStream> stream = std::move(stream_);
    stream->Close();
}

void RegisterHtmlDataWriter()
{
    RegisterDataWriter<THtmlDataWriter, THtmlWriterProperties>(TExportTypeCode::HTML);
}
