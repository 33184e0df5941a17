#pragma once

#include "data/dberror.h"
#include "data/notifier.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace tabel {

// The one default display of errors nobody handled: a message box with
// the error's text.
void showError(const QString &text);
// A database error through the default display. A lost connection is told
// once at a time: while its message is on screen, nothing adds another
// one on top of it (a timer's check, another window's reload).
void showDbError(const DbError &error);

// Where the display learns which loss of the connection it is telling of:
// the data module's count of losses (null: none). Whoever sets it clears
// it before the data module goes.
void setConnectionLossCount(std::function<int()> count);
// True while a lost-connection message is on screen, or when the last one
// shown told of this loss: the user knows of it already.
bool connectionLossTold(int loss);

// A refusal the program detects itself: error icon, OK, the given caption.
void showRefusal(const QString &caption, const QString &text);
// A notice: information icon, OK, the given caption.
void showInformation(const QString &caption, const QString &text);
// A Yes/No question with the question icon; true on Yes.
bool askYesNo(const QString &caption, const QString &text);

// Runs a user action; a database error stops it and goes to the default
// display, and the hourglass (if any) is taken back.
template <class F>
void guarded(F &&action)
{
    try {
        action();
    } catch (const DbError &e) {
        showDbError(e);
    }
}

// Shows the refusals of rules code as message boxes.
class MessageBoxNotifier : public Notifier
{
public:
    void error(const QString &caption, const QString &text) override { showRefusal(caption, text); }
    void information(const QString &caption, const QString &text) override
    {
        showInformation(caption, text);
    }
};

// Hourglass for the lifetime of the object.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Switches off the named controls (widgets or actions) of a window.
void disableControls(QWidget *window, const QVector<QString> &names);

} // namespace tabel
