/*
 * Turns the progress messages of a running export into rows, and the rows into grid cells, a
 * painted status bar and a text table. Reset lays out one row per object, Apply folds each message
 * into its row, Tick moves the clock of running rows between messages, and KeepWrittenFiles trims
 * the file lists at the end. rows_ is the single store: the grid reads it through data and the
 * delegate, and ProgressTableText through CellText, so the grid may shorten a file list that the
 * table gives in full. Lines within a cell are parted by LF.
 */
#include "app/ExportProgress.h"

#include "engine/ExportClasses.h"
#include "engine/ExportResult.h"
#include "platform/sys/AppServices.h"

#include <QApplication>
#include <QPainter>
#include <QFontMetrics>
#include <QPalette>

#include <cstdio>

namespace {

// headerData indexes this by TColumn, each pair being a string's key and its default text. The
// pairs must keep the order of the enum; a column added there without a pair here would be read
// past the end.
const char* const kCaptions[][2] = {
    {"sProgressNumber", "#"},          {"sProgressObject", "Object"},    {"sProgressStatus", "Status"},
    {"sProgressTotal", "Total recs."}, {"sProgressExported", "Exp. recs."}, {"sProgressSpeed", "rec/s"},
    {"sProgressMessage", "Message"},   {"sProgressTime", "Time"},        {"sProgressFile", "File name"}};

bool RightAligned(int column) {
    return column == TProgressModel::colNumber || column == TProgressModel::colTotal ||
           column == TProgressModel::colExported || column == TProgressModel::colSpeed ||
           column == TProgressModel::colTime;
}

std::string StatusText(int code) {
    switch (code) {
    case esStarted: return GetLocalizedString("sPreparing", "Preparing...");
    case esWaiting: return GetLocalizedString("sWaiting", "Waiting...");
    case esOpening: return GetLocalizedString("sOpening", "Opening...");
    case esExporting: return GetLocalizedString("sExporting", "Exporting...");
    case esFailed: return GetLocalizedString("sFailed", "Failed");
    case esCompleted: return GetLocalizedString("sCompleted", "Completed");
    case esAborted: return GetLocalizedString("sAborted", "Aborted");
    // A row whose code is still 0 does not get here: CellText leaves its status cell empty.
    default: return GetLocalizedString("sNotRun", "Not run");
    }
}

// A message's lines as the grid holds them: each ended by one LF (the
// saved log writes CR LF for each).
std::string GridLines(const std::string& text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF counts as one break and so does a lone CR: "a\r\nb\rc" becomes "a\nb\nc". The line
        // counts and the text table split at LF only, so a CR left in would spoil both.
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            lines += text[i];
        }
    }
    return lines;
}

}  // namespace

std::string ElapsedText(uint64_t milliseconds) {
    // Part seconds are dropped and hours do not wrap into days: 3723000 ms is 3723 s and gives
    // 01:02:03, while a hundred hours give 100:00:00.
    const uint64_t seconds = milliseconds / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    return text;
}

void TProgressModel::Reset(const std::vector<std::string>& names, const std::vector<std::string>& files) {
    beginResetModel();
    rows_.assign(names.size(), TRow{});
    for (size_t i = 0; i < names.size(); ++i) {
        rows_[i].Name = names[i];
        // The file list may be shorter than the names; the objects beyond its end start with no
        // file.
        rows_[i].Files = i < files.size() ? files[i] : std::string();
        rows_[i].FileCount = rows_[i].Files.empty() ? 0 : 1;
    }
    endResetModel();
}

void TProgressModel::Changed(int row, int first, int last) { emit dataChanged(index(row, first), index(row, last)); }

// Each case stores the figures its message carries; the code after the switch then sets status and
// time for the states that are statuses. Row counts, rows written and created files leave the
// status alone, so a row stays at Exporting while its figures grow. The tick must come from the
// same clock as the one given to Tick.
bool TProgressModel::Apply(int i, int state, int64_t value, const std::string* text, uint64_t tick) {
    if (i < 0 || i >= Rows())
        return false;
    TRow& row = rows_[i];
    switch (state) {
    case esStarted:
        row.StartTick = tick;
        row.Started = true;
        // The name given to Reset goes; from here on the list grows by the esFileCreated messages.
        row.Files.clear();
        row.FileCount = 0;
        break;
    case esRowCount:
        row.Total = value;
        row.HasTotal = true;
        row.Exported = 0;
        row.HasExported = true;
        row.Speed = GetLocalizedString("sSpeedNA", "n/a");
        break;
    case esExporting:
        // The first speed sample begins here with no rows, so the time spent preparing and opening
        // does not lower the rate.
        row.LastCount = 0;
        row.LastTick = tick;
        break;
    case esRowsWritten: {
        row.Exported = value;
        row.HasExported = true;
        // An equal tick would divide by zero below, and an equal count brings no new rate: the
        // speed last shown stays.
        if (tick == row.LastTick || value == row.LastCount)
            break;
        // Ticks are unsigned, so an earlier one is subtracted the other way round instead of
        // wrapping to a huge span.
        const uint64_t span = tick > row.LastTick ? tick - row.LastTick : row.LastTick - tick;
        // Rows per second since the last sample: from 1000 to 1500 rows in 250 ms is 500 * 1000 /
        // 250 = 2000.
        const int64_t speed = (value - row.LastCount) * 1000 / static_cast<int64_t>(span);
        if (speed != 0) {
            row.Speed = std::to_string(speed);
            row.LastCount = value;
            row.LastTick = tick;
        } else {
            // The sample is not moved when the rate rounds down to 0, so slow rows add up: 1 row
            // after 2000 ms gives 0, but 3 rows after 3000 ms give 1.
            row.Speed = GetLocalizedString("sSpeedNA", "n/a");
        }
        break;
    }
    case esFailed:
        row.Message = GridLines(FormatLocalizedString("sError", "Error: %s", {text ? *text : std::string()}));
        break;
    // With no notes and a count other than 0, the message stays as it was.
    case esCompleted:
        // The writer's notes (values written another way), else the empty set.
        if (text && !text->empty())
            row.Message = GridLines(*text);
        else if (value == 0)
            row.Message = GetLocalizedString("sEmptyTable", "Recordset is empty");
        break;
    case esAborted:
        if (text)
            row.Message = GridLines(*text);
        break;
    case esFileCreated:
        // An empty name is passed over, so that FileCount keeps step with the lines of Files.
        if (text && !text->empty()) {
            if (!row.Files.empty())
                row.Files += '\n';
            row.Files += *text;
            ++row.FileCount;
        }
        break;
    case esWaiting:
        // The wait is over: the object is prepared further.
        if (value == 0) {
            row.Message.clear();
            // The switch has already chosen its case, so the esStarted branch does not run: the
            // files and StartTick stay, and the elapsed time includes the wait.
            state = esStarted;
        } else {
            row.Message = FormatLocalizedString("sWaitingForOutput", "Another export is writing '%s'; waiting for it.",
                                                {text ? *text : std::string()});
        }
        break;
    default: break;
    }
    if (state == esStarted || state == esWaiting || state == esOpening || state == esExporting || state == esFailed ||
        state == esCompleted || state == esAborted) {
        row.StatusCode = state;
        // An object that ends without having started has no StartTick to count from and shows
        // 00:00:00.
        row.Time = row.Started ? ElapsedText(tick - row.StartTick) : ElapsedText(0);
    }
    // Number and name are set by Reset alone, so the changed span begins at the status.
    Changed(i, colStatus, colFile);
    return true;
}

void TProgressModel::KeepWrittenFiles(const std::function<bool(const std::string&)>& written) {
    for (int i = 0; i < Rows(); ++i) {
        TRow& row = rows_[i];
        // Objects that never started keep the name Reset gave them.
        if (!row.Started || row.Files.empty())
            continue;
        std::string kept;
        size_t count = 0;
        for (const QString& file : QString::fromStdString(row.Files).split('\n', Qt::SkipEmptyParts)) {
            const std::string name = file.toStdString();
            if (!written(name))
                continue;
            kept += (kept.empty() ? "" : "\n") + name;
            ++count;
        }
        // Rows that lose nothing are left alone, which spares the views a needless update.
        if (kept != row.Files) {
            row.Files = std::move(kept);
            row.FileCount = count;
            Changed(i, colFile, colFile);
        }
    }
}

void TProgressModel::Tick(uint64_t tick) {
    for (int i = 0; i < Rows(); ++i) {
        TRow& row = rows_[i];
        // A finished row keeps the time that Apply stored with its last status.
        if (row.Started &&
            (row.StatusCode == esStarted || row.StatusCode == esWaiting || row.StatusCode == esOpening ||
             row.StatusCode == esExporting)) {
            row.Time = ElapsedText(tick - row.StartTick);
            Changed(i, colTime, colTime);
        }
    }
}

// The table is flat: a valid parent is a cell, and cells have no children.
int TProgressModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows(); }
int TProgressModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount; }

std::string TProgressModel::CellText(int r, int column) const {
    const TRow& row = rows_.at(r);
    switch (column) {
    case colNumber: return std::to_string(r + 1);
    case colObject: return row.Name;
    case colStatus: return row.StatusCode ? StatusText(row.StatusCode) : std::string();
    case colTotal: return !row.HasTotal ? std::string() : row.Total == -1 ? "n\\a " : std::to_string(row.Total);
    case colExported: return row.HasExported ? std::to_string(row.Exported) : std::string();
    case colSpeed: return row.Speed;
    case colMessage: return row.Message;
    case colTime: return row.Time;
    case colFile: return row.Files;
    default: return {};
    }
}

std::string TProgressModel::DisplayText(int r, int column) const {
    const TRow& row = rows_.at(r);
    // Up to five files show whole. With six, the cell holds two lines, the latest name and the
    // count of 6, and stays that high however many follow.
    if (column != colFile || row.FileCount <= static_cast<size_t>(TProgressDelegate::kMostLines))
        return CellText(r, column);
    // The latest file is the last line.
    return row.Files.substr(row.Files.rfind('\n') + 1) + "\n" +
           FormatLocalizedString("sProgressFileCount", "%d files", {static_cast<int64_t>(row.FileCount)});
}

QVariant TProgressModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Rows())
        return {};
    const TRow& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(DisplayText(index.row(), index.column()));
    case Qt::TextAlignmentRole:
        if (RightAligned(index.column()))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() == colStatus)
            return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        if (index.column() == colFile && row.FileCount > kFilesInTheTip) {
            // The first files; the saved log names every one.
            std::string tip;
            // More than 20 files means an LF after each of the first 20, so find succeeds on every
            // pass. Of 23 files the tip names 20 and passes the other 3 to MoreItemsText.
            size_t from = 0;
            for (size_t n = 0; n < kFilesInTheTip; ++n) {
                const size_t end = row.Files.find('\n', from);
                tip.append(row.Files, from, end - from).append("\n");
                from = end + 1;
            }
            return QString::fromStdString(tip + MoreItemsText(row.FileCount - kFilesInTheTip));
        }
        if (index.column() == colObject || index.column() == colMessage || index.column() == colFile)
            return QString::fromStdString(CellText(index.row(), index.column()));
        return {};
    case Qt::UserRole: return row.StatusCode;
    default: return {};
    }
}

QVariant TProgressModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= colCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(GetLocalizedString(kCaptions[section][0], kCaptions[section][1]));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(RightAligned(section) || section == colStatus ? Qt::AlignCenter
                                                                                 : Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void TProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked: the view must show a TProgressModel directly, not through a proxy
    // model.
    const auto* model = static_cast<const TProgressModel*>(index.model());
    const TProgressModel::TRow& row = model->Row(index.row());
    if (index.column() == TProgressModel::colStatus) {
        const QColor window = option.palette.color(QPalette::Base);
        QColor background = window;
        if (row.StatusCode == esFailed || row.StatusCode == esAborted)
            background = Qt::red;
        else if (row.StatusCode == esCompleted)
            background = QColor(0, 255, 0);
        painter->fillRect(option.rect, background);
        // A Total above 0 keeps both the unknown total of -1 and a division by zero out of the
        // bar's width.
        if (row.StatusCode == esExporting && row.HasTotal && row.HasExported && row.Total > 0 && row.Exported != 0) {
            // In a cell 200 pixels wide, 50 of 200 rows fill 50 pixels. The smaller of the two
            // counts is used, so more rows than announced cannot paint beyond the cell.
            const int width = static_cast<int>(static_cast<int64_t>(option.rect.width()) *
                                               std::min(row.Exported, row.Total) / row.Total);
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), width, option.rect.height()),
                              QColor(0, 255, 0));
        }
        // Dark text on the red and green cells, the palette's on its own.
        painter->setPen(background == window ? option.palette.color(QPalette::Text) : QColor(Qt::black));
        painter->drawText(option.rect, Qt::AlignCenter, index.data().toString());
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QSize TProgressDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int lines = static_cast<int>(index.data().toString().count('\n')) + 1;
    // Takes off the height of the lines past the fifth: a message of 8 lines at a spacing of 16
    // loses 48 pixels.
    if (lines > kMostLines) {
        const int spacing = QFontMetrics(option.font).lineSpacing();
        size.setHeight(size.height() - (lines - kMostLines) * spacing);
    }
    return size;
}

std::string ProgressTableText(const TProgressModel& model, bool withFiles) {
    std::vector<int> columns;
    for (int c = 0; c < TProgressModel::colCount; ++c)
        if (c != TProgressModel::colFile || withFiles)
            columns.push_back(c);
    // Widths count UTF-16 units, not the bytes of the UTF-8 text; otherwise accented letters would
    // push the columns out of line.
    auto length = [](const std::string& s) { return static_cast<size_t>(QString::fromStdString(s).size()); };
    auto caption = [&](int c) { return model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(); };
    // A cell's lines (several files, a message of several lines).
    auto lines = [&](int r, int c) {
        std::vector<std::string> parts;
        const std::string text = model.CellText(r, c);
        size_t from = 0;
        for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
            parts.push_back(text.substr(from, end - from));
        // The rest after the last LF is added even when empty, so each cell has at least one line.
        parts.push_back(text.substr(from));
        return parts;
    };
    std::vector<size_t> widths(TProgressModel::colCount, 0);
    for (int c : columns) {
        widths[c] = length(caption(c));
        for (int r = 0; r < model.Rows(); ++r)
            for (const std::string& line : lines(r, c))
                widths[c] = std::max(widths[c], length(line));
    }
    auto pad = [&](const std::string& text, int c) {
        // The smaller width is taken off because size_t would wrap below zero. Under a caption of
        // 11 characters, "1500" gets 7 blanks, put in front in a right-aligned column.
        const std::string fill(widths[c] - std::min(widths[c], length(text)), ' ');
        return RightAligned(c) ? fill + text : text + fill;
    };
    std::string out;
    for (int c : columns)
        out += " " + caption(c) + std::string(widths[c] - length(caption(c)), ' ') + " |";
    out += "\r\n";
    // A cell's further lines stand under its column, the other cells blank
    // there: every line of the file keeps the table's columns.
    const std::string none;
    for (int r = 0; r < model.Rows(); ++r) {
        std::vector<std::vector<std::string>> cells(TProgressModel::colCount);
        size_t height = 1;
        for (int c : columns) {
            cells[c] = lines(r, c);
            height = std::max(height, cells[c].size());
        }
        // The tallest cell sets how many text lines the row takes; cells that have run out give
        // blanks.
        for (size_t k = 0; k < height; ++k) {
            for (int c : columns)
                out += " " + pad(k < cells[c].size() ? cells[c][k] : none, c) + " |";
            out += "\r\n";
        }
    }
    return out;
}
