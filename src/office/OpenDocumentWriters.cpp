/*
 * Connects the ODS and ODT components to the writer framework: each writer makes its component,
 * copies the caption and data styles of the office settings into the component's options, and
 * reports the packing time and peak part size that the component's package recorded.
 */
#include "office/OpenDocumentWriters.h"

#include "office/Ods.h"
#include "office/Odt.h"

std::unique_ptr<TNorvex4> TOdsDataWriter::CreateComponent()
{
    return std::make_unique<TNorvex4ODS>();
}

void TOdsDataWriter::ApplyOptions(TOfficeWriterProperties& props)
{
    TNorvexODSOptions& o = ComponentAs<TNorvex4ODS>().ODSOptions;
    TakeStyle(o.CaptionRowStyle, props.CaptionStyle());
    TakeStyle(o.DataStyle, props.DataStyle());
}

void TOdsDataWriter::ReadPackFigures(double& seconds, int64_t& partBytes) const
{
    const TBaseODFFile& package = ComponentAs<TNorvex4ODS>().Package();
    seconds = package.PackSeconds();
    partBytes = package.PeakPartBytes();
}

std::unique_ptr<TNorvex4> TOdtDataWriter::CreateComponent()
{
    return std::make_unique<TNorvex4ODT>();
}

void TOdtDataWriter::ApplyOptions(TOfficeWriterProperties& props)
{
    TNorvexODTOptions& o = ComponentAs<TNorvex4ODT>().ODTOptions;
    // Set directly, not read from the settings, so this writer's text tables have lines whatever
    // the two styles say.
    o.Border.BorderStyle = bsODFSolid;
    TakeStyle(o.CaptionRowStyle, props.CaptionStyle());
    TakeStyle(o.DataStyle, props.DataStyle());
}

void TOdtDataWriter::ReadPackFigures(double& seconds, int64_t& partBytes) const
{
    const TBaseODFFile& package = ComponentAs<TNorvex4ODT>().Package();
    seconds = package.PackSeconds();
    partBytes = package.PeakPartBytes();
}

void RegisterOpenDocumentWriters()
{
    // Both export types share one settings class, so they differ only in the writer bound to the
    // type code.
    RegisterDataWriter<TOdsDataWriter, TOfficeWriterProperties>(TExportTypeCode::ODS);
    RegisterDataWriter<TOdtDataWriter, TOfficeWriterProperties>(TExportTypeCode::ODT);
}
