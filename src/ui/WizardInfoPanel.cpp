/*
 * Paints a wizard's header: a bold caption, the comment for the current page, an optional image at
 * the right and a strip of colour running from a start to an end colour. The setters store a value
 * and call update(), so several changes in a row normally cost one repaint. All drawing is done in
 * paintEvent, which derives positions from the current size and fonts.
 */
#include "ui/WizardInfoPanel.h"

#include "engine/Graphics.h"

#include <QPaintEvent>
#include <QPainter>


TWizardInfoPanel::TWizardInfoPanel(QWidget* parent) : QWidget(parent) {
    resize(220, 60);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    // Starts from the bold font just set, so only the weight has to be taken back.
    commentsFont_ = QWidget::font();
    commentsFont_.setBold(false);
    setAutoFillBackground(false);
}

void TWizardInfoPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TWizardInfoPanel::SetComments(const QStringList& comments) {
    comments_ = comments;
    update();
}

void TWizardInfoPanel::SetPageIndex(int index) {
    pageIndex_ = index;
    update();
}

void TWizardInfoPanel::SetColorStart(QColor color) {
    if (color != colorStart_) {
        colorStart_ = color;
        update();
    }
}

void TWizardInfoPanel::SetColorEnd(QColor color) {
    if (color != colorEnd_) {
        colorEnd_ = color;
        update();
    }
}

void TWizardInfoPanel::SetCommentsFont(const QFont& font) {
    commentsFont_ = font;
    update();
}

void TWizardInfoPanel::SetImage(const QPixmap& image) {
    image_ = image;
    update();
}

QString TWizardInfoPanel::CurrentComment() const {
    if (comments_.isEmpty())
        return QStringLiteral("Some comment text");
    // The index is limited here and not in SetPageIndex, so page and comments can be set in either
    // order. With three comments, index 5 shows the last and -1 the first.
    return comments_[std::max(0, std::min<int>(pageIndex_, comments_.size() - 1))];
}

QColor TWizardInfoPanel::BandColor(int band) const {
    // Dividing by kBands - 1 makes band 0 exactly the start colour and the last band exactly the
    // end colour.
    auto channel = [band](int start, int end) { return start + MulDiv(band, end - start, kBands - 1); };
    return QColor(channel(colorStart_.red(), colorEnd_.red()), channel(colorStart_.green(), colorEnd_.green()),
                  channel(colorStart_.blue(), colorEnd_.blue()));
}

void TWizardInfoPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), Qt::white);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(1, h - 2, w - 1, h - 2);

    p.setFont(font());
    QFontMetrics fm(font());
    const int textHeight = fm.height();
    if (!image_.isNull()) {
        int bandTop = (h - textHeight) / 2;
        // Centres the image on the middle of the panel, even when it is taller than the text:
        // height 60, text 16 and image 32 give bandTop 22 and y 14.
        int y = bandTop + (textHeight - image_.height()) / 2;
        p.drawPixmap(w - 1 - image_.width(), y, image_);
    }
    p.setPen(Qt::black);
    p.drawText(QRect(20, 8, w - 30, textHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption_);

    p.setFont(commentsFont_);
    QRect box(40, 8 + textHeight / 2, w - 10 - 40, h - (8 + textHeight / 2));
    // Measured with the comments font already set on the painter; otherwise the wrapping would not
    // match the drawing.
    QRect needed = p.boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, CurrentComment());
    // Centres the comment in the space below the caption: 44 pixels free and 32 needed move it
    // down 6. Text that is too tall stays at the top of the box.
    box.translate(0, std::max(0, (box.height() - needed.height()) / 2));
    p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, CurrentComment());

    for (int i = 0; i < kBands; ++i) {
        // Each band ends where the next begins, so rounding leaves no gaps and the last one
        // reaches w.
        int x0 = MulDiv(i, w, kBands), x1 = MulDiv(i + 1, w, kBands);
        p.fillRect(QRect(x0, h - 6, x1 - x0, 5), BandColor(i));
    }
}
