#pragma once
// The per-user settings that a Windows program keeps in the registry: keys
// with backslash-separated paths ("Software\Maker\Title\Hosts") holding
// named string and integer values. Everything lives in one file in the
// .reg-like form
//     [Software\Maker\Title\SQLServerConnection]
//     "Host"="server"
//     "ConnectionTimeout"=dword:0000000f
// Key paths and value names compare without case, as in the registry. Every
// change is saved at once, to a temporary file renamed over the old one; a
// file name that is a link is written through (the file it leads to is
// replaced, the link stays), and one that is no file (a FIFO, a device) is
// neither read nor replaced.
// All members are thread-safe.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TSettingsStore {
public:
    // Reads the file when it exists; lines that cannot be read are skipped.
    // Throws EInOutError when the file exists but cannot be read or is no
    // file.
    explicit TSettingsStore(std::string fileName);

    // $XDG_CONFIG_HOME/<maker>/<short title>/registry.ini
    static std::string DefaultFileName(std::string_view maker, std::string_view shortTitle);
    const std::string& FileName() const { return fileName_; }

    // A key exists when it or a key below it was created.
    bool KeyExists(std::string_view key) const;
    void CreateKey(std::string_view key);
    // Deletes the key, its values and every key below it.
    void DeleteKey(std::string_view key);
    // Names of the keys directly below `key`, in the order they were made.
    std::vector<std::string> GetKeyNames(std::string_view key) const;
    std::vector<std::string> GetValueNames(std::string_view key) const;
    bool ValueExists(std::string_view key, std::string_view name) const;
    void DeleteValue(std::string_view key, std::string_view name);

    // Absent values give nothing; a value of the other type too.
    std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
    std::optional<int64_t> ReadInteger(std::string_view key, std::string_view name) const;
    // Booleans are integers (0 false, anything else true), as TRegistry keeps them.
    std::optional<bool> ReadBool(std::string_view key, std::string_view name) const;
    std::string ReadString(std::string_view key, std::string_view name, std::string_view defaultValue) const;
    int64_t ReadInteger(std::string_view key, std::string_view name, int64_t defaultValue) const;
    bool ReadBool(std::string_view key, std::string_view name, bool defaultValue) const;

    // Creates the key when needed. Throws EInOutError when the file cannot be
    // written (the change is then kept in memory only).
    void WriteString(std::string_view key, std::string_view name, std::string_view value);
    void WriteInteger(std::string_view key, std::string_view name, int64_t value);
    void WriteBool(std::string_view key, std::string_view name, bool value);

private:
    struct Value {
        std::string Name;
        bool IsInteger = false;
        std::string Text;
        int64_t Integer = 0;
    };
    struct Key {
        std::string Path;
        std::vector<Value> Values;
    };

    static std::string Normalize(std::string_view key);
    Key* FindKey(const std::string& path);
    const Key* FindKey(const std::string& path) const;
    Key& EnsureKey(const std::string& path);
    const Value* FindValue(std::string_view key, std::string_view name) const;
    void SetValue(std::string_view key, Value value);
    void Load();
    void Save() const;

    std::string fileName_;
    mutable std::mutex mutex_;
    std::vector<Key> keys_;
};
