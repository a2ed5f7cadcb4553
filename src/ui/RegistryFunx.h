#pragma once
// Single values and most-recently-used lists under the per-user settings
// keys (the registry of a Windows program). Keys are paths such as
// "\Software\Velmora\Tarnwick\SQLServerConnection"; a list is a key whose
// values "A", "B", ... hold the items in order. Plain C++ over
// TSettingsStore; the store is one per process, opened on first use at the
// application constants' settings file, and replaceable for tests.

#include "platform/sys/Exception.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/StringList.h"

#include <memory>
#include <string>

// A value exists but has another type than the one asked for.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// The per-user store: the one installed, else the application constants'
// registry.ini (opened on first use).
TSettingsStore& CurrentUserRegistry();
// Installs a store (nullptr: reopen the default on next use).
void SetCurrentUserRegistry(std::unique_ptr<TSettingsStore> store);

// False when Key is empty or missing or the value is missing; Value is then
// unchanged. An empty Name reads the key's default value.
bool ReadRegistryStringAt(TSettingsStore& root, const std::string& key, const std::string& name, std::string& value);
bool ReadRegistryString(const std::string& key, const std::string& name, std::string& value);
bool ReadRegistryInteger(const std::string& key, const std::string& name, int& value);
bool ReadRegistryBool(const std::string& key, const std::string& name, bool& value);
// Nothing when Key or Name is empty; creates the key when missing. A write
// the store cannot save is not reported.
void WriteRegistryString(const std::string& key, const std::string& name, const std::string& value);
void WriteRegistryInteger(const std::string& key, const std::string& name, int value);
void WriteRegistryBool(const std::string& key, const std::string& name, bool value);

// Clears List, then adds the strings of the key's values in the order of
// their names compared as text without case.
void ReadRegistryStrings(TStringList* list, const std::string& key);
// Puts NewItem (when not empty) at the top of List, cuts List to MaxCount
// (when above 0), deletes the key and writes List again under the names
// "A", "B", ... (or NameFormat applied to the index).
void WriteRegistryStrings(TStringList* list, const std::string& newItem, const std::string& key, int maxCount,
                          const std::string& nameFormat = {});
