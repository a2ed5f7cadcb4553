#pragma once
// The rules of a datasource window's fields list that need no window: the
// texts of its name, type and description columns, when a press becomes a
// drag, and whether a field dragged onto a field of another window may make
// a link (with the catalog relation between the two fields).

#include <functional>
#include <string>

class TvtBaseSyntaxProvider;
class TvtDatasource;
class TvtMetadataField;
class TvtMetadataObject;
class TvtMetadataRelation;
class TvtSelectItem;

namespace vtqbfields {

enum TvtFieldTypeCase { ftcAsIs, ftcCapitalize, ftcLowerCase, ftcUpperCase };

// The name column: "*" for the all-columns item (nil field), the alternate
// name when alternate names are used and it is not empty, else the name
// without identifier quotes; a non-empty text wrapped in prefix and suffix.
std::string FieldNameText(const TvtMetadataField* field, bool useAltNames, const std::string& prefix = {},
                          const std::string& suffix = {});

// The type column: the type name in lower case (else the display name of
// the field type), "(precision,scale)" for a scaled numeric type with a
// precision, else "(size)" for a sized type the dialect writes with a
// length; then the letter case; empty for the all-columns item.
std::string FieldTypeText(const TvtMetadataField* field, const TvtBaseSyntaxProvider* provider,
                          TvtFieldTypeCase letterCase, const std::string& prefix = {}, const std::string& suffix = {});

// The description column: prefix + description + suffix (even when the
// description is empty); empty for the all-columns item.
std::string FieldDescriptionText(const TvtMetadataField* field, bool showLong, const std::string& prefix = {},
                                 const std::string& suffix = {});

// A press at (x0, y0) becomes a drag once the mouse is more than
// `threshold` pixels away (squared distance above the squared threshold).
bool FieldDragStarts(int x0, int y0, int x, int y, int threshold);

// The catalog relation that joins the two fields: a relation of the source
// object keyed by exactly [source field] whose child is the target object
// with child fields [target field]; else the reverse, kept on the target
// object; nil when none (or when either object is missing).
TvtMetadataRelation* FindLinkRelation(TvtMetadataObject* sourceObject, const TvtMetadataField* sourceField,
                                      TvtMetadataObject* targetObject, const TvtMetadataField* targetField);

enum class TvtLinkDropMode { Allow, RelationsOnly, Deny };

// One end of a field drag: the window's datasource and the item (nil field:
// the all-columns item). `OnItem` false: no item under the point or no
// current item.
struct TvtLinkDragEnd {
    TvtDatasource* Datasource = nullptr;
    TvtMetadataField* Field = nullptr;
    bool OnItem = false;
};

struct TvtLinkDropDecision {
    bool Accept = false;
    TvtMetadataRelation* Relation = nullptr;
};

// Whether a field dragged from `source` may be dropped on `target` to make
// a link, before the host's drag-over event (fired by the caller with the
// relation when this accepts). `linkExists(a, fa, b, fb)` answers whether
// a link already joins those fields in that direction; it is asked both
// ways.
using TvtLinkExists =
    std::function<bool(TvtDatasource*, const TvtMetadataField*, TvtDatasource*, const TvtMetadataField*)>;
TvtLinkDropDecision DecideLinkDrop(const TvtLinkDragEnd& source, const TvtLinkDragEnd& target, TvtLinkDropMode mode,
                                   bool compatibleTypesOnly, const TvtLinkExists& linkExists);

// The host's events around a field's output (nil: allowed).
struct TvtFieldOutputEvents {
    std::function<bool(TvtDatasource*, TvtMetadataField*)> Adding;
    std::function<void(TvtDatasource*, TvtMetadataField*, TvtSelectItem*)> Added;
    std::function<bool(TvtDatasource*, TvtMetadataField*)> Removing;
    std::function<void(TvtDatasource*, TvtMetadataField*)> Removed;
};

// A field's check box toggled (nil field: the all-columns item): checked
// outputs it (the row that already shows it, else a new one), cleared
// removes its rows. Answers false when an event refused; the model is then
// unchanged and the list must show the model's marks again at once, not the
// toggled one.
bool ToggleFieldOutput(TvtDatasource* datasource, TvtMetadataField* field, bool checked,
                       const TvtFieldOutputEvents& events);
// A double click: always one more row for the field. Nil when refused.
TvtSelectItem* AddFieldRow(TvtDatasource* datasource, TvtMetadataField* field, const TvtFieldOutputEvents& events);

}  // namespace vtqbfields
