/*
 * Runs a database job in the background and settles which side frees the database. The worker and
 * the owning object share one state block by shared_ptr, so the worker can outlive its owner.
 * Under the state's lock the first of two flags to be set decides: Finished leaves the database to
 * the owner, Abandoned makes the worker release it. TDatabaseTask wraps one such attempt with a
 * wait form and gets the result through a queued call on its own thread.
 */
#include "app/ConnectionThread.h"

#include "ui/WaitThreadF.h"
#include "platform/db/DbError.h"
#include "platform/sys/BackgroundThreads.h"
#include "platform/sys/Exception.h"

#include <QMetaObject>
#include <QPointer>

void TConnectionThread::ConnectAndListObjects(TCoreDatabase& database) {
    // A false from Connect ends the job without an exception, so ReturnValue still becomes 0; only
    // a throw leaves it at -1.
    if (!database.Connect())
        return;
    database.Tables().RefreshNames();
    if (database.SupportsViews())
        database.Views().RefreshNames();
}

TConnectionThread::TConnectionThread(std::unique_ptr<TCoreDatabase> database, TJob job)
    : state_(std::make_shared<TState>()), job_(std::move(job)) {
    state_->Database = std::move(database);
}

TConnectionThread::~TConnectionThread() {
    Abandon();
    // The database is taken only once Finished is set, because until then the job may be using it.
    // If the worker ends between Abandon and this lock, it has already moved the database out, so
    // a null pointer arrives here and Release does nothing.
    std::unique_ptr<TCoreDatabase> database;
    {
        std::lock_guard<std::mutex> lock(state_->Lock);
        if (state_->Finished)
            database = std::move(state_->Database);
    }
    Release(std::move(database));
}

void TConnectionThread::Release(std::unique_ptr<TCoreDatabase> database) {
    if (!database)
        return;
    // An error while disconnecting is swallowed: this runs in a destructor or at the end of the
    // worker, where nobody could handle it.
    try {
        if (database->GetConnected())
            database->Disconnect();
    } catch (...) {
    }
    database.reset();
}

void TConnectionThread::Start(QObject* context, std::function<void()> onFinished) {
    QPointer<QObject> target(context);
    started_ = true;
    // State and job are captured by value, never through this, because the TConnectionThread may
    // be gone while the job runs.
    BackgroundThreads().Start([state = state_, job = job_, target, onFinished = std::move(onFinished)] {
        int returnValue = -1;
        std::string error, details;
        bool lost = false;
        try {
            job(*state->Database);
            returnValue = 0;
        } catch (const Exception& e) {
            error = e.Message();
            details = e.Details();
            // A lost connection is still an ordinary failure with text and details; the cast only
            // adds the flag.
            lost = dynamic_cast<const EConnectionLost*>(&e) != nullptr;
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "Unknown error";
        }
        // Declared outside the locked block so that Release, which may have to wait for
        // Disconnect, runs after the lock is given back.
        std::unique_ptr<TCoreDatabase> orphan;
        {
            // Posting under the lock: the owner abandons (under the same
            // lock) before its context goes away, so the context is alive
            // here unless the attempt was abandoned.
            std::lock_guard<std::mutex> lock(state->Lock);
            state->Finished = true;
            state->ReturnValue = returnValue;
            state->ErrorText = error;
            state->ErrorDetails = details;
            state->ConnectionLost = lost;
            if (state->Abandoned) {
                orphan = std::move(state->Database);
            } else if (QObject* ctx = target.data()) {
                // An attempt abandoned after this call was posted drops it.
                QMetaObject::invokeMethod(
                    ctx,
                    [state, onFinished] {
                        bool abandoned;
                        {
                            std::lock_guard<std::mutex> lock(state->Lock);
                            abandoned = state->Abandoned;
                        }
                        if (!abandoned)
                            onFinished();
                    },
                    Qt::QueuedConnection);
            }
        }
        Release(std::move(orphan));
    });
}

void TConnectionThread::Abandon() {
    if (!started_)
        return;
    std::lock_guard<std::mutex> lock(state_->Lock);
    // Once Finished is set the flag stays clear, and the database remains with the owner for
    // Database() or the destructor.
    if (!state_->Finished)
        state_->Abandoned = true;
}

bool TConnectionThread::Running() const {
    std::lock_guard<std::mutex> lock(state_->Lock);
    return started_ && !state_->Finished;
}

int TConnectionThread::ReturnValue() const {
    std::lock_guard<std::mutex> lock(state_->Lock);
    return state_->ReturnValue;
}

std::string TConnectionThread::ErrorText() const {
    std::lock_guard<std::mutex> lock(state_->Lock);
    return state_->ErrorText;
}

std::string TConnectionThread::ErrorDetails() const {
    std::lock_guard<std::mutex> lock(state_->Lock);
    return state_->ErrorDetails;
}

bool TConnectionThread::ConnectionLost() const {
    std::lock_guard<std::mutex> lock(state_->Lock);
    return state_->ConnectionLost;
}

TCoreDatabase* TConnectionThread::Database() const {
    std::lock_guard<std::mutex> lock(state_->Lock);
    // Null while the job runs, which keeps the caller off a database the worker is using.
    return state_->Finished ? state_->Database.get() : nullptr;
}

TDatabaseTask::TDatabaseTask(QWidget* owner) : QObject(owner), owner_(owner) {}

// The thread_ member is destroyed after this body but before the QObject base, so a running
// attempt is abandoned while its context still exists.
TDatabaseTask::~TDatabaseTask() { FreeWaitForm(waitForm_); }

void TDatabaseTask::Start(std::unique_ptr<TCoreDatabase> database, TConnectionThread::TJob job,
                          const std::string& waitText, std::function<void(TConnectionThread&)> onDone) {
    // A call during a running attempt is ignored, and the database passed in is destroyed with the
    // parameter.
    if (running_)
        return;
    // Ends the previous attempt first, so its database is disconnected before the new job starts.
    thread_.reset();
    thread_ = std::make_unique<TConnectionThread>(std::move(database), std::move(job));
    onDone_ = std::move(onDone);
    waitForm_ = ShowWaitForm(owner_, waitText);
    connect(waitForm_, &TfmWaitThread::stopRequested, this, &TDatabaseTask::Stop);
    running_ = true;
    emit runningChanged(true);
    thread_->Start(this, [this] { Finished(); });
}

void TDatabaseTask::Finished() {
    running_ = false;
    FreeWaitForm(waitForm_);
    // The attempt has ended; join its thread so Thread() is settled.
    thread_->Abandon();
    emit runningChanged(false);
    // The callback is moved to a local so that it may call Start, which assigns onDone_, without
    // destroying the function being run. The attempt it receives is valid only until the next
    // Start or Reset.
    if (auto done = std::move(onDone_))
        done(*thread_);
}

void TDatabaseTask::Stop() {
    if (!running_)
        return;
    running_ = false;
    onDone_ = nullptr;
    thread_.reset();  // abandons the attempt: it frees its database when it ends
    FreeWaitForm(waitForm_);
    emit runningChanged(false);
    emit stopped();
}

void TDatabaseTask::Reset() {
    if (!running_)
        thread_.reset();
}
