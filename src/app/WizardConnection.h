#pragma once
// The export wizard's source connection: it connects on a thread under the
// wait form, keeps the connected database, and owns the source options only
// the server can settle (transactions, isolation level, forward-only cursor),
// which the project stores and restores. Main (GUI) thread only.

#include "engine/CoreMeta.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;
class TBaseConnectFrame;
class TConnectionThread;
class TDatabaseTask;
class TfmBaseWizard;
class TPerformanceOptions;

class TWizardConnection : public QObject {
public:
    explicit TWizardConnection(TfmBaseWizard& wizard);

    // True while the connection runs.
    bool Connecting() const;
    // The connected database of the last successful connection (nullptr
    // when there is none).
    TCoreDatabase* ConnectedDatabase() const;
    // The task that connects (tests stop it through its wait form).
    TDatabaseTask& ConnectionTask() const { return *connectionTask_; }
    // No connection yet, or the last one failed.
    bool NeedsConnecting() const;
    // Connects the frame's database; the wizard's pending page check ends
    // with the outcome.
    void Start(TBaseConnectFrame& frame);
    // The connected database lets go of the server (the window is closing).
    void Disconnect();

    // The " Source Database Options " group of the performance tab.
    QGroupBox* BuildSourceOptions(QWidget* parent);
    QCheckBox* UseTransactionsBox() const { return cbUseTransactions_; }
    QComboBox* IsolationLevelBox() const { return cbSourceDBIsolationlevel_; }
    QCheckBox* ForwardOnlyBox() const { return cbUseForwardOnlyCursors_; }
    void StoreOptions(TPerformanceOptions& performance) const;
    void LoadOptions(const TPerformanceOptions& performance);

private:
    void Finished(TConnectionThread& attempt);

    TfmBaseWizard& wizard_;
    TDatabaseTask* connectionTask_;
    bool lastConnectionFailed_ = false;
    QCheckBox* cbUseTransactions_ = nullptr;
    QLabel* laIsolationLevel_ = nullptr;
    QComboBox* cbSourceDBIsolationlevel_ = nullptr;
    QCheckBox* cbUseForwardOnlyCursors_ = nullptr;
};
