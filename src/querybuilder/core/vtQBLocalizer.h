#pragma once
// Languages of the query builder: the language sources read from the built-in
// language files, the language manager that holds them and a current
// language, and the localizers that answer message keys.
//
// Every text the query builder shows is fetched by key from a localizer with
// a built-in default text. A localizer answers from the current language's
// section for it, or with the default when there is no current language or
// the language lacks the key. This program never selects a current language:
// the languages are loaded and parsed at start-up, and every lookup answers
// its default (SelectLanguageForTesting lets tests choose one).
//
// Texts: keys and 8-bit texts of a file are its raw bytes (in its code page);
// wide texts and everything the localizers answer are UTF-8.
//
// User-interface thread only; the global instances are not locked.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/MemIniFile.h"

// Character sets a language file may name ("General Settings", "CharSet").
// Names compare after upper-casing; any other name gives 1 (DEFAULT_CHARSET).
uint8_t vtQBCharSetFromName(std::string_view name);
// The code page of values that are not UTF-8 (1250 for the sets without one).
int vtQBCodePageOfCharSet(uint8_t charSet);

class TvtQBLanguageSourceBase {
public:
    virtual ~TvtQBLanguageSourceBase() = default;

    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    uint8_t GetCharSet() const { return charSet_; }
    void SetCharSet(uint8_t charSet) { charSet_ = charSet; }
    bool GetRightToLeft() const { return rightToLeft_; }
    void SetRightToLeft(bool value) { rightToLeft_ = value; }

    // A text of several parts (Key.0, Key.1, ...) comes back joined by CR LF.
    virtual std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultText) const = 0;
    virtual void WriteString(std::string_view section, std::string_view key, std::string_view text) = 0;
    virtual void EraseString(std::string_view section, std::string_view key) = 0;
    // UTF-8 in and out: a value that begins with the UTF-8 byte order mark is
    // UTF-8, any other is converted from the source's code page.
    virtual std::string ReadWideString(std::string_view section, std::string_view key, std::string_view defaultText) const = 0;
    virtual void WriteWideString(std::string_view section, std::string_view key, std::string_view text) = 0;
    virtual void EraseWideString(std::string_view section, std::string_view key) = 0;
    // Key.Item0, Key.Item1, ...: `target` gets as many lines as `defaults`,
    // the file's values in the order of their numbers, then the defaults.
    virtual void ReadStrings(std::string_view section, std::string_view key, const std::vector<std::string>& defaults,
                             std::vector<std::string>& target) const = 0;
    virtual void WriteStrings(std::string_view section, std::string_view key, const std::vector<std::string>& lines) = 0;
    virtual void EraseStrings(std::string_view section, std::string_view key) = 0;

private:
    std::string name_;
    uint8_t charSet_ = 1;
    bool rightToLeft_ = false;
};

class TvtQBLanguageSourceIniFile : public TvtQBLanguageSourceBase {
public:
    // Loads the INI text, then reads the general settings.
    void LoadFromText(std::string_view text);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultText) const override;
    void WriteString(std::string_view section, std::string_view key, std::string_view text) override;
    void EraseString(std::string_view section, std::string_view key) override;
    std::string ReadWideString(std::string_view section, std::string_view key, std::string_view defaultText) const override;
    void WriteWideString(std::string_view section, std::string_view key, std::string_view text) override;
    void EraseWideString(std::string_view section, std::string_view key) override;
    void ReadStrings(std::string_view section, std::string_view key, const std::vector<std::string>& defaults,
                     std::vector<std::string>& target) const override;
    void WriteStrings(std::string_view section, std::string_view key, const std::vector<std::string>& lines) override;
    void EraseStrings(std::string_view section, std::string_view key) override;

    // Decodes a read value to UTF-8 as ReadWideString does.
    std::string DecodeValue(std::string_view bytes) const;

    TMemIniFile& IniFile() { return ini_; }
    const TMemIniFile& IniFile() const { return ini_; }

    // Parts of a multi-part text are numbered below this; a higher number
    // is ignored, so a damaged file cannot make a text of gigabytes.
    static constexpr int kMaxParts = 4096;

protected:
    void ReadGeneralSettings();

private:
    // The joined parts of the key, or nothing when the file lacks it.
    bool ReadParts(std::string_view section, std::string_view key, std::string& text) const;
    void EraseNumbered(std::string_view section, std::string_view name);

    TMemIniFile ini_;
};

// A language file built into the program (see platform/sys/Resources.h).
class TvtQBLanguageSourceResource : public TvtQBLanguageSourceIniFile {
public:
    // Throws EResNotFound when the program holds no such resource.
    TvtQBLanguageSourceResource(std::string_view resourceName, std::string_view resourceType);
};

class TvtQBLocalizerBase;

class TvtQBLanguageManager {
public:
    TvtQBLanguageManager() = default;
    TvtQBLanguageManager(const TvtQBLanguageManager&) = delete;
    TvtQBLanguageManager& operator=(const TvtQBLanguageManager&) = delete;
    ~TvtQBLanguageManager();

    TvtQBLanguageSourceBase& AddLanguage(std::unique_ptr<TvtQBLanguageSourceBase> source, bool isDefault);
    TvtQBLanguageSourceBase& AddResourceLanguage(std::string_view displayName, std::string_view resourceName,
                                                 bool isDefault, std::string_view resourceType = "LANGUAGE");

    int GetLanguageCount() const { return static_cast<int>(languages_.size()); }
    TvtQBLanguageSourceBase& GetLanguage(int index) const { return *languages_.at(static_cast<size_t>(index)); }
    TvtQBLanguageSourceBase* FindLanguage(std::string_view displayName) const;
    TvtQBLanguageSourceBase* GetDefaultLanguage() const { return defaultLanguage_; }
    TvtQBLanguageSourceBase* GetCurrentLanguage() const { return currentLanguage_; }

    void RegisterLocalizer(TvtQBLocalizerBase* localizer);
    void UnregisterLocalizer(TvtQBLocalizerBase* localizer);
    const std::vector<TvtQBLocalizerBase*>& GetLocalizers() const { return localizers_; }

    // No operation of the program chooses a language. Tests choose one of
    // the manager's sources (or none), and every registered localizer is
    // localized again, as a language choice would do.
    void SelectLanguageForTesting(TvtQBLanguageSourceBase* language);

private:
    std::vector<std::unique_ptr<TvtQBLanguageSourceBase>> languages_;
    TvtQBLanguageSourceBase* defaultLanguage_ = nullptr;
    TvtQBLanguageSourceBase* currentLanguage_ = nullptr;
    std::vector<TvtQBLocalizerBase*> localizers_;
};

// A subscription to a localizer's language changes: the handler is removed
// when the subscription goes (before or after the localizer, either is safe).
class TvtQBLocalizeSubscription {
public:
    TvtQBLocalizeSubscription() = default;
    TvtQBLocalizeSubscription(TvtQBLocalizeSubscription&&) noexcept = default;
    TvtQBLocalizeSubscription& operator=(TvtQBLocalizeSubscription&& other) noexcept;
    ~TvtQBLocalizeSubscription() { Reset(); }
    void Reset();
    bool IsActive() const;

private:
    friend class TvtQBLocalizerBase;
    struct THandlers;
    TvtQBLocalizeSubscription(std::weak_ptr<THandlers> handlers, int id) : handlers_(std::move(handlers)), id_(id) {}
    std::weak_ptr<THandlers> handlers_;
    int id_ = 0;
};

class TvtQBLocalizerBase {
public:
    using THandler = std::function<void(TvtQBLocalizerBase& sender)>;

    // Registers with the manager (none: every lookup answers its default).
    explicit TvtQBLocalizerBase(TvtQBLanguageManager* manager);
    TvtQBLocalizerBase(const TvtQBLocalizerBase&) = delete;
    TvtQBLocalizerBase& operator=(const TvtQBLocalizerBase&) = delete;
    virtual ~TvtQBLocalizerBase();

    virtual std::string GetSectionName() const = 0;
    virtual void StoreDesignValues() {}
    // Runs the handlers in the order added, then OnLocalize.
    virtual void Localize();

    // The current language's text of the key in this localizer's section,
    // else the default. Both answer UTF-8.
    std::string GetLocalizedString(std::string_view key, std::string_view defaultText) const;
    std::string GetString(std::string_view key, std::string_view defaultText) const;

    // The handler stays until the subscription goes.
    [[nodiscard]] TvtQBLocalizeSubscription AddLocalizeHandler(THandler handler);
    int GetLocalizeHandlerCount() const;

    std::function<void(TvtQBLocalizerBase& sender)> OnLocalize;

    TvtQBLanguageManager* GetManager() const { return manager_; }
    // The manager calls this when it goes before the localizer.
    void ManagerGone() { manager_ = nullptr; }

private:
    TvtQBLanguageManager* manager_;
    std::shared_ptr<TvtQBLocalizeSubscription::THandlers> handlers_;
};

class TvtQBLocalizerStandalone : public TvtQBLocalizerBase {
public:
    TvtQBLocalizerStandalone(TvtQBLanguageManager* manager, std::string sectionName)
        : TvtQBLocalizerBase(manager), sectionName_(std::move(sectionName)) {}
    std::string GetSectionName() const override { return sectionName_; }
    void SetSectionName(std::string name) { sectionName_ = std::move(name); }

private:
    std::string sectionName_;
};

// The twelve built-in languages, in the order they are added at start-up:
// display name and resource name.
struct TvtQBBuiltInLanguage {
    const char* DisplayName;
    const char* ResourceName;
};
const std::vector<TvtQBBuiltInLanguage>& vtQBBuiltInLanguages();

// The global language manager, or null before start-up / after shutdown.
TvtQBLanguageManager* GetLanguageManager();
// Creates the manager and loads the built-in languages (their resources must
// be registered). A missing one throws EResNotFound naming it; the manager
// then stays absent.
void InitializeLanguageManager();
void FinalizeLanguageManager();

// The standalone localizer of the query builder's messages (section
// "Vantrel"), or null before start-up / after shutdown.
TvtQBLocalizerStandalone* GetQBLocalizer();
void InitializeQBLocalizer();
void FinalizeQBLocalizer();
