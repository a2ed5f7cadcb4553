// Message boxes laid out from their text: button order with default and
// cancel buttons, Esc, wrapping at a readable width (long unbroken runs
// too), details behind a button, the check box and the input's minimum
// width; the text lookup.

#include "ui/MsgDialogs.h"
#include "platform/sys/AppServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Default and Cancel are positions in Captions, not results; -1 means the set has no such button.
// Captions and Results run in parallel, so entry i of both describes one button.
struct ButtonsCase {
    const char* Name;
    TMsgDlgButtons Buttons;
    std::vector<std::string> Captions;
    std::vector<int> Results;
    int Default, Cancel;
};

class DialogButtons : public ::testing::TestWithParam<ButtonsCase> {};

TEST_P(DialogButtons, ComeInTheFixedOrderWithTheirDefaultAndCancelButton) {
    const ButtonsCase& c = GetParam();
    // The outputs start with junk, so the test also proves that GetDialogButtons replaces the
    // arrays instead of appending to them, and writes both positions even when the answer is -1.
    TArrayOfString captions{"stale"};
    TArrayOfInteger results{99};
    int def = 5, cancel = 5;
    GetDialogButtons(c.Buttons, captions, results, def, cancel);
    EXPECT_EQ(captions, c.Captions);
    EXPECT_EQ(results, c.Results);
    EXPECT_EQ(def, c.Default);
    EXPECT_EQ(cancel, c.Cancel);

    // The same set is built into a real form, which must agree with the table that
    // GetDialogButtons returned for it.
    std::unique_ptr<TMessageDlgForm> form(CreateMessageDialog("Question?", TMsgDlgType::Confirmation, c.Buttons));
    // An assertion that ends the test, because the loop below indexes c.Captions by the form's
    // button count.
    ASSERT_EQ(form->Buttons().size(), c.Captions.size());
    // Starts at -1 so that a first button at x 0 still passes the strict comparison.
    int left = -1;
    for (size_t i = 0; i < form->Buttons().size(); ++i) {
        QPushButton* b = form->Buttons()[i];
        EXPECT_EQ(b->text().toStdString(), c.Captions[i]);
        EXPECT_GT(b->x(), left) << "left to right in the table's order";
        left = b->x();
        EXPECT_EQ(b->isDefault(), static_cast<int>(i) == c.Default) << c.Captions[i];
        EXPECT_EQ(b->width(), form->Buttons()[0]->width()) << "one width for all";
        // Floors rather than exact sizes, so the test does not depend on the font of the machine
        // that runs it.
        EXPECT_GE(b->width(), 75);
        EXPECT_GE(b->height(), 25);
    }
}

// The third case has both Yes and OK: Yes stands first, yet OK at position 1 is the default. 0x7ff
// has its eleven low bits set, one for each of the eleven captions; there OK (position 2) is the
// default again and Cancel is at position 3. The empty set must give empty arrays and -1 twice,
// and a form without buttons.
INSTANTIATE_TEST_SUITE_P(
    Sets, DialogButtons,
    ::testing::Values(
        ButtonsCase{"Ok", mbOK, {"OK"}, {1}, 0, -1},
        ButtonsCase{"YesNoCancel", mbCancel | mbNo | mbYes, {"&Yes", "&No", "Cancel"}, {6, 7, 2}, 0, 2},
        ButtonsCase{"YesAndOkOkWins", mbYes | mbOK, {"&Yes", "OK"}, {6, 1}, 1, -1},
        ButtonsCase{"AllEleven", 0x7ff,
                    {"&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&All", "N&o to All",
                     "Yes to &All", "&Help"},
                    {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0}, 2, 3},
        ButtonsCase{"None", 0, {}, {}, -1, -1}),
    [](const auto& info) { return std::string(info.param.Name); });

struct EscCase {
    const char* Name;
    TMsgDlgButtons Buttons;
    int Result;
};

class EscapeKey : public ::testing::TestWithParam<EscCase> {};

TEST_P(EscapeKey, AnswersTheCancelButtonsResult) {
    std::unique_ptr<TMessageDlgForm> form(
        CreateMessageDialog("Directory 'x' does not exist. Do you want to create it now?",
                            TMsgDlgType::Confirmation, GetParam().Buttons));
    form->show();
    // The key goes straight to the form, not to whichever widget has the focus, so there is no
    // need to wait for the window to become active as the Enter tests do.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(form->result(), GetParam().Result);
}

// Esc takes the result of Cancel (2) when there is one, otherwise that of No (7). A box with just
// OK answers 2 and not OK's own 1, although GetDialogButtons reports no cancel button for that
// set; a caller that tests for mrOk can therefore tell Esc from a click.
INSTANTIATE_TEST_SUITE_P(Sets, EscapeKey,
                         ::testing::Values(EscCase{"YesNoCancel", mbYes | mbNo | mbCancel, 2},
                                           EscCase{"YesNo", mbYes | mbNo, 7}, EscCase{"OkOnly", mbOK, 2}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct EnterCase {
    const char* Name;
    TMsgDlgButtons Buttons;
    int Tabs;  // Tab pressed that often first
    int Result;
};

class EnterKey : public ::testing::TestWithParam<EnterCase> {};

// Enter answers the button that has the focus, as Space does: Tab then
// Enter on the close question during an export answers No.
TEST_P(EnterKey, AnswersTheButtonThatHasTheFocus) {
    std::unique_ptr<TMessageDlgForm> form(CreateMessageDialog(
        "Data export is in the process now. Do you wish to stop the process and exit?", TMsgDlgType::Confirmation,
        GetParam().Buttons));
    form->show();
    form->activateWindow();
    // QApplication::focusWidget() is null until one of the program's windows is active, so the key
    // clicks below would have no target without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The focus widget is asked for anew in each round, since every Tab moves the focus on.
    for (int i = 0; i < GetParam().Tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(form->result(), GetParam().Result);
}

// With two buttons the focus goes round: from Yes, one Tab reaches No and the second is back at
// Yes. Yes has the focus without any Tab.
INSTANTIATE_TEST_SUITE_P(Sets, EnterKey,
                         ::testing::Values(EnterCase{"YesHasTheFocusFirst", mbYes | mbNo, 0, mrYes},
                                           EnterCase{"TabToNo", mbYes | mbNo, 1, mrNo},
                                           EnterCase{"TabTwiceToCancel", mbYes | mbNo | mbCancel, 2, mrCancel},
                                           EnterCase{"TabRoundToYes", mbYes | mbNo, 2, mrYes}),
                         [](const auto& info) { return std::string(info.param.Name); });

// With the focus on the check box, Enter answers the default button.
TEST(MessageCheckDialog, EnterOnTheCheckBoxAnswersTheDefaultButton) {
    std::unique_ptr<TMessageCheckDlgForm> form(CreateMessageCheckDialog(
        "Are you sure you wish to quit Tarnwick?", TMsgDlgType::Confirmation, mbYes | mbNo, false,
        "Quit without confirmation"));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Moving to No first makes the result telling: if Enter followed the button focused last, the
    // answer would be mrNo instead of the default button's mrYes.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // No
    form->CheckBox()->setFocus();
    QTest::keyClick(form->CheckBox(), Qt::Key_Return);
    EXPECT_EQ(form->result(), mrYes);
}

TEST(MessageDialog, ClickingAButtonClosesWithItsResult) {
    std::unique_ptr<TMessageDlgForm> form(CreateMessageDialog("Go on?", TMsgDlgType::Warning, mbYes | mbNo));
    form->show();
    // Position 1 is No, because the buttons come in the fixed order and not in the order in which
    // the flags are written.
    QTest::mouseClick(form->Buttons()[1], Qt::LeftButton);
    EXPECT_EQ(form->result(), mrNo);
    // The title follows from the dialog type; CreateMessageDialog is given no caption.
    EXPECT_EQ(form->windowTitle(), "Warning");
}

TEST(MessageDialog, ALongLineWrapsAtAReadableWidth) {
    // The loop makes one line of 550 characters, ten words of 6 and seventy of 7 with their
    // blanks, so the box has to wrap it to stay within MaxMessageWidth().
    std::string text;
    for (int i = 0; i < 80; ++i)
        text += "word" + std::to_string(i) + " ";
    std::unique_ptr<TMessageDlgForm> form(CreateMessageDialog(text, TMsgDlgType::Error, mbOK));
    const int max = MaxMessageWidth();
    EXPECT_LE(max, 600);
    // The panel starts to the right of the icon, so the form is that left part, the text at its
    // full allowed width and one right margin.
    EXPECT_EQ(form->width(), max + form->Panel()->x() + form->HorzMargin);
    EXPECT_EQ(form->MessageLabel()->width(), max);
    const int lineHeight = form->MessageLabel()->fontMetrics().height();
    EXPECT_GE(form->MessageLabel()->height(), 2 * lineHeight) << "the text wraps";
    // The buttons sit under the text, centred, and the form ends a margin below them.
    QPushButton* ok = form->Buttons()[0];
    EXPECT_GE(ok->y(), form->Panel()->y() + form->Panel()->height());
    // Integer division rounds the centre down: a form of 700 with a button of 75 puts it at 312.
    // The layout has to round the same way for this to hold.
    EXPECT_EQ(ok->x(), (form->width() - ok->width()) / 2);
    EXPECT_EQ(form->height(), ok->y() + ok->height() + form->VertMargin);
    EXPECT_EQ(form->windowTitle(), "Error");
    ASSERT_NE(form->Image(), nullptr);
    EXPECT_EQ(form->Image()->size(), QSize(32, 32));
}

// A path and a statement without blanks wrap like words: every line fits
// the label, and every character is still there.
TEST(MessageDialog, LongUnbrokenRunsWrapAndKeepEveryCharacter) {
    // The path has 510 characters and no blank: 6 for the folder, thirty names of 15 letters with
    // 50 digits between them, and 4 for the extension.
    std::string path = "/data/";
    for (int i = 0; i < 30; ++i)
        path += "exported_table_" + std::to_string(i);
    path += ".csv";
    // The emoji lies outside the first 65536 code points and takes two UTF-16 units in a QString.
    // A break placed between the two would destroy it, which the comparison of the whole text
    // below would show.
    std::string sql = "SELECT";
    for (int i = 0; i < 100; ++i)
        sql += "_column" + std::to_string(i) + "😀";
    const std::string text = "Cannot open the file \"" + path + "\":\r\n" + sql;
    std::unique_ptr<TMessageDlgForm> form(CreateMessageDialog(text, TMsgDlgType::Error, mbOK));
    QLabel* label = form->MessageLabel();
    EXPECT_LE(form->width(), 600 + form->Panel()->x() + form->HorzMargin);
    QString shown = label->text();
    // The label may hold zero-width spaces (U+200B) as invisible places to break. Without them the
    // text must equal the input, apart from CR LF having become LF.
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown.toStdString(), "Cannot open the file \"" + path + "\":\n" + sql);
    // Laid out as the label lays out its text: no line wider than the label.
    QString laid = label->text();
    // QTextLayout lays out a single paragraph and does not break at a newline character; the line
    // separator forces the break there.
    laid.replace('\n', QChar::LineSeparator);
    QTextLayout layout(laid, label->font());
    QTextOption option;
    // WordWrap breaks at word boundaries alone. A run without a place to break would stay on one
    // line wider than the label and fail the width check.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // The width has to be set before the next createLine(), because it decides how much text the
    // line takes and where the next one starts. An invalid line means the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++lines) {
        line.setLineWidth(label->width());
        EXPECT_LE(line.naturalTextWidth(), label->width()) << "line " << lines;
    }
    layout.endLayout();
    EXPECT_GT(lines, 4);
    // One pixel short still passes: 12 lines with a spacing of 17 need a label of at least 203.
    EXPECT_GE(label->height(), lines * label->fontMetrics().lineSpacing() - 1);
}

// The statement that failed waits behind "Show Details...", never in the
// text; the box grows by it while it shows.
TEST(MessageDialog, DetailsWaitBehindTheirButton) {
    // A box made without details has no details button at all, so DetailsButton() can be null.
    std::unique_ptr<TMessageDlgForm> plain(CreateMessageDialog("Done.", TMsgDlgType::Information, mbOK));
    EXPECT_EQ(plain->DetailsButton(), nullptr);
    const std::string sql = "SELECT c.name, c.column_id FROM sys.columns c WHERE c.object_id = OBJECT_ID('dbo.orders')";
    std::unique_ptr<TMessageDlgForm> form(CreateMessageDialog(
        "Error while reading the columns of dbo.orders:\r\nInvalid object name.", TMsgDlgType::Error, mbOK, sql));
    ASSERT_NE(form->DetailsButton(), nullptr);
    EXPECT_EQ(form->MessageLabel()->text().indexOf("SELECT"), -1);
    EXPECT_EQ(form->DetailsText()->toPlainText().toStdString(), sql);
    EXPECT_TRUE(form->DetailsText()->isReadOnly());
    QPushButton* ok = form->Buttons()[0];
    // right() is the last column inside the button, one less than x() + width(), so the gap may be
    // one pixel under ButtonSpacing.
    EXPECT_LE(form->DetailsButton()->geometry().right() + form->ButtonSpacing, ok->x()) << "beside, not over, OK";
    EXPECT_EQ(form->DetailsButton()->y(), ok->y());
    form->show();
    // The height is taken after show() and before the first click, as the measure for both the
    // opened and the closed box. isVisible() also needs the form to be shown, or it would be false
    // throughout.
    const int closed = form->height();
    EXPECT_FALSE(form->DetailsText()->isVisible());
    QTest::mouseClick(form->DetailsButton(), Qt::LeftButton);
    EXPECT_TRUE(form->DetailsText()->isVisible());
    EXPECT_GT(form->height(), closed + form->DetailsText()->height() - 1);
    EXPECT_LE(form->DetailsText()->geometry().bottom(), form->height());
    QTest::mouseClick(form->DetailsButton(), Qt::LeftButton);
    EXPECT_FALSE(form->DetailsText()->isVisible());
    // The height must come back exactly, or the box would creep with each opening and closing.
    EXPECT_EQ(form->height(), closed);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(form->result(), mrOk);
}

TEST(MessageDialog, AShortTextKeepsOneLineAndTheIconSetsThePanelsEdge) {
    std::unique_ptr<TMessageDlgForm> form(CreateMessageDialog("Done.", TMsgDlgType::Information, mbOK));
    // Equality, not a lower bound: a short text gets no spare line.
    EXPECT_EQ(form->MessageLabel()->height(), form->MessageLabel()->fontMetrics().height());
    EXPECT_EQ(form->Panel()->x(), form->Image()->x() + 32 + form->HorzSpacing);
    EXPECT_EQ(form->MessageLabel()->text(), "Done.");
    EXPECT_EQ(form->windowTitle(), "Information");
}

TEST(MessageDialog, LineBreaksOfTheTextAreKeptAndMeasured) {
    std::unique_ptr<TMessageDlgForm> form(
        CreateMessageDialog("Connection Failed:\r\nLogin failed for user 'sa'.", TMsgDlgType::Error, mbOK));
    // CR LF counts as one break. Were CR and LF counted separately, the label would be three lines
    // high instead of two.
    EXPECT_EQ(form->MessageLabel()->text(), "Connection Failed:\nLogin failed for user 'sa'.");
    EXPECT_EQ(form->MessageLabel()->height(), 2 * form->MessageLabel()->fontMetrics().height());
}

TEST(MessageCheckDialog, TheCheckBoxSitsUnderTheTextAndKeepsItsStateWhateverTheAnswer) {
    std::unique_ptr<TMessageCheckDlgForm> form(CreateMessageCheckDialog(
        "Are you sure you wish to quit Tarnwick?", TMsgDlgType::Confirmation, mbYes | mbNo, false,
        "Quit without confirmation"));
    QCheckBox* check = form->CheckBox();
    EXPECT_EQ(check->text(), "Quit without confirmation");
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(check->x(), 0);
    // QRect's bottom() is the last row inside, so + 1 gives the first row below the label;
    // VertSpacing is added to that. The panel in turn must end exactly where the check box ends.
    EXPECT_EQ(check->y(), form->MessageLabel()->geometry().bottom() + 1 + form->VertSpacing);
    EXPECT_EQ(form->Panel()->height(), check->y() + check->height());
    // horizontalAdvance measures the caption alone, so the 40 pixels are room for the box's mark
    // beside it. The panel must be that wide even when the message is narrower.
    EXPECT_GE(form->Panel()->width(), form->CheckBox()->fontMetrics().horizontalAdvance(check->text()) + 40);
    form->show();
    // Without a position the click would go to the widget's centre, which on a wide check box can
    // lie beyond its caption and miss. x 5 is on the mark at the left.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
    QTest::mouseClick(form->Buttons()[1], Qt::LeftButton);
    EXPECT_EQ(form->result(), mrNo);
    // The tick survives an answer of No, so it is up to the caller to look at result() before
    // acting on the check box.
    EXPECT_TRUE(check->isChecked());
}

TEST(InputQueryDialog, AShortPromptStillGetsTheMinimumWidthAndTheEditFollowsTheLabel) {
    std::unique_ptr<TInputQueryDlgForm> form(CreateInputQueryDialog("Create new database", "Database name", "x"));
    EXPECT_EQ(form->windowTitle(), "Create new database");
    // An input box has no icon and Image() is null, unlike in the message boxes above.
    EXPECT_EQ(form->Image(), nullptr);
    // 250 is the least width of the content; the margins on both sides come on top of it.
    EXPECT_GE(form->width(), 250 + 2 * form->HorzMargin);
    QLineEdit* edit = form->Edit();
    EXPECT_EQ(edit->text(), "x");
    EXPECT_EQ(edit->x(), form->MessageLabel()->x());
    EXPECT_EQ(edit->width(), form->MessageLabel()->width());
    EXPECT_EQ(edit->y(), form->MessageLabel()->geometry().bottom() + 1);
    ASSERT_EQ(form->Buttons().size(), 2u);
    EXPECT_TRUE(form->Buttons()[0]->isDefault());
}

TEST(TextLookup, TheDefaultTextIsTheTextAndFormatsItsArguments) {
    // The key in the first argument finds no other text here, so the second argument is what comes
    // back. %d and %s are filled in order from a list that mixes a number and a string.
    EXPECT_EQ(FormatLocalizedString("sWizardStep", "Step %d. %s", {2, "Export type"}), "Step 2. Export type");
    EXPECT_EQ(GetLocalizedString("sAnything", "Exactly this"), "Exactly this");
}

}  // namespace
