#include "engine/Graphics.h"

#include <cstdlib>

const TEnumNames FontStyleNames{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const TEnumNames FontPitchNames{"fpDefault", "fpVariable", "fpFixed"};

int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0) return -1;
    const int64_t n = static_cast<int64_t>(a) * b;
    const int64_t q = (std::llabs(n) * 2 + std::llabs(c)) / (std::llabs(static_cast<int64_t>(c)) * 2);
    return static_cast<int32_t>((n < 0) != (c < 0) ? -q : q);
}

TFont::TFont()
{
    SetSize(8);
}

int32_t TFont::Size() const
{
    return -MulDiv(height_, 72, ScreenPixelsPerInch);
}

void TFont::SetSize(int32_t points)
{
    height_ = -MulDiv(points, ScreenPixelsPerInch, 72);
}

void TFont::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Integer("Charset", charset_);
    p.Integer("Color", color_);
    p.Integer("Height", height_);
    p.String("Name", name_);
    p.Integer("Orientation", orientation_);
    p.Enumeration("Pitch", pitch_, FontPitchNames);
    p.Integer("Size", [this] { return Size(); }, [this](int32_t v) { SetSize(v); });
    p.Set("Style", style_, FontStyleNames);
}

void TFont::Assign(const TPersistent& source)
{
    const auto* f = dynamic_cast<const TFont*>(&source);
    if (!f) {
        TPersistent::Assign(source);
        return;
    }
    charset_ = f->charset_;
    color_ = f->color_;
    height_ = f->height_;
    name_ = f->name_;
    orientation_ = f->orientation_;
    pitch_ = f->pitch_;
    style_ = f->style_;
}
