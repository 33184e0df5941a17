// Enter on a focused button presses that button in every window the
// program makes, not the window's default button; Enter in a field still
// presses the default button. The buttons' own actions are unhooked, so
// only which button went off is seen.
#include "app/startup.h"
#include "testdb.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace tabel;
using namespace tabel::test;

namespace {

struct Pressed
{
    QHash<QPushButton *, int> clicks;

    void watch(QDialog *window)
    {
        for (QPushButton *b : window->findChildren<QPushButton *>()) {
            QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
            clicks[b] = 0;
            QObject::connect(b, &QAbstractButton::clicked, [this, b] { ++clicks[b]; });
        }
    }
    // The buttons that went off since the last call, by name.
    QStringList take()
    {
        QStringList out;
        for (auto it = clicks.begin(); it != clicks.end(); ++it) {
            for (int i = 0; i < it.value(); ++i)
                out << it.key()->objectName();
            it.value() = 0;
        }
        return out;
    }
};

void pressEnterOn(QWidget *w)
{
    w->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

class EnterKeyTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Startup> m_startup;

    QList<QDialog *> windows() const
    {
        QList<QDialog *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && !qobject_cast<QMessageBox *>(d)
                                                      && !d->findChildren<QPushButton *>().isEmpty())
                out << d;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_startup = std::make_unique<Startup>(BuildStamp{20240216, 79175});
        QVERIFY(m_startup->start({m_db->name(), qEnvironmentVariable("TABEL_TEST_HOST", "127.0.0.1")}));
    }
    void cleanupTestCase()
    {
        m_startup.reset();
        clearQuitRequest();
        m_db.reset();
    }

    void focusedButtonTakesEnter()
    {
        QStringList windowsSeen;
        for (QDialog *window : windows()) {
            Pressed pressed;
            pressed.watch(window);
            window->show();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            windowsSeen << window->objectName();
            for (QPushButton *b : window->findChildren<QPushButton *>()) {
                if (!b->isVisible() || !b->isEnabled() || b->focusPolicy() == Qt::NoFocus)
                    continue;
                pressEnterOn(b);
                QCOMPARE(pressed.take(), QStringList{b->objectName()});
            }
            // Enter in a field presses the default button, where there is
            // one.
            QLineEdit *field = nullptr;
            for (QLineEdit *e : window->findChildren<QLineEdit *>())
                if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && (e->focusPolicy() & Qt::TabFocus))
                    field = e;
            if (field) {
                field->setFocus(Qt::TabFocusReason);
                QTRY_VERIFY(field->hasFocus());
                QStringList defaults;
                for (QPushButton *b : window->findChildren<QPushButton *>())
                    if (b->isDefault() && b->isVisible())
                        defaults << b->objectName();
                QTest::keyClick(field, Qt::Key_Return);
                QCOMPARE(pressed.take(), defaults);
            }
            window->hide();
        }
        // The editors whose Enter saved from "Отмена" and "Выход", and a
        // list, are among them.
        for (const char *name : {"TForm11", "TForm24", "TForm3", "TForm7"})
            QVERIFY2(windowsSeen.contains(name), qPrintable(windowsSeen.join(' ')));
    }
};

} // namespace

QTEST_MAIN(EnterKeyTest)
#include "test_enterkey.moc"
