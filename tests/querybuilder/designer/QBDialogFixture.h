// What the query designer's window tests share: the sample SQLite database
// built once per suite, the test dialect installed for each test (it stands
// in for SQLite's, which is not built) and a connection to the database,
// the dialog opened in the design view on a text, and small helpers that
// find windows, rows and tree items and click as the user does. python3's
// sqlite3 is the oracle of rows.

#pragma once

#include <gtest/gtest.h>

#include "engine/CoreMeta.h"
#include "engine/ExportCommon.h"
#include "querybuilder/core/vtMetadata.h"
#include "querybuilder/core/vtQBBase.h"
#include "querybuilder/core/vtSyntaxProvider.h"
#include "querybuilder/designer/vtQBSyntaxFactory.h"
#include "querybuilder/designer/widgets/fmQueryBuilder.h"
#include "querybuilder/designer/widgets/vtQBControls.h"
#include "querybuilder/designer/widgets/vtQBDatasourceWindow.h"
#include "querybuilder/designer/widgets/vtQBDesignPane.h"
#include "querybuilder/designer/widgets/vtQBQueryTabs.h"
#include "querybuilder/designer/vtQueryBuilder.h"
#include "querybuilder/dialects/Dialects.h"
#include "support/SampleDatabase.h"
#include "support/SqliteCoreDatabase.h"
#include "support/TestSupport.h"

#include <QSize>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The test dialect (QBTestDialect.cpp).
std::unique_ptr<TvtBaseSyntaxProvider> MakeTestSelectProvider();

namespace qbtest {

// The sample database for the whole suite; for each test the dialect that
// Dialect() answers (the test dialect unless a fixture says otherwise) and
// a connection with the table names read (and the view names, when asked).
class TSampleFixture : public ::testing::Test {
protected:
    enum TNames { kTables, kTablesAndViews };
    explicit TSampleFixture(TNames names = kTables) : names_(names) {}

    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        db_ = new testsupport::SampleDatabase(testsupport::BuildSampleDatabase(*dir_));
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        previous_ = VTRHelper::SetSyntaxProviderFactoryForTesting(Dialect());
        database_.SetName(db_->path);
        ASSERT_TRUE(database_.Connect());
        database_.Tables().RefreshNames();
        if (names_ == kTablesAndViews)
            database_.Views().RefreshNames();
    }
    void TearDown() override { VTRHelper::SetSyntaxProviderFactoryForTesting(std::move(previous_)); }

    virtual VTRHelper::TSyntaxProviderFactory Dialect() {
        return [](TServerKind) { return MakeTestSelectProvider(); };
    }

    // Opens the dialog, puts the text in the SQL view (none: the dialog
    // keeps its own) and goes to the design view; an empty size keeps the
    // dialog's own, awake asks that the design did not fall asleep.
    void OpenDesign(TfmQueryBuilder& dialog, const std::optional<std::string>& sql, QSize size = {},
                    bool awake = false) {
        dialog.Setup(&database_, "Query1", "", params_);
        if (!size.isEmpty())
            dialog.resize(size);
        dialog.show();
        if (sql) {
            ASSERT_TRUE(dialog.SelectView(false));
            dialog.SetQueryText(*sql);
        }
        ASSERT_TRUE(dialog.SelectView(true));
        if (awake) {
            ASSERT_FALSE(dialog.DesignAsleep());
        }
        ASSERT_NE(dialog.DesignPane(), nullptr);
    }

    // python3's sqlite3: the query's rows as Python prints their sorted
    // list (sorted by their repr where NULLs mix with values).
    static testsupport::CommandResult SqliteRows(const std::string& query, bool byRepr = false) {
        return testsupport::RunPython(std::string("import sqlite3, sys\n"
                                                  "print(sorted(sqlite3.connect(sys.argv[1]).execute(sys.argv[2])"
                                                  ".fetchall()") +
                                          (byRepr ? ", key=repr))" : "))"),
                                      {db_->path, query});
    }
    static std::string SortedRows(const std::string& query) { return SqliteRows(query).out; }

    inline static testsupport::TempDir* dir_ = nullptr;
    inline static testsupport::SampleDatabase* db_ = nullptr;
    testsupport::TSqliteCoreDatabase database_;
    TQueryParameters params_;
    VTRHelper::TSyntaxProviderFactory previous_;

private:
    TNames names_;
};

// A dialect's query properties dialog on the sample database: the dialect
// of the server kind (the factory hook hands it over the SQLite connection),
// the query dialog opened on a text in the design view with its SQL
// regenerations counted, and the union bar's button of the first part,
// whose double click opens the dialog.
class TQueryPropsFixture : public TSampleFixture {
protected:
    explicit TQueryPropsFixture(TServerKind kind) : kind_(kind) {}

    VTRHelper::TSyntaxProviderFactory Dialect() override {
        return [this](TServerKind) { return CreateSyntaxProvider(kind_); };
    }

    void Open(TfmQueryBuilder& dialog, const std::string& sql) {
        OpenDesign(dialog, sql, {1000, 640}, /*awake=*/true);
        if (HasFatalFailure())
            return;
        updates_ = 0;
        auto previous = dialog.QueryBuilder()->Events().OnSQLUpdated;
        dialog.QueryBuilder()->Events().OnSQLUpdated = [this, previous](TvtQueryBuilder& qb) {
            ++updates_;
            if (previous)
                previous(qb);
        };
    }
    static TvtQBUnionButton* PartButton(TfmQueryBuilder& dialog) {
        TvtQBQueryTabSheet* sheet = TvtQBQueryTabs::SheetOf(&dialog.QueryBuilder()->GetQuery());
        for (QWidget* w : sheet->NavBar()->OrderedControls())
            if (auto* b = qobject_cast<TvtQBUnionButton*>(w))
                return b;
        return nullptr;
    }

    int updates_ = 0;
    TServerKind kind_;  // the dialect of the dialogs opened from now on
};

// The window whose datasource has the alias.
inline TvtQBDatasourceWindow* WindowWithAlias(TvtQBDesignCanvas* canvas, const std::string& alias) {
    for (TvtQBDatasourceWindow* w : canvas->Windows())
        if (w->Datasource() && w->Datasource()->GetAliasText() == alias)
            return w;
    return nullptr;
}

// The row of the field in the window's fields list, -1 when it has none.
inline int RowOf(TvtQBDatasourceWindow* w, const std::string& field) {
    for (int i = 0; i < w->FieldsList()->count(); ++i)
        if (TvtMetadataField* f = w->FieldsList()->FieldAt(i); f && f->GetNameStrNotQuoted() == field)
            return i;
    return -1;
}

// Clicks a row's check box as the user does.
inline void ClickCheck(TvtQBDatasourceWindow* w, int row) {
    TvtQBFieldsList* list = w->FieldsList();
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 6, r.center().y()));
}

// The first item of the tree (in its order) with the text in column 0.
inline QTreeWidgetItem* TreeItem(QTreeWidget* tree, const QString& text) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

// Double-clicks a tree's item as the user does: a click, then the double
// click, on the item scrolled into view.
inline void DoubleClickTreeItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

// The lines of a program's output, without line ends and empty lines.
inline std::vector<std::string> OutputLines(const std::string& out) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : out) {
        if (c == '\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    return lines;
}

}  // namespace qbtest
