// User-defined data types: catalog loading (both families), their create,
// drop, rename and alter scripts with the bound default and rule, and the
// objects that use them.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

using namespace catalogrows;

namespace {

// "owner.name" of a bound object; the name alone without an owner.
std::string Qualified(const std::string& owner, const std::string& name) {
    // An empty name gives an empty result even when an owner is set, because the callers read an
    // empty string as "nothing bound". With owner "dbo" and name "df_zero" the result is
    // "dbo.df_zero".
    if (name.empty())
        return {};
    return owner.empty() ? name : owner + "." + name;
}

std::string Quoted(const std::string& text) { return "'" + QuoteSqlString(text) + "'"; }

}  // namespace

// Replaces the base definition alone. The collation, the stored length and the default and rule
// bindings keep their values, and no change bit is set here.
void TMSDomain::SetAlias(TMSFieldType baseType, int32_t precision, int32_t scale, bool notNull) {
    baseType_ = baseType;
    precision_ = precision;
    scale_ = scale;
    notNull_ = notNull;
}

// Takes one row of TMSDomains::GetRefreshSQL. Both catalog families give their columns the same
// aliases, so one reader serves them, apart from the columns guarded by version below.
void TMSDomain::LoadFromDataSet(TDataSet& ds) {
    const int major = ServerMajor(this);
    SetOid(static_cast<int32_t>(Int(ds, "xusertype")));
    // The query for servers before 2000 selects neither cmt nor collation, so reading them has to
    // depend on the same version test.
    if (IsSql2000OrLater(major)) {
        SetComment(Text(ds, "cmt"));
        collation_ = Text(ds, "collation");
    }
    if (IsSql2005OrLater(major)) {
        AssemblyName = Text(ds, "assembly");
        AssemblyClass = Text(ds, "assembly_class");
    } else {
        // Before 2005 the type is kept without an owner, as AddFromRow does too. GetCreateSQL then
        // leaves the owner argument out of sp_addtype.
        SetOwner("");
    }
    const std::string base = Text(ds, "basename");
    baseType_ = TypeCodeByName(base);
    precision_ = static_cast<int32_t>(Int(ds, "prec"));
    scale_ = static_cast<int32_t>(Int(ds, "scale"));
    length_ = static_cast<int32_t>(Int(ds, "length"));
    notNull_ = Int(ds, "allownulls") == 0;
    // sys.types reports precision 0 for character and binary types and gives their size as
    // max_length in bytes. GetCreateSQL passes precision_ to TypeText as the size, so it has to be
    // derived from the length here.
    if (IsSql2005OrLater(major) && precision_ == 0 && length_ != 0) {
        switch (baseType_) {
        case msftNChar:
        case msftNVarChar:
            // Unicode characters take two bytes, so an nvarchar(50) arrives with length 100 and
            // becomes 50. The length -1 of a (max) type is kept as it is, since halving it would
            // give 0.
            precision_ = length_ > 0 ? length_ / 2 : length_;
            break;
        case msftChar: case msftVarChar: case msftBinary: case msftVarBinary:
            // These types count their size in bytes, so the length is the declared size, and -1
            // for (max) carries over unchanged.
            precision_ = length_;
            break;
        default:
            break;
        }
    }
    defObject_ = Qualified(Text(ds, "down"), Text(ds, "defname"));
    ruleObject_ = Qualified(Text(ds, "rown"), Text(ds, "rulename"));
    // The old values are the baseline GetAlterSQL compares against. Right after a load both pairs
    // are equal, so no bind or unbind statement is produced until one of the names changes.
    oldDefObject_ = defObject_;
    oldRuleObject_ = ruleObject_;
    DefFutureOnly = false;
    RuleFutureOnly = false;
}

// Writes one of three forms: an external CLR type, an alias type through CREATE TYPE, or an alias
// type through sp_addtype. Bindings and the comment follow in batches of their own because they
// need the type to exist.
std::string TMSDomain::GetCreateSQL() {
    const int major = ServerMajor(this);
    const bool y2005 = IsSql2005OrLater(major);
    const std::string ownerPart = Owner().empty() ? std::string() : BracketIdent(Owner()) + ".";
    std::string script;
    // A CLR type takes its definition from the assembly, so this branch writes no base type or
    // nullability and skips the default and rule bindings.
    if (y2005 && !AssemblyName.empty()) {
        script = "CREATE TYPE " + ownerPart + BracketIdent(Name()) + "\r\nEXTERNAL NAME " + BracketIdent(AssemblyName) +
                 (AssemblyClass.empty() ? std::string() : "." + BracketIdent(AssemblyClass)) + "\r\nGO";
    } else {
        const std::string nullability = notNull_ ? "NOT NULL" : "NULL";
        const std::string type = TypeText(baseType_, {}, precision_, scale_, false, false);
        std::string bindName;
        if (y2005) {
            script = "CREATE TYPE " + ownerPart + BracketIdent(Name()) + "\r\nFROM " + type + " " + nullability + "\r\nGO";
            // From 2005 on a type belongs to a schema, so the bind procedures get the qualified
            // name, such as 'dbo.Phone'. The older branch binds by the bare name.
            bindName = Qualified(Owner(), Name());
        } else {
            // sp_addtype takes the type and the nullability as strings, as in EXEC sp_addtype
            // 'Phone', 'varchar(20)', 'NOT NULL'. The owner is an optional fourth argument, added
            // when there is one.
            script = "EXEC sp_addtype " + Quoted(Name()) + ", " + Quoted(type) + ", " + Quoted(nullability) +
                     (Owner().empty() ? std::string() : ", " + Quoted(Owner())) + "\r\nGO";
            bindName = Name();
        }
        if (!defObject_.empty())
            script += "\r\n\r\nEXEC sp_bindefault " + Quoted(defObject_) + ", " + Quoted(bindName) + "\r\nGO";
        if (!ruleObject_.empty())
            script += "\r\n\r\nEXEC sp_bindrule " + Quoted(ruleObject_) + ", " + Quoted(bindName) + "\r\nGO";
    }
    if (IsSql2000OrLater(major) && !TrimBlanks(GetComment()).empty())
        script += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return script;
}

std::string TMSDomain::GetDropSQL(const std::string& name) { return "EXEC sp_droptype " + Quoted(name) + "\r\nGO"; }

// The old name is bracketed inside its literal so that a dot in it is not read as a qualifier. The
// new name must stay without brackets, since sp_rename stores it exactly as given and would make
// them part of the name.
std::string TMSDomain::GetRenameSQL(const std::string& oldName) {
    return "EXEC sp_rename " + Quoted(BracketIdent(oldName)) + ", " + Quoted(Name()) + ", 'USERDATATYPE'\r\nGO";
}

// Scripts changes of the comment, the default and the rule. A different base type, size or
// nullability produces no statement here. The statements address the type by the name passed in,
// not by Name().
std::string TMSDomain::GetAlterSQL(const std::string& name) {
    std::string script;
    if (IsSql2000OrLater(ServerMajor(this)) && HasChangeBit(0)) {
        const std::string comment = GetCommentSQL(name, false);
        if (!comment.empty())
            script += comment + "\r\n\r\n";
    }
    // Compares a binding with its loaded value. Equal names add nothing, a new name binds, and an
    // emptied name unbinds. Going from one default to another needs no unbind first, because the
    // bind procedure overrides the old binding.
    auto bindings = [&](const std::string& current, const std::string& old, bool futureOnly, const char* bind,
                        const char* unbind) {
        if (current == old)
            return;
        // With 'futureonly' the columns that already use the type keep the default or rule they
        // have. It follows the type name in both the bind and the unbind call.
        const std::string future = futureOnly ? ", 'futureonly'" : "";
        if (!current.empty())
            script += std::string("EXEC ") + bind + " " + Quoted(current) + ", " + Quoted(name) + future + "\r\nGO\r\n\r\n";
        else
            script += std::string("EXEC ") + unbind + " " + Quoted(name) + future + "\r\nGO\r\n\r\n";
    };
    bindings(defObject_, oldDefObject_, DefFutureOnly, "sp_bindefault", "sp_unbindefault");
    bindings(ruleObject_, oldRuleObject_, RuleFutureOnly, "sp_bindrule", "sp_unbindrule");
    // Each block above ends with two line breaks, "\r\n\r\n", so cutting four characters removes
    // the last separator. The test for empty text keeps the size from wrapping below zero.
    if (!script.empty())
        script.resize(script.size() - 4);
    return script;
}

// Builds the level arguments that locate the type for extended properties. From 2005 on the type
// sits below its schema, while before that 'type' is itself the outermost level and takes no
// owner.
std::string TMSDomain::GetPropertyTarget(const std::string& name) {
    if (IsSql2005OrLater(ServerMajor(this)))
        return "'" + OwnerWordOf(this) + "', " + Quoted(Owner()) + ", 'type', " + Quoted(name);
    return "'type', " + Quoted(name);
}

// Lists both directions in one result: onobj 0 marks the default or rule the type is bound to, and
// onobj 1 marks objects that use the type. The SELECTs need matching columns for UNION, hence the
// casts of constants.
std::string TMSDomain::GetOwnDependenciesSQL() const {
    const std::string name = Literal(Name());
    if (IsSql2005OrLater(ServerMajor(this))) {
        const std::string filter = " WHERE t.name = " + name + " AND s.name = " + Literal(Owner());
        const std::string types = " FROM sys.types t INNER JOIN sys.schemas s ON s.schema_id = t.schema_id";
        // The column passed in holds the id of the bound object. The inner join yields no row when
        // nothing is bound.
        auto bound = [&](const char* column) {
            return "SELECT do.name, do.type, du.name AS usrname, CAST(0 AS bit) AS onobj, CAST('' AS sysname) AS colname" +
                   types + " INNER JOIN sys.objects do ON do.object_id = t." + column +
                   " INNER JOIN sys.schemas du ON du.schema_id = do.schema_id" + filter;
        };
        // Column users carry the column name, but parameter users carry an empty one. UNION drops
        // duplicates, so a procedure with two parameters of this type appears once in the
        // parameter part.
        return bound("default_object_id") + " UNION " + bound("rule_object_id") +
               " UNION SELECT do.name, do.type, du.name AS usrname, CAST(1 AS bit) AS onobj, c.name AS colname" +
               types + " INNER JOIN syscolumns c ON t.user_type_id = c.xusertype"
                       " INNER JOIN sys.objects do ON do.object_id = c.id"
                       " INNER JOIN sys.schemas du ON du.schema_id = do.schema_id" +
               filter +
               " UNION SELECT o.name, o.type, u.name AS usrname, CAST(1 AS bit) AS onobj, CAST('' AS sysname) AS colname"
               " FROM sys.types pt INNER JOIN sys.schemas pts ON pts.schema_id = pt.schema_id"
               " INNER JOIN sys.parameters p ON p.user_type_id = pt.user_type_id"
               " INNER JOIN sys.objects o ON o.object_id = p.object_id"
               " INNER JOIN sys.schemas u ON u.schema_id = o.schema_id"
               " WHERE pt.name = " + name + " AND pts.name = " + Literal(Owner());
    }
    // Older servers are searched by type name alone, in keeping with the blank owner these items
    // have.
    const std::string filter = " WHERE t.name = " + name;
    auto bound = [&](const char* column) {
        return std::string("SELECT do.name, do.type, du.name AS usrname, CAST(0 AS bit) AS onobj, "
                           "CAST('' AS sysname) AS colname FROM systypes t INNER JOIN sysobjects do ON do.id = t.") +
               column + " INNER JOIN sysusers du ON du.uid = do.uid" + filter;
    };
    return bound("tdefault") + " UNION " + bound("domain") +
           " UNION SELECT do.name, do.type, du.name AS usrname, CAST(1 AS bit) AS onobj, c.name AS colname"
           " FROM systypes t INNER JOIN syscolumns c ON t.xusertype = c.xusertype"
           " INNER JOIN sysobjects do ON do.id = c.id INNER JOIN sysusers du ON du.uid = do.uid" +
           filter;
}

// A source of another class contributes just what the base Assign copies. The fields are set
// directly, so copying them here raises no change bit.
void TMSDomain::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSDomain*>(&source)) {
        baseType_ = s->baseType_;
        notNull_ = s->notNull_;
        precision_ = s->precision_;
        scale_ = s->scale_;
        length_ = s->length_;
        collation_ = s->collation_;
        defObject_ = s->defObject_;
        ruleObject_ = s->ruleObject_;
        // The baseline is copied with the current names, so the copy still produces the same bind
        // and unbind statements as its source.
        oldDefObject_ = s->oldDefObject_;
        oldRuleObject_ = s->oldRuleObject_;
        DefFutureOnly = s->DefFutureOnly;
        RuleFutureOnly = s->RuleFutureOnly;
        AssemblyName = s->AssemblyName;
        AssemblyClass = s->AssemblyClass;
    }
}

// ---- The collection ----

std::string TMSDomains::GetRefreshSQL(const std::string& name, const std::string& owner) {
    const int major = ServerMajor(*this);
    std::string sql;
    if (IsSql2005OrLater(major)) {
        // While just names are being refreshed, name and owner are enough, and the joins for
        // bindings, assemblies and descriptions are avoided. A type counts as user-defined when
        // its two type ids differ.
        if (name.empty() && RefreshingNames())
            return "SELECT t.name, u.name AS owner FROM sys.types t INNER JOIN sys.schemas u ON u.schema_id = t.schema_id "
                   "WHERE t.user_type_id <> t.system_type_id ORDER BY t.name, u.name OPTION (ROBUST PLAN)";
        // The aliases follow the older catalog's column names, which LoadFromDataSet expects. The
        // outer joins keep types that have no base type row, assembly, default, rule or
        // description.
        sql = "SELECT t.user_type_id AS xusertype, t.name, bt.name AS basename, t.max_length AS length, "
              "t.precision AS prec, t.scale, u.name AS owner, t.is_nullable AS allownulls, d.name AS defname, "
              "du.name AS down, r.name AS rulename, ru.name AS rown, CAST(p.[value] AS varchar(8000)) AS cmt, "
              "t.collation_name AS collation, a.name AS assembly, am.assembly_class, am.is_binary_ordered "
              "FROM sys.types t INNER JOIN sys.schemas u ON u.schema_id = t.schema_id "
              "LEFT OUTER JOIN sys.types bt ON t.system_type_id = bt.user_type_id "
              "LEFT OUTER JOIN sys.assembly_types am ON t.is_assembly_type = 1 AND t.user_type_id = am.user_type_id "
              "LEFT OUTER JOIN sys.assemblies a ON a.assembly_id = am.assembly_id "
              "LEFT OUTER JOIN sys.objects d ON d.object_id = t.default_object_id "
              "LEFT OUTER JOIN sys.schemas du ON du.schema_id = d.schema_id "
              "LEFT OUTER JOIN sys.objects r ON r.object_id = t.rule_object_id "
              "LEFT OUTER JOIN sys.schemas ru ON ru.schema_id = r.schema_id "
              "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = t.user_type_id AND p.class = 6 AND "
              "p.name = 'MS_Description'";
        if (!name.empty())
            sql += " WHERE t.name = " + Literal(name) + " AND u.name = " + Literal(owner);
        else
            sql += " WHERE t.user_type_id <> t.system_type_id ORDER BY t.name, u.name";
        return sql + " OPTION (ROBUST PLAN)";
    }
    sql = "SELECT t.xusertype, t.name, bt.name AS basename, t.length, t.prec, t.scale, u.name AS owner, t.allownulls, "
          "d.name AS defname, du.name AS down, r.name AS rulename, ru.name AS rown";
    // These two columns must appear under the same version test that LoadFromDataSet uses to read
    // them.
    if (IsSql2000OrLater(major))
        sql += ", CAST(p.[value] AS varchar(8000)) AS cmt, t.collation";
    sql += " FROM systypes t INNER JOIN systypes bt ON t.xtype = bt.xusertype"
           " LEFT OUTER JOIN sysobjects d ON d.id = t.tdefault"
           " LEFT OUTER JOIN sysusers du ON du.uid = d.uid"
           " LEFT OUTER JOIN sysobjects r ON r.id = t.domain"
           " LEFT OUTER JOIN sysusers ru ON ru.uid = r.uid"
           " INNER JOIN sysusers u ON u.uid = t.uid";
    sql += DescriptionJoin(major, "0", "t.xusertype", 6);
    // The owner argument is not used on older servers. The full list leaves out system types,
    // whose xtype equals their xusertype.
    if (!name.empty())
        sql += " WHERE t.name = " + Literal(name);
    else
        sql += " WHERE t.xtype <> t.xusertype ORDER BY t.name";
    return sql + " OPTION (ROBUST PLAN)";
}

void TMSDomains::AddFromRow(TDataSet& ds, bool namesOnly) {
    TMetaTypedCollection::AddFromRow(ds, namesOnly);
    // The row has an owner column, so the base class may have set an owner. It is blanked here to
    // match what LoadFromDataSet does for these servers.
    if (!IsSql2005OrLater(ServerMajor(*this)) && LastItem())
        LastItem()->SetOwner("");
}
