/*
 * Provides the wizard's style pages: a colour combo, a font row, the Excel page with fonts and
 * number formats, and a shared caption and data style page for HTML and Office. Each page copies
 * values between its controls and either a project's writer settings or the default options.
 * LoadDefaults also remembers the options object, which the "Set as Default" button later writes
 * to; until then that button does nothing. TCaptionStyleFrame works on a TValues bundle of
 * pointers, and its HTML and Office variants only say which fields the bundle points to.
 */
#include "app/StyleFrames.h"

#include "ui/LocalizedText.h"
#include "ui/UiServices.h"
#include "engine/BaseExportEngine.h"
#include "engine/HTMLDataWriter.h"
#include "engine/WriterSettingsExcel.h"
#include "engine/WriterSettingsOffice.h"
#include "platform/sys/AppServices.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace {


// Red is in the lowest byte and blue in the third, the reverse of the usual RRGGBB notation:
// Salmon (250, 128, 114) becomes 0x7280FA. The parts are not masked, so each must be within 0 to
// 255.
constexpr TColor Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// From the X11 colour database (rgb.txt), in the order the combo lists them.
const TNamedColor kX11Colors[] = {
    {"Black", Rgb(0, 0, 0)},
    {"White", Rgb(255, 255, 255)},
    {"Gray", Rgb(190, 190, 190)},
    {"Dark Gray", Rgb(169, 169, 169)},
    {"Light Gray", Rgb(211, 211, 211)},
    {"Dim Gray", Rgb(105, 105, 105)},
    {"Gainsboro", Rgb(220, 220, 220)},
    {"White Smoke", Rgb(245, 245, 245)},
    {"Slate Gray", Rgb(112, 128, 144)},
    {"Light Slate Gray", Rgb(119, 136, 153)},
    {"Dark Slate Gray", Rgb(47, 79, 79)},
    {"Red", Rgb(255, 0, 0)},
    {"Dark Red", Rgb(139, 0, 0)},
    {"Firebrick", Rgb(178, 34, 34)},
    {"Indian Red", Rgb(205, 92, 92)},
    {"Light Coral", Rgb(240, 128, 128)},
    {"Salmon", Rgb(250, 128, 114)},
    {"Dark Salmon", Rgb(233, 150, 122)},
    {"Light Salmon", Rgb(255, 160, 122)},
    {"Tomato", Rgb(255, 99, 71)},
    {"Orange Red", Rgb(255, 69, 0)},
    {"Coral", Rgb(255, 127, 80)},
    {"Dark Orange", Rgb(255, 140, 0)},
    {"Orange", Rgb(255, 165, 0)},
    {"Gold", Rgb(255, 215, 0)},
    {"Yellow", Rgb(255, 255, 0)},
    {"Light Yellow", Rgb(255, 255, 224)},
    {"Lemon Chiffon", Rgb(255, 250, 205)},
    {"Khaki", Rgb(240, 230, 140)},
    {"Dark Khaki", Rgb(189, 183, 107)},
    {"Pale Goldenrod", Rgb(238, 232, 170)},
    {"Goldenrod", Rgb(218, 165, 32)},
    {"Beige", Rgb(245, 245, 220)},
    {"Wheat", Rgb(245, 222, 179)},
    {"Tan", Rgb(210, 180, 140)},
    {"Navajo White", Rgb(255, 222, 173)},
    {"Peach Puff", Rgb(255, 218, 185)},
    {"Sandy Brown", Rgb(244, 164, 96)},
    {"Peru", Rgb(205, 133, 63)},
    {"Chocolate", Rgb(210, 105, 30)},
    {"Sienna", Rgb(160, 82, 45)},
    {"Saddle Brown", Rgb(139, 69, 19)},
    {"Brown", Rgb(165, 42, 42)},
    {"Rosy Brown", Rgb(188, 143, 143)},
    {"Maroon", Rgb(176, 48, 96)},
    {"Green", Rgb(0, 255, 0)},
    {"Dark Green", Rgb(0, 100, 0)},
    {"Forest Green", Rgb(34, 139, 34)},
    {"Sea Green", Rgb(46, 139, 87)},
    {"Medium Sea Green", Rgb(60, 179, 113)},
    {"Lime Green", Rgb(50, 205, 50)},
    {"Light Green", Rgb(144, 238, 144)},
    {"Pale Green", Rgb(152, 251, 152)},
    {"Spring Green", Rgb(0, 255, 127)},
    {"Lawn Green", Rgb(124, 252, 0)},
    {"Chartreuse", Rgb(127, 255, 0)},
    {"Yellow Green", Rgb(154, 205, 50)},
    {"Olive Drab", Rgb(107, 142, 35)},
    {"Dark Olive Green", Rgb(85, 107, 47)},
    {"Aquamarine", Rgb(127, 255, 212)},
    {"Medium Aquamarine", Rgb(102, 205, 170)},
    {"Honeydew", Rgb(240, 255, 240)},
    {"Mint Cream", Rgb(245, 255, 250)},
    {"Cyan", Rgb(0, 255, 255)},
    {"Light Cyan", Rgb(224, 255, 255)},
    {"Dark Cyan", Rgb(0, 139, 139)},
    {"Turquoise", Rgb(64, 224, 208)},
    {"Pale Turquoise", Rgb(175, 238, 238)},
    {"Cadet Blue", Rgb(95, 158, 160)},
    {"Powder Blue", Rgb(176, 224, 230)},
    {"Light Blue", Rgb(173, 216, 230)},
    {"Sky Blue", Rgb(135, 206, 235)},
    {"Deep Sky Blue", Rgb(0, 191, 255)},
    {"Dodger Blue", Rgb(30, 144, 255)},
    {"Cornflower Blue", Rgb(100, 149, 237)},
    {"Steel Blue", Rgb(70, 130, 180)},
    {"Royal Blue", Rgb(65, 105, 225)},
    {"Blue", Rgb(0, 0, 255)},
    {"Medium Blue", Rgb(0, 0, 205)},
    {"Dark Blue", Rgb(0, 0, 139)},
    {"Navy", Rgb(0, 0, 128)},
    {"Midnight Blue", Rgb(25, 25, 112)},
    {"Alice Blue", Rgb(240, 248, 255)},
    {"Azure", Rgb(240, 255, 255)},
    {"Ghost White", Rgb(248, 248, 255)},
    {"Lavender", Rgb(230, 230, 250)},
    {"Thistle", Rgb(216, 191, 216)},
    {"Plum", Rgb(221, 160, 221)},
    {"Violet", Rgb(238, 130, 238)},
    {"Orchid", Rgb(218, 112, 214)},
    {"Medium Orchid", Rgb(186, 85, 211)},
    {"Dark Orchid", Rgb(153, 50, 204)},
    {"Dark Violet", Rgb(148, 0, 211)},
    {"Blue Violet", Rgb(138, 43, 226)},
    {"Purple", Rgb(160, 32, 240)},
    {"Medium Purple", Rgb(147, 112, 219)},
    {"Magenta", Rgb(255, 0, 255)},
    {"Dark Magenta", Rgb(139, 0, 139)},
    {"Pink", Rgb(255, 192, 203)},
    {"Hot Pink", Rgb(255, 105, 180)},
    {"Deep Pink", Rgb(255, 20, 147)},
    {"Pale Violet Red", Rgb(219, 112, 147)},
    {"Misty Rose", Rgb(255, 228, 225)},
    {"Snow", Rgb(255, 250, 250)},
    {"Seashell", Rgb(255, 245, 238)},
    {"Linen", Rgb(250, 240, 230)},
    {"Old Lace", Rgb(253, 245, 230)},
    {"Ivory", Rgb(255, 255, 240)},
};

// Undoes Rgb: 0x7280FA gives red 250, green 128, blue 114. Bits above the third byte are ignored,
// so two values that differ only there look the same.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QIcon Swatch(TColor c) {
    QPixmap pixmap(16, 12);
    pixmap.fill(ToQColor(c));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // With a one-pixel pen drawRect covers one pixel more than the given width and height, so 15
    // by 11 runs exactly along the edge of the 16 by 12 pixmap. The frame keeps pale colours
    // visible against a light list.
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

const char* const kFontSizes[] = {"8", "9", "10", "12", "14", "16", "18", "20",
                                  "22", "24", "26", "28", "36", "48", "72"};

// The button's checked state is the only place its style is held; ShowStyle sets it and
// ChosenStyle reads it. The font flags merely make the letter look like the style it stands for.
QToolButton* StyleButton(QWidget* parent, const char* name, const QString& text, bool bold, bool italic,
                         bool strike) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setCheckable(true);
    QFont font = button->font();
    font.setBold(bold);
    font.setItalic(italic);
    font.setStrikeOut(strike);
    button->setFont(font);
    return button;
}

QGroupBox* Group(QWidget* parent, const char* id, const char* text) {
    auto* group = new QGroupBox(Text(id, text), parent);
    // Constructing the layout with the group as parent installs it there, so the pointer needn't
    // be kept. GridOf relies on this.
    new QGridLayout(group);
    return group;
}

// The cast is unchecked and holds only for boxes made by Group, whose layout is a QGridLayout. A
// box given another layout must not be passed here.
QGridLayout* GridOf(QGroupBox* group) { return static_cast<QGridLayout*>(group->layout()); }

}  // namespace

// The table is static, so the pointer stays valid for the whole run and the caller must not free
// it. The order is that of the combo before SetColor adds entries.
const TNamedColor* X11Colors(int& count) {
    count = static_cast<int>(std::size(kX11Colors));
    return kX11Colors;
}

TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent) {
    // The colour value goes into the item's data, where Color and SetColor find it; the text is
    // for display only. The first item added becomes current, so a new combo stands on Black.
    for (const TNamedColor& c : kX11Colors)
        addItem(Swatch(c.Color), QString::fromLatin1(c.Name), c.Color);
    setMinimumWidth(130);
}

TColor TColorComboBox::Color() const { return currentData().toInt(); }

// Selects the entry with this value. A colour outside the table gets an entry of its own, so
// loading and storing it again doesn't change it.
void TColorComboBox::SetColor(TColor color) {
    int at = findData(color);
    if (at < 0) {
        const QColor q = ToQColor(color);
        // The text is the colour in RRGGBB order, while the data keeps the value as given:
        // 0x123456 is shown as #563412. The entry stays in the list, so the next call with this
        // colour finds it and adds no duplicate.
        addItem(Swatch(color), q.name(QColor::HexRgb).toUpper(), color);
        at = count() - 1;
    }
    setCurrentIndex(at);
}

TSelectFontFrame::TSelectFontFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("SelectFontFrame");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    laFontName_ = new QLabel(Text("sFont", "Font"), this);
    cbFontName_ = new QComboBox(this);
    cbFontName_->setObjectName("cbFontName");
    // This must stay the first item: ShowName and ChosenName take index 0 to mean that no font
    // name is chosen. The installed families follow from index 1.
    cbFontName_->addItem(Text("sDefaultFont", "(Default)"));
    cbFontName_->addItems(QFontDatabase::families());
    cbFontName_->setMinimumWidth(120);
    laFontName_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    cbFontSize_ = new QComboBox(this);
    cbFontSize_->setObjectName("cbFontSize");
    for (const char* size : kFontSizes)
        cbFontSize_->addItem(size);
    cbFontSize_->setCurrentText("10");
    tbFontBold_ = StyleButton(this, "tbFontBold", "B", true, false, false);
    tbFontItalic_ = StyleButton(this, "tbFontItalic", "I", false, true, false);
    tbFontStrike_ = StyleButton(this, "tbFontStrike", "S", false, false, true);
    layout->addWidget(laFontName_);
    layout->addWidget(cbFontName_, 1);
    layout->addWidget(cbFontSize_);
    layout->addWidget(tbFontBold_);
    layout->addWidget(tbFontItalic_);
    layout->addWidget(tbFontStrike_);
    // Starts on the widget's own font family when that is in the list, otherwise on the default
    // entry.
    ShowName(font().family().toStdString());
}

void TSelectFontFrame::SetCaption(const QString& caption) { laFontName_->setText(caption); }

void TSelectFontFrame::ShowName(const std::string& name) {
    const int at = name.empty() ? -1 : cbFontName_->findText(QString::fromStdString(name));
    // Index 0 stands for an empty name, a name that is not installed (findText gives -1) and the
    // text of the default entry itself. Only an index from 1 up selects a real family.
    cbFontName_->setCurrentIndex(at > 0 ? at : 0);
}

void TSelectFontFrame::ShowStyle(TFontStyles style) {
    tbFontBold_->setChecked(style.Contains(fsBold));
    tbFontItalic_->setChecked(style.Contains(fsItalic));
    tbFontStrike_->setChecked(style.Contains(fsStrikeOut));
}

// The counterpart of ShowName: the default entry comes back as an empty string rather than as its
// translated text, which must not end up in a font.
std::string TSelectFontFrame::ChosenName() const {
    return cbFontName_->currentIndex() > 0 ? cbFontName_->currentText().toStdString() : std::string();
}

int TSelectFontFrame::ChosenSize() const {
    bool ok = false;
    const int size = cbFontSize_->currentText().toInt(&ok);
    // Falls back to 10, the size the constructor selects, when the text is not a number.
    return ok ? size : 10;
}

// Built from the three buttons alone, so storing replaces the font's former style instead of
// adding to it.
TFontStyles TSelectFontFrame::ChosenStyle() const {
    TFontStyles style;
    if (tbFontBold_->isChecked())
        style.Include(fsBold);
    if (tbFontItalic_->isChecked())
        style.Include(fsItalic);
    if (tbFontStrike_->isChecked())
        style.Include(fsStrikeOut);
    return style;
}

// Covers name, size and style. A TFont's colour has no control in this row, so TCaptionStyleFrame
// loads and stores it separately.
void TSelectFontFrame::LoadFont(const TFont& font) {
    ShowName(font.Name());
    cbFontSize_->setCurrentText(QString::number(font.Size()));
    ShowStyle(font.Style());
}

void TSelectFontFrame::StoreFont(TFont& font) const {
    const std::string name = ChosenName();
    // With the default entry chosen the font keeps the name it had. This also preserves a name
    // that ShowName could not find on this machine, while size and style are still written.
    if (!name.empty())
        font.SetName(name);
    font.SetSize(ChosenSize());
    font.SetStyle(ChosenStyle());
}

void TSelectFontFrame::LoadExcelFont(const TExcelFont& font) {
    ShowName(font.FontName);
    cbFontSize_->setCurrentText(QString::number(font.FontSize));
    ShowStyle(font.FontStyle);
}

void TSelectFontFrame::StoreExcelFont(TExcelFont& font) const {
    // Unlike StoreFont this writes the name even when it is empty, so the default entry clears the
    // name in the Excel font.
    font.FontName = ChosenName();
    font.FontSize = ChosenSize();
    font.FontStyle = ChosenStyle();
}

// ---------------------------------------------------------------------------

TExcelExportProps::TExcelExportProps(QWidget* parent) : TBaseFrame(parent) {
    setObjectName("ExcelPropsFrame");
    auto* layout = new QVBoxLayout(this);
    QGroupBox* fonts = Group(this, "sFonts", " Fonts ");
    dataFont_ = new TSelectFontFrame(fonts);
    dataFont_->setObjectName("ExcelFont");
    cbExcelExportCaptions_ = new QCheckBox(Text("sAllowCaptions", "Allow captions"), fonts);
    cbExcelExportCaptions_->setObjectName("cbExcelExportCaptions");
    cbExcelExportCaptions_->setChecked(true);
    captionFont_ = new TSelectFontFrame(fonts);
    captionFont_->setObjectName("ExcelCaptionFont");
    captionFont_->SetCaption(Text("sCaptionFont", "Caption font"));
    GridOf(fonts)->addWidget(dataFont_, 0, 0);
    GridOf(fonts)->addWidget(cbExcelExportCaptions_, 1, 0);
    GridOf(fonts)->addWidget(captionFont_, 2, 0);
    // Only later changes are passed on. The box is checked before this connection exists, which
    // agrees with the caption row being enabled from the start.
    connect(cbExcelExportCaptions_, &QCheckBox::toggled, captionFont_, &QWidget::setEnabled);
    QGroupBox* formats = Group(this, "sDataFormats", " Data Formats ");
    const char* names[6] = {"cbIntegerFormat", "cbFloatFormat", "cbCurrencyFormat",
                            "cbDateFormat",    "cbTimeFormat",  "cbDateTimeFormat"};
    const std::pair<const char*, const char*> captions[6] = {
        {"sIntegerFormat", "Integer format:"}, {"sFloatFormat", "Float format:"},
        {"sCurrencyFormat", "Currency format:"}, {"sDateFormat", "Date format:"},
        {"sTimeFormat", "Time format:"}, {"sDateTimeFormatCaption", "DateTime format:"}};
    // The index k ties everything together: integer, float, currency, date, time, date-time. The
    // object names, the captions, the arrays in SetUp and the texts of ExcelFormatTexts must keep
    // this same order, or a format would be shown and stored under the wrong kind.
    for (int k = 0; k < 6; ++k) {
        formats_[k] = new QComboBox(formats);
        formats_[k]->setObjectName(names[k]);
        formats_[k]->setEditable(true);
        formats_[k]->setMinimumWidth(220);
        GridOf(formats)->addWidget(new QLabel(Text(captions[k].first, captions[k].second), formats), k, 0);
        GridOf(formats)->addWidget(formats_[k], k, 1);
    }
    // Goes into row 6, just below the six format rows 0 to 5.
    buSaveDefaults_ = new QPushButton(Text("sSetAsDefault", "Set as Default"), formats);
    buSaveDefaults_->setObjectName("buSaveDefaults");
    GridOf(formats)->addWidget(buSaveDefaults_, 6, 1, Qt::AlignRight);
    connect(buSaveDefaults_, &QPushButton::clicked, this, [this] { SaveDefaults(); });
    layout->addWidget(fonts);
    layout->addWidget(formats);
    layout->addStretch(1);
    SetUp();
}

// Fills each combo with the formats of its kind and proposes the default one. The loading methods
// rely on this having run, because they leave a proposal in place when their own text is empty.
void TExcelExportProps::SetUp() {
    using TPredicate = bool (*)(uint8_t);
    const TPredicate kinds[6] = {IsExcelIntegerFormatIndex, IsExcelFloatFormatIndex, IsExcelCurrencyFormatIndex,
                                 IsExcelDateFormatIndex,    IsExcelTimeFormatIndex,  IsExcelDateTimeFormatIndex};
    const std::string defaults[6] = {GetDefaultExcelIntegerFormat(), GetDefaultExcelFloatFormat(),
                                     GetDefaultExcelCurrencyFormat(), GetDefaultExcelDateFormat(),
                                     GetDefaultExcelTimeFormat(),    GetDefaultExcelDateTimeFormat()};
    for (int k = 0; k < 6; ++k) {
        formats_[k]->clear();
        for (uint8_t i = 0; i < 36; ++i)
            if (i == 0 || kinds[k](i))
                formats_[k]->addItem(QString::fromUtf8(ExcelNumberFormats[i]));
        // Has to follow the filling, because the first item added to an empty combo becomes
        // current and puts its own text into the edit field. The default need not be one of the
        // listed items.
        formats_[k]->setEditText(QString::fromStdString(defaults[k]));
    }
}

namespace {

// Integer, float, currency, date, time, date-time of an Excel format set.
std::string* ExcelFormatTexts(TExcelDataFormats& f, int kind) {
    // Returns a pointer into f, so the same lookup serves reading and writing, and it is valid
    // only as long as f is. The kind must be 0 to 5; it is not checked.
    std::string* texts[6] = {&f.IntegerFormat, &f.FloatFormat, &f.CurrencyFormat,
                             &f.DateFormat,    &f.TimeFormat,  &f.DateTimeFormat};
    return texts[kind];
}

}  // namespace

void TExcelExportProps::LoadDefaults(TExportOptions* options) {
    // The pointer is kept for SaveDefaults, so the options must outlive its use by the button.
    // Null is accepted: the controls stay as they are and saving is switched off.
    options_ = options;
    if (!options)
        return;
    TDefaultExcelOptions& d = options->DefaultExcelOptions;
    dataFont_->LoadExcelFont(d.Font);
    cbExcelExportCaptions_->setChecked(d.EnableCaptions);
    captionFont_->LoadExcelFont(d.CaptionFont);
    // An empty text means no format was set, so the combo keeps what it shows, which after
    // construction is the proposal from SetUp.
    for (int k = 0; k < 6; ++k)
        if (const std::string& text = *ExcelFormatTexts(d.DataFormats, k); !text.empty())
            formats_[k]->setEditText(QString::fromStdString(text));
}

// Overwrites fonts and caption setting with the project's, but an empty project format leaves the
// text already shown. Called after LoadDefaults, it thus lets the default formats stand where the
// project has none.
void TExcelExportProps::LoadFromProject(TExcelWriterProperties& settings) {
    dataFont_->LoadExcelFont(settings.Font());
    cbExcelExportCaptions_->setChecked(settings.CaptionProp().WriteCaptions);
    captionFont_->LoadExcelFont(settings.CaptionFont());
    for (int k = 0; k < 6; ++k)
        if (const std::string& text = *ExcelFormatTexts(settings.ExcelFormats(), k); !text.empty())
            formats_[k]->setEditText(QString::fromStdString(text));
}

void TExcelExportProps::StoreToProject(TExcelWriterProperties& settings) const {
    dataFont_->StoreExcelFont(settings.Font());
    settings.CaptionProp().WriteCaptions = cbExcelExportCaptions_->isChecked();
    captionFont_->StoreExcelFont(settings.CaptionFont());
    // Takes the edit text rather than the selected item, so a format typed by hand is stored as
    // well.
    for (int k = 0; k < 6; ++k)
        *ExcelFormatTexts(settings.ExcelFormats(), k) = formats_[k]->currentText().toStdString();
}

// Writes the same controls as StoreToProject, but into the options object remembered by
// LoadDefaults. Without one the click has no effect.
void TExcelExportProps::SaveDefaults() {
    if (!options_)
        return;
    TDefaultExcelOptions& d = options_->DefaultExcelOptions;
    dataFont_->StoreExcelFont(d.Font);
    d.EnableCaptions = cbExcelExportCaptions_->isChecked();
    captionFont_->StoreExcelFont(d.CaptionFont);
    for (int k = 0; k < 6; ++k)
        *ExcelFormatTexts(d.DataFormats, k) = formats_[k]->currentText().toStdString();
}

// ---------------------------------------------------------------------------

TCaptionStyleFrame::TCaptionStyleFrame(QWidget* parent) : TBaseFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    QGroupBox* caption = Group(this, "sCaptionStyle", " Caption Style ");
    cbAllowCaptions_ = new QCheckBox(Text("sAllowCaptions", "Allow captions"), caption);
    cbAllowCaptions_->setObjectName("cbAllowCaptions");
    cbAllowCaptions_->setChecked(true);
    captionFont_ = new TSelectFontFrame(caption);
    captionFont_->setObjectName("CaptionFontFrame");
    laCaptionFontColor_ = new QLabel(Text("sFontColor", "Font color"), caption);
    cbCaptionFontColor_ = new TColorComboBox(caption);
    cbCaptionFontColor_->setObjectName("cbCaptionFontColor");
    laCaptionBgColor_ = new QLabel(Text("sBackgroundColor", "Background color"), caption);
    cbCaptionBgColor_ = new TColorComboBox(caption);
    cbCaptionBgColor_->setObjectName("cbCaptionBgColor");
    GridOf(caption)->addWidget(cbAllowCaptions_, 0, 0, 1, 2);
    GridOf(caption)->addWidget(captionFont_, 1, 0, 1, 2);
    GridOf(caption)->addWidget(laCaptionFontColor_, 2, 0);
    GridOf(caption)->addWidget(cbCaptionFontColor_, 2, 1, Qt::AlignLeft);
    GridOf(caption)->addWidget(laCaptionBgColor_, 3, 0);
    GridOf(caption)->addWidget(cbCaptionBgColor_, 3, 1, Qt::AlignLeft);
    QGroupBox* data = Group(this, "sDataStyle", " Data Style ");
    dataFont_ = new TSelectFontFrame(data);
    dataFont_->setObjectName("DataFontFrame");
    cbDataFontColor_ = new TColorComboBox(data);
    cbDataFontColor_->setObjectName("cbDataFontColor");
    cbDataBgColor_ = new TColorComboBox(data);
    cbDataBgColor_->setObjectName("cbDataBgColor");
    buSaveDefault_ = new QPushButton(Text("sSetAsDefault", "Set as Default"), data);
    buSaveDefault_->setObjectName("buSaveDefault");
    GridOf(data)->addWidget(dataFont_, 0, 0, 1, 2);
    GridOf(data)->addWidget(new QLabel(Text("sFontColor", "Font color"), data), 1, 0);
    GridOf(data)->addWidget(cbDataFontColor_, 1, 1, Qt::AlignLeft);
    GridOf(data)->addWidget(new QLabel(Text("sBackgroundColor", "Background color"), data), 2, 0);
    GridOf(data)->addWidget(cbDataBgColor_, 2, 1, Qt::AlignLeft);
    GridOf(data)->addWidget(buSaveDefault_, 3, 1, Qt::AlignRight);
    layout->addWidget(caption);
    layout->addWidget(data);
    layout->addStretch(1);
    // Connected after the box was checked, so that first change is not seen; the UpdateEnabled
    // call in SetUp covers it.
    connect(cbAllowCaptions_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(buSaveDefault_, &QPushButton::clicked, this, [this] { SaveDefaults(); });
    SetUp();
}

// Gives the page its starting look, black on gray bold captions and black on white data, which
// stays until one of the load methods replaces it.
void TCaptionStyleFrame::SetUp() {
    cbCaptionFontColor_->SetColor(clBlack);
    cbCaptionBgColor_->SetColor(clGray);
    captionFont_->BoldButton()->setChecked(true);
    cbDataFontColor_->SetColor(clBlack);
    cbDataBgColor_->SetColor(clWhite);
    UpdateEnabled();
}

void TCaptionStyleFrame::UpdateEnabled() {
    const bool on = cbAllowCaptions_->isChecked();
    // The casts give the list a single element type, since the controls are of three different
    // classes. The data style controls are left out because they apply whether or not captions are
    // written.
    for (QWidget* w : {static_cast<QWidget*>(captionFont_), static_cast<QWidget*>(laCaptionFontColor_),
                       static_cast<QWidget*>(cbCaptionFontColor_), static_cast<QWidget*>(laCaptionBgColor_),
                       static_cast<QWidget*>(cbCaptionBgColor_)})
        w->setEnabled(on);
}

// Copies a bundle into the controls. All its pointers are dereferenced without a check, so each
// must be set. The two text colours come from the fonts themselves, the two backgrounds from
// separate values.
void TCaptionStyleFrame::Load(const TValues& v) {
    cbAllowCaptions_->setChecked(v.Captions);
    captionFont_->LoadFont(*v.CaptionFont);
    cbCaptionFontColor_->SetColor(v.CaptionFont->Color());
    cbCaptionBgColor_->SetColor(*v.CaptionBackground);
    dataFont_->LoadFont(*v.DataFont);
    cbDataFontColor_->SetColor(v.DataFont->Color());
    cbDataBgColor_->SetColor(*v.DataBackground);
}

// The reverse of Load. Fonts and backgrounds are written through the pointers straight into the
// caller's settings, but Captions is a plain value in the bundle, so the caller must copy it back
// afterwards.
void TCaptionStyleFrame::Store(TValues& v) const {
    v.Captions = cbAllowCaptions_->isChecked();
    captionFont_->StoreFont(*v.CaptionFont);
    // StoreFont doesn't touch the colour, so it is set here from the combo.
    v.CaptionFont->SetColor(cbCaptionFontColor_->Color());
    *v.CaptionBackground = cbCaptionBgColor_->Color();
    dataFont_->StoreFont(*v.DataFont);
    v.DataFont->SetColor(cbDataFontColor_->Color());
    *v.DataBackground = cbDataBgColor_->Color();
}

// Remembers the options for SaveDefaults, then lets the HTML or Office variant pick its own
// section of them. Null leaves the controls unchanged and makes the button do nothing; otherwise
// the object must stay alive while the button can use it.
void TCaptionStyleFrame::LoadDefaults(TExportOptions* options) {
    options_ = options;
    if (options)
        LoadFromDefaults(*options);
}

void TCaptionStyleFrame::SaveDefaults() {
    if (options_)
        StoreToDefaults(*options_);
}

THtmlExportPropsFrame::THtmlExportPropsFrame(QWidget* parent) : TCaptionStyleFrame(parent) {
    setObjectName("HtmlPropsFrame");
}

void THtmlExportPropsFrame::LoadFromProject(THtmlWriterProperties& s) {
    // The order is that of TValues: caption switch, caption font, caption background, data font,
    // data background. Swapping the two fonts or the two colours would still compile, so keep to
    // it in all these bundles.
    Load({s.CaptionProp().WriteCaptions, &s.CaptionFont(), &s.BgCaptionColor, &s.Font(), &s.BgColor});
}

void THtmlExportPropsFrame::StoreToProject(THtmlWriterProperties& s) const {
    // The true is only a start value, which Store overwrites with the state of the check box.
    TValues v{true, &s.CaptionFont(), &s.BgCaptionColor, &s.Font(), &s.BgColor};
    Store(v);
    // Needed because the caption switch is the one member that Store can't write through a
    // pointer; without this line the user's choice would be lost.
    s.CaptionProp().WriteCaptions = v.Captions;
}

void THtmlExportPropsFrame::LoadFromDefaults(TExportOptions& options) {
    TDefaultHtmlOptions& d = options.DefaultHtmlOptions;
    Load({d.EnableCaptions, &d.CaptionFont, &d.BgCaptionColor, &d.Font, &d.BgColor});
}

// Works like StoreToProject on the HTML section of the default options, including the separate
// copy of the caption switch. It is reached through SaveDefaults.
void THtmlExportPropsFrame::StoreToDefaults(TExportOptions& options) const {
    TDefaultHtmlOptions& d = options.DefaultHtmlOptions;
    TValues v{true, &d.CaptionFont, &d.BgCaptionColor, &d.Font, &d.BgColor};
    Store(v);
    d.EnableCaptions = v.Captions;
}

TOfficeExportPropsFrame::TOfficeExportPropsFrame(QWidget* parent) : TCaptionStyleFrame(parent) {
    setObjectName("OfficeExportPropsFrm");
}

void TOfficeExportPropsFrame::LoadFromProject(TOfficeWriterProperties& s) {
    // Office settings keep font and background together in a style object, one for captions and
    // one for data, whereas HTML has four separate members. The bundle hides this difference from
    // Load and Store.
    Load({s.CaptionProp().WriteCaptions, &s.CaptionStyle().Font(), &s.CaptionStyle().BackgroundColor,
          &s.DataStyle().Font(), &s.DataStyle().BackgroundColor});
}

void TOfficeExportPropsFrame::StoreToProject(TOfficeWriterProperties& s) const {
    TValues v{true, &s.CaptionStyle().Font(), &s.CaptionStyle().BackgroundColor, &s.DataStyle().Font(),
              &s.DataStyle().BackgroundColor};
    Store(v);
    // Copied back by hand, as in the HTML variant, because the bundle holds the switch by value.
    s.CaptionProp().WriteCaptions = v.Captions;
}

void TOfficeExportPropsFrame::LoadFromDefaults(TExportOptions& options) {
    TDefaultOfficeOptions& d = options.DefaultOfficeOptions;
    Load({d.EnableCaptions, &d.CaptionStyle.Font(), &d.CaptionStyle.BackgroundColor, &d.DataStyle.Font(),
          &d.DataStyle.BackgroundColor});
}

// Touches only the Office section, so saving defaults on this page leaves those of HTML and Excel
// as they were.
void TOfficeExportPropsFrame::StoreToDefaults(TExportOptions& options) const {
    TDefaultOfficeOptions& d = options.DefaultOfficeOptions;
    TValues v{true, &d.CaptionStyle.Font(), &d.CaptionStyle.BackgroundColor, &d.DataStyle.Font(),
              &d.DataStyle.BackgroundColor};
    Store(v);
    d.EnableCaptions = v.Captions;
}
