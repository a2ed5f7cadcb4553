#pragma once
// Work on a database that may take long (connecting, listing databases,
// creating one) runs on a thread of its own while the window goes on:
//
//   TConnectionThread  one attempt: owns its database, runs the job, keeps
//                      the outcome (return value 0 on success, -1 before
//                      that; the error text of a failure).
//   TDatabaseTask      one attempt at a time for a window: shows the wait
//                      form, starts the thread and calls back on the GUI
//                      thread when the job ends. Stop on the wait form ends
//                      the wait at once: the attempt is abandoned, no
//                      callback comes, and the thread frees its database
//                      when it ends by itself.
//
// Threads: the job touches the database on the worker thread only; the
// GUI thread reads the outcome and the database after the callback. The
// worker thread belongs to the process's background threads (see
// platform/sys/BackgroundThreads.h), which join it once it has ended, so
// neither a window nor the program's exit waits for a connection attempt that
// hangs. A TConnectionThread and its TDatabaseTask are used on the GUI thread
// only. An abandoned attempt owns its state and database (shared with nobody
// else by then) and frees them when the job's call returns.

#include "engine/CoreMeta.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QWidget;
class TfmWaitThread;

class TConnectionThread {
public:
    using TJob = std::function<void(TCoreDatabase&)>;

    // The connection job: connect, then read the names of the tables and,
    // where the server has them, views.
    static void ConnectAndListObjects(TCoreDatabase& database);

    TConnectionThread(std::unique_ptr<TCoreDatabase> database, TJob job = ConnectAndListObjects);
    // A thread still running is abandoned; a finished one's database is
    // disconnected and freed.
    ~TConnectionThread();
    TConnectionThread(const TConnectionThread&) = delete;
    TConnectionThread& operator=(const TConnectionThread&) = delete;

    // Starts the job; OnFinished runs on Context's thread when it ends
    // (never after Abandon). The owner of this object must abandon it
    // before Context is destroyed (the destructor does).
    void Start(QObject* context, std::function<void()> onFinished);
    // A running attempt runs on alone and frees its database when it ends.
    void Abandon();

    bool Running() const;
    int ReturnValue() const;
    std::string ErrorText() const;
    // What the failure's box shows behind its details button (the statement
    // that failed).
    std::string ErrorDetails() const;
    // The failure was a connection that broke and could not be made again.
    bool ConnectionLost() const;
    // The database; only after the job has ended.
    TCoreDatabase* Database() const;

private:
    struct TState {
        std::mutex Lock;
        std::unique_ptr<TCoreDatabase> Database;
        bool Finished = false;
        bool Abandoned = false;
        int ReturnValue = -1;
        std::string ErrorText;
        std::string ErrorDetails;
        bool ConnectionLost = false;
    };
    static void Release(std::unique_ptr<TCoreDatabase> database);

    std::shared_ptr<TState> state_;
    TJob job_;
    bool started_ = false;
};

class TDatabaseTask : public QObject {
    Q_OBJECT
public:
    explicit TDatabaseTask(QWidget* owner);
    ~TDatabaseTask() override;

    bool Running() const { return running_; }
    // Starts the job under the wait form with the text; OnDone gets the
    // finished attempt, which stays the task's Thread until the next Start.
    void Start(std::unique_ptr<TCoreDatabase> database, TConnectionThread::TJob job, const std::string& waitText,
               std::function<void(TConnectionThread&)> onDone);
    // Ends the wait now; the attempt runs on alone and is forgotten.
    void Stop();
    // The last attempt that ended (nullptr after Stop or before the first).
    TConnectionThread* Thread() const { return running_ ? nullptr : thread_.get(); }
    // Frees the last attempt (its database disconnected and freed).
    void Reset();
    TfmWaitThread* WaitForm() const { return waitForm_; }

signals:
    void runningChanged(bool running);
    // Stop ended the wait; no outcome follows.
    void stopped();

private:
    void Finished();

    QWidget* owner_;
    std::unique_ptr<TConnectionThread> thread_;
    TfmWaitThread* waitForm_ = nullptr;
    std::function<void(TConnectionThread&)> onDone_;
    bool running_ = false;
};
