#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <locale.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/tw-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> ListFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ListEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string NodeType(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "none";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISSOCK(st.st_mode)) return "socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "device " + std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
    return S_ISDIR(st.st_mode) ? "folder" : "file";
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CommandResult Run(const std::vector<std::string>& argv, const std::string& input) {
    CommandResult result;
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    size_t written = 0;
    int inFd = inPipe[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    int fds[2] = {outPipe[0], errPipe[0]};
    std::string* sinks[2] = {&result.out, &result.err};
    bool open[2] = {true, true};
    char buf[65536];
    while (open[0] || open[1]) {
        pollfd pfd[3];
        int n = 0;
        int map[3];
        for (int i = 0; i < 2; ++i)
            if (open[i]) {
                pfd[n] = {fds[i], POLLIN, 0};
                map[n++] = i;
            }
        if (inFd >= 0) {
            pfd[n] = {inFd, POLLOUT, 0};
            map[n++] = 2;
        }
        if (poll(pfd, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int k = 0; k < n; ++k) {
            if (!pfd[k].revents)
                continue;
            if (map[k] == 2) {
                ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                if (w < 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            ssize_t r = read(pfd[k].fd, buf, sizeof buf);
            if (r > 0)
                sinks[map[k]]->append(buf, static_cast<size_t>(r));
            else {
                close(pfd[k].fd);
                open[map[k]] = false;
            }
        }
    }
    if (inFd >= 0)
        close(inFd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string Python() {
    const char* env = std::getenv("TW_PYTHON");
    if (env && *env)
        return env;
    return TW_PYTHON;
}

CommandResult RunPython(const std::string& script, const std::vector<std::string>& args,
                        const std::string& input) {
    std::vector<std::string> argv{Python(), "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = Run(argv, input);
    EXPECT_EQ(r.exitCode, 0) << "python3 failed:\n" << r.err;
    return r;
}

std::string CFormat(const char* format, ...) {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = uselocale(classic);
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    uselocale(previous);
    return std::string(buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

std::vector<DecimalEdges> EveryDecimalAtItsEdges() {
    std::vector<DecimalEdges> all;
    for (int p = 1; p <= 38; ++p) {
        for (int s = 0; s <= p; ++s) {
            const std::string whole = p > s ? std::string(p - s, '9') : "0";
            const std::string max = whole + (s ? "." + std::string(s, '9') : "");
            const std::string step = s ? "0." + std::string(s - 1, '0') + "1" : "1";
            all.push_back({p, s, {max, "-" + max, step}});
        }
    }
    return all;
}

std::vector<std::string> MoneyPastADoublesDigits() {
    std::vector<std::string> all = {
        "922337203685477.5807", "-922337203685477.5808", "0.0001",           "977603529075.3831",
        "999999999999.9999",    "1000000000000.0001",    "-977603529075.3831", "900719925474.0992",
        "900719925474.0993",    "-900719925474.0993",    "99999999999999.9999", "12345678901234.5678",
    };
    // Units of 13 to 19 digits from a fixed xorshift sequence, every other
    // one negative.
    uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < 24; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        uint64_t limit = 1;
        for (int d = 0; d < 13 + i % 7; ++d) limit *= 10;
        const uint64_t units = x % std::min<uint64_t>(limit, 9223372036854775807ULL);
        const std::string digits = std::to_string(units / 10000) + "." + CFormat("%04llu", static_cast<unsigned long long>(units % 10000));
        all.push_back(i % 2 ? "-" + digits : digits);
    }
    return all;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", ch);
            out += buf;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

bool HaveProgram(const std::string& name) {
    return Run({"sh", "-c", "command -v \"$0\" >/dev/null", name}).exitCode == 0;
}

bool LocaleInstalled(const std::string& name) {
    locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
    if (!loc) return false;
    freelocale(loc);
    return true;
}

bool LocalesRequired() {
    const char* required = std::getenv("TW_LOCALES_REQUIRED");
    return required && *required && std::string(required) != "0";
}

bool PrivilegedTestsRequired() {
    const char* required = std::getenv("TW_PRIVILEGED_TESTS_REQUIRED");
    return required && *required && std::string(required) != "0" && ::geteuid() == 0 &&
           ::access("/dev/fuse", R_OK | W_OK) == 0;
}

FifoRelease::FifoRelease(std::string fifo)
    : thread_([this, fifo = std::move(fifo)] {
          std::unique_lock<std::mutex> held(lock_);
          while (!changed_.wait_for(held, std::chrono::seconds(2), [&] { return done_; })) {
              const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) ::close(fd);
          }
      }) {}

FifoRelease::~FifoRelease() {
    {
        std::lock_guard<std::mutex> held(lock_);
        done_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

}  // namespace testsupport
