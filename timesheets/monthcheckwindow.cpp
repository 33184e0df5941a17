/*
 * Runs the month close check for the month and year picked in a fixed-size dialog, lists what it
 * finds and applies the mend each finding carries. The list model reads m_result.findings through
 * a pointer, so every replacement of m_result is bracketed by detaching and re-attaching the
 * model. Each mend, and "Принять все", re-runs check() once it has gone ahead, so the list shows
 * the data after the change. Changing the month or year drops the result, and export, print,
 * accept and mend stay off until the next check. Which mends are offered depends on the flags
 * applyRole sets and on whether the m_openEntry and m_openNorms callbacks are set.
 */
#include "timesheets/monthcheckwindow.h"

#include "app/controlnames.h"
#include "app/errordisplay.h"
#include "timesheets/month.h"
#include "timesheets/monthpickers.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace tabel {

// The findings as the list shows them.
class FindingsModel : public QAbstractTableModel
{
public:
    // Count is the number of columns. The titles array in headerData and the widths array in the
    // constructor are indexed by this enum, so all three must keep the same order.
    enum Column { Kind, Worker, Date, Shift, Operation, Journal, Sheet, Amount, Suggestion, Count };

    using QAbstractTableModel::QAbstractTableModel;

    // Only the pointer is kept, so the vector must outlive the model or be detached first with
    // nullptr. A null pointer makes the table empty, and the reset makes any view re-read every
    // row.
    void setFindings(const QVector<Finding> *findings)
    {
        beginResetModel();
        m_findings = findings;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || !m_findings ? 0 : int(m_findings->size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : Count;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Besides the null check, this also refuses a row past the vector's end.
        if (!index.isValid() || !m_findings || index.row() >= m_findings->size())
            return {};
        const Finding &f = m_findings->at(index.row());
        if (role == Qt::TextAlignmentRole)
            return index.column() == Amount ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        // The tooltip repeats the display text. Cells do not wrap and columns have fixed widths,
        // so hovering is how a cut-off text is read in full.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case Kind:
            return monthcheck::kindTitle(f.kind);
        case Worker:
            return f.workerName;
        case Date:
            return monthcheck::dateText(f);
        case Shift:
            return monthcheck::shiftText(f.shift);
        case Operation:
            return f.operationText;
        case Journal:
            return f.journal;
        case Sheet:
            return f.sheet;
        case Amount:
            return monthcheck::money(f.amount);
        case Suggestion:
            return f.suggestion;
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        // The titles are UTF-8 literals, hence fromUtf8. Anything outside 0..Count-1 gets no
        // title.
        static const char *const titles[] = {"Вид",  "Рабочий", "Дата", "Смена", "Операция",
                                             "Журнал", "Табель, справочник", "Сумма, р.",
                                             "Что сделать"};
        return section >= 0 && section < Count ? QString::fromUtf8(titles[section]) : QVariant();
    }

private:
    // Not owned: it points at the window's m_result.findings.
    const QVector<Finding> *m_findings = nullptr;
};

namespace {

const QString kCaption = QStringLiteral("Сверка месяца");

// The summary with the month first and the kinds found in bold.
QString summaryHtml(const QString &month, const MonthCheckResult &r)
{
    QStringList parts;
    for (int k = 0; k < findingKindCount; ++k) {
        const FindingKind kind = FindingKind(k);
        const int n = r.count(kind);
        QString part = monthcheck::kindTitle(kind).toHtmlEscaped() + QStringLiteral(": ");
        if (n == 0) {
            parts << part + QStringLiteral("0");
            continue;
        }
        part += QStringLiteral("<b>%1</b>").arg(n);
        if (kind == FindingKind::PriceOffNorm)
            part += QStringLiteral(" (разница <b>%1</b> р.)").arg(monthcheck::money(r.priceDifference));
        parts << part;
    }
    const QString head = r.findings.isEmpty()
        ? QStringLiteral("%1: расхождений нет.").arg(month)
        : QStringLiteral("%1: найдено %2.").arg(month).arg(r.findings.size());
    return QStringLiteral("<b>%1</b> %2.").arg(head.toHtmlEscaped(), parts.join(QStringLiteral("; ")));
}

// Everything the list says of a finding, for the line under it: its texts
// are longer than their columns.
QString detailText(const Finding &f)
{
    QStringList where;
    for (const QString &part : {f.workerName, monthcheck::dateText(f)})
        if (!part.isEmpty())
            where << part;
    if (f.shift)
        where << QStringLiteral("смена ") + monthcheck::shiftText(f.shift);
    if (!f.operationText.isEmpty())
        where << f.operationText;
    // A text that ends in an abbreviation ("р.") has its full stop already.
    auto sentence = [](const QString &text) {
        return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
    };
    QString out = monthcheck::kindTitle(f.kind);
    if (!where.isEmpty())
        out += QStringLiteral(" — ") + where.join(QStringLiteral(", "));
    out += QStringLiteral(". Журнал: ") + sentence(f.journal);
    if (!f.sheet.isEmpty())
        out += QStringLiteral(" Табель, справочник: ") + sentence(f.sheet);
    if (!f.amount.isEmpty())
        out += QStringLiteral(" Сумма: %1 р.").arg(monthcheck::money(f.amount));
    out += QStringLiteral(" Что сделать: ") + sentence(f.suggestion);
    return out;
}
// Shown whenever no result stands, both at start and after forget().
const QString kNotChecked = QStringLiteral("Выберите месяц и нажмите «Проверить».");

QPushButton *button(const QString &title, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(title, parent);
    b->setObjectName(QLatin1String(name));
    // With auto-default off, Enter never presses a focused button. Only "Проверить" is the
    // default.
    b->setAutoDefault(false);
    b->setMinimumWidth(100);
    return b;
}

} // namespace

MonthCheckWindow::MonthCheckWindow(DataModule &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("MonthCheckWindow"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_month = new QComboBox(this);
    m_month->setObjectName(QStringLiteral("ComboBox1"));
    m_month->addItems(month::names());
    m_month->setMaxVisibleItems(12);
    m_year = new QComboBox(this);
    m_year->setObjectName(QStringLiteral("ComboBox2"));
    m_year->addItems(month::yearChoices(QDate::currentDate(), 0));
    m_year->setMaxVisibleItems(12);
    m_check = button(QStringLiteral("Проверить"), "checkButton", this);
    m_check->setDefault(true);
    top->addWidget(m_month);
    top->addWidget(m_year);
    top->addSpacing(12);
    top->addWidget(m_check);
    top->addStretch();
    layout->addLayout(top);

    m_summary = new QLabel(kNotChecked, this);
    m_summary->setTextFormat(Qt::RichText);
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);

    m_model = new FindingsModel(this);
    // The model is attached to the empty result from the start, so the view shows its nine
    // headings before any check.
    m_model->setFindings(&m_result.findings);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("findingsGrid"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(20);
    {
        QFont f = m_list->font();
        f.setPointSize(8);
        m_list->setFont(f);
        m_list->horizontalHeader()->setFont(f);
    }
    // Nine widths, one per model column, in FindingsModel::Column order.
    const int widths[] = {125, 170, 72, 62, 195, 150, 255, 70, 120};
    for (int c = 0; c < FindingsModel::Count; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("detailLabel"));
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Reserves two lines for the detail, so the table does not jump when a short detail becomes a
    // wrapped one.
    m_detail->setMinimumHeight(m_detail->fontMetrics().lineSpacing() * 2);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_detail);

    auto *bottom = new QHBoxLayout;
    m_rebuild = button(QStringLiteral("Перестроить табель"), "rebuildButton", this);
    m_accept = button(QStringLiteral("Принять все"), "acceptButton", this);
    m_mend = button(QStringLiteral("Исправить"), "mendButton", this);
    m_excel = button(QStringLiteral("Excel"), "excelButton", this);
    m_print = button(QStringLiteral("Печать"), "printButton", this);
    m_exit = button(QStringLiteral("Выход"), "exitButton", this);
    m_rebuild->setMinimumWidth(150);
    for (QPushButton *b : {m_rebuild, m_accept, m_mend})
        bottom->addWidget(b);
    bottom->addStretch();
    for (QPushButton *b : {m_excel, m_print})
        bottom->addWidget(b);
    bottom->addSpacing(24);
    bottom->addWidget(m_exit);
    layout->addLayout(bottom);

    // A result of one month never stays under another month's pickers, so a mend cannot act on a
    // month other than the one shown.
    connect(m_month, &QComboBox::currentIndexChanged, this, &MonthCheckWindow::forget);
    connect(m_year, &QComboBox::currentIndexChanged, this, &MonthCheckWindow::forget);
    connect(m_check, &QPushButton::clicked, this, &MonthCheckWindow::check);
    connect(m_rebuild, &QPushButton::clicked, this, &MonthCheckWindow::rebuild);
    connect(m_accept, &QPushButton::clicked, this, &MonthCheckWindow::acceptAll);
    connect(m_mend, &QPushButton::clicked, this, [this] { mend(currentRow()); });
    connect(m_list, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { mend(index.row()); });
    // Moving the current row refreshes both the "Исправить" state and the detail line.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MonthCheckWindow::updateButtons);
    connect(m_excel, &QPushButton::clicked, this, &MonthCheckWindow::exportToSpreadsheet);
    connect(m_print, &QPushButton::clicked, this, &MonthCheckWindow::print);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(1260, 640);
    // With nothing checked yet, this leaves only "Перестроить табель", "Проверить" and "Выход"
    // usable.
    updateButtons();
}

MonthCheckWindow::~MonthCheckWindow() = default;

void MonthCheckWindow::applyRole(Role role)
{
    // The rights come from what the journal window turns off for the role. Journal editing gates
    // opening entries, and the reference menu gates opening norms.
    const QVector<QString> off = controlsOffIn(role, QLatin1String(names::journalWindow));
    m_mayAccept = mayAccept(role);
    m_mayChange = !off.contains(QLatin1String(names::journalEdit));
    m_mayEditNorms = !off.contains(QLatin1String(names::menuReference));
    updateButtons();
}

int MonthCheckWindow::month() const
{
    // The combo holds the twelve month names, so index 0 is month 1.
    return m_month->currentIndex() + 1;
}

int MonthCheckWindow::year() const
{
    // A year text that is not a number gives 0.
    return m_year->currentText().toInt();
}

QString MonthCheckWindow::monthText() const
{
    return QStringLiteral("%1 %2").arg(month::name(month())).arg(year());
}

void MonthCheckWindow::openFor(const QDate &journalDate)
{
    setMonthPickers(m_month, m_year, journalDate);
    // Drops any earlier result even if the pickers already showed this month, so the window always
    // opens unchecked. It then runs modally.
    forget();
    exec();
}

void MonthCheckWindow::forget()
{
    // m_result is about to change without the model being told. Detaching first resets the view to
    // empty, and re-attaching resets it to the new contents.
    m_model->setFindings(nullptr);
    m_result = MonthCheckResult{};
    m_checked = false;
    m_model->setFindings(&m_result.findings);
    m_summary->setText(kNotChecked);
    updateButtons();
}

void MonthCheckWindow::check()
{
    // When m_today is set it stands in for the clock, deciding which entries count as
    // future-dated.
    const QDate today = m_today.isValid() ? m_today : QDate::currentDate();
    guarded([&] {
        BusyCursor busy;
        // The result is built in a local, so m_result and the list change only after run() has
        // returned.
        MonthCheckResult result = MonthCheck(m_dm).run(month(), year(), today);
        m_model->setFindings(nullptr);
        m_result = std::move(result);
        m_checked = true;
        m_model->setFindings(&m_result.findings);
        m_summary->setText(summaryHtml(monthText(), m_result));
    });
    // The first row is selected so the detail line and "Исправить" reflect it at once.
    if (m_model->rowCount() > 0)
        m_list->selectRow(0);
    updateButtons();
}

int MonthCheckWindow::currentRow() const
{
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool MonthCheckWindow::canMend(const Finding &f) const
{
    switch (f.mend) {
    case Mend::RebuildSheet:
        return true;
    case Mend::Accept:
        return m_mayAccept;
    case Mend::OpenEntry:
        return m_mayChange && bool(m_openEntry) && f.entry > 0;
    case Mend::OpenNorms:
        return m_mayEditNorms && bool(m_openNorms) && f.operation > 0;
    case Mend::None:
        break;
    }
    return false;
}

void MonthCheckWindow::updateButtons()
{
    const int row = currentRow();
    // Rebuilding needs only the month and year, so it is offered even before a check.
    m_rebuild->setEnabled(true);
    m_accept->setEnabled(m_checked && m_mayAccept && m_result.count(FindingKind::NotAccepted) > 0);
    m_mend->setEnabled(m_checked && row >= 0 && row < m_result.findings.size()
                       && canMend(m_result.findings.at(row)));
    m_excel->setEnabled(m_checked);
    m_print->setEnabled(m_checked);
    m_detail->setText(m_checked && row >= 0 && row < m_result.findings.size()
                          ? detailText(m_result.findings.at(row))
                          : QString());
}

void MonthCheckWindow::rebuild()
{
    if (!askYesNo(kCaption, QStringLiteral("Перестроить табель за %1?\nЧасы смен будут собраны заново "
                                           "из журнала, часы хоз. работ — из их записей.")
                                .arg(monthText())))
        return;
    // The month and year are read before the work, which runs after the question has been
    // answered.
    const int m = month(), y = year();
    guarded([&] {
        BusyCursor busy;
        MonthCheck(m_dm).rebuildSheet(m, y);
    });
    // Runs whether or not the rebuild went through, so the list shows what the data holds now.
    check();
}

void MonthCheckWindow::acceptAll()
{
    if (!m_mayAccept)
        return;
    // These are the entries listed at the last check, not a fresh reading. The question shows
    // their number.
    const QVector<int> entries = m_result.unaccepted();
    if (entries.isEmpty())
        return;
    if (!askYesNo(kCaption,
                  QStringLiteral("Принять записи журнала за %1, не принятые при проверке: %2?")
                      .arg(monthText())
                      .arg(entries.size())))
        return;
    guarded([&] {
        BusyCursor busy;
        MonthCheck(m_dm).accept(entries);
    });
    check();
}

void MonthCheckWindow::mend(int row)
{
    if (!m_checked || row < 0 || row >= m_result.findings.size())
        return;
    // This is a copy, because rebuild() and check() replace m_result, which would leave a
    // reference pointing at a stale finding.
    const Finding f = m_result.findings.at(row);
    if (!canMend(f))
        return;
    switch (f.mend) {
    case Mend::RebuildSheet:
        rebuild();
        return;
    case Mend::Accept:
        if (!askYesNo(kCaption, QStringLiteral("Принять записи за %1, смена %2: %3?")
                                    .arg(monthcheck::dateText(f), monthcheck::shiftText(f.shift))
                                    .arg(f.entries.size())))
            return;
        guarded([&] {
            BusyCursor busy;
            MonthCheck(m_dm).accept(f.entries);
        });
        break;
    case Mend::OpenEntry: {
        // Starting true means no refusal is shown when the callback itself failed inside guarded.
        // Only an explicit false from m_openEntry, meaning the entry is not in the journal, leads
        // to the message.
        bool shown = true;
        guarded([&] { shown = m_openEntry(f.entry, f.date, f.shift); });
        if (!shown)
            showRefusal(kCaption, QStringLiteral("Запись №%1 не показывается в журнале за %2 и не может "
                                                 "быть открыта.")
                                      .arg(f.entry)
                                      .arg(monthcheck::dateText(f)));
        break;
    }
    case Mend::OpenNorms:
        guarded([&] { m_openNorms(f.operation); });
        break;
    case Mend::None:
        return;
    }
    check();
    // Back on the finding's place in the list, as far as it reaches.
    if (m_model->rowCount() > 0)
        m_list->selectRow(qMin(row, m_model->rowCount() - 1));
}

void MonthCheckWindow::exportToSpreadsheet()
{
    if (!m_spreadsheet || !m_checked)
        return;
    // The button stays off while the workbook is filled, so a second click cannot start a second
    // export. updateButtons turns it back on.
    m_excel->setEnabled(false);
    // The result is ignored, because the spreadsheet reports its own failure.
    monthcheck::exportTo(m_result, *m_spreadsheet);
    updateButtons();
}

void MonthCheckWindow::print()
{
    if (!m_printer || !m_checked)
        return;
    report::Document document;
    {
        BusyCursor busy;
        document = monthcheck::document(m_result);
    }
    m_printer(document);
}

void MonthCheckWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres the dialog on its screen's available area each time it is shown.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace tabel
