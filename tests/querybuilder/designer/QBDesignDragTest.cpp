// Drags on the query dialog's design pane over the sample SQLite database,
// offscreen, through the one drag controller: catalog objects from the
// metadata tree onto the pane, fields onto fields of other windows (links
// under the linking rules and their events), the fields list's columns,
// and bad input (handlers that remove their own window, windows dragged
// past the origin). python3's sqlite3 is the oracle of rows.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "engine/CoreMeta.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBDragController.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include <functional>

using apptest::TUiScope;
using qbtest::ClickCheck;
using qbtest::RowOf;
using qbtest::TreeItem;

namespace {

class DesignDragFixture : public qbtest::TSampleFixture {
protected:
    DesignDragFixture() : TSampleFixture(kTablesAndViews) {}
    void TearDown() override {
        TvtDragController::Instance().Cancel();
        TSampleFixture::TearDown();
    }

    // Opens the dialog on the text in the design view.
    void Open(TfmQueryBuilder& dialog, const std::string& sql = {}) {
        OpenDesign(dialog, sql.empty() ? std::nullopt : std::optional(sql), {1000, 640});
    }

    // Double-clicks a node of the metadata tree as the user does.
    static void DoubleClickObject(TfmQueryBuilder& dialog, const QString& name) {
        QTreeWidget* tree = dialog.Panels()->MetadataTree();
        QTreeWidgetItem* item = TreeItem(tree, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        qbtest::DoubleClickTreeItem(tree, item);
    }
    static TvtQBDatasourceWindow* WindowOf(TvtQBDesignCanvas* canvas, const std::string& table) {
        for (TvtQBDatasourceWindow* w : canvas->Windows())
            if (w->Datasource() && w->Caption().contains(QString::fromStdString(table)))
                return w;
        return nullptr;
    }
    static QPoint RowPoint(TvtQBFieldsList* list, int row) {
        return list->visualItemRect(list->item(row)).center() + QPoint(20, 0);
    }

    struct TDragResult {
        bool Started = false;
        bool Accepted = false;
    };
    // Presses on a widget (source coordinates), passes the threshold, moves
    // to a point of any widget and releases there; every event goes to the
    // source as the mouse grab does.
    static TDragResult Drag(QWidget* source, QPoint start, QWidget* target, QPoint to) {
        auto& drag = TvtDragController::Instance();
        TDragResult r;
        QTest::mousePress(source, Qt::LeftButton, {}, start);
        QTest::mouseMove(source, start + QPoint(0, 8));
        r.Started = drag.Dragging();
        const QPoint end = source->mapFromGlobal(target->mapToGlobal(to));
        QTest::mouseMove(source, end);
        r.Accepted = drag.Accepted();
        QTest::mouseRelease(source, Qt::LeftButton, {}, end);
        QApplication::processEvents();
        return r;
    }
    static TDragResult DragField(TvtQBDatasourceWindow* from, const std::string& fromField, TvtQBDatasourceWindow* to,
                                 const std::string& toField) {
        const int a = fromField == "*" ? 0 : RowOf(from, fromField);
        const int b = toField == "*" ? 0 : RowOf(to, toField);
        EXPECT_GE(a, 0) << fromField;
        EXPECT_GE(b, 0) << toField;
        return Drag(from->FieldsList()->viewport(), RowPoint(from->FieldsList(), a), to->FieldsList()->viewport(),
                    RowPoint(to->FieldsList(), b));
    }
    static std::string Rows(const std::string& query) { return SortedRows(query); }
};

// The whole path a user takes: two tables from the catalog, output fields
// checked, a link drawn from orders.customer_id onto customers.id.
TEST_F(DesignDragFixture, TablesFromTheTreeAndAFieldDraggedOntoAFieldMakeTheJoin) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    DoubleClickObject(dialog, "customers");
    DoubleClickObject(dialog, "orders");
    TvtQBDatasourceWindow* c = WindowOf(canvas, "customers");
    TvtQBDatasourceWindow* o = WindowOf(canvas, "orders");
    ASSERT_TRUE(c && o);
    EXPECT_EQ(c->pos(), QPoint(10, 10));
    EXPECT_EQ(o->pos(), QPoint(230, 10));

    TvtSelectList* select = canvas->Part()->GetSelectList();
    const int rowsBefore = select->GetCount();
    ClickCheck(c, RowOf(c, "name"));
    ClickCheck(o, RowOf(o, "total"));
    EXPECT_EQ(select->GetCount(), rowsBefore + 2);

    // The events see where the drag started and where it ends.
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    std::vector<std::string> events;
    auto name = [](TvtMetadataField* f) { return f ? f->GetNameStrNotQuoted() : std::string("*"); };
    qb->Events().OnBeforeDatasourceFieldDrag = [&](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource* d, TvtMetadataField* f,
                                          bool&) {
        events.push_back("before " + std::string(d == o->Datasource() ? "o." : "?.") + name(f));
    };
    qb->Events().OnLinkDragOver = [&](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource* from, TvtMetadataField* ff,
                             TvtDatasource* to, TvtMetadataField* tf, TvtMetadataRelation*, bool&) {
        if (events.empty() || events.back().rfind("over", 0) != 0)
            events.push_back("over " + std::string(from == o->Datasource() ? "o." : "?.") + name(ff) + " " +
                             std::string(to == c->Datasource() ? "c." : "?.") + name(tf));
    };
    qb->Events().OnLinkCreating = [&](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*, TvtMetadataField* ff,
                             TvtDatasource*, TvtMetadataField* tf, TvtMetadataRelation*,
                             bool&) { events.push_back("creating " + name(ff) + " " + name(tf)); };
    TvtLink* created = nullptr;
    qb->Events().OnLinkCreated = [&](TvtQueryBuilder&, TvtLink* link) {
        created = link;
        events.push_back("created");
    };

    const TDragResult r = DragField(o, "customer_id", c, "id");
    EXPECT_TRUE(r.Started);
    EXPECT_TRUE(r.Accepted);
    EXPECT_EQ(events, (std::vector<std::string>{"before o.customer_id", "over o.customer_id c.id",
                                                "creating customer_id id", "created"}));
    ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
    TvtQBLinkLine* line = canvas->VisibleLinks()[0];
    EXPECT_EQ(line->Link(), created);
    // The drag's source is written first in the join condition; the model
    // keeps the datasource that stands earlier in FROM as the link's first
    // end, so the line runs from customers' id to orders' customer_id.
    const std::string sql = dialog.GetQueryText();
    const std::string lower = QString::fromStdString(sql).toLower().toStdString();
    EXPECT_NE(lower.find("orders.customer_id = customers.id"), std::string::npos) << sql;
    EXPECT_EQ(line->Link()->GetLeftDatasource(), c->Datasource());
    EXPECT_EQ(line->Link()->GetRightDatasource(), o->Datasource());

    // The grabbed pane has the link colour on the first stub, out of
    // customers' right edge, and the background beside it.
    const vtqblink::TvtLinkRoute& route = line->Route();
    EXPECT_TRUE(route.FirstSideRight);
    EXPECT_FALSE(route.SecondSideRight);
    EXPECT_EQ(route.Points[0].X, c->x() + c->width());
    EXPECT_EQ(route.Points[3].X, o->x());
    const QImage image = canvas->grab().toImage();
    const QPoint stub((route.Points[0].X + route.Points[1].X) / 2, route.Points[0].Y);
    EXPECT_EQ(image.pixelColor(stub), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(stub + QPoint(0, 10)), QColor(Qt::white));

    EXPECT_EQ(Rows(sql), Rows("select c.name, o.total from customers c join orders o on o.customer_id = c.id")) << sql;

    // The text given back keeps every window where it was.
    ASSERT_TRUE(dialog.SelectView(false));
    ASSERT_TRUE(dialog.SelectView(true));
    canvas = dialog.DesignPane()->Canvas();
    ASSERT_EQ(canvas->Windows().size(), 2u);
    EXPECT_EQ(WindowOf(canvas, "customers")->pos(), QPoint(10, 10));
    EXPECT_EQ(WindowOf(canvas, "orders")->pos(), QPoint(230, 10));
    EXPECT_EQ(canvas->VisibleLinks().size(), 1u);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// The linking rules, each a drag over the same two windows of a fresh
// dialog: what is refused leaves no link and fires no creating event.
TEST_F(DesignDragFixture, FieldDragsFollowTheLinkingRulesAndTheirEvents) {
    struct TCase {
        const char* Name;
        std::function<void(TvtQueryBuilder&, TvtQBDatasourceWindow* c, TvtQBDatasourceWindow* o)> Setup;
        const char* FromTable;
        const char* FromField;
        const char* ToTable;
        const char* ToField;
        bool Started, Accepted;
        int Links;  // after the drop
    };
    auto typed = [](TvtQBDatasourceWindow* w, const std::string& field, TFieldType type) {
        w->FieldsList()->FieldAt(RowOf(w, field))->FieldType = type;
    };
    const std::vector<TCase> cases = {
        {"allowed", {}, "orders", "customer_id", "customers", "id", true, true, 2},
        {"same datasource", {}, "orders", "customer_id", "orders", "id", true, false, 1},
        {"onto the asterisk item", {}, "orders", "customer_id", "customers", "*", true, false, 1},
        {"from the asterisk item", {}, "orders", "*", "customers", "id", true, false, 1},
        {"the linked pair again", {}, "orders", "id", "customers", "city", true, false, 1},
        {"the linked pair reversed", {}, "customers", "city", "orders", "id", true, false, 1},
        {"links denied", [](TvtQueryBuilder& b, auto, auto) { b.LinkOptions().SetLinkManipulations(lmDeny); },
         "orders", "customer_id", "customers", "id", true, false, 1},
        {"relations only, no relation",
         [](TvtQueryBuilder& b, auto, auto) { b.LinkOptions().SetLinkManipulations(lmAllowRelationsOnly); }, "orders",
         "customer_id", "customers", "id", true, false, 1},
        {"compatible types only, integer onto smallint",
         [&](TvtQueryBuilder& b, TvtQBDatasourceWindow* c, TvtQBDatasourceWindow* o) {
             b.LinkOptions().SetLinkCompatibleTypesOnly(true);
             typed(o, "customer_id", ftInteger);
             typed(c, "id", ftSmallint);
         },
         "orders", "customer_id", "customers", "id", true, false, 1},
        {"compatible types only, integer onto integer",
         [&](TvtQueryBuilder& b, TvtQBDatasourceWindow* c, TvtQBDatasourceWindow* o) {
             b.LinkOptions().SetLinkCompatibleTypesOnly(true);
             typed(o, "customer_id", ftInteger);
             typed(c, "id", ftInteger);
         },
         "orders", "customer_id", "customers", "id", true, true, 2},
        {"drag-over event refuses",
         [](TvtQueryBuilder& b, auto, auto) {
             b.Events().OnLinkDragOver = [](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*, TvtMetadataField*,
                                   TvtDatasource*, TvtMetadataField*, TvtMetadataRelation*, bool& a) { a = false; };
         },
         "orders", "customer_id", "customers", "id", true, false, 1},
        {"creating event refuses",
         [](TvtQueryBuilder& b, auto, auto) {
             b.Events().OnLinkCreating = [](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*, TvtMetadataField*,
                                   TvtDatasource*, TvtMetadataField*, TvtMetadataRelation*, bool& a) { a = false; };
         },
         "orders", "customer_id", "customers", "id", true, true, 1},
        {"before-drag event refuses",
         [](TvtQueryBuilder& b, auto, auto) {
             b.Events().OnBeforeDatasourceFieldDrag = [](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*,
                                                TvtMetadataField*, bool& a) { a = false; };
         },
         "orders", "customer_id", "customers", "id", false, false, 1},
    };
    // One link exists from the start: orders.id = customers.city.
    const char* const sql = "select c.name from customers c inner join orders o on o.id = c.city";
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog, sql);
        TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
        TvtQBDatasourceWindow* c = WindowOf(canvas, "customers");
        TvtQBDatasourceWindow* o = WindowOf(canvas, "orders");
        ASSERT_TRUE(c && o);
        ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
        int created = 0;
        dialog.QueryBuilder()->Events().OnLinkCreated = [&](TvtQueryBuilder&, TvtLink*) { ++created; };
        if (t.Setup)
            t.Setup(*dialog.QueryBuilder(), c, o);
        auto window = [&](const std::string& table) { return table == "orders" ? o : c; };
        const TDragResult r = DragField(window(t.FromTable), t.FromField, window(t.ToTable), t.ToField);
        EXPECT_EQ(r.Started, t.Started);
        EXPECT_EQ(r.Accepted, t.Accepted);
        EXPECT_EQ(int(canvas->VisibleLinks().size()), t.Links);
        EXPECT_EQ(created, t.Links - 1);
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    }
}

TEST_F(DesignDragFixture, AMoveWithinTheThresholdIsAClickNotADrag) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select o.total from orders o");
    TvtQBDatasourceWindow* o = WindowOf(dialog.DesignPane()->Canvas(), "orders");
    ASSERT_NE(o, nullptr);
    QWidget* vp = o->FieldsList()->viewport();
    const QPoint start = RowPoint(o->FieldsList(), RowOf(o, "note"));
    int asked = 0;
    dialog.QueryBuilder()->Events().OnBeforeDatasourceFieldDrag = [&](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*,
                                                             TvtMetadataField*, bool&) { ++asked; };
    QTest::mousePress(vp, Qt::LeftButton, {}, start);
    QTest::mouseMove(vp, start + QPoint(4, 4));
    EXPECT_FALSE(TvtDragController::Instance().Dragging());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, start + QPoint(4, 4));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// Under a window system every mouse and key event reaches the application
// first for the top-level window (a QWindow, not a widget) and only then
// for its widget: these drags go through the dialog's window as the X
// server delivers them. A field onto a field and a catalog object onto the
// pane work; a release outside every window, Escape, a drop onto the
// window the field came from and the source window closed mid-drag end the
// drag and change nothing.
TEST_F(DesignDragFixture, DragsThroughTheTopLevelWindowAsAWindowSystemDeliversThem) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.name, o.total from customers c, orders o");
    QWindow* window = dialog.windowHandle();
    ASSERT_NE(window, nullptr);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    auto& drag = TvtDragController::Instance();
    auto global = [](TvtQBDatasourceWindow* w, const std::string& field) {
        return w->FieldsList()->viewport()->mapToGlobal(RowPoint(w->FieldsList(), RowOf(w, field)));
    };
    // Press, pass the threshold, (act midway,) move on and release, all on
    // the top-level window at global points.
    auto windowDrag = [&](QPoint from, QPoint to, const std::function<void()>& midway = {}) {
        QTest::mousePress(window, Qt::LeftButton, {}, window->mapFromGlobal(from));
        QTest::mouseMove(window, window->mapFromGlobal(from + QPoint(0, 8)));
        EXPECT_TRUE(drag.Dragging());
        if (midway)
            midway();
        QTest::mouseMove(window, window->mapFromGlobal(to));
        QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(to));
        QApplication::processEvents();
        EXPECT_FALSE(drag.Dragging());
        EXPECT_FALSE(drag.Armed());
    };
    const std::string before = dialog.GetQueryText();
    struct TCase {
        const char* Name;
        bool Escape;
        bool ToOwnWindow;
        bool Outside;
        bool CloseSource;
    };
    for (const TCase& t : {TCase{"released outside every window", false, false, true, false},
                           TCase{"Escape during the drag", true, false, false, false},
                           TCase{"onto the window it came from", false, true, false, false},
                           TCase{"the source window closed", false, false, false, true}}) {
        SCOPED_TRACE(t.Name);
        TvtQBDatasourceWindow* c = WindowOf(canvas, "customers");
        TvtQBDatasourceWindow* o = WindowOf(canvas, "orders");
        ASSERT_TRUE(c && o);
        const QPoint to = t.Outside       ? dialog.mapToGlobal(QPoint(-200, -200))
                          : t.ToOwnWindow ? global(o, "id")
                                          : global(c, "id");
        windowDrag(global(o, "customer_id"), to, [&] {
            if (t.Escape)
                QTest::keyClick(window, Qt::Key_Escape);
            if (t.CloseSource) {
                QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
                QApplication::sendEvent(o, &del);
                QApplication::processEvents();
                dialog.QueryBuilder()->FreeScheduled();
            }
        });
        EXPECT_TRUE(canvas->VisibleLinks().empty());
        if (t.CloseSource) {
            EXPECT_EQ(WindowOf(canvas, "orders"), nullptr);
            EXPECT_EQ(Rows(dialog.GetQueryText()), Rows("select name from customers")) << dialog.GetQueryText();
            DoubleClickObject(dialog, "orders");
            ClickCheck(WindowOf(canvas, "orders"), RowOf(WindowOf(canvas, "orders"), "total"));
        } else {
            EXPECT_EQ(dialog.GetQueryText(), before);
        }
    }

    // The join, and a catalog object dropped where the mouse lets go.
    TvtQBDatasourceWindow* c = WindowOf(canvas, "customers");
    TvtQBDatasourceWindow* o = WindowOf(canvas, "orders");
    windowDrag(global(o, "customer_id"), global(c, "id"));
    ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
    const std::string joined = dialog.GetQueryText();
    EXPECT_EQ(Rows(joined), Rows("select c.name, o.total from customers c join orders o on o.customer_id = c.id"))
        << joined;

    QTreeWidget* tree = dialog.Panels()->MetadataTree();
    QTreeWidgetItem* item = TreeItem(tree, "order_lines");
    ASSERT_NE(item, nullptr);
    tree->scrollToItem(item);
    const QPoint from = tree->viewport()->mapToGlobal(tree->visualItemRect(item).center());
    const QPoint drop(c->x() + 20, c->y() + c->height() + 40);
    windowDrag(from, canvas->mapToGlobal(drop));
    TvtQBDatasourceWindow* lines = WindowOf(canvas, "order_lines");
    ASSERT_NE(lines, nullptr);
    EXPECT_LE((lines->pos() - drop).manhattanLength(), 20) << lines->x() << "," << lines->y();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// The pane takes catalog objects from the metadata tree at the drop point
// and refuses what cannot be added.
TEST_F(DesignDragFixture, ThePaneTakesCatalogObjectsAtTheDropPointAndRefusesTheRest) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtQBDesignPane* pane = dialog.DesignPane();
    TvtQBDesignCanvas* canvas = pane->Canvas();
    QTreeWidget* tree = dialog.Panels()->MetadataTree();
    auto nodePoint = [&](const QString& text) {
        QTreeWidgetItem* item = TreeItem(tree, text);
        EXPECT_NE(item, nullptr) << text.toStdString();
        tree->scrollToItem(item);
        return tree->visualItemRect(item).center();
    };

    // A table dropped at (301, 121) of the pane: its window is there, on
    // the grid of 2.
    TDragResult r = Drag(tree->viewport(), nodePoint("order_lines"), pane->viewport(), QPoint(301, 121));
    EXPECT_TRUE(r.Started);
    EXPECT_TRUE(r.Accepted);
    ASSERT_EQ(canvas->Windows().size(), 1u);
    TvtQBDatasourceWindow* lines = WindowOf(canvas, "order_lines");
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->pos(), QPoint(300, 120));

    // Dropped onto a window, the object still goes to the pane at the point.
    const QPoint onList = RowPoint(lines->FieldsList(), 2);
    const QPoint inCanvas = lines->FieldsList()->viewport()->mapTo(canvas, onList);
    r = Drag(tree->viewport(), nodePoint("customers"), lines->FieldsList()->viewport(), onList);
    EXPECT_TRUE(r.Accepted);
    TvtQBDatasourceWindow* c = WindowOf(canvas, "customers");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pos(), QPoint(inCanvas.x() & ~1, inCanvas.y() & ~1));

    // Released beside the pane (over the tree itself): nothing is added,
    // even where the canvas runs on under the tree.
    canvas->resize(2000, canvas->height());
    r = Drag(tree->viewport(), nodePoint("orders"), tree->viewport(), nodePoint("all_types"));
    EXPECT_TRUE(r.Started);
    EXPECT_FALSE(r.Accepted);
    EXPECT_EQ(canvas->Windows().size(), 2u);

    // A folder node has nothing to drag.
    dialog.QueryBuilder()->TreeOptionsMetadata().SetGroupingType(ogtType);
    QApplication::processEvents();
    dialog.Panels()->ReloadMetadataTree();
    QTreeWidgetItem* folder = TreeItem(tree, "Tables");
    ASSERT_NE(folder, nullptr);
    tree->scrollToItem(folder);
    const QPoint empty = pane->viewport()->rect().bottomRight() - QPoint(30, 30);
    r = Drag(tree->viewport(), tree->visualItemRect(folder).center(), pane->viewport(), empty);
    EXPECT_FALSE(r.Started);
    EXPECT_EQ(canvas->Windows().size(), 2u);

    // A field dragged onto the empty pane, or onto another window's caption
    // (which is the pane's to decide), is refused and changes nothing.
    const std::string before = dialog.GetQueryText();
    TvtQBFieldsList* list = c->FieldsList();
    r = Drag(list->viewport(), RowPoint(list, RowOf(c, "id")), pane->viewport(), empty);
    EXPECT_TRUE(r.Started);
    EXPECT_FALSE(r.Accepted);
    r = Drag(list->viewport(), RowPoint(list, RowOf(c, "id")), lines, lines->CaptionBand().center());
    EXPECT_TRUE(r.Started);
    EXPECT_FALSE(r.Accepted);
    EXPECT_EQ(canvas->Windows().size(), 2u);
    EXPECT_TRUE(canvas->VisibleLinks().empty());
    EXPECT_EQ(dialog.GetQueryText(), before);

    // Other sources are the builder's drag events' to decide.
    QWidget other(&dialog);
    other.setGeometry(0, 0, 20, 20);
    other.show();
    int overs = 0, drops = 0;
    dialog.QueryBuilder()->Events().OnDragOver = [&](TvtUnionSubQuery*, void* source, int, int, TvtDragState, bool& accept) {
        ++overs;
        EXPECT_EQ(source, &other);
        EXPECT_TRUE(accept) << "accept starts true when the event is assigned";
    };
    const QPoint spot = pane->viewport()->rect().center();
    dialog.QueryBuilder()->Events().OnDragDrop = [&](TvtUnionSubQuery*, void*, int x, int y) {
        ++drops;
        EXPECT_EQ(QPoint(x, y), canvas->mapFrom(pane->viewport(), spot));
    };
    TvtDragController::Instance().AttachSource(&other, [](const QPoint&) { return QVariant(1); });
    r = Drag(&other, QPoint(5, 5), pane->viewport(), spot);
    TvtDragController::Instance().DetachSource(&other);
    EXPECT_TRUE(r.Accepted);
    EXPECT_GT(overs, 0);
    EXPECT_EQ(drops, 1);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// The four columns as the options say: key mark, name, type, description.
TEST_F(DesignDragFixture, TheFieldsListDrawsItsColumnsAsTheOptionsSay) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.name from customers c");
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    TvtQBDatasourceWindow* c = WindowOf(dialog.DesignPane()->Canvas(), "customers");
    ASSERT_NE(c, nullptr);
    TvtQBFieldsList* list = c->FieldsList();
    const int idRow = RowOf(c, "id"), nameRow = RowOf(c, "name");
    TvtMetadataField* id = list->FieldAt(idRow);
    TvtMetadataField* name = list->FieldAt(nameRow);
    id->PrimaryKey = true;
    id->FieldTypeName = "INTEGER";
    name->PrimaryKey = false;
    name->FieldTypeName = "DECIMAL";
    name->Precision = 12;
    name->Scale = 2;
    name->ShortDescription = "the customer";
    TvtFieldsListOptions& options = qb->FieldsListOptions();

    // Draws a row into an image and answers the slices it took.
    struct TRow {
        QImage Image;
        std::vector<TvtQBFieldsList::TSlice> Slices;
    };
    auto draw = [&](int row) {
        TRow r;
        r.Image = QImage(300, 16, QImage::Format_ARGB32);
        r.Image.fill(Qt::white);
        QPainter p(&r.Image);
        list->DrawListItem(p, row, QRect(0, 0, 300, 16), false);
        r.Slices = list->LastSlices();
        return r;
    };
    // Order 0 mark, 1 name, 2 type, 3 description; the description hidden.
    const int markWidth = options.MarkColumnOptions().GetWidth();
    ASSERT_EQ(markWidth, 10);
    TRow r = draw(idRow);
    ASSERT_EQ(r.Slices.size(), 3u);
    EXPECT_EQ(r.Slices[0].Left, 0);
    EXPECT_EQ(r.Slices[0].Right, markWidth);
    EXPECT_EQ(r.Slices[1].Left, markWidth);
    const int nameWidth = QFontMetrics([&] {
                              QFont f = list->font();
                              f.setBold(true);
                              return f;
                          }()).horizontalAdvance("id");
    EXPECT_EQ(r.Slices[1].Right, markWidth + nameWidth + options.NameColumnOptions().GetMargin())
        << "a primary key's name is bold";
    // The key picture is in the mark slice of the key row only.
    auto inked = [](const QImage& image, int left, int right) {
        int n = 0;
        for (int x = left; x < right; ++x)
            for (int y = 0; y < image.height(); ++y)
                n += image.pixelColor(x, y) != QColor(Qt::white);
        return n;
    };
    EXPECT_GT(inked(r.Image, 0, markWidth), 10);
    EXPECT_EQ(inked(draw(nameRow).Image, 0, markWidth), 0);
    // The asterisk item: a name, no type, no description slice.
    r = draw(0);
    ASSERT_EQ(r.Slices.size(), 2u);
    EXPECT_EQ(r.Slices[1].Column, 1);

    // The description shown with prefix and suffix, then drawn first.
    options.DescriptionColumnOptions().SetVisible(true);
    options.DescriptionColumnOptions().SetPrefix("[");
    options.DescriptionColumnOptions().SetSuffix("]");
    r = draw(nameRow);
    ASSERT_EQ(r.Slices.size(), 4u);
    const QFontMetrics metrics(list->font());
    EXPECT_EQ(r.Slices[2].Right - r.Slices[2].Left,
              metrics.horizontalAdvance("Decimal(12,2)") + options.TypeColumnOptions().GetMargin() + 1);
    EXPECT_EQ(r.Slices[3].Right - r.Slices[3].Left,
              metrics.horizontalAdvance("[the customer]") + options.DescriptionColumnOptions().GetMargin() + 1);
    options.DescriptionColumnOptions().SetDrawOrder(-1);
    r = draw(nameRow);
    ASSERT_EQ(r.Slices.size(), 4u);
    EXPECT_EQ(r.Slices[0].Left, 0);
    EXPECT_EQ(r.Slices[1].Left, r.Slices[0].Right) << "the mark follows the description";
    // A field with an empty description still shows the prefix and suffix.
    r = draw(RowOf(c, "city"));
    EXPECT_EQ(r.Slices[0].Right, metrics.horizontalAdvance("[]") + options.DescriptionColumnOptions().GetMargin() + 1);

    // Upper case type; a hidden mark column and a zero-width mark take no
    // slice.
    options.TypeColumnOptions().SetFieldTypeCase(ftcUpperCase);
    options.MarkColumnOptions().SetVisible(false);
    options.DescriptionColumnOptions().SetVisible(false);
    r = draw(nameRow);
    ASSERT_EQ(r.Slices.size(), 2u);
    EXPECT_EQ(r.Slices[1].Right - r.Slices[1].Left,
              metrics.horizontalAdvance("DECIMAL(12,2)") + options.TypeColumnOptions().GetMargin() + 1);
    options.MarkColumnOptions().SetVisible(true);
    options.MarkColumnOptions().SetWidth(0);
    options.MarkColumnOptions().SetPKIcon({});
    EXPECT_EQ(draw(idRow).Slices.size(), 2u);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(DesignDragFixture, ADoubleClickAddsOneMoreRowAndOnTheCheckBoxOnlyToggles) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.name from customers c");
    TvtQBDatasourceWindow* c = WindowOf(dialog.DesignPane()->Canvas(), "customers");
    ASSERT_NE(c, nullptr);
    TvtQBFieldsList* list = c->FieldsList();
    TvtSelectList* select = dialog.DesignPane()->Canvas()->Part()->GetSelectList();
    auto outputs = [&](const std::string& field) {
        int n = 0;
        for (int i = 0; i < select->GetCount(); ++i)
            n += select->GetItem(i)->GetExpressionText().find(field) != std::string::npos;
        return n;
    };
    const int nameRow = RowOf(c, "name");
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, nameRow));
    EXPECT_EQ(outputs("name"), 2) << "a second row for a field already output";
    // On the check box the double click is a second toggle, not a row.
    const int city = RowOf(c, "city");
    const QRect r = list->visualItemRect(list->item(city));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 6, r.center().y()));
    EXPECT_LE(outputs("city"), 1);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// Handlers that remove the window they were fired for, windows dragged
// past the pane's origin and names of 500 characters: never a crash.
TEST_F(DesignDragFixture, BadInputIsDeferredClampedOrElided) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.name, o.total from customers c inner join orders o on o.customer_id = c.id");
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    TvtQBDatasourceWindow* c = WindowOf(canvas, "customers");
    TvtQBDatasourceWindow* o = WindowOf(canvas, "orders");
    ASSERT_TRUE(c && o);

    // Dragged by its caption past the origin: clamped to (0, 0).
    const QPoint grip = c->CaptionBand().center() - QPoint(30, 0);
    QTest::mousePress(c, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(400, 300)), c->mapToGlobal(QPointF(grip - QPoint(400, 300))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c, &move);
    QTest::mouseRelease(c, Qt::LeftButton, {}, grip - QPoint(400, 300));
    EXPECT_EQ(c->pos(), QPoint(0, 0));
    ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
    EXPECT_GE(canvas->VisibleLinks()[0]->Route().Bounds.Left, -4);
    c->PlaceAt({400, 200, c->width(), c->height()});

    // A handler that removes the datasource whose check box it was fired
    // for: the window stays until the handler has returned, then goes.
    QPointer<TvtQBDatasourceWindow> guard(o);
    qb->Events().OnDatasourceFieldAdded = [&](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource* d, TvtMetadataField*,
                                     TvtSelectItem*) {
        d->Remove();
        EXPECT_TRUE(guard) << "not freed inside its own event";
    };
    ClickCheck(o, RowOf(o, "note"));
    QApplication::processEvents();
    qb->FreeScheduled();
    EXPECT_FALSE(guard);
    EXPECT_EQ(canvas->Windows().size(), 1u);
    EXPECT_TRUE(canvas->VisibleLinks().empty());
    EXPECT_EQ(Rows(dialog.GetQueryText()), Rows("select name from customers")) << dialog.GetQueryText();
    qb->Events().OnDatasourceFieldAdded = nullptr;

    // The same from the adding event (which then refuses), from a drag's
    // first event and from the link-created event.
    DoubleClickObject(dialog, "orders");
    o = WindowOf(canvas, "orders");
    ASSERT_NE(o, nullptr);
    qb->Events().OnDatasourceFieldAdding = [](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource* d, TvtMetadataField*,
                                     bool&) { d->Remove(); };
    ClickCheck(o, RowOf(o, "note"));
    QApplication::processEvents();
    EXPECT_EQ(canvas->Windows().size(), 1u);
    qb->Events().OnDatasourceFieldAdding = nullptr;

    DoubleClickObject(dialog, "orders");
    o = WindowOf(canvas, "orders");
    ASSERT_NE(o, nullptr);
    qb->Events().OnBeforeDatasourceFieldDrag = [](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource* d, TvtMetadataField*,
                                         bool&) { d->Remove(); };
    c = WindowOf(canvas, "customers");
    TDragResult r = DragField(o, "customer_id", c, "id");
    EXPECT_FALSE(r.Accepted);
    EXPECT_EQ(canvas->Windows().size(), 1u);
    qb->Events().OnBeforeDatasourceFieldDrag = nullptr;

    DoubleClickObject(dialog, "orders");
    o = WindowOf(canvas, "orders");
    ASSERT_NE(o, nullptr);
    qb->Events().OnLinkCreated = [](TvtQueryBuilder&, TvtLink* link) { link->GetLeftDatasource()->Remove(); };
    r = DragField(o, "customer_id", c, "id");
    EXPECT_TRUE(r.Accepted);
    QApplication::processEvents();
    EXPECT_EQ(canvas->Windows().size(), 1u);
    EXPECT_TRUE(canvas->VisibleLinks().empty());
    qb->Events().OnLinkCreated = nullptr;

    // A name of 500 characters: the caption and the list end in an
    // ellipsis; the window keeps its width.
    const std::string alias(500, 'a');
    ASSERT_TRUE(dialog.SelectView(false));
    dialog.SetQueryText("select " + alias + ".name from customers " + alias);
    ASSERT_TRUE(dialog.SelectView(true));
    canvas = dialog.DesignPane()->Canvas();
    ASSERT_EQ(canvas->Windows().size(), 1u);
    TvtQBDatasourceWindow* w = canvas->Windows()[0];
    EXPECT_EQ(w->Caption().size(), 500 + 12);
    EXPECT_EQ(w->width(), qb->GetDefaultTableWidth());
    TvtMetadataField* field = w->FieldsList()->FieldAt(1);
    ASSERT_NE(field, nullptr);
    field->AltName = std::string(500, 'n');
    qb->SetUseAltNames(true);
    const QImage image = w->grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(w->width(), qb->GetDefaultTableWidth());
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// Moving a window realigns only the lines of its own links and asks the
// canvas to repaint only their old and new areas.
TEST_F(DesignDragFixture, MovingAWindowRealignsAndRepaintsOnlyItsOwnLinks) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog,
         "select c.name from customers c inner join orders o on o.customer_id = c.id "
         "inner join order_lines l on l.order_id = o.id");
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    TvtQBDatasourceWindow* c = WindowOf(canvas, "customers");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(canvas->VisibleLinks().size(), 2u);
    TvtQBLinkLine* own = nullptr;
    for (TvtQBLinkLine* line : canvas->VisibleLinks())
        if (line->Link()->GetLeftDatasource() == c->Datasource() || line->Link()->GetRightDatasource() == c->Datasource())
            own = line;
    ASSERT_NE(own, nullptr);
    const TvtQBRect oldBounds = own->Route().Bounds;
    canvas->ResetCounters();
    c->move(c->x(), c->y() + 100);
    const TvtQBRect newBounds = own->Route().Bounds;
    EXPECT_EQ(canvas->RealignCount(), 1);
    auto grown = [](const TvtQBRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()).adjusted(-2, -2, 2, 2); };
    for (const QRect& r : canvas->RepaintRequests())
        EXPECT_TRUE(r == grown(oldBounds) || r == grown(newBounds)) << r.x() << "," << r.y() << " " << r.width();
    EXPECT_NE(std::find(canvas->RepaintRequests().begin(), canvas->RepaintRequests().end(), grown(oldBounds)),
              canvas->RepaintRequests().end());
    EXPECT_NE(std::find(canvas->RepaintRequests().begin(), canvas->RepaintRequests().end(), grown(newBounds)),
              canvas->RepaintRequests().end());
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// The builder's painter class name picks the painter the pane draws with;
// each style leaves its own mark in the middle of the line.
TEST_F(DesignDragFixture, ThePainterClassNamePicksTheStyleOnThePane) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.name from customers c inner join orders o on o.customer_id = c.id");
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
    const vtqblink::TvtLinkRoute route = canvas->VisibleLinks()[0]->Route();
    const QPoint middle((route.Points[1].X + route.Points[2].X) / 2, (route.Points[1].Y + route.Points[2].Y) / 2);
    const QColor shadow = VtColorToQColor(0xFF000010u, canvas->palette());
    struct TCase {
        const char* ClassName;
        const char* Drawn;  // the painter the canvas uses
        bool Diamond;       // the MS SQL style's diamond in the middle
    };
    for (const TCase& t : {TCase{"TvtQueryBuilderLinkPainterSimple", "TvtQueryBuilderLinkPainterSimple", false},
                           TCase{"TvtQueryBuilderLinkPainterMSSQL", "TvtQueryBuilderLinkPainterMSSQL", true},
                           TCase{"TvtQueryBuilderLinkPainterAccess", "TvtQueryBuilderLinkPainterAccess", false},
                           TCase{"NoSuchPainter", "TvtQueryBuilderLinkPainterAccess", false}}) {
        SCOPED_TRACE(t.ClassName);
        dialog.QueryBuilder()->Appearance().SetLinkPainterClassName(t.ClassName);
        EXPECT_EQ(canvas->Painter().GetClassName(), t.Drawn);
        const QImage image = canvas->grab().toImage();
        EXPECT_EQ(image.pixelColor(middle + QPoint(0, 4)).rgb() == shadow.rgb(), t.Diamond);
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

}  // namespace
