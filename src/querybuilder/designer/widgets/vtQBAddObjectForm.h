#pragma once
// The Add Object dialog: the catalog's tables, views, procedures and
// synonyms on four pages, filtered by database and schema, added to the
// active union part of the active sub-query with "Add Object" or a double
// click. Its look comes from the builder's AddObjectFormOptions, which it
// follows while it exists; the lists and captions come from the Qt-free
// TvtAddObjectLists.
//
//   TvtAddObjectForm form(&builder, parentWindow);
//   form.ShowModeless();      // or ShowModal(): through the UI services
//   form.SelectPage(pgViews); form.SelectRow(0); form.AddButton()->click();
//
// Each list is a view over a model that takes a page's items at once (one
// reset), so ten thousand objects fill in one batch.

#include "querybuilder/designer/vtQBAddObjectLogic.h"
#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"

#include <QAbstractListModel>
#include <QDialog>

#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QTabWidget;
class TvtImageList;
class TvtQueryBuilder;
class TvtDatasource;

// One page's items.
class TvtAddObjectListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TvtAddObjectListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Replaces every item in one reset.
    void SetItems(std::vector<vtqbaddobject::TvtAddObjectItem> items);
    const std::vector<vtqbaddobject::TvtAddObjectItem>& Items() const { return items_; }
    // Every item shows the image of the index (one change for all).
    void SetImages(const TvtImageList* images, int imageIndex);
    int ResetCount() const { return resets_; }

private:
    std::vector<vtqbaddobject::TvtAddObjectItem> items_;
    const TvtImageList* images_ = nullptr;
    int imageIndex_ = -1;
    int resets_ = 0;
};

class TvtAddObjectForm : public QDialog {
    Q_OBJECT
public:
    TvtAddObjectForm(TvtQueryBuilder* builder, QWidget* parent = nullptr);
    ~TvtAddObjectForm() override;

    // Applies the options, refills schemas and lists, runs modally through
    // the user-interface services; the result code.
    int ShowModal();
    // The same, then shows the dialog without waiting.
    void ShowModeless();

    void ApplyOptions();
    void FillSchemas();
    void FillLists();
    void UpdateAddButton();
    // Adds the selected objects of the active page (the dialog stays open).
    void AddSelected();

    // ---- for callers and tests
    QTabWidget* Pages() const { return pcObjects_; }
    QListView* List(TvtObjectPage page) const { return lists_[page]; }
    TvtAddObjectListModel* ListModel(TvtObjectPage page) const { return models_[page]; }
    QComboBox* Schemas() const { return cbSchemas_; }
    QPushButton* AddButton() const { return bAdd_; }
    QPushButton* CloseButton() const { return bClose_; }
    // The page whose tab is active; -1 when none is shown. A hidden page
    // keeps its place in Pages() without a tab.
    int ActivePage() const;
    // Makes the page active (false when it is not shown).
    bool SelectPage(TvtObjectPage page);
    // The captions a page lists.
    std::vector<std::string> Captions(TvtObjectPage page) const;
    TvtQBLocalizerForm& Localizer() { return localizer_; }

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Prepare();
    void Position();
    TvtObjectPage PageOf(const QWidget* tab) const;

    TvtQueryBuilder* builder_;
    vtqbaddobject::TvtAddObjectLists logic_;
    int appliedWidth_ = -1, appliedHeight_ = -1;
    QLabel* lInstruction_;
    QLabel* lFilterBySchema_;
    QComboBox* cbSchemas_;
    QTabWidget* pcObjects_;
    std::array<QWidget*, 4> pages_{};
    std::array<QListView*, 4> lists_{};
    std::array<TvtAddObjectListModel*, 4> models_{};
    QPushButton* bAdd_;
    QPushButton* bClose_;
    TvtQBLocalizerForm localizer_;
    bool positioned_ = false;
};
