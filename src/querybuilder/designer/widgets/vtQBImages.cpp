/*
 * Keeps icons in a list addressed by position and paints the query dialog's object pictures into
 * such a list. MakeQBObjectImages makes one transparent pixmap per TvtQBObjectImage value, scales
 * the painter so that 16 units fill it, lets DrawPicture paint the picture and adds the result.
 * The list has no keys: a picture is found again only because the loop adds them in the order of
 * the enum values. DrawPicture picks shapes and colours and leaves the grid pictures, plain or as
 * folders, to DrawGrid.
 */
#include "querybuilder/designer/widgets/vtQBImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// The index returned is the new icon's place, 0 for the first. Icons are only appended, so an
// index stays good as the list grows.
int TvtImageList::Add(const QIcon& icon) {
    icons_.push_back(icon);
    return Count() - 1;
}

QIcon TvtImageList::Icon(int index) const {
    // The check comes before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= Count())
        return {};
    return icons_[static_cast<size_t>(index)];
}

namespace {

// Pictures are drawn on a 16-unit grid and scaled to the size asked.
void DrawGrid(QPainter& p, const QColor& header, bool folder) {
    // Outlines sit on half units so that a pen one unit wide covers whole units: a line at 1.5
    // runs from 1 to 2, which is one full pixel at size 16 and two at size 32.
    const QColor line(60, 60, 60);
    if (folder) {
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(240, 200, 90));
        QPainterPath tab;
        tab.moveTo(1.5, 4.5);
        tab.lineTo(1.5, 2.5);
        tab.lineTo(6.5, 2.5);
        tab.lineTo(7.5, 4.5);
        p.drawPath(tab);
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        // The sheet is drawn after the folder so that it covers the folder's lower right part.
        p.setPen(line);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 7.5, 8, 7));
        p.fillRect(QRectF(7, 8, 7.5, 2), header);
        return;
    }
    p.setPen(line);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.fillRect(QRectF(2, 3, 12.5, 3), header);
    p.drawLine(QPointF(1.5, 9.5), QPointF(14.5, 9.5));
    p.drawLine(QPointF(6.5, 6), QPointF(6.5, 13.5));
}

void DrawCylinder(QPainter& p, const QColor& body) {
    p.setPen(QColor(40, 60, 100));
    p.setBrush(body);
    p.drawRect(QRectF(2.5, 4, 11, 9));
    p.drawEllipse(QRectF(2.5, 10.5, 11, 4));
    // The box without an outline hides the upper arc of the bottom ellipse: it ends at 12.5, the
    // middle of an ellipse that runs from 10.5 to 14.5. The lid comes last because it has to cover
    // the box's top edge.
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(3, 4, 10, 8.5));
    p.setPen(QColor(40, 60, 100));
    p.setBrush(body.lighter(130));
    p.drawEllipse(QRectF(2.5, 2, 11, 4));
}

void DrawPicture(QPainter& p, int index) {
    switch (index) {
        case qbiTable: DrawGrid(p, QColor(70, 120, 200), false); break;
        case qbiSystemTable: DrawGrid(p, QColor(150, 150, 150), false); break;
        case qbiView:
            DrawGrid(p, QColor(60, 160, 90), false);
            p.setPen(QPen(QColor(30, 90, 50), 1.2));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(8.5, 9, 6, 4));
            p.setBrush(QColor(30, 90, 50));
            p.drawEllipse(QRectF(10.5, 10, 2, 2));
            break;
        case qbiProcedure:
            p.setPen(QColor(120, 60, 20));
            p.setBrush(QColor(250, 235, 200));
            p.drawRect(QRectF(2.5, 1.5, 11, 13));
            p.setPen(QPen(QColor(160, 80, 20), 1.5));
            p.drawLine(QPointF(5, 5), QPointF(8, 8));
            p.drawLine(QPointF(8, 8), QPointF(5, 11));
            p.drawLine(QPointF(9, 11.5), QPointF(12, 11.5));
            break;
        case qbiSynonym:
            DrawGrid(p, QColor(170, 90, 170), false);
            p.setPen(QPen(QColor(110, 40, 110), 1.6));
            p.drawLine(QPointF(8, 11.5), QPointF(13.5, 11.5));
            p.drawLine(QPointF(11.5, 9.5), QPointF(13.5, 11.5));
            break;
        case qbiTablesFolder: DrawGrid(p, QColor(70, 120, 200), true); break;
        case qbiViewsFolder: DrawGrid(p, QColor(60, 160, 90), true); break;
        case qbiProceduresFolder: DrawGrid(p, QColor(200, 120, 40), true); break;
        case qbiSynonymsFolder: DrawGrid(p, QColor(170, 90, 170), true); break;
        case qbiQuery:
            p.setPen(QColor(40, 70, 130));
            p.setBrush(QColor(220, 232, 250));
            p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
            p.setPen(QPen(QColor(40, 70, 130), 2));
            p.drawLine(QPointF(9, 9), QPointF(14, 14));
            break;
        case qbiFields:
            p.setPen(QColor(60, 60, 60));
            p.setBrush(Qt::white);
            for (int i = 0; i < 3; ++i)
                p.drawRect(QRectF(2.5, 2.5 + i * 4, 11, 3));
            break;
        case qbiField:
            p.setPen(QColor(60, 60, 60));
            p.setBrush(QColor(255, 250, 210));
            p.drawRect(QRectF(2.5, 5.5, 11, 5));
            break;
        case qbiFrom:
            p.setPen(QColor(60, 60, 60));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 8, 7));
            p.drawRect(QRectF(6.5, 7.5, 8, 7));
            break;
        case qbiDatabase: DrawCylinder(p, QColor(120, 160, 220)); break;
        case qbiSchema:
            p.setPen(QColor(80, 80, 80));
            p.setBrush(QColor(230, 230, 230));
            p.drawRect(QRectF(1.5, 1.5, 5, 4));
            p.drawRect(QRectF(8.5, 9.5, 6, 5));
            p.drawLine(QPointF(4, 5.5), QPointF(4, 12));
            p.drawLine(QPointF(4, 12), QPointF(8.5, 12));
            break;
        // An index without a case leaves the pixmap transparent.
        default: break;
    }
}

}  // namespace

std::unique_ptr<TvtImageList> MakeQBObjectImages(int size) {
    auto list = std::make_unique<TvtImageList>(QSize(size, size));
    for (int i = 0; i < qbiImageCount; ++i) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Dividing by 16.0 keeps the fraction that an integer division would drop: size 24 has to
        // give 1.5, not 1.
        p.scale(size / 16.0, size / 16.0);
        DrawPicture(p, i);
        // Painting has to end before the icon takes the pixmap.
        p.end();
        list->Add(QIcon(pixmap));
    }
    return list;
}
