/*
 * Lets objects describe their settings as a list of named, typed accessors, and copies, saves and
 * loads them through that list. PublishProperties fills the list with getters and setters, many of
 * them bound to the live fields, so a list must not outlive its object. CopyPublishedProperties
 * pairs two such lists by name, while TBaseStorage walks one list and hands the values to its read
 * and write calls, going down into nested objects. The items of a collection follow its published
 * properties as numbered elements, and each opened element is closed even when an exception passes
 * through.
 */
#include "engine/CommonStorage.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/sys/Utf8.h"

// The order matters: the position is the ordinal, and the Boolean accessors give 0 for false and 1
// for true.
const TEnumNames BooleanNames{"False", "True"};

// Answers the position of the name, which is the ordinal value, or -1 when no name matches. If two
// names match, the first wins.
int EnumValueByName(const TEnumNames& names, std::string_view text)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (Utf8SameText(names[i], text)) return static_cast<int>(i);
    }
    return -1;
}

// Saving and loading both build their names here, counting from item0, so a change of the form
// makes collections and string lists stored earlier unreadable.
std::string ItemElementName(int index)
{
    return "item" + std::to_string(index);
}

// --- TPublishedProperties ---------------------------------------------------

TPropInfo& TPublishedProperties::Add(const std::string& name, TTypeKind kind)
{
    // Publishing a name again resets its entry in place, so a class can redefine a property its
    // base has published: the name stays unique and keeps its position, and nothing of the old
    // accessors remains.
    for (TPropInfo& p : items_) {
        if (p.Name == name) {
            p = TPropInfo{};
            p.Name = name;
            p.Kind = kind;
            return p;
        }
    }
    TPropInfo& p = items_.emplace_back();
    p.Name = name;
    p.Kind = kind;
    return p;
}

const TPropInfo* TPublishedProperties::Find(std::string_view name) const
{
    for (const TPropInfo& p : items_) {
        if (p.Name == name) return &p;
    }
    return nullptr;
}

// The name list is kept by pointer, so it must live as long as the entry; BooleanNames, for one,
// is a global.
void TPublishedProperties::Ordinal(const std::string& name, TTypeKind kind, const TEnumNames* names,
                                   std::function<int64_t()> get, std::function<void(int64_t)> set)
{
    TPropInfo& p = Add(name, kind);
    p.EnumNames = names;
    p.GetOrd = std::move(get);
    p.SetOrd = std::move(set);
}

void TPublishedProperties::Integer(const std::string& name, int32_t& field)
{
    Ordinal(name, tkInteger, nullptr, [&field] { return static_cast<int64_t>(field); },
            [&field](int64_t v) { field = static_cast<int32_t>(v); });
}

void TPublishedProperties::Integer(const std::string& name, std::function<int32_t()> get,
                                   std::function<void(int32_t)> set)
{
    Ordinal(name, tkInteger, nullptr, [get = std::move(get)] { return static_cast<int64_t>(get()); },
            [set = std::move(set)](int64_t v) { set(static_cast<int32_t>(v)); });
}

void TPublishedProperties::Char(const std::string& name, char& field)
{
    // Going through unsigned char makes the byte 0xE9 read as 233; as a signed char it could read
    // as -23, which the setter ignores.
    Ordinal(name, tkChar, nullptr,
            [&field] { return static_cast<int64_t>(static_cast<unsigned char>(field)); },
            [&field](int64_t v) {
                if (v >= 0 && v <= 255) field = static_cast<char>(v);
            });
}

void TPublishedProperties::Char(const std::string& name, char32_t& field)
{
    Ordinal(name, tkChar, nullptr, [&field] { return static_cast<int64_t>(field); },
            [&field](int64_t v) {
                if (v >= 0 && v <= 0x10FFFF) field = static_cast<char32_t>(v);
            });
}

// Publishes the first character of a UTF-8 string as its code point. Empty text reads as 0 and
// writing 0 empties the text, so "no character" survives a round trip.
void TPublishedProperties::Char(const std::string& name, std::string& oneCharacter)
{
    Ordinal(name, tkChar, nullptr,
            [&oneCharacter]() -> int64_t {
                size_t pos = 0;
                return oneCharacter.empty() ? 0 : Utf8Next(oneCharacter, pos);
            },
            [&oneCharacter](int64_t v) {
                // Surrogates (0xD800 to 0xDFFF) and numbers beyond Unicode have no valid UTF-8
                // form, so they leave the old character in place.
                if (v < 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return;
                oneCharacter.clear();
                if (v != 0) Utf8Append(oneCharacter, static_cast<char32_t>(v));
            });
}

// Published as an enumeration, so storage holds the word True or False and not a number. Any
// ordinal but 0 sets true.
void TPublishedProperties::Boolean(const std::string& name, bool& field)
{
    Ordinal(name, tkEnumeration, &BooleanNames, [&field] { return field ? 1 : 0; },
            [&field](int64_t v) { field = v != 0; });
}

void TPublishedProperties::Boolean(const std::string& name, std::function<bool()> get,
                                   std::function<void(bool)> set)
{
    Ordinal(name, tkEnumeration, &BooleanNames, [get = std::move(get)] { return get() ? 1 : 0; },
            [set = std::move(set)](int64_t v) { set(v != 0); });
}

void TPublishedProperties::Float(const std::string& name, double& field)
{
    TPropInfo& p = Add(name, tkFloat);
    p.GetFloat = [&field] { return field; };
    p.SetFloat = [&field](double v) { field = v; };
}

void TPublishedProperties::Float(const std::string& name, std::function<double()> get,
                                 std::function<void(double)> set)
{
    TPropInfo& p = Add(name, tkFloat);
    p.GetFloat = std::move(get);
    p.SetFloat = std::move(set);
}

void TPublishedProperties::String(const std::string& name, std::string& field)
{
    TPropInfo& p = Add(name, tkString);
    p.GetString = [&field] { return field; };
    p.SetString = [&field](const std::string& v) { field = v; };
}

void TPublishedProperties::String(const std::string& name, std::function<std::string()> get,
                                  std::function<void(const std::string&)> set)
{
    TPropInfo& p = Add(name, tkString);
    p.GetString = std::move(get);
    p.SetString = std::move(set);
}

// Only the pointer is kept and no ownership is taken. A null object may be published: copying,
// saving and loading pass over it.
void TPublishedProperties::Object(const std::string& name, TPersistent* object)
{
    Add(name, tkClass).Object = object;
}

void TPublishedProperties::Strings(const std::string& name, std::vector<std::string>& lines)
{
    Strings(name, TStringsAccess{[&lines] { return lines; },
                                 [&lines](std::vector<std::string> v) { lines = std::move(v); }});
}

void TPublishedProperties::Strings(const std::string& name, TStringList& lines)
{
    Strings(name, TStringsAccess{[&lines] { return lines.ToVector(); },
                                 [&lines](std::vector<std::string> v) {
                                     // The setter replaces the whole list; without the clearing,
                                     // the new lines would be added to the old ones.
                                     lines.Clear();
                                     for (const auto& line : v) lines.Add(line);
                                 }});
}

void TPublishedProperties::Strings(const std::string& name, TStringsAccess access)
{
    TPropInfo& p = Add(name, tkClass);
    // String lists share the kind tkClass with nested objects; this flag tells users of the entry
    // to go through Lines and not Object.
    p.IsStringList = true;
    p.Lines = std::move(access);
}

// CopyPublishedProperties copies properties of this kind, but TBaseStorage neither saves nor loads
// them, whatever TypeKinds contains.
void TPublishedProperties::Int64(const std::string& name, int64_t& field)
{
    TPropInfo& p = Add(name, tkInt64);
    p.GetOrd = [&field] { return field; };
    p.SetOrd = [&field](int64_t v) { field = v; };
}

// --- TPersistent --------------------------------------------------------------

std::string TPersistent::ClassName() const
{
    // On a polymorphic object typeid gives the class of the actual object, so a derived class gets
    // its own name without overriding anything.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // The demangler allocates its result with malloc, so it is released with free once the name
    // has been copied. After a failure the pointer is null, which free accepts, and the mangled
    // name is answered.
    std::free(demangled);
    return name;
}

// The end of the line for Assign: an override that does not recognise the source can pass it on to
// here, as TCollection does, so that a mismatch raises an error instead of silently copying
// nothing.
void TPersistent::Assign(const TPersistent& source)
{
    throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

TPublishedProperties TPersistent::Properties()
{
    TPublishedProperties props;
    PublishProperties(props);
    return props;
}

// Copies the values that both objects publish under the same name and kind; the other properties
// of dest stay as they are. Enumerations travel as ordinals, not names, so both sides need the
// same order of names.
void CopyPublishedProperties(TPersistent& source, TPersistent& dest)
{
    TPublishedProperties from = source.Properties();
    TPublishedProperties to = dest.Properties();
    for (const TPropInfo& d : to.Items()) {
        const TPropInfo* s = from.Find(d.Name);
        // The kind alone is not enough: a string list and an object are both tkClass, but only one
        // of them has Lines set.
        if (!s || s->Kind != d.Kind || s->IsStringList != d.IsStringList) continue;
        switch (d.Kind) {
        case tkInteger:
        case tkChar:
        case tkEnumeration:
        case tkSet:
        case tkInt64:
            d.SetOrd(s->GetOrd());
            break;
        case tkFloat:
            d.SetFloat(s->GetFloat());
            break;
        case tkString:
            d.SetString(s->GetString());
            break;
        case tkClass:
            // Nested objects are copied by content through Assign, so dest keeps its own object
            // and does not share that of the source.
            if (d.IsStringList)
                d.Lines.Set(s->Lines.Get());
            else if (d.Object && s->Object)
                d.Object->Assign(*s->Object);
            break;
        }
    }
}

// --- Collections ----------------------------------------------------------------

int TCollectionItem::Index() const
{
    // The index is searched for on each call and not stored, so it stays right after Move and
    // Delete, at a cost that grows with the collection. An item outside a collection answers -1.
    if (!collection_) return -1;
    for (int i = 0; i < collection_->Count(); ++i) {
        if (collection_->items_[i].get() == this) return i;
    }
    return -1;
}

TCollectionItem* TCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[index].get();
}

TCollectionItem* TCollection::AddItem()
{
    std::unique_ptr<TCollectionItem> item = CreateItem();
    // The owner is set before the item joins the list, so Changed already sees a complete item.
    // The list holds pointers, so the item answered here keeps its address when the list grows,
    // until it is deleted or cleared.
    item->collection_ = this;
    items_.push_back(std::move(item));
    if (updateCount_ == 0) Changed();
    return items_.back().get();
}

void TCollection::Delete(int index)
{
    // Called only for its range check, which throws before anything is changed.
    Items(index);
    items_.erase(items_.begin() + index);
    if (updateCount_ == 0) Changed();
}

void TCollection::Move(int from, int to)
{
    Items(from);
    Items(to);
    if (from == to) return;
    std::unique_ptr<TCollectionItem> item = std::move(items_[from]);
    // The target counts positions after the removal, so the item ends up exactly at it: moving 0
    // to 2 in A B C D leaves B C D, and the insertion at 2 gives B C A D.
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
    if (updateCount_ == 0) Changed();
}

void TCollection::Clear()
{
    if (items_.empty()) return;
    items_.clear();
    if (updateCount_ == 0) Changed();
}

// Updates nest, and only the outermost end reports the change, once, whether or not anything was
// changed. A call without a matching BeginUpdate is ignored.
void TCollection::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TCollection::Assign(const TPersistent& source)
{
    const auto* other = dynamic_cast<const TCollection*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Assigning a collection to itself must stop here, since Clear would destroy the items about
    // to be copied.
    if (other == this) return;
    BeginUpdate();
    try {
        Clear();
        // Each item is created by this collection and then filled from its counterpart, so the
        // source keeps its items. If one refuses the assignment, the old items are already gone
        // and those added so far remain.
        for (const auto& item : other->items_) AddItem()->Assign(*item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// --- TBaseStorage ---------------------------------------------------------------

void TBaseStorage::SaveProperties()
{
    BeforeSave();
    SaveObject(StoreSelf ? this : StoredObject);
}

void TBaseStorage::LoadProperties()
{
    BeforeLoad();
    LoadObject(StoreSelf ? this : StoredObject);
}

void TBaseStorage::SaveObject(TPersistent* object)
{
    // Also covers a storage with StoreSelf off and no StoredObject: nothing is written, though
    // BeforeSave has run.
    if (!object) return;
    TPublishedProperties props = object->Properties();
    for (const TPropInfo& prop : props.Items()) {
        if (!TypeKinds.Contains(prop.Kind) || prop.Kind == tkInt64) continue;
        bool accept = true;
        if (OnFilterWrite) OnFilterWrite(*object, prop.Name, accept);
        if (accept) SaveProperty(*object, prop);
    }
    if (auto* collection = dynamic_cast<TCollection*>(object)) {
        for (int i = 0; i < collection->Count(); ++i) {
            const std::string name = ItemElementName(i);
            BeginWriteElement(name);
            try {
                SaveObject(collection->Items(i));
            } catch (...) {
                // The element is closed before the exception goes on, so the storage does not stay
                // inside a half-written item.
                EndWriteElement(name);
                throw;
            }
            EndWriteElement(name);
        }
    }
}

void TBaseStorage::SaveProperty(TPersistent& object, const TPropInfo& prop)
{
    switch (prop.Kind) {
    case tkInteger:
    case tkChar:
        WriteInteger(prop.Name, static_cast<int32_t>(prop.GetOrd()));
        break;
    case tkEnumeration: {
        const int64_t v = prop.GetOrd();
        // Enumerations are stored by name, so settings saved earlier still load properly after the
        // members are reordered. An ordinal without a name is not written.
        if (v >= 0 && static_cast<size_t>(v) < prop.EnumNames->size())
            WriteString(prop.Name, std::string((*prop.EnumNames)[v]));
        break;
    }
    case tkSet: {
        const auto mask = static_cast<uint32_t>(prop.GetOrd());
        // An empty set is left out unless StoreEmptyValues is on; on loading, a property without
        // an entry keeps the value it has.
        if (mask != 0 || StoreEmptyValues) WriteInteger(prop.Name, static_cast<int32_t>(mask));
        break;
    }
    case tkFloat:
        WriteFloat(prop.Name, prop.GetFloat());
        break;
    case tkString: {
        std::string value = prop.GetString();
        // The handler gets a local copy, and it runs before the test for empty text, so that test
        // looks at what would really be stored.
        if (OnWriteString) OnWriteString(object, prop.Name, value);
        if (!value.empty() || StoreEmptyValues) WriteString(prop.Name, value);
        break;
    }
    case tkClass:
        if (prop.IsStringList) {
            SaveLines(prop);
        } else if (prop.Object) {
            BeginWriteElement(prop.Name);
            try {
                SaveObject(prop.Object);
            } catch (...) {
                EndWriteElement(prop.Name);
                throw;
            }
            EndWriteElement(prop.Name);
        }
        break;
    case tkInt64:
        break;
    }
}

void TBaseStorage::SaveLines(const TPropInfo& prop)
{
    const std::vector<std::string> lines = prop.Lines.Get();
    BeginWriteElement(prop.Name);
    try {
        // Empty lines are written too, whatever StoreEmptyValues says: LoadLines stops at the
        // first number it cannot read, so a gap would cut off all later lines.
        for (size_t i = 0; i < lines.size(); ++i) WriteString(ItemElementName(static_cast<int>(i)), lines[i]);
    } catch (...) {
        EndWriteElement(prop.Name);
        throw;
    }
    EndWriteElement(prop.Name);
}

void TBaseStorage::LoadObject(TPersistent* object)
{
    if (!object) return;
    TPublishedProperties props = object->Properties();
    for (const TPropInfo& prop : props.Items()) {
        if (!TypeKinds.Contains(prop.Kind) || prop.Kind == tkInt64) continue;
        bool accept = true;
        if (OnFilterRead) OnFilterRead(*object, prop.Name, accept);
        if (accept) LoadProperty(*object, prop);
    }
    if (auto* collection = dynamic_cast<TCollection*>(object)) {
        // Clearing, adding and the final Delete would each report a change; held together they
        // give a single one at the end.
        collection->BeginUpdate();
        try {
            collection->Clear();
            // The number of items is not stored, so reading goes on until an element is not found.
            // An item is added before each try and removed when the try fails: with item0 and
            // item1 stored, a third item is added, item2 is not found and Delete(2) takes it away.
            // A collection with no stored items ends up empty.
            for (int n = 0;; ++n) {
                TCollectionItem* item = collection->AddItem();
                const std::string name = ItemElementName(n);
                if (!BeginReadElement(name)) {
                    collection->Delete(n);
                    break;
                }
                try {
                    LoadObject(item);
                } catch (...) {
                    EndReadElement(name);
                    throw;
                }
                EndReadElement(name);
            }
        } catch (...) {
            collection->EndUpdate();
            throw;
        }
        collection->EndUpdate();
    }
}

void TBaseStorage::LoadProperty(TPersistent& object, const TPropInfo& prop)
{
    switch (prop.Kind) {
    case tkInteger:
    case tkChar:
    case tkSet: {
        int32_t v = 0;
        if (ReadInteger(prop.Name, v)) {
            // A set is a 32-bit mask stored as a signed number. Going through uint32_t keeps bit
            // 31 from spreading into the upper half: -2147483648 comes back as 2147483648.
            prop.SetOrd(prop.Kind == tkSet ? static_cast<int64_t>(static_cast<uint32_t>(v)) : v);
        }
        break;
    }
    case tkEnumeration: {
        std::string text;
        if (ReadString(prop.Name, text)) {
            // An identifier that names no member leaves the value unchanged.
            const int v = EnumValueByName(*prop.EnumNames, text);
            if (v >= 0) prop.SetOrd(v);
        }
        break;
    }
    case tkFloat: {
        double v = 0;
        if (ReadFloat(prop.Name, v)) prop.SetFloat(v);
        break;
    }
    case tkString: {
        std::string text;
        if (ReadString(prop.Name, text)) {
            // The handler runs before the setter, so the object receives the text as the handler
            // leaves it.
            if (OnReadString) OnReadString(object, prop.Name, text);
            prop.SetString(text);
        }
        break;
    }
    case tkClass:
        if (prop.IsStringList) {
            LoadLines(prop);
        } else if (prop.Object) {
            // Without a stored element the nested object keeps its values, and there is nothing to
            // close, since EndReadElement belongs only to a successful begin.
            if (!BeginReadElement(prop.Name)) break;
            try {
                LoadObject(prop.Object);
            } catch (...) {
                EndReadElement(prop.Name);
                throw;
            }
            EndReadElement(prop.Name);
        }
        break;
    case tkInt64:
        break;
    }
}

void TBaseStorage::LoadLines(const TPropInfo& prop)
{
    if (!BeginReadElement(prop.Name)) return;
    std::vector<std::string> lines;
    try {
        std::string line;
        // The number of lines read so far is also the number of the next name, so reading ends at
        // the first one missing.
        while (ReadString(ItemElementName(static_cast<int>(lines.size())), line)) {
            lines.push_back(line);
        }
    } catch (...) {
        EndReadElement(prop.Name);
        throw;
    }
    EndReadElement(prop.Name);
    // The list is replaced only after everything has been read, so an exception on the way leaves
    // the old lines in place.
    prop.Lines.Set(std::move(lines));
}
