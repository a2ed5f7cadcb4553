// The program: the edition's constants, the writers and the query builder's
// units (its languages and SQL dialects) first, then the application, the
// user-interface services, the main window and the message loop.

#include "app/FieldsFrame.h"
#include "app/MsExportAppConsts.h"
#include "app/MsExportWizardF.h"
#include "app/OrderBuilderF.h"
#include "ui/BaseDM.h"
#include "ui/UiServices.h"
#include "dbf/dbe_date.h"
#include "dbf/dbe_sql.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Exception.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/ShellServices.h"
#include "querybuilder/designer/vtQBUnits.h"
#include "app/DesignerDialogs.h"
#include "writers/Writers.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // Past a file-size limit (ulimit -f) a write then fails with "File too
    // large" and the export says so; the signal would end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    RegisterEditionConsts();
    RegisterAllWriters();
    // The query builder's units: languages, messages, dialects, providers.
    std::optional<TvtQueryBuilderUnits> queryBuilderUnits;
    try {
        queryBuilderUnits.emplace();
    } catch (const Exception& e) {
        std::fprintf(stderr, "tarnwick: %s\n", e.what());
        return 1;
    }
    // dBase expressions read numbers (VAL) with the user's decimal separator;
    // a separator of more than one byte cannot be one there, so "." stays.
    if (const std::string& separator = UserFormatSettings().DecimalSeparator; separator.size() == 1)
        dbf::SetExpDecimalSeparator(separator[0]);
    // DTOC, CTOD, {...} literals and date fields show dates in the user's order.
    dbf::DBFDate().SetUserFormat(UserFormatSettings());
    RegisterOrderBuilder(TfmOrderBuilder::Execute);
    // Deleted files (reports) go to the desktop's trash, not away for good.
    SetMoveToTrash(MoveToDesktopTrash);
    RegisterQueryBuilderDialogs();
    QApplication app(argc, argv);
    UseClassicCLocale();
    DataModuleCreate(app);
    app.setApplicationDisplayName(QString::fromStdString(GetAppConsts()->FullTitle()));
    app.setOrganizationName(QString::fromStdString(GetAppConsts()->CompanyClass().DisplayName()));
    TfmMsExportWizard wizard;
    std::vector<std::string> arguments;
    for (const QString& argument : app.arguments().mid(1))
        arguments.push_back(argument.toStdString());
    wizard.SetCommandLine(arguments);
    wizard.Initialize();
    wizard.show();
    return app.exec();
}
