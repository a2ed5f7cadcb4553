#include "platform/sys/ShellServices.h"

#include "platform/sys/BackgroundThreads.h"
#include "platform/sys/Process.h"
#include "platform/sys/SysUtils.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sys/wait.h>

namespace {

std::atomic<IShellServices*> gInstalled{nullptr};

std::mutex gTrashLock;
TMoveToTrashFunc& InstalledTrash() {
    static TMoveToTrashFunc installed;
    return installed;
}

// Starts the program in a session of its own and reaps it on a background
// thread, so no zombie stays behind and the caller never waits (a child that
// never exits keeps its reaper to the process's end). `ended` gets the wait
// status on that thread.
int SpawnDetached(const std::vector<std::string>& argv, std::function<void(int status)> ended = {}) {
    pid_t pid = 0;
    if (int rc = SpawnProcess(pid, argv, TSpawnGroup::OwnSession))
        return rc;
    BackgroundThreads().Start([pid, ended = std::move(ended)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return;
        }
        if (ended)
            ended(status);
    });
    return 0;
}

}  // namespace

bool TDefaultShellServices::OpenDocument(const std::string& target) {
    if (target.empty())
        return false;
    std::function<void(int)> ended;
    if (openFailed_)
        ended = [target, failed = openFailed_](int status) {
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
                failed(target, WEXITSTATUS(status));
        };
    return SpawnDetached({"xdg-open", target}, std::move(ended)) == 0;
}

void TDefaultShellServices::StartProgram(const std::string& fileName, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{fileName};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (int rc = SpawnDetached(argv))
        throw EOSError("Cannot start " + fileName + ": " + std::strerror(rc), rc);
}

bool TDefaultShellServices::MoveToTrash(const std::string& path) {
    if (path.empty())
        return false;
    TMoveToTrashFunc moveToTrash;
    {
        std::lock_guard<std::mutex> lock(gTrashLock);
        moveToTrash = InstalledTrash();
    }
    return moveToTrash ? moveToTrash(path) : DeleteInsteadOfTrash(path);
}

TMoveToTrashFunc SetMoveToTrash(TMoveToTrashFunc moveToTrash) {
    std::lock_guard<std::mutex> lock(gTrashLock);
    std::swap(InstalledTrash(), moveToTrash);
    return moveToTrash;
}

bool DeleteInsteadOfTrash(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return false;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
        std::filesystem::remove_all(path, ec);
    else
        std::filesystem::remove(path, ec);
    return !ec;
}

IShellServices& ShellServices() {
    static TDefaultShellServices plain;
    IShellServices* s = gInstalled.load();
    return s ? *s : plain;
}

IShellServices* SetShellServices(IShellServices* services) { return gInstalled.exchange(services); }
