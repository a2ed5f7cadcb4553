/*
 * Collects the settings for a SQL Server connection in a form and hands them to a database object:
 * a server alone in the first frame, a server and one database in the derived one. Edits reach the
 * base class through DoChange, and ApplyToDatabase copies the fields out when a connection is
 * wanted. The hostIsDefault_ flag runs through much of this: it separates the starting "(local)"
 * from one that was really given, and steers FirstEmptyField and HostGiven. The network search and
 * the failure notes use free functions that touch no widgets.
 */
#include "app/MsConnectFm.h"

#include "app/NetServers.h"
#include "ui/LocalizedText.h"
#include "ui/MruComboBox.h"
#include "catalog/msmeta.h"
#include "platform/db/DbError.h"
#include "platform/db/OdbcConnection.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/BackgroundThreads.h"
#include "platform/sys/Process.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/Utf8.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cstdlib>
#include <unistd.h>

namespace {

// What Server holds until somebody gives another server: this machine.
const char* const kDefaultHost = "(local)";

// QSpinBox clamps to its range, so a later SetConnectTimeout(9000) leaves 6000 in the box and a
// negative value leaves 0.
QSpinBox* TimeoutEdit(QWidget* parent, int value) {
    auto* edit = new QSpinBox(parent);
    edit->setRange(0, 6000);
    edit->setValue(value);
    return edit;
}

// Splits on CRLF and keeps empty pieces: "A\r\nB" gives two lines, while an empty text or one
// ending in CRLF yields a last empty line, so the caller has to skip empty names.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

}  // namespace

TMsConnectFrame::TMsConnectFrame(QWidget* parent) : TBaseConnectFrame(parent) {
    grid_ = new QGridLayout(this);
    grid_->setColumnStretch(1, 1);
    auto* laServer = new QLabel(Text("sServer", "Se&rver"), this);
    cbServer_ = new TMruComboBox(this);
    cbServer_->setObjectName("cbServer");
    laServer->setBuddy(cbServer_);
    hosts_.Add("localhost");
    HostListChanged();
    // Set before the signals are connected below: editTextChanged would otherwise clear
    // hostIsDefault_ and make the starting text look like a choice.
    cbServer_->setEditText(kDefaultHost);
    rbWinAuth_ = new QRadioButton(Text("sUseWinAuth", "Use &Windows authentication"), this);
    rbWinAuth_->setObjectName("rbWinAuth");
    rbSQLAuth_ = new QRadioButton(Text("sUseSqlAuth", "Use S&QL Server authentication"), this);
    rbSQLAuth_->setObjectName("rbSQLAuth");
    rbWinAuth_->setChecked(true);
    laLogin_ = new QLabel(Text("sUserName", "&User name"), this);
    edLogin_ = new QLineEdit(this);
    edLogin_->setObjectName("edLogin");
    laLogin_->setBuddy(edLogin_);
    laPassword_ = new QLabel(Text("sPassword", "Pa&ssword"), this);
    edPassword_ = new QLineEdit(this);
    edPassword_->setObjectName("edPassword");
    edPassword_->setEchoMode(QLineEdit::Password);
    laPassword_->setBuddy(edPassword_);
    auto* laConnTimeout = new QLabel(Text("sConnectionTimeout", "Connection &timeout (sec.)"), this);
    edConnectionTimeout_ = TimeoutEdit(this, 60);
    edConnectionTimeout_->setObjectName("edConnectionTimeout");
    laConnTimeout->setBuddy(edConnectionTimeout_);
    auto* laCmdTimeout = new QLabel(Text("sCommandTimeout", "Co&mmand timeout (sec.)"), this);
    edCommandTimeout_ = TimeoutEdit(this, 0);
    edCommandTimeout_->setObjectName("edCommandTimeout");
    laCmdTimeout->setBuddy(edCommandTimeout_);

    int row = 0;
    grid_->addWidget(laServer, row, 0);
    grid_->addWidget(cbServer_, row++, 1, 1, 2);
    grid_->addWidget(rbWinAuth_, row++, 0, 1, 3);
    grid_->addWidget(rbSQLAuth_, row++, 0, 1, 3);
    grid_->addWidget(laLogin_, row, 0);
    grid_->addWidget(edLogin_, row++, 1, 1, 2);
    grid_->addWidget(laPassword_, row, 0);
    grid_->addWidget(edPassword_, row++, 1, 1, 2);
    grid_->addWidget(laConnTimeout, row, 0);
    grid_->addWidget(edConnectionTimeout_, row++, 1, Qt::AlignLeft);
    grid_->addWidget(laCmdTimeout, row, 0);
    grid_->addWidget(edCommandTimeout_, row++, 1, Qt::AlignLeft);

    connect(cbServer_, &QComboBox::editTextChanged, this, [this] {
        hostIsDefault_ = false;
        DoChange();
    });
    // Picking the entry that is already shown changes no text, so editTextChanged stays silent;
    // activated still records that the user chose it.
    connect(cbServer_, &QComboBox::activated, this, [this] { hostIsDefault_ = false; });
    connect(cbServer_, &TMruComboBox::popupRequested, this, [this] { AddNetworkServers(); });
    for (QRadioButton* b : {rbWinAuth_, rbSQLAuth_})
        connect(b, &QRadioButton::clicked, this, [this] {
            UpdateLoginEnabling();
            DoChange();
        });
    connect(edLogin_, &QLineEdit::textChanged, this, [this] { DoChange(); });
    connect(edPassword_, &QLineEdit::textChanged, this, [this] { DoChange(); });
    UpdateLoginEnabling();
    UpdateActions();
}

void TMsConnectFrame::HostListChanged() {
    QStringList items;
    for (int i = 0; i < hosts_.Count(); ++i)
        items << QString::fromStdString(hosts_[i]);
    cbServer_->SetItems(items);
}

// Trimmed, so a server of blanks counts as empty in IsComplete and FirstEmptyField; login and
// password are returned exactly as typed.
std::string TMsConnectFrame::GetHost() const { return Trim(cbServer_->currentText().toStdString()); }
// The flag is cleared by hand because setting the text already shown emits no change signal:
// SetHost("(local)") on a new frame must still count as a given server.
void TMsConnectFrame::SetHost(const std::string& host) {
    hostIsDefault_ = false;
    cbServer_->setEditText(QString::fromStdString(host));
}
std::string TMsConnectFrame::GetLogin() const { return edLogin_->text().toStdString(); }
void TMsConnectFrame::SetLogin(const std::string& login) { edLogin_->setText(QString::fromStdString(login)); }
std::string TMsConnectFrame::GetPassword() const { return edPassword_->text().toStdString(); }
void TMsConnectFrame::SetPassword(const std::string& password) {
    edPassword_->setText(QString::fromStdString(password));
}
int TMsConnectFrame::GetCommandTimeout() const { return edCommandTimeout_->value(); }
int TMsConnectFrame::GetConnectTimeout() const { return edConnectionTimeout_->value(); }
void TMsConnectFrame::SetCommandTimeout(int seconds) { edCommandTimeout_->setValue(seconds); }
void TMsConnectFrame::SetConnectTimeout(int seconds) { edConnectionTimeout_->setValue(seconds); }
bool TMsConnectFrame::GetUseWinAuth() const { return rbWinAuth_->isChecked(); }

void TMsConnectFrame::SetUseWinAuth(bool winAuth) {
    rbWinAuth_->setChecked(winAuth);
    rbSQLAuth_->setChecked(!winAuth);
    UpdateLoginEnabling();
}

bool TMsConnectFrame::IsComplete() const {
    return !GetHost().empty() && (GetUseWinAuth() || !GetLogin().empty());
}

void TMsConnectFrame::LoadHistory(const std::string& key) {
    // The list is put in order also when a damaged value stops the reading.
    auto arrangeHosts = [this] {
        // Counts down so that a deletion does not shift entries still to be visited.
        for (int i = hosts_.Count() - 1; i >= 0; --i)
            if (Trim(hosts_[i]).empty())
                hosts_.Delete(i);
        // From "db1", "", "(local)" the steps give "db1", "localhost", "(local)": the blank goes,
        // "localhost" is appended as missing, then "(local)" is taken out and added again behind
        // it.
        bool local = false;
        for (int i = 0; i < hosts_.Count() && !local; ++i)
            local = Utf8SameText(hosts_[i], "localhost");
        if (!local)
            hosts_.Add("localhost");
        int at = hosts_.IndexOf(kDefaultHost);
        if (at >= 0)
            hosts_.Delete(at);
        hosts_.Add(kDefaultHost);
        HostListChanged();
    };
    try {
        TBaseConnectFrame::LoadHistory(key);
    } catch (...) {
        arrangeHosts();
        throw;
    }
    arrangeHosts();
    // Has to follow the base's reading, since SetHost clears the flag whenever it is called.
    if (GetHost() == kDefaultHost && GetDatabase().empty())
        hostIsDefault_ = true;
}

std::unique_ptr<TCoreDatabase> TMsConnectFrame::CreateDatabaseObject() { return std::make_unique<TMsSqlDatabase>(); }

// Copies server and authentication at the time of the call, so the returned function neither reads
// the widgets nor needs the frame to be alive when it runs.
std::function<std::string(const std::exception&)> TMsConnectFrame::FailureNotes() const {
    return [server = GetHost(), winAuth = GetUseWinAuth()](const std::exception& error) {
        // The order of the tests matters: the ticket check starts a process and may wait up to 5
        // seconds for it, so it is reached only for Windows authentication and an error that
        // counts as the server's answer.
        return SqlServerFailureNotes(server, winAuth && ServerAnswered(error) && !HasKerberosTicket());
    };
}

// Goes by the driver's SQLSTATE. A refused login such as 28000 is an answer; an exception of
// another type, an empty state or one of the listed codes is not.
bool ServerAnswered(const std::exception& error) {
    const auto* db = dynamic_cast<const EDatabaseError*>(&error);
    if (!db)
        return false;
    const std::string& state = db->SqlState();
    return !state.empty() && state != "08S01" && state != "HYT00" && state != "HYT01" && state != "HY024" &&
           state != "IM002";
}

// Asks klist first and looks at the cache file only when RunProcess throws EOSError; a klist that
// runs and exits with a nonzero status settles the answer as no ticket.
bool HasKerberosTicket() {
    TProcessOptions quiet;
    quiet.CaptureOutput = quiet.CaptureErrors = false;
    try {
        const TProcessResult result = RunProcess({"klist", "-s"}, quiet, 5000);
        return result.TimedOut || result.ExitCode == 0;
    } catch (const EOSError&) {
        // No klist: look for the cache file itself.
    }
    const char* name = std::getenv("KRB5CCNAME");
    // An empty variable counts as unset. For uid 1000 the default becomes "FILE:/tmp/krb5cc_1000",
    // and the prefix is cut off below to leave a path.
    std::string cache = name && *name ? name : "FILE:/tmp/krb5cc_" + std::to_string(getuid());
    if (cache.rfind("FILE:", 0) == 0)
        cache.erase(0, 5);
    else if (cache.find(':') != std::string::npos)
        return true;
    return FileExists(cache);
}

std::string SqlServerFailureNotes(const std::string& server, bool missingTicket) {
    const TSqlServerAddress address = SqlServerAddressForMessages(server);
    std::string notes =
        address.Instance.empty()
            ? FormatLocalizedString("sServerTriedPort", "Server tried: %s, port %s", {address.NetworkHost, address.Port})
            : FormatLocalizedString("sServerTriedInstance",
                                    "Server tried: %s, instance %s (its port from the SQL Server Browser)",
                                    {address.NetworkHost, address.Instance});
    if (missingTicket)
        notes += "\r\n" + GetLocalizedString("sNoKerberosTicket",
                                              "Windows authentication needs a Kerberos ticket, and this session has "
                                              "none: run kinit (for example kinit user@EXAMPLE.COM) and try again, "
                                              "or use SQL Server authentication.");
    return notes;
}

void TMsConnectFrame::ApplyToDatabase(TCoreDatabase& database) {
    TBaseConnectFrame::ApplyToDatabase(database);
    if (auto* ms = dynamic_cast<TMsSqlDatabase*>(&database)) {
        ms->SetHost(GetHost());
        ms->SetPort(GetPort());
        ms->WinAuth = GetUseWinAuth();
        ms->ConnectionTimeout = GetConnectTimeout();
        ms->CommandTimeout = GetCommandTimeout();
    }
}

bool TMsConnectFrame::HasField(TConnectionField field) const {
    switch (field) {
    case cfHost:
    case cfLogin:
    case cfPassword:
    case cfCommandTimeout:
    case cfConnectTimeout:
    case cfWinAuth: return true;
    default: return false;
    }
}

// Checks in the order of the form, so the first gap from the top is returned; login and password
// matter only with SQL Server authentication, and null means nothing is left to fill.
QWidget* TMsConnectFrame::FirstEmptyField() const {
    if (GetHost().empty() || hostIsDefault_)
        return cbServer_;
    if (!GetUseWinAuth() && edLogin_->text().isEmpty())
        return edLogin_;
    if (!GetUseWinAuth() && edPassword_->text().isEmpty())
        return edPassword_;
    return nullptr;
}

// Labels are switched with their fields. With the frame disabled all four go off; changeEvent
// calls this again when the frame is enabled, which restores them to match the chosen
// authentication.
void TMsConnectFrame::UpdateLoginEnabling() {
    const bool sqlAuth = isEnabled() && rbSQLAuth_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{laLogin_, edLogin_, laPassword_, edPassword_})
        w->setEnabled(sqlAuth);
}

void TMsConnectFrame::changeEvent(QEvent* event) {
    TBaseConnectFrame::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        UpdateLoginEnabling();
}

// The GUI thread marks the probe as running and starts a helper, the helper collects the names as
// one string, and a queued call brings it back to the frame's thread, where hosts_ and the widgets
// are changed. A request made during a running probe is dropped.
void TMsConnectFrame::AddNetworkServers() {
    if (probing_)
        return;
    probing_ = true;
    QPointer<TMsConnectFrame> self(this);
    BackgroundThreads().Start([self] {
        // GetSQLServerList swallows its exceptions and returns what it has, so a failed probe
        // still gets to the code that resets probing_.
        std::string found = GetSQLServerList({});
        QObject* context = self.data();
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context,
            [self, found] {
                if (!self)
                    return;
                for (const std::string& name : Lines(found)) {
                    bool known = false;
                    for (int i = 0; i < self->hosts_.Count() && !known; ++i)
                        known = Utf8SameText(self->hosts_[i], name);
                    if (!known && !name.empty())
                        self->hosts_.Add(name);
                }
                self->HostListChanged();
                // Reset before the signal, so that a slot connected to it can already start
                // another probe.
                self->probing_ = false;
                emit self->networkServersAdded();
                if (self->isVisible())
                    self->cbServer_->ShowList();
            },
            Qt::QueuedConnection);
    });
}

TMsDBConnectFrame::TMsDBConnectFrame(QWidget* parent) : TMsConnectFrame(parent) {
    auto* laDatabase = new QLabel(Text("sDatabase", "&Database"), this);
    edDatabase_ = new TMruComboBox(this);
    edDatabase_->setObjectName("edDatabase");
    laDatabase->setBuddy(edDatabase_);
    bTestConnection_ = new QPushButton(TestConnectAction()->text(), this);
    bTestConnection_->setObjectName("bOLEDBTestConnection");
    // The inherited rows are 0 to 6, so rowCount is 7: the database goes to row 7, the button to
    // row 8, and the empty row 9 takes the spare height.
    int row = Grid()->rowCount();
    Grid()->addWidget(laDatabase, row, 0);
    Grid()->addWidget(edDatabase_, row++, 1, 1, 2);
    Grid()->addWidget(bTestConnection_, row++, 2, Qt::AlignRight);
    Grid()->setRowStretch(row, 1);
    connect(bTestConnection_, &QPushButton::clicked, TestConnectAction(), &QAction::trigger);
    connect(TestConnectAction(), &QAction::changed, this,
            [this] { bTestConnection_->setEnabled(TestConnectAction()->isEnabled()); });
    connect(edDatabase_, &QComboBox::editTextChanged, this, [this] { DoChange(); });
    // The names arrive through a callback, so the list is opened there, once it is filled, and
    // only if the box is visible by then.
    connect(edDatabase_, &TMruComboBox::popupRequested, this, [this] {
        FillDatabaseList([this](const std::vector<std::string>& names) {
            QStringList items;
            for (const std::string& n : names)
                items << QString::fromStdString(n);
            edDatabase_->SetItems(items);
            emit databaseListFilled();
            if (edDatabase_->isVisible())
                edDatabase_->ShowList();
        });
    });
    connect(edDatabase_, qOverload<int>(&QComboBox::activated), this, &TMsDBConnectFrame::DatabaseChosen);
    // Repeated although the base constructor calls it: virtual calls made there stop at
    // TMsConnectFrame and know nothing of the database field.
    UpdateActions();
}

// The creation entry is recognised by its caption, so whatever puts it in the list must use the
// same localized string.
void TMsDBConnectFrame::DatabaseChosen(int index) {
    if (edDatabase_->itemText(index).toStdString() == GetLocalizedString("sCreateNewDatabase", "<Create new database>"))
        CreateNewDatabase();
}

std::string TMsDBConnectFrame::GetDatabase() const { return Trim(edDatabase_->currentText().toStdString()); }

void TMsDBConnectFrame::SetDatabase(const std::string& name) {
    edDatabase_->setEditText(QString::fromStdString(name));
}

bool TMsDBConnectFrame::IsComplete() const { return TMsConnectFrame::IsComplete() && !GetDatabase().empty(); }

void TMsDBConnectFrame::ApplyToDatabase(TCoreDatabase& database) {
    TMsConnectFrame::ApplyToDatabase(database);
    database.SetName(GetDatabase());
}

bool TMsDBConnectFrame::HasField(TConnectionField field) const {
    return field == cfDatabase || TMsConnectFrame::HasField(field);
}

QWidget* TMsDBConnectFrame::FirstEmptyField() const {
    if (QWidget* field = TMsConnectFrame::FirstEmptyField())
        return field;
    return GetDatabase().empty() ? edDatabase_ : nullptr;
}
