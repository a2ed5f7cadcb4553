#include "dbf/DbeDataSet.h"

#include "dbf/dbe_dbf.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_tool.h"

#include "platform/sys/Utf8.h"

#include <charconv>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace dbf {

namespace {

bool ReadInt(std::string_view text, int& value) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool SplitFieldLine(const std::string& line, TdvFieldLine& field) {
    size_t first = line.find(';');
    if (first == std::string::npos) return false;
    field.name = line.substr(0, first);
    std::string rest = line.substr(first + 1);
    if (rest.size() < 2 || rest[1] != ';') return false;
    field.type = rest.substr(0, 1);
    rest = rest.substr(2);
    size_t third = rest.find(';');
    if (third == std::string::npos || !ReadInt(std::string_view(rest).substr(0, third), field.length)) return false;
    return ReadInt(std::string_view(rest).substr(third + 1, 3), field.decimals);
}

std::string TCreateDravelDataSet::TablePath() const {
    if (DatabaseName.empty() || DatabaseName.back() == kPathDelimiter) return DatabaseName + TableName;
    return DatabaseName + kPathDelimiter + TableName;
}

bool TCreateDravelDataSet::CreateTable() {
    const bool explicitNames = !FileNames.Table.empty();
    if (TableName.empty() && !explicitNames) throw EDravelError("A table is not assigned to this object");
    std::string path = explicitNames ? FileNames.Table : TablePath();
    // The builder adds the default extension, so that is the file to ask about.
    std::string file = explicitNames ? path : DefaultExtension(path, kTableExtension);
    if (!explicitNames && FileExists(file) && !AutoOverwrite) {
        if (!ConfirmOverwrite || !ConfirmOverwrite("Table exists.  Do you want to overwrite?", file)) return false;
    }
    if (CreateFields.empty()) throw EDravelError("Field list is invalid");
    std::set<std::string> names;
    std::vector<TdvFieldLine> fields;
    for (const std::string& line : CreateFields) {
        TdvFieldLine field;
        if (!SplitFieldLine(line, field)) throw EDravelError("Field list is invalid");
        field.name = Utf8UpperCase(field.name);
        // Names that agree in the ten characters a descriptor keeps would
        // give a table with two fields of one name.
        if (!field.name.empty() && !names.insert(StoredFieldName(field.name)).second) {
            throw EDravelError("Field list is invalid");
        }
        fields.push_back(field);
    }

    std::unique_ptr<DVO_DBFBuild> builder;
    switch (DBFType) {
    case TdvDBFTypes::DBaseIV: builder = std::make_unique<DVO_DB4Build>(path); break;
    case TdvDBFTypes::FoxPro2: builder = std::make_unique<DVO_DBFoxBuild>(path); break;
    default: builder = std::make_unique<DVO_DBFBuild>(path); break;
    }
    builder->SetLanguageDriver(LanguageDriver);
    if (explicitNames) builder->SetFileNames(FileNames);
    for (const TdvFieldLine& field : fields) builder->AddField(field.name, field.type, field.length, field.decimals);
    builder->Build();
    std::string built = builder->TableFileName();
    builder.reset();

    DVO_dBHandler check(built, std::string(), false, false, explicitNames ? &FileNames : nullptr);
    check.GoTo(kGoFirst);
    return true;
}

}  // namespace dbf
