// Right-click menus of the design pane, its datasource windows and its link
// lines, driven offscreen through the query dialog on the sample SQLite
// database: each right-click asks the model object under the point to fill
// the component's shared menu, which pops up at the click; its items act on
// that object. Also the windows' caption icons and table colour, the pane's
// background image and its mouse wheel.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBGeometry.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBAddObjectForm.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBImages.h"
#include "querybuilder/designer/widgets/vtQBMenus.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <set>

using apptest::TUiScope;
using qbtest::WindowWithAlias;

namespace {

const char* const kJoin = "select c.id, o.id from customers c inner join orders o on o.customer_id = c.id";

class PaneMenusFixture : public qbtest::TSampleFixture {
protected:
    PaneMenusFixture() : TSampleFixture(kTablesAndViews) {}

    void Open(TfmQueryBuilder& dialog, const std::string& sql = kJoin) {
        OpenDesign(dialog, sql, {1000, 640});
        if (HasFatalFailure())
            return;
        // Every menu the model fills is recorded with its object and control.
        dialog.QueryBuilder()->Events().OnValidatePopupMenu = [this](TvtQueryBuilder&, TvtQueryBuilderControlOwner* object,
                                                            IvtControl* control, TvtMenuModel& menu) {
            validated_.push_back({object, control});
            if (emptyMenus_)
                menu.Clear();
        };
    }

    // A right-click as the window system delivers it: the context-menu
    // event goes to the deepest widget under the point and climbs to its
    // parents until one takes it.
    static void RightClick(QWidget* top, QPoint at) {
        QWidget* target = top->childAt(at);
        if (!target)
            target = top;
        const QPoint local = target->mapFrom(top, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &event);
    }
    // The middle of the only line's first stub, in canvas coordinates.
    static QPoint StubPoint(TvtQBDesignCanvas* canvas, int dy = 0) {
        const vtqblink::TvtLinkRoute& route = canvas->VisibleLinks().at(0)->Route();
        return QPoint((route.Points[0].X + route.Points[1].X) / 2, route.Points[0].Y + dy);
    }
    // A point of the canvas no window and no line covers.
    static QPoint EmptyPoint(TvtQBDesignCanvas* canvas) {
        // Low and left of the middle, so that a menu there fits the screen.
        const QPoint p(canvas->width() / 3, canvas->height() - 20);
        EXPECT_EQ(canvas->childAt(p), nullptr);
        EXPECT_EQ(canvas->LinkAt(p), nullptr);
        return p;
    }
    static QMenu* Shown(TfmQueryBuilder& dialog) {
        QMenu* menu = dialog.Panels()->PopupMenu();
        return menu && menu->isVisible() ? menu : nullptr;
    }
    static std::vector<std::string> Captions(const QMenu& menu) {
        std::vector<std::string> list;
        for (QAction* a : menu.actions())
            list.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return list;
    }
    // Runs an item of the shown menu as a click does (the menu closes first).
    static void Trigger(TfmQueryBuilder& dialog, const std::string& caption) {
        QMenu* menu = Shown(dialog);
        ASSERT_NE(menu, nullptr);
        QAction* action = FindMenuAction(*menu, caption);
        ASSERT_NE(action, nullptr) << caption;
        ASSERT_TRUE(action->isEnabled()) << caption;
        menu->hide();
        action->trigger();
        QApplication::processEvents();
    }

    struct TValidated {
        TvtQueryBuilderControlOwner* Object;
        IvtControl* Control;
    };
    std::vector<TValidated> validated_;
    bool emptyMenus_ = false;
};

// ---- the pane

TEST_F(PaneMenusFixture, ThePanesMenuIsTheUnionPartsAndAddObjectOpensTheDialog) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    dialog.QueryBuilder()->AddObjectFormOptions().SetShowAsModal(false);
    const QPoint at = EmptyPoint(canvas);
    RightClick(canvas, at);
    QMenu* menu = Shown(dialog);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Captions(*menu), (std::vector<std::string>{"Add Object", "Add Derived Table", "Union", "Properties..."}));
    EXPECT_EQ(menu->pos(), canvas->mapToGlobal(at));
    ASSERT_EQ(validated_.size(), 1u);
    EXPECT_EQ(validated_[0].Object, canvas->Part());
    EXPECT_EQ(validated_[0].Control, canvas->Part()->GetMainControl());
    Trigger(dialog, "Add Object");
    ASSERT_NE(dialog.Panels()->AddObjectForm(), nullptr);
    EXPECT_TRUE(dialog.Panels()->AddObjectForm()->isVisible());
    dialog.Panels()->AddObjectForm()->close();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// ---- the windows

struct WindowMenuCase {
    const char* where;  // "caption" or "list"
    const char* item;
};

TEST_F(PaneMenusFixture, TheWindowsMenuFromCaptionOrListActsOnItsDatasource) {
    const WindowMenuCase cases[] = {
        {"caption", "Remove"},
        {"list", "Remove"},
        {"caption", "Properties..."},
        {"list", "Check all"},
    };
    for (const WindowMenuCase& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " / " + c.item);
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog);
        validated_.clear();
        TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
        TvtQBDatasourceWindow* window = WindowWithAlias(canvas, "o");
        ASSERT_NE(window, nullptr);
        TvtDatasource* datasource = window->Datasource();
        const std::string before = dialog.GetQueryText();
        const QPoint at = std::string(c.where) == "caption"
                              ? window->mapTo(canvas, window->CaptionBand().center() - QPoint(30, 0))
                              : window->FieldsList()->mapTo(canvas, window->FieldsList()->rect().center());
        RightClick(canvas, at);
        QMenu* menu = Shown(dialog);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Captions(*menu), (std::vector<std::string>{"Check all", "Uncheck all", "-", "Remove",
                                                             "Properties...", "Autofit Object Height"}));
        ASSERT_EQ(validated_.size(), 1u);
        EXPECT_EQ(validated_[0].Object, datasource);
        EXPECT_EQ(validated_[0].Control, datasource->GetMainControl());
        const std::string item = c.item;
        std::string opened;
        if (item == "Properties...")
            scope.Ui().ExpectDialog([&](QDialog& d) {
                opened = d.metaObject()->className();
                QMetaObject::invokeMethod(&d, "reject");
            });
        Trigger(dialog, item);
        const std::string after = dialog.GetQueryText();
        if (item == "Remove") {
            EXPECT_EQ(WindowWithAlias(canvas, "o"), nullptr);
            EXPECT_EQ(after.find("orders"), std::string::npos) << after;
            EXPECT_TRUE(canvas->VisibleLinks().empty());
        } else if (item == "Properties...") {
            EXPECT_EQ(opened, "TvtDatasourcePropsForm");
            EXPECT_EQ(after, before);
        } else {
            // Every field of orders is output now: the asterisk row and the
            // other columns besides the id.
            EXPECT_NE(after.find("o.customer_id"), std::string::npos) << after;
        }
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    }
}

// ---- the link lines

TEST_F(PaneMenusFixture, TheLinesMenuAtTheSixPixelHitRemovesTheLinkOrOpensItsProperties) {
    for (const std::string item : {"Remove", "Properties..."}) {
        SCOPED_TRACE(item);
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog);
        validated_.clear();
        TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
        ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
        TvtQBLinkLine* line = canvas->VisibleLinks()[0];
        TvtLink* link = line->Link();
        const std::string before = dialog.GetQueryText();
        RightClick(canvas, StubPoint(canvas, 6));
        QMenu* menu = Shown(dialog);
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(FindMenuAction(*menu, "Remove"), nullptr);
        EXPECT_EQ(canvas->FocusedLink(), line);
        ASSERT_EQ(validated_.size(), 1u);
        EXPECT_EQ(validated_[0].Object, link);
        EXPECT_EQ(validated_[0].Control, static_cast<IvtControl*>(line));
        std::string opened;
        if (item == "Properties...")
            scope.Ui().ExpectDialog([&](QDialog& d) {
                opened = d.metaObject()->className();
                QMetaObject::invokeMethod(&d, "reject");
            });
        Trigger(dialog, item);
        if (item == "Remove") {
            EXPECT_TRUE(canvas->VisibleLinks().empty());
            EXPECT_EQ(dialog.GetQueryText().find(" on "), std::string::npos) << dialog.GetQueryText();
            // Both tables stay.
            EXPECT_NE(WindowWithAlias(canvas, "c"), nullptr);
            EXPECT_NE(WindowWithAlias(canvas, "o"), nullptr);
        } else {
            EXPECT_EQ(opened, "TvtLinkPropsForm");
            EXPECT_EQ(dialog.GetQueryText(), before);
        }
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    }
}

// ---- right-clicks that get no menu, or not that one

TEST_F(PaneMenusFixture, RightClicksThatGetNoMenuChangeNothing) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    const std::string before = dialog.GetQueryText();
    ASSERT_EQ(canvas->VisibleLinks().size(), 1u);

    // Seven pixels off the line the click falls through to the pane.
    validated_.clear();
    RightClick(canvas, StubPoint(canvas, 7));
    ASSERT_EQ(validated_.size(), 1u);
    EXPECT_EQ(validated_[0].Object, canvas->Part());
    EXPECT_EQ(canvas->FocusedLink(), nullptr);
    ASSERT_NE(Shown(dialog), nullptr);
    Shown(dialog)->hide();

    // Links whose manipulation is denied have no menu.
    validated_.clear();
    qb->LinkOptions().SetLinkManipulations(lmDeny);
    RightClick(canvas, StubPoint(canvas));
    EXPECT_TRUE(validated_.empty());
    EXPECT_EQ(Shown(dialog), nullptr);
    qb->LinkOptions().SetLinkManipulations(lmAllow);

    // The window's frame below the caption has no menu, and does not pass
    // the click on to the pane.
    TvtQBDatasourceWindow* window = WindowWithAlias(canvas, "c");
    ASSERT_NE(window, nullptr);
    RightClick(canvas, window->mapTo(canvas, QPoint(window->width() / 2, window->height() - 1)));
    EXPECT_TRUE(validated_.empty());
    EXPECT_EQ(Shown(dialog), nullptr);

    // A menu the validation event empties does not pop up.
    emptyMenus_ = true;
    RightClick(canvas, EmptyPoint(canvas));
    RightClick(canvas, StubPoint(canvas));
    RightClick(canvas, window->mapTo(canvas, window->CaptionBand().center() - QPoint(30, 0)));
    EXPECT_EQ(validated_.size(), 3u);
    EXPECT_EQ(Shown(dialog), nullptr);

    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_EQ(canvas->VisibleLinks().size(), 1u);
    EXPECT_EQ(canvas->Windows().size(), 2u);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// ---- lines of a query just opened

// The windows are filled while the pane is hidden; once it shows, each
// line ends at its own field's row, not at the first row.
TEST_F(PaneMenusFixture, LinesOfAnOpenedQueryEndAtTheirFieldsRows) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
    const vtqblink::TvtLinkRoute& route = canvas->VisibleLinks()[0]->Route();
    auto rowCentre = [&](const std::string& alias, const std::string& field) {
        TvtQBDatasourceWindow* w = WindowWithAlias(canvas, alias);
        EXPECT_NE(w, nullptr) << alias;
        if (!w)
            return -1;
        TvtQBFieldsList* list = w->FieldsList();
        for (int i = 0; i < list->count(); ++i)
            if (TvtMetadataField* f = list->FieldAt(i); f && f->GetNameStrNotQuoted() == field) {
                const QRect r = list->visualItemRect(list->item(i));
                return list->viewport()->mapTo(canvas, QPoint(0, (r.top() + r.bottom() + 1) / 2)).y();
            }
        ADD_FAILURE() << field;
        return -1;
    };
    const int c = rowCentre("c", "id"), o = rowCentre("o", "customer_id");
    EXPECT_NE(c, o);
    const std::set<int> ends{route.Points[0].Y, route.Points[3].Y};
    EXPECT_EQ(ends, (std::set<int>{c, o}));
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// ---- caption icons and the table colour

TEST_F(PaneMenusFixture, CaptionIconsFollowTheObjectKindAndUseTableIcons) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.id, q.id from customers c, (select id from orders) q");
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    TvtAddObjectFormOptions& o = qb->AddObjectFormOptions();
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    TvtQBDatasourceWindow* table = WindowWithAlias(canvas, "c");
    TvtQBDatasourceWindow* derived = WindowWithAlias(canvas, "q");
    ASSERT_TRUE(table && derived);
    ASSERT_NE(o.GetImageListSmall(), nullptr);
    // The dialog gives tables and derived tables different pictures.
    ASSERT_NE(o.GetImageIndexTables(), o.GetImageIndexQueries());
    EXPECT_EQ(table->ImageIndex(), o.GetImageIndexTables());
    EXPECT_EQ(derived->ImageIndex(), o.GetImageIndexQueries());
    EXPECT_TRUE(table->IconShown() && derived->IconShown());
    const QImage withIcon = table->grab(table->CaptionIcon()).toImage();

    // No picture for tables: no icon, the text starts at the left.
    o.SetImageIndexTables(-1);
    EXPECT_FALSE(table->IconShown());
    EXPECT_TRUE(derived->IconShown());
    o.SetImageIndexTables(qbiTable);
    EXPECT_TRUE(table->IconShown());
    EXPECT_NE(table->grab(table->CaptionIcon()).toImage(), withIcon);

    // Icons off: none drawn, and the icon's place is caption again.
    qb->Appearance().SetUseTableIcons(false);
    EXPECT_FALSE(table->IconShown() || derived->IconShown());
    const QImage without = table->grab(table->CaptionIcon()).toImage();
    EXPECT_NE(without, withIcon);
    const QPoint icon = table->CaptionIcon().center();
    QTest::mouseClick(table, Qt::LeftButton, {}, icon);
    EXPECT_EQ(Shown(dialog), nullptr);
    EXPECT_TRUE(validated_.empty());

    // With icons a click on the icon pops the window's menu up at the top
    // left of its list.
    qb->Appearance().SetUseTableIcons(true);
    QTest::mouseClick(table, Qt::LeftButton, {}, icon);
    QMenu* menu = Shown(dialog);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pos(), table->mapToGlobal(QPoint(vtqbgeom::FrameWidth, vtqbgeom::FrameWidth + vtqbgeom::SmallCaptionHeight)));
    ASSERT_EQ(validated_.size(), 1u);
    EXPECT_EQ(validated_[0].Object, table->Datasource());
    menu->hide();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(PaneMenusFixture, TheFieldsListTakesTheTableColourAndAppearanceResetsTheWidth) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    TvtQBDatasourceWindow* window = WindowWithAlias(canvas, "c");
    ASSERT_NE(window, nullptr);
    TvtQBFieldsList* list = window->FieldsList();
    // A point of the list's background right of the texts of the last row,
    // and one below every row.
    auto colours = [&] {
        list->resize(list->width(), list->GetContentHeight() + 30);
        const QImage image = list->viewport()->grab().toImage();
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        return std::pair{image.pixelColor(last.right() - 2, last.center().y()),
                         image.pixelColor(image.width() / 2, image.height() - 3)};
    };
    // The default, clWindow, is the theme's base colour.
    const QColor base = window->palette().color(QPalette::Base);
    EXPECT_EQ(colours(), std::pair(base, base));
    window->resize(window->width() + 40, window->height());
    qb->Appearance().SetTableColor(TvtColor(0x0080FFu));  // orange: red 255, green 128
    const QColor orange(255, 128, 0);
    EXPECT_EQ(colours(), std::pair(orange, orange));
    // Every window took the colour, and the default width again.
    for (TvtQBDatasourceWindow* w : canvas->Windows()) {
        EXPECT_EQ(w->FieldsList()->palette().color(QPalette::Base), orange);
        EXPECT_EQ(w->width(), qb->GetDefaultTableWidth());
    }
    // A window made afterwards has it from the start.
    ASSERT_TRUE(dialog.SelectView(false));
    dialog.SetQueryText("select r.id from orders r");
    ASSERT_TRUE(dialog.SelectView(true));
    TvtQBDatasourceWindow* fresh = WindowWithAlias(dialog.DesignPane()->Canvas(), "r");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->FieldsList()->palette().color(QPalette::Base), orange);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// ---- the pane's background image and its wheel

TEST_F(PaneMenusFixture, TheBackgroundImageIsDrawnOnceAtTheOriginOrTiled) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.id from customers c");
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    qb->Appearance().SetBkColor(TvtColor(0xFFFFFFu));
    // A 6 x 6 picture: red with a blue top-left pixel, so each tile's
    // origin shows.
    QImage picture(6, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.setPixelColor(0, 0, Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    qb->Appearance().SetBkImage({"", png.toStdString()});
    // Far from the window (which sits at 10, 10).
    const int x0 = canvas->width() - 60, y0 = canvas->height() - 60;
    struct Case {
        TvtBkImagePos pos;
        QPoint point;
        QColor colour;
    };
    const Case cases[] = {
        {bkipTopLeft, {0, 0}, Qt::blue},
        {bkipTopLeft, {5, 5}, Qt::red},
        {bkipTopLeft, {6, 2}, Qt::white},
        {bkipTopLeft, {x0, y0}, Qt::white},
        {bkipTile, {6, 0}, Qt::blue},
        {bkipTile, {6, 2}, Qt::red},
        {bkipTile, {x0 - x0 % 6, y0 - y0 % 6}, Qt::blue},
        {bkipTile, {x0 - x0 % 6 + 1, y0 - y0 % 6}, Qt::red},
    };
    for (const Case& c : cases) {
        qb->Appearance().SetBkImagePos(c.pos);
        const QImage image = canvas->grab().toImage();
        EXPECT_EQ(image.pixelColor(c.point), c.colour) << c.pos << " at " << c.point.x() << "," << c.point.y();
    }
    // Bytes that are no picture leave the plain background.
    qb->Appearance().SetBkImage({"", "not a picture"});
    EXPECT_EQ(canvas->grab().toImage().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(PaneMenusFixture, TheWheelScrollsTheVerticalBarOrWithShiftTheHorizontalOne) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.id from customers c");
    TvtQBDesignPane* pane = dialog.DesignPane();
    TvtQBDesignCanvas* canvas = pane->Canvas();
    TvtQBDatasourceWindow* window = WindowWithAlias(canvas, "c");
    ASSERT_NE(window, nullptr);
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        const QPoint at = pane->viewport()->rect().center();
        QWheelEvent event(at, pane->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane->viewport(), &event);
        return event.isAccepted();
    };
    QScrollBar* v = pane->verticalScrollBar();
    QScrollBar* h = pane->horizontalScrollBar();
    // The content fits: neither bar is shown and the wheel is not taken.
    ASSERT_FALSE(v->isVisible() || h->isVisible());
    EXPECT_FALSE(wheel(-120, Qt::NoModifier));
    EXPECT_FALSE(wheel(-120, Qt::ShiftModifier));

    // A window far to the right and below makes both bars.
    window->PlaceAt({2000, 2000, window->width(), window->height()});
    QApplication::processEvents();
    ASSERT_TRUE(v->isVisible() && h->isVisible());
    struct Case {
        int delta;
        Qt::KeyboardModifiers mods;
        int vertical, horizontal;  // the bars' moves
        bool taken;
    };
    const Case cases[] = {
        {-120, Qt::NoModifier, 120, 0, true},
        {120, Qt::NoModifier, -120, 0, true},
        {-120, Qt::ShiftModifier, 0, 120, true},
        {-240, Qt::ShiftModifier, 0, 240, true},
        {-120, Qt::ControlModifier, 0, 0, false},
        {-120, Qt::ShiftModifier | Qt::ControlModifier, 0, 0, false},
    };
    for (const Case& c : cases) {
        v->setValue(300);
        h->setValue(300);
        EXPECT_EQ(wheel(c.delta, c.mods), c.taken) << c.delta << " " << c.mods;
        EXPECT_EQ(v->value() - 300, c.vertical) << c.delta << " " << c.mods;
        EXPECT_EQ(h->value() - 300, c.horizontal) << c.delta << " " << c.mods;
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

}  // namespace
