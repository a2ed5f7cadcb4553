/*
 * Runs the dialog that edits a filter either as a tree of conditions or as SQL text. Setup makes
 * the dialect's provider and the context, gives the fields to the filter control and tries to
 * parse the filter into it; the page it opens depends on whether that worked. From then on the
 * view shown holds the valid text, and PageChanged converts it to the other view on each switch,
 * or undoes the switch. CheckFilter runs the text against the server and remembers a refusal,
 * which done consults before it lets OK close the dialog.
 */
#include "querybuilder/designer/widgets/fmDataFilterBuilder.h"

#include "ui/MsgDialogs.h"
#include "ui/SQLEditFm.h"
#include "ui/UiServices.h"
#include "engine/CoreMeta.h"
#include "platform/db/DbError.h"
#include "platform/db/DbQuery.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/TextHelpers.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/widgets/vtFilterControl.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/vtQBSyntaxFactory.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These indexes must match the order in which the constructor adds the tabs.
constexpr int kDesignPage = 0;
constexpr int kSqlPage = 1;

}  // namespace

TfmDataFilterBuilder::TfmDataFilterBuilder(QWidget* parent) : TfmBaseDialog(parent) {
    setObjectName("fmDataFilterBuilder");
    setWindowTitle(QString::fromStdString(GetLocalizedString("sDataFilterBuilder", "Data Filter Builder")));
    SetHelpContext(this, 103);
    auto* layout = new QHBoxLayout(DialogPanel());
    pcPages_ = new TvtPageControlBase(DialogPanel());
    pcPages_->setObjectName("pcPages");
    tsDesignView_ = new QWidget;
    tsDesignView_->setObjectName("tsDesignView");
    auto* design = new QVBoxLayout(tsDesignView_);
    laUnavailable_ = new QLabel(tsDesignView_);
    laUnavailable_->setObjectName("laUnavailable");
    laUnavailable_->setWordWrap(true);
    laUnavailable_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    laUnavailable_->hide();
    design->addWidget(laUnavailable_);
    filterControl_ = new TvtFilterControl(tsDesignView_);
    filterControl_->setObjectName("FilterControl");
    design->addWidget(filterControl_, 1);
    tsSqlView_ = new QWidget;
    tsSqlView_->setObjectName("tsSqlView");
    auto* sql = new QVBoxLayout(tsSqlView_);
    sqlEditFrame_ = new TSQLEditFrame(tsSqlView_);
    sqlEditFrame_->setObjectName("SQLEditFrame");
    // The menu is parented to the dialog, which deletes it.
    sqlEditFrame_->SetBarManager(new QMenu(this));
    sql->addWidget(sqlEditFrame_);
    pcPages_->addTab(tsDesignView_, QString::fromStdString(GetLocalizedString("sDesignView", "Design View")));
    pcPages_->addTab(tsSqlView_, QString::fromStdString(GetLocalizedString("sSQLView", "SQL View")));
    layout->addWidget(pcPages_, 1);

    auto* buttons = new QVBoxLayout;
    buCheck_ = new QPushButton(QString::fromStdString(GetLocalizedString("sCheckFilter", "Check Filter")), DialogPanel());
    buCheck_->setObjectName("buCheck");
    buClear_ = new QPushButton(QString::fromStdString(GetLocalizedString("sClearFilter", "Clear Filter")), DialogPanel());
    buClear_->setObjectName("buClear");
    buttons->addWidget(buCheck_);
    buttons->addWidget(buClear_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(buCheck_, &QPushButton::clicked, this, &TfmDataFilterBuilder::CheckFilter);
    connect(buClear_, &QPushButton::clicked, this, &TfmDataFilterBuilder::ClearFilter);
    // Connected after the tabs are added: adding the first tab makes it current and emits
    // currentChanged, which must not reach PageChanged before the dialog is set up.
    connect(pcPages_, &QTabWidget::currentChanged, this, &TfmDataFilterBuilder::PageChanged);
    resize(733, 470);
}

TfmDataFilterBuilder::~TfmDataFilterBuilder() {
    // The context lets go of the provider before the provider goes.
    context_.reset();
    provider_.reset();
}

// The order matters: the provider is needed by the context, and the criteria need the context and
// the fields before the filter can be parsed. The database and the object are kept as plain
// pointers, so they must outlive the dialog.
void TfmDataFilterBuilder::Setup(TCoreDatabase* database, ICoreFieldsOwner* object, const std::string& filter) {
    database_ = database;
    object_ = object;
    const TServerKind kind = database ? database->ServerKind() : TServerKind::None;
    provider_ = VTRHelper::CreateSyntaxProvider(kind);
    context_ = std::make_unique<TvtBaseSQLContext>();
    context_->SetSyntaxProvider(provider_.get());
    std::vector<std::string> names;
    std::vector<TvtValueKind> kinds;
    if (object) {
        // The fields with their types: a value typed for a condition is
        // taken as one of its field's type. A catalog that cannot give the
        // types gives the names.
        TCoreFields& fields = object->GetFields();
        // Fields already fully loaded are not read again. When the refresh yields names alone,
        // typed is false and each field gets the kind Unknown.
        const bool typed = fields.FullyLoaded() || fields.RefreshOrNames();
        for (int i = 0; i < fields.Count(); ++i) {
            const TCoreField& field = *fields.GetItem(i);
            // Both lists grow together, so index i in one belongs to index i in the other.
            names.push_back(field.Name);
            kinds.push_back(typed ? provider_->GetValueKind(FieldDataType(field.FieldType), field.GetTypeText())
                                  : TvtValueKind::Unknown);
        }
    }
    filterControl_->SetFields(names, kinds);
    filterControl_->Criteria().SetContext(context_.get());
    // The SQL view gets the text before the parse is tried, so a filter the tree cannot carry is
    // still there to edit, unchanged.
    sqlEditFrame_->GetLines().SetText(QString::fromStdString(filter));
    bool shown = false;
    try {
        ShowFilterInDesign(filter);
        shown = true;
    } catch (...) {
        ShowNoDesign(CurrentExceptionMessage());
    }
    // The flag keeps PageChanged from converting anything while the first page is chosen;
    // shownPage_ is then taken from the control.
    switching_ = true;
    pcPages_->setCurrentIndex(shown ? kDesignPage : kSqlPage);
    shownPage_ = pcPages_->currentIndex();
    switching_ = false;
}

bool TfmDataFilterBuilder::Execute(QWidget* parent, TCoreDatabase* database, ICoreFieldsOwner* object,
                                   std::string& filter) {
    TfmDataFilterBuilder dialog(parent);
    dialog.Setup(database, object, filter);
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    // Reached on OK alone, so a cancelled dialog leaves the caller's filter as it was.
    filter = dialog.CurrentFilter();
    return true;
}

bool TfmDataFilterBuilder::InDesignView() const { return pcPages_->currentIndex() == kDesignPage; }

// A throwing parse skips the lines below it, so the label and the control keep their earlier
// visibility; the callers catch the exception and call ShowNoDesign.
void TfmDataFilterBuilder::ShowFilterInDesign(const std::string& text) {
    ParseFilterIntoCriteria(*context_, object_ ? object_->GetFullName(true) : std::string(), text,
                            filterControl_->Criteria());
    filterControl_->RebuildView();
    laUnavailable_->hide();
    filterControl_->show();
}

void TfmDataFilterBuilder::ShowNoDesign(const std::string& reason) {
    filterControl_->Clear();
    filterControl_->hide();
    laUnavailable_->setText(QString::fromStdString(reason));
    laUnavailable_->show();
}

std::string TfmDataFilterBuilder::CurrentFilter() const {
    if (InDesignView())
        return filterControl_->FilterText();
    std::string text;
    // The SQL view's text loses its trailing blanks here, so a filter of nothing but blanks counts
    // as empty in CheckFilter.
    TrimTrailingBlanks(sqlEditFrame_->GetLines().Text().toStdString(), text);
    return text;
}

bool TfmDataFilterBuilder::SelectDesignView(bool design) {
    pcPages_->setCurrentIndex(design ? kDesignPage : kSqlPage);
    // The page change runs PageChanged before setCurrentIndex returns, so a refused switch has
    // been undone by now and the comparison gives false. Asking for the page already shown emits
    // no signal and gives true.
    return InDesignView() == design;
}

void TfmDataFilterBuilder::PageChanged(int index) {
    if (switching_ || index == shownPage_)
        return;
    bool refused = true;
    std::string refusal;
    if (index == kSqlPage) {
        // An incomplete condition has no SQL to show, so leaving the design view is refused until
        // it is finished.
        refusal = filterControl_->Criteria().Incomplete();
        if (refusal.empty()) {
            sqlEditFrame_->GetLines().SetText(QString::fromStdString(filterControl_->FilterText()));
            refused = false;
        }
    } else {
        try {
            ShowFilterInDesign(sqlEditFrame_->GetLines().Text().toStdString());
            refused = false;
        } catch (...) {
            refusal = CurrentExceptionMessage();
            ShowNoDesign(refusal);
        }
    }
    // Back on the SQL view before the message: the design view never shows
    // what it could not read.
    switching_ = true;
    // shownPage_ still names the page being left. If SQL (1) to design (0) fails to parse, the
    // index goes back to 1; if design to SQL is refused, it goes back to 0. The signal this raises
    // is ignored because switching_ is set.
    if (refused)
        pcPages_->setCurrentIndex(shownPage_);
    shownPage_ = pcPages_->currentIndex();
    switching_ = false;
    if (refused)
        ShowError(refusal);
}

// Empties both views, so the result is the same whichever is shown, and brings back the control
// that ShowNoDesign may have hidden.
void TfmDataFilterBuilder::ClearFilter() {
    filterControl_->Clear();
    sqlEditFrame_->GetLines().SetText(QString());
    laUnavailable_->hide();
    filterControl_->show();
}

std::string TfmDataFilterBuilder::Incomplete() const {
    return InDesignView() ? filterControl_->Criteria().Incomplete() : std::string();
}

void TfmDataFilterBuilder::CheckFilter() {
    if (!database_ || !object_)
        return;
    if (const std::string why = Incomplete(); !why.empty()) {
        ShowError(why);
        return;
    }
    std::string sql = "select count(*) from " + object_->GetFullName(true);
    const std::string filter = CurrentFilter();
    // A filter a > 1 on a table T gives "select count(*) from T where a > 1"; an empty filter
    // counts the whole table, since a bare "where" would be a syntax error.
    if (!filter.empty())
        sql += " where " + filter;
    int64_t count = 0;
    bool hasRow = false;
    try {
        TvtWaitCursor wait;
        const bool checked = CallReconnecting([&] {
            TDbQuery& query = database_->OpenQuery(sql, 0);
            // A result set that is at its end and its beginning at once has no rows.
            hasRow = !(query.Eof() && query.Bof());
            if (hasRow)
                count = query.Fields(0).AsLargeInt();
            query.Close();
        });
        // When the call was not carried through, nothing is known about the filter, so refused_
        // keeps its earlier value.
        if (!checked)
            return;
    } catch (...) {
        // The exact text is kept, because done compares it with the filter that OK would return.
        refused_ = filter;
        ShowCurrentException();
        return;
    }
    refused_.reset();
    if (!hasRow)
        ShowError(GetLocalizedString("sFilterError", "Unable to check the filter!"));
    else if (count == 1)
        ShowInformation(GetLocalizedString("sFilterKeepsOneRow", "The filter keeps 1 row."));
    else
        ShowInformation(FormatLocalizedString("sFilterKeepsRows", "The filter keeps %d rows.",
                                              {static_cast<long long>(count)}));
}

// Accepting and cancelling both end here, but the checks are for OK alone, so Cancel closes even
// with an unfinished condition. Returning without the base call keeps the dialog open.
void TfmDataFilterBuilder::done(int result) {
    if (result == QDialog::Accepted) {
        // A condition whose value was refused or is missing has no SQL.
        if (const std::string why = Incomplete(); !why.empty()) {
            ShowError(why);
            return;
        }
    }
    // The question depends on the text being the same: after "a >" was refused, changing it to "a
    // > 1" lets OK through without asking, even if it was not checked again.
    if (result == QDialog::Accepted && refused_ && CurrentFilter() == *refused_ &&
        !ConfirmWarningYesNo(GetLocalizedString(
            "sFilterRefusedSave", "The server refused this filter when it was checked. Save it all the same?")))
        return;
    TfmBaseDialog::done(result);
}
