/*
 * Runs the dialog in which a query is written as SQL or drawn in a design view, then executed into
 * a data tab. Setup creates the dialect provider, the query builder, the plain text SQL builder
 * and the metadata provider, whose handlers read the core catalog on demand, and joins them to the
 * design panes and trees. SelectView moves the text between the SQL editor and the query builder,
 * and GetQueryText reads from whichever view is shown. The query builder gets its helpers as raw
 * pointers, so the destructor takes the parts down in a fixed order. The catalog itself is
 * refreshed when the dialog is first shown.
 */
#include "querybuilder/designer/widgets/fmQueryBuilder.h"

#include "ui/MsgDialogs.h"
#include "ui/SQLEditFm.h"
#include "ui/SimpleDataFm.h"
#include "ui/SqlFiles.h"
#include "ui/UiServices.h"
#include "engine/CoreMeta.h"
#include "engine/ExportCommon.h"
#include "platform/db/DbError.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/TextHelpers.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBEventMetaProvider.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtSQLBuilderPlainText.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBSyntaxFactory.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBImages.h"
#include "querybuilder/designer/widgets/vtQBQueryTabs.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kFileFilter = "SQL Files (*.sql);;Text Files (*.txt);;All Files (*)";

}  // namespace

TfmQueryBuilder::TfmQueryBuilder(QWidget* parent) : TfmBaseDialog(parent) {
    setObjectName("fmQueryBuilder");
    setWindowTitle(QString::fromStdString(GetLocalizedString("sQueryBuilder", "Query Builder")));
    SetHelpContext(this, 1100);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(DialogPanel());
    layout->setContentsMargins(0, 0, 0, 0);

    bmMain_ = new QToolBar(QStringLiteral("Query Builder"), DialogPanel());
    bmMain_->setObjectName("bmMain");
    bmMain_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Makes an action owned by the dialog; each text is given as an id for the localized string
    // and an English default.
    auto action = [this](const char* name, const char* textId, const char* text, const char* hintId,
                         const char* hint) {
        auto* a = new QAction(QString::fromStdString(GetLocalizedString(textId, text)), this);
        a->setObjectName(name);
        a->setToolTip(QString::fromStdString(GetLocalizedString(hintId, hint)));
        return a;
    };
    aLoadQuery_ = action("aLoadQuery", "sOpenQuery", "Open query", "sOpenQueryHint", "Open query...");
    aSaveQuery_ = action("aSaveQuery", "sSaveQuery", "Save query to file", "sSaveQueryHint", "Save query to file...");
    aExecute_ = action("aExecute", "sExecute", "Execute", "sExecuteHint", "Execute query");
    aSQLView_ = action("aSQLView", "sSQLView", "SQL View", "sSQLViewHint", "Switch to SQL View");
    aDesignView_ = action("aDesignView", "sDesignView", "Design View", "sDesignViewHint", "Switch to Design View");
    aSQLView_->setCheckable(true);
    aDesignView_->setCheckable(true);
    // A QActionGroup is exclusive by default, so checking one view's action unchecks the other.
    auto* group = new QActionGroup(this);
    group->addAction(aSQLView_);
    group->addAction(aDesignView_);
    bmMain_->addAction(aLoadQuery_);
    bmMain_->addAction(aSaveQuery_);
    bmMain_->addSeparator();
    bmMain_->addAction(aExecute_);
    bmMain_->addSeparator();
    bbViewType_ = new QToolButton(bmMain_);
    bbViewType_->setObjectName("bbViewType");
    // In this mode the arrow opens the menu, while a click on the button itself emits clicked,
    // which is connected below to switch to the other view.
    bbViewType_->setPopupMode(QToolButton::MenuButtonPopup);
    auto* pmViewType = new QMenu(bbViewType_);
    pmViewType->setObjectName("pmViewType");
    pmViewType->addAction(aSQLView_);
    pmViewType->addAction(aDesignView_);
    bbViewType_->setMenu(pmViewType);
    bmMain_->addWidget(bbViewType_);
    layout->addWidget(bmMain_);

    pcQueryBuilder_ = new TvtPageControlBase(DialogPanel());
    pcQueryBuilder_->setObjectName("pcQueryBuilder");
    pcQuery_ = new QStackedWidget;
    pcQuery_->setObjectName("pcQuery");
    tsDesignView_ = new QWidget;
    tsDesignView_->setObjectName("tsDesignView");
    auto* design = new QVBoxLayout(tsDesignView_);
    laDesignState_ = new QLabel(tsDesignView_);
    laDesignState_->setObjectName("laDesignState");
    laDesignState_->setWordWrap(true);
    design->addWidget(laDesignState_);
    meDesignText_ = new QPlainTextEdit(tsDesignView_);
    meDesignText_->setObjectName("meDesignText");
    meDesignText_->setReadOnly(true);
    design->addWidget(meDesignText_, 1);
    meDesignText_->hide();
    pcDesignPanes_ = new TvtQBQueryTabs(tsDesignView_);
    panels_ = new TvtQueryBuilderPanels(tsDesignView_);
    panels_->SetCenter(pcDesignPanes_);
    // The panels do not know the tabs' type, so a change of appearance is passed on through this
    // callback.
    panels_->OnApplyAppearance = [this] { pcDesignPanes_->ApplyAppearance(); };
    design->addWidget(panels_, 1);
    auto* tsSQLView = new QWidget;
    tsSQLView->setObjectName("tsSQLView");
    auto* sql = new QVBoxLayout(tsSQLView);
    sql->setContentsMargins(0, 0, 0, 0);
    sqlEditFrame_ = new TSQLEditFrame(tsSQLView);
    sqlEditFrame_->setObjectName("SQLEditFrame");
    sql->addWidget(sqlEditFrame_);
    // The order fixes the indexes used by InDesignView and SelectView: 0 is the design view, 1 the
    // SQL view.
    pcQuery_->addWidget(tsDesignView_);
    pcQuery_->addWidget(tsSQLView);
    pcQuery_->setCurrentIndex(1);
    dataFrame_ = new TSimpleDataFrame;
    dataFrame_->setObjectName("DataFrame");
    // Here too the order counts: SelectView brings tab 0 forward, and ExecuteQuery and
    // DataViewShown use tab 1.
    pcQueryBuilder_->addTab(pcQuery_, QString::fromStdString(GetLocalizedString("sQueryTab", "Query")));
    pcQueryBuilder_->addTab(dataFrame_, QString::fromStdString(GetLocalizedString("sDataViewTab", "Data View")));
    layout->addWidget(pcQueryBuilder_, 1);

    connect(aLoadQuery_, &QAction::triggered, this, [this] { LoadQuery(); });
    connect(aSaveQuery_, &QAction::triggered, this, [this] { SaveQuery(); });
    connect(aExecute_, &QAction::triggered, this, [this] { ExecuteQuery(); });
    connect(aSQLView_, &QAction::triggered, this, [this] {
        if (!guard_)
            SelectView(false);
    });
    connect(aDesignView_, &QAction::triggered, this, [this] {
        if (!guard_)
            SelectView(true);
    });
    connect(bbViewType_, &QToolButton::clicked, this, [this] { SelectView(!InDesignView()); });
    // Each edit of the text rechecks whether OK may be pressed.
    connect(sqlEditFrame_->Memo(), &QPlainTextEdit::textChanged, this, &TfmQueryBuilder::UpdateActions);
    resize(792, 566);
    // database_ is still null, so SelectView just sets the pages, the button and the checks; it
    // does not touch the query builder, which does not exist until Setup.
    SelectView(false);
}

TfmQueryBuilder::~TfmQueryBuilder() {
    dataFrame_->Close();
    // The component lets go of its windows and the provider before they go.
    panels_->Detach();
    // The SQL builder goes first: nothing announces the text any more.
    sqlBuilder_.reset();
    // The queue is the design factory, which is destroyed after the query builder, so the builder
    // is made to forget it first.
    if (queryBuilder_)
        queryBuilder_->SetDeferredCallQueue(nullptr);
    queryBuilder_.reset();
    designFactory_.reset();
    // The query builder held raw pointers to both providers, so they go after it.
    metadataProvider_.reset();
    provider_.reset();
}

// Must run once before the dialog is used. The database and the parameters are kept as pointers
// and are used again by ExecuteQuery and the catalog handlers, so both must outlive the dialog.
void TfmQueryBuilder::Setup(TCoreDatabase* database, const std::string& name, const std::string& sql,
                            TQueryParameters& params) {
    TvtWaitCursor wait;
    database_ = database;
    params_ = &params;
    const TServerKind kind = database ? database->ServerKind() : TServerKind::None;
    provider_ = VTRHelper::CreateSyntaxProvider(kind);
    queryBuilder_ = std::make_unique<TvtQueryBuilder>();
    queryBuilder_->SetSyntaxProvider(provider_.get());
    queryBuilder_->Appearance().SetLinkPainterClassName(vtqblink::TvtQueryBuilderLinkPainterAccess::ClassName);
    queryBuilder_->TreeOptions().SetTreeVisible(false);
    ApplyObjectImages();
    // The text of the design view: wrapped at the builder's margin, the
    // sub-queries of expressions kept on one line.
    sqlBuilder_ = std::make_unique<TvtSQLBuilderPlainText>();
    // Starts as a copy of the builder's own format for sub-queries in expressions, so settings
    // other than the two changed here keep their values.
    TSQLBuilderSelectFormat inline_(nullptr);
    inline_.Assign(sqlBuilder_->SQLBuilder().ExpressionsSubQueryFormat());
    inline_.SetMainPartsFromNewLine(false);
    inline_.FromClauseFormat.SetNewLineAfterJoin(false);
    sqlBuilder_->SetExpressionsSubQueryFormat(inline_);
    // The catalog comes from the wizard's core metadata model: object
    // names first, the fields of an object when the design uses it.
    metadataProvider_ = std::make_unique<TvtEventMetadataProvider>();
    // Makes one handler for tables and one for views. The returned lambda captures this and the
    // flag by value, so it goes on working after Setup has returned and this local is gone.
    auto names = [this](bool views) {
        return [this, views](TvtBaseMetadataProvider&, TSQLDatabaseObjectsList& list) {
            // Cleared before any early return, so without a database or after a failed read the
            // list is empty and holds no stale names.
            list.Clear();
            if (!database_)
                return;
            // Names as the server stores them: exact only where the
            // dialect tells letter case apart.
            const bool exact = provider_->IsIdentCaseSensitive();
            // Both branches are cast to the common base because the conditional operator needs a
            // single type.
            TCoreNamedItemCollection& from = views ? static_cast<TCoreNamedItemCollection&>(database_->Views())
                                                   : static_cast<TCoreNamedItemCollection&>(database_->Tables());
            // Names already loaded are used as they are; the server is asked just when they are
            // missing.
            if (!from.NamesLoaded() && !CallReconnecting([&] { from.RefreshNames(); }))
                return;
            for (int i = 0; i < from.Count(); ++i) {
                const TCoreNamedItem* item = from.GetItem(i);
                auto name = TastNodeBase::New<TSQLQualifiedName>(list.GetContext());
                name->AddIdentifierPart(item->Name, exact);
                if (!item->NameSpace.empty())
                    name->AddQualifierText(item->NameSpace);
                list.Add(std::move(name));
            }
        };
    };
    metadataProvider_->OnGetTables = names(false);
    metadataProvider_->OnGetViews = names(true);
    // Fills one object's fields. An object that is not found, or has no fields to offer, gives
    // true with an empty list; false is kept for a catalog read that was not carried out.
    metadataProvider_->OnLoadObjectMetadata = [this](TvtBaseMetadataProvider&, TvtBaseSQLContext& context,
                                                     TvtMetadataObject& object) {
        object.GetFields().Clear();
        if (!database_)
            return true;
        // Tables are searched before views, so a table wins if both have the name.
        TCoreNamedItem* item = database_->Tables().Find(object.GetObjectName(), object.GetSchemaName());
        if (!item)
            item = database_->Views().Find(object.GetObjectName(), object.GetSchemaName());
        // A dynamic_cast of a null pointer gives null, so one test covers both an object that was
        // not found and one that owns no fields.
        auto* owner = dynamic_cast<ICoreFieldsOwner*>(item);
        if (!owner)
            return true;
        TCoreFields& fields = owner->GetFields();
        // One question per failure: adding a table reads its columns
        // more than once.
        if (reconnectDeclined_)
            return false;
        // The columns with their types: a criteria cell reads what is typed
        // as a value of its column's type ("01234" stays a text in a text
        // column). A catalog that cannot give the types gives the names.
        bool typed = false;
        // Two answers come back: read says whether the call went through, typed whether the types
        // came with the names.
        const bool read = CallReconnecting([&] { typed = fields.RefreshOrNames(); });
        if (!read) {
            reconnectDeclined_ = true;
            // A zero timer fires once control is back in the event loop, so further reads within
            // the current action fail at once without asking, and the next action may ask again.
            // With the dialog as context the call is dropped if the dialog is destroyed first.
            QTimer::singleShot(0, this, [this] { reconnectDeclined_ = false; });
            return false;
        }
        for (int i = 0; i < fields.Count(); ++i) {
            const TCoreField* field = fields.GetItem(i);
            auto name = TastNodeBase::New<TSQLQualifiedName>(&context);
            name->AddIdentifierPart(field->Name, provider_->IsIdentCaseSensitive());
            // Without types each field is added as ftUnknown, so the names can still be used in
            // the design.
            TvtMetadataField* added = object.GetFields().AddFieldEx(
                *name, typed ? FieldDataType(field->FieldType) : ftUnknown, "", "", "", false, true, 0);
            // The server's name tells the types no data type stands for
            // (SQL Server's datetime2, time).
            if (typed) added->FieldTypeName = BaseTypeName(field->GetTypeText());
        }
        return true;
    };
    queryBuilder_->SetMetadataProvider(metadataProvider_.get());
    designFactory_ = std::make_unique<TvtQBDesignControlFactory>(queryBuilder_.get(), pcDesignPanes_);
    // The factory serves as the queue for deferred calls too, which is why the destructor has to
    // unhook it.
    queryBuilder_->SetDeferredCallQueue(designFactory_.get());
    // Objects added from the trees change the query: show it, and OK follows.
    sqlBuilder_->OnSQLUpdated = [this](TvtBaseSQLBuilder*) {
        // A sleeping builder keeps a statement it does not edit; its text is put in the box by
        // SetDesignText, not here.
        if (!queryBuilder_->IsAsleep())
            meDesignText_->setPlainText(QString::fromStdString(sqlBuilder_->GetSQL()));
        UpdateActions();
    };
    // Joined after OnSQLUpdated is set, so an update raised from here on finds its handler.
    sqlBuilder_->SetQueryBuilder(queryBuilder_.get());
    panels_->Attach(queryBuilder_.get(), designFactory_.get());
    dataFrame_->SetDatabase(database);
    sqlEditFrame_->SetBarManager(new QMenu(this));
    // An empty text opens the design view.
    SelectView(sql.empty());
    // Comes after the view is chosen, because SetQueryText writes to the view shown. With a text
    // that is not empty this is the SQL editor, so the text is not parsed until the user switches.
    SetQueryText(sql);
    // Read back and not copied from sql, since the design view returns text written by the SQL
    // builder, which may differ in layout from what was passed in.
    openedText_ = GetQueryText();
    saveFileName_ = QString::fromStdString(name);
    UpdateActions();
}

bool TfmQueryBuilder::Execute(QWidget* parent, TCoreDatabase* database, const std::string& name, std::string& sql,
                              TQueryParameters& params) {
    TfmQueryBuilder dialog(parent);
    dialog.Setup(database, name, sql, params);
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    // The caller's sql is replaced on OK alone; after Cancel it is untouched.
    sql = dialog.GetQueryText();
    return true;
}

// The pictures are made once and kept in objectImages_. The options receive a raw pointer to them,
// so the list has to live as long as the query builder uses it.
void TfmQueryBuilder::ApplyObjectImages() {
    // The object pictures of both trees and the Add Object lists.
    if (!objectImages_)
        objectImages_ = MakeQBObjectImages(16);
    TvtQueryBuilder& qb = *queryBuilder_;
    TvtAddObjectFormOptions& add = qb.AddObjectFormOptions();
    add.BeginUpdate();
    add.SetImageListSmall(objectImages_.get());
    add.SetImageIndexTables(qbiSystemTable);
    add.SetImageIndexViews(qbiView);
    add.SetImageIndexProcs(qbiProcedure);
    add.SetImageIndexSynonyms(qbiSynonym);
    add.SetImageIndexQueries(qbiQuery);
    add.SetWidth(300);
    add.EndUpdate();
    TvtMetadataTreeOptions& meta = qb.TreeOptionsMetadata();
    meta.BeginUpdate();
    meta.SetImageList(objectImages_.get());
    meta.SetTablesNodeImageIndex(qbiTablesFolder);
    meta.SetUserTablesImageIndex(qbiTable);
    meta.SetSystemTablesImageIndex(qbiSystemTable);
    meta.SetViewsNodeImageIndex(qbiViewsFolder);
    meta.SetUserViewsImageIndex(qbiView);
    // System views share the picture of user views, as procedures and synonyms do; tables have one
    // of their own for system objects.
    meta.SetSystemViewsImageIndex(qbiView);
    meta.SetProceduresNodeImageIndex(qbiProceduresFolder);
    meta.SetUserProceduresImageIndex(qbiProcedure);
    meta.SetSystemProceduresImageIndex(qbiProcedure);
    meta.SetSynonymsNodeImageIndex(qbiSynonymsFolder);
    meta.SetUserSynonymsImageIndex(qbiSynonym);
    meta.SetSystemSynonymsImageIndex(qbiSynonym);
    meta.SetDatabaseImageIndex(qbiDatabase);
    meta.SetSchemaImageIndex(qbiSchema);
    meta.EndUpdate();
    TvtTreeOptions& tree = qb.TreeOptions();
    tree.BeginUpdate();
    tree.SetImageList(objectImages_.get());
    tree.SetQueriesImageIndex(qbiQuery);
    tree.SetFieldsImageIndex(qbiFields);
    tree.SetFieldImageIndex(qbiField);
    tree.SetFromImageIndex(qbiFrom);
    tree.SetFromObjImageIndex(qbiTable);
    tree.EndUpdate();
}

bool TfmQueryBuilder::InDesignView() const { return pcQuery_->currentIndex() == 0; }

// Loads a statement into the query builder and brings the design page into line with it. A text
// that cannot be read throws, so callers have to catch.
void TfmQueryBuilder::SetDesignText(const std::string& text) {
    // New windows are placed across the pane's width: until the design page
    // has been shown, the query page's width stands for it.
    if (!pcDesignPanes_->isVisible() && pcQuery_->width() > 0)
        queryBuilder_->SetBounds(pcQuery_->width(), pcQuery_->height());
    // A SELECT must read in the dialect; anything else sleeps unchanged.
    queryBuilder_->SetSQL(text);
    // From here on the text has been taken in. An exception from SetSQL skips all of this, leaving
    // the tree, the text box and the labels as they were.
    panels_->RefreshStructureTree();
    meDesignText_->setPlainText(QString::fromStdString(sqlBuilder_->GetSQL()));
    pcDesignPanes_->ShowActive();
    if (queryBuilder_->IsAsleep())
        laDesignState_->setText(QString::fromStdString(GetLocalizedString(
            "sDesignAsleep", "This statement is not a SELECT: the design view keeps it unchanged.")));
    // The label and the read-only text appear together for a sleeping statement, and the panes
    // take their place for a SELECT.
    laDesignState_->setVisible(queryBuilder_->IsAsleep());
    meDesignText_->setVisible(queryBuilder_->IsAsleep());
    pcDesignPanes_->setVisible(!queryBuilder_->IsAsleep());
}

// Null until Setup has made the factory.
TvtQBDesignPane* TfmQueryBuilder::DesignPane() const { return designFactory_ ? designFactory_->CurrentPane() : nullptr; }

bool TfmQueryBuilder::DesignAsleep() const { return queryBuilder_ && queryBuilder_->IsAsleep(); }

// Carries the text over first and flips the page afterwards, so a failed conversion never leaves
// the design page showing. Returns false when the view asked for could not be shown.
bool TfmQueryBuilder::SelectView(bool design) {
    const bool requested = design;
    // Nothing is converted when the view stays the same, so selecting the current view keeps the
    // text and just brings its page forward.
    if (design != InDesignView() && database_) {
        if (design) {
            try {
                SetDesignText(sqlEditFrame_->GetLines().Text().toStdString());
            } catch (...) {
                ShowCurrentException();
                // The method goes on as a request for the SQL view: the editor keeps its text, the
                // button is set to match, and the last line returns false because design was
                // requested.
                design = false;
            }
        } else {
            // The editor's text is replaced by what the SQL builder writes, so layout typed by
            // hand before going to the design view is not kept for a SELECT that was parsed.
            sqlEditFrame_->GetLines().SetText(QString::fromStdString(sqlBuilder_->GetSQL()));
            sqlEditFrame_->SetModified(false);
        }
    }
    // Brings the Query tab back if the data was being shown.
    pcQueryBuilder_->setCurrentIndex(0);
    pcQuery_->setCurrentIndex(design ? 0 : 1);
    guard_ = true;
    // The button names the view a click leads to, so the design view shows "SQL View" on it, while
    // the check mark in the menu stands at the current view.
    QAction* shown = design ? aSQLView_ : aDesignView_;
    bbViewType_->setText(shown->text());
    bbViewType_->setToolTip(shown->toolTip());
    aDesignView_->setChecked(design);
    aSQLView_->setChecked(!design);
    guard_ = false;
    UpdateActions();
    return InDesignView() == requested;
}

// The view shown decides the source, so the text changes hands when SelectView switches, and the
// other view may hold an older one.
std::string TfmQueryBuilder::GetQueryText() const {
    if (InDesignView())
        return sqlBuilder_->GetSQL();
    return sqlEditFrame_->GetLines().Text().toStdString();
}

void TfmQueryBuilder::SetQueryText(const std::string& text) {
    // Line ends and code page belong to a file loaded earlier and must not be applied to a text
    // from elsewhere.
    crlf_ = false;
    codePage_.clear();
    if (InDesignView()) {
        try {
            SetDesignText(text);
        } catch (...) {
            // What the design view cannot read opens in the SQL view.
            SelectView(false);
            // Set after the switch, because SelectView fills the editor from the SQL builder and
            // would overwrite the text. No message is shown for the failed parse.
            sqlEditFrame_->GetLines().SetText(QString::fromStdString(text));
        }
    } else {
        sqlEditFrame_->GetLines().SetText(QString::fromStdString(text));
    }
    UpdateActions();
}

void TfmQueryBuilder::UpdateActions() {
    TfmBaseDialog::UpdateActions();
    // A query of nothing but blanks cannot be accepted.
    SetOkEnabled(HasNonBlankText(GetQueryText()));
}

bool TfmQueryBuilder::LoadQuery() {
    std::string fileName;
    if (!UiServices().OpenFileName(this, GetLocalizedString("sOpenFile", "Open File"), kFileFilter, fileName))
        return false;
    TSqlFileText file;
    if (!ReadSqlFile(this, fileName, file))
        return false;
    // Lines ended with CR LF are saved that way again.
    const qsizetype lf = file.Text.count('\n');
    // True when every LF has a CR before it: "a\r\nb\r\n" counts 2 and 2 and is marked, "a\r\nb\n"
    // counts 1 against 2 and is not, and a text without line ends is not because lf is 0.
    crlf_ = lf > 0 && file.Text.count(QStringLiteral("\r\n")) == lf;
    codePage_ = file.CodePage;
    // The view is switched before the text is set, since leaving the design view writes the
    // builder's SQL into the editor.
    SelectView(false);
    // The editor gets bare LF line ends, and SaveQuery turns them back. A file with mixed ends is
    // passed on as it was read.
    if (crlf_)
        file.Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    sqlEditFrame_->GetLines().SetText(file.Text);
    sqlEditFrame_->SetModified(true);
    UpdateActions();
    return true;
}

bool TfmQueryBuilder::SaveQuery() {
    std::string fileName = saveFileName_.toStdString();
    // The name goes in as the suggestion and comes back as the user's choice.
    if (!UiServices().SaveFileName(this, GetLocalizedString("sSaveFileAs", "Save File As"), kFileFilter, fileName))
        return false;
    QString path = QString::fromStdString(fileName);
    // A name without a suffix gets one: "orders" becomes "orders.sql", while "orders.txt" stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".sql");
    QString text = QString::fromStdString(GetQueryText());
    // Undoes the change made when the file was loaded: "a\nb" is written as "a\r\nb". The text
    // must hold no CR LF at this point, or the CR would be doubled.
    if (crlf_)
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    if (!WriteSqlFile(path, text, codePage_))
        return false;
    // Remembered after a successful write, so a failed save does not change the next suggestion.
    saveFileName_ = path;
    return true;
}

bool TfmQueryBuilder::ExecuteQuery() {
    if (!database_ || !params_)
        return false;
    try {
        TvtWaitCursor wait;
        bool opened = false;
        // There are two ways to stop without an exception: the call was not carried through, or
        // the frame did not open the data. Both leave the current tab in front.
        if (!CallReconnecting([&] { opened = dataFrame_->Open(GetQueryText(), *params_); }) || !opened)
            return false;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
    pcQueryBuilder_->setCurrentIndex(1);
    return true;
}

// The catalog is read at the first show and not in Setup.
void TfmQueryBuilder::showEvent(QShowEvent* event) {
    TfmBaseDialog::showEvent(event);
    if (!metadataLoaded_) {
        // Noted before the refresh, which can alter the text the design view gives. If the user
        // had changed nothing, the new text becomes the opened one, so closing does not ask about
        // a change nobody made; a real change stays a change.
        const bool unchanged = !QueryChanged();
        RefreshMetadata();
        if (unchanged)
            openedText_ = GetQueryText();
    }
}

// Escape on a changed query asks first. If the user declines, the event is accepted and goes no
// further, so the base class does not close the dialog.
void TfmQueryBuilder::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel) && QueryChanged() &&
        !ConfirmYesNo(GetLocalizedString("sDiscardQueryChanges",
                                         "The query has been changed. Close the Query Builder and discard the "
                                         "changes?"))) {
        event->accept();
        return;
    }
    TfmBaseDialog::keyPressEvent(event);
}

void TfmQueryBuilder::RefreshMetadata() {
    if (!queryBuilder_ || !database_)
        return;
    // Set before the attempt, so a catalog that fails to load gives its message once and not at
    // every show. Without a builder or a database the flag stays false and a later show tries
    // again.
    metadataLoaded_ = true;
    try {
        TvtWaitCursor wait;
        // The metadata tree follows the catalog's change.
        queryBuilder_->RefreshMetadata(nullptr);
    } catch (...) {
        ShowCurrentException();
    }
}

bool TfmQueryBuilder::DataViewShown() const { return pcQueryBuilder_->currentIndex() == 1; }
