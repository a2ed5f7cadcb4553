#!/usr/bin/env python3
"""A pass-through file system that locks as NFS does, for the lock tests.

    nfs_like_fs.py BACKING_FOLDER MOUNT_POINT [--no-flock] [--silly-rename]

Mounts BACKING_FOLDER at MOUNT_POINT through the kernel's FUSE protocol
(/dev/fuse, as root; no FUSE library), prints "mounted" and serves until
the mount goes. What it keeps of NFS:
- no unnamed files (O_TMPFILE fails EOPNOTSUPP);
- flock is the file system's, across processes, on the file's own lock,
  and an exclusive lock needs a file open for writing, a shared one a file
  open for reading (EBADF otherwise), as NFS emulates flock with byte-range
  locks;
- no attribute or name caching, so every look-up sees the folder as it is.
Variants, as some NFS mounts behave:
- --no-flock: no locks at all (flock fails ENOLCK, as on a mount with
  "nolock" and no lock daemon);
- --silly-rename: a file removed while open stays, as ".nfs" and a hex
  number, until its last close, so a folder that held it cannot be removed
  meanwhile (ENOTEMPTY).
Files are made for the account that asks (their owner and group), and the
kernel checks permissions (default_permissions), so other accounts see
modes as on any file system.
"""

import ctypes
import errno
import fcntl
import os
import signal
import stat
import struct
import sys
import threading
import time

FUSE_LOOKUP, FUSE_FORGET, FUSE_GETATTR, FUSE_SETATTR, FUSE_READLINK, FUSE_SYMLINK = 1, 2, 3, 4, 5, 6
FUSE_MKNOD, FUSE_MKDIR, FUSE_UNLINK, FUSE_RMDIR, FUSE_RENAME, FUSE_LINK = 8, 9, 10, 11, 12, 13
FUSE_OPEN, FUSE_READ, FUSE_WRITE, FUSE_STATFS, FUSE_RELEASE, FUSE_FSYNC = 14, 15, 16, 17, 18, 20
FUSE_FLUSH, FUSE_INIT, FUSE_OPENDIR, FUSE_READDIR, FUSE_RELEASEDIR, FUSE_FSYNCDIR = 25, 26, 27, 28, 29, 30
FUSE_SETLK, FUSE_SETLKW, FUSE_ACCESS, FUSE_CREATE, FUSE_INTERRUPT = 32, 33, 34, 35, 36
FUSE_DESTROY, FUSE_BATCH_FORGET, FUSE_RENAME2 = 38, 42, 45
NO_REPLY = {FUSE_FORGET, FUSE_BATCH_FORGET, FUSE_INTERRUPT}

FUSE_BIG_WRITES = 1 << 5
FUSE_FLOCK_LOCKS = 1 << 10
FUSE_LK_FLOCK = 1
FATTR_MODE, FATTR_UID, FATTR_GID, FATTR_SIZE = 1, 2, 4, 8
FATTR_ATIME, FATTR_MTIME, FATTR_FH, FATTR_ATIME_NOW, FATTR_MTIME_NOW = 16, 32, 64, 128, 256
F_RDLCK, F_WRLCK, F_UNLCK = 0, 1, 2

IN_HEADER = struct.Struct("<IIQQIIIHH")
OUT_HEADER = struct.Struct("<IiQ")
ATTR = struct.Struct("<QQQQQQIIIIIIIIII")
MAX_WRITE = 1 << 20

libc = ctypes.CDLL(None, use_errno=True)


class FuseError(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


def check(result):
    if result < 0:
        raise FuseError(ctypes.get_errno())
    return result


def proc(fd):
    return "/proc/self/fd/%d" % fd


class Node:
    def __init__(self, fd, key):
        self.fd = fd  # O_PATH, so the inode stays while the kernel knows it
        self.key = key
        self.lookups = 0


class Handle:
    def __init__(self, fd, flags, entries=None):
        self.fd = fd
        self.access = flags & os.O_ACCMODE
        self.entries = entries
        st = os.fstat(fd)
        self.key = (st.st_dev, st.st_ino)


class FileSystem:
    def __init__(self, backing, device, no_flock=False, silly_rename=False):
        self.device = device
        self.no_flock = no_flock
        self.silly_rename = silly_rename
        self.silly = {}  # a removed open file's key: its ".nfs" names, each with its folder (a descriptor)
        self.silly_count = 0
        self.lock = threading.Lock()
        root = os.open(backing, os.O_PATH | os.O_DIRECTORY)
        self.nodes = {1: Node(root, None)}
        self.nodes[1].lookups = 1
        self.keys = {}
        self.handles = {}
        self.next_node = 2
        self.next_handle = 1
        self.backing = backing

    # ---- replies

    def reply(self, unique, error=0, payload=b""):
        try:
            os.write(self.device, OUT_HEADER.pack(OUT_HEADER.size + len(payload), -error, unique) + payload)
        except OSError as e:
            if e.errno != errno.ENOENT:  # the request was interrupted
                raise

    @staticmethod
    def attr(st):
        return ATTR.pack(st.st_ino, st.st_size, st.st_blocks, int(st.st_atime), int(st.st_mtime),
                         int(st.st_ctime), st.st_atime_ns % 10**9, st.st_mtime_ns % 10**9,
                         st.st_ctime_ns % 10**9, st.st_mode, st.st_nlink, st.st_uid, st.st_gid,
                         st.st_rdev & 0xFFFFFFFF, st.st_blksize, 0)

    def entry(self, parent, name):
        """Looks `name` up in `parent` and counts the kernel's reference."""
        st = os.stat(name, dir_fd=self.nodes[parent].fd, follow_symlinks=False)
        fd = os.open(name, os.O_PATH | os.O_NOFOLLOW, dir_fd=self.nodes[parent].fd)
        key = (st.st_dev, st.st_ino)
        with self.lock:
            nodeid = self.keys.get(key)
            if nodeid is None:
                nodeid = self.next_node
                self.next_node += 1
                self.nodes[nodeid] = Node(fd, key)
                self.keys[key] = nodeid
            else:
                os.close(fd)
            self.nodes[nodeid].lookups += 1
        return struct.pack("<QQQQII", nodeid, 0, 0, 0, 0, 0) + self.attr(st)

    def forget(self, nodeid, count):
        with self.lock:
            node = self.nodes.get(nodeid)
            if node is None or nodeid == 1:
                return
            node.lookups -= count
            if node.lookups <= 0:
                os.close(node.fd)
                del self.nodes[nodeid]
                self.keys.pop(node.key, None)

    def new_handle(self, fd, flags, entries=None):
        with self.lock:
            fh = self.next_handle
            self.next_handle += 1
            self.handles[fh] = Handle(fd, flags, entries)
        return fh

    def owned(self, parent, name, uid, gid):
        os.chown(name, uid, gid, dir_fd=self.nodes[parent].fd, follow_symlinks=False)

    # ---- requests

    def serve(self):
        while True:
            try:
                data = os.read(self.device, MAX_WRITE + 65536)
            except OSError as e:
                if e.errno in (errno.EINTR, errno.EAGAIN, errno.ENOENT):
                    continue
                if e.errno == errno.ENODEV:  # unmounted
                    return
                raise
            length, opcode, unique, nodeid, uid, gid, pid, extlen, _ = IN_HEADER.unpack_from(data)
            body = data[IN_HEADER.size:length]
            if opcode == FUSE_DESTROY:
                self.reply(unique)
                return
            if opcode == FUSE_SETLKW:
                threading.Thread(target=self.handle, args=(opcode, unique, nodeid, uid, gid, body),
                                 daemon=True).start()
            else:
                self.handle(opcode, unique, nodeid, uid, gid, body)

    def handle(self, opcode, unique, nodeid, uid, gid, body):
        try:
            payload = self.dispatch(opcode, nodeid, uid, gid, body)
            if opcode not in NO_REPLY:
                self.reply(unique, 0, payload or b"")
        except FuseError as e:
            self.reply(unique, e.code)
        except OSError as e:
            if opcode not in NO_REPLY:
                self.reply(unique, e.errno or errno.EIO)

    def dispatch(self, opcode, nodeid, uid, gid, body):
        name = lambda at=0: body[at:body.index(b"\0", at)].decode("utf-8", "surrogateescape")
        node = self.nodes.get(nodeid)
        if opcode == FUSE_INIT:
            major, minor, readahead, flags = struct.unpack_from("<IIII", body)
            return struct.pack("<IIIIHHIIHHI7I", 7, min(minor, 31), readahead,
                               flags & (FUSE_FLOCK_LOCKS | FUSE_BIG_WRITES), 16, 12, MAX_WRITE, 1, 0, 0, 0,
                               *([0] * 7))
        if opcode == FUSE_LOOKUP:
            return self.entry(nodeid, name())
        if opcode == FUSE_FORGET:
            self.forget(nodeid, struct.unpack_from("<Q", body)[0])
            return None
        if opcode == FUSE_BATCH_FORGET:
            count = struct.unpack_from("<I", body)[0]
            for i in range(count):
                one, lookups = struct.unpack_from("<QQ", body, 8 + 16 * i)
                self.forget(one, lookups)
            return None
        if opcode == FUSE_INTERRUPT:
            return None
        if opcode == FUSE_GETATTR:
            return struct.pack("<QII", 0, 0, 0) + self.attr(os.fstat(node.fd))
        if opcode == FUSE_SETATTR:
            (valid, _, fh, size, _, atime, mtime, _, atimensec, mtimensec, _, mode, _, new_uid,
             new_gid, _) = struct.unpack_from("<IIQQQQQQIIIIIIII", body)
            path = proc(node.fd)
            if valid & FATTR_MODE:
                os.chmod(path, stat.S_IMODE(mode))
            if valid & (FATTR_UID | FATTR_GID):
                os.chown(path, new_uid if valid & FATTR_UID else -1, new_gid if valid & FATTR_GID else -1)
            if valid & FATTR_SIZE:
                if valid & FATTR_FH and fh in self.handles:
                    os.ftruncate(self.handles[fh].fd, size)
                else:
                    os.truncate(path, size)
            if valid & (FATTR_ATIME | FATTR_MTIME):
                st = os.fstat(node.fd)
                now = time.time_ns()
                a = now if valid & FATTR_ATIME_NOW else atime * 10**9 + atimensec if valid & FATTR_ATIME else st.st_atime_ns
                m = now if valid & FATTR_MTIME_NOW else mtime * 10**9 + mtimensec if valid & FATTR_MTIME else st.st_mtime_ns
                os.utime(path, ns=(a, m))
            return struct.pack("<QII", 0, 0, 0) + self.attr(os.fstat(node.fd))
        if opcode == FUSE_READLINK:
            buffer = ctypes.create_string_buffer(4096)
            n = check(libc.readlinkat(node.fd, b"", buffer, 4096))
            return buffer.raw[:n]
        if opcode == FUSE_SYMLINK:
            link = name()
            target = name(len(link.encode("utf-8", "surrogateescape")) + 1)
            os.symlink(target, link, dir_fd=node.fd)
            self.owned(nodeid, link, uid, gid)
            return self.entry(nodeid, link)
        if opcode == FUSE_MKNOD:
            mode, rdev = struct.unpack_from("<II", body)
            entry = name(16)
            os.mknod(entry, mode, rdev, dir_fd=node.fd)
            self.owned(nodeid, entry, uid, gid)
            return self.entry(nodeid, entry)
        if opcode == FUSE_MKDIR:
            mode, = struct.unpack_from("<I", body)
            entry = name(8)
            os.mkdir(entry, mode, dir_fd=node.fd)
            self.owned(nodeid, entry, uid, gid)
            return self.entry(nodeid, entry)
        if opcode == FUSE_UNLINK:
            entry = name()
            if self.silly_rename:
                st = os.stat(entry, dir_fd=node.fd, follow_symlinks=False)
                key = (st.st_dev, st.st_ino)
                with self.lock:
                    still_open = stat.S_ISREG(st.st_mode) and any(h.key == key for h in self.handles.values())
                    if still_open:
                        self.silly_count += 1
                        hidden = ".nfs%016x%08x" % (st.st_ino, self.silly_count)
                if still_open:
                    os.rename(entry, hidden, src_dir_fd=node.fd, dst_dir_fd=node.fd)
                    with self.lock:
                        self.silly.setdefault(key, []).append((os.dup(node.fd), hidden))
                    return None
            os.unlink(entry, dir_fd=node.fd)
            return None
        if opcode == FUSE_RMDIR:
            os.rmdir(name(), dir_fd=node.fd)
            return None
        if opcode in (FUSE_RENAME, FUSE_RENAME2):
            newdir, = struct.unpack_from("<Q", body)
            flags, at = (struct.unpack_from("<I", body, 8)[0], 16) if opcode == FUSE_RENAME2 else (0, 8)
            old = name(at)
            new = name(at + len(old.encode("utf-8", "surrogateescape")) + 1)
            check(libc.renameat2(node.fd, os.fsencode(old), self.nodes[newdir].fd, os.fsencode(new), flags))
            return None
        if opcode == FUSE_LINK:
            old, = struct.unpack_from("<Q", body)
            entry = name(8)
            os.link(proc(self.nodes[old].fd), entry, dst_dir_fd=node.fd, follow_symlinks=True)
            return self.entry(nodeid, entry)
        if opcode == FUSE_OPEN:
            flags, = struct.unpack_from("<I", body)
            # Reopened through /proc, which is a link: the kernel followed
            # or refused links already.
            fd = os.open(proc(node.fd), flags & ~(os.O_CREAT | os.O_EXCL | os.O_TRUNC | os.O_NOCTTY | os.O_NOFOLLOW))
            return struct.pack("<QII", self.new_handle(fd, flags), 0, 0)
        if opcode == FUSE_CREATE:
            flags, mode = struct.unpack_from("<II", body)
            entry = name(16)
            fd = os.open(entry, flags | os.O_CREAT, mode, dir_fd=node.fd)
            os.fchown(fd, uid, gid)
            return self.entry(nodeid, entry) + struct.pack("<QII", self.new_handle(fd, flags), 0, 0)
        if opcode == FUSE_READ:
            fh, offset, size = struct.unpack_from("<QQI", body)
            return os.pread(self.handles[fh].fd, size, offset)
        if opcode == FUSE_WRITE:
            fh, offset, size = struct.unpack_from("<QQI", body)
            return struct.pack("<II", os.pwrite(self.handles[fh].fd, body[40:40 + size], offset), 0)
        if opcode == FUSE_STATFS:
            s = os.statvfs(self.backing)
            return struct.pack("<QQQQQIIII6I", s.f_blocks, s.f_bfree, s.f_bavail, s.f_files, s.f_ffree,
                               s.f_bsize, s.f_namemax, s.f_frsize, 0, *([0] * 6))
        if opcode in (FUSE_RELEASE, FUSE_RELEASEDIR):
            fh, = struct.unpack_from("<Q", body)
            with self.lock:
                handle = self.handles.pop(fh, None)
            if handle:
                os.close(handle.fd)  # lets go of its flock too
                with self.lock:
                    gone = handle.key in self.silly and not any(h.key == handle.key for h in self.handles.values())
                    hidden = self.silly.pop(handle.key) if gone else []
                for folder, entry in hidden:
                    os.unlink(entry, dir_fd=folder)
                    os.close(folder)
            return None
        if opcode in (FUSE_FLUSH, FUSE_ACCESS):
            return None
        if opcode in (FUSE_FSYNC, FUSE_FSYNCDIR):
            fh, = struct.unpack_from("<Q", body)
            os.fsync(self.handles[fh].fd)
            return None
        if opcode == FUSE_OPENDIR:
            fd = os.open(proc(node.fd), os.O_RDONLY | os.O_DIRECTORY)
            entries = [(".", os.fstat(fd).st_ino, stat.S_IFDIR), ("..", 1, stat.S_IFDIR)]
            for item in os.scandir(proc(fd)):
                st = item.stat(follow_symlinks=False)
                entries.append((item.name, st.st_ino, stat.S_IFMT(st.st_mode)))
            return struct.pack("<QII", self.new_handle(fd, os.O_RDONLY, entries), 0, 0)
        if opcode == FUSE_READDIR:
            fh, offset, size = struct.unpack_from("<QQI", body)
            out = b""
            entries = self.handles[fh].entries
            for index in range(offset, len(entries)):
                entry, ino, kind = entries[index]
                encoded = os.fsencode(entry)
                dirent = struct.pack("<QQII", ino, index + 1, len(encoded), kind >> 12) + encoded
                dirent += b"\0" * (-len(dirent) % 8)
                if len(out) + len(dirent) > size:
                    break
                out += dirent
            return out
        if opcode in (FUSE_SETLK, FUSE_SETLKW):
            fh, _, _, _, kind, _, flags = struct.unpack_from("<QQQQIII", body)
            if not flags & FUSE_LK_FLOCK:
                raise FuseError(errno.ENOSYS)
            if self.no_flock:
                raise FuseError(errno.ENOLCK)
            handle = self.handles[fh]
            # NFS locks by byte ranges: an exclusive lock needs a file open
            # for writing, a shared one a file open for reading.
            if (kind == F_WRLCK and handle.access == os.O_RDONLY) or (kind == F_RDLCK and handle.access == os.O_WRONLY):
                raise FuseError(errno.EBADF)
            operation = {F_RDLCK: fcntl.LOCK_SH, F_WRLCK: fcntl.LOCK_EX, F_UNLCK: fcntl.LOCK_UN}[kind]
            try:
                fcntl.flock(handle.fd, operation | (fcntl.LOCK_NB if opcode == FUSE_SETLK else 0))
            except BlockingIOError:
                raise FuseError(errno.EAGAIN)
            return None
        raise FuseError(errno.ENOSYS)


def main():
    backing, mount_point, variants = sys.argv[1], sys.argv[2], set(sys.argv[3:])
    os.umask(0)
    device = os.open("/dev/fuse", os.O_RDWR | os.O_CLOEXEC)
    options = "fd=%d,rootmode=%o,user_id=0,group_id=0,allow_other,default_permissions" % (
        device, stat.S_IFMT(os.stat(backing).st_mode))
    if libc.mount(b"nfslike", os.fsencode(mount_point), b"fuse.nfslike", 0, options.encode()) != 0:
        code = ctypes.get_errno()
        print("cannot mount: %s" % os.strerror(code), flush=True)
        return 1
    # Told to end (the test process ended): the mount goes with it.
    signal.signal(signal.SIGTERM, lambda *_: (libc.umount2(os.fsencode(mount_point), 2), os._exit(0)))
    file_system = FileSystem(backing, device, "--no-flock" in variants, "--silly-rename" in variants)
    print("mounted", flush=True)
    file_system.serve()
    return 0


if __name__ == "__main__":
    sys.exit(main())
