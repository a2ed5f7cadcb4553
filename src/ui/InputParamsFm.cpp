/*
 * Builds one row of controls per query parameter and turns what the user types into parameter
 * texts. TypedValueText is the common gate: the validator, SetEditorValue and EditorValue judge
 * typed texts by it, so what counts as complete while typing can also be read back. ShowParameters
 * creates the rows and remembers the list, NullToggled moves a value between the editor and
 * savedTexts_, and ApplyValues writes the list when called after OK. EditQueryParameters works on
 * a local list, so a cancelled dialog changes neither the query nor the saved values.
 */
#include "ui/InputParamsFm.h"

#include "ui/LocalizedText.h"
#include "ui/UiServices.h"
#include "engine/QueryParameters.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QValidator>

#include <algorithm>
#include <limits>

namespace {


bool IsNullText(const std::string& s) { return CompareText(s, "Null") == 0; }

// Conversion goes through 64 bits first and is narrowed here, so ftWord takes 65535 but refuses
// 65536 and -1. The default branch gives ftInteger and ftAutoInc the 32-bit range.
bool IntegerInRange(TFieldType type, int64_t v) {
    switch (type) {
    case ftSmallint:
        return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
    case ftWord:
        return v >= 0 && v <= std::numeric_limits<uint16_t>::max();
    case ftLargeint:
        return true;
    default:
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    }
}

// The text of a value of the type in the settings' form; false when the
// text is no value of the type. An empty text is the empty value.
bool TypedValueText(TFieldType type, const std::string& text, const TFormatSettings& fs, std::string& out) {
    // The trimmed copy is used for testing and converting. The plain text case at the end hands
    // back the untrimmed text, since blanks may belong to it.
    const std::string s = Trim(text);
    if (s.empty()) {
        out.clear();
        return true;
    }
    switch (ParamEditorKind(type)) {
    case pekInteger: {
        int64_t v = 0;
        if (!TryStrToInt64(s, v) || !IntegerInRange(type, v))
            return false;
        // Writing the number back normalizes it: "007" comes out as "7".
        out = IntToStr(v);
        return true;
    }
    case pekFloat: {
        double v = 0;
        if (!TryStrToFloat(s, v, fs))
            return false;
        out = FloatToStr(v, fs);
        return true;
    }
    case pekCurrency: {
        Currency v{};
        if (!TryStrToCurr(s, v, fs))
            return false;
        out = CurrToStr(v, fs);
        return true;
    }
    case pekBCD: {
        // Kept as typed: every digit counts when the value is handed over.
        double v = 0;
        if (!TryStrToFloat(s, v, fs))
            return false;
        out = s;
        return true;
    }
    case pekDate:
    case pekTime:
    case pekDateTime: {
        TDateTime v{};
        const TParamEditorKind kind = ParamEditorKind(type);
        if (kind == pekDate ? !TryStrToDate(s, v, fs)
                            : kind == pekTime ? !TryStrToTime(s, v, fs) : !TryStrToDateTime(s, v, fs))
            return false;
        out = kind == pekDate ? DateToStr(v, fs) : kind == pekTime ? TimeToStr(v, fs) : DateTimeToStr(v, fs);
        return true;
    }
    case pekText:
        break;
    }
    out = text;
    return true;
}

// Lets a typed editor hold only a value of its type or nothing: a text
// still being typed is intermediate, and when editing ends on one the
// editor goes back to its last value.
class TTypedValueValidator : public QValidator {
public:
    // The settings are held by reference, not copied. They must stay alive as long as the
    // validator is used, and a change to them applies to editors already built.
    TTypedValueValidator(TFieldType type, const TFormatSettings& fs, QObject* parent)
        : QValidator(parent), type_(type), fs_(fs) {}
    // An ftSmallint editor shows the three answers: "4000" is acceptable; "40000" is out of range
    // but still looks like a number, so it is intermediate and may be typed; "4x" is invalid and
    // the keystroke is refused. An empty text is acceptable.
    State validate(QString& input, int&) const override {
        std::string out;
        if (TypedValueText(type_, input.toStdString(), fs_, out))
            return Acceptable;
        return CouldBecomeNumber(input) ? Intermediate : Invalid;
    }
    // Qt calls this when editing ends on a text that is not acceptable. EditorValue calls it too,
    // on a copy, to learn the last good text.
    void fixup(QString& input) const override { input = last_; }
    void Accepted(const QString& text) { last_ = text; }

private:
    // Numbers take only the characters a number of their kind is written
    // with (integers: decimal, or hexadecimal after "$"); dates and times
    // are checked only as a whole.
    bool CouldBecomeNumber(const QString& input) const {
        const TParamEditorKind kind = ParamEditorKind(type_);
        if (kind == pekInteger) {
            static const QRegularExpression integer(R"(^\s*[-+]?(\d*|\$[0-9A-Fa-f]*)\s*$)");
            return integer.match(input).hasMatch();
        }
        if (kind == pekFloat || kind == pekCurrency || kind == pekBCD) {
            const QString separators = QString::fromStdString(fs_.DecimalSeparator + fs_.ThousandSeparator);
            // Only the characters are checked, not their order, so "1e-" can stand while the
            // exponent is still being typed.
            for (QChar ch : input)
                if (!ch.isDigit() && !ch.isSpace() && !QStringLiteral("+-eE").contains(ch) && !separators.contains(ch))
                    return false;
        }
        return true;
    }

    TFieldType type_;
    const TFormatSettings& fs_;
    QString last_;
};

QString EditorPlaceholder(TParamEditorKind kind, const TFormatSettings& fs) {
    switch (kind) {
    case pekDate:
        return QString::fromStdString(fs.ShortDateFormat);
    case pekTime:
        return QString::fromStdString(fs.LongTimeFormat);
    case pekDateTime:
        return QString::fromStdString(fs.ShortDateFormat + " " + fs.LongTimeFormat);
    default:
        return {};
    }
}

}  // namespace

TParamEditorKind ParamEditorKind(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return pekInteger;
    case ftFloat:
        return pekFloat;
    case ftCurrency:
        return pekCurrency;
    case ftBCD:
        return pekBCD;
    case ftDate:
        return pekDate;
    case ftTime:
        return pekTime;
    case ftDateTime:
        return pekDateTime;
    default:
        return pekText;
    }
}

TInputParamsFrame::TInputParamsFrame(QWidget* parent) : TBaseFrame(parent) {
    setObjectName("InputParamsFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollBox_ = new QScrollArea(this);
    scrollBox_->setFrameShape(QFrame::NoFrame);
    // Lets the row container follow the width of the scroll area, which the stretching editor
    // column depends on.
    scrollBox_->setWidgetResizable(true);
    layout->addWidget(scrollBox_);
}

// takeWidget hands the container over to the caller, and deleting it deletes the labels, boxes,
// editors and validators inside. The vectors hold plain pointers to these, so they must be emptied
// together with it. On the first call there is no container and the delete does nothing.
void TInputParamsFrame::ClearControls() {
    delete scrollBox_->takeWidget();
    rows_ = nullptr;
    nullBoxes_.clear();
    editors_.clear();
    kinds_.clear();
    savedTexts_.clear();
}

// Replaces all rows. The list is not owned and must outlive them, since EditorValue and
// ApplyValues go back to it for types and values. A null list gives an empty grid.
void TInputParamsFrame::ShowParameters(TQueryParameters* params) {
    ClearControls();
    params_ = params;
    rows_ = new QWidget;
    auto* grid = new QGridLayout(rows_);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setVerticalSpacing(4);
    const int count = params ? params->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const TQueryParameter& p = *params->GetItem(i);
        auto* name = new QLabel(QString::fromStdString(p.Name), rows_);
        auto* box = new QCheckBox(Text("sNull", "Null"), rows_);
        auto* edit = new QLineEdit(rows_);
        edit->setObjectName(QString::fromStdString("ed_" + p.Name));
        const TParamEditorKind kind = ParamEditorKind(p.DataType);
        if (kind != pekText) {
            auto* validator = new TTypedValueValidator(p.DataType, fs_, edit);
            edit->setValidator(validator);
            edit->setPlaceholderText(EditorPlaceholder(kind, fs_));
            if (kind != pekDate && kind != pekTime && kind != pekDateTime)
                edit->setAlignment(Qt::AlignRight);
            // Connected before the first value is set, so that value is already remembered as the
            // last good one. Programmatic changes count as well: clearing the editor makes the
            // empty text the last good one.
            connect(edit, &QLineEdit::textChanged, edit, [edit, validator](const QString& text) {
                if (edit->hasAcceptableInput())
                    validator->Accepted(text);
            });
        }
        // The box is set before its signal is connected, because NullToggled indexes the vectors
        // and this row is not in them yet. After the pushes below it is called once by hand to
        // bring the editor into its starting state.
        box->setChecked(IsNullText(p.Value));
        savedTexts_.push_back(p.Value);
        grid->addWidget(name, i, 0);
        grid->addWidget(box, i, 1);
        grid->addWidget(edit, i, 2);
        nullBoxes_.push_back(box);
        editors_.push_back(edit);
        kinds_.push_back(kind);
        if (!IsNullText(p.Value))
            SetEditorValue(i, p.Value);
        NullToggled(i);
        connect(box, &QCheckBox::toggled, this, [this, i] { NullToggled(i); });
    }
    // Row number count holds no widgets and takes the spare height, which keeps the parameter rows
    // together at the top.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(count, 1);
    scrollBox_->setWidget(rows_);
}

// Ticking "Null" parks the editor's value in savedTexts_ and empties the editor; unticking brings
// it back. With "5" in the editor, ticking saves "5" and clears, and unticking shows "5" again.
void TInputParamsFrame::NullToggled(int i) {
    QCheckBox* box = nullBoxes_[i];
    QLineEdit* edit = editors_[i];
    if (box->isChecked()) {
        // A parameter that was null from the start has an empty editor and "Null" saved. It is
        // left so, and unticking then gives an empty editor.
        if (!edit->text().isEmpty() || !IsNullText(savedTexts_[i]))
            savedTexts_[i] = EditorValue(i);
        edit->clear();
    } else if (savedTexts_[i] == "Null" || (savedTexts_[i].empty() && kinds_[i] != pekText)) {
        edit->clear();
    } else {
        // A text the editor cannot take leaves it as it is.
        SetEditorValue(i, IsNullText(savedTexts_[i]) ? std::string() : savedTexts_[i]);
    }
    edit->setEnabled(!box->isChecked());
}

// Text parameters get the text exactly as given, typed ones its normalized form. On false the
// editor is unchanged.
bool TInputParamsFrame::SetEditorValue(int i, const std::string& text) {
    std::string value;
    if (!TypedValueText(params_->GetItem(i)->DataType, text, fs_, value))
        return false;
    editors_[i]->setText(QString::fromStdString(kinds_[i] == pekText ? text : value));
    return true;
}

std::string TInputParamsFrame::EditorValue(int i) const {
    const std::string text = editors_[i]->text().toStdString();
    if (kinds_[i] == pekText)
        return text;
    std::string value;
    if (TypedValueText(params_->GetItem(i)->DataType, text, fs_, value))
        return value;
    // Still being typed: the last value the editor held.
    QString last = editors_[i]->text();
    // If "4000" in an ftSmallint editor has grown to "40000", the conversion above fails and the
    // remembered "4000" is returned. The fixup works on a copy, so the editor keeps showing what
    // was typed.
    editors_[i]->validator()->fixup(last);
    return TypedValueText(params_->GetItem(i)->DataType, last.toStdString(), fs_, value) ? value : std::string();
}

// The box wins over the editor. The loop is bounded by both counts, so a list whose length changed
// after the rows were built is not overrun.
void TInputParamsFrame::ApplyValues() {
    if (!params_)
        return;
    for (int i = 0; i < params_->Count() && i < RowCount(); ++i)
        params_->GetItem(i)->Value = nullBoxes_[i]->isChecked() ? "Null" : EditorValue(i);
}

bool ShowInputParamsDialog(TQueryParameters& params, QWidget* parent) {
    TfmBaseDialog dialog(parent);
    dialog.setObjectName("fmInputParams");
    dialog.setWindowTitle(Text("sQueryParameters", "Query Parameters"));
    auto* layout = new QVBoxLayout(dialog.DialogPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TInputParamsFrame(dialog.DialogPanel());
    layout->addWidget(frame);
    frame->ShowParameters(&params);
    // The rows fit, up to a square dialog area.
    const int rows = 8 + frame->RowCount() * 25 + 4;
    // With 10 rows the need is 8 + 250 + 4 = 262, below 308, so the height stays 354. With 14 rows
    // it is 362 and the height grows by 54 to 408. From 16 rows on the cap of 400 holds and the
    // height is 446, the rest being scrolled.
    dialog.resize(400, 308 + 46 + std::max(0, std::min(rows, 400) - 308));
    if (UiServices().ExecDialog(dialog) != QDialog::Accepted)
        return false;
    frame->ApplyValues();
    return true;
}

bool EditQueryParameters(TDataSet& query, TQueryParameters& savedParams, QWidget* parent) {
    TQueryParameters params;
    LoadQueryParameters(query, params);
    if (params.Count() == 0)
        return true;
    // Earlier answers are laid over the freshly loaded parameters, so the list itself always
    // follows the present query.
    CopyQueryParameterValues(savedParams, params);
    if (!ShowInputParamsDialog(params, parent))
        return false;
    // Reached only after OK. Cancel has returned by now with the query and savedParams as they
    // were.
    AssignQueryParameters(params, query);
    savedParams.Assign(params);
    return true;
}
