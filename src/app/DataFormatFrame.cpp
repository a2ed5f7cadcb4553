/*
 * Lets the user choose how numbers, dates, currency, booleans and nulls are written, with a live
 * sample beside the first three kinds. SetFormatSettings fills the lists from the given settings
 * and ends in ShowDefaults, which passes the default formats to LoadFormats; StoreFormats reads
 * the editors back into a TDataWriterFormats. The settings are kept in fs_ as the base for
 * defaults and samples, and the samples work on copies of it. Separators pass through
 * SeparatorToText on the way in and SeparatorFromText on the way out.
 */
#include "app/DataFormatFrame.h"

#include "ui/ElidedLabel.h"
#include "ui/LocalizedText.h"
#include "engine/CoreDataWriter.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Currency.h"
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Shows the text, adding it to a list-only combo that lacks it.
void Show(QComboBox* combo, const std::string& text) {
    const QString q = Q(text);
    // An editable combo takes any text, but setEditText leaves the current index where it was;
    // ShowDefaults aligns the two afterwards.
    if (combo->isEditable()) {
        combo->setEditText(q);
        return;
    }
    // A list-only combo can show nothing but its entries, so a missing value is appended first.
    // With the digits list 0 to 9, a value of 12 gives -1 here, is added at index 10 and then
    // selected.
    int at = combo->findText(q);
    if (at < 0) {
        combo->addItem(q);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
}

std::string Shown(const QComboBox* combo) { return combo->currentText().toStdString(); }

void InsertFirstWhenMissing(QComboBox* combo, const std::string& text) {
    // findText compares whole texts with their case, so "HH:mm:ss" and "hh:mm:ss" count as
    // different entries.
    if (combo->findText(Q(text)) < 0)
        combo->insertItem(0, Q(text));
}

void AppendWhenMissing(QComboBox* combo, const std::string& text) {
    if (combo->findText(Q(text)) < 0)
        combo->addItem(Q(text));
}

QComboBox* Combo(QWidget* parent, const char* name, bool editable) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(editable);
    combo->setMinimumWidth(90);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return combo;
}

}  // namespace

std::string SeparatorToText(const std::string& separator) {
    // A bare blank would look just like the empty entry, which stands for no separator, so it is
    // spelled out.
    if (separator == " ")
        return "SPACE";
    return separator;
}

std::string SeparatorFromText(const std::string& text) {
    if (text == "SPACE")
        return " ";
    if (text.empty())
        return {};
    // Takes the first character rather than the first byte: a no-break space is two bytes in UTF-8
    // and text[0] would cut it in half. A longer text is shortened to its first character, and an
    // empty one has already returned as no separator.
    size_t pos = 0;
    std::string first;
    Utf8Append(first, Utf8Next(text, pos));
    return first;
}

TDataFormatFrame::TDataFormatFrame(QWidget* parent) : TBaseFrame(parent), moment_(Now()) {
    setObjectName("DataFormatFrame");
    auto* layout = new QGridLayout(this);
    // The editors take the width their column has left; the columns share
    // the page, so every text shows whole at the page's minimum width.
    auto group = [this](const char* id, const char* text) {
        // The group titles write "&&" because a single "&" in a QGroupBox title marks the shortcut
        // letter.
        auto* g = new QGroupBox(Text(id, text), this);
        auto* grid = new QGridLayout(g);
        grid->setColumnStretch(1, 1);
        return g;
    };
    auto row = [](QGroupBox* g, int r, const QString& caption, QWidget* editor) {
        // The cast relies on the group lambda having given this box a QGridLayout; a box made any
        // other way must not be passed here.
        auto* grid = static_cast<QGridLayout*>(g->layout());
        grid->addWidget(new QLabel(caption, g), r, 0);
        grid->addWidget(editor, r, 1);
    };
    // A sample (or why a pattern is refused) never widens the page: a long
    // one is cut, its whole text in the tip.
    auto sample = [](QGroupBox* g, int r, const char* name) {
        auto* label = new TElidedLabel(g);
        label->setObjectName(name);
        auto* grid = static_cast<QGridLayout*>(g->layout());
        grid->addWidget(new QLabel(Text("sSample", "Sample:"), g), r, 0);
        grid->addWidget(label, r, 1);
        return label;
    };

    QGroupBox* number = group("sNumberFormat", " Number Format ");
    cbDecimalSymbol_ = Combo(number, "cbDecimalSymbol", false);
    cbDigitGroupingSymbol_ = Combo(number, "cbDigitGroupingSymbol", false);
    row(number, 0, Text("sDecimalSymbol", "Decimal symbol:"), cbDecimalSymbol_);
    row(number, 1, Text("sDigitGroupingSymbol", "Digit grouping symbol:"), cbDigitGroupingSymbol_);
    laNumberSample_ = sample(number, 2, "laNumberSample");

    QGroupBox* dates = group("sDateTimeFormat", " Date && Time Format ");
    cbDateFormat_ = Combo(dates, "cbDateFormat", true);
    cbTimeFormat_ = Combo(dates, "cbTimeFormat", true);
    cbDateTimeFormat_ = Combo(dates, "cbDateTimeFormat", true);
    // Room for a pattern such as "m/d/yyyy h:nn AMPM".
    for (QComboBox* c : {cbDateFormat_, cbTimeFormat_, cbDateTimeFormat_}) {
        // The width hint comes from the character count set next, not from the longest entry, so a
        // long pattern added to the list doesn't widen the column. The example above has 18
        // characters, which 19 covers.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(19);
    }
    row(dates, 0, Text("sDateFormat", "Date format:"), cbDateFormat_);
    laDateSample_ = sample(dates, 1, "laDateSample");
    row(dates, 2, Text("sTimeFormat", "Time format:"), cbTimeFormat_);
    laTimeSample_ = sample(dates, 3, "laTimeSample");
    row(dates, 4, Text("sDateTimeFormatCaption", "DateTime format:"), cbDateTimeFormat_);
    laDateTimeSample_ = sample(dates, 5, "laDateTimeSample");

    QGroupBox* currency = group("sCurrencyFormat", " Currency Format ");
    cbCurrencySymbol_ = Combo(currency, "cbCurrencySymbol", true);
    cbCurrDecimalSymbol_ = Combo(currency, "cbCurrDecimalSymbol", false);
    cbCurrDigits_ = Combo(currency, "cbCurrDigits", false);
    // Filled only here; SetFormatSettings doesn't clear this list, so a larger digit count that
    // Show has appended stays in it.
    for (int d = 0; d <= 9; ++d)
        cbCurrDigits_->addItem(QString::number(d));
    cbCurrDigitGroupingSymbol_ = Combo(currency, "cbCurrDigitGroupingSymbol", false);
    row(currency, 0, Text("sCurrencySymbol", "Currency symbol:"), cbCurrencySymbol_);
    row(currency, 1, Text("sDecimalSymbol", "Decimal symbol:"), cbCurrDecimalSymbol_);
    row(currency, 2, Text("sCurrDigits", "No. of digits after decimal:"), cbCurrDigits_);
    row(currency, 3, Text("sDigitGroupingSymbol", "Digit grouping symbol:"), cbCurrDigitGroupingSymbol_);
    laCurrencySample_ = sample(currency, 4, "laCurrencySample");

    QGroupBox* other = group("sBooleanNullFormat", " Boolean && Null Format ");
    auto edit = [other](const char* name, const char* text) {
        auto* e = new QLineEdit(QString::fromLatin1(text), other);
        e->setObjectName(name);
        return e;
    };
    edBooleanTrue_ = edit("edBooleanTrue", "true");
    edBooleanFalse_ = edit("edBooleanFalse", "false");
    edNullValue_ = edit("edNullValue", "NULL");
    row(other, 0, Text("sBooleanTrue", "Boolean TRUE:"), edBooleanTrue_);
    row(other, 1, Text("sBooleanFalse", "Boolean FALSE:"), edBooleanFalse_);
    row(other, 2, Text("sNullValue", "NULL value:"), edNullValue_);

    // The spans stagger the two columns: dates covers rows 0 and 1 on the right, while currency
    // covers rows 1 and 2 on the left, next to the boolean group in row 2. The empty row 3 takes
    // the spare height, so the groups stay at the top.
    layout->addWidget(number, 0, 0);
    layout->addWidget(dates, 0, 1, 2, 1);
    layout->addWidget(currency, 1, 0, 2, 1);
    layout->addWidget(other, 2, 1);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);

    // Connected only after the editors and sample labels exist, because UpdateSamples reads and
    // writes them together and adding the first entry to a combo already changes its text.
    for (QComboBox* c : {cbDecimalSymbol_, cbDigitGroupingSymbol_, cbDateFormat_, cbTimeFormat_, cbDateTimeFormat_,
                         cbCurrencySymbol_, cbCurrDecimalSymbol_, cbCurrDigits_, cbCurrDigitGroupingSymbol_}) {
        connect(c, &QComboBox::currentTextChanged, this, [this] { UpdateSamples(); });
        if (c->isEditable())
            connect(c, &QComboBox::editTextChanged, this, [this] { UpdateSamples(); });
    }
    // Must come last: it fills the combos, sets fs_ and refreshes the samples, so it needs every
    // control built above.
    SetFormatSettings(UserFormatSettings());
}

void TDataFormatFrame::SetFormatSettings(const TFormatSettings& fs) {
    fs_ = fs;
    TDataWriterFormats defaults(fs);
    MakeDefaultDataFormats(defaults);
    // Each clear and insert below would otherwise run UpdateSamples on half-filled lists. The
    // blockers last until the function returns, so they cover ShowDefaults too, and the samples
    // are refreshed by the direct call at the end of LoadFormats.
    const QSignalBlocker b1(cbDecimalSymbol_), b2(cbDigitGroupingSymbol_), b3(cbCurrDecimalSymbol_),
        b4(cbCurrDigitGroupingSymbol_), b5(cbCurrencySymbol_), b6(cbDateFormat_), b7(cbTimeFormat_),
        b8(cbDateTimeFormat_), b9(cbCurrDigits_);
    const QStringList grouping{"", ",", ".", "SPACE"};
    cbDecimalSymbol_->clear();
    cbDecimalSymbol_->addItems({".", ","});
    // Keeps the default symbol in the list when it is neither "." nor ",", and puts it on top.
    InsertFirstWhenMissing(cbDecimalSymbol_, SeparatorToText(defaults.DecimalSeparator));
    cbDigitGroupingSymbol_->clear();
    // A grouping symbol outside these four isn't lost: Show appends it when LoadFormats selects
    // it.
    cbDigitGroupingSymbol_->addItems(grouping);
    // Runs after the two number lists are filled because it copies their entries. A currency
    // symbol that differs from them is again added by Show.
    for (QComboBox* copy : {cbCurrDecimalSymbol_, cbCurrDigitGroupingSymbol_}) {
        const QComboBox* from = copy == cbCurrDecimalSymbol_ ? cbDecimalSymbol_ : cbDigitGroupingSymbol_;
        copy->clear();
        for (int i = 0; i < from->count(); ++i)
            copy->addItem(from->itemText(i));
    }
    cbCurrencySymbol_->clear();
    cbCurrencySymbol_->addItem("$");
    InsertFirstWhenMissing(cbCurrencySymbol_, defaults.CurrencyString);

    cbDateFormat_->clear();
    cbDateFormat_->addItems({"dd.MM.yyyy", "dd.MM.yy", "d.M.yy", "dd/MM/yy", "yyyy-MM-dd"});
    // The user's own short date goes on top unless listed: "dd/MM/yyyy" would become entry 0,
    // while "dd.MM.yyyy" is found and the order stays as it is.
    InsertFirstWhenMissing(cbDateFormat_, fs.ShortDateFormat);
    AppendWhenMissing(cbDateFormat_, defaults.DateTimeFormat);
    cbTimeFormat_->clear();
    cbTimeFormat_->addItems({"H:mm:ss", "HH:mm:ss"});
    AppendWhenMissing(cbTimeFormat_, fs.ShortTimeFormat);
    AppendWhenMissing(cbTimeFormat_, fs.LongTimeFormat);
    cbDateTimeFormat_->clear();
    cbDateTimeFormat_->addItems({Q(fs.ShortDateFormat + " " + fs.ShortTimeFormat),
                                 Q(fs.LongDateFormat + " " + fs.LongTimeFormat), "YYYY-MM-DDTHH:mm:ss"});
    InsertFirstWhenMissing(cbDateTimeFormat_, defaults.DateTimeFormat);
    ShowDefaults();
}

void TDataFormatFrame::ShowDefaults() {
    // Defaults are worked out anew from fs_, so calling this later discards what the user has
    // changed on the page.
    TDataWriterFormats defaults(fs_);
    MakeDefaultDataFormats(defaults);
    LoadFormats(defaults);
    // The list's entry of the pattern shown, so its drop-down opens there.
    for (QComboBox* combo : {cbDateFormat_, cbTimeFormat_, cbDateTimeFormat_, cbCurrencySymbol_}) {
        const QString shown = combo->currentText();
        // For example, with "yyyy-MM-dd" shown and nothing inserted in front, findText gives 4
        // while the current index is still 0 from filling the list, so the index moves to 4. A
        // text that isn't in the list gives -1 and is left alone.
        if (const int at = combo->findText(shown); at >= 0 && at != combo->currentIndex()) {
            combo->setCurrentIndex(at);
            combo->setEditText(shown);
        }
    }
}

void TDataFormatFrame::SetSampleMoment(TDateTime moment) {
    // The samples use this stored moment and not the running clock, so they change only with the
    // pattern while the user types.
    moment_ = moment;
    UpdateSamples();
}

void TDataFormatFrame::UpdateSamples() {
    // A copy, because fs_ must keep the original separators for ShowDefaults.
    TFormatSettings number = fs_;
    number.DecimalSeparator = SeparatorFromText(Shown(cbDecimalSymbol_));
    number.ThousandSeparator = SeparatorFromText(Shown(cbDigitGroupingSymbol_));
    // With "," as decimal and "." as grouping symbol this shows 1.234.567,89; an empty grouping
    // symbol gives 1234567,89.
    laNumberSample_->setText(Q(FloatToStrF(1234567.89, ffNumber, 15, 2, number)));
    auto date = [this](QComboBox* combo, QLabel* label) {
        std::string text;
        // A half-typed pattern may be refused with an exception. Its message takes the sample's
        // place, so typing goes on without an error box.
        try {
            FormatDateTimeText(Shown(combo), text, moment_, fs_);
        } catch (const std::exception& e) {
            text = e.what();
        }
        label->setText(Q(text));
    };
    date(cbDateFormat_, laDateSample_);
    date(cbTimeFormat_, laTimeSample_);
    date(cbDateTimeFormat_, laDateTimeSample_);
    // Only the symbol and separators are replaced here; the rest of the currency layout comes from
    // fs_.
    TFormatSettings money = fs_;
    money.CurrencyString = Shown(cbCurrencySymbol_);
    money.DecimalSeparator = SeparatorFromText(Shown(cbCurrDecimalSymbol_));
    money.ThousandSeparator = SeparatorFromText(Shown(cbCurrDigitGroupingSymbol_));
    bool ok = false;
    const int digits = cbCurrDigits_->currentText().toInt(&ok);
    laCurrencySample_->setText(
        Q(CurrToStrF(Currency::FromDouble(1234567.89), ffCurrency, ok ? digits : 0, money)));
}

void TDataFormatFrame::StoreFormats(TDataWriterFormats& formats) const {
    // The reverse of LoadFormats: a blank shown as "SPACE" becomes " " again. Fields of formats
    // that have no editor on this page keep the caller's values.
    formats.DecimalSeparator = SeparatorFromText(Shown(cbDecimalSymbol_));
    formats.DecimalThousandSeparator = SeparatorFromText(Shown(cbDigitGroupingSymbol_));
    formats.DateFormat = Shown(cbDateFormat_);
    formats.TimeFormat = Shown(cbTimeFormat_);
    formats.DateTimeFormat = Shown(cbDateTimeFormat_);
    formats.CurrencyString = Shown(cbCurrencySymbol_);
    formats.CurrencyDecimalSeparator = SeparatorFromText(Shown(cbCurrDecimalSymbol_));
    bool ok = false;
    const int digits = cbCurrDigits_->currentText().toInt(&ok);
    formats.CurrencyDigits = ok ? digits : 2;
    formats.CurrencyThousandSeparator = SeparatorFromText(Shown(cbCurrDigitGroupingSymbol_));
    // Outer blanks are dropped from these three texts, so " NULL " is stored as "NULL" and a text
    // of blanks only becomes empty.
    formats.BooleanTrue = Trim(edBooleanTrue_->text().toStdString());
    formats.BooleanFalse = Trim(edBooleanFalse_->text().toStdString());
    formats.NullValue = Trim(edNullValue_->text().toStdString());
}

void TDataFormatFrame::LoadFormats(const TDataWriterFormats& formats) {
    Show(cbDecimalSymbol_, SeparatorToText(formats.DecimalSeparator));
    Show(cbDigitGroupingSymbol_, SeparatorToText(formats.DecimalThousandSeparator));
    Show(cbDateFormat_, formats.DateFormat);
    Show(cbTimeFormat_, formats.TimeFormat);
    Show(cbDateTimeFormat_, formats.DateTimeFormat);
    Show(cbCurrencySymbol_, formats.CurrencyString);
    Show(cbCurrDecimalSymbol_, SeparatorToText(formats.CurrencyDecimalSeparator));
    Show(cbCurrDigits_, std::to_string(formats.CurrencyDigits));
    Show(cbCurrDigitGroupingSymbol_, SeparatorToText(formats.CurrencyThousandSeparator));
    edBooleanTrue_->setText(Q(formats.BooleanTrue));
    edBooleanFalse_->setText(Q(formats.BooleanFalse));
    edNullValue_->setText(Q(formats.NullValue));
    // Called directly because change signals can't be relied on here: they are blocked under
    // SetFormatSettings, and a combo that already shows the value sends none.
    UpdateSamples();
}
