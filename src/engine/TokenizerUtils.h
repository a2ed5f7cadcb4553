#pragma once
// Picks the SQL tokenizer dialect by server kind, and reads the Oracle
// connect-as text.

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/ServerKind.h"
#include "engine/uTokenizer.h"

class TokenizerHelper {
public:
    // SQL Server and Access: Transact-SQL; InterBase and Firebird share one;
    // Oracle, MySQL, PostgreSQL and DB2 their own; any other kind the
    // generic dialect.
    static std::unique_ptr<TTokenizer> CreateTokenizer(TServerKind serverKind);
};

class TConnectAsUserHelper {
public:
    // 1 for "SYSDBA", 2 for "SYSOPER" (without regard to case), else 0.
    static int ConnectAsFromName(std::string_view text);
};
