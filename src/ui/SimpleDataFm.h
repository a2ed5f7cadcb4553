#pragma once
// The data preview: the rows of one SQL statement in a read-only grid.
//
// Open asks for the statement's parameter values (EditQueryParameters),
// then connects and opens the statement on a connection of the preview's
// own (a clone of the database), on a worker thread under the wait form,
// so the window keeps painting and a streaming cursor never holds the
// shared connection. The grid reads rows in blocks as the user scrolls
// (fetchMore): a statement of a million rows opens at once and memory
// grows only with the rows scrolled past. Stop on the wait form leaves a
// stuck worker to itself: the worker then owns the preview's database and
// query, frees them and ends when its call returns; the window never waits.
//
// Ctrl+End, and dragging the scroll bar to its end, read the rest of the
// rows on a worker thread over the same connection: they join the grid as
// they come (the grid stays usable), the line under the grid counts them
// and offers Stop, and the count of rows shows once it is known. A reading
// that an error ends (the connection lost) says so there beside the rows
// read. The
// worker owns the connection while it reads; a preview closed meanwhile
// leaves it to the worker as above.
//
// Threads: the form and its model are used on the GUI thread only. The
// workers belong to the process's background threads
// (platform/sys/BackgroundThreads.h), which join them once they have ended;
// one still stuck at exit is left to the process's end.
//
// Each column shows its field by the field's type: numbers right-aligned,
// Booleans as check boxes, dates (the year with all its digits, in the
// user's date format as the exports write it), times, memo texts and
// "(BLOB)" for binary values. A number or a date is never cut: its column
// widens as wider values come on screen, and one the user sized too narrow
// shows "###" with the whole value as its tool tip.

#include "ui/BaseForms.h"
#include "engine/CoreMeta.h"
#include "platform/db/DbQuery.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class TQueryParameters;
struct TPreviewWork;

class TSimpleDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // How a column shows its field (the grid's editor kinds).
    enum TEditor { edText, edSpin, edCheck, edCurrency, edDate, edTime, edBlob, edMemo };
    static TEditor EditorOf(TFieldType type);
    // The name of column i: the table view's name + "_Column" + i.
    static constexpr int ColumnNameRole = Qt::UserRole + 1;
    // Rows read per fetchMore.
    static constexpr int BlockRows = 256;

    explicit TSimpleDataModel(QObject* parent = nullptr);
    ~TSimpleDataModel() override;

    // Shows the open query (and owns it with the database it runs on).
    void Reset(std::unique_ptr<TCoreDatabase> database, std::unique_ptr<TDbQuery> query);
    void Clear();
    TEditor ColumnEditor(int column) const { return editors_.at(static_cast<size_t>(column)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // EditRole: the value itself (an invalid QVariant for NULL): bool,
    // qlonglong, double, QString (BCD and currency as exact text), QDate,
    // QTime, QDateTime, QByteArray. DisplayRole: as the column shows it.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

    // Columns whose values are never cut: numbers (integer, float,
    // currency, decimal), dates and times.
    bool KeepsWhole(int column) const { return whole_.at(static_cast<size_t>(column)); }
    // Reads the rest of the rows on a worker thread; they join the model as
    // they come (FetchChanged tells). No effect without rows left.
    void FetchToEnd();
    // Ends FetchToEnd after the row being read; the rows read stay and the
    // rest can still be fetched.
    void StopFetch();
    bool Fetching() const { return fetch_ != nullptr; }
    bool Stopping() const { return fetch_ && stopping_; }
    // Whether every row of the statement has been read (so rowCount is its
    // count).
    bool AllRowsRead() const { return query_ && atEnd_ && !fetch_ && !CutShort(); }
    // Why the reading ended before the last row ("the connection was
    // lost"); empty while nothing cut it short.
    const std::string& CutShortBy() const { return cutShortBy_; }
    bool CutShort() const { return !cutShortBy_.empty(); }

signals:
    // A fetch to the end started, brought rows or ended.
    void FetchChanged();

private:
    using TRow = std::vector<QVariant>;
    static QVariant ReadValue(const TField& field, TEditor editor);
    static TRow ReadRow(TDbQuery& query, const std::vector<TEditor>& editors);
    void AppendRows(std::vector<TRow>& rows);
    // Takes the rows the worker has read; when it has ended, the database
    // and the query come back.
    void TakeFetched();
    // Leaves a running fetch to its worker.
    void DropFetch();
    // The reading failed (inside a catch block): no more rows are read, the
    // user learns why once, and the count says it ended early.
    void EndedByError();

    std::unique_ptr<TCoreDatabase> database_;
    std::unique_ptr<TDbQuery> query_;
    std::vector<TEditor> editors_;
    std::vector<bool> whole_;
    QStringList names_;
    std::vector<TRow> rows_;
    bool atEnd_ = true;
    std::string cutShortBy_;
    std::shared_ptr<TPreviewWork> fetch_;
    bool stopping_ = false;
    QTimer* fetchTimer_;
};

// Paints a number or a date that does not fit its cell as "###" (never
// cut into another value) and shows the whole value as the cell's tool
// tip.
class TWholeValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // What the cell shows in that option (its rect and font).
    QString ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // Whether the option's text fits the room its cell gives it.
    static bool Fits(const QStyleOptionViewItem& option);
};

class TSimpleDataFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TSimpleDataFrame(QWidget* parent = nullptr);
    ~TSimpleDataFrame() override;

    // The database statements run against (not owned).
    void SetDatabase(TCoreDatabase* database) { database_ = database; }
    // Closes the earlier preview, asks for parameters (starting from and
    // kept in Params) and opens the statement. False when the user cancels
    // the parameters or stops the wait (the grid stays empty); errors of
    // the server reach the caller as exceptions, the grid empty.
    bool Open(const std::string& sql, TQueryParameters& params);
    void Close();

    QTableView* Grid() const { return grMainDBTableView_; }
    TSimpleDataModel* Model() const { return model_; }
    // "grMainDBTableView_Column<i>".
    QString ColumnName(int column) const;
    // The line under the grid: the rows read (or their count) and Stop.
    QLabel* RowsLabel() const { return laRows_; }
    QPushButton* StopButton() const { return buStop_; }
    // Reads to the last row, then makes it current (Ctrl+End) or scrolls
    // to it (the scroll bar dragged to its end).
    enum TGoal { gCurrent, gScroll };
    void FetchToEnd(TGoal goal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Widens the columns of whole values to the widest value on screen,
    // unless the user sized the column.
    void FitWholeValues();
    void FetchChanged();
    void ShowRows();

    TCoreDatabase* database_ = nullptr;
    QTableView* grMainDBTableView_;
    TSimpleDataModel* model_;
    QWidget* paStatus_;
    QLabel* laRows_;
    QPushButton* buStop_;
    // Where FetchToEnd goes when it reaches the end; none while no fetch
    // asked for it.
    std::optional<TGoal> goal_;
    // Columns the user has sized; true while the grid sizes its own.
    std::set<int> userSized_;
    bool fitting_ = false;
};
