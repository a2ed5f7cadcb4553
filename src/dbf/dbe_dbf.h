#pragma once
// The table file: builders that create new tables (DVO_DBFBuild and its two
// descendants), the record layer of an open table (DVO_dBaseDBF) and its
// field layer (DVO_dBaseFld).
//
// Threads: a table and the memo and index files it opened belong to one
// thread at a time; nothing here locks memory. Each worker opens the table
// itself (other handles see its writes through the files' own locks).

#include "dbf/dbe_disk.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_memo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

class TdvExpUserLink;

// Largest record the 16-bit record length of the header can describe, and
// the most fields the 16-bit header length leaves room for.
inline constexpr int64_t kMaxRecordLength = 65535;
inline constexpr int kMaxFieldCount = (65535 - 33) / 32;

// A field name as a descriptor stores it: upper case, at most 10 bytes,
// never splitting a character.
std::string StoredFieldName(const std::string& name);

// Creates an empty dBase III / Clipper table (0x03, or 0x83 with a ".dbt"
// memo file). Fields are added with AddField, files written by Build.
class DVO_DBFBuild {
public:
    explicit DVO_DBFBuild(const std::string& tableName);
    virtual ~DVO_DBFBuild();
    DVO_DBFBuild(const DVO_DBFBuild&) = delete;
    DVO_DBFBuild& operator=(const DVO_DBFBuild&) = delete;

    void AddField(const std::string& name, const std::string& type, int length, int decimals);
    // Writes the table file (replacing an existing one) and, with a memo
    // field, the empty memo file. Refuses, before writing anything, a table
    // whose record or header would not fit the format's 16-bit lengths.
    void Build();

    const std::string& TableFileName() const { return fileName_; }
    // The memo file Build writes (empty when the table has no memo field).
    std::string MemoFileName() const;
    int64_t RecordLength() const { return recordLength_; }
    bool HasMemo() const { return hasMemo_; }
    bool Built() const { return built_; }
    // The language-driver byte (header offset 29) naming the code page of
    // the table's text; 0 names none.
    void SetLanguageDriver(uint8_t value) { languageDriver_ = value; }
    // Builds at these paths instead of the ones the table name gives.
    void SetFileNames(const TdvFileNames& names);

protected:
    DVO_DBFBuild(const std::string& tableName, uint8_t memoVersion);
    virtual void WriteMemoFile(DVO_DiskFile& memo);
    virtual std::string MemoExtensionText() const { return ".dbt"; }

    std::string fileName_;
    std::string baseName_;
    uint8_t plainVersion_ = 0x03;
    uint8_t memoVersion_;

private:
    struct PendingField {
        std::array<uint8_t, 32> descriptor;
        std::string name;
        int64_t length;
        int length16;
        int decimals;
        char type;
    };
    std::vector<PendingField> fields_;
    int64_t recordLength_ = 1;
    bool hasMemo_ = false;
    bool built_ = false;
    uint8_t languageDriver_ = 0;
    std::string memoFileName_;
    std::unique_ptr<DVO_DiskFile> table_;
};

// dBase IV: 0x8B with a dBase IV ".dbt" memo file.
class DVO_DB4Build : public DVO_DBFBuild {
public:
    explicit DVO_DB4Build(const std::string& tableName);

protected:
    void WriteMemoFile(DVO_DiskFile& memo) override;
};

// FoxPro: 0xF5 with an ".fpt" memo file.
class DVO_DBFoxBuild : public DVO_DBFBuild {
public:
    explicit DVO_DBFoxBuild(const std::string& tableName);

protected:
    void WriteMemoFile(DVO_DiskFile& memo) override;
    std::string MemoExtensionText() const override { return ".fpt"; }
};

// One field of an open table, parsed from its descriptor.
struct DVFieldDesc {
    std::string name;     // upper case as stored, without padding
    char type = 'C';
    int length = 0;       // character fields include the high byte
    int decimals = 0;     // 0 for character fields
    int offset = 0;       // within the record, after the deletion flag
    int number = 0;       // from 1
};

class DVO_dBaseFld;
// The link of a table's expressions: its functions and field variables.
std::shared_ptr<TdvExpUserLink> MakeTableLink(DVO_dBaseFld& table);

// Notify codes.
enum : int {
    kNotifyBlanked = 0,
    kNotifyOpened = 2,
    kNotifyBeforeRead = 4,
    kNotifyBeforeWrite = 5,
    kNotifyAfterRead = 6,
    kNotifyAfterWrite = 7,
    kNotifyAfterFlush = 8,
};

// GoTo positions.
enum : int64_t {
    kGoCurrent = -5,
    kGoLast = -4,
    kGoFirst = -3,
    kGoPrevious = -2,
    kGoNext = -1,
};

// An open table file: header, descriptors, moving between records,
// appending and rewriting them, header upkeep, region locks and the memo file.
class DVO_dBaseDBF : public DVO_DiskFile {
public:
    // Opens the table; a key opens an encrypted table (and is refused for a
    // plain one). Damaged headers, descriptor areas that disagree with the
    // record length and record counts the file cannot hold are refused with
    // an error naming the file.
    DVO_dBaseDBF(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                 const TdvFileNames* names = nullptr);
    ~DVO_dBaseDBF() override;

    virtual void Append();
    virtual void Notify(int code, int64_t value);
    virtual void GoTo(int64_t position);
    virtual void LockHeader();
    virtual void UnlockHeader();
    virtual bool LockTable();
    virtual bool LockFile();
    void Unlock() override;
    // Locks the record (0: the current one).
    virtual bool LockRecord(int64_t number = 0);
    virtual void PutRecord(int64_t number);
    virtual void SetLockProtocol(TdvLockProtocol protocol);
    virtual bool IndexesOpen();
    void Flush() override;
    void Rename(const std::string& newName) override;
    void StatusHook(int code, int64_t value, int64_t total) override;

    bool IsDeleted() const { return recordBuffer_[0] == '*'; }
    void SetUserID(uint32_t id) { userId_ = id; }
    void RefreshHeader();
    void WriteHeader(bool force);
    void StampHeader();
    DVobjMemo* OpenMemo();

    uint8_t VersionByte() const { return header_[0]; }
    // The code page of the table's text as dBase names it (0: none named).
    uint8_t LanguageDriver() const { return header_[29]; }
    int64_t RecordCount() const { return recordCount_; }
    int64_t HeaderLength() const { return headerLength_; }
    int64_t RecordLength() const { return recordLength_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    bool IsEncrypted() const { return encrypted_; }
    // The keys records are unscrambled and scrambled with.
    const std::string& ReadKey() const { return readKey_; }
    const std::string& WriteKey() const { return writeKey_; }
    bool HasMemo() const { return hasMemo_; }
    uint8_t TableFlags() const { return tableFlags_; }
    void SetTableFlags(uint8_t flags) {
        tableFlags_ = flags;
        headerChanged_ = true;
    }
    const std::string& TableBaseName() const { return baseName_; }
    int64_t RecNo() const { return recordNumber_; }
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool ChangedByOthers() const { return changedByOthers_; }
    bool ShowDeleted() const { return showDeleted_; }
    void SetShowDeleted(bool value) { showDeleted_ = value; }
    bool AutoFlush() const { return autoFlush_; }
    void SetAutoFlush(bool value) { autoFlush_ = value; }
    bool LockedWhole() const { return lockedWhole_; }
    void MarkHeaderChanged() { headerChanged_ = true; }
    const uint8_t* RecordBuffer() const { return recordBuffer_.data(); }
    uint8_t* RecordBuffer() { return recordBuffer_.data(); }
    const DVFieldDesc& Field(int number) const { return fields_[static_cast<size_t>(number - 1)]; }

protected:
    // Lets a descendant keep an appended record back and write it later
    // together with others; false writes it (and the header) at once.
    virtual bool BufferAppend(int64_t number, const uint8_t* record);
    bool LockRegionTries(int64_t offset, int64_t length);
    int64_t RecordOffset(int64_t number) const { return headerLength_ + recordLength_ * (number - 1); }
    void ReadRecordInto(int64_t number, uint8_t* target);
    void WriteRecordBytes(int64_t number, const uint8_t* record, bool withEofMark);
    [[noreturn]] void RecordNotInTable(int64_t number);

    uint8_t header_[32] = {};
    int64_t recordCount_ = 0;
    int64_t headerLength_ = 0;
    int64_t recordLength_ = 0;
    bool encrypted_ = false;
    bool hasMemo_ = false;
    uint8_t tableFlags_ = 0;
    uint32_t changeStamp_ = 0;
    uint32_t userId_ = 0;
    std::vector<DVFieldDesc> fields_;
    std::vector<uint8_t> descriptorArea_;
    std::string baseName_;
    int64_t recordNumber_ = 0;
    bool eof_ = false;
    bool bof_ = true;
    std::vector<uint8_t> recordBuffer_;
    std::vector<uint8_t> lastRead_;
    int64_t lastReadNumber_ = 0;
    std::vector<uint8_t> scrambleBuffer_;
    std::vector<bool> fieldChanged_;
    // A blank record as BlankRecord makes it, built on first use.
    std::vector<uint8_t> blankTemplate_;
    bool recordChanged_ = false;
    bool headerChanged_ = false;
    bool recordWritten_ = false;
    bool changedByOthers_ = false;
    bool showDeleted_ = true;
    bool autoFlush_ = false;
    bool lockedWhole_ = false;
    std::string readKey_;
    std::string writeKey_;
    TdvLockProtocol protocol_ = TdvLockProtocol::Default;
    int64_t tableLockStart_ = 1073741824LL;
    int64_t recordLockBase_ = 2147483646LL;
    int64_t tableLockLength_ = 1073741823LL;
    std::unique_ptr<DVobjMemo> memo_;
    // Set when the memo file's path does not follow from the table's.
    std::string memoFileName_;
};

// The field level of an open table: typed gets and puts, memos.
// Field numbers count from 1; out-of-range numbers make getters answer
// empty text, 0 or false and putters false.
class DVO_dBaseFld : public DVO_dBaseDBF {
public:
    DVO_dBaseFld(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                 const TdvFileNames* names = nullptr);
    ~DVO_dBaseFld() override;

    // Field number of a name (case-insensitive, trailing blanks ignored), 0
    // when absent.
    int FindField(std::string_view name) const;
    // Raises "There is no field name %s" when absent.
    const DVFieldDesc& FieldByName(std::string_view name) const;

    virtual void BlankRecord();
    virtual int32_t DateGet(int no);
    virtual bool DatePut(int no, int32_t day);
    virtual void DeleteRecord();
    virtual std::string RawGet(int no) const;
    virtual bool RawPut(int no, std::string_view text);
    virtual int FieldDecimals(int no) const;
    virtual int FieldLength(int no) const;
    virtual int FieldOffset(int no) const;
    virtual std::string FieldName(int no) const;
    virtual char FieldType(int no) const;
    virtual bool LogicGet(int no) const;
    virtual bool LogicPut(int no, bool value);
    virtual double NumGet(int no);
    virtual bool NumPut(int no, double value);
    // Integers are written exactly, also beyond the 53 bits a double holds.
    virtual bool NumPutInt64(int no, int64_t value);
    virtual std::string FormatGet(int no);
    virtual bool StrPut(int no, std::string_view text);
    virtual void UndeleteRecord();

    int32_t DateGetByName(std::string_view name);
    bool DatePutByName(std::string_view name, int32_t day);
    std::string RawGetByName(std::string_view name) const;
    bool RawPutByName(std::string_view name, std::string_view text);
    bool LogicGetByName(std::string_view name);
    bool LogicPutByName(std::string_view name, bool value);
    double NumGetByName(std::string_view name);
    bool NumPutByName(std::string_view name, double value);
    std::string FormatByName(std::string_view name);
    bool StrPutByName(std::string_view name, std::string_view text);
    // Type check of the by-name operations: "Field %s is the incorrect type".
    void CheckFieldType(const DVFieldDesc& field, char requested) const;

    // True for fields whose value lives in the memo file.
    bool IsMemoField(int no) const;
    int64_t MemoSize(int no);
    int64_t MemoGet(int no, uint8_t* buffer, int64_t& size);
    std::string MemoText(int no);
    bool MemoPut(int no, const void* buffer, int64_t& size);
    uint32_t MemoBlock(int no);

    // The table's expression link (functions and field variables), made when
    // the table opens.
    TdvExpUserLink* ExpLink() const { return expLink_.get(); }
    void SetExpLink(std::shared_ptr<TdvExpUserLink> link) { expLink_ = std::move(link); }

protected:
    bool ValidField(int no) const { return no >= 1 && no <= FieldCount(); }
    bool IsBinaryType(const DVFieldDesc& field) const;
    std::string FieldArgument(const DVFieldDesc& field, std::string_view text) const;
    void MarkChanged(int no);

private:
    std::shared_ptr<TdvExpUserLink> expLink_;
    int lastField_ = 0;
};

}  // namespace dbf
