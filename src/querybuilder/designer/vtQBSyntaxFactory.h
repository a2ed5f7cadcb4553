#pragma once
// The query dialogs' syntax-provider factory: the dialect of a connection's
// server kind, a new provider owned by the caller. Every server kind has
// one (the SQL-92 dialect for those without their own), so the dialogs'
// design view is always there.
//
// Tests replace the factory (SetSyntaxProviderFactoryForTesting) to hand
// the dialogs the test dialect over their SQLite database.

#include "engine/ServerKind.h"

#include <functional>
#include <memory>

class TvtBaseSyntaxProvider;

namespace VTRHelper {

// Never nullptr.
std::unique_ptr<TvtBaseSyntaxProvider> CreateSyntaxProvider(TServerKind kind);

using TSyntaxProviderFactory = std::function<std::unique_ptr<TvtBaseSyntaxProvider>(TServerKind)>;
// Installs a factory in place of the registered dialects; an empty one
// restores them. The factory must answer a provider for every kind: the
// dialogs rely on one. Answers the factory it replaces.
TSyntaxProviderFactory SetSyntaxProviderFactoryForTesting(TSyntaxProviderFactory factory);

}  // namespace VTRHelper
