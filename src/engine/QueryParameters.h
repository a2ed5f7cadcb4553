#pragma once
// Query parameters between the job model (TQueryParameters, ExportCommon.h)
// and a query: reading a prepared query's parameters into the list, and
// handing the list's value texts to the query, converted by the type of the
// query's parameter.

#include "engine/ExportCommon.h"
#include "platform/sys/FormatSettings.h"

class TDataSet;

// Clears the list; for a query (TDbQuery) appends one entry per parameter of
// the query, in the query's order, with its name and data type and the value
// "Null". Any other data set leaves the list empty.
void LoadQueryParameters(const TDataSet& query, TQueryParameters& list);

// For a query (TDbQuery), hands each value of the list, in list order, to the
// query parameter of the same name (entries without one are skipped): the
// text "Null" in any case gives the null value; otherwise the text is
// converted by the data type of the query's parameter with the given
// conventions: integer kinds to 32-bit integers, ftLargeint to 64-bit
// (decimal, or hexadecimal after "$"), ftFloat and ftBCD to doubles,
// ftCurrency to currency, ftDate, ftTime, ftDateTime to date-times, anything
// else as the text. A text that does not convert raises EConvertError and the
// remaining entries are not handed over. Other data sets are left alone.
void AssignQueryParameters(const TQueryParameters& list, TDataSet& query, const TFormatSettings& fs);
// The same with the user's locale.
void AssignQueryParameters(const TQueryParameters& list, TDataSet& query);
