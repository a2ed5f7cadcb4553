// DDL triggers of the database and of the server (SQL Server 2005 on):
// catalog loading, the body and prefix recovered from the stored
// definition, and their DDL scripts.

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

using namespace catalogrows;

// Joins the event names in load order with a comma and a space, so the result can stand directly
// after FOR in the script. Without events it is an empty string.
std::string TMSDDLTrigger::GetEventsText() const {
    std::string text;
    for (const std::string& e : events_)
        text += (text.empty() ? "" : ", ") + e;
    return text;
}

// Fills the trigger from one row of GetRefreshSQL. While the whole collection is refreshing it
// stops before the events and the parsing, which DoRefresh then does for all items with a single
// events query; a trigger loaded alone runs its own events query and parses at once.
void TMSDDLTrigger::LoadFromDataSet(TDataSet& ds) {
    SetOid(static_cast<int32_t>(Int(ds, "id")));
    SetComment(Text(ds, "cmt"));
    disabled_ = Int(ds, "is_disabled") != 0;
    notForRepl_ = Int(ds, "is_not_for_replication") != 0;
    definition_ = TrimLeadingCRLFs(Text(ds, "definition"));
    // loadedOnServer_ keeps the scope as read from the server, while isOnServer_ holds the wanted
    // one; GetAlterSQL compares the two to detect a move.
    isOnServer_ = loadedOnServer_ = Int(ds, "onserver") != 0;
    prefix_.clear();
    int64_t principal;
    if (Text(ds, "type") != "TA") {
        isClr_ = false;
        assemblyName_.clear();
        assemblyClass_.clear();
        assemblyMethod_.clear();
        principal = Int(ds, "execute_as_principal_id");
        // SQL Server gives no definition text for an encrypted module, so a null column marks
        // encryption. sql_ then holds a placeholder that ParseDefinition leaves alone.
        withEncryption_ = IsNull(ds, "definition");
        sql_ = withEncryption_ ? "/* encrypted */" : "";
    } else {
        isClr_ = true;
        assemblyName_ = Text(ds, "assembly");
        assemblyClass_ = Text(ds, "assembly_class");
        assemblyMethod_ = Text(ds, "assembly_method");
        principal = Int(ds, "aexecasid");
        withEncryption_ = false;
        sql_ = BracketedPath(assemblyName_, assemblyClass_, assemblyMethod_);
    }
    execAsUser_.clear();
    // The catalog uses -2 for EXECUTE AS OWNER; 0 is taken as CALLER and any other id as a named
    // principal. An id of 5 gives msecUser, and the name then comes from execas or, for a CLR
    // trigger, from aexecas.
    execAs_ = principal == -2 ? msecOwner : principal != 0 ? msecUser : msecCaller;
    if (execAs_ == msecUser)
        execAsUser_ = Text(ds, isClr_ ? "aexecas" : "execas");
    events_.clear();
    auto* triggers = dynamic_cast<TMSDDLTriggers*>(GetCollection());
    TMSDatabase* db = MSDatabase();
    if (!triggers || triggers->Refreshing() || !db)
        return;
    db->RunQuery(triggers->GetEventsSQL(Name(), isOnServer_),
                 [this](TDataSet& row) { events_.push_back(Text(row, "type_desc")); });
    ParseDefinition();
}

// Splits definition_ into prefix_, the text before CREATE, and sql_, the text after the AS that
// opens the body. The searches run on an upper-case copy, but the pieces are cut from definition_
// at the same offsets, so their case survives. Positions from FindWordOutside start at 1, and 0
// means not found. CLR and encrypted triggers keep the sql_ set on loading.
void TMSDDLTrigger::ParseDefinition() {
    if (isClr_ || withEncryption_)
        return;
    sql_.clear();
    const std::string upper = UpperCase(definition_);
    const int create = FindWordOutside(upper, "CREATE", true, false);
    // With CREATE at position 12 the first 11 characters are kept, less leading blank lines.
    // BuildTriggerSQL puts them back before CREATE or ALTER, so a comment above the statement is
    // not lost.
    prefix_ = create > 0 ? DeleteLeadingBlankLines(std::string_view(definition_).substr(0, create - 1)) : std::string();
    const int as = FindWordOutside(upper, "AS", true, false);
    if (as == 0)
        return;
    // The AS of WITH EXECUTE AS is not the one before the body.
    int i = as - 2;
    while (i >= 0 && static_cast<unsigned char>(definition_[i]) <= ' ')
        --i;
    // Here i is the last letter of the word before AS, so the seven characters ending at i are
    // compared; i >= 6 keeps the start of the piece from falling below 0.
    if (i >= 6 && UpperCase(definition_.substr(i - 6, 7)) == "EXECUTE") {
        // Zero-based index just past the first AS. In "EXECUTE AS OWNER FOR X AS B", as is 9,
        // after is 10 and next is 14, so the body is cut from index 25 and trimmed to "B".
        const size_t after = static_cast<size_t>(as) + 1;
        const int next = FindWordOutside(std::string_view(upper).substr(after), "AS", true, false);
        if (next > 0)
            sql_ = TrimScriptText(std::string_view(definition_).substr(after + next + 1));
    }
    // Reached with an ordinary first AS, and also when nothing was found after EXECUTE AS; the
    // body then starts right behind the first AS.
    if (sql_.empty())
        sql_ = TrimScriptText(std::string_view(definition_).substr(as + 1));
    // A body on the line of its AS starts after the blanks.
    sql_.erase(0, sql_.find_first_not_of(" \t"));
}

// Assembles the script from plain values, without reading any trigger object. The body is the
// statement text or, for a CLR trigger, the bracketed assembly path that follows EXTERNAL NAME.
std::string TMSDDLTriggers::BuildTriggerSQL(const std::string& name, const std::string& events, bool alter,
                                            TMSExecContext context, const std::string& execUser, bool onServer,
                                            bool clr, bool disabled, bool encryption, const std::string& prefix,
                                            const std::string& body) {
    const std::string scope = onServer ? "ALL SERVER" : "DATABASE";
    // EXECUTE AS is written even for the default context, so WITH always has at least one option
    // and encryption only has to put itself before it.
    const std::string options = scope + "\r\n" + (encryption ? "WITH ENCRYPTION, " : "WITH ") + "EXECUTE AS " +
                                ExecuteAsText(context, execUser) + "\r\nFOR " + events;
    const std::string text = clr ? "EXTERNAL NAME " + body : body;
    std::string script = prefix + (alter ? "ALTER" : "CREATE") + " TRIGGER " + BracketIdent(name) + " ON " + options +
                         "\r\nAS\r\n" + text + "\r\nGO";
    // CREATE TRIGGER leaves the trigger enabled, so a disabled one needs a second statement in its
    // own batch. An ALTER script does not touch the state.
    if (!alter && disabled)
        script += "\r\n\r\nDISABLE TRIGGER " + BracketIdent(name) + " ON " + scope + "\r\nGO";
    return script;
}

std::string TMSDDLTrigger::BuildSQL(const std::string& name, bool alter) const {
    return TMSDDLTriggers::BuildTriggerSQL(name, GetEventsText(), alter, execAs_, execAsUser_, isOnServer_, isClr_,
                                           disabled_, withEncryption_, prefix_, sql_);
}

std::string TMSDDLTrigger::GetCreateSQL() {
    std::string script = BuildSQL(Name(), false);
    // The comment is scripted for database triggers only; the server half of the refresh query
    // likewise reads no comment.
    if (!isOnServer_ && !TrimBlanks(GetComment()).empty())
        script += "\r\n\r\n" + GetCommentSQL(Name(), true);
    return script;
}

// Change bit 1 asks for an ALTER TRIGGER and bit 0 for the comment statement. A pending rename
// yields nothing here, because GetRenameSQL already recreates the trigger with its current
// properties.
std::string TMSDDLTrigger::GetAlterSQL(const std::string& name) {
    if (ModifyList().HasKind(mkRename))
        return {};
    if (isOnServer_ == loadedOnServer_) {
        std::string script;
        if (HasChangeBit(1))
            script = BuildSQL(name, true);
        if (HasChangeBit(0)) {
            const std::string comment = GetCommentSQL(name, false);
            if (!comment.empty())
                script += (script.empty() ? "" : "\r\n\r\n") + comment;
        }
        return script;
    }
    // ALTER TRIGGER cannot move a trigger between database and server, so it is dropped in the old
    // scope and created in the new one. GetDropSQL reads isOnServer_, which therefore holds the
    // loaded scope during that call and is put back even when it throws.
    const bool current = isOnServer_;
    isOnServer_ = loadedOnServer_;
    std::string drop;
    try {
        drop = GetDropSQL(name);
    } catch (...) {
        isOnServer_ = current;
        throw;
    }
    isOnServer_ = current;
    return drop + "\r\n\r\n" + GetCreateSQL();
}

std::string TMSDDLTrigger::GetDropSQL(const std::string& name) {
    return "DROP TRIGGER " + BracketIdent(name) + (isOnServer_ ? " ON ALL SERVER\r\nGO" : " ON DATABASE\r\nGO");
}

// Drops the trigger under its old name and creates it again under the present one, with body,
// options and comment.
std::string TMSDDLTrigger::GetRenameSQL(const std::string& oldName) {
    return GetDropSQL(oldName) + "\r\n\r\n" + GetCreateSQL();
}

std::string TMSDDLTrigger::GetPropertyTarget(const std::string& name) {
    return "'trigger', '" + QuoteSqlString(name) + "'";
}

// Lists what the database triggers of this name refer to. Each left join also tests d.class,
// because the same referenced_major_id can belong to an object, a type, an XML schema collection
// or a partition function; without the test, a row could pick up a name from the wrong catalog
// view.
std::string TMSDDLTrigger::GetDependenciesSQL() const {
    return "SELECT o.name, '' AS usrname, o.type, "
           "CASE d.class WHEN 0 THEN ro.name WHEN 1 THEN ro.name WHEN 2 THEN t.name WHEN 3 THEN x.name "
           "WHEN 4 THEN f.name END AS depname, "
           "CASE d.class WHEN 0 THEN ros.name WHEN 1 THEN ros.name WHEN 2 THEN ts.name ELSE '' END AS depusrname, "
           "CASE d.class WHEN 0 THEN ro.type WHEN 1 THEN ro.type WHEN 2 THEN 'T' WHEN 3 THEN 'XC' WHEN 4 THEN 'PF' "
           "END AS deptype, NULL AS parname, NULL AS partype, pod.name AS depparname, pod.type AS deppartype, "
           "NULL AS colname, NULL AS depcolname, d.is_selected AS readobj, d.is_updated AS resultobj, "
           "d.is_select_all AS selall FROM sys.sql_dependencies d "
           "INNER JOIN sys.triggers o ON o.object_id = d.object_id "
           "LEFT OUTER JOIN sys.objects ro ON d.class IN (0, 1) AND ro.object_id = d.referenced_major_id "
           "LEFT OUTER JOIN sys.schemas ros ON ros.schema_id = ro.schema_id "
           "LEFT OUTER JOIN sys.types t ON d.class = 2 AND t.user_type_id = d.referenced_major_id "
           "LEFT OUTER JOIN sys.schemas ts ON ts.schema_id = t.schema_id "
           "LEFT OUTER JOIN sys.xml_schema_collections x ON d.class = 3 AND x.xml_collection_id = d.referenced_major_id "
           "LEFT OUTER JOIN sys.partition_functions f ON d.class = 4 AND f.function_id = d.referenced_major_id "
           "LEFT OUTER JOIN sys.objects pod ON pod.object_id = ro.parent_object_id "
           "WHERE o.parent_class = 0 AND o.name = " +
           Literal(Name());
}

void TMSDDLTrigger::Assign(const TMetaNamedItem& source) {
    TMSBaseItem::Assign(source);
    if (auto* s = dynamic_cast<const TMSDDLTrigger*>(&source)) {
        withEncryption_ = s->withEncryption_;
        disabled_ = s->disabled_;
        isClr_ = s->isClr_;
        isOnServer_ = s->isOnServer_;
        // Copied along with isOnServer_, so that a copy with a pending move still drops the
        // trigger in the scope where the server has it.
        loadedOnServer_ = s->loadedOnServer_;
        notForRepl_ = s->notForRepl_;
        sql_ = s->sql_;
        assemblyClass_ = s->assemblyClass_;
        assemblyName_ = s->assemblyName_;
        assemblyMethod_ = s->assemblyMethod_;
        execAsUser_ = s->execAsUser_;
        definition_ = s->definition_;
        execAs_ = s->execAs_;
        events_ = s->events_;
        prefix_ = s->prefix_;
    }
}

// ---- The collection ----

std::string TMSDDLTriggers::ForCompatibility(std::string sql) const {
    TMSDatabase* db = MSDatabase();
    if (!db || db->GetCompatibilityKind() <= 1)
        return sql;
    static const std::string clause = "COLLATE DATABASE_DEFAULT ";
    std::string upper = UpperCase(sql);
    // Both strings are cut at the same offset to stay aligned, and the search resumes there
    // because the following text has moved up. "name COLLATE database_default AS name" becomes
    // "name AS name".
    for (size_t p = upper.find(clause); p != std::string::npos; p = upper.find(clause, p)) {
        sql.erase(p, clause.size());
        upper.erase(p, clause.size());
    }
    return sql;
}

std::string TMSDDLTriggers::GetRefreshSQL(const std::string& name, const std::string&) {
    if (!IsSql2005OrLater(ServerMajor(*this)))
        return {};
    // Both halves list fifteen columns in the same order, since UNION ALL matches them by
    // position. The joins test o.type so that TR rows get SQL module data and TA rows assembly
    // data.
    const std::string database =
        "SELECT o.object_id AS id, o.name COLLATE database_default AS name, o.type, o.is_disabled, "
        "o.is_not_for_replication, CAST(0 AS bit) AS onserver, c.definition COLLATE database_default AS definition, "
        "c.execute_as_principal_id, ue.name COLLATE database_default AS execas, p.[value] AS cmt, "
        "a.name COLLATE database_default AS assembly, am.assembly_class COLLATE database_default AS assembly_class, "
        "am.assembly_method COLLATE database_default AS assembly_method, am.execute_as_principal_id AS aexecasid, "
        "ue2.name COLLATE database_default AS aexecas FROM sys.triggers o "
        "LEFT OUTER JOIN sys.sql_modules c ON o.type = 'TR' AND o.object_id = c.object_id "
        "LEFT OUTER JOIN sys.database_principals ue ON ue.principal_id = c.execute_as_principal_id "
        "LEFT OUTER JOIN sys.assembly_modules am ON o.type = 'TA' AND o.object_id = am.object_id "
        "LEFT OUTER JOIN sys.assemblies a ON a.assembly_id = am.assembly_id "
        "LEFT OUTER JOIN sys.database_principals ue2 ON ue2.principal_id = am.execute_as_principal_id "
        "LEFT OUTER JOIN sys.extended_properties p ON p.major_id = o.object_id AND p.name = 'MS_Description' "
        "WHERE o.parent_class = 0";
    const std::string server =
        "SELECT o.object_id AS id, o.name COLLATE database_default AS anem, o.type, o.is_disabled, "
        "CAST(0 AS bit) AS is_not_for_replication, CAST(1 AS bit) AS onserver, "
        "c.definition COLLATE database_default AS definition, c.execute_as_principal_id, "
        "ue.name COLLATE database_default AS execas, '' AS cmt, a.name COLLATE database_default AS assembly, "
        "am.assembly_class COLLATE database_default AS assembly_class, "
        "am.assembly_method COLLATE database_default AS assembly_method, am.execute_as_principal_id AS aexecasid, "
        "ue2.name COLLATE database_default AS aexecas FROM sys.server_triggers o "
        "LEFT OUTER JOIN sys.server_sql_modules c ON o.type = 'TR' AND o.object_id = c.object_id "
        "LEFT OUTER JOIN sys.server_principals ue ON ue.principal_id = c.execute_as_principal_id "
        "LEFT OUTER JOIN sys.server_assembly_modules am ON o.type = 'TA' AND o.object_id = am.object_id "
        "LEFT OUTER JOIN master.sys.assemblies a ON a.assembly_id = am.assembly_id "
        "LEFT OUTER JOIN sys.server_principals ue2 ON ue2.principal_id = am.execute_as_principal_id";
    // ORDER BY 2 sorts both scopes together by name. With a name given, the database half adds AND
    // to its existing WHERE, while the server half starts its own.
    if (name.empty())
        return ForCompatibility(database + " UNION ALL " + server + " ORDER BY 2");
    return ForCompatibility(database + " AND o.name = " + Literal(name) + " UNION ALL " + server +
                            " WHERE o.name = '" + QuoteSqlString(name) + "'");
}

// An empty name asks for the events of all triggers in both scopes, sorted by name, and then
// onServer is ignored. Otherwise only the scope given is read.
std::string TMSDDLTriggers::GetEventsSQL(const std::string& name, bool onServer) const {
    const std::string database = "SELECT e.type, e.type_desc, t.name COLLATE database_default AS name FROM sys.events e "
                                 "INNER JOIN sys.triggers t ON t.object_id = e.object_id WHERE t.parent_class = 0";
    const std::string server = "SELECT e.type, e.type_desc, t.name COLLATE database_default AS name FROM "
                               "sys.server_events e INNER JOIN sys.server_triggers t ON t.object_id = e.object_id";
    if (name.empty())
        return ForCompatibility(database + " UNION ALL " + server + " ORDER BY 3");
    if (onServer)
        return ForCompatibility(server + " WHERE t.name = " + Literal(name));
    return ForCompatibility(database + " AND t.name = " + Literal(name));
}

// The events come in a second query after the items exist, and the definitions are parsed last,
// once per trigger.
void TMSDDLTriggers::DoRefresh() {
    TMetaTypedCollection::DoRefresh();
    TMSDatabase* db = MSDatabase();
    if (Count() == 0 || !db)
        return;
    // Rows arrive sorted by name, so the search for the next one starts near the last match. Rows
    // without a matching item are skipped and leave the hint as it was.
    int hint = 0;
    db->RunQuery(GetEventsSQL({}, false), [&](TDataSet& row) {
        const int i = FindIndexNear(*this, RequiredText(row, "name"), {}, hint);
        if (i < 0)
            return;
        hint = i;
        Items(i)->AddEvent(Text(row, "type_desc"));
    });
    for (int i = 0; i < Count(); ++i)
        Items(i)->ParseDefinition();
    // The freshly read state is the baseline, so no item may count as changed after the refresh.
    ClearChanges(false);
}
