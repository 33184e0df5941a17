#pragma once

#include "history/changes.h"

#include <QJsonValue>
#include <QString>

namespace tabel::history {

// How the history reads to a clerk: names instead of ids, dates as
// DD.MM.YYYY, the captions the program's windows use. Nothing here fails
// on data it does not know; an unknown column reads by its own name, an id
// that names nothing any more by its number.

// "Сменный журнал", "Табель", ...
QString tableText(const QString &table);
// "Кол-во", "День 5"; a column the program does not know by its name.
QString columnText(const QString &table, const QString &column);
// One value of a column.
QString valueText(const QString &table, const QString &column, const QJsonValue &value,
                  const Names &names);
// The worker's name, or "№<id>" when the id names nobody.
QString workerName(const Names &names, qlonglong id);

// Which record a change is about: "Иванов Иван Иванович, 05.03.2024,
// смена 2, КР-100; Резка; Готовая продукция".
QString recordText(const Change &c, const Names &names);
// What it changed: "Кол-во: 100 → 120; OK: no → ok", "Запись добавлена
// (...)", "Запись удалена (...)"; a cell of the hours sheet says what wrote
// it: "День 5: 8 → 9 (проводка)".
QString changeText(const Change &c, const Names &names);

// One line of the history as the windows and the export show it.
struct Line
{
    QString when;
    QString workstation;
    QString user;
    QString role;
    QString table;
    QString record;
    QString change;
};
Line lineOf(const Change &c, const Names &names);

QString whenText(const Change &c);
// "MASTER-1 (10.20.1.11)", the address alone for a session that gave no
// name, "на сервере" for a connection from the server itself.
QString workstationText(const Change &c);
QString workstationText(const QString &key);
// The workstation's user; "БД: <name>" for a session that gave none.
QString userText(const Change &c);
QString userText(const QString &key);
// The program's role; another program by its name.
QString roleText(const Change &c);

} // namespace tabel::history
