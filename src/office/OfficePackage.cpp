#include "office/OfficePackage.h"

#include "office/Norvex4.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

#include <minizip/zip.h>

#include <algorithm>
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

namespace {

// A piece is handed to compression at this size; pieces compressed by zlib
// are larger, since each ends a deflate block, which costs zlib more: at a
// megabyte a long document's table is about 0.3% larger than zlib's level 9
// makes it in one stream, at three it is still smaller.
constexpr size_t kPieceSize = size_t(1) << 20;
constexpr size_t kZlibPieceSize = size_t(3) << 20;
// The raw bytes of a part's pieces in flight are held to this, so memory
// stays small whatever the number of cores: four of zlib's pieces, about as
// many threads as keep up with a long document's writer; libdeflate's are
// held by their number only (a few per thread).
constexpr int64_t kInFlightBytes = int64_t(12) << 20;
// Every so many pieces the methods are tried again; the choice holds from
// so many pieces later.
constexpr int64_t kTrialEvery = 32;
constexpr int64_t kTrialLag = 8;

std::string WindowTail(std::string_view bytes)
{
    return std::string(bytes.substr(bytes.size() > kDeflateWindow ? bytes.size() - kDeflateWindow : 0));
}

}  // namespace

// A part's file: the compressed pieces, one after another.
struct TPartFile::TStore {
    explicit TStore(int fd) : Fd(fd) {}
    ~TStore() { close(Fd); }
    int Fd;
    int64_t End = 0;
};

// In flight (Job set) or in a file.
struct TPartFile::TPiece {
    std::shared_ptr<TDeflateJob> Job;
    std::shared_ptr<TStore> Store;
    int64_t Offset = 0;
    int64_t Length = 0;
    int64_t RawSize = 0;
    uint32_t Crc = 0;
};

TPartFile::TPartFile(int fd, std::string name)
    : name_(std::move(name)), pool_(TDeflatePool::Shared()), store_(std::make_shared<TStore>(fd))
{
    buffer_.reserve(1 << 16);
}

TPartFile::~TPartFile()
{
    for (TPiece& piece : pieces_)
        if (piece.Job) piece.Job->Cancelled.store(true);
}

int TPartFile::Handle() const
{
    return store_->Fd;
}

int64_t TPartFile::Read(void*, int64_t)
{
    throw EReadError("The part \"" + name_ + "\" cannot be read.");
}

int64_t TPartFile::Write(const void* data, int64_t count)
{
    if (count <= 0) return 0;
    if (finished_) throw EWriteError("The part \"" + name_ + "\" is finished.");
    buffer_.append(static_cast<const char*>(data), static_cast<size_t>(count));
    size_ += count;
    SettleMethod();
    if (buffer_.size() >= PieceSize()) Cut(false);
    return count;
}

// The first piece is small (the part's head stays open to OverwriteAt no
// longer than that). Then, until a trial has chosen, pieces take zlib's
// size, so that the choice weighs zlib on a piece of its own size.
size_t TPartFile::PieceSize() const
{
    if (cuts_ == 0 || method_ == TDeflateMethod::Fast || method_ == TDeflateMethod::Dense) return kPieceSize;
    return kZlibPieceSize;
}

// The method (and with it the size) of the pieces is what the trial
// kTrialLag pieces back chose, and the first trial's as soon as it is
// known; a trial not yet done is waited for. So the pieces, and the file,
// are the same on every run, however the pool's threads are timed.
void TPartFile::SettleMethod()
{
    while (!trials_.empty() && (method_ == TDeflateMethod::Choose || trials_.front().first + kTrialLag <= cuts_)) {
        const std::shared_ptr<TDeflateJob> trial = std::move(trials_.front().second);
        trials_.pop_front();
        pool_.Wait(*trial);
        if (trial->Result.Method != TDeflateMethod::Choose) method_ = trial->Result.Method;
    }
}

int64_t TPartFile::Seek(int64_t, TSeekOrigin)
{
    return size_;
}

void TPartFile::SetSize(int64_t size)
{
    if (size != size_) throw EWriteError("The part \"" + name_ + "\" cannot be resized.");
}

int64_t TPartFile::GetSize()
{
    return size_;
}

void TPartFile::Cut(bool wait)
{
    if (buffer_.empty()) return;
    auto job = std::make_shared<TDeflateJob>();
    job->History = history_;
    const bool trial = cuts_ % kTrialEvery == 0 || method_ == TDeflateMethod::Choose;
    job->Method = trial ? TDeflateMethod::Choose : method_;
    // The first piece's trial chooses for it alone (see PieceSize).
    if (trial && cuts_ > 0) trials_.emplace_back(cuts_ + 1, job);
    ++cuts_;
    history_ = WindowTail(buffer_.size() >= kDeflateWindow ? buffer_ : history_ + buffer_);
    handedOver_ = size_;
    job->Raw.swap(buffer_);
    buffer_.swap(spare_);
    buffer_.clear();
    // Room for a whole piece and the write that takes it past its size.
    buffer_.reserve(PieceSize() + (size_t(1) << 17));
    pendingBytes_ += static_cast<int64_t>(job->Raw.size());
    pool_.Submit(job);
    pieces_.emplace_back();
    pieces_.back().Job = std::move(job);
    ++pending_;
    Drain(wait || pending_ > pool_.Threads() + 2 || pendingBytes_ > kInFlightBytes);
}

void TPartFile::Store(TPiece& piece, const TDeflatePiece& data)
{
    size_t done = 0;
    while (done < data.Data.size()) {
        const ssize_t n = pwrite(store_->Fd, data.Data.data() + done, data.Data.size() - done,
                                 store_->End + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EWriteError("Unable to write the part \"" + name_ + "\". " + ErrnoText(errno));
        }
        done += static_cast<size_t>(n);
    }
    piece.Store = store_;
    piece.Offset = store_->End;
    piece.Length = static_cast<int64_t>(data.Data.size());
    piece.RawSize = data.RawSize;
    piece.Crc = data.Crc;
    store_->End += piece.Length;
}

// Writes out the finished pieces in order; with `wait`, the oldest in flight
// too.
void TPartFile::Drain(bool wait)
{
    while (firstPending_ < pieces_.size()) {
        TPiece& piece = pieces_[firstPending_];
        if (piece.Job) {
            if (!piece.Job->Done.load()) {
                if (!wait) return;
                wait = false;
            }
            pool_.Wait(*piece.Job);
            Store(piece, piece.Job->Result);
            pendingBytes_ -= static_cast<int64_t>(piece.Job->Raw.size());
            if (piece.Job->Raw.capacity() >= kPieceSize) spare_.swap(piece.Job->Raw);
            piece.Job.reset();
            --pending_;
        }
        ++firstPending_;
    }
}

void TPartFile::Flush()
{
    Drain(false);
}

void TPartFile::OverwriteAt(int64_t offset, std::string_view text)
{
    if (offset < handedOver_ || offset + static_cast<int64_t>(text.size()) > size_)
        throw EWriteError("Unable to write the part \"" + name_ + "\": the place is no longer held.");
    buffer_.replace(static_cast<size_t>(offset - handedOver_), text.size(), text);
}

void TPartFile::Append(TPartFile& other)
{
    if (&other == this) return;
    if (other.pieces_.empty()) {
        // Still all in memory: compressed with this part's bytes.
        Write(other.buffer_.data(), static_cast<int64_t>(other.buffer_.size()));
    } else {
        Cut(false);
        other.Cut(false);
        if (firstPending_ == pieces_.size()) firstPending_ = pieces_.size() + other.firstPending_;
        for (TPiece& piece : other.pieces_) pieces_.push_back(std::move(piece));
        pending_ += other.pending_;
        pendingBytes_ += other.pendingBytes_;
        // The window that primes the next piece: the bytes just before it.
        history_ = other.size_ > static_cast<int64_t>(other.history_.size()) ? other.history_
                                                                              : WindowTail(history_ + other.history_);
        size_ += other.size_;
        handedOver_ = size_;
        Drain(false);
    }
    other.pieces_.clear();
    other.firstPending_ = 0;
    other.pending_ = 0;
    other.trials_.clear();
    other.pendingBytes_ = 0;
    other.buffer_.clear();
    other.history_.clear();
    other.size_ = 0;
    other.handedOver_ = 0;
}

void TPartFile::Finish()
{
    if (finished_) return;
    SettleMethod();
    const TDeflateMethod method = cuts_ % kTrialEvery == 0 ? TDeflateMethod::Choose : method_;
    const TDeflatePiece last = DeflatePiece(history_, buffer_, true, method);
    Drain(true);
    while (firstPending_ < pieces_.size()) Drain(true);
    pieces_.emplace_back();
    Store(pieces_.back(), last);
    firstPending_ = pieces_.size();
    handedOver_ = size_;
    buffer_ = std::string();
    spare_ = std::string();
    crc_ = 0;
    for (const TPiece& piece : pieces_) crc_ = CombineCrc(crc_, piece.Crc, piece.RawSize);
    finished_ = true;
}

void TPartFile::ReadCompressed(const std::function<bool(const char*, size_t)>& take) const
{
    std::string block(1 << 16, '\0');
    for (const TPiece& piece : pieces_) {
        int64_t offset = 0;
        while (offset < piece.Length) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block.size()), piece.Length - offset));
            const ssize_t n = pread(piece.Store->Fd, block.data(), want, piece.Offset + offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                throw EReadError("Unable to read the part \"" + name_ + "\". " +
                                 (n < 0 ? ErrnoText(errno) : std::string("It ended early.")));
            if (!take(block.data(), static_cast<size_t>(n))) return;
            offset += n;
        }
    }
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

TMiniZip::TMiniZip() = default;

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
    // The part is compressed already: the entry takes its bytes as they are.
    int rc = zipOpenNewFileInZip3_64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1,
                                     -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, zip64);
    if (rc != ZIP_OK) return Fail(rc, "the entry " + name + " cannot be started");
    if (OnProgress) OnProgress(*this, ptZipStart, name, source.Size());
    try {
        source.ReadCompressed([&](const char* data, size_t size) {
            if (OnProgress) OnProgress(*this, ptZipping, name, static_cast<int64_t>(size));
            rc = zipWriteInFileInZip(zf, data, static_cast<unsigned>(size));
            return rc == ZIP_OK;
        });
    } catch (const EReadError& e) {
        zipCloseFileInZipRaw64(zf, 0, 0);
        return Fail(-1, "the part " + name + " cannot be read: " + e.Message());
    }
    if (rc != ZIP_OK) return Fail(rc, "the entry " + name + " cannot be written: " + ErrnoText(errno));
    rc = zipCloseFileInZipRaw64(zf, static_cast<ZPOS64_T>(source.Size()), source.Crc());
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
                                                  {FileNameForMessages(archiveName_), reason}));
    };
    TMiniZip zip;
    zip.SetFileName(zipPath);
    for (const auto& [name, part] : folder_->Parts()) {
        part->Finish();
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
