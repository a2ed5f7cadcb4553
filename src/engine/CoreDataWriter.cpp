#include "engine/CoreDataWriter.h"

#include "platform/sys/FormatSettings.h"

void* TUnknownBase::QueryInterface(std::string_view iid) const
{
    for (const auto& [id, implementation] : interfaces_) {
        if (id == iid) return implementation;
    }
    return nullptr;
}

void TFileWritableImplClass::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.String("FileName", FileName);
    p.Boolean("DropFileIsExist", DropFileIsExist);
    p.Boolean("DontCreateEmptyFiles", DontCreateEmptyFiles);
}

void TMultipleFileWritableImplClass::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Integer("RecordsPerFile", RecordsPerFile);
    p.Boolean("UseMultipleFiles", UseMultipleFiles);
}

void TCaptionWritableImplClass::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Boolean("WriteCaptions", WriteCaptions);
}

void TTextWritableImplClass::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Boolean("WriteCaptions", WriteCaptions);
    p.Boolean("QuoteText", QuoteText);
    p.Char("QuoteChar", QuoteChar);
}

TDataWriterFormats::TDataWriterFormats() : TDataWriterFormats(TFormatSettings::FromUserLocale()) {}

TDataWriterFormats::TDataWriterFormats(const TFormatSettings& locale)
    : DecimalSeparator(locale.DecimalSeparator),
      DecimalThousandSeparator(locale.ThousandSeparator),
      DateFormat(locale.ShortDateFormat),
      TimeFormat(locale.ShortTimeFormat),
      DateTimeFormat(locale.ShortDateFormat + " " + locale.LongTimeFormat),
      CurrencyString(locale.CurrencyString),
      CurrencyDecimalSeparator(locale.DecimalSeparator),
      CurrencyDigits(locale.CurrencyDecimals),
      CurrencyThousandSeparator(locale.ThousandSeparator)
{
}

void TDataWriterFormats::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Char("DecimalSeparator", DecimalSeparator);
    p.Char("DecimalThousandSeparator", DecimalThousandSeparator);
    p.String("DateFormat", DateFormat);
    p.String("TimeFormat", TimeFormat);
    p.String("DateTimeFormat", DateTimeFormat);
    p.String("CurrencyString", CurrencyString);
    p.Char("CurrencyDecimalSeparator", CurrencyDecimalSeparator);
    p.Integer("CurrencyDigits", CurrencyDigits);
    p.Char("CurrencyThousandSeparator", CurrencyThousandSeparator);
    p.String("BooleanTrue", BooleanTrue);
    p.String("BooleanFalse", BooleanFalse);
    p.String("NullValue", NullValue);
}

void TDataWriterFormats::Assign(const TPersistent& source)
{
    const auto* f = dynamic_cast<const TDataWriterFormats*>(&source);
    if (!f) {
        TPersistent::Assign(source);
        return;
    }
    DecimalSeparator = f->DecimalSeparator;
    DecimalThousandSeparator = f->DecimalThousandSeparator;
    DateFormat = f->DateFormat;
    TimeFormat = f->TimeFormat;
    DateTimeFormat = f->DateTimeFormat;
    CurrencyString = f->CurrencyString;
    CurrencyDecimalSeparator = f->CurrencyDecimalSeparator;
    CurrencyDigits = f->CurrencyDigits;
    CurrencyThousandSeparator = f->CurrencyThousandSeparator;
    BooleanTrue = f->BooleanTrue;
    BooleanFalse = f->BooleanFalse;
    NullValue = f->NullValue;
}

TDataWriterProperties::TDataWriterProperties() : dataFormats_(std::make_unique<TDataWriterFormats>()) {}

void TDataWriterProperties::Assign(const TPersistent& source)
{
    const auto* other = dynamic_cast<const TDataWriterProperties*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    dataFormats_->Assign(*other->dataFormats_);
    ReadBlobs = other->ReadBlobs;
    if (auto* to = Supports<IFileWritable>(this)) {
        if (auto* from = Supports<IFileWritable>(other)) {
            to->SetFileName(from->GetFileName());
            to->SetDropFileIsExist(from->GetDropFileIsExist());
        }
    }
    if (auto* to = Supports<ITextWritable>(this)) {
        if (auto* from = Supports<ITextWritable>(other)) {
            to->SetWriteCaptions(from->GetWriteCaptions());
            to->SetQuoteText(from->GetQuoteText());
            to->SetQuoteChar(from->GetQuoteChar());
        }
    }
    if (auto* to = Supports<ICaptionWritable>(this)) {
        if (auto* from = Supports<ICaptionWritable>(other)) to->SetWriteCaptions(from->GetWriteCaptions());
    }
    if (auto* to = Supports<IMultipleFileWritable>(this)) {
        if (auto* from = Supports<IMultipleFileWritable>(other)) {
            to->SetUseMultipleFiles(from->GetUseMultipleFiles());
            to->SetRecordsPerFile(from->GetRecordsPerFile());
        }
    }
}
