// Database principals and their object permissions: catalog loading of both
// families and the scripts that create, drop, rename and alter them.

#include "catalog/MSPrincipals.h"

#include "catalog/CatalogFormat.h"
#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

using namespace catalogrows;

namespace {

int MajorOfDb(const TMSDatabase* db) { return db ? db->GetServerVersion() : 0; }

std::string Q(const std::string& text) { return QuoteSqlString(text); }

// The hook lives inside a function, so it is constructed on first use and can be set during
// start-up of other modules. SetGrantCascadeHook writes it and StatesScript reads it.
TGrantCascadeHook& CascadeHook() {
    static TGrantCascadeHook hook;
    return hook;
}

// The index of a name is its bit in a TMSStatementSet and its place in StatementStates, so this
// order must agree with the positions StatementPermissionByAction returns.
const char* const kStatementPermissionNames[kStatementPermissions] = {
    "CREATE DATABASE", "CREATE DEFAULT", "CREATE FUNCTION", "CREATE PROCEDURE", "CREATE RULE",
    "CREATE TABLE",    "CREATE VIEW",    "BACKUP DATABASE", "BACKUP LOG"};

// Appends a part, with a blank line between it and what precedes.
void AppendPart(std::string& script, const std::string& part) {
    if (part.empty())
        return;
    if (!script.empty())
        script += "\r\n\r\n";
    script += part;
}

// The GRANT, REVOKE or DENY statements of the kinds changed to one target state.
std::string Statements(const char* format, uint8_t target, const TMSGrantStates& state, const TMSGrantStates& old,
                       const TMSAppliedAsArr& appliedAs, const std::string& securable, const std::string& grantee) {
    // Picks the kinds that now have the target state and did not have it before. The flag for ALL
    // survives just when every kind is in the target state, whether it changed now or earlier.
    std::vector<int> changed;
    bool all = true;
    for (int k = 0; k < kPermissionKinds; ++k) {
        if (state[k] != target)
            all = false;
        else if (state[k] != old[k])
            changed.push_back(k);
    }
    if (changed.empty())
        return {};
    // A single changed permission is named, even if the others already have the same state.
    if (changed.size() == 1)
        all = false;
    // Sorting by grantor puts kinds with the same AS clause side by side, and the stable sort
    // keeps their own order. Kinds 0 and 2 applied as "a" and kind 3 with no grantor give two
    // runs: mask 8 without AS, then mask 5 with AS [a].
    std::stable_sort(changed.begin(), changed.end(), [&](int a, int b) { return appliedAs[a] < appliedAs[b]; });
    std::vector<std::pair<std::string, TMSPermissions>> runs;
    for (int k : changed) {
        if (runs.empty() || runs.back().first != appliedAs[k])
            runs.emplace_back(appliedAs[k], 0);
        runs.back().second |= static_cast<TMSPermissions>(1u << k);
    }
    // With several grantors each statement has to list its own kinds, since ALL would extend one
    // grantor's statement to the kinds of another.
    if (runs.size() > 1)
        all = false;
    std::string r;
    for (const auto& [as, kinds] : runs) {
        const std::string asClause = as.empty() ? std::string() : " AS " + BracketIdent(as);
        r += FillFormat(format, {all ? std::string("ALL") : PermissionListText(kinds), securable, BracketIdent(grantee), asClause}) +
             "\r\n\r\n";
    }
    return r;
}

// The four parts for one set of states: grants, grant-option grants, revokes, denies.
std::string StatesScript(const TMSGrantStates& state, const TMSGrantStates& old, const TMSAppliedAsArr& as,
                         const std::string& securable, const std::string& grantee) {
    // Cascading is the default and the hook may switch it off. It affects REVOKE and DENY; the two
    // GRANT forms have no such clause.
    bool cascade = true;
    if (CascadeHook())
        CascadeHook()(cascade);
    const char* grant = "GRANT %s\r\nON %s\r\nTO %s%s\r\nGO";
    const char* grantOption = "GRANT %s\r\nON %s\r\nTO %s WITH GRANT OPTION%s\r\nGO";
    const char* revoke = cascade ? "REVOKE %s\r\nON %s\r\nFROM %s CASCADE%s\r\nGO" : "REVOKE %s\r\nON %s\r\nFROM %s%s\r\nGO";
    const char* deny = cascade ? "DENY %s\r\nON %s\r\nTO %s CASCADE%s\r\nGO" : "DENY %s\r\nON %s\r\nTO %s%s\r\nGO";
    std::string r = Statements(grant, gsGranted, state, old, as, securable, grantee);
    // Looks for a permission that was plainly granted and now also gets the grant option.
    bool upgrade = false;
    for (int k = 0; k < kPermissionKinds; ++k)
        upgrade = upgrade || (state[k] == gsGrantedWithGrant && old[k] == gsGranted);
    // The revoke has to come before the grant with grant option that follows; the other way round
    // it would take the new permission away again. It covers the kinds now moving to that state,
    // so a permission going from granted to grantable is scripted as REVOKE and then GRANT.
    if (upgrade)
        r += Statements(revoke, gsGrantedWithGrant, state, old, as, securable, grantee);
    r += Statements(grantOption, gsGrantedWithGrant, state, old, as, securable, grantee);
    r += Statements(revoke, gsNone, state, old, as, securable, grantee);
    r += Statements(deny, gsDenied, state, old, as, securable, grantee);
    return r;
}

}  // namespace

// ---- Built-in names and secrets ----

bool IsBuiltInPrincipal(const std::string& name) {
    static const char* const names[] = {"dbo",
                                        "public",
                                        "db_owner",
                                        "db_accessadmin",
                                        "db_securityadmin",
                                        "db_ddladmin",
                                        "db_backupoperator",
                                        "db_datareader",
                                        "db_datawriter",
                                        "db_denydatareader",
                                        "db_denydatawriter",
                                        "sys",
                                        "guest",
                                        "INFORMATION_SCHEMA"};
    // The comparison is exact, including case. The result sets the system flag of a loaded
    // principal.
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

// An empty hook brings back the default, which is to cascade.
void SetGrantCascadeHook(TGrantCascadeHook hook) { CascadeHook() = std::move(hook); }

// ---- TMSGrant ----

void TMSGrant::Commit() {
    // Makes the current states the baseline. GetScript compares the two, so right after this call
    // it has no statements to write.
    OldState = State;
    for (auto& [name, info] : Columns)
        info.OldState = info.State;
    Modified = false;
}

// An exact match wins at once; otherwise the last match that ignores case is taken, and -1 means
// none. With columns "id", "ID" and "Id", a search for "ID" gives 1 and a search for "iD" gives 2.
int TMSGrant::ColumnIndexOf(const std::string& name) const {
    int last = -1;
    for (size_t i = 0; i < Columns.size(); ++i) {
        if (Columns[i].first == name)
            return static_cast<int>(i);
        if (AnsiSameText(Columns[i].first, name))
            last = static_cast<int>(i);
    }
    return last;
}

// Adds without looking for a duplicate, so the loaders call ColumnIndexOf first. The index
// returned is that of the new last entry.
int TMSGrant::AddColumn(const std::string& name) {
    Columns.emplace_back(name, TMSColPermissionInfo{});
    return static_cast<int>(Columns.size()) - 1;
}

// Kind 11 is written as a plain two-part name, kinds 19 and 21 get their kind in front of the
// two-part name, and the others have no schema part. A kind without a text falls back to the bare
// object name.
std::string TMSGrant::SecurableText() const {
    const std::string kind = SecurableKindText(SecurableKind);
    switch (SecurableKind) {
    case 11: return BracketIdent(SchemaName) + "." + BracketIdent(ObjectName);
    case 19:
    case 21: return kind + "::" + BracketIdent(SchemaName) + "." + BracketIdent(ObjectName);
    default: return kind.empty() ? BracketIdent(ObjectName) : kind + "::" + BracketIdent(ObjectName);
    }
}

// The object's own changes come first, then those of each column, for which the securable becomes
// the object followed by the column in parentheses. Statements ends each batch with a blank line,
// so the last one is trimmed here.
std::string TMSGrant::GetScript(const std::string& grantee) const {
    const std::string securable = SecurableText();
    std::string r = StatesScript(State, OldState, AppliedAs, securable, grantee);
    for (const auto& [name, info] : Columns)
        r += StatesScript(info.State, info.OldState, info.AppliedAs, securable + " (" + BracketIdent(name) + ")", grantee);
    return TrimTrailingCRLFs(r);
}

// ---- TMSGrants ----

TMSGrant& TMSGrants::Add() {
    // New entries go to the front, which shifts the indexes of the others by one. References to
    // existing grants stay valid, because the list holds pointers and not the grants themselves.
    items_.insert(items_.begin(), std::make_unique<TMSGrant>());
    return *items_.front();
}

void TMSGrants::Assign(const TMSGrants& source) {
    Clear();
    for (const auto& g : source.items_)
        Add().Assign(*g);
}

void TMSGrants::Commit() {
    for (const auto& g : items_)
        g->Commit();
}

// Grouping folds the joined columns into one row per permission and grantor, with MAX(c.colid)
// telling AddProtectRow how much of the column bitmap matters. The order by object and owner lets
// that method recognise consecutive rows of one object.
std::string TMSGrants::ProtectsSQL(int major, const std::string& grantee) {
    return "SELECT o.id, o.name, ou.name AS owner, o.type, p.action, p.protecttype, p.columns, p.grantor, "
           "MAX(c.colid) AS colnum FROM sysprotects p INNER" +
           JoinObjects(major, "o", "p.id") + " INNER" + JoinSchemas(major, "ou", "o") +
           " INNER JOIN sysusers u ON u.uid = p.uid LEFT OUTER JOIN syscolumns c ON c.id = o.id WHERE u.name = " +
           Literal(grantee) +
           " GROUP BY o.id, o.name, ou.name, o.type, p.action, p.protecttype, p.columns, p.grantor"
           " ORDER BY o.name, ou.name OPTION (ROBUST PLAN)";
}

// Builds one SELECT per securable class, since each class finds its names in a different catalog
// view, and joins them with UNION. Columns that a class lacks are filled with NULL to keep the
// lists equal. The final order brings rows of one securable together, which AddPermissionRow
// depends on.
std::string TMSGrants::PermissionsSQL(int granteeId) {
    struct Part {
        int Class;
        const char *Name, *Type, *SchId, *SchName, *ColName, *Joins;
    } static const parts[] = {
        {1, "o.name", "o.type", "o.schema_id", "s.name", "c.name",
         " LEFT JOIN sys.objects AS o ON p.major_id = o.object_id LEFT JOIN sys.schemas AS s ON o.schema_id = "
         "s.schema_id LEFT JOIN sys.columns AS c ON p.minor_id <> 0 AND p.major_id = c.object_id AND p.minor_id = "
         "c.column_id"},
        {3, "o.name", "NULL", "NULL", "NULL", "NULL", " LEFT JOIN sys.schemas AS o ON p.major_id = o.schema_id"},
        {4, "o.name", "o.type", "NULL", "NULL", "NULL",
         " LEFT JOIN sys.database_principals AS o ON p.major_id = o.principal_id"},
        {6, "o.name", "NULL", "o.schema_id", "s.name", "NULL",
         " LEFT JOIN sys.types AS o ON p.major_id = o.user_type_id LEFT JOIN sys.schemas AS s ON o.schema_id = "
         "s.schema_id"},
        {10, "o.name", "NULL", "o.schema_id", "s.name", "NULL",
         " LEFT JOIN sys.xml_schema_collections AS o ON p.major_id = o.xml_collection_id LEFT JOIN sys.schemas AS s "
         "ON o.schema_id = s.schema_id"},
    };
    std::string r;
    for (const Part& p : parts) {
        if (!r.empty())
            r += "\r\nUNION\r\n";
        r += FillFormat("SELECT p.class AS objclass, p.major_id, p.minor_id, p.grantor_principal_id, p.type, p.state, %s AS "
                 "objname, %s AS objtype, %s AS schid, %s AS schname, %s AS colname FROM sys.database_permissions AS "
                 "p %s WHERE p.class = %s AND p.grantee_principal_id = %s",
                 {p.Name, p.Type, p.SchId, p.SchName, p.ColName, p.Joins, std::to_string(p.Class),
                  std::to_string(granteeId)});
    }
    return r + "\r\n ORDER BY objclass, major_id, minor_id";
}

// The list must hold at least one id, as an empty IN () is a syntax error. ResolveColumnNames
// ensures this by calling it just for non-empty batches.
std::string TMSGrants::ColumnNamesSQL(const std::vector<int32_t>& ids) {
    std::string list;
    for (int32_t id : ids)
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    return "SELECT id, colid, name FROM syscolumns WHERE id in (" + list + ")";
}

void TMSGrants::AddProtectRow(TDataSet& ds, int& hint) {
    const std::string name = Text(ds, "name"), owner = Text(ds, "owner");
    const int kind = ObjectPermissionByAction(static_cast<int>(Int(ds, "action")));
    if (kind == kNoPermission)
        return;
    TMSGrant* grant = nullptr;
    // hint is the index of the grant used by the previous row. As the rows are sorted by object
    // and owner, comparing with that one grant is enough to decide whether a new one is needed; on
    // an empty list the range check fails and a grant is created.
    if (hint >= 0 && hint < Count()) {
        TMSGrant& g = Items(hint);
        if (g.ObjectName == name && g.SchemaName == owner && g.SecurableKind == 11)
            grant = &g;
    }
    if (!grant) {
        items_.push_back(std::make_unique<TMSGrant>());
        grant = items_.back().get();
        grant->ObjectName = name;
        grant->SchemaName = owner;
        grant->ObjectId = static_cast<int32_t>(Int(ds, "id"));
        grant->SecurableKind = 11;
        hint = Count() - 1;
    }
    const auto state = static_cast<uint8_t>(GrantStateByCode(static_cast<int>(Int(ds, "protecttype"))));
    const TField* columns = ds.FindField("columns");
    // Writing the old and the new state together keeps a loaded permission from looking like a
    // change.
    auto setObject = [&] { grant->State[kind] = grant->OldState[kind] = state; };
    if (!columns || columns->IsNull()) {
        setObject();
        return;
    }
    const std::string_view bitmap = columns->BlobData();
    // Reads no more bytes than the highest column id needs, and not past the end of the data. For
    // column id 10 that is 10 / 8 + 1 = 2 bytes, which cover the ids 0 to 15.
    const size_t bytes = std::min<size_t>(static_cast<size_t>(std::max<int64_t>(0, Int(ds, "colnum")) / 8 + 1), bitmap.size());
    // Bit 0 of the first byte stands for the whole object, so the state goes to the object and no
    // column entries are made.
    if (bytes == 0 || (static_cast<unsigned char>(bitmap[0]) & 1)) {
        setObject();
        return;
    }
    for (size_t i = 0; i < bytes; ++i)
        for (int j = 0; j < 8; ++j)
            if ((static_cast<unsigned char>(bitmap[i]) >> j) & 1) {
                // The bit position is the column id: bit 2 of byte 1 is column 10. The id is
                // stored as text in place of the name until ResolveColumnNames replaces it, and
                // rows for other actions find the same entry by that text.
                const std::string id = std::to_string(8 * i + static_cast<size_t>(j));
                int c = grant->ColumnIndexOf(id);
                if (c < 0)
                    c = grant->AddColumn(id);
                grant->Columns[static_cast<size_t>(c)].second.State[kind] = state;
                grant->Columns[static_cast<size_t>(c)].second.OldState[kind] = state;
            }
}

// Rows with an unknown permission or state are skipped before a grant is created, so they leave no
// empty entry behind.
void TMSGrants::AddPermissionRow(TDataSet& ds) {
    const int kind = PermissionKindByCode(Text(ds, "type"));
    const int state = GrantStateByLetter(Text(ds, "state"));
    if (kind == kNoPermission || state < 0)
        return;
    const int cls = static_cast<int>(Int(ds, "objclass"));
    const auto major = static_cast<int32_t>(Int(ds, "major_id"));
    // Starts a new grant when class or id differs from the previous row. This compares with the
    // last row alone, so the rows must arrive grouped as PermissionsSQL sorts them, and the list
    // must not be reordered in between, because items_.back() is taken as the current grant.
    if (items_.empty() || lastClass_ != cls || lastMajor_ != major) {
        items_.push_back(std::make_unique<TMSGrant>());
        TMSGrant& g = *items_.back();
        g.SchemaName = Text(ds, "schname");
        g.ObjectId = major;
        g.SecurableKind = static_cast<uint8_t>(SecurableKindByClass(cls));
        g.ObjectName = Text(ds, "objname");
        if (cls == 4) {
            // Class 4 covers several sorts of principal, so the kind is refined by the principal's
            // type: groups and SQL roles become 13, application roles 1, and the rest 20.
            const TMSUserType t = PrincipalKindByType(Text(ds, "objtype"));
            g.SecurableKind = t == msutNTGroup || t == msutSqlRole ? 13 : t == msutAppRole ? 1 : 20;
        }
        lastClass_ = cls;
        lastMajor_ = major;
    }
    TMSGrant& g = *items_.back();
    // A minor_id other than 0 points to a column of the object, and its name came with the row.
    // With 0 the permission applies to the securable as a whole.
    if (Int(ds, "minor_id") != 0) {
        const std::string column = Text(ds, "colname");
        int c = g.ColumnIndexOf(column);
        if (c < 0)
            c = g.AddColumn(column);
        g.Columns[static_cast<size_t>(c)].second.State[kind] = static_cast<uint8_t>(state);
        g.Columns[static_cast<size_t>(c)].second.OldState[kind] = static_cast<uint8_t>(state);
    } else {
        g.State[kind] = g.OldState[kind] = static_cast<uint8_t>(state);
    }
}

// Needed after AddProtectRow, which knows columns by id alone. It has to run when the rows are
// complete, because further rows would look for the id and not for the name put in its place.
void TMSGrants::ResolveColumnNames() {
    TMSDatabase* db = owner_ ? owner_->MSDatabase() : nullptr;
    if (!db)
        return;
    std::vector<int> withColumns;
    for (int i = 0; i < Count(); ++i)
        if (!Items(i).Columns.empty())
            withColumns.push_back(i);
    // Looks up the names in batches of 20 objects to keep the IN list short: 45 grants with
    // columns take three queries, for 20, 20 and 5 objects.
    for (size_t start = 0; start < withColumns.size(); start += 20) {
        const size_t end = std::min(withColumns.size(), start + 20);
        std::vector<int32_t> ids;
        for (size_t k = start; k < end; ++k)
            ids.push_back(Items(withColumns[k]).ObjectId);
        const int first = withColumns[start];
        db->RunQuery(ColumnNamesSQL(ids), [&](TDataSet& ds) {
            const auto id = static_cast<int32_t>(Int(ds, "id"));
            TMSGrant* grant = nullptr;
            // The search begins at the first grant of this batch, as earlier ones were dealt with
            // by earlier queries.
            for (int i = first; i < Count() && !grant; ++i)
                if (Items(i).ObjectId == id)
                    grant = &Items(i);
            for (int i = 0; i < first && !grant; ++i)
                if (Items(i).ObjectId == id)
                    grant = &Items(i);
            if (!grant)
                return;
            const std::string colid = Text(ds, "colid");
            // The query returns all columns of the objects, so a row whose id has no entry here
            // changes nothing.
            for (auto& [name, info] : grant->Columns)
                if (name == colid) {
                    name = Text(ds, "name");
                    break;
                }
        });
    }
}

// Orders by object name, then securable kind, then schema, comparing names with regard to case.
void TMSGrants::Sort() {
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
        if (a->ObjectName != b->ObjectName)
            return a->ObjectName < b->ObjectName;
        if (a->SecurableKind != b->SecurableKind)
            return a->SecurableKind < b->SecurableKind;
        return a->SchemaName < b->SchemaName;
    });
}

// Starts from an empty list, which is also the result when there is no owner or no database. The
// owner's id and name go into the queries, so the owner has to be loaded first.
void TMSGrants::Load() {
    Clear();
    lastClass_ = -1;
    lastMajor_ = 0;
    TMSDatabase* db = owner_ ? owner_->MSDatabase() : nullptr;
    if (!db)
        return;
    const int major = db->GetServerVersion();
    // From SQL Server 2005 on the rows are found by principal id and carry column names. Older
    // servers are asked by user name and deliver a column bitmap, hence the extra step to resolve
    // names.
    if (IsSql2005OrLater(major)) {
        db->RunQuery(PermissionsSQL(owner_->Oid()), [this](TDataSet& ds) { AddPermissionRow(ds); });
    } else {
        int hint = 0;
        db->RunQuery(ProtectsSQL(major, owner_->Name()), [&](TDataSet& ds) { AddProtectRow(ds, hint); });
        ResolveColumnNames();
    }
    // Sorting comes last, since both row handlers rely on the order in which the grants were
    // appended.
    Sort();
}

// Scripts the grants flagged as modified, with a blank line between them. The closing resize
// removes the four characters of the last separator.
std::string TMSGrants::GetModifySQL() const {
    std::string r;
    for (const auto& g : items_)
        if (g->Modified)
            r += g->GetScript(owner_ ? owner_->Name() : std::string()) + "\r\n\r\n";
    if (!r.empty())
        r.resize(r.size() - 4);
    return r;
}

// ---- TMSUser ----

TMSUser::TMSUser() : grants_(std::make_unique<TMSGrants>(this)) {}

TMSUser::~TMSUser() = default;

int TMSUser::Major() const { return MajorOfDb(MSDatabase()); }

// The row loaders append to the member lists, so without this reset a reload would list each
// membership twice.
void TMSUser::ClearDetails() {
    GrantedStatements = RevokedStatements = DeniedStatements = 0;
    StatementStates.fill(0);
    Members.clear();
    MemberOf.clear();
}

// From 2005 on the type column decides and database access is taken as given. Older servers have
// one flag column per kind, and a principal with none of them set stays msutSSUser.
void TMSUser::ReadKind(TDataSet& ds) {
    if (IsSql2005OrLater(Major())) {
        hasDbAccess_ = true;
        userKind_ = PrincipalKindByType(Text(ds, "type"));
        return;
    }
    hasDbAccess_ = Int(ds, "hasdbaccess") == 1;
    userKind_ = msutSSUser;
    static const std::pair<const char*, TMSUserType> flags[] = {
        {"issqlrole", msutSqlRole}, {"isapprole", msutAppRole}, {"isntgroup", msutNTGroup},
        {"isntuser", msutNTUser},   {"issqluser", msutSSUser},  {"isaliased", msutAlias}};
    // The first flag that is set wins, so the order of the table is the order of precedence: the
    // two role flags are tested before the group and user flags.
    for (const auto& [column, kind] : flags)
        if (Int(ds, column) == 1) {
            userKind_ = kind;
            break;
        }
}

void TMSUser::LoadFromDataSet(TDataSet& ds) {
    const int major = Major();
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    // The query selects the cmt column from SQL Server 2000 on, so it is read under the same
    // condition.
    if (IsSql2000OrLater(major))
        comment_ = Text(ds, "cmt");
    SetSystem(IsBuiltInPrincipal(Name()));
    const TField* created = ds.FindField("createdate");
    createDate_ = created && !created->IsNull() ? created->AsDateTime() : 0;
    const TField* updated = ds.FindField("updatedate");
    updateDate_ = updated && !updated->IsNull() ? updated->AsDateTime() : 0;
    userKind_ = msutSSUser;
    defaultSchema_.clear();
    // This has to precede the login and the membership query: IsRole() and the role test below
    // depend on the kind it sets.
    ReadKind(ds);
    if (IsSql2005OrLater(major))
        defaultSchema_ = Text(ds, "default_schema_name");
    login_ = IsRole() ? std::string() : Text(ds, "loginname");
    ClearDetails();
    auto* users = dynamic_cast<TMSUsers*>(GetCollection());
    TMSDatabase* db = MSDatabase();
    // A principal loaded alone fetches its own details. While the collection refreshes they are
    // left to TMSUsers::DoRefresh, which reads them for all principals in two queries.
    if (users && db && !users->Refreshing()) {
        db->RunQuery(users->GetMembershipSQL(Name(), userKind_ == msutSqlRole),
                     [this](TDataSet& row) { LoadMembershipRow(row); });
        db->RunQuery(users->GetStatementPermissionsSQL(Oid()), [this](TDataSet& row) { LoadStatementPermissionRow(row); });
    }
}

// A row pairs a member with a role, and the same row serves both sides. For member "ann" in role
// "sales", ann records sales in MemberOf and sales records ann in Members. State 0 marks the entry
// as unchanged.
void TMSUser::LoadMembershipRow(TDataSet& ds) {
    const std::string member = Text(ds, "member");
    if (AnsiSameText(member, Name()))
        MemberOf.push_back({Text(ds, "role"), 0});
    else
        Members.push_back({member, 0});
}

void TMSUser::LoadStatementPermissionRow(TDataSet& ds) {
    const int position = StatementPermissionByAction(static_cast<int>(Int(ds, "action")));
    if (position == kNoPermission)
        return;
    StatementStates[static_cast<size_t>(position)] =
        static_cast<uint8_t>(GrantStateByCode(static_cast<int>(Int(ds, "protecttype"))));
}

// Nine permissions fill the bits of 0x1FF, and the full set is written as ALL. The set 0x21 has
// bits 0 and 5 and gives "CREATE DATABASE, CREATE TABLE". An empty set returns before the
// separator is added, so it leaves no blank lines in the script.
std::string TMSUser::StatementPermissionsText(const std::string& format, TMSStatementSet set, bool separate) const {
    if ((set & 0x1FF) == 0)
        return {};
    std::string list;
    if ((set & 0x1FF) == 0x1FF) {
        list = "ALL";
    } else {
        for (int k = 0; k < kStatementPermissions; ++k)
            if (set & (1u << k))
                list += (list.empty() ? "" : ", ") + std::string(kStatementPermissionNames[k]);
    }
    return (separate ? "\r\n\r\n" : "") + FillFormat(format, {list, BracketIdent(Name())});
}

// The kind and the server version decide the statement. Users may be followed by their comment and
// roles by their members, in both cases after the statement that creates the principal, which must
// exist by then.
std::string TMSUser::GetCreateSQL() {
    const int major = Major();
    std::string sql;
    if (!IsRole()) {
        if (userKind_ == msutAlias) {
            sql = "EXEC sp_addalias '" + Q(login_) + "', '" + Q(Name()) + "'\r\nGO";
        } else if (IsSql2005OrLater(major)) {
            std::string clause;
            // Without a login the FOR clause is left out. For users based on a certificate or an
            // asymmetric key, login_ holds the name of that object.
            if (!login_.empty()) {
                const char* word = userKind_ == msutCertificate ? "CERTIFICATE"
                                   : userKind_ == msutAssymKey  ? "ASYMMETRIC KEY"
                                                                : "LOGIN";
                clause += "\r\n  FOR " + std::string(word) + " " + BracketIdent(login_);
            }
            if (!defaultSchema_.empty())
                clause += "\r\n  WITH DEFAULT_SCHEMA = " + BracketIdent(defaultSchema_);
            sql = "CREATE USER " + BracketIdent(Name()) + clause + "\r\nGO";
        } else {
            sql = "EXEC sp_grantdbaccess '" + Q(login_) + "', '" + Q(Name()) + "'\r\nGO";
        }
        if (IsSql2000OrLater(major) && !GetComment().empty())
            sql += "\r\n\r\n" + GetCommentSQL(Name(), true);
        return sql;
    }
    if (userKind_ == msutAppRole)
        sql = "EXEC sp_addapprole '" + Q(Name()) + "', '" + Q(password_) + "'\r\nGO";
    else if (IsSql2005OrLater(major))
        sql = "CREATE ROLE " + BracketIdent(Name()) + "\r\nGO";
    else
        sql = "EXEC sp_addrole '" + Q(Name()) + "'\r\nGO";
    if (!Members.empty()) {
        sql += "\r\n\r\n";
        for (size_t i = 0; i < Members.size(); ++i)
            sql += (i ? "\r\n\r\n" : "") + std::string("EXEC sp_addrolemember '") + Q(Name()) + "', '" +
                   Q(Members[i].Name) + "'\r\nGO";
    }
    return sql;
}

// An alias is dropped by its login and not by its own name, so the name argument is unused for it.
std::string TMSUser::GetDropSQL(const std::string& name) {
    if (userKind_ == msutAlias)
        return "EXEC sp_dropalias '" + Q(login_) + "'\r\nGO";
    if (userKind_ == msutSqlRole) {
        // The server refuses to drop a role that has members, so they are removed first. Entries
        // with state 1 are additions not yet applied and are passed over; those with state 2 are
        // still in the role on the server and are included.
        std::string sql;
        for (const TMSMemberEntry& m : Members)
            if (m.State != 1)
                sql += "EXEC sp_droprolemember '" + Q(name) + "', '" + Q(m.Name) + "'\r\nGO\r\n\r\n";
        return sql + "EXEC sp_droprole '" + Q(name) + "'\r\nGO";
    }
    if (userKind_ == msutAppRole)
        return "EXEC sp_dropapprole '" + Q(name) + "'\r\nGO";
    if (IsSql2005OrLater(Major()))
        return "DROP USER " + BracketIdent(name) + "\r\nGO";
    return "EXEC sp_revokedbaccess '" + Q(name) + "'\r\nGO";
}

// ALTER USER with a new name exists from SQL Server 2005 on and works for users, so roles and
// older servers yield an empty script.
std::string TMSUser::GetRenameSQL(const std::string& oldName) {
    if (!IsSql2005OrLater(Major()) || IsRole())
        return {};
    return "ALTER USER " + BracketIdent(oldName) + "\r\n  WITH NAME = " + BracketIdent(Name()) + "\r\nGO";
}

// Each change bit adds its own part: 1 for login or password, 5 for the default schema, 0 for the
// comment, 2 for memberships, 3 for statement permissions and 4 for object grants. The statements
// address the principal by oldName, the name the server knows at this point.
std::string TMSUser::GetAlterSQL(const std::string& oldName) {
    const std::string& name = oldName;
    std::string sql;
    if (HasChangeBit(1)) {
        if (!IsRole())
            AppendPart(sql, "EXEC sp_change_users_login 'Update_One', '" + Q(name) + "', '" + Q(login_) + "'\r\nGO");
        else if (userKind_ == msutAppRole)
            AppendPart(sql, "EXEC sp_approlepassword '" + Q(name) + "', '" + Q(password_) + "'\r\nGO");
    }
    if (HasChangeBit(5) && !IsRole() && !defaultSchema_.empty())
        AppendPart(sql, "ALTER USER " + BracketIdent(name) + "\r\n  WITH DEFAULT_SCHEMA = " +
                            BracketIdent(defaultSchema_) + "\r\nGO");
    if (HasChangeBit(0) && IsSql2000OrLater(Major()) && !IsRole())
        AppendPart(sql, GetCommentSQL(name, false));
    if (HasChangeBit(2)) {
        // State 1 adds a member and the other non-zero state removes it. Both procedures take the
        // role first and the member second, so this principal is the first argument here and the
        // second one in the MemberOf loop.
        for (const TMSMemberEntry& m : Members)
            if (m.State != 0)
                AppendPart(sql, std::string(m.State == 1 ? "EXEC sp_addrolemember '" : "EXEC sp_droprolemember '") +
                                    Q(name) + "', '" + Q(m.Name) + "'\r\nGO");
        for (const TMSMemberEntry& m : MemberOf)
            if (m.State != 0)
                AppendPart(sql, std::string(m.State == 1 ? "EXEC sp_addrolemember '" : "EXEC sp_droprolemember '") +
                                    Q(m.Name) + "', '" + Q(name) + "'\r\nGO");
    }
    if (HasChangeBit(3)) {
        // Whether a blank line is needed is worked out anew for each of the three calls, since the
        // one before may have written the first text of the script.
        sql += StatementPermissionsText("GRANT %s TO %s\r\nGO", GrantedStatements, !sql.empty());
        sql += StatementPermissionsText("DENY %s TO %s\r\nGO", DeniedStatements, !sql.empty());
        sql += StatementPermissionsText("REVOKE %s FROM %s\r\nGO", RevokedStatements, !sql.empty());
    }
    if (HasChangeBit(4))
        AppendPart(sql, grants_->GetModifySQL());
    return sql;
}

// Roles get no extended property, so their target is empty.
std::string TMSUser::GetPropertyTarget(const std::string& name) {
    return IsRole() ? std::string() : "'user', '" + Q(name) + "'";
}

// Creating, dropping and changing logins, passwords or memberships goes through system procedures,
// several of which refuse to run inside a user transaction on older servers. An alter of the
// default schema alone can still use one.
bool TMSUser::UseTransaction() const {
    const TModifyList& log = ModifyList();
    if (log.HasKind(mkCreate) || log.HasKind(mkDrop) || log.HasKind(mkChildSQL))
        return false;
    return !(log.HasKind(mkAlter) && (HasChangeBit(1) || HasChangeBit(2)));
}

void TMSUser::Apply() {
    TMSDatabase* db = MSDatabase();
    std::vector<std::string>* secrets = db ? &db->Session().Runner().Secrets : nullptr;
    // The password is registered in the same quoted and escaped form in which the create and alter
    // scripts contain it, so that the text can be matched.
    if (secrets && userKind_ == msutAppRole && !password_.empty())
        secrets->push_back("'" + Q(password_) + "'");
    try {
        TMSItemWOTran::Apply();
    } catch (...) {
        // The list belongs to the session's runner and outlives this call, so it is emptied on
        // failure as well as on success, and the exception is passed on.
        if (secrets)
            secrets->clear();
        throw;
    }
    if (secrets)
        secrets->clear();
    // Reached when the script has succeeded. Removed members now leave the lists and added ones
    // become ordinary entries. After a failure the states remain, so the next attempt scripts the
    // same changes.
    for (auto* list : {&Members, &MemberOf}) {
        list->erase(std::remove_if(list->begin(), list->end(), [](const TMSMemberEntry& m) { return m.State == 2; }),
                    list->end());
        for (TMSMemberEntry& m : *list)
            m.State = 0;
    }
    GrantedStatements = RevokedStatements = DeniedStatements = 0;
    grants_->Commit();
}

void TMSUser::CancelChanges() {
    // The reload reads the memberships and statement permissions anew too.
    RefreshSelf();
    // The grants need their own reload, because LoadFromDataSet does not touch them.
    grants_->Load();
    Modified(mkCancel);
}

void TMSUser::RecordDropBeforeDestroy() {
    // GetDropSQL lists the role's members, so they are read afresh before the drop is recorded. A
    // principal whose creation is still in the log is not refreshed, as the server may not have
    // it.
    if (DropOnDestroy() && !IsLoading() && !ModifyList().HasKind(mkCreate)) {
        try {
            RefreshSelf();
        } catch (const ENoItem&) {
            // Gone from the server already: the drop names what was loaded.
        }
    }
    TMSItemWOTran::RecordDropBeforeDestroy();
}

// A source of another type stops after the base part. Pending member states and permission sets
// are copied too, so the copy scripts the same changes, while the grants are copied into this
// object's own list and keep this principal as owner.
void TMSUser::Assign(const TMetaNamedItem& source) {
    TMSItemWOTran::Assign(source);
    auto* s = dynamic_cast<const TMSUser*>(&source);
    if (!s)
        return;
    login_ = s->login_;
    hasDbAccess_ = s->hasDbAccess_;
    createDate_ = s->createDate_;
    updateDate_ = s->updateDate_;
    userKind_ = s->userKind_;
    Members = s->Members;
    MemberOf = s->MemberOf;
    password_ = s->password_;
    GrantedStatements = s->GrantedStatements;
    RevokedStatements = s->RevokedStatements;
    DeniedStatements = s->DeniedStatements;
    StatementStates = s->StatementStates;
    grants_->Assign(*s->grants_);
    defaultSchema_ = s->defaultSchema_;
}

// ---- TMSUsers ----

std::string TMSUsers::GetRefreshSQL(const std::string& name, const std::string& /*owner*/) {
    // The outer join on the sid keeps principals that have no login, such as roles.
    const int major = MajorOfDb(MSDatabase());
    if (IsSql2005OrLater(major))
        return "SELECT u.principal_id AS id, u.name, u.create_date AS createdate, u.modify_date AS updatedate, u.type, "
               "u.default_schema_name, lo.name AS loginname, CAST(p.[value] AS varchar(8000)) AS cmt FROM "
               "sys.database_principals u LEFT OUTER JOIN sys.server_principals lo ON u.sid = lo.sid LEFT OUTER JOIN "
               "sys.extended_properties p ON p.major_id = u.principal_id AND p.class = 4 AND p.name = "
               "'MS_Description' " +
               (name.empty() ? std::string("ORDER BY u.name") : "WHERE u.name = " + Literal(name));
    std::string sql = "SELECT u.uid AS id, u.name, u.createdate, u.updatedate, u.hasdbaccess, u.isntgroup, u.isntuser, "
                      "u.issqluser, u.isaliased, u.issqlrole, u.isapprole,  lo.loginname";
    if (IsSql2000OrLater(major))
        sql += ", CAST(p.[value] AS varchar(8000)) AS cmt";
    sql += " FROM sysusers u LEFT OUTER JOIN master..syslogins lo ON u.sid = lo.sid";
    sql += DescriptionJoin(major, "0", "u.uid", 7);
    // Keeps roles and the users with access to the database. The parentheses are needed because a
    // name condition may follow with AND, which binds tighter than OR.
    sql += " WHERE (u.islogin = 0 or u.hasdbaccess = 1)";
    sql += name.empty() ? std::string(" ORDER BY u.name") : " AND u.name = " + Literal(name);
    return sql + " OPTION (ROBUST PLAN)";
}

// One principal asks for the roles it belongs to, and a role also for its members. The query for
// all sorts by member name to suit the search hint in DoRefresh.
std::string TMSUsers::GetMembershipSQL(const std::string& name, bool isRole) const {
    std::string sql = "SELECT u.name AS member, r.name AS role FROM sysmembers m INNER JOIN sysusers u ON u.uid = "
                      "m.memberuid INNER JOIN sysusers r ON r.uid = m.groupuid";
    if (name.empty())
        sql += " ORDER BY u.name";
    else {
        sql += " WHERE u.name = " + Literal(name);
        if (isRole)
            sql += " OR r.name = " + Literal(name);
    }
    return sql + " OPTION (ROBUST PLAN)";
}

// A negative id asks for all principals. The rows then also carry the user name, by which
// DoRefresh finds the principal. Rows with id 0 concern the database's statements and not an
// object.
std::string TMSUsers::GetStatementPermissionsSQL(int principalId) const {
    const bool all = principalId < 0;
    std::string sql = "SELECT p.action, p.protecttype";
    if (all)
        sql += ", u.name";
    sql += " FROM sysprotects p";
    if (all)
        sql += " INNER JOIN sysusers u ON u.uid = p.uid";
    sql += " WHERE p.id = 0";
    sql += all ? std::string(" ORDER BY u.name") : " AND p.uid = " + std::to_string(principalId);
    return sql + " OPTION (ROBUST PLAN)";
}

// Kind and system flag are set here as well as in LoadFromDataSet, so they are known even when the
// collection loads names alone.
void TMSUsers::AddFromRow(TDataSet& ds, bool namesOnly) {
    TMSBaseCollection::AddFromRow(ds, namesOnly);
    auto* user = dynamic_cast<TMSUser*>(lastItem_);
    if (!user)
        return;
    user->SetSystem(IsBuiltInPrincipal(user->Name()));
    if (IsSql2005OrLater(MajorOfDb(MSDatabase())))
        user->SetOid(static_cast<int32_t>(Int(ds, "id")));
    user->ReadKind(ds);
}

void TMSUsers::DoRefresh() {
    TMSBaseCollection::DoRefresh();
    TMSDatabase* db = MSDatabase();
    if (!db || Count() == 0)
        return;
    int hint = 0;
    // Each row is given to both sides. Members arrive in name order and are found through the
    // hint, while roles come in no useful order and are looked up by name. Either side may be
    // missing from the collection and is then skipped.
    db->RunQuery(GetMembershipSQL({}, false), [&](TDataSet& ds) {
        const int i = FindIndexNear(*this, Text(ds, "member"), {}, hint);
        if (i >= 0) {
            hint = i;
            Items(i)->LoadMembershipRow(ds);
        }
        if (TMSUser* role = Find(Text(ds, "role")))
            role->LoadMembershipRow(ds);
    });
    // The second query starts again at the beginning of the alphabet, so the hint goes back to the
    // first item.
    hint = 0;
    db->RunQuery(GetStatementPermissionsSQL(-1), [&](TDataSet& ds) {
        const int i = FindIndexNear(*this, Text(ds, "name"), {}, hint);
        if (i >= 0) {
            hint = i;
            Items(i)->LoadStatementPermissionRow(ds);
        }
    });
    ClearChanges(false);
}
