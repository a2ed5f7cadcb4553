/*
 * Puts navigation and buffering on top of a table's field layer: index files with one current tag,
 * a filter kept as one bit per record, a read cache and a buffer of appended records. GoTo is the
 * centre; it picks the tag's order, the filter set or plain record order, and Skip, Seek, Locate
 * and CountRecords move through it or through the base GoTo below it. Writes come back through
 * Notify, which updates filter bits and index keys. Held-back appends must reach the disk before
 * other file access, so the file operations begin with WritePending. The end re-keys a table and
 * swaps groups of files.
 */
#include "dbf/dbe_dbsy.h"

#include "dbf/dbe_encrxm.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_memo.h"
#include "dbf/dbe_sql.h"

#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbf {

DVO_dBHandler::DVO_dBHandler(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                             const TdvFileNames* names)
    : DVO_dBaseFld(fileName, key, readWrite, shared, names) {}

// Index files are destroyed here, while the table they index still exists, and tag_ is cleared
// first because it points into one of them. An error from the last write is swallowed, so a caller
// who needs to hear of it must flush or close beforehand.
DVO_dBHandler::~DVO_dBHandler() {
    // A destructor cannot report; TdvDBFTable::Close writes everything first.
    try {
        WritePending();
    } catch (const Exception&) {
    }
    tag_ = nullptr;
    indexes_.clear();
}

// Holds appended records back only when this handle has the table to itself and may write; a false
// answer makes the base class write at once. The buffer is one unbroken run of records starting at
// pendingStart_. With a 97-byte header and 50-byte records, record 3 starts at 197; if the run
// holds just that record, only offset 247 continues it, and another offset writes the run out
// first.
bool DVO_dBHandler::BufferAppend(int64_t number, const uint8_t* record) {
    if (IsShared() || !IsReadWrite()) return false;
    int64_t offset = RecordOffset(number);
    if (!pending_.empty() && offset != pendingStart_ + static_cast<int64_t>(pending_.size())) WritePending();
    if (pending_.empty()) pendingStart_ = offset;
    size_t at = pending_.size();
    pending_.resize(at + static_cast<size_t>(recordLength_));
    // Records are scrambled as they enter the buffer, so pending_ holds exactly the bytes the file
    // will get and WritePending needs no key.
    if (encrypted_) {
        ScrambleBuffer(writeKey_, record, pending_.data() + at, static_cast<int32_t>(recordLength_), 1);
    } else {
        std::memcpy(pending_.data() + at, record, static_cast<size_t>(recordLength_));
    }
    // Writes out as soon as one more record would take the buffer past its limit, so the next call
    // starts a new run.
    if (static_cast<int64_t>(pending_.size()) + recordLength_ > kAppendBufferBytes) WritePending();
    return true;
}

void DVO_dBHandler::WritePending() {
    if (pending_.empty()) return;
    std::vector<uint8_t> out;
    // WriteAt calls WritePending again, so the buffer must be empty before the write starts;
    // otherwise the two would call each other without end. The end-of-file mark is added once,
    // after the last record of the run.
    out.swap(pending_);
    out.push_back(kEofMark);
    try {
        WriteAt(out.data(), static_cast<int64_t>(out.size()), pendingStart_);
    } catch (...) {
        // Records that did not reach the file must not be counted.
        recordCount_ = (pendingStart_ - headerLength_) / recordLength_;
        recordNumber_ = std::min(recordNumber_, recordCount_);
        throw;
    }
    // Hands the emptied vector back to pending_, so its memory serves the next run without a new
    // allocation.
    out.clear();
    pending_.swap(out);
}

// Records go before the header. If writing them throws, the header is not written, so the count on
// disk does not cover records that never arrived.
void DVO_dBHandler::FlushAppends() {
    WritePending();
    WriteHeader(false);
}

// The size on disk leaves out records still in the buffer, so they are written before it is
// measured.
int64_t DVO_dBHandler::FileSize() {
    WritePending();
    return DVO_dBaseFld::FileSize();
}

void DVO_dBHandler::Flush() {
    FlushAppends();
    DVO_dBaseFld::Flush();
}

void DVO_dBHandler::Close() {
    WritePending();
    DVO_dBaseFld::Close();
}

void DVO_dBHandler::Truncate(int64_t size) {
    WritePending();
    DVO_dBaseFld::Truncate(size);
}

// Serves reads of the record area from one block of file bytes, cacheStart_ up to but not
// including cacheEnd_. Header reads and requests larger than the block go straight to the file. A
// request must lie wholly inside the block to count as a hit; one that is only partly inside
// reloads the block from its own offset.
int64_t DVO_dBHandler::ReadAt(void* buffer, int64_t count, int64_t offset) {
    WritePending();
    if (!cacheActive_ || offset < headerLength_ || count > static_cast<int64_t>(cache_.size())) {
        return DVO_dBaseFld::ReadAt(buffer, count, offset);
    }
    if (offset >= cacheStart_ && offset + count <= cacheEnd_) {
        std::memcpy(buffer, cache_.data() + (offset - cacheStart_), static_cast<size_t>(count));
        return count;
    }
    // Reads ahead a full block from the requested offset. With a 500-byte block, 50-byte records
    // and a 97-byte header, reading record 1 loads bytes 97 to 596, so records 2 to 10 are hits
    // and record 11 at 597 reloads. Near the end of the file got is smaller than the block, and
    // the caller receives only what was really read.
    int64_t got = DVO_dBaseFld::ReadAt(cache_.data(), static_cast<int64_t>(cache_.size()), offset);
    cacheStart_ = offset;
    cacheEnd_ = offset + got;
    int64_t n = std::min(count, got);
    if (n > 0) std::memcpy(buffer, cache_.data(), static_cast<size_t>(n));
    return std::max<int64_t>(n, 0);
}

// Keeps the cache in step by copying the overlapping part of the write into it. With bytes 97 to
// 596 cached, writing 50 bytes at 197 changes cache positions 100 to 149. Bytes past cacheEnd_ are
// not added; a later read fetches them. The cache is touched only after the file write succeeded,
// so a failed write leaves it unchanged.
void DVO_dBHandler::WriteAt(const void* buffer, int64_t count, int64_t offset) {
    WritePending();
    DVO_dBaseFld::WriteAt(buffer, count, offset);
    if (!cacheActive_ || offset == 0 || cacheEnd_ <= cacheStart_) return;
    int64_t from = std::max(offset, cacheStart_);
    int64_t to = std::min(offset + count, cacheEnd_);
    if (from < to) {
        std::memcpy(cache_.data() + (from - cacheStart_), static_cast<const uint8_t*>(buffer) + (from - offset),
                    static_cast<size_t>(to - from));
    }
}

// The block is sized to whole records, and to at least one even when a record is longer than
// kCacheBytes. Equal start and end offsets mean an empty cache, so the first read fills it.
// Turning the cache on does nothing while SetUseCache has it disabled or when it is already on.
void DVO_dBHandler::SetCacheActive(bool value) {
    if (!value) {
        DropCache();
        return;
    }
    if (!useCache_ || cacheActive_) return;
    recordsPerBuffer_ = std::max<int64_t>(1, kCacheBytes / recordLength_);
    cache_.assign(static_cast<size_t>(recordsPerBuffer_ * recordLength_), 0);
    cacheStart_ = cacheEnd_ = 0;
    cacheActive_ = true;
}

void DVO_dBHandler::DropCache() {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(cache_);
    cacheActive_ = false;
    cacheStart_ = cacheEnd_ = 0;
    recordsPerBuffer_ = 0;
}

void DVO_dBHandler::SetUseCache(bool value) {
    useCache_ = value;
    if (!value) DropCache();
}

// Takes the update lock of all open index files or of none: when one fails, the files locked
// before it are released in the same order and the error goes on to the caller.
void DVO_dBHandler::LockIndexes() {
    size_t locked = 0;
    try {
        for (; locked < indexes_.size(); ++locked) indexes_[locked]->LockForUpdate();
    } catch (...) {
        for (size_t i = 0; i < locked; ++i) indexes_[i]->UnlockUpdate();
        throw;
    }
}

void DVO_dBHandler::UnlockIndexes() {
    for (auto& file : indexes_) file->UnlockUpdate();
}

bool DVO_dBHandler::IndexesOpen() { return !indexes_.empty(); }

void DVO_dBHandler::SetLockProtocol(TdvLockProtocol protocol) {
    DVO_dBaseFld::SetLockProtocol(protocol);
    for (auto& file : indexes_) file->SetLockProtocol(protocol);
}

// The index locks are taken before the record is written and held until the base append has
// returned, so the key updates made from Notify fall inside them. appending_ tells Notify that the
// record is new rather than changed, and it must be reset on the error path too, or the next
// PutRecord would count as an append.
void DVO_dBHandler::Append() {
    LockIndexes();
    appending_ = true;
    try {
        DVO_dBaseFld::Append();
    } catch (...) {
        appending_ = false;
        UnlockIndexes();
        throw;
    }
    appending_ = false;
    UnlockIndexes();
}

void DVO_dBHandler::PutRecord(int64_t number) {
    LockIndexes();
    try {
        DVO_dBaseFld::PutRecord(number);
    } catch (...) {
        UnlockIndexes();
        throw;
    }
    UnlockIndexes();
}

void DVO_dBHandler::Notify(int code, int64_t value) {
    DVO_dBaseFld::Notify(code, value);
    // A written record joins or leaves the filter set by its new values. The
    // record is written by now: a filter that fails on it leaves it out of
    // the set rather than reporting the write as failed.
    if (code == kNotifyAfterWrite && filterActive_ && filterBuilt_ && value >= 1) {
        bool passes = false;
        try {
            TdvExpValue result;
            filter_->Evaluate(result);
            passes = result.Type == kExpBoolean && result.Logical;
        } catch (const Exception&) {
            passes = false;
        }
        // Bits are numbered like records, from 1, so a set that holds record 7 needs room for 8
        // bits.
        filterSet_.Grow(value + 1);
        filterSet_.SetBit(value, passes ? 1 : 0);
    }
    if (code == kNotifyAfterWrite && value >= 1 && !indexes_.empty()) {
        // Keys are updated only now, when the record is in the table. The current tag is then put
        // back on this record, because a changed key can move its entry.
        for (auto& file : indexes_) file->UpdateAllTags(*this, static_cast<int32_t>(value), appending_);
        if (tag_) tag_->SyncToRecord(*this);
    }
    if (code == kNotifyAfterFlush) {
        for (auto& file : indexes_)
            if (file->Disk()) file->Disk()->Flush();
    }
}

// The filter counts only when it is switched on, its set has been built and the expression has an
// operand. While the set is being built filterBuilt_ is false, so the filter cannot hide records
// from its own evaluation.
bool DVO_dBHandler::FilterInEffect() const {
    return filterActive_ && filterBuilt_ && filter_ && filter_->OperandCount() > 0;
}

bool DVO_dBHandler::RecordVisible() { return !FilterInEffect() || filterSet_.TestBit(recordNumber_); }

// Looks for a set bit from the given record on, that record included, and answers 0 when there is
// none. With bits 2 and 5 set, going forward from 3 gives 5, backward from 4 gives 2 and forward
// from 6 gives 0.
int64_t DVO_dBHandler::NextInFilter(int64_t from, int direction) const {
    int64_t last = std::min(recordCount_, filterSet_.Highest());
    if (direction > 0) {
        for (int64_t n = std::max<int64_t>(from, 1); n <= last; ++n) {
            if (filterSet_.TestBit(n)) return n;
        }
    } else {
        for (int64_t n = std::min(from, last); n >= 1; --n) {
            if (filterSet_.TestBit(n)) return n;
        }
    }
    return 0;
}

// Moves by record number or by a kGo code. Position 0 gives a blank record at end of file. A move
// by number ignores filter, deletion mark and tag order, so it can land on a record that first,
// last, next and previous would pass over.
void DVO_dBHandler::GoTo(int64_t position) {
    if (position == 0) {
        BlankRecord();
        eof_ = true;
        return;
    }
    if (tag_ && position >= kGoCurrent && position <= kGoNext) {
        // Relative moves follow the current tag.
        if (recordCount_ == 0) RefreshHeader();
        // The position is handed to the tag unchanged, so the kGo and kTag codes must keep the
        // same values.
        int code = static_cast<int>(position);
        // A move by number leaves the tag where it was. Before a step relative to the current
        // record the tag is therefore brought to that record; without this, next would continue
        // from an old place in the index.
        if ((code == kTagNext || code == kTagPrior || code == kTagCurrent) && !eof_ && !bof_ &&
            recordNumber_ >= 1 && tag_->CurrentRecNo() != recordNumber_)
            tag_->SyncToRecord(*this);
        if (code == kTagNext && eof_ && tag_->CurrentRecNo() == 0) return;
        for (;;) {
            // A 0 means the tag has no entry in that direction. A failed step sets just the flag
            // for its side, while first, last or current without an entry sets both, the sign of
            // an empty view. The record number and buffer stay as they were.
            int32_t rec = tag_->Position(code);
            if (rec == 0) {
                if (code == kTagCurrent || code == kTagTop || code == kTagBottom) {
                    eof_ = bof_ = true;
                } else if (code == kTagNext) {
                    eof_ = true;
                } else {
                    bof_ = true;
                }
                return;
            }
            // Another process may have appended the record after this handle read the header, so
            // the count is refreshed before the index is called corrupted.
            if (rec > recordCount_) RefreshHeader();
            if (rec < 1 || rec > recordCount_) RaiseError("Index file %s is corrupted", tag_->File().Path().c_str());
            DVO_dBaseFld::GoTo(rec);
            if (RecordVisible() && !(IsDeleted() && !showDeleted_)) return;
            if (code == kTagCurrent) return;
            // A hidden record is passed over in the direction of the move: first goes on as next,
            // last goes on as previous.
            code = (code == kTagTop || code == kTagNext) ? kTagNext : kTagPrior;
        }
    }
    // The current position is left out of this branch and goes to the base class below. The set
    // only says which records pass the filter, so each hit is still checked for a hidden deletion
    // mark. With bits 2, 5 and 9 set and record 5 current, next starts at 6 and reaches 9; if 9 is
    // deleted and hidden, the search goes on from 10 and ends with eof_.
    if (FilterInEffect() && position >= kGoLast && position <= kGoNext) {
        // Relative moves jump through the filter set.
        if (recordCount_ == 0) RefreshHeader();
        bool forward = position == kGoFirst || position == kGoNext;
        int64_t from = position == kGoFirst ? 1
                       : position == kGoLast ? recordCount_
                       : position == kGoNext ? recordNumber_ + 1
                                             : recordNumber_ - 1;
        for (;;) {
            int64_t target = NextInFilter(from, forward ? 1 : -1);
            if (target == 0) {
                if (position == kGoFirst || position == kGoLast) {
                    eof_ = bof_ = true;
                } else if (forward) {
                    eof_ = true;
                } else {
                    bof_ = true;
                }
                return;
            }
            DVO_dBaseFld::GoTo(target);
            if (RecordVisible() && !(IsDeleted() && !showDeleted_)) return;
            from = forward ? target + 1 : target - 1;
        }
    }
    DVO_dBaseFld::GoTo(position);
    if (position < kGoLast || position > kGoNext) return;
    // Moving to first or next continues forward, to last or previous backward.
    int64_t step = (position == kGoFirst || position == kGoNext) ? kGoNext : kGoPrevious;
    while (!eof_ && !bof_ && (!RecordVisible() || (IsDeleted() && !showDeleted_))) DVO_dBaseFld::GoTo(step);
}

// With a filter, hidden deleted records or a tag, the distance in record numbers says nothing
// about the number of visible records, so the move is made one step at a time and stops at either
// end. Otherwise the target is calculated directly.
void DVO_dBHandler::Skip(int64_t count) {
    if (count == 0) {
        GoTo(kGoCurrent);
        return;
    }
    if (FilterInEffect() || !showDeleted_ || tag_) {
        int64_t step = count > 0 ? kGoNext : kGoPrevious;
        for (int64_t i = 0; i < (count > 0 ? count : -count); ++i) {
            GoTo(step);
            if (eof_ || bof_) break;
        }
        return;
    }
    if (recordCount_ == 0) RefreshHeader();
    int64_t target = recordNumber_ + count;
    // With 10 records and record 8 current, skipping 5 aims at 13, lands on 10 and sets eof_;
    // skipping -9 aims at -1, lands on 1 and sets bof_. The inner max keeps the upper bound from
    // falling below the lower one in an empty table, which std::clamp does not allow.
    int64_t clamped = std::clamp<int64_t>(target, 1, std::max<int64_t>(1, recordCount_));
    GoTo(clamped);
    if (target > recordCount_) eof_ = true;
    else if (target < 1) bof_ = true;
}

// Looks the key up in the current tag and moves the table to the result. When Find answers 0 but
// the tag still stands on an entry, the search goes on from that entry, so after a miss the buffer
// can hold a neighbouring record while eof_ and the false answer report the failure.
bool DVO_dBHandler::Seek(const std::string& keyText) {
    found_ = false;
    if (!tag_) {
        eof_ = true;
        return false;
    }
    std::string key = tag_->SearchKey(keyText);
    int32_t rec = tag_->Find(key, exact_);
    if (rec == 0 && (tag_->Eof() || tag_->CurrentRecNo() == 0)) {
        eof_ = true;
        return false;
    }
    rec = tag_->CurrentRecNo();
    if (rec < 1 || rec > recordCount_) RefreshHeader();
    if (rec < 1 || rec > recordCount_) RaiseError("Index file %s is corrupted", tag_->File().Path().c_str());
    // The base GoTo leaves the tag on the entry it has just found; the loop then follows the tag
    // over hidden records.
    DVO_dBaseFld::GoTo(rec);
    while (!eof_ && (!RecordVisible() || (IsDeleted() && !showDeleted_))) GoTo(kGoNext);
    // Passing over hidden records may have led to a different key, so the key reached is compared
    // with the wanted one again before the search counts as a success.
    found_ = !eof_ && tag_->CurrentRecNo() == recordNumber_ && tag_->KeyMatches(key, tag_->CurrentKey(), exact_);
    if (!found_) eof_ = true;
    return found_;
}

// Answers a record number without moving the table, or -1 when no open file has the tag or the tag
// has no such key. The first file with a tag of that name is used, and exact_ plays no part.
int64_t DVO_dBHandler::SeekInTag(const std::string& tagName, const std::string& keyText) {
    for (auto& file : indexes_) {
        if (DVobjIndexTag* tag = file->TagByName(tagName)) {
            int32_t rec = tag->FindInTag(tag->SearchKey(keyText), true);
            return rec > 0 ? rec : -1;
        }
    }
    return -1;
}

// An empty name goes back to record order. The cache is on only without a tag: key order jumps
// about in the table, and each miss in ReadAt would read a whole block for one record.
void DVO_dBHandler::SelectTag(const std::string& name, bool keepPosition) {
    std::string wanted = UpperLocale(std::string(TrimRightCtl(TrimLeftCtl(name))));
    if (wanted.empty()) {
        if (tag_) {
            tag_->ClearRange();
            tag_->Release();
        }
        tag_ = nullptr;
        SetCacheActive(true);
        if (!keepPosition) GoTo(kGoFirst);
        return;
    }
    DVobjIndexTag* found = nullptr;
    for (auto& file : indexes_) {
        if ((found = file->TagByName(wanted)) != nullptr) break;
    }
    // The new tag is looked up before the old one is let go, so an unknown name leaves the current
    // selection and its range in place.
    if (!found) RaiseError("Cannot find index tag %s", wanted.c_str());
    if (tag_) {
        tag_->ClearRange();
        tag_->Release();
    }
    tag_ = found;
    tag_->ClearRange();
    SetCacheActive(false);
    // The position can be kept only if the tag has an entry for the current record; if
    // SyncToRecord answers another number, the table goes to the tag's first record.
    if (keepPosition && recordNumber_ >= 1 && recordNumber_ <= recordCount_ && !eof_) {
        if (tag_->SyncToRecord(*this) == recordNumber_) return;
    }
    GoTo(kGoFirst);
}

void DVO_dBHandler::Rename(const std::string& newName) {
    // The old base name must be taken before the table is renamed, because FileName() gives the
    // new one afterwards. Only index files sharing it follow: renaming customers.dbf takes
    // customers.mdx along and leaves byname.ndx alone.
    const std::string oldBase = UpperLocale(BaseName(FileName()));
    DVO_dBaseFld::Rename(newName);
    for (auto& file : indexes_)
        if (UpperLocale(BaseName(file->FileName())) == oldBase) file->RenameWithTable(FileName());
}

// Bit 0 of the table flags says that an index file belongs to the table. Its path is the table's
// own with another extension, tried in lower case and then in upper case for file systems that
// tell them apart. A file that is announced but absent is an error, and one already open is not
// opened twice.
void DVO_dBHandler::OpenProductionIndex() {
    if (!(TableFlags() & 1)) return;
    uint8_t version = VersionByte();
    // FoxPro tables name their structural (".cdx") index in the same bit;
    // a table whose version byte does not tell takes the file that exists.
    bool fox = version == 0x30 || version == 0x31 || version == 0xF5;
    if (!fox && !FileExists(ChangeFileExt(FileName(), ".mdx")) && !FileExists(ChangeFileExt(FileName(), ".MDX")))
        fox = FileExists(ChangeFileExt(FileName(), ".cdx")) || FileExists(ChangeFileExt(FileName(), ".CDX"));
    std::string path = ChangeFileExt(FileName(), fox ? ".cdx" : ".mdx");
    if (FindIndexFile(path) >= 0) return;
    if (!FileExists(path)) {
        std::string upper = ChangeFileExt(FileName(), fox ? ".CDX" : ".MDX");
        if (!FileExists(upper)) RaiseError("Error getting %s", path.c_str());
        path = upper;
    }
    AddIndexFile(OpenIndexFile(*this, path, path));
}

DVobjIndexFile* DVO_dBHandler::IndexFile(int slot) const {
    return slot >= 0 && slot < static_cast<int>(indexes_.size()) ? indexes_[static_cast<size_t>(slot)].get() : nullptr;
}

// A name without a folder is looked for beside the table, and one without an extension gets
// ".ndx": "byname" for /data/cust.dbf becomes /data/byname.ndx. A name with a path delimiter keeps
// its path.
std::string DVO_dBHandler::IndexFileName(const std::string& name) const {
    std::string path = DefaultExtension(std::string(TrimRightCtl(TrimLeftCtl(name))), ".ndx");
    if (path.find(kPathDelimiter) == std::string::npos) {
        size_t slash = FileName().rfind(kPathDelimiter);
        if (slash != std::string::npos) path = FileName().substr(0, slash + 1) + path;
    }
    return path;
}

int DVO_dBHandler::FindIndexFile(const std::string& name) const {
    std::string path = DefaultExtension(std::string(TrimRightCtl(TrimLeftCtl(name))), ".ndx");
    for (size_t i = 0; i < indexes_.size(); ++i)
        if (indexes_[i]->IsFileName(path)) return static_cast<int>(i);
    return -1;
}

// Takes ownership and answers the slot, counted from 0. Slots are positions in the vector, so
// closing an index file moves the later ones down. The file takes over the table's lock protocol
// before it joins the list.
int DVO_dBHandler::AddIndexFile(std::unique_ptr<DVobjIndexFile> file) {
    if (indexes_.size() >= static_cast<size_t>(kMaxIndexFiles)) {
        RaiseError("Index file %s cannot be opened: all %d index slots are in use", file->Path().c_str(),
                   kMaxIndexFiles);
    }
    file->SetLockProtocol(protocol_);
    indexes_.push_back(std::move(file));
    return static_cast<int>(indexes_.size()) - 1;
}

// Answers 0 when the file was opened and -1 when it was open already. The slot limit is checked
// before opening, so a full list fails without touching the file.
int DVO_dBHandler::OpenIndex(const std::string& fileName) {
    std::string path = IndexFileName(fileName);
    if (FindIndexFile(path) >= 0) return -1;
    if (indexes_.size() >= static_cast<size_t>(kMaxIndexFiles)) {
        RaiseError("Index file %s cannot be opened: all %d index slots are in use", fileName.c_str(), kMaxIndexFiles);
    }
    AddIndexFile(OpenIndexFile(*this, path, fileName));
    return 0;
}

int DVO_dBHandler::CreateIndex(const std::string& fileName, const std::string& keyExpr, const std::string& forExpr,
                               bool ascending, bool unique) {
    std::string path = IndexFileName(fileName);
    int open = FindIndexFile(path);
    if (open >= 0) {
        // An open index of the same name is closed before it is created anew. tag_ must go first
        // if it belongs to that file, or it would point into a destroyed object. The freed slot
        // also lets an index be rebuilt when all slots are in use.
        if (tag_ && &tag_->File() == indexes_[static_cast<size_t>(open)].get()) tag_ = nullptr;
        indexes_.erase(indexes_.begin() + open);
    }
    if (indexes_.size() >= static_cast<size_t>(kMaxIndexFiles)) {
        RaiseError("Index file %s cannot be opened: all %d index slots are in use", fileName.c_str(), kMaxIndexFiles);
    }
    WritePending();
    auto file = CreateIndexFile(*this, path, keyExpr, forExpr, ascending, unique);
    if (IsShared()) {
        // Made for this process alone; others may share it from now on.
        file.reset();
        file = OpenIndexFile(*this, path, fileName);
    }
    return AddIndexFile(std::move(file));
}

void DVO_dBHandler::CloseIndexes() {
    // Deselecting through SelectTag clears the range, releases the tag and turns the cache back
    // on, all of which needs the tag to exist still.
    if (tag_) SelectTag("", true);
    tag_ = nullptr;
    indexes_.clear();
}

// Replaces the whole set of open index files. If one of the names cannot be opened, those before
// it stay open and no tag is selected.
void DVO_dBHandler::OpenIndexes(const std::string& list, const std::string& tagName) {
    CloseIndexes();
    for (const std::string& name : SplitNameList(list, ",;", true)) OpenIndex(name);
    SelectTag(tagName, true);
}

// Numbers tags from 1 across the files in slot order. With files of 2 and 3 tags, number 4 passes
// the first file as 4 - 2 = 2 and gives the second tag of the second file; number 6 gives null.
DVobjIndexTag* DVO_dBHandler::TagByNumber(int n) const {
    if (n < 1) return nullptr;
    for (const auto& file : indexes_) {
        if (n <= file->TagCount()) return file->TagByIndex(n - 1);
        n -= file->TagCount();
    }
    return nullptr;
}

int DVO_dBHandler::TagTotal() const {
    int total = 0;
    for (const auto& file : indexes_) total += file->TagCount();
    return total;
}

// The current tag is tried first, so of several matching tags the one in use wins. Case is
// ignored, and with partial the tag's key need only begin with the expression: "NAME" then matches
// "NAME+CITY".
DVobjIndexTag* DVO_dBHandler::TagByExpression(const std::string& expression, bool partial,
                                              bool withFilteredTags) const {
    auto matches = [&](const DVobjIndexTag* tag) {
        if (!tag || (tag->HasFor() && !withFilteredTags)) return false;
        std::string key = UpperLocale(tag->KeyExpr());
        std::string want = UpperLocale(expression);
        return partial ? key.compare(0, want.size(), want) == 0 : key == want;
    };
    if (matches(tag_)) return tag_;
    for (const auto& file : indexes_)
        for (int i = 0; i < file->TagCount(); ++i)
            if (matches(file->TagByIndex(i))) return file->TagByIndex(i);
    return nullptr;
}

// The bounds are search texts that SearchKey turns into keys, while SetRangeKeys takes finished
// keys. Here the table moves to the first record in the range; SetRangeKeys and SetEmptyRange
// leave the position to the caller. The tag's own SetRange takes the flags in a different order
// from this method.
void DVO_dBHandler::SetRange(const std::string& low, const std::string& high, bool lowInclusive, bool highInclusive,
                             bool highPartial) {
    if (!tag_) RaiseError("No index tag is selected");
    tag_->SetRange(low.empty() ? std::string() : tag_->SearchKey(low), lowInclusive, highPartial, highInclusive,
                   high.empty() ? std::string() : tag_->SearchKey(high));
    GoTo(kGoFirst);
}

void DVO_dBHandler::ClearRange() {
    if (tag_) tag_->ClearRange();
}

void DVO_dBHandler::SetRangeKeys(const std::string& low, const std::string& high) {
    if (!tag_) RaiseError("No index tag is selected");
    tag_->SetRange(low, true, true, true, high);
}

void DVO_dBHandler::SetEmptyRange() {
    if (!tag_) RaiseError("No index tag is selected");
    tag_->SetEmptyRange();
}

void DVO_dBHandler::Reindex() {
    WritePending();
    for (auto& file : indexes_) file->Reindex();
    if (tag_) tag_->SyncToRecord(*this);
}

// Puts back only the number and the two flags. No record is read and the tag does not move, so
// recordBuffer_ keeps whatever it held before.
void DVO_dBHandler::RestorePosition(int64_t number, bool eof, bool bof) {
    recordNumber_ = number;
    eof_ = eof;
    bof_ = bof;
}

// Finds the first record whose fields equal the values, leading and trailing blanks ignored, and
// moves to it; without a match it answers false from the first record. A startAfter above 0
// continues behind that record number. Unknown fields and a differing number of names and values
// raise an error.
bool DVO_dBHandler::Locate(const std::string& fields, const std::vector<std::string>& values, int64_t startAfter,
                           bool partial, bool caseInsensitive) {
    const std::vector<std::string> names = SplitNameList(fields);
    if (names.empty() || names.size() != values.size()) RaiseError("Locate needs one value per field");
    std::vector<int> numbers;
    for (const std::string& n : names) numbers.push_back(FieldByName(n).number);
    GoTo(kGoFirst);
    if (recordCount_ == 0 || eof_) return false;
    auto upper = [&](std::string s) { return caseInsensitive ? UpperLocale(s) : s; };
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        size_t b = s.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : s.substr(b);
    };

    // A tag whose key starts with the fields serves the search.
    DVobjIndexTag* through = nullptr;
    // Continuing behind a record number needs record order, which a tag does not give, and index
    // keys are compared with case as stored, so both kinds of search take the scan below.
    if (startAfter <= 0 && !caseInsensitive) {
        auto fits = [&](DVobjIndexTag* tag) {
            // A tag with a FOR condition may have no entry for a matching record, so a miss in it
            // would prove nothing.
            if (!tag || tag->HasFor()) return false;
            const std::vector<std::string> key = KeyExpressionFields(UpperLocale(tag->KeyExpr()));
            if (key.size() < names.size()) return false;
            for (size_t i = 0; i < names.size(); ++i)
                if (key[i] != UpperLocale(names[i])) return false;
            return true;
        };
        if (fits(tag_)) through = tag_;
        for (size_t i = 0; !through && i < indexes_.size(); ++i)
            for (int t = 0; !through && t < indexes_[i]->TagCount(); ++t)
                if (fits(indexes_[i]->TagByIndex(t))) through = indexes_[i]->TagByIndex(t);
    }
    if (through) {
        // The tag's key of a scratch record that holds the values.
        std::vector<uint8_t> saved = recordBuffer_;
        std::string key;
        bool passes = true;
        try {
            BlankRecord();
            for (size_t i = 0; i < numbers.size(); ++i) StrPut(numbers[i], values[i]);
            through->EvaluateKey(key, passes);
        } catch (...) {
            recordBuffer_ = saved;
            throw;
        }
        recordBuffer_ = saved;
        // A text key built from a short value is padded with blanks, which would stop it from
        // matching as the beginning of a longer key.
        if (partial && through->KeyType() == 'C') {
            while (!key.empty() && key.back() == ' ') key.pop_back();
        }
        int32_t rec = through->FindInTag(key, !partial);
        if (rec < 1) {
            GoTo(kGoFirst);
            return false;
        }
        DVO_dBaseFld::GoTo(rec);
        if (tag_) tag_->SyncToRecord(*this);
        return true;
    }

    bool cacheWas = cacheActive_;
    SetCacheActive(true);
    int64_t found = 0;
    try {
        for (int64_t n = std::max<int64_t>(1, startAfter + 1); n <= recordCount_ && !found; ++n) {
            DVO_dBaseFld::GoTo(n);
            if (!RecordVisible() || (IsDeleted() && !showDeleted_)) continue;
            bool all = true;
            for (size_t i = 0; i < numbers.size() && all; ++i) {
                std::string have = upper(trimmed(FormatGet(numbers[i])));
                std::string want = upper(trimmed(values[i]));
                // With partial only the last field is compared by its beginning. Values "Smith"
                // and "Lo" match Smith in London but not Smithson in London, and an empty last
                // value matches whatever the field holds.
                all = (partial && i + 1 == numbers.size()) ? have.compare(0, want.size(), want) == 0 : have == want;
            }
            if (all) found = n;
        }
    } catch (...) {
        if (!cacheWas && !tag_) SetCacheActive(false);
        throw;
    }
    if (!cacheWas || tag_) SetCacheActive(false);
    if (!found) {
        GoTo(kGoFirst);
        return false;
    }
    DVO_dBaseFld::GoTo(found);
    if (tag_) tag_->SyncToRecord(*this);
    return true;
}

// filterActive_ is left alone: it is the caller's switch and outlives any one filter text.
void DVO_dBHandler::DropFilter() {
    filter_.reset();
    filterText_.clear();
    filterSet_.Clear();
    filterBuilt_ = false;
}

void DVO_dBHandler::SetFilter(const std::string& text, bool caseInsensitive, bool rebuild, bool partialCompare) {
    filterSet_.Clear();
    filterBuilt_ = false;
    if (TrimRightCtl(TrimLeftCtl(text)).empty()) {
        DropFilter();
        return;
    }
    bool active = filterActive_;
    bool compile = !filter_ || text != filterText_ || caseInsensitive != filterCase_ || partialCompare != filterPartial_;
    try {
        if (compile) {
            filter_.reset();
            filterText_ = text;
            filterCase_ = caseInsensitive;
            filterPartial_ = partialCompare;
            // The expression becomes filter_ only after it has compiled. If compiling or building
            // fails, the filter is dropped as a whole before the error goes on, so no partly
            // filled set stays in use.
            auto expression = std::make_unique<TdvExpHandler>(ExpLink(), "", "");
            expression->CaseInsensitive = caseInsensitive;
            expression->PartialCompare = partialCompare;
            expression->Compile(TdvExpHandler::RemoveAlias(TableBaseName(), text));
            filter_ = std::move(expression);
        }
        if (compile || rebuild) BuildFilterSet();
    } catch (...) {
        DropFilter();
        filterActive_ = active;
        throw;
    }
    filterActive_ = active;
}

void DVO_dBHandler::RefreshFilter() {
    if (filter_) SetFilter(filterText_, filterCase_, true, filterPartial_);
}

// Evaluates the filter on each record in file order and sets the bit of those that pass. The base
// GoTo is used, so tag order and deletion marks play no part: deleted records get their bits too,
// and GoTo hides them separately.
void DVO_dBHandler::BuildFilterSet() {
    auto started = std::chrono::steady_clock::now();
    int64_t former = recordNumber_;
    bool cacheWas = cacheActive_;
    bool formerEof = eof_;
    bool formerBof = bof_;
    SetCacheActive(true);
    // The set must cover records other handles have added, so the count is read again before the
    // set is sized.
    RefreshHeader();
    filterSet_.Clear();
    filterSet_.Grow(recordCount_ + 1);
    TdvExpValue result;
    try {
        for (int64_t n = 1; n <= recordCount_; ++n) {
            DVO_dBaseFld::GoTo(n);
            filter_->Evaluate(result);
            if (result.Type != kExpBoolean) RaiseError("Filter expression must return boolean result");
            if (result.Logical) filterSet_.SetBit(n, 1);
        }
        if (recordCount_ == 0) {
            // Nothing to read: the expression's type is checked on a blank record.
            BlankRecord();
            filter_->Evaluate(result);
            if (result.Type != kExpBoolean) RaiseError("Filter expression must return boolean result");
        }
    } catch (...) {
        filterSet_.Clear();
        if (!cacheWas) SetCacheActive(false);
        if (former >= 1 && former <= recordCount_) DVO_dBaseFld::GoTo(former);
        throw;
    }
    if (!cacheWas) SetCacheActive(false);
    // This comes before the move below, so that a table without a former position goes to the
    // first record the new filter lets through.
    filterBuilt_ = true;
    if (former >= 1 && former <= recordCount_) {
        DVO_dBaseFld::GoTo(former);
        // Reading the former record again sets the flags anew, so a table that stood at either end
        // gets its flags back explicitly.
        eof_ = formerEof;
        bof_ = formerBof;
    } else {
        GoTo(kGoFirst);
    }
    filterMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

// Without exact the count comes from the header and includes deleted and filtered records. With
// exact the table is walked with GoTo, so the filter, the tag and its range and hidden deleted
// records all count, at the cost of reading each visible record.
int64_t DVO_dBHandler::CountRecords(bool exact) {
    if (!exact) {
        RefreshHeader();
        return recordCount_;
    }
    int64_t former = recordNumber_;
    int64_t count = 0;
    GoTo(kGoFirst);
    while (!eof_ && recordCount_ > 0) {
        ++count;
        GoTo(kGoNext);
    }
    if (former >= 1 && former <= recordCount_) GoTo(former);
    return count;
}

// Changes, sets or removes the key of the table, its memo file and its open index files together.
// It needs the table to itself and does nothing when the key stays the same. The keys in memory
// change only after the files have been replaced, so a failure leaves this handle working with the
// old key.
void DVO_dBHandler::SetPassword(const std::string& newKey) {
    if (IsShared()) RaiseError("%s requires full access to file %s", "SetPassword", FileName().c_str());
    if ((encrypted_ && newKey == readKey_) || (!encrypted_ && newKey.empty())) return;
    WritePending();
    // The copies start from a header that tells the current record count.
    if (headerChanged_) WriteHeader(true);
    int64_t former = recordNumber_;
    bool cacheWas = cacheActive_;
    bool hasMemoFields = false;
    for (int no = 1; no <= FieldCount(); ++no) hasMemoFields = hasMemoFields || IsMemoField(no);
    // The copies are taken from the files on disk, so changes still held in memory must be written
    // out first.
    if (hasMemoFields) OpenMemo()->Flush();
    for (auto& file : indexes_)
        if (file->Disk()) file->Disk()->Flush();

    // Every file is re-keyed in a private copy that has no name yet; the
    // copies replace the files only when all of them are done, so a failure
    // on the way (a full disk, a lock) leaves every file as it was, readable
    // with the old key.
    std::vector<TFileReplacement> copies;
    // The entry joins the list before its content is copied, so a failed copy is discarded with
    // the others. The returned reference holds only until the next call, because adding an entry
    // may move the earlier ones.
    auto copyOf = [&](const std::string& original) -> TFileReplacement& {
        copies.push_back(TFileReplacement{original, CreateUnnamedFile(original)});
        CopyFileInto(original, copies.back().Copy.Fd);
        return copies.back();
    };
    std::unique_ptr<DVobjMemo> ownMemo;
    std::vector<uint8_t> descriptors(descriptorArea_.size());
    try {
        SetCacheActive(true);
        TFileReplacement& tableCopy = copyOf(FileName());
        DVO_DiskFile table(tableCopy.Copy.Path, true, false);
        table.Open();
        if (hasMemoFields) {
            // Memos are read from and written to the memo file's copy.
            TFileReplacement& memoCopy = copyOf(memo_->FileName());
            // The original memo object is set aside, and memo_ stands for the copy meanwhile,
            // reading with the old key and writing with the new one. MemoText and MemoPut then
            // re-key a memo just by reading it and putting it back.
            ownMemo = std::move(memo_);
            memo_ = DVobjMemo::OpenFor(VersionByte(), false, true, readKey_, FileName(), memoCopy.Copy.Path);
            memo_->SetKeys(readKey_, newKey);
        }
        std::vector<uint8_t> out(static_cast<size_t>(recordLength_));
        for (int64_t number = 1; number <= recordCount_; ++number) {
            ReadRecordInto(number, recordBuffer_.data());
            for (int no = 1; hasMemoFields && no <= FieldCount(); ++no) {
                if (!IsMemoField(no) || MemoSize(no) == 0) continue;
                std::string text = MemoText(no);
                int64_t size = static_cast<int64_t>(text.size());
                MemoPut(no, text.data(), size);
            }
            // The record is scrambled after its memos have been put, so a block reference that
            // MemoPut changes in recordBuffer_ goes into the copy as well.
            ScrambleBuffer(newKey, recordBuffer_.data(), out.data(), static_cast<int32_t>(recordLength_), 1);
            table.WriteAt(out.data(), recordLength_, RecordOffset(number));
        }
        // The descriptors are held in memory as the file stores them, so they are unscrambled with
        // the old key before the new one is applied. The result waits in a local buffer until the
        // files have really been replaced.
        std::vector<uint8_t> plain(descriptorArea_.size());
        ScrambleBuffer(readKey_, descriptorArea_.data(), plain.data(), static_cast<int32_t>(plain.size()), 0);
        ScrambleBuffer(newKey, plain.data(), descriptors.data(), static_cast<int32_t>(plain.size()), 1);
        table.WriteAt(descriptors.data(), static_cast<int64_t>(descriptors.size()), 32);
        const uint8_t flag = newKey.empty() ? 0 : 1;
        table.WriteAt(&flag, 1, 15);
        table.Flush();
        table.Close();
        if (hasMemoFields) {
            memo_->Flush();
            memo_.reset();
            memo_ = std::move(ownMemo);
        }
        // Every whole block of the open index files goes over to the new key.
        for (auto& file : indexes_) {
            if (!file->Disk()) continue;
            TFileReplacement& indexCopy = copyOf(file->Path());
            file->ReencryptCopy(indexCopy.Copy.Path, readKey_, newKey);
        }
    } catch (...) {
        // The memo object for the copy gives way to the original, and the unnamed copies are
        // discarded. recordBuffer_ was used for the conversion, so the last read is forgotten and
        // the former record is fetched again.
        if (ownMemo) memo_ = std::move(ownMemo);
        for (TFileReplacement& c : copies) DiscardUnnamedFile(c.Copy);
        lastReadNumber_ = 0;
        if (!cacheWas) SetCacheActive(false);
        if (former >= 1 && former <= recordCount_) GoTo(former);
        throw;
    }

    // The copies take the files' names, all of them or none; the open files
    // follow the names, under the new key or, when the copies could not
    // take them, the old one.
    DVO_DiskFile::Close();
    if (memo_) memo_->Close();
    for (auto& file : indexes_) {
        for (int t = 0; t < file->TagCount(); ++t) file->TagByIndex(t)->Release();
        if (file->Disk()) file->Disk()->Close();
    }
    // The error is held back until the files are open again, because the handle must be usable
    // after a failed replacement too.
    std::exception_ptr failed;
    try {
        ReplaceFilesTogether(copies);
    } catch (...) {
        failed = std::current_exception();
    }
    DVO_DiskFile::Open();
    // The cache holds bytes as the old file stored them, which the new key could not read.
    DropCache();
    memo_.reset();
    for (auto& file : indexes_) file->ReopenDisk();
    if (failed) {
        lastReadNumber_ = 0;
        if (cacheWas) SetCacheActive(true);
        if (former >= 1 && former <= recordCount_) GoTo(former);
        std::rethrow_exception(failed);
    }

    readKey_ = writeKey_ = newKey;
    encrypted_ = !newKey.empty();
    descriptorArea_ = std::move(descriptors);
    header_[15] = encrypted_ ? 1 : 0;
    lastReadNumber_ = 0;
    if (cacheWas) SetCacheActive(true);
    if (former >= 1 && former <= recordCount_) GoTo(former);
}

namespace {

// A name beside the file that is not taken yet.
std::string FreeSiblingName(const std::string& file, const char* kind) {
    // The counter is shared by all threads, so two calls in one process never try the same name.
    // For /data/cust.dbf, kind "new", process 812 and count 3 the name is
    // /data/.cust.dbf.new812_3. It lies in the file's own folder because hard links and renames
    // work only within one file system.
    static std::atomic<unsigned> counter{0};
    const std::string folder = ExtractFilePath(file);
    for (;;) {
        std::string name = folder + "." + ExtractFileName(file) + "." + kind + std::to_string(::getpid()) + "_" +
                           std::to_string(++counter);
        // Taken or not, a name that cannot be looked at fails where it is used.
        struct stat st;
        // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
        // taken.
        if (::lstat(name.c_str(), &st) != 0) return name;
    }
}

// A second name for the file: a hard link, or a copy where links fail.
void KeepUnder(const std::string& file, const std::string& name) {
    // A hard link keeps the old content reachable without copying it: when another file later
    // takes over the original name, only that name is replaced.
    if (::link(file.c_str(), name.c_str()) == 0) return;
    // O_EXCL makes the call fail if the name has been taken in the meantime, so another file is
    // never overwritten.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw EInOutError("Cannot create file " + name + ": " + std::strerror(errno));
    try {
        CopyFileInto(file, fd);
    } catch (...) {
        ::close(fd);
        ::unlink(name.c_str());
        throw;
    }
    ::close(fd);
}

}  // namespace

// Works in two passes. The first gives each copy a name beside its original and each original a
// second name; the second renames the copies over the originals. Whatever can fail for lack of
// space or rights is mostly met in the first pass, while the originals still have their names and
// content.
void ReplaceFilesTogether(std::vector<TFileReplacement>& files, TRenameFile renameFile) {
    struct Names {
        std::string Copy;  // the copy's name beside the file
        std::string Kept;  // the file's second name
    };
    std::vector<Names> names(files.size());
    // An empty name means there is nothing to remove. The steps below clear a name once it has
    // been used up or must be kept.
    auto removeLeftovers = [&] {
        for (Names& n : names) {
            if (!n.Copy.empty()) ::unlink(n.Copy.c_str());
            if (!n.Kept.empty()) ::unlink(n.Kept.c_str());
        }
        for (TFileReplacement& f : files) DiscardUnnamedFile(f.Copy);
    };
    try {
        for (size_t i = 0; i < files.size(); ++i) {
            names[i].Copy = FreeSiblingName(files[i].Original, "new");
            LinkUnnamedFile(files[i].Copy, names[i].Copy);
            names[i].Kept = FreeSiblingName(files[i].Original, "old");
            KeepUnder(files[i].Original, names[i].Kept);
        }
    } catch (...) {
        removeLeftovers();
        throw;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (renameFile(names[i].Copy.c_str(), files[i].Original.c_str()) == 0) {
            names[i].Copy.clear();
            continue;
        }
        std::string message = "Cannot replace file " + files[i].Original + ": " + std::strerror(errno);
        // Every file replaced so far gets its former content back; one that
        // cannot keeps it under the second name, which the message gives.
        for (size_t j = 0; j < i; ++j) {
            if (::rename(names[j].Kept.c_str(), files[j].Original.c_str()) != 0)
                message += "; the former " + files[j].Original + " is kept as " + names[j].Kept;
            names[j].Kept.clear();
        }
        removeLeftovers();
        throw EInOutError(message);
    }
    // All files are replaced, so the second names, the last hold on the old content, can go.
    for (Names& n : names) ::unlink(n.Kept.c_str());
}

}  // namespace dbf
