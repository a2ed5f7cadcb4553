#pragma once
// The contract every SQL dialect fulfils, answered here with the behaviour of
// a generic SQL server so that a dialect overrides only what differs, and the
// registry of the dialects.
//
// Names the dialect descriptions use for the members of this base, scanner,
// parser and context (left), and the names they have here (right):
//
//   provider                                   here
//   GetQuoteBegin / GetQuoteEnd                GetOpeningQuote / GetClosingQuote
//   GetScannerClass / GetParserClass           NewScanner / NewParser (factories)
//   GetCountAggregateFunctions                 GetCountLikeAggregates
//   GetExtraAggregateFunctions                 GetExtraAggregates
//   CanBeUnquoted                              AcceptsPlainIdentifier
//   UseCrossJoin                               SupportsCrossJoin
//   NestMultipleJoins                          NestedJoinGroups
//   AllowConditionsInSelectList,
//     AllowsConditionsAsValues,
//     SupportsPredicatesAsValues               AllowsPredicateColumns
//   SupportsAllColumnsItems                    SupportsAllColumnsItem
//   SupportsUnionsInMainQuery                  SupportsUnions
//   SupportsUnionBracketsInMainQuery           SupportsUnionBrackets
//   SupportsDerivedTablesInMainQuery           SupportsDerivedTables
//   WritesEmptyFunctionParentheses             WritesEmptyFunctionArguments
//   AlwaysOuterKeyword                         RequiresOuterKeyword
//   AlwaysInnerKeyword                         RequiresInnerKeyword
//   AlwaysAsInExpressionAlias,
//     ExpressionAliasNeedsAs,
//     RequiresAsForExpressionAlias             RequiresAsInExpressionAlias
//   AlwaysAsInObjectAlias,
//     RequiresAsForObjectAlias                 RequiresAsInObjectAlias
//   IsLengthlessType, IsSizelessTypeName,
//     TypeOmitsLength                          IsTypeWithoutLength
//   GetProcedureSourceText                     GetProcedureCallText
//   LoadCustomAggregateFunctions               LoadCustomAggregates
//   TvtQBPropertiesForm::EditProperties        TvtQBPropertiesForm::Execute
//   parser                                     here
//   StrictConditions, CompleteConditions       TvtBaseParser::FullExpressions
//   LogicalOperand, CriteriaOnPredicate        TvtBaseParser::ExpressionKind
//   VersionNumber (dialect setting)            TvtBaseParser::VersionNumber
//   RecognizeObjectName / BuildObjectName      RecognizeQualifiedName / BuildQualifiedName
//   scanner                                    here
//   SkipComments                               TvtBaseScanner::ScanComments
//   SkipWhitespace                             TvtBaseScanner::SkipIgnored
//   PendingLineBreaks                          TvtBaseScanner::PendingLineEnds
//   TvtToken Kind/Pos/Col/Line/Text            the same fields
//   context and nodes                          here
//   ParseIdentifierOrQuoted                    TvtBaseSQLContext::StrToIdentifier
//   NormalizeBuiltinName                       TvtBaseSQLContext::NormalizeBuiltinFunctionName
//   TastNodeWithList::WriteItemsWithSeparator  TastNodeWithList::WriteItemsSeparated
//
// Threads: single-threaded. A query model, its SQL context, syntax tree and
// catalog are used by one thread at a time (the window's, in the program);
// nothing here locks.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/db/FieldType.h"
#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtEvents.h"

class TvtBaseScanner;
class TvtBaseParser;
class TvtBaseSQLContext;
class TSQLQualifiedNamesList;
class TSQLQualifiedName;
class TSQLIdentifiersCollection;
class TSQLObjectColumn;
class TvtBaseMetadataProvider;
class TvtQueryBuilderControlOwner;
class TvtMetadataContainer;
class TvtMetadataFilter;
class TvtMetadataObject;
class TvtMetadataTable;
class TvtMetadataView;
class TvtMetadataProcedure;
class TvtMetadataSynonym;
class TvtMetadataFieldsList;
class TastTokenIdentifier;

enum TvtIdentCaseSensitivity { icsNonSensitive = 0, icsSensitiveUpperCase = 1, icsSensitiveLowerCase = 2 };

struct TastClassToExtenderEntry {
    const TastClassInfo* NodeClass;
    const TastClassInfo* ExtenderClass;
};

// Base of the properties dialogs a dialect offers for links, datasources and
// union parts; the dialogs themselves belong to the user interface.
class TvtQBPropertiesForm {
public:
    virtual ~TvtQBPropertiesForm() = default;
    virtual void LoadProperties() {}
    virtual void ApplyProperties() {}
    // Throws to refuse the entries.
    virtual void ValidateProperties() {}

    TvtBaseSQLContext* Context = nullptr;
    TvtQueryBuilderControlOwner* ModelObject = nullptr;
};

using TvtQBPropertiesFormFactory = std::function<std::unique_ptr<TvtQBPropertiesForm>()>;

// The designer's own link and datasource dialogs, which every dialect names
// for a link and a datasource. The user interface registers the chooser
// (the model object's dialog, or null); without one no dialog is named.
using TvtDesignerPropertiesForms = std::function<TvtQBPropertiesFormFactory(TvtQueryBuilderControlOwner*)>;
void SetDesignerPropertiesForms(TvtDesignerPropertiesForms chooser);

// The properties dialog a dialect offers for a union part (the options of
// one SELECT: a SQL Server SELECT's TOP, INTO, GROUP BY ALL), by the
// provider's class name (GetClassName). The dialects know no windows, so the
// user interface registers each dialect's dialog at start-up; registering a
// class again replaces its dialog, an empty factory removes it.
void RegisterUnionPartPropertiesForm(const std::string& providerClass, TvtQBPropertiesFormFactory factory);

// The kinds of value a dialect writes as a literal for a column of that
// type (TvtBaseSyntaxProvider::GetValueLiteral).
enum class TvtValueLiteral : uint8_t { Text, NationalText, Date, Time, DateTime };

// What a value typed for a column is read as, by the column's type
// (TvtBaseSyntaxProvider::GetValueKind, ReadTypedValue in vtQBTypedValues.h).
enum class TvtValueKind : uint8_t { Unknown, Text, NationalText, Number, Bit, Boolean, Date, Time, DateTime, Guid, Binary };

class TvtBaseSyntaxProvider {
public:
    TvtBaseSyntaxProvider();
    // Fires the destroying event first, so contexts let go of the provider.
    virtual ~TvtBaseSyntaxProvider();
    TvtBaseSyntaxProvider(const TvtBaseSyntaxProvider&) = delete;
    TvtBaseSyntaxProvider& operator=(const TvtBaseSyntaxProvider&) = delete;

    std::unique_ptr<TvtBaseScanner> CreateScanner();
    std::unique_ptr<TvtBaseParser> CreateParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context);
    // Throws when the node class has an extender already.
    void RegisterExtender(const TastClassInfo& nodeClass, const TastClassInfo& extenderClass);
    void NotifyChanged();
    bool GetDenyIntoClause() const { return denyIntoClause_; }
    void SetDenyIntoClause(bool value) { denyIntoClause_ = value; }
    // Resource name of the picture of a set operator, or empty.
    static std::string GetSetOperatorBitmap(const std::string& text);
    bool IsIdentCaseSensitive() const { return GetIdentCaseSens() != icsNonSensitive; }
    bool FoldsToUpperCase() const { return GetIdentCaseSens() == icsSensitiveUpperCase; }
    TvtNotificationEvent& ChangeEvent() { return changeEvent_; }
    TvtNotificationEvent& DestroyingEvent() { return destroyingEvent_; }

    // Copies what every dialect has: the identifier case rule and the
    // deny-INTO setting. A dialect copies its own settings too when the source
    // is of its class, so a copy through a base reference keeps them.
    virtual void Assign(const TvtBaseSyntaxProvider& source);
    virtual const char* GetClassName() const { return "TvtBaseSyntaxProvider"; }
    virtual std::unique_ptr<TvtBaseScanner> NewScanner() const = 0;
    virtual std::unique_ptr<TvtBaseParser> NewParser(TvtBaseScanner& scanner, TvtBaseSQLContext* context) const = 0;
    virtual void SetupScanner(TvtBaseScanner& scanner) {}
    virtual void SetupParser(TvtBaseParser& parser) {}
    virtual TvtIdentCaseSensitivity GetIdentCaseSens() const { return identCaseSens_; }
    virtual void SetIdentCaseSens(TvtIdentCaseSensitivity value);
    virtual std::string GetOpeningQuote() const { return "\""; }
    virtual std::string GetClosingQuote() const { return "\""; }
    // The text as one quoted name: a closing quote inside it is doubled.
    std::string QuoteName(const std::string& text) const;
    // The text as one string literal whose value is the text, as the
    // dialect's scanner reads it back: in apostrophes, an apostrophe inside
    // doubled (and, where a backslash escapes, a backslash too).
    virtual std::string QuoteString(const std::string& text) const;
    // Whether the text holds code the server runs or skips by its version
    // (MySQL's "/*!50100 ... */", MariaDB's "/*M! ... */"). A design cannot
    // keep such a gate around what it rewrites: the component keeps the text
    // asleep as written, for the server to decide.
    virtual bool HoldsVersionedCode(const std::string& text) const { return false; }
    // Whether a column reference that binds to no source of the query names
    // what the server resolves outside it (Access's Forms!f!c; here the
    // standard's CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP, which a
    // grammar without them reads as names): a criteria cell keeps such a
    // name instead of comparing with its text.
    virtual bool IsOutsideReference(const TSQLObjectColumn& column) const;
    bool HasExtenders() const { return !extenders_.empty(); }
    // Inline for the common case: asked once per node made.
    const TastClassInfo* FindExtenderClass(const TastClassInfo& nodeClass, bool allowInherited) const {
        if (extenders_.empty()) return nullptr;
        if (allowInherited && nodeClass.Index < extenderCache_.size() && extenderCache_[nodeClass.Index].Known)
            return extenderCache_[nodeClass.Index].ExtenderClass;
        return SearchExtenderClass(nodeClass, allowInherited);
    }
    virtual void GetCountLikeAggregates(TSQLQualifiedNamesList& list) const;
    virtual void GetExtraAggregates(TSQLQualifiedNamesList& list) const;
    virtual void GetAggregateFunctions(TSQLQualifiedNamesList& list) const;
    virtual void GetBuiltinFunctions(TSQLQualifiedNamesList& list) const;
    virtual void GetComparisonOperators(std::vector<std::string>& list) const;
    virtual void GetSetOperators(std::vector<std::string>& list) const;
    // A value as the dialect's literal of its kind: a text (of a national
    // character type for NationalText), a date "yyyy-mm-dd", a time
    // "hh:mm:ss[.f]" or a date and time "yyyy-mm-dd hh:mm:ss[.f]". Here a
    // string literal (QuoteString), which every server converts to the
    // column's type.
    virtual std::string GetValueLiteral(TvtValueLiteral kind, const std::string& value) const;
    // The kind of value a column holds, by its data type and the server's
    // name of its type ("date", "datetime2(7)", "bit"): a true-or-false type
    // named bit holds 1 and 0, any other TRUE and FALSE; the server's date
    // and time types that the catalog maps to no data type are known by
    // name. Unknown when neither tells.
    virtual TvtValueKind GetValueKind(TFieldType type, const std::string& typeName) const;
    // The kind of value a call of one of the dialect's own functions gives
    // (its name upper-cased, without qualifier) from the kinds of its
    // arguments, where the server gives a date or time (DATEADD, DATE_ADD,
    // date_trunc...); Unknown for any other. COALESCE and its kin, GREATEST
    // and LEAST are known to every dialect (ExpressionValueKind).
    virtual TvtValueKind GetFunctionValueKind(const std::string& name,
                                              const std::vector<TvtValueKind>& arguments) const;
    // The kind of value a date or time of the kind gives plus or minus a
    // number (of days), or a duration (INTERVAL '1' DAY, DB2's 30 DAYS);
    // Unknown where the server gives no date so. Here a date or time plus a
    // duration is one of its kind, as the standard has it.
    virtual TvtValueKind GetDateArithmeticKind(TvtValueKind date, bool duration) const;
    // How many leading parts of a column reference (S.T.C) name the FROM
    // object (for an aliased object: the alias alone), also when the
    // reference leaves out the default database and a default schema, or
    // names the object by its rightmost parts alone; -1 when they do not. The catalog's defaults are passed in.
    virtual int CountObjectQualifiers(TvtBaseSQLContext& context, const TSQLQualifiedName& columnRef,
                                      const TSQLQualifiedName& objectName, const TSQLQualifiedName* defaultDatabase,
                                      const TSQLIdentifiersCollection* defaultSchemas) const;
    virtual void ReservedHook() {}
    virtual bool AcceptsPlainIdentifier(const std::string& text) const { return true; }
    // A word some version of the server reserves, though the dialect's
    // grammar may read it as a name: a case-sensitive name (read in quotes,
    // or from the catalog) so spelled is written in quotes, a name read
    // plain stays plain, as the server read it.
    virtual bool IsServerKeyword(const std::string& text) const { return false; }
    // Whether the scanner reads `before` written right before `after` as
    // one token, or as tokens other than the two: the builder then sets an
    // operator apart from its neighbours.
    virtual bool ReadsAsOneToken(const std::string& before, const std::string& after) const { return false; }
    // The case the server folds a name written without quotes to, so that a
    // case-sensitive name in another case keeps its quotes: the case rule's,
    // unless the dialect compares names without case while its server folds
    // them (icsNonSensitive: the server folds nothing).
    virtual TvtIdentCaseSensitivity GetServerNameFolding() const { return GetIdentCaseSens(); }
    // A name as a catalog gives it is its exact text: case-sensitive where
    // the dialect compares names with case or its server folds bare names,
    // so that such a name not in the folded case keeps its quotes, as a
    // quoted name the parser read does.
    bool CatalogNamesCaseSensitive() const {
        return GetIdentCaseSens() != icsNonSensitive || GetServerNameFolding() != icsNonSensitive;
    }
    virtual bool UsesJoinSyntax() const { return true; }
    virtual bool NestedJoinGroups() const { return false; }
    // A join group inside another is written in brackets; a dialect whose
    // grammar nests joins without them (a JOIN b JOIN c ON .. ON ..) answers false.
    virtual bool BracketsJoinGroups() const { return true; }
    virtual bool WhereOuterJoinOracleStyle() const { return false; }
    virtual bool WhereOuterJoinMSStyle() const { return false; }
    virtual bool SupportsCrossJoin() const { return true; }
    virtual bool AllowsPredicateColumns() const { return false; }
    // A name alone in ORDER BY names an output column first (the alias of a
    // select item), a source's column only when no output column has it; a
    // dialect whose server reads such a name as a source's column only
    // (Access) answers false. Positions name output columns everywhere.
    virtual bool OrderByNamesOutputColumns() const { return true; }
    // A whole number alone in GROUP BY names the output column at that
    // position, and a name alone that no source's column has names the
    // output column of that alias (MySQL, PostgreSQL, Firebird); a server
    // that reads neither groups by the constant or refuses the name.
    virtual bool GroupByNamesOutputColumns() const { return false; }
    // A name alone in HAVING that no source's column has names the output
    // column of that alias (MySQL).
    virtual bool HavingNamesOutputColumns() const { return false; }
    // The server names a result column without alias by the text of its
    // expression as written (MySQL's "SUM(total)"), not by a rule of its own.
    virtual bool NamesExpressionColumnsByText() const { return false; }
    // A reference to a WITH query may go by the name of a table the WITH
    // query reads (directly or through another WITH query); Firebird reads
    // the WITH query then as reading itself ("CTE has cyclic dependencies")
    // and answers false.
    virtual bool WithReferenceMayGoByItsTablesNames() const { return true; }
    virtual bool SupportsAllColumnsItem() const { return true; }
    virtual bool ReservedCapability1() const { return true; }
    virtual bool ReservedCapability2() const { return false; }
    virtual bool ReservedCapability3() const { return false; }
    virtual bool SupportsUnions() const { return true; }
    virtual bool SupportsUnionBrackets() const { return true; }
    virtual bool SupportsDerivedTables() const { return true; }
    virtual bool ReservedCapability4() const { return false; }
    virtual bool SupportsNullsOrdering() const { return false; }
    virtual bool SupportsUnionsInSubQueries() const { return true; }
    virtual bool SupportsUnionBracketsInSubQueries() const { return true; }
    virtual bool SupportsDerivedTablesInSubQueries() const { return true; }
    virtual bool ReservedCapability5() const { return false; }
    virtual bool SupportsDatabases() const { return true; }
    virtual bool SupportsSchemas() const { return true; }
    virtual bool WritesEmptyFunctionArguments() const { return true; }
    virtual bool RequiresOuterKeyword() const { return false; }
    virtual bool RequiresInnerKeyword() const { return true; }
    virtual bool RequiresAsInExpressionAlias() const { return false; }
    virtual bool RequiresAsInObjectAlias() const { return false; }
    virtual std::string GetUpperFunctionName() const { return "upper"; }
    // The designer's link and datasource dialogs (SetDesignerPropertiesForms)
    // and, for a union part, the dialog registered for this class
    // (RegisterUnionPartPropertiesForm); none for anything else.
    virtual TvtQBPropertiesFormFactory GetPropertiesFormClass(TvtQueryBuilderControlOwner* modelObject) const;
    virtual std::string GetDescription() const { return GetClassName(); }
    // 2 this dialect's server, 1 another product, 0 the check failed, 3 no SQL can run.
    virtual int IsSupportConnectedServer(TvtBaseMetadataProvider* metadataProvider) const { return 3; }
    virtual std::string GetFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const;
    virtual std::string GetTableFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const {
        return GetFieldsQuerySQL(fieldList, objectName);
    }
    virtual std::string GetViewFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const {
        return GetFieldsQuerySQL(fieldList, objectName);
    }
    virtual std::string GetProcedureFieldsQuerySQL(const std::string& fieldList, const std::string& procedureName,
                                                   const std::string& arguments) const {
        return GetFieldsQuerySQL(fieldList, procedureName + "(" + arguments + ")");
    }
    virtual std::string GetSynonymFieldsQuerySQL(const std::string& fieldList, const std::string& objectName) const {
        return GetFieldsQuerySQL(fieldList, objectName);
    }
    virtual std::string GetProcedureCallText(const std::string& text) const { return text; }

    // Catalog operations (vtMetaProvider.cpp). The base hands them to the
    // context's metadata provider and throws "Metadata provider is not
    // specified" without one; a dialect answers from its own catalog first.
    //
    // The index of the field that the column reference names: by name, else
    // (a one-part reference) by alternative name without regard to case; -1.
    virtual int FindFieldIndex(TvtBaseSQLContext& context, const TSQLQualifiedName& columnRef,
                               TvtMetadataFieldsList& fields) const;
    virtual void GetDatabasesList(TvtBaseSQLContext& context, TSQLQualifiedNamesList& list);
    virtual void GetSchemasList(TvtBaseSQLContext& context, const TSQLQualifiedName* database,
                                TSQLIdentifiersCollection& list);
    virtual void LoadMetadataObjects(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                     const TSQLQualifiedName* database, const TvtMetadataFilter* filter);
    virtual void LoadMetadataRelations(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                       const TSQLQualifiedName* database, const TvtMetadataFilter* filter);
    virtual void LoadCustomAggregates(TvtBaseSQLContext& context, TvtMetadataContainer& container,
                                      const TSQLQualifiedName* database) {}
    // Loads the columns (when not loaded): the dialect's hook, then the
    // metadata provider's loader, each ignoring errors; a provider that
    // cannot run SQL fills the object its own way.
    virtual void LoadTableMetadata(TvtBaseSQLContext& context, TvtMetadataTable& table);
    virtual void LoadViewMetadata(TvtBaseSQLContext& context, TvtMetadataView& view);
    virtual void LoadProcedureMetadata(TvtBaseSQLContext& context, TvtMetadataProcedure& procedure);
    virtual void LoadSynonymMetadata(TvtBaseSQLContext& context, TvtMetadataSynonym& synonym);
    virtual void LoadFieldsOfSQL(TvtBaseSQLContext& context, const std::string& sql, TvtMetadataFieldsList& fields);
    virtual void LoadFieldsFromCatalog(TvtBaseSQLContext& context, TvtMetadataObject& object) {}
    virtual void LoadTableFields(TvtBaseSQLContext& context, TvtMetadataTable& table);
    virtual void LoadViewFields(TvtBaseSQLContext& context, TvtMetadataView& view);
    virtual void LoadProcedureParameters(TvtBaseSQLContext& context, TvtMetadataProcedure& procedure) {}
    virtual void LoadProcedureFields(TvtBaseSQLContext& context, TvtMetadataProcedure& procedure);
    virtual void LoadSynonymFields(TvtBaseSQLContext& context, TvtMetadataSynonym& synonym);
    // Throws "The server doesn't support queries with objects from different
    // databases." when the dialect has no databases; caller owns the answer.
    virtual std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& context);
    // Throws "The server doesn't support schemas." when the dialect has none.
    virtual void GetDefaultSchemaNames(TvtBaseSQLContext& context, TSQLIdentifiersCollection& list);
    virtual std::unique_ptr<TastTokenIdentifier> GetPublicSchemaName(TvtBaseSQLContext& context);
    virtual bool IsScaledNumericType(const std::string& typeName) const;
    virtual bool IsTypeWithoutLength(const std::string& typeName) const { return true; }

private:
    const TastClassInfo* SearchExtenderClass(const TastClassInfo& nodeClass, bool allowInherited) const;
    std::vector<TastClassToExtenderEntry> extenders_;
    // FindExtenderClass's answers with inheritance by the node class's
    // index, emptied when an extender registers.
    struct ExtenderCacheEntry {
        const TastClassInfo* ExtenderClass = nullptr;
        bool Known = false;
    };
    mutable std::vector<ExtenderCacheEntry> extenderCache_;
    TvtIdentCaseSensitivity identCaseSens_ = icsSensitiveUpperCase;
    TvtNotificationEvent changeEvent_;
    TvtNotificationEvent destroyingEvent_;
    bool denyIntoClause_ = false;
};

// A server's reserved words, as a dialect's IsServerKeyword answers them:
// compared without case.
class TvtReservedWords {
public:
    TvtReservedWords(std::initializer_list<const char*> words);
    bool Contains(const std::string& text) const;

private:
    std::unordered_set<std::string> words_;
};

// The dialects known to the program; each dialect registers itself at start-up.
class TvtSyntaxProvidersList {
public:
    using Factory = std::function<std::unique_ptr<TvtBaseSyntaxProvider>()>;
    struct Entry {
        std::string Name;
        Factory Create;
    };
    void RegisterProvider(const std::string& name, Factory create) { entries_.push_back({name, std::move(create)}); }
    int GetCount() const { return static_cast<int>(entries_.size()); }
    const Entry& GetItem(int index) const { return entries_.at(index); }

private:
    std::vector<Entry> entries_;
};

TvtSyntaxProvidersList& GetSyntaxProvidersList();
