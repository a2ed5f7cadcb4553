#pragma once
// The data set that writers and the export loop read: an open result with a
// current row, its fields by index or by name, and the parameters of the
// statement behind it. Three kinds share this interface: TDbQuery (a query on
// a connection: ODBC or a scripted one), TMemDataSet (rows held in memory).
//
// A row is read completely when the data set moves to it (Open, Next, First),
// so fields can be read in any order and as often as wanted. Field values live
// in buffers that are reused from row to row.
//
// Threads: a data set, its fields and its parameters have no lock; they
// belong to one thread at a time, the thread that uses the data set's
// connection (each export worker opens its own queries on its own clone of
// the database). Another thread may take a data set over only after the
// first is done with it and the hand-over synchronises (a join, a mutex).
// A value read from a field (Value(), BlobData()) is valid on that thread
// until the data set moves or closes.
//
// Events and calculated fields, shared by every data set: the Before.../
// After... events are empty functions unless a user sets them (an empty one
// is skipped). Open fires BeforeOpen, AfterOpen and (with a row) AfterScroll;
// Close BeforeClose and AfterClose; every move (Next, First and a data set's
// own moves) BeforeScroll before and AfterScroll after, also when it stays
// at an end. Data sets that edit fire BeforeEdit/AfterEdit, BeforeInsert/
// AfterInsert, BeforePost/AfterPost, BeforeCancel/AfterCancel and
// BeforeDelete/AfterDelete around those operations. A Before... handler
// that throws stops the operation.
//
// Calculated fields are defined while the data set is closed
// (AddCalcField); they follow the data fields. OnCalcFields computes them
// for each row read, in state dsCalcFields, through SetFieldValue; with
// AutoCalcFields a data set that edits also computes them after each change
// of a field. A handler that throws leaves the row's calculated fields null
// and the state as it was, and raises EDatabaseError naming the fields.

#include "platform/db/DbError.h"
#include "platform/db/DbValue.h"
#include "platform/db/FieldType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What a cursor reports about one column of its result.
struct TColumnInfo {
    TColumnInfo() = default;
    TColumnInfo(std::string name, TFieldType type, int size = 0, int precision = 0)
        : Name(std::move(name)), DataType(type), Size(size), Precision(precision) {}

    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;        // characters (text kinds), bytes (byte kinds), places (BCD kinds), 0 else
    int Precision = 0;   // digits of decimal kinds, kSingleFloatPrecision of a real, 0 else
    std::string TypeName;  // the server's own type name ("nvarchar", "money", "decimal(18,4)")
    bool Nullable = true;
};

class TDataSet;

// What a data set is doing: browsing, editing or inserting a record,
// setting a search key or computing calculated fields. (A record offered
// to a filter: FilterState.)
enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields };

// A field read from the data or computed by OnCalcFields.
enum class TFieldKind { fkData, fkCalculated };

class TField {
public:
    TField(TDataSet* owner, int index, const TColumnInfo& info, TFieldKind kind = TFieldKind::fkData);

    TDataSet* DataSet() const { return owner_; }
    int Index() const { return index_; }             // 0-based position
    int FieldNo() const { return index_ + 1; }
    const std::string& FieldName() const { return info_.Name; }
    // The display label when one is set, else the field name.
    const std::string& DisplayName() const { return label_.empty() ? info_.Name : label_; }
    const std::string& DisplayLabel() const { return label_; }
    void SetDisplayLabel(std::string label) { label_ = std::move(label); }

    TFieldType DataType() const { return info_.DataType; }
    // The type the current value is written as: the field's own, or for a
    // sql_variant (ftVariant) holding a number, a Boolean, a date-time or
    // bytes the type of that value (ftLargeint, ftFloat, ftBCD or ftFMTBcd,
    // ftCurrency, ftBoolean, ftDate, ftTime, ftDateTime, ftVarBytes); a text
    // stays ftVariant.
    TFieldType ValueType() const;
    int Size() const { return info_.Size; }
    int Precision() const { return info_.Precision; }
    const std::string& TypeName() const { return info_.TypeName; }
    bool Required() const { return !info_.Nullable; }
    // Bytes the value takes in the platform's record layout (see FieldType.h).
    int DataSize() const { return FieldDataSize(info_.DataType, info_.Size); }
    int DisplayWidth() const { return displayWidth_; }
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a) { alignment_ = a; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool IsBlob() const { return IsBlobFieldType(info_.DataType); }
    bool IsMemo() const { return IsMemoFieldType(info_.DataType); }
    TFieldKind FieldKind() const { return kind_; }
    bool Calculated() const { return kind_ == TFieldKind::fkCalculated; }

    // Value of the current row. Reading a field of a closed or empty data set
    // raises EDatabaseError. Conversions as TDbValue's (EConvertError, with
    // the field name, when the value does not fit).
    bool IsNull() const;
    const TDbValue& Value() const;
    bool AsBoolean() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    double AsShownFloat() const;  // as TDbValue::AsShownFloat
    int64_t AsCurrency() const;  // 1/10000 units
    TBcd AsBCD() const;
    TDateTime AsDateTime() const;
    // The value's own text (TDbValue::AsString), except that date and time
    // kinds keep to their kind (ValueType): ftDate "yyyy-mm-dd", ftTime
    // "hh:nn:ss[.zzz]".
    std::string AsString() const;
    // The same text into `out`, reusing its buffer (no allocation per row for
    // text fields once the buffer is large enough).
    void GetText(std::string& out) const;

    // Blob reading over the current row's value (text or bytes of any field).
    int64_t BlobSize() const;
    // Copies up to `count` bytes from `offset`; returns the number copied.
    size_t ReadBlob(int64_t offset, void* buffer, size_t count) const;
    std::string_view BlobData() const;
    // Writes the value's bytes to a new file (EInOutError on failure).
    void SaveBlobToFile(const std::string& path) const;

    // For data set implementations: the buffer the current row is read into.
    TDbValue& Buffer() { return value_; }
    const TColumnInfo& Info() const { return info_; }

private:
    void CheckReadable() const;
    [[noreturn]] void ConvertFailed(const std::exception& e) const;

    TDataSet* owner_;
    int index_;
    TColumnInfo info_;
    TFieldKind kind_;
    std::string label_;
    int displayWidth_;
    TAlignment alignment_;
    bool visible_ = true;
    TDbValue value_;
};

class TParameter {
public:
    explicit TParameter(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    // The type the value is bound as; ftUnknown binds by the value's own kind.
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type) { dataType_ = type; }
    int Size() const { return size_; }
    void SetSize(int size) { size_ = size; }
    const TDbValue& Value() const { return value_; }
    void SetValue(TDbValue value) { value_ = std::move(value); }
    void Clear() { value_.Clear(); }

private:
    std::string name_;
    TFieldType dataType_ = ftUnknown;
    int size_ = 0;
    TDbValue value_;
};

class TParameters {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TParameter& Items(int index) const;
    // Names compare without regard to case.
    TParameter* FindParam(std::string_view name) const;
    // EDatabaseError "Parameter '%s' not found" when absent.
    TParameter& ParamByName(std::string_view name) const;
    TParameter& Add(std::string name);
    void Clear() { items_.clear(); }

    // Finds the :name references in `sql` (outside '...' "..." [...] `...`
    // quotes and -- or /* */ comments; "::" and a colon not followed by a name
    // character stay as they are), adds one parameter per distinct name (in
    // order of first appearance, keeping existing parameters of the same name
    // and their values) and returns the text with each reference replaced by
    // "?". `bindings` gets, per "?", the index of its parameter.
    std::string ParseSQL(std::string_view sql, std::vector<int>& bindings);

private:
    std::vector<std::unique_ptr<TParameter>> items_;
};

class TDataSet {
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // Open runs the statement (or takes the rows) and moves to the first row.
    void Open();
    void Close();
    bool Active() const { return active_; }
    void SetActive(bool active) { active ? Open() : Close(); }

    // Moves to the next row; at the last row it sets Eof and keeps the row.
    void Next();
    // Back to the first row: always possible on a buffered data set; a
    // forward-only one raises EDatabaseError once it has left the first row.
    void First();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return bof_ && eof_; }
    // 1-based number of the current row; 0 when there is none. A data set
    // over a table file answers the row's record number in the file.
    virtual int64_t RecNo() const { return eof_ && bof_ ? 0 : recNo_; }
    // True while an implementation offers a candidate row to a record
    // filter: the fields read that row, even before the first row is current.
    bool FilterState() const { return filterState_; }
    // Rows of the result; -1 when not known without reading them all (a
    // forward-only cursor).
    virtual int64_t RecordCount() const = 0;
    virtual bool IsForwardOnly() const = 0;

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index) const;
    // Names compare without regard to case; the first match wins.
    TField* FindField(std::string_view name) const;
    // EDatabaseError "Field '%s' not found" when absent.
    TField& FieldByName(std::string_view name) const;

    TParameters& Parameters() { return params_; }
    const TParameters& Parameters() const { return params_; }

    // Display updates while the export loop reads; counted, nothing else.
    void DisableControls() { ++controlsDisabled_; }
    void EnableControls() { if (controlsDisabled_ > 0) --controlsDisabled_; }
    bool ControlsDisabled() const { return controlsDisabled_ > 0; }

    TDataSetState State() const { return state_; }

    using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    TDataSetNotifyEvent OnCalcFields;
    bool AutoCalcFields = true;

    // A calculated field, added after the data fields when the data set
    // opens. Only while closed ("Cannot perform this operation on an open
    // dataset"); a name the data set already defines is refused when it
    // opens ("Duplicate field name '%s'").
    void AddCalcField(const TColumnInfo& info);
    void ClearCalcFields();
    const std::vector<TColumnInfo>& CalcFieldDefs() const { return calcDefs_; }

    // Stores a value in a field. Here: a calculated field while its values
    // are computed; anything else is refused ("Field '%s' cannot be
    // modified"). Data sets that edit take their data fields.
    virtual void SetFieldValue(TField& field, const TDbValue& value);
    void SetFieldValue(std::string_view name, const TDbValue& value) { SetFieldValue(FieldByName(name), value); }

    // Reads the rows again from the first (with the scroll events); a
    // forward-only data set that has left its first row raises. Data sets
    // over files reread the current row instead.
    virtual void Refresh();

protected:
    // Prepares the result and describes its columns (AddField for each).
    virtual void DoOpen() = 0;
    // Reads the next row into the fields' buffers; false at the end.
    virtual bool DoFetch() = 0;
    // Back to before the first row; raises when not possible.
    virtual void DoRewind() = 0;
    virtual void DoClose() = 0;

    TField& AddField(const TColumnInfo& info);
    void ClearFields() { fields_.clear(); }
    // The data fields (those DoOpen added), before the calculated ones.
    int DataFieldCount() const { return FieldCount() - static_cast<int>(calcDefs_.size()); }
    void SetState(TDataSetState state) { state_ = state; }
    // Fires an event when it is set.
    void Notify(const TDataSetNotifyEvent& event) {
        if (event) event(*this);
    }
    // Computes the calculated fields of the row the fields hold (nothing
    // without calculated fields). On failure the calculated fields are
    // null, the state is as it was and EDatabaseError names the fields.
    void CalculateFields();
    // After DoFetch read a row for Open, Next or First: computes the
    // calculated fields. Data sets that compute them as they read override
    // it with nothing.
    virtual void RowFetched() { CalculateFields(); }
    // Called before every move: a data set that edits posts its record.
    virtual void CheckBrowseMode() {}
    // For a destructor: closes without the close events.
    void CloseQuietly();
    // Rewinds and reads the first row again even when already there: for
    // implementations whose rows change while open (a new filter).
    void Restart();
    void SetFilterState(bool value) { filterState_ = value; }
    // For implementations that move by themselves (back, to the end, to a
    // given row): the fields hold the row now current, none when both flags
    // are set.
    void SetCursor(bool bof, bool eof) { bof_ = bof; eof_ = eof; hasRow_ = !(bof && eof); }
    // For implementations that must re-check state.
    [[noreturn]] void RaiseNotActive() const;

private:
    friend class TField;
    std::vector<std::unique_ptr<TField>> fields_;
    TParameters params_;
    bool active_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool hasRow_ = false;
    int64_t recNo_ = 0;
    int controlsDisabled_ = 0;
    bool filterState_ = false;
    bool quiet_ = false;
    TDataSetState state_ = TDataSetState::dsInactive;
    std::vector<TColumnInfo> calcDefs_;
};
