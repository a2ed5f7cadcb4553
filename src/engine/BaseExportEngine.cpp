#include "engine/BaseExportEngine.h"

TDefaultExcelOptions::TDefaultExcelOptions()
{
    CaptionFont.FontStyle = {fsBold};
    DataFormats.DateTimeFormat = GetDefaultExcelDateTimeFormat();
    DataFormats.DateFormat = GetDefaultExcelDateFormat();
    DataFormats.TimeFormat = GetDefaultExcelTimeFormat();
    DataFormats.IntegerFormat = GetDefaultExcelIntegerFormat();
    DataFormats.FloatFormat = GetDefaultExcelFloatFormat();
    DataFormats.CurrencyFormat = GetDefaultExcelCurrencyFormat();
}

void TDefaultExcelOptions::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Object("Font", &Font);
    p.Object("CaptionFont", &CaptionFont);
    p.Boolean("EnableCaptions", EnableCaptions);
    p.Object("DataFormats", &DataFormats);
}

void TDefaultExcelOptions::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TDefaultExcelOptions*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    Font.Assign(s->Font);
    CaptionFont.Assign(s->CaptionFont);
    EnableCaptions = s->EnableCaptions;
    DataFormats.Assign(s->DataFormats);
}

TDefaultHtmlOptions::TDefaultHtmlOptions()
{
    CaptionFont.SetStyle({fsBold});
}

void TDefaultHtmlOptions::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Boolean("EnableCaptions", EnableCaptions);
    p.Object("Font", &Font);
    p.Integer("BgColor", BgColor);
    p.Integer("BgCaptionColor", BgCaptionColor);
    p.Object("CaptionFont", &CaptionFont);
}

void TDefaultHtmlOptions::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TDefaultHtmlOptions*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    EnableCaptions = s->EnableCaptions;
    Font.Assign(s->Font);
    BgColor = s->BgColor;
    BgCaptionColor = s->BgCaptionColor;
    CaptionFont.Assign(s->CaptionFont);
}

void TDefaultOfficeOptions::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Object("DataStyle", &DataStyle);
    p.Object("CaptionStyle", &CaptionStyle);
    p.Boolean("EnableCaptions", EnableCaptions);
}

void TDefaultOfficeOptions::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TDefaultOfficeOptions*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    DataStyle.Assign(s->DataStyle);
    CaptionStyle.Assign(s->CaptionStyle);
    EnableCaptions = s->EnableCaptions;
}

void TExportOptions::PublishProperties(TPublishedProperties& p)
{
    TBaseOptions::PublishProperties(p);
    p.Strings("AccessFileMRUList", AccessFileMRUList);
    p.Strings("ExportDirMRUList", ExportDirMRUList);
    p.String("PathToMySQLDump", PathToMySQLDump);
    p.String("PathToOraExport", PathToOraExport);
    p.Object("DefaultExcelOptions", &DefaultExcelOptions);
    p.Object("DefaultHtmlOptions", &DefaultHtmlOptions);
    p.Object("DefaultOfficeOptions", &DefaultOfficeOptions);
}
