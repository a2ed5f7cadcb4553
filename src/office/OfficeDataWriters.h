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
    // Whether a cell holds a number's text (documents) rather than the number
    // under a display format (a workbook).
    virtual bool WritesNumbersAsText() const { return true; }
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

// What the four Office formats share: the component writes the framework's
// work file, with or without the caption row as the office settings say, and
// takes the fonts and background colours of their caption and data styles;
// its pack figures are kept when the write ends. A format adds its component
// and the options only it has.
class TOfficeDataWriter : public TNorvexDataWriter {
public:
    std::unique_ptr<TDataWriterProperties> CreateProperties() override;
    TOfficeWriterProperties& GetOfficeProperties();
    void BeginWrite(TDataSet& dataSet) override;
    void EndWrite() override;

protected:
    // The format's options from the settings, on the component BeginWrite made.
    virtual void ApplyOptions(TOfficeWriterProperties& props) = 0;
    // The component's packing time and largest part, read before it goes.
    virtual void ReadPackFigures(double& seconds, int64_t& partBytes) const = 0;

    template <class TComponent>
    TComponent& ComponentAs() const
    {
        return static_cast<TComponent&>(*Component());
    }
    // A settings style as a component's cell style: font and background.
    template <class TCellStyle>
    static void TakeStyle(TCellStyle& to, const TDocumentParagraphStyle& from)
    {
        to.Font.Assign(from.Font());
        if constexpr (requires { to.UseBackground; })
            to.UseBackground = true;
        else
            to.AllowBackground = true;
        to.BackgroundColor = from.BackgroundColor;
    }
};

// Export type 11, ".docx".
class TDocxDataWriter : public TOfficeDataWriter {
public:
    std::unique_ptr<TNorvex4> CreateComponent() override;

protected:
    void ApplyOptions(TOfficeWriterProperties& props) override;
    void ReadPackFigures(double& seconds, int64_t& partBytes) const override;
};

// Registers the Word writer with the writer framework (called from
// RegisterAllWriters, src/writers, beside the other Office formats').
void RegisterOfficeDataWriters();
