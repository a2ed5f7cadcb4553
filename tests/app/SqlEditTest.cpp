// The SQL editor: the link highlighter read from the formats it gives each
// range, the memo's error and debug lines (also as pixels) and links, and
// the edit frame's actions, images, completion and files.

#include "AppTestSupport.h"

#include "ui/SQLEditFm.h"
#include "ui/SQLMemo.h"
#include "ui/SQLSyn.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <random>

using apptest::TUiScope;

namespace {

// The format the highlighter gave the character at (line, column), both
// from 1.
QTextCharFormat FormatAt(const QTextDocument& doc, int line, int column) {
    // Blocks and format ranges count from 0, hence the two subtractions. A range with start 0 and
    // length 6 covers columns 1 to 6.
    const QTextBlock block = doc.findBlockByNumber(line - 1);
    // A syntax highlighter puts its formats into the block's layout and leaves the document's own
    // character formats alone, so a text cursor would not show them.
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (range.start <= column - 1 && column - 1 < range.start + range.length)
            return range.format;
    // A character outside every range gets a default format, which is also the answer for column
    // 0.
    return {};
}

// The column (from 1) of the n-th occurrence of the text in the line.
int ColumnOf(const QTextDocument& doc, int line, const QString& text, int occurrence = 1) {
    const QString s = doc.findBlockByNumber(line - 1).text();
    int at = -1;
    // Each search starts one character after the last hit. A text that is not there gives column
    // 0, for which FormatAt returns the default format, so an EXPECT_NE on a format only means
    // something when the text does occur.
    for (int i = 0; i < occurrence; ++i)
        at = static_cast<int>(s.indexOf(text, at + 1));
    return at + 1;
}

// A document with the link highlighter already run over it. The highlighter is declared after the
// document, so it is destroyed first and never outlives the document it is attached to.
struct THighlighted {
    QTextDocument doc;
    TSQLSyn syn;
    THighlighted(TSQLDialect dialect, const QStringList& links, const QString& text) {
        syn.SetSQLDialect(dialect);
        syn.SetLinks(links);
        doc.setPlainText(text);
        syn.setDocument(&doc);
        // setDocument only queues a highlighting pass for the event loop. The tests read the
        // formats straight away without running events, so the pass is made here.
        syn.rehighlight();
    }
    // Only the format of the text's first character is read, so a test that wants the end of a
    // token has to ask for a piece that starts there.
    QTextCharFormat At(int line, const QString& text, int occurrence = 1) const {
        return FormatAt(doc, line, ColumnOf(doc, line, text, occurrence));
    }
};

}  // namespace

TEST(SQLSyn, LinksAreFoundQualifiedAndInAnyCase) {
    THighlighted h(sqlMSSQL2K, {"dbo.Orders", "Customers"},
                   "select * from [dbo].[Orders]\nselect * from CUSTOMERS c join customers d join Customers e");
    // The search starts at the O, inside the bracket, so this shows that the link format reaches
    // the name within its quotes.
    EXPECT_EQ(h.At(1, "Orders"), h.syn.LinkAttri);
    EXPECT_NE(h.At(1, "dbo"), h.syn.LinkAttri) << "dbo alone is no link";
    EXPECT_EQ(h.At(1, "select"), h.syn.KeyAttri);
    // ColumnOf minds upper and lower case, so each spelling finds its own place in the second
    // line.
    for (const char* name : {"CUSTOMERS", "customers", "Customers"})
        EXPECT_EQ(h.At(2, name), h.syn.LinkAttri) << name;
    // Blanks around the dot break the qualified name.
    THighlighted spaced(sqlMSSQL2K, {"dbo.Orders"}, "select * from dbo . Orders, dbo.Orders");
    EXPECT_NE(spaced.At(1, "Orders"), spaced.syn.LinkAttri);
    EXPECT_EQ(spaced.At(1, "Orders", 2), spaced.syn.LinkAttri);
}

TEST(SQLSyn, AQuotedIdentifierThatIsNoLinkIsPaintedAsAnIdentifier) {
    const struct {
        TSQLDialect Dialect;
        QString Text;
        QString Quoted;
    } cases[] = {
        {sqlMSSQL2K, "select [select] from t", "[select]"},
        {sqlMSSQL2K, "select \"from\" from t", "\"from\""},
        {sqlPostgreSQL, "select \"select\" from t", "\"select\""},
        {sqlMySQL, "select `select` from t", "`select`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // The link list is not empty but holds nothing from the text, so the quoted name is looked
        // up and has to fall back to the identifier format.
        THighlighted h(c.Dialect, {"other"}, c.Text);
        EXPECT_EQ(h.At(1, c.Quoted), h.syn.IdentifierAttri);
        // The keyword is the last from in each text. In the case that quotes "from" the count is
        // 2, which skips the quoted one; elsewhere it is 1.
        EXPECT_EQ(h.At(1, "from", c.Text.count("from")), h.syn.KeyAttri);
    }
}

TEST(SQLSyn, NormalizeSQLNameFollowsEachDialectsQuotes) {
    // Split treats the parts between dots one by one, so [dbo].[Orders] becomes DBO.ORDERS, while
    // the dot inside [a.b] belongs to the name. A doubled backtick or double quote shrinks to one,
    // but ]] stays as it is. An unclosed bracket is ordinary text. Lang decides the Interbase
    // rows: with 0 the double quotes are stripped, with 1 they stay. Where a dialect's quotes are
    // not recognised, as in the last two rows, the name comes back exactly as written.
    const struct {
        TSQLDialect Dialect;
        int Lang;
        bool Split;
        QString Name;
        QString Expected;
        bool Quoted;
    } cases[] = {
        {sqlMySQL, 0, false, "`a``b`", "A`B", true},
        {sqlMySQL, 0, false, "plain", "PLAIN", false},
        {sqlMySQL5, 0, false, "`a`", "`a`", false},
        {sqlMSSQL2K, 0, true, "a.[b", "A.[B", false},
        {sqlMSSQL2K, 0, true, "[dbo].[Orders]", "DBO.ORDERS", true},
        {sqlMSSQL2K, 0, true, "[a.b]", "A.B", true},
        {sqlMSSQL2K, 0, false, "\"x\"\"y\"", "X\"Y", true},
        {sqlMSSQL2K, 0, false, "[a]]b]", "A]]B", true},
        {sqlOracle, 0, true, "\"Scott\".emp", "SCOTT.EMP", true},
        {sqlPostgreSQL, 0, false, "\"a.b\"", "A.B", true},
        {sqlInterbase6, 0, false, "\"t\"", "T", true},
        {sqlInterbase6, 1, false, "\"t\"", "\"t\"", false},
        {sqlStandard, 0, true, "dbo.Orders", "dbo.Orders", false},
        {sqlDB2, 0, true, "\"a\".b", "\"a\".b", false},
    };
    for (const auto& c : cases) {
        // The flag starts as the opposite of what is expected, so a call that never sets it fails
        // the check.
        bool quoted = !c.Quoted;
        EXPECT_EQ(NormalizeSQLName(c.Name, c.Dialect, c.Lang, c.Split, &quoted), c.Expected) << c.Name.toStdString();
        EXPECT_EQ(quoted, c.Quoted) << c.Name.toStdString();
    }
}

TEST(SQLSyn, TheStandardDialectKeepsNamesButTheLookupUpperCases) {
    THighlighted h(sqlStandard, {"Orders"}, "select * from orders, \"orders\"");
    // NormalizeSQLName leaves names of this dialect in their own case, so orders can only match
    // the link Orders because the lookup itself ignores case.
    EXPECT_EQ(h.At(1, "orders"), h.syn.LinkAttri);
    EXPECT_NE(h.At(1, "\"orders\""), h.syn.LinkAttri) << "quotes stay, so it names nothing";
    EXPECT_TRUE(h.syn.IsLink("ORDERS"));
    EXPECT_EQ(h.At(1, "select"), h.syn.KeyAttri) << "the standard dialect knows the SQL keywords";
}

TEST(SQLSyn, CommentsAndStringsOpenAtALinesEndCarryOver) {
    const struct {
        TSQLDialect Dialect;
        QString Text;
    } cases[] = {
        {sqlMSSQL2K, "select /* open\nselect\n*/ select"},
        {sqlMSSQL2K, "select 'open\nselect\nx' select"},
        {sqlPostgreSQL, "select \"open\nselect\nx\" select"},
        {sqlMySQL, "select `open\nselect\nx` select"},
        {sqlOracle, "select 'it''s\nselect\nx' select"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        THighlighted h(c.Dialect, {}, c.Text);
        EXPECT_NE(h.At(2, "select"), h.syn.KeyAttri) << "inside";
        EXPECT_EQ(h.At(3, "select"), h.syn.KeyAttri) << "after the close";
        // The user state of a block is what the next block starts from. 0 means that nothing is
        // left open; the unterminated comment further down has to end with another value.
        EXPECT_EQ(h.doc.lastBlock().userState(), 0);
    }
    // A line comment ends with its line; an unterminated block comment runs
    // to the end of the text without harm.
    THighlighted line(sqlMSSQL2K, {}, "-- select\nselect\n/* select");
    EXPECT_EQ(line.At(1, "select"), line.syn.CommentAttri);
    EXPECT_EQ(line.At(2, "select"), line.syn.KeyAttri);
    EXPECT_EQ(line.At(3, "select"), line.syn.CommentAttri);
    EXPECT_NE(line.doc.lastBlock().userState(), 0);
}

TEST(SQLSyn, NonAsciiTextKeepsTheRangesInPlace) {
    // The emoji takes two UTF-16 units in a QString. Ranges counted in characters or in UTF-8
    // bytes would be shifted for everything after it, which is why the keyword, the link and the
    // bracketed name all stand behind it.
    THighlighted h(sqlMSSQL2K, {"Straße"}, "select 'Zoë 😀 日本' , Straße from [Tëst😀]");
    EXPECT_EQ(h.At(1, "from"), h.syn.KeyAttri);
    EXPECT_EQ(h.At(1, "Straße"), h.syn.LinkAttri);
    EXPECT_EQ(h.At(1, "Tëst"), h.syn.IdentifierAttri);
    EXPECT_EQ(h.At(1, "日本"), h.syn.StringAttri);
}

// A national string N'...' is a string from its N to its closing quote,
// blanks and doubled quotes inside included, in every dialect.
TEST(SQLSyn, ANationalStringIsAStringFromItsN) {
    for (TSQLDialect dialect : {sqlStandard, sqlMSSQL2K, sqlMySQL, sqlOracle, sqlPostgreSQL}) {
        SCOPED_TRACE(static_cast<int>(dialect));
        // The text has three lines: two closed strings on the first, one left open at the end of
        // the second, and its close on the third.
        THighlighted h(dialect, {},
                       "select N'Grüße aus Zürich', n'it''s from' from t\nwhere a = N'open\nselect' select");
        // At reads first letters only, so the pieces are spread over both strings: the N itself,
        // the start of the string, a word after blanks, and the text around the doubled quote.
        for (const char* part : {"N'", "Grüße", "Zürich'", "n'", "it''s", "from'"})
            EXPECT_EQ(h.At(1, part), h.syn.StringAttri) << part;
        // The first from of the line is inside n'it''s from', so the keyword is the second.
        EXPECT_EQ(h.At(1, "from", 2), h.syn.KeyAttri) << "after the strings";
        EXPECT_EQ(h.At(2, "N'"), h.syn.StringAttri);
        EXPECT_EQ(h.At(3, "select"), h.syn.StringAttri) << "still inside";
        EXPECT_EQ(h.At(3, "select", 2), h.syn.KeyAttri) << "after the close";
        // A name that merely starts with N is no string.
        THighlighted name(dialect, {}, "select Notes, N from t");
        EXPECT_EQ(name.At(1, "Notes"), name.syn.IdentifierAttri);
        // The blank after N matters: a search for N alone would stop at Notes.
        EXPECT_EQ(name.At(1, "N "), name.syn.IdentifierAttri);
    }
}

// After a dot comes a name, whatever word it is.
TEST(SQLSyn, ANameAfterADotIsNeverAKeyword) {
    // Name carries the text that follows it so that the search lands on the right word: "select,"
    // finds t.select and not the leading keyword, and "from from" finds the one after the dot.
    // Blanks around the dot make no difference here, although they do break a qualified link.
    const struct {
        TSQLDialect Dialect;
        QString Text;
        QString Name;
    } cases[] = {
        {sqlStandard, "select dbo.long_rows.day from dbo.long_rows", "day from"},
        {sqlMSSQL2K, "select dbo.long_rows.day from dbo.long_rows", "day from"},
        {sqlMSSQL2K, "select t.select, t . from from t", "select,"},
        {sqlMSSQL2K, "select t . from from t", "from from"},
        {sqlPostgreSQL, "select t.order from t", "order from"},
        {sqlOracle, "select s.user from s", "user from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        THighlighted h(c.Dialect, {}, c.Text);
        EXPECT_EQ(h.At(1, c.Name), h.syn.IdentifierAttri);
        EXPECT_EQ(h.At(1, "select"), h.syn.KeyAttri);
        EXPECT_EQ(h.At(1, "from", static_cast<int>(c.Text.count("from"))), h.syn.KeyAttri) << "the last from";
    }
}

namespace {

// Qt calls highlightBlock once for each block it works on, so the counter tells how far a change
// has spread. It counts repeated passes over the same block too.
class TCountingSyn : public TSynSQLSyn {
public:
    int Blocks = 0;

protected:
    void highlightBlock(const QString& text) override {
        ++Blocks;
        TSynSQLSyn::highlightBlock(text);
    }
};

}  // namespace

// On a dark background every kind of token is drawn light enough to read,
// and back on a light one in the usual colours.
TEST(SQLSyn, ADarkPaletteGivesColoursThatReadOnIt) {
    TSQLMemo memo;
    TSQLSyn syn;
    memo.SetHighlighter(&syn);
    memo.Lines().SetText("select x from t -- note");
    // The lightness of the darkest token colour, from 0 to 255. One lower bound on it therefore
    // holds for every format in the list.
    auto lightness = [&syn] {
        int darkest = 255;
        for (const QTextCharFormat* f : {&syn.CommentAttri, &syn.StringAttri, &syn.IdentifierAttri, &syn.KeyAttri,
                                         &syn.NumberAttri, &syn.SymbolAttri, &syn.LinkAttri})
            darkest = std::min(darkest, f->foreground().color().lightness());
        return darkest;
    };
    const QPalette light = memo.palette();
    EXPECT_EQ(syn.KeyAttri.foreground().color(), QColor(0x00, 0x00, 0x80));
    QPalette dark = light;
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    // No events are run between the palette change and the reading, so the memo has to hand the
    // new colours to its highlighter at once.
    memo.setPalette(dark);
    // The usual keyword colour 000080 has a lightness of 64, so this fails if even that one format
    // is left as it was.
    EXPECT_GT(lightness(), 140);
    memo.setPalette(light);
    EXPECT_EQ(syn.KeyAttri.foreground().color(), QColor(0x00, 0x00, 0x80));
}

TEST(SQLSyn, TypingRehighlightsOnlyTheBlocksItTouches) {
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QString("select col%1 from t%1 where a = 'x' -- note").arg(i);
    TSQLMemo memo;
    TCountingSyn syn;
    memo.SetHighlighter(&syn);
    memo.Lines().SetText(lines.join('\n'));
    memo.show();
    // This lets the queued first highlighting pass finish. Otherwise its 200 blocks would be
    // counted with the first key typed below.
    QCoreApplication::processEvents();
    // A lower bound only, because a block may be highlighted both when the text is set and again
    // in the queued pass.
    EXPECT_GE(syn.Blocks, 200);
    syn.Blocks = 0;
    QTextCursor cursor(memo.document()->findBlockByNumber(100));
    memo.setTextCursor(cursor);
    memo.setFocus();
    QTest::keyClick(&memo, Qt::Key_X);
    // The line now starts with xselect but still ends with nothing open, so the next block's
    // starting state is unchanged and Qt stops after one block.
    EXPECT_EQ(syn.Blocks, 1);
    QTest::keyClick(&memo, Qt::Key_Tab);
    EXPECT_TRUE(memo.hasFocus()) << "Tab is typed, it does not move on";
    EXPECT_TRUE(memo.document()->findBlockByNumber(100).text().startsWith("x\tselect"));
    syn.Blocks = 0;
    // Opening a comment changes the state of every line after it.
    syn.Blocks = 0;
    QTest::keyClick(&memo, Qt::Key_Slash);
    QTest::keyClick(&memo, Qt::Key_Asterisk);
    // The slash alone touches one block. The asterisk completes the comment opener, and since no
    // line holds a closing mark, the state changes from block 100 to block 199, which is 100
    // blocks.
    EXPECT_EQ(syn.Blocks, 1 + 100);
    syn.Blocks = 0;
    QTest::keyClick(&memo, Qt::Key_Backspace);
    // Taking the asterisk away closes the comment again, so the same 100 blocks go back to their
    // old state.
    EXPECT_EQ(syn.Blocks, 100);
}

TEST(SQLSyn, ALineOfAHundredThousandCharactersHighlights) {
    QString text = "select ";
    for (int i = 0; i < 10000; ++i)
        text += "a12345678,";
    text += " 'open";
    THighlighted h(sqlMSSQL2K, {"a12345678"}, text + "\nselect");
    // "select " fills columns 1 to 7, so column 8 is the first letter of the first name.
    EXPECT_EQ(FormatAt(h.doc, 1, 8), h.syn.LinkAttri);
    // The last character belongs to the string left open at the end, some 100,000 characters in,
    // so a scan that stopped early would leave it without the string format.
    EXPECT_EQ(FormatAt(h.doc, 1, static_cast<int>(text.size())), h.syn.StringAttri);
    EXPECT_EQ(h.doc.toPlainText(), text + "\nselect") << "no text lost";
}

// ---------------------------------------------------------------------------
// The memo

namespace {

// A memo shown in a window of its own with the link highlighter attached, for tests that look at
// pixels, the mouse or the caret. The highlighter is declared last and so is destroyed before the
// memo.
struct TMemoWindow {
    TSQLMemo memo;
    TSQLSyn syn;
    explicit TMemoWindow(const QString& text) {
        memo.resize(420, 300);
        memo.SetHighlighter(&syn);
        memo.Lines().SetText(text);
        memo.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&memo));
    }
    // A pixel right of the text in the middle of the line (from 1).
    QColor LinePixel(int line) {
        // The grab paints the memo afresh, so a mark set just before the call is already in the
        // image.
        const QImage image = memo.grab().toImage();
        const QTextBlock block = memo.document()->findBlockByNumber(line - 1);
        const QRect box = memo.cursorRect(QTextCursor(block));
        // The caret's rectangle gives the height of the line in viewport coordinates. The image is
        // of the whole memo with its frame, hence the mapping; 12 pixels in from the right edge is
        // clear of the short lines used here.
        const QPoint at = memo.viewport()->mapTo(&memo, QPoint(memo.viewport()->width() - 12, box.center().y()));
        // The image is measured in device pixels, so on a screen with a ratio of 2 the point (100,
        // 50) is read at (200, 100).
        return image.pixelColor(at * image.devicePixelRatio());
    }
};

QString SixLines() { return "select a\nfrom t\nwhere b = 1\nand c = 2\nand d = 3\norder by a"; }

}  // namespace

TEST(SQLMemo, TheErrorLineIsPaintedWhiteOnDarkRedUntilTheNextEdit) {
    TMemoWindow w(SixLines());
    const QColor normal = w.LinePixel(3);
    w.memo.SetErrorLine(3);
    EXPECT_EQ(w.LinePixel(3), QColor(0x80, 0, 0));
    EXPECT_EQ(w.LinePixel(2), normal);
    ASSERT_EQ(w.memo.extraSelections().size(), 2);
    EXPECT_EQ(w.memo.extraSelections()[1].format.foreground().color(), QColor(Qt::white));
    // Typing anywhere clears it.
    w.memo.setFocus();
    QTest::keyClick(&w.memo, Qt::Key_X);
    EXPECT_EQ(w.memo.ErrorLine(), -1);
    EXPECT_EQ(w.LinePixel(3), normal);
    // Lines count from 1, so 0 names no line and leaves nothing marked.
    w.memo.SetErrorLine(0);
    EXPECT_TRUE(w.memo.extraSelections().isEmpty());
    EXPECT_EQ(w.LinePixel(3), normal);
}

TEST(SQLMemo, MarkedLinesMoveWithInsertedAndDeletedLines) {
    TMemoWindow w(SixLines());
    w.memo.SetErrorLine(5);
    w.memo.SetDebugLine(6);
    // Marks count lines from 1, Lines() counts from 0. Removing the first two lines moves the
    // marks from 5 and 6 to 3 and 4, so the error line is the entry with index 2.
    w.memo.Lines().Delete(0, 2);
    EXPECT_EQ(w.memo.ErrorLine(), 3);
    EXPECT_EQ(w.memo.DebugLine(), 4);
    EXPECT_EQ(w.memo.Lines().Get(2).toStdString(), "and d = 3");
    w.memo.Lines().Insert(0, "-- one");
    w.memo.Lines().Insert(4, "-- two");
    EXPECT_EQ(w.memo.ErrorLine(), 4) << "an insert after it leaves it";
    EXPECT_EQ(w.memo.DebugLine(), 6);
    w.memo.Lines().Delete(3);
    EXPECT_EQ(w.memo.ErrorLine(), -1) << "its own line went";
    EXPECT_EQ(w.memo.DebugLine(), 5);
    w.memo.Lines().Delete(4);
    EXPECT_EQ(w.memo.DebugLine(), -1) << "the last line, deleted from the end of the one before";
    // A line break typed before the debug line moves it; the error line
    // goes with any typing.
    w.memo.SetErrorLine(3);
    w.memo.SetDebugLine(3);
    // A new cursor stands at the very start of the document, so Return adds a line above the
    // marked one and 3 becomes 4.
    QTextCursor c(w.memo.document());
    w.memo.setTextCursor(c);
    w.memo.setFocus();
    QTest::keyClick(&w.memo, Qt::Key_Return);
    EXPECT_EQ(w.memo.DebugLine(), 4);
    EXPECT_EQ(w.memo.ErrorLine(), -1);
}

TEST(SQLMemo, CtrlTurnsANameIntoALinkThatAClickOrCtrlEnterRaises) {
    TMemoWindow w("select * from dbo.Orders o");
    w.memo.SetSQLDialect(sqlMSSQL2K);
    // Positions are given as column and line, both from 1. The offset of 2 puts the column on the
    // third letter, so the lookup has to find the start of the name by itself.
    const QPoint orders(ColumnOf(*w.memo.document(), 1, "Orders") + 2, 1);
    w.syn.SetLinks({"dbo.Orders"});
    EXPECT_EQ(w.memo.LinkAt(orders).toStdString(), "DBO.ORDERS");
    w.syn.SetLinks({"Orders"});
    // With only the bare name in the list, the qualified name finds nothing and the last part
    // alone is the link. Links come back in upper case, whichever way they were listed.
    EXPECT_EQ(w.memo.LinkAt(orders).toStdString(), "ORDERS");
    w.syn.SetLinks({"Customers"});
    EXPECT_TRUE(w.memo.LinkAt(orders).isEmpty());

    // The mouse over the name with Ctrl held: a hand, and a click raises it.
    w.syn.SetLinks({"dbo.Orders"});
    QSignalSpy links(&w.memo, &TSQLMemo::OnLink);
    QTextCursor at(w.memo.document());
    // Cursor positions count from 0, so column x is position x - 1. The 2 pixels added to the
    // caret's centre move the point from the gap between letters onto the letter.
    at.setPosition(orders.x() - 1);
    const QPoint point = w.memo.cursorRect(at).center() + QPoint(2, 0);
    // QTest::mouseMove cannot carry a modifier key, so the event is built by hand. It goes to the
    // viewport, where a scroll area receives its mouse events.
    QMouseEvent move(QEvent::MouseMove, point, w.memo.viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::ControlModifier);
    QApplication::sendEvent(w.memo.viewport(), &move);
    EXPECT_EQ(w.memo.LinkText().toStdString(), "DBO.ORDERS");
    EXPECT_EQ(w.memo.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(w.memo.viewport(), Qt::LeftButton, Qt::ControlModifier, point);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links[0][0].toString().toStdString(), "DBO.ORDERS");
    QMouseEvent plain(QEvent::MouseMove, point, w.memo.viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.memo.viewport(), &plain);
    EXPECT_TRUE(w.memo.LinkText().isEmpty()) << "Ctrl released";
    EXPECT_EQ(w.memo.viewport()->cursor().shape(), Qt::IBeamCursor);

    // Ctrl+Enter at the caret, and no new line.
    w.memo.setTextCursor(at);
    w.memo.setFocus();
    QTest::keyClick(&w.memo, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(links.count(), 2);
    // Still one block: the key raised the link and was not passed on as a line break.
    EXPECT_EQ(w.memo.document()->blockCount(), 1);
}

TEST(SQLMemo, APlainHighlighterNeverGivesLinks) {
    TSQLMemo memo;
    TSynSQLSyn plain;
    memo.SetHighlighter(&plain);
    memo.SetSQLDialect(sqlMSSQL2K);
    memo.Lines().SetText("select * from Orders");
    QSignalSpy links(&memo, &TSQLMemo::OnLink);
    // Column 16 is the second letter of Orders, a name the link highlighter could have listed;
    // this one has no list to look in.
    EXPECT_TRUE(memo.LinkAt({16, 1}).isEmpty());
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(links.count(), 0);
}

TEST(SQLMemo, WordAtJoinsQualifiedNamesAndWidensPostgresOperators) {
    TSQLMemo memo;
    memo.Lines().SetText("select a <> b, x.y.z, c<#>d\n\nfrom t");
    memo.SetSQLDialect(sqlPostgreSQL);
    const QTextDocument& doc = *memo.document();
    const int ne = ColumnOf(doc, 1, "<>");
    EXPECT_EQ(memo.WordAt({ne, 1}, false).toStdString(), "<>");
    // Either column of the operator gives the whole of it, so the lookup has to widen to the left
    // as well as to the right.
    EXPECT_EQ(memo.WordAt({ne + 1, 1}, false).toStdString(), "<>");
    // Asked in the middle, the lookup takes in both neighbours and gives <#>. The same column
    // under SQL Server gives # alone at the end of the test.
    EXPECT_EQ(memo.WordAt({ColumnOf(doc, 1, "#"), 1}, false).toStdString(), "<#>");
    // With true the lookup joins the parts on both sides of the dots, even when it starts from the
    // middle one; with false it stops at them.
    EXPECT_EQ(memo.WordAt({ColumnOf(doc, 1, "y"), 1}, true).toStdString(), "x.y.z");
    EXPECT_EQ(memo.WordAt({ColumnOf(doc, 1, "y"), 1}, false).toStdString(), "y");
    EXPECT_TRUE(memo.WordAt({1, 2}, false).isEmpty()) << "empty line";
    EXPECT_TRUE(memo.WordAt({1, 9}, false).isEmpty()) << "outside the text";
    memo.SetSQLDialect(sqlMSSQL2K);
    EXPECT_EQ(memo.WordAt({ColumnOf(doc, 1, "#"), 1}, false).toStdString(), "#") << "only PostgreSQL widens";
}

// ---------------------------------------------------------------------------
// The frame

TEST(SQLEditFrame, TwoFramesMergeTheirImagesOnceAndShowTheSame) {
    // The menu is declared before the frames that are tied to it, so it outlives them; the same
    // goes for the second menu below.
    QMenu manager;
    TSQLEditFrame one, two;
    one.SetBarManager(&manager);
    two.SetBarManager(&manager);
    TBarImageList* list = TBarImageList::Of(&manager);
    // Both frames are set to the same manager, so a second merge would leave twice imCount images
    // in the list.
    EXPECT_EQ(list->Images.size(), TSQLEditFrame::imCount);
    EXPECT_EQ(list->DisabledImages.size(), TSQLEditFrame::imCount);
    for (const char* name : {"aCut", "aCopy", "aPaste", "aUndo", "aRedo", "aSaveAs", "aOpen"}) {
        const QAction* a = one.PopupMenu()->findChild<QAction*>(name);
        const QAction* b = two.PopupMenu()->findChild<QAction*>(name);
        ASSERT_TRUE(a && b) << name;
        // Equal cache keys mean that both actions share the same icon data, which is more than two
        // icons that look alike.
        EXPECT_EQ(a->icon().cacheKey(), b->icon().cacheKey()) << name;
    }
    QStringList order;
    for (const QAction* item : one.PopupMenu()->actions())
        order << (item->isSeparator() ? "|" : item->objectName());
    // The whole menu is compared as one string, separators included, so a moved, added or missing
    // item shows up at once. Delete is an action of the frame but has no item here.
    EXPECT_EQ(order.join(' ').toStdString(), "aCut aCopy aPaste | aUndo aRedo | aSelectAll | aSaveAs aOpen");
    // A second manager gets the images in its own list.
    QMenu other;
    TSQLEditFrame three;
    three.SetBarManager(&other);
    EXPECT_EQ(TBarImageList::Of(&other)->Images.size(), TSQLEditFrame::imCount);
    EXPECT_EQ(list->Images.size(), TSQLEditFrame::imCount);
}

TEST(SQLEditFrame, CopyNeedsASelectionAndTheFocusAndCutAlsoAWritableEditor) {
    QWidget window;
    auto* frame = new TSQLEditFrame(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 260);
    frame->resize(300, 250);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget only gets the keyboard focus in an active window, so the checks on the actions
    // would mean nothing before this wait is over.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    frame->GetLines().SetText("select 1");
    frame->Memo()->selectAll();
    other->setFocus();
    // All the text is selected, but the focus is in the line edit, so Copy and Cut must be off.
    // Select All does not depend on the focus.
    EXPECT_FALSE(frame->aCopy->isEnabled());
    EXPECT_FALSE(frame->aCut->isEnabled());
    EXPECT_TRUE(frame->aSelectAll->isEnabled());
    frame->Memo()->setFocus();
    EXPECT_TRUE(frame->aCopy->isEnabled());
    EXPECT_TRUE(frame->aCut->isEnabled());
    EXPECT_TRUE(frame->aDelete->isEnabled());
    frame->Memo()->setReadOnly(true);
    // The test refreshes the actions itself after setReadOnly, whereas the changes of focus and of
    // the enabled state are expected to reach them without a call.
    frame->UpdateActions();
    EXPECT_TRUE(frame->aCopy->isEnabled());
    EXPECT_FALSE(frame->aCut->isEnabled());
    EXPECT_FALSE(frame->aDelete->isEnabled());
    frame->setEnabled(false);
    EXPECT_FALSE(frame->aCopy->isEnabled());
    EXPECT_FALSE(frame->aSelectAll->isEnabled());
}

TEST(SQLEditFrame, DeleteRemovesTheSelectionAndUndoBringsItBack) {
    TSQLEditFrame frame;
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.GetLines().SetText("select a, b from t");
    QTextCursor c(frame.Memo()->document());
    // Positions 8 to 11 cover the comma, the blank and the b, so what remains is select a from t
    // with a single blank.
    c.setPosition(8);
    c.setPosition(11, QTextCursor::KeepAnchor);
    frame.Memo()->setTextCursor(c);
    frame.Memo()->setFocus();
    ASSERT_TRUE(frame.aDelete->isEnabled());
    frame.aDelete->trigger();
    EXPECT_EQ(frame.GetLines().Text().toStdString(), "select a from t");
    EXPECT_FALSE(frame.aDelete->isEnabled()) << "nothing selected now";
    EXPECT_TRUE(frame.aUndo->isEnabled());
    frame.aUndo->trigger();
    EXPECT_EQ(frame.GetLines().Text().toStdString(), "select a, b from t");
}

TEST(SQLEditFrame, OpenReplacesTheWholeTextAndAsksForTheCodePageOfOtherText) {
    TUiScope scope;
    testsupport::TempDir dir;
    const std::string good = dir.file("q.sql");
    const std::string ansi = dir.file("latin1.sql");
    testsupport::WriteFile(good, "select 'Zoë 😀'\n\tfrom t\n");
    // EB followed by a blank is not valid UTF-8, so the frame has to ask for a code page. In
    // Windows-1252 the two bytes are ë and €; in Latin-1 the byte 80 would be a control character,
    // so the text read later shows which of the two was used.
    testsupport::WriteFile(ansi, "select 'Zo\xEB \x80'\n");
    TSQLEditFrame frame;
    frame.GetLines().SetText("old text\nmore");
    // The answers are queued before the call because the dialogs open inside it, and they are
    // given in the order listed: first the file, then whatever is asked about it.
    scope.Ui().ExpectOpenFile("Open File", good);
    EXPECT_TRUE(frame.OpenFile());
    EXPECT_EQ(frame.GetLines().Text().toStdString(), "select 'Zoë 😀'\n\tfrom t\n");
    // Not UTF-8: cancelling the code page opens nothing.
    scope.Ui().ExpectOpenFile("Open File", ansi).ExpectDialog([](QDialog& d) { d.reject(); });
    EXPECT_FALSE(frame.OpenFile());
    EXPECT_EQ(frame.GetLines().Text().toStdString(), "select 'Zoë 😀'\n\tfrom t\n") << "unchanged";
    // In Windows-1252 it opens, and saves back to the same bytes.
    scope.Ui().ExpectOpenFile("Open File", ansi).ExpectDialog([](QDialog& d) { d.accept(); });
    ASSERT_TRUE(frame.OpenFile());
    EXPECT_EQ(frame.GetLines().Text().toStdString(), "select 'Zoë €'\n");
    scope.Ui().ExpectSaveFile("Save File As", dir.file("back.sql")).ExpectMessage("Windows-1252 again?", mrYes);
    ASSERT_TRUE(frame.SaveFileAs());
    // The comparison is on raw bytes, so a file that was converted to UTF-8 on the way would fail
    // even though it shows the same text.
    EXPECT_EQ(testsupport::ReadFile(dir.file("back.sql")), testsupport::ReadFile(ansi));
    // No file name stands for a cancelled dialog: OpenFile returns false and no message is
    // expected.
    scope.Ui().ExpectOpenFile("Open File", std::nullopt);
    EXPECT_FALSE(frame.OpenFile());
    scope.Ui().ExpectOpenFile("Open File", dir.file("missing.sql")).ExpectMessage("Cannot open the file");
    EXPECT_FALSE(frame.OpenFile());
    // This catches an expected dialog that never came up, which the return values above would not
    // reveal.
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// What several Windows SQL tools save: UTF-16 with its byte-order mark, in
// either byte order. The text opens as it was written and goes back in the
// same bytes unless the user asks for UTF-8; a file cut inside a character
// opens nothing.
TEST(SQLEditFrame, AUtf16FileOpensAsItsTextAndIsSavedBackInUtf16) {
    TUiScope scope;
    testsupport::TempDir dir;
    const QString text = QString::fromUtf8("select N'Zoë 日本 😀'\n  from t\n");
    const struct {
        const char* Name;
        QStringConverter::Encoding Encoding;
    } orders[] = {{"le", QStringConverter::Utf16LE}, {"be", QStringConverter::Utf16BE}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.Name);
        // The encoder writes the byte-order mark ahead of the first text it is given and then
        // remembers having done so, so each byte order gets its own encoder.
        QStringEncoder encode(order.Encoding, QStringConverter::Flag::WriteBom);
        const QByteArray bytes = encode(text);
        const std::string file = dir.file(std::string("utf16") + order.Name + ".sql");
        testsupport::WriteFile(file, bytes.toStdString());
        TSQLEditFrame frame;
        scope.Ui().ExpectOpenFile("Open File", file);
        ASSERT_TRUE(frame.OpenFile());
        EXPECT_EQ(frame.GetLines().Text(), text);
        scope.Ui().ExpectSaveFile("Save File As", dir.file(std::string("back") + order.Name + ".sql"))
            .ExpectMessage("The query was opened as UTF-16 text. Save it in UTF-16 again?", mrYes);
        ASSERT_TRUE(frame.SaveFileAs());
        EXPECT_EQ(testsupport::ReadFile(dir.file(std::string("back") + order.Name + ".sql")), bytes.toStdString());
        // No: UTF-8, without a mark.
        scope.Ui().ExpectSaveFile("Save File As", dir.file(std::string("utf8") + order.Name + ".sql"))
            .ExpectMessage("Save it in UTF-16 again?", mrNo);
        // The same frame is saved a second time, so it must still know that its text was opened as
        // UTF-16 after the first save, and ask again.
        ASSERT_TRUE(frame.SaveFileAs());
        EXPECT_EQ(testsupport::ReadFile(dir.file(std::string("utf8") + order.Name + ".sql")), text.toStdString());
        EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
    }
    const std::string cut = dir.file("cut.sql");
    // The length is given because the bytes include a zero, at which a plain C string would end.
    // FF FE marks little-endian order, s and the zero make one letter, and the e is only half of
    // the next unit.
    testsupport::WriteFile(cut, std::string("\xFF\xFEs\0e", 5));
    TSQLEditFrame frame;
    frame.GetLines().SetText("kept");
    scope.Ui().ExpectOpenFile("Open File", cut).ExpectMessage("holds bytes that are no characters of UTF-16");
    EXPECT_FALSE(frame.OpenFile());
    // The old text must survive, so the bytes have to be checked before the editor's content is
    // replaced.
    EXPECT_EQ(frame.GetLines().Text().toStdString(), "kept");
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST(SQLEditFrame, SaveAsWritesTheEditorsTextByteForByte) {
    TUiScope scope;
    testsupport::TempDir dir;
    TSQLEditFrame frame;
    const QString text = "select 'Zoë 日本語 😀', \"é\"\n\tfrom t -- ünïcødé\n\n";
    frame.GetLines().SetText(text);
    // The name is given without an extension, and the script below reads out.sql, so saving has to
    // add it.
    scope.Ui().ExpectSaveFile("Save File As", dir.file("out"));
    ASSERT_TRUE(frame.SaveFileAs());
    // python3 reads the bytes and compares them with the text it is given.
    const testsupport::CommandResult r = testsupport::RunPython(
        "import sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "want = sys.stdin.buffer.read()\n"
        "sys.exit(0 if data == want and data.decode('utf-8') else 'differs: %r' % data)\n",
        {dir.file("out.sql")}, text.toStdString());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The folder does not exist, so the file cannot be created; the user is told and SaveFileAs
    // returns false.
    scope.Ui().ExpectSaveFile("Save File As", dir.file("nofolder/x.sql")).ExpectMessage("Cannot save the file");
    EXPECT_FALSE(frame.SaveFileAs());
}

TEST(SQLEditFrame, ShiftSpaceCompletesKeywordsAndLinks) {
    TSQLEditFrame frame;
    TSQLSyn links;
    links.SetLinks({"Customers", "dbo.Orders"});
    frame.Memo()->SetHighlighter(&links);
    const QStringList words = frame.CompletionWords();
    EXPECT_TRUE(words.contains("SELECT"));
    EXPECT_TRUE(words.contains("dbo.Orders"));
    frame.GetLines().SetText("select * from (cus");
    frame.Memo()->moveCursor(QTextCursor::End);
    QTest::keyClick(frame.Memo(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(frame.GetLines().Text().toStdString(), "select * from (cus") << "Shift+Space types nothing";
    // The prefix is the word before the caret and stops at the parenthesis. It is in lower case,
    // yet it finds Customers.
    EXPECT_EQ(frame.AutoComplete()->completionPrefix().toStdString(), "cus");
    EXPECT_EQ(frame.AutoComplete()->currentCompletion().toStdString(), "Customers");
    // Emitting the signal stands for picking the entry in the list. The chosen word must replace
    // the prefix cus, not be added after it.
    emit frame.AutoComplete()->activated("Customers");
    EXPECT_EQ(frame.GetLines().Text().toStdString(), "select * from (Customers");
    frame.AutoComplete()->popup()->hide();
}

// ---------------------------------------------------------------------------
// Damage: text of any shape, in every dialect.

TEST(SqlEditFuzz, AnyTextScansIntoOrderedTokensInsideTheLine) {
    // The emoji is two UTF-16 units and the text is built one unit at a time, so halves of it turn
    // up alone and out of order. Line breaks can also fall inside a line handed to the scanner.
    const QString alphabet = QString::fromUtf8("ab_1 .,;()[]\"'`-/*#$@<>=!|&\\\t\r\nNé日😀");
    // The fixed seed gives the same texts in every run, so a failure can be repeated.
    std::mt19937 random(24);
    // The loop walks the numeric values of the enumeration, so a dialect placed after sqlDBISAM is
    // only covered once this bound is moved.
    for (int dialect = sqlStandard; dialect <= sqlDBISAM; ++dialect) {
        TSynSQLSyn syn;
        syn.SetSQLDialect(static_cast<TSQLDialect>(dialect));
        int state = 0;
        for (int line = 0; line < 300; ++line) {
            QString text;
            const int length = static_cast<int>(random() % 60);
            for (int i = 0; i < length; ++i)
                text += alphabet.mid(static_cast<int>(random() % alphabet.size()), 1);
            int end = 0;
            // The state goes from one line into the next, so many lines start inside a comment or
            // a string left open before them.
            state = syn.ScanLine(text, state, [&](const TSynToken& token) {
                // Tokens may leave gaps but must not overlap or go backwards: a token that covers
                // positions 3 to 5 allows the next to start at 6 at the earliest.
                EXPECT_GE(token.Start, end) << text.toStdString();
                EXPECT_GT(token.Length, 0);
                EXPECT_LE(token.Start + token.Length, text.size()) << text.toStdString();
                end = token.Start + token.Length;
            });
            EXPECT_GE(state, 0);
            bool quoted = false;
            const QString normalized = NormalizeSQLName(text, static_cast<TSQLDialect>(dialect), 0, true, &quoted);
            // Normalizing strips quotes and changes case, so the result may shrink but must never
            // grow, even for stray quotes or torn characters.
            EXPECT_LE(normalized.size(), text.size());
        }
    }
    // The memo's word lookup on the same kind of text, at every column.
    TSQLMemo memo;
    TSQLSyn links;
    // The links are built from letters of the alphabet above, so random text does contain them now
    // and then and the lookup gets past its first step.
    links.SetLinks({"a", "b.a"});
    memo.SetHighlighter(&links);
    for (TSQLDialect dialect : {sqlMSSQL2K, sqlPostgreSQL, sqlMySQL, sqlOracle}) {
        memo.SetSQLDialect(dialect);
        QString text;
        for (int i = 0; i < 200; ++i)
            text += alphabet.mid(static_cast<int>(random() % alphabet.size()), 1);
        memo.Lines().SetText(text);
        // Column 0 and the line after the last lie outside the text, as do the columns past the
        // end of a short line. The results are not looked at: the calls only have to return.
        for (int line = 1; line <= memo.document()->blockCount() + 1; ++line)
            for (int column = 0; column <= 64; ++column) {
                memo.WordAt({column, line}, true);
                memo.LinkAt({column, line});
            }
    }
}
