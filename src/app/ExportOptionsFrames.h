#pragma once
// The tab "Output Format Options": one page per output format, the page of
// the current export type shown. The frame copies its controls into the
// project's writer settings (and the project's single-file fields), loads
// them back from a project, and checks that a required output file name is
// given. Invisible delimiters are shown by name: "TAB", "SPACE",
// "{CR}{LF}", "{CR}", "{LF}".

#include "ui/BaseForms.h"
#include "engine/ExportCommon.h"

#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QStackedWidget;
class TcxFilenameEdit;
class TColorComboBox;
class TExcelExportProps;
class TExportOptions;
class THtmlExportPropsFrame;
class TOfficeExportPropsFrame;
class TProjectInfo;
class TSelectFontFrame;

// The value of a column delimiter as typed or chosen: the display names of
// the list stand for their characters; anything else is kept as typed.
std::string DelimiterValue(const std::string& text);
// The list's display name of a delimiter value, or the value itself.
std::string DelimiterText(const std::string& value);
// "{CR}{LF}", "{CR}", "{LF}" and back; an unknown value gives an empty text
// and an unknown text an empty value.
std::string RowDelimiterText(const std::string& value);
std::string RowDelimiterValue(const std::string& text);

// The Oracle Export page.
class TOraExportOptionsFrame : public QWidget {
    Q_OBJECT
public:
    explicit TOraExportOptionsFrame(QWidget* parent = nullptr);
    void SetUp();
    // Keeps the proposed name and fills an empty export file with it.
    void SetDefaultFile(const std::string& file);
    void LoadFromProject(TProjectInfo& project);
    void StoreToProject(TProjectInfo& project) const;
    bool Validate();

    TcxFilenameEdit* FileEdit() const { return edFile_; }

private:
    void UpdateEnabled();

    std::string defaultFile_;
    TcxFilenameEdit* edFile_;
    QCheckBox* cbEnableLogFile_;
    QLabel* laLogFile_;
    TcxFilenameEdit* edLogFile_;
    QCheckBox* cbMultipleExportFiles_;
    QLabel* laFileSize_;
    QSpinBox* edFileSize_;
    QComboBox* cbFileSizeDim_;
    QCheckBox* cbExportGrants_;
    QCheckBox* cbExportConstraints_;
    QCheckBox* cbExportIndexes_;
    QCheckBox* cbExportTriggers_;
    QCheckBox* cbExportRows_;
    QCheckBox* cbEnableFeedback_;
    QLabel* laFeedback_;
    QSpinBox* edFeedback_;
};

class TExportTypeOptionsFrame : public TBaseFrame {
    Q_OBJECT
public:
    enum TPage { pgCSV, pgText, pgXML, pgExcel, pgDBF, pgAccess, pgBlob, pgRtf, pgHtml, pgMySQL, pgOra, pgOffice };

    explicit TExportTypeOptionsFrame(QWidget* parent = nullptr);
    void SetUp();
    // The Excel, HTML and Office pages load their defaults from the options.
    void LoadDefaults(TExportOptions* options);
    void SetExportType(TExportTypeCode type);
    // Empty single-file names become this path with their extension.
    void SetDefaultFileBase(const std::string& path);
    void LoadFromProject(TProjectInfo& project);
    void StoreToProject(TProjectInfo& project) const;
    bool Validate();

    QStackedWidget* Pages() const { return pcDataFormats_; }
    QComboBox* CsvFieldDelimiter() const { return cbCSVFieldDelimiter_; }
    QComboBox* CsvLineDelimiter() const { return cbCSVLineDelimiter_; }
    QComboBox* CsvQuoteChar() const { return cbCSVQuoteChar_; }
    QCheckBox* CsvColumnNames() const { return cbCSVExportColumnNames_; }
    QComboBox* TextRowDelimiter() const { return cbTextRowDelimiter_; }
    QCheckBox* TextColumnNames() const { return cbTextExportColumnNames_; }
    QCheckBox* XmlOneFile() const { return cbUseOneXmlFile_; }
    TcxFilenameEdit* XmlFileName() const { return edXMLFileName_; }
    QCheckBox* XmlCreateXsd() const { return cbXmlCreateXsdFile_; }
    QCheckBox* XmlAddEncoding() const { return cbXMLAddEncodingStr_; }
    QComboBox* XmlEncoding() const { return cbXMLEncoding_; }
    TExcelExportProps* ExcelFrame() const { return excel_; }
    QComboBox* DbfVersion() const { return cbDBFVersion_; }
    QComboBox* DbfCharSet() const { return cbDBFCharSet_; }
    TcxFilenameEdit* AccessFileName() const { return edAccessFileName_; }
    QCheckBox* BlobExtractPictures() const { return cbExtractPicturesFromOleObjects_; }
    QCheckBox* BlobSkipNulls() const { return cbBlobSkipNulls_; }
    QCheckBox* RtfCaptions() const { return cbRtfEnableCaptions_; }
    QComboBox* RtfPageSize() const { return cbRtfPageSize_; }
    QComboBox* RtfOrientation() const { return cbRtfPageOrientation_; }
    QSpinBox* RtfMargin(int i) const { return seRtfMargins_[i]; }  // top, left, bottom, right
    QCheckBox* RtfAutofit() const { return cbRtfAutofitColumns_; }
    THtmlExportPropsFrame* HtmlFrame() const { return html_; }
    TOfficeExportPropsFrame* OfficeFrame() const { return office_; }
    TOraExportOptionsFrame* OraFrame() const { return ora_; }
    TcxFilenameEdit* MySqlFileName() const { return edMySQLDumpFileName_; }
    QButtonGroup* MySqlDumpType() const { return rbMySQLDumpExportType_; }
    QGroupBox* MySqlDataOptions() const { return gbMySQLDataOptions_; }
    QCheckBox* MySqlDisableKeys() const { return cbDisableKeys_; }
    QCheckBox* MySqlExtractTriggers() const { return cbExtractTriggers_; }

private:
    QWidget* BuildCsvPage();
    QWidget* BuildTextPage();
    QWidget* BuildXmlPage();
    QWidget* BuildDbfPage();
    QWidget* BuildAccessPage();
    QWidget* BuildBlobPage();
    QWidget* BuildRtfPage();
    QWidget* BuildMySqlPage();
    void UpdateXmlEnabled();
    void UpdateRtfEnabled();
    void UpdateDumpOptions();
    bool FileNameGiven(TcxFilenameEdit* edit);

    TExportTypeCode exportType_ = TExportTypeCode{};
    std::string defaultFileBase_;
    QStackedWidget* pcDataFormats_;
    QComboBox* cbCSVFieldDelimiter_;
    QComboBox* cbCSVLineDelimiter_;
    QComboBox* cbCSVQuoteChar_;
    QCheckBox* cbCSVExportColumnNames_;
    QComboBox* cbTextRowDelimiter_;
    QCheckBox* cbTextExportColumnNames_;
    QCheckBox* cbUseOneXmlFile_;
    QLabel* laXMLFileName_;
    TcxFilenameEdit* edXMLFileName_;
    QCheckBox* cbXmlCreateXsdFile_;
    QCheckBox* cbXMLAddEncodingStr_;
    QLabel* laXMLEncoding_;
    QComboBox* cbXMLEncoding_;
    TExcelExportProps* excel_;
    QComboBox* cbDBFVersion_;
    QComboBox* cbDBFCharSet_;
    TcxFilenameEdit* edAccessFileName_;
    QCheckBox* cbExtractPicturesFromOleObjects_;
    QCheckBox* cbBlobSkipNulls_;
    QCheckBox* cbRtfEnableCaptions_;
    TSelectFontFrame* rtfCaptionFont_;
    QLabel* laRtfCaptionFontColor_;
    TColorComboBox* ccbRtfCaptionFontColor_;
    QLabel* laRtfCaptionBgColor_;
    TColorComboBox* ccbRtfCaptionBackgroundColor_;
    TSelectFontFrame* rtfFont_;
    TColorComboBox* ccbRtfFontColor_;
    TColorComboBox* ccbRtfBackgroundColor_;
    QComboBox* cbRtfPageSize_;
    QComboBox* cbRtfPageOrientation_;
    QSpinBox* seRtfMargins_[4];
    QCheckBox* cbRtfAutofitColumns_;
    THtmlExportPropsFrame* html_;
    TcxFilenameEdit* edMySQLDumpFileName_;
    QComboBox* cbMySQLDumpCharacterSet_;
    QCheckBox* cbDontQuoteNames_;
    QCheckBox* cbExtractXML_;
    QButtonGroup* rbMySQLDumpExportType_;
    QCheckBox* cbDumpStored_;
    QCheckBox* cbExtractTriggers_;
    QGroupBox* gbMySQLDataOptions_;
    QCheckBox* cbDisableKeys_;
    QCheckBox* cbOrderByPk_;
    QCheckBox* cbHexBlob_;
    TOraExportOptionsFrame* ora_;
    TOfficeExportPropsFrame* office_;
};
