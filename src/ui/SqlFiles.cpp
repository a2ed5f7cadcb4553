/*
 * Loads SQL text from disk and saves it back in the encoding it came in. Reading tries a UTF-16
 * byte-order mark first, then strict UTF-8, and only then asks the user for an 8-bit code page.
 * The name of the encoding found leaves with the text and comes back on saving, where an empty
 * name means UTF-8. Both directions check 8-bit pages by converting there and back, so a lossy
 * conversion is refused or offered as UTF-8 instead.
 */
#include "ui/SqlFiles.h"

#include "ui/MsgDialogs.h"
#include "ui/UiServices.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/Utf8.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Name goes to the converters and is kept as the file's encoding. CodePageCaption cuts Caption at
// " (", so a new entry needs its short name before that.
const struct {
    const char* Name;
    const char* Caption;
} kCodePages[] = {
    {"CP1252", "Windows-1252 (Western European)"},
    {"CP1250", "Windows-1250 (Central European)"},
    {"CP1251", "Windows-1251 (Cyrillic)"},
    {"CP1253", "Windows-1253 (Greek)"},
    {"CP1254", "Windows-1254 (Turkish)"},
    {"CP1255", "Windows-1255 (Hebrew)"},
    {"CP1256", "Windows-1256 (Arabic)"},
    {"CP1257", "Windows-1257 (Baltic)"},
    {"CP1258", "Windows-1258 (Vietnamese)"},
    {"CP874", "Windows-874 (Thai)"},
    {"ISO-8859-1", "ISO-8859-1 (Latin 1)"},
    {"ISO-8859-15", "ISO-8859-15 (Latin 9)"},
    {"KOI8-R", "KOI8-R (Russian)"},
    {"CP437", "DOS 437 (United States)"},
    {"CP850", "DOS 850 (Western European)"},
    {"CP866", "DOS 866 (Cyrillic)"},
};

// The UTF-16 byte orders a file may start with, by their marks.
const struct {
    const char* Name;
    QStringConverter::Encoding Encoding;
    // Plain char, the element type of QByteArray, so bytes above 0x7F compare equal whether or not
    // char is signed.
    char Mark[2];
} kUtf16[] = {
    {"UTF-16LE", QStringConverter::Utf16LE, {'\xFF', '\xFE'}},
    {"UTF-16BE", QStringConverter::Utf16BE, {'\xFE', '\xFF'}},
};

// Null for every other name, the empty one included, which sends the caller on to the 8-bit or
// UTF-8 path.
const auto* Utf16Named(const std::string& codePage) {
    for (const auto& u : kUtf16)
        if (codePage == u.Name)
            return &u;
    // The cast gives both returns one type; with a bare nullptr the auto return type could not be
    // deduced.
    return static_cast<decltype(&kUtf16[0])>(nullptr);
}

// The text in the code page, or false when the page has no form for one of
// its characters. UTF-16 starts with its byte-order mark.
bool Encode(const QString& text, const std::string& codePage, std::string& bytes) {
    if (const auto* u = Utf16Named(codePage)) {
        QStringEncoder encoder(u->Encoding, QStringConverter::Flag::WriteBom | QStringConverter::Flag::Stateless);
        // The encoder's call yields a lazy result that is converted on assignment to QByteArray,
        // so hasError means something only after this line.
        const QByteArray encoded = encoder(text);
        bytes.assign(encoded.constData(), static_cast<size_t>(encoded.size()));
        return !encoder.hasError();
    }
    const std::string utf8 = text.toStdString();
    bytes = Utf8ToCodePage(utf8, codePage.c_str());
    // A character the page lacks does not survive the way back: a Cyrillic letter put into CP1252
    // returns as something else, and the comparison fails.
    return CodePageToUtf8(bytes, codePage.c_str()) == utf8;
}

}  // namespace

std::vector<TCodePageInfo> OfferedCodePages() {
    const std::string system = "CP" + std::to_string(UserFormatSettings().AnsiCodePage);
    std::vector<TCodePageInfo> pages;
    for (const auto& page : kCodePages)
        pages.push_back({page.Name, page.Caption});
    auto own = std::find_if(pages.begin(), pages.end(), [&](const TCodePageInfo& p) { return p.Name == system; });
    // A system page outside the table, such as 932, is put in front with "CP932" as both name and
    // caption.
    if (own == pages.end()) {
        pages.insert(pages.begin(), {system, system});
    } else {
        // Moves the system page to the front and keeps the order of the rest: with CP1251 as the
        // system's, 1252, 1250, 1251, 1253 becomes 1251, 1252, 1250, 1253.
        std::rotate(pages.begin(), own, own + 1);
    }
    // Both branches leave the system page in front. The suffix goes on this copy only, so
    // CodePageCaption never sees it.
    pages.front().Caption += " - " + GetLocalizedString("sSystemCodePage", "the system's");
    return pages;
}

std::string CodePageCaption(const std::string& name) {
    if (name.empty())
        return "UTF-8";
    if (Utf16Named(name))
        return "UTF-16";
    for (const auto& page : kCodePages)
        if (name == page.Name) {
            const std::string caption = page.Caption;
            // "Windows-1252 (Western European)" gives "Windows-1252".
            return caption.substr(0, caption.find(" ("));
        }
    // Reached by a system page that OfferedCodePages added from outside the table.
    return name;
}

TfmCodePage::TfmCodePage(const std::string& fileName, QWidget* parent) : TfmBaseDialog(parent) {
    setObjectName("fmCodePage");
    setWindowTitle(QString::fromStdString(GetLocalizedString("sCodePageTitle", "Open 8-Bit Text")));
    auto* layout = new QVBoxLayout(DialogPanel());
    laPrompt_ = new QLabel(QString::fromStdString(FormatLocalizedString(
                               "sFileNotUtf8CodePage",
                               "The file \"%s\" is not UTF-8 text.\r\nOpen it as text in this code page:", {fileName})),
                           DialogPanel());
    laPrompt_->setObjectName("laPrompt");
    laPrompt_->setWordWrap(true);
    layout->addWidget(laPrompt_);
    cbCodePage_ = new QComboBox(DialogPanel());
    cbCodePage_->setObjectName("cbCodePage");
    // The name travels as item data, which CodePage reads back. The first item added becomes
    // current, so the system's page is preselected.
    for (const TCodePageInfo& page : OfferedCodePages())
        cbCodePage_->addItem(QString::fromStdString(page.Caption), QString::fromStdString(page.Name));
    layout->addWidget(cbCodePage_);
    layout->addStretch(1);
    resize(420, 150);
}

std::string TfmCodePage::CodePage() const { return cbCodePage_->currentData().toString().toStdString(); }

// Sets file only on success. False also covers a cancelled code page dialog, which shows no error.
bool ReadSqlFile(QWidget* parent, const std::string& fileName, TSqlFileText& file) {
    QFile in(QString::fromStdString(fileName));
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    // readAll does not report a failure itself, so the error state is checked too; otherwise a
    // file read halfway would pass as whole.
    if (!in.isOpen() || in.error() != QFileDevice::NoError) {
        ShowError(FormatLocalizedString("sCannotOpenFile", "Cannot open the file \"%s\":\r\n%s",
                                        {fileName, in.errorString().toStdString()}));
        return false;
    }
    // Neither 0xFF nor 0xFE occurs in valid UTF-8, so testing the marks first takes no UTF-8 file
    // away from the decoder below.
    for (const auto& u : kUtf16) {
        if (bytes.size() < 2 || bytes[0] != u.Mark[0] || bytes[1] != u.Mark[1])
            continue;
        // The mark is gone already: a second one is a character of the text.
        QStringDecoder decoder(u.Encoding,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        const QString text = decoder(bytes.mid(2));
        // The mark is two bytes, so an odd total means half a code unit is left over: 5 bytes are
        // the mark, one unit and a stray byte.
        if (decoder.hasError() || bytes.size() % 2 != 0) {
            ShowError(FormatLocalizedString("sFileNotInCodePage",
                                            "The file \"%s\" holds bytes that are no characters of %s; it was not "
                                            "opened.",
                                            {fileName, CodePageCaption(u.Name)}));
            return false;
        }
        file.Text = text;
        // Keeps the byte order as well, so saving writes the same one.
        file.CodePage = u.Name;
        return true;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    std::string codePage;
    // Plain ASCII and empty files decode without error, so they count as UTF-8 and no dialog
    // appears.
    if (decoder.hasError()) {
        TfmCodePage ask(fileName, parent);
        if (UiServices().ExecDialog(ask) != QDialog::Accepted)
            return false;
        codePage = ask.CodePage();
        const std::string raw(bytes.constData(), static_cast<size_t>(bytes.size()));
        const std::string utf8 = CodePageToUtf8(raw, codePage.c_str());
        // A byte the page has no character for would be lost on saving.
        if (Utf8ToCodePage(utf8, codePage.c_str()) != raw) {
            ShowError(FormatLocalizedString("sFileNotInCodePage",
                                            "The file \"%s\" holds bytes that are no characters of %s; it was not "
                                            "opened.",
                                            {fileName, CodePageCaption(codePage)}));
            return false;
        }
        text = QString::fromStdString(utf8);
    }
    file.Text = text;
    file.CodePage = codePage;
    return true;
}

// codePage is read as the encoding to offer and updated only once the file is written; after a
// cancel or a failure it still holds the old one.
bool WriteSqlFile(const QString& path, const QString& text, std::string& codePage) {
    std::string bytes;
    std::string target = codePage;
    if (!target.empty()) {
        const std::string page = CodePageCaption(target);
        if (Encode(text, target, bytes)) {
            const int answer = MessageDialog(
                FormatLocalizedString("sSaveInCodePage",
                                      "The query was opened as %s text. Save it in %s again?\r\n(No saves it as "
                                      "UTF-8.)",
                                      {page, page}),
                TMsgDlgType::Confirmation, mbYes | mbNo | mbCancel);
            if (answer == mrCancel)
                return false;
            // Clearing target drops the bytes Encode made: they are replaced by UTF-8 below.
            if (answer == mrNo)
                target.clear();
        } else {
            if (!ConfirmYesNo(FormatLocalizedString(
                    "sCodePageCannotHold", "%s cannot hold every character of the query. Save it as UTF-8?", {page})))
                return false;
            target.clear();
        }
    }
    if (target.empty())
        bytes = text.toStdString();
    // QSaveFile writes to a temporary file and replaces the real one in commit, so a failed save
    // leaves the earlier file as it was. The order of the conditions matters: commit runs only
    // after a complete write.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !out.commit()) {
        ShowError(FormatLocalizedString("sCannotSaveFile", "Cannot save the file \"%s\":\r\n%s",
                                        {path.toStdString(), out.errorString().toStdString()}));
        return false;
    }
    codePage = target;
    return true;
}
