#pragma once
// The tab "Data Formatting Options": the value formats of the project's
// writer settings (number separators, date, time and date-time patterns,
// currency, the texts of true, false and NULL), each group with a live
// sample. The lists start from the user's locale (the format settings of
// the platform layer; tests set theirs).

#include "ui/BaseForms.h"
#include "engine/CoreDataWriter.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/FormatSettings.h"

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

// A one-character separator as the combos show it: "SPACE" for a blank,
// nothing for no separator; and back ("SPACE" a blank, empty none, any
// other text its first character).
std::string SeparatorToText(const std::string& separator);
std::string SeparatorFromText(const std::string& text);

class TDataFormatFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TDataFormatFrame(QWidget* parent = nullptr);

    // Rebuilds the lists from these locale settings and shows the default
    // formats of that locale.
    void SetFormatSettings(const TFormatSettings& fs);
    // Shows the default formats (MakeDefaultDataFormats) of the frame's locale.
    void ShowDefaults();
    // The moment the date and time samples show.
    void SetSampleMoment(TDateTime moment);
    void StoreFormats(TDataWriterFormats& formats) const;
    void LoadFormats(const TDataWriterFormats& formats);
    void UpdateSamples();

    QComboBox* DecimalSymbol() const { return cbDecimalSymbol_; }
    QComboBox* DigitGroupingSymbol() const { return cbDigitGroupingSymbol_; }
    QComboBox* DateFormat() const { return cbDateFormat_; }
    QComboBox* TimeFormat() const { return cbTimeFormat_; }
    QComboBox* DateTimeFormat() const { return cbDateTimeFormat_; }
    QComboBox* CurrencySymbol() const { return cbCurrencySymbol_; }
    QComboBox* CurrDecimalSymbol() const { return cbCurrDecimalSymbol_; }
    QComboBox* CurrDigits() const { return cbCurrDigits_; }
    QComboBox* CurrDigitGroupingSymbol() const { return cbCurrDigitGroupingSymbol_; }
    QLineEdit* BooleanTrue() const { return edBooleanTrue_; }
    QLineEdit* BooleanFalse() const { return edBooleanFalse_; }
    QLineEdit* NullValue() const { return edNullValue_; }
    QLabel* NumberSample() const { return laNumberSample_; }
    QLabel* DateSample() const { return laDateSample_; }
    QLabel* TimeSample() const { return laTimeSample_; }
    QLabel* DateTimeSample() const { return laDateTimeSample_; }
    QLabel* CurrencySample() const { return laCurrencySample_; }

private:
    TFormatSettings fs_;
    TDateTime moment_;
    QComboBox* cbDecimalSymbol_;
    QComboBox* cbDigitGroupingSymbol_;
    QLabel* laNumberSample_;
    QComboBox* cbDateFormat_;
    QComboBox* cbTimeFormat_;
    QComboBox* cbDateTimeFormat_;
    QLabel* laDateSample_;
    QLabel* laTimeSample_;
    QLabel* laDateTimeSample_;
    QComboBox* cbCurrencySymbol_;
    QComboBox* cbCurrDecimalSymbol_;
    QComboBox* cbCurrDigits_;
    QComboBox* cbCurrDigitGroupingSymbol_;
    QLabel* laCurrencySample_;
    QLineEdit* edBooleanTrue_;
    QLineEdit* edBooleanFalse_;
    QLineEdit* edNullValue_;
};
