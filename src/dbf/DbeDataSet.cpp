#include "dbf/DbeDataSet.h"

#include "dbf/dbe_codepage.h"
#include "dbf/dbe_dbf.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_dbsy.h"
#include "dbf/dbe_glbl.h"
#include "dbf/dbe_tool.h"

#include "platform/sys/DateTime.h"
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

TDravelDataSet::TDravelDataSet() = default;
TDravelDataSet::~TDravelDataSet() = default;

std::string TDravelDataSet::TablePath() const {
    if (!FileNames.Table.empty()) return FileNames.Table;
    std::string path = DatabaseName.empty() || DatabaseName.back() == kPathDelimiter
                           ? DatabaseName + TableName
                           : DatabaseName + kPathDelimiter + TableName;
    return DefaultExtension(path, kTableExtension);
}

int64_t TDravelDataSet::RecordCount() const {
    if (!handler_) return 0;
    return handler_->CountRecords(true);
}

void TDravelDataSet::SetFilter(const std::string& text) {
    filter_ = text;
    if (Active() && filtered_) ApplyFilter();
}

void TDravelDataSet::SetFilterOptions(TFilterOptions options) {
    filterOptions_ = options;
    if (Active() && filtered_) ApplyFilter();
}

void TDravelDataSet::SetFiltered(bool value) {
    if (value == filtered_) return;
    filtered_ = value;
    if (!Active()) return;
    handler_->SetFilterActive(value);
    if (value) ApplyFilter();
    else Restart();
}

// The set is always built: the handler drops it on every call and builds it
// again on its own only for a changed text or option, so re-applying the
// same filter (Filtered off and on again) would otherwise leave none.
// The expression is compared with the table's bytes, so its literals (and
// any non-ASCII field name) go over in the table's code page.
void TDravelDataSet::SetHandlerFilter() {
    std::string text;
    if (codePage_)
        codePage_->Encode(filter_, filter_.size(), text);
    else
        text = filter_;
    handler_->SetFilterActive(true);
    handler_->SetFilter(text, (filterOptions_ & foCaseInsensitive) != 0, true,
                        (filterOptions_ & foNoPartialCompare) == 0);
}

void TDravelDataSet::ApplyFilter() {
    try {
        SetHandlerFilter();
    } catch (...) {
        // The rows shown are those without the expression filter.
        Restart();
        throw;
    }
    Restart();
}

bool TDravelDataSet::Accepted() {
    if (!filtered_ || !OnFilterRecord) return true;
    struct FilterState {
        TDravelDataSet& ds;
        explicit FilterState(TDravelDataSet& d) : ds(d) { ds.SetFilterState(true); }
        ~FilterState() { ds.SetFilterState(false); }
    } state(*this);
    bool accept = true;
    OnFilterRecord(*this, accept);
    return accept;
}

void TDravelDataSet::DoOpen() {
    if (TableName.empty() && FileNames.Table.empty()) throw EDravelError("A table is not assigned to this object");
    ClearFields();
    handler_ = std::make_unique<DVO_dBHandler>(TablePath(), std::string(), false, false,
                                               FileNames.Table.empty() ? nullptr : &FileNames);
    handler_->SetShowDeleted(ShowDeleted);
    int codePage = CodePageOfLanguageDriver(handler_->LanguageDriver());
    codePage_ = codePage != 0 ? &TdvCodePage::Get(codePage) : nullptr;
    if (filtered_) {
        try {
            SetHandlerFilter();
        } catch (...) {
            handler_.reset();
            codePage_ = nullptr;
            throw;
        }
    }
    fieldNumbers_.clear();
    for (int no = 1; no <= handler_->FieldCount(); ++no) {
        const DVFieldDesc& f = handler_->Field(no);
        TColumnInfo info;
        info.Name = codePage_ ? codePage_->Decode(f.name) : f.name;
        switch (f.type) {
        case 'C': info.DataType = ftString; info.Size = f.length; break;
        case 'D': info.DataType = ftDate; break;
        case 'F':
        case 'N':
            if (f.decimals > 0) info.DataType = ftFloat;
            else if (f.length < 5) info.DataType = ftSmallint;
            else if (f.length < 10) info.DataType = ftInteger;
            else if (LargeIntegerAs == TdvIntFields::asLargeInt) info.DataType = ftLargeint;
            else if (LargeIntegerAs == TdvIntFields::asFloat) info.DataType = ftFloat;
            else info.DataType = ftInteger;
            break;
        case 'I': info.DataType = ftInteger; break;
        case 'L': info.DataType = ftBoolean; break;
        case 'M': info.DataType = ftMemo; break;
        case 'B': case 'G': info.DataType = ftBlob; break;
        case 'T': info.DataType = ftDateTime; break;
        default: continue;  // no field for other types
        }
        AddField(info);
        fieldNumbers_.push_back(no);
    }
    atStart_ = true;
}

void TDravelDataSet::DoRewind() { atStart_ = true; }

void TDravelDataSet::DoClose() {
    handler_.reset();
    codePage_ = nullptr;
}

bool TDravelDataSet::DoFetch() {
    for (;;) {
        handler_->GoTo(atStart_ ? kGoFirst : kGoNext);
        atStart_ = false;
        if (handler_->Eof()) return false;
        ReadRecord();
        if (Accepted()) return true;
    }
}

void TDravelDataSet::ReadRecord() {
    DVO_dBHandler& h = *handler_;
    for (int i = 0; i < FieldCount(); ++i) {
        TField& field = Fields(i);
        TDbValue& value = field.Buffer();
        const int no = fieldNumbers_[static_cast<size_t>(i)];
        const DVFieldDesc& f = h.Field(no);
        auto badValue = [&] {
            throw EDravelError("Invalid value in field " + f.name + " of table " + h.FileName() + ": \"" +
                               std::string(raw_) + "\"");
        };
        raw_ = h.RawGet(no);
        std::string_view text(raw_);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
        switch (f.type) {
        case 'C':
            if (text.empty()) {
                value = TDbValue();
            } else if (codePage_) {
                std::string utf8;
                codePage_->Decode(text, utf8);
                value = TDbValue::FromString(utf8);
            } else {
                value = TDbValue::FromString(text);
            }
            break;
        case 'D': {
            int y, m, d;
            TDateTime date;
            if (text.size() != 8 || text == "00000000") {
                value = TDbValue();
            } else if (std::sscanf(std::string(text).c_str(), "%4d%2d%2d", &y, &m, &d) == 3 &&
                       TryEncodeDate(y, m, d, date)) {
                value = TDbValue::FromDateTime(date);
            } else {
                badValue();
            }
            break;
        }
        case 'L':
            if (text.empty() || text == "?") value = TDbValue();
            else value = TDbValue::FromBoolean(h.LogicGet(no));
            break;
        case 'M':
        case 'B':
        case 'G': {
            if (h.MemoBlock(no) == 0) {
                value = TDbValue();
                break;
            }
            std::string bytes = h.MemoText(no);
            if (f.type == 'M' && codePage_) {
                std::string utf8;
                codePage_->Decode(bytes, utf8);
                value = TDbValue::FromString(utf8);
            } else if (f.type == 'M') {
                value = TDbValue::FromString(bytes);
            } else {
                value = TDbValue::FromBytes(bytes);
            }
            break;
        }
        default: {
            if (f.type == 'I' || f.type == 'T' || f.type == 'Y') {
                double number = h.NumGet(no);
                if (f.type == 'T') value = number == 0 ? TDbValue() : TDbValue::FromFloat(number);
                else value = TDbValue::FromFloat(number);
                break;
            }
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
            if (text.empty()) {
                value = TDbValue();
                break;
            }
            if (f.decimals == 0) {
                int64_t whole = 0;
                auto r = std::from_chars(text.data(), text.data() + text.size(), whole);
                if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
                    value = TDbValue::FromInteger(whole);
                    break;
                }
            }
            TBcd bcd;
            if (!TryStrToBcd(text, bcd)) badValue();
            value = TDbValue::FromBcd(bcd);
        }
        }
    }
}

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

    // The new table is opened and closed once through the data set: a table
    // the engine cannot read back fails here, not in its first user.
    TDravelDataSet check;
    check.TableName = built;
    if (explicitNames) check.FileNames = FileNames;
    check.Open();
    check.Close();
    return true;
}

}  // namespace dbf
