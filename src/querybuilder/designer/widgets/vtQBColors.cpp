/*
 * Turns the component's colour values into Qt colours and keeps what is drawn on a fill legible.
 * VtColorToQColor looks system colours up in a table of palette roles, and PaletteOnFill uses
 * ReadableOn to choose each text colour against the fill.
 */
#include "querybuilder/designer/widgets/vtQBColors.h"

#include <cstdlib>
#include <iterator>

namespace {

struct TvtQBSystemColor {
    unsigned Index;
    QPalette::ColorRole Painting;
    QPalette::ColorRole WidgetPalette;
};

// The system colours by their index (the low byte of a system colour value).
constexpr TvtQBSystemColor SystemColors[] = {
    {5, QPalette::Base, QPalette::Base},                          // window
    {8, QPalette::WindowText, QPalette::Text},                    // window text
    {12, QPalette::Dark, QPalette::Window},                       // application workspace
    {15, QPalette::Button, QPalette::Button},                     // button face
    {16, QPalette::Dark, QPalette::Window},                       // button shadow
    {17, QPalette::PlaceholderText, QPalette::PlaceholderText},  // grey text
};
// Stands in for an index the table does not list.
constexpr TvtQBSystemColor OtherSystemColor = {0, QPalette::WindowText, QPalette::Window};

}  // namespace

QColor VtColorToQColor(uint32_t value, const QPalette& palette, TvtQBColorUse use) {
    // The lowest byte is red: 0x00C08040 gives red 64, green 128 and blue 192. Only a top byte of
    // 0xFF marks a system colour.
    if ((value & 0xFF000000u) != 0xFF000000u)
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    const TvtQBSystemColor* entry = &OtherSystemColor;
    for (const TvtQBSystemColor& c : SystemColors)
        if (c.Index == (value & 0xFFu))
            entry = &c;
    return palette.color(use == TvtQBColorUse::Painting ? entry->Painting : entry->WidgetPalette);
}

QColor ReadableOn(const QColor& back, const QColor& preferred, const QColor& onLight, const QColor& onDark) {
    // Lightness runs from 0 to 255. White (255) on a fill of 240 differs by 15, less than 96, so
    // the dark colour is returned.
    if (std::abs(preferred.lightness() - back.lightness()) >= 96)
        return preferred;
    return back.lightness() > 127 ? onLight : onDark;
}

QPalette PaletteOnFill(QPalette palette, const QColor& fill) {
    palette.setColor(QPalette::Base, fill);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
        palette.setColor(role, ReadableOn(fill, palette.color(role)));
    palette.setColor(QPalette::PlaceholderText,
                     ReadableOn(fill, palette.color(QPalette::PlaceholderText), QColor(100, 100, 100),
                                QColor(170, 170, 170)));
    return palette;
}
