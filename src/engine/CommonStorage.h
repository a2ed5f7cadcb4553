#pragma once
// Published properties and the storage that walks them.
//
// Objects whose data is saved (projects, options, writer settings) derive
// from TPersistent and list their stored properties in PublishProperties:
// the base class's properties first, then their own in declaration order.
// That list is the only thing that decides what is stored and in which order.
//
//   void TPerformanceOptions::PublishProperties(TPublishedProperties& p)
//   {
//       TPersistent::PublishProperties(p);            // base class first
//       p.Boolean("UseTransaction", UseTransaction);  // bound to a field
//       p.String("IsolationLevel", IsolationLevel);
//       p.Integer("ThreadCount", ThreadCount);
//       p.Enumeration("ObjType", ObjType, ExportObjectTypeNames);
//       p.Set("Style", Style, FontStyleNames);        // TSet<TFontStyle>
//       p.Char("QuoteChar", QuoteChar);               // stored as its code
//       p.Object("Font", Font.get());                 // nested object or collection
//       p.Strings("QuerySQL", QuerySQL);              // string list
//       p.Integer("Size", [this] { return Font->Size(); },
//                 [this](int32_t v) { Font->SetSize(v); });  // setter with side effects
//   }
//
// Publishing a name again (a derived class re-publishing a base property)
// replaces the accessors but keeps the place the base gave it.
//
// TBaseStorage walks those lists and hands each value to its primitives
// (TXMLStorage implements them for XML); collections store their items as
// "item0", "item1", ... after the owner's properties, string lists their
// lines the same way.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/sys/Exception.h"
#include "platform/sys/StringList.h"

class TPersistent;

// Kinds of published properties. A string list is a class property whose
// value is a list of lines; collections are class properties whose object is
// a TCollection.
enum TTypeKind {
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkInt64,
};

class TTypeKinds {
public:
    constexpr TTypeKinds() = default;
    constexpr TTypeKinds(std::initializer_list<TTypeKind> kinds)
    {
        for (TTypeKind k : kinds) Include(k);
    }
    constexpr bool Contains(TTypeKind k) const { return (bits_ >> k) & 1u; }
    constexpr void Include(TTypeKind k) { bits_ |= 1u << k; }
    constexpr void Exclude(TTypeKind k) { bits_ &= ~(1u << k); }

private:
    uint32_t bits_ = 0;
};

// Every stored kind; 64-bit integers are in the set but never stored.
inline constexpr TTypeKinds DefaultTypeKinds{tkInteger, tkChar, tkEnumeration, tkFloat,
                                             tkString,  tkSet,  tkClass,       tkInt64};

// Identifiers of an enumeration's members, lowest member first. Properties
// keep a pointer to the list: declare it once, as a constant of the unit.
using TEnumNames = std::vector<std::string_view>;

extern const TEnumNames BooleanNames;  // "False", "True"

// The member of `names` equal to `text` without regard to case; -1 when none.
int EnumValueByName(const TEnumNames& names, std::string_view text);

// A set over an enumeration E whose members are 0..31 (Delphi's "set of E").
template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members)
    {
        for (E m : members) Include(m);
    }
    static constexpr TSet FromMask(uint32_t mask)
    {
        TSet s;
        s.mask_ = mask;
        return s;
    }
    constexpr bool Contains(E m) const { return (mask_ >> static_cast<int>(m)) & 1u; }
    constexpr void Include(E m) { mask_ |= 1u << static_cast<int>(m); }
    constexpr void Exclude(E m) { mask_ &= ~(1u << static_cast<int>(m)); }
    constexpr bool Empty() const { return mask_ == 0; }
    constexpr uint32_t Mask() const { return mask_; }
    constexpr bool operator==(const TSet&) const = default;

private:
    uint32_t mask_ = 0;
};

// The list of lines of a string-list property, read and replaced as a whole.
struct TStringsAccess {
    std::function<std::vector<std::string>()> Get;
    std::function<void(std::vector<std::string>)> Set;
};

// One published property: its name, kind and accessors. Ordinal kinds
// (integer, character, enumeration, set, Boolean) go through GetOrd/SetOrd.
struct TPropInfo {
    std::string Name;
    TTypeKind Kind = tkInteger;
    bool IsStringList = false;              // tkClass holding lines, not an object
    const TEnumNames* EnumNames = nullptr;  // enumeration members, or a set's element type
    std::function<int64_t()> GetOrd;
    std::function<void(int64_t)> SetOrd;
    std::function<double()> GetFloat;
    std::function<void(double)> SetFloat;
    std::function<std::string()> GetString;
    std::function<void(const std::string&)> SetString;
    TPersistent* Object = nullptr;
    TStringsAccess Lines;
};

// The properties of one object in walk order; built by PublishProperties.
class TPublishedProperties {
public:
    void Integer(const std::string& name, int32_t& field);
    void Integer(const std::string& name, std::function<int32_t()> get,
                 std::function<void(int32_t)> set);
    void Char(const std::string& name, char& field);
    void Char(const std::string& name, char32_t& field);
    // One character held as UTF-8 text; stored as its code, 0 for none.
    void Char(const std::string& name, std::string& oneCharacter);
    void Boolean(const std::string& name, bool& field);
    void Boolean(const std::string& name, std::function<bool()> get, std::function<void(bool)> set);
    void Float(const std::string& name, double& field);
    void Float(const std::string& name, std::function<double()> get, std::function<void(double)> set);
    void String(const std::string& name, std::string& field);
    void String(const std::string& name, std::function<std::string()> get,
                std::function<void(const std::string&)> set);
    void Object(const std::string& name, TPersistent* object);
    void Strings(const std::string& name, std::vector<std::string>& lines);
    void Strings(const std::string& name, TStringList& lines);
    void Strings(const std::string& name, TStringsAccess access);
    // Never stored (the kind is skipped), listed for completeness of the walk.
    void Int64(const std::string& name, int64_t& field);

    template <class E>
    void Enumeration(const std::string& name, E& field, const TEnumNames& names)
    {
        static_assert(std::is_enum_v<E>);
        Ordinal(name, tkEnumeration, &names, [&field] { return static_cast<int64_t>(field); },
                [&field, count = names.size()](int64_t v) {
                    if (v >= 0 && static_cast<size_t>(v) < count) field = static_cast<E>(v);
                });
    }

    template <class E>
    void Set(const std::string& name, TSet<E>& field, const TEnumNames& elementNames)
    {
        const uint32_t valid = elementNames.size() >= 32
                                   ? 0xFFFFFFFFu
                                   : (1u << elementNames.size()) - 1u;
        Ordinal(name, tkSet, &elementNames, [&field] { return static_cast<int64_t>(field.Mask()); },
                [&field, valid](int64_t v) {
                    field = TSet<E>::FromMask(static_cast<uint32_t>(v) & valid);
                });
    }

    void Ordinal(const std::string& name, TTypeKind kind, const TEnumNames* names,
                 std::function<int64_t()> get, std::function<void(int64_t)> set);

    const std::vector<TPropInfo>& Items() const { return items_; }
    const TPropInfo* Find(std::string_view name) const;

private:
    TPropInfo& Add(const std::string& name, TTypeKind kind);

    std::vector<TPropInfo> items_;
};

// Base of every object whose published properties are its data.
class TPersistent {
public:
    TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;
    virtual ~TPersistent() = default;

    // Lists the published properties; overrides call their base class first.
    virtual void PublishProperties(TPublishedProperties& props) {}

    // Copies the values of another object. The general copy fails with
    // EConvertError "Cannot assign a <source class> to a <class>".
    virtual void Assign(const TPersistent& source);

    // The class name, as in error texts ("TExcelFont").
    std::string ClassName() const;

    TPublishedProperties Properties();
};

// A copy of every published property of `source` into `dest`, by name;
// nested objects are assigned with their Assign.
void CopyPublishedProperties(TPersistent& source, TPersistent& dest);

class TCollection;

class TCollectionItem : public TPersistent {
public:
    TCollection* Collection() const { return collection_; }
    int Index() const;

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
};

// An owning list of items of one class. Loading clears it and appends items
// while "item" + index elements follow each other without a gap.
class TCollection : public TPersistent {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // The item at a 0-based index; EListError when out of range.
    TCollectionItem* Items(int index) const;
    TCollectionItem* AddItem();
    void Delete(int index);
    // Moves the item at `from` to `to` (both 0-based), the others closing
    // up; EListError when either is out of range.
    void Move(int from, int to);
    void Clear();
    // Change notifications are held back between these two (nested).
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // From another collection: clears this one and copies each item.
    void Assign(const TPersistent& source) override;

protected:
    virtual std::unique_ptr<TCollectionItem> CreateItem() const = 0;
    // Called after each change while no update is pending.
    virtual void Changed() {}

private:
    friend class TCollectionItem;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
    int updateCount_ = 0;
};

template <class T>
class TTypedCollection : public TCollection {
public:
    T* Add() { return static_cast<T*>(AddItem()); }
    T* GetItem(int index) const { return static_cast<T*>(Items(index)); }

protected:
    std::unique_ptr<TCollectionItem> CreateItem() const override { return std::make_unique<T>(); }
};

class EListError : public Exception {
public:
    using Exception::Exception;
};

// Saves and loads published properties through a small set of primitives.
class TBaseStorage : public TPersistent {
public:
    using TFilterEvent = std::function<void(TPersistent& object, const std::string& name, bool& accept)>;
    using TStringEvent =
        std::function<void(TPersistent& object, const std::string& name, std::string& value)>;

    TPersistent* StoredObject = nullptr;  // not owned; stored when StoreSelf is off
    bool StoreSelf = true;
    bool StoreEmptyValues = true;
    TTypeKinds TypeKinds = DefaultTypeKinds;
    TFilterEvent OnFilterWrite;
    TFilterEvent OnFilterRead;
    TStringEvent OnWriteString;
    TStringEvent OnReadString;

    virtual void BeginWriteElement(const std::string& name) {}
    virtual void EndWriteElement(const std::string& name) {}
    virtual bool BeginReadElement(const std::string& name) { return true; }
    virtual void EndReadElement(const std::string& name) {}
    virtual void WriteInteger(const std::string& name, int32_t value) = 0;
    virtual void WriteFloat(const std::string& name, double value) = 0;
    virtual void WriteString(const std::string& name, const std::string& value) = 0;
    // Each returns false when the named element is absent or its value does
    // not convert; the property then keeps its value.
    virtual bool ReadInteger(const std::string& name, int32_t& value) = 0;
    virtual bool ReadFloat(const std::string& name, double& value) = 0;
    virtual bool ReadString(const std::string& name, std::string& value) = 0;
    virtual void BeforeLoad() {}
    virtual void BeforeSave() {}

    void SaveProperties();
    void LoadProperties();

protected:
    void SaveObject(TPersistent* object);
    void LoadObject(TPersistent* object);

private:
    void SaveProperty(TPersistent& object, const TPropInfo& prop);
    void LoadProperty(TPersistent& object, const TPropInfo& prop);
    void SaveLines(const TPropInfo& prop);
    void LoadLines(const TPropInfo& prop);
};

// "item" followed by the 0-based index: the element of a collection item or
// of a string-list line.
std::string ItemElementName(int index);
