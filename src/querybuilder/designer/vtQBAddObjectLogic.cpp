/*
 * Builds the schema filter list from the catalog, and picks and captions the objects each page
 * shows. Both halves share filters_, where filter i stands at combo box index i + 1 because index
 * 0 is "(All objects)". FillSchemas rebuilds and sorts that list, so an index taken before a call
 * is good afterwards only in the form it hands back. FillList sends each object through
 * PassesFilter and then Caption with the same index, so the caption drops the part that the filter
 * already says.
 */
#include "querybuilder/designer/vtQBAddObjectLogic.h"

#include <algorithm>

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLContext.h"

namespace vtqbaddobject {

// ---- lists

TvtAddObjectLists::TvtAddObjectLists(TvtBaseSQLContext* context) : context_(context) {}
// Defined here because the header only forward-declares TSQLQualifiedName, and deleting the
// filters needs the complete type.
TvtAddObjectLists::~TvtAddObjectLists() = default;

std::vector<std::string> TvtAddObjectLists::FillSchemas(TvtMetadataContainer& container, int& selectedIndex) {
    std::unique_ptr<TSQLQualifiedName> kept;
    // The chosen filter is moved out before the clear, which would otherwise destroy the name
    // needed below to find the selection again.
    if (selectedIndex >= 1 && selectedIndex <= FilterCount())
        kept = std::move(filters_[static_cast<size_t>(selectedIndex - 1)]);
    filters_.clear();

    // Keeps a clone, since the caller goes on to extend the same name with a schema. Empty names
    // and ones already listed are dropped.
    const auto addOnce = [&](const TSQLQualifiedName& name) {
        if (name.GetCount() == 0) return;
        for (const auto& f : filters_)
            if (context_->SameWrittenNames(f.get(), &name)) return;
        filters_.push_back(name.Clone(context_));
    };
    for (int i = 0; i < container.GetCount(); ++i) {
        const TvtMetadataObject* o = container.GetObject(i);
        std::unique_ptr<TSQLQualifiedName> name = o->GetDatabase().Clone(context_);
        if (!o->GetLinkName().IsEmpty()) name->SetLinkName(o->GetLinkName().Clone(context_));
        // The database is offered by itself and then with the schema: objects in db1.dbo and
        // db1.sales give db1, db1.dbo and db1.sales.
        addOnce(*name);
        if (!o->GetSchema().GetText().empty()) {
            name->AddPart(o->GetSchema().Clone(context_));
            addOnce(*name);
        }
    }
    // Sorting has to come before the captions and the index are made, as both rely on the final
    // positions.
    std::stable_sort(filters_.begin(), filters_.end(), [&](const auto& a, const auto& b) {
        return context_->CompareWrittenNames(a.get(), b.get()) < 0;
    });

    std::vector<std::string> items{vtQBLocalizedString("vtQBAllObjects", "(All objects)")};
    for (const auto& f : filters_) items.push_back(f->GetUnquotedText());

    selectedIndex = 0;
    // The old filter is matched by name because the list now holds new objects; a match at
    // position 2 selects index 3.
    if (kept)
        for (size_t i = 0; i < filters_.size(); ++i)
            if (context_->SameWrittenNames(filters_[i].get(), kept.get())) {
                selectedIndex = static_cast<int>(i) + 1;
                break;
            }
    return items;
}

// The first item is "(All objects)", so there is something to choose only from the second item on.
bool TvtAddObjectLists::SchemasEnabled(const std::vector<std::string>& items) {
    return items.size() >= 2 && !items[1].empty();
}

const TSQLQualifiedName* TvtAddObjectLists::GetSelectedSchema(int selectedIndex) const {
    if (selectedIndex < 1 || selectedIndex > FilterCount()) return nullptr;
    return filters_[static_cast<size_t>(selectedIndex - 1)].get();
}

bool TvtAddObjectLists::PassesFilter(const TvtMetadataObject& object, int selectedIndex) const {
    if (selectedIndex <= 0) return true;  // "(All objects)"
    const TSQLQualifiedName& name = object.GetFullName();
    const TSQLQualifiedName* filter = GetSelectedSchema(selectedIndex);
    // An index past the end of the list has no filter and passes only one-part names without a
    // link.
    if (!filter) return name.GetCount() == 1 && !name.GetLinkName();
    const TastTokenIdentifier* a = name.GetLinkName();
    const TastTokenIdentifier* b = filter->GetLinkName();
    // A missing link name and an empty one count as the same here; an object and a filter must
    // both have a link or both have none.
    const bool aLink = a && !a->IsEmpty(), bLink = b && !b->IsEmpty();
    if (aLink != bLink) return false;
    if (aLink && context_->CompareIdentifiers(*a, *b) != 0) return false;
    return name.StartsWith(*filter);
}

// An alternative name wins outright. Otherwise two names compete: n1, shortened by the skipping
// option, and n2, the full name without the filter's parts. The one with fewer parts is used, and
// n1 on a tie. With filter db1.dbo, db1.dbo.orders makes n2 "orders", which beats an n1 of
// "dbo.orders".
std::string TvtAddObjectLists::Caption(const TvtMetadataObject& object, int selectedIndex,
                                       TvtObjectPrefixSkipping skipping) const {
    if (!object.GetAltName().empty()) return object.GetAltName();
    std::unique_ptr<TSQLQualifiedName> n1 = object.BuildQualifiedName(true, true, skipping, true);
    std::unique_ptr<TSQLQualifiedName> n2 = object.BuildQualifiedName(true, true, opsSkipNone, true);
    if (const TSQLQualifiedName* filter = GetSelectedSchema(selectedIndex)) {
        for (int i = 0; i < filter->GetCount() && n2->GetCount() > 0; ++i) n2->DeleteOutermostPart();
        if (filter->GetLinkName() && !filter->GetLinkName()->IsEmpty()) n2->SetLinkName(nullptr);
    }
    return (n2->GetCount() < n1->GetCount() ? n2 : n1)->GetUnquotedText();
}

std::vector<TvtAddObjectItem> TvtAddObjectLists::FillList(const std::vector<TvtMetadataObject*>& sorted,
                                                          TvtObjectPage page,
                                                          const vtqbtree::TvtMetadataTreeSettings& show,
                                                          int selectedIndex, TvtObjectPrefixSkipping skipping,
                                                          int imageIndex) const {
    TvtMetadataObjectKind kind = mokTable;
    // Both flags start false, so a page that matches no case lists nothing.
    bool user = false, system = false;
    switch (page) {
        case pgTables: kind = mokTable, user = show.ShowUserTables, system = show.ShowSystemTables; break;
        case pgViews: kind = mokView, user = show.ShowUserViews, system = show.ShowSystemViews; break;
        case pgProcedures:
            kind = mokProcedure, user = show.ShowUserProcedures, system = show.ShowSystemProcedures;
            break;
        case pgSynonyms: kind = mokSynonym, user = show.ShowUserSynonyms, system = show.ShowSystemSynonyms; break;
    }
    std::vector<TvtAddObjectItem> items;
    items.reserve(sorted.size());
    for (TvtMetadataObject* o : sorted) {
        if (!o->Visible || o->GetKind() != kind) continue;
        // A system object is judged by the page's system flag alone, any other by its user flag
        // alone.
        if (o->System ? !system : !user) continue;
        if (!PassesFilter(*o, selectedIndex)) continue;
        // Items keep the order of the input and point to the catalog's objects without owning
        // them.
        items.push_back({Caption(*o, selectedIndex, skipping), o, imageIndex});
    }
    return items;
}

}  // namespace vtqbaddobject
