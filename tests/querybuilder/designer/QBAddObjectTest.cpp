// The Add Object dialog and the side trees' pictures, offscreen, through the
// query dialog on the sample database: the four pages list what python3's
// sqlite3 lists, adding puts windows on the pane and the objects in the
// SQL; a catalog read from XML gives the schema filter, captions, hidden
// pages and procedures; the 430-pixel minimum and the size kept over a
// hide; ten thousand objects fill each list in one batch.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "QBDialogFixture.h"
#include "engine/CoreMeta.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtQBLocalizer.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBSyntaxFactory.h"
#include "querybuilder/designer/vtQBUnits.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBAddObjectForm.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBImages.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "querybuilder/dialects/mssql/vtMSSQLSynProvider.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <optional>

using apptest::TUiScope;
using qbtest::TreeItem;

namespace {

// A catalog with databases, schemas, an alternate name, a view, a
// procedure, a synonym and a relation from customers to orders.
const char* const kCatalogXml = R"(<?xml version="1.0"?>
<metadata>
 <default_database><item name="sales"/></default_database>
 <table><database><item name="sales"/></database><schema name="dbo"/><name name="customers"/><fields>
  <field><name><item name="id"/></name><type>3</type><primary_key>1</primary_key></field>
  <field><name><item name="name"/></name><type>1</type></field></fields>
  <relations><relation type="fk"><key_fields><field_name><item name="id"/></field_name></key_fields>
   <child_database><item name="sales"/></child_database><child_schema name="dbo"/><child_name name="orders"/><child_fields><field_name><item name="customer_id"/></field_name></child_fields>
  </relation></relations></table>
 <table><database><item name="sales"/></database><schema name="dbo"/><name name="orders"/><fields>
  <field><name><item name="id"/></name><type>3</type></field>
  <field><name><item name="customer_id"/></name><type>3</type></field></fields></table>
 <table><database><item name="sales"/></database><schema name="hr"/><name name="staff"/>
  <alt_name>Personnel</alt_name></table>
 <table><database><item name="archive"/></database><schema name="dbo"/><name name="old_orders"/></table>
 <view><database><item name="sales"/></database><schema name="dbo"/><name name="order_totals"/></view>
 <procedure><database><item name="sales"/></database><schema name="dbo"/><name name="p_run"/></procedure>
 <synonym><database><item name="sales"/></database><schema name="dbo"/><name name="cust"/></synonym>
</metadata>)";

std::string ManyTablesXml(int count) {
    std::string xml = "<?xml version=\"1.0\"?>\n<metadata>\n";
    for (int i = 0; i < count; ++i)
        xml += "<table><name name=\"t" + std::to_string(100000 + i) + "\"/></table>\n";
    return xml + "</metadata>";
}

class AddObjectFixture : public qbtest::TSampleFixture {
protected:
    AddObjectFixture() : TSampleFixture(kTablesAndViews) {}

    // The dialog in the design view on the sample database, shown (which
    // loads the catalog's names).
    void Open(TfmQueryBuilder& dialog) {
        dialog.Setup(&database_, "Query1", "", params_);
        dialog.show();
        ASSERT_TRUE(dialog.InDesignView());
        ASSERT_TRUE(dialog.MetadataLoaded());
    }
    // The Add Object dialog, shown without waiting.
    static TvtAddObjectForm* ShowForm(TfmQueryBuilder& dialog) {
        dialog.QueryBuilder()->AddObjectFormOptions().SetShowAsModal(false);
        dialog.Panels()->ShowAddObjectForm();
        return dialog.Panels()->AddObjectForm();
    }
    // python3's sqlite3: the names of one kind, sorted.
    static std::vector<std::string> SqliteNames(const char* type) {
        const auto r = testsupport::RunPython(
            "import sqlite3, sys\n"
            "for (n,) in sqlite3.connect(sys.argv[1]).execute(\"select name from sqlite_master where type = ? and "
            "name not like 'sqlite_%' order by lower(name)\", (sys.argv[2],)): print(n)",
            {db_->path, type});
        return qbtest::OutputLines(r.out);
    }
    // Selects the rows of the captions (ctrl-clicks, as the user does).
    static void SelectCaptions(TvtAddObjectForm* form, TvtObjectPage page, const std::vector<std::string>& captions) {
        QListView* list = form->List(page);
        const std::vector<std::string> all = form->Captions(page);
        bool first = true;
        for (const std::string& caption : captions) {
            const auto it = std::find(all.begin(), all.end(), caption);
            ASSERT_NE(it, all.end()) << caption;
            const QModelIndex index = list->model()->index(static_cast<int>(it - all.begin()), 0);
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, first ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                              list->visualRect(index).center());
            first = false;
        }
    }
    static std::vector<std::string> WindowAliases(TfmQueryBuilder& dialog) {
        std::vector<std::string> captions;
        for (TvtQBDatasourceWindow* w : dialog.DesignPane()->Canvas()->Windows())
            captions.push_back(w->Caption().toStdString());
        return captions;
    }
    static std::vector<std::string> Combo(QComboBox* box) {
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i)
            items.push_back(box->itemText(i).toStdString());
        return items;
    }
    static TvtUnionSubQuery* Part(TfmQueryBuilder& dialog) {
        return dialog.QueryBuilder()->GetActiveSubQuery()->GetActiveUnionSubQuery();
    }
    // Whether an icon shows the picture of the index.
    static bool SameImage(const QIcon& icon, int index) {
        static const std::unique_ptr<TvtImageList> images = MakeQBObjectImages(16);
        return !icon.isNull() && icon.pixmap(16, 16).toImage() == images->Icon(index).pixmap(16, 16).toImage();
    }
};

TEST_F(AddObjectFixture, ThePagesListTheCatalogAndAddingPutsWindowsOnThePaneAndObjectsInTheSQL) {
    TUiScope scope;
    const std::vector<std::string> tables = SqliteNames("table");
    const std::vector<std::string> views = SqliteNames("view");
    ASSERT_FALSE(views.empty());
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtAddObjectForm* form = ShowForm(dialog);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());

    // Captions as designed.
    EXPECT_EQ(form->windowTitle(), "Add new object");
    QTabWidget* pages = form->Pages();
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->tabText(0), "Tables");
    EXPECT_EQ(pages->tabText(1), "Views");
    EXPECT_EQ(pages->tabText(2), "Procedures");
    EXPECT_EQ(pages->tabText(3), "Synonyms");
    EXPECT_EQ(form->findChild<QLabel*>("lInstruction")->text(),
              "Select an object and press the \"Add Object\" button to add new object to the query");
    EXPECT_EQ(form->findChild<QLabel*>("lFilterBySchema")->text(), "Filter objects by Schema name:");
    EXPECT_EQ(form->AddButton()->text(), "&Add Object");
    EXPECT_EQ(form->CloseButton()->text(), "Close");
    EXPECT_EQ(form->ActivePage(), pgTables);

    // The lists hold what sqlite3 lists; SQLite has no databases or schemas
    // to filter by.
    EXPECT_EQ(form->Captions(pgTables), tables);
    EXPECT_EQ(form->Captions(pgViews), views);
    EXPECT_TRUE(form->Captions(pgProcedures).empty());
    EXPECT_TRUE(form->Captions(pgSynonyms).empty());
    EXPECT_EQ(Combo(form->Schemas()), std::vector<std::string>{"(All objects)"});
    EXPECT_FALSE(form->Schemas()->isEnabled());

    // Add is enabled by a selection on the active page only.
    EXPECT_FALSE(form->AddButton()->isEnabled());
    SelectCaptions(form, pgTables, {"customers", "orders"});
    EXPECT_TRUE(form->AddButton()->isEnabled());
    ASSERT_TRUE(form->SelectPage(pgViews));
    EXPECT_FALSE(form->AddButton()->isEnabled()) << "nothing selected on the Views page";
    ASSERT_TRUE(form->SelectPage(pgTables));
    EXPECT_TRUE(form->AddButton()->isEnabled());

    QTest::mouseClick(form->AddButton(), Qt::LeftButton);
    EXPECT_TRUE(form->isVisible()) << "the dialog stays open";
    ASSERT_NE(dialog.DesignPane(), nullptr);
    std::vector<std::string> windows = WindowAliases(dialog);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0], "customers");
    EXPECT_EQ(windows[1], "orders");
    std::string sql = dialog.GetQueryText();
    EXPECT_NE(sql.find("customers"), std::string::npos) << sql;
    EXPECT_NE(sql.find("orders"), std::string::npos) << sql;
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // A double click where no item is focused adds nothing.
    ASSERT_TRUE(form->SelectPage(pgSynonyms));
    QTest::mouseDClick(form->List(pgSynonyms)->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(WindowAliases(dialog).size(), 2u);

    // A double click adds the view; the same table again gets its own alias.
    ASSERT_TRUE(form->SelectPage(pgViews));
    QListView* viewList = form->List(pgViews);
    const QPoint at = viewList->visualRect(viewList->model()->index(0, 0)).center();
    QTest::mouseClick(viewList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewList->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(form->SelectPage(pgTables));
    SelectCaptions(form, pgTables, {"customers"});
    form->AddButton()->click();
    windows = WindowAliases(dialog);
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[2], views[0]);
    EXPECT_EQ(windows[3].rfind("customers1", 0), 0u) << windows[3];

    // The SQL view shows them, and sqlite3 runs that text.
    ASSERT_TRUE(dialog.SelectView(false));
    sql = dialog.GetQueryText();
    EXPECT_NE(sql.find(views[0]), std::string::npos) << sql;
    EXPECT_NE(sql.find("customers1"), std::string::npos) << sql;
    const auto run = testsupport::RunPython(
        "import sqlite3, sys\nsqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchall()\nprint('ok')",
        {db_->path, sql});
    EXPECT_EQ(run.out, "ok\n") << run.err << sql;

    // Close hides it; the component's pane menu brings it back, modal by
    // default (through the user-interface services).
    form->CloseButton()->click();
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(dialog.SelectView(true));
    dialog.QueryBuilder()->AddObjectFormOptions().SetShowAsModal(true);
    bool driven = false;
    scope.Ui().ExpectDialog([&](QDialog& d) {
        driven = true;
        EXPECT_EQ(&d, form) << "made once, shown again";
        EXPECT_EQ(form->Captions(pgTables), tables) << "refilled";
        d.reject();
    });
    TvtMenuModel* menu = Part(dialog)->GetWorkAreaPopupMenu();
    ASSERT_NE(menu, nullptr);
    const TvtMenuItem* add = nullptr;
    for (const TvtMenuItem& item : menu->GetItems())
        if (item.Caption == "Add Object")
            add = &item;
    ASSERT_NE(add, nullptr);
    add->Handler();
    EXPECT_TRUE(driven);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(AddObjectFixture, SchemaFilterCaptionsHiddenPagesAndTheOptionsFollowed) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    qb->SetStoredMetadata(kCatalogXml);
    TvtAddObjectForm* form = ShowForm(dialog);

    // Databases, and databases with their schema, sorted.
    EXPECT_EQ(Combo(form->Schemas()), (std::vector<std::string>{"(All objects)", "archive", "sales", "archive.dbo",
                                                                "sales.dbo", "sales.hr"}));
    EXPECT_TRUE(form->Schemas()->isEnabled());
    EXPECT_EQ(form->Captions(pgTables), (std::vector<std::string>{"archive.dbo.old_orders", "dbo.customers",
                                                                  "dbo.orders", "Personnel"}))
        << "the default database is skipped; an alternate name stands for the object";
    EXPECT_EQ(form->Captions(pgViews), std::vector<std::string>{"dbo.order_totals"});
    EXPECT_EQ(form->Captions(pgProcedures), std::vector<std::string>{"dbo.p_run"});
    EXPECT_EQ(form->Captions(pgSynonyms), std::vector<std::string>{"dbo.cust"});

    // A database and schema: the captions lose both.
    form->Schemas()->setCurrentIndex(4);
    EXPECT_EQ(form->Captions(pgTables), (std::vector<std::string>{"customers", "orders"}));
    EXPECT_EQ(form->Captions(pgProcedures), std::vector<std::string>{"p_run"});
    form->Schemas()->setCurrentIndex(1);
    EXPECT_EQ(form->Captions(pgTables), std::vector<std::string>{"dbo.old_orders"});
    // Shown again, the chosen filter stays chosen.
    form->CloseButton()->click();
    dialog.Panels()->ShowAddObjectForm();
    EXPECT_EQ(form->Schemas()->currentText(), "archive");
    EXPECT_EQ(form->Captions(pgTables), std::vector<std::string>{"dbo.old_orders"});
    // A catalog without it falls back to all objects.
    form->CloseButton()->click();
    qb->SetStoredMetadata("<metadata><table><name name=\"solo\"/></table></metadata>");
    dialog.Panels()->ShowAddObjectForm();
    EXPECT_EQ(form->Schemas()->currentIndex(), 0);
    EXPECT_EQ(form->Captions(pgTables), std::vector<std::string>{"solo"});
    EXPECT_FALSE(form->Schemas()->isEnabled());
    qb->SetStoredMetadata(kCatalogXml);
    form->FillSchemas();
    form->FillLists();

    // The options reach the open dialog: a hidden page leaves the tabs and
    // is not filled again; the lists take the view style.
    TvtAddObjectFormOptions& o = qb->AddObjectFormOptions();
    const int procedureFills = form->ListModel(pgProcedures)->ResetCount();
    ASSERT_TRUE(form->SelectPage(pgProcedures));
    o.SetProceduresVisible(false);
    EXPECT_FALSE(form->Pages()->isTabVisible(2));
    EXPECT_NE(form->ActivePage(), pgProcedures) << "another page took over";
    EXPECT_FALSE(form->SelectPage(pgProcedures));
    form->FillLists();
    EXPECT_EQ(form->ListModel(pgProcedures)->rowCount(), 0);
    EXPECT_EQ(form->ListModel(pgProcedures)->ResetCount(), procedureFills + 1) << "emptied once, never filled";
    form->FillLists();
    EXPECT_EQ(form->ListModel(pgProcedures)->ResetCount(), procedureFills + 1);
    o.SetProceduresVisible(true);
    EXPECT_TRUE(form->Pages()->isTabVisible(2));
    EXPECT_EQ(form->Pages()->tabText(2), "Procedures") << "back in its place";
    o.SetListViewStyle(vsReport);
    EXPECT_FALSE(form->List(pgTables)->isWrapping());
    o.SetListViewStyle(vsIcon);
    EXPECT_EQ(form->List(pgTables)->viewMode(), QListView::IconMode);

    // Tables added from the dialog follow the catalog's relations.
    ASSERT_TRUE(form->SelectPage(pgTables));
    form->Schemas()->setCurrentIndex(0);
    SelectCaptions(form, pgTables, {"dbo.customers", "dbo.orders"});
    form->AddButton()->click();
    ASSERT_EQ(Part(dialog)->GetDatasources().size(), 2u);
    EXPECT_EQ(Part(dialog)->GetDatasourceGroup()->GetLinkCount(), 1) << dialog.GetQueryText();
    // Off: no link.
    qb->LinkOptions().SetCreateLinksFromRelations(false);
    SelectCaptions(form, pgTables, {"dbo.customers", "dbo.orders"});
    form->AddButton()->click();
    EXPECT_EQ(Part(dialog)->GetDatasources().size(), 4u);
    EXPECT_EQ(Part(dialog)->GetDatasourceGroup()->GetLinkCount(), 1);

    // Objects double-clicked in the metadata tree follow the relations too.
    qb->LinkOptions().SetCreateLinksFromRelations(true);
    qb->ClearQuery();
    for (const char* name : {"customers", "orders"}) {
        QTreeWidget* tree = dialog.Panels()->MetadataTree();
        QTreeWidgetItem* item = TreeItem(tree, name);
        ASSERT_NE(item, nullptr) << name;
        qbtest::DoubleClickTreeItem(tree, item);
    }
    ASSERT_EQ(Part(dialog)->GetDatasources().size(), 2u);
    EXPECT_EQ(Part(dialog)->GetDatasourceGroup()->GetLinkCount(), 1) << dialog.GetQueryText();

    // Enabled off: the pane's menu no longer offers the dialog.
    o.SetEnabled(false);
    bool offered = false;
    for (const TvtMenuItem& item : Part(dialog)->GetWorkAreaPopupMenu()->GetItems())
        offered |= item.Caption == "Add Object";
    EXPECT_FALSE(offered);
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(AddObjectFixture, TheDialogIsAtLeast430PixelsAndKeepsTheSizeItWasLeftAt) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtAddObjectFormOptions& o = dialog.QueryBuilder()->AddObjectFormOptions();
    EXPECT_EQ(o.GetWidth(), 300) << "the query dialog's setting";
    TvtAddObjectForm* form = ShowForm(dialog);
    EXPECT_EQ(form->width(), 430) << "the constraints win over a width of 300";
    EXPECT_EQ(form->height(), 430);
    EXPECT_EQ(form->minimumSize(), QSize(430, 430));
    form->resize(200, 200);
    EXPECT_EQ(form->size(), QSize(430, 430));

    // The user's size is kept when the dialog hides and used next time.
    form->resize(610, 520);
    form->CloseButton()->click();
    EXPECT_EQ(o.GetWidth(), 610);
    EXPECT_EQ(o.GetHeight(), 520);
    dialog.Panels()->ShowAddObjectForm();
    EXPECT_EQ(form->size(), QSize(610, 520));
    // A width set while it is open resizes it (within the constraints).
    o.SetWidth(700);
    EXPECT_EQ(form->width(), 700);
    o.SetWidth(100);
    EXPECT_EQ(form->width(), 430);
    EXPECT_EQ(o.GetWidth(), 430) << "the dialog's size is the stored one";
    // Other option changes leave a size the user gave the open dialog.
    form->resize(500, 480);
    o.SetImageIndexViews(qbiTable);
    EXPECT_EQ(form->size(), QSize(500, 480));
    form->CloseButton()->click();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(AddObjectFixture, TenThousandObjectsFillTheListsAndTheTreeInOneBatch) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    qb->SetStoredMetadata(ManyTablesXml(10000));
    dialog.Panels()->ReloadMetadataTree();
    const int before = dialog.Panels()->MetadataFillCount();
    TvtAddObjectForm* form = ShowForm(dialog);
    TvtAddObjectListModel* tables = form->ListModel(pgTables);
    EXPECT_EQ(tables->rowCount(), 10000);

    // Refilling: one reset per list, never a row inserted on its own.
    QSignalSpy resets(tables, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(tables, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(tables, &QAbstractItemModel::dataChanged);
    form->FillLists();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(tables->rowCount(), 10000);
    EXPECT_EQ(form->Captions(pgTables).front(), "t100000");
    EXPECT_EQ(form->Captions(pgTables).back(), "t109999");
    // A new image for every item: one change.
    qb->AddObjectFormOptions().SetImageIndexTables(qbiTable);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(resets.count(), 1);

    // The metadata tree: one fill for all of them, whose top level is one
    // batch of items (the view's model inserts rows once per level).
    QTreeWidget* tree = dialog.Panels()->MetadataTree();
    QSignalSpy treeInserts(tree->model(), &QAbstractItemModel::rowsInserted);
    dialog.Panels()->ReloadMetadataTree();
    EXPECT_EQ(dialog.Panels()->MetadataFillCount(), before + 1);
    EXPECT_EQ(treeInserts.count(), 1);
    int objects = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        objects += (*it)->childCount() == 0;
    EXPECT_EQ(objects, 10000);
    form->CloseButton()->click();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(AddObjectFixture, BothTreesAndTheListsShowTheObjectPictures) {
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    qb->SetStoredMetadata(kCatalogXml);
    // Folders by database, schema and kind show every picture kind.
    qb->TreeOptionsMetadata().SetGroupingType(ogtDatabaseSchemaType);
    QTreeWidget* meta = dialog.Panels()->MetadataTree();
    struct Case {
        const char* text;
        int image;
    };
    for (const Case& c : {Case{"sales", qbiDatabase}, Case{"hr", qbiSchema}, Case{"Tables", qbiTablesFolder},
                          Case{"Views", qbiViewsFolder}, Case{"Procedures", qbiProceduresFolder},
                          Case{"Synonyms", qbiSynonymsFolder}, Case{"customers", qbiTable},
                          Case{"order_totals", qbiView}, Case{"p_run", qbiProcedure}, Case{"cust", qbiSynonym}}) {
        QTreeWidgetItem* item = TreeItem(meta, c.text);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_TRUE(SameImage(item->icon(0), c.image)) << c.text;
    }

    // The structure tree, once the query has a field and a source.
    dialog.SelectView(false);
    dialog.SetQueryText("select name from customers");
    ASSERT_TRUE(dialog.SelectView(true));
    QTreeWidget* structure = dialog.Panels()->StructureTree();
    for (const Case& c : {Case{"Main", qbiQuery}, Case{"FIELDS", qbiFields}, Case{"FROM", qbiFrom}}) {
        QTreeWidgetItem* item = TreeItem(structure, c.text);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_TRUE(SameImage(item->icon(0), c.image)) << c.text;
    }
    QTreeWidgetItem* from = TreeItem(structure, "FROM");
    ASSERT_EQ(from->childCount(), 1);
    EXPECT_TRUE(SameImage(from->child(0)->icon(0), qbiTable));
    EXPECT_TRUE(SameImage(TreeItem(structure, "FIELDS")->child(0)->icon(0), qbiField));

    // An option change shows at once; without a list there are no pictures.
    qb->TreeOptions().SetFromImageIndex(qbiSchema);
    EXPECT_TRUE(SameImage(TreeItem(dialog.Panels()->StructureTree(), "FROM")->icon(0), qbiSchema));
    qb->TreeOptionsMetadata().SetImageList(nullptr);
    EXPECT_TRUE(TreeItem(dialog.Panels()->MetadataTree(), "customers")->icon(0).isNull());

    // The Add Object dialog: tab and item pictures from the small list.
    TvtAddObjectForm* form = ShowForm(dialog);
    EXPECT_TRUE(SameImage(form->Pages()->tabIcon(0), qbiSystemTable));
    EXPECT_TRUE(SameImage(form->Pages()->tabIcon(1), qbiView));
    const QModelIndex first = form->ListModel(pgViews)->index(0, 0);
    EXPECT_TRUE(SameImage(first.data(Qt::DecorationRole).value<QIcon>(), qbiView));
    qb->AddObjectFormOptions().SetImageListSmall(nullptr);
    EXPECT_TRUE(form->Pages()->tabIcon(0).isNull());
    EXPECT_FALSE(first.data(Qt::DecorationRole).isValid());
    form->CloseButton()->click();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

TEST_F(AddObjectFixture, TheDialogSpeaksTheChosenLanguage) {
    TUiScope scope;
    std::optional<TvtQueryBuilderUnits> units;
    if (!GetLanguageManager())
        units.emplace();
    TvtQBLanguageManager* manager = GetLanguageManager();
    ASSERT_NE(manager, nullptr);
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtAddObjectForm* form = ShowForm(dialog);
    // A hidden page is translated as well and shows it when it comes back.
    dialog.QueryBuilder()->AddObjectFormOptions().SetProceduresVisible(false);
    manager->SelectLanguageForTesting(manager->FindLanguage("German"));
    EXPECT_EQ(form->Pages()->tabText(0), "Tabellen");
    EXPECT_EQ(form->Pages()->tabText(1), "Sichten");
    EXPECT_EQ(form->CloseButton()->text(), "Schließen");
    dialog.QueryBuilder()->AddObjectFormOptions().SetProceduresVisible(true);
    EXPECT_EQ(form->Pages()->tabText(2), "Prozeduren");
    // No language: the built-in texts come back.
    manager->SelectLanguageForTesting(nullptr);
    EXPECT_EQ(form->Pages()->tabText(0), "Tables");
    EXPECT_EQ(form->Pages()->tabText(2), "Procedures");
    EXPECT_EQ(form->CloseButton()->text(), "Close");
    EXPECT_EQ(form->Schemas()->itemText(0), "(All objects)");
    form->CloseButton()->click();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

// Procedures need a dialect that calls them in FROM: SQL Server's.
TEST_F(AddObjectFixture, ProceduresAreAddedAsCallsAliasedWithTheirNameAndAnUnderscore) {
    VTRHelper::SetSyntaxProviderFactoryForTesting(
        [](TServerKind) { return std::make_unique<TvtMSSQLSyntaxProvider>(); });
    TUiScope scope;
    TfmQueryBuilder dialog;
    Open(dialog);
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    qb->SetStoredMetadata(kCatalogXml);
    qb->TreeOptionsMetadata().SetShowUserProcedures(true);

    // Each add asks for the procedure's values; none typed gives "p_run()".
    auto noValues = [](QDialog& d) {
        EXPECT_STREQ(d.metaObject()->className(), "TvtProcedureParams");
        QMetaObject::invokeMethod(&d, "accept");
    };

    // From the tree: the procedure's own name and "_".
    scope.Ui().ExpectDialog(noValues);
    QTreeWidget* tree = dialog.Panels()->MetadataTree();
    QTreeWidgetItem* proc = TreeItem(tree, "p_run");
    std::string texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts += (*it)->text(0).toStdString() + "|";
    ASSERT_NE(proc, nullptr) << texts;
    qbtest::DoubleClickTreeItem(tree, proc);
    ASSERT_EQ(Part(dialog)->GetDatasources().size(), 1u) << dialog.GetQueryText();
    EXPECT_EQ(Part(dialog)->GetDatasources()[0]->GetAliasText(), "p_run_");

    // From the dialog: the caption and "_" (under a filter, the shorter one).
    TvtAddObjectForm* form = ShowForm(dialog);
    ASSERT_TRUE(form->SelectPage(pgProcedures));
    SelectCaptions(form, pgProcedures, {"dbo.p_run"});
    scope.Ui().ExpectDialog(noValues);
    form->AddButton()->click();
    form->Schemas()->setCurrentIndex(4);  // sales.dbo
    ASSERT_EQ(form->Captions(pgProcedures), std::vector<std::string>{"p_run"});
    SelectCaptions(form, pgProcedures, {"p_run"});
    scope.Ui().ExpectDialog(noValues);
    form->AddButton()->click();
    const auto& sources = Part(dialog)->GetDatasources();
    ASSERT_EQ(sources.size(), 3u) << dialog.GetQueryText();
    EXPECT_EQ(sources[1]->GetAliasText(), "dbo.p_run_");
    EXPECT_EQ(sources[2]->GetAliasText(), "p_run_1");
    const std::string sql = dialog.GetQueryText();
    EXPECT_NE(sql.find("p_run()"), std::string::npos) << sql;
    form->CloseButton()->click();
    EXPECT_TRUE(scope.Ui().AllAnswered()) << scope.Ui().Remaining();
}

}  // namespace
