/*
 * Runs a query for preview and shows its rows in a read-only grid. TSimpleDataFrame::Open connects
 * and opens on background threads, then gives the database and query to TSimpleDataModel, which
 * reads rows in blocks as the view scrolls. A read to the end moves both into a TPreviewWork for a
 * worker, and a timer collects the rows until the connection comes back. One side at a time owns
 * the connection: the work's lock, with Finished and Abandoned, settles who frees it.
 * TWholeValueDelegate and the frame's width fitting keep numbers and dates from being shown cut.
 */
#include "ui/SimpleDataFm.h"

#include "ui/InputParamsFm.h"
#include "ui/MsgDialogs.h"
#include "ui/UiServices.h"
#include "ui/WaitThreadF.h"
#include "platform/db/DbError.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/BackgroundThreads.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exception.h"
#include "platform/sys/Format.h"
#include "platform/sys/FormatSettings.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <iterator>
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

}  // namespace

// What a worker thread works on: it owns the preview's database and query
// while it runs; the GUI thread takes them back after the hand-over (under
// the lock), or, when the user stopped the wait or closed the preview, the
// thread frees them when it ends. A fetch to the end also hands over the
// rows it reads.
struct TPreviewWork {
    // Guards Finished, Abandoned, Error and Rows while both threads may touch them. Database and
    // Query are used without it during a step: until Finished is set they belong to the worker
    // alone.
    std::mutex Lock;
    bool Finished = false;
    bool Abandoned = false;
    std::exception_ptr Error;
    std::unique_ptr<TCoreDatabase> Database;
    std::unique_ptr<TDbQuery> Query;
    std::atomic<bool> Stop{false};
    std::vector<std::vector<QVariant>> Rows;

    // Frees the query before the database it was created from. It must not take the lock itself,
    // as StartWork and RunWork call it with the lock held. Errors from disconnecting are dropped,
    // since by then nobody waits for the connection.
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

namespace {

// Runs the step on a background thread; the work ends Finished, with the
// step's error, and freed there when it was abandoned meanwhile.
void StartWork(const std::shared_ptr<TPreviewWork>& work, std::function<void(TPreviewWork&)> step) {
    {
        std::lock_guard<std::mutex> lock(work->Lock);
        // One work serves several steps in turn, as in Open, so the flag of the step before has to
        // be taken back before the next one starts.
        work->Finished = false;
    }
    BackgroundThreads().Start([work, step = std::move(step)] {
        std::exception_ptr error;
        try {
            step(*work);
        } catch (...) {
            error = std::current_exception();
        }
        // Setting Finished and testing Abandoned under one lock leaves exactly one owner: either
        // the GUI sees Finished and takes the connection, or it set Abandoned first and the
        // connection is freed here.
        std::lock_guard<std::mutex> lock(work->Lock);
        work->Error = error;
        work->Finished = true;
        if (work->Abandoned)
            TPreviewWork::Release(*work);
    });
}

// Runs the step on a worker thread while the wait form shows; false when
// the user stopped the wait (the work is then abandoned to the thread).
// Rethrows the step's error.
bool RunWork(QWidget* owner, const std::shared_ptr<TPreviewWork>& work, const std::string& text,
             std::function<void(TPreviewWork&)> step) {
    StartWork(work, std::move(step));

    auto finished = [&work] {
        std::lock_guard<std::mutex> lock(work->Lock);
        return work->Finished;
    };
    bool stopped = false;
    if (!finished()) {
        TfmWaitThread* wait = ShowWaitForm(owner, text);
        // The nested event loop below keeps the program handling events; the modal form keeps the
        // user from starting something else meanwhile, such as another Open.
        wait->setWindowModality(Qt::ApplicationModal);
        QEventLoop loop;
        QTimer poll;
        // The worker only sets a flag, so the GUI thread looks at it every 10 ms. With the loop as
        // context, both connections end when it is destroyed, and their references to locals with
        // them.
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
    // A stop that comes just as the step ends is disregarded: the step's result or error is there,
    // so it is used. Otherwise the worker owns Database and Query from here on, and the caller
    // must not touch them.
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

TSimpleDataModel::TSimpleDataModel(QObject* parent) : QAbstractTableModel(parent) {
    fetchTimer_ = new QTimer(this);
    // Often enough for the count to run and the grid to follow, seldom
    // enough that the grid is not busy with rows.
    fetchTimer_->setInterval(50);
    connect(fetchTimer_, &QTimer::timeout, this, &TSimpleDataModel::TakeFetched);
}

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

// Takes over an opened query, whose fields and emptiness are read at once. Rows are not read here,
// so the caller follows with fetchMore. A fetch still running is dropped first, or its rows would
// land among those of the new query.
void TSimpleDataModel::Reset(std::unique_ptr<TCoreDatabase> database, std::unique_ptr<TDbQuery> query) {
    DropFetch();
    beginResetModel();
    rows_.clear();
    editors_.clear();
    whole_.clear();
    names_.clear();
    database_ = std::move(database);
    query_ = std::move(query);
    for (int i = 0; i < query_->FieldCount(); ++i) {
        const TFieldType type = query_->Fields(i).DataType();
        editors_.push_back(EditorOf(type));
        // Columns whose values would mislead if cut: the delegate shows ### for them when they
        // don't fit, and the frame widens them.
        whole_.push_back(IsNumericFieldType(type) || editors_.back() == edDate || editors_.back() == edTime);
        names_ << QString::fromStdString(query_->Fields(i).DisplayName());
    }
    // An empty query counts as read to its end, so fetchMore never asks it for a first row.
    atEnd_ = query_->IsEmpty();
    cutShortBy_.clear();
    endResetModel();
}

void TSimpleDataModel::Clear() {
    DropFetch();
    beginResetModel();
    rows_.clear();
    editors_.clear();
    whole_.clear();
    names_.clear();
    atEnd_ = true;
    cutShortBy_.clear();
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

QVariant TSimpleDataModel::ReadValue(const TField& field, TEditor editor) {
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
    // BCD and currency values leave this function as text, so their digits don't pass through a
    // double here.
    default:
        break;
    }
    if (editor == edBlob) {
        const std::string_view bytes = field.BlobData();
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return QString::fromStdString(field.AsString());
}

// Uses only its arguments, so FetchToEnd's worker can call it with its own copy of the editors
// while the model lives on in the GUI thread.
TSimpleDataModel::TRow TSimpleDataModel::ReadRow(TDbQuery& query, const std::vector<TEditor>& editors) {
    TRow row;
    row.reserve(editors.size());
    for (size_t i = 0; i < editors.size(); ++i)
        row.push_back(ReadValue(query.Fields(static_cast<int>(i)), editors[i]));
    return row;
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
    // Dates as the program writes them everywhere: the user's date format,
    // whose years always have all their digits.
    auto date = [](QDate d) {
        return QString::fromStdString(DateToStr(EncodeDate(d.year(), d.month(), d.day()), UserFormatSettings()));
    };
    switch (editor) {
    case edDate:
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime stamp = value.toDateTime();
            if (stamp.time() == QTime(0, 0))
                return date(stamp.date());
            return date(stamp.date()) + ' ' + stamp.time().toString("HH:mm:ss");
        }
        return date(value.toDate());
    case edTime:
        return value.toTime().toString("HH:mm:ss");
    case edBlob:
        return QStringLiteral("(BLOB)");
    case edSpin:
        // Fifteen significant digits hide the noise of binary fractions: a stored 0.1 + 0.2 shows
        // as 0.3, not 0.30000000000000004.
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
        // Names a column by its position, so section 2 is grMainDBTableView_Column2; the frame's
        // ColumnName reads this role.
        if (role == ColumnNameRole)
            return QStringLiteral("grMainDBTableView_Column%1").arg(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TSimpleDataModel::canFetchMore(const QModelIndex& parent) const {
    // While a worker reads, query_ has moved into fetch_, so a scrolling view is told there is
    // nothing to fetch.
    return !parent.isValid() && query_ && !atEnd_ && !fetch_;
}

// Called by the view as it scrolls, on the GUI thread, so it stops after BlockRows rows. When
// reading fails, the rows of the block read before the error are still appended.
void TSimpleDataModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    std::vector<TRow> block;
    try {
        for (int n = 0; n < BlockRows && !query_->Eof(); ++n) {
            block.push_back(ReadRow(*query_, editors_));
            query_->Next();
        }
        // Next keeps the last row and sets Eof: that row was read above.
        atEnd_ = query_->Eof();
    } catch (...) {
        EndedByError();
    }
    AppendRows(block);
}

// Must be called from inside a catch block: the bare throw rethrows the exception being handled
// there to learn its type. Reading then counts as ended, and cutShortBy_ holds the reason for the
// status line.
void TSimpleDataModel::EndedByError() {
    atEnd_ = true;
    bool lost = false;
    try {
        throw;
    } catch (const EDatabaseError& e) {
        lost = e.IsConnectionLost();
    } catch (...) {
    }
    cutShortBy_ = lost ? GetLocalizedString("sPreviewConnectionLost", "the connection was lost")
                       : GetLocalizedString("sPreviewReadFailed", "an error ended the reading");
    const std::string message = CurrentExceptionMessage();
    // Shown from the event loop, as fetchMore is called from inside the view and a message box
    // there would let it be re-entered. With the model as context, the call is dropped when the
    // model is gone.
    QTimer::singleShot(0, this, [message] { ShowError(message); });
}

void TSimpleDataModel::AppendRows(std::vector<TRow>& rows) {
    // An insert of no rows would give beginInsertRows a last row before the first. With 200 rows
    // held and 100 new ones the range is 200 to 299.
    if (rows.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (auto& row : rows)
        rows_.push_back(std::move(row));
    endInsertRows();
}

void TSimpleDataModel::FetchToEnd() {
    if (!canFetchMore())
        return;
    fetch_ = std::make_shared<TPreviewWork>();
    fetch_->Database = std::move(database_);
    fetch_->Query = std::move(query_);
    stopping_ = false;
    // The editors are copied because the worker must not touch the model, which can be reset or
    // destroyed while it reads.
    StartWork(fetch_, [editors = editors_](TPreviewWork& work) {
        TDbQuery& query = *work.Query;
        std::vector<TRow> block;
        auto handOver = [&] {
            std::lock_guard<std::mutex> lock(work.Lock);
            if (work.Rows.empty())
                work.Rows.swap(block);
            else
                std::move(block.begin(), block.end(), std::back_inserter(work.Rows));
            block.clear();
        };
        while (!work.Stop && !query.Eof()) {
            block.push_back(ReadRow(query, editors));
            query.Next();
            if (block.size() >= static_cast<size_t>(BlockRows))
                handOver();
        }
        handOver();
    });
    fetchTimer_->start();
    emit FetchChanged();
}

void TSimpleDataModel::StopFetch() {
    if (!fetch_)
        return;
    // Only asks the worker to end, which it does after the row it is reading. The rows read so far
    // are kept, and once TakeFetched has the connection back, reading can go on from there.
    fetch_->Stop = true;
    stopping_ = true;
    emit FetchChanged();
}

void TSimpleDataModel::TakeFetched() {
    if (!fetch_)
        return;
    std::vector<TRow> rows;
    bool finished;
    {
        // Rows and Finished are read together: the worker hands over its last rows before it sets
        // Finished, so when the flag is seen the rows taken here are the last.
        std::lock_guard<std::mutex> lock(fetch_->Lock);
        rows.swap(fetch_->Rows);
        finished = fetch_->Finished;
    }
    if (finished) {
        // The worker has ended: the connection is the grid's again.
        fetchTimer_->stop();
        std::shared_ptr<TPreviewWork> work = std::move(fetch_);
        database_ = std::move(work->Database);
        query_ = std::move(work->Query);
        if (work->Error) {
            try {
                std::rethrow_exception(work->Error);
            } catch (...) {
                EndedByError();
            }
        } else {
            // After a stop before the last row Eof is still false, and the model goes back to
            // reading block by block.
            atEnd_ = query_->Eof();
        }
    }
    AppendRows(rows);
    emit FetchChanged();
}

// Gives up the fetch without waiting. A worker that has finished leaves the connection to be freed
// here; one still reading is told to stop and frees it itself, by the Abandoned test in StartWork.
void TSimpleDataModel::DropFetch() {
    if (!fetch_)
        return;
    fetchTimer_->stop();
    bool finished;
    {
        std::lock_guard<std::mutex> lock(fetch_->Lock);
        fetch_->Stop = true;
        finished = fetch_->Finished;
        fetch_->Abandoned = !finished;
    }
    if (finished)
        TPreviewWork::Release(*fetch_);
    fetch_.reset();
}

// ---------------------------------------------------------------------------
// TWholeValueDelegate

bool TWholeValueDelegate::Fits(const QStyleOptionViewItem& option) {
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The margin is kept free on both sides of the text, so twice its width comes off: with a
    // metric of 2 it is 3, and a room of 60 pixels holds text up to 54.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
    return option.fontMetrics.horizontalAdvance(option.text) <= room.width() - 2 * margin;
}

QString TWholeValueDelegate::ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    const auto* model = qobject_cast<const TSimpleDataModel*>(index.model());
    // A cut number can be read as another one, 12345 as 123, so such a column shows marks instead.
    // Columns that may be cut keep their text for the style to shorten.
    if (model && model->KeepsWhole(index.column()) && !Fits(shown))
        return QStringLiteral("###");
    return shown.text;
}

void TWholeValueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    shown.text = ShownText(option, index);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // Drawn through the style directly: the base class's paint would call initStyleOption again
    // and bring the full text back.
    style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, option.widget);
}

bool TWholeValueDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event && event->type() == QEvent::ToolTip && ShownText(option, index) == QStringLiteral("###")) {
        QToolTip::showText(event->globalPos(), index.data().toString(), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------------------
// TSimpleDataFrame

TSimpleDataFrame::TSimpleDataFrame(QWidget* parent) : TBaseFrame(parent) {
    setObjectName("SimpleDataFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    grMainDBTableView_ = new QTableView(this);
    grMainDBTableView_->setObjectName("grMainDBTableView");
    model_ = new TSimpleDataModel(this);
    grMainDBTableView_->setModel(model_);
    grMainDBTableView_->setItemDelegate(new TWholeValueDelegate(grMainDBTableView_));
    grMainDBTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grMainDBTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grMainDBTableView_->horizontalHeader()->setSectionsMovable(false);
    grMainDBTableView_->verticalHeader()->setDefaultSectionSize(grMainDBTableView_->fontMetrics().height() + 6);
    grMainDBTableView_->setWordWrap(false);
    grMainDBTableView_->installEventFilter(this);
    grMainDBTableView_->viewport()->installEventFilter(this);
    layout->addWidget(grMainDBTableView_);

    paStatus_ = new QWidget(this);
    paStatus_->setObjectName("paStatus");
    auto* status = new QHBoxLayout(paStatus_);
    status->setContentsMargins(4, 2, 4, 2);
    laRows_ = new QLabel(paStatus_);
    laRows_->setObjectName("laRows");
    buStop_ = new QPushButton(QString::fromStdString(GetLocalizedString("sStop", "Stop")), paStatus_);
    buStop_->setObjectName("buStop");
    buStop_->hide();
    status->addWidget(laRows_, 1);
    status->addWidget(buStop_);
    layout->addWidget(paStatus_);
    paStatus_->hide();

    connect(buStop_, &QPushButton::clicked, model_, &TSimpleDataModel::StopFetch);
    connect(model_, &TSimpleDataModel::FetchChanged, this, &TSimpleDataFrame::FetchChanged);
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        FitWholeValues();
        ShowRows();
    });
    // A width the user gives a column stays; the grid's own follow the rows.
    connect(grMainDBTableView_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        // fitting_ is set while the frame itself sets widths; without this test those columns
        // would count as the user's and FitWholeValues would skip them from then on.
        if (!fitting_)
            userSized_.insert(column);
    });
    QScrollBar* bar = grMainDBTableView_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &TSimpleDataFrame::FitWholeValues);
    // Dragged to its end, the scroll bar reads to the end; the wheel and the
    // arrows still read block by block.
    connect(bar, &QScrollBar::sliderMoved, this, [this, bar](int value) {
        if (value >= bar->maximum())
            FetchToEnd(gScroll);
    });
}

TSimpleDataFrame::~TSimpleDataFrame() = default;

QString TSimpleDataFrame::ColumnName(int column) const {
    return model_->headerData(column, Qt::Horizontal, TSimpleDataModel::ColumnNameRole).toString();
}

void TSimpleDataFrame::Close() {
    goal_.reset();
    userSized_.clear();
    model_->Clear();
    ShowRows();
}

// Works in three stages: connect and create the query on a worker, ask for the parameters here,
// open the query on a worker. False means that a wait was stopped or EditQueryParameters returned
// false; errors of the two steps come out as exceptions. In each case the old preview is already
// closed.
bool TSimpleDataFrame::Open(const std::string& sql, TQueryParameters& params) {
    Close();
    if (!database_)
        throw Exception(GetLocalizedString("sNoDatabase", "There is no database to run the statement on."));
    auto work = std::make_shared<TPreviewWork>();
    // A clone gives the preview a connection it can hand to a worker or abandon, apart from the
    // frame's own database object.
    work->Database = database_->Clone();
    const std::string connecting = GetLocalizedString("sConnectingToDB", "Connecting to the database...");
    // The SQL is captured by value, since after a stop the worker may still run when Open has
    // returned and its arguments are gone.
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
        // No worker is running at this point, so the connection has to be closed on this side.
        TPreviewWork::Release(*work);
        return false;
    }
    const std::string opening = GetLocalizedString("sOpeningQuery", "Opening the query...");
    if (!RunWork(this, work, opening, [](TPreviewWork& w) { w.Database->OpenUserQuery(*w.Query); }))
        return false;
    model_->Reset(std::move(work->Database), std::move(work->Query));
    if (model_->canFetchMore())
        model_->fetchMore();
    {
        const QScopedValueRollback<bool> fitting(fitting_, true);
        grMainDBTableView_->resizeColumnsToContents();
        // Long texts may be cut with "..."; numbers and dates keep their room.
        for (int i = 0; i < model_->columnCount(); ++i)
            if (!model_->KeepsWhole(i))
                grMainDBTableView_->setColumnWidth(i, std::min(grMainDBTableView_->columnWidth(i), 300));
    }
    ShowRows();
    return true;
}

// Widens, never narrows, the columns whose values must be whole, by the rows in sight, and leaves
// hidden columns and those the user sized alone. It measures only the texts to find the widest
// value of a column, then asks the costlier size hint for that one cell.
void TSimpleDataFrame::FitWholeValues() {
    QTableView& grid = *grMainDBTableView_;
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const int top = std::max(grid.rowAt(0), 0);
    // rowAt gives -1 below the last row; the rows then end inside the viewport and the last one is
    // the bottom.
    int bottom = grid.rowAt(grid.viewport()->height() - 1);
    if (bottom < 0)
        bottom = rows - 1;
    const QFontMetrics metrics(grid.font());
    const QScopedValueRollback<bool> fitting(fitting_, true);
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (!model_->KeepsWhole(column) || grid.isColumnHidden(column) || userSized_.count(column))
            continue;
        int widest = -1;
        int widestRow = -1;
        for (int row = top; row <= bottom; ++row) {
            const int width = metrics.horizontalAdvance(model_->data(model_->index(row, column)).toString());
            if (width > widest) {
                widest = width;
                widestRow = row;
            }
        }
        // The grid line takes one pixel of the column: a hint of 80 needs 81, so a width of 75
        // grows and one of 90 stays.
        const int needed =
            grid.sizeHintForIndex(model_->index(widestRow, column)).width() + (grid.showGrid() ? 1 : 0);
        if (needed > grid.columnWidth(column))
            grid.setColumnWidth(column, needed);
    }
}

void TSimpleDataFrame::FetchToEnd(TGoal goal) {
    if (!model_->canFetchMore())
        return;
    goal_ = goal;
    model_->FetchToEnd();
}

void TSimpleDataFrame::FetchChanged() {
    // The jump waits until all rows are there. gCurrent moves the current cell to the last row in
    // its own column, or in column 0 when there is no current cell; the other goal only scrolls.
    if (goal_ && model_->AllRowsRead() && model_->rowCount() > 0) {
        const int last = model_->rowCount() - 1;
        if (*goal_ == gCurrent) {
            const int column = std::max(grMainDBTableView_->currentIndex().column(), 0);
            grMainDBTableView_->setCurrentIndex(model_->index(last, column));
            grMainDBTableView_->scrollTo(model_->index(last, column));
        } else {
            grMainDBTableView_->scrollToBottom();
        }
    }
    // Forgotten also when the fetch was stopped or failed, so that a later one doesn't jump for
    // it.
    if (!model_->Fetching())
        goal_.reset();
    ShowRows();
}

void TSimpleDataFrame::ShowRows() {
    const bool open = model_->columnCount() > 0;
    paStatus_->setVisible(open);
    buStop_->setVisible(model_->Fetching());
    buStop_->setEnabled(!model_->Stopping());
    if (!open)
        return;
    const std::string count = QLocale().toString(model_->rowCount()).toStdString();
    std::string text;
    // The order matters: a read ended by an error also sets atEnd_, so the cut-short text has to
    // be tried before the plain row count.
    if (model_->Fetching())
        text = model_->Stopping()
                   ? FormatLocalizedString("sPreviewStopping", "Stopping... %s rows read so far.", {count})
                   : FormatLocalizedString("sPreviewReading", "Reading rows: %s so far.", {count});
    else if (model_->CutShort())
        text = model_->rowCount() == 1
                   ? FormatLocalizedString("sPreviewOneRowCutShort", "1 row read; %s", {model_->CutShortBy()})
                   : FormatLocalizedString("sPreviewCutShort", "%s rows read; %s", {count, model_->CutShortBy()});
    else if (model_->AllRowsRead())
        text = model_->rowCount() == 1 ? GetLocalizedString("sPreviewOneRow", "1 row")
                                       : FormatLocalizedString("sPreviewRows", "%s rows", {count});
    else
        text = FormatLocalizedString("sPreviewRowsSoFar", "%s rows read so far; Ctrl+End reads them all.", {count});
    laRows_->setText(QString::fromStdString(text));
}

bool TSimpleDataFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grMainDBTableView_->viewport() && event->type() == QEvent::Resize)
        FitWholeValues();
    if (watched == grMainDBTableView_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Taken from the view while rows are missing, as it would go to the last row loaded. Once
        // all are read, the key passes through to it.
        if (key->key() == Qt::Key_End && (key->modifiers() & Qt::ControlModifier) && model_->canFetchMore()) {
            FetchToEnd(gCurrent);
            return true;
        }
    }
    return TBaseFrame::eventFilter(watched, event);
}
