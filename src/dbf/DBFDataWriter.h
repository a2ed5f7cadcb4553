#pragma once
// The DBF writer (export type 6, ".dbf"): every output file becomes one
// dBase table, with a memo file beside it when a column needs one. The table
// flavour comes from the settings' DBFVersion; text is written in the
// single-byte code page DBFCharset chooses (ANSI: the Windows page of the
// user's language, OEM: the DOS page; both from the writer's format
// settings), named in the header's language-driver byte. A character the
// page cannot hold becomes "?".
//
// Values: numbers right-aligned with "." and the field's decimals (decimal
// and currency values from their exact digits, rounded half away from zero
// to 4 places); dates "yyyymmdd"; times and date-times as text in the
// writer's format settings; Booleans "T"/"F"; binary values (blobs, bytes)
// in the memo as they are. A null leaves its field blank
// ("?" for a Boolean, no memo for a blob), so readers see null, not 0.
// dBase III and Clipper memos end at the byte 0x1A: a memo value holding
// that byte fails the object, naming the column (dBase IV and FoxPro memos
// keep it).
//
// Table and memo file take their names from the one file name the framework
// gives OpenFile: the memo is the same base name with ".dbt" (".fpt" for
// FoxPro).
//
// Threads: one writer per export worker; the table it writes is its own.
// CloseFile closes the table (and reports its failure) before the
// framework names the file.

#include "engine/CoreDataWriter.h"
#include "engine/WriterSettingsDBF.h"

#include <memory>
#include <string>
#include <vector>

namespace dbf {

class TdvDBFTable;
class TdvCodePage;
enum class TdvDBFTypes;

TdvDBFTypes DBFTypeOfVersion(TDBFFileVersion version);

// The field line type text ("C;40;0", "N;20;4", "M;10;0", ...) of a column
// in a table of that version. A text column wider than 254 characters is a
// memo except in Clipper tables: only Clipper reads a character field's
// length from two bytes, and dBase and FoxPro readers (LibreOffice among
// them) take the low byte alone and shift every field after it.
std::string DBFFieldTypeText(const TField& field, TDBFFileVersion version);

class TDBFDataWriter : public TCoreDataWriter {
public:
    TDBFDataWriter();
    ~TDBFDataWriter() override;

    TDBFWriterProperties& GetProperties() { return static_cast<TDBFWriterProperties&>(Properties()); }

    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    void OpenFile(const std::string& fileName, TDataSet& dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet& dataSet) override;

    // The code page text is written in for the current settings.
    int CodePage() const;

    // How each column's value reaches its field.
    enum class TPutKind : uint8_t { Integer, LargeInt, Boolean, Number, Date, Time, DateTime, Text, Bytes, MemoText };

private:
    std::unique_ptr<TdvDBFTable> table_;
    const TdvCodePage* codePage_ = nullptr;
    std::vector<TPutKind> kinds_;
    std::vector<int> widths_;
    std::vector<std::string> names_;
    // The format's name when its memos end at the first 0x1A, else null.
    const char* memoEndsAtMark_ = nullptr;
    // Reused for every value, so rows do not allocate.
    std::string text_;
    std::string encoded_;
};

// Registers the DBF writer for export type 6.
void RegisterDBFDataWriters();

}  // namespace dbf
