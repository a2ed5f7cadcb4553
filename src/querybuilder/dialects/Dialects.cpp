#include "querybuilder/dialects/Dialects.h"

#include "querybuilder/dialects/access/vtACCESSSynProvider.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

void RegisterAllDialects() {
    RegisterMSSQLSyntaxProvider();
    RegisterMSAccessSyntaxProvider();
}

std::unique_ptr<TvtBaseSyntaxProvider> CreateSyntaxProvider(TServerKind kind) {
    switch (kind) {
        case TServerKind::SQLServer: return std::make_unique<TvtMSSQLSyntaxProvider>();
        case TServerKind::Access: return std::make_unique<TvtMSAccessSyntaxProvider>();
        default: return nullptr;
    }
}
