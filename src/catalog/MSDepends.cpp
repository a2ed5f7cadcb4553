// Dependencies of catalog objects (what uses an object, what it uses) and
// the object grants of tables, views, procedures and functions.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "catalog/MsSqlText.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

namespace {

using catalogrows::Literal;
using catalogrows::RequiredInt;
using catalogrows::ServerMajor;
using catalogrows::Text;
using catalogrows::RequiredText;

// Finds what uses a catalog object and what it uses, and separately scripts the permissions
// granted on it. LoadDependencies points usedBy_ and uses_ at the caller's lists, runs the general
// query if the class wants it, then the class's own query; the row handlers append through those
// pointers, which are valid only during a load. Grants follow their own path: GetGrantsSQL fills
// Permissions from sysprotects, expanding column bitmaps into entries, and BuildGrantsSQL sorts
// and merges them into DENY and GRANT statements.
bool RequiredBool(const TDataSet& ds, std::string_view name) { return RequiredInt(ds, name) != 0; }

TMSDependencyInfo MakeInfo(const std::string& name, const std::string& parentName, bool read, bool updated,
                           bool selectAll, int32_t number, const std::string& parentType,
                           const std::string& objectType, const std::string& refColumnName, const std::string& owner,
                           const std::string& columnName) {
    TMSDependencyInfo info;
    // Trailing blanks are cut because type codes come as padded char(2) values, and later
    // comparisons such as ObjectType == "P" need the bare code.
    info.Name = TrimRightBlanks(name);
    info.ParentName = TrimRightBlanks(parentName);
    info.ObjectType = TrimRightBlanks(objectType);
    // On older servers this number is a procedure's group number, but for other objects it is a
    // column id, as the COL_NAME calls in the query show, so it is dropped for them.
    info.Number = info.ObjectType == "P" ? number : 0;
    info.ParentType = TrimRightBlanks(parentType);
    info.RefColumnName = TrimRightBlanks(refColumnName);
    info.Owner = TrimRightBlanks(owner);
    info.ColumnName = TrimRightBlanks(columnName);
    // Bit 0 is select-all, bit 1 updated, bit 2 read: an object that is read with select-all gets
    // 1 + 4 = 5.
    info.Flags = static_cast<uint8_t>((selectAll ? 1 : 0) | (updated ? 2 : 0) | (read ? 4 : 0));
    return info;
}

// The user-defined types of the object's columns: the type join by family.
std::string UserTypeJoin(int major) {
    // A built-in type such as int has the same number in both id columns (56 and 56), so the
    // inequality removes it. The newer form also brings in the alias tu, which UserTypeOwner
    // refers to, so the two must be used in the same query.
    return IsSql2005OrLater(major)
               ? " INNER JOIN sys.types t ON c.xusertype = t.user_type_id AND t.system_type_id <> t.user_type_id"
                 " INNER JOIN sys.schemas tu ON tu.schema_id = t.schema_id"
               : " INNER JOIN systypes t ON c.xusertype = t.xusertype AND t.xtype <> t.xusertype";
}

std::string UserTypeOwner(int major) { return IsSql2005OrLater(major) ? "tu.name" : "CAST('dbo' AS sysname)"; }

}  // namespace

// ---- Dependencies ----

void TMSBaseDpndObject::DependencyConditions(std::string& extraRef, std::string& extraDep) const {
    extraRef.clear();
    extraDep.clear();
    // The triggers and constraints of a table or view, and what they use.
    if (dynamic_cast<const TMSTable*>(this) || dynamic_cast<const TMSView*>(this)) {
        // The fragments are placed inside the parentheses around the name test, giving (o.name =
        // N'T' OR po.name = 'T'). The owner test outside therefore still applies to rows matched
        // through the parent.
        extraRef = " OR po.name = '" + QuoteSqlString(Name()) + "'";
        extraDep = " OR pod.name = '" + QuoteSqlString(Name()) + "'";
    }
}

void TMSProcedure::DependencyConditions(std::string& extraRef, std::string& extraDep) const {
    extraRef.clear();
    extraDep.clear();
    // Older servers keep numbered procedures of a group under one name. For number 2 the test
    // becomes (o.name = N'p' AND d.number = 2), which keeps the siblings out. From 2005 on both
    // fragments stay empty.
    if (!IsSql2005OrLater(ServerMajor(this))) {
        extraRef = " AND d.number = " + std::to_string(Number());
        extraDep = " AND d.depnumber = " + std::to_string(Number());
    }
}

std::string TMSBaseDpndObject::GetDependenciesSQL() const {
    const int major = ServerMajor(this);
    std::string extraRef, extraDep;
    DependencyConditions(extraRef, extraDep);
    const std::string owner = QuoteSqlString(Owner());
    const std::string name = QuoteSqlString(Name());
    if (IsSql2005OrLater(major)) {
        // The class decides which catalog referenced_major_id points into: object, type, XML
        // schema collection or partition function. The last two have no owner here, so depusrname
        // is empty. Both halves of the UNION use this text, so their aliases must match.
        const std::string referenced =
            "CASE WHEN d.class < 2 THEN ro.name WHEN d.class = 2 THEN t.name WHEN d.class = 3 THEN x.name "
            "ELSE f.name END AS depname, "
            "CASE WHEN d.class < 2 THEN ros.name WHEN d.class = 2 THEN ts.name ELSE '' END AS depusrname, "
            "CASE WHEN d.class < 2 THEN ro.type WHEN d.class = 2 THEN 'T' WHEN d.class = 3 THEN 'XC' "
            "ELSE 'PF' END AS deptype, ";
        const std::string flags = "d.is_selected AS readobj, d.is_updated AS resultobj, d.is_select_all AS selall ";
        // Outer joins, because a row can match only the catalog of its class and the others must
        // yield NULL instead of losing the row. The class test in each join stops an equal id in
        // another catalog from matching by chance.
        const std::string referencedJoins =
            "LEFT OUTER JOIN sys.objects ro ON d.class IN (0, 1) AND ro.object_id = d.referenced_major_id "
            "LEFT OUTER JOIN sys.schemas ros ON ros.schema_id = ro.schema_id "
            "LEFT OUTER JOIN sys.types t ON d.class = 2 AND t.user_type_id = d.referenced_major_id "
            "LEFT OUTER JOIN sys.schemas ts ON ts.schema_id = t.schema_id "
            "LEFT OUTER JOIN sys.xml_schema_collections x ON d.class = 3 AND x.xml_collection_id = d.referenced_major_id "
            "LEFT OUTER JOIN sys.partition_functions f ON d.class = 4 AND f.function_id = d.referenced_major_id "
            "LEFT OUTER JOIN sys.objects pod ON pod.object_id = ro.parent_object_id ";
        // The first half matches the object at either end of the dependency. The second adds DDL
        // triggers of the database, which are in sys.triggers but not in sys.objects; they belong
        // to no schema, so they get an empty owner and the type 'TD', and they can appear only as
        // the using side.
        return "SELECT o.name, os.name AS usrname, o.type, " + referenced +
               "po.name AS parname, po.type AS partype, pod.name AS depparname, pod.type AS deppartype, "
               "COL_NAME(d.object_id, d.column_id) AS colname, "
               "CASE WHEN d.class < 2 AND d.referenced_minor_id > 0 "
               "THEN COL_NAME(d.referenced_major_id, d.referenced_minor_id) ELSE '' END AS depcolname, " +
               flags +
               "FROM sys.sql_dependencies d "
               "INNER JOIN sys.objects o ON o.object_id = d.object_id "
               "INNER JOIN sys.schemas os ON os.schema_id = o.schema_id " +
               referencedJoins + "LEFT OUTER JOIN sys.objects po ON po.object_id = o.parent_object_id " +
               "WHERE (os.name = N'" + owner + "' AND (o.name = N'" + name + "'" + extraRef + ")) " +
               "OR (ros.name = N'" + owner + "' AND (ro.name = N'" + name + "'" + extraDep + ")) " +
               "UNION ALL " + "SELECT o.name, '' AS usrname, 'TD' AS type, " + referenced +
               "NULL AS parname, NULL AS partype, pod.name AS depparname, pod.type AS deppartype, "
               "NULL AS colname, NULL AS depcolname, " +
               flags +
               "FROM sys.sql_dependencies d "
               "INNER JOIN sys.triggers o ON o.object_id = d.object_id " +
               referencedJoins + "WHERE o.parent_class = 0 AND ros.name = N'" + owner + "' AND (ro.name = N'" + name +
               "'" + extraDep + ")";
    }
    // The result columns carry the same names as in the newer query, so AddDependencyRow can read
    // both. The extra number and depnumber are read only on these servers.
    return "SELECT d.number, d.depnumber, d.selall, d.resultobj, d.readobj, o.name, o.type, u.name AS usrname, "
           "po.name AS parname, po.type AS partype, od.name AS depname, od.type AS deptype, ud.name AS depusrname, "
           "pod.name AS depparname, pod.type AS deppartype, COL_NAME(d.id, d.number) AS colname, "
           "COL_NAME(d.depid, d.depnumber) AS depcolname FROM sysdepends d INNER" +
           JoinObjects(major, "o", "d.id") + " INNER" + JoinSchemas(major, "u", "o") + " INNER" +
           JoinObjects(major, "od", "d.depid") + " INNER" + JoinSchemas(major, "ud", "od") + " LEFT OUTER" +
           JoinObjects(major, "po", "o.parent_obj") + " LEFT OUTER" + JoinObjects(major, "pod", "od.parent_obj") +
           " WHERE (u.name = N'" + owner + "' AND (o.name = N'" + name + "'" + extraRef + "))" + " OR (ud.name = N'" +
           owner + "' AND (od.name = N'" + name + "'" + extraDep + "))";
}

void TMSBaseDpndObject::LoadDependencies(TMSDependencyList& usedBy, TMSDependencyList& uses) {
    // Both lists are emptied before the early returns, so a caller never keeps entries from a
    // previous object.
    usedBy.clear();
    uses.clear();
    if (!HasDependencies())
        return;
    TMSDatabase* db = MSDatabase();
    if (!db)
        return;
    usedBy_ = &usedBy;
    uses_ = &uses;
    try {
        // The general query is optional per class, but the object's own query follows in either
        // case and adds to the same lists.
        if (UsesDefaultDependencies())
            db->RunQuery(GetDependenciesSQL(), [this](TDataSet& ds) { AddDependencyRow(ds); });
        db->RunQuery(GetOwnDependenciesSQL(), [this](TDataSet& ds) { AddOnObjRow(ds); });
    } catch (...) {
        // After a failure the caller gets empty lists rather than half-filled ones. The pointers
        // are reset too, since they refer to the caller's lists and must not outlive this call.
        usedBy.clear();
        uses.clear();
        usedBy_ = uses_ = nullptr;
        throw;
    }
    usedBy_ = uses_ = nullptr;
}

// Appends to the given lists without clearing them, so the caller decides what they hold
// beforehand. With no database or an empty query nothing is added.
void TMSBaseDpndObject::CollectOnObjRows(const std::string& sql, TMSDependencyList& usedBy, TMSDependencyList& uses) {
    TMSDatabase* db = MSDatabase();
    if (!db || sql.empty())
        return;
    // The previous targets are kept and put back on both the normal and the failing path, so a
    // call made in the middle of another load does not redirect its rows.
    TMSDependencyList* savedUsedBy = usedBy_;
    TMSDependencyList* savedUses = uses_;
    usedBy_ = &usedBy;
    uses_ = &uses;
    try {
        db->RunQuery(sql, [this](TDataSet& ds) { AddOnObjRow(ds); });
    } catch (...) {
        usedBy_ = savedUsedBy;
        uses_ = savedUses;
        throw;
    }
    usedBy_ = savedUsedBy;
    uses_ = savedUses;
}

void TMSBaseDpndObject::AddDependencyRow(TDataSet& ds) {
    if (!usedBy_ || !uses_)
        return;
    const std::string name = RequiredText(ds, "name"), usrname = RequiredText(ds, "usrname");
    const std::string depname = RequiredText(ds, "depname"), depusrname = RequiredText(ds, "depusrname");
    // The query matches either end, so the direction is worked out here. An object that refers to
    // itself matches both tests and is listed once, under used-by.
    const bool selfReferenced = depusrname == Owner() && depname == Name();
    const bool selfReferencing = usrname == Owner() && name == Name();
    bool usedBy;
    // If neither end is this object, the row came in through a parent. Take a trigger on table T
    // that reads X: when T is loaded, the parent of X is not T, so X goes to uses.
    if (selfReferenced)
        usedBy = true;
    else if (selfReferencing)
        usedBy = false;
    else
        usedBy = RequiredText(ds, "depparname") == Name();
    int32_t number = 0, depnumber = 0;
    // The 2005 query does not select these two columns, so they may only be read on older servers.
    if (!IsSql2005OrLater(ServerMajor(this))) {
        number = static_cast<int32_t>(RequiredInt(ds, "number"));
        depnumber = static_cast<int32_t>(RequiredInt(ds, "depnumber"));
    }
    const bool read = RequiredBool(ds, "readobj"), updated = RequiredBool(ds, "resultobj"),
               selectAll = RequiredBool(ds, "selall");
    // The entry describes the far end of the dependency. For used-by that is the referencing
    // object, with colname as its column and depcolname as the column of ours it refers to; for
    // uses the two sides are swapped.
    if (usedBy)
        usedBy_->push_back(MakeInfo(name, RequiredText(ds, "parname"), read, updated, selectAll, number,
                                    RequiredText(ds, "partype"), RequiredText(ds, "type"), RequiredText(ds, "depcolname"), usrname,
                                    RequiredText(ds, "colname")));
    else
        uses_->push_back(MakeInfo(depname, RequiredText(ds, "depparname"), read, updated, selectAll, depnumber,
                                  RequiredText(ds, "deppartype"), RequiredText(ds, "deptype"), RequiredText(ds, "colname"),
                                  depusrname, RequiredText(ds, "depcolname")));
}

void TMSBaseDpndObject::AddOnObjRow(TDataSet& ds) {
    if (!usedBy_ || !uses_)
        return;
    // Each query must deliver name, type, usrname and onobj. The rest is read with Text because
    // some queries omit it, as the view query does with parname and colname. An onobj of 1 means
    // the row uses this object, 0 that this object uses the row.
    TMSDependencyInfo info = MakeInfo(RequiredText(ds, "name"), Text(ds, "parname"), false, false, false, 0,
                                      Text(ds, "partype"), RequiredText(ds, "type"), Text(ds, "depcolname"),
                                      RequiredText(ds, "usrname"), Text(ds, "colname"));
    (RequiredBool(ds, "onobj") ? usedBy_ : uses_)->push_back(std::move(info));
}

std::string TMSTable::GetOwnDependenciesSQL() const {
    const int major = ServerMajor(this);
    const std::string p = IsSql2005OrLater(major) ? "parent_object_id" : "parent_obj";
    const std::string filter = " WHERE u.name = " + Literal(Owner()) + " AND o.name = " + Literal(Name());
    auto objects = [major](const char* alias, const std::string& on) { return " INNER" + JoinObjects(major, alias, on); };
    auto schemas = [major](const char* alias, const char* of) { return " INNER" + JoinSchemas(major, alias, of); };
    // Stand-alone defaults bound to the table's columns. The parent test is passed along inside
    // the join condition and leaves out DEFAULT constraints, which have the table as parent. Each
    // further SELECT must keep these seven columns in this order.
    std::string sql =
        "SELECT do.name, do.type, du.name AS usrname, c.name AS depcolname, CAST(0 AS bit) AS onobj, "
        "CAST('' AS sysname) AS parname, CAST('' AS sysname) AS colname FROM syscolumns c" +
        objects("o", "c.id") + schemas("u", "o") + objects("do", "c.cdefault AND do." + p + " = 0") +
        schemas("du", "do") + filter;
    // The same for rules, which sit in c.domain. They need no parent test.
    sql += " UNION SELECT do.name, do.type, du.name AS usrname, c.name AS depcolname, CAST(0 AS bit) AS onobj, "
           "CAST('' AS sysname) AS parname, CAST('' AS sysname) AS colname FROM syscolumns c" +
           objects("o", "c.id") + schemas("u", "o") + objects("do", "c.domain") + schemas("du", "do") + filter;
    // Foreign keys that point at this table, matched through the referenced column. They are the
    // only rows here with onobj 1, and parname carries the table that owns the constraint.
    sql += " UNION SELECT do.name, do.type, du.name AS usrname, c.name AS depcolname, CAST(1 AS bit) AS onobj, "
           "t.name AS parname, CAST('' AS sysname) AS colname FROM syscolumns c" +
           objects("o", "c.id") + schemas("u", "o") +
           " INNER JOIN sysforeignkeys k ON k.rkeyid = c.id AND k.rkey = c.colid" + objects("do", "k.constid") +
           schemas("du", "do") + objects("t", "do." + p) + filter;
    // The opposite direction: tables that this table's own foreign keys refer to. Here colname is
    // the column in the other table.
    sql += " UNION SELECT do.name, do.type, du.name AS usrname, CAST('' AS sysname) AS depcolname, "
           "CAST(0 AS bit) AS onobj, CAST('' AS sysname) AS parname, c.name AS colname FROM sysforeignkeys k" +
           objects("o", "k.fkeyid") + " INNER JOIN syscolumns c ON k.rkeyid = c.id AND k.rkey = c.colid" +
           schemas("u", "o") + objects("do", "k.rkeyid") + schemas("du", "do") + filter;
    sql += " UNION SELECT t.name, CAST('T' AS char(2)) AS type, " + UserTypeOwner(major) +
           " AS usrname, c.name AS depcolname, CAST(0 AS bit) AS onobj, CAST('' AS sysname) AS parname, "
           "CAST('' AS sysname) AS colname FROM syscolumns c" +
           objects("o", "c.id") + schemas("u", "o") + UserTypeJoin(major) + filter;
    // XML schema collections first appeared in SQL Server 2005, so the catalog view is queried
    // only from there on.
    if (IsSql2005OrLater(major))
        sql += " UNION SELECT xs.name, CAST('XC' as sysname) as type, du.name AS usrname, c.name AS depcolname, "
               "CAST(0 AS bit) AS onobj, CAST('' AS sysname) AS parname, CAST('' AS sysname) AS colname "
               "FROM sys.columns c  INNER JOIN sys.objects do ON do.object_id = c.object_id  "
               "INNER JOIN sys.xml_schema_collections xs ON xs.xml_collection_id = c.xml_collection_id  "
               "INNER JOIN sys.schemas du ON du.schema_id = xs.schema_id  WHERE do.name = " +
               Literal(Name());
    return sql;
}

std::string TMSView::GetOwnDependenciesSQL() const {
    const int major = ServerMajor(this);
    // Asks only for the user-defined types of the view's columns, all with onobj 0, so they end up
    // under uses.
    const std::string sql = " SELECT t.name, CAST('T' AS char(2)) AS type, " + UserTypeOwner(major) +
                            " AS usrname, c.name AS depcolname, CAST(0 AS bit) AS onobj FROM syscolumns c INNER" +
                            JoinObjects(major, "o", "c.id") + " INNER" + JoinSchemas(major, "u", "o") +
                            UserTypeJoin(major) + " WHERE u.name = " + Literal(Owner()) +
                            " AND o.name = " + Literal(Name());
    return sql;
}

// ---- Grants ----

std::string TMSItemWithGrants::GetColumnName(int) const { return {}; }

std::string TMSItemWithGrants::GetGrantsSQL() {
    // Permissions is refilled on each call, so the script reflects the server at that moment.
    // Without an item or a database the list stays empty and so does the result.
    Permissions.clear();
    TMSDatabase* db = item_ ? item_->MSDatabase() : nullptr;
    if (!db)
        return {};
    // The join yields one row per column and the grouping folds them back to one per permission,
    // with MAX(c.colid) as the highest column id, which later limits how much of the bitmap is
    // read.
    db->RunQuery("SELECT p.action, p.protecttype, p.columns, p.grantor, MAX(c.colid) AS colnum, u.name "
                 "FROM sysprotects p INNER JOIN sysusers u ON u.uid = p.uid "
                 "LEFT OUTER JOIN syscolumns c ON c.id = p.id WHERE p.id = " +
                     std::to_string(item_->Oid()) +
                     " GROUP BY p.id, p.action, p.protecttype, p.columns, p.grantor, u.name",
                 [this](TDataSet& ds) { AddPermissionRow(ds); });
    return BuildGrantsSQL();
}

void TMSItemWithGrants::AddPermissionRow(TDataSet& ds) {
    const int kind = ObjectPermissionByAction(static_cast<int>(RequiredInt(ds, "action")));
    // Actions that map to no known object permission are skipped.
    if (kind < 0)
        return;
    TMSPermissionRect entry;
    entry.Kind = static_cast<uint8_t>(kind);
    entry.Grantee = RequiredText(ds, "name");
    entry.State = static_cast<uint8_t>(GrantStateByCode(static_cast<int>(RequiredInt(ds, "protecttype"))));
    const TField& columns = ds.FieldByName("columns");
    // A NULL bitmap means the permission covers the whole object, so a single entry without a
    // column is enough.
    if (columns.IsNull()) {
        Permissions.push_back(entry);
        return;
    }
    const int64_t highest = std::max<int64_t>(0, RequiredInt(ds, "colnum"));
    const std::string bytes = columns.AsString();
    // Reads just the bytes that can hold a real column. With a highest id of 10, 10 / 8 + 1 gives
    // 2 bytes, covering bits 0 to 15; a shorter bitmap limits it further.
    const size_t take = std::min<size_t>(bytes.size(), static_cast<size_t>(highest / 8 + 1));
    if (take == 0)
        return;
    // Bit 0 stands for all columns, so the entry is stored as a whole-object permission and the
    // other bits are not looked at.
    if (static_cast<unsigned char>(bytes[0]) & 1) {
        Permissions.push_back(entry);
        return;
    }
    for (size_t i = 0; i < take; ++i)
        for (int j = 0; j < 8; ++j)
            if ((static_cast<unsigned char>(bytes[i]) >> j) & 1) {
                // Bit numbers are column ids counted from 1, while Column counts from 0: byte 1,
                // bit 2 is id 10 and becomes 9. Bit 0 was handled above, so the result is never
                // negative and cannot be taken for a whole-object entry.
                entry.Column = static_cast<int32_t>(8 * i + j) - 1;
                Permissions.push_back(entry);
            }
}

std::string TMSItemWithGrants::BuildGrantsSQL() const {
    if (Permissions.empty())
        return {};
    // Turns a small number into a sortable letter: 0 is A, 1 is B. As the state leads each key,
    // DENY (1) sorts before GRANT (2), and that before the grant option (3).
    auto letter = [](int x) { return std::string(1, static_cast<char>(x + 65)); };
    // The fixed width of six makes text order follow the column number, so 9 comes before 10.
    auto columnText = [](int32_t column) { return column < 0 ? std::string(6, ' ') : PadNumber(column, 6, ' '); };
    std::vector<std::pair<std::string, const TMSPermissionRect*>> objectPass, columnPass;
    for (const TMSPermissionRect& p : Permissions) {
        // One whole-object statement can list several permissions, so state and grantee are enough
        // to group by. A column statement covers one permission with many columns, so there the
        // kind goes before the column. The stored pointers hold because Permissions is not
        // modified here.
        if (p.Column < 0)
            objectPass.push_back({letter(p.State) + p.Grantee + columnText(p.Column) + letter(p.Kind), &p});
        else
            columnPass.push_back({letter(p.State) + p.Grantee + letter(p.Kind) + columnText(p.Column), &p});
    }
    auto byKey = [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; };
    std::stable_sort(objectPass.begin(), objectPass.end(), byKey);
    std::stable_sort(columnPass.begin(), columnPass.end(), byKey);
    const std::string target = item_ ? item_->GetFullName(true, false) : std::string();
    std::string sql;
    // Writes one statement, or nothing if the mask has no printable permission or the state is not
    // 1, 2 or 3.
    auto emit = [&](int state, const std::string& grantee, TMSPermissions mask, const std::string& columns) {
        const std::string names = PermissionListText(mask);
        if (names.empty())
            return;
        const char* head = state == 1 ? "DENY " : state == 2 || state == 3 ? "GRANT " : nullptr;
        if (!head)
            return;
        std::string on = target;
        // The column list arrives with a separator after each name, so the last two characters go:
        // "a, b, " becomes "a, b".
        if (!columns.empty())
            on += " (" + columns.substr(0, columns.size() - 2) + ")";
        sql += head + names + "\r\nON " + on + "\r\nTO " + BracketIdent(grantee) +
               (state == 3 ? " WITH GRANT OPTION" : "") + "\r\nGO\r\n\r\n";
    };
    // The query groups by grantor but the entry does not store it, so the same grant from two
    // grantors gives equal entries. Sorting brings them together and the loops skip the repeat.
    auto same = [](const TMSPermissionRect* a, const TMSPermissionRect* b) {
        return b && a->Kind == b->Kind && a->State == b->State && a->Column == b->Column && a->Grantee == b->Grantee;
    };
    const TMSPermissionRect* previous = nullptr;
    const TMSPermissionRect* group = nullptr;
    TMSPermissions mask = 0;
    for (const auto& [key, p] : objectPass) {
        if (same(p, previous))
            continue;
        previous = p;
        // A change of state or grantee closes the running group, so the mask must be written
        // before it starts again from 0.
        if (group && (group->State != p->State || group->Grantee != p->Grantee)) {
            emit(group->State, group->Grantee, mask, {});
            mask = 0;
        }
        if (!group || group->State != p->State || group->Grantee != p->Grantee)
            group = p;
        // One bit per permission: kinds 0 and 3 give 1 + 8 = 9 and end up in a single statement.
        mask |= static_cast<TMSPermissions>(1u << p->Kind);
    }
    // The loop writes a group only when the next one starts, so the last one is still pending
    // here.
    if (group)
        emit(group->State, group->Grantee, mask, {});
    // Without this reset the column loop would take the last whole-object group for its own and
    // write it a second time.
    previous = group = nullptr;
    std::string columns;
    for (const auto& [key, p] : columnPass) {
        if (same(p, previous))
            continue;
        previous = p;
        // A different permission also ends the group here, as each statement names just one
        // together with its columns.
        if (group && (group->State != p->State || group->Grantee != p->Grantee || group->Kind != p->Kind)) {
            emit(group->State, group->Grantee, static_cast<TMSPermissions>(1u << group->Kind), columns);
            columns.clear();
            group = nullptr;
        }
        if (!group)
            group = p;
        columns += GetColumnName(p->Column) + ", ";
    }
    // As above, the last column group has no successor to trigger its output.
    if (group)
        emit(group->State, group->Grantee, static_cast<TMSPermissions>(1u << group->Kind), columns);
    // Each statement ends with a blank line after GO; removing the trailing line breaks lets the
    // script end on GO itself. The size test ends the loop at once when nothing was written.
    while (sql.size() >= 2 && sql.compare(sql.size() - 2, 2, "\r\n") == 0)
        sql.resize(sql.size() - 2);
    return sql;
}
