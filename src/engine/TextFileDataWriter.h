#pragma once
// The fixed-width text writer (export type 2): each exported object as a
// text table whose columns line up. With user-defined widths every value is
// cut or padded to its column's width and each row is written at once. With
// automatic widths every column is as wide as its widest value; as that is
// known only after the last row, each column first goes to a temporary file
// of its own (records of a 32-bit little-endian length and the value's
// bytes), and closing the output merges them row by row into the padded
// table.
//
// Widths count code points, so UTF-8 text never misaligns a column and a cut
// never splits a character. Control characters (line breaks, tabs) of a
// value are written as blanks: a fixed-width line must stay one line; the
// export's note says how many values of which column were changed so.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CoreDataWriter.h"

class TQuickFileStream;

// One column of the user-defined layout. Published: FieldName, TextStart
// (shown to the user only), TextWidth (characters).
class TTextExportedField : public TCollectionItem {
public:
    std::string FieldName;
    int32_t TextStart = 0;
    int32_t TextWidth = 0;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

class TTextExportedFields : public TTypedCollection<TTextExportedField> {
public:
    // The first item of exactly that name (with case), or null.
    TTextExportedField* Find(std::string_view fieldName) const;
};

// Published: DataFormats, TextProp (WriteCaptions false, QuoteText false,
// QuoteChar '"'), ColumnSpacing (1), RowDelimiter (CR LF), UserDefinedWidth
// (false), ExportedFields. The file and splitting capabilities are answered
// but not published.
class TTextFileWriterProperties : public TDataWriterProperties {
public:
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::FilePerObject, .SplitFiles = true};
    void TakeObjectValues(const TExportObjectContext& context) override;

    TTextFileWriterProperties();

    TTextWritableImplClass& TextProp() { return textProp_; }
    const TTextWritableImplClass& TextProp() const { return textProp_; }
    TFileWritableImplClass& FileProp() { return fileProp_; }
    TMultipleFileWritableImplClass& MultipleFileProp() { return multipleFileProp_; }
    TTextExportedFields& ExportedFields() { return exportedFields_; }
    const TTextExportedFields& ExportedFields() const { return exportedFields_; }

    // Blanks after every column but the last (automatic widths only).
    int32_t ColumnSpacing = 1;
    std::string RowDelimiter = "\r\n";
    bool UserDefinedWidth = false;

    void PublishProperties(TPublishedProperties& p) override;
    // From fixed-width settings: ColumnSpacing, RowDelimiter,
    // UserDefinedWidth and the layout items, then the common copy.
    void Assign(const TPersistent& source) override;

private:
    TTextWritableImplClass textProp_;
    TFileWritableImplClass fileProp_;
    TMultipleFileWritableImplClass multipleFileProp_;
    TTextExportedFields exportedFields_;
};

class ETextFileDataWriter : public EDataWriterError {
public:
    using EDataWriterError::EDataWriterError;
};

class TTextFileDataWriter : public TCoreDataWriter {
public:
    TTextFileDataWriter();
    ~TTextFileDataWriter() override;

    TTextFileWriterProperties& TextProperties()
    {
        return static_cast<TTextFileWriterProperties&>(Properties());
    }

    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    void CheckSettings() override;
    void OpenFile(const std::string& fileName, TDataSet& dataSet) override;
    void CloseFile() override;
    void BeginWrite(TDataSet& dataSet) override;
    void WriteRecord(TDataSet& dataSet) override;
    // Notes the values whose control characters became blanks.
    void Commit() override;

    // Automatic widths: the width in code points of each column of the open
    // file so far, or of the last file closed.
    std::vector<int64_t> ColumnWidths() const;

private:
    struct Column;

    void WriteFixedRow(TDataSet& dataSet, bool captions);
    void StoreValue(Column& column, std::string_view text);
    void Merge();
    void DropColumns();
    void Write(std::string_view piece);
    void WriteBlanks(int64_t count);

    std::unique_ptr<TQuickFileStream> stream_;
    // User-defined mode: the width of every data-set field, in order.
    std::vector<int32_t> fixedWidths_;
    // Automatic mode: one temporary column file per data-set field.
    std::vector<std::unique_ptr<Column>> columns_;
    std::vector<int64_t> closedWidths_;
    int64_t storedRows_ = 0;
    bool userDefined_ = false;
    int32_t columnSpacing_ = 1;
    std::string rowDelimiter_;
    // Reused for every value, so rows do not allocate.
    std::string value_;
    // The values of each column whose control characters became blanks,
    // and those cut to a width the user set.
    TColumnTally blanked_;
    TColumnTally cut_;
};

// Registers the fixed-width text writer for export type 2.
void RegisterTextFileDataWriter();
