#include "platform/sys/SysUtils.h"

#include "platform/sys/Utf8.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

size_t FindIgnoreCase(std::string_view s, std::string_view sub, size_t from) {
    if (sub.size() > s.size()) return std::string_view::npos;
    for (size_t i = from; i + sub.size() <= s.size(); ++i) {
        size_t k = 0;
        while (k < sub.size() && AsciiUpper(s[i + k]) == AsciiUpper(sub[k])) ++k;
        if (k == sub.size()) return i;
    }
    return std::string_view::npos;
}

[[noreturn]] void ThrowNotInteger(std::string_view s) {
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

}  // namespace

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b])) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}

std::string AnsiUpperCase(std::string_view s) { return Utf8UpperCase(s); }
std::string AnsiLowerCase(std::string_view s) { return Utf8LowerCase(s); }

int CompareStr(std::string_view a, std::string_view b) { return Sign(a.compare(b)); }

int CompareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        unsigned char cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int AnsiCompareText(std::string_view a, std::string_view b) { return Sign(Utf8CompareText(a, b)); }
bool AnsiSameText(std::string_view a, std::string_view b) { return Utf8SameText(a, b); }

size_t Pos(std::string_view sub, std::string_view s) {
    if (sub.empty()) return 0;
    size_t p = s.find(sub);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

std::string AnsiQuotedStr(std::string_view s, char quote) {
    std::string r;
    r.reserve(s.size() + 2);
    r += quote;
    for (char c : s) {
        if (c == quote) r += quote;
        r += c;
    }
    r += quote;
    return r;
}

std::string AnsiDequotedStr(std::string_view s, char quote) {
    if (s.empty() || s[0] != quote) return std::string(s);
    std::string r;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                r += quote;
                ++i;
            } else {
                return r;
            }
        } else {
            r += s[i];
        }
    }
    return r;
}

std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          TReplaceFlags flags) {
    if (oldPattern.empty()) return std::string(s);
    const bool all = flags & rfReplaceAll;
    const bool ignoreCase = flags & rfIgnoreCase;
    std::string r;
    r.reserve(s.size());
    size_t from = 0;
    while (from <= s.size()) {
        size_t p = ignoreCase ? FindIgnoreCase(s, oldPattern, from) : s.find(oldPattern, from);
        if (p == std::string_view::npos) break;
        r.append(s.substr(from, p - from));
        r.append(newPattern);
        from = p + oldPattern.size();
        if (!all) break;
    }
    if (from < s.size()) r.append(s.substr(from));
    return r;
}

void AppendIntToStr(std::string& out, int64_t value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

std::string IntToStr(int64_t value) {
    std::string r;
    AppendIntToStr(r, value);
    return r;
}

std::string IntToHex(int64_t value, int digits) {
    char buf[20];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(value), 16);
    std::string hex(buf, res.ptr);
    for (char& c : hex) c = AsciiUpper(c);
    if (digits > static_cast<int>(hex.size())) hex.insert(0, static_cast<size_t>(digits) - hex.size(), '0');
    return hex;
}

uint64_t StableHash(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool TryStrToInt64(std::string_view s, int64_t& value) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    std::string_view t = s.substr(b, e - b);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return false;
    uint64_t magnitude = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
    if (base == 16) {
        // Hexadecimal is a bit pattern: $FFFFFFFFFFFFFFFF is -1, as in Delphi.
        value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
        return true;
    }
    constexpr uint64_t kMaxPos = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        if (magnitude > kMaxPos + 1) return false;
        value = magnitude == kMaxPos + 1 ? std::numeric_limits<int64_t>::min()
                                         : -static_cast<int64_t>(magnitude);
    } else {
        if (magnitude > kMaxPos) return false;
        value = static_cast<int64_t>(magnitude);
    }
    return true;
}

bool TryStrToInt(std::string_view s, int& value) {
    int64_t v;
    if (!TryStrToInt64(s, v)) return false;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        // "$FFFFFFFF" is -1 for a 32-bit integer, as Delphi reads it.
        if (v > 0 && v <= 0xFFFFFFFFLL && s.find_first_of("$xX") != std::string_view::npos) {
            value = static_cast<int>(static_cast<uint32_t>(v));
            return true;
        }
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

int StrToInt(std::string_view s) {
    int v;
    if (!TryStrToInt(s, v)) ThrowNotInteger(s);
    return v;
}

int64_t StrToInt64(std::string_view s) {
    int64_t v;
    if (!TryStrToInt64(s, v)) ThrowNotInteger(s);
    return v;
}

int StrToIntDef(std::string_view s, int defaultValue) {
    int v;
    return TryStrToInt(s, v) ? v : defaultValue;
}

int64_t StrToInt64Def(std::string_view s, int64_t defaultValue) {
    int64_t v;
    return TryStrToInt64(s, v) ? v : defaultValue;
}

int GetLastError() { return errno; }

std::string SysErrorMessage(int errorCode) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    const char* text = strerror_r(errorCode, buf, sizeof buf);
    return text ? std::string(text) : std::string("Unknown error ") + std::to_string(errorCode);
}

void RaiseLastOSError(const std::string& context) {
    int code = errno;
    throw EOSError(context + ": " + SysErrorMessage(code), code);
}

std::string ExtractFilePath(std::string_view fileName) {
    size_t p = fileName.rfind('/');
    return p == std::string_view::npos ? std::string() : std::string(fileName.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view fileName) {
    size_t p = fileName.rfind('/');
    if (p == std::string_view::npos) return std::string();
    if (p == 0) return "/";
    return std::string(fileName.substr(0, p));
}

std::string ExtractFileName(std::string_view fileName) {
    size_t p = fileName.rfind('/');
    return std::string(p == std::string_view::npos ? fileName : fileName.substr(p + 1));
}

namespace {
// Position of the extension's dot in the name part, npos when none.
size_t ExtensionDot(std::string_view fileName) {
    size_t slash = fileName.rfind('/');
    size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot < start) return std::string_view::npos;
    return dot;
}
}  // namespace

std::string ExtractFileExt(std::string_view fileName) {
    size_t dot = ExtensionDot(fileName);
    return dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view ext) {
    size_t dot = ExtensionDot(fileName);
    std::string r(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
    r += ext;
    return r;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string r(path);
    if (r.empty() || r.back() != '/') r += '/';
    return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string r(path);
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

std::string GetCurrentDir() {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) RaiseLastOSError("Cannot read the current folder");
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

std::string ExpandFileName(std::string_view fileName) {
    std::string full = (!fileName.empty() && fileName[0] == '/')
                           ? std::string(fileName)
                           : IncludeTrailingPathDelimiter(GetCurrentDir()) + std::string(fileName);
    std::vector<std::string_view> parts;
    std::string_view rest(full);
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t next = rest.find('/', pos);
        if (next == std::string_view::npos) next = rest.size();
        std::string_view part = rest.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string r;
    for (auto p : parts) {
        r += '/';
        r += p;
    }
    if (r.empty() || (full.size() > 1 && full.back() == '/')) r += '/';
    return r;
}

bool FileExists(const std::string& fileName) {
    struct stat st;
    return stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& dirName) {
    struct stat st;
    return stat(dirName.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& dirName) {
    if (dirName.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string dir = ExcludeTrailingPathDelimiter(dirName);
    if (DirectoryExists(dir)) return true;
    std::string parent = ExtractFileDir(dir);
    if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
    if (mkdir(dir.c_str(), 0777) == 0) return true;
    return errno == EEXIST && DirectoryExists(dir);
}

bool DeleteFile(const std::string& fileName) {
    if (DirectoryExists(fileName)) {
        errno = EISDIR;
        return false;
    }
    return unlink(fileName.c_str()) == 0;
}

bool RemoveDir(const std::string& dirName) { return rmdir(dirName.c_str()) == 0; }

bool RenameFile(const std::string& oldName, const std::string& newName) {
    return rename(oldName.c_str(), newName.c_str()) == 0;
}

int64_t FileSize(const std::string& fileName) {
    struct stat st;
    if (stat(fileName.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}
