#pragma once

#include <QString>
#include <vector>

// Everything a session of the program is set up with, in one place. The
// settings travel in the connection's start-up message (libpq's options,
// passed on by the ODBC driver), so a new session costs no round trip of
// its own for them; a setting added later in a session open already rides
// on the next statement the program sends (DataModule::setSessionSetting).
namespace tabel::sessionsetup {

// How long a statement may wait for rows or locks another session holds;
// past it the statement fails with the "busy elsewhere" message and
// nothing of its action is written.
inline constexpr int lockWaitSeconds = 10;
// How long a transaction may stay open with nothing sent in it. The
// program never leaves one so, but a workstation that crashed or lost its
// link in the middle must not keep its locks.
inline constexpr int idleTransactionSeconds = 30;
// How long the program waits for the server's answer to one round trip
// before it takes the connection for lost: past the lock wait, so a
// statement waiting for a lock ends with its own message.
inline constexpr int answerSeconds = 15;
// Opening a connection: a server that does not take it is given up after.
inline constexpr int connectSeconds = 10;
// No action waits longer than this for the server, opening a connection
// included: past the driver's own limit on the log-in, the program gives
// up by itself.
inline constexpr int actionSeconds = 20;

// A setting of the server's session.
struct Setting
{
    QString name;
    QString value;
};

// What every session needs before the program's first statement.
std::vector<Setting> serverSettings();

// The connection string with the session's settings and the watch on the
// link added (TCP keepalives and a limit on unacknowledged data, so that a
// link that went dead is noticed instead of waited for).
QString withSessionOptions(const QString &connectionString, const std::vector<Setting> &extra = {});

// "set <name> to '<value>'", for a session open already.
QString setStatement(const Setting &setting);

} // namespace tabel::sessionsetup
