#pragma once
// The workbook file: owns a workbook and saves it as an .xls compound file
// holding one stream, "Workbook", on disk or into a stream.

#include "xls/Streams.h"
#include "xls/XLSWorkbook.h"

#include <functional>
#include <memory>
#include <string>

namespace xls {

class TXLSWriter;

class TXLSFile {
public:
    // A workbook with one sheet, "Sheet1".
    TXLSFile();
    ~TXLSFile();

    TWorkbook& Workbook() { return *workbook_; }
    std::function<void(double)> OnProgress;

    bool ReadBlankCells = true;
    bool ReadRowInfo = true;
    bool ReadColumnInfo = true;
    bool ReadFormulas = true;
    bool RaiseOnFormulaError = false;
    // Set after a successful read: the file's own cell formats are kept and
    // no default ones are written.
    bool LoadedFromFile = false;

    // Replaces the file; errors name it. A failure after creating it leaves
    // an incomplete file.
    void SaveAs(const std::string& fileName);
    // Empties the workbook and reads FileName into it (see XLSReader.h);
    // errors name the file.
    void OpenFile(const std::string& fileName);
    // Writes the whole compound file into Stream from its current position.
    void SaveToStream(TStream& stream);
    // A new workbook's first sheet: its cells listed so far are written out
    // to a work file and leave memory; the next save takes them from there
    // (see TXLSWriter::WriteOutCells). Errors name `fileName`, the file the
    // workbook is for.
    void WriteOutCells(const std::string& fileName);
    // Empties the workbook; cells written out are dropped.
    void Clear();

private:
    // The writer holding the cells written out, until the save.
    std::unique_ptr<TXLSWriter> TakeWriter();

    std::unique_ptr<TWorkbook> workbook_;
    std::unique_ptr<TXLSWriter> writer_;
};

}  // namespace xls
