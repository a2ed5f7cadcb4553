/*
 * Sends a request to write or edit a query's SQL to the registered dialog, or to a plain text box
 * when none is registered. One shared function object holds the registration and is read anew on
 * each call, so a later registration takes effect at once.
 */
#include "app/QueryDialogs.h"

#include "ui/BaseForms.h"
#include "ui/SQLEditFm.h"
#include "ui/UiServices.h"
#include "platform/sys/AppServices.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The local static is built on first call, so a registration made during another unit's static
// initialisation still finds it ready.
TQueryBuilderDialog& Registered() {
    static TQueryBuilderDialog dialog;
    return dialog;
}

}  // namespace

void RegisterQueryBuilder(TQueryBuilderDialog dialog) { Registered() = std::move(dialog); }

bool ShowQueryBuilder(QWidget* parent, TCoreDatabase* database, const std::string& name, std::string& sql,
                      TQueryParameters& params) {
    if (Registered())
        return Registered()(parent, database, name, sql, params);
    // This path uses neither the database nor the parameters, so `params` keeps its contents.
    return ShowPlainQueryDialog(parent, name, sql);
}

bool ShowPlainQueryDialog(QWidget* parent, const std::string& name, std::string& sql) {
    TfmBaseDialog dialog(parent);
    dialog.setObjectName("fmQueryText");
    dialog.setWindowTitle(QString::fromStdString(GetLocalizedString("sQueryCaption", "Query") + " - " + name));
    auto* layout = new QVBoxLayout(dialog.DialogPanel());
    layout->addWidget(new QLabel(QString::fromStdString(GetLocalizedString("sQuerySQL", "SQL text:")),
                                 dialog.DialogPanel()));
    auto* frame = new TSQLEditFrame(dialog.DialogPanel());
    auto* barManager = new QMenu(&dialog);
    frame->SetBarManager(barManager);
    QPlainTextEdit* edit = frame->Memo();
    edit->setObjectName("edSQL");
    frame->GetLines().SetText(QString::fromStdString(sql));
    layout->addWidget(frame);
    dialog.resize(520, 340);
    // On Cancel the return comes before `sql` is written, so the caller's text stays as it was.
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    sql = edit->toPlainText().toStdString();
    return true;
}
