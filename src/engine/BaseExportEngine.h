#pragma once
// The export wizard's application options: the base options, the lists of
// recent files and folders, the dump utilities' paths and the default
// styles from which new Excel, HTML and Office writer settings start.

#include <string>
#include <vector>

#include "platform/sys/StringList.h"

#include "engine/BaseOptions.h"
#include "engine/Graphics.h"
#include "engine/WriterSettingsExcel.h"
#include "engine/WriterSettingsOffice.h"

// Published: Font, CaptionFont (bold), EnableCaptions, DataFormats (the
// default Excel format codes).
class TDefaultExcelOptions : public TPersistent {
public:
    TDefaultExcelOptions();

    TExcelFont Font;
    TExcelFont CaptionFont;
    bool EnableCaptions = true;
    TExcelDataFormats DataFormats;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

// Published: EnableCaptions, Font, BgColor, BgCaptionColor, CaptionFont.
class TDefaultHtmlOptions : public TPersistent {
public:
    TDefaultHtmlOptions();

    bool EnableCaptions = true;
    TFont Font;
    TColor BgColor = clWhite;
    TColor BgCaptionColor = clGray;
    TFont CaptionFont;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

// Published: DataStyle, CaptionStyle, EnableCaptions.
class TDefaultOfficeOptions : public TPersistent {
public:
    TDataParagraphStyle DataStyle;
    TCaptionParagraphStyle CaptionStyle;
    bool EnableCaptions = true;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

class TExportOptions : public TBaseOptions {
public:
    TExportOptions() = default;
    explicit TExportOptions(const std::string& documentsFolder) : TBaseOptions(documentsFolder) {}

    TStringList AccessFileMRUList;
    TStringList ExportDirMRUList;
    std::string PathToMySQLDump;
    std::string PathToOraExport;
    TDefaultExcelOptions DefaultExcelOptions;
    TDefaultHtmlOptions DefaultHtmlOptions;
    TDefaultOfficeOptions DefaultOfficeOptions;

    void PublishProperties(TPublishedProperties& p) override;
};
