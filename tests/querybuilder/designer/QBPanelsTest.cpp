// The query builder's side panes, offscreen: the shared popup menu rendered
// from its model, the in-process drag controller driven by QTest mouse and
// key events between two widgets, and the tree panels of the query dialog
// on the sample database (catalog names listed in one batch, objects added
// by double click and by drag, the sides laid out from their options).

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "engine/CoreMeta.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQBLocalizer.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBUnits.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBDragController.h"
#include "querybuilder/designer/widgets/vtQBMenus.h"
#include "querybuilder/designer/widgets/vtQBSelectListGrid.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <optional>

using apptest::TUiScope;
using qbtest::TreeItem;

namespace {

// ---- the popup menu from its model ----

TEST(QBMenus, TheMenuShowsTheModelAndItsActionsRunTheHandlers) {
    TvtMenuModel model;
    std::vector<std::string> ran;
    auto item = [&](const char* caption, bool enabled, bool checked, bool isDefault) {
        TvtMenuItem i;
        i.Caption = caption;
        i.Enabled = enabled;
        i.Checked = checked;
        i.Default = isDefault;
        i.Handler = [&ran, caption] { ran.push_back(caption); };
        return i;
    };
    model.Add(item("&Properties...", true, false, true));
    model.Add(item("Disabled", false, false, false));
    model.Add(TvtMenuItem{"-", "", true, false, false, nullptr, {}, {}});
    TvtMenuItem sub{"Union", "", true, false, false, nullptr, {}, {}};
    sub.Items.push_back(item("Union All", true, true, false));
    sub.Items.push_back(item("New Union", true, false, false));
    model.Add(std::move(sub));

    QMenu menu;
    menu.addAction("stale entry");
    FillQMenuFromModel(menu, model);
    const QList<QAction*> top = menu.actions();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0]->text(), "&Properties...");
    EXPECT_TRUE(top[0]->font().bold());
    EXPECT_EQ(menu.defaultAction(), top[0]);
    EXPECT_FALSE(top[1]->isEnabled());
    EXPECT_TRUE(top[2]->isSeparator());
    ASSERT_NE(top[3]->menu(), nullptr);
    const QList<QAction*> inner = top[3]->menu()->actions();
    ASSERT_EQ(inner.size(), 2);
    EXPECT_TRUE(inner[0]->isCheckable() && inner[0]->isChecked());
    EXPECT_FALSE(inner[1]->isChecked());
    EXPECT_EQ(FindMenuAction(menu, "New Union"), inner[1]);
    EXPECT_EQ(FindMenuAction(menu, "Properties..."), top[0]);
    EXPECT_EQ(FindMenuAction(menu, "Missing"), nullptr);

    // The model may be cleared while the menu is up: the actions still run.
    model.Clear();
    top[0]->trigger();
    inner[1]->trigger();
    top[1]->trigger();  // disabled: nothing
    EXPECT_EQ(ran, (std::vector<std::string>{"&Properties...", "New Union"}));
    FillQMenuFromModel(menu, model);
    EXPECT_TRUE(menu.actions().isEmpty());
}

// ---- the drag controller ----

class DragFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host_.resize(400, 200);
        source_ = new QWidget(&host_);
        source_->setGeometry(0, 0, 150, 200);
        target_ = new QWidget(&host_);
        target_->setGeometry(200, 0, 200, 200);
        host_.show();
        auto& drag = TvtDragController::Instance();
        // Only the upper half of the source has something to drag.
        drag.AttachSource(source_, [](const QPoint& p) { return p.y() < 100 ? QVariant(p.y() / 20) : QVariant(); });
        // The target takes drops on its left half only.
        drag.RegisterTarget(target_, {[this](const TvtDragObject& o, const QPoint& p) {
                                          ++overs_;
                                          EXPECT_EQ(o.Source, source_);
                                          return p.x() < 100;
                                      },
                                      [this](const TvtDragObject& o, const QPoint& p) {
                                          drops_.push_back({o.Data.toInt(), p});
                                      },
                                      [this](const TvtDragObject&) { ++leaves_; }});
    }
    void TearDown() override {
        auto& drag = TvtDragController::Instance();
        drag.Cancel();
        drag.DetachSource(source_);
        drag.UnregisterTarget(target_);
        QTest::mouseRelease(source_, Qt::LeftButton);  // the test's button state
    }
    // A point of the target in the source's coordinates (where moves go).
    QPoint OnTarget(int x, int y) const { return source_->mapFromGlobal(target_->mapToGlobal(QPoint(x, y))); }

    QWidget host_;
    QWidget* source_ = nullptr;
    QWidget* target_ = nullptr;
    int overs_ = 0;
    int leaves_ = 0;
    std::vector<std::pair<int, QPoint>> drops_;
};

TEST_F(DragFixture, APressAndFivePixelsStartTheDragAndReleaseDropsWhereAccepted) {
    auto& drag = TvtDragController::Instance();
    QSignalSpy started(&drag, &TvtDragController::DragStarted);
    QSignalSpy ended(&drag, &TvtDragController::DragEnded);
    QTest::mousePress(source_, Qt::LeftButton, {}, QPoint(10, 45));
    EXPECT_TRUE(drag.Armed());
    QTest::mouseMove(source_, QPoint(14, 49));  // 4 pixels each way: still a click
    EXPECT_FALSE(drag.Dragging());
    QTest::mouseMove(source_, QPoint(10, 50));  // 5 pixels down
    EXPECT_TRUE(drag.Dragging());
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(drag.CurrentTarget(), nullptr);

    QTest::mouseMove(source_, OnTarget(150, 10));  // over the refusing half
    EXPECT_EQ(drag.CurrentTarget(), target_);
    EXPECT_FALSE(drag.Accepted());
    QTest::mouseMove(source_, OnTarget(30, 40));
    EXPECT_TRUE(drag.Accepted());
    EXPECT_GE(overs_, 2);
    QTest::mouseRelease(source_, Qt::LeftButton, {}, OnTarget(30, 40));
    ASSERT_EQ(drops_.size(), 1u);
    EXPECT_EQ(drops_[0].first, 2) << "the payload of the press point (y 45)";
    EXPECT_EQ(drops_[0].second, QPoint(30, 40)) << "in the target's coordinates";
    EXPECT_FALSE(drag.Dragging());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended[0][0].toBool());
    EXPECT_EQ(leaves_, 0) << "a drop is no leave";
}

TEST_F(DragFixture, RefusedReleasesEscapeAndEmptySpotsDropNothing) {
    auto& drag = TvtDragController::Instance();
    QSignalSpy ended(&drag, &TvtDragController::DragEnded);

    // Released over the refusing half.
    QTest::mousePress(source_, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(source_, OnTarget(150, 10));
    QTest::mouseRelease(source_, Qt::LeftButton, {}, OnTarget(150, 10));
    EXPECT_FALSE(drag.Dragging());

    // Escape over an accepting spot: cancelled, the release drops nothing.
    QTest::mousePress(source_, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(source_, OnTarget(20, 20));
    ASSERT_TRUE(drag.Accepted());
    QTest::keyClick(source_, Qt::Key_Escape);
    EXPECT_FALSE(drag.Dragging());
    EXPECT_EQ(leaves_, 2) << "the refused release and Escape both leave the target";
    QTest::mouseRelease(source_, Qt::LeftButton, {}, OnTarget(20, 20));

    // A press where the source has nothing arms nothing.
    QTest::mousePress(source_, Qt::LeftButton, {}, QPoint(10, 150));
    EXPECT_FALSE(drag.Armed());
    QTest::mouseMove(source_, OnTarget(20, 20));
    EXPECT_FALSE(drag.Dragging());
    QTest::mouseRelease(source_, Qt::LeftButton, {}, OnTarget(20, 20));

    // A click (press and release within the threshold) is no drag either.
    QTest::mousePress(source_, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(source_, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_FALSE(drag.Armed());

    EXPECT_TRUE(drops_.empty());
    ASSERT_EQ(ended.count(), 2);
    EXPECT_FALSE(ended[0][0].toBool());
    EXPECT_FALSE(ended[1][0].toBool());
}

// ---- the tree panels in the query dialog on the sample database ----

class PanelsFixture : public qbtest::TSampleFixture {
protected:
    PanelsFixture() : TSampleFixture(kTablesAndViews) {}

    static std::vector<std::string> Texts(QTreeWidget* tree) {
        std::vector<std::string> texts;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            texts.push_back((*it)->text(0).toStdString());
        return texts;
    }
    // python3's sqlite3: the catalog's table and view names.
    static std::vector<std::string> SqliteNames() {
        const auto r = testsupport::RunPython(
            "import sqlite3, sys\n"
            "for (n,) in sqlite3.connect(sys.argv[1]).execute(\"select name from sqlite_master where type in "
            "('table','view') and name not like 'sqlite_%' order by name\"): print(n)",
            {db_->path});
        return qbtest::OutputLines(r.out);
    }
};

TEST_F(PanelsFixture, TheMetadataTreeListsTheCatalogAndADoubleClickAddsTheObject) {
    TUiScope scope;
    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.Setup(&database_, "Query1", "", params);
    TvtQueryBuilderPanels* panels = dialog.Panels();
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(panels->Builder(), dialog.QueryBuilder());
    ASSERT_TRUE(dialog.InDesignView());
    dialog.show();
    ASSERT_TRUE(dialog.MetadataLoaded());
    EXPECT_EQ(panels->MetadataFillCount(), 2) << "once empty when attached, once with the catalog";

    const std::vector<std::string> shown = Texts(panels->MetadataTree());
    for (const std::string& name : SqliteNames())
        EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name << " missing from the tree";
    EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "nothing designed yet";

    // A double click on a table adds it to the query.
    QTreeWidget* tree = panels->MetadataTree();
    QTreeWidgetItem* customers = TreeItem(tree, "customers");
    ASSERT_NE(customers, nullptr);
    qbtest::DoubleClickTreeItem(tree, customers);
    const std::string sql = dialog.GetQueryText();
    EXPECT_NE(sql.find("customers"), std::string::npos) << sql;
    EXPECT_TRUE(dialog.OkButton()->isEnabled()) << "OK follows the query as it changes";
    // The structure tree shows the new datasource under FROM.
    QTreeWidgetItem* from = TreeItem(panels->StructureTree(), "FROM");
    ASSERT_NE(from, nullptr);
    ASSERT_EQ(from->childCount(), 1);
    EXPECT_NE(from->child(0)->text(0).indexOf("customers"), -1);

    // A catalog object dragged from the tree onto a pane that takes it.
    QWidget* center = panels->Center();
    auto& drag = TvtDragController::Instance();
    drag.RegisterTarget(center, {[](const TvtDragObject&, const QPoint&) { return true; },
                                 [panels](const TvtDragObject& o, const QPoint&) {
                                     panels->AddMetadataObject(static_cast<TvtMetadataObject*>(o.Data.value<void*>()));
                                 },
                                 {}});
    QTreeWidgetItem* orders = TreeItem(tree, "orders");
    ASSERT_NE(orders, nullptr);
    tree->scrollToItem(orders);
    const QPoint start = tree->visualItemRect(orders).center();
    const QPoint drop = tree->viewport()->mapFromGlobal(center->mapToGlobal(center->rect().center()));
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(tree->viewport(), start + QPoint(0, 8));
    ASSERT_TRUE(drag.Dragging());
    QTest::mouseMove(tree->viewport(), drop);
    EXPECT_TRUE(drag.Accepted());
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, drop);
    drag.UnregisterTarget(center);
    EXPECT_NE(dialog.GetQueryText().find("orders"), std::string::npos) << dialog.GetQueryText();
    from = TreeItem(panels->StructureTree(), "FROM");
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->childCount(), 2);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// Choosing a node of the structure tree, by mouse or keyboard, takes the
// designer to that part of the query; a double click opens its properties.
TEST_F(PanelsFixture, TheStructureTreeNavigatesByClickKeyboardAndDoubleClick) {
    TUiScope scope;
    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.Setup(&database_, "Query1",
                 "select c.id, c.name, o.total from customers c inner join orders o on o.customer_id = c.id "
                 "where c.id in (select customer_id from orders)",
                 params);
    dialog.show();
    ASSERT_TRUE(dialog.SelectView(true));
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    EXPECT_TRUE(dialog.Panels()->StructureSide().Outer->isHidden()) << "hidden in the query dialog";
    qb->TreeOptions().SetTreeVisible(true);
    QTreeWidget* tree = dialog.Panels()->StructureTree();
    ASSERT_FALSE(dialog.Panels()->StructureSide().Outer->isHidden());
    TvtSubQuery* main = &qb->GetQuery();
    TvtUnionSubQuery* part = main->GetFirstUnionSubQuery();
    auto* control = dynamic_cast<TvtQBSelectListGridControl*>(part->GetSelectList()->GetControlIntf());
    ASSERT_NE(control, nullptr);
    TvtQBSelectListGrid* grid = control->Grid();
    const int dataColumn = grid->GridModel().FixedCols() + 1;

    // A nested sub-query's node makes it the active sub-query.
    QTreeWidgetItem* nested = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->parent() && (*it)->text(0).startsWith("Select orders.customer_id")) nested = *it;
    ASSERT_NE(nested, nullptr);
    tree->scrollToItem(nested);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(nested).center());
    EXPECT_NE(qb->GetActiveSubQuery(), main);
    EXPECT_EQ(qb->GetActiveSubQuery()->GetCaption(), nested->text(0).toStdString());

    // An output field: its sub-query, and the grid on its row.
    QTreeWidgetItem* total = TreeItem(tree, "o.total");
    ASSERT_NE(total, nullptr);
    tree->scrollToItem(total);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(total).center());
    EXPECT_EQ(qb->GetActiveSubQuery(), main);
    EXPECT_EQ(grid->CurrentGridRow(), 3);
    EXPECT_EQ(grid->CurrentGridCol(), dataColumn);
    // The keyboard moves the selection, and the grid follows.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(tree->currentItem()->text(0), "c.name");
    EXPECT_EQ(grid->CurrentGridRow(), 2);
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(grid->CurrentGridRow(), 1);

    // A double click on a datasource opens its properties.
    QTreeWidgetItem* from = TreeItem(tree, "FROM");
    ASSERT_NE(from, nullptr);
    ASSERT_GT(from->childCount(), 0);
    bool opened = false;
    scope.Ui().ExpectDialog([&](QDialog& d) {
        opened = true;
        EXPECT_EQ(d.windowTitle(), "Datasource Properties");
        d.reject();
    });
    qbtest::DoubleClickTreeItem(tree, from->child(0));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(PanelsFixture, TheSidesFollowTheirOptionsTheAppearanceAndTheLanguage) {
    TUiScope scope;
    // The languages exist before the component, which subscribes to them.
    std::optional<TvtQueryBuilderUnits> units;
    if (!GetLanguageManager())
        units.emplace();
    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.Setup(&database_, "Query1", "select id, name from customers", params);
    dialog.show();
    ASSERT_TRUE(dialog.SelectView(true));
    TvtQueryBuilderPanels* panels = dialog.Panels();
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    int centreRefreshes = 0;
    panels->OnApplyAppearance = [&] { ++centreRefreshes; };

    // The structure tree shows the query's fields and source.
    const std::vector<std::string> structure = Texts(panels->StructureTree());
    EXPECT_NE(std::find(structure.begin(), structure.end(), "FIELDS"), structure.end());
    EXPECT_NE(std::find(structure.begin(), structure.end(), "FROM"), structure.end());

    // Hiding a tree hides its panel and splitter; showing brings them back.
    qb->TreeOptions().SetTreeVisible(false);
    EXPECT_TRUE(panels->StructureSide().Outer->isHidden());
    EXPECT_TRUE(panels->StructureSide().Splitter->isHidden());
    qb->TreeOptions().SetTreeVisible(true);
    EXPECT_FALSE(panels->StructureSide().Outer->isHidden());

    // Width 0 collapses the side, a width restores it at that width.
    qb->TreeOptionsMetadata().SetTreeWidth(0);
    qb->TreeOptionsMetadata().Changed();
    EXPECT_EQ(panels->MetadataSide().Outer->width(), 0);
    qb->TreeOptionsMetadata().SetTreeWidth(120);
    qb->TreeOptionsMetadata().Changed();
    EXPECT_EQ(panels->MetadataSide().Outer->width(), 120);

    // Border style, border width and splitter width reach both sides.
    qb->Appearance().SetBorderStyle(qbbsUltraFlat);
    qb->Appearance().SetBorderWidth(2);
    qb->Appearance().SetTreeSplitterWidth(6);
    for (TvtQBTreeSide* side : {&panels->StructureSide(), &panels->MetadataSide()}) {
        EXPECT_EQ(side->Inner->frameShape(), QFrame::Box);
        EXPECT_EQ(side->Outer->contentsMargins().left(), TvtPageControlBase::GetFrameWidth() + 2);
        EXPECT_EQ(side->Splitter->width(), 6);
    }
    qb->Appearance().SetBorderStyle(qbbsNone);
    EXPECT_EQ(panels->StructureSide().Inner->frameShape(), QFrame::NoFrame);
    EXPECT_GT(centreRefreshes, 0);

    // A tree font and colour of the component's.
    TvtFont font;
    font.Size = 13;
    font.Style = fsBold;
    qb->Appearance().SetTreeFont(font);
    EXPECT_EQ(panels->MetadataTree()->font().pointSize(), 13);
    EXPECT_TRUE(panels->StructureTree()->font().bold());

    // A language change refreshes the appearance; the trees stay filled.
    TvtQBLanguageManager* manager = GetLanguageManager();
    ASSERT_NE(manager, nullptr);
    const int before = centreRefreshes;
    manager->SelectLanguageForTesting(manager->FindLanguage("German"));
    manager->SelectLanguageForTesting(nullptr);
    EXPECT_GE(centreRefreshes, before + 2);
    EXPECT_EQ(panels->layoutDirection(), Qt::LeftToRight);
    EXPECT_GT(panels->MetadataTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

}  // namespace
