#pragma once
// The BLOB-to-files writer (export type 14 "BLOB data to files"): for every
// row and every BLOB field it writes the value into a file of its own,
// named from a template with the macros {field_name}, {table_name} and
// {row_index} (found without regard to case). Optionally pictures that
// Access stored as OLE objects (a Paintbrush bitmap or a JPEG inside an OLE
// package) are unwrapped, so the file holds the bare picture.
//
// Names stay inside the export folder: path separators, control characters
// and leading dots of the values put into the template are replaced, and a
// template that leads out of the folder is refused. An existing file is
// replaced only when DropFiles is on; otherwise it is refused, as every
// writer refuses an existing output file.
//
// An object's files are all written or none: they are a folder set of the
// writer framework (OutputStaging.h), each staged at its own size in a
// private folder inside the export folder and switched in when the object
// completes. An object that fails, is stopped or is killed leaves every
// earlier file of those names byte for byte and none of its own files (after
// a kill, once the next BLOB export into that folder has put back what the
// killed one left); a complete object replaces them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CoreDataWriter.h"

class TStream;

// Published: ExportDir (not used by the writer), FieldName.
class TBlob2FileExportedField : public TCollectionItem {
public:
    std::string ExportDir;
    std::string FieldName;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

using TBlob2FileExportedFields = TTypedCollection<TBlob2FileExportedField>;

// Published: Fields, ExportDir, DropFiles, FileNameTemplate, TableName,
// ExtractPicturesFromOleObjects, SkipNullValues. No file capability: the
// writer names and creates its files itself.
class TBlob2FileWriterProperties : public TDataWriterProperties {
public:
    // Files of its own naming in a folder per object; values go out as bytes.
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::Folder, .DataFormats = false};

    TBlob2FileExportedFields& Fields() { return fields_; }
    const TBlob2FileExportedFields& Fields() const { return fields_; }
    std::string ExportDir;
    bool DropFiles = false;
    std::string FileNameTemplate;
    std::string TableName;
    bool ExtractPicturesFromOleObjects = false;
    bool SkipNullValues = false;

    void PublishProperties(TPublishedProperties& p) override;
    // From BLOB settings: all seven; otherwise the common copy.
    void Assign(const TPersistent& source) override;
    // The object's folder (the export folder when it names none) and its
    // table name.
    void TakeObjectValues(const TExportObjectContext& context) override;
    std::string OutputFolder() const override;

private:
    TBlob2FileExportedFields fields_;
};

class TBlob2FileDataWriter : public TCoreDataWriter {
public:
    TBlob2FileDataWriter();
    ~TBlob2FileDataWriter() override;

    TBlob2FileWriterProperties& BlobProperties()
    {
        return static_cast<TBlob2FileWriterProperties&>(Properties());
    }

    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    void CheckSettings() override;
    void OpenFile(const std::string& fileName, TDataSet& dataSet) override {}
    void CloseFile() override {}
    void BeginWrite(TDataSet& dataSet) override;
    void WriteRecord(TDataSet& dataSet) override;

    // The file of a field for the current row.
    std::string BuildBlobFileName(std::string_view fieldName) const;
    int64_t RowIndex() const { return rowIndex_; }

private:
    void WriteField(const TField& field, const std::string& fileName);

    int64_t rowIndex_ = 0;
    std::vector<const TField*> fields_;
    // Whether the names of one row differ from those of every other row.
    bool namesVaryByRow_ = true;
    // The names of the current row, to refuse two fields sharing one file.
    std::vector<std::string> rowNames_;
};

// Writes the bare picture to `target` when `source` is an Access OLE object
// holding a Paintbrush bitmap or a packaged JPEG, and answers true; answers
// false (writing nothing) for anything else, a value cut short included.
bool ExtractOlePicture(std::string_view source, TStream& target);

// Registers the BLOB writer for export type 14.
void RegisterBlob2FileDataWriter();
