/*
 * Builds the two modal dialogs that surround an export run, one for query parameters and one for
 * the result text. Each is a local object run through UiServices().ExecDialog, so its widgets are
 * still alive when the values are read after the call. The parameters go straight into the query
 * objects of the caller's list, while the completion dialog answers through its two output flags.
 */
#include "app/ExportDialogs.h"

#include "ui/BaseDM.h"
#include "ui/LocalizedText.h"
#include "ui/UiServices.h"
#include "platform/sys/AppServices.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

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
    // Only queries are listed; the item text is the TableName, which is also the key by which the
    // handler below finds the object again.
    for (int i = 0; i < objects.Count(); ++i)
        if (objects.GetItem(i)->ObjType == eotQuery)
            (new QTreeWidgetItem(queries, {QString::fromStdString(objects.GetItem(i)->TableName)}))
                ->setIcon(0, TdmBase::Get().ObjectImage(oiQuery));
    // The values typed for the previous query have to be applied before the frame turns to another
    // one. Showing nullptr next leaves the frame detached when no item is current or the lookup
    // fails.
    QObject::connect(queries, &QTreeWidget::currentItemChanged, frame, [&](QTreeWidgetItem* item) {
        frame->ApplyValues();
        frame->ShowParameters(nullptr);
        if (!item)
            return;
        if (TExportedObjectInfo* query = objects.Find(item->text(0).toStdString(), eotQuery))
            frame->ShowParameters(&query->QueryParams());
    });
    // Done after the connection, so that the handler runs for the first query and fills the frame
    // at once.
    if (queries->topLevelItemCount() > 0)
        queries->setCurrentItem(queries->topLevelItem(0));
    dialog.resize(552, 357 + 46);
    const int result = UiServices().ExecDialog(dialog);
    // Closing the dialog changes no current item, so the values of the query shown last are
    // applied here.
    frame->ApplyValues();
    return result == QDialog::Accepted;
}

namespace {

// The completion dialog as large as its text, within the available screen.
void FitExportCompletedDialog(QDialog& dialog, QScrollArea& area, QLabel& status) {
    // Polishing settles the style and font; measuring before it could use the wrong metrics.
    dialog.ensurePolished();
    status.ensurePolished();
    // The dialog is not shown yet, so the parent's screen, if there is a parent, tells where it
    // will appear.
    const QScreen* screen = dialog.parentWidget() ? dialog.parentWidget()->screen() : dialog.screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Room the window frame and a scroll bar take beside the text.
    const int frame = 2 * dialog.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 24;
    const int scrollBar = area.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int margins = area.parentWidget()->layout()->contentsMargins().left() +
                        area.parentWidget()->layout()->contentsMargins().right();
    // Every line on a line of its own where the screen is wide enough.
    const QFontMetrics metrics(status.font());
    int widest = 0;
    for (const QString& line : status.text().split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The lower limits here and for the height keep the size usable on a tiny screen.
    const int maxWidth = std::max(available.width() - frame, 200);
    // std::clamp needs a lower bound no greater than the upper one, hence the inner min. With
    // margins 24, scroll bar 16 and maxWidth 998, a widest line of 100 gives 144, raised to 351;
    // 900 gives 944; 1200 is cut to 998 and wraps.
    const int width = std::clamp(widest + margins + scrollBar + 4, std::min(351, maxWidth), maxWidth);
    // The text's height at that width; the rest of the dialog as laid out.
    const int textWidth = width - margins - scrollBar;
    const int textHeight = status.heightForWidth(textWidth);
    // Brings the size hints up to date before they are read in the next step.
    dialog.layout()->activate();
    // What the dialog needs besides the text area: check boxes, buttons and margins.
    const int others = std::max(0, dialog.minimumSizeHint().height() - area.minimumSizeHint().height());
    const int maxHeight = std::max(available.height() - frame - 24, 150);
    const int height = std::min(others + textHeight + 8, maxHeight);
    dialog.resize(width, std::max(height, dialog.minimumSizeHint().height()));
}

}  // namespace

bool ShowExportCompletedDialog(const std::string& text, bool withFiles, bool& openFiles, bool& openFolder,
                               QWidget* parent) {
    TfmBaseDialog dialog(parent);
    dialog.setObjectName("fmExportCompletedDialog");
    dialog.setWindowTitle(Text("sInformation", "Information"));
    auto* layout = new QVBoxLayout(dialog.DialogPanel());
    layout->setContentsMargins(12, 12, 12, 4);
    // The text grows the dialog up to the screen and scrolls beyond it.
    auto* area = new QScrollArea(dialog.DialogPanel());
    area->setObjectName("sbExportStatus");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The line measurement splits at "\n" alone, so a "\r" left over would be measured as part of
    // the line. The label has no parent until setWidget below gives it to the scroll area.
    auto* status = new QLabel(QString::fromStdString(text).replace("\r\n", "\n"));
    status->setObjectName("laExportStatus");
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    area->setWidget(status);
    auto* folder = new QCheckBox(Text("sOpenExportFolder", "Open export folder"), dialog.DialogPanel());
    folder->setObjectName("cbOpenFolder");
    auto* files = new QCheckBox(Text("sOpenSavedFiles", "Open saved file(s)"), dialog.DialogPanel());
    files->setObjectName("cbOpenFiles");
    // A hidden box takes no room in the layout, so this has to be settled before the dialog is
    // fitted.
    files->setVisible(withFiles);
    layout->addWidget(area, 1);
    layout->addWidget(folder);
    layout->addWidget(files);
    FitExportCompletedDialog(dialog, *area, *status);
    // On any other outcome the caller's two flags keep the values they came with.
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    openFolder = folder->isChecked();
    openFiles = withFiles && files->isChecked();
    return true;
}
