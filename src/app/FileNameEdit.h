#pragma once
// A one-line file name edit with a trailing button that opens the open or
// save file dialog (through the UI services) and puts the chosen path into
// the edit. Filters are written "Description (*.ext)|*.ext|..." as the
// option pages state them.

#include <QLineEdit>

#include <string>

class QAction;

enum TDialogKind { dkOpen, dkSave };

class TcxFilenameEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TcxFilenameEdit(QWidget* parent = nullptr);

    // The text, a leading "~/" taken for the home folder.
    std::string FileName() const;
    void SetFileName(const std::string& name) { setText(QString::fromStdString(name)); }

    std::string Title;
    std::string Filter;
    std::string InitialDir;
    std::string DefaultExt;  // with or without the dot

    TDialogKind Kind() const { return kind_; }
    // A new kind rebuilds the button.
    void SetKind(TDialogKind kind);
    QAction* Button() const { return button_; }

    // Copies the dialog settings of another edit.
    void AssignSettings(const TcxFilenameEdit& source);

    // Where the dialog starts: the whole text when an initial folder is
    // set (the dialog opens there and proposes the text), else the text's
    // own folder and name.
    std::string DialogStartPath() const;
    // Opens the dialog; on OK the text becomes the chosen path.
    void ShowDialog();

private:
    void RebuildButton();

    TDialogKind kind_ = dkOpen;
    QAction* button_ = nullptr;
};

// "A (*.a)|*.a|B (*.*)|*.*" in Qt's form "A (*.a);;B (*.*)".
std::string QtFileFilter(const std::string& filter);
