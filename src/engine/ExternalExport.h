#pragma once
// Export types 15 (mysqldump) and 16 (Oracle exp): the settings of the two
// dump utilities, their command lines, and the thread that runs the utility
// for the engine and passes its output lines on as progress messages.
//
// Command lines are argument vectors. The password never goes into them: it
// is written to a private (0600) option file that the utility reads and that
// is deleted when it ends (mysqldump: --defaults-extra-file, exp: PARFILE).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/CoreDataWriter.h"
#include "platform/sys/StringList.h"
#include "platform/sys/Threads.h"

class TExportEngine;
class TExecProcess;

enum TDumpType { dumpStructureAndData, dumpStructure, dumpData };
extern const TEnumNames DumpTypeNames;

enum TOraExportFileDimension { dimDefault, dimB, dimKB, dimMB, dimGB };
extern const TEnumNames OraExportFileDimensionNames;

// "", "B", "KB", "MB", "GB".
std::string OraExportFileDimensionName(TOraExportFileDimension dimension);
// The dimension whose suffix is exactly `name`; dimDefault when none is.
TOraExportFileDimension OraExportFileDimensionByName(std::string_view name);

// A private file holding a secret for a utility; deleted with the object.
class TSecretFile {
public:
    TSecretFile() = default;
    ~TSecretFile();
    TSecretFile(const TSecretFile&) = delete;
    TSecretFile& operator=(const TSecretFile&) = delete;
    // Creates the 0600 file with the contents (replacing an earlier one).
    void Create(const std::string& contents, std::string_view suffix);
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// Settings of export type 15. Published: UtilityLocation, DontQuoteName,
// ExtractAsXML, ExtractStoredProc, SkipTriggers, DisableKeys, OrderByPK,
// HexBLOB, CharacterSet, DumpType. The connection values are filled per run.
class TMySQLDumpOptions : public TDataWriterProperties {
public:
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::SharedFile, .FieldSelection = false,
                                              .DataFormats = false, .PerformanceOptions = false,
                                              .TablesOnly = true, .Utility = "mysqldump.exe",
                                              .ConnectionKind = 4};

    std::string UtilityLocation;
    bool DontQuoteName = false;
    bool ExtractAsXML = false;
    bool ExtractStoredProc = false;
    bool SkipTriggers = false;
    bool DisableKeys = false;
    bool OrderByPK = false;
    bool HexBLOB = false;
    std::string CharacterSet;
    TDumpType DumpType = dumpStructureAndData;

    std::string Host;
    std::string Port;
    std::string User;
    std::string Password;
    std::string Database;
    TStringList Tables;
    std::string ResultFile;
    int32_t ServerVersion = 0;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;

    // The utility and its arguments; the password goes into `passwordFile`
    // (created here) as a [client] option file named by the first argument.
    std::vector<std::string> GetCommandLine(TSecretFile& passwordFile) const;
    // The option file's text for the password.
    std::string PasswordOptionText() const;
};

// Settings of export type 16. Published: UtilityLocation, Constraints,
// Grants, Indexes, Rows, Tables, Triggers, Comapress (so spelt in stored
// projects), UseFeedback, Feedback, FileName, UseFileSize, FileSize,
// FileSizeDim, EnableLogFile, LogFileName.
class TOraExportOptions : public TDataWriterProperties {
public:
    static constexpr TExportTypeTraits Traits{.Output = TWriterOutput::SharedFile, .FieldSelection = false,
                                              .DataFormats = false, .PerformanceOptions = false,
                                              .TablesOnly = true, .Utility = "exp.exe",
                                              .ConnectionKind = 6};

    std::string UtilityLocation;
    bool Constraints = true;
    bool Grants = true;
    bool Indexes = true;
    bool Rows = true;
    std::string Tables;
    bool Triggers = true;
    bool Comapress = true;
    bool UseFeedback = false;
    int32_t Feedback = 100;
    std::string FileName;
    bool UseFileSize = false;
    int32_t FileSize = 2048;
    TOraExportFileDimension FileSizeDim = dimDefault;
    bool EnableLogFile = false;
    std::string LogFileName;

    std::string Database;
    std::string User;
    std::string Password;
    bool AsSysDba = false;

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;

    // The logon text: user/password[@database], as 'logon AS SYSDBA' when
    // connecting as SYSDBA. It goes only into the parameter file.
    std::string GetUserId() const;
    // The utility and its arguments; the logon goes into `parameterFile`
    // (created here) named by PARFILE=.
    std::vector<std::string> GetExpCommandLine(TSecretFile& parameterFile) const;
};

// Runs the project's dump utility for the engine: posts a start line, each
// output line (state 10) and error line (state 11), and a finish line; sets
// the engine's exit code, or its error when the utility could not run to its
// end (could not start, fell silent).
class TExportExternalAppThread : public TThread {
public:
    explicit TExportExternalAppThread(TExportEngine& engine);
    ~TExportExternalAppThread() override;

    // Ends the utility with exit code 200 when it runs.
    void StopProcess();

protected:
    void Execute() override;

private:
    void Post(int state, const std::string& text);

    TExportEngine& engine_;
    std::mutex processMutex_;
    TExecProcess* process_ = nullptr;
    bool stopRequested_ = false;
};

// Registers the settings of export types 15 and 16 (they have no writer:
// the engine runs the utility instead).
void RegisterExternalExportSettings();
