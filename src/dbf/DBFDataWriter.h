#pragma once
// The DBF writer (export type 6, ".dbf"): every output file becomes one
// dBase table, with a memo file beside it when a column needs one. The table
// flavour comes from the settings' DBFVersion; text is written in the code
// page DBFCharset chooses (ANSI: the Windows page of the user's language,
// OEM: the DOS page; both from the writer's format settings; Japanese,
// Chinese and Korean use their double-byte page for both, as DOS did), named
// in the header's language-driver byte. A page that no language-driver byte
// the readers know names (Baltic, Vietnamese) gives way to the Western page
// of its kind (1252, 850). A character the page cannot hold becomes "?", and
// the export's note says how many of which column. A text field is as many
// bytes wide as its column's characters can take in the page (twice the
// characters in a double-byte page, a memo where that is too wide); a
// longer text is cut between two characters, and the note counts it.
//
// Values: numbers right-aligned with "." and the field's decimals (decimal
// and currency values from their exact digits, rounded half away from zero);
// dates "yyyymmdd"; times and date-times as text in the writer's format
// settings; Booleans "T"/"F"; binary values (blobs, bytes, a sql_variant
// holding bytes) in the memo as they are. A null leaves its field blank
// ("?" for a Boolean, no memo for a blob), so readers see null, not 0.
// A decimal column gets a field of its own scale where its digits fit the
// width of every number field (20); floats and money get 4 places. A value
// with more places than its field keeps is rounded to them, and the note
// says how many of which column; one whose integer digits do not fit fails
// the object, naming the field.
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

// The width in bytes of a text column's character field in a code page of
// at most maxCharBytes bytes a character, or 0 when the column needs a memo:
// wider than 254 bytes except in Clipper tables (only Clipper reads a
// character field's length from two bytes, and dBase and FoxPro readers,
// LibreOffice among them, take the low byte alone and shift every field
// after it), or of unknown size.
int DBFTextFieldWidth(const TField& field, TDBFFileVersion version, size_t maxCharBytes);

// The field line type text ("C;40;0", "N;20;4", "M;10;0", ...) of a column
// in a table of that version and a code page of at most maxCharBytes bytes a
// character; a text column's is DBFTextFieldWidth or a memo. A decimal
// column of precision p and scale s is "N;p+2;s" (a sign and a point; p+1
// for scale 0, 3 + s for p = s) where that fits 20 characters; a wider one
// gets 20 characters that keep its integer digits, with s places where they
// fit beside them and at least 4 (decimal(38,0) "N;20;0", decimal(20,10)
// "N;20;8", decimal(38,10) "N;20;4"); one of unknown precision "N;20;4".
std::string DBFFieldTypeText(const TField& field, TDBFFileVersion version, size_t maxCharBytes = 1);

class TDBFDataWriter : public TCoreDataWriter {
public:
    TDBFDataWriter();
    ~TDBFDataWriter() override;

    TDBFWriterProperties& GetProperties() { return static_cast<TDBFWriterProperties&>(Properties()); }

    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    void OpenFile(const std::string& fileName, TDataSet& dataSet) override;
    void CloseFile() override;
    void BeginWrite(TDataSet& dataSet) override;
    void WriteRecord(TDataSet& dataSet) override;
    void Commit() override;
    // The memo file: written with a table that has memos, removed with one
    // replaced by a table without.
    std::vector<std::string> SideFileNames(const std::string& fileName) const override;

    // The code page text is written in for the current settings.
    int CodePage() const;

    // How each column's value reaches its field.
    enum class TPutKind : uint8_t { Integer, LargeInt, Boolean, Number, Date, Time, DateTime, Text, Bytes, MemoText };

private:
    // Puts text_ into character field `no` in the table's code page, at most
    // `width` bytes, counting the characters the page cannot hold and a cut.
    void PutText(TdvDBFTable& table, int no, const TField& field, size_t width);

    std::unique_ptr<TdvDBFTable> table_;
    const TdvCodePage* codePage_ = nullptr;
    std::vector<TPutKind> kinds_;
    // Bytes of a text field, width and places of a number field.
    std::vector<int> widths_;
    std::vector<int> places_;
    // Number columns whose values are single-precision floats (SQL Server's
    // real): a value is kept when its field's text reads back as the same
    // float.
    std::vector<bool> single_;
    std::vector<std::string> names_;
    // Characters the code page could not hold, and numbers rounded to their
    // field's places, per column.
    TColumnTally replaced_;
    TColumnTally rounded_;
    // Texts cut to their field's width, per column.
    TColumnTally cut_;
    // The format's name when its memos end at the first 0x1A, else null.
    const char* memoEndsAtMark_ = nullptr;
    // Reused for every value, so rows do not allocate.
    std::string text_;
    std::string encoded_;
};

// Registers the DBF writer for export type 6.
void RegisterDBFDataWriters();

}  // namespace dbf
