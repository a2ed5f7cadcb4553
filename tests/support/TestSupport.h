#pragma once
// Helpers for tests: private temporary folders, whole-file I/O and running the
// independent readers (Debian's python3 and its packages, sqlite3, xmllint...).

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A private folder (0700) removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The names of everything in a folder and its subfolders (hidden ones too),
// relative to it and sorted: a left-over work file shows here.
std::vector<std::string> ListFiles(const std::filesystem::path& folder);
// The names in a folder (not below it), sorted; a link is listed by its
// own name.
std::vector<std::string> ListEntries(const std::filesystem::path& folder);
// What a path is, without following a link: "link", "fifo", "socket",
// "device <major>,<minor>", "folder", "file" or "none".
std::string NodeType(const std::string& path);

struct CommandResult {
    int exitCode = -1;
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs argv[0] with the arguments (no shell), optionally feeding stdin.
CommandResult Run(const std::vector<std::string>& argv, const std::string& input = {});

// Debian's python3 (the one that sees python3-xlrd, python3-dbfread, ...).
std::string Python();

// Runs a python3 script given as text with the arguments; fails the current
// test (and returns the result anyway) when it exits non-zero.
CommandResult RunPython(const std::string& script, const std::vector<std::string>& args = {},
                        const std::string& input = {});

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& text);

// Every decimal(p, s) a server holds (p from 1 to 38, s from 0 to p) at the
// edges of its type: its largest value, the same negated and its smallest
// step, as text ("9.99", "-9.99", "0.01"; "0.9" for decimal(1,1)).
struct DecimalEdges {
    int Precision;
    int Scale;
    std::vector<std::string> Values;
    // A column name for it: "d38_10".
    std::string Name() const { return "d" + std::to_string(Precision) + "_" + std::to_string(Scale); }
};
std::vector<DecimalEdges> EveryDecimalAtItsEdges();

// Money amounts (as text, a multiple of 3 of them) where a double's digits
// run out: both ends of money, around 2^53 ten-thousandths
// (900719925474.0992), the cases whose units rounded to a double and then
// divided are not the nearest double (977603529075.3831, 999999999999.9999),
// and amounts of 13 to 19 digits spread over the range.
std::vector<std::string> MoneyPastADoublesDigits();

// printf's text as the "C" locale writes it, whatever locale the program
// runs under (tw_add_locale_tests): how a test spells the numbers it
// compares.
std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when the program is found on PATH (for oracles that may be missing on
// a developer's machine; CI installs them all).
bool HaveProgram(const std::string& name);

// Whether the system has the locale (newlocale loads it), and whether a
// missing one fails the test instead of skipping it: in the CI build
// (TW_LOCALES_REQUIRED, set by cmake/Tarnwick.cmake), where scripts/setup.sh
// has made every locale the tests name and ctest would count a skip as a
// pass.
bool LocaleInstalled(const std::string& name);
bool LocalesRequired();

// Whether a test that needs root, a second account or /dev/fuse must run
// instead of skipping: in the CI build (TW_PRIVILEGED_TESTS_REQUIRED, set by
// cmake/Tarnwick.cmake) on a machine that runs the tests as root and has
// /dev/fuse, where ctest would count a skip as a pass.
bool PrivilegedTestsRequired();

// Opens a FIFO for writing now and then while it lives, so that a read
// that waits on the FIFO ends: a test that expects the FIFO refused before
// it is opened fails, instead of hanging, when it is opened after all.
class FifoRelease {
public:
    explicit FifoRelease(std::string fifo);
    ~FifoRelease();
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace testsupport

// Skips the test saying what it needs that the machine lacks, or fails it
// where such tests must run (PrivilegedTestsRequired).
#define TW_SKIP_UNPRIVILEGED(why)                                              \
    do {                                                                       \
        if (::testsupport::PrivilegedTestsRequired()) GTEST_FAIL() << (why);   \
        GTEST_SKIP() << (why);                                                 \
    } while (0)
