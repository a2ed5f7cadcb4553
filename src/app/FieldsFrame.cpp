/*
 * Shows the objects to export in a tree beside a property grid for the selected ones, and writes
 * edits straight back into their TExportedObjectInfo records. A change of the tree selection runs
 * BuildGrid, which makes the rows; a cell edit goes through the delegate and ItemChanged to
 * ApplyGrid, which stores it. The flag building_ keeps the frame's own cell writes apart from the
 * user's, and changed_ collects the cells ApplyGrid has to store. Tree nodes and field rows hold
 * raw pointers into the object list, so that list must outlive what is shown. SetExportType
 * belongs before LoadObjects, because BuildGrid picks the rows by the type. Validate checks the
 * records, not the grid.
 */
#include "app/FieldsFrame.h"

#include "app/FileNameEdit.h"
#include "ui/BaseDM.h"
#include "ui/LocalizedText.h"
#include "ui/MsgDialogs.h"
#include "ui/SQLEditFm.h"
#include "ui/SysFunx.h"
#include "ui/UiServices.h"
#include "engine/CoreMeta.h"
#include "engine/ExportClasses.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/TextHelpers.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>
#include <functional>
#include <memory>

namespace {


constexpr int kRowIdRole = Qt::UserRole + 1;   // caption cell: TRowId
constexpr int kEditorRole = Qt::UserRole + 2;  // value cell: TEditor
constexpr int kFieldRole = Qt::UserRole + 3;   // caption cell of a field row: its TExportFieldItem*
constexpr int kObjectRole = Qt::UserRole + 4;  // tree node: its TExportedObjectInfo* (null for a group)

// The kind of a value cell. edNone marks a category, which BuildGrid leaves without a value;
// edCheck is toggled in place; the other three open an editor made by TPropertyDelegate.
enum TEditor { edNone, edButton, edCheck, edSpin, edText };

// Holder of the registered filter dialog. A function-local static is built on first use, so a
// registration that runs during static initialization of another unit still finds it ready.
TSqlTextBuilderDialog& FilterBuilder() {
    static TSqlTextBuilderDialog dialog;
    return dialog;
}

// The same holder for the sorting dialog. While nothing is registered it tests false, and
// ShowOrderBuilder falls back to the plain text dialog.
TSqlTextBuilderDialog& OrderBuilder() {
    static TSqlTextBuilderDialog dialog;
    return dialog;
}

bool IsCheckEditor(const QStandardItem* value) { return value && value->data(kEditorRole).toInt() == edCheck; }

// The row's value: a bool for check rows, else the text or number; an
// invalid variant stands for Null (the selected objects differ).
QVariant CellValue(const QStandardItem* value) {
    // A partially checked cell reads as Null, not as false, so ApplyGrid can leave the differing
    // flags of the selected objects alone.
    if (IsCheckEditor(value)) {
        const int state = value->data(Qt::CheckStateRole).toInt();
        return state == Qt::PartiallyChecked ? QVariant() : QVariant(state == Qt::Checked);
    }
    // An emptied text cell gives a valid empty string, which ApplyGrid stores; an invalid variant
    // is what it skips.
    return value->data(Qt::EditRole);
}

// Counterpart of CellValue: an invalid variant makes a check cell partially checked and other
// cells blank. The write raises itemChanged, so callers hold building_ on when they do not want
// ApplyGrid to run for this one cell.
void SetCellValue(QStandardItem* value, const QVariant& v) {
    if (IsCheckEditor(value))
        value->setData(!v.isValid() ? Qt::PartiallyChecked : v.toBool() ? Qt::Checked : Qt::Unchecked,
                       Qt::CheckStateRole);
    else
        value->setData(v, Qt::EditRole);
}

// The pointer has to be stored as a void* made from a TExportFieldItem*, as AddFieldRow does,
// because the cast back is unchecked. Rows without the role, such as categories, give null.
TExportFieldItem* FieldOf(const QStandardItem* caption) {
    return caption ? static_cast<TExportFieldItem*>(caption->data(kFieldRole).value<void*>()) : nullptr;
}

// Null for a missing node and for the group and schema folders, so callers use the result as the
// test for a real object node.
TExportedObjectInfo* ObjectOf(const QTreeWidgetItem* node) {
    return node ? static_cast<TExportedObjectInfo*>(node->data(0, kObjectRole).value<void*>()) : nullptr;
}

// Every node of the tree in tree order.
void Walk(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& out) {
    out.push_back(node);
    for (int i = 0; i < node->childCount(); ++i)
        Walk(node->child(i), out);
}

// The result is a snapshot of pointers in which a parent comes before its children. Changing the
// selection while looping over it is fine; deleting nodes is not.
std::vector<QTreeWidgetItem*> AllNodes(QTreeWidget* tree) {
    std::vector<QTreeWidgetItem*> nodes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        Walk(tree->topLevelItem(i), nodes);
    return nodes;
}

// Reads the member behind a grid row. WriteObjectValue is its mirror, so a new object-level row
// needs a case in both: without one here the row shows as Null, and without one there an edit is
// dropped silently.
QVariant ObjectValue(const TExportedObjectInfo& o, TExportedFieldsFrame::TRowId row) {
    using F = TExportedFieldsFrame;
    switch (row) {
    case F::riDirectory: return QString::fromStdString(o.ExportDir);
    case F::riFileName: return QString::fromStdString(o.FileName);
    case F::riDropFile: return o.DropExistingFile;
    case F::riSplit: return o.UseMultipleFiles;
    case F::riRecordsPerFile: return o.RecordsPerFile;
    case F::riDestName: return QString::fromStdString(o.DestTableName);
    case F::riDropDest: return o.DropExistingDestTable;
    case F::riFilter: return QString::fromStdString(o.FilterSql);
    case F::riSorting: return QString::fromStdString(o.OrderSql);
    case F::riAllowWidths: return o.TextAllowUserDefinedWidths;
    default: return {};
    }
}

std::string Trimmed(const QVariant& v) {
    std::string result;
    TrimTrailingBlanks(v.toString().toStdString(), result);
    return result;
}

// Stores one cell's value in one object. ApplyGrid calls it for each selected object, so v must be
// valid by then: an invalid variant would turn into false, 0 or an empty string.
void WriteObjectValue(TExportedObjectInfo& o, TExportedFieldsFrame::TRowId row, const QVariant& v) {
    using F = TExportedFieldsFrame;
    switch (row) {
    // A folder or file typed from "~/" lies in the home folder.
    case F::riDirectory: o.ExportDir = ExpandHomeFolder(v.toString().toStdString()); break;
    case F::riFileName: o.FileName = ExpandHomeFolder(v.toString().toStdString()); break;
    case F::riDropFile: o.DropExistingFile = v.toBool(); break;
    case F::riSplit: o.UseMultipleFiles = v.toBool(); break;
    case F::riRecordsPerFile: o.RecordsPerFile = v.toInt(); break;
    case F::riDestName: o.DestTableName = v.toString().toStdString(); break;
    case F::riDropDest: o.DropExistingDestTable = v.toBool(); break;
    case F::riFilter: o.FilterSql = Trimmed(v); break;
    case F::riSorting: o.OrderSql = Trimmed(v); break;
    case F::riAllowWidths: o.TextAllowUserDefinedWidths = v.toBool(); break;
    default: break;
    }
}

// Holds a flag on for a scope (also when the scope is left by an exception).
class TFlagScope {
public:
    // The old value is remembered instead of assuming false, so scopes can nest. UpdateLayoutRows
    // opens one inside BuildGrid's, and leaving the inner scope must not switch the flag off for
    // the rest of the build.
    explicit TFlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = old_; }

private:
    bool& flag_;
    bool old_;
};

}  // namespace

// The editors of the grid's value cells: spin edits from 1, text edits,
// and text edits with a button that ends the edit and runs the row's
// button action. Check rows need no editor.
class TPropertyDelegate : public QStyledItemDelegate {
public:
    // The frame is both the QObject parent, which deletes the delegate, and the receiver of
    // ButtonClicked.
    explicit TPropertyDelegate(TExportedFieldsFrame* frame) : QStyledItemDelegate(frame), frame_(frame) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        switch (index.data(kEditorRole).toInt()) {
        case edSpin: {
            auto* spin = new QSpinBox(parent);
            // QSpinBox clamps to this range, so a stored 0 comes up as 1, and committing the
            // editor then writes 1 to the record.
            spin->setRange(1, INT_MAX);
            return spin;
        }
        case edText: return new QLineEdit(parent);
        case edButton: {
            auto* edit = new QLineEdit(parent);
            QAction* button = edit->addAction(edit->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                              QLineEdit::TrailingPosition);
            button->setObjectName("gridButton");
            // The id sits in the caption cell, column 0, while the editor belongs to column 1. It
            // is read now and captured by value, so the button does not need the model index
            // later.
            const auto row = static_cast<TExportedFieldsFrame::TRowId>(
                index.siblingAtColumn(0).data(kRowIdRole).toInt());
            // createEditor is const, but emitting the delegate's signals needs a non-const object.
            auto* self = const_cast<TPropertyDelegate*>(this);
            // The order matters: the commit puts the typed text into the cell, the editor closes,
            // and then the row's action reads that cell as its starting value. With edit as the
            // context object, the connection ends together with the editor.
            QObject::connect(button, &QAction::triggered, edit, [self, edit, row] {
                emit self->commitData(edit);
                emit self->closeEditor(edit);
                self->frame_->ButtonClicked(row);
            });
            return edit;
        }
        default: return nullptr;
        }
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QVariant v = index.data(Qt::EditRole);
        if (auto* spin = qobject_cast<QSpinBox*>(editor))
            spin->setValue(v.isValid() ? v.toInt() : 1);
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(v.toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            // Takes over text that was typed but not yet turned into a number, so value() below is
            // current.
            spin->interpretText();
            if (index.data(Qt::EditRole) != QVariant(spin->value()))
                model->setData(index, spin->value(), Qt::EditRole);
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            // An equal text is not written back, so it raises no itemChanged and leaves the
            // records untouched.
            if (index.data(Qt::EditRole) != QVariant(edit->text()))
                model->setData(index, edit->text(), Qt::EditRole);
        }
    }

private:
    TExportedFieldsFrame* frame_;
};

// Replaces the dialog registered before. An empty one brings back the plain text dialog in
// ShowFilterBuilder.
void RegisterFilterBuilder(TSqlTextBuilderDialog dialog) { FilterBuilder() = std::move(dialog); }
void RegisterOrderBuilder(TSqlTextBuilderDialog dialog) { OrderBuilder() = std::move(dialog); }

// The fallback editor for a filter or sorting clause: one SQL memo with OK and Cancel. The widgets
// are children of the local dialog and go with it when the function returns.
bool ShowPlainSqlTextDialog(QWidget* parent, const std::string& caption, const std::string& label,
                            std::string& text) {
    QDialog dialog(parent);
    dialog.setObjectName("fmSqlText");
    dialog.setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromStdString(label), &dialog));
    auto* frame = new TSQLEditFrame(&dialog);
    frame->SetBarManager(new QMenu(&dialog));
    QPlainTextEdit* edit = frame->Memo();
    edit->setObjectName("meSqlText");
    frame->GetLines().SetText(QString::fromStdString(text));
    layout->addWidget(frame);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(480, 260);
    // text is changed on OK alone; after Cancel the caller's string still holds what it passed in.
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    text = edit->toPlainText().toStdString();
    return true;
}

// Runs the registered builder, or the plain dialog when there is none; the plain one makes no use
// of database and object. object is null when CoreObjectOf finds nothing, for instance without a
// database, so a registered builder has to cope with that. False means cancelled.
bool ShowFilterBuilder(QWidget* parent, TCoreDatabase* database, ICoreFieldsOwner* object, std::string& filter) {
    if (FilterBuilder())
        return FilterBuilder()(parent, database, object, filter);
    return ShowPlainSqlTextDialog(parent, GetLocalizedString("sDataFilter", "Filter"),
                                  GetLocalizedString("sFilterWhere", "WHERE"), filter);
}

// Works like ShowFilterBuilder, with the same null object case, for the text of the ORDER BY
// clause.
bool ShowOrderBuilder(QWidget* parent, TCoreDatabase* database, ICoreFieldsOwner* object, std::string& order) {
    if (OrderBuilder())
        return OrderBuilder()(parent, database, object, order);
    return ShowPlainSqlTextDialog(parent, GetLocalizedString("sDataOrder", "Sorting"),
                                  GetLocalizedString("sOrderBy", "ORDER BY"), order);
}

// First proposal for a column width in a text export, which the user can change in the Width row.
// String types take the size the driver reports and the listed other types a fixed number; types
// not listed get 50. So a ftWideString of size 30 gives 30, and a ftDate gives 10 whatever its
// size.
int DefaultTextWidth(TFieldType type, int size) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar: return size;
    case ftSmallint: return 5;
    case ftInteger:
    case ftAutoInc: return 11;
    case ftWord:
    case ftBoolean: return 5;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
    case ftFMTBcd: return 21;
    case ftDate: return 10;
    case ftTime: return 8;
    case ftDateTime: return 20;
    default: return 50;
    }
}

TExportedFieldsFrame::TExportedFieldsFrame(QWidget* parent) : TBaseFrame(parent) {
    setObjectName("ExportedTablesFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(this);
    tlExportedObjects_ = new QTreeWidget(splitter);
    tlExportedObjects_->setObjectName("tlExportedObjects");
    tlExportedObjects_->setHeaderLabel(Text("sExportedObjects", "Exported Objects"));
    tlExportedObjects_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tlExportedObjects_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tlExportedObjects_, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Exceptions are caught inside the slot, since Qt does not support them passing through
        // its signal delivery. BuildGrid can throw here because it may query the database for
        // field data.
        try {
            BuildGrid(false);
        } catch (...) {
            ShowCurrentException();
        }
    });
    vgTableProps_ = new QTreeView(splitter);
    vgTableProps_->setObjectName("vgTableProps");
    model_ = new QStandardItemModel(this);
    model_->setHorizontalHeaderLabels({Text("sProperty", "Property"), Text("sValue", "Value")});
    vgTableProps_->setModel(model_);
    // Set for the value column alone; captions are made non-editable and keep the default
    // delegate.
    vgTableProps_->setItemDelegateForColumn(1, new TPropertyDelegate(this));
    vgTableProps_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                   QAbstractItemView::EditKeyPressed);
    vgTableProps_->setColumnWidth(0, 190);
    vgTableProps_->setUniformRowHeights(true);
    vgTableProps_->header()->setStretchLastSection(true);
    // The path by which user edits reach the records. Check cells arrive here as well, although
    // they open no editor.
    connect(model_, &QStandardItemModel::itemChanged, this, &TExportedFieldsFrame::ItemChanged);
    // setModel gives the view a new selection model, so this connection has to be made after it;
    // one made earlier would watch the discarded model.
    connect(vgTableProps_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
    splitter->addWidget(tlExportedObjects_);
    splitter->addWidget(vgTableProps_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter);

    // Makes one menu action with a wrapper that shows exceptions instead of letting them leave the
    // slot. The std::function is moved into the connection and lives as long as that does.
    auto action = [this](const char* name, const char* id, const char* text, std::function<void()> slot) {
        auto* a = new QAction(Text(id, text), this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [slot = std::move(slot)] {
            try {
                slot();
            } catch (...) {
                ShowCurrentException();
            }
        });
        return a;
    };
    aCheckAllFields_ = action("aCheckAllFields", "sCheckAll", "Check All", [this] { SetAllFields(true); });
    aUncheckAllFields_ = action("aUncheckAllFields", "sUncheckAll", "Uncheck All", [this] { SetAllFields(false); });
    aInvertFields_ = action("aInvertFields", "sInvert", "Invert", [this] { InvertFields(); });
    aMoveUpField_ = action("aMoveUpField", "sMoveUp", "Move Up", [this] { MoveFocusedField(-1); });
    aMoveDownField_ = action("aMoveDownField", "sMoveDown", "Move Down", [this] { MoveFocusedField(1); });
    aResetFields_ = action("aResetFields", "sResetToDefaults", "Reset to defaults", [this] { ResetFields(); });
    // With this policy the view builds its context menu from its own actions, so the order of the
    // addActions call is the order of the menu.
    vgTableProps_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto separator = [this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        return s;
    };
    vgTableProps_->addActions({aCheckAllFields_, aInvertFields_, aUncheckAllFields_, separator(), aMoveUpField_,
                               aMoveDownField_, separator(), aResetFields_});
    // Nothing is focused yet, so this starts the field actions disabled.
    UpdateActions();
}

TExportedFieldsFrame::~TExportedFieldsFrame() = default;

// Stores the type without touching the rows on screen. They follow it at the next BuildGrid, which
// LoadObjects or a change of selection brings about.
void TExportedFieldsFrame::SetExportType(TExportTypeCode type) { exportType_ = type; }

// Rebuilds the tree from the list, selects the first object and fills the grid. The nodes keep the
// addresses of the list's objects, so call it again after objects were added or removed. Empty
// groups for views and queries are dropped; the one for tables stays.
void TExportedFieldsFrame::LoadObjects(TExportObjectList& objects) {
    {
        // Without the block, clearing the tree could raise itemSelectionChanged and run BuildGrid
        // on a half-built tree. The grid is built once, after this scope.
        const QSignalBlocker block(tlExportedObjects_);
        tlExportedObjects_->clear();
        model_->setRowCount(0);
        // setRowCount(0) deleted the row items, so the pointers to them in rows_ and
        // fieldsCategory_ must go too.
        rows_.clear();
        fieldsCategory_ = nullptr;
        auto group = [this](const char* id, const char* text, TExportObjectType type) {
            auto* node = new QTreeWidgetItem(tlExportedObjects_, {Text(id, text)});
            node->setIcon(0, TdmBase::Get().ObjectImage(ObjectTypeFolderImageIndex(type)));
            node->setData(0, kObjectRole, QVariant::fromValue<void*>(nullptr));
            return node;
        };
        // Indexed by ObjType below, so the order here has to match the values of eotTable, eotView
        // and eotQuery.
        QTreeWidgetItem* groups[3] = {group("sTables", "Tables", eotTable), group("sViews", "Views", eotView),
                                      group("sQueries", "Queries", eotQuery)};
        const bool schemas = database_ && database_->SupportsSchemas();
        for (int i = 0; i < objects.Count(); ++i) {
            TExportedObjectInfo& object = *objects.GetItem(i);
            QTreeWidgetItem* parent = groups[object.ObjType];
            std::string name = object.TableName;
            // On a database with schemas, tables and views go one level deeper. An object "orders"
            // in schema "sales" becomes node "orders" in folder "sales" of its group. An empty
            // schema name leaves the node directly in the group, and queries have no schema
            // folder.
            if (schemas && object.ObjType != eotQuery) {
                const std::string schema = ExtractSchemaName(object.TableName);
                name = ExtractObjectName(object.TableName);
                if (!schema.empty()) {
                    QTreeWidgetItem* folder = nullptr;
                    // A folder is recognised by having no object and the schema's text. The test
                    // for the object matters, since a table without a schema may bear the same
                    // text as a folder.
                    for (int c = 0; c < parent->childCount() && !folder; ++c)
                        if (!ObjectOf(parent->child(c)) && parent->child(c)->text(0).toStdString() == schema)
                            folder = parent->child(c);
                    if (!folder) {
                        folder = new QTreeWidgetItem(parent, {QString::fromStdString(schema)});
                        folder->setIcon(0, TdmBase::Get().ObjectImage(ObjectTypeFolderImageIndex(object.ObjType)));
                        folder->setData(0, kObjectRole, QVariant::fromValue<void*>(nullptr));
                    }
                    parent = folder;
                }
            }
            auto* node = new QTreeWidgetItem(parent, {QString::fromStdString(name)});
            node->setIcon(0, TdmBase::Get().ObjectImage(ObjectTypeImageIndex(object.ObjType)));
            node->setData(0, kObjectRole, QVariant::fromValue<void*>(&object));
            // The caption may have lost its schema, so the tooltip carries the full name.
            node->setToolTip(0, QString::fromStdString(object.TableName));
        }
        groups[0]->setExpanded(true);
        bool others = false;
        for (int g : {1, 2}) {
            if (groups[g]->childCount() > 0) {
                groups[g]->setExpanded(true);
                others = true;
            } else {
                // Deleting a QTreeWidgetItem also takes it out of its tree.
                delete groups[g];
            }
        }
        tlExportedObjects_->setRootIsDecorated(others);
        tlExportedObjects_->expandAll();
    }
    // Groups and schema folders are passed over, so the grid starts with a real object. When there
    // is none, the call after the loop leaves the grid empty.
    for (QTreeWidgetItem* node : AllNodes(tlExportedObjects_))
        if (ObjectOf(node)) {
            SelectNode(node);
            return;
        }
    BuildGrid(false);
}

// Makes node the one selected and current node. Signals are blocked so that the grid is built once
// for the final state, not also for the empty selection in between.
void TExportedFieldsFrame::SelectNode(QTreeWidgetItem* node) {
    {
        const QSignalBlocker block(tlExportedObjects_);
        tlExportedObjects_->clearSelection();
        tlExportedObjects_->setCurrentItem(node);
        node->setSelected(true);
    }
    BuildGrid(false);
}

// Selects objects by their full TableName; names that match no node are skipped. The first node
// found becomes current and so is what FocusedObject returns.
void TExportedFieldsFrame::SelectObjects(const std::vector<std::string>& tableNames) {
    {
        const QSignalBlocker block(tlExportedObjects_);
        tlExportedObjects_->clearSelection();
        bool first = true;
        for (const std::string& name : tableNames)
            for (QTreeWidgetItem* node : AllNodes(tlExportedObjects_))
                if (ObjectOf(node) && ObjectOf(node)->TableName == name) {
                    // NoUpdate moves the current node without changing the selection that is being
                    // put together here.
                    if (first)
                        tlExportedObjects_->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
                    first = false;
                    node->setSelected(true);
                }
    }
    BuildGrid(false);
}

// The order is that of the tree, not of the clicks, and selected group or schema nodes are left
// out. BuildGrid takes its comparison values from the first entry.
std::vector<TExportedObjectInfo*> TExportedFieldsFrame::SelectedObjects() const {
    std::vector<TExportedObjectInfo*> objects;
    for (QTreeWidgetItem* node : AllNodes(tlExportedObjects_))
        if (node->isSelected() && ObjectOf(node))
            objects.push_back(ObjectOf(node));
    return objects;
}

// The current node's object, or null on a group. With Ctrl+click the current node can be one that
// is not selected, so this need not be among SelectedObjects.
TExportedObjectInfo* TExportedFieldsFrame::FocusedObject() const {
    return ObjectOf(tlExportedObjects_->currentItem());
}

// Finds the database's own description of a table or view through the id in Data. Null comes back
// without a database, for a query, and when the id is not found or the item owns no fields;
// dynamic_cast passes a null item through.
ICoreFieldsOwner* TExportedFieldsFrame::CoreObjectOf(const TExportedObjectInfo& object) const {
    if (!database_ || object.ObjType == eotQuery)
        return nullptr;
    TCoreNamedItem* item = object.ObjType == eotTable ? database_->Tables().FindById(object.Data)
                                                      : database_->Views().FindById(object.Data);
    return dynamic_cast<ICoreFieldsOwner*>(item);
}

QStandardItem* TExportedFieldsFrame::AddCategory(QStandardItem* parent, TRowId id, const QString& caption) {
    auto* item = new QStandardItem(caption);
    item->setData(id, kRowIdRole);
    item->setEditable(false);
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    auto* value = new QStandardItem;
    value->setEditable(false);
    value->setData(edNone, kEditorRole);
    parent->appendRow({item, value});
    // Recorded by id so that CaptionItem and ValueItem find the row without a search. The check
    // against the size keeps ids beyond the table from writing outside it.
    if (id < static_cast<int>(rows_.size()))
        rows_[id] = item;
    return item;
}

QStandardItem* TExportedFieldsFrame::AddRow(QStandardItem* parent, TRowId id, const QString& caption, int editor) {
    auto* item = new QStandardItem(caption);
    item->setData(id, kRowIdRole);
    item->setEditable(false);
    auto* value = new QStandardItem;
    value->setData(editor, kEditorRole);
    if (editor == edCheck) {
        value->setEditable(false);
        // Checkable but not user-tristate: a click on a partially checked cell sets it checked,
        // which then counts as a value for all selected objects.
        value->setCheckable(true);
    }
    parent->appendRow({item, value});
    // These three ids occur once per field, so a single slot in rows_ could not stand for them.
    // Such rows are reached through fieldsCategory_ instead.
    if (id != riField && id != riPosition && id != riWidth && id < static_cast<int>(rows_.size()))
        rows_[id] = item;
    return item;
}

QStandardItem* TExportedFieldsFrame::CaptionItem(TRowId row) const {
    return row < static_cast<int>(rows_.size()) ? rows_[row] : nullptr;
}

// Null when the present export type or selection has no such row, so callers test the result
// before use.
QStandardItem* TExportedFieldsFrame::ValueItem(TRowId row) const {
    QStandardItem* caption = CaptionItem(row);
    if (!caption)
        return nullptr;
    // QStandardItem::parent() is null for top-level items, whose real parent is the invisible
    // root. The same step is needed in ItemChanged and ApplyGrid.
    QStandardItem* parent = caption->parent() ? caption->parent() : model_->invisibleRootItem();
    return parent->child(caption->row(), 1);
}

int TExportedFieldsFrame::FieldRowCount() const { return fieldsCategory_ ? fieldsCategory_->rowCount() : 0; }
// This and FieldValue require that fieldsCategory_ exists; FieldRowCount gives 0 when it does not.
QStandardItem* TExportedFieldsFrame::FieldCaption(int index) const { return fieldsCategory_->child(index, 0); }
QStandardItem* TExportedFieldsFrame::FieldValue(int index) const { return fieldsCategory_->child(index, 1); }
QStandardItem* TExportedFieldsFrame::FieldPosition(int index) const {
    QStandardItem* field = FieldCaption(index);
    // Two children mean that UpdateLayoutRows has added the layout rows: child 0 is the position
    // and child 1 the width. Otherwise the result is null.
    return field->rowCount() == 2 ? field->child(0, 1) : nullptr;
}
QStandardItem* TExportedFieldsFrame::FieldWidth(int index) const {
    QStandardItem* field = FieldCaption(index);
    return field->rowCount() == 2 ? field->child(1, 1) : nullptr;
}

// Makes the rows for the selected objects and the current export type. reset is handed on to the
// field rows of a single object, where it empties the field list and fills it again from the
// database.
void TExportedFieldsFrame::BuildGrid(bool reset) {
    const TFlagScope building(building_);
    // The items go before anything else does: a reset further down frees the field items that old
    // rows point to, and rows_, changed_ and fieldsCategory_ would otherwise keep pointers to
    // deleted cells.
    model_->setRowCount(0);
    rows_.assign(riWidth + 1, nullptr);
    fieldsCategory_ = nullptr;
    changed_.clear();
    fieldsMoved_ = false;
    const std::vector<TExportedObjectInfo*> objects = SelectedObjects();
    if (objects.empty()) {
        UpdateActions();
        return;
    }
    const TExportTypeCode type = exportType_;
    const bool blob = IsBlobExportType(type);
    const bool file = ExportTypeHasDestFileName(type);
    const bool split = ExportTypeCanSplitFiles(type);
    const bool dest = ExportTypeHasDestTableName(type);
    // Counts tree nodes, not objects. One table selected together with its schema folder is two
    // nodes, so the grid then has no field rows.
    const bool single = tlExportedObjects_->selectedItems().size() == 1;
    const bool widths = type == TExportTypeCode::Text && single;
    // One query in the selection is enough to take away the Filter and Sorting rows.
    bool data = true;
    for (const TExportedObjectInfo* o : objects)
        data = data && o->ObjType != eotQuery;

    QStandardItem* root = model_->invisibleRootItem();
    QStandardItem* top = file ? AddCategory(root, riFileCategory, Text("sTableInfoFile", "File"))
                              : AddCategory(root, riFileCategory, Text("sTableInfoCommon", "Common"));
    if (blob)
        AddRow(top, riDirectory, Text("sDirName", "Directory"), edButton);
    if (file) {
        AddRow(top, riFileName, Text("sFileName", "File name"), edButton);
        AddRow(top, riDropFile, Text("sDropExistingFile", "Delete file if exists"), edCheck);
    }
    if (split) {
        AddRow(top, riSplit, Text("sSplitToSeveralFiles", "Split to several files"), edCheck);
        AddRow(top, riRecordsPerFile, Text("sRowsPerFile", "Records per file"), edSpin);
    }
    if (dest) {
        const bool excel = type == TExportTypeCode::XLS;
        AddRow(top, riDestName, excel ? Text("sSheetName", "Sheet name") : Text("sTableName", "Table name"), edText);
        AddRow(top, riDropDest,
               excel ? Text("sDropExistingSheet", "Drop sheet if exists")
                     : Text("sDropExistingTable", "Drop table if exists"),
               edCheck);
    }
    if (widths) {
        QStandardItem* options = AddCategory(top, riOptions, Text("sAdvancedProps", "Options"));
        AddRow(options, riAllowWidths, Text("SetOffestsAndWidthManually", "Allow user-defined widths"), edCheck);
    }
    if (data) {
        QStandardItem* category = AddCategory(root, riDataCategory, Text("sDataRootRowCaption", "Data"));
        AddRow(category, riFilter, Text("sDataFilter", "Filter"), edButton);
        AddRow(category, riSorting, Text("sDataOrder", "Sorting"), edButton);
    }
    for (int id = riDirectory; id <= riSorting; ++id) {
        QStandardItem* value = ValueItem(static_cast<TRowId>(id));
        if (!value || value->data(kEditorRole).toInt() == edNone)
            continue;
        // Merges the objects' values into one cell. Two tables with 100 and 500 records per file
        // give a blank cell, and two with 100 show 100. A merged Null is not written back, so both
        // tables keep their own numbers until the user enters one.
        QVariant v = ObjectValue(*objects[0], static_cast<TRowId>(id));
        for (size_t i = 1; i < objects.size() && v.isValid(); ++i)
            if (ObjectValue(*objects[i], static_cast<TRowId>(id)) != v)
                v = QVariant();
        SetCellValue(value, v);
    }
    if (single) {
        // A table or view has field rows in each export type. A query gets them just for the Text
        // type, where positions and widths are needed.
        if (objects[0]->ObjType != eotQuery)
            AddObjectFieldRows(*objects[0], reset);
        else if (widths)
            AddQueryFieldRows(*objects[0], reset);
        // Reads the riAllowWidths cell and hangs rows under the field rows, so both have to exist
        // by now.
        if (widths)
            UpdateLayoutRows();
    }
    vgTableProps_->expandAll();
    UpdateActions();
}

// Adds the row of one field and ties it to its item. Call it while building_ is on; otherwise the
// cell writes here would run ApplyGrid.
void TExportedFieldsFrame::AddFieldRow(TExportFieldItem& item, bool readOnly) {
    QStandardItem* caption = AddRow(fieldsCategory_, riField, QString::fromStdString(item.FieldName), edCheck);
    caption->setData(QVariant::fromValue<void*>(&item), kFieldRole);
    QStandardItem* value = fieldsCategory_->child(caption->row(), 1);
    SetCellValue(value, item.Exported);
    // For a query's fields, which are shown but cannot be switched off. UpdateActions looks at the
    // enabled state of the value cell, so the field actions go off for these rows too.
    if (readOnly)
        value->setCheckable(false), value->setEnabled(false), caption->setEnabled(false);
}

// Brings the object's field list and the database's fields together and adds a row for each match.
// An empty list counts as a reset and is filled with every field, checked, or for a BLOB export
// with the large object fields alone. In a list that is kept, a database field without an item
// gets no row, and an item whose field is gone stays in the list unseen.
void TExportedFieldsFrame::AddObjectFieldRows(TExportedObjectInfo& object, bool reset) {
    ICoreFieldsOwner* core = CoreObjectOf(object);
    if (!core)
        return;
    TCoreFields& fields = core->GetFields();
    if (!fields.FullyLoaded())
        fields.Refresh();
    TExportFieldList& items = object.Fields();
    const bool doReset = reset || items.Count() == 0;
    if (doReset)
        items.Clear();
    // Positions and widths are worked out when a Text export has none yet. The empty list is
    // covered by doReset, so GetItem(0) is reached only when there is a first item.
    const bool widths =
        exportType_ == TExportTypeCode::Text && (doReset || items.GetItem(0)->TextWidth == 0);
    const bool blob = IsBlobExportType(exportType_);
    fieldsCategory_ = AddCategory(model_->invisibleRootItem(), riFieldsCategory,
                                  blob ? Text("sExportBLOBFields", "BLOB Fields to Export")
                                       : Text("sExportFields", "Fields to Export"));
    std::unique_ptr<TDbQuery> probe;
    if (widths) {
        std::string list;
        for (int i = 0; i < fields.Count(); ++i) {
            if (i > 0)
                list += ", ";
            list += database_->QuoteIdentifier(fields.GetItem(i)->Name);
        }
        // The condition 1=2 matches no row, so the query brings the column types and sizes without
        // reading data. The columns are listed in the order of fields, which lets the loop below
        // use the same index for both.
        probe = database_->CreateQuery("select " + list + " from " + core->GetFullName(true) + " where 1=2", 0);
        ++probeCount_;
        probe->Open();
    }
    std::set<const TExportFieldItem*> shown;
    int position = 0;
    for (int i = 0; i < fields.Count(); ++i) {
        auto& field = static_cast<TCoreField&>(*fields.GetItem(i));
        if (blob && !IsLargeObjectFieldType(field.FieldType))
            continue;
        TExportFieldItem* item = nullptr;
        if (doReset) {
            item = items.Add();
            item->FieldName = field.Name;
            item->Exported = true;
        } else {
            item = items.FindByFieldName(field.Name);
            if (!item)
                continue;
        }
        if (widths && i < probe->FieldCount()) {
            const TField& f = probe->Fields(i);
            // Columns are laid end to end, counted from 1. An ftInteger field first gets start 1
            // and width 11, so position becomes 11; a string of size 20 after it gets start 12 and
            // width 20, and position becomes 31.
            item->TextStart = position + 1;
            item->TextWidth = DefaultTextWidth(f.DataType(), f.Size());
            position = item->TextStart + item->TextWidth - 1;
        }
        shown.insert(item);
    }
    // The rows follow the order of the item list, not that of the database, since the list holds
    // the order the user has set.
    for (int i = 0; i < items.Count(); ++i)
        if (shown.count(items.GetItem(i)))
            AddFieldRow(*items.GetItem(i), false);
    if (blob && fieldsCategory_->rowCount() == 0)
        fieldsCategory_->setText(Text("sNoBlobFields", "There are no BLOB fields in the object"));
}

// The counterpart of AddObjectFieldRows for a query, which has no description in the database:
// names, types and sizes come from opening a probe of its SQL. When there is no database or the
// probe fails, a list that was empty stays empty, and the next build tries again.
void TExportedFieldsFrame::AddQueryFieldRows(TExportedObjectInfo& object, bool reset) {
    TExportFieldList& items = object.Fields();
    const bool doReset = reset || items.Count() == 0;
    if (doReset)
        items.Clear();
    const bool blob = IsBlobExportType(exportType_);
    fieldsCategory_ = AddCategory(model_->invisibleRootItem(), riFieldsCategory,
                                  blob ? Text("sExportBLOBFields", "BLOB Fields to Export")
                                       : Text("sExportFields", "Fields to Export"));
    std::unique_ptr<TDbQuery> probe;
    if (database_) {
        try {
            probe = database_->CreateQuery(QueryProbeSQL(object.QuerySQL.Text()), qoForwardOnly | qoReserved);
            ++probeCount_;
            probe->Open();
        } catch (...) {
            // A query that cannot be probed shows no field rows.
            probe.reset();
        }
    }
    std::set<const TExportFieldItem*> shown;
    int position = 0;
    for (int i = 0; probe && i < probe->FieldCount(); ++i) {
        const TField& field = probe->Fields(i);
        if (blob && !field.IsBlob() && !field.IsMemo())
            continue;
        TExportFieldItem* item = nullptr;
        if (doReset) {
            item = items.Add();
            item->FieldName = field.FieldName();
            item->Exported = true;
            // The same end-to-end layout as for tables: each start is one past the end of the
            // column before.
            item->TextStart = position + 1;
            item->TextWidth = DefaultTextWidth(field.DataType(), field.Size());
            position = item->TextStart + item->TextWidth - 1;
        } else {
            // Fields the query returns but the kept list does not know are left out, and so are
            // items the query no longer returns.
            item = items.FindByFieldName(field.FieldName());
            if (!item)
                continue;
        }
        shown.insert(item);
    }
    // The rows are added as read-only, so a query's fields cannot be unchecked here.
    for (int i = 0; i < items.Count(); ++i)
        if (shown.count(items.GetItem(i)))
            AddFieldRow(*items.GetItem(i), true);
    if (blob && fieldsCategory_->rowCount() == 0)
        fieldsCategory_->setText(Text("sNoBlobFields", "There are no BLOB fields in the object"));
}

// Adds the Position and Width rows under each field while user-defined widths are allowed, and
// removes them otherwise. The numbers live in the field items, so switching the option off and on
// again shows the same values.
void TExportedFieldsFrame::UpdateLayoutRows() {
    if (!fieldsCategory_)
        return;
    // Also reached from ItemChanged, outside BuildGrid, so it needs a scope of its own: the
    // setData calls below would otherwise come back as user edits.
    const TFlagScope building(building_);
    QStandardItem* allow = ValueItem(riAllowWidths);
    const bool on = allow && CellValue(allow).toBool();
    for (int i = 0; i < fieldsCategory_->rowCount(); ++i) {
        QStandardItem* field = fieldsCategory_->child(i, 0);
        if (!on) {
            field->removeRows(0, field->rowCount());
            continue;
        }
        // A field that already has its two rows is left as it is, so a repeated call adds no
        // duplicates.
        if (field->rowCount() > 0)
            continue;
        const TExportFieldItem* item = FieldOf(field);
        AddRow(field, riPosition, Text("sTextStart", "Position"), edSpin);
        AddRow(field, riWidth, Text("sTextWidth", "Width"), edSpin);
        field->child(0, 1)->setData(item->TextStart, Qt::EditRole);
        field->child(1, 1)->setData(item->TextWidth, Qt::EditRole);
        // The layout rows take over the state of their field, so those of a query cannot be
        // edited.
        const bool enabled = field->isEnabled();
        for (int r = 0; r < 2; ++r) {
            field->child(r, 0)->setEnabled(enabled);
            field->child(r, 1)->setEnabled(enabled);
        }
        vgTableProps_->expand(field->index());
    }
}

void TExportedFieldsFrame::AllowWidthsChanged() { UpdateLayoutRows(); }

void TExportedFieldsFrame::ItemChanged(QStandardItem* item) {
    // Leaves out the frame's own writes and changes of captions; what remains is a user's edit of
    // a value.
    if (building_ || item->column() != 1)
        return;
    changed_.insert(item);
    QStandardItem* parent = item->parent() ? item->parent() : model_->invisibleRootItem();
    // Read before ApplyGrid, so that the follow-up for riAllowWidths depends on the cell that was
    // edited.
    const auto row = static_cast<TRowId>(parent->child(item->row(), 0)->data(kRowIdRole).toInt());
    try {
        ApplyGrid();
        if (row == riAllowWidths)
            AllowWidthsChanged();
    } catch (...) {
        ShowCurrentException();
    }
}

// Stores the cells in changed_ and, after a move, the new field order. Each cell writes its own
// member, so the order of the set, which goes by address, has no influence. Object-level rows are
// written to all selected objects.
void TExportedFieldsFrame::ApplyGrid() {
    const std::vector<TExportedObjectInfo*> objects = SelectedObjects();
    for (QStandardItem* value : changed_) {
        QStandardItem* parent = value->parent() ? value->parent() : model_->invisibleRootItem();
        QStandardItem* caption = parent->child(value->row(), 0);
        const auto row = static_cast<TRowId>(caption->data(kRowIdRole).toInt());
        const QVariant v = CellValue(value);
        // A cell still at Null means that the selected objects differ and nobody chose a value, so
        // their own values stay.
        if (!v.isValid())
            continue;
        if (row == riField) {
            if (TExportFieldItem* item = FieldOf(caption))
                item->Exported = v.toBool();
        } else if (row == riPosition || row == riWidth) {
            // Position and Width cells lie one level below their field, so the field item hangs on
            // the parent, not on the caption beside the cell.
            if (TExportFieldItem* item = FieldOf(parent))
                (row == riPosition ? item->TextStart : item->TextWidth) = v.toInt();
        } else {
            for (TExportedObjectInfo* o : objects)
                WriteObjectValue(*o, row, v);
        }
    }
    changed_.clear();
    if (fieldsMoved_ && fieldsCategory_ && objects.size() == 1) {
        TExportFieldList& items = objects[0]->Fields();
        // Puts the items in the order of the rows, front to back. With list A, B, C and rows C, A,
        // B, row 0 moves C from 2 to 0, and A and B then stand right. Index() is asked anew in
        // each round, because a move shifts the others. Items without a row end up behind the
        // shown ones.
        for (int i = 0; i < fieldsCategory_->rowCount(); ++i) {
            TExportFieldItem* item = FieldOf(fieldsCategory_->child(i, 0));
            if (item && item->Index() != i && i < items.Count())
                items.Move(item->Index(), i);
        }
    }
    fieldsMoved_ = false;
}

// True for direct children of the fields category. Position and Width rows have another parent and
// so do not count, which keeps their row number from being taken for a field index.
bool TExportedFieldsFrame::IsFieldRow(const QModelIndex& index) const {
    return fieldsCategory_ && index.isValid() && index.parent() == fieldsCategory_->index() &&
           FieldOf(fieldsCategory_->child(index.row(), 0));
}

void TExportedFieldsFrame::UpdateActions() {
    const QModelIndex current = vgTableProps_->currentIndex();
    // IsFieldRow comes first because it also proves that fieldsCategory_ and the child exist.
    const bool field = IsFieldRow(current) && fieldsCategory_->child(current.row(), 1)->isEnabled();
    aCheckAllFields_->setEnabled(field);
    aUncheckAllFields_->setEnabled(field);
    aInvertFields_->setEnabled(field);
    aResetFields_->setEnabled(field);
    // The ends of the list limit the moves: with three fields, the first row can only go down and
    // the last only up.
    aMoveUpField_->setEnabled(field && current.row() > 0);
    aMoveDownField_->setEnabled(field && current.row() < fieldsCategory_->rowCount() - 1);
}

// index must be an existing field row; MoveFocusedField has checked it before the call.
void TExportedFieldsFrame::FocusField(int index) {
    vgTableProps_->setCurrentIndex(fieldsCategory_->child(index, 0)->index());
    UpdateActions();
}

void TExportedFieldsFrame::SetAllFields(bool exported) {
    if (!fieldsCategory_)
        return;
    for (int i = 0; i < fieldsCategory_->rowCount(); ++i) {
        QStandardItem* value = fieldsCategory_->child(i, 1);
        // With the flag on, the cells change without a store for each one; they are collected in
        // changed_ and written by the single ApplyGrid after the loop.
        const TFlagScope building(building_);
        SetCellValue(value, exported);
        changed_.insert(value);
    }
    ApplyGrid();
}

void TExportedFieldsFrame::InvertFields() {
    if (!fieldsCategory_)
        return;
    for (int i = 0; i < fieldsCategory_->rowCount(); ++i) {
        QStandardItem* value = fieldsCategory_->child(i, 1);
        const TFlagScope building(building_);
        // Field rows exist for a single object alone, so the cell is checked or unchecked here,
        // not Null.
        SetCellValue(value, !CellValue(value).toBool());
        changed_.insert(value);
    }
    ApplyGrid();
}

// Moves the focused field by delta rows, -1 for up and 1 for down. Beyond either end, or with no
// field row focused, nothing happens.
void TExportedFieldsFrame::MoveFocusedField(int delta) {
    const QModelIndex current = vgTableProps_->currentIndex();
    if (!IsFieldRow(current))
        return;
    const int from = current.row();
    const int to = from + delta;
    if (to < 0 || to >= fieldsCategory_->rowCount())
        return;
    {
        const TFlagScope building(building_);
        // takeRow hands the cells over without deleting them, so the link to the field item and
        // the layout rows travel along. Since the row is already out, inserting at to leaves it at
        // exactly that index.
        QList<QStandardItem*> row = fieldsCategory_->takeRow(from);
        fieldsCategory_->insertRow(to, row);
        // The view forgets that a row was open when it is taken out.
        if (row[0]->hasChildren())
            vgTableProps_->expand(row[0]->index());
    }
    // Without this flag ApplyGrid would store cell values only, and the next BuildGrid would show
    // the old order again.
    fieldsMoved_ = true;
    FocusField(to);
    ApplyGrid();
}

void TExportedFieldsFrame::ResetFields() {
    if (MessageDialog(GetLocalizedString("sResetFieldOrder", "Do you wish to restore the original fields order?"),
                      TMsgDlgType::Confirmation, mbYes | mbNo) != mrYes)
        return;
    // The reset goes further than the order: the list is filled again with its fields checked, and
    // for a Text export the positions and widths are worked out anew.
    BuildGrid(true);
    ApplyGrid();
}

// Entry point for the button in a cell editor. It is called from a Qt slot, so exceptions end here
// in a message.
void TExportedFieldsFrame::ButtonClicked(TRowId row) {
    try {
        switch (row) {
        case riFileName: EditFileName(); break;
        case riDirectory: EditDirectory(); break;
        case riFilter: EditFilter(); break;
        case riSorting: EditSorting(); break;
        default: break;
        }
    } catch (...) {
        ShowCurrentException();
    }
}

namespace {

// Puts a dialog's result into a cell as if the user had typed it, but without the immediate store
// through ItemChanged. The caller has to run ApplyGrid afterwards.
void SetChanged(QStandardItem* value, const QVariant& v, bool& building, std::set<QStandardItem*>& changed) {
    const TFlagScope scope(building);
    SetCellValue(value, v);
    changed.insert(value);
}

}  // namespace

void TExportedFieldsFrame::EditFileName() {
    QStandardItem* value = ValueItem(riFileName);
    if (!value)
        return;
    const std::string name = CellValue(value).toString().toStdString();
    std::string path = name;
    // A bare name is meant relative to the export folder, so the dialog opens there; a name with a
    // folder of its own is passed as it is.
    if (ExtractFilePath(name).empty() && !exportFolder_.empty())
        path = IncludeTrailingPathDelimiter(exportFolder_) + name;
    const std::string ext = ExportTypeExtension(exportType_);
    const std::string filter = FormatLocalizedString(
        "sExportFileFilterFmt", "%s Files (*%s)|*%s|All Files (*.*)|*.*", {ExportTypeName(exportType_), ext, ext});
    if (!UiServices().SaveFileName(this, GetLocalizedString("sSaveAs", "Save As"), QtFileFilter(filter), path))
        return;
    // Files in the export folder are kept as bare names. With the export folder /data/out,
    // choosing /data/out/a.csv stores a.csv, while /tmp/a.csv keeps its full path.
    const bool sameFolder = AnsiCompareText(IncludeTrailingPathDelimiter(ExtractFilePath(path)),
                                            IncludeTrailingPathDelimiter(exportFolder_)) == 0;
    SetChanged(value, QString::fromStdString(sameFolder ? ExtractFileName(path) : path), building_, changed_);
    ApplyGrid();
}

void TExportedFieldsFrame::EditDirectory() {
    QStandardItem* value = ValueItem(riDirectory);
    if (!value)
        return;
    std::string folder = CellValue(value).toString().toStdString();
    // folder goes in as the starting folder and comes back as the choice; on Cancel the cell stays
    // as it was.
    if (!UiServices().SelectFolder(this, GetLocalizedString("sSelectFolder", "Select Folder"), folder))
        return;
    SetChanged(value, QString::fromStdString(folder), building_, changed_);
    ApplyGrid();
}

void TExportedFieldsFrame::EditFilter() {
    QStandardItem* value = ValueItem(riFilter);
    // The builder gets the fields of the focused object, but the text it returns is stored in all
    // selected objects.
    TExportedObjectInfo* object = FocusedObject();
    if (!value || !object)
        return;
    std::string text = CellValue(value).toString().toStdString();
    if (!ShowFilterBuilder(this, database_, CoreObjectOf(*object), text))
        return;
    SetChanged(value, QString::fromStdString(text), building_, changed_);
    ApplyGrid();
}

// Same course as EditFilter, with the sorting clause: the focused object supplies the fields, and
// the result goes to the whole selection.
void TExportedFieldsFrame::EditSorting() {
    QStandardItem* value = ValueItem(riSorting);
    TExportedObjectInfo* object = FocusedObject();
    if (!value || !object)
        return;
    std::string text = CellValue(value).toString().toStdString();
    if (!ShowOrderBuilder(this, database_, CoreObjectOf(*object), text))
        return;
    SetChanged(value, QString::fromStdString(text), building_, changed_);
    ApplyGrid();
}

// Checks the objects in tree order and stops at the first one that fails, which it selects so that
// its rows are on screen. It reads the records directly, which works because edits are stored as
// they are made.
bool TExportedFieldsFrame::Validate() {
    const TExportTypeCode type = exportType_;
    const bool file = ExportTypeHasDestFileName(type);
    const bool dest = ExportTypeHasDestTableName(type);
    for (QTreeWidgetItem* node : AllNodes(tlExportedObjects_)) {
        TExportedObjectInfo* o = ObjectOf(node);
        if (!o)
            continue;
        std::string warning;
        bool failed = false;
        if (file && o->FileName.empty()) {
            warning = GetLocalizedString("sDestinationFileIsEmpty", "Destination file name is empty.");
        } else if (dest && o->DestTableName.empty()) {
            warning = type == TExportTypeCode::XLS
                          ? GetLocalizedString("sDestinationSheetIsEmpty", "Sheet name is empty.")
                          : GetLocalizedString("sDestinationTableIsEmpty", "Destination table name is empty.");
        } else {
            // An empty list passes. It belongs to an object whose field rows have not been built
            // yet, which is no sign that the user unchecked everything.
            bool any = o->Fields().Count() == 0;
            for (int i = 0; i < o->Fields().Count() && !any; ++i)
                any = o->Fields().GetItem(i)->Exported;
            // A question, not a warning: No ends the check at this object without a further
            // message, and Yes goes on with it.
            if (!any &&
                MessageDialog(FormatLocalizedString("sTableWithoutSelectedFields",
                                                    "Exported fields are not defined for the table '%s'.\r\nDo "
                                                    "you wish to continue?",
                                                    {o->TableName}),
                              TMsgDlgType::Confirmation, mbYes | mbNo) != mrYes)
                failed = true;
            if (!failed && type == TExportTypeCode::Text && o->TextAllowUserDefinedWidths) {
                // end is the last column taken so far. Exported fields must join up exactly in
                // list order, starting at 1: after a field with start 1 and width 11, the next has
                // to start at 12, as 13 leaves a gap and 11 overlaps.
                int end = 0;
                std::string previous;
                for (int i = 0; i < o->Fields().Count() && warning.empty(); ++i) {
                    const TExportFieldItem& f = *o->Fields().GetItem(i);
                    // An unchecked field takes no columns, so the one after it must start where
                    // the unchecked one did, or a gap is reported.
                    if (!f.Exported)
                        continue;
                    if (f.TextStart < 1 || f.TextWidth < 1)
                        warning = GetLocalizedString("sTextStartAndWidthMustMoreZero",
                                                     "Both position and width must be > 0");
                    else if (f.TextStart > end + 1)
                        warning = previous.empty()
                                      ? FormatLocalizedString("sTextGapBeforeFirstField",
                                                              "There is a gap before field '%s'.", {f.FieldName})
                                      : FormatLocalizedString("sTextGapBetweenFields",
                                                              "There is a gap between fields '%s' and '%s'.",
                                                              {previous, f.FieldName});
                    else if (f.TextStart <= end)
                        warning = FormatLocalizedString("sTextFieldOverlapsWithPrev",
                                                        "Field '%s' overlaps with previous field '%s'.",
                                                        {f.FieldName, previous});
                    else {
                        // Start equals end + 1 at this point, so adding the width gives the
                        // field's last column. The overlap branch needs a previous name, and it
                        // has one: with end still 0, a start of at least 1 cannot overlap.
                        end += f.TextWidth;
                        previous = f.FieldName;
                    }
                }
            }
        }
        if (!warning.empty()) {
            ShowWarning(warning);
            failed = true;
        }
        if (failed) {
            SelectNode(node);
            return false;
        }
    }
    return true;
}
