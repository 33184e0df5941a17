/*
 * A modal dialog that runs the legacy import and shows how far it has got. runImport opens the
 * legacy database, opens or reuses a second data module on the target with the main session's
 * identity copied over, then runs LegacyImport with showProgress as its callback. The dialog is
 * shown only for the duration of the copy, and a summary appears only when the whole copy
 * succeeds. runSchemaTouchUp applies the schema statements to the main connection.
 */
#include "import/importwindow.h"

#include "app/errordisplay.h"
#include "data/datamodule.h"
#include "import/legacyimport.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tabel {

ImportWindow::ImportWindow(DataModule &main, QWidget *parent) : QDialog(parent), m_main(main)
{
    setObjectName(QStringLiteral("ImportWindow"));
    setWindowTitle(QStringLiteral("Импорт"));
    setWindowModality(Qt::ApplicationModal);
    m_table = new QLabel;
    m_table->setObjectName(QStringLiteral("tableLabel"));
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("progressBar"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_bar);
    setMinimumWidth(380);
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::showProgress(const QString &target, int done, int total)
{
    m_table->setText(QStringLiteral("%1: %2 из %3").arg(target).arg(done).arg(total));
    // A maximum of at least 1 keeps a table with no rows from putting the bar into its busy,
    // indeterminate state.
    m_bar->setMaximum(std::max(total, 1));
    m_bar->setValue(done);
    // The copy runs here, on the one thread; the window keeps painting,
    // and the user's input waits until it ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ImportWindow::runImport()
{
    QVector<ImportedTable> copied;
    bool ok = false;
    // Any exception thrown inside is handled by guarded, which leaves ok false so no summary is
    // shown.
    guarded([&] {
        QSqlDatabase legacy = openLegacyDatabase();
        // The target module is kept between runs and opened again only when it is missing or its
        // connection has closed.
        if (!m_target || !m_target->isOpen()) {
            m_target = std::make_unique<DataModule>(QLatin1String(targetConnectionName));
            // What it writes is recorded as the user's who started it.
            for (const auto &[name, value] : m_main.ownSessionSettings())
                m_target->setSessionSetting(name, value);
            try {
                // The open error is rewrapped so the message names the target data source before
                // the driver's text.
                m_target->open(QLatin1String(targetSource));
            } catch (const DbError &e) {
                throw DbError(QStringLiteral("База назначения (источник данных ODBC «Tabel_PgSQL») "
                                             "недоступна:\n%1")
                                  .arg(e.text()));
            }
        }
        // The label and bar are cleared before showing so a second run does not start with the
        // previous run's figures.
        m_table->setText(QString());
        m_bar->setValue(0);
        show();
        struct Hide
        {
            QDialog *d;
            // The destructor hides the dialog on every way out of the block, including an
            // exception from the import.
            ~Hide() { d->hide(); }
        } hide{this};
        BusyCursor busy;
        LegacyImport import(m_main, *m_target, legacy);
        // Progress arrives through showProgress, which also lets the dialog repaint between
        // batches.
        copied = import.run([this](const QString &t, int done, int total) { showProgress(t, done, total); });
        // Set only after run returns, so any failure skips the summary.
        ok = true;
    });
    if (ok)
        showInformation(QStringLiteral("Импорт"), importSummary(copied));
}

void ImportWindow::runSchemaTouchUp()
{
    // The busy cursor stays for all statements; each failing statement is ignored inside
    // touchUpSchema.
    BusyCursor busy;
    touchUpSchema(m_main);
}

} // namespace tabel
