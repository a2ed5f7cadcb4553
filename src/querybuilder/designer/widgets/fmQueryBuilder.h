#pragma once
// The query dialog: a query typed in the SQL view or held by the design
// view, run with Execute into the data view, opened from and saved to .sql
// files (one with a UTF-16 byte-order mark as UTF-16, one that is not
// UTF-8 in the 8-bit code page the user picks, each saved back so;
// SqlFiles.h). The dialect comes from the connection's
// server kind.
//
// The design view runs the query builder component (TvtQueryBuilder): a
// SELECT must parse in the dialect (a parse error keeps the SQL view with
// the parser's message) and comes back formatted by the plain-text SQL
// builder bound to the component (lines wrapped at its margin, sub-queries
// of expressions on one line); any other statement (an UPDATE) puts the
// component to sleep and comes back unchanged. The design view shows the
// union part's design pane with a window per datasource and the join
// lines, the metadata tree beside it; the structure tree is hidden.

#include "ui/BaseForms.h"

#include <memory>
#include <string>

class QAction;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolBar;
class QToolButton;
class TCoreDatabase;
class TQueryParameters;
class TSimpleDataFrame;
class TSQLEditFrame;
class TvtBaseSQLContext;
class TvtBaseSyntaxProvider;
class TvtPageControlBase;
class TvtQBDesignControlFactory;
class TvtQBDesignPane;
class TvtQBQueryTabs;
class TvtQueryBuilder;
class TvtEventMetadataProvider;
class TvtSQLBuilderPlainText;
class TvtImageList;
class TvtQueryBuilderPanels;

class TfmQueryBuilder : public TfmBaseDialog {
    Q_OBJECT
public:
    explicit TfmQueryBuilder(QWidget* parent = nullptr);
    ~TfmQueryBuilder() override;

    // The database, its dialect, the parameters and the text (a non-empty
    // text opens the SQL view, an empty one the design view).
    void Setup(TCoreDatabase* database, const std::string& name, const std::string& sql, TQueryParameters& params);
    // The wizard's entry: true on OK with Sql replaced by the current text.
    static bool Execute(QWidget* parent, TCoreDatabase* database, const std::string& name, std::string& sql,
                        TQueryParameters& params);

    bool InDesignView() const;
    // Switches views as the view buttons do; false (after the message) when
    // the text cannot go to the design view.
    bool SelectView(bool design);
    std::string GetQueryText() const;
    void SetQueryText(const std::string& text);
    // Whether the design view holds a text it does not design (not a SELECT).
    bool DesignAsleep() const;
    // The component of the design view (made by Setup).
    TvtQueryBuilder* QueryBuilder() const { return queryBuilder_.get(); }
    // The SQL builder that writes the design view's text (made by Setup).
    TvtSQLBuilderPlainText* SQLBuilder() const { return sqlBuilder_.get(); }
    // The design pane shown (null before Setup).
    TvtQBDesignPane* DesignPane() const;
    // The design view's side trees around the design pane.
    TvtQueryBuilderPanels* Panels() const { return panels_; }
    // The design view's tabs: one per sub-query, with the union bar.
    TvtQBQueryTabs* QueryTabs() const { return pcDesignPanes_; }

    bool LoadQuery();
    bool SaveQuery();
    bool ExecuteQuery();
    bool DataViewShown() const;

    QAction* LoadAction() const { return aLoadQuery_; }
    QAction* SaveAction() const { return aSaveQuery_; }
    QAction* ExecuteAction() const { return aExecute_; }
    QAction* SQLViewAction() const { return aSQLView_; }
    QAction* DesignViewAction() const { return aDesignView_; }
    TSQLEditFrame* SQLEditFrame() const { return sqlEditFrame_; }
    TSimpleDataFrame* DataFrame() const { return dataFrame_; }
    QString SaveFileName() const { return saveFileName_; }

    void UpdateActions() override;
    // Loads the catalog's names into the design view's component (once, when
    // the dialog is first shown); fields come per object when used.
    void RefreshMetadata();
    bool MetadataLoaded() const { return metadataLoaded_; }

    // Whether the query differs from what the dialog opened with.
    bool QueryChanged() const { return GetQueryText() != openedText_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Escape asks before a changed query is thrown away.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetDesignText(const std::string& text);
    void ApplyObjectImages();

    TCoreDatabase* database_ = nullptr;
    TQueryParameters* params_ = nullptr;
    std::unique_ptr<TvtBaseSyntaxProvider> provider_;
    std::unique_ptr<TvtEventMetadataProvider> metadataProvider_;
    // Outlives the component that shows it.
    std::unique_ptr<TvtImageList> objectImages_;
    std::unique_ptr<TvtQueryBuilder> queryBuilder_;
    std::unique_ptr<TvtSQLBuilderPlainText> sqlBuilder_;
    std::unique_ptr<TvtQBDesignControlFactory> designFactory_;
    bool metadataLoaded_ = false;
    bool crlf_ = false;  // the opened file ended its lines with CR LF
    std::string codePage_;  // the opened file's 8-bit code page; empty: UTF-8
    bool guard_ = false;
    // The user declined to reconnect: column reads fail without asking
    // again until the current event is handled.
    bool reconnectDeclined_ = false;
    QString saveFileName_;
    // The query as opened (as the design view writes it once its catalog is in).
    std::string openedText_;

    QToolBar* bmMain_;
    QToolButton* bbViewType_;
    QAction* aLoadQuery_;
    QAction* aSaveQuery_;
    QAction* aExecute_;
    QAction* aSQLView_;
    QAction* aDesignView_;
    TvtPageControlBase* pcQueryBuilder_;
    QStackedWidget* pcQuery_;
    QWidget* tsDesignView_;
    QLabel* laDesignState_;
    TvtQueryBuilderPanels* panels_;
    QPlainTextEdit* meDesignText_;
    TvtQBQueryTabs* pcDesignPanes_;
    TSQLEditFrame* sqlEditFrame_;
    TSimpleDataFrame* dataFrame_;
};
