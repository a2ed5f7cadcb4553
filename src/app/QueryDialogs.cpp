#include "app/QueryDialogs.h"

#include "app/base/BaseForms.h"
#include "app/base/UiServices.h"
#include "platform/sys/AppServices.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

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
    return ShowPlainQueryDialog(parent, name, sql);
}

bool ShowPlainQueryDialog(QWidget* parent, const std::string& name, std::string& sql) {
    TfmBaseDialog dialog(parent);
    dialog.setObjectName("fmQueryText");
    dialog.setWindowTitle(QString::fromStdString(GetLocalizedString("sQueryCaption", "Query") + " - " + name));
    auto* layout = new QVBoxLayout(dialog.DialogPanel());
    layout->addWidget(new QLabel(QString::fromStdString(GetLocalizedString("sQuerySQL", "SQL text:")),
                                 dialog.DialogPanel()));
    auto* edit = new QPlainTextEdit(dialog.DialogPanel());
    edit->setObjectName("edSQL");
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    edit->setFont(mono);
    edit->setPlainText(QString::fromStdString(sql));
    layout->addWidget(edit);
    dialog.resize(520, 340);
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    sql = edit->toPlainText().toStdString();
    return true;
}
