/*
 * Moves the DB2 query properties between one SELECT's syntax tree and a plain value struct. The
 * constructor finds the SELECT and its DB2 extender once, and the other methods work through those
 * two pointers, either of which may be null. Load reads them, and Apply validates first and then
 * writes to the same nodes.
 */
#include "querybuilder/dialects/db2/vtQueryPropsDb2Model.h"

#include "platform/sys/Exception.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/core/vtSQLSelect.h"
#include "querybuilder/dialects/db2/vtDB2Nodes.h"

TvtQueryPropsDb2Model::TvtQueryPropsDb2Model(TvtBaseSQLContext* context, TvtQueryBuilderControlOwner* modelObject)
    : context_(context), modelObject_(modelObject), select_(context ? UnionPartSelect(modelObject) : nullptr) {
    // The cast gives null when the SELECT carries another dialect's extender, and the methods
    // below take that as having no FETCH FIRST.
    if (select_) extender_ = dynamic_cast<TDB2SubQuerySelectExpressionExtender*>(select_->GetExtender());
}

TvtQueryPropsDb2Values TvtQueryPropsDb2Model::Load() const {
    TvtQueryPropsDb2Values v;
    if (select_) {
        v.SelectMode = LoadSelectMode(*select_);
        // A mode other than these two is shown as Default.
        if (v.SelectMode != TvtSelectMode::Distinct && v.SelectMode != TvtSelectMode::All)
            v.SelectMode = TvtSelectMode::Default;
    }
    const TSQLFetchFirst* fetch = extender_ ? extender_->FetchFirst.Get() : nullptr;
    if (!fetch) return v;
    v.FetchFirst = true;
    v.FetchFirstText = fetch->RowCount ? BuildNodeSQL(*fetch->RowCount, context_->SQLBuilderDefault()) : "1";
    return v;
}

void TvtQueryPropsDb2Model::Validate(const TvtQueryPropsDb2Values& values) const {
    RefuseDistinctSort(modelObject_, values.SelectMode);
    if (!values.FetchFirst) return;
    // Tested only after the early return, so values without FETCH FIRST pass for a SELECT of
    // another dialect too.
    if (!extender_) throw Exception("This query was not read by the DB2 dialect: it holds no FETCH FIRST.");
    UnsignedEntry(values.FetchFirstText, kMaxRows);
}

void TvtQueryPropsDb2Model::Apply(const TvtQueryPropsDb2Values& values) {
    // Throws before the first write, so refused values leave the tree as it was.
    Validate(values);
    if (extender_) {
        if (values.FetchFirst) {
            const uint64_t count = UnsignedEntry(values.FetchFirstText, kMaxRows);
            TSQLFetchFirst* fetch = extender_->FetchFirst.Get();
            // FETCH FIRST ROW ONLY is one row: confirmed at 1 it stays so.
            const bool rowOnly = fetch && !fetch->RowCount && count == 1;
            // An existing node is reused, which keeps what else it holds, such as NEXT.
            if (!fetch) {
                extender_->FetchFirst.Set(TastNodeBase::New<TSQLFetchFirst>(context_));
                fetch = extender_->FetchFirst.Get();
            }
            if (!rowOnly)
                fetch->RowCount.Set(TastToken::CreateWithText<TastTokenNumber>(context_, std::to_string(count)));
        } else {
            extender_->FetchFirst.Set(nullptr);
        }
    }
    if (select_) ApplySelectMode(*context_, *select_, values.SelectMode);
}
