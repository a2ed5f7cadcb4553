/*
 * Stores and fetches the memo texts of a table in a companion file made of fixed-size blocks,
 * where a table record keeps just a block number and 0 stands for no memo. The base class handles
 * texts that run to an end mark, and two derived classes handle formats with a length in front of
 * each text. A write measures the old memo, asks AllocateBlocks for a place, builds the whole
 * block image in memory and writes it at once; a read finds the length first and then the text.
 * Write sets oldBlock_ and oldBlocks_ before AllocateBlocks uses them. The header's first word,
 * which drives allocation, may be held in memory until Flush, Close or destruction.
 */
#include "dbf/dbe_memo.h"

#include "dbf/dbe_encrxm.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace dbf {

namespace {

// Largest memo text the 32-bit length fields of the formats can describe.
constexpr int64_t kMaxMemoSize = 0x7FFFFF00;
constexpr int kMemoLockTries = 100;

uint32_t Get32(const uint8_t* p, bool bigEndian) {
    if (bigEndian) return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Put32(uint8_t* p, uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = static_cast<uint8_t>(v >> (8 * i));
        p[bigEndian ? 3 - i : i] = byte;
    }
}

// Rounds up: 513 bytes in 512-byte blocks give 2. Zero bytes give 0, which is why the BlocksFor
// methods raise the result to 1.
uint32_t CeilDiv(int64_t a, int64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

bool IsFoxVersion(uint8_t version) { return version == 0x30 || version == 0xF5; }

}  // namespace

std::string DVobjMemo::MemoExtension(uint8_t versionByte) { return IsFoxVersion(versionByte) ? ".fpt" : ".dbt"; }

// The letter case of the memo extension follows the table's: "a.dbf" gives a lower-case one, while
// a single capital, as in "a.Dbf", or an extension without letters gives upper case. A dot counts
// only after the last path delimiter, so a dotted folder name is not cut.
std::string DVobjMemo::MemoFileName(const std::string& tableFileName, const std::string& memoExtension) {
    size_t slash = tableFileName.rfind(kPathDelimiter);
    size_t dot = tableFileName.rfind('.');
    bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string stem = hasExt ? tableFileName.substr(0, dot) : tableFileName;
    std::string tableExt = hasExt ? tableFileName.substr(dot) : std::string();
    bool lower = false;
    for (char c : tableExt) {
        if (std::islower(static_cast<unsigned char>(c))) lower = true;
        if (std::isupper(static_cast<unsigned char>(c))) {
            lower = false;
            break;
        }
    }
    return stem + (lower ? LowerCase(memoExtension) : UpperCase(memoExtension));
}

// Needed where file names are case-sensitive. The likely spellings are tried first, and then the
// folder is scanned for a mixed-case extension such as ".Dbt". When nothing matches, the preferred
// name is returned, so a result does not prove that the file exists.
std::string DVobjMemo::FindMemoFile(const std::string& tableFileName, const std::string& memoExtension) {
    namespace fs = std::filesystem;
    std::string preferred = MemoFileName(tableFileName, memoExtension);
    // Cutting by length works because changing the case of the extension keeps its size.
    std::string stem = preferred.substr(0, preferred.size() - memoExtension.size());
    const std::string upper = UpperCase(memoExtension);
    const std::string lower = LowerCase(memoExtension);
    std::error_code ec;
    for (const std::string& candidate : {preferred, stem + lower, stem + upper}) {
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    fs::path stemPath(stem);
    fs::path folder = stemPath.has_parent_path() ? stemPath.parent_path() : fs::path(".");
    std::string stemName = stemPath.filename().string();
    // The error-code forms make an unreadable folder end the scan rather than throw. The stem must
    // match exactly; just the extension is compared without regard to case.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() != stemName.size() + lower.size() || name.compare(0, stemName.size(), stemName) != 0) continue;
        if (LowerCase(name.substr(stemName.size())) == lower && it->is_regular_file(ec))
            return (folder / name).string();
    }
    return preferred;
}

std::unique_ptr<DVobjMemo> DVobjMemo::OpenFor(uint8_t versionByte, bool shared, bool readWrite, const std::string& key,
                                              const std::string& tableFileName, const std::string& memoFileName) {
    if (IsFoxVersion(versionByte)) {
        return std::make_unique<DVobjFXMemo20>(versionByte, shared, readWrite, key, tableFileName, memoFileName);
    }
    if (versionByte == 0x8B) {
        return std::make_unique<DVobjMemo4>(versionByte, shared, readWrite, key, tableFileName, memoFileName);
    }
    return std::make_unique<DVobjMemo>(versionByte, shared, readWrite, key, tableFileName, memoFileName);
}

// An empty memo file name means the file is searched for beside the table. One key serves both
// directions until SetKeys separates them.
DVobjMemo::DVobjMemo(uint8_t versionByte, bool shared, bool readWrite, const std::string& key,
                     const std::string& tableFileName, const std::string& memoFileName)
    : DVO_DiskFile(memoFileName.empty() ? FindMemoFile(tableFileName, MemoExtension(versionByte)) : memoFileName,
                   readWrite, shared),
      versionByte_(versionByte),
      readKey_(key),
      writeKey_(key) {
    // The derived constructors read the file header in their bodies, so the file has to be open by
    // the end of this one.
    Open();
}

void DVobjMemo::BadMemo() { RaiseError("Memo record is bad in %s", FileName().c_str()); }

// With two keys, old memos can be read under one while new text is written under the other. The
// choice also affects the base layout, since TextStart depends on whether the key in question is
// empty.
void DVobjMemo::SetKeys(const std::string& readKey, const std::string& writeKey) {
    readKey_ = readKey;
    writeKey_ = writeKey;
}

// Programs keep each other out only when they lock the same bytes, so the protocol must agree with
// that of the other programs using the file.
void DVobjMemo::SetLockProtocol(TdvLockProtocol protocol) {
    switch (protocol) {
    case TdvLockProtocol::DB4Lock:
        lockOffset_ = 4026531838LL;
        lockLength_ = 2;
        break;
    case TdvLockProtocol::ClipLock:
        lockOffset_ = 1000000000LL;
        lockLength_ = 1;
        break;
    default:
        lockOffset_ = 1073741824LL;
        lockLength_ = 1;
        break;
    }
}

// Returns with the region locked, and the caller must then unlock it. It sleeps after each failed
// try, so an interval of 10 ms means about one second of waiting before the error.
void DVobjMemo::LockMemo() {
    for (int attempt = 0; attempt < kMemoLockTries; ++attempt) {
        if (LockRegion(lockOffset_, lockLength_)) return;
        SleepMs(RetryIntervalMs());
    }
    RaiseError("Can not Lock file %s", FileName().c_str());
}

// Only the word at offset 0 can be held in memory. A held word is returned as a number and the
// byte order argument is then ignored, so one object must use the same order for that word
// throughout.
uint32_t DVobjMemo::ReadHeaderWord(int64_t offset, bool bigEndian) {
    if (offset == 0 && headHeld_) return headWord_;
    uint8_t bytes[4] = {};
    if (ReadAt(bytes, 4, offset) != 4) BadMemo();
    uint32_t value = Get32(bytes, bigEndian);
    if (offset == 0 && HoldsHead()) {
        headHeld_ = true;
        headWord_ = value;
        headBigEndian_ = bigEndian;
    }
    return value;
}

// A held head word is only marked dirty here and reaches the disk through WriteHeldHead. Other
// offsets, such as links inside the free chain of DVobjMemo4, are written at once.
void DVobjMemo::WriteHeaderWord(int64_t offset, uint32_t value, bool bigEndian) {
    if (offset == 0 && HoldsHead()) {
        headHeld_ = true;
        headDirty_ = true;
        headWord_ = value;
        headBigEndian_ = bigEndian;
        return;
    }
    uint8_t bytes[4];
    Put32(bytes, value, bigEndian);
    WriteAt(bytes, 4, offset);
}

void DVobjMemo::WriteHeldHead() {
    if (!headDirty_ || IsClosed()) return;
    uint8_t bytes[4];
    Put32(bytes, headWord_, headBigEndian_);
    WriteAt(bytes, 4, 0);
    // Cleared after the write, so a write that throws leaves the word marked for another try.
    headDirty_ = false;
}

DVobjMemo::~DVobjMemo() {
    // A destructor cannot report; the table flushes its memo file first.
    try {
        WriteHeldHead();
    } catch (const Exception&) {
    }
}

void DVobjMemo::Flush() {
    // Must come before the base flush, or the held word would miss it.
    WriteHeldHead();
    DVO_DiskFile::Flush();
}

void DVobjMemo::Close() {
    // The word can be written only while the file is still open.
    WriteHeldHead();
    DVO_DiskFile::Close();
    // Forgetting the word makes a later use read it from the disk again, where it may have
    // changed.
    headHeld_ = false;
}

// Returns the length of the text alone, without header or end marks. A derived class supplies a
// stored length through ReadBlockLength; -1 leads on to the length word of a scrambled memo or to
// the search for an end mark.
int64_t DVobjMemo::GetLength(uint32_t block) {
    if (block == 0) return 0;
    int64_t start = static_cast<int64_t>(block) * blockSize_;
    int64_t size = FileSize();
    if (start >= size) {
        RaiseError("Memo block %u is beyond the end of file %s", block, FileName().c_str());
    }
    // The last block may be shorter than the buffer; zeroing keeps bytes of an earlier memo from
    // passing as its header.
    std::memset(headerBuffer_, 0, sizeof headerBuffer_);
    ReadAt(headerBuffer_, sizeof headerBuffer_, start);
    int64_t length = ReadBlockLength();
    if (length >= 0) {
        // The stored length includes the header here: 108 with an 8-byte header means 100 bytes of
        // text. A length below the header size or past the end of the file is treated as damage.
        if (length < headerSize_ || start + length > size) BadMemo();
        return length - headerSize_;
    }
    if (Scrambled()) {
        // Scrambled text cannot be searched for an end mark, so its length sits in a little-endian
        // word before it and does not count those 4 bytes.
        int64_t stored = Get32(headerBuffer_, false);
        if (start + 4 + stored > size) BadMemo();
        return stored;
    }
    // No stored length: the text runs to the first end mark. The end of the
    // file bounds the search, so a memo without its mark cannot run away.
    std::vector<uint8_t> chunk(65536);
    int64_t counted = 0;
    for (;;) {
        int64_t got = ReadAt(chunk.data(), static_cast<int64_t>(chunk.size()), start + counted);
        if (got <= 0) return counted;
        const void* mark = std::memchr(chunk.data(), kEofMark, static_cast<size_t>(got));
        // A mark at index 10 of the second chunk gives 65536 + 10 = 65546 bytes of text.
        if (mark != nullptr) return counted + (static_cast<const uint8_t*>(mark) - chunk.data());
        counted += got;
    }
}

int64_t DVobjMemo::GetSize(uint32_t block) { return GetLength(block); }

// On entry size is the room in the buffer, on return the number of bytes delivered. A longer memo
// is cut to fit without an error, so callers who want all of it ask GetSize first.
void DVobjMemo::Read(uint8_t* buffer, uint32_t block, int64_t& size) {
    if (size <= 0) {
        size = 0;
        return;
    }
    if (block == 0) {
        size = 0;
        return;
    }
    int64_t length = GetLength(block);
    int64_t count = std::min(size, length);
    int64_t offset = static_cast<int64_t>(block) * blockSize_ + TextStart(false);
    int64_t got = ReadAt(buffer, count, offset);
    if (got != count) BadMemo();
    ScrambleBuffer(readKey_, buffer, buffer, static_cast<int32_t>(count), 0);
    size = count;
}

std::string DVobjMemo::ReadText(uint32_t block) {
    int64_t size = GetSize(block);
    std::string text(static_cast<size_t>(size), '\0');
    Read(reinterpret_cast<uint8_t*>(text.data()), block, size);
    text.resize(static_cast<size_t>(size));
    return text;
}

// The block argument carries the old place in and the new one out. A new empty memo takes no space
// and returns 0, but emptying an existing memo still writes a block.
uint32_t DVobjMemo::Write(const uint8_t* buffer, uint32_t& block, int64_t& size) {
    if (size < 0) size = 0;
    if (size == 0 && block == 0) return 0;
    // The limit keeps the size within the 32-bit casts below, even with the 8 header bytes added.
    if (size > kMaxMemoSize) RaiseError("Memo of %lld bytes is too large for file %s", static_cast<long long>(size), FileName().c_str());
    bool locked = false;
    if (IsShared()) {
        // The lock must cover allocation as well as the write: two writers reading the same header
        // word would otherwise be given the same blocks.
        LockMemo();
        locked = true;
    }
    try {
        oldBlock_ = block;
        // The old memo is measured by the reading key's layout, the new one by the writing key's.
        // AllocateBlocks relies on both fields being set.
        oldBlocks_ = block != 0 ? BlocksFor(GetLength(block), false) : 0;
        uint32_t first = AllocateBlocks(size);
        uint32_t blocks = BlocksFor(size, true);
        // Reused from memo to memo: appending many memos allocates nothing.
        std::vector<uint8_t>& out = writeBuffer_;
        // Whole zeroed blocks are written, so the padding holds no remains of an earlier memo from
        // the reused buffer.
        out.assign(static_cast<size_t>(blocks) * blockSize_, 0);
        int64_t textStart = TextStart(true);
        FillBlockHeader(out.data(), size);
        ScrambleBuffer(writeKey_, buffer, out.data() + textStart, static_cast<int32_t>(size), 1);
        WriteTerminator(out.data(), textStart + size);
        WriteAt(out.data(), static_cast<int64_t>(out.size()), static_cast<int64_t>(first) * blockSize_);
        // Changed only once the write has returned; an exception before that leaves the caller's
        // number as it was.
        block = first;
    } catch (...) {
        if (locked) Unlock();
        throw;
    }
    if (locked) Unlock();
    return block;
}

int64_t DVobjMemo::TextStart(bool writing) const { return (writing ? writeKey_ : readKey_).empty() ? 0 : 4; }

// With 512-byte blocks, 510 bytes of plain text fit in one block and 511 need two; a key lowers
// the one-block limit to 506.
uint32_t DVobjMemo::BlocksFor(int64_t size, bool writing) const {
    // Text, the two end marks, and the length word of a scrambled memo.
    return std::max<uint32_t>(1, CeilDiv(TextStart(writing) + size + 2, blockSize_));
}

void DVobjMemo::FillBlockHeader(uint8_t* place, int64_t size) {
    if (!writeKey_.empty()) Put32(place, static_cast<uint32_t>(size), false);
}

// The position counts from the start of the memo, which is also a block boundary. In 512-byte
// blocks, 511 bytes of plain text put marks at 511, 512 and 513, inside the two blocks BlocksFor
// gave.
void DVobjMemo::WriteTerminator(uint8_t* buffer, int64_t at) {
    buffer[at] = kEofMark;
    buffer[at + 1] = kEofMark;
    // Readers that look for the pair block by block miss one that spans two
    // blocks; a third mark puts a whole pair in the next block. The block
    // count always leaves room for it in this case.
    if (at % blockSize_ == blockSize_ - 1) buffer[at + 2] = kEofMark;
}

// A negative value tells GetLength that this format stores no length in a block header.
int64_t DVobjMemo::ReadBlockLength() { return -1; }

void DVobjMemo::FreeBlocks(uint32_t) {}

// A memo that still fits its old blocks is rewritten in place; otherwise it goes to the next free
// block and the header moves on. If the header says 10 and 2 blocks are needed, the memo starts at
// 10 and the header becomes 12.
uint32_t DVobjMemo::AllocateBlocks(int64_t length) {
    uint32_t needed = BlocksFor(length, true);
    if (oldBlock_ != 0 && oldBlocks_ >= needed) return oldBlock_;
    uint32_t first = ReadHeaderWord(0, false);
    // A zero header word is replaced by a count from the file size. Block 0 is never given out, as
    // it holds the header and its number means no memo.
    if (first == 0) first = std::max<uint32_t>(1, static_cast<uint32_t>(FileSize() / blockSize_));
    WriteHeaderWord(0, first + needed, false);
    return first;
}

void DVobjMemo::RenameForTable(const std::string& newTableFileName) {
    Rename(MemoFileName(newTableFileName, MemoExtension(versionByte_)));
    uint8_t header[17] = {};
    if (ReadAt(header, 17, 0) != 17) BadMemo();
    // Nine bytes are cleared for a name of at most eight, so a shorter name leaves no old letters
    // and a zero always follows it.
    std::memset(header + 8, 0, 9);
    std::string base = BaseName(newTableFileName).substr(0, 8);
    std::memcpy(header + 8, base.data(), base.size());
    WriteAt(header, 17, 0);
}

// dBase IV

DVobjMemo4::DVobjMemo4(uint8_t versionByte, bool shared, bool readWrite, const std::string& key,
                       const std::string& tableFileName, const std::string& memoFileName)
    : DVobjMemo(versionByte, shared, readWrite, key, tableFileName, memoFileName) {
    uint8_t header[24] = {};
    int64_t got = ReadAt(header, 24, 0);
    if (got < 24) RaiseError("Memo file %s is damaged", FileName().c_str());
    blockSize_ = Get32(header + 20, false);
    if (blockSize_ < 24 || blockSize_ > 65536) RaiseError("Memo file %s is damaged", FileName().c_str());
    headerSize_ = 8;
    // Block 0 is filled up to full size, so block counts taken from the file size include it. A
    // 24-byte file with 1024-byte blocks grows to 1024 bytes.
    if (readWrite && FileSize() < blockSize_) {
        std::vector<uint8_t> block(blockSize_, 0);
        std::memcpy(block.data(), header, 24);
        WriteAt(block.data(), blockSize_, 0);
    }
}

void DVobjMemo4::SetLockProtocol(TdvLockProtocol protocol) { DVobjMemo::SetLockProtocol(protocol); }

// Room for the 8-byte header but none for end marks: with 512-byte blocks, 504 bytes of text fit
// in one block and 505 need two.
uint32_t DVobjMemo4::BlocksFor(int64_t size, bool) const { return std::max<uint32_t>(1, CeilDiv(size + 8, blockSize_)); }

void DVobjMemo4::FillBlockHeader(uint8_t* place, int64_t size) {
    place[0] = 0xFF;
    place[1] = 0xFF;
    place[2] = 8;
    place[3] = 0;
    // The stored length includes the header, so 100 bytes of text are recorded as 108.
    Put32(place + 4, static_cast<uint32_t>(size + 8), false);
}

// Must write nothing: a text that fills its last block exactly leaves no room for marks in the
// buffer.
void DVobjMemo4::WriteTerminator(uint8_t*, int64_t) {}

int64_t DVobjMemo4::ReadBlockLength() {
    if (headerBuffer_[0] != 0xFF || headerBuffer_[1] != 0xFF) BadMemo();
    return Get32(headerBuffer_ + 4, false);
}

// Puts the old blocks at the front of the free chain. A free run starts with the number of the
// next run and its own length in blocks: freeing 3 blocks at 5 while the head is 20 stores 20 and
// 3 in block 5, and the head becomes 5. The length comes from oldBlocks_, so Write must have
// measured the memo.
void DVobjMemo4::FreeBlocks(uint32_t block) {
    uint32_t chain = ReadHeaderWord(0, false);
    uint8_t run[8];
    Put32(run, chain, false);
    Put32(run + 4, oldBlocks_, false);
    WriteAt(run, 8, static_cast<int64_t>(block) * blockSize_);
    WriteHeaderWord(0, block, false);
    const uint8_t zero[4] = {};
    WriteAt(zero, 4, 4);
}

// Takes the first free run that is long enough. The old blocks are freed first and so are tried
// first, which lets a memo that still fits stay where it is.
uint32_t DVobjMemo4::AllocateBlocks(int64_t length) {
    if (oldBlock_ != 0) FreeBlocks(oldBlock_);
    uint32_t needed = BlocksFor(length, true);
    int64_t fileBlocks = FileSize() / blockSize_;
    // Offset 0 is the header's head word. Since a run's link is its first word, the same call can
    // later relink either place.
    int64_t previous = 0;  // offset of the link that points at `run`
    uint32_t run = ReadHeaderWord(0, false);
    // A damaged chain cannot loop forever: it has at most one run per block.
    for (int64_t visited = 0; run >= 1 && run < fileBlocks; ++visited) {
        if (visited > fileBlocks) RaiseError("Memo file %s is damaged", FileName().c_str());
        uint8_t entry[8];
        if (ReadAt(entry, 8, static_cast<int64_t>(run) * blockSize_) != 8) BadMemo();
        uint32_t next = Get32(entry, false);
        uint32_t runLength = Get32(entry + 4, false);
        if (runLength >= needed) {
            // The memo takes the front and the rest stays in the chain. For 2 blocks from a run of
            // 6 at block 5, the memo gets 5 and 6, and a run of 4 at block 7 takes over the link.
            if (runLength > needed) {
                uint32_t rest = run + needed;
                uint8_t restEntry[8];
                Put32(restEntry, next, false);
                Put32(restEntry + 4, runLength - needed, false);
                WriteAt(restEntry, 8, static_cast<int64_t>(rest) * blockSize_);
                WriteHeaderWord(previous, rest, false);
            } else {
                WriteHeaderWord(previous, next, false);
            }
            return run;
        }
        previous = static_cast<int64_t>(run) * blockSize_;
        run = next;
    }
    uint32_t first = static_cast<uint32_t>(std::max<int64_t>(1, fileBlocks));
    // The last link names the block after the new memo. With 10 blocks in the file and 3 needed,
    // the memo starts at 10 and the link becomes 13; once the memo is written the file has 13
    // blocks, so the next walk stops there.
    WriteHeaderWord(previous, first + needed, false);
    return first;
}

// FoxPro

DVobjFXMemo20::DVobjFXMemo20(uint8_t versionByte, bool shared, bool readWrite, const std::string& key,
                             const std::string& tableFileName, const std::string& memoFileName)
    : DVobjMemo(versionByte, shared, readWrite, key, tableFileName, memoFileName) {
    uint8_t header[8] = {};
    if (ReadAt(header, 8, 0) != 8) RaiseError("Memo file %s is damaged", FileName().c_str());
    // The size is in the low half of a big-endian word; the upper two bytes are ignored. Zero is
    // refused because block counts divide by it.
    blockSize_ = Get32(header + 4, true) & 0xFFFF;
    if (blockSize_ == 0) RaiseError("Memo file %s is damaged", FileName().c_str());
    headerSize_ = 8;
}

uint32_t DVobjFXMemo20::BlocksFor(int64_t size, bool) const { return std::max<uint32_t>(1, CeilDiv(size + 8, blockSize_)); }

// Both words are big-endian, and unlike DVobjMemo4 the length leaves out the 8 header bytes.
void DVobjFXMemo20::FillBlockHeader(uint8_t* place, int64_t size) {
    Put32(place, 1, true);
    Put32(place + 4, static_cast<uint32_t>(size), true);
}

void DVobjFXMemo20::WriteTerminator(uint8_t*, int64_t) {}

int64_t DVobjFXMemo20::ReadBlockLength() {
    uint32_t kind = Get32(headerBuffer_, true);
    if (kind > 1) BadMemo();
    // Adding 8 gives GetLength the total including the header that it expects, and it takes the
    // same 8 off again.
    return static_cast<int64_t>(Get32(headerBuffer_ + 4, true)) + 8;
}

// Always appends, even when the old blocks would be large enough. With 64-byte blocks the first
// usable block is 8, so a 100-byte text under a zero header word goes to 8, takes 2 blocks and
// leaves 10 in the header.
uint32_t DVobjFXMemo20::AllocateBlocks(int64_t length) {
    uint32_t needed = BlocksFor(length, true);
    // The 512-byte file header is never handed out, whatever the header says.
    uint32_t first = std::max(ReadHeaderWord(0, true), CeilDiv(512, blockSize_));
    WriteHeaderWord(0, first + needed, true);
    return first;
}

// Only the file name changes; unlike the base version, no table name is written into the header.
void DVobjFXMemo20::RenameForTable(const std::string& newTableFileName) {
    Rename(MemoFileName(newTableFileName, MemoExtension(versionByte_)));
}

}  // namespace dbf
