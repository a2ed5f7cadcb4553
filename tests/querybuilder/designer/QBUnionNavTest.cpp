// The query dialog's tabs and union navigation bar on the sample SQLite
// database, offscreen: union parts are added from a button's menu, filled
// from the catalog, reordered and regrouped by dragging buttons and
// brackets, their operators switched through the operator's menu (an
// operator stays between the parts it stands between, whatever moves); after
// every step the bar shows what the statement says and python3's sqlite3
// returns the rows of the union written by hand from the expected bar.
// Drops the rules refuse, drops elsewhere, Escape and a drop that would
// change the union's rows change nothing.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "engine/ExportCommon.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBDragController.h"
#include "querybuilder/designer/widgets/vtQBMenus.h"
#include "querybuilder/designer/widgets/vtQBQueryTabs.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>

#include <cctype>
#include <functional>
#include <sstream>

using apptest::TUiScope;

namespace {

// A part is named by the one column it selects.
char PartLetter(TvtUnionSubQuery* part) {
    const std::string sql = Utf8LowerCase(part->GetSQLText(part->GetContext()->SQLBuilderDefault()));
    if (sql.find("customer_id") != std::string::npos) return 'B';
    if (sql.find("line_no") != std::string::npos) return 'C';
    if (sql.find("customers") != std::string::npos) return 'A';
    if (sql.find("orders") != std::string::npos) return 'D';
    return '?';
}

std::string PartSelect(char letter) {
    switch (letter) {
        case 'A': return "select id from customers";
        case 'B': return "select customer_id from orders";
        case 'C': return "select line_no from order_lines";
        default: return "select id from orders";
    }
}

// The union a bar shows, written by hand for SQLite: a bracket group is a
// sub-select in FROM there (SQLite takes no brackets around union members;
// its set operators, like the dialect's, have one precedence, left to
// right).
std::string SqliteUnion(const std::string& bar) {
    std::istringstream in(bar);
    std::string out, token;
    const std::map<std::string, std::string> operators = {
        {"u", "union"}, {"ua", "union all"}, {"e", "except"}, {"i", "intersect"}};
    while (in >> token) {
        if (!out.empty()) out += ' ';
        if (token == "(")
            out += "select * from (";
        else if (token == ")")
            out += ")";
        else if (auto it = operators.find(token); it != operators.end())
            out += it->second;
        else
            out += PartSelect(token[0]);
    }
    return out;
}

class UnionNavFixture : public qbtest::TSampleFixture {
protected:
    void TearDown() override {
        TvtDragController::Instance().Cancel();
        TSampleFixture::TearDown();
    }

    void Open(TfmQueryBuilder& dialog, const std::string& sql) {
        OpenDesign(dialog, sql, {900, 600}, /*awake=*/true);
        if (HasFatalFailure())
            return;
        Settle(dialog);
    }
    // Runs what the event loop has queued and lays the main tab's bar out.
    static void Settle(TfmQueryBuilder& dialog) {
        QApplication::processEvents();
        MainSheet(dialog)->Realign();
    }
    static TvtQBQueryTabSheet* MainSheet(TfmQueryBuilder& dialog) {
        return TvtQBQueryTabs::SheetOf(&dialog.QueryBuilder()->GetQuery());
    }

    // The bar as text: a part's letter, "(" and ")", each shown operator's
    // caption ("u", "ua", "e").
    static std::string BarText(TvtQBQueryTabSheet* sheet) {
        std::string text;
        for (QWidget* w : sheet->NavBar()->OrderedControls()) {
            if (!text.empty()) text += ' ';
            if (auto* b = qobject_cast<TvtQBUnionButton*>(w))
                text += PartLetter(b->Part());
            else if (auto* br = qobject_cast<TvtQBBracket*>(w))
                text += br->IsLeft() ? "(" : ")";
            else if (auto* op = qobject_cast<TvtQBUnionOperator*>(w))
                text += op->Caption().toStdString();
        }
        return text;
    }
    static TvtQBUnionButton* Button(TvtQBQueryTabSheet* sheet, char letter) {
        for (QWidget* w : sheet->NavBar()->OrderedControls())
            if (auto* b = qobject_cast<TvtQBUnionButton*>(w); b && PartLetter(b->Part()) == letter) return b;
        return nullptr;
    }
    // The n-th "(" or ")" of the bar.
    static TvtQBBracket* Bracket(TvtQBQueryTabSheet* sheet, bool left, int n) {
        for (QWidget* w : sheet->NavBar()->OrderedControls())
            if (auto* b = qobject_cast<TvtQBBracket*>(w); b && b->IsLeft() == left && n-- == 0) return b;
        return nullptr;
    }
    // The operator shown just before a control of the bar.
    static TvtQBUnionOperator* OperatorBefore(TvtQBQueryTabSheet* sheet, QWidget* control) {
        const QList<QWidget*> controls = sheet->NavBar()->OrderedControls();
        const qsizetype at = controls.indexOf(control);
        return at > 0 ? qobject_cast<TvtQBUnionOperator*>(controls[at - 1]) : nullptr;
    }

    // Drags one control onto another as the user does: press, move there,
    // (Escape,) release.
    static void Drag(QWidget* from, QWidget* onto, bool escape = false) {
        const QPoint start = from->rect().center();
        const QPoint there = from->mapFromGlobal(onto->mapToGlobal(onto->rect().center()));
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        QTest::mouseMove(from, there);
        if (escape) QTest::keyClick(from, Qt::Key_Escape);
        QTest::mouseRelease(from, Qt::LeftButton, {}, there);
    }
    // Opens a control's context menu and chooses the entry.
    static void ChooseFromMenu(TfmQueryBuilder& dialog, QWidget* control, const char* caption) {
        const QPoint at = control->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &event);
        Choose(dialog, caption);
    }
    static void Choose(TfmQueryBuilder& dialog, const char* caption) {
        QMenu* menu = dialog.Panels()->PopupMenu();
        ASSERT_TRUE(menu->isVisible()) << caption;
        QAction* action = FindMenuAction(*menu, caption);
        ASSERT_NE(action, nullptr) << caption;
        ASSERT_TRUE(action->isEnabled()) << caption;
        menu->hide();
        action->trigger();
    }
    // Adds the catalog table to the active union part (the metadata tree's
    // double click) and ticks the field in its window.
    static void AddTableAndField(TfmQueryBuilder& dialog, const std::string& table, const std::string& field) {
        TvtMetadataObject* object = nullptr;
        dialog.Panels()->MetadataSide().Model.ForEach([&](vtqbtree::TvtTreeNode& node) {
            if (!object && node.Kind == vtqbtree::TvtTreeNodeKind::Object && Utf8SameText(node.Text, table))
                object = static_cast<TvtMetadataObject*>(const_cast<void*>(node.Data));
        });
        ASSERT_NE(object, nullptr) << table;
        TvtDatasource* ds = dialog.Panels()->AddMetadataObject(object);
        ASSERT_NE(ds, nullptr);
        TvtQBDesignPane* pane = dialog.DesignPane();
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(pane->isVisible()) << "the active part's page shows";
        TvtQBDatasourceWindow* window = pane->Canvas()->WindowOf(ds);
        ASSERT_NE(window, nullptr) << "the window is on the active part's pane";
        const int row = qbtest::RowOf(window, field);
        ASSERT_GE(row, 0) << field;
        qbtest::ClickCheck(window, row);
    }

    // The designer's statement against the union written by hand, in one
    // python3 run: "same rows: [...]" or what differs. For SQLite every
    // bracket that opens a union member (at the start, after a set
    // operator or after another such bracket) becomes a sub-select in FROM.
    static std::string CompareRows(const std::string& designed, const std::string& byHand) {
        const auto r = testsupport::RunPython(
            "import re, sqlite3, sys\n"
            "con = sqlite3.connect(sys.argv[1])\n"
            "member = re.compile(r'(^|\\b(?:union|except|intersect)(?:\\s+all)?|\\()(\\s*)\\((?=\\s*(?:select\\b|\\())', re.I)\n"
            "ours, before = sys.argv[2], None\n"
            "while ours != before:\n"
            "    before, ours = ours, member.sub(lambda m: m.group(1) + m.group(2) + 'select * from (', ours)\n"
            "a = sorted(con.execute(ours).fetchall())\n"
            "b = sorted(con.execute(sys.argv[3]).fetchall())\n"
            "print('same rows: %r' % a if a == b else 'designed %r\\n  by hand %r' % (a, b))",
            {db_->path, designed, byHand});
        return r.out + r.err;
    }
};

TEST_F(UnionNavFixture, PartsAddedFromTheMenuAreReorderedRegroupedAndSwitchedAndEachStatementReturnsItsUnion) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select id from customers");
    TvtQBQueryTabSheet* sheet = MainSheet(dialog);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(BarText(sheet), "A");

    // Two more parts, each added from the last button's menu, then filled
    // on its own page from the catalog.
    ChooseFromMenu(dialog, Button(sheet, 'A'), "New Union Sub-Query");
    AddTableAndField(dialog, "orders", "customer_id");
    Settle(dialog);
    ASSERT_EQ(BarText(sheet), "A u B");
    ChooseFromMenu(dialog, Button(sheet, 'B'), "New Union Sub-Query");
    AddTableAndField(dialog, "order_lines", "line_no");
    Settle(dialog);

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* bar;
    };
    auto button = [sheet](char letter) { return [sheet, letter]() -> QWidget* { return Button(sheet, letter); }; };
    auto bracket = [sheet](bool left, int n) { return [sheet, left, n]() -> QWidget* { return Bracket(sheet, left, n); }; };
    // The operator shown just before a control, switched through its menu.
    auto op = [&dialog, sheet](std::function<QWidget*()> before, const char* caption) {
        return [&dialog, sheet, before, caption] {
            TvtQBUnionOperator* control = OperatorBefore(sheet, before());
            ASSERT_NE(control, nullptr);
            QTest::mouseClick(control, Qt::LeftButton);
            Choose(dialog, caption);
        };
    };
    auto drag = [](std::function<QWidget*()> from, std::function<QWidget*()> onto) {
        return [from, onto] {
            QWidget* f = from();
            QWidget* o = onto();
            ASSERT_TRUE(f && o);
            QSignalSpy ended(&TvtDragController::Instance(), &TvtDragController::DragEnded);
            Drag(f, o);
            ASSERT_EQ(ended.count(), 1);
            EXPECT_TRUE(ended[0][0].toBool()) << "the drop was taken";
        };
    };
    auto menu = [&](char letter, const char* caption) {
        return [&dialog, sheet, letter, caption] { ChooseFromMenu(dialog, Button(sheet, letter), caption); };
    };
    auto bracketMenu = [&](bool left, int n, const char* caption) {
        return [&dialog, sheet, left, n, caption] { ChooseFromMenu(dialog, Bracket(sheet, left, n), caption); };
    };
    // A drop the bar takes and the union refuses, saying why.
    auto refused = [&scope](std::function<QWidget*()> from, std::function<QWidget*()> onto) {
        return [&scope, from, onto] {
            scope.Ui().ExpectMessage("would return other rows");
            QSignalSpy ended(&TvtDragController::Instance(), &TvtDragController::DragEnded);
            Drag(from(), onto());
            ASSERT_EQ(ended.count(), 1);
            EXPECT_TRUE(ended[0][0].toBool()) << "the bar takes the drop";
        };
    };
    // The drops keep one operator throughout, so every one keeps the
    // union's rows; then the operators switched stay between the parts they
    // stand between, and a drop that would change the rows is refused.
    const Step steps[] = {
        {"three parts added", [] {}, "A u B u C"},
        {"C onto the earlier A goes before it", drag(button('C'), button('A')), "C u A u B"},
        {"A onto the later B goes after it", drag(button('A'), button('B')), "C u B u A"},
        {"B enclosed in brackets", menu('B', "Enclose In Brackets"), "C u ( B ) u A"},
        {"'(' onto the earlier C takes C in", drag(bracket(true, 0), button('C')), "( C u B ) u A"},
        {"A onto ')' from after becomes the group's last", drag(button('A'), bracket(false, 0)), "( C u B u A )"},
        {"'(' onto its own member B lets C and B out", drag(bracket(true, 0), button('B')), "C u B u ( A )"},
        {"C onto '(' from before becomes the group's first", drag(button('C'), bracket(true, 0)), "B u ( C u A )"},
        {"')' onto its own last member A lets A out", drag(bracket(false, 0), button('A')), "B u ( C ) u A"},
        {"B onto ')' from before goes just after the group", drag(button('B'), bracket(false, 0)), "( C ) u B u A"},
        {"')' onto the later B takes B in", drag(bracket(false, 0), button('B')), "( C u B ) u A"},
        {"A enclosed in brackets", menu('A', "Enclose In Brackets"), "( C u B ) u ( A )"},
        {"the second '(' onto the first takes the first group in", drag(bracket(true, 1), bracket(true, 0)),
         "( ( C u B ) u A )"},
        {"the outer '(' onto the inner ')' lets the inner group out before it",
         drag(bracket(true, 0), bracket(false, 0)), "( C u B ) u ( A )"},
        {"the first ')' onto the second takes the second group in", drag(bracket(false, 0), bracket(false, 1)),
         "( C u B u ( A ) )"},
        {"the outer ')' onto the inner '(' lets the inner group out after it",
         drag(bracket(false, 1), bracket(true, 1)), "( C u B ) u ( A )"},
        {"B's operator to UNION ALL", op(button('B'), "Union All"), "( C ua B ) u ( A )"},
        {"the second group's operator to EXCEPT", op(bracket(true, 1), "Except"), "( C ua B ) e ( A )"},
        {"B onto the earlier C: UNION ALL stays between them", drag(button('B'), button('C')), "( B ua C ) e ( A )"},
        {"A's brackets removed: EXCEPT stays before A", bracketMenu(true, 1, "Remove Brackets"), "( B ua C ) e A"},
        {"')' onto the later A takes it in, EXCEPT still last", drag(bracket(false, 0), button('A')),
         "( B ua C e A )"},
        {"A onto the earlier B is refused: EXCEPT would take other rows", refused(button('A'), button('B')),
         "( B ua C e A )"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        Settle(dialog);
        ASSERT_EQ(BarText(sheet), step.bar);
        const std::string sql = dialog.GetQueryText();
        EXPECT_EQ(CompareRows(sql, SqliteUnion(step.bar)).rfind("same rows", 0), 0u)
            << sql << "\n" << CompareRows(sql, SqliteUnion(step.bar));
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// "A u ( B ua C ) e D"
const char* const kGrouped =
    "select id from customers union (select customer_id from orders union all select line_no from order_lines) "
    "except select id from orders";

// "A u ( B ) u C": a part alone in brackets between two others.
const char* const kBracketed =
    "select id from customers union (select customer_id from orders) union select line_no from order_lines";

// Every entry of every menu the bar offers on that union (its buttons, its
// brackets and its operators), each chosen on a dialog of its own: the
// text written reads back into the design, which writes it again, and has
// no brackets around nothing. Removing the part alone in brackets removes
// them too, as dragging it out does.
TEST_F(UnionNavFixture, EveryMenuEntryOfTheBarLeavesATextTheDesignReadsBack) {
    TUiScope scope;
    auto openMenu = [](TfmQueryBuilder& dialog, QWidget* control) {
        if (qobject_cast<TvtQBUnionOperator*>(control)) {
            QTest::mouseClick(control, Qt::LeftButton);
        } else {
            const QPoint at = control->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
            QApplication::sendEvent(control, &event);
        }
        return dialog.Panels()->PopupMenu();
    };
    struct TEntry {
        int Control;
        std::string Shown, Caption;
    };
    std::vector<TEntry> entries;
    {
        TfmQueryBuilder dialog;
        Open(dialog, kBracketed);
        ASSERT_EQ(BarText(MainSheet(dialog)), "A u ( B ) u C");
        const QList<QWidget*> controls = MainSheet(dialog)->NavBar()->OrderedControls();
        for (int i = 0; i < controls.size(); ++i) {
            QMenu* menu = openMenu(dialog, controls[i]);
            ASSERT_TRUE(menu->isVisible()) << i;
            for (QAction* action : menu->actions())
                if (!action->isSeparator() && action->isEnabled())
                    entries.push_back({i, std::to_string(i), action->text().toStdString()});
            menu->hide();
        }
    }
    EXPECT_GE(entries.size(), 25u);
    for (const TEntry& entry : entries) {
        SCOPED_TRACE("control " + entry.Shown + ": " + entry.Caption);
        TfmQueryBuilder dialog;
        Open(dialog, kBracketed);
        TvtQBQueryTabSheet* sheet = MainSheet(dialog);
        QMenu* menu = openMenu(dialog, sheet->NavBar()->OrderedControls()[entry.Control]);
        ASSERT_TRUE(menu->isVisible());
        QAction* action = FindMenuAction(*menu, entry.Caption);
        ASSERT_NE(action, nullptr);
        menu->hide();
        action->trigger();
        Settle(dialog);
        const std::string sql = dialog.GetQueryText();
        std::string bare = sql;
        std::erase_if(bare, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        EXPECT_EQ(bare.find("()"), std::string::npos) << sql;
        TfmQueryBuilder again;
        OpenDesign(again, sql, {900, 600}, /*awake=*/true);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(again.GetQueryText(), sql);
        if (entry.Caption == "Remove" && entry.Control == 3) {
            EXPECT_EQ(BarText(sheet), "A u C");
        }
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(UnionNavFixture, ASinglePartShowsOneButtonAndNoOperatorAndAClickShowsThePartsOwnPage) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select id from customers");
    TvtQBQueryTabSheet* sheet = MainSheet(dialog);
    ASSERT_NE(sheet, nullptr);
    const QList<QWidget*> one = sheet->NavBar()->OrderedControls();
    ASSERT_EQ(one.size(), 1);
    EXPECT_NE(qobject_cast<TvtQBUnionButton*>(one[0]), nullptr);
    EXPECT_TRUE(static_cast<TvtQBUnionButton*>(one[0])->isChecked());
    EXPECT_EQ(static_cast<TvtQBUnionButton*>(one[0])->text(), "Q");
    EXPECT_EQ(sheet->NavBar()->width(), 3 + one[0]->width());
    EXPECT_EQ(dialog.QueryTabs()->count(), 1);
    EXPECT_EQ(dialog.QueryTabs()->tabText(0), "Main");

    // Four parts: every member but the first of its group shows its
    // operator (the group's first, B, hides its own).
    dialog.SetQueryText(kGrouped);
    Settle(dialog);
    ASSERT_EQ(BarText(sheet), "A u ( B ua C ) e D");
    TvtQBUnionOperator* ua = OperatorBefore(sheet, Button(sheet, 'C'));
    ASSERT_NE(ua, nullptr);
    EXPECT_EQ(ua->toolTip(), "UNION ALL");
    EXPECT_EQ(ua->size(), QSize(16, 16));
    EXPECT_EQ(CompareRows(dialog.GetQueryText(), SqliteUnion("A u ( B ua C ) e D")), "same rows: [(1,), (2,), (3,), (4,)]\n");

    // Its menu: the dialect's set operators, the one in effect checked.
    QTest::mouseClick(ua, Qt::LeftButton);
    QMenu* menu = dialog.Panels()->PopupMenu();
    ASSERT_TRUE(menu->isVisible());
    QStringList captions;
    for (QAction* action : menu->actions()) captions << action->text();
    EXPECT_EQ(captions, QStringList({"Union", "Union All", "Except", "Intersect"}));
    EXPECT_TRUE(FindMenuAction(*menu, "Union All")->isChecked());
    EXPECT_FALSE(FindMenuAction(*menu, "Union")->isChecked());
    menu->hide();

    // The operator's caption and hint; an empty text is "union"; a text
    // without a picture is drawn as a bare 16 x 16 frame. The next layout
    // gives it the model's operator again.
    ua->SetAll(false);
    ua->SetOperatorText("");
    EXPECT_EQ(ua->Caption(), "u");
    EXPECT_EQ(ua->toolTip(), "UNION");
    ua->SetOperatorText("Outer Union");
    const QImage frame = ua->grab().toImage();
    const QColor ink = ua->palette().color(QPalette::WindowText);
    EXPECT_EQ(frame.pixelColor(0, 0), ink);
    EXPECT_EQ(frame.pixelColor(15, 15), ink);
    EXPECT_NE(frame.pixelColor(8, 8), ink);
    sheet->Realign();
    EXPECT_EQ(ua->Caption(), "ua");
    EXPECT_EQ(ua->toolTip(), "UNION ALL");

    // The captions of buttons and brackets fit their controls in the bar's
    // height at any screen resolution (sizes in pixels), and the brackets
    // stand on the button colour, so they read on a pane of any colour.
    for (QWidget* w : sheet->NavBar()->OrderedControls()) {
        if (qobject_cast<TvtQBUnionOperator*>(w))
            continue;
        EXPECT_GT(w->font().pixelSize(), 0);
        EXPECT_EQ(w->height(), 24);
        EXPECT_LE(w->fontMetrics().height(), w->height() - 2);
        auto* b = qobject_cast<TvtQBUnionButton*>(w);
        EXPECT_TRUE(!b || b->width() > b->fontMetrics().horizontalAdvance(b->text()) + 4);
    }
    TvtQBBracket* open = Bracket(sheet, true, 0);
    QPalette dark = open->palette();
    dark.setColor(QPalette::Button, QColor(60, 60, 60));
    dark.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    open->setPalette(dark);
    const QImage bracket = open->grab().toImage();
    EXPECT_EQ(bracket.pixelColor(0, 0), QColor(60, 60, 60));
    int light = 0;
    for (int y = 0; y < bracket.height(); ++y)
        for (int x = 0; x < bracket.width(); ++x)
            light += bracket.pixelColor(x, y).lightness() > 200 ? 1 : 0;
    EXPECT_GT(light, 5) << "the bracket is drawn in the button's text colour";

    // Controls sit left to right without gaps; the bar is 3 pixels wider.
    int x = 0;
    for (QWidget* w : sheet->NavBar()->OrderedControls()) {
        EXPECT_EQ(w->x(), x);
        x += w->width();
    }
    EXPECT_EQ(sheet->NavBar()->width(), 3 + x);
    EXPECT_EQ(sheet->NavBar()->height(), 24);

    // One button down at a time; a click activates the part and shows its
    // page alone.
    TvtQBUnionButton* c = Button(sheet, 'C');
    TvtQBUnionButton* a = Button(sheet, 'A');
    EXPECT_TRUE(a->isChecked());
    QTest::mouseClick(c, Qt::LeftButton);
    Settle(dialog);
    EXPECT_TRUE(c->isChecked());
    EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(dialog.QueryBuilder()->GetQuery().GetActiveUnionSubQuery(), c->Part());
    QWidget* page = sheet->PageOf(c->Part());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(sheet->Stack()->currentWidget(), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(sheet->PageOf(a->Part())->isVisible());
    EXPECT_EQ(dialog.DesignPane(), TvtQBDesignControlFactory::PaneOf(c->Part()));
    // Clicking the active part again keeps it down.
    QTest::mouseClick(c, Qt::LeftButton);
    EXPECT_TRUE(c->isChecked());
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// The captions are letters in the font the machine resolves for Arial; in
// DejaVu Sans and in Nimbus Sans (whose line is taller at one size) they
// fit the bar's height and are drawn whole inside their controls, and
// every part button and operator says in its tool tip what it stands for.
TEST_F(UnionNavFixture, TheCaptionsFitTheBarInEitherFontAndTheToolTipsSayWhatEachIs) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kGrouped);
    TvtQBQueryTabSheet* sheet = MainSheet(dialog);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(BarText(sheet), "A u ( B ua C ) e D");
    QStringList tips;
    for (QWidget* w : sheet->NavBar()->OrderedControls())
        if (!qobject_cast<TvtQBBracket*>(w))
            tips << w->toolTip();
    EXPECT_EQ(tips.join('|'), "Sub-query 1|UNION|Sub-query 2|UNION ALL|Sub-query 3|EXCEPT|Sub-query 4");

    for (const QString& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("Nimbus Sans")}) {
        SCOPED_TRACE(family.toStdString());
        ASSERT_TRUE(QFontDatabase::hasFamily(family)) << "its package (scripts/packages.txt, test set) is missing";
        sheet->NavBar()->SetCaptionFont(QFont(family));
        Settle(dialog);
        for (QWidget* w : sheet->NavBar()->OrderedControls()) {
            if (qobject_cast<TvtQBUnionOperator*>(w))
                continue;
            EXPECT_TRUE(QFontInfo(w->font()).family().startsWith(family)) << QFontInfo(w->font()).family().toStdString();
            EXPECT_TRUE(w->font().bold());
            EXPECT_LE(w->font().pixelSize(), 17);
            EXPECT_EQ(w->height(), 24);
            EXPECT_LE(w->fontMetrics().height(), w->height() - 2);
            // Drawn in a colour of its own: the caption's ink lies inside the
            // control, clear of its edges.
            QPalette pal = w->palette();
            pal.setColor(QPalette::ButtonText, QColor(255, 0, 0));
            pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
            w->setPalette(pal);
            const QImage image = w->grab().toImage();
            QRect ink;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor c = image.pixelColor(x, y); c.red() > 200 && c.green() < 80 && c.blue() < 80)
                        ink |= QRect(x, y, 1, 1);
            w->setPalette(QPalette());
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_GE(ink.height(), 10) << "a caption, not a speck";
            EXPECT_TRUE(image.rect().adjusted(1, 1, -1, -1).contains(ink))
                << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
            if (auto* b = qobject_cast<TvtQBUnionButton*>(w)) {
                EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 4);
            }
        }
        // Controls still sit left to right without gaps.
        int x = 0;
        for (QWidget* w : sheet->NavBar()->OrderedControls()) {
            EXPECT_EQ(w->x(), x);
            x += w->width();
        }
        EXPECT_EQ(sheet->NavBar()->width(), 3 + x);
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(UnionNavFixture, TheBarSitsInTheChosenCornerOfTheActivePartsPane) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kGrouped);
    TvtQBQueryTabSheet* sheet = MainSheet(dialog);
    TvtQBDesignPane* pane = dialog.DesignPane();
    ASSERT_TRUE(sheet && pane);
    // The room of the scroll bars is kept whether they show or not.
    const int extent = pane->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pane);
    const QRect viewport(pane->viewport()->mapTo(sheet, QPoint(0, 0)), pane->viewport()->size());
    const int right = viewport.right() + 1 - (pane->verticalScrollBar()->isVisibleTo(pane) ? 0 : extent);
    const QRect bar = sheet->NavBar()->geometry();
    EXPECT_EQ(bar.right() + 1, right);
    // At the top the bar has a strip of its own over the canvas.
    EXPECT_EQ(pane->BarRoom(), 24);
    EXPECT_EQ(bar.top(), viewport.top() - 24);
    // The option reaches the bar through the appearance refresh.
    dialog.QueryBuilder()->Appearance().SetUnionNavBarPos(unbBottomLeft);
    QApplication::processEvents();
    EXPECT_EQ(pane->BarRoom(), 0);
    const QRect low(pane->viewport()->mapTo(sheet, QPoint(0, 0)), pane->viewport()->size());
    EXPECT_EQ(sheet->NavBar()->x(), low.left());
    EXPECT_EQ(sheet->NavBar()->geometry().bottom() + 1,
              low.bottom() + 1 - (pane->horizontalScrollBar()->isVisibleTo(pane) ? 0 : extent));
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// A text given in the SQL view makes new pages while the design view is
// hidden: once shown, the bar sits in its corner, and in every corner at
// the top it stands on its own strip, clear of every window.
TEST_F(UnionNavFixture, AfterTheSQLViewTheBarSitsInItsCornerClearOfEveryWindow) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select id from customers");
    ASSERT_TRUE(dialog.SelectView(false));
    dialog.SetQueryText("select c.name, o.total from customers c inner join orders o on o.customer_id = c.id");
    ASSERT_TRUE(dialog.SelectView(true));
    QApplication::processEvents();
    TvtQBQueryTabSheet* sheet = MainSheet(dialog);
    TvtQBDesignPane* pane = dialog.DesignPane();
    ASSERT_TRUE(sheet && pane);
    ASSERT_EQ(pane->Canvas()->Windows().size(), 2u);
    for (TvtUnionNavBarPosition pos : {unbTopRight, unbTopLeft}) {
        SCOPED_TRACE(int(pos));
        dialog.QueryBuilder()->Appearance().SetUnionNavBarPos(pos);
        QApplication::processEvents();
        const QRect bar = sheet->NavBar()->geometry();
        const QRect viewport(pane->viewport()->mapTo(sheet, QPoint(0, 0)), pane->viewport()->size());
        const int extent = pane->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pane);
        if (pos == unbTopRight)
            EXPECT_EQ(bar.right() + 1,
                      viewport.right() + 1 - (pane->verticalScrollBar()->isVisibleTo(pane) ? 0 : extent));
        else
            EXPECT_EQ(bar.left(), viewport.left());
        EXPECT_LE(bar.bottom(), viewport.top() - 1);
        for (TvtQBDatasourceWindow* w : pane->Canvas()->Windows()) {
            const QRect window(w->mapTo(sheet, QPoint(0, 0)), w->size());
            EXPECT_FALSE(window.intersects(bar)) << w->Caption().toStdString();
            EXPECT_GE(window.top(), bar.bottom() + 1);
        }
    }
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(UnionNavFixture, DropsTheRulesRefuseDropsElsewhereAndEscapeChangeNothing) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, kGrouped);
    TvtQBQueryTabSheet* sheet = MainSheet(dialog);
    ASSERT_EQ(BarText(sheet), "A u ( B ua C ) e D");
    const std::string sql = dialog.GetQueryText();
    struct Case {
        const char* what;
        std::function<QWidget*()> from, onto;
        bool escape;
    };
    const Case cases[] = {
        {"')' onto a button before the group", [&] { return Bracket(sheet, false, 0); },
         [&] { return Button(sheet, 'A'); }, false},
        {"'(' onto a button after the group", [&] { return Bracket(sheet, true, 0); },
         [&] { return Button(sheet, 'D'); }, false},
        {"'(' onto its own ')'", [&] { return Bracket(sheet, true, 0); }, [&] { return Bracket(sheet, false, 0); },
         false},
        {"a button onto itself", [&] { return Button(sheet, 'B'); }, [&] { return Button(sheet, 'B'); }, false},
        {"a button onto an operator", [&] { return Button(sheet, 'A'); },
         [&] { return OperatorBefore(sheet, Button(sheet, 'D')); }, false},
        {"a button onto the design pane", [&] { return Button(sheet, 'D'); },
         [&]() -> QWidget* { return dialog.DesignPane()->viewport(); }, false},
        {"Escape over an accepting button", [&] { return Button(sheet, 'C'); }, [&] { return Button(sheet, 'B'); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* from = c.from();
        QWidget* onto = c.onto();
        ASSERT_TRUE(from && onto);
        QSignalSpy ended(&TvtDragController::Instance(), &TvtDragController::DragEnded);
        Drag(from, onto, c.escape);
        Settle(dialog);
        EXPECT_FALSE(TvtDragController::Instance().Dragging());
        if (from != onto) {
            ASSERT_EQ(ended.count(), 1);
            EXPECT_FALSE(ended[0][0].toBool());
        }
        EXPECT_EQ(BarText(sheet), "A u ( B ua C ) e D");
        EXPECT_EQ(dialog.GetQueryText(), sql);
    }
    // A press and 4 pixels is still a click; 5 pixels start the drag.
    auto& controller = TvtDragController::Instance();
    TvtQBUnionButton* d = Button(sheet, 'D');
    QTest::mousePress(d, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(d, QPoint(9, 9));
    EXPECT_FALSE(controller.Dragging());
    QTest::mouseMove(d, QPoint(10, 5));
    EXPECT_TRUE(controller.Dragging());
    QTest::keyClick(d, Qt::Key_Escape);
    QTest::mouseRelease(d, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_FALSE(controller.Dragging());
    EXPECT_FALSE(d->isDown());
    EXPECT_EQ(BarText(sheet), "A u ( B ua C ) e D");

    // The drag that Escape ended would have been taken.
    Drag(Button(sheet, 'C'), Button(sheet, 'B'));
    Settle(dialog);
    EXPECT_EQ(BarText(sheet), "A u ( C ua B ) e D");
    EXPECT_EQ(CompareRows(dialog.GetQueryText(), SqliteUnion("A u ( C ua B ) e D")).rfind("same rows", 0), 0u)
        << dialog.GetQueryText();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// The builder's tab look reaches the query tabs and every union bar: tabs,
// raised or flat buttons in the tab colour, and the tab or union button
// under the mouse in the link colour when hot tracking is on.
TEST_F(UnionNavFixture, TheTabLookReachesTheQueryTabsAndTheUnionBar) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select * from (select id from customers union select customer_id from orders) q "
                 "union select line_no from order_lines");
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    TvtQBQueryTabBar* bar = dialog.QueryTabs()->QueryTabBar();
    ASSERT_EQ(bar->count(), 2);
    const QColor face = bar->palette().color(QPalette::Button);
    EXPECT_EQ(bar->Style(), tsTabs);
    EXPECT_FALSE(bar->HotTrack());
    EXPECT_EQ(bar->Color(), VtColorToQColor(vtclBtnFace.Value, bar->palette()));
    EXPECT_EQ(bar->Color(), face);
    auto unionButtons = [&] {
        std::vector<TvtQBUnionButton*> all;
        for (int i = 0; i < dialog.QueryTabs()->count(); ++i)
            for (QWidget* w : dialog.QueryTabs()->SheetAt(i)->NavBar()->findChildren<QWidget*>())
                if (auto* b = qobject_cast<TvtQBUnionButton*>(w)) all.push_back(b);
        return all;
    };
    ASSERT_EQ(unionButtons().size(), 4u);
    for (TvtQBUnionButton* b : unionButtons()) EXPECT_TRUE(b->autoRaise());

    // A pixel inside a tab, clear of its text: the tab colour.
    const QColor red(255, 0, 0);
    auto inside = [&](int tab) {
        const QRect r = bar->tabRect(tab);
        return bar->grab().toImage().pixelColor(r.left() + 4, r.top() + 5);
    };
    struct Case {
        TvtTabStyle Style;
        bool Raised;  // the union buttons
    };
    for (const Case& c : {Case{tsTabs, false}, Case{tsButtons, true}, Case{tsFlatButtons, false}}) {
        SCOPED_TRACE(static_cast<int>(c.Style));
        qb->Appearance().SetSubqueriesTabColor(TvtColor(0x0000FFu));  // red in the Windows colour order
        qb->Appearance().SetTabStyle(c.Style);
        EXPECT_EQ(bar->Style(), c.Style);
        EXPECT_EQ(bar->Color(), red);
        if (c.Style == tsButtons) {
            // The style shades a button's face: red stays its colour.
            const QColor face0 = inside(0);
            EXPECT_GT(face0.red(), 2 * face0.green()) << face0.name().toStdString();
        } else {
            EXPECT_EQ(inside(bar->currentIndex()), red);
        }
        for (int i = 0; i < dialog.QueryTabs()->count(); ++i) {
            TvtQBUnionNavBar* nav = dialog.QueryTabs()->SheetAt(i)->NavBar();
            EXPECT_TRUE(nav->autoFillBackground());
            EXPECT_EQ(nav->palette().color(QPalette::Window), red);
        }
        for (TvtQBUnionButton* b : unionButtons()) EXPECT_EQ(b->autoRaise(), !c.Raised);
    }

    // Hot tracking: the tab under the mouse, and a union button the mouse
    // enters, take the link colour; without it nothing changes.
    qb->Appearance().SetSubqueriesTabColor(vtclBtnFace);
    QTest::mouseMove(bar, bar->tabRect(1).center());
    EXPECT_EQ(bar->HotIndex(), -1) << "off";
    qb->Appearance().SetTabHotTrack(true);
    EXPECT_TRUE(bar->HotTrack());
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(bar, &away);
    EXPECT_EQ(bar->HotIndex(), -1);
    const QImage plain = bar->grab().toImage();
    QTest::mouseMove(bar, bar->tabRect(1).center() + QPoint(2, 0));
    EXPECT_EQ(bar->HotIndex(), 1);
    EXPECT_NE(bar->grab().toImage(), plain) << "the hot tab's text is drawn in the link colour";
    QTest::mouseMove(bar, bar->tabRect(0).center());
    EXPECT_EQ(bar->HotIndex(), 0);
    TvtQBUnionButton* button = unionButtons().front();
    const QColor text = button->palette().color(QPalette::ButtonText);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), button->palette().color(QPalette::Link));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), text);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// One painter draws the links of every union part's pane; its properties
// are the component's and a change shows on the panes.
TEST_F(UnionNavFixture, OnePainterDrawsTheLinksOfEveryPane) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog, "select c.id from customers c inner join orders o on o.customer_id = c.id "
                 "union select l.order_id from orders r inner join order_lines l on l.order_id = r.id");
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    const std::vector<TvtUnionSubQuery*> parts = qb->GetQuery().GetUnionSubQueries();
    ASSERT_EQ(parts.size(), 2u);
    auto* painter = dynamic_cast<vtqblink::TvtQueryBuilderLinkPainterAccess*>(qb->Appearance().GetLinkPainter());
    ASSERT_NE(painter, nullptr);
    for (TvtUnionSubQuery* part : parts) {
        TvtQBDesignPane* pane = TvtQBDesignControlFactory::PaneOf(part);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(&pane->Canvas()->Painter(), painter);
    }
    painter->SetLinkColor(0x0000FF);  // red
    painter->SetMarkStyle(vtqblink::msEnterpriseManager);
    painter->SetMarkColor(0x00FF00);  // green
    const QColor red(255, 0, 0), green(0, 255, 0);
    for (TvtUnionSubQuery* part : parts) {
        SCOPED_TRACE(part == parts[0] ? "first part" : "second part");
        parts[0]->GetSubQuery()->SetActiveUnionSubQuery(part);
        Settle(dialog);
        TvtQBDesignCanvas* canvas = TvtQBDesignControlFactory::PaneOf(part)->Canvas();
        ASSERT_TRUE(canvas->isVisible());
        ASSERT_EQ(canvas->VisibleLinks().size(), 1u);
        const vtqblink::TvtLinkRoute route = canvas->VisibleLinks()[0]->Route();
        const QImage image = canvas->grab().toImage();
        const QPoint stub((route.Points[0].X + route.Points[1].X) / 2, route.Points[0].Y);
        EXPECT_EQ(image.pixelColor(stub), red) << "the line in the link colour";
        const QPoint middle((route.Points[1].X + route.Points[2].X) / 2, (route.Points[1].Y + route.Points[2].Y) / 2);
        EXPECT_EQ(image.pixelColor(middle + QPoint(0, 4)), green) << "the diamond in the mark colour";
    }
    // Without a painter of its own the component's links are drawn by the
    // default one.
    qb->Appearance().SetLinkPainter(nullptr);
    EXPECT_EQ(&TvtQBDesignControlFactory::PaneOf(parts[1])->Canvas()->Painter(), &vtqblink::DefaultLinkPainter());
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(UnionNavFixture, EverySubQueryHasItsTabAndChoosingOneMakesItTheActiveSubQuery) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog,
         "select * from (select id from customers union all select customer_id from orders) q "
         "union select line_no from order_lines");
    TvtQBQueryTabs* tabs = dialog.QueryTabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Main");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(MainSheet(dialog)->NavBar()->OrderedControls().size(), 3) << "two buttons and an operator";
    TvtQBQueryTabSheet* derived = tabs->SheetAt(1);
    ASSERT_NE(derived, nullptr);
    TvtSubQuery* sub = derived->SubQuery();
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub, &dialog.QueryBuilder()->GetQuery());
    EXPECT_EQ(tabs->tabText(1).toStdString(), sub->GetCaption());

    // The derived table's window on the main query's pane: its field is
    // the first member's column.
    TvtQBDesignPane* mainPane =
        TvtQBDesignControlFactory::PaneOf(dialog.QueryBuilder()->GetQuery().GetFirstUnionSubQuery());
    ASSERT_NE(mainPane, nullptr);
    ASSERT_EQ(mainPane->Canvas()->Windows().size(), 1u);
    TvtQBFieldsList* fields = mainPane->Canvas()->Windows()[0]->FieldsList();
    ASSERT_EQ(fields->count(), 2);
    EXPECT_EQ(fields->item(1)->text(), "id");

    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    derived->Realign();
    EXPECT_EQ(dialog.QueryBuilder()->GetActiveSubQuery(), sub);
    EXPECT_EQ(BarText(derived), "A ua B");
    // The derived table's union is its own: reordering it changes the
    // derived table only (its UNION ALL stays between the two).
    Drag(Button(derived, 'B'), Button(derived, 'A'));
    derived->Realign();
    EXPECT_EQ(BarText(derived), "B ua A");
    const std::string sql = dialog.GetQueryText();
    EXPECT_EQ(CompareRows(sql, "select * from (select customer_id from orders union all select id from customers) q "
                               "union select line_no from order_lines")
                  .rfind("same rows", 0),
              0u)
        << sql;
    // The window shows the derived table's new column (its fields were
    // bound again; the earlier field objects are gone).
    ASSERT_EQ(fields->count(), 2);
    EXPECT_EQ(fields->item(1)->text(), "customer_id");

    // Back on the main tab the main query is the active one again.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(dialog.QueryBuilder()->GetActiveSubQuery(), &dialog.QueryBuilder()->GetQuery());

    // A text without the derived table takes its tab away; the main tab
    // stays the current one.
    ASSERT_TRUE(dialog.SelectView(false));
    dialog.SetQueryText("select id from customers");
    ASSERT_TRUE(dialog.SelectView(true));
    Settle(dialog);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->CurrentSheet(), MainSheet(dialog));
    EXPECT_EQ(BarText(MainSheet(dialog)), "A");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

}  // namespace
