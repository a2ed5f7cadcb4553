#pragma once
// Text extents outside the user interface: widths of text drawn in a font on
// a 96 DPI screen, from built-in width tables of the common fonts (Arial,
// Times New Roman, Courier New, Tahoma, Calibri and their metric-compatible
// free equivalents). Writers measure through IFontMetrics so that tests can
// put their own measurements in.

#include <string>
#include <string_view>

#include "engine/Graphics.h"

class IFontMetrics {
public:
    virtual ~IFontMetrics() = default;
    // Width in pixels of the UTF-8 text drawn in the font at `sizePoints`.
    virtual int TextWidth(std::string_view fontName, int sizePoints, TFontStyles style,
                          std::string_view text) const = 0;
};

// Width tables of the characters U+0020..U+00FF per font, regular and bold
// (italic takes the upright widths). Each character's advance is rounded to
// whole pixels, as a screen device context measures. Unknown fonts measure
// as Arial; characters beyond Latin-1 take the width of "n", East Asian wide
// characters and emoji a full em.
class TTableFontMetrics : public IFontMetrics {
public:
    int TextWidth(std::string_view fontName, int sizePoints, TFontStyles style,
                  std::string_view text) const override;
};

// The metrics used when a writer is given none: the width tables.
const IFontMetrics& DefaultFontMetrics();
