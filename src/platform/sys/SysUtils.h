#pragma once
// Delphi-style string, number and file routines. Strings are UTF-8; the
// "Ansi" variants work on whole code points, the plain ones on ASCII only,
// as their Delphi namesakes do. Paths use "/".

#include "platform/sys/Exception.h"

#include <cstdint>
#include <string>
#include <string_view>

// A failed operating-system call; ErrorCode is the errno value.
class EOSError : public Exception {
public:
    EOSError(std::string message, int errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

// ---- Text ----

// Without leading/trailing characters of code 32 or less (blanks and controls).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// ASCII letters only.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Every letter of the UTF-8 text.
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

// <0, 0, >0. CompareStr is byte order; CompareText ignores ASCII case;
// AnsiCompareText ignores the case of every letter.
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// 1-based byte position of `sub` in `s`, 0 when absent (or `sub` is empty).
size_t Pos(std::string_view sub, std::string_view s);

// The text in `quote` characters, inner quote characters doubled.
std::string QuotedStr(std::string_view s);  // '...'
std::string AnsiQuotedStr(std::string_view s, char quote);
// The reverse: when `s` starts with `quote`, the text up to the closing quote
// with doubled quotes made single; otherwise `s` unchanged.
std::string AnsiDequotedStr(std::string_view s, char quote);

enum TReplaceFlags : unsigned { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
constexpr TReplaceFlags operator|(TReplaceFlags a, TReplaceFlags b) {
    return static_cast<TReplaceFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
// rfIgnoreCase compares ASCII letters without case.
std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          TReplaceFlags flags);

// ---- Integers ----

std::string IntToStr(int64_t value);
void AppendIntToStr(std::string& out, int64_t value);
// Upper-case hexadecimal, at least `digits` digits; a negative value is
// written as its 64-bit two's complement.
std::string IntToHex(int64_t value, int digits);
// A 64-bit hash of the bytes (FNV-1a) that every process and every build
// computes alike, for names made from a text.
uint64_t StableHash(std::string_view bytes);

// Decimal with optional sign, or hexadecimal after "$", "0x" or "0X" (as in
// Delphi); blanks around the number are allowed. Anything else, or a value out
// of range, is refused: Str* throws EConvertError "'<text>' is not a valid
// integer value", Try* returns false, *Def gives the default.
bool TryStrToInt(std::string_view s, int& value);
bool TryStrToInt64(std::string_view s, int64_t& value);
int StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int StrToIntDef(std::string_view s, int defaultValue);
int64_t StrToInt64Def(std::string_view s, int64_t defaultValue);

// ---- Operating-system errors ----

// errno of the calling thread, and the system's text for an error code.
int GetLastError();
std::string SysErrorMessage(int errorCode);
// Throws EOSError "<context>: <system text>" for the current errno.
[[noreturn]] void RaiseLastOSError(const std::string& context);

// ---- Paths (separator "/") ----

constexpr char PathDelim = '/';

// Folder part with its trailing "/" ("" when there is none).
std::string ExtractFilePath(std::string_view fileName);
// Folder part without the trailing "/" (except for the root "/").
std::string ExtractFileDir(std::string_view fileName);
std::string ExtractFileName(std::string_view fileName);
// The extension with its dot, "" when the name part has none.
std::string ExtractFileExt(std::string_view fileName);
// The name with its extension replaced (`ext` includes the dot, or is empty).
std::string ChangeFileExt(std::string_view fileName, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// Absolute path: relative names are taken from the current folder; "." and
// ".." parts are resolved by text. The file system is not consulted.
std::string ExpandFileName(std::string_view fileName);
std::string GetCurrentDir();

// ---- Files ----

bool FileExists(const std::string& fileName);       // a file (not a folder)
bool DirectoryExists(const std::string& dirName);
// Creates the folder and every missing parent. False on failure, errno set.
bool ForceDirectories(const std::string& dirName);
// False on failure, errno set (use SysErrorMessage(GetLastError())).
bool DeleteFile(const std::string& fileName);
bool RemoveDir(const std::string& dirName);
bool RenameFile(const std::string& oldName, const std::string& newName);
// -1 when the file cannot be examined.
int64_t FileSize(const std::string& fileName);
