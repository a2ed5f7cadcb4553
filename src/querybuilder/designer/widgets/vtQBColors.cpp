#include "querybuilder/designer/widgets/vtQBColors.h"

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
constexpr TvtQBSystemColor OtherSystemColor = {0, QPalette::WindowText, QPalette::Window};

}  // namespace

QColor VtColorToQColor(uint32_t value, const QPalette& palette, TvtQBColorUse use) {
    if ((value & 0xFF000000u) != 0xFF000000u)
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    const TvtQBSystemColor* entry = &OtherSystemColor;
    for (const TvtQBSystemColor& c : SystemColors)
        if (c.Index == (value & 0xFFu))
            entry = &c;
    return palette.color(use == TvtQBColorUse::Painting ? entry->Painting : entry->WidgetPalette);
}
