// Schemas and synonyms: catalog queries and DDL.

#include "catalog/MSSchemas.h"

#include "catalog/CatalogRows.h"
#include "catalog/MSPrincipals.h"

using namespace catalogrows;

namespace {

// An item without a database gets major version 0, so the version checks below need no null test
// of their own.
int MajorOf(const TMSDatabase* db) { return db ? db->GetServerVersion() : 0; }

}  // namespace

// ---- TMSSchema ----

std::string TMSSchemas::GetRefreshSQL(const std::string& name, const std::string& /*owner*/) {
    // Outer joins keep schemas that have no principal or description. Class 3 marks extended
    // properties of schemas. The owner parameter is unused because a schema has no owner prefix.
    return "SELECT s.schema_id AS id, s.name, pr.name AS principal, CAST(p.[value] AS varchar(8000)) AS cmt FROM "
           "sys.schemas s LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = s.principal_id LEFT OUTER "
           "JOIN sys.extended_properties p ON p.class = 3 AND p.major_id = s.schema_id AND p.name = 'MS_Description'" +
           (name.empty() ? std::string(" ORDER BY s.name") : " WHERE s.name = " + Literal(name));
}

void TMSSchema::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    if (IsSql2000OrLater(MajorOf(MSDatabase())))
        comment_ = Text(ds, "cmt");
    // dbo is left out of the built-in test, so it is not flagged as system even if
    // IsBuiltInPrincipal knows it.
    SetSystem(Name() != "dbo" && IsBuiltInPrincipal(Name()));
    SetPrincipal(Text(ds, "principal"));
}

std::string TMSSchema::GetCreateSQL() {
    const std::string principal = GetPrincipal();
    // The description comes after GO because CREATE SCHEMA has to start its own batch. Without
    // AUTHORIZATION the server makes the executing user the owner.
    std::string sql = "CREATE SCHEMA " + BracketIdent(Name()) +
                      (principal.empty() ? std::string() : "\r\n  AUTHORIZATION " + BracketIdent(principal)) + "\r\nGO";
    if (IsSql2000OrLater(MajorOf(MSDatabase())) && !TrimBlanks(GetComment()).empty())
        sql += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return sql;
}

std::string TMSSchema::GetDropSQL(const std::string& name) { return "DROP SCHEMA " + BracketIdent(name) + "\r\nGO"; }

std::string TMSSchema::GetRenameSQL(const std::string& oldName) {
    // The server has no rename of a schema: the old name comes back.
    SetItemName(oldName);
    return {};
}

std::string TMSSchema::GetAlterSQL(const std::string& oldName) {
    // The statement addresses the old name, the one the server still knows. GetCreateSQL passes
    // true instead, for a schema that was just made.
    if (IsSql2000OrLater(MajorOf(MSDatabase())) && HasChangeBit(0))
        return GetCommentSQL(oldName, false);
    return {};
}

std::string TMSSchema::GetPropertyTarget(const std::string& name) {
    return "'schema', '" + QuoteSqlString(name) + "'";
}

// The test for parent_object_id = 0 drops constraints and triggers, which go with their table.
// Comparing the two type ids drops the server's own types.
std::string TMSSchema::GetOwnDependenciesSQL() const {
    const std::string name = Literal(Name());
    return "SELECT o.name, o.type, s.name AS usrname, '' AS colname, CAST(1 AS bit) AS onobj FROM sys.schemas s "
           "INNER JOIN sys.objects o ON o.schema_id = s.schema_id WHERE s.name = " +
           name +
           " AND o.parent_object_id = 0 UNION ALL SELECT t.name, 'T', s.name AS usrname, '' AS colname, CAST(1 AS "
           "bit) AS onobj FROM sys.schemas s INNER JOIN sys.types t ON t.schema_id = s.schema_id WHERE "
           "t.user_type_id <> t.system_type_id AND s.name = " +
           name;
}

// ---- TMSSynonym ----

std::string TMSSynonyms::GetRefreshSQL(const std::string& name, const std::string& owner) {
    // An empty text stands for "nothing to load"; TMSSession::RunQuery answers it with 0 rows.
    if (!SupportsSynonyms(MajorOf(MSDatabase())))
        return {};
    // A single synonym is looked up by name and owner together, since two schemas may hold the
    // same name.
    return "SELECT o.object_id AS id, o.name, u.name AS owner, o.base_object_name, p.[value] AS cmt FROM sys.synonyms "
           "o INNER JOIN sys.schemas u ON u.schema_id = o.schema_id LEFT OUTER JOIN sys.extended_properties p ON "
           "p.class = 1 AND p.major_id = o.object_id AND p.name = 'MS_Description' " +
           (name.empty() ? std::string("ORDER BY o.name, u.name")
                         : "WHERE o.name = " + Literal(name) + " AND u.name = " + Literal(owner));
}

// Writes the fields directly rather than through SetObjectName, so loading does not register a
// change of the base object.
void TMSSynonym::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    comment_ = Text(ds, "cmt");
    SetSystem(false);
    objectName_ = Text(ds, "base_object_name");
}

std::string TMSSynonym::CreateSynonymSQL(const std::string& name) const {
    // The base name goes in unquoted because it already carries its brackets: [db].[dbo].[T] would
    // break if bracketed again.
    return "CREATE SYNONYM " + OwnerPrefix(Owner()) + BracketIdent(name) + " FOR " + objectName_ + "\r\nGO";
}

std::string TMSSynonym::GetCreateSQL() {
    std::string sql = CreateSynonymSQL(Name());
    if (SupportsExtendedProperties(MajorOf(MSDatabase())) && !TrimBlanks(GetComment()).empty())
        sql += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return sql;
}

std::string TMSSynonym::GetDropSQL(const std::string& name) {
    return "DROP SYNONYM " + OwnerPrefix(Owner()) + BracketIdent(name) + "\r\nGO";
}

std::string TMSSynonym::GetAlterSQL(const std::string& oldName) {
    // SetObjectName passes bit 1. The server has no ALTER SYNONYM, so the old name is dropped and
    // the current one created, which covers a rename too.
    if (HasChangeBit(1)) {
        std::string sql = GetDropSQL(oldName) + "\r\n\r\n" + CreateSynonymSQL(Name());
        // The dropped synonym took its description with it.
        if (!GetComment().empty())
            sql += "\r\n\r\n" + GetCommentSQL(Name(), true);
        return sql;
    }
    if (HasChangeBit(0) && !ModifyList().HasKind(mkRename))
        return GetCommentSQL(oldName, false);
    return {};
}

std::string TMSSynonym::GetPropertyTarget(const std::string& name) {
    TMSDatabase* db = MSDatabase();
    // Synonym S of owner dbo gives 'schema', 'dbo', 'synonym', 'S' when no database supplies its
    // own word.
    return "'" + std::string(db ? db->GetOwnerWord() : "schema") + "', '" + QuoteSqlString(Owner()) +
           "', 'synonym', '" + QuoteSqlString(name) + "'";
}

void TMSSynonym::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    // A source of another type still passes on its base part; just the base object name is
    // skipped.
    if (auto* s = dynamic_cast<const TMSSynonym*>(&source))
        objectName_ = s->objectName_;
}
