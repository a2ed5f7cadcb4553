/*
 * Implements what a SQL dialect does unless it overrides it: making scanners and parsers, listing
 * functions and operators, quoting, classifying value types and matching column references to FROM
 * objects. It also holds the program-wide registries of dialects and properties dialogs, which
 * live in function-local statics. Each provider keeps its own table of node extenders, with a
 * cache that registration empties. Listeners hear of a changed case rule through the change event
 * and of the provider's end through the destroying event.
 */
#include "querybuilder/core/vtSyntaxProvider.h"

#include <cstdint>
#include <map>

#include "platform/sys/Exception.h"
#include "platform/sys/Utf8.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtParser.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBMasks.h"
#include "querybuilder/core/vtScanner.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLNames.h"

namespace {

// A static inside a function is built on first use, so registration from another file's start-up
// code works whatever order the files are initialised in.
TvtDesignerPropertiesForms& DesignerPropertiesForms() {
    static TvtDesignerPropertiesForms chooser;
    return chooser;
}

std::map<std::string, TvtQBPropertiesFormFactory>& UnionPartForms() {
    static std::map<std::string, TvtQBPropertiesFormFactory> forms;
    return forms;
}

}  // namespace

void SetDesignerPropertiesForms(TvtDesignerPropertiesForms chooser) { DesignerPropertiesForms() = std::move(chooser); }

void RegisterUnionPartPropertiesForm(const std::string& providerClass, TvtQBPropertiesFormFactory factory) {
    if (factory)
        UnionPartForms()[providerClass] = std::move(factory);
    else
        UnionPartForms().erase(providerClass);
}

// A union part is looked up by the virtual class name, so a dialect that does not override
// GetClassName gets the dialog of its base. Anything else goes to the chooser, which is tested
// first because calling an empty std::function throws.
TvtQBPropertiesFormFactory TvtBaseSyntaxProvider::GetPropertiesFormClass(TvtQueryBuilderControlOwner* modelObject) const {
    if (!modelObject) return nullptr;
    if (dynamic_cast<TvtUnionSubQuery*>(modelObject)) {
        const auto it = UnionPartForms().find(GetClassName());
        return it == UnionPartForms().end() ? nullptr : it->second;
    }
    const TvtDesignerPropertiesForms& chooser = DesignerPropertiesForms();
    return chooser ? chooser(modelObject) : nullptr;
}

TvtBaseSyntaxProvider::TvtBaseSyntaxProvider() = default;

// The derived dialect is already destroyed when this runs, so a listener that calls a virtual
// method reaches the base's version; listeners can let go of the pointer but cannot ask the
// dialect anything.
TvtBaseSyntaxProvider::~TvtBaseSyntaxProvider() { destroyingEvent_.Fire(this); }

// Setup runs after construction as a separate virtual step, so a dialect can adjust the scanner of
// its base without replacing the factory. Calling NewScanner directly skips that step;
// CreateParser works the same way.
std::unique_ptr<TvtBaseScanner> TvtBaseSyntaxProvider::CreateScanner() {
    std::unique_ptr<TvtBaseScanner> s = NewScanner();
    SetupScanner(*s);
    return s;
}

std::unique_ptr<TvtBaseParser> TvtBaseSyntaxProvider::CreateParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) {
    std::unique_ptr<TvtBaseParser> p = NewParser(scanner, context);
    SetupParser(*p);
    return p;
}

void TvtBaseSyntaxProvider::RegisterExtender(const TastClassInfo& nodeClass, const TastClassInfo& extenderClass) {
    // Looks for an exact match only, so a class may get its own extender although an ancestor has
    // one.
    if (FindExtenderClass(nodeClass, false))
        throw Exception(std::string("Extender for \"") + nodeClass.Name + "\" already registered!");
    extenders_.push_back({&nodeClass, &extenderClass});
    // A new extender can change the answer for every descendant of its node class, including
    // cached answers of none, so the whole cache goes.
    extenderCache_.clear();
}

void TvtBaseSyntaxProvider::NotifyChanged() { changeEvent_.Fire(this); }

void TvtBaseSyntaxProvider::SetIdentCaseSens(TvtIdentCaseSensitivity value) {
    // An unchanged value fires no event, which spares listeners needless work.
    if (value == GetIdentCaseSens()) return;
    identCaseSens_ = value;
    NotifyChanged();
}

// Goes through the setters, so listeners are told when the case rule differs; the INTO setting
// changes without an event.
void TvtBaseSyntaxProvider::Assign(const TvtBaseSyntaxProvider& source) {
    if (&source == this) return;
    SetIdentCaseSens(source.GetIdentCaseSens());
    SetDenyIntoClause(source.GetDenyIntoClause());
}

// Compares the whole text without case, so the spellings from GetSetOperators match. The words
// must be one space apart: "UNION  ALL" with two spaces gives an empty name.
std::string TvtBaseSyntaxProvider::GetSetOperatorBitmap(const std::string& text) {
    const std::string t = Utf8UpperCase(text);
    if (t == "UNION") return "VTQB_UNION";
    if (t == "UNION ALL") return "VTQB_UNIONALL";
    if (t == "EXCEPT" || t == "MINUS") return "VTQB_EXCEPT";
    if (t == "EXCEPT ALL") return "VTQB_EXCEPTALL";
    if (t == "INTERSECT") return "VTQB_INTERSECT";
    if (t == "INTERSECT ALL") return "VTQB_INTERSECTALL";
    return std::string();
}

// An exact entry wins at once; otherwise the nearest ancestor does. If a node class has extenders
// registered for its parent (distance 1) and grandparent (distance 2), the parent's is taken in
// whichever order they were registered.
const TastClassInfo* TvtBaseSyntaxProvider::SearchExtenderClass(const TastClassInfo& nodeClass,
                                                                 bool allowInherited) const {
    const TastClassToExtenderEntry* best = nullptr;
    int bestDistance = 0;
    for (const TastClassToExtenderEntry& e : extenders_) {
        if (e.NodeClass == &nodeClass) {
            best = &e;
            break;
        }
        if (!allowInherited) continue;
        const int d = nodeClass.DistanceTo(*e.NodeClass);
        if (d > 0 && (!best || d < bestDistance)) {
            best = &e;
            bestDistance = d;
        }
    }
    const TastClassInfo* found = best ? best->ExtenderClass : nullptr;
    // Only answers with inheritance are cached, as the exact search may give another result for
    // the same class. A null answer is stored as known too, so classes without an extender are not
    // searched again. For index 5 and a cache of 3 the cache grows to 6, and slots 3 and 4 stay
    // unknown.
    if (allowInherited) {
        if (nodeClass.Index >= extenderCache_.size()) extenderCache_.resize(nodeClass.Index + 1);
        extenderCache_[nodeClass.Index] = {found, true};
    }
    return found;
}

void TvtBaseSyntaxProvider::GetCountLikeAggregates(TSQLQualifiedNamesList& list) const {
    list.Clear();
    list.AddBuiltinName("Count");
}

void TvtBaseSyntaxProvider::GetExtraAggregates(TSQLQualifiedNamesList& list) const { list.Clear(); }

void TvtBaseSyntaxProvider::GetAggregateFunctions(TSQLQualifiedNamesList& list) const {
    list.Clear();
    for (const char* n : {"Avg", "Count", "Max", "Min", "Sum"}) list.AddBuiltinName(n);
}

void TvtBaseSyntaxProvider::GetBuiltinFunctions(TSQLQualifiedNamesList& list) const { list.Clear(); }

void TvtBaseSyntaxProvider::GetComparisonOperators(std::vector<std::string>& list) const {
    list = {"=", ">", ">=", "<", "<=", "<>"};
}

void TvtBaseSyntaxProvider::GetSetOperators(std::vector<std::string>& list) const { list = {"Union", "Union All"}; }

std::string TvtBaseSyntaxProvider::GetValueLiteral(TvtValueLiteral, const std::string& value) const {
    return QuoteString(value);
}

TvtValueKind TvtBaseSyntaxProvider::GetFunctionValueKind(const std::string&, const std::vector<TvtValueKind>&) const {
    return TvtValueKind::Unknown;
}

// A date plus a duration keeps its kind; a date plus a bare number is Unknown here, since servers
// differ on it.
TvtValueKind TvtBaseSyntaxProvider::GetDateArithmeticKind(TvtValueKind date, bool duration) const {
    return duration ? date : TvtValueKind::Unknown;
}

// The field type decides first and the type name only where the type says nothing: ftDateTime
// gives DateTime even for a column whose type is named "date". The one exception is ftBoolean,
// where the name tells Bit from Boolean.
TvtValueKind TvtBaseSyntaxProvider::GetValueKind(TFieldType type, const std::string& typeName) const {
    using K = TvtValueKind;
    const std::string name = BaseTypeName(typeName);
    switch (type) {
        case ftString: case ftFixedChar: case ftMemo: case ftFmtMemo: return K::Text;
        case ftWideString: case ftFixedWideChar: case ftWideMemo: return K::NationalText;
        case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftFloat: case ftCurrency: case ftBCD:
        case ftFMTBcd: case ftAutoInc:
            return K::Number;
        case ftBoolean: return name == "bit" ? K::Bit : K::Boolean;
        case ftDate: return K::Date;
        case ftTime: return K::Time;
        case ftDateTime: case ftTimeStamp: return K::DateTime;
        case ftGuid: return K::Guid;
        case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: return K::Binary;
        default: break;
    }
    if (name == "date") return K::Date;
    if (name == "time") return K::Time;
    if (name == "datetime2" || name == "datetimeoffset" || name == "smalldatetime" || name == "datetime")
        return K::DateTime;
    return K::Unknown;
}

int TvtBaseSyntaxProvider::CountObjectQualifiers(TvtBaseSQLContext& context, const TSQLQualifiedName& columnRef,
                                                 const TSQLQualifiedName& objectName,
                                                 const TSQLQualifiedName* defaultDatabase,
                                                 const TSQLIdentifiersCollection* defaultSchemas) const {
    using Parts = std::vector<const TastNode*>;
    // Token 0 is the rightmost part of a name, so S.T.C is stored as C, T, S; turning it round
    // lets the default database and schema be put in front.
    auto leftmostFirst = [](const TastTokenList& name) {
        Parts p;
        for (int i = name.GetCount() - 1; i >= 0; --i) p.push_back(name.GetToken(i));
        return p;
    };
    // A single part is the column itself and leaves nothing to name an object.
    if (columnRef.GetCount() < 2) return -1;
    const Parts o = leftmostFirst(objectName);
    const Parts r = leftmostFirst(columnRef);
    // The object must be strictly shorter than the reference, so that at least one part is left
    // for the column.
    auto prefixes = [&](const Parts& l) {
        if (o.size() >= l.size()) return false;
        for (size_t i = 0; i < o.size(); ++i)
            if (context.CompareTokens(*o[i], *l[i]) != 0) return false;
        return true;
    };
    const int n = static_cast<int>(o.size());
    if (prefixes(r)) return n;
    const Parts d = defaultDatabase ? leftmostFirst(*defaultDatabase) : Parts();
    Parts dr = d;
    dr.insert(dr.end(), r.begin(), r.end());
    // The default database was added here, not written, so it is taken off the count: object D.S.T
    // and reference S.T.C with default D match as D.S.T.C, giving 3 - 1 = 2.
    if (prefixes(dr)) return n - static_cast<int>(d.size());
    for (int i = 0; defaultSchemas && i < defaultSchemas->GetCount(); ++i) {
        Parts dsr = d;
        dsr.push_back(defaultSchemas->GetItem(i));
        dsr.insert(dsr.end(), r.begin(), r.end());
        // One more is taken off for the schema: object D.S.T and reference T.C with defaults D and
        // S give 3 - 1 - 1 = 1.
        if (prefixes(dsr)) return n - static_cast<int>(d.size()) - 1;
    }
    // Tried last, so that a match through the defaults comes first. All parts of the reference but
    // the column then name the object.
    if (context.NamesByTrailingParts(columnRef, 1, objectName)) return columnRef.GetCount() - 1;
    return -1;
}

std::string TvtBaseSyntaxProvider::QuoteName(const std::string& text) const {
    const std::string close = GetClosingQuote();
    std::string body;
    body.reserve(text.size() + 2);
    for (char ch : text) {
        body += ch;
        // Only the closing quote is doubled, as it alone would end the name: between brackets a]b
        // becomes [a]]b], while an inner [ stays single. Comparing bytes is enough in UTF-8, where
        // an ASCII byte never occurs inside a longer character.
        if (close.size() == 1 && ch == close[0]) body += ch;
    }
    return GetOpeningQuote() + body + close;
}

std::string TvtBaseSyntaxProvider::QuoteString(const std::string& text) const { return WideQuotedStr(text); }

bool TvtBaseSyntaxProvider::IsOutsideReference(const TSQLObjectColumn& column) const {
    if (column.GetCount() != 1) return false;
    auto* name = dynamic_cast<const TastTokenIdentifier*>(column.GetToken(0));
    // A case-sensitive name, such as one read in quotes, is a real column name even when it is
    // spelled like one of these words.
    if (!name || name->GetCaseSensitive()) return false;
    for (const char* word : {"Current_Date", "Current_Time", "Current_Timestamp"})
        if (Utf8SameText(name->GetText(), word)) return true;
    return false;
}

// The condition is never true, so the server returns the columns of the result and no rows. Both
// texts go in as given, so names must be quoted by the caller; the field list can use the alias a.
std::string TvtBaseSyntaxProvider::GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const {
    return "select " + (fieldList.empty() ? std::string("*") : fieldList) + " from " + objectName + " a where 0<>0";
}

bool TvtBaseSyntaxProvider::IsScaledNumericType(const std::string& typeName) const {
    return Utf8SameText(typeName, "decimal") || Utf8SameText(typeName, "numeric");
}

TvtSyntaxProvidersList& GetSyntaxProvidersList() {
    static TvtSyntaxProvidersList list;
    return list;
}

// Words are stored in lower case and Contains lowers its argument the same way; the two must stay
// alike for a lookup to succeed.
TvtReservedWords::TvtReservedWords(std::initializer_list<const char*> words) {
    for (const char* w : words) words_.insert(Utf8LowerCase(w));
}

bool TvtReservedWords::Contains(const std::string& text) const { return words_.count(Utf8LowerCase(text)) != 0; }
