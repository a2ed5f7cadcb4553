#pragma once
// One picture of the screenshot program: the widget shown, grabbed to
// <folder>/<name><suffix>.png and hidden again; a file that cannot be
// written is reported and counted. The suffix tells the pictures of a run
// under a dark palette ("-dark") from the others.

#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdio>

inline QString gPictureSuffix;

inline void SavePixmap(const QPixmap& pixmap, const QString& folder, const char* name, int& failures) {
    const QString file = folder + "/" + name + gPictureSuffix + ".png";
    if (!pixmap.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
        ++failures;
    }
}

inline void SavePicture(QWidget& widget, const QString& folder, const char* name, int& failures) {
    widget.show();
    QApplication::processEvents();
    SavePixmap(widget.grab(), folder, name, failures);
    widget.hide();
}
