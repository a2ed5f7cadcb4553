#pragma once
// A catalog over the test dialect for the catalog, XML and binding tests.

#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/TestDialect.h"
#include "querybuilder/core/TestSelectDialect.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtSQLContext.h"

namespace catalogkit {

// A dialect whose schema and database support can be switched off.
class FlexDialect : public TestSyntaxProvider {
public:
    bool Schemas = true;
    bool Databases = true;
    bool SupportsSchemas() const override { return Schemas; }
    bool SupportsDatabases() const override { return Databases; }
};

// A catalog over a dialect: the test dialect whose schema and database
// support can be switched off (Catalog), or the SELECT dialect, whose FROM
// sources make virtual objects (SelectCatalog).
template <class TDialect>
struct CatalogOver {
    TDialect Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    CatalogOver() {
        Context.SetSyntaxProvider(&Dialect);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~CatalogOver() { Container.reset(); }

    std::unique_ptr<TSQLQualifiedName> Name(const std::string& text) { return Context.ParseQualifiedName(text); }
    std::unique_ptr<TastTokenIdentifier> Id(const std::string& text) { return Context.StrToIdentifier(text); }

    // Adds an object "db.schema.name" (parts may be empty) with the columns.
    template <class T = TvtMetadataTable>
    T* Add(const std::string& database, const std::string& schema, const std::string& name,
           const std::vector<std::string>& columns = {}) {
        auto o = std::make_unique<T>(Container.get(), &Context);
        if (!database.empty()) o->SetDatabase(Name(database).get());
        if (!schema.empty()) o->SetSchema(Id(schema).get());
        o->SetName(Id(name).get());
        for (const auto& c : columns) o->GetFields().AddFieldByName(c);
        T* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }

    void SetDefaults(const std::string& database, const std::vector<std::string>& schemas) {
        Container->SetDefaultDatabase(database.empty() ? nullptr : Name(database).get());
        Container->DefaultSchemas().Clear();
        for (const auto& s : schemas) Container->DefaultSchemas().AddIdentifierText(s);
    }
};

using Catalog = CatalogOver<FlexDialect>;
using SelectCatalog = CatalogOver<TestSelectSyntaxProvider>;

}  // namespace catalogkit
