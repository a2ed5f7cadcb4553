#pragma once
// The Add Object dialog without its window: the schema filter list and
// which objects each page lists under which caption.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/designer/vtQBOptions.h"
#include "querybuilder/designer/vtQBTreeModel.h"

class TSQLQualifiedName;
class TvtBaseSQLContext;
class TvtMetadataContainer;
class TvtMetadataObject;

namespace vtqbaddobject {

// The options object is the builder's (vtQBOptions.h).
using ::TvtAddObjectFormOptions;
using ::TvtAddObjectSizeConstraints;
using ::TvtFormPosition;
using ::TvtObjectPage;
using ::TvtViewStyle;

struct TvtAddObjectItem {
    std::string Caption;
    TvtMetadataObject* Object = nullptr;
    int ImageIndex = -1;
};

// The dialog's lists: the schema filters and the objects of each page.
class TvtAddObjectLists {
public:
    explicit TvtAddObjectLists(TvtBaseSQLContext* context);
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
