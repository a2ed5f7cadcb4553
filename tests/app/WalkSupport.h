#pragma once
// A wizard on the recorded 2008 R2 catalog whose data statements read the
// sample SQLite file, driven from the Export type page to the finished run,
// for the tests of the fields page, the option pages and the end-to-end
// walks per output format.

#include "AppTestSupport.h"

#include "app/FieldsFrame.h"
#include "app/MsConnectFm.h"
#include "app/MsExportWizardF.h"
#include "app/SelectObjectsFm.h"
#include "ui/MruComboBox.h"
#include "app/cxDualList.h"
#include "support/SampleDatabase.h"

#include <QDialog>
#include <QStandardItem>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

// On the Export type page: the type and the export folder (Yes to creating
// it), then on to the objects page.
inline void ChooseExportType(TfmMsExportWizard& wizard, TScriptedUi& ui, TExportTypeCode type,
                             const std::string& folder) {
    wizard.Pages().SelectExportType(type);
    wizard.Pages().SetExportFolder(folder);
    if (!wizard.Pages().GetExportFolder().empty() && !std::filesystem::exists(folder))
        ui.ExpectMessage("does not exist. Do you want to create it now?", mrYes);
    ASSERT_TRUE(wizard.GoNext());
    ASSERT_EQ(wizard.ActivePageIndex(), TfmExportWizard::piSourceTables);
}

struct TWizardWalk {
    TWizardWalk() {
        sample = testsupport::BuildSampleDatabase(dir);
        server.AnswerRowsFrom(sample.path);
        wizard = std::make_unique<TfmMsExportWizard>(server.Factory());
        wizard->Initialize();
        wizard->show();
    }
    TScriptedUi& Ui() { return scope.Ui(); }
    // Welcome, Source Database (connects to Sales), the export type and folder.
    void ToObjects(TExportTypeCode type, const std::string& folder) {
        ASSERT_TRUE(wizard->GoNext());
        wizard->ConnectFrame()->DatabaseEdit()->setEditText("Sales");
        wizard->NextAction()->trigger();
        ASSERT_TRUE(WaitFor([&] { return wizard->ActivePageIndex() == TfmExportWizard::piExportType; }));
        ChooseExportType(*wizard, Ui(), type, folder);
    }
    // Picks the tables and moves on to the fields page.
    void ToFields(const std::vector<std::string>& tables) {
        for (const std::string& t : tables)
            ASSERT_TRUE(wizard->Pages().ObjectsFrame()->Tables()->MoveItemToRight(QString::fromStdString(t), -1)) << t;
        ASSERT_TRUE(wizard->GoNext());
        ASSERT_EQ(wizard->ActivePageIndex(), TfmExportWizard::piExportedFields);
    }
    TExportedFieldsFrame& Fields() { return *wizard->Pages().FieldsFrame(); }
    // The index of the field row of that name; -1 when none.
    int FieldRow(const std::string& name) {
        for (int i = 0; i < Fields().FieldRowCount(); ++i)
            if (Fields().FieldCaption(i)->text().toStdString() == name)
                return i;
        return -1;
    }
    std::vector<std::string> FieldRows() {
        std::vector<std::string> names;
        for (int i = 0; i < Fields().FieldRowCount(); ++i)
            names.push_back(Fields().FieldCaption(i)->text().toStdString());
        return names;
    }
    // Leaves only these fields checked on the selected object.
    void KeepFields(const std::vector<std::string>& keep) {
        for (int i = 0; i < Fields().FieldRowCount(); ++i) {
            const std::string name = Fields().FieldCaption(i)->text().toStdString();
            const bool on = std::find(keep.begin(), keep.end(), name) != keep.end();
            Fields().FieldValue(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Options, Summary, and the run answered by the completion dialog.
    void Run() {
        if (wizard->ActivePageIndex() == TfmExportWizard::piExportedFields) {
            ASSERT_TRUE(wizard->GoNext());
        }
        ASSERT_EQ(wizard->ActivePageIndex(), TfmExportWizard::piOptions);
        ASSERT_TRUE(wizard->GoNext());
        ASSERT_EQ(wizard->ActivePageIndex(), TfmExportWizard::piSummary);
        Ui().ExpectDialog([](QDialog& d) { d.done(1); });
        // The offer to save the project afterwards is declined.
        Ui().ExpectDialog([](QDialog& d) { d.done(0); });
        wizard->FinishAction()->trigger();
        ASSERT_TRUE(Ui().AllAnswered()) << Ui().Remaining();
        ASSERT_FALSE(wizard->IsExportRunning());
    }

    TPrivateConfig config;
    testsupport::TempDir dir;
    testsupport::SampleDatabase sample;
    TUiScope scope;
    TRecordedServer server;
    std::unique_ptr<TfmMsExportWizard> wizard;
};

}  // namespace apptest
