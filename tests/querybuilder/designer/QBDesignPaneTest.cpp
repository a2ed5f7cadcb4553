// The query dialog's design pane on the sample SQLite database, offscreen:
// a parsed SELECT shows its datasource windows and join lines, check boxes
// add and remove output rows, Delete closes a window (or a focused link),
// and events that refuse keep the design as it was. python3's sqlite3 is
// the oracle of rows.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "ui/SQLEditFm.h"
#include "engine/CoreMeta.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBColors.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdlib>

using apptest::TUiScope;
using qbtest::ClickCheck;
using qbtest::RowOf;

namespace {

class DesignPaneFixture : public qbtest::TSampleFixture {
protected:
    void Open(TfmQueryBuilder& dialog, const std::string& sql) { OpenDesign(dialog, sql, {}, /*awake=*/true); }

    // The window whose caption is the alias and the object's name.
    static TvtQBDatasourceWindow* WindowNamed(TvtQBDesignCanvas* canvas, const QString& alias) {
        for (TvtQBDatasourceWindow* w : canvas->Windows())
            if (w->Caption().startsWith(alias + " ("))
                return w;
        return nullptr;
    }
    // Black pixels in the column x from y - 3 to y + 3 of the grabbed canvas.
    static int BlackAround(QWidget* canvas, int x, int y) {
        const QImage image = canvas->grab().toImage();
        int n = 0;
        for (int v = y - 3; v <= y + 3; ++v)
            n += image.pixelColor(x, v) == QColor(Qt::black);
        return n;
    }
    static std::string Rows(const std::string& query) { return SortedRows(query); }
};

// Names in another letter case than the catalog's: SQLite ignores case, and
// so does the designer's catalog for it.
const char* const kJoin = "select c.Name, o.total from Customers c inner join orders o on o.Customer_Id = c.id";

TEST_F(DesignPaneFixture, AJoinShowsTwoWindowsAndOneLineDrawnUnderThem) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kJoin);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    ASSERT_EQ(canvas->Windows().size(), 2u);
    TvtQBDatasourceWindow* c = WindowNamed(canvas, "c");
    TvtQBDatasourceWindow* o = WindowNamed(canvas, "o");
    ASSERT_TRUE(c && o);
    // Placed side by side from the pane's corner.
    EXPECT_EQ(c->pos(), QPoint(10, 10));
    EXPECT_EQ(o->pos(), QPoint(230, 10));
    // The all-columns item first, then the catalog's fields.
    EXPECT_EQ(c->FieldsList()->count(), 7);
    EXPECT_EQ(c->FieldsList()->FieldAt(0), nullptr);
    // Checked: what the SELECT outputs.
    EXPECT_EQ(c->FieldsList()->item(RowOf(c, "name"))->checkState(), Qt::Checked);
    EXPECT_EQ(c->FieldsList()->item(RowOf(c, "city"))->checkState(), Qt::Unchecked);

    ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
    TvtQBLinkLine* line = canvas->VisibleLinks()[0];
    ASSERT_TRUE(line->IsRouted());
    const vtqblink::TvtLinkRoute& route = line->Route();
    // The first end is customers' id row, the second orders' customer_id
    // row: o lies right of c, so the line leaves c's right edge and enters
    // o's left edge.
    EXPECT_EQ(line->Link()->GetLeftDatasource(), c->Datasource());
    EXPECT_TRUE(route.FirstSideRight);
    EXPECT_FALSE(route.SecondSideRight);
    EXPECT_EQ(route.Points[0].X, c->x() + c->width());
    EXPECT_EQ(route.Points[1].X, c->x() + c->width() + 16);
    EXPECT_EQ(route.Points[3].X, o->x());
    const QRect idRow = c->FieldsList()->visualItemRect(c->FieldsList()->item(RowOf(c, "id")));
    const int idMiddle = c->FieldsList()->viewport()->mapTo(canvas, QPoint(0, idRow.top())).y() + idRow.height() / 2;
    EXPECT_NEAR(route.Points[0].Y, idMiddle, 1);

    // The grabbed pane shows the link colour on the first stub and the
    // background beside it; clicks at 6 pixels select the line, at 7 fall
    // through.
    const QImage image = canvas->grab().toImage();
    const TvtQBPoint stub{(route.Points[0].X + route.Points[1].X) / 2, route.Points[0].Y};
    EXPECT_EQ(image.pixelColor(stub.X, stub.Y), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(stub.X, stub.Y + 10), QColor(Qt::white));
    EXPECT_EQ(BlackAround(canvas, stub.X, stub.Y), 1);
    EXPECT_EQ(canvas->LinkAt(QPoint(stub.X, stub.Y + 6)), line);
    EXPECT_EQ(canvas->LinkAt(QPoint(stub.X, stub.Y + 7)), nullptr);

    // Moving a window by its caption moves the line with it.
    const QPoint grip = c->CaptionBand().center() - QPoint(30, 0);
    QTest::mousePress(c, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(0, 41)), c->mapToGlobal(QPointF(grip + QPoint(0, 41))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c, &move);
    QTest::mouseRelease(c, Qt::LeftButton, {}, grip + QPoint(0, 41));
    EXPECT_EQ(c->pos(), QPoint(10, 50)) << "snapped to the grid of 2";
    EXPECT_NEAR(line->Route().Points[0].Y, idMiddle + 40, 1);

    // Giving the same text back keeps every window where it was.
    ASSERT_TRUE(dialog.SelectView(false));
    ASSERT_TRUE(dialog.SelectView(true));
    ASSERT_EQ(dialog.DesignPane()->Canvas(), canvas);
    EXPECT_EQ(c->pos(), QPoint(10, 50));
    EXPECT_EQ(o->pos(), QPoint(230, 10));

    // An object added at a point gets its window there, on the grid.
    auto name = TastNodeBase::New<TSQLQualifiedName>(&dialog.QueryBuilder()->GetSQLContext());
    name->AddIdentifierPart("order_lines", true);
    TvtDatasource* lines = canvas->Part()->AddObject(*name, nullptr, 301, 203);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(canvas->Windows().size(), 3u);
    TvtQBDatasourceWindow* added = canvas->WindowOf(lines);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->pos(), QPoint(300, 202));
    EXPECT_EQ(added->FieldsList()->count(), 6);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// A window paints its fields on the builder's TableColor whatever the
// theme: its names and check boxes must read on that fill, a pale one
// under a dark theme as a dark one under a light theme.
TEST_F(DesignPaneFixture, NamesAndCheckBoxesReadOnTheTableColourUnderAnyTheme) {
    struct TCase {
        const char* Name;
        bool DarkTheme;
        uint32_t TableColor;  // as the component stores it (BGR)
        bool InkDark;         // what the names and the check mark must be
    };
    const QPalette light = QApplication::palette();
    QPalette dark(QColor(60, 60, 60), QColor(53, 53, 53));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        dark.setColor(role, QColor(232, 232, 232));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    for (const TCase& t : {TCase{"pale cream under a dark theme", true, 0xE8FAFFu, true},
                           TCase{"navy under a light theme", false, 0x602000u, false}}) {
        SCOPED_TRACE(t.Name);
        QApplication::setPalette(t.DarkTheme ? dark : light);
        struct TRestore {
            QPalette Palette;
            ~TRestore() { QApplication::setPalette(Palette); }
        } restore{light};
        TUiScope scope;
        TfmQueryBuilder dialog;
        Open(dialog, kJoin);
        dialog.QueryBuilder()->Appearance().SetTableColor(TvtColor(t.TableColor));
        QApplication::processEvents();
        TvtQBDatasourceWindow* c = WindowNamed(dialog.DesignPane()->Canvas(), "c");
        ASSERT_NE(c, nullptr);
        TvtQBFieldsList* list = c->FieldsList();
        const int name = RowOf(c, "name");
        ASSERT_GE(name, 0);
        ASSERT_EQ(list->item(name)->checkState(), Qt::Checked);
        list->clearSelection();
        list->setCurrentRow(-1);
        const QImage image = list->viewport()->grab().toImage();
        const QRect row = list->visualItemRect(list->item(name));
        const QColor fill = image.pixelColor(row.right() - 2, row.center().y());
        EXPECT_EQ(fill, VtColorToQColor(t.TableColor, c->palette()));
        // Ink: pixels far from the fill, dark ones on a pale fill and light
        // ones on a dark fill.
        auto ink = [&](const QRect& area) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const int l = image.pixelColor(x, y).lightness();
                    n += std::abs(l - fill.lightness()) >= 96 && (l < fill.lightness()) == t.InkDark;
                }
            return n;
        };
        const int box = GetCheckBoxSize().width() + 4;
        EXPECT_GT(ink(QRect(row.left() + box, row.top(), row.width() - box, row.height())), 10) << "the name";
        EXPECT_GT(ink(QRect(row.left(), row.top(), box, row.height())), 4) << "the check mark";
        // The box itself is the fill's kind of colour, not a square of the
        // theme's base.
        const QColor inside = image.pixelColor(row.left() + 2 + GetCheckBoxSize().width() / 2 - 3, row.center().y() - 3);
        EXPECT_LT(std::abs(inside.lightness() - fill.lightness()), 96) << inside.name().toStdString();
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    }
}

TEST_F(DesignPaneFixture, CheckBoxesAddAndRemoveOutputRowsAndARefusalKeepsTheMark) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kJoin);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    TvtQBDatasourceWindow* c = WindowNamed(canvas, "c");
    ASSERT_NE(c, nullptr);
    const int city = RowOf(c, "city");
    ASSERT_GE(city, 0);

    ClickCheck(c, city);
    EXPECT_EQ(c->FieldsList()->item(city)->checkState(), Qt::Checked);
    const std::string sql = dialog.GetQueryText();
    EXPECT_NE(sql.find("city"), std::string::npos) << sql;
    EXPECT_EQ(Rows(sql), Rows("select c.name, o.total, c.city from customers c join orders o on o.customer_id = c.id"))
        << sql;

    // Unchecking removes the row again.
    ClickCheck(c, city);
    EXPECT_EQ(c->FieldsList()->item(city)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.GetQueryText().find("city"), std::string::npos) << dialog.GetQueryText();

    // An event that refuses: the model is unchanged and the list shows so at
    // once (not a field marked as output that is not).
    int asked = 0;
    dialog.QueryBuilder()->Events().OnDatasourceFieldAdding = [&](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*,
                                                         TvtMetadataField* field, bool& allow) {
        ++asked;
        EXPECT_EQ(field->GetNameStrNotQuoted(), "city");
        allow = false;
    };
    const std::string before = dialog.GetQueryText();
    ClickCheck(c, city);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(c->FieldsList()->item(city)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// A check mark the model refuses (a derived table's second column of the
// name the query outside names it by) says why; the mark and the query stay
// as they were.
TEST_F(DesignPaneFixture, ACheckBoxTheModelRefusesSaysWhyAndKeepsTheMark) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select d.id from (select o.id, o.total from orders o inner join customers c on c.id = "
                 "o.customer_id) d");
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    qb->SetActiveSubQuery(qb->GetQuery().GetChildSubQuery(0));
    QApplication::processEvents();
    TvtQBDatasourceWindow* c = WindowNamed(dialog.DesignPane()->Canvas(), "c");
    ASSERT_NE(c, nullptr);
    const int id = RowOf(c, "id");
    ASSERT_GE(id, 0);
    const std::string before = dialog.GetQueryText();
    scope.Ui().ExpectMessage("outside the derived table names a column by");
    ClickCheck(c, id);
    QApplication::processEvents();
    EXPECT_EQ(c->FieldsList()->item(id)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.GetQueryText(), before);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(DesignPaneFixture, DeleteClosesAWindowUnlessShiftIsHeldOrTheEventRefuses) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kJoin);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    TvtQBDatasourceWindow* o = WindowNamed(canvas, "o");
    ASSERT_NE(o, nullptr);

    // Shift+Delete does nothing.
    QTest::keyClick(o, Qt::Key_Delete, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(canvas->Windows().size(), 2u);

    // A refusing event keeps the window and its line.
    bool allow = false;
    dialog.QueryBuilder()->Events().OnBeforeDeleteDatasource = [&](TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*,
                                                          bool& a) { a = allow; };
    QTest::keyClick(o->FieldsList(), Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_EQ(canvas->Windows().size(), 2u);
    EXPECT_EQ(canvas->VisibleLinks().size(), 1u);

    // Allowed: the window, its line and the datasource go; the key's handler
    // has returned before (the window is freed later).
    allow = true;
    QTest::keyClick(o->FieldsList(), Qt::Key_Delete);
    QApplication::processEvents();
    ASSERT_EQ(canvas->Windows().size(), 1u);
    EXPECT_EQ(canvas->Windows()[0]->Caption(), "c (Customers)");
    EXPECT_TRUE(canvas->VisibleLinks().empty());
    const std::string sql = dialog.GetQueryText();
    EXPECT_EQ(sql.find("orders"), std::string::npos) << sql;
    EXPECT_EQ(Rows(sql), Rows("select name from customers")) << sql;
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(DesignPaneFixture, DeleteOnAFocusedLineRemovesTheJoinUnlessLinksAreLocked) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kJoin);
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
    const vtqblink::TvtLinkRoute route = canvas->VisibleLinks()[0]->Route();
    const QPoint onStub((route.Points[0].X + route.Points[1].X) / 2, route.Points[0].Y + 3);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, onStub);
    ASSERT_EQ(canvas->FocusedLink(), canvas->VisibleLinks()[0]);
    // The focused line is drawn two pixels wide.
    EXPECT_EQ(BlackAround(canvas, onStub.x(), route.Points[0].Y), 2);

    dialog.QueryBuilder()->LinkOptions().SetLinkManipulations(lmDeny);
    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(canvas->VisibleLinks().size(), 1u);
    dialog.QueryBuilder()->LinkOptions().SetLinkManipulations(lmAllow);
    QTest::keyClick(canvas, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(canvas->VisibleLinks().size(), 1u);
    QTest::keyClick(canvas, Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_TRUE(canvas->VisibleLinks().empty());
    EXPECT_EQ(canvas->Windows().size(), 2u);
    const std::string sql = dialog.GetQueryText();
    EXPECT_EQ(sql.find("customer_id"), std::string::npos) << sql;
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

}  // namespace
