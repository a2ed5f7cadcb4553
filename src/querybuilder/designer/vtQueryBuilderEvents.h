#pragma once
// The events of a query builder component: the handlers the host sets, and
// the firing the component's windows and model call. An empty handler is
// skipped; a var parameter keeps its preset value (allow true; accept false
// without an OnDragOver handler). Every handler gets the component as sender
// (the drag events the active union part).
//
// Single-threaded: the designer's thread only.

#include <functional>
#include <memory>
#include <string>

#include "querybuilder/core/vtQBHost.h"

class TvtQueryBuilder;
class TvtMetadataContainer;
class TvtMetadataObject;
class TvtMetadataRelation;
class TvtSelectItem;
class TvtSelectList;
class TSQLFromSource;
class TvtLink;
class IvtExpressionBuilderParams;

enum TvtDragState { dsDragEnter, dsDragLeave, dsDragMove };

struct TvtPoint {
    int X = 0, Y = 0;
};

// A syntax error's token position.
struct TvtPos {
    int Line = 0;
    int Column = -1;
    int Position = -1;
};

// The handlers of one component's events and their firing.
class TvtQueryBuilderEvents {
public:
    explicit TvtQueryBuilderEvents(TvtQueryBuilder& sender) : sender_(sender) {}
    TvtQueryBuilderEvents(const TvtQueryBuilderEvents&) = delete;
    TvtQueryBuilderEvents& operator=(const TvtQueryBuilderEvents&) = delete;

    using TNotify = std::function<void(TvtQueryBuilder&)>;
    using TPartDatasourceAllow = std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*, bool&)>;
    using TFieldAllow =
        std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*, TvtMetadataField*, bool&)>;
    using TLinkAllow = std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*, TvtMetadataField*,
                                          TvtDatasource*, TvtMetadataField*, TvtMetadataRelation*, bool&)>;
    using TFilterObject = std::function<void(TvtQueryBuilder&, const std::string& objectName, bool& visible)>;

    TNotify OnBeforeCreateControls, OnAfterCreateControls, OnBeforeDestroyControls, OnAfterDestroyControls;
    std::function<void(TvtQueryBuilder&, TvtQueryBuilderControlOwner*, IvtControl*)> OnAfterCreateControl,
        OnBeforeDestroyControl;
    std::function<void(TvtQueryBuilder&, const std::string& sql, const std::string& error,
                       const std::string& errorToken, TvtPos errorTokenPos)>
        OnSQLError;
    std::function<void(TvtQueryBuilder&, TvtQueryBuilderControlOwner*, IvtControl*, TvtMenuModel&)>
        OnValidatePopupMenu;
    std::function<void(TvtQueryBuilder&, TvtSubQuery*, std::string& caption)> OnGetTabHeaderText;
    TFilterObject OnFilterTable, OnFilterView, OnFilterProcedure, OnFilterSynonym;
    // The host may keep the parameters after the event: they stay valid
    // while their row exists.
    std::function<void(TvtQueryBuilder&, std::shared_ptr<IvtExpressionBuilderParams>)> OnCustomExpressionBuilder;
    std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TSQLFromSource*, bool& allow, TvtPoint& position)>
        OnBeforeAddDatasource;
    std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*)> OnAfterAddDatasource;
    TPartDatasourceAllow OnBeforeDeleteDatasource;
    std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*, std::string& caption)>
        OnCustomizeDatasourceCaption;
    TFieldAllow OnBeforeDatasourceFieldDrag;
    std::function<void(TvtQueryBuilder&, TvtQueryBuilderControlOwner*, bool& allow)> OnBeforePropertiesDialog;
    std::function<void(TvtQueryBuilder&, TvtQueryBuilderControlOwner*)> OnAfterPropertiesDialog;
    TLinkAllow OnLinkDragOver, OnLinkCreating;
    std::function<void(TvtQueryBuilder&, TvtLink*)> OnLinkCreated;
    std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TvtLink*, bool& allow)> OnLinkDeleting;
    TFieldAllow OnDatasourceFieldAdding, OnDatasourceFieldRemoving;
    std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*, TvtMetadataField*, TvtSelectItem*)>
        OnDatasourceFieldAdded;
    std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TvtDatasource*, TvtMetadataField*)>
        OnDatasourceFieldRemoved;
    std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TvtSelectList*, TvtSelectItem*, IvtSelectListControl*,
                       int col, int row, const std::string& oldValue, std::string& newValue, bool& allow)>
        OnGridCellChanging;
    std::function<void(TvtQueryBuilder&, TvtUnionSubQuery*, TvtSelectList*, TvtSelectItem*, IvtSelectListControl*,
                       int col, int row, const std::string& oldValue, const std::string& newValue)>
        OnGridCellChanged;
    TNotify OnActiveSubQueryChanged, OnSleep, OnWake, OnSQLUpdated;
    std::function<void(TvtQueryBuilder&, bool& allow)> OnWakeQuery;
    std::function<void(TvtQueryBuilder&, TvtDatasource*, TvtMetadataFieldsList*)> OnCustomizeDatasourceFieldsList;
    // The inherited drag events, with the active union part as sender.
    std::function<void(TvtUnionSubQuery* sender, void* source, int x, int y, TvtDragState, bool& accept)> OnDragOver;
    std::function<void(TvtUnionSubQuery* sender, void* source, int x, int y)> OnDragDrop;

    // Firing: each answers the allow flag where the event has one.
    void DoValidatePopupMenu(TvtQueryBuilderControlOwner* object, IvtControl* control);
    void DoCustomizeDatasourceFieldsList(TvtDatasource* datasource, TvtMetadataFieldsList* fields);
    void DoGetTabHeaderText(TvtSubQuery* subQuery, std::string& caption);
    bool DoDatasourceFieldAdding(TvtDatasource* datasource, TvtMetadataField* field);
    void DoDatasourceFieldAdded(TvtDatasource* datasource, TvtMetadataField* field, TvtSelectItem* item);
    bool DoDatasourceFieldRemoving(TvtDatasource* datasource, TvtMetadataField* field);
    void DoDatasourceFieldRemoved(TvtDatasource* datasource, TvtMetadataField* field);
    bool DoBeforeAddDatasource(TvtUnionSubQuery* part, TSQLFromSource* source, TvtPoint& position);
    void DoAfterAddDatasource(TvtUnionSubQuery* part, TvtDatasource* datasource);
    bool DoBeforeDatasourceFieldDrag(TvtDatasource* datasource, TvtMetadataField* field);
    bool DoLinkDragOver(TvtUnionSubQuery* part, TvtDatasource* from, TvtMetadataField* fromField, TvtDatasource* to,
                        TvtMetadataField* toField, TvtMetadataRelation* relation);
    bool DoLinkCreating(TvtUnionSubQuery* part, TvtDatasource* from, TvtMetadataField* fromField, TvtDatasource* to,
                        TvtMetadataField* toField, TvtMetadataRelation* relation);
    void DoLinkCreated(TvtLink* link);
    bool DoLinkDeleting(TvtUnionSubQuery* part, TvtLink* link);
    bool DoGridCellChanging(TvtUnionSubQuery* part, TvtSelectList* list, TvtSelectItem* item,
                            IvtSelectListControl* grid, int col, int row, const std::string& oldValue,
                            std::string& newValue);
    void DoGridCellChanged(TvtUnionSubQuery* part, TvtSelectList* list, TvtSelectItem* item,
                           IvtSelectListControl* grid, int col, int row, const std::string& oldValue,
                           const std::string& newValue);
    // Fire OnDragOver / OnDragDrop with the active union part as sender;
    // accept starts true when OnDragOver is assigned, else false.
    void DoDragOver(void* source, int x, int y, TvtDragState state, bool& accept);
    void DoDragDrop(void* source, int x, int y);

private:
    TvtQueryBuilder& sender_;
};
