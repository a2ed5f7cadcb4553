#pragma once
// The dialogs around an export run: the values of query parameters, and
// the completion dialog with its offers to open the folder and the files.

#include "app/base/BaseForms.h"
#include "engine/ExportCommon.h"

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QScrollArea;
class QTreeWidget;

// One row per parameter: the name, "Null", and a text editor that can be
// empty. Values are texts; "Null" (any case) is the null value.
class TInputParamsFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TInputParamsFrame(QWidget* parent = nullptr);
    void ShowParameters(TQueryParameters* params);
    void ApplyValues();
    void ClearControls();
    int RowCount() const { return static_cast<int>(editors_.size()); }
    QCheckBox* NullBox(int i) const { return nullBoxes_.at(i); }
    QLineEdit* Editor(int i) const { return editors_.at(i); }

private:
    void NullToggled(int i);

    QScrollArea* scrollBox_;
    QWidget* rows_ = nullptr;
    TQueryParameters* params_ = nullptr;
    std::vector<QCheckBox*> nullBoxes_;
    std::vector<QLineEdit*> editors_;
    std::vector<std::string> savedTexts_;
};

// "Input Parameters": the chosen queries on the left, the parameters of
// the focused one on the right. The values typed are kept also on Cancel;
// true on OK.
bool ShowQueryParametersDialog(TExportObjectList& objects, QWidget* parent = nullptr);

// "Information": the result text with "Open export folder" and, unless
// `withFiles` is false, "Open saved file(s)". True on OK.
bool ShowExportCompletedDialog(const std::string& text, bool withFiles, bool& openFiles, bool& openFolder,
                               QWidget* parent = nullptr);
