#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tabel {

// The tables whose changes the server announces, as the payloads name them.
namespace tables {
inline constexpr const char *smena = "accounts_dep.smena";
inline constexpr const char *fatigue = "accounts_dep.fatigue";
inline constexpr const char *hTabel = "accounts_dep.h_tabel";
inline constexpr const char *workers = "accounts_dep.person";
inline constexpr const char *oper = "accounts_dep.oper";
inline constexpr const char *norm = "accounts_dep.norm";
inline constexpr const char *vidOper = "accounts_dep.vid_oper";
inline constexpr const char *goods = "cmn_gds_and_srv.gds_and_srv";
inline constexpr const char *classifier = "cmn_classifier.item";
inline constexpr const char *people = "cmn_contractor.person";
} // namespace tables

// The channel the server's triggers notify on.
inline constexpr const char *changesChannel = "tabel_changes";

// A change another session committed: which table, and which of its rows
// as far as the server says (the entries of a date and shift, the
// auxiliary works of a date, the hours sheet of a month). A change that
// names the table alone may touch any of its rows.
struct Change
{
    QString table;
    QDate date;
    int shift = 0;  // with the journal's dates: 1..4
    int month = 0;  // with the hours sheet: 1..12 and the year
    int year = 0;
    // Anything may have changed: the changes of a while were not heard
    // (the listening connection was lost and is back).
    bool everything = false;

    static Change all()
    {
        Change c;
        c.everything = true;
        return c;
    }
    bool wholeTable() const { return !date.isValid() && month == 0; }

    // May rows of the table have changed?
    bool touches(const QString &table) const;
    bool touchesAny(const QStringList &tables) const;
    // ... rows of that date (the journal's four shifts of a date together)?
    bool touchesDate(const QString &table, const QDate &date) const;
    // ... rows of that month: dated rows by their date, the hours sheet by
    // its month and year.
    bool touchesMonth(const QString &table, int month, int year) const;
};

// Reads a payload of the triggers ("accounts_dep.smena 2026-03-05 2",
// "accounts_dep.h_tabel 2026-03", "accounts_dep.oper"). Nothing for text
// that is none of these forms: a payload of another program on the channel
// must not be taken for a change of everything.
std::optional<Change> parseChange(const QString &payload);

// Where the changes the listening connection hears are handed to whoever
// shows the tables: one per data module.
class ChangeFeed : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void publish(const Change &change) { Q_EMIT changed(change); }

Q_SIGNALS:
    void changed(const tabel::Change &change);
};

} // namespace tabel
