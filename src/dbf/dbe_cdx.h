#pragma once
// FoxPro compound index files (".cdx"): any number of tags in one file. The
// file opens with the structure tag, a tag whose keys are the tag names and
// whose record numbers are the places of the tags' 1024-byte headers. Every
// tag is a tree of 512-byte nodes addressed by byte offset: interior nodes
// hold (key, record, child) entries whose key is the highest of the child,
// leaves hold their keys compressed (bytes shared with the previous key and
// trailing blanks or zeros are not stored), and the nodes of a level are
// linked to their neighbours. Equal keys are kept in record-number order; a
// descending tag stores its keys ascending and walks them backwards. A tag
// is built level by level from the key sorter.
// Threads: a table and the memo and index files it opened belong to one
// thread at a time; nothing here locks memory (see dbe_dbsy.h).

#include "dbf/dbe_indx.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DVO_dBHandler;
class DVobjCDXTag;
struct TdvExpValue;

// The order-preserving 8-byte form of a number: positive values with the
// sign bit set, negative ones with every bit inverted, most significant
// byte first. The engine keeps all 8 bytes; the file drops trailing zeros.
std::string CdxNumberKey(double value);
double CdxNumberFromKey(const std::string& key);
// The GENERAL collation's key of a text in the table's code page: weights,
// then marks (0xF0 … 0xFF) without trailing plain marks.
std::string CdxGeneralKey(const std::string& text);

class DVobjCDXFile : public DVobjIndexFile {
public:
    static constexpr int kNodeBytes = 512;
    static constexpr int kHeaderBytes = 1024;

    // Opens (or with create makes) the file; an existing one's structure
    // tag and tags are read at once. Corrupt() tells a damaged file.
    DVobjCDXFile(DVO_dBHandler* table, bool overwrite, bool create, bool shared, bool readWrite,
                 const std::string& fileName);
    ~DVobjCDXFile() override;

    // Adds (or replaces, by name without regard to case) a tag built over
    // every record of the table.
    bool AddTag(const std::string& name, const std::string& keyExpr, const std::string& forExpr, bool ascending,
                bool unique) override;
    // Removes a tag from the tag list; false when there is none of the name.
    // When no tag is left the file is rebuilt with the structure tag alone.
    bool DeleteTag(const std::string& name) override;
    int32_t AllocPage() override;
    void ResetAllocator() override;
    int64_t PlaceOffset(int64_t place) const override { return place; }
    void Reindex() override;
    void ResetFile() override { Reindex(); }
    bool ChangedByOther() override;
    bool UpdateAllTags(DVO_dBHandler& table, int32_t recNo, bool newRecord) override;

    DVobjCDXTag& StructureTag() const { return *structure_; }
    uint32_t Version() const { return version_; }
    // Collation of tags made from now on (1 machine, 2 general).
    void SetDefaultCollation(int collation) { defaultCollation_ = collation; }
    int DefaultCollation() const { return defaultCollation_; }

private:
    void NewStructure();
    void ReadTagList();
    void WriteVersion();

    std::unique_ptr<DVobjCDXTag> structure_;
    uint32_t version_ = 0;
    int defaultCollation_ = 1;
};

class DVobjCDXTag : public DVobjIndexTag {
public:
    // headerOffset -1: a new tag, which takes 1024 bytes for its header.
    DVobjCDXTag(DVobjCDXFile& file, int64_t headerOffset, std::string name, bool structure);

    // Reads the header; false when it is damaged.
    bool HeaderRead();
    void WriteHeader() override;
    // Sets the definition and builds the tree over every record.
    void Setup(const std::string& keyExpr, const std::string& forExpr, bool ascending, bool unique);
    // Builds the tree from the sorter, level by level (structure tag: an
    // empty root leaf).
    void Build();

    std::string StoredKey(const TdvExpValue& value) const override;
    std::string SearchKey(const std::string& text) const override;
    std::string KeyText(const std::string& stored) const override;

    int64_t HeaderOffset() const { return headerOffset_; }
    void SetHeaderOffset(int64_t offset) { headerOffset_ = offset; }
    uint8_t Options() const { return options_; }
    void SetOptions(uint8_t options) { options_ = options; }
    int Collation() const { return collation_; }
    void SetCollation(int collation) { collation_ = collation; }
    uint32_t Version() const { return version_; }
    void SetVersion(uint32_t v) { version_ = v; }
    bool IsStructure() const { return structure_; }
    int32_t Root() const { return rootPage_; }
    // Writes an empty root leaf and makes it the root.
    void EmptyRoot();

    // Leaf parameters for a key length and the largest record number.
    struct LeafParams {
        int n = 2;
        int recBits = 0, dupBits = 0, trailBits = 0;
        uint32_t recMask = 0, dupMask = 0, trailMask = 0;
    };
    static LeafParams ParamsFor(int keyLength, int64_t bound, int startN);
    // The stored part of a key: without trailing blanks (character tags) or
    // zero bytes (other tags).
    std::string Trimmed(const std::string& key) const;
    // A GENERAL character tag's accent marks (0xF0 … 0xFF) at the end of
    // key bytes as the file holds them (0x00 … 0x0F).
    std::string MarksToFile(std::string bytes) const;
    // Writes a compressed leaf image of the keys.
    bool EncodeLeaf(const std::vector<DVobjIndexKeyData>& entries, const LeafParams& p, uint8_t* node) const;

protected:
    void ReadPage(int32_t page, DVobjIndexKey& out) override;
    void WritePage(const DVobjIndexKey& page) override;
    int32_t ReadRootPage() override;
    int CompareKeys(const std::string& search, const std::string& stored, bool partial) const override;
    bool Overfull(const DVobjIndexKey& page) const override;
    size_t SplitCount(const DVobjIndexKey& page) const override;
    void SetSiblingLink(int32_t page, bool right, int32_t target) override;

private:
    friend class DVobjCDXFile;
    uint8_t Pad() const { return keyType_ == 'C' ? ' ' : 0; }
    int64_t RecordBound(const std::vector<DVobjIndexKeyData>& entries) const;
    LeafParams LeastParams(const std::vector<DVobjIndexKeyData>& entries) const;
    int LeafBytes(const std::vector<DVobjIndexKeyData>& entries, size_t from, size_t to, int n) const;
    void CheckPlace(int64_t place) const;

    int64_t headerOffset_ = -1;
    bool structure_ = false;
    uint8_t options_ = 0x60;
    int collation_ = 1;
    uint32_t version_ = 0;
};

}  // namespace dbf
