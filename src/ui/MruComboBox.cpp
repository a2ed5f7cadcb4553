/*
 * Splits the opening of the list in two: a click only emits a signal, and ShowList runs Qt's own
 * opening once the owner has filled it.
 */
#include "ui/MruComboBox.h"

#include <QLineEdit>

TMruComboBox::TMruComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(16);
}

void TMruComboBox::showPopup() { emit popupRequested(); }

void TMruComboBox::ShowList() { QComboBox::showPopup(); }

void TMruComboBox::SetItems(const QStringList& items) {
    const QString text = currentText();
    // Clearing and refilling would otherwise emit index and text changes that the user never made.
    const bool blocked = blockSignals(true);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(text);
    blockSignals(blocked);
}
