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
// Threads: the form and its model are used on the GUI thread only. The
// worker belongs to the process's background threads
// (platform/sys/BackgroundThreads.h), which join it once it has ended; one
// still stuck at exit is left to the process's end.
//
// Each column shows its field by the field's type: numbers right-aligned,
// Booleans as check boxes, dates, times, memo texts and "(BLOB)" for
// binary values.

#include "ui/BaseForms.h"
#include "engine/CoreMeta.h"
#include "platform/db/DbQuery.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

class QTableView;
class TQueryParameters;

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

private:
    QVariant ReadValue(const TField& field, TEditor editor) const;

    std::unique_ptr<TCoreDatabase> database_;
    std::unique_ptr<TDbQuery> query_;
    std::vector<TEditor> editors_;
    QStringList names_;
    std::vector<std::vector<QVariant>> rows_;
    bool atEnd_ = true;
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

private:
    TCoreDatabase* database_ = nullptr;
    QTableView* grMainDBTableView_;
    TSimpleDataModel* model_;
};
