#pragma once

#include "history/changes.h"

#include <functional>

namespace tabel {

class Spreadsheet;

namespace history {

// The column titles of the export, which are those of the period list.
QStringList exportTitles();

// Writes the changes, one row each under a row of titles, into a new
// workbook and shows it. The rows written, or -1 when no workbook could be
// opened (the spreadsheet has said why). Every cell is written as text:
// a record named "12" or a time is no number to add up.
using ExportProgress = std::function<void(int done, int total)>;
int exportChanges(Spreadsheet &sheet, const Page &page, const ExportProgress &progress = {});

} // namespace history
} // namespace tabel
