/*
 * Puts a record-level table on top of the DBF handler. DBFObject adds two replaceable function
 * pointers to the handler, one that can hide records and one that receives progress. TdvDBFTable
 * owns one DBFObject and moves between Browse and Insert: Append starts a blank record, the Put
 * methods fill it, and Post hands it to the handler. Append and First post a pending record before
 * they go on.
 */
#include "dbf/dbe_shel.h"

namespace dbf {

bool AcceptEveryRecord(DBFObject&, int64_t, int64_t) { return true; }
void IgnoreStatus(int, int64_t, int64_t) {}

DBFObject::DBFObject(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                     const TdvFileNames* names)
    : DVO_dBHandler(fileName, key, readWrite, shared, names) {}

bool DBFObject::RecordVisible() {
    // The handler's own test runs first, so the hook is asked only about records the handler would
    // show. A null hook accepts them all.
    return DVO_dBHandler::RecordVisible() && (AcceptHook == nullptr || AcceptHook(*this, RecNo(), 0));
}

void DBFObject::StatusHook(int code, int64_t value, int64_t total) {
    if (StatusProc != nullptr) StatusProc(code, value, total);
}

TdvDBFTable::TdvDBFTable(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                         const TdvFileNames* names)
    : fileName_(fileName), readWrite_(readWrite), shared_(shared) {
    handler_ = std::make_unique<DBFObject>(fileName, key, readWrite, shared, names);
    handler_->SetShowDeleted(false);
    handler_->SetAutoFlush(false);
    // Comes after SetShowDeleted so that the first record is chosen with deleted ones already
    // hidden.
    handler_->GoTo(kGoFirst);
}

TdvDBFTable::~TdvDBFTable() = default;

DBFObject& TdvDBFTable::Handler() {
    if (!handler_) throw EDravelError("A table is not assigned to this object");
    return *handler_;
}

void TdvDBFTable::Append() {
    Post();
    if (!readWrite_) throw EDravelError("Cannot modify a read-only dataset");
    Handler().BlankRecord();
    state_ = TState::Insert;
}

void TdvDBFTable::Post() {
    DBFObject& handler = Handler();
    if (state_ != TState::Insert) return;
    // The state changes after the append, so an exception from the handler leaves the table in
    // Insert with the record still pending.
    handler.Append();
    state_ = TState::Browse;
}

void TdvDBFTable::Close() {
    if (!handler_) return;
    handler_->FlushAppends();
    handler_->MarkHeaderChanged();
    handler_->WriteHeader(true);
    handler_->Flush();
}

void TdvDBFTable::First() {
    Post();
    Handler().GoTo(kGoFirst);
}

void TdvDBFTable::CheckInsert() {
    // Called for its exception alone: it proves that handler_ is set, which lets the Put methods
    // use the pointer directly.
    Handler();
    if (state_ != TState::Insert) throw EDravelError("Dataset not in edit or insert mode");
}

bool TdvDBFTable::PutString(int no, std::string_view text) {
    CheckInsert();
    return handler_->RawPut(no, text);
}

bool TdvDBFTable::PutFloat(int no, double value) {
    CheckInsert();
    return handler_->NumPut(no, value);
}

bool TdvDBFTable::PutBoolean(int no, bool value) {
    CheckInsert();
    return handler_->LogicPut(no, value);
}

bool TdvDBFTable::PutInteger(int no, int64_t value) {
    CheckInsert();
    return handler_->NumPutInt64(no, value);
}

bool TdvDBFTable::PutBlob(int no, const void* buffer, int64_t& size) {
    CheckInsert();
    return handler_->MemoPut(no, buffer, size);
}

void TdvDBFTable::SetUseCache(bool value) { Handler().SetUseCache(value); }

void TdvDBFTable::SetCacheActive(bool value) {
    DBFObject& handler = Handler();
    // A request to turn the cache on is ignored while the handler has a current tag; turning it
    // off goes through in either case.
    if (value && handler.HasCurrentTag()) return;
    handler.SetCacheActive(value);
}

void TdvDBFTable::SetAutoFlush(bool value) { Handler().SetAutoFlush(value); }

// The set is always built: the handler drops it on every call and builds it
// again on its own only for a changed text or option, so switching the same
// filter off and on again would otherwise show every record.
void TdvDBFTable::ApplyFilter() {
    DBFObject& handler = Handler();
    handler.SetFilterActive(true);
    // Options 0 means case-sensitive with partial compare, 3 means case-insensitive without it.
    handler.SetFilter(filterText_, (filterOptions_ & 1) != 0, true, (filterOptions_ & 2) == 0);
    handler.GoTo(kGoFirst);
}

void TdvDBFTable::SetFilter(const std::string& text) {
    Handler();
    filterText_ = text;
    if (filtered_) ApplyFilter();
}

void TdvDBFTable::SetFilterOptions(int options) {
    Handler();
    filterOptions_ = options;
    if (filtered_) ApplyFilter();
}

void TdvDBFTable::SetFiltered(bool value) {
    DBFObject& handler = Handler();
    if (state_ != TState::Browse) throw EDravelError("Dataset is not in browse mode");
    if (value != filtered_) {
        handler.SetFilterActive(value);
        if (value) ApplyFilter();
        // Set last, so that a filter text the handler rejects with an exception leaves filtered_
        // as it was.
        filtered_ = value;
    }
    handler.GoTo(kGoFirst);
}

}  // namespace dbf
