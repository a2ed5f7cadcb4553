#pragma once
// Engine-wide errors and constants of the DBF table engine.

#include "platform/sys/Exception.h"

#include <cstdint>
#include <string>

namespace dbf {

// Every failure of the engine.
class EDravelError : public Exception {
public:
    using Exception::Exception;
};

// Password problems of encrypted tables.
class EDravelEncryption : public Exception {
public:
    using Exception::Exception;
};

// Errors of the expression language.
class EDravelExpression : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char* kTrueChars = "TtYyJj";
inline constexpr const char* kFalseChars = "FfNn";
inline constexpr uint8_t kEofMark = 0x1A;
inline constexpr uint8_t kHeaderEnd = 0x0D;
inline constexpr char kPathDelimiter = '/';
inline constexpr uint8_t kBitMask[8] = {1, 2, 4, 8, 16, 32, 64, 128};
inline constexpr uint8_t kBitClear[8] = {254, 253, 251, 247, 239, 223, 191, 127};
inline constexpr const char* kDigits36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr const char* kTableExtension = ".DBF";
inline constexpr const char* kIndexExtension = ".ndx";

// Region-lock layouts of the dBase products (table, record, header and memo
// locks sit at different offsets in each).
enum class TdvLockProtocol { Default, DB4Lock, ClipLock, FoxLock };

// Where a table and its memo file are, when their paths do not follow from
// one another (work files without names): Table and Memo are used as given,
// BaseName is the table's name for memo headers and messages.
struct TdvFileNames {
    std::string Table;
    std::string Memo;
    std::string BaseName;
};

bool IsTrueChar(char c);
bool IsFalseChar(char c);

// Raise with a printf-style message; the engine's messages use only %s and
// integer conversions, so the C library's formatting is enough here.
[[noreturn]] void RaiseError(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseEncryption(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace dbf
