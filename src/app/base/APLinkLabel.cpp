/*
 * Drives a link's colours through the palette's text colour, repainting it on enter and leave. A
 * left click emits clicked, sets the visited flag that leaveEvent reads for the resting colour,
 * and opens the address if there is one.
 */
#include "app/base/APLinkLabel.h"

#include "app/base/UiServices.h"

#include <QMouseEvent>

TAPLinkLabel::TAPLinkLabel(QWidget* parent) : QLabel(parent) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    SetFontColor(colorLink_);
}

void TAPLinkLabel::SetColorLink(QColor color) {
    colorLink_ = color;
    SetFontColor(color);
}

QColor TAPLinkLabel::FontColor() const { return palette().color(QPalette::WindowText); }

void TAPLinkLabel::SetFontColor(QColor color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TAPLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Qt sends the release to the label that got the press, so dragging off before letting go
    // cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    emit clicked();
    visited_ = true;
    if (!url_.empty())
        UiServices().OpenDocument(url_);
}

void TAPLinkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    SetFontColor(colorLinkDown_);
}

void TAPLinkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    SetFontColor(visited_ ? colorLinkUp_ : colorLink_);
}
