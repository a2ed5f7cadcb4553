/*
 * Holds the shared vocabulary for building SQL Server scripts: version checks, catalog codes,
 * definition structs and the text routines that work on them. The checks at the top turn a major
 * version into a yes or no for one feature, and many of the routines below take the same number as
 * their first argument. A caller fills TMSIndexDef, TMSForeignKeyDef or TMSTriggerDef and passes
 * it by const reference to the matching builder, which returns the statement as a string.
 * Enumerations come in two shapes that must not be mixed: plain codes that count from 0, and flags
 * combined as bits in an integer. The header declares no variable that could carry state from one
 * call to the next.
 */
#pragma once
// Free routines of the SQL Server catalog that build SQL text: quoting,
// the family-dependent joins of the catalog queries, searches that skip
// quoted text and comments, data type texts, DDL statements of indexes,
// constraints and triggers, and the code tables of permissions and
// principals. Every name is written for its place: brackets with "]"
// doubled, literals with "'" doubled.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Server families (by major version; 0 = unknown, read as the newest) ----

inline bool IsSql2005OrLater(int major) { return major >= 9 || major == 0; }
// Differs from the check above at major version 8 alone: 8 passes here and fails there, while 7
// fails both and 0 passes both.
inline bool IsSql2000OrLater(int major) { return major >= 8 || major == 0; }
// These wrappers ask for a feature instead of a version, so the boundary of one feature can move
// without touching its callers or the other features. With major 8 this one is false, while
// SupportsUserFunctions is true.
inline bool SupportsPersistedColumns(int m) { return IsSql2005OrLater(m); }
inline bool SupportsIndexOptionList(int m) { return IsSql2005OrLater(m); }
inline bool SupportsXmlIndexes(int m) { return IsSql2005OrLater(m); }
inline bool SupportsIncludedColumns(int m) { return IsSql2005OrLater(m); }
inline bool SupportsDropIndexOn(int m) { return IsSql2005OrLater(m); }
inline bool SupportsReferentialActionCodes(int m) { return IsSql2005OrLater(m); }
inline bool SupportsExecuteAs(int m) { return IsSql2005OrLater(m); }
inline bool SupportsClrModules(int m) { return IsSql2005OrLater(m); }
inline bool SupportsSchemas(int m) { return IsSql2005OrLater(m); }
inline bool SupportsSynonyms(int m) { return IsSql2005OrLater(m); }
inline bool SupportsUserFunctions(int m) { return IsSql2000OrLater(m); }
inline bool SupportsCollations(int m) { return IsSql2000OrLater(m); }
inline bool SupportsExtendedProperties(int m) { return IsSql2000OrLater(m); }
inline bool SupportsViewIndexes(int m) { return IsSql2000OrLater(m); }
inline bool SupportsInsteadOfTriggers(int m) { return IsSql2000OrLater(m); }
inline bool SupportsCascadingActions(int m) { return IsSql2000OrLater(m); }
inline bool SupportsSortInTempdb(int m) { return IsSql2000OrLater(m); }
inline bool SupportsServerProperty(int m) { return IsSql2000OrLater(m); }

// ---- Enumerations named by the catalog ----

enum TMSFieldType : uint8_t {
    // The codes count up from 0 in this order, from msftBigInt = 0 to msftUserDefined = 30. A type
    // inserted in the middle shifts each later code, which breaks a table that is indexed by code
    // and not changed along with it.
    msftBigInt, msftInt, msftSmallInt, msftTinyInt, msftBit, msftDecimal, msftNumeric, msftMoney,
    msftSmallMoney, msftFloat, msftReal, msftDatetime, msftDate, msftSmallDatetime, msftChar, msftVarChar,
    msftText, msftNChar, msftNVarChar, msftNText, msftBinary, msftVarBinary, msftImage, msftCursor,
    msftSql_variant, msftTable, msftTimestamp, msUniqueIdentifier, msftSysName, msftXML, msftUserDefined
};

enum TMSExecContext : uint8_t { msecCaller, msecSelf, msecOwner, msecUser };
enum TMSUserType : uint8_t {
    msutSSUser, msutNTUser, msutNTGroup, msutSqlRole, msutAppRole, msutCertificate, msutAssymKey, msutAlias
};
enum TMSSecondaryXMLIndexType : uint8_t { sxtValue, sxtPath, sxtProperty };
enum TMSFKAction : uint8_t { msfkaNo, msfkaCascade, msfkaSetNull, msfkaSetDefault };
enum TMSAssemblyPermission : uint8_t { msapSafe, msapExternalAccess, msapUnsafe };

// Powers of two, so that events combine: insert with delete is 1 | 4 = 5. A further event would
// have to take 8, not 5.
enum TMSTriggerEvent : uint8_t { msteInsert = 1, msteUpdate = 2, msteDelete = 4 };
using TMSTriggerEvents = uint8_t;  // bits of TMSTriggerEvent
enum TMSTriggerType : uint8_t { msttAfter, msttInsteadOf };

// These are bit positions and not masks. msiopOnline is 5, and used directly as a mask it would
// mean bits 0 and 2, that is msiopPadIndex and msiopDropExisting.
enum TMSIndexOption : uint8_t {
    msiopPadIndex, msiopIgnoreDupKey, msiopDropExisting, msiopStatisticsNoRecompute, msiopSortInTempDB,
    msiopOnline, msiopRowLock, msiopPageLock
};
using TMSIndexOptions = uint16_t;  // bits 1 << TMSIndexOption
// Turns a position into its mask: msiopSortInTempDB is 4 and gives 16. The eight options fill the
// low byte, and the 16-bit result has room for positions up to 15; the cast would drop a higher
// one.
constexpr TMSIndexOptions IndexOption(TMSIndexOption o) { return static_cast<TMSIndexOptions>(1u << o); }

// ---- Names and literals ----

std::string QuoteSqlString(std::string_view text);
bool IsQuotedName(std::string_view name);
std::string BracketName(std::string_view name);
// Always "[" name "]" with "]" doubled: a catalog name, never taken as
// already quoted.
std::string BracketIdent(std::string_view name);
std::string QualifiedName(std::string_view name, std::string_view owner, bool omitDbo);
std::string ExtractQualifier(std::string_view name);
inline std::string ExtractOwnerName(std::string_view name) { return ExtractQualifier(name); }
std::string QualifiedNameOfText(std::string_view name, bool omitDbo);
std::string OwnerPrefix(std::string_view owner);
std::string BracketedPath(std::string_view a, std::string_view b, std::string_view c);

// ---- Family fragments of the catalog queries ----

std::string JoinSchemas(int major, std::string_view alias, std::string_view objectAlias, std::string_view hint = {});
std::string JoinObjects(int major, std::string_view alias, std::string_view idExpression, std::string_view hint = {});
std::string DescriptionJoin(int major, std::string_view majorExpression, std::string_view minorExpression, int kind);

// ---- Searching and cleaning SQL text (positions are 1-based, 0 = none) ----

int FindWordOutside(std::string_view text, std::string_view word, bool wholeWord, bool ignoreCase);
int FindTextOutsideStrings(std::string_view text, std::string_view word);
int FindClosingParenthesis(std::string_view text);
std::string StripSqlComments(std::string_view text);
// Changes the text in place. Positions count from 1 here as well, so 0 stands for "not found" and
// not for the first character.
void DeleteThrough(std::string& text, int position, std::string_view terminator, bool withTerminator);
void CollapseWhitespace(std::string& text);
// Both the list and the count are passed by reference and belong together, so a caller that builds
// two lists side by side needs a counter for each.
void AppendListItem(std::string& list, std::string_view item, int& count, int perLine, std::string_view indent,
                    std::string_view separator);
std::string AppendGoTerminator(std::string_view text);
std::string CreateToAlter(std::string_view text);
bool SameTextLists(const std::vector<std::string>& a, const std::vector<std::string>& b);
std::string BlobToHexLiteral(std::string_view bytes);
// A forward declaration is enough because the field is taken by reference, and it spares the users
// of this header the database headers.
class TField;
// The SQL literal of a field's current value: NULL, numbers with ".",
// 1/0, 'yyyymmdd[ hh:nn:ss.zzz]', 0x... for bytes, else a quoted string.
std::string FieldToSqlLiteral(const TField& field);

// ---- Data types ----

const char* MSFieldTypeName(TMSFieldType code);  // "" for msftUserDefined
TMSFieldType TypeCodeByName(std::string_view name);
std::string TypeNameText(TMSFieldType code, std::string_view userTypeName, bool bracket, bool splitSchema);
std::string TypeText(TMSFieldType code, std::string_view userTypeName, int size, int scale, bool bracket,
                     bool splitSchema);

// ---- Small code texts ----

std::string ExecuteAsText(TMSExecContext context, std::string_view userName);
std::string XmlIndexKindText(TMSSecondaryXMLIndexType kind);
std::string ReferentialActionText(TMSFKAction action);
std::string TriggerEventsText(TMSTriggerEvents events);
std::string AssemblyPermissionSetText(TMSAssemblyPermission permission);

// ---- DDL statements ----

struct TMSIndexDef {
    // The strings are owned copies, so a definition stays valid after the texts it was filled from
    // are gone.
    std::string IndexName, TableOwner, TableName, Columns, IncludedColumns, FileGroup, PartitionColumn,
        PrimaryXmlIndex;
    // Built by or-ing IndexOption() results; 0 means that no option is set.
    TMSIndexOptions Options = 0;
    int FillFactor = 0;
    // -1 lies outside the values of the server's MAXDOP, where 0 is itself a valid setting, so 0
    // cannot serve as the mark for "not given".
    int MaxDop = -1;
    bool IsConstraint = false, IsClustered = false, IsPrimaryKey = false, IsUnique = false, IsXml = false;
    // Holds a kind even when the index is not XML, since there is no value for "none"; by itself
    // it does not show that the index is an XML one.
    TMSSecondaryXMLIndexType XmlKind = sxtValue;
};

void AddIndexOption(std::string& list, int major, bool on, std::string_view name, bool switchable);
std::string IndexOptionsText(int major, const TMSIndexDef& index);
std::string IndexDDL(int major, const TMSIndexDef& index);
std::string IndexCreateSQL(int major, const TMSIndexDef& index);
std::string XmlIndexCreateSQL(int major, const TMSIndexDef& index);
std::string KeyConstraintCreateSQL(int major, const TMSIndexDef& index);

// Name, owner, table and condition share one type, and so do the three flags, so the compiler
// accepts swapped arguments without a word. Check the order at each call.
std::string CheckCreateSQL(std::string_view name, std::string_view owner, std::string_view table,
                           std::string_view condition, bool notForReplication, bool withCheck, bool disabled);

struct TMSForeignKeyDef {
    // The owner comes before the table here, but RefTable comes before RefOwner. An initializer
    // list that fills the struct by position must follow this order, or the two names change
    // places unnoticed.
    std::string Name, Owner, Table, Columns, RefTable, RefOwner, RefColumns;
    TMSFKAction UpdateAction = msfkaNo, DeleteAction = msfkaNo;
    // WithCheck starts as true, unlike the other flags, so a definition left at its defaults asks
    // for existing rows to be checked.
    bool NotForReplication = false, WithActions = false, WithCheck = true, Disabled = false;
};
std::string ForeignKeyClause(const TMSForeignKeyDef& fk);
std::string ForeignKeyCreateSQL(const TMSForeignKeyDef& fk);

struct TMSTriggerDef {
    std::string Name, Owner, Table, Body, ExecUser, Prefix;
    // Starts without an event, while CREATE TRIGGER needs at least one, so the caller has to set
    // this before a statement is built.
    TMSTriggerEvents Events = 0;
    TMSExecContext ExecContext = msecCaller;
    bool Encrypted = false, InsteadOf = false, WithAppend = false, NotForReplication = false, IsClr = false,
         Disabled = false;
};
std::string TriggerClauseText(int major, const TMSTriggerDef& trigger);
std::string TriggerCreateSQL(int major, const TMSTriggerDef& trigger);

// ---- Permissions and principals ----

enum : int { kNoPermission = -1 };
using TMSPermissions = uint16_t;  // bits 1 << kind (0..13)
// Kinds 0 to 13 fit the 16-bit set. kNoPermission is -1 and no bit position, so a kind has to be
// compared with it before 1 is shifted by it: a shift by a negative count is undefined.
std::string PermissionListText(TMSPermissions set);
int ObjectPermissionByAction(int action);
int PermissionKindByCode(std::string_view code);
int StatementPermissionByAction(int action);
int GrantStateByCode(int protectType);
int GrantStateByLetter(std::string_view state);  // -1 when none
TMSUserType PrincipalKindByType(std::string_view typeLetter);
std::string SecurableKindText(int kind);
int SecurableKindByClass(int permissionClass);
