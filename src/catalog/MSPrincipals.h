#pragma once
// Database principals of SQL Server (users, aliases, roles and application
// roles) with their role memberships, statement permissions and object
// permissions (grants), loaded from the catalog of either family and written
// back as CREATE/DROP/ALTER, sp_* calls and GRANT/REVOKE/DENY statements.
//
//   TMSUser* u = db.Users().Find("clerk");
//   u->Grants().Load();                 // sysprotects or sys.database_permissions
//   u->SetDefaultSchema("sales");       // ALTER USER [clerk] WITH DEFAULT_SCHEMA = [sales]
//   u->Apply();                         // inside a transaction (see UseTransaction)
//
// An application role's password reaches only the server: the confirmation
// question, error texts and the statement trace of an apply show "****".

#include "catalog/MSSQLMeta.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TMSUser;

// Grant states of one permission kind.
enum : uint8_t { gsNone = 0, gsDenied = 1, gsGranted = 2, gsGrantedWithGrant = 3 };
constexpr int kPermissionKinds = 14;
constexpr int kStatementPermissions = 9;

using TMSGrantStates = std::array<uint8_t, kPermissionKinds>;
using TMSAppliedAsArr = std::array<std::string, kPermissionKinds>;

struct TMSColPermissionInfo {
    TMSGrantStates State{}, OldState{};
    TMSAppliedAsArr AppliedAs;
};

// One securable with the state of each permission kind on it for the owning
// principal, and per-column states for tables and views.
class TMSGrant {
public:
    TMSGrantStates State{}, OldState{};
    TMSAppliedAsArr AppliedAs;
    std::vector<std::pair<std::string, TMSColPermissionInfo>> Columns;
    bool Modified = false;
    std::string ObjectName;
    uint8_t SecurableKind = 0;  // SecurableKindText index: 11 OBJECT, 13 ROLE, 19 TYPE, ...
    int32_t ObjectId = 0;
    std::string SchemaName;

    void Assign(const TMSGrant& source) { *this = source; }
    void Commit();
    // An exactly equal name, else the last match without regard to case; -1.
    int ColumnIndexOf(const std::string& name) const;
    int AddColumn(const std::string& name);
    // The GRANT, REVOKE and DENY statements of the changed states.
    std::string GetScript(const std::string& grantee) const;
    std::string SecurableText() const;
};

// The REVOKE and DENY statements cascade unless a hook turns it off; the
// hook receives the setting (on) by reference. None is installed.
using TGrantCascadeHook = std::function<void(bool& cascade)>;
void SetGrantCascadeHook(TGrantCascadeHook hook);

// The object permissions of one principal.
class TMSGrants {
public:
    explicit TMSGrants(TMSUser* owner) : owner_(owner) {}
    int Count() const { return static_cast<int>(items_.size()); }
    TMSGrant& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
    // Inserts a new grant at position 0.
    TMSGrant& Add();
    void Clear() { items_.clear(); }
    void Assign(const TMSGrants& source);
    void Commit();
    // Reloads from the catalog of the server's family, then sorts.
    void Load();
    std::string GetModifySQL() const;

    // The catalog queries (grantee by name, or by principal id).
    static std::string ProtectsSQL(int major, const std::string& grantee);
    static std::string PermissionsSQL(int granteeId);
    static std::string ColumnNamesSQL(const std::vector<int32_t>& ids);
    // Row readers; the hint is the position of the grant of the previous row.
    void AddProtectRow(TDataSet& dataSet, int& hint);
    void AddPermissionRow(TDataSet& dataSet);
    // Column ids of the sysprotects bitmaps become names, 20 objects a query.
    void ResolveColumnNames();
    void Sort();

private:
    TMSUser* owner_;
    std::vector<std::unique_ptr<TMSGrant>> items_;
    int lastClass_ = -1;
    int32_t lastMajor_ = 0;
};

struct TMSMemberEntry {
    std::string Name;
    uint8_t State = 0;  // 0 unchanged, 1 added, 2 removed
};

using TMSStatementSet = uint16_t;  // bits 1 << position (0..8)

class TMSUser : public TMSItemWOTran {
public:
    TMSUser();
    ~TMSUser() override;

    const std::string& Login() const { return login_; }
    bool HasDbAccess() const { return hasDbAccess_; }
    double CreateDate() const { return createDate_; }
    double UpdateDate() const { return updateDate_; }
    TMSUserType UserKind() const { return userKind_; }
    const std::string& Password() const { return password_; }
    const std::string& DefaultSchema() const { return defaultSchema_; }
    bool IsRole() const { return userKind_ == msutSqlRole || userKind_ == msutAppRole; }

    void SetLogin(const std::string& v) { Change(login_, v, 1); }
    void SetUserKind(TMSUserType v) { Change(userKind_, v, 1); }
    void SetPassword(const std::string& v) { Change(password_, v, 1); }
    void SetDefaultSchema(const std::string& v) { Change(defaultSchema_, v, 5); }

    // Editable lists and sets; whoever edits them marks bits 2 to 4.
    std::vector<TMSMemberEntry> Members, MemberOf;
    TMSStatementSet GrantedStatements = 0, RevokedStatements = 0, DeniedStatements = 0;
    std::array<uint8_t, kStatementPermissions> StatementStates{};
    TMSGrants& Grants() const { return *grants_; }

    void LoadFromDataSet(TDataSet& dataSet) override;
    // The type or flag columns of a row: the kind of principal.
    void ReadKind(TDataSet& dataSet);
    void LoadMembershipRow(TDataSet& dataSet);
    void LoadStatementPermissionRow(TDataSet& dataSet);
    void ClearDetails();

    std::string GetCreateSQL() override;
    std::string GetDropSQL(const std::string& name) override;
    std::string GetRenameSQL(const std::string& oldName) override;
    std::string GetAlterSQL(const std::string& oldName) override;
    std::string GetPropertyTarget(const std::string& name) override;
    bool HasDependencies() const override { return false; }
    bool UseTransaction() const override;
    // Runs the change script with the password masked in everything shown.
    void Apply() override;
    void CancelChanges() override;
    void Assign(const TMetaNamedItem& source) override;
    void RecordDropBeforeDestroy() override;

    // One GRANT, DENY or REVOKE of statement permissions ("ALL" for all nine).
    std::string StatementPermissionsText(const std::string& format, TMSStatementSet set, bool separate) const;

private:
    int Major() const;
    std::string login_, password_, defaultSchema_;
    bool hasDbAccess_ = true;
    double createDate_ = 0, updateDate_ = 0;
    TMSUserType userKind_ = msutSSUser;
    std::unique_ptr<TMSGrants> grants_;
};

class TMSUsers : public TMetaTypedCollection<TMSBaseCollection, TMSUser> {
public:
    using TMetaTypedCollection::TMetaTypedCollection;
    std::string GetRefreshSQL(const std::string& name, const std::string& owner) override;
    void AddFromRow(TDataSet& dataSet, bool namesOnly) override;
    std::string GetMembershipSQL(const std::string& name, bool isRole) const;
    std::string GetStatementPermissionsSQL(int principalId) const;

protected:
    void DoRefresh() override;
};

// Built-in principal names (exact comparison).
bool IsBuiltInPrincipal(const std::string& name);

// The text with every secret, as written in a quoted literal, shown as '****'.
std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets);
