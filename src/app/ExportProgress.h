#pragma once
// The grid of the progress page: one row per exported object with its
// status, row counts, speed, message, elapsed time and written files. A
// progress message changes one row (dataChanged only); the status cell is
// coloured and carries a bar of exported / total while exporting.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TProgressModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        colNumber, colObject, colStatus, colTotal, colExported, colSpeed, colMessage, colTime, colFile, colCount
    };
    struct TRow {
        std::string Name;
        int StatusCode = 0;
        int64_t Total = 0;
        bool HasTotal = false;
        int64_t Exported = 0;
        bool HasExported = false;
        std::string Speed;
        std::string Message;
        std::string Time;
        // Every file of the object, one a line; the cell shows at most a few.
        std::string Files;
        size_t FileCount = 0;
        // Speed samples and the start of the object.
        int64_t LastCount = 0;
        uint64_t LastTick = 0;
        uint64_t StartTick = 0;
        bool Started = false;
    };

    using QAbstractTableModel::QAbstractTableModel;

    void Reset(const std::vector<std::string>& names, const std::vector<std::string>& files);
    // One progress message of object `index`; false when the index is
    // not a row. `tick` is the time in milliseconds.
    bool Apply(int index, int state, int64_t value, const std::string* text, uint64_t tick);
    // Refreshes the time of the running rows.
    void Tick(uint64_t tick);
    // Once the run has ended: the File name cells of the objects that ran
    // keep only the files `written` answers true for.
    void KeepWrittenFiles(const std::function<bool(const std::string&)>& written);
    const TRow& Row(int index) const { return rows_.at(index); }
    int Rows() const { return static_cast<int>(rows_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The whole text of a cell, as the saved log holds it.
    std::string CellText(int row, int column) const;
    // The text the grid shows: the whole cell, but for an object of more
    // files than a cell shows lines, its latest file and how many there are,
    // so that a part of a split export costs the grid the same whatever came
    // before. The cell's tip names the first files.
    std::string DisplayText(int row, int column) const;
    static constexpr size_t kFilesInTheTip = 20;

private:
    void Changed(int row, int first, int last);
    std::vector<TRow> rows_;
};

// Paints the status cell and the "n\a " of an unknown total. A cell is as
// high as its lines, up to five; a longer text, or one wider than its
// column, is cut, and the cell's tip holds it whole.
class TProgressDelegate : public QStyledItemDelegate {
public:
    static constexpr int kMostLines = 5;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "hh:nn:ss" of a duration in milliseconds.
std::string ElapsedText(uint64_t milliseconds);

// The grid as a text table: each visible column padded to its widest line
// between blanks and ended by "|", right-aligned for the number columns;
// a cell of several lines (an object's files, a message of several lines)
// goes on under its column on the next lines, the other cells blank there;
// lines end with CR LF; UTF-8.
std::string ProgressTableText(const TProgressModel& model, bool withFiles);
