#pragma once
// The table handler: the record layer completed with navigation, the record
// read cache, buffered appends, counting, re-keying under a new password, the
// record filter, and up to 63 open index files whose keys follow every
// record write, with a current tag for key order, seeks and key ranges.
//
// Threads: a table and the memo and index files it opened belong to one
// thread at a time; nothing here locks memory. Each worker opens the table
// itself (other handles see its writes through the files' own locks).

#include "dbf/dbe_dbf.h"

#include "dbf/dbe_tool.h"
#include "platform/sys/Files.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class TdvExpHandler;
class DVobjIndexFile;
class DVobjIndexTag;

class DVO_dBHandler : public DVO_dBaseFld {
public:
    static constexpr int kMaxIndexFiles = 63;
    static constexpr int64_t kCacheBytes = 32768;

    DVO_dBHandler(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                 const TdvFileNames* names = nullptr);
    ~DVO_dBHandler() override;

    int64_t ReadAt(void* buffer, int64_t count, int64_t offset) override;
    void WriteAt(const void* buffer, int64_t count, int64_t offset) override;
    int64_t FileSize() override;
    void Flush() override;
    void Close() override;
    void Truncate(int64_t size) override;
    // Writes appended records still held back, and the header.
    void FlushAppends();
    void Append() override;
    void Notify(int code, int64_t value) override;
    // Position 0 gives a blank record with end-of-file set; relative moves
    // pass over records that are not visible or are hidden deleted records.
    void GoTo(int64_t position) override;
    void PutRecord(int64_t number) override;
    void SetLockProtocol(TdvLockProtocol protocol) override;
    bool IndexesOpen() override;
    // Index files named after the table (its production index) follow it.
    void Rename(const std::string& newName) override;
    // Opens the table's production index (".mdx" beside a dBase IV table, ".cdx"
    // beside a FoxPro one,
    // whose header says it has one); "Error getting %s" when it is missing.
    void OpenProductionIndex();

    // Without a current tag: end-of-file, not found.
    virtual bool Seek(const std::string& keyText);
    virtual void Skip(int64_t count);
    // Whether the current record passes the filter.
    virtual bool RecordVisible();
    virtual void LockIndexes();
    virtual void SetPassword(const std::string& newKey);
    void UnlockIndexes();

    // Without exact: the header's count; with it: the visible records.
    int64_t CountRecords(bool exact);
    void SetUseCache(bool value);
    void SetCacheActive(bool value);
    bool CacheActive() const { return cacheActive_; }
    int64_t RecordsPerCache() const { return recordsPerBuffer_; }

    // ---- index files
    // Closes every index file, then opens each name of the list (separated
    // by "," or ";" outside double quotes) and selects the tag.
    void OpenIndexes(const std::string& list, const std::string& tagName);
    // Opens an index file by name (folder of the table and ".ndx" when
    // missing; the extension, in any case, chooses the format): 0, or -1
    // when it is open already. Errors name the file; with all 63 slots
    // taken the file is refused rather than left unmaintained.
    int OpenIndex(const std::string& fileName);
    // The full path an index name stands for.
    std::string IndexFileName(const std::string& name) const;
    // Slot (0-based) of an open index file with that name, or -1.
    int FindIndexFile(const std::string& name) const;
    // Takes an open index file into the first free slot; answers the slot
    // (0-based). "Index file %s cannot be opened: all 63 index slots are in use".
    int AddIndexFile(std::unique_ptr<DVobjIndexFile> file);
    // Creates an index file with one tag over the table and opens it.
    int CreateIndex(const std::string& fileName, const std::string& keyExpr, const std::string& forExpr,
                    bool ascending, bool unique);
    void CloseIndexes();
    int IndexFileCount() const { return static_cast<int>(indexes_.size()); }
    DVobjIndexFile* IndexFile(int slot) const;
    // An empty name returns to natural order; any other selects that tag
    // ("Cannot find index tag %s").
    void SelectTag(const std::string& name, bool keepPosition);
    bool HasCurrentTag() const { return tag_ != nullptr; }
    DVobjIndexTag* CurrentTag() const { return tag_; }
    // Tags numbered from 1 across the files in slot order.
    DVobjIndexTag* TagByNumber(int n) const;
    int TagTotal() const;
    DVobjIndexTag* TagByExpression(const std::string& expression, bool partial, bool withFilteredTags) const;
    // Looks a key up in the named tag, exact; record number or -1.
    int64_t SeekInTag(const std::string& tagName, const std::string& keyText);
    // Key range of the current tag, as key texts (empty: no bound); goes to
    // the first record in the range.
    void SetRange(const std::string& low, const std::string& high, bool lowInclusive = true,
                  bool highInclusive = true, bool highPartial = true);
    void ClearRange();
    // A range from stored key to stored key, or (empty) one nothing lies
    // in; does not move.
    void SetRangeKeys(const std::string& low, const std::string& high);
    void SetEmptyRange();
    void SetExactMatch(bool value) { exact_ = value; }
    bool ExactMatch() const { return exact_; }
    // Finds the first record whose fields (";"-separated names) show the
    // values; through a tag that starts with those fields when there is
    // one, else by scanning. Answers whether one was found (and reads it).
    bool Locate(const std::string& fields, const std::vector<std::string>& values, int64_t startAfter, bool partial,
                bool caseInsensitive);
    // Rebuilds every open index file.
    void Reindex();
    // The record as it was before the write under way swaps places with the
    // record buffer (index keys of the former record).
    void SwapFormerRecord() { recordBuffer_.swap(lastRead_); }
    // Puts back the position a bulk build moved away from.
    void RestorePosition(int64_t number, bool eof, bool bof);

    // Compiles the filter (when the text or an option changed) and builds the
    // set of records that pass it (also when rebuild); an empty text removes
    // the filter. An expression that is not logical, or that fails on a
    // record, leaves no filter and reaches the caller. The active flag is
    // kept.
    void SetFilter(const std::string& text, bool caseInsensitive, bool rebuild, bool partialCompare);
    // Builds the set of the current filter again.
    void RefreshFilter();
    void SetFilterActive(bool value) { filterActive_ = value; }
    bool FilterActive() const { return filterActive_; }
    // Active, with an expression of at least one operand and its set built.
    bool FilterInEffect() const;
    const std::string& FilterText() const { return filterText_; }
    int64_t FilterBuildMs() const { return filterMs_; }

    bool LastSeekFound() const { return found_; }

protected:
    // On a file no one else may open, appended records are collected and
    // written in large pieces; the header follows when they are written out
    // for good (flush, close). Anything that reads or writes the file first
    // writes what is held back.
    bool BufferAppend(int64_t number, const uint8_t* record) override;

private:
    static constexpr int64_t kAppendBufferBytes = 262144;
    void DropCache();
    void WritePending();
    void BuildFilterSet();
    void DropFilter();
    // The nearest record number in the filter set from `from` in direction
    // (1 or -1); 0 when there is none.
    int64_t NextInFilter(int64_t from, int direction) const;

    bool useCache_ = true;
    bool cacheActive_ = false;
    std::vector<uint8_t> cache_;
    int64_t cacheStart_ = 0;
    int64_t cacheEnd_ = 0;
    int64_t recordsPerBuffer_ = 0;
    std::vector<uint8_t> pending_;
    int64_t pendingStart_ = 0;
    std::string filterText_;
    std::unique_ptr<TdvExpHandler> filter_;
    bool filterCase_ = false;
    bool filterPartial_ = true;
    TdvHugeSet filterSet_;
    bool filterBuilt_ = false;
    int64_t filterMs_ = 0;
    bool filterActive_ = false;
    bool found_ = false;
    std::vector<std::unique_ptr<DVobjIndexFile>> indexes_;
    DVobjIndexTag* tag_ = nullptr;
    bool exact_ = false;
    bool appending_ = false;
    int locksHeld_ = 0;
};

// A file and the finished copy that is to take its place.
struct TFileReplacement {
    std::string Original;
    TUnnamedFile Copy;
};
// The rename step of ReplaceFilesTogether; tests put one in that fails.
using TRenameFile = int (*)(const char* from, const char* to);
// Gives every copy its file's name, all of them or none: the copies get
// names beside their files and the files a second name (a hard link, or a
// copy where the file system has none) before the first file is replaced,
// and a rename that fails puts back the files already replaced. The copies
// are always used up; EInOutError names the file that could not be
// replaced.
void ReplaceFilesTogether(std::vector<TFileReplacement>& files, TRenameFile renameFile = ::rename);

}  // namespace dbf
