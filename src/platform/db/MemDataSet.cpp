#include "platform/db/MemDataSet.h"

TMemDataSet::~TMemDataSet() = default;

void TMemDataSet::AddColumn(const TColumnInfo& column) {
    if (Active())
        throw EDatabaseError("Cannot add a column to an open dataset");
    columns_.push_back(column);
}

void TMemDataSet::AppendRow(std::vector<TDbValue> row) {
    if (row.size() != columns_.size())
        throw EDatabaseError("A row of " + std::to_string(row.size()) + " values for " +
                             std::to_string(columns_.size()) + " columns");
    rows_.push_back(std::move(row));
}

void TMemDataSet::DoOpen() {
    for (const TColumnInfo& c : columns_)
        AddField(c);
    next_ = 0;
}

bool TMemDataSet::DoFetch() {
    if (next_ >= rows_.size())
        return false;
    const std::vector<TDbValue>& row = rows_[next_++];
    for (int i = 0; i < DataFieldCount(); ++i)
        Fields(i).Buffer() = row[static_cast<size_t>(i)];
    return true;
}

void TMemDataSet::DoClose() { next_ = 0; }
