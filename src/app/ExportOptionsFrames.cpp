/*
 * Builds the option pages of the export formats and carries their values between the widgets and a
 * TProjectInfo. TExportTypeOptionsFrame stacks the pages; SetExportType picks one and records the
 * type. LoadFromProject goes by the class of the project's settings object, whereas StoreToProject
 * and Validate go by the recorded type, so the type has to match the project before storing. The
 * Oracle page is a widget with its own load, store and validate steps, and the Excel, HTML and
 * office pages are embedded frames that receive the settings object. The delimiter helpers
 * translate between control characters and the names in the lists.
 */
#include "app/ExportOptionsFrames.h"

#include "app/FileNameEdit.h"
#include "app/StyleFrames.h"
#include "ui/LocalizedText.h"
#include "ui/MsgDialogs.h"
#include "engine/AccessDataWriter.h"
#include "engine/BaseExportEngine.h"
#include "engine/BlobDataExport.h"
#include "engine/CSVDataWriter.h"
#include "engine/ExternalExport.h"
#include "engine/HTMLDataWriter.h"
#include "engine/ProjectClasses.h"
#include "engine/RTFDataWriter.h"
#include "engine/TextFileDataWriter.h"
#include "engine/WriterSettingsDBF.h"
#include "engine/WriterSettingsExcel.h"
#include "engine/WriterSettingsOffice.h"
#include "engine/XMLDataWriter.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QValidator>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// At most one character: one code point, also outside the 16-bit range.
class TOneCharacterValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Counts code points, because a character outside the 16-bit range takes two QChars and would
    // fail a plain length test. Empty input is acceptable too: on the CSV page it means that text
    // is not quoted.
    State validate(QString& input, int&) const override {
        return input.toUcs4().size() <= 1 ? Acceptable : Invalid;
    }
};

// Pairs of shown name and stored value. The names are not localized, since the text of the combo
// is looked up here again when the options are stored. The first entry is the one SetUp selects.
const std::pair<const char*, const char*> kDelimiters[] = {
    {",", ","}, {";", ";"}, {"|", "|"}, {"TAB", "\t"}, {"SPACE", " "}};
// The same pairing for row delimiters; here too the first entry, "{CR}{LF}", becomes the initial
// choice of both lists that use the table.
const std::pair<const char*, const char*> kRowDelimiters[] = {{"{CR}{LF}", "\r\n"}, {"{CR}", "\r"}, {"{LF}", "\n"}};

// Installs the grid that GridOf relies on; the group becomes the parent of that layout and owns
// it.
QGroupBox* Group(QWidget* parent, const char* id, const char* text) {
    auto* group = new QGroupBox(Text(id, text), parent);
    new QGridLayout(group);
    return group;
}

// The cast is unchecked, so this may be called only for a widget made by Group.
QGridLayout* GridOf(QWidget* group) { return static_cast<QGridLayout*>(group->layout()); }

// The state is set before the caller can connect a handler, so a box created as checked triggers
// nothing. Controls that depend on it need an explicit update afterwards.
QCheckBox* Check(QWidget* parent, const char* name, const char* id, const char* text, bool checked) {
    auto* box = new QCheckBox(Text(id, text), parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

QComboBox* List(QWidget* parent, const char* name, bool editable) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(editable);
    combo->setMinimumWidth(140);
    return combo;
}

// The extension is kept in DefaultExt and is used again by SetDefaultFileBase to derive a file
// name for this edit, so it needs its leading dot.
TcxFilenameEdit* NewFileEdit(QWidget* parent, const char* name, const char* ext, const char* filter) {
    auto* edit = new TcxFilenameEdit(parent);
    edit->setObjectName(name);
    edit->SetKind(dkSave);
    edit->DefaultExt = ext;
    edit->Filter = filter;
    return edit;
}

// The page is created without a parent because addWidget gives it to the stack. Its index in the
// stack follows from the order of these calls. AddToPage and EndPage rely on the vertical layout
// installed here.
QWidget* Page(QStackedWidget* stack, const char* name) {
    auto* page = new QWidget;
    page->setObjectName(name);
    new QVBoxLayout(page);
    stack->addWidget(page);
    return page;
}

void AddToPage(QWidget* page, QWidget* child) { static_cast<QVBoxLayout*>(page->layout())->addWidget(child); }
// The stretch takes the spare height, so the groups stay at the top of the page. It has to come
// after the last AddToPage.
void EndPage(QWidget* page) { static_cast<QVBoxLayout*>(page->layout())->addStretch(1); }

// Looks for an exact, case-sensitive match. A text that is not in the list leaves the current
// selection as it was, so a load with an unknown name changes nothing here.
void SelectText(QComboBox* combo, const std::string& text) {
    const int at = combo->findText(Q(text));
    if (at >= 0)
        combo->setCurrentIndex(at);
}

// Disabling a widget disables its children with it in Qt, and enabling it again restores those
// that were not disabled on their own.
void EnableControlTree(QWidget* control, bool enabled) { control->setEnabled(enabled); }

}  // namespace

// Turns the text of the field delimiter combo into the value to store: "TAB" becomes a tab
// character and "SPACE" a blank, while a text that is no known name, such as "#", is stored as
// typed.
std::string DelimiterValue(const std::string& text) {
    // Trimming serves the comparison only, so "TAB " is still recognised. The untrimmed text is
    // returned at the end, because a typed blank is itself a delimiter and would otherwise become
    // empty.
    const std::string trimmed = Trim(text);
    for (const auto& [name, value] : kDelimiters)
        if (trimmed == name)
            return value;
    return text;
}

// The inverse of DelimiterValue for the editable combo. A value outside the table is returned
// unchanged, so a delimiter of the user's own is shown as it is.
std::string DelimiterText(const std::string& value) {
    for (const auto& [name, v] : kDelimiters)
        if (value == v)
            return name;
    return value;
}

// Gives an empty text for a value that is not in the table, because the row delimiter lists cannot
// be edited and have no entry for it; SelectText then finds no match.
std::string RowDelimiterText(const std::string& value) {
    for (const auto& [name, v] : kRowDelimiters)
        if (value == v)
            return name;
    return {};
}

// Expects one of the names exactly as listed, without trimming, and gives an empty string for
// anything else. StoreToProject calls it only when a list entry is selected.
std::string RowDelimiterValue(const std::string& text) {
    for (const auto& [name, v] : kRowDelimiters)
        if (text == name)
            return v;
    return {};
}

// ---------------------------------------------------------------------------

TOraExportOptionsFrame::TOraExportOptionsFrame(QWidget* parent) : QWidget(parent) {
    // The controls are created with their default values first, then placed, then connected. The
    // enabled states are worked out last, once all the widgets they touch exist.
    setObjectName("OraExportOptionsFrame");
    auto* layout = new QVBoxLayout(this);
    QGroupBox* file = Group(this, "sFileOptions", " File Options ");
    edFile_ = NewFileEdit(file, "edFile", ".dmp", "Oracle Export Files (*.dmp)|*.dmp|All Files (*.*)|*.*");
    cbEnableLogFile_ = Check(file, "cbEnableLogFile", "sEnableLogFile", "Enable Log File", false);
    laLogFile_ = new QLabel(Text("sLogFile", "Log File"), file);
    edLogFile_ = NewFileEdit(file, "edLogFile", ".log", "Log Files (*.log)|*.log|All Files (*.*)|*.*");
    cbMultipleExportFiles_ =
        Check(file, "cbMultipleExportFiles", "sUseMultipleExportFiles", "Use multiple export files", false);
    laFileSize_ = new QLabel(Text("sFileSize", "File Size"), file);
    edFileSize_ = new QSpinBox(file);
    edFileSize_->setRange(1, 1000000000);
    edFileSize_->setValue(2048);
    cbFileSizeDim_ = List(file, "cbFileSizeDim", false);
    // The items are added in the order of the enum values, so an item's index equals its
    // dimension. That is why dimKB can serve as an index below.
    for (int d = 0; d <= 4; ++d)
        cbFileSizeDim_->addItem(Q(OraExportFileDimensionName(static_cast<TOraExportFileDimension>(d))));
    cbFileSizeDim_->setCurrentIndex(dimKB);
    // These four controls are laid out but not shown. They still take part in loading and storing,
    // so the values a project holds pass through them.
    for (QWidget* hidden : {static_cast<QWidget*>(cbMultipleExportFiles_), static_cast<QWidget*>(laFileSize_),
                            static_cast<QWidget*>(edFileSize_), static_cast<QWidget*>(cbFileSizeDim_)})
        hidden->setVisible(false);
    GridOf(file)->addWidget(new QLabel(Text("sExportFile", "Export File"), file), 0, 0);
    GridOf(file)->addWidget(edFile_, 0, 1, 1, 2);
    GridOf(file)->addWidget(cbEnableLogFile_, 1, 0, 1, 3);
    GridOf(file)->addWidget(laLogFile_, 2, 0);
    GridOf(file)->addWidget(edLogFile_, 2, 1, 1, 2);
    GridOf(file)->addWidget(cbMultipleExportFiles_, 3, 0, 1, 3);
    GridOf(file)->addWidget(laFileSize_, 4, 0);
    GridOf(file)->addWidget(edFileSize_, 4, 1);
    GridOf(file)->addWidget(cbFileSizeDim_, 4, 2);
    QGroupBox* objects = Group(this, "sObjectOptions", " Object Options ");
    cbExportGrants_ = Check(objects, "cbExportGrants", "sExportGrants", "Export Grants", true);
    cbExportConstraints_ = Check(objects, "cbExportConstraints", "sExportConstraints", "Export Constraints", true);
    cbExportIndexes_ = Check(objects, "cbExportIndexes", "sExportIndexes", "Export Indexes", true);
    cbExportTriggers_ = Check(objects, "cbExportTriggers", "sExportTriggers", "Export Triggers", true);
    cbExportRows_ = Check(objects, "cbExportRows", "sExportRows", "Export Rows", true);
    cbEnableFeedback_ = Check(objects, "cbEnableFeedback", "sEnableFeedback", "Enable Feedback", false);
    laFeedback_ = new QLabel(Text("sFeedback", "Feedback"), objects);
    edFeedback_ = new QSpinBox(objects);
    edFeedback_->setRange(0, 1000000000);
    edFeedback_->setValue(1000);
    int r = 0;
    // The counter leaves the loop at 6, which is the row the feedback label and its number share
    // below the six boxes.
    for (QCheckBox* c : {cbExportGrants_, cbExportConstraints_, cbExportIndexes_, cbExportTriggers_, cbExportRows_,
                         cbEnableFeedback_})
        GridOf(objects)->addWidget(c, r++, 0, 1, 2);
    GridOf(objects)->addWidget(laFeedback_, r, 0);
    GridOf(objects)->addWidget(edFeedback_, r, 1, Qt::AlignLeft);
    layout->addWidget(file);
    layout->addWidget(objects);
    layout->addStretch(1);
    // Only these four boxes govern other controls; the remaining ones are simply read when the
    // options are stored.
    for (QCheckBox* c : {cbEnableLogFile_, cbMultipleExportFiles_, cbExportRows_, cbEnableFeedback_})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    SetUp();
}

void TOraExportOptionsFrame::SetUp() { UpdateEnabled(); }

// Derives every enabled state afresh from the check boxes, so it can be called at any time and in
// any order. It changes no check state or value, and a disabled control is still stored with what
// it holds.
void TOraExportOptionsFrame::UpdateEnabled() {
    laLogFile_->setEnabled(cbEnableLogFile_->isChecked());
    edLogFile_->setEnabled(cbEnableLogFile_->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(laFileSize_), static_cast<QWidget*>(edFileSize_),
                       static_cast<QWidget*>(cbFileSizeDim_)})
        w->setEnabled(cbMultipleExportFiles_->isChecked());
    cbEnableFeedback_->setEnabled(cbExportRows_->isChecked());
    // The number counts only if rows are exported and feedback is on. With rows off, the feedback
    // box may stay checked, yet the number is disabled all the same.
    const bool feedback = cbExportRows_->isChecked() && cbEnableFeedback_->isChecked();
    laFeedback_->setEnabled(feedback);
    edFeedback_->setEnabled(feedback);
}

// Fills the edit only while it is empty, so a name that was typed or loaded from a project is not
// replaced by the default.
void TOraExportOptionsFrame::SetDefaultFile(const std::string& file) {
    defaultFile_ = file;
    if (edFile_->FileName().empty())
        edFile_->SetFileName(file);
}

// Shows the file name even if the project's settings are of another class; the other controls then
// keep what they show. Checking a box here fires its toggled signal, so the dependent controls
// follow without a separate update.
void TOraExportOptionsFrame::LoadFromProject(TProjectInfo& project) {
    auto* s = dynamic_cast<TOraExportOptions*>(project.ExportOptions());
    edFile_->SetFileName(project.ExportFile);
    if (!s)
        return;
    cbEnableLogFile_->setChecked(s->EnableLogFile);
    edLogFile_->SetFileName(s->LogFileName);
    cbMultipleExportFiles_->setChecked(s->UseFileSize);
    // The spin box clamps a value outside its range: a stored 0 is shown as 1, and would be
    // written back as 1.
    edFileSize_->setValue(s->FileSize);
    SelectText(cbFileSizeDim_, OraExportFileDimensionName(s->FileSizeDim));
    cbExportGrants_->setChecked(s->Grants);
    cbExportConstraints_->setChecked(s->Constraints);
    cbExportIndexes_->setChecked(s->Indexes);
    cbExportTriggers_->setChecked(s->Triggers);
    cbExportRows_->setChecked(s->Rows);
    cbEnableFeedback_->setChecked(s->UseFeedback);
    edFeedback_->setValue(s->Feedback);
}

// Mirrors LoadFromProject. The file name belongs to the project and is written in any case, while
// the rest needs settings of the Oracle class and is skipped without them.
void TOraExportOptionsFrame::StoreToProject(TProjectInfo& project) const {
    project.ExportFile = edFile_->FileName();
    auto* s = dynamic_cast<TOraExportOptions*>(project.ExportOptions());
    if (!s)
        return;
    s->EnableLogFile = cbEnableLogFile_->isChecked();
    s->LogFileName = edLogFile_->FileName();
    s->UseFileSize = cbMultipleExportFiles_->isChecked();
    s->FileSize = edFileSize_->value();
    // The list was filled with the names from OraExportFileDimensionName, so the shown text can be
    // turned back into the enum value by its name.
    s->FileSizeDim = OraExportFileDimensionByName(cbFileSizeDim_->currentText().toStdString());
    s->Grants = cbExportGrants_->isChecked();
    s->Constraints = cbExportConstraints_->isChecked();
    s->Indexes = cbExportIndexes_->isChecked();
    s->Triggers = cbExportTriggers_->isChecked();
    s->Rows = cbExportRows_->isChecked();
    s->UseFeedback = cbEnableFeedback_->isChecked();
    s->Feedback = edFeedback_->value();
}

// The file name is the one entry checked here. On failure the user is warned and the focus is put
// on the edit, so the page has to be the visible one for that to help.
bool TOraExportOptionsFrame::Validate() {
    if (!edFile_->FileName().empty())
        return true;
    ShowWarning(GetLocalizedString("sExportFileIsEmpty", "Export file name is empty! Please specify the file name."));
    edFile_->setFocus();
    return false;
}

// ---------------------------------------------------------------------------

TExportTypeOptionsFrame::TExportTypeOptionsFrame(QWidget* parent) : TBaseFrame(parent) {
    setObjectName("ExportTypeOptionsFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The pages must be added in the order of the pg constants, because SetExportType uses those
    // constants directly as stack indexes. Moving a Build call or a Page call without changing the
    // constants would show the wrong page for a format.
    pcDataFormats_ = new QStackedWidget(this);
    pcDataFormats_->setObjectName("pcDataFormats");
    BuildCsvPage();
    BuildTextPage();
    BuildXmlPage();
    QWidget* excel = Page(pcDataFormats_, "tsExcel");
    excel_ = new TExcelExportProps(excel);
    AddToPage(excel, excel_);
    BuildDbfPage();
    BuildAccessPage();
    BuildBlobPage();
    BuildRtfPage();
    QWidget* html = Page(pcDataFormats_, "tsHtml");
    html_ = new THtmlExportPropsFrame(html);
    AddToPage(html, html_);
    BuildMySqlPage();
    QWidget* ora = Page(pcDataFormats_, "tsOraExport");
    ora_ = new TOraExportOptionsFrame(ora);
    AddToPage(ora, ora_);
    QWidget* office = Page(pcDataFormats_, "tsOfficeExport");
    office_ = new TOfficeExportPropsFrame(office);
    AddToPage(office, office_);
    layout->addWidget(pcDataFormats_);
    // Runs after all the pages are built, since it fills lists and sets states on several of them.
    SetUp();
    // Comes last so that the shown page and the recorded type agree from the start, before any
    // caller has chosen a type.
    SetExportType(TExportTypeCode::CSV);
}

// The field delimiter and the quote can be typed freely, while the row delimiter is limited to the
// list. The lists of both delimiters are filled later, in SetUp.
QWidget* TExportTypeOptionsFrame::BuildCsvPage() {
    QWidget* page = Page(pcDataFormats_, "tsCSV");
    QGroupBox* g = Group(page, "sCsvOptions", " CSV Options ");
    cbCSVFieldDelimiter_ = List(g, "cbCSVFieldDelimiter", true);
    cbCSVLineDelimiter_ = List(g, "cbCSVLineDelimiter", false);
    cbCSVQuoteChar_ = List(g, "cbCSVQuoteChar", true);
    cbCSVQuoteChar_->addItems({"\"", "'", "`"});
    // A validator can be set only on an editable combo, which this one is. The combo is its parent
    // and deletes it.
    cbCSVQuoteChar_->setValidator(new TOneCharacterValidator(cbCSVQuoteChar_));
    cbCSVExportColumnNames_ =
        Check(g, "cbCSVExportColumnNames", "sFirstRowColumnNames", "First row contains column names", true);
    GridOf(g)->addWidget(new QLabel(Text("sColumnDelimiter", "Column delimiter"), g), 0, 0);
    GridOf(g)->addWidget(cbCSVFieldDelimiter_, 0, 1, Qt::AlignLeft);
    GridOf(g)->addWidget(new QLabel(Text("sRowDelimiter", "Row delimiter"), g), 1, 0);
    GridOf(g)->addWidget(cbCSVLineDelimiter_, 1, 1, Qt::AlignLeft);
    GridOf(g)->addWidget(new QLabel(Text("sTextQualifier", "Text qualifier"), g), 2, 0);
    GridOf(g)->addWidget(cbCSVQuoteChar_, 2, 1, Qt::AlignLeft);
    GridOf(g)->addWidget(cbCSVExportColumnNames_, 3, 0, 1, 2);
    GridOf(g)->setColumnStretch(1, 1);
    AddToPage(page, g);
    EndPage(page);
    return page;
}

// A text file has a row delimiter and a caption line but no choice of column delimiter, so this
// page shares only the row delimiter table with the CSV page.
QWidget* TExportTypeOptionsFrame::BuildTextPage() {
    QWidget* page = Page(pcDataFormats_, "tsText");
    QGroupBox* g = Group(page, "sTextOptions", " Text Options ");
    cbTextRowDelimiter_ = List(g, "cbTextRowDelimiter", false);
    cbTextExportColumnNames_ =
        Check(g, "cbTextExportColumnNames", "sFirstRowColumnNames", "First row contains column names", true);
    GridOf(g)->addWidget(new QLabel(Text("sRowDelimiter", "Row delimiter"), g), 0, 0);
    GridOf(g)->addWidget(cbTextRowDelimiter_, 0, 1, Qt::AlignLeft);
    GridOf(g)->addWidget(cbTextExportColumnNames_, 1, 0, 1, 2);
    GridOf(g)->setColumnStretch(1, 1);
    AddToPage(page, g);
    EndPage(page);
    return page;
}

// The file name is needed only when all tables go into one file, which UpdateXmlEnabled and
// Validate both take into account.
QWidget* TExportTypeOptionsFrame::BuildXmlPage() {
    QWidget* page = Page(pcDataFormats_, "tsXML");
    QGroupBox* g = Group(page, "sXmlOptions", " XML File Options ");
    cbUseOneXmlFile_ = Check(g, "cbUseOneXmlFile", "sUseOneXmlFile", "Export all tables to one XML file", false);
    laXMLFileName_ = new QLabel(Text("sFileNameCaption", "File Name"), g);
    edXMLFileName_ = NewFileEdit(g, "edXMLFileName", ".xml", "XML Files (*.xml)|*.xml|All Files (*.*)|*.*");
    cbXmlCreateXsdFile_ =
        Check(g, "cbXmlCreateXsdFile", "sCreateXsd", "Create XML Schema of the data (.xsd file)", false);
    cbXMLAddEncodingStr_ =
        Check(g, "cbXMLAddEncodingStr", "sAddEncoding", "Add encoding attribute to XML file", false);
    laXMLEncoding_ = new QLabel(Text("sEncoding", "Encoding"), g);
    cbXMLEncoding_ = List(g, "cbXMLEncoding", false);
    // The writer always writes UTF-8 and declares it: the page shows that,
    // and offers no encoding the file would not have.
    cbXMLEncoding_->addItem(QStringLiteral("UTF-8"));
    cbXMLAddEncodingStr_->setChecked(true);
    const QString utf8Only = Text("sXmlAlwaysUtf8", "XML files are written in UTF-8 and their declaration says so.");
    // These stay disabled for good: UpdateXmlEnabled leaves them alone, and StoreToProject writes
    // fixed encoding values without reading them. The tool tip tells the user why.
    for (QWidget* w : {static_cast<QWidget*>(cbXMLAddEncodingStr_), static_cast<QWidget*>(laXMLEncoding_),
                       static_cast<QWidget*>(cbXMLEncoding_)}) {
        w->setEnabled(false);
        w->setToolTip(utf8Only);
    }
    GridOf(g)->addWidget(cbUseOneXmlFile_, 0, 0, 1, 2);
    GridOf(g)->addWidget(laXMLFileName_, 1, 0);
    GridOf(g)->addWidget(edXMLFileName_, 1, 1);
    GridOf(g)->addWidget(cbXmlCreateXsdFile_, 2, 0, 1, 2);
    GridOf(g)->addWidget(cbXMLAddEncodingStr_, 3, 0, 1, 2);
    GridOf(g)->addWidget(laXMLEncoding_, 4, 0);
    GridOf(g)->addWidget(cbXMLEncoding_, 4, 1, Qt::AlignLeft);
    GridOf(g)->setColumnStretch(1, 1);
    connect(cbUseOneXmlFile_, &QCheckBox::toggled, this, [this] { UpdateXmlEnabled(); });
    AddToPage(page, g);
    EndPage(page);
    return page;
}

// Creates both lists empty; SetUp fills them from the version and character set names that
// LoadFromProject and StoreToProject use as keys.
QWidget* TExportTypeOptionsFrame::BuildDbfPage() {
    QWidget* page = Page(pcDataFormats_, "tsDBF");
    QGroupBox* g = Group(page, "sDbfOptions", " DBF Options ");
    cbDBFVersion_ = List(g, "cbDBFVersion", false);
    cbDBFCharSet_ = List(g, "cbDBFCharSet", false);
    GridOf(g)->addWidget(new QLabel(Text("sDatabaseVersion", "Database version"), g), 0, 0);
    GridOf(g)->addWidget(cbDBFVersion_, 0, 1, Qt::AlignLeft);
    GridOf(g)->addWidget(new QLabel(Text("sCharacterSet", "Character set"), g), 1, 0);
    GridOf(g)->addWidget(cbDBFCharSet_, 1, 1, Qt::AlignLeft);
    GridOf(g)->setColumnStretch(1, 1);
    AddToPage(page, g);
    EndPage(page);
    return page;
}

QWidget* TExportTypeOptionsFrame::BuildAccessPage() {
    QWidget* page = Page(pcDataFormats_, "tsAccess");
    QGroupBox* g = Group(page, "sAccessOptions", " MS Access Database Options ");
    // The default extension is ".mdb" although the filter offers ".accdb" as well, so a name
    // derived by SetDefaultFileBase ends in ".mdb".
    edAccessFileName_ = NewFileEdit(g, "edAccessFileName", ".mdb",
                                 "MS Access Databases (*.mdb)|*.mdb|MS Access 2007 Databases (*.accdb)|*.accdb|"
                                 "All Files (*.*)|*.*");
    GridOf(g)->addWidget(new QLabel(Text("sDatabaseFileName", "Database File Name"), g), 0, 0);
    GridOf(g)->addWidget(edAccessFileName_, 1, 0);
    AddToPage(page, g);
    EndPage(page);
    return page;
}

QWidget* TExportTypeOptionsFrame::BuildBlobPage() {
    QWidget* page = Page(pcDataFormats_, "tsBlobToFile");
    QGroupBox* g = Group(page, "sBlobOptions", " BLOB Options ");
    cbExtractPicturesFromOleObjects_ = Check(g, "cbExtractPicturesFromOleObjects", "sExtractPictures",
                                             "Extract pictures (BMP, JPG) from OLE Object fields", true);
    cbBlobSkipNulls_ = Check(g, "cbBlobSkipNulls", "sBlobSkipNulls", "Don't create files for NULL values", true);
    GridOf(g)->addWidget(cbExtractPicturesFromOleObjects_, 0, 0);
    GridOf(g)->addWidget(cbBlobSkipNulls_, 1, 0);
    AddToPage(page, g);
    EndPage(page);
    return page;
}

// Serves both RTF and DOC, which use the same settings class. The groups are created on the page
// and then moved into one inner grid, so that the page's own layout holds a single widget besides
// the final stretch.
QWidget* TExportTypeOptionsFrame::BuildRtfPage() {
    QWidget* page = Page(pcDataFormats_, "tsRtf");
    QGroupBox* caption = Group(page, "sCaptionStyle", " Caption Style ");
    cbRtfEnableCaptions_ = Check(caption, "cbRtfEnableCaptions", "sAllowCaptions", "Allow captions", true);
    rtfCaptionFont_ = new TSelectFontFrame(caption);
    rtfCaptionFont_->setObjectName("RtfCaptionFontFrame");
    rtfCaptionFont_->SetCaption(Text("sCaptionFont", "Caption font"));
    laRtfCaptionFontColor_ = new QLabel(Text("sFontColor", "Font color"), caption);
    ccbRtfCaptionFontColor_ = new TColorComboBox(caption);
    ccbRtfCaptionFontColor_->setObjectName("ccbRtfCaptionFontColor");
    laRtfCaptionBgColor_ = new QLabel(Text("sBackgroundColor", "Background color"), caption);
    ccbRtfCaptionBackgroundColor_ = new TColorComboBox(caption);
    ccbRtfCaptionBackgroundColor_->setObjectName("ccbRtfCaptionBackgroundColor");
    GridOf(caption)->addWidget(cbRtfEnableCaptions_, 0, 0, 1, 2);
    GridOf(caption)->addWidget(rtfCaptionFont_, 1, 0, 1, 2);
    GridOf(caption)->addWidget(laRtfCaptionFontColor_, 2, 0);
    GridOf(caption)->addWidget(ccbRtfCaptionFontColor_, 2, 1, Qt::AlignLeft);
    GridOf(caption)->addWidget(laRtfCaptionBgColor_, 3, 0);
    GridOf(caption)->addWidget(ccbRtfCaptionBackgroundColor_, 3, 1, Qt::AlignLeft);
    QGroupBox* data = Group(page, "sDataStyle", " Data Style ");
    rtfFont_ = new TSelectFontFrame(data);
    rtfFont_->setObjectName("RtfFontFrame");
    ccbRtfFontColor_ = new TColorComboBox(data);
    ccbRtfFontColor_->setObjectName("ccbRtfFontColor");
    ccbRtfBackgroundColor_ = new TColorComboBox(data);
    ccbRtfBackgroundColor_->setObjectName("ccbRtfBackgroundColor");
    GridOf(data)->addWidget(rtfFont_, 0, 0, 1, 2);
    GridOf(data)->addWidget(new QLabel(Text("sFontColor", "Font color"), data), 1, 0);
    GridOf(data)->addWidget(ccbRtfFontColor_, 1, 1, Qt::AlignLeft);
    GridOf(data)->addWidget(new QLabel(Text("sBackgroundColor", "Background color"), data), 2, 0);
    GridOf(data)->addWidget(ccbRtfBackgroundColor_, 2, 1, Qt::AlignLeft);
    QGroupBox* pageProps = Group(page, "sPageProperties", " Page Properties  ");
    cbRtfPageSize_ = List(pageProps, "cbRtfPageSize", false);
    cbRtfPageOrientation_ = List(pageProps, "cbRtfPageOrientation", false);
    // The texts are localized, so the position carries the meaning: 0 is portrait and 1 is
    // landscape, both when loading and when storing.
    cbRtfPageOrientation_->addItems({Text("sPortrait", "Portrait"), Text("sLandscape", "Landscape")});
    GridOf(pageProps)->addWidget(new QLabel(Text("sPageSize", "Page size"), pageProps), 0, 0);
    GridOf(pageProps)->addWidget(cbRtfPageSize_, 0, 1, Qt::AlignLeft);
    GridOf(pageProps)->addWidget(new QLabel(Text("sPageOrientation", "Page orientation"), pageProps), 1, 0);
    GridOf(pageProps)->addWidget(cbRtfPageOrientation_, 1, 1, Qt::AlignLeft);
    QGroupBox* margins = Group(pageProps, "sMargins", " Margins ");
    const std::pair<const char*, const char*> marginNames[4] = {
        {"sTop", "Top"}, {"sLeft", "Left"}, {"sBottom", "Bottom"}, {"sRight", "Right"}};
    // The order top, left, bottom, right is fixed by the names above, and LoadFromProject and
    // StoreToProject use the same indexes 0 to 3. All of these places have to change together.
    const char* marginObjects[4] = {"seRtfTopMargin", "seRtfLeftMargin", "seRtfBottomMargin", "seRtfRightMargin"};
    for (int i = 0; i < 4; ++i) {
        seRtfMargins_[i] = new QSpinBox(margins);
        seRtfMargins_[i]->setObjectName(marginObjects[i]);
        seRtfMargins_[i]->setRange(0, 100);
        // Two margins share a row, each taking a label column and a value column. Index 2, bottom,
        // goes to row 1, columns 0 and 1; index 3, right, goes to row 1, columns 2 and 3.
        GridOf(margins)->addWidget(new QLabel(Text(marginNames[i].first, marginNames[i].second), margins), i / 2,
                                   (i % 2) * 2);
        GridOf(margins)->addWidget(seRtfMargins_[i], i / 2, (i % 2) * 2 + 1);
    }
    GridOf(pageProps)->addWidget(margins, 2, 0, 1, 2);
    QGroupBox* table = Group(page, "sTableProperties", " Table Properties ");
    cbRtfAutofitColumns_ = Check(table, "cbRtfAutofitColumns", "sAutofitColumns", "Autofit column widths", true);
    GridOf(table)->addWidget(cbRtfAutofitColumns_, 0, 0);
    auto* columns = new QWidget(page);
    auto* grid = new QGridLayout(columns);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(caption, 0, 0);
    grid->addWidget(data, 1, 0);
    grid->addWidget(pageProps, 2, 0);
    grid->addWidget(table, 3, 0);
    AddToPage(page, columns);
    EndPage(page);
    // The check box is on from the start, so no signal comes at creation; SetUp calls the update
    // once for the initial state.
    connect(cbRtfEnableCaptions_, &QCheckBox::toggled, this, [this] { UpdateRtfEnabled(); });
    return page;
}

QWidget* TExportTypeOptionsFrame::BuildMySqlPage() {
    QWidget* page = Page(pcDataFormats_, "tsMySQLDump");
    QGroupBox* common = Group(page, "sCommonOptions", " Common Options ");
    edMySQLDumpFileName_ = NewFileEdit(common, "edMySQLDumpFileName", ".sql",
                                    "SQL Files (*.sql)|*.sql|XML Files (*.xml)|*.xml|All Files (*.*)|*.*");
    // The list offers only the default entry, so any other character set has to be typed.
    // StoreToProject turns the default entry into an empty name.
    cbMySQLDumpCharacterSet_ = List(common, "cbMySQLDumpCharacterSet", true);
    cbMySQLDumpCharacterSet_->addItem(Text("sDefaultCarset", "(Default)"));
    cbDontQuoteNames_ = Check(common, "cbDontQuoteNames", "sDontQuoteNames", "Don't quote names", false);
    cbExtractXML_ = Check(common, "cbExtractXML", "sExtractXML", "Extract as XML", false);
    cbExtractXML_->setToolTip(Text("sExtractXMLNote", "Write dump output as well-formed XML."));
    GridOf(common)->addWidget(new QLabel(Text("sExportFileName", "Export File Name"), common), 0, 0);
    GridOf(common)->addWidget(edMySQLDumpFileName_, 0, 1);
    GridOf(common)->addWidget(new QLabel(Text("sCharacterSetCaption", "Character Set"), common), 1, 0);
    GridOf(common)->addWidget(cbMySQLDumpCharacterSet_, 1, 1, Qt::AlignLeft);
    GridOf(common)->addWidget(cbDontQuoteNames_, 2, 0, 1, 2);
    GridOf(common)->addWidget(cbExtractXML_, 3, 0, 1, 2);
    QGroupBox* tables = Group(page, "sTablesExport", " Tables Export ");
    rbMySQLDumpExportType_ = new QButtonGroup(tables);
    const std::pair<const char*, const char*> kinds[3] = {{"sStructureAndData", "Structure and Data"},
                                                          {"sStructureOnly", "Structure Only"},
                                                          {"sDataOnly", "Data Only"}};
    // The button ids 0, 1 and 2 are the values of DumpType: they are cast to and from it without a
    // table, so the order of the radio buttons must follow the enum.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(Text(kinds[i].first, kinds[i].second), tables);
        rbMySQLDumpExportType_->addButton(radio, i);
        GridOf(tables)->addWidget(radio, 0, i);
    }
    rbMySQLDumpExportType_->button(0)->setChecked(true);
    QGroupBox* structure = Group(page, "sStructureOptions", " Structure Options ");
    cbDumpStored_ = Check(structure, "cbDumpStored", "sExtractStoredRoutines", "Extract stored routines", true);
    cbExtractTriggers_ = Check(structure, "cbExtractTriggers", "sExtractTriggers", "Extract Triggers", true);
    GridOf(structure)->addWidget(cbDumpStored_, 0, 0);
    GridOf(structure)->addWidget(cbExtractTriggers_, 1, 0);
    // Kept as a member because UpdateDumpOptions disables the whole group when only the structure
    // is dumped.
    gbMySQLDataOptions_ = Group(page, "sDataOptions", " Data Options ");
    gbMySQLDataOptions_->setObjectName("gbMySQLDataOptions");
    cbDisableKeys_ = Check(gbMySQLDataOptions_, "cbDisableKeys", "sDisableKeys", "Disable keys", false);
    cbDisableKeys_->setToolTip(Text("sDisableKeysNote", "For each table, surround the INSERT statements with "
                                                        "disable and enable keys statements"));
    cbOrderByPk_ = Check(gbMySQLDataOptions_, "cbOrderByPk", "sOrderByPk", "Order by Primary Keys", false);
    cbOrderByPk_->setToolTip(
        Text("sOrderByPkNote", "Sorts each table's rows by its primary key, or by its first unique index"));
    cbHexBlob_ = Check(gbMySQLDataOptions_, "cbHexBlob", "sHexBlob", "Hex BLOB", false);
    cbHexBlob_->setToolTip(Text("sHexBlobNote", "Dump binary columns using hexadecimal notation (for example, "
                                                "'abc' becomes 0x616263)"));
    GridOf(gbMySQLDataOptions_)->addWidget(cbDisableKeys_, 0, 0);
    GridOf(gbMySQLDataOptions_)->addWidget(cbOrderByPk_, 1, 0);
    GridOf(gbMySQLDataOptions_)->addWidget(cbHexBlob_, 2, 0);
    AddToPage(page, common);
    AddToPage(page, tables);
    AddToPage(page, structure);
    AddToPage(page, gbMySQLDataOptions_);
    EndPage(page);
    // The signal comes both for the button going off and for the one going on, so the handler
    // takes no argument and asks the group for its checked id instead.
    connect(rbMySQLDumpExportType_, &QButtonGroup::idToggled, this, [this] { UpdateDumpOptions(); });
    return page;
}

// Fills the lists and sets the initial values. It appends to the combos without clearing them, so
// it is meant to run once for each frame; a second call would list every entry twice.
void TExportTypeOptionsFrame::SetUp() {
    for (QComboBox* c : {cbCSVFieldDelimiter_})
        for (const auto& [name, value] : kDelimiters)
            c->addItem(name);
    cbCSVFieldDelimiter_->setCurrentIndex(0);
    // Both lists get the same names from the same table, so one pair of conversion functions
    // serves the CSV and the text page.
    for (QComboBox* c : {cbCSVLineDelimiter_, cbTextRowDelimiter_}) {
        for (const auto& [name, value] : kRowDelimiters)
            c->addItem(name);
        c->setCurrentIndex(0);
    }
    cbCSVQuoteChar_->setCurrentIndex(0);
    // Adds the names of the versions 0 to 3 in turn. Selection on load goes by name, so a version
    // outside this range would leave the list as it is.
    for (int v = 0; v <= 3; ++v)
        cbDBFVersion_->addItem(Q(DBFVersionName(static_cast<TDBFFileVersion>(v))));
    cbDBFVersion_->setCurrentIndex(0);
    cbDBFCharSet_->addItems({Q(DBFCharsetName(fccAnsi)), Q(DBFCharsetName(fccOem))});
    cbDBFCharSet_->setCurrentIndex(0);
    TStringList sizes;
    FillRTFPageSizeList(sizes);
    for (int i = 0; i < sizes.Count(); ++i)
        cbRtfPageSize_->addItem(Q(sizes[i]));
    // Selects by name rather than by position, because the order of the sizes is decided by
    // FillRTFPageSizeList.
    SelectText(cbRtfPageSize_, RTFPageSizeName(psA4));
    cbRtfPageOrientation_->setCurrentIndex(0);
    ccbRtfCaptionFontColor_->SetColor(clBlack);
    ccbRtfCaptionBackgroundColor_->SetColor(0xA9A9A9);
    ccbRtfFontColor_->SetColor(clBlack);
    ccbRtfBackgroundColor_->SetColor(clWhite);
    for (QSpinBox* m : seRtfMargins_)
        m->setValue(15);
    // The handlers run only on a change, so the three dependent states are worked out once by hand
    // here.
    UpdateDumpOptions();
    UpdateXmlEnabled();
    UpdateRtfEnabled();
}

// Only the label and the edit depend on the box. The name stays in the disabled edit and is stored
// even when each table gets a file of its own.
void TExportTypeOptionsFrame::UpdateXmlEnabled() {
    laXMLFileName_->setEnabled(cbUseOneXmlFile_->isChecked());
    edXMLFileName_->setEnabled(cbUseOneXmlFile_->isChecked());
}

// Covers the caption font and both caption colours; the data style below does not depend on
// captions. The values in the disabled controls are kept and still stored.
void TExportTypeOptionsFrame::UpdateRtfEnabled() {
    const bool on = cbRtfEnableCaptions_->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(rtfCaptionFont_), static_cast<QWidget*>(laRtfCaptionFontColor_),
                       static_cast<QWidget*>(ccbRtfCaptionFontColor_), static_cast<QWidget*>(laRtfCaptionBgColor_),
                       static_cast<QWidget*>(ccbRtfCaptionBackgroundColor_)})
        w->setEnabled(on);
}

// Triggers make no sense in a dump of data only, and the data options none in a dump of the
// structure only. With "Structure and Data" checked, both are enabled.
void TExportTypeOptionsFrame::UpdateDumpOptions() {
    const int kind = rbMySQLDumpExportType_->checkedId();
    cbExtractTriggers_->setEnabled(kind != dumpData);
    // The group and everything inside it; the check states stay as they are.
    EnableControlTree(gbMySQLDataOptions_, kind != dumpStructure);
}

// Hands the same options object to the three embedded frames that take defaults from it. The pages
// built in this file have their defaults from SetUp and are not touched.
void TExportTypeOptionsFrame::LoadDefaults(TExportOptions* options) {
    excel_->LoadDefaults(options);
    html_->LoadDefaults(options);
    office_->LoadDefaults(options);
}

// Several types can share a page: DOC uses the RTF page, and ODT, ODS, DOCX and XLSX use the
// office page, while XLS has the Excel page. The type is therefore recorded beside the page index,
// which alone could not tell them apart.
void TExportTypeOptionsFrame::SetExportType(TExportTypeCode type) {
    int page = -1;
    switch (type) {
    case TExportTypeCode::CSV: page = pgCSV; break;
    case TExportTypeCode::Text: page = pgText; break;
    case TExportTypeCode::XLS: page = pgExcel; break;
    case TExportTypeCode::XML: page = pgXML; break;
    case TExportTypeCode::MDB: page = pgAccess; break;
    case TExportTypeCode::DBF: page = pgDBF; break;
    case TExportTypeCode::RTF:
    case TExportTypeCode::DOC: page = pgRtf; break;
    case TExportTypeCode::ODT:
    case TExportTypeCode::ODS:
    case TExportTypeCode::DOCX:
    case TExportTypeCode::XLSX: page = pgOffice; break;
    case TExportTypeCode::HTML: page = pgHtml; break;
    case TExportTypeCode::BlobFiles: page = pgBlob; break;
    case TExportTypeCode::MySQLDump: page = pgMySQL; break;
    case TExportTypeCode::OracleExport: page = pgOra; break;
    // A type without a page leaves both the shown page and the recorded type unchanged, so storing
    // and validating go on with the previous type.
    default: return;
    }
    exportType_ = type;
    pcDataFormats_->setCurrentIndex(page);
    // Only the shown page decides the frame's size. The frame's layout sizes
    // the pages anew when it is next shown: resizing them here, while the
    // frame is hidden, would stick when the page stays the same.
    for (int i = 0; i < pcDataFormats_->count(); ++i)
        pcDataFormats_->widget(i)->setSizePolicy(i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                                 i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    pcDataFormats_->updateGeometry();
}

// Proposes file names from one base path for the pages that ask for a file. Only empty edits are
// filled, so a second call with another path does not change names that are already there.
void TExportTypeOptionsFrame::SetDefaultFileBase(const std::string& path) {
    defaultFileBase_ = path;
    // Each edit brings its own extension, so a base of "out/data.csv" gives "out/data.mdb",
    // "out/data.sql" and "out/data.xml".
    for (TcxFilenameEdit* edit : {edAccessFileName_, edMySQLDumpFileName_, edXMLFileName_})
        if (edit->FileName().empty())
            edit->SetFileName(ChangeFileExt(path, edit->DefaultExt));
    // Here the extension comes from the recorded export type and not from the edit, so the result
    // depends on the SetExportType call made before.
    ora_->SetDefaultFile(ChangeFileExt(path, ExportTypeExtension(exportType_)));
}

// Fills the page that belongs to the class of the settings object and leaves the others as they
// are. It neither reads nor changes the recorded type, so the page to show is chosen by
// SetExportType. The first matching cast wins: if one settings class derives from another, the
// derived one has to be tested first.
void TExportTypeOptionsFrame::LoadFromProject(TProjectInfo& project) {
    TDataWriterProperties* settings = project.ExportOptions();
    if (auto* s = dynamic_cast<TCSVWriterProperties*>(settings)) {
        // Sets the edit text and not the index, because the delimiter need not be in the list: a
        // tab is shown as "TAB", a "#" as "#".
        cbCSVFieldDelimiter_->setEditText(Q(DelimiterText(s->ColumnDelimiter)));
        SelectText(cbCSVLineDelimiter_, RowDelimiterText(s->RowDelimiter));
        // An empty field stands for unquoted text, so the quote character is shown only while
        // quoting is on; StoreToProject reads the empty field the same way.
        cbCSVQuoteChar_->setEditText(s->TextProp().QuoteText ? Q(s->TextProp().QuoteChar) : "");
        cbCSVExportColumnNames_->setChecked(s->TextProp().WriteCaptions);
    } else if (auto* s = dynamic_cast<TTextFileWriterProperties*>(settings)) {
        SelectText(cbTextRowDelimiter_, RowDelimiterText(s->RowDelimiter));
        cbTextExportColumnNames_->setChecked(s->TextProp().WriteCaptions);
    } else if (dynamic_cast<TAccessWriterProperties*>(settings)) {
        // The cast serves only to recognise the format, since the page has a single value and that
        // one lives in the project.
        edAccessFileName_->SetFileName(project.ExportFile);
    } else if (auto* s = dynamic_cast<TXMLWriterProperties*>(settings)) {
        cbXmlCreateXsdFile_->setChecked(s->CenerateXsd);
        // Checking or clearing the box updates the enabled state of the file name through its
        // toggled signal.
        cbUseOneXmlFile_->setChecked(project.UseSingleExportFile);
        edXMLFileName_->SetFileName(project.ExportFile);
    } else if (auto* s = dynamic_cast<TExcelWriterProperties*>(settings)) {
        excel_->LoadFromProject(*s);
    } else if (auto* s = dynamic_cast<TDBFWriterProperties*>(settings)) {
        SelectText(cbDBFVersion_, DBFVersionName(s->DBFVersion));
        SelectText(cbDBFCharSet_, DBFCharsetName(s->DBFCharset));
    } else if (auto* s = dynamic_cast<TBlob2FileWriterProperties*>(settings)) {
        cbExtractPicturesFromOleObjects_->setChecked(s->ExtractPicturesFromOleObjects);
        cbBlobSkipNulls_->setChecked(s->SkipNullValues);
    } else if (auto* s = dynamic_cast<TRtfWriterProperties*>(settings)) {
        cbRtfEnableCaptions_->setChecked(s->CaptionProp().WriteCaptions);
        rtfCaptionFont_->LoadFont(s->CaptionFont());
        // The colour has a combo of its own beside the font frame, so it is loaded separately,
        // here and for the data font.
        ccbRtfCaptionFontColor_->SetColor(s->CaptionFont().Color());
        ccbRtfCaptionBackgroundColor_->SetColor(s->BgCaptionColor);
        rtfFont_->LoadFont(s->Font());
        ccbRtfFontColor_->SetColor(s->Font().Color());
        ccbRtfBackgroundColor_->SetColor(s->BgColor);
        SelectText(cbRtfPageSize_, RTFPageSizeName(s->PageProp().PageSize));
        // Every value other than 0 is shown as landscape.
        cbRtfPageOrientation_->setCurrentIndex(s->PageProp().PageOrientation != 0 ? 1 : 0);
        seRtfMargins_[0]->setValue(s->PageProp().TopMargin);
        seRtfMargins_[1]->setValue(s->PageProp().LeftMargin);
        seRtfMargins_[2]->setValue(s->PageProp().BottomMargin);
        seRtfMargins_[3]->setValue(s->PageProp().RightMargin);
        cbRtfAutofitColumns_->setChecked(s->AutofitColumns);
    } else if (auto* s = dynamic_cast<THtmlWriterProperties*>(settings)) {
        html_->LoadFromProject(*s);
    } else if (auto* s = dynamic_cast<TMySQLDumpOptions*>(settings)) {
        edMySQLDumpFileName_->SetFileName(project.ExportFile);
        // An empty character set means the default and is shown under its localized name. The text
        // is set directly, as the list itself holds no other names.
        cbMySQLDumpCharacterSet_->setEditText(s->CharacterSet.empty() ? Text("sDefaultCarset", "(Default)")
                                                                      : Q(s->CharacterSet));
        cbDontQuoteNames_->setChecked(s->DontQuoteName);
        cbExtractXML_->setChecked(s->ExtractAsXML);
        cbDumpStored_->setChecked(s->ExtractStoredProc);
        cbDisableKeys_->setChecked(s->DisableKeys);
        cbOrderByPk_->setChecked(s->OrderByPK);
        cbHexBlob_->setChecked(s->HexBLOB);
        // The group returns a null pointer for an unknown id, so a value outside 0 to 2 must not
        // reach button(); the selection then stays as it was.
        if (s->DumpType >= 0 && s->DumpType <= 2)
            rbMySQLDumpExportType_->button(s->DumpType)->setChecked(true);
        // The box says what to extract and the setting what to skip, so the value is negated here
        // and once more when it is stored.
        cbExtractTriggers_->setChecked(!s->SkipTriggers);
    } else if (dynamic_cast<TOraExportOptions*>(settings)) {
        // Passes the whole project rather than the settings, because the Oracle page also shows
        // the project's export file.
        ora_->LoadFromProject(project);
    } else if (auto* s = dynamic_cast<TOfficeWriterProperties*>(settings)) {
        office_->LoadFromProject(*s);
    }
}

// Writes only the page of the recorded type. Each cast guards against settings of another class,
// in which case their values are left alone; the project's own fields for XML, Access and MySQL
// are written regardless. Formats whose page has no file edit do not touch ExportFile.
void TExportTypeOptionsFrame::StoreToProject(TProjectInfo& project) const {
    TDataWriterProperties* settings = project.ExportOptions();
    switch (exportType_) {
    case TExportTypeCode::CSV:
        if (auto* s = dynamic_cast<TCSVWriterProperties*>(settings)) {
            s->ColumnDelimiter = DelimiterValue(cbCSVFieldDelimiter_->currentText().toStdString());
            // With nothing selected, the stored delimiter is kept instead of being overwritten
            // with an empty one.
            if (cbCSVLineDelimiter_->currentIndex() >= 0)
                s->RowDelimiter = RowDelimiterValue(cbCSVLineDelimiter_->currentText().toStdString());
            const std::string quote = cbCSVQuoteChar_->currentText().toStdString();
            s->TextProp().QuoteText = !quote.empty();
            // Clearing the field only turns quoting off; the QuoteChar stored before stays in the
            // settings.
            if (!quote.empty())
                s->TextProp().QuoteChar = Utf8Left(quote, 1);
            s->TextProp().WriteCaptions = cbCSVExportColumnNames_->isChecked();
        }
        break;
    case TExportTypeCode::Text:
        if (auto* s = dynamic_cast<TTextFileWriterProperties*>(settings)) {
            if (cbTextRowDelimiter_->currentIndex() >= 0)
                s->RowDelimiter = RowDelimiterValue(cbTextRowDelimiter_->currentText().toStdString());
            s->TextProp().WriteCaptions = cbTextExportColumnNames_->isChecked();
        }
        break;
    case TExportTypeCode::XLS:
        if (auto* s = dynamic_cast<TExcelWriterProperties*>(settings))
            excel_->StoreToProject(*s);
        break;
    case TExportTypeCode::XML:
        if (auto* s = dynamic_cast<TXMLWriterProperties*>(settings)) {
            s->CenerateXsd = cbXmlCreateXsdFile_->isChecked();
            // What the file will declare, whatever an older project stored.
            s->EnableEncodingAttr = true;
            s->EncodingAttr = "UTF-8";
        }
        // These two belong to the project and not to the writer settings, hence their place
        // outside the cast.
        project.UseSingleExportFile = cbUseOneXmlFile_->isChecked();
        project.ExportFile = edXMLFileName_->FileName();
        break;
    case TExportTypeCode::MDB: project.ExportFile = edAccessFileName_->FileName(); break;
    case TExportTypeCode::DBF:
        if (auto* s = dynamic_cast<TDBFWriterProperties*>(settings)) {
            // The reverse of the load: the shown names are turned back into the enum values from
            // which the lists were filled.
            s->DBFVersion = DBFVersionByName(cbDBFVersion_->currentText().toStdString());
            s->DBFCharset = DBFCharsetByName(cbDBFCharSet_->currentText().toStdString());
        }
        break;
    case TExportTypeCode::RTF:
    case TExportTypeCode::DOC:
        if (auto* s = dynamic_cast<TRtfWriterProperties*>(settings)) {
            s->CaptionProp().WriteCaptions = cbRtfEnableCaptions_->isChecked();
            rtfCaptionFont_->StoreFont(s->CaptionFont());
            // Set after StoreFont, so the colour from the combo is the one that remains in the
            // font; the data font below follows the same order.
            s->CaptionFont().SetColor(ccbRtfCaptionFontColor_->Color());
            s->BgCaptionColor = ccbRtfCaptionBackgroundColor_->Color();
            rtfFont_->StoreFont(s->Font());
            s->Font().SetColor(ccbRtfFontColor_->Color());
            s->BgColor = ccbRtfBackgroundColor_->Color();
            s->PageProp().PageSize = RTFPageSizeByName(cbRtfPageSize_->currentText().toStdString());
            s->PageProp().PageOrientation = cbRtfPageOrientation_->currentIndex() == 1 ? poLandscape : poPortrait;
            s->PageProp().TopMargin = seRtfMargins_[0]->value();
            s->PageProp().LeftMargin = seRtfMargins_[1]->value();
            s->PageProp().BottomMargin = seRtfMargins_[2]->value();
            s->PageProp().RightMargin = seRtfMargins_[3]->value();
            s->AutofitColumns = cbRtfAutofitColumns_->isChecked();
        }
        break;
    case TExportTypeCode::ODT:
    case TExportTypeCode::ODS:
    case TExportTypeCode::DOCX:
    case TExportTypeCode::XLSX:
        if (auto* s = dynamic_cast<TOfficeWriterProperties*>(settings))
            office_->StoreToProject(*s);
        break;
    case TExportTypeCode::HTML:
        if (auto* s = dynamic_cast<THtmlWriterProperties*>(settings))
            html_->StoreToProject(*s);
        break;
    case TExportTypeCode::BlobFiles:
        if (auto* s = dynamic_cast<TBlob2FileWriterProperties*>(settings)) {
            s->ExtractPicturesFromOleObjects = cbExtractPicturesFromOleObjects_->isChecked();
            s->SkipNullValues = cbBlobSkipNulls_->isChecked();
        }
        break;
    case TExportTypeCode::MySQLDump:
        project.ExportFile = edMySQLDumpFileName_->FileName();
        if (auto* s = dynamic_cast<TMySQLDumpOptions*>(settings)) {
            const std::string charset = Trim(cbMySQLDumpCharacterSet_->currentText().toStdString());
            // Compares with the same localized entry that the list and the load use, so the shown
            // default is stored as an empty name. A field with nothing but blanks is trimmed to
            // empty and gives the same result.
            s->CharacterSet = charset == GetLocalizedString("sDefaultCarset", "(Default)") ? "" : charset;
            s->DontQuoteName = cbDontQuoteNames_->isChecked();
            s->ExtractAsXML = cbExtractXML_->isChecked();
            s->ExtractStoredProc = cbDumpStored_->isChecked();
            s->DisableKeys = cbDisableKeys_->isChecked();
            s->OrderByPK = cbOrderByPk_->isChecked();
            s->HexBLOB = cbHexBlob_->isChecked();
            // checkedId is -1 when no button is checked; max turns that into 0, structure and
            // data, so the cast does not see a negative number.
            s->DumpType = static_cast<TDumpType>(std::max(0, rbMySQLDumpExportType_->checkedId()));
            s->SkipTriggers = !cbExtractTriggers_->isChecked();
        }
        break;
    case TExportTypeCode::OracleExport: ora_->StoreToProject(project); break;
    default: break;
    }
}

// Has no effect when a name is present. Otherwise it warns and moves the focus to the edit, so
// that the user can type the name straight away.
bool TExportTypeOptionsFrame::FileNameGiven(TcxFilenameEdit* edit) {
    if (!edit->FileName().empty())
        return true;
    ShowWarning(GetLocalizedString("sExportFileIsEmpty", "Export file name is empty! Please specify the file name."));
    edit->setFocus();
    return false;
}

// Checks only the page of the recorded type. The file name for XML is required just when all
// tables go into one file, because the short-circuit skips the check and its warning otherwise.
// Types not listed have no required entry on their page and pass.
bool TExportTypeOptionsFrame::Validate() {
    switch (exportType_) {
    case TExportTypeCode::XML: return !cbUseOneXmlFile_->isChecked() || FileNameGiven(edXMLFileName_);
    case TExportTypeCode::MDB: return FileNameGiven(edAccessFileName_);
    case TExportTypeCode::MySQLDump: return FileNameGiven(edMySQLDumpFileName_);
    case TExportTypeCode::OracleExport: return ora_->Validate();
    default: return true;
    }
}
