#pragma once
// The export wizard's pages and the moves between them: it builds the pages
// from Source Database to Data Export Options, keeps the export-type list,
// the default folder and the options tabs, and decides whether the wizard
// may move on from a page. Main (GUI) thread only.

#include "app/BaseWizardF.h"
#include "engine/ExportCommon.h"

#include <QObject>

#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class TDataFormatFrame;
class TExportFileOptionsFrame;
class TExportObjectList;
class TExportOptions;
class TExportTypeOptionsFrame;
class TExportedFieldsFrame;
class TfmExportWizard;
class TMruComboBox;
class TSelectObjectsFrame;
class TWizardConnection;

// A check box that enables its label and editor with its own state.
void CoupleToCheckBox(QCheckBox* box, QLabel* label, QWidget* editor);

class TWizardPages : public QObject {
public:
    static constexpr int kExportTypeCount = 14;
    enum TOptionsTab { otExportType = 0, otDataFormats = 1, otPerformance = 2, otFileOptions = 3 };
    // Puts a built page on the wizard shell (caption, help topic).
    using TInsertPage = std::function<void(QWidget* page, const QString& caption, int helpContext)>;

    TWizardPages(TfmExportWizard& wizard, TWizardConnection& connection, TExportObjectList& objectList,
                 const TInsertPage& insertPage);

    // The page's group that holds the edition's connection frame.
    QGroupBox* SourceDatabaseGroup() const { return gbSourceDatabase_; }
    // Once the wizard shell is set up: the first options tab, the type's
    // sheets, and the objects frame reporting its changes.
    void Setup();
    void LoadOptions(TExportOptions& options);
    void SaveOptions(TExportOptions& options);

    bool CanNext(int page) const;
    // Leaving Source Database connects first (crPending) when there is no
    // connection yet, the last one failed, or the page changed since.
    TCheckResult CheckPage(int page);

    TExportTypeCode GetExportType() const;
    void SelectExportType(TExportTypeCode type);
    // The 14 export types, then the utility types the connection kind
    // allows; the selection is kept (the last item when it is gone).
    void RebuildExportTypes();
    int ExportTypeItemCount() const;
    std::string GetExportFolder() const;
    void SetExportFolder(const std::string& folder);
    // Asks to create a missing export folder; false when the user cancelled
    // or it could not be made.
    bool CheckExportTypePage();
    // Asks to create a missing folder (none asked for an empty name): Cancel
    // fails, No passes without it, Yes makes it with its parents; a folder
    // that cannot be made is shown with the system's reason and fails.
    bool ConfirmFolder(const std::string& folder);
    // The choices of the objects page not yet passed on (the page left with
    // Back) join the object list, so that a new type or folder keeps them.
    void KeepObjectChoices();
    // A type that exports tables only takes the views and queries off the
    // list: the user is asked first, each named; false on No.
    bool ConfirmObjectsLeaving(TExportTypeCode type);
    // The options tabs of the type, its caption and the file options.
    void ShowOptionsTabs(TExportTypeCode type);
    // The fields page gets the database, type and folder and loads the objects.
    void PrepareFieldsPage();

    QCheckBox* MultipleThreadsBox() const { return cbUseMultipleThreads_; }
    QSpinBox* MaxThreadCountEdit() const { return edMaxThreadCount_; }
    QCheckBox* ExportTimeoutBox() const { return cbUseExportTimeout_; }
    QSpinBox* ExportTimeoutEdit() const { return edExportTimeout_; }
    TMruComboBox* ExportDirEdit() const { return cbExportDir_; }
    QStackedWidget* ExportPathSheets() const { return pcExportPath_; }
    QComboBox* BlobFilenameTemplate() const { return cbBlobFilenameTemplate_; }
    QPushButton* BlobMacrosButton() const { return buBlobFileTemplateMacros_; }
    TSelectObjectsFrame* ObjectsFrame() const { return SelectObjectsFrame_; }
    TExportedFieldsFrame* FieldsFrame() const { return ExportedTablesFrame_; }
    TExportTypeOptionsFrame* TypeOptionsFrame() const { return ExportTypeOptionsFrame_; }
    TDataFormatFrame* FormatFrame() const { return DataFormatFrame_; }
    TExportFileOptionsFrame* FileOptionsFrame() const { return ExportFileOptionsFrame_; }
    // Output format, data formats, performance, result files.
    QTabWidget* OptionsTabs() const { return pcExportOptions_; }

private:
    QWidget* BuildSourceDatabasePage();
    QWidget* BuildExportTypePage();
    QWidget* BuildOptionsPage();
    void DataFormatChanged();

    TfmExportWizard& wizard_;
    TWizardConnection& connection_;
    TExportObjectList& objects_;
    QGroupBox* gbSourceDatabase_;
    QButtonGroup* rgDataFormat_;
    QGridLayout* rgDataFormatGrid_;
    TMruComboBox* cbExportDir_;
    QTabWidget* pcExportOptions_;
    QCheckBox* cbUseMultipleThreads_;
    QLabel* laMaxThreadCount_;
    QSpinBox* edMaxThreadCount_;
    QCheckBox* cbUseExportTimeout_;
    QLabel* laExportTimeout_;
    QSpinBox* edExportTimeout_;
    enum { kDefaultDirSheet = 0, kFileNameSheet = 1, kBlobDirSheet = 2 };
    QStackedWidget* pcExportPath_;
    TMruComboBox* cbBlobExportDir_;
    QCheckBox* cbBlobTableSeparateDirs_ = nullptr;
    QComboBox* cbBlobFilenameTemplate_;
    QPushButton* buBlobFileTemplateMacros_;

    TSelectObjectsFrame* SelectObjectsFrame_;
    TExportedFieldsFrame* ExportedTablesFrame_;
    TExportTypeOptionsFrame* ExportTypeOptionsFrame_;
    TDataFormatFrame* DataFormatFrame_;
    TExportFileOptionsFrame* ExportFileOptionsFrame_;
};
