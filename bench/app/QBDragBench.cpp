// A datasource window dragged by its caption across a design pane of 60
// windows and 120 join lines, offscreen, beside a canvas of the same size
// that paints only its background with one plain child of the window's size
// dragged the same way. Each frame is one mouse move and the paint it
// causes; the counts say what a move touched: the lines realigned and the
// areas asked to repaint (only the moved window's lines, old and new).
//
//   QT_QPA_PLATFORM=offscreen qbdrag_bench [moves]

#include "app/MsExportAppConsts.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/dialects/Dialects.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "support/SqliteCoreDatabase.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

constexpr int kTables = 60;

// A canvas that paints only its background.
class TBackground : public QWidget {
public:
    using QWidget::QWidget;
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), Qt::darkGray);
        ++Paints;
    }
};

class TPlainWindow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), Qt::white);
    }
};

void SendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

struct TFrames {
    std::vector<double> Ms;
    double Median() {
        std::sort(Ms.begin(), Ms.end());
        return Ms.empty() ? 0 : Ms[Ms.size() / 2];
    }
    double P95() {
        std::sort(Ms.begin(), Ms.end());
        return Ms.empty() ? 0 : Ms[std::min(Ms.size() - 1, Ms.size() * 95 / 100)];
    }
};

// Drags `w` by the point `grip` (its coordinates) around a circle-ish path
// of `moves` steps; each frame is the move and the paint it causes.
TFrames DragAround(QWidget* w, QPoint grip, int moves, bool paint = true) {
    TFrames f;
    SendMouse(w, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    const QPoint startPos = w->pos();
    QPoint offset(0, 0);
    for (int i = 0; i < moves; ++i) {
        offset += QPoint(i % 40 < 20 ? 3 : -3, (i / 40) % 2 ? -2 : 2);
        const auto start = Clock::now();
        // The mouse in the window's coordinates: the window has moved since.
        SendMouse(w, QEvent::MouseMove, grip + offset - (w->pos() - startPos), Qt::LeftButton);
        if (paint)
            QApplication::processEvents();
        f.Ms.push_back(Ms(start));
    }
    SendMouse(w, QEvent::MouseButtonRelease, grip + offset - (w->pos() - startPos), Qt::NoButton);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterEditionConsts();
    RegisterAllDialects();
    QApplication app(argc, argv);
    const int moves = argc > 1 ? std::atoi(argv[1]) : 400;
    QTemporaryDir dir;
    testsupport::TSqliteCoreDatabase db(TServerKind::SQLServer);
    db.SetName((dir.path() + "/drag.db").toStdString());
    if (!db.Connect()) {
        std::fprintf(stderr, "no SQLite ODBC driver\n");
        return 1;
    }
    for (int i = 0; i < kTables; ++i)
        db.Connection().Execute("CREATE TABLE t" + std::to_string(i) +
                                " (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, c INTEGER, name TEXT)");
    db.Tables().RefreshNames();
    // Every table after the first joins the one or two before it on two
    // columns; the last two also join the first: 59 * 2 + 2 = 120 links.
    std::string sql = "select t0.name from t0";
    for (int i = 1; i < kTables; ++i) {
        const std::string t = "t" + std::to_string(i);
        sql += " inner join " + t + " on " + t + ".a = t" + std::to_string(i - 1) + ".id and " + t + ".b = t" +
               std::to_string(i >= 2 ? i - 2 : 0) + (i >= 2 ? ".id" : ".a");
        if (i >= kTables - 2)
            sql += " and " + t + ".c = t0.id";
    }

    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.Setup(&db, "Query1", sql, params);
    dialog.resize(1400, 900);
    dialog.show();
    QApplication::processEvents();
    auto start = Clock::now();
    if (!dialog.SelectView(true) || !dialog.DesignPane()) {
        std::fprintf(stderr, "the design view did not open\n");
        return 1;
    }
    QApplication::processEvents();
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    const double open = Ms(start);
    const int windows = int(canvas->Windows().size()), links = int(canvas->VisibleLinks().size());
    std::printf("design pane: %d windows, %d links, canvas %dx%d, parsed and shown in %.1f ms\n", windows, links,
                canvas->width(), canvas->height(), open);

    // The window in the middle of the chain: four links of its own.
    TvtQBDatasourceWindow* moved = nullptr;
    for (TvtQBDatasourceWindow* w : canvas->Windows())
        if (w->Caption() == "t30")
            moved = w;
    if (!moved)
        moved = canvas->Windows()[windows / 2];
    int own = 0;
    for (TvtQBLinkLine* l : canvas->VisibleLinks())
        own += l->Link()->GetLeftDatasource() == moved->Datasource() ||
               l->Link()->GetRightDatasource() == moved->Datasource();
    dialog.DesignPane()->ensureWidgetVisible(moved);
    QApplication::processEvents();

    // A full repaint of the visible pane, for scale.
    start = Clock::now();
    constexpr int kFull = 20;
    for (int i = 0; i < kFull; ++i)
        canvas->repaint(dialog.DesignPane()->viewport()->rect().translated(-canvas->pos()));
    std::printf("full repaint of the visible pane (%d links drawn): %.3f ms\n", canvas->LastPaintedLinks(),
                Ms(start) / kFull);

    canvas->ResetCounters();
    const QPoint grip = moved->CaptionBand().center() - QPoint(20, 0);
    TFrames pane = DragAround(moved, grip, moves);
    const int realigns = canvas->RealignCount();
    const double realignsPerMove = double(realigns) / moves;
    const double repaintsPerMove = double(canvas->RepaintRequests().size()) / moves;
    std::printf("dragging a window with %d of the %d links: frame median %.3f ms, p95 %.3f ms over %d moves; "
                "per move %.2f links realigned, %.2f line areas repainted\n",
                own, links, pane.Median(), pane.P95(), moves, realignsPerMove, repaintsPerMove);

    // The moves alone (realignment, no paint), for the split.
    TFrames unpainted = DragAround(moved, grip, moves, false);
    QApplication::processEvents();
    std::printf("the same moves without painting: median %.3f ms\n", unpainted.Median());

    // The same size of canvas painting only its background, a plain child
    // of the window's size dragged the same way.
    QScrollArea area;
    area.resize(dialog.DesignPane()->size());
    auto* back = new TBackground;
    back->resize(canvas->size());
    area.setWidget(back);
    auto* plain = new TPlainWindow(back);
    plain->setGeometry(moved->geometry());
    // The plain child moves itself on the drag's moves.
    struct TMover : QObject {
        QWidget* W;
        QPoint Press, Start;
        bool eventFilter(QObject*, QEvent* e) override {
            auto* m = static_cast<QMouseEvent*>(e);
            if (e->type() == QEvent::MouseButtonPress) {
                Press = W->mapToParent(m->position().toPoint());
                Start = W->pos();
            } else if (e->type() == QEvent::MouseMove) {
                W->move(Start + W->mapToParent(m->position().toPoint()) - Press);
            }
            return false;
        }
    } mover;
    mover.W = plain;
    plain->installEventFilter(&mover);
    area.show();
    area.ensureWidgetVisible(plain);
    QApplication::processEvents();
    TFrames base = DragAround(plain, grip, moves);
    std::printf("background-only canvas of the same size: frame median %.3f ms, p95 %.3f ms over %d moves "
                "(%d background paints, child moved to %d,%d)\n",
                base.Median(), base.P95(), moves, back->Paints, plain->x(), plain->y());
    // A move realigns only the moved window's lines.
    const bool ok = windows == kTables && links == 120 && realigns <= own * moves;
    if (!ok)
        std::fprintf(stderr, "unexpected: %d windows, %d links, %d realignments\n", windows, links, realigns);
    return ok ? 0 : 1;
}
