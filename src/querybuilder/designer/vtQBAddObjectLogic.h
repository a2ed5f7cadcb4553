#pragma once
// The Add Object dialog without its window: its options object, the schema
// filter list, which objects each page lists under which caption, and the
// dialog's size under its constraints.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/designer/vtQBTreeModel.h"

class TSQLQualifiedName;
class TvtBaseSQLContext;
class TvtMetadataContainer;
class TvtMetadataObject;

namespace vtqbaddobject {

enum TvtFormPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                       poMainFormCenter, poOwnerFormCenter };
enum TvtViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TvtObjectPage { pgTables, pgViews, pgProcedures, pgSynonyms };

struct TvtAddObjectSizeConstraints {
    int MinWidth = 294, MinHeight = 342, MaxWidth = 0, MaxHeight = 0;  // 0: no limit
    friend bool operator==(const TvtAddObjectSizeConstraints&, const TvtAddObjectSizeConstraints&) = default;
};

// The builder's AddObjectFormOptions (the image lists stay with the window
// layer). Every setter that changes a value reports a change.
class TvtAddObjectFormOptions : public TvtUpdatablePersistent {
public:
    TvtAddObjectFormOptions();

    // The smallest dialog: 430 by 430, above the constraints' own defaults.
    static constexpr int MinimumSize = 430;

#define TW_AOF_PROPERTY(Type, Name)                 \
    Type Get##Name() const { return Name##_; }      \
    void Set##Name(Type v) {                        \
        if (Name##_ == v) return;                   \
        Name##_ = v;                                \
        Changed();                                  \
    }
    TW_AOF_PROPERTY(bool, Enabled)
    TW_AOF_PROPERTY(bool, ShowAsModal)
    TW_AOF_PROPERTY(TvtFormPosition, Position)
    TW_AOF_PROPERTY(TvtViewStyle, ListViewStyle)
    TW_AOF_PROPERTY(int, ImageIndexTables)
    TW_AOF_PROPERTY(int, ImageIndexViews)
    TW_AOF_PROPERTY(int, ImageIndexProcs)
    TW_AOF_PROPERTY(TvtAddObjectSizeConstraints, Constraints)
    TW_AOF_PROPERTY(int, Width)
    TW_AOF_PROPERTY(int, Height)
    TW_AOF_PROPERTY(int, ImageIndexQueries)
    TW_AOF_PROPERTY(bool, ViewsVisible)
    TW_AOF_PROPERTY(bool, TablesVisible)
    TW_AOF_PROPERTY(bool, ProceduresVisible)
    TW_AOF_PROPERTY(int, ImageIndexSynonyms)
    TW_AOF_PROPERTY(bool, SynonymsVisible)
#undef TW_AOF_PROPERTY

    // Copies every property, reporting one change.
    void Assign(const TvtAddObjectFormOptions& source);
    // The dialog was hidden at this size: keep it (one change).
    void StoreFormSize(int width, int height);
    // The size the dialog opens with: Width and Height within the
    // constraints (the constraints win).
    int EffectiveWidth() const;
    int EffectiveHeight() const;
    bool PageVisible(TvtObjectPage page) const;
    int PageImageIndex(TvtObjectPage page) const;

private:
    bool Enabled_ = true;
    bool ShowAsModal_ = true;
    TvtFormPosition Position_ = poMainFormCenter;
    TvtViewStyle ListViewStyle_ = vsList;
    int ImageIndexTables_ = -1, ImageIndexViews_ = -1, ImageIndexProcs_ = -1;
    TvtAddObjectSizeConstraints Constraints_;
    int Width_ = 294, Height_ = 342;
    int ImageIndexQueries_ = -1;
    bool ViewsVisible_ = true, TablesVisible_ = true, ProceduresVisible_ = true;
    int ImageIndexSynonyms_ = -1;
    bool SynonymsVisible_ = true;
};

struct TvtAddObjectItem {
    std::string Caption;
    TvtMetadataObject* Object = nullptr;
    int ImageIndex = -1;
};

// The dialog's lists: the schema filters and the objects of each page.
class TvtAddObjectLists {
public:
    explicit TvtAddObjectLists(TvtBaseSQLContext* context) : context_(context) {}
    ~TvtAddObjectLists();

    // Rebuilds the schema filters from the catalog (database names with
    // their link, and database plus schema), sorted. `selectedIndex` is the
    // combo box's index before (0 "(All objects)"); answers the combo box's
    // items and sets `selectedIndex` to the same filter in the new list, or
    // to 0 when it is gone.
    std::vector<std::string> FillSchemas(TvtMetadataContainer& container, int& selectedIndex);
    // Whether the combo box is enabled for these items.
    static bool SchemasEnabled(const std::vector<std::string>& items);
    int FilterCount() const { return static_cast<int>(filters_.size()); }
    // Nil for "(All objects)" or an index outside the list.
    const TSQLQualifiedName* GetSelectedSchema(int selectedIndex) const;

    // Whether an object passes the filter chosen at `selectedIndex`.
    bool PassesFilter(const TvtMetadataObject& object, int selectedIndex) const;
    // The caption of an object listed with the filter at `selectedIndex`.
    std::string Caption(const TvtMetadataObject& object, int selectedIndex, TvtObjectPrefixSkipping skipping) const;

    // One page's items from the sorted objects.
    std::vector<TvtAddObjectItem> FillList(const std::vector<TvtMetadataObject*>& sorted, TvtObjectPage page,
                                           const vtqbtree::TvtMetadataTreeSettings& show, int selectedIndex,
                                           TvtObjectPrefixSkipping skipping, int imageIndex) const;

private:
    TvtBaseSQLContext* context_;
    std::vector<std::unique_ptr<TSQLQualifiedName>> filters_;
};

// The alias of a procedure added from the dialog: its caption and "_".
inline std::string ProcedureAliasFromCaption(const std::string& caption) { return caption + "_"; }

}  // namespace vtqbaddobject
