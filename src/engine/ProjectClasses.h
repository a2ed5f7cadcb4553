#pragma once
// The export project: connection settings, the exported objects, the export
// type with its writer settings, output and performance options; saved and
// loaded as an XML project file. Also the stored form of passwords.

#include <memory>
#include <string>

#include "engine/CoreDataWriter.h"
#include "engine/ExportCommon.h"
#include "engine/XMLStorage.h"

// A project is a storage that stores itself.
class TBaseProject : public TXMLStorage {
public:
    // True when the project names a database.
    virtual bool HasDatabase() = 0;
};

// Published: Name, Version; filled before every save with the family title
// of the application constants and the program's version text.
class TApplicationInfo : public TPersistent {
public:
    std::string Name;
    std::string Version;

    void PublishProperties(TPublishedProperties& p) override;
};

// Connection settings; Password and SSHPassword hold the stored form (see
// EncodeStoredPassword). The SSH settings are stored only.
class TDatabaseConnectionInfo : public TPersistent {
public:
    std::string ConnectionType;
    std::string DBName;
    int32_t ConnectTimeout = 0;
    int32_t CommandTimeout = 0;
    std::string Login;
    std::string Password;
    bool UseSpecAuth = false;
    std::string Host;
    std::string Port;
    std::string ConnectAs;
    bool SSHEnable = false;
    std::string SSHHost;
    std::string SSHPort;
    std::string SSHLogin;
    std::string SSHPassword;
    std::string SSHPrivateKey;
    bool SSHKeyAuth = false;

    TConnectionKind GetConnectionKind() const;
    // Kinds above 6 leave ConnectionType unchanged.
    void SetConnectionKind(TConnectionKind kind);

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

// UseTransaction and IsolationLevel are stored only; the engine applies the
// cursor, thread and timeout settings.
class TPerformanceOptions : public TPersistent {
public:
    bool UseTransaction = false;
    std::string IsolationLevel;
    bool ForwardCursor = false;
    bool UseMultipleThreads = false;
    int32_t ThreadCount = 0;  // 0 or less: one thread
    bool UseExportTimeout = false;
    int32_t ExportTimeout = 60;  // minutes

    void PublishProperties(TPublishedProperties& p) override;
    void Assign(const TPersistent& source) override;
};

// A new writer-settings object of the export type's class: the registered
// settings (CreateDataWriterProperties); null for 0, unknown codes and types
// with nothing registered (RegisterAllWriters registers every type).
std::unique_ptr<TDataWriterProperties> CreateWriterProperties(TExportTypeCode code);

class TProjectInfo : public TBaseProject {
public:
    TProjectInfo();

    TApplicationInfo& ApplicationInfo() { return applicationInfo_; }
    TDatabaseConnectionInfo& DatabaseConnection() { return databaseConnection_; }
    TExportObjectList& ExportTables() { return exportTables_; }
    // The export type's writer settings; null while the type names none.
    TDataWriterProperties* ExportOptions() const { return exportOptions_.get(); }
    TPerformanceOptions& PerformanceOptions() { return performanceOptions_; }
    std::string ExportType;
    std::string ExportDir;
    std::string ExportFile;
    bool DeleteExistingExportFiles = false;
    bool AddDateToFilenames = false;
    std::string FilenameDateTemplate;
    bool UseSingleExportFile = false;
    bool DropExistingExportTables = false;
    std::string BlobFileTemplate;

    TExportTypeCode GetExportTypeCode() const;
    // Sets ExportType only; ExportOptions stays as it is.
    void SetExportTypeCode(TExportTypeCode code);
    // Replaces ExportOptions with new settings of the current export type.
    void RecreateExportOptions();
    bool HasDatabase() override;

    void PublishProperties(TPublishedProperties& p) override;
    void AfterReaderOpened(TXMLReader& reader) override;

protected:
    void BeforeSave() override;
    bool HoldsSecret() override;

private:
    TApplicationInfo applicationInfo_;
    TDatabaseConnectionInfo databaseConnection_;
    TExportObjectList exportTables_;
    std::unique_ptr<TDataWriterProperties> exportOptions_;
    TPerformanceOptions performanceOptions_;
};

// Stored passwords. A password is stored sealed: "ciphertext2_" followed by
// base64 of a random nonce and the secretbox of the password under the
// user's key (created 0600 on first use in $XDG_CONFIG_HOME/<maker>/key).
// An empty password is stored empty.
std::string EncodeStoredPassword(const std::string& password);
// The password of a stored text: "ciphertext2_" is opened with the user's
// key (empty when it does not open, see StoredPasswordOpens); the older
// "ciphertext1_" form is XX-decoded; a text without either prefix, or whose
// XX text does not decode, is the password itself. Never fails.
std::string DecodeStoredPassword(const std::string& stored);
// False for a sealed text the user's key does not open: sealed by another
// account or on another machine (or damaged). The user must give the
// password again.
bool StoredPasswordOpens(const std::string& stored);
// True when the text is in the sealed form.
bool IsSealedStoredPassword(const std::string& stored);

// The XX encoding of the older stored form (uuencode lines of at most 45
// bytes over the alphabet "+-0-9A-Za-z", without line breaks).
std::string XXEncode(std::string_view bytes);
// False when the text is no valid XX text.
bool XXDecode(std::string_view text, std::string& bytes);

// The file of the user's key for stored passwords.
std::string StoredPasswordKeyFile();
