/*
 * Keeps one table for the whole process, from type and name to a view of bytes owned elsewhere,
 * and reads or changes it under one mutex.
 */
#include "platform/sys/Resources.h"

#include "platform/sys/Utf8.h"

#include <map>
#include <mutex>

namespace {

struct TRegistry {
    std::mutex Lock;
    std::map<std::string, std::string_view> Entries;
};

// Built on first use, so a static initializer in another source file can register before this
// file's own statics would exist.
TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

std::string KeyOf(std::string_view type, std::string_view name)
{
    // The line break keeps pairs apart: AB with C and A with BC would otherwise both give ABC.
    return Utf8UpperCase(type) + '\n' + Utf8UpperCase(name);
}

}  // namespace

void RegisterResource(std::string_view type, std::string_view name, std::string_view bytes)
{
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    r.Entries[KeyOf(type, name)] = bytes;
}

void UnregisterResource(std::string_view type, std::string_view name)
{
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    r.Entries.erase(KeyOf(type, name));
}

std::optional<std::string_view> FindResourceData(std::string_view type, std::string_view name)
{
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    const auto it = r.Entries.find(KeyOf(type, name));
    if (it == r.Entries.end()) return std::nullopt;
    return it->second;
}

std::string_view LoadResourceData(std::string_view type, std::string_view name)
{
    if (const auto data = FindResourceData(type, name)) return *data;
    throw EResNotFound("Resource " + std::string(name) + " not found");
}
