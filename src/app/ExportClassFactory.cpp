/*
 * Writes a readable summary of an export project and supplies the factory that creates the project
 * together with the descriptor that can describe it. The descriptor takes any storage, but works
 * only on a TProjectInfo, from which it reads the connection, the export type, the object list and
 * the thread settings. The project class adds one fact to a load, namely whether the file held
 * data formats.
 */
#include "app/ExportClassFactory.h"

#include "engine/ExportCommon.h"
#include "engine/ProjectClasses.h"
#include "platform/sys/AppServices.h"

namespace {

// Typed as TConnectionKind so that they can be case labels for the result of ConnectionKindByText;
// the numbers have to agree with the ones that function returns.
enum : TConnectionKind { kSqlServer = 3, kMySql = 4, kOracle = 6 };

}  // namespace

void TExportProjectDescriptor::Describe(TXMLStorage* storage, IProjectSummaryOutput& out) {
    auto* project = dynamic_cast<TProjectInfo*>(storage);
    if (!project)
        return;
    const TDatabaseConnectionInfo& connection = project->DatabaseConnection();
    const TConnectionKind kind = ConnectionKindByText(connection.ConnectionType);
    out.AddHeading(GetLocalizedString("sSourceDatabase", "Source database"));
    out.AddLine(FormatLocalizedString("sSummaryConnectionType", "Connection type: %s", {ConnectionKindName(kind)}));
    // The lines that several connection kinds share; each case below calls the ones that apply to
    // it, in the order they are to appear.
    auto host = [&] { out.AddLine(FormatLocalizedString("sHostFmt", "Host: %s", {connection.Host})); };
    auto login = [&] { out.AddLine(FormatLocalizedString("sLoginFmt", "Login: %s", {connection.Login})); };
    switch (kind) {
    case kSqlServer:
        host();
        // With UseSpecAuth set, the login line is left out.
        if (!connection.UseSpecAuth)
            login();
        break;
    case kMySql:
        host();
        out.AddLine(FormatLocalizedString("sPortFmt", "Port: %s", {connection.Port}));
        login();
        break;
    case kOracle: login(); break;
    // Any other kind shows just its type above and the database line below.
    default: break;
    }
    out.AddLine(FormatLocalizedString("sSummaryDatabase", "Database: %s", {connection.DBName}));

    const TExportTypeCode type = project->GetExportTypeCode();
    const std::string typeName = ExportTypeName(type);
    out.AddHeading(GetLocalizedString("sExportOptions", "Export options"));
    out.AddLine(FormatLocalizedString("sSummaryExportType", "Data file format: %s", {typeName}));
    // A single-file type shows its file, a type with a file per object shows the directory, and a
    // type that is neither shows no target line.
    if (IsSingleFileExportType(type))
        out.AddLine(FormatLocalizedString("sExportDatabaseFmt", "%s database: %s", {typeName, project->ExportFile}));
    else if (ExportTypeHasDestFileName(type))
        out.AddLine(FormatLocalizedString("sExportDirFmt", "Export directory: %s", {project->ExportDir}));

    out.AddHeading(GetLocalizedString("sSummaryObjects", "Exported objects"));
    TExportObjectList& objects = project->ExportTables();
    for (int i = 0; i < objects.Count(); ++i) {
        const TExportedObjectInfo& o = *objects.GetItem(i);
        std::string destination;
        // The first matching property of the type decides which field is the destination. If none
        // matches or the field is empty, the line is the bare name; otherwise it reads like
        // "Orders  ->  orders.csv".
        if (ExportTypeHasDestFileName(type))
            destination = o.FileName;
        else if (ExportTypeHasDestTableName(type))
            destination = o.DestTableName;
        else if (IsBlobExportType(type))
            destination = o.ExportDir;
        out.AddLine(destination.empty() ? o.TableName : o.TableName + "  ->  " + destination);
    }

    const TPerformanceOptions& performance = project->PerformanceOptions();
    if (ExportTypeHasPerformanceOptions(type) && performance.UseMultipleThreads) {
        out.AddHeading(GetLocalizedString("sSummaryExportOptions", "Export options"));
        out.AddLine(FormatLocalizedString("sSummaryThreadCount", "Max thread count: %d", {performance.ThreadCount}));
    }
}

void TWizardProjectInfo::AfterReaderOpened(TXMLReader& reader) {
    TProjectInfo::AfterReaderOpened(reader);
    const TXMLNode* options = reader.Root().FindChild("ExportOptions");
    // Assigned on every load, so a second load does not keep the answer of the first; a file
    // without ExportOptions counts as holding none.
    heldDataFormats_ = options && options->FindChild("DataFormats");
}

std::unique_ptr<TXMLStorage> TExportClassFactory::CreateProject() { return std::make_unique<TWizardProjectInfo>(); }

std::unique_ptr<TBaseProjectDescriptor> TExportClassFactory::CreateDescriptor() {
    return std::make_unique<TExportProjectDescriptor>();
}
