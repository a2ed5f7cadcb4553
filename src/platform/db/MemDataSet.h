#pragma once
// A data set whose rows are held in memory: for writer tests, and the row
// store behind buffered (client-side) queries. Columns are defined before
// Open; rows can be appended before or while it is open.
//
//   TMemDataSet ds;
//   ds.AddColumn({"id", ftInteger});
//   ds.AddColumn({"name", ftWideString, 40});
//   ds.AppendRow({TDbValue::FromInteger(1), TDbValue::FromString("Zoë")});
//   ds.Open();

#include "platform/db/DataSet.h"

#include <vector>

class TMemDataSet : public TDataSet {
public:
    TMemDataSet() = default;
    ~TMemDataSet() override;

    // Only while closed (EDatabaseError otherwise).
    void AddColumn(const TColumnInfo& column);
    const std::vector<TColumnInfo>& Columns() const { return columns_; }
    // A row of exactly one value per column (EDatabaseError otherwise).
    void AppendRow(std::vector<TDbValue> row);
    void ClearRows() { rows_.clear(); }

    int64_t RecordCount() const override { return static_cast<int64_t>(rows_.size()); }
    bool IsForwardOnly() const override { return false; }

protected:
    void DoOpen() override;
    bool DoFetch() override;
    void DoRewind() override { next_ = 0; }
    void DoClose() override;

private:
    std::vector<TColumnInfo> columns_;
    std::vector<std::vector<TDbValue>> rows_;
    size_t next_ = 0;
};
