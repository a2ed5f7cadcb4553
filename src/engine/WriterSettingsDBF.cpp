#include "engine/WriterSettingsDBF.h"

const TEnumNames DBFFileVersionNames{"fvxBase3", "fvxFoxPro", "fvxBase4", "fvxClipper"};
const TEnumNames DBFFileCharSetNames{"fccAnsi", "fccOem"};

TDBFWriterProperties::TDBFWriterProperties()
{
    Implements<IFileWritable>(&fileProp_);
}

void TDBFWriterProperties::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.Enumeration("DBFVersion", DBFVersion, DBFFileVersionNames);
    p.Enumeration("DBFCharset", DBFCharset, DBFFileCharSetNames);
}

void TDBFWriterProperties::Assign(const TPersistent& source)
{
    if (const auto* s = dynamic_cast<const TDBFWriterProperties*>(&source)) {
        DBFVersion = s->DBFVersion;
        DBFCharset = s->DBFCharset;
    }
    TDataWriterProperties::Assign(source);
}
