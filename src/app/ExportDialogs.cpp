#include "app/ExportDialogs.h"

#include "ui/BaseDM.h"
#include "ui/LocalizedText.h"
#include "ui/UiServices.h"
#include "platform/sys/AppServices.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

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
            (new QTreeWidgetItem(queries, {QString::fromStdString(objects.GetItem(i)->TableName)}))
                ->setIcon(0, TdmBase::Get().ObjectImage(oiQuery));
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
