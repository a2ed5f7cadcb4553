#pragma once
// The query designer over a dialect, with tables in its catalog under the
// names the dialect's server keeps (folded as it folds them), their columns
// typed as the query dialog passes them where the table gives a type.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Exception.h"
#include "platform/sys/SysUtils.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtQBUnionParts.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/dialects/EveryDialect.h"

struct TDesignerColumn {
    const char* Name;
    TFieldType Type = ftUnknown;
    const char* TypeName = "";
};

struct TDesignerTable {
    const char* Name;
    std::vector<TDesignerColumn> Columns;
};

struct TDesignerOver {
    std::string Dialect;
    std::unique_ptr<TvtBaseSyntaxProvider> Provider;
    TvtQueryBuilder Qb;

    TDesignerOver(const std::string& dialect, const std::vector<TDesignerTable>& tables)
        : Dialect(dialect), Provider(MakeDialect(dialect)) {
        Qb.SetSyntaxProvider(Provider.get());
        TvtBaseSQLContext& c = Qb.GetSQLContext();
        for (const TDesignerTable& t : tables) {
            auto o = std::make_unique<TvtMetadataTable>(&Qb.GetMetadataContainer(), &c);
            o->SetName(TastTokenIdentifier::CreateWith(&c, true, Stored(t.Name)).get());
            for (const TDesignerColumn& column : t.Columns) {
                TvtMetadataField* f =
                    o->GetFields().AddFieldFromToken(*TastTokenIdentifier::CreateWith(&c, true, Stored(column.Name)));
                f->FieldType = column.Type;
                f->FieldTypeName = column.TypeName;
            }
            o->GetFields().Loaded = true;
            Qb.GetMetadataContainer().AddObject(std::move(o));
        }
    }

    // Folded as the server folds a name, in ASCII (the C library's folding
    // under a Turkish locale leaves i as it is).
    std::string Stored(const std::string& name) const {
        const TvtIdentCaseSensitivity folding = Provider->GetServerNameFolding();
        if (folding == icsSensitiveUpperCase) return UpperCase(name);
        if (folding == icsSensitiveLowerCase) return LowerCase(name);
        return name;
    }
    TvtUnionSubQuery& Part(int part = 0) { return *Qb.GetQuery().GetUnionSubQueries().at(part); }
    TvtSelectList& List(int part = 0) { return *Part(part).GetSelectList(); }
    TvtSelectItem& Row(int row, int part = 0) { return *List(part).GetItem(row); }
};

// The message a gesture is refused with ("(no reason)" when it has none);
// empty when it is taken.
inline std::string RefusalOf(const std::function<void()>& gesture) {
    try {
        gesture();
    } catch (const Exception& e) {
        return e.Message().empty() ? "(no reason)" : e.Message();
    }
    return {};
}
