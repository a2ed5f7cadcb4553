#pragma once
// The look of a query builder component's windows: frames and splitters,
// colours and fonts, the design pane's background picture, the sub-query
// tabs, the datasource windows' size limit and icons, and the one painter
// every design pane draws its links with. A change of a look property (or of
// a property of the painter) tells the component, which reapplies the look to
// its panes and controls; the font and the maximum window height are read
// when a window is made and tell nobody.
//
// Single-threaded: the designer's thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "querybuilder/designer/vtQBLinkRoute.h"
#include "querybuilder/designer/vtQBOptions.h"

class TvtQueryBuilder;

enum TvtUnionNavBarPosition { unbTopRight, unbTopLeft, unbBottomRight, unbBottomLeft };
enum TvtBorderStyle { qbbs3D, qbbsFlat, qbbsUltraFlat, qbbsNone };
enum TvtBkImagePos { bkipTopLeft, bkipTile };
enum TvtBkImageDarkness { bgidWhite, bgidLight, bgidDark };
enum TvtTabStyle { tsTabs, tsButtons, tsFlatButtons };
enum TvtBiDiMode { bdLeftToRight, bdRightToLeft };

// A font as a value: an empty name or size 0 is the widget's default.
struct TvtFont {
    std::string Name;
    int Size = 0;
    TvtFontStyles Style = 0;
    TvtColor Color = vtclWindowText;
    uint8_t CharSet = 1;  // DEFAULT_CHARSET
    bool operator==(const TvtFont&) const = default;
};

// The look properties of one component; the component owns it and is told
// of every change through `changed`.
class TvtQBAppearance {
public:
    TvtQBAppearance(TvtQueryBuilder* builder, std::function<void()> changed);
    TvtQBAppearance(const TvtQBAppearance&) = delete;
    TvtQBAppearance& operator=(const TvtQBAppearance&) = delete;

    TvtUnionNavBarPosition GetUnionNavBarPos() const { return unionNavBarPos_; }
    void SetUnionNavBarPos(TvtUnionNavBarPosition value);
    bool GetColumnsPaneVisible() const { return columnsPaneVisible_; }
    void SetColumnsPaneVisible(bool value);
    int GetBorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    TvtBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TvtBorderStyle value);
    TvtColor GetBorderColor() const { return borderColor_; }
    void SetBorderColor(TvtColor value);
    int GetSplitterHeight() const { return splitterHeight_; }
    void SetSplitterHeight(int value);
    int GetTreeSplitterWidth() const { return treeSplitterWidth_; }
    void SetTreeSplitterWidth(int value);
    TvtColor GetTableColor() const { return tableColor_; }
    void SetTableColor(TvtColor value);
    const TvtFont& GetTableFont() const { return tableFont_; }
    void SetTableFont(const TvtFont& value);
    const TvtPicture& GetBkImage() const { return bkImage_; }
    void SetBkImage(const TvtPicture& value);
    TvtBkImagePos GetBkImagePos() const { return bkImagePos_; }
    void SetBkImagePos(TvtBkImagePos value);
    TvtBkImageDarkness GetBkImageDarkness() const { return bkImageDarkness_; }
    void SetBkImageDarkness(TvtBkImageDarkness value);
    TvtColor GetBkColor() const { return bkColor_; }
    void SetBkColor(TvtColor value);
    bool GetTabHotTrack() const { return tabHotTrack_; }
    void SetTabHotTrack(bool value);
    TvtTabStyle GetTabStyle() const { return tabStyle_; }
    void SetTabStyle(TvtTabStyle value);
    TvtColor GetSubqueriesTabColor() const { return subqueriesTabColor_; }
    void SetSubqueriesTabColor(TvtColor value);
    const TvtFont& GetTreeFont() const { return treeFont_; }
    void SetTreeFont(const TvtFont& value);
    const TvtFont& GetGridFont() const { return gridFont_; }
    void SetGridFont(const TvtFont& value);
    TvtColor GetGridColor() const { return gridColor_; }
    void SetGridColor(TvtColor value);
    bool GetUseTableIcons() const { return useTableIcons_; }
    void SetUseTableIcons(bool value);
    int GetMaxTableHeight() const { return maxTableHeight_; }
    // Negative: 0.
    void SetMaxTableHeight(int value) { maxTableHeight_ = value < 0 ? 0 : value; }
    const TvtFont& GetFont() const { return font_; }
    void SetFont(const TvtFont& value) { font_ = value; }
    // Follows the language: its character set in every font, its reading order.
    TvtBiDiMode GetBiDiMode() const { return biDiMode_; }
    void ApplyLanguage(uint8_t charSet, bool rightToLeft);

    // The class name of the painter; empty without one. Setting a name frees
    // the painter and makes one of the registered class of exactly that
    // name (vtqblink::GetLinkPainters), or an Access-style one for a name
    // that is not registered.
    std::string GetLinkPainterClassName() const;
    void SetLinkPainterClassName(const std::string& name);
    // The one painter every design pane of the component draws its links
    // with (nil: the process-wide default painter draws them). A change of
    // one of its properties repaints the panes. Setting another painter
    // frees this one and takes ownership of the new one.
    vtqblink::TvtQueryBuilderLinkPainter* GetLinkPainter() const { return linkPainter_.get(); }
    void SetLinkPainter(std::unique_ptr<vtqblink::TvtQueryBuilderLinkPainter> painter);

private:
    template <class T>
    void Set(T& field, const T& value) {
        field = value;
        Changed();
    }
    void Changed() {
        if (changed_) changed_();
    }

    TvtQueryBuilder* builder_;
    std::function<void()> changed_;
    TvtUnionNavBarPosition unionNavBarPos_ = unbTopRight;
    bool columnsPaneVisible_ = true;
    int borderWidth_ = 0;
    TvtBorderStyle borderStyle_ = qbbs3D;
    TvtColor borderColor_ = vtclNavy;
    int splitterHeight_ = 3;
    int treeSplitterWidth_ = 3;
    std::unique_ptr<vtqblink::TvtQueryBuilderLinkPainter> linkPainter_;
    TvtColor tableColor_ = vtclWindow;
    TvtFont tableFont_, treeFont_, gridFont_, font_;
    TvtPicture bkImage_;
    TvtBkImagePos bkImagePos_ = bkipTopLeft;
    TvtBkImageDarkness bkImageDarkness_ = bgidWhite;
    TvtColor bkColor_ = vtclWhite;
    bool tabHotTrack_ = false;
    TvtTabStyle tabStyle_ = tsTabs;
    TvtColor subqueriesTabColor_ = vtclBtnFace;
    TvtColor gridColor_ = vtclWindow;
    bool useTableIcons_ = true;
    int maxTableHeight_ = 0;
    TvtBiDiMode biDiMode_ = bdLeftToRight;
};
