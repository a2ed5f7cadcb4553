/*
 * Creates syntax providers through a replaceable function object held in one static, falling back
 * to the global CreateSyntaxProvider while that object is empty.
 */
#include "querybuilder/designer/vtQBSyntaxFactory.h"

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
    // The leading :: names the global function, not this one of the same name.
    return ::CreateSyntaxProvider(kind);
}

TSyntaxProviderFactory SetSyntaxProviderFactoryForTesting(TSyntaxProviderFactory factory) {
    TSyntaxProviderFactory previous = std::move(Installed());
    Installed() = std::move(factory);
    return previous;
}

}  // namespace VTRHelper
