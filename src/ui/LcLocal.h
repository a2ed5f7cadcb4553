#pragma once
// Language sources and language files: the store side of form localization.
//
// A language source owns the list of languages (lines "name=file"), opens
// the file of the active language and reads and writes its sections; form
// localizers (LcFormLocal.h) register with it and are told when the
// language changes. A language file is INI text in the code page its
// "General Settings" FontCharSet names, every value stored quoted with
// control characters as #<code> runs (LcLocalUtils.h).
//
// The program's data module holds one source whose active language is
// never set, so no file is opened and every form keeps its built-in texts.
// Main thread only.

#include "ui/LcLocalUtils.h"
#include "platform/sys/Exception.h"
#include "platform/sys/IniFile.h"
#include "platform/sys/StringList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Every error of the localization layer.
class ELcLocalError : public Exception {
public:
    using Exception::Exception;
};

enum TBiDiMode : int {
    bdLeftToRight = 0,
    bdRightToLeft = 1,
    bdRightToLeftNoAlign = 2,
    bdRightToLeftReadingOnly = 3,
};

class TLcCustomLanguageSource;
class TLcCustomLocalizer;

// (source, language index, allow change)
using TLcLangChangingEvent = std::function<void(TLcCustomLanguageSource&, int, bool&)>;

// The settings of the active language, read from and written to its
// "General Settings" section; with no language active the reading order and
// character set are kept in memory and the name is "Default".
class TLcLanguageSettings {
public:
    // Throws ELcLocalError "Language source must be specified!" without one.
    explicit TLcLanguageSettings(TLcCustomLanguageSource* source);

    std::string LanguageName() const;
    void SetLanguageName(const std::string& name);
    // 0 to 3 as stored; any other number or text reads as bdLeftToRight.
    TBiDiMode BiDiMode() const;
    void SetBiDiMode(TBiDiMode mode);
    TFontCharset FontCharSet() const;
    void SetFontCharSet(TFontCharset charset);
    // Copies the reading order and character set (not the name).
    void Assign(const TLcLanguageSettings& other);

private:
    // Runs the step with "General Settings" as the source's section and
    // switches back afterwards, also when the step throws.
    template <class F>
    auto InGeneralSection(F step) const;

    TLcCustomLanguageSource* source_;
    TBiDiMode bidi_ = bdLeftToRight;
    TFontCharset charset_ = DEFAULT_CHARSET;
};

// The abstract store. Reads answer their default; writes raise
// "Cannot write to source file (ReadOnly = True)!" while IsReadOnly.
class TLcCustomLanguageSource {
public:
    TLcCustomLanguageSource();
    virtual ~TLcCustomLanguageSource();
    TLcCustomLanguageSource(const TLcCustomLanguageSource&) = delete;
    TLcCustomLanguageSource& operator=(const TLcCustomLanguageSource&) = delete;

    // Lines "language name=file name".
    TStringList& Languages() { return languages_; }
    const TStringList& Languages() const { return languages_; }
    // Assigns the list and deactivates the language.
    void SetLanguages(const TStringList& list);
    int ActiveLanguage() const { return activeLanguage_; }
    // -1 (none) to Count-1; anything else raises "Index out of bounds (%d)".
    // Closes the old language, notifies the localizers (not on the first
    // change after creation or loading), opens the new one and localizes
    // every registered localizer.
    void SetActiveLanguage(int index);
    bool HasActiveLanguage() const { return activeLanguage_ >= 0; }
    // The part after "=" of a line of Languages; "" for -1.
    std::string LanguageEntryValue(int index) const;

    // Loading a stored source: while loading, SetActiveLanguage only keeps
    // the value; Loaded applies it.
    void BeginLoading() { loading_ = true; }
    void Loaded();
    bool Loading() const { return loading_; }

    std::string OriginalName = "Original";
    TLcLanguageSettings& ActiveSettings() { return settings_; }
    const TLcLanguageSettings& ActiveSettings() const { return settings_; }
    void SetActiveSettings(const TLcLanguageSettings& settings);
    TLcLangChangingEvent OnLanguageChanging;
    std::function<void(TLcCustomLanguageSource&)> OnLanguageChanged;

    // Registration of the form localizers (not owned, each once).
    void AddLocalizer(TLcCustomLocalizer* localizer, bool localizeNow);
    void RemoveLocalizer(TLcCustomLocalizer* localizer);
    void LocalizeAll();
    const std::vector<TLcCustomLocalizer*>& Localizers() const { return localizers_; }

    // The store, on the current section.
    virtual std::string GetSection() const { return section_; }
    virtual void SetSection(const std::string& name) { section_ = name; }
    virtual bool IsReadOnly() const { return true; }
    virtual std::string ReadString(const std::string& ident, const std::string& defaultValue) const;
    // Lines "key=value"; the list stays as it is here.
    virtual void ReadSectionValues(TStringList& list) const;
    virtual void WriteString(const std::string& ident, const std::string& value);
    virtual void WriteSectionValues(const TStringList& list);
    virtual void EraseSection();
    virtual void Clear();
    // Writes in between may be gathered into one write of the store.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

protected:
    virtual void LanguageChanging(int index, bool& allow);
    virtual void LanguageChanged();
    virtual void OpenLanguage() {}
    virtual void CloseLanguage() {}
    // Raises the read-only error when IsReadOnly.
    void CheckWritable() const;

private:
    TStringList languages_;
    int activeLanguage_ = -1;
    int pendingLanguage_ = -1;
    bool loading_ = false;
    bool notify_ = false;
    std::string section_;
    TLcLanguageSettings settings_;
    std::vector<TLcCustomLocalizer*> localizers_;
};

class TLcFileLanguageSource : public TLcCustomLanguageSource {
public:
    // The extension proposed for new language files.
    std::string DefaultFileExt = "lng";
    // The file of a language: the value part of its line of Languages.
    std::string LanguageFileName(int index) const { return LanguageEntryValue(index); }
};

// A language file: INI text whose values are stored encoded. Read once when
// made (a missing file starts empty); every change is written at once, the
// whole file to a temporary file renamed over the old one, in the code page
// of its FontCharSet. Between BeginUpdate and EndUpdate the writes are
// gathered and the file is written once at the end.
//
// A line holding bytes its code page does not allow is not read but carried
// over byte for byte: within its section (after the section's keys), or,
// when it is a section header, together with every line of that section.
class TLcLanguageFile {
public:
    explicit TLcLanguageFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }
    // Lines holding bytes the code page does not allow: not read, but kept.
    int UndecodedLines() const { return undecoded_; }
    // The decoded value; Default when the key is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Lines "key=decoded value" in file order.
    std::vector<std::string> ReadSectionValues(const std::string& section) const;
    void EraseSection(const std::string& section);
    // Empties the content in memory (nothing is written).
    void Clear();
    std::vector<std::string> ReadSections() const { return ini_.ReadSections(); }

    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    // Writes the file; throws EInOutError when it cannot be written.
    void UpdateFile();

private:
    // The lines carried over after a section read from the file (Whole: a
    // section whose header was not decoded, carried with all its lines).
    struct TCarried {
        std::string Section;
        bool Whole = false;
        std::string Bytes;
    };

    void Changed();
    void Load(std::string_view bytes);

    std::string fileName_;
    TIniFile ini_;
    // Carried lines before the first section, then the file's sections in order.
    std::string preamble_;
    std::vector<TCarried> carried_;
    // The character set the file was read in, and its FontCharSet value then.
    TFontCharset charset_ = DEFAULT_CHARSET;
    std::string charsetValue_ = "DEFAULT_CHARSET";
    int undecoded_ = 0;
    int updating_ = 0;
    bool dirty_ = false;
};

// The INI-file store: the file of the active language.
class TLcLanguageSource : public TLcFileLanguageSource {
public:
    ~TLcLanguageSource() override;

    bool SortSections = false;
    bool IsReadOnly() const override { return false; }
    // The open file of the active language; nullptr when none.
    TLcLanguageFile* LanguageFile() const { return file_.get(); }

    std::string ReadString(const std::string& ident, const std::string& defaultValue) const override;
    // Cleared and filled with the keys of the current section; keys whose
    // value is empty are left out; sorted when SortSections.
    void ReadSectionValues(TStringList& list) const override;
    void WriteString(const std::string& ident, const std::string& value) override;
    // Every line by WriteString (sorted first when SortSections); the file
    // is written once at the end.
    void WriteSectionValues(const TStringList& list) override;
    void EraseSection() override;
    void Clear() override;

    // Gathers the writes in between into one write of the file.
    void BeginUpdate() override;
    void EndUpdate() override;

protected:
    void OpenLanguage() override;
    void CloseLanguage() override;

private:
    std::unique_ptr<TLcLanguageFile> file_;
};

// What a language source asks of a localizer.
class TLcCustomLocalizer {
public:
    virtual ~TLcCustomLocalizer() = default;
    virtual void Localize() = 0;
    virtual void LanguageChanging(int index, bool& allow) = 0;
    virtual void LanguageChanged() = 0;
    // The source is being destroyed: forget it (and show the built-in texts).
    virtual void SourceDestroyed(TLcCustomLanguageSource* source) = 0;
};

// The program's one language source, made on first use: the language list
// holds English, and no language is ever activated, so no file is opened
// and the forms keep their built-in texts.
TLcLanguageSource& AppLanguageSource();
