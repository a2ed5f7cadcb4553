#pragma once
// The small modeless window shown while work runs on another thread: an
// animation, a text ("Connecting to the database...") and Stop. The user
// cannot close it; its owner frees it when the work has ended or was
// stopped. Stop only reports the request (stopRequested); what stopping
// means is the owner's.

#include "app/base/BaseForms.h"

#include <string>

class QLabel;
class QMovie;
class QPushButton;

class TfmWaitThread : public TfmBase {
    Q_OBJECT
public:
    explicit TfmWaitThread(QWidget* owner);
    ~TfmWaitThread() override;

    QLabel* WaitLabel() const { return laWait_; }
    QPushButton* StopButton() const { return bStop_; }
    QMovie* Animation() const { return movie_; }

signals:
    void stopRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override {}

private:
    void Stop();

    QLabel* animator_;
    QLabel* laWait_;
    QPushButton* bStop_;
    QMovie* movie_;
};

// Creates the form for Owner, sets its text when Text is not empty and
// shows it without waiting.
TfmWaitThread* ShowWaitForm(QWidget* owner, const std::string& text);
// Frees the form when there is one and clears the pointer.
void FreeWaitForm(TfmWaitThread*& form);
