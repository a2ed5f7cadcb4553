#pragma once
// The record-level table object the DBF writer works through: open a table,
// append records, put values, close it.
//
// Threads: a table object belongs to one thread at a time; nothing here
// locks memory. Each export worker opens its own.
//
// Closing writes: appends and the header reach the file as the format
// keeps them, and Close is where a failure is reported; the destructor
// only writes what a missed Close left, and cannot report.

#include "dbf/dbe_dbsy.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dbf {

class DBFObject;

// Answers whether the handler's current record may be shown.
using TdvAcceptHook = bool (*)(DBFObject& handler, int64_t value1, int64_t value2);
// Progress reports of long operations.
using TdvStatusHook = void (*)(int code, int64_t value, int64_t total);

bool AcceptEveryRecord(DBFObject& handler, int64_t value1, int64_t value2);
void IgnoreStatus(int code, int64_t value, int64_t total);

// The handler as the record table uses it, with its two hooks.
class DBFObject : public DVO_dBHandler {
public:
    DBFObject(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                 const TdvFileNames* names = nullptr);

    TdvAcceptHook AcceptHook = AcceptEveryRecord;
    TdvStatusHook StatusProc = IgnoreStatus;

    bool RecordVisible() override;
    void StatusHook(int code, int64_t value, int64_t total) override;
};

class TdvDBFTable {
public:
    enum class TState { Browse, Insert };

    // Opens the table (deleted records hidden, no immediate flush) and goes
    // to its first record.
    TdvDBFTable(const std::string& fileName, const std::string& key, bool readWrite, bool shared,
                 const TdvFileNames* names = nullptr);
    ~TdvDBFTable();
    TdvDBFTable(const TdvDBFTable&) = delete;
    TdvDBFTable& operator=(const TdvDBFTable&) = delete;

    // Posts a pending insert, then starts a new blank record.
    void Append();
    // Appends the record being inserted.
    void Post();
    // Writes the header and flushes table and memo files; the object stays
    // until it is freed.
    void Close();
    void First();

    bool PutString(int no, std::string_view text);
    bool PutFloat(int no, double value);
    bool PutBoolean(int no, bool value);
    bool PutInteger(int no, int64_t value);
    bool PutBlob(int no, const void* buffer, int64_t& size);

    void SetUseCache(bool value);
    void SetCacheActive(bool value);
    void SetAutoFlush(bool value);
    void SetFilter(const std::string& text);
    // Bit 0: case-insensitive; bit 1: no partial compare.
    void SetFilterOptions(int options);
    void SetFiltered(bool value);

    TState State() const { return state_; }
    const std::string& FileName() const { return fileName_; }
    DBFObject& Handler();

private:
    void CheckInsert();
    void ApplyFilter();

    TState state_ = TState::Browse;
    std::string fileName_;
    bool readWrite_;
    bool shared_;
    std::unique_ptr<DBFObject> handler_;
    std::string filterText_;
    int filterOptions_ = 0;
    bool filtered_ = false;
};

}  // namespace dbf
