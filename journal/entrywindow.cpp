/*
 * Runs a modal dialog that edits one shift-journal entry, either a new one or the journal's
 * current row. The ShiftEntry member holds the entry's state: prepareNew and prepareChange fill
 * the fields from it, the worker and operation pickers pass their choices into it, and recalculate
 * asks it for the price and amount texts. save hands fields() to ShiftEntry::save and closes only
 * on success. An event filter turns clicks on the read-only name fields into picking, makes the
 * date a single tab stop and recalculates when quantity or hours lose focus.
 */
#include "journal/entrywindow.h"

#include "app/controlnames.h"
#include "app/controls.h"
#include "app/errordisplay.h"
#include "data/resultset.h"
#include "journal/journalwindow.h"

#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tabel {

namespace {

const QString kNewCaption = QStringLiteral("Заведение новой позиции (11)");
const QString kChangeCaption = QStringLiteral("Изменение данных о позиции (11)");

} // namespace

// m_entry is built from the same journal the window is given. Every control is created before the
// labelled calls place it, and before the tab order and event filters refer to it.
EntryWindow::EntryWindow(JournalWindow &journal, QWidget *parent)
    : QDialog(parent), m_journal(journal), m_entry(journal.journal())
{
    setObjectName(QLatin1String(names::entryWindow));
    setWindowTitle(kNewCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *frame = new QGroupBox(QStringLiteral("Закрыто мастером"), this);
    frame->setObjectName(QLatin1String(names::entryFrame));
    auto *grid = new QGridLayout(frame);

    // One validator, owned by the dialog, is shared by every editable field. It accepts the empty
    // text too, so a blank field is possible and recalculate turns it into "0".
    auto *digitsOnly = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // Digits only, but no length limit: a limit would cut a pasted number
    // to another number unseen. The save refuses what the column cannot
    // hold.
    auto field = [&](const char *name, bool readOnly) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(QLatin1String(name));
        if (readOnly) {
            e->setReadOnly(true);
            // Read-only fields are not stops of the keyboard's tab order.
            e->setFocusPolicy(Qt::NoFocus);
        } else {
            e->setValidator(digitsOnly);
        }
        return e;
    };
    auto picker = [&](const char *name) {
        auto *b = new QPushButton(QStringLiteral("..."), frame);
        b->setObjectName(QLatin1String(name));
        // In a QDialog, an auto-default button becomes the default while it has focus; turning
        // that off keeps Enter on the Save button even when a picker button has focus.
        b->setAutoDefault(false);
        b->setFixedWidth(28);
        return b;
    };
    // The caption goes on the given row and its control on the row below, so the two label rows 0
    // and 2 yield a four-row grid. An extra widget, such as a picker button, shares the control's
    // cell and the control takes the stretch.
    auto labelled = [&](int row, int column, const QString &text, QWidget *w, QWidget *extra = nullptr) {
        auto *label = new QLabel(text, frame);
        label->setBuddy(w);
        grid->addWidget(label, row, column);
        if (extra) {
            auto *box = new QHBoxLayout;
            box->setSpacing(2);
            box->addWidget(w, 1);
            box->addWidget(extra);
            grid->addLayout(box, row + 1, column);
        } else {
            grid->addWidget(w, row + 1, column);
        }
        return label;
    };

    m_worker = field(names::entryWorker, true);
    m_worker->setMinimumWidth(220);
    m_workerButton = picker(names::entryWorkerPick);
    m_operation = field(names::entryOperation, true);
    m_operation->setMinimumWidth(380);
    m_operationButton = picker(names::entryOperationPick);
    m_quantity = field(names::entryQuantity, false);
    m_hours = field(names::entryHours, false);
    m_hours->setText(QStringLiteral("0"));
    m_colour = field(names::entryColour, false);
    // Today's date is only a starting value; prepareNew and showFields replace it before the
    // dialog is shown.
    m_date = new QDateEdit(QDate::currentDate(), frame);
    m_date->setObjectName(QLatin1String(names::entryDate));
    setUpDatePicker(m_date);
    m_rejects = field(names::entryRejects, false);
    m_rejects->setText(QStringLiteral("0"));
    m_basePrice = field(names::entryBasePrice, true);
    m_finalPrice = field(names::entryFinalPrice, true);
    m_amount = field(names::entryAmount, true);
    // Only the numeric fields are capped in width; the worker and operation fields keep their
    // minimum widths.
    for (QLineEdit *number : {m_quantity, m_hours, m_colour, m_rejects, m_basePrice, m_finalPrice, m_amount})
        number->setMaximumWidth(110);

    labelled(0, 0, QStringLiteral("ФИО"), m_worker, m_workerButton);
    labelled(0, 1, QStringLiteral("Операция"), m_operation, m_operationButton);
    labelled(0, 2, QStringLiteral("Кол-во"), m_quantity);
    labelled(0, 3, QStringLiteral("Время"), m_hours);
    // The colour label is kept so that setColourEnabled can grey it out together with its field.
    m_colourLabel = labelled(0, 4, QStringLiteral("Цвет"), m_colour);
    m_colourLabel->setObjectName(QLatin1String(names::entryColourLabel));
    labelled(2, 0, QStringLiteral("Дата"), m_date);
    labelled(2, 1, QStringLiteral("Брак"), m_rejects);
    labelled(2, 2, QStringLiteral("Цена база"), m_basePrice);
    labelled(2, 3, QStringLiteral("Цена итог"), m_finalPrice);
    labelled(2, 4, QStringLiteral("Сумма"), m_amount);

    m_saveButton = new QPushButton(QStringLiteral("Запись"), this);
    m_saveButton->setObjectName(QLatin1String(names::entrySave));
    // Enter saves, through the default button.
    m_saveButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancelButton->setObjectName(QLatin1String(names::entryCancel));
    m_cancelButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, &EntryWindow::save);
    // Closing without saving keeps what the fields show.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    // The chain starts at the worker button because the worker and operation fields take no focus;
    // showEvent puts the focus on that button at each opening.
    setTabOrder(m_workerButton, m_operationButton);
    setTabOrder(m_operationButton, m_quantity);
    setTabOrder(m_quantity, m_hours);
    setTabOrder(m_hours, m_colour);
    setTabOrder(m_colour, m_date);
    setTabOrder(m_date, m_rejects);
    setTabOrder(m_rejects, m_saveButton);
    setTabOrder(m_saveButton, m_cancelButton);
    // No operation is picked yet, so there is no colour to give.
    setColourEnabled(false);

    connect(m_workerButton, &QPushButton::clicked, this, &EntryWindow::pickWorker);
    connect(m_operationButton, &QPushButton::clicked, this, &EntryWindow::pickOperation);
    // The filter serves three cases: clicks on the worker and operation fields, Tab on the date,
    // and focus leaving quantity or hours.
    for (QWidget *w : {static_cast<QWidget *>(m_worker), static_cast<QWidget *>(m_operation),
                       static_cast<QWidget *>(m_quantity), static_cast<QWidget *>(m_hours),
                       static_cast<QWidget *>(m_date)})
        w->installEventFilter(this);

    // The size is fixed from the finished layout's hint, so the dialog cannot be resized.
    setFixedSize(sizeHint());
}

void EntryWindow::openNew()
{
    prepareNew();
    exec();
}

void EntryWindow::openChange()
{
    // The row index is taken before the editor runs and set again once the modal loop returns.
    // When prepareChange refuses, the method returns before exec and the row is left untouched.
    ResultSet &rows = m_journal.journal().current();
    const int row = rows.currentRow();
    if (!prepareChange())
        return;
    exec();
    rows.setCurrentRow(row);
}

// The date and the shift are each checked after the journal is asked to switch, because a failed
// switch leaves the journal where it was. The rows are then searched one by one for the id, and
// the first match opens.
bool EntryWindow::openEntry(int id, const QDate &date, int shift)
{
    m_journal.setPickedDate(date);
    m_journal.changeDate();
    // A journal that could not be read has said so and stays where it was.
    if (m_journal.journal().date() != date)
        return false;
    m_journal.selectShift(shift);
    ResultSet &rows = m_journal.journal().current();
    if (m_journal.journal().shift() != shift)
        return false;
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (rows.value(r, QStringLiteral("id")).toInt() == id) {
            rows.setCurrentRow(r);
            openChange();
            return true;
        }
    }
    return false;
}

void EntryWindow::prepareNew()
{
    // beginNew supplies the date, taken from the journal's picked date, and the starting rejects
    // and hours texts. Every other field is emptied.
    const EntryFields f = m_entry.beginNew(m_journal.pickedDate());
    m_date->setDate(f.date);
    m_worker->clear();
    m_operation->clear();
    m_quantity->clear();
    m_colour->clear();
    m_rejects->setText(f.rejects);
    m_hours->setText(f.hours);
    // Figures of an earlier, cancelled entry must not stand beside the
    // emptied fields.
    m_basePrice->clear();
    m_finalPrice->clear();
    m_amount->clear();
    setWindowTitle(kNewCaption);
}

bool EntryWindow::prepareChange()
{
    // An empty optional means there is no entry to change, and the editor is not shown.
    const std::optional<EntryFields> f = m_entry.beginChange();
    if (!f)
        return false;
    setWindowTitle(kChangeCaption);
    showFields(*f);
    return true;
}

void EntryWindow::showFields(const EntryFields &f)
{
    m_date->setDate(f.date);
    m_worker->setText(f.worker);
    m_operation->setText(f.operation);
    m_operation->home(false); // the mark first, where the text is longer than the field
    m_quantity->setText(f.quantity);
    m_rejects->setText(f.rejects);
    m_hours->setText(f.hours);
    // The colour's enabled state is set before its text, because disabling the field clears it;
    // the other order would wipe a colour that had just been shown.
    setColourEnabled(f.colourEnabled);
    m_colour->setText(f.colour);
    m_finalPrice->setText(m_entry.finalPriceText());
    m_amount->setText(m_entry.amountText(f.quantity));
    // The base price of another entry's operation would be wrong here.
    m_basePrice->clear();
}

// Only the entered values are collected; the three price fields are derived by ShiftEntry and are
// not passed back.
EntryFields EntryWindow::fields() const
{
    EntryFields f;
    f.worker = m_worker->text();
    f.operation = m_operation->text();
    f.quantity = m_quantity->text();
    f.rejects = m_rejects->text();
    f.hours = m_hours->text();
    f.colour = m_colour->text();
    f.date = m_date->date();
    return f;
}

void EntryWindow::setColourEnabled(bool on)
{
    // A disabled colour field is emptied, so a colour left from a painting operation is never
    // saved with one that takes no colour.
    if (!on)
        m_colour->clear();
    m_colour->setEnabled(on);
    m_colourLabel->setEnabled(on);
}

// The date and the colour field's enabled state are not reset here; prepareNew and showFields set
// them at the next opening.
void EntryWindow::clearFields()
{
    for (QLineEdit *e : {m_worker, m_operation, m_quantity, m_rejects, m_colour, m_hours,
                         m_basePrice, m_finalPrice, m_amount})
        e->clear();
}

void EntryWindow::pickWorker()
{
    // Without a picker set, both the button and a click on the field do nothing.
    if (!m_workerPicker)
        return;
    std::optional<WorkerPick> pick;
    // pick stays empty unless the lambda run by guarded assigns it, so a cancelled or failed pick
    // changes neither the entry nor the field.
    guarded([&] { pick = m_workerPicker(1); });
    if (pick) {
        // ShiftEntry takes the full pick; the field shows only the trimmed name.
        m_entry.takeWorker(*pick);
        m_worker->setText(pick->name.trimmed());
    }
    m_workerButton->setFocus();
}

void EntryWindow::pickOperation()
{
    if (!m_operationPicker)
        return;
    // The operation picker is given the journal's day-off state and current shift along with the
    // operation to start on.
    const PayConditions conditions{m_journal.isDayOff(), m_journal.journal().shift()};
    std::optional<OperationPick> pick;
    guarded([&] { pick = m_operationPicker(m_entry.operationToStartOn(), conditions); });
    if (pick) {
        m_entry.takeOperation(*pick);
        m_operation->setText(pick->text);
        m_operation->home(false);
    }
    // Picked or not, the colour field follows the operation shown and the
    // figures are worked out again.
    setColourEnabled(ShiftEntry::isPainting(m_operation->text()));
    recalculate();
    m_workerButton->setFocus();
}

void EntryWindow::recalculate()
{
    // Blank hours or quantity become "0", so the texts computed below always rest on a number. A
    // blank quantity, for example, shows "0" and the amount is worked out from "0".
    if (m_hours->text().trimmed().isEmpty())
        m_hours->setText(QStringLiteral("0"));
    if (m_quantity->text().trimmed().isEmpty())
        m_quantity->setText(QStringLiteral("0"));
    m_finalPrice->setText(m_entry.finalPriceText());
    m_basePrice->setText(m_entry.basePriceText());
    m_amount->setText(m_entry.amountText(m_quantity->text()));
}

void EntryWindow::save()
{
    bool written = false;
    // The current date is passed to the save together with the fields. When nothing is written the
    // dialog stays open with everything as typed.
    guarded([&] { written = m_entry.save(fields(), QDate::currentDate()); });
    if (!written)
        return;
    // The entry is written; a journal that fails to reload is reported but
    // must not keep the editor open for a second, duplicate save.
    guarded([&] { m_entry.refreshAfterSave(); });
    // The fields are cleared only after a write, so the next opening starts empty.
    clearFields();
    accept();
}

bool EntryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release on the read-only worker or operation field acts like its picker
    // button, and the event goes no further.
    if ((watched == m_worker || watched == m_operation) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_worker)
            pickWorker();
        else
            pickOperation();
        return true;
    }
    if (watched == m_date && event->type() == QEvent::KeyPress) {
        // The date is one stop of the tab order, not one per day, month
        // and year.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Tab with Ctrl or Alt is left to QDateEdit's own handling.
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            focusNextPrevChild(key->key() == Qt::Key_Tab);
            return true;
        }
    }
    // This branch does not return, so the focus-out event still reaches the base handler below.
    if ((watched == m_quantity || watched == m_hours) && event->type() == QEvent::FocusOut) {
        // Only a move to another control of the editor counts; the window
        // losing the focus (a picker, closing) does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            recalculate();
    }
    return QDialog::eventFilter(watched, event);
}

void EntryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The focus is set after the base showEvent, at every opening, to the first stop of the tab
    // order.
    m_workerButton->setFocus();
}

} // namespace tabel
