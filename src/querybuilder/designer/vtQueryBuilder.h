#pragma once
// The visual query builder without its windows. TvtQueryBuilder owns what a
// query needs (the SQL context with its six preset builders, the catalog and
// its filter, the main query, the rebuilt statement, parameters and
// statistics, the controls scheduled for freeing, the shared popup menu, the
// look of its windows in vtQBAppearance.h) and implements the query model's
// host (vtQBHost.h). The Qt widget wraps one:
// it creates the panes, hands over the control factory and a deferred-call
// queue, paints, and shows dialogs; everything else lives here and runs
// headless.
//
// SQL text in and out:
//   qb.SetSyntaxProvider(&dialect);
//   qb.SetSQL("SELECT name FROM customers");   // parsed, bound, loaded
//   std::string text = qb.GetSQL();            // rendered by SQLBuilderServer
//   qb.SetSQL("UPDATE t SET a = 1");           // not designable: asleep,
//   qb.GetSQL();                               // answers the text unchanged
//
// A text that is not a SELECT (and AllowSleepMode on) puts the component to
// sleep: the design is empty and GetSQL answers the text as given until a
// SELECT is set or the user changes the design (OnWakeQuery may refuse; the
// design is then emptied again through the deferred-call queue). So does any
// text the design cannot give back as written: a SELECT the dialect refuses
// (its syntax error still reaches OnSQLError or the caller), one the design
// builds back as nothing ("SELECT * FROM" with an empty FROM), and one whose
// design would lose or add literals, parameters, select items or sources.
//
// Deferred calls: the component posts two messages to itself, the reset of
// the design while asleep and the purge of the controls scheduled for
// freeing. Without a queue (no window) nothing is posted; the widget posts
// them as queued calls, tests drain a TvtDeferredCallList. A call posted by
// a component that has gone since does nothing.
//
// Everything runs on the user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "querybuilder/core/vtAST.h"
#include "querybuilder/core/vtEvents.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtQBLocalizer.h"
#include "querybuilder/core/vtSQLBuilder.h"
#include "querybuilder/designer/vtQBAppearance.h"
#include "querybuilder/designer/vtQBLinkRoute.h"
#include "querybuilder/designer/vtQueryBuilderEvents.h"
#include "querybuilder/designer/vtQBOptions.h"

class TvtBaseSyntaxProvider;
class TvtBaseMetadataProvider;
class TvtMetadataContainer;
class TvtMetadataFilter;
class TvtMetadataObject;
class TvtMetadataRelation;
class TvtParametersList;
class TvtQueryStatistics;
class TvtSelectItem;
class TvtSelectList;
class TSQLFromSource;
class TSQLSelectStatement;
class TSQLSubSelectStatement;
class EvtSQLError;
// The widget's and the joins model's classes, only passed through here.
class TvtLink;
class IvtExpressionBuilderParams;

// ---- deferred calls

// The two messages the component posts to itself.
enum TvtQBDeferredMessage {
    qbmResetSleepingDesign = 1025,  // empties the design while asleep
    qbmPurgeTrash = 1026            // frees the controls scheduled for freeing
};

class IvtDeferredCallQueue {
public:
    virtual ~IvtDeferredCallQueue() = default;
    // Runs the call later on the same thread (never inside Post).
    virtual void Post(int message, std::function<void()> call) = 0;
};

// A queue run by hand: tests and tools drain it.
class TvtDeferredCallList : public IvtDeferredCallQueue {
public:
    void Post(int message, std::function<void()> call) override;
    // Runs the pending calls, including those posted meanwhile; answers how many ran.
    int Drain();
    size_t GetPendingCount() const { return calls_.size(); }
    // Every message posted so far, in order (drained ones included).
    const std::vector<int>& GetPosted() const { return posted_; }
    void ClearPosted() { posted_.clear(); }

private:
    std::vector<std::pair<int, std::function<void()>>> calls_;
    std::vector<int> posted_;
};

// ---- the panes (the widget's)

// What the component asks of its panes while they exist.
class IvtQueryBuilderPanes {
public:
    virtual ~IvtQueryBuilderPanes() = default;
    // Page control, both tree sides and every model control take the
    // appearance properties.
    virtual void ApplyAppearance() = 0;
    virtual void ApplyStructureTreeSide() = 0;
    virtual void ApplyMetadataTreeSide() = 0;
    virtual void RefreshStructureTree() = 0;
    virtual void ReloadMetadataTree() = 0;
    virtual void SelectInStructureTree(TvtQueryBuilderControlOwner* object) = 0;
    virtual void PopupMenuAt(int screenX, int screenY) = 0;
    // Creates the Add Object dialog on first use and shows it (modal when
    // AddObjectFormOptions.ShowAsModal).
    virtual void ShowAddObjectForm() = 0;
    // Shows the dialect's properties form; true when the user accepted.
    virtual bool ExecutePropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner* object, int position) {
        return false;
    }
    // The procedure-parameters dialog: the call text ("name(values)") and
    // true on OK, false on Cancel.
    virtual bool ExecuteProcedureParams(TvtUnionSubQuery* part, const std::string& procedureName,
                                        std::string& callText) {
        callText = procedureName + "()";
        return true;
    }
};

// ---- property types

// ---- the component

// Holds the context so that it exists before the host is made on it and
// goes after the host.
struct TvtQueryBuilderContextHolder {
    std::unique_ptr<TvtBaseSQLContext> OwnedContext;
    TvtQueryBuilderContextHolder();
    ~TvtQueryBuilderContextHolder();
};

// The component: wires the SQL text, the query model, the catalog and the
// panes together and answers the model as its host.
class TvtQueryBuilder : private TvtQueryBuilderContextHolder, public TvtQueryBuilderHost {
public:
    TvtQueryBuilder();
    ~TvtQueryBuilder() override;

    // ---- owned parts
    TvtBaseSQLContext& GetSQLContext() { return *OwnedContext; }
    TvtMetadataContainer& GetMetadataContainer() { return *container_; }
    TvtQuery& GetQuery() { return *query_; }
    TvtParametersList& GetParameters() { return *parameters_; }
    TvtQueryStatistics& GetStatistics() { return *statistics_; }

    // ---- window, panes and deferred calls
    // The queue exists while the widget's window does (nil: no window).
    void SetDeferredCallQueue(IvtDeferredCallQueue* queue) { queue_ = queue; }
    IvtDeferredCallQueue* GetDeferredCallQueue() const { return queue_; }
    bool HandleAllocated() const { return queue_ != nullptr; }
    // Creates the panes (once the window exists): the events around it, the
    // main query's controls, the active tab; the factory makes the model's
    // controls. DestroyControls takes them down again.
    void CreateControls(IvtQueryBuilderPanes* panes, IvtControlFactory* factory);
    void DestroyControls();
    bool ControlsCreated() const { return controlsCreated_; }
    IvtQueryBuilderPanes* GetPanes() const { return controlsCreated_ ? panes_ : nullptr; }
    bool IsDestroying() const { return destroying_; }
    // Bounds (the columns-pane height is limited by the height).
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    void SetBounds(int width, int height);

    // ---- SQL text, sleep mode and the change protocol
    void SetSQL(const std::string& text);
    std::string GetSQL();
    // The rebuilt statement, rebuilt first when there is none.
    // The rebuilt statement (nil without a main query).
    const TSQLSubSelectStatement* GetSelectStatementNode();
    using TvtQueryBuilderHost::GetSelectStatement;
    using TvtQueryBuilderHost::HasSelectStatement;
    void RebuildSelectStatement() override;
    // A new statement for the text (after-parse hooks and the binding pass
    // done), or nil when OnSQLError took the error; blank text: an empty
    // SELECT. EvtSQLError reaches the caller without an OnSQLError handler.
    std::unique_ptr<TSQLSubSelectStatement> ParseSQL(const std::string& text);
    // Whether the designer can show the text: a SELECT, possibly after
    // opening brackets, or WITH without INSERT or UPDATE anywhere.
    bool IsSelectStatementText(const std::string& text);
    void QueryChanged() override;
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return updateCount_ > 0; }
    void ClearQuery();
    static bool IsEmptyStatement(const TastNode* statement);
    bool IsAsleep() const override { return asleep_; }
    std::string GetSleepingSQL() const override { return sleepingText_; }
    void SetActiveSubQuery(TvtSubQuery* subQuery) override;
    void ScheduleFree(std::unique_ptr<IvtControl> control) override;

    // ---- operations other parts call
    TvtMenuItem& AddPopupMenuItem(TvtMenuItem* parent, const std::string& caption, TvtQueryBuilderControlOwner* object,
                                  bool enabled, bool checked, bool isDefault, std::function<void()> onClick);
    void ClearPopupMenu();
    void PopupMenuAt(int screenX, int screenY);
    // Through the panes (nothing without them); the part is the one whose menu asked.
    void ShowAddObjectForm(TvtUnionSubQuery* part = nullptr) override;
    // Loads the catalog through the dialect with MetadataFilter, then
    // rebuilds the syntax node of every datasource of the query.
    void RefreshMetadata(const TSQLQualifiedName* database = nullptr);
    // The catalog as XML text (empty until loaded) and back.
    std::string GetStoredMetadata();
    void SetStoredMetadata(const std::string& xmlText);
    // The visibility callback of the catalog.
    void IsMetadataObjectVisible(TvtMetadataContainer& container, TvtMetadataObject& object, bool& visible);
    // An image list the widget frees: forgotten by every option object.
    void ImageListFreed(TvtImageList* list);
    // Called by the option objects after their changes.
    void SelectListOptionsChanged();
    void FieldsListOptionsChanged();

    // ---- the host seam
    bool ShowsControls() const override;
    bool ExecutePropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner* object, int position) override;
    bool ExecuteProcedureParams(TvtUnionSubQuery* part, const std::string& procedureName,
                                std::string& callText) override;
    void AfterCreateControl(TvtQueryBuilderControlOwner* owner, IvtControl* control) override;
    void BeforeDestroyControl(TvtQueryBuilderControlOwner* owner, IvtControl* control) override;
    bool BeforePropertiesDialog(TvtQueryBuilderControlOwner* owner) override;
    void AfterPropertiesDialog(TvtQueryBuilderControlOwner* owner) override;
    bool BeforeDeleteDatasource(TvtUnionSubQuery* part, TvtDatasource* datasource) override;
    void CustomizeDatasourceCaption(TvtUnionSubQuery* part, TvtDatasource* datasource, std::string& caption) override;
    void CustomizeDatasourceFieldsList(TvtDatasource* datasource, TvtMetadataFieldsList* fields) override;
    void GetTabHeaderText(TvtSubQuery* subQuery, std::string& caption) override;
    void ValidatePopupMenu(TvtQueryBuilderControlOwner* owner, IvtControl* control) override;
    void SelectInStructureTree(TvtQueryBuilderControlOwner* object) override;
    void BeforeAddDatasource(TvtUnionSubQuery* part, int& x, int& y, bool& allow, TastNode* node) override;
    void AfterAddDatasource(TvtUnionSubQuery* part, TvtDatasource* datasource) override;
    int GetClientWidth() override { return width_; }

    // ---- properties
    // The host's handlers of the component's events.
    TvtQueryBuilderEvents& Events() { return events_; }
    const TvtQueryBuilderEvents& Events() const { return events_; }
    // The look of the windows and the links' painter.
    TvtQBAppearance& Appearance() { return appearance_; }
    const TvtQBAppearance& Appearance() const { return appearance_; }
    bool GetWorkOffline() const;
    void SetWorkOffline(bool value);
    TvtBaseSyntaxProvider* GetSyntaxProvider() const;
    void SetSyntaxProvider(TvtBaseSyntaxProvider* provider);
    TvtBaseMetadataProvider* GetMetadataProvider() const;
    void SetMetadataProvider(TvtBaseMetadataProvider* provider);
    TvtMetadataFilter& GetMetadataFilter() { return *metadataFilter_; }
    void SetMetadataFilter(const TvtMetadataFilter& filter);
    bool GetCanReorderDatasources() const { return Options().CanReorderDatasources; }
    void SetCanReorderDatasources(bool value);
    bool GetSnapToGrid() const { return snapToGrid_; }
    void SetSnapToGrid(bool value);
    int GetGridSize() const { return gridSize_; }
    // Clamped to 0..100.
    void SetGridSize(int value);
    int GetDefColumnsPaneHeight() const { return defColumnsPaneHeight_; }
    // Below 60: 0; above six eighths of the height: that.
    void SetDefColumnsPaneHeight(int value);
    int GetColumnWidthExpression() const;
    void SetColumnWidthExpression(int value);
    TvtAddObjectFormOptions& AddObjectFormOptions() { return *addObjectFormOptions_; }
    TvtTreeOptions& TreeOptions() { return *treeOptions_; }
    TvtMetadataTreeOptions& TreeOptionsMetadata() { return *treeOptionsMetadata_; }
    TvtSelectListOptions& SelectListOptions() { return *selectListOptions_; }
    TvtFieldsListOptions& FieldsListOptions() { return *fieldsListOptions_; }
    TvtLinkOptions& LinkOptions() { return *linkOptions_; }
    void SetAddObjectFormOptions(const TvtAddObjectFormOptions& v) { addObjectFormOptions_->Assign(v); }
    void SetTreeOptions(const TvtTreeOptions& v) { treeOptions_->Assign(v); }
    void SetTreeOptionsMetadata(const TvtMetadataTreeOptions& v) { treeOptionsMetadata_->Assign(v); }
    void SetSelectListOptions(const TvtSelectListOptions& v) { selectListOptions_->Assign(v); }
    void SetFieldsListOptions(const TvtFieldsListOptions& v);
    void SetLinkOptions(const TvtLinkOptions& v);
    int GetDefaultTableWidth() const { return defaultTableWidth_; }
    void SetDefaultTableWidth(int value);
    bool GetUseCustomExpressionBuilder() const { return useCustomExpressionBuilder_; }
    void SetUseCustomExpressionBuilder(bool value) { useCustomExpressionBuilder_ = value; }
    bool GetUseAltNames() const;
    void SetUseAltNames(bool value);
    bool GetQuoteAllIdentifiers() const;
    void SetQuoteAllIdentifiers(bool value);
    TvtObjectPrefixSkipping GetObjectPrefixSkipping() const;
    void SetObjectPrefixSkipping(TvtObjectPrefixSkipping value);
    TvtSkipKeywordMode GetOuterKeywordInLinks() const;
    void SetOuterKeywordInLinks(TvtSkipKeywordMode value);
    TvtSkipKeywordMode GetInnerKeywordInLinks() const;
    void SetInnerKeywordInLinks(TvtSkipKeywordMode value);
    TvtSkipKeywordMode GetAsKeywordInExpressionAlias() const;
    void SetAsKeywordInExpressionAlias(TvtSkipKeywordMode value);
    TvtSkipKeywordMode GetAsKeywordInObjectAlias() const;
    void SetAsKeywordInObjectAlias(TvtSkipKeywordMode value);
    bool GetTableChecksCountInCaption() const { return Options().TableChecksCountInCaption; }
    void SetTableChecksCountInCaption(bool value);
    bool GetParsingErrorOnUnknownObjects() const { return parsingErrorOnUnknownObjects_; }
    void SetParsingErrorOnUnknownObjects(bool value) { parsingErrorOnUnknownObjects_ = value; }
    bool GetAllowSleepMode() const { return allowSleepMode_; }
    void SetAllowSleepMode(bool value) { allowSleepMode_ = value; }
    bool GetLoadJoinsFromWhereClause() const { return Options().LoadJoinsFromWhereClause; }
    void SetLoadJoinsFromWhereClause(bool value) { Options().LoadJoinsFromWhereClause = value; }
    // The catalog's notifications, read and written on the container.
    void SetOnObjectMetadataLoading(std::function<void(TvtMetadataContainer&, TvtMetadataObject&)> handler);
    void SetOnObjectMetadataLoaded(std::function<void(TvtMetadataContainer&, TvtMetadataObject&)> handler);

private:
    void ContextChanged(void* sender);
    void MetadataChanged(void* sender);
    void ActiveSubQueryDestroying(void* sender);
    void LanguageChanged();
    void AppearanceChanged();
    void Post(int message, void (TvtQueryBuilder::*handler)());
    void ResetSleepingDesign();
    void PurgeTrash();
    void WakeUp();
    void FallAsleep();
    void SetSleepingText(const std::string& text);
    // Falls asleep holding the text.
    void KeepAsleep(const std::string& text);
    void InvalidateStatement();
    void NotifyActiveSubQueryChanged();
    void SetAllBuilders(const std::function<void(TSQLBuilder&)>& apply, bool includeServer = true);
    void SyncModelOptions();
    bool ReportSQLError(const std::string& text, const EvtSQLError& error);

    // First, so that the handlers outlive the parts below, which may still
    // fire while they go.
    TvtQueryBuilderEvents events_{*this};
    std::unique_ptr<TvtMetadataContainer> container_;
    std::unique_ptr<TvtMetadataFilter> metadataFilter_;
    std::unique_ptr<TvtParametersList> parameters_;
    std::unique_ptr<TvtQueryStatistics> statistics_;
    std::unique_ptr<TvtQuery> query_;
    std::unique_ptr<TvtAddObjectFormOptions> addObjectFormOptions_;
    std::unique_ptr<TvtTreeOptions> treeOptions_;
    std::unique_ptr<TvtMetadataTreeOptions> treeOptionsMetadata_;
    std::unique_ptr<TvtSelectListOptions> selectListOptions_;
    std::unique_ptr<TvtFieldsListOptions> fieldsListOptions_;
    std::unique_ptr<TvtLinkOptions> linkOptions_;
    TvtQBLocalizeSubscription languageSubscription_;

    IvtDeferredCallQueue* queue_ = nullptr;
    IvtQueryBuilderPanes* panes_ = nullptr;
    bool controlsCreated_ = false;
    bool destroying_ = false;
    int updateCount_ = 0;
    bool pendingActiveSubQueryChange_ = false;
    bool asleep_ = false;
    std::string sleepingText_;
    bool suppressWake_ = false;
    TvtSubQuery* watchedSubQuery_ = nullptr;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);

    int width_ = 300, height_ = 280;
    bool snapToGrid_ = true;
    int gridSize_ = 2;
    int defColumnsPaneHeight_ = 0;
    TvtQBAppearance appearance_{this, [this] { AppearanceChanged(); }};
    int defaultTableWidth_ = 160;
    bool useCustomExpressionBuilder_ = false;
    bool parsingErrorOnUnknownObjects_ = false;
    bool allowSleepMode_ = true;
};
