/*
 * Mounts a FUSE file system, served by a python script in a child process, and hands tests a
 * folder on it. Each variant is mounted when first asked for and kept in a static object, whose
 * destructor unmounts it and stops the child. A mount that fails leaves a reason and an empty
 * folder name, and later calls get the same answer without another try.
 */
#include "support/NfsLikeMount.h"

#include "support/TestSupport.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <poll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

class TNfsLikeMount {
public:
    // Mount() runs in the body, after the default member initialisers, so they cannot overwrite
    // what it stores.
    explicit TNfsLikeMount(const char* option) : option_(option) { why_ = Mount(); }
    ~TNfsLikeMount()
    {
        // Only the process that mounted it: a forked child that ends leaves it.
        if (::getpid() != owner_ || daemon_ <= 0) return;
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
        // Comes after the unmount, so that the removal walks the plain folders and not the mounted
        // file system.
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }
    const std::string& Folder() const { return folder_; }
    const std::string& Why() const { return why_; }

private:
    // Returns the reason for failure, or an empty string once folder_ is set.
    std::string Mount()
    {
        if (::geteuid() != 0) return "mounting a FUSE file system needs root";
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return "there is no /dev/fuse";
        std::ifstream systems("/proc/filesystems");
        std::string line;
        // The tab keeps out longer names: "nodev\tfuse" matches, while "fuseblk" and "fusectl" do
        // not.
        bool fuse = false;
        while (std::getline(systems, line)) fuse = fuse || line.ends_with("\tfuse");
        if (!fuse) return "the kernel has no fuse file system";
        // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char base[] = "/tmp/twnfslikeXXXXXX";
        if (!::mkdtemp(base)) return std::string("cannot make a folder: ") + std::strerror(errno);
        base_ = base;
        mountPoint_ = base_ + "/mnt";
        const std::string backing = base_ + "/backing";
        std::filesystem::create_directory(mountPoint_);
        std::filesystem::create_directory(backing);
        ::chmod(base, 0755);
        ::chmod(backing.c_str(), 0755);
        const std::string script = std::string(TW_FIXTURES_DIR) + "/../support/nfs_like_fs.py";
        const std::string python = Python();
        int out[2];
        if (::pipe(out) != 0) return "no pipe";
        daemon_ = ::fork();
        // A null option_ simply ends the argument list early, so the plain variant passes no
        // option. If python cannot be executed, the child exits and the parent reads end of file.
        if (daemon_ == 0) {
            // Gone with the test process, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(python.c_str(), python.c_str(), script.c_str(), backing.c_str(), mountPoint_.c_str(), option_,
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string said;
        // Reads one line, a byte at a time, waiting up to 30 seconds for each byte. The parent
        // closed its own write end above; otherwise a dead child would not show as end of file.
        pollfd ready{out[0], POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, 30000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') said += c;
        ::close(out[0]);
        if (said != "mounted") {
            ::kill(daemon_, SIGKILL);
            ::waitpid(daemon_, nullptr, 0);
            // Tells the destructor that there is no child left to signal or wait for.
            daemon_ = -1;
            return said.empty() ? "the FUSE file system did not start" : said;
        }
        const std::string folder = mountPoint_ + "/shared";
        // The umask can trim the mode given to mkdir, so chmod sets it again, with the sticky bit:
        // everyone may create files, as in /tmp.
        if (::mkdir(folder.c_str(), 0777) != 0 || ::chmod(folder.c_str(), 01777) != 0)
            return "cannot make a folder on the mount: " + std::string(std::strerror(errno));
        folder_ = folder + "/";
        return {};
    }

    const char* option_;  // the script's option for the variant, or null
    pid_t owner_ = ::getpid();
    pid_t daemon_ = -1;
    std::string base_;
    std::string mountPoint_;
    std::string folder_;
    std::string why_;
};

}  // namespace

std::string NfsLikeFolder(std::string& why, TNfsLike variant)
{
    // One static per case, so asking for one variant does not mount the others.
    const auto mount = [variant]() -> const TNfsLikeMount& {
        switch (variant) {
        case TNfsLike::NoFlock: {
            static const TNfsLikeMount noFlock("--no-flock");
            return noFlock;
        }
        case TNfsLike::SillyRename: {
            static const TNfsLikeMount sillyRename("--silly-rename");
            return sillyRename;
        }
        case TNfsLike::Plain:
            break;
        }
        static const TNfsLikeMount plain(nullptr);
        return plain;
    };
    const TNfsLikeMount& m = mount();
    why = m.Why().empty() ? "" : "no file system that locks as NFS does can be mounted here: " + m.Why();
    return m.Folder();
}

}  // namespace testsupport
