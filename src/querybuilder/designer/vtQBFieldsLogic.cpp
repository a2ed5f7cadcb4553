/*
 * Builds the column texts of a datasource window's fields list and decides what a mouse action on
 * a field does to the query. The text functions and the drag test keep no state. DecideLinkDrop
 * first filters the two ends of a drag, then looks up a catalog relation through FindLinkRelation
 * and only after that applies the drop mode. ToggleFieldOutput and AddFieldRow reach the select
 * list through the datasource's union part and ask the host's event before they change that list.
 */
#include "querybuilder/designer/vtQBFieldsLogic.h"

#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace vtqbfields {

namespace {

// An empty text stays empty, so a field without a type name shows no stray prefix or suffix.
std::string Wrap(const std::string& text, const std::string& prefix, const std::string& suffix) {
    return text.empty() ? text : prefix + text + suffix;
}

// Upper-cases the first character (code point) only.
std::string Capitalize(const std::string& text) { return Utf8UpperCase(Utf8Left(text, 1)) + Utf8Copy(text, 1); }

}  // namespace

std::string FieldNameText(const TvtMetadataField* field, bool useAltNames, const std::string& prefix,
                          const std::string& suffix) {
    std::string text;
    if (!field)
        text = "*";
    else if (useAltNames && !field->AltName.empty())
        text = field->AltName;
    else
        text = field->GetNameStrNotQuoted();
    return Wrap(text, prefix, suffix);
}

// The provider's type tests see the name before the requested letter case is applied. Precision
// wins over size: decimal with precision 10 and scale 2 gives "decimal(10,2)", while a scaled type
// whose precision is 0 can still fall through to the size form.
std::string FieldTypeText(const TvtMetadataField* field, const TvtBaseSyntaxProvider* provider,
                          TvtFieldTypeCase letterCase, const std::string& prefix, const std::string& suffix) {
    if (!field) return {};
    std::string text = Utf8LowerCase(field->FieldTypeName);
    if (text.empty()) text = GetFieldTypeName(field->FieldType);
    if (!text.empty()) {
        // Without a provider only decimal and numeric can get a suffix, and no type gets a plain
        // size.
        const bool scaled = provider ? provider->IsScaledNumericType(text)
                                     : Utf8SameText(text, "decimal") || Utf8SameText(text, "numeric");
        const bool sized = provider ? !provider->IsTypeWithoutLength(text) : false;
        if (field->Precision != 0 && scaled)
            text += "(" + std::to_string(field->Precision) + "," + std::to_string(field->Scale) + ")";
        else if (field->Size != 0 && sized)
            text += "(" + std::to_string(field->Size) + ")";
    }
    // ftcAsIs keeps the text built above, so a name taken from FieldTypeName is still in lower
    // case.
    switch (letterCase) {
        case ftcCapitalize: text = Capitalize(text); break;
        case ftcLowerCase: text = Utf8LowerCase(text); break;
        case ftcUpperCase: text = Utf8UpperCase(text); break;
        case ftcAsIs: break;
    }
    return Wrap(text, prefix, suffix);
}

std::string FieldDescriptionText(const TvtMetadataField* field, bool showLong, const std::string& prefix,
                                 const std::string& suffix) {
    if (!field) return {};
    // Wrap is not used here because it would drop the prefix and suffix of an empty description.
    return prefix + (showLong ? field->LongDescription : field->ShortDescription) + suffix;
}

bool FieldDragStarts(int x0, int y0, int x, int y, int threshold) {
    // The squares are formed in long long so that they do not overflow int. With a threshold of 4,
    // a move by (4, 0) gives 16 and is no drag yet, while (3, 3) gives 18 and is one.
    const long long dx = x - x0, dy = y - y0;
    return dx * dx + dy * dy > static_cast<long long>(threshold) * threshold;
}

namespace {

// A key of several columns does not match, since a single pair of dragged fields cannot express
// it.
bool OneName(const TvtMetadataQualifiedNamesList& names, const TvtMetadataField* field, TvtBaseSQLContext* context) {
    return names.Count() == 1 && context->SameNames(names.Items(0), &field->GetName());
}

// With a container the child's full name must resolve to this very object, so a namesake elsewhere
// is not taken for it. Without one, only the bare names are left to compare.
bool IsChild(const TvtMetadataRelation& relation, TvtMetadataObject* owner, TvtMetadataObject* object) {
    if (TvtMetadataContainer* container = owner->GetContainer())
        return container->FindObject(relation.GetChildFullName()) == object;
    TvtBaseSQLContext* context = owner->GetContext();
    return context->SameIdentifiers(&relation.GetChildName(), &object->GetName());
}

TvtMetadataRelation* FindKeyedBy(TvtMetadataObject* keyObject, const TvtMetadataField* keyField,
                                 TvtMetadataObject* childObject, const TvtMetadataField* childField) {
    TvtBaseSQLContext* context = keyObject->GetContext();
    TvtMetadataRelationsList& relations = keyObject->GetRelations();
    for (int i = 0; i < relations.GetCount(); ++i) {
        TvtMetadataRelation* r = relations.GetRelation(i);
        // The child lookup comes last and runs only for a relation whose two field names already
        // match.
        if (OneName(r->KeyFields, keyField, context) && OneName(r->ChildFields, childField, context) &&
            IsChild(*r, keyObject, childObject))
            return r;
    }
    return nullptr;
}

}  // namespace

TvtMetadataRelation* FindLinkRelation(TvtMetadataObject* sourceObject, const TvtMetadataField* sourceField,
                                      TvtMetadataObject* targetObject, const TvtMetadataField* targetField) {
    // FindKeyedBy dereferences both objects and both fields, so the nulls must be stopped here.
    if (!sourceObject || !targetObject || !sourceField || !targetField) return nullptr;
    if (TvtMetadataRelation* r = FindKeyedBy(sourceObject, sourceField, targetObject, targetField)) return r;
    return FindKeyedBy(targetObject, targetField, sourceObject, sourceField);
}

TvtLinkDropDecision DecideLinkDrop(const TvtLinkDragEnd& source, const TvtLinkDragEnd& target, TvtLinkDropMode mode,
                                   bool compatibleTypesOnly, const TvtLinkExists& linkExists) {
    TvtLinkDropDecision d;
    if (!source.OnItem || !target.OnItem || !source.Datasource || !target.Datasource) return d;
    if (source.Datasource == target.Datasource) return d;
    if (!source.Field || !target.Field) return d;  // the all-columns item takes no link
    // Set before the tests below, so a drop refused for an existing link or by the mode still
    // reports its relation.
    d.Relation = FindLinkRelation(source.Datasource->GetMetadataObject(), source.Field,
                                  target.Datasource->GetMetadataObject(), target.Field);
    // An empty linkExists counts as no link; calling an empty std::function would throw.
    if (linkExists && (linkExists(source.Datasource, source.Field, target.Datasource, target.Field) ||
                       linkExists(target.Datasource, target.Field, source.Datasource, source.Field)))
        return d;
    switch (mode) {
        case TvtLinkDropMode::Allow: d.Accept = true; break;
        case TvtLinkDropMode::RelationsOnly: d.Accept = d.Relation != nullptr; break;
        case TvtLinkDropMode::Deny: d.Accept = false; break;
    }
    // This can only turn an acceptance into a refusal. It compares FieldType alone, not the type
    // name, size or precision.
    if (d.Accept && compatibleTypesOnly) d.Accept = source.Field->FieldType == target.Field->FieldType;
    return d;
}

namespace {

// Null when the datasource, its union part or the part's list is missing; both callers then return
// before any event fires.
TvtSelectList* ListOf(TvtDatasource* datasource) {
    TvtUnionSubQuery* part = datasource ? datasource->GetUnionSubQuery() : nullptr;
    return part ? part->GetSelectList() : nullptr;
}

std::string FieldKey(const TvtMetadataField* field) { return field ? field->GetNameStr() : std::string(); }

}  // namespace

bool ToggleFieldOutput(TvtDatasource* datasource, TvtMetadataField* field, bool checked,
                       const TvtFieldOutputEvents& events) {
    TvtSelectList* list = ListOf(datasource);
    if (!list) return false;
    // The scope lasts until the function returns, so the host's events run inside the update as
    // well.
    TvtUpdateScope scope(list);
    if (checked) {
        if (events.Adding && !events.Adding(datasource, field)) return false;
        TvtSelectItem* row = list->OutputField(datasource, FieldKey(field));
        if (events.Added) events.Added(datasource, field, row);
    } else {
        if (events.Removing && !events.Removing(datasource, field)) return false;
        list->RemoveField(datasource, FieldKey(field));
        if (events.Removed) events.Removed(datasource, field);
    }
    return true;
}

TvtSelectItem* AddFieldRow(TvtDatasource* datasource, TvtMetadataField* field, const TvtFieldOutputEvents& events) {
    TvtSelectList* list = ListOf(datasource);
    if (!list) return nullptr;
    if (events.Adding && !events.Adding(datasource, field)) return nullptr;
    TvtSelectItem* row = nullptr;
    {
        // The inner block ends the update before Added fires, unlike in ToggleFieldOutput, so that
        // handler runs after the scope has closed.
        TvtUpdateScope scope(list);
        row = list->AddField(datasource, FieldKey(field));
    }
    if (events.Added) events.Added(datasource, field, row);
    return row;
}

}  // namespace vtqbfields
