#pragma once
// One picture of the screenshot program: the widget shown, grabbed to
// <folder>/<name>.png and hidden again; a file that cannot be written is
// reported and counted.

#include <QApplication>
#include <QString>
#include <QWidget>

#include <cstdio>

inline void SavePicture(QWidget& widget, const QString& folder, const char* name, int& failures) {
    widget.show();
    QApplication::processEvents();
    const QString file = folder + "/" + name + ".png";
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
        ++failures;
    }
    widget.hide();
}
