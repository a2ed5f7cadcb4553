/*
 * Lets the user choose the tables, views and queries to export and turns that choice into a list
 * of export objects. LoadObjects fills the pages from a database and an earlier list; each later
 * change goes through DualListChanged, which refreshes the tab counts, sets the changed flag and
 * calls the listener. StoreObjects and KeepChoices both run CollectChoices, which rebuilds the
 * list while carrying over the settings of objects chosen before. StoreObjects also settles file,
 * folder and destination table names. The export type steers both loading and collecting, so
 * SetExportType belongs before LoadObjects.
 */
#include "app/SelectObjectsFm.h"

#include "app/QueryDialogs.h"
#include "ui/BaseDM.h"
#include "ui/LocalizedText.h"
#include "ui/MsgDialogs.h"
#include "ui/SysFunx.h"
#include "app/cxDualList.h"
#include "engine/AccessDataWriter.h"
#include "engine/CoreMeta.h"
#include "engine/ExportClasses.h"
#include "engine/WriterSettingsDBF.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>

// The SQL and parameters behind one row of the query tree. The row holds only a raw pointer to it,
// so whatever removes a row must delete this record as well; the destructor, LoadObjects and
// DeleteQuery do so.
struct TSelectObjectsFrame::TQueryInfo {
    TStringList SQL;
    TQueryParameters Params;
};

namespace {


constexpr auto kDbfType = TExportTypeCode::DBF;
constexpr auto kAccessType = TExportTypeCode::MDB;
constexpr int kInfoRole = Qt::UserRole + 1;

bool SameText(const std::string& a, const std::string& b) { return CompareText(a, b) == 0; }

// Ignores case, so "Orders.csv" and "orders.csv" count as the same name.
bool Contains(const std::vector<std::string>& list, const std::string& s) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& x) { return SameText(x, s); });
}

// `base`, or base_1, base_2, ... when a name of this pass has it already.
std::string Unique(const std::string& base, const std::string& extension, const std::vector<std::string>& used) {
    // The test includes the extension but the result does not. With base "a_b", extension ".csv"
    // and "a_b.csv" in use, the loop tries "a_b_1.csv", finds it free and returns "a_b_1". The
    // number is always put after `base`, so suffixes don't pile up.
    std::string result = base;
    for (int n = 1; Contains(used, result + extension); ++n)
        result = base + "_" + std::to_string(n);
    return result;
}

QStringList Lines(const TStringList& list) {
    QStringList lines;
    for (int i = 0; i < list.Count(); ++i)
        lines << QString::fromStdString(list[i]);
    return lines;
}

}  // namespace

// Builds the three pages in the order tables, views, queries. SetExportType and DualListChanged
// address the tabs by the positions 0, 1 and 2, so a change of order must be made there too.
TSelectObjectsFrame::TSelectObjectsFrame(QWidget* parent) : TBaseFrame(parent) {
    setObjectName("SelectObjectsFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pcSourceObjectsToExport_ = new QTabWidget(this);
    pcSourceObjectsToExport_->setObjectName("pcSourceObjectsToExport");
    layout->addWidget(pcSourceObjectsToExport_);

    auto makeDual = [this](const QString& left, const QString& right, const char* name) {
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(6, 6, 6, 6);
        auto* dual = new TcxDualList(page);
        dual->setObjectName(name);
        dual->SetCaptions(left, right);
        dual->SetCenterAlign(true);
        dual->SetButtonsWidth(26);
        connect(dual, &TcxDualList::itemsMoved, this, [this] { DualListChanged(); });
        pageLayout->addWidget(dual);
        return std::make_pair(page, dual);
    };
    auto [tables, tableList] = makeDual(Text("sAvailableTables", "Available Tables"),
                                        Text("sSelectedTables", "Selected Tables"), "dlExportedTables");
    auto [views, viewList] = makeDual(Text("sAvailableViews", "Available Views"),
                                      Text("sSelectedViews", "Selected Views"), "dlExportedViews");
    dlExportedTables_ = tableList;
    dlExportedViews_ = viewList;
    tsExportedViews_ = views;
    pcSourceObjectsToExport_->addTab(tables, Text("sTables", "Tables"));
    pcSourceObjectsToExport_->addTab(views, Text("sViews", "Views"));

    auto* queries = new QWidget;
    auto* queriesLayout = new QHBoxLayout(queries);
    queriesLayout->setContentsMargins(6, 6, 6, 6);
    tlExportedQueries_ = new QTreeWidget(queries);
    tlExportedQueries_->setObjectName("tlExportedQueries");
    tlExportedQueries_->setHeaderLabels({Text("sQueryName", "Query Name")});
    tlExportedQueries_->setRootIsDecorated(false);
    tlExportedQueries_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Routes the tree's key presses through eventFilter, which provides the keyboard shortcuts.
    tlExportedQueries_->installEventFilter(this);
    queriesLayout->addWidget(tlExportedQueries_, 1);
    auto* buttons = new QVBoxLayout;
    auto addAction = [&](const char* id, const char* text, const char* name, void (TSelectObjectsFrame::*run)()) {
        auto* action = new QAction(Text(id, text), this);
        auto* button = new QPushButton(action->text(), queries);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // The button follows its action's enabled state, so UpdateQueryActions needs to set the
        // actions only.
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        connect(action, &QAction::triggered, this, [this, run] {
            // Exceptions are shown here because Qt does not support letting them escape from a
            // slot into its event loop.
            try {
                (this->*run)();
            } catch (...) {
                ShowCurrentException();
            }
        });
        buttons->addWidget(button);
        return action;
    };
    aNewQuery_ = addAction("sNewQuery", "New query", "bNewQuery", &TSelectObjectsFrame::NewQuery);
    aEditQuery_ = addAction("sEditQuery", "Edit query", "bEditQuery", &TSelectObjectsFrame::EditQuery);
    aDeleteQuery_ = addAction("sDeleteQuery", "Delete query", "bDeleteQuery", &TSelectObjectsFrame::DeleteQuery);
    aRenameQuery_ = addAction("sRename", "Rename", "bRenameQuery", &TSelectObjectsFrame::RenameQuery);
    buttons->addStretch(1);
    queriesLayout->addLayout(buttons);
    // Going through the action instead of calling EditQuery directly gives a double click the same
    // exception handling as the button.
    connect(tlExportedQueries_, &QTreeWidget::itemDoubleClicked, this, [this] { aEditQuery_->trigger(); });
    connect(tlExportedQueries_, &QTreeWidget::currentItemChanged, this, [this] { UpdateQueryActions(); });
    pcSourceObjectsToExport_->addTab(queries, Text("sQueries", "Queries"));
    // No signal has fired yet, so this call disables edit, delete and rename while the tree is
    // empty.
    UpdateQueryActions();
}

// The tree is a child widget and still exists while this body runs; it later frees its rows, but
// not the records they point to.
TSelectObjectsFrame::~TSelectObjectsFrame() {
    for (int i = 0; i < tlExportedQueries_->topLevelItemCount(); ++i)
        delete InfoOf(tlExportedQueries_->topLevelItem(i));
}

// Gives null for a null node, which lets EditQuery pass the current item without testing it first.
TSelectObjectsFrame::TQueryInfo* TSelectObjectsFrame::InfoOf(QTreeWidgetItem* node) const {
    return node ? static_cast<TQueryInfo*>(node->data(0, kInfoRole).value<void*>()) : nullptr;
}

// The flag is kept apart from the tab because HasSelection and CollectChoices read it: views moved
// to the right are neither counted nor collected while their page is hidden.
void TSelectObjectsFrame::SetViewsVisible(bool visible) {
    viewsVisible_ = visible;
    pcSourceObjectsToExport_->setTabVisible(pcSourceObjectsToExport_->indexOf(tsExportedViews_), visible);
}

void TSelectObjectsFrame::SetExportType(TExportTypeCode type) {
    exportType_ = type;
    const bool tablesOnly = ExportTypeAllowsTablesOnly(type);
    // The tables page must come to the front before the tab bar goes, or the user would be left on
    // another page with no way back.
    if (tablesOnly)
        pcSourceObjectsToExport_->setCurrentIndex(0);
    pcSourceObjectsToExport_->tabBar()->setVisible(!tablesOnly);
}

// Replaces the contents of all three pages. The database must not be null, and the pointer is kept
// for the query dialogs and for DefaultFileName, so it has to stay valid as long as those can run.
void TSelectObjectsFrame::LoadObjects(TCoreDatabase* database, const TExportObjectList& objects) {
    database_ = database;
    const bool tablesOnly = ExportTypeAllowsTablesOnly(exportType_);
    auto fill = [&](TcxDualList& list, const TCoreNamedItemCollection& items, TExportObjectType type) {
        const QIcon folderImage = TdmBase::Get().ObjectImage(ObjectTypeFolderImageIndex(type));
        const QIcon image = TdmBase::Get().ObjectImage(ObjectTypeImageIndex(type));
        list.BeginUpdate();
        list.Clear();
        std::vector<std::string> schemas;
        for (int i = 0; i < items.Count(); ++i) {
            const TCoreNamedItem& item = *items.GetItem(i);
            int group = -1;
            // Groups are numbered in the order their schema first appears: items from "a", "b",
            // "a" get groups 0, 1, 0. Without schema support, or with an empty schema, the item
            // keeps -1.
            if (database->SupportsSchemas() && !item.NameSpace.empty()) {
                auto at = std::find(schemas.begin(), schemas.end(), item.NameSpace);
                if (at == schemas.end()) {
                    list.AddGroup(QString::fromStdString(item.NameSpace), folderImage);
                    schemas.push_back(item.NameSpace);
                    at = schemas.end() - 1;
                }
                group = static_cast<int>(at - schemas.begin());
            }
            // The step through uint32_t stops sign extension: an id of -1 becomes 4294967295. Ids
            // therefore go in as non-negative numbers, while CollectChoices gives queries -1.
            list.AddItem(QString::fromStdString(item.GetFullName(false)), image, group,
                         static_cast<qint64>(static_cast<uint32_t>(item.ObjectId)));
        }
        list.EndUpdate();
    };
    fill(*dlExportedTables_, database->Tables(), eotTable);
    // The views are emptied even for a tables-only type, where the fill below is skipped, so none
    // remain from an earlier database.
    dlExportedViews_->BeginUpdate();
    dlExportedViews_->Clear();
    dlExportedViews_->EndUpdate();
    if (!tablesOnly) {
        SetViewsVisible(database->Views().Count() > 0);
        fill(*dlExportedViews_, database->Views(), eotView);
    }
    // The records go first, since clear() deletes the rows that hold the only pointers to them.
    for (int i = 0; i < tlExportedQueries_->topLevelItemCount(); ++i)
        delete InfoOf(tlExportedQueries_->topLevelItem(i));
    tlExportedQueries_->clear();
    std::vector<std::pair<QString, int>> tables, views;
    // Replays the earlier choice: tables and views are gathered and moved in one call per list,
    // while queries become rows at once. For a tables-only type, views and queries in `objects`
    // are passed over.
    for (int i = 0; i < objects.Count(); ++i) {
        const TExportedObjectInfo& object = *objects.GetItem(i);
        const QString name = QString::fromStdString(object.TableName);
        if (object.ObjType == eotTable)
            tables.emplace_back(name, -1);
        else if (!tablesOnly && object.ObjType == eotView)
            views.emplace_back(name, -1);
        else if (!tablesOnly && object.ObjType == eotQuery)
            AddQueryNode(object.TableName, object.QuerySQL, object.QueryParams());
    }
    dlExportedTables_->MoveItemsToRight(tables);
    dlExportedViews_->MoveItemsToRight(views);
    // AddQueryNode focuses each row it adds, which would leave the last one focused; this goes
    // back to the first.
    if (tlExportedQueries_->topLevelItemCount() > 0)
        tlExportedQueries_->setCurrentItem(tlExportedQueries_->topLevelItem(0));
    DualListChanged();
    // Has to follow DualListChanged, which sets the flag; loading does not count as a change by
    // the user. The listener called there still runs with the flag set.
    choicesChanged_ = false;
}

// Counts the same sources CollectChoices reads, so a hidden views page or the queries of a
// tables-only type cannot make the selection look non-empty.
bool TSelectObjectsFrame::HasSelection() const {
    int count = dlExportedTables_->SelectedCount();
    if (!ExportTypeAllowsTablesOnly(exportType_)) {
        count += QueryCount();
        if (viewsVisible_)
            count += dlExportedViews_->SelectedCount();
    }
    return count != 0;
}

int TSelectObjectsFrame::QueryCount() const { return tlExportedQueries_->topLevelItemCount(); }

// The common end of each change, to queries as well as to the dual lists. A count of 3 gives
// "Tables (3)", a count of 0 the bare "Tables".
void TSelectObjectsFrame::DualListChanged() {
    auto caption = [](const char* id, const char* text, int count) {
        QString c = Text(id, text);
        return count ? c + QString(" (%1)").arg(count) : c;
    };
    pcSourceObjectsToExport_->setTabText(0, caption("sTables", "Tables", dlExportedTables_->SelectedCount()));
    pcSourceObjectsToExport_->setTabText(1, caption("sViews", "Views", dlExportedViews_->SelectedCount()));
    pcSourceObjectsToExport_->setTabText(2, caption("sQueries", "Queries", QueryCount()));
    choicesChanged_ = true;
    UpdateQueryActions();
    if (onChange_)
        onChange_();
}

void TSelectObjectsFrame::UpdateQueryActions() {
    const bool focused = tlExportedQueries_->currentItem() != nullptr;
    aEditQuery_->setEnabled(focused);
    aDeleteQuery_->setEnabled(focused);
    aRenameQuery_->setEnabled(focused);
}

// Takes the highest number in use plus one and does not fill gaps: "Query 1" and "Query 7" lead to
// "Query 8", an empty tree to "Query 1". A name that doesn't start with "Query " is skipped, and a
// rest that is no number yields -1, which cannot raise the maximum.
std::string TSelectObjectsFrame::NextQueryName() const {
    long largest = 0;
    for (int i = 0; i < tlExportedQueries_->topLevelItemCount(); ++i) {
        const std::string name = tlExportedQueries_->topLevelItem(i)->text(0).toStdString();
        if (name.rfind("Query ", 0) != 0)
            continue;
        long number = StrToIntDef(name.substr(6), -1);
        largest = std::max(largest, number);
    }
    return "Query " + std::to_string(largest + 1);
}

// Copies the SQL and parameters into a new record owned through the row, so callers may pass
// locals. It doesn't call DualListChanged; the caller does, which lets LoadObjects add many rows
// and notify once.
void TSelectObjectsFrame::AddQueryNode(const std::string& name, const TStringList& sql,
                                       const TQueryParameters& params) {
    auto* info = new TQueryInfo;
    info->SQL.Assign(sql);
    info->Params.Assign(params);
    auto* node = new QTreeWidgetItem(tlExportedQueries_, {QString::fromStdString(name)});
    node->setIcon(0, TdmBase::Get().ObjectImage(oiQuery));
    node->setData(0, kInfoRole, QVariant::fromValue(static_cast<void*>(info)));
    tlExportedQueries_->setCurrentItem(node);
}

void TSelectObjectsFrame::NewQuery() {
    const std::string name = NextQueryName();
    std::string sql;
    TQueryParameters params;
    // The row is created only after OK, so a cancelled dialog leaves no trace and the same name is
    // offered next time.
    if (!ShowQueryBuilder(this, database_, name, sql, params))
        return;
    TStringList lines;
    lines.SetText(sql);
    AddQueryNode(name, lines, params);
    DualListChanged();
}

void TSelectObjectsFrame::EditQuery() {
    QTreeWidgetItem* node = tlExportedQueries_->currentItem();
    TQueryInfo* info = InfoOf(node);
    if (!info)
        return;
    // The dialog works on one string, so the lines are joined here and split again by SetText
    // after OK. The parameters are passed by reference, and edits to them land in the record
    // without a copy back.
    std::string sql = Lines(info->SQL).join("\n").toStdString();
    if (!ShowQueryBuilder(this, database_, node->text(0).toStdString(), sql, info->Params))
        return;
    info->SQL.SetText(sql);
    DualListChanged();
}

void TSelectObjectsFrame::DeleteQuery() {
    QTreeWidgetItem* node = tlExportedQueries_->currentItem();
    if (!node)
        return;
    if (MessageDialog(FormatLocalizedString("sAskDeleteQuery", "Delete '%s' query?", {node->text(0).toStdString()}),
                      TMsgDlgType::Warning, mbYes | mbNo) != mrYes)
        return;
    // The row to focus next is picked while the index is still valid: the one below, else the one
    // above. Of three rows, deleting row 0 focuses the old row 1, and deleting row 2 focuses row
    // 1. For the only row, `next` is null and nothing is focused.
    const int at = tlExportedQueries_->indexOfTopLevelItem(node);
    QTreeWidgetItem* next = tlExportedQueries_->topLevelItem(at + 1);
    if (!next && at > 0)
        next = tlExportedQueries_->topLevelItem(at - 1);
    // The record must go before the row, because the pointer to it is read from the row.
    delete InfoOf(node);
    delete node;
    tlExportedQueries_->setCurrentItem(next);
    DualListChanged();
}

// The name identifies a query when CollectChoices looks up its earlier settings, so after a rename
// the old entry no longer matches and the query starts with fresh ones.
void TSelectObjectsFrame::RenameQuery() {
    QTreeWidgetItem* node = tlExportedQueries_->currentItem();
    if (!node)
        return;
    std::string name = node->text(0).toStdString();
    if (!InputQueryDialog(GetLocalizedString("sRenameQuery", "Rename query"),
                          GetLocalizedString("sQueryName", "Query name:"), name))
        return;
    for (int i = 0; i < tlExportedQueries_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = tlExportedQueries_->topLevelItem(i);
        // Leaving out the row itself allows a change of case alone, such as "orders" to "Orders",
        // although the comparison ignores case.
        if (other != node && other->text(0).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) {
            ShowError(FormatLocalizedString("sQueryAlreadyExists", "Query '%s' already exists!", {name}));
            return;
        }
    }
    node->setText(0, QString::fromStdString(name));
    DualListChanged();
}

// Enter edits, Ctrl+Delete deletes and Ctrl+Insert adds a query. Returning true keeps the tree
// from handling the key too; Delete or Insert without Ctrl goes on to the base class.
bool TSelectObjectsFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tlExportedQueries_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            aEditQuery_->trigger();
            return true;
        }
        if (ctrl && key->key() == Qt::Key_Delete) {
            aDeleteQuery_->trigger();
            return true;
        }
        if (ctrl && key->key() == Qt::Key_Insert) {
            aNewQuery_->trigger();
            return true;
        }
    }
    return TBaseFrame::eventFilter(watched, event);
}

// Proposes a file name with the extension of the export type and records it, so the next proposal
// in the same pass avoids it. The result thus depends on the order of calls.
std::string TSelectObjectsFrame::DefaultFileName(const std::string& name) {
    const std::string extension = ExportTypeExtension(exportType_);
    std::string base;
    if (exportType_ == kDbfType) {
        // The DOS name is made unique among the bases of the tables' names.
        std::vector<std::string> bases;
        for (const std::string& used : usedFileNames_)
            bases.push_back(ChangeFileExt(used, ""));
        // The bases were stripped of their extensions above because the new name is compared
        // without one; where schemas are supported, only the object's own name goes in.
        base = MakeDBFFileName(database_ && database_->SupportsSchemas() ? ExtractObjectName(name) : name, bases);
    } else {
        // Unique within the pass, as destination names are: "a/b" and "a b"
        // would otherwise write the same file.
        base = Unique(MakeSafeName(name), extension, usedFileNames_);
    }
    usedFileNames_.push_back(base + extension);
    return base + extension;
}

// Only the Access type adapts the text; others take it unchanged. The result is not recorded here,
// FillObjectInfo does that.
std::string TSelectObjectsFrame::DestinationName(const std::string& text) {
    if (exportType_ == kAccessType)
        return MakeAccessColumnName(text, usedDestNames_, "table");
    return text;
}

// Numbers are appended until the folder is new in this pass. With export folder "out" and no
// separate folders, three objects get "out", "out1" and "out2".
std::string TSelectObjectsFrame::BlobFolderName(const std::string& name) {
    std::string folder = exportFolder_;
    if (separateBlobFolders_)
        folder = BuildFileName(exportFolder_, MakeSafeName(name));
    if (std::find(usedFolders_.begin(), usedFolders_.end(), folder) != usedFolders_.end()) {
        int n = 1;
        while (std::find(usedFolders_.begin(), usedFolders_.end(), folder + std::to_string(n)) != usedFolders_.end())
            ++n;
        folder += std::to_string(n);
    }
    usedFolders_.push_back(folder);
    return folder;
}

// Starts from the settings the object had in `old`, matched by name and type, or from defaults for
// a newly chosen one. With `named` false it stops there; otherwise it settles folder, file and
// destination table as far as the export type has them.
void TSelectObjectsFrame::FillObjectInfo(TExportedObjectInfo& object, const std::string& name,
                                         TExportObjectType type, const TExportObjectList& old, bool named) {
    if (TExportedObjectInfo* kept = old.Find(name, type)) {
        object.Assign(*kept);
    } else {
        object.ObjType = type;
        object.TableName = name;
        object.DropExistingFile = false;
        object.DropExistingDestTable = false;
    }
    if (!named)
        return;
    if (IsBlobExportType(exportType_)) {
        if (object.ExportDir.empty())
            object.ExportDir = BlobFolderName(name);
        else
            usedFolders_.push_back(object.ExportDir);
    }
    if (!IsSingleFileExportType(exportType_)) {
        std::string& proposed = proposedFileNames_[{type, name}];
        // A name that differs from the last proposal came from the user: its base is kept and only
        // the extension follows the type, so "mine.csv" becomes "mine.txt" for a ".txt" type. An
        // untouched proposal is dropped and made anew. Clearing `proposed` lets the next pass
        // recognise the name as the user's again.
        if (!object.FileName.empty() && object.FileName != proposed) {
            object.FileName = ChangeFileExt(object.FileName, ExportTypeExtension(exportType_));
            usedFileNames_.push_back(object.FileName);
            proposed.clear();
        } else {
            // Proposed once every name the user gave is known, so that no
            // proposal takes a name given to an object later in the list.
            object.FileName.clear();
        }
    }
    if (ExportTypeHasDestTableName(exportType_)) {
        object.DestTableName = DestinationName(object.DestTableName.empty() ? name : object.DestTableName);
        usedDestNames_.push_back(object.DestTableName);
    }
}

void TSelectObjectsFrame::StoreObjects(TExportObjectList& objects) { CollectChoices(objects, true); }

void TSelectObjectsFrame::KeepChoices(TExportObjectList& objects) { CollectChoices(objects, false); }

// Collects tables, then views, then queries into a local list, because `objects` is still searched
// for the earlier settings meanwhile. The used names start empty on each pass, whereas
// proposedFileNames_ lives on, as it tells proposals from the user's names next time.
void TSelectObjectsFrame::CollectChoices(TExportObjectList& objects, bool named) {
    usedFileNames_.clear();
    usedDestNames_.clear();
    usedFolders_.clear();
    TExportObjectList list;
    const bool tablesOnly = ExportTypeAllowsTablesOnly(exportType_);
    for (const TcxDualList::TChosen& item : dlExportedTables_->Chosen()) {
        TExportedObjectInfo& object = *list.Add();
        FillObjectInfo(object, item.Text.toStdString(), eotTable, objects, named);
        object.Data = item.Data;
    }
    if (!tablesOnly && viewsVisible_)
        for (const TcxDualList::TChosen& item : dlExportedViews_->Chosen()) {
            TExportedObjectInfo& object = *list.Add();
            FillObjectInfo(object, item.Text.toStdString(), eotView, objects, named);
            object.Data = item.Data;
        }
    if (!tablesOnly)
        for (int i = 0; i < tlExportedQueries_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = tlExportedQueries_->topLevelItem(i);
            TQueryInfo* info = InfoOf(node);
            TExportedObjectInfo& object = *list.Add();
            FillObjectInfo(object, node->text(0).toStdString(), eotQuery, objects, named);
            object.Data = -1;
            // Fields belong to the SQL they were read for, so a changed text discards them. The
            // comparison must come before the new SQL is assigned, or it would find no difference.
            if (object.QuerySQL.Text() != info->SQL.Text())
                object.Fields().Clear();
            object.QuerySQL.Assign(info->SQL);
            object.QueryParams().Assign(info->Params);
        }
    if (named && !IsSingleFileExportType(exportType_))
        for (int i = 0; i < list.Count(); ++i) {
            TExportedObjectInfo& object = *list.GetItem(i);
            // An empty name marks an object waiting for a proposal. The first round has recorded
            // all names the user gave, so the proposals can avoid them, and each is remembered
            // under type and name for the comparison in FillObjectInfo.
            if (object.FileName.empty())
                object.FileName = proposedFileNames_[{object.ObjType, object.TableName}] =
                    DefaultFileName(object.TableName);
        }
    // Replaces the caller's list as a whole, so objects no longer chosen drop out together with
    // their settings.
    objects.Assign(list);
    choicesChanged_ = false;
}
