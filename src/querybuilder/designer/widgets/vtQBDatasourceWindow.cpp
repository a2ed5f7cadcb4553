/*
 * Shows one datasource of a query as a small window on the design pane: a painted frame and
 * caption around a list of fields with check boxes. The control class at the end forwards the
 * model's calls to the window, which fills the list and places itself. In the other direction, a
 * toggled check box, a double click or a link dropped on a row changes the model through the
 * builder's events, which may refuse. Moves, resizes and scrolls end in OnMoved, so that links can
 * follow their rows. While the list is filled from the model, filling_ keeps those changes from
 * being written back.
 */
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBFieldsLogic.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBColors.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBDragController.h"
#include "querybuilder/designer/widgets/vtQBImages.h"
#include "ui/UiServices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <exception>
#include <utility>

namespace {

using namespace vtqbgeom;

// Built from origin and size, not from two corners, because QRect::right() is left + width - 1: a
// left of 4 and a width of 10 give a right() of 13.
QRect ToQRect(const TvtQBRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// How near the frame a press sizes the window.
constexpr int kGrip = FrameWidth + 2;

// Without a builder the handlers stay empty. The lambdas keep the bare builder pointer, so the
// result is meant for one call made while the builder lives, as ItemChanged and FieldDoubleClicked
// use it.
vtqbfields::TvtFieldOutputEvents OutputEvents(TvtQueryBuilder* builder) {
    vtqbfields::TvtFieldOutputEvents events;
    if (!builder)
        return events;
    // A handler that removed the datasource refuses: nothing may touch it.
    events.Adding = [builder](TvtDatasource* d, TvtMetadataField* f) {
        // The token has to be taken before the event runs, since d may be gone afterwards. The &&
        // then tests it only after the handler has returned, and without touching d.
        const std::weak_ptr<char> life = d->LifeToken();
        return builder->Events().DoDatasourceFieldAdding(d, f) && !life.expired();
    };
    events.Added = [builder](TvtDatasource* d, TvtMetadataField* f, TvtSelectItem* item) {
        builder->Events().DoDatasourceFieldAdded(d, f, item);
    };
    events.Removing = [builder](TvtDatasource* d, TvtMetadataField* f) {
        const std::weak_ptr<char> life = d->LifeToken();
        return builder->Events().DoDatasourceFieldRemoving(d, f) && !life.expired();
    };
    events.Removed = [builder](TvtDatasource* d, TvtMetadataField* f) { builder->Events().DoDatasourceFieldRemoved(d, f); };
    return events;
}

}  // namespace

// ---- the key picture ----

QPixmap FieldMarkPicture(const std::string& resourceName, const std::string& data) {
    // Picture data comes first. When it is empty or cannot be decoded, the resource name decides,
    // and any name other than the one drawn below gives a null pixmap, which callers must test
    // for.
    QPixmap picture;
    if (!data.empty() && picture.loadFromData(reinterpret_cast<const uchar*>(data.data()), uint(data.size())))
        return picture;
    if (resourceName != "VTQBFIELDMARK_PRIMARYKEY")
        return {};
    // Our own key: a ring with a bit, 10 x 10, on a clear field.
    picture = QPixmap(10, 10);
    // A new QPixmap holds undefined pixels, so it is cleared before the painter draws on it.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor gold(200, 150, 0), dark(110, 80, 0);
    p.setPen(QPen(dark, 1));
    p.setBrush(gold);
    p.drawEllipse(QRectF(0.5, 0.5, 5, 5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2.2, 2.2, 1.6, 1.6));
    p.setPen(QPen(dark, 1.6));
    p.drawLine(QPointF(5, 5), QPointF(9, 9));
    p.drawLine(QPointF(7.2, 7.2), QPointF(8.6, 5.8));
    return picture;
}

namespace {

// The builder's table font with a column's style and colour (none: the
// table font's own colour).
QFont ColumnFont(const TvtQueryBuilder* builder, const QFont& base, TvtFontStyles style) {
    // The table font replaces the family and the size only where it sets them; an empty name or a
    // size of 0 keeps the list's own.
    QFont font = base;
    if (builder) {
        const TvtFont& table = builder->Appearance().GetTableFont();
        if (!table.Name.empty())
            font.setFamily(QString::fromStdString(table.Name));
        if (table.Size > 0)
            font.setPointSize(table.Size);
    }
    // All four style flags are set outright, on or off, so a bold base font does not stay bold
    // when the column's style lacks fsBold.
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
    return font;
}

QColor ColumnColor(const TvtQueryBuilder* builder, TvtColor color, const QPalette& palette) {
    // Without a builder there is no table font to ask, so the window text colour stands in. The
    // palette is passed on to turn the value into a colour for the widget being drawn.
    if (color == vtclNone)
        color = builder ? builder->Appearance().GetTableFont().Color : vtclWindowText;
    return VtColorToQColor(color.Value, palette);
}

vtqbfields::TvtFieldTypeCase TypeCase(TvtFieldTypeCase c) {
    // The two enumerations are matched by name, so their numeric values need not agree. Capitalize
    // leaves the switch and shares the final return with any value that has no case.
    switch (c) {
        case ftcLowerCase: return vtqbfields::ftcLowerCase;
        case ftcUpperCase: return vtqbfields::ftcUpperCase;
        case ftcCapitalize: break;
    }
    return vtqbfields::ftcCapitalize;
}

}  // namespace

// ---- TvtQBFieldsList ----

TvtQBFieldsList::TvtQBFieldsList(TvtQBDatasourceWindow* window)
    : TvtCheckListBox(window), window_(window), builder_(window->Builder()) {
    setObjectName("FieldsList");
    setFrameShape(QFrame::Box);
    setLineWidth(ListBorderWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No sideways scrolling: DrawListItem fits a row into the visible width and ends a long text
    // with an ellipsis.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The handler holds a bare this, so the destructor must remove it. Both use the builder_ kept
    // at construction, which makes sure that the removal goes to the same options object.
    if (builder_)
        builder_->FieldsListOptions().AddChangeHandler(
            TvtNotifyMethod::Of<TvtQBFieldsList, &TvtQBFieldsList::OptionsChanged>(this));
    // A press on a row arms a field drag; the builder's event may refuse it
    // once the mouse has moved past the threshold.
    auto& drag = TvtDragController::Instance();
    // The first function turns the press into the drag's data, the row number, and an invalid
    // QVariant (no row, or no datasource) means there is nothing to drag. LinkEndsAt reads the
    // same number back from the drag object. The point arrives in the list's coordinates, so it is
    // mapped to the viewport before indexAt.
    drag.AttachSource(
        this,
        [this](const QPoint& p) -> QVariant {
            const int row = indexAt(viewport()->mapFrom(this, p)).row();
            if (row < 0 || !window_->Datasource())
                return {};
            return row;
        },
        [this](const TvtDragObject& o) {
            TvtDatasource* ds = window_->Datasource();
            TvtQueryBuilder* b = window_->Builder();
            if (!ds)
                return false;
            return !b || b->Events().DoBeforeDatasourceFieldDrag(ds, FieldAt(o.Data.toInt()));
        });
    // The viewport is the target rather than the list, so the points passed to LinkDragOver and
    // LinkDrop can go to indexAt without mapping.
    drag.RegisterTarget(viewport(), {[this](const TvtDragObject& o, const QPoint& p) { return LinkDragOver(o, p); },
                                     [this](const TvtDragObject& o, const QPoint& p) { LinkDrop(o, p); },
                                     {}});
}

TvtQBFieldsList::~TvtQBFieldsList() {
    // Everything the constructor registered with a bare this is taken back here. The viewport
    // still exists at this point, as the base classes are destroyed after this body.
    if (builder_)
        builder_->FieldsListOptions().RemoveChangeHandler(
            TvtNotifyMethod::Of<TvtQBFieldsList, &TvtQBFieldsList::OptionsChanged>(this));
    auto& drag = TvtDragController::Instance();
    drag.DetachSource(this);
    drag.UnregisterTarget(viewport());
}

void TvtQBFieldsList::OptionsChanged(void*) {
    // A hidden list needs no repaint request, because showing it paints it with the options of
    // that moment.
    if (isVisible())
        viewport()->update();
}

TvtMetadataField* TvtQBFieldsList::FieldAt(int row) const {
    // Null has two meanings: there is no such row, or the row is the all-columns item, which
    // stores a null pointer. Callers that must tell them apart also check the row number.
    const QListWidgetItem* it = item(row);
    return it ? static_cast<TvtMetadataField*>(it->data(Qt::UserRole).value<void*>()) : nullptr;
}

bool TvtQBFieldsList::IsAllColumnsRow(int row) const { return row == 0 && window_->HasAllColumnsItem(); }

void TvtQBFieldsList::DrawListItem(QPainter& painter, int index, const QRect& rect, bool selected) {
    // A row is laid out as slices from left to right in the options' draw order. Each slice fills
    // its own background, draws its content and moves left on by its width. lastSlices_ is emptied
    // for each row, so it describes only the row drawn last, with right ends that are exclusive.
    lastSlices_.clear();
    if (!window_->Datasource())
        return;
    TvtMetadataField* field = FieldAt(index);
    TvtQueryBuilder* builder = window_->Builder();
    const QPalette& pal = palette();
    const QColor back = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
    int left = rect.left();
    // Text is drawn clipped to its slice and to the row; a text longer than
    // the row ends with an ellipsis.
    // The painter's font is set before measuring: its device decides. A
    // slice is as wide as its text (rounded), so the text is elided only
    // against the row's end; the next slice's fill covers any overhang.
    auto drawText = [&](const QString& text, const QColor& color, int sliceLeft, int margin) {
        // On a selected row the highlighted text colour overrides the column's own, which might
        // not be readable on the highlight.
        painter.setPen(selected ? pal.color(QPalette::HighlightedText) : color);
        // The +1 makes right exclusive. In a row from 0 to 99, right is 100; a slice at 90 with a
        // margin of 4 starts its text at 94 and has 6 pixels before the ellipsis sets in.
        const int x = sliceLeft + margin, right = rect.right() + 1;
        if (right <= x)
            return;
        const QFontMetrics metrics = painter.fontMetrics();
        painter.drawText(QRect(x, rect.top(), right - x, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(text, Qt::ElideRight, right - x));
    };
    // The columns and their options belong to the builder. Without one, only the plain field name
    // is drawn, with a fixed margin of 2.
    if (!builder) {
        const QString name = QString::fromStdString(vtqbfields::FieldNameText(field, false));
        drawText(name, pal.color(QPalette::Text), left, 2);
        return;
    }
    const QFont listFont = font();
    TvtFieldsListOptions& options = builder->FieldsListOptions();
    const std::vector<TvtFieldsListBaseColumnOptions*>& order = options.GetDrawOrderList();
    for (size_t i = 0; i < order.size(); ++i) {
        TvtFieldsListBaseColumnOptions* column = order[i];
        if (!column->GetVisible())
            continue;
        const int margin = column->GetMargin();
        const std::string prefix = column->GetPrefix(), suffix = column->GetSuffix();
        if (auto* mark = dynamic_cast<TvtFieldsListMarkColumnOptions*>(column)) {
            const TvtPicture& icon = mark->GetPKIcon();
            // The picture is decoded again only when the icon option changes, not for every row.
            // The line break between the two parts keeps different pairs of name and data from
            // joining into the same key.
            const std::string key = icon.ResourceName + '\n' + icon.Data;
            if (key != markKey_) {
                markKey_ = key;
                markPicture_ = FieldMarkPicture(icon.ResourceName, icon.Data);
            }
            // A width that is set wins. With a width of 0 the column is as wide as its icon, and
            // with a width of 0 and no icon, or an icon that gave no picture, the column is left
            // out.
            const int width = (column->GetWidth() != 0 || icon.IsEmpty()) ? column->GetWidth() : markPicture_.width();
            if (width <= 0)
                continue;
            // The slice is filled and counted for rows that are not primary keys too, so that the
            // names after it line up in all rows.
            painter.fillRect(QRect(left, rect.top(), width, rect.height()), back);
            if (field && field->PrimaryKey && !markPicture_.isNull()) {
                // Centres the picture, then shifts it by the margin: left 0, width 16 and a
                // picture 10 wide give 3, and a margin of 2 makes that 5. The +1 in the next line
                // turns the row's inclusive bottom into an exclusive one, so a row from 20 to 35
                // puts a picture 10 high at 23.
                const int px = (left + left + width - markPicture_.width()) / 2 + margin;
                const int py = (rect.top() + rect.bottom() + 1 - markPicture_.height()) / 2;
                painter.drawPixmap(px, py, markPicture_);
            }
            lastSlices_.push_back({int(i), left, left + width});
            left += width;
            continue;
        }
        // Any column that is not the mark is taken for a text column without a check. A new kind
        // of column without text needs a branch of its own above this line.
        auto* textColumn = static_cast<TvtFieldsListBaseTextColumnOptions*>(column);
        QString text;
        TvtFontStyles style = textColumn->GetFontStyle();
        TvtColor color = textColumn->GetFontColor();
        const bool isName = dynamic_cast<TvtFieldsListNameColumnOptions*>(column) != nullptr;
        if (isName) {
            // The field is null on the all-columns row, so the text functions called here and
            // below must accept a null field.
            text = QString::fromStdString(vtqbfields::FieldNameText(field, builder->GetUseAltNames(), prefix, suffix));
            // A primary key's name takes both its style and its colour from the key settings,
            // replacing the column's ordinary ones.
            if (field && field->PrimaryKey) {
                auto* name = static_cast<TvtFieldsListNameColumnOptions*>(column);
                style = name->GetPKFontStyle();
                color = name->GetPKFontColor();
            }
        } else if (auto* type = dynamic_cast<TvtFieldsListTypeColumnOptions*>(column)) {
            text = QString::fromStdString(vtqbfields::FieldTypeText(field, builder->GetSyntaxProvider(),
                                                                    TypeCase(type->GetFieldTypeCase()), prefix, suffix));
        } else if (auto* description = dynamic_cast<TvtFieldsListDescriptionColumnOptions*>(column)) {
            text = QString::fromStdString(
                vtqbfields::FieldDescriptionText(field, description->GetShowLongDescription(), prefix, suffix));
        }
        painter.setFont(ColumnFont(builder, listFont, style));
        const int textWidth = painter.fontMetrics().horizontalAdvance(text);
        int width;
        // For the name the set width is a minimum: with a width of 80 and a margin of 2, a text of
        // 50 pixels gets 82 and one of 100 gets 102. For the other columns it is exact: a width of
        // 40 stays 40 whatever the text, and a width of 0 makes a text of 50 take 50 + 2 + 1 = 53.
        if (isName) {
            if (text.isEmpty())
                continue;
            width = std::max(textWidth, column->GetWidth()) + margin;
        } else {
            if (column->GetWidth() == 0 && text.isEmpty())
                continue;
            width = column->GetWidth() != 0 ? column->GetWidth() : textWidth + margin + 1;
        }
        painter.fillRect(QRect(left, rect.top(), width, rect.height()), back);
        drawText(text, ColumnColor(builder, color, pal), left, margin);
        lastSlices_.push_back({int(i), left, left + width});
        left += width;
    }
    // Fills what the slices left over, or the whole row when no column was shown, so that the
    // selection reaches the row's end.
    if (left <= rect.right())
        painter.fillRect(QRect(left, rect.top(), rect.right() + 1 - left, rect.height()), back);
}

QPoint TvtQBFieldsList::ToCanvas(const QPoint& viewportPoint) const {
    // The canvas is the window's parent, so this gives canvas coordinates for drags that the list
    // passes on. mapTo needs an ancestor of the viewport, which the parent is.
    return viewport()->mapTo(window_->parentWidget(), viewportPoint);
}

// The two ends of a field drag as LinkEndsAt works them out, used by both the drag-over and the
// drop so that they judge the same rows.
struct TvtQBFieldsList::TLinkEnds {
    vtqbfields::TvtLinkDragEnd From, To;
};

bool TvtQBFieldsList::LinkEndsAt(const TvtDragObject& object, const QPoint& point, TLinkEnds& ends) const {
    // False means that this is not a field drag between lists on the same pane, and the callers
    // then hand the drag to the canvas. The source may be this very list.
    auto* source = qobject_cast<TvtQBFieldsList*>(object.Source.data());
    if (!source || source->window_->parentWidget() != window_->parentWidget())
        return false;
    const int from = object.Data.toInt(), to = indexAt(point).row();
    // The last value says whether the row exists. The field alone cannot tell, as it is null both
    // for the all-columns row and for no row.
    ends.From = {source->window_->Datasource(), source->FieldAt(from), from >= 0 && from < source->count()};
    ends.To = {window_->Datasource(), FieldAt(to), to >= 0};
    return true;
}

bool TvtQBFieldsList::LinkDragOver(const TvtDragObject& object, const QPoint& point) {
    TLinkEnds ends;
    // A drag that is not a field drag belongs to the canvas below, so it works over a window just
    // as it does beside one.
    if (!LinkEndsAt(object, point, ends)) {
        TvtQBDesignCanvas* canvas = window_->Canvas();
        return canvas && canvas->DragOverAt(object, ToCanvas(point));
    }
    TvtQueryBuilder* builder = window_->Builder();
    TvtUnionSubQuery* part = ends.To.Datasource ? ends.To.Datasource->GetUnionSubQuery() : nullptr;
    if (!builder || !part || !ends.From.Datasource)
        return false;
    const TvtLinkManipulations m = builder->LinkOptions().GetLinkManipulations();
    // The decision depends on the two ends, the permitted kinds of link, the compatible-types
    // option and whether this part of the query already links the two fields. It changes nothing,
    // so it can run on each mouse move.
    const vtqbfields::TvtLinkDropDecision d = vtqbfields::DecideLinkDrop(
        ends.From, ends.To,
        m == lmDeny                   ? vtqbfields::TvtLinkDropMode::Deny
        : m == lmAllowRelationsOnly ? vtqbfields::TvtLinkDropMode::RelationsOnly
                                    : vtqbfields::TvtLinkDropMode::Allow,
        builder->LinkOptions().GetLinkCompatibleTypesOnly(),
        [part](TvtDatasource* a, const TvtMetadataField* fa, TvtDatasource* b, const TvtMetadataField* fb) {
            return part->FindLink(a, fa->GetName(), fb->GetName(), b) != nullptr;
        });
    if (!d.Accept)
        return false;
    // The event is asked only for a drop that the rules accept, so a handler can refuse more but
    // cannot allow what the options forbid.
    return builder->Events().DoLinkDragOver(part, ends.From.Datasource, ends.From.Field, ends.To.Datasource, ends.To.Field,
                                   d.Relation);
}

void TvtQBFieldsList::LinkDrop(const TvtDragObject& object, const QPoint& point) {
    TLinkEnds ends;
    if (!LinkEndsAt(object, point, ends)) {
        if (TvtQBDesignCanvas* canvas = window_->Canvas())
            canvas->DropAt(object, ToCanvas(point));
        return;
    }
    TvtQueryBuilder* builder = window_->Builder();
    TvtUnionSubQuery* part = ends.To.Datasource ? ends.To.Datasource->GetUnionSubQuery() : nullptr;
    // The drop is offered only where the drag-over accepted, so both ends
    // are fields of two datasources.
    if (!builder || !part || !ends.From.Datasource || !ends.From.Field || !ends.To.Field)
        return;
    // The relation found during the drag-over is not kept, so it is looked up again for the fields
    // actually dropped on.
    TvtMetadataRelation* relation =
        vtqbfields::FindLinkRelation(ends.From.Datasource->GetMetadataObject(), ends.From.Field,
                                     ends.To.Datasource->GetMetadataObject(), ends.To.Field);
    // The creating event may remove either datasource: their life tokens say.
    const std::weak_ptr<char> fromLife = ends.From.Datasource->LifeToken(), toLife = ends.To.Datasource->LifeToken();
    if (!builder->Events().DoLinkCreating(part, ends.From.Datasource, ends.From.Field, ends.To.Datasource, ends.To.Field,
                                 relation))
        return;
    // Checked even though the event agreed: the bare pointers in ends may be used below only while
    // both tokens live.
    if (fromLife.expired() || toLife.expired())
        return;
    TvtLink* link = nullptr;
    // The update must be closed on both ways out. On failure it is closed before the message is
    // shown, and on success before the created event, so the handler does not run inside the open
    // update.
    builder->BeginUpdate();
    try {
        link = part->CreateLink(ends.From.Datasource, ends.From.Field->GetName(), ends.To.Field->GetName(),
                                ends.To.Datasource);
    } catch (...) {
        builder->EndUpdate();
        ShowCurrentException();
        return;
    }
    builder->EndUpdate();
    if (link)
        builder->Events().DoLinkCreated(link);
}

void TvtQBFieldsList::keyPressEvent(QKeyEvent* event) {
    // Delete removes the window only with no modifier and no mouse button down, so a key struck in
    // the middle of a drag does not take away the window being dragged. Any other case goes to the
    // base.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
        QApplication::mouseButtons() == Qt::NoButton) {
        window_->Release();
        return;
    }
    TvtCheckListBox::keyPressEvent(event);
}

void TvtQBFieldsList::mouseDoubleClickEvent(QMouseEvent* event) {
    // On the check box only the toggle happens (the base's rule).
    if (event->position().x() <= GetCheckBoxSize().width() + 2) {
        TvtCheckListBox::mouseDoubleClickEvent(event);
        return;
    }
    // Empty space below the last row gives -1 and does nothing.
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0)
        window_->FieldDoubleClicked(row);
}

void TvtQBFieldsList::mousePressEvent(QMouseEvent* event) {
    // The list covers most of the window and takes these presses itself, so it has to raise the
    // window too.
    window_->raise();
    TvtCheckListBox::mousePressEvent(event);
    // A left press on a row's check box toggles it (the box is drawn by the
    // list, not by the style).
    const QPoint pos = event->position().toPoint();
    QListWidgetItem* it = itemAt(pos);
    // With a glyph 13 pixels wide, a press at x from 0 to 17 counts as on the box. The flag lasts
    // until the release, which must not be handled as a second click.
    checkPressed_ = it && event->button() == Qt::LeftButton && pos.x() <= GetCheckBoxSize().width() + 4;
    // Setting the state emits itemChanged, and that is what changes the query: ItemChanged carries
    // the new mark into the select list.
    if (checkPressed_)
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    if (TvtQueryBuilder* b = window_->Builder())
        b->SelectInStructureTree(window_->Datasource());
}

void TvtQBFieldsList::mouseReleaseEvent(QMouseEvent* event) {
    // The press has done the toggling already. Passing this release to the base could toggle the
    // box again through the list's own check handling.
    if (checkPressed_) {
        checkPressed_ = false;
        return;
    }
    TvtCheckListBox::mouseReleaseEvent(event);
}

void TvtQBFieldsList::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted so that it does not travel up to the window, whose own handler opens the menu only
    // over the caption. In the list it opens anywhere.
    event->accept();
    window_->ShowMenu(event->globalPos());
}

void TvtQBFieldsList::scrollContentsBy(int dx, int dy) {
    // The base scrolls first, so that LinkRowRect finds the rows at their new places when OnMoved
    // asks the links to follow.
    TvtCheckListBox::scrollContentsBy(dx, dy);
    if (window_->OnMoved)
        window_->OnMoved(window_);
}

// ---- TvtQBDatasourceWindow ----

TvtQBDatasourceWindow::TvtQBDatasourceWindow(TvtDatasource* datasource, TvtQueryBuilder* builder, QWidget* pane)
    : QWidget(pane), datasource_(datasource), life_(datasource ? datasource->LifeToken() : std::weak_ptr<char>()), builder_(builder), list_(new TvtQBFieldsList(this)) {
    setObjectName("DatasourceWindow");
    // Qt no longer clears the background with this set, so paintEvent has to cover the whole
    // window itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, move events come only while a button is down, and the sizing cursors over
    // the frame would not show.
    setMouseTracking(true);
    list_->setGeometry(FrameWidth, FrameWidth + SmallCaptionHeight, 10, 10);
    connect(list_, &QListWidget::itemChanged, this, &TvtQBDatasourceWindow::ItemChanged);
    resize(builder ? builder->GetDefaultTableWidth() : 160, MinHeight());
}

bool TvtQBDatasourceWindow::HasAllColumnsItem() const {
    // Decides whether row 0 is the all-columns item; without a provider it is. Filling, marking
    // and clicking each ask anew, so the list must be refilled when the answer changes.
    TvtBaseSyntaxProvider* p = builder_ ? builder_->GetSyntaxProvider() : nullptr;
    return !p || p->SupportsAllColumnsItem();
}

int TvtQBDatasourceWindow::MinHeight() const { return MinWindowHeight(list_->ItemHeight()); }

// There is no collapsed flag: the state follows from the height, so sizing the window by hand
// changes it as well.
bool TvtQBDatasourceWindow::IsCollapsed() const { return vtqbgeom::IsCollapsed(height(), MinHeight()); }

QRect TvtQBDatasourceWindow::CaptionBand() const { return ToQRect(CaptionRect(width())); }

int TvtQBDatasourceWindow::ImageIndex() const {
    TvtDatasource* d = Datasource();
    if (!d || !builder_)
        return -1;
    const TvtAddObjectFormOptions& o = builder_->AddObjectFormOptions();
    // A kind without a case of its own gets the table image. The -1 above means no image, which
    // IconShown tests for.
    switch (d->GetObjectKind()) {
        case 1: return o.GetImageIndexViews();
        case 2: return o.GetImageIndexProcs();
        case 4: return o.GetImageIndexQueries();
        default: return o.GetImageIndexTables();
    }
}

bool TvtQBDatasourceWindow::IconShown() const {
    // Painting and hit testing both ask this, because the icon also moves the caption text. They
    // have to agree, or a press would land on something other than what is drawn.
    if (!builder_ || !builder_->Appearance().GetUseTableIcons())
        return false;
    const int index = ImageIndex();
    return index != -1 && !ImageOf(builder_->AddObjectFormOptions().GetImageListSmall(), index).isNull();
}

QRect TvtQBDatasourceWindow::CaptionIcon() const { return ToQRect(CaptionIconRect(CaptionRect(width()))); }

void TvtQBDatasourceWindow::ApplyTableColor() {
    // Resolved against the window's own palette, so that a system colour
    // (clWindow by default) is the theme's.
    const QColor color = builder_ ? VtColorToQColor(builder_->Appearance().GetTableColor().Value, palette())
                                  : palette().color(QPalette::Base);
    // The list paints this fill whatever the theme: its texts and check
    // boxes take colours that read on it.
    const QPalette pal = PaletteOnFill(palette(), color);
    // An unchanged palette is not set again, which spares the list a palette change and a repaint
    // on each refresh.
    if (pal == list_->palette())
        return;
    list_->setPalette(pal);
}

QRect TvtQBDatasourceWindow::CaptionButton(int index) const {
    // Index 0 closes, 1 collapses or restores and 2 opens a derived query. Painting and the
    // release test use this same rectangle.
    return ToQRect(CaptionButtonRect(CaptionRect(width()), index));
}

void TvtQBDatasourceWindow::FillFields(TvtMetadataFieldsList* fields) {
    // Stops ItemChanged from taking the rows being built for a user's choice.
    filling_ = true;
    list_->clear();
    // The all-columns item must be added first, as the other methods know it by row 0, and it
    // carries a null field.
    if (HasAllColumnsItem())
        list_->AddItem(QString(), QVariant::fromValue<void*>(nullptr));
    const bool alt = builder_ && builder_->GetUseAltNames();
    // A null list leaves no field rows. The rows keep bare field pointers, so the list has to be
    // refilled before the fields it shows go away.
    for (int i = 0; fields && i < fields->GetCount(); ++i) {
        TvtMetadataField* f = fields->GetField(i);
        list_->AddItem(QString::fromStdString(vtqbfields::FieldNameText(f, alt)), QVariant::fromValue<void*>(f));
    }
    filling_ = false;
}

void TvtQBDatasourceWindow::SetCheckedFields(const std::vector<TvtMetadataField*>& fields) {
    filling_ = true;
    // A null entry in fields stands for the all-columns item, which is why row 0 may be looked up
    // with its null pointer. Any other row without a field is left unmarked.
    const bool all = HasAllColumnsItem();
    for (int row = 0; row < list_->count(); ++row) {
        TvtMetadataField* f = list_->FieldAt(row);
        const bool isAll = all && row == 0;
        const bool checked = (isAll || f) && std::find(fields.begin(), fields.end(), f) != fields.end();
        list_->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

void TvtQBDatasourceWindow::SetCaption(const std::string& text) {
    const QString caption = QString::fromStdString(text);
    if (caption == caption_)
        return;
    caption_ = caption;
    // The caption is painted: assistive tools (and the tests under X) read
    // it here.
    setAccessibleName(caption);
    update(CaptionBand());
}

void TvtQBDatasourceWindow::AutoSizeHeight() {
    // The natural height is cut to the builder's maximum when that is above 0, and the minimum has
    // the last word: 300 with a maximum of 200 gives 200, but a maximum of 30 with a minimum of 40
    // gives 40.
    int h = FrameHeight + SmallCaptionHeight + list_->GetContentHeight();
    if (builder_ && builder_->Appearance().GetMaxTableHeight() > 0)
        h = std::min(h, builder_->Appearance().GetMaxTableHeight());
    PlaceAt({x(), y(), width(), std::max(h, MinHeight())});
}

void TvtQBDatasourceWindow::UpdateAppearance() {
    if (!builder_)
        return;
    ApplyTableColor();
    list_->viewport()->update();
    // The width goes back to the builder's default, dropping one dragged by hand, while the height
    // stays.
    resize(builder_->GetDefaultTableWidth(), height());
    update(CaptionBand());
}

TvtRect TvtQBDatasourceWindow::PlaceAt(const TvtRect& wanted) {
    // Every explicit placement after construction that may move the window comes through here, so
    // the grid, the canvas origin and the minimum size hold for drags and stored bounds alike.
    const int grid = SnapGrid(builder_ != nullptr, builder_ && builder_->GetSnapToGrid(),
                              builder_ ? builder_->GetGridSize() : 0);
    // The pane's canvas starts at the content origin: nothing goes above or
    // left of it.
    TvtWindowPlacement to = PlaceWindow({x(), y(), width(), height()},
                                        {wanted.Left, wanted.Top, wanted.Width, wanted.Height}, grid, true, 0, 0);
    // The minimums come after the snapping, so a size raised to its minimum need not lie on the
    // grid.
    to.Width = std::max(to.Width, MinWindowWidth);
    to.Height = std::max(to.Height, MinHeight());
    const QRect before = geometry();
    // On a shown window setGeometry runs moveEvent and resizeEvent before it returns. They call
    // OnMoved and set this flag, which therefore has to be cleared first.
    notified_ = false;
    setGeometry(to.X, to.Y, to.Width, to.Height);
    // Hidden windows get their move events late: the links follow now
    // (once: a shown window's move event has done it already).
    if (geometry() != before && !notified_ && OnMoved)
        OnMoved(this);
    // The bounds really used, which may differ from those wanted. Callers that store bounds need
    // these.
    return {to.X, to.Y, to.Width, to.Height};
}

TvtQBRect TvtQBDatasourceWindow::LinkRowRect(const TSQLQualifiedName* field) const {
    // The first row whose name the SQL context takes as the same wins, so the context decides on
    // quoting and case.
    int row = -1;
    if (field && Datasource()) {
        TvtBaseSQLContext* context = Datasource()->GetContext();
        for (int i = 0; i < list_->count() && row < 0; ++i)
            if (TvtMetadataField* f = list_->FieldAt(i); f && context->SameNames(&f->GetName(), field))
                row = i;
        // Only a name of a single part can be an alternative name. It is tried after the real
        // names, so a real name wins over another field's alternative one.
        if (row < 0 && field->GetCount() == 1) {
            const QString text = QString::fromStdString(field->GetUnquotedText());
            for (int i = 0; i < list_->count() && row < 0; ++i)
                if (TvtMetadataField* f = list_->FieldAt(i);
                    f && !f->AltName.empty() && QString::fromStdString(f->AltName).compare(text, Qt::CaseInsensitive) == 0)
                    row = i;
        }
    }
    // An unmatched field leaves an empty rectangle, and row >= 0 is passed along so that
    // FieldRowRect can tell this from a real row.
    const QRect item = row >= 0 ? list_->visualItemRect(list_->item(row)) : QRect();
    // Relative to the area inside the frame and below the caption. The same offsets are added back
    // further down, together with the window's position, which gives canvas coordinates.
    const QPoint listInClient(list_->x() - FrameWidth + list_->viewport()->x(),
                              list_->y() - FrameWidth - SmallCaptionHeight + list_->viewport()->y());
    TvtQBRect r = FieldRowRect(row >= 0, item.top(), item.bottom() + 1, list_->viewport()->height(),
                               {listInClient.x(), listInClient.y()}, width() - 2 * FrameWidth);
    r = r.Offset(x() + FrameWidth, y() + FrameWidth + SmallCaptionHeight);
    // Only the top and the bottom come from the row. The sides are the window's, so a link meets
    // the window's edge and not the list inside it.
    r.Left = x();
    r.Right = x() + width();
    return r;
}

void TvtQBDatasourceWindow::Release() {
    // Like a posted close: the datasource goes once the handler that asked
    // has returned; a window gone meanwhile does nothing.
    // The datasource may go meanwhile (a second Delete): its life token says.
    QPointer<TvtQBDatasourceWindow> self(this);
    // Without a datasource the token is empty and counts as expired, so the posted call does
    // nothing.
    std::weak_ptr<char> life = Datasource() ? Datasource()->LifeToken() : std::weak_ptr<char>();
    QTimer::singleShot(0, this, [self, life] {
        if (!self || life.expired() || !self->Datasource() || self->Datasource()->IsDestroying())
            return;
        // Both pointers are copied out first, because removing the datasource may destroy this
        // window, and self must not be used after Remove.
        TvtQueryBuilder* builder = self->builder_;
        TvtDatasource* datasource = self->Datasource();
        if (builder)
            builder->BeginUpdate();
        datasource->Remove();
        if (builder)
            builder->EndUpdate();
    });
}

void TvtQBDatasourceWindow::ToggleCollapse() {
    const TvtCollapseResult r = vtqbgeom::ToggleCollapse(height(), MinHeight(), restoreHeight_);
    // Stored before the window is resized, so the height to come back to is already in place when
    // OnMoved runs. With AutoSize set, the height is worked out from the rows instead of taken
    // from r.
    restoreHeight_ = r.RememberedHeight;
    if (r.AutoSize)
        AutoSizeHeight();
    else
        PlaceAt({x(), y(), width(), r.Height});
    update();
}

TvtQBDesignCanvas* TvtQBDatasourceWindow::Canvas() const { return qobject_cast<TvtQBDesignCanvas*>(parentWidget()); }

void TvtQBDatasourceWindow::ItemChanged(QListWidgetItem* item) {
    // Only a user's toggle goes on from here; marks set by FillFields and SetCheckedFields stop at
    // filling_.
    if (filling_ || !Datasource())
        return;
    const int row = list_->row(item);
    TvtMetadataField* field = (HasAllColumnsItem() && row == 0) ? nullptr : list_->FieldAt(row);
    if (builder_)
        builder_->SelectInStructureTree(Datasource());
    const bool checked = item->checkState() == Qt::Checked;
    TvtSelectList* selectList =
        Datasource()->GetUnionSubQuery() ? Datasource()->GetUnionSubQuery()->GetSelectList() : nullptr;
    // Groups the changes of one toggle in the select list. The pointer is fetched once, so that
    // the same list is closed below.
    if (selectList)
        selectList->BeginUpdate();
    bool done = false;
    // Kept instead of being shown at once, so that the update is closed and the marks are put
    // right before any message appears.
    std::exception_ptr refusal;
    try {
        done = vtqbfields::ToggleFieldOutput(Datasource(), field, checked, OutputEvents(builder_));
    } catch (...) {
        refusal = std::current_exception();
    }
    if (selectList)
        selectList->EndUpdate();
    // A refused change leaves the model as it was: show its marks again
    // rather than a field as output that is not, and say why.
    if (!done)
        if (TvtDatasource* d = Datasource())
            SetCheckedFields(d->GetCheckedFields());
    // Thrown again only to have a current exception for ShowCurrentException to report; it does
    // not leave this method.
    if (refusal) {
        try {
            std::rethrow_exception(refusal);
        } catch (...) {
            ShowCurrentException();
        }
    }
}

void TvtQBDatasourceWindow::FieldDoubleClicked(int row) {
    if (!Datasource())
        return;
    // As in ItemChanged, a null field stands for all columns. The row is added through the same
    // events as a toggle, so handlers can refuse it here too.
    TvtMetadataField* field = (HasAllColumnsItem() && row == 0) ? nullptr : list_->FieldAt(row);
    TvtSelectList* selectList =
        Datasource()->GetUnionSubQuery() ? Datasource()->GetUnionSubQuery()->GetSelectList() : nullptr;
    if (selectList)
        selectList->BeginUpdate();
    vtqbfields::AddFieldRow(Datasource(), field, OutputEvents(builder_));
    if (selectList)
        selectList->EndUpdate();
}

void TvtQBDatasourceWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The focus is usually in the list, since a press on the window passes it on, so the caption
    // counts as active for either of them.
    const bool active = hasFocus() || list_->hasFocus();
    // Frame.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Dark));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's size. For a window
    // 100 wide the adjusted width is 99 and the line falls on columns 0 to 99.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Caption band.
    const QRect band = CaptionBand();
    p.fillRect(band, palette().color(active ? QPalette::Highlight : QPalette::Mid));
    const TvtQBRect caption = CaptionRect(width());
    const bool derived = dynamic_cast<TvtDataSourceQuery*>(Datasource()) != nullptr;
    const bool icon = IconShown();
    if (icon)
        ImageOf(builder_->AddObjectFormOptions().GetImageListSmall(), ImageIndex()).paint(&p, CaptionIcon());
    const QRect text = ToQRect(CaptionTextRect(caption, derived, icon));
    p.setPen(palette().color(active ? QPalette::HighlightedText : QPalette::WindowText));
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    const QFontMetrics metrics(font);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               metrics.elidedText(caption_, Qt::ElideRight, std::max(text.width(), 0)));
    // Buttons: close (a cross), collapse or restore (a bar or a box), and the
    // derived query's open button.
    for (int i = 0; i < (derived ? 3 : 2); ++i) {
        const QRect b = CaptionButton(i).adjusted(0, 0, -1, -1);
        p.fillRect(b, palette().color(pressedButton_ == i ? QPalette::Dark : QPalette::Button));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawRect(b);
        const QRect g = b.adjusted(3, 3, -3, -3);
        if (i == 0) {
            p.drawLine(g.topLeft(), g.bottomRight());
            p.drawLine(g.topRight(), g.bottomLeft());
        } else if (i == 1) {
            if (IsCollapsed())
                p.drawRect(g);
            else
                p.drawLine(g.left(), g.bottom(), g.right(), g.bottom());
        } else {
            p.drawRect(g.adjusted(0, 0, 0, -2));
            p.drawLine(g.left(), g.top() + 1, g.right(), g.top() + 1);
        }
    }
}

void TvtQBDatasourceWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list gets what the frame and caption leave, never less than 0, since Qt takes a negative
    // size badly and the window may briefly be smaller than its frame.
    list_->setGeometry(FrameWidth, FrameWidth + SmallCaptionHeight, std::max(width() - FrameHeight, 0),
                       std::max(height() - FrameHeight - SmallCaptionHeight, 0));
    // Tells PlaceAt that the links have been moved already, so that it does not call OnMoved a
    // second time.
    notified_ = true;
    if (OnMoved)
        OnMoved(this);
}

void TvtQBDatasourceWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    notified_ = true;
    if (OnMoved)
        OnMoved(this);
}

void TvtQBDatasourceWindow::mousePressEvent(QMouseEvent* event) {
    raise();
    // Keys go to the list, so that the arrows work right after a click on the caption or the
    // frame.
    list_->setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const bool derived = dynamic_cast<TvtDataSourceQuery*>(Datasource()) != nullptr;
    const TvtCaptionHit hit = CaptionBand().contains(pos)
                                  ? CaptionHitTest(CaptionRect(width()), {pos.x(), pos.y()}, derived, IconShown())
                                  : htNowhere;
    // The numbers are those of CaptionButton, and -1 means no button. A press on a button or the
    // icon returns below without starting a drag.
    pressedButton_ = hit == htClose ? 0 : hit == htMinButton ? 1 : hit == htMaxButton ? 2 : -1;
    iconPressed_ = hit == htSysMenu;
    if (pressedButton_ >= 0 || iconPressed_) {
        update(CaptionBand());
        return;
    }
    // Kept in the parent's coordinates: the window moves under the mouse during a drag, so a point
    // in its own coordinates would shift along with it.
    dragOrigin_ = mapToParent(pos);
    dragStart_ = geometry();
    // The order matters: the corner lies in both the right and the bottom strip, so it must be
    // tested before either. With a kGrip of 4, a window 200 wide has its right strip at x from 196
    // to 199.
    if (hit == htCaption)
        dragMode_ = dmMove;
    else if (pos.x() < kGrip)
        dragMode_ = dmLeft;
    else if (pos.x() >= width() - kGrip && pos.y() >= height() - kGrip)
        dragMode_ = dmBottomRight;
    else if (pos.x() >= width() - kGrip)
        dragMode_ = dmRight;
    else if (pos.y() >= height() - kGrip)
        dragMode_ = dmBottom;
    else
        dragMode_ = dmNone;
}

void TvtQBDatasourceWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (dragMode_ == dmNone) {
        // The same strips as in mousePressEvent, so the cursor announces what a press there would
        // start.
        const bool right = pos.x() >= width() - kGrip, bottom = pos.y() >= height() - kGrip;
        setCursor(right && bottom         ? Qt::SizeFDiagCursor
                  : right || pos.x() < kGrip ? Qt::SizeHorCursor
                  : bottom                   ? Qt::SizeVerCursor
                                             : Qt::ArrowCursor);
        return;
    }
    // Measured from the press and applied to the geometry at the press, not to the current one.
    // Otherwise each snapped step would add its rounding to the next.
    const QPoint d = mapToParent(pos) - dragOrigin_;
    const QRect s = dragStart_;
    switch (dragMode_) {
        case dmMove: PlaceAt({s.x() + d.x(), s.y() + d.y(), s.width(), s.height()}); break;
        // The left edge moves and the width gives way by as much, so the right edge stays: x 50
        // and width 200 moved by 10 become 60 and 190, both ending at 250 before snapping.
        case dmLeft: PlaceAt({s.x() + d.x(), s.y(), s.width() - d.x(), s.height()}); break;
        case dmRight: PlaceAt({s.x(), s.y(), s.width() + d.x(), s.height()}); break;
        case dmBottom: PlaceAt({s.x(), s.y(), s.width(), s.height() + d.y()}); break;
        case dmBottomRight: PlaceAt({s.x(), s.y(), s.width() + d.x(), s.height() + d.y()}); break;
        case dmNone: break;
    }
}

void TvtQBDatasourceWindow::mouseReleaseEvent(QMouseEvent* event) {
    dragMode_ = dmNone;
    // The pressed state is copied and cleared before any action runs, so the repaint shows the
    // button up and nothing stays pressed on the early returns.
    const int pressed = pressedButton_;
    pressedButton_ = -1;
    update(CaptionBand());
    // The icon pops the window's menu up at the top left of the list.
    if (std::exchange(iconPressed_, false)) {
        if (CaptionIcon().contains(event->position().toPoint()))
            ShowMenu(mapToGlobal(QPoint(FrameWidth, FrameWidth + SmallCaptionHeight)));
        return;
    }
    // The button acts only when the mouse is let go over it, so a press can be called off by
    // moving away.
    if (pressed < 0 || !CaptionButton(pressed).contains(event->position().toPoint()))
        return;
    if (pressed == 0)
        Release();
    else if (pressed == 1)
        ToggleCollapse();
    else if (auto* q = dynamic_cast<TvtDataSourceQuery*>(Datasource()); q && builder_)
        builder_->SetActiveSubQuery(q->GetSubQuery());
}

void TvtQBDatasourceWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // The event is not passed to the base, which would treat it as another press, so no drag
    // starts while the dialog comes up.
    if (CaptionBand().contains(event->position().toPoint()) && Datasource())
        Datasource()->ShowPropertiesDialog(0);
}

void TvtQBDatasourceWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Only the caption has the menu; the frame swallows the click so that
    // the pane's menu does not open under the window.
    event->accept();
    if (CaptionBand().contains(event->pos()))
        ShowMenu(event->globalPos());
}

void TvtQBDatasourceWindow::ShowMenu(const QPoint& globalPos) {
    TvtDatasource* datasource = Datasource();
    // Removal is posted by Release, so a menu can still be asked for while the datasource is on
    // its way out; it is not opened then.
    if (!datasource || datasource->IsDestroying() || !builder_)
        return;
    try {
        // The menu is shown only when the datasource says that there is one. Exceptions are
        // reported here, because Qt does not support them passing through its event handlers.
        if (datasource->GetPopupMenu(datasource->GetMainControl()))
            builder_->PopupMenuAt(globalPos.x(), globalPos.y());
    } catch (...) {
        ShowCurrentException();
    }
}

void TvtQBDatasourceWindow::keyPressEvent(QKeyEvent* event) {
    // The window's own Delete, for when it has the focus instead of the list. Shift+Delete is left
    // to the base.
    if (event->key() == Qt::Key_Delete && !(event->modifiers() & Qt::ShiftModifier)) {
        Release();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- TvtQBDatasourceWindowControl ----

TvtQBDatasourceWindowControl::~TvtQBDatasourceWindowControl() { delete window_.data(); }

// The forwarding methods here test window_ first, so the model can go on calling the control when
// there is no window.
void TvtQBDatasourceWindowControl::UpdateControl(TvtQueryBuilderControlOwner*) {
    if (window_)
        window_->UpdateAppearance();
}

void TvtQBDatasourceWindowControl::SetVisible(bool visible) {
    if (window_)
        window_->setVisible(visible);
}

void TvtQBDatasourceWindowControl::FillFields(TvtBaseSQLContext*, TvtMetadataFieldsList* fields) {
    if (window_)
        window_->FillFields(fields);
}

void TvtQBDatasourceWindowControl::SetCheckedFields(const std::vector<TvtMetadataField*>& fields) {
    if (window_)
        window_->SetCheckedFields(fields);
}

void TvtQBDatasourceWindowControl::SetCaption(const std::string& text) {
    if (window_)
        window_->SetCaption(text);
}

void TvtQBDatasourceWindowControl::AutoSizeHeight() {
    if (window_)
        window_->AutoSizeHeight();
}

TvtRect TvtQBDatasourceWindowControl::GetBounds() const {
    if (!window_)
        return {};
    const QRect g = window_->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}

TvtRect TvtQBDatasourceWindowControl::SetBounds(const TvtRect& bounds) {
    // Returns where the window really went after snapping and limits, or the bounds asked for when
    // there is no window to place.
    return window_ ? window_->PlaceAt(bounds) : bounds;
}

void TvtQBDatasourceWindowControl::StoreBounds(TvtDatasource* datasource) {
    // Reading the bounds copies the window's into the datasource.
    if (datasource)
        (void)datasource->GetLeft();
}

void TvtQBDatasourceWindowControl::LoadFromDatasource(TvtDatasource* datasource) {
    if (!window_ || !datasource)
        return;
    // The rows must be in before AutoSizeHeight, which counts them, and before the check marks set
    // at the end.
    window_->FillFields(datasource->GetFieldsList());
    datasource->RefreshCaption();
    window_->ApplyTableColor();
    // Clears any minimum set on the widget, leaving PlaceAt's own limits as the ones that count.
    window_->setMinimumSize(0, 0);
    // The default width comes first, because the branches below that auto-size the height keep the
    // width set here.
    window_->resize(window_->Builder() ? window_->Builder()->GetDefaultTableWidth() : 160, window_->height());
    // Stored bounds place the window (sized to its list unless both the
    // width and the height were stored); none: the part finds a free place.
    const TvtRect stored = window_->StoredBounds();
    // Four zeros mean that nothing is stored; a single value is enough to count, so a left of 0
    // with a top of 40 is a stored place.
    if (stored.Left || stored.Top || stored.Width || stored.Height) {
        if (stored.Width && stored.Height) {
            window_->PlaceAt(stored);
        } else {
            window_->AutoSizeHeight();
            // Only the position is taken from the stored bounds: with 40, 60, 0 and 200 the window
            // goes to 40, 60 at its default width, and the 200 is not used because the width is
            // missing.
            window_->PlaceAt({stored.Left, stored.Top, window_->width(), window_->height()});
        }
    } else {
        // Sized before a place is sought, so the window already has its full height by then.
        // Without a union part the place stays at 0, 0.
        window_->AutoSizeHeight();
        int x = 0, y = 0;
        if (TvtUnionSubQuery* part = datasource->GetUnionSubQuery())
            part->FindPlaceForDatasource(datasource, x, y);
        window_->PlaceAt({x, y, window_->width(), window_->height()});
    }
    datasource->UpdateCheckedFields();
}
