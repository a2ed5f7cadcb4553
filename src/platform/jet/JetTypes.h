#pragma once
// Column types of a Jet 4 (Access 2000-2003) table and the Jet SQL type names
// that map to them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Exception.h"

namespace jet {

// Every failure of the Jet file layer: a file that cannot be created or read,
// a name or value the format cannot hold, a table that already exists.
class EJetError : public Exception {
public:
    using Exception::Exception;
};

// The column types a Jet 4 table can hold, with their on-disk type codes.
enum class TJetColumnType : uint8_t {
    Boolean = 0x01,   // yes/no, kept in the row's null mask; never null
    Byte = 0x02,      // 0..255
    Integer = 0x03,   // 16-bit
    Long = 0x04,      // 32-bit
    Currency = 0x05,  // 64-bit integer scaled by 10,000
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,  // TDateTime
    Binary = 0x09,    // up to 255 bytes
    Text = 0x0A,      // up to 255 characters
    LongBinary = 0x0B,  // OLE object
    Memo = 0x0C,
    Guid = 0x0F,
    Decimal = 0x10,   // exact, up to 28 digits
};

struct TJetColumnDef {
    std::string Name;
    TJetColumnType Type = TJetColumnType::Text;
    int Size = 0;         // characters of Text, bytes of Binary; 0 elsewhere
    int Precision = 0;    // Decimal only
    int Scale = 0;        // Decimal only
    bool AutoIncrement = false;  // Long counter numbered 1, 2, ... by the inserter

    TJetColumnDef() = default;
    TJetColumnDef(std::string name, TJetColumnType type, int size = 0)
        : Name(std::move(name)), Type(type), Size(size) {}
};

// Limits of the format.
constexpr int kMaxNameLength = 64;      // characters of a table or column name
constexpr int kMaxColumns = 255;
constexpr int kMaxTextSize = 255;       // characters of a Text column
constexpr int kMaxBinarySize = 255;     // bytes of a Binary column
constexpr int kMaxDecimalPrecision = 28;

// Parses a Jet SQL column type as CREATE TABLE writes it: "varchar(50)",
// "char(10)", "text(20)", "memo", "longtext", "byte", "smallint", "short",
// "integer", "int", "long", "counter", "autoincrement", "single", "real",
// "float", "double", "currency", "money", "datetime", "date", "time",
// "bit", "logical", "yesno", "binary(16)", "varbinary(16)", "image",
// "longbinary", "oleobject", "guid", "uniqueidentifier", "decimal(p,s)",
// "numeric(p,s)". Case and blanks around the parts do not matter. "integer" is
// Jet's 32-bit Long, as in Jet SQL. Throws EJetError for anything else.
TJetColumnDef ParseJetType(std::string_view name, std::string_view typeText);

// A CREATE TABLE statement of Jet SQL: "create table [Name](\r\n[col] type,
// \r\n[col] type)". Names are bare words or in square brackets; the types
// are those ParseJetType reads. Throws EJetError for anything else.
struct TJetCreateTable {
    std::string TableName;
    std::vector<TJetColumnDef> Columns;
};
TJetCreateTable ParseCreateTable(std::string_view sql);

// The Jet SQL name of a column type, as ParseJetType reads it back.
std::string JetTypeName(const TJetColumnDef& column);

// Fixed bytes of a value in the row; 0 for variable-length and Boolean columns.
int FixedLength(TJetColumnType type);
bool IsVariableLength(TJetColumnType type);
bool IsLongValue(TJetColumnType type);  // Memo and LongBinary

}  // namespace jet
