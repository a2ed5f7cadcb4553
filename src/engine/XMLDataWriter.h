#pragma once
// The XML writer (export type 4): each exported object becomes a table
// element of row elements inside a "dataroot" document, one element per
// non-null field, optionally with an XSD schema file beside the XML file.
// With the one-file mode (IMultiObjectWritable) every object of a run goes
// into one document and one schema.
//
// The file is UTF-8 and says so, whatever encoding name the settings carry:
// the bytes always match the declaration. Binary values are written in
// base64, as the schema's base64Binary says; characters that XML 1.0 cannot
// hold become U+FFFD; element names are always valid XML names, unique in
// their row (and table names unique in a shared document). With a schema,
// values use the schema's lexical forms (ISO dates, "." decimals, true and
// false), so the file validates against its own schema.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/CoreDataWriter.h"

class TQuickFileStream;

// An existing XML file is accepted only while all objects share one file
// (the engine prepared it); otherwise it is refused unless replacing is on,
// as for every other writer.
class TXMLFileWritableImplClass : public TFileWritableImplClass {
public:
    bool CanAppendToExistingFile() const override { return SharedFileOpen; }
    bool SharedFileOpen = false;
};

// Published: CenerateXsd, EnableEncodingAttr, EncodingAttr (the names are
// stored spelt so). TableName is set per object by the worker.
class TXMLWriterProperties : public TDataWriterProperties {
public:
    // The objects may share one file, each a table element of its own.
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::FilePerObject, .OneFileOnRequest = true,
                                              .SplitFiles = true};
    void TakeObjectValues(const TExportObjectContext& context) override;

    TXMLWriterProperties();

    bool CenerateXsd = false;
    // Kept for stored projects; the file is always UTF-8 and declares that.
    bool EnableEncodingAttr = false;
    std::string EncodingAttr;
    std::string TableName;

    TXMLFileWritableImplClass& FileProp() { return fileProp_; }
    const TXMLFileWritableImplClass& FileProp() const { return fileProp_; }
    TMultipleFileWritableImplClass& MultipleFileProp() { return multipleFileProp_; }

    void PublishProperties(TPublishedProperties& p) override;
    // From XML settings: TableName and the three values, then the common copy.
    void Assign(const TPersistent& source) override;

private:
    TXMLFileWritableImplClass fileProp_;
    TMultipleFileWritableImplClass multipleFileProp_;
};

// The schema type of a field type: simple-type name and XSD base type.
struct TXsdType {
    const char* Name;
    const char* Base;
};
TXsdType XsdTypeOf(TFieldType type);

// The schema of one XML file: its tables are kept in memory (types, not
// rows) and the text is built and written by Save.
class TXsdFile {
public:
    explicit TXsdFile(std::string fileName);

    // One object's row and table types and its entry under dataroot.
    void AddTable(const std::string& tableName, const std::string& rowName,
                  const std::vector<std::string>& fieldNames, const TDataSet& dataSet);
    int TableCount() const { return static_cast<int>(tables_.size()); }
    // Forgets the tables added after the first `count`.
    void KeepTables(int count) { tables_.resize(static_cast<size_t>(count)); }
    void Save();
    const std::string& FileName() const { return fileName_; }

private:
    struct TTable {
        std::string Name;
        std::string RowName;
        std::vector<std::string> FieldNames;
        std::vector<TXsdType> Types;
    };
    std::string fileName_;
    std::vector<TTable> tables_;
};

class TXMLDataWriter : public TCoreDataWriter, public IMultiObjectWritable {
public:
    TXMLDataWriter();
    ~TXMLDataWriter() override;

    TXMLWriterProperties& XMLProperties() { return static_cast<TXMLWriterProperties&>(Properties()); }

    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    void FieldToString(const TField& field, std::string& text) override;
    void OpenFile(const std::string& fileName, TDataSet& dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet& dataSet) override;
    void DeleteEmptyFile() override;
    // The schema, when one is written.
    std::vector<std::string> SideFileNames(const std::string& fileName) const override;
    // Cuts the shared document back to where the object's table began.
    bool DropPartFromSharedFiles() override;

    void BeginObjects() override;
    void EndObjects() override;

    bool OneFile() const { return oneFile_; }

private:
    // Opens the data file at its work path; names come from its real name.
    void StartFile(const std::string& workPath, const std::string& fileName, bool shared);
    void FinishFile();
    void PrepareNames(const TDataSet& dataSet);
    // Returns the characters written as U+FFFD.
    size_t AppendValue(std::string& out, const TField& field);
    void Write(std::string_view text);

    std::unique_ptr<TQuickFileStream> stream_;
    std::unique_ptr<TXsdFile> xsd_;
    std::string fileName_;
    std::string workPath_;
    // In the shared document: where the current object's table began, and
    // the schema's tables and the table names before it.
    int64_t partStart_ = 0;
    int partTables_ = 0;
    std::set<std::string> partTableNames_;
    // Schema lexical forms for the values of the current file.
    bool schemaForms_ = false;
    bool oneFile_ = false;
    bool tableOpen_ = false;
    // Table element names used in the current file.
    std::set<std::string> tableNames_;
    std::string tableName_;
    std::string rowName_;
    std::string tableEnd_;
    std::string rowStart_;
    std::string rowEnd_;
    std::vector<std::string> fieldNames_;
    std::vector<std::string> fieldStart_;
    std::vector<std::string> fieldEnd_;
    // Reused for every row and value, so rows do not allocate.
    std::string row_;
    std::string value_;
    TFormatSettings invariant_;
};

// Registers the XML writer for export type 4.
void RegisterXMLDataWriter();
