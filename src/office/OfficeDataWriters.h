#pragma once
// The Office writers of the writer framework: an adapter puts an export
// component behind the writer interface. The component walks the data set
// itself (the writer is self-iterating), reports every written row back to
// the export loop, which counts it and may ask to stop, and packs its
// document when it ends.

#include <memory>

#include "engine/CoreDataWriter.h"
#include "engine/WriterSettingsOffice.h"
#include "office/Docx.h"
#include "office/Norvex4.h"

class TNorvexDataWriter : public TCoreDataWriter {
public:
    // The framework's work file: the component writes its package into it.
    void OpenFile(const std::string& fileName, TDataSet& dataSet) override { workFile_ = fileName; }
    void CloseFile() override {}
    void WriteRecord(TDataSet& dataSet) override {}
    void BeginWrite(TDataSet& dataSet) override;
    void EndWrite() override;
    void Iterate(TDataSet& dataSet, TCoreDataExport& exporter) override;
    bool IsSelfIterating() const override { return true; }

    // A new export component of the writer's format.
    virtual std::unique_ptr<TNorvex4> CreateComponent() = 0;
    TNorvex4* Component() const { return component_.get(); }
    // Seconds the last object spent packing (for the benchmarks).
    double LastPackSeconds() const { return lastPackSeconds_; }
    int64_t LastPartBytes() const { return lastPartBytes_; }

protected:
    // The component's row handler: the export loop's step, the written-row
    // count, and Abort when the loop asks to stop.
    void RecordExported();
    // The file the component writes: the framework's work file.
    const std::string& WorkFileName() const { return workFile_; }
    double lastPackSeconds_ = 0;
    int64_t lastPartBytes_ = 0;

private:
    std::unique_ptr<TNorvex4> component_;
    TCoreDataExport* exporter_ = nullptr;
    std::string workFile_;
};

class TOfficeDataWriter : public TNorvexDataWriter {
public:
    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    TOfficeWriterProperties& GetOfficeProperties();
};

// Export type 11, ".docx".
class TDocxDataWriter : public TOfficeDataWriter {
public:
    std::unique_ptr<TNorvex4> CreateComponent() override;
    void BeginWrite(TDataSet& dataSet) override;
    void EndWrite() override;
};

// Registers the Office writers with the writer framework (called from
// RegisterAllWriters, src/writers).
void RegisterOfficeDataWriters();
