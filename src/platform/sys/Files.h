#pragma once
// Whole-file I/O, private temporary files and folders, and the folders of
// the running program and of the user (XDG). Folder results end with "/".
// Failures throw EInOutError with the path and the system's text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The file a name leads to, followed as the system follows a name it
// opens: each link is read in the folder it lies in, by the file system (a
// ".." in a link's target is the parent of the link's real folder, never
// taken off the name as text), link after link. A link in a shared folder
// (sticky, and every account may write it) is followed only when it
// belongs to the user or to the folder's owner, whatever the system's own
// setting says, since the name is then opened by what it leads to; this
// holds for every link met on the way, in the folders of the name and of
// each link's target as much as for its last part.
// A name whose last part is no link comes back as it is spelt; one whose
// last part is, as the name in its real folder that the last link leads to,
// whether or not a file has that name yet (a folder's name when it leads to
// a folder).
// EInOutError naming the path for a link not followed, one that cannot be
// followed (a loop, a folder that is not there) and for a name that is, or
// leads to, a device, a FIFO or a socket: such a name is neither read,
// written nor replaced. Other failures (a folder that cannot be reached)
// are left to the opening of the name, which says why.
std::string FollowFileName(const std::string& fileName);

// A file as the file system knows it, whatever its name.
struct TFileId {
    uint64_t Device = 0;
    uint64_t Inode = 0;
};
// The file a name leads to, followed and refused as FollowFileName does;
// none when no file has that name (yet) or it leads to a folder.
std::optional<TFileId> FollowedFileId(const std::string& fileName);
// Opens the file a name leads to (flags as for open; O_NOFOLLOW and
// O_CLOEXEC are added), followed and refused as FollowFileName does, the
// last part opened from the folder the name was followed to, so that the
// file opened is the one the rule let through: a link put over the name
// between the two is refused, never followed. With `sameAs` (a
// FollowedFileId taken when the name was checked), so is any file but that
// one: EInOutError naming the name. -1 with errno when the open fails.
int OpenFollowedFile(const std::string& fileName, int flags, const TFileId* sameAs = nullptr);
// The folder (O_PATH) a folder name leads to, followed as FollowFileName
// follows a name: what is named relative to it stays in that folder
// whatever is later put under the names on its way. -1 with errno when it
// cannot be reached; EInOutError for a link not followed.
int OpenFollowedFolder(const std::string& folder);

// The whole file as bytes.
std::string ReadFileBytes(const std::string& fileName);
// The whole of a regular file of at most `maxBytes` bytes, named as
// FollowFileName follows it. Anything else (a folder, a device, a FIFO) is
// refused without waiting on it, and a larger file before any of it is
// read.
std::string ReadRegularFile(const std::string& fileName, uint64_t maxBytes);
// Writes the bytes to a temporary file beside the target (created with
// `mode`), flushes it to disk and renames it over the target, so a crash
// leaves either the old or the new file, never half of one. A name that is
// a link is written through (FollowFileName): the file it leads to is
// replaced and the link stays a link.
void WriteFileAtomic(const std::string& fileName, std::string_view bytes, unsigned mode = 0644);

// $TMPDIR when it names a folder, else /tmp.
std::string GetTempFolder();
// A new empty file "<folder><prefix>XXXXXX<suffix>" with mode 0600 (mkstemps);
// `folder` empty means GetTempFolder().
std::string CreatePrivateTempFile(std::string_view prefix, std::string_view suffix,
                                  const std::string& folder = {});
// The longest name, in bytes, that the file system of `folder` takes for
// one entry (255 where it does not say).
size_t FileNameLimit(const std::string& folder);

// A file being written that gets its name only when it is complete.
// Where the file system can (O_TMPFILE), it has no name at all until then,
// so the system frees it however the process ends; elsewhere it is a hidden
// ".<final name>.<hex>.part" beside the final name. Open it by Path (which may be
// "/proc/self/fd/N": never derive other names from it). Fd stays open until
// it is linked or discarded. A final name too long for that hidden form
// (within 19 bytes of the file system's limit) gets ".<its start>~<8 hex
// digits of a hash of the whole name>.<hex>.part", as long as the limit.
struct TUnnamedFile {
    int Fd = -1;
    std::string Path;
    std::string HiddenName;  // the named fallback, "" for an unnamed file
    // The folder it was made in (OpenFollowedFolder) and its name as given:
    // the file gets its final name there, whatever is put under the names
    // on the way meanwhile.
    int Folder = -1;
    std::string FolderName;
};
// A new empty file in the folder of `finalName`, mode 0666 less the umask.
TUnnamedFile CreateUnnamedFile(const std::string& finalName);
// Gives the file its final name, replacing a file of that name atomically,
// and closes it. EInOutError "Cannot create file ..." when that fails (the
// file is then discarded).
void LinkUnnamedFile(TUnnamedFile& file, const std::string& finalName);
// Closes the file and removes what it left; never fails.
void DiscardUnnamedFile(TUnnamedFile& file);
// Whether `entry` (a name in a folder) is a hidden name of a work file of
// the file named `finalFileName` in that folder: ".<name>.<12 hex
// digits>.part", or the cut form of a long name. A process killed between linking a work file and renaming
// it (or, where there are no unnamed files, while writing it) leaves one.
bool IsWorkFileNameOf(std::string_view entry, std::string_view finalFileName);
// Copies the whole content of a file into the open descriptor. With
// `sameAs`, only from that file, opened as OpenFollowedFile opens it.
void CopyFileInto(const std::string& fileName, int fd, const TFileId* sameAs = nullptr);
// Copies Length bytes from one open file to another at the given offsets.
// EInOutError naming `fileName` (the file the bytes belong to) on failure.
void CopyFileRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t length,
                   const std::string& fileName);
// The name to show for a path in messages: the final name of a work file
// from CreateUnnamedFile while it is open ("/proc/self/fd/N" means nothing
// to the user), else the path itself. Thread-safe.
std::string FileNameForMessages(const std::string& path);

// A new folder "<temp folder><prefix>XXXXXX/" with mode 0700 (mkdtemp).
std::string CreatePrivateTempFolder(std::string_view prefix);
// Deletes a folder with everything in it; false when something stayed.
bool DeleteFolderTree(const std::string& folder);

// The running program file (/proc/self/exe); "" when it cannot be read.
std::string GetExecutableFileName();
// $HOME, else the password database's home folder.
std::string GetHomeFolder();
// $XDG_CONFIG_HOME, else ~/.config/.
std::string GetConfigFolder();
// The XDG user folder named like "DOCUMENTS" or "DESKTOP" from
// user-dirs.dirs in the config folder; `fallback` (below home) when unset.
std::string GetXdgUserFolder(std::string_view name, std::string_view fallback);
std::string GetDocumentsFolder();  // XDG_DOCUMENTS_DIR, else ~/Documents/
std::string GetDesktopFolder();    // XDG_DESKTOP_DIR, else ~/Desktop/
