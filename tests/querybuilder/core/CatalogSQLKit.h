#pragma once
// What the catalog-query tests share: a dialect that answers its default
// database and schemas from the server (as the real dialects do through the
// catalog routines), a session of connection, ODBC metadata provider,
// context and catalog, and one-line dumps of objects and relations.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "CatalogKit.h"
#include "querybuilder/core/vtQBOdbcMetaProvider.h"

namespace catsqlkit {

using Set = std::set<std::string>;

// A dialect that answers its default database and schemas from the server,
// as the real dialects do through the catalog routines.
class ServerDialect : public catalogkit::FlexDialect {
public:
    std::function<std::unique_ptr<TSQLQualifiedName>(TvtBaseSQLContext&)> DefaultDatabase;
    std::function<bool(TvtBaseSQLContext&, TSQLIdentifiersCollection&)> DefaultSchemas;
    std::unique_ptr<TSQLQualifiedName> GetDefaultDatabaseName(TvtBaseSQLContext& c) override {
        return DefaultDatabase ? DefaultDatabase(c) : nullptr;
    }
    void GetDefaultSchemaNames(TvtBaseSQLContext& c, TSQLIdentifiersCollection& l) override {
        if (DefaultSchemas) DefaultSchemas(c, l);
    }
};

template <class Connection>
struct SessionOf {
    Connection Db;
    TvtOdbcMetadataProvider Provider{&Db};
    ServerDialect Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;

    SessionOf() {
        Context.SetSyntaxProvider(&Dialect);
        Context.SetMetadataProvider(&Provider);
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    ~SessionOf() { Container.reset(); }
    void Reset() {
        Container.reset();
        Container = std::make_unique<TvtMetadataContainer>(&Context);
    }
    std::unique_ptr<TSQLQualifiedName> Name(const std::string& text) {
        auto n = TastNodeBase::New<TSQLQualifiedName>(&Context);
        n->AddIdentifierPart(text, true);
        return n;
    }
};

inline std::string Kind(const TvtMetadataObject& o) { return o.GetXMLTag(); }

// "kind|schema|name" of every object (with "|system" for system objects).
inline Set Objects(TvtMetadataContainer& c, bool withSystem = false, bool withDatabase = false) {
    Set out;
    for (int i = 0; i < c.GetCount(); ++i) {
        const TvtMetadataObject* o = c.GetObject(i);
        std::string line = Kind(*o) + "|";
        if (withDatabase) line += o->GetDatabase().GetUnquotedText() + "|";
        line += o->GetSchema().GetText() + "|" + o->GetName().GetText();
        if (withSystem && o->System) line += "|system";
        out.insert(line);
    }
    return out;
}

inline std::string FieldList(const TvtMetadataQualifiedNamesList& l) {
    std::string s;
    for (int i = 0; i < l.Count(); ++i) s += (i ? ";" : "") + l.Items(i)->GetUnquotedText();
    return s;
}

// "key schema.table(cols) <- child schema.table(cols)", one per relation.
inline std::multiset<std::string> Relations(TvtMetadataContainer& c) {
    std::multiset<std::string> out;
    for (int i = 0; i < c.GetCount(); ++i) {
        TvtMetadataObject* o = c.GetObject(i);
        for (int k = 0; k < o->GetRelations().GetCount(); ++k) {
            const TvtMetadataRelation* r = o->GetRelations().GetRelation(k);
            out.insert(o->GetSchema().GetText() + "." + o->GetName().GetText() + "(" + FieldList(r->KeyFields) +
                       ") <- " + r->GetChildSchema().GetText() + "." + r->GetChildName().GetText() + "(" +
                       FieldList(r->ChildFields) + ")");
        }
    }
    return out;
}


}  // namespace catsqlkit
