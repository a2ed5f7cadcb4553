#pragma once
// The component's colours as Qt's: one table of the system colours the
// component uses and the palette roles that stand in for them.
//
// Single-threaded: the designer's thread only.

#include <cstdint>

#include <QColor>
#include <QPalette>

// Where a system colour is shown decides its palette role: what the designer
// paints itself (links, the design pane, tabs, datasource windows) reads text
// and shadows as drawn lines, while a widget's palette (the trees and their
// frames) takes the item text role and the window colour for the rest.
enum class TvtQBColorUse { Painting, WidgetPalette };

// A colour of the component as Qt's: an RGB value as it is, a system colour
// through the palette role of its use.
QColor VtColorToQColor(uint32_t value, const QPalette& palette, TvtQBColorUse use = TvtQBColorUse::Painting);
