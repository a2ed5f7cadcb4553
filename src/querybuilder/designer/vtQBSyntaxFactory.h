#pragma once
// The query dialogs' syntax-provider factory: the dialect of a connection's
// server kind, a new provider owned by the caller, or none when that
// dialect is not built yet. Then the dialogs keep their SQL view, Execute,
// open and save, and disable the design view with the message below.
//
// Tests replace the factory (SetSyntaxProviderFactoryForTesting) to hand
// the dialogs the test dialect over their SQLite database.

#include "engine/ServerKind.h"

#include <functional>
#include <memory>
#include <string>

class TvtBaseSyntaxProvider;

namespace VTRHelper {

std::unique_ptr<TvtBaseSyntaxProvider> CreateSyntaxProvider(TServerKind kind);

using TSyntaxProviderFactory = std::function<std::unique_ptr<TvtBaseSyntaxProvider>(TServerKind)>;
// Installs a factory in place of the registered dialects; an empty one
// restores them. Answers the factory it replaces.
TSyntaxProviderFactory SetSyntaxProviderFactoryForTesting(TSyntaxProviderFactory factory);

// The server family's name as the user knows it ("Oracle").
std::string ServerKindName(TServerKind kind);
// "The design view is not available for <family> databases yet: its SQL
// dialect is not built. The SQL view, Execute, open and save work."
std::string DesignViewUnavailableMessage(TServerKind kind);

}  // namespace VTRHelper
