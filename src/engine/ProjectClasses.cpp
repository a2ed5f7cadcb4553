#include "engine/ProjectClasses.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/sys/AppServices.h"
#include "platform/sys/File.h"
#include "platform/sys/Files.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/VersionInfo.h"

namespace {

constexpr std::string_view SealedPrefix = "ciphertext2_";
constexpr std::string_view XXPrefix = "ciphertext1_";
constexpr std::string_view XXAlphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

int XXValue(char c)
{
    const size_t at = XXAlphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool ReadKey(const std::string& file, unsigned char (&key)[crypto_secretbox_KEYBYTES])
{
    try {
        const TFile f(file, TFileAccess::Read, {.NoFollow = true});
        // One byte more than a key, to see that the file holds nothing else.
        unsigned char bytes[sizeof key + 1];
        const size_t n = f.ReadAt(0, bytes, sizeof bytes);
        std::memcpy(key, bytes, std::min(n, sizeof key));
        sodium_memzero(bytes, sizeof bytes);
        return n == sizeof key;
    } catch (const EFileError&) {
        return false;
    }
}

// The user's key, made on first use: written to a private temporary file
// and linked into place, so two processes never see half a key.
void ReadOrCreateKey(unsigned char (&key)[crypto_secretbox_KEYBYTES])
{
    const std::string file = StoredPasswordKeyFile();
    if (ReadKey(file, key)) return;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    TFile temp;
    try {
        temp = TFile::CreateTemp(file + ".XXXXXX");
    } catch (const EFileError& e) {
        throw EInOutError("Cannot create the key file \"" + file + "\". " + std::strerror(e.Code()));
    }
    unsigned char fresh[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(fresh);
    bool placed = false;
    try {
        temp.SetPermissions(0600);
        temp.Write(fresh, sizeof fresh);
        temp.Flush();
        temp.LinkAs(file);
        placed = true;
    } catch (const EFileError& e) {
        // Another process linked its key first: use that one.
        placed = e.Code() == EEXIST;
    }
    if (temp.FileName() != file) temp.Unlink();
    sodium_memzero(fresh, sizeof fresh);
    if (!placed || !ReadKey(file, key))
        throw EInOutError("Cannot create the key file \"" + file + "\".");
}

}  // namespace

// --- stored passwords ---------------------------------------------------------------

std::string StoredPasswordKeyFile()
{
    const TBaseAppConsts* consts = GetAppConsts();
    return GetConfigFolder() + (consts ? consts->CompanyClass().ShortName() : TVelmoraCompany().ShortName()) + "/key";
}

std::string XXEncode(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 45 + 8);
    for (size_t start = 0; start < bytes.size(); start += 45) {
        const size_t count = std::min<size_t>(45, bytes.size() - start);
        out += XXAlphabet[count];
        for (size_t i = 0; i < count; i += 3) {
            unsigned char b[3] = {0, 0, 0};
            for (size_t k = 0; k < 3 && i + k < count; ++k) b[k] = static_cast<unsigned char>(bytes[start + i + k]);
            out += XXAlphabet[b[0] >> 2];
            out += XXAlphabet[((b[0] & 0x03) << 4) | (b[1] >> 4)];
            out += XXAlphabet[((b[1] & 0x0F) << 2) | (b[2] >> 6)];
            out += XXAlphabet[b[2] & 0x3F];
        }
    }
    return out;
}

bool XXDecode(std::string_view text, std::string& bytes)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const int count = XXValue(text[pos++]);
        if (count < 0 || count > 45) return false;
        const size_t groups = (static_cast<size_t>(count) + 2) / 3;
        if (text.size() - pos < groups * 4) return false;
        size_t left = static_cast<size_t>(count);
        for (size_t g = 0; g < groups; ++g) {
            int v[4];
            for (int k = 0; k < 4; ++k) {
                v[k] = XXValue(text[pos++]);
                if (v[k] < 0) return false;
            }
            const char b[3] = {static_cast<char>((v[0] << 2) | (v[1] >> 4)),
                               static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2)),
                               static_cast<char>(((v[2] & 0x03) << 6) | v[3])};
            const size_t take = std::min<size_t>(3, left);
            out.append(b, take);
            left -= take;
        }
    }
    bytes = std::move(out);
    return true;
}

bool IsSealedStoredPassword(const std::string& stored)
{
    return stored.starts_with(SealedPrefix);
}

std::string EncodeStoredPassword(const std::string& password)
{
    if (password.empty()) return "";
    if (sodium_init() < 0) throw Exception("The cryptography library cannot be initialised.");
    unsigned char key[crypto_secretbox_KEYBYTES];
    ReadOrCreateKey(key);
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(password.data()), password.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    std::string encoded(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), nonce, box.size(), sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(std::strlen(encoded.c_str()));
    return std::string(SealedPrefix) + encoded;
}

namespace {

// The password of a sealed stored text, when the user's key opens it.
bool OpenSealed(const std::string& stored, std::string& password)
{
    if (sodium_init() < 0) return false;
    const std::string_view text = std::string_view(stored).substr(SealedPrefix.size());
    std::string box(text.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return false;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!ReadKey(StoredPasswordKeyFile(), key)) return false;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.data());
    password.assign(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()),
                                                  nonce + crypto_secretbox_NONCEBYTES,
                                                  length - crypto_secretbox_NONCEBYTES, nonce, key);
    sodium_memzero(key, sizeof key);
    return opened == 0;
}

}  // namespace

std::string DecodeStoredPassword(const std::string& stored)
{
    if (stored.starts_with(XXPrefix)) {
        std::string bytes;
        return XXDecode(std::string_view(stored).substr(XXPrefix.size()), bytes) ? bytes : stored;
    }
    if (!stored.starts_with(SealedPrefix)) return stored;
    // A seal this key does not open is no password: the sealed text would
    // only make the login fail.
    std::string password;
    return OpenSealed(stored, password) ? password : std::string();
}

bool StoredPasswordOpens(const std::string& stored)
{
    std::string password;
    return !stored.starts_with(SealedPrefix) || OpenSealed(stored, password);
}

// --- project parts ------------------------------------------------------------------

void TApplicationInfo::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.String("Name", Name);
    p.String("Version", Version);
}

TConnectionKind TDatabaseConnectionInfo::GetConnectionKind() const
{
    return ConnectionKindByText(ConnectionType);
}

void TDatabaseConnectionInfo::SetConnectionKind(TConnectionKind kind)
{
    if (kind <= 6) ConnectionType = ConnectionKindText(kind);
}

void TDatabaseConnectionInfo::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.String("ConnectionType", ConnectionType);
    p.String("DBName", DBName);
    p.Integer("ConnectTimeout", ConnectTimeout);
    p.Integer("CommandTimeout", CommandTimeout);
    p.String("Login", Login);
    p.String("Password", Password);
    p.Boolean("UseSpecAuth", UseSpecAuth);
    p.String("Host", Host);
    p.String("Port", Port);
    p.String("ConnectAs", ConnectAs);
    p.Boolean("SSHEnable", SSHEnable);
    p.String("SSHHost", SSHHost);
    p.String("SSHPort", SSHPort);
    p.String("SSHLogin", SSHLogin);
    p.String("SSHPassword", SSHPassword);
    p.String("SSHPrivateKey", SSHPrivateKey);
    p.Boolean("SSHKeyAuth", SSHKeyAuth);
}

void TDatabaseConnectionInfo::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TDatabaseConnectionInfo*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    ConnectionType = s->ConnectionType;
    DBName = s->DBName;
    ConnectTimeout = s->ConnectTimeout;
    CommandTimeout = s->CommandTimeout;
    Login = s->Login;
    Password = s->Password;
    UseSpecAuth = s->UseSpecAuth;
    Host = s->Host;
    Port = s->Port;
    ConnectAs = s->ConnectAs;
    SSHEnable = s->SSHEnable;
    SSHHost = s->SSHHost;
    SSHPort = s->SSHPort;
    SSHLogin = s->SSHLogin;
    SSHPassword = s->SSHPassword;
    SSHPrivateKey = s->SSHPrivateKey;
    SSHKeyAuth = s->SSHKeyAuth;
}

void TPerformanceOptions::PublishProperties(TPublishedProperties& p)
{
    TPersistent::PublishProperties(p);
    p.Boolean("UseTransaction", UseTransaction);
    p.String("IsolationLevel", IsolationLevel);
    p.Boolean("ForwardCursor", ForwardCursor);
    p.Boolean("UseMultipleThreads", UseMultipleThreads);
    p.Integer("ThreadCount", ThreadCount);
    p.Boolean("UseExportTimeout", UseExportTimeout);
    p.Integer("ExportTimeout", ExportTimeout);
}

void TPerformanceOptions::Assign(const TPersistent& source)
{
    const auto* s = dynamic_cast<const TPerformanceOptions*>(&source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    UseTransaction = s->UseTransaction;
    IsolationLevel = s->IsolationLevel;
    ForwardCursor = s->ForwardCursor;
    UseMultipleThreads = s->UseMultipleThreads;
    ThreadCount = s->ThreadCount;
    UseExportTimeout = s->UseExportTimeout;
    ExportTimeout = s->ExportTimeout;
}

std::unique_ptr<TDataWriterProperties> CreateWriterProperties(TExportTypeCode code)
{
    return CreateDataWriterProperties(code);
}

// --- the project ----------------------------------------------------------------------

TProjectInfo::TProjectInfo()
{
    // Types without data formats store none, at any depth.
    OnFilterWrite = [this](TPersistent&, const std::string& name, bool& accept) {
        if (name == "DataFormats" && !ExportTypeHasDataFormats(GetExportTypeCode())) accept = false;
    };
    // Passwords read in an older form (or in the clear) are written sealed.
    OnWriteString = [](TPersistent& object, const std::string& name, std::string& value) {
        if (!dynamic_cast<TDatabaseConnectionInfo*>(&object)) return;
        if ((name == "Password" || name == "SSHPassword") && !value.empty() && !IsSealedStoredPassword(value))
            value = EncodeStoredPassword(DecodeStoredPassword(value));
    };
}

TExportTypeCode TProjectInfo::GetExportTypeCode() const
{
    return ExportTypeByName(ExportType);
}

void TProjectInfo::SetExportTypeCode(TExportTypeCode code)
{
    ExportType = ExportTypeName(code);
}

void TProjectInfo::RecreateExportOptions()
{
    exportOptions_.reset();
    exportOptions_ = CreateWriterProperties(GetExportTypeCode());
}

bool TProjectInfo::HasDatabase()
{
    return !databaseConnection_.DBName.empty();
}

void TProjectInfo::PublishProperties(TPublishedProperties& p)
{
    TBaseProject::PublishProperties(p);
    p.Object("ApplicationInfo", &applicationInfo_);
    p.Object("DatabaseConnection", &databaseConnection_);
    p.Object("ExportTables", &exportTables_);
    p.Object("ExportOptions", exportOptions_.get());
    p.Object("PerformanceOptions", &performanceOptions_);
    p.String("ExportType", ExportType);
    p.String("ExportDir", ExportDir);
    p.String("ExportFile", ExportFile);
    p.Boolean("DeleteExistingExportFiles", DeleteExistingExportFiles);
    p.Boolean("AddDateToFilenames", AddDateToFilenames);
    p.String("FilenameDateTemplate", FilenameDateTemplate);
    p.Boolean("UseSingleExportFile", UseSingleExportFile);
    p.Boolean("DropExistingExportTables", DropExistingExportTables);
    p.String("BlobFileTemplate", BlobFileTemplate);
}

void TProjectInfo::AfterReaderOpened(TXMLReader& reader)
{
    // The settings class follows the export type, wherever the file puts it.
    if (const TXMLNode* type = reader.Root().FindChild("ExportType")) {
        ExportType = type->Text();
        RecreateExportOptions();
    } else {
        exportOptions_.reset();
    }
}

void TProjectInfo::BeforeSave()
{
    if (const TBaseAppConsts* consts = GetAppConsts()) applicationInfo_.Name = consts->FamilyTitle();
    applicationInfo_.Version = GetProgramVersionText(TFormatSettings::FromUserLocale());
}

bool TProjectInfo::HoldsSecret()
{
    return !databaseConnection_.Password.empty() || !databaseConnection_.SSHPassword.empty();
}
