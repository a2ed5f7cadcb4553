#include "app/WizardConnection.h"

#include "app/BaseConnectFm.h"
#include "app/BaseWizardF.h"
#include "app/ConnectionThread.h"
#include "app/WizardPages.h"
#include "engine/ProjectClasses.h"
#include "ui/LocalizedText.h"
#include "ui/MsgDialogs.h"
#include "platform/sys/AppServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>

TWizardConnection::TWizardConnection(TfmBaseWizard& wizard) : wizard_(wizard) {
    connectionTask_ = new TDatabaseTask(&wizard);
    connect(connectionTask_, &TDatabaseTask::runningChanged, this, [this] { wizard_.UpdateActions(); });
    connect(connectionTask_, &TDatabaseTask::stopped, this, [this] {
        lastConnectionFailed_ = true;
        wizard_.PageCheckDone(false);
    });
}

bool TWizardConnection::Connecting() const { return connectionTask_->Running(); }

TCoreDatabase* TWizardConnection::ConnectedDatabase() const {
    TConnectionThread* attempt = connectionTask_->Thread();
    return attempt && !lastConnectionFailed_ ? attempt->Database() : nullptr;
}

bool TWizardConnection::NeedsConnecting() const { return !connectionTask_->Thread() || lastConnectionFailed_; }

void TWizardConnection::Start(TBaseConnectFrame& frame) {
    connectionTask_->Start(frame.CreateConfiguredDatabase(),
                           frame.WithFailureText(TConnectionThread::ConnectAndListObjects),
                           GetLocalizedString("sConnectingToDB", "Connecting to the database..."),
                           [this, history = QPointer<TBaseConnectFrame>(&frame)](TConnectionThread& attempt) {
                               // The history goes to disk with the connection that earned it:
                               // a crash later must not lose it.
                               if (attempt.ReturnValue() == 0 && history) {
                                   history->ConnectionSucceeded();
                                   history->SaveSettings();
                               }
                               Finished(attempt);
                           });
}

void TWizardConnection::Finished(TConnectionThread& attempt) {
    const bool connected = attempt.ReturnValue() == 0;
    lastConnectionFailed_ = !connected;
    if (!attempt.ErrorText().empty()) {
        ShowError(attempt.ErrorText(), attempt.ErrorDetails());
    } else if (connected) {
        TCoreDatabase* database = attempt.Database();
        cbSourceDBIsolationlevel_->clear();
        for (int level = 0; level <= 4; ++level) {
            auto l = static_cast<TTransactionIsolationLevel>(level);
            if (database->SupportsIsolationLevel(l))
                cbSourceDBIsolationlevel_->addItem(QString::fromStdString(TransactionIsolationLevelName(l)));
        }
        // A loaded project's level and cursor choice come back once the
        // server says what it supports.
        auto* loaded = dynamic_cast<TProjectInfo*>(wizard_.LoadedProject());
        const bool levels = cbSourceDBIsolationlevel_->count() > 0;
        const int level = loaded ? cbSourceDBIsolationlevel_->findText(
                                       QString::fromStdString(loaded->PerformanceOptions().IsolationLevel))
                                 : -1;
        cbSourceDBIsolationlevel_->setCurrentIndex(level >= 0 ? level : levels ? 0 : -1);
        cbUseTransactions_->setEnabled(levels);
        if (!levels)
            cbUseTransactions_->setChecked(false);
        cbUseForwardOnlyCursors_->setChecked(database->SupportsForwardOnlyCursor() &&
                                             (!loaded || loaded->PerformanceOptions().ForwardCursor));
        emit cbUseTransactions_->toggled(cbUseTransactions_->isChecked());
    }
    if (connected)
        wizard_.MarkPageChecked();
    wizard_.PageCheckDone(connected);
}

void TWizardConnection::Disconnect() {
    if (TCoreDatabase* database = ConnectedDatabase()) {
        try {
            if (database->GetConnected())
                database->Disconnect();
        } catch (...) {
        }
    }
}

QGroupBox* TWizardConnection::BuildSourceOptions(QWidget* parent) {
    auto* source = new QGroupBox(Text("sSourceDbOptions", " Source Database Options "), parent);
    auto* sourceGrid = new QGridLayout(source);
    cbUseTransactions_ = new QCheckBox(Text("sUseTransactions", "Use transactions"), source);
    cbUseTransactions_->setObjectName("cbUseTransactions");
    laIsolationLevel_ = new QLabel(Text("sIsolationLevel", "Transaction isolation level"), source);
    cbSourceDBIsolationlevel_ = new QComboBox(source);
    cbSourceDBIsolationlevel_->setObjectName("cbSourceDBIsolationlevel");
    cbSourceDBIsolationlevel_->setMinimumWidth(160);
    cbUseForwardOnlyCursors_ = new QCheckBox(
        Text("sUseForwardOnlyCursors", "Use the forward-only cursor to load source data"), source);
    cbUseForwardOnlyCursors_->setObjectName("cbUseForwardOnlyCursors");
    cbUseForwardOnlyCursors_->setChecked(true);
    sourceGrid->addWidget(cbUseTransactions_, 0, 0, 1, 2);
    sourceGrid->addWidget(laIsolationLevel_, 1, 0);
    sourceGrid->addWidget(cbSourceDBIsolationlevel_, 1, 1, Qt::AlignLeft);
    sourceGrid->addWidget(cbUseForwardOnlyCursors_, 2, 0, 1, 2);
    sourceGrid->setColumnStretch(1, 1);
    CoupleToCheckBox(cbUseTransactions_, laIsolationLevel_, cbSourceDBIsolationlevel_);
    connect(cbSourceDBIsolationlevel_, &QComboBox::currentIndexChanged, this, [this] { wizard_.StepChanged(); });
    return source;
}

void TWizardConnection::StoreOptions(TPerformanceOptions& performance) const {
    performance.UseTransaction = cbUseTransactions_->isChecked();
    performance.IsolationLevel = cbSourceDBIsolationlevel_->currentText().toStdString();
    performance.ForwardCursor = cbUseForwardOnlyCursors_->isChecked();
}

void TWizardConnection::LoadOptions(const TPerformanceOptions& performance) {
    cbUseTransactions_->setChecked(performance.UseTransaction && cbUseTransactions_->isEnabled());
    const int level = cbSourceDBIsolationlevel_->findText(QString::fromStdString(performance.IsolationLevel));
    if (level >= 0)
        cbSourceDBIsolationlevel_->setCurrentIndex(level);
    cbUseForwardOnlyCursors_->setChecked(performance.ForwardCursor);
}
