#pragma once
// The look of the formats that carry styles: a font picker, a colour combo
// of X11 colour names, and the Excel, HTML and Office style frames of the
// output-format options. Each style frame loads and stores the writer
// settings of a project and, through "Set as Default", writes the same
// values into the application's default styles, from which new projects
// start.

#include "ui/BaseForms.h"
#include "engine/Graphics.h"

#include <QComboBox>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class TExcelFont;
class TExcelWriterProperties;
class TExportOptions;
class THtmlWriterProperties;
class TOfficeWriterProperties;

// The X11 colour names with their values (a table of our own), as Windows
// colour values (red in the lowest byte).
struct TNamedColor {
    const char* Name;
    TColor Color;
};
const TNamedColor* X11Colors(int& count);

// A combo of colour names that holds Windows colour values; a value not in
// the table is shown as "#RRGGBB".
class TColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColorComboBox(QWidget* parent = nullptr);
    TColor Color() const;
    void SetColor(TColor color);
};

// Picks a font's name, size and bold, italic and strike-out styles.
// "(Default)" stands for the font's own name: storing leaves it unchanged.
class TSelectFontFrame : public QWidget {
    Q_OBJECT
public:
    explicit TSelectFontFrame(QWidget* parent = nullptr);

    void LoadFont(const TFont& font);
    // Name (unless "(Default)" or not listed), size (10 when no number) and
    // exactly the pressed styles.
    void StoreFont(TFont& font) const;
    // The same for an Excel font: "(Default)" stores an empty name.
    void LoadExcelFont(const TExcelFont& font);
    void StoreExcelFont(TExcelFont& font) const;

    // The listed name chosen, or empty for "(Default)" and unlisted names.
    std::string ChosenName() const;
    void SetCaption(const QString& caption);

    QLabel* Label() const { return laFontName_; }
    QComboBox* NameBox() const { return cbFontName_; }
    QComboBox* SizeBox() const { return cbFontSize_; }
    QToolButton* BoldButton() const { return tbFontBold_; }
    QToolButton* ItalicButton() const { return tbFontItalic_; }
    QToolButton* StrikeButton() const { return tbFontStrike_; }

private:
    void ShowName(const std::string& name);
    void ShowStyle(TFontStyles style);
    int ChosenSize() const;
    TFontStyles ChosenStyle() const;

    QLabel* laFontName_;
    QComboBox* cbFontName_;
    QComboBox* cbFontSize_;
    QToolButton* tbFontBold_;
    QToolButton* tbFontItalic_;
    QToolButton* tbFontStrike_;
};

class TExcelExportProps : public TBaseFrame {
    Q_OBJECT
public:
    explicit TExcelExportProps(QWidget* parent = nullptr);
    void SetUp();
    // Keeps the options (not owned) and shows their Excel defaults.
    void LoadDefaults(TExportOptions* options);
    void LoadFromProject(TExcelWriterProperties& settings);
    void StoreToProject(TExcelWriterProperties& settings) const;
    void SaveDefaults();

    TSelectFontFrame* DataFont() const { return dataFont_; }
    TSelectFontFrame* CaptionFont() const { return captionFont_; }
    QCheckBox* CaptionsBox() const { return cbExcelExportCaptions_; }
    // Integer, float, currency, date, time, date-time.
    QComboBox* FormatBox(int kind) const { return formats_[kind]; }
    QPushButton* SaveDefaultsButton() const { return buSaveDefaults_; }

private:
    TExportOptions* options_ = nullptr;
    TSelectFontFrame* dataFont_;
    QCheckBox* cbExcelExportCaptions_;
    TSelectFontFrame* captionFont_;
    QComboBox* formats_[6];
    QPushButton* buSaveDefaults_;
};

// The caption and data styles of HTML and the Office documents: captions
// on or off, each part's font, font colour and background.
class TCaptionStyleFrame : public TBaseFrame {
    Q_OBJECT
public:
    struct TValues {
        bool Captions = true;
        TFont* CaptionFont = nullptr;
        TColor* CaptionBackground = nullptr;
        TFont* DataFont = nullptr;
        TColor* DataBackground = nullptr;
    };
    explicit TCaptionStyleFrame(QWidget* parent = nullptr);
    // Caption colour black, background $808080 and bold; data black on white.
    void SetUp();
    void LoadDefaults(TExportOptions* options);
    void SaveDefaults();

    QCheckBox* CaptionsBox() const { return cbAllowCaptions_; }
    TSelectFontFrame* CaptionFont() const { return captionFont_; }
    TColorComboBox* CaptionFontColor() const { return cbCaptionFontColor_; }
    TColorComboBox* CaptionBackground() const { return cbCaptionBgColor_; }
    TSelectFontFrame* DataFont() const { return dataFont_; }
    TColorComboBox* DataFontColor() const { return cbDataFontColor_; }
    TColorComboBox* DataBackground() const { return cbDataBgColor_; }
    QPushButton* SaveDefaultsButton() const { return buSaveDefault_; }

protected:
    void Load(const TValues& values);
    void Store(TValues& values) const;
    // The defaults of this frame's format in the options.
    virtual void LoadFromDefaults(TExportOptions& options) = 0;
    virtual void StoreToDefaults(TExportOptions& options) const = 0;

private:
    void UpdateEnabled();

    TExportOptions* options_ = nullptr;
    QCheckBox* cbAllowCaptions_;
    TSelectFontFrame* captionFont_;
    QLabel* laCaptionFontColor_;
    TColorComboBox* cbCaptionFontColor_;
    QLabel* laCaptionBgColor_;
    TColorComboBox* cbCaptionBgColor_;
    TSelectFontFrame* dataFont_;
    TColorComboBox* cbDataFontColor_;
    TColorComboBox* cbDataBgColor_;
    QPushButton* buSaveDefault_;
};

class THtmlExportPropsFrame : public TCaptionStyleFrame {
    Q_OBJECT
public:
    explicit THtmlExportPropsFrame(QWidget* parent = nullptr);
    void LoadFromProject(THtmlWriterProperties& settings);
    void StoreToProject(THtmlWriterProperties& settings) const;

protected:
    void LoadFromDefaults(TExportOptions& options) override;
    void StoreToDefaults(TExportOptions& options) const override;
};

class TOfficeExportPropsFrame : public TCaptionStyleFrame {
    Q_OBJECT
public:
    explicit TOfficeExportPropsFrame(QWidget* parent = nullptr);
    void LoadFromProject(TOfficeWriterProperties& settings);
    void StoreToProject(TOfficeWriterProperties& settings) const;

protected:
    void LoadFromDefaults(TExportOptions& options) override;
    void StoreToDefaults(TExportOptions& options) const override;
};
