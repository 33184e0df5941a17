#pragma once

#include "data/changes.h"
#include "data/notifier.h"
#include "data/resultset.h"

#include "data/serverlink.h"
#include "data/sessionsetup.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tabel {

// One statement of several sent to the server together.
struct Statement
{
    QString name; // identifies it in traces
    QString sql;
    Params params = {};
    // Read again and again with other values (the named queries): the
    // session keeps it prepared, so the server plans it once instead of on
    // every trip. Its placeholders must have types the server can tell
    // from the statement alone.
    bool kept = false;
};

// The shared data module: the one database connection, the named queries
// several windows share and the scratch statements whose text every user
// replaces. Every failure is thrown as DbError.
//
// A module belongs to the thread that made it: Qt lets a connection be
// used only there, so it is made, opened, used and destroyed in that one
// thread. Threads that work at once each make a module of their own under
// a connection name of their own; nothing else is shared between modules
// (the rules code keeps no state outside the objects it is given).
//
// Every statement goes to the server as text, its parameters written in by
// the one quoting routine (sql::bound), and its rows are read whole at
// once; several statements can share one round trip (batch(), commitWith()).
// The named queries (Statement::kept) are prepared in the session in the
// trip of their first use and executed with their values written in, so
// the server plans them once.
// The calls that wait for the server are made on a thread of the module's
// own (ServerLink): an answer that does not come within the bound
// (sessionsetup::answerSeconds) ends with the connection taken for lost,
// instead of leaving the program waiting for as long as the link takes to
// die.
class DataModule : public QObject
{
    Q_OBJECT
public:
    explicit DataModule(const QString &connectionName = QStringLiteral("tabel"),
                        QObject *parent = nullptr);
    ~DataModule() override;

    // Opens the connection; the session reads bare dates day first.
    void open(const QString &connectionString);
    // A lost connection (server restarted, network cut, session ended by
    // an administrator) fails the statement that meets it with a
    // connectionLost() DbError; the next statement outside a transaction
    // connects again first.
    bool connectionLost() const { return m_lost; }
    // How many times the connection has been lost so far.
    int lossCount() const { return m_losses; }
    // Opens it on a thread of its own, so that windows can be made
    // meanwhile: loading the driver and the server's log-in take longer
    // than the toolkit's whole start. waitUntilOpen(), and any statement,
    // waits for it; a failure is thrown from there.
    void openInBackground(const QString &connectionString);
    void waitUntilOpen();
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;
    // What the connection was opened with: other connections to the same
    // server and login are made from it.
    QString connectionString() const { return m_connectionString; }

    // Other sessions' changes, as the listening connection hears them.
    ChangeFeed &changes() { return m_changes; }

    // Statement primitives; `name` identifies the statement in traces.
    RowSet select(const QString &name, const QString &sql, const Params &params = {});
    int execute(const QString &name, const QString &sql, const Params &params = {});
    // The statements in one round trip, in order; each one's rows (none
    // for a statement without rows, whose RowSet::affected then counts
    // the rows written). Outside a transaction they succeed or fail
    // together. One statement per entry.
    QVector<RowSet> batch(const QVector<Statement> &statements);
    // Ends the transaction in the same round trip as the last of its work:
    // `before` inside the transaction, then the commit, then `after` (the
    // reload the work calls for), each one's rows in order. Inside an
    // enclosing transaction the commit is that one's, and both lists just
    // run.
    QVector<RowSet> commitWith(const QVector<Statement> &before, const QVector<Statement> &after = {});

    // A setting of the session (sessionsetup::Setting) kept for every session
    // from now on: part of the start-up of each connection opened later,
    // and sent in the session open now with the next statement, in the
    // same round trip. Who works at this workstation travels so, for the
    // change history. The name is written into the statement as given:
    // only the program's own names, never user text.
    void setSessionSetting(const QString &name, const QString &value);

    // The server process of the session open now, where a statement the
    // program sent anyway has told it (0: not known); a new session
    // forgets it.
    int backendPid() const { return m_backendPid; }
    void rememberBackendPid(int pid) { m_backendPid = pid; }

    // How long one round trip may wait for the server's answer.
    void setAnswerBound(std::chrono::milliseconds bound) { m_answerBound = bound; }
    std::chrono::milliseconds answerBound() const { return m_answerBound; }

    // Scratch statements.
    RowSet control(const QString &sql) { return select(QStringLiteral("Control"), sql); }
    int delSmena(const QString &sql) { return execute(QStringLiteral("DelSmena"), sql); }
    int hTabelIns(const QString &sql) { return execute(QStringLiteral("H_Tabel_ins"), sql); }
    int sqlExec(const QString &sql) { return execute(QStringLiteral("SQL_exec"), sql); }
    int operIns(const QString &sql) { return execute(QStringLiteral("Oper_ins"), sql); }
    int operEd(const QString &sql) { return execute(QStringLiteral("Oper_ed"), sql); }
    int operDel(int id);

    // Named queries.
    ResultSet &workers() { return *m_workers; }
    ResultSet &izdel() { return *m_izdel; }
    ResultSet &oper() { return *m_oper; }
    ResultSet &vidOper() { return *m_vidOper; }
    // Any shift outside 1..4 counts as 1.
    ResultSet &smena(int shift);
    // Shifts 1..3; any other shift throws std::out_of_range.
    ResultSet &hTabel(int shift);
    ResultSet *query(const QString &name);

    // Runs a query returning one row with the column cnt. When cnt > 0 the
    // message is shown as a refusal and true ("found") is returned.
    bool duplicateFound(const QString &countSql, const QString &message = QString());

    // Working decimal separator, loaded from the version record.
    QString separator() const { return m_separator; }
    void setSeparator(const QString &s) { m_separator = s; }
    QString rewriteSeparator(const QString &number) const;

    // All the settings asked for, in the order set: another connection of
    // the same user (the import's) says the same about itself.
    const std::vector<sessionsetup::Setting> &ownSessionSettings() const { return m_settings; }

    void setNotifier(Notifier *n) { m_notifier = n ? n : &m_silent; }
    Notifier &notifier() const { return *m_notifier; }

    // Every statement sent, by name and text; tests and diagnostics only.
    using Trace = std::function<void(const QString &name, const QString &sql)>;
    void setTrace(Trace trace) { m_trace = std::move(trace); }

    // Transaction bookkeeping; use the Transaction class, not these.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const { return m_txDepth > 0; }

private:
    QSqlDatabase db() const;
    // Sends the statements as one text, with what must go first (settings
    // asked for, the transaction's begin); their results, one each.
    QVector<RowSet> send(const QVector<Statement> &statements, const QString &traceSql = QString(),
                         bool lateGuard = false);
    // Goes before a commit whose transaction began in an earlier trip.
    Statement lateCommitGuard() const;
    // Opens the connection on the link's thread; false with m_openError.
    void startOpening(const QString &connectionString);
    bool finishOpening();
    void rollbackOnServer();
    [[noreturn]] void fail(const QString &text, const QString &sql) const;
    [[noreturn]] void failWith(const QString &state, const QString &text, const QString &sql);
    void reconnectIfLost();

    QString m_connectionName;
    QString m_connectionString;
    bool m_lost = false;
    int m_losses = 0;
    QString m_separator;
    std::unique_ptr<ResultSet> m_workers, m_izdel, m_oper, m_vidOper;
    std::array<std::unique_ptr<ResultSet>, 4> m_smena;
    std::array<std::unique_ptr<ResultSet>, 3> m_hTabel;
    ChangeFeed m_changes;
    SilentNotifier m_silent;
    Notifier *m_notifier = &m_silent;
    Trace m_trace;
    std::unique_ptr<ServerLink> m_link;
    std::chrono::milliseconds m_answerBound{sessionsetup::answerSeconds * 1000};
    // Settings asked for in this run, and those not yet sent to the
    // session open now.
    std::vector<sessionsetup::Setting> m_settings;
    QStringList m_unsentSettings;
    // The opening under way on the link's thread, and how it ended.
    ServerLink::Handle m_opening;
    int m_openingPort = 0;
    std::shared_ptr<std::vector<int>> m_openingBefore;
    QString m_openError;
    // The statements this session keeps prepared, by text: their name on
    // the server and their placeholders in the order of their numbers.
    // Names are never used twice in the program's run.
    struct Kept
    {
        QString name;
        QStringList params;
    };
    QHash<QString, Kept> m_kept;
    int m_backendPid = 0;
    int m_txDepth = 0;
    bool m_txDoomed = false;
    // The transaction's begin goes with its first statement; once sent, the
    // server holds a transaction until the commit or the rollback.
    bool m_beginUnsent = false;
    bool m_txOnServer = false;
};

} // namespace tabel
