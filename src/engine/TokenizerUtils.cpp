#include "engine/TokenizerUtils.h"

#include "platform/sys/Utf8.h"

std::unique_ptr<TTokenizer> TokenizerHelper::CreateTokenizer(uint8_t serverKind) {
    switch (serverKind) {
        case 1: case 2: return std::make_unique<TMSSQLTokenizer>();
        case 3: return std::make_unique<TOraTokenizer>();
        case 4: case 10: return std::make_unique<TIBTokenizer>();
        case 5: return std::make_unique<TMySQLTokenizer>();
        case 6: return std::make_unique<TPgSQLTokenizer>();
        case 9: return std::make_unique<TDB2Tokenizer>();
        default: return std::make_unique<TSQLTokenizer>();
    }
}

int TConnectAsUserHelper::ConnectAsFromName(std::string_view text) {
    if (Utf8SameText(text, "SYSDBA")) return 1;
    if (Utf8SameText(text, "SYSOPER")) return 2;
    return 0;
}
