/*
 * Runs three modal dialogs that edit a link, a datasource's alias and the arguments of a procedure
 * call. The two property forms go through the same steps: LoadProperties copies the model into the
 * widgets, ValidateProperties checks the typed text and throws to refuse it, and ApplyProperties
 * writes to the model. They are created by the factories that RegisterDesignerPropertiesDialogs
 * sets and run by ExecuteDesignerPropertiesForm, which also arranges the removal of a link whose
 * condition was cleared. The procedure dialog changes no model: it checks the call text through
 * OnValidate on OK and hands back a string.
 */
#include "querybuilder/designer/widgets/vtQBLinkDialogs.h"

#include "ui/UiServices.h"
#include "platform/sys/Exception.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBDialogLogic.h"
#include "querybuilder/designer/widgets/vtQBDialectDialogs.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

using vtqbdialogs::TvtJoinKindChoice;

QLabel* NewLabel(QWidget* parent, const char* name, const char* text, int x, int y) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, bool readOnly) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (readOnly) {
        edit->setReadOnly(true);
        // The button-face colour of a field that only shows.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        edit->setPalette(palette);
    }
    return edit;
}

QWidget* NewPanel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    return panel;
}

TvtJoinType JoinTypeOf(TvtJoinKindChoice choice) {
    switch (choice) {
    case TvtJoinKindChoice::Left:
        return TvtJoinType::Left;
    case TvtJoinKindChoice::Right:
        return TvtJoinType::Right;
    case TvtJoinKindChoice::Full:
        return TvtJoinType::Full;
    case TvtJoinKindChoice::Inner:
        break;
    }
    return TvtJoinType::Inner;
}

std::string CaptionOf(TvtDatasource* datasource) {
    std::string caption;
    if (datasource)
        datasource->GetCaption(caption);
    return caption;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Removes the link as Delete on its line does (the options and the deleting
// event may refuse); a link gone meanwhile is left alone.
void RemoveLinkLater(TvtLink* link, QObject* context) {
    // The zero timer fires once control is back in the event loop, and not at all when the context
    // object has been destroyed by then. The link may be destroyed in between, so the lambda keeps
    // its life token beside the raw pointer.
    QTimer::singleShot(0, context, [link, life = link->LifeToken()] {
        // The token is asked first: the pointer may be followed only while the token has not
        // expired.
        if (life.expired() || link->IsDestroying())
            return;
        try {
            if (auto* line = dynamic_cast<TvtQBLinkLine*>(link->GetLinkControl()))
                line->Delete();
        } catch (...) {
            ShowCurrentException();
        }
    });
}

}  // namespace

// ---- TvtLinkPropsForm ----

TvtLinkPropsForm::TvtLinkPropsForm(QWidget* parent) : TvtQBPropertiesDialog(parent) {
    setWindowTitle(QStringLiteral("Link Properties"));
    ArrangeButtons(75, 5, 7);
    auto* client = new QVBoxLayout(ClientPanel());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);

    pObjects_ = NewPanel(ClientPanel(), "pObjects");
    pObjects_->setFixedHeight(73);
    pLeftObj_ = NewPanel(pObjects_, "pLeftObj");
    lLeftObject_ = NewLabel(pLeftObj_, "lLeftObject", "Left object", 9, 8);
    eLeftObj_ = NewEdit(pLeftObj_, "eLeftObj", true);
    cbAllFromLeft_ = new QCheckBox(QStringLiteral("Select All From Left"), pLeftObj_);
    cbAllFromLeft_->setObjectName("cbAllFromLeft");
    pRightObj_ = NewPanel(pObjects_, "pRightObj");
    lRightObject_ = NewLabel(pRightObj_, "lRightObject", "Right object", 4, 8);
    eRightObj_ = NewEdit(pRightObj_, "eRightObj", true);
    cbAllFromRight_ = new QCheckBox(QStringLiteral("Select All From Right"), pRightObj_);
    cbAllFromRight_->setObjectName("cbAllFromRight");
    client->addWidget(pObjects_);

    pExpression_ = NewPanel(ClientPanel(), "pExpression");
    pExpression_->setFixedHeight(48);
    lJoinExpression_ = NewLabel(pExpression_, "lJoinExpression", "Join expression", 9, 4);
    eExpression_ = NewEdit(pExpression_, "eExpression", false);
    client->addWidget(pExpression_);
    client->addStretch(1);
    // The panel stays hidden until LoadProperties has a link, and ValidateProperties takes a
    // hidden panel to mean that there is no text to read.
    pExpression_->hide();

    // The clicked signal is emitted for the user's clicks and not for setChecked, so loading the
    // boxes or changing the other one from code does not run the rule again.
    connect(cbAllFromLeft_, &QCheckBox::clicked, this, [this] { AllFromClicked(cbAllFromLeft_, cbAllFromRight_); });
    connect(cbAllFromRight_, &QCheckBox::clicked, this, [this] { AllFromClicked(cbAllFromRight_, cbAllFromLeft_); });

    setMinimumSize(352, 155);
    resize(352, 155);
    Localizer().Properties.insert(Localizer().Properties.end(),
                                  {"pObjects.pLeftObj.lLeftObject.Caption", "pObjects.pLeftObj.cbAllFromLeft.Caption",
                                   "pObjects.pRightObj.lRightObject.Caption",
                                   "pObjects.pRightObj.cbAllFromRight.Caption"});
    // A hidden widget gets its resize event only when it is shown, so the children are placed once
    // here.
    FormResize();
}

TvtLinkPropsForm::~TvtLinkPropsForm() = default;

// Places the children by hand from the form's width, taking both margins off each field. At a form
// width of 352 the expression edit starts at 9 and is 352 - 17 = 335 wide, so it ends at 344 and
// leaves 8 on the right.
void TvtLinkPropsForm::FormResize() {
    const vtqbdialogs::TvtPanelWidths w = vtqbdialogs::ObjectPanelWidths(width());
    pObjects_->setFixedWidth(width());
    pLeftObj_->setGeometry(0, 0, w.Left, 73);
    pRightObj_->setGeometry(w.Left, 0, w.Right, 73);
    // The edits and boxes keep their right margins as the panels grow.
    eLeftObj_->setGeometry(9, 24, w.Left - 13, 21);
    cbAllFromLeft_->setGeometry(9, 48, w.Left - 13, 17);
    eRightObj_->setGeometry(4, 24, w.Right - 12, 21);
    cbAllFromRight_->setGeometry(2, 48, w.Right - 10, 17);
    eExpression_->setGeometry(9, 20, width() - 17, 21);
}

void TvtLinkPropsForm::resizeEvent(QResizeEvent* event) {
    TvtQBPropertiesDialog::resizeEvent(event);
    FormResize();
}

void TvtLinkPropsForm::showEvent(QShowEvent* event) {
    TvtQBPropertiesDialog::showEvent(event);
    FormResize();
}

// The rule gets the other box's state and may change it through otherChecked, which is then
// written back. With both boxes ticked in turn, a link in WHERE keeps only the last one, while a
// join link keeps both and becomes FULL.
void TvtLinkPropsForm::AllFromClicked(QCheckBox* clicked, QCheckBox* other) {
    bool otherChecked = other->isChecked();
    vtqbdialogs::AllRowsBoxClicked(clicked->isChecked(), whereKind_, otherChecked);
    other->setChecked(otherChecked);
}

void TvtLinkPropsForm::LoadProperties() {
    link_ = dynamic_cast<TvtLink*>(ModelObject);
    if (!link_)
        return;
    whereKind_ = link_->IsWhereKind() ? 1 : 0;
    removeLink_ = false;
    newCondition_.reset();
    cbAllFromLeft_->setChecked(link_->GetLeftOuter());
    cbAllFromRight_->setChecked(link_->GetRightOuter());
    eLeftObj_->setText(QString::fromStdString(CaptionOf(link_->GetLeftDatasource())));
    eRightObj_->setText(QString::fromStdString(CaptionOf(link_->GetRightDatasource())));
    TvtBaseSyntaxProvider* provider = Context ? Context->GetSyntaxProvider() : nullptr;
    // For a link in WHERE the dialect's two outer join styles decide whether the boxes can be
    // used, and CanSetOuter has to agree as well. Without a provider both styles count as absent.
    const bool enabled = vtqbdialogs::AllRowsBoxesEnabled(whereKind_, provider && provider->WhereOuterJoinOracleStyle(),
                                                          provider && provider->WhereOuterJoinMSStyle(),
                                                          link_->GetJoinExpression()) &&
                         link_->CanSetOuter();
    cbAllFromLeft_->setEnabled(enabled);
    cbAllFromRight_->setEnabled(enabled);
    pExpression_->show();
    if (TastNode* condition = link_->GetJoinExpression(); condition && Context)
        eExpression_->setText(QString::fromStdString(BuildNodeSQL(*condition, Context->SQLBuilderDefault())));
    resize(width(), pObjects_->height() + pExpression_->height() + ButtonsPanel()->height());
    eExpression_->setFocus();
}

void TvtLinkPropsForm::ValidateProperties() {
    // isVisibleTo asks whether the panel would show along with the form, so the answer also holds
    // while the form itself is not on screen.
    if (!pExpression_->isVisibleTo(this))
        return;
    const std::string text = eExpression_->text().toStdString();
    // A refused attempt keeps the dialog open and can lead back here, so what the last one left is
    // dropped before the text is read. If the parser throws, neither result is set.
    newCondition_.reset();
    removeLink_ = false;
    if (IsBlank(text)) {
        removeLink_ = true;
        return;
    }
    newCondition_ = vtqbdialogs::ReadLinkCondition(Context, text);
}

// Writes the condition and the join kind. With removeLink_ set nothing is changed, because the
// link is deleted as a whole after the dialog has closed.
void TvtLinkPropsForm::ApplyProperties() {
    if (!link_ || removeLink_)
        return;
    if (newCondition_) {
        // Bound in the link's scope: the catalog and the part's sources.
        link_->PrepareNode(*newCondition_, true);
        // The node has to be prepared before this call, since the move gives it away.
        link_->SetJoinExpression(std::move(newCondition_));
    }
    link_->SetJoinKind(JoinTypeOf(vtqbdialogs::JoinKindFromAllRows(cbAllFromLeft_->isChecked(),
                                                                   cbAllFromRight_->isChecked())));
    if (TvtDatasourceBase* target = link_->GetAttachTarget())
        target->SetModified();
}

// ---- TvtDatasourcePropsForm ----

TvtDatasourcePropsForm::TvtDatasourcePropsForm(QWidget* parent) : TvtQBPropertiesDialog(parent) {
    setWindowTitle(QStringLiteral("Datasource Properties"));
    ArrangeButtons(77, 6, 8);
    auto* client = new QVBoxLayout(ClientPanel());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    pDatasource_ = NewPanel(ClientPanel(), "pDatasource");
    pDatasource_->setFixedHeight(101);
    lObject_ = NewLabel(pDatasource_, "lObject", "Object", 9, 8);
    eObj_ = NewEdit(pDatasource_, "eObj", true);
    lAlias_ = NewLabel(pDatasource_, "lAlias", "Alias", 9, 56);
    eAlias_ = NewEdit(pDatasource_, "eAlias", false);
    client->addWidget(pDatasource_);
    client->addStretch(1);
    setMinimumWidth(200);
    resize(356, 228);
    Localizer().Properties.insert(Localizer().Properties.end(),
                                  {"pDatasource.lObject.Caption", "pDatasource.lAlias.Caption"});
    setFocusProxy(eAlias_);
}

void TvtDatasourcePropsForm::resizeEvent(QResizeEvent* event) {
    TvtQBPropertiesDialog::resizeEvent(event);
    eObj_->setGeometry(9, 24, width() - 16, 21);
    eAlias_->setGeometry(9, 72, width() - 16, 21);
}

void TvtDatasourcePropsForm::LoadProperties() {
    datasource_ = dynamic_cast<TvtDatasource*>(ModelObject);
    if (!datasource_)
        return;
    if (TSQLFromSource* source = datasource_->GetSourceNode(); source && Context)
        eObj_->setText(QString::fromStdString(source->GetObjectSQL(Context->SQLBuilderDefault())));
    eAlias_->setText(QString::fromStdString(datasource_->GetAliasText()));
    resize(width(), ButtonsPanel()->height() + pDatasource_->height());
    eAlias_->setFocus();
}

// Refuses an alias by throwing. It must first read back as a name, then not be in use by another
// datasource, and last pass AliasRefusal. The order decides the message: a clash is reported with
// the other datasource's name before the general refusal is asked. An alias left as it was is
// accepted without a check.
void TvtDatasourcePropsForm::ValidateProperties() {
    const std::string typed = eAlias_->text().toStdString();
    if (!datasource_ || !Context || typed == datasource_->GetAliasText())
        return;
    const auto refuseTakenReference = [&] {
        if (const std::string refusal = datasource_->AliasRefusal(typed); !refusal.empty())
            throw Exception(refusal);
    };
    // Without alias, a table goes by its own name; a derived table gets an
    // alias that takes no reference.
    if (typed.empty()) {
        if (!dynamic_cast<TvtDataSourceQuery*>(datasource_))
            refuseTakenReference();
        return;
    }
    // The alias is written as the dialect writes a name (quoted where need
    // be); one that does not read back as itself would spoil the FROM clause.
    bool readsBack = false;
    // A text the dialect cannot write or parse counts as not reading back, so the user gets the
    // alias message and not a parser error.
    try {
        const std::string written =
            BuildNodeSQL(*TastTokenIdentifier::CreateWith(Context, false, typed), Context->SQLBuilderDefault());
        std::unique_ptr<TastTokenIdentifier> read = Context->ParseIdentifier(written);
        readsBack = read && read->GetText() == typed;
    } catch (const std::exception&) {
        readsBack = false;
    }
    if (!readsBack)
        throw Exception(vtQBFormat(vtQBLocalizedString("vtQBBadAlias", "\"%s\" is not a valid alias"), {typed}));
    if (TvtDatasource* other = vtqbdialogs::DatasourceGoingBy(datasource_, typed)) {
        TSQLFromSource* source = other->GetSourceNode();
        const std::string alias = other->GetAliasText();
        // The other datasource is named by its object and alias, for example Orders o for a table
        // Orders with the alias o. The alias node is read only when there is alias text.
        std::string named = source->GetObjectSQL(Context->SQLBuilderDefault());
        if (!alias.empty())
            named += " " + BuildNodeSQL(*source->Alias->Name, Context->SQLBuilderDefault());
        throw Exception(vtQBFormat(
            vtQBLocalizedString("vtQBAliasInUse", "The alias \"%s\" is already the name of %s in this query."),
            {typed, named}));
    }
    refuseTakenReference();
}

// The text goes over untrimmed, so it is the same string that ValidateProperties checked; an empty
// one is passed on too.
void TvtDatasourcePropsForm::ApplyProperties() {
    vtqbdialogs::ApplyDatasourceAlias(datasource_, eAlias_->text().toStdString());
}

// ---- TvtProcedureParams ----

TvtProcedureParams::TvtProcedureParams(QWidget* parent) : TfmBase(parent), localizer_(this) {
    setWindowTitle(QStringLiteral("Edit Procedure Parameter Values"));
    lPrompt_ = NewLabel(this, "lPrompt", "Edit parameter values for selected procedure:", 9, 9);
    lProcName_ = NewLabel(this, "lProcName", "", 9, 37);
    QFont bold = lProcName_->font();
    bold.setBold(true);
    lProcName_->setFont(bold);
    eParams_ = NewEdit(this, "eParams", false);
    eParams_->setGeometry(57, 33, vtqbdialogs::ProcEditWidth, 21);
    lProcBracket_ = NewLabel(this, "lProcBracket", ")", 273, 37);
    lProcBracket_->setFont(bold);
    lProcBracket_->adjustSize();
    bOk_ = new QPushButton(QStringLiteral("OK"), this);
    bOk_->setObjectName("bOk");
    bOk_->setDefault(true);
    bCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel_->setObjectName("bCancel");
    bOk_->resize(75, 25);
    bCancel_->resize(75, 25);
    connect(bOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel_, &QPushButton::clicked, this, &TvtProcedureParams::reject);
    resize(297, 99);
    localizer_.Properties = {"Caption", "lPrompt.Caption", "bOk.Caption", "bCancel.Caption"};
}

void TvtProcedureParams::resizeEvent(QResizeEvent* event) {
    TfmBase::resizeEvent(event);
    // Anchored right and bottom: 6 pixels right of Cancel, 8 between them.
    bCancel_->move(width() - 6 - 75, height() - 5 - 25);
    // At 297 x 99 Cancel stands at 216, 69 and OK at 216 - 8 - 75 = 133 on the same line.
    bOk_->move(bCancel_->x() - 8 - 75, bCancel_->y());
}

int TvtProcedureParams::Execute(const std::string& procedureName) {
    Prepare(procedureName);
    return UiServices().ExecDialog(*this);
}

void TvtProcedureParams::Prepare(const std::string& procedureName) {
    localizer_.StoreDesignValues();
    localizer_.Localize();
    lProcName_->setText(QString::fromStdString(procedureName + "("));
    // The row is computed from the label's width, so the label has to take its new size first.
    lProcName_->adjustSize();
    eParams_->clear();
    const vtqbdialogs::TvtProcedureRowLayout row =
        vtqbdialogs::ProcedureRowLayout(lProcName_->width(), lProcBracket_->width());
    eParams_->move(row.EditLeft, eParams_->y());
    lProcBracket_->move(row.BracketLeft, lProcBracket_->y());
    setFixedSize(row.FormWidth, 99);
    eParams_->setFocus();
}

// The name label already ends in the opening bracket, so joining the three texts gives the call:
// with the values 1, 2 a procedure calc gives calc(1, 2), and with none calc().
std::string TvtProcedureParams::GetProcedureCall() const {
    return lProcName_->text().toStdString() + eParams_->text().toStdString() + lProcBracket_->text().toStdString();
}

// Both accept and reject come through here. On a result other than Rejected the call is checked
// first; when OnValidate throws, the message is shown and the base done is not called, so the
// dialog stays open with its text. Cancel skips the check.
void TvtProcedureParams::done(int result) {
    if (result != QDialog::Rejected && OnValidate) {
        try {
            OnValidate(GetProcedureCall());
        } catch (...) {
            ShowCurrentException();
            return;
        }
    }
    TfmBase::done(result);
}

// ---- running them ----

void RegisterDesignerPropertiesDialogs() {
    RegisterDialectPropertiesDialogs();
    // The casts pick the form, a link first and then a datasource; other objects get an empty
    // factory. The forms are created without a parent, which ExecuteDesignerPropertiesForm can set
    // later.
    SetDesignerPropertiesForms([](TvtQueryBuilderControlOwner* object) -> TvtQBPropertiesFormFactory {
        if (dynamic_cast<TvtLink*>(object))
            return [] { return std::unique_ptr<TvtQBPropertiesForm>(new TvtLinkPropsForm); };
        if (dynamic_cast<TvtDatasource*>(object))
            return [] { return std::unique_ptr<TvtQBPropertiesForm>(new TvtDatasourcePropsForm); };
        return nullptr;
    });
}

bool ExecuteDesignerPropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner* object, QWidget* parent) {
    if (auto* dialog = dynamic_cast<QDialog*>(&form); dialog && parent) {
        // Setting a parent alone would turn the dialog into a child widget inside the window; the
        // Dialog flag keeps it a window of its own.
        dialog->setParent(parent->window(), dialog->windowFlags() | Qt::Dialog);
    }
    bool accepted = false;
    try {
        accepted = ExecuteQBPropertiesForm(form, object, form.Context);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
    // The link form was accepted but applied nothing, so the answer is false. The deletion waits
    // for the event loop because the caller still holds the link.
    if (auto* linkForm = dynamic_cast<TvtLinkPropsForm*>(&form); accepted && linkForm && linkForm->RemovesLink()) {
        RemoveLinkLater(linkForm->Link(), parent ? static_cast<QObject*>(parent) : qApp);
        return false;
    }
    return accepted;
}

bool ExecuteProcedureParamsDialog(TvtUnionSubQuery* part, const std::string& procedureName, std::string& callText,
                                  QWidget* parent) {
    TvtProcedureParams dialog(parent ? parent->window() : nullptr);
    // Without a part, or a context in it, the dialog runs with no check and OK takes whatever was
    // typed.
    TvtBaseSQLContext* context = part ? part->GetContext() : nullptr;
    if (context) {
        // The same reading the part gives the call when it adds it.
        dialog.OnValidate = [context](const std::string& call) {
            TvtBaseSyntaxProvider* provider = context->GetSyntaxProvider();
            // The provider's form of the call is used only for this check; the caller gets the
            // text as typed.
            const std::string text = provider ? provider->GetProcedureCallText(call) : call;
            // A text the parser rejects throws the parser's own message.
            std::unique_ptr<TastNode> parsed = context->ParseFromSource(text);
            auto* source = dynamic_cast<TSQLFromSource*>(parsed.get());
            // A group is refused even where it passes as a FROM source, as the call has to read as
            // a single object.
            if (!source || dynamic_cast<TSQLFromGroup*>(source))
                throw Exception(vtQBLocalizedString("vtQBBadFromObjectExpression", "Invalid FROM object expression"));
        };
    }
    // On Cancel callText is left as it was.
    if (dialog.Execute(procedureName) != QDialog::Accepted)
        return false;
    callText = dialog.GetProcedureCall();
    return true;
}
