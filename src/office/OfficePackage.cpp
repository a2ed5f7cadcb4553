#include "office/OfficePackage.h"

#include "office/Norvex4.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

#include <minizip/zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ErrnoText(int code)
{
    return std::strerror(code);
}

// A part's file: without a name in `folder` (O_TMPFILE); where the file
// system cannot make one, a named file that is unlinked at once, since a part
// is never named. -1 with errno on failure.
int CreatePartFile(const std::string& folder)
{
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += ".twpart-XXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) unlink(path.c_str());
    return fd;
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

// ---- Part files ----

TPartFile::TPartFile(int fd, std::string name) : fd_(fd), name_(std::move(name))
{
    buffer_.reserve(1 << 16);
}

TPartFile::~TPartFile()
{
    if (fd_ >= 0) close(fd_);
}

int64_t TPartFile::Write(const void* data, int64_t count)
{
    if (count <= 0) return 0;
    buffer_.append(static_cast<const char*>(data), static_cast<size_t>(count));
    size_ += count;
    if (buffer_.size() >= (1 << 16)) Flush();
    return count;
}

void TPartFile::Flush()
{
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            buffer_.erase(0, done);
            throw EWriteError("Unable to write the part \"" + name_ + "\". " + ErrnoText(code));
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

void TPartFile::OverwriteAt(int64_t offset, std::string_view text)
{
    if (offset < 0 || offset + static_cast<int64_t>(text.size()) > size_)
        throw EWriteError("Unable to write the part \"" + name_ + "\": the place is past its end.");
    Flush();
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = pwrite(fd_, text.data() + done, text.size() - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EWriteError("Unable to write the part \"" + name_ + "\". " + ErrnoText(errno));
        }
        done += static_cast<size_t>(n);
    }
}

int64_t TPartFile::ReadAt(int64_t offset, void* data, int64_t count) const
{
    while (true) {
        const ssize_t n = pread(fd_, data, static_cast<size_t>(count), offset);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

int64_t TPartFile::Read(void* data, int64_t count)
{
    Flush();
    const int64_t n = ReadAt(readPos_, data, count);
    if (n < 0) throw EReadError("Unable to read the part \"" + name_ + "\". " + ErrnoText(errno));
    readPos_ += n;
    return n;
}

int64_t TPartFile::Seek(int64_t offset, TSeekOrigin origin)
{
    // Writes only append; the position is that of reading.
    switch (origin) {
    case soBeginning: readPos_ = offset; break;
    case soCurrent: readPos_ += offset; break;
    case soEnd: readPos_ = size_ + offset; break;
    }
    return origin == soCurrent && offset == 0 ? size_ : readPos_;
}

void TPartFile::SetSize(int64_t size)
{
    Flush();
    if (ftruncate(fd_, size) != 0) throw EWriteError("Unable to resize the part \"" + name_ + "\". " + ErrnoText(errno));
    size_ = size;
    lseek(fd_, 0, SEEK_END);
}

int64_t TPartFile::GetSize()
{
    return size_;
}

// ---- Package folder ----

TPackageFolder::TPackageFolder(std::string tempFolder)
    : tempFolder_(tempFolder.empty() ? GetTempFolder() : WithSlash(std::move(tempFolder)))
{
}

TPackageFolder::~TPackageFolder() = default;

void TPackageFolder::Create()
{
    std::error_code ec;
    if (!std::filesystem::is_directory(tempFolder_, ec)) {
        std::filesystem::create_directories(tempFolder_, ec);
        if (!ec) std::filesystem::permissions(tempFolder_, std::filesystem::perms::owner_all, ec);
    }
    const int fd = CreatePartFile(tempFolder_);
    if (fd < 0) throw ENorvexError(DirectoryNotCreatedMessage(tempFolder_));
    close(fd);
    created_ = true;
}

TPartFile& TPackageFolder::CreatePart(const std::string& name)
{
    const int fd = CreatePartFile(tempFolder_);
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + tempFolder_ + name + "\". " + ErrnoText(errno));
    auto part = std::make_unique<TPartFile>(fd, name);
    TPartFile& ref = *part;
    parts_[name] = std::move(part);
    return ref;
}

TPartFile* TPackageFolder::FindPart(std::string_view name) const
{
    auto it = parts_.find(name);
    return it == parts_.end() ? nullptr : it->second.get();
}

void TPackageFolder::RemovePart(std::string_view name)
{
    auto it = parts_.find(name);
    if (it != parts_.end()) parts_.erase(it);
}

// ---- Zip writer ----

namespace {

constexpr size_t kCopyBlock = 1 << 16;
std::atomic<int> g_deflateLevel{9};

// minizip's file functions over a descriptor we already hold.
voidpf ZCALLBACK OpenOverFd(voidpf opaque, const void*, int)
{
    const int fd = dup(*static_cast<int*>(opaque));
    if (fd < 0) return nullptr;
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "w+b");
    if (!f) close(fd);
    return f;
}

}  // namespace

void SetPackageDeflateLevelForBenchmarks(int level)
{
    g_deflateLevel.store(std::clamp(level, 1, 9));
}

TMiniZip::TMiniZip() : buffer_(new char[kCopyBlock]) {}

TMiniZip::~TMiniZip()
{
    if (zip_) zipClose(static_cast<zipFile>(zip_), nullptr);
}

void TMiniZip::SetFileName(const std::string& path)
{
    if (path == fileName_) return;
    if (zip_) Close();
    fileName_ = path;
}

int TMiniZip::Fail(int code, std::string reason)
{
    lastError_ = std::move(reason);
    return code < 0 ? code : -1;
}

int TMiniZip::AddFile(const TPartFile& source, const std::string& name)
{
    if (name.empty()) return Fail(-1, "an entry without a name");
    if (!zip_) {
        // A path of the form "/proc/self/fd/N" writes through that descriptor.
        int fd = -1;
        if (fileName_.rfind("/proc/self/fd/", 0) == 0) fd = std::atoi(fileName_.c_str() + 14);
        if (fd >= 0) {
            zlib_filefunc64_def io;
            fill_fopen64_filefunc(&io);
            io.zopen64_file = OpenOverFd;
            io.opaque = &fd;
            zip_ = zipOpen2_64(fileName_.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
        } else {
            zip_ = zipOpen64(fileName_.c_str(), APPEND_STATUS_CREATE);
        }
        if (!zip_) return Fail(-1, "the zip file cannot be created: " + ErrnoText(errno));
    }
    zip_fileinfo info{};
    struct stat st{};
    time_t when = time(nullptr);
    if (fstat(source.Handle(), &st) == 0) when = st.st_mtime;
    struct tm t{};
    localtime_r(&when, &t);
    info.tmz_date.tm_sec = t.tm_sec;
    info.tmz_date.tm_min = t.tm_min;
    info.tmz_date.tm_hour = t.tm_hour;
    info.tmz_date.tm_mday = t.tm_mday;
    info.tmz_date.tm_mon = t.tm_mon;
    info.tmz_date.tm_year = t.tm_year + 1900;
    zipFile zf = static_cast<zipFile>(zip_);
    const int zip64 = source.Size() >= 0xFFFFFFFFLL ? 1 : 0;
    int rc = zipOpenNewFileInZip3_64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, g_deflateLevel.load(), 0,
                                     -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, zip64);
    if (rc != ZIP_OK) return Fail(rc, "the entry " + name + " cannot be started");
    if (OnProgress) OnProgress(*this, ptZipStart, name, source.Size());
    int64_t offset = 0;
    while (offset < source.Size()) {
        const int64_t want = std::min<int64_t>(kCopyBlock, source.Size() - offset);
        const int64_t n = source.ReadAt(offset, buffer_.get(), want);
        if (n <= 0) {
            const std::string why = n < 0 ? ErrnoText(errno) : std::string("the part ended early");
            zipCloseFileInZip(zf);
            return Fail(-1, "the part " + name + " cannot be read: " + why);
        }
        if (OnProgress) OnProgress(*this, ptZipping, name, n);
        rc = zipWriteInFileInZip(zf, buffer_.get(), static_cast<unsigned>(n));
        if (rc != ZIP_OK) return Fail(rc, "the entry " + name + " cannot be written: " + ErrnoText(errno));
        offset += n;
    }
    rc = zipCloseFileInZip(zf);
    if (rc != ZIP_OK) return Fail(rc, "the entry " + name + " cannot be completed: " + ErrnoText(errno));
    return 0;
}

int TMiniZip::Close()
{
    if (!zip_) return 0;
    const int rc = zipClose(static_cast<zipFile>(zip_), nullptr);
    zip_ = nullptr;
    if (rc != ZIP_OK) return Fail(rc, "the zip file cannot be completed: " + ErrnoText(errno));
    return 0;
}

// ---- Packing ----

void TBaseArchiveClass::Compress()
{
    namespace fs = std::filesystem;
    const auto start = std::chrono::steady_clock::now();
    struct TFreeParts {
        TPackageFolder& f;
        ~TFreeParts() { f.Clear(); }
    } freeParts{*folder_};

    std::string zipPath = archiveName_;
    TUnnamedFile pending;
    struct TDropPending {
        TUnnamedFile& f;
        ~TDropPending() { DiscardUnnamedFile(f); }
    } dropPending{pending};
    if (!inPlace_) {
        std::error_code ec;
        const fs::path target = fs::absolute(archiveName_, ec);
        const fs::path folder = target.parent_path();
        if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec)) throw ENorvexError(DirectoryNotCreatedMessage(folder.string()));
        pending = CreateUnnamedFile(target.string());
        zipPath = pending.Path;
    }
    auto failed = [&](const std::string& reason) {
        return ENorvexError(FormatLocalizedString("sNvZipFailed", "Cannot write the package \"%s\": %s",
                                                  {archiveName_, reason}));
    };
    TMiniZip zip;
    zip.SetFileName(zipPath);
    for (const auto& [name, part] : folder_->Parts()) {
        part->Flush();
        if (zip.AddFile(*part, name) != 0) throw failed(zip.LastError());
    }
    if (!zip.IsOpen()) {
        // No parts: an empty zip file (no entries) rather than an empty file.
        zipFile zf = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
        if (!zf || zipClose(zf, nullptr) != ZIP_OK) throw failed("the zip file cannot be created");
    } else if (zip.Close() != 0) {
        throw failed(zip.LastError());
    }
    if (!inPlace_) {
        if (fsync(pending.Fd) != 0) throw failed(ErrnoText(errno));
        LinkUnnamedFile(pending, fs::absolute(archiveName_).string());
    }
    compressSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
