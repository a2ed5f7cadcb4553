#pragma once
// The OpenDocument writers of the writer framework: export type 10
// (".ods", TNorvex4ODS) and export type 9 (".odt", TNorvex4ODT). Both take
// the file name and the caption switch of the office settings and the fonts
// and background colours of its caption and data styles; everything else
// keeps the component's defaults (sheet "Sheet1", table "Table1", no header
// or footer lines, no strips; the text document's table gets a solid
// border).

#include "office/OfficeDataWriters.h"

class TOdsDataWriter : public TOfficeDataWriter {
public:
    std::unique_ptr<TNorvex4> CreateComponent() override;

protected:
    void ApplyOptions(TOfficeWriterProperties& props) override;
    void ReadPackFigures(double& seconds, int64_t& partBytes) const override;
};

class TOdtDataWriter : public TOfficeDataWriter {
public:
    std::unique_ptr<TNorvex4> CreateComponent() override;

protected:
    void ApplyOptions(TOfficeWriterProperties& props) override;
    void ReadPackFigures(double& seconds, int64_t& partBytes) const override;
};

void RegisterOpenDocumentWriters();
