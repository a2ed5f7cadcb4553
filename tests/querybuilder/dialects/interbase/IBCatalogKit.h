#pragma once
// What the InterBase and Firebird catalog tests share: a session of
// connection, metadata provider (the real ODBC one, over any connection),
// dialect, context and catalog, and a table of the catalog by its name.

#include <memory>
#include <string>
#include <utility>

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"

// The connection is opened by the test, before the session is used.
template <class Connection, class Dialect>
struct TIBFamilySession {
    Connection Db;
    TvtOdbcMetadataProvider Metadata{&Db};
    Dialect Provider;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    template <class... Args>
    explicit TIBFamilySession(Args&&... connectionArgs) : Db(std::forward<Args>(connectionArgs)...) {
        Context.SetSyntaxProvider(&Provider);
        Context.SetMetadataProvider(&Metadata);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~TIBFamilySession() { Container.reset(); }

    // A table of the catalog with the name as stored (its real name).
    TvtMetadataTable* AddTable(const std::string& name) {
        auto o = std::make_unique<TvtMetadataTable>(Container.get(), &Context);
        o->SetName(TastTokenIdentifier::CreateWith(&Context, true, name).get());
        TvtMetadataTable* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }
};
