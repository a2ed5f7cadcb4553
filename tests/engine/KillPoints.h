#pragma once
// Kill points for the tests of the output files' commit. The program that
// links KillPoints.cpp stands in for the calls that give, take or move a
// name (rename, renameat, renameat2, link, linkat, unlink, unlinkat, rmdir,
// remove) and for fsync and fdatasync, the steps by which a file format
// that commits by itself orders its writes. Armed, it counts them and ends
// the process with SIGKILL just before the chosen one, as a kill at that
// moment would; the call itself then never happens. It can also make chosen
// calls of one function fail with an error (FailCalls).
//
// Use it in a child process (fork) that runs one export, never in the test
// program's own process.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace killpoints {

// From now on, ends the process just before the call numbered `index`
// (from 0); -1: never, only count.
void KillBefore(long index);
// The calls counted since the last KillBefore.
long Counted();

// From now on, the calls of the function named `call` ("fdatasync",
// "rename", ...) numbered `index` to `index` + `count` - 1 (from 0) fail
// with `error` and do nothing, as a failing disk would answer them; -1:
// none fail, they are only counted. Unlike a kill, this may be armed in the
// test program's own process.
void FailCalls(const char* call, long index, int error, long count = 1);
// The calls of that function counted since the last FailCalls.
long CountedOf();

// How a child process that ran `run` ended.
struct TChildEnd {
    bool Killed = false;  // by SIGKILL or SIGALRM (a timer's kill)
    int ExitCode = -1;    // when it returned: 0, or 1 when `run` threw
    long Calls = 0;       // calls counted in it, when it returned
};
// Runs `run` in a child process that KillBefore(`killAt`) armed first; with
// `killAfterMicroseconds` > 0, a timer also ends it after that long (a kill
// at a random moment). Waits for its end.
TChildEnd RunInChild(const std::function<void()>& run, long killAt, long killAfterMicroseconds = 0);

// Every entry below a folder, hidden ones too: a folder as "/", a file as
// its bytes.
using TFolderState = std::map<std::string, std::string>;
TFolderState Snapshot(const std::filesystem::path& folder);
// Where two snapshots differ, a few names.
std::string Differences(const TFolderState& before, const TFolderState& after);
// The entries whose name, or the name of a folder above them, begins with
// a full stop.
std::vector<std::string> HiddenEntries(const TFolderState& state);

}  // namespace killpoints
