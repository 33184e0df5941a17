#include "data/sessionsetup.h"

#include "data/sqltext.h"

#include <QStringList>

namespace tabel::sessionsetup {

std::vector<Setting> serverSettings()
{
    return {
        // Some statements write dates as bare 'DD.MM.YYYY' text; the
        // server's own default may read them month first. The driver sets
        // the output style on connecting; the order set here stays.
        {QStringLiteral("DateStyle"), QStringLiteral("ISO, DMY")},
        // Text values are quoted by doubling apostrophes only; a server
        // that still read backslashes as escapes would let a name ending
        // in "\" break out of its quotes.
        {QStringLiteral("standard_conforming_strings"), QStringLiteral("on")},
        // The program's statements are short; where the server would
        // compile one (its estimate of a month's timesheet is far above the
        // real work), compiling costs more than it saves: 30 ms of a 70 ms
        // sheet.
        {QStringLiteral("jit"), QStringLiteral("off")},
        // Another workstation's rebuild or repricing, or another system's
        // long transaction, must not make a save wait without a word.
        {QStringLiteral("lock_timeout"), QStringLiteral("%1s").arg(lockWaitSeconds)},
        {QStringLiteral("idle_in_transaction_session_timeout"), QStringLiteral("%1s").arg(idleTransactionSeconds)},
        // The server's side of the link: a workstation gone without a word
        // gives its connection back instead of holding it for hours.
        {QStringLiteral("tcp_keepalives_idle"), QStringLiteral("60")},
        {QStringLiteral("tcp_keepalives_interval"), QStringLiteral("10")},
        {QStringLiteral("tcp_keepalives_count"), QStringLiteral("3")},
        {QStringLiteral("tcp_user_timeout"), QStringLiteral("%1").arg(answerSeconds * 1000)},
    };
}

namespace {

// The ODBC connection string carries libpq's options between braces: a
// brace in a value would end them.
QString withoutBraces(QString text)
{
    text.remove(QLatin1Char('{'));
    text.remove(QLatin1Char('}'));
    return text;
}

// A value in the server's option list: blanks and backslashes escaped.
QString optionValue(const QString &value)
{
    QString out;
    for (const QChar c : withoutBraces(value)) {
        if (c == QLatin1Char('\\') || c.isSpace())
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// A value in libpq's connection parameters: quoted, quotes and backslashes
// escaped.
QString parameterValue(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

QString withSessionOptions(const QString &connectionString, const std::vector<Setting> &extra)
{
    QStringList options;
    std::vector<Setting> all = serverSettings();
    all.insert(all.end(), extra.begin(), extra.end());
    for (const Setting &s : all)
        options << QStringLiteral("-c %1=%2").arg(withoutBraces(s.name), optionValue(s.value));
    const QStringList libpq = {
        QStringLiteral("connect_timeout=%1").arg(connectSeconds),
        // A dead link is noticed while the program waits for the user, not
        // only by its next statement: probes after 30 s of silence, three
        // of them 5 s apart.
        QStringLiteral("keepalives=1"),
        QStringLiteral("keepalives_idle=30"),
        QStringLiteral("keepalives_interval=5"),
        QStringLiteral("keepalives_count=3"),
        // Sent and not acknowledged for this long: the link is gone.
        QStringLiteral("tcp_user_timeout=%1").arg(answerSeconds * 1000),
        QStringLiteral("options=") + withoutBraces(parameterValue(options.join(QLatin1Char(' ')))),
    };
    QString out = connectionString;
    if (!out.endsWith(QLatin1Char(';')))
        out += QLatin1Char(';');
    return out + QStringLiteral("pqopt={%1}").arg(libpq.join(QLatin1Char(' ')));
}

QString setStatement(const Setting &setting)
{
    return QStringLiteral("set %1 to %2").arg(setting.name, sql::quoted(setting.value));
}

} // namespace tabel::sessionsetup
