#include "engine/RTFDataWriter.h"

#include <algorithm>

#include "engine/HTMLDocument.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Utf8.h"

namespace {

void SetStyleFont(TrtfStyle& style, const TFont& font)
{
    style.Font().SetName(font.Name());
    style.Font().SetSize(font.Size());
    style.Font().SetColor(font.Color());
    style.Font().SetStyle(font.Style());
}

}  // namespace

TRtfWriterProperties::TRtfWriterProperties()
    : pageProp_(std::make_unique<TRTFPageProperties>()),
      font_(std::make_unique<TFont>()),
      captionFont_(std::make_unique<TFont>())
{
    for (TFont* font : {font_.get(), captionFont_.get()}) {
        font->SetName("MS Sans Serif");
        font->SetSize(12);
        font->SetColor(clWindowText);
    }
    Implements<IFileWritable>(&fileProp_);
    Implements<IMultipleFileWritable>(&multipleFileProp_);
    Implements<ICaptionWritable>(&captionProp_);
}

void TRtfWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.Object("DataFormats", &DataFormats());
    p.Object("CaptionProp", &captionProp_);
    p.Object("PageProp", pageProp_.get());
    p.Object("Font", font_.get());
    p.Integer("BgColor", BgColor);
    p.Integer("BgCaptionColor", BgCaptionColor);
    p.Object("CaptionFont", captionFont_.get());
    p.Strings("ColumnWidth", ColumnWidth);
    p.Boolean("AutofitColumns", AutofitColumns);
}

void TRtfWriterProperties::Assign(const TPersistent& source)
{
    if (const auto* other = dynamic_cast<const TRtfWriterProperties*>(&source)) {
        font_->Assign(*other->font_);
        captionFont_->Assign(*other->captionFont_);
        ColumnWidth = other->ColumnWidth;
        pageProp_->Assign(*other->pageProp_);
        AutofitColumns = other->AutofitColumns;
        BgColor = other->BgColor;
        BgCaptionColor = other->BgCaptionColor;
    }
    TDataWriterProperties::Assign(source);
}

TRtfDataWriter::TRtfDataWriter() = default;

TRtfDataWriter::~TRtfDataWriter() = default;

std::unique_ptr<TDataWriterProperties> TRtfDataWriter::CreateProperties()
{
    return std::make_unique<TRtfWriterProperties>();
}

std::vector<int> TRtfDataWriter::EstimateColumnWidths(const TDataSet& dataSet) const
{
    const IFontMetrics& metrics = metrics_ ? *metrics_ : DefaultFontMetrics();
    const TFont& font = const_cast<TRtfDataWriter*>(this)->RtfProperties().Font();
    std::vector<int> widths;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        const int nameLength = static_cast<int>(Utf8Length(field.DisplayName()));
        const int characters = std::min(std::max(DefaultFieldWidth(field), nameLength), 50);
        const std::string sample(static_cast<size_t>(characters), 'w');
        widths.push_back(11 * metrics.TextWidth(font.Name(), font.Size(), font.Style(), sample));
    }
    return widths;
}

void TRtfDataWriter::OpenFile(const std::string& fileName, TDataSet& dataSet)
{
    TRtfWriterProperties& props = RtfProperties();
    // Kept only once open: CloseFile must find nothing after a failed open.
    auto document = std::make_unique<TRTFFile>(fileName);
    document->Properties().Page().Assign(props.PageProp());
    rowCount_ = 0;
    document->Open();
    document_ = std::move(document);
    document_->BeginRow();

    columns_ = dataSet.FieldCount();
    const std::vector<int> widths = EstimateColumnWidths(dataSet);
    int64_t sum = 0;
    for (int w : widths) sum += w;
    double scale = 1.0;
    if (props.AutofitColumns && sum > 0) {
        const TRTFPageProperties& page = props.PageProp();
        const int printable = MillimetresToTwips(page.GetPaperWidth() - page.LeftMargin - page.RightMargin);
        scale = std::min(1.0, static_cast<double>(printable) / static_cast<double>(sum));
    }
    for (int w : widths) document_->AddCell(static_cast<int>(w * scale));

    if (props.CaptionProp().WriteCaptions) {
        SetStyleFont(document_->Style(), props.CaptionFont());
        document_->Style().BackgroundColor = props.BgCaptionColor;
        document_->SetRowColor(props.BgCaptionColor);
        for (int i = 0; i < dataSet.FieldCount(); ++i) document_->WriteCell(dataSet.Fields(i).DisplayName());
        document_->EndRow();
        ++rowCount_;
    }
    SetStyleFont(document_->Style(), props.Font());
    document_->Style().BackgroundColor = props.BgColor;
}

void TRtfDataWriter::BeginWrite(TDataSet&)
{
    replaced_.Clear();
}

void TRtfDataWriter::Commit()
{
    if (const int64_t total = replaced_.Total())
        AddNote(FormatLocalizedString("sRtfReplacedCharacters",
                                      "%d character(s) that RTF readers do not keep (control characters, bytes that are "
                                      "not UTF-8) were written as U+FFFD: %s.",
                                      {total, replaced_.Columns()}));
    // The file holds every column; the readers users open it with do not
    // show them all, so they are told.
    if (FileIndex() > 0 && columns_ > kRtfShownColumns)
        AddNote(FormatLocalizedString(
            "sRtfWideTable",
            "The table has %d columns, but Word and LibreOffice show at most %d cells in a row (LibreOffice puts "
            "the values of columns %d to %d into the last one); the file holds every column.",
            {columns_, kRtfShownColumns, kRtfShownColumns, columns_}));
}

void TRtfDataWriter::WriteRecord(TDataSet& dataSet)
{
    // Every value is formatted before the row starts, so a value that fails
    // leaves no half row in the document.
    const int count = dataSet.FieldCount();
    if (static_cast<int>(cells_.size()) < count) cells_.resize(count);
    for (int i = 0; i < count; ++i) {
        const TField& field = dataSet.Fields(i);
        if (field.IsNull())
            cells_[i].clear();
        else
            FieldToString(field, cells_[i]);
    }
    document_->SetRowColor(RtfProperties().BgColor);
    for (int i = 0; i < count; ++i) replaced_.Add(dataSet.Fields(i), document_->WriteCell(cells_[i]));
    document_->EndRow();
    ++rowCount_;
}

void TRtfDataWriter::CloseFile()
{
    if (!document_) return;
    std::unique_ptr<TRTFFile> document = std::move(document_);
    document->EndParagraph();
    document->Close();
}

void RegisterRtfDataWriter()
{
    RegisterDataWriter<TRtfDataWriter, TRtfWriterProperties>(TExportTypeCode::RTF);
    RegisterDataWriter<TRtfDataWriter, TRtfWriterProperties>(TExportTypeCode::DOC,
                                                             TRtfWriterProperties::WordTraits);
}
