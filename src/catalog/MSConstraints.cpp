// Check constraints, foreign keys and triggers of tables and views: their
// catalog queries, loading, and their DDL.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "catalog/MsSqlText.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

namespace {

using catalogrows::Int;
using catalogrows::IsNull;
using catalogrows::Literal;
using catalogrows::RawText;
using catalogrows::ServerMajor;
using catalogrows::Text;

// Only an exact 1 counts as set, so a flag column holding any other number reads as off.
bool IsOne(const TDataSet& ds, std::string_view name) { return Int(ds, name) == 1; }

// The owner object's whole collection is loading: the bulk query forms.
bool OwnerCollectionRefreshing(const TMetaItemsCollection& c) {
    // An item without an owner object, or one whose owner sits in a collection that cannot
    // refresh, gives a null `oc` and so falls back to the single-owner query form.
    TMetaObject* owner = c.GetOwnerObject();
    auto* oc = owner ? dynamic_cast<TRefreshableMetaCollection*>(owner->GetCollection()) : nullptr;
    return oc && oc->Refreshing();
}

// A missing owner object gives an empty name, which lets the SQL builders below call this without
// a null check.
std::string OwnerName(const TMetaObject* item) {
    TMetaObject* o = item->GetOwnerObject();
    return o ? o->Name() : std::string();
}

// This is the owner of the parent table or view, not the item's own. The load methods copy it into
// the item, because constraints and triggers live under the same owner as their parent.
std::string OwnerOwner(const TMetaObject* item) {
    TMetaObject* o = item->GetOwnerObject();
    return o ? o->Owner() : std::string();
}

// Brackets only the table and its owner. The clause goes in verbatim, so callers must bracket the
// identifiers they put in it. GO needs a line to itself to be recognised as a batch separator.
std::string AlterTableOf(const std::string& owner, const std::string& table, const std::string& clause) {
    return "ALTER TABLE " + BracketIdent(owner) + "." + BracketIdent(table) + "\r\n" + clause + "\r\nGO";
}

// Puts one blank line between two parts and none before the first. An empty part adds nothing, so
// a caller can pass an optional piece without leaving stray line ends in the script.
void AppendBlankLine(std::string& script, const std::string& part) {
    if (part.empty())
        return;
    if (!script.empty())
        script += "\r\n\r\n";
    script += part;
}

// Builds the six quoted arguments that name an object in an extended property call, as three pairs
// of level type and level name: 'schema', 'dbo', 'table', 'Orders', 'constraint', 'CK_Total'. The
// first word comes from the database, as it depends on what that database calls an owner; without
// a database it is "schema".
std::string PropertyTarget(const TMSBaseItem* item, const char* ownerKind, const char* kind, const std::string& name) {
    TMSDatabase* db = item->MSDatabase();
    auto q = [](const std::string& v) { return "'" + QuoteSqlString(v) + "'"; };
    return q(db ? db->GetOwnerWord() : "schema") + ", " + q(OwnerOwner(item)) + ", " + q(ownerKind) + ", " +
           q(OwnerName(item)) + ", " + q(kind) + ", " + q(name);
}

// Recognises names the server generated itself. For kind "CK__" and table Orders the prefix is
// "CK__Orders__", so "CK__Orders__Total__1A2B" matches, while the bare prefix does not because
// something must follow it. The comparison is case-sensitive.
bool HasSystemPrefix(const std::string& name, const char* kind, const std::string& table) {
    const std::string prefix = std::string(kind) + table + "__";
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

// The filter of a single-owner query: the owner object's name and owner.
std::string OwnerFilter(const TMetaItemsCollection& c) {
    // Relies on the query using alias t for the parent object and u for its owner. It opens the
    // WHERE clause, so whatever callers add next must begin with AND. Without an owner object it
    // compares with empty strings instead of dropping the filter.
    TMetaObject* owner = c.GetOwnerObject();
    return " WHERE t.name = " + Literal(owner ? owner->Name() : std::string()) +
           " AND u.name = " + Literal(owner ? owner->Owner() : std::string());
}

}  // namespace

// ---- Indexes: refresh of one owner ----

bool TMSIndices::IsBulkForm() const { return OwnerCollectionRefreshing(*this); }

// The second argument is not used: the owner comes from the collection's own owner object.
std::string TMSIndices::GetRefreshSQL(const std::string& name, const std::string&) {
    return GetIndexSQL(name, IsBulkForm());
}

void TMSIndices::DoRefresh() {
    TMetaTypedCollection::DoRefresh();
    // The base refresh comes first so that the index items exist before their parts are loaded.
    // While the owner's collection is loading, this step for a single owner is skipped.
    if (!IsBulkForm())
        LoadAllParts();
}

// ---- Check constraints ----

bool TMSCheck::IsSystemNamed() const { return HasSystemPrefix(Name(), "CK__", OwnerName(this)); }

// Renders the constraint for use inside a table definition. A generated name is left out so that
// the server makes a new one. The parentheses are added here because condition_ is stored without
// its outer pair.
std::string TMSCheck::GetTableConstraintClause() const {
    std::string r;
    if (!Name().empty() && !IsSystemNamed())
        r = "CONSTRAINT " + BracketIdent(Name()) + " ";
    return r + "CHECK" + (notForRepl_ ? " NOT FOR REPLICATION" : "") + " (" + condition_ + ")";
}

void TMSCheck::LoadFromDataSet(TDataSet& ds) {
    SetOwner(OwnerOwner(this));
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    // The cmt column is in the result only under this same version test in GetRefreshSQL, so the
    // two conditions must change together.
    if (SupportsExtendedProperties(ServerMajor(this)))
        SetComment(Text(ds, "cmt"));
    // Trailing blanks go first, since they would hide the closing parenthesis. Then one outer pair
    // is removed: "([Qty]>(0))" becomes "[Qty]>(0)". The length test keeps a bare "()" as it is
    // instead of reducing it to an empty condition.
    const std::string text = TrimRightBlanks(RawText(ds, "text"));
    condition_ = text.size() >= 3 && text.front() == '(' && text.back() == ')' ? text.substr(1, text.size() - 2) : text;
    disabled_ = IsOne(ds, "dsbl");
    notForRepl_ = IsOne(ds, "nrepl");
}

void TMSCheck::Assign(const TMetaNamedItem& source) {
    TMSBaseSubItem::Assign(source);
    // A source of another type passes on only what the base class copies; the fields of this class
    // then keep their values.
    if (auto* s = dynamic_cast<const TMSCheck*>(&source)) {
        condition_ = s->condition_;
        withCheck_ = s->withCheck_;
        disabled_ = s->disabled_;
        notForRepl_ = s->notForRepl_;
    }
}

std::string TMSCheck::GetCreateSQL() {
    const int major = ServerMajor(this);
    const bool hasComment = SupportsExtendedProperties(major) && !Trim(GetComment()).empty();
    // A generated name is dropped only when nothing else in the script has to refer to the
    // constraint. A disabled or commented one keeps its name, because the NOCHECK statement and
    // the extended property call must be able to address it.
    const std::string name = IsSystemNamed() && !disabled_ && !hasComment ? std::string() : Name();
    std::string script =
        CheckCreateSQL(name, OwnerOwner(this), OwnerName(this), condition_, notForRepl_, withCheck_, disabled_);
    if (hasComment)
        AppendBlankLine(script, GetCommentSQL(Name(), true));
    return script;
}

std::string TMSCheck::GetDropSQL(const std::string& name) {
    return AlterTableOf(OwnerOwner(this), OwnerName(this), "DROP CONSTRAINT " + BracketIdent(name));
}

std::string TMSCheck::GetPostCreateSQL() {
    // A new constraint starts out enabled, so only a disabled one needs a statement after
    // creation.
    if (!disabled_)
        return {};
    return AlterTableOf(OwnerOwner(this), OwnerName(this), "NOCHECK CONSTRAINT " + BracketIdent(Name()));
}

std::string TMSCheck::GetPropertyTarget(const std::string& name) {
    return PropertyTarget(this, "table", "constraint", name);
}

// Turns the change bits into a script: bit 1 is the definition, bit 2 the enabled state and bit 0
// the comment.
std::string TMSCheck::GetAlterSQL(const std::string& oldName) {
    // A changed definition means drop and create. The drop uses the old name, which the server
    // still knows, and the create uses the current one. Returning here avoids duplicate
    // statements, since GetCreateSQL already covers the disabled state and the comment.
    if (HasChangeBit(1))
        return GetDropSQL(oldName) + "\r\n\r\n" + GetCreateSQL();
    std::string script;
    if (HasChangeBit(2))
        script = AlterTableOf(OwnerOwner(this), OwnerName(this),
                              std::string(disabled_ ? "NOCHECK" : "CHECK") + " CONSTRAINT " + BracketIdent(Name()));
    if (SupportsExtendedProperties(ServerMajor(this)) && HasChangeBit(0))
        AppendBlankLine(script, GetCommentSQL(oldName, false));
    return script;
}

bool TMSChecks::IsBulkForm() const { return OwnerCollectionRefreshing(*this); }

std::string TMSChecks::GetRefreshSQL(const std::string& name, const std::string&) {
    const int major = ServerMajor(*this);
    const bool bulk = IsBulkForm();
    // The column aliases are the contract with LoadFromDataSet, which reads id, text, dsbl, nrepl
    // and cmt by these names.
    std::string sql = "SELECT o.id, o.name, c.text, ObjectProperty(o.id, 'CnstIsDisabled') AS dsbl, "
                      "ObjectProperty(o.id, 'CnstIsNotRepl') AS nrepl";
    if (SupportsExtendedProperties(major))
        sql += ", CAST(p.[value] AS varchar(8000)) AS cmt";
    // A bulk query returns the constraints of many tables at once, so each row must also say which
    // table and owner it belongs to. The ORDER BY below keeps the rows of one table together.
    if (bulk)
        sql += ", t.name AS tblname, u.name AS uname";
    sql += " FROM sysobjects o INNER JOIN syscomments c ON o.id = c.id INNER" + JoinObjects(major, "t", "o.parent_obj") +
           " INNER" + JoinSchemas(major, "u", "t") + DescriptionJoin(major, "o.id", "", 0);
    if (bulk) {
        sql += " WHERE o.xtype = 'C' ORDER BY t.name, u.name, o.name";
    } else {
        sql += OwnerFilter(*this);
        // With a name given, the name test takes the place of the type test; otherwise the result
        // is all check constraints of this one owner.
        sql += name.empty() ? " AND o.xtype = 'C'" : " AND o.name = " + Literal(name);
    }
    // ROBUST PLAN asks the optimizer for a plan that copes with the widest possible rows, which
    // matters with the long text columns selected here.
    return sql + " OPTION (ROBUST PLAN)";
}

// ---- Foreign keys ----

void TMSForeignKey::SetList(std::vector<TMSKeyColumn>& slot, const std::vector<TMSKeyColumn>& value) {
    // The caller may pass the slot itself as the value; there is then nothing to compare or copy.
    if (&slot == &value)
        return;
    // Only the column names and their order decide whether the list changed. Lists that differ
    // just in column ids count as equal, and the slot then keeps its old ids.
    std::vector<std::string> a, b;
    for (const TMSKeyColumn& c : slot)
        a.push_back(c.Name);
    for (const TMSKeyColumn& c : value)
        b.push_back(c.Name);
    if (SameTextLists(a, b))
        return;
    slot = value;
    // Bit 1 makes GetAlterSQL drop and recreate the key, so it must not be set for an unchanged
    // list.
    MarkChanged(1);
}

namespace {
std::string KeyColumnList(const std::vector<TMSKeyColumn>& list, bool bracket) {
    std::string r;
    for (const TMSKeyColumn& c : list)
        r += (bracket ? BracketIdent(c.Name) : c.Name) + ", ";
    // Cuts the separator left by the last column: "[A], [B], " becomes "[A], [B]". An empty list
    // skips the cut and stays empty.
    if (r.size() >= 2)
        r.resize(r.size() - 2);
    return r;
}
}  // namespace

std::string TMSForeignKey::GetFieldList(bool bracket) const { return KeyColumnList(tableFields_, bracket); }

std::string TMSForeignKey::GetForeignFieldList(bool bracket) const {
    return KeyColumnList(foreignTableFields_, bracket);
}

bool TMSForeignKey::IsSystemNamed() const { return HasSystemPrefix(Name(), "FK__", OwnerName(this)); }

// The reverse of the naming test in TMSCheck::GetCreateSQL: a generated name is omitted only if
// the key is enabled and has no comment that would have to refer to it.
bool TMSForeignKey::UsesName() const {
    return (SupportsExtendedProperties(ServerMajor(this)) && !Trim(GetComment()).empty()) || !IsSystemNamed() ||
           disabled_;
}

// Gathers the state for both the inline clause and the stand-alone create script, so the two
// describe the same key. An empty Name means that the server picks one. The column lists are
// already bracketed here, whereas the table and owner names are handed over raw.
TMSForeignKeyDef TMSForeignKey::Def() const {
    TMSForeignKeyDef d;
    d.Name = UsesName() ? Name() : std::string();
    d.Owner = OwnerOwner(this);
    d.Table = OwnerName(this);
    d.Columns = GetFieldList(true);
    d.RefTable = foreignTable_;
    d.RefOwner = foreignTableOwner_;
    d.RefColumns = GetForeignFieldList(true);
    d.UpdateAction = updateAction_;
    d.DeleteAction = deleteAction_;
    d.NotForReplication = notForRepl_;
    d.WithActions = SupportsCascadingActions(ServerMajor(this));
    d.WithCheck = withCheck_;
    d.Disabled = disabled_;
    return d;
}

std::string TMSForeignKey::GetTableConstraintClause() const { return ForeignKeyClause(Def()); }

std::string TMSForeignKey::AlterOwnerTable(const std::string& clause) const {
    return AlterTableOf(OwnerOwner(this), OwnerName(this), clause);
}

std::string TMSForeignKey::GetCreateSQL() {
    std::string script = ForeignKeyCreateSQL(Def());
    // The property call can use Name() directly: a non-blank comment makes UsesName true, so the
    // create statement above carries the same name.
    if (SupportsExtendedProperties(ServerMajor(this)) && !Trim(GetComment()).empty())
        script += "\r\n" + GetCommentSQL(Name(), true);
    return script;
}

std::string TMSForeignKey::GetDropSQL(const std::string& name) {
    return AlterOwnerTable("DROP CONSTRAINT " + BracketIdent(name));
}

std::string TMSForeignKey::GetPostCreateSQL() {
    return disabled_ ? AlterOwnerTable("NOCHECK CONSTRAINT " + BracketIdent(Name())) : std::string();
}

std::string TMSForeignKey::GetPropertyTarget(const std::string& name) {
    return PropertyTarget(this, "table", "constraint", name);
}

std::string TMSForeignKey::GetAlterSQL(const std::string& oldName) {
    // As with check constraints, a redefinition replaces the key under its old name and makes the
    // separate state and comment steps needless.
    if (HasChangeBit(1))
        return GetDropSQL(oldName) + "\r\n\r\n" + GetCreateSQL();
    std::string script;
    if (HasChangeBit(2))
        script = AlterOwnerTable(std::string(disabled_ ? "NOCHECK" : "CHECK") + " CONSTRAINT " + BracketIdent(Name()));
    if (SupportsExtendedProperties(ServerMajor(this)) && HasChangeBit(0))
        AppendBlankLine(script, GetCommentSQL(oldName, false));
    return script;
}

void TMSForeignKey::Assign(const TMetaNamedItem& source) {
    TMSBaseSubItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSForeignKey*>(&source)) {
        foreignTable_ = s->foreignTable_;
        foreignTableOwner_ = s->foreignTableOwner_;
        updateAction_ = s->updateAction_;
        deleteAction_ = s->deleteAction_;
        notForRepl_ = s->notForRepl_;
        disabled_ = s->disabled_;
        tableFields_ = s->tableFields_;
        foreignTableFields_ = s->foreignTableFields_;
    }
}

namespace {
// A null database, an unknown table or an object of another type all come back as null, so callers
// have a single case to test.
TMSTable* FindTable(TMSDatabase* db, const std::string& name, const std::string& owner) {
    return db ? dynamic_cast<TMSTable*>(db->MSTables().FindByNameOwner(name, owner)) : nullptr;
}
}  // namespace

void TMSForeignKey::LoadFromDataSet(TDataSet& ds) {
    const int major = ServerMajor(this);
    SetOwner(OwnerOwner(this));
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    if (SupportsExtendedProperties(major))
        SetComment(Text(ds, "cmt"));
    disabled_ = IsOne(ds, "dsbl");
    notForRepl_ = IsOne(ds, "nrepl");
    // An item can be loaded again, so both actions are reset before the version-specific columns
    // are read.
    deleteAction_ = updateAction_ = msfkaNo;
    auto action = [](int64_t code, TMSFKAction& slot) {
        // The cast relies on TMSFKAction listing its values in the order of the server's codes 0
        // to 3. A code outside that range leaves the reset value in place.
        if (code >= 0 && code <= 3)
            slot = static_cast<TMSFKAction>(code);
    };
    if (SupportsReferentialActionCodes(major)) {
        action(Int(ds, "delete_referential_action"), deleteAction_);
        action(Int(ds, "update_referential_action"), updateAction_);
    } else if (SupportsCascadingActions(major)) {
        // These servers report only whether a cascade is set, as two separate flags; without one
        // the action stays msfkaNo.
        if (IsOne(ds, "dcsc"))
            deleteAction_ = msfkaCascade;
        if (IsOne(ds, "ucsc"))
            updateAction_ = msfkaCascade;
    }
    foreignTable_ = Text(ds, "ftname");
    foreignTableOwner_ = Text(ds, "rtown");
    auto* keys = dynamic_cast<TMSForeignKeys*>(GetCollection());
    const bool bulk = keys && keys->IsBulkForm();
    TMSTable* refTable = nullptr;
    // In the bulk form the referenced table may not have been read yet, so no lookup is tried. The
    // foreign columns then get empty names but keep their ids, from which ResolveForeignFields
    // fills in the names later.
    if (!bulk) {
        refTable = FindTable(MSDatabase(), foreignTable_, foreignTableOwner_);
        // Column ids can be turned into names only once the referenced table's fields are loaded.
        if (refTable && !refTable->Fields().IsLoaded())
            refTable->Fields().Refresh();
    }
    auto* table = dynamic_cast<TMSTable*>(GetOwnerObject());
    tableFields_.clear();
    foreignTableFields_.clear();
    // The query selects exactly 16 column pairs, so a larger count would ask for columns that do
    // not exist, and a negative one is treated as zero.
    const int64_t count = std::clamp<int64_t>(Int(ds, "keycnt"), 0, 16);
    for (int64_t i = 1; i <= count; ++i) {
        // Position i of both lists comes from the same pair: with keycnt 2, fkey1 goes with rkey1
        // and fkey2 with rkey2. The lists must stay parallel, because the create statement matches
        // the columns by position.
        const auto own = static_cast<int32_t>(Int(ds, "fkey" + std::to_string(i)));
        const auto ref = static_cast<int32_t>(Int(ds, "rkey" + std::to_string(i)));
        tableFields_.push_back({table ? table->ColumnNameById(own) : std::string(), own});
        foreignTableFields_.push_back({refTable ? refTable->ColumnNameById(ref) : std::string(), ref});
    }
}

// Second step after a bulk load: fills in the foreign column names from the ids kept by
// LoadFromDataSet. The caller can pass the referenced table to save the search; if it cannot be
// found, the names stay as they were.
void TMSForeignKey::ResolveForeignFields(TMSTable* referenced) {
    if (foreignTableFields_.empty())
        return;
    TMSTable* refTable = referenced ? referenced : FindTable(MSDatabase(), foreignTable_, foreignTableOwner_);
    if (!refTable)
        return;
    // While the referenced table's own collection is still refreshing, no nested refresh of its
    // fields is started, and the names come from what is loaded so far.
    if (auto* tables = dynamic_cast<TRefreshableMetaCollection*>(refTable->GetCollection()); !tables || !tables->Refreshing())
        refTable->Fields().RefreshIfStale();
    // Writes the names directly instead of through SetList, so resolving them does not mark the
    // key as changed.
    for (TMSKeyColumn& c : foreignTableFields_)
        c.Name = refTable->ColumnNameById(c.ColumnId);
}

bool TMSForeignKeys::IsBulkForm() const { return OwnerCollectionRefreshing(*this); }

std::string TMSForeignKeys::GetRefreshSQL(const std::string& name, const std::string&) {
    const int major = ServerMajor(*this);
    const bool bulk = IsBulkForm();
    std::string keys;
    // Adds 32 columns, r.fkey1 to r.fkey16 and then r.rkey1 to r.rkey16, matching the names and
    // the limit used in LoadFromDataSet.
    for (const char* side : {"fkey", "rkey"})
        for (int i = 1; i <= 16; ++i)
            keys += ", r." + std::string(side) + std::to_string(i);
    std::string sql, typeColumn;
    // Both branches use the same aliases, o for the key, t and u for the owning table and rt and
    // ru for the referenced one, so the shared filter and ordering at the end fit either. The
    // newer branch still joins sysreferences, which holds all column ids of a key in one row.
    if (IsSql2005OrLater(major)) {
        typeColumn = "type";
        sql = "SELECT o.object_id AS id, o.name, rt.name as ftname, o.delete_referential_action, "
              "o.update_referential_action, ru.name AS rtown, r.keycnt" +
              keys +
              ", CAST(p.[value] AS varchar(8000)) AS cmt, ObjectProperty(o.object_id, 'CnstIsDisabled') AS dsbl, "
              "ObjectProperty(o.object_id, 'CnstIsNotRepl') AS nrepl";
        if (bulk)
            sql += ", t.name AS tblname, u.name AS uname";
        sql += " FROM sys.foreign_keys o INNER JOIN sysreferences r ON o.object_id = r.constid"
               " INNER JOIN sys.objects rt ON rt.object_id = r.rkeyid"
               " INNER JOIN sys.schemas ru ON rt.schema_id = ru.schema_id"
               " INNER JOIN sys.objects t ON t.object_id = o.parent_object_id"
               " INNER JOIN sys.schemas u ON t.schema_id = u.schema_id" +
               DescriptionJoin(major, "o.object_id", "", 0);
    } else {
        typeColumn = "xtype";
        sql = "SELECT o.id, o.name, rt.name as ftname, ru.name AS rtown, r.keycnt" + keys +
              ", ObjectProperty(o.id, 'CnstIsDisabled') AS dsbl, ObjectProperty(o.id, 'CnstIsNotRepl') AS nrepl";
        if (SupportsExtendedProperties(major))
            sql += ", CAST(p.[value] AS varchar(8000)) AS cmt, ObjectProperty(o.id, 'CnstIsDeleteCascade') AS dcsc, "
                   "ObjectProperty(o.id, 'CnstIsUpdateCascade') AS ucsc";
        if (bulk)
            sql += ", t.name AS tblname, u.name AS uname";
        sql += " FROM sysobjects o INNER JOIN sysreferences r ON o.id = r.constid"
               " INNER JOIN sysobjects rt ON rt.id = r.rkeyid"
               " INNER JOIN sysusers ru ON rt.uid = ru.uid"
               " INNER JOIN sysobjects t ON t.id = o.parent_obj"
               " INNER JOIN sysusers u ON t.uid = u.uid" +
               DescriptionJoin(major, "o.id", "", 0);
    }
    // typeColumn differs between the two catalogs, but the value 'F' marks a foreign key in both.
    if (bulk) {
        sql += " WHERE o." + typeColumn + " = 'F' ORDER BY t.name, u.name, o.name";
    } else {
        sql += OwnerFilter(*this);
        sql += name.empty() ? " AND o." + typeColumn + " = 'F'" : " AND o.name = " + Literal(name);
    }
    return sql + " OPTION (ROBUST PLAN)";
}

// ---- Triggers ----

std::string TMSTrigger::AlterOwnerTable(const std::string& clause) const {
    return AlterTableOf(OwnerOwner(this), OwnerName(this), clause);
}

// With forAlter set, the prefix and WITH APPEND are left out: BuildAlterText puts the prefix back
// itself, and ALTER TRIGGER has no WITH APPEND option.
TMSTriggerDef TMSTrigger::Def(bool forAlter) const {
    const int major = ServerMajor(this);
    TMSTriggerDef d;
    d.Name = Name();
    d.Owner = Owner();
    d.Table = OwnerName(this);
    d.Body = sql_;
    d.ExecUser = execAsUser_;
    d.Prefix = forAlter ? std::string() : prefix_;
    d.Events = events_;
    d.ExecContext = execAs_;
    d.Encrypted = withEncryption_;
    d.InsteadOf = SupportsInsteadOfTriggers(major) && trigType_ == msttInsteadOf;
    d.WithAppend = forAlter ? false : withAppend_;
    d.NotForReplication = notForRepl_;
    d.IsClr = isClr_;
    d.Disabled = disabled_;
    return d;
}

std::string TMSTrigger::GetCreateSQL() {
    const int major = ServerMajor(this);
    std::string script = TriggerCreateSQL(major, Def(false));
    if (SupportsExtendedProperties(major) && !Trim(GetComment()).empty())
        AppendBlankLine(script, GetCommentSQL(Name(), true));
    return script;
}

std::string TMSTrigger::BuildAlterText() const {
    std::string text = TriggerCreateSQL(ServerMajor(this), Def(true));
    // Drops the seven characters of "CREATE " and writes "ALTER " instead, so "CREATE TRIGGER x"
    // becomes "ALTER TRIGGER x". This works because Def(true) has no prefix, so the text starts
    // with CREATE. The min keeps substr from throwing on a shorter text.
    return prefix_ + "ALTER " + text.substr(std::min<size_t>(7, text.size()));
}

std::string TMSTrigger::GetDropSQL(const std::string&) {
    return "DROP TRIGGER " + BracketIdent(Owner()) + "." + BracketIdent(Name()) + "\r\nGO";
}

std::string TMSTrigger::GetPostCreateSQL() {
    return disabled_ ? AlterOwnerTable("DISABLE TRIGGER " + BracketIdent(Name())) : std::string();
}

std::string TMSTrigger::GetPropertyTarget(const std::string& name) {
    // An owner that is not a table is taken to be a view.
    return PropertyTarget(this, dynamic_cast<TMSTable*>(GetOwnerObject()) ? "table" : "view", "trigger", name);
}

std::string TMSTrigger::GetAlterSQL(const std::string& oldName) {
    std::string script;
    // Unlike a constraint, a trigger is altered in place instead of dropped. The enable or disable
    // statement is a separate branch, used only when the definition is unchanged, since Def
    // already carries the disabled state.
    if (HasChangeBit(1))
        script = BuildAlterText();
    else if (HasChangeBit(2))
        script = AlterOwnerTable(std::string(disabled_ ? "DISABLE" : "ENABLE") + " TRIGGER " + BracketIdent(oldName));
    if (SupportsExtendedProperties(ServerMajor(this)) && HasChangeBit(0))
        AppendBlankLine(script, GetCommentSQL(oldName, false));
    return script;
}

void TMSTrigger::Assign(const TMetaNamedItem& source) {
    TMSBaseSubItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSTrigger*>(&source)) {
        disabled_ = s->disabled_;
        events_ = s->events_;
        trigType_ = s->trigType_;
        notForRepl_ = s->notForRepl_;
        sql_ = s->sql_;
        withAppend_ = s->withAppend_;
        withEncryption_ = s->withEncryption_;
    }
}

// Receives the later pieces of a long definition and must be called in their stored order. A piece
// can end in the middle of a line or word, so nothing is trimmed or inserted between them.
void TMSTrigger::AppendText(const std::string& text) {
    if (!withEncryption_)
        definition_ += text;
}

void TMSTrigger::LoadFromDataSet(TDataSet& ds) {
    const int major = ServerMajor(this);
    SetOwner(OwnerOwner(this));
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    if (SupportsExtendedProperties(major))
        SetComment(Text(ds, "cmt"));
    // Clears what an earlier load left behind, because several of these fields are filled in only
    // one of the branches below.
    events_ = 0;
    isClr_ = false;
    execAsUser_.clear();
    assemblyName_.clear();
    assemblyClass_.clear();
    assemblyMethod_.clear();
    sql_.clear();
    prefix_.clear();
    moreText_ = false;
    if (IsSql2005OrLater(major)) {
        disabled_ = Int(ds, "is_disabled") != 0;
        // The three event columns come from outer joins, so it is the presence of a row that
        // signals the event. The value is is_first, which may be 0 for an event that does apply.
        if (!IsNull(ds, "ins"))
            events_ |= msteInsert;
        if (!IsNull(ds, "upd"))
            events_ |= msteUpdate;
        if (!IsNull(ds, "dlt"))
            events_ |= msteDelete;
        notForRepl_ = Int(ds, "is_not_for_replication") != 0;
        definition_ = TrimLeadingCRLFs(TrimRightBlanks(RawText(ds, "definition")));
        trigType_ = Int(ds, "is_instead_of_trigger") != 0 ? msttInsteadOf : msttAfter;
        int64_t context = 0;
        bool contextNull = false;
        std::string contextUser;
        // Type TA is a trigger implemented in an assembly. Its execution context comes from the
        // assembly columns, and for the other triggers from the SQL module.
        if (Text(ds, "type") != "TA") {
            // For a T-SQL trigger the server returns a null definition when the text is encrypted.
            withEncryption_ = IsNull(ds, "definition");
            contextNull = IsNull(ds, "execute_as_principal_id");
            context = Int(ds, "execute_as_principal_id");
            contextUser = Text(ds, "execas");
        } else {
            isClr_ = true;
            assemblyName_ = Text(ds, "assembly");
            assemblyClass_ = Text(ds, "assembly_class");
            assemblyMethod_ = Text(ds, "assembly_method");
            contextNull = IsNull(ds, "aexecasid");
            context = Int(ds, "aexecasid");
            contextUser = Text(ds, "aexecas");
            withEncryption_ = false;
            // An assembly trigger has no T-SQL body, so its body is the path to the method.
            // ParseDefinition leaves it alone.
            sql_ = BracketedPath(assemblyName_, assemblyClass_, assemblyMethod_);
        }
        // The catalog uses -2 for EXECUTE AS OWNER and null for the caller, the default. Another
        // nonzero value is a principal id, whose name the query has already looked up.
        if (context == -2) {
            execAs_ = msecOwner;
        } else if (contextNull || context == 0) {
            execAs_ = msecCaller;
        } else {
            execAs_ = msecUser;
            execAsUser_ = contextUser;
        }
    } else {
        disabled_ = IsOne(ds, "dsbl");
        if (IsOne(ds, "ins"))
            events_ |= msteInsert;
        if (IsOne(ds, "upd"))
            events_ |= msteUpdate;
        if (IsOne(ds, "dlt"))
            events_ |= msteDelete;
        notForRepl_ = IsOne(ds, "nrpl");
        withEncryption_ = Int(ds, "encrypted") != 0;
        definition_ = TrimLeadingCRLFs(TrimRightBlanks(RawText(ds, "sql")));
        // A second piece of text suggests that there may be more. An encrypted trigger yields an
        // empty string here instead of null, which is why the encryption flag is tested as well
        // before appending.
        moreText_ = !IsNull(ds, "sql2");
        if (moreText_ && !withEncryption_)
            definition_ += RawText(ds, "sql2");
        trigType_ = SupportsInsteadOfTriggers(major) && IsOne(ds, "instead") ? msttInsteadOf : msttAfter;
        execAs_ = msecCaller;
    }
    withAppend_ = false;
    if (withEncryption_)
        sql_ = "/* encrypted */";
    auto* triggers = dynamic_cast<TMSTriggers*>(GetCollection());
    // When the whole list is loading, the remaining text is fetched for all triggers together and
    // parsed afterwards. Parsing now could work on a definition that is cut off.
    const bool whole = triggers && (triggers->Refreshing() || triggers->IsBulkForm());
    if (whole || withEncryption_)
        return;
    // A trigger loaded on its own has only its first two pieces so far, so the rest is fetched and
    // appended before parsing.
    if (moreText_ && triggers)
        if (TMSDatabase* db = MSDatabase())
            db->RunQuery(triggers->GetTriggerTextSQL(Name()),
                         [this](TDataSet& row) { AppendText(RawText(row, "text")); });
    ParseDefinition();
}

// Splits definition_ into prefix_, the text before CREATE, and sql_, the body after the AS that
// opens it. It needs the complete definition, so it must run after the last AppendText.
void TMSTrigger::ParseDefinition() {
    if (isClr_)
        return;
    sql_.clear();
    if (withEncryption_) {
        sql_ = "/* encrypted */";
        return;
    }
    // Positions found in the upper-case copy are used to cut definition_, so both strings must
    // have the same length.
    const std::string upper = UpperCase(definition_);
    // The search returns a 1-based position, and zero or less if nothing is found. Text before
    // CREATE, such as a leading comment, is kept so that the scripts can reproduce it.
    const int create = FindWordOutside(upper, "CREATE", true, false);
    prefix_ = create > 0 ? DeleteLeadingBlankLines(definition_.substr(0, static_cast<size_t>(create) - 1))
                         : std::string();
    const int as = FindWordOutside(upper, "AS", true, false);
    if (as <= 0)
        return;
    const size_t asAt = static_cast<size_t>(as) - 1;  // 0-based start of AS
    if (SupportsExecuteAs(ServerMajor(this))) {
        // The last character above a blank before AS: does EXECUTE end there?
        size_t k = asAt;
        while (k > 0 && static_cast<unsigned char>(definition_[k - 1]) <= ' ')
            --k;
        // The first AS may belong to EXECUTE AS instead of opening the body. If the word before it
        // is EXECUTE, the body starts after the next AS.
        if (k >= 7 && upper.compare(k - 7, 7, "EXECUTE") == 0) {
            // In "EXECUTE AS OWNER AS X" the first AS is at offset 8, so the rest starts at 10 and
            // finds the next AS at 1-based position 8. The cut is then at 10 + 8 - 1 + 2 = 19,
            // just behind the second AS.
            const std::string rest = upper.substr(asAt + 2);
            const int next = FindWordOutside(rest, "AS", true, false);
            if (next > 0)
                sql_ = definition_.substr(asAt + 2 + static_cast<size_t>(next) - 1 + 2);
        }
    }
    // Covers the ordinary case, and also an EXECUTE AS with no second AS after it.
    if (sql_.empty())
        sql_ = definition_.substr(asAt + 2);
    sql_ = TrimScriptText(sql_);
}

bool TMSTriggers::IsBulkForm() const { return OwnerCollectionRefreshing(*this); }

std::string TMSTriggers::GetRefreshSQL(const std::string& name, const std::string&) {
    const int major = ServerMajor(*this);
    const bool bulk = IsBulkForm();
    std::string sql;
    if (IsSql2005OrLater(major)) {
        // Each event has its own outer join, so a trigger stays in one row however many events it
        // has, and a missing event shows up as null. LoadFromDataSet depends on that.
        sql = "SELECT o.object_id AS id, o.name, o.type, o.is_disabled, o.is_not_for_replication, "
              "o.is_instead_of_trigger, c.definition, c.execute_as_principal_id, ue.name AS execas, ei.is_first AS ins, "
              "eu.is_first AS upd, ed.is_first AS dlt, CAST(p.[value] AS varchar(8000)) AS cmt, a.name AS assembly, "
              "am.assembly_class, am.assembly_method, am.execute_as_principal_id AS aexecasid, ue2.name AS aexecas";
        if (bulk)
            sql += ", t.name AS tblname, u.name AS uname";
        sql += " FROM sys.triggers o INNER JOIN sys.objects t ON t.object_id = o.parent_id"
               " INNER JOIN sys.schemas u ON t.schema_id = u.schema_id"
               " LEFT OUTER JOIN sys.trigger_events ei ON ei.object_id = o.object_id AND ei.type = 1"
               " LEFT OUTER JOIN sys.trigger_events eu ON eu.object_id = o.object_id AND eu.type = 2"
               " LEFT OUTER JOIN sys.trigger_events ed ON ed.object_id = o.object_id AND ed.type = 3"
               " LEFT OUTER JOIN sys.sql_modules c ON o.type = 'TR' AND o.object_id = c.object_id"
               " LEFT OUTER JOIN sys.database_principals ue ON ue.principal_id = c.execute_as_principal_id"
               " LEFT OUTER JOIN sys.assembly_modules am ON o.type = 'TA' AND o.object_id = am.object_id"
               " LEFT OUTER JOIN sys.assemblies a ON a.assembly_id = am.assembly_id"
               " LEFT OUTER JOIN sys.database_principals ue2 ON ue2.principal_id = am.execute_as_principal_id"
               " LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND p.name = 'MS_Description'";
    } else {
        // Older servers store long text in numbered pieces. The first two come with the row as sql
        // and sql2, which spares short triggers a second query; sql2 is null if there is no second
        // piece.
        sql = "SELECT o.id, o.name, ObjectProperty(o.id, 'ExecIsUpdateTrigger') AS upd, "
              "ObjectProperty(o.id, 'ExecIsDeleteTrigger') AS dlt, ObjectProperty(o.id, 'ExecIsInsertTrigger') AS ins, "
              "ObjectProperty(o.id, 'ExecIsAfterTrigger') AS after, ObjectProperty(o.id, 'ExecIsTriggerDisabled') AS dsbl, "
              "c.encrypted, CASE WHEN (o.status & 4096) <> 0 THEN 1 ELSE 0 END AS nrpl, "
              "CASE WHEN c.encrypted = '1' THEN '' ELSE c.text END AS sql, "
              "CASE WHEN c.encrypted = '1' THEN '' ELSE c2.text END AS sql2";
        if (SupportsExtendedProperties(major))
            sql += ", CAST(p.[value] AS varchar(8000)) AS cmt, ObjectProperty(o.id, 'ExecIsInsteadOfTrigger') AS instead";
        if (bulk)
            sql += ", t.name AS tblname, u.name AS uname";
        sql += " FROM sysobjects o LEFT OUTER JOIN syscomments c ON o.id = c.id AND c.colid = 1"
               " LEFT OUTER JOIN syscomments c2 ON o.id = c2.id AND c2.colid = 2 AND c.number = c2.number"
               " INNER JOIN sysobjects t ON t.id = o.parent_obj"
               " INNER JOIN sysusers u ON t.uid = u.uid" +
               DescriptionJoin(major, "o.id", "", 0);
    }
    // sys.triggers holds nothing but triggers, whereas sysobjects holds all kinds of objects and
    // needs the type test.
    const std::string typeFilter = IsSql2005OrLater(major) ? std::string() : " AND o.xtype = 'TR'";
    if (bulk) {
        if (!IsSql2005OrLater(major))
            sql += " WHERE o.xtype = 'TR'";
        sql += " ORDER BY t.name, u.name, o.name";
    } else {
        sql += OwnerFilter(*this);
        sql += name.empty() ? typeFilter : " AND o.name = " + Literal(name);
    }
    return sql + " OPTION (ROBUST PLAN)";
}

// Fetches the pieces after the second for older servers. Newer ones deliver the definition whole,
// so the result is empty for them.
std::string TMSTriggers::GetTriggerTextSQL(const std::string& name) const {
    if (IsSql2005OrLater(ServerMajor(*this)))
        return {};
    const bool bulk = IsBulkForm();
    std::string sql = "SELECT c.text";
    // The extra columns tell the reader where a piece belongs: trigger, table and owner in the
    // bulk form, the trigger name while one list is refreshing, and nothing for a single trigger.
    if (bulk)
        sql += ", o.name, po.name AS tbl, u.name AS owner";
    else if (Refreshing())
        sql += ", o.name";
    // Picks up exactly where GetRefreshSQL stops, as pieces 1 and 2 are already in definition_.
    // Changing one query without the other would lose or repeat text.
    sql += " FROM syscomments c INNER JOIN sysobjects o ON o.id = c.id"
           " INNER JOIN sysobjects po ON po.id = o.parent_obj"
           " INNER JOIN sysusers u ON u.uid = po.uid WHERE c.colid > 2";
    if (!bulk) {
        TMetaObject* owner = GetOwnerObject();
        sql += " AND po.name = " + Literal(owner ? owner->Name() : std::string()) +
               " AND u.name = " + Literal(owner ? owner->Owner() : std::string());
    }
    // Sorting by colid lets AppendText join the pieces correctly. Without a name, rows of
    // different triggers alternate, but the pieces of each one still arrive in order.
    if (!name.empty())
        sql += " AND o.name = " + Literal(name) + " ORDER BY c.colid";
    else
        sql += " AND o.type = 'TR' ORDER BY c.colid";
    return sql + " OPTION (ROBUST PLAN)";
}

void TMSTriggers::DoRefresh() {
    TMetaTypedCollection::DoRefresh();
    if (Count() == 0 || IsBulkForm())
        return;
    if (TMSDatabase* db = MSDatabase()) {
        // The position of the last match is where the next search starts, which shortens the
        // lookup when neighbouring rows belong to nearby triggers.
        int hint = 0;
        db->RunQuery(GetTriggerTextSQL({}), [this, &hint](TDataSet& ds) {
            const int at = FindIndexNear(*this, Text(ds, "name"), {}, hint);
            if (at < 0)
                return;  // a trigger that is not loaded
            hint = at;
            Items(at)->AppendText(RawText(ds, "text"));
        });
    }
    // LoadFromDataSet returned before parsing while this list was refreshing, so the definitions
    // are split here, once the later pieces have been appended.
    for (int i = 0; i < Count(); ++i)
        Items(i)->ParseDefinition();
}
