#include "office/OfficeDataWriters.h"

#include "engine/CoreDataExport.h"
#include "office/XlsxDataWriter.h"
#include "office/OpenDocumentWriters.h"

void TNorvexDataWriter::BeginWrite(TDataSet& dataSet)
{
    TCoreDataWriter::BeginWrite(dataSet);
    component_ = CreateComponent();
    TNorvex4& c = *component_;
    c.DataSet = &dataSet;
    // Formats start from the writer's locale, then take the data formats.
    c.Formats().Assign(TNorvexFormats(LocaleSettings()));
    const TDataWriterFormats& df = Properties().DataFormats();
    TNorvexFormats& f = c.Formats();
    f.DecimalSeparator = df.DecimalSeparator;
    f.ThousandSeparator = df.DecimalThousandSeparator;
    f.SetDateFormat(df.DateFormat);
    f.SetTimeFormat(df.TimeFormat);
    f.SetDateTimeFormat(df.DateTimeFormat);
    f.SetCurrencySymbol(df.CurrencyString);
    f.SetBooleanTrue(df.BooleanTrue);
    f.SetBooleanFalse(df.BooleanFalse);
    f.SetNULLString(df.NullValue);
    c.OnExportedRecord = [this](TNorvex4&, int) { RecordExported(); };
}

void TNorvexDataWriter::EndWrite()
{
    TCoreDataWriter::EndWrite();
    component_.reset();
    exporter_ = nullptr;
}

void TNorvexDataWriter::Iterate(TDataSet& dataSet, TCoreDataExport& exporter)
{
    TCoreDataWriter::Iterate(dataSet, exporter);
    exporter_ = &exporter;
    component_->Execute();
}

void TNorvexDataWriter::RecordExported()
{
    bool stop = false;
    if (exporter_) exporter_->RecordExported(stop);
    CountWrittenRecord();
    if (stop) component_->Abort();
}

std::unique_ptr<TDataWriterProperties> TOfficeDataWriter::CreateProperties()
{
    return std::make_unique<TOfficeWriterProperties>();
}

TOfficeWriterProperties& TOfficeDataWriter::GetOfficeProperties()
{
    return static_cast<TOfficeWriterProperties&>(Properties());
}

std::unique_ptr<TNorvex4> TDocxDataWriter::CreateComponent()
{
    return std::make_unique<TNorvex4Docx>();
}

void TDocxDataWriter::BeginWrite(TDataSet& dataSet)
{
    TOfficeDataWriter::BeginWrite(dataSet);
    auto& docx = static_cast<TNorvex4Docx&>(*Component());
    TOfficeWriterProperties& props = GetOfficeProperties();
    docx.FileName = WorkFileName();
    docx.FileIsWorkFile = true;
    docx.AllowCaptions = props.CaptionProp().WriteCaptions;
    TNorvex4DocxOptions& o = docx.DocxOptions;
    o.UseBorder = true;
    o.Border.Style = dbsSingle;
    o.CaptionRowStyle.Font.Assign(props.CaptionStyle().Font());
    o.CaptionRowStyle.UseBackground = true;
    o.CaptionRowStyle.BackgroundColor = props.CaptionStyle().BackgroundColor;
    o.DataStyle.Font.Assign(props.DataStyle().Font());
    o.DataStyle.UseBackground = true;
    o.DataStyle.BackgroundColor = props.DataStyle().BackgroundColor;
}

void TDocxDataWriter::EndWrite()
{
    if (auto* docx = dynamic_cast<TNorvex4Docx*>(Component())) {
        lastPackSeconds_ = docx->PackSeconds();
        lastPartBytes_ = docx->PartBytes();
    }
    TOfficeDataWriter::EndWrite();
}

void RegisterOfficeDataWriters()
{
    RegisterDataWriter<TDocxDataWriter, TOfficeWriterProperties>(TExportTypeCode::DOCX);
    RegisterDataWriter<TXlsxDataWriter, TOfficeWriterProperties>(TExportTypeCode::XLSX);
    RegisterOpenDocumentWriters();
}
