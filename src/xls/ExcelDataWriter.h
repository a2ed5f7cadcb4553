#pragma once
// The Excel 97-2003 writer (export type 3, ".xls"): each exported object
// becomes one worksheet of a BIFF8 workbook. A BIFF8 stream starts with the
// string table of the whole workbook and the offsets of its sheets, so the
// workbook is written when the object ends; a new workbook's cells leave
// memory as their rows come, as records in a work file that the save copies
// in (memory holds the shared strings, not the rows).
//
// A sheet holds at most 65,536 rows: a record that would go past fails the
// object (the split option cuts files earlier). An existing workbook is read
// whole (see XLSReader.h), gets the sheet last (a sheet of the same name is
// replaced when the settings say so, else the object fails with "Sheet '%s'
// already exists!") and is written back; a workbook holding what the library
// cannot carry over is refused and left as it is.
//
// A value a cell cannot hold (binary data, a text of more than 65,535
// characters) is written as the text "ERROR"; the export's note says how
// many and why. A number with more digits than a cell's double holds is
// written as the nearest double, and the note says so per column. A date
// cell holds the value cut to what its number format shows (a spreadsheet
// rounds to the format: 23:59:59.997 would show as the next day).

#include "engine/CoreDataWriter.h"
#include "engine/WriterSettingsExcel.h"
#include "xls/XLSFile.h"

#include <memory>
#include <string>
#include <vector>

class TQuickFileStream;

class TExcelDataWriter : public TCoreDataWriter {
public:
    TExcelDataWriter();
    ~TExcelDataWriter() override;

    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    void OpenFile(const std::string& fileName, TDataSet& dataSet) override;
    void BeginWrite(TDataSet& dataSet) override;
    void WriteRecord(TDataSet& dataSet) override;
    void Commit() override;
    void CloseFile() override;

    TExcelWriterProperties& ExcelProperties();
    // The list index of a number-format text in the workbook (0 for an empty
    // text), added as a user format when missing.
    int FindOrAddFormat(const std::string& text);
    // The workbook of the current file (null between files).
    xls::TXLSFile* XLSFile() { return file_.get(); }

private:
    struct TColumnFormat {
        int NumberFormat = 0;  // list index, 0 General
        int CellFormat = 0;    // the data cells' format, once worked out
        bool Changes = false;  // whether the font and format change a new cell
        int64_t TimeUnit = 1;  // what the format shows of a time (ExcelShownTimeUnit)
    };

    void PrepareColumnFormats();
    void PutValue(xls::TCell& cell, const TField& field, const TColumnFormat& column);

    std::unique_ptr<TQuickFileStream> stream_;
    std::string savePath_;  // the work file of an existing workbook
    std::string newPath_;   // the file of a new workbook
    std::unique_ptr<xls::TXLSFile> file_;
    xls::TSheet* sheet_ = nullptr;
    int64_t row_ = 0;
    std::vector<TColumnFormat> columns_;
    bool columnsReady_ = false;
    xls::TCellValue value_;  // reused for every cell
    // Cells written as "ERROR" in this export: binary (and other) values,
    // and texts too long for a cell.
    int64_t refusedValues_ = 0;
    int64_t refusedTexts_ = 0;
};

uint8_t XLSHorizontalAlignment(TAlignment alignment);

// Registers export type 3.
void RegisterExcelDataWriters();
