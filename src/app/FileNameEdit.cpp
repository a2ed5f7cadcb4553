/*
 * Provides a line edit whose trailing button opens a file dialog, with the edit's own text as the
 * start path and the place the result goes. The button, made by RebuildButton, triggers
 * ShowDialog, which takes its path from DialogStartPath and its filter from QtFileFilter and
 * writes the choice back as text. The dialog kind decides the button's icon, which dialog opens
 * and whether a default extension is added.
 */
#include "app/FileNameEdit.h"

#include "ui/SysFunx.h"
#include "ui/UiServices.h"
#include "platform/sys/SysUtils.h"

#include <QAction>
#include <QStyle>

std::string QtFileFilter(const std::string& filter) {
    std::string result;
    size_t start = 0;
    int part = 0;
    // The limit includes the size itself, so a filter that ends in a bar yields a last empty piece
    // instead of reading past the end.
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        std::string piece = filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        // Descriptions are the even parts; the patterns they name follow.
        if (part % 2 == 0 && !piece.empty()) {
            if (!result.empty())
                result += ";;";
            result += piece;
        }
        ++part;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return result;
}

TcxFilenameEdit::TcxFilenameEdit(QWidget* parent) : QLineEdit(parent) { RebuildButton(); }

std::string TcxFilenameEdit::FileName() const { return ExpandHomeFolder(text().toStdString()); }

void TcxFilenameEdit::SetKind(TDialogKind kind) {
    if (kind == kind_)
        return;
    kind_ = kind;
    RebuildButton();
}

void TcxFilenameEdit::RebuildButton() {
    if (button_) {
        removeAction(button_);
        // Deletion waits for the event loop, so a rebuild started from this action's own signal
        // does not destroy the sender.
        button_->deleteLater();
    }
    const QStyle::StandardPixmap glyph = kind_ == dkSave ? QStyle::SP_DialogSaveButton : QStyle::SP_DirOpenIcon;
    button_ = addAction(style()->standardIcon(glyph), QLineEdit::TrailingPosition);
    button_->setObjectName(kind_ == dkSave ? "CXBMP_BUTTON1" : "CXBMP_BUTTON0");
    connect(button_, &QAction::triggered, this, [this] {
        // Exceptions must not travel through Qt's signal dispatch, so they are shown here.
        try {
            ShowDialog();
        } catch (...) {
            ShowCurrentException();
        }
    });
    update();
}

void TcxFilenameEdit::AssignSettings(const TcxFilenameEdit& source) {
    Filter = source.Filter;
    InitialDir = source.InitialDir;
    DefaultExt = source.DefaultExt;
    Title = source.Title;
    SetKind(source.kind_);
}

std::string TcxFilenameEdit::DialogStartPath() const {
    const std::string name = FileName();
    // With InitialDir "/out", the text "a.csv" starts at "/out/a.csv", while "/tmp/a.csv" keeps
    // its own folder.
    if (!InitialDir.empty())
        return ExtractFilePath(name).empty() ? IncludeTrailingPathDelimiter(InitialDir) + name : name;
    return ExtractFilePath(name) + ExtractFileName(name);
}

void TcxFilenameEdit::ShowDialog() {
    std::string path = DialogStartPath();
    const std::string filter = QtFileFilter(Filter);
    const bool ok = kind_ == dkSave ? UiServices().SaveFileName(this, Title, filter, path)
                                    : UiServices().OpenFileName(this, Title, filter, path);
    if (!ok)
        return;
    // Only a save name without an extension gets the default: "report" becomes "report.csv" for
    // both "csv" and ".csv".
    if (kind_ == dkSave && !DefaultExt.empty() && ExtractFileExt(path).empty())
        path += DefaultExt[0] == '.' ? DefaultExt : "." + DefaultExt;
    SetFileName(path);
    // Setting text from code does not raise this signal, so it is emitted by hand to let listeners
    // treat the choice like a typed entry.
    emit editingFinished();
}
