#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBFieldsLogic.h"
#include "querybuilder/designer/vtQueryBuilder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace {

using namespace vtqbgeom;

QRect ToQRect(const TvtQBRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// How near the frame a press sizes the window.
constexpr int kGrip = FrameWidth + 2;

vtqbfields::TvtFieldOutputEvents OutputEvents(TvtQueryBuilder* builder) {
    vtqbfields::TvtFieldOutputEvents events;
    if (!builder)
        return events;
    events.Adding = [builder](TvtDatasource* d, TvtMetadataField* f) { return builder->DoDatasourceFieldAdding(d, f); };
    events.Added = [builder](TvtDatasource* d, TvtMetadataField* f, TvtSelectItem* item) {
        builder->DoDatasourceFieldAdded(d, f, item);
    };
    events.Removing = [builder](TvtDatasource* d, TvtMetadataField* f) {
        return builder->DoDatasourceFieldRemoving(d, f);
    };
    events.Removed = [builder](TvtDatasource* d, TvtMetadataField* f) { builder->DoDatasourceFieldRemoved(d, f); };
    return events;
}

}  // namespace

// ---- TvtQBFieldsList ----

TvtQBFieldsList::TvtQBFieldsList(TvtQBDatasourceWindow* window) : TvtCheckListBox(window), window_(window) {
    setObjectName("FieldsList");
    setFrameShape(QFrame::Box);
    setLineWidth(ListBorderWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

TvtMetadataField* TvtQBFieldsList::FieldAt(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? static_cast<TvtMetadataField*>(it->data(Qt::UserRole).value<void*>()) : nullptr;
}

void TvtQBFieldsList::DrawListItem(QPainter& painter, int index, const QRect& rect, bool selected) {
    TvtMetadataField* field = FieldAt(index);
    TvtQueryBuilder* builder = window_->Builder();
    const bool alt = builder && builder->GetUseAltNames();
    QString name = QString::fromStdString(vtqbfields::FieldNameText(field, alt));
    QString type = QString::fromStdString(vtqbfields::FieldTypeText(
        field, builder ? builder->GetSyntaxProvider() : nullptr, vtqbfields::ftcCapitalize));
    QFont font = painter.font();
    font.setBold(field && field->PrimaryKey);
    painter.setFont(font);
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QFontMetrics metrics(font);
    int x = rect.left() + 2;
    const int nameWidth = metrics.horizontalAdvance(name) + 2;
    const QRect nameRect(x, rect.top(), std::min(nameWidth, rect.right() - x), rect.height());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(name, Qt::ElideRight, nameRect.width()));
    x += nameWidth + 6;
    if (!type.isEmpty() && x < rect.right()) {
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        painter.drawText(QRect(x, rect.top(), rect.right() - x, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, type);
    }
}

void TvtQBFieldsList::keyPressEvent(QKeyEvent* event) {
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
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0)
        window_->FieldDoubleClicked(row);
}

void TvtQBFieldsList::mousePressEvent(QMouseEvent* event) {
    window_->raise();
    TvtCheckListBox::mousePressEvent(event);
    // A left press on a row's check box toggles it (the box is drawn by the
    // list, not by the style).
    const QPoint pos = event->position().toPoint();
    QListWidgetItem* it = itemAt(pos);
    checkPressed_ = it && event->button() == Qt::LeftButton && pos.x() <= GetCheckBoxSize().width() + 4;
    if (checkPressed_)
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    if (TvtQueryBuilder* b = window_->Builder())
        b->SelectInStructureTree(window_->Datasource());
}

void TvtQBFieldsList::mouseReleaseEvent(QMouseEvent* event) {
    if (checkPressed_) {
        checkPressed_ = false;
        return;
    }
    TvtCheckListBox::mouseReleaseEvent(event);
}

void TvtQBFieldsList::scrollContentsBy(int dx, int dy) {
    TvtCheckListBox::scrollContentsBy(dx, dy);
    if (window_->OnMoved)
        window_->OnMoved(window_);
}

// ---- TvtQBDatasourceWindow ----

TvtQBDatasourceWindow::TvtQBDatasourceWindow(TvtDatasource* datasource, TvtQueryBuilder* builder, QWidget* pane)
    : QWidget(pane), datasource_(datasource), builder_(builder), list_(new TvtQBFieldsList(this)) {
    setObjectName("DatasourceWindow");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    list_->setGeometry(FrameWidth, FrameWidth + SmallCaptionHeight, 10, 10);
    connect(list_, &QListWidget::itemChanged, this, &TvtQBDatasourceWindow::ItemChanged);
    resize(builder ? builder->GetDefaultTableWidth() : 160, MinHeight());
}

bool TvtQBDatasourceWindow::HasAllColumnsItem() const {
    TvtBaseSyntaxProvider* p = builder_ ? builder_->GetSyntaxProvider() : nullptr;
    return !p || p->SupportsAllColumnsItem();
}

int TvtQBDatasourceWindow::MinHeight() const { return MinWindowHeight(list_->ItemHeight()); }

bool TvtQBDatasourceWindow::IsCollapsed() const { return vtqbgeom::IsCollapsed(height(), MinHeight()); }

QRect TvtQBDatasourceWindow::CaptionBand() const { return ToQRect(CaptionRect(width())); }

QRect TvtQBDatasourceWindow::CaptionButton(int index) const {
    return ToQRect(CaptionButtonRect(CaptionRect(width()), index));
}

void TvtQBDatasourceWindow::FillFields(TvtMetadataFieldsList* fields) {
    filling_ = true;
    list_->clear();
    if (HasAllColumnsItem())
        list_->AddItem(QString(), QVariant::fromValue<void*>(nullptr));
    const bool alt = builder_ && builder_->GetUseAltNames();
    for (int i = 0; fields && i < fields->GetCount(); ++i) {
        TvtMetadataField* f = fields->GetField(i);
        list_->AddItem(QString::fromStdString(vtqbfields::FieldNameText(f, alt)), QVariant::fromValue<void*>(f));
    }
    filling_ = false;
}

void TvtQBDatasourceWindow::SetCheckedFields(const std::vector<TvtMetadataField*>& fields) {
    filling_ = true;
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
    update(CaptionBand());
}

void TvtQBDatasourceWindow::AutoSizeHeight() {
    int h = FrameHeight + SmallCaptionHeight + list_->GetContentHeight();
    if (builder_ && builder_->GetMaxTableHeight() > 0)
        h = std::min(h, builder_->GetMaxTableHeight());
    PlaceAt({x(), y(), width(), std::max(h, MinHeight())});
}

void TvtQBDatasourceWindow::UpdateAppearance() {
    if (!builder_)
        return;
    resize(builder_->GetDefaultTableWidth(), height());
    update(CaptionBand());
}

TvtRect TvtQBDatasourceWindow::PlaceAt(const TvtRect& wanted) {
    const int grid = SnapGrid(builder_ != nullptr, builder_ && builder_->GetSnapToGrid(),
                              builder_ ? builder_->GetGridSize() : 0);
    // The pane's canvas starts at the content origin: nothing goes above or
    // left of it.
    TvtWindowPlacement to = PlaceWindow({x(), y(), width(), height()},
                                        {wanted.Left, wanted.Top, wanted.Width, wanted.Height}, grid, true, 0, 0);
    to.Width = std::max(to.Width, MinWindowWidth);
    to.Height = std::max(to.Height, MinHeight());
    const QRect before = geometry();
    setGeometry(to.X, to.Y, to.Width, to.Height);
    // Hidden windows get their move events late: the links follow now.
    if (geometry() != before && OnMoved)
        OnMoved(this);
    return {to.X, to.Y, to.Width, to.Height};
}

TvtQBRect TvtQBDatasourceWindow::LinkRowRect(const TSQLQualifiedName* field) const {
    int row = -1;
    if (field && datasource_) {
        TvtBaseSQLContext* context = datasource_->GetContext();
        for (int i = 0; i < list_->count() && row < 0; ++i)
            if (TvtMetadataField* f = list_->FieldAt(i); f && context->SameNames(&f->GetName(), field))
                row = i;
        if (row < 0 && field->GetCount() == 1) {
            const QString text = QString::fromStdString(field->GetUnquotedText());
            for (int i = 0; i < list_->count() && row < 0; ++i)
                if (TvtMetadataField* f = list_->FieldAt(i);
                    f && !f->AltName.empty() && QString::fromStdString(f->AltName).compare(text, Qt::CaseInsensitive) == 0)
                    row = i;
        }
    }
    const QRect item = row >= 0 ? list_->visualItemRect(list_->item(row)) : QRect();
    const QPoint listInClient(list_->x() - FrameWidth + list_->viewport()->x(),
                              list_->y() - FrameWidth - SmallCaptionHeight + list_->viewport()->y());
    TvtQBRect r = FieldRowRect(row >= 0, item.top(), item.bottom() + 1, list_->viewport()->height(),
                               {listInClient.x(), listInClient.y()}, width() - 2 * FrameWidth);
    r = r.Offset(x() + FrameWidth, y() + FrameWidth + SmallCaptionHeight);
    r.Left = x();
    r.Right = x() + width();
    return r;
}

void TvtQBDatasourceWindow::Release() {
    // Like a posted close: the datasource goes once the handler that asked
    // has returned; a window gone meanwhile does nothing.
    // The datasource may go meanwhile (a second Delete): its life token says.
    QPointer<TvtQBDatasourceWindow> self(this);
    std::weak_ptr<char> life = datasource_ ? datasource_->LifeToken() : std::weak_ptr<char>();
    QTimer::singleShot(0, this, [self, life] {
        if (!self || life.expired() || !self->datasource_ || self->datasource_->IsDestroying())
            return;
        TvtQueryBuilder* builder = self->builder_;
        TvtDatasource* datasource = self->datasource_;
        if (builder)
            builder->BeginUpdate();
        datasource->Remove();
        if (builder)
            builder->EndUpdate();
    });
}

void TvtQBDatasourceWindow::ToggleCollapse() {
    const TvtCollapseResult r = vtqbgeom::ToggleCollapse(height(), MinHeight(), restoreHeight_);
    restoreHeight_ = r.RememberedHeight;
    if (r.AutoSize)
        AutoSizeHeight();
    else
        PlaceAt({x(), y(), width(), r.Height});
    update();
}

void TvtQBDatasourceWindow::ItemChanged(QListWidgetItem* item) {
    if (filling_ || !datasource_)
        return;
    const int row = list_->row(item);
    TvtMetadataField* field = (HasAllColumnsItem() && row == 0) ? nullptr : list_->FieldAt(row);
    if (builder_)
        builder_->SelectInStructureTree(datasource_);
    const bool checked = item->checkState() == Qt::Checked;
    TvtSelectList* selectList =
        datasource_->GetUnionSubQuery() ? datasource_->GetUnionSubQuery()->GetSelectList() : nullptr;
    if (selectList)
        selectList->BeginUpdate();
    const bool done = vtqbfields::ToggleFieldOutput(datasource_, field, checked, OutputEvents(builder_));
    if (selectList)
        selectList->EndUpdate();
    // A refused change leaves the model as it was: show its marks again
    // rather than a field as output that is not.
    if (!done)
        SetCheckedFields(datasource_->GetCheckedFields());
}

void TvtQBDatasourceWindow::FieldDoubleClicked(int row) {
    if (!datasource_)
        return;
    TvtMetadataField* field = (HasAllColumnsItem() && row == 0) ? nullptr : list_->FieldAt(row);
    TvtSelectList* selectList =
        datasource_->GetUnionSubQuery() ? datasource_->GetUnionSubQuery()->GetSelectList() : nullptr;
    if (selectList)
        selectList->BeginUpdate();
    vtqbfields::AddFieldRow(datasource_, field, OutputEvents(builder_));
    if (selectList)
        selectList->EndUpdate();
}

void TvtQBDatasourceWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool active = hasFocus() || list_->hasFocus();
    // Frame.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // Caption band.
    const QRect band = CaptionBand();
    p.fillRect(band, palette().color(active ? QPalette::Highlight : QPalette::Mid));
    const TvtQBRect caption = CaptionRect(width());
    const bool derived = dynamic_cast<TvtDataSourceQuery*>(datasource_) != nullptr;
    const QRect text = ToQRect(CaptionTextRect(caption, derived, false));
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
    list_->setGeometry(FrameWidth, FrameWidth + SmallCaptionHeight, std::max(width() - FrameHeight, 0),
                       std::max(height() - FrameHeight - SmallCaptionHeight, 0));
    if (OnMoved)
        OnMoved(this);
}

void TvtQBDatasourceWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (OnMoved)
        OnMoved(this);
}

void TvtQBDatasourceWindow::mousePressEvent(QMouseEvent* event) {
    raise();
    list_->setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const bool derived = dynamic_cast<TvtDataSourceQuery*>(datasource_) != nullptr;
    const TvtCaptionHit hit = CaptionBand().contains(pos)
                                  ? CaptionHitTest(CaptionRect(width()), {pos.x(), pos.y()}, derived, false)
                                  : htNowhere;
    pressedButton_ = hit == htClose ? 0 : hit == htMinButton ? 1 : hit == htMaxButton ? 2 : -1;
    if (pressedButton_ >= 0) {
        update(CaptionBand());
        return;
    }
    dragOrigin_ = mapToParent(pos);
    dragStart_ = geometry();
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
        const bool right = pos.x() >= width() - kGrip, bottom = pos.y() >= height() - kGrip;
        setCursor(right && bottom         ? Qt::SizeFDiagCursor
                  : right || pos.x() < kGrip ? Qt::SizeHorCursor
                  : bottom                   ? Qt::SizeVerCursor
                                             : Qt::ArrowCursor);
        return;
    }
    const QPoint d = mapToParent(pos) - dragOrigin_;
    const QRect s = dragStart_;
    switch (dragMode_) {
        case dmMove: PlaceAt({s.x() + d.x(), s.y() + d.y(), s.width(), s.height()}); break;
        case dmLeft: PlaceAt({s.x() + d.x(), s.y(), s.width() - d.x(), s.height()}); break;
        case dmRight: PlaceAt({s.x(), s.y(), s.width() + d.x(), s.height()}); break;
        case dmBottom: PlaceAt({s.x(), s.y(), s.width(), s.height() + d.y()}); break;
        case dmBottomRight: PlaceAt({s.x(), s.y(), s.width() + d.x(), s.height() + d.y()}); break;
        case dmNone: break;
    }
}

void TvtQBDatasourceWindow::mouseReleaseEvent(QMouseEvent* event) {
    dragMode_ = dmNone;
    const int pressed = pressedButton_;
    pressedButton_ = -1;
    update(CaptionBand());
    if (pressed < 0 || !CaptionButton(pressed).contains(event->position().toPoint()))
        return;
    if (pressed == 0)
        Release();
    else if (pressed == 1)
        ToggleCollapse();
    else if (auto* q = dynamic_cast<TvtDataSourceQuery*>(datasource_); q && builder_)
        builder_->SetActiveSubQuery(q->GetSubQuery());
}

void TvtQBDatasourceWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (CaptionBand().contains(event->position().toPoint()) && datasource_)
        datasource_->ShowPropertiesDialog(0);
}

void TvtQBDatasourceWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && !(event->modifiers() & Qt::ShiftModifier)) {
        Release();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- TvtQBDatasourceWindowControl ----

TvtQBDatasourceWindowControl::~TvtQBDatasourceWindowControl() { delete window_.data(); }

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
    window_->FillFields(datasource->GetFieldsList());
    datasource->RefreshCaption();
    window_->setMinimumSize(0, 0);
    window_->resize(window_->Builder() ? window_->Builder()->GetDefaultTableWidth() : 160, window_->height());
    // Stored bounds place the window (sized to its list unless both the
    // width and the height were stored); none: the part finds a free place.
    const TvtRect stored = window_->StoredBounds();
    if (stored.Left || stored.Top || stored.Width || stored.Height) {
        if (stored.Width && stored.Height) {
            window_->PlaceAt(stored);
        } else {
            window_->AutoSizeHeight();
            window_->PlaceAt({stored.Left, stored.Top, window_->width(), window_->height()});
        }
    } else {
        window_->AutoSizeHeight();
        int x = 0, y = 0;
        if (TvtUnionSubQuery* part = datasource->GetUnionSubQuery())
            part->FindPlaceForDatasource(datasource, x, y);
        window_->PlaceAt({x, y, window_->width(), window_->height()});
    }
    datasource->UpdateCheckedFields();
}
