/*
 * Builds the page as a two-pane vertical splitter and sizes it in two steps: the constructor works
 * out a wanted height for the columns panel, and the first resize with a real height applies it.
 * The page's control ties it to the model, passing option updates on and deleting the page in its
 * destructor.
 */
#include "querybuilder/designer/widgets/vtQBUnionPartPage.h"

#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBSelectListGrid.h"

#include <QVBoxLayout>

TvtQBUnionPartPage::TvtQBUnionPartPage(TvtUnionSubQuery* part, TvtQueryBuilder* builder, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), part_(part), builder_(builder) {
    setObjectName("UnionPartPage");
    setChildrenCollapsible(false);
    pane_ = new TvtQBDesignPane(part, builder, this);
    columns_ = new QWidget(this);
    columns_->setObjectName("ColumnsPanel");
    auto* layout = new QVBoxLayout(columns_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    addWidget(pane_);
    addWidget(columns_);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    // A configured height wins; otherwise a builder 800 high gives 800 * 3 / 8 = 300. Without a
    // builder, 0 leaves the choice to the first resize.
    initialColumns_ = builder && builder->GetDefColumnsPaneHeight() > 0 ? builder->GetDefColumnsPaneHeight()
                      : builder                                     ? builder->GetHeight() * 3 / 8
                                                                    : 0;
    UpdateControl();
}

TvtQBSelectListGrid* TvtQBUnionPartPage::Grid() const { return columns_->findChild<TvtQBSelectListGrid*>(); }

void TvtQBUnionPartPage::UpdateControl() {
    if (!builder_)
        return;
    columns_->setVisible(builder_->Appearance().GetColumnsPaneVisible());
    setHandleWidth(std::max({builder_->Appearance().GetBorderWidth(), builder_->Appearance().GetSplitterHeight(), 1}));
}

TvtQBUnionPartPage* TvtQBUnionPartPage::Of(TvtUnionSubQuery* part) {
    auto* control = part ? dynamic_cast<TvtQBUnionPartPageControl*>(part->GetControl(0)) : nullptr;
    return control ? control->Page() : nullptr;
}

void TvtQBUnionPartPage::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    // The panel's first height once the page has one; the user's splitter
    // position after that. Without a builder height, three eighths of the
    // page stand for it.
    if (sized_ || height() <= 0)
        return;
    sized_ = true;
    int columns = initialColumns_ > 0 ? initialColumns_ : height() * 3 / 8;
    // Keeps the panel within the page: at height 200 with a 4 pixel handle, a wanted 300 becomes
    // 196 and the pane is given 0.
    columns = std::min(columns, std::max(0, height() - handleWidth()));
    setSizes({std::max(0, height() - handleWidth() - columns), columns});
}

TvtQBUnionPartPageControl::TvtQBUnionPartPageControl(TvtQBUnionPartPage* page)
    : TvtQBDesignPaneControl(page->Pane()), page_(page) {}

// The QPointer is null once the page has been destroyed elsewhere, such as by its parent widget,
// so the page is not deleted twice.
TvtQBUnionPartPageControl::~TvtQBUnionPartPageControl() { delete page_.data(); }

void TvtQBUnionPartPageControl::UpdateControl(TvtQueryBuilderControlOwner* owner) {
    TvtQBDesignPaneControl::UpdateControl(owner);
    if (page_)
        page_->UpdateControl();
}
