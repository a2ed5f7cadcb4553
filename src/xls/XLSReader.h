#pragma once
// Reads an Excel 97-2003 workbook (BIFF8 in the "Workbook" stream of a
// compound file) into the workbook model, so a sheet can be added and the
// whole workbook written back.
//
// What the model carries survives the rewrite: sheets, cell values, formulas
// (with their last results), fonts, number and cell formats, row heights,
// column widths, row and column formats and outline levels, merged cells,
// named ranges, the print area and print titles, page setup, header and
// footer, frozen panes, and the streams beside "Workbook" (document
// properties). A workbook holding what would not survive is refused before
// anything is written: encryption, the 1904 date system, charts, pictures and
// drawings, comments, hyperlinks, data validation, conditional formats, auto
// filters, macros, embedded objects, and formulas that can be carried over
// neither as text nor as their own tokens. Window settings are not kept.
//
// Damaged input (records cut short, lengths past the stream's end, indexes
// past their tables) raises EXLSError 15; the read never writes.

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
