#pragma once
// What the SQL-92 catalog tests share: a session of connection, metadata
// provider, dialect (UseInformationSchema on), context and catalog, and a
// table object of the catalog named by its parts.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtNames.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/dialects/sql92/vtSQL92SynProvider.h"

// The connection is opened by the test, before the session is used.
template <class Connection, class Provider = TvtOdbcMetadataProvider>
struct TSQL92Session {
    Connection Db;
    Provider Metadata{&Db};
    TvtSQL92SyntaxProvider Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    TSQL92Session() {
        Dialect.UseInformationSchema = true;
        Context.SetSyntaxProvider(&Dialect);
        Context.SetMetadataProvider(&Metadata);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~TSQL92Session() { Container.reset(); }
};

// A table of the container named by database (empty: none), schema and name,
// each one part as it is (quoted where written).
inline TvtMetadataTable* AddTable(TvtMetadataContainer& container, const std::string& db, const std::string& schema,
                                  const std::string& name) {
    TvtBaseSQLContext* c = container.GetContext();
    auto o = std::make_unique<TvtMetadataTable>(&container, c);
    if (!db.empty()) {
        auto n = TastNodeBase::New<TSQLQualifiedName>(c);
        n->AddIdentifierPart(db, false);
        o->SetDatabase(n.get());
    }
    o->SetSchema(TastTokenIdentifier::CreateWith(c, false, schema).get());
    o->SetName(TastTokenIdentifier::CreateWith(c, false, name).get());
    TvtMetadataTable* raw = o.get();
    container.AddObject(std::move(o));
    return raw;
}
