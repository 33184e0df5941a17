// The yardstick of the program's start and memory: an empty Qt Widgets
// program that shows one window. Prints when its window was first painted
// and its resident memory then, and ends.
//   bench_empty [connection string]
// With a connection string it first opens a bare ODBC connection with it,
// as the program must before it shows its login window, and closes it
// again at the end.
#include "bench/probe.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (argc > 1) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string text = argv[1];
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        const SQLRETURN r = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS, out,
                                             sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(r)) {
            std::fprintf(stderr, "bench_empty: the connection failed\n");
            return 1;
        }
    }
    tabel::bench::FirstPaint probe;
    app.installEventFilter(&probe);
    QWidget window;
    window.resize(320, 200);
    window.show();
    const int code = app.exec();
    if (dbc != SQL_NULL_HDBC) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    return code;
}
