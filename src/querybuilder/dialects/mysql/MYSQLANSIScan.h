#pragma once
// The scanner of servers in ANSI_QUOTES mode: a text in double quotes is a
// name (myDoubleQuotedIdentifier), also right after '?', ':' and '@'.

#include "querybuilder/dialects/mysql/MYSQLScan.h"

class MYSQLANSIScanner : public MYSQLScanner {
public:
    MYSQLANSIScanner() : MYSQLScanner(true) {}
};
