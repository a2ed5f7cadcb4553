#pragma once
// Fonts and colours as the stored settings describe them (no drawing here).
// Screen resolution is fixed at 96 DPI, so a font's height in pixels and its
// size in points convert with 96 and 72.

#include <cstdint>
#include <string>

#include "engine/CommonStorage.h"

// Windows colour value: red in the lowest byte, blue in the third.
using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
extern const TEnumNames FontStyleNames;

enum TFontPitch { fpDefault, fpVariable, fpFixed };
extern const TEnumNames FontPitchNames;

inline constexpr int32_t DEFAULT_CHARSET = 1;
inline constexpr int32_t ScreenPixelsPerInch = 96;

// Rounds a * b / c to the nearest integer, halves away from zero.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Published in this order: Charset, Color, Height, Name, Orientation, Pitch,
// Size, Style. Size is derived from Height, so loading Size (after Height)
// decides the height.
class TFont : public TPersistent {
public:
    TFont();

    int32_t Charset() const { return charset_; }
    void SetCharset(int32_t v) { charset_ = v; }
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    int32_t Height() const { return height_; }
    void SetHeight(int32_t v) { height_ = v; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& v) { name_ = v; }
    int32_t Orientation() const { return orientation_; }
    void SetOrientation(int32_t v) { orientation_ = v; }
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch v) { pitch_ = v; }
    int32_t Size() const;
    void SetSize(int32_t points);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles v) { style_ = v; }

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;

private:
    int32_t charset_ = DEFAULT_CHARSET;
    TColor color_ = clBlack;
    int32_t height_ = 0;
    std::string name_ = "MS Sans Serif";
    int32_t orientation_ = 0;
    TFontPitch pitch_ = fpDefault;
    TFontStyles style_;
};
