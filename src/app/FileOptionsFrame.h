#pragma once
// The tab "Result File Options": whether existing output files are deleted
// first, whether the export date goes into the file names, and the
// template that places it ("{file_name}", "{file_ext}" and a date-time
// pattern), with a sample of the name it gives.

#include "ui/BaseForms.h"
#include "engine/ExportCommon.h"
#include "platform/sys/DateTime.h"

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

class TExportFileOptionsFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TExportFileOptionsFrame(QWidget* parent = nullptr);

    // The template panel shows for types that write files; refreshes the sample.
    void SetExportType(TExportTypeCode type);
    bool GetDeleteExisting() const;
    void SetDeleteExisting(bool on);
    bool GetAddDate() const;
    void SetAddDate(bool on);
    // The template without leading and trailing blanks.
    std::string GetTemplate() const;
    void SetTemplate(const std::string& text);
    // The moment the sample is made for (the current time unless set; tests set theirs).
    void SetClock(std::function<TDateTime()> now);
    void UpdateSample();
    // With the date added, the template must give a file name without a
    // folder: otherwise a warning says why and the answer is false.
    bool Validate();

    QCheckBox* DeleteExistingBox() const { return cbDeleteExistingFiles_; }
    QCheckBox* AddDateBox() const { return cbAddExportDate_; }
    QComboBox* TemplateBox() const { return cbFilenameTemplate_; }
    QLabel* Sample() const { return laSample_; }
    QWidget* TemplatePanel() const { return paFilenameTemplate_; }

private:
    void UpdateEnabled();

    TExportTypeCode exportType_ = TExportTypeCode::Text;
    std::function<TDateTime()> now_;
    QCheckBox* cbDeleteExistingFiles_;
    QWidget* paFilenameTemplate_;
    QCheckBox* cbAddExportDate_;
    QLabel* laFilenameTemplate_;
    QComboBox* cbFilenameTemplate_;
    QLabel* laSampleCaption_;
    QLabel* laSample_;
};
