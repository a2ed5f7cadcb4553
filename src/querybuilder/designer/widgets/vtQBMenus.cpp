/*
 * Turns a menu model into live QMenu entries and finds an entry again by its caption. A refill
 * empties the menu and then appends the item tree, recursing for an item with children; the search
 * walks the finished menu in the same order, so it needs no model.
 */
#include "querybuilder/designer/widgets/vtQBMenus.h"

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtQBHost.h"
#include "ui/UiServices.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

void FillQMenuFromItems(QMenu& menu, const std::vector<TvtMenuItem>& items) {
    for (const TvtMenuItem& item : items) {
        if (item.Caption == "-") {
            menu.addSeparator();
            continue;
        }
        const QString caption = QString::fromStdString(item.Caption);
        // An item with children becomes a sub-menu and the loop moves on, so its Checked, Default,
        // ShortCut and Handler fields have no effect.
        if (!item.Items.empty()) {
            QMenu* sub = menu.addMenu(caption);
            sub->setEnabled(item.Enabled);
            FillQMenuFromItems(*sub, item.Items);
            continue;
        }
        QAction* action = menu.addAction(caption);
        action->setEnabled(item.Enabled);
        if (item.Checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.Default) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
            menu.setDefaultAction(action);
        }
        if (!item.ShortCut.empty())
            action->setShortcut(QKeySequence(QString::fromStdString(item.ShortCut)));
        if (item.Handler) {
            // A copy: the model may be refilled before the action fires. A
            // command the model refuses says why; nothing leaves the event loop.
            QObject::connect(action, &QAction::triggered, action, [handler = item.Handler] {
                try {
                    handler();
                } catch (...) {
                    ShowCurrentException();
                }
            });
        }
    }
}

void FillQMenuFromModel(QMenu& menu, const TvtMenuModel& model) {
    // FillQMenuFromItems only appends, so without this a second fill would double the entries.
    menu.clear();
    FillQMenuFromItems(menu, model.GetItems());
}

QAction* FindMenuAction(const QMenu& menu, const std::string& caption) {
    const QString wanted = QString::fromStdString(caption).remove(QLatin1Char('&'));
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        // An entry is compared before its sub-menu is entered, so a parent named like one of its
        // children is found first. "&Copy" matches "Copy" because both sides lose the mark.
        if (QString(action->text()).remove(QLatin1Char('&')) == wanted)
            return action;
        if (QMenu* sub = action->menu())
            if (QAction* found = FindMenuAction(*sub, caption))
                return found;
    }
    return nullptr;
}
