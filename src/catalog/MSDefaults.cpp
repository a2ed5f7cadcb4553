// Stand-alone defaults and rules: catalog loading and their DDL scripts.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

using namespace catalogrows;

namespace {

int MajorOfItem(const TMSBaseObject* item) {
    TMSDatabase* db = item ? item->MSDatabase() : nullptr;
    return db ? db->GetServerVersion() : 0;
}

int MajorOfCollection(const TMSBaseCollection& collection) {
    TMSDatabase* db = collection.MSDatabase();
    return db ? db->GetServerVersion() : 0;
}

std::string Bracketed(const std::string& name) {
    std::string r = "[";
    for (char c : name) {
        r += c;
        if (c == ']')
            r += ']';
    }
    return r + "]";
}

}  // namespace

std::string TMSDefaultOrRule::ParseValue(const std::string& definition) {
    const int as = FindWordOutside(UpperCase(definition), "AS", true, false);
    if (as == 0)
        return {};
    return TrimBlanks(TrimScriptText(std::string_view(definition).substr(as + 1)));
}

void TMSDefaultOrRule::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    if (SupportsExtendedProperties(MajorOfItem(this)))
        SetComment(Text(ds, "cmt"));
    definition_ = Text(ds, "text");
    value_ = ParseValue(definition_);
}

std::string TMSDefaultOrRule::GetCreateSQL() {
    std::string script;
    if (!value_.empty())
        script = IsRule() ? "CREATE RULE " + OwnerPrefix(Owner()) + Bracketed(Name()) + "\r\nAS\r\n" + value_ + "\r\nGO"
                          : "CREATE DEFAULT " + OwnerPrefix(Owner()) + Bracketed(Name()) + " AS " + value_ + "\r\nGO";
    else
        script = definition_;
    if (SupportsExtendedProperties(MajorOfItem(this)) && !TrimBlanks(GetComment()).empty())
        script += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return script;
}

std::string TMSDefaultOrRule::GetDropSQL(const std::string& name) {
    return std::string(IsRule() ? "DROP RULE " : "DROP DEFAULT ") + Bracketed(Owner()) + "." + Bracketed(name) +
           "\r\nGO";
}

std::string TMSDefaultOrRule::GetPropertyTarget(const std::string& name) {
    TMSDatabase* db = MSDatabase();
    return "'" + std::string(db ? db->GetOwnerWord() : "schema") + "', '" + QuoteSqlString(Owner()) + "', '" +
           (IsRule() ? "rule" : "default") + "', '" + QuoteSqlString(name) + "'";
}

void TMSDefaultOrRule::Assign(const TMetaNamedItem& source) {
    TMSItemWithBinds::Assign(source);
    if (auto* s = dynamic_cast<const TMSDefaultOrRule*>(&source)) {
        definition_ = s->definition_;
        value_ = s->value_;
    }
}

std::string DefaultsOrRulesSQL(int major, bool rules, const std::string& name, const std::string& owner) {
    const bool y2005 = IsSql2005OrLater(major);
    std::string sql;
    if (y2005) {
        sql = "SELECT o.object_id AS id, o.name, c.definition AS text, u.name AS owner, pr.name AS principal, "
              "CAST(p.[value] AS varchar(8000)) AS cmt FROM sys.objects o "
              "INNER JOIN sys.sql_modules c ON c.object_id = o.object_id "
              "INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
              "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = o.principal_id "
              "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND p.name = 'MS_Description'";
    } else {
        sql = "SELECT o.id, o.name, c.text, u.name AS owner";
        if (SupportsExtendedProperties(major))
            sql += ", CAST(p.[value] AS varchar(8000)) AS cmt";
        sql += " FROM sysobjects o INNER JOIN syscomments c ON c.id = o.id INNER JOIN sysusers u ON u.uid = o.uid";
        sql += DescriptionJoin(major, "o.id", "", 0);
    }
    if (!name.empty())
        sql += " WHERE o.name = " + Literal(name) + " AND u.name = " + Literal(owner);
    else if (rules)
        sql += " WHERE o.type = 'R' ORDER BY o.name, u.name";
    else
        sql += std::string(" WHERE o.type = 'D' AND o.") + (y2005 ? "parent_object_id" : "parent_obj") +
               " = 0 ORDER BY o.name, u.name";
    return sql + " OPTION (ROBUST PLAN)";
}

std::string TMSDefaults::GetRefreshSQL(const std::string& name, const std::string& owner) {
    return DefaultsOrRulesSQL(MajorOfCollection(*this), false, name, owner);
}

std::string TMSRules::GetRefreshSQL(const std::string& name, const std::string& owner) {
    return DefaultsOrRulesSQL(MajorOfCollection(*this), true, name, owner);
}
