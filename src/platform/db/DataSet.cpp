/*
 * Moves a cursor over the rows that an implementation delivers through DoOpen, DoFetch, DoRewind
 * and DoClose, and serves the current row through field objects that convert its values. Open
 * builds the field list, data fields first and calculated ones behind them, and fetches the first
 * row; later moves read into the same field buffers. After each successful fetch the cursor flags
 * are set before RowFetched runs, because the calculation handler reads fields and every such read
 * checks those flags. Parameter parsing stands apart: it turns :name references into ? markers and
 * records which parameter each marker takes.
 */
#include "platform/db/DataSet.h"

#include "platform/sys/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---- TField -----------------------------------------------------------------

TField::TField(TDataSet* owner, int index, const TColumnInfo& info, TFieldKind kind)
    : owner_(owner), index_(index), info_(info), kind_(kind),
      displayWidth_(DefaultDisplayWidth(info.DataType, info.Size, info.Precision)),
      alignment_(DefaultAlignment(info.DataType)) {}

void TField::CheckReadable() const {
    // Tested first because a closed data set also has both end flags set and would otherwise be
    // reported as having no current row.
    if (!owner_->Active())
        owner_->RaiseNotActive();
    // A row offered to a filter or being calculated is readable before it
    // becomes the current one.
    if (owner_->IsEmpty() && !owner_->FilterState() && owner_->State() != TDataSetState::dsCalcFields)
        throw EDatabaseError("Field '" + info_.Name + "': the data set has no current row");
}

void TField::ConvertFailed(const std::exception& e) const {
    throw EConvertError("Field '" + info_.Name + "': " + e.what());
}

bool TField::IsNull() const {
    CheckReadable();
    return value_.IsNull();
}

const TDbValue& TField::Value() const {
    CheckReadable();
    return value_;
}

// Body of the converting getters. Only EConvertError is caught, to put the field name in front of
// its message; other exceptions pass unchanged. ConvertFailed never returns, so no getter can run
// off its end without a value.
#define TW_FIELD_CONVERT(expr)        \
    CheckReadable();                  \
    try {                             \
        return expr;                  \
    } catch (const EConvertError& e) { \
        ConvertFailed(e);             \
    }

bool TField::AsBoolean() const { TW_FIELD_CONVERT(value_.AsBoolean()) }
int32_t TField::AsInteger() const { TW_FIELD_CONVERT(value_.AsInteger()) }
int64_t TField::AsLargeInt() const { TW_FIELD_CONVERT(value_.AsLargeInt()) }
double TField::AsFloat() const { TW_FIELD_CONVERT(value_.AsFloat()) }
double TField::AsShownFloat() const { TW_FIELD_CONVERT(value_.AsShownFloat()) }
int64_t TField::AsCurrency() const { TW_FIELD_CONVERT(value_.AsCurrency()) }
TBcd TField::AsBCD() const { TW_FIELD_CONVERT(value_.AsBcd()) }
TDateTime TField::AsDateTime() const { TW_FIELD_CONVERT(value_.AsDateTime()) }

#undef TW_FIELD_CONVERT

TFieldType TField::ValueType() const {
    if (info_.DataType != ftVariant)
        return info_.DataType;
    // Only a variant field gets here, so the answer can change from row to row. Null and text
    // leave the switch and stay ftVariant.
    switch (value_.Kind()) {
    case TDbValueKind::Null: break;
    case TDbValueKind::Boolean: return ftBoolean;
    case TDbValueKind::Integer: return ftLargeint;
    case TDbValueKind::Float: return ftFloat;
    case TDbValueKind::Currency: return ftCurrency;
    case TDbValueKind::Bcd: {
        // As a decimal column of its size is read.
        const TBcd bcd = value_.RawBcd();
        // Both limits must hold: 18 digits with 4 places gives ftBCD, while 19 digits with 4
        // places or 10 digits with 5 places gives ftFMTBcd.
        return bcd.Precision <= 18 && bcd.Places() <= 4 ? ftBCD : ftFMTBcd;
    }
    case TDbValueKind::DateTime:
        switch (value_.DateTimePart()) {
        case TDateTimePart::Date: return ftDate;
        case TDateTimePart::Time: return ftTime;
        case TDateTimePart::DateTime: break;
        }
        return ftDateTime;
    case TDbValueKind::Bytes: return ftVarBytes;
    case TDbValueKind::String: break;
    }
    return ftVariant;
}

std::string TField::AsString() const {
    CheckReadable();
    // The declared type decides the text, not the stored value: a date-time held in an ftDate
    // field is written without its time. A date-time in a field of some other type falls through
    // to the value's own text.
    if (value_.Kind() == TDbValueKind::DateTime) {
        switch (ValueType()) {
        case ftDate: return DateToIsoText(value_.RawDateTime());
        case ftTime: return TimeToIsoText(value_.RawDateTime());
        case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
            return DateTimeToIsoText(value_.RawDateTime());
        default: break;
        }
    }
    return value_.AsString();
}

void TField::GetText(std::string& out) const {
    CheckReadable();
    if (value_.Kind() == TDbValueKind::String || value_.Kind() == TDbValueKind::Bytes)
        out.assign(value_.RawText());
    else
        out = AsString();
}

std::string_view TField::BlobData() const {
    CheckReadable();
    if (value_.Kind() == TDbValueKind::String || value_.Kind() == TDbValueKind::Bytes)
        return value_.RawText();
    // Null, numbers and date-times have no stored bytes to view, so the caller gets an empty view
    // and no error.
    return {};
}

int64_t TField::BlobSize() const {
    // Text and bytes are measured where they lie. Any other value is measured by the text AsString
    // makes of it, so the integer 1234 counts as 4.
    if (value_.Kind() != TDbValueKind::String && value_.Kind() != TDbValueKind::Bytes) {
        CheckReadable();
        return value_.IsNull() ? 0 : static_cast<int64_t>(AsString().size());
    }
    return static_cast<int64_t>(BlobData().size());
}

size_t TField::ReadBlob(int64_t offset, void* buffer, size_t count) const {
    std::string_view data = BlobData();
    // The negative test must come before the cast to unsigned. An offset at or past the end
    // returns 0, which also keeps the subtraction below from wrapping round. With 10 bytes, offset
    // 8 and count 5, the copy is 2 bytes.
    if (offset < 0 || static_cast<uint64_t>(offset) >= data.size())
        return 0;
    size_t n = std::min(count, data.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, data.data() + offset, n);
    return n;
}

void TField::SaveBlobToFile(const std::string& path) const {
    std::string_view data = BlobData();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw EInOutError("Cannot create the file '" + path + "': " + std::strerror(errno));
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands on the left so that it runs even after a short write; the other way round the
    // handle would leak. Its result counts too, since buffered bytes may reach the disk only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        throw EInOutError("Cannot write the file '" + path + "': " + std::strerror(errno));
}

// ---- parameters ---------------------------------------------------------------

TParameter& TParameters::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EDatabaseError("Parameter index " + std::to_string(index) + " out of range");
    return *items_[static_cast<size_t>(index)];
}

TParameter* TParameters::FindParam(std::string_view name) const {
    for (const auto& p : items_)
        if (Utf8SameText(p->Name(), name))
            return p.get();
    return nullptr;
}

TParameter& TParameters::ParamByName(std::string_view name) const {
    if (TParameter* p = FindParam(name))
        return *p;
    throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

// Each parameter is its own heap object, so the returned reference stays valid while more are
// added. It ends with Clear, or with a ParseSQL whose text no longer names the parameter.
TParameter& TParameters::Add(std::string name) {
    items_.push_back(std::make_unique<TParameter>(std::move(name)));
    return *items_.back();
}

namespace {

// Bytes from 0x80 up count as name characters, which keeps UTF-8 names whole without decoding
// them. A digit may also start a name, so :1 is a reference.
bool IsNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '#' || c == '@' || c >= 0x80;
}

}  // namespace

// For "a=:x and b=:y or c=:X" the result is "a=? and b=? or c=?", with two parameters and bindings
// 0, 1, 0.
std::string TParameters::ParseSQL(std::string_view sql, std::vector<int>& bindings) {
    bindings.clear();
    // The previous parameters are set aside and taken back one by one as their names turn up.
    // Those left in this list are destroyed on return, together with their values.
    std::vector<std::unique_ptr<TParameter>> old = std::move(items_);
    items_.clear();
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    auto copyQuoted = [&](char close) {
        // Copies a quoted run; a doubled closing quote stays inside it.
        out += sql[i++];
        // A run that is never closed is copied to the end of the text without an error. In 'it''s
        // :x' the doubled quote does not end the run, so :x stays plain text.
        while (i < sql.size()) {
            char c = sql[i++];
            out += c;
            if (c == close) {
                if (i < sql.size() && sql[i] == close) {
                    out += sql[i++];
                    continue;
                }
                return;
            }
        }
    };
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'') {
            copyQuoted('\'');
        } else if (c == '"') {
            copyQuoted('"');
        } else if (c == '[') {
            copyQuoted(']');
        } else if (c == '`') {
            copyQuoted('`');
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // The line break itself is left for the main loop, which copies it like any other
            // character.
            size_t end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            size_t end = sql.find("*/", i + 2);
            end = end == std::string_view::npos ? sql.size() : end + 2;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            // Both colons are consumed together; taking one at a time would make the second one in
            // "x::int" start a reference named int.
            out += "::";
            i += 2;
        } else if (c == ':' && i + 1 < sql.size() && IsNameChar(static_cast<unsigned char>(sql[i + 1]))) {
            size_t start = i + 1;
            size_t end = start;
            while (end < sql.size() && IsNameChar(static_cast<unsigned char>(sql[end])))
                ++end;
            std::string name(sql.substr(start, end - start));
            int index = -1;
            for (int k = 0; k < Count(); ++k)
                if (Utf8SameText(items_[static_cast<size_t>(k)]->Name(), name))
                    index = k;
            if (index < 0) {
                auto kept = std::find_if(old.begin(), old.end(), [&](const auto& p) {
                    // Entries already taken back are null here, hence the test of the pointer
                    // before its name is read.
                    return p && Utf8SameText(p->Name(), name);
                });
                if (kept != old.end())
                    items_.push_back(std::move(*kept));
                else
                    items_.push_back(std::make_unique<TParameter>(name));
                index = Count() - 1;
            }
            bindings.push_back(index);
            out += '?';
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// ---- TDataSet ---------------------------------------------------------------

TDataSet::TDataSet() = default;
// Does not close the data set: DoClose belongs to the derived class, which is already gone at this
// point. An implementation that must release its result calls CloseQuietly from its own
// destructor.
TDataSet::~TDataSet() = default;

void TDataSet::RaiseNotActive() const {
    throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::Open() {
    if (active_)
        return;
    Notify(BeforeOpen);
    // Fields of the previous opening survive Close as far as this class is concerned and are
    // destroyed here, so a TField pointer must not be kept across a reopening.
    fields_.clear();
    DoOpen();
    for (const TColumnInfo& info : calcDefs_) {
        // Calculated fields added in earlier rounds are searched too, so two definitions with the
        // same name are refused as well. The data set is not active yet and Close would return at
        // once, which is why DoClose is called directly.
        if (FindField(info.Name)) {
            fields_.clear();
            DoClose();
            throw EDatabaseError("Duplicate field name '" + info.Name + "'");
        }
        fields_.push_back(std::make_unique<TField>(this, FieldCount(), info, TFieldKind::fkCalculated));
    }
    // Set before the first fetch because a calculation handler may read fields, and they refuse a
    // data set that is not active.
    active_ = true;
    state_ = TDataSetState::dsBrowse;
    try {
        hasRow_ = DoFetch();
        bof_ = true;
        eof_ = !hasRow_;
        recNo_ = hasRow_ ? 1 : 0;
        if (hasRow_)
            RowFetched();
    } catch (...) {
        // A failed first fetch or calculation closes the data set again without the close events,
        // as AfterOpen was never fired. The caller gets the original exception unless closing
        // throws one of its own.
        CloseQuietly();
        throw;
    }
    Notify(AfterOpen);
    if (hasRow_)
        Notify(AfterScroll);
}

void TDataSet::Close() {
    if (!active_)
        return;
    if (!quiet_)
        Notify(BeforeClose);
    // The object is marked closed before DoClose runs, so an exception from there still leaves it
    // closed and a second Close does nothing.
    active_ = false;
    state_ = TDataSetState::dsInactive;
    bof_ = eof_ = true;
    hasRow_ = false;
    recNo_ = 0;
    DoClose();
    if (!quiet_)
        Notify(AfterClose);
}

void TDataSet::CloseQuietly() {
    quiet_ = true;
    try {
        Close();
    } catch (...) {
        // The flag is reset on this path too; otherwise later calls of Close would skip their
        // events.
        quiet_ = false;
        throw;
    }
    quiet_ = false;
}

void TDataSet::Next() {
    if (!active_)
        RaiseNotActive();
    CheckBrowseMode();
    Notify(BeforeScroll);
    if (!eof_) {
        const bool fetched = DoFetch();
        // Cleared even when no row came. On a one-row result this leaves Bof false and Eof true,
        // so IsEmpty stays false and the last row can still be read. An exception from DoFetch
        // skips this line and changes no flag.
        bof_ = false;
        if (fetched) {
            ++recNo_;
            RowFetched();
        } else {
            eof_ = true;
        }
    }
    Notify(AfterScroll);
}

void TDataSet::First() {
    if (!active_)
        RaiseNotActive();
    CheckBrowseMode();
    Notify(BeforeScroll);
    // While Bof holds nothing is read again, which lets a forward-only data set accept the call on
    // its first row. Refresh restarts without this test.
    if (!bof_)
        Restart();
    Notify(AfterScroll);
}

void TDataSet::Refresh() {
    if (!active_)
        RaiseNotActive();
    CheckBrowseMode();
    Notify(BeforeScroll);
    Restart();
    Notify(AfterScroll);
}

void TDataSet::Restart() {
    if (!active_)
        RaiseNotActive();
    // Comes before any flag changes, so a data set that cannot rewind raises with its cursor state
    // untouched.
    DoRewind();
    // A fetch that fails leaves the flags as they were.
    const bool fetched = DoFetch();
    hasRow_ = fetched;
    bof_ = true;
    eof_ = !fetched;
    recNo_ = fetched ? 1 : 0;
    if (fetched)
        RowFetched();
}

void TDataSet::AddCalcField(const TColumnInfo& info) {
    // DataFieldCount subtracts the number of definitions from the number of fields, so a change
    // while open would shift the border between data and calculated fields. ClearCalcFields
    // refuses for the same reason.
    if (active_)
        throw EDatabaseError("Cannot perform this operation on an open dataset");
    calcDefs_.push_back(info);
}

void TDataSet::ClearCalcFields() {
    if (active_)
        throw EDatabaseError("Cannot perform this operation on an open dataset");
    calcDefs_.clear();
}

void TDataSet::SetFieldValue(TField& field, const TDbValue& value) {
    if (!active_)
        RaiseNotActive();
    if (field.DataSet() != this)
        throw EDatabaseError("Field '" + field.FieldName() + "' is not a field of this dataset");
    // Both conditions are needed: data fields are refused even during a calculation, and
    // calculated fields outside one.
    if (!field.Calculated() || state_ != TDataSetState::dsCalcFields)
        throw EDatabaseError("Field '" + field.FieldName() + "' cannot be modified");
    field.Buffer() = value;
}

void TDataSet::CalculateFields() {
    if (calcDefs_.empty())
        return;
    // With 5 fields and 2 definitions this is 3, so fields 3 and 4 are cleared. The buffers are
    // reused, and a value the handler does not set would otherwise carry over from the previous
    // row.
    const int first = DataFieldCount();
    for (int i = first; i < FieldCount(); ++i)
        fields_[static_cast<size_t>(i)]->Buffer().Clear();
    if (!OnCalcFields)
        return;
    // Remembered rather than assumed to be dsBrowse, because an editing data set may calculate in
    // the middle of an edit.
    const TDataSetState was = state_;
    state_ = TDataSetState::dsCalcFields;
    try {
        OnCalcFields(*this);
    } catch (...) {
        state_ = was;
        // The handler may have set some fields before it threw; clearing them all keeps a
        // half-calculated row from being read.
        for (int i = first; i < FieldCount(); ++i)
            fields_[static_cast<size_t>(i)]->Buffer().Clear();
        std::string names;
        for (const TColumnInfo& info : calcDefs_)
            names += (names.empty() ? "" : ", ") + info.Name;
        std::string reason = "unknown error";
        try {
            // Rethrows the handler's exception only to get at its message; one not derived from
            // std::exception leaves "unknown error". With fields A and B the text becomes "Cannot
            // calculate the fields A, B: " and the reason.
            throw;
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
        throw EDatabaseError("Cannot calculate the field" + std::string(calcDefs_.size() > 1 ? "s " : " ") + names +
                             ": " + reason);
    }
    state_ = was;
}

TField& TDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError("Field index " + std::to_string(index) + " out of range");
    return *fields_[static_cast<size_t>(index)];
}

TField* TDataSet::FindField(std::string_view name) const {
    for (const auto& f : fields_)
        if (Utf8SameText(f->FieldName(), name))
            return f.get();
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
    if (TField* f = FindField(name))
        return *f;
    throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

TField& TDataSet::AddField(const TColumnInfo& info) {
    // FieldCount is read before the new entry is added, so it is the new field's 0-based index.
    // Called from DoOpen, this puts data fields ahead of the calculated ones that Open appends.
    fields_.push_back(std::make_unique<TField>(this, FieldCount(), info));
    return *fields_.back();
}
