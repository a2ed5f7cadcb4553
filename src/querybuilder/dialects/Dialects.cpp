#include "querybuilder/dialects/Dialects.h"

#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"

void RegisterAllDialects() {
    RegisterMSSQLSyntaxProvider();
}

std::unique_ptr<TvtBaseSyntaxProvider> CreateSyntaxProvider(TServerKind kind) {
    switch (kind) {
        case TServerKind::SQLServer: return std::make_unique<TvtMSSQLSyntaxProvider>();
        default: return nullptr;
    }
}
