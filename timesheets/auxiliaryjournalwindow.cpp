/*
 * Shows one day's auxiliary-work entries from an AuxiliaryJournal in a grid, with buttons to add,
 * change, delete and reprice them. The date picker drives loading: a newly picked day is loaded
 * through loadPickedDate, and when that load fails the picker is set back to the day the list
 * still holds. Add and change open the entry editor, then reload the list keeping the current row.
 * A LiveRefresh reloads the same day when other workstations change its entries or the tables that
 * supply the shown names. Every database step runs inside guarded.
 */
#include "timesheets/auxiliaryjournalwindow.h"

#include "app/controls.h"
#include "app/errordisplay.h"
#include "app/liverefresh.h"
#include "app/resultgrid.h"
#include "data/datamodule.h"
#include "data/resultset.h"
#include "timesheets/auxiliaryentrywindow.h"
#include "timesheets/auxiliarynames.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tabel {

namespace {

// The day-off box takes this style while it is checked; when it is unchecked, paintDayOff gives it
// an empty sheet, which restores the default look.
const QString kDayOffOn = QStringLiteral("QCheckBox { font-weight: bold; background-color: rgb(255, 0, 0); }");

// Columns without a width of their own get the grid's usual one.
constexpr int kDefaultWidth = 64;

// Each column gives a caption, a field of the entries query, a width in pixels and an alignment.
// The two flag columns show the '+' or empty text that the query computes from i_holiday and
// i_night.
QVector<GridColumn> entryColumns()
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignCenter;
    return {
        {QStringLiteral("ФИО"), QStringLiteral("fio"), 300, left},
        {QStringLiteral("Номенклатура"), QStringLiteral("s_caption"), 267, left},
        {QStringLiteral("Работа"), QStringLiteral("vid"), 156, left},
        {QStringLiteral("Цена"), QStringLiteral("price"), 80, left},
        {QStringLiteral("Кол-во"), QStringLiteral("cnt"), kDefaultWidth, left},
        {QStringLiteral("Итого"), QStringLiteral("summ"), 80, left},
        {QStringLiteral("Вых."), QStringLiteral("s_holiday"), 33, centre},
        {QStringLiteral("Ноч."), QStringLiteral("s_night"), 33, centre},
    };
}

} // namespace

AuxiliaryJournalWindow::AuxiliaryJournalWindow(DataModule &dm, QWidget *parent)
    : QDialog(parent), m_journal(dm)
{
    setObjectName(QLatin1String(names::auxJournalWindow));
    setWindowTitle(QStringLiteral("Хоз. работы (25)"));
    setWindowIcon(QApplication::windowIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    // The grid is bound to the journal's result set at once, and bound again after each load, so
    // it picks up the rows that set has adopted.
    m_grid = new ResultGrid(entryColumns(), this);
    m_grid->setObjectName(QLatin1String(names::auxJournalGrid));
    m_grid->setResultSet(&m_journal.entries());
    // A double-click goes through changeEntry, so it also does nothing when there is no current
    // row.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { changeEntry(); });
    connect(&m_journal, &AuxiliaryJournal::loaded, this,
            [this] { m_grid->setResultSet(&m_journal.entries()); });

    // The day's auxiliary works as other workstations write them, and the
    // names they are shown with.
    auto *live = new LiveRefresh(
        this, dm.changes(),
        [this](const Change &c) {
            // Until a day has loaded, the journal's date is invalid and no change causes a reload.
            // After that, a change to that day's entries or to any of the four name tables reloads
            // the same day.
            const QDate day = m_journal.date();
            return day.isValid()
                && (c.touchesDate(QLatin1String(tables::fatigue), day)
                    || c.touchesAny({QLatin1String(tables::workers), QLatin1String(tables::classifier),
                                     QLatin1String(tables::vidOper), QLatin1String(tables::oper)}));
        },
        [this] { m_journal.load(m_journal.date()); });
    live->keep(m_grid);
    live->watch(&m_journal.entries());

    auto *bottom = new QHBoxLayout;
    // The buttons line up left to right in the order of these calls. Turning autoDefault off keeps
    // each of them from becoming the dialog's default button.
    auto button = [&](const QString &title, const char *name) {
        auto *b = new QPushButton(title, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        bottom->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("Добавить"), names::auxJournalAdd), &QPushButton::clicked, this,
            &AuxiliaryJournalWindow::addEntry);
    connect(button(QStringLiteral("Изменить"), names::auxJournalChange), &QPushButton::clicked, this,
            &AuxiliaryJournalWindow::changeEntry);
    connect(button(QStringLiteral("Удалить"), names::auxJournalDelete), &QPushButton::clicked, this,
            &AuxiliaryJournalWindow::deleteCurrent);
    connect(button(QStringLiteral("Расчитать ср.сд."), names::auxJournalRecalculate),
            &QPushButton::clicked, this, &AuxiliaryJournalWindow::recalculate);

    // The picker starts on today. openOn sets it without a signal, so the first load comes from
    // activate in showEvent, not from changeDate.
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QLatin1String(names::auxJournalDate));
    setUpDatePicker(m_date);
    connect(m_date, &QDateEdit::dateChanged, this, &AuxiliaryJournalWindow::changeDate);
    bottom->addSpacing(12);
    bottom->addWidget(m_date);

    m_dayOff = new QCheckBox(QStringLiteral("Выходной"), this);
    m_dayOff->setObjectName(QLatin1String(names::auxJournalDayOff));
    connect(m_dayOff, &QCheckBox::toggled, this, &AuxiliaryJournalWindow::paintDayOff);
    bottom->addWidget(m_dayOff);
    bottom->addStretch();
    connect(button(QStringLiteral("Выход"), names::auxJournalExit), &QPushButton::clicked, this,
            &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    setFixedSize(1060, 520);

    m_editor = std::make_unique<AuxiliaryEntryWindow>(*this);
}

AuxiliaryJournalWindow::~AuxiliaryJournalWindow()
{
    // The grid goes after the journal's query; it must not hold on to it.
    m_grid->setResultSet(nullptr);
}

QDate AuxiliaryJournalWindow::pickedDate() const
{
    return m_date->date();
}

// Signals are blocked so that setting the date from code does not run changeDate. Without this,
// both openOn and the failed-load path in loadPickedDate would trigger a load and reset the
// day-off box.
void AuxiliaryJournalWindow::setPickedDate(const QDate &date)
{
    const QSignalBlocker quiet(m_date);
    m_date->setDate(date);
}

bool AuxiliaryJournalWindow::isDayOff() const
{
    return m_dayOff->isChecked();
}

void AuxiliaryJournalWindow::setDayOff(bool on)
{
    m_dayOff->setChecked(on);
}

void AuxiliaryJournalWindow::paintDayOff(bool on)
{
    m_dayOff->setStyleSheet(on ? kDayOffOn : QString());
}

// exec shows the dialog, and its showEvent loads the day that was just set. exec returns when the
// dialog closes.
void AuxiliaryJournalWindow::openOn(const QDate &date)
{
    setPickedDate(date);
    exec();
}

// loaded becomes true only after load returns, so a throw inside guarded leaves it false. Example:
// the list holds 3 March, the user picks 4 March and the load fails, so the picker goes back to 3
// March. If no day has loaded yet, the picker keeps the day that failed.
bool AuxiliaryJournalWindow::loadPickedDate()
{
    bool loaded = false;
    guarded([&] {
        m_journal.load(m_date->date());
        loaded = true;
    });
    // The list stays on the day it holds; so must the picker, which new
    // entries take their date from.
    if (!loaded && m_journal.date().isValid())
        setPickedDate(m_journal.date());
    return loaded;
}

void AuxiliaryJournalWindow::activate()
{
    loadPickedDate();
}

// The day-off box follows the weekend rule only after a successful load: picking a Saturday checks
// it and picking a Monday clears it. The user can still toggle it by hand afterwards.
void AuxiliaryJournalWindow::changeDate()
{
    if (loadPickedDate())
        m_dayOff->setChecked(AuxiliaryJournal::isWeekend(m_date->date()));
}

void AuxiliaryJournalWindow::backFromEditor()
{
    guarded([this] { m_journal.reloadKeepingRow(); });
}

// The list is reloaded once the editor call returns, whatever the editor did.
void AuxiliaryJournalWindow::addEntry()
{
    m_editor->openNew();
    backFromEditor();
}

void AuxiliaryJournalWindow::changeEntry()
{
    if (m_journal.entries().currentRow() < 0)
        return;
    m_editor->openChange();
    backFromEditor();
}

// The row check comes before the question, so an empty list never asks. The reload runs only if
// the delete did not throw, because both steps share one guarded call.
void AuxiliaryJournalWindow::deleteCurrent()
{
    if (m_journal.entries().currentRow() < 0)
        return;
    if (!askYesNo(QStringLiteral("Удаление"), QStringLiteral("Удалить позицию из списка?")))
        return;
    guarded([this] {
        m_journal.deleteCurrent();
        m_journal.reloadKeepingRow();
    });
}

// This reprices the whole month of the picked date, then reloads the shown day so its prices
// reflect the new averages.
void AuxiliaryJournalWindow::recalculate()
{
    guarded([this] {
        BusyCursor busy;
        m_journal.recalculateAverageRate(m_date->date());
        m_journal.reloadKeepingRow();
    });
}

void AuxiliaryJournalWindow::showEvent(QShowEvent *event)
{
    // The dialog is centred on its screen's available area only after the base class has shown it
    // and given it its size.
    QDialog::showEvent(event);
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // A window restored by the window system is no return to the window.
    if (!event->spontaneous())
        activate();
}

} // namespace tabel
