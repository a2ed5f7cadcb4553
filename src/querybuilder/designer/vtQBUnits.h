#pragma once
// The one start-up of the query builder, in this order: the language manager
// with the twelve built-in language files (each loaded and parsed at once),
// the core's message localizer (section "Vantrel"), the dialects' syntax
// providers, the event metadata provider class. Shutdown frees the language
// manager and the localizer in reverse order; the provider registrations stay
// for the life of the process.
//
// A missing or unreadable language file is a start-up error naming it
// (EResNotFound, "Resource GERMAN.LNG not found"); nothing is then left
// started.

// Registers the embedded language files (generated at build time).
void RegisterQueryBuilderLanguageResources();

void InitializeQueryBuilderUnits();
void FinalizeQueryBuilderUnits();

// Start-up for the life of a scope (the program's main, a test program).
class TvtQueryBuilderUnits {
public:
    TvtQueryBuilderUnits() { InitializeQueryBuilderUnits(); }
    ~TvtQueryBuilderUnits() { FinalizeQueryBuilderUnits(); }
    TvtQueryBuilderUnits(const TvtQueryBuilderUnits&) = delete;
    TvtQueryBuilderUnits& operator=(const TvtQueryBuilderUnits&) = delete;
};
