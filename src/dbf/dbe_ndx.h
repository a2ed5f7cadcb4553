#pragma once
// dBase III index files (".ndx"): one tag in 512-byte pages. A tag is built
// in one pass from the key sorter over every record of a table; an open file
// is read with a bounded walk: find a key, then move in key order.
// Threads: a table and the memo and index files it opened belong to one
// thread at a time; nothing here locks memory (see dbe_dbsy.h).

#include "dbf/dbe_disk.h"
#include "dbf/dbe_indx.h"
#include "dbf/dbe_tool.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DVO_dBHandler;

class DVobjNDXTag;

// An open NDX file of a table: one tag kept in step with the table's writes.
class DVobjNDXFile : public DVobjIndexFile {
public:
    static constexpr int kPageBytes = 512;
    static constexpr int kMaxLevels = 32;
    static constexpr int kMaxKeyLength = 240;

    // Builds the index file at path over every record of the table (bulk
    // build through the key sorter) and writes it; an existing file is
    // replaced. Answers the number of keys written.
    static int64_t Build(DVO_dBHandler& table, const std::string& path, const std::string& keyExpr, bool unique);
    // The same through a block writer; answers the keys, nextFree the first
    // page after the tree.
    static int64_t BuildInto(DVO_dBHandler& table, const IndexBlockWriter& write, const std::string& name,
                             const std::string& keyExpr, bool unique, int32_t& nextFree);

    // Opens (create: makes) the file; an existing one's tag is read at once
    // ("Index file %s is corrupted" when its header is damaged).
    DVobjNDXFile(DVO_dBHandler* table, bool overwrite, bool create, bool shared, bool readWrite,
                 const std::string& fileName);
    ~DVobjNDXFile() override;

    bool AddTag(const std::string& name, const std::string& keyExpr, const std::string& forExpr, bool ascending,
                bool unique) override;
    int32_t AllocPage() override;
    void ResetAllocator() override;
    int64_t PlaceOffset(int64_t place) const override { return place * kPageBytes; }
    void Reindex() override;
    void ResetFile() override;
    void TreeChanged() override;
    // The first page after the file's pages.
    int32_t NextFree() const {
        return static_cast<int32_t>(std::max<int64_t>(nextFree_, (FileSize() + kPageBytes - 1) / kPageBytes));
    }

private:
    bool grown_ = false;
};

class DVobjNDXTag : public DVobjIndexTag {
public:
    DVobjNDXTag(DVobjNDXFile& file, std::string name);
    // Reads the header page: "Index file %s is corrupted" when damaged.
    void HeaderRead();
    void WriteHeader() override;
    std::string StoredKey(const TdvExpValue& value) const override;
    std::string SearchKey(const std::string& text) const override;
    std::string KeyText(const std::string& stored) const override;
    void SetRoot(int32_t page);

protected:
    void ReadPage(int32_t page, DVobjIndexKey& out) override;
    void WritePage(const DVobjIndexKey& page) override;
    int32_t ReadRootPage() override;
    int CompareKeys(const std::string& search, const std::string& stored, bool partial) const override;
};

// A read-only walk over an NDX file without a table.
class DVobjNDXReader {
public:
    static constexpr int kPageBytes = 512;
    static constexpr int kMaxLevels = 32;
    static constexpr int kMaxKeyLength = 240;
    // Opens an existing file for reading: "File %s could not be found" when
    // it does not exist, "Index file %s is corrupted" when its header is
    // unreadable.
    explicit DVobjNDXReader(const std::string& path);
    ~DVobjNDXReader();

    char KeyType() const { return keyType_; }
    int KeyLength() const { return keyLength_; }
    int MaxKeys() const { return maxKeys_; }
    int EntrySize() const { return entrySize_; }
    bool Unique() const { return unique_; }
    const std::string& KeyExpr() const { return keyExpr_; }
    int32_t RootPage() const { return rootPage_; }

    // Key in the tag's form: text for character tags, a floating value for
    // numeric tags, a Julian day number for date tags. Positions on the first
    // key not below it and answers its record number when that key equals
    // the sought one (with exact off, a key the text is a leading part of
    // counts as equal), else 0. Eof tells whether anything is left.
    int32_t Find(const TdvVariant& key, bool exact);
    bool First();
    bool Next();
    bool Eof() const { return eof_; }
    int32_t RecNo() const { return recNo_; }
    // The current key: text without trailing blanks, or the stored double.
    const TdvVariant& Key() const { return key_; }

private:
    struct Frame {
        int32_t page = 0;
        int index = 0;
        int count = 0;  // entries, the pointer entry of an interior page included
        bool interior = false;
        std::vector<uint8_t> bytes;
    };
    [[noreturn]] void Corrupt() const;
    void LoadFrame(int32_t page, Frame& frame);
    // Descends from the top frame's current entry to a leaf, always to the
    // first entry.
    void DescendFirst();
    // Settles on the current leaf entry, moving on over exhausted pages.
    bool Settle();
    int CompareEntry(const Frame& f, int i, const TdvVariant& key, bool exact) const;
    void TakeEntry();

    std::string path_;
    std::unique_ptr<DVO_DiskFile> file_;
    int64_t pageCount_ = 0;
    int32_t rootPage_ = 0;
    int keyLength_ = 0;
    int maxKeys_ = 0;
    int entrySize_ = 0;
    char keyType_ = 'C';
    bool unique_ = false;
    std::string keyExpr_;
    std::vector<Frame> stack_;
    int64_t loads_ = 0;
    bool eof_ = true;
    int32_t recNo_ = 0;
    TdvVariant key_;
};

}  // namespace dbf
