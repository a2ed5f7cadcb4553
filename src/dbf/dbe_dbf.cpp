/*
 * Creates, reads and writes dBase and FoxPro tables. The builders collect field descriptors
 * through AddField and write an empty table, with its memo file if needed, in Build. The record
 * layer parses the header on opening and moves whole records between the file and recordBuffer_:
 * GoTo fills it, Append and PutRecord write it. The field layer converts between values and slices
 * of that buffer, so a changed field reaches the table only with the next Append or PutRecord. In
 * a shared table the header's record count and change stamp tell what other users did, and
 * byte-range locks guard appends.
 */
#include "dbf/dbe_dbf.h"

#include "dbf/dbe_date.h"
#include "dbf/dbe_encrxm.h"

#include "platform/sys/DateTime.h"
#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace dbf {

namespace {

// A version 0x30 header carries this many bytes more after the end mark, which must not be taken
// for descriptors: a header of 328 bytes leaves 328 - 33 - 263 = 32, one field.
constexpr int64_t kFoxBacklinkSize = 263;
constexpr int kHeaderLockTries = 100;
// One less than the day number of 1 Jan 0001, so that day counts as 1 and gives 86400000
// milliseconds. The value 0 stays free for an empty date and time.
constexpr int64_t kJulianDayOfYearOne = 1721425;

uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The longest prefix of whole characters that fits `width` bytes.
std::string_view CutToWidth(std::string_view text, size_t width) {
    if (text.size() <= width) return text;
    size_t pos = 0, fits = 0;
    while (pos < text.size()) {
        // The cut never splits a character: "aé" takes three bytes, so a width of 2 keeps only
        // "a".
        size_t next = pos;
        Utf8Next(text, next);
        if (next > width) break;
        fits = pos = next;
    }
    return text.substr(0, fits);
}

std::string TrimBlanks(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

std::string TrimRightBlanks(std::string_view text) {
    size_t e = text.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

// Fixed-point text with "." whatever the locale; empty when it cannot be
// formed (the caller treats that as too big).
std::string FixedText(double value, int decimals) {
    if (value == 0) value = 0;  // no "-0"
    // Large enough for any double: at most 309 digits before the point, a sign, the point and the
    // 255 decimals a descriptor byte can ask for.
    char buffer[1100];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return {};
    std::string text(buffer, r.ptr);
    // Rounding can leave a sign on nothing: -0.001 with two decimals is formed as "-0.00" and
    // becomes "0.00".
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// The whole text must be a number, so "12abc" fails. from_chars takes no leading "+", which is why
// it is skipped, and it does accept "inf" and "nan", which the last test turns down.
bool ParseNumber(std::string_view text, double& value) {
    std::string trimmed = TrimBlanks(text);
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    auto r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last && std::isfinite(value);
}

// Also false for "12.5" and for values beyond 64 bits; StrPut then tries ParseNumber.
bool ParseInteger(std::string_view text, int64_t& value) {
    std::string trimmed = TrimBlanks(text);
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    auto r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last;
}

// The stamp packs the time into bit fields: 10 bits of milliseconds, 6 of seconds, 6 of minutes,
// then the hour. 01:02:03.004 gives ((1 * 64 + 2) * 64 + 3) * 1024 + 4 = 4328452. The date goes
// out separately as year without century, month and day.
void CurrentDateAndStamp(uint8_t date[3], uint32_t& stamp) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(Now(), y, mo, d, h, mi, s, ms);
    date[0] = static_cast<uint8_t>(y % 100);
    date[1] = static_cast<uint8_t>(mo);
    date[2] = static_cast<uint8_t>(d);
    stamp = ((static_cast<uint32_t>(h) * 64 + static_cast<uint32_t>(mi)) * 64 + static_cast<uint32_t>(s)) * 1024 +
            static_cast<uint32_t>(ms);
}

}  // namespace

// ---------------------------------------------------------------- builders

std::string StoredFieldName(const std::string& name) { return std::string(CutToWidth(Utf8UpperCase(name), 10)); }

DVO_DBFBuild::DVO_DBFBuild(const std::string& tableName) : DVO_DBFBuild(tableName, 0x83) {}

// memoVersion is only a candidate for the header's first byte: Build uses it when a memo field was
// added and plainVersion_ otherwise.
DVO_DBFBuild::DVO_DBFBuild(const std::string& tableName, uint8_t memoVersion) : memoVersion_(memoVersion) {
    fileName_ = DefaultExtension(TrimBlanks(tableName), kTableExtension);
    baseName_ = BaseName(fileName_);
}

DVO_DBFBuild::~DVO_DBFBuild() = default;

void DVO_DBFBuild::SetFileNames(const TdvFileNames& names) {
    fileName_ = names.Table;
    memoFileName_ = names.Memo;
    baseName_ = names.BaseName;
}

// Depends on the fields added so far: empty until AddField has seen a memo type. A name given
// through SetFileNames wins over the one derived from the table's name.
std::string DVO_DBFBuild::MemoFileName() const {
    if (!hasMemo_) return {};
    if (!memoFileName_.empty()) return memoFileName_;
    return DVobjMemo::MemoFileName(DVO_DiskFile::NormalizeName(fileName_), MemoExtensionText());
}

// Prepares the 32-byte descriptor as it will stand in the file: name from byte 0, type at 11, size
// at 16 and 17. The name has at most 10 bytes, so a zero always ends it. A field without a name is
// ignored. Sizes are not checked here but in Build.
void DVO_DBFBuild::AddField(const std::string& name, const std::string& type, int length, int decimals) {
    if (name.empty()) return;
    PendingField field{};
    field.descriptor.fill(0);
    field.name = StoredFieldName(name);
    std::memcpy(field.descriptor.data(), field.name.data(), field.name.size());
    char t = type.empty() ? ' ' : UpperCase(type.substr(0, 1))[0];
    field.type = t;
    field.descriptor[11] = static_cast<uint8_t>(t);
    switch (t) {
    case 'B':
    case 'G':
    case 'M':
        // The field holds the memo's block number as ten characters of text, whatever length the
        // caller asked for.
        length = 10;
        decimals = 0;
        hasMemo_ = true;
        break;
    case 'D':
        length = 8;
        decimals = 0;
        break;
    case 'L':
        length = 1;
        decimals = 0;
        break;
    default: break;
    }
    field.length = length;
    field.decimals = decimals;
    // A character field uses the decimals byte as the high byte of its length: 300 is stored as 44
    // and 1, and the reader gets 44 + 256 * 1 back. Its decimals are therefore not stored.
    if (t == 'C') {
        field.descriptor[16] = static_cast<uint8_t>(length % 256);
        field.descriptor[17] = static_cast<uint8_t>(length / 256);
    } else {
        field.descriptor[16] = static_cast<uint8_t>(length);
        field.descriptor[17] = static_cast<uint8_t>(decimals);
    }
    recordLength_ += length;
    fields_.push_back(field);
}

void DVO_DBFBuild::Build() {
    // Lengths that do not fit their bytes would give a header that does not
    // describe its records; refuse them before any file is touched.
    if (fields_.size() > static_cast<size_t>(kMaxFieldCount)) {
        RaiseError("Table %s has %d fields; a table holds at most %d", fileName_.c_str(),
                   static_cast<int>(fields_.size()), kMaxFieldCount);
    }
    for (const PendingField& f : fields_) {
        // Only a character field has two bytes for its length; any other type must fit one.
        int64_t limit = f.type == 'C' ? kMaxRecordLength : 255;
        if (f.length < 0 || f.length > limit || f.decimals < 0 || f.decimals > 255) {
            RaiseError("Field %s of table %s has the invalid size %lld,%d", f.name.c_str(), fileName_.c_str(),
                       static_cast<long long>(f.length), f.decimals);
        }
    }
    if (recordLength_ > kMaxRecordLength) {
        RaiseError("Record length %lld of table %s exceeds the maximum of %lld bytes",
                   static_cast<long long>(recordLength_), fileName_.c_str(), static_cast<long long>(kMaxRecordLength));
    }

    table_ = std::make_unique<DVO_DiskFile>(fileName_, true, false);
    table_->CreateAndOpen();
    size_t n = fields_.size();
    // The 32-byte prefix, the descriptors, the end mark and the end-of-file mark. The header
    // length leaves out the last byte: one field gives a header of 65 bytes in a file of 66, and
    // the first record will later overwrite the file mark.
    std::vector<uint8_t> bytes(32 * n + 34, 0);
    bytes[0] = hasMemo_ ? memoVersion_ : plainVersion_;
    uint32_t stamp = 0;
    CurrentDateAndStamp(&bytes[1], stamp);
    PutLE16(&bytes[8], static_cast<uint32_t>(32 * n + 33));
    PutLE16(&bytes[10], static_cast<uint32_t>(recordLength_));
    bytes[29] = languageDriver_;
    for (size_t i = 0; i < n; ++i) std::memcpy(&bytes[32 * (i + 1)], fields_[i].descriptor.data(), 32);
    bytes[32 * (n + 1)] = kHeaderEnd;
    bytes[32 * (n + 1) + 1] = kEofMark;
    table_->WriteAt(bytes.data(), static_cast<int64_t>(bytes.size()), 0);

    // The memo file is closed at once, while table_ stays open. built_ is set last, so a failure
    // in either file leaves it false.
    if (hasMemo_) {
        DVO_DiskFile memo(MemoFileName(), true, false);
        memo.CreateAndOpen();
        WriteMemoFile(memo);
        memo.Close();
    }
    built_ = true;
}

// Block 0 is this 512-byte header, so the next free block is 1. The base name starts at byte 8 and
// is cut to the 504 bytes left.
void DVO_DBFBuild::WriteMemoFile(DVO_DiskFile& memo) {
    std::vector<uint8_t> bytes(513, 0);
    PutLE32(&bytes[0], 1);
    std::string base = baseName_.substr(0, 504);
    std::memcpy(&bytes[8], base.data(), base.size());
    bytes[512] = kEofMark;
    memo.WriteAt(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
}

DVO_DB4Build::DVO_DB4Build(const std::string& tableName) : DVO_DBFBuild(tableName, 0x8B) {}

// Only 24 bytes are written. The name has room for 8 bytes here, and the block size is stored
// explicitly as 512.
void DVO_DB4Build::WriteMemoFile(DVO_DiskFile& memo) {
    uint8_t bytes[24] = {};
    PutLE32(&bytes[0], 1);
    std::string base = baseName_.substr(0, 8);
    std::memcpy(&bytes[8], base.data(), base.size());
    bytes[18] = 2;
    bytes[19] = 1;
    PutLE32(&bytes[20], 512);
    memo.WriteAt(bytes, sizeof bytes, 0);
}

DVO_DBFoxBuild::DVO_DBFoxBuild(const std::string& tableName) : DVO_DBFBuild(tableName, 0xF5) {}

void DVO_DBFoxBuild::WriteMemoFile(DVO_DiskFile& memo) {
    // Block 8 of 64 bytes starts at byte 512, directly behind this header.
    std::vector<uint8_t> bytes(512, 0);
    bytes[3] = 8;   // next free block, big-endian
    bytes[7] = 64;  // block size, big-endian
    memo.WriteAt(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
}

// ------------------------------------------------------------ record layer

DVO_dBaseDBF::DVO_dBaseDBF(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                           const TdvFileNames* names)
    : DVO_DiskFile(names ? names->Table : DefaultExtension(fileName, kTableExtension), readWrite, shared),
      readKey_(key),
      writeKey_(key) {
    const char* name = FileName().c_str();
    baseName_ = Utf8UpperCase(names ? names->BaseName : BaseName(FileName()));
    if (names) memoFileName_ = names->Memo;
    SetLockProtocol(TdvLockProtocol::Default);
    Open();

    if (ReadAt(header_, 32, 0) != 32) RaiseError("Error on Read of file %s", name);
    uint8_t version = header_[0];
    if (version != 0x03 && version != 0x04 && version != 0x30 && version != 0x83 && version != 0x8B &&
        version != 0xF5) {
        RaiseError("Table Header for %s is invalid", name);
    }
    recordCount_ = GetLE32(header_ + 4);
    headerLength_ = GetLE16(header_ + 8);
    recordLength_ = GetLE16(header_ + 10);
    encrypted_ = header_[15] != 0;
    changeStamp_ = GetLE32(header_ + 16);
    tableFlags_ = header_[28] & 7;
    // In the older versions the version byte alone tells of a memo file; version 0x30 tells it by
    // bit 2 of the table flags.
    hasMemo_ = version == 0x83 || version == 0x8B || version == 0xF5 || (version == 0x30 && (tableFlags_ & 2) != 0);
    // Key and file must agree in both directions: a missing key would leave the records
    // unreadable, and a needless one would point to the wrong table.
    if (encrypted_ && key.empty()) RaiseEncryption("No Password for encrypted file %s", name);
    if (!encrypted_ && !key.empty()) RaiseEncryption("A Password is included for unencrypted file %s", name);

    int64_t fileSize = FileSize();
    // The 33 bytes are the 32-byte prefix and the end mark. The test also keeps recordLength_
    // above zero, which the division in the damage message below needs.
    int64_t area = headerLength_ - 33 - (version == 0x30 ? kFoxBacklinkSize : 0);
    if (area < 0 || headerLength_ > fileSize || recordLength_ < 1) RaiseError("Table Header for %s is invalid", name);
    descriptorArea_.resize(static_cast<size_t>(area));
    if (ReadAt(descriptorArea_.data(), area, 32) != area) RaiseError("Error on Read of file %s", name);
    // descriptorArea_ keeps the bytes as the file has them; only this copy is unscrambled and
    // parsed.
    std::vector<uint8_t> plain(descriptorArea_);
    if (encrypted_) ScrambleBuffer(readKey_, descriptorArea_.data(), plain.data(), static_cast<int32_t>(area), 0);

    // Some writers leave room after the descriptors; the end mark closes them.
    int64_t offset = 1;
    for (int64_t at = 0; at + 32 <= area; at += 32) {
        const uint8_t* d = plain.data() + at;
        if (d[0] == kHeaderEnd) break;
        DVFieldDesc field;
        size_t nameLength = 0;
        while (nameLength < 11 && d[nameLength] != 0) ++nameLength;
        field.name = TrimRightBlanks(std::string_view(reinterpret_cast<const char*>(d), nameLength));
        field.type = static_cast<char>(d[11]);
        field.length = d[16];
        field.decimals = d[17];
        // The counterpart of AddField's split length. Version 0x30 is read with byte 17 as
        // decimals.
        if (field.type == 'C' && version != 0x30) {
            field.length += 256 * d[17];
            field.decimals = 0;
        }
        // Offsets count from 1 because byte 0 of a record is the deletion flag. Field numbers
        // start at 1 as well, which leaves 0 for "no such field".
        field.offset = static_cast<int>(offset);
        field.number = static_cast<int>(fields_.size()) + 1;
        offset += field.length;
        fields_.push_back(field);
    }
    // This sum is the password check: a wrong key yields descriptors whose lengths are most
    // unlikely to add up to the record length. A plain table may have records longer than its
    // fields, so there only a sum that is too large is an error.
    if (encrypted_ && offset != recordLength_) RaiseEncryption("Invalid password for encrypted file %s", name);
    if (offset > recordLength_) RaiseError("Table Header for %s is invalid", name);
    // With a header of 65 bytes, records of 11 and a count of 10, the file must have at least 175
    // bytes.
    if (headerLength_ + recordLength_ * recordCount_ > fileSize) {
        RaiseError("Table %s is damaged: its header counts %lld records but the file holds %lld",
                   name, static_cast<long long>(recordCount_),
                   static_cast<long long>((fileSize - headerLength_) / recordLength_));
    }

    // One byte more than a record, so that Append can write the record and the end-of-file mark
    // behind it in a single call.
    recordBuffer_.assign(static_cast<size_t>(recordLength_) + 1, ' ');
    recordBuffer_.back() = kEofMark;
    lastRead_ = recordBuffer_;
    scrambleBuffer_.resize(recordBuffer_.size());
    fieldChanged_.assign(fields_.size(), false);
    RefreshHeader();
    Notify(kNotifyOpened, 0);
}

DVO_dBaseDBF::~DVO_dBaseDBF() {
    // A destructor cannot report; TdvDBFTable::Close writes the header first.
    memo_.reset();
    try {
        if (!IsShared() && headerChanged_) WriteHeader(true);
    } catch (const Exception&) {
    }
}

void DVO_dBaseDBF::RecordNotInTable(int64_t number) {
    RaiseError("Record number %lld is not in table %s", static_cast<long long>(number), FileName().c_str());
}

void DVO_dBaseDBF::Notify(int, int64_t) {}
// Nothing is buffered in this layer, so Append writes the record and header itself.
bool DVO_dBaseDBF::BufferAppend(int64_t, const uint8_t*) { return false; }
bool DVO_dBaseDBF::IndexesOpen() { return false; }
void DVO_dBaseDBF::StatusHook(int, int64_t, int64_t) {}

// Chooses the byte ranges used as locks. In each protocol the table range covers the header byte
// at recordLockBase_ and the record bytes counted from it, so a table lock collides with every
// such lock. By default it ends at 1073741824 + 1073741823 - 1 = 2147483646, which is
// recordLockBase_; for DB4Lock the last byte is 4026531839, again the base. Changing one number
// alone breaks this.
void DVO_dBaseDBF::SetLockProtocol(TdvLockProtocol protocol) {
    protocol_ = protocol;
    switch (protocol) {
    case TdvLockProtocol::DB4Lock:
        tableLockStart_ = 1073741824LL;
        recordLockBase_ = 4026531839LL;
        tableLockLength_ = 2952790016LL;
        break;
    case TdvLockProtocol::ClipLock:
        tableLockStart_ = recordLockBase_ = tableLockLength_ = 1000000000LL;
        break;
    default:
        tableLockStart_ = 1073741824LL;
        recordLockBase_ = 2147483646LL;
        tableLockLength_ = 1073741823LL;
        break;
    }
    // A memo file opened later gets the protocol in OpenMemo.
    if (memo_) memo_->SetLockProtocol(protocol);
}

void DVO_dBaseDBF::RefreshHeader() {
    // With nobody else in the file, the count in memory is the valid one and must not be replaced
    // by the one on disk.
    if (!IsShared()) {
        changedByOthers_ = false;
        return;
    }
    uint8_t fresh[32];
    if (ReadAt(fresh, 32, 0) != 32) RaiseError("Error on Read of file %s", FileName().c_str());
    int64_t count = GetLE32(fresh + 4);
    uint32_t stamp = GetLE32(fresh + 16);
    // The program's own header writes update changeStamp_ in memory too, so they do not show up
    // here as somebody else's change.
    changedByOthers_ = count != recordCount_ || stamp != changeStamp_;
    recordCount_ = count;
    changeStamp_ = stamp;
}

// Does nothing unless headerChanged_ is set. Under a lock on the whole table the write is put off
// unless forced; Unlock forces it before the last lock goes.
void DVO_dBaseDBF::WriteHeader(bool force) {
    if (!IsReadWrite() || !headerChanged_ || (!force && lockedWhole_)) return;
    CurrentDateAndStamp(header_ + 1, changeStamp_);
    PutLE32(header_ + 4, static_cast<uint32_t>(recordCount_));
    header_[15] = encrypted_ ? 1 : 0;
    PutLE32(header_ + 16, changeStamp_);
    PutLE32(header_ + 20, userId_);
    // Only the three low bits belong to tableFlags_; the others are kept as read.
    header_[28] = static_cast<uint8_t>((header_[28] & ~7) | tableFlags_);
    WriteAt(header_, 32, 0);
    headerChanged_ = false;
}

// Used by PutRecord, which does not hold the header lock. It therefore writes only the stamp and
// user number at 16 to 23 and, on a new day, version and date at 0 to 3. Writing the count at 4 to
// 7 could undo an append another user has just made.
void DVO_dBaseDBF::StampHeader() {
    if (!IsReadWrite() || !headerChanged_ || lockedWhole_) return;
    uint8_t today[3];
    CurrentDateAndStamp(today, changeStamp_);
    PutLE32(header_ + 16, changeStamp_);
    PutLE32(header_ + 20, userId_);
    WriteAt(header_ + 16, 8, 16);
    if (std::memcmp(today, header_ + 1, 3) != 0) {
        std::memcpy(header_ + 1, today, 3);
        WriteAt(header_, 4, 0);
    }
    headerChanged_ = false;
}

// Reads the record without the byte after it and unscrambles it in place, so target needs
// recordLength_ bytes.
void DVO_dBaseDBF::ReadRecordInto(int64_t number, uint8_t* target) {
    if (ReadAt(target, recordLength_, RecordOffset(number)) != recordLength_) {
        RaiseError("Error on Read of file %s", FileName().c_str());
    }
    if (encrypted_) ScrambleBuffer(readKey_, target, target, static_cast<int32_t>(recordLength_), 0);
}

// The caller's buffer is never altered: scrambling, or adding a missing end mark, happens in
// scrambleBuffer_. withEofMark is for the last record only, since the extra byte would otherwise
// overwrite the deletion flag of the next one.
void DVO_dBaseDBF::WriteRecordBytes(int64_t number, const uint8_t* record, bool withEofMark) {
    int64_t count = recordLength_ + (withEofMark ? 1 : 0);
    const uint8_t* source = record;
    if (encrypted_) {
        ScrambleBuffer(writeKey_, record, scrambleBuffer_.data(), static_cast<int32_t>(recordLength_), 1);
        scrambleBuffer_[static_cast<size_t>(recordLength_)] = kEofMark;
        source = scrambleBuffer_.data();
    } else if (withEofMark && record[recordLength_] != kEofMark) {
        std::memcpy(scrambleBuffer_.data(), record, static_cast<size_t>(recordLength_));
        scrambleBuffer_[static_cast<size_t>(recordLength_)] = kEofMark;
        source = scrambleBuffer_.data();
    }
    WriteAt(source, count, RecordOffset(number));
}

void DVO_dBaseDBF::GoTo(int64_t position) {
    // An empty table may have received records from another user, so the header is read again
    // before both flags are set.
    if (recordCount_ == 0) RefreshHeader();
    if (recordCount_ == 0) {
        eof_ = bof_ = true;
        return;
    }
    if (position == 0) return;
    eof_ = bof_ = false;
    int64_t target = 0;
    switch (position) {
    case kGoCurrent: target = recordNumber_; break;
    case kGoLast: target = recordCount_; break;
    case kGoFirst: target = 1; break;
    case kGoPrevious:
        // Moving back from the first record sets bof_ but keeps the record and the buffer.
        if (recordNumber_ <= 1) {
            bof_ = true;
            return;
        }
        target = recordNumber_ - 1;
        break;
    case kGoNext: target = recordNumber_ + 1; break;
    default:
        if (position < 1) RecordNotInTable(position);
        target = position;
        break;
    }
    if (target < 1) RecordNotInTable(target);
    if (target > recordCount_) {
        // The count may be out of date. With 10 records known, going on from 10 asks for 11: if
        // the file now has 11, it is read; if not, eof_ is set and record 10 stays in the buffer.
        // Anything further out is an error.
        RefreshHeader();
        if (target == recordCount_ + 1) {
            eof_ = true;
            return;
        }
        if (target > recordCount_) RecordNotInTable(target);
    }
    // The first hook runs while the buffer and recordNumber_ still belong to the old record, the
    // second when both belong to the new one. lastRead_ is copied after that, so it includes what
    // the hook may have changed.
    Notify(kNotifyBeforeRead, target);
    ReadRecordInto(target, recordBuffer_.data());
    recordNumber_ = target;
    Notify(kNotifyAfterRead, target);
    lastRead_ = recordBuffer_;
    lastReadNumber_ = target;
}

bool DVO_dBaseDBF::LockRegionTries(int64_t offset, int64_t length) {
    // Waits between tries because another user holds the header only for the length of an append;
    // after the last try LockHeader raises.
    for (int attempt = 0; attempt < kHeaderLockTries; ++attempt) {
        if (LockRegion(offset, length)) return true;
        SleepMs(RetryIntervalMs());
    }
    return false;
}

void DVO_dBaseDBF::LockHeader() {
    if (!IsShared() || lockedWhole_) return;
    if (!LockRegionTries(recordLockBase_, 1)) RaiseError("Can not Lock file %s", FileName().c_str());
}

void DVO_dBaseDBF::UnlockHeader() {
    // Must make the same test as LockHeader, or a lock would be released that was never taken. The
    // base class's Unlock is called so that only the lock is dropped and no header is written.
    if (!IsShared() || lockedWhole_) return;
    DVO_DiskFile::Unlock();
}

// Tries once and returns false when someone holds a part of the range. Further calls only count,
// so each successful call needs its own Unlock.
bool DVO_dBaseDBF::LockTable() {
    if (lockedWhole_) {
        CountLock();
        return true;
    }
    if (!LockRegion(tableLockStart_, tableLockLength_)) return false;
    lockedWhole_ = true;
    // The count read before the lock was granted may be old; from here on no other user of the
    // protocol can change it.
    RefreshHeader();
    return true;
}

bool DVO_dBaseDBF::LockFile() {
    if (lockedWhole_) {
        CountLock();
        return true;
    }
    // Covers the file's own bytes from 0 to 2147483646, not just a range agreed on for locking.
    if (!LockRegion(0, 2147483647LL)) return false;
    lockedWhole_ = true;
    RefreshHeader();
    return true;
}

bool DVO_dBaseDBF::LockRecord(int64_t number) {
    if (lockedWhole_) {
        CountLock();
        return true;
    }
    // Record 0 means the current one.
    if (number == 0) number = recordNumber_;
    int64_t offset;
    // Record 5 is locked at 4026531833 for DB4Lock and at 1000000005 for ClipLock. By default it
    // is 2147483641 when indexes are open; without them it is the record's own file offset moved
    // up by 1073741824: header 65, length 11 and record 3 give 1073741824 + 65 + 22 = 1073741911.
    switch (protocol_) {
    case TdvLockProtocol::DB4Lock: offset = recordLockBase_ - number - 1; break;
    case TdvLockProtocol::ClipLock: offset = 1000000000LL + number; break;
    default:
        offset = IndexesOpen() ? recordLockBase_ - number : 1073741824LL + headerLength_ + recordLength_ * (number - 1);
        break;
    }
    return LockRegion(offset, 1);
}

void DVO_dBaseDBF::Unlock() {
    if (LockCount() == 0) return;
    // The header has to be written while the last lock still stands, so that the next user to lock
    // the table reads the new count.
    if (lockedWhole_ && LockCount() == 1) WriteHeader(true);
    DVO_DiskFile::Unlock();
    if (LockCount() == 0) lockedWhole_ = false;
}

void DVO_dBaseDBF::Append() {
    // The lock comes before the count is read again: two users appending at once would otherwise
    // take the same record number.
    LockHeader();
    int64_t countBefore = recordCount_;
    try {
        Notify(kNotifyBeforeWrite, 0);
        recordChanged_ = true;
        headerChanged_ = true;
        RefreshHeader();
        countBefore = recordCount_;
        // The buffer may be a copy of a deleted record; the new one starts undeleted.
        recordBuffer_[0] = ' ';
        ++recordCount_;
        recordNumber_ = recordCount_;
        if (!BufferAppend(recordNumber_, recordBuffer_.data())) {
            // The record goes out before the header that counts it. A break between the two leaves
            // extra bytes at the end, not a count the file cannot back, which the constructor
            // would refuse.
            WriteRecordBytes(recordNumber_, recordBuffer_.data(), true);
            WriteHeader(false);
        }
        Notify(kNotifyAfterWrite, recordNumber_);
        if (autoFlush_) Flush();
    } catch (...) {
        // A record that did not reach the file must not be counted.
        if (recordNumber_ > countBefore && recordCount_ == recordNumber_ && headerChanged_) {
            // headerChanged_ still being set means the new count was not written. Once WriteHeader
            // has cleared it, a later failure, such as one in Flush, leaves the record counted.
            recordCount_ = countBefore;
            recordNumber_ = countBefore;
        }
        UnlockHeader();
        throw;
    }
    UnlockHeader();
    eof_ = bof_ = false;
    lastRead_ = recordBuffer_;
    lastReadNumber_ = recordNumber_;
}

// Writes the buffer as record number, which becomes the current one even if the buffer was read
// from another record.
void DVO_dBaseDBF::PutRecord(int64_t number) {
    if (number > recordCount_ || number < 1) RecordNotInTable(number);
    Notify(kNotifyBeforeWrite, number);
    // lastRead_ must hold the old content of this very record. It is replaced only after the
    // kNotifyAfterWrite hook, so until then the old and new keys can be compared.
    if (lastReadNumber_ != number) {
        ReadRecordInto(number, lastRead_.data());
        lastReadNumber_ = number;
    }
    // Without this StampHeader would return at once and other users would not notice the change.
    headerChanged_ = true;
    WriteRecordBytes(number, recordBuffer_.data(), false);
    recordNumber_ = number;
    recordWritten_ = true;
    StampHeader();
    Notify(kNotifyAfterWrite, number);
    if (autoFlush_) Flush();
    lastRead_ = recordBuffer_;
    lastReadNumber_ = number;
}

void DVO_dBaseDBF::Flush() {
    DVO_DiskFile::Flush();
    if (hasMemo_) OpenMemo()->Flush();
    Notify(kNotifyAfterFlush, 0);
}

void DVO_dBaseDBF::Rename(const std::string& newName) {
    // The memo is opened before the table is renamed, because its name may be derived from the
    // table's and it could not be found afterwards.
    if (hasMemo_) OpenMemo();
    DVO_DiskFile::Rename(DefaultExtension(newName, kTableExtension));
    baseName_ = Utf8UpperCase(BaseName(FileName()));
    if (memo_) memo_->RenameForTable(FileName());
}

// Opens the memo file on first need, so a table can be used without touching it as long as no memo
// is asked for. The object stays owned by memo_.
DVobjMemo* DVO_dBaseDBF::OpenMemo() {
    if (!memo_) {
        memo_ = DVobjMemo::OpenFor(VersionByte(), IsShared(), IsReadWrite(), readKey_, FileName(), memoFileName_);
        memo_->SetKeys(readKey_, writeKey_);
        memo_->SetLockProtocol(protocol_);
    }
    return memo_.get();
}

// ------------------------------------------------------------- field layer

DVO_dBaseFld::DVO_dBaseFld(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                           const TdvFileNames* names)
    : DVO_dBaseDBF(fileName, key, readWrite, shared, names), expLink_(MakeTableLink(*this)) {}

DVO_dBaseFld::~DVO_dBaseFld() = default;

// Returns the 1-based number, or 0 for none. Case and trailing blanks do not matter, and the first
// of two equal names wins.
int DVO_dBaseFld::FindField(std::string_view name) const {
    std::string wanted = TrimRightBlanks(name);
    for (const DVFieldDesc& field : fields_) {
        if (CompareTextLocaleNoCase(field.name, wanted) == 0) return field.number;
    }
    return 0;
}

const DVFieldDesc& DVO_dBaseFld::FieldByName(std::string_view name) const {
    int no = FindField(name);
    if (no == 0) RaiseError("There is no field name %s", (FileName() + "->" + std::string(name)).c_str());
    return Field(no);
}

void DVO_dBaseFld::CheckFieldType(const DVFieldDesc& field, char requested) const {
    char t = field.type;
    if (t == requested) return;
    if (requested == 'G' && (t == 'B' || t == 'M')) return;
    // Memo fields pass as numbers because what they store is a block number.
    if (requested == 'N' && std::strchr("BFGIM", t) != nullptr) return;
    RaiseError("Field %s is the incorrect type", field.name.c_str());
}

// Type 'B' depends on the version: an 8-byte double in version 0x30, a memo reference elsewhere.
// Memo and general fields are binary only with a length of 4; longer ones hold the block number as
// text.
bool DVO_dBaseFld::IsBinaryType(const DVFieldDesc& field) const {
    if (VersionByte() != 0x30) return false;
    switch (field.type) {
    case 'I':
    case 'B':
    case 'Y':
    case 'T': return true;
    case 'M':
    case 'G': return field.length == 4;
    default: return false;
    }
}

bool DVO_dBaseFld::IsMemoField(int no) const {
    if (!ValidField(no)) return false;
    char t = Field(no).type;
    return t == 'M' || t == 'G' || (t == 'B' && !IsBinaryType(Field(no)));
}

std::string DVO_dBaseFld::FieldArgument(const DVFieldDesc& field, std::string_view text) const {
    return baseName_ + "->" + field.name + " (" + std::string(text) + ")";
}

void DVO_dBaseFld::MarkChanged(int no) {
    // Field numbers start at 1, the vector at 0; no must already be checked.
    fieldChanged_[static_cast<size_t>(no - 1)] = true;
    recordChanged_ = true;
}

int DVO_dBaseFld::FieldDecimals(int no) const { return ValidField(no) ? Field(no).decimals : 0; }
int DVO_dBaseFld::FieldLength(int no) const { return ValidField(no) ? Field(no).length : 0; }
int DVO_dBaseFld::FieldOffset(int no) const { return ValidField(no) ? Field(no).offset : 0; }
std::string DVO_dBaseFld::FieldName(int no) const { return ValidField(no) ? Field(no).name : std::string(); }
char DVO_dBaseFld::FieldType(int no) const { return ValidField(no) ? Field(no).type : '\0'; }

// Returns the bytes as stored, padding included.
std::string DVO_dBaseFld::RawGet(int no) const {
    if (!ValidField(no)) return {};
    const DVFieldDesc& f = Field(no);
    return std::string(reinterpret_cast<const char*>(recordBuffer_.data()) + f.offset, static_cast<size_t>(f.length));
}

bool DVO_dBaseFld::RawPut(int no, std::string_view text) {
    if (!ValidField(no)) return false;
    const DVFieldDesc& f = Field(no);
    uint8_t* place = recordBuffer_.data() + f.offset;
    std::memset(place, ' ', static_cast<size_t>(f.length));
    std::string_view cut = CutToWidth(text, static_cast<size_t>(f.length));
    // Text, dates and logicals stand at the left, the rest at the right: "42" in a field of 5
    // becomes three blanks and "42". Text that is too long is cut between characters; the numeric
    // setters raise before they get here.
    bool left = f.type == 'C' || f.type == 'D' || f.type == 'L';
    size_t at = left ? 0 : static_cast<size_t>(f.length) - cut.size();
    // An empty view may carry no pointer at all, which memcpy must not get.
    if (!cut.empty()) std::memcpy(place + at, cut.data(), cut.size());
    MarkChanged(no);
    return true;
}

void DVO_dBaseFld::BlankRecord() {
    // The first call builds the blank record and keeps it; later ones copy it.
    if (blankTemplate_.size() != recordBuffer_.size()) {
        std::fill(recordBuffer_.begin(), recordBuffer_.end() - 1, static_cast<uint8_t>(' '));
        recordBuffer_.back() = kEofMark;
        for (const DVFieldDesc& f : fields_) {
            // Numbers start as a formatted 0, and binary fields need real zeros: four blanks read
            // as an integer would be 0x20202020.
            if (f.type == 'F' || f.type == 'N' || IsBinaryType(f)) NumPut(f.number, 0);
        }
        blankTemplate_ = recordBuffer_;
    } else {
        std::memcpy(recordBuffer_.data(), blankTemplate_.data(), blankTemplate_.size());
    }
    std::fill(fieldChanged_.begin(), fieldChanged_.end(), true);
    recordChanged_ = true;
    Notify(kNotifyBlanked, 0);
}

int32_t DVO_dBaseFld::DateGet(int no) {
    if (!ValidField(no)) return 0;
    const DVFieldDesc& f = Field(no);
    // The first four bytes of a 'T' field are the day number itself, so no text is parsed.
    if (IsBinaryType(f) && f.type == 'T') {
        return static_cast<int32_t>(GetLE32(recordBuffer_.data() + f.offset));
    }
    std::string text = RawGet(no);
    try {
        return DBFDate().StoD(text);
    } catch (const EConvertError&) {
        RaiseError("Invalid date in field %s", FieldArgument(f, text).c_str());
    }
}

bool DVO_dBaseFld::DatePut(int no, int32_t day) {
    if (!ValidField(no) || Field(no).type != 'D') return false;
    // Day -1 is reported as an error, while other days without a date, such as 0, are stored as
    // eight blanks.
    if (day == -1) RaiseError("Invalid %s value for field %s", "Date", Field(no).name.c_str());
    return RawPut(no, DBFDate().DTOS(day));
}

bool DVO_dBaseFld::LogicGet(int no) const {
    std::string text = RawGet(no);
    return !text.empty() && IsTrueChar(text[0]);
}

bool DVO_dBaseFld::LogicPut(int no, bool value) {
    if (!ValidField(no)) return false;
    if (Field(no).type != 'L') RaiseError("Invalid %s value for field %s", "Logical", Field(no).name.c_str());
    return RawPut(no, value ? "T" : "F");
}

double DVO_dBaseFld::NumGet(int no) {
    if (!ValidField(no)) return 0;
    const DVFieldDesc& f = Field(no);
    const uint8_t* p = recordBuffer_.data() + f.offset;
    if (IsBinaryType(f)) {
        switch (f.type) {
        case 'I': return static_cast<int32_t>(GetLE32(p));
        case 'B': {
            double value;
            // Copied rather than cast, since a field can start at any offset and need not be
            // aligned.
            std::memcpy(&value, p, sizeof value);
            return value;
        }
        case 'Y': {
            int64_t value;
            std::memcpy(&value, p, sizeof value);
            // The stored integer counts ten-thousandths: 12345 is 1.2345.
            return static_cast<double>(value) / 10000.0;
        }
        case 'T': {
            int64_t day = static_cast<int32_t>(GetLE32(p));
            int64_t ms = static_cast<int32_t>(GetLE32(p + 4));
            // An empty field has to be caught here; the formula would turn it into a large
            // negative number. Day 1721426 with 1000 ms gives 86400000 + 1000 = 86401000.
            if (day == 0 && ms == 0) return 0;
            return static_cast<double>((day - kJulianDayOfYearOne) * 86400000LL + ms);
        }
        default:
            // A block number never written may still be four blanks, which means no memo.
            if (std::memcmp(p, "    ", 4) == 0) return 0;
            return GetLE32(p);
        }
    }
    std::string text = TrimBlanks(RawGet(no));
    if (text.empty()) return 0;
    double value = 0;
    if (!ParseNumber(text, value)) RaiseError("Invalid numeric value in field %s", FieldArgument(f, text).c_str());
    return value;
}

bool DVO_dBaseFld::NumPut(int no, double value) {
    if (!ValidField(no)) return false;
    const DVFieldDesc& f = Field(no);
    bool binary = IsBinaryType(f);
    if (!binary && std::strchr("BFGMN", f.type) == nullptr) RaiseError("Field %s is the incorrect type", f.name.c_str());
    if (!std::isfinite(value)) RaiseError("Invalid %s value for field %s", "Number", f.name.c_str());
    if (binary) {
        uint8_t* p = recordBuffer_.data() + f.offset;
        auto tooBig = [&] {
            RaiseError("numeric value too big in field %s", (f.name + " - " + FixedText(value, 4)).c_str());
        };
        switch (f.type) {
        case 'B': std::memcpy(p, &value, sizeof value); break;
        case 'Y': {
            // Rounds to four decimals: 1.23456 is stored as 12346. The limit lies just below the
            // 64-bit range, so the cast that follows is defined.
            double scaled = std::round(value * 10000.0);
            if (std::fabs(scaled) >= 9.2e18) tooBig();
            int64_t v = static_cast<int64_t>(scaled);
            std::memcpy(p, &v, sizeof v);
            break;
        }
        case 'T': {
            double t = std::trunc(value);
            // Zero and negative values are stored as the empty date and time. Otherwise this
            // reverses NumGet: 86401000 gives day 1 + 1721425 and 1000 ms.
            if (t <= 0) {
                std::memset(p, 0, 8);
                break;
            }
            int64_t total = static_cast<int64_t>(t);
            PutLE32(p, static_cast<uint32_t>(total / 86400000LL + kJulianDayOfYearOne));
            PutLE32(p + 4, static_cast<uint32_t>(total % 86400000LL));
            break;
        }
        default: {
            // For integers and 4-byte block numbers the fraction is dropped, so 2.9 is stored as
            // 2.
            double t = std::trunc(value);
            if (t < -2147483648.0 || t > 2147483647.0) tooBig();
            PutLE32(p, static_cast<uint32_t>(static_cast<int32_t>(t)));
            break;
        }
        }
        MarkChanged(no);
        return true;
    }
    std::string text = FixedText(value, f.decimals);
    // A number that does not fit is refused, never cut: with length 5 and two decimals 12.34 fits,
    // but 123.45 needs six characters.
    if (text.empty() || static_cast<int>(text.size()) > f.length) {
        if (text.empty()) text = FixedText(value, 0);
        RaiseError("numeric value too big in field %s", (f.name + " - " + text).c_str());
    }
    return RawPut(no, text);
}

bool DVO_dBaseFld::NumPutInt64(int no, int64_t value) {
    if (!ValidField(no)) return false;
    const DVFieldDesc& f = Field(no);
    if (IsBinaryType(f)) {
        if (f.type == 'Y') {
            // Checked before multiplying, because a signed overflow is undefined.
            if (value > INT64_MAX / 10000 || value < INT64_MIN / 10000) {
                RaiseError("numeric value too big in field %s", (f.name + " - " + std::to_string(value)).c_str());
            }
            int64_t scaled = value * 10000;
            std::memcpy(recordBuffer_.data() + f.offset, &scaled, sizeof scaled);
            MarkChanged(no);
            return true;
        }
        return NumPut(no, static_cast<double>(value));
    }
    if (std::strchr("BFGMN", f.type) == nullptr) RaiseError("Field %s is the incorrect type", f.name.c_str());
    // Exact digits, no double on the way; no allocation for a value that fits.
    char buf[24 + 256];
    // An int64_t needs at most 20 characters, and the remaining space takes the point and up to
    // 255 decimals. With two decimals 42 becomes "42.00".
    char* end = std::to_chars(buf, buf + 24, value).ptr;
    if (f.decimals > 0) {
        *end++ = '.';
        std::memset(end, '0', static_cast<size_t>(f.decimals));
        end += f.decimals;
    }
    std::string_view text(buf, static_cast<size_t>(end - buf));
    if (static_cast<int>(text.size()) > f.length) {
        RaiseError("numeric value too big in field %s", (f.name + " - " + std::string(text)).c_str());
    }
    return RawPut(no, text);
}

std::string DVO_dBaseFld::FormatGet(int no) {
    if (!ValidField(no)) return {};
    const DVFieldDesc& f = Field(no);
    if (IsBinaryType(f)) {
        switch (f.type) {
        case 'I': return std::to_string(static_cast<int64_t>(NumGet(no)));
        case 'Y': return FixedText(NumGet(no), 4);
        case 'T': {
            double v = NumGet(no);
            if (v == 0) return {};
            int32_t day = DateGet(no);
            // The whole days fall out of the remainder, leaving the time of day; fractions of a
            // second are not shown.
            int64_t ms = static_cast<int64_t>(v) % 86400000LL;
            char time[16];
            std::snprintf(time, sizeof time, " %02d:%02d:%02d", static_cast<int>(ms / 3600000),
                          static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60));
            return TrimRightBlanks(DBFDate().DTOC(day)) + time;
        }
        case 'B': {
            char text[64];
            auto r = std::to_chars(text, text + sizeof text, NumGet(no));
            return std::string(text, r.ptr);
        }
        default: break;
        }
    }
    // Four-byte memo and general fields also arrive here from the switch above; a binary 'B' has
    // already returned.
    switch (f.type) {
    case 'B':
    case 'G': {
        // A blank field and a plain "0" both mean no memo. Upper case in the result marks one that
        // is there.
        bool present = IsBinaryType(f) ? NumGet(no) > 0 : TrimBlanks(RawGet(no)) > "0";
        if (f.type == 'B') return present ? "--BINARY--" : "--binary--";
        return present ? "-GENERAL--" : "-general--";
    }
    case 'D': return TrimRightBlanks(DBFDate().DTOC(DateGet(no)));
    case 'F':
    case 'N': {
        std::string text = RawGet(no);
        size_t b = text.find_first_not_of(' ');
        // A blank number shows as zero with the field's decimals, such as "0.00".
        if (b == std::string::npos) return FixedText(0, f.decimals);
        return text.substr(b);
    }
    case 'L': return LogicGet(no) ? "T" : "F";
    case 'M': return MemoText(no);
    default: return TrimRightBlanks(RawGet(no));
    }
}

bool DVO_dBaseFld::StrPut(int no, std::string_view text) {
    if (!ValidField(no)) return false;
    const DVFieldDesc& f = Field(no);
    switch (f.type) {
    case 'D': {
        int32_t day = 0;
        try {
            day = DBFDate().StoD(text);
        } catch (const EConvertError&) {
            RaiseError("Invalid date in field %s", FieldArgument(f, text).c_str());
        }
        return DatePut(no, day);
    }
    case 'F':
    case 'N': {
        std::string trimmed = TrimBlanks(text);
        if (trimmed.empty()) return NumPut(no, 0);
        int64_t whole = 0;
        // Whole numbers take the integer path, since a double keeps integers exact only up to
        // 2^53; "12.5" and "1e3" go through ParseNumber.
        if (ParseInteger(trimmed, whole)) return NumPutInt64(no, whole);
        double value = 0;
        if (!ParseNumber(trimmed, value)) RaiseError("Invalid %s value for field %s", "Number", f.name.c_str());
        return NumPut(no, value);
    }
    case 'L': {
        if (text.empty()) return LogicPut(no, false);
        // Only the first character is tested. Other text must be a number, and anything but zero
        // is true.
        if (IsTrueChar(text[0])) return LogicPut(no, true);
        if (IsFalseChar(text[0])) return LogicPut(no, false);
        double value = 0;
        if (!ParseNumber(text, value)) RaiseError("Invalid %s value for field %s", "Logical", f.name.c_str());
        return LogicPut(no, value != 0);
    }
    default:
        if (IsMemoField(no)) {
            // MemoPut takes the size by reference and may change it, so it gets a copy.
            int64_t size = static_cast<int64_t>(text.size());
            return MemoPut(no, text.data(), size);
        }
        return RawPut(no, text);
    }
}

void DVO_dBaseFld::DeleteRecord() {
    // A record is only flagged and stays in its place, which is why UndeleteRecord can bring it
    // back. PutRecord writes the whole buffer, including field changes not yet saved.
    if (recordBuffer_[0] == '*') return;
    recordBuffer_[0] = '*';
    recordChanged_ = true;
    PutRecord(recordNumber_);
}

void DVO_dBaseFld::UndeleteRecord() {
    if (recordBuffer_[0] == ' ') return;
    recordBuffer_[0] = ' ';
    recordChanged_ = true;
    PutRecord(recordNumber_);
}

// The memo block a memo field holds; the message names the field only when
// the number is bad, so a good one costs no text.
uint32_t DVO_dBaseFld::MemoBlock(int no) {
    double value = NumGet(no);
    // Written as a negated range so that a NaN fails as well.
    if (!(value >= 0 && value <= 4294967295.0)) {
        RaiseError("Invalid numeric value in field %s", FieldArgument(Field(no), RawGet(no)).c_str());
    }
    return static_cast<uint32_t>(value);
}

int64_t DVO_dBaseFld::MemoSize(int no) {
    if (!IsMemoField(no)) return 0;
    uint32_t block = MemoBlock(no);
    if (block == 0) return 0;
    return OpenMemo()->GetSize(block);
}

// size is both argument and result; without a memo it is set to 0 and the buffer is not touched.
int64_t DVO_dBaseFld::MemoGet(int no, uint8_t* buffer, int64_t& size) {
    if (!IsMemoField(no)) {
        size = 0;
        return 0;
    }
    uint32_t block = MemoBlock(no);
    if (block == 0) {
        size = 0;
        return 0;
    }
    OpenMemo()->Read(buffer, block, size);
    return size;
}

std::string DVO_dBaseFld::MemoText(int no) {
    if (!IsMemoField(no)) return {};
    uint32_t block = MemoBlock(no);
    if (block == 0) return {};
    return OpenMemo()->ReadText(block);
}

bool DVO_dBaseFld::MemoPut(int no, const void* buffer, int64_t& size) {
    if (!IsMemoField(no)) return false;
    uint32_t block = MemoBlock(no);
    // An empty text still goes to the memo file when the field had a block, but a field without
    // one does not even open it. The memo is written at once, the field only in the buffer, so the
    // record has to be saved afterwards. The field takes the number that block holds after Write.
    if (size > 0 || block != 0) OpenMemo()->Write(static_cast<const uint8_t*>(buffer), block, size);
    if (size > 0) return NumPut(no, block);
    size = 0;
    // No memo is a blank field: readers take a stored 0 for block 0, the
    // memo file's header.
    return IsBinaryType(Field(no)) ? NumPut(no, 0) : RawPut(no, "");
}

// The calls by name raise for an unknown field, where those by number return 0, false or an empty
// text. The typed ones also raise when the field's type does not suit the request.
int32_t DVO_dBaseFld::DateGetByName(std::string_view name) {
    const DVFieldDesc& f = FieldByName(name);
    CheckFieldType(f, 'D');
    return DateGet(f.number);
}

bool DVO_dBaseFld::DatePutByName(std::string_view name, int32_t day) {
    const DVFieldDesc& f = FieldByName(name);
    CheckFieldType(f, 'D');
    return DatePut(f.number, day);
}

std::string DVO_dBaseFld::RawGetByName(std::string_view name) const { return RawGet(FieldByName(name).number); }

bool DVO_dBaseFld::RawPutByName(std::string_view name, std::string_view text) {
    // No type check here: the text goes into the field's bytes as it is, only aligned and cut.
    return RawPut(FieldByName(name).number, text);
}

bool DVO_dBaseFld::LogicGetByName(std::string_view name) {
    const DVFieldDesc& f = FieldByName(name);
    CheckFieldType(f, 'L');
    return LogicGet(f.number);
}

bool DVO_dBaseFld::LogicPutByName(std::string_view name, bool value) {
    const DVFieldDesc& f = FieldByName(name);
    CheckFieldType(f, 'L');
    return LogicPut(f.number, value);
}

double DVO_dBaseFld::NumGetByName(std::string_view name) {
    const DVFieldDesc& f = FieldByName(name);
    CheckFieldType(f, 'N');
    return NumGet(f.number);
}

bool DVO_dBaseFld::NumPutByName(std::string_view name, double value) {
    const DVFieldDesc& f = FieldByName(name);
    CheckFieldType(f, 'N');
    return NumPut(f.number, value);
}

std::string DVO_dBaseFld::FormatByName(std::string_view name) { return FormatGet(FieldByName(name).number); }

bool DVO_dBaseFld::StrPutByName(std::string_view name, std::string_view text) {
    return StrPut(FieldByName(name).number, text);
}

}  // namespace dbf
