/*
 * Builds the working dialog around a Journal: four checkable shift buttons, a date picker with a
 * day-off box, a result grid bound to one shift's query, a bottom button bar and a menu bar. A
 * shift button's toggle calls showShift, which binds the grid to that shift's query and passes the
 * shift to the journal. A confirmed date goes through loadPickedDate to Journal::load, and the
 * journal's loaded signal binds the grid again. Actions that reach the database run inside
 * guarded, which catches their failures. Each show the program makes, and each return through
 * runFromJournal, calls activate, which resets the picker to today and reloads all four shifts.
 */
#include "journal/journalwindow.h"

#include "app/controlnames.h"
#include "app/controls.h"
#include "app/errordisplay.h"
#include "app/liverefresh.h"
#include "app/resultgrid.h"
#include "data/datamodule.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <optional>

namespace tabel {

namespace {

// Style of the button whose shift the grid shows; showShift gives every other button an empty
// sheet.
const QString kShiftOn = QStringLiteral("QPushButton { font-weight: bold; background-color: rgb(0, 128, 0); }");
// Set and cleared only by paintDayOff, on every toggle of the day-off box.
const QString kDayOffOn = QStringLiteral("QCheckBox { font-weight: bold; background-color: rgb(255, 0, 0); }");

// Columns without a width of their own get the grid's usual one.
constexpr int kDefaultWidth = 64;

// The order here is the grid's column order, and the second text of each entry must be a field of
// the shift queries, since cells are looked up by that name (the cell style looks for "ok"). The
// widths are pixels; the prize column alone has width -1 and the extra true flag.
QVector<GridColumn> journalColumns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignCenter;
    return {
        {QStringLiteral("Фамилия И.О."), QStringLiteral("fio"), 250, left},
        {QStringLiteral("Марка изделия"), QStringLiteral("marka"), 260, left},
        {QStringLiteral("Операция"), QStringLiteral("vid"), 155, left},
        {QStringLiteral("Вид"), QStringLiteral("nmn"), 157, left},
        {QStringLiteral("Цвет"), QStringLiteral("color"), kDefaultWidth, centre},
        {QStringLiteral("Часы"), QStringLiteral("time"), kDefaultWidth, left},
        {QStringLiteral("Кол-во"), QStringLiteral("kol_vo"), 57, left},
        {QStringLiteral("Брак"), QStringLiteral("brak"), 49, left},
        {QStringLiteral("Итого (р.)"), QStringLiteral("summa"), 78, left},
        {QStringLiteral("Премия (%)"), QStringLiteral("prize"), -1, left, true},
        {QStringLiteral("OK"), QStringLiteral("ok"), 37, centre},
        {QStringLiteral("Заведен"), QStringLiteral("vvod"), 72, centre},
    };
}

// The acceptance colour stays visible on the selected row too.
class MarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Copies the model's foreground colour into HighlightedText, so a selected OK cell stays green
    // or red instead of taking the selection's text colour; cells with no foreground colour keep
    // the style's own.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant colour = index.data(Qt::ForegroundRole);
        if (colour.isValid())
            option->palette.setColor(QPalette::HighlightedText, colour.value<QColor>());
    }
};

} // namespace

JournalWindow::JournalWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent), m_journal(dm)
{
    setObjectName(QLatin1String(names::journalWindow));
    setWindowTitle(QStringLiteral("Табель"));
    // Only title and close button hints are requested, so the dialog offers no minimise or
    // maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *layout = new QVBoxLayout(this);
    buildMenu(layout);

    // Top bar: shift buttons, date picker, day off.
    auto *top = new QHBoxLayout;
    m_shifts = new QButtonGroup(this);
    const char *shiftNames[] = {names::journalShift1, names::journalShift2, names::journalShift3,
                                names::journalShift4};
    const QString shiftTitles[] = {QStringLiteral("Смена №1"), QStringLiteral("Смена №2"),
                                   QStringLiteral("Смена №3"), QStringLiteral("Переработка")};
    // Button ids are the shift numbers 1 to 4; showShift and selectShift find the buttons by these
    // ids.
    for (int s = 1; s <= 4; ++s) {
        auto *b = new QPushButton(shiftTitles[s - 1], this);
        b->setObjectName(QLatin1String(shiftNames[s - 1]));
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
        m_shifts->addButton(b, s);
        top->addWidget(b);
    }
    // Checked before the connect below, so no idToggled reaches showShift here; the explicit
    // showShift(1) at the end of the constructor binds the grid instead.
    m_shifts->button(1)->setChecked(true);
    // The group is exclusive, so one click emits idToggled twice, off for the old button and on
    // for the new one; only the on edge switches the shift.
    connect(m_shifts, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            showShift(id);
    });

    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QLatin1String(names::journalDate));
    setUpDatePicker(m_date);
    // The calendar popup closing confirms the date. The popup is made when
    // it is first needed; it is then the one window the picker adds.
    m_date->installEventFilter(this);
    top->addSpacing(12);
    top->addWidget(m_date);

    m_dayOff = new QCheckBox(QStringLiteral("Выходной"), this);
    m_dayOff->setObjectName(QLatin1String(names::journalDayOff));
    // Toggling the box only repaints it; the journal is not reloaded.
    connect(m_dayOff, &QCheckBox::toggled, this, &JournalWindow::paintDayOff);
    top->addSpacing(12);
    top->addWidget(m_dayOff);
    top->addStretch();
    layout->addLayout(top);

    // The grid.
    m_grid = new ResultGrid(journalColumns(), this);
    // Only the "ok" column is styled: bold, green when Journal::isAccepted takes the mark as
    // accepted, red otherwise. An empty QVariant leaves the role to the model's default.
    m_grid->resultModel()->setCellStyle([](const ResultSet &set, int row, const QString &field, int role) -> QVariant {
        if (field != QLatin1String("ok"))
            return {};
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (role == Qt::ForegroundRole)
            return Journal::isAccepted(set.value(row, field).toString()) ? QColor(0, 128, 0)
                                                                         : QColor(255, 0, 0);
        return {};
    });
    m_grid->setObjectName(QLatin1String(names::journalGrid));
    {
        // The column widths are set for a compact grid font.
        QFont f = m_grid->font();
        f.setPointSize(8);
        m_grid->setFont(f);
        m_grid->horizontalHeader()->setFont(f);
    }
    // Row height to go with the 8-point font set just above.
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->setItemDelegate(new MarkDelegate(m_grid));
    connect(m_grid, &QTableView::doubleClicked, this, [this] { toggleAcceptance(); });
    layout->addWidget(m_grid, 1);

    // Bottom bar.
    auto *bottom = new QHBoxLayout;
    // autoDefault is off so that Enter never presses a bottom button; keyPressEvent swallows Enter
    // as well.
    auto button = [&](const QString &title, const char *name) {
        auto *b = new QPushButton(title, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setMinimumWidth(100);
        bottom->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("Добавить"), names::journalAdd), &QPushButton::clicked, this,
            &JournalWindow::addRequested);
    // Edit is asked for only when the shown shift has rows; Add is asked for with no such check.
    connect(button(QStringLiteral("Изменить"), names::journalEdit), &QPushButton::clicked, this, [this] {
        if (!m_journal.current().isEmpty())
            Q_EMIT editRequested();
    });
    connect(button(QStringLiteral("Удалить"), names::journalDelete), &QPushButton::clicked, this,
            &JournalWindow::deleteCurrent);
    connect(button(QStringLiteral("Обновить"), names::journalRefresh), &QPushButton::clicked, this,
            &JournalWindow::refresh);
    connect(button(QStringLiteral("Ср.сд./хоз. работы"), names::journalAux), &QPushButton::clicked,
            this, &JournalWindow::auxRequested);
    bottom->addStretch();
    connect(button(QStringLiteral("Выход"), names::journalExit), &QPushButton::clicked, this,
            &QDialog::reject);
    layout->addLayout(bottom);

    // Keep the grid on the current row of the shown query.
    connect(&m_journal, &Journal::loaded, this, [this] { showShift(m_journal.shift()); });

    // Entries other workstations write on the journal's date, in any of
    // its four shifts, and the names the entries are shown with.
    auto *live = new LiveRefresh(
        this, dm.changes(),
        [this](const Change &c) {
            // With no date loaded yet nothing reloads; a smena change on another date is ignored,
            // while any change to the tables the names come from reloads.
            const QDate day = m_journal.date();
            return day.isValid()
                && (c.touchesDate(QLatin1String(tables::smena), day)
                    || c.touchesAny({QLatin1String(tables::people), QLatin1String(tables::goods),
                                     QLatin1String(tables::classifier), QLatin1String(tables::oper),
                                     QLatin1String(tables::vidOper)}));
        },
        [this] { m_journal.load(m_journal.date()); });
    live->keep(m_grid);
    for (int s = 1; s <= 4; ++s)
        live->watch(&dm.smena(s));

    // The listed columns without the prize column already add up to 1243 pixels
    // (250+260+155+157+64+64+57+49+78+37+72).
    setFixedSize(1300, 700);

    m_timer = new QTimer(this);
    m_timer->setInterval(30000);
    // Every 30 seconds; until setVersionCheck gives a check, the timeout does nothing.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_versionCheck)
            guarded(m_versionCheck);
    });
    m_timer->start();

    // The entry history is open to every role, also to one whose grid is
    // switched off: the window takes the shortcut and the context menu.
    m_entryHistoryAction = new QAction(QStringLiteral("История записи"), this);
    m_entryHistoryAction->setObjectName(QStringLiteral("actEntryHistory"));
    m_entryHistoryAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_entryHistoryAction->setShortcutContext(Qt::WindowShortcut);
    // Stays disabled until setEntryHistory gives an opener.
    m_entryHistoryAction->setEnabled(false);
    // The action's data holds a point only while a context menu is open, so it opens the row that
    // was right-clicked even though the pointer has moved to the menu item; Ctrl+H finds the data
    // empty and takes the pointer's position.
    connect(m_entryHistoryAction, &QAction::triggered, this, [this] {
        openEntryHistory(m_entryHistoryAction->data().isValid() ? m_entryHistoryAction->data().toPoint()
                                                                : QCursor::pos());
    });
    addAction(m_entryHistoryAction);

    // Binds the grid to shift 1 and paints its button; no date is loaded until activate runs.
    showShift(1);
}

void JournalWindow::setEntryHistory(std::function<void(int entryId)> open)
{
    m_entryHistory = std::move(open);
    // An empty function disables the action, and contextMenuEvent then passes the event on.
    m_entryHistoryAction->setEnabled(bool(m_entryHistory));
}

// Inside the viewport the row under the point counts, and empty space below the last row gives -1
// and so 0. Outside the viewport the query's current row is taken: Ctrl+H with the pointer on the
// menu bar gives the current row's id.
int JournalWindow::entryAt(const QPoint &globalPos) const
{
    const ResultSet &q = m_journal.current();
    const QPoint at = m_grid->viewport()->mapFromGlobal(globalPos);
    int row = m_grid->viewport()->rect().contains(at) ? m_grid->indexAt(at).row() : q.currentRow();
    if (row < 0 || row >= q.rowCount())
        return 0;
    return q.value(row, QStringLiteral("id")).toInt();
}

void JournalWindow::openEntryHistory(const QPoint &globalPos)
{
    const int id = entryAt(globalPos);
    // 0 from entryAt means no entry, so nothing opens.
    if (id > 0 && m_entryHistory)
        m_entryHistory(id);
}

void JournalWindow::contextMenuEvent(QContextMenuEvent *event)
{
    // Also over a grid that is switched off: the event comes here then.
    const QPoint at = m_grid->viewport()->mapFromGlobal(event->globalPos());
    // The menu is offered only with an opener and over an actual row; anything else goes to the
    // dialog's own handling.
    if (!m_entryHistory || !m_grid->viewport()->rect().contains(at)
        || m_grid->indexAt(at).row() < 0) {
        QDialog::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addAction(m_entryHistoryAction);
    m_entryHistoryAction->setData(event->globalPos());
    menu.exec(event->globalPos());
    // Cleared once the menu closes, so a later Ctrl+H goes back to the pointer's position.
    m_entryHistoryAction->setData(QVariant());
}

void JournalWindow::buildMenu(QVBoxLayout *layout)
{
    auto *bar = new QMenuBar(this);
    // Menu actions carry only object names; apart from the exit item, none is connected here, and
    // menuAction finds them by these names.
    auto item = [this](QMenu *menu, const QString &title, const QString &name) {
        QAction *a = menu->addAction(title);
        a->setObjectName(name);
        return a;
    };
    auto topMenu = [&](const QString &title, const char *name) {
        QMenu *m = bar->addMenu(title);
        // The top-level action takes the given name and its popup the same name with "Popup"
        // added, so the two can be found apart.
        m->setObjectName(QLatin1String(name) + QStringLiteral("Popup"));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };
    QMenu *ref = topMenu(QStringLiteral("Справочники"), names::menuReference);
    item(ref, QStringLiteral("Рабочие"), QStringLiteral("actWorkers"));
    item(ref, QStringLiteral("Изделия"), QStringLiteral("actProducts"));
    item(ref, QStringLiteral("Цены"), QStringLiteral("actPrices"));
    item(ref, QStringLiteral("Операции"), QStringLiteral("actOperationKinds"));
    item(ref, QStringLiteral("Внеурочное"), QStringLiteral("actOvertime"));
    QMenu *sheets = topMenu(QStringLiteral("Табель"), names::menuTimesheet);
    item(sheets, QStringLiteral("Табель сделка"), QStringLiteral("actPieceSheet"));
    item(sheets, QStringLiteral("Табель по сменам"), QStringLiteral("actShiftSheet"));
    item(sheets, QStringLiteral("Табель хоз. работ"), QStringLiteral("actAuxSheet"));
    item(sheets, QStringLiteral("Табель ср. сдельная"), QStringLiteral("actAverageSheet"));
    item(sheets, QStringLiteral("Общий табель"), QStringLiteral("actGeneralSheet"));
    item(sheets, QStringLiteral("Сверка месяца"), QStringLiteral("actMonthCheck"));
    QMenu *reports = topMenu(QStringLiteral("Отчеты"), names::menuReports);
    item(reports, QStringLiteral("Сводные отчеты"), QStringLiteral("actSummaryReports"));
    // Shown where the database keeps the change history.
    item(reports, QStringLiteral("История изменений"), QStringLiteral("actChangeHistory"))->setVisible(false);
    QAction *exit = bar->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("actExit"));
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    QAction *import = bar->addAction(QStringLiteral("Импорт"));
    import->setObjectName(QStringLiteral("actImport"));
    import->setVisible(false);
    QAction *schema = bar->addAction(QStringLiteral("Структура БД"));
    schema->setObjectName(QStringLiteral("actSchema"));
    schema->setVisible(false);
    layout->setMenuBar(bar);
}

QAction *JournalWindow::menuAction(const QString &objectName) const
{
    // Searches all children recursively, menu actions included; null when no action has that name.
    return findChild<QAction *>(objectName);
}

QDate JournalWindow::pickedDate() const
{
    return m_date->date();
}

void JournalWindow::setPickedDate(const QDate &date)
{
    m_date->setDate(date);
}

bool JournalWindow::isDayOff() const
{
    return m_dayOff->isChecked();
}

void JournalWindow::setDayOff(bool on)
{
    m_dayOff->setChecked(on);
}

void JournalWindow::paintDayOff(bool on)
{
    m_dayOff->setStyleSheet(on ? kDayOffOn : QString());
}

void JournalWindow::selectShift(int shift)
{
    // Out-of-range shifts are clamped, so 0 selects shift 1 and 7 selects shift 4. Checking a
    // button that is already checked emits nothing, so the shown shift stays as it is.
    if (QAbstractButton *b = m_shifts->button(qBound(1, shift, 4)))
        b->setChecked(true);
}

// The grid is bound before the journal hears of the new shift, so current() still names the old
// shift while setResultSet runs.
void JournalWindow::showShift(int shift)
{
    // Also called after reloads: the grid takes the query's rows afresh and
    // goes to its current row.
    m_grid->setResultSet(&m_journal.data().smena(shift));
    for (int s = 1; s <= 4; ++s)
        m_shifts->button(s)->setStyleSheet(s == shift ? kShiftOn : QString());
    m_journal.setShift(shift);
}

void JournalWindow::activate()
{
    const QDate today = QDate::currentDate();
    m_date->setDate(today);
    // A weekend checks the box, but a weekday leaves it as it was; changeDate, by contrast, sets
    // it both ways.
    if (Journal::isWeekend(today))
        m_dayOff->setChecked(true);
    // No hourglass for the load that comes with showing the window.
    loadPickedDate(false);
}

void JournalWindow::changeDate()
{
    // The day-off box follows the new date only when the load succeeded.
    if (loadPickedDate(true))
        m_dayOff->setChecked(Journal::isWeekend(m_date->date()));
    m_grid->setFocus();
}

bool JournalWindow::loadPickedDate(bool hourglass)
{
    bool loaded = false;
    guarded([&] {
        // Gone before an error is shown.
        std::optional<BusyCursor> busy;
        if (hourglass)
            busy.emplace();
        m_journal.load(m_date->date());
        // Set only when load returns; a throw caught by guarded leaves it false.
        loaded = true;
    });
    // A failed load leaves the grid on the journal's date; so must the
    // picker, which new entries take their date from.
    if (!loaded && m_journal.date().isValid())
        m_date->setDate(m_journal.date());
    return loaded;
}

void JournalWindow::refresh()
{
    guarded([this] {
        // Held until the refresh returns, so the wait cursor covers the whole reopen.
        BusyCursor busy;
        m_journal.refresh();
    });
}

void JournalWindow::deleteCurrent()
{
    ResultSet &q = m_journal.current();
    // With no current row the question is never asked.
    if (q.currentRow() < 0)
        return;
    guarded([&] {
        if (!askYesNo(QStringLiteral("Удаление"), QStringLiteral("Удалить позицию из списка?"))) {
            // On a no, the shown query is still reopened and the grid bound to it again, so it
            // shows the rows as they stand now.
            q.reopen();
            showShift(m_journal.shift());
            return;
        }
        // The journal's false for a missing row is not checked; the grid is rebound either way.
        m_journal.deleteCurrent();
        showShift(m_journal.shift());
    });
}

void JournalWindow::toggleAcceptance()
{
    guarded([this] {
        // The grid is rebound only when the journal reports that it changed the entry.
        if (m_journal.toggleAcceptance())
            showShift(m_journal.shift());
    });
}

void JournalWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the window's screen at every show, spontaneous ones included.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The window system's own show events (a minimised window restored)
    // are no return to the journal and must not reset its date.
    if (!event->spontaneous())
        activate();
}

void JournalWindow::runFromJournal(const std::function<void()> &open)
{
    guarded(open);
    // Coming back from another of the program's windows brings today's
    // journal back; message boxes do not pass through here.
    activate();
    releaseHiddenWindows();
}

bool JournalWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the date field confirms the typed date and is consumed, so it never reaches
    // keyPressEvent.
    if (watched == m_date && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            changeDate();
            return true;
        }
    } else if (watched == m_date && event->type() == QEvent::ChildAdded && !m_calendarPopup) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        // Only a widget with the Popup flag counts, so other children the picker adds are passed
        // over.
        if (child->isWidgetType() && (static_cast<QWidget *>(child)->windowFlags() & Qt::Popup) == Qt::Popup) {
            m_calendarPopup = static_cast<QWidget *>(child);
            m_calendarPopup->installEventFilter(this);
        }
    } else if (watched == m_calendarPopup && m_calendarPopup && event->type() == QEvent::Hide) {
        // Let the picker take the clicked date first.
        QTimer::singleShot(0, this, &JournalWindow::changeDate);
    }
    // Every event is also passed on, apart from the consumed Enter.
    return QDialog::eventFilter(watched, event);
}

void JournalWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc closes, as "Выход" does; Enter must not close the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

} // namespace tabel
