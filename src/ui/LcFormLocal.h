#pragma once
// The form localizer: takes the texts of the active language from a
// language source (LcLocal.h) into the text properties of a form and its
// components, keeps the built-in texts (the originals) to bring them back
// when no language is active, applies the language's reading order, and
// writes the form's current texts into the active language file.
//
// Components are the QObjects below the form; the components of a frame
// (a TBaseFrame, or an object with the dynamic property "lcFrame" set)
// belong to the frame. A component is named by its objectName path: the
// names of the frames between it and the form, each followed by a point,
// then its own name ("FrameA.Button1"). Keys of the language file are that
// path, a point and a property path ("FrameA.Button1.Caption"); the form's
// own properties have the property path alone. Property names:
//   Caption   a window's title; the text of a button, label or action; the
//             title of a group box or menu; a tab page's tab text
//   Hint      the tool tip
//   Items     the items of a combo box or list widget (comma text); the
//             items of a tree widget in index order (comma text of the
//             first column)
//   Columns.Caption   the header texts of a tree or table widget (comma text)
// and any other Qt property of type QString (its text) or QStringList (comma
// text).
//
// The naming and key resolution below are free functions, so other
// localizers resolve keys the same way. Main thread only.

#include "ui/LcLocal.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// ---- Naming and key resolution ----

// Whether an object owns its named children the way a form does.
using TLcFramePredicate = std::function<bool(const QObject*)>;
// A TBaseFrame or an object with the dynamic property "lcFrame" set.
bool IsLcFrame(const QObject* object);

// The components below a root (a form), each with its owner (the root or
// the nearest frame above it), made in one walk; lookups by owner and name
// (without regard to case) then take constant time.
class TLcComponentIndex {
public:
    explicit TLcComponentIndex(QObject* root, TLcFramePredicate isFrame = IsLcFrame);

    QObject* Root() const { return root_; }
    bool IsFrame(const QObject* object) const;
    // The root or frame that owns the component; nullptr for the root or an
    // object not below it.
    QObject* OwnerOf(const QObject* component) const;
    // The component of that name owned by Owner; nullptr when none.
    QObject* Find(const QObject* owner, std::string_view name) const;
    // The components owned by Owner, in the order of a walk down the tree.
    const std::vector<QObject*>& Owned(const QObject* owner) const;
    // The names of the frames between the root and the component, each
    // followed by a point, then its own name; empty when one of them has no
    // name. The root's is empty.
    std::string NamePath(const QObject* component) const;
    // PropPath alone for the root; the name path, a point and PropPath for a
    // component; empty when the name path is empty.
    std::string PropertyKey(const QObject* component, std::string_view propPath) const;

private:
    QObject* root_;
    TLcFramePredicate isFrame_;
    std::unordered_map<const QObject*, QObject*> owner_;
    std::unordered_map<const QObject*, std::vector<QObject*>> owned_;
    std::unordered_map<const QObject*, std::unordered_map<std::string, QObject*>> byName_;
};

struct TLcTarget {
    QObject* Object = nullptr;
    std::string PropPath;
};

// The object and property path a key names: from the root, each part before
// a point that names a component owned by the current object moves to it;
// a part in Excluded gives nothing; when a part names no component, the
// rest of the key must be a line of PropNames. Nothing when the key leads
// nowhere.
std::optional<TLcTarget> ResolveLcKey(const TLcComponentIndex& index, std::string_view key,
                                      const TStringList& propNames, const TStringList& excluded);

// The text of a property path (see the names above); nothing when the
// object has no such property.
std::optional<std::string> ReadLcProperty(const QObject* object, std::string_view propPath);
// Writes the text into the property path: a text property only when
// SaveEmpty or its current text is not empty; a list as comma text; tree
// items and header texts for each index below both counts. False when the
// object has no such property.
bool WriteLcProperty(QObject* object, std::string_view propPath, const std::string& value, bool saveEmpty);

// ---- The localizer ----

enum TLcSaveOption : unsigned {
    soSaveEmpty = 1u << 0,
    soIgnoreDependencyIfEmpty = 1u << 1,
    soIncludeFrames = 1u << 2,
};
using TLcSaveOptions = unsigned;

class TLcFormLocalizer : public QObject, public TLcCustomLocalizer {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "TLcFormLocalizer";

    // (localizer, object, property path, value, allow)
    using TPropProcessingEvent =
        std::function<void(TLcFormLocalizer&, QObject*, const std::string&, std::string&, bool&)>;
    using TPropProcessedEvent =
        std::function<void(TLcFormLocalizer&, QObject*, const std::string&, const std::string&)>;

    // Throws ELcLocalError "Owner is not specified!" without an owner, and
    // "'<name>' already contains instance of TLcFormLocalizer class!" when
    // the owner has one already. PropNames starts as Caption and Hint.
    explicit TLcFormLocalizer(QObject* owner);
    ~TLcFormLocalizer() override;

    QObject* Owner() const { return owner_; }
    TLcCustomLanguageSource* Source() const { return source_; }
    // Leaves the old source, tells the form when the active language
    // differs, and registers with the new one (localizing at once when it
    // has an active language). While loading, only remembered.
    void SetSource(TLcCustomLanguageSource* source);
    void BeginLoading() { loading_ = true; }
    void Loaded();

    bool ClearBeforeSave = false;
    TLcSaveOptions SaveOptions = 0;
    // Property paths to translate.
    const TStringList& PropNames() const { return propNames_; }
    // With a language active, the paths that leave get their originals
    // back and the paths that join have their originals stored.
    void SetPropNames(const TStringList& names);
    // Lines "key=encoded built-in text".
    TStringList& Originals() { return originals_; }
    // Lines "property path=path of the property it follows".
    TStringList& Dependencies() { return dependencies_; }
    void SetDependencies(const TStringList& list);
    // Name paths and first key parts to leave alone.
    TStringList& Excluded() { return excluded_; }
    void SetExcluded(const TStringList& list);
    // Copies everything but OnBeforeLocalize.
    void Assign(const TLcFormLocalizer& other);

    std::function<void(TLcFormLocalizer&, int, bool&)> OnLanguageChanging;
    std::function<void(TLcFormLocalizer&)> OnLanguageChanged;
    TPropProcessingEvent OnPropertyLocalizing;
    TPropProcessedEvent OnPropertyLocalized;
    TPropProcessingEvent OnPropertySaving;
    TPropProcessedEvent OnPropertySaved;
    std::function<void(TLcFormLocalizer&, std::string&)> OnBeforeLocalize;

    bool HasActiveLanguage() const;
    // The owner's section, after OnBeforeLocalize.
    void Localize() override;
    // Erases the section first when ClearBeforeSave; then, with a language
    // active, writes every text of the form (one write of the file).
    void Save();
    // For each language: activates it, drops from the component's section
    // the keys of components the form no longer has; the active language
    // is restored at the end.
    void RemoveObsoleteEntries(QObject* component);

    void LanguageChanging(int index, bool& allow) override;
    void LanguageChanged() override;
    void SourceDestroyed(TLcCustomLanguageSource* source) override;

    // The reading order last applied to the form.
    TBiDiMode AppliedBiDiMode() const { return bidi_; }
    TFontCharset AppliedCharset() const { return charset_; }

protected:
    virtual void DoPropertyLocalizing(QObject* object, const std::string& path, std::string& value, bool& allow);
    virtual void DoPropertyLocalized(QObject* object, const std::string& path, const std::string& value);
    virtual void DoPropertySaving(QObject* object, const std::string& path, std::string& value, bool& allow);
    virtual void DoPropertySaved(QObject* object, const std::string& path, const std::string& value);
    virtual void LocalizeSection(const std::string& section);
    virtual void SaveSection(const std::string& section);

private:
    enum class TWalk { StoreOriginals, Save };
    void Walk(TWalk kind, const TStringList& props);
    void GatherComponent(const TLcComponentIndex& index, QObject* component, TWalk kind, const TStringList& props);
    void WalkOwned(const TLcComponentIndex& index, QObject* owner, TWalk kind, const TStringList& props);
    void RestoreOriginals(const TStringList& props, bool remove, const std::vector<bool>* keep = nullptr);
    bool ApplyValue(const TLcTarget& target, const std::string& value, const TStringList& props);
    void ApplyCharsetAndBiDi(TFontCharset charset, TBiDiMode mode);
    // The end of the dependency chain of a path; empty when none (or a
    // cycle).
    std::string DependencyOf(const std::string& path) const;

    QObject* owner_;
    TLcCustomLanguageSource* source_ = nullptr;
    TLcCustomLanguageSource* pendingSource_ = nullptr;
    std::string saveSection_;
    std::unordered_map<std::string, int>* storedOriginals_ = nullptr;
    bool loading_ = false;
    bool destroying_ = false;
    TStringList propNames_, originals_, dependencies_, excluded_;
    TBiDiMode bidi_ = bdLeftToRight;
    TFontCharset charset_ = DEFAULT_CHARSET;
};
