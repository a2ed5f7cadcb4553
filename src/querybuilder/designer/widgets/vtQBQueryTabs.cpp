/*
 * Shows sub-queries as tabs, and the parts of a union as buttons, brackets and operators on a
 * small bar over the active part's page. The model gets its controls from CreateTabSheet and
 * CreateUnionNavControl as handles, which reach their widgets through a QPointer. Changes that
 * affect the bar call RequestRealign, which folds a burst of them into one Realign from the event
 * loop; Realign walks the union tree, lays out the bar and picks the page. User actions run the
 * other way, from the widgets' event handlers into the model.
 */
#include "querybuilder/designer/widgets/vtQBQueryTabs.h"

#include "ui/UiServices.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBColors.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBDragController.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>
#include <vector>

using vtqbunion::TvtNavItem;
using vtqbunion::TvtNavItemKind;

namespace {

// The bar's captions: bold, at most 17 pixels (Arial's 13 points at 96
// dots per inch), and no taller than the bar leaves them: the family's
// line is measured as the machine resolves it, since a stand-in for Arial
// (Nimbus Sans, say) may need more height than Arial at the same size.
QFont FittedNavFont(QFont font) {
    font.setBold(true);
    // Tries sizes from the largest down and stops at the first whose line fits. If the limit is 18
    // and the line is 19 pixels high at size 16 but 18 at size 15, the result is 15. When none
    // fits, the font is left at 8.
    for (int size = 17; size >= 8; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= vtqbunion::NavBarHeight - 2)
            break;
    }
    return font;
}

// Runs a user's action from an event handler: a failure is shown, never
// passed out of the event loop.
template <class F>
void Guarded(F&& action) {
    try {
        action();
    } catch (...) {
        ShowCurrentException();
    }
}

// The theme's text colour, and its link colour for hot tracking, on a tab
// colour.
QColor TextOn(const QColor& back, const QPalette& pal) { return ReadableOn(back, pal.color(QPalette::ButtonText)); }

QColor HotTextOn(const QColor& back, const QPalette& pal) {
    return ReadableOn(back, pal.color(QPalette::Link), QColor(0, 0, 170), QColor(140, 180, 255));
}

// ---- the model's handles

// The common part: the widget is deleted with the handle (when Qt has not
// deleted it first with its parent).
class TvtQBNavWidgetHandle : public virtual IvtControl {
public:
    explicit TvtQBNavWidgetHandle(QWidget* widget) : widget_(widget) {}
    ~TvtQBNavWidgetHandle() override { delete widget_.data(); }
    QWidget* Widget() const { return widget_.data(); }
    void UpdateControl(TvtQueryBuilderControlOwner*) override { Realign(); }
    void SetVisible(bool visible) override {
        // Equal flags mean a change is due: hidden and asked to show, or not hidden and asked to
        // hide. isHidden is tested and not isVisible, because the latter is also false while the
        // bar or its tab is out of sight.
        if (!widget_ || widget_->isHidden() != visible)
            return;
        widget_->setVisible(visible);
        Realign();
    }

protected:
    void Realign() const {
        // Of gives null for a widget that is gone, so a handle that outlived its widget does
        // nothing here.
        if (auto* control = TvtQBNavControl::Of(widget_.data()))
            if (TvtQBQueryTabSheet* sheet = control->Sheet())
                sheet->RequestRealign();
    }
    QPointer<QWidget> widget_;
};

class TvtQBUnionButtonHandle : public TvtQBNavWidgetHandle, public IvtUnionButtonControl {
public:
    explicit TvtQBUnionButtonHandle(TvtQBUnionButton* button) : TvtQBNavWidgetHandle(button) {}
    void SetDown(bool down) override {
        auto* button = static_cast<TvtQBUnionButton*>(widget_.data());
        if (!button)
            return;
        // The buttons share an exclusive group, so checking one raises the one that was down.
        // Passing false to the checked button leaves it down, since Qt does not let such a group
        // lose its checked button that way; it comes up when another is checked.
        button->setChecked(down);
        // The part's page shows with its button down.
        if (down && button->Sheet())
            button->Sheet()->ShowPart(button->Part());
    }
};

class TvtQBUnionOperatorHandle : public TvtQBNavWidgetHandle, public IvtUnionOperatorControl {
public:
    explicit TvtQBUnionOperatorHandle(TvtQBUnionOperator* op) : TvtQBNavWidgetHandle(op) {}
    void SetOperatorText(const std::string& text) override {
        if (auto* op = static_cast<TvtQBUnionOperator*>(widget_.data()))
            op->SetOperatorText(text);
    }
    void SetAll(bool all) override {
        if (auto* op = static_cast<TvtQBUnionOperator*>(widget_.data()))
            op->SetAll(all);
    }
};

// Stands for a sub-query's tab in the model and owns the sheet. The sheet can be out of the tab
// widget while the handle lives, so the methods look up its index each time and take -1 as "no tab
// now".
class TvtQBTabSheetHandle : public IvtSubQueryControl {
public:
    explicit TvtQBTabSheetHandle(TvtQBQueryTabSheet* sheet) : sheet_(sheet) {}
    ~TvtQBTabSheetHandle() override { delete sheet_.data(); }
    TvtQBQueryTabSheet* Sheet() const { return sheet_.data(); }

    void UpdateControl(TvtQueryBuilderControlOwner*) override {
        if (!sheet_)
            return;
        // SubQuery() is null once the sub-query is going. Then the caption is left alone, and the
        // queued realign hides the bar.
        if (TvtSubQuery* sub = sheet_->SubQuery())
            Guarded([&] { SetCaption(sub->GetCaption()); });
        sheet_->RequestRealign();
    }
    // A tab shows while its sub-query has controls; the model hides it
    // just before it lets the controls go.
    void SetVisible(bool visible) override {
        TvtQBQueryTabs* tabs = sheet_ ? sheet_->Tabs() : nullptr;
        if (!tabs)
            return;
        const int index = tabs->indexOf(sheet_);
        if (visible && index < 0) {
            // The caption is kept in the handle because a sheet outside the tab widget has no tab
            // text to keep it in.
            tabs->addTab(sheet_, caption_);
        } else if (!visible && index >= 0) {
            // The sub-query is going: the builder falls back by itself, so
            // the page control does not announce another tab meanwhile.
            const QSignalBlocker blocker(tabs);
            // removeTab takes the page out without deleting it, so the same sheet can be added
            // again by a later SetVisible(true).
            tabs->removeTab(index);
        }
    }
    void SetCaption(const std::string& text) override {
        // Stored before the test for a tab, so a caption set while the tab is out appears when it
        // comes back.
        caption_ = QString::fromStdString(text);
        if (!sheet_ || !sheet_->Tabs())
            return;
        const int index = sheet_->Tabs()->indexOf(sheet_);
        if (index >= 0)
            sheet_->Tabs()->setTabText(index, caption_);
        // The sub-query changed: its union may look different now.
        sheet_->RequestRealign();
    }
    void Activate() override {
        // A sheet that is not among the tabs is left alone: Activate does not bring a hidden tab
        // back.
        if (sheet_ && sheet_->Tabs() && sheet_->Tabs()->indexOf(sheet_) >= 0)
            sheet_->Tabs()->setCurrentWidget(sheet_);
    }

private:
    QPointer<TvtQBQueryTabSheet> sheet_;
    QString caption_;
};

QWidget* WidgetOf(IvtControl* control) {
    // Null for a null control and for handles that stand for no bar widget, such as the tab
    // sheet's. Callers rely on this to skip them.
    if (auto* handle = dynamic_cast<TvtQBNavWidgetHandle*>(control))
        return handle->Widget();
    return nullptr;
}

}  // namespace

// ---- TvtQBQueryTabBar

TvtQBQueryTabBar::TvtQBQueryTabBar(QWidget* parent) : QTabBar(parent), color_(palette().color(QPalette::Button)) {
    setObjectName("QueryTabBar");
    // Without tracking, Qt sends moves only while a button is pressed, and the hot tab would not
    // follow the pointer.
    setMouseTracking(true);
}

void TvtQBQueryTabBar::SetLook(TvtTabStyle style, bool hotTrack, const QColor& color) {
    if (style == style_ && hotTrack == hotTrack_ && color == color_)
        return;
    style_ = style;
    hotTrack_ = hotTrack;
    color_ = color;
    update();
}

void TvtQBQueryTabBar::SetHot(int index) {
    if (index == hot_)
        return;
    // The index is kept even with hot tracking off; only the repaint depends on it. Turning
    // tracking on through SetLook repaints, and the tab already under the pointer is then known.
    hot_ = index;
    if (hotTrack_)
        update();
}

void TvtQBQueryTabBar::mouseMoveEvent(QMouseEvent* event) {
    SetHot(tabAt(event->position().toPoint()));
    QTabBar::mouseMoveEvent(event);
}

void TvtQBQueryTabBar::leaveEvent(QEvent* event) {
    SetHot(-1);
    QTabBar::leaveEvent(event);
}

void TvtQBQueryTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    if (style_ == tsTabs) {
        // The line the tabs stand on; the current tab covers its part.
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool current = i == currentIndex();
        switch (style_) {
            case tsTabs: {
                // The current tab stands 2 pixels higher and opens into its page.
                const QRect t = current ? r : r.adjusted(0, 2, 0, 0);
                // The current tab is filled down to its last row, the others stop one row above
                // it. The sides and top below are drawn short of the corners, and the two single
                // points one pixel in from each edge make the corners look rounded.
                p.fillRect(t.adjusted(1, 1, -1, current ? 0 : -1), current ? color_ : color_.darker(110));
                p.setPen(pal.color(QPalette::Dark));
                p.drawLine(t.left(), t.bottom(), t.left(), t.top() + 2);
                p.drawLine(t.left() + 2, t.top(), t.right() - 2, t.top());
                p.drawLine(t.right(), t.top() + 2, t.right(), t.bottom());
                p.drawPoint(t.left() + 1, t.top() + 1);
                p.drawPoint(t.right() - 1, t.top() + 1);
                if (current) {
                    // Paints over the base line drawn before the loop, between the tab's side
                    // lines, so the tab and its page look like one surface. This must come after
                    // that line.
                    p.setPen(color_);
                    p.drawLine(t.left() + 1, t.bottom(), t.right() - 1, t.bottom());
                }
                break;
            }
            case tsButtons: {
                QStyleOptionButton button;
                button.initFrom(this);
                button.rect = r.adjusted(1, 1, -1, -1);
                button.state = QStyle::State_Enabled | (current ? QStyle::State_Sunken : QStyle::State_Raised);
                button.palette.setColor(QPalette::Button, color_);
                style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &p, this);
                break;
            }
            case tsFlatButtons: {
                p.fillRect(r, color_);
                if (current) {
                    // Dark lines at the top and left with light ones at the right and bottom make
                    // the current button look pressed in.
                    p.setPen(pal.color(QPalette::Dark));
                    p.drawLine(r.left() + 1, r.top() + 1, r.right() - 2, r.top() + 1);
                    p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
                    p.setPen(pal.color(QPalette::Light));
                    p.drawLine(r.right() - 2, r.top() + 2, r.right() - 2, r.bottom() - 1);
                    p.drawLine(r.left() + 2, r.bottom() - 1, r.right() - 2, r.bottom() - 1);
                }
                // Flat buttons stand apart by a groove.
                p.setPen(pal.color(QPalette::Mid));
                p.drawLine(r.right(), r.top() + 3, r.right(), r.bottom() - 3);
                break;
            }
        }
        p.setPen(i == HotIndex() ? HotTextOn(color_, pal) : TextOn(color_, pal));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
    }
}

// ---- TvtQBQueryTabs

TvtQBQueryTabs::TvtQBQueryTabs(QWidget* parent) : TvtPageControlBase(parent) {
    setTabBar(new TvtQBQueryTabBar(this));
    setObjectName("pcQueryTabs");
    // Carries a tab change to the builder. If the builder already has this sub-query active, as
    // after ShowActive, nothing is sent back, which ends the round trip. While the builder is
    // being destroyed the change is ignored.
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        TvtQBQueryTabSheet* sheet = SheetAt(index);
        TvtSubQuery* sub = sheet ? sheet->SubQuery() : nullptr;
        if (!sub || !builder_ || builder_->IsDestroying())
            return;
        if (builder_->GetActiveSubQuery() != sub)
            Guarded([&] { builder_->SetActiveSubQuery(sub); });
        sheet->RequestRealign();
    });
}

TvtQBQueryTabSheet* TvtQBQueryTabs::SheetOf(const TvtSubQuery* subQuery) {
    // Control 0 of a sub-query is its tab sheet. The cast gives null when the model has no control
    // yet or one of another kind, and callers take that as "no tab".
    auto* handle = subQuery ? dynamic_cast<TvtQBTabSheetHandle*>(subQuery->GetControl(0)) : nullptr;
    return handle ? handle->Sheet() : nullptr;
}

TvtQBQueryTabSheet* TvtQBQueryTabs::SheetAt(int index) const { return qobject_cast<TvtQBQueryTabSheet*>(widget(index)); }

TvtQBQueryTabSheet* TvtQBQueryTabs::CurrentSheet() const { return SheetAt(currentIndex()); }

QStackedWidget* TvtQBQueryTabs::PartStack(const TvtUnionSubQuery* part) {
    TvtQBQueryTabSheet* sheet = part ? SheetOf(part->GetSubQuery()) : nullptr;
    return sheet ? sheet->Stack() : nullptr;
}

bool TvtQBQueryTabs::PlacePartPage(TvtUnionSubQuery* part, QWidget* page) {
    TvtQBQueryTabSheet* sheet = part ? SheetOf(part->GetSubQuery()) : nullptr;
    // On false the page has not been touched and still belongs to the caller; on true the sheet's
    // stack has become its parent.
    if (!sheet || !page)
        return false;
    sheet->AddPartPage(part, page);
    return true;
}

void TvtQBQueryTabs::ShowActive() {
    TvtSubQuery* sub = builder_ ? builder_->GetActiveSubQuery() : nullptr;
    TvtQBQueryTabSheet* sheet = SheetOf(sub);
    if (!sheet)
        return;
    if (indexOf(sheet) >= 0)
        setCurrentWidget(sheet);
    // Realigned at once and not queued, so the bar and page are right when this returns, unless a
    // drop holds the layout lock.
    sheet->Realign();
}

void TvtQBQueryTabs::ApplyAppearance() {
    // Without a builder the colours stay as they are, but the sheets still get their realign
    // below.
    if (builder_) {
        const QColor color = VtColorToQColor(builder_->Appearance().GetSubqueriesTabColor().Value, palette());
        QueryTabBar()->SetLook(builder_->Appearance().GetTabStyle(), builder_->Appearance().GetTabHotTrack(), color);
        SetTabColor(color);
    }
    for (int i = 0; i < count(); ++i)
        if (TvtQBQueryTabSheet* sheet = SheetAt(i)) {
            sheet->NavBar()->ApplyTabLook();
            sheet->RequestRealign();
        }
}

std::unique_ptr<IvtControl> TvtQBQueryTabs::CreateTabSheet(TvtSubQuery* subQuery) {
    if (!subQuery)
        return nullptr;
    auto* sheet = new TvtQBQueryTabSheet(subQuery, builder_, this);
    auto handle = std::make_unique<TvtQBTabSheetHandle>(sheet);
    // The tab is there from the start (the model never shows a sub-query's
    // page by itself: Activate makes it the current one).
    const QSignalBlocker blocker(this);
    // Qt makes the first tab added to an empty tab widget current and would announce it. With
    // signals blocked, the builder is not told to activate a sub-query whose handle the model has
    // not received yet.
    addTab(sheet, QString());
    if (count() == 1)
        setCurrentWidget(sheet);
    return handle;
}

// ---- TvtQBQueryTabSheet

TvtQBQueryTabSheet::TvtQBQueryTabSheet(TvtSubQuery* subQuery, TvtQueryBuilder* builder, TvtQBQueryTabs* tabs)
    : QWidget(tabs),
      subQuery_(subQuery),
      life_(subQuery->LifeToken()),
      builder_(builder),
      tabs_(tabs),
      stack_(new QStackedWidget(this)),
      bar_(new TvtQBUnionNavBar(this)) {
    setObjectName("QueryTabSheet");
    stack_->setObjectName("UnionPartPages");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    // The bar is not in the layout: it floats over the stack, and Realign sets its geometry.
    // Raising it keeps the stack from covering it.
    bar_->raise();
}

TvtQBQueryTabSheet::~TvtQBQueryTabSheet() = default;

TvtSubQuery* TvtQBQueryTabSheet::SubQuery() const {
    // The order matters: subQuery_ is a plain pointer that may dangle, so the life token is asked
    // before it is followed. The second test covers the time when the object still exists but is
    // being torn down.
    if (life_.expired() || subQuery_->IsDestroying())
        return nullptr;
    return subQuery_;
}

QWidget* TvtQBQueryTabSheet::PageOf(const TvtUnionSubQuery* part) const {
    if (!part)
        return nullptr;
    // Comparing the pointer alone is not enough: a new part may be allocated at the address of a
    // dead one. The life token tells the two apart.
    for (const auto& [page, owner] : pages_)
        if (owner.Part == part && !owner.Life.expired())
            return page;
    return nullptr;
}

void TvtQBQueryTabSheet::AddPartPage(TvtUnionSubQuery* part, QWidget* page) {
    // Keyed by page, so adding the same page again replaces its part. The token is stored beside
    // the pointer for PageOf to check.
    pages_[page] = {part, part->LifeToken()};
    connect(page, &QObject::destroyed, this, [this, page] { pages_.erase(page); });
    stack_->addWidget(page);
    // A page of another part goes into the stack without coming to the front; ShowPart or Realign
    // brings it up when its part becomes active.
    if (TvtSubQuery* sub = SubQuery(); sub && sub->GetActiveUnionSubQuery() == part)
        stack_->setCurrentWidget(page);
    RequestRealign();
}

void TvtQBQueryTabSheet::ShowPart(const TvtUnionSubQuery* part) {
    // Nothing happens when the page is already current, so repeated SetDown calls cost no extra
    // layout.
    if (QWidget* page = PageOf(part); page && stack_->currentWidget() != page) {
        stack_->setCurrentWidget(page);
        RequestRealign();
    }
}

void TvtQBQueryTabSheet::RequestRealign() {
    // Requests are folded together: ten in a row lead to one layout. Those raised while Realign
    // runs are dropped, since its own operator refresh can change controls whose handles ask for a
    // realign, and the walk reads their new state anyway.
    if (realignPending_ || aligning_)
        return;
    realignPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct Realign in the meantime clears the flag, and the queued call then has nothing
        // to do. With the sheet as context, the timer does not fire into a deleted sheet.
        if (realignPending_)
            Realign();
    });
}

void TvtQBQueryTabSheet::Realign() {
    // Cleared before the lock is tested, so a call that arrives during a drop is used up without a
    // layout. Drop makes up for it by calling Realign itself at the end.
    realignPending_ = false;
    if (alignLock_ > 0 || aligning_)
        return;
    TvtSubQuery* sub = SubQuery();
    // The sub-query is gone or going, so its members must not be walked; the bar has nothing left
    // to show.
    if (!sub) {
        bar_->hide();
        return;
    }
    aligning_ = true;
    // Every member's operator is refreshed first (shown for all but the
    // first member of a group); then the controls go in bar order.
    QList<QWidget*> controls;
    int parts = 0;
    auto add = [&controls, &parts](IvtControl* control) {
        QWidget* w = WidgetOf(control);
        // Hidden controls take no room. The operator of a group's first member drops out here, as
        // do new controls the model has not shown yet.
        if (!w || w->isHidden())
            return;
        controls << w;
        // The captions are single letters: the tool tips say in words.
        if (qobject_cast<TvtQBUnionButton*>(w))
            w->setToolTip(QStringLiteral("Sub-query %1").arg(++parts));
    };
    // Visits the members in reading order: the operator before a member, then its button, or for a
    // nested group the left bracket, its members and the right bracket. For a part A followed by a
    // group of B and C the bar gets seven controls: A, operator, bracket, B, operator, C, bracket.
    // The lambda takes itself as an argument because it cannot name itself to recurse.
    auto walk = [&](auto&& self, TvtUnionGroup* group) -> void {
        for (int i = 0; i < group->GetCount(); ++i) {
            TvtQueryBase* member = group->GetItem(i);
            member->UpdateOperatorControl();
            add(member->GetOperatorControl());
            if (auto* g = dynamic_cast<TvtUnionGroup*>(member)) {
                add(g->GetControl(0));
                self(self, g);
                add(g->GetControl(1));
            } else {
                add(member->GetControl(1));
            }
        }
    };
    // The walk starts inside the sub-query, so the controls of the outermost group are not added
    // and it gets no brackets. Its control 0 is the tab sheet anyway.
    walk(walk, sub);
    const int width = bar_->Arrange(controls);

    TvtUnionSubQuery* active = sub->GetActiveUnionSubQuery();
    // When the active part has no page yet, the page shown before stays; AddPartPage asks for
    // another realign once there is one.
    if (QWidget* page = PageOf(active))
        stack_->setCurrentWidget(page);
    // Brings the button in line with the model. setChecked alone does not tell the model anything;
    // mousePressEvent does that.
    if (active)
        if (auto* button = qobject_cast<QAbstractButton*>(WidgetOf(active->GetControl(1))))
            button->setChecked(true);

    // Two enumerations share these names, the global one of the builder's appearance and the one
    // the layout functions use. Mapping them name by name keeps this independent of their numeric
    // values. Without a builder the bar goes to the top right.
    vtqbunion::TvtUnionNavBarPos pos = vtqbunion::unbTopRight;
    if (builder_)
        switch (builder_->Appearance().GetUnionNavBarPos()) {
            case ::unbTopRight: pos = vtqbunion::unbTopRight; break;
            case ::unbTopLeft: pos = vtqbunion::unbTopLeft; break;
            case ::unbBottomRight: pos = vtqbunion::unbBottomRight; break;
            case ::unbBottomLeft: pos = vtqbunion::unbBottomLeft; break;
        }
    const bool bottom = pos == vtqbunion::unbBottomRight || pos == vtqbunion::unbBottomLeft;
    // The bar sits in a corner of the active part's design pane, in the
    // room the pane keeps whether its scroll bars show or not; at the top,
    // on a strip of its own over the canvas, so no window lies under it.
    TvtQBRect area{0, 0, this->width(), height()};
    if (TvtQBDesignPane* pane = TvtQBDesignControlFactory::PaneOf(active); pane && isAncestorOf(pane)) {
        // Must come before the viewport is measured, because the reserved strip can move it. A bar
        // at the bottom needs no strip.
        pane->SetBarRoom(bottom ? 0 : vtqbunion::NavBarHeight);
        QWidget* viewport = pane->viewport();
        const QPoint at = viewport->mapTo(this, QPoint(0, 0));
        const int extent = pane->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pane);
        // The area is given as left, top, right and bottom, and starts above the viewport by the
        // bar's room. With the viewport at (1, 25), 300 by 200 in size, and a room of 24, it runs
        // from (1, 1) to (301, 225).
        area = vtqbunion::NavBarArea({at.x(), at.y() - pane->BarRoom(), at.x() + viewport->width(),
                                      at.y() + viewport->height()},
                                     pane->verticalScrollBar()->isVisibleTo(pane),
                                     pane->horizontalScrollBar()->isVisibleTo(pane), extent, extent);
    }
    const TvtQBPoint p = vtqbunion::NavBarPosition(area, width, vtqbunion::NavBarHeight, pos);
    bar_->setGeometry(p.X, p.Y, width, vtqbunion::NavBarHeight);
    // Needed after an earlier pass hid the bar for want of a sub-query. Raising it again puts it
    // over pages added since.
    bar_->show();
    bar_->raise();
    aligning_ = false;
}

bool TvtQBQueryTabSheet::CanDrop(const TvtNavItem& target, const TvtNavItem& source) const {
    TvtSubQuery* sub = SubQuery();
    return sub && vtqbunion::CanDropNavItem(sub, target, source);
}

bool TvtQBQueryTabSheet::Drop(const TvtNavItem& target, const TvtNavItem& source) {
    TvtSubQuery* sub = SubQuery();
    if (!sub)
        return false;
    bool dropped = false;
    {
        // The bar is laid out once, after the whole drop, however it ends.
        ++alignLock_;
        // A destructor releases the lock, so leaving the block in any way lowers the count again.
        struct Unlock {
            int& lock;
            ~Unlock() { --lock; }
        } unlock{alignLock_};
        // If the drop fails with an exception, Guarded shows it and dropped stays false.
        Guarded([&] { dropped = vtqbunion::DropNavItem(sub, target, source); });
    }
    // Has to stand after the block: with the lock still held, Realign would return without laying
    // anything out. It asks SubQuery() afresh and does not count on sub having survived the drop.
    Realign();
    return dropped;
}

void TvtQBQueryTabSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Queued, so a stream of resize events leads to a layout per turn of the event loop and not
    // one per event.
    RequestRealign();
}

// ---- TvtQBUnionNavBar

TvtQBUnionNavBar::TvtQBUnionNavBar(TvtQBQueryTabSheet* sheet)
    : QWidget(sheet), sheet_(sheet), buttons_(new QButtonGroup(this)) {
    setObjectName("UnionNavBar");
    // One button at a time is down. Each TvtQBUnionButton joins this group in its constructor.
    buttons_->setExclusive(true);
    setFixedHeight(vtqbunion::NavBarHeight);
    SetCaptionFont(QFont(QStringLiteral("Arial")));
}

void TvtQBUnionNavBar::SetCaptionFont(const QFont& font) {
    setFont(FittedNavFont(font));
    // Empty during construction, when the sheet is still initializing its members and must not be
    // called. Later the new font reaches the buttons first and changes their widths, and the
    // queued realign then places them.
    if (!ordered_.isEmpty())
        sheet_->RequestRealign();
}

void TvtQBUnionNavBar::ApplyTabLook() {
    TvtQueryBuilder* builder = sheet_->Builder();
    if (!builder)
        return;
    // From the sheet's palette: the bar's own holds the colour set before.
    QPalette pal = sheet_->palette();
    const QColor color = VtColorToQColor(builder->Appearance().GetSubqueriesTabColor().Value, pal);
    pal.setColor(QPalette::Window, color);
    pal.setColor(QPalette::Button, color);
    pal.setColor(QPalette::ButtonText, TextOn(color, pal));
    setPalette(pal);
    setAutoFillBackground(true);
    for (QAbstractButton* button : buttons_->buttons())
        if (auto* union_ = qobject_cast<TvtQBUnionButton*>(button))
            union_->ApplyTabLook(builder->Appearance().GetTabStyle());
}

// Places the controls from left to right without gaps and returns the width the bar needs.
// Brackets and operators have set sizes, operators are centred vertically, and buttons keep the
// width FitToCaption gave them. Controls 20, 14 and 20 wide start at 0, 20 and 34 and give 57, the
// sum plus 3.
int TvtQBUnionNavBar::Arrange(const QList<QWidget*>& controls) {
    ordered_ = controls;
    const int h = vtqbunion::NavBarHeight;
    int x = 0;
    for (QWidget* w : controls) {
        if (qobject_cast<TvtQBBracket*>(w)) {
            w->setGeometry(x, 0, vtqbunion::BracketWidth, h);
        } else if (qobject_cast<TvtQBUnionOperator*>(w)) {
            const int s = vtqbunion::OperatorSize;
            w->setGeometry(x, (h - s) / 2, s, s);
        } else {
            w->setGeometry(x, 0, w->width(), std::min(w->height(), h));
        }
        x += w->width();
    }
    return 3 + x;
}

// ---- TvtQBNavControl

TvtQBNavControl::TvtQBNavControl(QWidget* self, TvtNavItemKind kind, TvtQueryBase* member, TvtQBQueryTabSheet* sheet)
    : self_(self), kind_(kind), member_(member), life_(member->LifeToken()), sheet_(sheet) {}

TvtQBNavControl::~TvtQBNavControl() {
    // Only a control that registered itself has something to undo. In the widgets here
    // TvtQBNavControl is the second base, so it is destroyed before the QWidget base and self_
    // still points to a usable widget.
    if (!dragEnabled_)
        return;
    TvtDragController::Instance().DetachSource(self_);
    TvtDragController::Instance().UnregisterTarget(self_);
}

// A cast across the two bases: the widget classes derive from a QWidget type and from
// TvtQBNavControl side by side. Any other object, or null, gives null.
TvtQBNavControl* TvtQBNavControl::Of(QObject* widget) { return dynamic_cast<TvtQBNavControl*>(widget); }

void TvtQBNavControl::EnableDragAndDrop() {
    dragEnabled_ = true;
    auto& drag = TvtDragController::Instance();
    drag.AttachSource(self_, [this](const QPoint&) -> QVariant {
        return Alive() ? QVariant(static_cast<int>(kind_)) : QVariant();
    });
    // What comes from another sub-query's bar, or from anywhere else, is
    // never taken.
    auto source = [this](const TvtDragObject& object) -> TvtQBNavControl* {
        // Both ends must be on the same sheet and both members still alive. A result other than
        // null therefore also proves that Sheet() is not null, which the two handlers below count
        // on.
        TvtQBNavControl* from = Of(object.Source.data());
        return from && from->Sheet() && from->Sheet() == Sheet() && from->Alive() && Alive() ? from : nullptr;
    };
    TvtDropTarget target;
    target.DragOver = [this, source](const TvtDragObject& object, const QPoint&) {
        TvtQBNavControl* from = source(object);
        return from && Sheet()->CanDrop(Item(), from->Item());
    };
    target.DragDrop = [this, source](const TvtDragObject& object, const QPoint&) {
        // The source is checked again at the drop, since a member may have gone since the last
        // DragOver.
        if (TvtQBNavControl* from = source(object))
            Sheet()->Drop(Item(), from->Item());
    };
    drag.RegisterTarget(self_, std::move(target));
}

// Passes on only the position. The builder's shared menu has to be filled before this call, which
// the event handlers do first.
void TvtQBNavControl::PopupModelMenu(const QPoint& global) {
    TvtQueryBuilder* builder = sheet_ ? sheet_->Builder() : nullptr;
    if (IvtQueryBuilderPanes* panes = builder ? builder->GetPanes() : nullptr)
        panes->PopupMenuAt(global.x(), global.y());
}

// ---- TvtQBUnionButton

TvtQBUnionButton::TvtQBUnionButton(TvtUnionSubQuery* part, TvtQBQueryTabSheet* sheet, QWidget* parent)
    : QToolButton(parent), TvtQBNavControl(this, TvtNavItemKind::Button, part, sheet) {
    setObjectName("UnionButton");
    setCheckable(true);
    // A button drawn as one, its caption whole: not a bare letter.
    setAutoRaise(false);
    setText(QString::fromStdString(vtQBLocalizedString("vtQBUnionButtonCaption", "Q")));
    setFocusPolicy(Qt::NoFocus);
    FitToCaption();
    if (sheet) {
        // Joining the bar's exclusive group is what makes the other buttons come up when this one
        // is checked.
        sheet->NavBar()->Buttons()->addButton(this);
        if (TvtQueryBuilder* builder = sheet->Builder())
            ApplyTabLook(builder->Appearance().GetTabStyle());
    }
    EnableDragAndDrop();
    // A drag eats the release: the button comes up when the drag ends.
    connect(&TvtDragController::Instance(), &TvtDragController::DragEnded, this, [this] { setDown(false); });
}

// The cast holds because the constructor passes a TvtUnionSubQuery as the member. Callers test for
// null.
TvtUnionSubQuery* TvtQBUnionButton::Part() const { return static_cast<TvtUnionSubQuery*>(Member()); }

void TvtQBUnionButton::FitToCaption() {
    // Takes the wider of the style's size hint and the text plus 12 pixels. With a hint of 22 and
    // a text of 13 the width is 25.
    resize(QSize(std::max(sizeHint().width(), fontMetrics().horizontalAdvance(text()) + 12), vtqbunion::NavBarHeight));
}

void TvtQBUnionButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // The font arrives from the bar through Qt's inheritance. Only the button's own size is set
    // here; the bar asks for the new layout.
    if (event->type() == QEvent::FontChange)
        FitToCaption();
}

// Only tsButtons keeps the frame drawn all the time; with the other styles it shows when the
// pointer is over the button.
void TvtQBUnionButton::ApplyTabLook(TvtTabStyle style) { setAutoRaise(style != tsButtons); }

void TvtQBUnionButton::enterEvent(QEnterEvent* event) {
    TvtQueryBuilder* builder = Sheet() ? Sheet()->Builder() : nullptr;
    if (builder && builder->Appearance().GetTabHotTrack()) {
        QPalette pal = palette();
        // The Window colour inherited from the bar is the tab colour set by
        // TvtQBUnionNavBar::ApplyTabLook, so the hot text is chosen against what lies behind it.
        pal.setColor(QPalette::ButtonText, HotTextOn(pal.color(QPalette::Window), pal));
        setPalette(pal);
    }
    QToolButton::enterEvent(event);
}

void TvtQBUnionButton::leaveEvent(QEvent* event) {
    // An empty palette drops the button's own colours, and it inherits the bar's again. No old
    // colour needs to be remembered, even if the bar's look changed while the pointer was here.
    setPalette(QPalette());
    QToolButton::leaveEvent(event);
}

void TvtQBUnionButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        if (TvtUnionSubQuery* part = Part()) {
            // The part becomes active on the press, so this holds even when a drag follows and the
            // release does not arrive.
            setChecked(true);
            if (TvtSubQuery* sub = part->GetSubQuery())
                Guarded([&] { sub->SetActiveUnionSubQuery(part); });
        }
    QToolButton::mousePressEvent(event);
}

void TvtQBUnionButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        if (TvtUnionSubQuery* part = Part()) {
            // The first press of the double click has already made the part active through
            // mousePressEvent. The base class is not called, so the second press has no effect of
            // its own.
            Guarded([&] { part->ShowProperties(); });
            return;
        }
    QToolButton::mouseDoubleClickEvent(event);
}

void TvtQBUnionButton::contextMenuEvent(QContextMenuEvent* event) {
    TvtUnionSubQuery* part = Part();
    if (!part)
        return;
    TvtMenuModel* menu = nullptr;
    // The returned pointer serves only as a sign that there is a menu. If the call throws, it
    // stays null and nothing pops up.
    Guarded([&] { menu = part->GetPopupMenu(part->GetControl(1)); });
    if (menu)
        PopupModelMenu(event->globalPos());
}

// ---- TvtQBBracket

TvtQBBracket::TvtQBBracket(TvtUnionGroup* group, bool left, TvtQBQueryTabSheet* sheet, QWidget* parent)
    : QLabel(parent),
      TvtQBNavControl(this, left ? TvtNavItemKind::LeftBracket : TvtNavItemKind::RightBracket, group, sheet),
      left_(left) {
    setObjectName(left ? "LeftBracket" : "RightBracket");
    setText(left ? QStringLiteral("(") : QStringLiteral(")"));
    setAlignment(Qt::AlignCenter);
    // On the button colour, so the bracket reads on any pane background.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setForegroundRole(QPalette::ButtonText);
    resize(vtqbunion::BracketWidth, vtqbunion::NavBarHeight);
    EnableDragAndDrop();
}

TvtUnionGroup* TvtQBBracket::Group() const { return static_cast<TvtUnionGroup*>(Member()); }

// Accepting the press keeps it from passing on to the bar underneath.
void TvtQBBracket::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TvtQBBracket::contextMenuEvent(QContextMenuEvent* event) {
    TvtUnionGroup* group = Group();
    if (!group)
        return;
    TvtMenuModel* menu = nullptr;
    // The two brackets of a group have menus of their own. As with the buttons, a failure leaves
    // the pointer null and no menu opens.
    Guarded([&] { menu = left_ ? group->GetLeftBracketPopupMenu() : group->GetRightBracketPopupMenu(); });
    if (menu)
        PopupModelMenu(event->globalPos());
}

// ---- TvtQBUnionOperator

TvtQBUnionOperator::TvtQBUnionOperator(TvtQueryBase* member, TvtQBQueryTabSheet* sheet, QWidget* parent)
    : QWidget(parent), TvtQBNavControl(this, TvtNavItemKind::Button, member, sheet) {
    // EnableDragAndDrop is not called, so an operator can neither be dragged nor dropped on, and
    // the base destructor has nothing to detach.
    setObjectName("UnionOperator");
    setFixedSize(vtqbunion::OperatorSize, vtqbunion::OperatorSize);
    setToolTip(QString::fromStdString(vtqbunion::OperatorHint(text_, all_)));
}

QString TvtQBUnionOperator::Caption() const { return QString::fromStdString(vtqbunion::OperatorCaption(text_, all_)); }

void TvtQBUnionOperator::SetOperatorText(const std::string& text) {
    // An empty text stands for a plain union. It is replaced before the comparison, so setting ""
    // when the text is already "union" changes nothing.
    const std::string value = text.empty() ? std::string("union") : text;
    if (value == text_)
        return;
    text_ = value;
    Changed();
}

void TvtQBUnionOperator::SetAll(bool all) {
    if (all == all_)
        return;
    all_ = all;
    Changed();
}

void TvtQBUnionOperator::Changed() {
    setToolTip(QString::fromStdString(vtqbunion::OperatorHint(text_, all_)));
    // The sheet may be missing; the tool tip and the repaint do not depend on it.
    if (Sheet())
        Sheet()->RequestRealign();
    update();
}

bool TvtQBUnionOperator::FillOperatorMenu() {
    TvtQueryBase* member = Member();
    TvtQueryBuilder* builder = Sheet() ? Sheet()->Builder() : nullptr;
    TvtBaseSyntaxProvider* provider = builder ? builder->GetSyntaxProvider() : nullptr;
    if (!member || !provider)
        return false;
    std::vector<std::string> operators;
    provider->GetSetOperators(operators);
    TvtMenuModel& menu = builder->PopupMenu();
    // The builder has one popup menu that is shared, so entries left from its last use must go
    // first.
    menu.Clear();
    // The operator in effect is checked: "Union All" for UNION ALL.
    const std::string current = member->GetOperatorText() + (member->GetAllFlag() ? " All" : "");
    // Captured with the raw member pointer, because the handler can run after the menu has closed
    // and the member has been deleted. The handler asks the token before it touches the member.
    const std::weak_ptr<char> life = member->LifeToken();
    for (const std::string& op : operators) {
        TvtMenuItem item;
        item.Caption = op;
        item.Checked = Utf8SameText(op, current);
        item.Object = member;
        item.Handler = [life, member, op] {
            if (!life.expired())
                Guarded([&] { member->SetUnionOperator(op); });
        };
        menu.Add(std::move(item));
    }
    // Runs after the filling, so a listener sees the finished list and may change it. The result
    // is read afterwards for the same reason: an emptied menu counts as nothing to show.
    builder->Events().DoValidatePopupMenu(member, member->GetOperatorControl());
    return !menu.GetItems().empty();
}

void TvtQBUnionOperator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    TvtQueryBuilder* builder = Sheet() ? Sheet()->Builder() : nullptr;
    // The result only decides between the two ways of painting and is not itself drawn. For the
    // text "union" with the all flag the lookup key is "union ALL". No builder or no syntax
    // provider counts as no picture.
    const std::string picture = builder && builder->GetSyntaxProvider()
                                    ? TvtBaseSyntaxProvider::GetSetOperatorBitmap(text_ + (all_ ? " ALL" : ""))
                                    : std::string();
    p.setPen(palette().color(QPalette::WindowText));
    if (picture.empty()) {
        // An operator the dialect has no picture for.
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        return;
    }
    // Our own pictures: the caption in a small rounded box, in the largest
    // bold size that it fits.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(palette().color(QPalette::Button));
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp
    // with antialiasing on.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(palette().color(QPalette::ButtonText));
    QFont small = font();
    // Goes down from 13 to the first size whose caption leaves 3 pixels of the width free. A
    // caption too long even at 8 is drawn at 8.
    for (int size = 13; size >= 8; --size) {
        small.setPixelSize(size);
        if (QFontMetrics(small).horizontalAdvance(Caption()) <= width() - 3)
            break;
    }
    p.setFont(small);
    p.drawText(rect(), Qt::AlignCenter, Caption());
}

void TvtQBUnionOperator::mouseReleaseEvent(QMouseEvent* event) {
    // The menu opens for a plain left click only; other buttons and clicks with a modifier key go
    // to the base class.
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    bool filled = false;
    // If filling fails, the error is shown and filled stays false, so a half-built menu does not
    // open.
    Guarded([&] { filled = FillOperatorMenu(); });
    if (filled)
        PopupModelMenu(event->globalPosition().toPoint());
}

// ---- the handles the control factory hands the model

std::unique_ptr<IvtControl> CreateUnionNavControl(TvtControlKind kind, TvtQueryBuilderControlOwner* owner) {
    auto* member = dynamic_cast<TvtQueryBase*>(owner);
    // The sub-query's tab sheet must exist before the controls of its members: without it there is
    // no bar to put them on, and the result is null.
    TvtQBQueryTabSheet* sheet = member ? TvtQBQueryTabs::SheetOf(member->GetSubQuery()) : nullptr;
    if (!sheet)
        return nullptr;
    QWidget* bar = sheet->NavBar();
    std::unique_ptr<IvtControl> handle;
    // The kind must fit the owner: a button needs a union part, a bracket a group, while an
    // operator goes with either. A mismatch or another kind leaves the handle null. The handle
    // takes ownership of the new widget, which is also a child of the bar.
    switch (kind) {
        case TvtControlKind::UnionButton:
            if (auto* part = dynamic_cast<TvtUnionSubQuery*>(member))
                handle = std::make_unique<TvtQBUnionButtonHandle>(new TvtQBUnionButton(part, sheet, bar));
            break;
        case TvtControlKind::LeftBracket:
        case TvtControlKind::RightBracket:
            if (auto* group = dynamic_cast<TvtUnionGroup*>(member))
                handle = std::make_unique<TvtQBNavWidgetHandle>(
                    new TvtQBBracket(group, kind == TvtControlKind::LeftBracket, sheet, bar));
            break;
        case TvtControlKind::UnionOperator:
            handle = std::make_unique<TvtQBUnionOperatorHandle>(new TvtQBUnionOperator(member, sheet, bar));
            break;
        default: break;
    }
    if (QWidget* w = WidgetOf(handle.get())) {
        // Shown when the model says so (the operator only before a member
        // that is not the first of its group).
        w->hide();
        sheet->RequestRealign();
    }
    return handle;
}
