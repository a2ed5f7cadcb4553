/*
 * Runs mysqldump or Oracle's exp as a child process in place of a built-in writer. The thread
 * copies the project's settings, fills in the connection, tables and target file, and has the
 * settings object build the argument vector while the password or logon goes into a temporary
 * secret file. That file has to exist until the utility ends, so its owner lives in the same scope
 * as the run. Output lines travel to the engine as progress messages, and the exit code or error
 * text is handed over at the end. A mutex guards the process pointer and stop flag shared with
 * StopProcess.
 */
#include "engine/ExternalExport.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "engine/ExecProcess.h"
#include "engine/ExportClasses.h"
#include "engine/CoreMeta.h"
#include "engine/ProjectClasses.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

// The names stand in the order of the enumerators in TDumpType and TOraExportFileDimension, so a
// new enumerator needs its name at the same position.
const TEnumNames DumpTypeNames{"dumpStructureAndData", "dumpStructure", "dumpData"};
const TEnumNames OraExportFileDimensionNames{"dimDefault", "dimB", "dimKB", "dimMB", "dimGB"};

std::string OraExportFileDimensionName(TOraExportFileDimension dimension)
{
    switch (dimension) {
    case dimB: return "B";
    case dimKB: return "KB";
    case dimMB: return "MB";
    case dimGB: return "GB";
    default: return {};
    }
}

TOraExportFileDimension OraExportFileDimensionByName(std::string_view name)
{
    // dimDefault is left out of the search because its suffix is empty; an empty name reaches it
    // through the fallback below, as does an unknown one. The comparison is exact, so "KB" gives
    // dimKB but "kb" gives dimDefault.
    for (TOraExportFileDimension d : {dimB, dimKB, dimMB, dimGB})
        if (OraExportFileDimensionName(d) == name) return d;
    return dimDefault;
}

namespace {

// SYSDBA and SYSOPER log on with AS SYSDBA; "Normal" and anything else not.
bool IsSysDbaConnectAs(std::string_view connectAs)
{
    return Utf8SameText(connectAs, "SYSDBA") || Utf8SameText(connectAs, "SYSOPER");
}

}  // namespace

// ---- Secret files ----

TSecretFile::~TSecretFile()
{
    if (!fileName_.empty()) DeleteFile(fileName_);
}

void TSecretFile::Create(const std::string& contents, std::string_view suffix)
{
    if (!fileName_.empty()) DeleteFile(fileName_);
    // Cleared before the next file is made: if that throws, the object must not keep the name of a
    // file it has already deleted.
    fileName_.clear();
    std::string name = CreatePrivateTempFile("twsecret", suffix);
    // Recorded before anything is written, so that a failed write still leaves the destructor a
    // name to delete.
    fileName_ = name;
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << contents;
    out.close();
    // Tested after the close because buffered text may reach the disk only then. The stream keeps
    // its error state, so this one test covers opening, writing and closing.
    if (!out) throw EInOutError("Cannot write the file \"" + name + "\".");
}

// ---- mysqldump ----

void TMySQLDumpOptions::PublishProperties(TPublishedProperties& p)
{
    // Host, Port, User, Password, Database, Tables, ResultFile and ServerVersion are not published
    // here; Execute sets them for each run.
    TDataWriterProperties::PublishProperties(p);
    p.String("UtilityLocation", UtilityLocation);
    p.Boolean("DontQuoteName", DontQuoteName);
    p.Boolean("ExtractAsXML", ExtractAsXML);
    p.Boolean("ExtractStoredProc", ExtractStoredProc);
    p.Boolean("SkipTriggers", SkipTriggers);
    p.Boolean("DisableKeys", DisableKeys);
    p.Boolean("OrderByPK", OrderByPK);
    p.Boolean("HexBLOB", HexBLOB);
    p.String("CharacterSet", CharacterSet);
    p.Enumeration("DumpType", DumpType, DumpTypeNames);
}

void TMySQLDumpOptions::Assign(const TPersistent& source)
{
    // Copies the per-run values as well as the published ones, the password included. A source of
    // another class skips this block and hands over only what the base class takes from it.
    if (auto* s = dynamic_cast<const TMySQLDumpOptions*>(&source)) {
        UtilityLocation = s->UtilityLocation;
        DontQuoteName = s->DontQuoteName;
        ExtractAsXML = s->ExtractAsXML;
        ExtractStoredProc = s->ExtractStoredProc;
        SkipTriggers = s->SkipTriggers;
        DisableKeys = s->DisableKeys;
        OrderByPK = s->OrderByPK;
        HexBLOB = s->HexBLOB;
        CharacterSet = s->CharacterSet;
        DumpType = s->DumpType;
        Host = s->Host;
        Port = s->Port;
        User = s->User;
        Password = s->Password;
        Database = s->Database;
        Tables.Assign(s->Tables);
        ResultFile = s->ResultFile;
        ServerVersion = s->ServerVersion;
    }
    TDataWriterProperties::Assign(source);
}

std::string TMySQLDumpOptions::PasswordOptionText() const
{
    // An option-file value is one line, quoted in ' or " when it holds
    // blanks or "#", with the escapes \b \t \n \r \\ \s; a quote of the
    // kind that encloses it has no escape, so the other kind is used.
    const bool hasDouble = Password.find('"') != std::string::npos;
    if (hasDouble && Password.find('\'') != std::string::npos)
        throw EExportEngineError("The password holds both kinds of quotes, which the utility's option file cannot hold.");
    if (Password.find('\0') != std::string::npos)
        throw EExportEngineError("The password holds a character that the utility's option file cannot hold.");
    // Double quotes are the normal case, and single quotes serve a password that holds a double
    // one. The password a"b\c becomes 'a"b\\c', while p #1 becomes "p #1" with its blank and "#"
    // unchanged.
    const char quote = hasDouble ? '\'' : '"';
    std::string value(1, quote);
    for (char c : Password) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\r': value += "\\r"; break;
        case '\t': value += "\\t"; break;
        case '\b': value += "\\b"; break;
        default: value += c;
        }
    }
    value += quote;
    return "[client]\npassword=" + value + "\n";
}

// The caller must keep `passwordFile` alive until the utility has ended, since its destructor
// deletes the file that the returned arguments name.
std::vector<std::string> TMySQLDumpOptions::GetCommandLine(TSecretFile& passwordFile) const
{
    passwordFile.Create(PasswordOptionText(), ".cnf");
    // The option file has to be the first option.
    std::vector<std::string> argv{UtilityLocation, "--defaults-extra-file=" + passwordFile.FileName(),
                                  "--host=" + Host, "--port=" + Port, "--user=" + User};
    if (!Database.empty()) {
        argv.push_back("--database");
        argv.push_back(Database);
    }
    // The names after --tables are read as tables of the database given before, so the database
    // has to come first.
    if (Tables.Count() > 0) {
        argv.push_back("--tables");
        for (int i = 0; i < Tables.Count(); ++i) argv.push_back(Tables[i]);
    }
    if (!CharacterSet.empty()) argv.push_back("--set-charset=" + CharacterSet);
    if (DontQuoteName) argv.push_back("--skip-quote-names");
    if (ExtractAsXML) argv.push_back("-X");
    if (DumpType == dumpStructure) argv.push_back("--no-data");
    if (DumpType == dumpData) argv.push_back("--no-create-info");
    if (DumpType == dumpStructureAndData || DumpType == dumpStructure) {
        // Routines and triggers belong to the structure, so a data-only dump passes neither switch
        // even when the setting is on. An unknown version, 0, also leaves both out; 50005 allows
        // -R but not yet --skip-triggers.
        if (ServerVersion > 0 && ServerVersion >= 50000 && ExtractStoredProc) argv.push_back("-R");
        if (ServerVersion > 0 && ServerVersion >= 50010 && SkipTriggers) argv.push_back("--skip-triggers");
    }
    if (DumpType == dumpStructureAndData || DumpType == dumpData) {
        if (DisableKeys) argv.push_back("--disable-keys");
        if (OrderByPK) argv.push_back("--order-by-primary");
        if (HexBLOB) argv.push_back("--hex-blob");
    }
    if (!ResultFile.empty()) argv.push_back("--result-file=" + ResultFile);
    return argv;
}

// ---- Oracle exp ----

void TOraExportOptions::PublishProperties(TPublishedProperties& p)
{
    TDataWriterProperties::PublishProperties(p);
    p.String("UtilityLocation", UtilityLocation);
    p.Boolean("Constraints", Constraints);
    p.Boolean("Grants", Grants);
    p.Boolean("Indexes", Indexes);
    p.Boolean("Rows", Rows);
    p.String("Tables", Tables);
    p.Boolean("Triggers", Triggers);
    p.Boolean("Comapress", Comapress);
    p.Boolean("UseFeedback", UseFeedback);
    p.Integer("Feedback", Feedback);
    p.String("FileName", FileName);
    p.Boolean("UseFileSize", UseFileSize);
    p.Integer("FileSize", FileSize);
    p.Enumeration("FileSizeDim", FileSizeDim, OraExportFileDimensionNames);
    p.Boolean("EnableLogFile", EnableLogFile);
    p.String("LogFileName", LogFileName);
}

void TOraExportOptions::Assign(const TPersistent& source)
{
    // As with the mysqldump settings, the logon values and AsSysDba are copied too, although they
    // are not published.
    if (auto* s = dynamic_cast<const TOraExportOptions*>(&source)) {
        UtilityLocation = s->UtilityLocation;
        Constraints = s->Constraints;
        Grants = s->Grants;
        Indexes = s->Indexes;
        Rows = s->Rows;
        Tables = s->Tables;
        Triggers = s->Triggers;
        Comapress = s->Comapress;
        UseFeedback = s->UseFeedback;
        Feedback = s->Feedback;
        FileName = s->FileName;
        UseFileSize = s->UseFileSize;
        FileSize = s->FileSize;
        FileSizeDim = s->FileSizeDim;
        EnableLogFile = s->EnableLogFile;
        LogFileName = s->LogFileName;
        Database = s->Database;
        User = s->User;
        Password = s->Password;
        AsSysDba = s->AsSysDba;
    }
    TDataWriterProperties::Assign(source);
}

namespace {

// A parameter-file value is one line with no escapes: a line break in it
// would start a parameter of its own.
void CheckParameterValue(const std::string& value, const char* what)
{
    // The explicit length of 3 keeps the NUL in the search set; without it the set would end after
    // the line feed.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw EExportEngineError(Format("The %s holds a line break, which the utility's parameter file cannot hold.",
                                        {std::string(what)}));
}

bool IsPlainOracleWord(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char can have for bytes above
        // 127. Empty text counts as plain, so an empty password is not quoted.
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '$' || c == '#';
    });
}

}  // namespace

std::string TOraExportOptions::GetUserId() const
{
    CheckParameterValue(User, "user name");
    CheckParameterValue(Password, "password");
    CheckParameterValue(Database, "database name");
    // A password of other characters is quoted as Oracle reads it: in double
    // quotes, which it cannot hold itself.
    if (Password.find('"') != std::string::npos)
        throw EExportEngineError("The password holds a double quote, which Oracle's export utility cannot take.");
    // User scott, password "a b" and database orcl give scott/"a b"@orcl, and with AsSysDba
    // 'scott/"a b"@orcl AS SYSDBA'. A password such as tiger_1 stays unquoted.
    std::string r = User + "/" + (IsPlainOracleWord(Password) ? Password : "\"" + Password + "\"");
    if (!Database.empty()) r += "@" + Database;
    if (AsSysDba) {
        // The whole value is quoted in ' here, which nothing inside may hold.
        if (r.find('\'') != std::string::npos)
            throw EExportEngineError(
                "The login holds a single quote, which the utility's parameter file cannot hold with AS SYSDBA.");
        r = "'" + r + " AS SYSDBA'";
    } else if (User.find_first_of("'\"") != std::string::npos || Database.find_first_of("'\"") != std::string::npos) {
        // A quote would open a value that runs on into the next parameter.
        throw EExportEngineError("The user or database name holds a quote, which the utility's parameter file cannot hold.");
    }
    return r;
}

std::vector<std::string> TOraExportOptions::GetExpCommandLine(TSecretFile& parameterFile) const
{
    parameterFile.Create("USERID=" + GetUserId() + "\n", ".par");
    // `Tables` is already a comma-separated list and goes in as one argument, for example
    // TABLES=(EMP, DEPT). Only the logon is kept out of the argument vector.
    std::vector<std::string> argv{UtilityLocation, "PARFILE=" + parameterFile.FileName(), "TABLES=(" + Tables + ")"};
    if (!FileName.empty()) {
        argv.push_back("FILE=" + FileName);
        // A size limit is passed only along with a file name. The number and suffix are joined
        // without a blank: 2048 with dimMB gives 2048MB, and with dimDefault the bare 2048.
        if (UseFileSize && FileSize > 0)
            argv.push_back("FILESIZE=" + std::to_string(FileSize) + OraExportFileDimensionName(FileSizeDim));
    }
    if (EnableLogFile && !LogFileName.empty()) argv.push_back("LOG=" + LogFileName);
    // From here on the switches are written only to turn something off, since exp takes Y as the
    // default for each of them.
    if (!Comapress) argv.push_back("COMPRESS=N");
    if (!Rows) argv.push_back("ROWS=N");
    // Feedback reports progress by rows exported, so it is left out when no rows are.
    if (Rows && UseFeedback && Feedback > 0) argv.push_back("FEEDBACK=" + std::to_string(Feedback));
    if (!Indexes) argv.push_back("INDEXES=N");
    if (!Constraints) argv.push_back("CONSTRAINTS=N");
    if (!Grants) argv.push_back("GRANTS=N");
    if (!Triggers) argv.push_back("TRIGGERS=N");
    return argv;
}

// ---- Utility thread ----

TExportExternalAppThread::TExportExternalAppThread(TExportEngine& engine) : engine_(engine) {}

TExportExternalAppThread::~TExportExternalAppThread()
{
    // The wait has to happen here, not in the base class: Execute uses the mutex, the pointer and
    // the flag of this class, which are gone once this destructor has finished. Stopping first
    // keeps the wait from lasting as long as the export.
    StopProcess();
    WaitFor();
}

void TExportExternalAppThread::StopProcess()
{
    // Execute tests the flag and publishes the pointer under this same lock. A stop therefore
    // either comes first and is seen by that test, or finds the process and terminates it. The
    // flag is not reset, so a thread object once stopped does not start the utility later.
    std::lock_guard<std::mutex> lock(processMutex_);
    stopRequested_ = true;
    if (process_) process_->Terminate(200);
}

void TExportExternalAppThread::Post(int state, const std::string& text)
{
    // Blank lines from the utility are dropped here and do not become progress messages.
    if (!text.empty()) engine_.PostProgress(0, state, 0, text);
}

void TExportExternalAppThread::Execute()
{
    TProjectInfo& project = *engine_.Project();
    auto now = [this] { return DateTimeToStr(engine_.Clock->Now(), UserFormatSettings()); };
    Post(esUtilityOutput, FormatLocalizedString("sExportStarted", "%s: Export started", {now()}));
    // Declared outside the try block so that the handler can still read its exit code.
    TExecProcess process;
    try {
        // Has to come before the deletion below, so that a refused target leaves an existing file
        // untouched.
        if (!engine_.ExportFileRefusal().empty()) throw EInOutError(engine_.ExportFileRefusal());
        const std::string& exportFile = engine_.ExportFileName();
        if (project.DeleteExistingExportFiles && FileExists(exportFile)) DeleteFile(exportFile);

        // A fresh copy, so the per-run values never reach the project.
        const TExportTypeCode type = project.GetExportTypeCode();
        std::unique_ptr<TDataWriterProperties> settings = CreateWriterProperties(type);
        if (settings && project.ExportOptions()) settings->Assign(*project.ExportOptions());
        const TDatabaseConnectionInfo& connection = project.DatabaseConnection();
        // Lives until the try block is left, after Run has returned or thrown, so the utility can
        // read the file during the whole run.
        TSecretFile secret;
        std::vector<std::string> argv;
        if (auto* dump = dynamic_cast<TMySQLDumpOptions*>(settings.get())) {
            dump->ResultFile = exportFile;
            dump->Host = connection.Host;
            dump->Port = connection.Port;
            dump->User = connection.Login;
            dump->Password = DecodeStoredPassword(connection.Password);
            dump->Database = connection.DBName;
            dump->ServerVersion = engine_.Database->GetServerVersion();
            // The tables come from the project's list for this run; names held in the copied
            // settings are dropped.
            dump->Tables.Clear();
            for (int i = 0; i < project.ExportTables().Count(); ++i)
                dump->Tables.Add(project.ExportTables().GetItem(i)->TableName);
            argv = dump->GetCommandLine(secret);
        } else if (auto* exp = dynamic_cast<TOraExportOptions*>(settings.get())) {
            exp->FileName = exportFile;
            exp->Database = connection.DBName;
            exp->User = connection.Login;
            exp->Password = DecodeStoredPassword(connection.Password);
            exp->AsSysDba = IsSysDbaConnectAs(connection.ConnectAs);
            exp->Tables.clear();
            for (int i = 0; i < project.ExportTables().Count(); ++i) {
                if (i) exp->Tables += ", ";
                exp->Tables += project.ExportTables().GetItem(i)->TableName;
            }
            argv = exp->GetExpCommandLine(secret);
        }
        // Settings of any other class, or none, leave the vector empty, which must be tested
        // before its first element is read.
        if (argv.empty() || argv[0].empty())
            throw EExportEngineError(Format("No utility is set for the export type '%s'.", {project.ExportType}));

        process.CommandLine = std::move(argv);
        process.CaptureOutput = true;
        process.Clock = engine_.Clock;
        process.OnOutputLine = [this](const std::string& line) { Post(esUtilityOutput, line); };
        process.OnErrorOutput = [this](const std::string& line) { Post(esUtilityError, line); };
        {
            // The lock covers only the test and the publishing. Held during Run, it would block
            // StopProcess until the utility had ended by itself.
            std::lock_guard<std::mutex> lock(processMutex_);
            if (stopRequested_) {
                // The same code that StopProcess passes to Terminate, so a stop before the start
                // gives the same result as one during the run.
                engine_.SetExternalResult(200, {});
                return;
            }
            process_ = &process;
        }
        // Withdraws the pointer on a normal end and on an exception alike, before `process` is
        // destroyed, so that StopProcess cannot reach a dead object.
        struct TForget {
            TExportExternalAppThread& self;
            ~TForget()
            {
                std::lock_guard<std::mutex> lock(self.processMutex_);
                self.process_ = nullptr;
            }
        } forget{*this};
        // A stop between the check above and the start is seen by Run.
        process.Run();
        // An empty error text means that the utility ran to its end. A nonzero exit code is passed
        // on as such, and the finish line is still posted.
        engine_.SetExternalResult(process.ExitCode(), {});
        Post(esUtilityOutput, FormatLocalizedString("sExportFinished", "%s: Export finished", {now()}));
    } catch (const std::exception& e) {
        // Not run to its end: a failed run, never a success.
        const std::string message = *e.what() ? e.what() : "Unknown error";
        // The message must not be empty: GetExportResultText looks at the error text first and
        // then at the exit code, so an empty text with code 0 would read as a success.
        engine_.SetExternalResult(process.ExitCode(), message);
        Post(esUtilityError, message);
    }
}

void RegisterExternalExportSettings()
{
    // Execute passes these type codes to CreateWriterProperties and finds the utility by casting
    // the result to one of these two classes.
    RegisterWriterSettings<TMySQLDumpOptions>(TExportTypeCode::MySQLDump);
    RegisterWriterSettings<TOraExportOptions>(TExportTypeCode::OracleExport);
}
