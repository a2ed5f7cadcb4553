// A probe that a test loads into the real program (LD_PRELOAD) to see what
// a user sees: when the program's QApplication starts and TW_UI_PROBE_DIR
// names a folder, the probe watches it for a file "request" holding a
// number and answers with "ui.txt": that number on the first line, then a
// line per visible widget, item view cell, menu entry and tab with its place
// on the screen and its texts (DesignerXvfbTest.cpp reads it). The program
// itself knows nothing of it; nothing is written unless asked.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

namespace {

QString Clean(QString text) {
    return text.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
}

QString Id(const QObject* o) { return QString::number(reinterpret_cast<quintptr>(o), 16); }

QString Rect(const QRect& r) {
    return QStringLiteral("%1\t%2\t%3\t%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString TextOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* t = qobject_cast<const QTextEdit*>(w))
        return t->toPlainText();
    return w->isWindow() ? w->windowTitle() : QString();
}

void DumpItems(QTextStream& out, const QAbstractItemView* view) {
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    // What of the viewport shows on the screen: its parents clip it.
    QRect visible(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    for (const QWidget* p = view; p; p = p->parentWidget())
        visible &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    int budget = 3000;
    // Tables and trees show every column; a list shows one.
    const bool columns = qobject_cast<const QTableView*>(view) || qobject_cast<const QTreeView*>(view);
    auto row = [&](auto&& self, const QModelIndex& parent, const QString& path) -> void {
        for (int r = 0; r < model->rowCount(parent) && budget > 0; ++r) {
            for (int c = 0; c < (columns ? model->columnCount(parent) : 1); ++c) {
                const QModelIndex index = model->index(r, c, parent);
                const QRect local = view->visualRect(index);
                const QRect rect = QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size()) & visible;
                if (rect.isEmpty())
                    continue;
                --budget;
                const QVariant check = index.data(Qt::CheckStateRole);
                out << "I\t" << Id(view) << '\t' << path << r << '\t' << c << '\t' << Rect(rect) << '\t'
                    << (check.isValid() ? check.toInt() : -1) << '\t'
                    << Clean(index.data(Qt::DisplayRole).toString()) << '\n';
            }
            const QModelIndex first = model->index(r, 0, parent);
            auto* tree = qobject_cast<const QTreeView*>(view);
            if (tree && tree->isExpanded(first))
                self(self, first, path + QString::number(r) + '/');
        }
    };
    row(row, QModelIndex(), QString());
}

void DumpWidget(QTextStream& out, const QWidget* w) {
    if (!w->isVisible())
        return;
    QString flags;
    flags += w->isEnabled() ? 'e' : '-';
    flags += w->hasFocus() ? 'f' : '-';
    flags += w->isWindow() ? 'w' : '-';
    // Shown on the screen yet (mapped and drawn): only then does a click
    // reach it.
    flags += w->windowHandle() && w->windowHandle()->isExposed() ? 'x' : '-';
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        flags += b->isChecked() ? 'c' : '-';
    out << "W\t" << Id(w) << '\t' << Id(w->parentWidget()) << '\t' << w->metaObject()->className() << '\t'
        << w->objectName() << '\t' << Rect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())) << '\t' << flags << '\t'
        << Clean(TextOf(w)) << '\t' << Clean(w->toolTip()) << '\t' << Clean(w->accessibleName()) << '\n';
    if (auto* view = qobject_cast<const QAbstractItemView*>(w))
        DumpItems(out, view);
    if (auto* menu = qobject_cast<const QMenu*>(w))
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                out << "A\t" << Id(menu) << '\t'
                    << Rect(QRect(menu->mapToGlobal(menu->actionGeometry(a).topLeft()), menu->actionGeometry(a).size()))
                    << '\t' << (a->isEnabled() ? 'e' : '-') << (a->isChecked() ? 'c' : '-') << '\t'
                    << Clean(a->text()) << '\n';
    if (auto* bar = qobject_cast<const QTabBar*>(w))
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i))
                out << "A\t" << Id(bar) << '\t' << Rect(QRect(bar->mapToGlobal(bar->tabRect(i).topLeft()), bar->tabRect(i).size()))
                    << '\t' << (bar->isTabEnabled(i) ? 'e' : '-') << (bar->currentIndex() == i ? 'c' : '-') << '\t'
                    << Clean(bar->tabText(i)) << '\n';
    for (const QObject* child : w->children())
        if (child->isWidgetType())
            DumpWidget(out, static_cast<const QWidget*>(child));
}

void Answer(const QString& folder) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QFile request(folder + "/request");
    if (!request.open(QIODevice::ReadOnly))
        return;
    const QByteArray number = request.readAll().trimmed();
    request.close();
    request.remove();
    QSaveFile file(folder + "/ui.txt");
    if (!file.open(QIODevice::WriteOnly))
        return;
    QTextStream out(&file);
    out << number << '\n';
    const QWidget* active = QApplication::activeWindow();
    const QWidget* popup = QApplication::activePopupWidget();
    // A drag shows itself by the cursor it sets for the whole program.
    const QCursor* cursor = QApplication::overrideCursor();
    out << "T\t" << Id(active) << '\t' << Id(popup) << '\t' << (cursor ? int(cursor->shape()) : -1) << '\n';
    for (const QWidget* top : QApplication::topLevelWidgets())
        DumpWidget(out, top);
    out.flush();
    file.commit();
}

void StartProbe() {
    const QString folder = qEnvironmentVariable("TW_UI_PROBE_DIR");
    if (folder.isEmpty())
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [folder] { Answer(folder); });
    timer->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
