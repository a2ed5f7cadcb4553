// The pictures of the query designer's dialogs for app_screenshots: the
// query dialog in its SQL, design and data views, the filter builder in its
// design and SQL views, and the properties dialogs, on a small SQLite table
// read with the SQL Server dialect, and the dialects' query properties dialogs.

#include "engine/ExportCommon.h"
#include "querybuilder/designer/widgets/fmDataFilterBuilder.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtFilterControl.h"
#include "querybuilder/designer/widgets/vtQBAddObjectForm.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBLinkDialogs.h"
#include "querybuilder/designer/widgets/vtQBQueryTabs.h"
#include "querybuilder/designer/widgets/vtQBTreePanels.h"
#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBHost.h"
#include "querybuilder/core/vtQBLinks.h"
#include "querybuilder/core/vtSQLContext.h"
#include "querybuilder/designer/vtQueryBuilder.h"

#include <QComboBox>
#include "querybuilder/dialects/Dialects.h"
#include "support/SqliteCoreDatabase.h"

#include "ScreenshotPicture.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {


// Opens the dialog on the text at the size (none: its own) in the design
// view; false when the text cannot be designed.
bool OpenDesign(TfmQueryBuilder& dialog, testsupport::TSqliteCoreDatabase& db, const char* name, const std::string& sql,
                TQueryParameters& params, QSize size) {
    if (size.isValid())
        dialog.resize(size);
    dialog.Setup(&db, name, sql, params);
    dialog.show();
    QApplication::processEvents();
    return dialog.SelectView(true);
}

// One picture per link painter style of a pane with an outer join, and
// one of the fields list's four columns (key mark, name, type,
// description).
void SavePainterPictures(TfmQueryBuilder& dialog, const QString& folder, int& failures) {
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    TvtQBDesignPane* pane = dialog.DesignPane();
    if (!qb || !pane) {
        ++failures;
        return;
    }
    dialog.show();
    const struct {
        const char* ClassName;
        const char* File;
    } styles[] = {{"TvtQueryBuilderLinkPainterSimple", "93-query-builder-links-simple"},
                  {"TvtQueryBuilderLinkPainterMSSQL", "94-query-builder-links-ms-sql"},
                  {"TvtQueryBuilderLinkPainterAccess", "95-query-builder-links-access"}};
    auto savePane = [&](const char* name) {
        QApplication::processEvents();
        SavePixmap(pane->grab(), folder, name, failures);
    };
    for (const auto& style : styles) {
        qb->Appearance().SetLinkPainterClassName(style.ClassName);
        savePane(style.File);
    }
    // The component's painter set by the host: the Access style with the
    // Enterprise Manager marks, a dark red line and yellow marks.
    if (auto* access = dynamic_cast<vtqblink::TvtQueryBuilderLinkPainterAccess*>(qb->Appearance().GetLinkPainter())) {
        access->SetMarkStyle(vtqblink::msEnterpriseManager);
        access->SetLinkColor(0x000090);
        access->SetMarkColor(0x40E0F0);
        savePane("102-query-builder-link-painter-properties");
        qb->Appearance().SetLinkPainterClassName("TvtQueryBuilderLinkPainterAccess");
    }
    // The Customers window with its key, types and descriptions shown.
    TvtQBDatasourceWindow* window = nullptr;
    for (TvtQBDatasourceWindow* w : pane->Canvas()->Windows())
        if (w->Caption().contains("Customers"))
            window = w;
    if (!window) {
        ++failures;
        return;
    }
    // The SQLite catalog has no types: the ones the table was made with.
    const struct {
        const char* Type;
        int Size, Precision, Scale;
        const char* Note;
    } fields[] = {{"", 0, 0, 0, ""},          {"int", 0, 0, 0, "key"},       {"nvarchar", 40, 0, 0, "name on invoices"},
                  {"nvarchar", 60, 0, 0, ""}, {"bit", 0, 0, 0, ""},          {"decimal", 0, 12, 2, "credit limit"}};
    for (int row = 1; row < window->FieldsList()->count() && row < 6; ++row)
        if (TvtMetadataField* f = window->FieldsList()->FieldAt(row)) {
            f->PrimaryKey = row == 1;
            f->FieldTypeName = fields[row].Type;
            f->Size = fields[row].Size;
            f->Precision = fields[row].Precision;
            f->Scale = fields[row].Scale;
            f->ShortDescription = fields[row].Note;
        }
    TvtFieldsListOptions& options = qb->FieldsListOptions();
    options.DescriptionColumnOptions().SetVisible(true);
    options.DescriptionColumnOptions().SetPrefix("- ");
    window->PlaceAt({window->x(), window->y(), 330, window->height()});
    QApplication::processEvents();
    SavePixmap(window->grab(), folder, "96-query-builder-fields-list-columns", failures);
}

// The design pane with several windows and their join lines.
void SaveDesignPanePicture(testsupport::TSqliteCoreDatabase& db, const QString& folder, int& failures) {
    db.Connection().Execute("CREATE TABLE Orders (Id INTEGER PRIMARY KEY, CustomerId INTEGER, Ordered DATE, "
                            "Total DECIMAL(18,4), Note TEXT)");
    db.Connection().Execute("CREATE TABLE OrderLines (OrderId INTEGER, LineNo INTEGER, Product VARCHAR(30), "
                            "Qty INTEGER, Price REAL)");
    db.Connection().Execute("CREATE TABLE Products (Name VARCHAR(30) PRIMARY KEY, Supplier VARCHAR(40))");
    db.Tables().RefreshNames();
    TQueryParameters params;
    TfmQueryBuilder dialog;
    // Wide enough that the third window is not cut at the pane's edge.
    if (!OpenDesign(dialog, db, "Order lines",
                    "select c.Name, o.Ordered, l.Product, l.Qty, p.Supplier\nfrom Customers c\n"
                    "inner join Orders o on o.CustomerId = c.Id\n"
                    "inner join OrderLines l on l.OrderId = o.Id\n"
                    "left outer join Products p on p.Name = l.Product",
                    params, QSize(1200, 620))) {
        ++failures;
        return;
    }
    SavePicture(dialog, folder, "85-query-builder-design-pane", failures);
    SavePainterPictures(dialog, folder, failures);
}

// The pane's look (caption icons, a table colour, a tiled background
// picture) and its right-click menu. Runs after SaveDesignPanePicture,
// which makes the Orders table.
void SavePaneLookPictures(testsupport::TSqliteCoreDatabase& db, const QString& folder, int& failures) {
    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.resize(900, 560);
    dialog.Setup(&db, "Orders",
                 "select c.Name, o.Ordered, o.Total\nfrom Customers c\ninner join Orders o on o.CustomerId = c.Id",
                 params);
    dialog.show();
    QApplication::processEvents();
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    if (!qb || !dialog.SelectView(true) || !dialog.DesignPane()) {
        ++failures;
        return;
    }
    qb->Appearance().SetTableColor(TvtColor(0xE8FAFFu));  // a pale cream
    // A soft 24-pixel tile with a faint diagonal.
    QImage tile(24, 24, QImage::Format_RGB32);
    tile.fill(QColor(238, 242, 248));
    for (int i = 0; i < 24; ++i)
        tile.setPixelColor(i, i, QColor(222, 229, 240));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    qb->Appearance().SetBkImage({"", png.toStdString()});
    qb->Appearance().SetBkImagePos(bkipTile);
    SavePicture(dialog, folder, "100-query-builder-pane-icons-colour-background", failures);
    // The pane's menu, from a right-click on its empty area.
    dialog.show();
    QApplication::processEvents();
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    const QPoint at(canvas->width() / 3, canvas->height() - 40);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, canvas->mapToGlobal(at));
    QApplication::sendEvent(canvas, &event);
    QMenu* menu = dialog.Panels()->PopupMenu();
    if (!menu || !menu->isVisible()) {
        ++failures;
        return;
    }
    QApplication::processEvents();
    SavePixmap(menu->grab(), folder, "101-query-builder-pane-menu", failures);
    menu->hide();
}

// The Add Object dialog over the sample tables and over a catalog with
// databases and schemas, and both side trees wide enough for their names.
void SaveAddObjectPictures(testsupport::TSqliteCoreDatabase& db, const QString& folder, int& failures) {
    TQueryParameters params;
    TfmQueryBuilder dialog;
    if (!OpenDesign(dialog, db, "Order lines",
                    "select c.Name, c.City, o.Ordered, o.Total\nfrom Customers c\n"
                    "inner join Orders o on o.CustomerId = c.Id",
                    params, QSize(1180, 640))) {
        ++failures;
        return;
    }
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    qb->TreeOptions().SetTreeVisible(true);
    qb->TreeOptions().SetTreeWidth(230);
    qb->TreeOptionsMetadata().SetTreeWidth(210);
    dialog.Panels()->StructureTree()->expandAll();
    SavePicture(dialog, folder, "98-query-builder-trees-with-pictures", failures);

    dialog.show();
    qb->AddObjectFormOptions().SetShowAsModal(false);
    dialog.Panels()->ShowAddObjectForm();
    TvtAddObjectForm* form = dialog.Panels()->AddObjectForm();
    if (!form) {
        ++failures;
        return;
    }
    SavePicture(*form, folder, "97-add-object-dialog", failures);

    qb->SetStoredMetadata(
        "<metadata><default_database><item name=\"Sales\"/></default_database>"
        "<table><database><item name=\"Sales\"/></database><schema name=\"dbo\"/><name name=\"Customers\"/></table>"
        "<table><database><item name=\"Sales\"/></database><schema name=\"dbo\"/><name name=\"Orders\"/></table>"
        "<table><database><item name=\"Sales\"/></database><schema name=\"hr\"/><name name=\"Staff\"/>"
        "<alt_name>Personnel</alt_name></table>"
        "<table><database><item name=\"Archive\"/></database><schema name=\"dbo\"/><name name=\"OldOrders\"/></table>"
        "<procedure><database><item name=\"Sales\"/></database><schema name=\"dbo\"/><name name=\"MonthlyTotals\"/>"
        "</procedure></metadata>");
    dialog.Panels()->ShowAddObjectForm();
    form->Schemas()->setCurrentIndex(form->Schemas()->findText("Sales.dbo"));
    form->SelectPage(pgTables);
    SavePicture(*form, folder, "99-add-object-dialog-schema-filter", failures);
    form->hide();
}

// The link, datasource and procedure-parameter dialogs over the objects of
// a left join (the design pane's tables exist by now).
void SaveLinkDialogPictures(testsupport::TSqliteCoreDatabase& db, const QString& folder, int& failures) {
    TQueryParameters params;
    TfmQueryBuilder dialog;
    dialog.Setup(&db, "Orders per customer",
                 "select c.Name, o.Ordered, o.Total\nfrom Customers c\n"
                 "left outer join Orders o on o.CustomerId = c.Id",
                 params);
    dialog.show();
    QApplication::processEvents();
    if (!dialog.SelectView(true) || !dialog.DesignPane() || dialog.DesignPane()->Canvas()->VisibleLinks().empty() ||
        dialog.DesignPane()->Canvas()->Windows().empty()) {
        std::fprintf(stderr, "the link dialogs' pictures: the join was not designed\n");
        ++failures;
        return;
    }
    TvtBaseSQLContext* context = &dialog.QueryBuilder()->GetSQLContext();
    TvtQBDesignCanvas* canvas = dialog.DesignPane()->Canvas();
    {
        TvtLinkPropsForm form;
        form.Context = context;
        form.ModelObject = canvas->VisibleLinks()[0]->Link();
        form.LoadProperties();
        SavePicture(form, folder, "90-link-properties", failures);
    }
    {
        TvtDatasourcePropsForm form;
        form.Context = context;
        form.ModelObject = canvas->Windows()[0]->Datasource();
        form.LoadProperties();
        SavePicture(form, folder, "91-datasource-properties", failures);
    }
    TvtProcedureParams form;
    form.Prepare("dbo.CustomerOrders");
    form.ParamsEdit()->setText("42, N'2024-01-01'");
    SavePicture(form, folder, "92-procedure-parameters", failures);
}

// The dialects' query properties dialogs, each in its default state and
// with every option set (a dialog of pages once per page). The dialogs
// read the query's tree only: no database is needed.
void SaveQueryPropsPictures(const QString& folder, int& failures) {
    const char* const plain = "select Name, City from Customers";
    const char* const mysqlAll =
        "select high_priority straight_join sql_small_result sql_big_result sql_buffer_result sql_no_cache "
        "sql_calc_found_rows Name, City into outfile '/tmp/customers.csv' fields terminated by ';' "
        "optionally enclosed by '\"' escaped by '\\\\' lines starting by '> ' terminated by '\\r\\n' "
        "from Customers group by Name, City with rollup limit 20, 10 lock in share mode";
    const struct {
        TServerKind Kind;
        const char* Sql;
        const char* Picture;
        int Page;  // of the page control "pcMain"
    } pictures[] = {
        {TServerKind::SQLServer, plain, "87-query-properties", 0},
        {TServerKind::SQLServer,
         "select distinct top 10 percent with ties Name, City into CustomerCopy from Customers\n"
         "group by all Name, City with rollup",
         "87-query-properties-all-options", 0},
        {TServerKind::Access, plain, "87-query-properties-access", 0},
        {TServerKind::Access, "select distinctrow top 25 percent Name, City into [Customer copy] from Customers",
         "87-query-properties-access-all-options", 0},
        {TServerKind::MySQL, plain, "87-query-properties-mysql", 0},
        {TServerKind::MySQL, mysqlAll, "87-query-properties-mysql-all-options", 0},
        {TServerKind::MySQL, mysqlAll, "87-query-properties-mysql-all-options-into", 1},
        {TServerKind::MySQL, mysqlAll, "87-query-properties-mysql-all-options-limit", 2},
        {TServerKind::InterBase, plain, "87-query-properties-interbase", 0},
        {TServerKind::InterBase, "select first 10 skip 5 distinct Name, City from Customers",
         "87-query-properties-interbase-all-options", 0},
        {TServerKind::Firebird, plain, "87-query-properties-firebird", 0},
        {TServerKind::Firebird, "select first (1 + 1) skip :n all Name, City from Customers",
         "87-query-properties-firebird-all-options", 0},
        {TServerKind::Oracle, plain, "87-query-properties-oracle", 0},
        {TServerKind::Oracle, "select unique Name, City from Customers", "87-query-properties-oracle-all-options", 0},
        {TServerKind::PostgreSQL, plain, "87-query-properties-postgresql", 0},
        {TServerKind::PostgreSQL,
         "select distinct Name, City into temporary table \"Customer copy\" from Customers limit 20 offset 10",
         "87-query-properties-postgresql-all-options", 0},
        {TServerKind::DB2, plain, "87-query-properties-db2", 0},
        {TServerKind::DB2, "select distinct Name, City from Customers fetch first 10 rows only",
         "87-query-properties-db2-all-options", 0},
    };
    RegisterDesignerPropertiesDialogs();
    for (const auto& picture : pictures) {
        std::unique_ptr<TvtBaseSyntaxProvider> provider = CreateSyntaxProvider(picture.Kind);
        TvtBaseSQLContext context;
        context.SetSyntaxProvider(provider.get());
        TvtQueryBuilderHost host(&context);
        TvtQuery query(&host);
        query.LoadFromSQL(picture.Sql);
        TvtUnionSubQuery* part = query.GetUnionSubQueries().at(0);
        const TvtQBPropertiesFormFactory factory = provider->GetPropertiesFormClass(part);
        std::unique_ptr<TvtQBPropertiesForm> form = factory ? factory() : nullptr;
        auto* dialog = dynamic_cast<TvtQBPropertiesDialog*>(form.get());
        if (!dialog) {
            std::fprintf(stderr, "%s: no properties dialog\n", picture.Picture);
            ++failures;
            continue;
        }
        dialog->Context = &context;
        dialog->ModelObject = part;
        dialog->LoadProperties();
        if (auto* pages = dialog->findChild<QTabWidget*>("pcMain"))
            pages->setCurrentIndex(picture.Page);
        SavePicture(*dialog, folder, picture.Picture, failures);
    }
}

// The criteria grid under the design pane: output, aggregate, sort,
// grouping and criteria in two Or columns (the tables of the picture
// before).
void SaveCriteriaGridPicture(testsupport::TSqliteCoreDatabase& db, const QString& folder, int& failures) {
    TQueryParameters params;
    TfmQueryBuilder dialog;
    if (!OpenDesign(dialog, db, "Totals by customer",
                    "select c.Name, Sum(o.Total) as Total\nfrom Customers c\n"
                    "inner join Orders o on o.CustomerId = c.Id\n"
                    "where c.City = N'Berlin' or c.City = N'Paris' or c.City is null\n"
                    "group by c.Name having Sum(o.Total) > 100 order by Total desc",
                    params, QSize(1200, 640))) {
        ++failures;
        return;
    }
    SavePicture(dialog, folder, "86-query-builder-criteria-grid", failures);
}

// A union with a bracket group on the navigation bar, and a derived
// table's union on its own tab.
void SaveUnionPictures(testsupport::TSqliteCoreDatabase& db, const QString& folder, int& failures) {
    TQueryParameters params;
    TfmQueryBuilder dialog;
    if (!OpenDesign(dialog, db, "Names and places",
                    "select Name from Customers where Active = 1\n"
                    "union (select City from Customers union all select Note from Orders)\n"
                    "except select Name from Customers where Credit < 0",
                    params, QSize(1200, 640))) {
        ++failures;
        return;
    }
    // The structure tree of a union is deep: wide enough for its names.
    dialog.QueryBuilder()->TreeOptions().SetTreeVisible(true);
    dialog.QueryBuilder()->TreeOptions().SetTreeWidth(260);
    dialog.Panels()->StructureTree()->expandAll();
    TvtQBQueryTabs* tabs = dialog.QueryTabs();
    tabs->ShowActive();
    SavePicture(dialog, folder, "88-query-builder-union-brackets", failures);
    // The bar alone, three times its size, to read its captions.
    dialog.show();
    QApplication::processEvents();
    const QPixmap bar = TvtQBQueryTabs::SheetOf(&dialog.QueryBuilder()->GetQuery())->NavBar()->grab();
    SavePixmap(bar.scaled(bar.size() * 3), folder, "88-query-builder-union-bar-zoomed", failures);
    dialog.hide();

    dialog.SelectView(false);
    dialog.SetQueryText("select t.Name, t.Kind\nfrom (select Name, 'customer' as Kind from Customers\n"
                        "      union all select Note, 'order' from Orders) t\norder by t.Name");
    if (!dialog.SelectView(true) || tabs->count() < 2) {
        std::fprintf(stderr, "the derived table's tab is missing\n");
        ++failures;
        return;
    }
    tabs->setCurrentIndex(1);
    tabs->ShowActive();
    SavePicture(dialog, folder, "89-query-builder-derived-table-tab", failures);

    // The tab look: raised buttons, then flat ones, in a pale blue tab
    // colour, the main query's tab under the mouse with hot tracking.
    TvtQueryBuilder* qb = dialog.QueryBuilder();
    qb->Appearance().SetSubqueriesTabColor(TvtColor(0xF5E6D2u));
    qb->Appearance().SetTabHotTrack(true);
    for (const auto& [style, name] : {std::pair{tsButtons, "103-query-builder-tabs-buttons"},
                                      std::pair{tsFlatButtons, "104-query-builder-tabs-flat-buttons"}}) {
        qb->Appearance().SetTabStyle(style);
        dialog.show();
        QApplication::processEvents();
        TvtQBQueryTabBar* bar = tabs->QueryTabBar();
        QMouseEvent hover(QEvent::MouseMove, QPointF(bar->tabRect(0).center()),
                          bar->mapToGlobal(QPointF(bar->tabRect(0).center())), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &hover);
        SavePicture(dialog, folder, name, failures);
    }

    // A designed query in the SQL view, as the bound SQL builder writes it.
    dialog.SelectView(false);
    dialog.SetQueryText("select c.Name, c.City, o.Ordered, o.Total, o.Note from Customers c inner join Orders o "
                        "on o.CustomerId = c.Id where c.Id in (select CustomerId from Orders where Total > 100) "
                        "and c.Active = 1 order by c.Name, o.Ordered");
    if (!dialog.SelectView(true) || !dialog.SelectView(false)) {
        ++failures;
        return;
    }
    SavePicture(dialog, folder, "105-query-builder-formatted-sql-view", failures);
}

}  // namespace

void SaveQBDialogPictures(const QString& folder, int& failures) {
    RegisterAllDialects();
    QTemporaryDir tmp;
    testsupport::TSqliteCoreDatabase db(TServerKind::SQLServer);
    db.SetName((tmp.path() + "/qbdialogs.db").toStdString());
    if (!db.Connect()) {
        std::fprintf(stderr, "no SQLite ODBC driver: the query dialogs are not pictured\n");
        ++failures;
        return;
    }
    db.Connection().Execute("CREATE TABLE Customers (Id INTEGER PRIMARY KEY, Name VARCHAR(40), City TEXT, "
                            "Active BOOLEAN, Credit DECIMAL(12,2))");
    db.Connection().Execute("INSERT INTO Customers VALUES (1, 'Alfreds Futterkiste', 'Berlin', 1, 1500.5), "
                            "(2, 'Zoë''s Café', 'Zürich', 0, -20.25), (3, '東京商事', '東京', 1, 0), "
                            "(4, 'O''Brien & Sons', NULL, NULL, NULL)");
    db.Tables().RefreshNames();
    {
        TQueryParameters params;
        TfmQueryBuilder dialog;
        dialog.Setup(&db, "Customers by city",
                     "select City, count(*) as Customers, sum(Credit) as Credit\nfrom Customers\n"
                     "where Active = 1 or City is null\ngroup by City\norder by City",
                     params);
        SavePicture(dialog, folder, "80-query-builder-sql-view", failures);
        dialog.SelectView(true);
        SavePicture(dialog, folder, "81-query-builder-design-view", failures);
        if (dialog.ExecuteQuery())
            SavePicture(dialog, folder, "82-query-builder-data-view", failures);
        else
            ++failures;
    }
    SaveDesignPanePicture(db, folder, failures);
    SavePaneLookPictures(db, folder, failures);
    SaveLinkDialogPictures(db, folder, failures);
    SaveQueryPropsPictures(folder, failures);
    SaveCriteriaGridPicture(db, folder, failures);
    SaveUnionPictures(db, folder, failures);
    if (TCoreTable* table = db.Tables().Find("Customers")) {
        TfmDataFilterBuilder dialog;
        dialog.Setup(&db, table, "Id > 1 AND (City = N'Berlin' OR City IS NULL) AND NOT (Credit < 0)");
        dialog.FilterControl()->Tree()->expandAll();
        SavePicture(dialog, folder, "83-filter-builder-design-view", failures);
        dialog.SelectDesignView(false);
        SavePicture(dialog, folder, "84-filter-builder-sql-view", failures);
        // A filter the tree cannot show: the design page says why.
        TfmDataFilterBuilder unreadable;
        unreadable.Setup(&db, table, "Credit * 2 > Id * 3");
        unreadable.show();
        QWidget& design = *unreadable.Pages()->widget(0);
        design.resize(unreadable.Pages()->currentWidget()->size());
        SavePixmap(design.grab(), folder, "85-filter-builder-cannot-show", failures);
        unreadable.hide();
        // A value that is no value of its field's type, refused beside the
        // value box.
        TfmDataFilterBuilder refused;
        refused.Setup(&db, table, "Id > 1");
        TvtFilterControl& control = *refused.FilterControl();
        control.AddCondition();
        control.FieldEdit()->setCurrentText("Credit");
        control.ValueEdit()->insert("lots");
        control.Tree()->expandAll();
        SavePicture(refused, folder, "86-filter-builder-value-refused", failures);
    }
    {
        // The side trees: the catalog on the right, the query's structure
        // on the left after a table was taken from the catalog.
        TQueryParameters params;
        TfmQueryBuilder dialog;
        dialog.Setup(&db, "Query1", "", params);
        dialog.show();
        TvtQueryBuilderPanels* panels = dialog.Panels();
        dialog.QueryBuilder()->TreeOptions().SetTreeVisible(true);
        bool added = false;
        panels->MetadataSide().Model.ForEach([&](vtqbtree::TvtTreeNode& node) {
            if (!added && node.Kind == vtqbtree::TvtTreeNodeKind::Object && node.Text == "Customers")
                added = panels->AddMetadataObject(static_cast<TvtMetadataObject*>(const_cast<void*>(node.Data))) !=
                        nullptr;
        });
        if (!added) {
            std::fprintf(stderr, "the side trees' picture: Customers was not added from the catalog\n");
            ++failures;
        }
        panels->StructureTree()->expandAll();
        SavePicture(dialog, folder, "85-query-builder-side-trees", failures);
    }
    SaveAddObjectPictures(db, folder, failures);
    db.Disconnect();
}
