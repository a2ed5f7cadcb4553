#pragma once
// The SQL dialects this program has. RegisterAllDialects adds each one to the
// query builder's provider list once (the program calls it at start-up, the
// tests may call it again); CreateSyntaxProvider is the factory the query
// dialogs use: the dialect of a connection's server kind, a new provider with
// default settings owned by the caller.
//
// Adding a dialect library: register it in RegisterAllDialects, map its
// server kind in CreateSyntaxProvider and add the library to tw_qbdialects.

#include <memory>

#include "engine/ServerKind.h"

class TvtBaseSyntaxProvider;

void RegisterAllDialects();

// Server kinds without a dialect of their own (None, NoViews7, NoViews8 and
// every number not listed) get the SQL-92 dialect. Never nullptr.
std::unique_ptr<TvtBaseSyntaxProvider> CreateSyntaxProvider(TServerKind kind);
