#pragma once
// Reads an Excel 97-2003 workbook (BIFF8 in the "Workbook" stream of a
// compound file) into the workbook model, so a sheet can be added and the
// whole workbook written back.
//
// The model shows sheets, cell values, formulas (with their last results),
// fonts, number and cell formats, row heights, column widths, row and column
// formats and outline levels, merged cells, named ranges, the print area and
// print titles, page setup, header and footer and frozen panes. Besides, the
// reader keeps what it read (TCarriedGlobals, TCarriedSheet): the global
// records, the shared strings and each sheet's substream as bytes, and the
// streams beside "Workbook". Writing the workbook back carries all of it as
// it was, so nothing the model does not hold is lost: notes, drawings,
// charts inside sheets, hyperlinks, validation, hidden sheets, rows and
// columns, window settings, values to their last bit.
//
// Refused before anything is written (EXLSError 16, or 14 for a protected
// workbook structure): encryption, the 1904 date system (a sheet added would
// get dates of the other system), chart sheets, macros and embedded objects
// (storages beside "Workbook").
//
// Damaged input (records cut short, lengths past the stream's end, indexes
// past their tables, sheets not where the workbook lists them) raises
// EXLSError 15; the read never writes.

#include "xls/XLSFile.h"

#include <functional>
#include <string>

namespace xls {

class TXLSReader {
public:
    explicit TXLSReader(TXLSFile& file);
    ~TXLSReader();

    std::function<void(double)> OnProgress;

    // Empties the workbook and reads FileName into it.
    void ReadFile(const std::string& fileName, bool readBlankCells = true, bool readRowInfo = true,
                  bool readColumnInfo = true, bool readFormulas = true, bool raiseOnFormulaError = false);
    // The same from the bytes of a "Workbook" stream (no other streams).
    void ReadWorkbookStream(const std::string& bytes);

private:
    class TImpl;
    TXLSFile& file_;
    bool options_[5] = {true, true, true, true, false};
};

}  // namespace xls
