#pragma once
// The seam between the query model and the visual query builder. The model
// (vtQBBase.h, vtQBSelectList.h) never sees a widget: it reaches the
// component that hosts it only through TvtQueryBuilderHost, and the
// designer's controls only through the observer interfaces below, which the
// controls made by the host's control factory implement.
//
// What the host gives the model:
//   - the SQL context all model nodes live in;
//   - the option values the model reads (TvtModelOptions);
//   - its events, each a virtual with the component's default answer (an
//     empty event: allow stays true, texts stay as they are);
//   - the shared popup menu as a plain menu model that the model fills and
//     the component shows;
//   - deferred freeing of controls (a control may be the one whose event is
//     running when its model object lets it go);
//   - the active sub-query and the registry of all sub-queries;
//   - QueryChanged, which tells the bound SQL builders (vtSQLBuilderPlainText.h);
//   - the properties dialog of the dialect, shown by the component.
//
// The component implements this class; tests implement it with a recording
// host and fake controls. The host outlives every model object made on it.
// Everything runs on the user-interface thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TvtBaseSQLContext;
class TvtQueryBuilderControlOwner;
class TvtSubQuery;
class TvtQuery;
class TvtUnionSubQuery;
class TvtDatasource;
class TvtSelectList;
class TvtMetadataFieldsList;
class TvtMetadataField;
class TvtQBPropertiesForm;
class TvtBaseSQLBuilder;
class TSQLQualifiedName;
class TastNode;

// ---- observer interfaces of the designer's controls

// Every control the model creates; the model calls UpdateControl right after
// creating it and when the appearance changes.
class IvtControl {
public:
    virtual ~IvtControl() = default;
    virtual void UpdateControl(TvtQueryBuilderControlOwner* owner) = 0;
    virtual void SetVisible(bool visible) = 0;
};

// A datasource window hands its bounds back when it goes and takes them
// from its datasource when it is made.
class IvtDatasourceBinding {
public:
    virtual ~IvtDatasourceBinding() = default;
    virtual void StoreBounds(TvtDatasource* datasource) = 0;
    virtual void LoadFromDatasource(TvtDatasource* datasource) = 0;
};

struct TvtRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

class IvtDatasourceControl : public virtual IvtControl {
public:
    virtual void FillFields(TvtBaseSQLContext* context, TvtMetadataFieldsList* fields) = 0;
    // A nil entry stands for the all-columns item.
    virtual void SetCheckedFields(const std::vector<TvtMetadataField*>& fields) = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void AutoSizeHeight() = 0;
    // The window's bounds; SetBounds answers what the window accepted.
    virtual TvtRect GetBounds() const = 0;
    virtual TvtRect SetBounds(const TvtRect& bounds) = 0;
};

class IvtSelectListControl : public virtual IvtControl {
public:
    virtual void RebuildColumns() = 0;
    virtual int GetRow() const = 0;
    virtual void SetRow(int row) = 0;
};

class IvtSubQueryControl : public virtual IvtControl {
public:
    virtual void SetCaption(const std::string& text) = 0;
    virtual void Activate() = 0;
};

class IvtUnionOperatorControl : public virtual IvtControl {
public:
    virtual void SetOperatorText(const std::string& text) = 0;
    virtual void SetAll(bool all) = 0;
};

class IvtUnionButtonControl : public virtual IvtControl {
public:
    virtual void SetDown(bool down) = 0;
};

// The line of a link on the design pane; the link asks it to follow the
// windows again after the ends or the condition changed.
class IvtLinkControl : public virtual IvtControl {
public:
    virtual void UpdateLink() = 0;
    virtual void Realign() = 0;
};

// Which control a model object asks the factory for.
enum class TvtControlKind {
    SelectListGrid,
    DatasourceWindow,
    QueryTabSheet,
    UnionPartPage,
    UnionButton,
    UnionOperator,
    LeftBracket,
    RightBracket,
    LinkLine
};

class IvtControlFactory {
public:
    virtual ~IvtControlFactory() = default;
    // Nil: the object has no control of that kind.
    virtual std::unique_ptr<IvtControl> CreateControl(TvtControlKind kind, TvtQueryBuilderControlOwner* owner) = 0;
};

// ---- the shared popup menu as a model

struct TvtMenuItem {
    std::string Caption;  // "-" is a separator
    std::string ShortCut;  // "Ctrl+Up", empty for none
    bool Enabled = true;
    bool Checked = false;
    bool Default = false;
    TvtQueryBuilderControlOwner* Object = nullptr;  // the model object the item acts on
    std::function<void()> Handler;
    std::vector<TvtMenuItem> Items;  // a submenu
};

class TvtMenuModel {
public:
    void Clear() { items_.clear(); }
    TvtMenuItem& Add(TvtMenuItem item) { return items_.emplace_back(std::move(item)); }
    const std::vector<TvtMenuItem>& GetItems() const { return items_; }
    std::vector<TvtMenuItem>& GetItems() { return items_; }
    // The first top-level item with the caption, or nil.
    TvtMenuItem* Find(const std::string& caption);
    // Runs the handler of the first enabled top-level item with the caption;
    // false when there is none.
    bool Click(const std::string& caption);

private:
    std::vector<TvtMenuItem> items_;
};

// ---- options the model reads (the designer's defaults)

enum class TvtFieldsSortType { None, Name, Description };

struct TvtModelOptions {
    bool CanReorderDatasources = true;
    bool LoadJoinsFromWhereClause = true;
    bool TableChecksCountInCaption = false;
    bool UseAltNames = true;
    // Select-list options.
    bool CreateColumnAliasesFromAltNames = false;
    bool UseMSStyleGrouping = false;
    // Fields-list options.
    TvtFieldsSortType FieldsSortType = TvtFieldsSortType::None;
    bool KeyFieldsFirst = true;
    bool ShowLongDescription = false;
    // Links and new datasources.
    bool CreateLinksFromRelations = true;
    bool AddObjectFormEnabled = true;
    // Placement of new datasource windows on the design pane.
    int DefaultTableWidth = 160;
    bool SnapToGrid = false;
    int GridSize = 8;
};

// ---- the host

class TvtQueryBuilderHost {
public:
    explicit TvtQueryBuilderHost(TvtBaseSQLContext* context) : context_(context) {}
    virtual ~TvtQueryBuilderHost();
    TvtQueryBuilderHost(const TvtQueryBuilderHost&) = delete;
    TvtQueryBuilderHost& operator=(const TvtQueryBuilderHost&) = delete;

    TvtBaseSQLContext* GetContext() const { return context_; }
    TvtModelOptions& Options() { return options_; }
    const TvtModelOptions& Options() const { return options_; }

    // The main query (not owned by this base: the component owns it).
    TvtQuery* GetMainQuery() const { return mainQuery_; }
    void SetMainQuery(TvtQuery* query) { mainQuery_ = query; }

    // Controls: nil factory, or ShowsControls false, and the model makes none.
    IvtControlFactory* GetControlFactory() const { return controlFactory_; }
    void SetControlFactory(IvtControlFactory* factory) { controlFactory_ = factory; }
    virtual bool ShowsControls() const { return controlFactory_ != nullptr; }
    // Takes the control and frees it later, never inside its own event.
    virtual void ScheduleFree(std::unique_ptr<IvtControl> control);
    // Frees what ScheduleFree took (the component does it from its message loop).
    void FreeScheduled();
    size_t GetScheduledCount() const { return trash_.size(); }

    TvtMenuModel& PopupMenu() { return popupMenu_; }

    // Sub-queries.
    void RegisterSubQuery(TvtSubQuery* subQuery);
    void UnregisterSubQuery(TvtSubQuery* subQuery);
    const std::vector<TvtSubQuery*>& GetSubQueries() const { return subQueries_; }
    TvtSubQuery* GetActiveSubQuery() const { return activeSubQuery_; }
    virtual void SetActiveSubQuery(TvtSubQuery* subQuery);

    // Bound SQL builders; each adds and removes itself.
    void AddSQLBuilder(TvtBaseSQLBuilder* builder);
    void RemoveSQLBuilder(TvtBaseSQLBuilder* builder);
    const std::vector<TvtBaseSQLBuilder*>& GetSQLBuilders() const { return sqlBuilders_; }

    // Called by the main query after every applied change: drops the rebuilt
    // statement and tells every bound SQL builder, in list order.
    virtual void QueryChanged();
    // The statement rebuilt from the model, made on first use after a change;
    // nil without a main query.
    const TastNode* GetSelectStatement();
    bool HasSelectStatement() const { return statement_ != nullptr; }
    virtual void RebuildSelectStatement();
    // A statement without any SELECT item and source: nothing to show.
    bool IsEmptySelectStatement();

protected:
    // For a host that rebuilds the statement its own way.
    void SetSelectStatement(std::unique_ptr<TastNode> statement);
    void DropSelectStatement();

public:
    // Sleep mode (the text is not a designable query): the text is kept as is.
    virtual bool IsAsleep() const { return false; }
    virtual std::string GetSleepingSQL() const { return std::string(); }

    // Catalog tests of the datasources.
    virtual bool IsTableName(const TSQLQualifiedName& name);
    virtual bool IsViewName(const TSQLQualifiedName& name);
    virtual bool IsProcedureName(const TSQLQualifiedName& name);

    // Shows the dialect's properties form; true when the user accepted.
    virtual bool ExecutePropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner* object, int position);

    // Events (the component's defaults when nothing handles them).
    virtual void AfterCreateControl(TvtQueryBuilderControlOwner* owner, IvtControl* control) {}
    virtual void BeforeDestroyControl(TvtQueryBuilderControlOwner* owner, IvtControl* control) {}
    virtual bool BeforePropertiesDialog(TvtQueryBuilderControlOwner* owner) { return true; }
    virtual void AfterPropertiesDialog(TvtQueryBuilderControlOwner* owner) {}
    virtual bool BeforeDeleteDatasource(TvtUnionSubQuery* part, TvtDatasource* datasource) { return true; }
    virtual void CustomizeDatasourceCaption(TvtUnionSubQuery* part, TvtDatasource* datasource, std::string& caption) {}
    virtual void CustomizeDatasourceFieldsList(TvtDatasource* datasource, TvtMetadataFieldsList* fields) {}
    virtual void GetTabHeaderText(TvtSubQuery* subQuery, std::string& caption) {}
    virtual void ValidatePopupMenu(TvtQueryBuilderControlOwner* owner, IvtControl* control) {}
    virtual void SelectInStructureTree(TvtQueryBuilderControlOwner* object) {}

    // Adding datasources and links (the component's defaults).
    // Before a datasource is added: a handler may move the point, change the
    // node or clear allow to cancel the add.
    virtual void BeforeAddDatasource(TvtUnionSubQuery* part, int& x, int& y, bool& allow, TastNode* node) {}
    virtual void AfterAddDatasource(TvtUnionSubQuery* part, TvtDatasource* datasource) {}
    // Client widths for placing new windows: of the part's design pane, of
    // its page and of the component; 0 when not known (no window yet).
    virtual int GetDesignPaneWidth(TvtUnionSubQuery* part) { return 0; }
    virtual int GetUnionPartPageWidth(TvtUnionSubQuery* part) { return 0; }
    virtual int GetClientWidth() { return 0; }
    // The procedure-parameters dialog: fills the call text (name, "(", the
    // typed values, ")") and answers true on OK, false on Cancel. Without a
    // dialog the procedure is called without arguments.
    virtual bool ExecuteProcedureParams(TvtUnionSubQuery* part, const std::string& procedureName,
                                        std::string& callText) {
        callText = procedureName + "()";
        return true;
    }
    // The Add Object dialog of the design pane's menu.
    virtual void ShowAddObjectForm(TvtUnionSubQuery* part) {}

private:
    TvtBaseSQLContext* context_;
    TvtModelOptions options_;
    TvtQuery* mainQuery_ = nullptr;
    IvtControlFactory* controlFactory_ = nullptr;
    std::vector<std::unique_ptr<IvtControl>> trash_;
    TvtMenuModel popupMenu_;
    std::vector<TvtSubQuery*> subQueries_;
    TvtSubQuery* activeSubQuery_ = nullptr;
    std::vector<TvtBaseSQLBuilder*> sqlBuilders_;
    std::unique_ptr<TastNode> statement_;
};
