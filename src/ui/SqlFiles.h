#pragma once
// .sql files as the SQL editors open and save them. A file that starts
// with a UTF-16 byte-order mark (as several Windows SQL tools save) is read
// as UTF-16 of that byte order and saved back so, mark included, unless
// the user then chooses UTF-8. Any other file is read as UTF-8; one that is
// not (an "ANSI" file of a Windows program) opens in an 8-bit code page the
// user picks, the system's by default, and is saved back in that code page
// unless the user then chooses UTF-8. Nothing is ever written in a code
// page that cannot hold the text.
//
// Code pages go by their iconv names ("CP1252", "UTF-16LE", "UTF-16BE");
// an empty name is UTF-8.

#include "ui/BaseForms.h"

#include <string>
#include <vector>

class QComboBox;
class QLabel;

struct TCodePageInfo {
    std::string Name;     // iconv name
    std::string Caption;  // "Windows-1252 (Western European)"
};
// The 8-bit code pages offered, the system's (the Windows page of the
// user's language) first.
std::vector<TCodePageInfo> OfferedCodePages();
// "Windows-1252", "UTF-8" for an empty name.
std::string CodePageCaption(const std::string& name);

// Asks in which code page a file that is not UTF-8 opens.
class TfmCodePage : public TfmBaseDialog {
    Q_OBJECT
public:
    explicit TfmCodePage(const std::string& fileName, QWidget* parent = nullptr);
    QComboBox* CodePages() const { return cbCodePage_; }
    std::string CodePage() const;

private:
    QLabel* laPrompt_;
    QComboBox* cbCodePage_;
};

struct TSqlFileText {
    QString Text;          // the file's characters, line ends as they were
    std::string CodePage;  // what the file was read in; empty: UTF-8
};

// False when the user cancelled or the file could not be read (the user
// has seen why).
bool ReadSqlFile(QWidget* parent, const std::string& fileName, TSqlFileText& file);
// Writes the text in the code page (asking first whether to keep it or
// write UTF-8; UTF-8 clears CodePage). False when the user cancelled or
// writing failed (the user has seen why); the file is then as it was.
bool WriteSqlFile(const QString& path, const QString& text, std::string& codePage);
