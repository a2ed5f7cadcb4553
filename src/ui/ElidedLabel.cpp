/*
 * Paints a label's text with each line cut to the current width. The cut is worked out afresh from
 * font(), contentsRect() and text() on each call of ShownText, so nothing is cached and a resize
 * or font change needs no extra step.
 */
#include "ui/ElidedLabel.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

// Plain text, because ShownText splits and cuts by characters; markup would be cut in the middle
// of a tag.
TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

QString TElidedLabel::ShownText() const {
    const QFontMetrics metrics(font());
    const int width = contentsRect().width();
    QStringList lines = text().split('\n');
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines.join('\n');
}

bool TElidedLabel::Elided() const { return ShownText() != text(); }

QSize TElidedLabel::minimumSizeHint() const {
    // Room for a few characters and the "…"; as high as the whole text.
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(QStringLiteral("xxx…")) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

void TElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}

bool TElidedLabel::event(QEvent* event) {
    // A tooltip set by the owner is left to QLabel. Without one the label answers itself, and
    // hides any tooltip when nothing is cut.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (Elided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}
