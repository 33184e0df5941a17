/*
 * Builds the "История изменений" dialog and keeps its list in step with its filters. Changing a
 * choice list, or a date once typing pauses, calls reload. reload turns the filters into a Filter,
 * reads one Page through Reader::period with at most `listed` changes, refills the worker,
 * workstation and user lists from that page and hands it to the model. m_filling is raised around
 * the changes the code itself makes to the filters, so those start no reading of their own. A line
 * opens its record's history through the callback given to setRecordHistory, and the workbook
 * export reads the same filters with no limit.
 */
#include "history/changehistorywindow.h"

#include "app/controls.h"
#include "app/errordisplay.h"
#include "history/describe.h"
#include "history/historyexport.h"
#include "history/historymodel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tabel::history {

ChangeHistoryWindow::ChangeHistoryWindow(DataModule &dm, Spreadsheet &spreadsheet, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_spreadsheet(spreadsheet)
{
    setObjectName(QStringLiteral("ChangeHistory"));
    setWindowTitle(QStringLiteral("История изменений"));

    auto *filters = new QGroupBox(QStringLiteral("Отбор"), this);
    auto *grid = new QGridLayout(filters);
    m_from = new QDateEdit(filters);
    m_from->setObjectName(QStringLiteral("fromDate"));
    m_to = new QDateEdit(filters);
    m_to->setObjectName(QStringLiteral("toDate"));
    for (QDateEdit *d : {m_from, m_to})
        setUpDatePicker(d);
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("с"), filters));
    period->addWidget(m_from);
    period->addWidget(new QLabel(QStringLiteral("по"), filters));
    period->addWidget(m_to);
    period->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Период"), filters), 0, 0);
    grid->addLayout(period, 0, 1);

    // The four choice lists are made alike; the object name is what findChild looks them up by, as
    // the guide screenshots do for workerFilter.
    auto combo = [filters](const char *name) {
        auto *box = new QComboBox(filters);
        box->setObjectName(QLatin1String(name));
        setUpChoiceList(box, 15);
        box->setMinimumWidth(260);
        return box;
    };
    m_worker = combo("workerFilter");
    m_table = combo("tableFilter");
    m_workstation = combo("workstationFilter");
    m_user = combo("userFilter");
    grid->addWidget(new QLabel(QStringLiteral("Рабочий"), filters), 1, 0);
    grid->addWidget(m_worker, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Таблица"), filters), 1, 2);
    grid->addWidget(m_table, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Рабочее место"), filters), 2, 0);
    grid->addWidget(m_workstation, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Пользователь"), filters), 2, 2);
    grid->addWidget(m_user, 2, 3);
    grid->setColumnStretch(4, 1);

    // The table list is fixed and filled once, each entry holding the table's name as its data;
    // the empty data of "Все" leaves the table filter off, since filterSql skips an empty table.
    m_table->addItem(QStringLiteral("Все"), QString());
    for (const QString &t : tables())
        m_table->addItem(tableText(t), t);
    // These three start with only "Все"; reload fills them from the period read.
    for (QComboBox *box : {m_worker, m_workstation, m_user})
        box->addItem(QStringLiteral("Все"), QString());
    // A new choice reads the list at once, but not while the code fills the lists itself, which
    // would otherwise start one reading for each item cleared or added.
    for (QComboBox *box : {m_worker, m_table, m_workstation, m_user})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling)
                reload();
        });
    // A date typed digit by digit is read once it stands still.
    m_dateSettled = new QTimer(this);
    // Single shot and restarted by each date change, so five keystrokes 100 ms apart give one
    // reading, 400 ms after the last.
    m_dateSettled->setSingleShot(true);
    m_dateSettled->setInterval(400);
    connect(m_dateSettled, &QTimer::timeout, this, [this] { reload(); });
    for (QDateEdit *d : {m_from, m_to})
        connect(d, &QDateEdit::dateChanged, this, [this] {
            if (!m_filling)
                m_dateSettled->start();
        });

    m_model = new HistoryModel({HistoryModel::When, HistoryModel::Workstation, HistoryModel::User,
                                HistoryModel::Role, HistoryModel::Table, HistoryModel::Record,
                                HistoryModel::What},
                               this);
    m_grid = historyGrid(m_model, {140, 165, 95, 115, 125, 330}, this);
    // A double click and the "История записи" button both act on the grid's current row.
    connect(m_grid, &QTableView::doubleClicked, this, &ChangeHistoryWindow::showRecordHistory);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("countLabel"));

    auto button = [this](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    auto *buttons = new QHBoxLayout;
    QPushButton *refresh = button(QStringLiteral("Обновить"), "refreshButton");
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    QPushButton *record = button(QStringLiteral("История записи"), "recordHistoryButton");
    connect(record, &QPushButton::clicked, this, &ChangeHistoryWindow::showRecordHistory);
    m_excel = button(QStringLiteral("Excel"), "excelButton");
    connect(m_excel, &QPushButton::clicked, this, &ChangeHistoryWindow::exportList);
    QPushButton *exit = button(QStringLiteral("Выход"), "exitButton");
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(refresh);
    buttons->addWidget(record);
    buttons->addWidget(m_excel);
    buttons->addStretch();
    buttons->addWidget(exit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(filters);
    layout->addWidget(m_count);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(1250, 640);
}

void ChangeHistoryWindow::open()
{
    openOn(QDate::currentDate());
}

void ChangeHistoryWindow::openOn(const QDate &today)
{
    // The flag keeps the date and list changes below from each starting a reading or the date
    // timer; the single reload after them reads the month so far with every filter off. Opened on
    // 17 May, the period is 1 May to 17 May.
    m_filling = true;
    m_from->setDate(QDate(today.year(), today.month(), 1));
    m_to->setDate(today);
    for (QComboBox *box : {m_worker, m_table, m_workstation, m_user})
        box->setCurrentIndex(0);
    m_filling = false;
    reload();
    exec();
    // A date typed just before the window closed would otherwise call reload on the closed window
    // once the 400 ms run out.
    m_dateSettled->stop();
}

// Sets the dates without reading; the caller decides when to call reload.
void ChangeHistoryWindow::setPeriod(const QDate &from, const QDate &to)
{
    m_filling = true;
    m_from->setDate(from);
    m_to->setDate(to);
    m_filling = false;
}

Filter ChangeHistoryWindow::filter() const
{
    Filter f;
    f.from = m_from->date();
    f.to = m_to->date();
    bool ok = false;
    // The worker list keeps ids as text; the empty string of "Все" does not parse, so f.worker
    // stays empty and no worker filter applies.
    const qlonglong worker = m_worker->currentData().toString().toLongLong(&ok);
    if (ok)
        f.worker = worker;
    // An empty key, as "Все" holds, leaves that filter out of the SQL.
    f.table = m_table->currentData().toString();
    f.workstation = m_workstation->currentData().toString();
    f.user = m_user->currentData().toString();
    return f;
}

void ChangeHistoryWindow::fill(QComboBox *box, const QVector<Choice> &choices)
{
    // The choice made stays chosen, also when the period no longer has it.
    const QString chosen = box->currentData().toString();
    const QString chosenText = box->currentText();
    box->clear();
    box->addItem(QStringLiteral("Все"), QString());
    bool found = chosen.isEmpty();
    for (const Choice &c : choices) {
        box->addItem(c.text, c.key);
        found = found || c.key == chosen;
    }
    // Worker 17 chosen, and a new period with no change of worker 17: the list becomes "Все", that
    // period's workers, then the old text with key 17 at the end, and 17 stays selected.
    if (!found)
        box->addItem(chosenText, chosen);
    // findData gives -1 only when nothing matches; qMax then falls back to "Все".
    box->setCurrentIndex(qMax(0, box->findData(chosen)));
}

bool ChangeHistoryWindow::reload()
{
    // A reading started by a list or by "Обновить" makes a pending date reading needless.
    m_dateSettled->stop();
    bool read = false;
    guarded([&] {
        BusyCursor busy;
        const Page page = Reader(m_dm).period(filter(), listed);
        // Clearing and adding items moves each list's current index, which would otherwise call
        // reload again from inside reload.
        m_filling = true;
        fill(m_worker, page.workers);
        fill(m_workstation, page.workstations);
        fill(m_user, page.users);
        m_filling = false;
        m_model->setPage(page);
        // The page holds at most `listed` changes while total counts every match: with 35000
        // matches the label names both 35000 and 2000.
        if (page.total > page.changes.size())
            m_count->setText(QStringLiteral("Изменений: %1. Показаны последние %2; чтобы увидеть остальные, "
                                            "сузьте отбор или период.")
                                 .arg(page.total)
                                 .arg(page.changes.size()));
        else
            m_count->setText(QStringLiteral("Изменений: %1").arg(page.total));
        // A current row lets "История записи" work before any click.
        if (m_model->rowCount() > 0)
            m_grid->selectRow(0);
        read = true;
    });
    // Lowered here as well in case the lambda stopped between raising and lowering the flag; a
    // flag left up would make every later list change be ignored.
    m_filling = false;
    return read;
}

QString ChangeHistoryWindow::countText() const
{
    return m_count->text();
}

void ChangeHistoryWindow::showRecordHistory()
{
    // Nothing opens when the model has no change at the current row, the change has no row id, or
    // no callback was set.
    const Change *c = m_model->changeAt(m_grid->currentIndex().row());
    if (!c || !c->rowId || !m_recordHistory)
        return;
    m_recordHistory(c->table, *c->rowId);
}

void ChangeHistoryWindow::exportList()
{
    guarded([this] {
        // Every change the filters match, not only those listed.
        Page page;
        {
            BusyCursor busy;
            // A limit of 0 makes periodSql add no limit clause.
            page = Reader(m_dm).period(filter(), 0);
        }
        BusyCursor busy;
        exportChanges(m_spreadsheet, page);
    });
}

} // namespace tabel::history
