/*
 * Switches the texts of a form between its built-in ones and those of a language source. Texts are
 * addressed by keys such as "Frame1.Button1.Caption": TLcComponentIndex maps names to objects,
 * ResolveLcKey finds the target of a key, and ReadLcProperty and WriteLcProperty translate
 * property names to Qt. The localizer must store the built-in texts in originals_ before the first
 * translation is written, because they are its only way back. LocalizeSection then restores what
 * the new language lacks and applies what it has. Walk serves both storing originals and saving to
 * the source.
 */
#include "ui/LcFormLocal.h"

#include "ui/BaseForms.h"
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <unordered_set>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

std::string Lower(std::string_view s) { return Utf8LowerCase(s); }

bool InList(const TStringList& list, std::string_view s) { return list.IndexOf(s) >= 0; }

// Packs several texts into one value, so a list of items or column headers fits under a single
// key; FromCommaText unpacks it.
std::string CommaText(const QStringList& items) {
    TStringList list;
    for (const QString& s : items)
        list.Add(S(s));
    return list.CommaText();
}

std::vector<std::string> FromCommaText(const std::string& text) {
    TStringList list;
    list.SetCommaText(text);
    return list.ToVector();
}

// The tab widget and index of a tab page; nullptr when the widget is none.
QTabWidget* TabOf(const QObject* object, int& index) {
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. The stack is checked first, which also rules out objects without a parent.
    const auto* page = qobject_cast<const QWidget*>(object);
    if (!page || !qobject_cast<QStackedWidget*>(page->parentWidget()))
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
    if (!tabs)
        return nullptr;
    index = tabs->indexOf(const_cast<QWidget*>(page));
    return index >= 0 ? tabs : nullptr;
}

// The Qt property that carries a component's caption; nullptr when none.
const char* CaptionProperty(const QObject* o) {
    // The order matters for menus: a QMenu is itself a window and would otherwise be given
    // windowTitle instead of title. Widgets that are neither listed nor windows have no caption.
    if (qobject_cast<const QGroupBox*>(o) || qobject_cast<const QMenu*>(o))
        return "title";
    if (qobject_cast<const QAbstractButton*>(o) || qobject_cast<const QLabel*>(o) || qobject_cast<const QAction*>(o))
        return "text";
    if (const auto* w = qobject_cast<const QWidget*>(o); w && w->isWindow())
        return "windowTitle";
    return nullptr;
}

// A meta property of that name, without regard to case; -1 when none.
int FindProperty(const QObject* o, std::string_view name) {
    const QMetaObject* meta = o->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (Utf8SameText(meta->property(i).name(), name))
            return i;
    return -1;
}

// Takes column 0 of each node in the iterator's order, parents before their children.
// WriteLcProperty walks the tree in the same way, so texts and nodes match by position.
QStringList TreeTexts(const QTreeWidget* tree) {
    QStringList texts;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        texts << (*it)->text(0);
    return texts;
}

QStringList HeaderTexts(const QObject* o) {
    QStringList texts;
    if (const auto* tree = qobject_cast<const QTreeWidget*>(o)) {
        for (int i = 0; i < tree->columnCount(); ++i)
            texts << tree->headerItem()->text(i);
    } else if (const auto* table = qobject_cast<const QTableWidget*>(o)) {
        // A column without a header item still adds an empty text, so that positions in the list
        // stay equal to column numbers.
        for (int i = 0; i < table->columnCount(); ++i)
            texts << (table->horizontalHeaderItem(i) ? table->horizontalHeaderItem(i)->text() : QString());
    }
    return texts;
}

// "Columns.Caption" gives "Columns" and "Caption"; "Hint" gives "Hint" and an empty rest. Both
// parts are views into the argument, which must outlive them.
std::pair<std::string_view, std::string_view> SplitFirst(std::string_view path) {
    const size_t dot = path.find('.');
    if (dot == std::string_view::npos)
        return {path, {}};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Naming and key resolution

bool IsLcFrame(const QObject* object) {
    // Recognizes a frame by class name, or by a dynamic property "lcFrame" set to true on any
    // other object.
    return object && (object->inherits("TBaseFrame") || object->property("lcFrame").toBool());
}

// Records for each object below the root its owner, which is the nearest enclosing frame or else
// the root, not the Qt parent. A button in a group box on the form is thus owned by the form, and
// its key does not mention the group box. The index holds plain pointers and does not follow later
// changes, so the localizer builds a new one for each pass.
TLcComponentIndex::TLcComponentIndex(QObject* root, TLcFramePredicate isFrame)
    : root_(root), isFrame_(std::move(isFrame)) {
    if (!root_)
        return;
    owned_[root_];
    // Depth first, so components come in the order of the tree.
    std::vector<std::pair<QObject*, QObject*>> stack;  // (object, its owner)
    const QObjectList& top = root_->children();
    // Children are pushed in reverse so that the first one is popped first, which keeps the order
    // of the tree.
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.emplace_back(*it, root_);
    while (!stack.empty()) {
        auto [object, owner] = stack.back();
        stack.pop_back();
        owner_[object] = owner;
        owned_[owner].push_back(object);
        const QString name = object->objectName();
        // Unnamed objects and Qt's own "qt_" helpers are still listed under their owner but cannot
        // be found by name. When two objects of one owner share a name, the first in tree order
        // keeps it.
        if (!name.isEmpty() && !name.startsWith("qt_"))
            byName_[owner].try_emplace(Lower(S(name)), object);
        // A frame belongs to its surroundings, while everything inside it belongs to the frame.
        QObject* childOwner = IsFrame(object) ? object : owner;
        const QObjectList& children = object->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, childOwner);
    }
}

bool TLcComponentIndex::IsFrame(const QObject* object) const { return isFrame_ && isFrame_(object); }

QObject* TLcComponentIndex::OwnerOf(const QObject* component) const {
    const auto it = owner_.find(component);
    return it == owner_.end() ? nullptr : it->second;
}

QObject* TLcComponentIndex::Find(const QObject* owner, std::string_view name) const {
    const auto it = byName_.find(owner);
    if (it == byName_.end())
        return nullptr;
    const auto found = it->second.find(Lower(name));
    return found == it->second.end() ? nullptr : found->second;
}

// Unknown owners get a shared empty list, so the returned reference is valid in either case.
const std::vector<QObject*>& TLcComponentIndex::Owned(const QObject* owner) const {
    static const std::vector<QObject*> none;
    const auto it = owned_.find(owner);
    return it == owned_.end() ? none : it->second;
}

// Joins the names from the outermost frame down to the component. One missing name on the way
// makes the whole path empty, because a shortened path could point to another component. The root
// also gives an empty path, so callers test for it separately.
std::string TLcComponentIndex::NamePath(const QObject* component) const {
    if (component == root_)
        return {};
    std::string path;
    for (const QObject* o = component; o && o != root_; o = OwnerOf(o)) {
        const QString name = o->objectName();
        if (name.isEmpty() || !OwnerOf(o))
            return {};
        path = path.empty() ? S(name) : S(name) + "." + path;
    }
    return path;
}

// Properties of the root have no prefix: its caption is simply "Caption". An empty result means
// that the component cannot be addressed.
std::string TLcComponentIndex::PropertyKey(const QObject* component, std::string_view propPath) const {
    if (component == root_)
        return std::string(propPath);
    const std::string path = NamePath(component);
    return path.empty() ? std::string() : path + "." + std::string(propPath);
}

// Takes the key apart from the left as long as the parts name components. "Frame1.Button1.Caption"
// goes to Frame1, then to Button1, and leaves "Caption". In "Tree1.Columns.Caption" no component
// is called Columns, so the remainder "Columns.Caption" must be one of propNames. A component
// therefore wins over a property path that starts with the same name.
std::optional<TLcTarget> ResolveLcKey(const TLcComponentIndex& index, std::string_view key,
                                      const TStringList& propNames, const TStringList& excluded) {
    QObject* current = index.Root();
    if (!current)
        return std::nullopt;
    for (;;) {
        const size_t dot = key.find('.');
        // The last part is returned without being checked against propNames; callers must do that,
        // as ApplyValue does.
        if (dot == std::string_view::npos)
            return TLcTarget{current, std::string(key)};
        const std::string_view part = key.substr(0, dot);
        if (InList(excluded, part))
            return std::nullopt;
        if (QObject* next = index.Find(current, part)) {
            current = next;
            key.remove_prefix(dot + 1);
            continue;
        }
        if (InList(propNames, key))
            return TLcTarget{current, std::string(key)};
        return std::nullopt;
    }
}

// No value means that the object has no such text property, while an empty string is a property
// with an empty text; GatherComponent depends on the difference. Caption, Hint, Items and
// Columns.Caption are handled first, and other names are looked up among the meta properties.
std::optional<std::string> ReadLcProperty(const QObject* o, std::string_view propPath) {
    if (!o)
        return std::nullopt;
    const auto [name, rest] = SplitFirst(propPath);
    if (rest.empty()) {
        if (Utf8SameText(name, "Caption")) {
            int tab = -1;
            // The caption of a tab page is the text on its tab, so this comes before the page's
            // own properties.
            if (QTabWidget* tabs = TabOf(o, tab))
                return S(tabs->tabText(tab));
            const char* p = CaptionProperty(o);
            return p ? std::optional(S(o->property(p).toString())) : std::nullopt;
        }
        if (Utf8SameText(name, "Hint")) {
            if (qobject_cast<const QWidget*>(o) || qobject_cast<const QAction*>(o))
                return S(o->property("toolTip").toString());
            return std::nullopt;
        }
        if (Utf8SameText(name, "Items")) {
            if (const auto* combo = qobject_cast<const QComboBox*>(o)) {
                QStringList items;
                for (int i = 0; i < combo->count(); ++i)
                    items << combo->itemText(i);
                return CommaText(items);
            }
            if (const auto* list = qobject_cast<const QListWidget*>(o)) {
                QStringList items;
                for (int i = 0; i < list->count(); ++i)
                    items << list->item(i)->text();
                return CommaText(items);
            }
            if (const auto* tree = qobject_cast<const QTreeWidget*>(o))
                return CommaText(TreeTexts(tree));
        }
    } else if (Utf8SameText(name, "Columns") && Utf8SameText(rest, "Caption") &&
               (qobject_cast<const QTreeWidget*>(o) || qobject_cast<const QTableWidget*>(o))) {
        return CommaText(HeaderTexts(o));
    }
    const int at = FindProperty(o, name);
    if (at < 0)
        return std::nullopt;
    const QVariant value = o->metaObject()->property(at).read(o);
    if (!rest.empty()) {
        // The first part names a property holding an object, and the rest of the path is read from
        // that object. A null object ends the search without a value.
        const QObject* inner = value.value<QObject*>();
        return inner ? ReadLcProperty(inner, rest) : std::nullopt;
    }
    if (value.metaType().id() == QMetaType::QString)
        return S(value.toString());
    if (value.metaType().id() == QMetaType::QStringList)
        return CommaText(value.toStringList());
    return std::nullopt;
}

// The result tells whether the property was found, not whether it changed: with saveEmpty off, a
// text that is empty now is left empty and the answer is still true.
bool WriteLcProperty(QObject* o, std::string_view propPath, const std::string& value, bool saveEmpty) {
    if (!o)
        return false;
    const auto [name, rest] = SplitFirst(propPath);
    auto text = [&](const QString& current, const std::function<void(const QString&)>& set) {
        if (saveEmpty || !current.isEmpty())
            set(Q(value));
        return true;
    };
    if (rest.empty()) {
        if (Utf8SameText(name, "Caption")) {
            int tab = -1;
            if (QTabWidget* tabs = TabOf(o, tab))
                return text(tabs->tabText(tab), [&](const QString& v) { tabs->setTabText(tab, v); });
            const char* p = CaptionProperty(o);
            if (!p)
                return false;
            return text(o->property(p).toString(), [&](const QString& v) { o->setProperty(p, v); });
        }
        if (Utf8SameText(name, "Hint")) {
            if (!qobject_cast<QWidget*>(o) && !qobject_cast<QAction*>(o))
                return false;
            return text(o->property("toolTip").toString(), [&](const QString& v) { o->setProperty("toolTip", v); });
        }
        if (Utf8SameText(name, "Items")) {
            const std::vector<std::string> items = FromCommaText(value);
            if (auto* combo = qobject_cast<QComboBox*>(o)) {
                // Item texts in place, so the items keep their data.
                const int n = static_cast<int>(items.size());
                for (int i = 0; i < std::min(n, combo->count()); ++i)
                    combo->setItemText(i, Q(items[i]));
                // Leaves exactly as many items as the value has. Given two texts for three items,
                // the first two are renamed and the third removed; given four, one is appended.
                while (combo->count() > n)
                    combo->removeItem(combo->count() - 1);
                for (int i = combo->count(); i < n; ++i)
                    combo->addItem(Q(items[i]));
                return true;
            }
            if (auto* list = qobject_cast<QListWidget*>(o)) {
                const int n = static_cast<int>(items.size());
                for (int i = 0; i < std::min(n, list->count()); ++i)
                    list->item(i)->setText(Q(items[i]));
                // takeItem removes the item from the list and gives up its ownership, so it has to
                // be deleted here.
                while (list->count() > n)
                    delete list->takeItem(list->count() - 1);
                for (int i = list->count(); i < n; ++i)
                    list->addItem(Q(items[i]));
                return true;
            }
            if (auto* tree = qobject_cast<QTreeWidget*>(o)) {
                size_t i = 0;
                tree->setUpdatesEnabled(false);
                // Only existing nodes are renamed. The flat list does not tell where a node would
                // belong, so surplus texts are ignored and surplus nodes keep theirs.
                for (QTreeWidgetItemIterator it(tree); *it && i < items.size(); ++it, ++i)
                    (*it)->setText(0, Q(items[i]));
                tree->setUpdatesEnabled(true);
                return true;
            }
        }
    } else if (Utf8SameText(name, "Columns") && Utf8SameText(rest, "Caption") &&
               (qobject_cast<QTreeWidget*>(o) || qobject_cast<QTableWidget*>(o))) {
        const std::vector<std::string> items = FromCommaText(value);
        const QStringList current = HeaderTexts(o);
        // Columns are neither added nor removed. Those beyond the shorter of the two lists keep
        // their headers, and a table column without a header item is passed over.
        for (int i = 0; i < std::min<int>(static_cast<int>(items.size()), static_cast<int>(current.size())); ++i) {
            if (!saveEmpty && current[i].isEmpty())
                continue;
            if (auto* tree = qobject_cast<QTreeWidget*>(o))
                tree->headerItem()->setText(i, Q(items[i]));
            else if (QTableWidgetItem* item = static_cast<QTableWidget*>(o)->horizontalHeaderItem(i))
                item->setText(Q(items[i]));
        }
        return true;
    }
    const int at = FindProperty(o, name);
    if (at < 0)
        return false;
    const QMetaProperty property = o->metaObject()->property(at);
    const QVariant current = property.read(o);
    if (!rest.empty()) {
        QObject* inner = current.value<QObject*>();
        return inner && WriteLcProperty(inner, rest, value, saveEmpty);
    }
    if (current.metaType().id() == QMetaType::QString)
        return text(current.toString(), [&](const QString& v) { property.write(o, v); });
    if (current.metaType().id() == QMetaType::QStringList) {
        QStringList list;
        for (const std::string& s : FromCommaText(value))
            list << Q(s);
        property.write(o, list);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The localizer

TLcFormLocalizer::TLcFormLocalizer(QObject* owner) : owner_(owner) {
    if (!owner_)
        throw ELcLocalError("Owner is not specified!");
    // Tested before setParent, since afterwards the search would find this object itself. An owner
    // can hold one localizer, which it then deletes as its parent.
    if (!owner_->findChildren<TLcFormLocalizer*>(Qt::FindDirectChildrenOnly).isEmpty())
        throw ELcLocalError(Format("'%s' already contains instance of %s class!",
                                   {S(owner_->objectName()), std::string(kClassName)}));
    setParent(owner_);
    setObjectName("FormLocalizer");
    propNames_.Add("Caption");
    propNames_.Add("Hint");
}

TLcFormLocalizer::~TLcFormLocalizer() {
    // Set before the source is told, so a LocalizeSection that runs during the removal returns at
    // once.
    destroying_ = true;
    if (source_)
        source_->RemoveLocalizer(this);
}

bool TLcFormLocalizer::HasActiveLanguage() const { return source_ && source_->ActiveLanguage() != -1; }

// LanguageChanging runs while source_ is still the old one and LanguageChanged after it is
// replaced, because both ask HasActiveLanguage. Going from no source to one with language 0, the
// first sees no language and stores the built-in texts; going back to null, the second sees none
// and restores them. Only the indexes are compared, so moving between two sources that both stand
// at 1 raises neither.
void TLcFormLocalizer::SetSource(TLcCustomLanguageSource* source) {
    // While loading the request is only remembered, a later one replacing it; Loaded carries it
    // out.
    if (loading_) {
        pendingSource_ = source;
        return;
    }
    if (source == source_)
        return;
    if (source_)
        source_->RemoveLocalizer(this);
    const int newIndex = source ? source->ActiveLanguage() : -1;
    const int oldIndex = source_ ? source_->ActiveLanguage() : -1;
    bool allow = true;
    if (newIndex != oldIndex)
        LanguageChanging(newIndex, allow);
    source_ = source;
    if (newIndex != oldIndex)
        LanguageChanged();
    if (source_)
        source_->AddLocalizer(this, allow);
    pendingSource_ = nullptr;
}

void TLcFormLocalizer::Loaded() {
    loading_ = false;
    // The pending source is taken out and loading_ is already off, so this SetSource takes full
    // effect instead of being put off again.
    TLcCustomLanguageSource* pending = pendingSource_;
    pendingSource_ = nullptr;
    if (pending)
        SetSource(pending);
}

void TLcFormLocalizer::SourceDestroyed(TLcCustomLanguageSource* source) {
    if (source != source_)
        return;
    // Cleared first, so that Localize finds no active language and brings the built-in texts back
    // without touching the dying source.
    source_ = nullptr;
    Localize();
}

void TLcFormLocalizer::SetPropNames(const TStringList& names) {
    if (&names == &propNames_)
        return;
    // With a language active, names that leave the list get their built-in texts back and drop out
    // of originals_. Names that join are stored now, while their texts are still untranslated,
    // because LocalizeSection stores originals only when there are none. Both steps must come
    // before propNames_ is replaced.
    if (HasActiveLanguage()) {
        TStringList leaving, joining;
        for (int i = 0; i < propNames_.Count(); ++i)
            if (!InList(names, propNames_[i]))
                leaving.Add(propNames_[i]);
        for (int i = 0; i < names.Count(); ++i)
            if (!InList(propNames_, names[i]))
                joining.Add(names[i]);
        RestoreOriginals(leaving, true);
        Walk(TWalk::StoreOriginals, joining);
    }
    propNames_.Assign(names);
}

void TLcFormLocalizer::SetDependencies(const TStringList& list) {
    if (&list != &dependencies_)
        dependencies_.Assign(list);
    Localize();
}

void TLcFormLocalizer::SetExcluded(const TStringList& list) {
    if (&list != &excluded_)
        excluded_.Assign(list);
    Localize();
}

void TLcFormLocalizer::Assign(const TLcFormLocalizer& other) {
    if (&other == this)
        return;
    // Comes before the handlers are copied, so a switch made here is reported to this object's own
    // handlers and not to those of the other localizer.
    SetSource(other.source_);
    ClearBeforeSave = other.ClearBeforeSave;
    OnLanguageChanging = other.OnLanguageChanging;
    OnLanguageChanged = other.OnLanguageChanged;
    SetPropNames(other.propNames_);
    originals_.Assign(other.originals_);
    dependencies_.Assign(other.dependencies_);
    excluded_.Assign(other.excluded_);
    SaveOptions = other.SaveOptions;
    OnPropertyLocalizing = other.OnPropertyLocalizing;
    OnPropertyLocalized = other.OnPropertyLocalized;
    OnPropertySaving = other.OnPropertySaving;
    OnPropertySaved = other.OnPropertySaved;
}

void TLcFormLocalizer::LanguageChanging(int index, bool& allow) {
    if (OnLanguageChanging)
        OnLanguageChanging(*this, index, allow);
    // Stores texts only on the step from no language to some language. Doing so between two
    // languages would record translated texts as the built-in ones.
    if (!HasActiveLanguage() && index >= 0) {
        originals_.Clear();
        Walk(TWalk::StoreOriginals, propNames_);
    }
}

void TLcFormLocalizer::LanguageChanged() {
    // Looks at the state after the change. Without a language the built-in texts return and their
    // entries are dropped, so the next language starts with a fresh store.
    if (!HasActiveLanguage())
        RestoreOriginals(propNames_, true);
    if (OnLanguageChanged)
        OnLanguageChanged(*this);
}

void TLcFormLocalizer::Localize() {
    std::string section = S(owner_->objectName());
    if (OnBeforeLocalize)
        OnBeforeLocalize(*this, section);
    LocalizeSection(section);
}

void TLcFormLocalizer::LocalizeSection(const std::string& section) {
    if (destroying_)
        return;
    // An index past the end of the language list is treated like no language: left to right,
    // built-in texts, and the restored originals forgotten.
    if (!HasActiveLanguage() || source_->ActiveLanguage() >= source_->Languages().Count()) {
        ApplyCharsetAndBiDi(DEFAULT_CHARSET, bdLeftToRight);
        RestoreOriginals(propNames_, true);
        return;
    }
    // The built-in texts are kept before the first language is applied,
    // also when the source skipped telling the form of the change (its
    // first change after creation), so they can always come back.
    if (originals_.IsEmpty())
        Walk(TWalk::StoreOriginals, propNames_);
    ApplyCharsetAndBiDi(source_->ActiveSettings().FontCharSet(), source_->ActiveSettings().BiDiMode());
    source_->SetSection(section);
    TStringList values;
    source_->ReadSectionValues(values);
    // Marks the originals that the section is about to overwrite, so that only the others are
    // restored. If the old language had Button1.Caption and Label1.Caption and the new one has
    // just the first, Label1 goes back to its built-in text instead of staying in the old
    // language, and Button1 is written once.
    std::unordered_set<std::string> read;
    for (int i = 0; i < values.Count(); ++i)
        read.insert(Lower(values.Names(i)));
    std::vector<bool> keep(static_cast<size_t>(originals_.Count()));
    for (int i = 0; i < originals_.Count(); ++i)
        keep[static_cast<size_t>(i)] = read.count(Lower(originals_.Names(i))) > 0;
    RestoreOriginals(propNames_, false, &keep);
    const TLcComponentIndex index(owner_);
    for (int i = 0; i < values.Count(); ++i) {
        const std::string key = values.Names(i);
        if (InList(excluded_, key))
            continue;
        // Keys that no longer lead to a component or a listed property are passed over, so
        // outdated entries in a language do no more than stay unused.
        const std::optional<TLcTarget> target = ResolveLcKey(index, key, propNames_, excluded_);
        if (!target)
            continue;
        try {
            ApplyValue(*target, values.ValueFromIndex(i), propNames_);
        } catch (Exception& e) {
            // Puts the failing key in front of the message and rethrows the same exception. The
            // remaining keys are then not applied.
            e.SetMessage(key + ":\r\n" + e.Message());
            throw;
        }
    }
}

// Both translations and restored originals pass through here, so the property events are raised
// for either. A handler may change the value or refuse it; on refusal nothing is written and no
// OnPropertyLocalized follows.
bool TLcFormLocalizer::ApplyValue(const TLcTarget& target, const std::string& value, const TStringList& props) {
    if (!target.Object || !InList(props, target.PropPath))
        return false;
    bool allow = true;
    std::string newValue = value;
    DoPropertyLocalizing(target.Object, target.PropPath, newValue, allow);
    if (!allow)
        return false;
    WriteLcProperty(target.Object, target.PropPath, newValue, (SaveOptions & soSaveEmpty) != 0);
    DoPropertyLocalized(target.Object, target.PropPath, newValue);
    return true;
}

// Writes the stored built-in texts back for the given properties. With remove set, restored
// entries leave originals_, while those of other properties or of components not found stay;
// otherwise the list is unchanged. The flags in keep go by position in originals_ and are meant
// for calls without remove, because skipped entries are not collected in left.
void TLcFormLocalizer::RestoreOriginals(const TStringList& props, bool remove, const std::vector<bool>* keep) {
    if (originals_.IsEmpty())
        return;
    const TLcComponentIndex index(owner_);
    TStringList left;
    for (int i = 0; i < originals_.Count(); ++i) {
        if (keep && (*keep)[static_cast<size_t>(i)])
            continue;
        const std::optional<TLcTarget> target = ResolveLcKey(index, originals_.Names(i), props, excluded_);
        const bool applies = target && InList(props, target->PropPath);
        // Decoding undoes the encoding that GatherComponent applied when it stored the text.
        if (applies)
            ApplyValue(*target, DecodeLngValue(originals_.ValueFromIndex(i)), props);
        if (remove && applies)
            continue;
        if (remove)
            left.Add(originals_[i]);
    }
    if (remove)
        originals_.Assign(left);
}

void TLcFormLocalizer::ApplyCharsetAndBiDi(TFontCharset charset, TBiDiMode mode) {
    // Qt's fonts hold every script, so the character set is only kept; the
    // reading order goes onto the form and its components.
    charset_ = charset;
    bidi_ = mode;
    // Any mode other than bdLeftToRight lays the form out from right to left.
    const Qt::LayoutDirection direction = mode == bdLeftToRight ? Qt::LeftToRight : Qt::RightToLeft;
    const TLcComponentIndex index(owner_);
    std::function<void(QObject*)> apply = [&](QObject* owner) {
        if (auto* w = qobject_cast<QWidget*>(owner))
            w->setLayoutDirection(direction);
        for (QObject* c : index.Owned(owner)) {
            if (auto* w = qobject_cast<QWidget*>(c))
                w->setLayoutDirection(direction);
            // The contents of a frame belong to the frame and are not in the owner's list, so they
            // are reached by descending into it.
            if ((SaveOptions & soIncludeFrames) && index.IsFrame(c))
                apply(c);
        }
    };
    apply(owner_);
}

// Follows a chain of dependencies to its end: with Hint=Caption and Caption=action.text, the
// answer for Hint is "action.text". An empty answer means no dependency.
std::string TLcFormLocalizer::DependencyOf(const std::string& path) const {
    if (dependencies_.IndexOfName(path) < 0)
        return {};
    std::unordered_set<std::string> seen{Lower(path)};
    std::string value = dependencies_.Values(path);
    while (dependencies_.IndexOfName(value) >= 0) {
        // Meeting a name a second time means the chain runs in a circle, as with A=B and B=A. It
        // is then treated as no dependency, which also ends the loop.
        if (!seen.insert(Lower(value)).second)
            return {};
        value = dependencies_.Values(value);
    }
    return Utf8SameText(value, path) ? std::string() : value;
}

void TLcFormLocalizer::Walk(TWalk kind, const TStringList& props) {
    if (props.IsEmpty())
        return;
    const TLcComponentIndex index(owner_);
    // Keys of Originals by lower-cased name, so storing stays linear.
    std::unordered_map<std::string, int> stored;
    if (kind == TWalk::StoreOriginals)
        for (int i = 0; i < originals_.Count(); ++i)
            stored.emplace(Lower(originals_.Names(i)), i);
    // The map is local to this call, and GatherComponent reaches it through the member, so the
    // pointer has meaning only during the walk.
    storedOriginals_ = &stored;
    GatherComponent(index, owner_, kind, props);
    WalkOwned(index, owner_, kind, props);
    storedOriginals_ = nullptr;
}

void TLcFormLocalizer::WalkOwned(const TLcComponentIndex& index, QObject* owner, TWalk kind,
                                 const TStringList& props) {
    for (QObject* c : index.Owned(owner)) {
        // Excluding a frame leaves out its contents too, since the walk does not descend into it.
        if (c == this || InList(excluded_, index.NamePath(c)))
            continue;
        GatherComponent(index, c, kind, props);
        if ((SaveOptions & soIncludeFrames) && index.IsFrame(c))
            WalkOwned(index, c, kind, props);
    }
}

// Handles one component for each property in the list. It reads the text, decides whether the
// component or the object it depends on should carry the entry, and then either stores the text in
// originals_ or writes it to the source.
void TLcFormLocalizer::GatherComponent(const TLcComponentIndex& index, QObject* component, TWalk kind,
                                       const TStringList& props) {
    if (component != owner_ && index.NamePath(component).empty())
        return;  // no name: nothing to translate or save
    for (int p = 0; p < props.Count(); ++p) {
        const std::string& path = props[p];
        const std::optional<std::string> own = ReadLcProperty(component, path);
        QObject* chosen = component;
        std::string chosenPath = path;
        std::string text = own.value_or(std::string());
        if (const std::string dep = DependencyOf(path); !dep.empty()) {
            // Leading parts: properties holding objects, from the component on.
            QObject* at = component;
            std::string_view rest = dep;
            bool found = true;
            // Follows the leading parts from object to object and leaves the last one as the
            // property to read: for "A.B.C" it reads A from the component, B from that object, and
            // keeps "C". A missing property or null object ends the loop, and the dependency is
            // ignored.
            for (size_t dot = rest.find('.'); dot != std::string_view::npos && found; dot = rest.find('.')) {
                const int i = FindProperty(at, rest.substr(0, dot));
                QObject* next = i < 0 ? nullptr : at->metaObject()->property(i).read(at).value<QObject*>();
                found = next != nullptr;
                at = next;
                rest.remove_prefix(dot + 1);
            }
            if (found) {
                const std::string depText = ReadLcProperty(at, rest).value_or(std::string());
                // Equal texts suggest that the component merely shows the other object's text, so
                // the entry goes under that object's key. A differing text is the component's own
                // and keeps its own key. Two empty texts count as equal unless
                // soIgnoreDependencyIfEmpty is set.
                const bool useOwn = depText != text ||
                                    (depText.empty() && text.empty() && (SaveOptions & soIgnoreDependencyIfEmpty));
                if (!useOwn) {
                    chosen = at;
                    chosenPath = std::string(rest);
                    text = depText;
                }
            }
        }
        if (!own && chosen == component)
            continue;  // the component has no such property
        // Texts made only of blanks are left out as well, unless soSaveEmpty is set.
        if (Trim(text).empty() && !(SaveOptions & soSaveEmpty))
            continue;
        const std::string key = index.PropertyKey(chosen, chosenPath);
        if (key.empty())
            continue;
        if (kind == TWalk::StoreOriginals) {
            const std::string line = key + "=" + EncodeLngValue(text);
            // The present count is the index the line will get if it is added, so the map stays in
            // step with originals_. A key met again, for example through a shared dependency,
            // replaces its earlier line and makes no duplicate.
            const auto [it, added] = storedOriginals_->try_emplace(Lower(key), originals_.Count());
            if (added)
                originals_.Add(line);
            else
                originals_.Put(it->second, line);
            continue;
        }
        // Selected again for each entry, so a section chosen by a handler after one entry does not
        // carry over to the next.
        source_->SetSection(saveSection_);
        bool allow = true;
        DoPropertySaving(chosen, chosenPath, text, allow);
        if (!allow)
            break;
        source_->WriteString(key, text);
        DoPropertySaved(chosen, chosenPath, text);
    }
}

void TLcFormLocalizer::Save() {
    if (ClearBeforeSave && source_)
        source_->EraseSection();
    SaveSection(S(owner_->objectName()));
}

void TLcFormLocalizer::SaveSection(const std::string& section) {
    if (!HasActiveLanguage())
        return;
    // GatherComponent reads this member for each entry it writes. An empty name stands for the
    // owner's object name.
    saveSection_ = section.empty() ? S(owner_->objectName()) : section;
    source_->BeginUpdate();
    try {
        Walk(TWalk::Save, propNames_);
    } catch (...) {
        // Closes the update on failure too, so that BeginUpdate never stays without its EndUpdate.
        source_->EndUpdate();
        throw;
    }
    source_->EndUpdate();
}

// Goes through each language, reads the section named after the component, erases it and writes
// back the entries whose first name still exists. This switches the active language, so the
// earlier one is set again at the end and also on an exception.
void TLcFormLocalizer::RemoveObsoleteEntries(QObject* component) {
    if (!source_ || !component)
        return;
    const int remembered = source_->ActiveLanguage();
    try {
        for (int i = 0; i < source_->Languages().Count(); ++i) {
            source_->SetActiveLanguage(i);
            source_->SetSection(S(component->objectName()));
            TStringList values;
            source_->ReadSectionValues(values);
            values.Sort();
            // The entries must already be in memory here, because the erased section is rebuilt
            // from them alone.
            source_->EraseSection();
            const TLcComponentIndex index(owner_);
            TStringList kept;
            for (int v = 0; v < values.Count(); ++v) {
                const std::string key = values.Names(v);
                const size_t dot = key.find('.');
                // A key without a dot is a property of the form itself and counts under the form's
                // name, so "Caption" is kept. "OldButton.Caption" goes once OldButton is gone.
                // Only the first name is checked: an entry below an existing frame stays even if
                // the inner component no longer exists.
                const std::string first = dot == std::string::npos ? S(owner_->objectName()) : key.substr(0, dot);
                if (InList(excluded_, first))
                    continue;
                if (!Utf8SameText(first, S(owner_->objectName())) && !index.Find(owner_, first))
                    continue;
                kept.Add(values[v]);
            }
            source_->WriteSectionValues(kept);
        }
    } catch (...) {
        source_->SetActiveLanguage(remembered);
        throw;
    }
    source_->SetActiveLanguage(remembered);
}

// Without a handler, value and allow stay as the caller set them, which means the text is written
// unchanged.
void TLcFormLocalizer::DoPropertyLocalizing(QObject* object, const std::string& path, std::string& value,
                                            bool& allow) {
    if (OnPropertyLocalizing)
        OnPropertyLocalizing(*this, object, path, value, allow);
}

void TLcFormLocalizer::DoPropertyLocalized(QObject* object, const std::string& path, const std::string& value) {
    if (OnPropertyLocalized)
        OnPropertyLocalized(*this, object, path, value);
}

// The handler may alter the text or refuse it before it reaches the source; without one the text
// goes out as read.
void TLcFormLocalizer::DoPropertySaving(QObject* object, const std::string& path, std::string& value, bool& allow) {
    if (OnPropertySaving)
        OnPropertySaving(*this, object, path, value, allow);
}

void TLcFormLocalizer::DoPropertySaved(QObject* object, const std::string& path, const std::string& value) {
    if (OnPropertySaved)
        OnPropertySaved(*this, object, path, value);
}
