#pragma once
// The package folder of an Office document and its packing into a zip file.
//
// The parts of a package are written while an export runs, compressed as
// they come, and packed at its end. Their compressed bytes live in files that
// have no name on disk from the start (unnamed temporary files in the
// temporary folder, mode 0600), so nothing of them outlives the process,
// however it ends. TPackageFolder is the folder the
// format writers see: parts by their names in the package ("word/_rels/
// document.xml.rels"), listed sorted by name, dot files included, so every
// package of the same content has the same entry order.
//
// Packing writes the zip as an unnamed file in the target's folder too and
// gives it the target's name only when every step succeeded: a failed or
// interrupted packing leaves no file and no changed target. Through the
// writer framework the target is the framework's work file, which it names
// itself when the export is complete.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "office/Deflate.h"
#include "platform/sys/Stream.h"

// A part of the package, compressed as it is written: its bytes are cut
// into pieces that the process's deflate pool compresses (Deflate.h) while
// the export goes on, and the compressed pieces go to the part's file in
// order. The packing copies them into the zip as they are. At most a few
// pieces of a part are in flight, so memory does not grow with the part.
// Write failures throw EWriteError naming the part.
class TPartFile final : public TStream {
public:
    TPartFile(int fd, std::string name);
    // Pieces still in flight are dropped.
    ~TPartFile() override;
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    const std::string& Name() const { return name_; }
    // Parts are written only: Read throws EReadError, and the position is
    // always the end.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t GetSize() override;
    // The bytes written.
    int64_t Size() const { return size_; }
    // Writes out the pieces compressed so far, waiting for none.
    void Flush();
    // Replaces bytes written at `offset` (a slot reserved earlier), which
    // must not yet be handed to compression: the part's first megabyte is
    // held until more follows or the part is finished.
    void OverwriteAt(int64_t offset, std::string_view text);
    // Moves the bytes of `other` behind this part's; `other` is left empty.
    void Append(TPartFile& other);

    // Compresses the rest as the end of the stream and waits for every
    // piece. Nothing may be written after it.
    void Finish();
    // After Finish: the CRC-32 of the bytes, and the compressed bytes in
    // order, handed to `take` block by block (false from it stops); EReadError
    // when the part's file cannot be read.
    uint32_t Crc() const { return crc_; }
    void ReadCompressed(const std::function<bool(const char*, size_t)>& take) const;
    int Handle() const;

private:
    struct TStore;
    struct TPiece;
    void Cut(bool wait);
    void Drain(bool wait);
    void SettleMethod();
    size_t PieceSize() const;
    void Store(TPiece& piece, const TDeflatePiece& data);

    std::string name_;
    TDeflatePool& pool_;
    std::shared_ptr<TStore> store_;
    std::deque<TPiece> pieces_;
    size_t firstPending_ = 0;  // pieces before it are in a file
    int pending_ = 0;
    int64_t pendingBytes_ = 0;  // raw bytes of the pieces in flight
    int64_t cuts_ = 0;
    // Trials in flight: the count of cuts after each, and its job.
    std::deque<std::pair<int64_t, std::shared_ptr<TDeflateJob>>> trials_;
    TDeflateMethod method_ = TDeflateMethod::Choose;
    std::string buffer_;
    std::string spare_;
    std::string history_;
    int64_t size_ = 0;
    int64_t handedOver_ = 0;
    bool finished_ = false;
    uint32_t crc_ = 0;
};

class TPackageFolder {
public:
    // `tempFolder` empty: GetTempFolder() ($TMPDIR, else /tmp).
    explicit TPackageFolder(std::string tempFolder = {});
    ~TPackageFolder();
    TPackageFolder(const TPackageFolder&) = delete;
    TPackageFolder& operator=(const TPackageFolder&) = delete;

    // Checks that parts can be made in the temporary folder (creating the
    // folder when missing); ENorvexError "Directory "%s" not found and cannot
    // be created" when not.
    void Create();
    bool Exists() const { return created_; }
    const std::string& TempFolder() const { return tempFolder_; }

    // A new empty part (a part of that name is replaced). EFCreateError when
    // the file cannot be made.
    TPartFile& CreatePart(const std::string& name);
    TPartFile* FindPart(std::string_view name) const;
    // Frees a part that is not to be packed (a work file of its writer).
    void RemovePart(std::string_view name);
    // Parts sorted by name.
    const std::map<std::string, std::unique_ptr<TPartFile>, std::less<>>& Parts() const { return parts_; }
    // Frees every part (their storage goes with them).
    void Clear() { parts_.clear(); }

private:
    std::string tempFolder_;
    bool created_ = false;
    std::map<std::string, std::unique_ptr<TPartFile>, std::less<>> parts_;
};

enum PrgsType { ptZip, ptUnzip, ptZipStart, ptZipping };

// Adds finished parts to a zip file as deflated entries.
class TMiniZip {
public:
    TMiniZip();
    ~TMiniZip();
    TMiniZip(const TMiniZip&) = delete;
    TMiniZip& operator=(const TMiniZip&) = delete;

    // The zip file to write; an open one is closed first when it changes.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& path);
    std::function<void(TMiniZip&, PrgsType, const std::string& name, int64_t size)> OnProgress;

    // Adds one finished part under `name`, opening the zip file (replacing
    // it) with the first part. 0 on success; a negative zip library code or -1 on failure,
    // with the reason in LastError(). A failed entry leaves the zip unusable.
    int AddFile(const TPartFile& source, const std::string& name);
    // Writes the central directory and closes the file; 0 on success.
    int Close();
    bool IsOpen() const { return zip_ != nullptr; }
    const std::string& LastError() const { return lastError_; }

private:
    int Fail(int code, std::string reason);

    std::string fileName_;
    void* zip_ = nullptr;
    std::string lastError_;
};

// Packs a package folder into its target file.
class TBaseArchiveClass {
public:
    explicit TBaseArchiveClass(TPackageFolder& folder) : folder_(&folder) {}
    virtual ~TBaseArchiveClass() = default;

    TPackageFolder& Folder() { return *folder_; }
    void SetFolder(TPackageFolder& folder) { folder_ = &folder; }
    const std::string& ArchiveName() const { return archiveName_; }
    void SetArchiveName(const std::string& path) { archiveName_ = path; }
    // ArchiveName is a work file that its maker names when complete (the
    // writer framework's): the zip is written into it as it is, with no
    // folder check and no naming.
    bool InPlace() const { return inPlace_; }
    void SetInPlace(bool value) { inPlace_ = value; }

    // Creates the target's folder when missing (ENorvexError "Directory "%s"
    // not found and cannot be created"), zips every part in name order and
    // puts the package in place under ArchiveName. Any failure of a step
    // throws ENorvexError and leaves no package; the parts are freed in
    // every case.
    void Compress();

    // Time spent in the last Compress, in seconds (for the benchmarks).
    double CompressSeconds() const { return compressSeconds_; }

private:
    TPackageFolder* folder_;
    std::string archiveName_;
    bool inPlace_ = false;
    double compressSeconds_ = 0;
};
