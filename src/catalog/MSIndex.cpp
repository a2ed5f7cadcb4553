// Indexes of tables and views: definition, key columns and their DDL.

#include "catalog/MSSQLObjects.h"
#include "catalog/MsSqlText.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

namespace {

std::string Bracket(std::string_view name) {
    std::string r = "[";
    for (char c : name) {
        r += c;
        if (c == ']')
            r += ']';
    }
    return r + "]";
}

std::string Quoted(const std::string& text) { return "'" + QuoteSqlString(text) + "'"; }

}  // namespace

int TMSIndex::Major() const {
    TMSDatabase* db = MSDatabase();
    return db ? db->GetServerVersion() : 0;
}

void TMSIndex::SetClustered(bool v) {
    clusteredSet_ = true;
    Change(clustered_, v);
}

void TMSIndex::SetPrimary(bool v) {
    if (v && !primary_ && !clusteredSet_)
        Change(clustered_, true);
    Change(primary_, v);
}

void TMSIndex::SetParts(const std::vector<TMSIndexPart>& parts) {
    if (&parts == &parts_)
        return;
    auto same = [](const TMSIndexPart& a, const TMSIndexPart& b) {
        return a.FieldName == b.FieldName && a.Order == b.Order && a.IsIncluded == b.IsIncluded;
    };
    if (std::equal(parts.begin(), parts.end(), parts_.begin(), parts_.end(), same))
        return;
    parts_ = parts;
    for (TMSIndexPart& p : parts_)
        p.Changed = true;
    MarkChanged(1);
}

void TMSIndex::AddPart(const std::string& fieldName, TMSIndexOrder order, bool included) {
    parts_.push_back({fieldName, order, included, true});
}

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
    clusteredSet_ = false;
}

std::string TMSIndex::ColumnText(const TMSIndexPart& part, bool bracket) const {
    return bracket ? Bracket(part.FieldName) : part.FieldName;
}

std::string TMSIndex::GetKeyColumnsText(bool bracket) const {
    const bool leaveIncluded = SupportsIncludedColumns(Major()) && !isXml_ && !isConstraint_;
    std::string r;
    for (const TMSIndexPart& p : parts_) {
        if (p.IsIncluded && leaveIncluded)
            continue;
        if (!r.empty())
            r += ", ";
        r += ColumnText(p, bracket);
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
    std::string clustered = clustered_ ? " CLUSTERED" : primary_ ? " NONCLUSTERED" : "";
    std::string clause;
    if (primary_)
        clause = "PRIMARY KEY" + clustered + " (" + GetKeyColumnsText(true) + ")";
    else if (unique_)
        clause = "UNIQUE" + clustered + " (" + GetKeyColumnsText(true) + ")";
    else
        return {};
    if (!Name().empty() && !IsSystemKeyName())
        clause = "CONSTRAINT " + Bracket(Name()) + " " + clause;
    return clause;
}

std::string TMSIndex::BuildCreateSQL(const std::string& name) const {
    TMetaObject* owner = GetOwnerObject();
    const std::string ownerOwner = owner ? owner->Owner() : std::string();
    const std::string table = owner ? owner->Name() : std::string();
    if (isStatistics_)
        return "CREATE STATISTICS " + Bracket(name) + " ON " + Bracket(ownerOwner) + "." + Bracket(table) +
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
    if (SupportsExtendedProperties(Major()) && !Trim(GetComment()).empty())
        return BuildCreateSQL(Name()) + "\r\n\r\n" + GetCommentSQL(Name(), true);
    return BuildCreateSQL(IsSystemKeyName() ? std::string() : Name());
}

std::string TMSIndex::GetDropSQL(const std::string& name) {
    TMetaObject* owner = GetOwnerObject();
    const std::string o = Bracket(owner ? owner->Owner() : std::string());
    const std::string t = Bracket(owner ? owner->Name() : std::string());
    if (wasConstraint_)
        return "ALTER TABLE " + o + "." + t + "\r\nDROP CONSTRAINT " + Bracket(name) + "\r\nGO";
    if (SupportsDropIndexOn(Major()))
        return std::string(isStatistics_ ? "DROP STATISTICS " : "DROP INDEX ") + Bracket(name) + " ON " + o + "." + t +
               "\r\nGO";
    return std::string(isStatistics_ ? "DROP STATISTICS " : "DROP INDEX ") + o + "." + t + "." + Bracket(name) +
           "\r\nGO";
}

std::string TMSIndex::GetRenameSQL(const std::string& oldName) {
    if (wasConstraint_)
        return TMSBaseSubItem::GetRenameSQL(oldName);
    TMetaObject* owner = GetOwnerObject();
    return "EXEC sp_rename '" +
           QuoteSqlString(Bracket(owner ? owner->Owner() : std::string()) + "." +
                          Bracket(owner ? owner->Name() : std::string()) + "." + Bracket(oldName)) +
           "', '" + QuoteSqlString(Name()) + "', 'INDEX'\r\nGO";
}

std::string TMSIndex::GetAlterSQL(const std::string& oldName) {
    if (HasChangeBit(1)) {
        if (oldName == Name() && (options_ & IndexOption(msiopDropExisting)))
            return GetCreateSQL();
        return GetDropSQL(oldName) + "\r\n\r\n" + GetCreateSQL();
    }
    if (SupportsExtendedProperties(Major()) && HasChangeBit(0))
        return GetCommentSQL(oldName, false);
    return {};
}

std::string TMSIndex::GetPropertyTarget(const std::string& name) {
    TMSDatabase* db = MSDatabase();
    TMetaObject* owner = GetOwnerObject();
    const bool view = dynamic_cast<TMSView*>(owner) != nullptr;
    return Quoted(db ? db->GetOwnerWord() : "schema") + ", " + Quoted(owner ? owner->Owner() : std::string()) + ", " +
           Quoted(view ? "view" : "table") + ", " + Quoted(owner ? owner->Name() : std::string()) + ", " +
           Quoted(isConstraint_ ? "constraint" : "index") + ", " + Quoted(name);
}
