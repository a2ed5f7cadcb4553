/*
 * Turns an ORDER BY clause into a two-list picker of fields and back. The right list's model holds
 * the state: column 0 is the field, column 1 its direction, and DesignText reads it while
 * ParseOrder rebuilds it from text. PageChanged runs one of the two on a page switch, and
 * changingPage_ mutes it when the code itself switches pages. Execute fills the dialog from the
 * caller's text, runs it and hands back the text of the page in view.
 */
#include "app/OrderBuilderF.h"

#include "ui/BaseDM.h"
#include "ui/LocalizedText.h"
#include "ui/MsgDialogs.h"
#include "ui/SQLEditFm.h"
#include "ui/UiServices.h"
#include "app/cxDualList.h"
#include "engine/CoreMeta.h"
#include "engine/TokenizerUtils.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/TextHelpers.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {


// The same index is used in both lists: shown on the right, hidden on the left.
constexpr int kOrderColumn = 1;

// The Order column: a combo box of its list only ("", "ASC", "DESC") that
// drops down at once and posts its choice at once.
class TOrderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Returning no editor for other columns keeps the field names read-only, although the view's
    // edit triggers apply to the whole row.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (index.column() != kOrderColumn)
            return nullptr;
        auto* combo = new QComboBox(parent);
        combo->setObjectName("cbOrder");
        combo->addItems({QString(), QStringLiteral("ASC"), QStringLiteral("DESC")});
        // The activated signal comes only from a choice by the user, so the setCurrentIndex call
        // in setEditorData does not commit and close the editor by itself. The const_cast is
        // needed because createEditor is const while the two signals are not.
        connect(combo, qOverload<int>(&QComboBox::activated), combo, [this, combo] {
            auto* self = const_cast<TOrderDelegate*>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* combo = static_cast<QComboBox*>(editor);
        // findText gives -1 for a text that is not in the list, and max turns that into entry 0,
        // the empty direction. The search is case-sensitive, so "asc" would show as empty;
        // ParseOrder therefore stores upper case.
        combo->setCurrentIndex(std::max(0, combo->findText(index.data(Qt::EditRole).toString())));
        combo->showPopup();
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }
};

// The editor's text counts lines by CR LF, as the tokenizer does.
std::string WithCrLf(const std::string& text) {
    // Adds a CR only where an LF lacks one: "a\nb\r\nc" becomes "a\r\nb\r\nc". A lone CR passes
    // through unchanged.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// Does not return, so ParseOrder calls it without leaving the loop by hand. The message carries
// the token's line and column, which is why the text goes through WithCrLf first.
[[noreturn]] void UnexpectedToken(const TToken& token) {
    throw Exception(FormatLocalizedString(
        "sOrderByUnsupportedCondition",
        "Unexpected token '%s' at line %d position %d.\r\nUnable to visualize the order condition.\r\n"
        "Perhaps it's too complex or is incorrect.",
        {token.Text, token.Line, token.Column}));
}

// A quoted "ASC" is a field name, not a direction; the unquoted word matches in any case.
bool IsDirection(const TToken& token) {
    return !token.Has(tkQuoted) && (SameText(token.Text, "ASC") || SameText(token.Text, "DESC"));
}

// The cast is unchecked: it relies on the right list of TcxDualList being backed by a
// QStandardItemModel.
QStandardItemModel& RightModel(const TcxDualList& list) {
    return static_cast<QStandardItemModel&>(*list.RightList()->model());
}

}  // namespace

TfmOrderBuilder::TfmOrderBuilder(TCoreDatabase* database, ICoreFieldsOwner* object, QWidget* parent)
    : TfmBaseDialog(parent), database_(database), object_(object) {
    setObjectName("fmOrderBuilder");
    setWindowTitle(Text("sDataSorting", "Data Sorting"));
    SetHelpContext(this, 104);
    // With both flags off, Enter does not press OK as the dialog's default button.
    OkButton()->setDefault(false);
    OkButton()->setAutoDefault(false);
    auto* help = new QPushButton(Text("sHelpButton", "&Help"), OkButton()->parentWidget());
    help->setObjectName("bHelp");
    help->setFixedSize(75, 25);
    OkButton()->parentWidget()->layout()->addWidget(help);
    connect(help, &QPushButton::clicked, ShowHelpAction(), &QAction::trigger);

    auto* layout = new QVBoxLayout(DialogPanel());
    layout->setContentsMargins(8, 8, 8, 8);
    pcPages_ = new QTabWidget(DialogPanel());
    pcPages_->setObjectName("pcPages");
    layout->addWidget(pcPages_);

    auto* design = new QWidget;
    design->setObjectName("tsDesignView");
    auto* designLayout = new QVBoxLayout(design);
    dlOrder_ = new TcxDualList(design, true);
    dlOrder_->setObjectName("dlOrder");
    dlOrder_->SetCaptions(Text("sAvailableFields", "Available Fields"), Text("sOrderByFields", "Order By Fields"));
    dlOrder_->SetCenterAlign(true);
    designLayout->addWidget(dlOrder_);
    // The tabs must be added in this order, because kDesignPage (0) and kSqlPage (1) are their
    // indexes.
    pcPages_->addTab(design, TdmBase::Get().ObjectImage(oiTable), Text("sDesignView", "Design View"));

    auto* sqlPage = new QWidget;
    sqlPage->setObjectName("tsSqlView");
    auto* sqlLayout = new QVBoxLayout(sqlPage);
    SQLEditFrame_ = new TSQLEditFrame(sqlPage);
    // The frame's popup lives in a bar manager of the dialog's own.
    auto* barManager = new QMenu(this);
    barManager->setObjectName("BarManager");
    SQLEditFrame_->SetBarManager(barManager);
    sqlLayout->addWidget(SQLEditFrame_);
    pcPages_->addTab(sqlPage, TdmBase::Get().ObjectImage(oiQuery), Text("sSqlView", "SQL View"));

    QTreeView* right = dlOrder_->RightList();
    // A Qt view does not own its delegate, so the list is made its parent to have it deleted along
    // with the list.
    right->setItemDelegate(new TOrderDelegate(right));
    // CurrentChanged opens the combo box as soon as the Order cell becomes current, and
    // SelectedClicked opens it again on a click in a row already selected.
    right->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked);
    right->header()->setStretchLastSection(false);
    dlOrder_->LeftList()->setColumnHidden(kOrderColumn, true);
    PrepareRightList();
    // An entry that goes back brings its Order cell along; the left list
    // never shows that column.
    connect(dlOrder_, &TcxDualList::itemsMoved, this,
            [this] { dlOrder_->LeftList()->setColumnHidden(kOrderColumn, true); });
    // Connected after both tabs exist: adding the first tab to an empty QTabWidget emits
    // currentChanged, which would start a parse during construction.
    connect(pcPages_, &QTabWidget::currentChanged, this, &TfmOrderBuilder::PageChanged);
    resize(560, 420);
}

// Runs in the constructor and again after LoadFields clears the lists. The column count comes
// first, since the header can only size section 1 once that section exists.
void TfmOrderBuilder::PrepareRightList() {
    QStandardItemModel& model = RightModel(*dlOrder_);
    model.setColumnCount(2);
    model.setHorizontalHeaderItem(kOrderColumn, new QStandardItem(Text("sOrder", "Order")));
    QHeaderView* header = dlOrder_->RightList()->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(kOrderColumn, QHeaderView::Fixed);
    header->resizeSection(kOrderColumn, 64);
    dlOrder_->LeftList()->setColumnHidden(kOrderColumn, true);
}

// Without an object both lists stay empty, and ParseOrder then finds no field to move.
void TfmOrderBuilder::LoadFields() {
    dlOrder_->BeginUpdate();
    dlOrder_->Clear();
    PrepareRightList();
    if (object_) {
        TCoreFields& fields = object_->GetFields();
        // Names are fetched only when neither they nor the full definitions are loaded, so the
        // reload on each return to the design page can use what is already there.
        if (!fields.NamesLoaded() && !fields.FullyLoaded())
            fields.RefreshNames();
        const QIcon icon = TdmBase::Get().ObjectImage(oiField);
        for (int i = 0; i < fields.Count(); ++i)
            dlOrder_->AddItem(QString::fromStdString(fields.GetItem(i)->Name), icon, -1, 0);
    }
    dlOrder_->EndUpdate();
}

// A row whose Order cell was never created has no item; that reads as an empty direction.
std::string TfmOrderBuilder::Direction(int row) const {
    const QStandardItem* item = RightModel(*dlOrder_).item(row, kOrderColumn);
    return item ? item->text().toStdString() : std::string();
}

void TfmOrderBuilder::SetDirection(int row, const std::string& direction) {
    QStandardItemModel& model = RightModel(*dlOrder_);
    // The model takes ownership of the new item and deletes the one it replaces.
    auto* item = new QStandardItem(QString::fromStdString(direction));
    model.setItem(row, kOrderColumn, item);
}

// Rebuilds the design from scratch, moving fields to the right in clause order. For "Name desc,
// Id" it moves Name and sets DESC, steps over the comma, then moves Id with an empty direction. An
// error leaves the fields moved so far in the list, so callers go to the SQL page when it raises.
void TfmOrderBuilder::ParseOrder(const std::string& text) {
    LoadFields();
    std::unique_ptr<TTokenizer> tokenizer =
        TokenizerHelper::CreateTokenizer(database_ ? database_->ServerKind() : TServerKind::None);
    tokenizer->SkipComments = true;
    tokenizer->SetText(WithCrLf(text));
    while (!tokenizer->IsEnd()) {
        // A field must be a single word or identifier token; a number or an opening bracket in its
        // place ends the parse with the message.
        const TToken& field = tokenizer->Token();
        if (!field.Has(tkWord) && !field.Has(tkIdentifier))
            UnexpectedToken(field);
        // The name is taken as a copy before the tokenizer moves on, and without its quotes, to
        // match the plain names that LoadFields put in the list.
        const std::string name = database_ ? database_->UnquoteIdentifier(field.Text) : field.Text;
        std::string direction;
        tokenizer->NextToken();
        if (!tokenizer->IsEnd()) {
            const TToken& next = tokenizer->Token();
            // ASC and DESC count whatever the dialect's keyword list says.
            if (IsDirection(next)) {
                // Upper case is what the combo box and DesignText compare with, so "desc" must
                // become "DESC" here.
                direction = UpperCase(next.Text);
                tokenizer->NextToken();
            } else if (next.Has(tkKeyword)) {
                UnexpectedToken(next);
            }
            if (!tokenizer->IsEnd()) {
                const TToken& comma = tokenizer->Token();
                // After a field and its optional direction only a comma may follow: in "Id ASC
                // DESC" the second direction is reported as unexpected.
                if (!comma.Has(tkSymbol) || comma.Text != ",")
                    UnexpectedToken(comma);
                tokenizer->NextToken();
            }
        }
        if (name.empty())
            continue;
        if (!dlOrder_->MoveItemToRight(QString::fromStdString(name), -1))
            throw Exception(FormatLocalizedString("sOrderByUnknownField", "Unknown field '%s'", {name}));
        // The direction goes to the last row, which is taken to be the field just moved.
        SetDirection(RightModel(*dlOrder_).rowCount() - 1, direction);
    }
}

// Joins the rows with ", " in list order. Without a database, rows Name/ASC and Id/empty give
// "Name ASC, Id"; with one, each name is quoted by it. The row number in Chosen is also used as
// the model row for the direction.
std::string TfmOrderBuilder::DesignText() const {
    std::string result;
    const std::vector<TcxDualList::TChosen> chosen = dlOrder_->Chosen();
    for (size_t row = 0; row < chosen.size(); ++row) {
        if (!result.empty())
            result += ", ";
        const std::string name = chosen[row].Text.toStdString();
        result += database_ ? database_->QuoteIdentifier(name) : name;
        const std::string direction = Direction(static_cast<int>(row));
        if (direction == "ASC" || direction == "DESC")
            result += " " + direction;
    }
    return result;
}

// Text typed on the SQL page is returned without parsing, apart from trimmed trailing blanks, so a
// clause too complex for the design view can still be accepted with OK.
std::string TfmOrderBuilder::ResultText() const {
    if (pcPages_->currentIndex() == kSqlPage) {
        std::string text;
        TrimTrailingBlanks(SQLEditFrame_->GetLines().Text().toStdString(), text);
        return text;
    }
    return DesignText();
}

void TfmOrderBuilder::PageChanged(int index) {
    if (changingPage_)
        return;
    // Going to the SQL page overwrites the editor with the design's text.
    if (index == kSqlPage) {
        SQLEditFrame_->GetLines().SetText(QString::fromStdString(DesignText()));
    } else {
        try {
            ParseOrder(SQLEditFrame_->GetLines().Text().toStdString());
        } catch (...) {
            // The page goes back before the message is shown. Without the flag, that switch would
            // re-enter PageChanged and replace the user's text with a half-built design.
            changingPage_ = true;
            pcPages_->setCurrentIndex(kSqlPage);
            changingPage_ = false;
            ShowCurrentException();
        }
    }
}

bool TfmOrderBuilder::Execute(QWidget* parent, TCoreDatabase* database, ICoreFieldsOwner* object,
                              std::string& orderSql) {
    TfmOrderBuilder dialog(database, object, parent);
    // Stands outside the try block: a failure to read the field names here reaches the caller
    // instead of being taken for a clause that cannot be shown.
    dialog.LoadFields();
    try {
        dialog.ParseOrder(orderSql);
    } catch (const std::exception&) {
        // A clause that does not parse opens on the SQL page as it came, without a message. The
        // flag keeps PageChanged from replacing it with the design's text during the switch.
        dialog.changingPage_ = true;
        dialog.SQLEditFrame_->GetLines().SetText(QString::fromStdString(orderSql));
        dialog.pcPages_->setCurrentIndex(kSqlPage);
        dialog.changingPage_ = false;
    }
    // On Cancel the caller's text is left untouched.
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    orderSql = dialog.ResultText();
    return true;
}
