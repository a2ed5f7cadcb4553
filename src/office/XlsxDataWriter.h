#pragma once
// The Excel 2007 writer of the writer framework (export type 12, ".xlsx"): a
// TNorvex4Xlsx behind the Office adapter, with the office settings' caption
// and data styles.

#include "office/OfficeDataWriters.h"
#include "office/Xlsx.h"

class TXlsxDataWriter : public TOfficeDataWriter {
public:
    std::unique_ptr<TNorvex4> CreateComponent() override;
    // Also counts, for the export's note, the values each column's number
    // cells could not hold with every digit.
    void Iterate(TDataSet& dataSet, TCoreDataExport& exporter) override;

protected:
    bool WritesNumbersAsText() const override { return false; }
    void ApplyOptions(TOfficeWriterProperties& props) override;
    void ReadPackFigures(double& seconds, int64_t& partBytes) const override;
};

void RegisterXlsxDataWriter();
