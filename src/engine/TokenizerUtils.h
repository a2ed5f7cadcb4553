#pragma once
// Picks the SQL tokenizer dialect by server kind, and reads the Oracle
// connect-as text.

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/uTokenizer.h"

class TokenizerHelper {
public:
    // 1, 2 SQL Server; 3 Oracle; 4, 10 InterBase/Firebird; 5 MySQL;
    // 6 PostgreSQL; 9 DB2; any other kind the generic dialect.
    static std::unique_ptr<TTokenizer> CreateTokenizer(uint8_t serverKind);
};

class TConnectAsUserHelper {
public:
    // 1 for "SYSDBA", 2 for "SYSOPER" (without regard to case), else 0.
    static int ConnectAsFromName(std::string_view text);
};
