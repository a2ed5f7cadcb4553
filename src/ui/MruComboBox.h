#pragma once
// An editable drop-down whose list is filled when it is about to open:
// opening it emits popupRequested, and the owner fills the list (perhaps
// after work on another thread) and then calls ShowList. The list opens
// only on request.

#include <QComboBox>

class TMruComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TMruComboBox(QWidget* parent = nullptr);

    void showPopup() override;
    // Opens the list now, without asking for it to be filled.
    void ShowList();
    // Replaces the items, keeping the edited text.
    void SetItems(const QStringList& items);

signals:
    void popupRequested();
};
