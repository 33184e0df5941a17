/*
 * Describes this workstation and its session to the database so the change history can say who
 * made each change. The host, operating-system user and build are handed to the data module as
 * session settings. After the login, startRole sends the role and, in the same query, learns the
 * server process id and whether the history table exists. roleId and roleCaption turn a role into
 * its stored name and that name into a caption.
 */
#include "history/identity.h"

#include "data/datamodule.h"
#include "data/sqltext.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace tabel::history {

namespace {

const char *const kRole = "tabel.role";

QString osUserName()
{
    // Environment variables come first; the password database is asked only when all three are
    // empty, and an empty name results if that fails too.
    for (const char *variable : {"USER", "LOGNAME", "USERNAME"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return name;
    }
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

} // namespace

Identity workstationIdentity(BuildStamp stamp)
{
    // The build text is the stamp's date and time joined by a dot.
    return {QSysInfo::machineHostName(), osUserName(),
            QStringLiteral("%1.%2").arg(stamp.date).arg(stamp.time)};
}

void setSessionIdentity(DataModule &dm, const Identity &identity)
{
    // These are only stored in the data module here; no statement is sent.
    dm.setSessionSetting(QStringLiteral("application_name"), QLatin1String(applicationName));
    dm.setSessionSetting(QStringLiteral("tabel.host"), identity.host);
    dm.setSessionSetting(QStringLiteral("tabel.os_user"), identity.osUser);
    dm.setSessionSetting(QStringLiteral("tabel.build"), identity.build);
}

QString roleId(Role role)
{
    switch (role) {
    case Role::Reporting: return QStringLiteral("reporting");
    case Role::DataEntry: return QStringLiteral("data_entry");
    case Role::Acceptance: return QStringLiteral("acceptance");
    case Role::FullAccess: return QStringLiteral("full_access");
    // Role::None has no stored name and gives an empty string, like any role not listed.
    case Role::None: break;
    }
    return QString();
}

QString roleCaption(const QString &id)
{
    if (id == QLatin1String("reporting"))
        return QStringLiteral("Отчёты");
    if (id == QLatin1String("data_entry"))
        return QStringLiteral("Ввод данных");
    if (id == QLatin1String("acceptance"))
        return QStringLiteral("Приёмка");
    if (id == QLatin1String("full_access"))
        return QStringLiteral("Полный доступ");
    // A name not among the four known ones is shown unchanged rather than hidden.
    return id;
}

bool startRole(DataModule &dm, Role role)
{
    const QString id = roleId(role);
    // The setting is stored as well as sent, presumably so a later connection gets the role too.
    dm.setSessionSetting(QLatin1String(kRole), id);
    // The same trip tells the program its session's server process, which
    // the listening connection needs to tell its own changes from others'.
    const RowSet r = dm.select(
        QStringLiteral("session"),
        QStringLiteral("select pg_catalog.set_config(%1, %2, false) as role, "
                       "(to_regclass('accounts_dep.history') is not null)::integer as history, "
                       "pg_catalog.pg_backend_pid() as pid")
            .arg(sql::quoted(QLatin1String(kRole)), sql::quoted(id)));
    // r.value on a missing row or column would give a null variant, which toInt turns into 0.
    dm.rememberBackendPid(r.value(0, QStringLiteral("pid")).toInt());
    // The result is true only when the history table exists in the database.
    return r.value(0, QStringLiteral("history")).toInt() == 1;
}

} // namespace tabel::history
