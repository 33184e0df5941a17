/*
 * A dialog listing every change of one record. load reads the record's page through Reader, fills
 * the model, and sets a bold heading describing the record from its newest change. openFor shows
 * the dialog modally only after a successful load. Row heights depend on wrapped text, so rows are
 * measured again whenever a column is resized and once more after the window is first laid out.
 */
#include "history/entryhistorywindow.h"

#include "app/errordisplay.h"
#include "history/describe.h"
#include "history/historymodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tabel::history {

EntryHistoryWindow::EntryHistoryWindow(DataModule &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("EntryHistory"));
    setWindowTitle(QStringLiteral("История записи"));
    auto *layout = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("recordLabel"));
    m_heading->setWordWrap(true);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    layout->addWidget(m_heading);
    // No table or record columns are needed, because the heading already says which record this
    // is.
    m_model = new HistoryModel({HistoryModel::When, HistoryModel::Workstation, HistoryModel::User,
                                HistoryModel::Role, HistoryModel::What},
                               this);
    m_grid = historyGrid(m_model, {140, 190, 110, 115}, this);
    // A record has few changes: each is shown whole, on as many lines as
    // its column's width takes, also after the window is resized.
    m_grid->setWordWrap(true);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, m_grid,
            [this] { m_grid->resizeRowsToContents(); });
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *exit = new QPushButton(QStringLiteral("Выход"), this);
    exit->setObjectName(QStringLiteral("exitButton"));
    // With auto-default off, Enter does not press the exit button.
    exit->setAutoDefault(false);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    resize(1000, 420);
}

bool EntryHistoryWindow::load(const QString &table, qlonglong rowId)
{
    bool read = false;
    // read is set only when the lambda runs to its end, so a reading that throws leaves it false
    // and openFor shows nothing.
    guarded([&] {
        const Page page = Reader(m_dm).record(table, rowId);
        m_model->setPage(page);
        m_grid->resizeRowsToContents();
        // An empty page means no history rows exist for the record, so the heading explains that
        // instead of describing the record.
        if (page.changes.isEmpty()) {
            m_heading->setText(QStringLiteral("%1, запись №%2: история не сохранилась. Запись заведена "
                                              "раньше, чем база стала вести историю изменений, или эта "
                                              "история уже удалена.")
                                   .arg(tableText(table))
                                   .arg(rowId));
        } else {
            // Changes come newest first, so the newest change describes the record as it last
            // stood, and a deleted record is marked as such.
            const Change &newest = page.changes.first();
            QString text = tableText(table) + QStringLiteral(": ") + recordText(newest, page.names);
            if (newest.action == QLatin1Char('D'))
                text += QStringLiteral(" (запись удалена)");
            m_heading->setText(text);
        }
        read = true;
    });
    return read;
}

void EntryHistoryWindow::openFor(const QString &table, qlonglong rowId)
{
    if (!load(table, rowId))
        return;
    // Selecting row 0 highlights the newest change.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
    exec();
}

void EntryHistoryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The changes' column has its width only now that the window is laid out.
    QTimer::singleShot(0, m_grid, [this] { m_grid->resizeRowsToContents(); });
}

QString EntryHistoryWindow::heading() const
{
    return m_heading->text();
}

} // namespace tabel::history
