#pragma once
// The colour palette every cell, border and font colour passes through.
// The model keeps palette indexes 1..58: 1..56 are the BIFF8 default palette
// (BIFF colour indexes 8..63), 57 the window-text colour (BIFF 64, automatic
// font and pattern colour), 58 the window-background colour (BIFF 65,
// automatic fill and border colour). Colour values are Windows-style: red in
// the low byte, then green, then blue; a negative value names a system colour
// by its low byte.

#include <cstdint>

namespace xls {

constexpr uint8_t kPaletteBlack = 1;
constexpr uint8_t kPaletteWhite = 2;
constexpr uint8_t kPaletteAutoText = 57;
constexpr uint8_t kPaletteAutoBackground = 58;

uint16_t PaletteIndexToBiff(uint8_t index);
// Out-of-palette and automatic indexes (below 8, above 65) become black.
uint8_t PaletteIndexFromBiff(uint16_t biffIndex);
// The first palette entry nearest to Color (Euclidean distance over red,
// green and blue).
uint8_t NearestPaletteIndex(int32_t color);
// The colour value of a palette index 1..56 (0 for 57, 58 and others).
int32_t PaletteColor(uint8_t index);
// The value of system colour Index (Windows' COLOR_* numbering) in the
// default Windows colour scheme; 0 for an unknown index.
int32_t GetSysColor(uint8_t index);

}  // namespace xls
