#pragma once
// A folder on a FUSE mount that keeps files as NFS does (nfs_like_fs.py
// beside this file): no unnamed files, and an exclusive flock only on a
// file open for writing. Mounted once per test process and variant, on
// first use, and unmounted when that process ends; it needs root,
// /dev/fuse and the kernel's fuse file system.

#include <string>

namespace testsupport {

// Variants of the mount, as some NFS mounts behave.
enum class TNfsLike {
    Plain,
    NoFlock,      // flock fails ENOLCK (a "nolock" mount without a lock daemon)
    SillyRename,  // a file removed while open stays as ".nfs..." until closed
};

// The mount's folder every account may write (with "/"), or "" with the
// reason in `why` when the machine allows no such mount. A test then skips
// saying why, or fails where PrivilegedTestsRequired (TestSupport.h).
std::string NfsLikeFolder(std::string& why, TNfsLike variant = TNfsLike::Plain);

}  // namespace testsupport
