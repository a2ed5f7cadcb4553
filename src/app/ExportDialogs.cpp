#include "app/ExportDialogs.h"

#include "app/base/UiServices.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Text(const char* id, const char* text) { return QString::fromStdString(GetLocalizedString(id, text)); }

bool IsNullText(const std::string& s) { return CompareText(s, "Null") == 0; }

}  // namespace

TInputParamsFrame::TInputParamsFrame(QWidget* parent) : TBaseFrame(parent) {
    setObjectName("InputParamsFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollBox_ = new QScrollArea(this);
    scrollBox_->setFrameShape(QFrame::NoFrame);
    scrollBox_->setWidgetResizable(true);
    layout->addWidget(scrollBox_);
}

void TInputParamsFrame::ClearControls() {
    delete scrollBox_->takeWidget();
    rows_ = nullptr;
    nullBoxes_.clear();
    editors_.clear();
    savedTexts_.clear();
}

void TInputParamsFrame::ShowParameters(TQueryParameters* params) {
    ClearControls();
    params_ = params;
    rows_ = new QWidget;
    auto* grid = new QGridLayout(rows_);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setVerticalSpacing(4);
    const int count = params ? params->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const TQueryParameter& p = *params->GetItem(i);
        auto* name = new QLabel(QString::fromStdString(p.Name), rows_);
        auto* box = new QCheckBox(Text("sNull", "Null"), rows_);
        auto* edit = new QLineEdit(rows_);
        edit->setObjectName(QString::fromStdString("ed_" + p.Name));
        box->setChecked(IsNullText(p.Value));
        savedTexts_.push_back(p.Value);
        edit->setText(IsNullText(p.Value) ? QString() : QString::fromStdString(p.Value));
        grid->addWidget(name, i, 0);
        grid->addWidget(box, i, 1);
        grid->addWidget(edit, i, 2);
        nullBoxes_.push_back(box);
        editors_.push_back(edit);
        NullToggled(i);
        connect(box, &QCheckBox::toggled, this, [this, i] { NullToggled(i); });
    }
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(count, 1);
    scrollBox_->setWidget(rows_);
}

void TInputParamsFrame::NullToggled(int i) {
    QCheckBox* box = nullBoxes_[i];
    QLineEdit* edit = editors_[i];
    if (box->isChecked()) {
        if (!edit->text().isEmpty() || !IsNullText(savedTexts_[i]))
            savedTexts_[i] = edit->text().toStdString();
        edit->clear();
    } else {
        edit->setText(IsNullText(savedTexts_[i]) ? QString() : QString::fromStdString(savedTexts_[i]));
    }
    edit->setEnabled(!box->isChecked());
}

void TInputParamsFrame::ApplyValues() {
    if (!params_)
        return;
    for (int i = 0; i < params_->Count() && i < RowCount(); ++i)
        params_->GetItem(i)->Value = nullBoxes_[i]->isChecked() ? "Null" : editors_[i]->text().toStdString();
}

bool ShowQueryParametersDialog(TExportObjectList& objects, QWidget* parent) {
    TfmBaseDialog dialog(parent);
    dialog.setObjectName("fmQueryParametersDialog");
    dialog.setWindowTitle(Text("sInputParameters", "Input Parameters"));
    auto* layout = new QHBoxLayout(dialog.DialogPanel());
    auto* queries = new QTreeWidget(dialog.DialogPanel());
    queries->setObjectName("tlQueries");
    queries->setHeaderLabels({Text("sQueryNameColumn", "Query Name")});
    queries->setRootIsDecorated(false);
    queries->setFixedWidth(185);
    auto* frame = new TInputParamsFrame(dialog.DialogPanel());
    layout->addWidget(queries);
    layout->addWidget(frame, 1);
    for (int i = 0; i < objects.Count(); ++i)
        if (objects.GetItem(i)->ObjType == eotQuery)
            new QTreeWidgetItem(queries, {QString::fromStdString(objects.GetItem(i)->TableName)});
    QObject::connect(queries, &QTreeWidget::currentItemChanged, frame, [&](QTreeWidgetItem* item) {
        frame->ApplyValues();
        frame->ShowParameters(nullptr);
        if (!item)
            return;
        if (TExportedObjectInfo* query = objects.Find(item->text(0).toStdString(), eotQuery))
            frame->ShowParameters(&query->QueryParams());
    });
    if (queries->topLevelItemCount() > 0)
        queries->setCurrentItem(queries->topLevelItem(0));
    dialog.resize(552, 357 + 46);
    const int result = UiServices().ExecDialog(dialog);
    frame->ApplyValues();
    return result == QDialog::Accepted;
}

bool ShowExportCompletedDialog(const std::string& text, bool withFiles, bool& openFiles, bool& openFolder,
                               QWidget* parent) {
    TfmBaseDialog dialog(parent);
    dialog.setObjectName("fmExportCompletedDialog");
    dialog.setWindowTitle(Text("sInformation", "Information"));
    auto* layout = new QVBoxLayout(dialog.DialogPanel());
    layout->setContentsMargins(12, 12, 12, 4);
    auto* status = new QLabel(QString::fromStdString(text), dialog.DialogPanel());
    status->setObjectName("laExportStatus");
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* folder = new QCheckBox(Text("sOpenExportFolder", "Open export folder"), dialog.DialogPanel());
    folder->setObjectName("cbOpenFolder");
    auto* files = new QCheckBox(Text("sOpenSavedFiles", "Open saved file(s)"), dialog.DialogPanel());
    files->setObjectName("cbOpenFiles");
    files->setVisible(withFiles);
    layout->addWidget(status, 1);
    layout->addWidget(folder);
    layout->addWidget(files);
    dialog.resize(351, withFiles ? 193 + 46 : 169 + 46);
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    openFolder = folder->isChecked();
    openFiles = withFiles && files->isChecked();
    return true;
}
