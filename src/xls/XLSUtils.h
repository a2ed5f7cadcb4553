#pragma once
// Free routines the workbook model, the writer, the reader and the formula
// support share: the string forms BIFF8 stores, the tagged property string
// of a cell, A1-style references and the value kind of a number format.
//
// 8-bit strings are UTF-8 (the program's system code page); wide strings are
// UTF-16 (std::u16string); byte buffers are std::string.

#include <cstdint>
#include <string>
#include <string_view>

namespace xls {

struct TCellCoord3D {
    std::string Sheet;
    uint16_t Row = 0;
    uint8_t Col = 0;
    uint8_t Reserved = 0;
};

struct TRangeRect3D {
    std::string Sheet;
    uint16_t FirstRow = 0;
    uint16_t LastRow = 0;
    uint8_t FirstCol = 0;
    uint8_t LastCol = 0;
    // Bit 0 column absolute, bit 1 row absolute (first corner); bits 2-3 the same
    // for the second corner.
    uint8_t Flags = 0;
};

// ---- String forms ----

// UTF-16LE of Text; for ASCII text each byte followed by a zero byte.
std::string AnsiToWideBytes(std::string_view text);
// For UTF-16LE code units followed by a 2-byte terminator: true when every
// code unit's high byte is 0.
bool HighBytesZero(std::string_view bytes);
// The BIFF8 string body: 0x00 and one byte per character when every
// character is below U+0100, otherwise 0x01 and UTF-16LE.
std::string EncodeBiffString(std::string_view text);
std::string WideToBytes(std::u16string_view text);
// When Bytes starts with 0x01, Result gets the UTF-16LE code units after it;
// otherwise Result stays as it is.
void MarkedBytesToWide(std::string_view bytes, std::u16string& result);
// UTF-16LE of Text, no terminator.
std::string AnsiToUtf16Bytes(std::string_view text);
// Length div 2 UTF-16LE code units as UTF-8.
std::string Utf16BytesToAnsi(std::string_view bytes);
std::u16string BytesToWide(std::string_view bytes);

// ---- Tagged property string: sections 0xFF tag 0xFF value 0xFF ----

std::string SetTaggedValue(std::string_view source, std::string_view tag, std::string_view value);
std::string GetTaggedValue(std::string_view source, std::string_view tag);

// ---- References ----

// Number literals with "." as decimal separator.
bool TryParseFloat(std::string_view text, double& value);
bool TryParseInt(std::string_view text, int& value);
bool ColumnLettersToIndex(std::string_view letters, int& index);
std::string ColumnIndexToLetters(uint8_t index);
// Flags: bit 0 column absolute, bit 1 row absolute. Rows 1..65536.
bool ParseCellRef(std::string_view text, uint16_t& row, uint8_t& col, uint8_t& flags);
bool ParseAreaRef(std::string_view text, TRangeRect3D& area);
bool ParseSheetAreaRef(std::string_view text, TRangeRect3D& rect);
bool ParseSheetCellRef(std::string_view text, TCellCoord3D& coord);

// ---- Number-format classes: "general", "double", "date", "text", "Integer" or empty ----

std::string FormatClassOfBuiltinId(uint16_t id);
std::string FormatClassOfText(std::string_view text);

}  // namespace xls
