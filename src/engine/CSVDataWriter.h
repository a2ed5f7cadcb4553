#pragma once
// The CSV writer (export type 1): an optional caption row with the field
// names, then one line per row, values formatted by FieldToString and
// separated by ColumnDelimiter, lines ended by RowDelimiter. With QuoteText
// on, string values are always quoted, and a value of any other type is
// quoted when it holds the delimiter, the quote character, CR or LF, so no
// value can shift the columns or rows of a reader.

#include <array>
#include <memory>
#include <string>

#include "engine/CoreDataWriter.h"

class TQuickFileStream;

// Published: DataFormats, TextProp (WriteCaptions false, QuoteText true,
// QuoteChar '"'), ColumnDelimiter (","), RowDelimiter (CR LF). The file and
// splitting capabilities are answered but not published.
class TCSVWriterProperties : public TDataWriterProperties {
public:
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::FilePerObject, .SplitFiles = true};

    TCSVWriterProperties();

    TTextWritableImplClass& TextProp() { return textProp_; }
    const TTextWritableImplClass& TextProp() const { return textProp_; }
    TFileWritableImplClass& FileProp() { return fileProp_; }
    TMultipleFileWritableImplClass& MultipleFileProp() { return multipleFileProp_; }
    // Written exactly as set, any length.
    std::string ColumnDelimiter = ",";
    std::string RowDelimiter = "\r\n";

    void PublishProperties(TPublishedProperties& p) override;
    // From CSV settings: both delimiters, then the common copy.
    void Assign(const TPersistent& source) override;

private:
    TTextWritableImplClass textProp_;
    TFileWritableImplClass fileProp_;
    TMultipleFileWritableImplClass multipleFileProp_;
};

class TCSVDataWriter : public TCoreDataWriter {
public:
    TCSVDataWriter();
    ~TCSVDataWriter() override;

    TCSVWriterProperties& CSVProperties() { return static_cast<TCSVWriterProperties&>(Properties()); }

    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    void CheckSettings() override;
    void OpenFile(const std::string& fileName, TDataSet& dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet& dataSet) override;

private:
    // Writes the text, quoted when it would otherwise break the columns or
    // rows of a reader.
    void WriteValue(std::string_view text, bool alreadyQuoted);
    void WriteQuoted(std::string_view text);
    bool NeedsQuotes(std::string_view text) const;
    // Pieces of a row gather in row_ and go to the stream together: one
    // call per row instead of one per value and delimiter.
    void Write(std::string_view piece);
    void WriteRow();

    std::unique_ptr<TQuickFileStream> stream_;
    // Reused for every value and row, so rows do not allocate.
    std::string value_;
    std::string row_;
    // Settings of the current file.
    std::string columnDelimiter_;
    std::string rowDelimiter_;
    bool quoteText_ = false;
    std::string quote_ = "\"";
    // The bytes that make a value need quotes (with a quote of one byte,
    // that byte; a longer quote is searched for whole).
    std::array<bool, 256> special_{};
};

// Registers the CSV writer for export type 1.
void RegisterCSVDataWriter();
