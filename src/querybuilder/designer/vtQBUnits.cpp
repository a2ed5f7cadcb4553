/*
 * Starts and stops the services the query builder shares across the process, registering the
 * language files before the language manager starts.
 */
#include "querybuilder/designer/vtQBUnits.h"

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBEventMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLFrom.h"
#include "querybuilder/core/vtQBLocalizer.h"
#include "querybuilder/dialects/Dialects.h"

void InitializeQueryBuilderUnits()
{
    // The static runs its initializer once for the process, so a second start after a shutdown
    // does not register again. If the initializer throws, the next call tries anew.
    static const bool resources = [] {
        RegisterQueryBuilderLanguageResources();
        return true;
    }();
    (void)resources;
    InitializeLanguageManager();
    InitializeQBLocalizer();
    // Registrations last for the process: made once, however often the
    // units start.
    static const bool registered = [] {
        RegisterAllDialects();
        RegisterEventMetadataProvider();
        return true;
    }();
    (void)registered;
}

void FinalizeQueryBuilderUnits()
{
    FinalizeQBLocalizer();
    FinalizeLanguageManager();
}
