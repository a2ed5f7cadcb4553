/*
 * Maps a server kind to a new tokenizer of the matching SQL dialect, owned by the caller, and
 * turns a connect-as text into its number.
 */
#include "engine/TokenizerUtils.h"

#include "platform/sys/Utf8.h"

std::unique_ptr<TTokenizer> TokenizerHelper::CreateTokenizer(TServerKind serverKind) {
    switch (serverKind) {
        case TServerKind::SQLServer: case TServerKind::Access: return std::make_unique<TMSSQLTokenizer>();
        case TServerKind::Oracle: return std::make_unique<TOraTokenizer>();
        case TServerKind::InterBase: case TServerKind::Firebird: return std::make_unique<TIBTokenizer>();
        case TServerKind::MySQL: return std::make_unique<TMySQLTokenizer>();
        case TServerKind::PostgreSQL: return std::make_unique<TPgSQLTokenizer>();
        case TServerKind::DB2: return std::make_unique<TDB2Tokenizer>();
        // Takes in None, the two kinds without views and any number outside the enumeration, so
        // the result is never null.
        default: return std::make_unique<TSQLTokenizer>();
    }
}

int TConnectAsUserHelper::ConnectAsFromName(std::string_view text) {
    if (Utf8SameText(text, "SYSDBA")) return 1;
    if (Utf8SameText(text, "SYSOPER")) return 2;
    return 0;
}
