#include "office/OpenDocumentWriters.h"

#include "office/Ods.h"
#include "office/Odt.h"

namespace {

template <class TStyle>
void TakeStyle(TStyle& to, const TDocumentParagraphStyle& from)
{
    to.Font.Assign(from.Font());
    to.AllowBackground = true;
    to.BackgroundColor = from.BackgroundColor;
}

TBaseODFFile* PackageOf(TNorvex4* component)
{
    if (auto* ods = dynamic_cast<TNorvex4ODS*>(component)) return &ods->Package();
    if (auto* odt = dynamic_cast<TNorvex4ODT*>(component)) return &odt->Package();
    return nullptr;
}

}  // namespace

void TOdfDataWriter::EndWrite()
{
    if (TBaseODFFile* package = PackageOf(Component())) {
        lastPackSeconds_ = package->PackSeconds();
        lastPartBytes_ = package->PeakPartBytes();
    }
    TOfficeDataWriter::EndWrite();
}

std::unique_ptr<TNorvex4> TOdsDataWriter::CreateComponent()
{
    return std::make_unique<TNorvex4ODS>();
}

void TOdsDataWriter::BeginWrite(TDataSet& dataSet)
{
    TOfficeDataWriter::BeginWrite(dataSet);
    auto& ods = static_cast<TNorvex4ODS&>(*Component());
    TOfficeWriterProperties& props = GetOfficeProperties();
    ods.FileName = WorkFileName();
    ods.FileIsWorkFile = true;
    ods.AllowCaptions = props.CaptionProp().WriteCaptions;
    TakeStyle(ods.ODSOptions.CaptionRowStyle, props.CaptionStyle());
    TakeStyle(ods.ODSOptions.DataStyle, props.DataStyle());
}

std::unique_ptr<TNorvex4> TOdtDataWriter::CreateComponent()
{
    return std::make_unique<TNorvex4ODT>();
}

void TOdtDataWriter::BeginWrite(TDataSet& dataSet)
{
    TOfficeDataWriter::BeginWrite(dataSet);
    auto& odt = static_cast<TNorvex4ODT&>(*Component());
    TOfficeWriterProperties& props = GetOfficeProperties();
    odt.FileName = WorkFileName();
    odt.FileIsWorkFile = true;
    odt.AllowCaptions = props.CaptionProp().WriteCaptions;
    odt.ODTOptions.Border.BorderStyle = bsODFSolid;
    TakeStyle(odt.ODTOptions.CaptionRowStyle, props.CaptionStyle());
    TakeStyle(odt.ODTOptions.DataStyle, props.DataStyle());
}

void RegisterOpenDocumentWriters()
{
    RegisterDataWriter<TOdsDataWriter, TOfficeWriterProperties>(TExportTypeCode::ODS);
    RegisterDataWriter<TOdtDataWriter, TOfficeWriterProperties>(TExportTypeCode::ODT);
}
