#pragma once
// The page "Objects to export data": tables and views picked in two-list
// selectors, and a list of named SQL queries written in the query dialog.
// Leaving the page turns the choices into the wizard's object list: objects
// already there keep their settings, new ones get a default file name,
// destination table or sheet name and BLOB folder, each unique within one
// pass.

#include "ui/BaseForms.h"
#include "engine/ExportCommon.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCoreDatabase;
class TcxDualList;

class TSelectObjectsFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TSelectObjectsFrame(QWidget* parent = nullptr);
    ~TSelectObjectsFrame() override;

    void SetExportType(TExportTypeCode type);
    void SetExportFolder(const std::string& folder) { exportFolder_ = folder; }
    void SetSeparateBlobFolders(bool on) { separateBlobFolders_ = on; }
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    void LoadObjects(TCoreDatabase* database, const TExportObjectList& objects);
    void StoreObjects(TExportObjectList& objects);
    bool HasSelection() const;
    // Whether the choices changed since they were last loaded or stored (a
    // query drawn, a table picked, and the page left with Back).
    bool ChoicesChanged() const { return choicesChanged_; }
    // The choices into the list as they stand, objects already there with
    // their settings; new ones are named when the choices are stored.
    void KeepChoices(TExportObjectList& objects);
    // The choices as they stand are not to be kept: another list (a
    // project's) replaces them and is loaded next.
    void DiscardChoices() { choicesChanged_ = false; }

    // "Query n" with n one more than the largest number among the names
    // "Query <number>".
    std::string NextQueryName() const;
    // Adds a query node at the end and focuses it.
    void AddQueryNode(const std::string& name, const TStringList& sql, const TQueryParameters& params);
    int QueryCount() const;

    // The query operations of the buttons (also for tests).
    void NewQuery();
    void EditQuery();
    void DeleteQuery();
    void RenameQuery();

    TcxDualList* Tables() const { return dlExportedTables_; }
    TcxDualList* Views() const { return dlExportedViews_; }
    QTreeWidget* QueryList() const { return tlExportedQueries_; }
    QTabWidget* Pages() const { return pcSourceObjectsToExport_; }
    bool ViewsVisible() const { return viewsVisible_; }

    // The names a store pass hands out.
    std::string DefaultFileName(const std::string& name);
    std::string DestinationName(const std::string& text);
    std::string BlobFolderName(const std::string& name);

private:
    struct TQueryInfo;
    TQueryInfo* InfoOf(QTreeWidgetItem* node) const;
    void DualListChanged();
    void UpdateQueryActions();
    // The object of the old list, or a new one; named for the export type
    // when Named.
    void FillObjectInfo(TExportedObjectInfo& object, const std::string& name, TExportObjectType type,
                        const TExportObjectList& old, bool named);
    void CollectChoices(TExportObjectList& objects, bool named);
    void SetViewsVisible(bool visible);
    bool eventFilter(QObject* watched, QEvent* event) override;

    TCoreDatabase* database_ = nullptr;
    std::function<void()> onChange_;
    std::string exportFolder_;
    TExportTypeCode exportType_ = TExportTypeCode{};
    std::vector<std::string> usedFileNames_, usedDestNames_, usedFolders_;
    // The file name last proposed for each object (by kind and name): while
    // the object still has it, it is the program's and follows the export
    // type (DOS names are for DBF only); a name the user gave keeps its base.
    std::map<std::pair<TExportObjectType, std::string>, std::string> proposedFileNames_;
    bool separateBlobFolders_ = true;
    bool viewsVisible_ = true;
    bool choicesChanged_ = false;

    QTabWidget* pcSourceObjectsToExport_;
    QWidget* tsExportedViews_;
    TcxDualList* dlExportedTables_;
    TcxDualList* dlExportedViews_;
    QTreeWidget* tlExportedQueries_;
    QAction* aNewQuery_;
    QAction* aEditQuery_;
    QAction* aDeleteQuery_;
    QAction* aRenameQuery_;
};
