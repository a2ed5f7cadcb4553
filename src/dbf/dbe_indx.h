#pragma once
// Index files and their tags, independent of the file format: the loaded
// chain of pages from a tag's root down to its current leaf, moving in key
// order, seeks, key ranges, adding and removing keys with page splits, and
// the file object with its blocks (scrambled in 512-byte pieces for
// encrypted tables), page allocator and update lock.
//
// Two tree shapes are served. Separator trees (dBase NDX): every key lives in
// a leaf, and an interior entry carries the highest key of the subtree under
// it. True B-trees (Clipper NTX): every key is stored once, an interior item
// sorts between the subtrees on either side, and a pointer item after the
// last one leads to the keys above it.
//
// Threads: a table and the memo and index files it opened belong to one
// thread at a time; nothing here locks memory. Each worker opens the table
// itself (other handles see its writes through the files' own locks).

#include "dbf/dbe_disk.h"
#include "dbf/dbe_glbl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DVO_dBHandler;
class DVobjIndexFile;

// Writes count bytes at a byte offset of an index file being built.
using IndexBlockWriter = std::function<void(int64_t offset, const uint8_t* bytes, int64_t count)>;
class TdvExpHandler;
struct TdvExpValue;

// One entry of a page: the stored key bytes (the tag's key length: text
// padded with blanks, or the format's binary form), the record number and,
// in an interior entry, the place of the child page.
struct DVobjIndexKeyData {
    std::string Key;
    int32_t RecNo = 0;
    int32_t Ref = 0;
};

// One page in memory.
struct DVobjIndexKey {
    int32_t Page = 0;
    bool Interior = false;
    std::vector<DVobjIndexKeyData> Entries;
    // True B-trees: the child holding the keys above the last item.
    int32_t Pointer = 0;
    // The current entry; on the pages above the top of a true B-tree's chain,
    // the child being descended (Entries.size() for the pointer item).
    int Cursor = 0;
    // Neighbours on the same level, -1 for none (formats that link them).
    int32_t Left = -1;
    int32_t Right = -1;
};

// Positions for DVobjIndexTag::Position.
enum : int {
    kTagNext = -1,
    kTagPrior = -2,
    kTagTop = -3,
    kTagBottom = -4,
    kTagCurrent = -5,
};

class DVobjIndexTag {
public:
    static constexpr int kMaxLevels = 32;
    static constexpr int kMaxKeyLength = 240;

    DVobjIndexTag(DVobjIndexFile& file, std::string name);
    virtual ~DVobjIndexTag();
    DVobjIndexTag(const DVobjIndexTag&) = delete;
    DVobjIndexTag& operator=(const DVobjIndexTag&) = delete;

    const std::string& FormatName() const { return formatName_; }
    const std::string& TagName() const { return tagName_; }
    const std::string& KeyExpr() const { return keyExpr_; }
    const std::string& ForExpr() const { return forExpr_; }
    // The key expression as its compiled form renders it.
    std::string ExprText() const;
    int KeyLength() const { return keyLength_; }
    int MaxKeys() const { return maxKeys_; }
    int EntrySize() const { return entrySize_; }
    int StrWidth() const { return strWidth_; }
    char KeyType() const { return keyType_; }
    bool Unique() const { return unique_; }
    bool Ascending() const { return !storedDescending_ && !reverseNavigation_; }
    bool HasFor() const { return !forExpr_.empty(); }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    DVobjIndexFile& File() const { return file_; }

    // The current entry: stored key and record number (0 for none).
    int32_t CurrentRecNo() const { return current_.RecNo; }
    const std::string& CurrentKey() const { return current_.Key; }
    // The current key as text: character keys without trailing blanks,
    // numbers and dates as the format shows them.
    virtual std::string KeyText(const std::string& stored) const;

    // Moves (kTagNext … kTagCurrent) and answers the record number, 0 when
    // the move ran off an end (Bof or Eof tell which).
    int32_t Position(int code);
    // The search key for a text typed by a user (Seek): character tags take
    // the text, numeric tags its number, date tags a date as yyyymmdd.
    virtual std::string SearchKey(const std::string& text) const;
    // Stored key of an evaluated key expression.
    virtual std::string StoredKey(const TdvExpValue& value) const = 0;
    // Positions on the first key not below the search key and answers its
    // record number when it equals the search key (with exact off, a key the
    // search key is a leading part of counts as equal), else 0 (Eof when
    // nothing is left). Keys outside the range count as not found.
    int32_t Find(const std::string& searchKey, bool exact);
    // Find without moving the tag's own position.
    int32_t FindInTag(const std::string& searchKey, bool exact);
    // Bounds as search keys; empty means none. The high bound is compared
    // over its own length when highPartial.
    void SetRange(const std::string& low, bool lowInclusive, bool highPartial, bool highInclusive,
                  const std::string& high);
    void ClearRange() { SetRange({}, true, false, true, {}); }
    // A range nothing lies in (until the next SetRange or ClearRange).
    void SetEmptyRange() { emptyRange_ = true; }
    bool HasRange() const { return emptyRange_ || !rangeLow_.empty() || !rangeHigh_.empty(); }
    // 0 inside the range (or without one), -1 before it, 1 after it.
    int RangeState();

    // Adds the key of a record; false on a unique tag that holds the key.
    bool KeyAdd(const std::string& stored, int32_t recNo);
    // Removes the entry of (key, record); false when there is none.
    bool KeyDelete(const std::string& stored, int32_t recNo);
    // Keeps the tree in step with a record the table wrote; the table's
    // current record is the new one and its copy of the former record the
    // old one. Answers whether the tree changed.
    bool UpdateKey(DVO_dBHandler& table, int32_t recNo, bool newRecord);
    // Positions on the table's current record (by its key); answers the
    // record number found, 0 when the record has no entry.
    int32_t SyncToRecord(DVO_dBHandler& table);
    // Evaluates the key (and whether the FOR condition holds) for the
    // table's current record.
    bool EvaluateKey(std::string& stored, bool& passesFor);
    // Frees the loaded chain.
    void Release();
    // Whether a stored key matches a search key (over the search key's
    // length unless exact).
    bool KeyMatches(const std::string& search, const std::string& stored, bool exact) const;

    // Checks the whole tree: order, counts, separators, child places,
    // levels; answers an empty text when sound, else what is wrong. keys
    // receives the number of keys.
    std::string CheckTree(int64_t& keys);

    // Compiles the key and FOR expressions against the table.
    void CompileExpressions();

protected:
    // Format hooks.
    virtual void ReadPage(int32_t page, DVobjIndexKey& out) = 0;
    virtual void WritePage(const DVobjIndexKey& page) = 0;
    virtual int32_t ReadRootPage() = 0;
    virtual void WriteHeader() = 0;
    // -1, 0, 1: the search key against a stored key; partial compares over
    // the search key's length only.
    virtual int CompareKeys(const std::string& search, const std::string& stored, bool partial) const;
    // Whether a page holds more than fits; the entries that go to the new
    // left page when it splits.
    virtual bool Overfull(const DVobjIndexKey& page) const {
        return static_cast<int>(page.Entries.size()) > maxKeys_;
    }
    virtual size_t SplitCount(const DVobjIndexKey& page) const {
        return page.Entries.size() - page.Entries.size() / 2;
    }
    // Sets the left (or right) neighbour link of the page at a place, for
    // formats that link the pages of a level.
    virtual void SetSiblingLink(int32_t /*page*/, bool /*right*/, int32_t /*target*/) {}
    // True B-tree (every key once; interior items are keys).
    bool trueBTree_ = false;
    // Equal keys are kept in record-number order, and separators carry the
    // record number of their subtree's highest entry.
    bool ordersByRecNo_ = false;
    // Keys are stored ascending but the tag walks them from the top down.
    bool reverseNavigation_ = false;

    [[noreturn]] void Corrupt() const;
    int Compare(const std::string& search, const std::string& stored, bool partial) const {
        int c = CompareKeys(search, stored, partial);
        return storedDescending_ ? -c : c;
    }

    DVobjIndexFile& file_;
    std::string formatName_ = "UNK";
    std::string tagName_;
    std::string keyExpr_;
    std::string forExpr_;
    int keyLength_ = 0;
    int maxKeys_ = 0;
    int entrySize_ = 0;
    int strWidth_ = 0;
    char keyType_ = 'C';
    int decimals_ = 0;
    bool unique_ = false;
    bool storedDescending_ = false;
    int32_t rootPage_ = 0;
    std::unique_ptr<TdvExpHandler> keyHandler_;
    std::unique_ptr<TdvExpHandler> forHandler_;

private:
    void LoadRoot();
    void Push(int32_t page);
    int32_t ChildAt(const DVobjIndexKey& page, int index) const;
    bool SettleForward();
    bool SettleBackward(size_t minDepth = 0);
    bool DescendFirst();
    bool DescendLast(size_t minDepth = 0);
    bool GoFirst();
    bool GoLast();
    bool GoNext();
    bool GoPrior();
    // Positions on the first entry not before the key (after: the first
    // entry after every equal one); false when past the end.
    bool SeekChain(const std::string& key, bool partial, bool after);
    // Descends to the leaf place where the key goes (no settling); with
    // ordersByRecNo_ equal keys are placed by record number.
    void DescendForInsert(const std::string& key, bool after, int32_t recNo = 0);
    int32_t PositionStored(int code);
    int32_t FindStored(const std::string& searchKey, bool exact);
    void DropPage(const DVobjIndexKey& page);
    bool Locate(const std::string& stored, int32_t recNo);
    bool TakeCurrent();
    void CheckRange();
    void Invalidate() { chain_.clear(); }
    void WriteChainPage(size_t level);
    void FixSeparators(size_t level);
    void SplitSeparatorPage(size_t level);
    void SplitBTreePage(size_t level);
    void DeleteAtChain();
    void MendThinInterior(size_t level);
    void CheckPage(int32_t page, int depth, int& leafDepth, std::string& last, bool& haveLast,
                   std::vector<int32_t>& seen, int64_t& keys, std::string& error);

    std::vector<DVobjIndexKey> chain_;
    int64_t loads_ = 0;
    DVobjIndexKeyData current_;
    bool bof_ = true;
    bool eof_ = true;
    std::string rangeLow_, rangeHigh_;
    bool highPartial_ = false;
    bool lowInclusive_ = true;
    bool highInclusive_ = true;
    bool emptyRange_ = false;
};

class DVobjIndexFile {
public:
    // Tries and pause of the update lock when the disk file says nothing.
    static constexpr int kLockTries = 100;

    explicit DVobjIndexFile(DVO_dBHandler* table);
    virtual ~DVobjIndexFile();
    DVobjIndexFile(const DVobjIndexFile&) = delete;
    DVobjIndexFile& operator=(const DVobjIndexFile&) = delete;

    // Replaces the file's tag definition (single-tag formats) and builds it
    // over every record of the table.
    virtual bool AddTag(const std::string& name, const std::string& keyExpr, const std::string& forExpr,
                        bool ascending, bool unique) = 0;
    // Removes a tag (multi-tag formats); false when there is none.
    virtual bool DeleteTag(const std::string&) { return false; }
    // Follows the table to its new file name: the file takes the new base
    // name with its own extension. False without a disk file.
    virtual bool RenameWithTable(const std::string& newTablePath);
    virtual int32_t AllocPage() = 0;
    virtual void ResetAllocator() = 0;
    // Byte offset of a place (page number or offset, by format).
    virtual int64_t PlaceOffset(int64_t place) const = 0;
    virtual void Reindex() = 0;
    // Empties the file to its header and one empty root.
    virtual void ResetFile() = 0;
    // Another process changed the file since it was last read here.
    virtual bool ChangedByOther() { return false; }
    // Called after a tag changed its tree: headers that describe the file
    // are brought up to date.
    virtual void TreeChanged() {}
    // Passes a written record on to every tag.
    virtual bool UpdateAllTags(DVO_dBHandler& table, int32_t recNo, bool newRecord);
    void SetLockProtocol(TdvLockProtocol protocol);

    // count bytes at a place; unscrambled in 512-byte pieces for encrypted
    // tables. False on a short read.
    bool ReadBlock(int64_t place, uint8_t* buffer, int64_t count);
    void WriteBlock(int64_t place, const uint8_t* buffer, int64_t count);
    // Takes the update lock of the lock protocol: "Can not Lock file %s".
    void LockForUpdate();
    void UnlockUpdate();
    bool UpdateLocked() const { return lockHeld_; }
    // Scrambles every whole 512-byte block again from the old to the new key.
    void Reencrypt(const std::string& oldKey, const std::string& newKey);
    // The same into a copy of the file at copyPath (the file is not touched).
    void ReencryptCopy(const std::string& copyPath, const std::string& oldKey, const std::string& newKey);
    // Opens the disk file again (it was replaced under its name).
    void ReopenDisk();

    int TagCount() const { return static_cast<int>(tags_.size()); }
    DVobjIndexTag* TagByIndex(int i) const;
    DVobjIndexTag* TagByName(const std::string& name) const;
    bool IsFileName(const std::string& name) const;
    const std::string& FileName() const { return fileName_; }
    const std::string& Path() const;
    bool Opened() const { return opened_; }
    bool Corrupt() const { return corrupt_; }
    DVO_dBHandler* Table() const { return table_; }
    DVO_DiskFile* Disk() const { return disk_.get(); }
    int64_t FileSize() const;
    int64_t LockOffset() const { return lockOffset_; }
    int64_t LockLength() const { return lockLength_; }
    // Places of the tree are checked against this before they are read.
    int64_t PlaceLimit() const { return placeLimit_; }
    void RefreshPlaceLimit();

protected:
    // Opens or creates the disk file; a name without folder takes the table
    // file's folder, one without extension the default extension.
    bool OpenDiskFile(const std::string& name, bool overwrite, bool create, bool shared, bool readWrite,
                      const std::string& defaultExtension);

    DVO_dBHandler* table_;
    std::vector<std::unique_ptr<DVobjIndexTag>> tags_;
    std::unique_ptr<DVO_DiskFile> disk_;
    std::string fileName_;
    int64_t nextFree_ = -1;
    bool opened_ = false;
    bool corrupt_ = false;
    int64_t placeLimit_ = 0;

private:
    TdvLockProtocol protocol_ = TdvLockProtocol::Default;
    int64_t lockOffset_ = 0x7FFFFFFE;
    int64_t lockLength_ = 1;
    bool lockHeld_ = false;
};

// Keeps a table's current record (number, flags and buffer) across a bulk
// build, which reads every record.
class TableRecordKeeper {
public:
    explicit TableRecordKeeper(DVO_dBHandler* table);
    ~TableRecordKeeper();
    TableRecordKeeper(const TableRecordKeeper&) = delete;
    TableRecordKeeper& operator=(const TableRecordKeeper&) = delete;

private:
    DVO_dBHandler* table_;
    int64_t number_ = 0;
    bool eof_ = false, bof_ = false;
    std::vector<uint8_t> buffer_;
};

// Progress of a bulk build through the table's status hook, in two phases:
// (kStart, phase, total) opens a phase; phase 1 reports (kRecord, n, total)
// for every record read, phase 2 (kKey, count, total) for every key written;
// (kEnd, phase, total) closes the phase. Without a table nothing is reported.
class BuildStatus {
public:
    static constexpr int kStart = 0, kRecord = 1, kKey = 2, kEnd = 3;
    explicit BuildStatus(DVO_dBHandler* table) : table_(table) {}
    void Start(int phase, int64_t total);
    void Step(int64_t value) { if (table_) Report(phase_ == 1 ? kRecord : kKey, value, total_); }
    void End();

private:
    void Report(int code, int64_t value, int64_t total);
    DVO_dBHandler* table_;
    int phase_ = 0;
    int64_t total_ = 0;
};

// Opens an index file at path for a table; the extension (any case) chooses
// the format. "File %s could not be found" for a missing file or an unknown
// extension, "Index file %s is corrupted" for a damaged one; the messages
// show name, the file as the caller gave it.
std::unique_ptr<DVobjIndexFile> OpenIndexFile(DVO_dBHandler& table, const std::string& path,
                                              const std::string& name);
// Creates (replacing) an index file with one tag built over the table.
std::unique_ptr<DVobjIndexFile> CreateIndexFile(DVO_dBHandler& table, const std::string& name,
                                                const std::string& keyExpr, const std::string& forExpr,
                                                bool ascending, bool unique);

}  // namespace dbf
