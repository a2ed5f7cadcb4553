#pragma once
// Values of query parameters: a frame with one row per parameter (the
// name, "Null", and an editor by data type), the dialog "Query Parameters"
// around it for one query, and EditQueryParameters, which asks for the
// values of a query about to be opened (the data preview).

#include "ui/BaseForms.h"
#include "engine/ExportCommon.h"
#include "platform/sys/FormatSettings.h"

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QScrollArea;
class TDataSet;

// The editor a parameter gets by its data type: numbers, dates and times
// are line edits that take only texts of their type (or nothing), so every
// editor can be empty; any other type, and an unknown one, is plain text.
enum TParamEditorKind { pekText, pekInteger, pekFloat, pekCurrency, pekBCD, pekDate, pekTime, pekDateTime };
TParamEditorKind ParamEditorKind(TFieldType type);

// One row per parameter: the name, "Null", and an editor by data type that
// can be empty. Values are texts in the conventions of the frame's format
// settings (the user's locale unless set); "Null" (any case) is the null
// value.
class TInputParamsFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TInputParamsFrame(QWidget* parent = nullptr);
    // For the editors built by the next ShowParameters.
    void SetFormatSettings(const TFormatSettings& fs) { fs_ = fs; }
    void ShowParameters(TQueryParameters* params);
    void ApplyValues();
    void ClearControls();
    int RowCount() const { return static_cast<int>(editors_.size()); }
    QCheckBox* NullBox(int i) const { return nullBoxes_.at(i); }
    QLineEdit* Editor(int i) const { return editors_.at(i); }
    TParamEditorKind EditorKind(int i) const { return kinds_.at(i); }
    // The editor's value as the parameter's text: numbers and dates in the
    // settings' form, empty when the editor is empty.
    std::string EditorValue(int i) const;

private:
    void NullToggled(int i);
    // Puts the text into the editor when the editor can take it.
    bool SetEditorValue(int i, const std::string& text);

    TFormatSettings fs_ = TFormatSettings::FromUserLocale();
    std::vector<TParamEditorKind> kinds_;

    QScrollArea* scrollBox_;
    QWidget* rows_ = nullptr;
    TQueryParameters* params_ = nullptr;
    std::vector<QCheckBox*> nullBoxes_;
    std::vector<QLineEdit*> editors_;
    std::vector<std::string> savedTexts_;
};

// "Query Parameters": the frame for one parameter list; true on OK, and
// then the list holds the values entered.
bool ShowInputParamsDialog(TQueryParameters& params, QWidget* parent = nullptr);

// For a query about to be opened: when it has parameters, asks for their
// values starting from SavedParams (equal names and types), pushes them
// into the query and keeps them in SavedParams; false when the user
// cancels. A query without parameters answers true without asking.
bool EditQueryParameters(TDataSet& query, TQueryParameters& savedParams, QWidget* parent = nullptr);
