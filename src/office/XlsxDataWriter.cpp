/*
 * Puts the xlsx component behind the Office writer adapter: the base class drives the export, and
 * the overrides here supply the component, hand it the caption and data styles, and read back its
 * figures.
 */
#include "office/XlsxDataWriter.h"

std::unique_ptr<TNorvex4> TXlsxDataWriter::CreateComponent()
{
    return std::make_unique<TNorvex4Xlsx>();
}

void TXlsxDataWriter::Iterate(TDataSet& dataSet, TCoreDataExport& exporter)
{
    // The base class iterates first, because RoundedValues speaks of the component's last export.
    TOfficeDataWriter::Iterate(dataSet, exporter);
    TNorvex4Xlsx& xlsx = ComponentAs<TNorvex4Xlsx>();
    TNorvexColumns& columns = xlsx.Columns();
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i].Field) CountRoundedValues(*columns[i].Field, static_cast<size_t>(xlsx.RoundedValues(i)));
}

void TXlsxDataWriter::ApplyOptions(TOfficeWriterProperties& props)
{
    TNorvex4XlsxOptions& o = ComponentAs<TNorvex4Xlsx>().XlsxOptions;
    TakeStyle(o.CaptionRowStyle, props.CaptionStyle());
    TakeStyle(o.DataStyle, props.DataStyle());
}

void TXlsxDataWriter::ReadPackFigures(double& seconds, int64_t& partBytes) const
{
    const auto& xlsx = ComponentAs<TNorvex4Xlsx>();
    seconds = xlsx.PackSeconds();
    partBytes = xlsx.PartBytes();
}

void RegisterXlsxDataWriter()
{
    RegisterDataWriter<TXlsxDataWriter, TOfficeWriterProperties>(TExportTypeCode::XLSX);
}
