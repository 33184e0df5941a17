#include "app/liverefresh.h"

#include "app/resultgrid.h"
#include "data/dberror.h"
#include "data/resultset.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace tabel {

namespace {

// Where and when the user last pressed a key in a field: one watcher for
// the whole program, since key presses go to the field, not its window.
class TypingWatch : public QObject
{
public:
    static TypingWatch &instance()
    {
        static TypingWatch *watch = [] {
            auto *w = new TypingWatch(qApp);
            qApp->installEventFilter(w);
            return w;
        }();
        return *watch;
    }

    bool typingIn(const QWidget *window) const
    {
        return m_window && m_window == window && m_since.isValid()
            && m_since.elapsed() < LiveRefresh::typingPauseMs;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (isField(w)) {
                m_window = w->window();
                m_since.start();
            }
        }
        return false;
    }

private:
    using QObject::QObject;

    static bool isField(const QWidget *w)
    {
        if (auto *line = qobject_cast<const QLineEdit *>(w))
            return !line->isReadOnly();
        if (auto *combo = qobject_cast<const QComboBox *>(w))
            return combo->isEditable();
        if (auto *text = qobject_cast<const QTextEdit *>(w))
            return !text->isReadOnly();
        if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
            return !plain->isReadOnly();
        return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
    }

    QPointer<QWidget> m_window;
    QElapsedTimer m_since;
};

} // namespace

LiveRefresh::LiveRefresh(QWidget *window, ChangeFeed &feed, Affects affects, Reload reload)
    : QObject(window), m_window(window), m_affects(std::move(affects)), m_reload(std::move(reload))
{
    TypingWatch::instance();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LiveRefresh::attempt);
    connect(&feed, &ChangeFeed::changed, this, &LiveRefresh::heard);
}

void LiveRefresh::keep(ResultGrid *grid, const QStringList &keyColumns)
{
    GridState s;
    s.grid = grid;
    s.keyColumns = keyColumns;
    m_grids.push_back(s);
    keepScroll(grid);
}

void LiveRefresh::keepScroll(QAbstractItemView *view)
{
    m_scrolls.push_back({view, 0, 0});
}

void LiveRefresh::watch(ResultSet *set)
{
    connect(set, &ResultSet::fetched, this, [this] {
        if (m_reloading || !m_pending)
            return;
        m_pending = false;
        m_timer.stop();
    });
}

void LiveRefresh::holdWhile(std::function<bool()> busy)
{
    m_busy = std::move(busy);
}

void LiveRefresh::heard(const Change &change)
{
    if (!m_window || !m_window->isVisible() || !m_affects(change))
        return;
    ++m_counts.changes;
    if (m_pending)
        return;
    m_pending = true;
    m_since.start();
    m_timer.start(gatherMs);
}

bool LiveRefresh::held() const
{
    // Another of the program's modal windows (an editor, a question) is in
    // front: the user is working there.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != m_window)
        return true;
    // A menu or a drop-down is open, or a button is held (a scroll bar
    // being dragged, a row being picked).
    if (QApplication::activePopupWidget() || QApplication::mouseButtons() != Qt::NoButton)
        return true;
    if (TypingWatch::instance().typingIn(m_window))
        return true;
    return m_busy && m_busy();
}

void LiveRefresh::attempt()
{
    if (!m_pending)
        return;
    if (!m_window || !m_window->isVisible()) {
        m_pending = false;
        return;
    }
    if (held()) {
        m_timer.start(recheckMs);
        return;
    }
    refreshNow();
}

bool LiveRefresh::tryReload(bool *lost)
{
    try {
        m_reload();
        return true;
    } catch (const DbError &e) {
        if (lost)
            *lost = e.connectionLost();
        return false;
    }
}

void LiveRefresh::refreshNow()
{
    m_pending = false;
    capture();
    m_reloading = true;
    bool lost = false;
    bool ok = tryReload(&lost);
    // The connection was lost under the program (a server restart, an
    // administrator): the data module connects again at the next
    // statement, so one more try brings the rows in without a word.
    if (!ok && lost)
        ok = tryReload(nullptr);
    m_reloading = false;
    restore();
    ++m_counts.reloads;
    if (!ok)
        ++m_counts.failed;
    m_counts.longestWaitMs = qMax(m_counts.longestWaitMs, m_since.elapsed());
    Q_EMIT refreshed();
}

void LiveRefresh::capture()
{
    for (GridState &s : m_grids) {
        s.key.clear();
        s.row = -1;
        s.shown = false;
        if (!s.grid)
            continue;
        const ResultSet *set = s.grid->resultSet();
        if (!set || set->currentRow() < 0)
            continue;
        s.row = set->currentRow();
        for (const QString &column : s.keyColumns)
            s.key.push_back(set->value(s.row, column));
        const QRect cell = s.grid->visualRect(s.grid->model()->index(s.row, 0));
        s.shown = cell.isValid() && s.grid->viewport()->rect().intersects(cell);
    }
    for (ScrollState &s : m_scrolls) {
        if (!s.view)
            continue;
        s.horizontal = s.view->horizontalScrollBar()->value();
        s.vertical = s.view->verticalScrollBar()->value();
    }
}

void LiveRefresh::restore()
{
    for (const GridState &s : m_grids) {
        if (!s.grid || s.row < 0)
            continue;
        ResultSet *set = s.grid->resultSet();
        if (!set || set->rowCount() == 0)
            continue;
        int row = -1;
        for (int r = 0; r < set->rowCount() && row < 0; ++r) {
            bool same = true;
            for (int k = 0; k < s.keyColumns.size() && same; ++k)
                same = set->value(r, s.keyColumns[k]) == s.key[k];
            if (same)
                row = r;
        }
        // The row went (another workstation deleted it): the one that took
        // its place.
        set->setCurrentRow(row >= 0 ? row : qMin(s.row, set->rowCount() - 1));
    }
    for (const ScrollState &s : m_scrolls) {
        if (!s.view)
            continue;
        // The scroll bars take the new rows' extent first.
        s.view->doItemsLayout();
        s.view->horizontalScrollBar()->setValue(s.horizontal);
        s.view->verticalScrollBar()->setValue(s.vertical);
    }
    for (const GridState &s : m_grids) {
        if (!s.grid || !s.shown || !s.grid->resultSet() || s.grid->resultSet()->currentRow() < 0)
            continue;
        // Rows that came above may have pushed the current one out of sight.
        s.grid->scrollTo(s.grid->model()->index(s.grid->resultSet()->currentRow(), 0));
    }
}

} // namespace tabel
