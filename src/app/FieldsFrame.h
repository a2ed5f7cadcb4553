#pragma once
// The page "Fields to Export": the wizard's exported objects as a tree on
// the left, a property grid on the right that edits the settings of the
// selected objects (output file, destination table or sheet, splitting,
// BLOB folder, filter, sorting) and, for one selected table or view, which
// fields go out, in which order and, for fixed-width text, at which
// position and width.
//
// The grid writes straight into the wizard's TExportedObjectInfo items.
// A row whose value differs between the selected objects shows empty and
// is written only once the user changes it; an apply writes only the rows
// that changed since the grid was built. Field items are made on the first
// visit of an object (and by "Reset to defaults"), later visits reuse them.
//
// Filter and Sorting open the builders registered through
// RegisterFilterBuilder / RegisterOrderBuilder; until one is registered a
// plain dialog edits the WHERE or ORDER BY text.

#include "ui/BaseForms.h"
#include "engine/ExportCommon.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TCoreDatabase;
class ICoreFieldsOwner;

// Shows a builder for the object's filter (or ordering) text; true on OK
// with the text replaced.
using TSqlTextBuilderDialog =
    std::function<bool(QWidget* parent, TCoreDatabase* database, ICoreFieldsOwner* object, std::string& text)>;
void RegisterFilterBuilder(TSqlTextBuilderDialog dialog);
void RegisterOrderBuilder(TSqlTextBuilderDialog dialog);
bool ShowFilterBuilder(QWidget* parent, TCoreDatabase* database, ICoreFieldsOwner* object, std::string& filter);
bool ShowOrderBuilder(QWidget* parent, TCoreDatabase* database, ICoreFieldsOwner* object, std::string& order);
// A dialog with one SQL text box under a label; true on OK.
bool ShowPlainSqlTextDialog(QWidget* parent, const std::string& caption, const std::string& label,
                            std::string& text);

// The default column width of a fixed-width text field of that type.
int DefaultTextWidth(TFieldType type, int size);
// The statement that probes a query's fields: the text from its last
// WHERE keyword on replaced by " where 1=0" (appended when there is none).
std::string QueryProbeSQL(const std::string& sql);

class TExportedFieldsFrame : public TBaseFrame {
    Q_OBJECT
public:
    enum TRowId {
        riNone,
        riFileCategory,
        riDirectory,
        riFileName,
        riDropFile,
        riSplit,
        riRecordsPerFile,
        riDestName,
        riDropDest,
        riOptions,
        riAllowWidths,
        riDataCategory,
        riFilter,
        riSorting,
        riFieldsCategory,
        riField,
        riPosition,
        riWidth,
    };

    explicit TExportedFieldsFrame(QWidget* parent = nullptr);
    ~TExportedFieldsFrame() override;

    void SetDatabase(TCoreDatabase* database) { database_ = database; }
    void SetExportType(TExportTypeCode type);
    void SetExportFolder(const std::string& folder) { exportFolder_ = folder; }
    // The tree of the objects; the first object becomes selected.
    void LoadObjects(TExportObjectList& objects);
    // False (after its message) keeps the user on the page.
    bool Validate();

    // Rebuilds the grid for the selected objects; with reset the field
    // items of a single table or view are made afresh.
    void BuildGrid(bool reset);
    // Writes the changed rows into the selected objects.
    void ApplyGrid();

    // The object nodes' names in tree order, and selecting some of them.
    void SelectObjects(const std::vector<std::string>& tableNames);
    QTreeWidget* ObjectTree() const { return tlExportedObjects_; }
    QTreeView* Grid() const { return vgTableProps_; }
    QStandardItemModel* GridModel() const { return model_; }
    // The value cell of a row of the last build; null when not built.
    QStandardItem* ValueItem(TRowId row) const;
    // The caption cell of a row.
    QStandardItem* CaptionItem(TRowId row) const;
    // Field rows in their order: caption (the field name) and value cells.
    int FieldRowCount() const;
    QStandardItem* FieldCaption(int index) const;
    QStandardItem* FieldValue(int index) const;
    // The value cells of a field row's Position and Width rows (null when none).
    QStandardItem* FieldPosition(int index) const;
    QStandardItem* FieldWidth(int index) const;
    // How many probes have been opened (tables, views and queries).
    int ProbeCount() const { return probeCount_; }

    // The grid's buttons and actions.
    void EditFileName();
    void EditDirectory();
    void EditFilter();
    void EditSorting();
    void SetAllFields(bool exported);
    void InvertFields();
    void MoveFocusedField(int delta);
    void ResetFields();
    void FocusField(int index);
    QAction* CheckAllAction() const { return aCheckAllFields_; }
    QAction* UncheckAllAction() const { return aUncheckAllFields_; }
    QAction* InvertAction() const { return aInvertFields_; }
    QAction* MoveUpAction() const { return aMoveUpField_; }
    QAction* MoveDownAction() const { return aMoveDownField_; }
    QAction* ResetAction() const { return aResetFields_; }
    void UpdateActions();

private:
    friend class TPropertyDelegate;
    struct TRows;
    std::vector<TExportedObjectInfo*> SelectedObjects() const;
    TExportedObjectInfo* FocusedObject() const;
    ICoreFieldsOwner* CoreObjectOf(const TExportedObjectInfo& object) const;
    QStandardItem* AddRow(QStandardItem* parent, TRowId id, const QString& caption, int editor);
    QStandardItem* AddCategory(QStandardItem* parent, TRowId id, const QString& caption);
    void AddObjectFieldRows(TExportedObjectInfo& object, bool reset);
    void AddQueryFieldRows(TExportedObjectInfo& object, bool reset);
    void AddFieldRow(TExportFieldItem& item, bool readOnly);
    void UpdateLayoutRows();
    void AllowWidthsChanged();
    void ItemChanged(QStandardItem* item);
    void ButtonClicked(TRowId row);
    bool IsFieldRow(const QModelIndex& index) const;
    void SelectNode(QTreeWidgetItem* node);

    TCoreDatabase* database_ = nullptr;
    TExportTypeCode exportType_ = TExportTypeCode{};
    std::string exportFolder_;
    bool building_ = false;
    bool fieldsMoved_ = false;
    int probeCount_ = 0;
    std::set<QStandardItem*> changed_;
    std::vector<QStandardItem*> rows_;  // caption cell by TRowId
    QStandardItem* fieldsCategory_ = nullptr;

    QTreeWidget* tlExportedObjects_;
    QTreeView* vgTableProps_;
    QStandardItemModel* model_;
    QAction* aCheckAllFields_;
    QAction* aUncheckAllFields_;
    QAction* aInvertFields_;
    QAction* aMoveUpField_;
    QAction* aMoveDownField_;
    QAction* aResetFields_;
};
