#include "ui/SimpleDataFm.h"

#include "ui/InputParamsFm.h"
#include "ui/MsgDialogs.h"
#include "ui/UiServices.h"
#include "ui/WaitThreadF.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/BackgroundThreads.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exception.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>

namespace {

QDate DateOf(TDateTime value) {
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    return QDate(y, m, d);
}

QTime TimeOf(TDateTime value) {
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(value, h, n, s, ms);
    return QTime(h, n, s, ms);
}

// What a worker thread works on: it owns the preview's database and query
// while it runs; the GUI thread takes them back after the hand-over (under
// the lock), or, when the user stopped the wait, the thread frees them
// when it ends.
struct TPreviewWork {
    std::mutex Lock;
    bool Finished = false;
    bool Abandoned = false;
    std::exception_ptr Error;
    std::unique_ptr<TCoreDatabase> Database;
    std::unique_ptr<TDbQuery> Query;

    static void Release(TPreviewWork& work) {
        TCoreDatabase::FreeDataSet(work.Query);
        if (work.Database) {
            try {
                work.Database->Disconnect();
            } catch (...) {
            }
            work.Database.reset();
        }
    }
};

// Runs the step on a worker thread while the wait form shows; false when
// the user stopped the wait (the work is then abandoned to the thread).
// Rethrows the step's error.
bool RunWork(QWidget* owner, const std::shared_ptr<TPreviewWork>& work, const std::string& text,
             std::function<void(TPreviewWork&)> step) {
    {
        std::lock_guard<std::mutex> lock(work->Lock);
        work->Finished = false;
    }
    BackgroundThreads().Start([work, step = std::move(step)] {
        try {
            step(*work);
        } catch (...) {
            work->Error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(work->Lock);
        work->Finished = true;
        if (work->Abandoned)
            TPreviewWork::Release(*work);
    });

    auto finished = [&work] {
        std::lock_guard<std::mutex> lock(work->Lock);
        return work->Finished;
    };
    bool stopped = false;
    if (!finished()) {
        TfmWaitThread* wait = ShowWaitForm(owner, text);
        wait->setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished())
                loop.quit();
        });
        QObject::connect(wait, &TfmWaitThread::stopRequested, &loop, [&] {
            stopped = true;
            loop.quit();
        });
        poll.start(10);
        if (!finished())
            loop.exec();
        FreeWaitForm(wait);
    }
    std::lock_guard<std::mutex> lock(work->Lock);
    if (stopped && !work->Finished) {
        work->Abandoned = true;
        return false;
    }
    if (work->Error) {
        const std::exception_ptr error = work->Error;
        work->Error = nullptr;
        TPreviewWork::Release(*work);
        std::rethrow_exception(error);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSimpleDataModel

TSimpleDataModel::TSimpleDataModel(QObject* parent) : QAbstractTableModel(parent) {}

TSimpleDataModel::~TSimpleDataModel() { Clear(); }

TSimpleDataModel::TEditor TSimpleDataModel::EditorOf(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return edSpin;
    case ftBoolean:
        return edCheck;
    case ftCurrency:
        return edCurrency;
    case ftDate:
    case ftDateTime:
        return edDate;
    case ftTime:
        return edTime;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftOraBlob:
        return edBlob;
    case ftMemo:
    case ftOraClob:
        return edMemo;
    default:
        return edText;
    }
}

void TSimpleDataModel::Reset(std::unique_ptr<TCoreDatabase> database, std::unique_ptr<TDbQuery> query) {
    beginResetModel();
    rows_.clear();
    editors_.clear();
    names_.clear();
    database_ = std::move(database);
    query_ = std::move(query);
    for (int i = 0; i < query_->FieldCount(); ++i) {
        editors_.push_back(EditorOf(query_->Fields(i).DataType()));
        names_ << QString::fromStdString(query_->Fields(i).DisplayName());
    }
    atEnd_ = query_->IsEmpty();
    endResetModel();
}

void TSimpleDataModel::Clear() {
    beginResetModel();
    rows_.clear();
    editors_.clear();
    names_.clear();
    atEnd_ = true;
    TCoreDatabase::FreeDataSet(query_);
    if (database_) {
        try {
            database_->Disconnect();
        } catch (...) {
        }
        database_.reset();
    }
    endResetModel();
}

int TSimpleDataModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TSimpleDataModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(editors_.size());
}

QVariant TSimpleDataModel::ReadValue(const TField& field, TEditor editor) const {
    if (field.IsNull())
        return {};
    switch (field.DataType()) {
    case ftBoolean:
        return field.AsBoolean();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return QVariant::fromValue<qlonglong>(field.AsLargeInt());
    case ftFloat:
        return field.AsFloat();
    case ftDate:
        return DateOf(field.AsDateTime());
    case ftTime:
        return TimeOf(field.AsDateTime());
    case ftDateTime: {
        const TDateTime value = field.AsDateTime();
        return QDateTime(DateOf(value), TimeOf(value));
    }
    default:
        break;
    }
    if (editor == edBlob) {
        const std::string_view bytes = field.BlobData();
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return QString::fromStdString(field.AsString());
}

QVariant TSimpleDataModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= rows_.size() ||
        static_cast<size_t>(index.column()) >= editors_.size())
        return {};
    const QVariant& value = rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
    const TEditor editor = editors_[static_cast<size_t>(index.column())];
    switch (role) {
    case Qt::EditRole:
        return value;
    case Qt::CheckStateRole:
        if (editor != edCheck)
            return {};
        return value.isNull() ? Qt::PartiallyChecked : value.toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (editor == edSpin || editor == edCurrency)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    if (value.isNull() || editor == edCheck)
        return {};
    const QLocale locale;
    switch (editor) {
    case edDate:
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime stamp = value.toDateTime();
            if (stamp.time() == QTime(0, 0))
                return locale.toString(stamp.date(), QLocale::ShortFormat);
            return locale.toString(stamp.date(), QLocale::ShortFormat) + ' ' + stamp.time().toString("HH:mm:ss");
        }
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case edTime:
        return value.toTime().toString("HH:mm:ss");
    case edBlob:
        return QStringLiteral("(BLOB)");
    case edSpin:
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    default:
        return value.toString();
    }
}

QVariant TSimpleDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < names_.size()) {
        if (role == Qt::DisplayRole)
            return names_[section];
        if (role == ColumnNameRole)
            return QStringLiteral("grMainDBTableView_Column%1").arg(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TSimpleDataModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && query_ && !atEnd_;
}

void TSimpleDataModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    std::vector<std::vector<QVariant>> block;
    try {
        for (int n = 0; n < BlockRows && !query_->Eof(); ++n) {
            std::vector<QVariant> row;
            row.reserve(editors_.size());
            for (size_t i = 0; i < editors_.size(); ++i)
                row.push_back(ReadValue(query_->Fields(static_cast<int>(i)), editors_[i]));
            block.push_back(std::move(row));
            query_->Next();
        }
        // Next keeps the last row and sets Eof: that row was read above.
        atEnd_ = query_->Eof();
    } catch (...) {
        // The rest of the rows cannot be read; the user learns why once.
        atEnd_ = true;
        const std::string message = CurrentExceptionMessage();
        QTimer::singleShot(0, this, [message] { ShowError(message); });
    }
    if (block.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(block.size()) - 1);
    for (auto& row : block)
        rows_.push_back(std::move(row));
    endInsertRows();
}

// ---------------------------------------------------------------------------
// TSimpleDataFrame

TSimpleDataFrame::TSimpleDataFrame(QWidget* parent) : TBaseFrame(parent) {
    setObjectName("SimpleDataFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grMainDBTableView_ = new QTableView(this);
    grMainDBTableView_->setObjectName("grMainDBTableView");
    model_ = new TSimpleDataModel(this);
    grMainDBTableView_->setModel(model_);
    grMainDBTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grMainDBTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grMainDBTableView_->horizontalHeader()->setSectionsMovable(false);
    grMainDBTableView_->verticalHeader()->setDefaultSectionSize(grMainDBTableView_->fontMetrics().height() + 6);
    grMainDBTableView_->setWordWrap(false);
    layout->addWidget(grMainDBTableView_);
}

TSimpleDataFrame::~TSimpleDataFrame() = default;

QString TSimpleDataFrame::ColumnName(int column) const {
    return model_->headerData(column, Qt::Horizontal, TSimpleDataModel::ColumnNameRole).toString();
}

void TSimpleDataFrame::Close() { model_->Clear(); }

bool TSimpleDataFrame::Open(const std::string& sql, TQueryParameters& params) {
    Close();
    if (!database_)
        throw Exception(GetLocalizedString("sNoDatabase", "There is no database to run the statement on."));
    auto work = std::make_shared<TPreviewWork>();
    work->Database = database_->Clone();
    const std::string connecting = GetLocalizedString("sConnectingToDB", "Connecting to the database...");
    const bool connected = RunWork(this, work, connecting, [sql](TPreviewWork& w) {
        w.Database->Connect();
        w.Query = w.Database->CreateQuery(sql, qoParamCheck | qoForwardOnly);
        if (w.Query->Parameters().Count() > 0) {
            // The server's parameter types choose the editors; a server
            // that cannot tell leaves plain text.
            try {
                w.Query->Prepare();
            } catch (const std::exception&) {
            }
        }
    });
    if (!connected)
        return false;
    if (!EditQueryParameters(*work->Query, params, this)) {
        TPreviewWork::Release(*work);
        return false;
    }
    const std::string opening = GetLocalizedString("sOpeningQuery", "Opening the query...");
    if (!RunWork(this, work, opening, [](TPreviewWork& w) { w.Database->OpenQueryReconnecting(*w.Query); }))
        return false;
    model_->Reset(std::move(work->Database), std::move(work->Query));
    if (model_->canFetchMore())
        model_->fetchMore();
    grMainDBTableView_->resizeColumnsToContents();
    for (int i = 0; i < model_->columnCount(); ++i)
        grMainDBTableView_->setColumnWidth(i, std::min(grMainDBTableView_->columnWidth(i), 300));
    return true;
}
