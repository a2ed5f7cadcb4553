/*
 * Keeps the text colour in step with the link's state. Entering, leaving and a palette change all
 * end in SetFontColor, which writes the colour into the label's own palette. A click changes only
 * the visited mark, and the new colour shows when the mouse leaves.
 */
#include "ui/APLinkLabel.h"

#include "ui/UiServices.h"

#include <QEvent>
#include <QMouseEvent>

TAPLinkLabel::TAPLinkLabel(QWidget* parent) : QLabel(parent) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    SetFontColor(ColorLink());
}

QColor TAPLinkLabel::ColorLink() const { return colorLink_.value_or(palette().color(QPalette::Link)); }

QColor TAPLinkLabel::ColorLinkUp() const { return colorLinkUp_.value_or(palette().color(QPalette::LinkVisited)); }

void TAPLinkLabel::SetColorLink(QColor color) {
    colorLink_ = color;
    SetFontColor(color);
}

QColor TAPLinkLabel::FontColor() const { return palette().color(QPalette::WindowText); }

void TAPLinkLabel::SetFontColor(QColor color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    // setPalette delivers PaletteChange before it returns; the flag stops changeEvent from
    // answering with another SetFontColor, which would recurse.
    settingColor_ = true;
    setPalette(p);
    settingColor_ = false;
}

void TAPLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A press dragged off the label and released outside is no click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    emit clicked();
    visited_ = true;
    if (!url_.empty())
        OpenWebAddress(url_);
}

void TAPLinkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    hovered_ = true;
    SetFontColor(colorLinkDown_);
}

void TAPLinkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    hovered_ = false;
    SetFontColor(RestingColor());
}

void TAPLinkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !settingColor_)
        SetFontColor(hovered_ ? colorLinkDown_ : RestingColor());
}
