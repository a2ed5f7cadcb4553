/*
 * Reads and writes single values and recent-item lists in one settings store shared by the
 * process. Each routine fetches the store through CurrentUserRegistry(), apart from
 * ReadRegistryStringAt, which takes any store. Missing data is reported by a false result, data of
 * the wrong type by an exception, and a failed write not at all.
 */
#include "ui/RegistryFunx.h"

#include "platform/sys/AppServices.h"
#include "platform/sys/Format.h"
#include "platform/sys/Utf8.h"

#include <algorithm>
#include <mutex>

namespace {

// Guards the pointer while it is created or replaced, not the use of the store afterwards.
std::mutex gLock;
std::unique_ptr<TSettingsStore> gStore;

std::string DefaultRegistryFile() {
    if (const TBaseAppConsts* consts = GetAppConsts())
        return consts->GetRegistryFileName();
    return TSettingsStore::DefaultFileName("Velmora", "Tarnwick");
}

// Does not return, so the callers may use the optional's value right after the check that leads
// here.
void TypeMismatch(const std::string& key, const std::string& name) {
    throw ERegistryException(FormatLocalizedString("SInvalidRegType", "Invalid data type for '%s'", {name}) +
                             " (" + key + ")");
}

// Writes that the store cannot save are not reported.
template <class F>
void QuietWrite(F&& write) {
    // Swallows EInOutError alone; other exceptions still reach the caller.
    try {
        write();
    } catch (const EInOutError&) {
    }
}

}  // namespace

TSettingsStore& CurrentUserRegistry() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gStore)
        gStore = std::make_unique<TSettingsStore>(DefaultRegistryFile());
    return *gStore;
}

// Destroys the store installed before, so references that CurrentUserRegistry() returned earlier
// must not be used after this.
void SetCurrentUserRegistry(std::unique_ptr<TSettingsStore> store) {
    std::lock_guard<std::mutex> lock(gLock);
    gStore = std::move(store);
}

bool ReadRegistryStringAt(TSettingsStore& root, const std::string& key, const std::string& name, std::string& value) {
    // Existence is checked first, so that an empty result below can mean just one thing: the value
    // has another type.
    if (key.empty() || !root.KeyExists(key) || !root.ValueExists(key, name))
        return false;
    std::optional<std::string> v = root.ReadString(key, name);
    if (!v)
        TypeMismatch(key, name);
    value = *v;
    return true;
}

bool ReadRegistryString(const std::string& key, const std::string& name, std::string& value) {
    return ReadRegistryStringAt(CurrentUserRegistry(), key, name, value);
}

bool ReadRegistryInteger(const std::string& key, const std::string& name, int& value) {
    TSettingsStore& store = CurrentUserRegistry();
    if (key.empty() || name.empty() || !store.ValueExists(key, name))
        return false;
    std::optional<int64_t> v = store.ReadInteger(key, name);
    if (!v)
        TypeMismatch(key, name);
    value = static_cast<int>(*v);
    return true;
}

bool ReadRegistryBool(const std::string& key, const std::string& name, bool& value) {
    int v = 0;
    if (!ReadRegistryInteger(key, name, v))
        return false;
    // A nonzero number is true, so 2 reads as true.
    value = v != 0;
    return true;
}

void WriteRegistryString(const std::string& key, const std::string& name, const std::string& value) {
    if (key.empty() || name.empty())
        return;
    QuietWrite([&] { CurrentUserRegistry().WriteString(key, name, value); });
}

void WriteRegistryInteger(const std::string& key, const std::string& name, int value) {
    if (key.empty() || name.empty())
        return;
    QuietWrite([&] { CurrentUserRegistry().WriteInteger(key, name, value); });
}

void WriteRegistryBool(const std::string& key, const std::string& name, bool value) {
    if (key.empty() || name.empty())
        return;
    QuietWrite([&] { CurrentUserRegistry().WriteBool(key, name, value); });
}

void ReadRegistryStrings(TStringList* list, const std::string& key) {
    if (!list || key.empty())
        return;
    // The list is emptied even when the key turns out to be missing; with an empty key it is left
    // as it was.
    list->Clear();
    TSettingsStore& store = CurrentUserRegistry();
    if (!store.KeyExists(key))
        return;
    std::vector<std::string> names = store.GetValueNames(key);
    // Names that compare equal keep the order in which the store gave them.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return Utf8CompareText(a, b) < 0; });
    // Values that are not strings are skipped here, where the single-value readers throw.
    for (const std::string& name : names)
        if (std::optional<std::string> v = store.ReadString(key, name))
            list->Add(*v);
}

void WriteRegistryStrings(TStringList* list, const std::string& newItem, const std::string& key, int maxCount,
                          const std::string& nameFormat) {
    if (!list || key.empty())
        return;
    if (!newItem.empty()) {
        // An item already in the list moves to the top instead of appearing twice; at index 0 it
        // is in place and nothing happens.
        int at = list->IndexOf(newItem);
        if (at > 0)
            list->Move(at, 0);
        else if (at < 0)
            list->Insert(0, newItem);
    }
    if (maxCount > 0)
        while (list->Count() > maxCount)
            list->Delete(list->Count() - 1);
    QuietWrite([&] {
        TSettingsStore& store = CurrentUserRegistry();
        // Deleting the key removes values beyond the new count. Writing three items over five
        // would otherwise leave "D" and "E" to be read back.
        if (store.KeyExists(key))
            store.DeleteKey(key);
        store.CreateKey(key);
        for (int i = 0; i < list->Count(); ++i) {
            // Index 0 gives "A", index 2 gives "C", and reading sorts by these names to restore
            // the order.
            std::string name = nameFormat.empty() ? std::string(1, static_cast<char>('A' + i))
                                                  : Format(nameFormat, {i});
            store.WriteString(key, name, (*list)[i]);
        }
    });
}
