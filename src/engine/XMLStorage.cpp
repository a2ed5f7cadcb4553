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

namespace {

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

std::string SystemError(int err)
{
    return std::strerror(err);
}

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
    std::ifstream file(fileName, std::ios::binary);
    if (!file) throw EInOutError("Cannot open file \"" + fileName + "\". " + SystemError(errno));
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
    return reader_->ReadValue(name, value, empty);
}
