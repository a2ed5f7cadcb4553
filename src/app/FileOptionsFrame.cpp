/*
 * Lets the user decide whether existing files are deleted and whether a date goes into export file
 * names, and previews the name a template gives. Changes to the template, the export type or the
 * clock lead to UpdateSample, which formats a made-up file name and shows either the result or the
 * formatter's error. Validate runs the same formatting again when the page's answers are needed,
 * but also refuses names that are blank or hold a folder separator. The date check box only
 * enables or disables the template controls; the sample is kept up to date either way.
 */
#include "app/FileOptionsFrame.h"

#include "ui/ElidedLabel.h"
#include "ui/LocalizedText.h"
#include "ui/MsgDialogs.h"
#include "engine/ExportClasses.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

// The clock is set in the initializer list because SetExportType, at the end of this constructor,
// already formats a sample with it.
TExportFileOptionsFrame::TExportFileOptionsFrame(QWidget* parent) : TBaseFrame(parent), now_([] { return Now(); }) {
    setObjectName("ExportFileOptionsFrame");
    auto* layout = new QVBoxLayout(this);
    cbDeleteExistingFiles_ = new QCheckBox(Text("sDeleteExistingFiles", "Delete files if exist"), this);
    cbDeleteExistingFiles_->setObjectName("cbDeleteExistingFiles");
    layout->addWidget(cbDeleteExistingFiles_);
    paFilenameTemplate_ = new QWidget(this);
    paFilenameTemplate_->setObjectName("paFilenameTemplate");
    auto* grid = new QGridLayout(paFilenameTemplate_);
    grid->setContentsMargins(0, 0, 0, 0);
    cbAddExportDate_ = new QCheckBox(Text("sAddExportDate", "Add export date to filenames"), paFilenameTemplate_);
    cbAddExportDate_->setObjectName("cbAddExportDate");
    laFilenameTemplate_ = new QLabel(Text("sFilenameTemplate", "Filename template"), paFilenameTemplate_);
    cbFilenameTemplate_ = new QComboBox(paFilenameTemplate_);
    cbFilenameTemplate_->setObjectName("cbFilenameTemplate");
    cbFilenameTemplate_->setEditable(true);
    cbFilenameTemplate_->setMinimumWidth(280);
    cbFilenameTemplate_->addItems(
        {"{file_name} yyyy-MM-dd hhmmss.{file_ext}", "{file_name} yyyy-MM-dd hhmm.{file_ext}",
         "{file_name}yyyy-MM-dd.{file_ext}", "{file_name}yyyyMMddhhmmss.{file_ext}",
         "{file_name}yyyyMMddhhmm.{file_ext}", "{file_name}yyyyMMdd.{file_ext}"});
    cbFilenameTemplate_->setCurrentIndex(0);
    laSampleCaption_ = new QLabel(Text("sSample", "Sample:"), paFilenameTemplate_);
    // The sample, or why the template is refused, never widens the page.
    laSample_ = new TElidedLabel(paFilenameTemplate_);
    laSample_->setObjectName("laSample");
    laSample_->setFont(QFont("Tahoma"));
    grid->addWidget(cbAddExportDate_, 0, 0, 1, 2);
    grid->addWidget(laFilenameTemplate_, 1, 0);
    grid->addWidget(cbFilenameTemplate_, 1, 1);
    grid->addWidget(laSampleCaption_, 2, 0);
    grid->addWidget(laSample_, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(paFilenameTemplate_);
    layout->addStretch(1);
    // The signals are connected only after the list is filled and the sample label exists, so
    // filling the list does not start UpdateSample early.
    connect(cbAddExportDate_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(cbFilenameTemplate_, &QComboBox::editTextChanged, this, [this] { UpdateSample(); });
    connect(cbFilenameTemplate_, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
    // The box starts unchecked and has sent no toggled signal yet, so the disabled state must be
    // applied once by hand.
    UpdateEnabled();
    SetExportType(TExportTypeCode::Text);
}

void TExportFileOptionsFrame::SetExportType(TExportTypeCode type) {
    // The type is stored before the sample is refreshed, because the sample's extension comes from
    // it.
    exportType_ = type;
    paFilenameTemplate_->setVisible(ExportTypeHasDestFileName(type) || IsSingleFileExportType(type));
    UpdateSample();
}

bool TExportFileOptionsFrame::GetDeleteExisting() const { return cbDeleteExistingFiles_->isChecked(); }
void TExportFileOptionsFrame::SetDeleteExisting(bool on) { cbDeleteExistingFiles_->setChecked(on); }
bool TExportFileOptionsFrame::GetAddDate() const { return cbAddExportDate_->isChecked(); }
void TExportFileOptionsFrame::SetAddDate(bool on) { cbAddExportDate_->setChecked(on); }
std::string TExportFileOptionsFrame::GetTemplate() const { return Trim(cbFilenameTemplate_->currentText().toStdString()); }
void TExportFileOptionsFrame::SetTemplate(const std::string& text) {
    // A text that differs from the current one raises editTextChanged, which refreshes the sample,
    // so no direct call is needed here.
    cbFilenameTemplate_->setEditText(QString::fromStdString(text));
}

void TExportFileOptionsFrame::SetClock(std::function<TDateTime()> now) {
    // The function must not be empty: calling an empty one throws, and the sample would then show
    // that error's text.
    now_ = std::move(now);
    UpdateSample();
}

void TExportFileOptionsFrame::UpdateEnabled() {
    const bool on = cbAddExportDate_->isChecked();
    // The casts give the list one element type; the braces could not deduce it from the different
    // widget classes.
    for (QWidget* w : {static_cast<QWidget*>(laFilenameTemplate_), static_cast<QWidget*>(cbFilenameTemplate_),
                       static_cast<QWidget*>(laSampleCaption_), static_cast<QWidget*>(laSample_)})
        w->setEnabled(on);
}

bool TExportFileOptionsFrame::Validate() {
    // Uses isHidden, not isVisible: it tells whether the panel itself was hidden by SetExportType.
    // A panel on a tab that is merely not in front still counts as in use, so its template is
    // still checked.
    if (!cbAddExportDate_->isChecked() || paFilenameTemplate_->isHidden())
        return true;
    std::string name;
    // Stays empty as long as the template is acceptable; each failed check fills it with the
    // message to show.
    std::string refusal;
    try {
        // The clock is read anew here, so the name checked can carry a later time than the sample
        // on screen.
        FormatExportFileName(GetTemplate(), "employee" + ExportTypeExtension(exportType_), name, now_());
        // A "/" (also the date separator of a locale, put by "/" or "ddddd")
        // would name a folder, and every object would fail.
        if (Trim(name).empty())
            refusal = GetLocalizedString("sTemplateGivesNoName", "The filename template gives no file name.");
        else if (name.find('/') != std::string::npos)
            refusal = FormatLocalizedString("sTemplateGivesFolder",
                                            "The filename template gives \"%s\", which holds a folder separator "
                                            "(\"/\"). The template must give a file name only.",
                                            {name});
    } catch (const std::exception& e) {
        refusal = FormatLocalizedString("sTemplateRefused", "The filename template cannot be used: %s", {e.what()});
    }
    if (refusal.empty())
        return true;
    // The warning comes after the try block, so a formatter error and a rejected name are reported
    // in the same way, with one message.
    ShowWarning(refusal);
    return false;
}

void TExportFileOptionsFrame::UpdateSample() {
    std::string sample;
    try {
        FormatExportFileName(GetTemplate(), "employee" + ExportTypeExtension(exportType_), sample, now_());
    } catch (const std::exception& e) {
        // A pattern the formatter refuses shows why instead of a sample.
        sample = e.what();
    }
    laSample_->setText(QString::fromStdString(sample));
}
