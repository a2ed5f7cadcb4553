#pragma once
// dBase IV multiple index files (".mdx"): up to 48 tags in one file, each
// with a header block and its own B-tree of 1024-byte blocks. The file header
// holds a tag table kept in name order. Places are counted in 512-byte units.
// Numeric keys are stored in a 12-byte decimal form, dates as the Julian day
// in a double; in memory both are the double itself, so they compare as
// numbers. Tags are built in bulk through the key sorter.
// Threads: a table and the memo and index files it opened belong to one
// thread at a time; nothing here locks memory (see dbe_dbsy.h).

#include "dbf/dbe_indx.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace dbf {

class DVobjMDXTag;

// The 12-byte decimal key form: exponent byte, sign and digit count, packed
// decimal digits (at most 15 significant digits are kept).
std::array<uint8_t, 12> MdxEncodeNumber(double value);
double MdxDecodeNumber(const uint8_t* bytes);

class DVobjMDXFile : public DVobjIndexFile {
public:
    static constexpr int kUnitBytes = 512;
    static constexpr int kTagTableAt = 544;
    static constexpr int kEntryBytes = 32;
    static constexpr int kMaxTags = 48;
    static constexpr int kNameBytes = 11;

    // Opens (create: makes) the file; an existing one's tags are read at
    // once ("Index file %s is corrupted" through Corrupt() when damaged).
    DVobjMDXFile(DVO_dBHandler* table, bool overwrite, bool create, bool shared, bool readWrite,
                 const std::string& fileName);
    // Writes the file header (date, tag count, next free block) when changed.
    ~DVobjMDXFile() override;

    // Adds a tag built over every record; a tag of the same name is replaced
    // (its blocks stay in the file). "Too many tags in %s" past 48.
    bool AddTag(const std::string& name, const std::string& keyExpr, const std::string& forExpr, bool ascending,
                bool unique) override;
    bool DeleteTag(const std::string& name) override;
    int32_t AllocPage() override;
    void ResetAllocator() override;
    int64_t PlaceOffset(int64_t place) const override { return place * kUnitBytes; }
    void Reindex() override;
    void ResetFile() override { Reindex(); }
    void TreeChanged() override;
    bool RenameWithTable(const std::string& newTablePath) override;

    int BlockSize() const { return blockSize_; }
    int BlockUnits() const { return blockUnits_; }
    int HeaderSize() const { return headerSize_; }
    // Writes the tag table and the file header now.
    void WriteFileHeader();

private:
    friend class DVobjMDXTag;
    void InitNewFile();
    void ReadExisting();
    void FillTagTable();
    void ForgetTagInTable(DVobjIndexTag* tag);
    void StoreBaseName(const std::string& tablePath);

    std::vector<uint8_t> header_;
    int blockSize_ = 1024;
    int blockUnits_ = 2;
    int headerSize_ = 2048;
    int maxTags_ = kMaxTags;
    int64_t writtenNextFree_ = -1;
    bool fileHeaderChanged_ = false;
};

class DVobjMDXTag : public DVobjIndexTag {
public:
    // A tag whose header is at headerBlock (read at once), or a new tag
    // (headerBlock -1) that gets its header block from the file.
    DVobjMDXTag(DVobjMDXFile& file, int32_t headerBlock, std::string name);

    int32_t HeaderBlock() const { return headerBlock_; }
    int32_t FirstBlock() const { return firstBlock_; }
    int32_t LastBlock() const { return lastBlock_; }
    void HeaderRead();
    void WriteHeader() override;
    void WriteHeaderIfChanged() {
        if (headerChanged_) WriteHeader();
    }
    // Geometry from the key expression, then the bulk build (or an empty
    // root for an empty table). False when the key cannot be evaluated.
    bool TagSetup(const std::string& keyExpr, const std::string& forExpr, bool ascending, bool unique);
    // Builds the tree again into fresh blocks.
    void Rebuild(int32_t headerBlock);

    std::string StoredKey(const TdvExpValue& value) const override;
    std::string SearchKey(const std::string& text) const override;
    std::string KeyText(const std::string& stored) const override;

protected:
    void ReadPage(int32_t page, DVobjIndexKey& out) override;
    void WritePage(const DVobjIndexKey& page) override;
    int32_t ReadRootPage() override;
    int CompareKeys(const std::string& search, const std::string& stored, bool partial) const override;

private:
    DVobjMDXFile& mdx() const { return static_cast<DVobjMDXFile&>(file_); }
    void BulkBuild();
    void CheckGeometry() const;

    int32_t headerBlock_ = 0;
    int32_t firstBlock_ = 0;
    int32_t lastBlock_ = 0;
    bool headerChanged_ = false;
    // The chain link (bytes 4-7) of every block this tag read or wrote.
    std::unordered_map<int32_t, int32_t> links_;
};

}  // namespace dbf
