#include "engine/XMLStorage.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sys/Files.h"
#include "platform/sys/Utf8.h"

namespace {

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

// Far more than any project or settings file holds (thousands of objects
// with their fields and SQL make a few megabytes); anything larger is not
// one, and is refused before it is read.
constexpr uint64_t kMaxFileBytes = uint64_t(64) << 20;

// The process umask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

// Control characters that XML 1.0 cannot hold (a delimiter such as the
// unit separator) are stored as the private-use characters U+E000 + code,
// so they come back unchanged instead of being lost.
bool IsUnstorableControl(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

std::string EncodeControls(const std::string& value)
{
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (IsUnstorableControl(b))
            Utf8Append(out, 0xE000 + b);
        else
            out += c;
    }
    return out;
}

std::string DecodeControls(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // U+E000..U+E01F is EE 80 80..EE 80 9F in UTF-8.
        if (value.compare(i, 2, "\xEE\x80") == 0 && i + 2 < value.size()) {
            const auto b = static_cast<unsigned char>(value[i + 2]);
            if (b >= 0x80 && b <= 0x9F && IsUnstorableControl(b - 0x80)) {
                out += static_cast<char>(b - 0x80);
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

}  // namespace

std::string StoredFloatToStr(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

bool TryStoredStrToFloat(std::string_view text, double& value)
{
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool TryStoredStrToInt(std::string_view text, int32_t& value)
{
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return false;
    value = v;
    return true;
}

void TXMLStorage::SaveToStream(std::ostream& stream)
{
    TXMLWriter writer(stream);
    writer.Indent = Indent;
    writer_ = &writer;
    try {
        writer.BeginDocument();
        SaveProperties();
    } catch (...) {
        writer_ = nullptr;
        // The elements opened so far are closed, as far as the stream allows.
        try {
            writer.EndAll();
        } catch (const EInOutError&) {
        }
        throw;
    }
    writer.EndAll();
    writer_ = nullptr;
}

void TXMLStorage::LoadFromStream(std::istream& stream)
{
    TXMLReader reader(stream);
    reader_ = &reader;
    try {
        reader.Parse();
        AfterReaderOpened(reader);
        LoadProperties();
    } catch (...) {
        reader_ = nullptr;
        throw;
    }
    reader_ = nullptr;
}

void TXMLStorage::SaveToFile(const std::string& fileName)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(fileName).parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw EInOutError("Cannot create the folder \"" + folder.string() + "\". " + ec.message());
    }
    std::ostringstream text;
    SaveToStream(text);
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat existing {};
    if (::stat(fileName.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
    if (HoldsSecret()) mode = 0600;
    WriteFileAtomic(fileName, text.str(), mode);
}

void TXMLStorage::LoadFromFile(const std::string& fileName)
{
    std::istringstream file(ReadRegularFile(fileName, kMaxFileBytes));
    try {
        LoadFromStream(file);
    } catch (EXMLReaderException& e) {
        e.SetMessage("File \"" + fileName + "\": " + e.Message());
        throw;
    }
}

void TXMLStorage::BeginWriteElement(const std::string& name)
{
    writer_->BeginElement(name);
}

void TXMLStorage::EndWriteElement(const std::string&)
{
    writer_->EndElement();
}

bool TXMLStorage::BeginReadElement(const std::string& name)
{
    return reader_->EnterChild(name);
}

void TXMLStorage::EndReadElement(const std::string&)
{
    reader_->LeaveNode();
}

void TXMLStorage::WriteInteger(const std::string& name, int32_t value)
{
    writer_->WriteValue(name, std::to_string(value));
}

void TXMLStorage::WriteFloat(const std::string& name, double value)
{
    writer_->WriteValue(name, StoredFloatToStr(value));
}

void TXMLStorage::WriteString(const std::string& name, const std::string& value)
{
    for (char c : value) {
        if (IsUnstorableControl(static_cast<unsigned char>(c))) {
            writer_->WriteValue(name, EncodeControls(value));
            return;
        }
    }
    writer_->WriteValue(name, value);
}

bool TXMLStorage::ReadInteger(const std::string& name, int32_t& value)
{
    std::string text;
    bool empty = false;
    if (!reader_->ReadValue(name, text, empty)) return false;
    if (empty) {
        value = 0;
        return true;
    }
    return TryStoredStrToInt(text, value);
}

bool TXMLStorage::ReadFloat(const std::string& name, double& value)
{
    std::string text;
    bool empty = false;
    if (!reader_->ReadValue(name, text, empty)) return false;
    if (empty) {
        value = 0;
        return true;
    }
    return TryStoredStrToFloat(text, value);
}

bool TXMLStorage::ReadString(const std::string& name, std::string& value)
{
    bool empty = false;
    if (!reader_->ReadValue(name, value, empty)) return false;
    if (value.find("\xEE\x80") != std::string::npos) value = DecodeControls(value);
    return true;
}
