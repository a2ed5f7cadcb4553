// libFuzzer entry over language files. The first byte picks the reader and,
// for the forms' language files, the character set: 0-3 a file of the forms
// in the code page of DEFAULT, ANSI, SHIFTJIS or RUSSIAN_CHARSET, read, given
// a value and read again: every key reads as before, the lines holding bytes
// the code page does not allow are as many as before, and a second rewrite
// changes no byte; 4 the query builder's language source, each key of the
// file read as UTF-8 text. The rest is the file.
//   language_fuzzer -max_total_time=60
#include "platform/sys/Files.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtQBLocalizer.h"
#include "support/TestSupport.h"
#include "ui/LcLocal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& bytes) {
    std::fprintf(stderr, "%s for a file of %zu bytes\n", what, bytes.size());
    std::abort();
}

const std::string& Dir() {
    static const std::string dir = [] {
        char name[] = "/tmp/tw-language-XXXXXX";
        return std::string(mkdtemp(name));
    }();
    return dir;
}

void FormsFile(const char* charset, const std::string& body) {
    const std::string path = Dir() + "/fuzz.lng";
    const std::string bytes = std::string("[General Settings]\r\nFontCharSet=") + charset + "\r\n" + body;
    testsupport::WriteFile(path, bytes);
    std::vector<std::pair<std::string, std::vector<std::string>>> before;
    int undecoded = 0;
    {
        TLcLanguageFile file(path);
        undecoded = file.UndecodedLines();
        for (const std::string& section : file.ReadSections())
            before.emplace_back(section, file.ReadSectionValues(section));
        file.WriteString("fmFuzz", "Added", "a\r\nb");
    }
    const std::string once = testsupport::ReadFile(path);
    {
        TLcLanguageFile again(path);
        if (again.UndecodedLines() != undecoded) Fail("undecoded lines lost", bytes);
        for (const auto& [section, values] : before)
            // Section names compare without case: the file may hold the written section already.
            if (!Utf8SameText(section, "fmFuzz") && again.ReadSectionValues(section) != values)
                Fail("a key changed", bytes);
        if (again.ReadString("fmFuzz", "Added", "?") != "a\r\nb") Fail("the written key is lost", bytes);
        again.WriteString("fmFuzz", "Added", "a\r\nb");
    }
    if (testsupport::ReadFile(path) != once) Fail("a second rewrite changed the file", bytes);
}

// Every key named in the file is asked of every section named in it.
void QueryBuilderFile(const std::string& bytes) {
    TvtQBLanguageSourceIniFile source;
    source.LoadFromText(bytes);
    std::vector<std::string> sections{"Vantrel"}, keys;
    size_t pos = 0;
    while (pos < bytes.size() && sections.size() + keys.size() < 64) {
        const size_t end = std::min(bytes.find('\n', pos), bytes.size());
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (line.starts_with("[")) sections.push_back(line.substr(1, line.find(']') - 1));
        else keys.push_back(std::string(TMemIniFile::LineName(line)));
    }
    std::vector<std::string> list;
    for (const std::string& section : sections) {
        for (const std::string& key : keys) {
            if (!IsValidUtf8(source.ReadWideString(section, key, "d"))) Fail("a text that is not UTF-8", bytes);
            source.ReadStrings(section, key, {"1", "2"}, list);
            if (list.size() != 2) Fail("a list of another length", bytes);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* const charsets[] = {"DEFAULT_CHARSET", "ANSI_CHARSET", "SHIFTJIS_CHARSET", "RUSSIAN_CHARSET"};
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int use = data[0] % 5;
    if (use < 4) FormsFile(charsets[use], body);
    else QueryBuilderFile(body);
    return 0;
}
