/*
 * Builds a complete query model in memory for tests, without a database or a user interface.
 * SampleModel ties the parts together: the dialect goes into the context, the catalog is filled,
 * and the query is created last on the recording host. A test loads SQL into the query, changes it
 * through the part, list and row shortcuts, and reads the statement back with Text. The dialect's
 * switches and the host's answers are plain public fields, set before the step they should affect.
 * The fakes append to a log owned by whoever creates them.
 */
#pragma once
// A query model over the test SELECT dialect and a catalog shaped like the
// sample database, with a host that records what the model asks of the
// component and fake controls that record what the model tells them.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CatalogKit.h"
#include "querybuilder/core/TestSelectDialect.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtQBSelectList.h"
#include "querybuilder/core/vtSQLContext.h"
#include "support/TestSupport.h"

namespace modelkit {

using testsupport::JsonString;

// A dialect with the generic SELECT grammar whose capabilities tests switch.
class SelectDialect : public TestSelectSyntaxProvider {
public:
    // The overrides read these fields at the time of the call, so a new value counts from the next
    // question on. For a statement already loaded, call NotifyChanged after changing a switch, as
    // the model is not told otherwise.
    bool Unions = true;
    bool Brackets = true;
    bool UnionsInSubQueries = true;
    bool NullsOrdering = false;
    bool PredicateColumns = false;
    bool DerivedTables = true;
    bool SupportsDerivedTables() const override { return DerivedTables; }
    // Joins: JOIN words or joins in WHERE, the outer markers there ("*=" or
    // "(+)"), brackets around each pair of joined sources, CROSS JOIN.
    bool JoinSyntax = true;
    bool MSOuter = false;
    bool OracleOuter = false;
    bool NestedJoins = false;
    bool CrossJoin = true;
    bool UsesJoinSyntax() const override { return JoinSyntax; }
    bool WhereOuterJoinMSStyle() const override { return MSOuter; }
    bool WhereOuterJoinOracleStyle() const override { return OracleOuter; }
    bool NestedJoinGroups() const override { return NestedJoins; }
    bool SupportsCrossJoin() const override { return CrossJoin; }
    TvtQBPropertiesFormFactory FormFactory;
    bool SupportsNullsOrdering() const override { return NullsOrdering; }
    bool AllowsPredicateColumns() const override { return PredicateColumns; }
    bool SupportsUnions() const override { return Unions; }
    bool SupportsUnionBrackets() const override { return Brackets; }
    bool SupportsUnionsInSubQueries() const override { return UnionsInSubQueries; }
    TvtQBPropertiesFormFactory GetPropertiesFormClass(TvtQueryBuilderControlOwner*) const override {
        return FormFactory;
    }
};

// The virtual base leaves FakeWindow and FakeGrid with a single IvtControl beside their other
// interfaces, which the factory needs to return them as a pointer to that base.
class FakeControl : public virtual IvtControl {
public:
    FakeControl(TvtControlKind kind, std::vector<std::string>* log) : Kind(kind), log_(log) {}
    void UpdateControl(TvtQueryBuilderControlOwner*) override { ++Updates; }
    void SetVisible(bool visible) override { Visible = visible; }
    TvtControlKind Kind;
    int Updates = 0;
    bool Visible = false;

protected:
    // Not owned: the log must outlive the control, and FakeWindow writes to it without a null
    // test.
    std::vector<std::string>* log_;
};

class FakeWindow : public FakeControl, public IvtDatasourceControl, public IvtDatasourceBinding {
public:
    using FakeControl::FakeControl;
    // The window also takes interfaces from its other bases, so this call and the next are passed
    // on explicitly to the counting and recording in FakeControl.
    void UpdateControl(TvtQueryBuilderControlOwner* o) override { FakeControl::UpdateControl(o); }
    void SetVisible(bool v) override { FakeControl::SetVisible(v); }
    void FillFields(TvtBaseSQLContext*, TvtMetadataFieldsList*) override {}
    void SetCheckedFields(const std::vector<TvtMetadataField*>& fields) override { Checked = fields; }
    void SetCaption(const std::string& text) override { Caption = text; }
    void AutoSizeHeight() override {}
    TvtRect GetBounds() const override { return Bounds; }
    // The window keeps itself on the pane: no negative positions.
    TvtRect SetBounds(const TvtRect& b) override {
        // Left and Top are raised to 0 and the other values stay as given: a window sent to Left
        // -20 ends at 0. The caller learns the corrected place from the result.
        Bounds = b;
        if (Bounds.Left < 0) Bounds.Left = 0;
        if (Bounds.Top < 0) Bounds.Top = 0;
        return Bounds;
    }
    // Leaves a line in the log but does not write Bounds to the datasource.
    void StoreBounds(TvtDatasource* ds) override { log_->push_back("StoreBounds " + ds->GetCaptionText()); }
    void LoadFromDatasource(TvtDatasource*) override { log_->push_back("LoadFromDatasource"); }
    std::vector<TvtMetadataField*> Checked;
    std::string Caption;
    TvtRect Bounds{0, 0, 160, 100};
};

class FakeGrid : public FakeControl, public IvtSelectListControl {
public:
    using FakeControl::FakeControl;
    void UpdateControl(TvtQueryBuilderControlOwner* o) override { FakeControl::UpdateControl(o); }
    void SetVisible(bool v) override { FakeControl::SetVisible(v); }
    void RebuildColumns() override { ++Rebuilds; }
    int GetRow() const override { return Row; }
    void SetRow(int row) override { Row = row; }
    int Rebuilds = 0;
    int Row = 0;
};

class FakeFactory : public IvtControlFactory {
public:
    explicit FakeFactory(std::vector<std::string>* log) : log_(log) {}
    // The caller owns the new control. Kinds other than the datasource window and the select list
    // grid get a plain FakeControl, so the result is never null.
    std::unique_ptr<IvtControl> CreateControl(TvtControlKind kind, TvtQueryBuilderControlOwner*) override {
        ++Created;
        if (kind == TvtControlKind::DatasourceWindow) return std::make_unique<FakeWindow>(kind, log_);
        if (kind == TvtControlKind::SelectListGrid) return std::make_unique<FakeGrid>(kind, log_);
        return std::make_unique<FakeControl>(kind, log_);
    }
    int Created = 0;

private:
    std::vector<std::string>* log_;
};

class RecordingHost : public TvtQueryBuilderHost {
public:
    explicit RecordingHost(TvtBaseSQLContext* c) : TvtQueryBuilderHost(c) {}
    // Counts the change and then lets the base class do its own work, so the fake does not cut off
    // the normal handling.
    void QueryChanged() override {
        ++Changes;
        TvtQueryBuilderHost::QueryChanged();
    }
    // Logged before the answer is given, so a refused deletion shows in the log too.
    bool BeforeDeleteDatasource(TvtUnionSubQuery*, TvtDatasource* ds) override {
        Log.push_back("BeforeDeleteDatasource " + ds->GetCaptionText());
        return AllowDelete;
    }
    bool BeforePropertiesDialog(TvtQueryBuilderControlOwner*) override {
        Log.push_back("BeforePropertiesDialog");
        return AllowProperties;
    }
    void AfterPropertiesDialog(TvtQueryBuilderControlOwner*) override { Log.push_back("AfterPropertiesDialog"); }
    // The form's properties are applied even when AcceptForm is false; the flag only sets the
    // answer given to the model.
    bool ExecutePropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner*, int) override {
        Log.push_back("ExecutePropertiesForm");
        form.ApplyProperties();
        return AcceptForm;
    }
    void ValidatePopupMenu(TvtQueryBuilderControlOwner*, IvtControl*) override { Log.push_back("ValidatePopupMenu"); }
    // Sets only the permission: the two integers keep the caller's values, and a refusal leaves no
    // line in the log.
    void BeforeAddDatasource(TvtUnionSubQuery*, int&, int&, bool& allow, TastNode*) override { allow = AllowAdd; }
    void AfterAddDatasource(TvtUnionSubQuery*, TvtDatasource* ds) override {
        Log.push_back("AfterAddDatasource " + ds->GetCaptionText());
    }
    int GetDesignPaneWidth(TvtUnionSubQuery*) override { return PaneWidth; }
    // The procedure dialog answers ProcedureCall, or Cancel when it is empty.
    bool ExecuteProcedureParams(TvtUnionSubQuery*, const std::string& name, std::string& call) override {
        Log.push_back("ExecuteProcedureParams " + name);
        // The caller's text is overwritten on Cancel as well, with the empty string.
        call = ProcedureCall;
        return !call.empty();
    }
    void ShowAddObjectForm(TvtUnionSubQuery*) override { Log.push_back("ShowAddObjectForm"); }
    bool AllowAdd = true;
    int PaneWidth = 0;
    std::string ProcedureCall;
    int Changes = 0;
    bool AllowDelete = true;
    bool AllowProperties = true;
    bool AcceptForm = true;
    // In order of the calls. A FakeFactory given the address of this vector adds the controls'
    // lines to the same sequence.
    std::vector<std::string> Log;
};

// The sample database's tables as the catalog knows them.
struct SampleModel {
    // The order of the members matters: Host is initialized with the address of Context, so
    // Context must be declared before it, and Dialect outlives the context that points to it.
    SelectDialect Dialect;
    TvtBaseSQLContext Context;
    std::unique_ptr<TvtMetadataContainer> Container;
    RecordingHost Host{&Context};
    std::unique_ptr<TvtQuery> Query;

    SampleModel() {
        Dialect.SetIdentCaseSens(icsNonSensitive);
        Context.SetSyntaxProvider(&Dialect);
        Context.VerifyReplay = true;
        Container = std::make_unique<TvtMetadataContainer>(&Context);
        Context.SetMetadataContainer(Container.get());
        AddTable("customers", {"id", "name", "city", "active", "created", "credit"}, {ftInteger, ftString, ftString,
                                                                                     ftBoolean, ftDate, ftFloat});
        AddTable("orders", {"id", "customer_id", "ordered", "total", "note"},
                 {ftInteger, ftInteger, ftDateTime, ftFloat, ftString});
        AddTable("order_lines", {"order_id", "line_no", "product", "qty", "price"},
                 {ftInteger, ftInteger, ftString, ftInteger, ftFloat});
        AddTable<TvtMetadataView>("customer_totals", {"customer_id", "name", "order_count", "total"},
                                  {ftInteger, ftString, ftInteger, ftFloat});
        Query = std::make_unique<TvtQuery>(&Host);
    }
    ~SampleModel() {
        // The query goes first, while the catalog and context it works with still exist. The
        // context then drops its pointer before the container is freed, so it never holds a
        // dangling one.
        Query.reset();
        Context.SetMetadataContainer(nullptr);
        Container.reset();
    }

    // Adds a table, or a view when T says so. The types are matched to the columns by position
    // without a check, so there must be at least as many of them. Only a column named exactly "id"
    // becomes the primary key, so order_lines has none.
    template <class T = TvtMetadataTable>
    T* AddTable(const std::string& name, const std::vector<std::string>& columns, const std::vector<TFieldType>& types) {
        auto o = std::make_unique<T>(Container.get(), &Context);
        o->SetName(Context.StrToIdentifier(name).get());
        for (size_t i = 0; i < columns.size(); ++i) {
            TvtMetadataField* f = o->GetFields().AddFieldByName(columns[i]);
            f->FieldType = types[i];
            f->PrimaryKey = columns[i] == "id";
        }
        // Taken before the move, which empties o. The container owns the object from then on, so
        // the result must not be deleted.
        T* raw = o.get();
        Container->AddObject(std::move(o));
        return raw;
    }

    // The main query's text for the server (real names, one line).
    std::string Text() { return Query->GetSQLText(Context.SQLBuilderServer()); }
    // A part that does not exist throws out_of_range, also for a negative index, which the cast
    // turns into a huge one.
    TvtUnionSubQuery* Part(int i = 0) { return Query->GetUnionSubQueries().at(static_cast<size_t>(i)); }
    TvtSelectList* List(int i = 0) { return Part(i)->GetSelectList(); }
    TvtSelectItem* Row(int r, int part = 0) { return List(part)->GetItem(r); }
};

// The links of a part, nested groups first.
inline std::vector<TvtLink*> Links(TvtUnionSubQuery* part) {
    std::vector<TvtLink*> list;
    part->GetDatasourceGroup()->CollectLinks(list);
    return list;
}

// A condition over the part's datasources, bound to them.
inline std::unique_ptr<TastNode> BoundCondition(TvtUnionSubQuery* part, const std::string& text) {
    // Parsing alone gives column names without datasources; PrepareNode ties them to this part, so
    // the sources must be in the part before the call.
    std::unique_ptr<TastNode> n = part->GetContext()->ParseConditionExpression(text, true, 0);
    part->PrepareNode(*n);
    return n;
}

// The dash keeps a link end without a datasource visible in descriptions and comparisons.
inline std::string AliasOf(TvtDatasource* d) { return d ? d->GetAliasText() : std::string("-"); }

}  // namespace modelkit
