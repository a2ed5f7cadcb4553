#pragma once
// Bases of every form, dialog and frame: one font and look, help on F1 and
// the Help button through UiServices().ShowHelp, an initialization hook,
// and the OK/Cancel row of dialogs.
//
// Help contexts sit on widgets (SetHelpContext); a form finds its topic by
// asking IHelpContextProvider when it implements it, else by walking up
// from the focused control to the first widget with a context.

#include <QDialog>
#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class TLcFormLocalizer;

class IHelpContextProvider {
public:
    virtual ~IHelpContextProvider() = default;
    virtual int GetHelpContext() = 0;
};

void SetHelpContext(QWidget* widget, int helpContext);
int HelpContextOf(const QWidget* widget);
// Opens the help at the topic (the default topic for 0 or less).
void ShowHelpContext(int helpContext);

// Forms are dialogs in Qt's sense so that every one of them, the main
// wizard included, can be shown on its own or run modally.
class TfmBase : public QDialog {
    Q_OBJECT
public:
    explicit TfmBase(QWidget* parent = nullptr);

    // Runs the form's help (F1, the Help action).
    void ShowHelp();
    QAction* ShowHelpAction() const { return aShowHelp_; }
    // Every form carries one ("FormLocalizer": Caption and Hint, frames
    // included). No language source is attached in this program, so the
    // forms keep their built-in texts.
    TLcFormLocalizer* FormLocalizer() const { return formLocalizer_; }

protected:
    // Called by the descendant at the end of its construction (help
    // contexts and the like).
    virtual void InitForm() {}
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* aShowHelp_;
    TLcFormLocalizer* formLocalizer_;
};

class TfmBaseDialog : public TfmBase {
    Q_OBJECT
public:
    explicit TfmBaseDialog(QWidget* parent = nullptr);

    QWidget* DialogPanel() const { return paDialog_; }
    QPushButton* OkButton() const { return bOk_; }
    QPushButton* CancelButton() const { return bCancel_; }
    // Descendants enable and disable OK here after calling the base.
    virtual void UpdateActions() {}
    void SetOkEnabled(bool enabled);
    // Esc and the window's close answer Cancel (2).
    void reject() override { done(2); }

private:
    QWidget* paDialog_;
    QPushButton* bOk_;
    QPushButton* bCancel_;
};

class TBaseFrame : public QWidget {
    Q_OBJECT
public:
    explicit TBaseFrame(QWidget* parent = nullptr);
    // The menu host into which frames add their popup items (not owned).
    virtual void SetBarManager(QMenu* manager) { barManager_ = manager; }
    QMenu* BarManager() const { return barManager_; }

private:
    QMenu* barManager_ = nullptr;
};
