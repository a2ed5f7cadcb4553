/*
 * Draws the program's pictures from code. Each drawing function paints one picture in a 16 by 16
 * unit square; Render scales that square to a pixel size and rasterises it, and MakeIcon gathers
 * the sizes, normal and disabled, into a QIcon. The constructor fills the icon arrays once,
 * through the first call to Get, and the accessors then hand out what is stored. SchedulerPicture
 * and Logo paint anew at each call, because they follow the primary screen's pixel ratio.
 */
#include "ui/BaseDM.h"

#include "platform/sys/AppServices.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <initializer_list>

namespace {

// The colours of every picture: mid-tone outlines and light fillings, so
// a picture reads on a light and on a dark window.
const QColor kInk(58, 70, 92);
const QColor kPaper(252, 252, 248);
const QColor kBlue(66, 118, 196);
const QColor kGreen(58, 150, 96);
const QColor kAmber(238, 178, 58);
const QColor kRed(206, 64, 52);

using TDrawing = void (*)(QPainter&);

// Draws nothing itself: it sets the pen and brush, which stay in force for the shapes that follow
// until something sets them again. Callers that want no edge or no filling override one of the two
// afterwards.
void Outline(QPainter& p, const QColor& fill, qreal width = 1) {
    p.setPen(QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
}

// A sheet of rows and columns with a coloured title band, in the rectangle.
void RowSheet(QPainter& p, const QRectF& frame, const QColor& band) {
    Outline(p, kPaper);
    p.drawRect(frame);
    const qreal bandHeight = frame.height() / 4;
    // The outline is 1 unit wide and centred on the frame, so half a unit of it lies inside; the
    // inset keeps the band from painting over it.
    p.fillRect(QRectF(frame.left() + 0.5, frame.top() + 0.5, frame.width() - 1, bandHeight), band);
    p.setPen(QPen(kInk.lighter(160), 0.8));
    const qreal body = frame.top() + bandHeight + 0.5;
    // For the frame at 1.5, 2.5 of 13 x 11, body is 5.75 and the bottom 13.5, so rules fall at
    // about 8.33 and 10.92. The limit half a unit above the bottom drops the third, which would
    // land on the outline, even if rounding puts it a shade short.
    for (qreal y = body + (frame.bottom() - body) / 3; y < frame.bottom() - 0.5; y += (frame.bottom() - body) / 3)
        p.drawLine(QPointF(frame.left() + 1, y), QPointF(frame.right() - 1, y));
    const qreal x = frame.left() + frame.width() * 0.4;
    p.drawLine(QPointF(x, body), QPointF(x, frame.bottom() - 0.5));
}

// A page with its top right corner folded, and lines of text.
void Page(QPainter& p, const QRectF& frame, int lines) {
    const qreal fold = frame.width() / 3;
    QPainterPath page;
    page.moveTo(frame.topLeft());
    page.lineTo(frame.right() - fold, frame.top());
    page.lineTo(frame.right(), frame.top() + fold);
    page.lineTo(frame.bottomRight());
    page.lineTo(frame.bottomLeft());
    page.closeSubpath();
    Outline(p, kPaper);
    p.drawPath(page);
    p.drawPolyline(QPolygonF({QPointF(frame.right() - fold, frame.top()),
                              QPointF(frame.right() - fold, frame.top() + fold),
                              QPointF(frame.right(), frame.top() + fold)}));
    p.setPen(QPen(kInk.lighter(150), 0.9));
    // Spreads the lines over the height below the fold. A frame 13 high and 10 wide with 3 lines
    // has a fold of 3.33 and a step of 2.42. Dividing by lines + 1 leaves room under the last line
    // and also keeps a page of 0 lines from dividing by zero.
    const qreal step = (frame.height() - fold) / (lines + 1);
    for (int i = 1; i <= lines; ++i) {
        const qreal y = frame.top() + fold + step * i - step / 3;
        // Odd lines end 2 units earlier than even ones, which gives the ragged edge of text.
        p.drawLine(QPointF(frame.left() + 2, y), QPointF(frame.right() - 2 - (i % 2) * 2, y));
    }
}

// A folder, its tab at the left; what it holds is drawn after it.
void Folder(QPainter& p, const QColor& colour) {
    QPainterPath back;
    back.moveTo(1.5, 13.5);
    back.lineTo(1.5, 3.5);
    back.lineTo(5.5, 3.5);
    back.lineTo(7, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.closeSubpath();
    // The darker back goes first; the front then covers it from 6.5 down, so just the tab and a
    // strip along the top stay visible.
    Outline(p, colour.darker(115));
    p.drawPath(back);
    Outline(p, colour);
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void DrawTable(QPainter& p) { RowSheet(p, QRectF(1.5, 2.5, 13, 11), kBlue); }

void DrawField(QPainter& p) {
    Outline(p, QColor(255, 246, 214));
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber.darker(120));
    p.drawEllipse(QPointF(4.5, 8), 1.3, 1.3);
}

void DrawView(QPainter& p) {
    Outline(p, kPaper);
    // The rear sheet must come first, since the row sheet after it covers most of it and leaves
    // its top and right edges showing.
    p.drawRect(QRectF(4.5, 1.5, 10, 8));
    RowSheet(p, QRectF(1.5, 4.5, 11, 10), kGreen);
}

void DrawQuery(QPainter& p) {
    Page(p, QRectF(2.5, 1.5, 10, 13), 3);
    QPolygonF run({QPointF(9.5, 8.5), QPointF(15, 11.75), QPointF(9.5, 15)});
    Outline(p, kBlue);
    p.drawPolygon(run);
}

void DrawTablesFolder(QPainter& p) {
    Folder(p, kAmber);
    RowSheet(p, QRectF(7.5, 8.5, 6, 4), kBlue);
}

void DrawViewsFolder(QPainter& p) {
    Folder(p, kAmber);
    RowSheet(p, QRectF(7.5, 8.5, 6, 4), kGreen);
}

void DrawQueriesFolder(QPainter& p) {
    Folder(p, kAmber);
    Outline(p, kBlue);
    p.drawPolygon(QPolygonF({QPointF(8.5, 8), QPointF(13, 10.5), QPointF(8.5, 13)}));
}

void DrawOpen(QPainter& p) {
    Folder(p, kAmber);
    // The flap covers the folder's front but leans 2.5 units to the right at its top, from 1.5 to
    // 4 and from 13 to 15.5, so the folder looks open.
    QPolygonF flap({QPointF(1.5, 13.5), QPointF(4, 8.5), QPointF(15.5, 8.5), QPointF(13, 13.5)});
    Outline(p, kAmber.lighter(125));
    p.drawPolygon(flap);
}

void DrawSave(QPainter& p) {
    Outline(p, kBlue);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    Outline(p, kPaper);
    p.drawRect(QRectF(4, 1.5, 8, 5.5));
    Outline(p, kInk.lighter(170));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    p.fillRect(QRectF(9, 10.5, 1.5, 3), kInk);
}

void DrawClockFace(QPainter& p, const QPointF& centre, qreal radius) {
    Outline(p, kPaper);
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap));
    // y grows downwards, so the negative offset points this hand straight up. Both hands scale
    // with the radius, which lets the same face serve as a whole picture and as the scheduler's
    // small corner clock.
    p.drawLine(centre, centre + QPointF(0, -radius * 0.65));
    p.drawLine(centre, centre + QPointF(radius * 0.5, radius * 0.2));
}

void DrawRecent(QPainter& p) { DrawClockFace(p, QPointF(8, 8), 6.5); }

void DrawSendBugs(QPainter& p) {
    Outline(p, kPaper);
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
}

// A round badge with one bold letter.
void Badge(QPainter& p, const QString& letter) {
    Outline(p, kBlue);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The size is in grid units, because the painter is already scaled: in a 32 pixel icon the
    // letter is set at 20 device pixels. A point size would also depend on the device's
    // resolution.
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, letter);
}

void DrawHelp(QPainter& p) { Badge(p, QStringLiteral("?")); }
void DrawAbout(QPainter& p) { Badge(p, QStringLiteral("i")); }

void DrawPreferences(QPainter& p) {
    // Horizontal centres of the three knobs, from the top slider down; the sliders lie at y 3.5, 8
    // and 12.5.
    const qreal knobs[] = {10, 5, 8};
    for (int i = 0; i < 3; ++i) {
        const qreal y = 3.5 + i * 4.5;
        p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, y), QPointF(14, y));
        Outline(p, i == 1 ? kAmber : kPaper);
        p.drawRoundedRect(QRectF(knobs[i] - 1.5, y - 2, 3, 4), 1, 1);
    }
}

void DrawUndo(QPainter& p) {
    QPainterPath turn;
    turn.moveTo(13.5, 12.5);
    turn.cubicTo(13.5, 5, 8, 4.5, 4, 6.5);
    p.setPen(QPen(kBlue.darker(120), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(turn);
    Outline(p, kBlue);
    p.drawPolygon(QPolygonF({QPointF(1.5, 7.5), QPointF(6, 3), QPointF(6.5, 10)}));
}

void DrawRedo(QPainter& p) {
    // Mirrors the undo arrow: x becomes 16 - x, so its tip moves from 1.5 to 14.5. The shift has
    // to come before the flip, or the arrow would land outside the picture. The changed transform
    // needs no restoring, as Render makes a new painter for each drawing.
    p.translate(16, 0);
    p.scale(-1, 1);
    DrawUndo(p);
}

void DrawCut(QPainter& p) {
    p.setPen(QPen(kInk, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 10), QPointF(11, 1.5));
    p.drawLine(QPointF(10.5, 10), QPointF(5, 1.5));
    Outline(p, kRed, 1.3);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.5, 12.5), 2.3, 2.3);
    p.drawEllipse(QPointF(11.5, 12.5), 2.3, 2.3);
}

void DrawCopy(QPainter& p) {
    Page(p, QRectF(1.5, 1.5, 8.5, 10), 2);
    Page(p, QRectF(6, 5, 8.5, 10), 2);
}

void DrawPaste(QPainter& p) {
    Outline(p, QColor(190, 140, 80));
    p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
    Outline(p, kInk.lighter(170));
    p.drawRect(QRectF(4, 1.5, 5, 2.5));
    Page(p, QRectF(6.5, 6, 8, 9), 2);
}

void DrawDelete(QPainter& p) {
    p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void DrawSelectAll(QPainter& p) {
    p.setPen(QPen(kInk, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (qreal y : {5.0, 8.0, 11.0})
        p.drawLine(QPointF(4, y), QPointF(y == 11.0 ? 9 : 12, y));
}

// The program: rows leave a database for a file.
void DrawProgram(QPainter& p) {
    p.scale(0.25, 0.25);  // drawn on a 64 grid
    Page(p, QRectF(28.5, 3.5, 32, 40), 0);
    RowSheet(p, QRectF(32.5, 18.5, 24, 20), kGreen);
    Outline(p, kBlue.darker(110), 1.6);
    p.drawRect(QRectF(4, 30, 28, 24));
    p.drawEllipse(QRectF(4, 48, 28, 12));
    p.setPen(Qt::NoPen);
    // The body has no outline here and is inset by 1, so it paints over the upper half of the
    // bottom ellipse's edge and leaves the lower curve. With the lighter ellipse on top, the shape
    // reads as a cylinder.
    p.drawRect(QRectF(5, 31, 26, 23));
    Outline(p, kBlue.lighter(125), 1.6);
    p.drawEllipse(QRectF(4, 24, 28, 12));
    // The arrow comes last, since it has to lie across both the cylinder and the page.
    p.setPen(QPen(kAmber.darker(125), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 47), QPointF(39, 36.4));
    Outline(p, kAmber, 1.6);
    p.drawPolygon(QPolygonF({QPointF(48, 31.5), QPointF(42.2, 42.2), QPointF(36, 31)}));
}

void DrawScheduler(QPainter& p) {
    Outline(p, kPaper);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 12), 1, 1);
    p.fillRect(QRectF(2, 3, 12, 3), kRed);
    p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 1.5), QPointF(5, 4));
    p.drawLine(QPointF(11, 1.5), QPointF(11, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk.lighter(150));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(3.5 + col * 2.5, 8 + row * 2.5, 1.5, 1.5));
    // The clock is drawn over the finished calendar and hides part of the right column of day
    // squares. It reaches 15.3 on both axes, so with its outline it still fits the 16 grid.
    DrawClockFace(p, QPointF(11.5, 11.5), 3.8);
}

// Renders a drawing of the 16 grid at `pixels` x `pixels` device pixels;
// the disabled form is grey and faint.
QPixmap Render(TDrawing draw, int pixels, bool disabled) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted, replaced or turned into
        // a pixmap; an image must not be reassigned while a painter is active on it.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(pixels / 16.0, pixels / 16.0);
        draw(p);
    }
    if (disabled) {
        // Straight alpha is needed for the pixel work below: in the premultiplied format the
        // colours of soft edges are already darkened by their alpha, and the values written back
        // would not be valid ones.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Squeezes brightness into 110 to 237: black gives 110, and white gives 110 + 127.
                // Alpha drops to 55 percent, 255 becoming 140, while clear pixels stay clear.
                const int grey = 110 + qGray(line[x]) / 2;
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 11 / 20);
            }
        }
    }
    return QPixmap::fromImage(image);
}

QIcon MakeIcon(TDrawing draw, std::initializer_list<int> sizes) {
    QIcon icon;
    for (int size : sizes) {
        // Each size is drawn afresh rather than scaled from another, so lines stay sharp at the
        // sizes listed.
        icon.addPixmap(Render(draw, size, false), QIcon::Normal);
        icon.addPixmap(Render(draw, size, true), QIcon::Disabled);
    }
    return icon;
}

qreal ScreenRatio() {
    // There may be no screen at all; a ratio of 1 then stands in.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

}  // namespace

TdmBase::TdmBase() {
    const std::initializer_list<int> small = {16, 24, 32, 48};
    // Pairs each picture with its index, as the indexes have gaps; the slots not named here keep
    // their null icons.
    const std::pair<TObjectImage, TDrawing> objects[] = {
        {oiTable, DrawTable},          {oiField, DrawField},         {oiTablesFolder, DrawTablesFolder},
        {oiView, DrawView},            {oiViewsFolder, DrawViewsFolder}, {oiQuery, DrawQuery},
        {oiQueriesFolder, DrawQueriesFolder},
    };
    for (const auto& [index, draw] : objects)
        objects_[index] = MakeIcon(draw, small);
    // The position in this list is the index, so the order must match TMenuImage. A new enumerator
    // without its drawing here would leave a null function pointer for Render to call.
    const TDrawing menu[miImageCount] = {DrawOpen,  DrawSave,  DrawRecent, DrawSendBugs, DrawHelp,
                                         DrawAbout, DrawPreferences, DrawUndo, DrawRedo, DrawCut,
                                         DrawCopy,  DrawPaste, DrawDelete, DrawSelectAll};
    for (int i = 0; i < miImageCount; ++i)
        menu_[i] = MakeIcon(menu[i], small);
    appIcon_ = MakeIcon(DrawProgram, {16, 24, 32, 48, 64, 128, 256});
}

const TdmBase& TdmBase::Get() {
    // Built at the first call instead of at program load, because pixmaps need a running
    // QGuiApplication.
    static const TdmBase module;
    return module;
}

QIcon TdmBase::ObjectImage(int index) const {
    return index >= 0 && index < oiImageCount ? objects_[index] : QIcon();
}

QIcon TdmBase::MenuImage(TMenuImage image) const {
    return image >= 0 && image < miImageCount ? menu_[image] : QIcon();
}

QPixmap TdmBase::SchedulerPicture() const {
    const qreal ratio = ScreenRatio();
    // At a ratio of 1.5 this renders 48 device pixels; setting the ratio afterwards makes them
    // count as 32 logical ones.
    QPixmap picture = Render(DrawScheduler, qRound(32 * ratio), false);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QPixmap TdmBase::Logo(int width) const {
    // A width of 220 gives an icon of 120 and a height of 270. The fixed 150 holds the top margin,
    // the gap, the title and the subtitle, whose box ends 18 above the bottom; changing one of
    // those offsets means changing this sum.
    const int iconSize = width * 6 / 11;
    const int height = iconSize + 150;
    const qreal ratio = ScreenRatio();
    QPixmap logo(qRound(width * ratio), qRound(height * ratio));
    // Must be set before the painter starts, so that all coordinates below are logical pixels.
    logo.setDevicePixelRatio(ratio);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int top = 28;
    // A light disc behind the picture keeps its outlines clear of the strip.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QRectF((width - iconSize) / 2.0 - 10, top - 10, iconSize + 20, iconSize + 20));
    // The icon may answer with a smaller pixmap than asked for, so the target rectangle fixes the
    // size and the smooth transform hint covers the stretching.
    p.drawPixmap(QRect((width - iconSize) / 2, top, iconSize, iconSize),
                 appIcon_.pixmap(QSize(iconSize, iconSize), ratio));
    QFont title = QApplication::font();
    title.setPixelSize(24);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    const int titleTop = top + iconSize + 20;
    const TBaseAppConsts* consts = GetAppConsts();
    p.drawText(QRect(0, titleTop, width, 32), Qt::AlignCenter,
               QString::fromStdString(consts ? consts->FullTitle() : std::string("Tarnwick")));
    QFont subtitle = QApplication::font();
    subtitle.setPixelSize(12);
    p.setFont(subtitle);
    p.setPen(QColor(222, 234, 248));
    p.drawText(QRect(8, titleTop + 36, width - 16, 48), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromStdString(GetLocalizedString("sLogoSubtitle", "SQL Server data to files")));
    return logo;
}

void DataModuleCreate(QApplication& application) {
    if (const TBaseAppConsts* consts = GetAppConsts())
        application.setApplicationName(QString::fromStdString(consts->FullTitle()));
    // The call to Get draws all the stored icons here, at start-up.
    QApplication::setWindowIcon(TdmBase::Get().AppIcon());
}
