// Stand-alone defaults and rules: catalog loading, their DDL scripts, and
// the columns and types they are bound to, written back around a rebuild.

#include "catalog/CatalogFormat.h"
#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

using namespace catalogrows;

namespace {

// Reads stand-alone defaults and rules from the SQL Server catalog, scripts them, and rebuilds one
// without losing what it is bound to. The two collection classes only pass the server version and
// a defaults-or-rules flag to free functions that write the queries. A changed value reaches the
// rebuild through GetAlterSQL; there the cached Bindings are reloaded unless fresh, then written
// out as unbind, drop, create and rebind, and that order matters. Each binding carries a tag whose
// sign decides which of those statements it gets.
constexpr const char* kBindDefault = "EXEC sp_bindefault '%s', '%s'\r\nGO";
constexpr const char* kUnbindDefault = "EXEC sp_unbindefault '%s'\r\nGO";
constexpr const char* kBindRule = "EXEC sp_bindrule '%s', '%s'\r\nGO";
constexpr const char* kUnbindRule = "EXEC sp_unbindrule '%s'\r\nGO";

std::string ColumnPath(const std::string& owner, const std::string& table, const std::string& column) {
    return BracketIdent(owner) + "." + BracketIdent(table) + "." + BracketIdent(column);
}

}  // namespace

// ---- Bindings ----

std::string TMSItemWithBinds::ServerName(const std::string& fallback) const {
    // The first modify-list entry wins when it has text, otherwise the fallback is used. When it
    // has text, LoadBindings and the rebuild script name the same server object even though they
    // pass different fallbacks.
    if (ModifyList().Count() > 0 && !ModifyList().Items(0).Text.empty())
        return ModifyList().Items(0).Text;
    return fallback;
}

void TMSItemWithBinds::LoadBindings() {
    Bindings.clear();
    // Cleared before any work, so an early return or a failing query leaves the list marked as not
    // loaded and the next rebuild tries again.
    bindsLoaded_ = false;
    auto* collection = dynamic_cast<TMSItemsWithBindsCollection*>(GetCollection());
    TMSDatabase* db = MSDatabase();
    if (!collection || !db)
        return;
    const std::string name = ServerName(GetName());
    TMSDependencyList objects, unused;
    // BoundObjectsSQL selects onobj as 1 in both halves, so each row lands in the first list and
    // the second stays empty.
    CollectOnObjRows(collection->GetBoundObjectsSQL(name, Owner()), objects, unused);
    for (const TMSDependencyInfo& entry : objects) {
        // MakeInfo has already trimmed the char(2) type, so 'U ' matches "U". Columns go to the
        // front and types to the back. A type is named without its owner, a column by owner, table
        // and column.
        if (entry.ObjectType == "U")
            Bindings.insert(Bindings.begin(), {ColumnPath(entry.Owner, entry.Name, entry.ColumnName), 0});
        else if (entry.ObjectType == "T")
            Bindings.emplace_back(BracketIdent(entry.Name), 4);
    }
    // These columns have a bound type but no binding of their own. They are appended last with tag
    // -1, so in the script their unbind follows the bind of their type, which would otherwise bind
    // them too.
    db->RunQuery(collection->GetBoundColumnsSQL(name, Owner()), [this](TDataSet& ds) {
        Bindings.emplace_back(ColumnPath(RequiredText(ds, "usrname"), RequiredText(ds, "name"),
                                         RequiredText(ds, "colname")),
                              -1);
    });
    bindsLoaded_ = true;
    bindsLoadedTick_ = GetClock().TickCount();
}

bool TMSItemWithBinds::BindingsFresh() const {
    if (!bindsLoaded_)
        return false;
    const uint64_t now = GetClock().TickCount();
    // Integer division keeps the list fresh for up to 1999 ticks: 1999 / 1000 is 1, while 2000 /
    // 1000 is 2 and forces a reload. A clock that has gone backwards also counts as stale.
    return now >= bindsLoadedTick_ && (now - bindsLoadedTick_) / 1000 <= 1;
}

std::string TMSItemWithBinds::GetRebuildWithBindingsSQL(const std::string& oldName, const std::string& bindFormat,
                                                        const std::string& unbindFormat) {
    if (!BindingsFresh())
        LoadBindings();
    // The drop needs the name the server knows, while create and bind use the current Name(), so
    // one script can also carry a rename.
    const std::string serverName = ServerName(oldName);
    const std::string name = QuoteSqlString(Name());
    std::string unbind, rebind;
    for (const auto& [binding, tag] : Bindings) {
        const std::string b = QuoteSqlString(binding);
        // Only the sign matters here: tags 0 and 4 are unbound before the drop and bound again
        // after the create, while a negative tag gets just an unbind at the end.
        if (tag < 0) {
            rebind += FillFormat(unbindFormat, {b}) + "\r\n\r\n";
        } else {
            unbind += FillFormat(unbindFormat, {b}) + "\r\n\r\n";
            rebind += FillFormat(bindFormat, {name, b}) + "\r\n\r\n";
        }
    }
    // SQL Server refuses to drop a default or rule that is still bound, so the unbinds must come
    // first, and binding has to wait until the new object exists.
    std::string script = unbind + GetDropSQL(serverName) + "\r\n\r\n" + GetCreateSQL() + "\r\n\r\n" + rebind;
    // Cuts the final blank line. There are always four characters to cut, because the create part
    // is followed by two line breaks even when rebind is empty.
    script.resize(script.size() - 4);
    return script;
}

// ---- Defaults and rules ----

std::string TMSDefaultOrRule::ParseValue(const std::string& definition) {
    // The search runs on an upper-case copy, but the value is cut from the original, so its case
    // survives. Positions count from 1 and 0 means not found: in "CREATE DEFAULT d AS 0" the word
    // is at 18, substr(19) gives " 0", and trimming leaves "0".
    const int as = FindWordOutside(UpperCase(definition), "AS", true, false);
    if (as == 0)
        return {};
    return TrimBlanks(TrimScriptText(std::string_view(definition).substr(as + 1)));
}

void TMSDefaultOrRule::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    // Same condition as in the query for older servers, which selects cmt only where extended
    // properties exist.
    if (SupportsExtendedProperties(ServerMajor(this)))
        SetComment(Text(ds, "cmt"));
    definition_ = Text(ds, "text");
    value_ = ParseValue(definition_);
}

std::string TMSDefaultOrRule::GetCreateSQL() {
    std::string script;
    // The script is built from the current name and value. If ParseValue found no AS, value_ is
    // empty and the text loaded from the server is used instead.
    if (!value_.empty())
        script = IsRule() ? "CREATE RULE " + OwnerPrefix(Owner()) + BracketIdent(Name()) + "\r\nAS\r\n" + value_ + "\r\nGO"
                          : "CREATE DEFAULT " + OwnerPrefix(Owner()) + BracketIdent(Name()) + " AS " + value_ + "\r\nGO";
    else
        script = definition_;
    if (SupportsExtendedProperties(ServerMajor(this)) && !TrimBlanks(GetComment()).empty())
        script += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return script;
}

std::string TMSDefaultOrRule::GetDropSQL(const std::string& name) {
    return std::string(IsRule() ? "DROP RULE " : "DROP DEFAULT ") + BracketIdent(Owner()) + "." + BracketIdent(name) +
           "\r\nGO";
}

std::string TMSDefaultOrRule::GetPropertyTarget(const std::string& name) {
    // Builds the level arguments for the extended property calls, for example 'schema', 'dbo',
    // 'default', 'd'. Without a database the owner level falls back to "schema".
    TMSDatabase* db = MSDatabase();
    return "'" + std::string(db ? db->GetOwnerWord() : "schema") + "', '" + QuoteSqlString(Owner()) + "', '" +
           (IsRule() ? "rule" : "default") + "', '" + QuoteSqlString(name) + "'";
}

std::string TMSDefaultOrRule::GetAlterSQL(const std::string& oldName) {
    // T-SQL has no ALTER for defaults or rules, so a new value means a rebuild. GetCreateSQL
    // writes the comment as well, so a comment changed at the same time needs no second script.
    if (HasChangeBit(1))
        return IsRule() ? GetRebuildWithBindingsSQL(oldName, kBindRule, kUnbindRule)
                        : GetRebuildWithBindingsSQL(oldName, kBindDefault, kUnbindDefault);
    if (SupportsExtendedProperties(ServerMajor(this)) && HasChangeBit(0))
        return GetCommentSQL(oldName, false);
    return {};
}

void TMSDefaultOrRule::SetValue(const std::string& value) {
    // Bit 1 is the one GetAlterSQL tests to choose a rebuild. definition_ keeps the loaded text.
    Change(value_, value, 1);
}

std::string TMSDefaultOrRule::GetOwnDependenciesSQL() const {
    auto* collection = dynamic_cast<TMSItemsWithBindsCollection*>(GetCollection());
    return collection ? collection->GetBoundObjectsSQL(Name(), Owner()) : std::string();
}

void TMSDefaultOrRule::Assign(const TMetaNamedItem& source) {
    TMSItemWithBinds::Assign(source);
    // A source of another type passes on only what the base class copies.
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
    // With a name, one object is fetched by name and owner, and the rules flag plays no part.
    // Otherwise the type filter applies; defaults also need parent 0, because the DEFAULT
    // constraints of tables share type 'D' but have the table as parent.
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
    return DefaultsOrRulesSQL(ServerMajor(*this), false, name, owner);
}

std::string TMSRules::GetRefreshSQL(const std::string& name, const std::string& owner) {
    return DefaultsOrRulesSQL(ServerMajor(*this), true, name, owner);
}

std::string BoundObjectsSQL(int major, bool rules, const std::string& name, const std::string& owner) {
    const bool y2005 = IsSql2005OrLater(major);
    const std::string condition = " WHERE u.name = " + Literal(owner) + " AND o.name = " + Literal(name);
    // The first half finds columns bound directly, the second user types. Both must return the
    // same five columns in the same order for the UNION, under the names AddOnObjRow reads.
    std::string sql = "SELECT do.name, do.type, du.name AS usrname, c.name AS colname, CAST(1 AS bit) AS onobj "
                      "FROM syscolumns c INNER" +
                      JoinObjects(major, "o", rules ? "c.domain" : "c.cdefault") + " INNER" +
                      JoinSchemas(major, "u", "o") + " INNER" + JoinObjects(major, "do", "c.id") + " INNER" +
                      JoinSchemas(major, "du", "do") + condition;
    std::string typeSide = y2005 ? (rules ? "t.rule_object_id" : "t.default_object_id") : (rules ? "t.domain" : "t.tdefault");
    sql += std::string(" UNION SELECT t.name, CAST('T' AS char(2)) AS type, ") +
           (y2005 ? "tu.name" : "CAST('dbo' AS sysname)") +
           " AS usrname, CAST('' AS sysname) AS colname, CAST(1 AS bit) AS onobj FROM " +
           (y2005 ? "sys.types t INNER JOIN sys.schemas tu ON t.schema_id = tu.schema_id" : "systypes t") + " INNER" +
           JoinObjects(major, "o", typeSide) + " INNER" + JoinSchemas(major, "u", "o") + condition;
    return sql;
}

std::string BoundColumnsSQL(int major, bool rules, const std::string& name, const std::string& owner) {
    // Starts from types bound to the object and keeps user-table columns whose own default or rule
    // id is 0, meaning the column does not follow its type.
    return "SELECT tb.name, tbu.name AS usrname, c.name AS colname FROM systypes t INNER" +
           JoinObjects(major, "o", rules ? "t.domain" : "t.tdefault") + " INNER" + JoinSchemas(major, "u", "o") +
           " INNER JOIN syscolumns c ON t.xusertype = c.xusertype INNER" + JoinObjects(major, "tb", "c.id") +
           " INNER" + JoinSchemas(major, "tbu", "tb") + (rules ? " WHERE c.domain = 0" : " WHERE c.cdefault = 0") +
           " AND tb.type = 'U' AND u.name = " + Literal(owner) + " AND o.name = " + Literal(name) +
           " OPTION (ROBUST PLAN)";
}

std::string TMSDefaults::GetBoundObjectsSQL(const std::string& name, const std::string& owner) {
    return BoundObjectsSQL(ServerMajor(*this), false, name, owner);
}

std::string TMSDefaults::GetBoundColumnsSQL(const std::string& name, const std::string& owner) {
    return BoundColumnsSQL(ServerMajor(*this), false, name, owner);
}

std::string TMSRules::GetBoundObjectsSQL(const std::string& name, const std::string& owner) {
    return BoundObjectsSQL(ServerMajor(*this), true, name, owner);
}

std::string TMSRules::GetBoundColumnsSQL(const std::string& name, const std::string& owner) {
    return BoundColumnsSQL(ServerMajor(*this), true, name, owner);
}
