// CLR assemblies and aggregates (SQL Server 2005 on): catalog loading and
// their DDL scripts.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

using namespace catalogrows;

namespace {

bool HoldsFile(const TMSAssembly::TFileList& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const auto& f) { return SameText(f.first, name); });
}

std::string FileLine(const std::string& name) { return "    '" + QuoteSqlString(name) + "',\r\n"; }

// Trims a list of FileLine entries of its last ",\r\n".
std::string TrimList(std::string list) {
    if (!list.empty())
        list.resize(list.size() - 3);
    return list;
}

}  // namespace

// ---- Assemblies ----

void TMSAssembly::SetFiles(const TFileList& files) {
    if (files == files_)
        return;
    files_ = files;
    MarkChanged(1);
}

void TMSAssembly::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    SetComment(Text(ds, "cmt"));
    const int64_t set = Int(ds, "permission_set") - 1;
    permission_ = set >= 0 && set <= 2 ? static_cast<TMSAssemblyPermission>(set) : msapSafe;
    const TField* date = ds.FindField("create_date");
    createDate_ = date && !date->IsNull() ? date->AsDateTime() : 0;
    visible_ = Int(ds, "is_visible") != 0;
    files_.clear();
    auto* assemblies = dynamic_cast<TMSAssemblies*>(GetCollection());
    TMSDatabase* db = MSDatabase();
    if (!assemblies || assemblies->Refreshing() || !db)
        return;
    db->RunQuery(assemblies->GetFilesSQL(Name()), [this](TDataSet& row) {
        AddFile(Text(row, "name"), static_cast<int32_t>(Int(row, "file_id")));
    });
    oldFiles_ = files_;
}

std::string TMSAssembly::BuildCreateSQL(bool fromServerContent) {
    std::string content;
    if (fromServerContent) {
        if (TMSDatabase* db = MSDatabase())
            db->RunQuery("SELECT af.content FROM sys.assembly_files af JOIN sys.assemblies a ON af.assembly_id = "
                         "a.assembly_id WHERE a.Name = " + Literal(Name()),
                         [&](TDataSet& row) {
                             if (!content.empty())
                                 content += ", \r\n";
                             content += FieldToSqlLiteral(row.Fields(0));
                         });
    }
    std::string source;
    if (content.empty()) {
        for (const auto& f : files_)
            source += "\r\n  '" + QuoteSqlString(f.first) + "',";
        if (!source.empty())
            source.pop_back();
    } else {
        source = std::move(content);
    }
    source += "\r\nWITH PERMISSION_SET = " + AssemblyPermissionSetText(permission_);
    const std::string principal = GetPrincipal();
    std::string script = "CREATE ASSEMBLY " + BracketIdent(Name()) +
                         (principal.empty() ? std::string() : "\r\n  AUTHORIZATION " + BracketIdent(principal)) +
                         "\r\nFROM " + source + "\r\nGO";
    if (!visible_)
        script += "\r\n\r\nALTER ASSEMBLY " + BracketIdent(Name()) + "\r\nWITH VISIBILITY = OFF\r\nGO";
    if (IsSql2000OrLater(ServerMajor(this)) && !TrimBlanks(GetComment()).empty())
        script += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return script;
}

std::string TMSAssembly::GetDropSQL(const std::string& name) { return "DROP ASSEMBLY " + BracketIdent(name) + "\r\nGO"; }

std::string TMSAssembly::GetRenameSQL(const std::string& oldName) {
    SetItemName(oldName);
    return {};
}

std::string TMSAssembly::GetAlterSQL(const std::string& name) {
    std::string files;
    if (HasChangeBit(1)) {
        std::string dropped;
        bool anyLeft = false;
        for (const auto& f : oldFiles_) {
            if (HoldsFile(files_, f.first))
                anyLeft = true;
            else
                dropped += FileLine(f.first);
        }
        if (!dropped.empty())
            files += "  DROP FILE " + (anyLeft ? "\r\n" + TrimList(dropped) : std::string("ALL")) + "\r\n";
        std::string added;
        for (const auto& f : files_)
            if (!HoldsFile(oldFiles_, f.first))
                added += FileLine(f.first);
        if (!added.empty())
            files += "  ADD FILE FROM \r\n" + TrimList(added) + "\r\n";
        if (!files.empty())
            files.resize(files.size() - 2);
    }
    std::string options;
    if (HasChangeBit(2))
        options += "    PERMISSION_SET = " + AssemblyPermissionSetText(permission_) + ",\r\n";
    if (HasChangeBit(3))
        options += std::string("    ") + (visible_ ? "VISIBILITY = ON" : "VISIBILITY = OFF") + ",\r\n";
    if (UnCheckData && (!options.empty() || !files.empty()))
        options += "    UNCHECKED DATA,\r\n";
    if (!options.empty()) {
        options.resize(options.size() - 3);
        if (options.find("\r\n") != std::string::npos)
            options = "  WITH\r\n" + options;
        else
            options = "  WITH " + TrimBlanks(options);
    }
    std::string statement = options;
    if (!files.empty())
        statement += (statement.empty() ? "" : "\r\n") + files;
    std::string script;
    if (!statement.empty())
        script = "ALTER ASSEMBLY " + BracketIdent(name) + "\r\n" + statement + "\r\nGO";
    if (IsSql2000OrLater(ServerMajor(this)) && HasChangeBit(0)) {
        const std::string comment = GetCommentSQL(name, false);
        if (!comment.empty())
            script += (script.empty() ? "" : "\r\n\r\n") + comment;
    }
    return script;
}

std::string TMSAssembly::GetPropertyTarget(const std::string& name) {
    return "'ASSEMBLY', '" + QuoteSqlString(name) + "'";
}

std::string TMSAssembly::GetOwnDependenciesSQL() const {
    return "SELECT o.name, o.type, u.name AS usrname, '' AS colname, CAST(1 AS bit) AS onobj FROM sys.assemblies a "
           "INNER JOIN sys.assembly_modules am ON a.assembly_id = am.assembly_id "
           "INNER JOIN sys.objects o ON o.object_id = am.object_id "
           "INNER JOIN sys.schemas u ON o.schema_id = u.schema_id WHERE a.name = " +
           Literal(Name());
}

void TMSAssembly::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSAssembly*>(&source)) {
        files_ = s->files_;
        oldFiles_ = s->oldFiles_;
        visible_ = s->visible_;
        UnCheckData = s->UnCheckData;
        permission_ = s->permission_;
        createDate_ = s->createDate_;
    }
}

std::string TMSAssemblies::GetRefreshSQL(const std::string& name, const std::string&) {
    if (!IsSql2005OrLater(ServerMajor(*this)))
        return {};
    std::string sql =
        "SELECT a.assembly_id AS id, a.name, a.permission_set, a.is_visible, a.clr_name, a.create_date, "
        "pr.name AS principal, CAST(p.[value] AS varchar(8000)) AS cmt FROM sys.assemblies a "
        "LEFT OUTER JOIN sys.database_principals pr ON pr.principal_id = a.principal_id "
        "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = a.assembly_id AND p.class = 5 AND "
        "p.name = 'MS_Description'";
    return sql + (name.empty() ? " ORDER BY a.name" : " WHERE a.name = " + Literal(name));
}

std::string TMSAssemblies::GetFilesSQL(const std::string& name) const {
    std::string sql = "SELECT f.file_id, f.name, a.name AS assembly FROM sys.assembly_files f "
                      "INNER JOIN sys.assemblies a ON a.assembly_id = f.assembly_id ";
    if (name.empty())
        return sql + "ORDER BY a.name, f.file_id";
    return sql + "WHERE a.name = '" + QuoteSqlString(name) + "' ORDER BY f.file_id";
}

void TMSAssemblies::DoRefresh() {
    TMetaTypedCollection::DoRefresh();
    TMSDatabase* db = MSDatabase();
    if (Count() == 0 || !db)
        return;
    int hint = 0;
    db->RunQuery(GetFilesSQL({}), [&](TDataSet& row) {
        const int i = FindIndexNear(*this, RequiredText(row, "assembly"), {}, hint);
        if (i < 0)
            return;
        hint = i;
        Items(i)->AddFile(Text(row, "name"), static_cast<int32_t>(Int(row, "file_id")));
    });
    for (int i = 0; i < Count(); ++i)
        Items(i)->AcceptFiles();
    ClearChanges(false);
}

// ---- Aggregates ----

namespace {

// The type parts of a parameter row: schema-qualified name, system type,
// size (the byte length turned into characters where the precision is 0).
TMSAggregate::TTypeParts ReadTypeParts(TDataSet& ds, const char* type, const char* schema, const char* length,
                                       const char* precision, const char* scale) {
    TMSAggregate::TTypeParts parts;
    const std::string name = Text(ds, type), owner = Text(ds, schema);
    parts.UserType = JoinQualified(name, owner, ".");
    parts.Type = owner.empty() || owner == "sys" ? TypeCodeByName(name) : msftUserDefined;
    parts.Size = static_cast<int32_t>(Int(ds, precision));
    parts.Precision = static_cast<uint16_t>(Int(ds, scale));
    const int64_t bytes = Int(ds, length);
    if (parts.Size == 0 && bytes != 0) {
        switch (parts.Type) {
        case msftNChar: case msftNVarChar: parts.Size = static_cast<int32_t>(bytes > 0 ? bytes / 2 : bytes); break;
        case msftChar: case msftVarChar: case msftBinary: case msftVarBinary: parts.Size = static_cast<int32_t>(bytes); break;
        default: break;
        }
    }
    return parts;
}

// A system type in brackets with its size; a user type as [schema].[name],
// dbo included.
std::string TypeTextOf(const TMSAggregate::TTypeParts& parts) {
    if (parts.Type == msftUserDefined) {
        const size_t dot = parts.UserType.find('.');
        if (dot == std::string::npos)
            return BracketIdent(parts.UserType);
        return BracketIdent(parts.UserType.substr(0, dot)) + "." + BracketIdent(parts.UserType.substr(dot + 1));
    }
    return TypeText(parts.Type, parts.UserType, parts.Size, parts.Precision, true, true);
}

}  // namespace

void TMSAggregate::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    SetComment(Text(ds, "cmt"));
    assemblyName_ = Text(ds, "assembly");
    assemblyClass_ = Text(ds, "assembly_class");
    paramName_ = Text(ds, "param");
    param_ = ReadTypeParts(ds, "ptype", "ptypesch", "plength", "pprec", "pscale");
    return_ = ReadTypeParts(ds, "rtype", "rtypesch", "rlength", "rprec", "rscale");
}

std::string TMSAggregate::GetCreateSQL() {
    std::string cls = assemblyClass_;
    if (cls.size() >= 2 && cls.front() == '[' && cls.back() == ']')
        cls = cls.substr(1, cls.size() - 2);
    std::string script = "CREATE AGGREGATE " + OwnerPrefix(Owner()) + BracketIdent(Name()) + " (" + paramName_ + " " +
                         TypeTextOf(param_) + ")\r\nRETURNS " + TypeTextOf(return_) + "\r\nEXTERNAL NAME " +
                         BracketIdent(assemblyName_) + "." + BracketIdent(cls) + "\r\nGO";
    if (!TrimBlanks(GetComment()).empty())
        script += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return script;
}

std::string TMSAggregate::GetDropSQL(const std::string& name) {
    return "DROP AGGREGATE " + BracketIdent(Owner()) + "." + BracketIdent(name) + "\r\nGO";
}

std::string TMSAggregate::GetAlterSQL(const std::string& name) {
    if (HasChangeBit(1))
        return GetDropSQL(name) + "\r\n\r\n" + GetCreateSQL();
    if (HasChangeBit(0))
        return GetCommentSQL(name, false);
    return {};
}

std::string TMSAggregate::GetPropertyTarget(const std::string& name) {
    return "'" + OwnerWordOf(this) + "', '" + QuoteSqlString(Owner()) + "', 'aggregate', '" + QuoteSqlString(name) + "'";
}

std::string TMSAggregate::GetOwnDependenciesSQL() const {
    return "SELECT pt.name, CAST('T' AS char(2)) AS type, pts.name AS usrname, '' AS depcolname, CAST(0 AS bit) AS "
           "onobj, '' AS parname, '' AS colname FROM sys.types pt INNER JOIN sys.schemas pts ON pt.schema_id = "
           "pts.schema_id INNER JOIN sys.parameters p ON p.user_type_id = pt.user_type_id INNER JOIN sys.objects o ON "
           "p.object_id = o.object_id INNER JOIN sys.schemas u ON o.schema_id = u.schema_id WHERE o.type = 'AF' AND "
           "p.system_type_id <> p.user_type_id AND u.name = " +
           Literal(Owner()) + " AND o.name = " + Literal(Name());
}

void TMSAggregate::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSAggregate*>(&source)) {
        paramName_ = s->paramName_;
        assemblyName_ = s->assemblyName_;
        assemblyClass_ = s->assemblyClass_;
        param_ = s->param_;
        return_ = s->return_;
    }
}

std::string TMSAggregates::GetRefreshSQL(const std::string& name, const std::string& owner) {
    if (!IsSql2005OrLater(ServerMajor(*this)))
        return {};
    std::string sql =
        "SELECT o.object_id AS id, o.name, u.name AS owner, c.[value] AS cmt, a.name AS assembly, am.assembly_class, "
        "p.name AS param, pt.name AS ptype, ps.name AS ptypesch, p.max_length AS plength, p.precision AS pprec, "
        "p.scale AS pscale, rt.name AS rtype, rs.name AS rtypesch, r.max_length AS rlength, r.precision AS rprec, "
        "r.scale AS rscale FROM sys.objects o INNER JOIN sys.schemas u ON u.schema_id = o.schema_id "
        "INNER JOIN sys.parameters p ON p.object_id = o.object_id AND p.is_output = 0 "
        "INNER JOIN sys.types pt ON pt.user_type_id = p.user_type_id "
        "INNER JOIN sys.schemas ps ON ps.schema_id = pt.schema_id "
        "INNER JOIN sys.parameters r ON r.object_id = o.object_id AND r.is_output = 1 "
        "INNER JOIN sys.types rt ON rt.user_type_id = r.user_type_id "
        "INNER JOIN sys.schemas rs ON rs.schema_id = rt.schema_id "
        "INNER JOIN sys.assembly_modules am ON am.object_id = o.object_id "
        "INNER JOIN sys.assemblies a ON a.assembly_id = am.assembly_id "
        "LEFT OUTER JOIN sys.extended_properties c ON c.major_id = o.object_id AND c.class = 1 AND c.minor_id = 0 "
        "AND c.name = 'MS_Description' WHERE o.type = 'AF' ";
    if (name.empty())
        return sql + "ORDER BY o.name, u.name";
    return sql + "AND o.name = " + Literal(name) + " AND u.name = " + Literal(owner);
}
