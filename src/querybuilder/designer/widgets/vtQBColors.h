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

// A colour to draw on `back`: `preferred` (the theme's) when it stands out
// from it, else `onLight` or `onDark` (a pale fill under a dark theme, or
// a dark one under a light theme, would leave the theme's unreadable).
QColor ReadableOn(const QColor& back, const QColor& preferred, const QColor& onLight = Qt::black,
                  const QColor& onDark = Qt::white);
// The palette with `fill` as its base and text, window text and grey text
// that stand out from it: what a control needs that paints `fill` whatever
// the theme (the check boxes' and items' colours come from it).
QPalette PaletteOnFill(QPalette palette, const QColor& fill);
