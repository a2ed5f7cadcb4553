#pragma once
// The small modeless window shown while work runs on another thread: an
// animation, a text ("Connecting to the database...") and Stop (also
// Escape). The user cannot close it; its owner frees it when the work has
// ended or was stopped. Stop only reports the request (stopRequested); what
// stopping means is the owner's.

#include "ui/BaseForms.h"

#include <string>

class QLabel;
class QPushButton;
class QTimer;

// The wait animation: a ring of dots whose bright one goes round while the
// window shows.
class TWaitAnimator : public QWidget {
    Q_OBJECT
public:
    explicit TWaitAnimator(QWidget* parent);
    bool Running() const;
    int Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int frame_ = 0;
};

class TfmWaitThread : public TfmBase {
    Q_OBJECT
public:
    explicit TfmWaitThread(QWidget* owner);
    ~TfmWaitThread() override;

    QLabel* WaitLabel() const { return laWait_; }
    QPushButton* StopButton() const { return bStop_; }
    TWaitAnimator* Animation() const { return animator_; }

signals:
    void stopRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Escape stops, as Stop does.
    void reject() override;

private:
    void Stop();

    TWaitAnimator* animator_;
    QLabel* laWait_;
    QPushButton* bStop_;
};

// Creates the form for Owner, sets its text when Text is not empty and
// shows it without waiting.
TfmWaitThread* ShowWaitForm(QWidget* owner, const std::string& text);
// Frees the form when there is one and clears the pointer.
void FreeWaitForm(TfmWaitThread*& form);
