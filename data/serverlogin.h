#pragma once

#include <QString>

namespace tabel {

// The server, database and login of a connection, as the ODBC connection
// string names them. The program's other connections to the same database
// (the one that listens for changes) are made from this, so that they
// always go where the main one goes, as the same user.
struct ServerLogin
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString sslMode; // the driver's SSLmode, empty when not given

    bool operator==(const ServerLogin &) const = default;
};

// Reads "KEY=value;KEY={value; with semicolons}" as the driver manager
// does: keys without regard to case, the driver's long names as well as
// the short ones (SERVER or Servername, UID or Username, PWD or Password),
// a braced value taken whole with "}}" standing for "}".
ServerLogin serverLoginOf(const QString &connectionString);

} // namespace tabel
