#include "querybuilder/designer/vtQBSyntaxFactory.h"

#include "platform/sys/AppServices.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/dialects/Dialects.h"

namespace VTRHelper {

namespace {

TSyntaxProviderFactory& Installed() {
    static TSyntaxProviderFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<TvtBaseSyntaxProvider> CreateSyntaxProvider(TServerKind kind) {
    if (Installed())
        return Installed()(kind);
    return ::CreateSyntaxProvider(kind);
}

TSyntaxProviderFactory SetSyntaxProviderFactoryForTesting(TSyntaxProviderFactory factory) {
    TSyntaxProviderFactory previous = std::move(Installed());
    Installed() = std::move(factory);
    return previous;
}

std::string ServerKindName(TServerKind kind) {
    switch (kind) {
    case TServerKind::SQLServer: return "SQL Server";
    case TServerKind::Access: return "Access";
    case TServerKind::Oracle: return "Oracle";
    case TServerKind::InterBase: return "InterBase";
    case TServerKind::MySQL: return "MySQL";
    case TServerKind::PostgreSQL: return "PostgreSQL";
    case TServerKind::DB2: return "DB2";
    case TServerKind::Firebird: return "Firebird";
    default: return "SQL-92";
    }
}

std::string DesignViewUnavailableMessage(TServerKind kind) {
    return FormatLocalizedString("sDesignViewNotBuilt",
                                 "The design view is not available for %s databases yet: their SQL dialect is not "
                                 "built. The SQL view, Execute, open and save work.",
                                 {ServerKindName(kind)});
}

}  // namespace VTRHelper
