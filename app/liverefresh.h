#pragma once

#include "data/changes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <functional>

class QAbstractItemView;
class QWidget;

namespace tabel {

class ResultGrid;
class ResultSet;

// Makes a window's lists follow the database. Changes other sessions
// commit arrive through the data module's change feed; those that touch
// what the window shows are gathered for a moment and answered by one
// reload, which keeps each grid on its current row (found by its key, not
// its number), its selection and its scroll position.
//
// A reload waits while the user is busy in the window: typing in one of
// its fields, holding a mouse button, with a menu or another of the
// program's modal windows in front of it. It happens as soon as that is
// over, so a window comes back to the front showing the database as it is.
// A hidden window ignores changes: it reads its rows when it is opened.
// The window's own reloads (activation, "Обновить", after a save) answer
// the changes heard before them, so coming back from an editor does not
// read the list twice.
//
// A reload the program starts by itself never shows a message. When it
// fails on a lost connection it is tried once more at once, which connects
// again; otherwise the list keeps what it showed, and a loss is told to
// the user by the next action of their own, as always.
class LiveRefresh : public QObject
{
    Q_OBJECT
public:
    using Affects = std::function<bool(const Change &)>;
    using Reload = std::function<void()>;

    // Changes heard within this long of the first are answered together.
    static constexpr int gatherMs = 200;
    // While the window is busy, how often to look again.
    static constexpr int recheckMs = 250;
    // A field counts as being typed in for this long after its last key.
    static constexpr int typingPauseMs = 1000;

    // Lives as long as the window. reload reads the window's lists again
    // with what they hold (date, month, search text) and throws DbError.
    LiveRefresh(QWidget *window, ChangeFeed &feed, Affects affects, Reload reload);

    // A grid whose current row (by the values of keyColumns), selection
    // and scroll position a reload keeps. The grid's query is taken as it
    // is at each reload, so a grid that switches queries is followed.
    void keep(ResultGrid *grid, const QStringList &keyColumns = {QStringLiteral("id")});
    // Another view whose scroll position a reload keeps (its model keeps
    // its rows itself).
    void keepScroll(QAbstractItemView *view);
    // A query the window reads by itself; reading it answers the changes
    // heard until then.
    void watch(ResultSet *set);
    // The window is busy in a way of its own (a cell being edited).
    void holdWhile(std::function<bool()> busy);

    bool isPending() const { return m_pending; }
    struct Counts
    {
        qint64 changes = 0;  // relevant changes heard while shown
        qint64 reloads = 0;  // reloads done
        qint64 failed = 0;   // reloads that failed, quietly
        qint64 longestWaitMs = 0; // from the first change heard to its reload done
    };
    const Counts &counts() const { return m_counts; }

Q_SIGNALS:
    // A reload was done (also one that failed).
    void refreshed();

private:
    struct GridState
    {
        QPointer<ResultGrid> grid;
        QStringList keyColumns;
        QVector<QVariant> key;
        int row = -1;
        bool shown = false;
    };
    struct ScrollState
    {
        QPointer<QAbstractItemView> view;
        int horizontal = 0;
        int vertical = 0;
    };

    void heard(const Change &change);
    void attempt();
    bool held() const;
    void refreshNow();
    bool tryReload(bool *lost);
    void capture();
    void restore();

    QPointer<QWidget> m_window;
    Affects m_affects;
    Reload m_reload;
    std::function<bool()> m_busy;
    QVector<GridState> m_grids;
    QVector<ScrollState> m_scrolls;
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_pending = false;
    bool m_reloading = false;
    Counts m_counts;
};

} // namespace tabel
