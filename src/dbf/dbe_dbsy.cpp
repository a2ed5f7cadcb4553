#include "dbf/dbe_dbsy.h"

#include "dbf/dbe_encrxm.h"

#include <algorithm>
#include <cstring>

namespace dbf {

DVO_dBHandler::DVO_dBHandler(const std::string& fileName, const std::string& key, bool readWrite, bool shared)
    : DVO_dBaseFld(fileName, key, readWrite, shared) {}

DVO_dBHandler::~DVO_dBHandler() {
    // A destructor cannot report; TdvDBFTable::Close writes everything first.
    try {
        WritePending();
    } catch (const Exception&) {
    }
}

bool DVO_dBHandler::BufferAppend(int64_t number, const uint8_t* record) {
    if (IsShared() || !IsReadWrite()) return false;
    int64_t offset = RecordOffset(number);
    if (!pending_.empty() && offset != pendingStart_ + static_cast<int64_t>(pending_.size())) WritePending();
    if (pending_.empty()) pendingStart_ = offset;
    size_t at = pending_.size();
    pending_.resize(at + static_cast<size_t>(recordLength_));
    if (encrypted_) {
        ScrambleBuffer(writeKey_, record, pending_.data() + at, static_cast<int32_t>(recordLength_), 1);
    } else {
        std::memcpy(pending_.data() + at, record, static_cast<size_t>(recordLength_));
    }
    if (static_cast<int64_t>(pending_.size()) + recordLength_ > kAppendBufferBytes) WritePending();
    return true;
}

void DVO_dBHandler::WritePending() {
    if (pending_.empty()) return;
    std::vector<uint8_t> out;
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
    out.clear();
    pending_.swap(out);
}

void DVO_dBHandler::FlushAppends() {
    WritePending();
    WriteHeader(false);
}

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

int64_t DVO_dBHandler::ReadAt(void* buffer, int64_t count, int64_t offset) {
    WritePending();
    if (!cacheActive_ || offset < headerLength_ || count > static_cast<int64_t>(cache_.size())) {
        return DVO_dBaseFld::ReadAt(buffer, count, offset);
    }
    if (offset >= cacheStart_ && offset + count <= cacheEnd_) {
        std::memcpy(buffer, cache_.data() + (offset - cacheStart_), static_cast<size_t>(count));
        return count;
    }
    int64_t got = DVO_dBaseFld::ReadAt(cache_.data(), static_cast<int64_t>(cache_.size()), offset);
    cacheStart_ = offset;
    cacheEnd_ = offset + got;
    int64_t n = std::min(count, got);
    if (n > 0) std::memcpy(buffer, cache_.data(), static_cast<size_t>(n));
    return std::max<int64_t>(n, 0);
}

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
    std::vector<uint8_t>().swap(cache_);
    cacheActive_ = false;
    cacheStart_ = cacheEnd_ = 0;
    recordsPerBuffer_ = 0;
}

void DVO_dBHandler::SetUseCache(bool value) {
    useCache_ = value;
    if (!value) DropCache();
}

void DVO_dBHandler::LockIndexes() {}
void DVO_dBHandler::UnlockIndexes() {}
bool DVO_dBHandler::IndexesOpen() { return false; }

void DVO_dBHandler::SetLockProtocol(TdvLockProtocol protocol) { DVO_dBaseFld::SetLockProtocol(protocol); }

void DVO_dBHandler::Append() {
    LockIndexes();
    try {
        DVO_dBaseFld::Append();
    } catch (...) {
        UnlockIndexes();
        throw;
    }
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

void DVO_dBHandler::Notify(int code, int64_t value) { DVO_dBaseFld::Notify(code, value); }

bool DVO_dBHandler::RecordVisible() { return true; }

void DVO_dBHandler::GoTo(int64_t position) {
    if (position == 0) {
        BlankRecord();
        eof_ = true;
        return;
    }
    DVO_dBaseFld::GoTo(position);
    if (position < kGoLast || position > kGoNext) return;
    // Moving to first or next continues forward, to last or previous backward.
    int64_t step = (position == kGoFirst || position == kGoNext) ? kGoNext : kGoPrevious;
    while (!eof_ && !bof_ && (!RecordVisible() || (IsDeleted() && !showDeleted_))) DVO_dBaseFld::GoTo(step);
}

void DVO_dBHandler::Skip(int64_t count) {
    if (count == 0) {
        GoTo(kGoCurrent);
        return;
    }
    if (FilterInEffect() || !showDeleted_) {
        int64_t step = count > 0 ? kGoNext : kGoPrevious;
        for (int64_t i = 0; i < (count > 0 ? count : -count); ++i) {
            GoTo(step);
            if (eof_ || bof_) break;
        }
        return;
    }
    if (recordCount_ == 0) RefreshHeader();
    int64_t target = recordNumber_ + count;
    int64_t clamped = std::clamp<int64_t>(target, 1, std::max<int64_t>(1, recordCount_));
    GoTo(clamped);
    if (target > recordCount_) eof_ = true;
    else if (target < 1) bof_ = true;
}

bool DVO_dBHandler::Seek(const std::string&) {
    found_ = false;
    eof_ = true;
    return false;
}

void DVO_dBHandler::SelectTag(const std::string& name, bool keepPosition) {
    size_t b = name.find_first_not_of(' ');
    if (b != std::string::npos) {
        RaiseError("Cannot find index tag %s", UpperLocale(name.substr(b, name.find_last_not_of(' ') - b + 1)).c_str());
    }
    SetCacheActive(true);
    if (!keepPosition) GoTo(kGoFirst);
}

void DVO_dBHandler::SetFilter(const std::string& text, bool, bool, bool) {
    filterText_.clear();
    if (text.find_first_not_of(' ') == std::string::npos) return;
    throw EDravelExpression("Filter expressions are not available for table " + FileName());
}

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

void DVO_dBHandler::SetPassword(const std::string& newKey) {
    if (IsShared()) RaiseError("%s requires full access to file %s", "SetPassword", FileName().c_str());
    if ((encrypted_ && newKey == readKey_) || (!encrypted_ && newKey.empty())) return;
    int64_t former = recordNumber_;
    bool cacheWas = cacheActive_;
    SetCacheActive(true);

    // Records are read with the old key and written with the new one; the
    // memo object follows the same pair while memos are copied.
    writeKey_ = newKey;
    bool hasMemoFields = false;
    for (int no = 1; no <= FieldCount(); ++no) hasMemoFields = hasMemoFields || IsMemoField(no);
    if (hasMemoFields) OpenMemo()->SetKeys(readKey_, writeKey_);
    for (int64_t number = 1; number <= recordCount_; ++number) {
        ReadRecordInto(number, recordBuffer_.data());
        for (int no = 1; no <= FieldCount(); ++no) {
            if (!IsMemoField(no) || MemoSize(no) == 0) continue;
            std::string text = MemoText(no);
            int64_t size = static_cast<int64_t>(text.size());
            MemoPut(no, text.data(), size);
        }
        std::vector<uint8_t> out(static_cast<size_t>(recordLength_));
        ScrambleBuffer(newKey, recordBuffer_.data(), out.data(), static_cast<int32_t>(recordLength_), 1);
        WriteAt(out.data(), recordLength_, RecordOffset(number));
    }
    std::vector<uint8_t> plain(descriptorArea_.size());
    ScrambleBuffer(readKey_, descriptorArea_.data(), plain.data(), static_cast<int32_t>(plain.size()), 0);
    ScrambleBuffer(newKey, plain.data(), descriptorArea_.data(), static_cast<int32_t>(plain.size()), 1);
    WriteAt(descriptorArea_.data(), static_cast<int64_t>(descriptorArea_.size()), 32);

    readKey_ = newKey;
    encrypted_ = !newKey.empty();
    if (hasMemoFields) OpenMemo()->SetKeys(readKey_, writeKey_);
    headerChanged_ = true;
    WriteHeader(true);
    lastReadNumber_ = 0;
    if (!cacheWas) SetCacheActive(false);
    if (former >= 1 && former <= recordCount_) GoTo(former);
}

}  // namespace dbf
