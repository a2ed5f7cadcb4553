/*
 * Lays out message boxes by hand, in pixels derived from the font and the text. The Create
 * functions turn a button set into captions, results and two indexes and hand them to Setup, which
 * fixes the width, wraps the text, lets a descendant add its control through AfterLayout and then
 * places the buttons. Later steps read the geometry left by earlier ones, so the order matters:
 * panel before label, label before buttons, buttons before details. The routines at the end build
 * no form themselves; they pass the question to UiServices() and interpret the answer.
 */
#include "ui/MsgDialogs.h"

#include "platform/sys/AppServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// One row of the button table: the set's flag, the id and English text of the caption, and the
// modal result a click gives.
struct ButtonInfo {
    TMsgDlgBtn Button;
    const char* Id;
    const char* Caption;
    int Result;
};

// The order of the rows is the order of the buttons on screen, whatever order the caller combined
// the flags in. Help carries mrNone, for which Setup connects no click, so it does not close the
// box.
const ButtonInfo kButtons[] = {
    {mbYes, "SMsgDlgYes", "&Yes", mrYes},
    {mbNo, "SMsgDlgNo", "&No", mrNo},
    {mbOK, "SMsgDlgOK", "OK", mrOk},
    {mbCancel, "SMsgDlgCancel", "Cancel", mrCancel},
    {mbAbort, "SMsgDlgAbort", "&Abort", mrAbort},
    {mbRetry, "SMsgDlgRetry", "&Retry", mrRetry},
    {mbIgnore, "SMsgDlgIgnore", "&Ignore", mrIgnore},
    {mbAll, "SMsgDlgAll", "&All", mrAll},
    {mbNoToAll, "SMsgDlgNoToAll", "N&o to All", mrNoToAll},
    {mbYesToAll, "SMsgDlgYesToAll", "Yes to &All", mrYesToAll},
    {mbHelp, "SMsgDlgHelp", "&Help", mrNone},
};

// The pair CR LF must go first: replacing single CRs first would turn "a\r\nb" into two line ends
// and show an empty line.
QString DisplayText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

// A caption as it is drawn: "&&" is one ampersand, a single "&" marks the
// access key and takes no room.
QString DrawnCaption(const std::string& caption) {
    QString s = QString::fromStdString(caption);
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        // Skips the "&" and takes the next character as it is: "Yes to &All" is measured as "Yes
        // to All", "A && B" as "A & B". An "&" at the very end has nothing to mark and is kept.
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
        }
        out += s[i];
    }
    return out;
}

// Custom has no icon; SP_CustomBase stands for that, and Setup does not ask for it because it
// creates no image for a custom box.
QStyle::StandardPixmap IconOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::Warning: return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::Error: return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::Information: return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::Confirmation: return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::Custom: break;
    }
    return QStyle::SP_CustomBase;
}

}  // namespace

void GetDialogButtons(TMsgDlgButtons buttons, TArrayOfString& captions, TArrayOfInteger& modalResults,
                      int& defaultIndex, int& cancelIndex) {
    // An index of -1 means that the set has no such button.
    defaultIndex = cancelIndex = -1;
    captions.clear();
    modalResults.clear();
    for (const ButtonInfo& b : kButtons) {
        if (!(buttons & b.Button))
            continue;
        // Captions and results grow together, so one index serves both arrays.
        captions.push_back(GetLocalizedString(b.Id, b.Caption));
        modalResults.push_back(b.Result);
        int at = static_cast<int>(captions.size()) - 1;
        // A later row overwrites an earlier one: Yes, No and Cancel together give default 0 and
        // cancel 2, so Esc answers Cancel there and not No.
        if (b.Button == mbYes || b.Button == mbOK)
            defaultIndex = at;
        else if (b.Button == mbNo || b.Button == mbCancel)
            cancelIndex = at;
    }
}

// Measures line by line, since the advance of the whole string would add the lines up. An empty
// text gives 0.
int GetMaxLineWidth(const QFontMetrics& metrics, const std::string& text) {
    int widest = 0;
    for (const QString& line : DisplayText(text).split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

std::string DialogTypeCaption(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::Warning: return GetLocalizedString("SMsgDlgWarning", "Warning");
    case TMsgDlgType::Error: return GetLocalizedString("SMsgDlgError", "Error");
    case TMsgDlgType::Information: return GetLocalizedString("SMsgDlgInformation", "Information");
    case TMsgDlgType::Confirmation: return GetLocalizedString("SMsgDlgConfirm", "Confirm");
    case TMsgDlgType::Custom: break;
    }
    // A custom box has no kind to name, so it carries the program's title, taken from Qt when no
    // application constants are installed.
    return GetAppConsts() ? GetAppConsts()->Title() : QApplication::applicationDisplayName().toStdString();
}

int MaxMessageWidth() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 1024 is assumed. A width of 1024 gives 682, cut to 600; a width of 800
    // gives 533.
    int width = screen ? screen->availableGeometry().width() : 1024;
    return std::min(600, width * 2 / 3);
}

// Goes through the text as runs of non-space characters, each followed by its white space. The
// result can hold zero-width spaces that the message does not have, so it is for display and
// should not be compared with the original text.
QString WrappableText(const std::string& text, const QFontMetrics& metrics, int width) {
    const QString shown = DisplayText(text);
    QString out;
    out.reserve(shown.size());
    qsizetype start = 0;
    while (start < shown.size()) {
        qsizetype end = start;
        while (end < shown.size() && !shown[end].isSpace())
            ++end;
        const QString run = shown.mid(start, end - start);
        // A run that fits is copied untouched, so ordinary words are not broken in the middle.
        if (metrics.horizontalAdvance(run) <= width) {
            out += run;
        } else {
            // A break opportunity after every character; a surrogate pair
            // stays whole.
            for (qsizetype i = 0; i < run.size(); ++i) {
                out += run[i];
                // Takes the second half along at once; a break between the halves would leave two
                // invalid characters.
                if (run[i].isHighSurrogate() && i + 1 < run.size())
                    out += run[++i];
                out += QChar(0x200B);
            }
        }
        // White space is copied as it stands, which keeps line ends, indents and double spaces.
        // Each pass consumes at least one character, a space or a run, so the loop ends.
        while (end < shown.size() && shown[end].isSpace())
            out += shown[end++];
        start = end;
    }
    return out;
}

// Creates the parts without placing them; sizes come with Setup. The label is a child of the
// panel, so it moves with the panel and its coordinates start at the panel's corner.
TMessageDlgForm::TMessageDlgForm(QWidget* parent) : QDialog(parent) {
    setLayoutDirection(QApplication::layoutDirection());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QApplication::font());
    QFontMetrics fm(font());
    // The margins follow the font, so the font has to be set before they are measured.
    VertMargin = fm.height();
    HorzMargin = fm.horizontalAdvance('W');
    HorzSpacing = HorzMargin;
    VertSpacing = VertMargin;
    ButtonSpacing = HorzMargin / 2;
    panel_ = new QWidget(this);
    panel_->setObjectName("Panel");
    label_ = new QLabel(panel_);
    label_->setObjectName("Message");
    label_->setWordWrap(true);
    // Plain text keeps Qt from reading a message such as "a <b> c" as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// The panel gets what is left between its own left edge and the right margin, so it must have been
// moved into place first. With the panel at 52 and a margin of 10, a client width of 300 gives a
// panel of 238.
void TMessageDlgForm::SetClientWidth(int width) {
    clientWidth_ = width;
    panel_->resize(clientWidth_ - panel_->x() - HorzMargin, panel_->height());
}

// The height depends on the width because the text wraps, so this has to run again after each
// change of the panel's width or the text. A negative height, Qt's sign that none follows from the
// width, becomes 0.
void TMessageDlgForm::SizeLabel() {
    label_->setGeometry(0, 0, panel_->width(), 0);
    label_->resize(panel_->width(), std::max(label_->heightForWidth(panel_->width()), 0));
}

// To be called once for a form: it appends to buttons_ and results_ without clearing them.
// SetDetails and SetText build on the geometry it leaves.
void TMessageDlgForm::Setup(const std::string& text, TMsgDlgType type, const TArrayOfString& captions,
                            int defaultIndex, int cancelIndex, const TArrayOfInteger& modalResults) {
    setWindowTitle(QString::fromStdString(DialogTypeCaption(type)));
    int panelLeft = HorzMargin;
    if (type != TMsgDlgType::Custom) {
        image_ = new QLabel(this);
        image_->setObjectName("Image");
        image_->setPixmap(style()->standardIcon(IconOf(type)).pixmap(32, 32));
        image_->setGeometry(HorzMargin, VertMargin, 32, 32);
        // QRect's right() is the last pixel inside the rectangle, hence the 1 added to reach the
        // first one beyond it.
        panelLeft = image_->geometry().right() + 1 + HorzSpacing;
    }
    panel_->move(panelLeft, VertMargin);

    QFontMetrics fm(font());
    // A font height of 16 gives 30 pixels (30.4 rounded); a height of 12 would give 23 and is
    // raised to 25.
    int buttonHeight = std::max(25, static_cast<int>(std::lround(VertMargin * 1.9)));
    int buttonWidth = 75;
    // The widest caption sets the width of the whole row, with 75 as the least.
    for (const std::string& c : captions)
        buttonWidth = std::max(buttonWidth, fm.horizontalAdvance(DrawnCaption(c)) + 2 * ButtonSpacing);
    int count = static_cast<int>(captions.size());
    // Gaps stand between buttons, one fewer than there are buttons: three of 75 with gaps of 5
    // take 235. The max keeps an empty row at 0.
    int rowWidth = count * buttonWidth + std::max(count - 1, 0) * ButtonSpacing;

    // Two pixels of slack: word wrapping needs the line's full advance.
    int textWidth = std::min(GetMaxLineWidth(fm, text) + 2, MaxMessageWidth());
    // The widest need wins: the floor of 50, the button row with its margins, or the text with its
    // margins and the image beside it. Thus a short text still gets a box that holds its buttons.
    SetClientWidth(std::max({50, rowWidth + 2 * HorzMargin, textWidth + panelLeft + HorzMargin}));

    // Wrapping needs the final panel width, so it follows SetClientWidth.
    label_->setText(WrappableText(text, label_->fontMetrics(), panel_->width()));
    SizeLabel();
    panel_->resize(panel_->width(), label_->height());

    // A descendant may widen the box and make the panel higher here. The row's top and left are
    // therefore computed after this call; before it, the buttons could overlap the added control
    // or stand off centre.
    AfterLayout();

    int top = panel_->y() + panel_->height() + VertSpacing;
    // A one-line text can be lower than the image beside it; the buttons go under whichever
    // reaches further down.
    if (image_)
        top = std::max(top, image_->y() + image_->height() + VertSpacing);
    int left = (clientWidth_ - rowWidth) / 2;
    setFixedSize(clientWidth_, top + buttonHeight + VertMargin);

    defaultIndex_ = defaultIndex;
    cancelIndex_ = cancelIndex;
    for (int i = 0; i < count; ++i) {
        auto* button = new QPushButton(QString::fromStdString(captions[i]), this);
        button->setGeometry(left + i * (buttonWidth + ButtonSpacing), top, buttonWidth, buttonHeight);
        // A caption without a matching result gets mrNone, and its button then does not close the
        // box.
        int result = i < static_cast<int>(modalResults.size()) ? modalResults[i] : mrNone;
        results_.push_back(result);
        // Enter answers the button that has the focus (Tab moves it), the
        // default one while the focus is elsewhere.
        button->setAutoDefault(true);
        if (i == defaultIndex) {
            button->setDefault(true);
            button->setFocus();
        }
        if (result != mrNone)
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        // Buttons and results stay index for index the same, which lets reject() look up the
        // cancel result by the button's index.
        buttons_.push_back(button);
    }
}

void TMessageDlgForm::SetText(const std::string& text) {
    label_->setText(WrappableText(text, label_->fontMetrics(), panel_->width()));
    SizeLabel();
    panel_->resize(panel_->width(), label_->height());
    AfterLayout();
    if (buttons_.empty())
        return;
    int top = panel_->y() + panel_->height() + VertSpacing;
    if (image_)
        top = std::max(top, image_->y() + image_->height() + VertSpacing);
    // The buttons share one row, so the move of the first holds for the others and for the
    // window's height. A row at 80 that belongs at 112 gives 32; a shorter text gives a negative
    // shift and a lower box.
    const int shift = top - buttons_.front()->y();
    for (QPushButton* button : buttons_)
        button->move(button->x(), button->y() + shift);
    setFixedSize(width(), height() + shift);
}

void TMessageDlgForm::SetDetails(const std::string& details) {
    // Needs the button row to line up with, and works once: a second call, or empty details,
    // changes nothing.
    if (details.empty() || detailsButton_ || buttons_.empty())
        return;
    const QString show = QString::fromStdString(GetLocalizedString("sShowDetails", "Show &Details..."));
    const QString hide = QString::fromStdString(GetLocalizedString("sHideDetails", "Hide &Details..."));
    const QRect row = buttons_.front()->geometry();
    QFontMetrics fm(font());
    // Wide enough for both captions, so the button keeps its size when its text switches between
    // show and hide.
    const int width = std::max(row.width(), std::max(fm.horizontalAdvance(DrawnCaption(show.toStdString())),
                                                     fm.horizontalAdvance(DrawnCaption(hide.toStdString()))) +
                                                2 * ButtonSpacing);
    // The buttons move right when the details button would meet them.
    const int room = buttons_.front()->x() - (HorzMargin + width + ButtonSpacing);
    // Room is negative by the number of pixels that lack, so subtracting it moves to the right.
    // With the first button at 40, a margin of 10, a width of 90 and a gap of 5 it is -65: box and
    // panel grow by 65 and the buttons move by 65.
    if (room < 0) {
        clientWidth_ += -room;
        panel_->resize(panel_->width() - room, panel_->height());
        for (QPushButton* b : buttons_)
            b->move(b->x() - room, b->y());
    }
    detailsButton_ = new QPushButton(show, this);
    detailsButton_->setObjectName("DetailsButton");
    detailsButton_->setAutoDefault(true);
    detailsButton_->setGeometry(HorzMargin, row.y(), width, row.height());
    detailsText_ = new QPlainTextEdit(QString::fromStdString(details), this);
    detailsText_->setObjectName("Details");
    detailsText_->setReadOnly(true);
    detailsText_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The heights are worked out once and captured by the click handler, so the button row must
    // not move after this point.
    const int closedHeight = row.bottom() + 1 + VertMargin;
    const int textHeight = fm.lineSpacing() * 8 + 2 * detailsText_->frameWidth() + 8;
    // The details stand below the bottom edge of the closed box; the handler shows them and
    // enlarges the window to reach them, and undoes both on the next click.
    detailsText_->setGeometry(HorzMargin, closedHeight, clientWidth_ - 2 * HorzMargin, textHeight);
    detailsText_->hide();
    setFixedSize(clientWidth_, closedHeight);
    connect(detailsButton_, &QPushButton::clicked, this, [this, show, hide, closedHeight, textHeight] {
        const bool open = !detailsText_->isVisible();
        detailsText_->setVisible(open);
        detailsButton_->setText(open ? hide : show);
        setFixedSize(clientWidth_, closedHeight + (open ? textHeight + VertMargin : 0));
    });
}

// QDialog calls this for Esc and for closing the window. A Yes/No box thus answers mrNo, a box
// with OK alone mrCancel, though it has no such button.
void TMessageDlgForm::reject() {
    done(cancelIndex_ >= 0 ? results_[cancelIndex_] : mrCancel);
}

// The check box is made here and not in AfterLayout, so that it exists when Setup reaches that
// hook.
TMessageCheckDlgForm::TMessageCheckDlgForm(bool checked, std::string checkCaption, QWidget* parent)
    : TMessageDlgForm(parent), checked_(checked), checkCaption_(std::move(checkCaption)) {
    check_ = new QCheckBox(Panel());
    check_->setObjectName("Check");
}

void TMessageCheckDlgForm::AfterLayout() {
    int w = GetMaxLineWidth(QFontMetrics(check_->font()), checkCaption_) + 40;
    if (w >= Panel()->width()) {
        int panelWidth = std::min(w, MaxMessageWidth());
        // The reverse of the sum in SetClientWidth, so the panel comes out exactly panelWidth
        // wide. The label has to be measured again, because a wider panel may need fewer lines.
        SetClientWidth(panelWidth + Panel()->x() + HorzMargin);
        SizeLabel();
    }
    check_->setText(DisplayText(checkCaption_));
    check_->setChecked(checked_);
    check_->setGeometry(0, MessageLabel()->geometry().bottom() + 1 + VertSpacing, Panel()->width(),
                        check_->sizeHint().height());
    // The panel has to enclose the check box, since Setup places the buttons under the panel's
    // bottom edge.
    Panel()->resize(Panel()->width(), check_->y() + check_->height());
}

TInputQueryDlgForm::TInputQueryDlgForm(std::string value, QWidget* parent)
    : TMessageDlgForm(parent), value_(std::move(value)) {
    edit_ = new QLineEdit(Panel());
    edit_->setObjectName("Edit");
}

void TInputQueryDlgForm::AfterLayout() {
    QLabel* label = MessageLabel();
    // A custom box has no image, so its panel starts at HorzMargin and this client width gives a
    // panel of exactly 250.
    if (Panel()->width() < 250)
        SetClientWidth(2 * HorzMargin + 250);
    SizeLabel();
    edit_->setGeometry(label->x(), label->geometry().bottom() + 1, label->width(), edit_->sizeHint().height());
    edit_->setText(QString::fromStdString(value_));
    edit_->setFocus();
    Panel()->resize(Panel()->width(),
                    std::max(label->geometry().bottom() + 1, edit_->geometry().bottom() + 1));
}

namespace {

// Returns the form under its own type, so the callers need no cast. Setup is virtual and reaches
// the descendant's AfterLayout.
template <class Form>
Form* SetUpForm(Form* form, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    TArrayOfString captions;
    TArrayOfInteger results;
    int defaultIndex = -1, cancelIndex = -1;
    GetDialogButtons(buttons, captions, results, defaultIndex, cancelIndex);
    form->Setup(text, type, captions, defaultIndex, cancelIndex, results);
    return form;
}

}  // namespace

// The details come after Setup because they need the placed buttons. The active window, if there
// is one, becomes the parent.
TMessageDlgForm* CreateMessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                     const std::string& details) {
    TMessageDlgForm* form = SetUpForm(new TMessageDlgForm(QApplication::activeWindow()), text, type, buttons);
    form->SetDetails(details);
    return form;
}

TMessageCheckDlgForm* CreateMessageCheckDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                               bool checked, const std::string& checkCaption) {
    return SetUpForm(new TMessageCheckDlgForm(checked, checkCaption, QApplication::activeWindow()), text, type,
                     buttons);
}

TInputQueryDlgForm* CreateInputQueryDialog(const std::string& caption, const std::string& prompt,
                                           const std::string& value) {
    auto* form = SetUpForm(new TInputQueryDlgForm(value, QApplication::activeWindow()), prompt,
                           TMsgDlgType::Custom, mbOK | mbCancel);
    // Setup has put the program's title on the custom box, so the caller's caption must be set
    // after it.
    form->setWindowTitle(QString::fromStdString(caption));
    return form;
}

void ShowInformation(const std::string& text) { MessageDialog(text, TMsgDlgType::Information, mbOK); }
void ShowWarning(const std::string& text) { MessageDialog(text, TMsgDlgType::Warning, mbOK); }
// Goes to the service directly, since the MessageDialog routine below has no parameter for
// details.
void ShowError(const std::string& text, const std::string& details) {
    UiServices().MessageDialog(text, TMsgDlgType::Error, mbOK, details);
}

// An answer other than mrYes counts as no, including that of a box closed without a choice.
bool ConfirmYesNo(const std::string& text) {
    return MessageDialog(text, TMsgDlgType::Confirmation, mbYes | mbNo) == mrYes;
}

bool ConfirmWarningYesNo(const std::string& text) {
    return MessageDialog(text, TMsgDlgType::Warning, mbYes | mbNo) == mrYes;
}

// The help context is accepted but not passed on.
int MessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    return UiServices().MessageDialog(text, type, buttons, {});
}

int MessageCheckDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, bool& checked,
                       const std::string& checkCaption) {
    return UiServices().MessageCheckDialog(text, type, buttons, checked, checkCaption);
}

bool InputQueryDialog(const std::string& caption, const std::string& prompt, std::string& value) {
    return UiServices().InputQuery(caption, prompt, value);
}
