/*
 * Stores the look settings and reports changes through one callback. The plain setters go through
 * Set, which assigns and notifies without comparing, so setting an equal value also triggers a
 * reapply. The link painter is owned here and its own OnChange is routed into the same callback.
 */
#include "querybuilder/designer/vtQBAppearance.h"

TvtQBAppearance::TvtQBAppearance(TvtQueryBuilder* builder, std::function<void()> changed)
    : builder_(builder), changed_(std::move(changed)) {}

void TvtQBAppearance::SetUnionNavBarPos(TvtUnionNavBarPosition value) { Set(unionNavBarPos_, value); }
void TvtQBAppearance::SetColumnsPaneVisible(bool value) { Set(columnsPaneVisible_, value); }
void TvtQBAppearance::SetBorderWidth(int value) { Set(borderWidth_, value); }
void TvtQBAppearance::SetBorderStyle(TvtBorderStyle value) { Set(borderStyle_, value); }
void TvtQBAppearance::SetBorderColor(TvtColor value) { Set(borderColor_, value); }
void TvtQBAppearance::SetSplitterHeight(int value) { Set(splitterHeight_, value); }
void TvtQBAppearance::SetTreeSplitterWidth(int value) { Set(treeSplitterWidth_, value); }
void TvtQBAppearance::SetTableColor(TvtColor value) { Set(tableColor_, value); }
void TvtQBAppearance::SetTableFont(const TvtFont& value) { Set(tableFont_, value); }
void TvtQBAppearance::SetBkImage(const TvtPicture& value) { Set(bkImage_, value); }
void TvtQBAppearance::SetBkImagePos(TvtBkImagePos value) { Set(bkImagePos_, value); }
void TvtQBAppearance::SetBkImageDarkness(TvtBkImageDarkness value) { Set(bkImageDarkness_, value); }
void TvtQBAppearance::SetBkColor(TvtColor value) { Set(bkColor_, value); }
void TvtQBAppearance::SetTabHotTrack(bool value) { Set(tabHotTrack_, value); }
void TvtQBAppearance::SetTabStyle(TvtTabStyle value) { Set(tabStyle_, value); }
void TvtQBAppearance::SetSubqueriesTabColor(TvtColor value) { Set(subqueriesTabColor_, value); }
void TvtQBAppearance::SetTreeFont(const TvtFont& value) { Set(treeFont_, value); }
void TvtQBAppearance::SetGridFont(const TvtFont& value) { Set(gridFont_, value); }
void TvtQBAppearance::SetGridColor(TvtColor value) { Set(gridColor_, value); }
void TvtQBAppearance::SetUseTableIcons(bool value) { Set(useTableIcons_, value); }

// Writes the fields directly rather than through the setters, so the four fonts and the reading
// order cause a single notification.
void TvtQBAppearance::ApplyLanguage(uint8_t charSet, bool rightToLeft) {
    font_.CharSet = treeFont_.CharSet = tableFont_.CharSet = gridFont_.CharSet = charSet;
    biDiMode_ = rightToLeft ? bdRightToLeft : bdLeftToRight;
    Changed();
}

std::string TvtQBAppearance::GetLinkPainterClassName() const {
    return linkPainter_ ? linkPainter_->GetClassName() : std::string();
}

void TvtQBAppearance::SetLinkPainterClassName(const std::string& name) {
    // The old painter is destroyed before the new one is made, so a pointer obtained earlier from
    // GetLinkPainter is dangling from here on.
    linkPainter_.reset();
    SetLinkPainter(vtqblink::CreateLinkPainter(vtqblink::GetLinkPainters(), name, builder_));
}

void TvtQBAppearance::SetLinkPainter(std::unique_ptr<vtqblink::TvtQueryBuilderLinkPainter> painter) {
    if (painter && painter.get() == linkPainter_.get()) return;
    linkPainter_ = std::move(painter);
    // Null is accepted and leaves no painter; the change is still reported.
    if (linkPainter_) {
        linkPainter_->SetBuilder(builder_);
        // Capturing this is sound because the class cannot be copied and the painter belongs to
        // it. The hookup precedes Changed so that the callback finds a painter that already has
        // its builder.
        linkPainter_->OnChange = [this] { Changed(); };
    }
    Changed();
}
