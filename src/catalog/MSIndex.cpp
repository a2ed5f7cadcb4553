// Indexes of tables and views: definition, key columns and their DDL.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "catalog/MsSqlText.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

using catalogrows::Bool;
using catalogrows::Int;
using catalogrows::ServerMajor;
using catalogrows::Text;

namespace {

// Adds the surrounding quotes itself, so callers pass raw text, not text that is already a
// literal.
std::string Quoted(const std::string& text) { return "'" + QuoteSqlString(text) + "'"; }

}  // namespace

// Yields 0 when the index has no database; the version checks in this class then decide on that 0.
int TMSIndex::Major() const {
    TMSDatabase* db = MSDatabase();
    return db ? db->GetServerVersion() : 0;
}

void TMSIndex::SetClustered(bool v) {
    // Set even when v equals the current value: the flag records that clustering was chosen
    // explicitly, and SetPrimary then leaves that choice alone.
    clusteredSet_ = true;
    Change(clustered_, v);
}

void TMSIndex::SetPrimary(bool v) {
    // Becoming a primary key also turns clustering on unless it was set by hand. A new index given
    // SetPrimary(true) ends up clustered; after SetClustered(false) the same call leaves it
    // nonclustered. The test reads the old primary_, so it has to come before primary_ is changed.
    if (v && !primary_ && !clusteredSet_)
        Change(clustered_, true);
    Change(primary_, v);
}

void TMSIndex::SetParts(const std::vector<TMSIndexPart>& parts) {
    if (&parts == &parts_)
        return;
    // Changed is left out of the comparison, so a list that differs just in its edit flags counts
    // as the same.
    auto same = [](const TMSIndexPart& a, const TMSIndexPart& b) {
        return a.FieldName == b.FieldName && a.Order == b.Order && a.IsIncluded == b.IsIncluded;
    };
    // This form of std::equal also compares lengths, so dropping the last column is seen as a
    // change. Position matters too: swapping two columns makes the lists differ.
    if (std::equal(parts.begin(), parts.end(), parts_.begin(), parts_.end(), same))
        return;
    parts_ = parts;
    // The whole list is flagged, including parts that were there before, since the key is replaced
    // as a unit. Change bit 1, set next, is what makes GetAlterSQL recreate the index.
    for (TMSIndexPart& p : parts_)
        p.Changed = true;
    MarkChanged(1);
}

void TMSIndex::AddPart(const std::string& fieldName, TMSIndexOrder order, bool included) {
    parts_.push_back({fieldName, order, included, true});
}

// Parts carry their own edit flags, which the base class check does not look at here, so they are
// scanned separately.
bool TMSIndex::IsModified() const {
    if (TMSBaseSubItem::IsModified())
        return true;
    for (const TMSIndexPart& p : parts_)
        if (p.Changed)
            return true;
    return false;
}

void TMSIndex::Apply() {
    TMSBaseSubItem::Apply();
    // After applying, clustering no longer counts as an explicit choice, so a later
    // SetPrimary(true) may switch it on again.
    clusteredSet_ = false;
}

std::string TMSIndex::ColumnText(const TMSIndexPart& part, bool bracket) const {
    return bracket ? BracketIdent(part.FieldName) : part.FieldName;
}

std::string TMSIndex::GetKeyColumnsText(bool bracket) const {
    // Must stay the exact opposite of the early return in GetIncludedColumnsText, so that an
    // included column lands in one of the two texts and not in both or neither. Where the INCLUDE
    // list is unavailable, such columns stay in the key list. With parts a, b descending and c
    // included, unbracketed, an ordinary index gives "a, b DESC" here and "c" there; a constraint
    // gives "a, b DESC, c" here and nothing there.
    const bool leaveIncluded = SupportsIncludedColumns(Major()) && !isXml_ && !isConstraint_;
    std::string r;
    for (const TMSIndexPart& p : parts_) {
        if (p.IsIncluded && leaveIncluded)
            continue;
        if (!r.empty())
            r += ", ";
        r += ColumnText(p, bracket);
        // An XML index takes a plain column without a sort direction, so DESC would be a syntax
        // error there.
        if (p.Order == msioDescending && !isXml_)
            r += " DESC";
    }
    return r;
}

std::string TMSIndex::GetIncludedColumnsText(bool bracket) const {
    if (!SupportsIncludedColumns(Major()) || isXml_ || isConstraint_)
        return {};
    std::string r;
    for (const TMSIndexPart& p : parts_) {
        if (!p.IsIncluded)
            continue;
        if (!r.empty())
            r += ", ";
        r += ColumnText(p, bracket);
    }
    return r;
}

// Recognises names of the form the server generates for unnamed keys. Something must follow the
// prefix: for table Orders, "PK__Orders__3A81" matches, while "PK__Orders__" alone does not.
bool TMSIndex::IsSystemKeyName() const {
    TMetaObject* owner = GetOwnerObject();
    const std::string table = owner ? owner->Name() : std::string();
    for (const char* kind : {"PK__", "UQ__"}) {
        std::string prefix = std::string(kind) + table + "__";
        if (Name().size() > prefix.size() && Name().compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

std::string TMSIndex::GetTableConstraintClause() const {
    // PRIMARY KEY defaults to clustered on the server, so a nonclustered one has to say so. UNIQUE
    // defaults to nonclustered and needs no word for it.
    std::string clustered = clustered_ ? " CLUSTERED" : primary_ ? " NONCLUSTERED" : "";
    std::string clause;
    // Primary is tested first, so an index with both flags becomes a PRIMARY KEY. With neither
    // flag the result is empty, meaning there is no constraint to write into the table definition.
    if (primary_)
        clause = "PRIMARY KEY" + clustered + " (" + GetKeyColumnsText(true) + ")";
    else if (unique_)
        clause = "UNIQUE" + clustered + " (" + GetKeyColumnsText(true) + ")";
    else
        return {};
    // A generated name is left out so that the server makes up a new one instead of having the old
    // one fixed as an explicit name.
    if (!Name().empty() && !IsSystemKeyName())
        clause = "CONSTRAINT " + BracketIdent(Name()) + " " + clause;
    return clause;
}

// The name is a parameter rather than Name() because GetCreateSQL passes an empty one to leave out
// a generated name.
std::string TMSIndex::BuildCreateSQL(const std::string& name) const {
    TMetaObject* owner = GetOwnerObject();
    const std::string ownerOwner = owner ? owner->Owner() : std::string();
    const std::string table = owner ? owner->Name() : std::string();
    // Statistics share this class but not the index DDL: they return here, before clustering, file
    // group or fill factor are looked at.
    if (isStatistics_)
        return "CREATE STATISTICS " + BracketIdent(name) + " ON " + BracketIdent(ownerOwner) + "." + BracketIdent(table) +
               "\r\n  (" + GetKeyColumnsText(true) + ")" +
               ((options_ & IndexOption(msiopStatisticsNoRecompute)) ? " NORECOMPUTE" : "") + "\r\nGO";
    TMSIndexDef def;
    def.IndexName = name;
    def.TableOwner = ownerOwner;
    def.TableName = table;
    def.Columns = GetKeyColumnsText(true);
    def.IncludedColumns = GetIncludedColumnsText(true);
    def.FileGroup = fileGroup_;
    def.PartitionColumn = partitionColumn_;
    def.PrimaryXmlIndex = primaryXmlIndex_;
    def.Options = options_;
    def.FillFactor = fillFactor_;
    def.MaxDop = maxDop_;
    def.IsConstraint = isConstraint_;
    def.IsClustered = clustered_;
    def.IsPrimaryKey = primary_;
    def.IsUnique = unique_;
    def.IsXml = isXml_;
    def.XmlKind = secondaryXmlType_;
    return IndexDDL(Major(), def);
}

std::string TMSIndex::GetCreateSQL() {
    // With a comment the real name is kept, even a generated one, because the comment statement
    // that follows has to find the object by that name. It comes second since the object must
    // exist first. A comment of blanks counts as none, and then a generated name is dropped.
    if (SupportsExtendedProperties(Major()) && !Trim(GetComment()).empty())
        return BuildCreateSQL(Name()) + "\r\n\r\n" + GetCommentSQL(Name(), true);
    return BuildCreateSQL(IsSystemKeyName() ? std::string() : Name());
}

std::string TMSIndex::GetDropSQL(const std::string& name) {
    TMetaObject* owner = GetOwnerObject();
    const std::string o = BracketIdent(owner ? owner->Owner() : std::string());
    const std::string t = BracketIdent(owner ? owner->Name() : std::string());
    // wasConstraint_ holds what was loaded, not the current isConstraint_, because the statement
    // must fit the object as it exists in the database. A key constraint cannot be removed with
    // DROP INDEX.
    if (wasConstraint_)
        return "ALTER TABLE " + o + "." + t + "\r\nDROP CONSTRAINT " + BracketIdent(name) + "\r\nGO";
    // The syntax depends on the server: newer ones take the index name followed by ON and the
    // table, older ones take the index name as the last part of a dotted name.
    if (SupportsDropIndexOn(Major()))
        return std::string(isStatistics_ ? "DROP STATISTICS " : "DROP INDEX ") + BracketIdent(name) + " ON " + o + "." + t +
               "\r\nGO";
    return std::string(isStatistics_ ? "DROP STATISTICS " : "DROP INDEX ") + o + "." + t + "." + BracketIdent(name) +
           "\r\nGO";
}

std::string TMSIndex::GetRenameSQL(const std::string& oldName) {
    if (wasConstraint_)
        return TMSBaseSubItem::GetRenameSQL(oldName);
    TMetaObject* owner = GetOwnerObject();
    // Identifiers are bracketed first and the joined name is then escaped as a string literal, so
    // the two kinds of quoting nest correctly. The new name gets no brackets: sp_rename takes it
    // literally and they would become part of the name.
    return "EXEC sp_rename '" +
           QuoteSqlString(BracketIdent(owner ? owner->Owner() : std::string()) + "." +
                          BracketIdent(owner ? owner->Name() : std::string()) + "." + BracketIdent(oldName)) +
           "', '" + QuoteSqlString(Name()) + "', 'INDEX'\r\nGO";
}

std::string TMSIndex::GetAlterSQL(const std::string& oldName) {
    // Bit 1 marks a changed definition, which needs a new index. DROP_EXISTING lets the create
    // statement replace the old index, but that works just when the name is unchanged; otherwise
    // the old one is dropped under its old name first.
    if (HasChangeBit(1)) {
        if (oldName == Name() && (options_ & IndexOption(msiopDropExisting)))
            return GetCreateSQL();
        return GetDropSQL(oldName) + "\r\n\r\n" + GetCreateSQL();
    }
    // Bit 0 stands for the comment. It is reached when the definition is unchanged, as the
    // recreate path already writes a nonblank comment through GetCreateSQL.
    if (SupportsExtendedProperties(Major()) && HasChangeBit(0))
        return GetCommentSQL(oldName, false);
    return {};
}

// Builds the three type and name pairs that address an extended property, from outermost to
// innermost, for example 'schema', 'dbo', 'table', 'Orders', 'index', 'IX_Date'. Key constraints
// are addressed as 'constraint', and the middle pair depends on whether the owner is a view.
// Without a database the first word falls back to "schema".
std::string TMSIndex::GetPropertyTarget(const std::string& name) {
    TMSDatabase* db = MSDatabase();
    TMetaObject* owner = GetOwnerObject();
    const bool view = dynamic_cast<TMSView*>(owner) != nullptr;
    return Quoted(db ? db->GetOwnerWord() : "schema") + ", " + Quoted(owner ? owner->Owner() : std::string()) + ", " +
           Quoted(view ? "view" : "table") + ", " + Quoted(owner ? owner->Name() : std::string()) + ", " +
           Quoted(isConstraint_ ? "constraint" : "index") + ", " + Quoted(name);
}

// ---- Loading ----

void TMSIndex::ClearPartsChanged() {
    for (TMSIndexPart& p : parts_)
        p.Changed = false;
}

// Reads a row of the GetIndexSQL query. The column set depends on the server version, so the
// version tests here and there must be changed together.
void TMSIndex::LoadFromDataSet(TDataSet& ds) {
    const int major = Major();
    TMetaObject* owner = GetOwnerObject();
    SetOwner(owner ? owner->Owner() : std::string());
    if (IsSql2000OrLater(major)) {
        // cmt is the description stored on the index, cmt2 the one stored on its key constraint;
        // the index's own text wins when both exist.
        std::string comment = Text(ds, "cmt");
        SetComment(comment.empty() ? Text(ds, "cmt2") : comment);
    }
    fileGroup_ = Text(ds, "groupname");
    fillFactor_ = static_cast<uint16_t>(Int(ds, "OrigFillFactor"));
    indexId_ = static_cast<int>(Int(ds, "indid"));
    partitionColumn_.clear();
    // The server reserves index id 1 for the clustered index.
    clustered_ = indexId_ == 1;
    // The helper below can just add bits, so without this reset a reload would keep options that
    // have since been switched off.
    options_ = 0;
    auto option = [this](bool on, TMSIndexOption o) {
        if (on)
            options_ |= IndexOption(o);
    };
    if (IsSql2005OrLater(major)) {
        primary_ = Bool(ds, "is_primary_key");
        unique_ = Bool(ds, "is_unique_constraint") || Bool(ds, "is_unique");
        isConstraint_ = Bool(ds, "is_primary_key") || Bool(ds, "is_unique_constraint");
        isXml_ = Int(ds, "type") == 3;
        option(Bool(ds, "ignore_dup_key"), msiopIgnoreDupKey);
        option(Bool(ds, "is_padded"), msiopPadIndex);
        option(Bool(ds, "no_recompute"), msiopStatisticsNoRecompute);
        option(Bool(ds, "allow_row_locks"), msiopRowLock);
        option(Bool(ds, "allow_page_locks"), msiopPageLock);
        isHypothetical_ = Bool(ds, "is_hypothetical");
        isStatistics_ = Bool(ds, "user_created");
        isAutoStatistics_ = Bool(ds, "auto_created");
        primaryXmlIndex_ = Text(ds, "prixml");
        const std::string kind = Text(ds, "secondary_type");
        // Anything other than P or R, including the empty value of an index that is not a
        // secondary XML index, falls back to sxtValue.
        secondaryXmlType_ = kind == "P" ? sxtPath : kind == "R" ? sxtProperty : sxtValue;
    } else {
        const int64_t status = Int(ds, "status");
        // The masks combine bits: 6144 is 4096 + 2048 and 4098 is 4096 + 2. A status of 2066 (2048
        // + 16 + 2) gives a constraint that is both primary and unique, while a status of 2 gives
        // a unique index that is no constraint.
        isConstraint_ = (status & 6144) != 0;
        primary_ = (status & 2048) != 0;
        unique_ = (status & 4098) != 0;
        isXml_ = false;
        option(status & 1, msiopIgnoreDupKey);
        option(status & 256, msiopPadIndex);
        option(status & 16777216, msiopStatisticsNoRecompute);
        isHypothetical_ = (status & 32) != 0;
        isStatistics_ = (status & 64) != 0;
        isAutoStatistics_ = (status & 8388608) != 0;
        primaryXmlIndex_.clear();
        secondaryXmlType_ = sxtValue;
    }
    // Remembers the kind of object found in the database, for the drop and rename statements.
    wasConstraint_ = isConstraint_;
    parts_.clear();
    // A single load fetches its own columns. In a bulk load the list stays empty here and is
    // filled by a separate pass, which saves a query per index.
    if (!IsBulkLoading()) {
        auto* indices = dynamic_cast<TMSIndices*>(GetCollection());
        TMSDatabase* db = MSDatabase();
        if (indices && db) {
            // Name() must already be set, because an empty name makes this query return the
            // columns of all the table's indexes, and they would all be added to this one.
            db->RunQuery(indices->GetIndexColumnsSQL(Name(), false), [this](TDataSet& row) { AddPartFromRow(row); });
            ApplyKeyFlags();
        }
    }
    // Has to follow the adding of parts, or a freshly loaded index could report itself as
    // modified.
    ClearPartsChanged();
    clusteredSet_ = false;
}

// Appends to parts_, so rows must arrive in key order and the caller must empty the list before a
// reload.
void TMSIndex::AddPartFromRow(TDataSet& ds) {
    const int major = Major();
    TMSIndexPart part;
    part.FieldName = Text(ds, "name");
    if (IsSql2005OrLater(major)) {
        if (Bool(ds, "is_descending_key"))
            part.Order = msioDescending;
        part.IsIncluded = SupportsIncludedColumns(major) && Bool(ds, "is_included_column");
        // A partition ordinal above zero marks the partitioning column, which is also remembered
        // for the create statement.
        if (Int(ds, "partition_ordinal") > 0)
            partitionColumn_ = part.FieldName;
    } else if (IsSql2000OrLater(major) && Int(ds, "dsc") == 1) {
        part.Order = msioDescending;
    }
    parts_.push_back(part);
}

void TMSIndex::ApplyKeyFlags() {
    auto* table = dynamic_cast<TMSTable*>(GetOwnerObject());
    // In a key of several columns no single column is unique by itself, so just one-column keys
    // mark their field. Indexes of views have no table and are skipped.
    if (!table || parts_.size() != 1 || !(primary_ || unique_))
        return;
    if (auto* field = dynamic_cast<TMSField*>(FindObjectByText(table->Fields(), parts_[0].FieldName)))
        field->SetKeyFlags(field->IsPrimaryKey() || primary_, field->IsUnique() || unique_);
}

// In bulk mode the name and owner are ignored and the rows carry table and schema names instead,
// so that they can be matched to their tables. Both server variants use the same aliases for the
// columns LoadFromDataSet reads in common.
std::string TMSIndices::GetIndexSQL(const std::string& name, bool bulk) const {
    const int major = ServerMajor(*this);
    TMetaObject* owner = GetOwnerObject();
    const std::string bulkColumns = bulk ? ", t.name AS tblname, u.name AS uname" : "";
    std::string sql;
    if (IsSql2005OrLater(major)) {
        // The constraint of a key index is joined on the index's own table
        // too: a same-named constraint of another table must not double it.
        sql = "SELECT i.name, i.fill_factor AS OrigFillFactor, g.name AS groupname, i.index_id AS indid, "
              "CAST(p.[value] AS varchar(8000)) AS cmt, CAST(p2.[value] AS varchar(8000)) AS cmt2, i.type, i.is_unique, "
              "i.ignore_dup_key, i.is_primary_key, i.is_unique_constraint, i.is_padded, i.is_disabled, "
              "i.is_hypothetical, i.allow_row_locks, i.allow_page_locks, s.no_recompute, s.auto_created, "
              "s.user_created, x.secondary_type, px.name AS prixml" +
              bulkColumns +
              " FROM sys.indexes i INNER JOIN sys.data_spaces g ON i.data_space_id = g.data_space_id "
              "INNER JOIN sys.objects t ON t.object_id = i.object_id "
              "INNER JOIN sys.schemas u ON t.schema_id = u.schema_id "
              "LEFT OUTER JOIN sys.stats s ON s.object_id = i.object_id AND s.stats_id = i.index_id "
              "LEFT OUTER JOIN sysobjects c ON i.name = c.name AND c.type = 'K' AND c.parent_obj = i.object_id "
              "LEFT OUTER JOIN sys.xml_indexes x ON x.object_id = i.object_id AND x.index_id = i.index_id "
              "LEFT OUTER JOIN sys.indexes px ON px.object_id = x.object_id AND px.index_id = x.using_xml_index_id "
              "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = i.object_id AND p.minor_id = i.index_id "
              "AND p.class = 7 AND p.name = 'MS_Description' "
              "LEFT OUTER JOIN sys.extended_properties p2 ON c.id = p2.major_id AND p2.name = 'MS_Description' "
              "WHERE i.index_id > 0";
    } else {
        sql = "SELECT i.name, i.status, i.OrigFillFactor, g.groupname, i.indid";
        // The description columns need the joins added below under the same version test; the two
        // conditions must agree.
        if (IsSql2000OrLater(major))
            sql += ", CAST(p.[value] AS varchar(8000)) AS cmt, CAST(p2.[value] AS varchar(8000)) AS cmt2";
        sql += bulkColumns +
               " FROM sysindexes i INNER JOIN sysfilegroups g ON i.groupid = g.groupid"
               " LEFT OUTER JOIN sysobjects c ON i.name = c.name AND c.type = 'K' AND c.parent_obj = i.id"
               " INNER JOIN sysobjects t ON t.id = i.id"
               " INNER JOIN sysusers u ON t.uid = u.uid";
        if (IsSql2000OrLater(major))
            sql += DescriptionJoin(major, "i.id", "i.indid", 5) +
                   " LEFT OUTER JOIN sysproperties p2 ON c.id = p2.id AND p2.name = 'MS_Description'";
        // The id bounds leave out heap entries (0) and text or image data (255). The name test
        // removes statistics the server created itself; it compares the first eight characters
        // because LIKE would treat the underscores as wildcards.
        sql += " WHERE i.indid < 255 AND i.indid > 0 AND LEFT(i.name, 8) <> '_WA_Sys_'";
    }
    if (bulk) {
        sql += " ORDER BY t.name, u.name, i.name";
    } else {
        // Both variants above end inside a WHERE clause, so further conditions can be appended
        // with AND. An empty name leaves out the last one and lists all indexes of the table.
        sql += " AND t.name = " + Quoted(owner ? owner->Name() : std::string()) +
               " AND u.name = " + Quoted(owner ? owner->Owner() : std::string());
        if (!name.empty())
            sql += " AND i.name = " + Quoted(name);
        sql += " ORDER BY i.name";
    }
    // The OPTION clause must be the last part of the statement, after ORDER BY.
    return sql + " OPTION (ROBUST PLAN)";
}

std::string TMSIndices::GetIndexColumnsSQL(const std::string& indexName, bool bulk) const {
    const int major = ServerMajor(*this);
    TMetaObject* owner = GetOwnerObject();
    // The index name is selected when rows of more than one index may come back; LoadAllParts
    // relies on indname to assign them. For a single named index it would be redundant.
    std::string sql = bulk ? "SELECT c.name, i.name AS indname, t.name AS tblname, u.name AS uname"
                           : indexName.empty() ? "SELECT c.name, i.name AS indname" : "SELECT c.name";
    std::string order;
    if (IsSql2005OrLater(major)) {
        sql += ", k.is_descending_key, k.is_included_column, k.partition_ordinal "
               "FROM sys.index_columns k "
               "INNER JOIN sys.indexes i ON k.object_id = i.object_id and k.index_id = i.index_id "
               "INNER JOIN syscolumns c ON k.object_id = c.id AND k.column_id = c.colid "
               "INNER JOIN sys.objects t ON k.object_id = t.object_id";
        // Included columns have key ordinal 0, so they come before the key columns, and
        // index_column_id gives them a fixed order among themselves.
        order = "k.key_ordinal, k.index_column_id";
    } else {
        if (IsSql2000OrLater(major))
            sql += ", indexkey_property(k.id, k.indid, k.keyno, 'isdescending') AS dsc";
        sql += " FROM sysindexkeys k INNER JOIN sysindexes i ON k.id = i.id and k.indid = i.indid"
               " INNER JOIN syscolumns c ON k.id = c.id AND k.colid = c.colid"
               " INNER JOIN sysobjects t ON k.id = t.id";
        order = "k.keyno";
    }
    sql += " INNER" + JoinSchemas(major, "u", "t");
    if (bulk) {
        sql += " ORDER BY t.name, u.name, i.name, " + order;
    } else {
        // There is no WHERE clause: these filters extend the condition of the schema join just
        // added, so that join has to stay last.
        sql += " AND t.name = " + Quoted(owner ? owner->Name() : std::string()) +
               " AND u.name = " + Quoted(owner ? owner->Owner() : std::string());
        if (!indexName.empty())
            sql += " AND i.name = " + Quoted(indexName) + " ORDER BY " + order;
        else
            sql += " ORDER BY i.name, " + order;
    }
    return sql + " OPTION (ROBUST PLAN)";
}

// Loads the columns of all indexes of one table with a single query and hands the rows out by
// index name. The lists are emptied first because AddPartFromRow appends; a second load would
// otherwise double the columns.
void TMSIndices::LoadAllParts() {
    for (int i = 0; i < Count(); ++i)
        Items(i)->ClearParts();
    TMSDatabase* db = MSDatabase();
    if (db && Count() > 0) {
        int hint = 0;
        db->RunQuery(GetIndexColumnsSQL({}, false), [this, &hint](TDataSet& ds) {
            // Consecutive rows mostly belong to the same index, so the search starts from the last
            // hit. A row without a match leaves the hint as it was.
            const int at = FindIndexNear(*this, Text(ds, "indname"), {}, hint);
            if (at < 0)
                return;  // an index that is not loaded
            hint = at;
            Items(at)->AddPartFromRow(ds);
        });
    }
    // Must wait until the last row is in: while rows are still arriving, a two-column key would
    // look like a one-column key and mark its first column as unique.
    DeriveColumnKeyFlags();
    for (int i = 0; i < Count(); ++i)
        Items(i)->ClearPartsChanged();
}

// Works in two passes, clearing the flags of all fields before any index adds its own. Merging
// them into one loop would let a later step wipe marks set earlier, and without the clearing a
// removed index would leave its marks behind.
void TMSIndices::DeriveColumnKeyFlags() {
    auto* table = dynamic_cast<TMSTable*>(GetOwnerObject());
    if (!table)
        return;
    for (int i = 0; i < table->Fields().Count(); ++i)
        table->Fields().Items(i)->SetKeyFlags(false, false);
    for (int i = 0; i < Count(); ++i)
        Items(i)->ApplyKeyFlags();
}
