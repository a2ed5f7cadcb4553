#include "AccessSampleMdb.h"

#include <vector>

#include "platform/db/DbQuery.h"
#include "platform/db/OdbcConnection.h"
#include "platform/jet/JetDatabase.h"
#include "support/SampleDatabase.h"

namespace {

using jet::TJetColumnDef;
using jet::TJetColumnType;

struct TableCopy {
    const char* Name;
    std::vector<TJetColumnDef> Columns;  // in the order of the SQLite table's columns
};

void CopyTable(TOdbcConnection& source, jet::TJetDatabase& target, const TableCopy& table) {
    TDbQuery q(&source);
    q.SetSQL(std::string("select * from ") + table.Name);
    q.Open();
    auto rows = target.CreateTable(table.Name, table.Columns);
    for (; !q.Eof(); q.Next()) {
        for (int i = 0; i < static_cast<int>(table.Columns.size()); ++i) {
            const TField& f = q.Fields(i);
            if (f.IsNull()) {
                rows->SetNull(i);
                continue;
            }
            switch (table.Columns[static_cast<size_t>(i)].Type) {
                case TJetColumnType::Long: rows->SetInteger(i, f.AsLargeInt()); break;
                case TJetColumnType::Double: rows->SetFloat(i, f.AsFloat()); break;
                case TJetColumnType::Boolean: rows->SetBoolean(i, f.AsBoolean()); break;
                case TJetColumnType::DateTime: rows->SetDateTime(i, f.AsDateTime()); break;
                default: rows->SetText(i, f.AsString()); break;
            }
        }
        rows->Post();
    }
    rows->Commit();
}

}  // namespace

std::string WriteSampleMdb(const testsupport::TempDir& dir) {
    const testsupport::SampleDatabase sample = testsupport::BuildSampleDatabase(dir);
    TOdbcConnection source;
    source.SetOdbcConnectionString(sample.connectionString);
    source.Open();
    const std::string path = dir.file("sample.mdb");
    auto db = jet::TJetDatabase::Create(path);
    using T = TJetColumnType;
    const TableCopy tables[] = {
        {"customers",
         {{"id", T::Long}, {"name", T::Text, 40}, {"city", T::Text, 50}, {"active", T::Boolean},
          {"created", T::DateTime}, {"credit", T::Double}}},
        {"orders",
         {{"id", T::Long}, {"customer_id", T::Long}, {"ordered", T::DateTime}, {"total", T::Double},
          {"note", T::Memo}}},
        {"order_lines",
         {{"order_id", T::Long}, {"line_no", T::Long}, {"product", T::Text, 30}, {"qty", T::Long},
          {"price", T::Double}}},
    };
    for (const TableCopy& t : tables) CopyTable(source, *db, t);
    db->Close();
    return path;
}
