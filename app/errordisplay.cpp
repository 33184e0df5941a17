/*
 * Shows the program's message boxes (refusals, notices, errors, yes/no questions) over the window
 * the user is working in, and keeps lost-connection messages to one at a time. When such a message
 * opens, the data module's loss count, set through setConnectionLossCount, is sampled, so
 * connectionLossTold can later say the user already knows of that loss.
 */
#include "app/errordisplay.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>

namespace tabel {

// A modal dialog in front wins, so the box stacks over it; with no active window the box has no
// parent.
static QWidget *dialogParent()
{
    QWidget *w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

void showRefusal(const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, dialogParent());
    box.exec();
}

void showInformation(const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, dialogParent());
    box.exec();
}

void showError(const QString &text)
{
    showRefusal(QStringLiteral("Ошибка"), text);
}

namespace {

std::function<int()> s_lossCount;
bool s_lossShowing = false;
int s_lossTold = -1;

} // namespace

void showDbError(const DbError &error)
{
    if (!error.connectionLost()) {
        showError(error.text());
        return;
    }
    // A second loss that arrives while the first box's exec runs its nested event loop is dropped.
    if (s_lossShowing)
        return;
    s_lossShowing = true;
    s_lossTold = s_lossCount ? s_lossCount() : -1;
    // Done clears the flag on every way out of showError, an exception included.
    struct Done
    {
        ~Done() { s_lossShowing = false; }
    } done;
    showError(error.text());
}

void setConnectionLossCount(std::function<int()> count)
{
    s_lossCount = std::move(count);
    s_lossTold = -1;
}

bool connectionLossTold(int loss)
{
    // With count 3 sampled when the box opened, connectionLossTold(3) stays true after it closes
    // and connectionLossTold(4) does not; a count of 0 or less never matches.
    return s_lossShowing || (loss > 0 && loss == s_lossTold);
}

bool askYesNo(const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    dialogParent());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

void disableControls(QWidget *window, const QVector<QString> &names)
{
    for (const QString &name : names) {
        // Menus are switched off through their menu-bar action.
        if (auto *a = window->findChild<QAction *>(name))
            a->setEnabled(false);
        else if (auto *w = window->findChild<QWidget *>(name))
            w->setEnabled(false);
    }
}

} // namespace tabel
