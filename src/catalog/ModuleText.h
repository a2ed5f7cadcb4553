#pragma once
// Text helpers shared by the module classes (procedures, functions): script
// blocks, header scans and the comment statements of parameters.

#include "catalog/MSSQLMeta.h"

#include <string>
#include <string_view>

namespace moduletext {

// Appends a statement after a blank line (nothing for an empty one).
void AppendBlock(std::string& script, const std::string& statement);
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
inline bool IsNameBreak(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
// The 1-based position of the first comma outside quotes, brackets and the
// parentheses of a type such as decimal(10, 2); 0 when there is none.
int FindListComma(std::string_view text);
// The same for the "=" before a default; 0 also when the text after it ends
// inside a quoted string or name.
int FindListEquals(std::string_view text);
// The size of a character or binary parameter from its byte length when the
// precision column gives 0 (SQL Server 2005 on): halved for nchar and
// nvarchar, -1 for max.
int32_t SizeFromLength(const std::string& typeName, int32_t size, int64_t length);
// The MS_Description statements of a parameter of a procedure or function
// (kind "procedure" or "function"): the add form for a create script, and
// the add, update or drop form for a changed comment.
std::string ParameterCommentCreateSQL(const TMSArgument& argument, const char* kind);
std::string ParameterCommentChangeSQL(const TMSArgument& argument, const char* kind, const std::string& moduleName,
                                      bool force);
// "@a int,\r\n@b varchar(10) = 'x'": every parameter with its declaration.
template <class List>
std::string DeclarationList(const List& arguments) {
    std::string list;
    for (const auto& a : arguments)
        list += a->Name() + " " + a->GetDeclaration() + ",\r\n";
    if (!list.empty())
        list.resize(list.size() - 3);
    return list;
}

}  // namespace moduletext
