#pragma once
// The styles of the OpenDocument components: paragraph styles (font,
// background, alignment), cell styles that add a vertical alignment and a
// border, their text-document variants with a highlight colour, and the
// lists of strip styles. Each class knows its defaults, resets to them, says
// whether it still holds them, and reads and writes its keys in a section of
// a settings file (the base class's keys first).
//
//   TODSParagraphStyle
//     TODSCellParagraphStyle        + vertical alignment, border
//       TODSStripCellParagraphStyle + use the data style's border
//     TODTParagraphStyle            + highlight
//       TODTCellParagraphStyle      + vertical alignment

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Graphics.h"

class TIniFile;
class TNorvexODSOptions;

enum TODFTextAlignment { taODFLeft, taODFRight, taODFCenter, taODFJustify };
enum TODFTextVerticalAligment { taODFTop, taODFMiddle, taODFBottom };
enum TODFBorderStyle { bsODFNone, bsODFSolid };
enum TODFStripStyleType { sstNone, sstColumn, sstRow };

// Arial 10, black, no style.
const TFont& DefaultODFFont();

class TODFBorder {
public:
    TODFBorderStyle BorderStyle = bsODFNone;
    TColor BorderColor = clBlack;
    int BorderWidth() const { return width_; }
    // Kept within 0..10.
    void SetBorderWidth(int value);
    void Assign(const TODFBorder& source);
    bool IsDefault() const;

private:
    int width_ = 1;
};

class TODSParagraphStyle {
public:
    TODSParagraphStyle();
    virtual ~TODSParagraphStyle() = default;
    TODSParagraphStyle(const TODSParagraphStyle&) = delete;
    TODSParagraphStyle& operator=(const TODSParagraphStyle&) = delete;

    TFont Font;
    TColor BackgroundColor = clWhite;
    bool AllowBackground = true;
    TODFTextAlignment Alignment = taODFLeft;

    // Copies the properties that both this style's class and the source's
    // have (the source may be of this class or a descendant; properties of
    // classes the source does not have keep their values).
    virtual void Assign(const TODSParagraphStyle& source);
    virtual bool IsDefault() const;
    virtual void ResetToDefaults();
    virtual void LoadFromIni(const TIniFile& ini, const std::string& section);
    virtual void SaveToIni(TIniFile& ini, const std::string& section) const;
};

class TODTParagraphStyle : public TODSParagraphStyle {
public:
    TColor HighlightColor = clWhite;
    bool AllowHighlight = false;

    void Assign(const TODSParagraphStyle& source) override;
    bool IsDefault() const override;
    void ResetToDefaults() override;
    void LoadFromIni(const TIniFile& ini, const std::string& section) override;
    void SaveToIni(TIniFile& ini, const std::string& section) const override;
};

class TODSCellParagraphStyle : public TODSParagraphStyle {
public:
    TODFTextVerticalAligment VerticalAligment = taODFBottom;
    TODFBorder Border;

    void Assign(const TODSParagraphStyle& source) override;
    bool IsDefault() const override;
    void ResetToDefaults() override;
    void LoadFromIni(const TIniFile& ini, const std::string& section) override;
    void SaveToIni(TIniFile& ini, const std::string& section) const override;
};

template <class TItem, class TOwner>
class TODFStylesList;
class TODSStripCellParagraphStyle;
using TODSStylesList = TODFStylesList<TODSStripCellParagraphStyle, TNorvexODSOptions>;

class TODSStripCellParagraphStyle : public TODSCellParagraphStyle {
public:
    bool UseDataStyleBorder = true;

    // The list that holds the style (null for a free one).
    TODSStylesList* Collection() const { return collection_; }
    // With UseDataStyleBorder on: the border of the data style of the ODS
    // options that own the list holding this style, or none when there are
    // none; with it off, the style's own border.
    const TODFBorder* EffectiveBorder() const;

    void Assign(const TODSParagraphStyle& source) override;
    bool IsDefault() const override;
    void ResetToDefaults() override;
    void LoadFromIni(const TIniFile& ini, const std::string& section) override;
    void SaveToIni(TIniFile& ini, const std::string& section) const override;

private:
    template <class, class>
    friend class TODFStylesList;
    TODSStylesList* collection_ = nullptr;
};

class TODTCellParagraphStyle : public TODTParagraphStyle {
public:
    TODFTextVerticalAligment VerticalAligment = taODFBottom;

    void Assign(const TODSParagraphStyle& source) override;
    bool IsDefault() const override;
    void ResetToDefaults() override;
    void LoadFromIni(const TIniFile& ini, const std::string& section) override;
    void SaveToIni(TIniFile& ini, const std::string& section) const override;
};

// A list that owns its styles, items by 0-based index.
template <class TItem, class TOwner>
class TODFStylesList {
public:
    explicit TODFStylesList(TOwner* owner = nullptr) : owner_(owner) {}
    // Items point back at their list: a list stays where it was made.
    TODFStylesList(const TODFStylesList&) = delete;
    TODFStylesList& operator=(const TODFStylesList&) = delete;
    TOwner* GetOwner() const { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    TItem& operator[](int index) const { return *items_[index]; }
    TItem& Add()
    {
        items_.push_back(std::make_unique<TItem>());
        Adopt(*items_.back());
        return *items_.back();
    }
    void Clear() { items_.clear(); }
    void Delete(int index) { items_.erase(items_.begin() + index); }
    void Assign(const TODFStylesList& source)
    {
        if (this == &source) return;
        items_.clear();
        for (const auto& item : source.items_) Add().Assign(*item);
    }

private:
    void Adopt(TItem& item);
    TOwner* owner_;
    std::vector<std::unique_ptr<TItem>> items_;
};

class TNorvexODTOptions;
using TODTStylesList = TODFStylesList<TODTCellParagraphStyle, TNorvexODTOptions>;

template <class TItem, class TOwner>
void TODFStylesList<TItem, TOwner>::Adopt(TItem&)
{
}

template <>
inline void TODFStylesList<TODSStripCellParagraphStyle, TNorvexODSOptions>::Adopt(TODSStripCellParagraphStyle& item)
{
    item.collection_ = this;
}

// What the style parts of both components write for a style.
using TODFStyleAttributes = std::vector<std::pair<std::string_view, std::string>>;
// style:font-name, fo:font-size, fo:color, then italic, bold, the underline
// trio and strikeout when set.
void AppendODFFontAttributes(TODFStyleAttributes& out, const TFont& font);
// "start", "end", "center", "justify".
std::string_view ODFTextAlignName(TODFTextAlignment value);
// "top", "middle", "bottom".
std::string_view ODFVerticalAlignName(TODFTextVerticalAligment value);
