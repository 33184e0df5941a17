/*
 * Sets a window's month and year lists to a date with both lists' signals blocked; the year list
 * is refilled each time before the date's year is chosen.
 */
#include "timesheets/monthpickers.h"

#include "timesheets/month.h"

#include <QComboBox>
#include <QDate>
#include <QSignalBlocker>

namespace tabel {

void setMonthPickers(QComboBox *month, QComboBox *year, const QDate &date)
{
    const QSignalBlocker blockMonth(month);
    const QSignalBlocker blockYear(year);
    month->setCurrentIndex(date.month() - 1);
    year->clear();
    year->addItems(month::yearChoices(QDate::currentDate(), date.year()));
    year->setCurrentIndex(year->findText(QString::number(date.year())));
}

} // namespace tabel
