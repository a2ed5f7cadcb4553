/*
 * Keeps an in-memory tree of database objects: a database owns collections of tables and reports,
 * a table owns its fields and indices, and each object reaches its owner through the collection
 * that holds it. Each object logs its pending changes in a modify list, and a query about loading,
 * clock or refresh interval climbs the owner chain. Collections load through DoRefresh or
 * DoRefreshNames and stamp ticks that tell how old the contents are; nothing is logged as a change
 * while a load is running above or at the object. Reports can also live in files, which Apply,
 * Refresh and deletion keep in step with the log. The end of the code holds a counted shared
 * register and text helpers for qualified names and scripts.
 */
#include "catalog/BaseMeta.h"

#include "platform/sys/ShellServices.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

// ---- Helpers ----

std::string TrimBlanks(std::string_view text) {
    // The cast to unsigned char matters: bytes of a multi-byte UTF-8 character are 128 or more and
    // would be negative as signed chars, so they would be cut as blanks. Control characters such
    // as tab, CR and LF count as blanks too.
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return std::string(text.substr(b, e - b));
}

std::string TrimRightBlanks(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return std::string(text.substr(0, e));
}

bool MetaNamesEqual(std::string_view a, std::string_view b, bool caseSensitive) {
    return caseSensitive ? a == b : Utf8SameText(a, b);
}

namespace {

// Fills the quote format's one %s; a closing quote character inside the
// name is doubled, so "[%s]" always gives one whole identifier.
std::string FormatOne(const std::string& format, const std::string& value) {
    // With "[%s]" the name "a]b" becomes "[a]]b]". Just the character right after "%s" decides
    // about doubling, and a format without "%s" comes back unchanged, without the name. The value
    // is put in once, so a "%s" inside a name is not expanded again.
    std::string result = format;
    size_t p = result.find("%s");
    if (p == std::string::npos)
        return result;
    std::string v = value;
    if (p + 2 < result.size()) {
        char close = result[p + 2];
        if (close == ']' || close == '"' || close == '`') {
            v.clear();
            for (char c : value) {
                v += c;
                if (c == close)
                    v += c;
            }
        }
    }
    result.replace(p, 2, v);
    return result;
}

bool StartsWithCRLF(std::string_view t) { return t.size() >= 2 && t[0] == '\r' && t[1] == '\n'; }
bool EndsWithCRLF(std::string_view t) { return t.size() >= 2 && t[t.size() - 2] == '\r' && t.back() == '\n'; }

}  // namespace

// ---- TMetaNamedItem ----

int TMetaNamedItem::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

// The owner is written only when the item has one and its collection uses owners: with the format
// "[%s]" and the separator ".", owner "dbo" and name "t" give "[dbo].[t]". An item outside a
// collection has no quote format, so its name stays bare even when quoted is asked for.
std::string TMetaNamedItem::GetFullName(bool quoted, bool withSuffix) const {
    std::string result;
    if (!owner_.empty() && collection_ && collection_->UsesOwners()) {
        std::string fmt = quoted ? collection_->GetQuoteFormat() : "%s";
        result = FormatOne(fmt, owner_) + collection_->GetOwnerSeparator() + FormatOne(fmt, name_);
    } else if (quoted && collection_) {
        result = FormatOne(collection_->GetQuoteFormat(), name_);
    } else {
        result = name_;
    }
    if (withSuffix)
        result += GetNameSuffix(quoted);
    return result;
}

// The name is written straight to the field, so copying logs no rename, while the owner goes
// through SetOwner and whatever a derived class does there.
void TMetaNamedItem::Assign(const TMetaNamedItem& source) {
    name_ = source.name_;
    SetOwner(source.owner_);
}

// ---- TModifyList ----

const TModifyItem* TModifyList::FindEntry(uint8_t kind, const std::string& text) const {
    // An empty text matches the first entry of the kind. GetOldName depends on this: the first
    // rename entry holds the oldest name.
    for (const auto& e : items_)
        if (e->Kind == kind && (text.empty() || e->Text == text))
            return e.get();
    return nullptr;
}

int TModifyList::IndexOfKind(uint8_t kind) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Kind == kind)
            return static_cast<int>(i);
    return -1;
}

// Not a pure test: a drop, refresh, apply or cancel empties the list here, even when the entry
// itself is refused. That is how Refresh, Apply and CancelChanges wipe the log. The verdict is
// therefore worked out first, from the entries as they were. While a creation is pending just a
// drop or child SQL is accepted, since a new object's renames and alterations are part of its
// creation.
bool TModifyList::CanAdd(uint8_t kind, const std::string& text) {
    bool accepted;
    if (FindEntry(kind, text))
        accepted = false;
    else if (kind == 0)
        accepted = false;
    else if (HasKind(mkCreate))
        accepted = kind == mkDrop || kind == mkChildSQL;
    else if (text.empty())
        accepted = kind == mkCreate;
    else if (kind == mkRefresh || kind == mkApply || kind == mkCancel)
        accepted = false;
    else
        accepted = true;
    if (kind == mkDrop || kind == mkRefresh || kind == mkApply || kind == mkCancel)
        items_.clear();
    return accepted;
}

int TModifyList::AddEntry(uint8_t kind, const std::string& text) {
    // The check runs again in AddItem. For a drop the first call has already emptied the list, so
    // the second one judges against an empty log.
    if (!CanAdd(kind, text))
        return -1;
    return AddItem(std::make_unique<TModifyItem>(kind, text));
}

// Takes ownership either way: a refused entry is destroyed and -1 comes back, otherwise the result
// is the new entry's index.
int TModifyList::AddItem(std::unique_ptr<TModifyItem> entry) {
    if (!entry || !CanAdd(entry->Kind, entry->Text))
        return -1;
    items_.push_back(std::move(entry));
    return Count() - 1;
}

// ---- TMetaObject ----

TMetaObject::TMetaObject() : modifyList_(std::make_unique<TModifyList>()) {}

TMetaObject::~TMetaObject() = default;

// Insert calls this once the item knows its collection. Modified needs that link: in a collection
// that is being refreshed the item counts as loading, so rows read from the database do not get a
// pending creation.
void TMetaObject::AfterConstruction() {
    modifyList_ = CreateModifyList();
    Modified(mkCreate);
}

// The entry's text is the name at the moment of the call, so a caller that changes the name must
// call this first. While loading, every kind but a refresh is ignored; the refresh must get
// through because it empties the log. A result of -1 means nothing was added.
int TMetaObject::Modified(uint8_t kind) {
    if (IsLoading() && kind != mkRefresh)
        return -1;
    lastModifyKind_ = kind;
    return modifyList_->AddEntry(kind, name_);
}

// True when this object, its collection or any owner above is refreshing, so a refresh that starts
// at a table also silences change logging in its fields and indices.
bool TMetaObject::IsLoading() const {
    if (refreshing_)
        return true;
    if (auto* c = dynamic_cast<TRefreshableMetaCollection*>(GetCollection()))
        if (dynamic_cast<TMetaCollection*>(c) && c->Refreshing())
            return true;
    if (TMetaObject* o = GetOwnerObject())
        return o->IsLoading();
    return false;
}

TMetaObject* TMetaObject::GetOwnerObject() const {
    if (auto* c = dynamic_cast<TMetaCollection*>(GetCollection()))
        return c->GetOwnerObject();
    return nullptr;
}

void TMetaObject::AddChildSQL(TMetaObject& target, const std::string& text) {
    target.ModifyList().AddEntry(mkChildSQL, text);
}

const IClock& TMetaObject::GetClock() const {
    if (TMetaObject* o = GetOwnerObject())
        return o->GetClock();
    return SystemClock();
}

// The flag has to drop on failure too, or the object would count as loading for good and stop
// logging changes. After a failure the tick keeps its former value; after success it is at least
// 1, even on a clock that reads 0.
void TMetaObject::RefreshSelf() {
    refreshing_ = true;
    try {
        Refresh();
    } catch (...) {
        refreshing_ = false;
        throw;
    }
    refreshing_ = false;
    lastRefreshTick_ = std::max<uint64_t>(1, GetClock().TickCount());
}

void TMetaObject::Refresh() {
    Modified(mkRefresh);
    // Forgetting the former owner makes the present one the baseline, so the next owner change is
    // remembered from here.
    oldOwner_.clear();
}

void TMetaObject::Apply() { Modified(mkApply); }

// An object still waiting to be created has no earlier state, so it just has its log emptied. For
// others the old name and owner come back before the refresh, because a report finds its file by
// name. The changes these setters log on the way are wiped by the final cancel entry.
void TMetaObject::CancelChanges() {
    if (!modifyList_->HasKind(mkCreate)) {
        if (modifyList_->HasKind(mkRename)) {
            std::string old = GetOldName();
            if (old != GetName() && !old.empty())
                SetName(old);
        }
        if (modifyList_->HasKind(mkOwnerChange) && oldOwner_ != owner_ && !oldOwner_.empty())
            SetOwner(oldOwner_);
        RefreshSelf();
    }
    Modified(mkCancel);
}

// A true flag leaves the log as it is; derived classes give that case more meaning, as reports do.
void TMetaObject::ClearChanges(bool flag) {
    if (!flag)
        modifyList_->Clear();
}

void TMetaObject::SetName(const std::string& value) {
    if (value != name_) {
        // Logged before the assignment so that the entry holds the old name. Renaming a to b and
        // then to c logs "a" and "b", and GetOldName gives "a".
        Modified(mkRename);
        name_ = TrimBlanks(value);
    }
}

void TMetaObject::SetComment(const std::string& value) {
    if (value != comment_)
        comment_ = value;
}

// The interval is compared directly with clock ticks in RefreshIfStale. The topmost owner decides,
// and 900 stands where there is no owner.
uint32_t TMetaObject::GetRefreshInterval() const {
    if (TMetaObject* o = GetOwnerObject())
        return o->GetRefreshInterval();
    return 900;
}

std::string TMetaObject::GetOldName() const {
    if (const TModifyItem* e = modifyList_->FindEntry(mkRename, {}))
        return e->Text;
    return name_;
}

void TMetaObject::SetOwner(const std::string& value) {
    if (value != owner_) {
        // The first former owner is kept until the next refresh: going from a to b to c leaves
        // "a", which CancelChanges restores. A change from an empty owner leaves nothing to
        // restore.
        if (oldOwner_.empty())
            oldOwner_ = owner_;
        TMetaNamedItem::SetOwner(value);
    }
}

void TMetaObject::Assign(const TMetaNamedItem& source) {
    TMetaNamedItem::Assign(source);
    if (auto* s = dynamic_cast<const TMetaObject*>(&source))
        SetName(s->GetName());
}

// Must run while the object is still in its collection, since the owner is found through it. The
// drop is logged before GetModifySQL is asked, and the SQL goes to the owner's log because this
// object and its own log are about to go.
void TMetaObject::RecordDropBeforeDestroy() {
    if (!dropOnDestroy_)
        return;
    Modified(mkDrop);
    if (TMetaObject* o = GetOwnerObject())
        AddChildSQL(*o, GetModifySQL());
}

// ---- TMetaItem ----

TMetaDatabase* TMetaItem::GetDatabase() const {
    if (auto* c = dynamic_cast<TMetaItemsCollection*>(GetCollection()))
        return c->GetDatabase();
    return nullptr;
}

void TMetaItem::SetOwner(const std::string& value) {
    if (value == owner_)
        return;
    // The base keeps the former owner, so the entry can be logged after the change, unlike a
    // rename. It carries the object's name, and a second owner change under the same name adds no
    // further entry.
    TMetaObject::SetOwner(value);
    if (TMetaDatabase* db = GetDatabase(); db && db->TracksOwnerChanges())
        Modified(mkOwnerChange);
}

void TMetaItem::Assign(const TMetaNamedItem& source) {
    TMetaObject::Assign(source);
    if (auto* s = dynamic_cast<const TMetaItem*>(&source)) {
        oid_ = s->oid_;
        comment_ = s->GetComment();
        system_ = s->IsSystem();
    }
}

// ---- TMetaNamedItemCollection ----

TMetaNamedItemCollection::TMetaNamedItemCollection(TItemFactory factory) : factory_(std::move(factory)) {}

TMetaNamedItemCollection::~TMetaNamedItemCollection() = default;

int TMetaNamedItemCollection::IndexOf(const TMetaNamedItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

// The index is clamped, so a negative one inserts at the front and one that is too large appends.
// The collection link is set and the item is in the list before AfterConstruction runs, which
// needs both to find its owner. The collection owns the item; the returned pointer is for use
// only.
TMetaNamedItem* TMetaNamedItemCollection::Insert(int index) {
    std::unique_ptr<TMetaNamedItem> item = factory_();
    TMetaNamedItem* raw = item.get();
    raw->collection_ = this;
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, std::move(item));
    raw->AfterConstruction();
    return raw;
}

// The drop is recorded first, while the item can still reach its owner; if that throws, the item
// stays in the list. It is then moved out before the slot is erased, so its destructor runs when
// the list no longer has a place for it.
void TMetaNamedItemCollection::Delete(int index) {
    if (index < 0 || index >= Count())
        throw Exception("List index is out of bounds (" + std::to_string(index) + ")");
    if (auto* o = dynamic_cast<TMetaObject*>(items_[index].get()))
        o->RecordDropBeforeDestroy();
    std::unique_ptr<TMetaNamedItem> gone = std::move(items_[index]);
    items_.erase(items_.begin() + index);
}

// Hands the item over to the caller without recording a drop. The link is cleared because the item
// may outlive this collection. A bad index throws from at().
std::unique_ptr<TMetaNamedItem> TMetaNamedItemCollection::Extract(int index) {
    std::unique_ptr<TMetaNamedItem> item = std::move(items_.at(index));
    items_.erase(items_.begin() + index);
    item->collection_ = nullptr;
    return item;
}

// Unlike Delete, this records no drops, whatever the items' flags say, which suits reloading and
// disconnecting.
void TMetaNamedItemCollection::Clear() { items_.clear(); }

void TMetaNamedItemCollection::Assign(const TMetaNamedItemCollection& source) {
    // Clear would empty the source as well if both were the same collection.
    if (&source == this)
        return;
    BeginUpdate();
    Clear();
    for (const auto& s : source.items_)
        Add()->Assign(*s);
    EndUpdate();
}

// A name of exactly the same spelling wins at once; otherwise the last loose match is returned.
// Without case sensitivity, "orders" among "Orders" and "ORDERS" finds "ORDERS", while "Orders"
// finds the first. An empty owner matches items of any owner, and null means no match.
TMetaNamedItem* TMetaNamedItemCollection::FindItem(const std::string& name, const std::string& owner,
                                                   bool ignoreCase) const {
    bool cs = IsCaseSensitive() && !ignoreCase;
    bool useOwner = UsesOwners() && !owner.empty();
    TMetaNamedItem* last = nullptr;
    for (const auto& item : items_) {
        if (!MetaNamesEqual(item->Name(), name, cs))
            continue;
        if (useOwner && !MetaNamesEqual(item->Owner(), owner, cs))
            continue;
        if (item->Name() == name)
            return item.get();
        last = item.get();
    }
    return last;
}

// The first try splits at the first separator and the second moves one more part to the owner.
// With ".", "a.b.c" is looked up as name "b.c" of owner "a", then as name "c" of owner "a.b".
TMetaNamedItem* TMetaNamedItemCollection::FindByQualifiedName(const std::string& text) const {
    if (!UsesOwners())
        return FindItem(text, {}, false);
    std::string sep = GetOwnerSeparator();
    std::string name = NamePart(text, sep);
    std::string owner = QualifierPart(text, sep);
    if (TMetaNamedItem* found = FindItem(name, owner, false))
        return found;
    if (name.find(sep) != std::string::npos) {
        owner = owner + sep + QualifierPart(name, ".");
        name = NamePart(name, ".");
        return FindItem(name, owner, false);
    }
    return nullptr;
}

// Places the item before the first entry that sorts after it, by name and then by owner. The move
// is made by copying: a fresh item is inserted and the old one destroyed, so callers must go on
// with the returned pointer. In a, c, b the item b is copied to index 1 and its old copy at index
// 3 is erased.
TMetaNamedItem* TMetaNamedItemCollection::SortItem(TMetaNamedItem* item) {
    int at = IndexOf(item);
    if (at < 0)
        return item;
    for (int i = 0; i < Count(); ++i) {
        TMetaNamedItem* x = items_[i].get();
        if (x == item)
            continue;
        bool after = item->Name() < x->Name() || (item->Name() == x->Name() && item->Owner() < x->Owner());
        if (!after)
            continue;
        // The item already stands right before that entry, so no copy is needed.
        if (i == at + 1)
            return item;
        TMetaNamedItem* fresh = Insert(i);
        fresh->Assign(*item);
        // Insert logged a creation for the copy, which would make a mere move look like a new
        // object.
        if (auto* o = dynamic_cast<TMetaObject*>(fresh))
            o->ModifyList().Clear();
        // The position is looked up again because the insertion may have shifted the old item.
        // Erasing directly records no drop.
        items_.erase(items_.begin() + IndexOf(item));
        return fresh;
    }
    return item;
}

// ---- TRefreshableMetaCollection ----

const IClock& TRefreshableMetaCollection::GetClock() const {
    if (TMetaObject* o = GetOwnerObject())
        return o->GetClock();
    return SystemClock();
}

// At least 1, because Invalidate uses 0 as the mark for contents that must be loaded again.
uint64_t TRefreshableMetaCollection::Tick() const { return std::max<uint64_t>(1, GetClock().TickCount()); }

bool TRefreshableMetaCollection::OwnerIsNew() const {
    TMetaObject* o = GetOwnerObject();
    return o && o->ModifyList().HasKind(mkCreate);
}

// A nested call returns at once, so loading code may touch the collection freely. The names state
// is read before the ticks change, since the notification tells whether this was the first load.
// All items get the same tick as the collection, and on failure the ticks are not advanced.
void TRefreshableMetaCollection::Refresh() {
    if (refreshing_)
        return;
    bool wasNamesLoaded = IsNamesLoaded();
    refreshing_ = true;
    try {
        DoRefresh();
        SetLoadedCount(Count());
        uint64_t t = Tick();
        fullRefreshTick_ = t;
        namesRefreshTick_ = t;
        for (int i = 0; i < Count(); ++i)
            if (auto* o = dynamic_cast<TMetaObject*>(Items(i)))
                o->SetLastRefreshTick(t);
        NotifyRefreshed(!wasNamesLoaded, false);
    } catch (...) {
        refreshing_ = false;
        throw;
    }
    refreshing_ = false;
}

void TRefreshableMetaCollection::RefreshNames() {
    if (refreshing_ || refreshingNames_)
        return;
    bool wasNamesLoaded = IsNamesLoaded();
    // Both flags are set: refreshing_ stops change logging and nested loads, and refreshingNames_
    // lets SyncItemAt keep items that are already there. The full refresh tick is left alone, so
    // loading names does not pass for a full load.
    refreshing_ = refreshingNames_ = true;
    try {
        DoRefreshNames();
        SetLoadedCount(Count());
        namesRefreshTick_ = Tick();
        NotifyRefreshed(!wasNamesLoaded, true);
    } catch (...) {
        refreshing_ = refreshingNames_ = false;
        throw;
    }
    refreshing_ = refreshingNames_ = false;
}

// An owner whose creation is still pending has nothing in the database to read. During a refresh
// this returns at once, so the caller may see a list that is partly filled.
void TRefreshableMetaCollection::EnsureLoaded() {
    if (!IsLoaded() && !OwnerIsNew() && !refreshing_)
        Refresh();
}

void TRefreshableMetaCollection::EnsureNamesLoaded() {
    if (!IsNamesLoaded() && !OwnerIsNew() && !refreshing_)
        RefreshNames();
}

void TRefreshableMetaCollection::RefreshIfStale() {
    if (!IsLoaded()) {
        Refresh();
        return;
    }
    // The difference is taken in signed numbers because the clock may read less than the stored
    // tick. With an interval of 900 and a last refresh at 5000, tick 5900 is still fresh and 5901
    // is stale; a clock set back to 3000 is tolerated, while 2999 causes a refresh.
    int64_t d = static_cast<int64_t>(GetClock().TickCount()) - static_cast<int64_t>(fullRefreshTick_);
    int64_t interval = GetRefreshInterval();
    if (d > interval || d < -2000)
        Refresh();
}

void TRefreshableMetaCollection::Invalidate(bool keep) {
    // The items stay in place; just the ticks go, so the contents remain readable until the next
    // load.
    if (!keep)
        fullRefreshTick_ = namesRefreshTick_ = 0;
}

// ---- TMetaCollection ----

TMetaCollection::TMetaCollection(TMetaObject* owner, TItemFactory factory)
    : TRefreshableMetaCollection(std::move(factory)), owner_(owner) {}

uint32_t TMetaCollection::GetRefreshInterval() const {
    return owner_ ? owner_->GetRefreshInterval() : 900;
}

bool TMetaCollection::IsModified() const {
    if (TMetaNamedItemCollection::IsModified())
        return true;
    for (int i = 0; i < Count(); ++i)
        if (auto* o = dynamic_cast<TMetaObject*>(Items(i)); o && o->IsModified())
            return true;
    return false;
}

void TMetaCollection::ClearChanges(bool flag) {
    TMetaNamedItemCollection::ClearChanges(flag);
    if (flag)
        return;
    for (int i = 0; i < Count(); ++i)
        if (auto* o = dynamic_cast<TMetaObject*>(Items(i)); o && o->IsModified())
            o->ClearChanges(false);
}

// The drop flag decides whether Delete leaves drop SQL with the owner. An index out of range skips
// the flag and gets its exception from Delete.
void TMetaCollection::DeleteItem(int index, bool drop) {
    if (index >= 0 && index < Count())
        if (auto* o = dynamic_cast<TMetaObject*>(Items(index)))
            o->SetDropOnDestroy(drop);
    Delete(index);
}

void TMetaCollection::Assign(const TMetaNamedItemCollection& source) {
    TMetaNamedItemCollection::Assign(source);
}

// ---- TMetaItemsCollection ----

TMetaDatabase* TMetaItemsCollection::GetDatabase() const {
    TMetaObject* owner = GetOwnerObject();
    if (auto* db = dynamic_cast<TMetaDatabase*>(owner))
        return db;
    if (auto* item = dynamic_cast<TMetaItem*>(owner))
        return item->GetDatabase();
    return nullptr;
}

std::string TMetaItemsCollection::GetQuoteFormat() const {
    TMetaDatabase* db = GetDatabase();
    return db ? db->GetQuoteFormat() : std::string("%s");
}

bool TMetaItemsCollection::UsesOwners() const {
    TMetaDatabase* db = GetDatabase();
    return db && db->UsesOwners(this);
}

// Called for each row with a rising index. A names refresh reuses an item found at or after the
// index and deletes those it skipped: with a, b, c in the list and rows a, c, d, item c is kept, b
// goes and d is inserted at 2. Pointers to kept items stay valid. A full refresh inserts each row
// anew.
TMetaNamedItem* TMetaItemsCollection::SyncItemAt(int index, const std::string& name, const std::string& owner) {
    if (RefreshingNames()) {
        for (int b = index; b < Count(); ++b) {
            TMetaNamedItem* item = Items(b);
            if (item->GetName() == name && item->Owner() == owner) {
                // Runs backwards so that each deletion leaves the remaining indices right. The
                // flag is false because these objects are already missing from the rows read, so
                // no drop SQL is wanted.
                for (int k = b - 1; k >= index; --k)
                    DeleteItem(k, false);
                return item;
            }
        }
    }
    TMetaNamedItem* item = Insert(index);
    if (auto* o = dynamic_cast<TMetaObject*>(item))
        o->SetName(name);
    else
        item->SetItemName(name);
    item->SetOwner(owner);
    return item;
}

// ---- Generic table, field, index, report ----

void TMetaField::Assign(const TMetaNamedItem& source) {
    TMetaItem::Assign(source);
    if (auto* s = dynamic_cast<const TMetaField*>(&source)) {
        attr1_ = s->attr1_;
        attr2_ = s->attr2_;
        flag_ = s->flag_;
    }
}

void TMetaIndex::Assign(const TMetaNamedItem& source) {
    TMetaItem::Assign(source);
    if (auto* s = dynamic_cast<const TMetaIndex*>(&source))
        attr_ = s->attr_;
}

TMetaTable::TMetaTable()
    : fields_(std::make_unique<TMetaFields>(this, ItemsOf<TMetaField>())),
      indices_(std::make_unique<TMetaIndices>(this, ItemsOf<TMetaIndex>())) {}

std::string TMetaTable::GetFieldList() const {
    std::string result;
    for (int i = 0; i < fields_->Count(); ++i) {
        if (i > 0)
            result += ", ";
        result += fields_->Items(i)->Name();
    }
    return result;
}

void TMetaTable::Refresh() {
    TMetaItem::Refresh();
    fields_->Refresh();
    indices_->Refresh();
}

// Changes in fields and indices count as changes of the table, and through the table collection
// they reach the database's own IsModified.
bool TMetaTable::IsModified() const {
    return TMetaItem::IsModified() || fields_->IsModified() || indices_->IsModified();
}

void TMetaTable::ClearChanges(bool flag) {
    TMetaItem::ClearChanges(flag);
    if (!flag) {
        fields_->ClearChanges(false);
        indices_->ClearChanges(false);
    }
}

std::string ReportFileExt(char kind) { return kind == ' ' ? ".frf" : kind == '!' ? ".frp" : ""; }

std::string ReportFileName(const std::string& dir, const std::string& name, const std::string& ext) {
    std::string r = dir;
    if (!r.empty() && r.back() != '/')
        r += '/';
    return r + name + ext;
}

// The kind is compared along with the name because one collection can hold reports of the same
// name and different kinds, which a lookup by name alone cannot tell apart.
TMetaReport* FindReportOfKind(TRefreshableMetaCollection& collection, const std::string& name, char kind) {
    collection.EnsureLoaded();
    for (int i = 0; i < collection.Count(); ++i)
        if (auto* r = dynamic_cast<TMetaReport*>(collection.Items(i));
            r && MetaNamesEqual(r->Name(), name, collection.IsCaseSensitive()) && r->ReportKind == kind)
            return r;
    return nullptr;
}

// An empty result means there is no file to work with: the report is not file-backed, has no
// manager database, or that database is not connected. The callers test for this before touching
// the disk.
std::string TMetaReport::FileOf(const std::string& name) const {
    auto* db = dynamic_cast<TManagerDatabase*>(GetDatabase());
    if (!IsFileBacked() || !db || !db->GetConnected())
        return {};
    return ReportFileName(db->ReportDir, name, ReportFileExt(ReportKind));
}

void TMetaReport::EnsureReportDir() const {
    auto* db = dynamic_cast<TManagerDatabase*>(GetDatabase());
    if (!db || db->ReportDir.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(db->ReportDir, ec);
    // The error code is tested, not the return value, because create_directories also returns
    // false when the directory is already there.
    if (ec)
        throw EFileReport("Can't create report directory: \"" + db->ReportDir + "\".");
}

void TMetaReport::DeleteReportFile() {
    std::string file = FileOf(Name());
    std::error_code ec;
    // A missing file is no error, since a report that was not saved yet has none.
    if (file.empty() || !std::filesystem::exists(file, ec))
        return;
    // To the desktop's trash where there is one, so a report deleted by
    // mistake can be taken back.
    if (!ShellServices().MoveToTrash(file))
        throw EFileReport("Can't delete report \"" + Name() + "\".");
}

void TMetaReport::Refresh() {
    if (!IsFileBacked()) {
        TMetaItem::Refresh();
        return;
    }
    // The data is emptied before the file is looked for, so a failed refresh leaves no old text
    // behind. The base refresh comes last: it wipes the log, which must survive when there is no
    // path or the file cannot be opened.
    ReportData.clear();
    std::string file = FileOf(Name());
    if (file.empty())
        return;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EFileReport("Report file \"" + file + "\" doesn't exist.");
    ReportData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    TMetaItem::Refresh();
}

// Brings the file in line with the log: a drop removes it, otherwise the rename comes before the
// write. A report renamed from "a" to "b" and altered has its file moved first and then
// overwritten, so no file "a" is left. Without a path, or after an exception, the base Apply is
// not reached and the changes stay pending.
void TMetaReport::Apply() {
    if (IsFileBacked() && IsModified()) {
        std::string fresh = FileOf(Name());
        if (fresh.empty())
            return;
        std::string old = FileOf(GetOldName());
        const TModifyList& log = ModifyList();
        if (log.HasKind(mkDrop)) {
            DeleteReportFile();
        } else {
            if (log.HasKind(mkRename) && fresh != old) {
                EnsureReportDir();
                std::error_code ec;
                std::filesystem::rename(old, fresh, ec);
                if (ec)
                    throw EFileReport("Can't rename report \"" + GetOldName() + "\".");
            }
            if (log.HasKind(mkAlter) || log.HasKind(mkCreate)) {
                EnsureReportDir();
                std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
                if (!out)
                    throw EFileReport("Can't save report \"" + Name() + "\".\r\n" + std::strerror(errno));
                out.write(ReportData.data(), static_cast<std::streamsize>(ReportData.size()));
                // Closed here, not by the destructor, so a failed close is reported too.
                out.close();
                if (!out)
                    throw EFileReport("Can't save report \"" + Name() + "\".\r\n" + std::strerror(errno));
            }
        }
    }
    TMetaItem::Apply();
}

void TMetaReport::ClearChanges(bool flag) {
    TMetaItem::ClearChanges(flag);
    // The alteration is logged so that the next Apply writes the data. For a new report the entry
    // is refused, but its pending creation leads to the same write.
    if (flag)
        Modified(mkAlter);
}

// The file goes first: if it cannot be deleted the exception leaves through Delete before the
// report is taken out of the list, and no drop is logged.
void TMetaReport::RecordDropBeforeDestroy() {
    if (DropOnDestroy() && IsFileBacked())
        DeleteReportFile();
    TMetaItem::RecordDropBeforeDestroy();
}

void TMetaReport::Assign(const TMetaNamedItem& source) {
    if (auto* s = dynamic_cast<const TMetaReport*>(&source)) {
        ReportKind = s->ReportKind;
        ReportData = s->ReportData;
    }
    TMetaItem::Assign(source);
}

// ---- TMetaDatabase ----

TMetaDatabase::TMetaDatabase(bool withTables)
    : tables_(withTables ? std::make_unique<TMetaTables>(this, ItemsOf<TMetaTable>()) : nullptr),
      reports_(std::make_unique<TMetaReports>(this, ItemsOf<TMetaReport>())),
      clock_(&SystemClock()) {
    // A database made outside any collection: its creation is pending until
    // it is connected.
    Modified(mkCreate);
}

TMetaDatabase::~TMetaDatabase() = default;

bool TMetaDatabase::Connect() {
    connecting_ = true;
    bool result;
    try {
        result = DoConnect();
    } catch (...) {
        connecting_ = false;
        throw;
    }
    connecting_ = false;
    RefreshPending = RefreshOnConnect;
    return result;
}

// The handler runs while tables, reports and pending changes still exist, because DoDisconnect
// throws them away. If the handler throws, the disconnect does not take place.
bool TMetaDatabase::Disconnect() {
    disconnecting_ = true;
    bool result;
    try {
        if (OnBeforeDisconnect)
            OnBeforeDisconnect(*this);
        result = DoDisconnect();
    } catch (...) {
        disconnecting_ = false;
        throw;
    }
    disconnecting_ = false;
    return result;
}

bool TMetaDatabase::DoConnect() {
    if (!loginPrompt_)
        return true;
    // The dialog edits copies, so a cancelled login leaves the stored values alone. A prompt
    // without a dialog set counts as a refusal.
    std::string login = login_, password = password_;
    if (!loginDialog_ || !loginDialog_(name_, login, password))
        return false;
    SetLogin(login);
    SetPassword(password);
    return true;
}

// Pending changes are discarded, not applied, and Clear logs no drops for the objects removed. The
// tables pointer is null in a database made without tables, hence the check here and in the other
// methods.
bool TMetaDatabase::DoDisconnect() {
    ModifyList().Clear();
    if (tables_)
        tables_->Clear();
    reports_->Clear();
    return true;
}

void TMetaDatabase::SetLogin(const std::string& value) {
    if (value != login_) {
        login_ = value;
        Modified(mkAlter);
    }
}

void TMetaDatabase::SetPassword(const std::string& value) {
    if (value != password_) {
        password_ = value;
        Modified(mkAlter);
    }
}

TRefreshableMetaCollection* TMetaDatabase::GetObjectKindCollection(int /*index*/) const {
    throw Exception("List index is out of bounds");
}

// Copies the connection settings without tables or reports. The fields are written directly, so
// unlike SetLogin and SetPassword this logs no alteration.
void TMetaDatabase::AssignSettings(const TMetaDatabase& source) {
    alias_ = source.alias_;
    name_ = source.GetName();
    host_ = source.GetHost();
    login_ = source.GetLogin();
    password_ = source.GetPassword();
    loginPrompt_ = source.loginPrompt_;
    ConnectionOption = source.ConnectionOption;
    RefreshOnConnect = source.RefreshOnConnect;
}

bool TMetaDatabase::IsModified() const {
    return TMetaObject::IsModified() || (tables_ && tables_->IsModified()) || reports_->IsModified();
}

void TMetaDatabase::Refresh() {
    TMetaObject::Refresh();
    // Just collections with pending changes are read again; the others keep what they have loaded.
    if (tables_ && tables_->IsModified())
        tables_->Refresh();
    if (reports_->IsModified())
        reports_->Refresh();
}

void TMetaDatabase::ClearChanges(bool flag) {
    TMetaObject::ClearChanges(flag);
    // The flag governs the database's own log alone; the logs of its tables and reports are
    // cleared either way.
    if (tables_)
        tables_->ClearChanges(false);
    reports_->ClearChanges(false);
}

void TMetaDatabase::Assign(const TMetaNamedItem& source) {
    TMetaObject::Assign(source);
    if (auto* s = dynamic_cast<const TMetaDatabase*>(&source)) {
        if (tables_ && s->tables_)
            tables_->Assign(*s->tables_);
        reports_->Assign(*s->reports_);
        alias_ = s->alias_;
        host_ = s->GetHost();
        login_ = s->GetLogin();
        password_ = s->GetPassword();
        loginPrompt_ = s->loginPrompt_;
        ConnectionOption = s->ConnectionOption;
        RefreshOnConnect = s->RefreshOnConnect;
    }
}

// ---- TManagerDatabase ----

void TManagerDatabase::CopyManagerSettings(const TManagerDatabase& s) {
    SQLLog = s.SQLLog;
    AutoConnect = s.AutoConnect;
    MetaLog = s.MetaLog;
    ImportDir = s.ImportDir;
    ExportDir = s.ExportDir;
    MetaLogFile = s.MetaLogFile;
    MetaDir = s.MetaDir;
    Extra1 = s.Extra1;
    Extra2 = s.Extra2;
    Extra3 = s.Extra3;
    Extra4 = s.Extra4;
    Extra5 = s.Extra5;
    SQLLogFile = s.SQLLogFile;
    HTMLDir = s.HTMLDir;
    ReportDir = s.ReportDir;
    DBFontCharSet = s.DBFontCharSet;
    TreeHiddenObjs = s.TreeHiddenObjs;
}

void TManagerDatabase::Assign(const TMetaNamedItem& source) {
    TMetaDatabase::Assign(source);
    if (auto* s = dynamic_cast<const TManagerDatabase*>(&source)) {
        CopyManagerSettings(*s);
        // The to-do items belong to a full copy; AssignSettings leaves the target's own list in
        // place.
        ToDoItems = s->ToDoItems;
    }
}

void TManagerDatabase::AssignSettings(const TMetaDatabase& source) {
    if (auto* s = dynamic_cast<const TManagerDatabase*>(&source))
        CopyManagerSettings(*s);
    TMetaDatabase::AssignSettings(source);
}

// ---- TSingletonRegister ----

namespace {
// Function-level statics are built on first use, so the register can be asked for during the
// start-up of other static objects.
std::mutex& RegisterGuard() {
    static std::mutex guard;
    return guard;
}
std::unique_ptr<TSingletonRegister>& RegisterInstance() {
    static std::unique_ptr<TSingletonRegister> instance;
    return instance;
}
}  // namespace

// Creates the register on the first call and counts each one. Every call needs its own
// FreeInstance, and the reference must not be used after the last of these, which destroys the
// object.
TSingletonRegister& TSingletonRegister::NewInstance() {
    std::lock_guard<std::mutex> lock(RegisterGuard());
    std::unique_ptr<TSingletonRegister>& instance = RegisterInstance();
    if (!instance)
        instance.reset(new TSingletonRegister());
    ++instance->refCount_;
    return *instance;
}

void TSingletonRegister::FreeInstance() {
    std::lock_guard<std::mutex> lock(RegisterGuard());
    std::unique_ptr<TSingletonRegister>& instance = RegisterInstance();
    if (instance && --instance->refCount_ <= 0)
        instance.reset();
}

int TSingletonRegister::RefCount() {
    std::lock_guard<std::mutex> lock(RegisterGuard());
    return RegisterInstance() ? RegisterInstance()->refCount_ : 0;
}

// ---- Text helpers ----

int FindIndexNear(const TMetaNamedItemCollection& collection, const std::string& name, const std::string& owner,
                  int hint) {
    // Meant for callers who roughly know the position. With a hint of 100 in 1000 items it tries
    // 100, then 101 to 150, then 99 down to 95, and then searches the whole collection. The near
    // tries compare spelling exactly, while the full search follows the collection's own rules. -1
    // means not found.
    int n = collection.Count();
    auto full = [&] { return collection.IndexOf(collection.FindByName(name, owner)); };
    if (hint < 0 || hint >= n)
        return full();
    auto equal = [&](int i) {
        const TMetaNamedItem* item = collection.Items(i);
        return item->GetName() == name && (owner.empty() || item->Owner() == owner);
    };
    if (equal(hint))
        return hint;
    for (int i = hint + 1; i <= std::min(n - 1, hint + 50); ++i)
        if (equal(i))
            return i;
    for (int i = hint - 1; i >= std::max(0, hint - 5); --i)
        if (equal(i))
            return i;
    return full();
}

// Cuts the first part off: "a,b,c" with "," gives head "a" and leaves "b,c". Without a delimiter
// the whole text becomes the head. The text and the head must be two different strings, and an
// empty rest does not tell whether a delimiter ended the text.
void ExtractToken(std::string& text, const std::string& delimiter, std::string& head) {
    size_t p = delimiter.empty() ? std::string::npos : text.find(delimiter);
    if (p == std::string::npos) {
        head = text;
        text.clear();
        return;
    }
    head = text.substr(0, p);
    text = text.substr(p + delimiter.size());
}

std::string PadNumber(int64_t value, int width, char padChar) {
    std::string s = std::to_string(value);
    // Numbers that are already wide enough are not cut: 7 at width 3 with "0" gives "007", and
    // 1234 stays as it is.
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<size_t>(width) - s.size(), padChar);
    return s;
}

std::string TrimBlankLines(std::string_view text) {
    // Takes the first line's indentation away as well; TrimScriptText is the one that keeps it.
    std::string t = TrimBlanks(text);
    while (StartsWithCRLF(t))
        t = TrimBlanks(std::string_view(t).substr(2));
    while (EndsWithCRLF(t))
        t = TrimBlanks(std::string_view(t).substr(0, t.size() - 2));
    return t;
}

std::string TrimTrailingCRLFs(std::string_view text) {
    // Removes whole CR LF pairs, so a lone line feed or a blank at the end stops it.
    while (EndsWithCRLF(text))
        text.remove_suffix(2);
    return std::string(text);
}

std::string TrimLeadingCRLFs(std::string_view text) {
    while (StartsWithCRLF(text))
        text.remove_prefix(2);
    return std::string(text);
}

std::string TrimCRLFs(std::string_view text) { return TrimLeadingCRLFs(TrimTrailingCRLFs(text)); }

// Removes whole lines, so "  \r\n\r\n  SELECT" becomes "  SELECT" with its indentation kept. A CR
// ends a line with or without an LF after it; text without any CR is returned as it is.
std::string DeleteLeadingBlankLines(std::string_view text) {
    std::string t(text);
    size_t cr;
    while ((cr = t.find('\r')) != std::string::npos) {
        if (!TrimBlanks(std::string_view(t).substr(0, cr)).empty())
            break;
        size_t end = cr + 1;
        if (end < t.size() && t[end] == '\n')
            ++end;
        t.erase(0, end);
    }
    return t;
}

std::string TrimTrailingWhitespace(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string TrimScriptText(std::string_view text) { return DeleteLeadingBlankLines(TrimTrailingWhitespace(text)); }

int LastPos(std::string_view subText, std::string_view text) {
    if (subText.empty())
        return 0;
    size_t p = text.rfind(subText);
    // Positions count from 1 so that 0 can mean not found: the last "ab" in "abab" is at 3.
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

namespace {
// Position of the first separator when it stands before the first "(" and
// something follows it; npos otherwise.
size_t QualifierSplit(const std::string& text, const std::string& separator) {
    if (separator.empty())
        return std::string::npos;
    size_t s = text.find(separator);
    if (s == std::string::npos)
        return s;
    // A separator inside an argument list does not split: "dbo.f(a.b)" splits after "dbo", while
    // "f(a.b)" stays whole. In "dbo." nothing follows the separator, so NamePart gives back the
    // full text and QualifierPart an empty one.
    size_t paren = text.find('(');
    if (paren != std::string::npos && paren < s)
        return std::string::npos;
    if (s + separator.size() >= text.size())
        return std::string::npos;
    return s;
}
}  // namespace

std::string NamePart(const std::string& text, const std::string& separator) {
    size_t s = QualifierSplit(text, separator);
    return s == std::string::npos ? text : text.substr(s + separator.size());
}

std::string QualifierPart(const std::string& text, const std::string& separator) {
    size_t s = QualifierSplit(text, separator);
    return s == std::string::npos ? std::string() : text.substr(0, s);
}

std::string JoinQualified(const std::string& name, const std::string& prefix, const std::string& separator) {
    // Without a name there is nothing to qualify, so a prefix alone gives an empty text instead of
    // "dbo.".
    if (name.empty())
        return {};
    return prefix.empty() ? name : prefix + separator + name;
}
