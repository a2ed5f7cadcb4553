#pragma once
// What the program asks of the desktop outside its own windows: opening a
// document, folder or web address with the user's program for it, starting
// another program, and moving a file to the trash. One replaceable object,
// so libraries without a user interface use the same calls the user
// interface does, and tests can answer them (and fail on one they did not
// expect) instead of starting anything.
//
// The current object is process-wide; set it once at start-up (the Qt
// program installs its user-interface services) or per test. Calls may come
// from any thread; the installed object says whether it allows that.

#include <functional>
#include <string>
#include <vector>

class IShellServices {
public:
    virtual ~IShellServices() = default;
    // The user's program for the target (xdg-open); false when it could not
    // be started. Never waits for it.
    virtual bool OpenDocument(const std::string& target) = 0;
    // Starts the program with an argument vector (never through a shell) and
    // does not wait. Throws EOSError when it cannot be started.
    virtual void StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) = 0;
    // Moves the file or folder to the user's trash; false when that failed
    // (the path is then still there).
    virtual bool MoveToTrash(const std::string& path) = 0;
};

// The plain implementation: xdg-open started detached, and the installed
// move-to-trash function. Each started program is reaped by a thread of the
// process's background threads (BackgroundThreads.h) that holds only the
// process id (and a copy of the failure handler) and ends when the program
// does; they join it then, and one whose program outlives ours is left to
// the process's end.
class TDefaultShellServices : public IShellServices {
public:
    // Told on the reaping thread when xdg-open ends with a non-zero exit code
    // (3: no program is set up for the target), which it may do long after
    // OpenDocument returned: xdg-open can wait for the program it started.
    using TOpenFailed = std::function<void(const std::string& target, int exitCode)>;

    TDefaultShellServices() = default;
    explicit TDefaultShellServices(TOpenFailed openFailed) : openFailed_(std::move(openFailed)) {}

    bool OpenDocument(const std::string& target) override;
    void StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) override;
    bool MoveToTrash(const std::string& path) override;

private:
    TOpenFailed openFailed_;
};

// The installed object, or the plain one when none is installed.
IShellServices& ShellServices();
// Installs an object (not owned; nullptr restores the plain one) and
// returns the one it replaces.
IShellServices* SetShellServices(IShellServices* services);

// How a file or folder goes to the trash: one replaceable function, which
// the plain shell services call. The user interface installs the desktop's
// trash at start-up; without a desktop (the console program, a server, a
// test) the plain one deletes the path. Returns true when the path is gone.
using TMoveToTrashFunc = std::function<bool(const std::string& path)>;
// Installs the function (an empty one restores the plain delete) and
// returns the one it replaces (empty for the plain delete).
TMoveToTrashFunc SetMoveToTrash(TMoveToTrashFunc moveToTrash);
// The plain one: deletes the file, or the folder with its contents.
bool DeleteInsteadOfTrash(const std::string& path);
