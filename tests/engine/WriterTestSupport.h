#pragma once
// Small helpers shared by the writer tests: in-memory data sets and fixed,
// locale-independent value formats.

#include "engine/CoreDataWriter.h"
#include "platform/db/MemDataSet.h"

#include <memory>
#include <string>
#include <vector>

namespace writertest {

// The formats the tests document: "." decimals, ISO dates, 24-hour times.
inline void UseIsoFormats(TCoreDataWriter& writer)
{
    writer.SetLocaleSettings(TFormatSettings::Invariant());
    TDataWriterFormats& f = writer.Properties().DataFormats();
    f.DecimalSeparator = ".";
    f.DecimalThousandSeparator = ",";
    f.DateFormat = "yyyy-mm-dd";
    f.TimeFormat = "hh:nn:ss";
    f.DateTimeFormat = "yyyy-mm-dd hh:nn:ss";
    f.BooleanTrue = "true";
    f.BooleanFalse = "false";
    f.NullValue = "null";
}

// A data set with one integer column "n" holding 1..rows.
inline std::unique_ptr<TMemDataSet> Numbers(int rows)
{
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddColumn({"n", ftInteger});
    for (int i = 1; i <= rows; ++i) ds->AppendRow({TDbValue::FromInteger(i)});
    ds->Open();
    return ds;
}

}  // namespace writertest
