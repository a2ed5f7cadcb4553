#pragma once
// The component's shared popup menu is a model (TvtMenuModel): the model
// objects fill it, OnValidatePopupMenu may change it, and this renders it
// as a QMenu just before it pops up. "-" items are separators, items with
// children are sub-menus, a checked item shows its check, the default item
// is bold; triggering an action runs the item's handler.

#include <string>
#include <vector>

class QMenu;
class QAction;
class TvtMenuModel;
struct TvtMenuItem;

// Replaces the menu's entries with the model's. The handlers are copied
// into the actions, so the model may be cleared or refilled while the menu
// is shown.
void FillQMenuFromModel(QMenu& menu, const TvtMenuModel& model);
void FillQMenuFromItems(QMenu& menu, const std::vector<TvtMenuItem>& items);

// The action of the first entry with the caption (sub-menus searched
// depth first); "&" marks are ignored. For tests and scripted runs.
QAction* FindMenuAction(const QMenu& menu, const std::string& caption);
