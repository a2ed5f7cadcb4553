#include "office/XlsxDataWriter.h"

std::unique_ptr<TNorvex4> TXlsxDataWriter::CreateComponent()
{
    return std::make_unique<TNorvex4Xlsx>();
}

void TXlsxDataWriter::BeginWrite(TDataSet& dataSet)
{
    TOfficeDataWriter::BeginWrite(dataSet);
    auto& xlsx = static_cast<TNorvex4Xlsx&>(*Component());
    TOfficeWriterProperties& props = GetOfficeProperties();
    xlsx.FileName = WorkFileName();
    xlsx.FileIsWorkFile = true;
    xlsx.AllowCaptions = props.CaptionProp().WriteCaptions;
    TNorvex4XlsxOptions& o = xlsx.XlsxOptions;
    o.CaptionRowStyle.Font.Assign(props.CaptionStyle().Font());
    o.CaptionRowStyle.UseBackground = true;
    o.CaptionRowStyle.BackgroundColor = props.CaptionStyle().BackgroundColor;
    o.DataStyle.Font.Assign(props.DataStyle().Font());
    o.DataStyle.UseBackground = true;
    o.DataStyle.BackgroundColor = props.DataStyle().BackgroundColor;
}

void TXlsxDataWriter::EndWrite()
{
    if (auto* xlsx = dynamic_cast<TNorvex4Xlsx*>(Component())) {
        lastPackSeconds_ = xlsx->PackSeconds();
        lastPartBytes_ = xlsx->PartBytes();
    }
    TOfficeDataWriter::EndWrite();
}
