#pragma once
// A union part's page: a vertical splitter with the part's design pane
// above and the columns panel (which holds the criteria grid) below. The
// panel starts at the builder's DefColumnsPaneHeight, or three eighths of
// the builder's height when that is 0, and shows exactly while the
// builder's ColumnsPaneVisible is on.

#include "querybuilder/designer/widgets/vtQBDesignPane.h"

#include <QPointer>
#include <QSplitter>

class TvtQBSelectListGrid;

class TvtQBUnionPartPage : public QSplitter {
    Q_OBJECT
public:
    TvtQBUnionPartPage(TvtUnionSubQuery* part, TvtQueryBuilder* builder, QWidget* parent = nullptr);
    TvtUnionSubQuery* Part() const { return part_; }
    TvtQBDesignPane* Pane() const { return pane_; }
    QWidget* ColumnsPanel() const { return columns_; }
    // The grid in the columns panel (nil until the select list made it).
    TvtQBSelectListGrid* Grid() const;
    // The height the columns panel was given when the page was made.
    int InitialColumnsHeight() const { return initialColumns_; }
    // Options: the panel's visibility and the splitter's thickness.
    void UpdateControl();
    // The page of a union part (nil when it has none).
    static TvtQBUnionPartPage* Of(TvtUnionSubQuery* part);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TvtUnionSubQuery* part_;
    TvtQueryBuilder* builder_;
    TvtQBDesignPane* pane_;
    QWidget* columns_;
    int initialColumns_ = 0;
    bool sized_ = false;
};

// The model's handle on the page; it is also the pane's handle, so
// TvtQBDesignControlFactory::PaneOf finds the pane through it.
class TvtQBUnionPartPageControl : public TvtQBDesignPaneControl {
public:
    explicit TvtQBUnionPartPageControl(TvtQBUnionPartPage* page);
    ~TvtQBUnionPartPageControl() override;
    TvtQBUnionPartPage* Page() const { return page_.data(); }
    void UpdateControl(TvtQueryBuilderControlOwner* owner) override;

private:
    QPointer<TvtQBUnionPartPage> page_;
};
