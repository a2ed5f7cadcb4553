/*
 * Runs an export through a component that lives for one write. BeginWrite creates and configures
 * it, Iterate executes it while records are reported back, and EndWrite destroys it. The office
 * layer adds the work file, captions and styles, and the DOCX writer supplies the concrete
 * component.
 */
#include "office/OfficeDataWriters.h"

#include "engine/CoreDataExport.h"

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
    // A float written as text keeps the digits every other type writes (15
    // significant, the run's decimal separator), not the component's two
    // places.
    if (WritesNumbersAsText()) f.SetFloatFormat("");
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
    // Set before Execute, because RecordExported uses it while the component runs.
    exporter_ = &exporter;
    component_->Execute();
    TNorvexColumns& columns = component_->Columns();
    // Read after the run, when the counts are complete; columns without a field have nothing to
    // report against.
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i].Field) CountReplacedCharacters(*columns[i].Field, component_->ReplacedCharacters(i));
}

void TNorvexDataWriter::RecordExported()
{
    bool stop = false;
    if (exporter_) exporter_->RecordExported(stop);
    // The record is already exported, so it is counted even when the exporter asks to stop.
    CountWrittenRecord();
    if (stop) component_->Abort();
}

std::unique_ptr<TDataWriterProperties> TOfficeDataWriter::CreateProperties()
{
    return std::make_unique<TOfficeWriterProperties>();
}

TOfficeWriterProperties& TOfficeDataWriter::GetOfficeProperties()
{
    // The cast relies on CreateProperties making this type; a subclass that overrides it must
    // return this type or one derived from it.
    return static_cast<TOfficeWriterProperties&>(Properties());
}

void TOfficeDataWriter::BeginWrite(TDataSet& dataSet)
{
    // The base call creates the component, so it comes first.
    TNorvexDataWriter::BeginWrite(dataSet);
    auto& c = ComponentAs<TNorvex4Text>();
    TOfficeWriterProperties& props = GetOfficeProperties();
    c.FileName = WorkFileName();
    c.FileIsWorkFile = true;
    c.AllowCaptions = props.CaptionProp().WriteCaptions;
    ApplyOptions(props);
}

void TOfficeDataWriter::EndWrite()
{
    // The figures are taken before the base call destroys the component; the test covers a write
    // that has none.
    if (Component())
        ReadPackFigures(lastPackSeconds_, lastPartBytes_);
    TNorvexDataWriter::EndWrite();
}

std::unique_ptr<TNorvex4> TDocxDataWriter::CreateComponent()
{
    return std::make_unique<TNorvex4Docx>();
}

void TDocxDataWriter::ApplyOptions(TOfficeWriterProperties& props)
{
    TNorvex4DocxOptions& o = ComponentAs<TNorvex4Docx>().DocxOptions;
    // The border is fixed here rather than taken from the properties, which supply just the two
    // styles below.
    o.UseBorder = true;
    o.Border.Style = dbsSingle;
    TakeStyle(o.CaptionRowStyle, props.CaptionStyle());
    TakeStyle(o.DataStyle, props.DataStyle());
}

void TDocxDataWriter::ReadPackFigures(double& seconds, int64_t& partBytes) const
{
    const auto& docx = ComponentAs<TNorvex4Docx>();
    seconds = docx.PackSeconds();
    partBytes = docx.PartBytes();
}

void RegisterOfficeDataWriters()
{
    RegisterDataWriter<TDocxDataWriter, TOfficeWriterProperties>(TExportTypeCode::DOCX);
}
