#pragma once

#include "app/buildstamp.h"
#include "app/roles.h"

#include <QString>

namespace tabel {

class DataModule;

namespace history {

// Who works at this workstation, as the change history records it. The
// session says so itself, once: the host, the operating-system user and
// the build ride on the session's first statement (and on every new
// connection after a loss); the role, known only after the login, is sent
// once then.

inline constexpr const char *applicationName = "tabel";

struct Identity
{
    QString host;
    QString osUser;
    QString build;  // "20240216.79175"
};

Identity workstationIdentity(BuildStamp stamp);

// Remembered by the data module for every session it opens; costs no trip.
void setSessionIdentity(DataModule &dm, const Identity &identity);

// The role's name as the history keeps it; never the word typed.
QString roleId(Role role);
// "Полный доступ", ...; an unknown name as it stands.
QString roleCaption(const QString &id);

// After the login: the role into the session and the data module's
// memory, in one statement that also tells whether the database keeps the
// change history. Throws DbError.
bool startRole(DataModule &dm, Role role);

} // namespace history
} // namespace tabel
