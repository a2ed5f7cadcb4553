/*
 * Keeps a tree of named storages and streams inside one block of bytes, held on disk or in memory
 * behind a Backing. A new container takes writes at once: small streams wait in their Entry's
 * buffer, larger ones go straight to sectors, and only Commit adds the mini stream, directory,
 * allocation tables and header that make the bytes readable. Opening runs Load, which checks the
 * header, reads the tables and then the directory; an opened container is read-only. CompoundFile
 * owns the entries and the Storage and Stream handles, which refer to their Entry and pass data
 * calls back to the file.
 */
#include "platform/cfb/CompoundFile.h"

#include "platform/sys/File.h"
#include "platform/sys/Files.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cfb {

namespace {

// Table values that are markers, not sector numbers. They all lie above kMaxRegSect, so one
// comparison with it tells a real sector from a marker.
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
// The same bits as kFreeSect but used in the directory, where it means no sibling or no child.
constexpr uint32_t kNoStream = 0xFFFFFFFF;

// Streams below this size live in 64-byte mini sectors, streams of this size or more in regular
// sectors. WriteAt and LoadDirectory must draw the line at the same place, since the file stores
// no flag for it.
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniShift = 6;
constexpr uint32_t kMiniSize = 1u << kMiniShift;
constexpr uint32_t kEntrySize = 128;
// FAT sector numbers that fit in the header: 76 + 109 * 4 = 512, so they fill it to its last byte.
// Further ones go to DIFAT sectors.
constexpr uint32_t kHeaderDifat = 109;
// The directory's name field has 64 bytes, 32 UTF-16 units, and one is taken by the closing zero.
constexpr size_t kMaxNameUnits = 31;
// Version 3 keeps stream sizes in 32 bits; stay below 2 GB so that every
// reader agrees on the size.
constexpr uint64_t kMaxStreamSize = 0x7FFFFFFF;

constexpr uint8_t kTypeStorage = 1;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

const char* CodeText(ErrorCode code) {
    switch (code) {
    case ErrorCode::Io: return "I/O error";
    case ErrorCode::NotCompoundFile: return "not a compound file";
    case ErrorCode::BadHeader: return "invalid compound file header";
    case ErrorCode::Truncated: return "compound file is truncated";
    case ErrorCode::BadSector: return "sector number out of range";
    case ErrorCode::ChainCycle: return "cycle in a sector chain or directory";
    case ErrorCode::ChainTooShort: return "sector chain too short";
    case ErrorCode::BadDirectory: return "invalid directory entry";
    case ErrorCode::NameTooLong: return "element name longer than 31 characters";
    case ErrorCode::InvalidName: return "invalid element name";
    case ErrorCode::DuplicateName: return "element name already exists";
    case ErrorCode::ReadOnly: return "compound file is read-only";
    case ErrorCode::SeekOutOfRange: return "stream position out of range";
    case ErrorCode::TooLarge: return "stream too large";
    }
    return "compound file error";
}

// The integers are put together byte by byte, low byte first, so neither the machine's byte order
// nor the alignment of `p` matters.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Rounds up: 4096 bytes take 8 sectors of 512, 4097 take 9, and 0 take none.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

// The message is the code's text, followed by ": " and the detail only when there is one, so
// callers without a detail pass {}.
Error::Error(ErrorCode code, const std::string& detail)
    : Exception(detail.empty() ? std::string(CodeText(code))
                               : std::string(CodeText(code)) + ": " + detail),
      code_(code) {}

// Where the container's bytes live: a file descriptor or a memory block.
class Backing {
public:
    virtual ~Backing() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `count` bytes (the caller keeps within Size()).
    virtual void ReadAt(uint64_t offset, void* buffer, size_t count) = 0;
    // Extends the container when the range ends past Size().
    virtual void WriteAt(uint64_t offset, const void* buffer, size_t count) = 0;
    virtual void Resize(uint64_t size) = 0;
    // The bytes themselves when they are in memory, null for a file; Image relies on the
    // difference.
    virtual const std::string* Memory() const { return nullptr; }
};

namespace {

// Keeps the container in an open file. The size is asked for once and then tracked by WriteAt and
// Resize, so Size() costs no system call; every change of length must therefore go through this
// class.
class FileBacking : public Backing {
    // Runs a file call, restating its failure as a compound-file I/O error.
    template <class F>
    decltype(auto) Call(const char* what, F call) const {
        return WithFileErrors(call, [&](const EFileError& e) {
            throw Error(ErrorCode::Io, std::string(what) + " " + FileNameForMessages(file_.FileName()) + ": " +
                                              std::strerror(e.Code()));
        });
    }

public:
    explicit FileBacking(TFile file) : file_(std::move(file)) {
        size_ = Call("stat", [&] { return file_.Size(); });
    }

    uint64_t Size() const override { return size_; }

    void ReadAt(uint64_t offset, void* buffer, size_t count) override {
        size_t n = Call("read", [&] { return file_.ReadAt(offset, buffer, count); });
        // A short read means the file ends before the requested range, which is reported as
        // truncation and not as an I/O error.
        if (n < count) throw Error(ErrorCode::Truncated, FileNameForMessages(file_.FileName()));
    }

    void WriteAt(uint64_t offset, const void* buffer, size_t count) override {
        Call("write", [&] { file_.WriteAt(offset, buffer, count); });
        // A write inside the file must not lower the size; only Resize can shrink it.
        size_ = std::max(size_, offset + count);
    }

    void Resize(uint64_t size) override {
        Call("truncate", [&] { file_.Truncate(size); });
        size_ = size;
    }

private:
    TFile file_;
    uint64_t size_ = 0;
};

class MemoryBacking : public Backing {
public:
    explicit MemoryBacking(std::string bytes = {}) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    void ReadAt(uint64_t offset, void* buffer, size_t count) override {
        // The offset is compared first so that the subtraction cannot wrap below zero; adding
        // offset and count instead could overflow.
        if (offset > bytes_.size() || bytes_.size() - offset < count)
            throw Error(ErrorCode::Truncated, {});
        std::memcpy(buffer, bytes_.data() + offset, count);
    }
    void WriteAt(uint64_t offset, const void* buffer, size_t count) override {
        if (bytes_.size() < offset + count) {
            // Grow geometrically: a stream written in small pieces must not
            // copy the block once per piece.
            if (bytes_.capacity() < offset + count)
                bytes_.reserve(std::max<uint64_t>(offset + count, bytes_.capacity() * 2));
            // The resize also fills any gap between the old end and `offset` with zeros, as
            // happens when sectors are written out of order.
            bytes_.resize(offset + count);
        }
        std::memcpy(bytes_.data() + offset, buffer, count);
    }
    void Resize(uint64_t size) override { bytes_.resize(size); }
    const std::string* Memory() const override { return &bytes_; }

private:
    std::string bytes_;
};

// A container being written is never read or written by another open, and
// one being read is never written: a writer locks it exclusively, a reader
// shares its lock with other readers only. A shared lock is also the one
// NFS grants a file open for reading (it emulates flock with byte-range
// locks, and an exclusive one needs the file open for writing).
TFile OpenLocked(const std::string& path, TFileAccess access, TFileDisposition disposition) {
    TFile file = WithFileErrors([&] { return TFile(path, access, {.Disposition = disposition}); },
                                [&](const EFileError& e) {
                                    throw Error(ErrorCode::Io, "open " + path + ": " + std::strerror(e.Code()));
                                });
    // The lock is only tried: when it is not granted, the open fails with an Io error.
    const TFileLock kind = access == TFileAccess::Read ? TFileLock::Shared : TFileLock::Exclusive;
    if (!file.TryLock(kind)) throw Error(ErrorCode::Io, "lock " + path + ": " + std::strerror(errno));
    return file;
}

}  // namespace

// One directory element with its data. CompoundFile holds entries through unique_ptr, so their
// addresses stay fixed while the list grows; children lists and the Storage and Stream handles
// depend on that. A stream's data is in exactly one form: in `buffer` while `buffered` is set,
// otherwise in the sectors of `chain`.
struct Entry {
    std::string name;
    std::u16string name16;
    uint8_t type = 0;
    uint64_t size = 0;
    // Written files: a stream below the mini-stream cutoff stays in `buffer`
    // until Commit packs it into the mini stream.
    bool buffered = false;
    std::string buffer;
    // Sector chain: regular sectors, or mini sectors when `mini` is set.
    std::vector<uint32_t> chain;
    bool mini = false;
    Storage* storage = nullptr;
    Stream* stream = nullptr;
    uint32_t index = 0;  // position in the directory when written
};

// ---------------------------------------------------------------- Stream

const std::string& Stream::Name() const { return entry_.name; }
uint64_t Stream::Size() const { return entry_.size; }

// Origin 0 counts from the start, 1 from the current position, 2 from the end. The end itself is
// allowed but nothing past it, so a write can never leave a hole: with 10 bytes, Seek(-3, 2) gives
// 7 and Seek(1, 2) throws. A refused seek leaves the position as it was.
uint64_t Stream::Seek(int64_t offset, int origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(position_) : int64_t(entry_.size);
    int64_t target = base + offset;
    if (origin < 0 || origin > 2 || target < 0 || uint64_t(target) > entry_.size)
        throw Error(ErrorCode::SeekOutOfRange, entry_.name);
    position_ = uint64_t(target);
    return position_;
}

size_t Stream::Read(void* buffer, size_t count) {
    // The count comes back shortened at the end of the stream, and is 0 once the position has
    // reached it.
    size_t n = file_.ReadAt(entry_, position_, buffer, count);
    position_ += n;
    return n;
}

size_t Stream::Write(const void* buffer, size_t count) {
    // WriteAt takes the whole count or throws, so the position moves only after a complete write.
    file_.WriteAt(entry_, position_, buffer, count);
    position_ += count;
    return count;
}

// Reads from the start whatever the current position is, and leaves that position alone.
std::string Stream::ReadAll() {
    std::string out(entry_.size, '\0');
    size_t n = file_.ReadAt(entry_, 0, out.data(), out.size());
    out.resize(n);
    return out;
}

// ---------------------------------------------------------------- Storage

const std::string& Storage::Name() const { return entry_.name; }
size_t Storage::Count() const { return children_.size(); }

ElementType Storage::TypeAt(size_t index) const {
    // Only the stream type is tested; the other entries that get into a children list are
    // storages.
    return children_.at(index)->type == kTypeStream ? ElementType::Stream : ElementType::Storage;
}

const std::string& Storage::NameAt(size_t index) const { return children_.at(index)->name; }

Stream& Storage::StreamAt(size_t index) {
    Entry* e = children_.at(index);
    if (!e->stream) throw Error(ErrorCode::BadDirectory, e->name + " is not a stream");
    return *e->stream;
}

Storage& Storage::StorageAt(size_t index) {
    Entry* e = children_.at(index);
    if (!e->storage) throw Error(ErrorCode::BadDirectory, e->name + " is not a storage");
    return *e->storage;
}

Stream* Storage::FindStream(std::string_view name) {
    // Names are compared byte for byte here, case included. CheckNewName is stricter: with "Data"
    // present it refuses "DATA" as a duplicate, while looking up "DATA" gives null.
    for (Entry* e : children_)
        if (e->stream && e->name == name) return e->stream;
    return nullptr;
}

Storage* Storage::FindStorage(std::string_view name) {
    for (Entry* e : children_)
        if (e->storage && e->name == name) return e->storage;
    return nullptr;
}

namespace {

// Folds a to z and the Latin-1 range 0xE0 to 0xFE by taking off 32. 0xF7 is left out because it is
// the division sign, and 32 below it stands the multiplication sign. Other units compare as they
// are.
char16_t UpperUnit(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    return c;
}

// The directory orders siblings by length, then by upper-cased code units.
int CompareNames(const std::u16string& a, const std::u16string& b) {
    // Length decides before any letter does, so "Z" sorts before "AA". The result 0 means equal
    // but for case, which is what makes a name a duplicate.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = UpperUnit(a[i]), y = UpperUnit(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace

// Gives the UTF-16 form in `utf16` when the name may be added to this storage, and throws
// otherwise. UTF-8 is verified before the conversion, and the length is checked after it, because
// the limit counts UTF-16 units: a character outside the basic plane takes two.
void Storage::CheckNewName(const std::string& name, std::u16string& utf16) const {
    if (!file_.writable_) throw Error(ErrorCode::ReadOnly, name);
    if (name.empty() || !IsValidUtf8(name) || name.find_first_of("/\\:!") != std::string::npos)
        throw Error(ErrorCode::InvalidName, name);
    utf16 = Utf8ToUtf16(name);
    if (utf16.size() > kMaxNameUnits) throw Error(ErrorCode::NameTooLong, name);
    for (Entry* e : children_)
        if (CompareNames(e->name16, utf16) == 0) throw Error(ErrorCode::DuplicateName, name);
}

Stream& Storage::CreateStream(const std::string& name) {
    std::u16string utf16;
    // The check comes before NewEntry: Commit writes every entry in the list to the directory, so
    // a refused name must not leave one behind.
    CheckNewName(name, utf16);
    Entry& e = file_.NewEntry();
    e.name = name;
    e.name16 = std::move(utf16);
    e.type = kTypeStream;
    // Each new stream starts in memory; WriteAt moves it to sectors when it reaches the cutoff.
    e.buffered = true;
    children_.push_back(&e);
    return file_.AdoptStream(e);
}

Storage& Storage::CreateStorage(const std::string& name) {
    std::u16string utf16;
    CheckNewName(name, utf16);
    Entry& e = file_.NewEntry();
    e.name = name;
    e.name16 = std::move(utf16);
    e.type = kTypeStorage;
    children_.push_back(&e);
    return file_.AdoptStorage(e);
}

// ---------------------------------------------------------------- CompoundFile

CompoundFile::CompoundFile(std::unique_ptr<Backing> backing, bool writable)
    : backing_(std::move(backing)), writable_(writable) {}

// A file that was not committed is left as it is: a failure to complete it
// must reach the caller, which a destructor cannot do.
CompoundFile::~CompoundFile() = default;

// The file is opened without emptying it and cut to zero length only once the exclusive lock is
// held. Truncating as part of the open would destroy a container that another process is still
// reading.
std::unique_ptr<CompoundFile> CompoundFile::CreateOnDisk(const std::string& path) {
    auto backing = std::make_unique<FileBacking>(
        OpenLocked(path, TFileAccess::ReadWrite, TFileDisposition::OpenAlways));
    backing->Resize(0);
    std::unique_ptr<CompoundFile> file(new CompoundFile(std::move(backing), true));
    file->InitNew();
    return file;
}

std::unique_ptr<CompoundFile> CompoundFile::CreateInMemory() {
    std::unique_ptr<CompoundFile> file(new CompoundFile(std::make_unique<MemoryBacking>(), true));
    file->InitNew();
    return file;
}

// Opened for reading under a shared lock, and not writable: CheckNewName and WriteAt throw
// ReadOnly, and Commit returns without doing anything.
std::unique_ptr<CompoundFile> CompoundFile::OpenOnDisk(const std::string& path) {
    std::unique_ptr<CompoundFile> file(new CompoundFile(
        std::make_unique<FileBacking>(OpenLocked(path, TFileAccess::Read, TFileDisposition::OpenExisting)), false));
    file->Load();
    return file;
}

std::unique_ptr<CompoundFile> CompoundFile::OpenInMemory(std::string bytes) {
    std::unique_ptr<CompoundFile> file(
        new CompoundFile(std::make_unique<MemoryBacking>(std::move(bytes)), false));
    file->Load();
    return file;
}

Storage& CompoundFile::Root() { return *root_; }

// Refers to the live bytes of an in-memory container, so later writes change what the reference
// shows, and a container being built is complete in it only after Commit. A container on disk
// gives an empty string.
const std::string& CompoundFile::Image() const {
    static const std::string empty;
    const std::string* memory = backing_->Memory();
    return memory ? *memory : empty;
}

Entry& CompoundFile::NewEntry() {
    entries_.push_back(std::make_unique<Entry>());
    return *entries_.back();
}

Storage& CompoundFile::AdoptStorage(Entry& entry) {
    storages_.push_back(std::unique_ptr<Storage>(new Storage(*this, entry)));
    entry.storage = storages_.back().get();
    return *entry.storage;
}

Stream& CompoundFile::AdoptStream(Entry& entry) {
    streams_.push_back(std::unique_ptr<Stream>(new Stream(*this, entry)));
    entry.stream = streams_.back().get();
    return *entry.stream;
}

// The root must be the first entry, because Commit numbers entries in list order and LoadDirectory
// accepts only a root at index 0.
void CompoundFile::InitNew() {
    Entry& root = NewEntry();
    root.name = "Root Entry";
    root.name16 = Utf8ToUtf16(root.name);
    root.type = kTypeRoot;
    root_ = &AdoptStorage(root);
}

// ---------------------------------------------------------------- stream data

size_t CompoundFile::ReadAt(Entry& entry, uint64_t pos, void* buffer, size_t count) {
    // At or past the end nothing is read; a read that crosses the end is shortened to what the
    // stream has.
    if (pos >= entry.size || count == 0) return 0;
    count = size_t(std::min<uint64_t>(count, entry.size - pos));
    auto* out = static_cast<uint8_t*>(buffer);
    if (entry.buffered)
        std::memcpy(out, entry.buffer.data() + pos, count);
    else if (entry.mini)
        ReadSectors(entry.chain, kMiniShift, pos, out, count, true);
    else
        ReadSectors(entry.chain, sectorShift_, pos, out, count, false);
    return count;
}

// Copies `count` bytes from position `pos` of a chain, one physically contiguous run per turn.
// With 512-byte sectors, chain {5, 6, 9}, pos 100 and count 1000, the first run covers sectors 5
// and 6 and gives 1024 - 100 = 924 bytes; the second takes the other 76 from sector 9.
void CompoundFile::ReadSectors(const std::vector<uint32_t>& chain, uint32_t unitShift,
                               uint64_t pos, uint8_t* out, size_t count, bool mini) {
    const uint64_t unit = uint64_t(1) << unitShift;
    const uint64_t fileSize = backing_->Size();
    while (count > 0) {
        size_t index = size_t(pos >> unitShift);
        uint64_t within = pos & (unit - 1);
        uint64_t physical;
        size_t run;
        if (mini) {
            // A mini sector is a place within the mini stream, which itself lies in regular
            // sectors, so the position is translated twice. Byte 5 of mini sector 10 is byte 645
            // of the mini stream; with 512-byte sectors that is byte 133 of its second sector. A
            // run stops at the end of the mini sector, as the next one may lie anywhere.
            uint64_t miniPos = (uint64_t(chain[index]) << kMiniShift) + within;
            uint32_t sector = miniStreamChain_[size_t(miniPos >> sectorShift_)];
            physical = SectorOffset(sector) + (miniPos & ((uint64_t(1) << sectorShift_) - 1));
            run = size_t(std::min<uint64_t>(count, unit - within));
        } else {
            // Neighbouring sectors are read in one piece.
            size_t last = index;
            while (last + 1 < chain.size() && chain[last + 1] == chain[last] + 1 &&
                   ((uint64_t(last + 1 - index) << unitShift) - within) < count)
                ++last;
            physical = SectorOffset(chain[index]) + within;
            run = size_t(std::min<uint64_t>(count, (uint64_t(last - index + 1) << unitShift) - within));
        }
        // The last sector of a file may be cut short; what is missing reads as zero.
        size_t present = physical >= fileSize ? 0 : size_t(std::min<uint64_t>(run, fileSize - physical));
        if (present > 0) backing_->ReadAt(physical, out, present);
        if (present < run) std::memset(out + present, 0, run - present);
        out += run;
        pos += run;
        count -= run;
    }
}

// Writes at `pos`, growing the stream when needed. A stream stays in its buffer as long as it ends
// below the cutoff: 95 bytes added to 4000 give 4095 and remain in memory, 96 give 4096 and move
// it to sectors for good.
void CompoundFile::WriteAt(Entry& entry, uint64_t pos, const void* buffer, size_t count) {
    if (!writable_) throw Error(ErrorCode::ReadOnly, entry.name);
    if (count == 0) return;
    uint64_t end = pos + count;
    if (end > kMaxStreamSize) throw Error(ErrorCode::TooLarge, entry.name);
    const auto* data = static_cast<const uint8_t*>(buffer);
    if (entry.buffered) {
        if (end < kMiniCutoff) {
            if (entry.buffer.size() < end) entry.buffer.resize(end);
            std::memcpy(entry.buffer.data() + pos, data, count);
            entry.size = std::max(entry.size, end);
            return;
        }
        // The buffered bytes must be in sectors before the new ones are written, since the new
        // range may cover only part of the stream.
        SpillToSectors(entry);
    }
    // The chain gets all its sectors before the write, so that WriteSectors can join neighbouring
    // ones. Sectors are handed out in order across all streams, so streams written in turns end up
    // interleaved.
    uint64_t needed = CeilDiv(end, uint64_t(1) << sectorShift_);
    while (entry.chain.size() < needed) entry.chain.push_back(NewDataSector(entry));
    WriteSectors(entry.chain, pos, data, count);
    entry.size = std::max(entry.size, end);
}

// Takes the next sector behind the data. dataSectors_ counts stream data only and is not moved by
// Commit, so a write after a Commit reuses the sectors of its tables, and the container needs
// another Commit to be readable again.
uint32_t CompoundFile::NewDataSector(const Entry& entry) {
    if (dataSectors_ >= kMaxRegSect) throw Error(ErrorCode::TooLarge, entry.name);
    uint32_t sector = dataSectors_++;
    // After a Commit the tables sit where new data sectors go; clear what a
    // short last write would otherwise leave behind.
    uint64_t offset = SectorOffset(sector);
    // A sector beyond the present end needs no clearing: ReadSectors takes missing bytes as zero,
    // and Commit sets the final length.
    if (offset < backing_->Size()) {
        std::string zeros(size_t(1) << sectorShift_, '\0');
        backing_->WriteAt(offset, zeros.data(), zeros.size());
    }
    return sector;
}

// Moves a stream from its buffer to regular sectors. The entry is first reset to an empty
// unbuffered stream and then refilled; an empty buffer, as when the first write already reaches
// the cutoff, leaves it with no sectors.
void CompoundFile::SpillToSectors(Entry& entry) {
    std::string data = std::move(entry.buffer);
    entry.buffer = {};
    entry.buffered = false;
    entry.chain.clear();
    entry.size = 0;
    if (!data.empty()) {
        uint64_t needed = CeilDiv(data.size(), uint64_t(1) << sectorShift_);
        while (entry.chain.size() < needed) entry.chain.push_back(NewDataSector(entry));
        WriteSectors(entry.chain, 0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
        entry.size = data.size();
    }
}

// The writing twin of ReadSectors, with the same joining of neighbouring sectors. It has no mini
// case because mini sectors are written only by Commit, as one block.
void CompoundFile::WriteSectors(const std::vector<uint32_t>& chain, uint64_t pos,
                                const uint8_t* data, size_t count) {
    const uint64_t unit = uint64_t(1) << sectorShift_;
    while (count > 0) {
        size_t index = size_t(pos >> sectorShift_);
        uint64_t within = pos & (unit - 1);
        size_t last = index;
        while (last + 1 < chain.size() && chain[last + 1] == chain[last] + 1 &&
               ((uint64_t(last + 1 - index) << sectorShift_) - within) < count)
            ++last;
        size_t run = size_t(std::min<uint64_t>(count, (uint64_t(last - index + 1) << sectorShift_) - within));
        backing_->WriteAt(SectorOffset(chain[index]) + within, data, run);
        data += run;
        pos += run;
        count -= run;
    }
}

// ---------------------------------------------------------------- commit

namespace {

// The tree links and colour of one directory entry, by entry index; the defaults are those of a
// black leaf with no children.
struct DirRecord {
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint8_t color = 1;  // black
};

// Builds a balanced search tree over `sorted` (middle element as root) and
// returns its root. Nodes on the deepest level are red, all others black:
// every path then counts the same number of black nodes.
uint32_t BuildTree(const std::vector<Entry*>& sorted, size_t lo, size_t hi, int depth,
                   int deepest, std::vector<DirRecord>& records) {
    // An empty range gives kNoStream, which ends a branch and also stands as the child of an empty
    // storage. Four sorted names A to D give root C with B and D below it, and A, alone on the
    // deepest level, under B in red.
    if (lo >= hi) return kNoStream;
    size_t mid = lo + (hi - lo) / 2;
    DirRecord& r = records[sorted[mid]->index];
    r.color = (depth == deepest && depth > 0) ? 0 : 1;
    uint32_t left = BuildTree(sorted, lo, mid, depth + 1, deepest, records);
    uint32_t right = BuildTree(sorted, mid + 1, hi, depth + 1, deepest, records);
    records[sorted[mid]->index].left = left;
    records[sorted[mid]->index].right = right;
    return sorted[mid]->index;
}

// The level of the deepest node in BuildTree's tree, with the root on level 0: 1 name gives 0, 3
// give 1, 4 give 2, and no names give -1. Halving follows the larger half that BuildTree puts on
// the left.
int TreeDepth(size_t n) {
    int depth = -1;
    while (n > 0) {
        n /= 2;
        ++depth;
    }
    return depth;
}

}  // namespace

// Completes the container. Behind the stream data come, in this order, the mini stream, the mini
// FAT, the directory, the FAT and the DIFAT sectors. Sizes are settled first, then the tables are
// built in memory, and writing starts only after the size check, so a container that is too large
// is refused with its bytes untouched.
void CompoundFile::Commit() {
    if (!writable_) return;
    const uint32_t sectorSize = 1u << sectorShift_;
    const uint32_t perSector = sectorSize / 4;

    // An entry's index is its position in the directory; the tree links, the records and miniStart
    // all use it, so it is set before them.
    for (uint32_t i = 0; i < entries_.size(); ++i) entries_[i]->index = i;

    // Mini stream: the buffered streams, each on whole 64-byte sectors.
    std::string miniStream;
    std::vector<uint32_t> miniFat;
    std::vector<uint32_t> miniStart(entries_.size(), kEndOfChain);
    for (auto& e : entries_) {
        if (e->type != kTypeStream || !e->buffered || e->size == 0) continue;
        // Example: streams of 100 and 64 bytes take mini sectors 0 and 1, then 2. The mini FAT
        // becomes 1, end, end, and the mini stream is padded to 128 and then 192 bytes, so each
        // stream starts where its first sector number says.
        uint32_t first = uint32_t(miniFat.size());
        uint32_t count = uint32_t(CeilDiv(e->size, kMiniSize));
        for (uint32_t i = 0; i < count; ++i)
            miniFat.push_back(i + 1 < count ? first + i + 1 : kEndOfChain);
        miniStart[e->index] = first;
        miniStream.append(e->buffer);
        miniStream.resize(size_t(first + count) * kMiniSize, '\0');
    }

    const uint32_t miniStreamSectors = uint32_t(CeilDiv(miniStream.size(), sectorSize));
    const uint32_t miniFatSectors = uint32_t(CeilDiv(miniFat.size(), perSector));
    const uint32_t dirSectors = uint32_t(CeilDiv(entries_.size(), sectorSize / kEntrySize));
    const uint64_t base = uint64_t(dataSectors_) + miniStreamSectors + miniFatSectors + dirSectors;

    uint64_t fatSectors = 0, difatSectors = 0, total = 0;
    // The FAT must also list its own sectors and the DIFAT's, so its size depends on itself; the
    // loop raises it until it covers the total. With 128 entries per sector and a base of 128, one
    // FAT sector makes 129 in total, which needs two; two make 130, which still fits. A DIFAT
    // sector holds one number fewer than it has slots, the last being its link.
    for (;;) {
        difatSectors = fatSectors > kHeaderDifat ? CeilDiv(fatSectors - kHeaderDifat, perSector - 1) : 0;
        total = base + fatSectors + difatSectors;
        uint64_t need = CeilDiv(total, perSector);
        if (need <= fatSectors) break;
        fatSectors = need;
    }
    if (total >= kMaxRegSect) throw Error(ErrorCode::TooLarge, "compound file");

    const uint32_t miniStreamFirst = dataSectors_;
    const uint32_t miniFatFirst = miniStreamFirst + miniStreamSectors;
    const uint32_t dirFirst = miniFatFirst + miniFatSectors;
    const uint32_t fatFirst = dirFirst + dirSectors;
    const uint32_t difatFirst = fatFirst + uint32_t(fatSectors);

    // The loop above made the table at least as long as the total sector count, so every index
    // below is in range; entries past the last sector stay free.
    std::vector<uint32_t> fat(size_t(fatSectors) * perSector, kFreeSect);
    for (auto& e : entries_) {
        if (e->type != kTypeStream || e->buffered) continue;
        for (size_t i = 0; i < e->chain.size(); ++i)
            fat[e->chain[i]] = i + 1 < e->chain.size() ? e->chain[i + 1] : kEndOfChain;
    }
    // Chains sectors that lie side by side: each points to the next and the last gets the end
    // mark. A count of 0 writes nothing.
    auto linkRun = [&fat](uint32_t first, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) fat[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
    };
    linkRun(miniStreamFirst, miniStreamSectors);
    linkRun(miniFatFirst, miniFatSectors);
    linkRun(dirFirst, dirSectors);
    // The tables' own sectors are not chained in the FAT, only marked as taken; they are found
    // through the header and the DIFAT.
    for (uint32_t i = 0; i < fatSectors; ++i) fat[fatFirst + i] = kFatSect;
    for (uint32_t i = 0; i < difatSectors; ++i) fat[difatFirst + i] = kDifSect;

    // Directory tree: one balanced red-black tree of siblings per storage.
    std::vector<DirRecord> records(entries_.size());
    for (auto& storage : storages_) {
        // A copy is sorted, so the children keep the order in which they were created and the
        // indexes callers use stay valid after a Commit.
        std::vector<Entry*> sorted = storage->children_;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Entry* a, const Entry* b) { return CompareNames(a->name16, b->name16) < 0; });
        records[storage->entry_.index].child =
            BuildTree(sorted, 0, sorted.size(), 0, TreeDepth(sorted.size()), records);
    }

    std::string block(size_t(dirSectors) * sectorSize, '\0');
    // The directory fills whole sectors: 5 entries at 4 per 512-byte sector give 8 slots. The 3
    // spare ones keep type 0, which LoadDirectory skips, but still need kNoStream in their links,
    // since 0 would name the root.
    for (size_t i = 0; i < block.size() / kEntrySize; ++i) {
        auto* p = reinterpret_cast<uint8_t*>(block.data()) + i * kEntrySize;
        Put32(p + 68, kNoStream);
        Put32(p + 72, kNoStream);
        Put32(p + 76, kNoStream);
        if (i >= entries_.size()) continue;
        const Entry& e = *entries_[i];
        for (size_t k = 0; k < e.name16.size(); ++k) Put16(p + 2 * k, uint16_t(e.name16[k]));
        // The length is in bytes and includes the closing zero: "Root Entry" has 10 units and is
        // stored as 22.
        Put16(p + 64, uint16_t((e.name16.size() + 1) * 2));
        p[66] = e.type;
        p[67] = e.type == kTypeRoot ? 1 : records[i].color;
        Put32(p + 68, records[i].left);
        Put32(p + 72, records[i].right);
        Put32(p + 76, records[i].child);
        uint32_t start = 0;
        uint64_t size = 0;
        // The root has no data of its own; its start and size describe the mini stream, which is
        // how a reader finds it.
        if (e.type == kTypeRoot) {
            start = miniStream.empty() ? kEndOfChain : miniStreamFirst;
            size = miniStream.size();
        } else if (e.type == kTypeStream) {
            size = e.size;
            // An empty stream has neither mini sectors nor a chain, so it is settled before
            // chain.front() is reached. For a buffered stream the start counts in mini sectors,
            // otherwise in regular ones.
            start = e.size == 0 ? kEndOfChain : e.buffered ? miniStart[i] : e.chain.front();
        }
        Put32(p + 116, start);
        Put32(p + 120, uint32_t(size));
    }

    // Padded only now, because the root entry above records the length without this padding: 192
    // bytes are recorded where a 512-byte sector is written.
    miniStream.resize(size_t(miniStreamSectors) * sectorSize, '\0');
    if (!miniStream.empty()) backing_->WriteAt(SectorOffset(miniStreamFirst), miniStream.data(), miniStream.size());

    // Writes a table as little-endian numbers, filling up its last sector with kFreeSect. With no
    // sectors it writes nothing.
    auto writeTable = [this, sectorSize](uint32_t first, uint32_t sectors, std::vector<uint32_t> table) {
        table.resize(size_t(sectors) * sectorSize / 4, kFreeSect);
        std::string bytes(table.size() * 4, '\0');
        for (size_t i = 0; i < table.size(); ++i) Put32(reinterpret_cast<uint8_t*>(bytes.data()) + 4 * i, table[i]);
        if (!bytes.empty()) backing_->WriteAt(SectorOffset(first), bytes.data(), bytes.size());
    };
    writeTable(miniFatFirst, miniFatSectors, std::move(miniFat));
    backing_->WriteAt(SectorOffset(dirFirst), block.data(), block.size());
    writeTable(fatFirst, uint32_t(fatSectors), std::move(fat));

    // DIFAT sectors: the FAT sector numbers past the header's 109, with the
    // next DIFAT sector in each sector's last slot.
    std::vector<uint32_t> difat(size_t(difatSectors) * perSector, kFreeSect);
    for (uint64_t i = kHeaderDifat; i < fatSectors; ++i) {
        uint64_t k = i - kHeaderDifat;
        // Skips each sector's last slot, which holds the link. With 128 slots, FAT sector 109 goes
        // to slot 0 and FAT sector 236 to slot 128, the first of the second DIFAT sector; slot 127
        // points to that sector.
        difat[size_t(k / (perSector - 1) * perSector + k % (perSector - 1))] = fatFirst + uint32_t(i);
    }
    for (uint64_t d = 0; d < difatSectors; ++d)
        difat[size_t(d * perSector + perSector - 1)] = d + 1 < difatSectors ? difatFirst + uint32_t(d) + 1 : kEndOfChain;
    writeTable(difatFirst, uint32_t(difatSectors), std::move(difat));

    // The header is written after all it points to. If an earlier write throws during a first
    // Commit on disk, the file has no signature and Load rejects it.
    uint8_t header[512] = {};
    std::memcpy(header, kSignature, 8);
    Put16(header + 24, 0x003E);
    Put16(header + 26, 0x0003);
    Put16(header + 28, 0xFFFE);
    Put16(header + 30, uint16_t(sectorShift_));
    Put16(header + 32, uint16_t(kMiniShift));
    Put32(header + 44, uint32_t(fatSectors));
    Put32(header + 48, dirFirst);
    Put32(header + 56, kMiniCutoff);
    // Tables that do not exist get the end mark as their first sector, not the number of whatever
    // follows.
    Put32(header + 60, miniFatSectors ? miniFatFirst : kEndOfChain);
    Put32(header + 64, miniFatSectors);
    Put32(header + 68, difatSectors ? difatFirst : kEndOfChain);
    Put32(header + 72, uint32_t(difatSectors));
    for (uint32_t i = 0; i < kHeaderDifat; ++i)
        Put32(header + 76 + 4 * i, i < fatSectors ? fatFirst + i : kFreeSect);
    backing_->WriteAt(0, header, sizeof header);
    // Cuts off what a longer earlier Commit left behind the last sector, or extends the container
    // to a whole number of sectors.
    backing_->Resize(SectorOffset(uint32_t(total)));
}

// ---------------------------------------------------------------- reading

std::vector<uint32_t> CompoundFile::WalkChain(uint32_t start, const std::vector<uint32_t>& table,
                                              uint64_t maxSectors, uint64_t needed, const char* what) {
    const uint64_t limit = std::min<uint64_t>(table.size(), maxSectors);
    // Tested before the reserve below, so a huge size in a damaged directory gives an error and
    // not a huge allocation.
    if (needed != UINT64_MAX && needed > limit) throw Error(ErrorCode::ChainTooShort, what);
    // A sector counts as visited when its stamp equals the current walk's number, so the stamps
    // need no clearing between walks. New stamps are 0 and the number is never 0 in use; when it
    // wraps round, the stamps are cleared and counting starts again at 1.
    if (walkStamp_.size() < limit) walkStamp_.resize(size_t(limit), 0);
    if (++walkGeneration_ == 0) {
        std::fill(walkStamp_.begin(), walkStamp_.end(), 0);
        walkGeneration_ = 1;
    }
    std::vector<uint32_t> chain;
    if (needed != UINT64_MAX) chain.reserve(size_t(needed));
    uint32_t sector = start;
    while (needed == UINT64_MAX ? sector != kEndOfChain : chain.size() < needed) {
        if (sector >= limit) {
            // The end mark lands here when a counted walk runs out of sectors early, and so do the
            // other markers.
            if (sector >= kMaxRegSect) throw Error(ErrorCode::ChainTooShort, what);
            // Listed in the table but past the end of the file: cut short.
            if (sector < table.size()) throw Error(ErrorCode::Truncated, what);
            throw Error(ErrorCode::BadSector, what);
        }
        if (walkStamp_[sector] == walkGeneration_) throw Error(ErrorCode::ChainCycle, what);
        walkStamp_[sector] = walkGeneration_;
        chain.push_back(sector);
        sector = table[sector];
    }
    return chain;
}

// Tells two faults apart: a marker where a sector number belongs is a bad sector, while a number
// past the end of the file means the file was cut short.
void CompoundFile::CheckSector(uint32_t sector, const char* what) const {
    if (sector >= kMaxRegSect) throw Error(ErrorCode::BadSector, what);
    if (sector >= fileSectors_) throw Error(ErrorCode::Truncated, what);
}

void CompoundFile::Load() {
    const uint64_t fileSize = backing_->Size();
    uint8_t header[512] = {};
    size_t have = size_t(std::min<uint64_t>(fileSize, sizeof header));
    backing_->ReadAt(0, header, have);
    // The signature is tested before the length, so a short file of another kind is reported as
    // not a compound file, and only one that begins correctly as truncated.
    if (have < 8 || std::memcmp(header, kSignature, 8) != 0)
        throw Error(ErrorCode::NotCompoundFile, {});
    if (have < sizeof header) throw Error(ErrorCode::Truncated, "header");

    uint16_t major = Get16(header + 26);
    sectorShift_ = Get16(header + 30);
    // Only two pairs pass, version 3 with 512-byte sectors and version 4 with 4096-byte ones. All
    // later shifts and table sizes use sectorShift_, so nothing may be read through it before this
    // check.
    if (Get16(header + 28) != 0xFFFE || !((major == 3 && sectorShift_ == 9) || (major == 4 && sectorShift_ == 12)))
        throw Error(ErrorCode::BadHeader, "version or sector size");
    // The reading code uses the constants and not the header's values, so a file with others is
    // refused.
    if (Get16(header + 32) != kMiniShift || Get32(header + 56) != kMiniCutoff)
        throw Error(ErrorCode::BadHeader, "mini sector size");
    const uint64_t sectorSize = uint64_t(1) << sectorShift_;
    if (fileSize < sectorSize) throw Error(ErrorCode::Truncated, "header");
    // The header takes up one whole sector, and a partial sector at the end counts: 1512 bytes
    // with 512-byte sectors give 2. ReadSectors fills the missing part with zeros.
    fileSectors_ = CeilDiv(fileSize - sectorSize, sectorSize);

    // The order matters: the directory is found by walking the FAT, and its small streams through
    // the mini FAT.
    LoadAllocation();
    LoadDirectory();
}

void CompoundFile::LoadAllocation() {
    uint8_t header[512];
    backing_->ReadAt(0, header, sizeof header);
    const uint32_t sectorSize = 1u << sectorShift_;
    const uint32_t perSector = sectorSize / 4;

    // FAT sector numbers: 109 in the header, the rest in the DIFAT chain.
    const uint32_t fatSectors = Get32(header + 44);
    // A FAT cannot have more sectors than the file. This also keeps the allocations below in
    // proportion to the file's size, whatever the header claims.
    if (fatSectors > fileSectors_) throw Error(ErrorCode::BadHeader, "FAT sector count");
    std::vector<uint32_t> fatList;
    fatList.reserve(fatSectors);
    for (uint32_t i = 0; i < kHeaderDifat && fatList.size() < fatSectors; ++i)
        fatList.push_back(Get32(header + 76 + 4 * i));

    uint32_t difat = Get32(header + 68);
    uint32_t difatCount = Get32(header + 72);
    std::vector<bool> seen(size_t(fileSectors_), false);
    std::vector<uint8_t> sector(sectorSize);
    while (fatList.size() < fatSectors) {
        // Both the header's count and the end of the chain stop the walk; reaching either with FAT
        // sectors still to be found is an error. WalkChain cannot serve here, as it needs the FAT
        // that this list leads to.
        if (difatCount-- == 0 || difat == kEndOfChain || difat == kFreeSect)
            throw Error(ErrorCode::ChainTooShort, "DIFAT");
        CheckSector(difat, "DIFAT");
        if (seen[difat]) throw Error(ErrorCode::ChainCycle, "DIFAT");
        seen[difat] = true;
        ReadSectors({difat}, sectorShift_, 0, sector.data(), sectorSize, false);
        for (uint32_t i = 0; i + 1 < perSector && fatList.size() < fatSectors; ++i)
            fatList.push_back(Get32(sector.data() + 4 * i));
        difat = Get32(sector.data() + 4 * (perSector - 1));
    }

    // The table is rounded up to whole sectors and can be longer than the file has sectors, which
    // is why WalkChain is also given fileSectors_.
    fat_.assign(size_t(fatSectors) * perSector, kFreeSect);
    for (size_t k = 0; k < fatList.size(); ++k) {
        CheckSector(fatList[k], "FAT");
        ReadSectors({fatList[k]}, sectorShift_, 0, sector.data(), sectorSize, false);
        for (uint32_t i = 0; i < perSector; ++i) fat_[k * perSector + i] = Get32(sector.data() + 4 * i);
    }

    // Mini FAT.
    uint32_t miniFatStart = Get32(header + 60);
    miniFat_.clear();
    // The header's count only tells whether there is a mini FAT; its length comes from the chain.
    if (Get32(header + 64) != 0 && miniFatStart != kEndOfChain) {
        std::vector<uint32_t> chain = WalkChain(miniFatStart, fat_, fileSectors_, UINT64_MAX, "mini FAT");
        miniFat_.resize(chain.size() * perSector);
        for (size_t k = 0; k < chain.size(); ++k) {
            ReadSectors({chain[k]}, sectorShift_, 0, sector.data(), sectorSize, false);
            for (uint32_t i = 0; i < perSector; ++i) miniFat_[k * perSector + i] = Get32(sector.data() + 4 * i);
        }
    }
}

// Rebuilds entries, storages and streams in two passes: first every directory slot is decoded,
// then the sibling trees are walked from the root, which attaches the children and resolves the
// stream chains.
void CompoundFile::LoadDirectory() {
    uint8_t header[512];
    backing_->ReadAt(0, header, sizeof header);
    const uint32_t sectorSize = 1u << sectorShift_;
    std::vector<uint32_t> chain = WalkChain(Get32(header + 48), fat_, fileSectors_, UINT64_MAX, "directory");
    if (chain.empty()) throw Error(ErrorCode::BadDirectory, "no directory");
    std::string dir(chain.size() * sectorSize, '\0');
    ReadSectors(chain, sectorShift_, 0, reinterpret_cast<uint8_t*>(dir.data()), dir.size(), false);
    const size_t count = dir.size() / kEntrySize;

    struct Raw {
        uint32_t left, right, child;
    };
    std::vector<Raw> raw(count);
    entries_.clear();
    entries_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(dir.data()) + i * kEntrySize;
        // Unused slots get an entry too, so that an index in `entries_` is the number the tree
        // links use.
        Entry& e = NewEntry();
        e.type = p[66];
        raw[i] = {Get32(p + 68), Get32(p + 72), Get32(p + 76)};
        if (e.type != kTypeStorage && e.type != kTypeStream && e.type != kTypeRoot) continue;
        uint16_t nameBytes = Get16(p + 64);
        if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0)
            throw Error(ErrorCode::BadDirectory, "name length");
        // The stored length includes the closing zero, so 22 bytes give 10 units; a zero unit
        // before that ends the name early.
        for (size_t k = 0; k + 1 < nameBytes / 2u; ++k) {
            char16_t c = char16_t(Get16(p + 2 * k));
            if (c == 0) break;
            e.name16.push_back(c);
        }
        e.name = Utf16ToUtf8(e.name16);
        e.size = Get32(p + 120);
        // With 512-byte sectors only the low half of the size counts, and the upper half is
        // ignored.
        if (sectorShift_ != 9) e.size |= uint64_t(Get32(p + 124)) << 32;
        e.chain.push_back(Get32(p + 116));  // start sector, replaced below for streams
    }
    if (count == 0 || entries_[0]->type != kTypeRoot) throw Error(ErrorCode::BadDirectory, "no root entry");

    Entry& rootEntry = *entries_[0];
    miniStreamSize_ = rootEntry.size;
    miniStreamChain_.clear();
    if (miniStreamSize_ > 0)
        miniStreamChain_ = WalkChain(rootEntry.chain.front(), fat_, fileSectors_,
                                     CeilDiv(miniStreamSize_, sectorSize), "mini stream");
    // The mini sectors the mini stream has room for. As the limit for mini chains, it keeps
    // ReadSectors from indexing past miniStreamChain_.
    const uint64_t miniSectors = miniStreamChain_.size() * (sectorSize / kMiniSize);

    // Walk every storage's sibling tree without recursion; each entry may
    // appear once in the whole tree.
    std::vector<bool> used(count, false);
    // The root counts as used from the start, so a link back to it is reported as a cycle.
    used[0] = true;
    root_ = &AdoptStorage(rootEntry);
    // The two lists run in step: a storage still to be filled and the top of its children's tree.
    // Whatever is pushed to one must be pushed to the other.
    std::vector<Storage*> pending{root_};
    std::vector<uint32_t> pendingChild{raw[0].child};
    while (!pending.empty()) {
        Storage* storage = pending.back();
        uint32_t top = pendingChild.back();
        pending.pop_back();
        pendingChild.pop_back();
        // In-order walk: children come out in directory order.
        std::vector<uint32_t> stack;
        uint32_t node = top;
        while (node != kNoStream || !stack.empty()) {
            while (node != kNoStream) {
                // Every link is checked before it is followed, and marking nodes as used ends the
                // walk on damaged trees that loop or share a branch.
                if (node >= count) throw Error(ErrorCode::BadDirectory, "sibling out of range");
                if (used[node]) throw Error(ErrorCode::ChainCycle, "directory tree");
                used[node] = true;
                stack.push_back(node);
                node = raw[node].left;
            }
            uint32_t current = stack.back();
            stack.pop_back();
            Entry& e = *entries_[current];
            // A nested storage is attached now but filled on a later turn of the outer loop, so
            // nesting depth does not disturb the walk in progress.
            if (e.type == kTypeStorage) {
                storage->children_.push_back(&e);
                pending.push_back(&AdoptStorage(e));
                pendingChild.push_back(raw[current].child);
            } else if (e.type == kTypeStream) {
                uint32_t start = e.chain.front();
                e.chain.clear();
                // An empty stream keeps an empty chain, whatever start sector it was stored with.
                if (e.size > 0) {
                    // The size alone decides which table the start sector belongs to, just as
                    // WriteAt and Commit placed the stream.
                    if (e.size < kMiniCutoff) {
                        e.mini = true;
                        e.chain = WalkChain(start, miniFat_, miniSectors, CeilDiv(e.size, kMiniSize), e.name.c_str());
                    } else {
                        e.chain = WalkChain(start, fat_, fileSectors_, CeilDiv(e.size, sectorSize), e.name.c_str());
                    }
                }
                storage->children_.push_back(&e);
                AdoptStream(e);
            } else {
                throw Error(ErrorCode::BadDirectory, "unused entry in the tree");
            }
            node = raw[current].right;
        }
    }
}

}  // namespace cfb
