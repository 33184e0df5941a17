/*
 * Turns an ODBC connection string into a ServerLogin. pairsOf splits the string into key/value
 * pairs in their order, and serverLoginOf walks them, matching each key without regard to case
 * against the short and long driver names, so a later pair overwrites an earlier one. Keys it does
 * not know are skipped.
 */
#include "data/serverlogin.h"

#include <QList>
#include <utility>

namespace tabel {

namespace {

// The connection string's pairs in order; a later key wins, as with the
// driver manager.
QList<std::pair<QString, QString>> pairsOf(const QString &s)
{
    QList<std::pair<QString, QString>> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        // With no "=" left, trailing text such as "abc" is ignored.
        if (eq < 0)
            break;
        const QString key = s.mid(i, eq - i).trimmed();
        QString value;
        qsizetype j = eq + 1;
        // A braced value such as "{a}}b}" yields "a}b". An unclosed brace takes the rest of the
        // string.
        if (j < n && s.at(j) == QLatin1Char('{')) {
            ++j;
            while (j < n) {
                if (s.at(j) == QLatin1Char('}')) {
                    if (j + 1 < n && s.at(j + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s.at(j++);
            }
            // Anything between the closing brace and the next ";" is dropped.
            const qsizetype semi = s.indexOf(QLatin1Char(';'), j);
            i = semi < 0 ? n : semi + 1;
        } else {
            const qsizetype semi = s.indexOf(QLatin1Char(';'), j);
            const qsizetype end = semi < 0 ? n : semi;
            value = s.mid(j, end - j).trimmed();
            i = end + 1;
        }
        // A pair with an empty key, as in "=x", is not kept.
        if (!key.isEmpty())
            out.append({key, value});
    }
    return out;
}

bool is(const QString &key, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

ServerLogin serverLoginOf(const QString &connectionString)
{
    ServerLogin out;
    for (const auto &[key, value] : pairsOf(connectionString)) {
        if (is(key, {"SERVER", "Servername"})) {
            out.host = value;
        } else if (is(key, {"PORT"})) {
            bool ok = false;
            const int port = value.toInt(&ok);
            // A port that is not a number from 1 to 65535, such as "70000" or "abc", leaves the
            // earlier or default port in place.
            if (ok && port > 0 && port < 65536)
                out.port = port;
        } else if (is(key, {"DATABASE"})) {
            out.database = value;
        } else if (is(key, {"UID", "Username"})) {
            out.user = value;
        } else if (is(key, {"PWD", "Password"})) {
            out.password = value;
        } else if (is(key, {"SSLmode"})) {
            out.sslMode = value;
        }
    }
    return out;
}

} // namespace tabel
