/*
 * Collects which catalog objects and columns a query uses, one container for objects and one for
 * columns. An entry counts as known by its catalog pointer when the caller has one, else by its
 * written name, which takes the SQL context to compare. Merging and assigning put the same shared
 * entry into a second container when both have one context, and otherwise rebuild it with names
 * cloned into the receiving context. Because entries are shared, the one later change, an added
 * alias, goes through a step that first gives the container its own copy.
 */
#include "querybuilder/core/vtStats.h"

#include "querybuilder/core/vtSQLContext.h"

namespace {

template <class T>
std::unique_ptr<T> CloneOrNull(const T* node, TvtBaseSQLContext* context) {
    return node ? node->template CloneAs<T>(context) : nullptr;
}

}  // namespace

TvtStatsObject::TvtStatsObject(TvtBaseSQLContext* context)
    : Aliases(TastNodeBase::New<TastIdentifiersList>(context)), context_(context) {}

// Keeps this entry's own context: the names are cloned into it, while the catalog pointer is
// copied as it is and stays owned by the catalog.
void TvtStatsObject::Assign(const TvtStatsObject& source) {
    MetadataObject = source.MetadataObject;
    Name = CloneOrNull(source.Name.get(), context_);
    Aliases->Assign(*source.Aliases);
}

// Makes an entry without looking for an equal one; AddWithAlias and Merge call IndexOf first.
TvtStatsObject* TvtStatsObjects::Add(TvtMetadataObject* object, const TSQLQualifiedName* name) {
    auto item = std::make_shared<TvtStatsObject>(context_);
    item->MetadataObject = object;
    item->Name = CloneOrNull(name, context_);
    items_.push_back(std::move(item));
    return items_.back().get();
}

int TvtStatsObjects::IndexOf(TvtMetadataObject* object, const TSQLQualifiedName* name) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        const TvtStatsObject& item = *items_[i];
        // A resolved object matches by pointer alone, however its name was written. A null object
        // matches only entries that are unresolved too, so T found in the catalog and T not found
        // stay two entries. Without a context names cannot be compared and unresolved entries
        // never match.
        if (object ? item.MetadataObject == object
                   : !item.MetadataObject && context_ && context_->SameWrittenNames(item.Name.get(), name))
            return static_cast<int>(i);
    }
    return -1;
}

TvtStatsObject* TvtStatsObjects::Find(TvtMetadataObject* object, const TSQLQualifiedName* name) const {
    const int i = IndexOf(object, name);
    return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

void TvtStatsObjects::AddAlias(std::shared_ptr<TvtStatsObject>& item, const TastTokenIdentifier& alias) {
    if (alias.IsEmpty() || item->Aliases->IndexOf(alias) >= 0) return;
    // A count above 1 means another container holds this entry, so the alias goes to a private
    // copy put in the same slot. A pointer got earlier from Find or GetItem then still shows the
    // other containers' entry, without the new alias.
    if (item.use_count() > 1) {
        auto own = std::make_shared<TvtStatsObject>(context_);
        own->Assign(*item);
        item = std::move(own);
    }
    item->Aliases->Add(alias.Clone(item->Aliases->GetContext()));
}

// Works with an index instead of the pointer Add returns, because AddAlias may have to replace the
// shared pointer in the slot itself.
bool TvtStatsObjects::AddWithAlias(TvtMetadataObject* object, const TSQLQualifiedName* name,
                                   const TastTokenIdentifier* alias) {
    int i = IndexOf(object, name);
    const bool made = i < 0;
    if (made) {
        Add(object, name);
        i = GetCount() - 1;
    }
    if (alias) AddAlias(items_[static_cast<size_t>(i)], *alias);
    return made;
}

int TvtStatsObjects::Merge(const TvtStatsObjects& other) {
    // Without a context an unresolved entry does not match even itself, so merging a container
    // into itself would append to the vector being walked.
    if (&other == this) return 0;
    int added = 0;
    for (const auto& o : other.items_) {
        if (const int k = IndexOf(o->MetadataObject, o->Name.get()); k >= 0) {
            for (int i = 0; i < o->Aliases->GetCount(); ++i)
                AddAlias(items_[static_cast<size_t>(k)], *o->Aliases->GetItem(i));
            continue;
        }
        // Counts new entries only; a known object that just gained aliases adds nothing to the
        // answer.
        ++added;
        if (o->GetContext() == context_) {
            items_.push_back(o);
            continue;
        }
        Add(o->MetadataObject, o->Name.get());
        for (int i = 0; i < o->Aliases->GetCount(); ++i) AddAlias(items_.back(), *o->Aliases->GetItem(i));
    }
    return added;
}

void TvtStatsObjects::Assign(const TvtStatsObjects& source) {
    if (&source == this) return;
    Clear();
    for (const auto& o : source.items_) {
        // Sharing an entry would bring its aliases along, so only entries without any are shared;
        // the others are made anew from object and name.
        if (o->GetContext() == context_ && o->Aliases->GetCount() == 0)
            items_.push_back(o);
        else
            Add(o->MetadataObject, o->Name.get());
    }
}

void TvtStatsColumn::Assign(const TvtStatsColumn& source) {
    MetadataField = source.MetadataField;
    MetadataObject = source.MetadataObject;
    ObjectName = CloneOrNull(source.ObjectName.get(), context_);
    ColumnName = CloneOrNull(source.ColumnName.get(), context_);
}

TvtStatsColumn* TvtStatsColumns::AddNew(TvtMetadataObject* object, const TSQLQualifiedName* objectName,
                                        const TastNode* columnName, TvtMetadataField* field) {
    auto item = std::make_shared<TvtStatsColumn>(context_);
    item->MetadataObject = object;
    item->MetadataField = field;
    item->ObjectName = CloneOrNull(objectName, context_);
    item->ColumnName = CloneOrNull(columnName, context_);
    items_.push_back(std::move(item));
    return items_.back().get();
}

// Two missing names are equal. When either side is a qualified name, the written names are
// compared, with null standing for a side of another node type; otherwise the tokens are. Without
// a context only the very same node is equal to itself.
bool TvtStatsColumns::SameColumnNames(const TastNode* a, const TastNode* b) const {
    if (!context_) return a == b;
    auto* na = dynamic_cast<const TSQLQualifiedName*>(a);
    auto* nb = dynamic_cast<const TSQLQualifiedName*>(b);
    if (na || nb) return context_->SameWrittenNames(na, nb);
    if (!a || !b) return a == b;
    return context_->CompareTokens(*a, *b) == 0;
}

// The arguments choose the test, not the entry: with object and field given, both pointers must
// match and the names are ignored; a missing pointer is replaced by its written name. So a column
// asked for by object and field is found whatever spelling the query used, and the first match
// wins.
TvtStatsColumn* TvtStatsColumns::Find(TvtMetadataObject* object, const TSQLQualifiedName* objectName,
                                      const TastNode* columnName, TvtMetadataField* field) const {
    for (const auto& c : items_) {
        bool match;
        if (object && field)
            match = c->MetadataObject == object && c->MetadataField == field;
        else if (object)
            match = c->MetadataObject == object && SameColumnNames(c->ColumnName.get(), columnName);
        else if (field)
            match = context_ && context_->SameWrittenNames(c->ObjectName.get(), objectName) && c->MetadataField == field;
        else
            match = context_ && context_->SameWrittenNames(c->ObjectName.get(), objectName) &&
                    SameColumnNames(c->ColumnName.get(), columnName);
        if (match) return c.get();
    }
    return nullptr;
}

int TvtStatsColumns::Add(TvtMetadataObject* object, const TSQLQualifiedName* objectName, const TastNode* columnName,
                         TvtMetadataField* field) {
    if (Find(object, objectName, columnName, field)) return 0;
    AddNew(object, objectName, columnName, field);
    return 1;
}

// Does no duplicate check: Merge asks Find before it, and Assign copies the source's list as it
// stands.
void TvtStatsColumns::Append(const std::shared_ptr<TvtStatsColumn>& item) {
    if (item->GetContext() == context_)
        items_.push_back(item);
    else
        AddNew(item->MetadataObject, item->ObjectName.get(), item->ColumnName.get(), item->MetadataField);
}

int TvtStatsColumns::Merge(const TvtStatsColumns& other) {
    if (&other == this) return 0;
    int added = 0;
    for (const auto& c : other.items_) {
        if (Find(c->MetadataObject, c->ObjectName.get(), c->ColumnName.get(), c->MetadataField)) continue;
        Append(c);
        ++added;
    }
    return added;
}

void TvtStatsColumns::Assign(const TvtStatsColumns& source) {
    // Clearing comes next, and would empty the source if it were this container.
    if (&source == this) return;
    Clear();
    for (const auto& c : source.items_) Append(c);
}
