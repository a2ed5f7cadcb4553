/*
 * Ties the dialect libraries to the program in two separate places: RegisterAllDialects runs the
 * registration function of each library, and CreateSyntaxProvider maps a server kind straight to a
 * new provider object. The factory does not consult what was registered, so neither call depends
 * on the other having run first.
 */
#include "querybuilder/dialects/Dialects.h"

#include "querybuilder/dialects/access/vtACCESSSynProvider.h"
#include "querybuilder/dialects/db2/vtDB2SynProvider.h"
#include "querybuilder/dialects/firebird/vtFbSynProvider.h"
#include "querybuilder/dialects/interbase/vtIBSynProvider.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"
#include "querybuilder/dialects/oracle/vtOracleSynProvider.h"
#include "querybuilder/dialects/postgresql/vtPGSQLSynProvider.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"
#include "querybuilder/dialects/universal/vtUniversalSynProvider.h"

void RegisterAllDialects() {
    RegisterMSSQLSyntaxProvider();
    RegisterMSAccessSyntaxProvider();
    RegisterSQL92SyntaxProvider();
    RegisterMYSQLSyntaxProvider();
    RegisterOracleSyntaxProvider();
    RegisterDB2SyntaxProvider();
    // The universal dialect is reached by registration alone; no server kind in
    // CreateSyntaxProvider maps to it.
    RegisterUniversalSyntaxProvider();
    RegisterIBSyntaxProvider();
    RegisterFirebirdSyntaxProvider();
    RegisterPGSQLSyntaxProvider();
}

std::unique_ptr<TvtBaseSyntaxProvider> CreateSyntaxProvider(TServerKind kind) {
    switch (kind) {
        case TServerKind::SQLServer: return std::make_unique<TvtMSSQLSyntaxProvider>();
        case TServerKind::Access: return std::make_unique<TvtMSAccessSyntaxProvider>();
        case TServerKind::MySQL: return std::make_unique<TvtMYSQLSyntaxProvider>();
        case TServerKind::Oracle: return std::make_unique<TvtOracleSyntaxProvider>();
        case TServerKind::InterBase: return std::make_unique<TvtIBSyntaxProvider>();
        case TServerKind::Firebird: return std::make_unique<TvtFirebirdSyntaxProvider>();
        case TServerKind::PostgreSQL: return std::make_unique<TvtPGSQLSyntaxProvider>();
        case TServerKind::DB2: return std::make_unique<TvtDB2SyntaxProvider>();
        // Because of this default the compiler does not warn about a server kind that has no case,
        // so a newly added kind quietly gets SQL-92 until it is mapped above.
        default: return std::make_unique<TvtSQL92SyntaxProvider>();
    }
}
