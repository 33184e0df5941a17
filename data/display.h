#pragma once

#include <QString>
#include <QVariant>

// How values are shown to the user: the workstation's number format, in
// the shortest form of at most 15 significant digits, without grouping; dates as DD.MM.YYYY; nothing for
// a value that is not there (NULL).
namespace tabel::display {

QString number(double value);
QString value(const QVariant &value);
// Rounded to at most that many significant digits (15 is what a double
// keeps exactly), without trailing zeros, exponent or grouping; nothing
// for a value that is no finite number.
QString significant(double value, int digits = 15);

} // namespace tabel::display
