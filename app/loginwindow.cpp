/*
 * Builds the password dialog, turns the typed word into a role, and on success stores the role in
 * the session, switches off that role's journal controls, and runs the journal modally in the
 * dialog's place. Any way the dialog finishes emits finished, which exits the application. The
 * journal has to be set before login does anything, and the before-login hook runs first so that
 * it can create and set the journal. Each activation reruns the version check when one is given,
 * and each show centres the dialog on its screen.
 */
#include "app/loginwindow.h"

#include "app/controlnames.h"
#include "app/errordisplay.h"
#include "journal/journalwindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tabel {

LoginWindow::LoginWindow(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QLatin1String(names::loginWindow));
    setWindowTitle(QStringLiteral("Авторизация"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Пароль:"), this));
    m_word = new QLineEdit(this);
    m_word->setObjectName(QStringLiteral("Edit1"));
    m_word->setEchoMode(QLineEdit::Password);
    // Every typed character shows as "*".
    m_word->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    layout->addWidget(m_word);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *enter = buttons->addButton(QStringLiteral("Вход"), QDialogButtonBox::AcceptRole);
    enter->setObjectName(QStringLiteral("loginButton"));
    enter->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(enter, &QPushButton::clicked, this, [this] { login(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_termination = new QTimer(this);
    m_termination->setSingleShot(true);
    m_termination->setInterval(5000); // its owner connects what ending means

    // Closing the login window ends the program.
    connect(this, &QDialog::finished, qApp, [] { QCoreApplication::exit(0); });

    setFixedSize(360, 130);
}

bool LoginWindow::login()
{
    // The hook runs before the null check because it may be the one that creates and sets
    // m_journal.
    if (m_beforeLogin)
        m_beforeLogin();
    if (!m_journal)
        return false;
    const QString word = m_word->text().trimmed();
    const Role role = roleForWord(word);
    // The journal gets shift 1 and the typed word before the role is checked, so a wrong word
    // still leaves them set.
    m_journal->selectShift(1);
    m_journal->journal().setShift(1);
    m_journal->journal().setLoginWord(word);
    if (role == Role::None) {
        showRefusal(QStringLiteral("Ошибка"), QString::fromUtf8(wrongWordMessage));
        return false;
    }
    m_session.role = role;
    // For FullAccess the list is empty, so nothing is switched off.
    disableControls(m_journal, controlsOffIn(role, QLatin1String(names::journalWindow)));
    m_journal->journal().setHiddenMark(QStringLiteral("ta"));
    if (m_afterLogin)
        m_afterLogin(role);
    // exec blocks until the journal closes. done then emits finished, which the constructor
    // connected to exiting, so closing the journal ends the run.
    hide();
    m_journal->exec();
    close();
    done(QDialog::Accepted);
    return true;
}

bool LoginWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        // This runs on every activation, including when a message box closes and focus returns
        // here.
        if (m_versionCheck)
            guarded(m_versionCheck);
    }
    return QDialog::event(event);
}

void LoginWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Example: an available area of 1920x1040 at (0,0) has centre (959,519), and the 360x130 rect
    // has centre (179,64), so the dialog moves to (780,455).
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace tabel
