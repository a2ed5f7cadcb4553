#include "querybuilder/dialects/Dialects.h"

#include "querybuilder/dialects/access/vtACCESSSynProvider.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

void RegisterAllDialects() {
    RegisterMSSQLSyntaxProvider();
    RegisterMSAccessSyntaxProvider();
    RegisterSQL92SyntaxProvider();
    RegisterMYSQLSyntaxProvider();
}

std::unique_ptr<TvtBaseSyntaxProvider> CreateSyntaxProvider(TServerKind kind) {
    switch (kind) {
        case TServerKind::SQLServer: return std::make_unique<TvtMSSQLSyntaxProvider>();
        case TServerKind::Access: return std::make_unique<TvtMSAccessSyntaxProvider>();
        case TServerKind::MySQL: return std::make_unique<TvtMYSQLSyntaxProvider>();
        // Kinds with a dialect of their own that is not built yet: no provider.
        case TServerKind::Oracle:
        case TServerKind::InterBase:
        case TServerKind::PostgreSQL:
        case TServerKind::DB2:
        case TServerKind::Firebird: return nullptr;
        default: return std::make_unique<TvtSQL92SyntaxProvider>();
    }
}
