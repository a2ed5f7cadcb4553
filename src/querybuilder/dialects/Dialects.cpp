#include "querybuilder/dialects/Dialects.h"

#include "querybuilder/dialects/access/vtACCESSSynProvider.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "querybuilder/dialects/mysql/vtMYSQLSynProvider.h"

void RegisterAllDialects() {
    RegisterMSSQLSyntaxProvider();
    RegisterMSAccessSyntaxProvider();
    RegisterMYSQLSyntaxProvider();
}

std::unique_ptr<TvtBaseSyntaxProvider> CreateSyntaxProvider(TServerKind kind) {
    switch (kind) {
        case TServerKind::SQLServer: return std::make_unique<TvtMSSQLSyntaxProvider>();
        case TServerKind::Access: return std::make_unique<TvtMSAccessSyntaxProvider>();
        case TServerKind::MySQL: return std::make_unique<TvtMYSQLSyntaxProvider>();
        default: return nullptr;
    }
}
