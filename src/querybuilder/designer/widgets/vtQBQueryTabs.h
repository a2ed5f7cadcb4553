#pragma once
// The query builder's tabs and union navigation. The page control holds
// one tab per sub-query (the main query, each derived table, each
// sub-query of an expression); a tab stacks the pages of the sub-query's
// union parts and shows only the active part's. The navigation bar at the
// corner of the active part's design pane shows the union as it is built:
// a button per part (checkable, one down at a time; a click activates the
// part), "(" and ")" around each bracket group and the set operator before
// every member that is not first in its group. Clicking an operator opens
// the dialect's set operators; buttons and brackets are dragged onto each
// other through the designer's drag controller to reorder and regroup the
// union (the rules are vtqbunion's). The model reaches these widgets only
// through thin control handles (vtQBHost.h), made by the control factory.
//
//   TvtQBQueryTabs tabs(parent);                 // the dialog's design centre
//   TvtQBDesignControlFactory factory(&qb, &tabs);
//   // ... parts' pages go to TvtQBQueryTabs::PlacePartPage(part, page)

#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/designer/vtQBUnionDrop.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBControls.h"

#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <memory>

class QButtonGroup;
class QStackedWidget;
class TvtQueryBase;
class TvtSubQuery;
class TvtUnionGroup;
class TvtUnionSubQuery;
class TvtQBQueryTabSheet;
class TvtQBUnionNavBar;

// The query tabs' bar in the builder's tab look: tabs, raised buttons or
// flat buttons (the current one pressed) in the tab colour, and with hot
// tracking the tab under the mouse in the link colour.
class TvtQBQueryTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TvtQBQueryTabBar(QWidget* parent = nullptr);
    void SetLook(TvtTabStyle style, bool hotTrack, const QColor& color);
    TvtTabStyle Style() const { return style_; }
    bool HotTrack() const { return hotTrack_; }
    QColor Color() const { return color_; }
    // The tab under the mouse while hot tracking, else -1.
    int HotIndex() const { return hotTrack_ ? hot_ : -1; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetHot(int index);
    TvtTabStyle style_ = tsTabs;
    bool hotTrack_ = false;
    QColor color_;
    int hot_ = -1;
};

// The page control: one tab per sub-query; choosing a tab makes its
// sub-query the builder's active one.
class TvtQBQueryTabs : public TvtPageControlBase {
    Q_OBJECT
public:
    explicit TvtQBQueryTabs(QWidget* parent = nullptr);
    TvtQBQueryTabBar* QueryTabBar() const { return static_cast<TvtQBQueryTabBar*>(tabBar()); }
    void SetBuilder(TvtQueryBuilder* builder) { builder_ = builder; }
    TvtQueryBuilder* Builder() const { return builder_; }

    // The tab of a sub-query (nil before its controls exist).
    static TvtQBQueryTabSheet* SheetOf(const TvtSubQuery* subQuery);
    TvtQBQueryTabSheet* SheetAt(int index) const;
    TvtQBQueryTabSheet* CurrentSheet() const;
    // The stack a union part's page goes into: its sub-query's tab's.
    static QStackedWidget* PartStack(const TvtUnionSubQuery* part);
    // Puts a union part's page into its sub-query's tab (shown when the
    // part is the active one); false without a tab.
    static bool PlacePartPage(TvtUnionSubQuery* part, QWidget* page);

    // Shows the builder's active sub-query's tab with its active part's
    // page and lays its bar out.
    void ShowActive();
    // The builder's appearance changed: the tabs take its tab look (style,
    // hot tracking, colour), and every tab's union bar takes the colour and
    // the button style and lays itself out again (its corner among it).
    void ApplyAppearance();

    // Made by the control factory.
    std::unique_ptr<IvtControl> CreateTabSheet(TvtSubQuery* subQuery);

private:
    TvtQueryBuilder* builder_ = nullptr;
};

// A sub-query's tab: the stack of its union parts' pages and, over it, the
// navigation bar.
class TvtQBQueryTabSheet : public QWidget {
    Q_OBJECT
public:
    TvtQBQueryTabSheet(TvtSubQuery* subQuery, TvtQueryBuilder* builder, TvtQBQueryTabs* tabs);
    ~TvtQBQueryTabSheet() override;
    // Nil once the sub-query has gone.
    TvtSubQuery* SubQuery() const;
    TvtQueryBuilder* Builder() const { return builder_; }
    TvtQBQueryTabs* Tabs() const { return tabs_; }
    QStackedWidget* Stack() const { return stack_; }
    TvtQBUnionNavBar* NavBar() const { return bar_; }
    // The page of a union part in the stack (nil when it has none).
    QWidget* PageOf(const TvtUnionSubQuery* part) const;
    void AddPartPage(TvtUnionSubQuery* part, QWidget* page);
    // Shows the part's page (only the active part's page shows).
    void ShowPart(const TvtUnionSubQuery* part);

    // Lays the bar out again once the event loop runs (many model changes
    // come in one go); Realign does it now.
    void RequestRealign();
    void Realign();
    bool RealignPending() const { return realignPending_; }
    // A drop of one bar control onto another: the vtqbunion rules, with
    // the alignment suspended until the drop is done.
    bool CanDrop(const vtqbunion::TvtNavItem& target, const vtqbunion::TvtNavItem& source) const;
    bool Drop(const vtqbunion::TvtNavItem& target, const vtqbunion::TvtNavItem& source);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TvtSubQuery* subQuery_;
    std::weak_ptr<char> life_;
    TvtQueryBuilder* builder_;
    TvtQBQueryTabs* tabs_;
    QStackedWidget* stack_;
    TvtQBUnionNavBar* bar_;
    // Each page's part: a freed part's page waits to be deleted, and a new
    // part may come at the freed one's address, so the part's life counts.
    struct TPartPage {
        const TvtUnionSubQuery* Part;
        std::weak_ptr<char> Life;
    };
    std::map<QWidget*, TPartPage> pages_;
    bool realignPending_ = false;
    bool aligning_ = false;
    int alignLock_ = 0;
};

// The bar: its controls are children placed left to right by the sheet.
class TvtQBUnionNavBar : public QWidget {
    Q_OBJECT
public:
    explicit TvtQBUnionNavBar(TvtQBQueryTabSheet* sheet);
    TvtQBQueryTabSheet* Sheet() const { return sheet_; }
    QButtonGroup* Buttons() const { return buttons_; }
    // The visible controls in bar order (operators, buttons, brackets).
    QList<QWidget*> OrderedControls() const { return ordered_; }
    // The builder's tab look: the bar and its buttons in the tab colour, the
    // buttons raised for button tabs and flat otherwise.
    void ApplyTabLook();
    // Places the controls in order and answers the bar's width (3 plus
    // the controls' widths).
    int Arrange(const QList<QWidget*>& controls);
    // The captions' font (Arial at first), in the largest size up to 13
    // points whose line fits the bar's height as the machine resolves the
    // family; the controls take it and the bar is laid out again.
    void SetCaptionFont(const QFont& font);

private:
    TvtQBQueryTabSheet* sheet_;
    QButtonGroup* buttons_;
    QList<QWidget*> ordered_;
};

// What every control of the bar shares: the member it stands for, its
// sheet, drags and drops through the drag controller, the context menu.
class TvtQBNavControl {
public:
    TvtQBNavControl(QWidget* self, vtqbunion::TvtNavItemKind kind, TvtQueryBase* member, TvtQBQueryTabSheet* sheet);
    virtual ~TvtQBNavControl();
    vtqbunion::TvtNavItem Item() const { return {kind_, Alive() ? member_ : nullptr}; }
    TvtQueryBase* Member() const { return Alive() ? member_ : nullptr; }
    bool Alive() const { return !life_.expired(); }
    TvtQBQueryTabSheet* Sheet() const { return sheet_; }
    // The bar control a widget is, or nil.
    static TvtQBNavControl* Of(QObject* widget);

protected:
    // Buttons and brackets are dragged and take drops.
    void EnableDragAndDrop();
    // Pops up the model's menu (already filled) at the point.
    void PopupModelMenu(const QPoint& global);

private:
    QWidget* self_;
    vtqbunion::TvtNavItemKind kind_;
    TvtQueryBase* member_;
    std::weak_ptr<char> life_;
    QPointer<TvtQBQueryTabSheet> sheet_;
    bool dragEnabled_ = false;
};

class TvtQBUnionButton : public QToolButton, public TvtQBNavControl {
    Q_OBJECT
public:
    TvtQBUnionButton(TvtUnionSubQuery* part, TvtQBQueryTabSheet* sheet, QWidget* parent);
    TvtUnionSubQuery* Part() const;
    // Raised or flat, as the builder's tab style has it.
    void ApplyTabLook(TvtTabStyle style);

protected:
    void changeEvent(QEvent* event) override;
    // With hot tracking the caption takes the link colour under the mouse.
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Wide enough for the caption in the bar's font, as high as the bar.
    void FitToCaption();
};

class TvtQBBracket : public QLabel, public TvtQBNavControl {
    Q_OBJECT
public:
    TvtQBBracket(TvtUnionGroup* group, bool left, TvtQBQueryTabSheet* sheet, QWidget* parent);
    bool IsLeft() const { return left_; }
    TvtUnionGroup* Group() const;

protected:
    // The press is the bracket's own (a drag may follow).
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool left_;
};

// The set operator before a member: 16 x 16, its caption the operator's
// first letter ("a" added for ALL), its hint the operator.
class TvtQBUnionOperator : public QWidget, public TvtQBNavControl {
    Q_OBJECT
public:
    TvtQBUnionOperator(TvtQueryBase* member, TvtQBQueryTabSheet* sheet, QWidget* parent);
    void SetOperatorText(const std::string& text);
    void SetAll(bool all);
    std::string OperatorText() const { return text_; }
    bool All() const { return all_; }
    QString Caption() const;
    // Fills the builder's shared menu with the dialect's set operators
    // (the current one checked) and answers whether there is one.
    bool FillOperatorMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Changed();
    std::string text_ = "union";
    bool all_ = false;
};

// The model's handles on the tab sheets and the bar's controls (the model
// owns these; the widgets belong to Qt parents, so either may go first).
std::unique_ptr<IvtControl> CreateUnionNavControl(TvtControlKind kind, TvtQueryBuilderControlOwner* owner);
