/*
 * Owns the named connection to the user's local store. ConnectToUserDatabase opens it from the
 * store values that the initialisation module holds, Login then reads the user's id and standing
 * from it, and CheckDBStructure upgrades its schema. Nearly every settings accessor runs a one-row
 * query against SYS_COMPANY or SYS_LOCAL_SETTINGS on each call, so each value reflects the store
 * at that moment and needs the connection open. The DB* accessors forward to InitialisationDm, and
 * the sample-code and text helpers forward to free functions of the same names.
 */
#include "core/Main_DM.h"

#include "base/VarnexError.h"
#include "core/LoginRules.h"
#include "core/SampleCodes.h"
#include "store/DatabaseUpdate_DM.h"
#include "store/LocalDatabase.h"
#include "store/SqlUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QSysInfo>

TMaindm *Maindm = nullptr;

namespace {
// An unset colour, stored as 0, or as a null or a non-number that toInt turns into 0, reads as
// this value.
const int White = 16777215;

// Column names below come only from this file, never from data.
QString selectFirst(const char *column, const char *table)
{
    // For ("EDITING_COLOR", "SYS_COMPANY") this gives SELECT FIRST 1 with both names passed
    // through quoteIdentifier; only the first row is read.
    return QStringLiteral("SELECT FIRST 1 %1 FROM %2")
        .arg(SqlUtil::quoteIdentifier(QLatin1String(column)), SqlUtil::quoteIdentifier(QLatin1String(table)));
}
} // namespace

TMaindm::TMaindm(QObject *parent) : QObject(parent) {}

TMaindm::~TMaindm()
{
    closeDatabaseConnection(QLatin1String(ConnectionName));
}

QSqlDatabase TMaindm::ibConnection() const
{
    // false only looks the connection up and never opens it; an unknown name yields an invalid
    // QSqlDatabase.
    return QSqlDatabase::database(QLatin1String(ConnectionName), false);
}

void TMaindm::Disconnect()
{
    // Closed but kept by name: the forms find the main connection by that name.
    if (QSqlDatabase::contains(QLatin1String(ConnectionName)))
        ibConnection().close();
}

void TMaindm::ConnectToUserDatabase(const QString &emailAddress)
{
    // The previous user's connection is closed first, so switching users never leaves the old
    // store open under the shared name.
    Disconnect();
    m_runMode = QStringLiteral(": for user ") + emailAddress;
    QString cause;
    const QSqlDatabase db = openLocalDatabaseAs(DBDatapath(), QLatin1String(ConnectionName), DBUserName(),
                                                DBPassword(), &cause);
    // cause carries the reason the open failed, which becomes part of the thrown message.
    if (!db.isOpen())
        throw VarnexError(QStringLiteral("Unable to open connection to database. Error message:\r\n\r\n") + cause);
}

void TMaindm::Login(const QString &emailAddress, const QString &password)
{
    Q_UNUSED(password) // the unattended login is trusted to the local store; nothing compares it
    const QSqlDatabase db = ibConnection();
    const QVariant userId = SqlUtil::scalar(db, QStringLiteral("SELECT FIRST 1 USER_ID FROM SYS_LOCAL_SETTINGS"));
    // An invalid value, as when the table has no row, means the store lacks its settings row, and
    // the login stops there.
    if (!userId.isValid())
        throw VarnexError(QStringLiteral("The local settings of this data store are missing."));
    UserID = userId.toLongLong();
    // Reset before the check so an earlier suspension does not stick. It is set again only when
    // AccountSuspended is caught, and rethrown so the caller still sees the refusal; UserID stays
    // set either way.
    UserIsSuspended = false;
    try {
        requireAccountMayLogIn(emailAddress, DBDatapath(), accountStandingInStore(db, emailAddress));
    } catch (const AccountSuspended &) {
        UserIsSuspended = true;
        throw;
    }
}

void TMaindm::CheckDBStructure()
{
    // A new updater is built on the current connection on each call; the connection must already
    // be open.
    TDatabaseUpdateDM update(ibConnection());
    update.UpdateStructure();
}

QVariant TMaindm::companyValue(const char *column)
{
    return SqlUtil::scalar(ibConnection(), selectFirst(column, "SYS_COMPANY"));
}

QVariant TMaindm::localSettingsValue(const char *column)
{
    return SqlUtil::scalar(ibConnection(), selectFirst(column, "SYS_LOCAL_SETTINGS"));
}

QString TMaindm::companyText(const char *column)
{
    return companyValue(column).toString();
}

bool TMaindm::companyFlag(const char *column)
{
    // Flags are stored as the text "T"; anything else, NULL or a lowercase "t" included, is false.
    return companyText(column) == QLatin1String("T");
}

int TMaindm::companyColour(const char *column)
{
    const int colour = companyValue(column).toInt();
    // A stored 0 becomes 16777215; any other value, for example 255, passes through unchanged.
    return colour == 0 ? White : colour;
}

QString TMaindm::Version() const
{
    return QStringLiteral(VARNEX_VERSION);
}

QString TMaindm::AppPath() const
{
    // Always ends in '/', so callers can append a file name directly.
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
}

int TMaindm::EditingColor() { return companyColour("EDITING_COLOR"); }
int TMaindm::EditingActiveColor() { return companyColour("EDITING_ACTIVE_COLOR"); }
int TMaindm::InsertingColor() { return companyColour("INSERTING_COLOR"); }
bool TMaindm::AppBoldButtons() { return companyFlag("APP_BOLD_BUTTONS"); }

QString TMaindm::LocalAuthorityCode() { return localSettingsValue("LOCAL_AUTHORITY__CODE").toString(); }
QString TMaindm::LocalAuthorityOfficeCode() { return localSettingsValue("LOCAL_AUTH_OFFICE__CODE").toString(); }
QString TMaindm::LaboratoryCode() { return companyText("LABORATORY__CODE"); }
QString TMaindm::LaboratoryCodeChemical() { return companyText("LABORATORY__CODE_CHEM"); }
QString TMaindm::LaboratoryCodeMicro() { return companyText("LABORATORY__CODE_MICRO"); }
QString TMaindm::AnalysisType() { return companyText("ANALYSIS_TYPE"); }
int TMaindm::MinDurablityYearLimit() { return companyValue("DURABILITY_YEAR_LOWER_OFFSET").toInt(); }
int TMaindm::MaxDurablityYearLimit() { return companyValue("DURABILITY_YEAR_UPPER_OFFSET").toInt(); }
QString TMaindm::InstallationId() { return localSettingsValue("INSTALLATION_CODE").toString(); }
QString TMaindm::LaboratoryId() { return companyText("LABORATORY_ID"); }

QString TMaindm::LocalAuthorityDescription() { return companyText("LOCAL_AUTHORITY_NAME"); }

QString TMaindm::LocalAuthorityOfficeDescription()
{
    // Two queries: the office code is read from SYS_LOCAL_SETTINGS, then bound as a parameter for
    // its description; an unknown code gives an empty string.
    return SqlUtil::scalar(ibConnection(),
                           QStringLiteral("SELECT FIRST 1 DESCRIPTION FROM LOCAL_AUTH_OFFICE WHERE CODE = ?"),
                           {LocalAuthorityOfficeCode()})
        .toString();
}

QString TMaindm::AFAnalysisType()
{
    companyValue("ANALYSIS_TYPE"); // still reads the row, so a closed store fails here as elsewhere
    // The value read is dropped; the result is "C" for every store.
    return QStringLiteral("C");
}

QString TMaindm::AFLaboratoryCodeChemical() { return companyText("ANIMAL_FEED_LAB__CODE_CHEM"); }
QString TMaindm::AFLaboratoryCodeMicro() { return companyText("ANIMAL_FEED_LAB__CODE_MICRO"); }
bool TMaindm::KeepAlive() { return companyFlag("FLAG_KEEP_ALIVE"); }
bool TMaindm::ShowInternetLoginDialog() { return companyFlag("SHOW_INTERNET_LOGIN_DIALOG"); }
bool TMaindm::ShowSupport() { return companyFlag("FLAG_SHOW_SUPPORT"); }
QString TMaindm::XMlImportFieldDefsFile() { return companyText("XML_IMPORT_FIELD_DEFS_FILE"); }
bool TMaindm::UseISOCountryCodes() { return companyFlag("FLAG_USE_ISO_COUNTRY_CODES"); }
bool TMaindm::UseLAEMSPremisesCodes() { return companyFlag("FLAG_USE_LAEMS_PREMISES_CODES"); }
bool TMaindm::UseWW3XMLDates() { return companyFlag("USEWW3XMLDATES"); }
QString TMaindm::LocalLaboratories() { return companyText("LOCAL_LABORATORIES"); }

QString TMaindm::UserLoginEmail() { return localSettingsValue("USER_EMAIL_ADDRESS").toString(); }
QString TMaindm::UserLoginPassword() { return localSettingsValue("USER_LOGIN_PASSWORD").toString(); }
// The same "T" rule as companyFlag, applied to the local settings row.
bool TMaindm::UserIsAdmin() { return localSettingsValue("USER_IS_LOCAL_AUTHORITY_ADMIN").toString() == QLatin1String("T"); }
TDataScope TMaindm::DataScope() { return dataScopeFromText(localSettingsValue("USER_DATA_SCOPE").toString()); }

TDataScope TMaindm::dataScopeFromText(const QString &text)
{
    // Exact, case-sensitive matches only; any other text, empty included, gives office.
    if (text == QLatin1String("department"))
        return TDataScope::department;
    if (text == QLatin1String("authority"))
        return TDataScope::authority;
    return TDataScope::office;
}

QString TMaindm::LocalComputerName() const
{
    return QSysInfo::machineHostName();
}

// Each of these six reads the initialisation module when it exists; before then they give empty
// text or false.
QString TMaindm::DBDatapath() const { return InitialisationDm ? InitialisationDm->DBDatapath() : QString(); }
QString TMaindm::DBServerName() const { return InitialisationDm ? InitialisationDm->DBServerName() : QString(); }
QString TMaindm::DBUserName() const { return InitialisationDm ? InitialisationDm->DBUserName() : QString(); }
QString TMaindm::DBPassword() const { return InitialisationDm ? InitialisationDm->DBPassword() : QString(); }
QString TMaindm::DBProtocol() const { return InitialisationDm ? InitialisationDm->DBProtocol() : QString(); }
bool TMaindm::DBIsActivated() const { return InitialisationDm && InitialisationDm->DBIsActivated(); }

QString TMaindm::GetNewSampleCode(qint64 sampleNumber)
{
    // The authority code and the installation id are each read from the store by their own query,
    // then passed on with the connection.
    return ::GetNewSampleCode(LocalAuthorityCode(), InstallationId(), sampleNumber, ibConnection());
}

QString TMaindm::GetNewUUIDString() const
{
    return ::GetNewUUIDString();
}

QString TMaindm::GetDelimitedText(const QStringList &items) const
{
    return ::GetDelimitedText(items);
}

QString TMaindm::GetSamplingOfficerCodeFromName(const QString &name)
{
    return ::GetSamplingOfficerCodeFromName(name, ibConnection());
}

