/*
 * Builds and scans T-SQL text for procedures and functions. The scanning helpers share one
 * quote-aware search to split a parameter list and to find where a default begins, while the
 * comment helpers turn a parameter's old and new comment into extended property statements. Those
 * statements share one target text, so add, update and drop address a parameter the same way. For
 * CLR modules, a catalog row fills the fields from which the EXTERNAL NAME clause is later
 * composed.
 */
#include "catalog/ModuleText.h"

#include "catalog/CatalogRows.h"
#include "catalog/MSSQLObjects.h"
#include "platform/sys/SysUtils.h"

#include <algorithm>

namespace moduletext {

void AppendBlock(std::string& script, const std::string& statement) {
    if (statement.empty())
        return;
    if (!script.empty())
        script += "\r\n\r\n";
    script += statement;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    size_t p = 0;
    while ((p = text.find(from, p)) != std::string::npos) {
        text.replace(p, from.size(), to);
        // Moving past the inserted text keeps a replacement that contains the pattern from
        // matching again: "a" to "aa" turns "aba" into "aabaa" and stops. `from` must not be
        // empty, since an empty pattern matches at every position.
        p += to.size();
    }
    return text;
}

namespace {

// The 1-based position of the first `what` outside quotes, brackets and
// parentheses; 0 when there is none. `open` tells whether the text ends
// inside a quoted string or name.
int FindOutside(std::string_view text, char what, bool& open) {
    char closing = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (closing) {
            if (c == closing)
                closing = 0;
        } else if (c == '\'' || c == '"') {
            closing = c;
        } else if (c == '[') {
            closing = ']';
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == what && depth <= 0) {
            open = false;
            return static_cast<int>(i) + 1;
        }
    }
    open = closing != 0;
    return 0;
}

}  // namespace

// For "decimal(10, 2), @b int" the comma at depth 1 is skipped and the result is 15.
int FindListComma(std::string_view text) {
    bool open = false;
    return FindOutside(text, ',', open);
}

int FindListEquals(std::string_view text) {
    bool open = false;
    // In "@b varchar(10) = 'x'" the sign is at index 15, so `at` is 16, which as an offset is the
    // first character after it.
    const int at = FindOutside(text, '=', open);
    if (at == 0)
        return 0;
    // A value that runs into an unclosed quote or bracket is no default.
    FindOutside(text.substr(at), '\0', open);
    return open ? 0 : at;
}

int32_t SizeFromLength(const std::string& typeName, int32_t size, int64_t length) {
    static const char* const kSized[] = {"char", "varchar", "nchar", "nvarchar", "binary", "varbinary"};
    const std::string lower = LowerCase(typeName);
    if (size != 0 || length == 0 || std::find(std::begin(kSized), std::end(kSized), lower) == std::end(kSized))
        return size;
    // Only positive lengths are halved: nvarchar with 100 bytes gives 50, while the -1 of max
    // would become 0 by integer division.
    if ((lower == "nchar" || lower == "nvarchar") && length > 0)
        length /= 2;
    return static_cast<int32_t>(length);
}

namespace {

std::string CommentTarget(const TMSArgument& argument, const char* kind, const std::string& moduleName) {
    const TMSBaseItem* module = argument.GetOwnerItem();
    return "'" + catalogrows::OwnerWordOf(module) + "', '" + QuoteSqlString(module ? module->Owner() : std::string()) +
           "', '" + kind + "', '" + QuoteSqlString(moduleName) + "', 'parameter', '" + QuoteSqlString(argument.Name()) +
           "'";
}

std::string AddSQL(const TMSArgument& argument, const char* kind, const std::string& moduleName) {
    return "EXEC sp_addextendedproperty 'MS_Description', N'" + QuoteSqlString(argument.Comment()) + "', " +
           CommentTarget(argument, kind, moduleName) + "\r\nGO";
}

}  // namespace

std::string ParameterCommentCreateSQL(const TMSArgument& argument, const char* kind) {
    if (argument.Comment().empty())
        return {};
    const TMSBaseItem* module = argument.GetOwnerItem();
    return AddSQL(argument, kind, module ? module->Name() : std::string());
}

std::string ParameterCommentChangeSQL(const TMSArgument& argument, const char* kind, const std::string& moduleName,
                                      bool force) {
    // An unchanged comment yields nothing, even with `force`.
    if (!SupportsExtendedProperties(catalogrows::ServerMajor(argument.GetOwnerItem())) ||
        argument.Comment() == argument.OldComment())
        return {};
    // With no old comment, or with `force`, the property is taken as absent on the server: a new
    // comment is added, and an empty one needs no statement because there is nothing to drop.
    if (argument.OldComment().empty() || force)
        return argument.Comment().empty() ? std::string() : AddSQL(argument, kind, moduleName);
    if (!argument.Comment().empty())
        return "EXEC sp_updateextendedproperty 'MS_Description', N'" + QuoteSqlString(argument.Comment()) + "', " +
               CommentTarget(argument, kind, moduleName) + "\r\nGO";
    return "EXEC sp_dropextendedproperty 'MS_Description', " + CommentTarget(argument, kind, moduleName) + "\r\nGO";
}

}  // namespace moduletext

using namespace catalogrows;

void TMSClrModule::LoadFromRow(TDataSet& ds) {
    IsClr = true;
    const int64_t principal = Int(ds, "execute_as_principal_id");
    // -2 selects the owner, 0 the caller and any other id a named user. User is cleared in the
    // first two cases, so a reload keeps no earlier name.
    Context = principal == -2 ? msecOwner : principal != 0 ? msecUser : msecCaller;
    User = Context == msecUser ? Text(ds, "execas") : std::string();
    Assembly = Text(ds, "assembly");
    Class = Text(ds, "assembly_class");
    Method = Text(ds, "assembly_method");
}

std::string TMSClrModule::ExternalName() const { return "EXTERNAL NAME " + BracketedPath(Assembly, Class, Method); }
