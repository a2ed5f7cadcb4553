#pragma once
// The dialogs around an export run: the values of query parameters, and
// the completion dialog with its offers to open the folder and the files.

#include "ui/BaseForms.h"
#include "ui/InputParamsFm.h"
#include "engine/ExportCommon.h"
#include "platform/sys/FormatSettings.h"

#include <string>
#include <vector>

class QTreeWidget;

// "Input Parameters": the chosen queries on the left, the parameters of
// the focused one on the right. The values typed are kept also on Cancel;
// true on OK.
bool ShowQueryParametersDialog(TExportObjectList& objects, QWidget* parent = nullptr);

// "Information": the result text with "Open export folder" and, unless
// `withFiles` is false, "Open saved file(s)". True on OK. The dialog grows
// with the text, each line whole where the screen is wide enough, up to the
// screen; a longer text (many files written) scrolls.
bool ShowExportCompletedDialog(const std::string& text, bool withFiles, bool& openFiles, bool& openFolder,
                               QWidget* parent = nullptr);
