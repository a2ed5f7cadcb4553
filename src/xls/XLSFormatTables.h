#pragma once
// The three shared tables of a workbook: fonts, cell formats (XF) and number
// formats. Font and cell-format records are stored as their byte images and
// looked up by hash, so equal formats share one index and the file gets one
// FONT or XF record per distinct format.

#include "xls/HList.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// ---- Records ----

constexpr size_t kFontNameUnits = 100;

// Font record; its key is a 209-byte image (Key()).
struct TFontRecord {
    uint8_t Bold = 0;
    uint8_t Italic = 0;
    uint8_t Underline = 0;      // underline on
    uint8_t StrikeOut = 0;
    uint8_t UnderlineKind = 0;  // 0 none, 1 single, 2 double, 3 single accounting, 4 double accounting
    uint8_t Script = 0;         // 0 normal, 1 superscript, 2 subscript
    uint8_t Color = 57;         // palette index
    uint16_t Size = 10;         // points
    std::array<char16_t, kFontNameUnits> Name{u'A', u'r', u'i', u'a', u'l'};  // zero-filled

    static constexpr size_t kKeySize = 209;
    std::string Key() const;
    static TFontRecord FromKey(std::string_view key);
    bool operator==(const TFontRecord&) const = default;
};

// Cell-format record; its key is a 22-byte image (Key()).
struct TXFRecord {
    uint16_t FontIndex = 0;
    uint16_t NumberFormat = 0;  // list index into TFormatStrings
    uint8_t HAlign = 0;         // 0 general, 1 left, 2 centre, 3 right, ... up to 7
    uint8_t VAlign = 2;         // 0 top, 1 centre, 2 bottom, ...
    uint8_t Rotation = 0;
    uint8_t Wrap = 0;
    uint8_t FillPattern = 0;    // 1 = solid
    uint8_t PatternColor = 57;
    uint8_t FillColor = 58;
    uint8_t Merged = 0;
    uint8_t Indent = 0;         // 0..15
    std::array<uint8_t, 4> BorderColor{58, 58, 58, 58};  // left, right, top, bottom
    std::array<uint8_t, 4> BorderStyle{0, 0, 0, 0};      // left, right, top, bottom
    uint8_t Style = 0;          // a style, not a cell (set only when read from a file)

    static constexpr size_t kKeySize = 22;
    std::string Key() const;
    static TXFRecord FromKey(std::string_view key);
    bool operator==(const TXFRecord&) const = default;
};

enum : uint8_t { bdLeft = 0, bdRight = 1, bdTop = 2, bdBottom = 3 };

// ---- Tables ----

// An append-only list of distinct keys; a key's index is its position.
class TVirtualDataTable {
public:
    TVirtualDataTable();
    int GetCount() const { return list_.Count(); }
    const std::string& GetKey(int index) const { return list_.Strings(index); }
    void Clear() { list_.Clear(); }
    int FindOrAdd(std::string_view key);
    int Add(std::string_view key) { return list_.Add(std::string(key)); }
    int IndexOf(std::string_view key) { return list_.IndexOf(key); }
    // The index of NewKey, appended when missing: records are never changed
    // in place, as other items may still use the old one.
    int Replace(std::string_view oldKey, std::string_view newKey);

private:
    THashedStringList list_;
};

// A deduplicating table of records with a working copy: Edit loads a record,
// the caller changes fields, Commit finds or adds the result.
template <typename TRecord>
class TVirtualRecordTable {
public:
    TVirtualRecordTable() { Commit(); }

    void Clear() {
        data_.Clear();
        ResetWorking();
    }
    int GetCount() const { return data_.GetCount(); }
    TRecord Record(int index) const { return TRecord::FromKey(data_.GetKey(index)); }
    TRecord& Edit(int index) {
        editedKey_ = data_.GetKey(index);
        working_ = TRecord::FromKey(editedKey_);
        return working_;
    }
    TRecord& Working() { return working_; }
    int Commit() { return data_.Replace(editedKey_, working_.Key()); }
    // Appends the working copy without lookup, so a file's record numbers stay.
    int AddNew() { return data_.Add(working_.Key()); }
    void ResetWorking() {
        working_ = TRecord();
        editedKey_.clear();
    }

private:
    TVirtualDataTable data_;
    TRecord working_;
    std::string editedKey_;
};

using TVirtualFontTable = TVirtualRecordTable<TFontRecord>;
using TVirtualXFTable = TVirtualRecordTable<TXFRecord>;

// ---- BIFF8 codecs ----

// The body of a FONT record: 16 bytes and the name in UTF-16LE.
std::string FontRecordToBiff(const TFontRecord& record);
// Reads a FONT body; missing bytes count as zero and the name stops at the
// body's end and at 100 characters.
void FontRecordFromBiff(std::string_view body, TFontRecord& record);
std::u16string GetFontName(const TFontRecord& record);
// Longer names are cut to 100 code units.
void SetFontNameOfRecord(TFontRecord& record, std::u16string_view name);

// The 20-byte body of an XF record. FontIndex and NumberFormat are written
// as they are: the writer puts the file's font index and format id in first.
std::string XFRecordToBiff(const TXFRecord& record);
void XFRecordFromBiff(std::string_view body, TXFRecord& record);
// True when nothing about the format shows on an empty cell.
bool IsPlainCellFormat(const TXFRecord& record);

// ---- Number formats ----

struct TNumberFormat {
    uint16_t Id = 0;
    std::string Text;
};

class TFormatStrings {
public:
    // The 36 built-in formats.
    TFormatStrings();
    int GetCount() const { return int(items_.size()); }
    TNumberFormat GetItem(int index) const;
    // A user format with the next id, at least 164; returns its list index.
    int Add(std::string text);
    // Replaces the text of Id, or appends {Id, Text}; returns the list index.
    int SetFormat(std::string text, uint16_t id);
    int IndexOfId(uint16_t id) const;
    uint16_t HighestId() const { return highestId_; }

private:
    std::vector<TNumberFormat> items_;
    uint16_t highestId_ = 0;
};

}  // namespace xls
