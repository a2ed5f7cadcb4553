/*
 * Holds the settings in memory as a list of keys with their values, read from a text file once by
 * the constructor and written back whole after a change. The public lookups and changes take the
 * mutex, bring the key path into one form with Normalize and search the list linearly without
 * regard to case. FindKey, FindValue, EnsureKey and Save take no lock themselves: the mutex is not
 * recursive, and their callers already hold it or, during Load, are still inside the constructor.
 */
#include "platform/sys/SettingsStore.h"

#include "platform/sys/Files.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <charconv>

namespace {

// Far beyond any settings file: a larger one is none.
constexpr uint64_t kMaxFileBytes = uint64_t(16) << 20;

// Line breaks must be escaped because Load cuts the text at each LF before it looks at quotes. The
// quote and the backslash are escaped so that ReadQuoted finds the true end of the text.
void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    out += '"';
}

// Reads a quoted text at `i`; false when it is not one.
bool ReadQuoted(std::string_view line, size_t& i, std::string& out) {
    if (i >= line.size() || line[i] != '"') return false;
    ++i;
    out.clear();
    while (i < line.size()) {
        char c = line[i++];
        if (c == '"') return true;
        // Undoes AppendQuoted: r and n become line breaks, and any other escaped character stands
        // for itself, which covers the quote and the backslash.
        if (c == '\\' && i < line.size()) {
            char e = line[i++];
            out += e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        } else {
            out += c;
        }
    }
    // The line ended before a closing quote; Load skips such a line.
    return false;
}

}  // namespace

TSettingsStore::TSettingsStore(std::string fileName) : fileName_(std::move(fileName)) { Load(); }

std::string TSettingsStore::DefaultFileName(std::string_view maker, std::string_view shortTitle) {
    return GetConfigFolder() + std::string(maker) + "/" + std::string(shortTitle) + "/registry.ini";
}

// Drops leading, trailing and doubled backslashes, so "\Software\\Maker\" gives "Software\Maker".
// An empty result means the root above all keys.
std::string TSettingsStore::Normalize(std::string_view key) {
    std::string path;
    for (char c : key) {
        if (c == '\\' && (path.empty() || path.back() == '\\')) continue;
        path += c;
    }
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

TSettingsStore::Key* TSettingsStore::FindKey(const std::string& path) {
    for (auto& k : keys_)
        if (Utf8SameText(k.Path, path)) return &k;
    return nullptr;
}

const TSettingsStore::Key* TSettingsStore::FindKey(const std::string& path) const {
    for (const auto& k : keys_)
        if (Utf8SameText(k.Path, path)) return &k;
    return nullptr;
}

// The reference points into keys_ and holds only until the vector next grows or loses a key.
// Nothing is saved here; that is left to the caller.
TSettingsStore::Key& TSettingsStore::EnsureKey(const std::string& path) {
    if (Key* k = FindKey(path)) return *k;
    keys_.push_back(Key{path, {}});
    return keys_.back();
}

bool TSettingsStore::KeyExists(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string path = Normalize(key);
    if (path.empty()) return true;
    // A longer path counts only when a backslash follows the matched part: "Software\Maker\Title"
    // makes "Software\Maker" exist, but "Software\MakerTwo" does not.
    for (const auto& k : keys_)
        if (Utf8SameText(k.Path, path) ||
            (k.Path.size() > path.size() && k.Path[path.size()] == '\\' &&
             Utf8SameText(std::string_view(k.Path).substr(0, path.size()), path)))
            return true;
    return false;
}

void TSettingsStore::CreateKey(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string path = Normalize(key);
    if (path.empty() || FindKey(path)) return;
    keys_.push_back(Key{path, {}});
    Save();
}

void TSettingsStore::DeleteKey(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string path = Normalize(key);
    // The root cannot be deleted, so an empty path does not wipe the whole store.
    if (path.empty()) return;
    size_t before = keys_.size();
    std::erase_if(keys_, [&](const Key& k) {
        return Utf8SameText(k.Path, path) ||
               (k.Path.size() > path.size() && k.Path[path.size()] == '\\' &&
                Utf8SameText(std::string_view(k.Path).substr(0, path.size()), path));
    });
    // The file is rewritten only when something was removed.
    if (keys_.size() != before) Save();
}

// Keys are stored as full paths, so a level between may have no entry of its own. For "Software",
// the entries "Software\A\B" and "Software\A\C" both give "A", which is listed once, in its first
// spelling.
std::vector<std::string> TSettingsStore::GetKeyNames(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string path = Normalize(key);
    std::vector<std::string> names;
    for (const auto& k : keys_) {
        std::string_view rest;
        if (path.empty()) {
            rest = k.Path;
        } else if (k.Path.size() > path.size() && k.Path[path.size()] == '\\' &&
                   Utf8SameText(std::string_view(k.Path).substr(0, path.size()), path)) {
            rest = std::string_view(k.Path).substr(path.size() + 1);
        } else {
            continue;
        }
        std::string name(rest.substr(0, rest.find('\\')));
        bool seen = false;
        for (const auto& n : names) seen = seen || Utf8SameText(n, name);
        if (!seen) names.push_back(name);
    }
    return names;
}

std::vector<std::string> TSettingsStore::GetValueNames(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    if (const Key* k = FindKey(Normalize(key)))
        for (const auto& v : k->Values) names.push_back(v.Name);
    return names;
}

// The result points into keys_, so callers use it, or copy from it, before they release the lock.
const TSettingsStore::Value* TSettingsStore::FindValue(std::string_view key, std::string_view name) const {
    const Key* k = FindKey(Normalize(key));
    if (!k) return nullptr;
    for (const auto& v : k->Values)
        if (Utf8SameText(v.Name, name)) return &v;
    return nullptr;
}

bool TSettingsStore::ValueExists(std::string_view key, std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return FindValue(key, name) != nullptr;
}

void TSettingsStore::DeleteValue(std::string_view key, std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    Key* k = FindKey(Normalize(key));
    if (!k) return;
    size_t before = k->Values.size();
    std::erase_if(k->Values, [&](const Value& v) { return Utf8SameText(v.Name, name); });
    if (k->Values.size() != before) Save();
}

std::optional<std::string> TSettingsStore::ReadString(std::string_view key, std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Value* v = FindValue(key, name);
    // A value of the other type counts as absent; nothing is converted between text and number.
    if (!v || v->IsInteger) return std::nullopt;
    return v->Text;
}

std::optional<int64_t> TSettingsStore::ReadInteger(std::string_view key, std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Value* v = FindValue(key, name);
    if (!v || !v->IsInteger) return std::nullopt;
    return v->Integer;
}

// Takes no lock of its own: ReadInteger locks the mutex, and locking it twice in one thread is not
// allowed.
std::optional<bool> TSettingsStore::ReadBool(std::string_view key, std::string_view name) const {
    auto i = ReadInteger(key, name);
    if (!i) return std::nullopt;
    return *i != 0;
}

std::string TSettingsStore::ReadString(std::string_view key, std::string_view name,
                                       std::string_view defaultValue) const {
    auto v = ReadString(key, name);
    return v ? *v : std::string(defaultValue);
}

int64_t TSettingsStore::ReadInteger(std::string_view key, std::string_view name, int64_t defaultValue) const {
    return ReadInteger(key, name).value_or(defaultValue);
}

bool TSettingsStore::ReadBool(std::string_view key, std::string_view name, bool defaultValue) const {
    return ReadBool(key, name).value_or(defaultValue);
}

// Replaces the whole record, so writing text over an integer also changes the type. The file is
// saved even when the new value equals the old one.
void TSettingsStore::SetValue(std::string_view key, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Key& k = EnsureKey(Normalize(key));
    bool replaced = false;
    for (auto& v : k.Values)
        if (Utf8SameText(v.Name, value.Name)) {
            value.Name = v.Name;  // the name keeps the spelling it was made with
            v = value;
            replaced = true;
        }
    if (!replaced) k.Values.push_back(std::move(value));
    Save();
}

void TSettingsStore::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    SetValue(key, Value{std::string(name), false, std::string(value), 0});
}

void TSettingsStore::WriteInteger(std::string_view key, std::string_view name, int64_t value) {
    SetValue(key, Value{std::string(name), true, {}, value});
}

void TSettingsStore::WriteBool(std::string_view key, std::string_view name, bool value) {
    WriteInteger(key, name, value ? 1 : 0);
}

void TSettingsStore::Load() {
    // A missing file means an empty store; the first change creates it.
    if (!FileExists(fileName_)) return;
    // What is no file (a FIFO, a link to a device) is refused, not waited on
    // or read without end.
    std::string text = ReadRegularFile(fileName_, kMaxFileBytes);
    Key* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[' && line.back() == ']') {
            std::string path = Normalize(std::string_view(line).substr(1, line.size() - 2));
            // The pointer stays valid because keys_ grows only in EnsureKey, and current is set
            // anew at each such call. A repeated header continues the key already made. Under an
            // empty header current is null, and the values that follow are skipped.
            current = path.empty() ? nullptr : &EnsureKey(path);
            continue;
        }
        if (!current) continue;
        Value v;
        size_t i = 0;
        // The @ sign stands for the value without a name, so v.Name stays empty; Save writes it
        // the same way.
        if (line[0] == '@') {
            i = 1;
        } else if (!ReadQuoted(line, i, v.Name)) {
            continue;
        }
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        if (line.compare(i, 6, "dword:") == 0 || line.compare(i, 6, "qword:") == 0) {
            std::string_view hex = std::string_view(line).substr(i + 6);
            uint64_t bits = 0;
            auto res = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
            // The digits must fill the rest of the line: "dword:12zz" is skipped, not read as 12.
            if (res.ec != std::errc() || res.ptr != hex.data() + hex.size()) continue;
            // Eight F digits after "dword:" therefore give -1, while the same digits after
            // "qword:" give 4294967295.
            v.IsInteger = true;
            // A dword is a 32-bit signed value, as TRegistry reads it back.
            v.Integer = line[i] == 'd' ? static_cast<int32_t>(static_cast<uint32_t>(bits)) : static_cast<int64_t>(bits);
        } else if (!ReadQuoted(line, i, v.Text) || i != line.size()) {
            continue;
        }
        // When a name occurs twice under one key, the later line wins but keeps the earlier one's
        // place.
        bool replaced = false;
        for (auto& existing : current->Values)
            if (Utf8SameText(existing.Name, v.Name)) {
                existing = v;
                replaced = true;
            }
        if (!replaced) current->Values.push_back(std::move(v));
    }
}

void TSettingsStore::Save() const {
    std::string out = "; Tarnwick user settings\n";
    for (const auto& k : keys_) {
        out += "\n[";
        out += k.Path;
        out += "]\n";
        for (const auto& v : k.Values) {
            if (v.Name.empty())
                out += '@';
            else
                AppendQuoted(out, v.Name);
            out += '=';
            if (v.IsInteger) {
                // The short form serves numbers that fit 32 signed bits. -1 is cut to 32 bits
                // first, so it takes 8 digits and not 16, and Load extends the sign again;
                // 4294967296 does not fit and becomes "qword:0000000100000000".
                bool fits = v.Integer >= INT32_MIN && v.Integer <= INT32_MAX;
                out += fits ? "dword:" : "qword:";
                out += IntToHex(fits ? static_cast<int64_t>(static_cast<uint32_t>(v.Integer)) : v.Integer, fits ? 8 : 16);
            } else {
                AppendQuoted(out, v.Text);
            }
            out += '\n';
        }
    }
    // The folder must exist before the file can be written, as on the first save of a new user.
    std::string folder = ExtractFileDir(fileName_);
    if (!folder.empty() && !ForceDirectories(folder))
        throw EInOutError("Cannot create folder \"" + folder + "\". " + SysErrorMessage(GetLastError()));
    // Mode 0600 lets only the owner read or write the settings.
    WriteFileAtomic(fileName_, out, 0600);
}
