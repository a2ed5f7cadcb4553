#pragma once
// The program's message boxes and one-line input, our own dialogs laid out
// from the message text: the width follows the longest line up to a
// readable width (then the text wraps, long unbroken runs such as paths and
// statements too, every character kept), the buttons share one width and
// sit centred under the text. Details (the statement that failed, say) wait
// behind a "Show Details..." button. Every box goes through UiServices(), so
// tests answer them; the forms themselves can be built and measured without
// showing them.

#include "ui/UiServices.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QFontMetrics;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QString;
class QWidget;

using TArrayOfString = std::vector<std::string>;
using TArrayOfInteger = std::vector<int>;

// Captions and modal results of a button set in the fixed button order; Yes
// or OK is the default, No or Cancel the cancel button (a later one wins).
void GetDialogButtons(TMsgDlgButtons buttons, TArrayOfString& captions, TArrayOfInteger& modalResults,
                      int& defaultIndex, int& cancelIndex);
// The widest line of the text (lines end at LF, CR LF or CR).
int GetMaxLineWidth(const QFontMetrics& metrics, const std::string& text);
// The title of a box of the kind ("Warning", "Error", ...; the program's
// title for a custom box).
std::string DialogTypeCaption(TMsgDlgType type);
// Where long lines wrap: about 600 pixels, but never more than two thirds
// of the available screen width.
int MaxMessageWidth();
// The text as the box's label shows it: line ends made LF, and every run
// wider than Width given break opportunities (zero-width spaces) so that
// it wraps like the words around it.
QString WrappableText(const std::string& text, const QFontMetrics& metrics, int width);

class TMessageDlgForm : public QDialog {
    Q_OBJECT
public:
    explicit TMessageDlgForm(QWidget* parent = nullptr);

    virtual void Setup(const std::string& text, TMsgDlgType type, const TArrayOfString& captions, int defaultIndex,
                       int cancelIndex, const TArrayOfInteger& modalResults);
    // After Setup: the details behind a "Show Details..." button at the
    // left of the buttons; the box grows by the details when they show.
    void SetDetails(const std::string& details);
    // After Setup, also while the box is up (a box without details): the
    // text is replaced, wrapped at the box's width, and the buttons move
    // to stand under it.
    void SetText(const std::string& text);
    QPushButton* DetailsButton() const { return detailsButton_; }
    QPlainTextEdit* DetailsText() const { return detailsText_; }

    // The parts, for the routines below and for tests.
    QLabel* MessageLabel() const { return label_; }
    QLabel* Image() const { return image_; }
    QWidget* Panel() const { return panel_; }
    const std::vector<QPushButton*>& Buttons() const { return buttons_; }
    int DefaultIndex() const { return defaultIndex_; }
    int CancelIndex() const { return cancelIndex_; }

    int VertMargin = 0, HorzMargin = 0, HorzSpacing = 0, VertSpacing = 0, ButtonSpacing = 0;

    // Esc and the window's close give the cancel button's result, or Cancel
    // when the box has none.
    void reject() override;

protected:
    // Runs once the text is placed; descendants put their controls under it.
    virtual void AfterLayout() {}
    // The client width; the panel and what fills its width follow it.
    void SetClientWidth(int width);
    int ClientWidth() const { return clientWidth_; }
    // Sizes the label to its wrapped text at the panel's width.
    void SizeLabel();

private:
    QLabel* label_ = nullptr;
    QLabel* image_ = nullptr;
    QWidget* panel_ = nullptr;
    std::vector<QPushButton*> buttons_;
    QPushButton* detailsButton_ = nullptr;
    QPlainTextEdit* detailsText_ = nullptr;
    std::vector<int> results_;
    int defaultIndex_ = -1;
    int cancelIndex_ = -1;
    int clientWidth_ = 0;
};

class TMessageCheckDlgForm : public TMessageDlgForm {
    Q_OBJECT
public:
    TMessageCheckDlgForm(bool checked, std::string checkCaption, QWidget* parent = nullptr);
    QCheckBox* CheckBox() const { return check_; }

protected:
    void AfterLayout() override;

private:
    QCheckBox* check_;
    bool checked_;
    std::string checkCaption_;
};

class TInputQueryDlgForm : public TMessageDlgForm {
    Q_OBJECT
public:
    TInputQueryDlgForm(std::string value, QWidget* parent = nullptr);
    QLineEdit* Edit() const { return edit_; }

protected:
    void AfterLayout() override;

private:
    QLineEdit* edit_;
    std::string value_;
};

// The forms, built and laid out but not shown; the caller owns them.
TMessageDlgForm* CreateMessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                     const std::string& details = {});
TMessageCheckDlgForm* CreateMessageCheckDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                               bool checked, const std::string& checkCaption);
TInputQueryDlgForm* CreateInputQueryDialog(const std::string& caption, const std::string& prompt,
                                           const std::string& value);

// The boxes, all through UiServices().
void ShowInformation(const std::string& text);
void ShowWarning(const std::string& text);
void ShowError(const std::string& text, const std::string& details = {});
bool ConfirmYesNo(const std::string& text);
bool ConfirmWarningYesNo(const std::string& text);
int MessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
int MessageCheckDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, bool& checked,
                       const std::string& checkCaption);
bool InputQueryDialog(const std::string& caption, const std::string& prompt, std::string& value);
