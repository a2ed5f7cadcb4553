/*
 * Holds a catalog of database objects with their fields, relations and parameters, reads and
 * writes it as XML, and finds objects by name. The container owns the objects and files them in a
 * hash by name and by alternative name; an object reports a change of either name back to it, so
 * that the hash keeps step. Fields are fetched late: LoadFields asks the dialect, or the parsed
 * expression of a virtual object, unless the list is flagged Loaded. A synonym passes field and
 * relation calls on to the object it refers to. Full names are derived from their parts, so code
 * that sets a part directly must run the matching update method afterwards.
 */
#include "querybuilder/core/vtMetadata.h"

#include <algorithm>

#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtMetaProvider.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtQBMessages.h"
#include "querybuilder/core/vtQBXMLHelpers.h"
#include "querybuilder/core/vtQueryFixup.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtSyntaxProvider.h"

namespace {

// Cuts blanks and control characters off both ends. The cast to unsigned matters: with a signed
// char the bytes of a non-ASCII UTF-8 character would be negative and would be cut off as if they
// were blanks. A text of blanks alone gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::unique_ptr<TastTokenIdentifier> NewIdentifier(TvtBaseSQLContext* c) { return TastNodeBase::New<TastTokenIdentifier>(c); }
std::unique_ptr<TSQLQualifiedName> NewName(TvtBaseSQLContext* c) { return TastNodeBase::New<TSQLQualifiedName>(c); }

// A null argument becomes an empty identifier, so the setters built on this accept null and the
// members they fill can be dereferenced without a check.
std::unique_ptr<TastTokenIdentifier> CopyIdentifier(const TastTokenIdentifier* id, TvtBaseSQLContext* c) {
    return id ? id->Clone(c) : NewIdentifier(c);
}

std::unique_ptr<TSQLQualifiedName> CopyName(const TSQLQualifiedName* name, TvtBaseSQLContext* c) {
    return name ? name->Clone(c) : NewName(c);
}

void AddParts(TSQLQualifiedName& to, const TSQLQualifiedName& from, TvtBaseSQLContext* c) {
    // Both store the rightmost part first: the parts of `from` go in front
    // of what `to` holds as its outermost qualifiers.
    for (int i = 0; i < from.GetCount(); ++i) to.AddQualifier(from.GetToken(i)->Clone(c));
}

// Appends `part` as the new rightmost part.
void AddRightmost(TSQLQualifiedName& to, const TastTokenIdentifier& part, TvtBaseSQLContext* c) {
    to.AddPart(part.Clone(c));
}

// The same node equals itself without asking the dialect. Without a context the texts must agree
// exactly, letter case included.
bool SameIds(TvtBaseSQLContext* c, const TastTokenIdentifier& a, const TastTokenIdentifier& b) {
    if (&a == &b) return true;
    if (c) return c->CompareIdentifiers(a, b) == 0;
    return a.GetText() == b.GetText();
}

}  // namespace

// Stricter than the dialect's comparison: the parts must be spelled alike, letter case included,
// and be equal in number. The link name is not looked at. TvtMetadataFieldsList::IndexOf uses it
// to choose between names that the dialect takes for equal.
bool SameNameTexts(const TSQLQualifiedName& a, const TSQLQualifiedName& b) {
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i) {
        auto* x = dynamic_cast<const TastToken*>(a.GetToken(i));
        auto* y = dynamic_cast<const TastToken*>(b.GetToken(i));
        if (!x || !y || x->GetText() != y->GetText()) return false;
    }
    return true;
}

namespace {

// Two empty names are equal, and an empty one differs from a filled one. This is settled first, so
// that the comparison below is reached with two filled names.
bool SameNameValues(TvtBaseSQLContext* c, const TSQLQualifiedName* a, const TSQLQualifiedName* b) {
    const bool ea = IsQualifiedNameEmpty(a), eb = IsQualifiedNameEmpty(b);
    if (ea || eb) return ea && eb;
    return c ? c->SameNames(a, b) : a->GetText() == b->GetText();
}

[[noreturn]] void ThrowNoSyntaxProvider() {
    throw Exception(vtQBLocalizedString("vtQBNoSyntaxProvider", "Syntax provider is not specified"));
}
[[noreturn]] void ThrowNoMetadataProvider() {
    throw Exception(vtQBLocalizedString("vtQBNoMetadataProvider", "Metadata provider is not specified"));
}
// The noreturn mark lets AddFieldFromToken end in this call without a return statement.
[[noreturn]] void ThrowBadObjectName() {
    throw Exception(vtQBLocalizedString("vtQBBadObjectName", "Invalid object name"));
}

// Checks the context as well as its provider, so callers may dereference context_ once this has
// returned. In RequireSyntax(context_).LoadTableMetadata(*context_, *this) the check comes before
// the arguments are evaluated.
TvtBaseSyntaxProvider& RequireSyntax(TvtBaseSQLContext* c) {
    if (!c || !c->GetSyntaxProvider()) ThrowNoSyntaxProvider();
    return *c->GetSyntaxProvider();
}

// The general reading of a type number: no text 0, an integer that number,
// any other text a DbType name; out of range gives 0.
int GeneralTypeCode(const std::string& text) {
    // An integer is handed back as it stands, even when it is negative or too large. The range is
    // applied by ClampFieldType, through which the callers pass the result before they store it.
    if (Trim(text).empty()) return 0;
    int v = 0;
    if (XMLTextIsInt(text, v)) return v;
    return DbTypeNameToFieldType(Trim(text));
}

// Keeps a number from XML from becoming an enum value outside the known range: a negative number,
// or one from kFieldTypeCount upwards, gives ftUnknown.
TFieldType ClampFieldType(int v) { return v >= 0 && v < kFieldTypeCount ? static_cast<TFieldType>(v) : ftUnknown; }

int ReadIntChild(const TXMLNode& e, const std::string& tag) {
    std::string v;
    return GetXMLChildValue(e, tag, v) ? XMLTextToInt(v) : 0;
}

std::string ReadTextChild(const TXMLNode& e, const std::string& tag) {
    std::string v;
    GetXMLChildValue(e, tag, v);
    return v;
}

// The caller names the value that a missing tag stands for, and it must be the one SaveToXML
// leaves out. For nullable that is true, for primary_key false.
bool ReadBoolChild(const TXMLNode& e, const std::string& tag, bool missing) {
    std::string v;
    return GetXMLChildValue(e, tag, v) ? XMLTextToBool(v) : missing;
}

void AddTextIfAny(TvtXMLElement& e, const std::string& tag, const std::string& text) {
    if (!text.empty()) e.AddValue(tag, text);
}

// Zero is left out of the XML, and ReadIntChild reads a missing tag as 0, so the value survives
// saving and loading.
void AddIntIfAny(TvtXMLElement& e, const std::string& tag, int value) {
    if (value != 0) e.AddValue(tag, value);
}

}  // namespace

// The empty text for cardNone is read back as cardNone by TextToCardinality, which also gives
// cardNone for a text it does not know.
std::string CardinalityToText(TvtCardinality value) {
    switch (value) {
        case cardOne: return "1";
        case cardMany: return "*";
        default: return "";
    }
}

TvtCardinality TextToCardinality(const std::string& text) {
    const std::string t = Utf8UpperCase(Trim(text));
    if (t == "1") return cardOne;
    if (t == "*") return cardMany;
    return cardNone;
}

// ---- base and collections

std::unique_ptr<TvtXMLElement> TvtMetadataBase::SaveToXML(const std::string& tag) {
    return std::make_unique<TvtXMLElement>(tag);
}

// The collection is passed on as the owner and kept a second time under its own type, so that an
// item can reach its list without a cast.
TvtMetadataCollectionItemBase::TvtMetadataCollectionItemBase(TvtMetadataCollectionBase* collection,
                                                             TvtBaseSQLContext* context)
    : TvtMetadataBase(collection, context), collection_(collection) {}

TvtMetadataCollectionBase::~TvtMetadataCollectionBase() = default;

int TvtMetadataCollectionBase::IndexOf(const TvtMetadataCollectionItemBase* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

TvtMetadataCollectionItemBase* TvtMetadataCollectionBase::AddItem() { return Append(NewItem()); }

// Takes over the item and returns a plain pointer that the list still owns. The pointer survives
// later additions and moves, because the vector holds pointers and not the items themselves; it
// dies with Delete or Clear.
TvtMetadataCollectionItemBase* TvtMetadataCollectionBase::Append(std::unique_ptr<TvtMetadataCollectionItemBase> item) {
    items_.push_back(std::move(item));
    Changed();
    return items_.back().get();
}

void TvtMetadataCollectionBase::Clear() {
    if (items_.empty()) return;
    // The items are moved out before they are destroyed, so that code run by their destructors
    // finds a list that is already empty. The change is reported after that.
    auto old = std::move(items_);
    items_.clear();
    old.clear();
    Changed();
}

// Throws on a bad index, where Remove quietly ignores an item that is not in the list. The item
// leaves the list before it is destroyed, as in Clear.
void TvtMetadataCollectionBase::Delete(int index) {
    if (index < 0 || index >= GetCount()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    auto old = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    old.reset();
    Changed();
}

void TvtMetadataCollectionBase::Remove(TvtMetadataCollectionItemBase* item) {
    const int i = IndexOf(item);
    if (i >= 0) Delete(i);
}

void TvtMetadataCollectionBase::Move(int fromIndex, int toIndex) {
    if (fromIndex == toIndex) return;
    if (fromIndex < 0 || fromIndex >= GetCount() || toIndex < 0 || toIndex >= GetCount())
        throw Exception("List index out of bounds");
    // The target index counts in the list as it is after the item was taken out, so the item ends
    // up exactly at toIndex. With A B C D, moving 0 to 2 first leaves B C D and then gives B C A
    // D.
    auto item = std::move(items_[static_cast<size_t>(fromIndex)]);
    items_.erase(items_.begin() + fromIndex);
    items_.insert(items_.begin() + toIndex, std::move(item));
    Changed();
}

std::unique_ptr<TvtXMLElement> TvtMetadataCollectionBase::SaveToXML(const std::string& tag) {
    auto e = TvtMetadataBase::SaveToXML(tag);
    // A collection whose item tag is empty writes its own element without any items.
    const std::string itemTag = GetItemTag();
    if (itemTag.empty()) return e;
    for (auto& item : items_) e->Append(item->SaveToXML(itemTag));
    return e;
}

// ---- qualified names list

namespace {

// The hash of a name's upper-cased object name: its last token as the
// dialect compares names (the rightmost part, or the link name alone).
uint32_t ObjectNameHash(const TSQLQualifiedName& name) {
    // Token 0 is the rightmost part, so in db.s.t the hash is taken from t. A last part that is
    // not a token hashes as empty text.
    const TastNode* last = name.GetCount() > 0 ? name.GetToken(0) : name.GetLinkName();
    const auto* token = dynamic_cast<const TastToken*>(last);
    return TvtMetadataObjectHash::HashText(token ? token->GetText() : std::string());
}

}  // namespace

// Stores a copy made for this list's context and returns its position. Duplicates are not looked
// for; a caller that wants distinct names asks IndexOf first.
int TvtMetadataQualifiedNamesList::Add(const TSQLQualifiedName& name) {
    const int i = names_.Add(name.Clone(context_));
    Indexed(i);
    Changed();
    return i;
}

int TvtMetadataQualifiedNamesList::AddIdentifier(const TastTokenIdentifier& identifier) {
    auto n = NewName(context_);
    n->AddPart(identifier.Clone(context_));
    const int i = names_.Add(std::move(n));
    Indexed(i);
    Changed();
    return i;
}

// Does nothing until the first lookup has built the index. From then on each added name has to be
// filed here, or EntriesNamed would miss it.
void TvtMetadataQualifiedNamesList::Indexed(int index) const {
    if (indexed_) byObjectName_[ObjectNameHash(*names_.GetName(index))].push_back(index);
}

// Builds the index on the first lookup, so that filling a long list costs no hashing. The flag is
// set before the loop because Indexed ignores its call while the flag is false. Positions are
// filed in rising order, which lets IndexOf return the lowest position among equal names.
const std::vector<int>* TvtMetadataQualifiedNamesList::EntriesNamed(const TSQLQualifiedName& name) const {
    if (!indexed_) {
        byObjectName_.clear();
        indexed_ = true;
        for (int i = 0; i < names_.GetCount(); ++i) Indexed(i);
    }
    const auto it = byObjectName_.find(ObjectNameHash(name));
    return it == byObjectName_.end() ? nullptr : &it->second;
}

// The hash narrows the search to names that end in a similar object name, and SameNameValues
// decides among them, since different names can share a hash.
int TvtMetadataQualifiedNamesList::IndexOf(const TSQLQualifiedName& name) const {
    // Without a context names compare by their text alone.
    if (!context_) {
        for (int i = 0; i < names_.GetCount(); ++i)
            if (SameNameValues(context_, names_.GetName(i), &name)) return i;
        return -1;
    }
    if (const std::vector<int>* entries = EntriesNamed(name))
        for (int i : *entries)
            if (SameNameValues(context_, names_.GetName(i), &name)) return i;
    return -1;
}

// A quick test before a full search. True means no more than that an entry with this object-name
// hash exists, and without a context it is the answer for every name; false means that no entry
// has that hash.
bool TvtMetadataQualifiedNamesList::HasObjectNameOf(const TSQLQualifiedName& name) const {
    return !context_ || EntriesNamed(name);
}

void TvtMetadataQualifiedNamesList::Clear() {
    names_.Clear();
    // Lowering the flag is enough: the old entries of the index are thrown away when EntriesNamed
    // next builds it.
    indexed_ = false;
    Changed();
}

void TvtMetadataQualifiedNamesList::Assign(const TvtMetadataQualifiedNamesList& source) {
    if (&source == this) return;
    names_.Clear();
    // The names go into names_ directly, past Add, so the index is declared stale once after the
    // loop.
    for (int i = 0; i < source.Count(); ++i) names_.Add(source.Items(i)->Clone(context_));
    indexed_ = false;
    Changed();
}

std::unique_ptr<TvtXMLElement> TvtMetadataQualifiedNamesList::SaveToXML(const std::string& tag,
                                                                        const std::string& itemTag) const {
    return QualifiedNamesListToXML(names_, tag, itemTag);
}

void TvtMetadataQualifiedNamesList::LoadFromXML(const TXMLNode& element, const std::string& itemTag) {
    QualifiedNamesListFromXML(names_, element, itemTag);
    // The XML helper changes names_ behind the index, whose positions can no longer be relied on.
    indexed_ = false;
    Changed();
}

// ---- fields

TvtMetadataField::TvtMetadataField(TvtMetadataCollectionBase* collection, TvtBaseSQLContext* context)
    : TvtMetadataCollectionItemBase(collection, context),
      StatsObjects(context),
      StatsColumns(context),
      name_(NewName(context)) {}

TvtMetadataField::~TvtMetadataField() = default;

// Null gives the field an empty name. The name given is copied, so the caller keeps its own.
void TvtMetadataField::SetName(const TSQLQualifiedName* name) {
    name_ = CopyName(name, context_);
    Changed();
}

std::string TvtMetadataField::GetNameStr() const { return name_->GetText(); }
std::string TvtMetadataField::GetNameStrNotQuoted() const { return name_->GetUnquotedText(); }

// Empty text clears the name, and other text goes through the dialect's parser. The result is
// checked before it replaces name_, so a text that cannot be parsed throws and leaves the old
// name. Without a context any text but the empty or unchanged one throws.
void TvtMetadataField::SetNameStr(const std::string& text) {
    if (text == GetNameStr()) return;
    if (text.empty()) {
        name_->Clear();
    } else {
        auto parsed = context_ ? context_->StrToQualifiedName(text) : nullptr;
        if (!parsed) ThrowBadObjectName();
        name_ = std::move(parsed);
    }
    Changed();
}

void TvtMetadataField::SetNameFromToken(const TastTokenIdentifier& token) {
    name_ = NewName(context_);
    name_->AddPart(token.Clone(context_));
    Changed();
}

void TvtMetadataField::SetNameFromNode(const TastNode& node) {
    const TastNode* token = &node;
    // An alias node holds its token as Name.
    if (auto* alias = dynamic_cast<const TSQLAliasExpression*>(&node); alias && alias->Name) token = alias->Name.Get();
    // The name is cleared first, so a node that is neither an identifier nor another token leaves
    // the field without a name. A token that is no identifier is parsed again from its text.
    name_->Clear();
    if (auto* id = dynamic_cast<const TastTokenIdentifier*>(token)) return SetNameFromToken(*id);
    if (auto* t = dynamic_cast<const TastToken*>(token)) SetNameStr(t->GetText());
}

void TvtMetadataField::SetExpression(const std::string& text) {
    if (text == expression_) return;
    if (text.empty()) {
        expression_.clear();
        expressionAST_.reset();
        return;
    }
    if (!context_) ThrowNoSyntaxProvider();
    // The text is parsed before either member changes. If the parser throws, the old text and the
    // old tree stay together, and the two keep describing the same expression.
    auto tree = context_->ParseExpression(text);
    expression_ = text;
    expressionAST_ = std::move(tree);
}

// The name and the expression tree are cloned into this field's own context, so the two fields
// share no nodes and either can be destroyed or changed alone.
void TvtMetadataField::Assign(const TvtMetadataField& s) {
    if (&s == this) return;
    StatsObjects.Assign(s.StatsObjects);
    StatsColumns.Assign(s.StatsColumns);
    name_ = s.name_->Clone(context_);
    FieldTypeName = s.FieldTypeName;
    FieldType = s.FieldType;
    Size = s.Size;
    Precision = s.Precision;
    Scale = s.Scale;
    PrimaryKey = s.PrimaryKey;
    Nullable = s.Nullable;
    ReadOnly = s.ReadOnly;
    ShortDescription = s.ShortDescription;
    LongDescription = s.LongDescription;
    AltName = s.AltName;
    expression_ = s.expression_;
    expressionAST_ = s.expressionAST_ ? s.expressionAST_->Clone(context_) : nullptr;
    Changed();
}

// Takes over what a result column can tell and leaves the rest: Scale, PrimaryKey, AltName and the
// descriptions keep their values.
void TvtMetadataField::AssignFromColumn(const TColumnInfo& column, bool readOnly) {
    TvtBaseSyntaxProvider* p = context_ ? context_->GetSyntaxProvider() : nullptr;
    // Without a syntax provider the column name is treated as case sensitive, which leaves the
    // spelling the database gave as the binding one.
    const bool caseSensitive = !p || p->CatalogNamesCaseSensitive();
    name_ = NewName(context_);
    name_->AddIdentifierPart(column.Name, caseSensitive);
    FieldType = column.DataType;
    Size = column.Size;
    Precision = column.Precision;
    // A column without a type name does not wipe out one that is already known.
    if (!column.TypeName.empty()) FieldTypeName = column.TypeName;
    Nullable = column.Nullable;
    ReadOnly = readOnly;
    Changed();
}

// Values equal to the defaults of LoadFromXML are left out: zero sizes, empty texts, nullable
// true, primary_key and readonly false. A default changed in one of the two methods must be
// changed in the other as well.
std::unique_ptr<TvtXMLElement> TvtMetadataField::SaveToXML(const std::string& tag) {
    auto e = TvtMetadataBase::SaveToXML(tag);
    e->Append(QualifiedNameToXML(*name_, "name"));
    if (IsVirtualCalculatedField()) e->AddValue("expression", expression_);
    AddTextIfAny(*e, "type_name", FieldTypeName);
    // The platform attribute tells LoadFromXML to read the number as the TFieldType value itself
    // and not as a code of another platform.
    e->AddValue("type", static_cast<int>(FieldType))->SetAttribute("platform", "delphi");
    AddIntIfAny(*e, "size", Size);
    AddIntIfAny(*e, "precision", Precision);
    AddIntIfAny(*e, "scale", Scale);
    if (PrimaryKey) e->AddBool("primary_key", true);
    if (!Nullable) e->AddBool("nullable", false);
    if (ReadOnly) e->AddBool("readonly", true);
    AddTextIfAny(*e, "alt_name", AltName);
    AddTextIfAny(*e, "descr", ShortDescription);
    AddTextIfAny(*e, "long_descr", LongDescription);
    return e;
}

// Reads a field so that tags absent from the XML reset their values, for example a missing size
// gives 0. The name and the expression are the exceptions: without their tags they keep what they
// had.
void TvtMetadataField::LoadFromXML(const TXMLNode& e) {
    if (const TXMLNode* n = FindXMLChildElement("name", e)) QualifiedNameFromXML(*name_, *n);
    std::string text;
    if (GetXMLChildValue(e, "expression", text)) SetExpression(text);
    int type = 0;
    if (const TXMLNode* t = FindXMLChildElement("type", e)) {
        // The same text means different things under different platforms. 12 under delphi is the
        // field type number 12, under java it goes through JdbcTypeToFieldType(12), and under net
        // the text is read as a DbType name. An absent or unknown platform takes the general
        // reading, which accepts numbers and names. Letter case in the attribute does not matter.
        const std::string* platform = t->FindAttribute("platform");
        const std::string p = platform ? Utf8LowerCase(*platform) : std::string();
        if (!platform) {
            type = GeneralTypeCode(t->Text());
        } else if (p == "delphi") {
            if (!XMLTextIsInt(t->Text(), type)) type = 0;
        } else if (p == "net") {
            type = DbTypeNameToFieldType(Trim(t->Text()));
        } else if (p == "java") {
            int code = 0;
            type = XMLTextIsInt(t->Text(), code) ? JdbcTypeToFieldType(code) : 0;
        } else {
            type = GeneralTypeCode(t->Text());
        }
    }
    FieldType = ClampFieldType(type);
    FieldTypeName = ReadTextChild(e, "type_name");
    ShortDescription = ReadTextChild(e, "descr");
    LongDescription = ReadTextChild(e, "long_descr");
    AltName = ReadTextChild(e, "alt_name");
    Size = ReadIntChild(e, "size");
    Precision = ReadIntChild(e, "precision");
    Scale = ReadIntChild(e, "scale");
    PrimaryKey = ReadBoolChild(e, "primary_key", false);
    Nullable = ReadBoolChild(e, "nullable", true);
    ReadOnly = ReadBoolChild(e, "readonly", false);
}

// Adding a field declares the list loaded, so a later LoadFields returns at once and does not
// query the database. Code that must not have this effect appends an item directly, as Assign
// does.
TvtMetadataField* TvtMetadataFieldsList::AddField() {
    Loaded = true;
    return static_cast<TvtMetadataField*>(AddItem());
}

TvtMetadataField* TvtMetadataFieldsList::AddFieldEx(const TSQLQualifiedName& name, TFieldType type,
                                                    const std::string& altName, const std::string& longDescription,
                                                    const std::string& shortDescription, bool readOnly, bool nullable,
                                                    int size) {
    // AddField and SetName both report a change. The update bracket holds the reports together
    // until the remaining members are filled in.
    BeginUpdate();
    TvtMetadataField* f = AddField();
    f->SetName(&name);
    f->FieldType = type;
    f->AltName = altName;
    f->LongDescription = longDescription;
    f->ShortDescription = shortDescription;
    f->ReadOnly = readOnly;
    f->Nullable = nullable;
    f->Size = size;
    EndUpdate();
    return f;
}

TvtMetadataField* TvtMetadataFieldsList::AddFieldByName(const std::string& text) {
    // The name is parsed before a field is added, so a bad text throws and leaves the list as it
    // was.
    auto name = context_ ? context_->StrToQualifiedName(text) : nullptr;
    if (!name) ThrowBadObjectName();
    return AddFieldEx(*name, ftUnknown, "", "", "", false, true, 0);
}

// An identifier token is copied as it is, quoting included, while another token is parsed from its
// text. A node that is no token at all throws.
TvtMetadataField* TvtMetadataFieldsList::AddFieldFromToken(const TastNode& token) {
    if (auto* id = dynamic_cast<const TastTokenIdentifier*>(&token)) {
        auto name = NewName(context_);
        name->AddPart(id->Clone(context_));
        return AddFieldEx(*name, ftUnknown, "", "", "", false, true, 0);
    }
    if (auto* t = dynamic_cast<const TastToken*>(&token)) return AddFieldByName(t->GetText());
    ThrowBadObjectName();
}

TvtMetadataField* TvtMetadataFieldsList::AddFieldFromColumn(const TColumnInfo& column, bool readOnly) {
    TvtMetadataField* f = AddField();
    f->AssignFromColumn(column, readOnly);
    return f;
}

TvtMetadataField* TvtMetadataFieldsList::AddCopy(const TvtMetadataField& field) {
    TvtMetadataField* f = AddField();
    f->Assign(field);
    return f;
}

// With a syntax provider the text is parsed and compared by the dialect's rules, and a text that
// does not parse is simply not found. Without one, fields whose name has a single part are
// compared without regard to letter case, and names of several parts are passed over.
int TvtMetadataFieldsList::IndexOfName(const std::string& text) const {
    if (context_ && context_->GetSyntaxProvider()) {
        auto name = context_->StrToQualifiedName(text);
        if (!name) return -1;
        return IndexOf(*name);
    }
    const std::string upper = Utf8UpperCase(text);
    for (int i = 0; i < GetCount(); ++i) {
        const TSQLQualifiedName& n = GetField(i)->GetName();
        if (n.GetCount() == 1 && Utf8UpperCase(static_cast<const TastToken*>(n.GetToken(0))->GetText()) == upper)
            return i;
    }
    return -1;
}

int TvtMetadataFieldsList::IndexOf(const TSQLQualifiedName& name) const {
    // Exactly that name first, else the only one the comparison takes for it.
    int found = -1, matches = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const TSQLQualifiedName& n = GetField(i)->GetName();
        if (!SameNameValues(context_, &n, &name)) continue;
        if (SameNameTexts(n, name)) return i;
        // Loose matches are counted while the search goes on, because an exact match may still
        // follow and wins over them.
        if (matches++ == 0) found = i;
    }
    // Two loose matches without an exact one are ambiguous and give -1. If a dialect takes Id and
    // ID for equal and the list holds both, then ID finds the second field, while id finds none.
    return matches == 1 ? found : -1;
}

void TvtMetadataFieldsList::Assign(const TvtMetadataFieldsList& source) {
    if (&source == this) return;
    BeginUpdate();
    Clear();
    SetCapacity(source.GetCount());
    for (int i = 0; i < source.GetCount(); ++i) {
        // The field is filled before it enters the list. Append is used in place of AddField,
        // which would set Loaded whatever the source says.
        auto f = std::make_unique<TvtMetadataField>(this, context_);
        f->Assign(*source.GetField(i));
        Append(std::move(f));
    }
    // Copied apart from the items, so that a list loaded with no fields stays different from one
    // that was not loaded yet.
    Loaded = source.Loaded;
    EndUpdate();
}

std::unique_ptr<TvtMetadataCollectionItemBase> TvtMetadataFieldsList::NewItem() {
    return std::make_unique<TvtMetadataField>(this, context_);
}

// ---- relations

TvtMetadataRelation::TvtMetadataRelation(TvtMetadataCollectionBase* collection, TvtBaseSQLContext* context)
    : TvtMetadataCollectionItemBase(collection, context),
      KeyFields(this, context),
      ChildFields(this, context),
      childDatabase_(NewName(context)),
      childSchema_(NewIdentifier(context)),
      childName_(NewIdentifier(context)),
      childFullName_(NewName(context)) {}

void TvtMetadataRelation::SetKeyCardinality(TvtCardinality value) {
    if (value == keyCardinality_) return;
    keyCardinality_ = value;
    Changed();
}

void TvtMetadataRelation::SetChildCardinality(TvtCardinality value) {
    if (value == childCardinality_) return;
    childCardinality_ = value;
    Changed();
}

// The three child setters rebuild the full child name, and through it report the change. A null
// argument empties the part.
void TvtMetadataRelation::SetChildDatabase(const TSQLQualifiedName* name) {
    childDatabase_ = CopyName(name, context_);
    UpdateChildFullName();
}

void TvtMetadataRelation::SetChildSchema(const TastTokenIdentifier* schema) {
    childSchema_ = CopyIdentifier(schema, context_);
    UpdateChildFullName();
}

void TvtMetadataRelation::SetChildName(const TastTokenIdentifier* name) {
    childName_ = CopyIdentifier(name, context_);
    UpdateChildFullName();
}

// Derives the full name from database, schema and name; db, s and t give db.s.t, and without a
// schema db.t. The link name is dropped. Assign and LoadFromXML set the parts directly and
// therefore have to call this themselves.
void TvtMetadataRelation::UpdateChildFullName() {
    childFullName_ = childDatabase_->Clone(context_);
    childFullName_->SetLinkName(nullptr);
    if (!childSchema_->IsEmpty()) AddRightmost(*childFullName_, *childSchema_, context_);
    AddRightmost(*childFullName_, *childName_, context_);
    Changed();
}

void TvtMetadataRelation::Assign(const TvtMetadataRelation& s) {
    BeginUpdate();
    IsForeignKey = s.IsForeignKey;
    KeyFields.Assign(s.KeyFields);
    ChildFields.Assign(s.ChildFields);
    keyCardinality_ = s.keyCardinality_;
    childCardinality_ = s.childCardinality_;
    childDatabase_ = s.childDatabase_->Clone(context_);
    childSchema_ = s.childSchema_->Clone(context_);
    childName_ = s.childName_->Clone(context_);
    UpdateChildFullName();
    EndUpdate();
}

std::unique_ptr<TvtXMLElement> TvtMetadataRelation::SaveToXML(const std::string& tag) {
    auto e = TvtMetadataBase::SaveToXML(tag);
    if (IsForeignKey) e->SetAttribute("type", "fk");
    e->Append(KeyFields.SaveToXML("key_fields", "field_name"));
    // Written even when the text is empty, because LoadFromXML reads a missing tag as cardOne and
    // an empty one as cardNone. The child side follows the same rule with cardMany as its default.
    e->AddValue("key_cardinality", CardinalityToText(keyCardinality_));
    if (childDatabase_->GetCount() > 0) e->Append(QualifiedNameToXML(*childDatabase_, "child_database"));
    if (!childSchema_->IsEmpty()) e->Append(IdentifierToXML(*childSchema_, "child_schema"));
    e->Append(IdentifierToXML(*childName_, "child_name"));
    e->Append(ChildFields.SaveToXML("child_fields", "field_name"));
    e->AddValue("child_cardinality", CardinalityToText(childCardinality_));
    return e;
}

void TvtMetadataRelation::LoadFromXML(const TXMLNode& e) {
    const std::string* type = e.FindAttribute("type");
    IsForeignKey = type && Utf8UpperCase(*type) == "FK";
    if (const TXMLNode* n = FindXMLChildElement("key_fields", e)) KeyFields.LoadFromXML(*n, "field_name");
    std::string v;
    // Three cases: no tag gives cardOne, an empty tag cardNone, and a filled one is translated, so
    // * gives cardMany. A relation written without cardinalities is thus read as one to many.
    keyCardinality_ = GetXMLChildValue(e, "key_cardinality", v) ? (v.empty() ? cardNone : TextToCardinality(v)) : cardOne;
    if (const TXMLNode* n = FindXMLChildElement("child_database", e)) QualifiedNameFromXML(*childDatabase_, *n);
    if (const TXMLNode* n = FindXMLChildElement("child_schema", e)) IdentifierFromXML(*childSchema_, *n);
    if (const TXMLNode* n = FindXMLChildElement("child_name", e)) IdentifierFromXML(*childName_, *n);
    UpdateChildFullName();
    if (const TXMLNode* n = FindXMLChildElement("child_fields", e)) ChildFields.LoadFromXML(*n, "field_name");
    childCardinality_ =
        GetXMLChildValue(e, "child_cardinality", v) ? (v.empty() ? cardNone : TextToCardinality(v)) : cardMany;
}

// Finds a relation by its child object and its field pairs; null for the schema or the name stands
// for an empty one. Cardinalities and IsForeignKey are not compared, so relations that differ in
// nothing else count as the same.
int TvtMetadataRelationsList::IndexOfRelation(const TSQLQualifiedNamesList& keyFields,
                                              const TastTokenIdentifier* childSchema,
                                              const TSQLQualifiedName* childDatabase,
                                              const TSQLQualifiedNamesList& childFields,
                                              const TastTokenIdentifier* childName) const {
    auto emptyId = NewIdentifier(context_);
    const TastTokenIdentifier& schema = childSchema ? *childSchema : *emptyId;
    const TastTokenIdentifier& name = childName ? *childName : *emptyId;
    for (int i = 0; i < GetCount(); ++i) {
        const TvtMetadataRelation* r = GetRelation(i);
        // Equal counts are checked first, because the loops below run over the counts of the
        // arguments and would otherwise reach past the end of the shorter lists.
        if (r->KeyFields.Count() != keyFields.GetCount() || r->ChildFields.Count() != childFields.GetCount()) continue;
        if (!SameIds(context_, r->GetChildName(), name) || !SameIds(context_, r->GetChildSchema(), schema)) continue;
        if (!SameNameValues(context_, &r->GetChildDatabase(), childDatabase)) continue;
        bool same = true;
        // Fields are compared position by position. The same fields in another order make a
        // different relation, since key field k belongs to child field k.
        for (int k = 0; same && k < keyFields.GetCount(); ++k)
            same = SameNameValues(context_, r->KeyFields.Items(k), keyFields.GetName(k));
        for (int k = 0; same && k < childFields.GetCount(); ++k)
            same = SameNameValues(context_, r->ChildFields.Items(k), childFields.GetName(k));
        if (same) return i;
    }
    return -1;
}

void TvtMetadataRelationsList::Assign(const TvtMetadataRelationsList& source) {
    if (&source == this) return;
    BeginUpdate();
    Clear();
    for (int i = 0; i < source.GetCount(); ++i) AddRelation()->Assign(*source.GetRelation(i));
    EndUpdate();
}

std::unique_ptr<TvtMetadataCollectionItemBase> TvtMetadataRelationsList::NewItem() {
    return std::make_unique<TvtMetadataRelation>(this, context_);
}

// ---- parameters

TvtMetadataParameter::TvtMetadataParameter(TvtMetadataCollectionBase* collection, TvtBaseSQLContext* context)
    : TvtMetadataCollectionItemBase(collection, context), name_(NewIdentifier(context)) {}

// Null gives an empty name, as with the other setters of identifiers.
void TvtMetadataParameter::SetName(const TastTokenIdentifier* name) {
    name_ = CopyIdentifier(name, context_);
    Changed();
}

void TvtMetadataParameter::Assign(const TvtMetadataParameter& s) {
    name_ = s.name_->Clone(context_);
    AltName = s.AltName;
    FieldType = s.FieldType;
    Size = s.Size;
    Precision = s.Precision;
    Scale = s.Scale;
    ParamType = s.ParamType;
    ShortDescription = s.ShortDescription;
    LongDescription = s.LongDescription;
    Changed();
}

std::unique_ptr<TvtXMLElement> TvtMetadataParameter::SaveToXML(const std::string& tag) {
    auto e = TvtMetadataBase::SaveToXML(tag);
    e->Append(IdentifierToXML(*name_, "name"));
    AddTextIfAny(*e, "alt_name", AltName);
    // Written without a platform attribute, unlike the type of a field. LoadFromXML reads it by
    // the general rule, so a DbType name is accepted here too.
    e->AddValue("type", static_cast<int>(FieldType));
    AddIntIfAny(*e, "size", Size);
    AddIntIfAny(*e, "precision", Precision);
    AddIntIfAny(*e, "scale", Scale);
    e->AddValue("param_type", static_cast<int>(ParamType));
    AddTextIfAny(*e, "descr", ShortDescription);
    AddTextIfAny(*e, "long_descr", LongDescription);
    return e;
}

void TvtMetadataParameter::LoadFromXML(const TXMLNode& e) {
    if (const TXMLNode* n = FindXMLChildElement("name", e)) IdentifierFromXML(*name_, *n);
    AltName = ReadTextChild(e, "alt_name");
    ShortDescription = ReadTextChild(e, "descr");
    LongDescription = ReadTextChild(e, "long_descr");
    std::string v;
    FieldType = ClampFieldType(GetXMLChildValue(e, "type", v) ? GeneralTypeCode(v) : 0);
    Size = ReadIntChild(e, "size");
    Precision = ReadIntChild(e, "precision");
    Scale = ReadIntChild(e, "scale");
    const int pt = ReadIntChild(e, "param_type");
    // A number outside the range from ptUnknown to ptResult becomes ptUnknown instead of an
    // invalid enum value. A missing tag reads as 0 and takes the same check.
    ParamType = pt >= ptUnknown && pt <= ptResult ? static_cast<TParamType>(pt) : ptUnknown;
}

// Sets Loaded, on which TvtMetadataProcedure::GetFieldsQuerySQL depends: it builds no query until
// the parameters are known.
TvtMetadataParameter* TvtMetadataParametersList::AddParameter() {
    Loaded = true;
    return static_cast<TvtMetadataParameter*>(AddItem());
}

void TvtMetadataParametersList::Assign(const TvtMetadataParametersList& source) {
    if (&source == this) return;
    BeginUpdate();
    Clear();
    for (int i = 0; i < source.GetCount(); ++i)
        static_cast<TvtMetadataParameter*>(AddItem())->Assign(*source.GetParameter(i));
    // The items were added through AddItem, which leaves the flag alone. Copying it keeps a
    // procedure without parameters apart from one whose parameters are still unknown.
    Loaded = source.Loaded;
    EndUpdate();
}

std::unique_ptr<TvtMetadataCollectionItemBase> TvtMetadataParametersList::NewItem() {
    return std::make_unique<TvtMetadataParameter>(this, context_);
}

// ---- objects

TvtMetadataObject::TvtMetadataObject(TvtUpdatablePersistent* owner, TvtBaseSQLContext* context)
    : TvtMetadataBase(owner, context),
      container_(dynamic_cast<TvtMetadataContainer*>(owner)),
      lifeToken_(std::make_shared<char>(0)),
      linkName_(NewIdentifier(context)),
      database_(NewName(context)),
      schema_(NewIdentifier(context)),
      name_(NewIdentifier(context)),
      fullName_(NewName(context)),
      fields_(this, context),
      relations_(this, context) {}

TvtMetadataObject::~TvtMetadataObject() = default;

// container_ is a second, typed view of the owner that the constructor gets by a cast. Both have
// to change together, or name changes would be reported to the wrong container.
void TvtMetadataObject::RebindContainer(TvtMetadataContainer* container) {
    container_ = container;
    SetOwner(container);
}

// Clones are made through this virtual method, so that a copy has the class of its source even
// when the caller knows it as a plain object.
std::unique_ptr<TvtMetadataObject> TvtMetadataObject::NewOfSameClass(TvtUpdatablePersistent* owner,
                                                                     TvtBaseSQLContext* context) const {
    return std::make_unique<TvtMetadataObject>(owner, context);
}

// Assign copies what the object classes have in common; what procedures and synonyms add is copied
// after it. The result belongs to the caller and is in no container list yet, so the hash does not
// know it before AddObject.
std::unique_ptr<TvtMetadataObject> TvtMetadataObject::CloneMetadata(const TvtMetadataObject& source,
                                                                    TvtUpdatablePersistent* owner,
                                                                    TvtBaseSQLContext* context) {
    auto o = source.NewOfSameClass(owner, context);
    o->Assign(source);
    if (auto* p = dynamic_cast<TvtMetadataProcedure*>(o.get()))
        p->AssignProcedure(static_cast<const TvtMetadataProcedure&>(source));
    // This has to follow Assign. While the copy still has no reference, Assign writes the fields
    // and relations into the copy's own lists. With the reference set first, SetFields would pass
    // them on and overwrite the lists of the referenced object in the target container.
    if (auto* s = dynamic_cast<TvtMetadataSynonym*>(o.get()))
        s->AssignSynonym(static_cast<const TvtMetadataSynonym&>(source));
    return o;
}

void TvtMetadataObject::SetLinkName(const TastTokenIdentifier* link) {
    linkName_ = CopyIdentifier(link, context_);
    UpdateFullName();
    Changed();
}

void TvtMetadataObject::SetDatabase(const TSQLQualifiedName* database) {
    database_ = CopyName(database, context_);
    // A link inside the database name is removed, because the object keeps its link in linkName_
    // and UpdateFullName adds it from there.
    database_->SetLinkName(nullptr);
    UpdateFullName();
    Changed();
}

void TvtMetadataObject::SetSchema(const TastTokenIdentifier* schema) {
    schema_ = CopyIdentifier(schema, context_);
    UpdateFullName();
    Changed();
}

void TvtMetadataObject::SetName(const TastTokenIdentifier* name) {
    name_ = CopyIdentifier(name, context_);
    UpdateFullName();
    Changed();
}

// Rebuilds the full name from the separate parts and tells the container, which files the object
// again under its name. Code that sets link, database, schema or name directly must call this, or
// FindObject would search by a stale name. An empty schema is left out, so db and t give db.t.
void TvtMetadataObject::UpdateFullName() {
    fullName_ = database_->Clone(context_);
    fullName_->SetLinkName(nullptr);
    if (!schema_->IsEmpty()) AddRightmost(*fullName_, *schema_, context_);
    AddRightmost(*fullName_, *name_, context_);
    if (!linkName_->IsEmpty()) fullName_->SetLinkName(linkName_->Clone(context_));
    if (container_) container_->ObjectNameChanged(*this);
}

void TvtMetadataObject::SetAltName(const std::string& text) {
    if (text == altName_) return;
    altName_ = text;
    // The hash is brought up to date before the change is reported, so that a listener already
    // finds the object under its new alternative name.
    if (container_) container_->ObjectAltNameChanged(*this);
    Changed();
}

// Makes the object virtual: its columns then come from the given FROM source and not from the
// catalog. Text and tree are replaced together after parsing succeeded, so a failed call leaves
// the former pair. Empty text removes both.
void TvtMetadataObject::SetExpression(const std::string& text) {
    if (text == expression_) return;
    if (text.empty()) {
        expression_.clear();
        expressionAST_.reset();
        return;
    }
    if (!context_) ThrowNoSyntaxProvider();
    std::unique_ptr<TastNode> tree;
    try {
        tree = context_->ParseFromSource(text);
    } catch (const EvtSQLError& e) {
        // The parser's error is raised again with a text that says which kind of expression was
        // wrong. Token, position, column and line are carried over, so that an editor can still
        // mark the place.
        EvtSQLError err = EvtSQLError::CreateForToken(
            vtQBLocalizedString("vtQBBadFromObjectExpression", "Invalid FROM object expression") + ": " + e.what(),
            e.TokenText);
        err.Position = e.Position;
        err.Column = e.Column;
        err.Line = e.Line;
        throw err;
    }
    auto* source = dynamic_cast<TSQLFromSource*>(tree.get());
    if (!source) throw Exception(vtQBLocalizedString("vtQBBadFromObjectExpression", "Invalid FROM object expression"));
    // The tree gives up its pointer before expressionAST_ takes it, as two owners would delete the
    // node twice. Until the cast has succeeded the tree stays the owner, so that a node of the
    // wrong class is freed when the exception leaves.
    tree.release();
    expressionAST_.reset(source);
    expression_ = text;
}

void TvtMetadataObject::SetFields(const TvtMetadataFieldsList& fields) {
    if (&fields != &fields_) fields_.Assign(fields);
}

void TvtMetadataObject::SetRelations(const TvtMetadataRelationsList& relations) {
    if (&relations != &relations_) relations_.Assign(relations);
}

// Loads nothing and throws when there is no syntax provider. Tables, views, procedures and
// synonyms replace it with a call to their dialect loader.
void TvtMetadataObject::LoadObjectMetadata() {
    // A plain object has no dialect loader of its own.
    RequireSyntax(context_);
}

void TvtMetadataObject::LoadOwnFields() {}

// Fills the field list once; a list flagged Loaded ends the call at once, and for a synonym that
// is the flag of the referenced object. The container is told before and after the load. If the
// load throws, the guard and the update bracket are undone and the exception goes on, so the load
// can be tried again.
void TvtMetadataObject::LoadFields() {
    if (GetFields().Loaded) return;
    // A virtual object's expression that reads the object itself would load
    // its columns for ever.
    if (loadingFields_)
        throw Exception(vtQBLocalizedString("vtQBBadFromObjectExpression", "Invalid FROM object expression") +
                        ": the columns of \"" + fullName_->GetText() + "\" depend on themselves");
    loadingFields_ = true;
    BeginUpdate();
    try {
        if (container_) container_->DoObjectMetadataLoading(*this);
        if (IsVirtual()) {
            // The expression has to be prepared before its fields are asked for. That step can
            // load the columns of the objects it reads, and this is how a call can come back to
            // the same object and meet the guard above.
            RunPrepareAndFixup(*expressionAST_);
            SetFields(expressionAST_->GetFields());
            TvtMetadataFieldsList& f = GetFields();
            // Runs from the end, because Delete moves the later fields down and a forward loop
            // would skip the neighbour of a deleted one. Fields that carry an expression of their
            // own are dropped from what the source gives.
            for (int i = f.GetCount() - 1; i >= 0; --i)
                if (f.GetField(i)->IsVirtualCalculatedField()) f.Delete(i);
            // Set by hand, since the list was copied along with the flag of the source. Without it
            // each later call would prepare the expression again.
            f.Loaded = true;
        } else {
            // A catalog object needs both providers: the dialect to word the queries and the
            // metadata provider to run them. A virtual object does not come through this check.
            if (!context_ || !context_->GetSyntaxProvider()) ThrowNoSyntaxProvider();
            if (!context_->GetMetadataProvider()) ThrowNoMetadataProvider();
            LoadObjectMetadata();
        }
        if (container_) container_->DoObjectMetadataLoaded(*this);
    } catch (...) {
        loadingFields_ = false;
        EndUpdate();
        throw;
    }
    loadingFields_ = false;
    EndUpdate();
}

std::string TvtMetadataObject::GetFieldsQuerySQL(const std::string& fieldList) {
    return RequireSyntax(context_).GetFieldsQuerySQL(fieldList, fullName_->GetExpandedText());
}

// Builds the name as it is to be written, leaving out defaults where the skipping mode allows.
// Take database db and schema dbo, both defaults, and the name t: opsSkipNone gives db.dbo.t,
// opsSkipAll gives t, and another mode gives dbo.t. If the object lies in db2, which is not the
// default, opsSkipAll still gives db2.dbo.t. A linked object is written in full.
std::unique_ptr<TSQLQualifiedName> TvtMetadataObject::BuildQualifiedName(bool withDatabase, bool withSchema,
                                                                         TvtObjectPrefixSkipping skipping,
                                                                         bool withName) const {
    auto n = NewName(context_);
    const bool hasLink = !linkName_->IsEmpty();
    // True also when the object has no database or the caller did not ask for one, so that the
    // schema may still be skipped in those cases.
    bool databaseOmitted = true;
    if (withDatabase && database_->GetCount() > 0) {
        databaseOmitted = false;
        if (!hasLink && skipping != opsSkipNone && container_ &&
            SameNameValues(context_, database_.get(), &container_->GetDefaultDatabase()))
            databaseOmitted = true;
        if (!databaseOmitted) AddParts(*n, *database_, context_);
    }
    if (withSchema && !schema_->IsEmpty()) {
        // The schema may go only if no database stands before it. Otherwise db.dbo.t would shrink
        // to db.t, and db would be read as the schema.
        const bool skip = !hasLink && skipping == opsSkipAll && databaseOmitted && container_ &&
                          container_->DefaultSchemas().ContainsIdentifier(*schema_);
        if (!skip) AddRightmost(*n, *schema_, context_);
    }
    if (withName) AddRightmost(*n, *name_, context_);
    if (withDatabase && hasLink) n->SetLinkName(linkName_->Clone(context_));
    return n;
}

std::string TvtMetadataObject::GetQualifiedNameSQL(bool withDatabase, bool withSchema, TSQLBuilder& builder,
                                                   bool withName) const {
    auto n = BuildQualifiedName(withDatabase, withSchema, builder.GetObjectPrefixSkipping(), withName);
    return BuildNodeSQL(*n, builder);
}

// Copies the part common to the object classes and clones the nodes into this context. What
// procedures and synonyms add is not copied here; CloneMetadata does that.
void TvtMetadataObject::Assign(const TvtMetadataObject& s) {
    if (&s == this) return;
    BeginUpdate();
    linkName_ = s.linkName_->Clone(context_);
    database_ = s.database_->Clone(context_);
    schema_ = s.schema_->Clone(context_);
    name_ = s.name_->Clone(context_);
    // The four parts were set directly, so the full name and the place in the hash are brought up
    // to date here in one step.
    UpdateFullName();
    expression_ = s.expression_;
    expressionAST_ = s.expressionAST_ ? s.expressionAST_->CloneAs<TSQLFromSource>(context_) : nullptr;
    System = s.System;
    Visible = s.Visible;
    SetAltName(s.altName_);
    Description = s.Description;
    LongDescription = s.LongDescription;
    // The cast is needed because GetFields is not const. If the source is a synonym that resolves,
    // this reads the columns of the object it refers to, and the copy receives those.
    SetFields(const_cast<TvtMetadataObject&>(s).GetFields());
    SetRelations(const_cast<TvtMetadataObject&>(s).GetRelations());
    Changed();
    EndUpdate();
}

std::unique_ptr<TvtXMLElement> TvtMetadataObject::SaveToXML(const std::string& tag) {
    auto e = TvtMetadataBase::SaveToXML(tag);
    if (!linkName_->IsEmpty()) e->Append(IdentifierToXML(*linkName_, "dblink"));
    if (database_->GetCount() > 0) e->Append(QualifiedNameToXML(*database_, "database"));
    if (!schema_->IsEmpty()) e->Append(IdentifierToXML(*schema_, "schema"));
    e->Append(IdentifierToXML(*name_, "name"));
    AddTextIfAny(*e, "alt_name", altName_);
    if (IsVirtual()) e->AddValue("expression", expression_);
    // System and visible are written whatever their value, because LoadFromXML leaves a flag alone
    // when its tag is missing.
    e->AddBool("system", System);
    e->AddBool("visible", Visible);
    AddTextIfAny(*e, "descr", Description);
    AddTextIfAny(*e, "long_descr", LongDescription);
    // A saved catalog carries the columns of every object that can be loaded.
    TvtMetadataFieldsList* fields = FieldsForXML();
    // Saving can therefore query the database, and a failure there ends the save with an
    // exception. An offline container, or an object without a container, is saved with the fields
    // it has; a list that is not loaded is left out.
    if (fields && !fields->Loaded && container_ && !container_->GetOffline()) {
        LoadFields();
        fields = FieldsForXML();
    }
    if (fields && fields->Loaded) e->Append(fields->SaveToXML("fields"));
    if (GetRelations().GetCount() > 0) e->Append(GetRelations().SaveToXML("relations"));
    SaveExtraXML(*e);
    return e;
}

// Unlike a field, an object keeps the values whose tags are missing. The name parts are read
// straight into the members, and the full name is built once after the last of them.
void TvtMetadataObject::LoadFromXML(const TXMLNode& e) {
    if (const TXMLNode* n = FindXMLChildElement("dblink", e)) IdentifierFromXML(*linkName_, *n);
    if (const TXMLNode* n = FindXMLChildElement("database", e)) QualifiedNameFromXML(*database_, *n);
    if (const TXMLNode* n = FindXMLChildElement("schema", e)) IdentifierFromXML(*schema_, *n);
    if (const TXMLNode* n = FindXMLChildElement("name", e)) IdentifierFromXML(*name_, *n);
    UpdateFullName();
    std::string v;
    if (GetXMLChildValue(e, "alt_name", v)) SetAltName(v);
    if (GetXMLChildValue(e, "expression", v)) SetExpression(v);
    if (GetXMLChildValue(e, "system", v)) System = XMLTextToBool(v);
    if (GetXMLChildValue(e, "visible", v)) Visible = XMLTextToBool(v);
    if (GetXMLChildValue(e, "descr", v)) Description = v;
    if (GetXMLChildValue(e, "long_descr", v)) LongDescription = v;
    // Fields and relations are this object's own lists, also for a synonym.
    if (const TXMLNode* f = FindXMLChildElement("fields", e)) {
        fields_.Clear();
        bool any = false;
        for (int i = 0; i < f->ChildCount(); ++i) {
            const TXMLNode* c = f->GetChild(i);
            if (c->Name() != "field") continue;
            fields_.AddField()->LoadFromXML(*c);
            any = true;
        }
        // A fields element without a single field does not count as loaded, so LoadFields will
        // still ask the database later.
        fields_.Loaded = any;
    } else {
        fields_.Clear();
    }
    if (const TXMLNode* r = FindXMLChildElement("relations", e)) {
        // The old relations go only when the XML has a relations element. Without one they stay,
        // whereas the fields are cleared in both cases.
        relations_.Clear();
        for (int i = 0; i < r->ChildCount(); ++i) {
            const TXMLNode* c = r->GetChild(i);
            if (c->Name() == "relation") relations_.AddRelation()->LoadFromXML(*c);
        }
    }
    LoadExtraXML(e);
}

// Writes the NewOfSameClass of one class, which needs a constructor taking owner and context. A
// further object class needs its own line below; one that inherited the plain version would be
// cloned as a TvtMetadataObject.
#define TW_META_KIND_CLONE(Class)                                                                      \
    std::unique_ptr<TvtMetadataObject> Class::NewOfSameClass(TvtUpdatablePersistent* owner,             \
                                                             TvtBaseSQLContext* context) const {        \
        return std::make_unique<Class>(owner, context);                                                 \
    }
TW_META_KIND_CLONE(TvtMetadataTable)
TW_META_KIND_CLONE(TvtMetadataView)
TW_META_KIND_CLONE(TvtMetadataProcedure)
TW_META_KIND_CLONE(TvtMetadataSynonym)
#undef TW_META_KIND_CLONE

void TvtMetadataTable::LoadObjectMetadata() { RequireSyntax(context_).LoadTableMetadata(*context_, *this); }
void TvtMetadataView::LoadObjectMetadata() { RequireSyntax(context_).LoadViewMetadata(*context_, *this); }

// Tables and views each have their own query in the dialect. The name is passed in its expanded
// form, as for a plain object.
std::string TvtMetadataTable::GetFieldsQuerySQL(const std::string& fieldList) {
    return RequireSyntax(context_).GetTableFieldsQuerySQL(fieldList, GetFullName().GetExpandedText());
}

std::string TvtMetadataView::GetFieldsQuerySQL(const std::string& fieldList) {
    return RequireSyntax(context_).GetViewFieldsQuerySQL(fieldList, GetFullName().GetExpandedText());
}

TvtMetadataProcedure::TvtMetadataProcedure(TvtUpdatablePersistent* owner, TvtBaseSQLContext* context)
    : TvtMetadataObject(owner, context), parameters_(this, context) {}

void TvtMetadataProcedure::LoadObjectMetadata() { RequireSyntax(context_).LoadProcedureMetadata(*context_, *this); }

std::string TvtMetadataProcedure::GetFieldsQuerySQL(const std::string& fieldList) {
    // The call cannot be worded before the number of parameters is known, so the answer is an
    // empty text until then.
    if (!parameters_.Loaded) return "";
    std::string args;
    // One null for each parameter, whatever its direction: three parameters give null,null,null,
    // and none gives an empty text.
    for (int i = 0; i < parameters_.GetCount(); ++i) args += (i ? ",null" : "null");
    return RequireSyntax(context_).GetProcedureFieldsQuerySQL(fieldList, GetFullName().GetExpandedText(), args);
}

void TvtMetadataProcedure::SetParameters(const TvtMetadataParametersList& parameters) {
    parameters_.Assign(parameters);
}

void TvtMetadataProcedure::AssignProcedure(const TvtMetadataProcedure& source) { SetParameters(source.parameters_); }

TvtMetadataSynonym::TvtMetadataSynonym(TvtUpdatablePersistent* owner, TvtBaseSQLContext* context)
    : TvtMetadataObject(owner, context),
      refDatabase_(NewName(context)),
      refSchema_(NewIdentifier(context)),
      refName_(NewIdentifier(context)),
      refShortName_(NewName(context)),
      refFullName_(NewName(context)) {}

void TvtMetadataSynonym::SetRefDatabase(const TSQLQualifiedName* name) {
    refDatabase_ = CopyName(name, context_);
    UpdateRefNames();
}

void TvtMetadataSynonym::SetRefSchema(const TastTokenIdentifier* schema) {
    refSchema_ = CopyIdentifier(schema, context_);
    UpdateRefNames();
}

void TvtMetadataSynonym::SetRefName(const TastTokenIdentifier* name) {
    refName_ = CopyIdentifier(name, context_);
    UpdateRefNames();
}

// Keeps two forms of the target's name in step with its parts. With db, s and t the short name is
// s.t and the full name db.s.t. Neither has a link.
void TvtMetadataSynonym::UpdateRefNames() {
    refShortName_ = NewName(context_);
    if (!refSchema_->IsEmpty()) AddRightmost(*refShortName_, *refSchema_, context_);
    AddRightmost(*refShortName_, *refName_, context_);
    refFullName_ = refDatabase_->Clone(context_);
    refFullName_->SetLinkName(nullptr);
    if (!refSchema_->IsEmpty()) AddRightmost(*refFullName_, *refSchema_, context_);
    AddRightmost(*refFullName_, *refName_, context_);
    Changed();
}

namespace {

// Goes one step along a chain of synonyms. The parts have to match as they are: the container's
// default database and schemas are not filled in here. Without a container or a target name there
// is nothing to find.
TvtMetadataObject* DirectReference(const TvtMetadataSynonym& s) {
    if (s.GetRefName().IsEmpty() || !s.GetContainer()) return nullptr;
    return s.GetContainer()->FindObjectByParts(&s.GetRefName(), &s.GetRefSchema(), &s.GetRefDatabase());
}

}  // namespace

// Answers the direct target, which may be a synonym itself; the loop after it merely makes sure
// that the chain ends. If A refers to B and B to table C, the answer for A is B, and B's own
// methods lead on to C.
TvtMetadataObject* TvtMetadataSynonym::GetReferencedObject() const {
    TvtMetadataObject* o = DirectReference(*this);
    // A chain of synonyms that comes back here refers to nothing: following
    // it would never end. A chain longer than the catalog is such a loop too.
    int left = GetContainer() ? GetContainer()->GetCount() : 0;
    // If A refers to B and B back to A, the walk meets this and gives null. If X refers to A in
    // such a pair, X is not part of the loop, and the count stops the walk: with three objects it
    // drops from 3 below 0 and the answer is null as well.
    for (const TvtMetadataObject* at = o; at; --left) {
        if (at == this || left < 0) return nullptr;
        const auto* synonym = dynamic_cast<const TvtMetadataSynonym*>(at);
        at = synonym ? DirectReference(*synonym) : nullptr;
    }
    return o;
}

// Hands out the referenced object's own list, so a synonym and its target share one set of fields
// and one Loaded flag. The synonym's own list serves when the target is not found, for example in
// a catalog that lacks it.
TvtMetadataFieldsList& TvtMetadataSynonym::GetFields() {
    if (TvtMetadataObject* o = GetReferencedObject()) return o->GetFields();
    return TvtMetadataObject::GetFields();
}

// Writes through to the referenced object, where the change is visible to other users of that
// object too.
void TvtMetadataSynonym::SetFields(const TvtMetadataFieldsList& fields) {
    if (TvtMetadataObject* o = GetReferencedObject()) return o->SetFields(fields);
    TvtMetadataObject::SetFields(fields);
}

TvtMetadataRelationsList& TvtMetadataSynonym::GetRelations() {
    if (TvtMetadataObject* o = GetReferencedObject()) return o->GetRelations();
    return TvtMetadataObject::GetRelations();
}

void TvtMetadataSynonym::SetRelations(const TvtMetadataRelationsList& relations) {
    if (TvtMetadataObject* o = GetReferencedObject()) return o->SetRelations(relations);
    TvtMetadataObject::SetRelations(relations);
}

// Loading the target is enough, because GetFields answers the target's list. The dialect is asked
// about the synonym itself when the target is not in the container.
void TvtMetadataSynonym::LoadObjectMetadata() {
    if (TvtMetadataObject* o = GetReferencedObject()) return o->LoadFields();
    RequireSyntax(context_).LoadSynonymMetadata(*context_, *this);
}

std::string TvtMetadataSynonym::GetFieldsQuerySQL(const std::string& fieldList) {
    return RequireSyntax(context_).GetSynonymFieldsQuerySQL(fieldList, GetFullName().GetExpandedText());
}

void TvtMetadataSynonym::AssignSynonym(const TvtMetadataSynonym& s) {
    refDatabase_ = s.refDatabase_->Clone(context_);
    refSchema_ = s.refSchema_->Clone(context_);
    refName_ = s.refName_->Clone(context_);
    UpdateRefNames();
}

// The columns saved with a synonym are those of its target when that is found. On loading they go
// into the synonym's own list.
TvtMetadataFieldsList* TvtMetadataSynonym::FieldsForXML() { return &GetFields(); }

void TvtMetadataSynonym::SaveExtraXML(TvtXMLElement& e) {
    if (refDatabase_->GetCount() > 0) e.Append(QualifiedNameToXML(*refDatabase_, "ref_database"));
    if (!refSchema_->IsEmpty()) e.Append(IdentifierToXML(*refSchema_, "ref_schema"));
    if (!refName_->IsEmpty()) e.Append(IdentifierToXML(*refName_, "ref_name"));
}

void TvtMetadataSynonym::LoadExtraXML(const TXMLNode& e) {
    if (const TXMLNode* n = FindXMLChildElement("ref_database", e)) QualifiedNameFromXML(*refDatabase_, *n);
    if (const TXMLNode* n = FindXMLChildElement("ref_schema", e)) IdentifierFromXML(*refSchema_, *n);
    if (const TXMLNode* n = FindXMLChildElement("ref_name", e)) IdentifierFromXML(*refName_, *n);
    UpdateRefNames();
}

// Builds the FROM entry for an object and ties the node to it. An alternative name stands in for
// the whole name as one single identifier, without database, schema or link. A null alias leaves
// the node without one.
std::unique_ptr<TSQLFromObject> CreateFromObjectNode(TvtBaseSQLContext* context, TvtMetadataObject& object,
                                                     const TastTokenIdentifier* alias) {
    auto node = TastNodeBase::New<TSQLFromObject>(context);
    auto name = TastNodeBase::New<TSQLDatabaseObject>(context);
    if (!object.GetAltName().empty()) {
        name->AddIdentifierPart(object.GetAltName(), false);
    } else {
        const TSQLQualifiedName& full = object.GetFullName();
        // Tokens are read from the rightmost to the outermost and each is added on the outside,
        // which restores the original order: t, s and db become db.s.t.
        for (int i = 0; i < full.GetCount(); ++i) name->AddQualifier(full.GetToken(i)->Clone(context));
        if (full.GetLinkName()) name->SetLinkName(full.GetLinkName()->Clone(context));
    }
    node->SetName(std::move(name));
    node->SetMetadataObject(&object);
    if (alias) {
        node->Alias.Set(TastNodeBase::New<TSQLAliasObjectAlias>(context));
        node->Alias->Name.Set(alias->Clone(context));
    }
    return node;
}

// ---- hash

uint32_t TvtMetadataObjectHash::HashText(const std::string& text) {
    // Mixes the upper-cased UTF-16 units, turning the hash left by two bits before each, so that
    // the order of the letters counts. For ab it is first 65, then 260 xor 66 = 326, and AB gives
    // the same. Empty text gives 0.
    uint32_t h = 0;
    auto mix = [&h](uint32_t unit) { h = ((h << 2) | (h >> 30)) ^ unit; };
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // A short way for plain ASCII that needs no upper-cased copy. It must mix exactly the units
    // the long way would, because a non-ASCII letter can have an ASCII capital, and two names
    // equal in upper case have to meet in one bucket.
    if (ascii) {
        for (unsigned char c : text) mix(c >= 'a' && c <= 'z' ? c - 32u : c);
        return h;
    }
    const std::string upper = Utf8UpperCase(text);
    size_t pos = 0;
    while (pos < upper.size()) {
        const char32_t cp = Utf8Next(upper, pos);
        if (cp >= 0x10000) {
            // A code point beyond the 16-bit range counts as its two surrogates. 0x1F600 leaves
            // 0xF600 after the subtraction and is mixed as 0xD83D and 0xDE00.
            const char32_t v = cp - 0x10000;
            mix(0xD800 + (v >> 10));
            mix(0xDC00 + (v & 0x3FF));
        } else {
            mix(cp);
        }
    }
    return h;
}

int TvtMetadataObjectHash::BucketOf(const std::string& key) const {
    return static_cast<int>(HashText(key) % static_cast<uint32_t>(buckets_.size()));
}

int TvtMetadataObjectHash::CalcUsedBuckets() const {
    int n = 0;
    for (const auto& b : buckets_)
        if (b) ++n;
    return n;
}

// Buckets are created when the first object is put into them, so a reader must expect a null
// bucket.
std::vector<TvtMetadataObject*>& TvtMetadataObjectHash::Slot(int index) {
    auto& b = buckets_[static_cast<size_t>(index)];
    if (!b) b = std::make_unique<std::vector<TvtMetadataObject*>>();
    return *b;
}

// Removes a single entry. An object whose name and alternative name fall into the same bucket
// stands there twice, and the other entry has to survive.
void TvtMetadataObjectHash::RemoveFrom(std::vector<TvtMetadataObject*>* bucket, TvtMetadataObject* object) {
    if (!bucket) return;
    auto it = std::find(bucket->begin(), bucket->end(), object);
    if (it != bucket->end()) bucket->erase(it);
}

// Files an object that is in the container list and ignores others. The full hash is kept in the
// object, so that FindByParts can reject most strangers in a bucket without comparing names.
void TvtMetadataObjectHash::FileName(TvtMetadataObject& o) {
    if (!o.InContainerList) return;
    const std::string& key = o.GetName().GetText();
    o.NameHash = HashText(key);
    // Objects without a name go to the last bucket, although their hash of 0 would put them into
    // the first. The find methods apply the same rule and must be changed together with this one.
    const int index = key.empty() ? GetBucketCount() - 1 : static_cast<int>(o.NameHash % buckets_.size());
    Slot(index).push_back(&o);
    o.NameBucket = index;
}

void TvtMetadataObjectHash::FileAltName(TvtMetadataObject& o) {
    if (!o.InContainerList || o.GetAltName().empty()) return;
    const int index = BucketOf(o.GetAltName());
    Slot(index).push_back(&o);
    o.AltNameBucket = index;
}

// Works from the bucket numbers stored in the object, not from its present names: these may have
// changed since it was filed, and their hash would lead to the wrong bucket. A number of -1 means
// not filed.
void TvtMetadataObjectHash::Unfile(TvtMetadataObject& o) {
    if (o.NameBucket >= 0) RemoveFrom(buckets_[static_cast<size_t>(o.NameBucket)].get(), &o);
    if (o.AltNameBucket >= 0) RemoveFrom(buckets_[static_cast<size_t>(o.AltNameBucket)].get(), &o);
    o.NameBucket = o.AltNameBucket = -1;
}

// Called after the name has changed. The old entry is found by the stored bucket number, and the
// new one is filed by the new text.
void TvtMetadataObjectHash::RefileName(TvtMetadataObject& o) {
    if (o.NameBucket >= 0) RemoveFrom(buckets_[static_cast<size_t>(o.NameBucket)].get(), &o);
    o.NameBucket = -1;
    FileName(o);
}

void TvtMetadataObjectHash::RefileAltName(TvtMetadataObject& o) {
    if (o.AltNameBucket >= 0) RemoveFrom(buckets_[static_cast<size_t>(o.AltNameBucket)].get(), &o);
    o.AltNameBucket = -1;
    FileAltName(o);
}

// Empties the buckets but leaves the bucket numbers in the objects as they are. Whoever calls this
// has to reset them, as Rehash does.
void TvtMetadataObjectHash::Clear() {
    for (auto& b : buckets_)
        if (b) b->clear();
}

bool IsMetadataTable(const TvtMetadataObject& o) { return o.GetKind() == mokTable; }
bool IsMetadataView(const TvtMetadataObject& o) { return o.GetKind() == mokView; }
bool IsMetadataProcedure(const TvtMetadataObject& o) { return o.GetKind() == mokProcedure; }

// ---- container

TvtMetadataContainer::TvtMetadataContainer(TvtBaseSQLContext* context, TvtUpdatablePersistent* owner,
                                           bool bindToContext)
    : TvtMetadataBase(owner, context),
      CustomAggregateFunctions(this, context),
      defaultDatabase_(NewName(context)),
      defaultSchemas_(TastNodeBase::New<TSQLIdentifiersCollection>(context)) {
    // A context that already has a container keeps it, even when binding was asked for.
    if (bindToContext && context && !context->GetMetadataContainer()) context->SetMetadataContainer(this);
}

// The update bracket is opened and left open, so that the change reported by Clear does not go out
// from a container that is being destroyed. The context is cut loose if it still points here, or
// it would keep a dangling pointer.
TvtMetadataContainer::~TvtMetadataContainer() {
    BeginUpdate();
    Clear();
    if (context_ && context_->GetMetadataContainer() == this) context_->SetMetadataContainer(nullptr);
}

// StructureChanged is lowered after the listeners have run, so that they can still tell a change
// of the object list from a lesser one.
void TvtMetadataContainer::DoChanged() {
    TvtMetadataBase::DoChanged();
    StructureChanged = false;
}

// Takes ownership of the object and returns its position. Names are not checked for duplicates; of
// two equal ones, the find methods return the one filed first.
int TvtMetadataContainer::AddObject(TvtMetadataObject* object) {
    objects_.emplace_back(object);
    HasMetadata = true;
    // Must come before the two filing calls, which ignore objects without this flag.
    object->InContainerList = true;
    hash_.FileName(*object);
    hash_.FileAltName(*object);
    // Fired when the object is already in the hash, so the handler can look it up by name.
    if (OnObjectAdded) OnObjectAdded(*this, *object);
    StructureChanged = true;
    Changed();
    return GetCount() - 1;
}

// Also forgets the default database and the default schemas, so a caller that wants to keep them
// has to set them again afterwards.
void TvtMetadataContainer::Clear() {
    HasMetadata = false;
    defaultDatabase_ = NewName(context_);
    defaultSchemas_->Clear();
    // The objects are taken out of the hash and reported from last to first while they are still
    // alive, so the handler can read them. They are destroyed after that, when the list is already
    // empty.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
        hash_.Unfile(**it);
        (*it)->InContainerList = false;
        if (OnObjectDeleted) OnObjectDeleted(*this, **it);
    }
    auto old = std::move(objects_);
    objects_.clear();
    old.clear();
    StructureChanged = true;
    Changed();
}

int TvtMetadataContainer::IndexOfObject(const TvtMetadataObject* object) const {
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].get() == object) return static_cast<int>(i);
    return -1;
}

void TvtMetadataContainer::Rehash() {
    hash_.Clear();
    for (auto& o : objects_) {
        // The buckets were just emptied, so the old numbers point at entries that no longer exist.
        // They are reset before the objects are filed anew.
        o->NameBucket = o->AltNameBucket = -1;
        hash_.FileName(*o);
        hash_.FileAltName(*o);
    }
}

// Called from UpdateFullName. An object that is still being built or cloned is not in the list and
// is passed over; AddObject files it later.
void TvtMetadataContainer::ObjectNameChanged(TvtMetadataObject& object) {
    if (!object.InContainerList) return;
    hash_.RefileName(object);
    StructureChanged = true;
}

void TvtMetadataContainer::ObjectAltNameChanged(TvtMetadataObject& object) {
    if (!object.InContainerList) return;
    hash_.RefileAltName(object);
    StructureChanged = true;
}

void TvtMetadataContainer::SetDefaultDatabase(const TSQLQualifiedName* name) {
    defaultDatabase_ = CopyName(name, context_);
    Changed();
}

// Replaces the content by copies that belong to this container. Clear comes first, because it also
// wipes the default names that are set further down.
void TvtMetadataContainer::Assign(const TvtMetadataContainer& source) {
    if (&source == this) return;
    BeginUpdate();
    Clear();
    SetCapacity(source.GetCount());
    for (const auto& o : source.objects_) AddObject(TvtMetadataObject::CloneMetadata(*o, this, context_));
    Rehash();
    // Set after the objects were added, since AddObject raises the flag whatever the source says.
    HasMetadata = source.HasMetadata;
    defaultDatabase_ = source.defaultDatabase_->Clone(context_);
    defaultSchemas_ = source.defaultSchemas_->CloneAs<TSQLIdentifiersCollection>(context_);
    StructureChanged = true;
    Changed();
    EndUpdate();
}

TvtMetadataObject* TvtMetadataContainer::FindObjectByFullName(const TSQLQualifiedName& name,
                                                              TvtMetadataClassFilter cls) const {
    // A name without parts has no token to hash, so the bucket of the nameless objects is searched
    // instead.
    if (name.GetCount() == 0) {
        const auto* bucket = hash_.Bucket(hash_.GetBucketCount() - 1);
        if (!bucket) return nullptr;
        for (TvtMetadataObject* o : *bucket)
            if (o->NameBucket == hash_.GetBucketCount() - 1 && (!cls || cls(*o)) &&
                SameNameValues(context_, &o->GetFullName(), &name))
                return o;
        return nullptr;
    }
    std::vector<const TastNode*> parts;
    parts.reserve(static_cast<size_t>(name.GetCount()));
    for (int i = 0; i < name.GetCount(); ++i) parts.push_back(name.GetToken(i));
    return FindByParts(parts, cls);
}

// Looks for exactly these parts; a null part stands for an empty one and matches an object that
// has none. No defaults are tried, which is what sets this apart from FindObject.
TvtMetadataObject* TvtMetadataContainer::FindObjectByParts(const TastTokenIdentifier* name,
                                                           const TastTokenIdentifier* schema,
                                                           const TSQLQualifiedName* database,
                                                           TvtMetadataClassFilter cls) const {
    auto empty = NewIdentifier(context_);
    const TastTokenIdentifier& n = name ? *name : *empty;
    const TastTokenIdentifier& s = schema ? *schema : *empty;
    const std::string key = n.GetText();
    const int index = key.empty() ? hash_.GetBucketCount() - 1 : hash_.BucketOf(key);
    const auto* bucket = hash_.Bucket(index);
    if (!bucket) return nullptr;
    for (TvtMetadataObject* o : *bucket) {
        // A bucket also holds objects filed there under their alternative name. The stored bucket
        // number tells whether the object is here because of its name.
        if (o->NameBucket != index || (cls && !cls(*o))) continue;
        if (SameIds(context_, o->GetName(), n) && SameIds(context_, o->GetSchema(), s) &&
            SameNameValues(context_, &o->GetDatabase(), database))
            return o;
    }
    return nullptr;
}

// Compares without regard to letter case whatever the dialect says, in keeping with the
// upper-cased hash. Empty text finds nothing, because objects without an alternative name are not
// filed for it.
TvtMetadataObject* TvtMetadataContainer::FindObjectByAltName(const std::string& text,
                                                             TvtMetadataClassFilter cls) const {
    if (text.empty()) return nullptr;
    const int index = hash_.BucketOf(text);
    const auto* bucket = hash_.Bucket(index);
    if (!bucket) return nullptr;
    const std::string upper = Utf8UpperCase(text);
    for (TvtMetadataObject* o : *bucket) {
        if (o->AltNameBucket != index || (cls && !cls(*o))) continue;
        if (Utf8UpperCase(o->GetAltName()) == upper) return o;
    }
    return nullptr;
}

// Lists the full names a written name may stand for, best first: the name as written, then its
// forms completed by defaults. With default database db and default schemas s1 and s2, t gives t,
// db.s1.t and db.s2.t, while x.t gives x.t and db.x.t. FindObject walks the same order without
// building the names, so both have to be changed together.
std::vector<std::unique_ptr<TSQLQualifiedName>> TvtMetadataContainer::CandidateNames(
    const TSQLQualifiedName& written) const {
    std::vector<std::unique_ptr<TSQLQualifiedName>> out;
    if (written.GetCount() == 0 || !dynamic_cast<const TastTokenIdentifier*>(written.GetToken(0))) return out;
    TvtBaseSyntaxProvider* p = context_ ? context_->GetSyntaxProvider() : nullptr;
    const bool S = !p || p->SupportsSchemas();
    const bool D = !p || p->SupportsDatabases();
    auto rest = written.Clone(context_);
    rest->SetLinkName(nullptr);
    // Checked above to be an identifier, so the cast holds; the extracted part changes owner here.
    // What is left in rest is the schema and the database.
    auto objectName = std::unique_ptr<TastTokenIdentifier>(static_cast<TastTokenIdentifier*>(rest->ExtractNamePart().release()));
    std::unique_ptr<TastTokenIdentifier> schema;
    if (S && rest->GetCount() > 0 && dynamic_cast<const TastTokenIdentifier*>(rest->GetToken(0)))
        schema.reset(static_cast<TastTokenIdentifier*>(rest->ExtractNamePart().release()));
    // A single empty part is a database left blank by the writer, as in ..t, and is treated as not
    // given. The default database can then take its place.
    if (rest->GetCount() == 1 && static_cast<const TastToken*>(rest->GetToken(0))->GetText().empty()) rest->Clear();
    if (rest->GetCount() == 0 && D && !IsQualifiedNameEmpty(defaultDatabase_.get())) {
        rest = defaultDatabase_->Clone(context_);
        rest->SetLinkName(nullptr);
    }
    auto make = [&](const TastTokenIdentifier* schemaPart) {
        auto n = rest->Clone(context_);
        if (schemaPart) AddRightmost(*n, *schemaPart, context_);
        AddRightmost(*n, *objectName, context_);
        if (written.GetLinkName()) n->SetLinkName(written.GetLinkName()->Clone(context_));
        return n;
    };
    out.push_back(written.Clone(context_));
    if (!S) {
        out.push_back(make(nullptr));
    } else if (!schema || schema->IsEmpty()) {
        // Without default schemas this adds nothing, and the name as written remains the one
        // candidate.
        for (int i = 0; i < defaultSchemas_->GetCount(); ++i) out.push_back(make(defaultSchemas_->GetItem(i)));
    } else {
        out.push_back(make(schema.get()));
    }
    return out;
}

// Expects at least one part, the rightmost first, and matches objects whose full name has the same
// number of parts. The last part picks the bucket, so in db.s.t it is t that is hashed.
TvtMetadataObject* TvtMetadataContainer::FindByParts(const std::vector<const TastNode*>& parts,
                                                     TvtMetadataClassFilter cls) const {
    const std::string& key = static_cast<const TastToken*>(parts[0])->GetText();
    const uint32_t h = TvtMetadataObjectHash::HashText(key);
    const int index = key.empty() ? hash_.GetBucketCount() - 1 : static_cast<int>(h % static_cast<uint32_t>(hash_.GetBucketCount()));
    const auto* bucket = hash_.Bucket(index);
    if (!bucket) return nullptr;
    for (TvtMetadataObject* o : *bucket) {
        // Names equal under the dialect's comparison have equal upper-case hashes.
        if (o->NameBucket != index || o->NameHash != h || (cls && !cls(*o))) continue;
        const TSQLQualifiedName& full = o->GetFullName();
        if (full.GetCount() != static_cast<int>(parts.size())) continue;
        bool same = true;
        for (int i = 0; same && i < full.GetCount(); ++i)
            same = context_ ? context_->CompareTokens(*full.GetToken(i), *parts[static_cast<size_t>(i)]) == 0
                            : static_cast<const TastToken*>(full.GetToken(i))->GetText() ==
                                  static_cast<const TastToken*>(parts[static_cast<size_t>(i)])->GetText();
        if (same) return o;
    }
    return nullptr;
}

// Resolves a name as written in a query. The literal reading comes first, then the missing
// database and schema are filled in from the defaults. Default schemas are tried in their order,
// and the first one that holds a fitting object wins. Null means that no reading fits.
TvtMetadataObject* TvtMetadataContainer::FindObject(const TSQLQualifiedName& name, TvtMetadataClassFilter cls) const {
    // The candidates of CandidateNames, in its order, without building them.
    const int n = name.GetCount();
    if (n == 0 || !dynamic_cast<const TastTokenIdentifier*>(name.GetToken(0))) return nullptr;
    if (TvtMetadataObject* o = FindObjectByFullName(name, cls)) return o;
    TvtBaseSyntaxProvider* p = context_ ? context_->GetSyntaxProvider() : nullptr;
    const bool S = !p || p->SupportsSchemas();
    const bool D = !p || p->SupportsDatabases();
    int next = 1;
    const TastTokenIdentifier* schema = nullptr;
    // Part 1 is the schema if the dialect has schemas, and the database then begins at part 2.
    // Otherwise everything after the object name belongs to the database.
    if (S && n > 1 && dynamic_cast<const TastTokenIdentifier*>(name.GetToken(1))) {
        schema = static_cast<const TastTokenIdentifier*>(name.GetToken(1));
        next = 2;
    }
    std::vector<const TastNode*> database;
    for (int i = next; i < n; ++i) database.push_back(name.GetToken(i));
    // The same rule for a blank database as in CandidateNames.
    if (database.size() == 1 && static_cast<const TastToken*>(database[0])->GetText().empty()) database.clear();
    if (database.empty() && D && !IsQualifiedNameEmpty(defaultDatabase_.get()))
        for (int i = 0; i < defaultDatabase_->GetCount(); ++i) database.push_back(defaultDatabase_->GetToken(i));
    std::vector<const TastNode*> parts;
    auto find = [&](const TastNode* schemaPart) {
        // The parts are put together from the right: object name, schema, then the database. The
        // vector is reused, so trying several schemas need not allocate each time.
        parts.clear();
        parts.push_back(name.GetToken(0));
        if (schemaPart) parts.push_back(schemaPart);
        parts.insert(parts.end(), database.begin(), database.end());
        return FindByParts(parts, cls);
    };
    if (!S) return find(nullptr);
    if (!schema || schema->IsEmpty()) {
        for (int i = 0; i < defaultSchemas_->GetCount(); ++i)
            if (TvtMetadataObject* o = find(defaultSchemas_->GetItem(i))) return o;
        return nullptr;
    }
    return find(schema);
}

void TvtMetadataContainer::CheckSyntaxProvider() const {
    if (!context_ || !context_->GetSyntaxProvider()) ThrowNoSyntaxProvider();
}

void TvtMetadataContainer::CheckMetadataProvider() const {
    if (!context_ || !context_->GetMetadataProvider()) ThrowNoMetadataProvider();
}

// Loads the catalog through the dialect. Both providers are required and checked before the update
// bracket opens, so that a throw there leaves no bracket open. StopLoading is lowered at the start
// and at the end, so a stop request holds for one load.
void TvtMetadataContainer::LoadMetadata(const TvtMetadataFilter* filter, const TSQLQualifiedName* database) {
    StopLoading = false;
    HasMetadata = true;
    CheckSyntaxProvider();
    CheckMetadataProvider();
    BeginUpdate();
    try {
        TvtBaseSyntaxProvider& p = *context_->GetSyntaxProvider();
        // Objects come first, because relations are kept inside the objects and need them to be
        // present. If a later step throws, the objects loaded so far stay in the container.
        p.LoadMetadataObjects(*context_, *this, database, filter);
        p.LoadMetadataRelations(*context_, *this, database, filter);
        p.LoadCustomAggregates(*context_, *this, database);
    } catch (...) {
        EndUpdate();
        StopLoading = false;
        throw;
    }
    EndUpdate();
    StopLoading = false;
}

void TvtMetadataContainer::LoadAllFields() {
    BeginUpdate();
    try {
        // Counts by index and asks for the size anew in each round, so the loop still holds if
        // loading adds objects. The first object that fails ends the run.
        for (size_t i = 0; i < objects_.size(); ++i)
            if (!objects_[i]->GetFields().Loaded) objects_[i]->LoadFields();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// An object is visible unless the handler lowers the flag; without a handler the answer is true.
bool TvtMetadataContainer::IsObjectVisible(TvtMetadataObject& object) {
    bool visible = true;
    if (GetMetadataObjectVisible) GetMetadataObjectVisible(*this, object, visible);
    return visible;
}

// ---- filter

bool TvtMetadataFilter::AcceptsNames(int kind, const std::string& schema, const std::string& name) const {
    // Without rules, or for a kind outside 0 to 3 that has no bit in ApplyFor, everything is
    // accepted. Otherwise include rules for the kind, if there are some, have to match at least
    // once, and a matching exclude rule then rejects. Including A% and excluding AB% lets ACC pass
    // but neither ABC nor X.
    if (Items.empty() || kind < 0 || kind > 3) return true;
    const unsigned bit = 1u << kind;
    auto matches = [&](const TvtMetadataFilterItem& r) {
        // An empty mask and a lone % match everything and skip the comparison. Both masks of a
        // rule have to match, so a rule with HR and T% does not cover T1 in another schema.
        const bool schemaOk = r.SchemaMask.empty() || r.SchemaMask == "%" ||
                              MatchesWideMask(schema, r.SchemaMask, r.SchemaMaskCaseSensitive, '%', '_');
        const bool nameOk = r.ObjectMask.empty() || r.ObjectMask == "%" ||
                            MatchesWideMask(name, r.ObjectMask, r.ObjectMaskCaseSensitive, '%', '_');
        return schemaOk && nameOk;
    };
    bool anyInclude = false, included = false;
    for (const auto& r : Items) {
        if (r.Exclude || !(r.ApplyFor & bit)) continue;
        // Noted before the match is tried: a kind with no include rule at all is open, while a
        // kind whose include rules all fail is closed.
        anyInclude = true;
        if (matches(r)) {
            included = true;
            break;
        }
    }
    if (anyInclude && !included) return false;
    for (const auto& r : Items)
        if (r.Exclude && (r.ApplyFor & bit) && matches(r)) return false;
    return true;
}

bool TvtMetadataFilter::Accepts(const TvtMetadataObject& object) const {
    return AcceptsNames(object.GetKind(), object.GetSchemaName(), object.GetObjectName());
}

// Turns a mask into the text of a LIKE pattern with the wildcards of the dialect. Text in brackets
// or double quotes is copied without its delimiters, so [my tab]% with % as anyText gives my tab%.
std::string MaskToLikePattern(const std::string& mask, const std::string& anyText, const std::string& oneText) {
    std::string out;
    for (size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        if (c == '%') {
            out += anyText;
        } else if (c == '_') {
            out += oneText;
        } else if (c == '[' || c == '"') {
            const char close = c == '[' ? ']' : '"';
            size_t end = mask.find(close, i + 1);
            // A bracket or quote that is not closed runs to the end of the mask.
            if (end == std::string::npos) end = mask.size();
            out.append(mask, i + 1, end - i - 1);
            // Lands on the closing delimiter, which the loop's own step then passes.
            i = end;
        } else {
            out += c;
        }
    }
    // Single quotes are doubled at the very end, over the finished pattern, because BuildFilterSQL
    // puts it between single quotes: it's% becomes it''s%.
    std::string quoted;
    for (char c : out) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

// Words the filter as an SQL condition, with S and N as the schema and name columns and A and O as
// the wildcard texts. An empty result means no restriction, so the caller has to leave out its
// condition then. Without a filter, or for a kind outside 0 to 3, it is empty too.
std::string TvtMetadataFilter::BuildFilterSQL(const TvtMetadataFilter* filter, TvtBaseSQLContext* context,
                                              const std::string& S, const std::string& N, int kind,
                                              const std::string& A, const std::string& O) {
    if (!filter || kind < 0 || kind > 3) return "";
    const unsigned bit = 1u << kind;
    const std::string U =
        context && context->GetSyntaxProvider() ? context->GetSyntaxProvider()->GetUpperFunctionName() : "upper";
    auto part = [&](const std::string& column, const std::string& mask, bool caseSensitive, bool negate) {
        // A mask that lets everything through adds no condition, and rule relies on the empty text
        // to recognise that.
        if (mask.empty() || mask == "%") return std::string();
        const std::string P = MaskToLikePattern(mask, A, O);
        if (caseSensitive) return "(" + column + (negate ? " not like '" : " like '") + P + "')";
        // Ignores letter case by raising both sides. The mask EMP% on column name gives
        // (upper(name) like upper('EMP%')), and an exclude rule puts not like in place of like.
        return "(" + U + "(" + column + (negate ? ") not like " : ") like ") + U + "('" + P + "'))";
    };
    // Joins the conditions on schema and name, or returns the one that is there, or an empty text
    // if neither restricts. For an exclude rule both the conditions and the joining word are
    // reversed: with HR and TMP%, the object EMP in HR passes because its name is not like TMP%.
    auto rule = [&](const TvtMetadataFilterItem& r, bool negate) {
        const std::string s = part(S, r.SchemaMask, r.SchemaMaskCaseSensitive, negate);
        const std::string n = part(N, r.ObjectMask, r.ObjectMaskCaseSensitive, negate);
        if (!s.empty() && !n.empty()) {
            // An exclude rule rejects only what matches both masks.
            return negate ? "(" + s + ")or(" + n + ")" : "(" + s + ")and(" + n + ")";
        }
        return s.empty() ? n : s;
    };
    std::string includes, excludes;
    bool unrestricted = false;
    for (const auto& r : filter->Items) {
        if (!(r.ApplyFor & bit)) continue;
        const std::string c = rule(r, r.Exclude);
        if (r.Exclude) {
            if (!c.empty()) excludes += (excludes.empty() ? "" : "and") + c;
        } else if (c.empty()) {
            // One include rule without a restriction admits everything, so the other include
            // conditions must not narrow the result and are dropped after the loop.
            unrestricted = true;
        } else {
            includes += (includes.empty() ? "" : "or") + c;
        }
    }
    if (unrestricted) includes.clear();
    // The includes are joined by or, so they need brackets of their own before and is applied;
    // otherwise the excludes would bind to the last of them alone.
    if (!includes.empty() && !excludes.empty()) return "(" + includes + ")and(" + excludes + ")";
    return includes.empty() ? excludes : includes;
}
