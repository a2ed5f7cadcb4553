/*
 * Copies designer option groups and passes their changes on to whoever shows them. A setter that
 * stores a new value calls Changed(), which leads to the class's DoChanged override where there is
 * one; that override runs the base version and then refreshes the builder's panes, the builder
 * itself or the Add Object dialog. Each Assign opens an UpdateBracket first, so a copy of many
 * properties ends in one report. Columns of the fields list report to the TvtFieldsListOptions
 * that owns them, which re-sorts its draw order before telling the builder. The builder pointer
 * may be null, in which case values are only stored.
 */
#include "querybuilder/designer/vtQBOptions.h"

#include <algorithm>

#include "querybuilder/designer/vtQueryBuilder.h"

namespace {

// BeginUpdate/EndUpdate as a scope: one change for a whole copy.
class UpdateBracket {
public:
    explicit UpdateBracket(TvtUpdatablePersistent& o) : o_(o) { o_.BeginUpdate(); }
    // Ending the update in the destructor keeps BeginUpdate and EndUpdate paired on every way out
    // of a scope, an exception from a setter included. The bracket holds only a reference, so the
    // options object must outlive it.
    ~UpdateBracket() { o_.EndUpdate(); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    TvtUpdatablePersistent& o_;
};

}  // namespace

// ---- TvtTreeOptions

void TvtTreeOptions::SetTreeWidth(int value) {
    // The width has a hand-written setter because it must reject negatives as well as unchanged
    // values; zero is accepted.
    if (value < 0 || value == treeWidth_) return;
    treeWidth_ = value;
    Changed();
}

void TvtTreeOptions::Assign(const TvtTreeOptions& s) {
    if (&s == this) return;
    // The bracket has to open before the first setter. Without it, each property that differs
    // would refresh the tree pane on its own, with the copy only half done.
    UpdateBracket bracket(*this);
    SetTreeVisible(s.GetTreeVisible());
    SetTreeColor(s.GetTreeColor());
    SetUnionsNodeText(s.GetUnionsNodeText());
    SetShowFields(s.GetShowFields());
    SetFieldsNodeText(s.GetFieldsNodeText());
    SetShowFrom(s.GetShowFrom());
    SetFromNodeText(s.GetFromNodeText());
    SetImageList(s.GetImageList());
    SetQueriesImageIndex(s.GetQueriesImageIndex());
    SetFieldsImageIndex(s.GetFieldsImageIndex());
    SetFieldImageIndex(s.GetFieldImageIndex());
    SetFromImageIndex(s.GetFromImageIndex());
    SetFromObjImageIndex(s.GetFromObjImageIndex());
    SetExpandQueryNodes(s.GetExpandQueryNodes());
    SetExpandUnionsNodes(s.GetExpandUnionsNodes());
    SetExpandFieldsNodes(s.GetExpandFieldsNodes());
    SetExpandFromNodes(s.GetExpandFromNodes());
}

void TvtTreeOptions::DoChanged() {
    TvtUpdatablePersistent::DoChanged();
    // Both checks are needed: the builder defaults to null in the constructor, and a builder may
    // have no panes.
    if (builder_ && builder_->GetPanes()) builder_->GetPanes()->ApplyStructureTreeSide();
}

// ---- TvtMetadataTreeOptions

void TvtMetadataTreeOptions::SetTreeWidth(int value) {
    if (value < 0 || value == treeWidth_) return;
    treeWidth_ = value;
    Changed();
}

void TvtMetadataTreeOptions::Assign(const TvtMetadataTreeOptions& s) {
    if (&s == this) return;
    UpdateBracket bracket(*this);
    SetTreeVisible(s.GetTreeVisible());
    SetTreeColor(s.GetTreeColor());
    SetShowUserTables(s.GetShowUserTables());
    SetShowSystemTables(s.GetShowSystemTables());
    SetShowUserViews(s.GetShowUserViews());
    SetShowSystemViews(s.GetShowSystemViews());
    SetShowUserProcedures(s.GetShowUserProcedures());
    SetShowSystemProcedures(s.GetShowSystemProcedures());
    SetShowUserSynonyms(s.GetShowUserSynonyms());
    SetShowSystemSynonyms(s.GetShowSystemSynonyms());
    SetTablesNodeName(s.GetTablesNodeName());
    SetViewsNodeName(s.GetViewsNodeName());
    SetProceduresNodeName(s.GetProceduresNodeName());
    SetSynonymsNodeName(s.GetSynonymsNodeName());
    SetGroupingType(s.GetGroupingType());
    SetSortingType(s.GetSortingType());
    SetImageList(s.GetImageList());
    SetDatabaseImageIndex(s.GetDatabaseImageIndex());
    SetSchemaImageIndex(s.GetSchemaImageIndex());
    SetTablesNodeImageIndex(s.GetTablesNodeImageIndex());
    SetViewsNodeImageIndex(s.GetViewsNodeImageIndex());
    SetProceduresNodeImageIndex(s.GetProceduresNodeImageIndex());
    SetUserTablesImageIndex(s.GetUserTablesImageIndex());
    SetSystemTablesImageIndex(s.GetSystemTablesImageIndex());
    SetUserViewsImageIndex(s.GetUserViewsImageIndex());
    SetSystemViewsImageIndex(s.GetSystemViewsImageIndex());
    SetUserProceduresImageIndex(s.GetUserProceduresImageIndex());
    SetSystemProceduresImageIndex(s.GetSystemProceduresImageIndex());
    SetUserSynonymsImageIndex(s.GetUserSynonymsImageIndex());
    SetSystemSynonymsImageIndex(s.GetSystemSynonymsImageIndex());
}

void TvtMetadataTreeOptions::DoChanged() {
    TvtUpdatablePersistent::DoChanged();
    // The same null rules hold as for the structure tree, but only the metadata tree's side is
    // reapplied.
    if (builder_ && builder_->GetPanes()) builder_->GetPanes()->ApplyMetadataTreeSide();
}

// ---- TvtSelectListOptions

void TvtSelectListOptions::Assign(const TvtSelectListOptions& s) {
    if (&s == this) return;
    UpdateBracket bracket(*this);
    SetUseMSStyleGrouping(s.GetUseMSStyleGrouping());
    SetAcceptTabs(s.GetAcceptTabs());
    SetShowToolbarColumn(s.GetShowToolbarColumn());
    SetSelectColumnWidth(s.GetSelectColumnWidth());
    SetExpressionColumnWidth(s.GetExpressionColumnWidth());
    SetAggregateColumnWidth(s.GetAggregateColumnWidth());
    SetAliasColumnWidth(s.GetAliasColumnWidth());
    SetSortTypeColumnWidth(s.GetSortTypeColumnWidth());
    SetSortOrderColumnWidth(s.GetSortOrderColumnWidth());
    SetGroupingColumnWidth(s.GetGroupingColumnWidth());
    SetGroupingTypeColumnWidth(s.GetGroupingTypeColumnWidth());
    SetConditionsTypeColumnWidth(s.GetConditionsTypeColumnWidth());
    SetConditionsColumnWidth(s.GetConditionsColumnWidth());
}

void TvtSelectListOptions::DoChanged() {
    TvtUpdatablePersistent::DoChanged();
    // Grid changes go to the builder itself, not through its panes, so only the builder pointer is
    // checked.
    if (builder_) builder_->SelectListOptionsChanged();
}

// ---- fields-list columns

TvtFieldsListBaseColumnOptions::TvtFieldsListBaseColumnOptions(TvtFieldsListOptions* owner, int drawOrder, int margin,
                                                               int width, bool visible)
    : TvtUpdatablePersistent(owner), Visible_(visible), DrawOrder_(drawOrder), Margin_(margin), Width_(width) {}

void TvtFieldsListBaseColumnOptions::Assign(const TvtFieldsListBaseColumnOptions& s) {
    if (&s == this) return;
    UpdateBracket bracket(*this);
    SetVisible(s.GetVisible());
    SetDrawOrder(s.GetDrawOrder());
    SetMargin(s.GetMargin());
    SetWidth(s.GetWidth());
    SetPrefix(s.GetPrefix());
    SetSuffix(s.GetSuffix());
}

// The arguments are draw order 0, margin 0 and width 10. With the orders 1, 2 and 3 passed by the
// other columns, the default sequence is mark, name, type, description.
TvtFieldsListMarkColumnOptions::TvtFieldsListMarkColumnOptions(TvtFieldsListOptions* owner)
    : TvtFieldsListBaseColumnOptions(owner, 0, 0, 10) {}

void TvtFieldsListMarkColumnOptions::Assign(const TvtFieldsListBaseColumnOptions& s) {
    if (&s == this) return;
    // The base Assign called below opens a bracket of its own. This outer one keeps the copy open
    // until PKIcon is stored too, so the owner doesn't hear of a half-copied column.
    UpdateBracket bracket(*this);
    TvtFieldsListBaseColumnOptions::Assign(s);
    // The parameter is the common base type, so the source may be another kind of column. The cast
    // then gives null and only the six common properties are copied.
    if (auto* m = dynamic_cast<const TvtFieldsListMarkColumnOptions*>(&s)) SetPKIcon(m->GetPKIcon());
}

TvtFieldsListBaseTextColumnOptions::TvtFieldsListBaseTextColumnOptions(TvtFieldsListOptions* owner, int drawOrder,
                                                                       int margin, bool visible, TvtColor fontColor)
    : TvtFieldsListBaseColumnOptions(owner, drawOrder, margin, 0, visible), FontColor_(fontColor) {}

void TvtFieldsListBaseTextColumnOptions::Assign(const TvtFieldsListBaseColumnOptions& s) {
    if (&s == this) return;
    UpdateBracket bracket(*this);
    TvtFieldsListBaseColumnOptions::Assign(s);
    if (auto* t = dynamic_cast<const TvtFieldsListBaseTextColumnOptions*>(&s)) {
        SetFontStyle(t->GetFontStyle());
        SetFontColor(t->GetFontColor());
    }
}

TvtFieldsListNameColumnOptions::TvtFieldsListNameColumnOptions(TvtFieldsListOptions* owner)
    : TvtFieldsListBaseTextColumnOptions(owner, 1) {}

void TvtFieldsListNameColumnOptions::Assign(const TvtFieldsListBaseColumnOptions& s) {
    if (&s == this) return;
    UpdateBracket bracket(*this);
    TvtFieldsListBaseTextColumnOptions::Assign(s);
    // The copy narrows to what both sides share: from a type column, the font style and colour
    // arrive through the text-column Assign, while the primary-key settings here keep their
    // values.
    if (auto* n = dynamic_cast<const TvtFieldsListNameColumnOptions*>(&s)) {
        SetPKFontStyle(n->GetPKFontStyle());
        SetPKFontColor(n->GetPKFontColor());
    }
}

TvtFieldsListTypeColumnOptions::TvtFieldsListTypeColumnOptions(TvtFieldsListOptions* owner)
    // The declared default stays "none": the grey is a stored value.
    : TvtFieldsListBaseTextColumnOptions(owner, 2, 3, true, vtclGrayText) {}

void TvtFieldsListTypeColumnOptions::Assign(const TvtFieldsListBaseColumnOptions& s) {
    if (&s == this) return;
    UpdateBracket bracket(*this);
    TvtFieldsListBaseTextColumnOptions::Assign(s);
    if (auto* t = dynamic_cast<const TvtFieldsListTypeColumnOptions*>(&s)) SetFieldTypeCase(t->GetFieldTypeCase());
}

// Unlike the other three columns, this one starts hidden (the false argument).
TvtFieldsListDescriptionColumnOptions::TvtFieldsListDescriptionColumnOptions(TvtFieldsListOptions* owner)
    : TvtFieldsListBaseTextColumnOptions(owner, 3, 3, false, vtclGrayText) {}

// ---- TvtFieldsListOptions

TvtFieldsListOptions::TvtFieldsListOptions(TvtQueryBuilder* builder) : builder_(builder) { RebuildDrawOrder(); }

void TvtFieldsListOptions::RebuildDrawOrder() {
    // The list restarts from this fixed order each time, so columns with equal DrawOrder don't
    // depend on an earlier sort. If the type column is set to 0, the stable sort gives mark (0),
    // type (0), name (1), description (3). The pointers refer to members of this object and are
    // valid only as long as it is.
    drawOrder_ = {&mark_, &name_, &type_, &description_};
    std::stable_sort(drawOrder_.begin(), drawOrder_.end(),
                     [](auto* a, auto* b) { return a->GetDrawOrder() < b->GetDrawOrder(); });
}

void TvtFieldsListOptions::Assign(const TvtFieldsListOptions& s) {
    if (&s == this) return;
    UpdateBracket bracket(*this);
    mark_.Assign(s.mark_);
    name_.Assign(s.name_);
    type_.Assign(s.type_);
    description_.Assign(s.description_);
    SetSortType(s.GetSortType());
}

void TvtFieldsListOptions::DoChanged() {
    // The list must be rebuilt before the notification, so that a builder reading GetDrawOrderList
    // in response finds the new order.
    RebuildDrawOrder();
    TvtUpdatablePersistent::DoChanged();
    if (builder_) builder_->FieldsListOptionsChanged();
}

// ---- TvtLinkOptions

void TvtLinkOptions::Assign(const TvtLinkOptions& s) {
    if (&s == this) return;
    UpdateBracket bracket(*this);
    SetLinkManipulations(s.GetLinkManipulations());
    SetCreateLinksFromRelations(s.GetCreateLinksFromRelations());
    SetLinkCompatibleTypesOnly(s.GetLinkCompatibleTypesOnly());
}

// ---- TvtAddObjectFormOptions

TvtAddObjectFormOptions::TvtAddObjectFormOptions() {
    // The fields are written directly, so no change is reported during construction. The maximums
    // stay 0, meaning no limit.
    Constraints_.MinWidth = MinimumSize;
    Constraints_.MinHeight = MinimumSize;
}

void TvtAddObjectFormOptions::Assign(const TvtAddObjectFormOptions& s) {
    if (&s == this) return;
    UpdateBracket bracket(*this);
    SetEnabled(s.GetEnabled());
    SetShowAsModal(s.GetShowAsModal());
    SetPosition(s.GetPosition());
    SetListViewStyle(s.GetListViewStyle());
    SetImageListSmall(s.GetImageListSmall());
    SetImageListLarge(s.GetImageListLarge());
    SetImageIndexTables(s.GetImageIndexTables());
    SetImageIndexViews(s.GetImageIndexViews());
    SetImageIndexProcs(s.GetImageIndexProcs());
    SetConstraints(s.GetConstraints());
    SetWidth(s.GetWidth());
    SetHeight(s.GetHeight());
    SetImageIndexQueries(s.GetImageIndexQueries());
    SetViewsVisible(s.GetViewsVisible());
    SetTablesVisible(s.GetTablesVisible());
    SetProceduresVisible(s.GetProceduresVisible());
    SetImageIndexSynonyms(s.GetImageIndexSynonyms());
    SetSynonymsVisible(s.GetSynonymsVisible());
}

int TvtAddObjectFormOptions::GetWidth() const {
    int w = 0, h = 0;
    // FormSize is tested before the call because calling an empty std::function throws. If it
    // answers false, the stored width is used.
    return FormSize && FormSize(w, h) ? w : width_;
}

int TvtAddObjectFormOptions::GetHeight() const {
    int w = 0, h = 0;
    return FormSize && FormSize(w, h) ? h : height_;
}

void TvtAddObjectFormOptions::TakeFormSize() {
    int w = 0, h = 0;
    if (FormSize && FormSize(w, h)) {
        // Direct writes, without Changed(): the dialog already has this size, so there is nothing
        // to apply back to it.
        width_ = w;
        height_ = h;
    }
}

void TvtAddObjectFormOptions::SetWidth(int value) {
    if (width_ == value) return;
    width_ = value;
    // Changed() comes before TakeFormSize so that ApplyRoutine can resize the dialog first; the
    // size read back is then the one the dialog really took. If a dialog asked for 300 settles at
    // 430, 430 is stored.
    Changed();
    TakeFormSize();
}

void TvtAddObjectFormOptions::SetHeight(int value) {
    if (height_ == value) return;
    height_ = value;
    Changed();
    TakeFormSize();
}

void TvtAddObjectFormOptions::StoreFormSize(int width, int height) {
    // Without the bracket, a new width and a new height would be reported separately. If neither
    // differs, Changed() isn't called.
    UpdateBracket bracket(*this);
    if (width_ != width) width_ = width, Changed();
    if (height_ != height) height_ = height, Changed();
}

namespace {

int Within(int v, int min, int max) {
    // The maximum is applied first and the minimum last, so the minimum wins if they conflict: 500
    // with minimum 430 and maximum 400 becomes 400, then 430. A maximum of 0 or less is no limit.
    if (max > 0) v = std::min(v, max);
    return std::max(v, min);
}

}  // namespace

int TvtAddObjectFormOptions::EffectiveWidth() const {
    // Works from the stored width, not GetWidth(), so the size of an open dialog isn't asked for.
    // With the defaults, 294 is raised to the minimum of 430.
    return Within(width_, Constraints_.MinWidth, Constraints_.MaxWidth);
}

int TvtAddObjectFormOptions::EffectiveHeight() const {
    return Within(height_, Constraints_.MinHeight, Constraints_.MaxHeight);
}

bool TvtAddObjectFormOptions::PageVisible(TvtObjectPage page) const {
    switch (page) {
        case pgTables: return TablesVisible_;
        case pgViews: return ViewsVisible_;
        case pgProcedures: return ProceduresVisible_;
        case pgSynonyms: return SynonymsVisible_;
    }
    // Reached only for a value outside the four enumerators; such a page counts as hidden.
    return false;
}

int TvtAddObjectFormOptions::PageImageIndex(TvtObjectPage page) const {
    switch (page) {
        case pgTables: return ImageIndexTables_;
        case pgViews: return ImageIndexViews_;
        case pgProcedures: return ImageIndexProcs_;
        case pgSynonyms: return ImageIndexSynonyms_;
    }
    // The same value as the default of the image index properties.
    return -1;
}

void TvtAddObjectFormOptions::DoChanged() {
    TvtUpdatablePersistent::DoChanged();
    // ApplyRoutine is empty while no dialog has set it, and the change is then only stored.
    if (ApplyRoutine) ApplyRoutine();
}
