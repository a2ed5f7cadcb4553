/*
 * Shows the builder's catalog objects in one list per page and turns the rows selected there into
 * datasources of the query. Both ways of showing the dialog go through Prepare, which applies the
 * options, fills the schema box and then fills the lists, whose filter is the schema box's index.
 * Each list reads a TvtAddObjectListModel that is refilled as a whole. The button and a double
 * click both end in AddSelected, which works on the page ActivePage reports. The constructor hangs
 * two callbacks on the builder's options and the destructor takes them off, so the builder has to
 * outlive the dialog.
 */
#include "querybuilder/designer/widgets/vtQBAddObjectForm.h"

#include "ui/UiServices.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBImages.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

using namespace vtqbaddobject;

namespace {

// The role under which a row gives its metadata object, as an integer made from the pointer; a
// reader has to cast it back.
constexpr int kObjectRole = Qt::UserRole;
// The page values index the three arrays below as well as pages_, lists_ and models_, so they have
// to stay within 0 to 3 and all the arrays have to keep the same order.
constexpr std::array<TvtObjectPage, 4> kPages{pgTables, pgViews, pgProcedures, pgSynonyms};
// These object names are also parts of the localizer's paths ("pcObjects.tsTables.Caption");
// renaming one here means changing the path in the constructor too.
constexpr std::array<const char*, 4> kPageNames{"tsTables", "tsViews", "tsProcedures", "tsSynonyms"};
constexpr std::array<const char*, 4> kListNames{"lTables", "lViews", "lProcedures", "lSynonyms"};
constexpr std::array<const char*, 4> kPageTexts{"Tables", "Views", "Procedures", "Synonyms"};

}  // namespace

// ---- the list model

int TvtAddObjectListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root index has rows, as Qt expects of a model without
    // children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant TvtAddObjectListModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the present items, because an index kept from before a reset may
    // point past a shorter list.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TvtAddObjectItem& item = items_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return QString::fromStdString(item.Caption);
        case Qt::DecorationRole: {
            // The icon comes from the index shared by the whole model, not from the item's own
            // ImageIndex. An empty variant tells the view that the row has no decoration.
            const QIcon icon = ImageOf(images_, imageIndex_);
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        case kObjectRole: return QVariant::fromValue(reinterpret_cast<quintptr>(item.Object));
        default: return {};
    }
}

void TvtAddObjectListModel::SetItems(std::vector<TvtAddObjectItem> items) {
    // The reset makes attached views drop their selection and current row, and it invalidates
    // every index taken earlier.
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
    ++resets_;
}

void TvtAddObjectListModel::SetImages(const TvtImageList* images, int imageIndex) {
    // The options are applied again on each change of them, so an unchanged image returns here
    // without a repaint of the list.
    if (images_ == images && imageIndex_ == imageIndex)
        return;
    images_ = images;
    imageIndex_ = imageIndex;
    // The items carry the index as well and are kept in step with the model's.
    for (TvtAddObjectItem& item : items_)
        item.ImageIndex = imageIndex;
    // With no items the last row would be -1 and the signal would carry invalid indexes.
    if (!items_.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

// ---- the dialog

TvtAddObjectForm::TvtAddObjectForm(TvtQueryBuilder* builder, QWidget* parent)
    : QDialog(parent), builder_(builder), logic_(&builder->GetSQLContext()), localizer_(this) {
    // The object names set in this constructor are what the localizer's paths below refer to, so
    // they are in place before Localize is called.
    setObjectName("AddObjectForm");
    setWindowTitle(QStringLiteral("Add new object"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    auto* pTop = new QWidget(this);
    pTop->setObjectName("pTop");
    // Panels own their controls in the localizer's paths ("pTop.lInstruction").
    pTop->setProperty("lcFrame", true);
    auto* top = new QGridLayout(pTop);
    top->setContentsMargins(0, 0, 0, 0);
    lInstruction_ = new QLabel(
        QStringLiteral("Select an object and press the \"Add Object\" button to add new object to the query"), pTop);
    lInstruction_->setObjectName("lInstruction");
    lInstruction_->setWordWrap(true);
    lFilterBySchema_ = new QLabel(QStringLiteral("Filter objects by Schema name:"), pTop);
    lFilterBySchema_->setObjectName("lFilterBySchema");
    cbSchemas_ = new QComboBox(pTop);
    cbSchemas_->setObjectName("cbSchemas");
    top->addWidget(lInstruction_, 0, 0, 1, 2);
    top->addWidget(lFilterBySchema_, 1, 0);
    top->addWidget(cbSchemas_, 1, 1);
    top->setColumnStretch(1, 1);
    layout->addWidget(pTop);

    pcObjects_ = new TvtPageControlBase(this);
    pcObjects_->setObjectName("pcObjects");
    pcObjects_->setProperty("lcFrame", true);
    for (TvtObjectPage p : kPages) {
        // Created without a parent: addTab gives the page to the tab widget, which then owns it.
        auto* page = new QWidget;
        page->setObjectName(kPageNames[p]);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(2, 2, 2, 2);
        auto* list = new QListView(page);
        list->setObjectName(kListNames[p]);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Rows are laid out in batches, so a list of thousands of objects does not hold up the
        // window while it is measured.
        list->setLayoutMode(QListView::Batched);
        // The list is the model's parent, so the two are destroyed together.
        auto* model = new TvtAddObjectListModel(list);
        list->setModel(model);
        pageLayout->addWidget(list);
        // An item view receives its mouse events on the viewport, so a filter on the list itself
        // would not see the double click.
        list->viewport()->installEventFilter(this);
        // Connected after setModel, because setModel gives the view a new selection model and a
        // connection to the former one would be lost.
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { UpdateAddButton(); });
        pages_[p] = page;
        lists_[p] = list;
        models_[p] = model;
        pcObjects_->addTab(page, QString::fromLatin1(kPageTexts[p]));
    }
    layout->addWidget(pcObjects_, 1);

    auto* pBottom = new QWidget(this);
    pBottom->setObjectName("pBottom");
    pBottom->setProperty("lcFrame", true);
    auto* bottom = new QHBoxLayout(pBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    bAdd_ = new QPushButton(QStringLiteral("&Add Object"), pBottom);
    bAdd_->setObjectName("bAdd");
    // Enter adds the selection rather than closing the dialog.
    bAdd_->setDefault(true);
    bClose_ = new QPushButton(QStringLiteral("Close"), pBottom);
    bClose_->setObjectName("bClose");
    bottom->addWidget(bAdd_);
    bottom->addWidget(bClose_);
    layout->addWidget(pBottom);

    connect(pcObjects_, &QTabWidget::currentChanged, this, [this] { UpdateAddButton(); });
    // Choosing another schema refills every visible page at once, not just the active one.
    connect(cbSchemas_, &QComboBox::currentIndexChanged, this, [this] { FillLists(); });
    connect(bAdd_, &QPushButton::clicked, this, [this] {
        // Exceptions are shown here, because Qt does not support letting them pass out of a slot
        // through its event loop.
        try {
            AddSelected();
        } catch (...) {
            ShowCurrentException();
        }
    });
    connect(bClose_, &QPushButton::clicked, this, &QDialog::reject);

    // Each path names a control through the panels marked lcFrame above, then its property.
    localizer_.Properties = {"Caption",
                             "pcObjects.tsTables.Caption",
                             "pcObjects.tsViews.Caption",
                             "pcObjects.tsProcedures.Caption",
                             "pcObjects.tsSynonyms.Caption",
                             "pTop.lInstruction.Caption",
                             "pTop.lFilterBySchema.Caption",
                             "pBottom.bAdd.Caption",
                             "pBottom.bClose.Caption"};
    // "(All objects)" follows the language too.
    localizer_.OnLocalize = [this](TvtQBLocalizerBase&) {
        // The first entry is the unfiltered one. The box is still empty when Localize runs in the
        // constructor, hence the check on the count.
        if (cbSchemas_->count() > 0)
            cbSchemas_->setItemText(0, QString::fromStdString(vtQBLocalizedString("vtQBAllObjects", "(All objects)")));
    };
    localizer_.StoreDesignValues();
    localizer_.Localize();

    // The options follow the dialog while it exists.
    TvtAddObjectFormOptions& options = builder_->AddObjectFormOptions();
    // Run once directly, so that the dialog has its look and size before the callbacks can be
    // called from outside.
    ApplyOptions();
    options.ApplyRoutine = [this] { ApplyOptions(); };
    // Lets the options ask for the size the dialog has now, including one the user has just
    // dragged.
    options.FormSize = [this](int& w, int& h) {
        w = width();
        h = height();
        return true;
    };
    pcObjects_->setCurrentIndex(0);
    UpdateAddButton();
}

TvtAddObjectForm::~TvtAddObjectForm() {
    // Both callbacks capture this dialog, so left in place they would be called on a destroyed
    // object.
    TvtAddObjectFormOptions& options = builder_->AddObjectFormOptions();
    options.ApplyRoutine = nullptr;
    options.FormSize = nullptr;
}

// Finds the page by its widget and not by the tab's position. A widget that is none of the four
// counts as the tables page.
TvtObjectPage TvtAddObjectForm::PageOf(const QWidget* tab) const {
    for (TvtObjectPage p : kPages)
        if (pages_[p] == tab)
            return p;
    return pgTables;
}

int TvtAddObjectForm::ActivePage() const {
    // The visibility is asked too, because the control may still hold a current index when its tab
    // is hidden. Callers have to test for -1 before they index an array with the result.
    const int index = pcObjects_->currentIndex();
    return index >= 0 && pcObjects_->isTabVisible(index) ? static_cast<int>(PageOf(pcObjects_->widget(index))) : -1;
}

bool TvtAddObjectForm::SelectPage(TvtObjectPage page) {
    const int index = pcObjects_->indexOf(pages_[page]);
    if (index < 0 || !pcObjects_->isTabVisible(index))
        return false;
    pcObjects_->setCurrentIndex(index);
    return true;
}

std::vector<std::string> TvtAddObjectForm::Captions(TvtObjectPage page) const {
    std::vector<std::string> captions;
    for (const TvtAddObjectItem& item : models_[page]->Items())
        captions.push_back(item.Caption);
    return captions;
}

void TvtAddObjectForm::ApplyOptions() {
    const TvtAddObjectFormOptions& o = builder_->AddObjectFormOptions();
    const TvtAddObjectSizeConstraints c = o.GetConstraints();
    setMinimumSize(c.MinWidth, c.MinHeight);
    // A maximum of 0 or less means no limit: MaxWidth 0 and MaxHeight 600 give a dialog of free
    // width that is at most 600 high.
    setMaximumSize(c.MaxWidth > 0 ? c.MaxWidth : QWIDGETSIZE_MAX, c.MaxHeight > 0 ? c.MaxHeight : QWIDGETSIZE_MAX);
    // The stored size is applied when it changed, so that a size the user
    // gave the open dialog survives other option changes.
    const int w = o.EffectiveWidth(), h = o.EffectiveHeight();
    // For example, with 500 stored and applied, a dialog dragged to 700 keeps 700 when an image
    // list changes, since 500 still equals appliedWidth_. The first call always sizes the dialog
    // if the options give no negative size, as both fields start at -1.
    if (w != appliedWidth_ || h != appliedHeight_) {
        appliedWidth_ = w;
        appliedHeight_ = h;
        resize(w, h);
    }

    // A hidden page's tab goes (another tab becomes active); the page stays
    // in the page control, so its place and its translated caption remain.
    const TvtImageList* small = o.GetImageListSmall();
    const TvtImageList* large = o.GetImageListLarge();
    for (TvtObjectPage p : kPages) {
        // Found each time by the page's widget; the tabs are only hidden and not removed, so the
        // page is always there.
        const int at = pcObjects_->indexOf(pages_[p]);
        pcObjects_->setTabVisible(at, o.PageVisible(p));
        pcObjects_->setTabIcon(at, ImageOf(small, o.PageImageIndex(p)));
    }

    for (TvtObjectPage p : kPages) {
        if (!o.PageVisible(p))
            continue;
        QListView* list = lists_[p];
        const TvtViewStyle style = o.GetListViewStyle();
        // Large images are used only in the icon style and only when a large list is set; every
        // other case takes the small one, which may be null.
        const TvtImageList* images = style == vsIcon && large ? large : small;
        switch (style) {
            case vsIcon:
                list->setViewMode(QListView::IconMode);
                list->setFlow(QListView::LeftToRight);
                list->setWrapping(true);
                break;
            // Differs from vsList only in the flow: here the items fill a row before the next
            // begins, there a column.
            case vsSmallIcon:
                list->setViewMode(QListView::ListMode);
                list->setFlow(QListView::LeftToRight);
                list->setWrapping(true);
                break;
            case vsList:
                list->setViewMode(QListView::ListMode);
                list->setFlow(QListView::TopToBottom);
                list->setWrapping(true);
                break;
            case vsReport:
                list->setViewMode(QListView::ListMode);
                list->setFlow(QListView::TopToBottom);
                // Without wrapping the items stay in one column that scrolls down.
                list->setWrapping(false);
                break;
        }
        list->setResizeMode(QListView::Adjust);
        // Without an image list the icon size still needs a value, and 16 by 16 is used.
        list->setIconSize(images ? images->Size() : QSize(16, 16));
        models_[p]->SetImages(images, o.PageImageIndex(p));
    }
    // Hiding a tab may have changed the active page or left none, and the button depends on both.
    UpdateAddButton();
}

void TvtAddObjectForm::FillSchemas() {
    // Clearing and refilling the box would otherwise signal index changes and run FillLists on a
    // half-filled box. The lists are therefore not refreshed from here; the caller runs FillLists
    // afterwards.
    const QSignalBlocker blocker(cbSchemas_);
    // Read before clear(), which resets the box's index to -1.
    int selected = cbSchemas_->currentIndex();
    const std::vector<std::string> items = logic_.FillSchemas(builder_->GetMetadataContainer(), selected);
    cbSchemas_->clear();
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items)
        texts.append(QString::fromStdString(item));
    cbSchemas_->addItems(texts);
    cbSchemas_->setEnabled(TvtAddObjectLists::SchemasEnabled(items));
    cbSchemas_->setCurrentIndex(selected);
}

void TvtAddObjectForm::FillLists() {
    const TvtAddObjectFormOptions& o = builder_->AddObjectFormOptions();
    // The catalog is sorted once and the result shared by all the pages; FillList then picks out
    // what belongs to each.
    const std::vector<TvtMetadataObject*> sorted = vtqbtree::SortCatalogObjects(
        builder_->GetMetadataContainer(),
        static_cast<vtqbtree::TvtObjectsSorting>(builder_->TreeOptionsMetadata().GetSortingType()),
        builder_->GetUseAltNames());
    const vtqbtree::TvtMetadataTreeSettings show = MetadataTreeSettings(builder_->TreeOptionsMetadata());
    // An empty box has the index -1, which is taken as 0, the entry for all objects.
    const int filter = std::max(cbSchemas_->currentIndex(), 0);
    for (TvtObjectPage p : kPages) {
        if (!o.PageVisible(p)) {
            // A hidden page is never filled; it keeps no stale objects either.
            if (!models_[p]->Items().empty())
                models_[p]->SetItems({});
            continue;
        }
        models_[p]->SetItems(
            logic_.FillList(sorted, p, show, filter, builder_->GetObjectPrefixSkipping(), o.PageImageIndex(p)));
    }
    // A model reset clears the selection without a selectionChanged signal, so the button would
    // stay enabled over a list with nothing selected.
    UpdateAddButton();
}

void TvtAddObjectForm::UpdateAddButton() {
    const int page = ActivePage();
    // The page is tested first, since -1 would index outside lists_.
    bAdd_->setEnabled(page >= 0 && lists_[page]->selectionModel()->hasSelection());
}

void TvtAddObjectForm::AddSelected() {
    // Without an active sub-query, an active union part in it or a shown page there is nowhere to
    // add to or take from, and the call does nothing.
    TvtSubQuery* sub = builder_->GetActiveSubQuery();
    TvtUnionSubQuery* part = sub ? sub->GetActiveUnionSubQuery() : nullptr;
    const int page = ActivePage();
    if (!part || page < 0)
        return;
    QModelIndexList rows = lists_[page]->selectionModel()->selectedRows();
    // selectedRows gives no promise about order; sorting adds the objects from top to bottom
    // whatever order they were clicked in.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // Taken first: adding may reload what the lists show.
    std::vector<TvtAddObjectItem> chosen;
    for (const QModelIndex& row : rows)
        chosen.push_back(models_[page]->Items()[static_cast<size_t>(row.row())]);
    // An exception ends the loop: the objects before it stay in the query, the ones after it are
    // not added, and the caller's handler shows the message.
    for (const TvtAddObjectItem& item : chosen) {
        TvtMetadataObject* object = item.Object;
        switch (static_cast<TvtObjectPage>(page)) {
            case pgTables:
                // Links are created only for tables, only when the option asks for them and only
                // when AddObject returned a datasource.
                if (TvtDatasource* d = part->AddObject(object->GetFullName()))
                    if (builder_->LinkOptions().GetCreateLinksFromRelations())
                        part->CreateLinksFromRelations(d);
                break;
            case pgViews:
            case pgSynonyms: part->AddObject(object->GetFullName()); break;
            case pgProcedures:
                // A procedure goes in as text, with an alias worked out from the caption its row
                // shows.
                part->AddObjectByText(object->GetFullName().GetText(), ProcedureAliasFromCaption(item.Caption));
                break;
        }
    }
}

void TvtAddObjectForm::Position() {
    const TvtFormPosition position = builder_->AddObjectFormOptions().GetPosition();
    // Stays invalid until a case below finds a rectangle; if none does, the dialog is not moved.
    QRect area;
    switch (position) {
        case poMainFormCenter:
        case poOwnerFormCenter:
            // A missing or hidden owner leaves the area invalid, and the fall through then centres
            // the dialog on the primary screen.
            if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr; owner && owner->isVisible())
                area = owner->frameGeometry();
            [[fallthrough]];
        case poScreenCenter:
        case poDesktopCenter:
            if (!area.isValid())
                if (QScreen* screen = QGuiApplication::primaryScreen())
                    area = screen->availableGeometry();
            break;
        default: break;
    }
    // For a screen area of 1920 by 1080 at the origin the centre is (959, 539), so a dialog of 600
    // by 400 is moved to (659, 339).
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

void TvtAddObjectForm::Prepare() {
    // The options come first because Position needs the final size, and the schemas come before
    // the lists because the lists are filtered by the chosen one.
    ApplyOptions();
    FillSchemas();
    FillLists();
    // A dialog that is already open stays where the user put it.
    if (!isVisible())
        Position();
}

int TvtAddObjectForm::ShowModal() {
    Prepare();
    return UiServices().ExecDialog(*this);
}

void TvtAddObjectForm::ShowModeless() {
    Prepare();
    show();
    // When the dialog was already open show() changes nothing, and these two calls bring it to the
    // front.
    raise();
    activateWindow();
}

void TvtAddObjectForm::hideEvent(QHideEvent* event) {
    // The size the user left the dialog at is kept for the next time.
    TvtAddObjectFormOptions& options = builder_->AddObjectFormOptions();
    options.StoreFormSize(width(), height());
    // Taking over what the options now report makes the next ApplyOptions see no change of size
    // and leave the dialog as it is.
    appliedWidth_ = options.EffectiveWidth();
    appliedHeight_ = options.EffectiveHeight();
    QDialog::hideEvent(event);
}

bool TvtAddObjectForm::eventFilter(QObject* watched, QEvent* event) {
    // The double click adds the whole selection of the active page, not just the row under the
    // mouse.
    if (event->type() == QEvent::MouseButtonDblClick)
        for (QListView* list : lists_)
            if (watched == list->viewport() && list->currentIndex().isValid()) {
                try {
                    AddSelected();
                } catch (...) {
                    ShowCurrentException();
                }
                // Reported as handled, so the list does not process the double click as well.
                return true;
            }
    return QDialog::eventFilter(watched, event);
}
