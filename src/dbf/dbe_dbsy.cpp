#include "dbf/dbe_dbsy.h"

#include "dbf/dbe_encrxm.h"
#include "dbf/dbe_sql.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace dbf {

DVO_dBHandler::DVO_dBHandler(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                             const TdvFileNames* names)
    : DVO_dBaseFld(fileName, key, readWrite, shared, names) {}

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
        filterSet_.Grow(value + 1);
        filterSet_.SetBit(value, passes ? 1 : 0);
    }
}

bool DVO_dBHandler::FilterInEffect() const {
    return filterActive_ && filterBuilt_ && filter_ && filter_->OperandCount() > 0;
}

bool DVO_dBHandler::RecordVisible() { return !FilterInEffect() || filterSet_.TestBit(recordNumber_); }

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

void DVO_dBHandler::GoTo(int64_t position) {
    if (position == 0) {
        BlankRecord();
        eof_ = true;
        return;
    }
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

void DVO_dBHandler::BuildFilterSet() {
    auto started = std::chrono::steady_clock::now();
    int64_t former = recordNumber_;
    bool cacheWas = cacheActive_;
    bool formerEof = eof_;
    bool formerBof = bof_;
    SetCacheActive(true);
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
    filterBuilt_ = true;
    if (former >= 1 && former <= recordCount_) {
        DVO_dBaseFld::GoTo(former);
        eof_ = formerEof;
        bof_ = formerBof;
    } else {
        GoTo(kGoFirst);
    }
    filterMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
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
