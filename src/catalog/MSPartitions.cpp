// Partition functions and schemes: catalog queries, bulk loading of the
// boundary values and file groups, and their DDL.

#include "catalog/MSPartitions.h"

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/SysUtils.h"

#include <cstdio>
#include <cstdlib>

using namespace catalogrows;

namespace {

int MajorOf(const TMSDatabase* db) { return db ? db->GetServerVersion() : 0; }

std::string Quoted(const std::string& text) { return "'" + QuoteSqlString(text) + "'"; }

// The ISO form with a T is read the same way by SQL Server whatever date format or language the
// session uses. With a four-digit year the quoted text has 25 characters, so it fits the 40-byte
// buffer.
std::string IsoLiteral(int y, int mo, int d, int h, int mi, int s, int ms) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "'%04d-%02d-%02dT%02d:%02d:%02d.%03d'", y, mo, d, h, mi, s, ms);
    return buffer;
}

// "yyyy-mm-dd[( |T)hh:nn[:ss[.fff]]]" as the driver may give a date as text.
bool ParseIsoLike(const std::string& t, int& y, int& mo, int& d, int& h, int& mi, int& s, int& ms) {
    // Zeroing the outputs first makes a date without a time come out as midnight.
    y = mo = d = h = mi = s = ms = 0;
    int n = 0;
    // %n stores how many characters were read. Demanding 10 enforces two-digit months and days:
    // "2005-1-31" stops at 9 and is refused. It also guarantees that the time part, if there is
    // one, starts at offset 10.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10)
        return false;
    std::string rest = t.substr(10);
    if (!rest.empty()) {
        if (rest[0] != ' ' && rest[0] != 'T')
            return false;
        char frac[8] = {0};
        // Hours and minutes are enough; missing seconds and fraction stay zero. At most seven
        // fraction digits are read, which with the terminator fill frac exactly.
        int got = std::sscanf(rest.c_str() + 1, "%2d:%2d:%2d.%7[0-9]", &h, &mi, &s, frac);
        if (got < 2)
            return false;
        // Padding or cutting to three digits turns the fraction into milliseconds: ".5" becomes
        // "500" and gives 500, ".1234567" becomes "123" and gives 123, without rounding.
        std::string f = frac;
        f.resize(3, '0');
        ms = std::atoi(f.c_str());
    }
    return mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 && mi < 60 && s < 60;
}

// Tells whether an entry of this kind stands earlier in the change log than the one being
// scripted. The alter and rename scripts both rebuild the object by drop and create, so the later
// of the two uses this to avoid a second rebuild.
bool EntryBefore(const TModifyList& log, uint8_t kind, int index) {
    for (int i = 0; i < index && i < log.Count(); ++i)
        if (log.Items(i).Kind == kind)
            return true;
    return false;
}

// Compares literals without regard to case, the same rule NextUsedFor follows, so a boundary found
// here and its file group are matched alike.
bool Holds(const std::vector<std::string>& list, const std::string& value) {
    for (const std::string& v : list)
        if (AnsiSameText(v, value))
            return true;
    return false;
}

}  // namespace

// ---- TMSPartitionFunc ----

std::string TMSPartitionFunc::ValuesText() const {
    std::string r;
    for (const std::string& v : values_)
        r += (r.empty() ? "" : ", ") + v;
    return r;
}

// Asks the server, not the loaded schemes, so the answer reflects what is in the database when the
// script is built. Without a database the answer is false, which leads the callers to the drop and
// create path.
bool TMSPartitionFunc::IsUsedByScheme(const std::string& name) {
    TMSDatabase* db = MSDatabase();
    if (!db)
        return false;
    std::vector<std::string> values;
    std::vector<bool> nulls;
    return db->FetchRow("SELECT f.function_id FROM sys.partition_functions f WHERE f.name = " + Literal(name) +
                            " AND EXISTS(SELECT s.data_space_id FROM sys.partition_schemes s WHERE s.function_id = "
                            "f.function_id)",
                        values, nulls) > 0;
}

// The parameter's type picks the form of the literal and the field's own type tells how the driver
// delivered the value. The result goes into DDL unchanged and is also what GetAlterSQL compares,
// so one value must give the same text on each load.
std::string TMSPartitionFunc::BoundaryLiteral(const TField& f, TMSFieldType type) {
    if (f.IsNull())
        return "NULL";
    const TFieldType kind = f.DataType();
    switch (type) {
    case msftDatetime:
    case msftDate:
    case msftSmallDatetime: {
        int y, mo, d, h, mi, s, ms;
        if (kind == ftDate || kind == ftDateTime || kind == ftTimeStamp) {
            DecodeDateTime(f.AsDateTime(), y, mo, d, h, mi, s, ms);
            return IsoLiteral(y, mo, d, h, mi, s, ms);
        }
        // The driver may hand the boundary over as text. Text that ParseIsoLike understands is
        // brought to the same form as a typed date, so "2005-12-31" also becomes
        // '2005-12-31T00:00:00.000'; other text is quoted as it came.
        const std::string text = TrimRightBlanks(f.AsString());
        if (ParseIsoLike(text, y, mo, d, h, mi, s, ms))
            return IsoLiteral(y, mo, d, h, mi, s, ms);
        return Quoted(text);
    }
    case msftBinary:
    case msftVarBinary:
        // Hex is used just for fields that really carry bytes. A binary parameter whose value
        // arrives as text takes the quoted path below.
        if (kind == ftBytes || kind == ftVarBytes || kind == ftBlob)
            return BlobToHexLiteral(f.BlobData());
        return Quoted(TrimRightBlanks(f.AsString()));
    case msftBigInt:
    case msftInt:
    case msftSmallInt:
    case msftTinyInt:
    case msftBit:
    case msftDecimal:
    case msftNumeric:
    case msftMoney:
    case msftSmallMoney:
    case msftFloat:
    case msftReal: {
        // The text goes unquoted into the DDL once it is known to be a number, so 100 stays 100.
        // Other text is quoted and its quotes are escaped, which keeps it a single literal.
        const std::string text = TrimRightBlanks(f.AsString());
        return IsDecimalNumberText(text) ? text : Quoted(text);
    }
    default:
        return Quoted(TrimRightBlanks(f.AsString()));
    }
}

// Appends in row order, so the query has to deliver the rows by boundary_id. It reads paramType_,
// which LoadFromDataSet must have set before the first value row arrives. Nothing is marked as
// changed, because the vector is written directly and not through SetValues.
void TMSPartitionFunc::AddValueRow(TDataSet& ds) {
    const TField* value = ds.FindField("value");
    values_.push_back(value ? BoundaryLiteral(*value, paramType_) : std::string("NULL"));
}

void TMSPartitionFunc::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    comment_ = Text(ds, "cmt");
    SetSystem(false);
    boundaryOnRight_ = Int(ds, "boundary_value_on_right") != 0;
    const TField* created = ds.FindField("create_date");
    createDate_ = created && !created->IsNull() ? created->AsDateTime() : 0;
    const TField* modified = ds.FindField("modify_date");
    modifyDate_ = modified && !modified->IsNull() ? modified->AsDateTime() : 0;
    paramPrecision_ = static_cast<int32_t>(Int(ds, "precision"));
    paramScale_ = static_cast<int32_t>(Int(ds, "scale"));
    // The type must be known before the length is worked out and before the value rows are read,
    // since both depend on it.
    paramType_ = TypeCodeByName(Text(ds, "type"));
    const int64_t maxLength = Int(ds, "max_length");
    switch (paramType_) {
    case msftChar: case msftVarChar: case msftNChar: case msftNVarChar: case msftBinary: case msftVarBinary:
        // Character and binary types report no precision, so their length is taken from
        // max_length, which counts bytes. The two national types use two bytes per character:
        // nvarchar with max_length 40 becomes 20. The test for a positive value keeps a length of
        // -1 from being halved to 0.
        if (paramPrecision_ == 0 && maxLength != 0) {
            paramPrecision_ = static_cast<int32_t>(maxLength);
            if ((paramType_ == msftNChar || paramType_ == msftNVarChar) && paramPrecision_ > 0)
                paramPrecision_ /= 2;
        }
        break;
    default:
        break;
    }
    paramCollation_ = Text(ds, "collation_name");
    values_.clear();
    // A single load fetches its own boundaries and makes them the baseline for the next alter.
    // During a bulk load this is left to TMSPartitionFuncs::DoRefresh, which reads the values of
    // the whole collection in one query; running both would add each boundary twice.
    if (!IsBulkLoading()) {
        if (TMSDatabase* db = MSDatabase())
            db->RunQuery(TMSPartitionFuncs::GetValuesSQL(Name()), [this](TDataSet& row) { AddValueRow(row); });
        oldValues_ = values_;
    }
}

// Builds the script from the current fields and Name(), so a rebuild started by an alter or a
// rename carries the pending values of both. The comment follows in its own batch, because it can
// be attached only once the function exists.
std::string TMSPartitionFunc::GetCreateSQL() {
    std::string type = TypeText(paramType_, {}, paramPrecision_, paramScale_, false, false);
    if (!paramCollation_.empty())
        type += " COLLATE " + paramCollation_;
    std::string sql = "CREATE PARTITION FUNCTION " + BracketIdent(Name()) + " (" + type + ")\r\nAS RANGE " +
                      (boundaryOnRight_ ? "RIGHT" : "LEFT") + "\r\nFOR VALUES (" + ValuesText() + ")\r\nGO";
    if (SupportsExtendedProperties(MajorOf(MSDatabase())) && !TrimBlanks(GetComment()).empty())
        sql += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return sql;
}

std::string TMSPartitionFunc::GetDropSQL(const std::string& name) {
    return "DROP PARTITION FUNCTION " + BracketIdent(name) + "\r\nGO";
}

std::string TMSPartitionFunc::GetPropertyTarget(const std::string& name) {
    return "'partition function', '" + QuoteSqlString(name) + "'";
}

// Bit 1 stands for the definition, as set by the setters, and bit 0 for the comment. A function
// used by a scheme cannot be dropped, so its boundaries are changed in place; otherwise it is
// dropped and created again. Each piece added to sql before the comment ends with a blank line,
// which the end of the method relies on.
std::string TMSPartitionFunc::GetAlterSQL(const std::string& oldName) {
    std::string sql;
    bool rebuilt = false;
    if (HasChangeBit(1)) {
        // The server knows the function by the name it had before this change.
        if (IsUsedByScheme(oldName)) {
            TMSDatabase* db = MSDatabase();
            // Splits come first and merges second. With old values (10, 20) and new values (10,
            // 30), the script splits at 30 and then merges 20, while 10 is in both lists and is
            // left alone.
            for (const std::string& v : values_) {
                if (Holds(oldValues_, v))
                    continue;
                // A split creates a partition, and a scheme on the function needs a file group to
                // put it in. NEXT USED therefore has to stand before the SPLIT, once for each
                // loaded scheme that names a group for this value; a scheme without one gets no
                // statement.
                if (db)
                    for (int i = 0; i < db->PartitionSchemes().Count(); ++i) {
                        const TMSPartitionScheme& s = *db->PartitionSchemes().Items(i);
                        const std::string group = s.FunctionName() == oldName ? s.NextUsedFor(v) : std::string();
                        if (!group.empty())
                            sql += "ALTER PARTITION SCHEME " + BracketIdent(s.Name()) + "\r\nNEXT USED " +
                                   BracketIdent(group) + "\r\nGO\r\n\r\n";
                    }
                sql += "ALTER PARTITION FUNCTION " + BracketIdent(oldName) + " ()\r\nSPLIT RANGE (" + v +
                       ")\r\nGO\r\n\r\n";
            }
            for (const std::string& v : oldValues_)
                if (!Holds(values_, v))
                    sql += "ALTER PARTITION FUNCTION " + BracketIdent(oldName) + " ()\r\nMERGE RANGE (" + v +
                           ")\r\nGO\r\n\r\n";
        } else if (!EntryBefore(ModifyList(), mkRename, CurrentModifyIndex())) {
            // Reached when no rename precedes this entry. If one does, its script has already
            // dropped the old function and created it with the current definition, and a second
            // drop of oldName would fail.
            sql = GetDropSQL(oldName) + "\r\n\r\n" + GetCreateSQL() + "\r\n\r\n";
            rebuilt = true;
        }
    }
    // A rebuilt function got its comment with its create script already.
    if (SupportsExtendedProperties(MajorOf(MSDatabase())) && HasChangeBit(0) && !rebuilt)
        sql += GetCommentSQL(oldName, false);
    else if (!sql.empty())
        sql.resize(sql.size() - 4);
    // When no comment statement follows, the last four characters, the closing "\r\n\r\n", have
    // been cut off, so the script ends with GO.
    return sql;
}

std::string TMSPartitionFunc::GetRenameSQL(const std::string& oldName) {
    if (IsUsedByScheme(oldName)) {
        // A function in use cannot be rebuilt under a new name.
        SetItemName(oldName);
        return {};
    }
    // An earlier alter with a changed definition has already rebuilt the function through
    // GetCreateSQL, which uses the current name, so nothing is left to rename.
    if (EntryBefore(ModifyList(), mkAlter, CurrentModifyIndex()) && HasChangeBit(1))
        return {};
    return GetDropSQL(oldName) + "\r\n\r\n" + GetCreateSQL();
}

// The baseline moves after the base call has returned. If that call throws, oldValues_ still holds
// the earlier boundaries and the next alter script contains the same splits and merges.
void TMSPartitionFunc::Apply() {
    TMSBaseItem::Apply();
    oldValues_ = values_;
}

void TMSPartitionFunc::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    auto* s = dynamic_cast<const TMSPartitionFunc*>(&source);
    if (!s)
        return;
    boundaryOnRight_ = s->boundaryOnRight_;
    paramPrecision_ = s->paramPrecision_;
    paramScale_ = s->paramScale_;
    paramCollation_ = s->paramCollation_;
    modifyDate_ = s->modifyDate_;
    createDate_ = s->createDate_;
    paramType_ = s->paramType_;
    values_ = s->values_;
    // The baseline is copied along with the values, so a copy with pending boundary changes yields
    // the same splits and merges as its source.
    oldValues_ = s->oldValues_;
}

// onobj is 1 because the schemes depend on this function; the scheme's own query gives 0 for the
// function it depends on.
std::string TMSPartitionFunc::GetOwnDependenciesSQL() const {
    return "SELECT s.name, '' AS usrname, 'PS' AS type, NULL AS depcolname, CAST(1 AS bit) AS onobj, CAST('' AS "
           "sysname) AS parname, CAST('' AS sysname) AS colname FROM sys.partition_functions f INNER JOIN "
           "sys.partition_schemes s ON s.function_id = f.function_id WHERE f.name = " +
           Literal(Name());
}

// Matching system_type_id to user_type_id selects the built-in type itself; alias types share the
// system id and would otherwise multiply the rows. The outer join keeps functions that have no
// description.
std::string TMSPartitionFuncs::GetRefreshSQL(const std::string& name, const std::string& /*owner*/) {
    return "SELECT f.function_id AS id, f.name, f.fanout, f.boundary_value_on_right, f.create_date, f.modify_date, "
           "p.max_length, p.precision, p.scale, p.collation_name, t.name AS type, d.[value] AS cmt FROM "
           "sys.partition_functions f INNER JOIN sys.partition_parameters p ON f.function_id = p.function_id INNER "
           "JOIN sys.types t ON p.system_type_id = t.user_type_id LEFT OUTER JOIN sys.extended_properties d ON "
           "d.class = 21 AND d.major_id = f.function_id AND d.name = 'MS_Description'" +
           (name.empty() ? std::string(" ORDER BY f.name") : " WHERE f.name = " + Literal(name));
}

// Within a function the order is by boundary_id, the order in which AddValueRow appends. For the
// whole catalog the name comes first, so rows of one function arrive together and the search hint
// in DoRefresh pays off.
std::string TMSPartitionFuncs::GetValuesSQL(const std::string& name) {
    return "SELECT f.name, v.[value] FROM sys.partition_functions f INNER JOIN sys.partition_range_values v ON "
           "f.function_id = v.function_id " +
           (name.empty() ? std::string("ORDER BY f.name, v.boundary_id")
                         : "WHERE f.name = " + Literal(name) + " ORDER BY v.boundary_id");
}

void TMSPartitionFuncs::DoRefresh() {
    TMSBaseObjCollection::DoRefresh();
    TMSDatabase* db = MSDatabase();
    if (!db || Count() == 0)
        return;
    int hint = 0;
    db->RunQuery(GetValuesSQL({}), [&](TDataSet& ds) {
        const int i = FindIndexNear(*this, Text(ds, "name"), {}, hint);
        if (i < 0)
            return;
        // The next row mostly belongs to the same function, so the search starts where the last
        // one ended. Rows of functions missing from the collection are skipped.
        hint = i;
        Items(i)->AddValueRow(ds);
    });
    // This must wait until the query has finished. Without it oldValues_ would lack the loaded
    // boundaries, and the next alter of a function in use would try to split at boundaries the
    // server already has.
    for (int i = 0; i < Count(); ++i)
        Items(i)->AcceptValues();
    ClearChanges(false);
}

// ---- TMSPartitionScheme ----

std::string TMSPartitionScheme::NextUsedFor(const std::string& value) const {
    for (const auto& [v, group] : NextUsedFileGroups)
        if (AnsiSameText(v, value))
            return group;
    return {};
}

// The list keeps its order and its repeats, since the position of a name is the partition it
// serves. A function with two boundaries has three partitions, so even a single shared group is
// listed three times.
std::string TMSPartitionScheme::FileGroupsText(bool bracketed) const {
    std::string r;
    for (const std::string& g : fileGroups_)
        r += (r.empty() ? "" : ", ") + (bracketed ? BracketIdent(g) : g);
    return r;
}

void TMSPartitionScheme::AddFileGroupRow(TDataSet& ds) { fileGroups_.push_back(Text(ds, "filegroup")); }

void TMSPartitionScheme::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    comment_ = Text(ds, "cmt");
    SetSystem(false);
    functionName_ = Text(ds, "func");
    isDefault_ = Int(ds, "is_default") != 0;
    fileGroups_.clear();
    // As with the functions, a bulk load leaves the file groups to DoRefresh, and a single load
    // reads them here after clearing the old list.
    if (!IsBulkLoading())
        if (TMSDatabase* db = MSDatabase())
            db->RunQuery(TMSPartitionSchemes::GetFileGroupsSQL(Name()), [this](TDataSet& row) { AddFileGroupRow(row); });
}

std::string TMSPartitionScheme::GetCreateSQL() {
    std::string sql = "CREATE PARTITION SCHEME " + BracketIdent(Name()) + "\r\nAS PARTITION " +
                      BracketIdent(functionName_) + "\r\nTO (" + FileGroupsText(true) + ")\r\nGO";
    if (SupportsExtendedProperties(MajorOf(MSDatabase())) && !TrimBlanks(GetComment()).empty())
        sql += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return sql;
}

std::string TMSPartitionScheme::GetDropSQL(const std::string& name) {
    return "DROP PARTITION SCHEME " + BracketIdent(name) + "\r\nGO";
}

std::string TMSPartitionScheme::GetPropertyTarget(const std::string& name) {
    return "'partition scheme', '" + QuoteSqlString(name) + "'";
}

// A changed function or file group list is handled by a rebuild, whose create script brings the
// comment with it. After an earlier rename nothing is needed, as that script has already created
// the scheme in its current form.
std::string TMSPartitionScheme::GetAlterSQL(const std::string& oldName) {
    if (HasChangeBit(1)) {
        if (EntryBefore(ModifyList(), mkRename, CurrentModifyIndex()))
            return {};
        return GetDropSQL(oldName) + "\r\n\r\n" + GetCreateSQL();
    }
    if (SupportsExtendedProperties(MajorOf(MSDatabase())) && HasChangeBit(0))
        return GetCommentSQL(oldName, false);
    return {};
}

std::string TMSPartitionScheme::GetRenameSQL(const std::string& oldName) {
    if (EntryBefore(ModifyList(), mkAlter, CurrentModifyIndex()) && HasChangeBit(1))
        return {};
    return GetDropSQL(oldName) + "\r\n\r\n" + GetCreateSQL();
}

void TMSPartitionScheme::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSPartitionScheme*>(&source)) {
        isDefault_ = s->isDefault_;
        functionName_ = s->functionName_;
        fileGroups_ = s->fileGroups_;
    }
}

std::string TMSPartitionScheme::GetOwnDependenciesSQL() const {
    TMSDatabase* db = MSDatabase();
    if (!db)
        return {};
    std::vector<std::string> values;
    std::vector<bool> nulls;
    if (db->FetchRow("SELECT d.data_space_id FROM sys.data_spaces d WHERE d.name = " + Literal(Name()), values,
                     nulls) == 0 ||
        values.empty() || nulls.empty() || nulls[0])
        return {};
    // Converting the id to a number and back leaves just digits to be placed in the query text.
    const std::string space = std::to_string(std::atoll(values[0].c_str()));
    // Three selects with the same eight columns: the function this scheme depends on (onobj 0),
    // then tables that keep LOB or FILESTREAM data on it, then indexes stored on it, with their
    // table as parname. The column lists must stay in step, as UNION ALL matches them by position.
    return "SELECT f.name, '' AS usrname, 'PF' AS type, NULL AS depcolname, CAST(0 AS bit) AS onobj, CAST('' AS "
           "sysname) AS parname, CAST('' AS CHAR(2)) AS partype, CAST('' AS sysname) AS colname FROM "
           "sys.partition_functions f INNER JOIN sys.partition_schemes s ON s.function_id = f.function_id WHERE "
           "s.name = " +
           Literal(Name()) +
           " UNION ALL SELECT t.name, s.name AS usrname, t.type, NULL AS depcolname, CAST(1 AS bit) AS onobj, "
           "CAST('' AS sysname) AS parname, CAST('' AS CHAR(2)) AS partype, CAST('' AS sysname) AS colname FROM "
           "sys.tables t INNER JOIN sys.schemas s ON s.schema_id = t.schema_id WHERE t.lob_data_space_id = " +
           space + " OR t.filestream_data_space_id = " + space +
           " UNION ALL SELECT i.name, s.name AS usrname, 'IX' AS type, NULL AS depcolname, CAST(1 AS bit) AS onobj, "
           "o.name AS parname, o.type AS partype, CAST('' AS sysname) AS colname FROM sys.indexes i INNER JOIN "
           "sys.objects o ON o.object_id = i.object_id INNER JOIN sys.schemas s ON s.schema_id = o.schema_id WHERE "
           "i.data_space_id = " +
           space + " ";
}

std::string TMSPartitionSchemes::GetRefreshSQL(const std::string& name, const std::string& /*owner*/) {
    return "SELECT s.data_space_id AS id, s.name, s.is_default, f.name AS func, d.[value] AS cmt FROM "
           "sys.partition_schemes s INNER JOIN sys.partition_functions f ON f.function_id = s.function_id LEFT OUTER "
           "JOIN sys.extended_properties d ON d.class = 20 AND d.major_id = s.data_space_id AND d.name = "
           "'MS_Description' " +
           (name.empty() ? std::string(" ORDER BY s.name") : " WHERE s.name = " + Literal(name));
}

// destination_id is the partition number, so this order gives the list that CREATE PARTITION
// SCHEME expects. Another order would move partitions to other file groups on a rebuild.
std::string TMSPartitionSchemes::GetFileGroupsSQL(const std::string& name) {
    return "SELECT s.name, g.name AS filegroup FROM sys.destination_data_spaces d INNER JOIN sys.partition_schemes s "
           "ON s.data_space_id = d.partition_scheme_id INNER JOIN sys.filegroups g ON g.data_space_id = "
           "d.data_space_id " +
           (name.empty() ? std::string("ORDER BY s.name, d.destination_id")
                         : "WHERE s.name = " + Literal(name) + " ORDER BY d.destination_id");
}

// The base refresh creates the schemes, then one query hands out the file groups. The rows come
// sorted by scheme name, so the hint usually finds the next scheme at once.
void TMSPartitionSchemes::DoRefresh() {
    TMSBaseObjCollection::DoRefresh();
    TMSDatabase* db = MSDatabase();
    if (!db || Count() == 0)
        return;
    int hint = 0;
    db->RunQuery(GetFileGroupsSQL({}), [&](TDataSet& ds) {
        const int i = FindIndexNear(*this, Text(ds, "name"), {}, hint);
        if (i < 0)
            return;
        hint = i;
        Items(i)->AddFileGroupRow(ds);
    });
    ClearChanges(false);
}
