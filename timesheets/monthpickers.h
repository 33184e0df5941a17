#pragma once

class QComboBox;
class QDate;

namespace tabel {

// Puts a window's month and year lists on the journal's month, without
// their change signals: the window reads the month itself when it opens.
// The year list always reaches the year after today, so the journal's year
// is found; one typed far off is put in the list.
void setMonthPickers(QComboBox *month, QComboBox *year, const QDate &date);

} // namespace tabel
